// libFuzzer harness of the registry store file reader. Any text either is refused as a whole
// (not a store file) or gives a tree; what the writer makes of that tree is read back without a
// damaged line and written again byte for byte: the writer never writes what the reader refuses.
#include "RegistryStore.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  reg::RegKey root;
  std::string damaged;
  if (!reg::ParseStoreText(text, root, damaged)) {
    Require(!damaged.empty());
    return 0;
  }
  const std::string written = reg::SerializeStoreText(root);
  reg::RegKey back;
  Require(reg::ParseStoreText(written, back, damaged));
  Require(damaged.empty());
  Require(reg::SerializeStoreText(back) == written);
  return 0;
}
