// libFuzzer harness: the input is a filter item of the data window's filter menu ("(AND) Col1 :
// >1 & <=5") on its first line and cell texts on the following lines. A refused item must leave
// the entry untouched; an accepted one is applied to a grid of those cells, and every row's
// verdict must agree with the condition evaluated on the cell alone.
#include "GridFilter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  const size_t nl = text.find('\n');
  const std::string item = text.substr(0, nl);
  oxgrid::GridData grid(3, 2, 1, 2);
  if (nl != std::string::npos) {
    size_t from = nl + 1;
    while (from <= text.size()) {
      const size_t to = text.find('\n', from);
      grid.SetRowCount(grid.RowCount() + 1);
      grid.SetCell(1, grid.RowCount() - 1, text.substr(from, to == std::string::npos ? std::string::npos : to - from));
      if (to == std::string::npos) break;
      from = to + 1;
    }
  }
  oxgrid::FilterEntry entry;
  entry.Col = -7;
  std::string error;
  if (!oxgrid::ParseFilterItem(item, grid.ColCount(), entry, error)) {
    if (entry.Col != -7 || error.empty()) __builtin_trap();
    return 0;
  }
  oxgrid::ApplyGridFilter(grid, {entry});
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
    if (grid.RowHidden(r) == oxgrid::MatchFilterCondition(entry.Condition, grid.Cell(entry.Col, r))) __builtin_trap();
  return 0;
}
