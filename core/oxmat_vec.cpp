// Vectors and matrices: building, cutting, searching, sorting and combining the shared arrays.
#include "oxmat.h"

#include "oxmat_internal.h"

#include "FloatToText.h"
#include "Matrix.h"

#include <libalglib/linalg.h>

#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace {

// Callers rely on this not coming back: after a failed check they go straight on to index or cast,
// with no return of their own.
[[noreturn]] void OutOfRange(const char *routine, const std::string &what) {
  throw std::out_of_range(std::string(routine) + ": " + what);
}

// Indices arrive as doubles because index lists share the vector type of the data. The fraction is
// cut toward zero, so 2.9 selects 2 and -0.4 selects 0; anything that does not land in 0..size-1
// throws, and with size 0 every value does.
size_t CheckedIndex(const char *routine, double value, size_t size, const char *what) {
  const double t = std::trunc(value);
  // Written as !(t >= 0) so that a NaN fails too. The test must come before the cast below, since
  // converting a double outside the range of size_t is undefined.
  if (!(t >= 0.0) || t >= static_cast<double>(size))
    OutOfRange(routine, std::string(what) + " " + vcl::FloatToStr(value) + " outside 0.." +
                            std::to_string(static_cast<long long>(size) - 1));
  return static_cast<size_t>(t);
}

// Column count of m (from row 0), after checking that every row has at least that many values.
size_t RectColumns(const char *routine, const TDataMatrix &m) {
  // Row 0 sets the width. A longer row passes and its extra values are ignored by the callers,
  // while a shorter one throws, so after this call m[i][j] may be read for every j below the
  // result without another check.
  if (m.empty()) return 0;
  const size_t cols = m[0].size();
  for (size_t i = 1; i < m.size(); ++i)
    if (m[i].size() < cols)
      OutOfRange(routine, "row " + std::to_string(i) + " has " + std::to_string(m[i].size()) +
                              " values, " + std::to_string(cols) + " needed");
  return cols;
}

bool AnyMissing(std::span<const double> a) {
  return std::any_of(a.begin(), a.end(), [](double x) { return IsMissing(x); });
}

// Does no checking of its own: col must lie below a width that RectColumns has confirmed. A
// fromRow at or past the end gives an empty vector.
TDataVector ColumnOf(const TDataMatrix &m, size_t col, size_t fromRow) {
  TDataVector v;
  v.reserve(m.size() > fromRow ? m.size() - fromRow : 0);
  for (size_t i = fromRow; i < m.size(); ++i) v.push_back(m[i][col]);
  return v;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and filling

TDataVector NewFilledVector(int n, double x) { return TDataVector(static_cast<size_t>(std::max(n, 0)), x); }

void FillDataVector(TDataVector &v, double x) { std::fill(v.begin(), v.end(), x); }

void FillDataMatrix(TDataMatrix &m, double x) {
  for (TDataVector &row : m) FillDataVector(row, x);
}

void ClearMaskVector(TMaskVector &v) { std::fill(v.begin(), v.end(), 0); }

TDataMatrix IdentityDataMatrix(int n) {
  n = std::max(n, 0);
  TDataMatrix m(static_cast<size_t>(n), TDataVector(static_cast<size_t>(n), 0.0));
  for (int i = 0; i < n; ++i) m[i][i] = 1.0;
  return m;
}

void ScaleDataMatrix(TDataMatrix &m, double x) {
  // A factor of exactly 0 writes 0 into every element, a missing one included, without going
  // through SafeMultiply.
  for (TDataVector &row : m)
    for (double &e : row) e = x == 0.0 ? 0.0 : SafeMultiply(e, x);
}

TDataVector ArrayToDataVector(std::span<const double> a) { return TDataVector(a.begin(), a.end()); }

// The copy is rectangular: rows longer than row 0 are cut to its width, and a shorter row throws.
// AppendDataRow and StackDataMatrices use it to get even rows.
TDataMatrix CopyDataMatrix(const TDataMatrix &m) {
  const size_t cols = RectColumns("CopyDataMatrix", m);
  TDataMatrix r;
  r.reserve(m.size());
  for (const TDataVector &row : m) r.emplace_back(row.begin(), row.begin() + static_cast<ptrdiff_t>(cols));
  return r;
}

void IncValue(double &x) { x += 1.0; }

// ---------------------------------------------------------------------------------------------
// Rows and columns

TDataVector DataMatrixRow(const TDataMatrix &m, int row) {
  // A row outside the matrix gives an empty vector, where SelectDataRows throws for the same
  // index.
  if (row < 0 || static_cast<size_t>(row) >= m.size()) return {};
  return m[row];
}

TDataVector DataMatrixColumn(const TDataMatrix &m, int col) {
  // Only row 0 decides whether the column exists. A later row too short to hold it contributes
  // MissingValue, so the result still has one value per row.
  if (m.empty() || col < 0 || static_cast<size_t>(col) >= m[0].size()) return {};
  TDataVector v;
  v.reserve(m.size());
  for (const TDataVector &row : m) v.push_back(static_cast<size_t>(col) < row.size() ? row[col] : MissingValue);
  return v;
}

// The strict counterpart of DataMatrixColumn: each row is checked on its own and the first one
// without the column throws. A matrix without rows gives an empty vector for any col.
TDataVector ExtractDataColumn(const TDataMatrix &m, int col) {
  TDataVector v;
  v.reserve(m.size());
  for (size_t i = 0; i < m.size(); ++i) {
    if (col < 0 || static_cast<size_t>(col) >= m[i].size())
      OutOfRange("ExtractDataColumn", "column " + std::to_string(col) + " outside row " + std::to_string(i) +
                                          " of " + std::to_string(m[i].size()) + " values");
    v.push_back(m[i][col]);
  }
  return v;
}

TDataVector MatrixRowToDataVector(const Matrix &m, int row) {
  if (row < 1 || row > m.NrOfRows()) return {};
  TDataVector v(static_cast<size_t>(m.NrOfColumns()));
  // Matrix counts from 1 and Elem1 is called with the column first, then the row; the vector
  // counts from 0, hence i - 1.
  for (int i = 1; i <= m.NrOfColumns(); ++i) v[i - 1] = m.Elem1(i, row);
  return v;
}

TDataMatrix AppendDataColumn(const TDataMatrix &m, const TDataVector &v) {
  TDataMatrix r = m;
  // A v longer than m adds rows that hold nothing but their new value; a shorter v leaves the last
  // rows as they were. With two rows of 3 values and a v of 3, the row lengths become 4, 4 and 1.
  if (r.size() < v.size()) r.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) r[i].push_back(v[i]);
  return r;
}

