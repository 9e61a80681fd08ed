/*
 * Draws random variates from continuous and discrete distributions. The deviate functions take
 * their uniform numbers from a source passed in by the caller, and the wrappers at the end bind
 * them to one shared Mersenne Twister, seeded from the random device on first use and restarted by
 * SeedUniformSource. Many samplers are rejection loops, so the number of uniforms per draw varies
 * and the order of the source calls decides the result. The binomial, negative binomial and
 * small-mean Poisson samplers sum probabilities instead. Parameters a sampler rejects raise
 * EMathError, except in BinomialDeviate, which returns 0 or n.
 */
#include "RandomVariates.h"

#include <array>
#include <cmath>
#include <random>

namespace {

[[noreturn]] void Raise(const char *text) { throw EMathError(text); }

std::mt19937_64 &Stream() {
  static std::mt19937_64 stream{std::random_device{}()};
  return stream;
}

} // namespace

// 0 can occur but 1 cannot: the largest value is 1 - 2^-53. Several loops below therefore discard
// a u of 0 before dividing by it or taking its logarithm.
long double UniformSource() {
  // 53 random bits: a double in [0, 1) exactly as the generator's canonical form gives it.
  return static_cast<long double>(Stream()() >> 11) * 0x1.0p-53L;
}

void SeedUniformSource(uint64_t seed) { Stream().seed(seed); }

// Ratio of uniforms: a point (u, v) is kept inside the region v * v < -4 * u * u * ln(u), where v
// / u is standard normal. The quadratic d settles the clear cases without a logarithm. No spare
// value is kept between calls, so reseeding alone is enough to repeat a sequence.
long double NormalDeviate(const TUniformSource &source) {
  for (;;) {
    const long double u = source();
    long double v = source();
    v = 1.7156L * (v - 0.5L);
    const long double x = u - 0.449871L;
    const long double y = std::fabs(v) + 0.386595L;
    const long double d = x * x + y * (0.196L * y - 0.25472L * x);
    bool accept;
    if (d < 0.27597L) accept = true;        // inside the inner bound
    else if (d > 0.27846L) accept = false;  // outside the outer bound
    else accept = -4 * u * u * std::log(u) > v * v;
    if (!accept) continue;
    if (u < RvTiny) Raise("Divide By Zero");
    return v / u;
  }
}

// The candidate is d * (1 + c * x)^3 with x normal. The cube must be positive before log(t) is
// taken, hence the inner loop. The negated shape test also turns away a NaN.
long double GammaDeviateLargeShape(const TUniformSource &source, long double shape) {
  if (!(shape > 1)) Raise("Invalid Shape");
  const long double d = shape - 1.0L / 3;
  const long double c = 1 / std::sqrt(9 * d);
  for (;;) {
    long double x, t;
    do {
      x = NormalDeviate(source);
      t = 1 + c * x;
      t = t * t * t;
    } while (t <= 0);
    const long double u = source();
    // The squeeze saves the logarithms in most rounds.
    if (u < 1 - 0.0331L * x * x * x * x) return d * t;
    if (std::log(u) < x * x / 2 + d * (1 - t + std::log(t))) return d * t;
  }
}

// Needs a shape below 1: at a = 1, T is 0 and the code would divide by it, so GammaDeviate sends 1
// to ExponentialDeviate. With probability p the candidate lies below T, follows x^(a - 1) and is
// kept with probability exp(-x). Above T it is exponential and kept with probability (x / T)^(a -
// 1).
long double GammaDeviateSmallShape(const TUniformSource &source, long double a) {
  if (a < RvTiny) Raise("Shape too small");
  const long double T = 1 - a;
  const long double p = T / (T + a * std::exp(-T));
  const long double pz = p * std::pow(RvTiny / T, a);
  const long double s = T * std::log(T);
  for (;;) {
    long double u;
    do u = source();
    while (u >= 1);
    long double x, w;
    if (u <= p) {
      if (u <= pz) return 0;  // the variate would lie below RvTiny
      x = T * std::pow(u / p, 1 / a);
      w = x;
    } else {
      x = T - std::log((1 - u) / (1 - p));
      w = T * std::log(x) - s;
    }
    const long double v = source();
    // exp(-w) lies between 1 - w and 1/(1 + w): both bounds decide most candidates.
    if (w < 1 - v) return x;
    if (v <= 0 || (w + 1) * v >= 1) continue;
    if (w < -std::log(v)) return x;
  }
}

