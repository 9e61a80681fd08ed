#include "DOptimal.h"

#include "DesignCriteria.h"
#include "Optimization.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

const char *const DoptEqualDeterminantsMessage =
    "Размяната спря, поради достигане на 2 поредни еднакви стойности на детерминантата";
const char *const DoptMaxExchangesMessage = "Достигнат е максималния брой размени";

namespace {
const char *const kNoModel = "Липсващ или неправилно избран модел.";
const char *const kEmptyPreview =
    "Таблицата в раздела \"Преглед\" трябва да съдържа плана, който желаете да анализирате";
const char *const kSingular = "Изродена матрица ... ";
// Evaluations between two looks at the stop flag and the pending events.
constexpr int kPumpEvery = 256;
// Two determinants read back from their eight-digit texts are the same within this share.
constexpr double kSameDeterminant = 1e-9;

} // namespace

std::string TDoptStepRecord::LogLine(TDoptCriterion criterion) const {
  return std::to_string(N) + ":  Дисперсия = " + vcl::Format("%5.5g", Variance) +
         (criterion == TDoptCriterion::Direct ? ":  Детерминанта = " : "   Детерминанта = ") +
         vcl::Format("%5.5g", Determinant) + "   Норм. дет. = " + vcl::Format("%5.5g", NormDeterminant);
}

void ModelRow(const TMaskMatrix &terms, const double *x, TDataVector &row) {
  const size_t t = terms.empty() ? 0 : terms.size() - 1;
  row.assign(t, 1.0);
  for (size_t r = 1; r <= t; ++r) {
    double v = 1.0;
    for (size_t k = 1; k < terms[r].size() && terms[r][k] > 0; ++k) v *= x[terms[r][k] - 1];
    row[r - 1] = v;
  }
}

TDataMatrix LevelCombinations(const TDataMatrix &levels, int64_t limit, int64_t &combinations) {
  combinations = levels.empty() ? 0 : 1;
  for (const auto &l : levels) {
    combinations *= static_cast<int64_t>(l.size());
    if (combinations > limit) {
      combinations = limit + 1;
      return {};
    }
  }
  TDataMatrix out;
  if (combinations == 0) return out;
  out.reserve(static_cast<size_t>(combinations));
  std::vector<size_t> pos(levels.size(), 0);
  for (int64_t c = 0; c < combinations; ++c) {
    TDataVector x(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) x[i] = levels[i][pos[i]];
    out.push_back(std::move(x));
    for (size_t i = 0; i < levels.size() && ++pos[i] == levels[i].size(); ++i) pos[i] = 0;
  }
  return out;
}

TDoptInit DoptimalInitRules(const TDoptProblem &problem, int candidateRows, const TDataMatrix &initial) {
  TDoptInit init;
  init.Search = problem.Search;
  if (problem.Terms.size() < 2) {
    init.Ok = false;
    init.Messages.push_back(kNoModel);
    return init;
  }
  if (init.Search == TDoptSearch::Candidates && candidateRows <= 2) {
    init.Ok = false;
    init.Messages.push_back("Недостатъчно кандидат точки.");
    return init;
  }
  if (const std::string levels = TermsNeedingMoreLevels(problem, initial); !levels.empty()) {
    init.Ok = false;
    init.Messages.push_back(levels);
    return init;
  }
  bool allDiscrete = static_cast<int>(problem.Levels.size()) >= problem.NVars;
  for (int i = 0; allDiscrete && i < problem.NVars; ++i) allDiscrete = !problem.Levels[i].empty();
  if (!allDiscrete && init.Search == TDoptSearch::Scan) {
    init.Messages.push_back("Сканирането е подходящо само ако всички променливи са дискретни.\nПри наличието на "
                            "непрекъснати променливи програмата автоматично ще използва генетичните алгоритми");
    init.Search = TDoptSearch::Genetic;
  }
  init.ProgressMaximum = DoptSearchBudget;
  if (allDiscrete && init.Search != TDoptSearch::Candidates) {
    int64_t c = 1;
    for (int i = 0; i < problem.NVars && c <= 1000000; ++i) c *= static_cast<int64_t>(problem.Levels[i].size());
    if (init.Search != TDoptSearch::Scan && c <= DoptSearchBudget) {
      init.Messages.push_back("Методът за оптимизиране е сменен на сканиране, тъй като при зададения брой на "
                              "променливи и нива, той е най-ефективен");
      init.Search = TDoptSearch::Scan;
      init.ProgressMaximum = static_cast<int>(c);
    }
    if (init.Search == TDoptSearch::Scan && c > 5000) {
      init.Messages.push_back("При зададените брой на променливи и нива, сканирането ще е повече от 2 пъти "
                              "по-бавен от останалите методи.\nВместо това ще се използва случайно търсене");
      init.Search = TDoptSearch::Random;
      init.ProgressMaximum = DoptSearchBudget;
    }
  }
  return init;
}

