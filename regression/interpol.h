#pragma once
// TInterpol: the interpolation window ("Интерполация": one X column against up to 12 Y columns,
// each with its fitted curve and bands) and the ANOVA effects window ("ANOVA": responses by
// factor columns), told apart by the window's name. The plot page holds result panels
// (TOrvexDrawPanel), one of them current; the tool column on the left edits the current panel
// (plot tools, level filter, report settings, the settings list of its objects); the second page
// shows the report of the current panel (X-Y data report or ANOVA report).
//
// The launcher sets AnalysisGrid, the three column lists (variant arrays, entries 1..count) and
// the counts, names the window and calls Start. Every change of a plot restarts ResizeTimer, so a
// burst of changes redraws once, 200 ms after the last.
//
// The content and drawing of a panel are widget-free (drawpanel.h, scatterpanel.h,
// anovaplots.h, xyreport.h, anovareport.h, plotsettings.h, paneloverlays.h); the collection page
// to which panels move is collect.h.

#include "AnalysisWindow.h"
#include "orvexpanel.h"
#include "plotsettings.h"

#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace ox::chart {
class TParamListBox;
}

class TInterpol : public TVariantListWindow {
  Q_OBJECT
public:
  explicit TInterpol(QWidget *parent = nullptr);

  // The most Y columns an interpolation panel holds.
  static constexpr int kMaxSeries = 12;

  bool IsAnova() const;
  // Builds the window; refuses (and schedules the window's deletion) when the columns do not fit
  // the mode or an interpolation names more than kMaxSeries Y columns (with a message).
  void Start() override;
  void FormActivate() override;

  // ---- Panels ----
  TOrvexDrawPanel *AddPanelPlot(QWidget *parent);
  void AddPlotButtonClick();
  void DeletePlotButtonClick();
  // Moves the current panel to the collection page (collect.h).
  void MovetoCollectionButtonClick();
  // The panels on the plot page, in their order.
  std::vector<TOrvexDrawPanel *> Panels() const;
  // Makes panel current (nullptr: none) with its marks.
  void SelectPanel(TOrvexDrawPanel *panel);

  // ---- Level filter ----
  void RadioClick();
  void TreeView1Click(QTreeWidgetItem *item);

  // ---- Reports ----
  void FillInfo();
  void CallStatistica();
  void CallPrintAnova();
  void TextualInfo();

  // ---- Redraw ----
  void RestartResizeTimer();
  void ResizeTimerTimer();
  void InteractionsListBoxClickCheck();
  void UpdateVisibility();
  void PlotTypeComboChange();

  // ---- Numeric edits ----
  // The text kept on entry; on exit a text that is not a number (count edits: not a whole number
  // of at least 1) shows the message and gets the kept text back.
  void EditEnter(QLineEdit *edit);
  void EditExit(QLineEdit *edit, bool count);

  // ---- Settings list ----
  void ObjectsComboChange();
  void FillPTV2(int kind, int n);
  void PTV2ParamChanged(const QString &href, const QString &oldValue, const QString &newValue);
  void PTV2ParamClick(const QString &href);
  void FollowSettingSeries(int n);
  void SettingEditChange();
  void apicpiClick();

  // ---- Chart mouse and text labels ----
  void RChart1MouseDown(TSingleRchart *chart, Qt::MouseButton button, QPoint at);
  void RChart1MouseUp(TSingleRchart *chart, Qt::MouseButton button, QPoint at);
  void RChart1MouseMoveInChart(bool inChart, double x, double y);
  void RadioGroup1Click(int index);
  void AddTextButtonClick();
  void FillPLB1();
  void AddTextButtonSecondClick();
  void DeleteLabelClick();

  // ---- Output ----
  void CopyTimerTimer();
  void SaveTimerTimer();
  void PrintTimerTimer();
  void SavetotextfileClick();
  void N16Click();

  // ---- State ----
  QPointer<TOrvexDrawPanel> CurrentPanel;
  int SourceRows = 0;
  int MaxLevelFields = 0;
  int SettingSeries = 1;
  QString PreviousEditText;
  TSettingChoices Choices;
  int CurrentLabel = -1;
  QPoint PressPosition;
  // The report of the current panel (the lines of Memo1).
  QStringList ReportLines;
  // Save dialog of the report file; tests replace it.
  std::function<QString(const QString &title, const QString &filter, const QString &defaultExt)> ChooseSaveFile;

  // ---- Controls ---- (null until BuildControls makes them: event filters run while it does)
  QTabWidget *PageControl2 = nullptr, *AdvPageControl1 = nullptr;
  QWidget *AdvTabSheet3 = nullptr, *AdvTabSheet4 = nullptr, *AdvTabSheet1 = nullptr, *AdvTabSheet2 = nullptr,
          *AdvTabSheet5 = nullptr, *AdvTabSheet6 = nullptr;
  QTextEdit *Memo1 = nullptr;
  QPushButton *AddPlotButton = nullptr, *DeletePlotButton = nullptr, *MovetoCollectionButton = nullptr,
              *AddTextButton = nullptr, *ReplotButton = nullptr;
  QGroupBox *GroupBox1 = nullptr, *GroupBox4 = nullptr, *GroupBox5 = nullptr, *DiagramGB = nullptr,
            *GroupBox2 = nullptr, *ScatStatGroupBox = nullptr, *ANOVAParams = nullptr, *PlotType = nullptr,
            *InteractionsGroup = nullptr, *OptionsBox = nullptr, *GroupBox3 = nullptr;
  QLabel *Label12 = nullptr, *Label7 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *SettingLabel = nullptr, *StatusPanel0 = nullptr;
  QLineEdit *Edit5 = nullptr, *Edit10 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
  QCheckBox *Grid = nullptr, *ShowLegend = nullptr, *ShowNames = nullptr, *apicpi = nullptr;
  std::vector<QRadioButton *> RadioGroup1;
  QPlainTextEdit *Memo2 = nullptr;
  QPushButton *AddTextButtonSecond = nullptr, *DeleteLabel = nullptr;
  ox::chart::TParamListBox *PLB1 = nullptr, *PTV2 = nullptr;
  QTreeWidget *TreeView1 = nullptr;
  QComboBox *ComboBox1 = nullptr, *PlotTypeCombo = nullptr, *ObjectsCombo = nullptr;
  QListWidget *InteractionsListBox = nullptr;
  QPushButton *Button1 = nullptr;
  QDoubleSpinBox *SettingEdit = nullptr;
  QTimer *CopyTimer = nullptr, *SaveTimer = nullptr, *PrintTimer = nullptr, *ResizeTimer = nullptr;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildControls();
  void BuildMenus();
  TSingleRchart *AddPlot(TOrvexDrawPanel *panel);
  TChartHandlers WindowHandlers();
  int ChartColumnsOf(QLineEdit *edit) const;
  TSingleRchart *LabelChart() const;
  int TargetLabel() const;
  // What the last ANOVA report was computed from (panel, filter, alpha, plot type, interactions).
  QString AnovaReportKey() const;
  QString reportKey_;
  bool settingFollows_ = false;
};

// A whole number of at least 1 (up to 1000) written in text; 0 when it is none.
int PositiveCount(const QString &text);
// The message of a numeric edit left with a text that is not a number.
QString BadNumberMessage(const QString &text);