TDataMatrix AppendDataRow(const TDataMatrix &m, std::span<const double> row) {
  // A row that is empty or of another width than row 0 is not an error: the matrix comes back
  // without it, so a caller that must know has to compare the row counts.
  if (row.empty() || (!m.empty() && m[0].size() != row.size())) return m;
  TDataMatrix r = CopyDataMatrix(m);
  r.emplace_back(row.begin(), row.end());
  return r;
}

TDataMatrix StackDataMatrices(const TDataMatrix &a, const TDataMatrix &b) {
  if (b.empty() || b[0].empty()) return a;
  // Widths are compared by row 0 only, and a mismatch returns a alone. When a has no rows the
  // result is the rows of b, cut to the width of its first row.
  if (!a.empty() && a[0].size() != b[0].size()) return a;
  TDataMatrix r = CopyDataMatrix(a);
  const TDataMatrix rb = CopyDataMatrix(b);
  r.insert(r.end(), rb.begin(), rb.end());
  return r;
}

void InsertDataVector(const TDataVector &ins, TDataVector &v, int pos) {
  // A position equal to the size is allowed and appends at the end.
  if (pos < 0 || static_cast<size_t>(pos) > v.size())
    OutOfRange("InsertDataVector", "position " + std::to_string(pos) + " outside 0.." + std::to_string(v.size()));
  v.insert(v.begin() + pos, ins.begin(), ins.end());
}

void DeleteDataRow(int row, TDataMatrix &m) {
  if (row < 0 || static_cast<size_t>(row) >= m.size()) return;
  m.erase(m.begin() + row);
}

TDataMatrix DeleteDataRows(const TDataMatrix &m, const TDataMatrix &idx) {
  std::vector<double> listed;
  // The row numbers come in one of two shapes: two or more rows, read down their first value, or a
  // single row of two or more values, read across. Any other shape, a single value included, gives
  // an empty matrix and not a copy of m.
  if (idx.size() >= 2) {
    for (const TDataVector &r : idx) {
      if (r.empty()) return {};
      listed.push_back(r[0]);
    }
  } else if (idx.size() == 1 && idx[0].size() >= 2) {
    listed = idx[0];
  } else {
    return {};
  }
  const size_t cols = RectColumns("DeleteDataRows", m);
  // Marking the rows first, instead of erasing one at a time, keeps the listed numbers valid
  // throughout: they may come in any order and repeat. Numbers outside the matrix are passed over,
  // unlike in SelectDataRows.
  std::vector<uint8_t> drop(m.size(), 0);
  for (double x : listed) {
    const double t = std::trunc(x);
    if (t >= 0.0 && t < static_cast<double>(m.size())) drop[static_cast<size_t>(t)] = 1;
  }
  TDataMatrix r;
  for (size_t i = 0; i < m.size(); ++i)
    if (!drop[i]) r.emplace_back(m[i].begin(), m[i].begin() + static_cast<ptrdiff_t>(cols));
  return r;
}

