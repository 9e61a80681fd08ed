// Provisional implementation: replaced by the full Delphi-compatible formatting.
#include "SysUtils.h"

#include <cstdio>

namespace vcl {

namespace {
char g_sep = '.';
}

char DecimalSeparator() { return g_sep; }
void SetDecimalSeparator(char separator) { g_sep = separator; }

std::string FormatList(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  size_t argi = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && std::string_view("-0123456789.").find(format[j]) != std::string_view::npos) ++j;
    if (j >= format.size()) break;
    std::string spec(format.substr(i, j - i));
    char conv = format[j];
    char buf[512];
    if (conv == '%') {
      out += '%';
    } else if (argi < args.size()) {
      const FormatArg &a = args[argi++];
      switch (conv) {
      case 'd': case 'u': case 'x':
        snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), a.integer()); out += buf; break;
      case 's':
        snprintf(buf, sizeof buf, (spec + "s").c_str(), a.text().c_str()); out += buf; break;
      default:
        snprintf(buf, sizeof buf, (spec + "L" + (conv == 'n' || conv == 'm' ? 'f' : conv)).c_str(), a.floating()); out += buf; break;
      }
    }
    i = j;
  }
  return out;
}

std::string FloatToStr(long double value) { return Format("%.15Lg", value); }

} // namespace vcl
