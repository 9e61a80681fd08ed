#pragma once
// The models of a window as they stand in their source. The optimisation and response-surface
// windows evaluate copies of the models they were opened on; the data window that opened them
// hands them a TModelSource, which they ask before every run or recomputation, so that they
// compute the model columns and the files those name (script files, data ranges, spreadsheet
// cells) as they are now, not as they were when the window opened.

#include "olib.h"

#include <functional>
#include <string>
#include <vector>

struct TModelSet {
  std::vector<Tinput_structure> Objectives;   // in the order of the window's objectives
  std::vector<Tinput_structure> Constraints;  // constraint models
  std::vector<Tinput_structure> Referenced;   // the models they refer to
};

enum class TModelRefresh {
  Unchanged,  // nothing the models were read from changed since the last read
  Changed,    // models holds the models read again
  Failed,     // the source holds no valid model now; messages say why
};

// Reads the models again when their source changed since the last read.
using TModelSource = std::function<TModelRefresh(TModelSet &models, std::vector<std::string> &messages)>;

// Whether two models have the same variables as a window sets them up: their number, discrete
// levels, mixture components and total, and coding. A window whose models changed in this keeps
// nothing of its variable settings.
bool SameVariables(const Tinput_structure &a, const Tinput_structure &b);
