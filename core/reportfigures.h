#pragma once
// The figures of the reports. A report prints its quantities in fields of fixed decimals
// ("%12.5f", "%4.4f", "%18.8f"); a quantity below a field's resolution (a variance in metres
// squared, a sum of squares of readings that differ in the fifth digit) would read as zeros
// there, so such a field gives it significant digits instead. Counts, degrees of freedom and
// percentages are not figures of this kind and keep their own formats. Texts use vcl::Format with
// the process-wide decimal separator.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A figure of a report in a field of fixed decimals ("%12.5f", "%4.4f", "%18.8f"): the fixed
// text "%<width>.<decimals>f" when it gives v to within half a unit of v's fourth significant
// digit (0.5 as "0.500", 1234.5 as "1234.50"); otherwise, a value below the field's resolution,
// "%<width>.<p>g" with p = max(4, decimals) significant digits, so that a variance of 4.7e-11
// reads "4.733E-011" in an "%18.8f" field instead of "0.00000000" and 0.012466 reads "0.01247"
// in a "%4.4f" field instead of "0.0125". 0, MissingValue and values that are not finite keep the fixed text. width 0
// means no width ("%.5f").
std::string ReportFigure(double v, int width, int decimals);

// Figures that are read against each other, such as the limits and the centre of an interval
// ("L <= c <= U") or the order statistics of a sample, in the order given. When the field's
// decimals leave two figures next to each other in value less than two significant digits of
// their difference, or the largest figure fewer than four significant digits, the figures take
// the decimals that give both (at most 15 significant digits of the largest), each at least its
// own four significant digits: fixed notation from 1e-4 up ("0.103527 <= 0.103540 <= 0.103552"
// where "%4.4f" wrote 0.1035 three times), "%g" of the same resolution below
// ("1.2489E-008 <= 1.2521E-008"). Figures closer than 1e-10 of the largest count as equal.
// Otherwise each figure is ReportFigure's. Figures that are missing or not finite take no part in
// the choice and keep the fixed text.
std::vector<std::string> ReportFigures(std::initializer_list<double> values, int width, int decimals);
// The same for a number of figures known at run time.
std::vector<std::string> ReportFigures(const std::vector<double> &values, int width, int decimals);

// ReportFigures of a set that stays the same (the means of the levels of a factor) with a few
// figures of each member's own added (its interval's ends), for many members: the set is sorted
// once, so that a member's figure costs a search of the set instead of a sort and a text for each
// figure of it.
class FiguresAmong {
public:
  FiguresAmong(const std::vector<double> &set, int width, int decimals);
  // ReportFigures(set followed by own, width, decimals)[i].
  std::string Figure(size_t i, std::initializer_list<double> own) const;

private:
  std::vector<double> set_, sorted_;  // the set as given; its figures that are finite, in order
  std::vector<std::pair<double, size_t>> gaps_;  // sorted_[j] - sorted_[j - 1] and j, in order
  double largest_ = 0;  // the largest magnitude of the set
  int width_, decimals_;
};

// The numbers of an axis's ticks in a fixed format ("%4.2f"): as ReportFigures, but the largest
// number asks for no more decimals than it needs for its own four significant digits, so that
// ticks 0, 0.5, .., 2 keep "%4.2f" ("0.50"); ticks a step of 0.0001 apart take the decimals that
// tell them apart ("0.00020") and ticks below 1e-4 general notation. A tick that misses 0 by the
// rounding of the additions that made it (within 1e-10 of the largest) reads as 0.
std::vector<std::string> TickFigures(const std::vector<double> &values, int width, int decimals);

// A figure in a field "%<width>.<decimals>f" that its fixed text overflows (2386336.4 in
// "%10.3f"): the text within the width that keeps the most of it, at least max(4, decimals)
// significant digits (what "%<width>.<decimals>g" keeps, and four where that keeps fewer). Fewer
// decimals, down to none, while that many digits remain ("2386336.40", "199944630"); else general
// notation with as many significant digits as fit ("1.2346E010" for 12345678901.5), with the
// exponent's digits as FloatToStr writes them where the three of "%g" leave no room; a number
// that even so exceeds the width keeps max(4, decimals) significant digits ("%<width>.<p>g": R-sq
// 0.95136 in "%5.5f"). A fixed text that fits, a value that is not finite and MissingValue keep
// the fixed text.
std::string WidthFigure(double v, int width, int decimals);

// A figure in a column of a table whose fields follow each other without a separator (the
// optimisation log's "%11.4f" fields): ReportFigure's text, kept at least one blank apart from the
// field before it within its width where four significant digits allow. A fixed text that fills
// the width (123456.7891 in "%11.4f") takes fewer decimals, down to none, while it keeps four
// significant digits (" 123456.789"); a number still too wide takes as many significant digits as
// fit, at least four, in general notation (12345678901.5 gives " 1.2346E010"), with the exponent's
// digits as FloatToStr writes them where the three of "%g" leave no room (-1.2346e-5 gives
// " -1.2346E-5", where "%11.4g" fills the width with "-1.235E-005"). Where even that fills the
// width the text is returned as it is, and the caller joins the fields with AppendColumn (outil.h),
// which puts a blank between them.
std::string ColumnFigure(double v, int width, int decimals);

// True when text, a fixed rendering of v, gives v to within half a unit of v's fourth significant
// digit; always for 0, MissingValue and values that are not finite.
bool KeepsFourSignificantDigits(const std::string &text, double v);
