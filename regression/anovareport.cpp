/*
 * Runs the analysis of variance for a panel, or reuses the last one, and appends its text report
 * to a list of lines. Write drives it all: it refreshes the panel data, analyses them, then writes
 * the factor list, the variance table, the intervals the plot type asks for and two tests of equal
 * variances. The results stay in the panel, where the plots read them; in particular the interval
 * sections store their bounds there, and the last one run decides what is drawn. If the chosen
 * interactions do not suit the data, the report starts over without them.
 */
#include "anovareport.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "outil.h"
#include "oxmat.h"
#include "reportfigures.h"
#include "StdText.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using vcl::Format;

using vcl::Q;
using vcl::S;

// Round brackets matter: with braces this would be a string of two characters, not 73 dashes.
const std::string kDashes(73, '-');
const char *const kAccept = "ПРИЕМА СЕ хипотезата за равенство на дисперсиите, с ниво на значимост %3.3g";
const char *const kReject = "ОТХВЪРЛЯ СЕ хипотезата за равенство на дисперсиите, с ниво на значимост %3.3g";
const char *const kSingle = "   Комбинация с 1 наблюдение ... ";
const char *const kTooFew = "n < 2";
const char *const kNoLevelInterval =
    "Неподходящи данни за изчисляване на доверителните интервали. Недостатъчно степени на свобода.";

// A row of the table: label, sum of squares, degrees of freedom, then the mean square and F with
// its p value when given. A number wider than its column widens it (AppendColumn); one below the
// column's five decimals keeps its significant digits (ReportFigure).
std::string TableRow(const std::string &label, double ss, int df, const double *ms, const double *f, int dfResidual) {
  // A null ms or f leaves its columns out, as for the residual and total rows. The p value also
  // needs positive degrees of freedom on both sides and a positive F; otherwise the row ends at F.
  std::string row = Format("%12s", label);
  AppendColumn(row, ReportFigure(ss, 12, 5));
  AppendColumn(row, Format("%13d", df));
  if (ms) AppendColumn(row, ReportFigure(*ms, 12, 5));
  if (f) {
    AppendColumn(row, ReportFigure(*f, 12, 5));
    if (df > 0 && dfResidual > 0 && *f > 0 && !IsMissing(*f))
      AppendColumn(row, ReportFigure(static_cast<double>(FTail(df, dfResidual, std::fabs(*f))), 12, 5));
  }
  return row;
}

// The columns of the factor list: label, name, number of levels; then the level names.
std::string FactorRow(const std::string &label, const std::string &name, const std::string &levels) {
  std::string row = Format("%12s", label);
  AppendColumn(row, Format("%25s", name));
  return AppendColumn(row, Format("%11s", levels));
}

// "%4.4f" each, or the decimals that tell the three apart (ReportFigures).
std::string Interval(double lower, double centre, double upper) {
  const std::vector<std::string> f = ReportFigures({lower, centre, upper}, 4, 4);
  return Format("%5s", " ") + f[0] + " <= " + f[1] + " <= " + f[2];
}

// The median of v (the middle value, or the mean of the two middle values), by selection.
double MedianOf(const TDataVector &v) {
  // A single missing value makes the median missing; it is not dropped from the count.
  if (v.empty() || std::any_of(v.begin(), v.end(), [](double x) { return IsMissing(x); })) return MissingValue;
  std::vector<double> s(v);
  const size_t n = s.size(), mid = n / 2;
  // After the selection s[mid] is the value a full sort would put there and nothing before it is
  // larger. For an even count the other middle value is therefore the largest of the front part:
  // 5, 1, 4, 2 gives s[2] = 4 and below = 2, so the median is 3.
  std::nth_element(s.begin(), s.begin() + static_cast<long>(mid), s.end());
  if (n % 2 == 1) return s[mid];
  const double below = *std::max_element(s.begin(), s.begin() + static_cast<long>(mid));
  return static_cast<double>((static_cast<long double>(below) + s[mid]) / 2);
}

