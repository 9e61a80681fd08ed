/*
 * Keeps the choices of a design wizard and moves it from page to page: method, variable bounds,
 * level lists and expected run count. Most settings exist twice, as table texts (LevelCells,
 * LevelCountCells, BoundCells) and as numbers (VarLevels, VarLevelCounts, LVars, UVars). The
 * reading methods turn texts into numbers and often write the cleaned values back, so their order
 * decides which copy wins. LVars, UVars and DesignVarNames count variables from 1, the tables and
 * VarLevels from 0. Run counts for the factorial family come from GenerateDesignPoints in its
 * counting mode; vertices of a mixture region are rebuilt while BoundsChanged is set.
 */
#include "DoeWizard.h"

#include "ExtremeVertices.h"
#include "FractionalDesigns.h"
#include "SysUtils.h"
#include "modelterms.h"

#include <algorithm>
#include <cmath>

// These texts are also keys: MethodHas looks for pieces of them, so rewording an item changes
// which branches run. The first item contains both "пълен факторен" and "дробна реплика", so both
// tests hold for it.
const std::vector<std::string> DoeMethodItems = {
    "FACT: Пълен факторен / Дробна реплика / Композиционен", "RAND: Случаен", "LPTau", "DOPT: Д-оптимален",
    "CROSS: Кръстосан"};
// Searched by MethodHas as well: "симплексна решетка" and "centroid:", colon included, have to
// stay in their items.
const std::vector<std::string> DoeMixtureMethodItems = {
    "SCHEFFE: Симплексна решетка (Шефе)", "CENTROID: Симплекс-центроиден",
    "EXTVERT: Планове с двустранни ограничения на променливите", "RANDMIX: Случайни точки в симплекса"};

const char *const MixtureSumMessage =
    "Сумата от долните граници трябва да е по-малка от 1, а от горните по-голяма от 1";
const char *const RotatableWarning =
    "Внимание: Ротатабелните планове са пригодени за полиноми от 2ра степен. При зададените параметри, броят "
    "на неповтарящи те се опити не е достатъчен за такъв полином!";

const char *DoePageCaption(TDoePage page) {
  // Indexed by the value of TDoePage, so the order here must follow the enumeration.
  static const char *const captions[] = {"Метод", "Метод (смеси)", "Нива", "Преглед", "Информация", "Контури"};
  return captions[static_cast<int>(page)];
}

namespace {
// Nearest integer of a cell text, halves to even; MissingInt when it is no number.
int32_t RoundedCell(const std::string &text) {
  int32_t n = 0;
  int status = 0;
  StrToIntStatus(text, n, status);
  return status == 0 ? n : MissingInt;
}
} // namespace

TDoeWizard::TDoeWizard() { Reset(); }

// Text that is no number gives a missing value, which callers test with IsMissing before using the
// result.
double TDoeWizard::ParseCell(const std::string &text) { return static_cast<double>(StrToFloatAny(vcl::Trim(text))); }

// Empty while mixtures are on or the index is out of range. MixtureMethod is the reverse, so at
// most one of the two names that FactorialOptions passes on is non-empty.
std::string TDoeWizard::FactorialMethod() const {
  if (Mixtures || MethodIndex < 0 || MethodIndex >= static_cast<int>(DoeMethodItems.size())) return {};
  return LowerCaseText(DoeMethodItems[MethodIndex]);
}

std::string TDoeWizard::MixtureMethod() const {
  if (!Mixtures || MixtureMethodIndex < 0 || MixtureMethodIndex >= static_cast<int>(DoeMixtureMethodItems.size()))
    return {};
  return LowerCaseText(DoeMixtureMethodItems[MixtureMethodIndex]);
}

// Searches the name of the active family alone, so the answer depends on Mixtures as well as on
// the chosen index.
bool TDoeWizard::MethodHas(const std::string &sub) const {
  return ContainsNoCase(sub, Mixtures ? MixtureMethod() : FactorialMethod());
}

