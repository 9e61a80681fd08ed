// A model column as every window reads and evaluates it: the grid function MODEL, the
// optimisation and response-surface commands, the design window's "Вземи граници от" and the
// model editor. They find a script file along "Path" (the installation's examples folder), convert
// a mixture model coded in pseudo-components, leave the model's "dbfile" as the main window's
// evaluation database name, and take a point already in that database from it instead of running
// the script again.
#include "shell_fixture.h"

#include "DoeForm.h"
#include "IoxTypeLib.h"
#include "OrvexMathLib.h"
#include "SurfaceGrid.h"
#include "contplots3d.h"
#include "dataformunit.h"
#include "modeleditor.h"
#include "optwindow.h"
#include "oxcom.h"
#include "oxmat.h"
#include "scripteditor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QSpinBox>

#include <cstdio>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

// A script that notes each run as a line (note) of runs.txt in the current folder, then sets the
// results (VBScript statements). A run takes at least 20 ms, as a script worth a database does
// (the database is switched off for a script quicker than a lookup).
std::string CountingScript(const std::string &note, const std::string &results) {
  return "Sub main()\n"
         "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
         "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)\n"
         "  f.WriteLine \"" + note + "\"\n"
         "  f.Close\n"
         "  t0 = Timer\n"
         "  Do While Timer - t0 < 0.02 And Timer >= t0\n"
         "  Loop\n" + results +
         "End Sub\n";
}

// y = 2 x1 + x2, each run a line "run" of runs.txt.
const std::string kCountingScript = CountingScript("run", "  ox_RESULT(1) = 2 * ox_VARS(1) + ox_VARS(2)\n");

int ScriptRuns() {
  std::ifstream in("runs.txt");
  int count = 0;
  for (std::string line; std::getline(in, line);) count += !line.empty();
  return count;
}

class ModelWindows : public DataTabTest {
protected:
  oxgrid::GridData &Grid() { return d->Table().Odata; }
  // Model column col named name (the descriptor marks it a model column).
  void Model(int col, const std::string &name, const std::vector<std::string> &lines) {
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[col] = name + ";m;";
    for (int r = 2; r < Grid().RowCount(); ++r) Grid().SetCell(col, r, "");
    for (size_t k = 0; k < lines.size(); ++k) Grid().SetCell(col, 2 + static_cast<int>(k), lines[k]);
    t.ShowNames();
    t.RefreshUsedRange();
  }
  // The value of a formula in cell Z1.
  oxgrid::Value Eval(const std::string &formula) {
    Grid().SetCell(26, 2, formula);
    d->Table().Engine().Recalculate();
    return d->Table().Engine().CellValue(26, 2);
  }
  // The column letter of grid column col (row 0).
  std::string Letter(int col) { return Grid().Cell(col, 0); }
  void Choose(const char *key, int col) {
    d->SelectColumnsHook = [key, col](const std::string &k, const ox::TDataTable &, std::vector<int> &a,
                                      std::vector<int> &, std::vector<int> &c, int &na, int &nb, int &nc) {
      EXPECT_EQ(k, key);
      a = {col};
      c.clear();
      na = 1;
      nb = 0;
      nc = 0;
    };
  }
  TOptimization *Optimisation(int col) {
    Choose("optim", col);
    return qobject_cast<TOptimization *>(d->OptimButtonClick());
  }
  // The optimisation window of model column col with the point file of the table's columns 24
  // and 25, activated as the user opens it (it then evaluates the user's points).
  void PointFileOptimisation(int col, TOptimization *&opt) {
    d->SelectColumnsHook = [col](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                                 std::vector<int> &cons, int &na, int &nb, int &nc) {
      a = {col};
      b = {24, 25};
      cons.clear();
      na = 1;
      nb = 2;
      nc = 0;
    };
    opt = qobject_cast<TOptimization *>(d->OptimButtonClick());
    ASSERT_NE(opt, nullptr) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
    opt->FormActivate();
    ASSERT_EQ(opt->CurrentJob.omethd, omUSERFILE);
  }
  // The contour map, or the mixture triangle for a mixture model.
  TContPlots3d *Surface(int col, bool mixture = false) {
    Choose("contplots3d", col);
    auto *w = qobject_cast<TContPlots3d *>(
        d->SurfaceLaunch(mixture ? QStringLiteral("TrianglePlotBarButton") : QStringLiteral("ContourButton")));
    if (w) {
      w->resize(1200, 800);
      EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
      w->FormActivate();
    }
    return w;
  }
  // The bounds of a model as a window took them: lower and upper bound of variables 1..n.
  struct Bounds {
    TDataVector lower, upper;
    bool operator==(const Bounds &o) const { return lower == o.lower && upper == o.upper; }
  };
  static Bounds Of(const TDataVector &l, const TDataVector &u, int n) {
    Bounds b;
    for (int i = 1; i <= n; ++i) {
      b.lower.push_back(i < static_cast<int>(l.size()) ? l[i] : MissingValue);
      b.upper.push_back(i < static_cast<int>(u.size()) ? u[i] : MissingValue);
    }
    return b;
  }
};

