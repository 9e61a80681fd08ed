#pragma once
// D-optimal designs without widgets: growth one run at a time by the recursive criterion (largest
// prediction variance under the current design) or the direct one (largest information
// determinant with the candidate appended), and the row exchange that regrows the design by one
// run and drops the runs that contribute least, with single swaps of a run for a point when that
// stalls. Runs marked protected (an initial design) are never dropped.
//
// Both criteria pick the same point: det(M + ff') = det M (1 + f'M^-1 f), so the largest
// determinant with the candidate appended belongs to the largest prediction variance. While the
// design has fewer runs than terms det M is 0 and both work on M + 1e-6 I (the recursive
// criterion's prior, in coded units: see TDoptDesigner), so the choice measures what a run adds
// instead of rounding noise. The information matrix is kept by rank-one updates
// (TDoptInformation).
#include "DesignCriteria.h"
#include "DoptInformation.h"
#include "Matrix.h"
#include "olib.h"
#include "oxmat.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Search methods of a growth step (the items of " Метод за максимизиране ").
enum class TDoptSearch { Random = 0, Genetic = 1, Scan = 2, Candidates = 3 };
// Criteria (the items of " Метод за генериране ").
enum class TDoptCriterion { Recursive = 0, Direct = 1 };

// Most level combinations a scan visits.
inline constexpr int64_t DoptScanLimit = 100000;
// Evaluations of a random search step.
inline constexpr int DoptSearchBudget = 2500;

struct TDoptProblem {
  int NVars = 0;
  TMaskMatrix Terms;       // ParseTermIndexMatrix of the chosen coefficients
  TDataVector Lower, Upper; // variable i at i - 1
  TDataMatrix Levels;      // row i - 1: levels of variable i; empty: continuous
  TDataMatrix Candidates;  // candidate points (rows of NVars values) for TDoptSearch::Candidates
  TStringsVector Names;    // variable i at i - 1 (may be empty)
  // The variable numbers (from 1) of a mixture's components, the columns marked as mixture
  // variables. The coding treats them as a mixture (ShiftKeepsModel) when the search picks from
  // candidate points whose components add up to one total; then the process variables are coded
  // to [-1, 1] like any other.
  std::vector<int> Mixture;
  TDoptSearch Search = TDoptSearch::Random;
  TDoptCriterion Criterion = TDoptCriterion::Recursive;
  uint64_t Seed = 1;
  // Rank-one updates of the information matrix between two factorisations (TDoptInformation).
  int RefreshEvery = 64;
  // Evaluations of a search step in the region (random and genetic search, and the sample of a
  // swap or of the final variance); the design window keeps DoptSearchBudget.
  int SearchBudget = DoptSearchBudget;
};

// What one growth step found and shows.
struct TDoptStepRecord {
  int N = 0;              // runs before the step
  double Criterion = 0;   // the maximised value B
  double Variance = 0;    // V
  double Determinant = 0; // D
  double NormDeterminant = 0;
  TDataVector Point;      // the new run, variable i at i - 1
  // The log line of the step.
  std::string LogLine(TDoptCriterion criterion) const;
};

// The outcome of the set-up rules before a build.
struct TDoptInit {
  bool Ok = true;
  TDoptSearch Search = TDoptSearch::Random;
  int ProgressMaximum = DoptSearchBudget;
  std::vector<std::string> Messages; // shown in order
};
// The set-up rules: too few candidate points refuse; a scan with continuous variables becomes the
// genetic algorithm; all-discrete problems with at most 2500 combinations are scanned, more than
// 5000 combinations are never scanned.
// A model whose terms need more levels than the variables have is refused too: a power k of a
// variable needs k + 1 distinct levels (of its level list, or of its column of the candidate
// points, together with its values in the initial design the build starts from), or the term is
// a combination of lower ones and the design cannot estimate it. initial: the runs already in the
// design (rows of at least NVars values; narrower rows are not counted).
TDoptInit DoptimalInitRules(const TDoptProblem &problem, int candidateRows, const TDataMatrix &initial = {});

// The message that names the terms the variables' levels cannot estimate (see DoptimalInitRules),
// or "" when every term can be estimated.
std::string TermsNeedingMoreLevels(const TDoptProblem &problem, const TDataMatrix &initial = {});

// Every combination of the level lists (the first variable changing fastest); empty when some
// list is empty or there are more than limit combinations. combinations receives their number
// (capped at limit + 1).
TDataMatrix LevelCombinations(const TDataMatrix &levels, int64_t limit, int64_t &combinations);

