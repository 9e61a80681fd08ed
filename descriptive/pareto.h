#pragma once
// Tpareto: the Pareto analysis window. Every chosen subgroup and data column of the hidden
// analysis grid is one category, its value the sum of its cells over the rows that pass the
// attribute filter. Page "Обща" shows the large diagram of chart 1, page "Разслояване" a grid of
// small diagrams (charts 2, 3, ..), each with a filter of its own, and the legend cell; page
// "Настройки" holds the display settings. The tree of attribute levels edits the filter of the
// current chart; a double click on a diagram writes its table into the information pop-up.
//
// The launcher sets AnalysisGrid, the three column lists (variant arrays 1..count) and their
// counts with ActiveChart at 1251, sets ActiveChart to 1 and calls Start. With fewer than two
// category columns Start schedules the window's deletion.
//
// Data and drawing are paretodiagram.h, the strata grid stratalayout.h, the filter levelfilter.h.

#include "AnalysisWindow.h"
#include "chartwindow.h"
#include "levelfilter.h"
#include "paretodiagram.h"
#include "stratalayout.h"
#include "windowdialogs.h"

#include <QImage>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class THistImage;

class Tpareto : public TVariantListWindow {
  Q_OBJECT
public:
  explicit Tpareto(QWidget *parent = nullptr);

  // Chart numbers of ActiveChart besides 1 (the large diagram) and 2.. (a small diagram).
  static constexpr int kNoChartSelected = 1250;
  static constexpr int kBeingFilled = 1251;

  void Start() override;
  // The category sums of ActiveChart (nothing while no chart is selected).
  void ExtractData();
  // The diagram of ActiveChart, or the legend cell, into the rectangle of image.
  void ParetoDiagram(QImage &image, int left, int top, int width, int height);
  // Redraws the current page: the large diagram, or every small diagram and the legend.
  void Stratification();
  void FormResize();
  // Whether the page may change (the manual Y maximum must be a number of at least 1).
  bool PageControl2Changing();
  void PageControl2Change();
  void Image2MouseDown(int x, int y);
  void RadioClick();
  void TreeView1Click(QTreeWidgetItem *item);
  // The information pop-up's text for ActiveChart.
  QStringList FillInfo();
  void Print1Click();
  void Copy1Click();
  void SaveasBitmap1Click();
  void FormActivate() override;

  TWindowDialogs Dialogs;
  int ActiveChart = kBeingFilled;
  int SourceRows = 0;
  // The categories of the large diagram in the order drawn (set while chart 1 is drawn).
  std::vector<std::string> CategoryNames;
  // The sums of ActiveChart (ParetoTable row 1) and its non-numeric cells, per category.
  std::vector<double> ChartValues;
  std::vector<long long> SkippedCells;
  // Per category, the texts of its column below the rows read (the first category column's first
  // empty cell ends them) and of the data window's column below its first empty cell.
  std::vector<long long> CellsBelowRows;
  TStrataRows LevelFilter;
  TLevelTree LevelTree;
  TParetoLooks Looks;
  TStrataLayout Layout;
  int SelectedColumn = 0, SelectedRow = 0;
  bool Highlighted = false, RedrawOnFilter = false;
  TParetoDiagramResult LastDiagram;

  QTabWidget *PageControl2;
  QWidget *TabSheet5, *TabSheet6, *TabSheet7;
  THistImage *Image1, *Image2;
  QTreeWidget *TreeView1;
  QLabel *TreeLabel;
  QCheckBox *ShowNames, *gr3box, *AutoScaleYCheckBox, *ShowCountXAxis, *ShowPercentageXAxis, *ShowPerAccXAxis;
  QLineEdit *Edit10, *Edit8, *YMaxEdit;
  QMenu *ImageMenu;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  TParetoData data_;
  bool started_ = false, pageGuard_ = false, drawing_ = false;
  int lastPage_ = 0;
  void BuildControls();
  void BuildMenus();
  void AddLookCommands(QMenu *menu);
  void LookChanged();
  bool IsLegendCell(int chart) const { return chart == Layout.Columns * Layout.Rows + 1 && chart != 1; }
  void DrawCell(int column, int row);
  void InvertCellOf(int column, int row);
  QImage &CurrentPicture();
  void ShowInfo();
};
