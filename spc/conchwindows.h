#pragma once
// The three process-control windows: TConch (control charts of measured values), TConchp
// (attribute control charts) and TRR (gauge repeatability and reproducibility). They share one
// frame, TSpcWindow: the pages "Обща" (the general chart on Image1), "Разслояване" (a grid of
// strata charts on Image2, each cell a diagram with a level selection of its own), "Настройки"
// and, for TRR, "Информация" (the report); the attribute tree, the chart-type box, the checks
// made before the page changes, the look of the charts and their menus, print, copy and save.
// Each window fills in what differs: its settings page, its checks and the drawing of one
// diagram through the GUI-free computation (Conch.h, Conchp.h, RR.h) and ConchGraph.
//
// The launcher sets AnalysisGrid, the column lists (variant arrays, entries 1..count) and the
// counts, then calls Start. Column lists that do not fit leave the window empty (Start never
// deletes the window; the launcher validates the lists before).

#include "AnalysisWindow.h"
#include "Conch.h"
#include "Conchp.h"
#include "RR.h"
#include "conchgraph.h"
#include "spcframe.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QScrollBar;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// A control that shows its picture at the top-left corner and reports the mouse.
class TSpcImage : public QWidget {
  Q_OBJECT
public:
  explicit TSpcImage(QWidget *parent = nullptr);
  QImage Picture;
  std::function<void(QMouseEvent *)> OnMouseDown, OnMouseMove, OnDoubleClick;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// The read-only view of an analysis grid for the computations (row 0 the descriptors).
class TGridSpcTable : public TSpcTable {
public:
  explicit TGridSpcTable(std::shared_ptr<oxgrid::GridData> grid) : grid_(std::move(grid)) {}
  int ColCount() const override;
  int RowCount() const override;
  int FixedRows() const override { return 1; }
  std::string Cell(int col, int row) const override;

private:
  std::shared_ptr<oxgrid::GridData> grid_;
};

// What differs between the three windows in the frame.
struct TSpcWindowConfig {
  QStringList ChartTypes;
  int NoCellDiagram = 1250;       // the strata page without a selected cell
  int ColumnDivisor = 350;        // strata grid: pixels per automatic column
  int RowDivisor = 250, DoubleChartRowDivisor = 300;
  QString HelpPage;
  QString SaveHint, PrintHint, CopyHint;
  QString SaveItem, PrintItem, CloseItem, CopyItem;
  QString LookMenu = QStringLiteral("Цвят/шрифт/дебелина");
  QString PopupLookMenu = QStringLiteral("Цвят/шрифт/дебелина");
  bool HasTolerance = false;      // the "Толерансни граници" look submenu
  bool HasUpdateItem = false;
  bool RecentFilesItem = false;
  bool ReportPage = false;        // the fourth page "Информация"
  QString StrataGroupCaption = QStringLiteral("Брой диаграми при разслояване");
  QString ShowNamesCaption = QStringLiteral("Показвай имената на признаците");
};

class TSpcWindow : public TVariantListWindow {
  Q_OBJECT
public:
  TSpcWindow(QWidget *parent, const QString &caption, TSpcWindowConfig config);

  // ---- Frame -------------------------------------------------------------------------------
  // Redraws the current view: the general chart, or every cell of the strata grid.
  void Stratification();
  // The checks before the page changes: false (with the messages shown) keeps the page.
  bool PageControl2Changing();
  void PageControl2Change();
  // Moves to page index through the checks (what a click on a tab does).
  bool GoToPage(int index);
  // The level checks of CurrentDiagram into the tree.
  void RadioClick();
  // Toggles a level node's check and redraws the diagram concerned.
  void TreeView1Click(QTreeWidgetItem *item);
  // Selects (or deselects) the strata cell under (x, y) of Image2.
  void Image2MouseDown(int x, int y, bool rightButton);
  void Image1MouseMove(int x, int y);
  void FormResize();
  void FormActivate() override;

  // ---- Commands ----------------------------------------------------------------------------
  void Print1Click();
  void Copy1Click();
  void SaveasBitmap1Click();
  // The picture of the current view (Image1 for the general chart and the report page, else
  // Image2), drawn without the selection mark.
  QImage &CurrentPicture();

  // ---- Look --------------------------------------------------------------------------------
  enum class TLookPen { Series, Axes, CenterLine, Limits, Tolerance };
  void PenColor(TLookPen pen);
  void SeriesFillColor();
  void PenWidth(TLookPen pen, int delta);
  void PointSizeStep(int delta);
  enum class TLookFont { Axes, Limits, Tolerance, Other };
  void LookFont(TLookFont font);
  TConchLooks Looks;

