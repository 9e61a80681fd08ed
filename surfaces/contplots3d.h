#pragma once
// TContPlots3d: the response-surface window. It plots one fitted model (the plotted function)
// over two of its variables, or three mixture components, while the other variables stay at
// their nominal values, together with constraint models that mark the infeasible region.
//
// The window is the control panel: the page control PageControl2 with the page "Променливи"
// (variable list, limits, grid densities, model description, commands) and the settings pages
// that appear with their plot ("Настройки - 2D", "Настройки", "Координати" (two), "Настройки -
// 3D", "Настройки - Kohonen", "Настройки - RBF"). The plots are child windows in its plot area
// PlotArea (plotwindows.h): at most one contour map, one surface and one triangle; the triangle
// excludes the other two.
//
// Launch: the data window's surface commands set CallerTag ("2dbutton", "tributton",
// "3dbutton") and one mode flag, copy the models in (PlotFunctions: the plotted function only;
// ConstraintModels; OtherModels), hand over the data grid and show the window. The set-up runs
// on the first activation (FormActivate) after the window was shown, and opens the requested
// plot: a window not shown yet does nothing when activated, so that its computation never runs
// behind a message of its launch.
//
// Computation: FunctionCalc evaluates the plotted function and every constraint model at each
// grid node through an evaluation engine, on the user-interface thread, letting events through
// before every node. While it runs the window refuses a second run and refuses to close (Busy);
// the stop button ends it before the next node. Should the window be destroyed anyway while
// events are let through, the run ends without touching it.

#include "AnalysisWindow.h"
#include "SurfaceGrid.h"
#include "lprops.h"
#include "modelsource.h"
#include "olib.h"
#include "olibdraw.h"
#include "optstruct.h"
#include "plotwindows.h"
#include "smoothing.h"
#include "surfacemodel.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
namespace evaldb {
class Backlog;
}
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QPainter;
class QMdiSubWindow;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class TOptimization;
struct TOptimizationCall;

namespace oxgrid {
class GridData;
}
namespace ox::chart {
class TColSel;
class TParamTreeview;
}

class TContPlots3d;

// Where a printed page puts the active plot and its description, in the printer's pixels. The
// page starts at (50, 50). A contour map or a surface prints itself there, over 6/10 of the
// page's width in its own proportions, and the position moves to its right edge; a triangle
// goes into the room (dpiX, dpiY) .. (page width - dpiX, Round(page height * h / w) - dpiY) for a
// picture of w x h, its bottom no lower than the page height less dpiY, as large as the room
// allows in the picture's own proportions, at the room's top and centred across it; the position
// stays. The description then starts at (x + 100, 140): the
// model's lines, a step further down "Променливи:", then one line per variable, each line
// lineStep (the height of "A" plus 10) below the one before.
struct TSurfacePrintLayout {
  QRectF Plot;
  std::vector<QPointF> ModelLines;  // top-left of each line of the model description
  QPointF VariablesCaption;         // "Променливи:"
  std::vector<QPointF> VariableLines;
};
TSurfacePrintLayout SurfacePrintLayout(int plotMode, const QSizeF &page, double dpiX, double dpiY,
                                       const QSizeF &picture, double lineStep, int modelLines, int variables);
// The printed description's line of a variable: a plotted one "name : ( lower - upper )", any
// other "name = nominal", the numbers "%6.4f" or, where that keeps fewer than four significant
// digits or does not tell the bounds apart, the digits that do.
QString SurfaceVariableLine(const std::string &name, bool plotted, double lower, double upper, double nominal);

// The design window's prediction-variance map: a window without owner set up for model (one
// model of kind "DoptRecursive"), embedded in page as the whole of its area, with the
// optimisation buttons hidden, showing the contour map with the design points. The page owns
// the window (it goes with the page).
TContPlots3d *OpenPredictionVariancePlot(QWidget *page, const Tinput_structure &model);

class TContPlots3d : public TAnalysisWindow, public IPlotOwner {
  Q_OBJECT
public:
  explicit TContPlots3d(QWidget *parent = nullptr);
  ~TContPlots3d() override;

