// Pareto diagrams without the window: order of the categories, the layout of the axes, bars,
// cumulative curve and label rows at chosen values, the sums with their skipped cells, and the
// level filter and strata grid that the Pareto and scatter windows share.

#include "SysUtils.h"
#include "levelfilter.h"
#include "paretodiagram.h"
#include "stratalayout.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct Drawn {
  QImage image{800, 500, QImage::Format_RGB32};
  TParetoDiagramResult result;
};

Drawn Draw(const std::vector<std::string> &names, const std::vector<double> &values, const TParetoSettings &st = {},
           int w = 800, int h = 500) {
  Drawn d;
  d.image = QImage(w, h, QImage::Format_RGB32);
  d.image.fill(Qt::white);
  QPainter p(&d.image);
  ox::chart::TCanvas c(p);
  d.result = DrawParetoDiagram(c, 0, 0, w, h, names, values, st, TParetoLooks());
  return d;
}

class ParetoDiagram : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

} // namespace

TEST_F(ParetoDiagram, OthersMergedBarsSortedCurveThroughRightEdges) {
  const Drawn d = Draw({"A", "Друго", "B", "Other"}, {5, 3, 7, 1});
  const TParetoDiagramResult &r = d.result;
  ASSERT_TRUE(r.Drawn);
  EXPECT_EQ(r.Names, (std::vector<std::string>{"B", "A", "Други"}));
  EXPECT_EQ(r.Values, (std::vector<double>{7, 5, 4}));
  EXPECT_DOUBLE_EQ(r.Total, 16);
  EXPECT_DOUBLE_EQ(r.YMax, 16);
  EXPECT_EQ(r.YMaxText, "  16");
  // Percentage ticks every fifth of Ymax up to Ymax + Ymax/10: 0, 20, .., 100 %; the count axis
  // in round steps up to Ymax.
  std::vector<std::string> percents, counts;
  for (const TParetoTick &t : r.PercentTicks) percents.push_back(t.PercentText);
  for (const TParetoTick &t : r.Ticks) counts.push_back(t.CountText);
  EXPECT_EQ(percents, (std::vector<std::string>{"0%", "20%", "40%", "60%", "80%", "100%"}));
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "5", "10", "15"}));
  // The cumulative points at 7, 12 and 16, each at the right edge of its bar; the last one on
  // the top tick, the bottom tick at the bars' foot.
  ASSERT_EQ(r.CurvePoints.size(), 3u);
  ASSERT_EQ(r.Bars.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.CurvePoints[i].x(), r.Bars[i].right() + 1);
  EXPECT_EQ(r.CurvePoints[2].y(), r.PercentTicks.back().Y);
  EXPECT_EQ(r.Ticks.front().Y, r.Bars[0].bottom() + 1);
  const double foot = r.Bars[0].bottom() + 1;
  EXPECT_NEAR(foot - r.CurvePoints[0].y(), 7 * r.ScaleY, 1.0);
  EXPECT_NEAR(foot - r.CurvePoints[1].y(), 12 * r.ScaleY, 1.0);
  // Bars as high as their values.
  EXPECT_NEAR(foot - r.Bars[0].top(), 7 * r.ScaleY, 1.0);
  EXPECT_NEAR(foot - r.Bars[2].top(), 4 * r.ScaleY, 1.0);
  // The bars are filled with the bar brush.
  const QRect &b = r.Bars[1];
  EXPECT_EQ(d.image.pixelColor(b.center()), TParetoLooks().BarBrush);
}

TEST_F(ParetoDiagram, ScaleCases) {
  // Equal values keep their input order.
  EXPECT_EQ(Draw({"x", "y", "z"}, {2, 5, 2}).result.Names, (std::vector<std::string>{"y", "x", "z"}));
  // Costs are not whole numbers: the total keeps its fractions.
  EXPECT_DOUBLE_EQ(Draw({"x", "y"}, {0.25, 0.5}).result.Total, 0.75);

  // A manual maximum under the largest value: the bar is cut at T - 5 and the cumulative points
  // above it are left out.
  TParetoSettings manual;
  manual.AutoScaleY = false;
  manual.ManualYMax = 5.9;  // its whole part, 5
  const TParetoDiagramResult r = Draw({"x", "y", "z"}, {7, 2, 1}, manual).result;
  EXPECT_DOUBLE_EQ(r.YMax, 5);
  EXPECT_EQ(r.Bars[0].top(), r.Top - 5);
  EXPECT_TRUE(r.CurvePoints.empty());

  // Percentage ticks are the tick's count over the total, not a rounded step added up.
  manual.ManualYMax = 7;
  std::vector<std::string> percents;
  for (const TParetoTick &t : Draw({"x", "y"}, {4, 2}, manual).result.PercentTicks) percents.push_back(t.PercentText);
  EXPECT_EQ(percents, (std::vector<std::string>{"0%", "23.3%", "46.7%", "70%", "93.3%", "117%"}));

  // Nothing to draw: a total that is not positive.
  EXPECT_FALSE(Draw({"x", "y"}, {0, 0}).result.Drawn);
  EXPECT_FALSE(Draw({"x", "y"}, {-2, 1}).result.Drawn);
}