// The model-term values of a point (variable i at i - 1) into row (one value per term).
void ModelRow(const TMaskMatrix &terms, const double *x, TDataVector &row);

// The designer works in coded units whatever the units of its problem: each variable is coded
// (TVariableCoding: to [-1, 1], or only scaled where a shift would change the model, as for the
// components of a mixture model) from the range its search picks from, which is the column of
// the candidate points for the candidate search, the level list for a discrete variable and the
// bounds for a continuous one (the bounds also when that range is a single value). Every
// criterion, prior ridge, tie and stop then holds at unit scale, and a design is the same for any
// linear change of a variable. The design itself is kept and returned in the problem's units
// (levels and candidate points exactly as given, continuous values within the bounds); the
// figures it reports (determinants and variances) are those of the coded design.
class TDoptDesigner {
public:
  explicit TDoptDesigner(TDoptProblem problem);

  // The design and its protection marks: read them; change them through AddRows, Grow, Drop and
  // Swap, which keep the information matrix in step.
  TDataMatrix Design;            // rows of NVars values
  std::vector<char> Protected;   // per row: never dropped by the exchange
  TDataVector VarianceHistory, DeterminantHistory;
  int Evaluations = 0;           // evaluations of the running step
  std::function<bool()> StopRequested;  // ends a search early (the step keeps its best point)
  std::function<void()> ProcessMessages;

  // Adds rows; protected rows are the user's initial design.
  void AddRows(const TDataMatrix &rows, bool isProtected);
  // One growth step. False with the message when the step cannot be made (nothing is added).
  bool Grow(TDoptStepRecord &record, std::string &message);
  // One drop step: runs sorted by ascending loss (the prediction variance of the run, which
  // orders both criteria's losses; losses within 1e-9 keep the order of the rows), the first
  // `count` unprotected ones dropped. False with the message when nothing can be done.
  bool Drop(int count, std::string &message);
  // The best single exchange of an unprotected run for a point of the step's candidate set (for
  // the searches without one, for a fresh sample of DoptSearchBudget points of the region); made
  // when it raises the determinant by more than 1e-9 (relative), which the result tells.
  bool Swap();
  // det(X'X) of the current design in coded units (0 without runs or while it is singular).
  double Determinant();
  // The largest prediction variance of the current design over the candidate set (for the
  // searches without one, over its runs and a fresh sample of DoptSearchBudget points).
  double LargestVariance();
  const TDoptProblem &Problem() const { return problem_; }

private:
  TDoptProblem problem_;
  // The problem in coded units: the coded region as bounds (a variable that keeps its units
  // keeps its bounds), coded level lists, the same terms, search and criterion.
  TDoptProblem coded_;
  TVariableCoding coding_;
  std::vector<int> mixture_;      // the components the coding takes as a mixture
  std::vector<char> boundsCoded_; // per variable: coded from its bounds
  int terms_ = 0;
  TDataMatrix candidates_;          // scan or candidate points (empty: a search in the region)
  std::mt19937_64 rng_;
  TDoptInformation info_;
  bool infoValid_ = false;
  bool Sync();
  // The coding of the problem (in the constructor).
  void MakeCoding();
  // A random point of the region in coded units.
  TDataVector RandomPoint();
  // A point of the region from coded units back to the problem's: a discrete variable's level as
  // given (the nearest one), a continuous one decoded and kept within its bounds.
  TDataVector Natural(const TDataVector &z) const;
  // A sample of DoptSearchBudget points of the region (coded) and their model rows.
  void Sample(TDataMatrix &points, std::vector<double> &rows);
  // The step's search in the optimisation engine (random or genetic search): best point in coded
  // units; false when the engine found no point.
  bool EngineSearch(TDataVector &bestPoint);
};

// ---- Model records ---------------------------------------------------------------------------
// The step model handed to the optimiser (type and name "Dopt" or "DoptRecursive"): variables,
// terms, bounds with nominal values at their middle, level lists, no mixture total, the design
// (DataIn) and for the recursive criterion the inverse information matrix (FitMatrix).
Tinput_structure DoptStepModel(const TDoptProblem &problem, const TDataMatrix &design, const Matrix *minv);

