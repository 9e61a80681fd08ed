#include "Optimization.h"
#include "fullfs.h"
#include "optresults.h"
#include "optsetup.h"
#include "opttestmodels.h"
#include "fullfs.h"
#include "oxtest.h"

#include "FormulaEngine.h"
#include "GridData.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

using opttest::Model;

namespace {

bool HasLine(const std::vector<std::string> &log, const std::string &part) {
  for (const auto &l : log)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// b0 + b1 x1 as a polynomial model.
Tinput_structure Linear(double b0, double b1) {
  Tinput_structure m = Model("regression", 1);
  m.Terms = {TMaskVector(7, 0), TMaskVector(7, 0), TMaskVector{0, 1, 0, 0, 0, 0, 0}};
  m.Coefficients = {0, b0, b1};
  return m;
}

}  // namespace

TEST(EvaluateModel, KindsAndCoding) {
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  Tinput_structure lin = Linear(3, 2);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(lin, {}, {0, 5}), 13);  // natural units: 3 + 2*5
  lin.Coded = "1";
  lin.LVars = {0, 0}; lin.UVars = {0, 10};
  EXPECT_DOUBLE_EQ(e.EvaluateModel(lin, {}, {0, 5}), 3);   // coded point 0
  lin.Coded = "3";
  lin.MeanVars = {0, 4}; lin.StdevVars = {0, 2};
  EXPECT_DOUBLE_EQ(e.EvaluateModel(lin, {}, {0, 5}), 4);   // (5 - 4)/2 = 0.5

  // Types are compared lower-cased; kinds computed elsewhere and unknown types are never a number.
  Tinput_structure capital = Linear(1, 1);
  capital.ModelType = "REGRESSION";
  EXPECT_DOUBLE_EQ(e.EvaluateModel(capital, {}, {0, 1}), 2);
  // Surrogate kinds without a fitted state are Missing too.
  for (const char *type : {"kriging", "RBF_CUBIC_MSE", "excel", "kohonen"})
    EXPECT_EQ(e.EvaluateModel(Model(type, 1), {}, {0, 1}), MissingValue) << type;
  log.clear();
  EXPECT_EQ(e.EvaluateModel(Model("no such kind", 1), {}, {0, 1}), MissingValue);
  EXPECT_TRUE(HasLine(log, "no such kind"));
  // A registered kind that yields NaN or infinity gives MissingValue.
  e.RegisterModelKind("Bad", [](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                const TDataVector &x, const TDataVector &) {
    return x[1] > 0 ? std::numeric_limits<double>::infinity() : std::nan("");
  });
  EXPECT_EQ(e.EvaluateModel(Model("bad", 1), {}, {0, 1}), MissingValue);
  EXPECT_EQ(e.EvaluateModel(Model("bad", 1), {}, {0, -1}), MissingValue);
}

