// The workbench's own formula functions in the data window's cells: coding, the automation
// result vector, Taguchi signal-to-noise ratios and losses, POWER and MODEL.

#include "Cp1251.h"
#include "FormulaEngine.h"
#include "Main.h"
#include "Optimization.h"
#include "OrvexMathLib.h"
#include "TawScriptControl.h"
#include "datadocs.h"
#include "modelfit.h"
#include "optwindow.h"
#include "oxcom.h"
#include "scripteditor.h"
#include "lockholder.h"
#include "shell_fixture.h"
#include "startup.h"
#include "workbookmodel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <sstream>
#include <thread>
#include <variant>

#include <unistd.h>

namespace {

struct Expect {
  double value = 0;            // expected number, unless error
  bool error = false;          // the cell shows an error value
  const char *status = nullptr; // text expected in the status bar, when given
};

struct FormulaCase {
  const char *name;
  std::vector<const char *> columnA; // data cells A1, A2, ... before the formula is set
  const char *formula;
  Expect expect;
};

class MathsLibTest : public DataTabTest {
protected:
  oxgrid::GridData &Grid() { return d->Table().Odata; }
  void Column(int col, const std::vector<const char *> &cells) {
    for (int r = 0; r < Grid().RowCount() - 2; ++r) Grid().SetCell(col, r + 2, "");
    for (size_t i = 0; i < cells.size(); ++i) Grid().SetCell(col, static_cast<int>(i) + 2, cells[i]);
  }
  // Puts the formula into cell Z1, recalculates and returns the cell's value.
  oxgrid::Value Eval(const std::string &formula) {
    Grid().SetCell(26, 2, formula);
    d->Table().Engine().Recalculate();
    return d->Table().Engine().CellValue(26, 2);
  }
  QString Status() const { return d->findChild<QLabel *>(QStringLiteral("StatusBar1"))->text(); }
  // A program of its own that computes three MODEL cells of a script model while another process
  // holds its database locked (the rows are kept), lets the lock go or not, and ends as the
  // workbench ends: "&Изход от Orvexia" of the data window's menu ("Не" to saving the table), or
  // the signal sig (SIGTERM, SIGHUP) sent to the process, the windows freed, then the process's
  // exit with its statics going. Exit status 0 when the rows are in the database (lock let go)
  // or one message named it (lock held), 3 otherwise.
  [[noreturn]] void EndWithRowsKeptForALockedDatabase(bool held, int sig = 0) {
    const TCloseOnSignals closeOnSignals;
    std::string why;
    oxtest::WriteFile("lin.oxscript", "function Main()\n  ox_RESULT(1) = ox_VARS(1) + 10 * ox_VARS(2)\nend function\n");
    oxtest::WriteFile("held.db", "");
    Column(2, {"type = script", "nvars = 2", "scriptfile = lin.oxscript", "dbfile = held.db", "lvar1 = 0", "uvar1 = 10",
               "lvar2 = 0", "uvar2 = 10"});
    {
      auto holder = std::make_unique<oxtest::TLockHolder>("held.db");
      if (!holder->Held()) why += " the lock was not taken;";
      const char *formulas[] = {"=MODEL(\"B\";1;2)", "=MODEL(\"B\";3;4)", "=MODEL(\"B\";5;6)"};
      for (int i = 0; i < 3; ++i) Grid().SetCell(26, 2 + i, formulas[i]);
      d->Table().Engine().Recalculate();
      for (int i = 0; i < 3; ++i)
        if (d->Table().Engine().CellValue(26, 2 + i).num != 21 + 22 * i) why += " a value;";
      if (!held) holder.reset();
      answers = {QStringLiteral("Не")};
      QAction *exit = d->findChild<QAction *>(QStringLiteral("FileExitItem"));
      if (sig != 0) ::kill(::getpid(), sig);
      else if (!exit) why += " no exit item;";
      else exit->trigger();
      if (!WaitUntil([&] { return main->OIniFile == nullptr; })) why += " the program did not close;";
      FinishWorkbench();
      main = nullptr;
      TDataMatrix rows;
      int status = 0;
      ReadNumericLines("held.db", -1, -1, status, rows);
      const auto named = std::count_if(messages.begin(), messages.end(), [](const QString &m) {
        return m.contains(QStringLiteral("held.db е заключена от друг процес")) && m.contains(QStringLiteral("3 реда"));
      });
      if (rows.size() != (held ? 0u : 3u)) why += " " + std::to_string(rows.size()) + " rows in the database;";
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][0] != 1.0 + 2.0 * static_cast<double>(i)) why += " a row out of its place;";
      if (named != (held ? 1 : 0)) why += " " + std::to_string(named) + " messages naming the database: " + messages.join('|').toStdString();
    }
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(why.empty() ? 0 : 3);
  }
  void Check(const char *name, const oxgrid::Value &v, const Expect &e) {
    SCOPED_TRACE(name);
    if (e.error) {
      EXPECT_TRUE(v.IsError()) << "value " << v.num;
      EXPECT_EQ(v.error, oxgrid::FormulaError::Value);
    } else {
      ASSERT_TRUE(v.IsNumber()) << (v.IsError() ? oxgrid::ErrorText(v.error) : v.text);
      EXPECT_NEAR(v.num, e.value, 1e-12 * std::max(1.0, std::fabs(e.value)));
    }
    if (e.status) {
      EXPECT_EQ(Status(), QString::fromUtf8(e.status));
    }
  }
};

// STN oracle values: numpy 1.24.2 on y = 9.8, 10.2, 10.1, 9.9, 10.0:
//   10*log10(mean^2/var(ddof=1)), -10*log10(mean(y^2)), -10*log10(mean(1/y^2)).
const std::vector<const char *> kY = {"9.8", "10,2", "10.1", "9.9", "10"};

} // namespace

