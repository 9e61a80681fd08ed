// The workbench's own formula functions in the data window's cells: coding, the automation
// result vector, Taguchi signal-to-noise ratios and losses, POWER and MODEL.

#include "Main.h"
#include "OrvexMathLib.h"
#include "oxcom.h"
#include "shell_fixture.h"

#include <QDir>
#include <QLabel>

#include <cmath>
#include <variant>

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
