#include "basicstat.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "StatLib.h"
#include "SysUtils.h"

namespace {

using Real = long double;

// d2(n) for n = 2..25 (index n - 2): expected range of n standard normal values, as printed in
// the control-chart tables (ASTM STP 15D; Montgomery, Introduction to Statistical Quality
// Control, appendix VI), rounded to 3 decimals.
constexpr double kD2[] = {1.128, 1.693, 2.059, 2.326, 2.534, 2.704, 2.847, 2.970,
                          3.078, 3.173, 3.258, 3.336, 3.407, 3.472, 3.532, 3.588,
                          3.640, 3.689, 3.735, 3.778, 3.819, 3.858, 3.895, 3.931};

// Values closer than this count as the same value for the mode.
constexpr double kModeTolerance = 1e-16;

// Value at the 1-based position p of the sorted data, interpolated linearly towards the next
// element when p is fractional and that element exists; missing when floor(p) is outside 1..N.
double OrderStatistic(const TDataVector &s, double p) {
  const double fl = std::floor(p);
  const long n = static_cast<long>(s.size());
  if (fl < 1 || fl > n) return MissingValue;
  const long i = static_cast<long>(fl) - 1;
  Real v = s[i];
  if (i + 1 < n) v += static_cast<Real>(p - fl) * (static_cast<Real>(s[i + 1]) - s[i]);
  return static_cast<double>(v);
}

// Class counts: a value belongs to class k (1-based) when e[k-1] <= x < e[k], the inner edges
// e[1..Bins-1] being accumulated from Min by repeated addition of the width in Double arithmetic
// (so a value on an inner edge falls in the class above it), and the last class takes everything
// from its lower edge up. The class is first guessed from (x - Min)/width and then moved to the
// accumulated edges, which differ from Min + k width by a few units of the last place.
void CountClasses(const TDataVector &x, TBasicStat &st) {
  const int bins = st.Bins;
  std::vector<double> edge(bins + 1);  // edge[k] = upper edge of class k, k = 1..bins-1
  double e = st.Min;
  for (int k = 1; k < bins; ++k) {
    e = e + st.BinWidth;
    edge[k] = e;
  }
  st.HistCounts.assign(bins, 0);
  for (double v : x) {
    int k;
    if (st.BinWidth > 0) {
      const double g = std::floor((v - st.Min) / st.BinWidth);
      k = g < 0 ? 1 : g >= bins ? bins : static_cast<int>(g) + 1;
    } else {
      k = bins;
    }
    while (k > 1 && edge[k - 1] > v) --k;
    while (k < bins && edge[k] <= v) ++k;
    ++st.HistCounts[k - 1];
  }
  int best = 0;
  for (int k = 1; k < bins; ++k)
    if (st.HistCounts[k] > st.HistCounts[best]) best = k;
  if (st.HistCounts[best] > 1) {
    st.HistMode = st.Min + best * st.BinWidth + st.BinWidth / 2;
    st.HistModeCount = st.HistCounts[best];
  }
}

// Modes: take the first value v not yet grouped (in data order), group every value within 1e-16
// of v, and record [count, v] when the group has two or more members. Done on the sorted data:
// each ungrouped value finds its group by widening from its own sorted position, so the whole
// search is linear after the sort (the order of first appearance comes from the data order).
void FindModes(const TDataVector &x, const TDataVector &sorted, TBasicStat &st) {
  const size_t n = x.size();
  bool repeats = false;
  for (size_t i = 1; i < n && !repeats; ++i) repeats = sorted[i] - sorted[i - 1] <= kModeTolerance;
  if (!repeats) return;

  std::vector<size_t> order(n);  // data positions in ascending order of value (ties by position)
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&x](size_t a, size_t b) { return x[a] < x[b] || (x[a] == x[b] && a < b); });
  std::vector<size_t> rank(n);
  for (size_t r = 0; r < n; ++r) rank[order[r]] = r;
  std::vector<uint8_t> grouped(n, 0);  // by sorted position

  for (size_t p = 0; p < n; ++p) {
    const size_t r = rank[p];
    if (grouped[r]) continue;
    const double v = x[p];
    size_t lo = r, hi = r + 1;
    while (lo > 0 && std::fabs(sorted[lo - 1] - v) <= kModeTolerance) --lo;
    while (hi < n && std::fabs(sorted[hi] - v) <= kModeTolerance) ++hi;
    int count = 0;
    for (size_t i = lo; i < hi; ++i)
      if (!grouped[i]) {
        grouped[i] = 1;
        ++count;
      }
    if (count >= 2) {
      st.ModeTable.push_back({static_cast<double>(count), v});
      if (st.ModeCount == MissingInt || count > st.ModeCount) st.ModeCount = count;
    }
  }
  for (const TDataVector &row : st.ModeTable)
    if (static_cast<int>(row[0]) == st.ModeCount) st.Mode.push_back(row[1]);
}

