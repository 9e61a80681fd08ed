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

#include <QVariantList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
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

protected:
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
  QMenu *ProductMenu = nullptr;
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
