#include "DesignCriteria.h"

#include <libalglib/linalg.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kRidgeStep = 1e-5;
constexpr double kSmallestDeterminant = 1e-26;

// The factors of term row r: elements 1.. up to the first 0 or the end of the row.
template <class Fn>
void ForEachFactor(const TMaskVector &term, Fn fn) {
  for (size_t j = 1; j < term.size() && term[j] != 0; ++j) fn(term[j]);
}

// V: the largest variable number of the terms; raises for a negative one or for no terms at all.
int32_t VariableCount(const TMaskMatrix &terms, const char *routine) {
  if (terms.size() < 2) throw EDesignCriteriaError(std::string(routine) + ": the model has no terms");
  int32_t v = 0;
  for (size_t r = 1; r < terms.size(); ++r)
    ForEachFactor(terms[r], [&](int32_t k) {
      if (k < 0) throw EDesignCriteriaError(std::string(routine) + ": a term names a negative variable number");
      v = std::max(v, k);
    });
  return v;
}

bool AnyMissing(const TDataVector &v, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (IsMissing(v[i])) return true;
  return false;
}

// The determinant by LU decomposition with partial pivoting (ALGLIB rmatrixdet).
double Determinant(const alglib::real_2d_array &a, int32_t n) { return alglib::rmatrixdet(a, n); }

} // namespace

void BuildModelMatrix(const TDataMatrix *design, const TMaskMatrix &terms, const TDataVector *point,
                      TDataMatrix &f) {
  const int32_t v = VariableCount(terms, "BuildModelMatrix");
  const size_t t = terms.size() - 1;
  if (design)
    for (const auto &run : *design) {
      if (run.size() < static_cast<size_t>(v))
        throw EDesignCriteriaError("BuildModelMatrix: a run of the design has fewer values than the model has variables");
      if (AnyMissing(run, 0, static_cast<size_t>(v)))
        throw EDesignCriteriaError("BuildModelMatrix: the design holds a missing value");
    }
  if (point) {
    if (point->size() < static_cast<size_t>(v) + 1)
      throw EDesignCriteriaError("BuildModelMatrix: the point has fewer values than the model has variables");
    if (AnyMissing(*point, 1, static_cast<size_t>(v) + 1))
      throw EDesignCriteriaError("BuildModelMatrix: the point holds a missing value");
  }

  TDataMatrix out;
  out.reserve((design ? design->size() : 0) + (point ? 1 : 0));
  // value(k) reads variable k of the run.
  auto addRow = [&](auto value) {
    TDataVector row(t, 1.0);
    for (size_t r = 0; r < t; ++r) ForEachFactor(terms[r + 1], [&](int32_t k) { row[r] *= value(k); });
    out.push_back(std::move(row));
  };
  if (design)
    for (const auto &run : *design) addRow([&](int32_t k) { return run[static_cast<size_t>(k - 1)]; });
  if (point) addRow([&](int32_t k) { return (*point)[static_cast<size_t>(k)]; });
  f.swap(out);
}

void InformationMatrix(const TDataMatrix &x, TDataMatrix &m) {
  const size_t t = x.empty() ? 0 : x[0].size();
  for (const auto &row : x) {
    if (row.size() != t) throw EDesignCriteriaError("InformationMatrix: the rows of the matrix differ in length");
    if (AnyMissing(row, 0, t)) throw EDesignCriteriaError("InformationMatrix: the matrix holds a missing value");
  }
  TDataMatrix out(t, TDataVector(t, 0.0));
  for (size_t a = 0; a < t; ++a)
    for (size_t b = a; b < t; ++b) {
      long double sum = 0;
      for (const auto &row : x) sum += static_cast<long double>(row[a]) * row[b];
      out[a][b] = out[b][a] = static_cast<double>(sum);
    }
  m.swap(out);
}

// det(A + m h I) >= 1e-26 for the smallest whole m >= 0, A = F'F positive semi-definite. Since
// det(A + k I) = prod(lambda_i + k) over the eigenvalues of A and increases with k, m is found by
// doubling and bisection on sum ln(lambda_i + m h) (ALGLIB smatrixevd, then LU determinants).
double InformationDeterminant(const TDataMatrix &design, const TMaskMatrix &terms, const TDataVector &point) {
  TDataMatrix f, a;
  BuildModelMatrix(&design, terms, &point, f);
  InformationMatrix(f, a);
  const int32_t n = static_cast<int32_t>(a.size());
  alglib::real_2d_array work;
  work.setlength(n, n);
  auto withRidge = [&](double k) {
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j)
        work[i][j] = a[static_cast<size_t>(i)][static_cast<size_t>(j)] + (i == j ? k : 0.0);
    return Determinant(work, n);
  };

  double d = withRidge(0.0);
  if (d >= kSmallestDeterminant) return d;

  alglib::real_1d_array lambda;
  alglib::real_2d_array unused;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) work[i][j] = a[static_cast<size_t>(i)][static_cast<size_t>(j)];
  int64_t steps = 1;
  if (alglib::smatrixevd(work, n, 0, true, lambda, unused)) {
    const double target = std::log(kSmallestDeterminant);
    auto logDet = [&](int64_t m) {
      const double k = static_cast<double>(m) * kRidgeStep;
      double s = 0.0;
      for (int32_t i = 0; i < n; ++i) {
        const double l = lambda[i] + k;
        if (l <= 0.0) return -HUGE_VAL;
        s += std::log(l);
      }
      return s;
    };
    int64_t lo = 0, hi = 1;
    while (logDet(hi) < target && hi < (int64_t{1} << 60)) lo = hi, hi *= 2;
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      (logDet(mid) >= target ? hi : lo) = mid;
    }
    steps = hi;
  }
  // The eigenvalues and the LU determinant can disagree in the last bits at the threshold: step on
  // as the plain loop would until the determinant itself reaches it.
  d = withRidge(static_cast<double>(steps) * kRidgeStep);
  for (int guard = 0; d < kSmallestDeterminant && guard < 1000; ++guard) {
    ++steps;
    d = withRidge(static_cast<double>(steps) * kRidgeStep);
  }
  return d;
}

double PredictionVariance(const TDataMatrix &minv, const TMaskMatrix &terms, const TDataVector &point) {
  TDataMatrix f;
  BuildModelMatrix(nullptr, terms, &point, f);
  const size_t t = f[0].size();
  if (minv.size() != t)
    throw EDesignCriteriaError("PredictionVariance: the inverse information matrix does not fit the model terms");
  for (const auto &row : minv) {
    if (row.size() != t)
      throw EDesignCriteriaError("PredictionVariance: the inverse information matrix does not fit the model terms");
    if (AnyMissing(row, 0, t))
      throw EDesignCriteriaError("PredictionVariance: the inverse information matrix holds a missing value");
  }
  long double sum = 0;
  for (size_t i = 0; i < t; ++i) {
    long double inner = 0;
    for (size_t j = 0; j < t; ++j) inner += static_cast<long double>(minv[i][j]) * f[0][j];
    sum += f[0][i] * inner;
  }
  return static_cast<double>(sum);
}
