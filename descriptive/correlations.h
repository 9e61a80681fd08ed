#pragma once
// TCorrelations: the correlation matrix window. Pearson's r of every pair of the chosen data
// columns with the probability that it is not significant and its confidence interval, then the
// basic statistics of every column, as a text report. Attribute columns filter the rows: a tree
// of their levels switches levels on and off, and every change recomputes the report.
//
// The launcher sets AnalysisGrid, AttributeColumns and DataColumns (fixed arrays from index 0)
// with their counts and calls Start. Computation: correlationmatrix.h.

#include "basicstat.h"
#include "chartwindow.h"
#include "levelfilter.h"
#include "reportwindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TCorrelations : public TReportWindow {
  Q_OBJECT
public:
  explicit TCorrelations(QWidget *parent = nullptr);

  void Start() override;
  // Reads the rows that pass the filter into Variables.
  void ExtractData();
  // Writes the report of Variables.
  void RunStat();
  // Checks the alpha field (0 < alpha < 1); a bad value is refused with a message and the field
  // gets back the text it had when it was entered.
  bool ReadSettings();
  void AcceptSettingsClick();
  void Edit7Enter(QLineEdit *edit);
  void Edit7Exit(QLineEdit *edit);
  void RadioClick();
  void TreeView1Click(QTreeWidgetItem *item);

  int RowCount = 0;
  TStrataRows LevelFilter;
  TLevelTree LevelTree;
  TVectorBasicStat Variables;
  // Left out of Variables: the rows the filter keeps that have a missing value (ExtractData), and
  // the texts of the first data column below its first empty cell, which ends the rows read.
  int DroppedRows = 0, BelowBlank = 0;
  QString EnteredText;

  QLineEdit *Edit2;
  QWidget *TreeViewPanel;
  QTreeWidget *TreeView1;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::vector<int> dataColumns_;
  QString rememberedText_;
};
