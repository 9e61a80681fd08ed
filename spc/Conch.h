#pragma once
// The computation of the variables control-chart window: extraction of the values of one
// diagram, subgroups, control limits of the twelve chart types under the three sigma methods,
// the capability texts and the head of the information text. GUI-free: the window hands over
// its grid (TSpcTable) and a settings record holding what its controls show, and draws what
// comes back.
#include "ChartConstants.h"
#include "SpcTable.h"
#include "oxmat.h"

#include <string>
#include <vector>

// Stands in place of both control limits of a point that has none (a subgroup of fewer than two
// values, the first moving range); the drawing leaves such a point out.
inline constexpr double NoLimitMarker = -1.101;
// The text of the message cell.
inline constexpr const char *NotEnoughDataText = "Недостатъчно данни";
// The refusal of subgroup numbers that are not whole numbers 1..rows + 1.
inline constexpr const char *BadSubgroupNumberText =
    "Номерата на подгрупите трябва да са цели числа от 1 до броя на редовете";

// The chart-type box texts, in box order.
inline const std::vector<std::string> ConchChartTypes = {
    "Xi", "Толерансна", "Xbar(S)", "Xbar(R)", "Xm(R)", "R", "S", "MR", "Xbar-R", "Xbar-S", "Xm-R", "Xi-MR"};

// Which columns of the analysis grid play which role, and the levels the diagram includes.
struct TConchColumns {
  int DataColumn = -1;                    // the measured values
  int SubgroupColumn = -1;                // subgroup numbers; -1 when none was chosen
  std::vector<TLevelSelection> Levels;   // one per attribute column, in list order
};

// The values of one diagram after extraction (ExtractData).
struct TConchData {
  int RowCount = 0;                  // data rows of the data column
  std::vector<double> Values;        // x_r of the kept rows, r = 0..t-1
  std::vector<double> SubgroupNumbers;  // their subgroup numbers as read (1 without a column)
  // The rows the levels keep that were left out: their value (or subgroup number) is not a number.
  int DroppedRows = 0;
  int ValueCount() const { return static_cast<int>(Values.size()); }
};

// Reads the kept rows of one diagram: rows whose attribute levels are all checked and whose data
// (and subgroup) cell converts to a number. Nothing else is refused here.
TConchData ConchExtractData(const TSpcTable &table, const TConchColumns &columns);

// The data rows read once (a window's grid does not change while it lives): per row its value,
// its subgroup number (1 without a subgroup column) and, per attribute column of the columns'
// Levels, its level number (0 when its level is named nowhere).
struct TConchRows {
  int RowCount = 0;
  std::vector<double> Values, SubgroupNumbers;
  std::vector<std::vector<int>> LevelNumbers;  // [attribute][row]
};
TConchRows ConchReadRows(const TSpcTable &table, const TConchColumns &columns);
// ConchExtractData over rows read before: the same rows with the levels of the diagram.
TConchData ConchExtractRows(const TConchRows &rows, const std::vector<TLevelSelection> &levels);

// The subgroups of a computation. Column k (1..o) of Matrix holds subgroup k: its values in rows
// 1..n_k, the mean in row h + 1, the range or standard deviation in row h + 2, n_k in row h + 3.
struct TSubgroups {
  int Count = 0;             // o
  int Largest = 0;           // h
  std::vector<int> Sizes;    // n_k at index k (index 0 unused)
  std::vector<int> Numbers;  // subgroup number of each value (1..o), in value order
  TDataMatrix Matrix;        // (h + 4) x (o + 1), SubgroupMatrix
  int ConstantSubgroupSize = 0;  // n_1 when subgroups 2..o-1 all hold n_1 values, else 0
  std::string Message;       // not empty when the subgroup numbers were refused
};

// Forms the subgroups: subgroupSize s > 0 cuts the values into consecutive groups of s (the last
// possibly shorter); s = 0 takes the subgroup numbers read, which must be whole numbers from 1
// to rowCount + 1 (anything else gives Message and no subgroups).
TSubgroups SubgroupMatrix(const TConchData &data, int subgroupSize);

// ConstantSubgroupSize of subgroup sizes n_1..n_o (index 0 unused): n_1 when every subgroup from
// 2 to o - 1 holds n_1 values (the last is not compared), else 0.
int ConstantSubgroupSize(const std::vector<int> &sizes);