// Reads element i, or a zero or empty value when the vector is too short, so a result the analysis
// did not fill prints as 0 or blank. It returns a copy and cannot be used to write.
template <class V>
auto At(const V &v, size_t i) -> typename V::value_type {
  return i < v.size() ? v[i] : typename V::value_type{};
}

// Lives for one report and works on the caller's objects through references. a_ is the panel's own
// Anova record, so whatever is assigned to it reaches the plots. K_ and confidence_ are set in
// Write and must be there before the sections that use them run.
class TReport {
public:
  TReport(TDrawPanelData &panel, QStringList &out, double alpha) : p_(panel), a_(panel.Anova), out_(out), alpha_(alpha) {}
  void Write();

private:
  void Line(const std::string &s) { out_ << Q(s); }
  void Heading();
  void Table();
  void LevelIntervals(bool residual);
  void CombinationIntervals(bool residual, bool bonferroni);
  void Bartlett();
  void Levene();
  // Level and factor count from 0, and a name that is not there reads as empty.
  std::string LevelName(size_t level, size_t factor) const {
    return level < a_.LevelNames.size() && factor < a_.LevelNames[level].size() ? a_.LevelNames[level][factor] : std::string();
  }
  std::string Name(int column) const { return S(p_.Names.at(static_cast<size_t>(column))); }
  std::string CombinationHeader(const char *second) const;
  std::string CombinationHead(size_t c) const;
  std::string CombinationTexts(size_t c, const char *separator) const;

  TDrawPanelData &p_;
  an2 &a_;
  QStringList &out_;
  double alpha_;
  int K_ = 0;
  std::string confidence_;
};

// Each factor column is as wide as the factor's name plus 2, so a name of 6 letters gets 8 places.
// CombinationHead uses the same widths, which keeps the rows under their headings. The caller
// names the second column, because it holds the statistic that is not at the centre of the
// interval.
std::string TReport::CombinationHeader(const char *second) const {
  std::string h;
  for (int f = 0; f < K_; ++f) h += Format("%" + std::to_string(p_.Names[static_cast<size_t>(f)].size() + 2) + "s", Name(f));
  return h + Format("%6s%8s%31s", "Брой", second, confidence_);
}

std::string TReport::CombinationHead(size_t c) const {
  std::string h;
  for (int f = 0; f < K_; ++f)
    AppendColumn(h, Format("%" + std::to_string(p_.Names[static_cast<size_t>(f)].size() + 2) + "s",
                           At(a_.CellLevels[c], static_cast<size_t>(f))));
  return h;
}

// The level texts of combination c in factor order; the separator goes before every text but the
// first.
std::string TReport::CombinationTexts(size_t c, const char *separator) const {
  std::string t;
  for (size_t f = 0; f < a_.CellLevels[c].size(); ++f) t += (f ? separator : "") + a_.CellLevels[c][f];
  return t;
}

void TReport::Heading() {
  const int nf = p_.SubgroupCount;
  std::string factors;
  for (int f = 0; f < nf; ++f) factors += (f ? "; " : "") + Name(f);
  Line("            Дисперсионен анализ (ANOVA) за " + Name(nf + p_.DataCount - 1) + " - (" + factors + ")");
  bool anyChecked = false;
  // One kept level is enough to add the attribute title. The filter is asked with attribute and
  // level numbers from 1, while the loops count from 0.
  for (size_t at = 0; at < p_.Attributes.size(); ++at)
    for (size_t l = 0; l < p_.Attributes[at].Levels.size(); ++l)
      anyChecked = anyChecked || p_.LevelFilter.Kept(1, static_cast<int>(at) + 1, static_cast<int>(l) + 1);
  if (anyChecked) Line("            " + S(AttributeTitle(p_)));
  Line(kDashes);
  Line(Format("%12s", "Означение") + Format("%25s", "Име") + Format("%11s", "Бр. нива") + "     " + "Нива");
  for (int f = 0; f < nf; ++f) {
    const int levels = At(a_.FactorLevels, static_cast<size_t>(f));
    std::string names;
    for (int l = 0; l < levels; ++l) names += (l ? "; " : "") + LevelName(static_cast<size_t>(l), static_cast<size_t>(f));
    Line(FactorRow("x" + std::to_string(f + 1), Name(f), std::to_string(levels)) + "     " + names);
  }
  Line(kDashes);
}