// The design criteria kinds in natural units. "dopt": the determinant of a design with the point
// appended, for the full quadratic model in 3 variables, is the same for every row of bounds (the
// design and the point decoded from [-1, 1] into them; relative 1e-9), for a design with more runs
// than terms and for one with fewer, whose value comes from the ridge. "doptrecursive": the
// variance is taken at the point in the model's coding, that of its inverse information matrix.
TEST(EvaluateModel, DesignCriteriaKindsDoNotDependOnTheUnits) {
  const TMaskMatrix quadratic = {{},        {0},       {0, 1},    {0, 2},    {0, 3},    {0, 1, 2},
                                 {0, 1, 3}, {0, 2, 3}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}};
  const TDataMatrix design = {{1, 0, -1}, {-1, -1, -1}, {0, -1, -1}, {-1, 0, -1}, {-1, -1, 0},
                              {1, 0, 0},  {0, 1, 0},    {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                              {0, 0, 1},  {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
  const TDataVector point = {0.5, -0.5, 0};
  struct Units {
    const char *name;
    TDataVector lower, upper;
  } units[] = {{"[-1, 1]", {-1, -1, -1}, {1, 1, 1}},
               {"[0, 0.02]", {0, 0, 0}, {0.02, 0.02, 0.02}},
               {"[1000, 1000.02]", {1000, 1000, 1000}, {1000.02, 1000.02, 1000.02}},
               {"[-1e-6, 1e-6]", {-1e-6, -1e-6, -1e-6}, {1e-6, 1e-6, 1e-6}},
               {"[0, 1e6]", {0, 0, 0}, {1e6, 1e6, 1e6}},
               {"one range per variable", {0, 1000, -1e-6}, {0.02, 1000.02, 1e-6}}};
  TOptEngine e;
  for (const size_t runs : {design.size(), size_t{4}}) {
    double reference = 0;
    for (const Units &u : units) {
      SCOPED_TRACE(std::string(u.name) + ", " + std::to_string(runs) + " runs");
      auto decode = [&](double z, int i) { return u.lower[i] + (z + 1) / 2 * (u.upper[i] - u.lower[i]); };
      Tinput_structure m = Model("dopt", 3);
      m.Terms = quadratic;
      m.LVars = {0, u.lower[0], u.lower[1], u.lower[2]};
      m.UVars = {0, u.upper[0], u.upper[1], u.upper[2]};
      m.DataIn = TDataMatrix();
      for (size_t r = 0; r < runs; ++r)
        m.DataIn->push_back({decode(design[r][0], 0), decode(design[r][1], 1), decode(design[r][2], 2)});
      const double v = e.EvaluateModel(m, {}, {0, decode(point[0], 0), decode(point[1], 1), decode(point[2], 2)});
      if (&u == &units[0]) reference = v;
      EXPECT_NEAR(v, reference, 1e-9 * reference);
      EXPECT_GT(v, 0.0);
    }
  }
  // b0, b1, b2, b1,2 with the inverse I/4 of the coded 2^2 factorial: 1 at a corner (hand result).
  Tinput_structure v = Model("doptrecursive", 2);
  v.Terms = {{}, {0}, {0, 1}, {0, 2}, {0, 1, 2}};
  v.FitMatrix = TDataMatrix{{0.25, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 0.25, 0}, {0, 0, 0, 0.25}};
  EXPECT_DOUBLE_EQ(e.EvaluateModel(v, {}, {0, 1, -1}), 1.0);
  v.Coded = "3";
  v.MeanVars = {0, 10, 1000.01};
  v.StdevVars = {0, 2, 0.01};
  EXPECT_DOUBLE_EQ(e.EvaluateModel(v, {}, {0, 12, 1000.01}), 0.5);  // coded (1, 0)
  v.Coded = "1";
  v.LVars = {0, 0, 0};
  v.UVars = {0, 0.02, 0.02};
  EXPECT_DOUBLE_EQ(e.EvaluateModel(v, {}, {0, 0.01, 0.01}), 0.25);  // coded (0, 0)
}

// A kind that cannot be computed is reported once a run (an optimisation step), not once for
// every point the search evaluates.
TEST(EvaluateModel, UncomputableKindIsReportedOnceARun) {
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  e.ObjectiveModels = {Model("neuralnet", 2)};
  auto reports = [&] {
    return std::count_if(log.begin(), log.end(),
                         [](const std::string &l) { return l.find("не може да бъде изчислен") != std::string::npos; });
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e.EvaluateModel(e.ObjectiveModels[0], {}, {0, 0.5, 0.5}), MissingValue);
  EXPECT_EQ(reports(), 1);
  // A new run says it again, once, however many points its search evaluates.
  TOptStruct job = opttest::Job(2, 0, 1, 0.5, omRND, 25);
  e.Optimize(job);
  EXPECT_EQ(reports(), 2);
}

TEST(EvaluateModel, SpreadsheetModelRestoresTheCellsItWrote) {
  oxgrid::GridData grid(5, 5, 1, 1);
  oxgrid::FormulaEngine formulas(grid);
  grid.SetCell(1, 1, "7");
  grid.SetCell(2, 1, "=A1*A1+1");
  formulas.Recalculate();
  TOptEngine e;
  e.Formulas = &formulas;
  Tinput_structure m = Model("spreadsheet", 1);
  m.VarCells = {TMaskVector{}, TMaskVector{1, 1}};
  m.ResultCell = {2, 1};
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 3}), 10);
  EXPECT_EQ(grid.Cell(1, 1), "7");
  EXPECT_DOUBLE_EQ(formulas.CellValue(2, 1).num, 50);
}

