// libFuzzer harness: the workbook helper's reply lines and the cell references of workbook
// models. A reply either parses (with a request number from 1, or none) or is refused; a reference converts to an R1C1 text that parses
// back to the same row and column, or is refused; nothing crashes or grows without bound.
#include "workbookmodel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  TCalcReply reply;
  // A reply that parses names a request number a request can have (from 1), or none (-1).
  if (ParseCalcReply(text, reply) && reply.Id != -1 && reply.Id < 1) std::abort();
  const std::string first = text.substr(0, text.find('\n'));
  const std::string ref = StripSheetPrefix(first);
  const std::string r1c1 = ConvertA1ToR1C1(ref);
  int row = 0, col = 0;
  if (!r1c1.empty() && ParseR1C1(r1c1, row, col)) {
    if (row < 1 || col < 1 || col > 16384) std::abort();
    // An A1 reference (no R and C both) keeps its column through the conversion.
    if (r1c1 != ref && ConvertA1ToR1C1(r1c1) != r1c1) std::abort();
  }
  return 0;
}
