#include "moments.h"

#include <algorithm>
#include <cmath>

#include "StatLib.h"
#include "SysUtils.h"

namespace {

using Real = long double;

// A sum with its rounding errors kept by Knuth's two-sum (error-free, no branch): the result is
// the sum to within the rounding of its last step.
struct CompensatedSum {
  Real s = 0, c = 0;
  void Add(Real x) {
    const Real t = s + x;
    const Real bp = t - s;
    c += (s - (t - bp)) + (x - bp);
    s = t;
  }
  Real Value() const { return s + c; }
};

// Sum of the k-th powers of the standardised values (x - mean)/s, s with divisor n - 1; false when
// the data have no spread (s < 1e-100).
bool StandardisedPowerSum(const TDataVector &v, int k, Real &sum) {
  const TCentralSums c = CentralSums(v);
  const Real s = std::sqrt(c.m2 / (static_cast<Real>(c.n) - 1));
  if (!(s >= 1e-100L)) return false;
  sum = k == 3 ? c.m3 / (s * s * s) : c.m4 / (s * s * s * s);
  return true;
}

bool AnyMissing(std::initializer_list<double> xs) {
  for (double x : xs)
    if (IsMissing(x)) return true;
  return false;
}

double Checked(Real r) {
  const double d = static_cast<double>(r);
  return IsMissing(d) ? MissingValue : d;
}

} // namespace

TCentralSums CentralSums(const TDataVector &V) {
  TCentralSums c;
  c.n = V.size();
  if (c.n == 0) return c;
  const Real n = static_cast<Real>(c.n);
  // Blocks of 256 values are summed plainly in extended precision (rounding at most 256 units of
  // 1e-19 of the block's absolute sum) and the block sums exactly: the plain inner loop keeps
  // the passes as fast as uncompensated ones.
  constexpr size_t kBlock = 256;
  const size_t count = c.n;
  CompensatedSum sum;
  for (size_t b = 0; b < count; b += kBlock) {
    const size_t e = std::min(count, b + kBlock);
    Real s = 0;
    for (size_t i = b; i < e; ++i) s += V[i];
    sum.Add(s);
  }
  c.shift = static_cast<double>(sum.Value() / n);
  // Second pass: the sums of the powers of d = x - shift (exact in extended precision for values
  // within 2^11 of the shift's magnitude, which is every value of data with a common offset).
  CompensatedSum s1, s2, s3, s4;
  for (size_t b = 0; b < count; b += kBlock) {
    const size_t e = std::min(count, b + kBlock);
    Real t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    for (size_t i = b; i < e; ++i) {
      const Real d = static_cast<Real>(V[i]) - c.shift, d2 = d * d;
      t1 += d;
      t2 += d2;
      t3 += d2 * d;
      t4 += d2 * d2;
    }
    s1.Add(t1);
    s2.Add(t2);
    s3.Add(t3);
    s4.Add(t4);
  }
  // About the mean shift + m, m = mean of d: m is below the rounding of the mean to a Double, far
  // below the spread of any data that have one, so these binomial corrections cancel nothing.
  const Real m = s1.Value() / n, d2 = s2.Value(), d3 = s3.Value(), d4 = s4.Value();
  c.offset = m;
  c.m2 = d2 - n * m * m;
  c.m3 = d3 - 3 * m * d2 + 2 * n * m * m * m;
  c.m4 = d4 - 4 * m * d3 + 6 * m * m * d2 - 3 * n * m * m * m * m;
  return c;
}

double SampleSkewness(const TDataVector &V) {
  const size_t count = V.size();
  if (count < 3) return MissingValue;
  Real S;
  // Constant data have no skewness: missing, not the 1e250 stand-in of a zero spread.
  if (!StandardisedPowerSum(V, 3, S)) return MissingValue;
  const Real n = static_cast<Real>(count);
  return static_cast<double>(n * S / ((n - 1) * (n - 2)));
}