TEST(ConViolated, BoundLinesTable) {
  TOptEngine e;
  struct Case { TStringsVector lines; double value; double expected; };
  const Case cases[] = {
      {{"<=5"}, 7, -2},
      {{"<=5", ">=6"}, 7, -2},
      {{"<=5", ">=6"}, 4, -2},
      {{"<5"}, 5, 0},               // a margin of exactly 0 is no violation
      {{"<=1", "note", ">=100"}, 2, -1},  // a line without < or > ends the scan
      {{}, 100, 0},
  };
  for (const Case &c : cases) {
    Tinput_structure con = Model("regression", 1);
    con.Constraints = c.lines;
    EXPECT_DOUBLE_EQ(e.ConViolated(con, 0, c.value, {}, {0, 1}), c.expected);
  }
  // A bound naming another model compares with that model at the same point: 3 + 2*4 = 11.
  Tinput_structure con = Model("regression", 1);
  con.Constraints = TStringsVector{"<=limitmodel"};
  const std::vector<Tinput_structure> list = {Linear(0, 1), Linear(3, 2)};
  EXPECT_DOUBLE_EQ(e.ConViolated(con, 2, 12, list, {0, 4}), -1);
  EXPECT_DOUBLE_EQ(e.ConViolated(con, 2, 10, list, {0, 4}), 0);
}

TEST(Penalty, ScheduleAndDirection) {
  // Schedule: m = max(c / max(30, P) - 2, 1), r1 = 0.7^m, r2 = r1^(2m) (values by hand).
  EXPECT_NEAR(TOptEngine::PenaltyFactor(0, 50), 0.49, 1e-15);
  EXPECT_NEAR(TOptEngine::PenaltyFactor(90, 10), 0.49, 1e-15);
  EXPECT_NEAR(TOptEngine::PenaltyFactor(500, 50), std::pow(std::pow(0.7, 8.0), 16.0), 1e-30);
  EXPECT_EQ(TOptEngine::PenaltyFactor(1100, 30), 0.0);

  // A constraint of constant value 2 (no bound lines) gives 0.49 / 2 = 0.245 on the first
  // point; the penalty makes the score worse for a minimised and a maximised objective alike.
  for (bool minimise : {true, false}) {
    TOptEngine e;
    e.ObjectiveModels = {Linear(10, 1)};
    e.ObjectiveModels[0].Minimise = minimise;
    e.ConstraintModels = {Linear(2, 0), Linear(-4, 0)};
    TOptStruct p = opttest::Job(1, 0, 1, 0.5, omRND, 1);
    p.ConstraintCount = 2;
    e.EvaluatePoint(p);
    const double expected = 0.49 * (1 / 2.0 + 1 / 4.0);
    const double score = -p.dirctn[0] * (p.ObjectiveValues[0] + p.Penalty[0]);
    EXPECT_NEAR(score, -p.dirctn[0] * 10.5 + expected, 1e-12) << minimise;
    EXPECT_EQ(p.ConstraintValues, (TDataVector{2, -4}));
  }
}

TEST(EvaluateFile, SkipsBadRowsClampsAndKeepsTheBestFeasiblePoint) {
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  e.ObjectiveModels = {Linear(0, 1)};  // minimise x1
  Tinput_structure con = Linear(0, 1);
  con.Constraints = TStringsVector{">=0.3"};  // feasible when x1 >= 0.3
  e.ConstraintModels = {con};
  e.Interactive = true;
  e.PointLogFile = "points.log";
  TOptStruct job = opttest::Job(2, 0, 1, 0.5, omUSERFILE, 10);
  job.ConstraintCount = 1;
  oxtest::WriteFile("pts.txt", "0.5\t0.1\t\r\n0.6\t\t\r\n0.2\t0.1\t\r\n7\t-3\t\r\n");
  ASSERT_TRUE(e.EvaluateFile("pts.txt", job));
  EXPECT_TRUE(HasLine(log, "Ред 2се пропуска"));
  ASSERT_EQ(job.PointHistory.size(), 3u);
  EXPECT_EQ(job.PointHistory[2], (TDataVector{0, 1, 0}));  // clamped into the bounds
  // 0.2 is better but infeasible: the best stays at 0.5.
  EXPECT_DOUBLE_EQ(job.BestObjective, 0.5);
  EXPECT_EQ(job.BestPoint, (TDataVector{0, 0.5, 0.1}));
  EXPECT_NEAR(job.MarginHistory[1][0], -0.1, 1e-12);  // 0.2 - 0.3
  // Point log: counter, x1, x2, constraint, feasibility, objective, best objective.
  TDataMatrix rows;
  int status = 0;
  ReadNumericLines("points.log", -1, -1, status, rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (TDataVector{2, 0.2, 0.1, 0.2, 0, 0.2, 0.5}));

  // A file that cannot be read is reported, not taken as success.
  log.clear();
  EXPECT_FALSE(e.EvaluateFile("no-such-file.txt", job));
  EXPECT_FALSE(log.empty());
}

