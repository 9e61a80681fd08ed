#pragma once
// Shared types of the whole system, the missing-value marker and its tests, safe arithmetic,
// the one conversion of text to numbers, and the small text, vector and matrix routines that
// the numerical core and the windows share.
//
// Vectors are 0-based; vectors that carry the variables of a model keep variable k at index k
// (element 0 carries no variable). Matrices are vectors of rows; rows may differ in length and a
// routine that needs a column count takes it from row 0.
//
// Texts are UTF-8 in memory. Routines that return an array build a fresh one; a routine that
// changes an array in place takes it by non-const reference.

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "SysUtils.h"

class Matrix;
class QVariant;
namespace alglib {
class real_2d_array;
}

using TDataVector = std::vector<double>;
using TDataMatrix = std::vector<TDataVector>;
using TMaskVector = std::vector<int32_t>;
using TMaskMatrix = std::vector<TMaskVector>;
using TStringsVector = std::vector<std::string>;
using TStringSMatrix = std::vector<TStringsVector>;
using TBoolVector = std::vector<uint8_t>;
using TBoolMatrix = std::vector<TBoolVector>;

// Marks an empty cell, a text that is not a number and an undefined result.
inline constexpr double MissingValue = -1234567890.0;
inline constexpr int32_t MissingInt = -1234567890;
// Values of 1e304 or more count as missing.
inline constexpr double OverflowValue = 1e304;

// Element k of v, or fallback when k lies outside v.
template <class Index>
double ValueOr(const TDataVector &v, Index k, double fallback = 0) {
  if constexpr (std::is_signed_v<Index>) {
    if (k < 0) return fallback;
  }
  return static_cast<size_t>(k) < v.size() ? v[static_cast<size_t>(k)] : fallback;
}
template <class Index>
double ValueOrMissing(const TDataVector &v, Index k) {
  return ValueOr(v, k, MissingValue);
}

// ---------------------------------------------------------------------------------------------
// Tests on one value. None allocates or raises.

