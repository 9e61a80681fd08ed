#pragma once
// Model data loading and surrogate fitting around the model parser.
//
// When a model column is parsed for use (the optimisation and surface launchers), the parser
// reads the "datain", "response" and "vertices" ranges of the data window's grid and, at the
// end of the parse, calls the fitting steps of its context (TModelParseContext::FitKriging,
// FitRbf). The steps here drop incomplete observations, tune the missing kriging
// hyper-parameters behind the kriging progress window, and fit the model, through the kriging
// and radial-basis routines of TSurrogateRoutines. Tuned hyper-parameters are offered for
// writing ("Записване на параметрите?") after the parse, and written below the model's last
// line as one undo step per model, the grid growing as needed, so that the next parse of the
// column tunes nothing.

#include "modelparser.h"
#include "shellhost.h"

#include <functional>
#include <string>
#include <vector>

namespace ox {

// The kriging and radial-basis routines (filled with those of optimisation/kriging.h and rbf.h;
// tests replace slots). A slot left empty: RemoveIncompleteRows, MergeDuplicateRows and
// InitKrigingModel call those routines directly; the tuner returns the start values; the fits
// leave the model's fitted fields as they are.
struct TSurrogateRoutines {
  // Keeps the observations (rows of x, the row of y) without a missing or NaN value.
  std::function<void(TDataMatrix &x, TDataMatrix &y)> RemoveIncompleteRows;
  // Merges observations of model.DataIn whose inputs differ by less than 1e-6 in summed absolute
  // difference, each variable in units of its spread: mode 0 keeps the first of a group, mode 1
  // the first with the group's mean output.
  std::function<void(int mode, Tinput_structure &model)> MergeDuplicateRows;
  // Makes t a tuning record on copies of x and y: 2n + 1 variables "Theta"1..n (bounds -10, 3,
  // start -5), "P"1..n (1.5, 1.999, start 1.999) and "Lambda" (-10, 3, start -6).
  std::function<void(const TDataMatrix &x, const TDataMatrix &y, Tinput_structure &t)> InitKrigingModel;
  // Searches the hyper-parameters not fixed (fixed[1..2n+1] in the order theta, p, lambda),
  // starting from t.Vars, on at most `subsample` observations in `cycles` cycles; afterwards t's
  // KrigTheta[1..n], KrigP[1..n] and KrigLambda hold the result. progress(done, total) reports,
  // aborted() asks whether the work was stopped. The default routines poll, besides, the stop of
  // the fit running now and of the computation it runs within; none reads or clears the
  // program's stop flag.
  std::function<void(const std::vector<bool> &fixed, int duplicateMode, Tinput_structure &t,
                     const std::function<void(int, int)> &progress, const std::function<bool()> &aborted, int cycles,
                     int subsample)>
      TuneKrigingModel;
  // Fits a kriging model on model.DataIn and Response with its hyper-parameters: fills
  // KrigVariance, KrigMean, FitMatrix (a factor of the correlation matrix R: the
  // Cholesky factor L, or the LU factors when R is not positive definite) and AuxMatrix.
  std::function<void(Tinput_structure &model)> FitKrigingModel;
  // Fits a radial-basis model of the kernel (lower-cased kind): fills RbfError, FitMatrix (the
  // weights, prepared as one column by the observations) and RbfAux; searches a missing
  // RbfSigma (and RbfLambda) by cross-validation.
  std::function<void(Tinput_structure &model, const std::string &kernel)> FitRbfModel;
};

// The routines in force (the surrogate-model subsystem fills the slots it provides).
TSurrogateRoutines &SurrogateRoutines();

// Connects a parse context to the main window's script host and script editor (nothing without a
// main window or a host): the context starts from the host's language; a script model's language
// switches the host (refused when the host has not that language); CheckModel's script file goes
// into the script editor (an undoable replacement of its text, skipped when the editor already
// shows that file's text or is running a script) and its entry function becomes the main
// window's. The host compiles a script only when it is run, so that no parse runs any of it.
void ConnectScriptHost(TModelParseContext &ctx);

// The context in which every window parses a model column (the main window gives it to the
// windows below the workbench through IShellHost::PrepareModelParse): files named in the model
// are looked for along the settings' "Path" (MainForm->PathList, read at each lookup) and the
// current folder, the script host and editor are connected (ConnectScriptHost), mixture models
// coded in pseudo-components are converted (ConvertModelToPseudoComponents) and ModelEditorOpen
// follows the main window. LoadModelData is clear. Without a main window: the current folder,
// no script host, the conversion.
TModelParseContext WorkbenchParseContext();

// The main window's evaluation database name (the automation property ox_scriptdb): every parse of
// a model column leaves its "dbfile" there (empty when the model names none; see
// ParseWindowModelColumn), and opening a document clears it. Nothing without a main window.
void SetEvaluationDatabaseName(const std::string &name);

// The kriging and radial-basis fits of the loads of one user (a data window's MODEL cells, an open
// analysis window): a fit of the same data and parameters is taken over, so that loading a model
// again after an edit elsewhere in the table neither tunes nor fits it again. The most recent
// fits are kept (at most Capacity).
class TKeptFits {
public:
  static constexpr size_t Capacity = 8;
  // The fitting step of a parse (TModelParseContext::FitKriging, FitRbf): model receives the
  // kept fit of its data and parameters, or fit makes one, which is kept unless it was stopped
  // (the kriging progress window's "Откажи", or the close of the table or window it runs for).
  void Fit(Tinput_structure &model, int column, const std::function<void(Tinput_structure &, int)> &fit);

private:
  struct Kept {
    Tinput_structure From;    // the record as the parse handed it to the fit
    Tinput_structure Fitted;  // the record after the fit
  };
  std::vector<Kept> kept_;    // most recent last
};

// One load of models from a data window: the parse context and the writing of the tuned
// hyper-parameters afterwards.
class TModelFitSession {
public:
  // target: the data window whose grid is parsed (it receives the hyper-parameters); path: the
  // settings' folder list. The session must outlive the parses that use its context.
  TModelFitSession(IDataWriteTarget *target, std::string path);

  // WorkbenchParseContext, loading data and fitting surrogate models (LoadModelData set), with the
  // session's folder list as "Path". modelEditorOpen: the model editor is open (no kriging model
  // is tuned or fitted then).
  TModelParseContext Context(bool modelEditorOpen = false);

  // The kriging and radial-basis steps of the parser's completion (the context's hooks).
  void FitKriging(Tinput_structure &model, int column);
  void FitRbf(Tinput_structure &model, int column);

  // Asks, for each model whose hyper-parameters were tuned, whether to add them to its column,
  // and writes them on "Да". Returns the number of columns written.
  int Finish();

  // The lines a tuned model would get: "krig_theta"i"=", "krig_p"i"=", "krig_lambda=" and the
  // value (ModelNumberText: every digit), no blanks around "=".
  static std::vector<std::string> HyperParameterLines(const Tinput_structure &model);

private:
  struct Pending {
    int Column;
    std::vector<std::string> Lines;
  };
  IDataWriteTarget *target_;
  std::string path_;
  std::vector<Pending> pending_;
};

} // namespace ox
