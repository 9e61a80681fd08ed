// Results of the optimisation window: point-log drawing in blocks, write-back into a data table,
// export and clipboard texts.
#include "optresults.h"
#include "opttestmodels.h"

#include "RChartModel.h"
#include "SysUtils.h"
#include "datatable.h"
#include "shellhost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace optwin;

namespace {

class FakeDataWindow : public IDataWriteTarget {
public:
  ox::TDataTable table;
  struct Undo { std::string action; int a, b, c, d; };
  std::vector<Undo> undos;
  int changed = 0;
  ox::TDataTable &Table() override { return table; }
  void SaveUndo(const std::string &action, int a, int b, int c, int d) override { undos.push_back({action, a, b, c, d}); }
  void SetFixedText() override { table.SetFixedText(); }
  void MarkChangedAndRefresh() override { ++changed; }
};

// A USERFILE result of P points of two variables and one objective.
TOptStruct UserFileResult(int points) {
  TOptStruct job = opttest::Job(2, 0, 10, 0, omUSERFILE, 0);
  for (int r = 0; r < points; ++r) {
    job.PointHistory.push_back({0, 0.5 * r, 1.0 + r});
    job.ObjectiveHistory.push_back({static_cast<double>(r * r)});
  }
  return job;
}

// A point log of the given number of lines for 2 variables, 1 constraint, 1 objective.
std::string WritePointLog(const QTemporaryDir &dir, int lines) {
  const std::string name = dir.filePath(QStringLiteral("db.txt")).toStdString();
  std::ofstream out(name);
  double best = 1e30;
  for (int u = 1; u <= lines; ++u) {
    const double x = (u % 97) / 10.0, y = (u % 89) / 10.0, f = (x - 3) * (x - 3) + (y - 4) * (y - 4);
    best = std::min(best, f);
    out << u << '\t' << x << '\t' << y << '\t' << x + y << '\t' << (x + y < 12 ? 1 : 0) << '\t' << f << '\t' << best << "\t\r\n";
  }
  return name;
}

}  // namespace

TEST(OptResults, WriteBackGrowsTheGridAndRecordsOneUndoStep) {
  FakeDataWindow w;
  ASSERT_EQ(w.table.Grid().RowCount(), 402);
  w.table.Grid().SetCell(1, 5, "taken");  // column 1 is not free
  TWriteBackRequest req;
  req.variables = true;
  req.objectives = true;
  req.varNames = {"temp", "time"};
  req.objectiveNames = {"yield"};
  int asked = 0;
  req.askStart = [&](int found, int last) {
    ++asked;
    EXPECT_EQ(found, 2);
    EXPECT_EQ(last, 4);
    return std::to_string(found);
  };
  std::string message;
  ASSERT_TRUE(WriteBackToTable(UserFileResult(500), w, req, message)) << message;
  EXPECT_EQ(asked, 1);
  const oxgrid::GridData &g = w.table.Grid();
  EXPECT_GE(g.RowCount(), 502);
  ASSERT_EQ(w.undos.size(), 1u);
  EXPECT_EQ(w.undos[0].action, "Изчисляване на потребителски данни");
  EXPECT_EQ(w.undos[0].a, 1);
  EXPECT_EQ(w.undos[0].b, 501);
  EXPECT_EQ(w.undos[0].c, 2);
  EXPECT_EQ(w.undos[0].d, 4);
  EXPECT_EQ(g.Cell(2, 1), "temp");
  EXPECT_EQ(g.Cell(3, 1), "time");
  EXPECT_EQ(g.Cell(4, 1), "yield");
  EXPECT_EQ(w.table.Descriptor(2), "temp;n");
  EXPECT_EQ(w.table.Descriptor(4), "yield;n");
  EXPECT_EQ(g.Cell(2, 501), "249.5");
  EXPECT_EQ(g.Cell(3, 501), "500");
  EXPECT_EQ(g.Cell(4, 501), "249001");
  EXPECT_EQ(w.changed, 1);
}