// The count axis reads in round steps (1, 2, 2.5 or 5 times a power of 10), at most 6 of them up
// to Ymax, each tick at its count.
TEST_F(ParetoDiagram, CountAxisInRoundSteps) {
  const struct {
    double yMax, step;
  } steps[] = {{97, 20}, {16, 5}, {15, 2.5}, {12, 2}, {6, 1}, {5, 1}, {1, 0.2}, {0.75, 0.2}, {100, 20},
               {600, 100}, {601, 200}, {1e6, 2e5}, {0, 1}};
  for (const auto &c : steps) EXPECT_NEAR(ParetoCountStep(c.yMax), c.step, 1e-12 * c.step) << c.yMax;

  const TParetoDiagramResult r = Draw({"a", "b", "c", "d"}, {40, 30, 20, 7}).result;
  ASSERT_DOUBLE_EQ(r.YMax, 97);
  std::vector<std::string> counts;
  for (const TParetoTick &t : r.Ticks) counts.push_back(t.CountText);
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "20", "40", "60", "80"}));
  const double foot = r.Bars[0].bottom() + 1;
  for (const TParetoTick &t : r.Ticks) EXPECT_NEAR(foot - t.Y, t.Value * r.ScaleY, 1.0) << t.CountText;
  // Costs: fractional steps.
  counts.clear();
  for (const TParetoTick &t : Draw({"x", "y"}, {0.5, 0.25}).result.Ticks) counts.push_back(t.CountText);
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "0.2", "0.4", "0.6"}));
}

TEST_F(ParetoDiagram, LabelRows) {
  // More than 30 categories: one bar and one label a category, the label area inside the cell.
  std::vector<std::string> names;
  std::vector<double> values;
  for (int i = 1; i <= 45; ++i) {
    names.push_back("Причина номер " + std::to_string(i));
    values.push_back(100 - i);
  }
  const TParetoDiagramResult many = Draw(names, values).result;
  EXPECT_EQ(many.Bars.size(), 45u);
  EXPECT_GT(many.CategoryRows, 1);
  EXPECT_LT(many.BottomArea, 500 - many.Top);

  // A label longer than its bar: the rows routine adds rows until every label fits.
  const TParetoDiagramResult wide = Draw({"Много дълго име на причината", "Б"}, {3, 1}, {}, 300, 400).result;
  EXPECT_GE(wide.CategoryRows, 2);

  // A small diagram with eight long values whose counts would need two rows leaves them out.
  TParetoSettings small;
  small.Small = true;
  small.ChartNumber = 2;
  std::vector<double> big(8);
  for (int i = 0; i < 8; ++i) big[static_cast<size_t>(i)] = 123456.5 + i;
  const TParetoDiagramResult s = Draw({"a", "b", "c", "d", "e", "f", "g", "h"}, big, small, 330, 240).result;
  EXPECT_EQ(s.CountRows, 0);
  EXPECT_EQ(s.PercentRows, 0);
  EXPECT_EQ(s.CumulativeRows, 0);

  QImage img(200, 40, QImage::Format_RGB32);
  QPainter p(&img);
  ox::chart::TCanvas c(p);
  const QString fitted = FitTextWithEllipsis(c, QStringLiteral("Много дълго име на причината"), 60);
  EXPECT_TRUE(fitted.endsWith(QStringLiteral("...")));
  EXPECT_LT(c.TextWidth(fitted), 55);
}

// The texts of a Pareto diagram at the window's size: few and many categories, short and long
// names, small and large counts; every text inside the diagram and clear of the others.
TEST_F(ParetoDiagram, TextsInsideAndApart) {
  struct Case {
    int categories;
    const char *stem;
    double scale;
  } const cases[] = {{5, "Драскотина", 1}, {12, "Неправилно закрепване на детайла", 1}, {40, "П", 1234.5}};
  for (const Case &c : cases) {
    std::vector<std::string> names;
    std::vector<double> values;
    for (int i = 1; i <= c.categories; ++i) {
      names.push_back(std::string(c.stem) + " " + std::to_string(i));
      values.push_back(c.scale * (c.categories + 1 - i) * (i % 3 + 1));
    }
    ox::chart::TTextBoxLog log;
    const Drawn d = Draw(names, values, {}, 880, 560);
    ASSERT_TRUE(d.result.Drawn);
    const auto faults = oxtest::LabelFaults(log.Boxes(), d.image.rect());
    EXPECT_TRUE(faults.empty()) << c.categories << " " << c.stem << "\n" << oxtest::JoinFaults(faults);
  }
}