std::string TermsNeedingMoreLevels(const TDoptProblem &problem, const TDataMatrix &initial) {
  // Distinct values of each variable: of its level list, or of its column of the candidate
  // points, with its values in the initial design (those runs stay in the design); -1 for a
  // continuous variable.
  std::vector<int> distinct(static_cast<size_t>(std::max(problem.NVars, 0)), -1);
  auto countDistinct = [](TDataVector v) {
    std::sort(v.begin(), v.end());
    return static_cast<int>(std::unique(v.begin(), v.end()) - v.begin());
  };
  auto addColumn = [&](const TDataMatrix &rows, int i, TDataVector &column) {
    for (const auto &row : rows)
      if (static_cast<int>(row.size()) >= problem.NVars) column.push_back(row[i]);
  };
  for (int i = 0; i < problem.NVars; ++i) {
    TDataVector column;
    if (problem.Search == TDoptSearch::Candidates) addColumn(problem.Candidates, i, column);
    else if (i < static_cast<int>(problem.Levels.size()) && !problem.Levels[i].empty()) column = problem.Levels[i];
    else continue;
    addColumn(initial, i, column);
    distinct[i] = countDistinct(column);
  }
  // Terms by the number of levels they need.
  std::map<int, std::vector<std::string>> needing;
  for (size_t r = 1; r < problem.Terms.size(); ++r) {
    std::map<int, int> power;
    std::string name = "b";
    for (size_t k = 1; k < problem.Terms[r].size() && problem.Terms[r][k] > 0; ++k) {
      ++power[problem.Terms[r][k]];
      if (k > 1) name += ',';
      name += std::to_string(problem.Terms[r][k]);
    }
    int need = 0;
    for (const auto &[variable, times] : power)
      if (variable <= problem.NVars && distinct[variable - 1] >= 0 && times + 1 > distinct[variable - 1])
        need = std::max(need, times + 1);
    if (need > 0) needing[need].push_back(name);
  }
  if (needing.empty()) return "";
  std::string text = "Избраният модел не може да бъде оценен при тези нива на променливите: ";
  bool first = true;
  for (const auto &[need, names] : needing) {
    text += first ? "членовете " : ", а членовете ";
    for (size_t k = 0; k < names.size(); ++k) {
      if (k) text += ", ";
      text += names[k];
    }
    text += " изискват поне " + std::to_string(need) + " нива";
    first = false;
  }
  return text + " на съответната променлива. Добавете нива или премахнете тези членове от модела.";
}

// ---- Designer ------------------------------------------------------------------------------------

TDoptDesigner::TDoptDesigner(TDoptProblem problem)
    : problem_(std::move(problem)), rng_(problem_.Seed) {
  terms_ = problem_.Terms.empty() ? 0 : static_cast<int>(problem_.Terms.size()) - 1;
  info_ = TDoptInformation(terms_);
  info_.RefreshEvery = std::max(1, problem_.RefreshEvery);
  if (problem_.Search == TDoptSearch::Candidates) {
    for (const auto &row : problem_.Candidates)
      if (static_cast<int>(row.size()) >= problem_.NVars) candidates_.push_back(row);
  } else if (problem_.Search == TDoptSearch::Scan) {
    int64_t count = 0;
    candidates_ = LevelCombinations(problem_.Levels, DoptScanLimit, count);
  }
  MakeCoding();
  std::vector<double> rows(candidates_.size() * static_cast<size_t>(terms_));
  TDataVector f;
  for (size_t i = 0; i < candidates_.size() && terms_ > 0; ++i) {
    const TDataVector z = coding_.Code(candidates_[i]);
    ModelRow(problem_.Terms, z.data(), f);
    std::copy(f.begin(), f.end(), rows.begin() + static_cast<std::ptrdiff_t>(i * terms_));
  }
  info_.SetCandidates(std::move(rows), static_cast<int>(candidates_.size()));
}

