// The automation object "ox" as scripts see it: the members run in the main window's script host
// against the first data window.

#include "GridView.h"
#include "Main.h"
#include "TawScriptControl.h"
#include "oxcom.h"
#include "scripteditor.h"
#include "shell_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

class AutomationTest : public DataTabTest {
protected:
  oxgrid::GridData &Grid() { return d->Table().Odata; }
  // Runs statements, then gives TypeName and value of an expression as "Type|value".
  QString Run(const QString &statements, const QString &expression) {
    oxscript::TawScriptControl &host = *main->script;
    host.ClearCode();
    host.AddCode(statements);
    const oxscript::Variant v = host.Eval(expression);
    return v.typeName() + QLatin1Char('|') + v.toString();
  }
  QString Output() const { return main->ScriptEditor->Memo2->toPlainText(); }
};

} // namespace

TEST_F(AutomationTest, MembersAsTheInterfaceDescribesThem) {
  main->script->OnError = nullptr;
  for (int r = 0; r < 3; ++r) Grid().SetCell(1, r + 2, r == 0 ? "1,5" : r == 1 ? "2" : "3.5");
  struct Case {
    const char *name;
    const char *statements;
    const char *expression;
    const char *expected; // "Type|value" with the decimal comma of the fixture
  } cases[] = {
      {"RESULT grows with zeros", "ox_RESULT(3) = 5", "ox_RESULT(1) & \";\" & ox_RESULT(2) & \";\" & ox_RESULT(3)",
       "String|0;0;5"},
      {"RESULT past the end", "", "ox_RESULT(5)", "Double|-1234567890"},
      {"VARS grows, NVARS", "ox_VARS(2) = 1.25", "ox_NVARS & \";\" & ox_VARS(1) & \";\" & ox_VARS(2)", "String|2;0;1,25"},
      {"VARS past the end", "", "ox_VARS(9)", "Double|-1234567890"},
      {"min rounds halves to even", "", "ox_min(2.5, 1.5)", "Long|2"},
      {"max rounds first", "", "ox_max(2.6, 1)", "Long|3"},
      {"trunc", "", "ox_trunc(-2.7)", "Double|-2"},
      {"floor", "", "ox_floor(-2.7)", "Long|-3"},
      {"ceil", "", "ox_ceil(-2.7)", "Long|-2"},
      {"frac", "", "ox_frac(-2.7)", "Double|-0,7"},
      {"frexp by reference", "ox_frexp 8, m, e", "m & \";\" & e", "String|0,5;4"},
      {"frexp of 0", "ox_frexp 0, m, e", "m & \";\" & e", "String|0;0"},
      {"logN: the first argument is the base", "", "ox_logN(2, 8)", "Double|3"},
      {"power failing", "", "ox_power(-8, 0.5)", "Long|-1234567890"},
      {"sqrt of a negative", "", "ox_sqrt(-1)", "Double|-1234567890"},
      {"qualified by the object's name", "", "ox.ox_pi > 3.14159 And ox.ox_pi < 3.1416", "Boolean|True"},
      {"CELLNUM, either decimal separator", "", "ox_CELLNUM(1, 1) & \";\" & TypeName(ox_CELLNUM(3, 1)) & \";\" & ox_CELLNUM(3, 1)",
       "String|1,5;Double;3,5"},
      {"CELLNUM of text", "ox_CELLSTR(1, 2) = \"abc\"", "ox_CELLNUM(1, 2)", "Long|-1234567890"},
      {"CELLFORMULA keeps the formula", "ox_CELLFORMULA(1, 3) = \"=A1*2\"",
       "ox_CELLFORMULA(1, 3) & \";\" & ox_CELLNUM(1, 3)", "String|=A1*2;3"},
      {"GetCELLS shape", "a = ox_GetCELLS(1, 1, 2, 0, 0)",
       "UBound(a, 1) & \";\" & UBound(a, 2) & \";\" & a(0, 0) & \";\" & a(2, 0) & \";\" & TypeName(a(1, 0))",
       "String|2;0;1,5;3,5;Double"},
      {"GetCELLS as texts", "a = ox_GetCELLS(1, 1, 0, 1, 1)", "a(0, 0) & \"|\" & a(0, 1)", "String|1,5|abc"},
      {"SetCELLSasCol writes elements 0..N-1",
       "Dim v(3)\nv(0) = 1 : v(1) = 2 : v(2) = 3 : v(3) = 99\nox_SetCELLSasCol(1, 4) = v",
       "ox_CELLSTR(1, 4) & \";\" & ox_CELLSTR(3, 4) & \";\" & ox_CELLSTR(4, 4) & \";\"", "String|1;3;;"},
      {"SetCELLSasRow of a two-dimensional array",
       "Dim v(2, 1)\nv(0, 0) = 1 : v(1, 0) = 2\nox_SetCELLSasRow(5, 1) = v",
       "ox_CELLSTR(5, 1) & \";\" & ox_CELLSTR(5, 2) & \";\" & ox_CELLSTR(6, 1)", "String|1;2;"},
      {"SPREADFUNC keeps blanks inside quotes", "", "ox_SPREADFUNC(\"= LEN( \"\"a b\"\" ) + 1\")", "Double|4"},
      {"queue", "ox_Enqueue \"a\"\nox_queue(3) = \"c\"",
       "ox_QueueLength & \";\" & ox_queue(1) & \";\" & ox_queue(2) & \";\" & ox_queue(3) & \";\" & ox_queue(4) & \";\"",
       "String|3;a;;c;;"},
      {"file names", "ox_execname = \"run.sh\" : ox_scriptdb = \"db.txt\"", "ox_execname & \";\" & ox_scriptdb",
       "String|run.sh;db.txt"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Run(QString::fromUtf8(c.statements), QString::fromUtf8(c.expression)).toStdString(), c.expected) << c.name;
  // Messages of the members, one line each.
  const QString out = Output();
  EXPECT_TRUE(out.contains(QStringLiteral("GET_Result: Result is NAN"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("POWER: Result is NAN")));
  EXPECT_TRUE(out.contains(QStringLiteral("SQRT: Result is NAN")));
  EXPECT_TRUE(out.contains(QStringLiteral("GetCELL(col=2,row=1: Result is NAN")));
  EXPECT_EQ(main->Ox->Result.size(), 3u);
  Run(QStringLiteral("ox_print \"hello\"\nox_cls\nox_print 2.5"), QStringLiteral("1"));
  EXPECT_EQ(Output(), QStringLiteral("2,5"));
}

TEST_F(AutomationTest, BadIndicesAreRefusedAndChangeNothing) {
  std::vector<oxscript::ScriptErrorInfo> errors;
  main->script->OnError = [&](const oxscript::ScriptErrorInfo &e) { errors.push_back(e); };
  const int rows = Grid().RowCount(), cols = Grid().ColCount();
  const char *const refused[] = {
      "ox_RESULT(0) = 1",           "ox_VARS(-3) = 1",           "ox_VARS(2000000) = 1", "ox_NVARS = -1",
      "ox_NVARS = 5000000",         "ox_queue(0) = \"a\"",       "x = ox_RESULT(0)",     "ox_CELLNUM(0, 1) = 5",
      "ox_CELLSTR(1, 0) = 5",       "ox_CELLNUM(2000000, 1) = 1", "ox_CELLNUM(1, 20000) = 1",
      "ox_CELLNUM(1000000, 1000) = 1", "x = ox_GetCELLS(1, 1, -1, 0, 0)", "x = ox_GetCELLS(1, 1, 3000, 3000, 0)",
      "Dim v(2) : v(0) = 1 : v(1) = 2 : ox_SetCELLSasCol(0, 1) = v", "x = ox_CELLNUM(0, 0)",
      // Orders of the regression outside 1..6: refused before any work (10^6 took minutes).
      "x = ox_RegressionPredict(\"a\", Array(1, 2, 3), Array(2, 4, 7), Array(4), 1000000, True, True)",
      "x = ox_RegressionPredict(\"a\", Array(1, 2, 3), Array(2, 4, 7), Array(4), 7, True, True)",
      "x = ox_RegressionPredict(\"a\", Array(1, 2, 3), Array(2, 4, 7), Array(4), 0, True, True)",
      // Texts beyond 32,767 characters, alone or in an array: refused before the grid is touched.
      "ox_CELLSTR(1, 1) = String(32768, \"x\")", "ox_CELLFORMULA(1, 1) = \"=\" & String(40000, \"1\")",
      "ox_SetCELLSasCol(1, 1) = Array(\"a\", String(32768, \"x\"), \"c\")", "ox_Enqueue String(100000, \"q\")",
      "ox_execname = Space(32768)",
  };
  for (const char *code : refused) {
    errors.clear();
    EXPECT_THROW(Run(QString::fromUtf8(code), QStringLiteral("1")), oxscript::EScriptError) << code;
    ASSERT_EQ(errors.size(), 1u) << code;
    EXPECT_EQ(errors[0].number, 440) << code;
    EXPECT_FALSE(errors[0].description.isEmpty()) << code;
  }
  EXPECT_TRUE(main->Ox->Result.empty());
  EXPECT_TRUE(main->Ox->Vars.empty());
  EXPECT_TRUE(main->Ox->Queue.empty());
  EXPECT_EQ(main->SharedModels->Count(), 0u);
  EXPECT_EQ(Grid().RowCount(), rows);
  EXPECT_EQ(Grid().ColCount(), cols);
  EXPECT_EQ(Grid().Cell(1, 2), "");
  EXPECT_TRUE(main->Ox->ExecName.empty());
  EXPECT_EQ(d->UndoStore().UndoCount(), 0);
  // The longest text allowed is written.
  Run(QStringLiteral("ox_CELLSTR(1, 1) = String(32767, \"x\")"), QStringLiteral("1"));
  EXPECT_EQ(Grid().Cell(1, 2), std::string(32767, 'x'));
  // The header rows and the row labels are untouched.
  EXPECT_EQ(Grid().Cell(1, 0), "A");
  EXPECT_EQ(Grid().Cell(0, 2), "1");
}

TEST_F(AutomationTest, AValueThatCannotBeConvertedChangesNothing) {
  std::vector<oxscript::ScriptErrorInfo> errors;
  main->script->OnError = [&](const oxscript::ScriptErrorInfo &e) { errors.push_back(e); };
  Run(QStringLiteral("ox_NVARS = 2 : ox_RESULT(1) = 7 : ox_Enqueue \"a\""), QStringLiteral("1"));
  const char *const refused[] = {"ox_VARS(5) = \"abc\"", "ox_RESULT(4) = Array(1)", "ox_queue(3) = Array(1)"};
  for (const char *code : refused) {
    errors.clear();
    EXPECT_THROW(Run(QString::fromUtf8(code), QStringLiteral("1")), oxscript::EScriptError) << code;
    ASSERT_EQ(errors.size(), 1u) << code;
    EXPECT_EQ(errors[0].number, 13) << code;
    EXPECT_EQ(errors[0].description, QStringLiteral("Type mismatch")) << code;
  }
  EXPECT_EQ(main->Ox->Vars, (TDataVector{0, 0}));
  EXPECT_EQ(main->Ox->Result, (TDataVector{7}));
  EXPECT_EQ(main->Ox->Queue, (TStringsVector{"a"}));
}

TEST_F(AutomationTest, PredictionsAreCachedByDataOrderAndFlags) {
  // y = x^2 + 1 exactly at x = 1..5; predictions at x = 6.
  const QString data = QStringLiteral(
      "Dim x(5, 1), y(5, 1), p(1, 1)\n"
      "For i = 0 To 4 : x(i, 0) = i + 1 : y(i, 0) = (i + 1) ^ 2 + 1 : Next\n"
      "p(0, 0) = 6\n");
  EXPECT_EQ(Run(data + QStringLiteral("q = ox_RegressionPredict(\"a\", x, y, p, 2, True, True)"),
                QStringLiteral("UBound(q, 1) & \";\" & UBound(q, 2) & \";\" & IsEmpty(q(1, 0)) & \";\" & Round(q(0, 0), 9)")),
            QStringLiteral("String|1;1;True;37"));
  // Order 1 on the same data is a model of its own: the line through the points (slope 6).
  EXPECT_EQ(Run(data + QStringLiteral("q = ox_RegressionPredict(\"a\", x, y, p, 1, True, True)"),
                QStringLiteral("Round(q(0, 0), 9)")),
            QStringLiteral("Double|30"));
  EXPECT_EQ(main->SharedModels->Count(), 2u);
  // The same data, order and flags again: the stored model, no new one.
  Run(data + QStringLiteral("q = ox_RegressionPredict(\"b\", x, y, p, 2, True, True)"), QStringLiteral("1"));
  EXPECT_EQ(main->SharedModels->Count(), 2u);
  // A one-dimensional array of upper bound N is N rows of one column.
  EXPECT_EQ(Run(QStringLiteral("Dim x(5), y(5), p(1)\nFor i = 0 To 4 : x(i) = i : y(i) = 3 * i - 1 : Next\np(0) = 10\n"
                               "q = ox_RegressionPredict(\"c\", x, y, p, 1, True, False)"),
                QStringLiteral("Round(q(0, 0), 9)")),
            QStringLiteral("Double|29"));
}

// A write of the automation object while the user types in a cell of the data window: the
// editor stays open with what was typed, which then goes into its cell; the write lands in its
// own cell. The same for a write that grows the table (the view is reset then), and the edit
// field above the grid keeps a text typed into it.
TEST_F(AutomationTest, WritesKeepAnOpenCellEdit) {
  auto *view = d->findChild<oxgrid::GridView *>(QStringLiteral("Odata"));
  ASSERT_NE(view, nullptr);
  main->script->OnError = nullptr;
  d->activateWindow();
  struct Case {
    const char *name;
    const char *write;  // the script's write
    int row, col;       // the written cell (grid row from the first data row as 1, column)
  } cases[] = {{"a cell of the table", "ox_CELLSTR(10, 5) = \"7\"", 10, 5},
               {"a cell that grows the table", "ox_CELLSTR(3000, 40) = \"8\"", 3000, 40}};
  int typedRow = 5;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int first = d->Table().Odata.FixedRows();
    view->GoToCell(3, first + typedRow - 1);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_4);
    ASSERT_TRUE(view->IsEditing());
    auto *typing = qobject_cast<QLineEdit *>(view->indexWidget(view->currentIndex()));
    ASSERT_NE(typing, nullptr);
    QTest::keyClicks(typing, QStringLiteral("44"));
    ASSERT_EQ(typing->text(), QStringLiteral("444"));
    Run(QString::fromUtf8(c.write), QStringLiteral("1"));
    RunQueued();  // what the write left queued runs too
    EXPECT_EQ(Grid().Cell(c.col, first + c.row - 1), c.row == 10 ? "7" : "8");
    ASSERT_TRUE(view->IsEditing());
    auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(view->currentIndex()));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("444"));
    QTest::keyClicks(editor, QStringLiteral("5"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !view->IsEditing(); }));  // the editor commits after the key
    EXPECT_EQ(Grid().Cell(3, first + typedRow - 1), "4445");
    ++typedRow;
  }
  // The edit field above the grid: a text typed there stays through a write that resets the view.
  auto *bar = d->findChild<QLineEdit *>(QStringLiteral("FormulaBar"));
  ASSERT_NE(bar, nullptr);
  view->GoToCell(2, d->Table().Odata.FixedRows());
  bar->setText(QStringLiteral("typed"));
  Run(QStringLiteral("ox_CELLSTR(5000, 50) = \"9\""), QStringLiteral("1"));
  EXPECT_EQ(bar->text(), QStringLiteral("typed"));
}