// ---- Counts -----------------------------------------------------------------------------------

void TDoeWizard::ResizeTables() {
  // Rows that remain keep their texts. An added bound row has two empty cells, which ReadLimits
  // reads as -1 and 1.
  const size_t n = static_cast<size_t>(VariableCount());
  LevelCells.resize(n);
  LevelCountCells.resize(n);
  BoundCells.resize(n, TStringsVector(2));
}

// Existing bounds survive a change of the count, while names, level counts and levels are rebuilt.
// The tables must be resized before they are read, and the run count comes last because it uses
// the bounds, the levels and the fraction set up here.
void TDoeWizard::VariableCountChanged() {
  const int n = VariableCount();
  if (Mixtures && MethodHas("centroid:")) ModelOrderMix = n;
  LVars.resize(n + 1, 0.0);
  UVars.resize(n + 1, 0.0);
  DesignVarNames.assign(n + 1, std::string());
  VarLevelCounts.assign(n, 0.0);
  VarCodedLevels.assign(n, TDataVector());
  VarLevels.assign(n, TDataVector(2, 0.0));
  for (int i = 1; i <= n; ++i) {
    // Two zero bounds mean "not set". Entries added by the resize above, and those zeroed by
    // ClearBoundsAndTables or Reset, therefore get -1..1, or 0..1 for a mixture component.
    if (LVars[i] == 0 && UVars[i] == 0) {
      LVars[i] = Mixtures ? 0.0 : -1.0;
      UVars[i] = 1.0;
      BoundsChanged = true;
    }
    DesignVarNames[i] = "x" + std::to_string(i);
  }
  ResizeTables();
  FillFractionList();
  ReadLevelCounts();
  if (Mixtures) {
    // With the rows emptied, ReadLevelTable yields no levels for a mixture; it also rebuilds the
    // vertices if a default bound was just set.
    for (auto &row : LevelCells) row.clear();
    ReadLevelTable();
  } else {
    // The levels the level table gives (a new variable: its two bounds), so that the run count
    // below is the one of the design that would be built; the table is read, not rewritten.
    for (int i = 0; i < n; ++i) VarLevels[i] = TableLevels(i);
  }
  ShowLimits();
  RefreshRunCount();
}

// ---- Fractions and composite settings ----------------------------------------------------------

void TDoeWizard::FillFractionList() {
  // The full factorial is chosen again: a fraction chosen for another variable count is another
  // design (other generators, other runs), whether or not the new count offers its number.
  FractionItems.clear();
  for (int p : FractionChoices(VariableCount())) FractionItems.push_back(std::to_string(p));
  FractionIndex = 0;
}

// A fraction that is not in the list returns false and leaves the present choice alone.
bool TDoeWizard::SetFraction(int fraction) {
  const auto it = std::find(FractionItems.begin(), FractionItems.end(), std::to_string(fraction));
  if (it == FractionItems.end()) return false;
  FractionIndex = static_cast<int>(it - FractionItems.begin());
  return true;
}

// 0 stands for the full factorial and is also the answer when nothing valid is selected.
int TDoeWizard::GetFraction() const {
  if (FractionIndex < 0 || FractionIndex >= static_cast<int>(FractionItems.size())) return 0;
  const int32_t p = RoundedCell(FractionItems[FractionIndex]);
  return p == MissingInt ? 0 : p;
}

// Blocking and Rotatable exclude each other: switching one on switches the other off, and either
// needs at least one star repetition. Switching blocking off leaves a rotatable design with its
// star and centre points, but clears CenterPoints2, which belongs to blocked designs. With neither
// option left, all three counts drop to 0.
void TDoeWizard::SetBlocking(bool on) {
  Blocking = on;
  if (Rotatable) Rotatable = !Blocking;
  if (Blocking && StarRepetitions <= 0) StarRepetitions = 1;
  if (!Blocking) CenterPoints2 = 0;
  if (!Blocking && !Rotatable) StarRepetitions = CenterPoints = CenterPoints2 = 0;
}

