#pragma once
// TNormalPlot: the analysis window that shows one data column as a normal probability plot or as
// a time series (run chart). Both launchers ("normalplots" and "timeser") create it; the caption
// "Времеви ред" makes it a time series. The window keeps the rows whose attribute levels are
// checked in its level tree, sets aside cells that are not numbers, optionally replaces the
// values by group means (a subgroup column, or consecutive groups in time-series mode), applies
// the Box-Cox transformation (probability mode), places the points (normplotdata.h) and draws
// them (normplotdraw.h).
//
// The launcher checks the selection (exactly one data column), sets AnalysisGrid, the variant
// lists (entries 1..count) and counts, then calls Start.

#include "AnalysisWindow.h"
#include "boxcoxcontrol.h"
#include "leveltree.h"
#include "normplotdata.h"
#include "normplotdraw.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TNormalPlot : public TVariantListWindow {
  Q_OBJECT
public:
  explicit TNormalPlot(QWidget *parent = nullptr);

  void Start() override;
  // Reads, filters, groups, transforms and places the points of the whole data set.
  void ExtractData();
  // The plot into the rectangle (left, top, width x height) of image.
  void Scatter(QImage &image, int left, int top, int width, int height);
  void NotEnoughDataGr(QImage &image, int left, int top, int width, int height);
  // The one redraw of the window.
  void Stratification();
  void FillInfo();
  // A level's check mark changed (click or Space).
  void TreeView1Click(QTreeWidgetItem *item);
  void ComboBox2Change();
  // Box-Cox.
  void BoxCoxCheckBoxClick();
  void ToTableButtonClick();
  // Output.
  void Copy1Click();
  void SaveasBitmap1Click();
  void Print1Click();
  void FormActivate() override;

  // ---- Dialogs (tests replace them) ------------------------------------------------------------
  std::function<QString()> ChooseSaveFile;
  std::function<bool(QPrinter &)> ChoosePrinter;
  // The colour dialog: an invalid colour when cancelled (then nothing changes).
  std::function<QColor(const QColor &initial)> ChooseColor;
  std::function<bool(QFont &font)> ChooseFont;

  // ---- State -----------------------------------------------------------------------------------
  bool IsTimeSeries = false;
  int DataRowCount = 0;
  QString CurrentSet = QStringLiteral("1");
  double Lambda = 1, Shift = 0, DataMin = 1e304, DataMax = -1e304;
  bool Ready = false;
  TNormPlotPoints Placed;        // the points of the last extraction
  // Whether the last extraction applied the Box-Cox transform, and the Anderson-Darling statistic
  // and p-value of its points computed on BoxCoxScaledValues.
  bool BoxCoxApplied = false;
  int BoxCoxDropped = 0;  // values the last transform could not give (undefined or out of range)
  double BoxCoxA2 = MissingValue, BoxCoxP = MissingValue;
  std::vector<int> KeptRows;     // data rows (1-based) of the values of the last extraction
  std::vector<double> KeptKeys;  // their group keys
  TNormPlotRecord PlotRequest;   // the drawing request, refilled before each drawing
  TLevelFilter LevelFilter;
  // The information text: the level head and, at its end, the notice of the cells left out.
  QStringList InfoLines;

  // ---- Controls --------------------------------------------------------------------------------
  QTabWidget *PageControl1;
  QWidget *TabSheet1;
  class TPlotImage *Image1;
  QTreeWidget *TreeView1;
  QLabel *TreeLabel;
  QGroupBox *GroupBox2, *TimeSerGB, *BoxCoxBox;
  QComboBox *ComboBox2;
  QCheckBox *NormScale, *Grid, *ObservNumber, *BoxCoxCheckBox;
  QCheckBox *Grid1, *ShowSeries, *ShowSeriesCount, *InGroupsof;
  QSpinBox *AdvSpinEdit1;
  QLineEdit *LambdaEdit, *BCoffsetedit, *LamCalcEdit, *LamCalcResEdit;
  QPushButton *AutoButton, *ToTableButton;
  QLabel *StatusBar1;
  QMenu *PopupMenu1;
  TBoxCoxController *BoxCox;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  std::vector<TAttributeLevels> attributes_;
  std::vector<double> rowValues_, rowKeys_;
  std::vector<std::vector<int>> rowLevels_;
  int dataColumn_ = 0, subgroupColumn_ = 0;
  // What the information text counts as left out: the texts below the data column's first empty
  // cell, and of the rows the levels keep, those whose value (or group) is not a number (the
  // last extraction).
  long long belowBlank_ = 0, leftOutRows_ = 0;
  QColor lastColor_ = Qt::black;
  void BuildControls();
  void AddLookCommands(QMenu *menu, const char *symbolPrefix);
  bool PickColor(QColor &target);
  void PickPenColor(QPen &pen);
  void ChangePenWidth(QPen &pen, int delta);
  void PickFont(QFont &target);
  void LayoutControls();
};

// The control that shows the plot's bitmap.
class TPlotImage : public QWidget {
  Q_OBJECT
public:
  explicit TPlotImage(QWidget *parent = nullptr);
  QImage Picture;
  std::function<void()> OnDoubleClick;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};
