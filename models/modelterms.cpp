/*
 * Turns coefficient names such as "b1,2" into rows of variable numbers and computes the polynomial
 * those rows describe. ReadCoefficientLine refuses a faulty line outright, while the two list
 * parsers keep one row per input line and report trouble only through their result. A term row and
 * its coefficient share one index, with index 0 unused, and EvalPolynomialModel walks both in
 * step. The functions keep no state between calls.
 */
#include "modelterms.h"

#include "olib.h"

#include "SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Strict integer text: optional sign and at least one digit, nothing else, within int32.
bool ReadInteger(const std::string &text, size_t from, size_t to, int32_t &value) {
  if (from >= to) return false;
  size_t i = from;
  bool neg = false;
  // The sign is compared before the index moves on, so a text without a sign keeps its first
  // character for the digit loop.
  if (text[i] == '+' || text[i] == '-') neg = text[i++] == '-';
  if (i >= to) return false;
  long long v = 0;
  for (; i < to; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Testing after every digit keeps v far below the 64-bit limit however long the text is. The
    // magnitude is tested without its sign, so -2147483648 is refused too.
    if (v > 2147483647LL) return false;
  }
  value = static_cast<int32_t>(neg ? -v : v);
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Example: "b1,2=3.5" gives row 0,1,2,0,0,0,0, coefficient 3.5 and maxVariable 2. An empty factor,
// as in "b=5" or "b1,=5", reaches ReadInteger as an empty range and refuses the line.
bool ReadCoefficientLine(const std::string &line, TMaskVector &row, double &coefficient,
                         int32_t &maxVariable) {
  size_t eq = line.find('=');
  if (line.empty() || line[0] != 'b' || eq == std::string::npos) return false;
  row.assign(kTermRowSize, 0);
  maxVariable = 0;
  size_t start = 1;
  int entry = 0;
  while (true) {
    size_t comma = line.find(',', start);
    // A comma beyond "=" belongs to the value, so the last factor is cut at "=" instead.
    size_t end = (comma == std::string::npos || comma > eq) ? eq : comma;
    int32_t f = 0;
    if (!ReadInteger(line, start, end, f) || f < 0 || f > kMaxTermVariable) return false;
    if (++entry > kMaxTermFactors) return false;
    row[static_cast<size_t>(entry)] = f;
    maxVariable = std::max(maxVariable, f);
    if (end == eq) break;
    start = end + 1;
  }
  std::string value = line.substr(eq + 1);
  // An unreadable value still returns true with MissingValue in coefficient, so callers must test
  // for it separately.
  coefficient = value.empty() ? 0.0 : ModelTextToFloat(value);
  return true;
}

bool ParseTermIndexMatrix(const TStringsVector &names, TMaskMatrix &terms) {
  // All rows exist before any name is read, so a faulty name cannot shift the rows of the names
  // after it.
  terms.assign(names.size() + 1, TMaskVector(kTermRowSize, 0));
  bool whole = true;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string &name = names[i];
    size_t end = std::min(name.find('='), name.size());
    // An empty name, or one starting with "=", keeps its zero row and does not make the result
    // false.
    if (end == 0) continue;
    size_t start = 1;
    for (int k = 1; start <= end; ++k) {
      size_t comma = name.find(',', start);
      size_t stop = (comma == std::string::npos || comma > end) ? end : comma;
      // Tested before the store, because a seventh part would be written past the end of the row.
      if (k > kMaxTermFactors) {
        whole = false;
        break;
      }
      int32_t f = 0;
      // Only the integer form is checked here, not the range: a negative number or one above
      // kMaxTermVariable is stored as read. CollectUsedFactors passes over such entries, and
      // EvalPolynomialModel answers MissingValue when x has no such element.
      if (ReadInteger(name, start, stop, f))
        terms[i + 1][static_cast<size_t>(k)] = f;
      else
        whole = false;
      if (stop == end) break;
      start = stop + 1;
    }
  }
  return whole;
}

bool ParseCoefficientLines(const TStringsVector &lines, TMaskMatrix &terms,
                           TDataVector &coefficients, int32_t &maxVariable) {
  terms.assign(1, TMaskVector(kTermRowSize, 0));
  coefficients.assign(1, 0.0);
  maxVariable = -1;
  bool whole = true;
  for (const std::string &raw : lines) {
    std::string line = StripSpaces(raw);
    // Row and coefficient are added before the line is read, so each early "continue" below still
    // leaves line i at index i + 1 in both lists.
    terms.push_back(TMaskVector(kTermRowSize, 0));
    coefficients.push_back(0.0);
    TMaskVector &row = terms.back();
    size_t eq = line.find('=');
    std::string name = line.substr(0, eq);
    if (!name.empty()) name.erase(0, 1);
    size_t start = 0;
    int entry = 0;
    bool ok = true;
    // The parts before each ",".
    while (true) {
      size_t comma = name.find(',', start);
      // Stops at the last part, which has no comma after it, or at an empty part; the code after
      // the loop tells the two apart.
      if (comma == std::string::npos || comma == start) break;
      int32_t f = 0;
      if (!ReadInteger(name, start, comma, f)) {
        ok = false;
        break;
      }
      if (++entry > kMaxTermFactors) {
        ok = false;
        break;
      }
      row[static_cast<size_t>(entry)] = f;
      start = comma + 1;
    }
    if (!ok) {
      whole = false;
      continue;
    }
    size_t comma = name.find(',', start);
    if (comma == start) continue;  // an empty part ends the row
    std::string rest = name.substr(start);
    // Names such as "b" end here with coefficient 0 and without making the result false.
    if (rest.empty() || !IsDigit(rest[0])) continue;
    int32_t f = 0;
    if (!ReadInteger(rest, 0, rest.size(), f) || entry + 1 > kMaxTermFactors) {
      whole = false;
      continue;
    }
    row[static_cast<size_t>(entry + 1)] = f;
    // Only the last factor is compared, which is the largest when a name is in ascending order, as
    // ListModelTermNames writes them: "b1,3" raises the maximum to 3.
    maxVariable = std::max(maxVariable, f);
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    coefficients.back() = value.empty() ? 0.0 : ModelTextToFloat(value);
  }
  return whole;
}