// The models of the table below.
struct ModelCase {
  const char *name;
  std::vector<std::string> lines;
  int nvars;
  TDataVector lower, upper;  // the bounds every window must take, variables 1..n
};

std::vector<ModelCase> Cases() {
  return {
      // The script file lies only in the installation's "primeri" folder, which "Path" holds. Its
      // variables are discrete (bounds the extreme levels): a surface grid of 2 x 2 nodes.
      {"script in primeri",
       {"type = script", "nvars = 2", "scriptfile = primeri_model.vbs", "dvar1 = 0;4", "dvar2 = -1;1"},
       2,
       {0, -1},
       {4, 1}},
      // A mixture of three components on [0.125, 0.75] (a simplex of vertices with 0.75 on one
      // component) coded in pseudo-components: each pseudo-component runs over [0, 1].
      {"pseudo-coded mixture",
       {"type = regression", "nvars = 3", "mixture = 1", "mixvars = 1;2;3", "coded = pseudo", "lvar = 0.125",
        "uvar = 0.75", "b1 = 1", "b2 = 2", "b3 = 3"},
       3,
       {0, 0, 0},
       {1, 1, 1}},
  };
}

} // namespace

// Windows x models: every window accepts the model and takes the same bounds. MODEL shows its
// bounds through coded arguments: 1 in every variable evaluates at the upper bounds.
TEST_F(ModelWindows, EveryWindowReadsAModelColumnAlike) {
  const QString primeri = main->InstallDir + QStringLiteral("primeri");
  ASSERT_TRUE(main->PathList.contains(primeri)) << main->PathList.toStdString();
  oxtest::WriteFile((primeri + QStringLiteral("/primeri_model.vbs")).toStdString(), kCountingScript);
  ASSERT_FALSE(QFile::exists(QStringLiteral("primeri_model.vbs")));
  const std::vector<ModelCase> cases = Cases();
  for (const ModelCase &c : cases) {
    SCOPED_TRACE(c.name);
    Model(1, "model", c.lines);
    messages.clear();
    const Bounds expected{c.lower, c.upper};
    const int n = c.nvars;

    // The grid function MODEL at the coded upper corner.
    std::string formula = "=MODEL(\"" + Letter(1) + "\"";
    for (int i = 0; i < n; ++i) formula += ";1";
    formula += ";\"coded\")";
    const oxgrid::Value v = Eval(formula);
    ASSERT_TRUE(v.IsNumber()) << messages.join(QLatin1Char('|')).toStdString();
    // Script: 2 * 4 + 1; mixture: 1 + 2 + 3 at the pseudo-components' upper bounds.
    EXPECT_DOUBLE_EQ(v.num, n == 2 ? 9.0 : 6.0);

    TOptimization *opt = Optimisation(1);
    ASSERT_NE(opt, nullptr) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(opt->Objectives.size(), 1u);
    EXPECT_EQ(Of(opt->Objectives[0].LVars, opt->Objectives[0].UVars, n), expected);

    TContPlots3d *surface = Surface(1, n == 3);
    ASSERT_NE(surface, nullptr) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(surface->PlotFunctions.size(), 1u);
    EXPECT_EQ(Of(surface->PlotFunctions[0].LVars, surface->PlotFunctions[0].UVars, n), expected);

    TDoeForm design;
    if (n == 3) {
      // A mixture model's bounds go to the mixture design's variables.
      design.MixturesDOECheckBox1->setChecked(true);
    }
    ASSERT_TRUE(design.BoundsFromModelColumn(1)) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Of(design.W.LVars, design.W.UVars, n), expected);

    // The model editor finds the file as the others do. It keeps a pseudo-coded mixture model's
    // natural bounds: it writes the record's bounds back into the column.
    ox::TModelEditorModel editor(d->Table(), main->PathList.toStdString());
    editor.Open(1);
    const Tinput_structure &edited = editor.Model();
    if (n == 2) {
      EXPECT_EQ(Of(edited.LVars, edited.UVars, n), expected);
      ASSERT_TRUE(edited.ScriptLines.has_value());
      EXPECT_FALSE(edited.ScriptLines->empty());
    } else {
      EXPECT_EQ(Of(edited.LVars, edited.UVars, n), (Bounds{{0.125, 0.125, 0.125}, {0.75, 0.75, 0.75}}));
      EXPECT_EQ(edited.Coded, "4");
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  }
}

