// The installation log reader: whatever the text, every action it yields stays inside the
// installation folder or under the product's own keys.
#include "Cp1251.h"
#include "UninstallCore.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text = vcl::FileBytesToUtf8(std::string_view(reinterpret_cast<const char *>(data), size));
  static const uninst::TIdentity id;
  static const std::vector<std::string> dirs{"/opt/Orvexia/RX6", "/srv/inst"};
  const uninst::TLogPlan plan = uninst::ParseUninstallLog(text, dirs, id);
  for (const uninst::TLogAction &a : plan.actions) {
    if (a.isKey) {
      if (!uninst::IsProductKey(a.root, a.key, id) || a.key.empty()) std::abort();
      continue;
    }
    bool inside = false;
    for (const std::string &dir : dirs)
      if (a.file.compare(0, dir.size() + 1, dir + "/") == 0) inside = true;
    if (!inside || a.file.find("/../") != std::string::npos || a.file.size() < 3 ||
        a.file.compare(a.file.size() - 3, 3, "/..") == 0)
      std::abort();
  }
  if (plan.actions.size() + plan.refused.size() > size) std::abort();
  return 0;
}
