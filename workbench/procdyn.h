#pragma once
// The process-dynamics builder: turns a table of process records into a script model that the
// optimiser can invert.
//
// Given the variable columns (the process settings) and the output columns (the measured
// results) of a data window, and the one row whose settings are to be found (its variable cells
// hold "?"), it writes a VBScript program that, for trial settings in the variable vector,
// predicts every output of that row by full quadratic response-surface regressions fitted on all
// other rows and returns the summed squared prediction error as RESULT(1). Minimising that model
// finds the settings that best explain the row's outputs. The model column names the script
// (by its absolute path) and bounds each variable by the range observed in its column.
//
// A column is read from the first data row down to its first empty cell; nrows is the longest of
// the variable columns. A table without a "?" row, or a variable column without numbers, is
// refused with a message and nothing is written.

#include "GridData.h"

#include <QDialog>

#include <string>
#include <vector>

// The model column and the script of one build (GUI-free).
struct TProcessDynamicsModel {
  std::vector<std::string> ModelLines; // "type = script", "nvars = ", "scriptfile = ", "lvar1 = ", ...
  int NRows = 0;                       // rows read from the variable columns
  int TargetRow = 0;                   // data row (from 1) of the "?"
};

// Reads the variable columns and composes the model lines for a script at scriptPath (grid
// column numbers; data rows start at the grid's FixedRows). False with error (the message for
// the user) when the table has no "?" row or a variable column holds no number.
bool ComposeProcessDynamics(const oxgrid::GridData &grid, const std::vector<int> &variableCols,
                            const std::vector<int> &outputCols, const std::string &scriptPath,
                            TProcessDynamicsModel &model, std::string &error);

// The VBScript program (lines joined with "\n", a line break after each).
std::string ProcessDynamicsScript(int nrows, int ncols, int targetRow, int modelOrder,
                                  const std::vector<int> &variableCols, const std::vector<int> &outputCols);
// Writes the program into a new file fileName (an existing file is never overwritten). Raises
// vcl::EInOutError when the file cannot be created or written.
void WriteProcessDynamicsScript(const std::string &fileName, int nrows, int ncols, int targetRow, int modelOrder,
                                const std::vector<int> &variableCols, const std::vector<int> &outputCols);

// An absolute path in folder for a new script: "pd" and the twelve digits day, month, year,
// hours, minutes and seconds, then ".oxscript"; "_2", "_3", ... before the extension while the
// name is taken, so two builds within one second never share a file.
std::string NewProcessDynamicsScriptName(const std::string &folder);

// The builder form, never shown (caption "ProcessDynamics"). The data window's launcher fills the
// lists (dynamic arrays used from index 1: AttributeColumns not used, DataColumns the output
// columns, SubgroupColumns the variable columns), their counts and the data window's grid, then
// calls BuildModel.
class TProcessDynamics : public QDialog {
  Q_OBJECT
public:
  explicit TProcessDynamics(QWidget *parent = nullptr);
  std::vector<int> AttributeColumns, DataColumns, SubgroupColumns;
  int AttributeCount = 0, DataCount = 0, SubgroupCount = 0;
  oxgrid::GridData *DataGrid = nullptr; // not owned
  // The folder of the table's document, where the script is written (empty: the current folder).
  std::string Folder;
  int TargetRow = 0;
  // The script written by the last build (empty when none).
  std::string ScriptFileName;
  // Builds the model (BuildProcessDynamicsModel): writes the script into Folder,
  // hands the model column to the current data window and closes the form. Refusals are shown
  // as messages.
  void BuildModel();
};
