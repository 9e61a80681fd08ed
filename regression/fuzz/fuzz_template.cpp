// Template files of the regression window: any bytes are either refused with a message or give
// terms that the engine accepts for the window's k inputs; the terms written back as a template
// read back the same. The first byte chooses k (1..25), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RegrEngine.h"
#include "RegrModelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int k = 1 + data[0] % 25;
  const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
  const TTemplateRead t = ReadTemplateText(bytes, k);
  if (!t.ok) {
    if (t.message.empty() || !t.names.empty()) std::abort();
    return 0;
  }
  if (t.names.empty()) std::abort();
  for (const std::string &name : t.names) {
    RegrTerm term;
    std::string error;
    if (!ParseRegrTerm(name, k, term, error)) std::abort();
  }
  TRegrTermModel m;
  m.Assign(t.names);
  const TTemplateRead again = ReadTemplateText(ModelFileBytes(TemplateFileLines("model.model.txt", m)), k);
  if (!again.ok || again.names != t.names) std::abort();
  return 0;
}
