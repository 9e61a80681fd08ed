#pragma once
// The model editor's work, without widgets: the rows of settings a model's kind needs (a
// description, the key as written into the model text, the value), the preview text built from
// them, and the commit of an edited value, after which the preview is parsed again and the rows
// are rebuilt from the parsed record. The preview text is the single source of truth: what it
// shows is what "Приеми" writes into the model column.
//
// Lines of the column that no row represents (mixture lines, "rbf_lambda", Kohonen data,
// "dbfile", constraints after the second, "auxfiles", formula cells outside a spreadsheet model,
// lines of any kind the rows do not name) are carried into the preview verbatim, after the rows
// ("base-model" lines right after the kind's line, so that the lines below still override the
// model they take over). Numbers are written as the shortest text that reads back to the same
// value, so accepting without an edit gives back an equal model. A regression model lists its
// own terms, then, for at most kMaxQuadraticListVars variables, the other terms of the full
// quadratic model (empty values, for the user to fill in).

#include "datatable.h"
#include "modelgrid.h"
#include "modelparser.h"

#include <set>
#include <string>
#include <vector>

namespace ox {

// Variables up to which a regression model's rows offer the full quadratic model's terms.
inline constexpr int kMaxQuadraticListVars = 6;

enum class TParamEditor { Text, List, Integer, Float };

enum class TRowRole { Normal, VarsHeader, VarValue, ResultHeader, Formula, VarType, Constraint };

struct TModelParamRow {
  std::string Description; // column 0
  std::string Key;         // column 1: "minmax = ", "lvar2 = ", a cell name, ...
  std::string Value;       // column 2
  TRowRole Role = TRowRole::Normal;
  int Var = 0;             // the variable of a per-variable row (1..NVars), else 0
  bool Missing = false;    // a file named here was not found (the value cell shows it)
};

class TModelEditorModel {
public:
  // table: the data window's table (the column's grid, the other model columns); path: the
  // settings' folder list searched with the current folder for files named in the model.
  TModelEditorModel(const TDataTable &table, std::string path);

  // Parses the column (without data) into the record, builds the rows and the preview.
  void Open(int column);
  // Commits an edited value of row `row` (column 2): special keys are converted as the record
  // needs them ("1:кодирани" gives "1", "дискретна" creates levels, ...), then the preview is
  // rebuilt from the rows and parsed, and the rows are rebuilt from the record. Messages of the
  // parse (and of the conversions) are appended to messages; they never block the editing.
  void Commit(int row, const std::string &value, std::vector<std::string> &messages);

  const std::vector<TModelParamRow> &Rows() const { return rows_; }
  // The preview: row 0 the column letter, row 1 the name, then one model line per row.
  const std::vector<std::string> &Preview() const { return preview_; }
  const Tinput_structure &Model() const { return model_; }
  // The value editor of a row's value and the choices of a list.
  TParamEditor EditorOf(int row, std::vector<std::string> &choices) const;
  // The name the column takes: the model's name, or "model" and the first free number when the
  // model has none of its own (empty, or a default "Име" name that would lose the model kind).
  std::string ColumnName() const;

private:
  void UpdateRows();
  bool Stated(const std::string &rowKey) const;
  void BuildPreview();
  void ParsePreview(std::vector<std::string> &messages);
  void FindCarriedLines(const std::vector<std::string> &lines);
  void ApplyReferencedModel(int col, bool statModelRow);
  int ReferencedColumnByName(const std::string &name) const;
  int ReferencedColumnByLetter(const std::string &statModel) const;
  TModelParseContext Context() const;

  const TDataTable &table_;
  std::string path_;
  int column_ = 0;
  std::string letter_, name_;
  Tinput_structure model_;
  std::vector<TModelParamRow> rows_;
  std::vector<std::string> preview_;
  std::vector<std::string> early_, late_; // carried lines
  // A column that takes over another model ("base-model") writes only the keys it states itself
  // (or that were edited): a default written out would override the model taken over.
  bool takesOver_ = false;
  std::set<std::string> stated_;
};

// FloatToStrExact of the number; "" for a missing value. The editor writes all its rows back into
// the column, so a row's number must read back as the value it was read from: a model accepted
// without an edit stays the same model (15 digits would move a stored coefficient by an ulp).
std::string ExactNumberText(double value);

} // namespace ox