// A point evaluated alone (as the local searches do) goes through a temporary file in the
// document's folder: the file is gone after each evaluation, also where the folder is full and the
// point could not be written (the search logs why and the point has no value).
TEST(EvaluatePointFile, LeavesNoTemporaryFileFullDiskOrNot) {
  for (const oxtest::FullDisk kind : {oxtest::FullDisk::FileSizeLimit, oxtest::FullDisk::Tmpfs}) {
    const std::string dir = oxtest::TempRoot() + "/disk" + std::to_string(static_cast<int>(kind));
    std::filesystem::create_directories(dir);
    const std::string said = oxtest::InChild([&]() -> std::string {
      std::string why;
      if (!oxtest::PrepareFullDisk(kind, dir, why)) return "skip: " + why;
      std::vector<std::string> log;
      TOptEngine e;
      e.LogView = [&](const std::string &l) { log.push_back(l); };
      e.Folder = dir;
      e.ObjectiveModels = {Linear(1, 2)};
      TOptStruct job = opttest::Job(1, 0, 1, 0.25, omUSERFILE, 10);
      std::string failures;
      e.EvaluatePointFile(job);
      if (job.BestObjective != 1.5) failures += "the point with room has the value " + std::to_string(job.BestObjective) + "; ";
      oxtest::FillDisk(kind, dir, 0);
      TOptStruct full = opttest::Job(1, 0, 1, 0.75, omUSERFILE, 10);
      log.clear();
      e.EvaluatePointFile(full);
      if (full.BestObjective == 2.5) failures += "the point on a full disk has a value; ";
      if (!HasLine(log, "***")) failures += "the full disk was not logged; ";
      for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename() != "filler") failures += "left behind: " + entry.path().filename().string() + "; ";
      return failures;
    });
    if (said.rfind("skip: ", 0) == 0) continue;  // no tmpfs of our own without the superuser
    EXPECT_EQ(said, "") << oxtest::FullDiskName(kind);
  }
}

TEST(EvaluateFile, TheBestPointIsFeasibleFirstThenTheTrueObjectiveThenTheLeastViolation) {
  // Minimise -x1 subject to x1 - 1 <= 0 and x1 >= 0.25 (constraint values x1 - 1 and x1). Near
  // the first bound the penalty 0.49 / |x1 - 1| is large: it must not decide.
  struct Case {
    const char *file;  // x1 values, one point a line
    double best;       // the best point's x1
    double violation;  // its summed violation
  };
  const Case cases[] = {
      {"0.5\r\n0.999\r\n1.5\r\n", 0.999, 0},  // the true objective decides among feasible points
      {"0.999\r\n0.3\r\n", 0.999, 0},
      {"1.4\r\n0.1\r\n0.95\r\n", 0.95, 0},    // a feasible point beats better infeasible ones
      {"1.5\r\n0.1\r\n1.2\r\n", 0.1, 0.15},   // no feasible point: the least violation wins
      {"-0.25\r\n1.5\r\n", 1.5, 0.5},            // equal violations: the better objective
  };
  for (const Case &c : cases) {
    TOptEngine e;
    e.ObjectiveModels = {Linear(0, -1)};
    Tinput_structure upper = Linear(-1, 1), lower = Linear(0, 1);
    upper.Constraints = TStringsVector{"<=0"};
    lower.Constraints = TStringsVector{">=0.25"};
    e.ConstraintModels = {upper, lower};
    TOptStruct job = opttest::Job(1, -5, 5, 0, omUSERFILE, 10);
    job.ConstraintCount = 2;
    oxtest::WriteFile("pts.txt", c.file);
    ASSERT_TRUE(e.EvaluateFile("pts.txt", job)) << c.file;
    ASSERT_TRUE(HasBestPoint(job)) << c.file;
    EXPECT_DOUBLE_EQ(job.BestPoint[1], c.best) << c.file;
    EXPECT_DOUBLE_EQ(job.BestObjective, -c.best) << c.file;  // the objective, no penalty added
    EXPECT_DOUBLE_EQ(job.BestValue, -c.best) << c.file;
    EXPECT_NEAR(job.BestViolation, c.violation, 1e-12) << c.file;
  }
}