// The last part counts the pairs i <= j, squares included. For k = 2 that is 1 + 2 + 3 = 6 terms.
int32_t QuadraticTermCount(int32_t k) { return 1 + k + k * (k + 1) / 2; }

// For k = 2 without mixture variables this lists 1 + 2 + 3 + 4 + 5 = 15 names. With both variables
// in the mixture only b1, b2 and b1,2 remain. The list grows with the fourth power of k.
void ListModelTermNames(int32_t k, const TDataVector &mixtureList, TStringsVector &target) {
  target.clear();
  if (k < 0) k = 0;
  std::vector<bool> mix(static_cast<size_t>(k) + 1, false);
  // Entries of mixtureList count from 0 and mix from 1, so entry 0 marks variable 1.
  for (int32_t i = 1; i <= k; ++i)
    for (double m : mixtureList)
      if (std::fabs(m - (i - 1)) <= 1e-5) mix[static_cast<size_t>(i)] = true;
  const bool withMixture = !mixtureList.empty();
  std::vector<std::string> num(static_cast<size_t>(k) + 1);
  for (int32_t i = 1; i <= k; ++i) num[static_cast<size_t>(i)] = vcl::IntToStr(i);
  auto m = [&](int32_t i) { return static_cast<bool>(mix[static_cast<size_t>(i)]); };
  // A mixture variable may occur at most once: two equal neighbours of an ascending name.
  auto rep = [&](int32_t a, int32_t b) { return withMixture && a == b && m(a); };
  auto n = [&](int32_t i) -> const std::string & { return num[static_cast<size_t>(i)]; };
  if (!withMixture) target.push_back("b0");
  for (int32_t i = 1; i <= k; ++i)
    if (!withMixture || m(i)) target.push_back("b" + n(i));
  for (int32_t i = 1; i <= k; ++i)
    for (int32_t j = i; j <= k; ++j)
      if (!rep(i, j)) target.push_back("b" + n(i) + "," + n(j));
  for (int32_t i = 1; i <= k; ++i)
    for (int32_t j = i; j <= k; ++j)
      for (int32_t l = j; l <= k; ++l)
        if (!rep(i, j) && !rep(j, l)) target.push_back("b" + n(i) + "," + n(j) + "," + n(l));
  for (int32_t i = 1; i <= k; ++i)
    for (int32_t j = i; j <= k; ++j)
      for (int32_t l = j; l <= k; ++l)
        for (int32_t q = l; q <= k; ++q)
          if (!rep(i, j) && !rep(j, l) && !rep(l, q))
            target.push_back("b" + n(i) + "," + n(j) + "," + n(l) + "," + n(q));
}

// Marking numbers in a table first gives ascending order and removes duplicates without sorting:
// terms b3,1 and b1,1 yield 0, 1, 3.
void CollectUsedFactors(const TMaskMatrix &terms, TMaskVector &used) {
  bool seen[kMaxTermVariable + 1] = {};
  for (size_t r = 1; r < terms.size(); ++r)
    for (size_t e = 1; e <= kMaxTermFactors && e < terms[r].size(); ++e) {
      int32_t f = terms[r][e];
      // The range test also guards the table index, since ParseTermIndexMatrix can store numbers
      // outside it.
      if (f >= 1 && f <= kMaxTermVariable) seen[f] = true;
    }
  used.assign(1, 0);
  for (int32_t f = 1; f <= kMaxTermVariable; ++f)
    if (seen[f]) used.push_back(f);
}

// Example: b0 = 2 and b1,2 = 3 at x1 = 4, x2 = 5 give 2 + 3 * 20 = 62. The coefficient count
// drives the loop, so surplus term rows are ignored.
double EvalPolynomialModel(const TMaskMatrix &terms, const TDataVector &coefficients,
                           const TDataVector &x) {
  double sum = 0;
  for (size_t r = 1; r < coefficients.size(); ++r) {
    if (r >= terms.size()) return MissingValue;
    double a = 1;
    const TMaskVector &row = terms[r];
    for (size_t e = 1; e <= kMaxTermFactors && e < row.size(); ++e) {
      int32_t f = row[e];
      // An empty entry is skipped rather than ending the row, so factors after a gap still count.
      if (f == 0) continue;
      if (f < 0 || static_cast<size_t>(f) >= x.size()) return MissingValue;
      a *= x[static_cast<size_t>(f)];
    }
    sum += a * coefficients[r];
  }
  return sum;
}

double EvalPolynomialModel(const TMaskMatrix &terms, const TDataVector &coefficients,
                           const TDataVector &x, const TMaskVector &) {
  return EvalPolynomialModel(terms, coefficients, x);
}
