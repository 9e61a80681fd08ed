#include "RegrFormat.h"

#include <cctype>

namespace regr {

namespace {

// True when the text shows no non-zero digit.
bool ShowsZero(const std::string &s) {
  for (char c : s)
    if (c >= '1' && c <= '9') return false;
  return true;
}

} // namespace

std::string FormatWithFallback(std::string_view pattern, std::span<const vcl::FormatArg> args) {
  std::string pat(pattern);
  for (char &c : pat)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string out;
  size_t argi = 0;
  size_t i = 0;
  while (i < pat.size()) {
    if (pat[i] != '%') {
      out += pat[i++];
      continue;
    }
    if (i + 1 < pat.size() && pat[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    size_t j = i + 1;
    while (j < pat.size() && std::string("-0123456789.:").find(pat[j]) != std::string::npos) ++j;
    if (j >= pat.size()) {
      out += pat.substr(i);
      break;
    }
    std::string item = pat.substr(i, j - i + 1);
    const char conv = pat[j];
    i = j + 1;
    if (argi >= args.size()) {
      out += vcl::FormatList(item, {});  // raises the run-time library's missing-argument error
      continue;
    }
    const vcl::FormatArg &a = args[argi++];
    std::string text = vcl::FormatList(item, std::span<const vcl::FormatArg>(&a, 1));
    if (conv == 'f') {
      int width = 0;
      size_t k = 1;
      if (k < item.size() && item[k] == '-') ++k;
      while (k < item.size() && std::isdigit(static_cast<unsigned char>(item[k])))
        width = width * 10 + (item[k++] - '0');
      const bool nonZero = a.kind() == vcl::FormatArg::Kind::Float && a.floating() != 0;
      if (static_cast<int>(text.size()) > width || (nonZero && ShowsZero(text))) {
        item.back() = 'g';
        text = vcl::FormatList(item, std::span<const vcl::FormatArg>(&a, 1));
      }
    }
    out += text;
  }
  return out;
}

} // namespace regr
