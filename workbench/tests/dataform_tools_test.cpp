// The data window's editing tools on a started workbench: keyboard rows with undo, paste,
// replicate and transpose through their questions, the sort dialog, the filter dialog and menu,
// printing to a PDF file, the function chooser and the clipboard viewer.
#include "shell_fixture.h"

#include "GridView.h"
#include "colprop.h"
#include "dataformunit.h"
#include "filtering.h"
#include "findreplace.h"
#include "fmtclipboard.h"
#include "funcselect.h"
#include "sorting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

class ToolsTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    if (HasFatalFailure()) return;
    t = &d->Table();
  }
  void Column(int col, const std::string &name, std::vector<std::string> cells) {
    t->ColumnDescriptors[col] = name + ";n;d;";
    for (size_t k = 0; k < cells.size(); ++k) t->Odata.SetCell(col, 2 + int(k), cells[k]);
    t->ShowNames();
    t->RefreshUsedRange();
    d->GridView()->Model()->Reset();
  }
  void Select(int left, int top, int right, int bottom) {
    oxgrid::GridTableModel *m = d->GridView()->Model();
    d->GridView()->setCurrentIndex(m->IndexOf(left, top));
    d->GridView()->selectionModel()->select(QItemSelection(m->IndexOf(left, top), m->IndexOf(right, bottom)),
                                           QItemSelectionModel::ClearAndSelect);
  }
  std::vector<std::string> Cells(int col, int from, int to) const {
    std::vector<std::string> out;
    for (int r = from; r <= to; ++r) out.push_back(t->Odata.Cell(col, r));
    return out;
  }
  // The filter condition given as its text in the filter dialog and accepted.
  void AddFilter(const QString &condition) {
    d->ShowModal = [condition](QDialog *dialog) {
      auto *f = qobject_cast<TFilterUnit *>(dialog);
      ASSERT_NE(f, nullptr);
      f->AdvEdit1->setText(condition);
      f->Office97Button1->click();
    };
    d->AddFilterCondition();
  }
  // A key pressed in the grid.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(d->GridView(), &press);
  }
  // The window's menu command (its action's objectName), as the user chooses it.
  void Run(const char *action) {
    QAction *a = d->findChild<QAction *>(QString::fromLatin1(action));
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // The grid rows (2 the first data row) the filter hides.
  std::vector<int> HiddenRows() const {
    std::vector<int> rows;
    for (int r = 2; r < t->Odata.RowCount(); ++r)
      if (t->Odata.RowHidden(r)) rows.push_back(r);
    return rows;
  }
  // The replace dialog opened by the window's command, to find `find` and replace it by `by`
  // (null when it did not open).
  TFindReplaceDialog *OpenReplace(const char *find, const char *by) {
    d->ReplaceClick();
    auto *replace = d->findChild<TFindReplaceDialog *>(QStringLiteral("ReplaceDialog"));
    if (replace) {
      replace->FindEdit->setText(QString::fromUtf8(find));
      replace->ReplaceEdit->setText(QString::fromUtf8(by));
    }
    return replace;
  }
  // The sort dialog, once it opens, sorts by column A descending and closes.
  void SortByADescendingWhenAsked() {
    d->ShowModal = [](QDialog *dialog) {
      auto *form = qobject_cast<TSortForm *>(dialog);
      ASSERT_NE(form, nullptr);
      form->Cols[0]->setCurrentIndex(0);
      form->Dir[0]->setCurrentIndex(1);
      form->SortButton->click();
      form->Office97Button1->click();
    };
  }
  ox::TDataTable *t = nullptr;
};

} // namespace

TEST_F(ToolsTest, KeyboardRowsAreUndoStepsAndChangeTheTable) {
  Column(1, "Y", {"1", "2", "3"});
  t->Changed = false;
  Select(1, 3, 1, 3);
  d->GridView()->setFocus();
  Key(Qt::Key_Insert);
  EXPECT_EQ(Cells(1, 2, 5), (std::vector<std::string>{"1", "", "2", "3"}));
  EXPECT_TRUE(d->Changed());
  ASSERT_EQ(d->UndoStore().UndoCount(), 1);
  EXPECT_EQ(d->UndoStore().Action(1), "вмъкни ред");

  Select(1, 4, 1, 4);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Cells(1, 2, 4), (std::vector<std::string>{"1", "", "3"}));
  ASSERT_EQ(d->UndoStore().UndoCount(), 2);
  EXPECT_EQ(d->UndoStore().Action(2), "изтрий ред");
  // The deleted row comes back, then the inserted one goes.
  d->Undo();
  EXPECT_EQ(Cells(1, 2, 5), (std::vector<std::string>{"1", "", "2", "3"}));
  d->Undo();
  EXPECT_EQ(Cells(1, 2, 4), (std::vector<std::string>{"1", "2", "3"}));
  // Closing asks about the change instead of dropping it.
  answers = {QStringLiteral("Обратно")};
  EXPECT_FALSE(d->CanClose());
  EXPECT_EQ(questions.back(), QStringLiteral("Файл \"%1\" е променен.").arg(d->windowTitle()));
}