TDataMatrix SelectDataRows(const TDataMatrix &m, std::span<const double> rows) {
  TDataMatrix r;
  r.reserve(rows.size());
  // Rows come out in the order listed and as often as listed, so 2, 0, 2 gives three rows. Each is
  // taken at its full length, without a check that the widths agree.
  for (double x : rows) r.push_back(m[CheckedIndex("SelectDataRows", x, m.size(), "row")]);
  return r;
}

TDataVector GatherElements(const TDataVector &v, std::span<const double> idx) {
  TDataVector r;
  r.reserve(idx.size());
  for (double x : idx) r.push_back(v[CheckedIndex("GatherElements", x, v.size(), "position")]);
  return r;
}

TDataVector RemoveIndexedElements(const TDataVector &v, std::span<const double> idx) {
  std::vector<double> sorted(idx.begin(), idx.end());
  std::sort(sorted.begin(), sorted.end());
  TDataVector r;
  // Positions must match exactly, with no truncation here: 1.5 removes nothing, and numbers
  // outside the vector have no effect. Sorting the list first is what binary_search needs.
  for (size_t i = 0; i < v.size(); ++i)
    if (!std::binary_search(sorted.begin(), sorted.end(), static_cast<double>(i))) r.push_back(v[i]);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Search and comparison

namespace {
enum class Op { LT, LE, GT, GE, EQ, None };

// The match is case-sensitive. Any other text becomes None, for which CompareOp gives false and
// the Where functions give an empty result.
Op ParseOp(std::string_view op) {
  if (op == "LT") return Op::LT;
  if (op == "LE") return Op::LE;
  if (op == "GT") return Op::GT;
  if (op == "GE") return Op::GE;
  if (op == "EQ") return Op::EQ;
  return Op::None;
}

inline bool Apply(Op op, double v, double x) {
  switch (op) {
  case Op::LT: return v < x;
  case Op::LE: return v <= x;
  // GT and GE are the negations of LE and LT, so a NaN on either side makes them true while LT and
  // LE are false. Writing v > x instead would change which elements the Where functions select.
  case Op::GT: return !(v <= x);
  case Op::GE: return !(v < x);
  // The tolerance matters only for small values: from 1 up, neighbouring doubles lie farther apart
  // than 1e-16, so there only equal values pass.
  case Op::EQ: return std::fabs(v - x) < 1e-16;
  case Op::None: break;
  }
  return false;
}
} // namespace

bool CompareOp(std::string_view op, double v, double x) { return Apply(ParseOp(op), v, x); }

TDataVector WhereVector(const TDataVector &v, std::string_view op, double x) {
  const Op o = ParseOp(op);
  TDataVector idx;
  if (o == Op::None) return idx;
  // Positions count from 0 and are stored as doubles, the form GatherElements and SelectDataRows
  // take.
  for (size_t i = 0; i < v.size(); ++i)
    if (Apply(o, v[i], x)) idx.push_back(static_cast<double>(i));
  return idx;
}

TDataMatrix WhereMatrix(const TDataMatrix &m, std::string_view op, double x) {
  const Op o = ParseOp(op);
  TDataMatrix idx;
  if (o == Op::None) return idx;
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < m[i].size(); ++j)
      if (Apply(o, m[i][j], x)) idx.push_back({static_cast<double>(i), static_cast<double>(j)});
  return idx;
}

TMaskVector FindValueIndices(const TDataVector &v, double x) {
  TMaskVector idx;
  // This tolerance is far wider than that of the EQ operator: 1.000001 is found when looking for
  // 1, which WhereVector with EQ would not report.
  for (size_t i = 0; i < v.size(); ++i)
    if (std::fabs(v[i] - x) < 1e-5) idx.push_back(static_cast<int32_t>(i));
  return idx;
}

TDataVector FindDataRows(const TDataMatrix &m, std::span<const double> row) {
  TDataVector idx;
  for (size_t r = 0; r < m.size(); ++r) {
    // Longer rows are skipped, but a shorter one is compared over its own length only, so a row of
    // m that equals the start of the wanted row counts as a hit.
    if (m[r].size() > row.size()) continue;
    long double sum = 0.0L;
    for (size_t j = 0; j < m[r].size(); ++j) sum += std::fabs(m[r][j] - row[j]);
    // The limit applies to the sum of the absolute differences over the row, not to each value.
    if (sum < 1e-7L) idx.push_back(static_cast<double>(r));
  }
  return idx;
}