TEST_F(MathsLibTest, FunctionsOfTheLibrary) {
  const FormulaCase cases[] = {
      {"CODE midpoint", {}, "=CODE(15;10;20)", {0}},
      {"DECODE upper", {}, "=DECODE(1;10;20)", {20}},
      {"GCODE between ranges", {}, "=GCODE(5;0;10;100;200)", {150}},
      {"CODE too few", {}, "=CODE(15;10)", {0, true}},
      {"STN1", kY, "=STN1(A1:A5)", {36.02059991327965}},
      {"STN2", kY, "=STN2(A1:A5)", {-20.00086850211649}},
      {"STN3", kY, "=STN3(A1:A5)", {19.997393538020194}},
      {"STN1 one value", {"3"}, "=STN1(A1:A1)", {0, true}},
      {"STN1 without spread", {"4", "4", "4"}, "=STN1(A1:A3)", {0, true, "STN1: Стойностите нямат разсейване"}},
      {"STN2 zero mean square", {"0", "0"}, "=STN2(A1:A2)", {0, true, "STN2: Средният квадрат е нула"}},
      {"STN3 holding a zero", {"2", "0", "3"}, "=STN3(A1:A3)", {0, true, "STN3: Данните не трябва да съдържат нулеви стойности"}},
      {"STN1 text", {"2", "x"}, "=STN1(A1:A2)", {0, true, "STN1: Стойност x не е разпозната."}},
      {"LOSS1 four cells", {"2", "10", "12", "1"}, "=LOSS1(A1:A4)", {10}},
      {"LOSS1 three cells", {"2", "10", "12"}, "=LOSS1(A1:A3)", {0, true}},
      {"LOSS2", {}, "=LOSS2(3;2)", {12}},
      {"LOSS3", {}, "=LOSS3(8;2)", {2}},
      {"LOSS3 of 0", {}, "=LOSS3(8;0)", {MissingValue}},
      {"LOSS2 text", {}, "=LOSS2(\"a\";2)", {0, true, "Стойност a не е разпозната."}},
      {"POWER of cells", {"2", "10"}, "=POWER(A1:A2)", {1024}},
      {"POWER of a text", {}, "=POWER(\"x\";2)", {0, true}},
      {"OX_GETRESULT 0", {}, "=OX_GETRESULT(0)", {MissingValue}},
      {"OX_SETRESULT then GET", {}, "=OX_SETRESULT(2;7.5)+OX_GETRESULT(2)", {7.5}},
      {"OX_SETRESULT too few", {}, "=OX_SETRESULT(2)", {0, true}},
  };
  for (const FormulaCase &c : cases) {
    Column(1, c.columnA);
    Check(c.name, Eval(c.formula), c.expect);
  }
  // OX_SETRESULT wrote into the automation object's result vector.
  ASSERT_GE(main->Ox->Result.size(), 2u);
  EXPECT_EQ(main->Ox->Result[1], 7.5);
  // Help texts for the function chooser.
  EXPECT_EQ(d->Table().Engine().FunctionHelp("power"), "POWER(x;p) - x^p");
  EXPECT_EQ(d->Table().Engine().FunctionHelp("STN1"), "STN1(ColStart:ColEnd)");
  EXPECT_TRUE(d->Table().Engine().FunctionHelp("loss1").empty());
  // Every form the library shows separates its arguments as the grid reads them (";"): a form
  // typed as shown never fails for a ",".
  for (const char *name : {"MODEL", "CODE", "DECODE", "GCODE", "STN1", "STN2", "STN3", "OX_GETRESULT", "OX_SETRESULT",
                           "POWER", "LOSS1", "LOSS2", "LOSS3"}) {
    std::string form = d->Table().Engine().FunctionHelp(name);
    if (form.empty()) continue;
    for (const char *tag : {"<b>", "</b>"})
      for (size_t at; (at = form.find(tag)) != std::string::npos;) form.erase(at, std::string(tag).size());
    const size_t open = form.find('('), close = form.find(')');
    ASSERT_NE(open, std::string::npos) << name;
    ASSERT_NE(close, std::string::npos) << name;
    EXPECT_EQ(form.substr(open + 1, close - open - 1).find(','), std::string::npos) << form;
  }
  // MODEL's form with its place-holders filled in computes.
  Column(2, {"type = regression", "nvars = 2", "lvar1 = -5", "uvar1 = 5", "lvar2 = -10", "uvar2 = 10", "b0 = 1",
             "b1 = 2", "b2 = 3"});
  Check("MODEL as its form shows it", Eval("=MODEL(\"B\"; 1; 2)"), {9});
}

TEST_F(MathsLibTest, ModelInNaturalAndCodedUnits) {
  // Column B: y = 1 + 2 x1 + 3 x2 + x1 x2 on x1 in [-5, 5], x2 in [-10, 10].
  Column(2, {"type = regression", "nvars = 2", "lvar1 = -5", "uvar1 = 5", "lvar2 = -10", "uvar2 = 10", "b0 = 1",
             "b1 = 2", "b2 = 3", "b1,2 = 1"});
  Column(3, {"type = regression", "nvars = 11", "b1 = 1"});
  Column(4, {"type = script", "nvars = 1", "scriptfile = missing.oxscript"});
  const FormulaCase cases[] = {
      {"natural", {}, "=MODEL(\"B\";1;2)", {11}},
      {"coded", {}, "=MODEL(\"B\";1;-1;\"coded\")", {-69}},
      {"natural by word", {}, "=MODEL(\"B\";1;-1;\"nat\")", {-1}},
      {"natural by 0", {}, "=MODEL(\"B\";1;-1;0)", {-1}},
      {"empty argument ends the point", {}, "=MODEL(\"B\";1;\"\")", {3}},
      {"clamped into the bounds", {}, "=MODEL(\"B\";100;0)", {11}},
      {"from cells", {"1", "2"}, "=MODEL(\"B\";A1;A2)", {11}},
      {"too few arguments", {}, "=MODEL(\"B\";1)",
       {0, true, "Броят зададени променливи трябва да отговаря на броя на променливите в модела"}},
      {"too many arguments", {}, "=MODEL(\"B\";1;2;3;4)", {0, true}},
      {"not a number", {}, "=MODEL(\"B\";1;\"x\")", {0, true, "Стойност x не е разпозната."}},
      {"more than 10 variables", {}, "=MODEL(\"C\";1)",
       {0, true, "Колона 3 съдържа 11 променливи. Максималния допустим брой е 10"}},
      {"no model in the column", {}, "=MODEL(\"E\";1)", {0, true}},
      {"no such column", {}, "=MODEL(\"ZZZ\";1)", {0, true}},
      {"script file missing", {}, "=MODEL(\"D\";1)", {0, true}},
  };
  int messages = 0;
  SetMessageHandler([&](const TMessageRequest &) {
    ++messages;
    return int(mrOk);
  });
  for (const FormulaCase &c : cases) {
    Column(1, c.columnA);
    Check(c.name, Eval(c.formula), c.expect);
  }
  EXPECT_EQ(messages, 0); // diagnostics go to the status bar, never to message boxes
  EXPECT_FALSE(main->ModelEvalBusy);
  // The temporary point files are gone.
  EXPECT_TRUE(QDir::current().entryList({QStringLiteral("o*.tmp")}, QDir::Files).isEmpty());
}