// The table as drawn, then the cells each category column left out, in column order.
TEST_F(ParetoDiagram, InfoLines) {
  const std::vector<std::string> lines = ParetoInfoLines({"A", "други", "B"}, {1, 1, 2}, {0, 0, 3}, {2, 0, 1});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], vcl::Format("%20s ; %6.6g; %6.2f%%; %6.2f%%", "B", 2.0, 50.0, 50.0));
  EXPECT_EQ(lines[1], vcl::Format("%20s ; %6.6g; %6.2f%%; %6.2f%%", "A", 1.0, 25.0, 75.0));
  EXPECT_EQ(lines[2], vcl::Format("%20s ; %6.6g; %6.2f%%; %6.2f%%", "Други", 1.0, 25.0, 100.0));
  EXPECT_EQ(lines[3], "*** Пропуснати клетки от колона \"A\": 2, които не са числа.");
  EXPECT_EQ(lines[4], "*** Пропуснати клетки от колона \"B\": 3 под първата празна клетка (анализът чете данните до "
                      "нея); 1, които не са числа.");
  EXPECT_EQ(ParetoInfoLines({"A", "B"}, {1, 2}, {}, {0, 0}).size(), 2u);
}

TEST(ParetoData, SumsPerChartSkipNonNumericCells) {
  oxgrid::GridData g(5, 8, 1, 1);
  g.SetCell(1, 0, "Смяна;p;d;I;II");
  g.SetCell(2, 0, "Драскотини;n;d;");
  g.SetCell(3, 0, "Пукнатини;n;d;");
  const char *rows[][3] = {{"I", "3", "1,5"}, {"II", "abc", "2"}, {"I", "2.5", ""}, {"III", "10", "10"}, {"II", "1", "x"}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) g.SetCell(c + 1, r + 1, rows[r][c]);
  TStrataRows f;
  f.Build(g, {1}, 5, TUnmatchedRows::Skip);
  TParetoData d;
  d.Build(g, {2, 3}, 5, f);
  EXPECT_EQ(d.Names(), (std::vector<std::string>{"Драскотини", "Пукнатини"}));
  std::vector<double> sums;
  std::vector<long long> skipped;
  d.ChartSums(f, 1, sums, skipped);  // row 4 ("III") matches no level and is left out
  EXPECT_EQ(sums, (std::vector<double>{6.5, 3.5}));
  EXPECT_EQ(skipped, (std::vector<long long>{1, 1}));  // the empty cell is not counted
  f.SetKept(2, 1, 2, false);  // chart 2 keeps shift I only
  d.ChartSums(f, 2, sums, skipped);
  EXPECT_EQ(sums, (std::vector<double>{5.5, 1.5}));
  EXPECT_EQ(skipped, (std::vector<long long>{0, 0}));
}

