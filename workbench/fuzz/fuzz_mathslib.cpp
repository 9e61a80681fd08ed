// The workbench's formula functions on cell texts from a document: the input's lines fill a model
// column (A), five value cells (B1:B5) and one formula (C1), which the data window's engine then
// computes with the library. Checks: a MODEL call without a point is always refused, and no
// temporary point file is left in the current folder.

#include "OrvexMathLib.h"
#include "datatable.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l) && lines.size() < 64;) lines.push_back(l);
  if (lines.empty()) return 0;
  ox::TDataTable table(5, 80);
  TOrvexMathsLib lib(table);
  table.Engine().AddLibrary(&lib);
  oxgrid::GridData &g = table.Odata;
  // The last line is the formula, the five before it the values, the rest the model column.
  const size_t formula = lines.size() - 1;
  const size_t values = formula >= 5 ? formula - 5 : 0;
  for (size_t i = 0; i < values; ++i) g.SetCell(1, static_cast<int>(i) + 2, lines[i]);
  for (size_t i = values; i < formula; ++i) g.SetCell(2, static_cast<int>(i - values) + 2, lines[i]);
  g.SetCell(3, 2, "=" + lines[formula]);
  table.Engine().Recalculate();
  int code = 0;
  if (lib.Model({"A"}, code) != 0 || code != 7) std::abort(); // one argument is never a point
  if (!QDir::current().entryList({QStringLiteral("o*.tmp")}, QDir::Files).isEmpty()) std::abort();
  return 0;
}
