#include "DesignCriteria.h"

#include <libalglib/linalg.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRidgeStep = 1e-5;
constexpr double kSmallestDeterminant = 1e-26;

// The factors of a term row: elements 1.. up to the first 0 or the end of the row.
template <class Fn>
void ForEachFactor(const TMaskVector &term, Fn fn) {
  for (size_t j = 1; j < term.size() && term[j] != 0; ++j) fn(term[j]);
}

// V: the largest variable number of the terms; raises for a negative one or for no terms at all.
int VariableCount(const TMaskMatrix &terms, const char *routine) {
  if (terms.size() < 2) throw EDesignCriteriaError(std::string(routine) + ": the model has no terms");
  int v = 0;
  for (size_t r = 1; r < terms.size(); ++r)
    ForEachFactor(terms[r], [&](int32_t k) {
      if (k < 0) throw EDesignCriteriaError(std::string(routine) + ": a term names a negative variable number");
      v = std::max(v, static_cast<int>(k));
    });
  return v;
}

bool AnyMissing(const double *v, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (IsMissing(v[i])) return true;
  return false;
}

// The determinant by LU decomposition with partial pivoting (ALGLIB rmatrixdet).
double Determinant(const alglib::real_2d_array &a, int n) { return alglib::rmatrixdet(a, n); }

} // namespace

void BuildModelMatrix(const Matrix *design, const TMaskMatrix &terms, const TDataVector *point, Matrix &f) {
  const int v = VariableCount(terms, "BuildModelMatrix");
  const int t = static_cast<int>(terms.size()) - 1;
  const int runs = design ? design->NrOfRows() : 0;
  if (runs > 0) {
    if (design->NrOfColumns() < v)
      throw EDesignCriteriaError("BuildModelMatrix: the design has fewer columns than the model has variables");
    for (int i = 0; i < runs; ++i)
      if (AnyMissing(design->Data() + static_cast<size_t>(i) * design->NrOfColumns(), static_cast<size_t>(v)))
        throw EDesignCriteriaError("BuildModelMatrix: the design holds a missing value");
  }
  if (point) {
    if (point->size() < static_cast<size_t>(v) + 1)
      throw EDesignCriteriaError("BuildModelMatrix: the point has fewer values than the model has variables");
    if (AnyMissing(point->data() + 1, static_cast<size_t>(v)))
      throw EDesignCriteriaError("BuildModelMatrix: the point holds a missing value");
  }

  Matrix out(runs + (point ? 1 : 0), t, 1.0);
  // value(k) reads variable k of the run; the row of F is `row` (0-based).
  auto fillRow = [&](int row, auto value) {
    for (int r = 0; r < t; ++r)
      ForEachFactor(terms[static_cast<size_t>(r) + 1], [&](int32_t k) { out.At0(row, r) *= value(k); });
  };
  for (int i = 0; i < runs; ++i) fillRow(i, [&](int32_t k) { return design->Elem1(k, i + 1); });
  if (point) fillRow(runs, [&](int32_t k) { return (*point)[static_cast<size_t>(k)]; });
  f = std::move(out);
}

void InformationMatrix(const Matrix &x, Matrix &m) {
  const int rows = x.NrOfRows(), t = x.NrOfColumns();
  if (AnyMissing(x.Data(), static_cast<size_t>(rows) * static_cast<size_t>(t)))
    throw EDesignCriteriaError("InformationMatrix: the matrix holds a missing value");
  Matrix out(t, t);
  for (int a = 0; a < t; ++a)
    for (int b = a; b < t; ++b) {
      long double sum = 0;
      for (int i = 0; i < rows; ++i) sum += static_cast<long double>(x.At0(i, a)) * x.At0(i, b);
      out.At0(a, b) = out.At0(b, a) = static_cast<double>(sum);
    }
  m = std::move(out);
}

