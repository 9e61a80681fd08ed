#pragma once
// TAgreementAnalysis: the attribute agreement window. Several appraisers rate the same subjects
// one or more times, optionally against a standard; the report gives the agreement of each
// appraiser with itself and with the standard and Fleiss' kappa per category, then the same for
// all appraisers together. The settings panel edits alpha and the number of ratings per
// appraiser (a divisor of the rows of the first appraiser column).
//
// The launcher sets AnalysisGrid, DataColumns (the appraisers) and SubgroupColumns (the
// standard, first entry) as fixed arrays from index 0 with their counts, RowsPerPart (the
// subjects the column selection reported) and calls Start. Report: agreementreport.h.

#include "agreementreport.h"
#include "reportwindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TAgreementAnalysis : public TReportWindow {
  Q_OBJECT
public:
  explicit TAgreementAnalysis(QWidget *parent = nullptr);

  void Start() override;
  // Alpha and the number of trials from the panel; a refused value shows its message and keeps
  // the settings in force.
  bool ReadSettings();
  void RunStat();
  void AcceptSettingsClick();
  void RecalcButtonClick();

  // Rows per appraiser part, as the column selection returned it (the subjects).
  int RowsPerPart = 0;
  int RowCount = 0, SubjectCount = 0, Trials = 0;
  double Alpha = 0.05;
  TAgreementData Data;
  // The report's notices of the texts each appraiser column (and the standard) holds below the
  // rows read: an appraiser's rows end at the first empty cell of the first appraiser column or
  // of its own, the standard's at its own.
  std::vector<std::string> LeftOut;

  QLineEdit *Edit2;
  QComboBox *ComboBox1;
};
