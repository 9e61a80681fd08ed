// libFuzzer harness of the numeric text file readers (the file is the input): the matrix reader
// gives a rectangular matrix no larger than its file allows or a message; the line reader,
// the evaluation-database lookup and the nearest-row search keep their documented results.
#include "oxmat.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string file = ".fuzz-numbers.txt";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                static_cast<std::streamsize>(size));
  TDataMatrix m;
  std::string message;
  if (ReadMatrixText(file, m, message)) {
    Require(message.empty());
    for (const TDataVector &row : m) Require(row.size() == m[0].size());
    if (!m.empty()) Require(TableFitsText(static_cast<long long>(m[0].size()), static_cast<long long>(m.size()), size));
  } else {
    Require(m.empty() && message.rfind("Грешка при четене на " + file, 0) == 0);
  }

  int status = 9;
  TDataMatrix lines;
  ReadNumericLines(file, -1, -1, status, lines);
  Require(status == -1 || status == 0 || status == 1);
  // A number beyond the range reads as the missing marker; no NaN or infinity comes through.
  for (const TDataVector &row : lines)
    for (double x : row) Require(!IsMissing(x) || x == MissingValue);

  const TDataVector point = lines.empty() || lines[0].size() < 2 ? TDataVector{0, 1} : TDataVector{0, lines[0][0]};
  double elapsed = -1;
  TDataVector result = {42};
  LookupCachedResult(file, point, elapsed, status, result);
  Require(status == 0 || status == 1);
  Require((status == 0) == !result.empty());
  for (double x : result) Require(!IsMissing(x));

  TDataVector nearest;
  int atEof = -1;
  FindNearestRowInFile(file, -1, -1, {0, 0}, {0, 1}, 1, 1, nearest, atEof);
  Require(atEof == 0 || atEof == 1);
  return 0;
}
