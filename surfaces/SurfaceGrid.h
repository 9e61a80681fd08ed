#pragma once
// The response-surface grid: the values of the plotted function and of every constraint model at
// the nodes of a grid over two variables (the others at their nominal values), and which nodes are
// feasible. The contour map, the mixture triangle and the 3-D surface draw from it.
//
// Two modes. Ordinary: the first two checked variables span the grid. Mixture: exactly three
// checked components, one of them the dependent one, which takes what the other two leave of the
// mixture total; the grid spans the other two over the part of their ranges that the feasible
// corners of the mixture region reach.
//
// Grid per axis: a continuous axis (no level list, or drawn as continuous) with density G has
// G + 10 nodes i = 0..G+9 at lo + i * (hi - lo) / (G - 1): nodes 0..G-1 cover [lo, hi], the ten
// further nodes lie beyond hi and let contour lines run out of the plotted area. A discrete axis
// has one node per level, at the level values in list order.
//
// Nodes are evaluated one column (fixed X) at a time through the optimisation engine's
// population evaluation (so every model kind the engine knows can be plotted). The caller's
// message pump runs before every column (at most 310 nodes) and the stop flag is polled before
// every node: a stop ends the run after the nodes of the column collected so far. A script model
// that runs long lets the pump run while it runs, and the stop flag ends it there (its node has
// no value).
//
// Missing values: a node whose function value is missing (a failed evaluation) and a node the
// run did not reach before a stop hold MissingValue in every result matrix, stay out of
// MinValue/MaxValue and are not feasible.

#include "Optimization.h"
#include "olib.h"
#include "oxmat.h"

#include <functional>
#include <string>
#include <vector>

// What the window hands to the computation. Vectors "from index 1" keep variable k at index k.
struct TSurfaceSetup {
  std::vector<Tinput_structure> PlotFunctions;     // element 0 is the plotted function
  std::vector<Tinput_structure> ConstraintModels;
  std::vector<Tinput_structure> OtherModels;       // the evaluator's model list (may be empty)
  TDataVector VarNominal, VarLower, VarUpper;      // from index 1
  TDataMatrix VarLevels;                           // index variable - 1; empty row: continuous
  TBoolVector PlotAsContinuous;                    // index variable - 1
  TStringsVector VarNames;                         // from index 1
  TBoolVector Checked;                             // index variable - 1: the variable list's checks
  bool MixtureMode = false;
  int DependentVar = 0;                            // 1-based dependent mixture component
  int GridX = 80, GridY = 80;                      // densities (40..300), already rounded
  int VarCount() const;                            // variables of the plotted function
};

// The computed grid. ResultMatrices[0] is the plotted function, [k] constraint model k; every
// matrix, XValues, YValues and Feasible hold (nx + 1) rows of (ny + 1) values, [i][j] being node
// (i, j) (X index i, Y index j).
struct TSurfaceGrid {
  int XVar = 0, YVar = 0;                          // 1-based
  int G = 0, H = 0;                                // the densities used
  int nx = -1, ny = -1;                            // last node indices
  bool XContinuous = true, YContinuous = true;
  double Xlo = 0, Xhi = 0, Ylo = 0, Yhi = 0;       // the plotted ranges
  double SN = 0;                                   // nominal sum of the fixed mixture components
  std::vector<TDataMatrix> ResultMatrices;
  TDataMatrix XValues, YValues;                    // node positions (written in mixture mode)
  TDataVector XLevels, YLevels;                    // the levels of a discrete axis (empty: continuous)
  TBoolMatrix Feasible;                            // evaluated and no constraint violated
  double MinValue = 1e34, MaxValue = -1e34;        // over evaluated nodes with a value
  TDataVector MixLow, MixHigh;                     // mixture mode, index variable - 1
  bool Stopped = false;                            // the run was stopped; later nodes are missing
  // Nodes at which the plotted function was evaluated, and how many of them gave no value; why
  // the first of those gave none (the engine's reason: a script's error with its line, ...).
  int Evaluated = 0, Failed = 0;
  std::string FirstFailure;
  bool Empty() const { return Feasible.empty(); }
};

// The message for the user when the plotted function (named name) gave no value at any node it
// was evaluated at, with the reason the first node gave; empty when a node has a value, when no
// node was evaluated and when the run was stopped.
std::string SurfaceGridFailure(const TSurfaceGrid &grid, const std::string &name);

enum class TSelectStatus {
  NotPlottable,  // the plotted function has fewer than 2 variables: nothing happens
  Refused,       // the selection is refused; message holds the text for the user
  Ok
};

// Checks the choice of plotted variables and gives XVar and YVar (1-based).
TSelectStatus SelectPlotVariables(const TSurfaceSetup &setup, int &xVar, int &yVar, std::string &message);

// Hooks of a run: the message pump (run before every node), progress per X column and the stop
// flag, polled before every node (all may be null).
struct TGridRunHooks {
  std::function<void()> ProcessMessages;
  std::function<void(int position, int maximum)> Progress;
  const bool *StopFlag = nullptr;
};

// Selects the variables and computes the grid into out (replacing it). The evaluator's model lists
// are replaced by copies of the setup's models; its stop flags are cleared first. Returns the
// selection status; on Refused out.Feasible is emptied and nothing else changes.
TSelectStatus ComputeSurfaceGrid(const TSurfaceSetup &setup, TOptEngine &evaluator, TSurfaceGrid &out,
                                 std::string &message, const TGridRunHooks &hooks = {});

// The node index (from 0) along X (GridNodeX) or Y (GridNodeY) nearest to the axis value v, as
// the grid was computed: a continuous axis has its G (H) plotted nodes evenly over [Xlo, Xhi]
// ([Ylo, Yhi]), a discrete axis one node per level in the order of its levels. -1 for an empty
// grid. The limits of the window edited since do not move it.
int GridNodeX(const TSurfaceGrid &g, double v);
int GridNodeY(const TSurfaceGrid &g, double v);

// Value v of variable var (1-based) of the model's experimental data in natural units: a model
// coded over its limits ("lvar"/"uvar") has its data decoded with those limits, whatever the plot
// shows; other data are natural already. A coded variable without limits keeps v.
double NaturalDataValue(const Tinput_structure &model, int var, double v);

// Smallest and largest non-missing value over nodes [0, rows) x [0, cols) of m (start 1e34 and
// -1e34, which stay when no value qualifies).
void GridValueRange(const TDataMatrix &m, int rows, int cols, double &minimum, double &maximum);
