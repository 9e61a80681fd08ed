#pragma once
// The optimisation job record.
//
// TOptStruct describes one optimisation job and, at the same time, one evaluated point. Vectors
// that hold variables are 1-based: variable k sits at index k, element 0 carries no variable.
// Objective j's value sits at ObjectiveValues[j - 1], constraint k's at ConstraintValues[k - 1].
// The record is a plain value type: a copy (CopyOptStruct or ordinary assignment) shares nothing
// with its source.

#include "oxmat.h"

#include <cstdint>
#include <string>
#include <vector>

// Method numbers (omethd).
enum TOptMethod : int32_t {
  omRND = 1, omSCAN = 2, omGA = 3, omGRAD = 4, omUSERFILE = 5, omSTEEP = 6, omDAFLPO = 7,
  omSIMPLEX = 8, omRANDDIR = 9, omRANDEN = 10, omHOOKEJEEVES = 11, omCOMPLEX = 12
};

// BestValue and BestObjective before the first point of a step was evaluated.
inline constexpr double kNoBestValue = 1e34;

struct TOptStruct {
  TDataVector vars;               // current point (start point of a job)
  TDataVector lvars;              // lower bound per variable
  TDataVector uvars;              // upper bound per variable
  TStringsVector varnames;        // variable names
  TDataVector varsteps;           // grid step per variable (SCAN)
  TMaskVector nvarsteps;          // number of grid levels per variable (SCAN)
  std::string MethodCode;         // "RND", "SCAN", "GA", ... derived from omethd
  std::string MethodCaption;      // the method list entry holding MethodCode
  int32_t niters = 0;             // evaluation budget of the step; -1 "max"
  TDataMatrix ConstraintHistory;  // one row per evaluated point with all objectives defined
  TDataMatrix ObjectiveHistory;
  TDataMatrix MarginHistory;
  TDataMatrix PointHistory;       // rows of nvars + 1 elements (element 0 carries nothing)
  std::vector<int32_t> dirctn;    // per objective (0-based): -1 minimise, +1 maximise
  // The best point evaluated in the step: a feasible point before any infeasible one, among
  // feasible points the better first objective, among infeasible ones the smaller violation.
  double BestValue = 0;           // -dirctn[0] * first objective of the best point (no penalty)
  double BestObjective = 0;       // first objective value of the best point
  double BestViolation = 0;       // its summed constraint violation (0: the best point is feasible)
  TDataVector BestPoint;
  int32_t omethd = 0;             // TOptMethod
  int32_t ConstraintCount = 0;
  int32_t ObjectiveCount = 0;
  int32_t nvars = 0;
  int32_t DiscreteCount = 0;
  int32_t ContinuousCount = 0;
  TDataMatrix LevelLists;         // row k - 1: the levels of variable k (empty: continuous)
  TBoolVector constants;          // per variable (1-based): true = held at its start value
  TDataVector autolimits;
  TMaskVector autolimitsstyle;
  std::string UserFile;           // point file of the USERFILE method
  std::string CallerTag;
  double ga_pcross = 0;
  double ga_pmut = 0;
  double GaBinaryMutation = 0;
  double ga_dicross = 0;
  double ga_dimut = 0;
  double GaSeed = 0;
  int32_t ga_popsize = 0;
  int32_t ga_gen = 0;
  int32_t ga_crossovertype = 0;
  TDataVector Penalty;            // element 0: penalty of the point (added to the first objective)
  TDataVector ObjectiveValues;    // objective j at j - 1
  TDataVector ConstraintValues;   // constraint k at k - 1
  TDataVector ConstraintMargins;  // constraint k's sum of negative bound margins at k - 1
  int32_t DependentVariable = 0;  // dependent mixture component; 0 = none
  TDataVector GradIncrements;
  TDataVector GradStartSteps;     // empty until the gradient settings are applied
  TDataVector GradEndSteps;
  TDataVector GradReduction;
  bool GradCentral = false;
  double GradAccuracy = 0;
  std::string PointError;
};

// Makes dst a deep copy of src: scalars, strings and vectors are copied; dirctn only when src
// has one; ObjectiveHistory and PointHistory together when src's ObjectiveHistory has rows,
// ConstraintHistory and MarginHistory together when src's ConstraintHistory has rows. A history
// whose partner has no rows is left as dst had it.
void CopyOptStruct(const TOptStruct &src, TOptStruct &dst);

// A copy of the job without its four histories, for point records and probes (which never carry
// or extend them). The histories are moved out of job and back, so nothing is copied twice.
TOptStruct CopyWithoutHistories(TOptStruct &job);

// True when the job holds a best point of its current step (BestValue set since the step began).
inline bool HasBestPoint(const TOptStruct &job) {
  return job.BestValue < kNoBestValue && job.BestPoint.size() > static_cast<size_t>(job.nvars);
}

// The method code of a method number ("" for numbers outside 1..12).
std::string MethodCodeOf(int32_t omethd);