void TDoptDesigner::MakeCoding() {
  const int n = std::max(problem_.NVars, 0);
  if (static_cast<int>(problem_.Lower.size()) < n) problem_.Lower.resize(static_cast<size_t>(n), -1.0);
  if (static_cast<int>(problem_.Upper.size()) < n) problem_.Upper.resize(static_cast<size_t>(n), 1.0);
  TDataVector lower(problem_.Lower.begin(), problem_.Lower.begin() + n);
  TDataVector upper(problem_.Upper.begin(), problem_.Upper.begin() + n);
  boundsCoded_.assign(static_cast<size_t>(n), 1);
  // The range the search picks a variable's values from; the bounds when that is a single value.
  auto pickRange = [&](int i, const TDataVector &values) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double v : values)
      if (!IsMissing(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    if (hi > lo) {
      lower[i] = lo;
      upper[i] = hi;
      boundsCoded_[i] = 0;
    }
  };
  for (int i = 0; i < n; ++i) {
    if (problem_.Search == TDoptSearch::Candidates) {
      TDataVector column;
      for (const auto &row : candidates_) column.push_back(row[i]);
      pickRange(i, column);
    } else if (i < static_cast<int>(problem_.Levels.size()) && !problem_.Levels[i].empty()) {
      pickRange(i, problem_.Levels[i]);
    }
  }
  // The components make a mixture for the coding only where every point the search picks from
  // lies on its total.
  mixture_ = problem_.Search == TDoptSearch::Candidates ? MixtureOfRows(candidates_, problem_.Mixture)
                                                         : std::vector<int>();
  coding_ = TVariableCoding::FromRanges(lower, upper, problem_.Terms, mixture_);
  coded_ = problem_;
  coded_.Candidates.clear();
  for (int i = 0; i < n; ++i) {
    if (coding_.Identity(i)) continue;
    // The coded region: a discrete variable's bounds are its levels' range; the ends of a range
    // coded to [-1, 1] are -1 and 1 exactly (scaled only, its larger end is so already).
    const bool shifted = ShiftKeepsModel(problem_.Terms, i + 1, mixture_);
    coded_.Lower[i] = shifted ? -1.0 : coding_.Code(i, lower[i]);
    coded_.Upper[i] = shifted ? 1.0 : coding_.Code(i, upper[i]);
    if (i < static_cast<int>(coded_.Levels.size()))
      for (double &v : coded_.Levels[i]) v = coding_.Code(i, v);
  }
}

TDataVector TDoptDesigner::Natural(const TDataVector &z) const {
  TDataVector x(z.size());
  for (size_t i = 0; i < z.size(); ++i) {
    const bool discrete = i < coded_.Levels.size() && !coded_.Levels[i].empty();
    if (discrete) {
      // The engine's searches hand points through text, so a coded level may come back off by
      // its last digits: the nearest level.
      const TDataVector &levels = coded_.Levels[i];
      size_t best = 0;
      for (size_t k = 1; k < levels.size(); ++k)
        if (std::fabs(levels[k] - z[i]) < std::fabs(levels[best] - z[i])) best = k;
      x[i] = problem_.Levels[i][best];
    } else if (coding_.Identity(i) || IsMissing(z[i])) {
      x[i] = z[i];
    } else {
      // The ends of the coded region are the bounds themselves; inside, the decoded value never
      // leaves them by rounding.
      const double lo = std::min(problem_.Lower[i], problem_.Upper[i]);
      const double hi = std::max(problem_.Lower[i], problem_.Upper[i]);
      if (boundsCoded_[i] && z[i] <= coded_.Lower[i]) x[i] = problem_.Lower[i];
      else if (boundsCoded_[i] && z[i] >= coded_.Upper[i]) x[i] = problem_.Upper[i];
      else x[i] = std::clamp(coding_.Decode(i, z[i]), lo, hi);
    }
  }
  return x;
}

void TDoptDesigner::AddRows(const TDataMatrix &rows, bool isProtected) {
  for (const auto &r : rows) {
    TDataVector x(problem_.NVars, 0.0);
    for (int i = 0; i < problem_.NVars && i < static_cast<int>(r.size()); ++i) x[i] = r[i];
    Design.push_back(std::move(x));
    Protected.push_back(isProtected ? 1 : 0);
  }
  infoValid_ = false;
}

// The information matrix of the current design, factorised anew when rows were added from outside.
bool TDoptDesigner::Sync() {
  if (terms_ == 0) return false;
  if (infoValid_ && info_.Runs() == static_cast<int>(Design.size())) return true;
  std::vector<double> rows(Design.size() * static_cast<size_t>(terms_));
  TDataVector f;
  for (size_t r = 0; r < Design.size(); ++r) {
    for (double v : Design[r])
      if (IsMissing(v)) return infoValid_ = false;
    const TDataVector z = coding_.Code(Design[r]);
    ModelRow(problem_.Terms, z.data(), f);
    std::copy(f.begin(), f.end(), rows.begin() + static_cast<std::ptrdiff_t>(r * terms_));
  }
  infoValid_ = info_.SetRows(rows, static_cast<int>(Design.size()));
  return infoValid_;
}

double TDoptDesigner::Determinant() {
  if (Design.empty() || !Sync() || info_.Regularised()) return 0.0;
  return std::exp(info_.LogDeterminant());
}

TDataVector TDoptDesigner::RandomPoint() {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  TDataVector x(problem_.NVars);
  for (int i = 0; i < problem_.NVars; ++i) {
    const TDataVector *levels = i < static_cast<int>(coded_.Levels.size()) && !coded_.Levels[i].empty()
                                    ? &coded_.Levels[i]
                                    : nullptr;
    const double t = uniform(rng_);
    if (levels) x[i] = (*levels)[std::min(levels->size() - 1, static_cast<size_t>(t * static_cast<double>(levels->size())))];
    else x[i] = coded_.Lower[i] + t * (coded_.Upper[i] - coded_.Lower[i]);
  }
  return x;
}

