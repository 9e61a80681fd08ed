#pragma once
// TStati: the basic statistics window. It takes one data set, or two, each one data column with
// at most four attribute columns of its own hidden analysis grid, and writes text reports: the
// basic statistics and one-sample estimates and tests of each set (pages 1 and 2) and the
// two-sample comparisons (the joint page "Съвместен анализ", only with a second set). A tree of
// the current set's attribute levels decides which rows take part; each set keeps its own marks.
//
// The launcher checks the selections (exactly one data column, at most four attribute columns per
// set), sets AnalysisGrid, the fixed lists (entries 0..count-1) and counts and, for a second set,
// HasSecondSet with the Second* fields, then calls Start. The reports themselves are built by
// statreport.h; this window reads the fields, extracts the sets and shows the lines.

#include "AnalysisWindow.h"
#include "basicstat.h"
#include "datatable.h"
#include "leveltree.h"
#include "statreport.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

class TStati : public TFixedListWindow {
  Q_OBJECT
public:
  explicit TStati(QWidget *parent = nullptr);

  // ---- Inputs of the second set ----------------------------------------------------------------
  bool HasSecondSet = false;
  std::shared_ptr<oxgrid::GridData> SecondAnalysisGrid;
  std::array<int, 200> SecondAttributeColumns{}, SecondDataColumns{}, SecondSubgroupColumns{};
  int SecondAttributeCount = 0, SecondDataCount = 0, SecondSubgroupCount = 0;
  std::vector<int> SecondCellsBelowBlank;  // as CellsBelowBlank, for SecondAnalysisGrid

  // ---- Entry and commands ----------------------------------------------------------------------
  void Start() override;
  // Re-reads set (1 or 2) under its level marks into Stat1 / Stat2.
  void ExtractData(int set);
  // The one-sample report of the current set page; fromButton is true for "Анализирай" (the value
  // fields keep what the user typed), false for every other request (they are refilled).
  void Statistics(bool fromButton);
  // The two-sample report of the joint page.
  void CStatistics(bool fromButton);
  // The page shown changed (CurrentSet follows it).
  void PageControl2Change();
  // A task list's choice changed: field visibility, then the report with refill.
  void ComboBox1Change();
  // A level's check mark changed (click or Space): the filter, the extraction and the report.
  void TreeView1Click(QTreeWidgetItem *item);
  void Copy1Click();
  void SelectAll1Click();
  void Savetotextfile1Click();
  void N5Click();  // print
  void N2Click();  // font
  void FormActivate() override;

  // ---- Dialogs (tests replace them) ------------------------------------------------------------
  std::function<QString()> ChooseSaveFile;
  std::function<bool(QPrinter &printer)> ChoosePrinter;
  std::function<bool(QFont &font)> ChooseFont;

  // ---- State -----------------------------------------------------------------------------------
  QString CurrentSet = QStringLiteral("1");
  TBasicStat Stat1, Stat2;
  int RowCount1 = 0, RowCount2 = 0;

  // ---- Controls --------------------------------------------------------------------------------
  QTabWidget *PageControl2;
  QWidget *TabSheet5, *TabSheet6, *TabSheet7;
  QComboBox *ComboBox1, *ComboBox2, *ComboBox3;
  QLineEdit *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10;
  QLabel *Label3, *Label4, *Label7, *Label6, *Label10, *Label9;
  QPushButton *Button1, *Button2, *Button3;
  QCheckBox *AssumeEq;
  QTextEdit *Memo1, *Memo2, *Memo3;
  QTreeWidget *TreeView1;
  QLabel *TreeLabel, *TreeUnderline;
  QMenu *ImageMenu;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  // One data set as read once from its hidden grid.
  struct TDataSet {
    const oxgrid::GridData *Grid = nullptr;
    int DataColumn = 0;
    std::vector<TAttributeLevels> Attributes;
    std::vector<double> Values;              // per data row, MissingValue when not a number
    std::vector<double> KeptValues;          // Values of the rows the filter keeps (ExtractData)
    std::vector<std::vector<int>> RowLevels; // [attribute][row]: level number, 0 when named nowhere
    TLevelFilter Filter;
    long long BelowBlank = 0;  // texts below the column's first empty cell, left out
    long long Texts = 0;       // cells of the rows the filter keeps that are not numbers (ExtractData)
  };
  // The report's notice of the cells set which left out (empty when none).
  std::string LeftOut(int set) const;
  TDataSet sets_[2];
  bool started_ = false;
  QString savedFieldText_;

  void BuildControls();
  void BuildMenus();
  bool ReadSet(TDataSet &set, const std::shared_ptr<oxgrid::GridData> &grid, const int *attributes, int attributeCount,
               int dataColumn, int &rowCount);
  void ShowTree(int set);
  QTextEdit *CurrentMemo() const;
  void Show(QTextEdit *memo, const std::vector<std::string> &lines);
  void LayoutControls();
};
