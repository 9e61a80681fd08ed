#include "RegressionClass.h"

#include "CurveFit.h"

#include <libalglib/linalg.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kHighestDegree = 6;
// A term is dropped when its largest contribution to the fitted data is below this part of the
// response's spread.
constexpr double kDropBelow = 1e-7;
constexpr double kConditionFloor = 1e-15;

// Appends the non-decreasing sequences of `degree` variable numbers from 1..nvars in nested
// (lexicographic) order; the pure powers only when `pure` is set, the others only when `mixed` is.
void AppendProducts(int32_t nvars, int32_t degree, size_t width, bool pure, bool mixed, TDataMatrix &terms) {
  std::vector<int32_t> seq(static_cast<size_t>(degree), 1);
  for (;;) {
    const bool isPure = std::all_of(seq.begin(), seq.end(), [&](int32_t v) { return v == seq[0]; });
    if ((isPure && pure) || (!isPure && mixed)) {
      TDataVector row(width, 0.0);
      for (size_t s = 0; s < seq.size(); ++s) row[s + 1] = seq[s];
      terms.push_back(std::move(row));
    }
    // Next non-decreasing sequence: raise the last position that can be raised, reset those after it.
    int32_t p = degree - 1;
    while (p >= 0 && seq[static_cast<size_t>(p)] == nvars) --p;
    if (p < 0) break;
    const int32_t v = seq[static_cast<size_t>(p)] + 1;
    for (int32_t q = p; q < degree; ++q) seq[static_cast<size_t>(q)] = v;
  }
}

// x coded column by column: (x_v - centre_v) / scale_v.
TDataMatrix Coded(const TDataMatrix &x, const TDataVector &centre, const TDataVector &scale) {
  TDataMatrix out(x);
  for (TDataVector &row : out)
    for (size_t v = 0; v < row.size() && v < centre.size(); ++v) row[v] = (row[v] - centre[v]) / scale[v];
  return out;
}

} // namespace

void TRegRSM::GenerateTerms(int32_t nvars, int32_t order, bool intercept, bool interactions, TDataMatrix &terms) {
  terms.clear();
  // Terms go up to the sixth degree, so a row needs no more entries than that, whatever the order.
  const size_t width = static_cast<size_t>(std::clamp(order, 0, kHighestDegree)) + 1;
  if (intercept) terms.emplace_back(width, 0.0);
  if (nvars < 1) return;
  const int32_t top = std::min(order, kHighestDegree);
  for (int32_t d = 1; d <= top; ++d) {
    // Pure powers x_i^d first (for d = 1 the single variables), then the mixed products.
    AppendProducts(nvars, d, width, true, false, terms);
    if (interactions && d >= 2) AppendProducts(nvars, d, width, false, true, terms);
  }
}

void TRegRSM::BuildDesignMatrix(const TDataMatrix &x, const TDataMatrix &terms, TDataMatrix &f) {
  TDataMatrix out(x.size(), TDataVector(terms.size(), 1.0));
  for (size_t obs = 0; obs < x.size(); ++obs)
    for (size_t t = 0; t < terms.size(); ++t)
      for (size_t s = 1; s < terms[t].size(); ++s) {
        const int32_t v = static_cast<int32_t>(terms[t][s]);
        if (v > 0) out[obs][t] *= x[obs][static_cast<size_t>(v - 1)];
      }
  f.swap(out);
}