void TDoptDesigner::Sample(TDataMatrix &points, std::vector<double> &rows) {
  points.clear();
  rows.clear();
  TDataVector f;
  for (int k = 0; k < problem_.SearchBudget; ++k) {
    points.push_back(RandomPoint());
    ModelRow(problem_.Terms, points.back().data(), f);
    rows.insert(rows.end(), f.begin(), f.end());
  }
}

bool TDoptDesigner::Grow(TDoptStepRecord &record, std::string &message) {
  if (terms_ == 0) {
    message = kNoModel;
    return false;
  }
  const int n = static_cast<int>(Design.size());
  if (n == 0) {
    VarianceHistory.clear();
    DeterminantHistory.clear();
  }
  if (ProcessMessages) ProcessMessages();
  if (!Sync()) {
    message = kSingular;
    return false;
  }
  const bool direct = problem_.Criterion == TDoptCriterion::Direct;
  // det M before the step (ridged while singular; 0 for no runs, whose M is the prior alone).
  const double before = n == 0 ? 0.0 : std::exp(info_.LogDeterminant());
  Evaluations = 0;
  // The point found, in coded units; a candidate point is kept as given.
  TDataVector bestPoint, f, given;
  if (!candidates_.empty()) {
    const int j = FirstOfLargest(info_.CandidateVariances().data(), info_.CandidateCount());
    Evaluations = info_.CandidateCount();
    given = candidates_[static_cast<size_t>(j)];
    bestPoint = coding_.Code(given);
  } else if (problem_.Search == TDoptSearch::Random || problem_.Search == TDoptSearch::Genetic) {
    try {
      if (!EngineSearch(bestPoint)) bestPoint.clear();
    } catch (const EDesignCriteriaError &e) {
      message = e.Message();
      return false;
    }
  } else {
    // A scan over more combinations than it may visit: random points of the grid instead.
    double best = -HUGE_VAL;
    for (int i = 0; i < problem_.SearchBudget; ++i) {
      TDataVector x = RandomPoint();
      ModelRow(problem_.Terms, x.data(), f);
      const double v = info_.Variance(f.data());
      ++Evaluations;
      if (v > best) {
        best = v;
        bestPoint = std::move(x);
      }
      if (Evaluations % kPumpEvery == 0) {
        if (ProcessMessages) ProcessMessages();
        if (StopRequested && StopRequested()) break;
      }
    }
  }
  if (bestPoint.empty()) {
    message = problem_.Search == TDoptSearch::Candidates ? "Недостатъчно кандидат точки." : kNoModel;
    return false;
  }
  ModelRow(problem_.Terms, bestPoint.data(), f);
  const double variance = info_.Variance(f.data());
  record.N = n;
  record.Point = given.empty() ? Natural(bestPoint) : given;
  record.Variance = variance;
  if (direct) {
    // The determinant with the new run: det M (1 + f'M^-1 f), ridged while M is singular.
    record.Criterion = (n == 0 ? std::exp(info_.LogDeterminant()) : before) * (1 + variance);
    record.Determinant = info_.Regularised() ? 0.0 : before;
    record.NormDeterminant = record.Determinant / std::pow(std::max(static_cast<double>(n), 0.001), terms_);
    DeterminantHistory.push_back(record.Criterion);
  } else {
    record.Criterion = variance;
    record.Determinant = before;
    record.NormDeterminant = before / std::pow(std::max(static_cast<double>(n), 0.1), terms_);
    DeterminantHistory.push_back(before);
  }
  VarianceHistory.push_back(variance);
  Design.push_back(record.Point);
  Protected.push_back(0);
  infoValid_ = info_.Add(f.data());
  return true;
}