void TDoeWizard::SetRotatable(bool on) {
  Rotatable = on;
  if (Blocking) Blocking = !Rotatable;
  if (!Blocking) CenterPoints2 = 0;
  if (Blocking || Rotatable) StarRepetitions = std::max(1, StarRepetitions);
  else StarRepetitions = CenterPoints = CenterPoints2 = 0;
}

void TDoeWizard::FractionChanged(IDoeDialogs &dialogs) {
  ReadLevelTable();
  ReadLevelCounts();
  ReadLimits();
  // Sets DistinctRuns for the fraction now chosen, which the test below compares with the number
  // of quadratic terms.
  RefreshRunCount();
  EnterPage(Page);
  if (GetFraction() > 0 && (Rotatable || Blocking) && DistinctRuns < QuadraticTermCount(NVars)) {
    dialogs.Message(RotatableWarning);
    SetFraction(0);
    // Repeats the refresh for the full factorial. With fraction 0 the condition above is false, so
    // the repeated call goes no deeper.
    FractionChanged(dialogs);
  }
}

bool TDoeWizard::ApplyCatalogue(IDoeDialogs &dialogs) {
  // The catalogue works on a copy, so a refusal leaves the wizard's own settings as they were. On
  // success a fraction missing from the list is replaced by 0, and FractionChanged then brings the
  // counts up to date.
  TCompositeSettings settings{GetFraction(), CenterPoints, CenterPoints2};
  if (!ApplyCompositeCatalogue(NVars, Rotatable, Blocking, settings)) return false;
  CenterPoints = settings.CenterPoints;
  CenterPoints2 = settings.CenterPoints2;
  if (!SetFraction(settings.Fraction)) SetFraction(0);
  FractionChanged(dialogs);
  return true;
}

// ---- Run-count refresh ---------------------------------------------------------------------

TFFOptions TDoeWizard::FactorialOptions(int fraction) const {
  const int n = VariableCount();
  TFFOptions o;
  o.FactorCount = n;
  o.RunLimit = 1000000;
  o.Fraction = fraction;
  o.TempFileName = "dummy";
  // Asks for the counts, not for a design to be kept; RefreshRunCount reads RunCount, DistinctRuns
  // and Alpha back from these options.
  o.CountOnly = true;
  o.LevelCounts = VarLevelCounts;
  o.Levels = VarLevels;
  for (int i = 1; i <= n; ++i) {
    // Shifts from the bounds counted from 1 to option lists counted from 0; a variable without a
    // stored bound gets -1 or 1.
    o.Lower.push_back(i < static_cast<int>(LVars.size()) ? LVars[i] : -1.0);
    o.Upper.push_back(i < static_cast<int>(UVars.size()) ? UVars[i] : 1.0);
  }
  o.Blocking = Blocking;
  o.Rotatable = Rotatable;
  o.CubeRepetitions = CubeRepetitions;
  o.CenterPoints = CenterPoints;
  o.StarRepetitions = StarRepetitions;
  o.CenterPoints2 = Blocking ? CenterPoints2 : 0;
  o.Alpha = static_cast<double>(StrToFloatAny(StarPointAlpha));
  o.Method = FactorialMethod();
  o.MixtureMethod = MixtureMethod();
  return o;
}

void TDoeWizard::RefreshRunCount() {
  // The simplex lattice leaves ExpectedRuns at its previous value.
  if (MethodHas("симплексна решетка")) return;
  if (MethodHas("дробна реплика")) {
    TFFOptions o = FactorialOptions(GetFraction());
    TDataMatrix design;
    GenerateDesignPoints(TDataMatrix(), o, design);
    ExpectedRuns = o.RunCount;
    DistinctRuns = o.DistinctRuns;
    // The generator may have set the star distance, so it is written back to the text with eight
    // decimals: 1 becomes "1.00000000". The next call parses this text again.
    if (!IsMissing(o.Alpha)) StarPointAlpha = vcl::Format("%4.8f", o.Alpha);
    return;
  }
  // Other methods make as many runs as the user allows, so LeavePage finds no excess to ask about.
  ExpectedRuns = NRuns;
}

