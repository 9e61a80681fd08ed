#include "contingency.h"

#include "SysUtils.h"
#include "datatable.h"
#include "msgbox.h"
#include "outil.h"
#include "StdText.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
using vcl::Q;
} // namespace

TContingen::TContingen(QWidget *parent) : TReportWindow(parent, QStringLiteral("Contingency")) {
  setObjectName(QStringLiteral("Contingen"));
  HelpPageName = QStringLiteral("discretechitest.htm");
  SettingsLayout->addWidget(new QLabel(QStringLiteral("Размер на извадката"), SettingsPanel));
  NVals = new QTableWidget(100, 2, SettingsPanel);
  NVals->setObjectName(QStringLiteral("NVals"));
  NVals->horizontalHeader()->hide();
  NVals->verticalHeader()->hide();
  NVals->setMinimumHeight(140);
  SettingsLayout->addWidget(NVals);
  auto field = [this](const QString &caption, const char *name, const QString &text) {
    SettingsLayout->addWidget(new QLabel(caption, SettingsPanel));
    QLineEdit *e = NumberEdit(SettingsPanel, name, text);
    SettingsLayout->addWidget(e);
    return e;
  };
  Edit2 = field(QStringLiteral("Ниво на значимост (алфа)"), "Edit2", QStringLiteral("0.05"));
  Edit3 = field(QStringLiteral("Равенство на 1 пропорция (p0)"), "Edit3", QString());
  SettingsLayout->addWidget(new QLabel(QStringLiteral("H0: p1=p2=...=p0"), SettingsPanel));
  Edit4 = field(QStringLiteral("Разлики на 2 пропорции (d0)"), "Edit4", QStringLiteral("0"));
  SettingsLayout->addWidget(new QLabel(QStringLiteral("H0: p1-p2 = d0"), SettingsPanel));
  AddAcceptCancel([this] { AcceptSettingsClick(); });
  SettingsPanel->setFixedWidth(230);
  AddRecalcButton([this] { RecalcButtonClick(); });
}

void TContingen::Start() {
  if (!AnalysisGrid) {
    deleteLater();
    return;
  }
  const std::vector<int> attributes(AttributeColumns.begin(), AttributeColumns.begin() + std::clamp(AttributeCount, 0, 200));
  const std::vector<int> data(DataColumns.begin(), DataColumns.begin() + std::clamp(DataCount, 0, 200));
  Table = BuildContingencyTable(*AnalysisGrid, attributes, data);
  LeftOut.clear();
  if (const int first = !data.empty() ? data[0] : !attributes.empty() ? attributes[0] : 0;
      first >= 1 && first < AnalysisGrid->ColCount())
    LeftOut = LeftOutNotice(ox::GetColumnProperty(first, 1, *AnalysisGrid), CellsLeftBelow(first, Table.RowCount), 0);
  if (!Table.Error.empty()) {
    // The counts are refused; the report says why and nothing is computed.
    SetReport({Table.Error});
    Settings->setEnabled(false);
    ShowMessage(Q(Table.Error));
    return;
  }
  State = DefaultContingencySettings(Table);
  Edit2->setText(QStringLiteral("0.05"));
  Edit4->setText(QStringLiteral("0"));
  FillSettings();
  ReadSettings();
  RunStat();
}

void TContingen::FillSettings() {
  const int columns = static_cast<int>(State.SampleSizes.size());
  if (NVals->rowCount() < columns) NVals->setRowCount(columns);
  for (int i = 0; i < columns; ++i) {
    auto *label = new QTableWidgetItem(QStringLiteral("n") + QString::number(i + 1));
    label->setFlags(label->flags() & ~Qt::ItemIsEditable);
    NVals->setItem(i, 0, label);
    NVals->setItem(i, 1, new QTableWidgetItem(Q(vcl::FloatToStr(State.SampleSizes[static_cast<size_t>(i)]))));
  }
  Edit3->setText(Q(vcl::FloatToStr(State.P0)));
}

bool TContingen::ReadSettings() {
  std::vector<std::string> sizes;
  for (int i = 0; i < static_cast<int>(State.SampleSizes.size()); ++i) {
    const QTableWidgetItem *item = NVals->item(i, 1);
    sizes.push_back(item ? item->text().toStdString() : std::string());
  }
  const std::string message = ReadContingencySettings(Table, sizes, Edit2->text().toStdString(),
                                                      Edit3->text().toStdString(), Edit4->text().toStdString(), State);
  if (message.empty()) return true;
  ShowMessage(Q(message));
  return false;
}

void TContingen::RunStat() {
  std::vector<std::string> lines = ContingencyReport(Table, State);
  if (!LeftOut.empty()) lines.insert(lines.end(), {"", LeftOut});
  SetReport(lines);
}

void TContingen::AcceptSettingsClick() {
  SettingsPanel->hide();
  ReadSettings();
  RunStat();
}

void TContingen::RecalcButtonClick() {
  ReadSettings();
  RunStat();
}
