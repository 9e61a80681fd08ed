#include "kriging.h"

#include "krigkernel.h"

#include "Optimization.h"
#include "StatLib.h"
#include "SysUtils.h"

#include <libalglib/linalg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <random>

namespace {

bool Bad(double v) { return IsMissing(v) || !std::isfinite(v); }


// Correlation matrix with the nugget on the diagonal, as an ALGLIB array (upper triangle filled
// and mirrored).
bool BuildCorrelation(const TDataMatrix &x, const TDataVector &theta, const TDataVector &p, double lambda,
                      alglib::real_2d_array &r, int &nOut, std::shared_ptr<const TKrigKernelData> &kernel) {
  const int N = static_cast<int>(x.size());
  if (N == 0) return false;
  const int n = static_cast<int>(x[0].size());
  std::vector<double> w(n), e(n);
  for (int k = 0; k < n; ++k) {
    w[k] = std::pow(10.0, ValueOrMissing(theta, k + 1));
    e[k] = ValueOrMissing(p, k + 1);
    if (Bad(w[k]) || Bad(e[k]) || !(e[k] > 0)) return false;
  }
  const double nugget = std::pow(10.0, lambda);
  if (Bad(lambda) || Bad(nugget)) return false;
  for (const auto &row : x) {
    if (static_cast<int>(row.size()) < n) return false;
    for (int k = 0; k < n; ++k)
      if (Bad(row[k])) return false;
  }
  // Row i from the prediction kernel, so that a prediction at an observation meets exactly the
  // correlations the fit used.
  kernel = PrepareKrigKernel(x, w.data(), e.data(), n, theta, p);
  r.setlength(N, N);
  std::vector<double> ri(N);
  for (int i = 0; i < N; ++i) {
    KrigCorrelations(*kernel, x[i].data(), ri.data());
    r[i][i] = 1.0 + nugget;
    for (int j = i + 1; j < N; ++j) r[i][j] = r[j][i] = ri[j];
  }
  nOut = N;
  return true;
}

// From fit.Inverse (N x N) and Y: R^-1 1, 1' R^-1 1, mu = 1' R^-1 Y / 1' R^-1 1 (a when the
// denominator is 0), the weights R^-1 (Y - mu 1) and sigma^2 = (Y - mu 1)' R^-1 (Y - mu 1) / N.
void FinishFit(const TDataMatrix &y, TKrigingFit &fit) {
  const int N = fit.N;
  fit.InvOnes.assign(N, 0.0);
  double a = 0, b = 0;
  for (int i = 0; i < N; ++i) {
    double s = 0;
    for (int j = 0; j < N; ++j) s += fit.Inverse[static_cast<size_t>(i) * N + j];
    fit.InvOnes[i] = s;
    b += s;
    a += s * y[i][0];  // R^-1 symmetric
  }
  fit.OnesSum = b;
  fit.Mean = b == 0 ? a : a / b;
  std::vector<double> res(N);
  for (int i = 0; i < N; ++i) res[i] = y[i][0] - fit.Mean;
  fit.Weights.assign(N, 0.0);
  double q = 0;
  for (int i = 0; i < N; ++i) {
    double s = 0;
    const double *row = &fit.Inverse[static_cast<size_t>(i) * N];
    for (int j = 0; j < N; ++j) s += row[j] * res[j];
    fit.Weights[i] = s;
    q += res[i] * s;
  }
  fit.Variance = q / N;
  fit.Ok = std::isfinite(fit.Mean) && std::isfinite(fit.Variance);
}

// The correlations r of the coded point c (1-based) with every observation; false when c or a
// hyper-parameter is unusable. kernel (may be null) is used when it was prepared from x's size
// and these hyper-parameters.
bool CorrelationsAt(const TDataMatrix &x, const TDataVector &c, const TDataVector &p, const TDataVector &theta,
                    const TKrigKernelData *kernel, std::vector<double> &r) {
  const int n = static_cast<int>(x[0].size());
  if (static_cast<int>(c.size()) <= n) return false;
  r.resize(x.size());
  if (kernel && kernel->N == static_cast<int>(x.size()) && kernel->n == n && kernel->Theta == theta &&
      kernel->P == p) {
    for (int k = 1; k <= n; ++k)
      if (Bad(c[k])) return false;
    KrigCorrelations(*kernel, c.data() + 1, r.data());
    return true;
  }
  thread_local std::vector<double> w, e;
  w.resize(n), e.resize(n);
  for (int k = 0; k < n; ++k) {
    w[k] = std::pow(10.0, ValueOrMissing(theta, k + 1));
    e[k] = ValueOrMissing(p, k + 1);
    if (Bad(c[k + 1]) || Bad(w[k]) || Bad(e[k]) || !(e[k] > 0)) return false;
  }
  KrigCorrelations(x, c.data() + 1, w.data(), e.data(), n, r.data());
  return true;
}

}  // namespace