// ---- Pages -----------------------------------------------------------------------------------

bool TDoeWizard::PageVisible(TDoePage page) const {
  switch (page) {
  case TDoePage::Method: return !Mixtures;
  case TDoePage::MixtureMethod: return Mixtures;
  case TDoePage::Levels: return Mixtures || !MethodHas("кръстосан");
  case TDoePage::Preview: return true;
  // The info page is for a real fraction or the D-optimal method; a full factorial, with
  // GetFraction() equal to 0, has no generators to show.
  case TDoePage::Info: return !Mixtures && ((MethodHas("дробна") && GetFraction() > 0) || MethodHas("д-оптимален"));
  case TDoePage::Contours: return !Mixtures && VariableCount() > 1;
  }
  return false;
}

// Returns false when the wizard has to stay on the page. Both directions of travel call it, so
// bounds that fail the mixture test block Back as well as Next.
bool TDoeWizard::LeavePage(TDoePage page, IDoeDialogs &dialogs) {
  if (page == TDoePage::Levels || page == TDoePage::Method || page == TDoePage::MixtureMethod) RefreshRunCount();
  if (NRuns < ExpectedRuns) {
    const std::string e = std::to_string(ExpectedRuns), r = std::to_string(NRuns);
    const std::string answer =
        dialogs.Ask("Очаквания брой опити (" + e + ") е по-голям от максималния (" + r + ").",
                    "Кой от двата желаете да използвате?", "Oчаквания (" + e + ")", "Максималния (" + r + ")");
    // The answer is recognised by the first button's caption, so both literals must match
    // character by character. Any other answer keeps NRuns, and the question returns while the
    // expected count stays larger.
    if (answer.find("Oчаквания") != std::string::npos) NRuns = ExpectedRuns;
  }
  if (Mixtures && page == TDoePage::Levels) {
    double lower = 0, upper = 0;
    for (int i = 1; i <= VariableCount(); ++i) {
      lower += LVars[i];
      upper += UVars[i];
    }
    // The proportions of a mixture sum to 1, so the bounds must leave room on both sides. Three
    // components with lower bounds of 0.4 sum to 1.2 and are refused; bounds of 0..1 give 0 and 3
    // and pass.
    if (lower >= 1 || upper <= 1) {
      dialogs.Message(MixtureSumMessage);
      return false;
    }
    if (BoundsChanged) RefreshSimplexVertices();
  }
  if (page == TDoePage::Method) {
    // Restores the bound cells from LVars and UVars before the level table is read, which may then
    // widen them.
    ShowLimits();
    ReadLevelTable();
    ReadLevelCounts();
  }
  return true;
}

void TDoeWizard::EnterPage(TDoePage page) {
  // Cleared before ReadLevelTable, which would otherwise rebuild the vertices at once. From here
  // the flag records whether LevelCountEdited ran while the page was open, and LeavePage acts on
  // it.
  if (page == TDoePage::Levels) BoundsChanged = false;
  ReadLevelTable();
  ReadLevelCounts();
  ShowLimits();
  if (page == TDoePage::Method) RefreshRunCount();
}

// Hidden pages are entered and left like the others, so their refreshes still run. From the
// factorial method page the loop passes through the mixture method page and stops at the levels,
// or at the preview for the crossed method, whose level page is hidden.
void TDoeWizard::Next(IDoeDialogs &dialogs) {
  int index = static_cast<int>(Page);
  while (index < DoePageCount - 1) {
    if (!LeavePage(static_cast<TDoePage>(index), dialogs)) return;
    ++index;
    Page = static_cast<TDoePage>(index);
    EnterPage(Page);
    if (PageVisible(Page)) return;
  }
}