// The fields of a log line split at blanks, each with the column (in characters) after its end.
struct TLogField {
  QString text;
  int end;
};
std::vector<TLogField> LogFields(const std::string &line) {
  const QString q = QString::fromStdString(line);
  std::vector<TLogField> fields;
  for (int i = 0; i < q.size();) {
    if (q[i] == QLatin1Char(' ')) { ++i; continue; }
    int j = i;
    while (j < q.size() && q[j] != QLatin1Char(' ')) ++j;
    fields.push_back({q.mid(i, j - i), j});
    i = j;
  }
  return fields;
}

// A logged figure against the value it stands for: four significant digits at least.
void ExpectFigure(const TLogField &f, double v, const std::string &line) {
  bool ok = false;
  const double back = f.text.toDouble(&ok);
  ASSERT_TRUE(ok) << f.text.toStdString() << " in " << line;
  EXPECT_NEAR(back, v, 5e-4 * std::fabs(v)) << f.text.toStdString() << " in " << line;
}

// The lines of evaluated points, the Pareto front and a marker, for variables, a constraint and
// objectives in small units: every field reads back as the value it stands for to four
// significant digits (four decimals wrote 0.0001 for 0.00012346 and 0.0000 below), and every
// field stays apart from the next and right-aligned under its caption.
TEST(EvaluateFile, LogLinesKeepFourDigitsOfSmallValues) {
  vcl::SetDecimalSeparator('.');
  for (const double scale : {1.0, 1e-4, 1e-6}) {
    SCOPED_TRACE(scale);
    TOptEngine e;
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    // Objectives x1 + x2 / 7 and (x1 - 3 s)^2 / s, both minimised; constraint x1 - x2 >= 0.
    const auto f1 = [](const TDataVector &x) { return x[1] + x[2] / 7; };
    const auto f2 = [scale](const TDataVector &x) { return (x[1] - 3 * scale) * (x[1] - 3 * scale) / scale; };
    const auto g = [](const TDataVector &x) { return x[1] - x[2]; };
    e.RegisterModelKind("f1", [&](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                  const TDataVector &x, const TDataVector &) { return f1(x); });
    e.RegisterModelKind("f2", [&](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                  const TDataVector &x, const TDataVector &) { return f2(x); });
    e.RegisterModelKind("g", [&](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                 const TDataVector &x, const TDataVector &) { return g(x); });
    e.ObjectiveModels = {Model("f1", 2), Model("f2", 2)};
    Tinput_structure con = Model("g", 2);
    con.Constraints = TStringsVector{">=0"};
    e.ConstraintModels = {con};
    e.ResultHeader = optwin::BuildResultHeader(2, 1, 2);
    TOptStruct job = opttest::Job(2, -10 * scale, 10 * scale, 0, omUSERFILE, 10);
    job.ConstraintCount = 1;
    job.ObjectiveCount = 2;
    const double points[][2] = {{1.2346, -2.5}, {3.1416, 2.7183}, {-0.5, 0.98765}, {2.2222, 1.0001}};
    std::string file;
    for (const auto &p : points) {
      char row[80];
      std::snprintf(row, sizeof row, "%.17g\t%.17g\t\r\n", p[0] * scale, p[1] * scale);
      file += row;
    }
    oxtest::WriteFile("pts.txt", file);
    ASSERT_TRUE(e.EvaluateFile("pts.txt", job));
    ASSERT_EQ(job.PointHistory.size(), 4u);

    const std::string header = e.ResultHeader + vcl::Format("%11s", "Оптимум");
    const std::vector<TLogField> captions = LogFields(header);
    ASSERT_EQ(captions.size(), 8u);
    // Each logged line of point r: counter, x1, x2, g, feasibility, f1, f2 (and more).
    // flag: the feasibility's text, or none for "Да"/"Не".
    const auto check = [&](const std::string &line, size_t r, const char *flag = nullptr) {
      const std::vector<TLogField> fields = LogFields(line);
      ASSERT_GE(fields.size(), 7u) << line;
      const TDataVector &x = job.PointHistory[r];
      ExpectFigure(fields[1], x[1], line);
      ExpectFigure(fields[2], x[2], line);
      ExpectFigure(fields[3], g(x), line);
      EXPECT_EQ(fields[4].text, flag ? QString::fromUtf8(flag) : g(x) >= 0 ? QStringLiteral("Да") : QStringLiteral("Не")) << line;
      ExpectFigure(fields[5], f1(x), line);
      ExpectFigure(fields[6], f2(x), line);
      for (size_t k = 0; k < 7; ++k) EXPECT_EQ(fields[k].end, captions[k].end) << k << " in " << line;
    };
    size_t r = 0;
    for (const std::string &line : log)
      if (line.find(" Да ") != std::string::npos || line.find(" Не ") != std::string::npos) check(line, r++);
    EXPECT_EQ(r, 4u);

    // The first front of the two objectives, listed with the same columns.
    log.clear();
    e.PopulatePF(job);
    ASSERT_FALSE(e.FrontTable.empty());
    size_t listed = 0;
    for (const std::string &line : log) {
      const std::vector<TLogField> fields = LogFields(line);
      if (fields.size() < 7 || !(fields[0].text.toInt() >= 1)) continue;
      check(line, static_cast<size_t>(fields[0].text.toInt() - 1));
      ++listed;
    }
    EXPECT_EQ(listed, e.FrontTable.size());

    // A marker: a point log row (evaluation number, x1, x2, g, flag, f1, f2, best).
    const TDataVector &x = job.PointHistory[0];
    const TDataVector marker = {1, x[1], x[2], g(x), 1, f1(x), f2(x), f1(x)};
    check(optwin::MarkerLine(marker, 2, 1, 2, 1, ""), 0, "1");
  }
}

