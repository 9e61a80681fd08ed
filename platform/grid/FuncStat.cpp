// Statistics library of the formula engine.
#include "FormulaFunctions.h"

#include "DecimalFigures.h"

#include "moments.h"
#include "StatLib.h"

#include "GridText.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace oxgrid {

namespace {

// Gathers the numbers of the arguments into v. On false the caller returns err as the result of
// the whole formula.
bool Collect(CallContext &c, std::vector<double> &v, Value &err) { return c.Numbers(v, err); }

// v must not be empty: 0 divided by a size of 0 would give NaN, so callers that can get no numbers
// test for that first.
long double Mean(const std::vector<double> &v) {
  long double s = 0;
  for (double x : v) s += x;
  return s / v.size();
}
// Takes two passes, the mean first and then the squared distances from it. For 2, 4, 9 the mean is
// 5 and the result 9 + 1 + 16 = 26. An empty v gives 0, as the loop then never uses the mean.
long double SumSqDev(const std::vector<double> &v) {
  const long double m = Mean(v);
  long double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return s;
}

// Without a number there is no mean, and the test keeps Mean from dividing by zero.
Value Average(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  if (v.empty()) return Value::Error(FormulaError::DivZero);
  return NumberResult(static_cast<double>(Mean(v)));
}

// COUNT: numbers in ranges, and direct arguments that are or read as numbers; nothing else.
Value Count(CallContext &c) {
  double n = 0;
  c.ForEachValue([&](const Value &v, bool fromRef) {
    double x = 0;
    Value e;
    // A text counts only when it is written directly as an argument and reads as a number; the
    // same text in a cell does not. The error e of a failed conversion is dropped, so a word among
    // the arguments is skipped.
    if (v.IsNumber() || (!fromRef && v.IsText() && ToNumber(v, x, e))) ++n;
    return true;
  }, true);
  return Value::Number(n);
}

Value CountA(CallContext &c) {
  double n = 0;
  c.ForEachValue([&](const Value &v, bool) {
    // Whatever the type of the value, it counts as long as it is not empty.
    if (!v.IsEmpty()) ++n;
    return true;
  }, true);
  return Value::Number(n);
}

Value CountBlank(CallContext &c) {
  double n = 0;
  c.ForEachValue([&](const Value &v, bool) {
    // A text of length zero counts as blank too, in line with the "" criterion of COUNTIF.
    if (v.IsEmpty() || (v.IsText() && v.text.empty())) ++n;
    return true;
  }, true);
  return Value::Number(n);
}

// No numbers give 0 here, not an error as in Average. The test also keeps the iterators below from
// being dereferenced at the end of an empty vector.
Value MinMax(CallContext &c, bool max) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  if (v.empty()) return Value::Number(0);
  return Value::Number(max ? *std::max_element(v.begin(), v.end()) : *std::min_element(v.begin(), v.end()));
}
Value Min(CallContext &c) { return MinMax(c, false); }
Value Max(CallContext &c) { return MinMax(c, true); }

// Variance with divisor n - 1 (sample) or n (population).
Value Variance(CallContext &c, bool sample, bool root) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  // The inner condition keeps the unsigned size from wrapping below 0 for an empty v. One value
  // gives d = 0 for a sample, hence #DIV/0!, but d = 1 and a variance of 0 for a population. For
  // 2, 4, 9 the sample variance is 26 / 2 = 13.
  const size_t d = sample ? v.size() - (v.empty() ? 0 : 1) : v.size();
  if (d == 0) return Value::Error(FormulaError::DivZero);
  const long double var = SumSqDev(v) / d;
  return NumberResult(static_cast<double>(root ? std::sqrt(var) : var));
}
Value Stdev(CallContext &c) { return Variance(c, true, true); }
Value StdevP(CallContext &c) { return Variance(c, false, true); }
Value Var(CallContext &c) { return Variance(c, true, false); }
Value VarP(CallContext &c) { return Variance(c, false, false); }

// Nothing is divided by the count, so an empty set gives 0 and not an error.
Value DevSq(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  if (v.empty()) return Value::Number(0);
  return NumberResult(static_cast<double>(SumSqDev(v)));
}