long double ExponentialDeviate(const TUniformSource &source) {
  long double u;
  do u = source();
  while (u <= RvTiny);
  return -std::log(u);
}

long double GammaDeviate(const TUniformSource &source, long double shape) {
  if (!(shape > 0)) Raise("Invalid Shape");
  if (shape > 1) return GammaDeviateLargeShape(source, shape);
  if (shape == 1) return ExponentialDeviate(source);
  return GammaDeviateSmallShape(source, shape);
}

long double ChiSquareDeviate(int df, const TUniformSource &source) {
  if (df <= 0) Raise("Invalid Shape");
  return 2 * GammaDeviate(source, df / 2.0L);
}

// Works with the larger parameter A and the smaller B, and turns the result round if a was the
// smaller. The candidate W = r * e^V stands for X / (1 - X). S is the logarithm of the acceptance
// ratio and is compared with ln z, first through two bounds that need no logarithm of z.
long double BetaDeviate(const TUniformSource &source, long double a, long double b) {
  if (!(a > 0) || !(b > 0)) Raise("Invalid Value");
  const long double A = std::max(a, b), B = std::min(a, b);
  const bool swapped = a < b;
  const long double r = A / B, alpha = A + B;
  long double g, h;
  if (B > 1) {
    // With B > 1 both differences are positive and the root is real: A = 3, B = 2 gives sqrt((12 -
    // 5) / (5 - 2)) = 1.53.
    g = std::sqrt((2 * A * B - alpha) / (alpha - 2));
    h = 1;
  } else {
    g = B;
    // Above h the value W = r e^V would exceed RvHuge.
    h = 1 / (1 + std::pow(A / (RvHuge * B), B));
  }
  const long double gamma = A + g;
  const long double ln4 = 1.3862943611198906L;
  // The variate is W/(W + 1) for Beta(A, B); for Beta(B, A) it is 1/(W + 1), computed as such:
  // 1 - W/(W + 1) would cancel to 0 whenever W/(W + 1) rounds to 1, which for a small B is the
  // fate of a good share of the draws.
  const auto result = [swapped](long double W) { return swapped ? 1 / (W + 1) : W / (W + 1); };
  for (;;) {
    const long double u1 = source(), u2 = source();
    const long double z = u1 * u1 * u2;
    if (u1 < RvTiny || z <= 0) continue;
    if (u1 < h) {
      const long double V = std::log(u1 / (1 - u1)) / g;
      const long double W = r * std::exp(V);
      const long double S = alpha * std::log((r + 1) / (W + 1)) + gamma * V - ln4;
      if (S >= z - 1) return result(W);  // ln z <= z - 1
      if (z - z * S > 1) continue;       // S < 1 - 1/z <= ln z
      if (S >= std::log(z)) return result(W);
    } else if (4 * z <= std::pow(1 + 1 / r, alpha)) {
      // W beyond RvHuge: Beta(A, B) is 1 and Beta(B, A) lies below 1/RvHuge.
      return swapped ? 0 : 1;
    }
  }
}

// Ratio of uniforms: X is kept while u <= (1 + X * X / n)^c, the square root of the unscaled t
// density. vmax is the largest value of |X| times that root; for df = 1 its formula would divide
// by 0, and the limit 1 takes its place. The tests with e and f only spare the power.
long double StudentTDeviate(int df, const TUniformSource &source) {
  if (df < 1) Raise("Invalid Value");
  const long double n = df;
  const long double c = -(n + 1) / 4;
  const long double e = 4 / std::pow(1 + 1 / n, c);
  const long double f = 16 / e;
  const long double vmax = df > 1 ? std::sqrt(2 * n / (n - 1)) * std::pow((n + 1) / (n - 1), c) : 1.0L;
  for (;;) {
    const long double u = source();
    if (u <= 0) continue;
    const long double v = source();
    const long double X = vmax * (2 * v - 1) / u;
    const long double X2 = X * X;
    if (X2 <= 5 - e * u) return X;
    if (df >= 3 && (X2 + 3) * u > f) continue;
    if (u <= std::pow(1 + X2 / n, c)) return X;
  }
}