bool TDoptDesigner::EngineSearch(TDataVector &bestPoint) {
  const int n = problem_.NVars;
  // The engine maximises the prediction variance under M^-1 ("DoptRecursive"); the direct
  // criterion hands it the determinant with the candidate ("Dopt") once M is nonsingular, and
  // the variance under the ridged M while it is singular, whose largest value is the largest
  // ridged determinant.
  const bool determinant = problem_.Criterion == TDoptCriterion::Direct && !info_.Regularised();
  Matrix minv(terms_, terms_);
  std::copy(info_.Inverse().begin(), info_.Inverse().end(), minv.Data());
  TDataMatrix design;
  design.reserve(Design.size());
  for (const auto &run : Design) design.push_back(coding_.Code(run));
  TOptEngine engine;
  engine.ObjectiveModels = {DoptStepModel(coded_, design, determinant ? nullptr : &minv)};
  // The engine draws from the designer's generator, so a seeded problem gives the same design.
  engine.SystemRandom = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); };
  engine.ProcessMessages = [this, &engine] {
    Evaluations = engine.EvaluationCounter;
    if (ProcessMessages) ProcessMessages();
    if (StopRequested && StopRequested()) engine.Stop = true;
  };
  const Tinput_structure &model = engine.ObjectiveModels.front();
  TOptStruct job;
  job.CallerTag = problem_.Criterion == TDoptCriterion::Direct ? "DOptimal" : "DOptRecursive";
  job.nvars = n;
  job.vars = model.Vars;
  job.lvars = model.LVars;
  job.uvars = model.UVars;
  job.varnames = model.VarNames;
  job.constants.assign(n + 1, 0);
  job.LevelLists = model.DiscreteLevels;
  job.DiscreteCount = model.DiscreteCount;
  job.ContinuousCount = model.ContinuousCount;
  job.ObjectiveCount = 1;
  job.dirctn = {1};
  job.niters = problem_.SearchBudget;
  job.BestValue = kNoBestValue;
  job.BestObjective = kNoBestValue;
  if (problem_.Search == TDoptSearch::Genetic) {
    // A population of 50 over budget / 50 - 1 generations (49 for 2500): the step's budget.
    job.omethd = omGA;
    job.ga_popsize = 50;
    job.ga_gen = std::max(1, problem_.SearchBudget / 50 - 1);
    // The job's seed stays 0, as every step's job is set: each step's genetic search starts from
    // the same stream and the design it extends decides where it goes.
    engine.NSGASearch(job);
  } else {
    job.omethd = omRND;
    engine.RandomSearch(job);
  }
  Evaluations = engine.EvaluationCounter;
  if (static_cast<int>(job.BestPoint.size()) < n + 1 || job.BestValue >= kNoBestValue) return false;
  bestPoint.assign(job.BestPoint.begin() + 1, job.BestPoint.begin() + 1 + n);
  for (double v : bestPoint)
    if (!std::isfinite(v) || IsMissing(v)) return false;
  return true;
}

bool TDoptDesigner::Drop(int count, std::string &message) {
  if (terms_ == 0) {
    message = kNoModel;
    return false;
  }
  if (Design.empty()) {
    message = kEmptyPreview;
    return false;
  }
  if (!Sync()) {
    message = kSingular;
    return false;
  }
  // The loss of a run orders as its prediction variance d: det M(-i) = det M (1 - d) for the
  // direct criterion, f'M(-i)^-1 f = d / (1 - d) for the recursive one.
  const int n = static_cast<int>(Design.size());
  TDataVector loss(n);
  for (int i = 0; i < n; ++i) loss[i] = info_.Variance(info_.Row(i));
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return loss[a] < loss[b]; });
  // Losses within 1e-9 of the first of their group count as equal: the group keeps row order.
  for (int g = 0; g < n;) {
    int e = g + 1;
    while (e < n && loss[order[e]] <= loss[order[g]] + 1e-9 * std::fabs(loss[order[g]])) ++e;
    std::sort(order.begin() + g, order.begin() + e);
    g = e;
  }
  std::vector<int> kept, dropped;
  for (int i : order) {
    if (!Protected[i] && static_cast<int>(dropped.size()) < count) dropped.push_back(i);
    else kept.push_back(i);
  }
  TDataMatrix design;
  std::vector<char> isProtected;
  for (int i : kept) {
    design.push_back(Design[i]);
    isProtected.push_back(Protected[i]);
  }
  // The dropped runs leave the information matrix from the last row up, so the row numbers of
  // the ones still to go stay valid.
  std::sort(dropped.begin(), dropped.end(), std::greater<int>());
  bool ok = true;
  for (int i : dropped) ok = ok && info_.Remove(i);
  if (ok) {
    std::vector<int> remaining;
    for (int i = 0; i < n; ++i)
      if (std::find(dropped.begin(), dropped.end(), i) == dropped.end()) remaining.push_back(i);
    std::vector<int> position(n, -1);
    for (size_t k = 0; k < remaining.size(); ++k) position[remaining[k]] = static_cast<int>(k);
    std::vector<int> reorder;
    for (int i : kept) reorder.push_back(position[i]);
    info_.Reorder(reorder);
  }
  Design = std::move(design);
  Protected = std::move(isProtected);
  infoValid_ = ok;
  return true;
}