// True for NaN, both infinities, MissingValue (within 1e-15, which near -1.2e9 is equality)
// and every value >= 1e304. Finite values of -1e304 and below are not missing.
inline bool IsMissing(double x) {
  // One test on the exponent bits covers NaN and both infinities.
  if ((std::bit_cast<uint64_t>(x) & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL) return true;
  return x == MissingValue || x >= OverflowValue;
}
// Exponent bits all ones and mantissa not zero.
bool IsNaNValue(double x);
// Exponent bits all ones and mantissa zero (either sign).
bool IsInfiniteValue(double x);
// |x - MissingValue| < 1e-15 (in effect exact equality with the marker).
bool IsMissingMarker(double x);
// x >= 1e304.
bool IsOverflowValue(double x);

// ---------------------------------------------------------------------------------------------
// Comparisons.

// |a - b| < 1e-15.
bool IsSameNumber(double a, double b);
// |a - b| <= 1e-16.
bool IsEqualValue(double a, double b);
// |a - b| > 1e-16.
bool IsNotEqualValue(double a, double b);
// |x - y| > tol.
bool DiffersBy(double x, double y, double tol);
// 1 when x > 1e-20, -1 when x < -1e-20, otherwise 0.
int SignTol(long double x);

// ---------------------------------------------------------------------------------------------
// Safe arithmetic: MissingValue when an operand is missing (IsMissing); otherwise the operation
// in extended precision rounded to a double. A result that overflows the double range (or
// reaches 1e304) is MissingValue as well, so no infinity ever comes back.

double SafeDivide(double x, double y);   // also MissingValue for y = 0
double SafeMultiply(double x, double y);
double SafeAdd(double x, double y);
double SafeSubtract(double x, double y);
double SafeSquare(double x);
double SafeSqrt(double x);               // also MissingValue for x < 0
// x itself, or MissingValue when x is missing (NaN, infinities, >= 1e304).
double SafeValue(double x);
// x itself, or the quiet NaN (bit pattern 0xFFF8000000000000) when x is missing.
double MissingToNaN(double x);

// ---------------------------------------------------------------------------------------------
// Conversion of text to numbers.

// The one conversion of user and file text into a number. Accepts leading blanks (character 32
// only), an optional sign, digits with an optional decimal separator ('.' or ','; digits are
// optional on either side, so "." and "-." read 0), and an optional exponent ("e" or "E", an
// optional sign, at least one digit). Nothing may follow. When the first parse fails at a '.' or
// a ',', that one character is exchanged for the other and the text parsed again, so "1,5" and
// "1.5" both give 1.5 while "1.234,5" does not convert. Hexadecimal, "inf" and "nan" are not
// numbers. Never raises: a text that does not convert, the empty text included, or whose value
// overflows the extended range, gives MissingValue. Texts of up to 19 significant digits give
// the correctly rounded extended value; longer ones a value within a few units of the last
// extended place that rounds to the same double as the correctly rounded extended value.
long double StrToFloatAny(std::string_view s);
// StrToFloatAny truncated toward zero; MissingInt when the text does not convert or the value
// lies outside the 32-bit range.
int32_t StrToIntAny(std::string_view s);
// x = StrToFloatAny(s) rounded to a double; status 3 when x is missing, else 0.
void StrToFloatStatus(std::string_view s, double &x, int &status);
// n = StrToFloatAny(s) rounded to the nearest integer, halves to even; status 3 (and n =
// MissingInt) when the text does not convert, the value is missing or lies outside the 32-bit
// range; else status 0.
void StrToIntStatus(std::string_view s, int32_t &n, int &status);
// StrToFloatAny(s) is not missing.
bool IsNumber(std::string_view s);
// The number as FloatToStr writes it (general layout, the process-wide decimal separator), with
// as few significant digits as StrToFloatAny and a correctly rounding reader need to read back
// the very same double: 15 when they do (the FloatToStr text itself, "1.979", "0.1"), else 16
// or 17. The text that numbers
// handed to a table or written into a model text carry. Infinities and NaN are written as
// FloatToStr writes them ("INF", "-INF", "NAN").
std::string FloatToStrExact(double x);
// The text after the first '=' of s; empty when s holds no '='.
std::string ValueAfterEquals(std::string_view s);
// StrToFloatAny of the text after the first '='; MissingValue when s holds no '='.
double NumberAfterEquals(std::string_view s);

// ---------------------------------------------------------------------------------------------
// Text routines (case-sensitive unless said otherwise; texts are UTF-8).

// s with the 30 Bulgarian capitals of "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЪЮЯ" and the 26 Latin capitals
// replaced by their small letters; every other character (Ё, Ы, Э included) is kept. Does not
// depend on the locale.
std::string LowerCaseText(std::string_view s);
// LowerCaseText(sub) occurs in LowerCaseText(s). An empty sub occurs nowhere.
bool ContainsNoCase(std::string_view sub, std::string_view s);
// sub occurs in s. An empty sub occurs nowhere.
bool ContainsStr(std::string_view sub, std::string_view s);
// Deletes every blank (character 32 only; tabs stay).
void RemoveSpaces(std::string &s);
// RemoveSpaces on a copy.
std::string StripSpaces(std::string_view s);
// Every occurrence of oldText replaced by newText, left to right, case-sensitive; an empty
// oldText leaves s unchanged.
std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
// vcl::FormatList(fmt, args) with every "NAN" replaced by "n\a". Raises vcl::EConvertError as
// FormatList does.
std::string FormatNA(std::string_view fmt, std::span<const vcl::FormatArg> args);
template <class... A>
std::string FormatNA(std::string_view fmt, const A &...args) {
  const vcl::FormatArg list[] = {vcl::FormatArg(args)..., vcl::FormatArg(0)};
  return FormatNA(fmt, std::span<const vcl::FormatArg>(list, sizeof...(A)));
}
// Splits s at every sep, keeping empty fields; the rest after the last separator is always the
// final field, so "a\t\tb\t" gives "a", "", "b", "" and the empty text gives one empty field.
TStringsVector SplitString(std::string_view s, char sep);
void SwapStrings(std::string &a, std::string &b);
void SwapIntegers(int32_t &a, int32_t &b);
// The largest string by byte-wise comparison (the first of equal ones); empty for an empty a.
std::string MaxString(const TStringsVector &a);
// Ascending byte-wise sort, stable.
void SortStrings(TStringsVector &a);

// ---------------------------------------------------------------------------------------------
// Vectors and matrices.
//
// Row and column numbers are 0-based unless said otherwise. An index that the caller passes
// (a row, a column, a position, an entry of an index list) is checked: one outside the array
// raises std::out_of_range with a message naming the routine, never a read out of bounds.
// Routines that need the column count of a matrix take it from row 0; a later row that is too
// short for that count raises std::out_of_range as well. Sums, means, spreads and the other
// numeric results pass MissingValue through: a result that depends on a missing element is
// MissingValue, never a finite number computed from the marker.

// Construction and filling.
TDataVector NewFilledVector(int n, double x);           // n elements (none for n <= 0), each x
void FillDataVector(TDataVector &v, double x);           // every existing element := x
void FillDataMatrix(TDataMatrix &m, double x);           // every existing element := x
void ClearMaskVector(TMaskVector &v);                    // every element := 0
TDataMatrix IdentityDataMatrix(int n);                   // n x n identity
// Every element multiplied by x; missing elements stay missing, except that x = 0 clears the
// matrix to zeros without resizing it.
void ScaleDataMatrix(TDataMatrix &m, double x);
TDataVector ArrayToDataVector(std::span<const double> a);
// Deep copy as a rectangular matrix: m.size() rows of m[0].size() columns.
TDataMatrix CopyDataMatrix(const TDataMatrix &m);
void IncValue(double &x);                                // x := x + 1

// Rows and columns.
// Copy of row `row`; empty when row lies outside the matrix.
TDataVector DataMatrixRow(const TDataMatrix &m, int row);
// v[i] = m[i][col] for every row; empty when m is empty or col lies outside row 0. A later row
// without that column gives MissingValue there.
TDataVector DataMatrixColumn(const TDataMatrix &m, int col);
// v[i] = m[i][col] for every row; raises std::out_of_range when a row has no column col.
TDataVector ExtractDataColumn(const TDataMatrix &m, int col);
// v[i - 1] = m.Elem1(i, row) for i = 1..m.NrOfColumns(); `row` is 1-based; empty when row lies
// outside 1..m.NrOfRows().
TDataVector MatrixRowToDataVector(const Matrix &m, int row);
// Copy of m grown to v.size() rows when v is longer (new rows start empty); v[i] is appended to
// row i; rows beyond v stay as they were.
TDataMatrix AppendDataColumn(const TDataMatrix &m, const TDataVector &v);
// Copy of m with `row` added as the last row when row is not empty and m is empty or has as
// many columns (row 0) as row; otherwise the copy of m unchanged. The result is rectangular.
TDataMatrix AppendDataRow(const TDataMatrix &m, std::span<const double> row);
// Rows of a followed by rows of b, rectangular with the column count of a (of b when a is
// empty). A copy of a when b is empty, b's row 0 is empty, or the column counts differ.
TDataMatrix StackDataMatrices(const TDataMatrix &a, const TDataMatrix &b);
// v := v[0..pos-1] + ins + v[pos..]; pos in 0..v.size(), else std::out_of_range.
void InsertDataVector(const TDataVector &ins, TDataVector &v, int pos);
// Removes row `row`; nothing happens when row lies outside the matrix.
void DeleteDataRow(int row, TDataMatrix &m);
// idx lists row numbers either as a column (two or more rows, the number in element 0 of each)
// or as one row of two or more values; any other shape, a single number included, gives an
// empty result. The result holds, in order, the rows of m whose number is not listed, each
// with m[0].size() columns. Listed numbers that name no row select nothing.
TDataMatrix DeleteDataRows(const TDataMatrix &m, const TDataMatrix &idx);
// r[k] = copy of m[trunc(rows[k])]; std::out_of_range for a number that names no row.
TDataMatrix SelectDataRows(const TDataMatrix &m, std::span<const double> rows);
// r[i] = v[trunc(idx[i])]; std::out_of_range for a position outside v.
TDataVector GatherElements(const TDataVector &v, std::span<const double> idx);
// The elements v[i] whose position i does not occur in idx (exact equality), order kept.
TDataVector RemoveIndexedElements(const TDataVector &v, std::span<const double> idx);

// Search and comparison.
// The selector texts "LT", "LE", "GT", "GE", "EQ" (upper case, exact): v < x, v <= x,
// not v <= x, not v < x, |v - x| < 1e-16. Any other text selects nothing (false).
bool CompareOp(std::string_view op, double v, double x);
// Positions i (as doubles, ascending) with CompareOp(op, v[i], x).
TDataVector WhereVector(const TDataVector &v, std::string_view op, double x);
// One row {i, j} for every element with CompareOp(op, m[i][j], x), in row-major order.
TDataMatrix WhereMatrix(const TDataMatrix &m, std::string_view op, double x);
// Positions i with |v[i] - x| < 1e-5.
TMaskVector FindValueIndices(const TDataVector &v, double x);
// Numbers of the rows r of m with sum over j of |m[r][j] - row[j]| below 1e-7 (over m[r]'s own
// length); a row of m longer than `row` does not match.
TDataVector FindDataRows(const TDataMatrix &m, std::span<const double> row);
// Index of the first non-empty row of l whose first v.size() elements equal v (sum of absolute
// differences below 1e-7); rows shorter than v do not match; -1 when none.
int FindIntegerRow(const TMaskVector &v, const TMaskMatrix &l);
// Same row count, same length of row 0 (an empty matrix counting as -1) and every element of a
// within 1e-7 of b's at the same place, relative to the spread of its column in both matrices (to
// the column's largest magnitude when it is constant; elements beyond row 0's length must be
// equal); rows of different length differ; two empty matrices are the same.
bool SameDataMatrix(const TDataMatrix &a, const TDataMatrix &b);
// Equal lengths and SameStoredCoordinate(a[i], b[i]) for i = 1..size-1; element 0 is ignored (a
// point against a row of a numeric file).
bool SamePoint(const TDataVector &a, const TDataVector &b);
// Whether two coordinates are one value: the same double (0 and -0 are). Two doubles however near
// are two points: a variable whose range is a tiny part of its offset (a span of 1e-12 of it)
// keeps its points apart. The files keep every digit of a value, so a coordinate written by this
// program reads back as the same double.
bool SameCoordinate(double a, double b);
// The same for a coordinate read from a file that may have been written with 16 decimals
// ("%25.16f", every numeric file before the writers kept every digit) against a coordinate:
// SameCoordinate, or, where the 16 decimals keep at least 14 significant digits (sizes of
// kLossySize and up), one of the two is the value of a 16-decimal text that the other rounds to
// (the text such a file holds for it: both less than 0.5e-16 apart).
bool SameStoredCoordinate(double a, double b);
inline constexpr double kLossySize = 0.005;

// Sums, means and spreads, accumulated in extended precision. A missing element makes the
// result MissingValue.
double SumValues(std::span<const double> a);              // 0 for an empty array
int64_t SumIntegers(std::span<const int32_t> a);          // 0 for an empty array
double MeanOf(std::span<const double> a);                 // 0 for an empty array
// Sample standard deviation (divisor n - 1) about the mean; 0 for an empty array and for a
// single value.
double StdDevOf(std::span<const double> a);
// Mean and variance (divisor n - 1). An empty array gives mean 0 and leaves variance as it was;
// a single value gives variance 0.
void MeanAndVariance(std::span<const double> a, double &mean, double &variance);
TDataVector RowSums(const TDataMatrix &m);                // v[i] = sum of m[i][j], j < m[0].size()
TDataVector ColumnSums(const TDataMatrix &m);             // v[j] = sum over rows, j < m[0].size()
TDataVector ColumnMaxima(const TDataMatrix &m);
TDataVector ColumnMinima(const TDataMatrix &m);
// 1 x m[0].size() matrix of column means (MeanOf of each column).
TDataMatrix ColumnMeansAsRow(const TDataMatrix &m);
// v has m[0].size() elements; v[j] for j >= start is the mean (standard deviation) of m[i][j]
// over the rows i >= start, v[j] for j < start is 0. For tables whose row 0 and column 0 carry
// no data.
TDataVector ColumnMeansFrom(const TDataMatrix &m, int start);
TDataVector ColumnStdDevsFrom(const TDataMatrix &m, int start);
// Median of a sorted copy: the value at 1-based position (n + 1) / 2, interpolated between the
// two neighbours when that position is fractional; MissingValue for an empty array.
double Median(std::span<const double> a);
// Element-wise absolute values, rectangular with m[0].size() columns.
TDataMatrix AbsDataMatrix(const TDataMatrix &m);
// r[i][j] = a[i][j] + x * b[i][j] over the smaller row count and the smaller length of row 0.
TDataMatrix AddScaledDataMatrix(const TDataMatrix &a, const TDataMatrix &b, double x);

// Sorting and permutation. The sorts are stable and O(n log n). Missing values (IsMissing:
// the marker, NaN, infinities, values >= 1e304) come after every other value, keeping their own
// values and their original order.
void SortValues(std::span<double> a);
// Sorts a as SortValues; pos[k] for k = 1..n receives the 1-based position, before sorting, of
// the k-th value of the sorted order (pos is enlarged to n + 1 elements when shorter; pos[0] is
// left alone). Among equal values the earlier one comes first.
void SortWithIndex(std::span<double> a, TMaskVector &pos);
// A random permutation of 1..n (empty for n <= 0): n uniform numbers in [0, 1) drawn from rng
// are sorted with SortWithIndex and p[i] is the position, before sorting, of the (i+1)-th
// smallest. The caller owns the random source, so a seeded engine repeats the permutation.
TMaskVector RandomPermutation(int n, std::mt19937 &rng);
// The same with a fresh std::mt19937 seeded with `seed`.
TMaskVector RandomPermutation(int n, uint32_t seed);
// Smallest k >= 0 with 2^k >= n (0 for n <= 1).
int CeilLog2(int64_t n);

// Coding (natural units to [-1, 1]) and mixture transformation.
// 2 (x - lo) / (hi - lo) - 1; MissingValue when an argument is missing or hi = lo.
double CodeValue(double x, double lo, double hi);
// lo + (hi - lo)(c + 1) / 2; MissingValue when an argument is missing.
double DecodeValue(double c, double lo, double hi);
// y = copy of x; then for every row i of t, y[trunc(idx[i])] = sum over j of
// t[i][j] * x[trunc(idx[j])] (j over row i of t, as far as idx reaches), always from x as
// passed. Empty when t, x or idx is empty. Maps mixture pseudo-components to real proportions.
// std::out_of_range when a used entry of idx names no element of x.
TDataVector TransformComponents(const TDataMatrix &t, const TDataVector &x, const TDataVector &idx);

// Linear algebra and conversions (through ALGLIB).
// Transpose (rectangular with m[0].size() columns).
TDataMatrix TransposeDataMatrix(const TDataMatrix &m);
// a b, a.size() x b[0].size(); empty when a or b is empty or a's column count is not b's row
// count. An element of the product that involves a missing element is MissingValue.
TDataMatrix MultiplyDataMatrices(const TDataMatrix &a, const TDataMatrix &b);
// ALGLIB's inversion report: reciprocal condition numbers in the 1-norm and the infinity norm.
struct TMatInvReport {
  double r1 = 0.0;
  double rinf = 0.0;
};
// r = inverse of the square matrix m by LU decomposition. Returns true on success. A matrix
// that is empty, not square, holds a missing element, or is singular (or numerically so, as
// ALGLIB judges it) gives false and an empty r, never a would-be inverse. rep receives the
// reciprocal condition numbers (0 on failure).
bool InvertDataMatrix(const TDataMatrix &m, TMatInvReport &rep, TDataMatrix &r);
// Copy into and out of ALGLIB's matrix (rectangular, the column count of row 0).
void DataMatrixToReal2D(const TDataMatrix &m, alglib::real_2d_array &a);
TDataMatrix Real2DToDataMatrix(const alglib::real_2d_array &a);
// det := determinant of m, and m is inverted in place. When that inversion fails, the matrix as
// passed with 1e-6 added to every diagonal element is used instead (det := its determinant,
// ridged := true) and inverted. failed is true only when this second inversion fails too; m is
// then left as it was passed and det is the ridged matrix's determinant.
void InvertWithRidge(Matrix &m, double &det, bool &failed, bool &ridged);
// The variant array of the automation interface is a QVariantList. A two-dimensional array is
// a QVariantList of rows, each a QVariantList; its bounds [0..rows, 0..cols] mean rows + 1
// lists of cols + 1 elements, and the last row and the last element of every row stay empty
// (an invalid QVariant). VariantToDataMatrix reads rows = (number of lists) - 1 rows and
// cols = (length of list 0) - 1 columns from index 0, so the elements at the high bounds are
// not read; a one-dimensional list of n + 1 values gives n rows of one column. An element that
// is not a number (or is absent) gives MissingValue. The two routines are exact inverses.
TDataMatrix VariantToDataMatrix(const QVariant &v);
QVariant DataMatrixToVariant(const TDataMatrix &m);
// "[" + the values formatted "%g" (vcl::Format) joined by "," + "]"; "[]" for an empty vector.
std::string DataVectorToText(const TDataVector &v);

// ---------------------------------------------------------------------------------------------
// Numeric text files: one vector a line, each value written as Format("%25.16f") (right-aligned
// in 25 characters, 16 decimals, at most 18 significant digits, vcl::DecimalSeparator()) where
// that text reads back as the value, else as the shortest exponent form that does ("1.5E-12",
// right-aligned in 25 characters), so every value reads back as itself; each is followed by one
// TAB; lines end with CR LF. Readers accept CR LF and LF line ends, skip a
// leading UTF-8 byte-order mark, split at TAB and convert fields with StrToFloatAny (so either
// decimal separator reads back). Lines are counted from 0. File names are UTF-8 paths.
//
// Input/output failures raise vcl::EInOutError with a message naming the file, except in
// ReadMatrixText, which returns a status and a message for the caller to show.

// Whether a table of cols x rows cells may be built from a text of `units` characters (bytes of
// a text file, codes of an ".oxt"). Every cell of a full table costs at least one character (its
// separator), so a table much larger than its text has rows of very different lengths (a first
// line of N separators followed by N short lines would take N^2 cells). Readers refuse such a
// text with a message instead of letting the empty cells take all memory; up to a million cells
// are always allowed.
bool TableFitsText(long long cols, long long rows, size_t units);

// Files of these routines are opened only when they are regular files: a FIFO, a device or a
// folder is refused with vcl::EInOutError ("Файлът ... не е обикновен файл ..."), without waiting
// for another process. The writers (and the evaluation database) take turns with other processes
// under a lock of the file; a lock another process holds longer than NumericFileLockWait()
// milliseconds (10 s unless set) raises ENumericFileLocked ("Файлът ... е заключен от друг
// процес"). A lock is waited for in the system's queue of the file's waiters, not by trying again
// now and then: a holder's release hands it to the waiter at once, so readers that come and go
// never keep a writer out for long.
int NumericFileLockWait();
void SetNumericFileLockWait(int milliseconds);
class ENumericFileLocked : public vcl::EInOutError {
public:
  using vcl::EInOutError::EInOutError;
};
// The longest line the readers of numeric files take (4 MiB; a row of ours is about 26 bytes a
// value): a longer line is skipped without being kept whole in memory, and the lines after it
// are read.
inline constexpr std::size_t kLongestNumericLine = std::size_t(4) << 20;

// The field written for x, without its TAB: Format("%25.16f", x) with the current decimal
// separator where that reads back as x, else the shortest exponent form that does (at least
// two digits: "1.0E-20"), right-aligned in 25 characters.
std::string FormatFileValue(double x);
// Appends one line holding every element of v (an empty v writes an empty line) to fileName,
// creating the file when it does not exist. An existing file is never truncated: when it cannot
// be opened for appending, vcl::EInOutError is raised. Nothing happens for an empty file name.
// Every line is whole: the appends of all processes take turns under a lock of the file, each in
// one write; a last line without its line end that has the shape of a line of these writers (the
// cut end of an append that failed on a full disk, or was killed, half-way: whole fields of
// theirs each followed by TAB, then the start of such a field cut inside it) is cut away before
// the append; any other last line without its line end (a row the user typed, a whole line of
// ours that lost only its line end) is kept and ended with CR LF in the same write. An append that fails takes back what it wrote before it raises.
void AppendVectorToFile(const TDataVector &v, const std::string &fileName);
// One line holding v[max(0, first)] .. v[min(last, v.size() - 1)] (an empty line when that range
// is empty); otherwise as AppendVectorToFile.
void AppendVectorRangeToFile(const TDataVector &v, const std::string &fileName, int first, int last);
// The line AppendVectorRangeToFile writes (ended with CR LF), for a writer of its own.
std::string VectorRangeLine(const TDataVector &v, int first, int last);
// One line per row of m (each row with its own length); an empty m only creates the file.
void AppendMatrixToFile(const TDataMatrix &m, const std::string &fileName);

// Reads lines fromLine .. toLine - 1 when both are 0 or more, every line otherwise. m is cleared
// first; each line read gives one row of the values of its non-empty fields (an empty line an
// empty row). status: 1 when no line was taken; otherwise that of the last line taken: -1 when
// one of its fields does not convert (that line gives no row; reading goes on), 0 otherwise.
// vcl::EInOutError when the file cannot be opened or read.
void ReadNumericLines(const std::string &fileName, int fromLine, int toLine, int &status, TDataMatrix &m);
// Reads the whole file into a rectangular matrix: the separator is TAB when the last line holds
// a TAB, the blank otherwise; the column count is the number of fields of the last line (so a
// file of the writers above, whose lines end with TAB, gives one more column, of MissingValue,
// than it has values); one row per line. Each cell is StrToFloatAny of its field, MissingValue
// for an empty, bad or absent field; fields beyond the column count are ignored. Returns false
// when the file cannot be read, or when the matrix would be far larger than the file
// (TableFitsText): m is then empty and message holds "Грешка при четене на " followed by the
// file name (and the reason on a line of its own), for the caller to show. message is cleared
// on success.
bool ReadMatrixText(const std::string &fileName, TDataMatrix &m, std::string &message);
// Reads a numeric text file line by line, in large blocks, as the readers above do: f(line,
// tooLong) for each line (without CR LF; the first without a UTF-8 byte-order mark); a line
// longer than kLongestNumericLine is given empty with tooLong set, never kept whole. f returns
// false to stop. Returns whether the end of the file was reached. vcl::EInOutError when the file
// cannot be opened or read, or is no regular file.
bool ForEachNumericLine(const std::string &fileName, const std::function<bool(std::string_view, bool)> &f);
// Looks point (m + 1 elements, element 0 carrying no variable) up in an evaluation database:
// rows of m coordinates followed by the results of that evaluation. The file is read once,
// line by line. A row whose first m values match (SamePoint) gives result = the rest of the
// row, unless one of those values is missing, in which case the search goes on; a line with a
// field that does not convert, or with no value beyond the coordinates, is skipped, and so is a
// last line without its line end (a row cut short: only whole rows count). After the call: a non-empty result and status 0 is a
// hit; an empty result and status 1 means no row matched; status -1 means there is no such
// file. elapsed receives the time taken, in days (not changed when there is no file). Nothing is
// touched for an empty file name. vcl::EInOutError when the file exists but cannot be read.
void LookupCachedResult(const std::string &fileName, const TDataVector &point, double &elapsed, int &status,
                        TDataVector &result);
// Among lines fromLine .. toLine - 1 (every line when either is negative) finds the row nearest
// to (target[0], target[1]) in the columns round(cols[0]) and round(cols[1]) (0-based), with the
// distance sqrt(((a - target[0]) / scaleX)^2 + ((b - target[1]) / scaleY)^2). row receives all
// values of the nearest line (a field that does not convert gives MissingValue); the first of
// equally near lines wins; lines without those columns, or with a missing value in them, take
// no part. row is cleared first and stays empty when no line qualifies. atEof is 1 when the end
// of the file was reached, else 0. std::out_of_range when target or cols has fewer than two
// elements or a column number is negative; vcl::EInOutError when the file cannot be read.
void FindNearestRowInFile(const std::string &fileName, int fromLine, int toLine, const TDataVector &target,
                          const TDataVector &cols, double scaleX, double scaleY, TDataVector &row, int &atEof);
