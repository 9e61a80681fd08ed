// libFuzzer harness of the document open routine: the input's first byte chooses the file's
// extension, the rest is the file. A refused file leaves the table as it was (cells, descriptors,
// name, state) with a message; an opened one (its formulas computed) is saved in the native
// format and opened again with every cell and descriptor kept.
#include "datadocs.h"

#include "Cp1251.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
struct Snapshot {
  std::vector<std::string> cells, descriptors;
  int cols = 0, rows = 0;
  bool operator==(const Snapshot &) const = default;
};

// The native formats store texts in code page 1251: a character it has not comes back as '?'.
Snapshot Take(const ox::TDataTable &t, bool asStored) {
  auto norm = [&](const std::string &s) { return asStored ? vcl::Cp1251ToUtf8(vcl::Utf8ToCp1251(s)) : s; };
  Snapshot s;
  s.cols = t.Odata.ColCount();
  s.rows = t.Odata.RowCount();
  for (int c = 0; c < s.cols; ++c)
    for (int r = 0; r < s.rows; ++r) s.cells.push_back(norm(t.Odata.Cell(c, r)));
  for (int c = 1; c < s.cols; ++c) s.descriptors.push_back(norm(t.Descriptor(c)));
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  static const char *const kExtensions[] = {".oxl", ".oxt", ".csv", ".xml", ".txt", ".xls"};
  const std::string path = std::string(".fuzz-document") + kExtensions[data[0] % 6];
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data + 1),
                                                                static_cast<std::streamsize>(size - 1));
  ox::TDataTable table;
  table.Odata.SetCell(1, 2, "keep");
  table.DocumentName = "Таблица - 1";
  table.Changed = true;
  const Snapshot before = Take(table, false);
  std::string error;
  if (!ox::OpenDataFile(table, path, error)) {
    Require(!error.empty());
    Require(Take(table, false) == before && table.DocumentName == "Таблица - 1" && table.Changed && !table.Loaded);
    return 0;
  }
  Require(table.Loaded && !table.Changed);
  std::vector<std::string> notices;
  Require(ox::SaveDataFile(table, ".fuzz-saved.oxl", true, notices, error));
  ox::TDataTable back;
  Require(ox::OpenDataFile(back, ".fuzz-saved.oxl", error));
  Require(Take(back, true) == Take(table, true));
  return 0;
}
