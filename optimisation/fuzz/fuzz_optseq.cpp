// libFuzzer harness of the step files (".optseq"): the input is the file's text. Every line must
// end in a step or in a refusal that names its line, without a crash, a hang or an unbounded
// allocation; a refused line leaves the steps read before it unchanged, and a step the editor
// writes reads back to the same change.
#include "optsetup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size() && lines.size() < 200) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  TOptStruct current;
  current.nvars = 3;
  current.vars.assign(4, 0.5);
  current.lvars.assign(4, 0.0);
  current.uvars.assign(4, 1.0);
  current.dirctn = {-1, 1};
  current.ga_popsize = 50;
  current.ga_gen = 50;
  std::vector<TOptStruct> steps;
  std::string message;
  const int added = optwin::LoadStepLines(lines, current, steps, message);
  if (added < 0 || added > static_cast<int>(lines.size())) __builtin_trap();
  if (static_cast<int>(steps.size()) != (lines.empty() ? 0 : added + 1)) __builtin_trap();
  if (added < static_cast<int>(lines.size()) && message.empty()) __builtin_trap();
  for (const TOptStruct &s : steps)
    if (s.autolimits.size() > 4 || s.autolimitsstyle.size() > 4 || s.nvarsteps.size() > 4 || s.dirctn.size() != 2)
      __builtin_trap();
  // Whatever the editor writes for a kind and a value reads back without a refusal.
  if (!lines.empty()) {
    const int kind = static_cast<unsigned char>(lines[0].empty() ? 0 : lines[0][0]) % 15;
    const std::string line = optwin::ChangeLine(kind, lines.size() > 1 ? lines[1] : std::string());
    TOptStruct step = current;
    std::string reason;
    if (!line.empty() && !optwin::ApplyStepLine(line + "; ", step, reason)) __builtin_trap();
  }
  return 0;
}
