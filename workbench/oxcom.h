#pragma once
// Tox: the automation object "ox" through which scripts and other programs work with the
// workbench: cells of the current data window, the variable and result vectors exchanged with
// the optimiser, a queue of strings, the file names of script models, a few mathematical
// functions, block transfer of cells and response-surface prediction.
//
// The members are the rows of the interface table IoxTable() (platform/automation). One object
// is kept by the main window for the whole run and shared by every road into it: the script
// editor's host (as "ox", its members also global names), the optimisation engine's script
// models (Tox is the engine's host) and the D-Bus service; so they all see the same state.
//
// Addressing: cell (row, col) of the interface, counted from 1, is grid cell
// (col + FixedCols - 1, row + FixedRows - 1) of the current data window, so (1, 1) is the first
// data cell below and right of the headers. Indices below 1 are refused; so are writes beyond
// kMaxRows rows, kMaxCols columns or a grid of kMaxGridCells cells, reads of a block of more than
// kMaxBlockCells cells (from any place: cells beyond the table read empty), and indices of the vectors
// and the queue beyond kMaxIndex, an ox_RegressionPredict Order outside 1..kMaxRegressionOrder,
// and any text argument (alone or in an array) longer than kMaxText characters, which is refused
// before the member touches anything.
// A value that cannot be converted leaves the vector or queue as it was. Refusals and other
// failures reach the caller as automation
// errors (oxscript::DispatchError) with a text saying what was wrong; state already changed by
// the member stays changed.
//
// Writes of cells go through the data window's formula engine (queued while it recalculates).
// The writes of one script run or one D-Bus call become one undo step of the data window
// (BeginWriteSession / EndWriteSession); writes outside such a bracket (a script model run by
// the optimiser) are gathered until control returns to the event loop.
//
// Messages of the members (ox_print, "... Result is NAN") go to Message one line each; ox_cls
// calls ClearMessages.

#include "CommonBlock.h"
#include "IoxTypeLib.h"
#include "OptHost.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDataform;
namespace oxgrid {
class GridData;
}

class Tox : public TOptHost, public std::enable_shared_from_this<Tox> {
public:
  static constexpr int kMaxIndex = 1 << 20;          // vectors and queue
  static constexpr int kMaxRows = 1 << 20;           // data rows reachable by writes
  static constexpr int kMaxCols = 16384;             // data columns reachable by writes
  static constexpr long long kMaxGridCells = 1 << 24; // a write never grows the grid beyond this
  static constexpr long long kMaxBlockCells = 1 << 21; // cells of one ox_GetCELLS
  static constexpr int kMaxRegressionOrder = 6;        // ox_RegressionPredict's Order: 1..6
  static constexpr qsizetype kMaxText = 32767;         // characters of a text argument (a cell's limit)

  Tox();

  // ---- State (with TOptHost's Vars, Result, Queue, ExecName, InputFile, OutputFile, FinishFile)
  std::string ScriptDB;                    // the evaluation database's name
  std::shared_ptr<TSharedMem> SharedModels; // fitted response-surface models (bounded store)
  // The data window the cell members work on (the main window's current one); null for none.
  std::function<TDataform *()> DataWindow;
  std::function<void()> ClearMessages;

  // ---- Undo steps of cell writes -----------------------------------------------------------
  // Brackets may nest; the outermost EndWriteSession stores one undo step (named action) per
  // data window written, names new columns, marks the window changed and refreshes its view.
  void BeginWriteSession(const std::string &action);
  void EndWriteSession();

  // ---- IDispatchTarget ------------------------------------------------------------------------
  int GetMemberId(const QString &name) override;
  oxscript::Variant Invoke(int id, oxscript::InvokeKind kind, std::span<oxscript::Variant> args) override;
  std::vector<oxscript::MemberInfo> Members() override;
  QString TypeName() const override { return QStringLiteral("ox"); }

  // ---- Cells (also used by the grid functions and tests) ---------------------------------------
  // The cell's displayed text (a formula's value), or with stored its text as entered; "" outside
  // the grid.
  std::string CellText(int row, int col, bool stored = false);
  // Writes text into the cell, growing the grid when needed.
  void WriteCell(int row, int col, const std::string &text);

private:
  oxscript::Variant Call(const oxauto::TMemberDesc &row, std::span<oxscript::Variant> args);
  TDataform &Window();
  void CheckIndex(int n) const;
  void Say(const std::string &line);
  double Logged(double value, const char *what);
  oxscript::Variant CellNum(int row, int col);
  oxscript::Variant SpreadFunc(const QString &formula);
  oxscript::Variant GetCells(int rowStart, int colStart, int rowCount, int colCount, bool strings);
  void SetCells(int rowStart, int colStart, const oxscript::Variant &array, bool alongRows);
  oxscript::Variant RegressionPredict(std::span<oxscript::Variant> args);
  // Makes grid cell (gc, gr) exist; refuses growth beyond the caps. CheckReach only checks (true
  // when the grid would grow).
  void Reach(TDataform &w, int gc, int gr);
  static bool CheckReach(const oxgrid::GridData &g, int gc, int gr);

  struct Written {
    QPointer<TDataform> window;
    std::map<std::pair<int, int>, std::string> before; // (grid col, grid row) -> text before
    int cols = 0;                                        // column count before the first write
  };
  int sessionDepth_ = 0;
  bool implicitSession_ = false;
  std::string sessionAction_;
  std::vector<Written> written_;
};

// Removes the blanks of a formula text outside its quoted texts, and one leading "=".
std::string SpreadFormulaText(const std::string &text);