// Every parse of a model column, whichever window runs it, leaves the model's "dbfile" as the main
// window's evaluation database name, and clears a name left by an earlier model when it has none.
TEST_F(ModelWindows, EveryParseSetsOrClearsTheEvaluationDatabaseName) {
  const std::vector<std::string> base = {"type = regression", "nvars = 2", "lvar1 = 0", "uvar1 = 4", "lvar2 = -1",
                                         "uvar2 = 1", "b1 = 2", "b2 = 1"};
  std::vector<std::string> withDb = base;
  withDb.push_back("dbfile = evaluations.db");
  Model(1, "with", withDb);
  Model(2, "without", base);
  struct Window {
    const char *name;
    std::function<void(int col)> parse;
  };
  TDoeForm design;
  const std::vector<Window> windows = {
      {"MODEL", [&](int col) { Eval("=MODEL(\"" + Letter(col) + "\";1;0)"); }},
      {"optimisation", [&](int col) { ASSERT_NE(Optimisation(col), nullptr); }},
      {"surface", [&](int col) { ASSERT_NE(Surface(col), nullptr); }},
      {"design window", [&](int col) { ASSERT_TRUE(design.BoundsFromModelColumn(col)); }},
      {"model editor",
       [&](int col) { ox::TModelEditorModel(d->Table(), main->PathList.toStdString()).Open(col); }},
  };
  for (const Window &w : windows) {
    SCOPED_TRACE(w.name);
    main->Ox->ScriptDB = "stale.db";
    w.parse(1);
    EXPECT_EQ(main->Ox->ScriptDB, "evaluations.db");
    main->Ox->ScriptDB = "stale.db";
    w.parse(2);
    EXPECT_EQ(main->Ox->ScriptDB, "");
  }
}