// Anderson-Darling A^2 of the sorted data against N(mean, sd^2):
// A^2 = -N - (1/N) sum over j of (2j + 1) (ln Phi(z[j]) + ln(1 - Phi(z[N-1-j]))).
// Each value's lower tail and upper tail come from one evaluation of the tail function (the
// upper tail directly, not as 1 minus the lower one). MissingValue when a tail is below 1e-200.
double AndersonDarlingStatistic(const TDataVector &s, Real mean, Real sd) {
  const Real n = static_cast<Real>(s.size());
  Real sum = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const Real z = (s[i] - mean) / sd;
    const Real h = GammaQHalf(1, z * z / 2);  // P(|Z| > |z|)
    const Real lower = z > 0 ? 1 - h / 2 : h / 2;
    const Real upper = z > 0 ? h / 2 : 1 - h / 2;
    if (lower < 1e-200L || upper < 1e-200L) return MissingValue;
    // Value i is F1 at j = i and F2 at j = N-1-i.
    const Real j = static_cast<Real>(i);
    sum += (2 * j + 1) * std::log(lower) + (2 * (n - 1 - j) + 1) * std::log(upper);
  }
  return static_cast<double>(-n - sum / n);
}

std::string F44(double v) { return vcl::Format("%4.4f", v); }

} // namespace

double D2Constant(int n) {
  if (n < 2) return MissingValue;
  if (n <= 25) return kD2[n - 2];
  return 0.9270853 * std::log(static_cast<double>(n)) + 0.95519353;
}

double AndersonDarlingPValue(long double a) {
  if (std::isnan(a) || IsMissing(static_cast<double>(a))) return MissingValue;
  Real p;
  if (a >= 13)
    return MissingValue;
  else if (a >= 0.6L)
    p = std::exp(1.2937L - 5.709L * a + 0.0186L * a * a);
  else if (a >= 0.34L)
    p = std::exp(0.9177L - 4.279L * a - 1.38L * a * a);
  else if (a >= 0.2L)
    p = 1 - std::exp(-8.318L + 42.796L * a - 59.938L * a * a);
  else
    p = 1 - std::exp(-13.436L + 101.14L * a - 223.73L * a * a);
  return static_cast<double>(p);
}

