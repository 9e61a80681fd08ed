// libFuzzer harness of the evaluation database store (the file is the input): lookups through
// the index, and by one pass over the file read in blocks (a file beyond the memory bound, the
// first lookup of a large one), answer as a reading of the whole file does, for queries made from the file's own rows;
// an appended row is found at once; an append keeps every whole line of the file and any last
// line that is not the cut end of a written row (IsCutLastLine).
#include "EvalDatabase.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void Agree(const std::string &file, std::span<const double> point, double identity, bool own) {
  TDataVector viaIndex, scanned;
  double seconds = 0;
  const evaldb::Query q{point, identity, own};
  const bool a = evaldb::Lookup(file, q, viaIndex, seconds);
  const bool b = evaldb::ScanLookup(file, q, scanned);
  Require(a == b && viaIndex == scanned);
  Require(a == !viaIndex.empty());
  for (double x : viaIndex) Require(!IsMissing(x));
}

std::string Read(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string file = ".fuzz-evaldb.txt";
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
  evaldb::ForgetIndexes();

  // Queries from the first lines: their values as points of 1 to 3 coordinates, with the value
  // after the mark (if any) as the identity.
  TDataMatrix lines;
  int status = 0;
  ReadNumericLines(file, 0, 4, status, lines);
  TDataVector first = lines.empty() ? TDataVector{1, evaldb::kRowMark, 7, 2} : lines[0];
  for (size_t n = 1; n <= 3 && n < first.size(); ++n) {
    const std::span<const double> point(first.data(), n);
    const double identity = n + 1 < first.size() ? first[n + 1] : 7;
    Agree(file, point, identity, false);
    Agree(file, point, identity, true);
  }
  // The same from one pass over the file (as the first lookup of a large file answers, and every
  // lookup of a file beyond the memory bound), read in blocks of the usual size and in blocks of
  // a few bytes (every line across the ends of blocks).
  const size_t budget = evaldb::IndexBudgetSlots();
  evaldb::SetIndexBudgetSlots(0);
  for (const size_t block : {evaldb::kReadBlockBytes, size_t(7)}) {
    evaldb::SetReadBlockBytes(block);
    for (size_t n = 1; n <= 3 && n < first.size(); ++n) {
      const std::span<const double> point(first.data(), n);
      const double identity = n + 1 < first.size() ? first[n + 1] : 7;
      Agree(file, point, identity, false);
      Agree(file, point, identity, true);
    }
  }
  evaldb::SetReadBlockBytes(evaldb::kReadBlockBytes);
  evaldb::SetIndexBudgetSlots(budget);

  // An append: the row is found at once, and nothing but a cut written row goes.
  const size_t lastEnd = input.rfind('\n') == std::string::npos ? 0 : input.rfind('\n') + 1;
  const std::string tail = input.substr(lastEnd);
  const bool cut = !tail.empty() && evaldb::IsCutLastLine(file, tail);
  const TDataVector row = {first.empty() ? 1.0 : first[0], evaldb::kRowMark, 12345, 6};
  evaldb::AppendRow(file, row);
  const std::string after = Read(file);
  Require(after.compare(0, lastEnd, input, 0, lastEnd) == 0);
  // A kept last line is ended: with CR LF, or with the LF alone where its CR was written already.
  if (!tail.empty() && !cut) {
    const std::string ended = tail + (tail.back() == '\r' ? "\n" : "\r\n");
    Require(after.compare(lastEnd, ended.size(), ended) == 0);
  }
  TDataVector found;
  double seconds = 0;
  const double x = row[0];
  if (!IsMissing(x)) {
    const bool hit = evaldb::Lookup(file, evaldb::Query{std::span<const double>(&x, 1), 12345, false}, found, seconds);
    Require(hit && !found.empty());
  }
  return 0;
}