void TReport::Table() {
  Line(Format("%12s", "Източник") + Format("%12s", "Суми") + Format("%13s", "Ст. свобода") + Format("%12s", "Дисперсия") +
       Format("%12s", "F") + Format("%12s", "P"));
  // An analysis of one factor has its result in the single fields. They are copied into the
  // per-factor vectors so that the loop below serves both cases; F is the exception and is chosen
  // inside the loop.
  if (K_ == 1) {
    a_.SSFactor = {a_.SSLevels};
    a_.DfFactor = {a_.DfLevels};
    a_.MSFactor = {a_.MSLevels};
  }
  for (int i = 0; i < K_; ++i) {
    const double ms = At(a_.MSFactor, static_cast<size_t>(i));
    const double f = K_ == 1 ? a_.F : At(a_.FFactor, static_cast<size_t>(i));
    Line(TableRow("x" + std::to_string(i + 1), At(a_.SSFactor, static_cast<size_t>(i)), At(a_.DfFactor, static_cast<size_t>(i)),
                  &ms, &f, a_.DfResidual));
  }
  if (K_ > 1) {
    size_t pair = 0;
    // The pair number advances in the loop header, so it also moves on past pairs that are
    // skipped. For three factors x1*x2, x1*x3 and x2*x3 are 0, 1 and 2, the order the interaction
    // plot uses too.
    for (int i = 1; i < K_; ++i)
      for (int j = i + 1; j <= K_; ++j, ++pair) {
        if (At(a_.InterSelect, pair) != 1) continue;
        const double ms = At(a_.MSInter, pair), f = At(a_.FInter, pair);
        Line(TableRow("x" + std::to_string(i) + "*" + "x" + std::to_string(j), At(a_.SSInter, pair), At(a_.DfInter, pair), &ms,
                      &f, a_.DfResidual));
      }
    // The residual is split into two rows only when SSLackOfFit is above -1 and the panel does not
    // have exactly two factors. Each part also needs degrees of freedom of its own, and neither
    // gets an F.
    if (a_.SSLackOfFit > -1 && p_.SubgroupCount != 2) {
      if (a_.DfLackOfFit != 0) Line(TableRow("Остатък 1", a_.SSLackOfFit, a_.DfLackOfFit, &a_.MSLackOfFit, nullptr, 0));
      if (a_.DfPureError != 0) Line(TableRow("Остатък 2", a_.SSPureError, a_.DfPureError, &a_.MSPureError, nullptr, 0));
    }
  }
  Line(TableRow("Остатък", a_.Qr, a_.DfResidual, &a_.Sr, nullptr, 0));
  Line(kDashes);
  Line(TableRow("Общо", a_.SSTotal, a_.DfTotal, nullptr, nullptr, 0));

  Line("");
  std::string summary;
  if (a_.Sr > 0) summary = "Остатъчно СКО = " + ReportFigure(std::sqrt(a_.Sr), 0, 5);
  // Written as a negation so that a sum that is not a number also lands here. Both ratios below
  // divide by SSTotal.
  if (!(a_.SSTotal > 0)) {
    // A constant response has no variation to explain.
    summary += "      R-sq не може да бъде изчислен: всички стойности на отклика са равни";
  } else {
    const double rsq = 1 - a_.Qr / a_.SSTotal;
    // The adjusted value compares mean squares instead of sums. With Qr = 20, Sr = 5, SSTotal =
    // 100 and DfTotal = 10, R-sq is 1 - 20/100 = 0.8 and the adjusted one 1 - 5/10 = 0.5. A
    // negative result, or no total degrees of freedom, is shown as 0.
    double adj = a_.DfTotal >= 1 ? 1 - a_.Sr / (a_.SSTotal / a_.DfTotal) : -1;
    if (adj < 0) adj = 0;
    summary += "      R-sq = " + ReportFigure(rsq, 0, 5) + "      R-sq (adj) = " + ReportFigure(adj, 0, 5);
  }
  Line(summary);
  if (const std::string left = LeftOutRowsNotice(Name(p_.SubgroupCount + p_.DataCount - 1), p_.DroppedRows, p_.ResponseBelowBlank);
      !left.empty())
    Line(left);
}

