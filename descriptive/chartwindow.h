#pragma once
// Widgets shared by the Pareto, scatter and correlation windows: the tree of attribute levels
// that shows and edits a chart's level filter, the three pages of a chart window with its two
// images, and the commands that change a chart's colours, fonts and pen widths.

#include "chartlooks.h"
#include "levelfilter.h"
#include "windowdialogs.h"

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class THistImage;

// The tree of a window's level filter (FillLevelTree of leveltree.h): one root per attribute,
// one checkable child per level. A change of a child's check state by the user reaches the
// window's handler; the marks the tree sets itself do not.
class TLevelTree {
public:
  // Binds the tree and the handler of a check-state change.
  void Bind(QTreeWidget *tree, QObject *context, std::function<void(QTreeWidgetItem *)> changed);
  // Fills the tree from the filter's attributes, every level checked; returns the level names of
  // all attributes joined.
  QString Build(const TStrataRows &filter);
  // The check marks of chart's filter.
  void Show(const TStrataRows &filter, int chart);
  // The attribute and the level of a level item; false for a root or no item.
  static bool LevelOf(const QTreeWidgetItem *item, int &attribute, int &level);

private:
  QTreeWidget *tree_ = nullptr;
};

// The pages "Обща" (TabSheet5 with Image1), "Разслояване" (TabSheet6 with Image2) and a third
// page (TabSheet7) of a chart window; a right click on an image pops up menu().
struct TChartPages {
  QTabWidget *PageControl2;
  QWidget *TabSheet5, *TabSheet6, *TabSheet7;
  THistImage *Image1, *Image2;
};
TChartPages BuildChartPages(QWidget *owner, const QString &thirdTitle, const std::function<QMenu *()> &menu);

// Commands of the colour, font and width menus: each returns true when it changed the look (a
// cancelled dialog changes nothing).
std::function<bool()> ColorCommand(const TWindowDialogs &dialogs, QColor &target);
std::function<bool()> FontCommand(const TWindowDialogs &dialogs, TFontLook &look);
std::function<bool()> WidthCommand(TPenLook &pen, int delta);
// Adds an item that runs change and, when it changed something, changed().
QAction *AddLookCommand(QMenu *menu, const QString &text, QObject *context, std::function<bool()> change,
                        std::function<void()> changed);

// The File menu of a chart window: the close and exit commands captioned closeText and exitText,
// and "&Запиши диаграмата" (SaveasBitmap1) and "&Отпечати диаграмата" (Print1) before the close.
void SetChartFileMenu(QMenu *fileMenu, const QString &closeText, const QString &exitText, QObject *context,
                      std::function<void()> save, std::function<void()> print);
