#pragma once
// The computation of the gauge repeatability and reproducibility study (window TRR): coding of
// operators and parts, extraction of one diagram's rows, the study by the average-and-range
// method or by the analysis of variance (part x operator with the interaction pooled when its
// p-value exceeds 0.25), study percentages, precision to tolerance, the number of distinct
// categories, and the report text. GUI-free: the window hands over its grid and settings and
// shows the report and draws the charts from the result.
#include "ChartConstants.h"
#include "SpcTable.h"
#include "oxmat.h"

#include <string>
#include <vector>

// The refusal of a study whose operator x part cells do not all hold two measurements or more.
inline constexpr const char *RRTrialsText =
    "Необходими са поне две повторни измервания за всеки оператор и продукт";
// The refusal of an analysis of variance with an operator x part cell without any measurement,
// followed by "оператор <name> и продукт <name>".
inline constexpr const char *RRNoCellText = "Дисперсионният анализ е невъзможен: няма измервания за ";
// The refusal of an analysis of variance without residual degrees of freedom.
inline constexpr const char *RRNoResidualText =
    "Дисперсионният анализ е невъзможен: няма остатъчни степени на свобода";

// What the contribution chart ("Принос") shows instead of "Недостатъчно данни" when the data
// will not give a study.
inline constexpr const char *RRContributionRefusedText =
    "Или данните са неправилно подредени или системата е неприложима за тези измервания";

// The columns of the study (columns of the analysis grid).
struct TRRColumns {
  int DataColumn = -1;      // the measurements
  int PartColumn = -1;      // the part numbers (the subgroup column)
  int OperatorColumn = -1;  // the operator attribute column; -1 when none was chosen
};

// The coding of the data rows (PreCalculations), fixed for the life of the window.
struct TRRCodes {
  int RowCount = 0;                 // data rows, down to the first empty measurement cell
  std::vector<int> OperatorNumber;  // per data row (0-based row index): 1.. by first appearance
  std::vector<int> PartNumber;      // per data row: 1.. by first appearance of the part's value
  std::vector<int> CellNumber;      // (operator number - 1) x PartCount + part number
  int OperatorCount = 0, PartCount = 0;
  // Indexed by the operator column's level field number (4..F): the mean of that operator's cell
  // means; MissingValue for a level without rows.
  std::vector<double> OperatorMeans;
  // The trials per cell when every operator x part cell holds the same number, else 0 (the
  // groups are then the cells themselves).
  int SubgroupSize = 0;
  std::string Message;              // not empty: the study is refused (RRTrialsText)
};

// Rows 1.. of the table's data, their codes, the operator means and the subgroup size. Parts
// are told apart by their numeric value ("1" and "01" are one part), by their text when they
// are not numbers. An operator x part cell of fewer than two measurements refuses the study
// (rows whose operator cell names no level belong to no diagram and are not counted).
TRRCodes RRPreCalculations(const TSpcTable &table, const TRRColumns &columns);

// One kept row of a diagram.
struct TRRRow {
  double Value = MissingValue;  // the measurement (MissingValue when not a number)
  double Key = 0;               // the group key by ChartKind
  std::string PartText;         // the part cell text
  std::string OperatorText;     // the operator's level name ("" without an operator column)
  int Part = 0;                 // the part number of RowCodes
};

// The rows of one diagram, sorted by key (rows of equal key keep their order).
struct TRRData {
  std::vector<TRRRow> Rows;
  int CheckedLevelCount = 1;  // levels of the operator column the diagram includes, at least 1
};

// ChartKind: 1 the part number as written, 2 the cell number, 3 the operator number. levels:
// the checked operator levels of the diagram (ignored without an operator column).
TRRData RRExtractData(const TSpcTable &table, const TRRColumns &columns, const TRRCodes &codes,
                      const TLevelSelection &levels, int chartKind);

// The settings of one computation.
struct TRRSettings {
  std::string ChartName = "Xbar-R";  // S, the chart of the diagram
  int GroupSize = 0;                 // n (SubgroupSize)
  bool Anova = true;                 // rg2 item 0 "ANOVA"; false: item 1 "Xbar-R"
  std::string Lsl = "0", Usl = "0";  // Edit9, Edit11
};

// One run of the analysis of variance, as the report prints it.
struct TRRAnovaTable {
  std::vector<std::string> FactorNames;          // part column, operator column
  std::vector<std::vector<std::string>> Levels;  // level names of each factor
  double SS[2] = {0, 0}, MS[2] = {0, 0}, F[2] = {0, 0}, P[2] = {MissingValue, MissingValue};
  int Df[2] = {0, 0};
  bool Interaction = false;  // the interaction is in the model
  double SSI = 0, MSI = 0, FI = 0, PI = MissingValue;
  int DfI = 0;
  double SSResidual = 0, MSResidual = 0, SSTotal = 0;
  int DfResidual = 0, DfTotal = 0;
};

// The study's figures. Components that cannot be estimated are MissingValue.
struct TRRStudy {
  bool NotEnoughData = false;
  // With NotEnoughData: the one report line ("Недостатъчно данни", RRTrialsText,
  // RRNoResidualText, or the analysis-of-variance refusal); empty for a series chart without
  // groups, whose report stays empty.
  std::string Message;
  int Groups = 0, Largest = 0;       // g, h
  TDataMatrix SubgroupMatrix;        // (h + 5) x (g + 1): values, mean, range, size, sum
  TChartConstants Factors;           // sizes 2..max(h, 100)
  double Mean = 0, SD = 0, RbarW = 0, Rp = 0, Xdiff = 0;
  int G = 0;                         // operator levels of the diagram (name not one blank)
  std::string Operators;             // their names, each followed by "; "
  bool AnovaUsed = false;
  std::vector<TRRAnovaTable> Tables; // one, or two when the interaction was pooled
  double SigmaE = 0, SigmaO = 0, SigmaMS = 0, SigmaP = 0, SigmaTot = 0;
  double SigmaOperator = MissingValue;   // σO (analysis of variance)
  double SigmaInteraction = -1;          // σOP; -1 when not computed
  // The analysis of variance could not separate the interaction operator x part from the
  // repeatability (SigmaInteraction is then MissingValue and the report says so).
  bool InteractionNotEstimated = false;
  bool CorrectedFormula = false;     // σo from the corrected formula
  bool Dominance = false, Unsuitable = false;
  double StudyPercents[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // %SV ms, e, o, p; %contribution ms, e, o, p
  double PT6 = MissingValue, PT515 = MissingValue;     // precision to tolerance
  double MsToPart = MissingValue;    // 100 σms / σp
  int Ndc = 0;                       // 0 when not computed
  // Cells the study left out of its measurements: those of the diagram's rows that are not
  // numbers (RRConchdiag), and those below the column's first empty cell, where the rows end
  // (set by the window, which knows the data window's column); the report counts them.
  long long TextValues = 0, BelowBlank = 0;
  std::string DataName;              // the measurement column's name, for that line
};

// The whole study of one diagram (rows of RRExtractData for the same diagram; levels: the
// diagram's operator levels).
TRRStudy RRConchdiag(const TRRCodes &codes, const TRRData &data, const TRRSettings &settings,
                     const TSpcTable &table, const TRRColumns &columns, const TLevelSelection &levels);

// The report lines of a study.
std::vector<std::string> RRReport(const TRRStudy &study, const TRRSettings &settings);