void RemoveIncompleteRows(TDataMatrix &x, TDataMatrix &y) {
  TDataMatrix kx, ky;
  for (size_t h = 0; h < x.size() && h < y.size(); ++h) {
    bool bad = y[h].empty() || Bad(y[h][0]);
    for (double v : x[h]) bad = bad || Bad(v);
    if (bad) continue;
    kx.push_back(std::move(x[h]));
    ky.push_back(TDataVector{y[h][0]});
  }
  x = std::move(kx);
  y = std::move(ky);
}

void MergeDuplicateRows(int mode, const std::function<void(const std::string &)> &log, Tinput_structure &m) {
  if (!m.DataIn || !m.Response) return;
  TDataMatrix &x = *m.DataIn, &y = *m.Response;
  const size_t N = std::min(x.size(), y.size());
  std::vector<char> dropped(N, 0), merged(N, 0);
  for (size_t r = 0; r < N; ++r) {
    bool bad = y[r].empty() || Bad(y[r][0]);
    for (double v : x[r]) bad = bad || Bad(v);
    dropped[r] = bad;
  }
  for (size_t r = 0; r < N; ++r) {
    if (dropped[r] || merged[r]) continue;
    double sum = y[r][0];
    int count = 1;
    for (size_t s = 0; s < N; ++s) {
      if (s == r || dropped[s]) continue;
      double d = 0;
      for (size_t k = 0; k < x[r].size() && k < x[s].size(); ++k) d += std::fabs(x[s][k] - x[r][k]);
      if (!(d < 1e-6)) continue;
      // A row merged into an earlier one is not merged (or logged) twice.
      if (merged[s] || s < r) continue;
      if (log)
        log("Ред " + std::to_string(r + 1) + " и ред " + std::to_string(s + 1) +
            (mode == 0 ? " имат еднакви променливи, затова ще остане само един от тях"
                       : " имат еднакви променливи, затова ще бъдат осреднени"));
      if (mode == 1) {
        sum += y[s][0];
        ++count;
      }
      merged[s] = 1;
    }
    if (mode == 1) y[r][0] = sum / count;
  }
  TDataMatrix kx, ky;
  for (size_t r = 0; r < N; ++r)
    if (!dropped[r] && !merged[r]) {
      kx.push_back(x[r]);
      ky.push_back(TDataVector{y[r][0]});
    }
  x = std::move(kx);
  y = std::move(ky);
}