// One ox_GetCELLS returns up to 2,097,152 cells from any place of the table, rows beyond those a
// write reaches included (a table read from a file may have them): a column of exactly that many
// cells comes back whole, its last cell read (it was refused for reaching past row 1,048,576);
// one cell more is refused.
TEST_F(AutomationTest, TheLargestBlockIsFetchedFromAnyRows) {
  std::vector<oxscript::ScriptErrorInfo> errors;
  main->script->OnError = [&](const oxscript::ScriptErrorInfo &e) { errors.push_back(e); };
  Grid().SetRowCount(Grid().FixedRows() + 2097152);
  Grid().SetCell(1, Grid().FixedRows() + 2097151, "7,5");
  EXPECT_EQ(Run(QStringLiteral("x = ox_GetCELLS(1, 1, 2097151, 0, 0)"),
                QStringLiteral("UBound(x, 1) & \";\" & UBound(x, 2) & \";\" & x(2097151, 0)")),
            QStringLiteral("String|2097151;0;7,5"));
  EXPECT_TRUE(errors.empty());
  errors.clear();
  EXPECT_THROW(Run(QStringLiteral("x = ox_GetCELLS(1, 1, 2097152, 0, 0)"), QStringLiteral("1")), oxscript::EScriptError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 440);
}

// A byte array from the bus may hold more elements than a script's array (16,777,216): one of
// more cells than a table may have is refused by the table's bound before a text is made of
// any element, and one of more numbers than a script's array as the data of a prediction with
// error 7, before the numbers are laid out. The peak of the resident memory (reset through
// clear_refs) grows by about the bytes themselves, not by a text or a row for each of them.
TEST_F(AutomationTest, LargeByteArraysAreRefusedBeforeTheyAreLaidOut) {
  auto bytes = [](std::vector<int> ubound) {
    auto b = std::make_shared<oxscript::VbByteArray>();
    qsizetype n = 1;
    for (int u : ubound) n *= u;
    b->bytes = QByteArray(n, '\x07');
    b->ubound = std::move(ubound);
    return oxscript::Variant(std::shared_ptr<const oxscript::VbByteArray>(std::move(b)));
  };
  Tox &ox = *main->Ox;
  const std::string before = Grid().Cell(1, 2);
  std::vector<oxscript::Variant> put{oxscript::Variant(1), oxscript::Variant(1), bytes({4097, 4097})};
  std::vector<oxscript::Variant> predict{oxscript::Variant(QStringLiteral("a")), bytes({(1 << 24) + 1}),
                                         bytes({(1 << 24) + 1}), bytes({1}), oxscript::Variant(1),
                                         oxscript::Variant(true), oxscript::Variant(false)};
  oxtest::ResetMemoryPeak();
  const long base = oxtest::StatusKb("VmRSS:");
  EXPECT_ANY_THROW(ox.Invoke(ox.GetMemberId(QStringLiteral("ox_SetCELLSasCol")), oxscript::InvokeKind::PropertyPut, put));
  try {
    ox.Invoke(ox.GetMemberId(QStringLiteral("ox_RegressionPredict")), oxscript::InvokeKind::Method, predict);
    ADD_FAILURE() << "the prediction was not refused";
  } catch (const oxscript::ScriptError &e) {
    EXPECT_EQ(e.number(), 7);
    // Said in the program's words: another program over the bus gets this text.
    EXPECT_EQ(e.description(), QStringLiteral("ox_RegressionPredict: VARS има повече от 16777216 елемента, колкото най-много "
                                              "може да има масив на скрипт"));
  }
  const long grown = oxtest::StatusKb("VmHWM:") - base;
  EXPECT_LT(grown, 128 * 1024) << "kB";
  EXPECT_EQ(Grid().Cell(1, 2), before);
}