  // ---- Dialogs (tests replace them) ------------------------------------------------------
  std::function<QString(const QString &title, const QString &filter, const QString &defaultExt)> ChooseSaveFile;
  std::function<bool(QPrinter &printer)> ChoosePrinter;
  std::function<QColor(const QColor &initial)> ChooseColor;
  std::function<bool(QFont &font, QColor &color)> ChooseFont;

  // ---- State -------------------------------------------------------------------------------
  int CurrentDiagram = 1;
  bool Ready = false, ShowSelectionMark = false, DrawAsSelected = false;
  TLevelStore LevelChecks;
  TStrataGrid Strata;
  int SelectedColumn = 0, SelectedRow = 0;
  TChartArea UpperChartArea, LowerChartArea;
  bool LowerChartActive = false;
  QStringList InfoLines;  // the information text of the diagram drawn last
  const TSpcWindowConfig Config;

  // ---- Controls ----------------------------------------------------------------------------
  QTabWidget *PageControl2;
  QWidget *TabSheet5, *TabSheet6, *TabSheet7, *TabSheet8 = nullptr;
  TSpcImage *Image1, *Image2;
  QTreeWidget *TreeView1;
  QLabel *LabelTree, *LabelTreeLine, *Label1, *Label2, *Label3;
  QComboBox *ComboBox1;
  QProgressBar *ProgressBar1;
  QLabel *StatusPanel0;
  QMenu *ImageMenu;
  // Settings shared by the three windows.
  QGroupBox *GroupBox1, *GroupBox3, *GroupBox5;
  QCheckBox *gr1box, *gr3box, *ShowNames;
  QLineEdit *Edit8, *Edit10;
  QCheckBox *AutoScaleXCheckBox = nullptr, *AutoScaleYCheckBox;
  QLineEdit *XminEdit = nullptr, *XMaxEdit = nullptr, *YMinEdit, *YMaxEdit;
  QWidget *Settings;  // the settings page's panel
  QGridLayout *SettingsGrid;
  // The numeric edits with the key filter and the fall-back to their previous text.
  void AddNumericEdit(QLineEdit *edit);
  void EditExit(QLineEdit *edit);

protected:
  // Starts the frame: the tree from the attribute columns, the level store, ShowNames.
  void StartFrame(const std::vector<int> &attributeColumns);
  // Extracts, computes and draws diagram CurrentDiagram into rect of image.
  virtual void DrawDiagram(QImage &image, const QRect &rect) = 0;
  // The checks of the window, in the order they run.
  virtual std::vector<TPageCheck> PageChecks() const = 0;
  // Before the checks (TRR keeps diagram 1 and the report page in step).
  virtual void BeforePageChecks() {}
  // The chart type the strata grid uses (for the row divisor).
  virtual QString ChartTypeText() const;
  // The page switch of the window after the frame's part.
  virtual void PageChanged(QWidget *page) { (void)page; }
  virtual bool IsGeneralDiagram(int diagram) const { return diagram == 1; }
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

  std::shared_ptr<TGridSpcTable> Table;
  struct TAttributeNode {
    int Column = 0;
    int LevelCount = 0;
    QTreeWidgetItem *Node = nullptr;
  };
  std::vector<TAttributeNode> Attributes;
  // The level selection of CurrentDiagram for the computation.
  std::vector<TLevelSelection> DiagramLevels() const;
  // The checked level names of CurrentDiagram, each followed by "; ".
  QString LevelNames() const;
  int FirstColumn(const QVariantList &list) const;
  void SetInfo(const QStringList &lines);
  // The line that ends the information text of a diagram: the cells of dataColumn it left out -
  // the texts below its rows 1..rows (they end at its first empty cell) and the dropped rows the
  // levels keep (withSubgroups: rows whose value or subgroup cell is not a number; else the
  // value cells that are not numbers). Empty when none.
  QString LeftOutLine(int dataColumn, int rows, long long dropped, bool withSubgroups) const;
  // Draws diagram into rect with the selection mark when DrawAsSelected.
  void DrawCell(QImage &image, const QRect &rect);
  QGroupBox *MakeScaleGroup(const QString &caption, const char *name, bool withX, QCheckBox *&autoX, QCheckBox *&autoY,
                            QLineEdit *&xmin, QLineEdit *&xmax, QLineEdit *&ymin, QLineEdit *&ymax);
  QLineEdit *MakeEdit(QWidget *parent, const char *name, const QString &text = QString());
  // A group with the check box "Автоматично" and the LCL, CL and UCL edits, which are enabled
  // exactly while the box is unchecked.
  QGroupBox *MakeLimitGroup(const char *name, const char *boxName, QCheckBox *&box,
                            std::initializer_list<std::pair<const char *, QLineEdit **>> edits);

private:
  void BuildFrame();
  void BuildMenus();
  // The look submenu; popup: the copy in the images' popup menu.
  void AddLookCommands(QMenu *menu, bool popup);
  void LookChanged();
  void LayoutRight();
  QString previousEditText_;
  int lastPage_ = 0;
  bool pageGuard_ = false;
  bool treeGuard_ = false;
};

// Control charts of measured values: caption "Контролна карта - количествени признаци ", name
// "Conch". One data column, an optional subgroup column, up to four attribute columns.
class TConch : public TSpcWindow {
  Q_OBJECT
public:
  explicit TConch(QWidget *parent = nullptr);
  void Start() override;
  void ComboBox1Change();
  void TrackBar1Change();
  void SLCHBLClick();
  void SLCHBUClick();
  void slchbtClick();