// Finds the first row that begins with v; values after that are not compared. An empty v therefore
// matches the first row that is not empty, and -1 means no match.
int FindIntegerRow(const TMaskVector &v, const TMaskMatrix &l) {
  for (size_t r = 0; r < l.size(); ++r) {
    if (l[r].empty() || l[r].size() < v.size()) continue;
    if (std::equal(v.begin(), v.end(), l[r].begin())) return static_cast<int>(r);
  }
  return -1;
}

bool SameDataMatrix(const TDataMatrix &a, const TDataMatrix &b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  if (a[0].size() != b[0].size()) return false;
  // Every row pair must agree in length before the loops below, which index b by the row lengths
  // of a.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].size() != b[i].size()) return false;
  // Each column is compared on its own scale, the spread of its values in both matrices (their
  // largest magnitude for a constant column), so that data in any units match alike.
  const size_t width = a[0].size();
  for (size_t j = 0; j < width; ++j) {
    // Example: a column running from 0 to 1000 across both matrices has scale 1000 and tolerates a
    // difference of 1e-4; a column that is 5 throughout has no spread, takes scale 5 and tolerates
    // 5e-7.
    double lo = a[0][j], hi = a[0][j], top = 0;
    for (const TDataMatrix *m : {&a, &b})
      for (const TDataVector &row : *m)
        if (j < row.size()) lo = std::min(lo, row[j]), hi = std::max(hi, row[j]), top = std::max(top, std::fabs(row[j]));
    const double scale = hi - lo > 0 ? hi - lo : top;
    // The comparison is <= so that an all-zero column, whose scale is 0, still matches, and it is
    // negated so that a NaN difference counts as unequal.
    for (size_t i = 0; i < a.size(); ++i)
      if (j < a[i].size() && !(std::fabs(a[i][j] - b[i][j]) <= 1e-7 * scale)) return false;
  }
  // Values beyond the width of row 0 have no column scale and must be equal exactly.
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = width; j < a[i].size(); ++j)
      if (!(a[i][j] == b[i][j])) return false;
  return true;
}

bool SameCoordinate(double a, double b) { return a == b; }

// Meant for a coordinate held in memory set against the same one read back from a file with 16
// decimals. Where both magnitudes are below kLossySize, only exact equality counts.
bool SameStoredCoordinate(double a, double b) {
  if (a == b) return true;
  // Only values less than half a unit of the 16th decimal apart can round to one text.
  if (!(std::fabs(a - b) < 1e-16) || std::max(std::fabs(a), std::fabs(b)) < kLossySize) return false;
  std::string ta, tb;
  vcl::detail::FloatToText(ta, a, vcl::TFloatFormat::ffFixed, 18, 16, '.', "");
  vcl::detail::FloatToText(tb, b, vcl::TFloatFormat::ffFixed, 18, 16, '.', "");
  long double v = 0;
  // Sharing a text is not enough: one of the two must be the very value that text reads back as.
  // Two values that merely round to the same text, neither of them its reading, stay different.
  if (ta != tb || !oxmat_internal::ParseFileField(ta, v)) return false;
  return static_cast<double>(v) == a || static_cast<double>(v) == b;
}