// A negative count is refused as the chi-square test refuses one: the first such cell is named
// (a bar below the axis and a cumulative curve beyond 100 % would follow from it otherwise).
TEST(ParetoData, NegativeCountIsRefused) {
  oxgrid::GridData g(4, 5, 1, 1);
  g.SetCell(1, 0, "Драскотини;n;d;");
  g.SetCell(2, 0, "Пукнатини;n;d;");
  const char *rows[][2] = {{"4", "5"}, {"2", "-1"}, {"3", "-2"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) g.SetCell(c + 1, r + 1, rows[r][c]);
  TStrataRows f;
  f.Build(g, {}, 3, TUnmatchedRows::Skip);
  TParetoData d;
  d.Build(g, {1, 2}, 3, f);
  EXPECT_EQ(d.Error(), "Клетката на ред 2 в колона Пукнатини (\"-1\") е отрицателно число. Бройките не може да са отрицателни.");
  g.SetCell(2, 2, "1");
  g.SetCell(2, 3, "0");
  d.Build(g, {1, 2}, 3, f);
  EXPECT_EQ(d.Error(), "");
}

TEST(ParetoData, LargeTableSumsEveryColumnOnce) {
  // A large table: every column and class must
  // come out as a plain row-by-row sum, texts counted once.
  constexpr int kRows = 40000, kColumns = 7;
  oxgrid::GridData g(kColumns + 3, kRows + 3, 1, 1);
  g.SetCell(1, 0, "Смяна;p;d;I;II");
  std::vector<int> columns;
  for (int c = 2; c < 2 + kColumns; ++c) {
    g.SetCell(c, 0, "Причина " + std::to_string(c) + ";n;d;");
    columns.push_back(c);
  }
  std::vector<double> expected[2] = {std::vector<double>(kColumns), std::vector<double>(kColumns)};
  std::vector<long long> texts[2] = {std::vector<long long>(kColumns), std::vector<long long>(kColumns)};
  for (int r = 1; r <= kRows; ++r) {
    const int shift = r % 2;
    g.SetCell(1, r, shift ? "I" : "II");
    for (int j = 0; j < kColumns; ++j) {
      if ((r + j) % 997 == 0) {
        g.SetCell(columns[j], r, "няма");
        ++texts[shift ? 0 : 1][j];
        continue;
      }
      const int v = (r * (j + 1)) % 7;
      g.SetCell(columns[j], r, std::to_string(v) + ",25");
      expected[shift ? 0 : 1][j] += v + 0.25;
    }
  }
  TStrataRows f;
  f.Build(g, {1}, kRows, TUnmatchedRows::Skip);
  TParetoData d;
  d.Build(g, columns, kRows, f);
  std::vector<double> sums;
  std::vector<long long> skipped;
  for (int level = 1; level <= 2; ++level) {
    f.SetKept(level + 1, 1, 3 - level, false);  // chart 2 keeps shift I, chart 3 shift II
    d.ChartSums(f, level + 1, sums, skipped);
    EXPECT_EQ(sums, expected[level - 1]);
    EXPECT_EQ(skipped, texts[level - 1]);
  }
}

TEST(LevelFilter, LevelsOfRowsAndChartChoices) {
  oxgrid::GridData g(5, 6, 1, 1);
  g.SetCell(1, 0, "Машина;p;d;M1;M2;M3");
  g.SetCell(2, 0, "Оператор;p;n;Иван;Петър");  // coded: cells hold level numbers
  g.SetCell(3, 0, "Без нива;p;d");
  const char *rows[][3] = {{"M2", "1", "q"}, {"M9", "2", "w"}, {"M1", "7", "e"}, {"M3", "2", "r"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) g.SetCell(c + 1, r + 1, rows[r][c]);
  for (TUnmatchedRows mode : {TUnmatchedRows::Skip, TUnmatchedRows::Keep}) {
    TStrataRows f;
    f.Build(g, {1, 2, 3}, 4, mode);
    EXPECT_EQ(f.RowLevel(1, 1), 2);
    EXPECT_EQ(f.RowLevel(1, 2), 0);  // M9 is no level
    EXPECT_EQ(f.RowLevel(2, 2), 2);
    EXPECT_EQ(f.RowLevel(2, 3), 0);  // 7 is no level number
    const bool keep = mode == TUnmatchedRows::Keep;
    EXPECT_TRUE(f.RowPasses(1, 1));
    EXPECT_EQ(f.RowPasses(1, 2), keep);
    EXPECT_EQ(f.RowPasses(1, 3), keep);
    // Any chart starts with every level on, however high its number; each keeps its own choice.
    f.SetKept(150, 1, 3, false);
    EXPECT_FALSE(f.RowPasses(150, 4));
    EXPECT_TRUE(f.RowPasses(151, 4));
    EXPECT_TRUE(f.RowPasses(1, 4));
    EXPECT_EQ(f.KeptNames(150), "M1; M2; Иван; Петър; ");
    EXPECT_EQ(f.KeptNames(150, 1), "M1; M2; ");
  }
}

TEST(StrataGrid, CellsFromThePageSize) {
  int cols = 0, rows = 0;
  // The Pareto window's page of 700 x 520: 2 x 2 cells of 346 x 245.
  TStrataLayout l = ComputeStrataGrid(700, 520, 330, 240, true, cols, rows);
  EXPECT_EQ(l.Columns, 2);
  EXPECT_EQ(l.Rows, 2);
  EXPECT_EQ(l.CellWidth, 346);
  EXPECT_EQ(l.CellHeight, 245);
  // Typed counts above what fits are replaced by it.
  cols = 5, rows = 1;
  l = ComputeStrataGrid(700, 520, 330, 240, false, cols, rows);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(l.Rows, 1);
  // A page too small for one cell, a typed 0: one cell at least.
  cols = rows = 0;
  l = ComputeStrataGrid(200, 100, 330, 240, false, cols, rows);
  EXPECT_EQ(l.Columns, 1);
  EXPECT_EQ(l.Rows, 1);
  EXPECT_GE(l.CellWidth, 1);
  EXPECT_GE(l.CellHeight, 1);
}