double SampleKurtosis(const TDataVector &V) {
  const size_t count = V.size();
  if (count < 4) return MissingValue;
  Real S;
  if (!StandardisedPowerSum(V, 4, S)) return MissingValue;
  const Real n = static_cast<Real>(count);
  return static_cast<double>(n * (n + 1) * S / ((n - 1) * (n - 2) * (n - 3)) - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}

double BoxCoxTransform(double X, double Lambda, double Shift) {
  if (AnyMissing({X, Lambda, Shift})) return MissingValue;
  const Real u = static_cast<Real>(X) + std::fabs(Shift) + 1;
  if (std::fabs(Lambda) < 1e-7) return u > 0 ? Checked(std::log(u)) : MissingValue;
  // std::pow takes a negative base only with an integral exponent (NaN otherwise) and gives an
  // infinity for 0 to a negative power: both become MissingValue.
  return Checked((std::pow(u, static_cast<Real>(Lambda)) - 1) / Lambda);
}

double InverseBoxCoxTransform(double Y, double Lambda, double Shift) {
  if (AnyMissing({Y, Lambda, Shift})) return MissingValue;
  Real v;
  if (std::fabs(Lambda) < 1e-7)
    v = std::exp(static_cast<Real>(Y));
  else
    v = std::pow(static_cast<Real>(Lambda) * Y + 1, 1 / static_cast<Real>(Lambda));
  return Checked(v - std::fabs(Shift) - 1);
}

TKappaStatus ComputeFleissKappa(const TDataMatrix &Ratings, TKappaStatStruct &K, double Alpha, std::string *Message) {
  const int k = Ratings.empty() ? 0 : std::max<int>(0, static_cast<int>(Ratings[0].size()) - 1);
  const int N = std::max<int>(0, static_cast<int>(Ratings.size()) - 1);
  auto cell = [&Ratings](int i, int j) -> Real {
    const TDataVector &row = Ratings[i];
    return j < static_cast<int>(row.size()) ? row[j] : 0;
  };
  auto rowSum = [&](int i) {
    Real s = 0;
    for (int j = 1; j <= k; ++j) s += cell(i, j);
    return s;
  };

  const Real first = N >= 1 ? rowSum(1) : 0;
  const int n = static_cast<int>(std::trunc(first));
  K.Categories = k;
  K.Subjects = N;
  K.Raters = n;
  K.RatingCount = N * n;
  K.PairCount = N * n * (n - 1);
  K.CategoryTotals.assign(k + 1, 0);
  K.CategoryKappa.assign(k + 1, 0);
  K.CategoryShare.assign(k + 1, 0);
  K.CategoryZ.assign(k + 1, 0);
  K.CategoryP.assign(k + 1, 0);
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= N; ++i) K.CategoryTotals[j] += static_cast<double>(cell(i, j));
  // Undefined until computed below: with fewer than two ratings per subject there is no pair of
  // ratings to agree, and a kappa of 0 would read as "agreement by chance".
  K.Kappa = K.KappaSE = K.KappaUpper = K.KappaLower = MissingValue;

  // Every subject must carry as many ratings as subject 1: the formulas take n from subject 1,
  // and a subject with more ratings would make D_j, and so kappa, wrong without any sign.
  for (int i = 2; i <= N; ++i) {
    const Real total = rowSum(i);
    if (std::fabs(total - first) > 1e-9L * std::max<Real>(1, std::fabs(first))) {
      for (int j = 1; j <= k; ++j) K.CategoryKappa[j] = MissingValue;
      if (Message)
        *Message = vcl::Format("Обект %d има %d оценки, а обект 1 има %d. Всеки обект трябва да е "
                               "оценен от еднакъв брой оценители.",
                               i, static_cast<int>(std::trunc(total)), n);
      return TKappaStatus::UnequalRatings;
    }
  }
  if (Message) Message->clear();

  if (n == 0) {
    for (int j = 1; j <= k; ++j) K.CategoryKappa[j] = MissingValue;
    return TKappaStatus::Ok;
  }
  const Real Nn = static_cast<Real>(N) * n;
  const Real pairs = Nn * (n - 1);
  Real A = 0, B = 0, C = 0;
  std::vector<Real> pq(k + 1, 0);
  for (int j = 1; j <= k; ++j) {
    const Real p = K.CategoryTotals[j] / Nn;
    const Real r = 1 - p;
    K.CategoryShare[j] = static_cast<double>(p);
    pq[j] = p * r;
    A += pq[j];
    B += (1 - 2 * p) * pq[j];
    C += std::sqrt(pairs) * pq[j];
  }
  Real weighted = 0;
  for (int j = 1; j <= k; ++j) {
    if (pq[j] == 0 || pairs == 0) {
      K.CategoryKappa[j] = MissingValue;
      continue;
    }
    Real D = 0;
    for (int i = 1; i <= N; ++i) D += cell(i, j) * (n - cell(i, j));
    const Real kj = 1 - D / (pq[j] * pairs);
    const Real z = kj / std::sqrt(2 / pairs);
    K.CategoryKappa[j] = static_cast<double>(kj);
    K.CategoryZ[j] = static_cast<double>(z);
    K.CategoryP[j] = static_cast<double>(NormalCdf(-z));  // 1 - Phi(z)
    weighted += pq[j] * kj;
  }
  if (C != 0) {
    K.Kappa = static_cast<double>(weighted / A);
    K.KappaSE = static_cast<double>(std::sqrt(2 * (A * A - B)) / C);
    const Real z = NormalQuantile(1 - static_cast<Real>(Alpha) / 2);
    if (z != MissingValue) {
      K.KappaLower = static_cast<double>(K.Kappa - z * K.KappaSE);
      K.KappaUpper = static_cast<double>(K.Kappa + z * K.KappaSE);
    }
  }
  return TKappaStatus::Ok;
}
