#pragma once
// FormulaEngine: the spreadsheet calculation of a GridData.
//
// A cell whose text begins with "=" is a formula. The engine registers itself as the grid's
// listener, parses every formula once when its text is set (the tree is kept per cell), keeps
// the cells each formula reads in a DependencyGraph and a computed value per formula cell.
//
// Recalculation:
// - Recalculate() evaluates every formula, in dependency order;
// - with automatic recalculation on, a changed cell recalculates only the formulas that depend
//   on it (directly or through other formulas);
// - with it off (the default), a formula entered into a cell (typed, pasted, written by a
//   command or through automation) is evaluated at once, by itself, from the values the table
//   shows; the formulas that depend on changed cells keep their values until Recalculate() (or
//   RecalculateChanged()), and NeedsRecalculation() says so meanwhile. The cells of one bulk
//   update (GridData::BeginUpdate) are entered together, in dependency order;
// - a change of the layout (rows or columns inserted, deleted, sorted, a file loaded) re-reads
//   every formula and recalculates everything, whatever the switch says. The engine reads the
//   texts as they stand: the commands that move cells make the references follow them first
//   (ReferenceShift.h), and a reference whose cells were deleted reads #REF!.
// Formulas on a cycle, and formulas reading them, get #CIRC!. An error stays in its cell: other
// cells go on being computed and read it as their argument's error value.
//
// Number display: a formula's number is shown with "%.5g" (vcl::Format); GetCellValueText
// (below) gives the 15-digit text. With ShowFormulas on, DisplayText gives the formula
// texts instead.

#include "DependencyGraph.h"
#include "FormulaParser.h"
#include "FormulaValue.h"
#include "GridData.h"
#include "MathLib.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace oxgrid {

class FormulaEngine : public GridListener {
public:
  // Attaches to the grid (which must outlive the engine) and reads its formulas. Detaches in
  // the destructor.
  explicit FormulaEngine(GridData &grid);
  ~FormulaEngine() override;
  FormulaEngine(const FormulaEngine &) = delete;
  FormulaEngine &operator=(const FormulaEngine &) = delete;

  GridData &Grid() { return grid_; }
  const GridData &Grid() const { return grid_; }

  bool AutoRecalc() const { return autoRecalc_; }
  void SetAutoRecalc(bool on) { autoRecalc_ = on; }
  bool ShowFormulas() const { return showFormulas_; }
  void SetShowFormulas(bool on) { showFormulas_ = on; }

  // Evaluates every formula.
  void Recalculate();
  // Evaluates the formulas affected by the cells changed since the last recalculation (what
  // automatic recalculation does after each change).
  void RecalculateChanged();
  // True while some formula may show a value that a change has made stale (a formula depending
  // on a changed cell, not evaluated since): cleared by Recalculate() and RecalculateChanged().
  bool NeedsRecalculation() const { return needsRecalculation_; }
  // Called with the new state whenever NeedsRecalculation() changes (the window's status bar).
  std::function<void(bool needed)> NeedsRecalculationChanged;

  // True when (col, row) holds a formula.
  bool IsFormulaCell(int col, int row) const;
  // The computed value of a formula cell (Empty when it has not been computed yet, or the cell
  // is not a formula); for other cells the value of their text.
  Value CellValue(int col, int row) const;
  // What the grid shows in a cell: the stored text, or for a formula cell its value ("%.5g"
  // numbers, error texts) or, with ShowFormulas, its formula text.
  std::string DisplayText(int col, int row) const;

  // Evaluates a formula text (with or without "=") against the grid as it is, storing nothing.
  Value Evaluate(const std::string &formula);

  // Notes: a plug-in library says why the formula cell being evaluated gets its value (an error
  // value's reason). The note goes with the cell's value: each evaluation of the cell starts
  // without one. Outside a cell's evaluation NoteEvaluatingCell does nothing; CellNote is empty
  // for a cell without one.
  void NoteEvaluatingCell(const std::string &text);
  std::string CellNote(int col, int row) const;