// Intervals of the level means: t of each level's own n - 1 degrees of freedom and its own
// variance, or of the residual degrees of freedom and the residual mean square.
void TReport::LevelIntervals(bool residual) {
  Line("Доверителни интервали за средната стойност по всяко факторно ниво:");
  Line(residual ? "Доверителните интервали са построени на база на остатъчното СКО."
                : "Доверителните интервали са построени на база на стандартното отклонение");
  if (!residual) Line("за всяко ниво на факторите.");
  Line(Format("%10s%7s%10s%12s%31s", "Ниво", "Брой", "Средно", "Дисперсия", confidence_));
  // Without a positive residual mean square and residual degrees of freedom no quantile is asked
  // for, and the bounds below stay at the mean.
  const bool defined = a_.Sr > 0 && a_.DfResidual > 0;
  const long double tResidual = defined ? StudentQuantile(a_.DfResidual, alpha_ / 2) : 0;
  for (int f = 0; f < K_; ++f) {
    Line(Name(f));
    const int levels = At(a_.FactorLevels, static_cast<size_t>(f));
    const size_t F = static_cast<size_t>(f);
    // The factor's level means are read against each other: the column tells them apart.
    std::vector<double> means;
    // All means of the factor are gathered before any row is written, because the number of
    // decimals depends on the whole column.
    for (int l = 0; l < levels; ++l) {
      const size_t L = static_cast<size_t>(l);
      means.push_back(L < a_.LevelMeans.size() ? At(a_.LevelMeans[L], F) : 0);
    }
    const FiguresAmong meanFigures(means, 10, 5);
    for (int l = 0; l < levels; ++l) {
      const size_t L = static_cast<size_t>(l);
      const int n = L < a_.LevelSizeMatrix.size() ? At(a_.LevelSizeMatrix[L], F) : 0;
      const double mean = means[L];
      const double var = L < a_.LevelVariances.size() ? At(a_.LevelVariances[L], F) : 0;
      // A level of fewer than two observations has no spread of its own: no interval.
      const bool interval = residual || n >= 2;
      double lower = mean, upper = mean;
      if (!interval) {
        lower = upper = MissingValue;
      } else if (defined && n > 0) {
        // Own-variance intervals need a quantile per level, as n differs; the residual one is the
        // same for all and is computed once above.
        const long double t = residual ? tResidual : StudentQuantile(n - 1, alpha_ / 2);
        // The absolute value keeps the half-width positive whichever sign the quantile has. A
        // variance of 4 with 16 observations gives t times sqrt(4/16), that is 0.5 t.
        const double h = static_cast<double>(std::fabs(t) * std::sqrt((residual ? a_.Sr : var) / n));
        lower = mean - h;
        upper = mean + h;
      }
      // The mean with the decimals that tell it from the other levels' and from its interval's ends.
      std::string row = Format("%10s", LevelName(L, F));
      AppendColumn(row, Format("%7d", n));
      AppendColumn(row, meanFigures.Figure(L, {lower, upper}));
      AppendColumn(row, ReportFigure(var, 12, 5));
      if (!interval) {
        // Its figures, then the reason in place of the interval; the other levels go on.
        Line(row);
        row = kNoLevelInterval;
      } else {
        row += Interval(lower, mean, upper);
      }
      Line(row);
      // The bounds go back to the panel for the interval bars. A second call, with the residual
      // mean square, overwrites those of the first, so it has to come later when the plot is built
      // on the residual. LevelHigh must have the same shape as LevelLow, since only the latter is
      // checked.
      if (L < a_.LevelLow.size() && F < a_.LevelLow[L].size()) {
        a_.LevelLow[L][F] = lower;
        a_.LevelHigh[L][F] = upper;
      }
    }
  }
}

