#pragma once
// TDataform: the data window - a spreadsheet of typed columns on a data tab.
//
// The window gathers and shows; the table (TDataTable), its documents (datadocs.h), the undo
// store (undo.h), the hidden analysis grid (analysislaunch.h) and the model import
// (modelhandoff.h) are widget-free. Every change of the table goes through SaveUndo first.
//
// Controls (objectName): the grid "Odata", the formula bar "FormulaBar" with its label
// "FormulaLabel" and the buttons "OK", "Преизчисли" and the two-state "Покажи формули", the
// upper status bar "StatusBar1" (hover text) and the lower one "StatusBar2" (panel 0
// "променен", panel 1 "Маркиране", panel 2 the newest undo step), with "RecalcPanel" showing
// kNeedsRecalculationText while formulas wait for "Преизчисли" (a formula entered is computed
// at once; the formulas that depend on changed cells are not).
//
// On a data tab the window serves the main window through IDataWindow (datawindow.h): its menu
// "MainMenu1" (a hidden menu bar the main window merges), the close question, activation (which
// points the main toolbar and the statistics menu at this window) and the document commands.
//
// Analyses start here (dataformlaunch.cpp): one launch routine over a table with one row per
// command (key, count condition, tab title, caption, name, window class). Each launch asks for
// the columns (SelectColumnsHook), builds the hidden analysis grid, makes a tab owned by this
// window (TMainForm::AddNewTab), hands the window the grid and the lists and runs its Start.
//
// Cells are coloured and aligned by their column's kind; hovering a cell describes it in the
// upper status bar; the lower status bar's context menu "UndoList" lists the undo steps.

#include "analysislaunch.h"
#include "datawindow.h"
#include "datatable.h"
#include "shellhost.h"
#include "undo.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oxgrid {
class GridView;
}

class QMenu;
class QMenuBar;
class QPrinter;
class TAnalysisWindow;
class TOrvexMathsLib;

// The save dialog's filters in order: filter index k (1-based) writes the extension of entry k.
// The status text while the table needs recalculating.
inline constexpr const char *kNeedsRecalculationText = "Нужно е преизчисляване";

struct TSaveFilter {
  const char *Text;      // as the dialog shows it
  const char *Extension; // without the point
};
const std::vector<TSaveFilter> &SaveDialogFilters();
// Whether a document is saved in a format of that extension (without the point, any case): the
// filters' extensions and "html".
bool IsSavedExtension(const QString &extension);
// The file a save writes for the name confirmed in the save dialog under the filter
// filterIndex (1-based): the name itself when its own extension (after the last "." of its
// name) is one the window saves (IsSavedExtension), whatever the filter, so that "doc.txt"
// typed under the ".oxl" filter writes doc.txt; otherwise the name with the filter's extension
// added ("Проба 1.5" gives "Проба 1.5.oxl"). Unchanged for an unknown index.
QString ExtensionForFilterIndex(const QString &fileName, int filterIndex);
// The name the save dialog offers for a window's caption under the filter filterIndex: the
// caption with the filter's extension in place of its own when that is one the window saves
// ("data.csv" gives "data.oxl"), else added ("Таблица - 1" gives "Таблица - 1.oxl").
QString OfferedSaveName(const QString &caption, int filterIndex);

class TDataform : public QWidget, public IDataWindow, public IDataWriteTarget {
  Q_OBJECT
public:
  explicit TDataform(QWidget *parent = nullptr);
  ~TDataform() override;

  // IDataWindow.
  QWidget *Widget() override { return this; }
  // Asks "Модифициран файл" while the table is changed: "Да" saves (SaveClick) and closes only
  // when the save succeeded, "Не" closes, "Обратно" stays open.
  bool CanClose() override;
  bool Closing() const override { return closing_; }
  bool Busy() const override;
  void CloseAfterWork() override;
  void StopWork() override { table_.StopWork(); }
  // Sets the help page and arms the model import (Timer1Timer).
  void FormActivate() override;
  void FormResize() override {}
  QString DocumentName() const override { return documentName_; }
  void SetDocumentName(const QString &name) override { documentName_ = name; }
  bool OpenDataFile(const QString &fileName, QString &message) override;
  bool HoldsFile(const QString &fileName) const override;
  // The same, showing its message itself (ShowMessage) once the open is over.
  bool OpenDataFile(const QString &fileName);
  QString ChooseDocumentToOpen() override;