// A name holding ";" (a unit after the name) would start a field of the column's descriptor: every
// written column, of a variable, a constraint or an objective, stays a data column of that name
// with "," for ";".
TEST(OptResults, WrittenBackNamesKeepTheirColumnsDataColumns) {
  FakeDataWindow w;
  TWriteBackRequest req;
  req.variables = req.constraints = req.objectives = true;
  req.varNames = {"Дължина;m", "t"};
  req.constraintNames = {"Маса;kg;макс"};
  req.objectiveNames = {";y;"};
  req.askStart = [](int found, int) { return std::to_string(found); };
  TOptStruct job = UserFileResult(2);
  job.ConstraintHistory = {{1.5}, {2.5}};
  std::string message;
  ASSERT_TRUE(WriteBackToTable(job, w, req, message)) << message;
  const struct { int col; const char *name; } columns[] = {{1, "Дължина,m"}, {2, "t"}, {3, "Маса,kg,макс"}, {4, ",y,"}};
  for (const auto &c : columns) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(w.table.Grid().Cell(c.col, w.table.Grid().FixedRows() - 1), c.name);
    EXPECT_EQ(w.table.Descriptor(c.col), std::string(c.name) + ";n");
    EXPECT_EQ(ox::GetDescriptorField(w.table.Descriptor(c.col), 1), c.name);
    EXPECT_EQ(ox::GetDescriptorField(w.table.Descriptor(c.col), 2), "n");
  }
}

// Numbers written back into the table are laid out as the table shows numbers: the general format
// of 15 significant digits, not the 17 digits of the double.
TEST(OptResults, WrittenBackNumbersHaveFifteenDigits) {
  vcl::SetDecimalSeparator('.');
  FakeDataWindow w;
  TWriteBackRequest req;
  req.variables = true;
  req.objectives = true;
  req.varNames = {"a", "b"};
  req.objectiveNames = {"y"};
  req.askStart = [](int found, int) { return std::to_string(found); };
  TOptStruct job = opttest::Job(2, 0, 10, 0, omUSERFILE, 0);
  job.PointHistory = {{0, 0.0015000000000000006, 0.1 + 0.2}};
  job.ObjectiveHistory = {{55.672506233928864}};
  std::string message;
  ASSERT_TRUE(WriteBackToTable(job, w, req, message)) << message;
  const oxgrid::GridData &g = w.table.Grid();
  EXPECT_EQ(g.Cell(1, 2), "0.0015");
  EXPECT_EQ(g.Cell(2, 2), "0.3");
  EXPECT_EQ(g.Cell(3, 2), "55.6725062339289");
}

TEST(OptResults, WriteBackRefusesABadStartColumn) {
  for (const std::string typed : {"abc", "0", "-2", "2.5", ""}) {
    SCOPED_TRACE(typed);
    FakeDataWindow w;
    TWriteBackRequest req;
    req.askStart = [&](int, int) { return typed; };
    std::string message;
    EXPECT_FALSE(WriteBackToTable(UserFileResult(3), w, req, message));
    EXPECT_EQ(message, "Невалиден номер на колона: " + typed);
    EXPECT_TRUE(w.undos.empty());
    EXPECT_EQ(w.table.Grid().Cell(1, 2), "");
  }
}

// The export has no header: variables, objectives, constraints, as its readers take the columns.
TEST(OptResults, ExportWritesVariablesObjectivesConstraints) {
  QTemporaryDir dir;
  TOptStruct step = UserFileResult(2);
  step.ConstraintHistory = {{7}, {8}};
  const std::string name = dir.filePath(QStringLiteral("all.xls")).toStdString();
  std::string message;
  ASSERT_TRUE(ExportEvaluatedPoints({step, step}, name, message));
  std::ifstream in(name);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string rows = "0\t1\t0\t7\t\r\n0.5\t2\t1\t8\t\r\n";
  EXPECT_EQ(text, rows + rows);
  EXPECT_FALSE(ExportEvaluatedPoints({step}, dir.filePath(QStringLiteral("no/such/folder.xls")).toStdString(), message));
  EXPECT_EQ(message, "Грешка при записване ...");
}