bool TDoptDesigner::Swap() {
  if (!Sync()) return false;
  TDataMatrix points;
  std::vector<double> rows;
  const bool sampled = candidates_.empty();
  if (sampled) Sample(points, rows);
  const TDoptInformation::TSwap swap =
      info_.BestSwap(Protected, sampled ? &rows : nullptr, sampled ? static_cast<int>(points.size()) : 0);
  if (swap.Run < 0 || !(swap.Ratio > 1 + 1e-9)) return false;
  const TDataVector x = sampled ? Natural(points[static_cast<size_t>(swap.Point)])
                                : candidates_[static_cast<size_t>(swap.Point)];
  const TDataVector z = sampled ? points[static_cast<size_t>(swap.Point)] : coding_.Code(x);
  TDataVector f;
  ModelRow(problem_.Terms, z.data(), f);
  Design[static_cast<size_t>(swap.Run)] = x;
  infoValid_ = info_.Replace(swap.Run, f.data());
  return true;
}

double TDoptDesigner::LargestVariance() {
  if (!Sync()) return 0.0;
  if (!candidates_.empty()) {
    const auto &v = info_.CandidateVariances();
    return *std::max_element(v.begin(), v.end());
  }
  TDataMatrix points;
  std::vector<double> rows;
  Sample(points, rows);
  double largest = 0;
  for (int i = 0; i < info_.Runs(); ++i) largest = std::max(largest, info_.Variance(info_.Row(i)));
  for (size_t k = 0; k < points.size(); ++k)
    largest = std::max(largest, info_.Variance(rows.data() + k * static_cast<size_t>(terms_)));
  return largest;
}

// ---- The whole build ---------------------------------------------------------------------------

TDoptRunResult RunDoptimal(TDoptDesigner &designer, const TDoptRunOptions &options) {
  TDoptRunResult result;
  auto stopped = [&] { return designer.StopRequested && designer.StopRequested(); };
  TDoptStepRecord last;
  auto growTo = [&](int runs) {
    while (static_cast<int>(designer.Design.size()) < runs) {
      if (stopped()) {
        result.Stopped = true;
        return false;
      }
      TDoptStepRecord record;
      if (!designer.Grow(record, result.Message)) {
        result.Failed = true;
        return false;
      }
      last = record;
      if (options.StepDone) options.StepDone(record);
    }
    return true;
  };
  auto finish = [&] {
    // A stop during an exchange cycle leaves the design one growth ahead: the cycle's drop
    // brings it back to the runs asked for.
    const int unprotected = static_cast<int>(std::count(designer.Protected.begin(), designer.Protected.end(), 0));
    const int extra = std::min(static_cast<int>(designer.Design.size()) - options.NRuns, unprotected);
    std::string ignored;
    if (!result.Failed && extra > 0) designer.Drop(extra, ignored);
    if (!result.Failed) {
      result.FinalDeterminant = designer.Determinant();
      result.FinalVariance = designer.LargestVariance();
    }
    result.FinalRuns = static_cast<int>(designer.Design.size());
    return result;
  };
  if (!growTo(options.NRuns) || !options.Exchange) return finish();
  const bool direct = designer.Problem().Criterion == TDoptCriterion::Direct;
  double previous = 777;
  for (int cycle = 1;; ++cycle) {
    result.Cycles = cycle;
    if (options.CycleStarted) options.CycleStarted(cycle);
    if (!growTo(options.NRuns + 1)) return finish();
    std::string message;
    if (!designer.Drop(std::max(1, options.ExchangeRows), message)) {
      result.Failed = true;
      result.Message = message;
      return finish();
    }
    // The determinant shown after the cycle's last growth step, as its text reads back. Two are
    // the same when their texts are: eight significant digits apart by at least 1e-8 of the
    // value, so the test is relative to the determinant's size (and 0 equals only 0).
    const double shown = direct ? last.Criterion : last.Determinant;
    const double d = static_cast<double>(StrToFloatAny(vcl::Format("%8.8g", shown)));
    bool end = false;
    if (std::fabs(previous - d) <= kSameDeterminant * std::max(std::fabs(previous), std::fabs(d))) {
      // Growing and dropping has stalled; a single swap may still raise the determinant.
      if (designer.Swap()) {
        ++result.Swaps;
      } else {
        result.Message = DoptEqualDeterminantsMessage;
        end = true;
      }
    }
    previous = d;
    if (!end && cycle >= options.MaxExchanges) {
      result.Message = DoptMaxExchangesMessage;
      end = true;
    }
    if (end || (options.ExchangeStopRequested && options.ExchangeStopRequested()) || stopped()) return finish();
  }
}

// ---- Model records -----------------------------------------------------------------------------

