#pragma once
// D-optimal designs without widgets: growth one run at a time by the recursive criterion (largest
// prediction variance under the current design) or the direct one (largest information
// determinant with the candidate appended), and the row exchange that regrows the design by one
// run and drops the runs that contribute least. Runs marked protected (an initial design) are
// never dropped.
#include "Matrix.h"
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
  TDoptSearch Search = TDoptSearch::Random;
  TDoptCriterion Criterion = TDoptCriterion::Recursive;
  uint64_t Seed = 1;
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
TDoptInit DoptimalInitRules(const TDoptProblem &problem, int candidateRows);

// Every combination of the level lists (the first variable changing fastest); empty when some
// list is empty or there are more than limit combinations. combinations receives their number
// (capped at limit + 1).
TDataMatrix LevelCombinations(const TDataMatrix &levels, int64_t limit, int64_t &combinations);

// The model-term values of a point (variable i at i - 1) into row (one value per term).
void ModelRow(const TMaskMatrix &terms, const double *x, TDataVector &row);

class TDoptDesigner {
public:
  explicit TDoptDesigner(TDoptProblem problem);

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
  // One drop step: every run's loss by the criterion, runs sorted by ascending loss, the first
  // `count` unprotected ones dropped. False with the message when nothing can be done.
  bool Drop(int count, std::string &message);
  // det(X'X) of the current design (0 without runs or for fewer runs than terms).
  double Determinant() const;
  const TDoptProblem &Problem() const { return problem_; }

private:
  TDoptProblem problem_;
  int terms_ = 0;
  TDataMatrix candidates_;          // scan or candidate points (empty: random search)
  std::vector<TDataVector> candidateRows_;
  std::mt19937_64 rng_;
  void DesignMatrix(const TDataMatrix &design, Matrix &x) const;
  bool Inverse(const TDataMatrix &design, Matrix &minv, double &det) const;
  TDataVector RandomPoint();
};

// The whole build: growth to nruns runs, then (exchange) cycles of regrowing to nruns + 1 and
// dropping `exchangeRows`, until two cycles end with the same determinant (within 1e-6), the
// cycle limit is reached or a stop is requested.
struct TDoptRunOptions {
  int NRuns = 0;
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
  std::string Message;     // the step's failure message (shown once) or why the exchange ended
};
TDoptRunResult RunDoptimal(TDoptDesigner &designer, const TDoptRunOptions &options);

// Messages of the exchange loop.
extern const char *const DoptEqualDeterminantsMessage;
extern const char *const DoptMaxExchangesMessage;