TEST(OptResults, PointLogIsDrawnInBlocksAndAStopSkipsOnlyTheRestOfItsBlock) {
  QTemporaryDir dir;
  const std::string log = WritePointLog(dir, 25000);
  TPlotSpec spec;
  spec.n = 2, spec.c = 1, spec.m = 1;
  spec.varX = 0, spec.varY = 1, spec.objX = 0;
  ox::chart::TRChartModel vis1, vis2;
  TPlotProgress p = DrawPointLog(spec, log, vis1, vis2, {}, nullptr);
  EXPECT_EQ(p.blocks, 3);
  EXPECT_EQ(p.linesRead, 25000);
  EXPECT_EQ(p.linesSkipped, 0);
  // Every line is drawn, but no more items than the plot has pixels to show them.
  EXPECT_GT(vis2.ItemCount(), 100);
  EXPECT_LT(vis2.ItemCount(), 25000);
  const int full1 = vis1.ItemCount(), full2 = vis2.ItemCount();

  ox::chart::TRChartModel a, b;
  p = DrawPointLog(spec, log, a, b, {}, [](int line) { return line == 100; });
  EXPECT_EQ(p.blocks, 3);
  EXPECT_EQ(p.linesSkipped, 9900);
  EXPECT_LE(a.ItemCount(), full1);
  EXPECT_LT(b.ItemCount(), full2);
}

TEST(OptResults, FrontAndLayersAreDrawn) {
  QTemporaryDir dir;
  const std::string log = WritePointLog(dir, 500);
  ox::chart::TContourPalette palette;
  ox::chart::BuildContourPalette(palette);
  TPlotSpec spec;
  spec.n = 2, spec.c = 1, spec.m = 1;
  spec.varX = 0, spec.varY = 1, spec.objX = 0;
  spec.layerColumn1 = LayerColumn(2, 2, 1, 1);  // objective 1
  spec.layerColumn2 = LayerColumn(3, 2, 1, 1);  // constraint 1
  spec.palette = &palette;
  EXPECT_EQ(spec.layerColumn1, 5);
  EXPECT_EQ(spec.layerColumn2, 3);
  EXPECT_EQ(LayerColumn(4, 2, 1, 1), 0);  // an auxiliary model has no column
  ox::chart::TRChartModel vis1, vis2;
  DrawPointLog(spec, log, vis1, vis2, {}, nullptr);
  int onLayer2 = 0, onLayer3 = 0;
  for (int i = 0; i < vis1.ItemCount(); ++i) {
    onLayer2 += vis1.Item(i).layer == 2;
    onLayer3 += vis1.Item(i).layer == 3;
  }
  EXPECT_GT(onLayer2, 0);
  EXPECT_GT(onLayer3, 0);

  // Two objectives plotted: the front is drawn sorted, marks of kind 9 joined by segments.
  spec = {};
  spec.n = 1, spec.c = 0, spec.m = 2;
  spec.objX = 0, spec.objY = 1;
  const TDataMatrix front = {{0.5, 1, 3, 1}, {0.1, 1, 1, 5}, {0.3, 1, 2, 2}};
  ox::chart::TRChartModel v1, v2;
  DrawPointLog(spec, dir.filePath(QStringLiteral("none.txt")).toStdString(), v1, v2, front, nullptr);
  std::vector<std::pair<double, double>> marks, lines;
  for (int i = 0; i < v2.ItemCount(); ++i) {
    const auto &it = v2.Item(i);
    if (it.kind == ox::chart::TItemKind::Mark) marks.push_back({it.x1, it.y1});
    if (it.kind == ox::chart::TItemKind::Line) lines.push_back({it.x1, it.x2});
  }
  EXPECT_EQ(marks, (std::vector<std::pair<double, double>>{{1, 5}, {2, 2}, {3, 1}}));
  EXPECT_EQ(lines, (std::vector<std::pair<double, double>>{{1, 2}, {2, 3}}));
}

