#pragma once
// The base of every analysis window on a tab: the fields the data window's launcher sets before
// Start, the window's menu MainMenu1 (merged into the main window while its tab is active) with
// the File menu ("&Нов", "&Отвори", the recent files "Отваряни файлове ... ", "&Затвори",
// "Настройка на принтера ...", "&Изход от Orvexia"; windows rename and add items) and the product
// menu "Orvexia" (About, Update), which stays the last menu of the bar (AddMenu), and the
// activation the main window runs when the tab becomes active.
//
// Column lists come in three shapes, fixed per window class: "variant arrays" are QVariantList
// with the column numbers of AnalysisGrid at entries 1..count (entry 0 unused); "fixed arrays"
// hold up to 200 column numbers from index 0; "dynamic arrays" are vectors of count + 1 entries
// used from index 1.

#include "GridData.h"
#include "tablework.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCloseEvent;
class QLabel;
class QMenu;
class TComputation;
class QMenuBar;

class TAnalysisWindow : public QWidget {
  Q_OBJECT
public:
  explicit TAnalysisWindow(QWidget *parent, const QString &caption);

  // Runs the analysis on the fields the launcher set; returns nothing the launcher relies on.
  // A window that cannot run on its input schedules its own deletion (deleteLater), never
  // deletes itself inside Start.
  virtual void Start() {}
  // The Close command of the window's File menu: closes the active tab after 1 ms.
  void CloseClick();

  // The hidden analysis grid (column 0 empty, row 0 the descriptors); shared with the launcher,
  // kept alive as long as the window.
  std::shared_ptr<oxgrid::GridData> AnalysisGrid;
  int AttributeCount = 0, DataCount = 0, SubgroupCount = 0;
  // For each column of AnalysisGrid (index = its number), the cells of the data window's column
  // below its first empty cell that hold a text: the analysis grid ends at that cell, and a
  // window that reports on its data says how many it left out (LeftOutNotice). Empty when the
  // launcher gave none.
  std::vector<int> CellsBelowBlank;
  // The cells of column that hold a text and that an analysis reading its rows 1..rows leaves
  // out: those of AnalysisGrid below row rows and those CellsBelowBlank counted in the data
  // window. rows ends at the column's first empty cell (or at that of the column that ends the
  // rows read). For LeftOutNotice and LeftOutRowsNotice.
  int CellsLeftBelow(int column, int rows) const;
  // The same for a grid of the window's other than AnalysisGrid, with the launcher's counts for it.
  static int CellsLeftBelow(const oxgrid::GridData *grid, const std::vector<int> &belowBlank, int column, int rows);
  QMenuBar *MainMenu1;
  // The window's help page name (a file of the installation's help folder), set into the main
  // window's help page on activation; empty for a window without a page.
  QString HelpPageName;

  // Activation by the main window's menu merge; the base points the help page at HelpPageName
  // (an empty name clears it).
  virtual void FormActivate();

  // The computations of the table the window was launched from (the launcher sets it; empty for a
  // window of no table): the window's own computations count among them (TComputation).
  ox::TTableWorkHandle OwnerWork;
  // Whether a computation of the window runs (TComputation).
  bool Computing() const { return !computations_.empty(); }

protected:
  // A close asked while the window computes (its tab's close button, its Close command, the
  // program's close) stops the computations and is made again once the last has returned: the
  // window's tab is shown and closed then, a window of its own closes. Other closes go through.
  // A window that handles its close itself calls this at its end.
  void closeEvent(QCloseEvent *event) override;
  // The File menu, for windows that add their own entries to it.
  QMenu *FileMenu = nullptr;
  // A menu of the window's own, placed on the bar before the product menu "Orvexia".
  QMenu *AddMenu(const QString &title);
  // Moves the File menu's close item just before the exit item (after the printer set-up), for
  // the windows whose File menu ends "... printer set-up, close, exit"; call it once the window's
  // own items are in.
  void PlaceCloseBeforeExit();
  // Fills the window with the note that its analysis is not part of this build.
  void ShowNotAvailable();
  QLabel *NotAvailableLabel = nullptr;

private:
  friend class TComputation;
  QMenu *ProductMenu = nullptr;
  std::vector<TComputation *> computations_;
  bool closeAfterComputation_ = false;
  // The last computation has returned: the close asked meanwhile is made, from the event loop.
  void ComputationsEnded();
};

// A computation of an analysis window for the life of the scope, one that lets events through: it
// says so to the window's tab and to the table the window was launched from. The window has the
// property "Busy" (its tab's close, and the program's close, ask it to close instead of freeing
// it; the close stops the computation and waits for it, closeEvent), and the table counts it as
// its own work (ox::TTableWork on OwnerWork: the table's close stops it and waits for it). stop
// sets the flag the computation polls; what runs within the scope also hears
// ox::TTableWork::StopAsked(). Scopes nest.
class TComputation {
public:
  TComputation(TAnalysisWindow &window, std::function<void()> stop);
  ~TComputation();
  TComputation(const TComputation &) = delete;
  TComputation &operator=(const TComputation &) = delete;
  void Stop() { work_.Stop(); }
  bool Stopped() const { return work_.Stopped(); }

private:
  QPointer<TAnalysisWindow> window_;
  ox::TTableWork work_;
};

// Windows whose lists are variant arrays 1..count.
class TVariantListWindow : public TAnalysisWindow {
  Q_OBJECT
public:
  using TAnalysisWindow::TAnalysisWindow;
  QVariantList AttributeColumns, DataColumns, SubgroupColumns;
};

// Windows whose lists are fixed integer arrays of capacity 200, filled from index 0.
class TFixedListWindow : public TAnalysisWindow {
  Q_OBJECT
public:
  using TAnalysisWindow::TAnalysisWindow;
  std::array<int, 200> AttributeColumns{}, DataColumns{}, SubgroupColumns{};
};

// Windows whose lists are dynamic integer arrays used from index 1.
class TDynamicListWindow : public TAnalysisWindow {
  Q_OBJECT
public:
  using TAnalysisWindow::TAnalysisWindow;
  std::vector<int> AttributeColumns, DataColumns, SubgroupColumns;
};

// The text an analysis window without a body shows on its tab.
inline constexpr const char *kNotAvailableText = "Този анализ все още не е наличен.";
