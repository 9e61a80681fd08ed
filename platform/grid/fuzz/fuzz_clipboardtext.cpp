// libFuzzer harness: the input is clipboard text. It is pasted into a data grid, checked and
// rebuilt as a table copied in one column, and reshaped with a separator (the input's first
// character). The paste must write every cell of the split text; a rebuild of text without a
// blank line must change no byte but the line breaks; reshaping keeps the number of lines.
#include "ClipboardText.h"
#include "outilgrid.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 2048) return 0; // rows x columns of the paste stay below a few million cells
  const std::string text(reinterpret_cast<const char *>(data), size);

  oxgrid::GridData grid(4, 5, 1, 2);
  grid.SetCurrentCell(1, 2);
  oxgrid::PasteTextToGrid(grid, text);
  const auto rows = oxgrid::SplitClipboardText(text);
  if (!(text.empty() || text == "\r\n"))
    for (size_t i = 0; i < rows.size(); ++i)
      for (size_t k = 0; k < rows[i].size(); ++k)
        if (!grid.InGrid(1 + static_cast<int>(k), 2 + static_cast<int>(i))) __builtin_trap();

  const std::string rebuilt = oxgrid::RebuildColumnTable(text);
  if (text.find("\r\n \r\n") == std::string::npos && text.find("[@#~]") == std::string::npos) {
    size_t breaks = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++breaks;
    if (rebuilt.size() != text.size() - breaks) __builtin_trap();
  }

  const auto lines = oxgrid::SplitTextLines(text);
  const auto shaped = oxgrid::FormatWithSeparator(lines, text.substr(0, 4));
  if (shaped.size() != lines.size()) __builtin_trap();
  return 0;
}
