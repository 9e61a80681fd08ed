/*
 * Chooses which terms of a regression model to keep, by partial F tests on the change in residual
 * sum of squares, and writes a log of the search. AutoModelSelection builds one Selection, whose
 * Run checks the candidate list, puts the constant first, creates the subset solver, fits a start
 * model and then loops over forward and backward steps until nothing changes or a limit is met.
 * Trial decisions use the quick RSS from the solver, while fits for the log go through the engine
 * and are cached. The steps share the current model and its RSS, and both must change together.
 */
#include "RegrStepwise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "RegrSubsets.h"
#include "StatLib.h"
#include "SysUtils.h"
#include "outil.h"
#include "reportfigures.h"

using vcl::Format;

namespace {

// A residual sum or mean square of the log: "%5.5f", or four significant digits below its
// resolution (a response in small units).
std::string Fig(double v) { return ReportFigure(v, 5, 5); }

const char *const kDashes = "-----------------------------------------------------------------------------";

// F = numerator / denominator, with a zero denominator giving infinity (or 0 for a zero
// numerator): a trial model that fits exactly has no residual left to compare with.
double Ratio(double num, double den) {
  // The absolute value keeps F non-negative when rounding leaves the numerator slightly below
  // zero. For example, 20 / 4 gives 5, 3 / 0 gives infinity and 0 / 0 gives 0.
  if (den > 0) return std::fabs(num / den);
  return num != 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// State of one search. Models are vectors of positions in cand_, and the same positions select
// columns in subsets_, so cand_ must keep its order once subsets_ exists. The data, settings and
// record are held by reference and must outlive the object.
class Selection {
 public:
  Selection(RegressionEngine &engine, const RegrData &data, const std::vector<RegrTerm> &terms,
            const std::vector<int> &states, const RegrSettings &settings, const TSelectionSettings &sel,
            const TFitStatistics &record)
      : engine_(engine), data_(data), settings_(settings), sel_(sel), record_(record), n_(data.n),
        maxP_(static_cast<int>(terms.size())) {
    // A term enters the candidate table only with a positive state; a term beyond the end of a
    // shorter states vector counts as excluded.
    for (size_t j = 0; j < terms.size(); ++j)
      if (j < states.size() && states[j] > 0) {
        cand_.push_back(terms[j]);
        code_.push_back(states[j]);
        source_.push_back(j);
      }
  }

  TSelectionResult Run(const std::function<bool()> &stop, const std::function<void()> &events);

 private:
  RegressionEngine &engine_;
  const RegrData &data_;
  const RegrSettings &settings_;
  const TSelectionSettings &sel_;
  const TFitStatistics &record_;
  int n_;
  int maxP_;                       // terms of the maximal model
  std::vector<RegrTerm> cand_;     // candidate table, list order
  std::vector<int> code_;          // 1 candidate, 2 always in
  std::vector<size_t> source_;     // position in the maximal model
  std::unique_ptr<TRegrSubsets> subsets_;
  // Kept in order of entry, not sorted. Position 0 is never tried for removal, which is how the
  // constant stays in once Run has made it candidate 0 and the start model begins with it.
  std::vector<int> model_;         // current model: candidate positions, rows 1..I
  double rss_ = 0;                 // RSS of the current model
  // Changes only when a model is accepted, not with each trial, so Run can copy it back to rss_
  // after a step.
  double lastRss_ = 0;             // RSS of the model fitted last
  TSelectionResult res_;

  void Log(const std::string &line) { res_.log.push_back(line); }
  // Detail 0 logs each trial fit as well as the model after a step, 1 logs only the latter, and
  // higher values leave the start and final models. The trials are recorded in res_.steps at every
  // level.
  bool Brief() const { return sel_.detail <= 1; }
  bool Full() const { return sel_.detail == 0; }

  // RSS of a trial model (decision fit); false when singular.
  bool TrialRss(const std::vector<int> &cols, double &rss) {
    double kappa = 0;
    if (settings_.regularization) Log("*** Регуляризация с фактор " + settings_.regularizationFactor);
    const bool ok = subsets_->Rss(cols, rss, kappa);
    // Poor conditioning only adds a warning to the log; the trial still competes with the others.
    // A singular trial returns false and its rss must not be used.
    if (ok && kappa > 100000)
      Log("***   Матрицата е лошо обусловена (норма: " + vcl::FloatToStr(kappa) +
          ") => Получените резултати може да не са точни.");
    return ok;
  }

  std::vector<RegrTerm> Terms(const std::vector<int> &cols) const {
    std::vector<RegrTerm> t;
    for (int c : cols) t.push_back(cand_[static_cast<size_t>(c)]);
    return t;
  }

  // A model fitted for the log: its statistics, coefficients and the fit's own lines. A search
  // writes the same model again and again (after a backward step that removes nothing, and as
  // the final model), so each model is fitted once.
  struct Fit {
    bool ok = false;
    TFitStatistics st;
    std::vector<double> b;
    std::vector<std::string> lines;
  };
  // The key keeps the order of the terms, because the coefficients follow it: the same set entered
  // in another order is fitted again. Failed fits are cached too.
  std::map<std::vector<int>, Fit> fits_;

  const Fit &FitOf(const std::vector<int> &cols) {
    const auto found = fits_.find(cols);
    if (found != fits_.end()) return found->second;
    Fit f;
    f.st.s2 = record_.s2;
    f.st.computePress = sel_.calcPress;
    const std::vector<RegrTerm> terms = Terms(cols);
    // Without a ridge the model is factored from the fold's rows, not from the n observations;
    // the observations are read once more for the sums and PRESS.
    if (!settings_.regularization && !subsets_->Ridged()) {
      // fold holds plain pointers to these rows and to data owned by subsets_, so rows has to stay
      // alive until CalcModel returns.
      const std::unique_ptr<LsqRows> rows = subsets_->SubsetRows(cols);
      const TFoldRows fold{rows.get(), &subsets_->FoldedResponse(), &subsets_->FoldedOnes(),
                           subsets_->FoldedRowCount()};
      f.ok = engine_.CalcModel(data_, terms, static_cast<int>(terms.size()), settings_, f.st, f.b, f.lines, &fold);
    } else {
      f.ok = engine_.CalcModel(data_, terms, static_cast<int>(terms.size()), settings_, f.st, f.b, f.lines);
    }
    // A map does not move its elements on insertion, so references returned earlier stay valid as
    // more models are fitted.
    return fits_.emplace(cols, std::move(f)).first->second;
  }

  // Fits a model for the log and writes the fit's lines, its equation and summary lines with
  // the prefix.
  bool PrintFit(const std::vector<int> &cols, const std::string &prefix) {
    const Fit &f = FitOf(cols);
    res_.log.insert(res_.log.end(), f.lines.begin(), f.lines.end());
    if (!f.ok) return false;
    TFitStatistics store;
    // PrintModel fills store.summary while it builds the equation, so it has to run before the
    // summary is logged.
    Log(PrintModel(prefix, f.st, f.b, Terms(cols), &store));
    Log(store.summary);
    return true;
  }

  bool InModel(int c) const {
    // Same six variable slots as a model row (the candidate table holds each term once).
    for (int m : model_)
      if (cand_[static_cast<size_t>(m)].vars == cand_[static_cast<size_t>(c)].vars) return true;
    return false;
  }

  std::vector<int> StartModel() const;
  bool ForwardStep(int L, bool &done);
  bool BackwardStep(int L, bool &done);
  void ModelLines(const char *head, int L, int I) {
    Log(Format(head, L));
    PrintFit(model_, "    ");
    Log("    RSS=" + Fig(rss_) + Format(", ni=%5d", n_ - I) + ", MSres=" + Fig(Ratio(rss_, n_ - I)));
  }
};

// Backward elimination starts from every candidate. Otherwise, a single always-in term gives the
// constant plus the best correlated candidate, and any other number gives just the always-in
// terms.
std::vector<int> Selection::StartModel() const {
  std::vector<int> m;
  const int a = static_cast<int>(cand_.size());
  if (sel_.method == TSelectionMethod::Backward) {
    for (int c = 0; c < a; ++c) m.push_back(c);
    return m;
  }
  const int always = static_cast<int>(std::count(code_.begin(), code_.end(), 2));
  if (always == 1) {
    // The constant and the candidate whose column is most correlated with the response.
    const RegrTermRows rows(data_, cand_);
    const size_t A = static_cast<size_t>(a);
    std::vector<long double> row(A), mean(A, 0.0L), sxy(A, 0.0L), sxx(A, 0.0L);
    for (int i = 0; i < n_; ++i) {
      rows.Row(i, row.data());
      for (size_t j = 0; j < A; ++j) mean[j] += row[j];
    }
    for (size_t j = 0; j < A; ++j) mean[j] /= n_;
    const long double ym = record_.yMean;
    // The means need a complete pass first; this second pass sums products about them, which loses
    // less precision than subtracting large raw sums. Rows are formed again each time, so no n x A
    // matrix is stored.
    for (int i = 0; i < n_; ++i) {
      rows.Row(i, row.data());
      const long double dy = data_.y[static_cast<size_t>(i)] - ym;
      for (size_t j = 0; j < A; ++j) {
        const long double d = row[j] - mean[j];
        sxy[j] += d * dy;
        sxx[j] += d * d;
      }
    }
    int best = -1;
    long double bestR = -1;
    for (size_t j = 0; j < A; ++j) {
      if (code_[j] != 1) continue;
      const long double den = std::sqrt(static_cast<long double>(record_.sst)) * std::sqrt(sxx[j]);
      // Only the size of the correlation counts, not its sign. A column without variation gets 0
      // instead of a division by zero, and since bestR starts at -1 it can still be taken when
      // nothing better exists.
      const long double r = den > 0 ? std::fabs(sxy[j]) / den : 0;
      if (r > bestR) {
        bestR = r;
        best = static_cast<int>(j);
      }
    }
    // Candidate 0 is the constant because Run has rotated it there before calling this method.
    m.push_back(0);
    if (best >= 0) m.push_back(best);
    return m;
  }
  for (int c = 0; c < a; ++c)
    if (code_[static_cast<size_t>(c)] == 2) m.push_back(c);
  return m;
}

// Tries each absent term in turn as the last column of the model and adds the one with the largest
// F, if that exceeds the entry limit. done tells Run that the search is over; the return value is
// true on every path.
bool Selection::ForwardStep(int L, bool &done) {
  TSelectionStep step;
  step.step = L;
  step.forward = true;
  if (Full()) Log(Format("*** Прав подбор - стъпка %3d", L));
  const int I = static_cast<int>(model_.size()) + 1;
  if (n_ - I < 1) {
    // One more term would leave the residual without degrees of freedom.
    Log("*** Правият подбор спира: с още един коефициент за остатъка не остават степени на свобода.");
    done = true;
    res_.steps.push_back(step);
    return true;
  }
  const double fIn = std::fabs(static_cast<double>(FQuantile(1, n_ - I, sel_.alphaIn)));
  step.fLimit = fIn;
  int best = -1;
  double bestF = 0, bestRss = 0;
  std::vector<int> trial = model_;
  trial.push_back(0);
  for (int c = 0; c < static_cast<int>(cand_.size()); ++c) {
    if (InModel(c)) continue;
    trial.back() = c;
    double rssK = 0;
    if (!TrialRss(trial, rssK)) continue;  // a term dependent on the model cannot enter
    const double ms = rssK / (n_ - I);
    // The RSS gained by one term over the trial's own mean square. With n = 23, I = 3, rss_ = 100
    // and rssK = 80, ms is 80 / 20 = 4 and F is 20 / 4 = 5.
    const double f = Ratio(rss_ - rssK, ms);
    // An infinite F, from a trial that fits exactly, is recorded with a tail probability of 0
    // without calling FTail.
    step.trials.push_back({cand_[static_cast<size_t>(c)].name, rssK, f,
                           std::isfinite(f) ? static_cast<double>(FTail(1, n_ - I, f)) : 0.0, n_ - I});
    if (Full()) {
      PrintFit(trial, "        ");
      Log("        RSS=" + Fig(rssK) + Format(", ni=%5d", n_ - I) + ", MSres=" + Fig(ms) + Format(", F=%5.5f, Fin=%5.5f", f, fIn));
    }
    // The first usable trial is taken whatever its F. Later ones must be strictly larger, so on a
    // tie, two infinite values included, the earlier candidate wins.
    if (best < 0 || f > bestF) {
      best = c;
      bestF = f;
      bestRss = rssK;
    }
  }
  if (best >= 0 && bestF > fIn) {
    model_.push_back(best);
    rss_ = lastRss_ = bestRss;
    step.chosen = cand_[static_cast<size_t>(best)].name;
    if (Brief()) ModelLines("*** След правия подбор на стъпка %3d, модела е", L, I);
  } else {
    // No candidate was usable or none passed the limit; an F equal to fIn does not enter. Run then
    // leaves the loop without a backward step, so a stepwise search logs its unchanged model here,
    // with I - 1 terms.
    done = true;
    if (sel_.method == TSelectionMethod::Stepwise && Brief())
      ModelLines("*** След правия подбор на стъпка %3d, модела е", L, I - 1);
  }
  res_.steps.push_back(step);
  return true;
}

// Drops each removable term in turn and removes the one whose loss gives the smallest F, if that
// is below the exit limit. At most one term leaves per call.
bool Selection::BackwardStep(int L, bool &done) {
  TSelectionStep step;
  step.step = L;
  step.forward = false;
  if (Full()) Log(Format("*** Обратна елиминация - стъпка %3d", L));
  const std::vector<int> working = model_;
  const int I = static_cast<int>(working.size()) - 1;
  const double fOut = I < n_ ? std::fabs(static_cast<double>(FQuantile(1, n_ - I, sel_.alphaOut))) : 0.0;
  step.fLimit = fOut;
  const double ms = Ratio(rss_, n_ - I);
  int worst = -1;
  double worstF = 0, worstRss = 0;
  // Starts at 1 to keep the term at the head of the model. The test on n_ skips all trials when no
  // degrees of freedom would be left, and then nothing is removed.
  for (int g = 1; g <= I && I < n_; ++g) {
    if (code_[static_cast<size_t>(working[static_cast<size_t>(g)])] == 2) continue;
    std::vector<int> trial = working;
    trial.erase(trial.begin() + g);
    double rssG = 0;
    if (!TrialRss(trial, rssG)) continue;
    const double f = Ratio(rss_ - rssG, ms);
    step.trials.push_back({cand_[static_cast<size_t>(working[static_cast<size_t>(g)])].name, rssG, f,
                           std::isfinite(f) ? static_cast<double>(FTail(1, n_ - I, f)) : 0.0, n_ - I});
    if (Full()) {
      PrintFit(trial, "        ");
      Log("        RSS=" + Fig(rssG) + Format(", ni=%5d", n_ - I) + ", MSres=" + Fig(ms) + Format(", F=%5.5f, Fout=%5.5f", f, fOut));
    }
    // The test for worst < 0 is needed because worstF starts at 0 and F is never negative: without
    // it no term would ever be picked.
    if (worst < 0 || f < worstF) {
      worst = g;
      worstF = f;
      worstRss = rssG;
    }
  }
  // A term whose F equals the limit stays. Only pure backward elimination ends here; a stepwise
  // search goes on to another forward step, which may still find a term to add.
  if (worst < 0 || worstF >= fOut) {
    // Nothing leaves: the model stays as it was.
    if (sel_.method == TSelectionMethod::Backward) done = true;
    if (Brief()) ModelLines("*** След обратната елиминация на стъпка %3d модела е", L, I + 1);
  } else {
    step.chosen = cand_[static_cast<size_t>(working[static_cast<size_t>(worst)])].name;
    model_.erase(model_.begin() + worst);
    rss_ = lastRss_ = worstRss;
    if (Brief()) ModelLines("*** След обратната елиминация на стъпка %3d модела е", L, I);
  }
  res_.steps.push_back(step);
  return true;
}

// Refused and Stopped return at once, without a final model in the result. The step cap and a
// repeated model only leave the loop, so the model reached so far is still fitted and reported.
// res_ is not reset, so an object serves for one run.
TSelectionResult Selection::Run(const std::function<bool()> &stop, const std::function<void()> &events) {
  // Indexed by the numeric value of the method, so the titles must stay in the order of the
  // enumeration.
  static const char *const kTitles[] = {"                             СТЪПКОВА РЕГРЕСИЯ",
                                        "                                ПРАВ ПОДБОР",
                                        "                             ОБРАТНА ЕЛИМИНАЦИЯ"};
  Log(kDashes);
  Log(kTitles[static_cast<int>(sel_.method)]);
  Log(kDashes);
  if (sel_.method == TSelectionMethod::Backward && n_ < maxP_) {
    Log("Обратната елиминация не може да започне с брой на коефициенти по-голям от броя на наблюденията.");
    Log("Изтрийте някои коефицинети от максималния модел, или изберете друг метод за автоматичен подбор на "
        "регресорите.");
    res_.status = TSelectionStatus::Refused;
    return res_;
  }
  const bool constant = std::any_of(cand_.begin(), cand_.end(), [](const RegrTerm &t) { return t.vars.empty(); });
  if (!constant || std::count(code_.begin(), code_.end(), 1) < 2) {
    Log("Един от регресорите винаги трябва да е свободния член (b0). Освен него са необходими минимум 2 "
        "променливи регресора");
    res_.status = TSelectionStatus::Refused;
    return res_;
  }
  // The sorted term list puts the constant first; a template may not have: move it there.
  const auto c0 = std::find_if(cand_.begin(), cand_.end(), [](const RegrTerm &t) { return t.vars.empty(); });
  if (c0 != cand_.begin()) {
    const size_t i = static_cast<size_t>(c0 - cand_.begin());
    // Moves item i to the front and shifts those before it by one: with i = 2, x1, x2, 1, x3
    // becomes 1, x1, x2, x3. The three arrays are parallel and must be rotated alike, before
    // subsets_ is built from cand_.
    std::rotate(cand_.begin(), cand_.begin() + static_cast<long>(i), cand_.begin() + static_cast<long>(i) + 1);
    std::rotate(code_.begin(), code_.begin() + static_cast<long>(i), code_.begin() + static_cast<long>(i) + 1);
    std::rotate(source_.begin(), source_.begin() + static_cast<long>(i), source_.begin() + static_cast<long>(i) + 1);
  }
  subsets_ = std::make_unique<TRegrSubsets>(
      data_, cand_, RegrRidge(data_, cand_, RegrRidgeFactor(settings_), settings_.mixtureVariables));

  model_ = StartModel();
  Log("*** Начален модел - стъпка 1");
  // A singular start model has no RSS of its own, so the total sum of squares from record_ serves
  // as the value the first step compares with.
  if (!TrialRss(model_, rss_)) rss_ = record_.sst;
  lastRss_ = rss_;
  PrintFit(model_, "");
  Log("RSS=" + Fig(rss_));

  std::set<std::vector<int>> seen;
  // Sorted, so that the same set of terms is recognised whatever the order in which they entered.
  auto key = [this] {
    std::vector<int> k = model_;
    std::sort(k.begin(), k.end());
    return k;
  };
  seen.insert(key());
  bool done = false;
  for (int L = 2; !done; ++L) {
    // events runs before stop is asked, so a request it lets through takes effect before the next
    // step. Neither is called inside a step, which therefore runs all its trials to the end.
    if (events) events();
    if (stop && stop()) {
      res_.status = TSelectionStatus::Stopped;
      return res_;
    }
    // L starts at 2, the start model being step 1, so L - 1 counts the steps including this one.
    // With maxSteps = 3 the steps L = 2, 3 and 4 run and L = 5 stops.
    if (L - 1 > sel_.maxSteps) {
      Log(Format("*** Автоматичният подбор е прекъснат след %d стъпки.", sel_.maxSteps));
      res_.status = TSelectionStatus::StepCap;
      break;
    }
    if (sel_.method != TSelectionMethod::Backward) {
      ForwardStep(L, done);
      if (done) break;
    }
    if (sel_.method != TSelectionMethod::Forward) BackwardStep(L, done);
    rss_ = lastRss_;
    // insert reports false for a set already met, for example when the backward step removes the
    // term just added. The check is skipped once done is set, as an unchanged model is then the
    // normal end.
    if (!done && !seen.insert(key()).second) {
      // The search depends only on the model: a model met again would repeat the same steps.
      Log(Format("*** Моделът след стъпка %d вече е бил получен - подборът би се повтарял безкрайно и се "
                 "прекратява (Alpha вкл. трябва да е не по-голямо от Alpha изкл.).", L));
      res_.status = TSelectionStatus::Repeated;
      break;
    }
  }

  Log("*** Окончателен модел:");
  const int I = static_cast<int>(model_.size());
  // Usually comes from the cache, since the last logged step fitted the same model in the same
  // order.
  const Fit &fit = FitOf(model_);
  const TFitStatistics &st = fit.st;
  const std::vector<double> &b = fit.b;
  const std::vector<RegrTerm> terms = Terms(model_);
  res_.log.insert(res_.log.end(), fit.lines.begin(), fit.lines.end());
  if (fit.ok) {
    TFitStatistics store;
    Log(PrintModel("", st, b, terms, &store));
    res_.rss = st.sse;
    res_.dfe = n_ - I;
    // With as many terms as observations the mean square is reported as 0 instead of dividing by
    // zero.
    res_.msres = n_ > I ? st.sse / (n_ - I) : 0;
    for (size_t j = 0; j < terms.size(); ++j) {
      // names and coefficients are parallel and follow the order of entry into the model, not that
      // of the caller's term list. Both stay empty when the final fit fails.
      res_.names.push_back(terms[j].name);
      res_.coefficients.push_back(b[j]);
    }
    Log(store.summary);
    Log("RSS=" + Fig(res_.rss) + Format(", ni=%5d", res_.dfe) + ", MSres=" + Fig(res_.msres));
  }
  return res_;
}

} // namespace

TSelectionResult AutoModelSelection(RegressionEngine &engine, const RegrData &data, const std::vector<RegrTerm> &terms,
                                    const std::vector<int> &states, const RegrSettings &settings,
                                    const TSelectionSettings &sel, const TFitStatistics &record,
                                    const std::function<bool()> &stop, const std::function<void()> &processEvents) {
  // The object keeps references to these arguments but lives only for this call. Either callback
  // may be empty, as Run tests them before use.
  Selection s(engine, data, terms, states, settings, sel, record);
  return s.Run(stop, processEvents);
}

std::string CheckListItemText(const std::string &name, int state) {
  static const char *const kSuffix[] = {" изключен", " променлив", " винаги в модела"};
  // The first character of the name is dropped; the test for an empty name keeps substr(1) from
  // throwing. States outside 0 to 2 are clamped, so "b12" with state 5 gives "12" followed by the
  // text of state 2.
  return (name.empty() ? name : name.substr(1)) + " " + kSuffix[std::clamp(state, 0, 2)];
}
