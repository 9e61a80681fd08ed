#pragma once
// TContingen: the chi-square test and proportions window (the launcher's kinds "contingen" and
// "proportions" differ only in their titles). It builds the table of counts from the chosen
// columns and writes the report; the settings panel edits the sample sizes, alpha, p0 and d0.
//
// The launcher sets AnalysisGrid, AttributeColumns and DataColumns (fixed arrays from index 0)
// with their counts and calls Start. Table and report: contingencytable.h.

#include "contingencytable.h"
#include "reportwindow.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

class TContingen : public TReportWindow {
  Q_OBJECT
public:
  explicit TContingen(QWidget *parent = nullptr);

  void Start() override;
  // The settings panel from the window state.
  void FillSettings();
  // The settings panel into the window state; a refused field shows its message.
  bool ReadSettings();
  void RunStat();
  void AcceptSettingsClick();
  void RecalcButtonClick();

  TContingencyTable Table;
  TContingencySettings State;
  // The report's notice of the texts below the first empty cell of the column that ends the
  // rows read (the first data column, or the first attribute column without data columns);
  // empty when there are none.
  std::string LeftOut;

  QTableWidget *NVals;
  QLineEdit *Edit2, *Edit3, *Edit4;
};
