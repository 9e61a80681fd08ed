// Delphi's FormatFloat: picture patterns with '0' and '#' digit places, '.', ',', exponents,
// quoted literal text and ';' sections.
#include "FloatToText.h"
#include "SysUtils.h"

#include <algorithm>
#include <vector>

namespace vcl {

namespace {

// Splits the pattern at the ';' outside quoted text.
std::vector<std::string_view> Sections(std::string_view pattern) {
  std::vector<std::string_view> result;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      result.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  result.push_back(pattern.substr(start));
  return result;
}

// What one section asks for.
struct Layout {
  int intPlaces = 0; // digit places before the decimal point
  int intZeros = 0;  // places from the first '0' to the decimal point: digits always shown
  int decMin = 0;    // decimals always shown (up to the last '0' after the point)
  int decMax = 0;    // digit places after the point
  bool thousands = false;
  bool scientific = false;
  int expDigits = 0;
};

bool IsExponentAt(std::string_view s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

Layout Analyse(std::string_view s) {
  Layout l;
  bool afterPoint = false;
  bool seenZero = false;
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        ++l.decMax;
        if (c == '0') l.decMin = l.decMax;
      } else {
        ++l.intPlaces;
        if (c == '0') seenZero = true;
        if (seenZero) ++l.intZeros;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      if (!afterPoint) l.thousands = true;
    } else if (IsExponentAt(s, i)) {
      l.scientific = true;
      i += 2;
      while (i < s.size() && s[i] == '0') {
        ++l.expDigits;
        ++i;
      }
      break; // what follows the exponent is literal text
    }
  }
  return l;
}

class Picture {
public:
  Picture(std::string_view section, const Layout &layout, const detail::FloatRec &rec)
      : section_(section), l_(layout), rec_(rec), dec_(DecimalSeparator()),
        thousands_(layout.thousands ? ThousandSeparator() : std::string()) {
    if (l_.scientific) {
      for (int i = 0; i < l_.intPlaces; ++i) int_ += i < rec_.count ? rec_.digits[i] : '0';
      fracStart_ = l_.intPlaces;
      exponent_ = rec_.count > 0 ? rec_.exponent - l_.intPlaces : 0;
    } else {
      for (int i = 0; i < rec_.exponent; ++i) int_ += i < rec_.count ? rec_.digits[i] : '0';
      fracStart_ = rec_.exponent;
    }
    const size_t lead = std::min(int_.find_first_not_of('0'), int_.size());
    int_.erase(0, lead);
    if (static_cast<int>(int_.size()) < l_.intZeros) int_.insert(0, l_.intZeros - int_.size(), '0');
    const int significant = std::max(rec_.count - fracStart_, 0);
    decShown_ = std::clamp(significant, l_.decMin, l_.decMax);
  }

  std::string Render(bool minus) {
    if (minus) out_ += '-';
    const int offset = static_cast<int>(int_.size()) - l_.intPlaces;
    int intSeen = 0;
    int fracSeen = 0;
    bool afterPoint = false;
    char quote = 0;
    for (size_t i = 0; i < section_.size(); ++i) {
      const char c = section_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
        else out_ += c;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
      } else if ((c == '0' || c == '#') && !afterPoint) {
        if (intSeen == 0 && offset > 0) PutIntDigits(0, offset);
        const int pos = intSeen + offset;
        if (pos >= 0) PutIntDigits(pos, pos + 1);
        ++intSeen;
      } else if (c == '0' || c == '#') {
        if (fracSeen < decShown_) out_ += Digit(fracStart_ + fracSeen);
        ++fracSeen;
      } else if (c == '.') {
        if (!afterPoint) {
          afterPoint = true;
          FlushInt(intSeen, offset);
          if (decShown_ > 0) out_ += dec_;
        }
      } else if (c == ',') {
        // thousands separators are placed by the digits
      } else if (IsExponentAt(section_, i)) {
        FlushInt(intSeen, offset);
        PutExponent(c, section_[i + 1] == '+');
        i += 2;
        while (i < section_.size() && section_[i] == '0') ++i;
        --i;
        afterPoint = true;
      } else {
        out_ += c;
      }
    }
    FlushInt(intSeen, offset);
    return out_;
  }

private:
  char Digit(int k) const { return k >= 0 && k < rec_.count ? rec_.digits[k] : '0'; }

  void PutIntDigits(int from, int to) {
    const int n = static_cast<int>(int_.size());
    for (int p = from; p < to; ++p) {
      out_ += int_[p];
      const int rest = n - 1 - p;
      if (!thousands_.empty() && rest > 0 && rest % 3 == 0) out_ += thousands_;
    }
  }

  // A pattern without integer digit places still shows the integer digits, before the point.
  void FlushInt(int intSeen, int offset) {
    if (intSeen == 0 && !intFlushed_ && offset > 0) PutIntDigits(0, offset);
    intFlushed_ = true;
  }

  void PutExponent(char e, bool plus) {
    out_ += e;
    int x = exponent_;
    if (x < 0) {
      out_ += '-';
      x = -x;
    } else if (plus) {
      out_ += '+';
    }
    const std::string digits = IntToStr(x);
    const int width = std::min(l_.expDigits, 4);
    if (static_cast<int>(digits.size()) < width) out_.append(width - digits.size(), '0');
    out_ += digits;
  }

  std::string_view section_;
  const Layout &l_;
  const detail::FloatRec &rec_;
  char dec_;
  std::string thousands_;
  std::string int_;
  int fracStart_ = 0;
  int exponent_ = 0;
  int decShown_ = 0;
  bool intFlushed_ = false;
  std::string out_;
};

} // namespace

std::string FormatFloat(std::string_view pattern, long double value) {
  if (pattern.empty()) return FloatToStr(value);
  detail::FloatRec special;
  detail::FloatToDecimal(special, value, 2, 0);
  if (special.kind != detail::FloatRec::Kind::Finite) return FloatToStr(value);

  const std::vector<std::string_view> sections = Sections(pattern);
  auto sectionAt = [&](size_t k) {
    return k < sections.size() && !sections[k].empty() ? sections[k] : std::string_view();
  };
  std::string_view section = sections[0];
  bool ownSign = false; // the negative section writes its own sign
  if (value < 0 && !sectionAt(1).empty()) {
    section = sections[1];
    ownSign = true;
  } else if (value == 0 && !sectionAt(2).empty()) {
    section = sections[2];
  }

  for (int pass = 0; pass < 2; ++pass) {
    const Layout layout = Analyse(section);
    detail::FloatRec rec;
    if (layout.scientific) {
      detail::FloatToDecimal(rec, value, std::clamp(layout.intPlaces + layout.decMax, 1, detail::kMaxPrecision), 1 << 20);
    } else {
      detail::FloatToDecimal(rec, value, detail::kMaxPrecision, layout.decMax);
      if (rec.exponent > detail::kMaxPrecision)
        return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0);
    }
    // A value that rounds to zero takes the zero section when there is one.
    if (pass == 0 && rec.count == 0 && value != 0 && !sectionAt(2).empty()) {
      section = sections[2];
      ownSign = false;
      value = 0;
      continue;
    }
    return Picture(section, layout, rec).Render(rec.negative && !ownSign);
  }
  return {};
}

} // namespace vcl