  // ---- Launch fields ----
  QString CallerTag;  // "2dbutton", "tributton", "3dbutton", "doe"; empty for the start-up one
  bool TwoDMode = false, ThreeDMode = false, MixtureMode = false;
  std::vector<Tinput_structure> PlotFunctions, ConstraintModels, OtherModels;
  oxgrid::GridData *DataGrid = nullptr;  // the data window's grid, not owned
  // The folder the window's computations work in (absolute): the folder of the data window's
  // document, set by the launcher; the process's current folder when the window was made until
  // then. Each grid computation, marker search and optimisation window of this window resolves its
  // files (script models' databases and files) there, whatever document is opened meanwhile.
  QString Folder;
  // The radial-basis fit of the surrogate models (kernel: the lower-cased kind); empty: the plain
  // fit (FitRbfModel of rbf.h) without a stop flag.
  std::function<void(Tinput_structure &model, const std::string &kernel)> FitRbf;
  // The print dialog and the save dialog; tests answer instead of the user (empty: the dialogs).
  std::function<bool(QPrinter &printer)> ExecPrintDialog;
  std::function<QString()> ChooseSaveFile;
  // Runs the optimisation window instead of its modal loop (tests); empty: the window is shown
  // modally and the command returns when it has closed.
  std::function<void(TOptimization &window)> RunOptimWindow;
  // Where the models come from (the data window's model columns); may be empty. Every
  // recomputation of the grid ("Преизчисли !") and the optimisation window take the models as
  // they stand then: changed models with the same variables replace the window's (its limits,
  // nominal values and plots stay); models whose variables changed are refused with a message,
  // and nothing is computed.
  TModelSource ModelSource;

  // ---- State ----
  Tinput_structure CodingModel;
  int VarCount = 0;
  TDataVector VarLower, VarNominal, VarUpper;  // index = variable number
  TStringsVector VarNames;                     // index = variable number
  TDataMatrix VarLevels;                       // index variable - 1
  TBoolVector PlotAsContinuous;                // index variable - 1
  ox::surface::TVarSplit Split;
  int XVar = 0, YVar = 0, DependentVar = 0;
  bool NeedsRecalc = false;
  bool StopFlag = false;
  int PlotMode = 0;  // 0 none, 2 contour map, 3 surface, 4 triangle
  TSurfaceGrid Grid;
  TSurfaceSetup Setup;  // the inputs of the last computation
  // The optimisation window's job as it closed; vars holds the best point (empty: none found).
  TOptStruct OptimResult;
  QPointer<TOptimization> OptimWindow;
  QTimer *RetFromOptimTimer;
  int FileCounter = 0;
  double TriColourLow = 0, TriColourHigh = 0;
  ox::chart::TContourPalette Palette;
  QPointer<TTwoDPlot> TwoDWindow;
  QPointer<TThreeDPlot> ThreeDWindow;
  QPointer<TTriangleForm> TriangleWindow;

  // True while a grid computation runs.
  bool Busy() const { return busy_; }
  // True from a close asked for while a computation ran: the run stops, no further command
  // starts, and once the run has returned the window's tab is closed (the embedded variance
  // window of the design window is hidden).
  bool Closing() const { return closeAfterRun_; }

  // ---- Set-up and variables (the page "Променливи") ----
  void FormActivate() override;
  void SetActiveVars();
  bool Check2dModel(bool show);
  bool Check3dModel(bool show);
  bool CheckTriModel(bool show);
  void MakeTriModel();
  void ButtonControl();
  void FillLimitBoxes();
  void UpdateListBox1();
  // The limit fields: entering remembers the text; leaving checks and stores it (a refused
  // value shows its message and the field gets its text back).
  void EditEnter(QLineEdit *field);
  void Edit1Exit(QLineEdit *field);
  void Edit2Exit();
  void CheckListBox1Click();
  void PlotAsContClick();
  void ThirdDependantClick();
  void CodingClick();
  void DecodingClick();
  void UsePlotLimitsClick();