bool SamePoint(const TDataVector &a, const TDataVector &b) {
  if (a.size() != b.size()) return false;
  // Starts at 1: the first element is not compared, so two vectors that differ only there are the
  // same point.
  for (size_t i = 1; i < a.size(); ++i)
    if (!SameStoredCoordinate(a[i], b[i])) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sums, means and spreads

double SumValues(std::span<const double> a) {
  long double s = 0.0L;
  for (double x : a) {
    // One missing value makes the whole sum missing. An empty span leaves the sum at its start
    // value of 0.
    if (IsMissing(x)) return MissingValue;
    s += x;
  }
  return SafeValue(static_cast<double>(s));
}

int64_t SumIntegers(std::span<const int32_t> a) {
  // The 64-bit total is needed because two large 32-bit values already exceed the 32-bit range.
  int64_t s = 0;
  for (int32_t x : a) s += x;
  return s;
}

double MeanOf(std::span<const double> a) {
  // An empty span has mean 0, not MissingValue; Median treats it the other way.
  if (a.empty()) return 0.0;
  const double s = SumValues(a);
  if (IsMissing(s)) return MissingValue;
  return static_cast<double>(static_cast<long double>(s) / a.size());
}

namespace {
// Two passes: the mean, then the sum of squared deviations (both in extended precision).
bool MeanAndSquares(std::span<const double> a, long double &mean, long double &ss) {
  long double s = 0.0L;
  for (double x : a) {
    // On false neither output has been written, so the callers must test the result before using
    // them.
    if (IsMissing(x)) return false;
    s += x;
  }
  // Needs at least one value; each caller deals with an empty span before calling.
  mean = s / a.size();
  ss = 0.0L;
  for (double x : a) ss += (x - mean) * (x - mean);
  return true;
}
} // namespace

double StdDevOf(std::span<const double> a) {
  if (a.size() <= 1) return a.size() == 1 && IsMissing(a[0]) ? MissingValue : 0.0;
  long double mean, ss;
  if (!MeanAndSquares(a, mean, ss)) return MissingValue;
  // Divides by n - 1. For 2, 4, 6 the mean is 4, the squares add up to 8, 8 / 2 = 4 and the result
  // is 2.
  return SafeValue(static_cast<double>(std::sqrt(ss / (a.size() - 1))));
}

void MeanAndVariance(std::span<const double> a, double &mean, double &variance) {
  if (a.empty()) {
    mean = 0.0;
    return;
  }
  long double m, ss;
  if (!MeanAndSquares(a, m, ss)) {
    mean = variance = MissingValue;
    return;
  }
  mean = static_cast<double>(m);
  // A single value would give 0 / 0 here, so its variance is set to 0. A single missing value has
  // already returned above.
  variance = a.size() == 1 ? 0.0 : SafeValue(static_cast<double>(ss / (a.size() - 1)));
}

TDataVector RowSums(const TDataMatrix &m) {
  const size_t cols = RectColumns("RowSums", m);
  TDataVector v;
  v.reserve(m.size());
  for (const TDataVector &row : m) v.push_back(SumValues(std::span<const double>(row.data(), cols)));
  return v;
}

TDataVector ColumnSums(const TDataMatrix &m) {
  const size_t cols = RectColumns("ColumnSums", m);
  TDataVector v(cols);
  for (size_t j = 0; j < cols; ++j) v[j] = SumValues(ColumnOf(m, j, 0));
  return v;
}

namespace {
// better(x, best) says whether x replaces best, so ties keep the earlier value. One missing value
// makes the column's result missing and ends its scan. Reading m[0][j] is within bounds because a
// matrix without rows has width 0 and never enters the loop.
template <class Better>
TDataVector ColumnExtremes(const char *routine, const TDataMatrix &m, Better better) {
  const size_t cols = RectColumns(routine, m);
  TDataVector v(cols);
  for (size_t j = 0; j < cols; ++j) {
    double best = m[0][j];
    for (size_t i = 0; i < m.size() && !IsMissing(best); ++i) {
      if (IsMissing(m[i][j])) best = MissingValue;
      else if (better(m[i][j], best)) best = m[i][j];
    }
    v[j] = IsMissing(best) ? MissingValue : best;
  }
  return v;
}
} // namespace

TDataVector ColumnMaxima(const TDataMatrix &m) {
  return ColumnExtremes("ColumnMaxima", m, [](double a, double b) { return a > b; });
}

TDataVector ColumnMinima(const TDataMatrix &m) {
  return ColumnExtremes("ColumnMinima", m, [](double a, double b) { return a < b; });
}

TDataMatrix ColumnMeansAsRow(const TDataMatrix &m) {
  const size_t cols = RectColumns("ColumnMeansAsRow", m);
  TDataVector v(cols);
  for (size_t j = 0; j < cols; ++j) v[j] = MeanOf(ColumnOf(m, j, 0));
  return {v};
}

// start leaves out leading columns and leading rows alike. With start 1, column 0 keeps the result
// 0 and column 2 is averaged from row 1 down. A negative start counts as 0. ColumnStdDevsFrom
// works the same way.
TDataVector ColumnMeansFrom(const TDataMatrix &m, int start) {
  const size_t cols = RectColumns("ColumnMeansFrom", m);
  TDataVector v(cols, 0.0);
  const size_t s = static_cast<size_t>(std::max(start, 0));
  for (size_t j = s; j < cols; ++j) v[j] = MeanOf(ColumnOf(m, j, s));
  return v;
}

TDataVector ColumnStdDevsFrom(const TDataMatrix &m, int start) {
  const size_t cols = RectColumns("ColumnStdDevsFrom", m);
  TDataVector v(cols, 0.0);
  const size_t s = static_cast<size_t>(std::max(start, 0));
  for (size_t j = s; j < cols; ++j) v[j] = StdDevOf(ColumnOf(m, j, s));
  return v;
}

double Median(std::span<const double> a) {
  if (a.empty() || AnyMissing(a)) return MissingValue;
  std::vector<double> s(a.begin(), a.end());
  std::sort(s.begin(), s.end());
  const size_t n = s.size();
  // 1-based position (n + 1) / 2: a whole number for odd n, halfway between two for even n.
  if (n % 2 == 1) return s[n / 2];
  // Adding in long double keeps the halfway value from being rounded before the division. For 1,
  // 2, 3, 10 the middle pair is s[1] and s[2], giving 2.5.
  return static_cast<double>((static_cast<long double>(s[n / 2 - 1]) + s[n / 2]) / 2);
}

TDataMatrix AbsDataMatrix(const TDataMatrix &m) {
  const size_t cols = RectColumns("AbsDataMatrix", m);
  TDataMatrix r(m.size(), TDataVector(cols));
  // The missing test comes before fabs so that the marker is passed on as it is and not as its
  // magnitude.
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < cols; ++j) r[i][j] = IsMissing(m[i][j]) ? MissingValue : std::fabs(m[i][j]);
  return r;
}

