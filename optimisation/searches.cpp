// Search dispatcher, gradient searches, direct searches and sampling searches.
#include "Optimization.h"

#include "SysUtils.h"
#include "outil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>

namespace {

double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// The unit of variable i inside the searches: its range (upper - lower bound). The searches take
// a variable as (x - lower)/range, so that steps, derivatives and directions mean the same in any
// unit and at any offset; a variable without extent counts with 1 (it cannot move).
double Span(const TOptStruct &job, int i) {
  const double r = job.uvars[i] - job.lvars[i];
  return r > 0 ? r : 1.0;
}

const std::string kSeparator(48, '-');


}  // namespace

bool TOptEngine::Held(const TOptStruct &job, int i) const {
  return i < static_cast<int>(job.constants.size()) && job.constants[i];
}

bool TOptEngine::MixtureActive(const TOptStruct &job) const {
  const int d = job.DependentVariable;
  return !IsMissing(MixtureTotal()) && d >= 1 && d <= job.nvars && d < static_cast<int>(job.lvars.size()) &&
         d < static_cast<int>(job.uvars.size());
}

bool TOptEngine::Moves(const TOptStruct &job, int i) const {
  return !Held(job, i) && !(i == job.DependentVariable && MixtureActive(job));
}

bool TOptEngine::Listed(const TOptStruct &job, int i) {
  return i >= 1 && i - 1 < static_cast<int>(job.LevelLists.size()) && !job.LevelLists[i - 1].empty();
}

namespace {

// The level of a list nearest to v, and how near a value must come to count as on it: a
// millionth of the list's extent (of its largest level for a single one).
double NearestLevel(const TDataVector &levels, double v) {
  double best = levels.front();
  for (double l : levels)
    if (std::fabs(l - v) < std::fabs(best - v)) best = l;
  return best;
}

double LevelTolerance(const TDataVector &levels) {
  const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
  return 1e-6 * std::max(*hi - *lo, std::max(std::fabs(*lo), std::fabs(*hi)));
}

}  // namespace

bool TOptEngine::OnLevels(const TDataVector &x, const TOptStruct &job) const {
  for (int i = 1; i <= job.nvars && i < static_cast<int>(x.size()); ++i) {
    if (!Listed(job, i) || Held(job, i)) continue;
    const TDataVector &levels = job.LevelLists[i - 1];
    if (!(std::fabs(NearestLevel(levels, x[i]) - x[i]) <= LevelTolerance(levels))) return false;
  }
  return true;
}

void TOptEngine::SnapToLevels(TDataVector &x, const TOptStruct &job) const {
  for (int i = 1; i <= job.nvars && i < static_cast<int>(x.size()); ++i)
    if (Listed(job, i) && !Held(job, i)) x[i] = NearestLevel(job.LevelLists[i - 1], x[i]);
}

double TOptEngine::MixtureTolerance() const {
  const double total = MixtureTotal();
  return 1e-10 * std::max(1.0, IsMissing(total) ? 1.0 : std::fabs(total));
}

std::vector<int> TOptEngine::MixtureComponents(const TOptStruct &job) const {
  std::vector<int> components;
  if (!MixtureActive(job)) return components;
  const TDataVector &flags = ObjectiveModels[0].MixtureFlags;
  for (int i = 1; i <= job.nvars && i < static_cast<int>(flags.size()); ++i)
    if (flags[i] == 1.0 || i == job.DependentVariable) components.push_back(i);
  return components;
}

bool TOptEngine::SetDependent(TDataVector &x, const TOptStruct &job) const {
  if (!MixtureActive(job) || job.DependentVariable >= static_cast<int>(x.size())) return true;
  const int d = job.DependentVariable;
  const double tol = MixtureTolerance();
  // Every component must lie within its bounds: the evaluator clamps each coordinate, and a
  // component clamped after the dependent one was computed would leave the mixture's total. An
  // excursion of rounding size (a grid level summed up step by step) is put on its bound.
  double sum = 0;
  for (int i : MixtureComponents(job)) {
    if (i == d) continue;
    if (x[i] < job.lvars[i] && x[i] >= job.lvars[i] - tol) x[i] = job.lvars[i];
    if (x[i] > job.uvars[i] && x[i] <= job.uvars[i] + tol) x[i] = job.uvars[i];
    if (!(x[i] >= job.lvars[i] && x[i] <= job.uvars[i])) return false;
    sum += x[i];
  }
  x[d] = MixtureTotal() - sum;
  if (x[d] < job.lvars[d] && x[d] >= job.lvars[d] - tol) x[d] = job.lvars[d];
  if (x[d] > job.uvars[d] && x[d] <= job.uvars[d] + tol) x[d] = job.uvars[d];
  return x[d] >= job.lvars[d] && x[d] <= job.uvars[d];
}

bool TOptEngine::OnMixture(const TDataVector &x, const TOptStruct &job) const {
  const std::vector<int> components = MixtureComponents(job);
  if (components.empty()) return true;
  double sum = 0;
  for (int i : components) sum += i < static_cast<int>(x.size()) ? x[i] : 0.0;
  // Points the searches make add up to rounding; a point typed into a file with six decimals is
  // taken as it stands (a dozen components each rounded by half a unit of the sixth decimal).
  return std::fabs(sum - MixtureTotal()) <= 1e-5 * std::max(1.0, std::fabs(MixtureTotal()));
}

void TOptEngine::MovingComponents(const TDataVector &x, const TOptStruct &job, std::vector<int> &moving, double &target,
                                  double &lowSum, double &highSum) const {
  moving.clear();
  target = MixtureTotal();
  for (int i : MixtureComponents(job)) {
    if (Held(job, i) && i != job.DependentVariable) target -= x[i];
    else moving.push_back(i);
  }
  lowSum = highSum = 0;
  for (int i : moving) {
    lowSum += job.lvars[i];
    highSum += job.uvars[i];
  }
}

// Uniform on the simplex: normalised exponential spacings (Devroye 1986, V.2). The draw is on
// the simplex above the lower bounds or on the one below the upper bounds, whichever is smaller
// (both hold the region), and is kept when the components' other bounds hold as well; so a region
// that is the whole simplex takes every draw, whatever the number of components.
bool TOptEngine::DrawOnMixture(TDataVector &x, const TOptStruct &job, const TDataVector &unit) const {
  if (!MixtureActive(job) || job.DependentVariable >= static_cast<int>(x.size())) return true;
  std::vector<int> free;
  double target = 0, lowSum = 0, highSum = 0;
  MovingComponents(x, job, free, target, lowSum, highSum);
  const double above = target - lowSum, below = highSum - target;
  if (free.empty() || above < -MixtureTolerance() || below < -MixtureTolerance()) return false;
  TDataVector spacing(free.size());
  double sum = 0;
  for (size_t k = 0; k < free.size(); ++k) {
    const double t = k < unit.size() ? std::clamp(unit[k], 0.0, 1.0) : 0.5;
    spacing[k] = t < 1 ? -std::log1p(-t) : 40.0;
    sum += spacing[k];
  }
  for (size_t k = 0; k < free.size(); ++k) {
    const double share = sum > 0 ? spacing[k] / sum : 1.0 / free.size();
    const int i = free[k];
    x[i] = above <= below ? job.lvars[i] + std::max(above, 0.0) * share : job.uvars[i] - std::max(below, 0.0) * share;
  }
  return SetDependent(x, job);
}

// A step that leaves the mixture's region comes back to its nearest point: the projection onto
// {l <= x <= u, sum x = total} over the components that move, in the distance that measures each
// component in its range r = u - l (the searches scale their steps by the ranges, and a step
// projected in the same scale keeps descending). It is x_i = clamp(y_i - lambda r_i) with the one
// lambda that restores the total (a monotone function of lambda, found by bisection). A step
// blocked by one component's bound so slides along that face of the simplex, the other
// components sharing what it cannot take.
bool TOptEngine::KeepOnMixture(TDataVector &x, const TOptStruct &job) const {
  if (!MixtureActive(job) || job.DependentVariable >= static_cast<int>(x.size())) return true;
  if (SetDependent(x, job)) return true;
  std::vector<int> free;
  double target = 0, lowSum = 0, highSum = 0;
  MovingComponents(x, job, free, target, lowSum, highSum);
  const double tol = MixtureTolerance();
  if (free.empty() || target < lowSum - tol || target > highSum + tol) return false;
  // The dependent component holds what the others leave, so the point adds up before it moves.
  double others = 0;
  for (int i : free)
    if (i != job.DependentVariable) others += x[i];
  x[job.DependentVariable] = target - others;
  auto range = [&](int i) { return job.uvars[i] - job.lvars[i]; };
  auto total = [&](double lambda) {
    double s = 0;
    for (int i : free) s += Clamp(x[i] - lambda * range(i), job.lvars[i], job.uvars[i]);
    return s;
  };
  double a = std::numeric_limits<double>::infinity(), b = -a;  // total(a) >= target >= total(b)
  for (int i : free) {
    if (!(range(i) > 0)) continue;
    a = std::min(a, (x[i] - job.uvars[i]) / range(i));
    b = std::max(b, (x[i] - job.lvars[i]) / range(i));
  }
  if (!(a <= b)) a = b = 0;
  for (int k = 0; k < 200 && a < b; ++k) {
    const double m = a + (b - a) / 2;
    if (m <= a || m >= b) break;
    (total(m) >= target ? a : b) = m;
  }
  for (int i : free) x[i] = Clamp(x[i] - a * range(i), job.lvars[i], job.uvars[i]);
  // The rounding left over goes to the component with the most room for it.
  double rest = target;
  for (int i : free) rest -= x[i];
  int room = free.front();
  for (int i : free)
    if ((rest > 0 ? job.uvars[i] - x[i] : x[i] - job.lvars[i]) >
        (rest > 0 ? job.uvars[room] - x[room] : x[room] - job.lvars[room]))
      room = i;
  x[room] = Clamp(x[room] + rest, job.lvars[room], job.uvars[room]);
  return SetDependent(x, job);
}

void TOptEngine::ApplyDefaultGradientSettings(TOptStruct &job) {
  const int n = job.nvars;
  job.GradStartSteps.assign(n + 1, 0.0);
  job.GradEndSteps.assign(n + 1, 0.0);
  job.GradReduction.assign(n + 1, 2.0);
  job.GradIncrements.assign(n + 1, 0.0);
  for (int i = 1; i <= n; ++i) {
    const double w = job.uvars[i] - job.lvars[i];
    job.GradStartSteps[i] = w / 20;
    job.GradEndSteps[i] = w / 10000;
    job.GradIncrements[i] = w / 100;
  }
  job.GradAccuracy = 0.0001;
  job.GradCentral = true;
}