void ComputeBasicStat(const TDataVector &Data, TBasicStat &Stat) {
  Stat = TBasicStat();
  const size_t count = Data.size();
  const int N = static_cast<int>(count);
  const Real n = static_cast<Real>(count);
  Stat.N = N;

  // 1. One pass: sums, first extremes, successive differences.
  Real sum = 0, sumSq = 0, succ = 0;
  double mn = 0, mx = 0;
  for (size_t j = 0; j < count; ++j) {
    const Real v = Data[j];
    sum += v;
    sumSq += v * v;
    if (j == 0 || Data[j] < mn) {
      mn = Data[j];
      Stat.MinIndex = static_cast<int>(j);
    }
    if (j == 0 || Data[j] > mx) {
      mx = Data[j];
      Stat.MaxIndex = static_cast<int>(j);
    }
    if (j > 0) {
      const Real d = v - Data[j - 1];
      succ += d * d;
    }
  }
  Stat.Sum = static_cast<double>(sum);
  Stat.SumSq = static_cast<double>(sumSq);
  if (N == 0) return;
  Stat.Min = mn;
  Stat.Max = mx;

  // 2. Mean and spread. The deviations are summed about the mean (two passes) with the first
  // pass's rounding removed by the correction term (sum of deviations)^2 / N, so data with a
  // large common offset keep their digits (a one-pass sum of squares would lose them).
  Real mean = sum / n;
  Real dev = 0, dev2 = 0;
  for (double v : Data) {
    const Real d = v - mean;
    dev += d;
    dev2 += d * d;
  }
  mean += dev / n;
  const Real D = dev2 - dev * dev / n;
  Stat.Mean = static_cast<double>(mean);
  Real sd = 0;
  if (N > 1) {
    sd = std::sqrt(D / (n - 1));
    Stat.StdDev = static_cast<double>(sd);
    Stat.StdDevN = static_cast<double>(std::sqrt(D / n));
    Stat.SEMean = static_cast<double>(sd / std::sqrt(n));
    Stat.HalfMSSD = static_cast<double>(succ / 2 / (n - 1));
  }

  // 3. Range and R/d2.
  Stat.Range = mx - mn;
  if (N > 1) Stat.SigmaRd2 = Stat.Range / D2Constant(N);

  TDataVector s(Data);
  std::sort(s.begin(), s.end());

  // 4. Classes.
  if (N > 3) {
    Stat.Bins = static_cast<int>(std::floor(std::sqrt(static_cast<double>(N))));
    Stat.BinWidth = Stat.Range / Stat.Bins;
    CountClasses(Data, Stat);
  }

  // 5. Modes.
  if (N > 1) FindModes(Data, s, Stat);

  // 6. Shape statistics.
  if (N > 1 && sd > 1e-100L) {
    if (mean != 0) Stat.CV = static_cast<double>(100 * sd / mean);
    Stat.AD = AndersonDarlingStatistic(s, mean, sd);
    if (Stat.AD != MissingValue) Stat.ADp = AndersonDarlingPValue(Stat.AD * (1 + 0.75L / n + 2.25L / (n * n)));
    Real z3 = 0, z4 = 0;
    for (double v : Data) {
      const Real z = (v - mean) / sd;
      z3 += z * z * z;
      z4 += z * z * z * z;
    }
    if (N > 2) Stat.Skewness = static_cast<double>(n * z3 / ((n - 1) * (n - 2)));
    if (N > 3)
      Stat.Kurtosis = static_cast<double>(n * (n + 1) * z4 / ((n - 1) * (n - 2) * (n - 3)) -
                                          3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
  }

  // 7. Order statistics.
  if (N >= 3) Stat.Q1 = OrderStatistic(s, (n + 1) / 4);
  Stat.Median = OrderStatistic(s, (n + 1) / 2);
  Stat.Q3 = OrderStatistic(s, 3 * (n + 1) / 4);
}

std::vector<std::string> BasicStatReport(const TBasicStat &Stat) {
  std::vector<std::string> r;
  r.push_back("Основни статистически величини за " + Stat.Name + " :");
  r.push_back(std::string(58, '-'));
  r.push_back("Брой елементи: " + vcl::Format("%4d", Stat.N));

  const std::pair<const char *, double> optional[] = {
      {"Минимум : ", Stat.Min},        {"Максимум : ", Stat.Max},
      {"Размах : ", Stat.Range},       {"Средно: ", Stat.Mean},
      {"Медиана : ", Stat.Median},     {"Първи квартил Q1 : ", Stat.Q1},
      {"Трети квартил Q3 : ", Stat.Q3},
  };
  for (const auto &[label, v] : optional)
    if (!IsMissing(v)) r.push_back(label + F44(v));

  const std::pair<const char *, double> always[] = {
      {"Сума:", Stat.Sum},
      {"Сума на квадратите:", Stat.SumSq},
      {"Стандартно отклонение s (n-1):", Stat.StdDev},
      {"Стандартно отклонение s (n):", Stat.StdDevN},
      {"Стандартно отклонение R/d2:", Stat.SigmaRd2},
      {"СKO на средното (SE Mean):", Stat.SEMean},  // Cyrillic С, Latin K and O
  };
  for (const auto &[label, v] : always) r.push_back(std::string(label) + (IsMissing(v) ? "  ***" : " " + F44(v)));
  r.push_back(IsMissing(Stat.CV) ? "Коефициент на вариация :  ***" : "Коефициент на вариация : " + F44(Stat.CV) + "%");

  if (Stat.Mode.empty()) {
    r.push_back("Мода : няма");
  } else {
    std::string line = "Мода : ";
    for (double v : Stat.Mode) line += F44(v) + ";";
    r.push_back(line);
  }
  if (Stat.ModeCount != MissingInt) r.push_back("Брой данни за Мода : " + vcl::Format("%4d", Stat.ModeCount));

  r.push_back(IsMissing(Stat.AD) ? "Anderson-Darling:  ***" : "Anderson-Darling: " + F44(Stat.AD));
  r.push_back(IsMissing(Stat.ADp) ? "Anderson-Darling P:  *** - разпределението не е нормално"
                                  : "Anderson-Darling P: " + F44(Stat.ADp));
  r.push_back(IsMissing(Stat.Skewness) ? "Асиметрия (Skewness):  ***" : "Асиметрия (Skewness): " + F44(Stat.Skewness));
  r.push_back(IsMissing(Stat.Kurtosis) ? "Ексцес (Kurtosis):  ***" : "Ексцес (Kurtosis): " + F44(Stat.Kurtosis));
  return r;
}