void TDoeWizard::Back(IDoeDialogs &dialogs) {
  int index = static_cast<int>(Page);
  while (index > 0) {
    if (!LeavePage(static_cast<TDoePage>(index), dialogs)) return;
    --index;
    Page = static_cast<TDoePage>(index);
    EnterPage(Page);
    if (PageVisible(Page)) return;
  }
}

std::string TDoeWizard::FractionInfoText() const {
  const int p = GetFraction();
  if (p <= 0) return {};
  const TStringsVector table = BuildAliasTable(NVars, p);
  const std::string dashes(45, '-');
  std::string text = "Генератори:\n" + dashes + "\n" + (table.empty() ? std::string() : table.back()) +
                     "\n\nСистема за смесване:\n" + dashes + "\n";
  // The last row of the table holds the generators and is printed above; the rows before it are
  // numbered from 1. Writing i + 1 < size() instead of i < size() - 1 avoids unsigned wraparound
  // for an empty table.
  for (size_t i = 0; i + 1 < table.size(); ++i) text += "*** " + std::to_string(i + 1) + ": " + table[i] + "\n";
  return text;
}

// ---- Bounds and levels ---------------------------------------------------------------------------

void TDoeWizard::ReadLimits() {
  const int n = VariableCount();
  ResizeTables();
  BadBoundRows.clear();
  for (int i = 1; i <= n; ++i) {
    const std::string lo = vcl::Trim(BoundCells[i - 1][0]), up = vcl::Trim(BoundCells[i - 1][1]);
    const double l = lo.empty() ? -1.0 : ParseCell(lo);
    const double u = up.empty() ? 1.0 : ParseCell(up);
    // A bound that is no number is never used: the row is refused and keeps its last bounds.
    if (!IsMissing(l)) LVars[i] = l;
    if (!IsMissing(u)) UVars[i] = u;
    // Each bound is stored on its own: "0" and "abc" set the lower bound to 0, keep the last upper
    // one and list the row. Equal bounds are listed too. The rows are counted from 0.
    if (IsMissing(l) || IsMissing(u) || !(UVars[i] > LVars[i])) BadBoundRows.push_back(i - 1);
  }
}

// Reports the first refused row of the last ReadLimits; the text is empty when there is none or
// when ShowLimits has since rewritten the cells.
std::string TDoeWizard::BoundsProblem() const {
  if (BadBoundRows.empty()) return {};
  const int row = BadBoundRows.front() + 1;
  const std::string name = row < static_cast<int>(DesignVarNames.size()) ? DesignVarNames[row] : std::to_string(row);
  return "Неправилни граници на променливата " + name +
         ": горната граница трябва да е число, по-голямо от долната.";
}

// Overwrites the cells with the stored bounds, so typed text must go through ReadLimits first or
// it is lost.
void TDoeWizard::ShowLimits() {
  const int n = VariableCount();
  BoundCells.assign(n, TStringsVector(2));
  for (int i = 1; i <= n; ++i) {
    BoundCells[i - 1][0] = vcl::FloatToStr(LVars[i]);
    BoundCells[i - 1][1] = vcl::FloatToStr(UVars[i]);
  }
  BadBoundRows.clear();
}

