// The data window's grid tools on a started workbench: a formula entered is computed at once
// while its dependents wait for "Преизчисли" (the status bar says so), the fill handle as one
// undo step, the find and replace fields, and a long load stopped from its progress window.
#include "shell_fixture.h"

#include "GridView.h"
#include "TawScriptControl.h"
#include "dataformunit.h"
#include "findreplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>

namespace {

class GridToolsTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    if (HasFatalFailure()) return;
    t = &d->Table();
    m = d->GridView()->Model();
  }
  void Select(int left, int top, int right, int bottom) {
    d->GridView()->setCurrentIndex(m->IndexOf(left, top));
    d->GridView()->selectionModel()->select(QItemSelection(m->IndexOf(left, top), m->IndexOf(right, bottom)),
                                           QItemSelectionModel::ClearAndSelect);
  }
  // What the grid shows in a cell.
  QString Shown(int col, int row) const { return m->data(m->IndexOf(col, row), Qt::DisplayRole).toString(); }
  QString RecalcStatus() const { return d->findChild<QLabel *>(QStringLiteral("RecalcPanel"))->text(); }
  void Recalculate() { d->findChild<QPushButton *>(QStringLiteral("Преизчисли"))->click(); }
  ox::TDataTable *t = nullptr;
  oxgrid::GridTableModel *m = nullptr;
};

} // namespace

// However a formula comes into a cell, it shows its value at once; a formula that depends on the
// changed cell keeps its old value until "Преизчисли", and the status bar says so meanwhile.
TEST_F(GridToolsTest, AnEnteredFormulaIsComputedItsDependentsWaitForRecalculation) {
  const QString waiting = QString::fromUtf8(kNeedsRecalculationText);
  struct Way {
    const char *name;
    std::function<void(int col, int row, const QString &formula)> enter;
  } ways[] = {
      {"typed", [&](int col, int row, const QString &f) { ASSERT_TRUE(m->setData(m->IndexOf(col, row), f, Qt::EditRole)); }},
      {"formula bar",
       [&](int col, int row, const QString &f) {
         Select(col, row, col, row);
         d->findChild<QLineEdit *>(QStringLiteral("FormulaBar"))->setText(f);
         d->findChild<QPushButton *>(QStringLiteral("OK"))->click();
       }},
      {"pasted",
       [&](int col, int row, const QString &f) {
         QApplication::clipboard()->setText(f + QStringLiteral("\r\n"));
         Select(col, row, col, row);
         d->PasteClick();
       }},
      {"ox_CELLFORMULA",
       [&](int col, int row, const QString &f) {
         main->script->ClearCode();
         main->script->AddCode(QStringLiteral("ox_CELLFORMULA(%1, %2) = \"%3\"").arg(row - 1).arg(col).arg(f));
         main->script->Eval(QStringLiteral("1"));
       }},
  };
  for (const Way &w : ways) {
    SCOPED_TRACE(w.name);
    Recalculate();
    t->Odata.SetCell(1, 2, "4");  // A1
    t->Odata.SetCell(3, 2, "=B1+1"); // C1 reads B1
    Recalculate();
    EXPECT_EQ(Shown(3, 2), "1");
    w.enter(2, 2, QStringLiteral("=A1*10")); // B1
    EXPECT_EQ(Shown(2, 2), "40");
    EXPECT_EQ(t->Odata.Cell(2, 2), "=A1*10");
    EXPECT_EQ(Shown(3, 2), "1");
    EXPECT_EQ(RecalcStatus(), waiting);
    Recalculate();
    EXPECT_EQ(Shown(3, 2), "41");
    EXPECT_EQ(RecalcStatus(), QString());
    // A formula nothing reads leaves nothing waiting.
    w.enter(5, 3, QStringLiteral("=A1+0,5"));
    EXPECT_EQ(Shown(5, 3), "4,5");
    EXPECT_EQ(RecalcStatus(), QString());
    t->Odata.SetCell(2, 2, "");
    t->Odata.SetCell(5, 3, "");
  }
}