TEST_F(MathsLibTest, ModelMetWhileAnotherEvaluatesIsAnError) {
  Column(2, {"type = regression", "nvars = 1", "lvar1 = 0", "uvar1 = 10", "b0 = 1", "b1 = 2"});
  main->ModelEvalBusy = true;
  Check("busy", Eval("=MODEL(\"B\";3)"), {0, true});
  main->ModelEvalBusy = false;
  Check("free again", Eval("=MODEL(\"B\";3)"), {7});
}

TEST_F(MathsLibTest, ScriptModelWritesAreAppliedAfterTheRecalculation) {
  // A script model that writes a cell while the table recalculates, and one that returns nothing.
  oxtest::WriteFile("w.oxscript",
                    "function Main()\n  ox_CELLNUM(1, 5) = ox_VARS(1) * 10\n  ox_RESULT(1) = ox_VARS(1) + 1\nend function\n");
  oxtest::WriteFile("none.oxscript", "function Main()\nend function\n");
  Column(2, {"type = script", "nvars = 1", "scriptfile = w.oxscript", "lvar1 = 0", "uvar1 = 10"});
  Column(3, {"type = script", "nvars = 1", "scriptfile = none.oxscript", "lvar1 = 0", "uvar1 = 10"});
  const int steps = d->UndoStore().UndoCount();
  Check("script model", Eval("=MODEL(\"B\";3)"), {4});
  // The write waited for the end of the recalculation, then landed as one undo step.
  EXPECT_EQ(Grid().Cell(5, 2), "30");
  EXPECT_TRUE(WaitUntil([&] { return d->UndoStore().UndoCount() == steps + 1; }));
  Check("no result", Eval("=MODEL(\"C\";3)"), {0, true});
  EXPECT_TRUE(QDir::current().entryList({QStringLiteral("o*.tmp")}, QDir::Files).isEmpty());
}

// Script models: the model's language switches the script host (a language the host has not is
// refused with the host's text), and the script goes into the script editor, which keeps what it
// held as one undo step and is not loaded again while it shows the same file.
TEST_F(MathsLibTest, ScriptModelsSwitchTheHostAndLoadTheEditor) {
  TScriptEditor *ed = main->ScriptEditor;
  ASSERT_NE(ed, nullptr);
  ed->Memo1->setPlainText(QStringLiteral("' my own work"));
  struct Case {
    const char *file, *text, *entry;
    double value;         // MODEL("B"; 3)
    const char *refusal;  // status text of a refused model
  };
  const Case cases[] = {
      {"twice.oxscript", "'script language = VBScript\nfunction Twice()\n  ox_RESULT(1) = ox_VARS(1) * 2\nend function",
       "Twice", 6, nullptr},
      {"plus.oxscript", "// script language = \"JScript\"\nfunction Plus() { ox_RESULT(1, ox_VARS(1) + 10); }", "Plus", 13,
       nullptr},
      {"other.oxscript", "'script language = Python\ndef main():\n  pass", nullptr, 0,
       "python не е инсталиран на този компютър."},
  };
  const Case *loaded = nullptr;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    oxtest::WriteFile(c.file, c.text);
    Column(2, {"type = script", "nvars = 1", (std::string("scriptfile = ") + c.file).c_str(), "lvar1 = 0", "uvar1 = 10"});
    const int undoSteps = ed->Memo1->document()->availableUndoSteps();
    if (c.refusal) {
      Check(c.file, Eval("=MODEL(\"B\";3)"), {0, true, c.refusal});
      // The host and the editor stay as the last model left them.
      EXPECT_EQ(main->script->Language().toLower(), QStringLiteral("jscript"));
    } else {
      Check(c.file, Eval("=MODEL(\"B\";3)"), {c.value});
      EXPECT_EQ(main->script->Language().toLower(), &c == &cases[0] ? QStringLiteral("vbscript") : QStringLiteral("jscript"));
      loaded = &c;
      EXPECT_GT(ed->Memo1->document()->availableUndoSteps(), undoSteps);
      // Once loaded, the same file is not loaded again.
      const int loadedSteps = ed->Memo1->document()->availableUndoSteps();
      Check(c.file, Eval("=MODEL(\"B\";4)"), {&c == &cases[0] ? 8.0 : 14.0});
      EXPECT_EQ(ed->Memo1->document()->availableUndoSteps(), loadedSteps);
    }
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(ed->FileName.endsWith(QString::fromUtf8(loaded->file)));
    EXPECT_EQ(ed->Memo1->toPlainText(), QString::fromUtf8(loaded->text));
    EXPECT_EQ(main->ScriptFunctionName, QString::fromUtf8(loaded->entry));
  }
  // Nothing of the editor's own text was lost: two undo steps bring it back.
  ed->ScriptUndoButtonClick();
  ed->ScriptUndoButtonClick();
  EXPECT_EQ(ed->Memo1->toPlainText(), QStringLiteral("' my own work"));
}

// Two script models that name one database, of two variables and of one: the row the first
// stored at (2, 7) does not answer the second at 2, whose script gives 4.
TEST_F(MathsLibTest, ModelTakesNoValueFromTheRowOfAModelOfOtherVariables) {
  oxtest::WriteFile("two.oxscript", "function Main()\n  ox_RESULT(1) = 1000 + ox_VARS(1) + ox_VARS(2)\nend function\n");
  oxtest::WriteFile("one.oxscript", "function Main()\n  ox_RESULT(1) = 2 * ox_VARS(1)\nend function\n");
  Column(2, {"type = script", "nvars = 2", "scriptfile = two.oxscript", "dbfile = shared.db", "lvar1 = 0", "uvar1 = 10",
             "lvar2 = 0", "uvar2 = 10"});
  Column(3, {"type = script", "nvars = 1", "scriptfile = one.oxscript", "dbfile = shared.db", "lvar1 = 0", "uvar1 = 10"});
  Check("two variables at (2, 7)", Eval("=MODEL(\"B\";2;7)"), {1009});
  Check("one variable at 2", Eval("=MODEL(\"C\";2)"), {4});
}

