#pragma once
// The model-column parser and validator.
//
// ParseModelColumn reads one model column of a grid into a Tinput_structure: every line is
// matched against the model-text keys, per-variable defaults are set afterwards, mixture models
// are checked and referenced model columns ("base-model", "stat-model") are merged in. CheckModel
// then decides whether the record is a usable model. Nothing is run, written or shown while
// parsing: refusals and notices come back as texts, and the steps that belong to other parts of
// the workbench (fitting surrogate models, pseudo-components, the script host and editor) are
// called through the hooks of TModelParseContext.

#include "modelgrid.h"
#include "olib.h"

#include <functional>
#include <string>
#include <vector>

// Largest variable count a model may declare ("nvars", per-variable key numbers).
inline constexpr int kMaxModelVars = 500;
// Largest number of referenced columns parsed for one model (nested "base-model"/"stat-model").
inline constexpr int kMaxNestedModels = 100;

// Texts shown to the user by a parse or a check, in the order they arose.
struct TModelMessages {
  // Messages of refusals (the model is not to be used). A silent refusal adds none.
  std::vector<std::string> Refusals;
  // Messages that inform and let the model go on (e.g. discrete levels dropped in a mixture).
  std::vector<std::string> Notices;
};

// The script file of a script model, as CheckModel hands it to the script editor.
struct TScriptLoadRequest {
  std::string Path;          // the file found
  TStringsVector Lines;      // all its lines (UTF-8)
  std::string EntryFunction; // ScriptEntryFunction of the lines
};

// Shared state of the main window that a parse reads and sets, and the services of later parts
// of the workbench. Hooks left empty make the parse do the least it can: the step is skipped and
// named in SkippedSteps.
struct TModelParseContext {
  // In/out. When set, "datain", "response" and "vertices" are read from the grid into matrices and
  // surrogate models are fitted; a parse sets it before it parses a referenced column and leaves it
  // set.
  bool LoadModelData = false;
  // While the model editor is open no kriging model is tuned or fitted.
  bool ModelEditorOpen = false;
  // The data window's plot request ("2dbutton", "3dbutton", "tributton") when a data window asks;
  // empty for any other caller (the plot checks are skipped).
  std::string PlotKind;
  // Out: the evaluation database file name: the parsed model's DbFile (its own "dbfile", else that
  // of the first column it refers to that names one); cleared by every parse.
  std::string DbFile;
  // The settings value "Path" of section "General" (folders separated by ';'), searched with the
  // model's folder for files named in the model; empty hook: the model's folder only.
  std::function<std::string()> PathSetting;
  // The model's folder: that of the document whose table holds the model column (absolute). A
  // relative file name of the model is looked for there first, then along "Path"; one found in
  // neither is taken as a name in this folder (and refused as missing where it must exist).
  // Empty: the process's current folder, looked at first and after "Path".
  std::string Folder;
  // The script host's current language; compared without regard to case.
  std::string ScriptLanguage = "VBScript";
  // Switches the script host to a language; false when that language cannot be used. Empty hook:
  // ScriptLanguage is just set.
  std::function<bool(const std::string &language)> SetScriptLanguage;
  // Completion step for kriging models (drop incomplete rows, tune missing hyper-parameters, fit);
  // column is the model's grid column.
  std::function<void(Tinput_structure &model, int column)> FitKriging;
  // Completion step for radial-basis models.
  std::function<void(Tinput_structure &model, int column)> FitRbf;
  // Rewrites the mixture components of a coded "4" model as pseudo-components; false with the
  // reason in message when the model cannot be expressed so (the parse then refuses the model).
  std::function<bool(Tinput_structure &model, std::string &message)> ConvertToPseudoComponents;
  // Loads a script model's file into the script editor. The editor must not lose unsaved text: it
  // asks the user or leaves its text alone, and returns false then. Empty hook: nothing is loaded.
  std::function<bool(const TScriptLoadRequest &request)> LoadScriptIntoEditor;
  // Out: names of the steps skipped for want of a hook ("kriging fit", "rbf fit",
  // "pseudo-components"), appended by every parse.
  std::vector<std::string> SkippedSteps;
};

// Parses model column column of grid into model. parseError is set when the model is refused (the
// refusal's message, if any, is in the result); the caller then does not call CheckModel. Column
// is the grid column (0 for the model editor's preview grid). Fields the text does not set keep
// what model held, except those reset at the start (see the key table of the model text).
TModelMessages ParseModelColumn(TModelParseContext &ctx, int column, const IModelGrid &grid,
                                bool &parseError, Tinput_structure &model);

// Checks a parsed record; returns at once when parseError is set, otherwise sets it for every
// failed check (all checks run). For a script model whose file exists the file is offered to the
// script editor through ctx.LoadScriptIntoEditor, and the host's language follows the script's.
TModelMessages CheckModel(TModelParseContext &ctx, const Tinput_structure &model, bool &parseError);

// Whether a column holds a model text as the parse decides it: its lines, read as
// ParseModelColumn reads them (from the first data row down to the first blank cell, a formula by
// its value), name the model's kind ("type = ...") and every kind they name is one a model may
// have. Without one the parse refuses the column, so that a column holds a model that can be
// evaluated (by the grid function MODEL, a launcher, a window) only when this holds, whatever
// kind its descriptor gives it.
bool HoldsModelText(const IModelGrid &grid, int column);

// The notice given when models that are used together name different evaluation databases
// ("dbfile"): used is the one that holds, other the one left aside.
std::string DifferentDatabasesNotice(const std::string &used, const std::string &other);

// The kinds a "type" line may name (lowered, without "_mse"/"_ei").
const std::vector<std::string> &AcceptedModelKinds();
