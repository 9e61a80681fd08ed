// Logic and lookup library of the formula engine. Truth values are numbers: 0 is false, any
// other number true; results are 1 and 0.
#include "FormulaFunctions.h"

#include "DecimalFigures.h"

#include "GridText.h"

#include <cmath>

namespace oxgrid {

namespace {

bool Truth(const Value &v, bool &out, Value &err) {
  double x = 0;
  if (!ToNumber(v, x, err)) return false;
  out = x != 0;
  return true;
}

Value If(CallContext &c) {
  bool cond = false;
  Value err;
  if (!Truth(c.Arg(0), cond, err)) return err;
  if (cond) return c.Arg(1);
  return c.Count() > 2 ? c.Arg(2) : Value::Bool(false);
}

// AND / OR over all values; texts and blanks in ranges are left out.
Value AndOr(CallContext &c, bool isAnd) {
  bool result = isAnd, any = false;
  Value err;
  const bool ok = c.ForEachValue([&](const Value &v, bool fromRef) {
    if (v.IsError()) {
      err = v;
      return false;
    }
    if (fromRef && !v.IsNumber()) return true;
    bool t = false;
    if (!Truth(v, t, err)) return false;
    any = true;
    result = isAnd ? (result && t) : (result || t);
    return true;
  });
  if (!ok) return err;
  if (!any) return Value::Error(FormulaError::Value);
  return Value::Bool(result);
}
Value And(CallContext &c) { return AndOr(c, true); }
Value Or(CallContext &c) { return AndOr(c, false); }

Value Not(CallContext &c) {
  bool t = false;
  Value err;
  if (!Truth(c.Arg(0), t, err)) return err;
  return Value::Bool(!t);
}

Value True(CallContext &) { return Value::Bool(true); }
Value False(CallContext &) { return Value::Bool(false); }

Value IfError(CallContext &c) {
  Value v = c.Arg(0);
  return v.IsError() ? c.Arg(1) : v;
}
Value IsError(CallContext &c) { return Value::Bool(c.Arg(0).IsError()); }
Value IsNa(CallContext &c) {
  const Value v = c.Arg(0);
  return Value::Bool(v.IsError() && v.error == FormulaError::NA);
}
Value IsNumber(CallContext &c) { return Value::Bool(c.Arg(0).IsNumber()); }
Value IsText(CallContext &c) { return Value::Bool(c.Arg(0).IsText()); }
// An empty cell, whether named directly or given by INDEX, IF or CHOOSE; a text, even "", is none.
Value IsBlank(CallContext &c) { return Value::Bool(c.Arg(0).IsEmpty()); }
Value Na(CallContext &) { return Value::Error(FormulaError::NA); }

Value Choose(CallContext &c) {
  double k = 0;
  Value err;
  if (!c.Number(0, k, err)) return err;
  const int i = static_cast<int>(TruncClamp(k, 0, 1 << 30));
  if (i < 1 || i >= c.Count()) return Value::Error(FormulaError::Value);
  return c.Arg(i);
}

// Position (0-based) of x in the cells of a row or column. order 0: the first equal value (texts
// without case; a text with wildcards the first text or number whose text it matches); 1: the last position whose value is <= x in
// an ascending list, so the last of equal values; -1: the last position whose value is >= x in a
// descending list. -1 if none. Numbers are equal to 15 digits of their error magnitudes.
int Locate(CallContext &c, const Value &x, const GridRect &r, bool vertical, int order) {
  const bool exact = order == 0;
  const bool wild = exact && x.IsText() && HasWildcards(x.text);
  // Cells beyond the grid are empty and skipped anyway: the walk stops at the grid's edge.
  const GridRect in = c.InGrid(r);
  const int n = in.Right < in.Left ? 0 : (vertical ? in.Bottom - r.Top + 1 : in.Right - r.Left + 1);
  const std::string key = x.IsNumber() ? std::string() : LowerText(ToText(x));
  int last = -1;
  for (int i = 0; i < n; ++i) {
    const Value v = vertical ? c.CellValue(r.Left, r.Top + i) : c.CellValue(r.Left + i, r.Top);
    if (v.IsEmpty() || v.IsError()) continue;
    if (wild) {
      if (WildcardMatch(ToText(v), x.text)) return i;
      continue;
    }
    int cmp;
    if (x.IsNumber() != v.IsNumber()) continue;
    if (x.IsNumber())
      cmp = CompareFigures(v.num, x.num, v.magnitude, x.magnitude);
    else
      cmp = LowerText(v.text).compare(key);
    if (cmp == 0) {
      if (exact) return i;
      last = i;
      continue;
    }
    if (exact) continue;
    if (order > 0 ? cmp < 0 : cmp > 0)
      last = i;
    else
      break;
  }
  return last;
}

Value Lookup(CallContext &c, bool vertical) {
  const Value x = c.Arg(0);
  if (x.IsError()) return x;
  if (!c.IsReference(1)) return Value::Error(FormulaError::Value);
  double k = 0, approx = 1;
  Value err;
  if (!c.Number(2, k, err)) return err;
  if (c.Count() > 3 && !c.Number(3, approx, err)) return err;
  const GridRect r = c.Range(1);
  const int idx = static_cast<int>(TruncClamp(k, 0, 1 << 30));
  const int width = vertical ? r.Right - r.Left + 1 : r.Bottom - r.Top + 1;
  if (idx < 1) return Value::Error(FormulaError::Value);
  if (idx > width) return Value::Error(FormulaError::Ref);
  const Value key = x.IsText() ? ValueOfText(x.text) : x;
  const int pos = Locate(c, key, r, vertical, approx == 0 ? 0 : 1);
  if (pos < 0) return Value::Error(FormulaError::NA);
  return vertical ? c.CellValue(r.Left + idx - 1, r.Top + pos) : c.CellValue(r.Left + pos, r.Top + idx - 1);
}
Value VLookup(CallContext &c) { return Lookup(c, true); }
Value HLookup(CallContext &c) { return Lookup(c, false); }

// MATCH(x; range [; type]): type 0 exact, 1 (default) the last value <= x of an ascending list,
// -1 the last value >= x of a descending list (a type above 0 counts as 1, below 0 as -1).
Value Match(CallContext &c) {
  const Value x = c.Arg(0);
  if (x.IsError()) return x;
  if (!c.IsReference(1)) return Value::Error(FormulaError::Value);
  double type = 1;
  Value err;
  if (c.Count() > 2 && !c.Number(2, type, err)) return err;
  const GridRect r = c.Range(1);
  if (r.Left != r.Right && r.Top != r.Bottom) return Value::Error(FormulaError::NA);
  const Value key = x.IsText() ? ValueOfText(x.text) : x;
  const int pos = Locate(c, key, r, r.Left == r.Right, type == 0 ? 0 : (type > 0 ? 1 : -1));
  if (pos < 0) return Value::Error(FormulaError::NA);
  return Value::Number(pos + 1);
}

// INDEX(range; row [; column]), 1-based within the range.
Value Index(CallContext &c) {
  if (!c.IsReference(0)) return Value::Error(FormulaError::Value);
  double rr = 0, cc = 1;
  Value err;
  if (!c.Number(1, rr, err)) return err;
  if (c.Count() > 2 && !c.Number(2, cc, err)) return err;
  const GridRect r = c.Range(0);
  int row = static_cast<int>(TruncClamp(rr, 0, 1 << 30)), col = static_cast<int>(TruncClamp(cc, 0, 1 << 30));
  if (r.Top == r.Bottom && c.Count() == 2) std::swap(row, col); // one row: the index runs along it
  if (row < 1 || col < 1 || row > r.Bottom - r.Top + 1 || col > r.Right - r.Left + 1)
    return Value::Error(FormulaError::Ref);
  return c.CellValue(r.Left + col - 1, r.Top + row - 1);
}

// ROW and COLUMN: the number of the first row / column of a reference as the formula names it.
Value Row(CallContext &c) {
  if (!c.IsReference(0)) return Value::Error(FormulaError::Value);
  return Value::Number(c.Range(0).Top - c.Grid().FixedRows() + 1);
}
Value Column(CallContext &c) {
  if (!c.IsReference(0)) return Value::Error(FormulaError::Value);
  return Value::Number(c.Range(0).Left - c.Grid().FixedCols() + 1);
}
Value Rows(CallContext &c) {
  if (!c.IsReference(0)) return Value::Error(FormulaError::Value);
  return Value::Number(c.Range(0).Bottom - c.Range(0).Top + 1);
}
Value Columns(CallContext &c) {
  if (!c.IsReference(0)) return Value::Error(FormulaError::Value);
  return Value::Number(c.Range(0).Right - c.Range(0).Left + 1);
}

} // namespace

void AddLogicFunctions(std::vector<FunctionInfo> &t) {
  const char *L = "logic";
  t.insert(t.end(), {
      {"IF", 2, 3, If, L},           {"AND", 1, -1, And, L},          {"OR", 1, -1, Or, L},
      {"NOT", 1, 1, Not, L},         {"TRUE", 0, 0, True, L},         {"FALSE", 0, 0, False, L},
      {"IFERROR", 2, 2, IfError, L}, {"ISERROR", 1, 1, IsError, L},   {"ISNA", 1, 1, IsNa, L},
      {"ISNUMBER", 1, 1, IsNumber, L}, {"ISTEXT", 1, 1, IsText, L},   {"ISBLANK", 1, 1, IsBlank, L},
      {"NA", 0, 0, Na, L},           {"CHOOSE", 2, -1, Choose, L},    {"VLOOKUP", 3, 4, VLookup, L},
      {"HLOOKUP", 3, 4, HLookup, L}, {"MATCH", 2, 3, Match, L},       {"INDEX", 2, 3, Index, L},
      {"ROW", 1, 1, Row, L},         {"COLUMN", 1, 1, Column, L},     {"ROWS", 1, 1, Rows, L},
      {"COLUMNS", 1, 1, Columns, L},
  });
}

} // namespace oxgrid