// The evaluation database name is the one the last parse left ("dbfile"; empty without it), and
// opening a document clears it.
TEST_F(MathsLibTest, TheEvaluationDatabaseNameFollowsTheParseAndTheDocument) {
  main->Ox->ScriptDB = "old.db";
  Column(2, {"type = regression", "nvars = 1", "lvar1 = 0", "uvar1 = 10", "b1 = 2", "dbfile = runs.db"});
  Check("with dbfile", Eval("=MODEL(\"B\";3)"), {6});
  EXPECT_EQ(main->Ox->ScriptDB, "runs.db");
  Column(3, {"type = regression", "nvars = 1", "lvar1 = 0", "uvar1 = 10", "b1 = 3"});
  Check("without dbfile", Eval("=MODEL(\"C\";3)"), {9});
  EXPECT_EQ(main->Ox->ScriptDB, "");
  main->Ox->ScriptDB = "runs.db";
  oxtest::WriteFile("doc.csv", "1;2\r\n3;4\r\n");
  ox::TDataTable table;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(table, "doc.csv", error)) << error;
  EXPECT_EQ(main->Ox->ScriptDB, "");
}

// Opening a document from another project's folder: MODEL does not evaluate while the document
// loads (that folder's evaluation database answers nothing, gains nothing, and no script runs),
// nor names a database afterwards; "Преизчисли" then evaluates in the document's folder.
TEST_F(MathsLibTest, OpeningADocumentEvaluatesNoModelInThePreviousFolder) {
  const QString other = root + QStringLiteral("/other"), project = root + QStringLiteral("/project");
  ASSERT_TRUE(QDir().mkpath(other) && QDir().mkpath(project));
  const std::string otherDb = (other + QStringLiteral("/runs.db")).toStdString();
  const std::string foreignRows = "2\t5\t100\t\n";
  oxtest::WriteFile(otherDb, foreignRows);
  // The other project has a script of the same name (y = x1 x2); the document's own, beside it,
  // gives y = x1 + x2 + 2.
  oxtest::WriteFile((other + QStringLiteral("/sum.oxscript")).toStdString(),
                    "function Main()\n  ox_RESULT(1) = ox_VARS(1) * ox_VARS(2)\nend function\n");
  oxtest::WriteFile((project + QStringLiteral("/sum.oxscript")).toStdString(),
                    "function Main()\n  ox_RESULT(1) = ox_VARS(1) + ox_VARS(2) + 2\nend function\n");
  {
    ox::TDataTable doc;
    const char *model[] = {"type = script", "nvars = 2", "scriptfile = sum.oxscript", "dbfile = runs.db",
                           "lvar1 = 0", "uvar1 = 10", "lvar2 = 0", "uvar2 = 10"};
    for (int i = 0; i < 8; ++i) doc.Odata.SetCell(2, i + 2, model[i]);
    doc.Odata.SetCell(3, 2, "=MODEL(\"B\";2;5)");
    doc.Odata.SetCell(3, 3, "=MODEL(\"B\";1;1)");
    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(doc, (project + QStringLiteral("/doc.oxl")).toStdString(), false, notices, error)) << error;
  }
  ASSERT_TRUE(QDir::setCurrent(other));
  main->Ox->ScriptDB = "old.db";
  d->OpenDataFile(project + QStringLiteral("/doc.oxl"));
  ASSERT_TRUE(d->Table().Loaded);
  // Nothing evaluated: the cells wait for a recalculation, no database was read or written.
  for (int row : {2, 3}) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(d->Table().Engine().CellValue(3, row).IsNumber()) << d->Table().Engine().CellValue(3, row).num;
  }
  EXPECT_EQ(oxtest::ReadFile(otherDb), foreignRows);
  EXPECT_EQ(QDir(project).entryList(QDir::Files), (QStringList{QStringLiteral("doc.oxl"), QStringLiteral("sum.oxscript")}));
  EXPECT_EQ(main->Ox->ScriptDB, "");
  EXPECT_FALSE(main->ModelEvalBusy);
  EXPECT_EQ(QDir::current().absolutePath(), QDir(project).absolutePath());

  d->findChild<QPushButton *>(QStringLiteral("Преизчисли"))->click();
  Check("recalculated", d->Table().Engine().CellValue(3, 2), {9});
  Check("recalculated", d->Table().Engine().CellValue(3, 3), {4});
  EXPECT_EQ(oxtest::ReadFile(otherDb), foreignRows);
  // The evaluations went into the document folder's database (the point, the model's mark and
  // identity, the result).
  std::vector<std::vector<double>> rows;
  std::istringstream db(oxtest::ReadFile((project + QStringLiteral("/runs.db")).toStdString()));
  for (std::string line; std::getline(db, line);) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (std::string f; fields >> f;) row.push_back(static_cast<double>(StrToFloatAny(f)));
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[2], kDatabaseRowMark);
    rows.push_back({row[0], row[1], row[4]});
  }
  EXPECT_EQ(rows, (std::vector<std::vector<double>>{{2, 5, 9}, {1, 1, 4}}));
  // An open met while an evaluation of MODEL runs (it lets events through) leaves that
  // evaluation's flag as it was.
  main->ModelEvalBusy = true;
  d->OpenDataFile(project + QStringLiteral("/doc.oxl"));
  EXPECT_TRUE(d->Table().Loaded);
  EXPECT_TRUE(main->ModelEvalBusy);
  main->ModelEvalBusy = false;
}

namespace {

// A workbook helper of the test's own: its Python lines make each evaluation's reply from the
// request req.
void UseWorkbookHelper(const std::string &name, const std::string &reply) {
  oxtest::WriteFile(name, "import json, sys\n"
                          "for line in sys.stdin:\n"
                          "    req = json.loads(line)\n"
                          "    if req.get('op') == 'quit': break\n" +
                              reply +
                              "    reply['id'] = req['id']\n"
                              "    sys.stdout.write(json.dumps(reply) + '\\n')\n"
                              "    sys.stdout.flush()\n");
  TCalcHelper::Instance().Shutdown();
  qputenv("ORVEXIA_CALC_HELPER", QDir::current().absoluteFilePath(QString::fromStdString(name)).toLocal8Bit());
}

// A workbook helper that answers every evaluation with the sum of its inputs.
void UseSummingWorkbookHelper() {
  UseWorkbookHelper("sum_helper.py", "    total = sum(v for r, c, v in req['inputs'])\n"
                                     "    reply = {'ok': True, 'values': [repr(total) for o in req['outputs']]}\n");
}

} // namespace