// Two script models naming different databases on the surface window's contour map, the plotted
// one and a constraint: each node's values come from each model's own script (the plotted
// function is not given the constraint's values), each database gets the rows of its own model
// alone, and the map computed again takes every value from them. No message stops the launch,
// nothing is computed while a message is shown, and while the grid is computed the window on its
// tab shows its controls and "Стоп !".
TEST_F(ModelWindows, TwoScriptModelsOnTheSurfaceEachKeepTheirOwnDatabase) {
  std::remove("runs.txt");
  std::remove("dbA.txt");
  std::remove("dbB.txt");
  // Each run notes its model in runs.txt and fills the whole result vector (one entry per model).
  auto script = [](const char *name, const char *value) {
    return CountingScript(name, std::string("  ox_RESULT(1) = ") + value + "\n  ox_RESULT(2) = 0\n");
  };
  oxtest::WriteFile("a.vbs", script("a", "ox_VARS(1) + ox_VARS(2)"));
  oxtest::WriteFile("b.vbs", script("b", "1000 + ox_VARS(1) * ox_VARS(2)"));
  // Both variables discrete: the grid has 3 x 2 nodes.
  Model(1, "mA", {"type = script", "nvars = 2", "scriptfile = a.vbs", "dvar1 = 1;2;3", "dvar2 = 0;5", "dbfile = dbA.txt"});
  Model(2, "mB", {"type = script", "nvars = 2", "scriptfile = b.vbs", "dvar1 = 1;2;3", "dvar2 = 0;5", "dbfile = dbB.txt"});
  auto runs = [](const std::string &name) {
    std::ifstream in("runs.txt");
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.substr(0, line.find('\r')) == name;
    return count;
  };
  auto surfaces = [this] { return main->findChildren<TContPlots3d *>(); };
  // A message box lets events through while it is shown: so does the handler, until the main
  // window's tab change has activated the new tab.
  bool computedBehindAMessage = false;
  SetMessageHandler([&](const TMessageRequest &r) {
    messages << r.Text;
    QCoreApplication::processEvents();
    WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); });
    for (TContPlots3d *w : surfaces()) computedBehindAMessage = computedBehindAMessage || w->Busy() || !w->Grid.Empty();
    return int(mrOk);
  });
  // While a grid is computed: the window, its "Стоп !" and its progress are shown, "Преизчисли !" is not.
  bool computing = false, shownWhileComputing = true;
  // Looked at each time events are let through (the grid lets them through row by row), however
  // fast the rows are computed.
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (TContPlots3d *w : surfaces()) {
      if (!w->Busy()) continue;
      computing = true;
      shownWhileComputing = shownWhileComputing && w->isVisible() && w->StopButton->isVisible() &&
                            w->AdvProgressBar1->isVisible() && !w->PlotButton->isVisible();
    }
  });
  watch.start();
  d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &,
                            std::vector<int> &cons, int &na, int &nb, int &nc) {
    a = {1};
    cons = {2};
    na = 1;
    nb = 0;
    nc = 1;
  };
  messages.clear();
  auto *w = qobject_cast<TContPlots3d *>(d->SurfaceLaunch(QStringLiteral("ContourButton")));
  ASSERT_NE(w, nullptr) << messages.join(QLatin1Char('|')).toStdString();
  w->resize(1200, 800);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive() && !w->Busy(); }));
  w->FormActivate();
  watch.stop();
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(computedBehindAMessage);
  EXPECT_TRUE(computing);
  EXPECT_TRUE(shownWhileComputing);

  const double levels1[] = {1, 2, 3}, levels2[] = {0, 5};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_FALSE(w->Grid.Empty());
    ASSERT_EQ(w->Grid.ResultMatrices.size(), 2u);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) {
        const double x1 = levels1[i], x2 = levels2[j];
        EXPECT_DOUBLE_EQ(w->Grid.ResultMatrices[0][i][j], x1 + x2) << i << "," << j;
        EXPECT_DOUBLE_EQ(w->Grid.ResultMatrices[1][i][j], 1000 + x1 * x2) << i << "," << j;
      }
    EXPECT_EQ(runs("a"), 6);
    EXPECT_EQ(runs("b"), 6);
    // The rows of each database hold that model's values: x1, x2, ..., RESULT(1), RESULT(2).
    for (const auto &[file, mine] : {std::pair<std::string, std::function<double(double, double)>>{
                                         "dbA.txt", [](double a, double b) { return a + b; }},
                                     {"dbB.txt", [](double a, double b) { return 1000 + a * b; }}}) {
      SCOPED_TRACE(file);
      TDataMatrix rows;
      int status = 0;
      ReadNumericLines(file, -1, -1, status, rows);
      EXPECT_EQ(rows.size(), 6u);
      for (const TDataVector &row : rows) {
        ASSERT_GE(row.size(), 4u);
        EXPECT_DOUBLE_EQ(row[row.size() - 2], mine(row[0], row[1]));
      }
    }
    w->PlotButtonClick();
  }
}

