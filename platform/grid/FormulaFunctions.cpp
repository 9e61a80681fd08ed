/*
 * Gives formula handlers their common tools: conversion between texts and typed values, wildcard
 * matching, clamped truncation, the lookup of built-in functions, and the CallContext methods that
 * read a call's arguments. The function table is filled once, on first use, from five libraries
 * and is only read afterwards. Arguments are evaluated through the engine when a handler asks for
 * them. A failed conversion returns false and leaves an error Value that the handler can pass on
 * as its result.
 */
#include "FormulaFunctions.h"

#include "DecimalFigures.h"
#include "FormulaEngine.h"
#include "GridText.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace oxgrid {

const char *ErrorText(FormulaError e) {
  switch (e) {
  case FormulaError::None: return "";
  case FormulaError::DivZero: return "#DIV/0!";
  case FormulaError::Name: return "#NAME?";
  case FormulaError::Ref: return "#REF!";
  case FormulaError::Value: return "#VALUE!";
  case FormulaError::Circular: return "#CIRC!";
  case FormulaError::Num: return "#NUM!";
  case FormulaError::NA: return "#N/A";
  case FormulaError::Syntax: return "#SYNTAX!";
  }
  return "#VALUE!";
}

// The untrimmed text is tried as a number first. Of the rest, a text of blanks alone becomes
// Empty, and any other keeps its surrounding blanks.
Value ValueOfText(std::string_view text) {
  if (text.empty()) return Value();
  double v = 0;
  if (TryGridStrToFloat(text, v)) return Value::Number(v);
  if (TrimText(text).empty()) return Value();
  return Value::Text(std::string(text));
}

// An Empty value counts as 0. An incoming error is handed on unchanged, so its first cause stays
// visible instead of turning into #VALUE!.
bool ToNumber(const Value &v, double &out, Value &err) {
  switch (v.kind) {
  case Value::Kind::Empty: out = 0; return true;
  case Value::Kind::Number: out = v.num; return true;
  case Value::Kind::Text:
    if (TryGridStrToFloat(TrimText(v.text), out)) return true;
    err = Value::Error(FormulaError::Value);
    return false;
  case Value::Kind::Error: err = v; return false;
  }
  return false;
}

std::string ToText(const Value &v) {
  switch (v.kind) {
  case Value::Kind::Empty: return "";
  case Value::Kind::Number: return NumberToText(v.num);
  case Value::Kind::Text: return v.text;
  case Value::Kind::Error: return ErrorText(v.error);
  }
  return "";
}

Value NumberResult(double v, double magnitude) {
  if (!std::isfinite(v)) return Value::Error(FormulaError::Num);
  // A magnitude that is infinite or NaN is stored as 0, so it cannot spoil a finite result.
  return Value::Number(v, std::isfinite(magnitude) ? magnitude : 0);
}

// "~" counts as well: "a~*" holds no active wildcard, yet it must go through WildcardMatch to have
// its escape removed.
bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?~") != std::string_view::npos; }

namespace {
// The code points of a UTF-8 text (a stray byte stands for itself).
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length; a continuation byte or an invalid
    // lead gets length 1.
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // 0x7F >> n keeps the payload bits of the lead byte. For the bytes C3 A9, n is 2: C3 & 1F = 3,
    // then (3 << 6) | 29 = E9, a single code point.
    char32_t c = n == 1 ? b : (b & (0x7F >> n));
    size_t k = 1;
    for (; k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) >> 6) == 2; ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // A sequence cut short yields its lead byte alone, and the scan resumes at the very next byte,
    // so nothing is swallowed.
    if (k < n) c = b, k = 1;
    out.push_back(c);
    i += k;
  }
  return out;
}
} // namespace

bool WildcardMatch(std::string_view text, std::string_view pattern) {
  // Both sides are decoded so that "?" takes one whole character, not one byte of a longer
  // sequence.
  const std::u32string t = CodePoints(LowerText(text)), raw = CodePoints(LowerText(pattern));
  // The pattern as (character, literal) pairs: "~" makes the next character literal.
  std::vector<std::pair<char32_t, bool>> p;
  p.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // A "~" at the very end has nothing to escape and is compared as an ordinary character.
    if (raw[i] == U'~' && i + 1 < raw.size()) {
      p.emplace_back(raw[++i], true);
      continue;
    }
    p.emplace_back(raw[i], false);
  }
  auto star = [&](size_t k) { return !p[k].second && p[k].first == U'*'; };
  // Iterative match, backtracking only to the last "*": linear in the text for each "*".
  size_t i = 0, k = 0, starAt = std::string::npos, mark = 0;
  while (i < t.size()) {
    if (k < p.size() && !star(k) && ((!p[k].second && p[k].first == U'?') || p[k].first == t[i])) {
      ++i;
      ++k;
    } else if (k < p.size() && star(k)) {
      starAt = k++;
      mark = i;
    } else if (starAt != std::string::npos) {
      // After a mismatch the last star takes one more character. With "abcbd" and "a*bd" the star
      // first takes nothing and "b" fits, but "c" is not "d"; mark then moves to 2 and to 3, where
      // "bd" fits to the end.
      k = starAt + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (k < p.size() && star(k)) ++k;
  return k == p.size();
}

long long TruncClamp(double x, long long lo, long long hi) {
  // The negated comparison also sends NaN to lo. Both bounds are handled before the cast, because
  // converting a double that does not fit into long long is undefined.
  if (!(x >= static_cast<double>(lo))) return lo;
  if (x >= static_cast<double>(hi)) return hi;
  return static_cast<long long>(TruncFigures(x));
}

namespace {
// sorted and byName point into table, so table must be complete before the loop takes addresses: a
// later push_back could move the entries. For the same reason a Registry must not be copied.
struct Registry {
  std::vector<FunctionInfo> table;
  std::vector<const FunctionInfo *> sorted;
  std::unordered_map<std::string_view, const FunctionInfo *> byName;
  Registry() {
    AddMathFunctions(table);
    AddStatFunctions(table);
    AddTextFunctions(table);
    AddDateFunctions(table);
    AddLogicFunctions(table);
    for (const auto &f : table) {
      sorted.push_back(&f);
      // emplace keeps the first entry of a name, so on a duplicate the library added earlier wins
      // the lookup, while sorted lists both.
      byName.emplace(f.name, &f);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const FunctionInfo *a, const FunctionInfo *b) { return std::string_view(a->name) < b->name; });
  }
};
const Registry &TheRegistry() {
  static const Registry r;
  return r;
}
} // namespace