void InitKrigingModel(const TDataMatrix &x, const TDataMatrix &y, Tinput_structure &t) {
  const int n = x.empty() ? 0 : static_cast<int>(x[0].size());
  t = Tinput_structure{};
  t.ModelType = "kriging_CLF";
  t.ModelName = "CLF";
  t.Minimise = true;
  t.NVars = 2 * n + 1;
  t.DataIn = x;
  t.Response = y;
  const size_t size = static_cast<size_t>(t.NVars) + 1;
  t.VarNames.assign(size, std::string());
  t.Vars.assign(size, 0.0);
  t.LVars.assign(size, 0.0);
  t.UVars.assign(size, 0.0);
  for (int i = 1; i <= n; ++i) {
    t.VarNames[i] = "Theta" + std::to_string(i);
    t.LVars[i] = -10, t.UVars[i] = 3, t.Vars[i] = -5;
    t.VarNames[n + i] = "P" + std::to_string(i);
    t.LVars[n + i] = 1.5, t.UVars[n + i] = 1.999, t.Vars[n + i] = 1.999;
  }
  t.VarNames[2 * n + 1] = "Lambda";
  t.LVars[2 * n + 1] = -10, t.UVars[2 * n + 1] = 3, t.Vars[2 * n + 1] = -6;
  t.KrigTheta.assign(static_cast<size_t>(n) + 1, MissingValue);
  t.KrigP.assign(static_cast<size_t>(n) + 1, MissingValue);
}

void MirrorMatrixTriangle(std::vector<double> &a, int n, bool upper) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (upper && j < i) a[static_cast<size_t>(i) * n + j] = a[static_cast<size_t>(j) * n + i];
      if (!upper && i < j) a[static_cast<size_t>(i) * n + j] = a[static_cast<size_t>(j) * n + i];
    }
}

bool FitKrigingModel(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &theta, const TDataVector &p,
                     double lambda, TKrigingFit &fit) {
  fit = TKrigingFit{};
  int N = 0;
  alglib::real_2d_array r;
  std::shared_ptr<const TKrigKernelData> kernel;
  if (x.size() != y.size() || !BuildCorrelation(x, theta, p, lambda, r, N, kernel)) return false;
  for (const auto &row : y)
    if (row.empty() || Bad(row[0])) return false;
  try {
    alglib::real_2d_array a = r;
    if (alglib::spdmatrixcholesky(a, N, true)) {
      double logdet = 0;
      for (int i = 0; i < N; ++i) logdet += 2.0 * std::log(std::fabs(a[i][i]));
      alglib::ae_int_t info = 0;
      alglib::matinvreport rep;
      alglib::spdmatrixcholeskyinverse(a, N, true, info, rep);
      if (info == 1) {
        fit.Cholesky = true;
        fit.LogDetR = logdet;
        r = a;
      }
    }
    if (!fit.Cholesky) {
      alglib::ae_int_t info = 0;
      alglib::matinvreport rep;
      alglib::rmatrixinverse(r, N, info, rep);
      if (info != 1) return false;
    }
  } catch (const alglib::ap_error &) {
    return false;
  }
  fit.N = N;
  fit.Inverse.assign(static_cast<size_t>(N) * N, 0.0);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) fit.Inverse[static_cast<size_t>(i) * N + j] = r[i][j];
  if (fit.Cholesky) MirrorMatrixTriangle(fit.Inverse, N, true);
  fit.Kernel = std::move(kernel);
  FinishFit(y, fit);
  return fit.Ok;
}

double ExpectedImprovement(double d, double s) {
  if (!(s > 0)) return 0;
  const double z = d / s;
  return d * static_cast<double>(NormalCdf(z)) + s * std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI);
}

void PredictKriging(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &c, bool minimise,
                    const TKrigingFit &fit, double lambda, const TDataVector &p, const TDataVector &theta, double &ei,
                    double &s, double &yhat, bool withError) {
  ei = s = yhat = MissingValue;
  const int N = fit.N;
  if (!fit.Ok || N == 0 || static_cast<int>(x.size()) != N) return;
  thread_local std::vector<double> r;
  if (!CorrelationsAt(x, c, p, theta, fit.Kernel.get(), r)) return;
  double yh = fit.Mean;
  for (int i = 0; i < N; ++i) yh += r[i] * fit.Weights[i];
  yhat = yh;
  if (!withError) return;
  double rRr = 0, oneRr = 0;
  for (int i = 0; i < N; ++i) {
    const double *row = &fit.Inverse[static_cast<size_t>(i) * N];
    double t = 0;
    for (int j = 0; j < N; ++j) t += row[j] * r[j];
    rRr += r[i] * t;
    oneRr += t;
  }
  const double extra = fit.OnesSum != 0 ? (1 - oneRr) * (1 - oneRr) / fit.OnesSum : 0.0;
  s = std::sqrt(std::fabs(fit.Variance * (1 + std::pow(10.0, lambda) - rRr + extra)));
  double ymin = y[0][0], ymax = y[0][0];
  for (const auto &row : y) ymin = std::min(ymin, row[0]), ymax = std::max(ymax, row[0]);
  ei = ExpectedImprovement(minimise ? ymin - yh : yh - ymax, s);
}