// The fill handle: a copy, a series and a formula as one undo step "автоматично запълване"
// that brings back every old text, cells that held data included.
TEST_F(GridToolsTest, FillHandleFillsAsOneUndoStep) {
  for (int r = 2; r <= 9; ++r) t->Odata.SetCell(4, r, "old" + std::to_string(r)); // D: held data
  t->Odata.SetCell(1, 2, "1");
  t->Odata.SetCell(1, 3, "2");
  t->Odata.SetCell(2, 2, "x");
  t->Odata.SetCell(3, 2, "=A1*2");
  t->Odata.SetCell(3, 3, "=A2*2");
  t->Odata.SetCell(4, 2, "7");
  t->RefreshUsedRange();
  m->Reset();
  ASSERT_TRUE(d->GridView()->FillHandle());
  const int steps = d->UndoStore().UndoCount();
  Select(1, 2, 4, 3);
  // Rows 2-3 over columns A..D extended down to row 6 (the handle dragged to row 6).
  ASSERT_TRUE(d->GridView()->Fill({1, 2, 4, 3}, {1, 2, 4, 6}));
  const std::vector<std::vector<std::string>> filled = {
      {"3", "4", "5"}, {"x", "", "x"}, {"=A3*2", "=A4*2", "=A5*2"}, {"7", "old3", "7"}};
  for (int c = 1; c <= 4; ++c)
    for (int r = 4; r <= 6; ++r) EXPECT_EQ(t->Odata.Cell(c, r), filled[c - 1][r - 4]) << c << "," << r;
  EXPECT_EQ(Shown(3, 6), "10"); // the filled formulas show their values
  EXPECT_EQ(d->UndoStore().UndoCount(), steps + 1);
  EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("StatusBar2"))->text(),
            QStringLiteral("Undo: %1 : автоматично запълване").arg(steps + 1));
  EXPECT_TRUE(d->FillSnapshot.empty());
  EXPECT_TRUE(d->Changed());
  EXPECT_EQ(t->LastUsedRow, 9);
  d->Undo();
  for (int r = 4; r <= 6; ++r) {
    EXPECT_EQ(t->Odata.Cell(1, r), "");
    EXPECT_EQ(t->Odata.Cell(3, r), "");
    EXPECT_EQ(t->Odata.Cell(4, r), "old" + std::to_string(r));
  }
  EXPECT_EQ(t->Odata.Cell(1, 3), "2");
  EXPECT_EQ(t->Odata.Cell(4, 2), "7");
  EXPECT_EQ(d->UndoStore().UndoCount(), steps);
}

// "Посока", "Обхват" and "&В сините клетки" in the find dialog; a search over the selection
// keeps the selection while it moves from match to match.
TEST_F(GridToolsTest, FindDialogFollowsDirectionScopeAndHeaders) {
  t->ColumnDescriptors[2] = "ab name;n;d;";
  t->ShowNames();
  for (auto [c, r] : {std::pair{1, 2}, {3, 2}, {2, 4}, {4, 6}}) t->Odata.SetCell(c, r, "ab");
  t->RefreshUsedRange();
  m->Reset();
  d->FindClick();
  auto *dialog = d->findChild<TFindReplaceDialog *>(QStringLiteral("FindDialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->DirectionDown->isChecked());
  EXPECT_TRUE(dialog->ScopeAll->isChecked());
  EXPECT_FALSE(dialog->InHeaders->isChecked());
  dialog->FindEdit->setText(QStringLiteral("ab"));
  auto current = [&] { return std::pair{t->CurrentCol, t->CurrentRow}; };
  Select(1, 2, 1, 2);
  dialog->AcceptClick();
  EXPECT_EQ(current(), (std::pair{3, 2}));
  dialog->DirectionUp->setChecked(true);
  dialog->AcceptClick();
  EXPECT_EQ(current(), (std::pair{1, 2}));
  messages.clear();
  dialog->AcceptClick(); // above the first match: the end of the table in that direction
  EXPECT_EQ(messages, QStringList{QStringLiteral("Няма повече попадения от въведения текст")});
  dialog->AcceptClick(); // and then from the other end
  EXPECT_EQ(current(), (std::pair{4, 6}));
  dialog->InHeaders->setChecked(true);
  dialog->DirectionDown->setChecked(true);
  Select(1, 2, 1, 2);
  dialog->AcceptClick();
  EXPECT_EQ(current(), (std::pair{3, 2}));
  // The selection B1:D3 as the scope, its names included: C1, B3, the end of the scope, then
  // the name of B from the start.
  dialog->ScopeSelection->setChecked(true);
  Select(2, 2, 4, 4);
  std::vector<std::pair<int, int>> found;
  for (int i = 0; i < 4; ++i) {
    dialog->AcceptClick();
    found.push_back(current());
    EXPECT_EQ(t->Odata.Selection(), (oxgrid::GridRect{2, 2, 4, 4}));
  }
  EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{3, 2}, {2, 4}, {2, 4}, {2, 1}}));
  EXPECT_EQ(messages.size(), 2);
}

// A long text load shows a progress window whose "Спри" ends it: the table stays as it was and
// no message follows.
TEST_F(GridToolsTest, StoppedLoadLeavesTheTable) {
  std::string text = "x,y\r\n";
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + "," + std::to_string(i % 7) + "\r\n";
  const std::string path = root.toStdString() + "/long.csv";
  oxtest::WriteFile(path, text);
  t->Odata.SetCell(1, 2, "keep");
  bool stopped = false;
  QObject::connect(main->dfprogress, &QProgressBar::valueChanged, d, [&](int v) {
    auto *progress = d->findChild<QProgressDialog *>(QStringLiteral("LoadProgress"));
    if (v >= 1000 && progress && !stopped) {
      EXPECT_EQ(progress->labelText(), QStringLiteral("Зареждане на long.csv ..."));
      progress->cancel();
      stopped = true;
    }
  });
  messages.clear();
  EXPECT_FALSE(d->OpenDataFile(path));
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(t->Odata.Cell(1, 2), "keep");
  EXPECT_EQ(d->findChild<QProgressDialog *>(QStringLiteral("LoadProgress")), nullptr);
  // Not stopped, the same file loads whole.
  QObject::disconnect(main->dfprogress, nullptr, d, nullptr);
  ASSERT_TRUE(d->OpenDataFile(path));
  EXPECT_EQ(t->Odata.Cell(1, 3001), "2999");
}
