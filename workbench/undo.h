#pragma once
// TUndoStore: the undo steps of one data window.
//
// Every change of a table is preceded by a step: a snapshot of the rectangular block about to
// change (for a command that only moves rows among themselves, the sort, the order it moved them
// in and the texts it rewrote besides), named by the action (Bulgarian action names, e.g.
// "въвеждане ", "нанеси от клипборда", "изтрий колона"). Steps are numbered 1..UndoCount(), the
// newest last; there is no step limit, and each step keeps only its own block. A step whose block
// starts at row 0 or at the name row (and a "въвеждане на модел" step) also keeps the descriptors
// of its columns, and undoing it restores them together with the name row. Undoing a structural
// step ("изтрий колона", "вмъкни колона", "вмъкни колона след", "изтрий ред",
// "вмъкни ред", "вмъкни ред отдолу") first runs the opposite command, then restores the block.
// Blocks may reach beyond the grid: cells outside it read as empty and are restored into
// nothing.

#include "datatable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

// A cell's text before a command rewrote it (the cell as numbered before the command).
struct TOldCellText {
  int col = 0, row = 0;
  std::string text;
};

class TUndoStore {
public:
  // Stores a step for rows a..b and columns c..d (0-based grid indices, fixed ones included).
  // editStartText: for "въвеждане " the cell's text before the edit (the grid already holds
  // the new one). fillSnapshot: the texts of the block captured before a change the grid
  // already holds ("автоматично запълване", the writes of a script run), [column][row]
  // relative to (c, a); ignored when empty.
  void StoreUndoInfo(const TDataTable &table, const std::string &action, int a, int b, int c, int d,
                     const std::string &editStartText = {},
                     const std::vector<std::vector<std::string>> &fillSnapshot = {});

  // Stores a step for rows a..b and columns c..d whose command moved the block's rows among
  // themselves (the sort) and the grid already holds: row at(k) holds the texts that row
  // at(from[k]) held, at(k) being rows[k], or a + k when rows is empty. The step keeps the order,
  // not the texts: undoing it moves each row's texts back, then puts back the texts the command
  // rewrote besides moving them (rewritten: each in its cell before the command, such as a moved
  // formula whose references followed it). Undone while the block stands as the command left it
  // (the steps after it undone), it gives back every text as a copy of the block would.
  void StoreUndoRowMoves(const TDataTable &table, const std::string &action, int a, int b, int c, int d,
                         std::vector<int> rows, const std::vector<int> &from, std::vector<TOldCellText> rewritten);

  // Undoes the newest step (nothing when there is none): structural reversal, the block's old
  // texts and descriptors, SetFixedText, used range, Changed. Returns false without a step.
  bool Undo(TDataTable &table);
  // Undoes back to step `number` (1-based) inclusive: steps UndoCount()..number.
  void StepUndo(TDataTable &table, int number);
  // Takes the newest step back without undoing it (a command that found nothing changed).
  void DropNewest();
  // The identity of the newest step (0 for none), and the taking back of the step of that
  // identity wherever it stands: a dialog that stored a step and then changed nothing drops its
  // own step, not one another writer stored meanwhile. False when the step is gone.
  uint64_t NewestId() const;
  bool Drop(uint64_t id);
  // The newest step ("изтрий ред" of a filtered block) removed only count rows of its block, the
  // ones shown: its undo inserts that many and restores the whole block.
  void MarkRowsRemoved(int count);
  // Texts outside its block that the newest step's command rewrote (references that followed
  // their cells): its undo puts them back, after the block, where they stood before the command.
  void KeepRewritten(std::vector<TOldCellText> texts);

  int UndoCount() const { return static_cast<int>(steps_.size()); }
  // "Undo: " n " : " action of step n (1-based); the newest step for n = UndoCount().
  std::string Caption(int number) const;
  // The action of step n ("" outside the store).
  std::string Action(int number) const;
  // Set while an undo step replays a structural command (the command stores no step then).
  bool UndoReplaying = false;
  // Whether a step undone by the last Undo (or StepUndo) was taken under another row filter than
  // the grid's now (another one applied, or the filter removed, since): its rows were not hidden
  // again as they were then, and a filter active now is to be applied again by its owner.
  bool UndoneUnderOtherFilter() const { return undoneUnderOtherFilter_; }

private:
  struct Step {
    std::string action;
    int a = 0, b = 0, c = 0, d = 0;
    bool hasDescriptors = false;
    std::vector<std::string> descriptors; // columns c..d
    int h = 0, w = 0;                     // the part of the block inside the grid, down to its last text
    // Per column (w), row a + i at index i for i < h (empty past a column's end).
    std::vector<std::vector<oxgrid::CellText>> cells;
    int belowFrom = -1;                   // "въвеждане на модел": rows from here down are emptied on undo
    int removedRows = -1;                 // "изтрий ред" of a filtered block: the rows it removed
    std::vector<int> hiddenRows;          // the block's rows the row filter hid, ascending
    std::vector<TOldCellText> rewritten;  // KeepRewritten
    // StoreUndoRowMoves: undoing the step, row at(k) receives row at(back[k]) (at(k) = movedRows[k],
    // or a + k when movedRows is empty); cells then holds nothing.
    bool movedRowsStep = false;
    std::vector<int> movedRows, back;
    uint64_t filterGeneration = 0;        // the grid's row filter then (GridData::FilterGeneration)
    std::vector<uint64_t> keys;           // "изтрий колона": the keys of columns c..d
    uint64_t id = 0;
  };
  // A step for the block (its descriptors when it holds the name row) without its cells; h and w
  // receive the block's rows and columns inside the grid. Push stores it with the block's hidden
  // rows.
  Step NewStep(const TDataTable &table, const std::string &action, int a, int b, int c, int d, int &h, int &w) const;
  void Push(const oxgrid::GridData &g, Step &&s);

  std::vector<Step> steps_;
  uint64_t lastId_ = 0;
  bool undoneUnderOtherFilter_ = false;
};

// The block the transpose command changes for a selection: rows top..bottom and columns
// left..right of the source block (cut to the used range) and of its transposed image, so that
// undoing the step restores every cell the command wrote.
oxgrid::GridRect TransposeUndoBlock(const TDataTable &table, const oxgrid::GridRect &selection);

// The block of a model-input step for column col: its data rows from the first data row to the
// larger of its first empty row, row 100 and its last non-empty row.
oxgrid::GridRect ModelInputUndoBlock(const TDataTable &table, int col);

} // namespace ox