double TOptEngine::funeval(const TDataVector &x, TOptStruct &job, int &count) {
  job.vars.assign(x.begin(), x.begin() + std::min<size_t>(x.size(), job.nvars + 1));
  job.vars.resize(job.nvars + 1, 0.0);
  // A point the user cannot set (a mixture outside its bounds, a listed variable off its levels)
  // is never evaluated.
  if (!SetDependent(job.vars, job) || !OnLevels(job.vars, job)) {
    if (job.ObjectiveValues.empty()) job.ObjectiveValues.assign(1, 0.0);
    job.ObjectiveValues[0] = NoValue();
    return NoValue();
  }
  // The budget is tested before each evaluation: a point beyond it is not evaluated. It counts for
  // the search all the same, so that the search's own budget test ends it.
  if (budgetGate_ && searchEvaluations_ >= searchBudget_) {
    budgetRefused_ = true;
    ++count;
    return NoValue();
  }
  EvaluatePointFile(job);
  ++count;
  ++searchEvaluations_;
  if (job.dirctn.empty() || job.ObjectiveValues.empty() || IsMissing(job.ObjectiveValues[0])) return NoValue();
  const double value = SearchValue(job);
  if (!std::isfinite(value)) return NoValue();
  metValue_ = true;
  // Every value the model gave counts, however large: a point without a value stays worse.
  if (!(seenHigh_ >= seenLow_)) seenFirst_ = value;  // the first value (of the search or its continuation)
  seenLow_ = std::min(seenLow_, value);
  seenHigh_ = std::max(seenHigh_, value);
  seenMagnitude_ = std::max(seenMagnitude_, std::fabs(value));
  if (!std::isfinite(roundFirstValue_)) roundFirstValue_ = value;
  if (value < roundBestValue_) {
    roundBestValue_ = value;
    roundBestPoint_ = job.vars;
    roundBestViolation_ = PointViolation(job, static_cast<int>(ConstraintModels.size()));
  }
  return value;
}

double TOptEngine::NoValue() const {
  // Ten times the largest magnitude met, below the largest double (values of 1e304 and more are
  // missing already).
  return std::max(1e16, std::min(10 * seenMagnitude_, 1e306));
}

void TOptEngine::ResetValueStatistics() {
  seenLow_ = std::numeric_limits<double>::infinity();
  seenHigh_ = -seenLow_;
}

double TOptEngine::SearchValue(const TOptStruct &point) {
  const double f = -point.dirctn[0] * point.ObjectiveValues[0];
  if (steerWeight_ == 0) return f;
  const double v = PointViolation(point, static_cast<int>(ConstraintModels.size()));
  return f + steerWeight_ * v * v;
}

// A local search steered by the objective alone ends outside the feasible region when a
// constraint is active; steered by a fixed penalty it ends where the penalised value is least,
// also outside (the farther, the weaker the penalty), and a strong penalty from the start makes a
// narrow valley along the boundary in which the searches' steps stall. So the search runs in
// rounds, each from the best point of the round before: the first on the objective alone (the
// search as it stands; with no constraint active it is the only round), the second with the
// weight that makes the penalty of that round's end equal to what violating the constraints
// gained there (objective and violation in their own units, so no scale is assumed), and each
// further one with a weight ten times stronger, until a round ends on a feasible point, the
// budget is spent, a stop is asked or kSteerRounds rounds have run (a feasible round cut short by
// its share of the budget goes on in the next round, with the same weight).
//
// A steered round ends a little outside an active constraint, where the penalised value is least:
// what the search reports is the best feasible point the evaluator kept, and the end is judged
// there. Once a steered round has ended outside, the best feasible point is checked with feasible
// steps only (steps along the active constraints among them) and moved on by the check while it
// gains (JudgeFeasibleBest); the search ends on what the check says of it.
void TOptEngine::SteeredRounds(TOptStruct &job, const std::function<void(TOptStruct &)> &round, bool zeroIsNoBudget) {
  const int budget = job.niters;
  const bool constrained = !ConstraintModels.empty();
  searchEvaluations_ = 0;
  steerWeight_ = 0;
  ResetValueStatistics();
  seenMagnitude_ = 0;
  scatter_ = 0;
  metValue_ = false;
  budgetRefused_ = false;
  confirmedPoint_.clear();
  // The search may spend the budget less what its step spent before it (the start point) and the
  // closing report's evaluation of the best point.
  const int total = budget > 0 ? budget : zeroIsNoBudget ? MaxSimplexIterations : 0;
  searchBudget_ = std::max(0, total - StepEvaluations() - 1);
  budgetGate_ = true;
  LastSearchEnd = SearchEnd::None;
  bool judged = false;
  for (int r = 0; r < kSteerRounds; ++r) {
    roundFirstValue_ = roundBestValue_ = std::numeric_limits<double>::infinity();
    roundBestPoint_.clear();
    roundBestViolation_ = 0;
    // Under constraints a round may spend half of what is left (the last one all of it), so that
    // a search that runs until its budget is spent (RANDEN) leaves some to the rounds after it.
    const int left = searchBudget_ - searchEvaluations_;
    const bool split = constrained && r + 1 < kSteerRounds;
    // (A share of at least 1: a round given 0 would read it as no budget, as the simplex does;
    // the budget's test before each evaluation holds it.)
    job.niters = std::max(split ? left / 2 : left, 1);
    const int before = searchEvaluations_;
    RoundOnFaces(job, round);
    if (!constrained || Stopped() || budgetRefused_ || searchEvaluations_ >= searchBudget_ || roundBestPoint_.empty())
      break;
    job.vars = roundBestPoint_;
    if (roundBestViolation_ == 0) {
      // Feasible: done, unless the round ended only because its share of the budget was spent.
      if (searchEvaluations_ - before < job.niters) break;
      continue;
    }
    if (steerWeight_ > 0) {
      if (HasBestPoint(job) && job.BestViolation == 0) {
        LastSearchEnd = JudgeFeasibleBest(job, false);
        judged = true;
        break;
      }
      steerWeight_ *= 10;
      continue;
    }
    // The gain of violating: from the best feasible value met (or the round's first value) down
    // to the round's end; never below a small share of the values' size (a flat objective). An
    // objective that is 0 wherever it was met has no size: any weight steers alike, and 1 keeps
    // the penalised values far from the smallest doubles.
    const double reference = HasBestPoint(job) && job.BestViolation == 0 ? job.BestValue : roundFirstValue_;
    const double size = std::max(ValueScale(), std::fabs(roundBestValue_));
    const double floor = size > 0 ? 1e-6 * size : 1.0;
    const double gain = std::isfinite(reference) ? std::max(reference - roundBestValue_, floor) : floor;
    steerWeight_ = gain / (roundBestViolation_ * roundBestViolation_);
  }
  job.niters = budget;
  steerWeight_ = 0;
  const bool spent = budgetRefused_ || searchEvaluations_ >= searchBudget_;
  if (Stopped()) {
    LastSearchEnd = SearchEnd::Stopped;
  } else if (!metValue_ && searchEvaluations_ > 0) {
    // No point the search evaluated had a value: no end test can be met, however the search ended.
    LastSearchEnd = SearchEnd::NoValue;
  } else if (!judged && constrained && HasBestPoint(job) && job.BestViolation == 0) {
    // The end is that of the point the report shows: the best feasible point.
    const bool confirmed = LastSearchEnd == SearchEnd::EndTest && endChecked_ && confirmedPoint_ == job.BestPoint;
    if (!confirmed) LastSearchEnd = JudgeFeasibleBest(job, LastSearchEnd == SearchEnd::StepLimit);
  } else if (!judged && constrained) {
    // No feasible point: no end test is met there.
    LastSearchEnd = spent ? SearchEnd::Budget : SearchEnd::Infeasible;
  } else if (!judged && ((LastSearchEnd == SearchEnd::EndTest && !endChecked_) ||
                         (spent && LastSearchEnd != SearchEnd::EndTest && LastSearchEnd != SearchEnd::StepLimit))) {
    // An end the check did not confirm is no claim.
    LastSearchEnd = SearchEnd::Budget;
  }
  budgetGate_ = false;
}

TOptEngine::SearchEnd TOptEngine::JudgeFeasibleBest(TOptStruct &job, bool stepLimit) {
  steerWeight_ = 0;
  job.vars = job.BestPoint;
  double known = job.BestValue;
  for (;;) {
    if (Stopped()) return SearchEnd::Stopped;
    const int left = searchBudget_ - searchEvaluations_;
    if (left <= 0) return SearchEnd::Budget;
    const TDataVector from = job.vars;
    const EndCheck check = CheckEndPoint(job, from, left, false, known, stepLimit);
    switch (check) {
      case EndCheck::Confirmed:
        endChecked_ = true;
        confirmedPoint_ = from;
        return SearchEnd::EndTest;
      case EndCheck::Unresolved: return SearchEnd::StepLimit;
      case EndCheck::Stopped: return SearchEnd::Stopped;
      case EndCheck::Budget: return SearchEnd::Budget;
      case EndCheck::Improved: break;
    }
    // The next check from the better point the check found.
    known = std::numeric_limits<double>::quiet_NaN();
  }
}

// An end of a local search is a claim about its point, and it is checked (CheckEndPoint) before
// the search says so: where a small step finds a better point, the search goes on from there (its
// value statistics begun anew, so that its end tests judge by the values met near the point, not by
// one met far away), as long as the budget lasts.
//
// On a mixture a search's steps move the independent components and let the dependent one take
// the rest, so a point whose dependent (or any) component lies on a bound can only move along
// directions that the steps' projections allow; the searches then end on a face short of its
// maximum. After each search the point is improved by exchanges between two components (one takes
// an amount, the other gives it, the total kept) - the moves along the faces - and by steps of the
// other variables alone; when these gain more than the search's end test resolves, the search runs
// again from the better point.
void TOptEngine::RoundOnFaces(TOptStruct &job, const std::function<void(TOptStruct &)> &round) {
  const int share = job.niters, start = searchEvaluations_;
  continuing_ = false;
  endChecked_ = false;
  for (;;) {
    const TDataVector from = job.vars;
    round(job);
    continuing_ = false;
    if (Stopped() || roundBestPoint_.empty()) break;
    if (budgetRefused_) {
      LastSearchEnd = SearchEnd::Budget;
      break;
    }
    const SearchEnd end = LastSearchEnd;
    if (end != SearchEnd::EndTest && end != SearchEnd::StepLimit) break;
    auto left = [&] { return std::min(share - (searchEvaluations_ - start), searchBudget_ - searchEvaluations_); };
    if (left() <= 0) {
      LastSearchEnd = SearchEnd::Budget;
      break;
    }
    job.vars = roundBestPoint_;
    bool exchanged = false;
    if (MixtureActive(job)) {
      if (ExchangeOnMixture(job, left(), &exchanged)) {
        // Along the faces the point improved: the search again from there.
        if (Stopped() || !GoOnFromPoint(job, left())) break;
        continue;
      }
      if (Stopped()) break;
      if (budgetRefused_ || left() <= 0) {
        LastSearchEnd = SearchEnd::Budget;
        break;
      }
    }
    // A round that ended outside the constraints is followed by a steered one, or its best feasible
    // point is judged (SteeredRounds); its own end is no claim to check.
    if (!ConstraintModels.empty() && roundBestViolation_ > 0) break;
    double known = job.vars == roundBestPoint_ ? roundBestValue_ : std::numeric_limits<double>::quiet_NaN();
    TDataVector checkFrom = from;
    EndCheck check = EndCheck::Stopped;
    for (;;) {
      const TDataVector checked = job.vars;
      check = CheckEndPoint(job, checkFrom, left(), exchanged, known, end == SearchEnd::StepLimit);
      // A gain at the smallest steps: a better point lies within a few of them, and the check goes
      // on from there itself (the search would start over from its first steps, and its end tests,
      // judged by the little it gains so near, would ask for ever finer ones). The way the check
      // came is the way its next check looks along.
      if (check != EndCheck::Improved || checkShare_ > kFinestCheckShare || left() <= 0) break;
      checkFrom = checked;
      known = std::numeric_limits<double>::quiet_NaN();
      exchanged = false;
    }
    if (check == EndCheck::Stopped) break;
    if (check == EndCheck::Budget) {
      LastSearchEnd = SearchEnd::Budget;
      break;
    }
    if (check == EndCheck::Confirmed) {
      // No small step improves the point: that is the end test, however the round ended (GRAD's
      // and STEEP's steps below their end where the gradient is small included).
      LastSearchEnd = SearchEnd::EndTest;
      endChecked_ = true;
      confirmedPoint_ = job.vars;
      break;
    }
    if (check == EndCheck::Unresolved) {
      // GRAD's and STEEP's steps ended while the gradient is not small, and no small step gains (a
      // narrow curved valley): the point may not be the optimum.
      LastSearchEnd = SearchEnd::StepLimit;
      break;
    }
    // Improved: the search goes on from the better point, with what is left of the budget.
    if (!GoOnFromPoint(job, left())) break;
  }
  job.niters = share;
}