TDataMatrix AddScaledDataMatrix(const TDataMatrix &a, const TDataMatrix &b, double x) {
  // Computes a + x * b over the rows and columns both matrices have; what either has beyond that
  // is dropped.
  const size_t rows = std::min(a.size(), b.size());
  if (rows == 0) return {};
  const size_t cols = std::min(a[0].size(), b[0].size());
  TDataMatrix r(rows, TDataVector(cols));
  for (size_t i = 0; i < rows; ++i) {
    if (a[i].size() < cols || b[i].size() < cols)
      OutOfRange("AddScaledDataMatrix", "row " + std::to_string(i) + " is shorter than row 0");
    for (size_t j = 0; j < cols; ++j) r[i][j] = SafeAdd(a[i][j], SafeMultiply(x, b[i][j]));
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Sorting and permutation

namespace {
// Stable order: every value that is not missing, ascending, then the missing ones as they came.
std::vector<int32_t> SortedOrder(std::span<const double> a) {
  std::vector<int32_t> order(a.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&a](int32_t i, int32_t j) {
    const bool mi = IsMissing(a[i]), mj = IsMissing(a[j]);
    // Two missing values compare as equal, which keeps this a valid strict ordering and lets the
    // stable sort leave them in their original order.
    if (mi || mj) return !mi && mj;
    return a[i] < a[j];
  });
  return order;
}
} // namespace

void SortValues(std::span<double> a) {
  const std::vector<int32_t> order = SortedOrder(a);
  // The values are read from a copy because a is overwritten while the order still refers to the
  // old positions.
  const std::vector<double> copy(a.begin(), a.end());
  for (size_t k = 0; k < a.size(); ++k) a[k] = copy[order[k]];
}

void SortWithIndex(std::span<double> a, TMaskVector &pos) {
  const std::vector<int32_t> order = SortedOrder(a);
  const std::vector<double> copy(a.begin(), a.end());
  // pos counts from 1 and slot 0 is not written by the sort. For 30, 10, 20 the values become 10,
  // 20, 30 and pos[1..3] holds 2, 3, 1, the old places. A pos that is already longer keeps its
  // length and its tail.
  if (pos.size() < a.size() + 1) pos.resize(a.size() + 1, 0);
  for (size_t k = 0; k < a.size(); ++k) {
    a[k] = copy[order[k]];
    pos[k + 1] = order[k] + 1;
  }
}

TMaskVector RandomPermutation(int n, std::mt19937 &rng) {
  if (n <= 0) return {};
  TDataVector u(static_cast<size_t>(n));
  // 53 random bits from two draws of the 32-bit engine: uniform in [0, 1).
  for (double &x : u) {
    // hi keeps 27 bits and lo 26, joined into 53, the precision of a double. hi is drawn first;
    // swapping the draws or changing their number would change the permutation each seed gives.
    const uint64_t hi = rng() >> 5, lo = rng() >> 6;
    x = static_cast<double>((hi << 26) | lo) * 0x1.0p-53;
  }
  TMaskVector pos;
  SortWithIndex(u, pos);
  // The permutation is the sorting order of n random numbers: the numbers 1 to n, each once. pos
  // started empty, so it has exactly n + 1 slots, and dropping slot 0 leaves n.
  return TMaskVector(pos.begin() + 1, pos.end());
}

TMaskVector RandomPermutation(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  return RandomPermutation(n, rng);
}

int CeilLog2(int64_t n) {
  // Finds the smallest k with 2^k >= n: 5 gives 3, 8 gives 3, and 1 or less gives 0. The loop
  // above 2^62 ends at 63, since shifting a signed 64-bit 1 that far is no longer a value it can
  // hold.
  int k = 0;
  while (k < 63 && (int64_t{1} << k) < n) ++k;
  return k;
}

// ---------------------------------------------------------------------------------------------
// Coding and mixture transformation

double CodeValue(double x, double lo, double hi) {
  // Maps lo..hi onto -1..1: with limits 10 and 20, 15 becomes 0 and 20 becomes 1. Equal limits
  // would divide by zero and give MissingValue instead.
  if (IsMissing(x) || IsMissing(lo) || IsMissing(hi) || hi == lo) return MissingValue;
  return SafeValue(static_cast<double>(2.0L * (static_cast<long double>(x) - lo) / (static_cast<long double>(hi) - lo) - 1.0L));
}

double DecodeValue(double c, double lo, double hi) {
  // The inverse of CodeValue: with limits 10 and 20, 0.5 becomes 10 + 10 * 1.5 / 2 = 17.5. Equal
  // limits are fine here and give that limit; codes outside -1..1 extrapolate.
  if (IsMissing(c) || IsMissing(lo) || IsMissing(hi)) return MissingValue;
  return SafeValue(static_cast<double>(lo + (static_cast<long double>(hi) - lo) * (static_cast<long double>(c) + 1.0L) / 2.0L));
}

TDataVector TransformComponents(const TDataMatrix &t, const TDataVector &x, const TDataVector &idx) {
  if (t.empty() || x.empty() || idx.empty()) return {};
  // Sums read x and results go to y, so a component already replaced does not feed into later
  // rows. With t = {1,1},{0,2}, idx = 0, 2 and x = 3, 9, 4, y[0] is 3 + 4 = 7, y[2] is 2 * 4 = 8,
  // and the unlisted 9 stays.
  TDataVector y = x;
  for (size_t i = 0; i < t.size(); ++i) {
    // A row of t without an entry in idx is given -1, which CheckedIndex always rejects, so too
    // many rows throw.
    const size_t target = CheckedIndex("TransformComponents", i < idx.size() ? idx[i] : -1.0, x.size(), "component");
    long double sum = 0.0L;
    bool missing = false;
    const size_t terms = std::min(t[i].size(), idx.size());
    for (size_t j = 0; j < terms; ++j) {
      const double xj = x[CheckedIndex("TransformComponents", idx[j], x.size(), "component")];
      // A missing component makes the result missing even where its coefficient is 0.
      if (IsMissing(xj) || IsMissing(t[i][j])) missing = true;
      sum += static_cast<long double>(t[i][j]) * xj;
    }
    y[target] = missing ? MissingValue : SafeValue(static_cast<double>(sum));
  }
  return y;
}

// ---------------------------------------------------------------------------------------------
// Linear algebra and conversions

void DataMatrixToReal2D(const TDataMatrix &m, alglib::real_2d_array &a) {
  const size_t cols = RectColumns("DataMatrixToReal2D", m);
  a.setlength(static_cast<alglib::ae_int_t>(m.size()), static_cast<alglib::ae_int_t>(cols));
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < cols; ++j) a[i][j] = m[i][j];
}

