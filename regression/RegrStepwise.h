#pragma once
// The automatic choice of regression terms: stepwise regression, forward selection and backward
// elimination by partial F tests, run over the terms of the maximal model after a full run.
//
// Forward step: every candidate not yet in the model is tried in the trial slot;
//   F_k = (RSS - RSS_k) / (RSS_k / (n - I)), I the size with the trial term; the first largest F
//   enters when it exceeds F_in = F(1, n - I) at alpha in. This is the F of R's add1(test = "F").
// Backward step: every removable term is left out in turn;
//   F_g = (RSS_g - RSS) / (RSS / (n - I)), I the size without the term, RSS that of the current
//   model; the first smallest F leaves when it is below F_out = F(1, n - I) at alpha out. The
//   denominator divides the current model's RSS by the reduced model's residual degrees of
//   freedom, one more than R's drop1(test = "F") uses, so F_g is drop1's F times
//   (n - I) / (n - I - 1).
// The search ends when a forward step adds nothing (stepwise, forward) or a backward step
// removes nothing (backward). It cannot run for ever: a model that comes back after a step ends
// it (the search is a function of the model, so it would cycle), and so does a step cap, each
// with a log line; a forward step is not made when it would leave no residual degree of freedom.
// The decision fits use TRegrSubsets (one fold of the maximal model's columns); the models
// written to the log and the final model are factored from the same fold (without a ridge) by
// RegressionEngine::CalcModel, which reads the observations once for the sums and PRESS.
// GUI-free: the window passes a stop request and a hook that lets events through between steps.

#include <functional>
#include <string>
#include <vector>

#include "RegrEngine.h"

// States of the candidate check list.
enum TTermState { kTermExcluded = 0, kTermCandidate = 1, kTermAlways = 2 };

enum class TSelectionMethod { Stepwise = 0, Forward = 1, Backward = 2 };

struct TSelectionSettings {
  TSelectionMethod method = TSelectionMethod::Stepwise;  // ComboBox2
  double alphaIn = 0.15;   // "Alpha вкл."
  double alphaOut = 0.15;  // "Alpha изкл."
  int detail = 1;          // ComboBox3: 0 "Подробно", 1 "Накратко", 2 "Само крайния резултат"
  bool calcPress = true;   // AutoRegCalcPress
  int maxSteps = 1000;     // step cap (steps L = 2, 3, ...)
};

// One tried term of a step.
struct TSelectionTrial {
  std::string term;  // coefficient name
  double rss = 0;    // RSS of the trial model
  double f = 0;      // partial F (the forms above)
  double p = 0;      // its upper-tail probability F(1, df)
  int df = 0;        // n - I
};

struct TSelectionStep {
  int step = 0;                 // L
  bool forward = true;
  double fLimit = 0;            // F_in or F_out
  std::vector<TSelectionTrial> trials;
  std::string chosen;           // the term that entered or left; empty when none
};

enum class TSelectionStatus { Done, Refused, Stopped, Repeated, StepCap };

struct TSelectionResult {
  TSelectionStatus status = TSelectionStatus::Done;
  std::vector<std::string> log;        // report lines, in order
  std::vector<TSelectionStep> steps;
  // The selected model (SelectionResult): names and coefficients (in the fit's coding).
  std::vector<std::string> names;
  std::vector<double> coefficients;
  double rss = 0, msres = 0;
  int dfe = 0;
};

// Runs the selection over the maximal model (terms with their check-list states; b0 must be a
// candidate) on the data of the run. record: ȳ, n, p, s² (the maximal model's MSE) and SST.
// stop is polled before every step (a stop ends the selection without a final model);
// processEvents is called between steps. Either may be empty.
TSelectionResult AutoModelSelection(RegressionEngine &engine, const RegrData &data, const std::vector<RegrTerm> &terms,
                                    const std::vector<int> &states, const RegrSettings &settings,
                                    const TSelectionSettings &sel, const TFitStatistics &record,
                                    const std::function<bool()> &stop = {},
                                    const std::function<void()> &processEvents = {});

// The check-list item text of a term: the name without its "b", a blank, then the state's
// suffix (" изключен", " променлив", " винаги в модела").
std::string CheckListItemText(const std::string &name, int state);