// Writes a row for each combination and replaces both bound tables by one column with a row per
// combination, dropping the level bounds stored earlier. With bonferroni the interval is that of
// the standard deviation, otherwise that of the mean; residual matters only for the latter.
void TReport::CombinationIntervals(bool residual, bool bonferroni) {
  const size_t M = p_.AnovaCells.size();
  // Starting from MissingValue leaves combinations of fewer than two observations without a bar in
  // the plot, as the loop skips them before it stores anything.
  a_.LevelLow.assign(M, TDataVector(1, MissingValue));
  a_.LevelHigh.assign(M, TDataVector(1, MissingValue));
  if (bonferroni) {
    Line("Доверителни интервали на Бонферони:");
  } else {
    Line("Доверителни интервали за средната стойност по всяка комбинация:");
    Line(residual ? "Доверителните интервали са построени на база на остатъчното СКО."
                  : "Доверителните интервали са построени на база на стандартното отклонение");
    if (!residual) Line("за всяка комбинация от нива на факторите.");
  }
  Line(CombinationHeader(bonferroni ? "Средно" : "СКО"));
  const long double tResidual = a_.DfResidual > 0 ? StudentQuantile(a_.DfResidual, alpha_ / 2) : 0;
  for (size_t c = 0; c < M; ++c) {
    const TDataVector &v = p_.AnovaCells[c];
    const int n = static_cast<int>(v.size());
    std::string row = CombinationHead(c);
    AppendColumn(row, Format("%6d", n));
    if (n < 2) {
      Line(row + kSingle);
      continue;
    }
    const double m = MeanOf(v), s = StdDevOf(v);
    double lower, upper;
    if (bonferroni) {
      // The error level is divided among the M combinations and the two tails: alpha = 0.05 with 5
      // combinations leaves 0.005 for each tail. The lower bound divides by q1 and the upper by
      // q2, so q1 has to be the larger quantile, the one with the small probability above it.
      const double q1 = static_cast<double>(ChiSquareQuantile(n - 1, alpha_ / (2.0 * M)));
      const double q2 = static_cast<double>(ChiSquareQuantile(n - 1, 1 - alpha_ / (2.0 * M)));
      lower = std::sqrt(s * s * (n - 1) / q1);
      upper = std::sqrt(s * s * (n - 1) / q2);
      // The interval surrounds the standard deviation, so the column before it shows the mean; in
      // the other branch the two change places.
      AppendColumn(row, ReportFigure(m, 8, 3)) += Interval(lower, s, upper);
    } else {
      const long double t = residual ? tResidual : StudentQuantile(n - 1, alpha_ / 2);
      const double h = static_cast<double>(std::fabs(t) * std::sqrt((residual ? a_.Sr : s * s) / n));
      lower = m - h;
      upper = m + h;
      AppendColumn(row, ReportFigure(s, 8, 3)) += Interval(lower, m, upper);
    }
    Line(row);
    a_.LevelLow[c][0] = lower;
    a_.LevelHigh[c][0] = upper;
  }
}