// The mean distance from the mean, without squares: 2, 4, 9 give (3 + 1 + 4) / 3, about 2.67. An
// empty set is #NUM! here, while Average answers #DIV/0!.
Value AveDev(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  if (v.empty()) return Value::Error(FormulaError::Num);
  const long double m = Mean(v);
  long double s = 0;
  for (double x : v) s += std::fabs(x - m);
  return NumberResult(static_cast<double>(s / v.size()));
}

// Linear interpolation between order statistics at p (0..1), as the spreadsheet PERCENTILE.
double Percentile(std::vector<double> v, double p) {
  // The vector is a copy of its own, so sorting it leaves the caller's order alone. It must hold
  // at least one value, or size() - 1 below would wrap.
  std::sort(v.begin(), v.end());
  // h is a fractional index into the sorted values. For 1, 2, 3, 4 and p = 0.25 it is 0.75, so lo
  // = 0, hi = 1 and the result is 1 + 0.75 * (2 - 1) = 1.75.
  const double h = (v.size() - 1) * p;
  const size_t lo = static_cast<size_t>(std::floor(h));
  // At p = 1 lo is already the last index, and lo + 1 would lie past the end.
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (h - lo) * (v[hi] - v[lo]);
}

// The percentile at 0.5 covers odd and even counts alike: 1, 2, 3, 10 give h = 1.5 and so 2.5, the
// mean of the middle two.
Value Median(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  if (v.empty()) return Value::Error(FormulaError::Num);
  return Value::Number(Percentile(std::move(v), 0.5));
}

Value Mode(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  // The most frequent value; among equally frequent values the one that comes first.
  std::unordered_map<double, size_t> counts;
  // Values are grouped by exact equality of doubles, not to 15 digits as Rank compares them.
  for (double x : v) ++counts[x];
  size_t best = 0;
  double value = 0;
  // This walks v and not the map, whose order is unspecified. Together with the strict ">" the
  // first of equally frequent values wins: 3, 1, 1, 3 give 3.
  for (double x : v)
    if (counts[x] > best) best = counts[x], value = x;
  // No value occurs twice, or there are no values at all.
  if (best < 2) return Value::Error(FormulaError::NA);
  return Value::Number(value);
}

// The numbers of argument 0 (a range) and a number from argument 1.
bool RangeAndNumber(CallContext &c, std::vector<double> &v, double &k, Value &err) {
  if (!c.IsReference(0)) {
    err = Value::Error(FormulaError::Value);
    return false;
  }
  // The range is clipped to the grid, so only cells that exist are visited.
  const GridRect r = c.InGrid(c.Range(0));
  for (int row = r.Top; row <= r.Bottom; ++row)
    for (int col = r.Left; col <= r.Right; ++col) {
      const Value x = c.CellValue(col, row);
      // The first error met, row by row, becomes the result. Texts and blanks are passed over.
      if (x.IsError()) {
        err = x;
        return false;
      }
      if (x.IsNumber()) v.push_back(x.num);
    }
  // The number is read last, so an error inside the range takes precedence over one in argument 1.
  return c.Number(1, k, err);
}

Value LargeSmall(CallContext &c, bool large) {
  std::vector<double> v;
  double k = 0;
  Value err;
  if (!RangeAndNumber(c, v, k, err)) return err;
  const long long n = static_cast<long long>(CeilFigures(k));
  // An empty v fails here as well, since n is at least 1. Past this test both indexes below lie
  // inside the vector.
  if (n < 1 || n > static_cast<long long>(v.size())) return Value::Error(FormulaError::Num);
  std::sort(v.begin(), v.end());
  // With five values and n = 2 the second largest is v[3] and the second smallest v[1].
  return Value::Number(large ? v[v.size() - n] : v[n - 1]);
}
Value Large(CallContext &c) { return LargeSmall(c, true); }
Value Small(CallContext &c) { return LargeSmall(c, false); }

Value PercentileF(CallContext &c) {
  std::vector<double> v;
  double p = 0;
  Value err;
  if (!RangeAndNumber(c, v, p, err)) return err;
  // Percentile relies on both conditions: it needs a value to start from, and a p outside 0..1
  // would index outside the vector.
  if (v.empty() || p < 0 || p > 1) return Value::Error(FormulaError::Num);
  return Value::Number(Percentile(std::move(v), p));
}