bool FitKrigingModel(Tinput_structure &m) {
  m.FitMatrix.reset();
  m.AuxMatrix.reset();
  m.KrigKernel.reset();
  if (!m.DataIn || !m.Response) return false;
  TKrigingFit fit;
  if (!FitKrigingModel(*m.DataIn, *m.Response, m.KrigTheta, m.KrigP, m.KrigLambda, fit)) return false;
  m.KrigMean = fit.Mean;
  m.KrigVariance = fit.Variance;
  TDataMatrix inv(fit.N, TDataVector(fit.N));
  TDataMatrix aux(fit.N, TDataVector(2));
  for (int i = 0; i < fit.N; ++i) {
    std::copy_n(&fit.Inverse[static_cast<size_t>(i) * fit.N], fit.N, inv[i].begin());
    aux[i][0] = fit.Weights[i];
    aux[i][1] = fit.InvOnes[i];
  }
  m.FitMatrix = std::move(inv);
  m.AuxMatrix = std::move(aux);
  m.KrigKernel = std::move(fit.Kernel);
  return true;
}

double PredictKrigingModel(const Tinput_structure &m, const TDataVector &c, int kind) {
  if (!m.DataIn || !m.Response || !m.FitMatrix || !m.AuxMatrix) return MissingValue;
  const TDataMatrix &x = *m.DataIn;
  const int N = static_cast<int>(x.size());
  if (N == 0 || static_cast<int>(m.FitMatrix->size()) != N || static_cast<int>(m.AuxMatrix->size()) != N ||
      static_cast<int>(m.Response->size()) != N)
    return MissingValue;
  if (kind == 0) {  // the prediction alone: mu + r' R^-1 (Y - mu 1), the weights read in place
    thread_local std::vector<double> r;
    if (!CorrelationsAt(x, c, m.KrigP, m.KrigTheta, m.KrigKernel.get(), r)) return MissingValue;
    double yh = m.KrigMean;
    for (int i = 0; i < N; ++i) {
      const TDataVector &a = (*m.AuxMatrix)[i];
      if (a.size() < 2) return MissingValue;
      yh += r[i] * a[0];
    }
    return yh;
  }
  TKrigingFit fit;
  fit.N = N;
  fit.Mean = m.KrigMean;
  fit.Variance = m.KrigVariance;
  fit.Ok = true;
  fit.Kernel = m.KrigKernel;
  fit.Weights.resize(N);
  fit.OnesSum = 0;
  for (int i = 0; i < N; ++i) {
    if ((*m.AuxMatrix)[i].size() < 2) return MissingValue;
    fit.Weights[i] = (*m.AuxMatrix)[i][0];
    fit.OnesSum += (*m.AuxMatrix)[i][1];
  }
  fit.Inverse.resize(static_cast<size_t>(N) * N);
  for (int i = 0; i < N; ++i) {
    if (static_cast<int>((*m.FitMatrix)[i].size()) != N) return MissingValue;
    std::copy((*m.FitMatrix)[i].begin(), (*m.FitMatrix)[i].end(), &fit.Inverse[static_cast<size_t>(i) * N]);
  }
  double ei = 0, s = 0, yhat = 0;
  PredictKriging(x, *m.Response, c, m.Minimise, fit, m.KrigLambda, m.KrigP, m.KrigTheta, ei, s, yhat, true);
  return kind == 0 ? yhat : kind == 1 ? s : ei;
}