bool TOptEngine::GoOnFromPoint(TOptStruct &job, int left) {
  if (left <= 0) {
    LastSearchEnd = SearchEnd::Budget;
    return false;
  }
  job.niters = left;
  continuing_ = true;
  ResetValueStatistics();
  return true;
}

bool TOptEngine::ExchangeOnMixture(TOptStruct &job, int budget, bool *finished) {
  if (finished) *finished = false;
  std::vector<int> moving;
  double target = 0, lowSum = 0, highSum = 0;
  MovingComponents(job.vars, job, moving, target, lowSum, highSum);
  if (moving.size() < 2) return false;
  int count = 0;
  TDataVector x = job.vars;
  double F = funeval(x, job, count);
  const double first = F;
  auto range = [&](int i) { return job.uvars[i] - job.lvars[i]; };
  // Step s as a share of the smaller range of the two, from 1/20 down to 1/100000 (the smallest
  // steps of the searches), halved when no exchange gains.
  double share = 0.05;
  while (share >= 1e-5 && count < budget && !Stopped()) {
    bool gained = false;
    for (int i : moving)
      for (int j : moving) {
        if (i == j || count >= budget || Stopped()) continue;
        const double t = std::min({share * std::min(range(i), range(j)), job.uvars[i] - x[i], x[j] - job.lvars[j]});
        if (!(t > 0)) continue;
        TDataVector y = x;
        y[i] += t;
        y[j] -= t;
        const double f = funeval(y, job, count);
        if (f < F) {
          F = f;
          x = job.vars;
          gained = true;
        }
      }
    // The other variables (process variables beside the mixture) step up and down alone.
    for (int k = 1; k <= job.nvars; ++k) {
      if (!Moves(job, k) || std::find(moving.begin(), moving.end(), k) != moving.end()) continue;
      for (double sign : {1.0, -1.0}) {
        if (count >= budget || Stopped()) break;
        TDataVector y = x;
        y[k] = Clamp(x[k] + sign * share * range(k), job.lvars[k], job.uvars[k]);
        if (y[k] == x[k]) continue;
        const double f = funeval(y, job, count);
        if (f < F) {
          F = f;
          x = job.vars;
          gained = true;
        }
      }
    }
    if (!gained) share /= 2;
  }
  if (finished) *finished = share < 1e-5 && count < budget && !Stopped();
  job.vars = x;
  return first - F > 1e-5 * ValueScale();
}