// det(A + m h I) >= 1e-26 for the smallest whole m >= 0, A = F'F positive semi-definite. Since
// det(A + k I) = prod(lambda_i + k) over the eigenvalues of A and increases with k, m is found by
// doubling and bisection on sum ln(lambda_i + m h) (ALGLIB smatrixevd), then confirmed with the
// LU determinant.
double InformationDeterminant(const Matrix &design, const TMaskMatrix &terms, const TDataVector &point) {
  Matrix f, a;
  BuildModelMatrix(&design, terms, &point, f);
  InformationMatrix(f, a);
  const int n = a.NrOfRows();
  alglib::real_2d_array work;
  work.setlength(n, n);
  auto withRidge = [&](double k) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) work[i][j] = a.At0(i, j) + (i == j ? k : 0.0);
    return Determinant(work, n);
  };

  double d = withRidge(0.0);
  if (d >= kSmallestDeterminant) return d;

  alglib::real_1d_array lambda;
  alglib::real_2d_array unused;
  int64_t steps = 1;
  if (alglib::smatrixevd(work, n, 0, true, lambda, unused)) {
    const double target = std::log(kSmallestDeterminant);
    auto logDet = [&](int64_t m) {
      const double k = static_cast<double>(m) * kRidgeStep;
      double s = 0.0;
      for (int i = 0; i < n; ++i) {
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

bool ShiftKeepsModel(const TMaskMatrix &terms, int variable, const std::vector<int> &mixture) {
  if (std::find(mixture.begin(), mixture.end(), variable) != mixture.end()) return false;
  // Each term as its sorted factors; the constant term has none.
  std::vector<std::vector<int32_t>> present;
  for (size_t r = 1; r < terms.size(); ++r) {
    std::vector<int32_t> f;
    ForEachFactor(terms[r], [&](int32_t k) { f.push_back(k); });
    std::sort(f.begin(), f.end());
    present.push_back(std::move(f));
  }
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  auto has = [&present](const std::vector<int32_t> &t) { return std::binary_search(present.begin(), present.end(), t); };
  auto without = [](std::vector<int32_t> t, int32_t k) {
    t.erase(std::find(t.begin(), t.end(), k));
    return t;
  };
  // With a mixture: a term is present when every component times it is (Σ x_m t = total · t). Such
  // a term lacks a component of a present one; added until none more is found.
  for (bool grown = !mixture.empty(); grown;) {
    grown = false;
    std::vector<std::vector<int32_t>> found;
    for (const auto &u : present)
      for (int m : mixture) {
        if (std::find(u.begin(), u.end(), m) == u.end()) continue;
        const std::vector<int32_t> t = without(u, m);
        if (has(t)) continue;
        bool all = true;
        for (int c : mixture) {
          std::vector<int32_t> tc = t;
          tc.insert(std::upper_bound(tc.begin(), tc.end(), c), c);
          all = all && has(tc);
        }
        if (all) found.push_back(t);
      }
    for (auto &t : found)
      if (!has(t)) {
        present.insert(std::upper_bound(present.begin(), present.end(), t), std::move(t));
        grown = true;
      }
  }
  for (const auto &f : present)
    if (std::find(f.begin(), f.end(), variable) != f.end() && !has(without(f, variable))) return false;
  return true;
}

TVariableCoding TVariableCoding::FromRanges(const TDataVector &lower, const TDataVector &upper,
                                            const TMaskMatrix &terms, const std::vector<int> &mixture) {
  TVariableCoding c;
  const size_t n = std::min(lower.size(), upper.size());
  c.Centre.assign(n, 0.0);
  c.Half.assign(n, 1.0);
  for (size_t k = 0; k < n; ++k) {
    const double lo = lower[k], hi = upper[k];
    if (IsMissing(lo) || IsMissing(hi) || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) continue;
    if (ShiftKeepsModel(terms, static_cast<int>(k) + 1, mixture)) {
      // Ends of opposite signs near the largest double: halved before the difference is taken.
      double half = (hi - lo) / 2;
      if (!std::isfinite(half)) half = hi / 2 - lo / 2;
      const double centre = lo + half;
      if (!(half > 0) || !std::isfinite(centre)) continue;
      c.Centre[k] = centre;
      c.Half[k] = half;
    } else {
      c.Half[k] = std::max(std::fabs(lo), std::fabs(hi));
    }
  }
  return c;
}

double TVariableCoding::Code(size_t k, double x) const {
  if (Identity(k) || IsMissing(x)) return x;
  return (x - Centre[k]) / Half[k];
}

double TVariableCoding::Decode(size_t k, double z) const {
  if (Identity(k) || IsMissing(z)) return z;
  return Centre[k] + Half[k] * z;
}

TDataVector TVariableCoding::Code(const TDataVector &x) const {
  TDataVector z = x;
  for (size_t k = 0; k < z.size(); ++k) z[k] = Code(k, z[k]);
  return z;
}

double PredictionVariance(const Matrix &minv, const TMaskMatrix &terms, const TDataVector &point) {
  Matrix f;
  BuildModelMatrix(nullptr, terms, &point, f);
  const int t = f.NrOfColumns();
  if (minv.NrOfRows() != t || minv.NrOfColumns() != t)
    throw EDesignCriteriaError("PredictionVariance: the inverse information matrix does not fit the model terms");
  if (AnyMissing(minv.Data(), static_cast<size_t>(t) * static_cast<size_t>(t)))
    throw EDesignCriteriaError("PredictionVariance: the inverse information matrix holds a missing value");
  long double sum = 0;
  for (int i = 0; i < t; ++i) {
    long double inner = 0;
    for (int j = 0; j < t; ++j) inner += static_cast<long double>(minv.At0(i, j)) * f.At0(0, j);
    sum += f.At0(0, i) * inner;
  }
  return static_cast<double>(sum);
}