// The settings of one computation: what the window's controls hold.
struct TConchSettings {
  std::string ChartType = "Xi";  // one of ConchChartTypes
  int SubgroupSize = 0;          // 0: subgroups from the subgroup column
  int SigmaMethod = 1;           // 0 "Монтгомери", 1 "Шиндовский и Шюрц", 2 "Средна стойност"
  bool AutoLimits1 = true;       // gr1box: limits of the upper (or only) chart from the data
  bool AutoLimits2 = true;       // gr2box: limits of the lower chart from the data
  std::string Lcl1, Cl1, Ucl1;   // Edit2, Edit3, Edit4
  std::string Lcl2, Cl2, Ucl2;   // Edit5, Edit6, Edit7
  bool LowerSpecOn = false;      // SLCHBL
  bool UpperSpecOn = false;      // SLCHBU
  std::string Lsl, Usl, Target;  // LSL, USL, TargetEdit
  std::string CurrentDiagram = "1";
  bool operator==(const TConchSettings &) const = default;
};

// One chart (the whole area, or one half of a double chart).
struct TControlChart {
  std::string Name;         // the chart name handed to the drawing ("Xbar(R)", "R", ...)
  int PointSubgroupSize = 1;  // 1 for individual values and moving ranges, else the window's size
  // One entry per point; Lcl/Ucl NoLimitMarker = none. The tolerance chart has one entry per
  // subgroup, Point its mean and Lcl, Cl, Ucl the LSL (MissingValue when off), target and USL.
  std::vector<double> Point, Lcl, Cl, Ucl;
  // 1 for a point that has limits and is drawn; whatever the limit values (a typed limit equal
  // to NoLimitMarker included), a point is left out only by this flag.
  std::vector<uint8_t> Limited;
  bool Typed = false;       // the limits were typed, not computed
  // The texts the chart's three limit edits show: the limits of the last point that has limits
  // (all three empty when no point has any).
  std::string LclText, ClText, UclText;
  bool HasLimits(size_t i) const { return Limited[i] != 0; }
};

// What the settings page shows for a chart type.
struct TConchGroups {
  bool Group1Visible = true, Group1Enabled = true;
  std::string Group1Caption;
  bool Group2Visible = false;
  std::string Group2Caption;
  bool ZonesVisible = true;
  bool ToleranceEnabled = true;
};

// The result of one computation.
struct TConchResult {
  bool NotEnoughData = false;       // the area shows NotEnoughDataText (Message when refused)
  std::string Message;              // a refusal of the data, shown to the user
  std::vector<TControlChart> Charts;  // 1 (whole area) or 2 (upper, lower)
  TSubgroups Subgroups;
  TConchGroups Groups;
  // The capability step (only with a specification limit switched on): the indices and their
  // texts handed to the drawing.
  bool CapabilityComputed = false;
  std::string PpText, CpText;
};

// The target edit after an extraction: the text as it stands, or, when it is empty and there
// are values, their mean formatted "%4.4g".
std::string ConchTargetText(const TConchData &data, const std::string &target);

// The settings groups of a chart type (the window shows them whatever the data).
TConchGroups ConchGroupsOf(const std::string &chartType);

// The whole computation of one diagram: subgroups, factors, spread estimate, limits. The
// capability texts are computed apart (ConchCapability).
TConchResult Conchdiag(const TConchData &data, const TConchSettings &settings);

// The capability indices the histogram statistics give; an index not computed holds
// NotComputedIndex.
inline constexpr double NotComputedIndex = 10101010.0;
struct TCapabilityIndices {
  double Pp = NotComputedIndex, Ppl = NotComputedIndex, Ppu = NotComputedIndex,
         Ppk = NotComputedIndex;
  double Cp = NotComputedIndex, Cpl = NotComputedIndex, Cpu = NotComputedIndex,
         Cpk = NotComputedIndex, Cpm = NotComputedIndex;
};
// The capability indices of the values of a computation (the histogram statistics with class
// count 10, automatic classes, the grid laid on the limits): the subgroups as formed, the largest
// subgroup size (0 when the subgroups come from the subgroup column, 1 for individual values),
// the target and the limits switched on. Run when LowerSpecOn or UpperSpecOn is set.
TCapabilityIndices ConchCapability(const TConchData &data, const TSubgroups &subgroups,
                                   const TConchSettings &settings);

// "Pp=..;Ppl=..;Ppu=..;Ppk=.." (no closing ';') and "Cp=..;Cpl=..;Cpu=..;Cpk=..;Cpm=..;", each
// piece only for a computed index; numbers "%4.4g" on the general chart, "%2.2g" in a strata
// cell (strata = CurrentDiagram is not "1").
std::string PpText(const TCapabilityIndices &c, bool strata);
std::string CpText(const TCapabilityIndices &c, bool strata);

// The head of the information text: "Диаграма <n>", the stratification lines ("%20s: %s"
// with the column name and its checked levels) and "Резултати:".
std::vector<std::string> FillInfo(const TSpcTable &table, const std::vector<TLevelSelection> &levels,
                                  const std::string &currentDiagram);
