#pragma once
// TModelColumnSource: the model columns of a data window that an optimisation or response-surface
// window was opened on, read for the launch and again whenever their source changed.
//
// The columns are followed by their keys (oxgrid::GridData::ColumnKey): a model column keeps
// being found after columns are inserted or deleted before it (and after the undo of its own
// removal), and a spreadsheet model's cells are taken where they stand at each read. What the
// models were read from is remembered as one digest: the texts and places of every column read
// (objectives, constraints and the columns they refer to), the data the surrogate models were
// fitted on, and the contents of the script files. Refresh reads the columns again only when the
// table changed (its revision), its folder did (the document saved elsewhere: a relative script
// name then names the file there), or a script file did, and reports Changed only when that
// digest differs; the kriging and radial-basis fits of equal data are taken over (TKeptFits), so
// a read after an edit elsewhere fits nothing.
//
// The launch's read is the command's: the script editor shows a script model's file and tuned
// hyper-parameters are offered for writing. Later reads leave the script editor alone.

#include "modelfit.h"
#include "modelload.h"
#include "modelsource.h"

#include <QPointer>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TDataform;

namespace ox {

class TModelColumnSource {
public:
  // objectives, constraints: column numbers of the data window's table now. plotKind: the
  // surface command's plot kind (TModelParseContext::PlotKind), empty for the optimisation.
  TModelColumnSource(TDataform &form, const std::vector<int> &objectives, const std::vector<int> &constraints,
                     std::string plotKind);

  // The launch's read (LoadInpStr of the columns).
  TInpStrResult Load();
  // The models as they stand now (TModelSource): Unchanged, Changed with models filled, or
  // Failed with the reasons (a column deleted, the data window closed, a model refused).
  TModelRefresh Refresh(TModelSet &models, std::vector<std::string> &messages);

private:
  TInpStrResult Read(bool launch);
  // The digest of what models were read from (columns as numbered now).
  std::string Digest(const TInpStrResult &models, const std::vector<int> &columns) const;
  bool ScriptsChanged() const;

  QPointer<TDataform> form_;
  std::vector<uint64_t> objectives_, constraints_;  // column keys
  std::string plotKind_;
  TKeptFits fits_;
  uint64_t revision_ = 0;                                     // the table's revision at the last read
  std::string folder_;                                        // the table's folder at the last read
  bool readAgain_ = false;                                    // the last read failed
  std::vector<std::pair<std::string, std::string>> scripts_;  // script file, digest of its content
  std::string digest_;
};

} // namespace ox
