#pragma once
// The kriging window: builds a kriging surrogate model from input columns and one output column
// of the data table, tunes its hyper-parameters, shows a leave-one-out check of the fitted model
// and hands the model text to the data table. And the small progress window shown while a model
// column's kriging model is tuned on loading.

#include "AnalysisWindow.h"
#include "krigdata.h"
#include "kriging.h"
#include "olib.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <array>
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
class QMenu;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTextEdit;

// Kriging window, caption "Кригинг", name "Krig" + n. Inputs are the subgroup columns of the
// analysis grid (adjacent in the table), the output its one data column.
class TKrigGui : public TDynamicListWindow {
  Q_OBJECT
public:
  explicit TKrigGui(QWidget *parent = nullptr);
  ~TKrigGui() override;

  QString DataRange, ResponseRange;  // "datain = A1:B10", "response = C1:C10"
  bool *MainStop = nullptr;          // the main window's stop flag (may be null); only read

  void Start() override;
  void FormActivate() override;

  // Controls (object names as the window's controls are known).
  QListWidget *CheckListBox1;
  QTextEdit *re;
  QPushButton *TuneButton;
  QListWidget *ListBox1;
  QGroupBox *GroupBox1;
  QLineEdit *Edit1, *Edit2, *Edit3;  // lower, value, upper
  QLabel *LowerLabel, *UpperLabel, *ValueLabel;
  QPushButton *ApplyValues;
  QPushButton *Office97Button1;
  QAction *KrigModelMenu, *ModelRSMEMenu, *ModelEIMenu;
  QSpinBox *TuneCycles, *MAX_RSM_SIZE;
  QComboBox *RepeatingRuns, *Direction;
  QProgressBar *ProgressBar1;

  Tinput_structure KrigModel;          // the hyper-parameter record with the data
  std::vector<std::string> Names;      // 1..k inputs, k + 1 the output
  int Rows = 0;                        // observations read
  TKrigObservations Observations;      // the rows read, those fitted and the rows left out

  void CheckListBox1Click();
  void ApplyValuesClick();
  void TuneButtonClick();
  void FillListBox1();
  // The model's hyper-parameters (KrigTheta, KrigP, KrigLambda, which the leave-one-out check
  // uses) take the values the window shows (Vars): one model for the list, the check and the
  // hand-off.
  void SyncModelValues();
  void Analyze();
  void SaveListToTable();
  std::vector<std::string> ModelLines() const;

  // Report commands (File and Edit menus, the report's popup, the main toolbar).
  void N45Click();  // save the report's lines to a text file
  void N47Click();  // print the report, document title "Info"
  void N34Click();  // the report's font
  void N41Click();  // copy the whole report
  QMenu *ReportMenu = nullptr;  // the report's popup

  // The dialogs, replaceable (tests answer them): save (title, filter, default extension) gives
  // the chosen file or nothing; print and font true when confirmed.
  std::function<QString(const QString &title, const QString &filter, const QString &defaultExt)> ChooseSaveFile;
  std::function<bool(QPrinter &printer)> ChoosePrinter;
  std::function<bool(QFont &font)> ChooseFont;

  // The report keeps the height of the tab page less the 366 pixels of the controls above it
  // (never less than a few lines).
  static constexpr int kControlsHeight = 366, kMinReportHeight = 80;
  void FormResize();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void BuildMenus();
  // The stop of the running tuning ("Стоп", the window's close, its table's close).
  bool ownStop_ = false;
  int k_ = 0;
  // The texts the fields got when the parameter was selected (lower, upper, value).
  std::array<QString, 3> shownFields_;
  void FillHPBox();
  void ChooseKind(QAction *chosen);
  void Report(const QString &line);
};

// Progress window of the tuning that runs while a model column loads; "Откажи" sets the stop
// flag and closes the window.
class TKrigProgress : public QDialog {
  Q_OBJECT
public:
  explicit TKrigProgress(QWidget *parent = nullptr);
  QProgressBar *ProgressBar1;
  QPushButton *CancelButton;
  bool *StopFlag = nullptr;  // the main window's stop flag
};