namespace {

// Solves the small symmetric system m y = r (Gaussian elimination with partial pivoting); false
// when m is singular.
bool SolveSmall(std::vector<TDataVector> m, TDataVector r, TDataVector &y) {
  const size_t k = r.size();
  for (size_t c = 0; c < k; ++c) {
    size_t p = c;
    for (size_t i = c + 1; i < k; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
    if (!(std::fabs(m[p][c]) > 0)) return false;
    std::swap(m[p], m[c]);
    std::swap(r[p], r[c]);
    for (size_t i = c + 1; i < k; ++i) {
      const double f = m[i][c] / m[c][c];
      for (size_t j = c; j < k; ++j) m[i][j] -= f * m[c][j];
      r[i] -= f * r[c];
    }
  }
  y.assign(k, 0.0);
  for (size_t c = k; c-- > 0;) {
    double s = r[c];
    for (size_t j = c + 1; j < k; ++j) s -= m[c][j] * y[j];
    y[c] = s / m[c][c];
  }
  return true;
}

// The step to the least value of the quadratic with gradient g and Hessian h (0-based): false where
// its curvature is not positive in every direction (Cholesky factorisation h = L L').
bool LeastOfQuadratic(const std::vector<TDataVector> &h, const TDataVector &g, TDataVector &step) {
  const size_t m = g.size();
  std::vector<TDataVector> l(m, TDataVector(m, 0.0));
  for (size_t a = 0; a < m; ++a)
    for (size_t b = 0; b <= a; ++b) {
      double sum = h[a][b];
      for (size_t c = 0; c < b; ++c) sum -= l[a][c] * l[b][c];
      if (a == b) {
        if (!(sum > 0)) return false;
        l[a][a] = std::sqrt(sum);
      } else {
        l[a][b] = sum / l[b][b];
      }
    }
  TDataVector z(m);
  for (size_t a = 0; a < m; ++a) {
    double sum = -g[a];
    for (size_t c = 0; c < a; ++c) sum -= l[a][c] * z[c];
    z[a] = sum / l[a][a];
  }
  step.assign(m, 0.0);
  for (size_t a = m; a-- > 0;) {
    double sum = z[a];
    for (size_t c = a + 1; c < m; ++c) sum -= l[c][a] * step[c];
    step[a] = sum / l[a][a];
  }
  return true;
}

// The steepest descent d (unit coordinates, elements of the variables 'moving') at the point at
// within the faces it lies on: the gradient g less its parts along the gradients 'normals' of the
// constraints those faces belong to (Gram-Schmidt), each variable that a step of 'share' along d
// would take beyond its bound held (on the bound, or as near it as it lies: clamped there, the step
// would leave the faces). rows receives the constraints' gradients without the held variables.
TDataVector DescentWithinFaces(const std::vector<int> &moving, const TDataVector &g,
                               const std::vector<TDataVector> &normals, const TDataVector &at, const TOptStruct &job,
                               double share, std::vector<TDataVector> &rows) {
  const int n = job.nvars;
  std::vector<bool> held(n + 1, false);
  TDataVector d(n + 1, 0.0);
  auto dot = [&](const TDataVector &a, const TDataVector &b) {
    double s = 0;
    for (int i : moving) s += a[i] * b[i];
    return s;
  };
  for (int pass = 0; pass <= n; ++pass) {
    rows.clear();
    std::vector<TDataVector> basis;
    for (const TDataVector &a : normals) {
      TDataVector r(n + 1, 0.0);
      for (int i : moving)
        if (!held[i]) r[i] = a[i];
      rows.push_back(r);
      const double before = dot(r, r);
      for (const TDataVector &q : basis) {
        const double along = dot(r, q);
        for (int i : moving) r[i] -= along * q[i];
      }
      const double left = dot(r, r);
      // (A gradient that the others span adds no face.)
      if (!(left > 1e-20 * before)) continue;
      for (int i : moving) r[i] /= std::sqrt(left);
      basis.push_back(r);
    }
    for (int i : moving) d[i] = held[i] ? 0.0 : -g[i];
    for (const TDataVector &q : basis) {
      const double along = dot(d, q);
      for (int i : moving) d[i] -= along * q[i];
    }
    const double len = std::sqrt(dot(d, d));
    bool more = false;
    for (int i : moving) {
      if (held[i] || !(len > 0)) continue;
      const double to = at[i] + share * d[i] / len * Span(job, i);
      if ((d[i] < 0 && to < job.lvars[i]) || (d[i] > 0 && to > job.uvars[i])) {
        held[i] = true;
        more = true;
      }
    }
    if (!more) break;
  }
  return d;
}

// The shift delta (unit coordinates, within the constraints' gradients 'rows') that changes each
// constraint's value by want[k] outwards (outward[k]: +1 where its value grows outwards, -1 where
// it falls); false where the gradients are dependent.
bool ShiftAcrossFaces(const std::vector<TDataVector> &rows, const TDataVector &outward, const TDataVector &want,
                      const std::vector<int> &moving, int n, TDataVector &delta) {
  delta.assign(n + 1, 0.0);
  const size_t m = rows.size();
  if (m == 0) return true;
  std::vector<TDataVector> gram(m, TDataVector(m, 0.0));
  TDataVector r(m), y;
  for (size_t p = 0; p < m; ++p) {
    r[p] = want[p] * outward[p];
    for (size_t q = 0; q < m; ++q)
      for (int i : moving) gram[p][q] += rows[p][i] * rows[q][i];
  }
  if (!SolveSmall(gram, r, y)) return false;
  for (size_t p = 0; p < m; ++p)
    for (int i : moving) delta[i] += y[p] * rows[p][i];
  return true;
}

}  // namespace

// The check of an end point x with search value F. Along each moving variable (a listed one has
// no small steps, and the local searches are not offered for such) it takes one step up and one
// down, of 1/20, 1/500 and 1/10000 of the variable's range, clamped to the bounds, as long a step
// forward and back along the way the search came, and as long a step forward and back along the
// descent the variables' steps show (the gradient of the objective by central differences), held
// to the constraints that those steps leave (their gradients likewise) and to the bounds x lies on:
// at a point on a face of the feasible region the steps along the variables leave it or climb, the
// step along the face does not. On a mixture each pair of moving components exchanges an amount
// both ways instead (the other variables step alone).
//
// A step gains when its point has a value lower than F by more than the accuracy (the gradient
// panel's "Точност", 1e-4 by default) times the larger change of the two steps of its line, so
// that the check needs no scale of the objective (a variable weighted a million times less than
// another is checked as finely); by more than a few units in the last place of the values (their
// rounding); and by more than the values scatter: as far as two evaluations of one point have
// differed in this search, and, at the smallest steps (where a smooth model changes almost
// linearly), as far as the two steps of a line fall together below F. At a feasible point of a
// constrained search only feasible points count. The sizes are tried from the largest: one large
// enough to step over noise in the values, one small enough to see the last steps of a valley.
// The first size at which a step gains ends the check: the gaining steps are taken together, and
// the best point is then doubled away from x while that gains; where evaluations of one point have
// differed, that point is evaluated again and counts only when it gains again.
TOptEngine::EndCheck TOptEngine::CheckEndPoint(TOptStruct &job, const TDataVector &from, int allowance,
                                               bool skipFinest, double known, bool stepLimit) {
  const int n = job.nvars, ncons = static_cast<int>(ConstraintModels.size());
  const double accuracy = job.GradAccuracy > 0 && job.GradAccuracy < 1 ? job.GradAccuracy : 1e-4;
  const double eps = std::numeric_limits<double>::epsilon();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  int count = 0;
  Log("*** Проверка на критерия за спиране: малки стъпки по всяка променлива около намерената точка");
  bool feasibleOnly = false;
  // One evaluation of the check: its search value and point, its objective (the search's sign)
  // and constraint values, whether it has a value and whether it counts. False when the budget or
  // a stop ends the check first.
  struct Probe {
    TDataVector point, cons, margins;
    double value = 0, raw = std::numeric_limits<double>::quiet_NaN();
    bool real = false, allowed = false;
  };
  auto evaluate = [&](const TDataVector &y, Probe &p) {
    if (Stopped() || count >= allowance || budgetRefused_) return false;
    p.value = funeval(y, job, count);
    if (budgetRefused_) return false;
    p.point = job.vars;
    p.real = p.value < NoValue();
    p.raw = nan;
    p.cons.assign(ncons, nan);
    p.margins.assign(ncons, 0.0);
    for (int k = 0; k < ncons; ++k) {
      if (k < static_cast<int>(job.ConstraintValues.size()) && !IsMissing(job.ConstraintValues[k]))
        p.cons[k] = job.ConstraintValues[k];
      if (k < static_cast<int>(job.ConstraintMargins.size())) p.margins[k] = job.ConstraintMargins[k];
    }
    if (p.real) p.raw = -job.dirctn[0] * job.ObjectiveValues[0];
    p.allowed = p.real && !(feasibleOnly && PointViolation(job, ncons) > 0);
    return true;
  };
  auto ended = [&] { return Stopped() ? EndCheck::Stopped : EndCheck::Budget; };
  Probe centre;
  if (!evaluate(job.vars, centre)) return ended();
  double F = centre.value;
  // A value the model did not give again: the one the search met there.
  if (!centre.real && std::isfinite(known)) F = known;
  // Two evaluations of one point that differ: the values scatter by so much.
  if (centre.real && std::isfinite(known)) scatter_ = std::max(scatter_, std::fabs(centre.value - known));
  const TDataVector at = centre.point;
  feasibleOnly = ncons > 0 && PointViolation(job, ncons) == 0;
  std::vector<int> single, components;
  if (MixtureActive(job)) {
    double target = 0, lowSum = 0, highSum = 0;
    MovingComponents(at, job, components, target, lowSum, highSum);
  }
  for (int i = 1; i <= n; ++i)
    if (Moves(job, i) && !Listed(job, i) && std::find(components.begin(), components.end(), i) == components.end())
      single.push_back(i);
  if (components.size() < 2) components.clear();
  // The way the search came (from the point its last round started from, in the variables' unit
  // coordinates): along a curved valley no step of one variable gains, a step along the valley
  // does.
  TDataVector way(n + 1, 0.0);
  double length = 0;
  if (components.empty() && static_cast<int>(from.size()) > n)
    for (int i : single) {
      way[i] = (at[i] - from[i]) / Span(job, i);
      length += way[i] * way[i];
    }
  length = std::sqrt(length);
  // A line of the check: two points on either side of x; the variable it steps along (0: another
  // direction).
  struct Line {
    TDataVector one, other;
    int variable = 0;
    Probe probe[2];
    bool evaluated[2] = {false, false};
  };
  auto lines = [&](double share) {
    std::vector<Line> result;
    if (length > 0) {
      Line l;
      l.one = l.other = at;
      for (int i : single) {
        l.one[i] = Clamp(at[i] + share * way[i] / length * Span(job, i), job.lvars[i], job.uvars[i]);
        l.other[i] = Clamp(at[i] - share * way[i] / length * Span(job, i), job.lvars[i], job.uvars[i]);
      }
      result.push_back(std::move(l));
    }
    for (int i : single) {
      const double h = share * (job.uvars[i] - job.lvars[i]);
      Line l;
      l.one = l.other = at;
      l.one[i] = Clamp(at[i] + h, job.lvars[i], job.uvars[i]);
      l.other[i] = Clamp(at[i] - h, job.lvars[i], job.uvars[i]);
      l.variable = i;
      result.push_back(std::move(l));
    }
    for (size_t a = 0; a < components.size(); ++a)
      for (size_t b = a + 1; b < components.size(); ++b) {
        const int i = components[a], j = components[b];
        const double t = share * std::min(job.uvars[i] - job.lvars[i], job.uvars[j] - job.lvars[j]);
        Line l;
        l.one = l.other = at;
        const double t1 = std::min({t, job.uvars[i] - at[i], at[j] - job.lvars[j]});
        const double t2 = std::min({t, at[i] - job.lvars[i], job.uvars[j] - at[j]});
        if (t1 > 0) { l.one[i] += t1; l.one[j] -= t1; }
        if (t2 > 0) { l.other[i] -= t2; l.other[j] += t2; }
        result.push_back(std::move(l));
      }
    return result;
  };
  // A step whose point has no value is taken once more, a little shorter (a model that fails at
  // scattered points gives one there): the check cannot tell what a line without a value on one
  // side would have gained.
  auto evaluateLine = [&](Line &l) {
    for (int k = 0; k < 2; ++k) {
      const TDataVector &y = k == 0 ? l.one : l.other;
      if (y == at) continue;
      if (!evaluate(y, l.probe[k])) return false;
      l.evaluated[k] = true;
      if (l.probe[k].real) continue;
      TDataVector shorter = y;
      for (int i = 1; i <= n; ++i) shorter[i] = at[i] + 0.7 * (y[i] - at[i]);
      if (shorter == at) continue;
      Probe again;
      if (!evaluate(shorter, again)) return false;
      l.probe[k] = again;
    }
    return true;
  };
  // The slope of a quantity of the probes (get) along variable i, by the unit coordinate, from a
  // line along it: central where both steps have it, else one-sided from x; NaN where neither has.
  auto slope = [&](const Line &l, int i, const std::function<double(const Probe &)> &get, double atValue) {
    double s[2] = {nan, nan}, h[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      if (!l.evaluated[k]) continue;
      h[k] = (l.probe[k].point[i] - at[i]) / Span(job, i);
      s[k] = get(l.probe[k]);
    }
    if (std::isfinite(s[0]) && std::isfinite(s[1]) && h[0] != h[1]) return (s[0] - s[1]) / (h[0] - h[1]);
    if (!std::isfinite(atValue)) return nan;
    for (int k = 0; k < 2; ++k)
      if (std::isfinite(s[k]) && h[k] != 0) return (s[k] - atValue) / h[k];
    return nan;
  };
  const int divisors[] = {20, 500, static_cast<int>(std::lround(1 / kFinestCheckShare))};
  const int sizes = skipFinest ? 2 : 3;
  std::vector<Line> middle;  // the lines of the middle size (1/500)
  for (int size = 0; size < sizes; ++size) {
    const double share = 1.0 / divisors[size];
    std::vector<Line> all = lines(share);
    for (Line &l : all)
      if (!evaluateLine(l)) return ended();
    if (size == 1) middle = all;
    // The descent along the faces x lies on, from the steps along the variables.
    if (components.empty() && !single.empty() && std::isfinite(centre.raw)) {
      TDataVector g(n + 1, 0.0);
      std::vector<TDataVector> normal;  // gradients of the constraints the steps leave
      std::vector<int> active;
      TDataVector outward;              // +1: the constraint's value grows outwards
      for (const Line &l : all) {
        if (l.variable == 0) continue;
        const double s = slope(l, l.variable, [](const Probe &p) { return p.raw; }, centre.raw);
        g[l.variable] = std::isfinite(s) ? s : 0.0;
      }
      if (feasibleOnly)
        for (int k = 0; k < ncons; ++k) {
          if (!std::isfinite(centre.cons[k])) continue;
          double side = 0;
          for (const Line &l : all) {
            if (l.variable == 0) continue;
            for (int e = 0; e < 2 && side == 0; ++e)
              if (l.evaluated[e] && l.probe[e].margins[k] < 0 && std::isfinite(l.probe[e].cons[k]) &&
                  l.probe[e].cons[k] != centre.cons[k])
                side = l.probe[e].cons[k] > centre.cons[k] ? 1 : -1;
          }
          if (side == 0) continue;
          TDataVector a(n + 1, 0.0);
          for (const Line &l : all) {
            if (l.variable == 0) continue;
            const int k2 = k;
            const double s = slope(l, l.variable, [k2](const Probe &p) { return p.cons[k2]; }, centre.cons[k]);
            a[l.variable] = std::isfinite(s) ? s : 0.0;
          }
          normal.push_back(a);
          active.push_back(k);
          outward.push_back(side);
        }
      // The steepest descent within the faces.
      std::vector<TDataVector> rows;
      const TDataVector d = DescentWithinFaces(single, g, normal, at, job, share, rows);
      double norm = 0;
      for (int i : single) norm += d[i] * d[i];
      norm = std::sqrt(norm);
      if (norm > 0) {
        auto shift = [&](const TDataVector &want, TDataVector &delta) {
          return ShiftAcrossFaces(rows, outward, want, single, n, delta);
        };
        // A little inwards of each face (a thousandth of what the step could change the constraint
        // by), so that the rounding of a step along it does not leave it.
        TDataVector inwards(rows.size());
        for (size_t p = 0; p < rows.size(); ++p) {
          double len = 0;
          for (int i : single) len += rows[p][i] * rows[p][i];
          inwards[p] = -1e-3 * share * std::sqrt(len);
        }
        TDataVector delta;
        if (!shift(inwards, delta)) delta.assign(n + 1, 0.0);
        Line l;
        l.one = l.other = at;
        for (int i : single) {
          l.one[i] = Clamp(at[i] + (share * d[i] / norm + delta[i]) * Span(job, i), job.lvars[i], job.uvars[i]);
          l.other[i] = Clamp(at[i] + (-share * d[i] / norm + delta[i]) * Span(job, i), job.lvars[i], job.uvars[i]);
        }
        if (!evaluateLine(l)) return ended();
        // A face that bends (a constraint that is not linear): a step that left it comes back to it
        // along the constraints' gradients.
        for (int e = 0; e < 2 && !rows.empty(); ++e) {
          const Probe &p = l.probe[e];
          const bool outside = std::any_of(p.margins.begin(), p.margins.end(), [](double m) { return m < 0; });
          if (!l.evaluated[e] || !outside) continue;
          TDataVector want(rows.size());
          bool known2 = true;
          for (size_t q = 0; q < rows.size(); ++q) {
            const int k = active[q];
            known2 = known2 && std::isfinite(p.cons[k]);
            want[q] = inwards[q] - outward[q] * (p.cons[k] - centre.cons[k]);
          }
          TDataVector back;
          if (!known2 || !shift(want, back)) continue;
          TDataVector y = p.point;
          for (int i : single) y[i] = Clamp(y[i] + back[i] * Span(job, i), job.lvars[i], job.uvars[i]);
          Probe again;
          if (!evaluate(y, again)) return ended();
          l.probe[e] = again;
        }
        all.push_back(std::move(l));
      }
    }
    // At the smallest steps a smooth model changes almost linearly: the two steps of a line that
    // fall together below F show the scatter of its values.
    // (Only lines whose two steps are alike: none cut by a bound or taken shorter.)
    double together_scatter = 0;
    if (size == sizes - 1)
      for (const Line &l : all) {
        if (!(l.evaluated[0] && l.evaluated[1] && l.probe[0].real && l.probe[1].real)) continue;
        bool alike = true;
        for (int i = 1; i <= n && alike; ++i) {
          const double up = l.probe[0].point[i] - at[i], down = at[i] - l.probe[1].point[i];
          alike = std::fabs(up - down) <= 1e-9 * std::max(std::fabs(up), std::fabs(down)) + 4 * eps * std::fabs(at[i]);
        }
        if (alike) together_scatter = std::max(together_scatter, 2 * F - l.probe[0].value - l.probe[1].value);
      }
    TDataVector best;
    double bestValue = F;
    TDataVector together = at;  // every gaining step taken at once
    int gaining = 0;
    for (const Line &l : all) {
      double change = 0, near = std::fabs(F);
      for (int k = 0; k < 2; ++k)
        if (l.evaluated[k] && l.probe[k].real) {
          change = std::max(change, std::fabs(l.probe[k].value - F));
          near = std::max(near, std::fabs(l.probe[k].value));
        }
      const double bar = std::max({accuracy * change, 4 * eps * near, scatter_, together_scatter});
      int gain = -1;
      for (int k = 0; k < 2; ++k)
        if (l.evaluated[k] && l.probe[k].allowed && F - l.probe[k].value > bar &&
            (gain < 0 || l.probe[k].value < l.probe[gain].value))
          gain = k;
      if (gain < 0) continue;
      if (l.probe[gain].value < bestValue) {
        bestValue = l.probe[gain].value;
        best = l.probe[gain].point;
      }
      ++gaining;
      for (int i = 1; i <= n; ++i) together[i] += l.probe[gain].point[i] - at[i];
    }
    if (!best.empty() && components.empty()) {
      // The search goes on from the better point at once: all gaining steps together, then the
      // best step doubled while that gains (a variable far from its optimum, which the search's
      // own end test did not resolve beside a heavier one, is reached in a few steps).
      Probe p;
      if (gaining > 1) {
        for (int i = 1; i <= n; ++i) together[i] = Clamp(together[i], job.lvars[i], job.uvars[i]);
        if (!evaluate(together, p)) return ended();
        if (p.allowed && p.value < bestValue) {
          bestValue = p.value;
          best = p.point;
        }
      }
      for (int k = 0; k < 30; ++k) {
        TDataVector y = best;
        for (int i = 1; i <= n; ++i) y[i] = Clamp(at[i] + 2 * (best[i] - at[i]), job.lvars[i], job.uvars[i]);
        if (y == best) break;
        if (!evaluate(y, p)) {
          if (Stopped()) return EndCheck::Stopped;
          break;  // the better point found stands; the budget ends the search there
        }
        if (!(p.allowed && p.value < bestValue)) break;
        bestValue = p.value;
        best = p.point;
      }
    }
    if (!best.empty() && scatter_ > 0) {
      // The values scatter: the better point counts only when it gains again.
      Probe again;
      if (!evaluate(best, again)) {
        if (Stopped()) return EndCheck::Stopped;
        return EndCheck::Budget;
      }
      if (again.real) scatter_ = std::max(scatter_, std::fabs(again.value - bestValue));
      const double worse = again.real ? std::max(again.value, bestValue) : NoValue();
      const double near = std::max(std::fabs(F), std::fabs(worse));
      if (!(again.allowed && F - worse > std::max({4 * eps * near, scatter_, together_scatter}))) best.clear();
    }
    if (!best.empty()) {
      Log("*** Проверката намери по-добра точка на стъпка 1/" + std::to_string(divisors[size]) +
          " от интервала на променлива; търсенето продължава от нея");
      job.vars = best;
      checkShare_ = share;
      return EndCheck::Improved;
    }
  }
  {
    // No step along a variable, the way the search came or the descent gains: the point may still
    // lie in a narrow valley that none of these goes along (a rotated one: steps along it gain,
    // steps across it climb more). The steps of 1/500 and one step along each pair of variables
    // give the gradient and the curvature there (by central differences); the search goes on from
    // the least value of the quadratic they make where that gains. Where GRAD's and STEEP's steps
    // ended while the gradient was not small, the point is confirmed only where that least value
    // lies within the check's smallest steps.
    // Not applicable (on a mixture, at a bound, where a step has no value): nothing to tell.
    auto byCurvature = [&]() -> std::optional<EndCheck> {
      const int m = static_cast<int>(single.size());
      if (!components.empty() || m == 0 || static_cast<int>(middle.size()) < m) return std::nullopt;
      // The lines along the variables, in the order of single: both steps with a value and alike.
      std::vector<const Line *> along(m, nullptr);
      for (const Line &l : middle)
        for (int a = 0; a < m; ++a)
          if (l.variable == single[a]) along[a] = &l;
      const double h = 1.0 / divisors[1];
      TDataVector g(m), up(m);
      std::vector<TDataVector> hessian(m, TDataVector(m, 0.0));
      for (int a = 0; a < m; ++a) {
        const Line *l = along[a];
        const int i = single[a];
        if (!l || !l->evaluated[0] || !l->evaluated[1] || !l->probe[0].real || !l->probe[1].real) return std::nullopt;
        const double hu = (l->probe[0].point[i] - at[i]) / Span(job, i);
        const double hd = (at[i] - l->probe[1].point[i]) / Span(job, i);
        if (!(std::fabs(hu - h) <= 1e-6 * h && std::fabs(hd - h) <= 1e-6 * h)) return std::nullopt;
        up[a] = l->probe[0].value;
        g[a] = (l->probe[0].value - l->probe[1].value) / (2 * h);
        hessian[a][a] = (l->probe[0].value + l->probe[1].value - 2 * F) / (h * h);
      }
      for (int a = 0; a < m; ++a)
        for (int b = a + 1; b < m; ++b) {
          TDataVector y = at;
          y[single[a]] += h * Span(job, single[a]);
          y[single[b]] += h * Span(job, single[b]);
          Probe p;
          if (!evaluate(y, p)) return ended();
          if (!p.real) return std::nullopt;
          hessian[a][b] = hessian[b][a] = (p.value - up[a] - up[b] + F) / (h * h);
        }
      // The least value of the quadratic, where its curvature is positive in every direction.
      TDataVector step;
      if (!LeastOfQuadratic(hessian, g, step)) return EndCheck::Unresolved;
      double longest = 0;
      for (double v : step) longest = std::max(longest, std::fabs(v));
      if (!std::isfinite(longest)) return EndCheck::Unresolved;
      if (longest <= kFinestCheckShare) return EndCheck::Confirmed;
      TDataVector y = at;
      for (int a = 0; a < m; ++a) {
        const int i = single[a];
        y[i] = Clamp(at[i] + step[a] * Span(job, i), job.lvars[i], job.uvars[i]);
      }
      Probe p;
      if (!evaluate(y, p)) return ended();
      double worse = p.value;
      if (p.allowed && scatter_ > 0) {
        // The values scatter: the point counts only when it gains again.
        Probe again;
        if (!evaluate(y, again)) return ended();
        if (again.real) scatter_ = std::max(scatter_, std::fabs(again.value - p.value));
        worse = again.real ? std::max(worse, again.value) : NoValue();
      }
      const double near = std::max(std::fabs(F), std::fabs(worse));
      if (!(p.allowed && F - worse > std::max(4 * eps * near, scatter_))) return EndCheck::Unresolved;
      Log("*** Проверката намери по-добра точка по кривината на стойностите около нея; търсенето продължава от нея");
      job.vars = p.point;
      checkShare_ = std::clamp(longest / 20, kFinestCheckShare, 0.05);
      return EndCheck::Improved;
    };
    const std::optional<EndCheck> newton = byCurvature();
    if (newton && *newton != EndCheck::Confirmed && *newton != EndCheck::Unresolved) return *newton;
    job.vars = at;
    if (newton && *newton == EndCheck::Unresolved && stepLimit) {
      Log("*** Проверката не намери по-добра точка, но стъпките на търсенето станаха по-малки от крайната, преди "
          "градиентът да е малък");
      return EndCheck::Unresolved;
    }
  }
  Log("*** Проверката потвърди точката: никоя малка стъпка около нея не я подобрява");
  return EndCheck::Confirmed;
}

void TOptEngine::Deriv1(TOptStruct &job, int i, int &count, double &deriv, int mode, const TDataVector &dx, double f) {
  deriv = 0;
  // Probes are evaluated on a copy: they are logged and counted but never enter the job's
  // histories or become its best point.
  TOptStruct probe = CopyWithoutHistories(job);
  const double xi = job.vars[i];
  TDataVector x = job.vars;
  x[i] = std::min(job.uvars[i], std::max(job.lvars[i], xi + dx[i]));
  // On a mixture a probe that leaves the region is brought back as the searches' steps are, so
  // that at a face the derivative is taken along the face the steps slide on.
  KeepOnMixture(x, job);
  const double h1 = std::fabs(x[i] - xi);
  const double f1 = funeval(x, probe, count);
  if (h1 != 0) deriv = (f - f1) / h1;
  if (mode == 2) {
    x = job.vars;
    x[i] = std::min(job.uvars[i], std::max(job.lvars[i], xi - dx[i]));
    KeepOnMixture(x, job);
    const double h2 = std::fabs(x[i] - xi);
    if (h2 > 0) {
      const double f2 = funeval(x, probe, count);
      deriv = (f2 - f1) / (h1 + h2);
    }
  }
}

void TOptEngine::ClosingReportNoEval(TOptStruct &job) {
  if (!HasLogView()) return;
  Log(kSeparator);
  Log("*** Оптимално решение : ");
  for (size_t k = 0; k < ObjectiveModels.size(); ++k)
    Log("OBJ" + std::to_string(k + 1) + " --> " + ObjectiveModels[k].ModelName);
  for (size_t k = 0; k < ConstraintModels.size(); ++k)
    Log("CON" + std::to_string(k + 1) + " --> " + ConstraintModels[k].ModelName);
  Log(ResultHeader);
  (void)job;
}

void TOptEngine::ClosingReport(TOptStruct &job) {
  ClosingReportNoEval(job);
  // Without an evaluated point there is nothing to re-evaluate (the current point may be one the
  // evaluator must not see, such as a mixture point outside its bounds).
  if (!ReportBestPoint(job)) return;
  job.vars = job.BestPoint;
  // A budget that the start point spent (a budget of 1) has no room for the evaluation: the start
  // point, the only one evaluated, is the best point and the job holds its values.
  if (stepFirstPoint_ >= 0 && job.niters > 0 && StepEvaluations() >= job.niters && searchEvaluations_ == 0) return;
  EvaluatePointFile(job);
}

bool TOptEngine::ReportBestPoint(const TOptStruct &job) {
  if (!HasBestPoint(job)) {
    Log("*** Не е намерена допустима точка");
    return false;
  }
  if (job.BestViolation > 0)
    Log("*** Не е намерена допустима точка; оптимумът е точката с най-малко нарушение на ограниченията");
  return true;
}

void TOptEngine::EvaluateBestPointUnstopped(TOptStruct &job) {
  if (!ReportBestPoint(job)) return;
  job.vars = job.BestPoint;
  const bool own = Stop;
  const bool main = MainStop ? *MainStop : false;
  Stop = false;
  if (MainStop) *MainStop = false;
  EvaluatePointFile(job);
  Stop = own;
  if (MainStop) *MainStop = main;
}

void TOptEngine::Optimize(TOptStruct &job) {
  job.BestValue = kNoBestValue;
  job.BestObjective = kNoBestValue;
  unavailableKindsLogged_.clear();
  if (Progress) Progress(0, job.niters);
  Log(kSeparator);
  job.ObjectiveHistory.clear(); job.PointHistory.clear();
  job.ConstraintHistory.clear(); job.MarginHistory.clear();
  job.vars.resize(job.nvars + 1, 0.0);
  TDataVector inRegion = job.vars;
  if (!KeepOnMixture(inRegion, job)) {
    // No point of the simplex lies within the components' bounds: there is nothing to search.
    Log("*** Не е намерена точка, която удовлетворява ограниченията на смесa");
    if (Progress) Progress(1, 1);
    return;
  }
  // A start outside the mixture's region (every component on its lower bound leaves the
  // dependent one above its upper bound) starts the search from the region's nearest point.
  TDataVector start = job.vars;
  if (MixtureActive(job) && !SetDependent(start, job)) {
    Log("*** Началната точка е извън ограниченията на сместа; търсенето започва от най-близката допустима точка");
    job.vars = inRegion;
  }
  const bool valid = SetDependent(job.vars, job);
  // The step's evaluations count from here: the start point spends its budget as well.
  stepFirstPoint_ = LogPointCounter;
  if (valid && job.omethd != omUSERFILE) {
    Log("*** Начална точка : ");
    EvaluatePointFile(job);
  }
  // The start point as the evaluator recorded it: a search that ends with it as its best point
  // made no progress.
  const TDataVector startBest = HasBestPoint(job) ? job.BestPoint : TDataVector();
  if (job.omethd != omGA && ObjectiveModels.size() > 1 && IsMissing(MixtureTotal()))
    Log("*** Използвайте генетичните алгоритми, които са базирани на метода за многоцелева оптимизация - NSGA2.");
  const int before = EvaluationCounter, handedBefore = LogPointCounter;
  LastSearchEnd = SearchEnd::None;
  budgetRefused_ = false;
  searchEvaluations_ = 0;
  switch (job.omethd) {
    case omRND: RandomSearch(job); break;
    case omSCAN: ScanSearch(job); break;
    case omGA: NSGASearch(job); break;
    case omGRAD: GradientSearch(job); break;
    case omUSERFILE: UserFileSearch(job); break;
    case omSTEEP: SteepestDescSearch(job); break;
    case omDAFLPO: FletcherPowelSearch(job); break;
    case omSIMPLEX: SimplexSearch(job); break;
    case omRANDDIR: RandomDirSearch(job); break;
    case omRANDEN: RandomIncDensitySearch(job); break;
    case omHOOKEJEEVES: HookeJeevesSearch(job); break;
    default: break;
  }
  stepFirstPoint_ = -1;
  // The points the search handed to the model, those without a value included.
  const int handed = LogPointCounter - handedBefore;
  // A search whose points had no value at all has nothing to report but that.
  if (EvaluationCounter == before && job.BestValue >= kNoBestValue) {
    if (handed > 0 && LastSearchEnd != SearchEnd::Stopped && LastSearchEnd != SearchEnd::None)
      LastSearchEnd = SearchEnd::NoValue;
    else
      Log("*** Няма изчислени точки");
  }
  // Every step ends with one line that says how its search ended.
  if (LastSearchEnd != SearchEnd::None) {
    // (A search whose budget left it no evaluation says that the budget ended it.)
    const bool noProgress = !startBest.empty() && HasBestPoint(job) && job.BestPoint == startBest &&
                            LastSearchEnd != SearchEnd::NoValue && !(budgetRefused_ && searchEvaluations_ == 0);
    Log(SearchEndLine(LastSearchEnd, job.omethd, noProgress, handed));
  }
  // The step has ended, however far below its budget its search stopped: the progress is full.
  if (Progress) {
    const int total = std::max({job.niters, EvaluationCounter, 1});
    Progress(total, total);
  }
}

std::string TOptEngine::SearchEndLine(SearchEnd end, int method, bool noProgress, int evaluations) {
  const std::string count =
      std::to_string(evaluations) + (evaluations == 1 ? " изчислена точка" : " изчислени точки");
  if (end == SearchEnd::Stopped) return "*** Търсенето е прекъснато от потребителя (" + count + ").";
  if (end == SearchEnd::NoValue)
    return "*** Търсенето спря: моделът не даде стойност в нито една изчислена точка (" + count +
           "). Проверете модела и границите на променливите или изберете друга начална точка.";
  // The sampling searches and the genetic algorithm do not start from the start point: they are
  // not advised to change it.
  const bool fromStart = method != omGA && method != omRND && method != omSCAN && method != omUSERFILE;
  if (noProgress && method == omGA)
    return "*** Търсенето не намери по-добра точка от началната (" + count +
           "): тя може вече да е оптимумът. Ако не е, увеличете броя на поколенията или размера на популацията, "
           "изберете друг метод или по-широки граници.";
  if (noProgress)
    return "*** Търсенето не намери по-добра точка от началната (" + count +
           (fromStart ? "): тя може вече да е оптимумът. Ако не е, изберете друга начална точка, друг метод или по-широки граници."
                      : "): тя може вече да е оптимумът. Ако не е, изберете друг метод или по-широки граници.");
  if (end == SearchEnd::EndTest) return "*** Търсенето завърши: критерият за спиране е изпълнен (" + count + ").";
  if (end == SearchEnd::StepLimit)
    return "*** Търсенето спря: стъпките станаха по-малки от крайната стъпка, преди градиентът да е малък (" + count +
           "); намерената точка може да не е оптимум. Продължете търсенето от нея или изберете друг метод "
           "(например SIMPLEX или HOOKEJEEVES).";
  if (method == omGA)
    return "*** Търсенето завърши: изминати са всички поколения (" + count +
           "). За по-добър резултат увеличете броя на поколенията или размера на популацията.";
  if (end == SearchEnd::Infeasible)
    return "*** Търсенето спря, без да е изпълнен критерият за спиране (" + count +
           "): точката, до която стигна, не удовлетворява ограниченията. Изберете друга начална точка, друг метод "
           "или проверете дали ограниченията могат да бъдат изпълнени.";
  // RANDEN has no end test of its own: it evaluates its points.
  if (method == omRND || method == omSCAN || method == omUSERFILE || method == omRANDEN)
    return "*** Търсенето завърши: изчислени са всички зададени точки (" + count + ").";
  return "*** Търсенето спря: изчерпан е броят итерации (" + count +
         "), преди да е изпълнен критерият за спиране. Увеличете броя итерации или продължете търсенето от "
         "намерената точка.";
}

// Shared loop of GRAD (allVariables) and STEEP (the variable of the largest derivative only).
static void GradientLoop(TOptEngine &e, TOptStruct &job, bool steepest) {
  if (job.GradStartSteps.empty()) TOptEngine::ApplyDefaultGradientSettings(job);
  const int n = job.nvars;
  TDataVector start = job.GradStartSteps;
  for (int i = 1; i <= n && i < static_cast<int>(start.size()); ++i)
    start[i] = std::min(start[i], e.StartShare(1) * Span(job, i));
  TDataVector step = start, dx = job.GradIncrements;
  const int mode = job.GradCentral ? 2 : 1;
  int count = 0;
  double F = e.funeval(job.vars, job, count);
  bool recompute = true;
  int successes = 0;
  TDataVector g(n + 1, 0.0);
  double norm = 0;
  int a = 1;
  // On a mixture the steepest descent ends only when no variable can make progress: a variable
  // whose step fell below its end (its moves bent onto a face did not descend) is passed over
  // until another one moves, which may open the way for it again.
  const bool mixture = steepest && e.MixtureActive(job);
  std::vector<bool> spent(n + 1, false);
  // Steps that shrank below their end in a narrow valley (each step across it fails) start again
  // from the start steps at the point reached, as long as the steps since the last start gained
  // more than the accuracy resolves.
  double runStart = F;
  for (;;) {
    if (recompute) {
      // The derivatives by the variables' unit coordinates (x - lower)/range, so that the direction
      // and the end test weigh every variable by its own range.
      double s = 0;
      for (int i = 1; i <= n; ++i) {
        g[i] = 0;
        if (!e.Moves(job, i)) continue;
        e.Deriv1(job, i, count, g[i], mode, dx, F);
        g[i] *= Span(job, i);
        s += g[i] * g[i];
      }
      norm = std::sqrt(s);
      bool blocked = false;
      if (steepest) {
        // A variable on the bound its descent points beyond cannot move: a step in it would be
        // clamped back and the search would end there, though the others could still descend
        // (along a face of the region).
        double best = -1e34;
        blocked = true;
        for (int i = 1; i <= n; ++i) {
          if (!e.Moves(job, i) || spent[i]) continue;
          if ((g[i] > 0 && job.vars[i] >= job.uvars[i]) || (g[i] < 0 && job.vars[i] <= job.lvars[i])) continue;
          if (std::fabs(g[i]) > best) { best = std::fabs(g[i]); a = i; blocked = false; }
        }
      }
      // The accuracy is relative to what the search has gained: a derivative is small only
      // against what the objective varies by, whatever its unit.
      if (norm <= job.GradAccuracy * e.GainScale() || norm == 0 || blocked) {
        e.LastSearchEnd = TOptEngine::SearchEnd::EndTest;
        e.LogViewOnly(std::find(spent.begin(), spent.end(), true) != spent.end() ? "Критерий за спиране достигнат (STEP) ..."
                                                                                   : "Критерий за спиране достигнат ...");
        break;
      }
    }
    recompute = false;
    const TDataVector saved = job.vars;
    TDataVector x = job.vars;
    for (int i = 1; i <= n; ++i)
      if (!steepest || i == a) x[i] = Clamp(x[i] + g[i] / norm * step[i], job.lvars[i], job.uvars[i]);
    e.KeepOnMixture(x, job);
    const double F2 = e.funeval(x, job, count);
    if (F2 >= F) {
      for (int i = 1; i <= n; ++i)
        if (!steepest || i == a) step[i] /= job.GradReduction[i];
      job.vars = saved;
      recompute = true;
      successes = 0;
    } else {
      ++successes;
      if (successes > 2)
        for (int i = 1; i <= n; ++i)
          if (!steepest || i == a) step[i] *= job.GradReduction[i];
      F = F2;
      for (int i = 1; i <= n; ++i)
        if (spent[i]) { spent[i] = false; step[i] = start[i]; dx[i] = job.GradIncrements[i]; }
    }
    const int t = steepest ? a : 1;
    if (step[t] < job.GradEndSteps[t]) {
      if (mixture) {
        spent[a] = true;
        recompute = true;
      } else if (runStart - F > job.GradAccuracy * e.GainScale() && job.niters >= count) {
        runStart = F;
        step = start;
        dx = job.GradIncrements;
        successes = 0;
        recompute = true;
        continue;
      } else {
        e.LogViewOnly("Критерий за спиране достигнат (STEP) ...");
        // Steps that no longer gain while the gradient is far from small (a curved valley the
        // steps cannot follow) are no convergence: the end line says so.
        // (The gradient's parts that point beyond a bound the variable lies on do not count.)
        double free = 0;
        for (int i = 1; i <= n; ++i)
          if (!((g[i] > 0 && job.vars[i] >= job.uvars[i]) || (g[i] < 0 && job.vars[i] <= job.lvars[i]))) free += g[i] * g[i];
        e.LastSearchEnd = std::sqrt(free) > 100 * job.GradAccuracy * e.GainScale() ? TOptEngine::SearchEnd::StepLimit
                                                                                   : TOptEngine::SearchEnd::EndTest;
        break;
      }
    }
    for (int i = 1; i <= n; ++i)
      if (!steepest || i == a) dx[i] = std::min(step[i] / 10, dx[i]);
    if (!(job.niters >= count) || e.Stopped()) {
      e.LastSearchEnd = TOptEngine::SearchEnd::Budget;
      break;
    }
  }
}

void TOptEngine::GradientSearch(TOptStruct &job) {
  SteeredRounds(job, [this](TOptStruct &j) { GradientLoop(*this, j, false); });
  ClosingReport(job);
}

void TOptEngine::SteepestDescSearch(TOptStruct &job) {
  SteeredRounds(job, [this](TOptStruct &j) { GradientLoop(*this, j, true); });
  ClosingReport(job);
}

void TOptEngine::FletcherPowelSearch(TOptStruct &job) {
  SteeredRounds(job, [this](TOptStruct &j) { FletcherPowelRound(j); });
  ClosingReport(job);
}

// Davidon-Fletcher-Powell in the variables' unit coordinates u = (x - lower)/range: gradient,
// direction, steps and the inverse-Hessian estimate H all in u. H starts as the identity divided
// by the first gradient's length, so that the first direction spans the unit box whatever the
// objective's unit, and the line search over 10^e (e from -7 to 5) finds its step there; the
// update makes H the inverse curvature in the objective's own unit. The end tests compare the
// change of the value and the gradient with the spread of the values seen.
void TOptEngine::FletcherPowelRound(TOptStruct &job) {
  if (job.GradStartSteps.empty()) ApplyDefaultGradientSettings(job);
  const int n = job.nvars;
  TDataVector dx = job.GradIncrements;
  const int mode = job.GradCentral ? 2 : 1;
  int count = 0;
  double F0 = funeval(job.vars, job, count);
  // Held variables keep a zero gradient, so the search never moves them.
  auto gradient = [&](double f) {
    TDataVector s(n, 0.0);
    for (int i = 1; i <= n; ++i) {
      if (!Moves(job, i)) continue;
      double d = 0;
      Deriv1(job, i, count, d, mode, dx, f);
      s[i - 1] = -d * Span(job, i);
    }
    return s;
  };
  auto startH = [&](const TDataVector &g) {
    double len = 0;
    for (double v : g) len += v * v;
    len = std::sqrt(len);
    TDataMatrix h = IdentityDataMatrix(n);
    if (len > 0)
      for (int i = 0; i < n; ++i) h[i][i] = 1 / len;
    return h;
  };
  TDataVector g = gradient(F0);
  TDataMatrix H = startH(g);
  // Before the search ends for want of progress or of curvature, it starts once more from
  // steepest descent at its best point: an estimate H learnt from steps that were cut by a bound,
  // or bent onto a face of a mixture, may point nowhere useful.
  const bool mixture = MixtureActive(job);
  bool updated = false;
  auto restart = [&]() {
    if (!updated || !(job.niters >= count)) return false;
    H = startH(g);
    updated = false;
    return true;
  };
  LastSearchEnd = SearchEnd::Budget;
  while (!Stopped()) {
    const TDataVector xk = job.vars;
    TDataVector d(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) d[i] -= H[i][j] * g[j];
    // The line search's smallest exponent: -7, or the one whose step first moves a coordinate by
    // more than the rounding of its value (a variable whose range is a billionth of its offset
    // would otherwise take its first steps below the spacing of doubles, and never leave).
    double lowest = -7.0;
    {
      double first = std::numeric_limits<double>::infinity();
      for (int i = 1; i <= n; ++i) {
        const double move = std::fabs(d[i - 1]) * Span(job, i);
        if (!Moves(job, i) || !(move > 0)) continue;
        const double spacing = 16 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(xk[i]), 1e-300);
        first = std::min(first, std::log10(spacing / move));
      }
      if (std::isfinite(first)) lowest = std::clamp(std::ceil(first), -7.0, 5.0);
    }
    // Going on from a point the check of its end found, along steepest descent (a direction of unit
    // length): the check's steps gained there, and steps far below them see only the model's noise.
    if (continuing_ && !updated)
      lowest = std::clamp(std::max(lowest, std::floor(std::log10(checkShare_)) - 1), -7.0, 5.0);
    double E = 1.0, ex = lowest, bestLine = 1e34, bestEx = 0, prev = 1e34;
    TDataVector bestPoint = job.vars;
    LogViewOnly("start lambda search");
    for (int guard = 0; guard < 1000; ++guard) {
      TDataVector x = xk;
      for (int i = 1; i <= n; ++i)
        if (Moves(job, i))
          x[i] = Clamp(xk[i] + std::pow(10.0, ex) * d[i - 1] * Span(job, i), job.lvars[i], job.uvars[i]);
      KeepOnMixture(x, job);
      const double f = funeval(x, job, count);
      if (f < bestLine) { bestLine = f; bestEx = ex; bestPoint = job.vars; }
      if (prev < f) E = -E / 2;
      if (prev == f) { ex = bestEx - E; E = E / 2; }
      prev = f;
      ex += E;
      LogViewOnly("lambda = " + vcl::FloatToStr(ex));
      LogViewOnly("lstep = " + vcl::FloatToStr(E));
      if (std::fabs(E) < 0.001 || ex < lowest || ex > 5 || Stopped() || count > job.niters) break;
    }
    LogViewOnly("end lambda search " + vcl::FloatToStr(bestEx));
    const double f1 = bestLine;
    job.vars = bestPoint;
    if (!(f1 < F0) || std::fabs(f1 - F0) <= job.GradAccuracy * job.GradAccuracy * GainScale()) {
      if (restart()) {
        if (f1 < F0) job.vars = bestPoint; else job.vars = xk;
        F0 = std::min(f1, F0);
        g = gradient(F0);
        continue;
      }
      // A line that found nothing better leaves the search where it was. That is no end test of
      // its own (noise, or a model that failed along the line): the check of the end decides.
      if (!(f1 < F0)) {
        job.vars = xk;
        LogViewOnly("Линейното търсене не намери по-добра точка");
      } else {
        LogViewOnly("Критерий за спиране достигнат (F)");
      }
      LastSearchEnd = SearchEnd::EndTest;
      break;
    }
    F0 = f1;
    const TDataVector s = gradient(f1);
    TDataVector gamma(n), delta(n);
    double dg = 0, snorm = 0;
    for (int i = 0; i < n; ++i) {
      gamma[i] = s[i] - g[i];
      delta[i] = (job.vars[i + 1] - xk[i + 1]) / Span(job, i + 1);
      dg += delta[i] * gamma[i];
      dx[i + 1] = std::min(std::fabs(delta[i]) * Span(job, i + 1) / 100, dx[i + 1]);
      // A component held on a bound by one step (delta 0) must still be probed afterwards: on a
      // mixture the others' moves can make it move inwards again.
      if (mixture) dx[i + 1] = std::max(dx[i + 1], job.GradIncrements[i + 1] / 100);
      snorm += s[i] * s[i];
    }
    snorm = std::sqrt(snorm);
    LogViewOnly("sk = " + vcl::FloatToStr(snorm));
    // The gradient test, in the objective's own unit: the decrease the gradient still promises
    // along steepest descent, |g|^2 / (2 k) with the curvature k = dg / |delta|^2 measured along
    // the last step, against the spread of the values seen.
    double dd = 0;
    for (double v : delta) dd += v * v;
    const double promised = dg > 0 ? snorm * snorm * dd / (2 * dg) : std::numeric_limits<double>::infinity();
    g = s;
    if (promised <= job.GradAccuracy * job.GradAccuracy * GainScale()) {
      LogViewOnly("Критерий за спиране достигнат (DerivF)");
      LastSearchEnd = SearchEnd::EndTest;
      break;
    }
    if (!(dg > 0)) {
      if (restart()) continue;
      // No curvature along the step: steepest descent again from here.
      H = startH(g);
      if (!(job.niters >= count)) break;
      continue;
    }
    TDataVector Hg(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) Hg[i] += H[i][j] * gamma[j];
    double gHg = 0;
    for (int i = 0; i < n; ++i) gHg += gamma[i] * Hg[i];
    if (!(gHg > 0)) {
      if (restart()) continue;
      H = startH(g);
      if (!(job.niters >= count)) break;
      continue;
    }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) H[i][j] += delta[i] * delta[j] / dg - Hg[i] * Hg[j] / gHg;
    updated = true;
    if (!(job.niters >= count)) break;
  }
  if (Stopped()) LastSearchEnd = SearchEnd::Stopped;
}

