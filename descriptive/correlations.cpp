/*
 * Shows the correlation report for the chosen columns: Start fixes the columns and the rows,
 * ExtractData reads the values that pass the level filter, and RunStat turns them into text. A
 * click in the level tree changes the filter and runs the last two again. Accepting the settings
 * reruns RunStat alone, because alpha has no part in which rows are read. Start has to come first,
 * since ExtractData dereferences AnalysisGrid and uses the columns and the filter prepared there.
 */
#include "correlations.h"

#include "correlationmatrix.h"
#include "msgbox.h"
#include "outil.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

TCorrelations::TCorrelations(QWidget *parent) : TReportWindow(parent, QStringLiteral("Корелации")) {
  setObjectName(QStringLiteral("Correlations"));
  HelpPageName = QStringLiteral("basicstat.htm");
  SettingsLayout->addWidget(new QLabel(QStringLiteral("Ниво на значимост (алфа)"), SettingsPanel));
  Edit2 = NumberEdit(SettingsPanel, "Edit2", QStringLiteral("0.05"));
  // The filter sees the focus arrive and remembers the text of that moment; Edit7Exit and
  // ReadSettings put it back when the new text is refused.
  Edit2->installEventFilter(this);
  connect(Edit2, &QLineEdit::editingFinished, this, [this] { Edit7Exit(Edit2); });
  SettingsLayout->addWidget(Edit2);
  AddAcceptCancel([this] { AcceptSettingsClick(); });

  TreeViewPanel = new QWidget(this);
  TreeViewPanel->setObjectName(QStringLiteral("TreeViewPanel"));
  auto *tl = new QVBoxLayout(TreeViewPanel);
  tl->addWidget(new QLabel(QStringLiteral("Признаци"), TreeViewPanel));
  TreeView1 = new QTreeWidget(TreeViewPanel);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->header()->hide();
  tl->addWidget(TreeView1);
  TreeViewPanel->setFixedWidth(160);
  TreeViewPanel->hide();
  BodyLayout->addWidget(TreeViewPanel);
  LevelTree.Bind(TreeView1, this, [this](QTreeWidgetItem *item) { TreeView1Click(item); });
}

void TCorrelations::Start() {
  if (!AnalysisGrid || DataCount < 1) {
    // deleteLater waits for the event loop, so the window still exists when Start returns to its
    // caller.
    deleteLater();
    return;
  }
  // At most 200 columns are copied: a DataCount of 250 gives 200. The check above ensures at least
  // one, which front() below needs.
  dataColumns_.assign(DataColumns.begin(), DataColumns.begin() + std::min(DataCount, 200));
  const std::vector<int> attributes(AttributeColumns.begin(), AttributeColumns.begin() + std::clamp(AttributeCount, 0, 200));
  // Rows: down to the first cell of the first data column that is empty or a single blank.
  RowCount = 0;
  const int first = dataColumns_.front();
  if (first >= 1 && first < AnalysisGrid->ColCount())
    while (RowCount + 1 < AnalysisGrid->RowCount()) {
      // Row 0 is never tested. With cells filled in rows 1 to 3 and row 4 empty, RowCount ends at
      // 3; a text that is not a number does not end the rows.
      const std::string_view cell = AnalysisGrid->CellView(first, RowCount + 1);
      if (cell.empty() || cell == " ") break;
      ++RowCount;
    }
  BelowBlank = CellsLeftBelow(first, RowCount);
  // A level text outside the levels is controlled by no node, and such rows stay in.
  LevelFilter.Build(*AnalysisGrid, attributes, RowCount, TUnmatchedRows::Keep);
  // The tree of levels, shown only with attribute columns; every level is checked at first.
  TreeViewPanel->setVisible(LevelFilter.Count() > 0);
  LevelTree.Build(LevelFilter);
  RadioClick();
  ExtractData();
  RunStat();
}

void TCorrelations::ExtractData() {
  Variables = ExtractCorrelationData(*AnalysisGrid, dataColumns_, RowCount, LevelFilter, &DroppedRows);
}

void TCorrelations::RunStat() {
  // Alpha is read from the field on every run. A tree click gets here without ReadSettings, so a
  // field holding 2 is then reported with the 0.05 that CorrelationReport falls back on.
  std::vector<std::string> lines = CorrelationReport(Variables, static_cast<double>(StrToFloatAny(Edit2->text().toStdString())));
  // The report ends with the rows it left out (its last line is empty).
  const std::string name = Variables.empty() ? std::string() : Variables.front().Name;
  if (const std::string left = LeftOutRowsNotice(name, DroppedRows, BelowBlank); !left.empty()) lines.push_back(left);
  SetReport(lines);
  Memo1->setFocus();
}

bool TCorrelations::ReadSettings() {
  const double a = static_cast<double>(StrToFloatAny(Edit2->text().toStdString()));
  if (!IsMissing(a) && a > 0 && a < 1) return true;
  ShowMessage(QStringLiteral("Некоректна стойност за ниво на значимост ( 0 < alpha < 1 )"));
  if (!EnteredText.trimmed().isEmpty()) Edit2->setText(EnteredText);
  return false;
}

void TCorrelations::AcceptSettingsClick() {
  if (!ReadSettings()) return;
  RunStat();
  SettingsPanel->hide();
}

void TCorrelations::Edit7Enter(QLineEdit *edit) {
  rememberedText_ = edit->text();
  if (edit == Edit2) EnteredText = edit->text();
}

void TCorrelations::Edit7Exit(QLineEdit *edit) {
  // Only the form of the number is judged here. A value such as 2 passes and is refused later by
  // ReadSettings for its range.
  if (IsNumber(edit->text().toStdString())) return;
  ShowMessage(edit->text() + QStringLiteral(" е некоректна числена стойност. В изчисленията ще се използва предишната коректна стойност."));
  edit->setText(rememberedText_);
}

bool TCorrelations::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Edit2 && event->type() == QEvent::FocusIn) Edit7Enter(Edit2);
  return TReportWindow::eventFilter(watched, event);
}

void TCorrelations::RadioClick() { LevelTree.Show(LevelFilter, 1); }

void TCorrelations::TreeView1Click(QTreeWidgetItem *item) {
  int attribute = 0, level = 0;
  if (!TLevelTree::LevelOf(item, attribute, level)) return;
  // The filter has to change before ExtractData, which reads through it, and Variables has to be
  // refilled before RunStat writes them.
  LevelFilter.SetKept(1, attribute, level, item->checkState(0) == Qt::Checked);
  ExtractData();
  RadioClick();
  RunStat();
}