Value Quartile(CallContext &c) {
  std::vector<double> v;
  double q = 0;
  Value err;
  if (!RangeAndNumber(c, v, q, err)) return err;
  // Truncation comes before the range test, so only the whole part of q is judged. The values 0 to
  // 4 then become p = 0, 0.25, 0.5, 0.75 and 1, with the minimum and maximum at the ends.
  q = TruncFigures(q);
  if (v.empty() || q < 0 || q > 4) return Value::Error(FormulaError::Num);
  return Value::Number(Percentile(std::move(v), q / 4));
}

// RANK(x; range [; order]): 1 + the number of values above x (order 0) or below it; x must be
// among the values, equal to 15 digits as "=" takes it (#N/A otherwise).
Value Rank(CallContext &c) {
  double x = 0, mx = 0, order = 0;
  Value err;
  // mx is the magnitude belonging to x, which FiguresEqual needs beside the one each cell carries.
  if (!c.Number(0, x, mx, err)) return err;
  if (!c.IsReference(1)) return Value::Error(FormulaError::Value);
  if (c.Count() > 2 && !c.Number(2, order, err)) return err;
  const GridRect r = c.InGrid(c.Range(1));
  double rank = 1;
  bool found = false;
  for (int row = r.Top; row <= r.Bottom; ++row)
    for (int col = r.Left; col <= r.Right; ++col) {
      const Value v = c.CellValue(col, row);
      // Whatever is not a number is skipped, error cells too, unlike in RangeAndNumber.
      if (!v.IsNumber()) continue;
      // Equality is tested first, so a value that differs from x only beyond the compared digits
      // does not raise the rank, and ties share one. For 9, 7, 5, 5, 3 and x = 5 the rank is 3 in
      // order 0 and 2 in the other order.
      if (FiguresEqual(v.num, x, v.magnitude, mx))
        found = true;
      else if (order == 0 ? v.num > x : v.num < x)
        ++rank;
    }
  if (!found) return Value::Error(FormulaError::NA);
  return Value::Number(rank);
}

// Averages the logarithms instead of multiplying the values, because a long product could
// overflow. 2 and 8 give exp((ln 2 + ln 8) / 2) = 4. A single value of 0 or less makes the whole
// result #NUM!, as it has no logarithm.
Value GeoMean(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  if (v.empty()) return Value::Error(FormulaError::Num);
  long double s = 0;
  for (double x : v) {
    if (x <= 0) return Value::Error(FormulaError::Num);
    s += std::log(static_cast<long double>(x));
  }
  return NumberResult(static_cast<double>(std::exp(s / v.size())));
}

// The count divided by the sum of reciprocals: 2 and 6 give 2 / (1/2 + 1/6) = 3. As only positive
// values pass, s is above 0 at the division.
Value HarMean(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  if (v.empty()) return Value::Error(FormulaError::Num);
  long double s = 0;
  for (double x : v) {
    if (x <= 0) return Value::Error(FormulaError::Num);
    s += 1.0L / x;
  }
  return NumberResult(static_cast<double>(v.size() / s));
}

// Sample skewness and excess kurtosis with the usual small-sample corrections (the core's
// bias-corrected G1 and G2); too few values or data without spread give #DIV/0!.
Value MomentResult(CallContext &c, double (*moment)(const TDataVector &)) {
  std::vector<double> v;
  Value err;
  if (!Collect(c, v, err)) return err;
  const double r = moment(v);
  // The core reports that it has no result through a missing value, which is turned into a formula
  // error here.
  if (IsMissing(r)) return Value::Error(FormulaError::DivZero);
  return NumberResult(r);
}

Value Skew(CallContext &c) { return MomentResult(c, SampleSkewness); }
Value Kurt(CallContext &c) { return MomentResult(c, SampleKurtosis); }

// Pairs of numbers from two ranges of one shape (pairs with a non-number are left out).
bool Pairs(CallContext &c, std::vector<double> &x, std::vector<double> &y, Value &err) {
  if (!c.IsReference(0) || !c.IsReference(1)) {
    err = Value::Error(FormulaError::Value);
    return false;
  }
  const GridRect a = c.Range(0), b = c.Range(1);
  // Width and height must both agree. Two rows by three columns against three by two is #N/A,
  // although the cell counts are equal.
  if (a.Right - a.Left != b.Right - b.Left || a.Bottom - a.Top != b.Bottom - b.Top) {
    err = Value::Error(FormulaError::NA);
    return false;
  }
  for (int r = 0; r <= a.Bottom - a.Top; ++r)
    for (int k = 0; k <= a.Right - a.Left; ++k) {
      // Cells are paired by their offset from the top left corner of their own range.
      const Value u = c.CellValue(a.Left + k, a.Top + r), w = c.CellValue(b.Left + k, b.Top + r);
      if (u.IsError() || w.IsError()) {
        // When both cells of a pair hold errors, the one from the first range is reported.
        err = u.IsError() ? u : w;
        return false;
      }
      // Both vectors grow together or not at all, and PairMoments relies on their equal length.
      if (u.IsNumber() && w.IsNumber()) x.push_back(u.num), y.push_back(w.num);
    }
  return true;
}