void TOptEngine::SimplexSearch(TOptStruct &job) {
  SteeredRounds(job, [this](TOptStruct &j) { SimplexRound(j); }, true);
  ClosingReport(job);
}

void TOptEngine::ClipToMixture(const TDataVector &from, TDataVector &to, const TOptStruct &job) const {
  const std::vector<int> components = MixtureComponents(job);
  if (components.empty()) return;
  const int d = job.DependentVariable;
  auto dependent = [&](TDataVector &x) {
    double sum = 0;
    for (int i : components)
      if (i != d) sum += x[i];
    x[d] = MixtureTotal() - sum;
  };
  TDataVector a = from;
  dependent(a);
  dependent(to);
  // The largest share t of the step that keeps every component within its bounds.
  double t = 1;
  for (int i : components) {
    const double step = to[i] - a[i];
    if (to[i] > job.uvars[i] && step > 0) t = std::min(t, (job.uvars[i] - a[i]) / step);
    if (to[i] < job.lvars[i] && step < 0) t = std::min(t, (job.lvars[i] - a[i]) / step);
  }
  t = std::max(t, 0.0);
  for (int i : components) to[i] = a[i] + t * (to[i] - a[i]);
  // A start outside the region (or rounding beyond a bound): the nearest point of the region.
  if (!SetDependent(to, job)) KeepOnMixture(to, job);
}