TDataMatrix Real2DToDataMatrix(const alglib::real_2d_array &a) {
  TDataMatrix m(static_cast<size_t>(a.rows()), TDataVector(static_cast<size_t>(a.cols())));
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < m[i].size(); ++j) m[i][j] = a[i][j];
  return m;
}

TDataMatrix TransposeDataMatrix(const TDataMatrix &m) {
  if (m.empty() || m[0].empty()) return {};
  alglib::real_2d_array a, b;
  DataMatrixToReal2D(m, a);
  // The library routine writes into storage that must already have the swapped dimensions.
  b.setlength(a.cols(), a.rows());
  alglib::rmatrixtranspose(a.rows(), a.cols(), a, 0, 0, b, 0, 0);
  return Real2DToDataMatrix(b);
}

TDataMatrix MultiplyDataMatrices(const TDataMatrix &a, const TDataMatrix &b) {
  if (a.empty() || b.empty() || a[0].empty() || b[0].empty()) return {};
  // Factors that do not fit give an empty matrix, not an exception.
  if (a[0].size() != b.size()) return {};
  alglib::real_2d_array ra, rb, rc;
  DataMatrixToReal2D(a, ra);
  DataMatrixToReal2D(b, rb);
  const alglib::ae_int_t m = ra.rows(), k = ra.cols(), n = rb.cols();
  rc.setlength(m, n);
  // Plain product: factor 1, neither matrix transposed, and 0 for the old content of rc, which is
  // therefore not used.
  alglib::rmatrixgemm(m, n, k, 1.0, ra, 0, 0, 0, rb, 0, 0, 0, 0.0, rc, 0, 0);
  TDataMatrix r = Real2DToDataMatrix(rc);
  // A product element built from a missing element is missing, not a number computed from the
  // marker.
  std::vector<uint8_t> rowMissing(static_cast<size_t>(m), 0), colMissing(static_cast<size_t>(n), 0);
  // Element (i, j) uses the whole of row i of a and column j of b, so one missing input spoils a
  // full row or column of the product. A missing a[0][1] makes product row 0 missing and leaves
  // row 1 alone.
  for (alglib::ae_int_t i = 0; i < m; ++i)
    for (alglib::ae_int_t j = 0; j < k; ++j)
      if (IsMissing(ra[i][j])) rowMissing[i] = 1;
  for (alglib::ae_int_t i = 0; i < k; ++i)
    for (alglib::ae_int_t j = 0; j < n; ++j)
      if (IsMissing(rb[i][j])) colMissing[j] = 1;
  for (size_t i = 0; i < r.size(); ++i)
    for (size_t j = 0; j < r[i].size(); ++j)
      if (rowMissing[i] || colMissing[j] || IsMissing(r[i][j])) r[i][j] = MissingValue;
  return r;
}