  // ---- Commands ----
  void PlotButtonClick();
  void StopButtonClick();
  void ReplotClick();
  void TwoDPlotButtonClick();
  void ThreeDButtonClick();
  void TrianglePlotButtonClick();
  // The grid computation; false when the selection was refused or the run was stopped.
  bool FunctionCalc();
  // Asks ModelSource for the models as they stand now (Unchanged without a source). Changed: the
  // window computes the new ones from now on; Failed (said in a message): it computes nothing.
  TModelRefresh RefreshModels();
  // Print, copy and save of the active plot.
  void PrintClick();
  bool PrintTo(QPrinter &printer);
  // The printed page of the active plot painted on painter: a page of the size given (its
  // printable part, in the device's pixels) at dpiX x dpiY pixels per inch. False without a plot.
  bool PaintPrintPage(QPainter &painter, const QSizeF &page, double dpiX, double dpiY);
  void CopyImageToClipBoardClick();
  void SaveToFileClick();
  bool SaveTo(const QString &fileName, QString *error = nullptr);
  // The picture of the active plot as print, copy and save take it (a null image without one).
  QImage ActivePlotImage() const;
  void CopyMarkerVarsClick(bool pseudo);
  // "Оптимизация": the optimisation window over the plotted function within the plot limits;
  // its best point comes back through OptimResult and RetFromOptimTimer after it has closed.
  void Office97Button5Click();
  // What the optimisation window is opened on: the plotted function within the plot limits, the
  // constraint and referenced models, this window's coding.
  TOptimizationCall OptimizationCall() const;
  void RetFromOptimTimerTimer();
  void ReturnFromOptim();
  // "X = Xopt": the nominal values become the optimum, and the grid is computed again.
  void XEqXOPTClick();
  void ShowOptimResultsClick();
  // True when the plotted function carries a pseudo-component transform (its vertex matrix).
  bool HasComponentTransform() const;
  // The triangle shows and copies pseudo-components: a pseudo-component model with a mixture total.
  bool PseudoReadOuts() const;
  // A point (index = variable number) with its mixture pseudo-components mapped to natural
  // proportions by the plotted function's transform.
  TDataVector NaturalComponents(const TDataVector &point) const;

  // ---- Settings tree and view controls ----
  void PTV1ParamChanged(bool triangle, const QString &key);
  // "Покажи скала в кодирани единици": the map's coded X and Y scales and the room they need.
  void CodedScalesClick();
  void ApplySurfaceView();
  void ViewPreset(const QString &name);
  void FrameModeClick(int item);

  // ---- Smoothing models ----
  // The pages' bars: each change is written into the plotted function at once (its label shows the
  // value set; a radial-basis fit of the old setting is dropped) and kept as the window's setting
  // over its column's (the page's note says so). The refit and the new map follow once the bar is
  // released or has rested a moment (RefitTimer), from the event loop, so that a drag never waits
  // for a fit; the cross-validation error comes after the new map. Every command that uses the
  // model (a recomputation, the optimisation window, the hand-off) first makes a pending refit, so
  // that the map, the optimisation and the hand-off all use the model the page shows.
  void SmoothSBChange();
  void NeighboursSBChange();
  void RBF_SigmaChange();
  void RBF_LambdaChange();
  // The kernel: the type keeps its "_ei" or "_mse"; its parameters not fixed are searched again and
  // the model fitted at once.
  void RBF_typeChange();
  // Entering a page: its labels show the plotted function as it is (nothing changed); the RBF
  // page's error follows from the event loop.
  void ShowKohonenPage();
  void ShowRbfPage();
  // The cross-validation error of the radial-basis model with its current parameters (sequential
  // folds, in the model's units) into Label33 and the model.
  void ShowRbfError();
  // True while a bar's change waits for its refit.
  bool RefitPending() const { return refitPending_; }
  // Makes the pending refit now. redraw: the map is computed again with it (an open plot) and the
  // error follows from the event loop; otherwise (a computation of the grid follows) the error is
  // computed at once.
  void FlushRefit(bool redraw);
  // Hands the Kohonen or radial-basis model to the data windows; false when nothing took it.
  bool SaveToTableClick();
  bool RbfSaveToTableClick();

  // ---- Plot-window hand-over ----
  void HandleAssign(TThreeDPlot *w);
  void HandleAssign2(TTwoDPlot *w);
  void HandleAssignTri(TTriangleForm *w);