// True when every variable's bounds hold the model's data of that variable (column i - 1 of
// DataIn for variable i; also true without data).
bool ModelRangesOverlapData(const Tinput_structure &model);
// Widens the bounds to the data where the data lie outside them.
void ClampModelRangesToData(Tinput_structure &model);
// The same two on plain bounds (variable i at i - 1) for a design.
bool RangesOverlapDesign(const TDataVector &lower, const TDataVector &upper, const TDataMatrix &design);
void ClampRangesToDesign(TDataVector &lower, TDataVector &upper, const TDataMatrix &design);

// Share of the span added on each side of a variable's range in the prediction-variance plot.
inline constexpr double VariancePlotPadding = 0.05;
// Pads [lower, upper] by VariancePlotPadding of the span on each side; a zero span is padded by
// that share of the value's size (by the share itself for 0). The range never shrinks, whatever
// the signs of the bounds.
void PadPlotRange(double &lower, double &upper);

// The model of the prediction variance of a design (the contour command of the design window):
// type "DoptRecursive", name "Дисперсия на предсказанието", the design as its data, nvars
// variables with names and bounds (from index 1), one empty level list per variable, and the
// inverse information matrix of the design for the terms in coded units: each variable coded to
// [-1, 1] by the design's range of it (by its bounds where the design does not vary it), a coding
// the model carries as its standardisation (coded "3", MeanVars the centres, StdevVars the half
// ranges), so the engine evaluates the variance at the point so coded. False with the message
// when the matrix cannot be inverted even with a ridge.
// mixture: the variable numbers (from 1) of a mixture's components; taken as such for the coding
// when every run's components add up to one total.
bool PredictionVarianceModel(const TDataMatrix &design, const TMaskMatrix &terms, int nvars,
                             const TStringsVector &names, const TDataVector &lower, const TDataVector &upper,
                             Tinput_structure &model, std::string &message, const std::vector<int> &mixture = {});

// The components (variable numbers from 1, variable i at i - 1 of a row) when every row's
// components add up to one total (within 1e-9 of it, relative to its size and to 1); empty
// otherwise, and for no rows.
std::vector<int> MixtureOfRows(const TDataMatrix &rows, const std::vector<int> &components);
// Pads every variable's bounds (PadPlotRange) and puts its nominal value in the middle.
void PadModelRanges(Tinput_structure &model);

// The whole build: growth to nruns runs, then (exchange) cycles of regrowing to nruns + 1 and
// dropping `exchangeRows`. When two cycles end with the same determinant (the same eight
// significant digits, as the window shows it, whatever its size) the best single swap is made
// instead when it improves the design; the exchange ends when none does, at the cycle limit (a
// swap counts as a cycle) or on a stop request. A design left with more than nruns runs by a stop
// is cut back by a drop.
struct TDoptRunOptions {
  int NRuns = 0;
  // The exchange drops ExchangeRows runs per cycle; it grows the design back to NRuns + 1 first.
  bool Exchange = false;
  int ExchangeRows = 1;
  int MaxExchanges = 20;
  std::function<void(const TDoptStepRecord &)> StepDone; // after each growth step
  std::function<void(int cycle)> CycleStarted;
  std::function<bool()> ExchangeStopRequested;
};
struct TDoptRunResult {
  bool Failed = false;
  bool Stopped = false;
  int Cycles = 0;
  int Swaps = 0;           // exchanges of a single run made when the cycles stalled
  std::string Message;     // the step's failure message (shown once) or why the exchange ended
  // The final design (never more runs than NRuns unless its protected runs alone are more): its
  // determinant and largest prediction variance (TDoptDesigner::Determinant, LargestVariance).
  double FinalDeterminant = 0, FinalVariance = 0;
  int FinalRuns = 0;
};
TDoptRunResult RunDoptimal(TDoptDesigner &designer, const TDoptRunOptions &options);

// The part of a value history that the history chart shows when asked for From..To: the indices
// First..Last (First = max(0, From - 1), Last = min(last index, To)), the x range
// max(1, From - 1)..min(count, To + 2) and the y range (smallest shown - 0.15 x largest shown)..
// 1.15 x largest shown. On a logarithmic axis (every shown value above 0) the y range is
// smallest / 1.15..largest x 1.15 instead, since the linear one may reach below 0.
struct THistoryWindow {
  int First = 0, Last = -1;
  double XLow = 0, XHigh = 1, YLow = 0, YHigh = 1;
  bool Logarithmic = false;
};
THistoryWindow ValueHistoryWindow(const TDataVector &values, int from, int to, bool logarithmic);

// Messages of the exchange loop.
extern const char *const DoptEqualDeterminantsMessage;
extern const char *const DoptMaxExchangesMessage;
