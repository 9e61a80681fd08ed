// The built-in functions and constants of VBScript: one table (name, arity, handler).

#include "VbsBuiltinObjects.h"
#include "VbsOperators.h"
#include "VbsRuntime.h"

#include "SysUtils.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace oxscript::vbs {

namespace {

using Args = std::span<Variant>;

// An argument passed as Empty counts as left out, so a handler that asks Has falls back to its
// default in both cases.
bool Has(Args a, size_t i) { return i < a.size() && !a[i].isEmpty(); }
const Variant &Arg(Args a, size_t i) { return a[i].deref(); }
// A missing or Empty argument gives def, while Null isn't treated as missing and goes on to
// toLong.
int IntArg(Args a, size_t i, int def) { return i < a.size() && !a[i].isEmpty() ? a[i].toLong() : def; }
// Null raises error 94 here, so a handler that must answer Null for Null has to test for it before
// calling Str. The index isn't checked: it must lie below the entry's minimum arity in kBuiltins,
// or the caller must have looked at Has or a.size() first.
QString Str(Args a, size_t i) {
  if (a[i].isNull()) ThrowError(94);
  return a[i].toString();
}
// Looks at no more than the first count arguments and stops at the end of the span, so count may
// exceed the number supplied.
bool AnyNull(Args a, size_t count) {
  for (size_t i = 0; i < count && i < a.size(); ++i)
    if (a[i].isNull()) return true;
  return false;
}

// The Windows-1251 code page (Asc and Chr of the Bulgarian system locale): 0x80..0xBF.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Expects 0 to 255; the callers mask or range-check first. ASCII maps to itself, the middle block
// goes through the table, and the last 64 codes are the Cyrillic letters in Unicode order: 0xC0
// gives U+0410 and 0xFF gives U+044F.
char16_t Cp1251ToUnicode(int code) {
  if (code < 0x80) return static_cast<char16_t>(code);
  if (code < 0xC0) return kCp1251High[code - 0x80];
  return static_cast<char16_t>(0x0410 + code - 0xC0);
}
// The inverse of Cp1251ToUnicode. The middle block is searched linearly, and a character the code
// page lacks becomes '?', so Asc gives 63 for it.
int UnicodeToCp1251(char16_t c) {
  if (c < 0x80) return c;
  if (c >= 0x0410 && c <= 0x044F) return c - 0x0410 + 0xC0;
  for (int i = 0; i < 64; ++i)
    if (kCp1251High[i] == c) return 0x80 + i;
  return '?';
}

// Only the value 1 (vbTextCompare) ignores case; a missing argument and all other numbers compare
// exactly.
Qt::CaseSensitivity CompareMode(Args a, size_t i) {
  return IntArg(a, i, 0) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// Parts of Split counted at a time toward the limits.
constexpr size_t kSplitChunk = 65536;

// n copies of c (String, Space): error 7 beyond the longest string a script may make.
QString NewString(Runtime &r, int n, QChar c) {
  // The checks come before the allocation, so an oversized request fails without taking the memory
  // first. n must not be negative, since it is cast to size_t below; String and Space reject that
  // with error 5.
  CheckStringLength(n);
  ReserveScriptMemory(static_cast<size_t>(n) * sizeof(QChar));
  r.PollWork(static_cast<size_t>(n));
  // The buffer holds garbage until the fill below has written it, so nothing may read s before
  // that.
  QString s(n, Qt::Uninitialized);
  QChar *d = s.data();
  // The lambda gets half-open ranges [a, b) of character positions, so a long fill is done in
  // pieces rather than in one go.
  ForPieces(static_cast<size_t>(n), [&](size_t a, size_t b) { std::fill(d + a, d + b, c); });
  return s;
}

// Makes a one-dimensional array with lower bound 0. An empty vector gives an upper bound of -1,
// which is how Split and Filter report that there are no elements. The size is checked before it
// is narrowed to int for the bound.
std::shared_ptr<VbArray> MakeArray1(std::vector<Variant> items) {
  if (items.size() > kMaxArrayElements) ThrowError(7);
  auto a = std::make_shared<VbArray>();
  a->ubound = {static_cast<int>(items.size()) - 1};
  a->data = std::move(items);
  return a;
}

// ------------------------------------------------------------------- conversion and math

Variant FnCBool(Runtime &, Args a) { return Variant(Arg(a, 0).toBool()); }
// The range is tested after the conversion to a whole number, so -1 and 256 raise error 6 instead
// of wrapping round to 255 and 0.
Variant FnCByte(Runtime &, Args a) {
  int v = Arg(a, 0).toLong();
  if (v < 0 || v > 255) ThrowError(6);
  return Variant::Byte(v);
}
Variant FnCCur(Runtime &, Args a) { return Variant::Currency(Arg(a, 0).toDouble()); }
Variant FnCDate(Runtime &, Args a) { return Variant::Date(Arg(a, 0).toDate()); }
Variant FnCDbl(Runtime &, Args a) { return Variant(Arg(a, 0).toDouble()); }
Variant FnCInt(Runtime &, Args a) { return Variant::Integer(Arg(a, 0).toInteger()); }
Variant FnCLng(Runtime &, Args a) { return Variant::Long(Arg(a, 0).toLong()); }
// The limit is the largest finite Single; a greater magnitude would turn into infinity when
// narrowed, so it raises error 6.
Variant FnCSng(Runtime &, Args a) {
  double v = Arg(a, 0).toDouble();
  if (std::fabs(v) > 3.4028234663852886e38) ThrowError(6);
  return Variant::Single(v);
}
Variant FnCStr(Runtime &, Args a) { return Variant(Str(a, 0)); }

// Int and Fix keep the type of an integral argument.
Variant IntFix(Args a, bool isFix) {
  // Null passes through as Null and Empty counts as the Integer 0. These tests come first because
  // the later branches read the raw value or convert it.
  const Variant &v = Arg(a, 0);
  if (v.isNull()) return v;
  if (v.isEmpty()) return Variant::Integer(0);
  // An integral value is already whole and is returned as it is, except that a Boolean becomes an
  // Integer.
  if (v.isIntegral()) return v.type() == VarType::Boolean ? Variant::Integer(static_cast<int>(v.rawInt())) : v;
  // Currency is held as an integer scaled by 10000, so a multiple of 10000 is a whole unit, and no
  // detour through a Double is needed. For -1.5, stored as -15000, Fix gives -10000 (-1) and Int
  // gives -20000 (-2).
  if (v.type() == VarType::Currency)
    return Variant::CurrencyScaled(
        CurrencyToMultiple(v.rawInt(), 10000, isFix ? CurrencyRounding::TowardZero : CurrencyRounding::Down));
  double d = v.toDouble();
  // The two differ only below zero: for -2.5 Fix gives -2 and Int gives -3.
  double r = isFix ? std::trunc(d) : std::floor(d);
  if (v.type() == VarType::Date) return Variant::Date(r);
  if (v.type() == VarType::Single) return Variant::Single(r);
  return Variant(r);
}
Variant FnInt(Runtime &, Args a) { return IntFix(a, false); }
Variant FnFix(Runtime &, Args a) { return IntFix(a, true); }

Variant FnAbs(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  if (v.isNull()) return v;
  if (v.isEmpty()) return Variant::Integer(0);
  // A negative integral value is left to Negate, the same operation the operators use, which also
  // settles the result's type. A Boolean that isn't negative comes back as an Integer.
  if (v.isIntegral()) return v.rawInt() < 0 ? Negate(v) : (v.type() == VarType::Boolean ? Variant::Integer(static_cast<int>(v.rawInt())) : v);
  if (v.type() == VarType::Currency) return Variant::CurrencyScaled(v.rawInt() < 0 ? NegatedCurrency(v.rawInt()) : v.rawInt());
  return Variant(std::fabs(v.toDouble()));
}
Variant FnSgn(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  if (v.isNull()) return v;
  double d = v.toDouble();
  return Variant::Integer(d > 0 ? 1 : d < 0 ? -1 : 0);
}

// Turns a plain double function into a handler, so that each table entry is an ordinary function
// pointer. F reports an argument outside its domain by returning NaN, which becomes error 5, and
// an infinite result becomes error 6: Sqr(-1) raises 5 and Exp(1000) raises 6.
template <double (*F)(double)>
Variant Math1(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  if (v.isNull()) return v;
  double r = F(v.toDouble());
  if (std::isnan(r)) ThrowError(5);
  if (std::isinf(r)) ThrowError(6);
  return Variant(r);
}
double Sqrt(double x) { return x < 0 ? NAN : std::sqrt(x); }
// Zero is rejected together with the negatives: std::log(0) is minus infinity, which Math1 would
// report as error 6 instead of 5.
double Log(double x) { return x <= 0 ? NAN : std::log(x); }
double Exp(double x) { return std::exp(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atn(double x) { return std::atan(x); }

// Rounds half to even, so Round(2.5) is 2 and Round(3.5) is 4. The negative digits test comes
// before the type branches, so it applies to whole numbers too, although their digits have no
// effect.
Variant FnRound(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  if (v.isNull()) return v;
  const int digits = IntArg(a, 1, 0);
  if (digits < 0) ThrowError(5);
  if (v.isIntegral() || v.isEmpty()) return IntFix(a, true);
  if (v.type() == VarType::Currency) {
    int64_t unit = 1;
    // unit is the smallest step kept, in ten-thousandths: 10000 for no decimals, 100 for two, 1
    // from four on, which leaves the value unchanged. With two decimals 2.345 (23450) lies midway
    // between 23400 and 23500 and goes to the even 234 hundredths, 2.34.
    for (int k = digits; k < 4; ++k) unit *= 10;
    return Variant::CurrencyScaled(CurrencyToMultiple(v.rawInt(), unit, CurrencyRounding::HalfEven));
  }
  double d = v.toDouble();
  const double scale = std::pow(10.0, digits);
  double r = digits == 0 ? RoundHalfEven(d) : RoundHalfEven(d * scale) / scale;
  // Beyond 15 decimals a Double has nothing dependable left to round, and a large scale can
  // overflow into infinity or NaN; in both cases the value is returned unrounded.
  if (digits > 15 || !std::isfinite(r)) r = d;
  if (v.type() == VarType::Single) return Variant::Single(r);
  return Variant(r);
}

// A linear congruential generator with 24 bits of state kept in the Runtime, where Randomize
// changes it too. No argument or a positive one gives the next number, 0 repeats the last one
// without moving on, and a negative one sets the state first, so that the same negative argument
// gives the same number each time.
Variant FnRnd(Runtime &r, Args a) {
  uint32_t &seed = r.rndSeed();
  if (Has(a, 0)) {
    double n = Arg(a, 0).toDouble();
    if (n == 0) return Variant::Single(r.rndLast());
    if (n < 0) {
      float f = static_cast<float>(n);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      // The bit pattern of the Single becomes the state. Its top byte, with the sign and most of
      // the exponent, would be lost by the 24-bit mask, so it is added to the low end first: -1 is
      // 0xBF800000 and gives 0x8000BF.
      seed = (bits + (bits >> 24)) & 0xFFFFFF;
    }
  }
  // The unsigned product may wrap at 32 bits without harm, because only the low 24 bits are kept.
  seed = (seed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  // Dividing by 2^24 gives a value from 0 up to, but not including, 1. A 24-bit integer fits a
  // float exactly, so nothing rounds up to 1.
  r.rndLast() = static_cast<float>(seed) / 16777216.0f;
  return Variant::Single(r.rndLast());
}

// Mixes a number, or without one the seconds since midnight UTC with their milliseconds, into the
// state Rnd uses. The low byte of the old state survives, so the same argument can lead to
// different sequences; a Rnd with a negative argument just before it fixes the starting state and
// makes the sequence repeatable.
Variant FnRandomize(Runtime &r, Args a) {
  double n = Has(a, 0) ? Arg(a, 0).toDouble() : static_cast<double>(QDateTime::currentMSecsSinceEpoch() % 86400000) / 1000.0;
  float f = static_cast<float>(n);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  // Folds the 32 bits of the Single into 16, so that sign, exponent and fraction all count: 1.0 is
  // 0x3F800000 and gives 0x3F80.
  bits = (bits & 0xFFFF) ^ (bits >> 16);
  r.rndSeed() = (r.rndSeed() & 0xFF00FFu) | ((bits & 0xFFFF) << 8);
  r.rndSeed() &= 0xFFFFFF;
  return Variant();
}

// Shared by Hex and Oct: Null stays Null, Empty gives "0", and the digits are upper case without a
// prefix.
Variant HexOct(Args a, int base) {
  const Variant &v = Arg(a, 0);
  if (v.isNull()) return v;
  if (v.isEmpty()) return Variant(QStringLiteral("0"));
  int32_t n = v.toLong();
  // A negative value of a 16-bit type is shown in 16 bits and a Long in 32: -1 as an Integer gives
  // FFFF, as a Long FFFFFFFF. Without the narrower cast, sign extension would give eight digits
  // for both.
  uint32_t u = (v.type() == VarType::Integer || v.type() == VarType::Byte || v.type() == VarType::Boolean) && n < 0
                   ? static_cast<uint16_t>(n)
                   : static_cast<uint32_t>(n);
  return Variant(QString::number(u, base).toUpper());
}
Variant FnHex(Runtime &, Args a) { return HexOct(a, 16); }
Variant FnOct(Runtime &, Args a) { return HexOct(a, 8); }

// ------------------------------------------------------------------- type tests

Variant FnIsArray(Runtime &, Args a) { return Variant(Arg(a, 0).isArray()); }
// True for a Date or a text that ParseDate accepts; the parsed value in d is dropped. A plain
// number gives False.
Variant FnIsDate(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  if (v.type() == VarType::Date) return Variant(true);
  double d;
  return Variant(v.isString() && ParseDate(v.rawString(), d));
}
Variant FnIsEmpty(Runtime &, Args a) { return Variant(Arg(a, 0).isEmpty()); }
Variant FnIsNull(Runtime &, Args a) { return Variant(Arg(a, 0).isNull()); }
Variant FnIsObject(Runtime &, Args a) { return Variant(Arg(a, 0).isObject()); }
// A text is numeric if ParseNumber can read it. Empty counts as numeric, and a Date is ruled out
// explicitly because isNumeric alone would let it through.
Variant FnIsNumeric(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  if (v.isString()) {
    double d;
    return Variant(Variant::ParseNumber(v.rawString(), d));
  }
  return Variant(v.isEmpty() || (v.isNumeric() && v.type() != VarType::Date));
}
Variant FnTypeName(Runtime &, Args a) { return Variant(Arg(a, 0).typeName()); }
// The enumerator's own number is handed to the script, so the values of VarType must agree with
// vbEmpty, vbNull, vbInteger and the others in kIntConstants; renumbering the enumeration would
// change what scripts see.
Variant FnVarType(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  return Variant::Integer(static_cast<int>(v.type()));
}

// ------------------------------------------------------------------- strings

Variant FnLen(Runtime &, Args a) {
  if (Arg(a, 0).isNull()) return Variant::Null();
  return Variant::Long(static_cast<int>(Str(a, 0).size()));
}
// Null text gives Null before the count is even read. A count beyond the length returns the whole
// text, and a negative one raises error 5.
Variant FnLeft(Runtime &, Args a) {
  if (a[0].isNull()) return Variant::Null();
  int n = Arg(a, 1).toLong();
  if (n < 0) ThrowError(5);
  return Variant(Str(a, 0).left(n));
}
Variant FnRight(Runtime &, Args a) {
  if (a[0].isNull()) return Variant::Null();
  int n = Arg(a, 1).toLong();
  if (n < 0) ThrowError(5);
  return Variant(Str(a, 0).right(n));
}
// Positions start at 1, hence the start - 1 for QString: Mid("abcde", 2, 3) takes three characters
// from index 1, "bcd". A start past the end gives an empty text, not an error, and an Empty third
// argument means the rest of the text.
Variant FnMid(Runtime &, Args a) {
  if (a[0].isNull()) return Variant::Null();
  const int start = Arg(a, 1).toLong();
  if (start < 1) ThrowError(5);
  const QString s = Str(a, 0);
  if (Has(a, 2)) {
    int n = Arg(a, 2).toLong();
    if (n < 0) ThrowError(5);
    return Variant(s.mid(start - 1, n));
  }
  return Variant(s.mid(start - 1));
}
// Character by character, each to its one-character case (the language keeps a text's length:
// "ß" stays "ß", where a full case mapping makes "SS").
QString SimpleCase(const QString &s, bool upper) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t c = s[i].unicode();
    // A character outside the basic plane is held as two units; they are joined so that the case
    // lookup sees the whole code point, and the extra ++i skips the second unit. A surrogate
    // without its partner is passed through by itself.
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(s[i], s[i + 1]);
      ++i;
    }
    const char32_t m = upper ? QChar::toUpper(c) : QChar::toLower(c);
    if (QChar::requiresSurrogates(m)) {
      out += QChar(QChar::highSurrogate(m));
      out += QChar(QChar::lowSurrogate(m));
    } else {
      out += QChar(static_cast<char16_t>(m));
    }
  }
  return out;
}
Variant FnLCase(Runtime &, Args a) { return a[0].isNull() ? a[0] : Variant(SimpleCase(Str(a, 0), false)); }
Variant FnUCase(Runtime &, Args a) { return a[0].isNull() ? a[0] : Variant(SimpleCase(Str(a, 0), true)); }
// Removes only the blank U+0020; tabs and line ends stay. The second loop stops at b, so a text of
// blanks alone gives an empty result instead of a negative length.
QString TrimSpaces(const QString &s, bool left, bool right) {
  int b = 0, e = s.size();
  if (left) while (b < e && s[b] == QLatin1Char(' ')) ++b;
  if (right) while (e > b && s[e - 1] == QLatin1Char(' ')) --e;
  return s.mid(b, e - b);
}
Variant FnTrim(Runtime &, Args a) { return a[0].isNull() ? a[0] : Variant(TrimSpaces(Str(a, 0), true, true)); }
Variant FnLTrim(Runtime &, Args a) { return a[0].isNull() ? a[0] : Variant(TrimSpaces(Str(a, 0), true, false)); }
Variant FnRTrim(Runtime &, Args a) { return a[0].isNull() ? a[0] : Variant(TrimSpaces(Str(a, 0), false, true)); }

Variant FnInStr(Runtime &, Args a) {
  // InStr([start, ]string1, string2[, compare])
  size_t k = 0;
  int start = 1;
  // The first argument is the start only when there are three or more, and k moves the two texts
  // along by one. A comparison mode therefore needs an explicit start: with three arguments the
  // third is the text to look for.
  if (a.size() >= 3) {
    if (a[0].isNull()) ThrowError(94);
    start = a[0].toLong();
    k = 1;
  }
  if (start < 1) ThrowError(5);
  // The subspan leaves the start out, so this looks at the two texts alone; a Null in either gives
  // Null, whereas a Null start has raised error 94 above.
  if (AnyNull(a.subspan(k), 2)) return Variant::Null();
  const QString s1 = Str(a, k), s2 = Str(a, k + 1);
  const Qt::CaseSensitivity cs = a.size() >= 4 ? CompareMode(a, 3) : Qt::CaseSensitive;
  // An empty search text is still found directly behind the last character: InStr(4, "abc", "") is
  // 4, while a start of 5 gives 0.
  if (start > s1.size()) return Variant::Long(s2.isEmpty() && start == s1.size() + 1 ? start : 0);
  if (s2.isEmpty()) return Variant::Long(start);
  // indexOf counts from 0 and returns -1 for no match, so adding 1 gives both the position from 1
  // and the 0 for "not found". InStr(3, "abcabc", "a") searches from index 2, finds 3 and returns
  // 4.
  return Variant::Long(static_cast<int>(s1.indexOf(s2, start - 1, cs) + 1));
}

Variant FnInStrRev(Runtime &, Args a) {
  if (AnyNull(a, 2)) return Variant::Null();
  const QString s1 = Str(a, 0), s2 = Str(a, 1);
  int start = IntArg(a, 2, -1);
  // -1 stands for the end of the text, so it is the one value below 1 that is accepted.
  if (start == 0 || start < -1) ThrowError(5);
  if (start == -1) start = static_cast<int>(s1.size());
  if (start > s1.size()) return Variant::Long(0);
  if (s2.isEmpty()) return Variant::Long(start);
  // The whole match must end at or before start, so the last index where it may begin is start
  // less its length. For InStrRev("abcabc", "bc", 5) that is 3, which rules out the match at index
  // 4 and finds the one at 1, giving 2.
  const int from = start - static_cast<int>(s2.size());
  // A match can't fit before start. Without this test lastIndexOf would take the negative index as
  // counted from the end of the text.
  if (from < 0) return Variant::Long(0);
  return Variant::Long(static_cast<int>(s1.lastIndexOf(s2, from, CompareMode(a, 3)) + 1));
}

Variant FnReplace(Runtime &r, Args a) {
  if (a[0].isNull()) return Variant::Null();
  if (a[1].isNull() || a[2].isNull()) ThrowError(94);
  const QString s = Str(a, 0), find = Str(a, 1), repl = Str(a, 2);
  const int start = IntArg(a, 3, 1);
  int count = IntArg(a, 4, -1);
  if (start < 1 || count < -1) ThrowError(5);
  const Qt::CaseSensitivity cs = CompareMode(a, 5);
  // The result starts at `start`, as VBScript's Replace returns it.
  QString rest = s.mid(start - 1);
  // An empty search text would match everywhere without moving on, so it is dealt with before the
  // loops.
  if (find.isEmpty() || count == 0) return Variant(rest);
  // The length of the result first: a replacement may make it far longer than the text.
  qsizetype matches = 0;
  // Steps over each match, so matches don't overlap. With count at -1 the test matches != count
  // never stops the loop, which makes -1 mean "all".
  for (qsizetype at = rest.indexOf(find, 0, cs); at >= 0 && matches != count; at = rest.indexOf(find, at + find.size(), cs)) ++matches;
  // For "aaa" with "a" replaced by "bb" this is 3 + 3 * (2 - 1) = 6. The difference is negative
  // when the replacement is shorter, which the signed type allows.
  const qsizetype length = rest.size() + matches * (repl.size() - find.size());
  CheckStringLength(length);
  ReserveScriptMemory(static_cast<size_t>(length) * sizeof(QChar));
  r.PollWork(static_cast<size_t>(length));
  QString out;
  out.reserve(length);
  qsizetype pos = 0;
  // Repeats the search of the counting loop with the same step and case mode, so each of the
  // counted matches is found again and at is never -1. A change to one loop must be made in the
  // other.
  for (qsizetype k = 0; k < matches; ++k) {
    const qsizetype at = rest.indexOf(find, pos, cs);
    out += QStringView(rest).mid(pos, at - pos);
    out += repl;
    pos = at + find.size();
  }
  out += QStringView(rest).mid(pos);
  return Variant(std::move(out));
}

Variant FnSplit(Runtime &r, Args a) {
  if (a[0].isNull()) ThrowError(94);
  const QString s = Str(a, 0);
  const QString delim = Has(a, 1) ? Str(a, 1) : QStringLiteral(" ");
  const int limit = IntArg(a, 2, -1);
  const Qt::CaseSensitivity cs = CompareMode(a, 3);
  std::vector<Variant> parts;
  // An empty text gives an array without elements (UBound -1), not one with a single empty text; a
  // limit of 0 does the same.
  if (s.isEmpty() || limit == 0) return Variant(MakeArray1({}));
  // An empty delimiter would be found at pos without moving it on, so the text is returned whole
  // as the only element.
  if (delim.isEmpty()) return Variant(MakeArray1({Variant(s)}));
  int pos = 0;
  for (;;) {
    // The last part allowed takes all that is left, delimiters included: Split("a,b,c", ",", 2)
    // gives "a" and "b,c". A negative limit never gets here, so it means no limit.
    if (limit > 0 && static_cast<int>(parts.size()) == limit - 1) {
      parts.emplace_back(s.mid(pos));
      break;
    }
    int at = static_cast<int>(s.indexOf(delim, pos, cs));
    // The rest after the last delimiter is a part even when it is empty: "a," gives "a" and "".
    if (at < 0) {
      parts.emplace_back(s.mid(pos));
      break;
    }
    parts.emplace_back(s.mid(pos, at - pos));
    pos = at + static_cast<int>(delim.size());
    // The limits are looked at once per kSplitChunk parts to keep the loop cheap; MakeArray1
    // checks the final count again for the parts after the last full chunk.
    if (parts.size() % kSplitChunk == 0) {
      // Each part is an element and a text of its own: count them as they come.
      if (parts.size() >= kMaxArrayElements) ThrowError(7);
      r.PollWork(kSplitChunk);
      ReserveScriptMemory(kSplitChunk * (sizeof(Variant) + 32));
    }
  }
  return Variant(MakeArray1(std::move(parts)));
}

Variant FnJoin(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  // A higher rank raises error 13, as there is no single order in which to join the elements.
  if (!v.isArray() || v.array()->rank() > 1) ThrowError(13);
  const QString delim = a.size() > 1 ? Str(a, 1) : QStringLiteral(" ");
  // One delimiter fewer than elements. The empty case is taken out first because size() - 1 is
  // unsigned and would wrap round.
  qsizetype length = v.array()->data.empty() ? 0 : delim.size() * static_cast<qsizetype>(v.array()->data.size() - 1);
  for (const Variant &e : v.array()->data) {
    if (e.isString()) length += e.rawString().size();
    else if (!e.isNull()) length += 24; // a number, a date or a Boolean as text
    // Checked after each element, so that joining many references to long texts stops early,
    // before any memory is reserved or the result is built.
    CheckStringLength(length);
  }
  ReserveScriptMemory(static_cast<size_t>(length) * sizeof(QChar));
  QString out;
  bool first = true;
  for (const Variant &e : v.array()->data) {
    if (!first) out += delim;
    first = false;
    // A Null adds no text but keeps its delimiter: Join(Array("a", Null, "b"), ",") gives "a,,b".
    if (!e.isNull()) out += e.toString();
  }
  return Variant(out);
}

Variant FnFilter(Runtime &, Args a) {
  const Variant &v = Arg(a, 0);
  if (!v.isArray() || v.array()->rank() != 1) ThrowError(13);
  const QString match = Str(a, 1);
  const bool include = a.size() > 2 ? Arg(a, 2).toBool() : true;
  const Qt::CaseSensitivity cs = CompareMode(a, 3);
  std::vector<Variant> out;
  for (const Variant &e : v.array()->data) {
    if (e.isNull()) ThrowError(94);
    const QString s = e.toString();
    // Keeps the elements that contain match, or with include False those that don't. The kept
    // elements are texts even if the source held numbers, and when none is kept the result has an
    // upper bound of -1.
    if (s.contains(match, cs) == include) out.emplace_back(s);
  }
  return Variant(MakeArray1(std::move(out)));
}

Variant FnStrReverse(Runtime &, Args a) {
  if (a[0].isNull()) ThrowError(94);
  QString s = Str(a, 0);
  std::reverse(s.begin(), s.end());
  return Variant(s);
}

// Null in either argument gives Null before the count is checked; a negative count raises error 5.
Variant FnString(Runtime &r, Args a) {
  if (AnyNull(a, 2)) return Variant::Null();
  const int n = Arg(a, 0).toLong();
  if (n < 0) ThrowError(5);
  QChar c;
  // From a text the first character is repeated, and an empty one raises error 5 because there is
  // none. A number is reduced to its low eight bits and read as a code of the code page: 321
  // becomes 65, so String(3, 321) is "AAA".
  if (Arg(a, 1).isString()) {
    if (Arg(a, 1).rawString().isEmpty()) ThrowError(5);
    c = Arg(a, 1).rawString()[0];
  } else {
    c = QChar(Cp1251ToUnicode(Arg(a, 1).toLong() & 0xFF));
  }
  return Variant(NewString(r, n, c));
}

Variant FnSpace(Runtime &r, Args a) {
  const int n = Arg(a, 0).toLong();
  if (n < 0) ThrowError(5);
  return Variant(NewString(r, n, QLatin1Char(' ')));
}

// Gives the code page number of the first character and ignores the rest; an empty text raises
// error 5.
Variant FnAsc(Runtime &, Args a) {
  const QString s = Str(a, 0);
  if (s.isEmpty()) ThrowError(5);
  return Variant::Integer(UnicodeToCp1251(s[0].unicode()));
}
// The code is returned as a signed 16-bit Integer, so from U+8000 on it is negative: U+FFFD gives
// -3. ChrW accepts such values back.
Variant FnAscW(Runtime &, Args a) {
  const QString s = Str(a, 0);
  if (s.isEmpty()) ThrowError(5);
  return Variant::Integer(static_cast<int16_t>(s[0].unicode()));
}
// Unlike String, which masks its number, this raises error 5 outside 0 to 255.
Variant FnChr(Runtime &, Args a) {
  const int c = Arg(a, 0).toLong();
  if (c < 0 || c > 255) ThrowError(5);
  return Variant(QString(QChar(Cp1251ToUnicode(c))));
}
// Takes a code in signed or unsigned form, and the mask brings both to the same unit: -3 and 65533
// each give U+FFFD.
Variant FnChrW(Runtime &, Args a) {
  const int c = Arg(a, 0).toLong();
  if (c < -32768 || c > 65535) ThrowError(5);
  return Variant(QString(QChar(static_cast<char16_t>(c & 0xFFFF))));
}

Variant FnStrComp(Runtime &, Args a) {
  if (AnyNull(a, 2)) return Variant::Null();
  int c = Str(a, 0).compare(Str(a, 1), CompareMode(a, 2));
  // QString::compare promises only the sign of its result, so it is reduced to exactly -1, 0 or 1.
  return Variant::Integer(c < 0 ? -1 : c > 0 ? 1 : 0);
}

// |v| (finite) rounded to `digits` decimals, "123.45": the value's 15 significant digits (the
// language's own conversion of a Double) rounded half away from zero, so that 0.5 gives "1" and
// 0.005 with two decimals "0.01".
QString RoundedMagnitude(double v, int digits) {
  const double a = std::fabs(v);
  // Infinity and NaN have no exponent for the code below to read.
  if (a == 0 || !std::isfinite(a)) return QString::number(a, 'f', digits);
  // One digit before the point and 14 after it make 15. This step removes the binary error: 1.005
  // is stored slightly below that value, but reads 1.00500000000000 here and so rounds to 1.01
  // with two decimals.
  const QString e = QString::number(a, 'e', 14);  // d.dddddddddddddde+XX
  const qsizetype at = e.indexOf(QLatin1Char('e'));
  QString all = e.left(at);
  all.remove(QLatin1Char('.'));
  int whole = e.mid(at + 1).toInt() + 1;  // digits before the point
  // Below 1, zeros are put in front so that there is one digit before the point. 0.005 has
  // exponent -3, so whole is -2 and three zeros turn "5000..." into "0005000...", read as 0.005.
  if (whole < 1) {
    all.prepend(QString(1 - whole, QLatin1Char('0')));
    whole = 1;
  }
  const qsizetype keep = whole + digits;
  // Makes sure that the digit at keep, which decides the rounding, exists; large values or many
  // decimals need more than the 15 digits.
  if (all.size() < keep + 1) all.append(QString(keep + 1 - all.size(), QLatin1Char('0')));
  const bool up = all[keep] >= QLatin1Char('5');
  all.truncate(keep);
  if (up) {
    // Carries the 1 leftwards over nines. If all kept digits were nines, a new leading 1 is added
    // and the point moves with it: 9.995 with two decimals keeps "999", becomes "1000" with whole
    // at 2, and gives "10.00".
    qsizetype i = keep - 1;
    for (; i >= 0 && all[i] == QLatin1Char('9'); --i) all[i] = QLatin1Char('0');
    if (i >= 0) {
      all[i] = QChar(all[i].unicode() + 1);
    } else {
      all.prepend(QLatin1Char('1'));
      ++whole;
    }
  }
  QString ip = all.left(whole);
  while (ip.size() > 1 && ip[0] == QLatin1Char('0')) ip.remove(0, 1);
  return digits > 0 ? ip + QLatin1Char('.') + all.mid(whole) : ip;
}

// FormatNumber / FormatPercent: fixed decimals, digit groups (',' or, with a decimal comma, ' ').
// The sign is shown when the rounded digits are not all zero: one rounding decides both.
QString FormatFixed(double v, int digits, bool leadingZero, bool parens, bool group) {
  const QString s = RoundedMagnitude(v, digits);
  bool nonZero = false;
  // Looks at the rounded text and not at v, so -0.001 with two decimals prints "0.00" without a
  // minus sign or parentheses.
  for (const QChar c : s) nonZero = nonZero || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
  const bool neg = v < 0 && nonZero;
  const QChar sep = QLatin1Char(vcl::DecimalSeparator());
  int point = static_cast<int>(s.indexOf(QLatin1Char('.')));
  QString ip = point < 0 ? s : s.left(point);
  QString fp = point < 0 ? QString() : s.mid(point + 1);
  if (group) {
    const QChar gs = sep == QLatin1Char(',') ? QLatin1Char(' ') : QLatin1Char(',');
    // Works from the right, so an insertion doesn't shift the positions still to come: "1234567"
    // gets separators at 4 and then at 1, giving "1,234,567".
    for (int i = static_cast<int>(ip.size()) - 3; i > 0; i -= 3) ip.insert(i, gs);
  }
  // The zero is dropped only if decimals follow, as in ".50"; otherwise the result would be empty.
  if (!leadingZero && ip == QLatin1String("0") && !fp.isEmpty()) ip.clear();
  QString out = fp.isEmpty() ? ip : ip + sep + fp;
  if (neg) out = parens ? QLatin1Char('(') + out + QLatin1Char(')') : QLatin1Char('-') + out;
  return out;
}
Variant FnFormatNumber(Runtime &, Args a) {
  if (a[0].isNull()) ThrowError(94);
  int digits = IntArg(a, 1, -1);
  // -1 asks for the default number of decimals, which is two here.
  if (digits == -1) digits = 2;
  if (digits < 0 || digits > 15) ThrowError(5);
  // The last three arguments are vbTrue, vbFalse or vbUseDefault (-2). Leading zero and grouping
  // are on unless 0 is given, and parentheses only for exactly -1, so -2 yields the default of
  // each: zero shown, minus sign, digits grouped.
  return Variant(FormatFixed(Arg(a, 0).toDouble(), digits, IntArg(a, 2, -1) != 0, IntArg(a, 3, 0) == -1, IntArg(a, 4, -1) != 0));
}
Variant FnFormatPercent(Runtime &, Args a) {
  if (a[0].isNull()) ThrowError(94);
  int digits = IntArg(a, 1, -1);
  if (digits == -1) digits = 2;
  if (digits < 0 || digits > 15) ThrowError(5);
  // Scaled before the rounding, so the decimals are those of the percentage: 0.125 gives "12.50%".
  // The percent sign follows a closing parenthesis.
  return Variant(FormatFixed(Arg(a, 0).toDouble() * 100, digits, IntArg(a, 2, -1) != 0, IntArg(a, 3, 0) == -1, IntArg(a, 4, -1) != 0) + QLatin1Char('%'));
}

// ------------------------------------------------------------------- dates

double NowSerial() {
  // Date and time come from one reading of the clock; two readings around midnight could pair the
  // old day with the new time.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  // The integer division drops the milliseconds, so Now and Time hold whole seconds.
  return SerialDate(d.year(), d.month(), d.day()) + (t.msecsSinceStartOfDay() / 1000) / 86400.0;
}
Variant FnNow(Runtime &, Args) { return Variant::Date(NowSerial()); }
Variant FnDate(Runtime &, Args) { return Variant::Date(std::floor(NowSerial())); }
Variant FnTime(Runtime &, Args) {
  double n = NowSerial();
  return Variant::Date(n - std::floor(n));
}
// Unlike Time, this keeps the milliseconds: seconds since local midnight with a fraction.
Variant FnTimer(Runtime &, Args) {
  return Variant::Single(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

double DateArg(Args a, size_t i) { return Arg(a, i).toDate(); }

// Part is the index into values below, from 0 for the year to 5 for the second, and kBuiltins
// binds it for Year, Month, Day, Hour, Minute and Second. Reordering values would swap those
// functions. Null gives Null.
template <int Part>
Variant DatePartFn(Runtime &, Args a) {
  if (a[0].isNull()) return Variant::Null();
  const double d = DateArg(a, 0);
  int y, m, dd, h, n, s;
  SplitDate(d, y, m, dd);
  SplitTime(d, h, n, s);
  const int values[] = {y, m, dd, h, n, s};
  return Variant::Integer(values[Part]);
}

int WeekdayOf(double d, int firstDay) {
  // Day 0 (30 December 1899) was a Saturday: vbSaturday = 7. A date before it keeps its day in
  // the whole part and its time as a positive fraction (-1.25 is 29 December 1899, 6:00).
  int64_t days = static_cast<int64_t>(std::trunc(d));
  // The second modulo brings negative remainders into 0 to 6. Day 0 gives 6 + 1 = 7, Saturday, and
  // so does day -7, where -1 % 7 is -1 and becomes 6.
  int wd = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1; // 1 = Sunday
  if (firstDay == 0) firstDay = 1;
  // Counts from the chosen first day: with Monday (2) first, a Sunday (1) gives (1 - 2 + 7) % 7 +
  // 1 = 7. The 0 for the system setting has been taken as Sunday above.
  return (wd - firstDay + 7) % 7 + 1;
}
Variant FnWeekday(Runtime &, Args a) {
  if (a[0].isNull()) return Variant::Null();
  const int first = IntArg(a, 1, 1);
  // WeekdayOf doesn't check firstDay itself, so a value outside 0 to 7 must be stopped here.
  if (first < 0 || first > 7) ThrowError(5);
  return Variant::Integer(WeekdayOf(DateArg(a, 0), first));
}

const char *const kMonths[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
const char *const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The names are English whatever the system's language is; the short form is the first three
// letters.
Variant FnMonthName(Runtime &, Args a) {
  const int m = Arg(a, 0).toLong();
  if (m < 1 || m > 12) ThrowError(5);
  QString s = QString::fromLatin1(kMonths[m - 1]);
  return Variant(Has(a, 1) && Arg(a, 1).toBool() ? s.left(3) : s);
}
Variant FnWeekdayName(Runtime &, Args a) {
  int w = Arg(a, 0).toLong();
  int first = IntArg(a, 2, 1);
  if (w < 1 || w > 7 || first < 0 || first > 7) ThrowError(5);
  if (first == 0) first = 1;
  // w counts from the chosen first day, not from Sunday: with first at 2, w = 1 gives index 1,
  // Monday.
  QString s = QString::fromLatin1(kDays[(w - 1 + first - 1) % 7]);
  return Variant(Has(a, 1) && Arg(a, 1).toBool() ? s.left(3) : s);
}

Variant FnDateSerial(Runtime &, Args a) {
  if (AnyNull(a, 3)) ThrowError(94);
  return Variant::Date(SerialDate(Arg(a, 0).toLong(), Arg(a, 1).toLong(), Arg(a, 2).toLong()));
}
Variant FnTimeSerial(Runtime &, Args a) {
  if (AnyNull(a, 3)) ThrowError(94);
  // The double factors keep large hour and minute arguments from overflowing an int.
  const double secs = Arg(a, 0).toLong() * 3600.0 + Arg(a, 1).toLong() * 60.0 + Arg(a, 2).toLong();
  double d = secs / 86400.0;
  if (d < 0) {
    // Negative times are written as the day before with a positive time.
    double day = std::floor(d);
    // TimeSerial(-6, 0, 0) is -0.25 of a day: day is -1, the time within it 0.75, and the result
    // -1.75, which stands for 29 December 1899, 18:00.
    d = day - (d - day);
  }
  return Variant::Date(d);
}
Variant FnDateValue(Runtime &, Args a) {
  if (a[0].isNull()) return Variant::Null();
  // Truncates instead of taking the floor, since a date before day 0 has its day in the whole
  // part: -1.25 belongs to day -1, not -2.
  return Variant::Date(std::trunc(DateArg(a, 0)));
}
Variant FnTimeValue(Runtime &, Args a) {
  if (a[0].isNull()) return Variant::Null();
  double d = DateArg(a, 0);
  // The fraction of a date before day 0 counts forward despite its sign, so -1.25 gives 0.25,
  // 6:00.
  return Variant::Date(std::fabs(d - std::trunc(d)));
}

// Seconds of the time of day, and whole days, of a date value.
void Split(double d, int64_t &days, int64_t &secs) {
  days = static_cast<int64_t>(std::trunc(d));
  // Rounding to the nearest second absorbs the error of the binary fraction, as most seconds
  // aren't exact parts of a day.
  secs = static_cast<int64_t>(std::llround(std::fabs(d - std::trunc(d)) * 86400.0));
  if (secs >= 86400) {
    secs -= 86400;
    days += d < 0 ? -1 : 1;
  }
}
// Puts a day and its seconds back into the stored form. For a negative day the time is subtracted,
// so day -1 with 21600 seconds gives -1.25.
double Join(int64_t days, int64_t secs) { return days >= 0 ? days + secs / 86400.0 : days - secs / 86400.0; }
// A date as seconds on a continuous scale (dates before 1899 are stored with a positive time).
double Linear(double d) {
  int64_t days, secs;
  Split(d, days, secs);
  return days * 86400.0 + static_cast<double>(secs);
}
// The inverse of Linear. The floor leaves secs at zero or above for negative input too: -64800
// gives day -1 and 21600 seconds, hence -1.25.
double FromLinear(double seconds) {
  double days = std::floor(seconds / 86400.0);
  double secs = seconds - days * 86400.0;
  return days >= 0 ? days + secs / 86400.0 : days - secs / 86400.0;
}

Variant FnDateAdd(Runtime &, Args a) {
  const QString iv = Str(a, 0).toLower();
  if (a[2].isNull()) return Variant::Null();
  // The fraction of the number is dropped before the interval is looked at, so 1.9 adds one unit.
  const double n = std::trunc(Arg(a, 1).toDouble());
  const double d = DateArg(a, 2);
  int y, m, dd;
  SplitDate(d, y, m, dd);
  int64_t days, secs;
  Split(d, days, secs);
  auto addMonths = [&](int64_t months) {
    // Months are counted from year 0 with January as 0, so the division carries into the year:
    // January 2023 plus one is 24277, which splits into 2023 and month 2.
    int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
    int ny = static_cast<int>(total / 12), nm = static_cast<int>(total % 12) + 1;
    if (ny < 100 || ny > 9999) ThrowError(5);
    double first = SerialDate(ny, nm, 1);
    double nextFirst = SerialDate(ny, nm + 1, 1);
    // The length of the target month is the distance between two first days; nm + 1 may be 13, so
    // SerialDate has to carry it into the next year.
    int last = static_cast<int>(nextFirst - first);
    // A day the target month lacks becomes its last day: 31 January 2023 plus one month is 28
    // February.
    double day = first + std::min(dd, last) - 1;
    return Join(static_cast<int64_t>(day), secs);
  };
  double out;
  // Years, quarters and months go through addMonths, and "y", "d" and "w" all add single days. Day
  // and week steps change only the day count and keep the time, while hours, minutes and seconds
  // are added on the continuous scale so that they cross day 0 correctly. The month is "m" and the
  // minute "n".
  if (iv == QLatin1String("yyyy")) out = addMonths(static_cast<int64_t>(n) * 12);
  else if (iv == QLatin1String("q")) out = addMonths(static_cast<int64_t>(n) * 3);
  else if (iv == QLatin1String("m")) out = addMonths(static_cast<int64_t>(n));
  else if (iv == QLatin1String("y") || iv == QLatin1String("d") || iv == QLatin1String("w")) out = Join(days + static_cast<int64_t>(n), secs);
  else if (iv == QLatin1String("ww")) out = Join(days + static_cast<int64_t>(n) * 7, secs);
  else if (iv == QLatin1String("h")) out = FromLinear(Linear(d) + n * 3600.0);
  else if (iv == QLatin1String("n")) out = FromLinear(Linear(d) + n * 60.0);
  else if (iv == QLatin1String("s")) out = FromLinear(Linear(d) + n);
  else ThrowError(5);
  // The limits are 1 January 100 and, excluded, 1 January 10000; addMonths has its own year check
  // because it calls SerialDate before this point.
  if (out < -657434.0 || out >= 2958466.0) ThrowError(5);
  return Variant::Date(out);
}

Variant FnDateDiff(Runtime &, Args a) {
  const QString iv = Str(a, 0).toLower();
  if (a[1].isNull() || a[2].isNull()) return Variant::Null();
  const double d1 = DateArg(a, 1), d2 = DateArg(a, 2);
  int y1, m1, dd1, y2, m2, dd2;
  SplitDate(d1, y1, m1, dd1);
  SplitDate(d2, y2, m2, dd2);
  int64_t days1, secs1, days2, secs2;
  Split(d1, days1, secs1);
  Split(d2, days2, secs2);
  const double l1 = Linear(d1), l2 = Linear(d2);
  double r;
  // Most intervals count the boundaries crossed, not the time elapsed: from 31 December 2023 to 1
  // January 2024 is one year, one quarter, one month and one day. Likewise 10:59 to 11:00 is one
  // hour. "w" differs: it counts full periods of seven days.
  if (iv == QLatin1String("yyyy")) r = y2 - y1;
  else if (iv == QLatin1String("q")) r = (y2 * 4 + (m2 - 1) / 3) - (y1 * 4 + (m1 - 1) / 3);
  else if (iv == QLatin1String("m")) r = (y2 * 12 + m2) - (y1 * 12 + m1);
  else if (iv == QLatin1String("y") || iv == QLatin1String("d")) r = static_cast<double>(days2 - days1);
  else if (iv == QLatin1String("w")) r = static_cast<double>((days2 - days1) / 7);
  else if (iv == QLatin1String("ww")) {
    const int first = IntArg(a, 3, 1);
    // Moves a day back to the start of its week, so the difference below is a multiple of seven.
    // From Saturday to the next day, with weeks starting on Sunday, "ww" gives 1 where "w" gives
    // 0.
    auto weekStart = [&](int64_t day) { return day - (WeekdayOf(static_cast<double>(day), first) - 1); };
    r = static_cast<double>((weekStart(days2) - weekStart(days1)) / 7);
  } else if (iv == QLatin1String("h")) r = std::floor(l2 / 3600.0) - std::floor(l1 / 3600.0);
  else if (iv == QLatin1String("n")) r = std::floor(l2 / 60.0) - std::floor(l1 / 60.0);
  else if (iv == QLatin1String("s")) r = l2 - l1;
  else ThrowError(5);
  // The result is a Long, and a difference in seconds exceeds it after about 68 years; the check
  // must come before the cast.
  if (std::fabs(r) > 2147483647.0) ThrowError(6);
  return Variant::Long(static_cast<int>(r));
}

// The first day of week 1 of year y: the week (starting on firstDay) that holds 1 January
// (firstWeek 0, vbUseSystem, and 1, vbFirstJan1), the first with at least four days of the year
// (2, vbFirstFourDays) or the first wholly in the year (3, vbFirstFullWeek).
double FirstWeekStart(int y, int firstDay, int firstWeek) {
  const double jan1 = SerialDate(y, 1, 1);
  const int before = WeekdayOf(jan1, firstDay) - 1;  // days of that week before 1 January
  const double start = jan1 - before;
  // With at most three days before 1 January, four or more of that week lie in the year. On 1
  // January 2021, a Friday, with Monday first, before is 4, so week 1 starts on 4 January.
  if (firstWeek == 2) return before <= 3 ? start : start + 7;
  if (firstWeek == 3) return before == 0 ? start : start + 7;
  return start;
}

// DatePart("ww"): the week of day (a whole date serial) in year y. Days before week 1 belong to
// the last week of the year before; with vbFirstFourDays the days of late December in a week
// that has four days of the next year are its week 1, as ISO 8601 counts (Monday, four days).
int WeekOfYear(double day, int y, int firstDay, int firstWeek) {
  const double weekStart = day - (WeekdayOf(day, firstDay) - 1);
  double first = FirstWeekStart(y, firstDay, firstWeek);
  // Must come before the test below: 30 December 2024, with Monday first, is already the start of
  // the first week of 2025 and gives 1.
  if (firstWeek == 2 && day >= FirstWeekStart(y + 1, firstDay, firstWeek)) return 1;
  // 1 January 2021 by the ISO settings lies before that year's week 1, so the count starts from 30
  // December 2019, the first week of 2020. Its own week starts on 28 December 2020, 364 days
  // later, which gives 52 + 1 = 53.
  if (day < first) first = FirstWeekStart(y - 1, firstDay, firstWeek);
  return static_cast<int>(std::lround((weekStart - first) / 7)) + 1;
}

Variant FnDatePart(Runtime &, Args a) {
  const QString iv = Str(a, 0).toLower();
  if (a[1].isNull()) return Variant::Null();
  const double d = DateArg(a, 1);
  int y, m, dd, h, n, s;
  SplitDate(d, y, m, dd);
  SplitTime(d, h, n, s);
  int r;
  // "y" is the day of the year, 1 for 1 January, and "w" the weekday, although in DateAdd both
  // simply mean days.
  if (iv == QLatin1String("yyyy")) r = y;
  else if (iv == QLatin1String("q")) r = (m - 1) / 3 + 1;
  else if (iv == QLatin1String("m")) r = m;
  else if (iv == QLatin1String("y")) r = static_cast<int>(std::trunc(d) - SerialDate(y, 1, 1)) + 1;
  else if (iv == QLatin1String("d")) r = dd;
  else if (iv == QLatin1String("w")) r = WeekdayOf(d, IntArg(a, 2, 1));
  else if (iv == QLatin1String("ww")) {
    const int firstDay = IntArg(a, 2, 1), firstWeek = IntArg(a, 3, 1);
    // The week helpers don't check these two, so a wrong value has to be refused here.
    if (firstDay < 0 || firstDay > 7 || firstWeek < 0 || firstWeek > 3) ThrowError(5);
    // The time is cut off because WeekOfYear compares the day with whole serials and subtracts
    // them.
    r = WeekOfYear(std::trunc(d), y, firstDay, firstWeek);
  } else if (iv == QLatin1String("h")) r = h;
  else if (iv == QLatin1String("n")) r = n;
  else if (iv == QLatin1String("s")) r = s;
  else ThrowError(5);
  return Variant::Integer(r);
}

Variant FnFormatDateTime(Runtime &, Args a) {
  if (a[0].isNull()) ThrowError(94);
  const double d = DateArg(a, 0);
  const int fmt = IntArg(a, 1, 0);
  int y, m, dd, h, n, s;
  SplitDate(d, y, m, dd);
  SplitTime(d, h, n, s);
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  // For 5 March 2024, 9:07:03, format 1 gives "5 March 2024", 2 gives "05/03/2024", 3 gives
  // "09:07:03" and 4 gives "09:07". These layouts are fixed here; format 0 is left to FormatDate.
  switch (fmt) {
  case 0: return Variant(FormatDate(d));
  case 1: return Variant(QStringLiteral("%1 %2 %3").arg(dd).arg(QString::fromLatin1(kMonths[m - 1])).arg(y));
  case 2: return Variant(two(dd) + QLatin1Char('/') + two(m) + QLatin1Char('/') + QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0')));
  case 3: return Variant(two(h) + QLatin1Char(':') + two(n) + QLatin1Char(':') + two(s));
  case 4: return Variant(two(h) + QLatin1Char(':') + two(n));
  default: ThrowError(5);
  }
}

// ------------------------------------------------------------------- arrays

Variant FnArray(Runtime &, Args a) {
  std::vector<Variant> items(a.begin(), a.end());
  return Variant(MakeArray1(std::move(items)));
}

// Dimensions count from 1, and one the array doesn't have raises error 9. LBound makes the same
// checks although its answer is always 0. For an array without elements from MakeArray1 the upper
// bound is -1, so a loop from 0 to UBound doesn't run.
Variant Bound(Args a, bool upper) {
  const Variant &v = Arg(a, 0);
  if (!v.isArray()) ThrowError(13);
  const int dim = IntArg(a, 1, 1);
  const VbArray &arr = *v.array();
  if (dim < 1 || dim > arr.rank()) ThrowError(9);
  return Variant::Long(upper ? arr.ubound[static_cast<size_t>(dim - 1)] : 0);
}
Variant FnLBound(Runtime &, Args a) { return Bound(a, false); }
Variant FnUBound(Runtime &, Args a) { return Bound(a, true); }

// ------------------------------------------------------------------- host services

Variant FnMsgBox(Runtime &r, Args a) {
  // A Null prompt is shown as the word "Null", where Str would raise error 94.
  const QString prompt = a[0].isNull() ? QStringLiteral("Null") : Str(a, 0);
  const int buttons = IntArg(a, 1, 0);
  const QString title = Has(a, 2) ? Str(a, 2) : QStringLiteral("VBScript");
  ScriptDialogs *d = r.dialogs();
  if (d && d->msgBox) return Variant::Integer(d->msgBox(prompt, buttons, title));
  // With no dialog handler the script goes on as if OK had been pressed (vbOK is 1), whichever
  // buttons it asked for.
  return Variant::Integer(1);
}
Variant FnInputBox(Runtime &r, Args a) {
  const QString prompt = Str(a, 0);
  const QString title = Has(a, 1) ? Str(a, 1) : QStringLiteral("VBScript");
  const QString def = Has(a, 2) ? Str(a, 2) : QString();
  ScriptDialogs *d = r.dialogs();
  if (d && d->inputBox) return Variant(d->inputBox(prompt, title, def));
  // With no dialog handler the default text is the answer, as if the user had accepted it.
  return Variant(def);
}
// The poll callback holds a reference to the Runtime, so the Runtime must outlive any use of it by
// the created object. It lets a wait for a started program be interrupted.
Variant FnCreateObject(Runtime &r, Args a) { return CreateBuiltinObject(Str(a, 0), [&r] { r.PollNow(); }, r.folder()); }
Variant FnRGB(Runtime &, Args a) {
  // Each part is limited to 0 to 255 so that it can't spill into its neighbour. Red is the lowest
  // byte: RGB(255, 0, 0) is 255 and RGB(0, 0, 255) is 16711680, the values of vbRed and vbBlue.
  auto c = [&](size_t i) { return std::clamp(Arg(a, i).toLong(), 0, 255); };
  return Variant::Long(c(0) + c(1) * 256 + c(2) * 65536);
}
Variant FnScriptEngine(Runtime &, Args) { return Variant(QStringLiteral("VBScript")); }

// Each entry holds a name, the least and the greatest number of arguments, and the handler.
// Handlers read the arguments below the minimum without checking the count, so the caller must
// enforce these limits before the call, and lowering a minimum means changing the handler too.
// Names must be in lower case, since FindBuiltin looks them up as given; their order doesn't
// matter.
const BuiltinInfo kBuiltins[] = {
    {"abs", 1, 1, FnAbs}, {"array", 0, 1 << 20, FnArray}, {"asc", 1, 1, FnAsc}, {"ascw", 1, 1, FnAscW},
    {"atn", 1, 1, Math1<Atn>}, {"cbool", 1, 1, FnCBool}, {"cbyte", 1, 1, FnCByte}, {"ccur", 1, 1, FnCCur},
    {"cdate", 1, 1, FnCDate}, {"cdbl", 1, 1, FnCDbl}, {"chr", 1, 1, FnChr}, {"chrw", 1, 1, FnChrW},
    {"cint", 1, 1, FnCInt}, {"clng", 1, 1, FnCLng}, {"cos", 1, 1, Math1<Cos>}, {"createobject", 1, 2, FnCreateObject},
    {"csng", 1, 1, FnCSng}, {"cstr", 1, 1, FnCStr}, {"date", 0, 0, FnDate}, {"dateadd", 3, 3, FnDateAdd},
    {"datediff", 3, 5, FnDateDiff}, {"datepart", 2, 4, FnDatePart}, {"dateserial", 3, 3, FnDateSerial},
    {"datevalue", 1, 1, FnDateValue}, {"day", 1, 1, DatePartFn<2>}, {"exp", 1, 1, Math1<Exp>},
    {"filter", 2, 4, FnFilter}, {"fix", 1, 1, FnFix}, {"formatdatetime", 1, 2, FnFormatDateTime},
    {"formatnumber", 1, 5, FnFormatNumber}, {"formatpercent", 1, 5, FnFormatPercent}, {"hex", 1, 1, FnHex},
    {"hour", 1, 1, DatePartFn<3>}, {"inputbox", 1, 7, FnInputBox}, {"instr", 2, 4, FnInStr},
    {"instrrev", 2, 4, FnInStrRev}, {"int", 1, 1, FnInt}, {"isarray", 1, 1, FnIsArray}, {"isdate", 1, 1, FnIsDate},
    {"isempty", 1, 1, FnIsEmpty}, {"isnull", 1, 1, FnIsNull}, {"isnumeric", 1, 1, FnIsNumeric},
    {"isobject", 1, 1, FnIsObject}, {"join", 1, 2, FnJoin}, {"lbound", 1, 2, FnLBound}, {"lcase", 1, 1, FnLCase},
    {"left", 2, 2, FnLeft}, {"len", 1, 1, FnLen}, {"log", 1, 1, Math1<Log>}, {"ltrim", 1, 1, FnLTrim},
    {"mid", 2, 3, FnMid}, {"minute", 1, 1, DatePartFn<4>}, {"month", 1, 1, DatePartFn<1>},
    {"monthname", 1, 2, FnMonthName}, {"msgbox", 1, 5, FnMsgBox}, {"now", 0, 0, FnNow}, {"oct", 1, 1, FnOct},
    {"randomize", 0, 1, FnRandomize}, {"replace", 3, 6, FnReplace}, {"rgb", 3, 3, FnRGB}, {"right", 2, 2, FnRight},
    {"rnd", 0, 1, FnRnd}, {"round", 1, 2, FnRound}, {"rtrim", 1, 1, FnRTrim}, {"scriptengine", 0, 0, FnScriptEngine},
    {"second", 1, 1, DatePartFn<5>}, {"sgn", 1, 1, FnSgn}, {"sin", 1, 1, Math1<Sin>}, {"space", 1, 1, FnSpace},
    {"split", 1, 4, FnSplit}, {"sqr", 1, 1, Math1<Sqrt>}, {"strcomp", 2, 3, FnStrComp}, {"string", 2, 2, FnString},
    {"strreverse", 1, 1, FnStrReverse}, {"tan", 1, 1, Math1<Tan>}, {"time", 0, 0, FnTime}, {"timer", 0, 0, FnTimer},
    {"timeserial", 3, 3, FnTimeSerial}, {"timevalue", 1, 1, FnTimeValue}, {"trim", 1, 1, FnTrim},
    {"typename", 1, 1, FnTypeName}, {"ubound", 1, 2, FnUBound}, {"ucase", 1, 1, FnUCase},
    {"vartype", 1, 1, FnVarType}, {"weekday", 1, 2, FnWeekday}, {"weekdayname", 1, 3, FnWeekdayName},
    {"year", 1, 1, DatePartFn<0>},
};

struct ConstantInfo {
  const char *name;
  int value;
};
// Names are in lower case for FindConstant. The handlers compare with the plain numbers, so a
// value changed here must be changed there as well: CompareMode tests for 1, FormatFixed's callers
// for -1, and FnFormatDateTime switches on 0 to 4.
const ConstantInfo kIntConstants[] = {
    {"vbusedefault", -2}, {"vbtrue", -1}, {"vbfalse", 0}, {"vbbinarycompare", 0}, {"vbtextcompare", 1},
    {"vbsunday", 1}, {"vbmonday", 2}, {"vbtuesday", 3}, {"vbwednesday", 4}, {"vbthursday", 5}, {"vbfriday", 6},
    {"vbsaturday", 7}, {"vbusesystemdayofweek", 0}, {"vbusesystem", 0}, {"vbfirstjan1", 1}, {"vbfirstfourdays", 2},
    {"vbfirstfullweek", 3}, {"vbgeneraldate", 0}, {"vblongdate", 1}, {"vbshortdate", 2}, {"vblongtime", 3},
    {"vbshorttime", 4}, {"vbokonly", 0}, {"vbokcancel", 1}, {"vbabortretryignore", 2}, {"vbyesnocancel", 3},
    {"vbyesno", 4}, {"vbretrycancel", 5}, {"vbcritical", 16}, {"vbquestion", 32}, {"vbexclamation", 48},
    {"vbinformation", 64}, {"vbdefaultbutton1", 0}, {"vbdefaultbutton2", 256}, {"vbdefaultbutton3", 512},
    {"vbdefaultbutton4", 768}, {"vbapplicationmodal", 0}, {"vbsystemmodal", 4096}, {"vbok", 1}, {"vbcancel", 2},
    {"vbabort", 3}, {"vbretry", 4}, {"vbignore", 5}, {"vbyes", 6}, {"vbno", 7}, {"vbempty", 0}, {"vbnull", 1},
    {"vbinteger", 2}, {"vblong", 3}, {"vbsingle", 4}, {"vbdouble", 5}, {"vbcurrency", 6}, {"vbdate", 7},
    {"vbstring", 8}, {"vbobject", 9}, {"vberror", 10}, {"vbboolean", 11}, {"vbvariant", 12}, {"vbdataobject", 13},
    {"vbbyte", 17}, {"vbarray", 8192}, {"vbobjecterror", -2147221504}, {"vbblack", 0}, {"vbred", 255},
    {"vbgreen", 65280}, {"vbyellow", 65535}, {"vbblue", 16711680}, {"vbmagenta", 16711935}, {"vbcyan", 16776960},
    {"vbwhite", 16777215},
};

} // namespace

// Expects the name already in lower case and returns null for an unknown one. The index is built
// on the first call; the pointer it gives leads into kBuiltins, so it stays valid for the whole
// run and must not be freed.
const BuiltinInfo *FindBuiltin(const QString &lower) {
  static const QHash<QString, const BuiltinInfo *> table = [] {
    QHash<QString, const BuiltinInfo *> t;
    for (const BuiltinInfo &b : kBuiltins) t.insert(QString::fromLatin1(b.name), &b);
    return t;
  }();
  return table.value(lower, nullptr);
}

// Expects a lower-case name. On a miss it returns false and leaves value as it was. The integer
// constants come from the table above, and the text constants are added by hand because
// ConstantInfo holds only an int.
bool FindConstant(const QString &lower, Variant &value) {
  static const QHash<QString, Variant> table = [] {
    QHash<QString, Variant> t;
    for (const ConstantInfo &c : kIntConstants) t.insert(QString::fromLatin1(c.name), Variant::FromInteger(c.value));
    t.insert(QStringLiteral("vbcrlf"), Variant(QStringLiteral("\r\n")));
    t.insert(QStringLiteral("vbnewline"), Variant(QStringLiteral("\r\n")));
    t.insert(QStringLiteral("vbcr"), Variant(QStringLiteral("\r")));
    t.insert(QStringLiteral("vblf"), Variant(QStringLiteral("\n")));
    t.insert(QStringLiteral("vbtab"), Variant(QStringLiteral("\t")));
    t.insert(QStringLiteral("vbback"), Variant(QStringLiteral("\b")));
    t.insert(QStringLiteral("vbformfeed"), Variant(QStringLiteral("\f")));
    t.insert(QStringLiteral("vbverticaltab"), Variant(QStringLiteral("\v")));
    // A text of one character with code 0, so its length is 1.
    t.insert(QStringLiteral("vbnullchar"), Variant(QString(QChar(0))));
    t.insert(QStringLiteral("vbnullstring"), Variant(QString()));
    return t;
  }();
  auto it = table.find(lower);
  if (it == table.end()) return false;
  value = *it;
  return true;
}

} // namespace oxscript::vbs