TEST(PointFiles, RoundTripsAndOdometerOrder) {
  // Unit file: 4 x 3 values from a scripted source come back in order.
  double next = 0;
  WriteRandomPointFile(4, 3, 0, "unit.txt", [&] { next += 0.0625; return next; });
  TDataMatrix m;
  int status = 0;
  ReadNumericLines("unit.txt", -1, -1, status, m);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[3], (TDataVector{0.625, 0.6875, 0.75}));
  // Grid of 3 x 4 levels: 12 rows, the first variable fastest; a row limit cuts the order.
  EXPECT_EQ(WriteLevelGridFile(2, 100, {3, 4}, "grid.txt", nullptr), 12);
  ReadNumericLines("grid.txt", -1, -1, status, m);
  ASSERT_EQ(m.size(), 12u);
  EXPECT_EQ(m[0], (TDataVector{0, 0}));
  EXPECT_EQ(m[2], (TDataVector{2, 0}));
  EXPECT_EQ(m[3], (TDataVector{0, 1}));
  EXPECT_EQ(m[11], (TDataVector{2, 3}));
  EXPECT_EQ(WriteLevelGridFile(2, 5, {3, 4}, "grid.txt", nullptr), 5);
  ReadNumericLines("grid.txt", -1, -1, status, m);
  EXPECT_EQ(m.size(), 5u);

  TStatRec st;
  bool atEnd = false;
  oxtest::WriteFile("ranges.txt", "1\t5\t\n2\t-1\t\n0\t9\t\n");
  ASSERT_TRUE(ReadDataFileRange("ranges.txt", 0, -1, atEnd, st));
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(st.ColumnMin, (TDataVector{0, -1}));
  EXPECT_EQ(st.ColumnMax, (TDataVector{2, 9}));
  EXPECT_FALSE(ReadDataFileRange("missing.txt", 0, -1, atEnd, st));
}