// Ridge regression (Hoerl & Kennard 1970) with the smallest ridge that makes F'F + kI invertible to
// working precision, judged by ALGLIB's LU inverse and its reciprocal 1-norm condition estimate;
// the solution from the singular value decomposition of F (Golub & Van Loan, 12.1.1).
double TRegRSM::SolveRegularized(const TDataMatrix &f, const TDataMatrix &y, TDataMatrix &b) {
  const size_t n = f.size();
  const size_t t = n ? f[0].size() : 0;
  const size_t r = y.empty() ? 0 : y[0].size();
  b.assign(t, TDataVector(r, 0.0));
  if (t == 0) return 0.0;

  // The columns are scaled to unit length first, so that the ridge and the condition test judge
  // the shape of the design and not the units of its variables: a quadratic in x of order 1e-9
  // has columns of sizes 1, 1e-9 and 1e-18, which an absolute ridge of 1e-20 would already bend.
  // The coefficients are scaled back at the end (B = D Bs for F = Fs D^-1).
  std::vector<double> unit(t, 1.0);
  for (size_t j = 0; j < t; ++j) {
    long double ss = 0.0L;
    for (size_t obs = 0; obs < n; ++obs) ss += static_cast<long double>(f[obs][j]) * f[obs][j];
    const double norm = static_cast<double>(std::sqrt(ss));
    if (norm > 0 && std::isfinite(norm)) unit[j] = 1.0 / norm;
  }
  std::vector<long double> a0(t * t, 0.0L), fty(t * r, 0.0L);
  for (size_t obs = 0; obs < n; ++obs) {
    const TDataVector &row = f[obs];
    for (size_t i = 0; i < t; ++i) {
      const long double fi = static_cast<long double>(row[i]) * unit[i];
      for (size_t j = i; j < t; ++j) a0[i * t + j] += fi * (static_cast<long double>(row[j]) * unit[j]);
      for (size_t k = 0; k < r; ++k) fty[i * r + k] += fi * y[obs][k];
    }
  }
  for (size_t i = 0; i < t; ++i)
    for (size_t j = 0; j < i; ++j) a0[i * t + j] = a0[j * t + i];

  const alglib::ae_int_t nt = static_cast<alglib::ae_int_t>(t);
  alglib::real_2d_array inv;
  inv.setlength(nt, nt);
  double k = 0.0;
  // k grows tenfold a step, so for finite data the loop ends once k dominates F'F; the bound only
  // keeps a pathological case from running on.
  for (int step = 0; step < 400; ++step) {
    for (size_t i = 0; i < t; ++i)
      for (size_t j = 0; j < t; ++j)
        inv[static_cast<alglib::ae_int_t>(i)][static_cast<alglib::ae_int_t>(j)] =
            static_cast<double>(a0[i * t + j]) + (i == j ? k : 0.0);
    alglib::ae_int_t info = 0;
    alglib::matinvreport rep;
    alglib::rmatrixinverse(inv, nt, info, rep);
    if (info == 1 && rep.r1 >= kConditionFloor) break;
    k = (k == 0.0) ? 1e-20 : k * 10.0;
  }
  // The ridge solution itself from the singular value decomposition of F (SvdLeastSquares): it
  // equals (F'F + kI)^-1 F'Y but does not square the condition of F, so nearly collinear columns keep
  // their digits. When the decomposition does not converge, the inverse found above serves.
  std::vector<TDataVector> columns(t, TDataVector(n)), rhs(r, TDataVector(n));
  for (size_t obs = 0; obs < n; ++obs) {
    for (size_t j = 0; j < t; ++j) columns[j][obs] = f[obs][j] * unit[j];
    for (size_t c = 0; c < r; ++c) rhs[c][obs] = y[obs][c];
  }
  if (!(n > 0 && SvdLeastSquares(std::move(columns), rhs, k, b))) {
    for (size_t i = 0; i < t; ++i)
      for (size_t c = 0; c < r; ++c) {
        long double sum = 0;
        for (size_t j = 0; j < t; ++j)
          sum += static_cast<long double>(inv[static_cast<alglib::ae_int_t>(i)][static_cast<alglib::ae_int_t>(j)]) *
                 fty[j * r + c];
        b[i][c] = static_cast<double>(sum);
      }
  }
  for (size_t i = 0; i < t; ++i)
    for (size_t c = 0; c < r; ++c) b[i][c] *= unit[i];
  return k;
}

