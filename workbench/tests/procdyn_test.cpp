// The process-dynamics builder: its model column and script, its refusals, and the generated
// script run as a model by the optimisation engine on a table whose outputs are an exact
// quadratic of the settings.

#include "Main.h"
#include "Optimization.h"
#include "modelload.h"
#include "oxcom.h"
#include "procdyn.h"
#include "shell_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// The two outputs of the fixture: exact quadratics of the settings (x1, x2).
double Y1(double x1, double x2) { return 5 + 2 * x1 - 0.1 * x2 + 0.5 * x1 * x1 + 0.01 * x1 * x2; }
double Y2(double x1, double x2) { return 1 + x1 + 0.002 * x2 * x2 - 0.3 * x1 * x1; }

class ProcDynTest : public DataTabTest {
protected:
  oxgrid::GridData &Grid() { return d->Table().Odata; }
  void Cell(int col, int dataRow, const std::string &text) { Grid().SetCell(col, dataRow + 1, text); }
  // The builder through the data window's command, with these variable and output columns.
  void Build(const std::vector<int> &variables, const std::vector<int> &outputs) {
    d->SelectColumnsHook = [=](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                               std::vector<int> &c, int &na, int &nb, int &nc) {
      a.clear();
      b = outputs;
      c = variables;
      na = 0;
      nb = static_cast<int>(b.size());
      nc = static_cast<int>(c.size());
    };
    d->StabButtonClick();
  }
  // The column named name ("script1", ...); -1 when none.
  int ColumnNamed(const std::string &name) {
    for (int c = 1; c < Grid().ColCount(); ++c)
      if (Grid().Cell(c, 1) == name) return c;
    return -1;
  }
  QStringList Scripts() const { return QDir::current().entryList({QStringLiteral("pd*.oxscript")}, QDir::Files); }
};

} // namespace

TEST(ProcessDynamics, ComposesTheModelAndTheScript) {
  // Two variable columns 1..5 and 10..50, one output, "?" in row 3 of the first column.
  oxgrid::GridData g(5, 10, 1, 2);
  g.SetAutoHeaders(true);
  for (int r = 1; r <= 5; ++r) {
    g.SetCell(1, r + 1, r == 3 ? " ? " : std::to_string(r));
    g.SetCell(2, r + 1, std::to_string(10 * r));
    g.SetCell(3, r + 1, std::to_string(r * r));
  }
  TProcessDynamicsModel m;
  std::string error;
  ASSERT_TRUE(ComposeProcessDynamics(g, {1, 2}, {3}, "/data/pd.oxscript", m, error)) << error;
  EXPECT_EQ(m.ModelLines, (std::vector<std::string>{"type = script", "nvars = 2", "scriptfile = /data/pd.oxscript",
                                                    "lvar1 = 1", "uvar1 = 5", "lvar2 = 10", "uvar2 = 50"}));
  EXPECT_EQ(m.TargetRow, 3);
  EXPECT_EQ(m.NRows, 5);
  // The script, line for line.
  EXPECT_EQ(ProcessDynamicsScript(m.NRows, 1, m.TargetRow, 2, {1, 2}, {3}), oxtest::ReadFile(oxtest::DataPath("procdyn_2vars.oxscript")));
  EXPECT_NE(ProcessDynamicsScript(5, 1, 3, 2, {4}, {3}).find("    xindex = Array(4)\n"), std::string::npos);

  // nrows comes from every variable column: the longer second column counts.
  g.SetCell(2, 7, "60");
  ASSERT_TRUE(ComposeProcessDynamics(g, {1, 2}, {3}, "p", m, error));
  EXPECT_EQ(m.NRows, 6);

  // Refusals: no "?" row; a variable column without numbers.
  g.SetCell(1, 4, "3");
  EXPECT_FALSE(ComposeProcessDynamics(g, {1, 2}, {3}, "p", m, error));
  EXPECT_NE(error.find("\"?\""), std::string::npos) << error;
  g.SetCell(1, 4, "?");
  for (int r = 2; r <= 6; ++r) g.SetCell(4, r, r == 3 ? "?" : "x");
  EXPECT_FALSE(ComposeProcessDynamics(g, {1, 4}, {3}, "p", m, error));
  EXPECT_NE(error.find("Колона D не съдържа числа"), std::string::npos) << error;
  // Without variable or output columns nothing happens, silently.
  EXPECT_FALSE(ComposeProcessDynamics(g, {}, {3}, "p", m, error));
  EXPECT_TRUE(error.empty());
}

TEST_F(ProcDynTest, RefusedTablesWriteNothing) {
  for (int r = 1; r <= 4; ++r) {
    Cell(1, r, std::to_string(r));
    Cell(2, r, std::to_string(2 * r));
  }
  const int cols = Grid().ColCount();
  Build({1}, {2});
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("\"?\"")));
  EXPECT_TRUE(Scripts().isEmpty());
  EXPECT_EQ(ColumnNamed("script1"), -1);
  EXPECT_EQ(Grid().ColCount(), cols);
}

