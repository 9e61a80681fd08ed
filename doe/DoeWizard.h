#pragma once
// The inputs of the design window without widgets: method, variable and run counts, composite
// settings, the fraction list, the pages of the wizard with their validation, and the level,
// level-count and bounds tables of the page "Нива" with what is read from them. The window
// mirrors its controls into this object and back; tests drive it directly.
#include "DesignGenerator.h"
#include "oxmat.h"

#include <string>
#include <vector>

// The items of the two method groups, in their order.
extern const std::vector<std::string> DoeMethodItems;        // "FACT: ...", "RAND: ...", ...
extern const std::vector<std::string> DoeMixtureMethodItems; // "SCHEFFE: ...", ...

// The pages of the wizard in their order.
enum class TDoePage { Method = 0, MixtureMethod, Levels, Preview, Info, Contours };
inline constexpr int DoePageCount = 6;
// The page captions ("Метод", "Метод (смеси)", "Нива", "Преглед", "Информация", "Контури").
const char *DoePageCaption(TDoePage page);

// Questions and messages of the wizard (the window shows them; tests answer them).
class IDoeDialogs {
public:
  virtual ~IDoeDialogs() = default;
  virtual void Message(const std::string &text) = 0;
  // A question of two lines and two buttons; the caption of the button chosen ("" for none).
  virtual std::string Ask(const std::string &line1, const std::string &line2, const std::string &button1,
                          const std::string &button2) = 0;
};

// Most levels of one variable in the level table.
inline constexpr int MaxDoeLevels = 20;

class TDoeWizard {
public:
  TDoeWizard();

  // ---- Method ---------------------------------------------------------------------------------
  int MethodIndex = 0;        // item of the factorial group
  int MixtureMethodIndex = 0; // item of the mixture group
  bool Mixtures = false;
  // The lower-cased text of the chosen item of the group in use; "" for the group not in use.
  std::string FactorialMethod() const;
  std::string MixtureMethod() const;
  // The method text of the group in use contains sub (case-insensitive).
  bool MethodHas(const std::string &sub) const;
  // The method choices with what they switch (RadioGroup1Click / RadioGroup2Click /
  // MixturesDOECheckBox1Click): the new method's defaults, the counts re-read, the refresh.
  void ChooseMethod(int index);
  void ChooseMixtureMethod(int index);
  void SetMixtures(bool on);

  // ---- Counts -----------------------------------------------------------------------------
  int NVars = 3, NRuns = 25;
  int NVarsMix = 3, ModelOrderMix = 2, NRunsMix = 15;
  bool AddCentralDesign = true;
  // The variable count in use (NVarsMix with mixtures, else NVars).
  int VariableCount() const { return Mixtures ? NVarsMix : NVars; }
  // A new variable count: bounds of new variables default (-1..1, 0..1 with mixtures), every
  // name "x" and its number, the old variables keep their bounds; the fraction list is refilled
  // with the full factorial chosen, level counts and the levels of the level table follow, then
  // the run-count refresh.
  void VariableCountChanged();

  // ---- Composite settings and fractions ---------------------------------------------------
  bool Rotatable = false, Blocking = false;
  int CubeRepetitions = 1, CenterPoints = 0, CenterPoints2 = 0, StarRepetitions = 0;
  std::string StarPointAlpha = "1";
  // The items of the fraction list (numbers as texts) and the chosen item.
  std::vector<std::string> FractionItems;
  int FractionIndex = 0;
  // Refills the fraction list for the variable count and chooses its first item (the full
  // factorial).
  void FillFractionList();
  // Chooses the item whose text is the number; false (nothing changes) when there is none.
  bool SetFraction(int fraction);
  // The chosen fraction as an integer (0 when nothing is chosen).
  int GetFraction() const;
  // Check box rules of "Ротатабелни с блокуване" and "Ротатабелни".
  void SetBlocking(bool on);
  void SetRotatable(bool on);
  // A change of the fraction or of a composite count: tables re-read, the refresh; a rotatable
  // or blocked fraction with too few distinct runs for a quadratic model is warned about and the
  // fraction goes back to 0.
  void FractionChanged(IDoeDialogs &dialogs);
  // "Използвай каталожни настройки": the catalogue's fraction and centre points of a rotatable or
  // blocked composite design for the variable count, then FractionChanged. False when the
  // catalogue holds no such design (nothing changes).
  bool ApplyCatalogue(IDoeDialogs &dialogs);

