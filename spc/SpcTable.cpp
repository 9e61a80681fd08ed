#include "SpcTable.h"

#include "oxmat.h"

#include <algorithm>
#include <cmath>

int TTextTable::ColCount() const {
  size_t n = 0;
  for (const auto &r : Rows) n = std::max(n, r.size());
  return static_cast<int>(n);
}

std::string TTextTable::Cell(int col, int row) const {
  if (row < 0 || col < 0 || row >= RowCount()) return "";
  const auto &r = Rows[static_cast<size_t>(row)];
  return col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : "";
}

namespace {
std::vector<std::string> DescriptorFields(const std::string &d) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : d) {
    if (c == ';') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) f.push_back(cur);
  return f;
}
} // namespace

std::string GetColumnProperty(int col, int k, const TSpcTable &table) {
  const std::string d =
      col == -1 ? std::string("Name;p;n; ") : table.Cell(col, std::max(0, table.FixedRows() - 1));
  const auto f = DescriptorFields(d);
  if (k == 0) return std::to_string(f.size());  // a plain count, never shown to the user
  if (k < 0 || k > static_cast<int>(f.size())) return "-1";
  return f[static_cast<size_t>(k - 1)];
}

int CountDataRows(const TSpcTable &table, int col) {
  int n = 0;
  for (int r = table.FixedRows(); r < table.RowCount() && !table.Cell(col, r).empty(); ++r) ++n;
  return n;
}

std::string LevelNameOfCell(const TSpcTable &table, int col, int row) {
  const std::string text = table.Cell(col, row);
  if (GetColumnProperty(col, 3, table) == "d") return text;
  const double v = static_cast<double>(StrToFloatAny(text));
  // The range test comes first: converting a number beyond the integers is undefined.
  if (IsMissing(v) || !(v >= 1 && v <= 1e6) || v != std::floor(v)) return "";
  const int fields = std::atoi(GetColumnProperty(col, 0, table).c_str());
  const int k = static_cast<int>(v) + 3;
  return k <= fields ? GetColumnProperty(col, k, table) : "";
}

int LevelNumberOfName(const TSpcTable &table, int col, const std::string &name) {
  const int fields = std::atoi(GetColumnProperty(col, 0, table).c_str());
  for (int k = 4; k <= fields; ++k)
    if (GetColumnProperty(col, k, table) == name) return k - 3;
  return 0;
}

bool RowPassesLevels(const TSpcTable &table, const std::vector<TLevelSelection> &levels, int row) {
  for (const auto &a : levels) {
    const int l = LevelNumberOfName(table, a.Column, LevelNameOfCell(table, a.Column, row));
    if (l < 1 || l > static_cast<int>(a.Checked.size()) || !a.Checked[static_cast<size_t>(l - 1)])
      return false;
  }
  return true;
}

std::string CheckedLevelList(const TSpcTable &table, const TLevelSelection &levels) {
  std::string s;
  for (size_t l = 0; l < levels.Checked.size(); ++l)
    if (levels.Checked[l]) s += GetColumnProperty(levels.Column, static_cast<int>(l) + 4, table) + "; ";
  return s;
}

TLevelIndex::TLevelIndex(const TSpcTable &table, int col) : col_(col) {
  named_ = GetColumnProperty(col, 3, table) == "d";
  const int fields = std::atoi(GetColumnProperty(col, 0, table).c_str());
  for (int k = 4; k <= fields; ++k) fields_.push_back(GetColumnProperty(col, k, table));
}

int TLevelIndex::NumberOfName(const std::string &name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i] == name) return static_cast<int>(i) + 1;
  return 0;
}

int TLevelIndex::LevelOfRow(const TSpcTable &table, int row) const {
  const std::string text = table.Cell(col_, row);
  if (named_) return NumberOfName(text);
  const double v = static_cast<double>(StrToFloatAny(text));
  // The range test comes first: converting a number beyond the integers is undefined.
  if (IsMissing(v) || !(v >= 1 && v <= 1e6) || v != std::floor(v)) return NumberOfName("");
  const size_t k = static_cast<size_t>(v);  // field k + 3 is fields_[k - 1]
  return NumberOfName(k <= fields_.size() ? fields_[k - 1] : "");
}
