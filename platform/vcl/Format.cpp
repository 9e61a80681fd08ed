// Delphi's Format: "%" [index ":"] ["-"] [width] ["." precision] type.
#include "FloatToText.h"
#include "SysUtils.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vcl {

namespace {

// Characters of a UTF-8 text (bytes that do not continue a sequence).
size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Byte length of the first `chars` characters of s.
size_t PrefixBytes(std::string_view s, size_t chars) {
  size_t i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == 0) break;
      --chars;
    }
  }
  return i;
}

class Formatter {
public:
  Formatter(std::string_view format, std::span<const FormatArg> args)
      : format_(format), args_(args) {}

  std::string Run() {
    std::string out;
    out.reserve(format_.size() + 16 * args_.size());
    size_t i = 0;
    while (i < format_.size()) {
      const size_t pct = format_.find('%', i);
      if (pct == std::string_view::npos) {
        out.append(format_.substr(i));
        break;
      }
      out.append(format_.substr(i, pct - i));
      i = pct + 1;
      if (i < format_.size() && format_[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      i = Conversion(out, i);
    }
    return out;
  }

private:
  [[noreturn]] void Invalid() const {
    throw EConvertError(std::string("Format '").append(format_).append("' invalid or incompatible with argument"));
  }
  [[noreturn]] void Missing() const {
    throw EConvertError(std::string("No argument for format '").append(format_).append("'"));
  }

  const FormatArg &NextArg() {
    if (next_ >= args_.size()) Missing();
    return args_[next_++];
  }

  // A number of the conversion item, or '*' taking an integer argument; -1 when absent.
  long long Number(size_t &i) {
    if (i < format_.size() && format_[i] == '*') {
      ++i;
      const FormatArg &a = NextArg();
      if (a.kind() != FormatArg::Kind::Integer) Invalid();
      return a.integer();
    }
    if (i >= format_.size() || format_[i] < '0' || format_[i] > '9') return -1;
    long long v = 0;
    while (i < format_.size() && format_[i] >= '0' && format_[i] <= '9') {
      v = std::min<long long>(v * 10 + (format_[i] - '0'), INT_MAX);
      ++i;
    }
    return v;
  }

  size_t Conversion(std::string &out, size_t i) {
    bool left = false;
    bool haveWidth = false;
    long long width = -1;
    long long prec = -1;
    if (i < format_.size() && format_[i] != '-') {
      const long long n = Number(i);
      if (n >= 0 && i < format_.size() && format_[i] == ':') {
        next_ = static_cast<size_t>(n);
        ++i;
      } else {
        width = n;
        haveWidth = true;
      }
    }
    if (!haveWidth) {
      if (i < format_.size() && format_[i] == '-') {
        left = true;
        ++i;
      }
      width = Number(i);
    }
    if (width < -1) {
      // A negative width taken from the arguments justifies to the left.
      left = true;
      width = -width;
    }
    if (i < format_.size() && format_[i] == '.') {
      ++i;
      prec = Number(i);
      if (prec < 0) prec = -1;
    }
    if (i >= format_.size()) Invalid();
    const char type = static_cast<char>(format_[i] | 0x20); // conversions ignore case
    ++i;

    std::string text;
    const FormatArg &a = NextArg();
    switch (type) {
    case 'd':
    case 'u':
    case 'x':
      if (a.kind() != FormatArg::Kind::Integer) Invalid();
      text = Integer(a, type, prec);
      break;
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm':
      if (a.kind() != FormatArg::Kind::Float) Invalid();
      text = Float(a.floating(), type, prec);
      break;
    case 's':
      if (a.kind() != FormatArg::Kind::String) Invalid();
      text = a.text();
      if (prec >= 0) text.resize(PrefixBytes(text, static_cast<size_t>(prec)));
      break;
    default:
      Invalid();
    }
    const size_t chars = CharCount(text);
    const size_t pad = width > 0 && static_cast<size_t>(width) > chars ? static_cast<size_t>(width) - chars : 0;
    if (!left) out.append(pad, ' ');
    out += text;
    if (left) out.append(pad, ' ');
    return i;
  }

  static std::string Integer(const FormatArg &a, char type, long long prec) {
    const long long v = a.integer();
    bool negative = false;
    unsigned long long u;
    if (type == 'd') {
      negative = v < 0;
      u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    } else {
      u = a.wide() ? static_cast<unsigned long long>(v) : static_cast<uint32_t>(v);
    }
    char buf[24];
    int n = 0;
    const unsigned base = type == 'x' ? 16 : 10;
    do {
      buf[n++] = "0123456789ABCDEF"[u % base];
      u /= base;
    } while (u != 0);
    std::string text;
    if (negative) text += '-';
    if (prec > n) text.append(static_cast<size_t>(prec - n), '0');
    while (n > 0) text += buf[--n];
    return text;
  }

  static std::string Float(long double v, char type, long long prec) {
    std::string text;
    const char dec = DecimalSeparator();
    switch (type) {
    case 'e':
      detail::FloatToText(text, v, TFloatFormat::ffExponent, prec < 0 ? 15 : static_cast<int>(prec), 3, dec, {});
      break;
    case 'g':
      detail::FloatToText(text, v, TFloatFormat::ffGeneral, prec < 0 ? 15 : static_cast<int>(prec), 3, dec, {});
      break;
    case 'f':
      detail::FloatToText(text, v, TFloatFormat::ffFixed, detail::kMaxPrecision,
                          prec < 0 ? 2 : static_cast<int>(prec), dec, {});
      break;
    default: // 'n', and 'm' written as a number with the currency's two decimals
      detail::FloatToText(text, v, TFloatFormat::ffNumber, detail::kMaxPrecision,
                          prec < 0 ? 2 : static_cast<int>(prec), dec, ThousandSeparator());
      break;
    }
    return text;
  }

  std::string_view format_;
  std::span<const FormatArg> args_;
  size_t next_ = 0;
};

} // namespace

std::string FormatList(std::string_view format, std::span<const FormatArg> args) {
  return Formatter(format, args).Run();
}

} // namespace vcl