  // ---- Run-count refresh ------------------------------------------------------------------
  int ExpectedRuns = 0; // "Очакван брой експерименти"
  int DistinctRuns = 0; // "Неповтарящи се експерименти"
  // Generator options of the factorial family for the current inputs (fraction as given).
  TFFOptions FactorialOptions(int fraction) const;
  void RefreshRunCount();

  // ---- Pages --------------------------------------------------------------------------------
  TDoePage Page = TDoePage::Method;
  bool PageVisible(TDoePage page) const;
  // Validation on leaving `page`: the run-count question and the mixture-bounds veto. False when
  // the change is refused.
  bool LeavePage(TDoePage page, IDoeDialogs &dialogs);
  // Set-up of the page just entered.
  void EnterPage(TDoePage page);
  // "Напред >" and "< Назад": moves over hidden pages; a refused change stays on the page.
  void Next(IDoeDialogs &dialogs);
  void Back(IDoeDialogs &dialogs);
  // The text of page "Информация" for a fractional factorial: generators and alias chains.
  std::string FractionInfoText() const;

  // ---- Bounds and levels (page "Нива") ------------------------------------------------------
  // Bounds of variable i at index i (index 0 carries no variable); names likewise.
  TDataVector LVars, UVars;
  TStringsVector DesignVarNames;
  bool BoundsChanged = false;
  // The tables as the user typed them: row i - 1 for variable i.
  TStringSMatrix LevelCells;           // up to MaxDoeLevels texts per row
  TStringsVector LevelCountCells;      // one text per row
  TStringSMatrix BoundCells;           // two texts per row: lower, upper
  // What the tables give: levels in natural units, their counts, coded levels.
  TDataMatrix VarLevels;
  TDataVector VarLevelCounts;
  TDataMatrix VarCodedLevels;
  // Rows (0-based) of the bounds table that are refused: a bound that is no number, or an upper
  // bound not above the lower one. The window colours them red.
  std::vector<int> BadBoundRows;

  // Bounds table into LVars/UVars (empty cells -1 and 1; other texts that are no number mark the
  // row bad and leave that bound as it was).
  void ReadLimits();
  // Bounds into the bounds table.
  void ShowLimits();
  void ReadLevelCounts();
  void ReadLevelTable();
  // The levels row i (0-based) of the level table gives, the table unchanged: its numbers up to
  // the first empty cell or text that is no number; a method that needs levels takes the
  // variable's two bounds when the row holds fewer than two.
  TDataVector TableLevels(int i) const;
  // The level count of row r (0-based) was edited: clamped, evenly spaced levels written; that
  // row's bounds alone widen to them.
  void LevelCountEdited(int row);
  // A level cell was edited: every level list re-read, bounds widened.
  void LevelsEdited();
  // The bounds cell of row r was selected after an edit: bounds read, levels redistributed.
  void BoundsEdited(int row);
  // The bounds were replaced as a whole (taken from a model): every variable's levels are spread
  // evenly over its new bounds with their count kept, as a bound typed into the table does; the
  // old levels widen no bound.
  void LevelsFollowBounds();
  // Empty when building may go on; otherwise the message naming the first refused row.
  std::string BoundsProblem() const;
  // The extreme vertices of the mixture region of the current bounds (rows of components).
  TDataMatrix SimplexVertices;
  int SimplexRevision = 0; // counts the refreshes of SimplexVertices
  void RefreshSimplexVertices();

  // "Нов план": everything back to a new design (the mixtures box keeps its state).
  void Reset();

private:
  std::vector<int> oldLevelCounts_;
  void ResizeTables();
  // Every bound 0 and the three tables empty, then the new-variable-count step (which gives the
  // bounds their defaults).
  void ClearBoundsAndTables();
  static double ParseCell(const std::string &text);
};

// The message of the mixture-bounds veto and the run-count question's texts.
extern const char *const MixtureSumMessage;
extern const char *const RotatableWarning;
