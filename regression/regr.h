#pragma once
// TRegres: the multiple-regression window. It reads one response (the first of DataColumns), the
// k inputs (SubgroupColumns, in the chosen order) and up to 10 attribute columns of the hidden
// analysis grid. Page "Регресионен анализ": the chosen and the available terms, the commands and
// the report; page "Графичен анализ": the residual and effect graphs; page "Настройки": the fit
// and the automatic selection.
//
// The window keeps the chosen terms as a model of names and coefficients (TRegrTermModel); the
// lists, the equation, the effect graphs, the model files and the hand-off are rendered from it.
// Fitting, selection, drawing and the model texts live in RegressionEngine, AutoModelSelection,
// RegrPlot and RegrModelFile; this window gathers the inputs and shows the results.
//
// Runs happen on the user-interface thread. The automatic selection lets events through between
// its steps: "Стоп !" ends it, and a run asked for while one runs ("Изчисли !", a change of the
// lists or of the filter) is queued and made when the running one has ended.

#include "AnalysisWindow.h"
#include "RegrEngine.h"
#include "RegrPlot.h"
#include "RegrStepwise.h"
#include "RegrTermList.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class TReportView;
class QPrinter;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The graph's picture, painted at the control's top-left corner.
class TRegrImage : public QWidget {
  Q_OBJECT
public:
  explicit TRegrImage(QWidget *parent = nullptr) : QWidget(parent) {}
  QImage Picture;

protected:
  void paintEvent(QPaintEvent *event) override;
};

class TRegres : public TDynamicListWindow {
  Q_OBJECT
public:
  explicit TRegres(QWidget *parent = nullptr);
  ~TRegres() override;

  // ---- Entry and runs ----------------------------------------------------------------------------
  // Checks the columns (exactly one response, at least one input, at most 10 attributes; a window
  // that cannot run schedules its own deletion), builds the lists and makes the first run.
  void Start() override;
  // Reads the kept observations into the window's data (filter, coding).
  void ExtractData();
  // ExtractData, the full run (and the selection when ticked), then the graph.
  void Stratification();
  // The full run over the chosen terms, with the report; queued when a run is going on.
  void Regression();
  // Fills the available terms (ListBox2) for the k inputs and the mixture variables.
  void FillRegressors();

  // ---- Commands ----------------------------------------------------------------------------------
  void Button4Click();   // "< -- Избери"
  void Button5Click();   // "Изтрий"
  void Button2Click();   // "< -- Всички"
  void Button3Click();   // "Изтрий всичко"
  void Button1Click();   // "Изчисли !"
  void Button6Click();   // "Стоп !"
  // The order menu: order 1..4, interactionsOnly for the "Главни ефекти ..." items.
  void OrderClick(int order, bool interactionsOnly);
  void SpeedButton1Click();   // template save
  void SpeedButton2Click();   // template read
  void SaveToTableClick();    // "Пренеси в таблицата"
  void AutoSelResultsClick(); // the result button's ticked action
  // Hands lines of terms and coefficients to the data window as a model column.
  // Hands the terms over as a model column; selection: they are an automatic selection's result
  // (its coefficients are written as that result lists them).
  void SaveListToTable(const std::vector<std::string> &names, const std::vector<double> &values, bool selection = false);
  // Saves a selection-result file through the save dialog.
  void SaveListToFile(const std::vector<std::string> &names, const std::vector<double> &values);
  void MixturesCheckBoxClick();
  // Rebuilds the candidate check list from the chosen terms.
  void CheckListBox1Fill();
  void ComboBox2Change();
  void ComboBox4Change();   // prepares and draws the chosen graph
  // A click on a level of the attribute tree (its check state already changed).
  void TreeView1Click(QTreeWidgetItem *item);
  // The checks on leaving the settings page; true when the page may change.
  bool PageControl2Changing();
  void PageControl2Change();
  void Warning(const QString &text);
  void StatusBar1Click();

  // Report and graph commands.
  void SavetotextfileClick();
  void ReportPrint();
  void ReportFont();
  void CopyChart();
  void SaveChart();
  void PrintChart();
  void FormActivate() override;

