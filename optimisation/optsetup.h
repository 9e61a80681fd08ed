#pragma once
// The optimisation window's set-up and job texts, without widgets: what the window offers for a
// set of models (methods, variables, defaults, budgets), the job description written before every
// step, the step files (".optseq") and the automatic change of the bounds between steps.
//
// The window (optwindow.h) shows what these routines compute; tests drive them directly.

#include "olib.h"
#include "optstruct.h"

#include <string>
#include <vector>

namespace optwin {

// The method list in its order; an entry is recognised by the method code in brackets.
const std::vector<std::string> &MethodEntries();
// The method number of an entry (its bracketed code), 0 when it names none.
int MethodNumberOfEntry(const std::string &entry);
// The first entry of list that contains "(" + code + ")"; "" when none (or code is empty).
std::string FindListItemContaining(const std::vector<std::string> &list, const std::string &code);
// job.MethodCode from job.omethd and job.MethodCaption := the entry of list holding it ("" when
// the method is not offered).
void GetMethodName(TOptStruct &job, const std::vector<std::string> &list);

// What the set-up leaves for the window to show.
struct TSetupResult {
  bool Ok = false;
  std::string Message;                 // the log line of a refused set-up
  std::vector<std::string> Methods;    // the method list offered
  int SelectedMethod = 0;              // index into Methods
  bool ShowSequence = true;            // step file controls and the page "Последователност"
  bool ShowDatabase = false;           // evaluation-database controls (script and intvar models)
  bool Pseudo = false;                 // the first objective works in pseudo-components
  bool Mixture = false;                // the first objective is a mixture model
  TDataVector MixtureIndices, MixtureStarts;
  std::vector<std::string> ModelDisplay;  // lines of the model display
};

// The set-up of the window for a set of models (run once per model set): fills job from the
// first objective model (bounds, start values, levels, names, grid settings, counts, directions,
// method), and gives the method list and the other choices. userFile: the user point file
// (method USERFILE when not empty). Variables without bounds get the range of the model's data
// when it carries a data set, else [-1, 1]. searchLower/searchUpper (1-based; may be null or
// shorter): the caller's bounds of the search in place of the first objective's "lvar"/"uvar",
// which stay the model's own coding limits.
TSetupResult SetUpJob(std::vector<Tinput_structure> &objectives, const std::vector<Tinput_structure> &constraints,
                      const std::vector<Tinput_structure> &auxiliary, const std::string &userFile, TOptStruct &job,
                      const TDataVector *searchLower = nullptr, const TDataVector *searchUpper = nullptr);

// Evaluation budget of the job's method. edit5: the iterations field's text. SCAN and GA derive
// it from the variables and their own settings; every other method keeps a non-zero budget typed
// in edit5 and otherwise gets its default (RND 100, RANDEN 1000, the rest 5000).
int Iterations(const TOptStruct &job, const std::string &edit5);
// Population size times generations, held within the 32-bit range.
int GaBudget(int popsize, int generations);
// Grid step of a level count: -1 for 0 levels, (u - l) * 1.5 for one, |u - l| / (levels - 1).
double GridStep(int levels, double l, double u);

// The direction summary: per objective its name ("OBJ" + number when empty) and "(MIN);" or
// "(MAX);".
std::string DirectionSummary(const TOptStruct &job, const std::vector<Tinput_structure> &objectives);
// The job description written before every step, one "\n"-separated line per item.
// userFileText: the user file field's text.
std::string PrintOptJob(const TOptStruct &job, const std::vector<Tinput_structure> &objectives,
                        const std::vector<Tinput_structure> &constraints, const std::string &userFileText,
                        bool shortForm);
// The column captions of the evaluated-point lines.
std::string BuildResultHeader(int nvars, int constraints, int objectives);

// Bounds of one variable after the automatic change of a style (0..3; any other leaves them)
// with percentage p around x.
void AutoLimits(int style, double p, double x, double &l, double &u);
// Step i > 0 of a run: start point and bounds from the previous step's result, then the
// automatic bound change and the grid steps. The previous step's best point is used only when
// that step found one; otherwise the step keeps its own start point.
void PrepareNextStep(const TOptStruct &previous, TOptStruct &step, const Tinput_structure &firstObjective);

// Step files. Applies one line of a step file to step. False (with the reason) for a malformed
// line: an item without "=", or a value that is neither "max" nor a number.
bool ApplyStepLine(const std::string &line, TOptStruct &step, std::string &reason);
// Appends one step per line to steps: the first new step copies current (when steps is empty it
// first receives current itself), each further one the step before it. A malformed line ends the
// reading; message then names its number (from 1). Returns the number of steps added.
int LoadStepLines(const std::vector<std::string> &lines, const TOptStruct &current, std::vector<TOptStruct> &steps,
                  std::string &message);

// The step editor's change kinds, in the order of its list.
const std::vector<std::string> &ChangeKinds();
// The change line of a kind with the value text (method kind: the method entry); "" when the
// value does not convert.
std::string ChangeLine(int kind, const std::string &value);

// Model display lines of the first objective model.
std::vector<std::string> ModelDisplayLines(const Tinput_structure &model);

// Reads a bound edit pair; false with the message when a text is no number or lower >= upper.
bool ReadBounds(const std::string &lower, const std::string &upper, double &l, double &u, std::string &message);
// A start value for a variable with levels: the nearest level; message tells when value was none
// of them (within 1e-5 of the levels' spread, of the level's magnitude when there is one level).
double SnapToLevel(const TDataVector &levels, double value, std::string &message);

// The gradient panel's values taken into the job: start step range/e1, end step range/e2,
// reduction e3, increment range/e4, accuracy e5. A zero or unusable divisor gives the fallback
// settings and true in fellBack.
void ApplyGradientPanel(TOptStruct &job, double e1, double e2, double e3, double e4, double e5, bool central,
                        bool &fellBack);

}  // namespace optwin