// Nelder-Mead with every vertex inside the bounds: a reflection or expansion beyond a bound
// stops on it (a vertex beyond would see the value at the bound, and the simplex would collapse
// against that flat side). The end test compares the spread of the vertex values with the spread
// of the values this simplex has met since it was spanned (the values near it: one value met far
// away, such as a failed start, does not make the test coarse). A simplex that ended (flattened
// against a bound or a face of a mixture, or shrunk around a point that is no optimum) is spanned
// anew around its best vertex, as long as that finds a better point. The first simplex has every
// vertex on one side of the start point, each later one (and one spanned around a point the check
// of the end found) has its vertices on both sides: from a point where the values rise in every
// direction of the one side, a one-sided simplex only shrinks onto it.
void TOptEngine::SimplexRound(TOptStruct &job) {
  const int n = job.nvars;
  int count = 0;
  // Only the free variables span the simplex; held ones keep their start values, and a mixture's
  // dependent component follows the others.
  std::vector<int> freeVars;
  for (int i = 1; i <= n; ++i)
    if (Moves(job, i)) freeVars.push_back(i);
  const int m = static_cast<int>(freeVars.size());
  LastSearchEnd = SearchEnd::EndTest;
  if (m == 0) return;
  const double k1 = (std::sqrt(m + 1.0) - 1 + m) / (m * std::sqrt(2.0));
  const double k2 = (std::sqrt(m + 1.0) - 1) / (m * std::sqrt(2.0));
  // On a mixture every vertex lies in the region: a reflection or expansion that would leave it
  // stops on its boundary, on the way from the centroid (the region is convex, so the centroid,
  // the contractions and the shrunk vertices stay in it).
  const bool mixture = MixtureActive(job);
  auto inside = [&](const TDataVector &from, TDataVector &to) {
    for (int var : freeVars) to[var] = Clamp(to[var], job.lvars[var], job.uvars[var]);
    if (mixture) ClipToMixture(from, to, job);
  };
  TDataVector x0 = job.vars;
  const int budget = job.niters > 0 ? job.niters : MaxSimplexIterations;
  bool ended = false;
  // On a mixture the vertices keep to the side with room (below); elsewhere a simplex spanned
  // around a point that is not the search's start has vertices on both sides.
  bool bothSides = continuing_ && !mixture;
  // A simplex spanned around a point the check found is as large as twenty steps of the check
  // (never larger than the first one): it resolves what the check resolved.
  const double size = StartShare(1.0 / 20);
  double spanLow = 0, spanHigh = 0;
  auto eval = [&](const TDataVector &x) {
    const double value = funeval(x, job, count);
    if (value < NoValue()) {
      spanLow = std::min(spanLow, value);
      spanHigh = std::max(spanHigh, value);
    }
    return value;
  };
  for (int iter = 0; iter < MaxSimplexIterations && !Stopped() && count <= budget;) {
    spanLow = std::numeric_limits<double>::infinity();
    spanHigh = -spanLow;
    std::vector<TDataVector> v(m + 1, x0);
    // On a mixture the vertices go the way that leaves the dependent component the more room (a
    // simplex spanned from a corner of the region towards a face would have no extent).
    double way = 1;
    if (mixture) {
      TDataVector y = x0;
      SetDependent(y, job);
      const int dep = job.DependentVariable;
      way = y[dep] - job.lvars[dep] >= job.uvars[dep] - y[dep] ? 1 : -1;
    }
    for (int i = 1; i <= m; ++i) {
      for (int j = 0; j < m; ++j) {
        const int var = freeVars[j];
        // A vertex beyond a bound goes the other way: vertices beyond the bound would all be
        // evaluated at the bound, and the simplex could not move.
        // Both sides: every other vertex is the mirror image of its one-sided place (the vertices'
        // offsets stay independent, each merely negated).
        const double side = bothSides && i % 2 == 1 ? -1 : 1;
        const double d = side * way * (job.uvars[var] - job.lvars[var]) * size * (j == i - 1 ? k1 : k2);
        const double x = x0[var] + d;
        v[i][var] = x0[var] + (x > job.uvars[var] || x < job.lvars[var] ? -d : d);
      }
      inside(x0, v[i]);
    }
    TDataVector f(m + 1);
    // A vertex keeps its value until it moves: only new vertices are evaluated.
    std::vector<bool> known(m + 1, false);
    double fBest = 0, fStart = 0;
    int b = 0;
    ended = false;
    for (bool first = true; iter < MaxSimplexIterations && !Stopped() && count <= budget; ++iter, first = false) {
      for (int i = 0; i <= m; ++i)
        if (!known[i]) {
          f[i] = eval(v[i]);
          known[i] = true;
        }
      if (first) fStart = f[0];  // the vertex the simplex was spanned from
      std::vector<int> order(m + 1);
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(), [&](int a, int c) { return f[a] < f[c]; });
      b = order[0];
      const int w = order[m];
      fBest = f[b];
      // The reflection is kept when it beats the second-worst vertex (Nelder and Mead 1965):
      // measured against the second-best one, as good as every reflection in more than two
      // variables would contract, and the simplex would shrink onto a point that is no optimum. On
      // a mixture the reflections are cut at the region's boundary, and one that merely beats the
      // second-worst vertex is mostly a short step along a face that a later one takes back: there
      // it must beat the second-best vertex, and the simplex contracts towards its better vertices
      // instead (the respans and the check of the end take it on from where it collapsed).
      const double fWorst = f[w], fSecond = f[order[mixture ? 1 : m - 1]];
      TDataVector c = x0;
      for (int var : freeVars) {
        double sum = 0;
        for (int i = 0; i <= m; ++i) sum += v[i][var];
        c[var] = (sum - v[w][var]) / m;
      }
      const double fc = eval(c);
      double spread = 0;
      for (int i = 0; i <= m; ++i) spread += (f[i] - fc) * (f[i] - fc);
      // A simplex a thousandth of its first size (or as small as the doubles there allow) has
      // collapsed: the respan (or the check of the end) decides whether it may stop.
      bool small = true;
      for (int i = 0; i <= m && small; ++i)
        for (int var : freeVars) {
          const double spacing = 16 * std::numeric_limits<double>::epsilon() * std::fabs(v[b][var]);
          if (std::fabs(v[i][var] - v[b][var]) > std::max(1e-3 * size * Span(job, var), spacing)) {
            small = false;
            break;
          }
        }
      // A simplex that met no value since it was spanned cannot move: every reflection would
      // see the same (no) value.
      // Values that differ by their rounding alone (a large value varying little: their last few
      // places) are as flat as the end test asks: the reflections would cycle among them.
      const double rounding =
          4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(fBest), fc < NoValue() ? std::fabs(fc) : 0.0);
      if (!(spanHigh >= spanLow) || std::sqrt(spread / (m + 1)) <= std::max(1e-5 * (spanHigh - spanLow), rounding) ||
          small) {
        ended = true;
        break;
      }
      TDataVector r = c;
      for (int var : freeVars) r[var] = c[var] + 1.0 * (c[var] - v[w][var]);
      inside(c, r);
      const double fr = eval(r);
      if (fr <= fBest) {
        TDataVector e = c;
        for (int var : freeVars) e[var] = c[var] + 2.9 * (r[var] - c[var]);
        inside(c, e);
        const double fe = eval(e);
        v[w] = fe < fBest ? e : r;
        f[w] = fe < fBest ? fe : fr;
      } else if (fr > fSecond) {
        // A contraction, outside towards the reflection when that beats the worst vertex, else
        // inside towards the worst; it replaces the worst vertex when it beats both. Only when it
        // does not does the simplex shrink towards its best vertex (shrinking at every failed
        // reflection, or taking an untried contraction, flattens the simplex into fewer
        // dimensions than it searches, and it crawls).
        const bool outside = fr < fWorst;
        TDataVector k = c;
        for (int var : freeVars) k[var] = c[var] + 0.5 * ((outside ? r[var] : v[w][var]) - c[var]);
        const double fk = eval(k);
        if (fk < std::min(fr, fWorst)) {
          v[w] = k;
          f[w] = fk;
        } else {
          for (int i = 0; i <= m; ++i)
            if (i != b) {
              for (int var : freeVars) v[i][var] = v[b][var] + 0.5 * (v[i][var] - v[b][var]);
              known[i] = false;
            }
        }
      } else {
        v[w] = r;
        f[w] = fr;
      }
    }
    // A simplex that found little better than the vertex it was spanned from (a hundredth of the
    // spread of the values it met) ends the search: what is left the check of the end resolves.
    if (!ended || !(spanHigh >= spanLow) || !(fBest < fStart - 1e-2 * (spanHigh - spanLow))) break;
    x0 = v[b];
    bothSides = !mixture;
  }
  LastSearchEnd = ended ? SearchEnd::EndTest : SearchEnd::Budget;
}