TEST(SamplingSearches, ScanRandomAndUserFile) {
  TOptEngine e;
  e.ObjectiveModels = {opttest::Bowl({0.5, 1.0}, {1, 1}, 0)};
  TOptStruct job = opttest::Job(2, 0, 2, 0, omSCAN, 100);
  job.varsteps = {0, 0.5, 0.5};
  job.nvarsteps = {0, 3, 4};
  e.Optimize(job);
  // Start point and 12 grid points (no log view: no closing re-evaluation).
  ASSERT_EQ(job.PointHistory.size(), 13u);
  EXPECT_EQ(job.PointHistory[1], (TDataVector{0, 0, 0}));
  EXPECT_EQ(job.PointHistory[2], (TDataVector{0, 0.5, 0}));
  EXPECT_EQ(job.PointHistory[4], (TDataVector{0, 0, 0.5}));
  EXPECT_EQ(job.vars, (TDataVector{0, 0.5, 1.0}));

  TOptStruct rnd = opttest::Job(2, 0, 2, 0, omRND, 12);
  rnd.constants[2] = 1;  // held at 0
  double t = 0;
  e.SystemRandom = [&] { t += 0.01; return t; };
  e.Optimize(rnd);
  ASSERT_EQ(rnd.PointHistory.size(), 13u);
  for (const auto &row : rnd.PointHistory) EXPECT_EQ(row[2], 0);
  EXPECT_NEAR(rnd.PointHistory[12][1], 0.12 * 2, 1e-12);  // the 12th draw of the only free variable

  TOptStruct user = opttest::Job(2, 0, 2, 0, omUSERFILE, 0);
  user.UserFile = "user.txt";
  oxtest::WriteFile("user.txt", "1\t1\t\n0.5\t1\t\n");
  e.Optimize(user);
  EXPECT_EQ(user.vars, (TDataVector{0, 0.5, 1}));
  EXPECT_TRUE(std::ifstream("user.txt").good());  // the user's file stays
}

TEST(PopulatePF, ListsTheFirstFrontWithAColumnPerNeed) {
  TOptEngine e;
  e.ObjectiveModels = {Model("regression", 2), Model("regression", 2)};
  TOptStruct job;
  job.nvars = 2;
  job.dirctn = {-1, 1};  // minimise f1, maximise f2
  job.ObjectiveHistory = {{1, 5}, {2, 6}, {2, 4}, {0.5, 1}};
  job.PointHistory = {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}};
  e.PopulatePF(job);
  // Front 1: (1,5), (2,6), (0.5,1); (2,4) is dominated by (1,5).
  ASSERT_EQ(e.FrontTable.size(), 3u);
  EXPECT_EQ(e.FrontTable[0], (TDataVector{1, 1, 1, 1, 5}));
  EXPECT_EQ(e.FrontTable[2], (TDataVector{4, 4, 1, 0.5, 1}));
}

// A search in a folder where nothing more can be written (a full disk: every write fails): each
// point it tries fails to go into its point file, which is said in the log, and no point leaves a
// file behind, empty or not. In a child process, where the file-size limit stands for the full
// disk (oxtest::FullDisk).
TEST(PointFiles, ASearchInAFullFolderLeavesNoFileOfItsPoints) {
  const std::string folder = oxtest::TempRoot() + "/full";
  std::filesystem::create_directories(folder);
  const std::string said = oxtest::InChild([&]() -> std::string {
    oxtest::FillDisk(oxtest::FullDisk::FileSizeLimit, folder, 0);
    TOptEngine e;
    e.Folder = folder;
    e.ObjectiveModels = {opttest::Bowl({1.0}, {1.0}, 2)};
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    TOptStruct job = opttest::Job(1, -3, 3, 2, omHOOKEJEEVES, 50);
    e.Optimize(job);
    std::string why;
    size_t left = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
      ++left;
      why += " " + entry.path().filename().string();
    }
    if (left != 0) why = std::to_string(left) + " files left:" + why;
    if (!HasLine(log, "***")) why += " no failure in the log;";
    return why;
  });
  EXPECT_EQ(said, "");
}
