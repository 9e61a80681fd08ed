#include "histstat.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "StatLib.h"
#include "basicstat.h"
#include "moments.h"

namespace {

using Real = long double;

// d3(n) for n = 2..25 (index n - 2): standard deviation of the range of n standard normal
// values, as printed in the control-chart tables (ASTM STP 15D; Montgomery, Introduction to
// Statistical Quality Control, appendix VI), rounded to 3 decimals.
constexpr double kD3[] = {0.853, 0.888, 0.880, 0.864, 0.848, 0.833, 0.820, 0.808,
                          0.797, 0.787, 0.778, 0.770, 0.763, 0.756, 0.750, 0.744,
                          0.739, 0.734, 0.729, 0.724, 0.720, 0.716, 0.712, 0.708};

// sqrt of the rounded 2 pi of the system's normal curves.
const Real kSqrt2Pi = std::sqrt(6.2831854L);

// Within-subgroup sigma from subgroup ranges: sum of f R/d2(m) over sum of f, f = (d2/d3)^2.
// A subgroup of one value has no range and says nothing about the spread within subgroups: it is
// left out, as the range chart leaves it out of its R-bar.
Real SigmaFromSubgroups(const TDataVector &data, const std::vector<int> &subgroups) {
  TDataMatrix groups;
  GroupBySubgroup(data, subgroups, groups);
  Real num = 0, den = 0;
  for (const TDataVector &g : groups) {
    const int m = static_cast<int>(g.size());
    if (m < 2) continue;
    const auto [lo, hi] = std::minmax_element(g.begin(), g.end());
    const Real R = static_cast<Real>(*hi) - *lo;
    const Real d2 = D2Constant(m);
    const Real d3 = D3Constant(m);
    const Real f = (d2 / d3) * (d2 / d3);
    num += f * R / d2;
    den += f;
  }
  return den > 0 ? num / den : 0;
}

// Smallest s >= 0 with from - s L <= bottom (the steps down from a limit until the edge is no
// longer above the bottom of the grid), for L > 0.
long StepsDown(Real from, Real bottom, Real L) {
  if (from <= bottom) return 0;
  long s = static_cast<long>(std::ceil((from - bottom) / L));
  while (s > 0 && from - (s - 1) * L <= bottom) --s;
  while (from - s * L > bottom) ++s;
  return s;
}

// Smallest v >= 0 with from + v L >= top (the steps up from a limit until the edge reaches the
// top of the grid), for L > 0.
long StepsUp(Real from, Real top, Real L) {
  if (from >= top) return 0;
  long v = static_cast<long>(std::ceil((top - from) / L));
  while (v > 0 && from + (v - 1) * L >= top) --v;
  while (from + v * L < top) ++v;
  return v;
}

// Step 7 of the kernel: lays the grid on the tolerance limits LSL and USL. K, L, B, G are the grid as
// chosen so far; they change only when an aligned grid exists (a positive finite class width,
// USL > LSL when both are given, at most MaxAlignedClasses classes).
void AlignGrid(const THistRecord &H, int &K, Real &L, Real &B, Real &G) {
  if ((H.HasUSL && IsMissing(H.USL)) || (H.HasLSL && IsMissing(H.LSL))) return;
  const Real range = H.DataRange;
  Real firstL = range / K;
  if (K > 2) firstL = range / (K - 2);
  if (K > 4) firstL = range / (K - 4);
  Real nl = firstL, nb = B, ng = G, lowest = H.Min;
  long nk = K;
  if (H.HasUSL && !H.HasLSL) {
    nl = range / K;
    if (K > 2) nl = range / (K - 2);
    if (!(nl > 0) || !std::isfinite(nl)) return;
    if (H.USL > ng) ng = H.USL;
    const Real steps = std::ceil(std::max<Real>(0, (H.USL - nb) / nl)) + std::ceil(std::max<Real>(0, (ng - H.USL) / nl));
    if (steps > MaxAlignedClasses + 2) return;
    const long S = StepsDown(H.USL, nb, nl), V = StepsUp(H.USL, ng, nl);
    nk = S + V;
    lowest = H.USL - S * nl;
  } else if (H.HasLSL && !H.HasUSL) {
    if (!(nl > 0) || !std::isfinite(nl)) return;
    if (H.LSL < nb) nb = H.LSL;
    const Real steps = std::ceil(std::max<Real>(0, (H.LSL - nb) / nl)) + std::ceil(std::max<Real>(0, (ng - H.LSL) / nl));
    if (steps > MaxAlignedClasses + 2) return;
    const long S = StepsDown(H.LSL, nb, nl), V = StepsUp(H.LSL, ng, nl);
    nk = S + V;
    lowest = H.LSL - S * nl;
  } else if (H.HasLSL && H.HasUSL) {
    // Reversed or equal limits have no classes between them.
    if (!(nl > 0) || !std::isfinite(nl) || !(H.USL > H.LSL)) return;
    if (H.LSL < nb) nb = H.LSL;
    if (H.USL > ng) ng = H.USL;
    const Real between = std::max<Real>(1, std::nearbyint((static_cast<Real>(H.USL) - H.LSL) / nl));
    if (between > MaxAlignedClasses) return;
    nl = (static_cast<Real>(H.USL) - H.LSL) / between;
    const Real steps = between + std::ceil(std::max<Real>(0, (H.LSL - nb) / nl)) + std::ceil(std::max<Real>(0, (ng - H.USL) / nl));
    if (steps > MaxAlignedClasses + 2) return;
    const long S = StepsDown(H.LSL, nb, nl), V = StepsUp(H.USL, ng, nl);
    nk = static_cast<long>(between) + S + V;
    lowest = H.LSL - S * nl;
  } else if (!(nl > 0) || !std::isfinite(nl)) {
    return;
  }
  if (nk < 1 || nk > MaxAlignedClasses) return;
  K = static_cast<int>(nk);
  L = nl;
  B = lowest;
  G = B + K * L;
  if (G < H.Max) G += L;
}

// How far below an edge a value still lies on it: 2^-48 of the grid's magnitude, about a unit of
// its 15th significant digit. The edges are sums of a binary class width and the limits and the
// readings doubles of decimals, so a reading on an edge (10.3 on a grid from 10 in steps of 0.1)
// can lie a few units of its last place on either side of the edge as computed.
Real EdgeTolerance(Real B, Real G) { return std::ldexp(std::max(std::fabs(B), std::fabs(G)), -48); }

// Class of x on the grid from B with width L and K classes: the first i whose accumulated edge
// edge[i] = B + i L (edge[1..K-1]) lies above x by more than tol, or K.
int ClassOf(Real x, const std::vector<Real> &edge, Real B, Real L, int K, Real tol) {
  x += tol;
  if (!(L > 0)) return (K > 1 && edge[1] > x) ? 1 : K;  // edges not increasing: the walk stops at once or runs to K
  const Real g = std::floor((x - B) / L);
  int i = g < 0 ? 1 : g >= K ? K : static_cast<int>(g) + 1;
  while (i > 1 && edge[i - 1] > x) --i;
  while (i < K && !(edge[i] > x)) ++i;
  return i;
}

} // namespace