  // The window's save command: writes to the document's file when it is a native document
  // (".oxl", ".oxt"), otherwise asks for a name (ChooseSaveFileName). False when the user
  // cancelled or the save failed (the message says why; the table stays as it was). A file that
  // another program changed since the document was read or saved is not written over without a
  // question (SaveTo); the file is the very one the document names, also when its name is not
  // UTF-8.
  bool SaveClick();
  // "Запиши под друго име ...": always asks for the name (a name without an extension the window
  // saves is saved as ".oxl", asking before a file of that name is replaced). After a save under
  // a new name the window, its tab, the analysis tabs named after the document and the main
  // window's caption show the new name at once.
  bool SaveAsClick();

  // The file dialogs of the open and save commands (default: QFileDialog; the save dialog is
  // RunSaveDialog); an empty name means cancelled.
  std::function<QString()> ChooseOpenFileName;
  std::function<QString()> ChooseSaveFileName;
  // The save dialog "SaveDialog1": every format the window writes (SaveDialogFilters); it opens
  // in the document's folder (a new table's in the dialog's own) with the name the preset filter
  // writes (OfferedSaveName). The file written is ExtensionForFilterIndex of the confirmed name;
  // when it exists the user is asked about it by name (MayReplaceFile), and "No" goes back to
  // the dialog. Empty when cancelled.
  QString RunSaveDialog();

  // The window's menu, merged into the main window while its tab is active.
  QMenuBar *MainMenu1 = nullptr;

  ox::TDataTable &Table() override { return table_; }
  ox::TUndoStore &UndoStore() { return undo_; }
  oxgrid::GridView *GridView() const { return view_; }

  // Stores an undo step for rows a..b, columns c..d (grid coordinates) before a change.
  void SaveUndo(const std::string &action, int a, int b, int c, int d) override;
  // Undoes the newest step; StepUndo(n) undoes back to step n.
  void Undo();
  void StepUndo(int number);
  // Names the unnamed columns (after a writer grew the grid).
  void SetFixedText() override;
  void CollectAttributeLevels(int col) { table_.CollectAttributeLevels(col); }

  // Reads a document into this window's table, the current folder left as it is (messages
  // through ShowMessage, once the load is over); false on failure, with the table unchanged. The
  // opened table starts without undo steps. The load is a document transition
  // (TDocumentTransition): automation calls and model imports wait for its end, and MODEL does
  // not evaluate meanwhile (the table's MODEL cells are computed once it is over).
  bool OpenDataFile(const std::string &path);
  // Called whenever a load lets events through (before they are processed); may be empty.
  std::function<void()> LoadEventsHook;
  // Saves in the format of the extension; informational notes and errors through ShowMessage.
  bool Save(const std::string &path);

  // Imports the pending models of the hand-off queue and the hand-off files of the current
  // folder (armed by every activation). While a document is in transition the import waits for
  // its end and then goes into the current data window (the opened document's).
  void Timer1Timer();
  // The clock of the import's progress window (milliseconds from any origin; a monotonic one when
  // empty): the window shows once the import has taken kImportWindowDelayMs by it.
  std::function<qint64()> ImportClock;
  static constexpr qint64 kImportWindowDelayMs = 500;

  // The message helper (defaults to the workbench's ShowMessage, msgbox.h).
  std::function<void(const std::string &)> ShowMessage;

  bool Changed() const override { return table_.Changed; }
  // Sets Changed and shows it in the lower status bar.
  void MarkChanged();
  // IDataWriteTarget: MarkChanged and a fresh view of the table.
  void MarkChangedAndRefresh() override;
  // The same after a write from outside the window (automation) while the user may be typing:
  // new texts and a table grown at its end reach the view without a reset, so that an open cell
  // editor stays with its text; the edit field above the grid keeps a text typed into it.
  void MarkChangedAfterOutsideWrite();

  // The hidden grid of the last analysis launch (held by its window, freed with it).
  std::weak_ptr<oxgrid::GridData> LastAnalysisGrid;
  ox::TAnalysisCounters Counters;
  // The plot requested by the last surface command ("2dbutton", "tributton", "3dbutton").
  QString PlotKind;

  // ---- Analysis launch (dataformlaunch.cpp) ---------------------------------------------------
  // The column selection of a launch: key, the table; out the three lists of 1-based table
  // columns and their counts (all empty and 0 when cancelled). Default: the dialog (SelectColumns).
  using TSelectColumns = std::function<void(const std::string &key, const ox::TDataTable &table, std::vector<int> &a,
                                            std::vector<int> &b, std::vector<int> &c, int &na, int &nb, int &nc)>;
  TSelectColumns SelectColumnsHook;
  // Shows a shared dialog modally (default: exec()).
  std::function<void(QDialog *)> ShowModal;