// Compares the logarithm of the pooled variance with those of the separate ones. Every combination
// is listed with its standard deviation before the method decides whether the statistic can be
// given, so the reader sees which one prevents it.
void TReport::Bartlett() {
  Line("");
  Line("----- Тест на Бартлет: -----");
  Line("");
  const size_t K = p_.AnovaCells.size();
  if (K < 2) {
    Line("Намерена е само една комбинация от нива. Статистиката на Бартлет не може да бъде изчислена");
    return;
  }
  // Over the combinations, A sums (n - 1) ln s², B sums 1/(n - 1) and pooled sums (n - 1) s².
  long double A = 0, B = 0, pooled = 0;
  bool complete = true, off = false;
  int N = 0;
  for (size_t c = 0; c < K; ++c) {
    const TDataVector &v = p_.AnovaCells[c];
    const int n = static_cast<int>(v.size());
    N += n;
    const std::string head =
        "Стандартното отклонение за комбинация " + std::to_string(c + 1) + " - (" + CombinationTexts(c, ", ") + ")";
    if (n < 2) {
      // Without a spread of its own the combination cannot enter the test; the others are listed.
      Line(head + ": " + kTooFew);
      complete = false;
      continue;
    }
    const double s = StdDevOf(v);
    Line(head + " е равно на " + vcl::FloatToStr(s));
    // A zero deviation has no finite logarithm and would spoil A, so it rules the test out, but
    // the listing goes on to the end.
    if (s > 0) {
      A += (n - 1) * std::log(static_cast<long double>(s) * s);
      B += 1.0L / (n - 1);
      pooled += static_cast<long double>(n - 1) * s * s;
    } else {
      Line("*** Теста на Бартлет няма да може да се изчисли.");
      off = true;
    }
  }
  if (off) return;
  const int dfWithin = N - static_cast<int>(K);
  // A skipped combination adds to N but not to the sums, so the degrees of freedom would not fit
  // them; nothing is computed from an incomplete set.
  if (!complete || dfWithin <= 0 || pooled <= 0) {
    Line("Поради липса на достатъчно повторения за някои от комбинациите, тази статистика не може да бъде изчислена");
    return;
  }
  const long double sp2 = pooled / dfWithin;
  // The denominator corrects for small groups. Two combinations of 3 observations with variances 1
  // and 4 give pooled = 10, dfWithin = 4, sp2 = 2.5, A = 2.773 and B = 1; the numerator is 0.893,
  // the denominator 1.25 and the statistic about 0.714, with 1 degree of freedom.
  const long double chi = (dfWithin * std::log(sp2) - A) / (1 + (B - 1.0L / dfWithin) / (3.0L * (K - 1)));
  const double p = static_cast<double>(ChiSquareTail(static_cast<int>(K) - 1, chi));
  Line(Format("Статистика на Бартлет: %8.5g ; p = %8.5g", static_cast<double>(chi), p));
  Line(Format(p >= alpha_ ? kAccept : kReject, alpha_));
}

// An analysis of variance on the absolute deviations from the centre of each combination, done at
// once for two centres. One pass collects the sums; the notes are settled before any division.
void TReport::Levene() {
  Line("");
  Line("----- Тест на Левен: -----");
  Line("");
  const size_t K = p_.AnovaCells.size();
  // Sums of the absolute deviations from each combination's mean (index 0) and median (1).
  long double total[2] = {0, 0}, squares[2] = {0, 0}, between[2] = {0, 0};
  int N = 0;
  std::string note;
  for (size_t c = 0; c < K; ++c) {
    const TDataVector &v = p_.AnovaCells[c];
    if (v.empty()) {
      note = "*** Групи с нулев размер";
      break;
    }
    const double centre[2] = {MeanOf(v), MedianOf(v)};
    for (int k = 0; k < 2; ++k) {
      long double sum = 0;
      for (double x : v) {
        const long double z = std::fabs(x - centre[k]);
        sum += z;
        squares[k] += z * z;
      }
      total[k] += sum;
      // For each centre, squares holds the sum of z² and between the sum over the combinations of
      // (sum of z)²/n. Their difference is the spread within the combinations, so no second pass
      // is needed.
      between[k] += sum * sum / static_cast<long double>(v.size());
    }
    N += static_cast<int>(v.size());
  }
  // A later note replaces an earlier one. These two conditions also keep the divisors positive:
  // more than one combination for df1, more observations than combinations for df2.
  if (K == 1) note = "*** Намерена е само една комбинация";
  if (static_cast<int>(K) >= N) note = "*** Няма повтарящи се комбинации";
  // No spread of the deviations within the combinations (W would divide by 0): a within sum of
  // squares at the rounding of the total's, whatever the unit of the data.
  if (note.empty() && !(std::fabs(squares[0] - between[0]) > 1e-12L * squares[0])) note = "*** Неподходящи данни";
  if (!note.empty()) {
    Line(note);
    return;
  }
  const int df1 = static_cast<int>(K) - 1, df2 = N - static_cast<int>(K);
  for (int k = 0; k < 2; ++k) {
    const long double s = total[k] * total[k] / N;
    // Example with the combinations 1, 2, 3 and 0, 3, 6, where mean and median agree: the
    // deviations sum to 2 and 6, so s = 64/6 = 10.667, between = 13.333 and squares = 20. W is
    // (2.667/1) / (6.667/4) = 1.6.
    const double w = static_cast<double>(((between[k] - s) / df1) / ((squares[k] - between[k]) / df2));
    const double p = static_cast<double>(FTail(df1, df2, w));
    Line(Format(k == 0 ? "Статистика на Левен (средно): %8.5g ; p = %8.5g" : "Статистика на Левен (медиана): %8.5g; p = %8.5g",
                w, p));
    Line(Format(p > alpha_ ? kAccept : kReject, alpha_));
    if (k == 0) Line("");
  }
}