bool KrigingLeaveOneOut(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &theta, const TDataVector &p,
                        double lambda, bool minimise, std::vector<TKrigLooRow> &rows) {
  rows.clear();
  const int N = static_cast<int>(x.size());
  TKrigingFit full;
  if (N < 2 || !FitKrigingModel(x, y, theta, p, lambda, full)) return false;
  const int M = N - 1;
  TDataMatrix xi, yi;
  TKrigingFit f;
  for (int i = 0; i < N; ++i) {
    xi.clear();
    yi.clear();
    for (int j = 0; j < N; ++j)
      if (j != i) xi.push_back(x[j]), yi.push_back(y[j]);
    // With C = R^-1 of all rows: (R without row i)^-1 = C_-i,-i - c c' / C_ii, c = column i of C.
    const double *C = full.Inverse.data();
    const double cii = C[static_cast<size_t>(i) * N + i];
    f = TKrigingFit{};
    f.N = M;
    f.Inverse.resize(static_cast<size_t>(M) * M);
    for (int a = 0, ra = 0; a < N; ++a) {
      if (a == i) continue;
      const double ca = C[static_cast<size_t>(a) * N + i];
      for (int b = 0, rb = 0; b < N; ++b) {
        if (b == i) continue;
        f.Inverse[static_cast<size_t>(ra) * M + rb++] = C[static_cast<size_t>(a) * N + b] - ca * C[static_cast<size_t>(i) * N + b] / cii;
      }
      ++ra;
    }
    FinishFit(yi, f);
    TDataVector c{0};
    c.insert(c.end(), x[i].begin(), x[i].end());
    TKrigLooRow row;
    PredictKriging(xi, yi, c, minimise, f, lambda, p, theta, row.Improvement, row.Error, row.Prediction);
    rows.push_back(row);
  }
  return true;
}

double KrigingConcentratedLikelihood(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &h) {
  const int n = x.empty() ? 0 : static_cast<int>(x[0].size());
  if (n == 0 || static_cast<int>(h.size()) < 2 * n + 2) return 1e10;
  TDataVector theta(n + 1, 0.0), p(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) theta[k] = h[k], p[k] = h[n + k];
  TKrigingFit fit;
  if (!FitKrigingModel(x, y, theta, p, h[2 * n + 1], fit) || !fit.Cholesky || !(fit.Variance > 0)) return 1e10;
  const double v = (fit.N * std::log(fit.Variance) + fit.LogDetR) / 2;
  return std::isfinite(v) ? v : 1e10;
}

