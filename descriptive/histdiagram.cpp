/*
 * Computes one histogram with its capability figures and paints it into a cell of a canvas.
 * DrawHistogramDiagram drives the rest: it loads data and settings into a THistRecord, has the
 * statistics computed on it, fills gaps in the overall indices, builds the report and the summary,
 * and then paints. The record is the shared state, so this order matters: the texts and the
 * drawing read what the earlier steps left in it. Painting goes from background to foreground,
 * with a label placer for the texts inside the frame. Too little data ends in a short notice
 * instead of a chart.
 */
#include "histdiagram.h"

#include "LabelPlacer.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "fieldtext.h"
#include "reportfigures.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

using ox::chart::TBkMode;
using ox::chart::TBrushStyle;
using ox::chart::TCanvas;
using ox::chart::TPenMode;
using ox::chart::TPenStyle;

namespace {

// The text of a scale field: four decimals, or, from 1e15 on, where fixed notation would give way
// to an exponent form of 18 digits, the 15 significant digits of FloatToStr ("1.23456789012346E20").
std::string ScaleText(double v) { return std::fabs(v) < 1e15 ? vcl::Format("%4.4f", v) : FieldNumberText(v); }

// The texts of the X scale's ends: four decimals, or where those keep fewer than four significant
// digits or do not tell the ends apart (data in metres, 0.0012471 .. 0.0012534) the decimals that
// do (ReportFigures); from 1e15 on as ScaleText.
void XScaleTexts(double lo, double hi, std::string &loText, std::string &hiText) {
  if (std::fabs(lo) >= 1e15 || std::fabs(hi) >= 1e15) {
    loText = ScaleText(lo);
    hiText = ScaleText(hi);
    return;
  }
  // Both ends go into one call so that the decimals are chosen for the pair, not for each number
  // alone.
  const std::vector<std::string> t = ReportFigures({lo, hi}, 4, 4);
  loText = t[0];
  hiText = t[1];
}

QFont ArialFont(int size, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(size);
  f.setBold(bold);
  return f;
}

double Phi(double x) { return static_cast<double>(NormalCdf(x)); }

std::string IntLine(const std::string &label, long long v) { return vcl::Format("%-40s%10d", label, v); }
std::string RealLine(const std::string &label, double v) { return vcl::Format("%-40s%10.4g", label, v); }
std::string TextLine(const std::string &label, const std::string &v) { return vcl::Format("%-40s%10s", label, v); }

// The figures of the report that are read against each other: the mean, the natural and the
// k-sigma limits, LSL, USL and the target. Each is "%10.4g", unless two that
// differ read alike so (a tolerance of 1000 +- 0.05 gave "1000" for the mean, the limits and the
// target): then all take the decimals that tell them apart (ReportFigures).
class TLevelFigures {
public:
  explicit TLevelFigures(const std::vector<double> &values) : values_(values) {
    for (double v : values) texts_.push_back(vcl::Format("%10.4g", v));
    // Compares each pair of values once. Equal values may share a text; the first two different
    // values that read alike replace the whole list, so the figures change their format together.
    for (size_t i = 0; i < values.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (values[i] != values[j] && texts_[i] == texts_[j]) {
          texts_ = ReportFigures(values, 10, 0);
          return;
        }
  }
  // The line of label and v, one of the values given.
  std::string Line(const std::string &label, double v) const {
    // The match is exact, so callers must form v with the same expression that went into the list:
    // m - 3 * s in both places gives the same double. A value that is not found, NaN included,
    // falls back to the plain "%10.4g" line.
    for (size_t i = 0; i < values_.size(); ++i)
      if (values_[i] == v) return TextLine(label, texts_[i]);
    return RealLine(label, v);
  }

private:
  std::vector<double> values_;
  std::vector<std::string> texts_;
};
std::string PctLine(const std::string &label, double p) {
  // p is already a percentage, and 1 % is 10000 ppm: the normal tail beyond 3 sigma, 0.135 %, is
  // written as 1350 ppm.
  return vcl::Format("%-40s%10.4g%% %15.0f ppm", label, p, p * 10000);
}

void SetFont(TCanvas &c, const THistFontLook &f) { c.SetFont(f.Font, f.Color); }
void SetPen(TCanvas &c, const THistPenLook &p, TPenStyle style = TPenStyle::psSolid) {
  c.SetPen(p.Color, ClampPenWidth(p.Width), style);
}

// The selection mark: the cell's rectangle drawn in the not-mask mode with a black pen and a
// white brush (shows the cell inverted; drawing it again restores it).
void SelectionMark(TCanvas &c, int x0, int h, int w, int y0) {
  // The state is saved and put back because the not-mask mode would otherwise stay on and spoil
  // whatever is drawn next on the same canvas.
  const auto saved = c.State();
  c.SetPen(Qt::black);
  c.SetBrush(Qt::white);
  c.SetPenMode(TPenMode::pmNotMask);
  c.Rectangle(x0, y0, x0 + w, y0 + h);
  c.SetState(saved);
}

bool SelectionWanted(const THistSettings &s) { return s.Selected && s.CurrentSet != "1250"; }

} // namespace

THistLooks::THistLooks() {
  SeriesPen = {QColor(0, 64, 128), 1};
  SeriesBrush = QColor(128, 128, 255);
  AxesPen = {QColor(0, 128, 0), 1};
  AxesFont = {ArialFont(11, true), Qt::black};
  TrendPen = {QColor(255, 0, 0), 1};
  LimitPen = {QColor(255, 0, 0), 1};
  LimitFont = {ArialFont(8, false), QColor(255, 0, 0)};
  NaturalPen = {QColor(0, 0, 255), 1};
  NaturalFont = {ArialFont(8, false), QColor(0, 0, 255)};
  SigmaPen = {QColor(0, 128, 0), 1};
  SigmaFont = {ArialFont(8, false), QColor(0, 128, 0)};
  OtherFont = {ArialFont(11, true), Qt::black};
}

int ClampPenWidth(int width) { return std::clamp(width, kMinPenWidth, kMaxPenWidth); }
int ClampAccuracy(int accuracy) { return std::clamp(accuracy, kMinAccuracy, kMaxAccuracy); }

// Loads the inputs into hist and leaves the statistics to ComputeHistStatistics, which
// DrawHistogramDiagram calls right after. Fields not assigned here keep what they held before, so
// a reused record must not be read between the two calls.
void FillHistRecord(THistRecord &hist, const std::vector<double> &values,
                    const std::vector<double> &subgroupNumbers, const THistSettings &s) {
  hist.Data.assign(values.begin(), values.end());
  const int n = static_cast<int>(values.size());
  if (s.HasSubgroupColumn) {
    hist.Subgroups.resize(n);
    for (int i = 0; i < n; ++i) {
      // Values past the end of subgroupNumbers go to subgroup 1. The clamp comes before the
      // rounding so that the result fits an int, whose largest value is 2147483647.
      const double g = i < static_cast<int>(subgroupNumbers.size()) ? subgroupNumbers[i] : 1;
      hist.Subgroups[i] = static_cast<int>(std::lround(std::clamp(g, -2e9, 2e9)));
    }
    // Size 0 marks subgroups given by a column; BuildHistReport tests for it when it decides on
    // the Rbar note. A fixed size is raised to at least 1, so the two cases cannot be confused.
    hist.SubgroupSize = 0;
  } else {
    MakeSubgroupIndex(n, std::max(1, s.SubgroupSize), hist.Subgroups);
    hist.SubgroupSize = std::max(1, s.SubgroupSize);
  }
  hist.Target = s.Target;
  hist.HasLSL = s.HasLSL;
  // An absent limit becomes a huge number on its own side, so the hatching of the bars can compare
  // with it without a separate test. Code that prints a limit must still look at HasLSL or HasUSL
  // first.
  hist.LSL = s.HasLSL ? s.LSL : -1e150;
  hist.HasUSL = s.HasUSL;
  hist.USL = s.HasUSL ? s.USL : 1e150;
  hist.KSigma = s.KSigma;
  hist.ClassCount = s.ClassCount < 0 ? 10 : s.ClassCount;
  hist.AutoClasses = s.AutoClasses;
  hist.AlignToLimits = s.AlignToLimits;
  hist.Cumulative = s.Cumulative;
  hist.ExtremesGiven = !s.AutoScaleX;
  hist.Min = s.AutoScaleX ? s.ScaleMin : s.XMin;
  hist.Max = s.AutoScaleX ? s.ScaleMax : s.XMax;
}

// Fills the overall indices that are not computed yet and leaves the others alone. With LSL 9, USL
// 11, mean 10.2 and sigma 0.2: Pp = 2 / 1.2 = 1.667, Ppl = 1.2 / 0.6 = 2, Ppu = 0.8 / 0.6 = 1.333,
// and Ppk is the smaller of the last two, 1.333. With a single limit only the index of that side
// is filled.
void CompleteOverallIndices(THistRecord &h) {
  const double s = h.SigmaOverall, m = h.Mean;
  // The comparison is negated so that a NaN sigma leaves here too. Sigma is a divisor below, so
  // zero must not get past this line.
  if (!(s > 1e-100) || !std::isfinite(s)) return;
  if (h.HasUSL && h.HasLSL) {
    if (!IndexComputed(h.Pp)) h.Pp = (h.USL - h.LSL) / (6 * s);
    if (!IndexComputed(h.Ppl)) h.Ppl = (m - h.LSL) / (3 * s);
    if (!IndexComputed(h.Ppu)) h.Ppu = (h.USL - m) / (3 * s);
    if (!IndexComputed(h.Ppk)) h.Ppk = std::min(h.Ppu, h.Ppl);
  } else if (h.HasUSL) {
    if (!IndexComputed(h.Ppu)) h.Ppu = (h.USL - m) / (3 * s);
  } else if (h.HasLSL) {
    if (!IndexComputed(h.Ppl)) h.Ppl = (m - h.LSL) / (3 * s);
  }
}

// Gives the distance of the mean from the middle of the tolerance as a share of half its width:
// LSL 9, USL 11 and mean 10.2 give 0.2 / 1 = 0.2. Equal limits would divide by zero. On false k is
// not assigned, so callers read it only after true.
bool HistKIndex(const THistRecord &h, double &k) {
  if (!IndexComputed(h.Cpm) || h.USL == h.LSL) return false;
  k = std::fabs((h.LSL + h.USL) / 2 - h.Mean) / ((h.USL - h.LSL) / 2);
  return true;
}

namespace {
// The overall and within-subgroup capability indices in report order, with their labels.
struct TIndexPair {
  const char *p, *c;
  double pv, cv;
};
// Copies the figures out of h, so it has to be called after CompleteOverallIndices or the
// filled-in indices are missed.
std::array<TIndexPair, 4> IndexPairs(const THistRecord &h) {
  return {{{"Pp:", "Cp:", h.Pp, h.Cp}, {"Ppl:", "Cpl:", h.Ppl, h.Cpl}, {"Ppu:", "Cpu:", h.Ppu, h.Cpu}, {"Ppk:", "Cpk:", h.Ppk, h.Cpk}}};
}
} // namespace

// Turns a finished record into the lines of the report and changes nothing in it. The count of
// data divides most shares below, so h.Data must not be empty; DrawHistogramDiagram ensures this
// by leaving early below two values.
std::vector<std::string> BuildHistReport(const THistRecord &h, const THistSettings &st) {
  std::vector<std::string> r;
  const double n = static_cast<double>(h.Data.size());
  const double m = h.Mean, s = h.SigmaOverall, sw = h.SigmaWithin;
  const double k = st.KSigma;
  // The list must hold each figure that is later written through level.Line, in the same
  // arithmetic form, so that they are all checked against each other. The k-sigma pair is left out
  // at k = 3, where it would repeat the natural limits.
  std::vector<double> levels{m, m - 3 * s, m + 3 * s};
  if (k != 3) levels.insert(levels.end(), {m - k * s, m + k * s});
  if (h.HasLSL) levels.push_back(h.LSL);
  if (h.HasUSL) levels.push_back(h.USL);
  if (!IsMissing(h.Target)) levels.push_back(h.Target);
  const TLevelFigures level(levels);
  r.push_back(IntLine("Брой данни:", static_cast<long long>(h.Data.size())));
  r.push_back(level.Line("Средно аритметично:", m));
  r.push_back(RealLine("Стандартно отклонение (n-1):", s));
  // Converts the n-1 deviation into the n one: with s = 2 and n = 10 it is sqrt(4 * 9 / 10) =
  // 1.897.
  r.push_back(RealLine("Стандартно отклонение (n):S(lt):", std::sqrt(s * s * (n - 1) / n)));
  r.push_back(RealLine("Стандартно отклонение (по групи):S(st):", sw));
  r.push_back(IntLine("Брой интервали (nbins):", h.ClassCount));
  r.push_back(RealLine("Ширина на интервала (bins):", h.ClassWidth));
  r.push_back(IsMissing(h.Skewness) ? TextLine("Асиметрия (Skewness):", "n/a") : RealLine("Асиметрия (Skewness):", h.Skewness));
  r.push_back(IsMissing(h.Kurtosis) ? TextLine("Ексцес (Kurtosis):", "n/a") : RealLine("Ексцес (Kurtosis):", h.Kurtosis));
  r.push_back(RealLine("Anderson-Darling:", h.A2));
  r.push_back(IsMissing(h.ADp) ? TextLine("Anderson-Darling P:", "***") : RealLine("Anderson-Darling P:", h.ADp));
  r.push_back("");
  r.push_back(level.Line("LNTL:", m - 3 * s));
  r.push_back(level.Line("UNTL:", m + 3 * s));
  // out3 is a share, not a percentage: 1 value below and 2 above among 200 give 0.015, printed as
  // 1.5 % outside and 98.5 % inside. The expected counterpart e3 is already in percent, about
  // 99.73.
  const double out3 = (h.CountAbove3s + h.CountBelow3s) / n;
  const double e3 = 100 * (Phi(3) - Phi(-3));
  r.push_back(PctLine("Наблюдаван % < LNTL:", 100 * h.CountBelow3s / n));
  r.push_back(PctLine("Очакван % < LNTL:", 100 * Phi(-3)));
  r.push_back(PctLine("Наблюдаван % > UNTL:", 100 * h.CountAbove3s / n));
  r.push_back(PctLine("Очакван % > UNTL:", 100 * (1 - Phi(3))));
  r.push_back(PctLine("Наблюдаван % в NTL:", 100 * (1 - out3)));
  r.push_back(PctLine("Очакван % в NTL:", e3));
  r.push_back(PctLine("Наблюдаван % извън NTL:", 100 * out3));
  r.push_back(PctLine("Очакван % извън NTL:", 100 - e3));

  if (k != 3) {
    const std::string K = st.KText;
    // The labels are glued from pieces. With KText "2", lo is "m-2s: ", hi is "m+2s: " and R is
    // "2s;m+2s):", which after "(m-" reads "(m-2s;m+2s):". The text only labels; the numbers come
    // from KSigma, so both settings must express the same multiple.
    const std::string lo = "m-" + K + "s: ", hi = "m+" + K + "s: ", R = K + "s;m+" + K + "s):";
    const double outK = (h.CountAboveK + h.CountBelowK) / n;
    const double ek = 100 * (Phi(k) - Phi(-k));
    r.push_back("");
    r.push_back(level.Line(lo, m - k * s));
    r.push_back(level.Line(hi, m + k * s));
    r.push_back(PctLine("Наблюдаван % < " + lo, 100 * h.CountBelowK / n));
    r.push_back(PctLine("Очакван % < " + lo, 100 * Phi(-k)));
    r.push_back(PctLine("Наблюдаван % > " + hi, 100 * h.CountAboveK / n));
    r.push_back(PctLine("Очакван % > " + hi, 100 * (1 - Phi(k))));
    r.push_back(PctLine("Наблюдаван % в (m-" + R, 100 * (1 - outK)));
    r.push_back(PctLine("Очакван % в (m-" + R, ek));
    r.push_back(PctLine("Наблюдаван % извън (m-" + R, 100 * outK));
    r.push_back(PctLine("Очакван % извън (m-" + R, 100 - ek));
  }

  r.push_back("");
  r.push_back(h.HasLSL ? level.Line("LSL:", h.LSL) : TextLine("LSL:", "n/a"));
  r.push_back(h.HasUSL ? level.Line("USL:", h.USL) : TextLine("USL:", "n/a"));
  const double PL = h.PctBelowLSL, PU = h.PctAboveUSL;
  // Expected shares from the normal curve with the overall sigma: LSL 9, mean 10 and s 0.5 give
  // Phi(-2), about 2.275 %. Both are worked out even when a limit is absent; the branches below
  // print only those whose limit is set.
  const double EL = 100 * Phi((h.LSL - m) / s), EU = 100 * (1 - Phi((h.USL - m) / s));
  if (h.HasLSL && !h.HasUSL) {
    r.push_back(PctLine("Наблюдаван % < LSL:", PL));
    r.push_back(PctLine("Очакван % < LSL:", EL));
    r.push_back(PctLine("Наблюдаван % в SL:", 100 - PL));
    r.push_back(PctLine("Очакван % в SL:", 100 - EL));
  } else if (h.HasUSL && !h.HasLSL) {
    r.push_back(PctLine("Наблюдаван % > USL:", PU));
    r.push_back(PctLine("Очакван % > USL:", EU));
    r.push_back(PctLine("Наблюдаван % в SL:", 100 - PU));
    r.push_back(PctLine("Очакван % в SL:", 100 - EU));
  } else if (h.HasLSL && h.HasUSL) {
    // The share inside is what lies below USL less what lies below LSL: for limits at 2 sigma on
    // both sides, 97.725 - 2.275 = 95.45 %.
    const double ES = 100 * Phi((h.USL - m) / s) - EL;
    r.push_back(PctLine("Наблюдаван % < LSL:", PL));
    r.push_back(PctLine("Очакван % < LSL:", EL));
    r.push_back(PctLine("Наблюдаван % > USL:", PU));
    r.push_back(PctLine("Очакван % > USL:", EU));
    r.push_back(PctLine("Наблюдаван % в SL:", 100 - (PU + PL)));
    r.push_back(PctLine("Очакван % в SL:", ES));
    r.push_back(PctLine("Наблюдаван % извън SL:", PU + PL));
    r.push_back(PctLine("Очакван % извън SL:", 100 - ES));
  }

  // Capability block.
  r.push_back("");
  if (double kk; HistKIndex(h, kk)) r.push_back(RealLine("k:", kk));
  if (!IsMissing(h.Target)) r.push_back(level.Line("Цел:", h.Target));
  const auto pairs = IndexPairs(h);
  // A computed within-subgroup index brings its overall partner onto the same line. Without it the
  // overall index stands alone, and with neither the line is dropped.
  for (const auto &pr : pairs) {
    if (IndexComputed(pr.cv))
      r.push_back(vcl::Format("%-10s%10.4g          %-10s%10.4g", pr.p, pr.pv, pr.c, pr.cv));
    else if (IndexComputed(pr.pv))  // the overall index alone (no within-subgroup sigma)
      r.push_back(vcl::Format("%-10s%10.4g", pr.p, pr.pv));
  }
  if (IndexComputed(h.Cpm)) r.push_back(std::string(30, ' ') + vcl::Format("%-10s%10.4g", "Cpm:", h.Cpm));
  // The note is written for subgroups from a column (size 0) and for fixed sizes above 1. A
  // subgroup of one value has no range, so at size 1 there is no Rbar to speak of.
  if ((h.SubgroupSize == 0 || h.SubgroupSize > 1) && (h.HasLSL || h.HasUSL)) {
    r.push_back("");
    r.push_back("Стандартното отклонение за изчисляване на Cp, Cpl, Cpu, Cpk, Cpm се оценява на основата на "
                "Rbar (средната стойност на размаха в подгрупите)");
  }
  return r;
}

// Returns four lines in a fixed order: general figures, overall indices, within-subgroup indices
// with Cpm, and percentages beyond the limits. A line with nothing to say stays in the vector as
// an empty string, so the position of the others does not change.
std::vector<std::string> BuildHistSummary(const THistRecord &h, const THistSettings &st) {
  std::vector<std::string> lines(4);
  auto item = [](const std::string &name, const std::string &value) { return name + value + "; "; };
  auto g4 = [](double v) { return vcl::Format("%4.4g", v); };
  std::string &l0 = lines[0];
  l0 += item("Xbar:", vcl::Format("%4.8g", h.Mean));
  l0 += item("S(lt):", vcl::Format("%4.8g", h.SigmaOverall));
  l0 += item("S(st):", vcl::Format("%4.8g", h.SigmaWithin));
  if (double k; HistKIndex(h, k)) l0 += item("k:", g4(k));
  l0 += item("bin:", g4(h.ClassWidth));
  l0 += item("nbin:", vcl::Format("%d", h.ClassCount));
  if (st.CurrentSet == "1" && !IsMissing(h.Target)) l0 += item("T:", g4(h.Target));
  const auto pairs = IndexPairs(h);
  for (const auto &pr : pairs) {
    if (IndexComputed(pr.pv)) lines[1] += item(pr.p, g4(pr.pv));
    // A within-subgroup index is shown only next to a computed overall one, which is stricter than
    // the report, where the within index alone decides.
    if (IndexComputed(pr.cv) && IndexComputed(pr.pv)) lines[2] += item(pr.c, g4(pr.cv));
  }
  if (IndexComputed(h.Cpm)) lines[2] += item("Cpm:", g4(h.Cpm));
  const double m = h.Mean, s = h.SigmaOverall;
  const double EL = 100 * Phi((h.LSL - m) / s), EU = 100 * (1 - Phi((h.USL - m) / s));
  // Ppu and Ppl serve as the test for a usable upper and lower limit, so the percentages appear
  // exactly when the matching overall index was computed. "%" items are observed shares, "e%"
  // items the expected ones.
  const bool up = IndexComputed(h.Ppu), low = IndexComputed(h.Ppl);
  if (up) lines[3] += item("%+:", g4(h.PctAboveUSL));
  if (low) lines[3] += item("%-:", g4(h.PctBelowLSL));
  if (up) lines[3] += item("e%+:", g4(EU));
  if (low) lines[3] += item("e%-:", g4(EL));
  return lines;
}

// Chooses the significant digits so that a larger whole part does not use up the decimals. The
// place of the decimal sign in the "%8.4f" text is added to the accuracy: 1234.5678 has it at
// index 4, so an accuracy of 2, if the limits allow it, gives 6 digits and "1234.57". The padding
// to 8 characters counts as well, so short numbers such as 12.5 are treated as having three places
// before the point. A decimal comma is accepted too.
std::string TickLabel(double value, int accuracy) {
  const std::string fixed = vcl::Format("%8.4f", value);
  size_t pos = fixed.find_first_of(".,");
  const int point = pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
  const int d = std::clamp(ClampAccuracy(accuracy) + std::max(0, point - 1), 1, 18);
  return vcl::Format("%." + std::to_string(d) + "g", value);
}

// Blanks the whole cell and centres the notice in it. The arguments run left, height, width, top,
// as in SelectionMark and DrawHistogramDiagram; the compiler cannot catch a swap, since all four
// are ints.
void DrawNotEnoughData(TCanvas &c, int x0, int h, int w, int y0, const THistLooks &looks,
                       const THistSettings &settings) {
  c.SetPenMode(TPenMode::pmCopy);
  c.SetPen(Qt::white);
  c.SetBrush(Qt::white);
  c.Rectangle(x0, y0, x0 + w, y0 + h);
  SetFont(c, looks.OtherFont);
  const QString text = QStringLiteral("Недостатъчно данни");
  c.TextOut(x0 + (w - c.TextWidth(text)) / 2, y0 + h / 2, text);
  if (SelectionWanted(settings)) SelectionMark(c, x0, h, w, y0);
}

// Fills hist as a side effect and returns what the window needs beside the picture: texts, scales,
// frame and bar rectangles. Computed becomes true only at the very end, so a caller can tell a
// drawn chart from the notice. With fewer than two values hist is not touched at all.
THistDiagramResult DrawHistogramDiagram(TCanvas &c, int x0, int H, int W, int y0, THistRecord &hist,
                                        const std::vector<double> &values,
                                        const std::vector<double> &subgroupNumbers,
                                        const THistSettings &st, const THistLooks &looks) {
  THistDiagramResult res;
  const int n = static_cast<int>(values.size());
  if (n < 2) {
    DrawNotEnoughData(c, x0, H, W, y0, looks, st);
    return res;
  }
  FillHistRecord(hist, values, subgroupNumbers, st);
  ComputeHistStatistics(hist);
  // Normality figures supplied from outside replace the computed ones. This has to stand after the
  // computation and before BuildHistReport, which prints A2 and ADp from the record.
  if (st.NormalityGiven) {
    hist.A2 = st.NormalityA2;
    hist.ADp = st.NormalityP;
  }
  res.ReportChanged = true;
  // Values that are all equal have no range to draw. A range below 1e-7 is one only where it is
  // no more than the rounding of the values (1e-13 of the largest): data in small units (a
  // range of 6e-8 m) are charted.
  double largest = 0;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  // For values around 1000 the rounding bound is 1e-10, so a range of 6e-8 is still charted. The
  // range test is negated so that a NaN range also ends in the notice.
  if (hist.Status < 0 || !(hist.DataRange >= 1e-7 || hist.DataRange > 1e-13 * largest)) {
    DrawNotEnoughData(c, x0, H, W, y0, looks, st);
    res.Report = {"Некоректни или недостатъчни данни"};
    return res;
  }
  // Must come before the report and the summary, since both choose their lines by which indices
  // are computed.
  CompleteOverallIndices(hist);
  res.ScaleMin = hist.Min;
  res.ScaleMax = hist.Max;
  if (st.AutoScaleX) {
    XScaleTexts(hist.Min, hist.Max, res.XMinText, res.XMaxText);
  }
  res.RangeKnown = hist.ExtremesGiven;
  res.ClassCount = hist.ClassCount;
  res.Report = BuildHistReport(hist, st);
  res.Summary = BuildHistSummary(hist, st);

  const int K = hist.ClassCount;
  const double m = hist.Mean, s = hist.SigmaOverall, k = st.KSigma;
  // 8. Y range.
  int C = 0;
  for (int i = 0; i < K && i < static_cast<int>(hist.ClassCounts.size()); ++i) C = std::max(C, hist.ClassCounts[i]);
  double ymin = 0, ymax = C;
  if (st.AutoScaleY) {
    res.YMinText = ScaleText(ymin);
    res.YMaxText = ScaleText(ymax);
  } else {
    // Ends typed by hand are rounded to whole counts: 0.4 and 7.6 become 0 and 8.
    ymin = std::round(st.YMin);
    ymax = std::round(st.YMax);
  }
  // Equal or reversed ends would make the divisor of ys zero or negative, so the axis is given a
  // height of one count instead.
  if (!(ymax > ymin)) ymax = ymin + 1;  // no height to scale by

  // 9. Curve maximum (densities, or their running integrals in cumulative mode).
  const bool withinCurve = hist.CurveExpWithin != 0 && !std::isnan(hist.CurveExpWithin);
  auto fOverall = [&](double x) { return hist.CurveHeightOverall * std::exp((x - m) * (x - m) / hist.CurveExpOverall); };
  auto fWithin = [&](double x) { return hist.CurveHeightWithin * std::exp((x - m) * (x - m) / hist.CurveExpWithin); };
  double M = -1;
  {
    double step = hist.DataRange / 1000;
    const double span = hist.GridTop - hist.GridBottom;
    // Limits the work when the grid is much wider than the data: a range of 2 gives a step of
    // 0.002, and a grid 10 wide would need 5000 steps, so the step becomes 0.01. The guard in the
    // loop stops it even if x hardly advances.
    if (step > 0 && span / step > 2000) step = span / 1000;
    if (!(step > 0)) {
      M = std::max(M, fOverall(hist.GridTop));
      if (withinCurve) M = std::max(M, fWithin(hist.GridTop));
    } else {
      double x = hist.GridBottom, accO = 0, accW = 0, prevO = 0, prevW = 0;
      bool first = true;
      for (int guard = 0; x <= hist.GridTop && guard < 4000; ++guard, x += step) {
        const double fo = fOverall(x), fw = withinCurve ? fWithin(x) : 0;
        if (hist.Cumulative) {
          // Trapezoid rule: heights 0.1 and 0.3 with a step of 0.1 add 0.02. The first point has
          // no predecessor and counts as half a strip. drawCurve adds up in the same way, which
          // lets its curve be scaled by the M found here.
          accO = first ? fo * step / 2 : accO + (fo + prevO) * step / 2;
          accW = first ? fw * step / 2 : accW + (fw + prevW) * step / 2;
          M = std::max({M, accO, withinCurve ? accW : -1.0});
        } else {
          M = std::max({M, fo, withinCurve ? fw : -1.0});
        }
        prevO = fo;
        prevW = fw;
        first = false;
      }
    }
  }

  // 10. Clear the cell.
  c.SetPenMode(TPenMode::pmCopy);
  c.SetPen(Qt::white);
  c.SetBrush(Qt::white);
  c.Rectangle(x0, y0, x0 + W, y0 + H);
  if (K <= 0) {
    DrawNotEnoughData(c, x0, H, W, y0, looks, st);
    return res;
  }
  QPainter &painter = c.Painter();
  // Clipping keeps long texts and far lines out of neighbouring cells. The exits above come before
  // this save; a return added between here and the matching restore would leave the clip on the
  // painter.
  painter.save();
  painter.setClipRect(QRect(x0, y0, W, H));

  // 11. Margins.
  SetFont(c, looks.OtherFont);
  // The margins depend on the text height, so the font must be set before it is measured. With a
  // height of 16 the bottom margin is 38 pixels, and 95 when a limit is set.
  const int th = c.TextHeight(QStringLiteral("1"));
  const int left = 50;
  const int right = st.StrataPageActive ? 5 : 20;
  const int top = st.ShowNames ? 25 : 8;
  int bottom = 2 * th + 6;
  if (st.HasLSL || st.HasUSL) bottom += 3 * th + 9;
  const int y1 = y0 + H;
  const int axisY = y1 - bottom;

  // 12. Frame and scales.
  SetPen(c, looks.AxesPen);
  c.SetBrush(Qt::white);
  c.Rectangle(x0 + left, y0 + top, x0 + W - right, axisY);
  res.Frame = QRect(QPoint(x0 + left, y0 + top), QPoint(x0 + W - right, axisY));
  res.BarStart = hist.GridBottom;
  double plotMin = hist.GridBottom, plotMax = hist.GridTop;
  // Extends the plotted range when a sigma line would fall outside the grid, leaving a fifth of
  // the data range beyond it. With mean 10, s 1, kk 3, range 4 and a grid of 8..12 the plot
  // becomes 6.2..13.8. The bars still start at GridBottom.
  auto widen = [&](double kk) {
    if (m + kk * s > plotMax) plotMax = m + kk * s + 0.2 * hist.DataRange;
    if (m - kk * s < plotMin) plotMin = m - kk * s - 0.2 * hist.DataRange;
  };
  if (st.ShowNSigma) widen(k);
  if (st.Show3Sigma) widen(3);
  res.PlotXMin = plotMin;
  const double xs = (W - 50 - right) / (plotMax - plotMin);
  const double ys = (H - bottom - top) / (ymax - ymin);
  res.XScale = xs;
  res.YScale = ys;
  // Scales the curves so that their greatest height M matches the tallest bar: C = 20, ys = 10 and
  // M = 0.4 give F = 500, and the peak is 200 pixels high. With no positive M the factor is 0 and
  // a curve lies flat on the axis.
  const double F = M > 0 ? C * ys / M : 0;
  // Value to pixel: with x0 = 0, plotMin = 5 and xs = 40 the value 7 lands at 130. The 50 is the
  // left margin and must change together with left and with xs. The clamp precedes the cast
  // because converting a double outside the int range is undefined.
  auto X = [&](double v) {
    const double p = (v - plotMin) * xs + 50;
    return x0 + static_cast<int>(std::clamp(p, -1e8, 1e8));
  };
  auto Y = [&](double cnt) {
    const double p = (cnt - ymin) * ys + bottom;
    return y1 - static_cast<int>(std::clamp(p, -1e8, 1e8));
  };

  // 13. Axes. A class edge's number is written only where it stays inside the cell and covers no
  // number of the count axis (the first, at the frame's corner), besides the spacing rule.
  std::vector<QRect> valueLabels;
  SetFont(c, looks.AxesFont);
  c.SetBkMode(TBkMode::Transparent);
  {
    const double ystep = (ymax - ymin) / 5;
    for (int j = 0; j < 1000; ++j) {
      const double v = ymin + j * ystep;
      // Half a step of slack keeps the last tick when the repeated arithmetic ends slightly above
      // ymax. A range of 0..10 gives ticks at 0, 2, 4, 6, 8 and 10.
      if (v > ymax + ystep / 2) break;
      const int y = Y(v);
      c.Line(x0 + left, y, x0 + left + 5, y);
      const QString label = QString::fromStdString(TickLabel(v, looks.AccuracyY));
      c.TextOut(x0 + left - 10 - c.TextWidth(label), y - c.TextHeight(label) / 2, label);
      valueLabels.emplace_back(x0 + left - 10 - c.TextWidth(label), y - c.TextHeight(label) / 2, c.TextWidth(label),
                               c.TextHeight(label));
    }
    const double L = hist.ClassWidth;
    if (L > 0) {
      // Pretends that a number stands four class widths left of the plot, so that the first edge
      // can pass the spacing rule. With classes 30 pixels wide the first number may be almost 80
      // pixels wide.
      double lastTick = X(plotMin - 4 * L);
      for (int j = 0; j < 10000; ++j) {
        const double v = plotMin + j * L;
        if (v > plotMax + L / 2) break;
        const int x = X(v);
        c.Line(x, axisY - 1, x, axisY - 6);
        const QString label = QString::fromStdString(TickLabel(v, looks.AccuracyX));
        const int tw = c.TextWidth(label);
        const double leftEdge = x - tw / 2.0;
        const QRect box(x - tw / 2, axisY, tw, c.TextHeight(label));
        const bool free = box.left() >= x0 && box.right() < x0 + W - 1 &&
                          std::none_of(valueLabels.begin(), valueLabels.end(), [&](const QRect &r) { return r.intersects(box); });
        // The gap is measured from the centre of the last written number to the left edge of this
        // one. With edges 30 pixels apart and numbers 40 wide, the edge at 60 gives exactly 40 and
        // is refused, so every third edge gets its number. The tick marks are drawn in either
        // case.
        if (leftEdge - lastTick > tw && free) {
          c.TextOut(x - tw / 2, axisY, label);
          lastTick = x;
        }
      }
    }
  }

  // 14. Grid.
  if (st.ShowGrid) {
    const double gstep = (ymax - ymin) / 10;
    for (int j = 0; j < 1000; ++j) {
      const double v = ymin + j * gstep;
      if (v > ymax + gstep / 2) break;
      // Lines stand at tenths of the range, ticks at fifths. The even lines from the second on
      // fall on ticks and are solid; the odd ones are dotted, and so is the lowest, which lies on
      // the frame.
      const bool dotted = j < 2 || j % 2 == 1;
      SetPen(c, looks.AxesPen, dotted ? TPenStyle::psDot : TPenStyle::psSolid);
      const int y = Y(v);
      c.Line(x0 + left, y, x0 + W - right, y);
    }
    SetPen(c, looks.AxesPen);
  }

  // 15. Title.
  if (st.ShowNames) {
    SetFont(c, looks.OtherFont);
    const QString t = QString::fromStdString(st.TitleText);
    c.TextOut(x0 + (W - c.TextWidth(t)) / 2, y0 + 3, t);
  }

  // 16. Bars.
  std::vector<QRect> cutCounts;  // the counts written in bars cut off at the top
  {
    double a = res.BarStart;
    SetFont(c, looks.OtherFont);
    // A bar's edge and a limit within the grid's rounding (HistEdgeTolerance) are the same edge:
    // on a grid laid on the limits the bar ending at USL lies inside them, not cut by USL.
    const double tol = HistEdgeTolerance(hist);
    const auto on = [tol](double u, double v) { return std::fabs(u - v) <= tol; };
    const auto cuts = [tol](double lo, double limit, double hi) { return lo < limit - tol && limit + tol < hi; };
    for (int i = 1; i <= K; ++i, a += hist.ClassWidth) {
      const double b = a + hist.ClassWidth;
      const int count = i - 1 < static_cast<int>(hist.ClassCounts.size()) ? hist.ClassCounts[i - 1] : 0;
      // Distance of the bar's top from the top of the cell. With H = 300, bottom = 38, top = 8, ys
      // = 10, ymin = 0 and a count of 30 it is -38, above the permitted 3, so the bar is cut there
      // and its count is written inside. This happens when the count axis set by hand ends below
      // the count.
      const int raw = H - static_cast<int>(std::clamp((count - ymin) * ys, -1e8, 1e8)) - bottom;
      const bool cut = raw < top - 5;
      const int barTop = y0 + std::max(top - 5, raw);
      const int xl = X(a), xr = X(b);
      SetPen(c, looks.SeriesPen);
      c.SetBrush(looks.SeriesBrush, TBrushStyle::bsSolid);
      c.Rectangle(xl, barTop, xr, axisY);
      res.BarRects.push_back(QRect(QPoint(xl, barTop), QPoint(xr, axisY)));
      TBrushStyle hatch = TBrushStyle::bsSolid;
      if (b < hist.LSL - tol || a > hist.USL + tol) hatch = TBrushStyle::bsBDiagonal;
      // With LSL 4, USL 10 and bars 2 wide: 0..2 lies wholly outside and gets the diagonal hatch,
      // 2..4 and 10..12 touch a limit from outside and get the cross hatch, 4..6 and 8..10 stay
      // plain. A bar with a limit in its interior is crossed as well. This test comes second so
      // that it overrides the diagonal.
      if (on(b, hist.LSL) || on(a, hist.USL) || cuts(a, hist.LSL, b) || cuts(a, hist.USL, b)) hatch = TBrushStyle::bsDiagCross;
      if (hatch != TBrushStyle::bsSolid) {
        c.SetBrush(Qt::black, hatch);
        c.Rectangle(xl, barTop, xr, axisY);
      }
      if (cut) {
        const QString t = QString::number(count);
        c.TextOut(xl + (xr - xl - c.TextWidth(t)) / 2, y0 + top + 10, t);
        cutCounts.emplace_back(xl + (xr - xl - c.TextWidth(t)) / 2, y0 + top + 10, c.TextWidth(t), c.TextHeight(t));
      }
    }
  }

  // 17. Curves.
  auto drawCurve = [&](auto density) {
    double step = hist.DataRange / 100;
    const double span = hist.GridTop - hist.GridBottom;
    if (!(step > 0)) return;
    if (span / step > 200) step = span / 100;
    double x = hist.GridBottom;
    double prev = density(x);
    double value = hist.Cumulative ? prev * step / 2 : prev;
    auto cy = [&](double u) { return y0 + H - static_cast<int>(std::clamp(u * F, -1e8, 1e8)) - bottom; };
    QPoint last(X(x), cy(value));
    for (int guard = 0; guard < 1000; ++guard) {
      x += step;
      const double d = density(x);
      value = hist.Cumulative ? value + (d + prev) * step / 2 : d;
      prev = d;
      const QPoint p(X(x), cy(value));
      // A segment with either end above the frame is skipped whole, which leaves a gap in the
      // curve instead of a line over the title.
      if (last.y() >= y0 + top && p.y() >= y0 + top) c.Line(last.x(), last.y(), p.x(), p.y());
      last = p;
      // Stops once another step could reach past GridTop, so the last point lies within one step
      // below the grid's end.
      if (!(x < hist.GridTop - step)) break;
    }
  };
  SetFont(c, looks.OtherFont);
  if (st.NormalCurve) {
    SetPen(c, looks.TrendPen);
    drawCurve(fOverall);
  }
  // The texts inside the frame keep clear of each other: the top-right label (when the top margin
  // cannot hold it), the curves' legend, the counts of cut bars and the names of the lines.
  const QRect frameInside(QPoint(x0 + left + 1, y0 + top + 1), QPoint(x0 + W - right - 2, axisY - 2));
  ox::chart::TLabelPlacer labels(frameInside);
  // The counts are already painted and cannot move, so they are entered first and later texts have
  // to give way to them.
  for (const QRect &r : cutCounts) labels.AddLabel(r);
  QFont smallFont = looks.OtherFont.Font;
  smallFont.setPointSize(std::max(6, smallFont.pointSize() - 2));
  res.TopRightLabel = st.ColumnName + ";n=" + std::to_string(n);
  QRect topRight;
  {
    c.SetFont(smallFont, looks.OtherFont.Color);
    const QString t = QString::fromStdString(res.TopRightLabel);
    const int tw = c.TextWidth(t), h = c.TextHeight(t);
    // The place is settled here although the text is drawn in step 19, because the legend below
    // needs to know it. A label 15 pixels high ends at y0 + 17: it fits above the frame with a top
    // margin of 25, but with 8 it moves inside. An empty rectangle means that no place was found,
    // and the label is then left out.
    topRight = QRect(x0 + W - 5 - tw, y0 + 3, tw, h);
    if (topRight.bottom() >= y0 + top)
      topRight = labels.Place(labels.AlongRow(x0 + W - right - 4 - tw, -8, tw, h, {y0 + top + 3}));
  }
  if (st.NormalCurve2 && withinCurve) {
    c.SetPen(Qt::gray, ClampPenWidth(looks.TrendPen.Width), TPenStyle::psDashDot);
    drawCurve(fWithin);
    SetFont(c, looks.OtherFont);
    // The legend at the frame's top left, or at its top right when the bars reach up to it there;
    // over bars on both sides it is written on white.
    const QString grouped = st.HasSubgroupColumn ? QStringLiteral("групи с променлив размер")
                                                 : QStringLiteral("групирани по ") + QString::number(st.SubgroupSize);
    const int textWidth = std::max(c.TextWidth(grouped), st.NormalCurve ? c.TextWidth(QStringLiteral("обща")) : 0);
    const int legendWidth = 30 + textWidth, legendHeight = (st.NormalCurve ? th + 4 : 0) + th + 1;
    const QRect leftBox(x0 + 60, y0 + top + 5, legendWidth, legendHeight);
    // (below the column name and n when those moved into the frame's corner)
    const int rightTop = topRight.isEmpty() || topRight.top() < y0 + top ? y0 + top + 5 : topRight.bottom() + 4;
    const QRect rightBox(x0 + W - right - 10 - legendWidth, rightTop, legendWidth, legendHeight);
    auto onBars = [&](const QRect &b) {
      return std::any_of(res.BarRects.begin(), res.BarRects.end(), [&](const QRect &r) { return r.intersects(b); });
    };
    // The left place is kept unless bars cover it while the right one is free of bars and does not
    // overlap it. In a narrow cell the legend therefore stays on the left.
    QRect box = leftBox;
    if (onBars(leftBox) && !onBars(rightBox) && rightBox.left() > leftBox.right())
      box = rightBox;
    if (onBars(box)) {
      c.SetPen(Qt::white);
      c.SetBrush(Qt::white);
      c.Rectangle(box.left() - 2, box.top() - 2, box.right() + 3, box.bottom() + 3);
    }
    // Entered so that the names of the vertical lines, placed next, avoid the legend.
    labels.AddLabel(box);
    const int lx = box.left(), tx = box.left() + 30;
    c.SetPen(Qt::gray, ClampPenWidth(looks.TrendPen.Width), TPenStyle::psDashDot);
    c.Line(lx, box.top() + 5, lx + 20, box.top() + 5);
    c.TextOut(tx, box.top(), grouped);
    if (st.NormalCurve) {
      SetPen(c, looks.TrendPen);
      c.TextOut(tx, box.top() + th - 1, QStringLiteral("обща"));
      c.Line(lx, box.top() + th + 7, lx + 20, box.top() + th + 7);
    }
  }

  // 18. Limit, mean and sigma lines; a name that would cover another one moves down its line.
  auto vline = [&](double v, int upTo, const QString &label, int dx, int ly) {
    const int x = X(v);
    c.Line(x, axisY, x, upTo);
    const int w = c.TextWidth(label), h = c.TextHeight(label);
    std::vector<QRect> rows;
    // Offers 18 places: six rows, each one text height lower, with three positions in each:
    // shifted by dx, right of the line, left of the line. This k counts rows and hides the sigma
    // multiple of the same name.
    for (int k = 0; k < 6; ++k)
      for (int at : {x + dx, x + 2, x - w - 2}) rows.emplace_back(at, ly + k * h, w, h);
    const QRect box = labels.Place(rows);
    // When no place is free the name is dropped, but its line is already drawn.
    if (!box.isEmpty()) c.TextOut(box.left(), box.top(), label);
  };
  SetPen(c, looks.LimitPen);
  // The names take the colour of their line's pen, not the one stored in the font's look; the
  // sigma and natural limits below do the same.
  c.SetFont(looks.LimitFont.Font, looks.LimitPen.Color);
  if (xs < 1e8) {
    if (st.HasLSL) vline(hist.LSL, y0 + 80, QStringLiteral("LSL"), -8, y0 + 68);
    if (st.HasUSL) vline(hist.USL, y0 + 80, QStringLiteral("USL"), -8, y0 + 68);
  }
  vline(m, y0 + 80, QStringLiteral("Xbar"), -8, y0 + 68);
  if (st.ShowNSigma && std::lround(std::clamp(k, -1e9, 1e9)) != 3) {
    SetPen(c, looks.SigmaPen);
    c.SetFont(looks.SigmaFont.Font, looks.SigmaPen.Color);
    const QString K = QString::fromStdString(st.KText);
    vline(m - k * s, y0 + 80, QStringLiteral("Xbar-") + K + "s", -19, y0 + 78);
    vline(m + k * s, y0 + 80, QStringLiteral("Xbar+") + K + "s", -19, y0 + 78);
  }
  // The names start at 68 pixels for the limits and the mean, 78 for the k-sigma pair and 88 here,
  // so that neighbouring lines begin with their names at different heights.
  if (st.Show3Sigma) {
    SetPen(c, looks.NaturalPen);
    c.SetFont(looks.NaturalFont.Font, looks.NaturalPen.Color);
    vline(m - 3 * s, y0 + 88, QStringLiteral("LNTL"), -10, y0 + 88);
    vline(m + 3 * s, y0 + 88, QStringLiteral("UNTL"), -10, y0 + 88);
  }

  // 19. Top-right label: above the frame when the top margin holds it, else inside its corner.
  if (!topRight.isEmpty()) {
    c.SetFont(smallFont, looks.OtherFont.Color);
    c.TextOut(topRight.left(), topRight.top(), QString::fromStdString(res.TopRightLabel));
  }

  // 20. Summary lines, each centred under the frame. A line that would pass the cell's edge (a
  // small chart of the strata page) moves in; one wider than the cell takes a smaller font, down
  // to 6 points, so that its items stay whole.
  SetFont(c, looks.OtherFont);
  {
    int y = y1 - bottom + 15;
    for (const std::string &line : res.Summary) {
      const QString t = QString::fromStdString(line);
      // Measured before the font shrinks, so a line in smaller type still takes a full row and the
      // spacing stays even.
      const int lineHeight = c.TextHeight(t);
      QFont f = looks.OtherFont.Font;
      while (c.TextWidth(t) > W - 4 && f.pointSize() > 6) {
        f.setPointSize(f.pointSize() - 1);
        c.SetFont(f, looks.OtherFont.Color);
      }
      const int w = c.TextWidth(t);
      // Centres on the frame, which starts 50 pixels in, then keeps 2 pixels to the cell's edges.
      // In a cell 400 wide at x0 = 0, a text of 200 starts at 125; one of 380 would start at 35
      // and is moved to 18. If even 6 points are too wide, the left edge wins and the end is
      // clipped.
      c.TextOut(std::max(x0 + 2, std::min(x0 + (W + 50 - w) / 2, x0 + W - 2 - w)), y, t);
      SetFont(c, looks.OtherFont);
      y += lineHeight;
    }
  }

  // 21. Set number of a small chart.
  if (st.CurrentSet != "1") {
    const QString t = QString::fromStdString(st.CurrentSet);
    c.SetBkMode(TBkMode::Opaque);
    c.SetBrush(Qt::white);
    c.TextOut(x0 + 52, y0 + top + 2, t);
    c.SetPen(Qt::black);
    // The clear brush matters: a filled rectangle would paint over the number just written.
    c.SetBrush(Qt::white, TBrushStyle::bsClear);
    c.Rectangle(x0 + 50, y0 + top, x0 + 50 + c.TextWidth(t) + 4, y0 + top + c.TextHeight(t) + 2);
  }
  c.SetBkMode(TBkMode::Opaque);
  painter.restore();

  // 22. Selection mark.
  if (SelectionWanted(st)) SelectionMark(c, x0, H, W, y0);
  res.Computed = true;
  return res;
}
