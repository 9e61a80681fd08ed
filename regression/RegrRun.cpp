// The full regression run: fit passes with term removal, then the diagnostics of the report.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "StatLib.h"
#include "RegrEngine.h"
#include "RegrTermList.h"
#include "LargeArrays.h"
#include "SysUtils.h"
#include "oxmat.h"

using vcl::FloatToStrF;
using vcl::TFloatFormat;

namespace {

// Rows of the correlation form of the regressors: (F[i][j] - shift_j) scale_j for the columns j
// listed in cols.
class ScaledRows : public LsqRows {
 public:
  ScaledRows(const LsqRows &rows, size_t p, const std::vector<size_t> &cols, const std::vector<long double> &shift,
             const std::vector<long double> &scale)
      : rows_(rows), cols_(cols), shift_(shift), scale_(scale), buf_(p) {}
  void Row(int i, long double *out) const override {
    rows_.Row(i, buf_.data());
    for (size_t q = 0; q < cols_.size(); ++q) out[q] = (buf_[cols_[q]] - shift_[cols_[q]]) * scale_[cols_[q]];
  }

 private:
  const LsqRows &rows_;
  const std::vector<size_t> &cols_;
  const std::vector<long double> &shift_, &scale_;
  mutable std::vector<long double> buf_;
};

bool HasConstant(const std::vector<RegrTerm> &terms) {
  return std::any_of(terms.begin(), terms.end(), [](const RegrTerm &t) { return t.vars.empty(); });
}

bool IsComponent(int v, const std::vector<int> &mixtureVariables) {
  return std::find(mixtureVariables.begin(), mixtureVariables.end(), v) != mixtureVariables.end();
}

// Whether the multicollinearity rule judges the terms on centred inputs, and which. A term's
// column, and so its factor, changes with the offset of its inputs (x1 z is nearly 150 x1 when
// z = 150 +- 15), although the model it belongs to does not: a model whose span holds the constant
// (it has "b0", or it is a declared mixture whose terms span the constant) is the same model in
// inputs shifted by any amount. Its terms are judged on the inputs centred on their means and
// scaled to unit standard deviation, the coding of "Стандартизация", so that the units and the
// offsets of the inputs change nothing of what the rule finds; a declared mixture's components
// stay in their fractions, as they do under that coding. A model through the origin is judged on
// its own columns: its origin belongs to it. With "b0" and linear terms alone centring changes no
// factor, and the fit's own columns serve.
bool SpansConstant(const std::vector<RegrTerm> &terms, const std::vector<int> &mixtureVariables) {
  return HasConstant(terms) || (!mixtureVariables.empty() && MixtureTermsSpanConstant(terms, mixtureVariables));
}

bool VifOnCentredInputs(const std::vector<RegrTerm> &terms, const std::vector<int> &mixtureVariables) {
  const bool constant = HasConstant(terms);
  if (!SpansConstant(terms, mixtureVariables)) return false;
  return std::any_of(terms.begin(), terms.end(), [&](const RegrTerm &t) {
    return std::any_of(t.vars.begin(), t.vars.end(), [&](int v) { return !IsComponent(v, mixtureVariables); }) &&
           (!constant || t.vars.size() >= 2);
  });
}

// The coding of the inputs the rule judges on: each input's mean and standard deviation, those of
// "Стандартизация" (the data's own when it is in natural units), and mean 0, deviation 1 for a
// declared mixture's components, which stay in their fractions.
struct InputCoding {
  std::vector<long double> mean, sd;
};

InputCoding CodingOf(const RegrData &data, const std::vector<int> &mixtureVariables) {
  const size_t N = static_cast<size_t>(data.n), K = static_cast<size_t>(data.k);
  InputCoding c;
  c.mean.assign(K, 0.0L);
  c.sd.assign(K, 1.0L);
  const bool given = data.coding == 0 && data.inputMean.size() == K && data.inputStdDev.size() == K;
  std::vector<long double> sum(K, 0.0L), ss(K, 0.0L);
  if (!given) {
    for (size_t i = 0; i < N; ++i)
      for (size_t v = 0; v < K; ++v) sum[v] += data.x[i * K + v];
    for (size_t v = 0; v < K; ++v) sum[v] = N > 0 ? sum[v] / N : 0;
    for (size_t i = 0; i < N; ++i)
      for (size_t v = 0; v < K; ++v) ss[v] += (data.x[i * K + v] - sum[v]) * (data.x[i * K + v] - sum[v]);
  }
  for (size_t v = 0; v < K; ++v) {
    if (IsComponent(static_cast<int>(v) + 1, mixtureVariables)) continue;
    c.mean[v] = given ? static_cast<long double>(data.inputMean[v]) : sum[v];
    c.sd[v] = given ? static_cast<long double>(data.inputStdDev[v]) : N > 1 ? std::sqrt(ss[v] / (N - 1)) : 0.0L;
  }
  return c;
}

// The observations with the inputs coded: (x - mean) / sd (an input of one value becomes 0).
void CentredInputs(const RegrData &data, const InputCoding &c, RegrData &out) {
  out.n = data.n;
  out.k = data.k;
  const size_t N = static_cast<size_t>(data.n), K = static_cast<size_t>(data.k);
  ResizeLarge(out.x, N * K);
  for (size_t i = 0; i < N; ++i)
    for (size_t v = 0; v < K; ++v) {
      const double x = data.x[i * K + v];
      out.x[i * K + v] = c.sd[v] > 0 ? static_cast<double>((x - c.mean[v]) / c.sd[v]) : 0.0;
    }
}

// The factors of the centred inputs' columns from the fit's own factorisation, without a pass over
// the observations: each coded term is a combination of the model's own columns, Fc = F T (the
// product of (x_v - m_v) / s_v over its factors expands into the products of its sub-terms), so
// Fc'Fc = T'(F'F)T and the columns' means are T' times theirs. It is taken only where that is
// accurate: the fit's triangle kept in double (its scaled matrix well conditioned), every input
// within 10 standard deviations of 0 (T's cancellation stays small) and with spread, and every
// sub-term a column of the model (the constant "b0" itself). False otherwise; vif and the state
// then come from a factorisation of the coded columns.
bool VifFromTheFit(const LsqFactor &fac, int n, const std::vector<RegrTerm> &terms, const InputCoding &c,
                   const std::vector<int> &mixtureVariables, bool constant, std::vector<double> &vif, int &state) {
  if (fac.Extended() || fac.Singular()) return false;
  for (size_t v = 0; v < c.mean.size(); ++v)
    if (!(c.sd[v] > 0) || std::fabs(c.mean[v]) > 10 * c.sd[v]) return false;
  const size_t P = terms.size();
  std::map<std::vector<int>, size_t> index;
  for (size_t j = 0; j < P; ++j) {
    std::vector<int> key = terms[j].vars;
    std::sort(key.begin(), key.end());
    index.emplace(std::move(key), j);
  }
  std::vector<long double> t(P * P, 0.0L);  // t[i * P + j]: column i of F in coded column j
  for (size_t j = 0; j < P; ++j) {
    std::vector<int> kept, centred;
    long double scale = 1;
    for (int v : terms[j].vars) {
      if (IsComponent(v, mixtureVariables)) {
        kept.push_back(v);
      } else {
        centred.push_back(v);
        scale /= c.sd[static_cast<size_t>(v - 1)];
      }
    }
    for (unsigned mask = 0; mask < (1u << centred.size()); ++mask) {
      std::vector<int> key = kept;
      long double coefficient = scale;
      for (size_t f = 0; f < centred.size(); ++f) {
        if (mask & (1u << f))
          key.push_back(centred[f]);
        else
          coefficient *= -c.mean[static_cast<size_t>(centred[f] - 1)];
      }
      std::sort(key.begin(), key.end());
      const auto it = index.find(key);
      if (it == index.end()) return false;
      t[it->second * P + j] += coefficient;
    }
  }
  const std::vector<long double> a = fac.Normal();
  const std::vector<long double> &mean = fac.Columns().mean;
  std::vector<long double> at(P * P, 0.0L), b(P * P, 0.0L), mc(P, 0.0L);
  for (size_t i = 0; i < P; ++i)
    for (size_t k = 0; k < P; ++k)
      if (a[i * P + k] != 0)
        for (size_t j = 0; j < P; ++j) at[i * P + j] += a[i * P + k] * t[k * P + j];
  for (size_t i = 0; i < P; ++i)
    for (size_t k = 0; k < P; ++k)
      if (t[k * P + i] != 0) {
        for (size_t j = 0; j < P; ++j) b[i * P + j] += t[k * P + i] * at[k * P + j];
        mc[i] += t[k * P + i] * mean[k];
      }
  std::vector<long double> sums(P, 0.0L);
  for (size_t j = 0; j < P; ++j) {
    if (terms[j].vars.empty()) continue;
    sums[j] = constant ? b[j * P + j] - n * mc[j] * mc[j] : b[j * P + j];
    // A column whose spread is lost to cancellation: the factorisation of the coded columns says.
    if (!(sums[j] > 1e-9L * b[j * P + j])) return false;
  }
  // (Fc'Fc)^-1 by Cholesky; a matrix that is not positive definite here goes the other way.
  std::vector<long double> l(P * P, 0.0L);
  for (size_t j = 0; j < P; ++j) {
    long double d = b[j * P + j];
    for (size_t k = 0; k < j; ++k) d -= l[j * P + k] * l[j * P + k];
    if (!(d > 1e-24L * b[j * P + j])) return false;
    l[j * P + j] = std::sqrt(d);
    for (size_t i = j + 1; i < P; ++i) {
      long double s = b[i * P + j];
      for (size_t k = 0; k < j; ++k) s -= l[i * P + k] * l[j * P + k];
      l[i * P + j] = s / l[j * P + j];
    }
  }
  // [(LL')^-1]_jj = |L^-1 e_j|^2 over its rows below j.
  for (size_t j = 0; j < P; ++j) {
    if (terms[j].vars.empty()) continue;
    std::vector<long double> z(P, 0.0L);
    long double norm = 0;
    for (size_t i = j; i < P; ++i) {
      long double s = i == j ? 1.0L : 0.0L;
      for (size_t k = j; k < i; ++k) s -= l[i * P + k] * z[k];
      z[i] = s / l[i * P + i];
      norm += z[i] * z[i];
    }
    vif[j] = static_cast<double>(sums[j] * norm);
  }
  state = 0;
  return true;
}

// Variance inflation factors of the regressors, the terms other than the constant (the entry of
// the constant term stays 0), from the correlation matrix of their columns: VIF_j is the diagonal
// element j of its inverse. In a model with the constant term the columns are centred (the
// correlation of the regressors, as R's car::vif reports it); in a model without it they are not
// (the uncentred correlation, Belsley 1991, which car::vif also gives there): a model without
// b0 is fitted through the origin, and collinearity among its raw columns is what makes it
// ill-conditioned. Without a ridge, VIF_j = S_j [(F'F)^-1]_jj with S_j the (centred or raw) sum
// of squares of column j; S_j and the means come with the fit's own factorisation, or with that of
// the columns of the centred inputs (VifOnCentredInputs).
// Returns 0 when the factors are computed, 1 when a regressor's column has no spread (in a model
// with the constant) or is zero, 2 when the correlation matrix is numerically singular. cs: the
// column figures of the model's own columns (rows); fac: their factorisation without a ridge (used
// only when ridge is 0).
int ComputeVif(const RegrData &data, const LsqRows &rows, int n, int p, const std::vector<RegrTerm> &terms,
               const LsqFactor &fac, const LsqColumnStats &cs, long double ridge,
               const std::vector<int> &mixtureVariables, std::vector<double> &vif) {
  const size_t P = static_cast<size_t>(p);
  vif.assign(P, 0.0);
  std::vector<size_t> cols;
  bool constant = false;
  for (size_t j = 0; j < P; ++j) {
    if (terms[j].vars.empty())
      constant = true;
    else
      cols.push_back(j);
  }
  if (cols.empty()) return 0;
  // The factors from the sums of squares and the inverse of a factorisation without ridge.
  auto fromFactor = [&](const LsqFactor &f) {
    const LsqColumnStats &fs = f.Columns();
    for (size_t j : cols)
      if ((constant ? fs.centredSs[j] : fs.sumSq[j]) == 0) return 1;
    if (f.Singular()) return 2;
    const std::vector<long double> inv = f.Inverse();
    for (size_t j : cols) vif[j] = static_cast<double>((constant ? fs.centredSs[j] : fs.sumSq[j]) * inv[j * P + j]);
    return 0;
  };
  if (VifOnCentredInputs(terms, mixtureVariables)) {
    const InputCoding coding = CodingOf(data, mixtureVariables);
    int state = 0;
    if (ridge == 0 && VifFromTheFit(fac, n, terms, coding, mixtureVariables, constant, vif, state)) return state;
    RegrData centred;
    CentredInputs(data, coding, centred);
    const RegrTermRows centredRows(centred, terms);
    LsqFactor cf;
    cf.Factor(centredRows, n, p, 0);
    vif.assign(P, 0.0);
    return fromFactor(cf);
  }
  std::vector<long double> s(P, 0.0L), mean(P, 0.0L);
  for (size_t j : cols) {
    s[j] = constant ? cs.centredSs[j] : cs.sumSq[j];
    if (constant) mean[j] = cs.mean[j];
    if (s[j] == 0) return 1;
  }
  if (ridge == 0) return fromFactor(fac);
  std::vector<long double> scale(P, 0.0L);
  for (size_t j : cols) scale[j] = 1.0L / std::sqrt(s[j]);
  const ScaledRows z(rows, P, cols, mean, scale);
  const int q = static_cast<int>(cols.size());
  LsqFactor zf;
  if (!zf.Factor(z, n, q, 0)) return 2;
  const std::vector<long double> inv = zf.Inverse();
  for (size_t c = 0; c < cols.size(); ++c) vif[cols[c]] = static_cast<double>(inv[c * cols.size() + c]);
  return 0;
}

std::string NameBeforeEquals(const std::string &name) { return name + " "; }

// What the ridge did to the fit with coefficients b: the largest distance of its predictions from
// those of least squares, in percent of the response's standard deviation (or that least squares
// cannot fit the model).
std::string RidgeEffectLine(const LsqRows &rows, int n, int p, const std::vector<double> &y,
                            const std::vector<long double> &b) {
  const std::string head =
      "*** Регуляризацията е приложена към центрираните и мащабирани входни променливи, без свободния член: ";
  LsqFactor ls;
  if (!ls.Factor(rows, n, p, 0, y))
    return head + "без нея информационната матрица на модела е особена (реципрочна обусловеност " +
           FloatToStrF(ls.Rcond(), TFloatFormat::ffGeneral, 3, 0) + ") и коефициентите се определят от нея.";
  const std::vector<long double> bls = ls.Solve();
  long double sum = 0, largest = 0;
  for (double v : y) sum += v;
  const long double mean = sum / n;
  long double ss = 0;
  std::vector<long double> row(static_cast<size_t>(p));
  for (int i = 0; i < n; ++i) {
    ss += (y[static_cast<size_t>(i)] - mean) * (y[static_cast<size_t>(i)] - mean);
    rows.Row(i, row.data());
    long double d = 0;
    for (size_t j = 0; j < static_cast<size_t>(p); ++j) d += row[j] * (b[j] - bls[j]);
    largest = std::max(largest, std::fabs(d));
  }
  const long double sd = n > 1 ? std::sqrt(ss / (n - 1)) : 0.0L;
  const double share = sd > 0 ? static_cast<double>(100 * largest / sd) : 0.0;
  return head + "прогнозите се отличават от тези на метода на най-малките квадрати с до " +
         FloatToStrF(share, TFloatFormat::ffGeneral, 3, 0) + " % от стандартното отклонение на изхода.";
}

// A linear term of a declared mixture's component.
bool MixtureBlendingTerm(const RegrTerm &term, const std::vector<int> &mixtureVariables) {
  return term.vars.size() == 1 && IsComponent(term.vars[0], mixtureVariables);
}

// A model refused as singular that the standardised coding fits: its span holds the constant, so
// that the coded model is the same model, and its columns in the centred and scaled inputs are
// regular (a cubic in a time stamp of 1.7e9 +- 1e5 s is singular to working precision in seconds,
// not in the coded time).
bool CodingFitsIt(const RegrData &data, const std::vector<RegrTerm> &terms, const std::vector<int> &mixtureVariables) {
  if (data.coding == 3 || !SpansConstant(terms, mixtureVariables)) return false;
  RegrData centred;
  CentredInputs(data, CodingOf(data, mixtureVariables), centred);
  const RegrTermRows rows(centred, terms);
  LsqFactor f;
  return f.Factor(rows, data.n, static_cast<int>(terms.size()), 0);
}

} // namespace

