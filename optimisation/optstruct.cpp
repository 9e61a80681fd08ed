/*
 * Copies job structures while treating their bulky evaluation histories apart from the plain
 * settings, and turns method numbers into their text codes. One routine merges a source into a
 * destination that may already hold histories, the other hands out a job copy that carries none.
 * The two fit together: a history-free copy merged back through the first routine leaves the
 * destination's own histories in place.
 */
#include "optstruct.h"

void CopyOptStruct(const TOptStruct &src, TOptStruct &dst) {
  if (&src == &dst) return;
  // Histories and dirctn follow their own rules; everything else is a plain value copy.
  TDataMatrix conHist = std::move(dst.ConstraintHistory), objHist = std::move(dst.ObjectiveHistory);
  // These are moved out of dst because the final assignment replaces the whole of dst; whatever
  // src does not supply is put back from here.
  TDataMatrix marHist = std::move(dst.MarginHistory), ptHist = std::move(dst.PointHistory);
  std::vector<int32_t> dir = std::move(dst.dirctn);
  // Starts from defaults, so a field added to TOptStruct must also be added to this list, or each
  // copy resets it in dst.
  TOptStruct tmp;
  tmp.vars = src.vars; tmp.lvars = src.lvars; tmp.uvars = src.uvars; tmp.varnames = src.varnames;
  tmp.varsteps = src.varsteps; tmp.nvarsteps = src.nvarsteps; tmp.MethodCode = src.MethodCode;
  tmp.MethodCaption = src.MethodCaption; tmp.niters = src.niters;
  tmp.BestValue = src.BestValue; tmp.BestObjective = src.BestObjective; tmp.BestPoint = src.BestPoint;
  tmp.BestViolation = src.BestViolation;
  tmp.omethd = src.omethd; tmp.ConstraintCount = src.ConstraintCount;
  tmp.ObjectiveCount = src.ObjectiveCount; tmp.nvars = src.nvars;
  tmp.DiscreteCount = src.DiscreteCount; tmp.ContinuousCount = src.ContinuousCount;
  tmp.LevelLists = src.LevelLists; tmp.constants = src.constants; tmp.autolimits = src.autolimits;
  tmp.autolimitsstyle = src.autolimitsstyle; tmp.UserFile = src.UserFile; tmp.CallerTag = src.CallerTag;
  tmp.ga_pcross = src.ga_pcross; tmp.ga_pmut = src.ga_pmut; tmp.GaBinaryMutation = src.GaBinaryMutation;
  tmp.ga_dicross = src.ga_dicross; tmp.ga_dimut = src.ga_dimut; tmp.GaSeed = src.GaSeed;
  tmp.ga_popsize = src.ga_popsize; tmp.ga_gen = src.ga_gen; tmp.ga_crossovertype = src.ga_crossovertype;
  tmp.Penalty = src.Penalty; tmp.ObjectiveValues = src.ObjectiveValues;
  tmp.ConstraintValues = src.ConstraintValues; tmp.ConstraintMargins = src.ConstraintMargins;
  tmp.DependentVariable = src.DependentVariable; tmp.GradIncrements = src.GradIncrements;
  tmp.GradStartSteps = src.GradStartSteps; tmp.GradEndSteps = src.GradEndSteps;
  tmp.GradReduction = src.GradReduction; tmp.GradCentral = src.GradCentral;
  tmp.GradAccuracy = src.GradAccuracy; tmp.PointError = src.PointError;
  // An empty direction list in src means "keep the one dst had", not "clear it".
  tmp.dirctn = src.dirctn.empty() ? std::move(dir) : src.dirctn;
  // ObjectiveHistory decides for the pair: points and objectives come from the same side, so their
  // rows are never mixed between two jobs.
  if (!src.ObjectiveHistory.empty()) {
    tmp.ObjectiveHistory = src.ObjectiveHistory;
    tmp.PointHistory = src.PointHistory;
  } else {
    tmp.ObjectiveHistory = std::move(objHist);
    tmp.PointHistory = std::move(ptHist);
  }
  // Chosen independently of the objective pair, so dst can end with new objectives beside its old
  // constraints.
  if (!src.ConstraintHistory.empty()) {
    tmp.ConstraintHistory = src.ConstraintHistory;
    tmp.MarginHistory = src.MarginHistory;
  } else {
    tmp.ConstraintHistory = std::move(conHist);
    tmp.MarginHistory = std::move(marHist);
  }
  dst = std::move(tmp);
}

std::string MethodCodeOf(int32_t omethd) {
  static const char *const codes[] = {"RND", "SCAN", "GA", "GRAD", "USERFILE", "STEEP", "DAFLPO",
                                      "SIMPLEX", "RANDDIR", "RANDEN", "HOOKEJEEVES", "COMPLEX"};
  // Numbers start at 1: 1 gives "RND", 12 gives "COMPLEX", while 0 or 13 gives an empty string.
  if (omethd < 1 || omethd > 12) return {};
  return codes[omethd - 1];
}

// The job is not const because its histories are lifted out during the copy, which spares
// duplicating them, and are then moved back.
TOptStruct CopyWithoutHistories(TOptStruct &job) {
  TDataMatrix h1 = std::move(job.ConstraintHistory), h2 = std::move(job.ObjectiveHistory);
  TDataMatrix h3 = std::move(job.MarginHistory), h4 = std::move(job.PointHistory);
  TOptStruct p = job;
  job.ConstraintHistory = std::move(h1); job.ObjectiveHistory = std::move(h2);
  job.MarginHistory = std::move(h3); job.PointHistory = std::move(h4);
  return p;
}