// Sums of squared deviations and of their products, not yet divided by n, with the two means.
// PairStat derives its five statistics from these.
struct Moments {
  long double sxx = 0, syy = 0, sxy = 0, mx = 0, my = 0;
  size_t n = 0;
};
// The pairs (1,2), (2,4), (3,6) give means 2 and 4, sxx = 2, syy = 8 and sxy = 4. No pairs give
// all zeros, returned before Mean would divide by zero; PairStat recognises that case by n.
Moments PairMoments(const std::vector<double> &x, const std::vector<double> &y) {
  Moments m;
  m.n = x.size();
  if (m.n == 0) return m;
  m.mx = Mean(x);
  m.my = Mean(y);
  for (size_t i = 0; i < m.n; ++i) {
    m.sxx += (x[i] - m.mx) * (x[i] - m.mx);
    m.syy += (y[i] - m.my) * (y[i] - m.my);
    m.sxy += (x[i] - m.mx) * (y[i] - m.my);
  }
  return m;
}

// kind: 0 CORREL, 1 COVAR, 2 SLOPE (of y = arg0 on x = arg1), 3 INTERCEPT, 4 RSQ.
Value PairStat(CallContext &c, int kind) {
  std::vector<double> a, b;
  Value err;
  if (!Pairs(c, a, b, err)) return err;
  // These functions take y as their first argument, so the vectors are swapped to make sxx belong
  // to the independent variable. For RSQ the swap changes nothing, as its formula is symmetric.
  const bool yFirst = kind == 2 || kind == 3 || kind == 4;
  const Moments m = yFirst ? PairMoments(b, a) : PairMoments(a, b);
  if (m.n == 0) return Value::Error(FormulaError::DivZero);
  switch (kind) {
  case 0:
  case 4: {
    // A series without spread has no correlation, and the square root below would be 0.
    if (m.sxx == 0 || m.syy == 0) return Value::Error(FormulaError::DivZero);
    const long double r = m.sxy / std::sqrt(m.sxx * m.syy);
    return NumberResult(static_cast<double>(kind == 0 ? r : r * r));
  }
  // The divisor is n, the population form: the sample pairs at PairMoments give 4 / 3.
  case 1: return NumberResult(static_cast<double>(m.sxy / m.n));
  default: {
    // When all x are equal the line would be vertical and has no slope. The line passes through
    // the point of the means, which is where the intercept comes from.
    if (m.sxx == 0) return Value::Error(FormulaError::DivZero);
    const long double slope = m.sxy / m.sxx;
    return NumberResult(static_cast<double>(kind == 2 ? slope : m.my - slope * m.mx));
  }
  }
}
Value Correl(CallContext &c) { return PairStat(c, 0); }
Value Covar(CallContext &c) { return PairStat(c, 1); }
Value Slope(CallContext &c) { return PairStat(c, 2); }
Value Intercept(CallContext &c) { return PairStat(c, 3); }
Value Rsq(CallContext &c) { return PairStat(c, 4); }