double D3Constant(int n) {
  if (n < 2) return MissingValue;
  if (n <= 25) return kD3[n - 2];
  double d2, d3;
  NormalRangeMoments(n, d2, d3);
  return d3;
}

void MakeSubgroupIndex(int Count, int Size, std::vector<int> &Idx) {
  Idx.clear();
  if (Count <= 0) return;
  Size = std::max(Size, 1);
  Idx.resize(Count);
  for (int i = 0; i < Count; ++i) Idx[i] = i / Size + 1;
}

void GroupBySubgroup(const TDataVector &Values, const std::vector<int> &Subgroups, TDataMatrix &M) {
  M.clear();
  const size_t n = std::min(Values.size(), Subgroups.size());
  int largest = 0;
  for (size_t i = 0; i < n; ++i) largest = std::max(largest, Subgroups[i]);
  if (static_cast<size_t>(largest) <= 2 * n + 16) {
    // Numbers 1, 2, ... as usual: one bucket per number, filled in one pass (linear time).
    std::vector<int> rowOf(static_cast<size_t>(largest) + 1, 0);
    for (size_t i = 0; i < n; ++i)
      if (Subgroups[i] >= 1) ++rowOf[Subgroups[i]];
    std::vector<int> counts(rowOf);
    int rows = 0;
    for (int k = 1; k <= largest; ++k) rowOf[k] = counts[k] > 0 ? rows++ : -1;
    M.resize(rows);
    for (int k = 1; k <= largest; ++k)
      if (counts[k] > 0) M[rowOf[k]].reserve(counts[k]);
    for (size_t i = 0; i < n; ++i)
      if (Subgroups[i] >= 1) M[rowOf[Subgroups[i]]].push_back(Values[i]);
    return;
  }
  std::map<int, TDataVector> groups;
  for (size_t i = 0; i < n; ++i)
    if (Subgroups[i] >= 1) groups[Subgroups[i]].push_back(Values[i]);
  M.reserve(groups.size());
  for (auto &[number, row] : groups) M.push_back(std::move(row));
}