  // ---- Dialogs (tests replace them) --------------------------------------------------------------
  // Save dialog (title, Delphi-style filter "caption|pattern|...", default extension, initial
  // name): the chosen file name, empty when cancelled.
  std::function<QString(const QString &, const QString &, const QString &, const QString &)> ChooseSaveFile;
  // Open dialog (title, filter): the chosen file name, empty when cancelled.
  std::function<QString(const QString &, const QString &)> ChooseOpenFile;
  std::function<bool(QPrinter &)> ChoosePrinter;
  std::function<QColor(const QColor &)> ChooseColor;
  std::function<bool(QFont &)> ChooseFont;

  // ---- State ---------------------------------------------------------------------------------------
  TRegrTermModel Model;                 // the chosen terms (the store the fit reads)
  std::vector<std::string> Available;   // the available terms (ListBox2)
  std::vector<int> CandidateStates;     // the check list's states, one per chosen term
  RegrSelection Columns;                // response, inputs, attributes and the level filter
  // The observations of the last ExtractData, shared with the result of the run made on them.
  std::shared_ptr<const RegrData> Data = std::make_shared<const RegrData>();
  RegrRunResult LastRun;                // the last full run
  TSelectionResult LastSelection;       // the last automatic selection
  bool HasSelection = false;
  bool Ready = false;
  bool CheckListStale = false;
  bool Running = false;
  bool RunPending = false;
  // Stop state: "stop" after "Стоп !", "go" when a run starts, "regression ... " while the
  // selection runs. Only "stop" is a request.
  QString StopRequest = QStringLiteral("go");
  QStringList GraphNames;
  TRegrPlotLook Look;
  int GridRowCount = 0;
  // Report lines of the last run (the text of memo2).
  std::vector<std::string> ReportLines;

  // ---- Controls (objectNames as named) ---------------------------------------------------------
  QTabWidget *PageControl2;
  QWidget *TabSheet5, *TabSheet6, *TabSheet7;
  QListWidget *ListBox3, *ListBox2, *CheckListEdit1, *CheckListBox1;
  QLabel *Label7, *Label8, *Label13, *Label14, *Label16, *AlphaInLabel, *AlphaOutLabel;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *SpeedButton1, *SpeedButton2, *SaveToTable;
  QToolButton *AutoSelResults;
  QAction *N38, *N39, *N40;
  QCheckBox *MixturesCheckBox;
  TReportView *memo2;
  TRegrImage *Image1;
  QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4;
  QCheckBox *ShowStRes, *CalcPress, *CalcSeqSS, *AutoRegSelection, *Multicolinearity, *ZeroValueDelete,
      *RegularizationfactorCheckbox, *Standartization, *Normalization, *InstCalc, *AutoRegCalcPress;
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Regularizationfactor;
  QGroupBox *GroupBox2, *GroupBox3, *GroupBox4;
  QTreeWidget *TreeView1;
  QStatusBar *StatusBar1;
  QLabel *StatusPanel;
  QProgressBar *ProgressBar2;
  QMenu *PopupMenu1, *PopupMenu2, *PopupMenu3, *ImageMenu, *LookMenu;
  std::vector<QAction *> OrderItems;    // ord_01..ord_04, ords02..ords04
  std::vector<QAction *> MarkerItems;   // "Кръг" .. "Звезда", in both menus

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  int previousPage_ = 0;
  int edits_ = 0;  // changes of the chosen terms by the user
  bool pageGuard_ = false;
  bool treeGuard_ = false;
  void BuildControls();
  void BuildMenus();
  RegrSettings Settings() const;
  TSelectionSettings SelectionSettings() const;
  void ChosenChanged(bool recompute);
  void ShowChosen();
  void RestoreGraphChoices(bool residualGraphs);
  void UpdateButtons();
  void SetReport(const std::vector<std::string> &lines);
  void AppendReport(const std::vector<std::string> &lines);
  void EditExit(QLineEdit *edit);
  std::vector<int> MixtureVariables() const;
  void RedrawLook();
  void OrderCaptions();
};