TEST(OptResults, MarkerAndClipboardTexts) {
  const TDataVector marker = {12, 1.5, 2.5, 0.25, 0.75, 1, 9};  // n 2, c 2, m 1
  EXPECT_EQ(MarkerLine(marker, 2, 2, 1, 3, ""),
            "   12     1.5000     2.5000     0.2500     0.7500    1     9.0000  <-- Маркер     3 ()");
  const TDataMatrix functions = Columns({marker}, 3, 4);
  TDataMatrix rows = functions;
  rows[0].push_back(marker[6]);
  EXPECT_EQ(RowsText(rows), "0.25000000000\t0.75000000000\t9.00000000000\n");
  EXPECT_EQ(RowsText({{1, 2}}, false), "1.00000000000\t2.00000000000");
  // Values below the eleven decimals keep eleven significant digits instead of reading 0.
  EXPECT_EQ(RowsText({{1.2345678901234e-12, -4.5678e-10}}, false), "1.2345678901E-012\t-4.5678E-010");
}

TEST(OptResults, FrontInNaturalComponents) {
  // Two pseudo-components mapped to natural components by a 2 x 2 vertex matrix.
  TOptEngine e;
  Tinput_structure m = opttest::Model("regression", 2);
  m.Coded = "4";
  m.Vertices = {{0.2, 0.6}, {0.8, 0.4}};
  e.ObjectiveModels = {m, m};
  e.MixtureIndices = {1, 2};
  ASSERT_TRUE(e.PseudoComponents());
  TOptStruct job = opttest::Job(2, 0, 1, 0, omRND, 0);
  job.dirctn = {-1, -1};
  job.PointHistory = {{0, 1, 0}, {0, 0, 1}, {0, 1, 1}};
  job.ObjectiveHistory = {{1, 2}, {2, 1}, {3, 3}};  // the third is dominated
  e.PopulatePF(job);
  e.PopulatePFpseudo(job);
  ASSERT_EQ(e.FrontTable.size(), 2u);
  ASSERT_EQ(e.NaturalFrontTable.size(), 2u);
  EXPECT_EQ(e.FrontTable[0], (TDataVector{1, 0, 1, 1, 2}));
  EXPECT_EQ(e.NaturalFrontTable[0], (TDataVector{0.2, 0.8, 1, 1, 2}));
  EXPECT_EQ(e.NaturalFrontTable[1], (TDataVector{0.6, 0.4, 1, 2, 1}));
}

TEST(OptResults, ThreeColourPaletteRunsThroughTheChosenColours) {
  const QColor low(0, 0, 255), middle(255, 255, 255), high(255, 0, 0);
  ox::chart::TContourPalette p;
  BuildThreeColourPalette(low, middle, high, p);
  struct Case { int entry; QColor colour; };
  const std::vector<Case> cases = {
      {0, QColor(0, 0, 0)},     {1, low},   {32, middle}, {63, high}, {64, high},
      {16, QColor(123, 123, 255)},  // halfway from low to middle: 15 of 31 steps
      {48, QColor(255, 123, 123)},  // 16 of 31 steps from middle to high
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(p[c.entry].rgb(), c.colour.rgb());
  }
  // The layer colours follow: the lowest value takes low, the highest high.
  EXPECT_EQ(ox::chart::PaletteColor(p, 0, 10, 0).rgb(), low.rgb());
  EXPECT_EQ(ox::chart::PaletteColor(p, 0, 10, 10).rgb(), high.rgb());
}