// MODEL gives, for every kind a model column can hold, the value the optimisation window gives for
// the same column at the same point: the window, opened on all the model columns by the data
// window's command, evaluates a user file of three points; MODEL the same points cell by cell.
// At the first point the window's value is also checked against one computed independently.
TEST_F(MathsLibTest, ModelGivesTheOptimisationWindowsValueForEveryKind) {
  ox::TDataTable &t = d->Table();
  // Twelve observations of y = x1^2 - x1 x2 + sin(2 x2) on [0, 4]^2 in A:C.
  for (int r = 0; r < 12; ++r) {
    const double x1 = (r * 7 % 12) / 3.0, x2 = (r * 5 % 12) / 3.0 + 0.1;
    Grid().SetCell(1, r + 2, vcl::FloatToStr(x1));
    Grid().SetCell(2, r + 2, vcl::FloatToStr(x2));
    Grid().SetCell(3, r + 2, vcl::FloatToStr(x1 * x1 - x1 * x2 + std::sin(2 * x2)));
  }
  oxtest::WriteFile("twice.oxscript", "function Twice()\n  ox_RESULT(1) = ox_VARS(1) * 2 + ox_VARS(2)\nend function\n");
  UseSummingWorkbookHelper();
  const std::vector<std::string> head = {"nvars = 2", "lvar1 = 0", "uvar1 = 4", "lvar2 = 0", "uvar2 = 4"};
  const std::vector<std::string> data = {"datain = A1:B12", "response = C1:C12"};
  const std::vector<std::string> krig = {"krig_theta1 = -0.4", "krig_theta2 = -0.7", "krig_p1 = 2", "krig_p2 = 1.8",
                                         "krig_lambda = -6"};
  struct Kind {
    std::string type;
    std::vector<std::string> lines;  // after the type and the head lines
  };
  const std::vector<Kind> kinds = {
      {"regression", {"b0 = 1", "b1 = 2", "b2 = -1", "b1,2 = 0.5"}},
      {"spreadsheet", {}},  // written below: its cells are its own
      {"script", {"scriptfile = twice.oxscript"}},
      {"excel", {"excelfile = book.ods", "varref1 = A1", "varref2 = A2", "resref1 = B1"}},
      {"kohonen", {data[0], data[1], "neighbours = 3", "smooth = 1"}},
      {"kriging", {data[0], data[1], krig[0], krig[1], krig[2], krig[3], krig[4]}},
      {"kriging_mse", {data[0], data[1], krig[0], krig[1], krig[2], krig[3], krig[4]}},
      {"kriging_ei", {data[0], data[1], krig[0], krig[1], krig[2], krig[3], krig[4]}},
      {"rbf_linear", {data[0], data[1], "rbf_lambda = -8"}},
      {"rbf_cubic", {data[0], data[1], "rbf_lambda = -8"}},
      {"rbf_thinplate", {data[0], data[1], "rbf_lambda = -6"}},
      {"rbf_gaussian", {data[0], data[1], "rbf_lambda = -6", "rbf_sigma = 0.25", "rbf_units = range"}},
      {"rbf_multiquadratic", {data[0], data[1], "rbf_lambda = -6", "rbf_sigma = 0.5", "rbf_units = range"}},
      {"rbf_invmultiquadratic", {data[0], data[1], "rbf_lambda = -6"}},  // sigma searched
      {"rbf_cubic_mse", {data[0], data[1], "rbf_lambda = -8"}},
      {"rbf_gaussian_ei", {data[0], data[1], "rbf_lambda = -6", "rbf_sigma = 0.25", "rbf_units = range"}},
      {"stdev", {"stat-model = MODEL(D)", "stat-stdevtype = analytical", "stat-stdev = 0.1"}},
      {"mean", {"stat-model = MODEL(D)", "stat-stdevtype = taylor2", "stat-stdev = 0.1"}},
      {"variance", {"stat-model = MODEL(I)", "stat-stdevtype = taylor1", "stat-stdev = 0.2"}},
  };
  const int first = 4;  // column D
  for (size_t k = 0; k < kinds.size(); ++k) {
    const int col = first + static_cast<int>(k);
    const std::string letter = Grid().Cell(col, 0);
    std::vector<std::string> lines = {"type = " + kinds[k].type};
    lines.insert(lines.end(), head.begin(), head.end());
    if (kinds[k].type == "spreadsheet")
      lines = {"type = spreadsheet", "nvars = 2", "vars", "1", "2", "result", "=" + letter + "4*" + letter + "5+" + letter + "4",
               "lvars", "0", "0", "uvars", "4", "4"};
    lines.insert(lines.end(), kinds[k].lines.begin(), kinds[k].lines.end());
    t.ColumnDescriptors[col] = kinds[k].type + ";m;";
    for (size_t r = 0; r < lines.size(); ++r) Grid().SetCell(col, static_cast<int>(r) + 2, lines[r]);
  }
  ASSERT_EQ(Grid().Cell(first + 5, 0), "I");  // the kriging column the variance model names
  // The points, in two data columns.
  const double points[][2] = {{1.3, 2.6}, {0.25, 3.75}, {3.5, 0.5}};
  for (int p = 0; p < 3; ++p) {
    Grid().SetCell(24, p + 2, vcl::FloatToStr(points[p][0]));
    Grid().SetCell(25, p + 2, vcl::FloatToStr(points[p][1]));
  }
  t.ShowNames();
  t.RefreshUsedRange();
  d->SelectColumnsHook = [&](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                             std::vector<int> &c, int &na, int &nb, int &nc) {
    a.clear();
    for (size_t k = 0; k < kinds.size(); ++k) a.push_back(first + static_cast<int>(k));
    b = {24, 25}, c = {};
    na = static_cast<int>(a.size()), nb = 2, nc = 0;
  };
  auto *w = qobject_cast<TOptimization *>(d->OptimButtonClick());
  ASSERT_NE(w, nullptr) << messages.join(QStringLiteral(" / ")).toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  w->FormActivate();
  ASSERT_EQ(w->CurrentJob.omethd, omUSERFILE);
  w->Office97Button1Click();
  ASSERT_EQ(w->UserFileJob.ObjectiveHistory.size(), 3u) << messages.join(QStringLiteral(" / ")).toStdString();

  // At the first point, each kind's value from its textbook formula (data/model_kinds_oracle.py
  // wrote them; the surrogates' linear systems are solved there independently).
  std::map<std::string, double> oracle;
  {
    std::ifstream in(oxtest::DataPath("model_kinds_oracle.txt"));
    std::string kind;
    double value = 0;
    while (in >> kind >> value) oracle[kind] = value;
  }
  for (size_t k = 0; k < kinds.size(); ++k) {
    SCOPED_TRACE(kinds[k].type + " against its independent value");
    ASSERT_EQ(oracle.count(kinds[k].type), 1u);
    const double want = oracle[kinds[k].type];
    EXPECT_NEAR(w->UserFileJob.ObjectiveHistory[0][k], want, 1e-9 * std::fabs(want));
  }
  for (size_t k = 0; k < kinds.size(); ++k) {
    const std::string letter = Grid().Cell(first + static_cast<int>(k), 0);
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(kinds[k].type + " at point " + std::to_string(p + 1));
      const double window = w->UserFileJob.ObjectiveHistory[p][k];
      const oxgrid::Value v = Eval("=MODEL(\"" + letter + "\";" + vcl::FloatToStr(points[p][0]) + ";" +
                                   vcl::FloatToStr(points[p][1]) + ")");
      ASSERT_TRUE(v.IsNumber()) << (v.IsError() ? oxgrid::ErrorText(v.error) : v.text) << " " << Status().toStdString();
      EXPECT_NEAR(v.num, window, 1e-12 * std::fabs(window));
    }
  }
  TCalcHelper::Instance().Shutdown();
  qunsetenv("ORVEXIA_CALC_HELPER");
}

