#include "DBusValues.h"

#include "IoxTypeLib.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>
#include <limits>

namespace oxauto {

using oxscript::VbArray;
using oxscript::Variant;

namespace {

// Variants inside variants and arrays inside arrays: deeper values are refused.
constexpr int kMaxDepth = 16;

Variant FromWide(long long v) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) return Variant::Long(static_cast<int>(v));
  return Variant(static_cast<double>(v));
}

bool Convert(const QVariant &value, Variant &out, QString &error, int depth, int arrayDepth);

const QString kTooDeep = QStringLiteral("Масиви с повече от две измерения не се приемат");

// The elements of one D-Bus array, taken in as they are read: single values, or rows (arrays of
// one length) whose elements are kept one after the other, so that no row keeps an automation
// value of its own; rows of bytes keep only their bytes. Nothing beyond a script's array is taken
// in: an array of more elements is refused as soon as it has them.
class ArrayBuilder {
public:
  // The array will have this many elements or rows (known before its first when it stands as a
  // list): one beyond the bound is refused at once.
  bool Expect(size_t count, QString &error) {
    expected_ = count;
    return Within(count + 1, error);
  }
  bool Add(Variant &&item, QString &error) {
    const oxscript::ArrayReader row(item);
    if (row.rank() == 0) {
      if (rows_ > 0) return Mixed(error);
      values_.push_back(std::move(item));
      return Within(values_.size() + 1, error);
    }
    if (row.rank() != 1 || !SameWidth(row.ubound()[0])) return Ragged(error);
    if (const oxscript::VbByteArray *b = item.byteArray()) return AddBytes(b->bytes, error);
    if (!values_.empty() && rows_ == 0) return Mixed(error);
    Spread();
    ++rows_;
    if (!Within((std::max(static_cast<size_t>(rows_), expected_) + 1) * (static_cast<size_t>(width_) + 1), error)) return false;
    for (int j = 0; j < width_; ++j) values_.push_back(row.at(static_cast<size_t>(j)));
    return true;
  }
  // A row of bytes (as it came off the wire).
  bool AddBytes(const QByteArray &row, QString &error) {
    if (!values_.empty() && rows_ == 0) return Mixed(error);
    if (!SameWidth(static_cast<int>(row.size()))) return Ragged(error);
    ++rows_;
    if (allBytes_) {
      bytes_ += row;
      return true;
    }
    for (char c : row) values_.push_back(Variant::Byte(static_cast<unsigned char>(c)));
    return Within((static_cast<size_t>(rows_) + 1) * (static_cast<size_t>(width_) + 1), error);
  }
  // The automation array: upper bound N for N single values; upper bounds N and M for N rows of
  // M, element (i, j) from element j of row i (rows all of bytes: a byte array).
  Variant Build() {
    if (rows_ == 0) {
      auto a = VbArray::Create({static_cast<int>(values_.size())});
      for (size_t i = 0; i < values_.size(); ++i) a->data[i] = std::move(values_[i]);
      return Variant(a);
    }
    const size_t n = static_cast<size_t>(rows_), m = static_cast<size_t>(width_);
    if (allBytes_) {
      auto b = std::make_shared<oxscript::VbByteArray>();
      b->ubound = {rows_, width_};
      b->bytes = QByteArray(static_cast<qsizetype>(n * m), '\0');
      char *to = b->bytes.data();
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < m; ++j) to[i + n * j] = bytes_[static_cast<qsizetype>(i * m + j)];
      return Variant(std::shared_ptr<const oxscript::VbByteArray>(std::move(b)));
    }
    auto a = VbArray::Create({rows_, width_});
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < m; ++j) a->data[i + (n + 1) * j] = std::move(values_[i * m + j]);
    return Variant(a);
  }

