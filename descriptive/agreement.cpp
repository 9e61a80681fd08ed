/*
 * Connects the settings panel to the agreement report. Start copies the ratings out of the grid
 * once, offers the divisors of the row count as numbers of ratings per appraiser, and then runs
 * ReadSettings and RunStat. The two buttons repeat only those last two steps, so they work on the
 * copy in Data and not on the grid. Trials is 0 until a setting has been accepted, and RunStat
 * does nothing while it is 0.
 */
#include "agreement.h"

#include "SysUtils.h"
#include "msgbox.h"
#include "outil.h"
#include "StdText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using vcl::Q;
} // namespace

TAgreementAnalysis::TAgreementAnalysis(QWidget *parent) : TReportWindow(parent, QStringLiteral("Agreement")) {
  setObjectName(QStringLiteral("AgreementAn"));
  HelpPageName = QStringLiteral("agreementkappa.htm");
  SettingsLayout->addWidget(new QLabel(QStringLiteral("Ниво на значимост (алфа)"), SettingsPanel));
  Edit2 = NumberEdit(SettingsPanel, "Edit2", QStringLiteral("0.05"));
  SettingsLayout->addWidget(Edit2);
  SettingsLayout->addWidget(new QLabel(QStringLiteral("Използва се за изчисляване на доверителни интервали"), SettingsPanel));
  SettingsLayout->addWidget(new QLabel(QStringLiteral("Брой оценки за всеки оценител"), SettingsPanel));
  ComboBox1 = new QComboBox(SettingsPanel);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  SettingsLayout->addWidget(ComboBox1);
  AddAcceptCancel([this] { AcceptSettingsClick(); });
  AddRecalcButton([this] { RecalcButtonClick(); });
}

void TAgreementAnalysis::Start() {
  if (!AnalysisGrid || DataCount < 1) {
    deleteLater();
    return;
  }
  // At most the first 200 data columns are taken as appraisers. A standard of 0 means that there
  // is none.
  const std::vector<int> appraisers(DataColumns.begin(), DataColumns.begin() + std::min(DataCount, 200));
  const int standard = SubgroupCount > 0 ? SubgroupColumns[0] : 0;
  Data = ReadAgreementData(*AnalysisGrid, appraisers, standard);
  RowCount = AgreementRows(*AnalysisGrid, appraisers.front());
  LeftOut.clear();
  const auto leftOut = [this](int column, const std::string &name, int rows) {
    if (const std::string n = LeftOutNotice(name, CellsLeftBelow(column, rows), 0); !n.empty()) LeftOut.push_back(n);
  };
  for (size_t j = 0; j < appraisers.size(); ++j)
    leftOut(appraisers[j], Data.AppraiserNames[j], std::min(RowCount, AgreementRows(*AnalysisGrid, appraisers[j])));
  if (Data.HasStandard) leftOut(standard, Data.StandardName, static_cast<int>(Data.Standard.size()));
  // This count only serves to preselect a choice below; ReadSettings replaces it once a number of
  // trials is accepted.
  SubjectCount = Data.HasStandard ? static_cast<int>(Data.Standard.size()) : RowsPerPart;
  if (RowCount == 0) {
    const std::string message = "Колоната на първия оценител (" + Data.AppraiserNames.front() + ") е празна.";
    SetReport({message});
    Settings->setEnabled(false);
    ShowMessage(Q(message));
    return;
  }
  ComboBox1->clear();
  for (int d : TrialChoices(RowCount)) {
    ComboBox1->addItem(QString::number(d));
    // Selects the choice that yields the expected number of subjects: 60 rows and 20 subjects
    // select 3.
    if (SubjectCount > 0 && RowCount / d == SubjectCount && RowCount % SubjectCount == 0)
      ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
  }
  // Adding the first item to an empty combo box selects it, so the selection has to be taken back
  // when the rows do not divide evenly into the subjects.
  if (SubjectCount <= 0 || RowCount % SubjectCount != 0) ComboBox1->setCurrentIndex(-1);
  if (ReadSettings()) RunStat();
  else SetReport({"Броят оценки за всеки оценител трябва да е делител на броя на редовете (" + vcl::IntToStr(RowCount) + ")"});
}

bool TAgreementAnalysis::ReadSettings() {
  const std::string message = ReadAgreementSettings(Edit2->text().toStdString(), ComboBox1->currentText().toStdString(),
                                                    RowCount, Alpha, Trials);
  if (!message.empty()) {
    ShowMessage(Q(message));
    return false;
  }
  // The division is exact, because an accepted Trials divides RowCount.
  SubjectCount = RowCount / Trials;
  return true;
}

void TAgreementAnalysis::RunStat() {
  if (Trials < 1) return;
  std::vector<std::string> lines = AgreementReport(Data, RowCount, Trials, Alpha);
  // AgreementReport returns no lines for arguments it cannot use; the notices are then left out as
  // well.
  if (!LeftOut.empty() && !lines.empty()) {
    lines.emplace_back();
    lines.insert(lines.end(), LeftOut.begin(), LeftOut.end());
  }
  SetReport(lines);
}

void TAgreementAnalysis::AcceptSettingsClick() {
  SettingsPanel->hide();
  // The result is not needed: a refused entry leaves Alpha and Trials alone, and the report is
  // rebuilt from the last accepted values.
  ReadSettings();
  RunStat();
}

void TAgreementAnalysis::RecalcButtonClick() {
  ReadSettings();
  RunStat();
}
