#pragma once
// The computation of the attribute control-chart window: the p chart (proportion defective),
// np (number defective), c (defects) and u (defects per unit). GUI-free: the window hands over
// its grid (TSpcTable) and a settings record, and draws the points and limits that come back.
#include "SpcTable.h"
#include "oxmat.h"

#include <string>
#include <vector>

// Which columns of the analysis grid play which role, and the levels the diagram includes.
struct TConchpColumns {
  int DataColumn = -1;                   // defects (or defectives) per subgroup
  int SubgroupColumn = -1;               // subgroup sizes; -1: one constant size for every row
  std::vector<TLevelSelection> Levels;  // one per attribute column, in list order
};

// The points of one diagram after extraction.
struct TConchpData {
  int RowCount = 0;              // data rows of the count column
  std::vector<double> Sizes;     // n_i of the kept rows
  std::vector<double> Counts;    // d_i of the kept rows
  // True when the mean ratio d/n over the data rows exceeds 1: the data count defects and the
  // window drops "p" and "np" from its chart list (for good) and selects "c".
  bool DefectCounts = false;
  // The rows the levels keep that were left out for a count, or a size cell, that is not a
  // number (an empty size cell too); a size of 0 is not counted, nor a constant size that is not
  // a number.
  int DroppedRows = 0;
  int ValueCount() const { return static_cast<int>(Sizes.size()); }
};

// Reads the kept rows: rows whose attribute levels are all checked, whose size (the size cell,
// or constantSize without a size column) and count convert to numbers (an empty count cell
// counts 0 defects) and whose size is not 0: a subgroup of no units has no proportion.
TConchpData ConchpExtractData(const TSpcTable &table, const TConchpColumns &columns,
                              const std::string &constantSize);

// The settings of one computation: what the window's controls hold.
struct TConchpSettings {
  std::string ChartType = "p";       // "p", "np", "c" or "u"
  bool AutoLimits = true;            // gr1box "Автоматично"
  bool StandardLimits = false;       // gr2box (when gr1box is unchecked): limits from Edit6
  std::string Standard;              // Edit6
  std::string Lcl, Cl, Ucl;          // Edit3, Edit4, Edit5 (hand-typed limits)
  std::string SizeText = "променлив";  // Edit2: the constant size, or "променлив" (printed when the sizes differ)
  std::string DataName;              // the count column's name (descriptor field 1)
};

// The result of one computation.
struct TConchpResult {
  bool NotEnoughData = false;        // the area shows "Недостатъчно данни"
  std::vector<double> Point, Lcl, Cl, Ucl;  // per kept point
  double Centre = 0;                 // p-bar, c-bar, u-bar or the standard
  double TotalDefects = 0, TotalSize = 0;
  std::string LclText, ClText, UclText, CentreText;  // Edit3, Edit4, Edit5 (last point), Edit6
  std::string Group1Caption, Group2Caption, Label8, Label7;
  // The result lines appended to the information text: "Карта тип: ...", the counts line and
  // the defects line.
  std::vector<std::string> ResultLines;
};

// Centre line, limits and plotted values of the chosen chart. p-bar is the mean of the point
// ratios (not D/N); a computed lower limit below 0 is 0; hand-typed limits stay as typed. A p or
// np centre outside 0..1, or a negative c or u centre, gives NotEnoughData.
TConchpResult ConchpConchdiag(const TConchpData &data, const TConchpSettings &settings);