private:
  static bool Within(size_t elements, QString &error) {
    if (elements <= oxscript::kMaxArrayElements) return true;
    error = QStringLiteral("Масивът има повече от %1 елемента, колкото най-много може да има масив на скрипт")
                .arg(oxscript::kMaxArrayElements);
    return false;
  }
  bool SameWidth(int length) {
    if (width_ >= 0 && length != width_) return false;
    width_ = length;
    return true;
  }
  static bool Mixed(QString &error) {
    error = QStringLiteral("Масивът смесва масиви и единични стойности");
    return false;
  }
  static bool Ragged(QString &error) {
    error = QStringLiteral("Редовете на двумерен масив трябва да са масиви с еднаква дължина");
    return false;
  }
  // A row of other values after rows of bytes: the bytes so far become values too.
  void Spread() {
    if (!allBytes_) return;
    allBytes_ = false;
    for (char c : bytes_) values_.push_back(Variant::Byte(static_cast<unsigned char>(c)));
    bytes_.clear();
  }
  std::vector<Variant> values_; // single values, or the elements of the rows, row after row
  QByteArray bytes_;            // the bytes of the rows while every row is one of bytes
  size_t expected_ = 0;
  bool allBytes_ = true;
  int rows_ = 0, width_ = -1;
};

// Reads through a received argument: only the const (reading) members. The others write, and on
// a received argument they fail, leaving the message held, so that the connection, once it holds
// more than the bus library allows, never reads again.
bool ConvertArgument(const QDBusArgument &arg, Variant &out, QString &error, int depth, int arrayDepth) {
  switch (arg.currentType()) {
  case QDBusArgument::BasicType:
  case QDBusArgument::VariantType: return Convert(arg.asVariant(), out, error, depth + 1, arrayDepth);
  case QDBusArgument::ArrayType: {
    if (arrayDepth >= 2) {
      error = kTooDeep;
      return false;
    }
    ArrayBuilder items;
    // Rows of bytes are read as bytes, straight off the wire.
    const bool byteRows = arg.currentSignature() == QLatin1String("aay");
    // The array is ended on every way out, a refusal too: the reader it was begun with is freed
    // only by its end.
    arg.beginArray();
    bool ok = true;
    while (ok && !arg.atEnd()) {
      if (byteRows) {
        QByteArray row;
        arg >> row;
        ok = items.AddBytes(row, error);
        continue;
      }
      Variant item;
      ok = Convert(arg.asVariant(), item, error, depth + 1, arrayDepth + 1) && items.Add(std::move(item), error);
    }
    arg.endArray();
    if (!ok) return false;
    out = items.Build();
    return true;
  }
  default:
    error = QStringLiteral("Структури и речници не се приемат");
    return false;
  }
}

bool Convert(const QVariant &value, Variant &out, QString &error, int depth, int arrayDepth) {
  if (depth > kMaxDepth) {
    error = QStringLiteral("Стойността е вложена твърде дълбоко");
    return false;
  }
  const int type = value.userType();
  if (type == qMetaTypeId<QDBusVariant>()) return Convert(value.value<QDBusVariant>().variant(), out, error, depth + 1, arrayDepth);
  if (type == qMetaTypeId<QDBusArgument>()) return ConvertArgument(value.value<QDBusArgument>(), out, error, depth, arrayDepth);
  if (type == qMetaTypeId<QDBusObjectPath>()) {
    out = Variant(value.value<QDBusObjectPath>().path());
    return true;
  }
  if (type == qMetaTypeId<QDBusSignature>()) {
    out = Variant(value.value<QDBusSignature>().signature());
    return true;
  }
  switch (type) {
  case QMetaType::Bool: out = Variant(value.toBool()); return true;
  case QMetaType::UChar: out = Variant::Byte(value.toInt()); return true;
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Int: out = Variant::Long(value.toInt()); return true;
  case QMetaType::UInt:
  case QMetaType::LongLong: out = FromWide(value.toLongLong()); return true;
  case QMetaType::ULongLong: {
    const qulonglong v = value.toULongLong();
    out = v <= static_cast<qulonglong>(std::numeric_limits<int32_t>::max()) ? Variant::Long(static_cast<int>(v))
                                                                            : Variant(static_cast<double>(v));
    return true;
  }
  case QMetaType::Double: out = Variant(value.toDouble()); return true;
  case QMetaType::QString: out = Variant(value.toString()); return true;
  case QMetaType::QVariantList: {
    // An array as it stands before it is sent ("av").
    if (arrayDepth >= 2) {
      error = kTooDeep;
      return false;
    }
    ArrayBuilder items;
    const QVariantList list = value.toList();
    if (!items.Expect(static_cast<size_t>(list.size()), error)) return false;
    for (const QVariant &e : list) {
      Variant item;
      if (!Convert(e, item, error, depth + 1, arrayDepth + 1) || !items.Add(std::move(item), error)) return false;
    }
    out = items.Build();
    return true;
  }
  case QMetaType::QStringList:
  case QMetaType::QByteArray: {
    if (arrayDepth >= 2) {
      error = kTooDeep;
      return false;
    }
    if (type == QMetaType::QStringList) {
      const QStringList texts = value.toStringList();
      if (static_cast<size_t>(texts.size()) >= oxscript::kMaxArrayElements) {
        error = QStringLiteral("Масивът има повече от %1 елемента, колкото най-много може да има масив на скрипт")
                    .arg(oxscript::kMaxArrayElements);
        return false;
      }
      auto a = VbArray::Create({static_cast<int>(texts.size())});
      for (qsizetype i = 0; i < texts.size(); ++i) a->data[static_cast<size_t>(i)] = Variant(texts[i]);
      out = Variant(a);
    } else {
      // The bytes as they came, shared with the message: a byte array costs its size once.
      auto b = std::make_shared<oxscript::VbByteArray>();
      b->bytes = value.toByteArray();
      b->ubound = {static_cast<int>(b->bytes.size())};
      out = Variant(std::shared_ptr<const oxscript::VbByteArray>(std::move(b)));
    }
    return true;
  }
  default: error = QStringLiteral("Стойност от тип %1 на D-Bus не се приема").arg(QString::fromLatin1(value.typeName())); return false;
  }
}

