#pragma once
// Loading the chosen model columns for the optimisation and surface commands (LoadInpStr).

#include "datatable.h"
#include "modelparser.h"

#include <string>
#include <vector>

namespace ox {

struct TInpStrResult {
  std::vector<Tinput_structure> Objectives;  // one per objective column, in list order
  std::vector<Tinput_structure> Constraints; // one per constraint model column
  std::vector<Tinput_structure> Referenced;  // the model columns referenced by them
  std::vector<int> ReferencedColumns;        // their table columns, in list order
  bool Error = false;
  std::vector<std::string> Messages;         // refusals and notices, in the order they arose
};

// Parses the objective and constraint model columns (table column numbers) and the model
// columns they reference ("stat-model", "base-model", model references in constraint lines;
// references to columns that are not model columns are dropped). The first model fixes the
// variable count, mixture flags and discrete-level lists that every other model must share; a
// model with more than 10 variables is refused. Stops at the first error. The lists grow as
// needed. ctx.LoadModelData is set for the parse; each column is parsed with
// ParseWindowModelColumn, so the main window's evaluation database name is the last parse's
// "dbfile". ctx comes from WorkbenchParseContext (or a TModelFitSession); its Folder, when
// empty, becomes the table's document folder.
TInpStrResult LoadInpStr(const TDataTable &table, const std::vector<int> &objectives,
                         const std::vector<int> &constraints, TModelParseContext &ctx);

} // namespace ox