  int SubgroupSize = 1;
  TConchResult LastResult;  // the computation drawn last

  QScrollBar *TrackBar1;
  QCheckBox *rbZones, *LineNames;
  QGroupBox *GroupBox2, *GroupBox4, *Scales2GroupBox, *rg1;
  QCheckBox *gr2box, *ShowSL, *SLCHBL, *SLCHBU, *slchbt;
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *LSL, *USL, *TargetEdit;
  QCheckBox *AutoScaleX2CheckBox, *AutoScaleY2CHeckBox;
  QLineEdit *Xmin2Edit, *XMax2Edit, *YMin2Edit, *YMax2Edit;
  std::vector<QRadioButton *> Methods;
  QButtonGroup *MethodGroup;

protected:
  void DrawDiagram(QImage &image, const QRect &rect) override;
  std::vector<TPageCheck> PageChecks() const override;
  void PageChanged(QWidget *page) override;

private:
  TConchSettings GatherSettings() const;
  void SetMethodCount(int count);
  bool started_ = false;
  std::string lastMessage_;
  TConchRows rows_;
  bool rowsRead_ = false;
  // The rows of the diagram drawn last and the settings LastResult was computed with.
  TConchData data_;
  std::vector<TLevelSelection> dataLevels_;
  bool dataValid_ = false, resultValid_ = false;
  TConchSettings resultKey_;
};

// Attribute control charts: caption "Контролна карта - качествени признаци", name "Conchp". One
// count column, an optional subgroup-size column, attribute columns.
class TConchp : public TSpcWindow {
  Q_OBJECT
public:
  explicit TConchp(QWidget *parent = nullptr);
  void Start() override;
  void Button1Click() { Stratification(); }
  void gr1boxClick();
  void gr2boxClick();

  TConchpResult LastResult;
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
  QPushButton *Button1;
  QCheckBox *gr2box;
  QLabel *Label4, *Label5, *Label6, *Label7, *Label8;

protected:
  void DrawDiagram(QImage &image, const QRect &rect) override;
  std::vector<TPageCheck> PageChecks() const override;
  void PageChanged(QWidget *page) override;

private:
  bool started_ = false;
};

// Gauge repeatability and reproducibility: caption "Повторяемост и възпроизводимост ", name "RR".
// One measurement column, the part column (subgroup) and an optional operator attribute.
class TRR : public TSpcWindow {
  Q_OBJECT
public:
  explicit TRR(QWidget *parent = nullptr);
  void Start() override;
  void ComboBox1Change();
  // Report commands.
  void SelAllClick();
  void CopyClpClick();
  void SavetotextfileClick();
  // The font and text colour of the report through the font dialog (Cancel keeps them).
  void N14Click();
  void N16Click();
  // Saves the report lines; false (with the message shown) on failure.
  bool SaveReport(const QString &fileName);

  std::vector<QString> ChartOfDiagram;  // index = diagram (1..300)
  int ChartKind = 2;
  bool Started = false;
  TRRCodes Codes;
  TRRStudy LastStudy;
  QStringList ReportLines;
  std::vector<QPen> SeriesPens;       // the ten series
  std::vector<QColor> SeriesBrushes;

  QTextEdit *Memo1;
  QMenu *PopupMenu1;
  QGroupBox *GroupBox2, *GroupBox4, *Scales2GroupBox, *rg1, *rg2;
  QCheckBox *gr2box, *AutoScaleY2CHeckBox;
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit9, *Edit11, *YMin2Edit, *YMax2Edit;
  QRadioButton *Anova, *AverageRange;

protected:
  void DrawDiagram(QImage &image, const QRect &rect) override;
  std::vector<TPageCheck> PageChecks() const override;
  void BeforePageChecks() override;
  QString ChartTypeText() const override;
  void PageChanged(QWidget *page) override;
  bool IsGeneralDiagram(int diagram) const override { return diagram == 1 || diagram == 300; }

private:
  TRRColumns Columns() const;
  QString ChartOf(int diagram) const;
  int KindOf(const QString &chart) const;
  QRadioButton *methodMontgomery_ = nullptr;
};