namespace {
// A model record of a design criterion over n variables: type and name, terms, no mixture total,
// the design as its data, the inverse information matrix when given, and per variable (i - 1 of
// the 0-based inputs) its name ("x" and the number when none), bounds with the nominal value in
// their middle and its level list.
Tinput_structure CriterionModel(const std::string &type, const std::string &name, int n, const TMaskMatrix &terms,
                                const TStringsVector &names, const TDataVector &lower, const TDataVector &upper,
                                const TDataMatrix &levels, const TDataMatrix &design, const Matrix *minv) {
  Tinput_structure m;
  m.ModelType = type;
  m.ModelName = name;
  m.NVars = n;
  m.Terms = terms;
  m.Mixture = MissingValue;
  m.Minimise = false;
  m.VarNames.assign(n + 1, std::string());
  m.LVars.assign(n + 1, 0.0);
  m.UVars.assign(n + 1, 0.0);
  m.Vars.assign(n + 1, 0.0);
  m.DiscreteLevels.assign(n, TDataVector());
  for (int i = 1; i <= n; ++i) {
    m.VarNames[i] = i - 1 < static_cast<int>(names.size()) && !names[i - 1].empty() ? names[i - 1] : "x" + std::to_string(i);
    m.LVars[i] = lower[i - 1];
    m.UVars[i] = upper[i - 1];
    m.Vars[i] = m.LVars[i] + (m.UVars[i] - m.LVars[i]) / 2;
    if (i - 1 < static_cast<int>(levels.size())) m.DiscreteLevels[i - 1] = levels[i - 1];
    ++(m.DiscreteLevels[i - 1].empty() ? m.ContinuousCount : m.DiscreteCount);
  }
  m.DataIn = design;
  if (minv) m.FitMatrix = minv->ToDataMatrix();
  return m;
}
} // namespace

Tinput_structure DoptStepModel(const TDoptProblem &problem, const TDataMatrix &design, const Matrix *minv) {
  const char *type = minv ? "DoptRecursive" : "Dopt";
  return CriterionModel(type, type, problem.NVars, problem.Terms, problem.Names, problem.Lower, problem.Upper,
                        problem.Levels, design, minv);
}

bool RangesOverlapDesign(const TDataVector &lower, const TDataVector &upper, const TDataMatrix &design) {
  for (const auto &row : design)
    for (size_t i = 0; i < row.size() && i < lower.size() && i < upper.size(); ++i)
      if (lower[i] > row[i] || upper[i] < row[i]) return false;
  return true;
}

void ClampRangesToDesign(TDataVector &lower, TDataVector &upper, const TDataMatrix &design) {
  for (const auto &row : design)
    for (size_t i = 0; i < row.size() && i < lower.size() && i < upper.size(); ++i) {
      lower[i] = std::min(lower[i], row[i]);
      upper[i] = std::max(upper[i], row[i]);
    }
}

namespace {
// The model's bounds of variables 1..NVars as 0-based vectors and back.
void ModelBounds(const Tinput_structure &model, TDataVector &lower, TDataVector &upper) {
  const int n = std::max(model.NVars, 0);
  lower.assign(n, 0.0);
  upper.assign(n, 0.0);
  for (int i = 1; i <= n; ++i) {
    if (i < static_cast<int>(model.LVars.size())) lower[i - 1] = model.LVars[i];
    if (i < static_cast<int>(model.UVars.size())) upper[i - 1] = model.UVars[i];
  }
}
TDataMatrix ModelData(const Tinput_structure &model) {
  TDataMatrix d;
  if (!model.DataIn) return d;
  const size_t n = static_cast<size_t>(std::max(model.NVars, 0));
  for (const auto &row : *model.DataIn) d.emplace_back(row.begin(), row.begin() + std::min(n, row.size()));
  return d;
}
} // namespace

bool ModelRangesOverlapData(const Tinput_structure &model) {
  TDataVector lower, upper;
  ModelBounds(model, lower, upper);
  return RangesOverlapDesign(lower, upper, ModelData(model));
}

void ClampModelRangesToData(Tinput_structure &model) {
  TDataVector lower, upper;
  ModelBounds(model, lower, upper);
  ClampRangesToDesign(lower, upper, ModelData(model));
  const int n = static_cast<int>(lower.size());
  model.LVars.resize(std::max<size_t>(model.LVars.size(), n + 1), 0.0);
  model.UVars.resize(std::max<size_t>(model.UVars.size(), n + 1), 0.0);
  for (int i = 1; i <= n; ++i) {
    model.LVars[i] = lower[i - 1];
    model.UVars[i] = upper[i - 1];
  }
}

void PadPlotRange(double &lower, double &upper) {
  if (upper < lower) std::swap(lower, upper);
  const double span = upper - lower;
  const double size = std::max(std::fabs(lower), std::fabs(upper));
  const double pad = VariancePlotPadding * (span > 0 ? span : size > 0 ? size : 1.0);
  lower -= pad;
  upper += pad;
}

std::vector<int> MixtureOfRows(const TDataMatrix &rows, const std::vector<int> &components) {
  if (rows.empty() || components.empty()) return {};
  double first = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    long double sum = 0;
    for (int v : components) {
      if (v < 1 || static_cast<size_t>(v) > rows[r].size() || IsMissing(rows[r][static_cast<size_t>(v) - 1])) return {};
      sum += rows[r][static_cast<size_t>(v) - 1];
    }
    if (r == 0) first = static_cast<double>(sum);
    else if (!(std::fabs(static_cast<double>(sum) - first) <= 1e-9 * std::max(1.0, std::fabs(first)))) return {};
  }
  return components;
}

