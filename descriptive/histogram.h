#pragma once
// Thistogram: the analysis window for histograms and process capability. It reads one data column
// (the first of DataColumns), optionally one subgroup column (the first of SubgroupColumns) and up
// to four attribute columns of the hidden analysis grid, and shows the general chart (page
// "Обща"), a grid of small charts each with its own choice of attribute levels (page
// "Разслояване"), the capability report of the chart computed last (page "Информация") and the
// settings with the Box-Cox tools (page "Настройки").
//
// The launcher sets AnalysisGrid, AttributeColumns, DataColumns, SubgroupColumns (variant arrays,
// entries 1..count) and the three counts, then calls Start. Without a data column or with more
// than four attribute columns Start draws nothing and schedules the window's deletion.
//
// The computation and drawing of one chart live in histdiagram.h, the exponent search in
// boxcoxsearch.h, the strata layout in stratalayout.h; this window gathers the inputs and shows
// the results.

#include "AnalysisWindow.h"
#include "histdiagram.h"
#include "leveltree.h"
#include "boxcoxcontrol.h"
#include "stratalayout.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A control that shows a QImage (the chart's bitmap) at its top-left corner and reports the mouse.
class THistImage : public QWidget {
  Q_OBJECT
public:
  explicit THistImage(QWidget *parent = nullptr);
  QImage Picture;
  std::function<void(QMouseEvent *)> OnMouseDown, OnMouseMove, OnDoubleClick;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};

class Thistogram : public TVariantListWindow {
  Q_OBJECT
public:
  explicit Thistogram(QWidget *parent = nullptr);

  // ---- Entry and core (data, strata, settings) -------------------------------------------------
  void Start() override;
  // Reads the rows of CurrentSet into the work table (then the Box-Cox step and FillInfo).
  void ExtractData();
  // The head of the information pop-up for CurrentSet.
  void FillInfo();
  // Redraws what CurrentSet calls for: the general chart or every small chart.
  void Stratification();
  // Check marks of the tree from LevelFilter for CurrentSet.
  void RadioClick();
  // One chart and its report into the cell (x0, y0, w x h) of image.
  void HistogramDiagram(QImage &image, int x0, int h, int w, int y0);
  void NotEnoughData(QImage &image, int x0, int h, int w, int y0);
  // A click on a level's check mark (toggles it, updates the filter, redraws when Ready).
  void TreeView1Click(QTreeWidgetItem *item);
  // A mouse press on the strata image at (x, y); rightButton for the pop-up button.
  void Image2MouseDown(int x, int y, bool rightButton);
  // The checks on leaving the settings page; returns AllowChange.
  bool PageControl2Changing();
  // The page change itself (after PageControl2Changing allowed it).
  void PageControl2Change();
  // Settings handlers.
  void LimClick();
  void EditNumberExit(QLineEdit *edit, const QString &fallback);
  void Edit6Exit();
  void Edit4Enter();
  void Edit4Exit();

  // ---- Box-Cox ---------------------------------------------------------------------------------
  void AutoButtonClick();
  void LambdaEditKeyUp();
  void AdvGlowButton4Click();
  void BoxCoxCheckBoxClick();
  void BCoffseteditExit();
  void LamCalcEditExit();
  void LamCalcResEditKeyUp();
  void AdvGlowButton1Click();
  void AdvGlowButton2Click();
  void AdvGlowButton3Click();
  void ToTableButtonClick();

  // ---- Looks, output, activation, layout -------------------------------------------------------
  void ReadIniFile();
  void WriteIniFile();
  void CopyChart();
  void SaveChart();
  void PrintChart();
  void ReportSelectAll();
  void ReportCopy();
  void ReportSave();
  void ReportPrint();
  void ReportFont();
  // Writes lines to fileName in code page 1251 through a temporary file; false on failure.
  static bool WriteReportFile(const QString &fileName, const QStringList &lines);
  void FormActivate() override;
  void Image1MouseMove(int x, int y);
  void FormResize();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

public:

  // ---- Dialogs (tests replace them) ------------------------------------------------------------
  // Save dialog (title, filter, default extension): the chosen file name, empty when cancelled.
  std::function<QString(const QString &title, const QString &filter, const QString &defaultExt)> ChooseSaveFile;
  // Print dialog over printer: true when confirmed.
  std::function<bool(QPrinter &printer)> ChoosePrinter;
  // Colour dialog: the chosen colour, an invalid QColor when cancelled.
  std::function<QColor(const QColor &initial)> ChooseColor;
  // Font dialog: true with font and colour changed when confirmed.
  std::function<bool(QFont &font, QColor &color)> ChooseFont;