void TDoeWizard::ReadLevelCounts() {
  const int n = VariableCount();
  ResizeTables();
  const TDataVector old = VarLevelCounts;
  VarLevelCounts.resize(n, 0.0);
  const bool full = MethodHas("пълен факторен"), fraction = MethodHas("дробна реплика");
  for (int i = 0; i < n; ++i) {
    int32_t v = RoundedCell(LevelCountCells[i]);
    // The factorial family needs two levels, so an unreadable cell, 0 or 1 all become 2.
    if (full) v = v == MissingInt ? 2 : std::max(2, v);
    if (MethodHas("lptau")) v = 0;
    // A model of order 2 takes three levels, for example.
    if (Mixtures) v = ModelOrderMix + 1;
    // A refused count falls back to the previous one, and the cell is rewritten to show it. For
    // the random method 0 is accepted, meaning no fixed levels, but 1 is refused.
    const bool keep = v != MissingInt && v >= 0 && v <= MaxDoeLevels && v != 1 && (!fraction || v > 1);
    VarLevelCounts[i] = keep ? v : (i < static_cast<int>(old.size()) ? old[i] : 0.0);
    LevelCountCells[i] = vcl::FloatToStr(VarLevelCounts[i]);
  }
}

namespace {
TDataVector CodedLevels(double count) {
  TDataVector coded;
  if (count >= 2) {
    // Spreads the levels evenly over -1..1: a count of 3 gives step 1 and -1, 0, 1. The half step
    // added to the end keeps rounding from dropping the last level. Counts below 2 give a single 0
    // or nothing.
    const double s = 2.0 / (count - 1);
    for (double v = -1; v < 1 + s / 2; v += s) coded.push_back(v);
  } else {
    coded.assign(static_cast<size_t>(std::max(0.0, std::trunc(count))), 0.0);
  }
  return coded;
}
} // namespace

TDataVector TDoeWizard::TableLevels(int i) const {
  TDataVector levels;
  if (i < 0 || i >= static_cast<int>(LevelCells.size())) return levels;
  const TStringsVector &cells = LevelCells[i];
  for (size_t k = 0; k < cells.size() && k < MaxDoeLevels; ++k) {
    const std::string text = vcl::Trim(cells[k]);
    // The list ends at the first gap: "1", "", "3" gives just 1.
    if (text.empty() || !IsNumber(text)) break;
    levels.push_back(ParseCell(text));
  }
  const bool continuousAllowed = Mixtures || MethodHas("случаен") || MethodHas("lptau");
  // Methods that need discrete levels fall back to the two bounds when fewer than two were read. A
  // lone 0.5 between bounds -1 and 1 becomes -1, 1.
  if (!continuousAllowed && levels.size() < 2) levels = {LVars[i + 1], UVars[i + 1]};
  return levels;
}

void TDoeWizard::ReadLevelTable() {
  const int n = VariableCount();
  ResizeTables();
  VarLevels.assign(n, TDataVector());
  VarLevelCounts.resize(n, 0.0);
  VarCodedLevels.assign(n, TDataVector());
  for (int i = 0; i < n; ++i) {
    TStringsVector &cells = LevelCells[i];
    for (auto &c : cells)
      if (!IsNumber(vcl::Trim(c))) c.clear();
    VarLevels[i] = TableLevels(i);
    const TDataVector &levels = VarLevels[i];
    // The count follows the levels read, replacing whatever the count cell held. A newly typed
    // count must therefore pass through LevelCountEdited, which writes matching levels, before
    // this method runs.
    VarLevelCounts[i] = static_cast<double>(levels.size());
    VarCodedLevels[i] = CodedLevels(VarLevelCounts[i]);
    if (!levels.empty()) {
      // Levels can widen the bounds but do not narrow them: -1, 0, 2 turns -1..1 into -1..2.
      LVars[i + 1] = std::min(LVars[i + 1], *std::min_element(levels.begin(), levels.end()));
      UVars[i + 1] = std::max(UVars[i + 1], *std::max_element(levels.begin(), levels.end()));
    }
    BoundCells[i] = {vcl::FloatToStr(LVars[i + 1]), vcl::FloatToStr(UVars[i + 1])};
    LevelCountCells[i] = vcl::FloatToStr(VarLevelCounts[i]);
    cells.clear();
    for (double v : levels) cells.push_back(vcl::FloatToStr(v));
  }
  if (Mixtures && BoundsChanged) RefreshSimplexVertices();
}