namespace {

// The constants of the inverse Gaussian ratio-of-uniforms method; false where the method has
// none (the parameters' domain, or a bound below RvTiny).
struct TInverseGaussianSetup {
  long double H = 0, C = 0, K = 0, vmax = 0;
};
// The target density is proportional to x^(h - 1) * exp(-b / 2 * (x + 1 / x)). m2 is its mode, and
// 1 / m1 is where x times the root of the density peaks. vmax is that peak, with K scaling the
// root to 1 at the mode. For h = 1, b = 1: m2 = 1, 1 / m1 = 4.236 and vmax = 2.283.
bool InverseGaussianSetup(long double h, long double b, TInverseGaussianSetup &s) {
  if (!(h >= 0) || !(b > 0) || h > std::sqrt(RvHuge) * b / 4) return false;
  const long double m1 = (std::sqrt((h + 1) * (h + 1) + b * b) - (h + 1)) / b;
  const long double m2 = ((h - 1) + std::sqrt((h - 1) * (h - 1) + b * b)) / b;
  if (!(m1 >= RvTiny) || !(m2 >= RvTiny)) return false;
  s.H = (h - 1) / 2;
  s.C = -b / 4;
  const long double S = m2 + 1 / m2;
  s.vmax = std::sqrt(m2 / m1) * std::pow(m1 * m2, -h / 2) * std::exp((b / 4) * (S - m1 - 1 / m1));
  if (!(s.vmax >= RvTiny)) return false;
  s.K = -s.H * std::log(m2) - s.C * S;
  return true;
}

} // namespace

bool InverseGaussianParametersValid(long double h, long double b) {
  TInverseGaussianSetup s;
  return InverseGaussianSetup(h, b, s);
}

long double InverseGaussianDeviate(const TUniformSource &source, long double h, long double b) {
  TInverseGaussianSetup p;
  if (!InverseGaussianSetup(h, b, p)) Raise("Invalid Value");
  for (;;) {
    const long double u = source();
    if (u <= 0) continue;
    const long double v = source();
    const long double X = p.vmax * v / u;
    if (X <= 0) continue;
    if (std::log(u) < p.H * std::log(X) + p.C * (X + 1 / X) + p.K) return X;
  }
}

long double WeibullDeviate(const TUniformSource &source, long double shape, long double scale) {
  if (!(shape > 0) || !(scale > 0)) Raise("Invalid Value");
  const long double u = source();
  // Inverts the distribution function 1 - exp(-(x / scale)^shape). A u of 0 gives 0, and the
  // logarithm stays finite because u is below 1.
  return scale * std::pow(-std::log1p(-u), 1 / shape);
}

// The series needs a large argument, so z is raised above 10 and the product P of the factors
// passed is taken off again. For x = 5, P = 5 * 6 * 7 * 8 * 9 * 10 = 151200 and z reaches 11; 10!
// / 151200 = 24 is Gamma(5). Zero and the negative integers are poles and raise.
long double LogGammaReal(long double x) {
  if (x == 0 || (x < 0 && std::fabs(x - std::trunc(x)) < RvTiny)) Raise("Invalid Value");
  long double z = x >= 0 ? x : 1 - x;
  long double P = 1;
  while (z <= 10) {
    P *= z;
    z += 1;
  }
  z -= 0.5L;
  const long double c = 1 / (z * z);
  const long double R =
      z * (std::log(z) - 1 +
           c * (c * (c * (c * 0.0005660478426014386L - 0.0007685928044064347L) + 0.002430554511376954L) -
                0.04166666666554424L)) +
      0.9189385332046727L - std::log(P);
  if (x >= 0) return R;
  // Reflection; where Gamma(x) is negative the result is ln |Gamma(x)|.
  const long double pi = 3.141592653589793L;
  return std::log(pi / std::fabs(std::sin(pi * x))) - R;
}

long double BinomialProbability(int64_t n, long double p, int64_t k) {
  return std::exp(LogGammaReal(static_cast<long double>(n) + 1) - LogGammaReal(static_cast<long double>(k) + 1) -
                  LogGammaReal(static_cast<long double>(n - k) + 1) + k * std::log(p) + (n - k) * std::log1p(-p));
}