// A column of MODEL cells on a kriging column fits the model once; recalculating again fits
// nothing, nor does an edit elsewhere; a change of its data fits it anew.
TEST_F(MathsLibTest, AFittedSurrogateIsKeptWhileItsDataStay) {
  ox::TSurrogateRoutines &routines = ox::SurrogateRoutines();
  const ox::TSurrogateRoutines saved = routines;
  int fits = 0;
  routines.FitKrigingModel = [&fits, fit = saved.FitKrigingModel](Tinput_structure &m) {
    ++fits;
    fit(m);
  };
  for (int r = 0; r < 8; ++r) {
    Grid().SetCell(1, r + 2, vcl::FloatToStr(r * 0.5));
    Grid().SetCell(2, r + 2, vcl::FloatToStr(std::cos(r * 0.5)));
  }
  d->Table().ColumnDescriptors[3] = "K;m;";
  Column(3, {"type = kriging", "nvars = 1", "lvar1 = 0", "uvar1 = 4", "datain = A1:A8", "response = B1:B8",
             "krig_theta1 = 0", "krig_p1 = 2", "krig_lambda = -8"});
  for (int r = 0; r < 40; ++r) Grid().SetCell(5, r + 2, "=MODEL(\"C\";" + vcl::FloatToStr(r * 0.1) + ")");
  oxgrid::FormulaEngine &engine = d->Table().Engine();
  engine.Recalculate();
  EXPECT_EQ(fits, 1);
  const oxgrid::Value before = engine.CellValue(5, 12);  // at x = 1, the observation cos(1)
  ASSERT_TRUE(before.IsNumber());
  EXPECT_NEAR(before.num, std::cos(1.0), 1e-5);  // the ridge 10^-8 keeps it from exact
  engine.Recalculate();
  Grid().SetCell(7, 2, "an edit elsewhere");
  engine.Recalculate();
  EXPECT_EQ(fits, 1);
  Grid().SetCell(2, 4, "5");  // the observation at x = 1
  engine.Recalculate();
  EXPECT_EQ(fits, 2);
  ASSERT_TRUE(engine.CellValue(5, 12).IsNumber());
  EXPECT_NEAR(engine.CellValue(5, 12).num, 5, 1e-5);
  routines = saved;
}

// The program's end after three MODEL cells of a script model kept their rows for a database
// another process holds locked: with the lock let go, the close stores them; with it still held,
// one message names the file. Each in a program of its own whose exit (its statics going) is
// clean: status 0, in the sanitizer's build too.
TEST_F(MathsLibTest, TheProgramsEndStoresOrNamesTheRowsKeptForALockedDatabase) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Ended by its menu's exit, and by SIGTERM and SIGHUP, which go through the same close.
  for (const int sig : {0, SIGTERM, SIGHUP})
    for (const bool held : {false, true}) {
      SCOPED_TRACE(std::string(sig == SIGTERM ? "SIGTERM, " : sig == SIGHUP ? "SIGHUP, " : "exit, ") +
                   (held ? "the lock still held" : "the lock let go"));
      EXPECT_EXIT(EndWithRowsKeptForALockedDatabase(held, sig), testing::ExitedWithCode(0), "");
    }
}

