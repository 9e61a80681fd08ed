/*
 * Turns typed filter conditions into lists of comparisons and hides the grid rows whose cells fail
 * them. ParseFilterItem reads the column and the and/or mark, then hands the rest to
 * ParseFilterCondition. ApplyGridFilter asks MatchFilterCondition about each entry for a row,
 * which in turn asks MatchComparison about each part; both levels fold their results strictly from
 * left to right. The parsers build their result aside and move it out only on success, so a failed
 * parse leaves the caller's object as it was.
 */
#include "GridFilter.h"

#include "GridText.h"

#include <algorithm>

namespace oxgrid {

namespace {

// UTF-8 to code points; a byte that starts no valid sequence stands for itself (0xDC00 + byte),
// so no text is refused and equal texts give equal sequences.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length; 0 marks a continuation byte or another byte that
    // can start nothing.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // A sequence cut off by the end of the text is rejected here, before its missing bytes would
    // be read.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      ok = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xDC00 + c);
      // Only one byte is consumed, so the bytes after a broken lead byte are examined afresh.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string Encode(const std::u32string &s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) {
    if (cp >= 0xDC00 && cp < 0xDD00) {
      out.push_back(static_cast<char>(cp - 0xDC00));
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Whole-text match of a pattern with "*" and "?" (iterative, backtracking only to the last "*").
bool WildcardMatch(const std::u32string &text, const std::u32string &pattern) {
  size_t t = 0, p = 0, star = std::u32string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      // The star first stands for an empty run; its place and the text position are kept so that
      // the run can grow later.
      star = p++;
      mark = t;
    } else if (star != std::u32string::npos) {
      // Gives the last star one more character and retries. With "*b" on "abcb" the run grows from
      // "" to "a", "ab" and "abc", where the final "b" ends both text and pattern.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool IsOrdering(FilterOp op) { return op != FilterOp::Equal && op != FilterOp::NotEqual; }

// c is the sign of the cell compared with the value, so the cell is the left operand.
bool Holds(FilterOp op, int c) {
  switch (op) {
  case FilterOp::Greater: return c > 0;
  case FilterOp::GreaterEq: return c >= 0;
  case FilterOp::Less: return c < 0;
  case FilterOp::LessEq: return c <= 0;
  case FilterOp::Equal: return c == 0;
  case FilterOp::NotEqual: return c != 0;
  }
  return false;
}

bool MatchComparison(const FilterComparison &cmp, std::string_view cell) {
  const bool empty = TrimText(cell).empty();
  if (!HasWildcard(cmp.Value)) {
    if (empty) {
      // Both tests look at the value alone: an empty cell passes "!x" but fails "=x" and ">x".
      if (cmp.Op == FilterOp::Equal) return cmp.Value.empty();
      if (cmp.Op == FilterOp::NotEqual) return !cmp.Value.empty();
      return false;
    }
    // The cell is not empty here, so against an empty value only "different from" holds.
    if (cmp.Value.empty()) return cmp.Op == FilterOp::NotEqual;
    return Holds(cmp.Op, CompareCellTexts(cell, cmp.Value));
  }
  // Code points make "?" stand for one whole character, a Cyrillic letter included, rather than
  // for one byte.
  const std::u32string text = Decode(LowerText(cell));
  std::u32string pattern = Decode(LowerText(cmp.Value));
  if (!IsOrdering(cmp.Op)) {
    const bool m = WildcardMatch(text, pattern);
    return cmp.Op == FilterOp::Equal ? m : !m;
  }
  // Placed after the "=" and "!" branch, so "=*" still matches an empty cell.
  if (empty) return false;
  // The part of the cell that the value's literal characters stand against.
  const bool fromEnd = pattern.front() == U'*';
  while (!pattern.empty() && pattern.front() == U'*') pattern.erase(pattern.begin());
  while (!pattern.empty() && pattern.back() == U'*') pattern.pop_back();
  // A cell shorter than the value is compared whole: "ab" against "abc*" becomes "ab" against
  // "abc", which is less.
  const size_t n = std::min(pattern.size(), text.size());
  std::u32string part = fromEnd ? text.substr(text.size() - n) : text.substr(0, n);
  // Copying the cell's character makes that place equal on both sides. For ">?5" and the cell "17"
  // the pattern becomes "15", and 17 > 15 holds.
  for (size_t i = 0; i < pattern.size() && i < part.size(); ++i)
    if (pattern[i] == U'?') pattern[i] = part[i];
  return Holds(cmp.Op, CompareCellTexts(Encode(part), Encode(pattern)));
}

} // namespace

int CompareCellTexts(std::string_view a, std::string_view b) {
  double x = 0, y = 0;
  const bool na = TryGridStrToFloat(a, x), nb = TryGridStrToFloat(b, y);
  if (na && nb) return x < y ? -1 : (x > y ? 1 : 0);
  // A mixed pair is settled by kind alone, so the cell "abc" satisfies ">5".
  if (na != nb) return na ? -1 : 1;
  // The order is that of the lowered UTF-8 bytes, with no locale involved.
  const int c = LowerText(a).compare(LowerText(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool ParseFilterCondition(std::string_view text, FilterCondition &condition, std::string &error) {
  FilterCondition out;
  size_t from = 0;
  bool orNext = false;
  while (true) {
    // There is no quoting: each "&" or "^" separates, so a value cannot contain either.
    const size_t to = text.find_first_of("&^", from);
    const std::string part = TrimText(text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    if (part.empty()) {
      error = out.Parts.empty() && to == std::string_view::npos ? "Условието е празно."
                                                                : "Липсва сравнение преди или след \"&\" или \"^\".";
      return false;
    }
    FilterComparison cmp;
    cmp.OrWithPrevious = orNext;
    size_t len = 1;
    // The two-character operators are tried first, otherwise ">=5" would be read as ">" with the
    // value "=5".
    if (part.rfind(">=", 0) == 0) {
      cmp.Op = FilterOp::GreaterEq;
      len = 2;
    } else if (part.rfind("<=", 0) == 0) {
      cmp.Op = FilterOp::LessEq;
      len = 2;
    } else if (part[0] == '>') {
      cmp.Op = FilterOp::Greater;
    } else if (part[0] == '<') {
      cmp.Op = FilterOp::Less;
    } else if (part[0] == '=') {
      cmp.Op = FilterOp::Equal;
    } else if (part[0] == '!') {
      cmp.Op = FilterOp::NotEqual;
    } else {
      error = "Сравнението \"" + part + "\" трябва да започва с >, >=, <, <=, = или !.";
      return false;
    }
    cmp.Value = part.substr(len);
    if (IsOrdering(cmp.Op) && HasWildcard(cmp.Value)) {
      std::string inner = cmp.Value;
      while (!inner.empty() && inner.front() == '*') inner.erase(inner.begin());
      while (!inner.empty() && inner.back() == '*') inner.pop_back();
      // An ordering comparison takes its characters from one end of the cell, so a star at both
      // ends is ambiguous. A lone "*" counts as both ends and is refused too.
      if (inner.find('*') != std::string::npos || (cmp.Value.front() == '*' && cmp.Value.back() == '*')) {
        error = "В сравнението \"" + part + "\" знакът * може да стои само в началото или само в края на стойността.";
        return false;
      }
    }
    out.Parts.push_back(std::move(cmp));
    if (to == std::string_view::npos) break;
    orNext = text[to] == '^';
    // After a trailing separator this equals the text's length; the next part is then empty and is
    // reported as a missing comparison.
    from = to + 1;
  }
  condition = std::move(out);
  return true;
}

bool MatchFilterCondition(const FilterCondition &condition, std::string_view cellText) {
  // Without parts nothing matches. For ">5 ^ =1 & <9" and the cell 10 the steps give true, true,
  // false, although "and" before "or" would give true.
  bool result = false;
  for (size_t i = 0; i < condition.Parts.size(); ++i) {
    const bool m = MatchComparison(condition.Parts[i], cellText);
    if (i == 0)
      result = m;
    else if (condition.Parts[i].OrWithPrevious)
      result = result || m;
    else
      result = result && m;
  }
  return result;
}

bool ParseFilterItem(std::string_view item, int colCount, FilterEntry &entry, std::string &error) {
  const size_t close = item.find(')');
  const std::string_view head = item.substr(0, close == std::string_view::npos ? item.size() : close);
  const size_t colAt = item.find("Col");
  const size_t colon = item.find(':');
  if (colAt == std::string_view::npos || colon == std::string_view::npos || colon < colAt) {
    error = "Условието трябва да има вида (AND) Col<номер на колоната> : <сравнения>.";
    return false;
  }
  // The colon lies after "Col", so it is at least three places past colAt and the length cannot
  // wrap below zero.
  const std::string number = TrimText(item.substr(colAt + 3, colon - colAt - 3));
  int col = 0;
  // Nine digits always fit a 32-bit int, so std::stoi cannot throw; signs and inner spaces fail
  // the digit test.
  bool digits = !number.empty() && number.size() <= 9;
  for (char c : number) digits = digits && c >= '0' && c <= '9';
  if (digits) col = std::stoi(number);
  if (!digits || col < 1 || col >= colCount) {
    error = number.empty() ? "В условието не е посочена колона." : "Колона \"" + number + "\" не е колона от таблицата.";
    return false;
  }
  FilterEntry out;
  out.Col = col;
  out.Or = head.find("AND") == std::string_view::npos;
  // Later colons stay in the condition, so "=12:30" keeps its value whole.
  if (!ParseFilterCondition(item.substr(colon + 1), out.Condition, error)) return false;
  entry = std::move(out);
  return true;
}

void ApplyGridFilter(GridData &grid, const std::vector<FilterEntry> &entries, const FilterCellText &text) {
  // Needed as a case of its own: the predicate below starts from false and would reject every row.
  if (entries.empty()) {
    grid.RemoveFilter();
    return;
  }
  // The predicate refers to the parameters, so it must not be kept beyond this call.
  grid.ApplyRowFilter([&](int row) {
    bool keep = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      const FilterEntry &e = entries[i];
      // An empty function object tests false, and the stored cell text is used instead.
      const bool m = text ? MatchFilterCondition(e.Condition, text(e.Col, row))
                          : MatchFilterCondition(e.Condition, grid.Cell(e.Col, row));
      if (i == 0)
        keep = m;
      else if (e.Or)
        keep = keep || m;
      else
        keep = keep && m;
    }
    return keep;
  });
}

} // namespace oxgrid
