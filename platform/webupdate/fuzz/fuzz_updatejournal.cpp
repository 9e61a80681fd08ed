// libFuzzer harness: the input is the text of an update's journal, as a start after a kill may
// find it in the staging folder. An accepted journal names only paths of the descriptor's rule,
// none of the update's own, and is committed only when it is ready; a refused one comes back
// empty.
#include "UpdateDescriptor.h"
#include "WebUpdate.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  oxupdate::UpdateJournal j;
  j.Ready = true;
  if (!oxupdate::ReadUpdateJournal(std::string_view(reinterpret_cast<const char *>(data), size), j)) {
    if (j.Ready || j.Committed || !j.Moves.empty()) __builtin_trap();
    return 0;
  }
  if (j.Committed && !j.Ready) __builtin_trap();
  for (const auto &m : j.Moves)
    if (!oxupdate::IsSafeRelativePath(m.Path) || oxupdate::IsUpdateOwnPath(m.Path)) __builtin_trap();
  return 0;
}
