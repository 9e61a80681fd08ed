#include "DispatchTable.h"

#include <algorithm>
#include <cctype>

namespace oxauto {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

} // namespace

TDispatchTable::TDispatchTable(std::vector<TMemberDesc> rows) : rows_(std::move(rows)) {
  int top = -1;
  for (const TMemberDesc &r : rows_) top = std::max(top, r.dispid);
  slots_.resize(static_cast<size_t>(top + 1));
  for (size_t i = 0; i < rows_.size(); ++i) {
    TMemberDesc &r = rows_[i];
    r.row = static_cast<int>(i);
    Slots &s = slots_[static_cast<size_t>(r.dispid)];
    (r.kind == TMemberKind::Get ? s.get : r.kind == TMemberKind::Put ? s.put : s.method) = static_cast<int>(i);
  }
}

int TDispatchTable::IdOf(std::string_view name) const {
  for (const TMemberDesc &r : rows_)
    if (SameName(r.name, name)) return r.dispid;
  return -1;
}

int TDispatchTable::IdOf(const QString &name) const { return IdOf(name.toStdString()); }

const TMemberDesc &TDispatchTable::Resolve(int id, oxscript::InvokeKind kind, size_t argCount) const {
  if (id < 0 || static_cast<size_t>(id) >= slots_.size())
    throw oxscript::DispatchError(QStringLiteral("Object doesn't support this property or method"), 438);
  const Slots &s = slots_[static_cast<size_t>(id)];
  int row = -1;
  switch (kind) {
  case oxscript::InvokeKind::PropertyGet: row = s.get >= 0 ? s.get : s.method; break;
  case oxscript::InvokeKind::Method: row = s.method >= 0 ? s.method : s.get; break;
  case oxscript::InvokeKind::PropertyPut: row = s.put; break;
  }
  if (row < 0) throw oxscript::DispatchError(QStringLiteral("Object doesn't support this property or method"), 438);
  const TMemberDesc &r = rows_[static_cast<size_t>(row)];
  const size_t want = r.params.size() + (r.kind == TMemberKind::Put ? 1 : 0);
  if (argCount != want)
    throw oxscript::DispatchError(QStringLiteral("Wrong number of arguments or invalid property assignment: ") +
                                      QString::fromStdString(r.name),
                                  450);
  return r;
}

std::vector<oxscript::MemberInfo> TDispatchTable::MemberInfos() const {
  std::vector<oxscript::MemberInfo> out;
  for (const TMemberDesc &r : rows_) {
    // A property is listed once, by its get row; a property that can only be written by its put.
    if (r.kind == TMemberKind::Put && slots_[static_cast<size_t>(r.dispid)].get >= 0) continue;
    out.push_back({r.name, r.dispid, r.kind == TMemberKind::Method ? -1 : static_cast<int>(r.params.size())});
  }
  return out;
}

const char *TypeName(TParamType type) {
  switch (type) {
  case TParamType::None: return "";
  case TParamType::I4: return "I4";
  case TParamType::R8: return "R8";
  case TParamType::BSTR: return "BSTR";
  case TParamType::BOOL: return "BOOL";
  case TParamType::VARIANT: return "VARIANT";
  }
  return "";
}

} // namespace oxauto