void TRegRSM::FitAndPredict(const TDataMatrix &xnew, TDataMatrix &predictions) {
  if (Order == 0) {
    Order = 2;
    Intercept = true;
    Interactions = true;
  }
  const int32_t nvars = X.empty() ? 0 : static_cast<int32_t>(X[0].size());
  // The coding: the middle of each input's range (with an intercept, which absorbs the shift) and
  // half its width. A full polynomial spans the same functions in the coded inputs, so the fit is
  // the least-squares fit of the data, but its columns keep the condition of the design.
  Centre.assign(static_cast<size_t>(nvars), 0.0);
  Scale.assign(static_cast<size_t>(nvars), 1.0);
  for (size_t v = 0; v < Centre.size(); ++v) {
    double lo = X[0][v], hi = X[0][v];
    for (const TDataVector &row : X) lo = std::min(lo, row[v]), hi = std::max(hi, row[v]);
    const double half = hi / 2 - lo / 2;
    if (half > 0 && std::isfinite(half)) Scale[v] = half;
    if (Intercept) Centre[v] = lo / 2 + hi / 2;
  }
  const TDataMatrix coded = Coded(X, Centre, Scale);
  TDataMatrix terms, f, b;
  GenerateTerms(nvars, Order, Intercept, Interactions, terms);
  // The scale of each response: its spread (its largest magnitude when it is constant), so that the
  // drop means the same in any units of the data.
  const size_t responses = Y.empty() ? 0 : Y[0].size();
  std::vector<double> spread(responses, 0.0);
  for (size_t c = 0; c < responses; ++c) {
    double lo = Y[0][c], hi = Y[0][c], top = 0;
    for (const TDataVector &row : Y) lo = std::min(lo, row[c]), hi = std::max(hi, row[c]), top = std::max(top, std::fabs(row[c]));
    spread[c] = hi - lo > 0 ? hi - lo : top;
  }
  // Each round drops at least one term, so the loop ends.
  while (!terms.empty()) {
    BuildDesignMatrix(coded, terms, f);
    SolveRegularized(f, Y, b);
    TDataMatrix kept, keptB;
    for (size_t t = 0; t < terms.size(); ++t) {
      // The term's largest contribution to the fitted data, against the response's spread.
      double size = 0;
      for (const TDataVector &row : f) size = std::max(size, std::fabs(row[t]));
      bool small = false;
      for (size_t c = 0; c < b[t].size() && c < responses; ++c)
        small = small || !(std::fabs(b[t][c]) * size > kDropBelow * spread[c]);
      if (!small) {
        kept.push_back(terms[t]);
        keptB.push_back(b[t]);
      }
    }
    if (kept.size() == terms.size()) break;
    terms.swap(kept);
    b.clear();
  }
  Terms = terms;
  B = b;
  Fitted = true;
  PredictAt(xnew, predictions);
}

void TRegRSM::PredictAt(const TDataMatrix &xnew, TDataMatrix &predictions) const {
  Predict(Coded(xnew, Centre, Scale), Terms, B, Y.empty() ? 0 : Y[0].size(), predictions);
}

void TRegRSM::Predict(const TDataMatrix &xnew, const TDataMatrix &terms, const TDataMatrix &coefficients,
                      size_t responses, TDataMatrix &predictions) {
  TDataMatrix f;
  BuildDesignMatrix(xnew, terms, f);
  TDataMatrix out(xnew.size(), TDataVector(responses, 0.0));
  for (size_t p = 0; p < xnew.size(); ++p)
    for (size_t c = 0; c < responses; ++c) {
      long double sum = 0;
      for (size_t t = 0; t < terms.size() && t < coefficients.size(); ++t)
        sum += static_cast<long double>(f[p][t]) * coefficients[t][c];
      out[p][c] = static_cast<double>(sum);
    }
  predictions.swap(out);
}