// MODEL of a model of two columns: an intermediate result (A, "dbfile = dbA.txt") of a script
// model (B, "dbfile = dbB.txt"). MODEL takes A's own database, not that of the column parsed
// last: the script runs once for a point, its rows go into dbA.txt alone and answer A again;
// MODEL of B itself runs B's script and keeps B's rows in dbB.txt.
TEST_F(ModelWindows, ModelOfAModelOfTwoColumnsUsesTheModelsOwnDatabase) {
  for (const char *f : {"runs.txt", "dbA.txt", "dbB.txt"}) std::remove(f);
  oxtest::WriteFile("two.vbs", CountingScript("run", "  ox_RESULT(1) = ox_VARS(1) + ox_VARS(2)\n"
                                                  "  ox_RESULT(2) = ox_VARS(1) * ox_VARS(2)\n"));
  Model(2, "B", {"type = script", "nvars = 2", "scriptfile = two.vbs", "lvar1 = 0", "uvar1 = 10", "lvar2 = 0",
                 "uvar2 = 10", "dbfile = dbB.txt"});
  Model(1, "A", {"type = intvar", "nvars = 2", "base-model = MODEL(" + Letter(2) + ")", "result = result(2)", "lvar1 = 0",
                 "uvar1 = 10", "lvar2 = 0", "uvar2 = 10", "dbfile = dbA.txt"});
  auto rowsOf = [](const char *file) {
    TDataMatrix rows;
    int status = 0;
    if (std::ifstream(file).good()) ReadNumericLines(file, -1, -1, status, rows);
    return rows;
  };
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const oxgrid::Value v = Eval("=MODEL(\"" + Letter(1) + "\";2;5)");
    ASSERT_TRUE(v.IsNumber()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_DOUBLE_EQ(v.num, 10);
    EXPECT_EQ(ScriptRuns(), 1);
    const TDataMatrix rows = rowsOf("dbA.txt");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].front(), 2);
    EXPECT_EQ(rows[0].back(), 10);
    EXPECT_FALSE(std::ifstream("dbB.txt").good()) << "A's evaluation wrote into B's database";
  }
  const oxgrid::Value b = Eval("=MODEL(\"" + Letter(2) + "\";2;5)");
  ASSERT_TRUE(b.IsNumber());
  EXPECT_DOUBLE_EQ(b.num, 7);
  EXPECT_EQ(ScriptRuns(), 2);
  EXPECT_EQ(rowsOf("dbA.txt").size(), 1u);
  ASSERT_EQ(rowsOf("dbB.txt").size(), 1u);
  EXPECT_EQ(rowsOf("dbB.txt")[0][rowsOf("dbB.txt")[0].size() - 2], 7);
}

// A script model with a "dbfile": a point evaluated twice runs the script once, from MODEL, from
// the response-surface window (its grid computed twice) and through the optimisation command,
// whose window shows the database (used whatever its boxes, the window's own database's, say).
TEST_F(ModelWindows, APointInTheEvaluationDatabaseIsNotEvaluatedAgain) {
  std::remove("runs.txt");
  std::remove("runs.db");
  oxtest::WriteFile("counting.vbs", kCountingScript);
  // Both variables discrete: the surface grid has 3 x 2 nodes.
  Model(1, "model",
        {"type = script", "nvars = 2", "scriptfile = counting.vbs", "dvar1 = 1;2;3", "dvar2 = 0;5",
         "dbfile = runs.db"});

  const oxgrid::Value first = Eval("=MODEL(\"" + Letter(1) + "\";2;5)");
  ASSERT_TRUE(first.IsNumber()) << messages.join(QLatin1Char('|')).toStdString();
  EXPECT_DOUBLE_EQ(first.num, 9);
  EXPECT_EQ(ScriptRuns(), 1);
  const oxgrid::Value again = Eval("=MODEL(\"" + Letter(1) + "\";2;5)");
  ASSERT_TRUE(again.IsNumber());
  EXPECT_DOUBLE_EQ(again.num, 9);
  EXPECT_EQ(ScriptRuns(), 1) << "MODEL ran the script again for a point in the database";

  TContPlots3d *surface = Surface(1);
  ASSERT_NE(surface, nullptr) << messages.join(QLatin1Char('|')).toStdString();
  ASSERT_FALSE(surface->Grid.Empty());
  // Five new nodes; (2, 5) came from the database.
  EXPECT_EQ(ScriptRuns(), 6);
  EXPECT_DOUBLE_EQ(surface->Grid.ResultMatrices[0][2][1], 11);  // (3, 5)
  surface->PlotButtonClick();
  ASSERT_FALSE(surface->Grid.Empty());
  EXPECT_EQ(ScriptRuns(), 6) << "the surface window ran the script again for its nodes";
  EXPECT_DOUBLE_EQ(surface->Grid.ResultMatrices[0][2][1], 11);

  TOptimization *opt = Optimisation(1);
  ASSERT_NE(opt, nullptr);
  opt->FormActivate();
  EXPECT_EQ(opt->DBfilename_IN_Edit->text(), QStringLiteral("runs.db"));
  EXPECT_TRUE(opt->DBNoteLabel->text().contains(QStringLiteral("dbfile"))) << opt->DBNoteLabel->text().toStdString();
  TOptStruct job = opt->CurrentJob;
  job.vars = {0, 3, 0};
  opt->Engine().Stop = false;
  opt->Engine().EvaluatePoint(job);
  EXPECT_DOUBLE_EQ(job.ObjectiveValues.at(0), 6);
  EXPECT_EQ(ScriptRuns(), 6) << "the optimisation window ran the script again for a point in the database";
}