  // Launches the analysis of a key of the launcher table ("ANOVA", "pareto", "razsejvane",
  // "Interpol", "histogram", "conchc", "rr", "conchp", "agreement", "proportions", "contingen",
  // "correlations", "stat", "regression", "normalplots", "timeser", "krig"). Returns the window
  // made, or null when the counts did not meet the command's condition (nothing shown) or a
  // message stopped it. Needs the main window (MainForm).
  TAnalysisWindow *LaunchAnalysis(const std::string &key);
  // The optimisation command (key "optim"): models of the chosen columns, optional user data.
  TAnalysisWindow *OptimButtonClick();
  // The three surface commands (key "contplots3d"), told apart by the sender's name:
  // "ContourButton"/"ContFormMenuItem", "TrianglePlotBarButton"/"TriangleMenuItem",
  // "Cont3dButton"/"Cont3dForm".
  TAnalysisWindow *SurfaceLaunch(const QString &senderName);
  // The process-dynamics builder (key "procdyn"; no tab).
  void StabButtonClick();
  // The distribution calculator and the random-number dialog (shown modally).
  void DistButtonClick();
  void RandButtonClick();

  // ---- Cells, status bars, column properties ------------------------------------------------
  // The upper status bar's text for the cell under the mouse (grid coordinates); "" for
  // column 0 or outside the grid.
  QString HoverText(int col, int row) const;
  // Selects the used block (columns 1.., rows 2.. up to the last used ones); nothing when empty.
  void SelectUsedBlock();
  // The column-properties command for the current column (>= 1): undo step, dialog, changed or
  // the step taken back.
  void ColPropEditButtonClick();
  // Widens the columns of the used block to their texts (never narrower).
  void FitColumnWidths();
  // The context menu of the lower status bar: one entry per undo step, newest last.
  QMenu *UndoList = nullptr;

  // The workbench's own formula functions (CODE ... MODEL), bound to this table's engine.
  std::unique_ptr<TOrvexMathsLib> OrvexMathsLib1;
  // Shows a text in the upper status bar (the formula functions' diagnostics).
  void ShowStatusText(const QString &text);

  // Records an analysis tab made by this window's launch (its captions follow the document).
  void AdoptAnalysisTab(QWidget *tab) { analysisTabs_.emplace_back(tab); }