RegrObsRow RegrRunResult::ObsRow(size_t i) const {
  RegrObsRow o;
  o.y = data->y[i];
  o.yp = predicted[i];
  o.e = residuals[i];
  o.h = leverages[i];
  o.press = o.h >= 1 ? 0.0 : o.e / (1 - o.h);
  o.stdRes = stdResiduals[i];
  const double v = mse * o.h;
  o.sePred = v < 0 ? 0.0 : std::sqrt(v);
  o.flagX = o.h > std::min(3.0 * p / data->n, 0.99);
  o.flagR = std::fabs(o.stdRes) > 2;
  return o;
}

RegrRunResult RegressionEngine::Regression(const RegrData &data, std::vector<std::string> termNames,
                                           const RegrSettings &settings) {
  auto copy = std::make_shared<RegrData>();
  CopyObservations(data, *copy);
  return Regression(std::shared_ptr<const RegrData>(std::move(copy)), std::move(termNames), settings);
}

RegrRunResult RegressionEngine::Regression(std::shared_ptr<const RegrData> observations,
                                           std::vector<std::string> termNames, const RegrSettings &settings) {
  RegrRunResult res;
  res.data = observations ? std::move(observations) : std::make_shared<const RegrData>();
  const RegrData &data = *res.data;
  const int n = data.n;
  auto refuse = [&](RegrStatus st, std::string msg) {
    res.status = st;
    res.message = std::move(msg);
    // No predictions of a refused run (their arrays may hold the refinement's fit).
    std::vector<double>().swap(res.predicted);
    std::vector<double>().swap(res.residuals);
    return res;
  };
  if (n < 3) return refuse(RegrStatus::NotEnoughData, "Недостатъчно данни");
  int p = static_cast<int>(termNames.size());
  res.p = p;
  if (p == 0) return refuse(RegrStatus::NoTerms, "*** Моля, изберете кои коефициенти да участват в модела.");
  if (!data.error.empty()) return refuse(RegrStatus::DataError, data.error);

  // The response is read where it lies (LsqResponse), in extended precision.
  const std::vector<double> &y = data.y;
  long double sy = 0;
  for (double v : y) sy += v;
  const long double ym = sy / n;
  long double sstCentred = 0, sumSquares = 0;
  for (double v : y) {
    const long double w = v;
    sstCentred += (w - ym) * (w - ym);
    sumSquares += w * w;
  }
  res.yMean = static_cast<double>(ym);

  auto parseAll = [&](std::vector<RegrTerm> &terms, std::string &err) {
    terms.clear();
    for (const std::string &nm : termNames) {
      RegrTerm t;
      if (!ParseRegrTerm(nm, data.k, t, err)) return false;
      terms.push_back(t);
    }
    return true;
  };
  std::string err;
  if (!parseAll(res.terms, err)) return refuse(RegrStatus::BadTerm, err);
  // The total sum of squares that the model explains: about the mean when the constant lies in the
  // span of the terms, about 0 in a model through the origin (the uncentred R-squared of R's lm and
  // of NIST); which of the two holds for a model without "b0" is known once it is factored.
  const std::string constantResponse =
      "*** Всички стойности на изхода са равни (SST = 0) - регресионен анализ не може да се направи.";
  if ((HasConstant(res.terms) || MixtureTermsSpanConstant(res.terms, settings.mixtureVariables) ? sstCentred
                                                                                                : sumSquares) == 0)
    return refuse(RegrStatus::ConstantResponse, constantResponse);

  if (p > n) {
    // The model cannot be fitted: nothing is computed from a rank-deficient matrix.
    res.modelTooLarge = true;
    res.listBox3 = termNames;
    for (auto &s : res.listBox3) s += " = ";
    return res;
  }

  const long double ridge = RegrRidgeFactor(settings);
  size_t ridgeLine = 0;  // where the last pass's ridge line stands among the messages
  std::unique_ptr<RegrTermRows> rows;
  LsqFactor fac;
  // The refinement's fit of the rows is kept in the arrays of predictions and residuals, which the
  // pass over the observations reads before it overwrites them.
  const size_t N = static_cast<size_t>(n);
  ResizeLarge(res.predicted, N);
  ResizeLarge(res.residuals, N);
  LsqFitted fitted;
  fitted.Lend(res.predicted.data(), res.residuals.data(), N);
  // b: the terms' coefficients; d: those of the fit's own columns (fitRows), which are the terms'
  // columns, or a ridge's basis of them (MakeRegrRidgeBasis).
  std::vector<long double> b, d;
  RegrRidgeBasis basis;
  LsqRidge fitRidge;
  LsqColumnStats columns;  // figures of the terms' columns
  for (;;) {
    if (!parseAll(res.terms, err)) return refuse(RegrStatus::BadTerm, err);
    p = static_cast<int>(res.terms.size());
    res.p = p;
    if (p == 0) return refuse(RegrStatus::NoTerms, "*** Моля, изберете кои коефициенти да участват в модела.");
    rows = std::make_unique<RegrTermRows>(data, res.terms);
    basis = MakeRegrRidgeBasis(data, res.terms, ridge, settings.mixtureVariables);
    fitRidge = basis ? basis.ridge : RegrRidge(data, res.terms, ridge, settings.mixtureVariables);
    const LsqRows &fitRows = basis ? *basis.rows : *rows;
    ridgeLine = res.passMessages.size();
    const bool ok = Lsq(fitRows, y, n, p, fitRidge, settings, fac, res.passMessages);
    res.rcond = fac.Rcond();
    if (Stop()) return refuse(RegrStatus::Stopped, "");
    if (!ok) {
      const std::string singular = res.passMessages.back();
      if (CodingFitsIt(data, res.terms, settings.mixtureVariables))
        res.passMessages.push_back("*** Входните променливи са далеч от нулата спрямо разсейването си: в естествените им "
                                   "единици моделът е особен, а със \"Стандартизация на променливите\" може да бъде "
                                   "изчислен.");
      return refuse(RegrStatus::Singular, singular);
    }
    d = fac.Solve(&fitted);
    b = basis ? basis.Terms(d) : d;
    if (Stop()) return refuse(RegrStatus::Stopped, "");
    columns = basis ? LsqColumnFigures(*rows, n, p) : fac.Columns();

    Status("Multiply");
    const int vifState =
        ComputeVif(data, *rows, n, p, res.terms, fac, columns, ridge, settings.mixtureVariables, res.vif);
    Status("Done");
    if (Stop()) return refuse(RegrStatus::Stopped, "");
    res.vifComputed = vifState == 0;
    res.vifFailed = vifState == 2;
    if (vifState == 1 && settings.multicolinearity)
      res.passMessages.push_back("*** Проверката за мултиколинеарност не може да бъде извършена.");
    if (vifState == 2) {
      // A singular correlation matrix gives no factors: none is shown and no term leaves for it.
      res.vif.assign(static_cast<size_t>(p), 0.0);
      res.passMessages.push_back(
          "*** Корелационната матрица на регресорите е особена - VIF не може да бъде изчислен.");
    }

    std::vector<bool> gone(static_cast<size_t>(p), false);
    bool removed = false;
    if (settings.multicolinearity && res.vifComputed && p >= 2) {
      // The term with the largest factor among those that have one (every term but the constant),
      // the first on ties. A declared mixture's linear blending terms stay: their factors are large
      // by construction (the components add up to the total), and without them the model loses
      // the constant of its span.
      int jmax = -1;
      for (int j = 0; j < p; ++j)
        if (!res.terms[static_cast<size_t>(j)].vars.empty() &&
            !MixtureBlendingTerm(res.terms[static_cast<size_t>(j)], settings.mixtureVariables) &&
            (jmax < 0 || std::fabs(res.vif[static_cast<size_t>(j)]) > std::fabs(res.vif[static_cast<size_t>(jmax)])))
          jmax = j;
      if (jmax >= 0 && std::fabs(res.vif[static_cast<size_t>(jmax)]) >= settings.vifThreshold) {
        gone[static_cast<size_t>(jmax)] = true;
        removed = true;
        res.passMessages.push_back("*** Поради мултиколинеарност, коефициента " +
                                   NameBeforeEquals(termNames[static_cast<size_t>(jmax)]) +
                                   " е изключен от модела");
      }
    }
    if (settings.zeroValueDelete) {
      // A coefficient is zero when its term contributes nothing to the fit: |b_j| times the size
      // of its column (root mean square) below 1e-8 of the response's standard deviation. An
      // absolute bound on |b_j| would delete significant terms whose columns hold large numbers
      // (a quadratic term of inputs near 1e6 has coefficients near 1e-15); on unit-sized data the
      // two rules agree.
      const std::vector<long double> &rms = columns.sumSq;
      const long double sdY = std::sqrt(sstCentred / (n - 1));
      for (int j = p - 1; j >= 0; --j)
        if (!gone[static_cast<size_t>(j)] &&
            std::fabs(b[static_cast<size_t>(j)]) * std::sqrt(rms[static_cast<size_t>(j)] / n) < 1e-8L * sdY) {
          gone[static_cast<size_t>(j)] = true;
          removed = true;
          res.passMessages.push_back("*** Коефициента " + NameBeforeEquals(termNames[static_cast<size_t>(j)]) +
                                     " има нулева стойност и е изключен от модела");
        }
    }
    if (!removed) break;
    res.structureChanged = true;
    std::vector<std::string> kept;
    for (int j = 0; j < p; ++j)
      if (!gone[static_cast<size_t>(j)]) kept.push_back(termNames[static_cast<size_t>(j)]);
    termNames = kept;
  }

  if (ridge > 0 && ridgeLine < res.passMessages.size()) {
    // Right after the pass's ridge line.
    const size_t at = std::min(res.passMessages.size(), ridgeLine + (settings.regularization ? 1 : 0));
    res.passMessages.insert(res.passMessages.begin() + static_cast<long>(at),
                            RidgeEffectLine(basis ? *basis.rows : *rows, n, p, y, d));
  }

  // Chosen-term texts and the equation.
  const size_t P = static_cast<size_t>(p);
  res.b.assign(b.begin(), b.end());
  res.listBox3.clear();
  std::string eq;
  for (size_t j = 0; j < P; ++j) {
    res.listBox3.push_back(termNames[j] + " = " + ListedCoefficientText(b[j]));
    eq += (j ? "+" : "") + termNames[j];
    if (res.terms[j].vars.empty()) eq += "x0";
    for (int v : res.terms[j].vars) eq += "x" + std::to_string(v);
  }
  for (size_t j = 0; j < P; ++j) {
    const std::string &txt = res.listBox3[j];
    const double val = static_cast<double>(StrToFloatAny(txt.substr(txt.find(" = ") + 3)));
    const size_t pos = eq.find(termNames[j]);
    if (pos != std::string::npos)
      eq.replace(pos, termNames[j].size(), FloatToStrF(val, TFloatFormat::ffGeneral, 8, 0));
  }
  eq = ReplaceAll(eq, "+-", "-");
  if (const size_t x0 = eq.find("x0"); x0 != std::string::npos) eq.erase(x0, 2);
  res.equation = "y = " + eq;

  // Predictions and sums of squares: about the mean or about 0 (RegrCentredAnalysis).
  const bool centred = RegrCentredAnalysis(res.terms, fac, settings.mixtureVariables);
  const long double centre = centred ? ym : 0;
  const long double sst = centred ? sstCentred : sumSquares;
  if (sst == 0) return refuse(RegrStatus::ConstantResponse, constantResponse);
  res.sst = static_cast<double>(sst);
  // One pass over the observations: predictions, residuals and, for the prediction table, the
  // leverages.
  const bool table = settings.calcPress && n > p;
  std::vector<double> h;
  if (table) ResizeLarge(h, N);
  const LsqObservationSums sums =
      LsqObservationPass(basis ? *basis.rows : *rows, n, p, y, d, &fitted, centre, fac, table, res.predicted.data(),
                         res.residuals.data(), table ? h.data() : nullptr);
  long double sse = sums.sse;
  const long double ssr = sums.ssr;
  // A residual sum below 1e-30 of the total is a perfect fit: residuals under 1e-15 of the
  // response's spread lie below the resolution of data held in double, and counting them would
  // print a finite F and t from rounding noise.
  if (sse <= 1e-30L * sst) sse = 0;
  res.sse = static_cast<double>(sse);
  res.ssr = static_cast<double>(ssr);
  res.dfe = n - p;
  res.dfr = centred ? p - 1 : p;
  res.dft = centred ? n - 1 : n;
  // The rounding check. SST - (SSR + SSE) = 2 Σ(ŷ - ȳ)e = 2 Σŷe - 2ȳ Σe in the centred analysis
  // (2 Σŷe in the uncentred one). Σŷe is 0 for an exact least-squares fit, whose residuals are
  // orthogonal to its terms, and Σe is 0 when the constant lies in their span. A model declared a
  // mixture whose proportions miss 1 (typed rounded: 0.33 three times) is analysed about the mean
  // without the constant in its span: its -2ȳ Σe belongs to the model, not to the computation,
  // and is left out of the check.
  long double gap = sst - (ssr + sse);
  if (fitRidge.Empty() && centred && !HasConstant(res.terms) && !fac.ConstantInSpan())
    gap += 2 * centre * sums.sumResiduals;
  if (!fitRidge.Empty()) {
    // A ridge's residuals are not orthogonal to its fit by design: F'e = L'L b, so that its gap is
    // 2 (b'L'L b - centre Σe). What the computation adds is the rest.
    long double penalty = 0;
    for (size_t u = 0; u < static_cast<size_t>(fitRidge.count); ++u) {
      long double lb = 0;
      for (size_t j = 0; j < P; ++j) lb += fitRidge.rows[u * P + j] * d[j];
      penalty += lb * lb;
    }
    gap -= 2 * (penalty - centre * sums.sumResiduals);
  }
  // The gap is judged against the sums themselves, whatever the unit of the response: bad when it
  // moves R-sq in its third decimal (1e-3 of SST), worth the milder notice when the sums agree
  // to fewer than six digits (1e-6 of SST). A least-squares fit in extended precision leaves
  // about 1e-16 of SST; a fit that lost its orthogonality leaves more.
  res.delta = static_cast<double>(std::fabs(gap));
  const long double share = std::fabs(gap) / sst;
  res.sumsBad = share > 1e-3L;
  res.sumsNotice = !res.sumsBad && share > 1e-6L;

  res.r = static_cast<double>(std::sqrt(ssr / sst));
  const double r2 = res.r * res.r;
  if (res.dfe > 0) {
    res.r2adj = 1 - double(res.dft) / (n - p) * (1 - r2);
    if (!(res.r2adj > 0)) res.r2adj = 0;
    res.mse = res.sse / res.dfe;
  }
  res.msr = res.dfr > 0 ? res.ssr / res.dfr : 0;

  // Coefficient tests.
  const std::vector<long double> inv = basis ? basis.TermsMatrix(fac.Inverse()) : fac.Inverse();
  res.se.assign(P, 0.0);
  res.t.assign(P, 0.0);
  res.pval.assign(P, 0.0);
  res.tested.assign(P, false);
  for (size_t j = 0; j < P; ++j) {
    const double var = res.mse * static_cast<double>(inv[j * P + j]);
    res.se[j] = var > 0 ? std::sqrt(var) : 0;
    if (res.dfe > 0 && var > 0) {
      res.tested[j] = true;
      res.t[j] = res.b[j] / std::sqrt(var);
      res.pval[j] = 2 * StudentTail(res.dfe, std::fabs(res.t[j]));
    }
  }
  // Overall test. Without degrees of freedom on either side there is none: a model whose only
  // term is a constant column (dfr = 0), or as many terms as observations (dfe = 0), has no F.
  if (res.dfe >= 1) res.tCrit = std::fabs(StudentQuantile(res.dfe, settings.alphaT / 2));
  res.f = res.pF = MissingValue;
  if (res.dfe >= 1 && res.dfr >= 1) {
    if (res.sse == 0) {
      // A perfect fit: the F ratio is infinite and its tail probability 0. An R-squared of 1 or
      // more with residuals left is no perfect fit (SSR and SST of a model whose fitted values do
      // not average to the mean): its F is the ratio of the mean squares like any other.
      res.fInfinite = true;
      res.f = std::numeric_limits<double>::infinity();
      res.pF = 0;
    } else {
      // MSR / MSE, equal to R^2 dfe / ((1 - R^2) dfr) but without the cancellation of 1 - R^2 in
      // close fits (Pontius: 1 - R^2 = 1e-7 would cost seven digits of F).
      res.f = (ssr / res.dfr) / (sse / res.dfe);
      res.pF = FTail(res.dfr, res.dfe, std::fabs(res.f));
    }
    res.fCrit = FQuantile(res.dfr, res.dfe, settings.alphaF);
  }

  if (n == p) {
    res.noResidualStats = true;
    return res;
  }

  if (table) {
    ResizeLarge(res.stdResiduals, N);
    for (size_t i = 0; i < N; ++i) {
      const double e = res.residuals[i], hi = h[i];
      res.stdResiduals[i] = res.mse <= 0 || hi >= 1 ? 0.0 : e / std::sqrt(res.mse * (1 - hi));
    }
    res.leverages = std::move(h);
    res.press = static_cast<double>(sums.press);
    res.rSqPred = 1 - res.press / res.sst;
  }

  if (settings.calcSeqSS) {
    // SeqSS_k = SSE_(k-1) - SSE_k: the sum of squares that term k adds to the terms before it.
    // With "b0" first, SSE_1 is SST; otherwise it comes from the fit of the first term alone.
    const bool b0First = res.terms[0].vars.empty();
    res.seqSS.assign(P > 1 ? P - 1 : 0, 0.0);
    if (ridge == 0) {
      const long double base = b0First ? sst : fac.LeadingSse(1);
      // Without a ridge the leading sub-models share the factorisation: their residual sums of
      // squares come from Q'y, their inverses are leading blocks of R^-1.
      const std::vector<long double> a = fac.Normal();
      long double acc = 0;
      for (size_t k = 2; k <= P; ++k) {
        std::vector<long double> ak(k * k);
        for (size_t i = 0; i < k; ++i)
          for (size_t j = 0; j < k; ++j) ak[i * k + j] = a[i * P + j];
        const double kappa = [&] {
          long double sa = 0, si = 0;
          for (long double v : ak) sa += std::fabs(v);
          for (long double v : fac.Inverse(static_cast<int>(k))) si += std::fabs(v);
          return static_cast<double>(std::sqrt(sa) * std::sqrt(si));
        }();
        if (kappa > 100000)
          res.seqMessages.push_back("***   Матрицата е лошо обусловена (норма: " + vcl::FloatToStr(kappa) +
                                    ") => Получените резултати може да не са точни.");
        const long double seq = base - acc - fac.LeadingSse(static_cast<int>(k));
        res.seqSS[k - 2] = static_cast<double>(seq);
        acc += seq;
      }
    } else {
      long double acc = 0, base = sst;
      if (!b0First && p > 1) {
        TFitStatistics st;
        std::vector<double> bk;
        if (!CalcModel(data, res.terms, 1, settings, st, bk, res.seqMessages)) {
          if (Stop()) return refuse(RegrStatus::Stopped, "");
          res.seqSS.clear();
          return res;
        }
        base = st.sse;
      }
      for (int k = 2; k <= p; ++k) {
        TFitStatistics st;
        st.s2 = res.mse;
        st.computePress = false;
        std::vector<double> bk;
        if (!CalcModel(data, res.terms, k, settings, st, bk, res.seqMessages)) {
          if (Stop()) return refuse(RegrStatus::Stopped, "");
          res.seqSS.resize(static_cast<size_t>(k - 2));
          break;
        }
        const long double seq = base - acc - st.sse;
        res.seqSS[static_cast<size_t>(k - 2)] = static_cast<double>(seq);
        acc += seq;
      }
    }
  }
  return res;
}