// Order matters throughout: the data are refreshed before their version is compared, the analysis
// comes before any section, and the interval sections that depend on the plot type follow the
// general one, so that their bounds are the ones left for the plot.
void TReport::Write() {
  FillDrawPanelData(p_);
  const int nf = p_.SubgroupCount;
  // Copied now because a_ is replaced after the analysis. An empty selection becomes one zero per
  // pair of factors, 3 for three factors, so that it can be compared with the stored one.
  TMaskVector select = a_.InterSelect;
  if (select.empty()) select.assign(static_cast<size_t>(std::max(0, nf * (nf - 1) / 2)), 0);
  // Marks where this report begins in the caller's list; a restart removes only what was added
  // after it.
  const qsizetype start = out_.size();
  // Choosing a pair again discards the old notice; while all pairs are off it is repeated at the
  // head of the report.
  if (std::any_of(select.begin(), select.end(), [](int32_t v) { return v != 0; }))
    p_.AnovaNote.clear();
  else
    out_ << p_.AnovaNote;
  // Reuse needs the same data version, the same chosen pairs and level means that are still there.
  const bool again = p_.AnalysedVersion >= 0 && p_.AnalysedVersion == p_.FilledVersion && p_.AnalysedSelect == select &&
                     !a_.LevelMeans.empty();
  if (again) {
    // The same analysis: only the bounds the text writes start afresh.
    for (TDataMatrix *m : {&a_.LevelLow, &a_.LevelHigh}) {
      // The previous report may have left a table of one column per combination here, so the shape
      // of the level means is restored before LevelIntervals writes into it.
      m->assign(a_.LevelMeans.size(), TDataVector());
      for (size_t l = 0; l < a_.LevelMeans.size(); ++l) (*m)[l].assign(a_.LevelMeans[l].size(), 0.0);
    }
  } else {
    // Marked as not analysed first, so that an early return below cannot leave a version that
    // looks reusable. The cleared level means also stop the plot from showing the previous result.
    p_.AnalysedVersion = -1;
    a_.LevelTexts.clear();
    a_.Y.clear();
    a_.LevelMeans.clear();
    p_.AnovaCells.clear();
    if (p_.RowCount == 0 || p_.Texts.empty() || p_.Values.empty()) {
      Line("Недостатъчно данни");
      return;
    }
    an2 input;
    input.Y = p_.Values.back();
    // The panel's level texts are lent to the analysis (a million rows cost more to copy than to
    // analyse) and taken back after it.
    input.LevelTexts = std::move(p_.Texts);
    input.LevelCoding = p_.TextCoding;  // the codes of these texts, when an analysis made them
    input.InterSelect = select;
    an2 result;
    const bool analysed = AnalyzeVariance(std::move(input), result);
    p_.AnovaCells = analysed ? AnovaCellValues(result) : TDataMatrix();
    // After a failure the texts are taken back from input, which relies on AnalyzeVariance leaving
    // them there when it returns false.
    p_.Texts = std::move(analysed ? result.LevelTexts : input.LevelTexts);
    p_.TextCoding = analysed ? result.LevelCoding : nullptr;
    // A vector that has been moved from has unspecified content; clearing it makes the record
    // stored in the panel definite.
    result.LevelTexts.clear();
    if (p_.Texts.size() != static_cast<size_t>(p_.RowCount)) p_.FilledVersion = -1;  // read again next time
    if (!analysed) {
      Line(AnovaInputErrorText);
      return;
    }
    a_ = std::move(result);
    p_.AnalysedVersion = p_.FilledVersion;
    p_.AnalysedSelect = select;
  }
  bool anyPair = false;
  // Reads the selection of the finished analysis, not the local copy, as that is the one the
  // results belong to.
  for (int32_t v : a_.InterSelect) anyPair = anyPair || v != 0;
  bool unfit = false;
  for (const char *code : {"AN10", "AN11", "AN12", "AN13", "AN14"}) unfit = unfit || a_.Messages.find(code) != std::string::npos;
  if (unfit && anyPair) {
    // The design cannot carry the chosen interactions: they are switched off and the report is
    // that of the analysis without them, headed by the notice and the lines that name the cause,
    // which stay while the pairs stay off and the data stay the same. Nothing else is written first.
    QStringList note{QStringLiteral("*** Поради неподходящи данни, взаимодействията се изключват")};
    for (const QString &m : Q(a_.Messages).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      for (const char *code : {"AN10", "AN11", "AN12", "AN13", "AN14"})
        if (m.contains(QLatin1String(code))) {
          note << m;
          break;
        }
    note << QString();
    out_.erase(out_.begin() + start, out_.end());
    // The selection is cleared and the note stored before the call, since the new pass reads both.
    // The changed selection forces a new analysis, and with no pair chosen that pass does not come
    // back here as long as the analysis keeps the selection it is given.
    std::fill(a_.InterSelect.begin(), a_.InterSelect.end(), 0);
    p_.AnovaNote = note;
    Write();
    return;
  }
  K_ = a_.FactorCount;

  Heading();
  Table();
  // The interval plots carry the confidence level in their title.
  const int suffix = p_.PlotType.indexOf(QStringLiteral("; "));
  // The label of an earlier report is cut off before the new one is added; otherwise each report
  // would lengthen the plot type, and with it the plot title.
  if (suffix >= 0) p_.PlotType.truncate(suffix);
  confidence_ = S(ConfidenceLabel(alpha_));
  if (p_.PlotType.contains(QStringLiteral("нива")) || p_.PlotType.contains(QStringLiteral("комбинации")))
    p_.PlotType += QStringLiteral("; ") + Q(confidence_);
  // Extended only after the plot type has taken the bare label, because the longer text is the
  // heading of the interval column.
  confidence_ += "Доверителен интервал";
  const std::string type = LowerCaseText(S(p_.PlotType));

  Line("");
  // Written for every plot type when there are variances. The sections after it depend on words in
  // the type; all but the Bonferroni test look in the lower-cased text.
  if (!a_.LevelVariances.empty()) LevelIntervals(false);
  Line("");
  if (type.find("комбинации") != std::string::npos && type.find("индивидуално") != std::string::npos)
    CombinationIntervals(false, false);
  Line("");
  if (type.find("нива") != std::string::npos && type.find("остатъчно") != std::string::npos && !a_.LevelVariances.empty())
    LevelIntervals(true);
  Line("");
  if (type.find("комбинации") != std::string::npos && type.find("остатъчно") != std::string::npos)
    CombinationIntervals(true, false);
  if (p_.PlotType.contains(QStringLiteral("Бонферони")) && !a_.LevelVariances.empty()) CombinationIntervals(false, true);
  Bartlett();
  Levene();
  Line("");
  if (!a_.Messages.empty()) {
    Line("*** Съобщения");
    for (const QString &m : Q(a_.Messages).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) out_ << m;
  }
}

} // namespace

// An alpha of 0.05 gives 95% and 0.001 gives 99.9%, padded to four places before the percent sign
// and followed by a space.
QString ConfidenceLabel(double alpha) { return QString::fromStdString(Format("%4.6g%% ", (1 - alpha) * 100)); }

// Lines are appended to report and what it already holds is kept. The panel is changed as well:
// its data, analysis, bounds, note and plot type are brought up to date, so call this before
// DrawAnovaPanel.
void WriteAnovaReport(TDrawPanelData &panel, QStringList &report, double alpha) {
  TReport(panel, report, alpha).Write();
}