void TDoeWizard::LevelCountEdited(int row) {
  const int n = VariableCount();
  if (row < 0 || row >= n) return;
  ResizeTables();
  std::string &cell = LevelCountCells[row];
  const int32_t c = RoundedCell(cell);
  // LPTau takes no levels. The random method may keep a count below 2 or an unreadable cell, while
  // the others are raised to 2. The upper limit written here must not exceed MaxDoeLevels, where
  // the loop below stops.
  if (MethodHas("lptau")) cell = "0";
  else if ((c == MissingInt || c < 2) && !MethodHas("случаен")) cell = "2";
  else if (c != MissingInt && c > MaxDoeLevels) cell = "20";
  const int32_t m = RoundedCell(cell);
  TStringsVector &levels = LevelCells[row];
  size_t written = 0;
  if (m != MissingInt && m > 1) {
    const double lo = LVars[row + 1], up = UVars[row + 1];
    const double s = std::fabs(lo - up) / (m - 1);
    levels.clear();
    // Each level is computed from the lower bound, so rounding errors do not add up, and the half
    // step admits the upper bound. Bounds -1..1 with a count of 5 give step 0.5 and -1, -0.5, 0,
    // 0.5, 1. The increment in the loop step leaves written equal to the number of levels stored.
    for (double v = lo; v < up + s / 2 && written < MaxDoeLevels; v = lo + s * static_cast<double>(++written))
      levels.push_back(vcl::FloatToStr(v));
    cell = std::to_string(m);
  }
  // Without a count above 1, written is still 0 and the row is emptied.
  levels.resize(written);
  // The row's bounds widen to the levels now in it. The other rows keep theirs: their level lists
  // as last read may be older than bounds typed since, and would put those bounds back.
  TDataVector values;
  for (const auto &t : levels) values.push_back(ParseCell(t));
  if (!values.empty()) {
    LVars[row + 1] = std::min(LVars[row + 1], *std::min_element(values.begin(), values.end()));
    UVars[row + 1] = std::max(UVars[row + 1], *std::max_element(values.begin(), values.end()));
  }
  BoundsChanged = true;
}

// Reads the level cells without rewriting them, unlike ReadLevelTable. A row that does not start
// with a number gets an empty level list but keeps its bounds and count; there is no fallback to
// the bounds.
void TDoeWizard::LevelsEdited() {
  const int n = VariableCount();
  ResizeTables();
  VarLevels.resize(n);
  VarLevelCounts.resize(n, 0.0);
  for (int i = 0; i < n; ++i) {
    TDataVector levels;
    for (size_t k = 0; k < LevelCells[i].size() && k < MaxDoeLevels && !vcl::Trim(LevelCells[i][k]).empty(); ++k) {
      const double v = ParseCell(LevelCells[i][k]);
      if (IsMissing(v)) break;
      levels.push_back(v);
    }
    VarLevels[i] = levels;
    if (levels.empty()) continue;
    LVars[i + 1] = std::min(LVars[i + 1], *std::min_element(levels.begin(), levels.end()));
    UVars[i + 1] = std::max(UVars[i + 1], *std::max_element(levels.begin(), levels.end()));
    BoundCells[i] = {vcl::Format("%5g", LVars[i + 1]), vcl::Format("%5g", UVars[i + 1])};
    VarLevelCounts[i] = static_cast<double>(levels.size());
    LevelCountCells[i] = std::to_string(levels.size());
  }
}

void TDoeWizard::BoundsEdited(int row) {
  // Must come first, because LevelCountEdited spaces the levels between the stored bounds. Bounds
  // 0..10 with a count of 3 then give 0, 5, 10, replacing levels typed by hand.
  ReadLimits();
  LevelCountEdited(row);
}