const FunctionInfo *FindBuiltin(std::string_view name) {
  const auto &m = TheRegistry().byName;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

const std::vector<const FunctionInfo *> &BuiltinFunctions() { return TheRegistry().sorted; }

int CallContext::Count() const { return static_cast<int>(call_.args.size()); }

const GridData &CallContext::Grid() const { return engine_.Grid(); }

const FormulaNode &CallContext::ArgNode(int i) const { return *call_.args[static_cast<size_t>(i)]; }

Value CallContext::Arg(int i) {
  // A missing argument reads as Empty, which ToNumber turns into 0 and ToText into an empty text.
  if (i < 0 || i >= Count()) return Value();
  // A range of one cell gives that cell; a larger one #VALUE!, or its cell at the place of an
  // array being evaluated (FormulaEngine::EvaluateAt).
  return engine_.EvaluateNode(*call_.args[i]);
}

bool CallContext::Number(int i, double &out, Value &err) { return ToNumber(Arg(i), out, err); }

bool CallContext::Number(int i, double &out, double &magnitude, Value &err) {
  // Evaluated once, so the number and its magnitude come from the same value.
  const Value v = Arg(i);
  magnitude = v.IsNumber() ? v.magnitude : 0;
  return ToNumber(v, out, err);
}

bool CallContext::Text(int i, std::string &out, Value &err) {
  const Value v = Arg(i);
  if (v.IsError()) {
    err = v;
    return false;
  }
  out = ToText(v);
  return true;
}

bool CallContext::IsReference(int i) const {
  if (i < 0 || i >= Count()) return false;
  const auto k = call_.args[i]->kind;
  return k == FormulaNode::Kind::Cell || k == FormulaNode::Kind::Range;
}

// Call it only after IsReference returned true: the index is not checked, and other node kinds
// carry no meaningful rectangle.
GridRect CallContext::Range(int i) const {
  const FormulaNode &n = *call_.args[i];
  if (n.kind == FormulaNode::Kind::Cell) return {n.col, n.row, n.col, n.row};
  return {n.col, n.row, n.col2, n.row2};
}

GridRect CallContext::InGrid(const GridRect &r) const {
  const GridData &g = Grid();
  GridRect out{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, g.ColCount() - 1),
               std::min(r.Bottom, g.RowCount() - 1)};
  if (out.Right < out.Left || out.Bottom < out.Top) return GridRect{};
  return out;
}

Value CallContext::CellValue(int col, int row) { return engine_.ReadCell(col, row); }

bool CallContext::ForEachValue(const std::function<bool(const Value &, bool)> &fn, bool skipBeyondGrid) {
  const Value missing = Value::Error(FormulaError::Ref);
  for (int i = 0; i < Count(); ++i) {
    if (call_.args[i]->kind == FormulaNode::Kind::Range) {
      const GridRect r = Range(i);
      const GridRect in = InGrid(r);
      const bool beyond = !(in == r);
      if (beyond && !skipBeyondGrid) {
        // The first missing cell in row order: the very first cell, or the one after the
        // grid's last column on the first row, or the one below the grid's last row.
        const bool firstMissing = in.Right < in.Left || r.Left < 0 || r.Top < 0;
        if (firstMissing) {
          if (!fn(missing, true)) return false;
          continue;
        }
      }
      // One #REF! stands for all missing cells. In a grid of 5 columns and 3 rows, a range over
      // columns 3 to 6 and rows 0 to 4 gives cells 3 and 4 of row 0, then #REF!, then the cells of
      // rows 1 and 2; the missing rows add no second error.
      bool reported = false;
      for (int row = in.Top; row <= in.Bottom; ++row) {
        for (int col = in.Left; col <= in.Right; ++col)
          if (!fn(engine_.ReadCell(col, row), true)) return false;
        if (r.Right > in.Right && !skipBeyondGrid && !reported) {
          reported = true;
          if (!fn(missing, true)) return false;
        }
      }
      if (r.Bottom > in.Bottom && !skipBeyondGrid && !reported && !fn(missing, true)) return false;
    } else {
      // A single-cell reference is flagged like a cell of a range, so Numbers skips a text found
      // in A1 but tries to convert one typed as an argument.
      if (!fn(Arg(i), call_.args[i]->kind == FormulaNode::Kind::Cell)) return false;
    }
  }
  return true;
}

// On failure, out still holds the numbers gathered before the offending value.
bool CallContext::Numbers(std::vector<double> &out, Value &err) {
  return ForEachValue([&](const Value &v, bool fromRef) {
    if (v.IsError()) {
      err = v;
      return false;
    }
    if (v.IsNumber()) {
      out.push_back(v.num);
      return true;
    }
    if (fromRef) return true; // texts and blanks in cells do not count
    double x = 0;
    if (!ToNumber(v, x, err)) return false;
    out.push_back(x);
    return true;
  });
}

} // namespace oxgrid