TEST_F(ProcDynTest, TwoBuildsWithinOneSecondWriteTwoScripts) {
  for (int r = 1; r <= 4; ++r) {
    Cell(1, r, r == 2 ? "?" : std::to_string(r));
    Cell(2, r, std::to_string(2 * r));
  }
  Build({1}, {2});
  Build({1}, {2});
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(Scripts().size(), 2);
  // Each model column names its own script by an absolute path.
  const int a = ColumnNamed("script1"), b = ColumnNamed("script2");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const std::string fa = Grid().Cell(a, 4), fb = Grid().Cell(b, 4);
  EXPECT_EQ(Grid().Cell(a, 2), "type = script");
  ASSERT_EQ(fa.rfind("scriptfile = ", 0), 0u);
  EXPECT_NE(fa, fb);
  EXPECT_TRUE(QFileInfo(QString::fromStdString(fa.substr(13))).isAbsolute());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(fb.substr(13))));
  EXPECT_TRUE(d->Changed());
}

// The script goes into the folder of the table's document, not the folder current at the time
// (that of the document opened last).
TEST_F(ProcDynTest, TheScriptIsWrittenInItsDocumentsFolder) {
  for (int r = 1; r <= 4; ++r) {
    Cell(1, r, r == 2 ? "?" : std::to_string(r));
    Cell(2, r, std::to_string(2 * r));
  }
  QDir::current().mkdir(QStringLiteral("doc"));
  d->Table().DocumentFolder = QDir::current().absoluteFilePath(QStringLiteral("doc")).toStdString();
  Build({1}, {2});
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(Scripts().isEmpty());
  EXPECT_EQ(QDir(QStringLiteral("doc")).entryList({QStringLiteral("pd*.oxscript")}, QDir::Files).size(), 1);
}

TEST_F(ProcDynTest, GeneratedModelFindsTheSettingsOfTheMarkedRow) {
  // Settings on a 4 x 4 grid; row 7 is the row to explain, made at the settings (2.5, 25).
  int row = 0;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      if (++row == 7) ++row;
      const double x1 = i, x2 = 10.0 * j;
      Cell(1, row, vcl::FloatToStr(x1));
      Cell(2, row, vcl::FloatToStr(x2));
      Cell(3, row, vcl::FloatToStr(Y1(x1, x2)));
      Cell(4, row, vcl::FloatToStr(Y2(x1, x2)));
    }
  Cell(1, 7, "?");
  Cell(2, 7, "?");
  Cell(3, 7, vcl::FloatToStr(Y1(2.5, 25)));
  Cell(4, 7, vcl::FloatToStr(Y2(2.5, 25)));
  Build({1, 2}, {3, 4});
  ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  const int col = ColumnNamed("script1");
  ASSERT_GT(col, 0);
  EXPECT_EQ(Grid().Cell(col, 5), "lvar1 = 1");
  EXPECT_EQ(Grid().Cell(col, 8), "uvar2 = 40");

  // The model column as the optimiser reads it.
  TModelParseContext ctx;
  ox::TInpStrResult parsed = ox::LoadInpStr(d->Table(), {col}, {}, ctx);
  ASSERT_FALSE(parsed.Error) << (parsed.Messages.empty() ? "" : parsed.Messages[0]);
  TOptEngine e;
  e.Host = main->Ox;
  e.ObjectiveModels = parsed.Objectives;
  // RESULT(1) is the summed squared prediction error: 0 at the true settings, larger elsewhere.
  const double atTruth = e.EvaluateModel(e.ObjectiveModels[0], e.ObjectiveModels, {0, 2.5, 25});
  EXPECT_LT(std::fabs(atTruth), 1e-12);
  const double elsewhere = e.EvaluateModel(e.ObjectiveModels[0], e.ObjectiveModels, {0, 1.5, 35});
  const double expected = std::pow(Y1(1.5, 35) - Y1(2.5, 25), 2) + std::pow(Y2(1.5, 35) - Y2(2.5, 25), 2);
  EXPECT_NEAR(elsewhere, expected, 1e-9 * expected);
  EXPECT_EQ(main->Ox->Result.size(), 1u);

  // The optimiser inverts the model: Nelder-Mead from (1.5, 35) within the model's bounds.
  TOptStruct job;
  job.nvars = 2;
  job.vars = {0, 1.5, 35};
  job.lvars = {0, 1, 10};
  job.uvars = {0, 4, 40};
  job.constants.assign(3, 0);
  job.LevelLists.assign(2, TDataVector{});
  job.omethd = omSIMPLEX;
  job.niters = 2000;
  job.ObjectiveCount = 1;
  job.BestValue = kNoBestValue;
  job.BestObjective = kNoBestValue;
  e.Optimize(job);
  EXPECT_NEAR(job.vars[1], 2.5, 0.01);
  EXPECT_NEAR(job.vars[2], 25, 0.1);
  EXPECT_LT(job.BestObjective, 1e-4);
}