bool InvertDataMatrix(const TDataMatrix &m, TMatInvReport &rep, TDataMatrix &r) {
  // Both outputs are reset before any check, so on false r is empty and holds nothing from an
  // earlier call.
  r.clear();
  rep = TMatInvReport();
  if (m.empty() || m[0].size() != m.size()) return false;
  Matrix a = Matrix::FromDataMatrix(m);
  if (!a.Invert(&rep)) return false;
  r = a.ToDataMatrix();
  return true;
}

void InvertWithRidge(Matrix &m, double &det, bool &failed, bool &ridged) {
  failed = false;
  ridged = false;
  // The determinant has to be taken first, because a successful Invert replaces m by its inverse.
  det = m.Determinant();
  if (m.Invert()) return;
  // The second try starts from m after the failed Invert, so it relies on that failure leaving the
  // elements of m as they were.
  Matrix r = m;
  const int n = std::min(r.NrOfRows(), r.NrOfColumns());
  for (int i = 0; i < n; ++i) r.At0(i, i) += 1e-6;
  ridged = true;
  // From here det belongs to the matrix with 1e-6 added to its diagonal, not to the one passed in;
  // ridged tells the caller so.
  det = r.Determinant();
  if (r.Invert()) {
    // m receives the inverse only on success. When the second try fails as well, both ridged and
    // failed are true.
    m = std::move(r);
    return;
  }
  failed = true;
}

namespace {
double VariantToDouble(const QVariant &v) {
  if (!v.isValid() || v.isNull()) return MissingValue;
  switch (v.typeId()) {
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Bool:
    return SafeValue(v.toDouble());
  case QMetaType::QString:
    return SafeValue(static_cast<double>(StrToFloatAny(v.toString().toStdString())));
  // Types not listed above, nested lists and dates among them, become MissingValue without an
  // error.
  default:
    return MissingValue;
  }
}
} // namespace

TDataMatrix VariantToDataMatrix(const QVariant &v) {
  if (v.typeId() != QMetaType::QVariantList) return {};
  const QVariantList outer = v.toList();
  if (outer.size() < 2) return {};
  // The last outer element is left out, and so is the last cell of each row, matching the extra
  // empty row and column DataMatrixToVariant adds: a 3 by 3 list gives a 2 by 2 matrix.
  const size_t rows = static_cast<size_t>(outer.size() - 1);
  TDataMatrix m(rows);
  if (outer[0].typeId() == QMetaType::QVariantList) {
    const qsizetype cols = outer[0].toList().size() - 1;
    if (cols <= 0) return {};
    for (size_t i = 0; i < rows; ++i) {
      const QVariantList row = outer[static_cast<qsizetype>(i)].toList();
      m[i].resize(static_cast<size_t>(cols));
      // The first row fixes the width; shorter rows are filled up with MissingValue and longer
      // ones are cut.
      for (qsizetype j = 0; j < cols; ++j) m[i][j] = j < row.size() ? VariantToDouble(row[j]) : MissingValue;
    }
  } else {
    // When the first element is not itself a list, the whole is taken as one column.
    for (size_t i = 0; i < rows; ++i) m[i] = {VariantToDouble(outer[static_cast<qsizetype>(i)])};
  }
  return m;
}

QVariant DataMatrixToVariant(const TDataMatrix &m) {
  const size_t cols = RectColumns("DataMatrixToVariant", m);
  QVariantList outer;
  outer.reserve(static_cast<qsizetype>(m.size() + 1));
  // Runs one row past the matrix, and each row gets one empty cell more, the margin
  // VariantToDataMatrix takes off again. An empty matrix becomes a single row with one empty cell,
  // which reads back as empty.
  for (size_t i = 0; i <= m.size(); ++i) {
    QVariantList row;
    row.reserve(static_cast<qsizetype>(cols + 1));
    for (size_t j = 0; j < cols; ++j) row.append(i < m.size() ? QVariant(m[i][j]) : QVariant());
    row.append(QVariant());
    outer.append(QVariant(row));
  }
  return QVariant(outer);
}

std::string DataVectorToText(const TDataVector &v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += vcl::Format("%g", v[i]);
  }
  s += ']';
  return s;
}