  // Sets a cell text; during a recalculation the write is queued and applied after it.
  void SetCellText(int col, int row, std::string text);
  bool Recalculating() const { return recalculating_; }

  // Plug-in libraries (not owned), asked before the built-in functions in the order added.
  void AddLibrary(TMathLib *library);
  void RemoveLibrary(TMathLib *library);
  // The help text a plug-in library gives for a function; empty when none.
  std::string FunctionHelp(const std::string &name);

  // Statistics of the last recalculation (for tests and benchmarks).
  size_t FormulaCount() const { return cells_.size(); }
  size_t LastEvaluationCount() const { return lastEvaluations_; }
  const DependencyGraph &Graph() const { return graph_; }

  // GridListener
  void CellChanged(int col, int row) override;
  void LayoutChanged() override;
  void CellsChanged(const std::vector<std::pair<int, int>> &cells) override;
  // Without a formula before or after the write nothing reads the block and nothing is read
  // again; otherwise as a layout change.
  void BlockRewritten(const GridRect &block, bool formulas) override;

  // Used by the call context while evaluating.
  Value EvaluateNode(const FormulaNode &node);
  // Evaluates node as one place of an array: each range of more than one cell that the
  // evaluation reads as a value stands for its cell dCol columns right and dRow rows down from
  // its top-left corner (#VALUE! where it has none). Ranges that functions take whole (SUM)
  // stay whole.
  Value EvaluateAt(const FormulaNode &node, int dCol, int dRow);
  Value CallLibrary(const FormulaNode &call, bool &handled);
  Value ReadCell(int col, int row) const;

private:
  struct FormulaCell {
    std::unique_ptr<FormulaNode> tree; // null after a syntax error
    Value value;
    bool computed = false;
    std::string note;                  // NoteEvaluatingCell
  };
  void ReadFormula(int col, int row);
  void Rebuild();
  void Run(const DependencyGraph::Order &order);
  void ApplyPendingWrites();
  // Cells whose texts changed: the formulas among them are evaluated (in dependency order) when
  // evaluate is set; other formulas that depend on them make the table need recalculating.
  void EnterCells(const std::vector<CellKey> &entered, bool evaluate);
  // Cells whose texts changed: their formulas read again, then recalculated with what depends
  // on them (automatic recalculation) or entered as EnterCells does.
  void TextsChanged(const std::vector<CellKey> &keys, bool evaluate);
  void SetNeedsRecalculation(bool needed);
  // Moves the formulas of order.sequence that read a cycle (directly or through other formulas)
  // to order.circular, as a full recalculation would class them.
  void MarkCycleReaders(DependencyGraph::Order &order);
  // Remembers changed cells for RecalculateChanged.
  void NoteChanged(const std::vector<CellKey> &keys);

  GridData &grid_;
  DependencyGraph graph_;
  std::unordered_map<CellKey, FormulaCell> cells_;
  std::vector<CellKey> changed_;
  std::vector<CellKey> deferredCells_; // cells written directly during a recalculation
  bool layoutPending_ = false;
  std::vector<std::tuple<int, int, std::string>> pendingWrites_;
  std::vector<TMathLib *> libraries_;
  FormulaCell *evaluating_ = nullptr;  // the cell Run evaluates now
  struct ArrayPlace {
    bool on = false;
    int dCol = 0, dRow = 0;
  } arrayPlace_;                        // EvaluateAt's place
  bool autoRecalc_ = false;
  bool showFormulas_ = false;
  bool recalculating_ = false;
  bool needsRecalculation_ = false;
  bool applyingWrites_ = false;
  bool allChanged_ = false; // too many changes to list: RecalculateChanged recalculates all
  bool cyclesMayExist_ = false; // a cycle was seen since the last full recalculation found none
  size_t lastEvaluations_ = 0;
};

} // namespace oxgrid

namespace oxgrid {

// The text a cell shows as a value: for a formula cell (its text begins with "=") of a grid
// with a formula engine, the value the engine last computed (numbers with up to 15 significant
// digits, "0" when it has none); for any other cell its stored text.
std::string GetCellValueText(const GridData &grid, int col, int row);

} // namespace oxgrid