// A criterion of COUNTIF/SUMIF: an optional comparison (=, <>, <, >, <=, >=) and an operand;
// numeric operands compare with numbers, others with texts without case. A value of the other
// kind (a number against a text operand, a text or blank against a number) only ever differs:
// "<>" takes it, every other comparison leaves it. A blank compares as the empty text, so ""
// and "=" count the blank cells. A text operand of "=" or "<>" with wildcards (HasWildcards)
// matches texts and numbers (as their texts) against the pattern; a blank never matches it.
struct Criterion {
  std::string_view op = "="; // one of the literals below
  Value operand;
  bool wild = false;
  bool Matches(const Value &v) const {
    int cmp;
    if (wild) {
      const bool m = (v.IsText() || v.IsNumber()) && WildcardMatch(ToText(v), operand.text);
      // MakeCriterion sets wild for "=" and "<>" only, so two outcomes are enough.
      return op == "=" ? m : !m;
    }
    if (operand.IsNumber()) {
      if (!v.IsNumber()) return op == "<>";
      cmp = CompareFigures(v.num, operand.num, v.magnitude, operand.magnitude);
    } else {
      if (!v.IsText() && !v.IsEmpty()) return op == "<>";
      // A blank is not ordered against a text that has characters, so "<m" leaves blank cells out.
      if (v.IsEmpty() && !operand.text.empty()) return op == "<>";
      cmp = LowerText(v.IsText() ? v.text : std::string()).compare(LowerText(operand.text));
    }
    if (op == "=") return cmp == 0;
    if (op == "<>") return cmp != 0;
    if (op == "<") return cmp < 0;
    if (op == ">") return cmp > 0;
    if (op == "<=") return cmp <= 0;
    // The one operator left is ">=".
    return cmp >= 0;
  }
};

Criterion MakeCriterion(const Value &v) {
  Criterion c;
  // The value is kept whole, so its magnitude stays available to the comparison. The operator
  // remains "=".
  if (v.IsNumber()) {
    c.operand = v;
    return c;
  }
  std::string t = ToText(v);
  // The two-character operators have to come first, otherwise "<=5" would be taken as "<" with the
  // operand "=5".
  for (std::string_view op : {"<=", ">=", "<>", "<", ">", "="})
    if (std::string_view(t).substr(0, op.size()) == op) {
      // op views one of the literals, not t, so it stays valid when t is replaced on the next
      // line.
      c.op = op;
      t = std::string(std::string_view(t).substr(op.size()));
      break;
    }
  double x = 0;
  // Blanks are trimmed only for the attempt to read a number. A text operand keeps them and they
  // take part in the comparison. ">=10" becomes ">=" with the number 10.
  c.operand = TryGridStrToFloat(TrimText(t), x) ? Value::Number(x) : Value::Text(t);
  c.wild = c.operand.IsText() && (c.op == "=" || c.op == "<>") && HasWildcards(t);
  return c;
}

Value CountSumIf(CallContext &c, bool sum) {
  if (!c.IsReference(0)) return Value::Error(FormulaError::Value);
  const Value crit = c.Arg(1);
  if (crit.IsError()) return crit;
  const Criterion k = MakeCriterion(crit);
  const GridRect whole = c.Range(0);
  GridRect s = whole;
  if (sum && c.Count() > 2) {
    if (!c.IsReference(2)) return Value::Error(FormulaError::Value);
    // Only the top left corner of the sum range is used; its size need not agree with the tested
    // range.
    s = c.Range(2);
  }
  // Cells beyond the grid match no criterion that counts: only the cells that exist are read.
  const GridRect r = c.InGrid(whole);
  // If clipping moved the corner of the tested range, the sum range moves by the same amount, so
  // that each tested cell keeps its partner.
  s.Left += r.Left - whole.Left;
  s.Top += r.Top - whole.Top;
  long double total = 0;
  for (int row = r.Top; row <= r.Bottom; ++row)
    for (int col = r.Left; col <= r.Right; ++col) {
      // An error in a tested cell does not end the sum. Matches treats it as a value of another
      // kind, which "<>" alone takes.
      if (!k.Matches(c.CellValue(col, row))) continue;
      if (!sum) {
        total += 1;
        continue;
      }
      const Value v = c.CellValue(s.Left + col - r.Left, s.Top + row - r.Top);
      // Texts, blanks and errors in the sum range add nothing.
      if (v.IsNumber()) total += v.num;
    }
  return NumberResult(static_cast<double>(total));
}
Value CountIf(CallContext &c) { return CountSumIf(c, false); }
Value SumIf(CallContext &c) { return CountSumIf(c, true); }

// Standard normal distribution function and its inverse, from the numerical core: the tail below
// 0 is erfc in extended precision (full relative precision far out, 4.9e-198 at z = -30), and the
// quantile is Wichura's AS 241 on the smaller tail, so that p near 1 keeps the precision of 1 - p.
double Phi(double z) {
  long double lower = 0, upper = 0;
  NormalTails(z, lower, upper);
  return static_cast<double>(lower);
}
// p must lie strictly between 0 and 1, which both callers check.
double PhiInv(double p) { return static_cast<double>(NormalQuantile(p)); }