  // ---- Editing tools (dataformedit.cpp) -------------------------------------------------------
  // The edit menu "&Редакция", the grid's context menu GridPopup and the toolbar buttons run
  // these; each stores its undo step, marks the table changed and moves the focus as the
  // command says. Selections are the grid's selected block (the current cell when none).
  void CopyWithFormulasClick();
  void CopyWithoutFormulasClick();
  void PasteClick();
  void CutClick();
  void DeleteClick();
  // "Размножи копираното, започвайки от тук": asks for the count ("Повтори копираното").
  void ReplicateClick();
  void InsertColumnsBeforeClick();
  void InsertColumnsAfterClick();
  void RemoveColumnsClick();
  void DeleteRowsClick();
  void InsertRowsAboveClick();
  void InsertRowsBelowClick();
  void ClearColumnsClick();
  // Asks "Транспониране върху съществуващи данни?" when the image covers other data.
  void TransposeClick();
  // The find and replace dialogs of this window (modeless, kept).
  void FindClick();
  void ReplaceClick();
  // "Копирай настройките от друга колона": the next mouse release on a column (>= 1) copies
  // that column's settings onto the column current now, then opens its properties.
  void CopySettingsClick();
  void CopySettingsFrom(int clickedCol);
  bool CopySettingsPending = false;
  // The filter: its menu FilterMenu ("Активен", "Добави условие", "Изтрий всички", the
  // conditions), the conditions' texts and the filter of the grid they make.
  void FilterButtonClick();
  void AddFilterCondition();
  void DeleteFilterCondition(int index);
  void DeleteAllFilterConditions();
  void ToggleFilterActive();
  // Applies the conditions; a condition that does not read is named in a message and dropped.
  void ApplyFilter();
  QStringList FilterConditions;
  QMenu *FilterMenu = nullptr;
  // "Сортиране": the sort dialog on a copy of the selected block.
  void SortingClick();
  // "&Отпечати данните": the printer (ChoosePrinter), then the text printout.
  void PrintClick();
  // Asks for the printer (default: the print dialog); false when the user cancelled.
  std::function<bool(QPrinter &)> ChoosePrinter;
  // "Избор на функция": the function chooser for the current cell.
  void FunctionClick();
  // "Въвеждане на модел": the model editor for the current column.
  void ModPropButtonClick();
  // "Форматирай клипборда": the clipboard viewer (created on first use).
  void FormatClipboardClick();
  // A fresh view of the table after a change of its size, names or layout. The current cell
  // and the selection stay where they were (the next command and the formula bar act there).
  void ResetView();
  // The texts of the selection an auto-fill is about to change ([column][row] from its top
  // left cell), taken by the grid's fill handle and stored as the step "автоматично
  // запълване" once the fill is done; empty otherwise.
  std::vector<std::vector<std::string>> FillSnapshot;
  // Writes a cell as the user would (undo step "въвеждане ", changed, shown).
  void WriteCellText(int col, int row, const QString &text);
  QMenu *GridPopup = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool recalculationDue_ = false;  // a recalculation waits for the end of a document's open
  void BuildEditMenu(QMenu *edit);
  void BindEditButtons();
  // After a command: the view follows the table, the status shows the change, the focus moves.
  void AfterEdit(int focusCol, int focusRow);
  void RebuildFilterMenu();
  QPointer<QDialog> findDialog_, replaceDialog_;
  int copySettingsTarget_ = 0;
  QAction *filterActive_ = nullptr;
  bool filterOn_ = false;
  void BuildMenu();
  void SetupCellLooks();
  bool UnlistedLevel(int col, int row) const;
  void NoteCellWidth(int col, int row);
  void ApplyPendingWidths();
  void StepUndoFromCaption(const QString &caption);
  // After an undo: the filter active now applied again when a step undone was taken under
  // another, and a fresh view.
  void AfterUndo();
  void BindToolbar();
  void RefreshUndoList();
  void FollowButtons();
  void UpdateCaptionsAfterSave(const QString &path);
  // Adds an opened or saved document to the recent-files list and refreshes the menu entry.
  void RememberRecentFile(const QString &path);
  // After an open: with "ChangeDefDirOnFileOpen" 1 (the default, also without a settings file)
  // the document's folder becomes the working folder and is written as "DefaultDir".
  void FollowDocumentFolder(const QString &fileName);
  // The load of OpenDataFile, inside the caller's document transition: reads the document (its
  // progress lets events through), puts the table in place, clears the undo steps. message
  // receives why it failed, or what the document left out.
  bool LoadDocument(const std::string &path, std::string &message);
  // Saves to path (its bytes). Before a file is written over: a file that another program
  // changed since the document was read or saved there (ox::ChangedOutside) is kept unless the user
  // answers "Запиши върху него" ("Запиши под друго име" goes to the save dialog, "Откажи" saves
  // nothing); any other file there, unless replaceAgreed (the save dialog asked), only after the
  // question that names it (MayReplaceFile).
  bool SaveTo(const std::string &path, bool replaceAgreed);
  void RefreshStatus();
  void ReloadView();
  void ApplyFormulaBar();
  void CellEdited(int col, int row, const QString &oldText);

  ox::TDataTable table_;
  ox::TUndoStore undo_;
  // The sort dialog's columns of the last sort, emptied: the next sort's copy of the block is
  // written into them (SortingClick).
  std::vector<std::vector<oxgrid::CellText>> sortSpare_;
  oxgrid::GridView *view_ = nullptr;
  QLineEdit *formulaBar_ = nullptr;
  QLabel *formulaLabel_ = nullptr;
  QPushButton *showFormulas_ = nullptr;
  QLabel *hover_ = nullptr;
  QLabel *panelChanged_ = nullptr, *panelMark_ = nullptr, *panelUndo_ = nullptr, *panelRecalc_ = nullptr;
  QString formulaBarStartText_;
  QString documentName_;
  bool closing_ = false;
  // The close question is up (a second close asked meanwhile is refused).
  bool askingToClose_ = false;
  // A close asked while busy, made once the work has returned (CloseAfterWork, WorkDone).
  bool closeAfterWork_ = false;
  // The table's computations or the script have returned: a close that waited is made, from the
  // event loop, once no work and no dialog is left (CloseAfterWorkNow).
  void WorkDone();
  void CloseAfterWorkNow();
  // Columns to widen after a paint (grid column -> width), applied once the paint is over.
  std::map<int, int> pendingWidths_;
  std::vector<QPointer<QWidget>> analysisTabs_;
  QAction *undoItem_ = nullptr;
  QMenu *statMenu_ = nullptr;
};