QVariant Plain(const Variant &in, int depth, int extra) {
  const Variant &v = in.deref();
  if (v.isArray()) {
    const VbArray &a = *v.array();
    if (a.rank() == 1 && depth == 0) {
      QVariantList list;
      const int n = a.ubound[0] + extra;
      for (int i = 0; i < n; ++i) list.push_back(Plain(a.data[static_cast<size_t>(i)], depth + 1, 0));
      return list;
    }
    if (a.rank() == 2 && depth == 0) {
      const int stride = a.ubound[0] + 1;
      const int n = a.ubound[0] + extra, m = a.ubound[1] + extra;
      QVariantList rows;
      for (int i = 0; i < n; ++i) {
        QVariantList row;
        for (int j = 0; j < m; ++j)
          row.push_back(Plain(a.data[static_cast<size_t>(i) + static_cast<size_t>(stride) * static_cast<size_t>(j)], depth + 2, 0));
        rows.push_back(row);
      }
      return rows;
    }
    throw oxscript::DispatchError(QStringLiteral("Този масив не може да бъде изпратен по D-Bus"));
  }
  if (const oxscript::VbByteArray *b = v.byteArray()) {
    // A byte array goes back as bytes ("ay"; a two-dimensional one as a list of its rows).
    if (depth != 0) throw oxscript::DispatchError(QStringLiteral("Този масив не може да бъде изпратен по D-Bus"));
    if (b->rank() == 1) return b->bytes;
    const qsizetype n = b->ubound[0];
    QVariantList rows;
    for (qsizetype i = 0; i < n; ++i) {
      QByteArray row(b->ubound[1], '\0');
      for (qsizetype j = 0; j < b->ubound[1]; ++j) row[j] = b->bytes[i + n * j];
      rows.push_back(row);
    }
    return rows;
  }
  switch (v.type()) {
  case oxscript::VarType::Empty:
  case oxscript::VarType::Null: return QString();
  case oxscript::VarType::Boolean: return v.toBool();
  case oxscript::VarType::Byte:
  case oxscript::VarType::Integer:
  case oxscript::VarType::Long: return static_cast<int>(v.rawInt());
  case oxscript::VarType::String: return v.rawString();
  case oxscript::VarType::Object: throw oxscript::DispatchError(QStringLiteral("Обект не може да бъде изпратен по D-Bus"));
  default: return v.toDouble();
  }
}

} // namespace

const char *DBusSignatureOf(TParamType type) {
  switch (type) {
  case TParamType::None: return "";
  case TParamType::I4: return "i";
  case TParamType::R8: return "d";
  case TParamType::BSTR: return "s";
  case TParamType::BOOL: return "b";
  case TParamType::VARIANT: return "v";
  }
  return "";
}