void TOptEngine::HookeJeevesSearch(TOptStruct &job) {
  SteeredRounds(job, [this](TOptStruct &j) { HookeJeevesRound(j); });
  ClosingReport(job);
}

void TOptEngine::HookeJeevesRound(TOptStruct &job) {
  const int n = job.nvars;
  TDataVector h(n + 1), hmin(n + 1);
  for (int i = 1; i <= n; ++i) {
    hmin[i] = (job.uvars[i] - job.lvars[i]) / 10 / 10000;
    h[i] = (job.uvars[i] - job.lvars[i]) * StartShare(1.0 / 10);
  }
  int count = 0;
  double F = funeval(job.vars, job, count);
  TDataVector x = job.vars;
  int successes = 0;
  while (!Stopped()) {
    bool moved = false;
    const TDataVector previous = x;
    for (int i = 1; i <= n; ++i) {
      if (!Moves(job, i)) continue;
      // On a mixture the other components follow a step (KeepOnMixture), so the whole point moves.
      TDataVector plus = x, minus = x;
      plus[i] = Clamp(x[i] + h[i], job.lvars[i], job.uvars[i]);
      KeepOnMixture(plus, job);
      const double fp = funeval(plus, job, count);
      minus[i] = Clamp(x[i] - h[i], job.lvars[i], job.uvars[i]);
      KeepOnMixture(minus, job);
      const double fm = funeval(minus, job, count);
      if (fp < fm && fp < F) { x = plus; F = fp; moved = true; }
      else if (fm < fp && fm < F) { x = minus; F = fm; moved = true; }
    }
    if (!moved) {
      bool small = false;
      for (int i = 1; i <= n; ++i) {
        if (!Moves(job, i)) continue;
        h[i] /= 2;
        small = small || h[i] < hmin[i];
      }
      if (small) {
        LastSearchEnd = SearchEnd::EndTest;
        break;
      }
    } else {
      TDataVector p = x;
      for (int i = 1; i <= n; ++i)
        if (Moves(job, i)) p[i] = Clamp(2 * x[i] - previous[i], job.lvars[i], job.uvars[i]);
      KeepOnMixture(p, job);
      const double fp = funeval(p, job, count);
      if (fp >= F) successes = 0;
      else { F = fp; x = p; ++successes; }
      if (successes > 2)
        for (int i = 1; i <= n; ++i) h[i] *= 2;
    }
    if (!(job.niters >= count)) {
      LastSearchEnd = SearchEnd::Budget;
      break;
    }
  }
  job.vars = x;
}