// Three MODEL cells of a script model whose database another process keeps locked: the first
// append waits a short time, the others none (the wait is the program's, not each call's), the
// values are the script's, the note naming the file is said once (status line and the program's
// log), and the rows kept go into the database at its first append after the lock is let go.
TEST_F(MathsLibTest, ModelCellsBesideAnotherProcesssLockWaitOnce) {
  oxtest::WriteFile("lin.oxscript", "function Main()\n  ox_RESULT(1) = ox_VARS(1) + 10 * ox_VARS(2)\nend function\n");
  oxtest::WriteFile("held.db", "");
  Column(2, {"type = script", "nvars = 2", "scriptfile = lin.oxscript", "dbfile = held.db", "lvar1 = 0", "uvar1 = 10",
             "lvar2 = 0", "uvar2 = 10"});
  const std::string note = "е заключена от друг процес";
  {
    oxtest::TLockHolder holder("held.db");
    ASSERT_TRUE(holder.Held());
    // The waits are counted as the system lists them, not timed: a wait is listed for as long as
    // it lasts; a call that takes none is never listed.
    const oxtest::TLockWaits waits("held.db");
    const char *formulas[] = {"=MODEL(\"B\";1;2)", "=MODEL(\"B\";3;4)", "=MODEL(\"B\";5;6)"};
    for (int i = 0; i < 3; ++i) Grid().SetCell(26, 2 + i, formulas[i]);
    d->Table().Engine().Recalculate();
    const double expected[] = {21, 43, 65};
    for (int i = 0; i < 3; ++i) Check(formulas[i], d->Table().Engine().CellValue(26, 2 + i), {expected[i]});
    EXPECT_LE(waits.Seen(), 1);
    EXPECT_NE(Status().toStdString().find("held.db " + note), std::string::npos) << Status().toStdString();
  }
  // Another value: the kept rows go in first, then its own.
  Check("after the lock", Eval("=MODEL(\"B\";7;8)"), {87});
  TDataMatrix rows;
  int status = 0;
  ReadNumericLines("held.db", -1, -1, status, rows);
  ASSERT_EQ(rows.size(), 4u) << oxtest::ReadFile("held.db");
  const double firsts[] = {1, 3, 5, 7};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i][0], firsts[i]);
  const std::string log = vcl::FileBytesToUtf8(oxtest::ReadFile(main->LogFileName.toStdString()));
  const size_t at = log.find(note);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(note, at + 1), std::string::npos) << log;
}

// Why a MODEL cell is an error stays with it: its hover text (which takes the status line's place
// as the mouse moves) says it, as long as the cell keeps that value.
TEST_F(MathsLibTest, AModelCellsHoverTextSaysWhyItIsAnError) {
  std::vector<std::string> lines = {"type = regression", "nvars = 12", "b0 = 1"};
  for (int i = 1; i <= 12; ++i) {
    lines.push_back("lvar" + std::to_string(i) + " = 0");
    lines.push_back("uvar" + std::to_string(i) + " = 1");
    lines.push_back("b" + std::to_string(i) + " = 1");
  }
  std::vector<const char *> cells;
  for (const std::string &l : lines) cells.push_back(l.c_str());
  Column(3, cells);
  std::string formula = "=MODEL(\"C\"";
  for (int i = 0; i < 12; ++i) formula += ";1";
  formula += ")";
  Check("twelve variables", Eval(formula), {0, true});
  const std::string why = "Колона 3 съдържа 12 променливи. Максималния допустим брой е 10";
  EXPECT_NE(d->HoverText(26, 2).toStdString().find("Calculated value -> #VALUE! - " + why), std::string::npos)
      << d->HoverText(26, 2).toStdString();
  // Another cell's text takes the status line; the cell still says why.
  Check("a good cell", Eval("=1+1"), {2});
  Grid().SetCell(26, 3, formula);
  Grid().SetCell(26, 4, "=1+2");
  EXPECT_NE(d->HoverText(26, 3).toStdString().find(why), std::string::npos);
  EXPECT_EQ(d->HoverText(26, 4).toStdString().find(why), std::string::npos);
  // Computed again without the error, the cell has nothing to say.
  Column(3, {"type = regression", "nvars = 1", "b0 = 1", "b1 = 1", "lvar1 = 0", "uvar1 = 10"});
  Grid().SetCell(26, 3, "=MODEL(\"C\";1)");
  Check("one variable", d->Table().Engine().CellValue(26, 3), {2});
  EXPECT_EQ(d->HoverText(26, 3).toStdString().find(" - "), std::string::npos) << d->HoverText(26, 3).toStdString();
}

// A stop or a failure ends its own computation and nothing else: after a workbook model that cannot
// be evaluated (a sheet that is not there), after an optimisation run stopped with "Стоп" and
// after a kriging tuning stopped with "Откажи" (the program's stop flag left set), MODEL cells
// of other columns are computed, "Преизчисли" keeps them, and a radial-basis model whose sigma
// is searched gets its whole search.
TEST_F(MathsLibTest, AStopOrAFailureEndsOnlyItsOwnComputation) {
  // A workbook helper that knows the sheet "Sheet1" only.
  UseWorkbookHelper("sheet_helper.py", "    if req['sheet'] == 'Sheet1': reply = {'ok': True, 'values': ['5']}\n"
                                       "    else: reply = {'ok': False, 'error': 'няма лист ' + req['sheet']}\n");
  // Twelve observations of y = x1^2 - x1 x2 + sin(2 x2) on [0, 4]^2 in A:C (as in
  // ModelGivesTheOptimisationWindowsValueForEveryKind, whose oracle gives the rbf value).
  for (int r = 0; r < 12; ++r) {
    const double x1 = (r * 7 % 12) / 3.0, x2 = (r * 5 % 12) / 3.0 + 0.1;
    Grid().SetCell(1, r + 2, vcl::FloatToStr(x1));
    Grid().SetCell(2, r + 2, vcl::FloatToStr(x2));
    Grid().SetCell(3, r + 2, vcl::FloatToStr(x1 * x1 - x1 * x2 + std::sin(2 * x2)));
  }
  const std::vector<const char *> bounds = {"nvars = 2", "lvar1 = 0", "uvar1 = 4", "lvar2 = 0", "uvar2 = 4"};
  auto model = [&](int col, std::vector<const char *> lines) {
    lines.insert(lines.begin() + 1, bounds.begin(), bounds.end());
    d->Table().ColumnDescriptors[col] = "m" + std::to_string(col) + ";m;";
    Column(col, lines);
  };
  model(4, {"type = regression", "b0 = 1", "b1 = 2", "b2 = 3"});
  model(5, {"type = excel", "excelfile = book.ods", "excelsheet = Wrong", "varref1 = A1", "varref2 = A2", "resref1 = B1"});
  model(6, {"type = rbf_invmultiquadratic", "datain = A1:B12", "response = C1:C12", "rbf_lambda = -6"});
  d->Table().ShowNames();
  const char *regression = "=MODEL(\"D\";1;2)";
  Grid().SetCell(8, 2, regression);
  Check("before", Eval(regression), {9});
  Check("the workbook", Eval("=MODEL(\"E\";1;2)"), {0, true});
  EXPECT_NE(Status().toStdString().find("няма лист Wrong"), std::string::npos) << Status().toStdString();
  Check("after the workbook's failure", Eval(regression), {9});

  // An optimisation run on the regression column, stopped at its first look at the events.
  d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    a = {4}, b = {}, c = {};
    na = 1, nb = 0, nc = 0;
  };
  auto *w = qobject_cast<TOptimization *>(d->OptimButtonClick());
  ASSERT_NE(w, nullptr);
  w->FormActivate();
  w->Edit5->setText(QStringLiteral("100000000"));
  QTimer::singleShot(0, w, [w] { w->Office97Button1Click(); });
  w->Office97Button1Click();
  ASSERT_FALSE(w->Running);
  EXPECT_NE(w->RichEdit1->toPlainText().indexOf(QStringLiteral("Оптимизацията е прекъсната от потребителя!")), -1);
  Check("after the stopped run", Eval(regression), {9});
  d->findChild<QPushButton *>(QStringLiteral("Преизчисли"))->click();
  Check("recalculated", d->Table().Engine().CellValue(8, 2), {9});

  // The stop flag a stopped kriging tuning leaves set.
  main->AbortRequested = true;
  std::map<std::string, double> oracle;
  {
    std::ifstream in(oxtest::DataPath("model_kinds_oracle.txt"));
    std::string kind;
    double value = 0;
    while (in >> kind >> value) oracle[kind] = value;
  }
  ASSERT_EQ(oracle.count("rbf_invmultiquadratic"), 1u);
  const double want = oracle["rbf_invmultiquadratic"];
  const oxgrid::Value rbf = Eval("=MODEL(\"F\";" + vcl::FloatToStr(1.3) + ";" + vcl::FloatToStr(2.6) + ")");
  ASSERT_TRUE(rbf.IsNumber()) << Status().toStdString();
  EXPECT_NEAR(rbf.num, want, 1e-9 * std::fabs(want));
  TCalcHelper::Instance().Shutdown();
  qunsetenv("ORVEXIA_CALC_HELPER");
}