QString InputSignature(const TMemberDesc &row) {
  QString s;
  for (const TParamDesc &p : row.params) s += QLatin1String(DBusSignatureOf(p.type));
  if (row.kind == TMemberKind::Put) s += QLatin1String(DBusSignatureOf(row.valueType));
  return s;
}

QString OutputSignature(const TMemberDesc &row) {
  QString s;
  if (row.kind != TMemberKind::Put) s += QLatin1String(DBusSignatureOf(row.valueType));
  for (const TParamDesc &p : row.params)
    if (p.byRef) s += QLatin1String(DBusSignatureOf(p.type));
  return s;
}

bool FromDBus(const QVariant &value, Variant &out, QString &error) { return Convert(value, out, error, 0, 0); }

QVariant ToDBus(const Variant &value, TParamType type, bool full) {
  const Variant &v = value.deref();
  switch (type) {
  case TParamType::I4: return static_cast<int>(v.toLong());
  case TParamType::R8: return v.toDouble();
  case TParamType::BSTR: return v.toString();
  case TParamType::BOOL: return v.toBool();
  case TParamType::VARIANT: return QVariant::fromValue(QDBusVariant(Plain(v, 0, full ? 1 : 0)));
  case TParamType::None: return QVariant();
  }
  return QVariant();
}

bool ArgumentsOf(const QDBusMessage &call, const TMemberDesc &row, std::vector<Variant> &args, QString &error) {
  return ArgumentsOf(call.arguments(), call.signature(), row, args, error);
}

bool ArgumentsOf(const QVariantList &in, const QString &signature, const TMemberDesc &row, std::vector<Variant> &args,
                 QString &error) {
  const QString want = InputSignature(row);
  if (signature != want) {
    error = QStringLiteral("%1 очаква аргументи (%2), а не (%3)").arg(QString::fromStdString(DBusMethodName(row)), want, signature);
    return false;
  }
  std::vector<Variant> out;
  out.reserve(static_cast<size_t>(in.size()));
  for (const QVariant &a : in) {
    Variant v;
    if (!FromDBus(a, v, error)) return false;
    out.push_back(std::move(v));
  }
  args = std::move(out);
  return true;
}

namespace {

// Bytes of a text in UTF-8: surrogate pairs take four, other units one to three.
qint64 Utf8Bytes(const QString &s) {
  qint64 n = 0;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    n += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
  }
  return n;
}

qint64 SizeBound(const QVariant &v) {
  // 8 bytes for a variant's signature and the padding before its value, whatever the value.
  constexpr qint64 kOverhead = 8;
  const int type = v.userType();
  if (type == qMetaTypeId<QDBusVariant>()) return kOverhead + SizeBound(v.value<QDBusVariant>().variant());
  switch (type) {
  case QMetaType::QString: return kOverhead + 4 + Utf8Bytes(v.toString()) + 1;
  case QMetaType::QVariantList: {
    qint64 n = kOverhead + 4;
    for (const QVariant &e : v.toList()) n += SizeBound(e);
    return n;
  }
  case QMetaType::QStringList: {
    qint64 n = kOverhead + 4;
    for (const QString &e : v.toStringList()) n += kOverhead + 4 + Utf8Bytes(e) + 1;
    return n;
  }
  case QMetaType::QByteArray: return kOverhead + 4 + v.toByteArray().size();
  default: return kOverhead + 8;
  }
}

} // namespace

qint64 MarshalledSizeBound(const QVariantList &args) {
  qint64 n = 0;
  for (const QVariant &a : args) n += SizeBound(a);
  return n;
}

QVariantList ReplyArguments(const TMemberDesc &row, const Variant &result, const std::vector<Variant> &args) {
  QVariantList out;
  if (row.kind != TMemberKind::Put && row.valueType != TParamType::None)
    out.push_back(ToDBus(result, row.valueType, row.fullArrays));
  for (size_t i = 0; i < row.params.size() && i < args.size(); ++i)
    if (row.params[i].byRef) out.push_back(ToDBus(args[i], row.params[i].type));
  return out;
}

} // namespace oxauto