void AndersonDarlingTest(const TDataVector &Values, double &A2, double &A2Adj, double &P) {
  A2 = A2Adj = P = MissingValue;
  const size_t count = Values.size();
  if (count < 2) return;
  TDataVector y;
  SortAscending(Values, y);
  const TCentralSums c = CentralSums(y);
  const Real n = static_cast<Real>(count);
  const Real s = std::sqrt(c.m2 / (n - 1));
  if (s == 0) return;
  const Real a2 = AndersonDarlingA2(y, c, s);
  const Real adj = a2 * (1 + 0.75L / n + 2.25L / (n * n));
  A2 = static_cast<double>(a2);
  A2Adj = static_cast<double>(adj);
  P = AndersonDarlingPValue(adj);
}

double HistEdgeTolerance(const THistRecord &H) { return static_cast<double>(EdgeTolerance(H.GridBottom, H.GridTop)); }

void ComputeHistStatistics(THistRecord &H) {
  H.Status = 0;
  const size_t count = H.Data.size();
  if (count < 2) return;
  const Real n = static_cast<Real>(count);
  Real sum = 0;
  for (double v : H.Data) sum += v;
  if (sum > 1e150L) {
    H.Status = -1;
    H.ADp = MissingValue;
    return;
  }

  // 2. Mean (the rounding of the first pass corrected by the mean deviation).
  Real mean = sum / n;
  Real dev = 0;
  for (double v : H.Data) dev += v - mean;
  mean += dev / n;
  H.Mean = static_cast<double>(mean);

  // 3. Within sigma.
  Real w = 0;
  if (H.SubgroupSize == 1) {
    Real mr = 0;
    for (size_t j = 1; j < count; ++j) mr += std::fabs(static_cast<Real>(H.Data[j]) - H.Data[j - 1]);
    w = mr / (n - 1) / 1.128L;
  } else if (H.SubgroupSize == 0 || H.SubgroupSize > 1) {
    w = SigmaFromSubgroups(H.Data, H.Subgroups);
  }
  H.SigmaWithin = static_cast<double>(w);

  // 4. Overall sigma, squares about the target, values beyond the limits, normal curves.
  const bool hasTarget = !IsMissing(H.Target);
  Real ss = 0, ssTarget = 0;
  long above = 0, below = 0;
  for (double v : H.Data) {
    ss += (v - mean) * (v - mean);
    if (hasTarget) ssTarget += (v - static_cast<Real>(H.Target)) * (v - static_cast<Real>(H.Target));
    if (H.HasUSL && v > H.USL) ++above;
    if (H.HasLSL && v < H.LSL) ++below;
  }
  H.PctAboveUSL = static_cast<double>(above * 100 / n);
  H.PctBelowLSL = static_cast<double>(below * 100 / n);
  const Real s = std::sqrt(ss / (n - 1));
  H.SigmaOverall = static_cast<double>(s);
  H.CurveHeightOverall = s <= 1e-100L ? 1e300 : static_cast<double>(1 / (s * kSqrt2Pi));
  H.CurveExpOverall = static_cast<double>(-2 * s * s);
  if (w != 0) {
    H.CurveHeightWithin = w <= 1e-100L ? 1e300 : static_cast<double>(1 / (w * kSqrt2Pi));
    H.CurveExpWithin = static_cast<double>(-2 * w * w);
  } else {
    H.CurveHeightWithin = 0;
    H.CurveExpWithin = 0;
  }

  // 5. Extremes.
  if (!H.ExtremesGiven) {
    const auto [lo, hi] = std::minmax_element(H.Data.begin(), H.Data.end());
    H.Min = *lo;
    H.Max = *hi;
    H.ExtremesGiven = true;
  }
  H.DataRange = H.Max - H.Min;
  Real G = H.Max, B = H.Min;

  // 6. Class count and first width.
  int K = H.AutoClasses ? static_cast<int>(std::nearbyint(5 * std::log10(static_cast<double>(count)))) : H.ClassCount;
  if (K < 1) K = 10;
  Real L = static_cast<Real>(H.DataRange) / K;
  if (!(K * L + H.Min < H.Max)) G = H.Max + L;

  // 7. Grid on the limits.
  if (H.AlignToLimits) {
    AlignGrid(H, K, L, B, G);
    if (H.AutoClasses) H.ClassCount = K;
  }

  // 8. Capability indices.
  H.Cpl = H.Pp = H.Ppl = H.Cpm = H.Ppu = H.Ppk = H.Cp = H.Cpu = H.Cpk = H.CpmCopy = NoIndexValue;
  if (w != 0) {
    const Real usl = H.USL, lsl = H.LSL;
    if (H.HasUSL && !H.HasLSL) {
      H.Ppu = static_cast<double>((usl - mean) / (3 * s));
      H.Cpu = static_cast<double>((usl - mean) / (3 * w));
      if (G < usl) G = usl + L;
    } else if (H.HasLSL && !H.HasUSL) {
      H.Ppl = static_cast<double>((mean - lsl) / (3 * s));
      H.Cpl = static_cast<double>((mean - lsl) / (3 * w));
      if (lsl < B) B = lsl - L;
    } else if (H.HasLSL && H.HasUSL) {
      H.Pp = static_cast<double>((usl - lsl) / (6 * s));
      H.Ppl = static_cast<double>((mean - lsl) / (3 * s));
      H.Ppu = static_cast<double>((usl - mean) / (3 * s));
      H.Ppk = std::min(H.Ppu, H.Ppl);
      H.Cp = static_cast<double>((usl - lsl) / (6 * w));
      H.Cpl = static_cast<double>((mean - lsl) / (3 * w));
      H.Cpu = static_cast<double>((usl - mean) / (3 * w));
      H.Cpk = std::min(H.Cpu, H.Cpl);
      if (ssTarget > 0) H.Cpm = H.CpmCopy = static_cast<double>((usl - lsl) / (6 * std::sqrt(ssTarget / (n - 1))));
      if (lsl < B) B = lsl - L;
      if (usl > G) G = usl + L;
    }
  }

  // 9. Final grid.
  L = (G - B) / K;
  H.ClassWidth = static_cast<double>(L);
  H.GridTop = static_cast<double>(G);
  H.GridBottom = static_cast<double>(B);
  H.ClassCount = K;
  H.ClassCounts.assign(K + 10, 0);

  // Inner edges accumulated by repeated addition, as the classes are defined.
  std::vector<Real> edge(K + 1);
  Real e = B;
  for (int i = 1; i < K; ++i) {
    e = e + L;
    edge[i] = e;
  }

  // 10. Counts beyond 3 sigma and KSigma sigma, among the values inside the grid.
  H.CountAbove3s = H.CountBelow3s = H.CountAboveK = H.CountBelowK = 0;
  const Real k = H.KSigma;
  for (double v : H.Data) {
    bool inside;
    if (std::fabs(v - G) < 1e-18L) {
      inside = true;
    } else {
      const Real q = (v - B) / L + 1;  // class number before truncation
      inside = q >= 1 && q < K + 1;    // NaN and infinities (L = 0) are outside
    }
    if (!inside) continue;
    if (v > mean + 3 * s) ++H.CountAbove3s;
    if (v < mean - 3 * s) ++H.CountBelow3s;
    if (v > mean + k * s) ++H.CountAboveK;
    if (v < mean - k * s) ++H.CountBelowK;
  }

  // 11. Class counts.
  const Real tol = EdgeTolerance(B, G);
  for (double v : H.Data) ++H.ClassCounts[ClassOf(v, edge, B, L, K, tol) - 1];
  if (H.Cumulative && K > 1)
    for (int i = 1; i < K; ++i) H.ClassCounts[i] += H.ClassCounts[i - 1];

  // 12. Normality and shape.
  double adj;
  AndersonDarlingTest(H.Data, H.A2, adj, H.ADp);
  H.Skewness = SampleSkewness(H.Data);
  H.Kurtosis = SampleKurtosis(H.Data);
}