bool PredictionVarianceModel(const TDataMatrix &design, const TMaskMatrix &terms, int nvars,
                             const TStringsVector &names, const TDataVector &lowerBounds,
                             const TDataVector &upperBounds, Tinput_structure &model, std::string &message,
                             const std::vector<int> &mixture) {
  // The design is coded to [-1, 1] by its own range (a variable that does not vary by its
  // bounds), so the inverse is taken at unit scale whatever the units, and whatever bounds the
  // design was given; the model carries that coding as its standardisation (centre and half
  // range), in which the engine hands its kind the point.
  TDataVector lower(static_cast<size_t>(std::max(nvars, 0)), HUGE_VAL), upper(lower.size(), -HUGE_VAL);
  for (const auto &row : design)
    for (size_t i = 0; i < row.size() && i < lower.size(); ++i) {
      lower[i] = std::min(lower[i], row[i]);
      upper[i] = std::max(upper[i], row[i]);
    }
  for (int i = 1; i <= nvars; ++i)
    if (!(upper[i - 1] > lower[i - 1])) {
      lower[i - 1] = i < static_cast<int>(lowerBounds.size()) ? lowerBounds[i] : -1.0;
      upper[i - 1] = i < static_cast<int>(upperBounds.size()) ? upperBounds[i] : 1.0;
    }
  const TVariableCoding coding = TVariableCoding::FromRanges(lower, upper, terms, MixtureOfRows(design, mixture));
  Matrix minv;
  try {
    TDataMatrix used;
    for (const auto &row : design)
      used.push_back(coding.Code(TDataVector(row.begin(), row.begin() + std::min<size_t>(nvars, row.size()))));
    const Matrix d = Matrix::FromDataMatrix(used);
    Matrix x;
    BuildModelMatrix(&d, terms, nullptr, x);
    InformationMatrix(x, minv);
  } catch (const std::exception &) {
    message = kSingular;
    return false;
  }
  double det = 0;
  bool failed = false, ridged = false;
  InvertWithRidge(minv, det, failed, ridged);
  if (failed) {
    message = kSingular;
    return false;
  }
  // Names and bounds from index 1; a variable without bounds takes -1..1.
  TStringsVector plainNames(nvars);
  TDataVector plainLower(nvars, -1.0), plainUpper(nvars, 1.0);
  for (int i = 1; i <= nvars; ++i) {
    if (i < static_cast<int>(names.size())) plainNames[i - 1] = names[i];
    if (i < static_cast<int>(lowerBounds.size())) plainLower[i - 1] = lowerBounds[i];
    if (i < static_cast<int>(upperBounds.size())) plainUpper[i - 1] = upperBounds[i];
  }
  model = CriterionModel("DoptRecursive", "Дисперсия на предсказанието", nvars, terms, plainNames, plainLower,
                         plainUpper, {}, design, &minv);
  model.Coded = "3";
  model.MeanVars.assign(coding.Centre.size() + 1, 0.0);
  model.StdevVars.assign(coding.Half.size() + 1, 1.0);
  for (int i = 1; i <= nvars; ++i) {
    model.MeanVars[i] = coding.Centre[i - 1];
    model.StdevVars[i] = coding.Half[i - 1];
  }
  return true;
}

void PadModelRanges(Tinput_structure &model) {
  for (int i = 1; i <= model.NVars && i < static_cast<int>(model.LVars.size()) && i < static_cast<int>(model.UVars.size());
       ++i) {
    PadPlotRange(model.LVars[i], model.UVars[i]);
    if (i < static_cast<int>(model.Vars.size())) model.Vars[i] = model.LVars[i] + (model.UVars[i] - model.LVars[i]) / 2;
  }
}

THistoryWindow ValueHistoryWindow(const TDataVector &values, int from, int to, bool logarithmic) {
  THistoryWindow w;
  const int count = static_cast<int>(values.size());
  w.First = std::max(0, from - 1);
  w.Last = std::min(count - 1, to);
  w.XLow = std::max(1, from - 1);
  w.XHigh = std::min(count, to + 2);
  if (w.XHigh <= w.XLow) w.XHigh = w.XLow + 1;
  if (w.Last < w.First) return w;
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (int i = w.First; i <= w.Last; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  w.Logarithmic = logarithmic && lo > 0;
  if (w.Logarithmic) {
    w.YLow = lo / 1.15;
    w.YHigh = hi * 1.15;
  } else {
    w.YLow = lo - 0.15 * hi;
    w.YHigh = 1.15 * hi;
    if (w.YHigh <= w.YLow) w.YHigh = w.YLow + 1;
  }
  return w;
}