// Inversion from the mode m outward, one step down and one up in turn, on a single uniform. With n
// = 2, p = 0.5 the mode is 1 with probability 0.5; u = 0.6 leaves 0.1, which the 0.25 of count 0
// exceeds, so 0 is returned.
int64_t BinomialDeviate(int n, const TUniformSource &source, long double p) {
  if (n <= 0 || !(p > 0)) return 0;
  if (p >= 1) return n;
  const int64_t m = static_cast<int64_t>(std::trunc((n + 1) * p));
  const double Pm = static_cast<double>(BinomialProbability(n, p, m));
  const double R = static_cast<double>(p / (1 - p));
  long double u = source() - Pm;
  if (u < 0) return m;
  int64_t kd = m, ku = m;
  double pd = Pm, pu = Pm;
  for (;;) {
    const bool downOpen = kd > 0 && pd > 0, upOpen = ku < n && pu > 0;
    // Probabilities only fall away from the mode: once both sides are spent, u exceeded the sum
    // of all probabilities by rounding.
    if (!downOpen && !upOpen) return m;
    if (downOpen) {
      --kd;
      // kd is already lowered, so pd still belongs to count kd + 1 and is carried down by the
      // ratio of neighbouring terms.
      pd = pd * (kd + 1) / ((n - kd) * R);
      u -= pd;
      if (u < 0) return kd;
    }
    if (upOpen) {
      ++ku;
      pu = pu * (n - ku + 1) * R / ku;
      u -= pu;
      if (u < 0) return ku;
    }
  }
}

// The probability of a zero count, (1 - p)^s, must not fall below RvTiny, because the sampler
// starts its sum there. Above p = 0.7 only the fraction of sk counts, since the whole part is
// drawn separately.
bool NegativeBinomialParametersValid(long double sk, long double p) {
  if (!(sk > 0) || !(p > 0) || !(p < 1)) return false;
  const long double s = p > 0.7L ? sk - std::trunc(sk) : sk;
  return !(s > std::log(RvTiny) / std::log(1 - p));
}

int64_t NegativeBinomialDeviate(const TUniformSource &source, long double sk, long double p) {
  if (!(sk > 0) || !(p > 0) || !(p < 1)) Raise("Invalid Value");
  const long double pf = 1 - p;
  long double G = 0, s = sk;
  if (p > 0.7L) {
    // The whole part of the shape as a sum of geometric counts.
    const long double L = 1 / std::log(p);
    const long double rounds = std::trunc(sk);
    for (long double i = 0; i < rounds; i += 1) {
      long double u;
      do u = source();
      while (u <= 0);
      // This is at least k exactly when u <= p^k, which makes it geometric: p = 0.8 and u = 0.5
      // give trunc(3.1) = 3.
      G += std::trunc(L * std::log(u));
    }
    s = sk - rounds;
  }
  if (s > std::log(RvTiny) / std::log(pf)) Raise("Invalid Value");
  long double P = std::pow(pf, s), a = s, t = 0;
  long double u = source();
  // P is the probability of count t. For s = 2, p = 0.5 and u = 0.6, the terms 0.25 and 0.25 are
  // taken off and the remaining 0.1 < 0.1875 stops at t = 2. Testing P > 0 ends the loop if the
  // terms underflow.
  while (u >= P && P > 0) {
    u -= P;
    t += 1;
    P = P * p * a / t;
    a += 1;
  }
  return static_cast<int64_t>(std::trunc(G + t + 0.5L));
}

namespace {

// Algorithm PD of Ahrens and Dieter (1982), mean above 10.
int64_t PoissonPD(long double mu, const TUniformSource &source) {
  static constexpr std::array<long double, 10> kFactorial = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880};
  const long double s = std::sqrt(mu), d = 6 * mu * mu;
  const long double L = std::trunc(mu - 1.1484L);
  long double omega = 0, b1 = 0, b2 = 0, c3 = 0, c2 = 0, c1 = 0, c0 = 0, c = 0;
  long double px = 0, py = 0, fx = 0, fy = 0;
  // Must run before procedureF, which reads omega and c0 to c3, and before the hat test, which
  // reads c. The two early returns below come first because they need none of these.
  auto prepare = [&] {
    omega = 0.3989423L / s;
    b1 = 0.04166667L / mu;
    b2 = 0.3L * b1 * b1;
    c3 = 0.1428571L * b1 * b2;
    c2 = b2 - 15 * c3;
    c1 = b1 - 6 * b2 + 45 * c3;
    c0 = 1 - b1 + 3 * b2 - 15 * c3;
    c = 0.1069L / mu;
  };
  // px, py, fx, fy of the count K (F in the published algorithm).
  auto procedureF = [&](int64_t K, long double fk, long double difmuk) {
    if (K < 10) {
      px = -mu;
      py = std::pow(mu, static_cast<long double>(K)) / kFactorial[static_cast<size_t>(std::max<int64_t>(K, 0))];
    } else {
      long double del = 0.08333333L / fk;
      del -= 4.8L * del * del * del;
      const long double v = difmuk / fk;
      if (std::fabs(v) > 0.25L) {
        px = fk * std::log(1 + v) - difmuk - del;
      } else {
        px = fk * v * v *
                 (((((((0.125006L * v - 0.1384794L) * v + 0.1421878L) * v - 0.1661269L) * v + 0.2000118L) * v -
                    0.2500068L) * v + 0.3333333L) * v - 0.5L) -
             del;
      }
      py = 0.3989423L / std::sqrt(fk);
    }
    const long double x = (0.5L - difmuk) / s, xx = x * x;
    fx = -xx / 2;
    fy = omega * (((c3 * xx + c2) * xx + c1) * xx + c0);
  };

