// Text library of the formula engine. Positions and lengths count characters (UTF-8 code
// points), not bytes.
#include "FormulaFunctions.h"

#include "GridText.h"

#include <algorithm>
#include <cmath>

namespace oxgrid {

namespace {

// Byte offsets of the characters of a UTF-8 text, with the text's length at the end.
std::vector<size_t> CharStarts(const std::string &s) {
  // Bytes of the form 10xxxxxx continue a character; every other byte starts one. A one-byte
  // letter followed by a two-byte one gives 0, 1, 3. The closing entry means that even an empty
  // text has one, and that the character count is the size less one.
  std::vector<size_t> v;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) v.push_back(i);
  v.push_back(s.size());
  return v;
}
// Characters [from, from + count) (0-based, clamped).
std::string SubChars(const std::string &s, long long from, long long count) {
  const auto st = CharStarts(s);
  const long long n = static_cast<long long>(st.size()) - 1;
  // Clamping both ends keeps the indexes into st valid. For "hello", from = 3 and count = 10, to
  // becomes 5 and the result is "lo".
  from = std::clamp(from, 0LL, n);
  const long long to = std::clamp(from + std::max(count, 0LL), from, n);
  return s.substr(st[from], st[to] - st[from]);
}
long long CharCount(const std::string &s) { return static_cast<long long>(CharStarts(s).size()) - 1; }

// Reads the optional count in argument i, with def when it is left out. A negative number is
// #VALUE!. The cap of 1000000000 keeps later sums of positions and counts far from overflow.
bool Count(CallContext &c, int i, double def, long long &n, Value &err) {
  double x = def;
  if (i < c.Count() && !c.Number(i, x, err)) return false;
  if (x < 0) {
    err = Value::Error(FormulaError::Value);
    return false;
  }
  n = TruncClamp(x, 0, 1000000000);
  return true;
}

Value Concatenate(CallContext &c) {
  std::string out;
  for (int i = 0; i < c.Count(); ++i) {
    std::string t;
    Value err;
    if (!c.Text(i, t, err)) return err;
    out += t;
    // Checked after every piece, so the text stops growing soon after it passes the limit, which
    // is measured in bytes.
    if (out.size() > kMaxTextLength) return Value::Error(FormulaError::Value);
  }
  return Value::Text(out);
}

Value Left(CallContext &c) {
  std::string t;
  long long n = 0;
  Value err;
  if (!c.Text(0, t, err) || !Count(c, 1, 1, n, err)) return err;
  return Value::Text(SubChars(t, 0, n));
}

Value Right(CallContext &c) {
  std::string t;
  long long n = 0;
  Value err;
  if (!c.Text(0, t, err) || !Count(c, 1, 1, n, err)) return err;
  const long long len = CharCount(t);
  // A count above the length starts at 0 and returns the whole text. "hello" with n = 2 starts at
  // 3.
  return Value::Text(SubChars(t, std::max(0LL, len - n), n));
}

Value Mid(CallContext &c) {
  std::string t;
  double start = 0;
  long long n = 0;
  Value err;
  if (!c.Text(0, t, err) || !c.Number(1, start, err) || !Count(c, 2, 0, n, err)) return err;
  // The start is 1-based: "hello", 2, 3 gives "ell". A start past the end is no error, since
  // SubChars clamps it and returns an empty text.
  const long long from = TruncClamp(start, 0, 1000000000);
  if (from < 1) return Value::Error(FormulaError::Value);
  return Value::Text(SubChars(t, from - 1, n));
}

Value Len(CallContext &c) {
  std::string t;
  Value err;
  if (!c.Text(0, t, err)) return err;
  return Value::Number(static_cast<double>(CharCount(t)));
}

Value Upper(CallContext &c) {
  std::string t;
  Value err;
  if (!c.Text(0, t, err)) return err;
  return Value::Text(UpperText(t));
}

Value Lower(CallContext &c) {
  std::string t;
  Value err;
  if (!c.Text(0, t, err)) return err;
  return Value::Text(LowerText(t));
}

Value Proper(CallContext &c) {
  std::string t;
  Value err;
  if (!c.Text(0, t, err)) return err;
  const auto st = CharStarts(t);
  std::string out;
  bool wordStart = true;
  // The last entry of st is the end of the text and not a character, hence k + 1. "o'neil 2nd"
  // becomes "O'Neil 2Nd", because the apostrophe and the digit both start a new word.
  for (size_t k = 0; k + 1 < st.size(); ++k) {
    const std::string ch = t.substr(st[k], st[k + 1] - st[k]);
    const std::string up = UpperText(ch), low = LowerText(ch);
    out += wordStart ? up : low;
    wordStart = up == low; // a character without case starts a new word
  }
  return Value::Text(out);
}

// TRIM: blanks at both ends removed and inner runs of blanks made one.
Value Trim(CallContext &c) {
  std::string t;
  Value err;
  if (!c.Text(0, t, err)) return err;
  std::string out;
  for (char ch : t) {
    // Going byte by byte is sound here, as the blank's byte never occurs inside a longer UTF-8
    // character. At most one blank is left at the end, and it is removed after the loop. Tabs are
    // kept.
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return Value::Text(out);
}

// FIND (with case) and SEARCH (without): 1-based character position of the first occurrence
// from the start position, #VALUE! when absent.
Value FindText(CallContext &c, bool matchCase) {
  std::string what, within;
  double start = 1;
  Value err;
  if (!c.Text(0, what, err) || !c.Text(1, within, err)) return err;
  if (c.Count() > 2 && !c.Number(2, start, err)) return err;
  const auto st = CharStarts(within);
  // The upper bound is one above the largest start accepted below, so a start that is too large is
  // still recognised after clamping.
  const long long from = TruncClamp(start, 0, static_cast<long long>(st.size()) + 1);
  // A start just past the last character is allowed; an empty search text is found there.
  if (from < 1 || from > static_cast<long long>(st.size())) return Value::Error(FormulaError::Value);
  if (!matchCase) {
    what = LowerText(what);
    within = LowerText(within);
  }
  const size_t p = within.find(what, st[static_cast<size_t>(from) - 1]);
  if (p == std::string::npos) return Value::Error(FormulaError::Value);
  // Turns the byte offset back into a character number by binary search. With starts 0, 2, 3 and p
  // = 2 the answer is 2.
  return Value::Number(static_cast<double>(std::lower_bound(st.begin(), st.end(), p) - st.begin() + 1));
}
Value Find(CallContext &c) { return FindText(c, true); }
Value Search(CallContext &c) { return FindText(c, false); }

Value Substitute(CallContext &c) {
  std::string t, oldT, newT;
  double inst = 0;
  Value err;
  if (!c.Text(0, t, err) || !c.Text(1, oldT, err) || !c.Text(2, newT, err)) return err;
  if (c.Count() > 3 && !c.Number(3, inst, err)) return err;
  // An instance is counted from 1: 0 or less names none (#VALUE!, as in other spreadsheets).
  if (c.Count() > 3 && TruncClamp(inst, 0, 1) < 1) return Value::Error(FormulaError::Value);
  // An empty text would be found at the same place again and again, and the loop below would not
  // advance.
  if (oldT.empty()) return Value::Text(t);
  std::string out;
  size_t from = 0;
  int k = 0;
  // The search goes on behind the match in the original text, so matches do not overlap and
  // inserted text is not searched: "aaa" with "aa" replaced by "b" gives "ba".
  for (size_t p = t.find(oldT); p != std::string::npos; p = t.find(oldT, from)) {
    ++k;
    out.append(t, from, p - from);
    // Without a fourth argument every occurrence is replaced, otherwise only the one with that
    // number, and the others are written back. "a-b-c" with "-", "+", 2 gives "a-b+c".
    out += (c.Count() <= 3 || k == TruncClamp(inst, -1, 1LL << 40)) ? newT : oldT;
    from = p + oldT.size();
    if (out.size() > kMaxTextLength) return Value::Error(FormulaError::Value);
  }
  // The rest after the last match, or the whole text when there was none.
  out.append(t, from, std::string::npos);
  return Value::Text(out);
}

Value Replace(CallContext &c) {
  std::string t, newT;
  double start = 0;
  long long n = 0;
  Value err;
  if (!c.Text(0, t, err) || !c.Number(1, start, err) || !Count(c, 2, 0, n, err) || !c.Text(3, newT, err)) return err;
  const long long s = TruncClamp(start, 0, 1000000000) - 1;
  if (s < 0) return Value::Error(FormulaError::Value);
  // "hello" with start 2, count 3 and "XY" has s = 1 and gives "h" + "XY" + "o". The length of the
  // whole text serves as a count that surely reaches the end.
  return Value::Text(SubChars(t, 0, s) + newT + SubChars(t, s + n, CharCount(t)));
}

Value Rept(CallContext &c) {
  std::string t;
  long long n = 0;
  Value err;
  if (!c.Text(0, t, err) || !Count(c, 1, 0, n, err)) return err;
  // Leaves early so that an empty text with a huge count does not run the loop for nothing.
  if (t.empty() || n == 0) return Value::Text("");
  // The length is tested before any memory is reserved for it.
  if (t.size() * static_cast<size_t>(n) > kMaxTextLength) return Value::Error(FormulaError::Value);
  std::string out;
  out.reserve(t.size() * static_cast<size_t>(n));
  for (long long i = 0; i < n; ++i) out += t;
  return Value::Text(out);
}

Value ValueF(CallContext &c) {
  const Value v = c.Arg(0);
  double x = 0;
  Value err;
  if (!ToNumber(v, x, err)) return err;
  return Value::Number(x);
}

Value Exact(CallContext &c) {
  std::string a, b;
  Value err;
  if (!c.Text(0, a, err) || !c.Text(1, b, err)) return err;
  // Compares bytes, so case matters.
  return Value::Bool(a == b);
}

// CHAR: the character of a code 1..255 of code page 1251.
Value Char(CallContext &c) {
  double x = 0;
  Value err;
  if (!c.Number(0, x, err)) return err;
  // The bounds lie one outside the permitted codes on either side, so a clamped value still fails
  // the test below.
  const long long code = TruncClamp(x, 0, 256);
  if (code < 1 || code > 255) return Value::Error(FormulaError::Value);
  return Value::Text(Cp1251ToUtf8Text(std::string(1, static_cast<char>(code))));
}

} // namespace

// The argument limits carry weight: Left and Right may find their count missing and take 1, while
// Mid and Replace read their required arguments without asking Count().
void AddTextFunctions(std::vector<FunctionInfo> &t) {
  const char *L = "text";
  t.insert(t.end(), {
      {"CONCATENATE", 1, -1, Concatenate, L}, {"LEFT", 1, 2, Left, L},       {"RIGHT", 1, 2, Right, L},
      {"MID", 3, 3, Mid, L},                  {"LEN", 1, 1, Len, L},         {"UPPER", 1, 1, Upper, L},
      {"LOWER", 1, 1, Lower, L},              {"PROPER", 1, 1, Proper, L},   {"TRIM", 1, 1, Trim, L},
      {"FIND", 2, 3, Find, L},                {"SEARCH", 2, 3, Search, L},   {"SUBSTITUTE", 3, 4, Substitute, L},
      {"REPLACE", 4, 4, Replace, L},          {"REPT", 2, 2, Rept, L},       {"VALUE", 1, 1, ValueF, L},
      {"EXACT", 2, 2, Exact, L},              {"CHAR", 1, 1, Char, L},
  });
}

} // namespace oxgrid
