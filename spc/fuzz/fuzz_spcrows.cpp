// The rows of a process-control window read once from a document's cells (ConchReadRows with
// the level index of each attribute column) keep exactly the rows that the row-by-row reading
// keeps: the same values, subgroup numbers and level choices, whatever the cells and
// descriptors hold. Input: lines of tab-separated cells; the first line holds the descriptors
// of column 0 (data), 1 (subgroup) and 2, 3 (attributes); the first byte chooses the checked
// levels.
#include "Conch.h"
#include "SpcTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint8_t mask = data[0];
  TTextTable t;
  t.Fixed = 1;
  std::vector<std::string> row(1);
  for (size_t i = 1; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      t.Rows.push_back(row);
      row.assign(1, std::string());
    } else if (c == '\t') {
      row.emplace_back();
    } else {
      row.back() += c;
    }
  }
  t.Rows.push_back(row);
  if (t.Rows.size() < 2) return 0;
  TConchColumns cols;
  cols.DataColumn = 0;
  cols.SubgroupColumn = (mask & 0x80) ? 1 : -1;
  for (int a = 2; a <= 3; ++a) {
    TLevelSelection l;
    l.Column = a;
    for (int k = 0; k < 3; ++k) l.Checked.push_back((mask >> (k + 3 * (a - 2))) & 1);
    cols.Levels.push_back(l);
  }
  const TConchData fast = ConchExtractData(t, cols);
  // The row-by-row reading.
  TConchData slow;
  slow.RowCount = CountDataRows(t, cols.DataColumn);
  for (int r = t.FixedRows(); r < t.FixedRows() + slow.RowCount; ++r) {
    if (!RowPassesLevels(t, cols.Levels, r)) continue;
    const double x = static_cast<double>(StrToFloatAny(t.Cell(0, r)));
    const double g = cols.SubgroupColumn >= 0 ? static_cast<double>(StrToFloatAny(t.Cell(1, r))) : 1.0;
    if (IsMissing(x) || IsMissing(g)) continue;
    slow.Values.push_back(x);
    slow.SubgroupNumbers.push_back(g);
  }
  if (fast.RowCount != slow.RowCount || fast.Values.size() != slow.Values.size()) std::abort();
  for (size_t i = 0; i < fast.Values.size(); ++i) {
    const bool same = (fast.Values[i] == slow.Values[i] || (fast.Values[i] != fast.Values[i] && slow.Values[i] != slow.Values[i])) &&
                      fast.SubgroupNumbers[i] == slow.SubgroupNumbers[i];
    if (!same) std::abort();
  }
  return 0;
}