bool TuneKrigingModel(const TKrigTuneOptions &o, Tinput_structure &t) {
  if (!t.DataIn || !t.Response || t.NVars < 3) return false;
  const int n = (t.NVars - 1) / 2;
  auto log = [&](const std::string &line) { if (o.Log) o.Log(line); };
  // The search works on a copy: t keeps its data.
  Tinput_structure work = t;
  MergeDuplicateRows(o.Mode, o.Log, work);
  TDataMatrix &x = *work.DataIn, &y = *work.Response;
  const size_t before = x.size();
  std::function<double()> uniform = o.Random;
  std::mt19937_64 rng(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  if (!uniform) uniform = [&rng] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
  const int d = o.SubsampleSize;
  if (d > 0 && static_cast<int>(x.size()) > d) {
    // The best rows in the data's direction (lowest responses when minimising), then a random
    // draw of the remaining rows.
    std::vector<size_t> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    const bool minimise = o.DataMinimise;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return minimise ? y[a][0] < y[b][0] : y[a][0] > y[b][0];
    });
    const size_t best = static_cast<size_t>(0.75 * d);
    std::vector<std::pair<double, size_t>> rest;
    for (size_t i = best; i < order.size(); ++i) rest.push_back({uniform(), order[i]});
    std::sort(rest.begin(), rest.end());
    TDataMatrix sx, sy;
    for (size_t i = 0; i < best; ++i) sx.push_back(x[order[i]]), sy.push_back(y[order[i]]);
    for (size_t i = 0; i + best < static_cast<size_t>(d); ++i) sx.push_back(x[rest[i].second]), sy.push_back(y[rest[i].second]);
    x = std::move(sx);
    y = std::move(sy);
  }
  log("Настройка по " + std::to_string(x.size()) + " наблюдения от общо " + std::to_string(before));
  if (x.size() < 2) return false;

  const int nv = 2 * n + 1;
  double bestOverall = 1e34;
  TDataVector bestPoint = t.Vars;
  for (int cycle = 1; cycle <= std::max(1, o.Cycles); ++cycle) {
    TOptEngine e;
    e.MainStop = o.MainStop;
    e.ProcessMessages = o.ProcessMessages;
    if (o.Random) e.SystemRandom = o.Random;
    TOptStruct job;
    job.nvars = nv;
    job.lvars = work.LVars;
    job.uvars = work.UVars;
    job.vars = work.Vars;
    job.varnames = work.VarNames;
    job.omethd = omGA;
    job.ga_popsize = o.PopSize > 0 ? o.PopSize : 50;
    job.ga_gen = o.Generations > 0 ? o.Generations : 100;
    job.niters = o.Evaluations > 0 ? o.Evaluations : 5000;
    job.BestValue = kNoBestValue;
    job.BestObjective = kNoBestValue;
    job.ObjectiveCount = 1;
    job.CallerTag = "KrigTuneButton";
    // The genetic search repeats exactly from a seed: each cycle gets a seed of its own (the first
    // cycle 0), so the cycles search from different populations and a tuning repeats as a whole.
    job.GaSeed = static_cast<double>(cycle - 1) / std::max(1, o.Cycles);
    job.LevelLists.assign(nv, TDataVector{});
    job.constants.assign(nv + 1, false);
    for (int i = 1; i <= nv && i < static_cast<int>(o.Fixed.size()); ++i) job.constants[i] = o.Fixed[i];
    Tinput_structure clf = work;
    clf.ModelType = "kriging_CLF";
    clf.ModelName = "CLF";
    clf.Minimise = true;
    e.ObjectiveModels = {clf};
    log("------- Цикъл " + std::to_string(cycle) + " -------");
    const int maximum = static_cast<int>(1.1 * job.niters);
    if (o.Progress) {
      o.Progress(0, maximum);
      e.Progress = [&o, maximum](int position, int) { o.Progress(std::min(position, maximum), maximum); };
    }
    if (!e.Stopped()) e.NSGASearch(job);
    if (!e.Stopped()) {
      if (!job.BestPoint.empty()) job.vars = job.BestPoint;
      e.SimplexSearch(job);
    }
    if (o.Progress) o.Progress(maximum, maximum);
    if (job.BestPoint.size() > static_cast<size_t>(nv)) {
      for (int i = 1; i <= nv; ++i)
        log("Hyper" + std::to_string(i) + " = " + vcl::FloatToStr(job.BestPoint[i]) + " (" +
            (i < static_cast<int>(work.VarNames.size()) ? work.VarNames[i] : std::string()) + ")");
      if (job.BestPoint[nv] > -2)
        log("*** Висока стойност на Ламбда означава силна регресия. Препоръчва се сваляне на горната граница за "
            "Ламбда на -3");
      log("CLF = " + vcl::FloatToStr(-job.BestObjective));
      if (job.BestObjective < bestOverall) {
        bestOverall = job.BestObjective;
        bestPoint = job.BestPoint;
      }
    }
    if (o.ProcessMessages) o.ProcessMessages();
    if (o.MainStop && *o.MainStop) break;
  }
  t.Vars = bestPoint;
  t.KrigTheta.assign(static_cast<size_t>(n) + 1, MissingValue);
  t.KrigP.assign(static_cast<size_t>(n) + 1, MissingValue);
  for (int i = 1; i <= n; ++i) {
    t.KrigTheta[i] = ValueOrMissing(bestPoint, i);
    t.KrigP[i] = ValueOrMissing(bestPoint, n + i);
  }
  t.KrigLambda = ValueOrMissing(bestPoint, nv);
  return bestOverall < 1e34;
}
