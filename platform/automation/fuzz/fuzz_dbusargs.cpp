// D-Bus arguments into the automation interface: the input picks a member of Iox and builds its
// arguments as the D-Bus layer hands them over (basic values, variants, arrays of any nesting,
// texts, bytes), sometimes with a wrong signature. Checks: a refused call leaves the argument
// list untouched and says why; an accepted call has the member's number of arguments, every
// array follows the automation convention (rank 1 or 2, the spare elements empty), the call
// passes the table's own check, and every value survives the way back out and in again.

#include "DBusValues.h"
#include "IoxTypeLib.h"

#include <QDBusObjectPath>
#include <QDBusVariant>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using oxscript::Variant;

namespace {

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  template <class T>
  T Raw() {
    T v{};
    uint8_t b[sizeof(T)] = {};
    for (auto &x : b) x = Byte();
    std::memcpy(&v, b, sizeof(T));
    return v;
  }
  QString Text() {
    const int len = Byte() % 24;
    QByteArray s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(Byte());
    return QString::fromUtf8(s);
  }
};

QVariant Value(Reader &r, int depth) {
  const int tag = r.Byte() % (depth >= 4 ? 6 : 10);
  switch (tag) {
  case 0: return r.Raw<int32_t>();
  case 1: return r.Raw<double>();
  case 2: return r.Text();
  case 3: return (r.Byte() & 1) != 0;
  case 4: return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/a")));
  case 5: return static_cast<qulonglong>(r.Raw<uint64_t>());
  case 6: return QVariant::fromValue(QDBusVariant(Value(r, depth + 1)));
  case 7: {
    QVariantList list;
    const int count = r.Byte() % 9;
    for (int i = 0; i < count && r.n; ++i) list.push_back(Value(r, depth + 1));
    return list;
  }
  case 8: return QStringList{r.Text(), r.Text()};
  default: {
    QByteArray bytes(static_cast<int>(r.Byte() % 5), '\0');
    for (char &c : bytes) c = static_cast<char>(r.Byte());
    return bytes;
  }
  }
}

bool SameValue(const Variant &a, const Variant &b) {
  const oxscript::ArrayReader ra(a), rb(b);
  if (ra.rank() || rb.rank()) {
    if (ra.rank() != rb.rank() || ra.ubound() != rb.ubound() || a.isByteArray() != b.isByteArray()) return false;
    const size_t n = oxscript::VbArray::ElementCount(ra.ubound());
    for (size_t i = 0; i < n; ++i)
      if (!SameValue(ra.at(i), rb.at(i))) return false;
    return true;
  }
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty();
  if (a.isString() || b.isString()) return a.isString() && b.isString() && a.rawString() == b.rawString();
  const double x = a.toDouble(), y = b.toDouble();
  return x == y || (std::isnan(x) && std::isnan(y));
}

// Rank 1 or 2, as many elements as the bounds give, the spare row and column empty; an array of
// values holds every slot.
void CheckConvention(const Variant &v) {
  const oxscript::ArrayReader a(v);
  if (!a.rank()) return;
  if (a.rank() > 2) std::abort();
  if (v.isArray() && v.array()->data.size() != oxscript::VbArray::ElementCount(a.ubound())) std::abort();
  if (v.isByteArray()) {
    size_t held = 1;
    for (int u : a.ubound()) held *= static_cast<size_t>(u);
    if (static_cast<size_t>(v.byteArray()->bytes.size()) != held) std::abort();
  }
  const int n1 = a.ubound()[0], n2 = a.rank() == 2 ? a.ubound()[1] : 0;
  for (int j = 0; j <= n2; ++j)
    for (int i = 0; i <= n1; ++i) {
      const Variant e = a.at(static_cast<size_t>(i) + static_cast<size_t>(n1 + 1) * static_cast<size_t>(j));
      if (e.isArray() || e.isByteArray()) std::abort();
      const bool spare = i == n1 || (a.rank() == 2 && j == n2);
      if (spare && !e.isEmpty()) std::abort();
      if (!spare && e.isEmpty()) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r{data, size};
  const auto &rows = oxauto::IoxTable().Rows();
  const oxauto::TMemberDesc &row = rows[r.Byte() % rows.size()];
  const bool wrongSignature = (r.Byte() % 16) == 0;
  QVariantList in;
  QString signature;
  std::vector<oxauto::TParamType> types;
  for (const auto &p : row.params) types.push_back(p.type);
  if (row.kind == oxauto::TMemberKind::Put) types.push_back(row.valueType);
  for (oxauto::TParamType t : types) {
    switch (t) {
    case oxauto::TParamType::I4: in.push_back(r.Raw<int32_t>()); break;
    case oxauto::TParamType::R8: in.push_back(r.Raw<double>()); break;
    case oxauto::TParamType::BSTR: in.push_back(r.Text()); break;
    case oxauto::TParamType::BOOL: in.push_back((r.Byte() & 1) != 0); break;
    default: in.push_back(QVariant::fromValue(QDBusVariant(Value(r, 0)))); break;
    }
    signature += QLatin1String(oxauto::DBusSignatureOf(t));
  }
  if (wrongSignature) signature += QLatin1Char('i');

  std::vector<Variant> args{Variant(QStringLiteral("untouched"))};
  QString error;
  if (!oxauto::ArgumentsOf(in, signature, row, args, error)) {
    if (error.isEmpty() || args.size() != 1 || args[0].rawString() != QLatin1String("untouched")) std::abort();
    return 0;
  }
  if (wrongSignature || args.size() != types.size()) std::abort();
  const oxscript::InvokeKind kind = row.kind == oxauto::TMemberKind::Get   ? oxscript::InvokeKind::PropertyGet
                                    : row.kind == oxauto::TMemberKind::Put ? oxscript::InvokeKind::PropertyPut
                                                                           : oxscript::InvokeKind::Method;
  oxauto::IoxTable().Resolve(row.dispid, kind, args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    CheckConvention(args[i]);
    if (types[i] != oxauto::TParamType::VARIANT) continue;
    Variant back;
    QString again;
    if (!oxauto::FromDBus(oxauto::ToDBus(args[i], types[i]), back, again) || !SameValue(args[i], back)) std::abort();
  }
  return 0;
}