void TOptEngine::RandomDirSearch(TOptStruct &job) {
  SteeredRounds(job, [this](TOptStruct &j) { RandomDirRound(j); });
  ClosingReport(job);
}

void TOptEngine::RandomDirRound(TOptStruct &job) {
  const int n = job.nvars;
  const int M = n <= 3 ? static_cast<int>(std::lround(std::pow(2.0, n) + 4)) : 2 * n + 4;
  TDataVector h(n + 1), hmin(n + 1);
  for (int i = 1; i <= n; ++i) {
    h[i] = (job.uvars[i] - job.lvars[i]) * StartShare(1.0 / 10);
    hmin[i] = h[i] / 100;
  }
  int count = 0;
  double F = funeval(job.vars, job, count);
  TDataVector x = job.vars;
  int successes = 0;
  for (;;) {
    int fails = 0;
    do {
      // The direction is drawn in the variables' unit coordinates (x - lower)/range, so that a
      // variable of a small range moves as far within it as one of a large range.
      TDataVector d(n + 1, 0.0);
      double len = 0;
      for (int i = 1; i <= n; ++i) {
        if (!Moves(job, i)) continue;
        d[i] = (2 * SystemRandom() - 1) * h[i] / Span(job, i);
        len += d[i] * d[i];
      }
      len = std::sqrt(len);
      TDataVector y = x;
      for (int i = 1; i <= n; ++i)
        if (Moves(job, i) && len > 0) y[i] = Clamp(x[i] + h[i] * d[i] / len, job.lvars[i], job.uvars[i]);
      KeepOnMixture(y, job);
      const double f = funeval(y, job, count);
      if (f < F) { F = f; x = y; break; }
      ++fails;
    } while (fails <= M && !Stopped() && job.niters >= count);
    if (fails > M) {
      for (int i = 1; i <= n; ++i) h[i] /= 2;
      successes = 0;
    } else {
      ++successes;
    }
    if (successes > 2)
      for (int i = 1; i <= n; ++i) h[i] *= 2;
    bool small = false;
    for (int i = 1; i <= n; ++i) small = small || (Moves(job, i) && h[i] < hmin[i]);
    if (small) LastSearchEnd = SearchEnd::EndTest;
    else if (!(job.niters >= count)) LastSearchEnd = SearchEnd::Budget;
    if (!(job.niters >= count) || small || Stopped()) break;
  }
  job.vars = x;
}

void TOptEngine::RandomIncDensitySearch(TOptStruct &job) {
  SteeredRounds(job, [this](TOptStruct &j) { RandomIncDensityRound(j); });
  ClosingReport(job);
}

void TOptEngine::RandomIncDensityRound(TOptStruct &job) {
  const int n = job.nvars;
  int count = 0;
  double F = funeval(job.vars, job, count);
  count = 0;
  TDataVector best = job.vars;
  double b = 1;
  // Draws that give no point the user can set (a mixture whose listed components leave the
  // total off the dependent one's levels) are not evaluated and not counted; they are bounded.
  int64_t draws = 0;
  const int64_t maxDraws = 1000 * (int64_t(std::max(job.niters, 0)) + 1);
  // A model that gave no value at any point drawn so far, over many draws across the box, is
  // not drawn on until the budget ends.
  const int64_t withoutValue = 10 * (int64_t(n) + 1);
  while (job.niters >= count && !Stopped() && draws++ < maxDraws && (metValue_ || count < withoutValue)) {
    TDataVector x = best;
    for (int i = 1; i <= n; ++i) {
      if (!Moves(job, i)) continue;
      x[i] = Clamp(best[i] + (2 * SystemRandom() - 1) * (job.uvars[i] - job.lvars[i]) / b, job.lvars[i], job.uvars[i]);
    }
    // A listed variable takes its nearest level; on a mixture the dependent component follows.
    SnapToLevels(x, job);
    KeepOnMixture(x, job);
    const double f = funeval(x, job, count);
    if (f < F) { best = job.vars; F = f; b += 1.5; }
  }
  LastSearchEnd = SearchEnd::Budget;
}
