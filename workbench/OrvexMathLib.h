#pragma once
// TOrvexMathsLib: the workbench's own functions of the data window's formulas, plugged into the
// grid's formula engine (TMathLib, MathLib.h). Each data window adds one instance to its engine.
//
// Plain functions (numbers in): CODE(x; xmin; xmax) natural to coded units, DECODE(x; xmin;
// xmax) back, GCODE(x; xmin1; xmax1; xmin2; xmax2) from one range to another, OX_GETRESULT(n)
// element n of the automation result vector, OX_SETRESULT(n; v) stores v there.
//
// Range functions (texts in, read with StrToFloatAny): STN1, STN2, STN3 (Taguchi
// signal-to-noise ratios: nominal, smaller and larger the better), LOSS1, LOSS2, LOSS3 (the
// matching quadratic losses), POWER(x; p), and MODEL("Col"; x1; ...; xN [; units]) - the value of
// the model held in the data window's column with that letter at the point (x1, ..., xN), in
// natural units, or in coded units when the last argument names neither "nat" nor "0".
//
// A call with the wrong number of arguments, an argument that is not a number, or a value that
// cannot be computed sets error code 7 (the cell shows an error); the reason goes to the status
// text where there is one, and stays with the cell's value (oxgrid::FormulaEngine::CellNote).
// MODEL shows no message boxes: every failure of the parse, the checks or the evaluation is
// error 7 with its text in the status bar; a MODEL call met while another evaluates (the table
// recalculating under a script model) is error 7 as well. A call met while a document is being
// opened computes nothing either, and asks for the table to be recalculated once the open is over
// (RecalculateLater). MODEL's evaluations poll no stop flag of the program's: what another
// computation stopped, or a failure that stopped it, is not theirs. An evaluation that takes
// longer than half a second shows its progress with "Стоп" (TModelProgress); "Стоп", or the close
// of the table's tab, stops it (error 7, "... е спряно").
//
// MODEL loads the column as the optimisation command does (data read, kriging and radial-basis
// models fitted, missing kriging hyper-parameters tuned; tuned values are not offered for writing
// from a formula; the files the model names are looked for in the table's document folder,
// TDataTable::DocumentFolder, before "Path") and evaluates it with the optimisation engine
// (TOptEngine, working in that folder: databases, the scripts' files) at the point clamped
// into the model's bounds, as the engine evaluates a point of a point file: every model kind gives
// the value the optimisation window gives at that point. The loaded models are kept while the
// table's texts are unchanged (the grid's revision), so that a column of MODEL cells parses and
// fits its model once; models that read files when they are loaded (script, intermediate result
// and workbook models) are loaded again at every call. A fitted surrogate is also kept by its data
// and given parameters, so an edit elsewhere in the table does not tune or fit it again. Writes
// that a script model makes during a recalculation are queued by the formula engine and applied
// after it.
//
// Script models' databases: a lookup never waits for another process's lock; an append waits a
// short time at most once per database while the program runs (one evaldb::Backlog for every
// MODEL of the program, not one per call), and the rows a locked database could not take are
// kept and stored at its next append, or at the latest when the program closes (what still
// cannot be stored then is named in one message). That is said once, in the status text (kept
// there until another text replaces it) and in the program's log "oxlog.txt".

#include "MathLib.h"

#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox {
class TDataTable;
class TKeptFits;
class TTableWork;
}
class QProgressDialog;

// The progress of one MODEL evaluation that takes long (a workbook that the spreadsheet program
// recalculates for seconds): once it has run for DelayMs, the window "ModelProgress" (a tool
// window over the main window, not modal: the table's tab can still be closed) says which column
// is computed and offers "Стоп", and each Pump lets events through. Pump and Stopped tell whether
// the evaluation is to stop: "Стоп" was pressed, or its table's close stopped its work.
class TModelProgress {
public:
  TModelProgress(const std::string &column, ox::TTableWork &work);
  ~TModelProgress();
  TModelProgress(const TModelProgress &) = delete;
  TModelProgress &operator=(const TModelProgress &) = delete;
  bool Pump();
  bool Stopped() const;
  // How long an evaluation runs before it shows its progress (500 ms; tests may set it).
  static int &DelayMs();

private:
  std::string column_;
  ox::TTableWork &work_;
  QElapsedTimer clock_;
  std::unique_ptr<QProgressDialog> window_;
};
struct Tinput_structure;

class TOrvexMathsLib : public oxgrid::TMathLib {
public:
  // table: the data window's table whose columns MODEL reads (must outlive the library).
  explicit TOrvexMathsLib(ox::TDataTable &table);
  ~TOrvexMathsLib() override;

  // The status text of the data window (cleared at the start of each call, except a database's
  // note); may be empty.
  std::function<void(const std::string &)> Status;
  // Asks for the table to be recalculated once no document is in transition: MODEL met a cell
  // while one was (it computes nothing then). May be empty.
  std::function<void()> RecalculateLater;

  bool AcceptsFunction(const std::string &name) override;
  double EvaluateFunction(const std::string &name, const std::vector<double> &params, int &errorCode) override;
  void FunctionHelpText(const std::string &name, std::string &helpText) override;
  bool AcceptsRangeFunction(const std::string &name) override;
  double EvaluateRangeFunction(const std::string &name, const std::vector<std::string> &args, int &errorCode) override;

  // MODEL's work (args as the engine passes them).
  double Model(const std::vector<std::string> &args, int &errorCode);

  // Why the last range function (MODEL, STN1, ...) that failed gave no value, as its status text
  // said it; kept until ForgetFailure or the next call of one. A formula evaluated outside the
  // table (the automation member ox_SPREADFUNC) hands it on to its caller.
  const std::string &LastFailure() const { return lastFailure_; }
  void ForgetFailure() { lastFailure_.clear(); }

private:
  struct LoadedColumn;
  void Say(const std::string &text);
  // Says a database's note: in the status text until another text replaces it, and in the log.
  void Note(const std::string &text);
  bool noteShown_ = false;
  // The loaded models of a column (kept or loaded now); null with the reason in error.
  LoadedColumn *Load(int column, std::string &error);

  ox::TDataTable &table_;
  uint64_t revision_ = 0;                                  // the grid revision of loaded_
  std::map<int, std::unique_ptr<LoadedColumn>> loaded_;    // by table column
  std::unique_ptr<ox::TKeptFits> fitted_;                  // the fits of every load
  std::string failure_;                                    // why the last evaluation gave nothing
  std::string lastFailure_;                                // LastFailure
};