namespace {

// A script model of the table below: its file and what it gives at the point (2, 3), a value or
// the engine's reason for its error. The values are worked out by hand from the scripts' formulas.
struct ScriptCase {
  const char *name;
  const char *file;
  std::string text;
  double value;        // MissingValue: the script raises an error
  std::string reason;  // the error's reason, as every place gives it
};

// The table cell the scripts that read the table read: row 1 of column 10 (J) holds 4.
constexpr int kReadCol = 10;

std::vector<ScriptCase> ScriptCases() {
  const std::string m = "грешка в скрипта на модела m, ";
  return {
      {"VBScript", "plain.vbs",
       "'script language = VBScript\nFunction Main()\n  ox_RESULT(1) = ox_VARS(1) ^ 2 + 3 * ox_VARS(2)\nEnd Function\n",
       13, ""},
      {"JScript", "plain.js",
       "'script language = JScript\nfunction main() {\n  ox_RESULT(1, Math.pow(ox_VARS(1), 2) + 3 * ox_VARS(2));\n}\n",
       13, ""},
      // The error comes after RESULT(1) holds a value: the point has none all the same.
      {"VBScript failing after ox_RESULT(1)", "fails.vbs",
       "'script language = VBScript\nFunction Main()\n  ox_RESULT(1) = ox_VARS(1) + 100\n"
       "  ox_RESULT(1) = Sqr(-ox_VARS(2))\nEnd Function\n",
       MissingValue, m + "процедура Main, ред 4: Invalid procedure call or argument"},
      {"JScript failing after ox_RESULT(1)", "fails.js",
       "'script language = JScript\nfunction main() {\n  ox_RESULT(1, ox_VARS(1) + 100);\n"
       "  ox_RESULT(1, nowhere * 2);\n}\n",
       MissingValue, m + "процедура main, ред 4: nowhere is not defined"},
      // 4 x1 + x2, the 4 read from the table.
      {"VBScript reading the table", "table.vbs",
       "'script language = VBScript\nFunction Main()\n  ox_RESULT(1) = ox_CELLNUM(1, 10) * ox_VARS(1) + ox_VARS(2)\n"
       "End Function\n",
       11, ""},
      {"JScript reading the table", "table.js",
       "'script language = JScript\nfunction main() {\n  ox_RESULT(1, ox_CELLNUM(1, 10) * ox_VARS(1) + ox_VARS(2));\n}\n",
       11, ""},
      // 3 x1 + 0.5 x2 + 2: an object's quoted keys and an array's texts, each on a line of its own.
      {"JScript quoted keys on their own lines", "keys.js",
       "'script language = JScript\nfunction main() {\n  var w = {\n    'a': 3,\n'b': 0.5\n  };\n"
       "  var names = [\n    'x1',\n    'x2'\n  ];\n  ox_RESULT(1, w['a'] * ox_VARS(1) + w['b'] * ox_VARS(2) + names.length);\n}\n",
       9.5, ""},
      // x1 x2 + 1, after a loop long enough for the windows to let events through meanwhile.
      {"VBScript slow loop", "slow.vbs",
       "'script language = VBScript\nFunction Main()\n  s = 0\n  For i = 1 To 300000\n    s = s + 1\n  Next\n"
       "  ox_RESULT(1) = ox_VARS(1) * ox_VARS(2) + s / 300000\nEnd Function\n",
       7, ""},
  };
}

} // namespace