TEST_F(ToolsTest, PasteReplicateTransposeThroughTheWindow) {
  QApplication::clipboard()->setText(QStringLiteral("1\t2\r\n3\t4\r\n"));
  Select(2, 3, 2, 3);
  d->PasteClick();
  EXPECT_EQ(Cells(2, 3, 4), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Cells(3, 3, 4), (std::vector<std::string>{"2", "4"}));
  EXPECT_TRUE(d->Changed());

  // Replicate: the count comes from the question's number field.
  SetDlgOptionsHandler([this](TDlgOptions &o) {
    questions << o.Line1;
    EXPECT_EQ(o.Caption, QStringLiteral("Повтори копираното"));
    EXPECT_EQ(o.EditText, QStringLiteral("1"));
    o.EditText = QStringLiteral("2");
    o.Result = QStringLiteral("Копирай");
  });
  Select(5, 10, 5, 10);
  d->ReplicateClick();
  EXPECT_EQ(Cells(5, 10, 13), (std::vector<std::string>{"1", "3", "1", "3"}));
  EXPECT_EQ(Cells(6, 10, 13), (std::vector<std::string>{"2", "4", "2", "4"}));
  const int steps = d->UndoStore().UndoCount();
  // A count that is no whole number is refused with a message.
  SetDlgOptionsHandler([](TDlgOptions &o) {
    o.EditText = QStringLiteral("2,5");
    o.Result = QStringLiteral("Копирай");
  });
  d->ReplicateClick();
  EXPECT_EQ(d->UndoStore().UndoCount(), steps);
  EXPECT_FALSE(messages.isEmpty());

  // Transpose over other data asks; "Не" leaves the table and the undo list alone. The row
  // (2, 3)-(3, 3) lands on (2, 3)-(2, 4), where "3" stands.
  QString answer = QStringLiteral("Не");
  SetDlgOptionsHandler([&](TDlgOptions &o) {
    questions << o.Caption;
    o.Result = answer;
  });
  Select(2, 3, 3, 3);
  d->TransposeClick();
  EXPECT_EQ(questions.back(), QStringLiteral("Транспониране върху съществуващи данни?"));
  EXPECT_EQ(Cells(2, 3, 4), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(d->UndoStore().UndoCount(), steps);
  answer = QStringLiteral("Да");
  Select(2, 3, 3, 3);
  d->TransposeClick();
  EXPECT_EQ(Cells(2, 3, 4), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(t->Odata.Cell(3, 3), "");
  EXPECT_EQ(d->UndoStore().UndoCount(), steps + 1);
  // Into an empty area it runs without a question.
  t->Odata.SetCell(8, 20, "p");
  t->Odata.SetCell(9, 20, "q");
  t->RefreshUsedRange();
  questions.clear();
  Select(8, 20, 9, 20);
  d->TransposeClick();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(Cells(8, 20, 21), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(t->Odata.Cell(9, 20), "");
}

TEST_F(ToolsTest, SortDialogByTwoKeysWithBlanksLast) {
  Column(1, "Ключ", {"b", "", "a", "b", "10", "9"});
  Column(2, "Второ", {"2", "x", "5", "1", "", "7"});
  Column(3, "Етикет", {"r1", "r2", "r3", "r4", "r5", "r6"});
  const std::vector<std::string> labels = Cells(0, 2, 7);
  Select(1, 2, 3, 7);
  struct Run {
    int dir1, dir2;
    std::vector<std::string> order;
  } runs[] = {
      // Numbers by value before texts, texts without case, blanks last; ties broken by key 2.
      {0, 0, {"r6", "r5", "r3", "r4", "r1", "r2"}},
      // Descending: texts before numbers, blanks still last.
      {1, 0, {"r4", "r1", "r3", "r5", "r6", "r2"}},
  };
  for (const Run &run : runs) {
    Select(1, 2, 3, 7);
    d->ShowModal = [&](QDialog *dialog) {
      auto *form = qobject_cast<TSortForm *>(dialog);
      ASSERT_NE(form, nullptr);
      // Key 2 the same column as key 1 is cleared and hides key row 3.
      form->Cols[1]->setCurrentIndex(0);
      EXPECT_EQ(form->Cols[1]->currentIndex(), -1);
      EXPECT_FALSE(form->Cols[2]->parentWidget()->isVisibleTo(form));
      form->Cols[1]->setCurrentIndex(1);
      EXPECT_TRUE(form->Cols[2]->parentWidget()->isVisibleTo(form));
      form->Dir[0]->setCurrentIndex(run.dir1);
      form->Dir[1]->setCurrentIndex(run.dir2);
      form->SortButton->click();
      // The key columns' headers show direction and place; the third column is no key.
      auto header = [form](int section) {
        return form->GridView->Model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
      };
      EXPECT_TRUE(header(0).endsWith(QStringLiteral("\n") + (run.dir1 ? QStringLiteral("▼1") : QStringLiteral("▲1"))));
      EXPECT_TRUE(header(1).endsWith(QStringLiteral("\n▲2")));
      EXPECT_EQ(header(2), QStringLiteral("C\nЕтикет"));
      form->Office97Button1->click();
    };
    d->SortingClick();
    EXPECT_EQ(Cells(3, 2, 7), run.order);
    // The row labels stay where they are.
    EXPECT_EQ(Cells(0, 2, 7), labels);
    EXPECT_EQ(d->UndoStore().Action(d->UndoStore().UndoCount()), "Сортиране");
    d->Undo();
    EXPECT_EQ(Cells(3, 2, 7), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "r6"}));
  }
  // "Затвори" changes nothing and leaves no step.
  const int steps = d->UndoStore().UndoCount();
  Select(1, 2, 3, 7);
  d->ShowModal = [](QDialog *dialog) { qobject_cast<TSortForm *>(dialog)->Office97Button2->click(); };
  d->SortingClick();
  EXPECT_EQ(d->UndoStore().UndoCount(), steps);
  // A blank row inside the block moves to its end; the block's last row is not left doubled.
  Column(4, "Д", {"3", "", "1"});
  Select(4, 2, 4, 4);
  d->ShowModal = [](QDialog *dialog) {
    auto *form = qobject_cast<TSortForm *>(dialog);
    form->SortButton->click();
    form->Office97Button1->click();
  };
  d->SortingClick();
  EXPECT_EQ(Cells(4, 2, 4), (std::vector<std::string>{"1", "3", ""}));
}

// The sort as a user runs it on a filtered table: the real dialog shown modally, the second key
// chosen by typing its letter, the first key's direction by the arrow key, the buttons clicked.
// Numbers come before texts, texts compare without case, a blank key goes last, rows with equal
// keys keep their order; the dialog shows the sorted block, the table receives it on the rows the
// filter shows, the hidden row and the colours stay where they are, and a red cell moves with its
// row like any other (a block copy that left red cells out shifted the rest of their rows). One
// undo step takes all of it back.
TEST_F(ToolsTest, SortDialogDrivenByTheUserOnAFilteredTable) {
  Column(1, "Ключ", {"b", "", "a", "B", "10", "9", "b", "a"});
  Column(2, "Второ", {"2", "x", "5", "2", "", "7", "3", "1"});
  Column(3, "Етикет", {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"});
  Column(4, "Филтър", {"1", "1", "0", "1", "1", "1", "1", "1"});
  t->Odata.SetCellColor(2, 7, oxgrid::kColorRed);
  AddFilter(QStringLiteral("(AND) Col4 : =1"));
  ASSERT_TRUE(t->Odata.RowHidden(4));
  const int steps = d->UndoStore().UndoCount();
  std::vector<std::string> shown;  // the dialog's column C after "Сортирай"
  d->ShowModal = [&](QDialog *dialog) {
    auto *form = qobject_cast<TSortForm *>(dialog);
    ASSERT_NE(form, nullptr);
    QTimer::singleShot(0, form, [&, form] {
      form->Cols[1]->setFocus();
      QTest::keyClicks(form->Cols[1], QStringLiteral("B"));
      form->Dir[1]->setFocus();
      QTest::keyClick(form->Dir[1], Qt::Key_Down);  // "Надолу"
      QTest::mouseClick(form->SortButton, Qt::LeftButton);
      oxgrid::GridTableModel *m = form->GridView->Model();
      for (int r = 2; r < form->Grid().RowCount(); ++r) shown.push_back(m->data(m->IndexOf(3, r), Qt::DisplayRole).toString().toStdString());
      QTest::mouseClick(form->Office97Button1, Qt::LeftButton);
    });
    // A dialog left open by a failed step is closed, so that the test ends.
    QTimer::singleShot(60000, form, [form] { form->reject(); });
    dialog->exec();
  };
  Select(1, 2, 3, 9);
  d->SortingClick();
  EXPECT_EQ(shown, (std::vector<std::string>{"r6", "r5", "r8", "r7", "r1", "r4", "r2"}));
  EXPECT_EQ(Cells(1, 2, 9), (std::vector<std::string>{"9", "10", "a", "a", "b", "b", "B", ""}));
  EXPECT_EQ(Cells(2, 2, 9), (std::vector<std::string>{"7", "", "5", "1", "3", "2", "2", "x"}));
  EXPECT_EQ(Cells(3, 2, 9), (std::vector<std::string>{"r6", "r5", "r3", "r8", "r7", "r1", "r4", "r2"}));
  EXPECT_TRUE(t->Odata.RowHidden(4));
  EXPECT_EQ(t->Odata.CellColor(2, 7), oxgrid::kColorRed);
  EXPECT_EQ(t->Odata.CellColor(2, 2), oxgrid::kColorWhite);
  ASSERT_EQ(d->UndoStore().UndoCount(), steps + 1);
  EXPECT_EQ(d->UndoStore().Action(steps + 1), "Сортиране");
  d->Undo();
  EXPECT_EQ(Cells(1, 2, 9), (std::vector<std::string>{"b", "", "a", "B", "10", "9", "b", "a"}));
  EXPECT_EQ(Cells(2, 2, 9), (std::vector<std::string>{"2", "x", "5", "2", "", "7", "3", "1"}));
  EXPECT_EQ(Cells(3, 2, 9), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"}));
  EXPECT_TRUE(t->Odata.RowHidden(4));
}

// The sort of a block from the first data row of a table without a filter hands whole columns to
// and from the dialog: the texts below the block, the names above it and the column beside it
// stay, a text longer than a cell holds in place and a formula move with their rows, a formula
// beside the block that reads it is computed again, and one undo step restores all of it.
TEST_F(ToolsTest, SortOfWholeColumnsLeavesWhatLiesAround) {
  Column(1, "Ключ", {"3", "1", "2", "", "", "", "", "под блока"});
  Column(2, "Текст", {"три", "едно дълго име на ред", "=2*3", "", "", "", "", "също под"});
  Column(3, "Сбор", {"=A1*10"});
  t->Engine().Recalculate();
  ASSERT_EQ(t->Engine().DisplayText(3, 2), "30");
  const std::vector<std::string> keys = Cells(1, 0, 9), texts = Cells(2, 0, 9);
  Select(1, 2, 2, 6);
  d->ShowModal = [](QDialog *dialog) {
    auto *form = qobject_cast<TSortForm *>(dialog);
    ASSERT_NE(form, nullptr);
    form->SortButton->click();
    form->Office97Button1->click();
  };
  d->SortingClick();
  EXPECT_EQ(Cells(1, 1, 9), (std::vector<std::string>{"Ключ", "1", "2", "3", "", "", "", "", "под блока"}));
  EXPECT_EQ(Cells(2, 1, 9),
            (std::vector<std::string>{"Текст", "едно дълго име на ред", "=2*3", "три", "", "", "", "", "също под"}));
  EXPECT_EQ(Cells(3, 1, 2), (std::vector<std::string>{"Сбор", "=A1*10"}));
  EXPECT_EQ(t->Engine().DisplayText(3, 2), "10");
  EXPECT_EQ(t->Engine().DisplayText(2, 3), "6");
  d->Undo();
  EXPECT_EQ(Cells(1, 0, 9), keys);
  EXPECT_EQ(Cells(2, 0, 9), texts);
  t->Engine().Recalculate();
  EXPECT_EQ(t->Engine().DisplayText(3, 2), "30");
  EXPECT_EQ(t->Engine().DisplayText(2, 4), "6");
}

// Sorts one after the other, each undone in turn: a sort taken back whole after the dialog sorted
// twice (its order the last press's over the first's), one closed without writing in between
// (the next copy goes into the columns of the one before), one under a filter. Each undo step
// gives back every text as it stood, a formula whose references moved with its row as typed.
TEST_F(ToolsTest, SortsInARowEachUndoneInTurn) {
  const std::string longText = "първият ред, с текст по-дълъг от клетка";
  Column(1, "Ключ", {"3", "1", "2", "5", "4"});
  Column(2, "Формула", {"=A1*10", "=A2*10", "=A3*10", "=A4*10", "=A4+1"});
  Column(3, "Етикет", {longText, "r2", "r3", "r4", "r5"});
  Column(4, "Филтър", {"1", "1", "0", "1", "1"});
  auto block = [this] {
    std::vector<std::vector<std::string>> cells;
    for (int col = 1; col <= 3; ++col) cells.push_back(Cells(col, 2, 6));
    return cells;
  };
  // The key column A, the directions pressed one after the other; then "Пренеси" or "Затвори".
  auto sort = [this](std::vector<int> directions, bool write) {
    d->ShowModal = [directions, write](QDialog *dialog) {
      auto *form = qobject_cast<TSortForm *>(dialog);
      ASSERT_NE(form, nullptr);
      for (int direction : directions) {
        form->Dir[0]->setCurrentIndex(direction);
        form->SortButton->click();
      }
      (write ? form->Office97Button1 : form->Office97Button2)->click();
    };
    Select(1, 2, 3, 6);
    d->SortingClick();
  };
  const auto typed = block();
  const int steps = d->UndoStore().UndoCount();
  sort({1, 0}, true);
  const auto sorted = block();
  EXPECT_EQ(sorted[0], (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(sorted[1], (std::vector<std::string>{"=A1*10", "=A2*10", "=A3*10", "=A3+1", "=A5*10"}));
  EXPECT_EQ(sorted[2], (std::vector<std::string>{"r2", "r3", longText, "r5", "r4"}));
  sort({1}, false);
  EXPECT_EQ(block(), sorted);
  ASSERT_EQ(d->UndoStore().UndoCount(), steps + 1);
  AddFilter(QStringLiteral("(AND) Col4 : =1"));
  ASSERT_TRUE(t->Odata.RowHidden(4));
  sort({1}, true);
  const auto filtered = block();
  EXPECT_EQ(filtered[0], (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  EXPECT_EQ(filtered[1], (std::vector<std::string>{"=A1*10", "=A1+1", "=A3*10", "=A4*10", "=A5*10"}));
  EXPECT_EQ(filtered[2], (std::vector<std::string>{"r4", "r5", longText, "r3", "r2"}));
  ASSERT_EQ(d->UndoStore().UndoCount(), steps + 2);
  d->Undo();
  EXPECT_EQ(block(), sorted);
  EXPECT_TRUE(t->Odata.RowHidden(4));
  d->Undo();
  EXPECT_EQ(block(), typed);
  t->Engine().Recalculate();
  EXPECT_EQ(t->Engine().DisplayText(2, 2), "30");
  EXPECT_EQ(t->Engine().DisplayText(2, 6), "6");
  EXPECT_EQ(d->UndoStore().UndoCount(), steps);
}

TEST_F(ToolsTest, FilterDialogBuildsConditionTexts) {
  Column(1, "A", {"1"});
  Column(2, "B", {"2"});
  Column(3, "C", {"3"});
  struct Case {
    int column;               // selected column item
    int op1;                  // CondCombo1 index
    const char *v1;
    int andor2, op2;          // AndORCombo2, CondCombo2 (0 = "неуказан")
    const char *v2;
    int andor3, op3;
    const char *v3;
    int outer;                // AndORCombo
    const char *text;
  } cases[] = {
      {3, 3, "4,5", 0, 0, "", 0, 0, "", 0, "(AND) Col3 : <=4,5"},
      {1, 0, "1", 0, 4, "5", 0, 0, "", 0, "(AND) Col1 : >1 & <=5"},
      {2, 4, "а*", 1, 6, "*б", 0, 0, "", 1, "(OR) Col2 : =а* ^ !*б"},
      {1, 1, "1", 0, 3, "9", 1, 5, "4", 0, "(AND) Col1 : >=1 & <9 ^ =4"},
      // An unspecified second comparison contributes nothing (its value is emptied).
      {1, 0, "1", 1, 0, "7", 0, 1, "3", 0, "(AND) Col1 : >1"},
      // No value in the first line: no text at all.
      {1, 0, "", 0, 1, "2", 0, 1, "3", 0, ""},
  };
  for (const Case &c : cases) {
    TFilterUnit f;
    f.DataGrid = &t->Odata;
    f.StartColumn = c.column;
    f.FormActivate();
    ASSERT_EQ(f.ColumnsCombo->count(), 3);
    f.AndORCombo->setCurrentIndex(c.outer);
    f.CondCombo1->setCurrentIndex(c.op1);
    f.ValueEdit1->setText(QString::fromUtf8(c.v1));
    // As a user goes: the operator, then the conjunction, then the value.
    f.CondCombo2->setCurrentIndex(c.op2);
    f.AndORCombo2->setCurrentIndex(c.andor2);
    f.ValueEdit2->setText(QString::fromUtf8(c.v2));
    f.CondCombo3->setCurrentIndex(c.op3);
    f.AndOrCombo3->setCurrentIndex(c.andor3);
    f.ValueEdit3->setText(QString::fromUtf8(c.v3));
    EXPECT_EQ(f.AdvEdit1->text(), QString::fromUtf8(c.text)) << c.text;
  }
  // Emptying the first value empties the text and resets and disables lines 2 and 3.
  TFilterUnit f;
  f.DataGrid = &t->Odata;
  f.FormActivate();
  f.ValueEdit1->setText(QStringLiteral("1"));
  f.CondCombo2->setCurrentIndex(2);
  f.ValueEdit2->setText(QStringLiteral("2"));
  EXPECT_TRUE(f.ValueEdit3->isEnabled());
  f.ValueEdit1->clear();
  EXPECT_TRUE(f.AdvEdit1->text().isEmpty());
  EXPECT_FALSE(f.ValueEdit2->isEnabled());
  EXPECT_TRUE(f.ValueEdit2->text().isEmpty());
  EXPECT_EQ(f.CondCombo2->currentIndex(), 0);
  EXPECT_FALSE(f.ValueEdit3->isEnabled());
  // The column and the outer relation chosen after the value was typed go into the text.
  {
    TFilterUnit g;
    g.DataGrid = &t->Odata;
    g.StartColumn = 1;
    g.FormActivate();
    QTest::keyClicks(g.ValueEdit1, QStringLiteral("4"));
    EXPECT_EQ(g.AdvEdit1->text(), QStringLiteral("(AND) Col1 : >4"));
    QTest::keyClick(g.ColumnsCombo, Qt::Key_Down);
    QTest::keyClick(g.ColumnsCombo, Qt::Key_Down);
    EXPECT_EQ(g.AdvEdit1->text(), QStringLiteral("(AND) Col3 : >4"));
    QTest::keyClick(g.AndORCombo, Qt::Key_Down);
    EXPECT_EQ(g.AdvEdit1->text(), QStringLiteral("(OR) Col3 : >4"));
  }
  // "Откажи" empties the text.
  f.ValueEdit1->setText(QStringLiteral("1"));
  f.Office97Button2->click();
  EXPECT_TRUE(f.AdvEdit1->text().isEmpty());
  // The help text holds the examples and the comparison rule.
  const QStringList help = TFilterUnit::HelpLines();
  EXPECT_TRUE(help.contains(QStringLiteral("=а*  - всички клетки започващи с а ")));
  EXPECT_TRUE(help.join(QString()).contains(QStringLiteral("числата са преди текстовете")));
}

TEST_F(ToolsTest, FilterMenuHidesRowsAndRefusesBadConditions) {
  Column(1, "X", {"1", "5", "7", "2", "9"});
  Column(2, "S", {"a", "b", "a", "b", "a"});
  auto shown = [this] {
    std::vector<std::string> out;
    for (int r = 2; r <= 6; ++r)
      if (!t->Odata.RowHidden(r)) out.push_back(t->Odata.Cell(1, r));
    return out;
  };
  AddFilter(QStringLiteral("(AND) Col1 : >1 & <=7"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"5", "7", "2"}));
  // The menu item shows the condition as it stands (its "&" is no shortcut mark).
  const QList<QAction *> items = d->FilterMenu->actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[3]->text(), QStringLiteral("(AND) Col1 : >1 && <=7"));
  AddFilter(QStringLiteral("(OR) Col2 : =a"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"1", "5", "7", "2", "9"}));
  d->DeleteFilterCondition(1);
  AddFilter(QStringLiteral("(AND) Col2 : =b"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"5", "2"}));
  EXPECT_EQ(d->FilterConditions.size(), 2);
  // A typed condition that does not read is refused with a message; the filter stays.
  messages.clear();
  AddFilter(QStringLiteral("(AND) Col1 : 5"));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("не е прието")));
  EXPECT_EQ(d->FilterConditions.size(), 2);
  EXPECT_EQ(shown(), (std::vector<std::string>{"5", "2"}));
  // "Активен" switches the filter off and on; "Изтрий всички" clears it.
  d->ToggleFilterActive();
  EXPECT_EQ(shown().size(), 5u);
  d->ToggleFilterActive();
  EXPECT_EQ(shown().size(), 2u);
  d->DeleteAllFilterConditions();
  EXPECT_EQ(shown().size(), 5u);
  EXPECT_TRUE(d->FilterConditions.isEmpty());
  // An empty table refuses the filter.
  for (int c = 1; c <= 2; ++c)
    for (int r = 2; r <= 6; ++r) t->Odata.SetCell(c, r, "");
  messages.clear();
  d->FilterButtonClick();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Въведете данни в таблицата и опитайте отново.")});
}

TEST_F(ToolsTest, PrintsToAPdfFile) {
  ASSERT_GE(QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}), 0) << "pdftotext (poppler-utils) is needed";
  Column(1, "Дължина", {"12,5", "13"});
  Column(2, "Смяна", {"първа", "втора"});
  Select(1, 2, 1, 2);
  const QString pdf = root + QStringLiteral("/data.pdf");
  d->ChoosePrinter = [&](QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  d->PrintClick();
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(p.waitForFinished(120000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QStringLiteral("----- Колони A до"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Дължина"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("2\\s+13\\s+втора")))) << text.toStdString();
  // A cancelled print dialog prints nothing.
  QFile::remove(pdf);
  d->ChoosePrinter = [](QPrinter &) { return false; };
  d->PrintClick();
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ToolsTest, FunctionChooserWritesTheChosenFunction) {
  main->FunctionNames = {QStringLiteral("SIN"), QStringLiteral("EMPTY")};
  main->FunctionDescriptions = {QStringLiteral("SIN(param) - синус"), QString()};
  auto choose = [](int row, bool accept) {
    FuncSelectRunHook() = [row, accept](TFuncSelect &f) {
      ASSERT_EQ(f.LB1->count(), 2);
      f.LB1->setCurrentRow(row);
      if (row == 0) {
        EXPECT_TRUE(f.Desc->toPlainText().contains(QStringLiteral("координати на клетка")));
      }
      (accept ? f.Button3 : f.Button4)->click();
    };
  };
  Select(2, 5, 2, 5);
  choose(0, true);
  d->FunctionClick();
  EXPECT_EQ(t->Odata.Cell(2, 5), "=SIN");
  EXPECT_TRUE(d->Changed());
  d->Undo();
  EXPECT_EQ(t->Odata.Cell(2, 5), "");
  // A function without a description, nothing selected, or "Откажи": nothing is written.
  for (auto [row, accept] : {std::pair{1, true}, std::pair{-1, true}, std::pair{0, false}}) {
    choose(row, accept);
    d->FunctionClick();
    EXPECT_EQ(t->Odata.Cell(2, 5), "");
  }
  FuncSelectRunHook() = nullptr;
}

TEST_F(ToolsTest, ClipboardViewerRebuildsFormatsAndRestores) {
  QClipboard *clip = QApplication::clipboard();
  clip->setText(QStringLiteral("a\r\nb\r\n \r\nc\r\nd"));
  TFormatClpBoard v;
  v.show();
  answers = {QStringLiteral("Да")};
  v.Button1Click();
  EXPECT_EQ(clip->text(), QStringLiteral("a\tb\r\nc\td"));
  EXPECT_EQ(questions.back(), QStringLiteral("Копираната информация прилича на таблица, представена в една колона."));
  // "Форматирай !" with ";".
  clip->setText(QStringLiteral(" 1;;2; 3 "));
  v.Button1Click();
  v.SeparatorCombo->setText(QStringLiteral(";"));
  v.AdvToolBarButton3Click();
  EXPECT_EQ(clip->text(), QStringLiteral("1\t2\t 3\r\n"));
  // An empty separator does nothing.
  v.SeparatorCombo->clear();
  v.AdvToolBarButton3Click();
  EXPECT_EQ(clip->text(), QStringLiteral("1\t2\t 3\r\n"));
  // "Възстанови" returns to the text from when the viewer was shown.
  v.AdvToolBarButton2Click();
  EXPECT_EQ(clip->text(), QStringLiteral("a\r\nb\r\n \r\nc\r\nd"));
  EXPECT_EQ(v.SeparatorCombo->text(), QStringLiteral("Разделител"));
  // "Копирай в клипборда" makes the edited text the one to restore.
  answers = {QStringLiteral("Не")};
  v.Button1Click();
  v.re1->setPlainText(QStringLiteral("x\ny"));
  v.AdvToolBarButton4Click();
  clip->setText(QStringLiteral("other"));
  v.AdvToolBarButton2Click();
  EXPECT_EQ(clip->text(), QStringLiteral("x\r\ny"));
}

// With a row filter on, Del, Ctrl+Del, paste, sort, clear column and replace act only on the rows
// shown, transpose is refused, and each undo gives the rows back hidden as they were while
// "Активен" stays on.
TEST_F(ToolsTest, EditingCommandsActOnlyOnTheRowsTheFilterShows) {
  Column(1, "A", {"1", "2", "3", "4", "5"});
  Column(2, "B", {"10", "30", "20", "30", "40"});
  AddFilter(QStringLiteral("(AND) Col2 : !30"));
  ASSERT_EQ(HiddenRows(), (std::vector<int>{3, 5}));
  const std::vector<std::string> a0 = {"1", "2", "3", "4", "5"}, b0 = {"10", "30", "20", "30", "40"};
  auto unchanged = [&](const char *after) {
    EXPECT_EQ(Cells(1, 2, 6), a0) << after;
    EXPECT_EQ(Cells(2, 2, 6), b0) << after;
    EXPECT_EQ(HiddenRows(), (std::vector<int>{3, 5})) << after;
    EXPECT_TRUE(d->FilterMenu->actions()[0]->isChecked()) << after;
  };

  // Del over A2:B6 empties rows 2, 4 and 6 only.
  Select(1, 2, 2, 6);
  Run("DeleteItem");
  EXPECT_EQ(Cells(1, 2, 6), (std::vector<std::string>{"", "2", "", "4", ""}));
  EXPECT_EQ(Cells(2, 2, 6), (std::vector<std::string>{"", "30", "", "30", ""}));
  Run("UndoItem");
  unchanged("undo of Del");

  // Ctrl+Del over rows 2..4 deletes rows 2 and 4; the hidden row 3 stays, hidden.
  Select(1, 2, 2, 4);
  Run("DeleteRowsItem");
  EXPECT_EQ(Cells(1, 2, 4), (std::vector<std::string>{"2", "4", "5"}));
  EXPECT_EQ(HiddenRows(), (std::vector<int>{2, 3}));
  Run("UndoItem");
  unchanged("undo of Ctrl+Del");

  // A paste of two rows from row 2 lands on rows 2 and 4.
  QApplication::clipboard()->setText(QStringLiteral("x\r\ny\r\n"));
  Select(1, 2, 1, 2);
  Run("PasteItem");
  EXPECT_EQ(Cells(1, 2, 6), (std::vector<std::string>{"x", "2", "y", "4", "5"}));
  Run("UndoItem");
  unchanged("undo of paste");

  // The sort orders the rows shown among themselves (A descending) and leaves rows 3 and 5.
  Select(1, 2, 2, 6);
  SortByADescendingWhenAsked();
  Run("SortingItem");
  EXPECT_EQ(Cells(1, 2, 6), (std::vector<std::string>{"5", "2", "3", "4", "1"}));
  EXPECT_EQ(Cells(2, 2, 6), (std::vector<std::string>{"40", "30", "20", "30", "10"}));
  Run("UndoItem");
  unchanged("undo of sort");

  // Two copies of a row replicated from row 2 land on rows 2 and 4.
  QApplication::clipboard()->setText(QStringLiteral("r\r\n"));
  SetDlgOptionsHandler([](TDlgOptions &o) {
    o.EditText = QStringLiteral("2");
    o.Result = QStringLiteral("Копирай");
  });
  Select(1, 2, 1, 2);
  Run("ReplicateItem");
  EXPECT_EQ(Cells(1, 2, 6), (std::vector<std::string>{"r", "2", "r", "4", "5"}));
  Run("UndoItem");
  unchanged("undo of replicate");

  // Copy and cut take the rows shown only; the cut empties just those.
  Select(1, 2, 2, 6);
  Run("CopyValuesItem");
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t10\r\n3\t20\r\n5\t40\r\n"));
  Run("CutItem");
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t10\r\n3\t20\r\n5\t40\r\n"));
  EXPECT_EQ(Cells(1, 2, 6), (std::vector<std::string>{"", "2", "", "4", ""}));
  Run("UndoItem");
  unchanged("undo of cut");

  // "Изчисти колоната" over B empties rows 2, 4 and 6; B keeps its name and settings for the
  // values of the hidden rows 3 and 5. One undo gives the rows back.
  Select(2, 2, 2, 2);
  Run("ClearColumnsItem");
  EXPECT_EQ(Cells(2, 2, 6), (std::vector<std::string>{"", "30", "", "30", ""}));
  EXPECT_EQ(t->Descriptor(2), "B;n;d;");
  EXPECT_EQ(t->Odata.Cell(2, 1), "B");
  Run("UndoItem");
  unchanged("undo of clear column");

  // The replace dialog: "Глобално" changes the rows shown only, as one step; a single replace
  // does not find a text that only hidden rows hold.
  auto *replace = OpenReplace("0", "5");
  ASSERT_NE(replace, nullptr);
  Select(1, 2, 1, 2);
  const int before = d->UndoStore().UndoCount();
  replace->GlobalButton->click();
  EXPECT_EQ(Cells(2, 2, 6), (std::vector<std::string>{"15", "30", "25", "30", "45"}));
  EXPECT_EQ(d->UndoStore().UndoCount(), before + 1);
  Run("UndoItem");
  unchanged("undo of a global replace");
  messages.clear();
  replace->FindEdit->setText(QStringLiteral("30"));
  replace->AcceptButton->click();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Текстът не е намерен")});
  replace->GlobalButton->click();
  EXPECT_EQ(d->UndoStore().UndoCount(), before);
  unchanged("a replace of what only hidden rows hold");
  replace->close();

  // A transpose over hidden rows is refused with a message and leaves no step.
  const int steps = d->UndoStore().UndoCount();
  messages.clear();
  Select(1, 2, 2, 6);
  Run("TransposeItem");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("Филтърът скрива редове")));
  EXPECT_EQ(d->UndoStore().UndoCount(), steps);
  unchanged("refused transpose");
}

// A step taken under a filter, the filter then removed ("Изтрий всички") and the step undone: the
// cells come back and no row is hidden - the rows the filter hid when the step was taken are not
// hidden again by a filter that is no longer there, so a copy takes every row again - for every
// command that makes such steps. Under another filter applied since, the rows are hidden as that
// filter says of the cells as they are back.
TEST_F(ToolsTest, AnUndoHidesRowsOnlyByTheFilterActiveNow) {
  Column(1, "A", {"1", "2", "3", "4", "5"});
  Column(2, "B", {"10", "30", "20", "30", "40"});
  const std::vector<std::string> a0 = Cells(1, 2, 6), b0 = Cells(2, 2, 6);
  auto deleteAllConditions = [this] {
    for (QAction *a : d->FilterMenu->actions())
      if (a->objectName() == QStringLiteral("FilterDeleteAll")) return a->trigger();
    ADD_FAILURE() << "no \"Изтрий всички\"";
  };
  struct Command {
    const char *what;
    std::function<void()> run;
  };
  // A command over a selection: the cells selected, then the menu action.
  auto onSelection = [this](int left, int top, int right, int bottom, const char *action) {
    return std::function<void()>([=, this] {
      Select(left, top, right, bottom);
      Run(action);
    });
  };
  const Command commands[] = {
      {"Del", onSelection(1, 2, 2, 6, "DeleteItem")},
      {"Ctrl+Del", onSelection(1, 2, 2, 4, "DeleteRowsItem")},
      {"paste",
       [&] {
         QApplication::clipboard()->setText(QStringLiteral("x\r\ny\r\n"));
         Select(1, 2, 1, 2);
         Run("PasteItem");
       }},
      {"cut", onSelection(1, 2, 2, 6, "CutItem")},
      {"sort",
       [&] {
         Select(1, 2, 2, 6);
         SortByADescendingWhenAsked();
         Run("SortingItem");
       }},
      {"\"Изчисти колоната\"", onSelection(2, 2, 2, 2, "ClearColumnsItem")},
      {"replace",
       [&] {
         auto *replace = OpenReplace("0", "5");
         ASSERT_NE(replace, nullptr);
         Select(1, 2, 1, 2);
         replace->GlobalButton->click();
         replace->close();
       }},
  };
  for (const Command &c : commands) {
    SCOPED_TRACE(c.what);
    AddFilter(QStringLiteral("(AND) Col2 : !30"));
    ASSERT_EQ(HiddenRows(), (std::vector<int>{3, 5}));
    c.run();
    ASSERT_NE(std::make_pair(Cells(1, 2, 6), Cells(2, 2, 6)), std::make_pair(a0, b0));
    deleteAllConditions();
    ASSERT_TRUE(HiddenRows().empty());
    Run("UndoItem");
    EXPECT_EQ(Cells(1, 2, 6), a0);
    EXPECT_EQ(Cells(2, 2, 6), b0);
    EXPECT_TRUE(HiddenRows().empty()) << HiddenRows().size();
    Select(1, 2, 2, 6);
    Run("CopyValuesItem");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t10\r\n2\t30\r\n3\t20\r\n4\t30\r\n5\t40\r\n"));
  }
  // Another filter applied since the step: it alone hides rows (A above 3: rows 2 to 4 hidden).
  AddFilter(QStringLiteral("(AND) Col2 : !30"));
  Select(1, 2, 2, 6);
  Run("DeleteItem");
  deleteAllConditions();
  AddFilter(QStringLiteral("(AND) Col1 : >3"));
  Run("UndoItem");
  EXPECT_EQ(Cells(1, 2, 6), a0);
  EXPECT_EQ(Cells(2, 2, 6), b0);
  const std::vector<int> hid = HiddenRows();
  EXPECT_EQ(std::vector<int>(hid.begin(), std::find_if(hid.begin(), hid.end(), [](int r) { return r > 6; })),
            (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(d->FilterMenu->actions()[0]->isChecked());
}

// A dialog that changed nothing takes back its own step, not the one another writer stored while
// it was open, and the sort does not write its copy over what was written meanwhile.
TEST_F(ToolsTest, DialogsTakeBackOnlyTheirOwnStep) {
  Column(1, "A", {"3", "1", "2"});
  Select(1, 2, 1, 4);
  // Another writer (automation) stores a step and writes while the sort dialog is open.
  d->ShowModal = [this](QDialog *dialog) {
    auto *form = qobject_cast<TSortForm *>(dialog);
    ASSERT_NE(form, nullptr);
    d->SaveUndo("случайни числа", 2, 2, 1, 1);
    t->Odata.SetCell(1, 2, "99");
    form->SortButton->click();
    form->Office97Button1->click();
  };
  messages.clear();
  d->SortingClick();
  EXPECT_EQ(Cells(1, 2, 4), (std::vector<std::string>{"99", "1", "2"}));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("не са пренесени")));
  ASSERT_EQ(d->UndoStore().UndoCount(), 1);
  EXPECT_EQ(d->UndoStore().Action(1), "случайни числа");
  d->Undo();
  EXPECT_EQ(Cells(1, 2, 4), (std::vector<std::string>{"3", "1", "2"}));

  // The column-properties dialog closed unchanged: the other writer's step stays.
  t->ColumnDescriptors[1] = "A;n;d";
  Select(1, 2, 1, 2);
  ColPropertyRunHook() = [this](TColProperty &) { d->SaveUndo("случайни числа", 3, 3, 1, 1); };
  d->ColPropEditButtonClick();
  ColPropertyRunHook() = nullptr;
  ASSERT_EQ(d->UndoStore().UndoCount(), 1);
  EXPECT_EQ(d->UndoStore().Action(1), "случайни числа");
}