  // N: the normal sample.
  const long double g = mu + s * NormalDeviate(source);
  if (g >= 0) {
    const int64_t K = static_cast<int64_t>(std::trunc(g));
    if (K >= L) return K;
    // S: squeeze.
    const long double fk = static_cast<long double>(K), difmuk = mu - fk;
    const long double u = source();
    if (d * u >= difmuk * difmuk * difmuk) return K;
    // P, then the quotient test.
    prepare();
    procedureF(K, fk, difmuk);
    if (fy - u * fy <= py * std::exp(px - fx)) return K;
  } else {
    prepare();
  }
  // E: double-exponential samples until the hat accepts one.
  for (;;) {
    const long double e = ExponentialDeviate(source);
    const long double u = 2 * source() - 1;
    const long double t = u >= 0 ? 1.8L + e : 1.8L - e;
    if (t <= -0.6744L) continue;
    // With mu above 10 and t above -0.6744 the sum stays above 7.8, so K cannot be negative here.
    const int64_t K = static_cast<int64_t>(std::trunc(mu + s * t));
    const long double fk = static_cast<long double>(K), difmuk = mu - fk;
    procedureF(K, fk, difmuk);
    // H: hat acceptance.
    if (c * std::fabs(u) > py * std::exp(px + e) - fy * std::exp(fx + e)) continue;
    return K;
  }
}

// Inversion with a table of 35 cumulative probabilities, mean at most 10.
int64_t PoissonTable(long double mu, const TUniformSource &source) {
  const int M = std::max(1, static_cast<int>(std::trunc(mu)));
  long double p = std::exp(-mu), cum = p;
  const long double p0 = p;
  std::array<long double, 36> pp{};
  bool complete = false;
  for (;;) {
    const long double u = source();
    if (u <= p0) return 0;
    if (complete) {
      // Above 0.458 the search may start at trunc(mu), as the sums before it are smaller: at mu =
      // 10 the sum up to 9 is 0.4579.
      const int from = u > 0.458L ? std::min(35, M) : 1;
      for (int k = from; k <= 35; ++k)
        if (u <= pp[static_cast<size_t>(k)]) return k;
      continue;
    }
    for (int k = 1; k <= 35; ++k) {
      p = p * mu / k;
      cum += p;
      pp[static_cast<size_t>(k)] = cum;
      if (u <= cum) return k;
    }
    complete = true;
  }
}

} // namespace

int64_t PoissonDeviate(long double mu, const TUniformSource &source) {
  // A mean of 0 is a Poisson distribution too, all of whose counts are 0 (the table's first
  // probability exp(-0) = 1 takes every u); a negative or undefined mean is no distribution.
  if (!(mu >= 0) || !std::isfinite(mu) || mu >= 1e304L) Raise("Invalid Value");
  return mu > 10 ? PoissonPD(mu, source) : PoissonTable(mu, source);
}

namespace {
// The source is built once and shared by the wrappers below, so they all draw from the stream that
// SeedUniformSource restarts.
const TUniformSource &Default() {
  static const TUniformSource source = UniformSource;
  return source;
}
} // namespace

long double ChiSquareRandom(int df) { return ChiSquareDeviate(df, Default()); }
long double BetaRandom(long double a, long double b) { return BetaDeviate(Default(), a, b); }
long double StudentTRandom(int df) { return StudentTDeviate(df, Default()); }
long double InverseGaussianRandom(long double h, long double b) { return InverseGaussianDeviate(Default(), h, b); }
int64_t BinomialRandom(int n, long double p) { return BinomialDeviate(n, Default(), p); }
int64_t NegativeBinomialRandom(long double sk, long double p) { return NegativeBinomialDeviate(Default(), sk, p); }
int64_t PoissonRandom(long double mu) { return PoissonDeviate(mu, Default()); }