Value NormSDist(CallContext &c) {
  double z = 0;
  Value err;
  if (!c.Number(0, z, err)) return err;
  return NumberResult(Phi(z));
}

Value NormSInv(CallContext &c) {
  double p = 0;
  Value err;
  if (!c.Number(0, p, err)) return err;
  // At 0 and 1 the quantile is infinite.
  if (p <= 0 || p >= 1) return Value::Error(FormulaError::Num);
  return NumberResult(PhiInv(p));
}

Value NormDist(CallContext &c) {
  double x = 0, m = 0, s = 0, cum = 0;
  Value err;
  if (!c.Number(0, x, err) || !c.Number(1, m, err) || !c.Number(2, s, err) || !c.Number(3, cum, err)) return err;
  if (s <= 0) return Value::Error(FormulaError::Num);
  const double z = (x - m) / s;
  // Any nonzero fourth argument asks for the distribution function, 0 for the density. x = 12, m =
  // 10, s = 2 give z = 1 and a density of about 0.121.
  if (cum != 0) return NumberResult(Phi(z));
  return NumberResult(std::exp(-z * z / 2) / (s * std::sqrt(2 * std::numbers::pi)));
}

Value NormInv(CallContext &c) {
  double p = 0, m = 0, s = 0;
  Value err;
  if (!c.Number(0, p, err) || !c.Number(1, m, err) || !c.Number(2, s, err)) return err;
  if (p <= 0 || p >= 1 || s <= 0) return Value::Error(FormulaError::Num);
  // Reverses the z of NormDist: p = 0.5 has the quantile 0 and gives m itself.
  return NumberResult(m + s * PhiInv(p));
}

Value Standardize(CallContext &c) {
  double x = 0, m = 0, s = 0;
  Value err;
  if (!c.Number(0, x, err) || !c.Number(1, m, err) || !c.Number(2, s, err)) return err;
  // Excludes a division by zero along with negative deviations.
  if (s <= 0) return Value::Error(FormulaError::Num);
  return NumberResult((x - m) / s);
}

} // namespace

// Each row holds the name in formulas, the fewest and most arguments (-1 for an open count), the
// function and the library label. Bodies such as Rank and CountSumIf read their required arguments
// without asking Count(), so the limits here must agree with what they read.
void AddStatFunctions(std::vector<FunctionInfo> &t) {
  const char *L = "stat";
  t.insert(t.end(), {
      {"AVERAGE", 1, -1, Average, L},   {"COUNT", 1, -1, Count, L},         {"COUNTA", 1, -1, CountA, L},
      {"COUNTBLANK", 1, 1, CountBlank, L}, {"MIN", 1, -1, Min, L},          {"MAX", 1, -1, Max, L},
      {"STDEV", 1, -1, Stdev, L},       {"STDEVP", 1, -1, StdevP, L},       {"VAR", 1, -1, Var, L},
      {"VARP", 1, -1, VarP, L},         {"DEVSQ", 1, -1, DevSq, L},         {"AVEDEV", 1, -1, AveDev, L},
      {"MEDIAN", 1, -1, Median, L},     {"MODE", 1, -1, Mode, L},           {"LARGE", 2, 2, Large, L},
      {"SMALL", 2, 2, Small, L},        {"PERCENTILE", 2, 2, PercentileF, L}, {"QUARTILE", 2, 2, Quartile, L},
      {"RANK", 2, 3, Rank, L},          {"GEOMEAN", 1, -1, GeoMean, L},     {"HARMEAN", 1, -1, HarMean, L},
      {"SKEW", 1, -1, Skew, L},         {"KURT", 1, -1, Kurt, L},           {"CORREL", 2, 2, Correl, L},
      {"COVAR", 2, 2, Covar, L},        {"SLOPE", 2, 2, Slope, L},          {"INTERCEPT", 2, 2, Intercept, L},
      {"RSQ", 2, 2, Rsq, L},            {"COUNTIF", 2, 2, CountIf, L},      {"SUMIF", 2, 3, SumIf, L},
      {"NORMSDIST", 1, 1, NormSDist, L}, {"NORMSINV", 1, 1, NormSInv, L},   {"NORMDIST", 4, 4, NormDist, L},
      {"NORMINV", 3, 3, NormInv, L},    {"STANDARDIZE", 3, 3, Standardize, L},
  });
}

} // namespace oxgrid