  // ---- Fields ----------------------------------------------------------------------------------
  int DataRowCount = 0;
  // LevelFilter[set 1..200][attribute 1..AttributeCount][level 1..LevelCount]
  bool LevelKept(int set, int attribute, int level) const;
  void SetLevelKept(int set, int attribute, int level, bool kept);
  int LevelCount = 0;
  QString CurrentSet = QStringLiteral("1");
  QString SelectedSet = QStringLiteral("none");
  bool Ready = false, Selected = false, MarkSelection = false, RangeKnown = false;
  bool AutoClasses = true, AlignToLimits = false;
  double Lambda = 1, Shift = 0;
  double DataMin = 1e304, DataMax = -1e304;
  // The work table: value, subgroup number and hidden-grid row (1-based) of each kept row.
  std::vector<double> WorkValues, WorkSubgroups;
  std::vector<int> WorkRows;
  int ValueCount = 0;
  THistRecord Hist;
  // Hidden-grid rows of Hist.Data (the chart computed last).
  std::vector<int> HistRows;
  // Whether the last extraction applied the Box-Cox transform, and the Anderson-Darling statistic
  // and p-value of its transformed values (BoxCoxNormalityP).
  bool BoxCoxApplied = false;
  int BoxCoxDropped = 0;  // values the last transform could not give (undefined or out of range)
  double BoxCoxA2 = MissingValue, BoxCoxP = MissingValue;
  // The p-value the Box-Cox group shows and searches by: BoxCoxP with the transform, else Hist.ADp
  // (MissingValue when the chart computed last failed).
  double NormalityP() const;
  double ScaleMin = 0, ScaleMax = 0, BarStart = 0, PlotXMin = 0, XScale = 0, YScale = 0;
  TStrataLayout Layout;
  int SelectedColumn = 0, SelectedRow = 0;
  THistLooks Looks;
  // The information pop-up's text for the chart drawn last (also written to the shared pop-up).
  QStringList InfoLines;

  // ---- Controls ----------------------------------------------------------------------------------
  QTabWidget *PageControl2;
  QWidget *TabSheet5, *TabSheet6, *TabSheet1, *TabSheet7;
  THistImage *Image1, *Image2;
  QTextEdit *Memo1;
  QTreeWidget *TreeView1;
  QLabel *TreeLabel;
  QWidget *StatusBar1;
  QLabel *StatusPanel0, *StatusPanel1;
  QProgressBar *ProgressBar1;
  QGroupBox *LimitsBox;
  QCheckBox *LowLim, *UpLim;
  QLineEdit *Edit2, *Edit3, *Edit5;
  QCheckBox *GridBox, *NormalDistCurve, *BinAuto, *LimRecalc, *Cumulative, *NormalDistCurve2;
  QLineEdit *Edit4;
  QSpinBox *AdvSpinEdit1;
  QCheckBox *Shownsigma, *Show3sigma, *ShowNames;
  QLineEdit *Edit6;
  QCheckBox *BoxCoxCheckBox;
  QGroupBox *BoxCoxBox;
  QLineEdit *LambdaEdit, *BCoffsetedit, *LamCalcEdit, *LamCalcResEdit;
  QPushButton *AutoButton, *AdvGlowButton4, *AdvGlowButton1, *AdvGlowButton2, *AdvGlowButton3, *ToTableButton;
  QCheckBox *AutoScaleXCheckBox, *AutoScaleYCheckBox;
  QLineEdit *XminEdit, *XMaxEdit, *YMinEdit, *YMaxEdit;
  QGroupBox *StrataCountBox;
  QCheckBox *AutoStrata;
  QLineEdit *Edit8, *Edit10;
  QMenu *ImageMenu, *ReportMenu;
  // The Box-Cox tools shared with the normal-plot window.
  TBoxCoxController *BoxCox = nullptr;

private:
  struct TAttribute : TAttributeLevels {
    QTreeWidgetItem *Node = nullptr;
  };
  std::vector<TAttribute> attributes_;
  std::vector<char> levelFilter_;
  // The hidden grid read once (it does not change while the window lives): per data row
  // (index row - 1) its value and subgroup number (MissingValue when not a number) and per
  // attribute its level number (0 when the row's level is named nowhere).
  std::vector<double> rowValues_, rowGroups_;
  std::vector<std::vector<int>> rowLevels_;
  int dataColumn_ = 0, subgroupColumn_ = 0;
  // Cells the report counts as left out: texts below the column's first empty cell, and cells of
  // the rows the levels keep that are not numbers (the last extraction).
  long long belowBlank_ = 0, textCells_ = 0;
  int rememberedClassCount_ = 10;
  int lastPage_ = 0;
  bool pageGuard_ = false;
  bool started_ = false;
  bool treeGuard_ = false;
  bool chartComputed_ = false;
  QColor colorDialogLast_[3];

  void BuildControls();
  void BuildMenus();
  void AddLookCommands(QMenu *menu, bool withAccuracy);
  void LookChanged(bool writeIni = true);
  bool PickColor(int dialog, QColor &target);
  bool PickFont(THistFontLook &look);
  int LevelOfRow(const TAttribute &a, int row) const;
  THistSettings GatherSettings() const;
  QImage &CurrentImage();
  void UpdateBoxCoxCaption(bool fixed = false);
  void AfterExponentChange();
  void TransformedToEdit(QLineEdit *edit);
  void LayoutControls();
  void ApplyReport(const THistDiagramResult &result);
  void DrawSelectionRect(int column, int row);
};