// One table of script models through every place that evaluates a model: MODEL, the optimisation
// window (its user point file), the response-surface window, a noise model wrapping the script
// model (through MODEL), the design window (which reads the model's bounds) and the automation
// member ox_SPREADFUNC. Every place gives the same value, or no value and the same reason; a
// model that fails stores nothing in its database, while one that works stores its rows.
TEST_F(ModelWindows, AScriptModelGivesItsValueOrItsErrorInEveryPlace) {
  Grid().SetCell(kReadCol, 2, "4");
  // The point (2, 3) as the optimisation window's user point file.
  Grid().SetCell(24, 2, "2");
  Grid().SetCell(25, 2, "3");
  const std::string point = "\";2;3)";
  Model(2, "noise", {"type = mean", "nvars = 2", "stat-model = MODEL(" + Letter(1) + ")", "stat-stdevtype = taylor1",
                     "stat-stdev = 0.1"});
  for (const ScriptCase &c : ScriptCases()) {
    SCOPED_TRACE(c.name);
    const bool fails = IsMissing(c.value);
    oxtest::WriteFile(c.file, c.text);
    for (const bool database : {false, true}) {
      SCOPED_TRACE(database ? "with a database" : "without a database");
      const std::string db = std::string(c.file) + ".db";
      std::remove(db.c_str());
      std::vector<std::string> lines = {"type = script", "nvars = 2", std::string("scriptfile = ") + c.file,
                                        "dvar1 = 2;5", "dvar2 = 3;7"};
      if (database) lines.push_back("dbfile = " + db);
      Model(1, "m", lines);
      messages.clear();

      // MODEL: the value, or the error with its reason in the cell's note.
      const oxgrid::Value v = Eval("=MODEL(\"" + Letter(1) + point);
      if (fails) {
        EXPECT_FALSE(v.IsNumber()) << v.num;
        EXPECT_EQ(d->Table().Engine().CellNote(26, 2),
                  "Моделът в колона " + Letter(1) + " не може да бъде изчислен в тази точка: " + c.reason);
      } else {
        ASSERT_TRUE(v.IsNumber()) << d->Table().Engine().CellNote(26, 2);
        EXPECT_DOUBLE_EQ(v.num, c.value);
      }
      // The same point again: from the database when it holds the point, else from the script.
      const oxgrid::Value again = Eval("=MODEL(\"" + Letter(1) + point);
      EXPECT_EQ(again.IsNumber(), !fails);
      if (!fails) {
        EXPECT_DOUBLE_EQ(again.num, c.value);
      }

      // The optimisation window, with the point file of the data columns: the point's value, or
      // its log line with the reason and nothing in the histories.
      TOptimization *opt = nullptr;
      ASSERT_NO_FATAL_FAILURE(PointFileOptimisation(1, opt));
      opt->Office97Button1Click();
      const QString log = opt->RichEdit1->toPlainText();
      if (fails) {
        EXPECT_TRUE(opt->UserFileJob.ObjectiveHistory.empty());
        EXPECT_TRUE(log.contains(QString::fromStdString("*** " + c.reason))) << log.toStdString();
      } else {
        ASSERT_EQ(opt->UserFileJob.ObjectiveHistory.size(), 1u) << log.toStdString();
        EXPECT_DOUBLE_EQ(opt->UserFileJob.ObjectiveHistory[0][0], c.value);
      }

      // The database holds the point of a model that works, and nothing of one that fails.
      if (database) {
        TDataMatrix rows;
        int status = 0;
        if (std::ifstream(db).good()) ReadNumericLines(db, -1, -1, status, rows);
        if (fails) {
          EXPECT_TRUE(rows.empty()) << oxtest::ReadFile(db);
        } else {
          ASSERT_EQ(rows.size(), 1u) << oxtest::ReadFile(db);
          EXPECT_EQ(rows[0][0], 2);
          EXPECT_EQ(rows[0][1], 3);
          EXPECT_DOUBLE_EQ(rows[0].back(), c.value);
        }
        continue;  // the other places are compared without a database (which would answer them)
      }

      // The response-surface window: the node (2, 3) of its 2 x 2 grid, or no node with a value
      // and a message that says why.
      messages.clear();
      TContPlots3d *surface = Surface(1);
      ASSERT_NE(surface, nullptr) << messages.join(QLatin1Char('|')).toStdString();
      ASSERT_FALSE(surface->Grid.Empty());
      if (fails) {
        EXPECT_EQ(surface->Grid.Failed, surface->Grid.Evaluated);
        EXPECT_EQ(surface->Grid.Evaluated, 4);
        EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(),
                  "Функцията m не може да бъде изчислена в нито един възел на мрежата: " + c.reason);
      } else {
        EXPECT_DOUBLE_EQ(surface->Grid.ResultMatrices[0][0][0], c.value);
        EXPECT_EQ(surface->Grid.Failed, 0);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
      }

      // A noise model of the script model: its mean by the first-order Taylor method is the
      // model's value at the point.
      const oxgrid::Value mean = Eval("=MODEL(\"" + Letter(2) + point);
      if (fails) {
        EXPECT_FALSE(mean.IsNumber());
        EXPECT_EQ(d->Table().Engine().CellNote(26, 2),
                  "Моделът в колона " + Letter(2) + " не може да бъде изчислен в тази точка: " + c.reason);
      } else {
        ASSERT_TRUE(mean.IsNumber()) << d->Table().Engine().CellNote(26, 2);
        EXPECT_DOUBLE_EQ(mean.num, c.value);
      }

      // The design window takes the model's bounds (it evaluates no model).
      TDoeForm design;
      ASSERT_TRUE(design.BoundsFromModelColumn(1)) << messages.join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(Of(design.W.LVars, design.W.UVars, 2), (Bounds{{2, 3}, {5, 7}}));

      // The automation member, as a script or another program calls it: the value, or no value
      // (-1234567890) and the reason in the script output.
      main->ScriptEditor->Memo2->clear();
      std::vector<oxscript::Variant> args{oxscript::Variant(QString::fromStdString("MODEL(\"" + Letter(1) + point))};
      const double automated =
          main->Ox->Invoke(oxauto::DISPID_SPREADFUNC, oxscript::InvokeKind::PropertyGet, std::span<oxscript::Variant>(args))
              .toDouble();
      if (fails) {
        EXPECT_EQ(automated, MissingValue);
        EXPECT_EQ(main->ScriptEditor->Memo2->toPlainText().toStdString(),
                  "Result is NAN: Моделът в колона " + Letter(1) + " не може да бъде изчислен в тази точка: " + c.reason);
      } else {
        EXPECT_DOUBLE_EQ(automated, c.value);
      }
    }
  }
}