// A saved document with MODEL cells opens with their values, and with the values of the formulas
// that read them, without "Преизчисли".
TEST_F(MathsLibTest, ADocumentsModelCellsAreComputedOnceItIsOpen) {
  const QString path = root + QStringLiteral("/models.oxl");
  {
    ox::TDataTable doc;
    const char *model[] = {"type = regression", "nvars = 2", "lvar1 = -5", "uvar1 = 5", "lvar2 = -10", "uvar2 = 10",
                           "b0 = 1", "b1 = 2", "b2 = 3"};
    for (int i = 0; i < 9; ++i) doc.Odata.SetCell(2, i + 2, model[i]);
    doc.ColumnDescriptors[2] = "y;m;";
    doc.Odata.SetCell(3, 2, "=MODEL(\"B\";1;2)");
    doc.Odata.SetCell(3, 3, "=MODEL(\"B\";-1;0)");
    doc.Odata.SetCell(3, 4, "=C1+C2*10");
    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(doc, path.toStdString(), false, notices, error)) << error;
  }
  ASSERT_TRUE(d->OpenDataFile(path));
  oxgrid::FormulaEngine &engine = d->Table().Engine();
  EXPECT_TRUE(WaitUntil([&] { return engine.CellValue(3, 4).IsNumber(); }));
  Check("C1", engine.CellValue(3, 2), {9});
  Check("C2", engine.CellValue(3, 3), {-1});
  Check("C3", engine.CellValue(3, 4), {-1});
  EXPECT_FALSE(engine.NeedsRecalculation());
  EXPECT_FALSE(main->ModelEvalBusy);
}

// A MODEL cell on a workbook whose recalculation takes long (the helper answers only once the
// file "go" is there, which nothing makes here): the evaluation shows its progress window with
// "Стоп"; "Стоп" ends it, the cell is an error saying so, the window goes, and the table stays.
// A guard makes the file after two minutes, should the window never show: it must not be needed.
TEST_F(MathsLibTest, ASlowWorkbookCellShowsItsProgressAndStopsAtStop) {
  const std::string go = QDir::current().absoluteFilePath(QStringLiteral("go")).toStdString();
  UseWorkbookHelper("slow_helper.py", "    import os, time\n"
                                      "    while not os.path.exists('" + go + "'): time.sleep(0.01)\n"
                                      "    reply = {'ok': True, 'values': ['1' for o in req.get('outputs', [])]}\n");
  TModelProgress::DelayMs() = 0;
  Column(5, {"type = excel", "nvars = 2", "lvar1 = 0", "uvar1 = 4", "lvar2 = 0", "uvar2 = 4", "excelfile = book.ods",
             "varref1 = A1", "varref2 = A2", "resref1 = B1"});
  d->Table().ColumnDescriptors[5] = "W;m;";
  d->Table().ShowNames();
  // "Стоп" of every such window shown, for as long as the formula computes (the cell is computed
  // as it is set and again by the recalculation).
  bool stopped = false, guarded = false;
  const auto done = std::make_shared<bool>(false);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [&, poll, done] {
    if (*done) return;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *progress = qobject_cast<QProgressDialog *>(w);
          progress && w->objectName() == QLatin1String("ModelProgress") && w->isVisible()) {
        const auto buttons = progress->findChildren<QPushButton *>();
        if (buttons.size() == 1 && buttons[0]->text() == QStringLiteral("Стоп")) {
          stopped = true;
          buttons[0]->click();
        }
      }
    QTimer::singleShot(0, *poll);
  };
  QTimer::singleShot(0, *poll);
  // The guard runs apart from the event loop: a MODEL that let no events through would not hear a
  // timer of it.
  std::mutex m;
  std::condition_variable ended;
  bool finished = false;
  std::thread guard([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!ended.wait_for(lock, std::chrono::minutes(2), [&] { return finished; })) {
      guarded = true;
      oxtest::WriteFile(go, "");
    }
  });
  const oxgrid::Value v = Eval("=MODEL(\"E\";1;2)");
  *done = true;
  {
    const std::lock_guard<std::mutex> lock(m);
    finished = true;
  }
  ended.notify_one();
  guard.join();
  TModelProgress::DelayMs() = 500;
  EXPECT_FALSE(guarded);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(v.IsError());
  EXPECT_NE(Status().indexOf(QStringLiteral("спряно")), -1) << Status().toStdString();
  for (QWidget *w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == QLatin1String("ModelProgress") && w->isVisible());
  EXPECT_FALSE(d->Busy());
  TCalcHelper::Instance().Shutdown();
  qunsetenv("ORVEXIA_CALC_HELPER");
}
