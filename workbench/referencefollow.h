#pragma once
// The references of a data window's table made to follow their cells (oxgrid::ReferenceShift)
// through a change about to be made: rows or columns inserted or deleted, a block moved. Every
// formula of the table is rewritten, and so is every model text (ModelTextColumn: its lines from
// the first data row down to the first blank one): the ranges of "datain",
// "response", "vertices" and of a "dvar" given as a range, and the model columns that
// "stat-model" and "base-model" name (MODEL(C)). A formula's MODEL("C"; ...) names its column
// the same way. Other texts of a model (an Excel workbook's cells "varref", "resref", file
// names, numbers) are no references of the table and stay.
//
// Call it before the change, with the table as it stands (cells are named as they are before
// the change); the cells the change removes are left alone. It returns the texts it replaced,
// for the command's undo step, and one message per model text that lost its cells (their
// reference became #REF!).

#include "ReferenceShift.h"
#include "datatable.h"
#include "undo.h"

#include <functional>
#include <string>
#include <vector>

namespace ox {

struct TReferenceFollow {
  std::vector<TOldCellText> replaced; // each text rewritten, in the cell it stood in before
  std::vector<std::string> messages;  // model references whose cells were deleted
};

// Rewrites the formulas and model texts of the table by map. removed(col, row): the cells that
// the change takes away (not rewritten); nullptr for none. columns: only the formulas and model
// columns of these columns (first and last, inclusive) are rewritten; the default is all of them.
TReferenceFollow FollowReferences(TDataTable &table, const oxgrid::ReferenceMap &map,
                                  const std::function<bool(int col, int row)> &removed = nullptr, int firstCol = 1,
                                  int lastCol = -1);

// Whether the references of a column's lines follow as those of a model text: a model column
// (descriptor kind "m"), or a column of any other kind whose lines hold a model text that can be
// evaluated (HoldsModelText, as the model parser and so the grid function MODEL decide it).
bool ModelTextColumn(const TDataTable &table, int col);

// The same for the lines of one model text (the name line not among them; cells of a column as
// they stand from the first data row): the line rewritten, or the line itself. lost is set when
// a reference lost its cells.
std::string FollowModelLine(const std::string &line, const oxgrid::ReferenceMap &map, bool &lost);

// The message for a model whose line lost its cells: the model's column letter and name, the
// line as it was and as it became.
std::string LostModelCellsMessage(const std::string &letter, const std::string &name, const std::string &was,
                                  const std::string &now);

} // namespace ox