// A script model runs in the optimisation window while another evaluation takes place in the
// events the window lets through meanwhile (MODEL of another script model, at another point,
// through the same automation object): the running script goes on with its own point and
// gives its own value, and MODEL gives its. The running script tells that it runs by writing 1
// into cell K1, and waits until the table's cell J1 holds 1: the test writes it once it computed
// the other MODEL, from the window's events.
TEST_F(ModelWindows, AnEvaluationWhileAScriptModelRunsLeavesThatScriptsPointAlone) {
  oxtest::WriteFile("waits.vbs", "Function Main()\n  ox_CELLNUM(1, 11) = 1\n  Do While CDbl(ox_CELLNUM(1, 10)) <> 1\n"
                                 "  Loop\n  ox_RESULT(1) = ox_VARS(1) * 100 + ox_VARS(2)\nEnd Function\n");
  oxtest::WriteFile("other.vbs", "Function Main()\n  ox_RESULT(1) = ox_VARS(1) + ox_VARS(2)\n  ox_RESULT(2) = 99\nEnd Function\n");
  const std::vector<std::string> bounds = {"lvar1 = 0", "uvar1 = 10", "lvar2 = 0", "uvar2 = 10"};
  std::vector<std::string> waits = {"type = script", "nvars = 2", "scriptfile = waits.vbs"};
  std::vector<std::string> other = {"type = script", "nvars = 2", "scriptfile = other.vbs"};
  waits.insert(waits.end(), bounds.begin(), bounds.end());
  other.insert(other.end(), bounds.begin(), bounds.end());
  Model(1, "waits", waits);
  Model(2, "other", other);
  Grid().SetCell(24, 2, "2");
  Grid().SetCell(25, 2, "3");
  TOptimization *opt = nullptr;
  ASSERT_NO_FATAL_FAILURE(PointFileOptimisation(1, opt));
  oxgrid::Value meanwhile;
  bool evaluated = false;
  QTimer during;
  during.setInterval(0);
  QObject::connect(&during, &QTimer::timeout, opt, [&] {
    if (evaluated || !opt->Running || Grid().Cell(11, 2) != "1") return;
    evaluated = true;
    meanwhile = Eval("=MODEL(\"" + Letter(2) + "\";7;8)");
    Grid().SetCell(10, 2, "1");
  });
  during.start();
  opt->Office97Button1Click();
  during.stop();
  ASSERT_TRUE(evaluated);
  ASSERT_TRUE(meanwhile.IsNumber()) << d->Table().Engine().CellNote(26, 2);
  EXPECT_DOUBLE_EQ(meanwhile.num, 15);
  ASSERT_EQ(opt->UserFileJob.ObjectiveHistory.size(), 1u) << opt->RichEdit1->toPlainText().toStdString();
  EXPECT_DOUBLE_EQ(opt->UserFileJob.ObjectiveHistory[0][0], 203);
}