void TDoeWizard::LevelsFollowBounds() {
  const int n = VariableCount();
  ResizeTables();
  // Mixture components have no level table.
  if (!Mixtures) {
    VarLevels.assign(n, TDataVector());
    // Rebuilds the levels from the bounds before ReadLevelTable sees them; older levels outside
    // the new bounds would widen those bounds again.
    for (int i = 0; i < n; ++i) LevelCountEdited(i);
  }
  ReadLevelTable();
  ReadLevelCounts();
}

void TDoeWizard::RefreshSimplexVertices() {
  const int n = VariableCount();
  // Skips the unused entry 0 of the bounds, since the vertex routine receives one entry per
  // variable.
  TDataVector lower(LVars.begin() + 1, LVars.begin() + 1 + n), upper(UVars.begin() + 1, UVars.begin() + 1 + n);
  ComputeExtremeVertices(lower, upper, SimplexVertices);
  ++SimplexRevision;
  // Marks the vertices as current, so later table reads do not compute them again.
  BoundsChanged = false;
}

// ---- Method choice and reset -------------------------------------------------------------------

void TDoeWizard::ChooseMethod(int index) {
  // Set first, because the MethodHas tests below look at the new index.
  MethodIndex = index;
  if (MethodHas("случаен") || MethodHas("lptau")) {
    for (auto &row : LevelCells) row.clear();
    if (MethodHas("lptau"))
      for (auto &c : LevelCountCells) c = "0";
  } else if (MethodHas("пълен факторен")) {
    // Back from a method without levels: the factorial family needs two levels at least.
    ResizeTables();
    // all_of is true for an empty list, so a cleared row and a row of blank cells both receive two
    // levels at their bounds. Rows with some text are left for ReadLevelTable.
    for (int i = 0; i < VariableCount(); ++i)
      if (std::all_of(LevelCells[i].begin(), LevelCells[i].end(),
                      [](const std::string &t) { return vcl::Trim(t).empty(); })) {
        LevelCountCells[i] = "2";
        LevelCountEdited(i);
      }
    ReadLevelTable();
    ReadLevelCounts();
  }
  RefreshRunCount();
}

void TDoeWizard::ClearBoundsAndTables() {
  // Zeros mark the bounds as not set, and VariableCountChanged then fills in the defaults of the
  // family now active.
  std::fill(LVars.begin(), LVars.end(), 0.0);
  std::fill(UVars.begin(), UVars.end(), 0.0);
  LevelCells.clear();
  LevelCountCells.clear();
  BoundCells.clear();
  VariableCountChanged();
}

void TDoeWizard::ChooseMixtureMethod(int index) {
  MixtureMethodIndex = index;
  ClearBoundsAndTables();
  if (MethodHas("centroid:")) ModelOrderMix = NVarsMix;
}

void TDoeWizard::SetMixtures(bool on) {
  // Must change before the tables are cleared, since the default bounds and MethodHas depend on
  // it.
  Mixtures = on;
  Page = on ? TDoePage::MixtureMethod : TDoePage::Method;
  ClearBoundsAndTables();
  if (on) RefreshSimplexVertices();
}

// Returns to the starting values but keeps the chosen family and mixture method.
void TDoeWizard::Reset() {
  Page = Mixtures ? TDoePage::MixtureMethod : TDoePage::Method;
  MethodIndex = 0;
  Rotatable = Blocking = false;
  FractionIndex = 0;
  NVars = 3;
  NRuns = 25;
  CubeRepetitions = 1;
  CenterPoints = CenterPoints2 = StarRepetitions = 0;
  StarPointAlpha = "1";
  LevelCells.clear();
  LevelCountCells.clear();
  BoundCells.clear();
  BadBoundRows.clear();
  // Four entries are the unused entry 0 and three variables; their zeros let VariableCountChanged
  // set the default bounds.
  LVars.assign(4, 0.0);
  UVars.assign(4, 0.0);
  VarLevelCounts.clear();
  VariableCountChanged();
}