  // ---- Drawing into the plot windows ----
  void Plot2dto(TTwoDPlot &w);
  void Plot3dTo(TThreeDPlot &w);
  void PlotTrito(TTriangleForm &w);

  // IPlotOwner
  void PlotActivated(QWidget *plot) override;
  void PlotClosed(QWidget *plot) override;
  void PlotMarkerRequest(QWidget *plot, QPoint p) override;
  void PlotMouseMove(QWidget *plot, QPoint p) override;
  void PlotResized(QWidget *plot) override;

  // ---- Controls (objectNames as named) ----
  QTabWidget *PageControl2;
  QWidget *Variables, *Options3d, *Options2d, *OptionsTri, *Coordinates, *CoordinatesMix, *OptKohonen, *OptRBF;
  QMdiArea *PlotArea;
  QListWidget *CheckListBox1, *ListBox1;
  QLineEdit *Edit1, *Edit2, *Edit3;
  QLabel *Label6, *Label3, *Label13, *LabelLower, *LabelNominal, *LabelUpper;
  QCheckBox *Coding, *Decoding, *UsePlotLimits, *PlotAsCont, *Thirddependant;
  QSpinBox *MaxxEdit, *MaxyEdit;
  QProgressBar *AdvProgressBar1;
  QPushButton *PlotButton, *StopButton, *TwoDPlotButton, *ThreeDButton, *TrianglePlotButton, *Office97Button5,
      *XEqXOPT;
  QTextEdit *RichEdit1;
  QCheckBox *ShowOptimResults;
  ox::chart::TColSel *OptimColor;
  QLabel *OptimColorLabel;
  QAction *PseudoMarkersItem = nullptr;  // "Копирай маркери (псевдо променливи)"
  // 2-D settings
  QSpinBox *NumIO1;
  QCheckBox *mainfunction, *CodedScales, *ShowDataPoints, *BWPrint2d;
  ox::chart::TParamTreeview *PTV1;
  // triangle settings
  QSpinBox *NumIO2;
  QCheckBox *mainfunctiontri, *ShowDataPointsMix;
  ox::chart::TParamTreeview *PTV3;
  // coordinates
  ox::chart::TColSel *ColSelX, *ColSelY, *ColSelZ;
  QCheckBox *CBoxXCoords, *CBoxYCoords, *CBoxZcoords, *AutoColourCoding;
  QDoubleSpinBox *MinColour, *MaxColour;
  QPushButton *PlotAgain1, *PlotAgain2;
  QLabel *NLabCellX, *NLabCellY, *NLabCellZ, *XCoded, *YCoded;
  QTableWidget *AdvStringGrid1, *AdvStringGrid2;
  ox::chart::TColSel *ColSelX1, *ColSelX2, *ColSelX3, *ColSelFuncMix;
  QCheckBox *CBoxX1, *CBoxX2, *CBoxX3, *CBoxFunc, *AutoColorCodingMix;
  QDoubleSpinBox *FuncMixMin, *FuncMixMax;
  QLabel *X1Edit, *X2Edit, *X3Edit, *FuncMixEdit;
  QLabel *X1psEdit, *X2psEdit, *X3psEdit;
  std::array<QLabel *, 3> PseudoLabels{};
  // 3-D settings
  QScrollBar *ScrBarAngleX, *ScrBarAngleZ, *ScrBarMagnif, *ScrBarSclX, *ScrBarSclY, *ScrBarSclZ;
  QLabel *NLabX, *NLabZ, *NLabMag;
  QRadioButton *FrameModes[3];
  QCheckBox *CBoxMesh, *Legend, *CBoxGridCursor, *BWPrint;
  ox::chart::TColSel *CSelGrid;
  // smoothing pages
  QScrollBar *smoothSB, *neighboursSB, *RBF_Sigma, *RBF_Lambda;
  QLabel *SmoothLab, *NeighboursLab, *Label29, *Label32, *Label33;
  QComboBox *RBF_type;
  QCheckBox *SigmaFix, *LambdaFix;
  // The notes shown while the window keeps a setting of its own over its column's.
  QLabel *KohonenNote, *RbfNote;
  QTimer *RefitTimer;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void BuildVariablesPage();
  void BuildSettingsPages();
  void BuildViewPage();
  void BuildSmoothingPages();
  // The automatic colour range with its two range fields and redraw button (names in that order).
  void ColourRangeGroup(QFormLayout *form, QWidget *page, const std::array<const char *, 4> &names,
                        QCheckBox *&automatic, QDoubleSpinBox *&low, QDoubleSpinBox *&high, QPushButton *&again);
  // Posts a model's lines to the data windows' hand-off queue (a message when nothing takes them).
  bool HandOff(const std::vector<std::string> &lines);
  void ShowPage(QWidget *page, bool shown);
  // The settings pages of a plot kind (0 none, 2 map, 3 surface, 4 triangle).
  void ShowPlotPages(int kind);
  bool PageShown(QWidget *page) const;
  // Recomputes when needed, then the captions; false when no grid exists afterwards.
  bool Recompute();
  void SetPlotCaptions();
  QString PlotCaption(bool withDependent) const;
  QMdiSubWindow *Place(TPlotWindow *w);
  // Enters a mode: the plots of the other modes close, the variables are chosen anew.
  void SwitchMode(bool twoD, bool threeD, bool mixture);
  // A new plot window of kind T in slot: placed, computed when needed, captioned; nullptr when
  // the window or this one went meanwhile.
  template <class T>
  T *NewPlot(QPointer<T> &slot, QPushButton *button, bool withDependent);
  void ClosePlot(QWidget *w);
  // The properties of a plot window's first drawing (levels spread over each function's range).
  void EnsureProps(TPlotProps &props, int contourCount, bool triangle);
  void ApplyCodedScales(TTwoDPlot &w);
  void FillTree(ox::chart::TParamTreeview *tree, const TPlotProps &props, bool triangle, bool rebuilt);
  void KeyFilter(QLineEdit *field, QKeyEvent *event, bool &handled);
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool FunctionRange(int k, double &low, double &high) const;
  // One marker of a function (layer 1 or 2: the plotted function, on both layers), stored while
  // the window's marker switch is set; its label the value "%8.<decimals>f", or four significant
  // digits below that.
  void AddMarker2D(TTwoDPlot &w, int layer, double x, double y, double value, int decimals = 3);
  void AddMarkerTri(TTriangleForm &w, int k, double c1, double c2, double c3, double value);
  void RestoreMarkers(TPlotWindow &w, bool triangle);
  // Automatic markers of function k along one line of the map's "Автоматично" menu.
  void AutoMarkers(int k, const QString &line);
  TPlotWindow *ActivePlot() const;
  bool busy_ = false;
  // The rows of the window's computations that databases kept locked by another process could not
  // take: kept for the window's next computation, stored (or named) when the window goes.
  std::shared_ptr<evaldb::Backlog> backlog_;
  bool closeAfterRun_ = false;
  // The plotted radial-basis function fitted again with the parameters it holds (crossValidate:
  // the error too when the fit searched nothing); the error shown.
  void RefitRbf(bool crossValidate);
  // A bar has changed the plotted function: its setting is kept, its refit waits for the bar.
  void PageChanged();
  void ScheduleRefit();
  void ShowPageNotes();
  // The setting the pages keep over the column's (RefreshModels gives it to the model read again).
  ox::surface::TPageSetting pageSetting_;
  bool refitPending_ = false;
  bool refitting_ = false;
  int errorRound_ = 0;  // a queued cross-validation runs only while no change came after it
  // The grid computation of the plot commands (PlotButtonClick without its question).
  void PlotAll();
  // After the run that a close stopped: closes the window's tab from the event loop.
  void CloseAfterRun();
  bool settingUp_ = false;
  bool loadingView_ = false;  // the view controls are being loaded from the surface
  QString enterText_;
  // The variable (1-based) whose limits the limit fields show: an edit of a field goes to it,
  // whatever has moved the list's selection since.
  int fieldsVar_ = 0;
  bool fillingFields_ = false;  // the fields are being refilled: a focus lost meanwhile is no edit
  std::vector<std::pair<QWidget *, QString>> pageOrder_;  // every page with its caption, in order
};
