// The process-control windows offscreen: the chart drawing (limits where the published values
// map to pixels, the has-limits flag, rings), the frame's rules (page checks, strata grid, level
// store, tolerance defaults), the three windows on the piston-ring, orange-juice and AIAG
// fixtures, the look commands, print to PDF, copy and the report commands.
#include "GridData.h"
#include "SysUtils.h"
#include "balloonche.h"
#include "conchwindows.h"
#include "msgbox.h"
#include "shellhost.h"
#include "spc_test_util.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// True when row y of image holds a pixel of colour c between x0 and x1.
bool RowHasColour(const QImage &img, int y, int x0, int x1, const QColor &c) {
  if (y < 0 || y >= img.height()) return false;
  for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x)
    if (img.pixelColor(x, y) == c) return true;
  return false;
}

// ---- Drawing --------------------------------------------------------------------------------

class ConchGraphTest : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
  // A chart of the points with the same limits at every point.
  static TControlChart Chart(std::vector<double> points, double lcl, double cl, double ucl) {
    TControlChart c;
    c.Name = "Xbar(R)";
    c.Point = points;
    c.Lcl.assign(points.size(), lcl);
    c.Cl.assign(points.size(), cl);
    c.Ucl.assign(points.size(), ucl);
    c.Limited.assign(points.size(), 1);
    return c;
  }
  TConchGraphOutput Draw(QImage &img, const TControlChart &c, const QString &name = QStringLiteral("Xbar(R)")) {
    TConchGraphInput in;
    in.ChartName = name;
    in.Chart = &c;
    in.ValueCount = static_cast<int>(c.Point.size());
    in.LineNames = false;
    return ConchGraph(img, img.rect(), in, looks);
  }
  TConchLooks looks;
};

TEST_F(ConchGraphTest, PointAxisTicks) {
  struct Case {
    int points, step;
  } cases[] = {{25, 5}, {13, 13}, {12, 1}, {24, 2}, {100, 10}, {1, 1}};
  for (const Case &c : cases) EXPECT_EQ(PointAxisStep(0, c.points), c.step) << c.points;
  // Operators beyond ten cycle through the ten marker types.
  EXPECT_EQ(OperatorMarker(1), 1);
  EXPECT_EQ(OperatorMarker(10), 10);
  EXPECT_EQ(OperatorMarker(11), 1);
  EXPECT_EQ(OperatorMarker(23), 3);
}

// The point-axis numbers and the automatic point range in whole digits at every size: "%4.4g"
// wrote 1E004 beside 9000, and 12345 points as a range of 1.235E004.
TEST_F(ConchGraphTest, PointAxisNumbersInWholeDigits) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    double t;
    const char *text;
  } cases[] = {{0, "   0"}, {5, "   5"}, {9000, "9000"}, {10000, "10000"}, {12345, "12345"}, {1234567, "1234567"}, {2.5, " 2.5"}};
  for (const Case &c : cases) EXPECT_EQ(PointAxisText(c.t), QString::fromUtf8(c.text)) << c.t;
  QImage img(800, 400, QImage::Format_RGB32);
  std::vector<double> points(12345);
  for (size_t i = 0; i < points.size(); ++i) points[i] = static_cast<double>(i % 7);
  const TConchGraphOutput out = Draw(img, Chart(points, 0, 3, 6));
  EXPECT_EQ(out.Scale.XMin, QStringLiteral("0"));
  EXPECT_EQ(out.Scale.XMax, QStringLiteral("12345"));
}

// Limit labels read against each other in one notation, also where they straddle 1e-4.
TEST_F(ConchGraphTest, LimitNumbersInOneNotation) {
  struct Case {
    std::vector<double> values;
    std::vector<const char *> texts;
  } cases[] = {
      {{5e-5, 1e-4, 1.5e-4}, {"0.00005", "0.0001", "0.00015"}},
      {{9000, 10000, 11000}, {"9000", "10000", "11000"}},
      {{2e-5, 4e-5, 6e-5}, {"2E-005", "4E-005", "6E-005"}},
  };
  for (const Case &c : cases) {
    const std::vector<QString> got = ChartNumberTexts(c.values);
    ASSERT_EQ(got.size(), c.texts.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].trimmed(), QString::fromUtf8(c.texts[i])) << c.values[i];
  }
}

// The value axis numbers: as few digits as tell the ticks apart, more where two neighbours would
// read alike (the piston rings' x-bar chart steps by 0.0075 about 74: "%4.4g" wrote 73.99 twice),
// all in one notation. Every number reads back as its tick to within a hundredth of the step.
TEST_F(ConchGraphTest, ValueAxisNumbersTellTheTicksApart) {
  struct Case {
    double first, step, last;
    std::vector<const char *> texts;
  } cases[] = {
      {-4, 2, 4, {"-4", "-2", "0", "2", "4"}},
      {0, 0.015, 0.06, {"0", "0.015", "0.03", "0.045", "0.06"}},
      {73.98, 0.0075, 74.02, {"73.98", "73.9875", "73.995", "74.0025", "74.01", "74.0175"}},
      {12345, 0.25, 12346, {"12345", "12345.25", "12345.5", "12345.75", "12346"}},
      // One notation for the whole axis: "%4.4g" wrote 1E004 beside 9000.
      {9000, 1000, 12000, {"9000", "10000", "11000", "12000"}},
      {-0.0002, 0.0001, 0.0002, {"-0.0002", "-0.0001", "0", "0.0001", "0.0002"}},
      // Below 1e-4 every number but 0 in exponent form.
      {0, 2e-5, 6e-5, {"0", "2E-005", "4E-005", "6E-005"}},
      // Ticks that straddle 1e-4: fixed notation for all ("%g" wrote 9.5E-005 beside 0.0001).
      {9e-5, 5e-6, 1.05e-4, {"0.00009", "0.000095", "0.0001", "0.000105"}},
  };
  vcl::SetDecimalSeparator('.');
  for (const Case &c : cases) {
    const std::vector<TValueTick> ticks = ValueAxisTicks(c.first, c.step, c.last);
    ASSERT_EQ(ticks.size(), c.texts.size()) << c.first;
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_EQ(ticks[i].Text.trimmed().toStdString(), c.texts[i]) << c.first << " #" << i;
      EXPECT_NEAR(ticks[i].Text.toDouble(), ticks[i].Value, c.step / 100) << c.first << " #" << i;
    }
  }
  EXPECT_TRUE(ValueAxisTicks(0, 0, 1).empty());
  EXPECT_TRUE(ValueAxisTicks(0, MissingValue, 1).empty());
}

// Values 0..10 and limits 2 and 8: 15 % above and 17.25 % below the range before rounding; the
// limits are drawn on the pixel rows their values map to, the points inside the frame.
TEST_F(ConchGraphTest, ScaleAndLimitRows) {
  QImage img(600, 400, QImage::Format_RGB32);
  const TControlChart c = Chart({0, 10, 5, 4, 6}, 2, 5, 8);
  const TConchGraphOutput out = Draw(img, c);
  ASSERT_TRUE(out.Drawn);
  EXPECT_LE(out.Area.YMin, -1.725);
  EXPECT_GE(out.Area.YMax, 11.5);
  EXPECT_LT(out.Area.YMax, 11.5 + 11.5);  // rounded outwards, not blown up
  EXPECT_EQ(out.Scale.YMin, QString::fromStdString(vcl::Format("%4.4g", out.Area.YMin)));
  const QColor red = looks.LimitsPen.color(), green = looks.CenterLinePen.color();
  for (int i = 1; i <= 5; ++i) {
    const int x0 = out.Area.Px(i - 0.5) + 1, x1 = out.Area.Px(i + 0.5) - 1;
    EXPECT_TRUE(RowHasColour(img, out.Area.Py(8), x0, x1, red)) << i;
    EXPECT_TRUE(RowHasColour(img, out.Area.Py(2), x0, x1, red)) << i;
    EXPECT_TRUE(RowHasColour(img, out.Area.Py(5), x0, x1, green)) << i;
  }
  // The points above UCL (10) and below LCL (0) carry the ring: series pixels 5 pixels off
  // the centre in their column, which a plain point of size 6 does not reach.
  const QColor navy = looks.SeriesPen.color();
  auto ringAt = [&](int i, double v) {
    const int x = out.Area.Px(i), y = out.Area.Py(v);
    return RowHasColour(img, y, x - 7, x - 5, navy) || RowHasColour(img, y, x + 5, x + 7, navy);
  };
  EXPECT_TRUE(ringAt(2, 10));
  EXPECT_TRUE(ringAt(1, 0));
  EXPECT_FALSE(ringAt(3, 5));
}

// The has-limits flag alone decides: a point without limits leaves a gap (no point, no limit
// segment), and a real limit of -1.101 is drawn like any other.
TEST_F(ConchGraphTest, HasLimitsFlagDecidesNotTheMarkerValue) {
  QImage img(600, 400, QImage::Format_RGB32);
  TControlChart c = Chart({-1, 0, 1, 0.5}, NoLimitMarker, 0, 1.5);
  c.Limited[1] = 0;  // point 2 has none
  const TConchGraphOutput out = Draw(img, c);
  ASSERT_TRUE(out.Drawn);
  const QColor red = looks.LimitsPen.color();
  const int y = out.Area.Py(NoLimitMarker);
  EXPECT_TRUE(RowHasColour(img, y, out.Area.Px(0.5) + 1, out.Area.Px(1.5) - 1, red));
  EXPECT_FALSE(RowHasColour(img, y, out.Area.Px(1.5) + 1, out.Area.Px(2.5) - 1, red));
  EXPECT_TRUE(RowHasColour(img, y, out.Area.Px(2.5) + 1, out.Area.Px(3.5) - 1, red));
  // No point is drawn at point 2.
  const QColor blue = looks.SeriesBrush;
  EXPECT_FALSE(RowHasColour(img, out.Area.Py(0), out.Area.Px(2) - 2, out.Area.Px(2) + 2, blue));
  EXPECT_TRUE(RowHasColour(img, out.Area.Py(1), out.Area.Px(3) - 2, out.Area.Px(3) + 2, blue));
}

TEST_F(ConchGraphTest, EmptyAndConstantChartsShowTheEmptyPanel) {
  QImage img(300, 200, QImage::Format_RGB32);
  EXPECT_FALSE(Draw(img, Chart({}, 0, 0, 0)).Drawn);
  EXPECT_FALSE(Draw(img, Chart({3, 3, 3}, 3, 3, 3)).Drawn);
  // A typed scale without extent is refused too (no division by zero).
  TControlChart c = Chart({1, 2}, 0, 1, 3);
  TConchGraphInput in;
  in.ChartName = QStringLiteral("Xbar(R)");
  in.Chart = &c;
  in.ValueCount = 2;
  in.Scale.AutoY = false;
  in.Scale.YMin = in.Scale.YMax = QStringLiteral("5");
  EXPECT_FALSE(ConchGraph(img, img.rect(), in, looks).Drawn);
}

TEST_F(ConchGraphTest, ContributionBarsStayInsideTheFrame) {
  QImage img(500, 300, QImage::Format_RGB32);
  img.fill(Qt::white);
  const double percents[8] = {150, 20, 30, MissingValue, 40, 4, 9, 90};
  const TChartArea a = ContributionGraph(img, img.rect(), percents, 2, false, QString(), QStringLiteral("1"), looks);
  // Nothing of the 150 % bar above the frame's top (top + 30).
  const int x = (a.Left + static_cast<int>(0.25 * a.XScale + 60));
  for (int y = 0; y < 30; ++y) EXPECT_NE(img.pixelColor(x, y), looks.SeriesBrush) << y;
  EXPECT_EQ(img.pixelColor(x, 40), looks.SeriesBrush);
  // The missing part bar is left out.
  const int xp = a.Left + static_cast<int>(3.25 * a.XScale + 60);
  EXPECT_NE(img.pixelColor(xp, img.height() - 45), looks.SeriesBrush);
}

// ---- Frame rules ----------------------------------------------------------------------------

TEST(SpcFrameTest, PageChecksRunInOrder) {
  auto checks = [](const QString &lcl, const QString &cl, const QString &ucl) {
    return std::vector<TPageCheck>{{true, cl, TPageCheck::Greater, lcl, CentreAboveLowerText},
                                   {true, ucl, TPageCheck::Greater, cl, UpperAboveCentreText},
                                   {false, QString(), TPageCheck::Less, QString(), ScaleXText}};
  };
  EXPECT_EQ(FailedPageChecks(checks("5", "5", "10")), QStringList{CentreAboveLowerText});
  EXPECT_EQ(FailedPageChecks(checks("5", "5", "5")), (QStringList{CentreAboveLowerText, UpperAboveCentreText}));
  EXPECT_TRUE(FailedPageChecks(checks("1", "5", "10")).isEmpty());
  // Empty or non-numeric texts fail; "equal or greater" passes equal values.
  EXPECT_EQ(FailedPageChecks({{true, QString(), TPageCheck::Less, QString(), ScaleXText}}), QStringList{ScaleXText});
  EXPECT_TRUE(FailedPageChecks({{true, QStringLiteral("0"), TPageCheck::GreaterOrEqual, QStringLiteral("0"), RRSpecOrderText}})
                  .isEmpty());
}

TEST(SpcFrameTest, StrataGrid) {
  struct Case {
    int w, h, rowDivisor;
    bool automatic;
    const char *cols, *rows;
    int expCols, expRows, cellW, cellH;
    const char *colsAfter;
  } cases[] = {
      {1008, 530, 300, true, "", "", 2, 1, 500, 500, "2"},   // two-chart type
      {1008, 530, 250, true, "", "", 2, 2, 500, 250, "2"},   // one chart
      {1008, 530, 250, false, "5", "", 2, 2, 500, 250, "2"}, // typed 5 set back
      {1008, 530, 250, false, "1", "", 1, 2, 1000, 250, "1"},
      {1008, 530, 250, false, "abc", "", 2, 2, 500, 250, "2"},
      {200, 100, 250, true, "", "", 1, 1, 192, 70, "1"},     // page smaller than a cell
  };
  for (const Case &c : cases) {
    QString cols = QString::fromLatin1(c.cols), rows = QString::fromLatin1(c.rows);
    const TStrataGrid g = ComputeStrataGrid(c.w, c.h, 350, c.rowDivisor, c.automatic, cols, rows);
    EXPECT_EQ(g.Columns, c.expCols) << c.w << "x" << c.h << " " << c.cols;
    EXPECT_EQ(g.Rows, c.expRows);
    EXPECT_EQ(g.CellWidth, c.cellW);
    EXPECT_EQ(g.CellHeight, c.cellH);
    EXPECT_EQ(cols, QString::fromLatin1(c.colsAfter));
  }
  TStrataGrid g;
  g.Columns = 2, g.Rows = 2, g.CellWidth = 100, g.CellHeight = 50;
  int col = 0, row = 0;
  EXPECT_EQ(g.DiagramAt(150, 60, col, row), 5);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(g.DiagramAt(250, 10, col, row), 0) << "right of the grid";
  EXPECT_EQ(g.DiagramAt(10, 120, col, row), 0) << "below the grid";
}

TEST(SpcFrameTest, LevelStoreAndToleranceDefaults) {
  TLevelStore s;
  EXPECT_TRUE(s.Checked(150, 3, 40)) << "every diagram starts with all levels";
  s.SetChecked(150, 3, 40, false);
  EXPECT_FALSE(s.Checked(150, 3, 40));
  EXPECT_TRUE(s.Checked(150, 3, 39));
  s.SetChecked(1, 1, 2, false);
  s.CopyLevels(1, 300, 1, 10);
  EXPECT_FALSE(s.Checked(300, 1, 2));
  EXPECT_TRUE(s.Checked(300, 1, 1));
  EXPECT_EQ(ToleranceDefault(QStringLiteral("10"), 0.75), QStringLiteral("7.5"));
  EXPECT_EQ(ToleranceDefault(QStringLiteral("10"), 1.25), QStringLiteral("12.5"));
  EXPECT_EQ(ToleranceDefault(QStringLiteral("x"), 1.25), QString());
}

// ---- Windows --------------------------------------------------------------------------------

class NullHost : public IShellHost {
public:
  std::vector<QString> hints;
  void DisableAllButtons() override {}
  void BindButton(TShellButton, const QString &hint, QObject *, std::function<void()>) override { hints.push_back(hint); }
  void SetHelpPage(const QString &) override {}
  void CloseActiveTab(int) override {}
  void RunCommand(TShellCommand) override {}
  vcl::TIniFile *IniFile() override { return nullptr; }
  IDataWriteTarget *CurrentDataWindow() override { return nullptr; }
};

class SpcWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    vcl::SetDecimalSeparator('.');
    previous = SetShellHost(&host);
    SetMessageHandler([this](const TMessageRequest &r) {
      messages.push_back(r.Text);
      return 1;
    });
  }
  void TearDown() override {
    SetShellHost(previous);
    SetMessageHandler({});
  }
  // A hidden grid: column 0 empty, row 0 the descriptors, data from row 1.
  static std::shared_ptr<oxgrid::GridData> Grid(const std::vector<std::vector<std::string>> &columns) {
    size_t rows = 0;
    for (const auto &c : columns) rows = std::max(rows, c.size());
    auto g = std::make_shared<oxgrid::GridData>(static_cast<int>(columns.size()) + 2, static_cast<int>(rows) + 2, 1, 1);
    for (size_t c = 0; c < columns.size(); ++c)
      for (size_t r = 0; r < columns[c].size(); ++r) g->SetCell(static_cast<int>(c) + 1, static_cast<int>(r), columns[c][r]);
    return g;
  }
  template <class W>
  static void Lists(W &w, std::vector<int> a, std::vector<int> d, std::vector<int> s) {
    auto fill = [](QVariantList &l, const std::vector<int> &v) {
      l = {QVariant()};
      for (int x : v) l << x;
    };
    fill(w.AttributeColumns, a);
    fill(w.DataColumns, d);
    fill(w.SubgroupColumns, s);
    w.AttributeCount = static_cast<int>(a.size());
    w.DataCount = static_cast<int>(d.size());
    w.SubgroupCount = static_cast<int>(s.size());
  }
  // The piston rings, phase I: diameter, sample number and a shift attribute (1, 2 alternating
  // by sample).
  static std::shared_ptr<oxgrid::GridData> PistonRings() {
    std::vector<std::string> x{"Диаметър;n;n;"}, sample{"Проба;n;n;"}, shift{"Смяна;a;d;A;B"};
    for (const auto &row : spctest::ReadCsv("pistonrings.csv")) {
      if (row[2] != "TRUE") continue;
      x.push_back(row[0]);
      sample.push_back(row[1]);
      shift.push_back(std::stoi(row[1]) % 2 ? "A" : "B");
    }
    return Grid({x, sample, shift});
  }
  template <class W>
  static void Show(W &w) {
    w.resize(1000, 620);
    w.show();
    QApplication::processEvents();
  }
  NullHost host;
  IShellHost *previous = nullptr;
  std::vector<QString> messages;
};

// x-bar/R of the piston rings in samples of 5: the limit edits show the published limits and
// the UCL, CL and LCL of the upper chart are drawn on the rows these values map to.
TEST_F(SpcWindowTest, PistonRingXbarRLimitsDrawnWherePublished) {
  TConch w;
  w.AnalysisGrid = PistonRings();
  Lists(w, {}, {1}, {2});
  Show(w);
  w.Start();
  ASSERT_TRUE(w.Ready);
  EXPECT_EQ(w.PageControl2->currentWidget(), w.TabSheet5);
  EXPECT_FALSE(w.PageControl2->isTabVisible(1)) << "no attribute: no strata page";
  w.ComboBox1->setCurrentText(QStringLiteral("Xbar-R"));
  w.ComboBox1Change();
  EXPECT_EQ(w.SubgroupSize, 0) << "the subgroup column gives the subgroups";
  EXPECT_TRUE(w.TrackBar1->isHidden());
  w.Methods[0]->setChecked(true);  // Montgomery: R-bar and A2
  w.Stratification();
  ASSERT_EQ(w.LastResult.Charts.size(), 2u);
  EXPECT_NEAR(w.Edit4->text().toDouble(), 74.014309, 1e-6);
  EXPECT_NEAR(w.Edit3->text().toDouble(), 74.001176, 1e-6);
  EXPECT_NEAR(w.Edit2->text().toDouble(), 73.988043, 1e-6);
  EXPECT_NEAR(w.Edit7->text().toDouble(), 0.048137, 1e-5);
  EXPECT_TRUE(!w.Scales2GroupBox->isHidden());
  const QImage &img = w.Image1->Picture;
  const TChartArea &a = w.UpperChartArea;
  ASSERT_GT(a.XScale, 0);
  const QColor red = w.Looks.LimitsPen.color(), green = w.Looks.CenterLinePen.color();
  for (int i : {1, 13, 25}) {
    const int x0 = a.Px(i - 0.5) + 1, x1 = a.Px(i + 0.5) - 1;
    EXPECT_TRUE(RowHasColour(img, a.Py(74.014309), x0, x1, red)) << i;
    EXPECT_TRUE(RowHasColour(img, a.Py(73.988043), x0, x1, red)) << i;
    EXPECT_TRUE(RowHasColour(img, a.Py(74.001176), x0, x1, green)) << i;
  }
  EXPECT_TRUE(RowHasColour(img, w.LowerChartArea.Py(0.048137), w.LowerChartArea.Px(0.5) + 1,
                           w.LowerChartArea.Px(1.5) - 1, red));
  EXPECT_GT(w.LowerChartArea.Top, a.Top);
  // The read-out on the upper chart.
  w.Image1MouseMove(a.Px(7), a.Py(74.0));
  EXPECT_TRUE(w.StatusPanel0->text().startsWith(QStringLiteral("Тип карта: Xbar(R) -- Пореден номер =7; Y=")))
      << w.StatusPanel0->text().toStdString();
  // Information text: the head and the chart lines.
  EXPECT_TRUE(w.InfoLines.contains(QStringLiteral("Карта тип: Xbar(R)")));
  EXPECT_TRUE(w.InfoLines.contains(QStringLiteral("q=25;Диаметър; подгрупи-размер: 5 фиксиран")))
      << w.InfoLines.join(QLatin1Char('|')).toStdString();
}

// The texts of the variables charts at the window's size: every text inside its chart (the upper
// or the lower half of a double chart) and clear of the others, with zones, line names and
// tolerance lines on; the names of the limits keep off the points where the chart leaves room.
TEST_F(SpcWindowTest, ControlChartLabelsInsideAndApart) {
  struct Case {
    const char *type;
    bool subgroups, zones, tolerance;
  } const cases[] = {{"Xbar-R", true, true, false},   {"Xbar-S", true, true, false}, {"Xi", false, true, true},
                     {"Xi-MR", false, false, true},   {"Толерансна", true, false, true}, {"MR", false, false, false}};
  for (const Case &c : cases) {
    TConch w;
    w.AnalysisGrid = PistonRings();
    Lists(w, {}, {1}, c.subgroups ? std::vector<int>{2} : std::vector<int>{});
    Show(w);
    w.Start();
    w.ComboBox1->setCurrentText(QString::fromUtf8(c.type));
    w.ComboBox1Change();
    w.rbZones->setChecked(c.zones);
    w.LineNames->setChecked(true);
    if (c.tolerance) {
      w.SLCHBL->setChecked(true);
      w.SLCHBU->setChecked(true);
      w.slchbt->setChecked(true);
      w.LSL->setText(QStringLiteral("73.975"));
      w.USL->setText(QStringLiteral("74.025"));
      w.TargetEdit->setText(QStringLiteral("74"));
      w.ShowSL->setChecked(true);
    }
    ox::chart::TTextBoxLog log;
    w.Stratification();
    ASSERT_FALSE(w.LastResult.Charts.empty()) << c.type;
    const QImage &img = w.Image1->Picture;
    const bool twoCharts = w.LastResult.Charts.size() == 2;
    const int half = img.height() / 2;
    std::vector<ox::chart::TTextBox> upper, lower;
    for (const ox::chart::TTextBox &b : log.Boxes()) (twoCharts && b.Box.center().y() >= half ? lower : upper).push_back(b);
    const QRect upperRect(0, 0, img.width(), twoCharts ? half : img.height());
    // The plot frames: margins left 60, top 30, right 57 (or wider for wide limit values) and the
    // bottom margin of the area.
    auto frame = [](const TChartArea &a) {
      return QRectF(QPointF(a.Left + a.LeftMargin, a.Top + 30),
                    QPointF(a.Left + a.Width - a.RightMargin, a.Top + a.Height - a.BottomMargin));
    };
    auto faults = oxtest::LabelFaults(upper, upperRect, {frame(w.UpperChartArea)});
    EXPECT_TRUE(faults.empty()) << c.type << "\n" << oxtest::JoinFaults(faults);
    faults = oxtest::LabelFaults(lower, QRect(0, half, img.width(), img.height() - half), {frame(w.LowerChartArea)});
    EXPECT_TRUE(faults.empty()) << c.type << "\n" << oxtest::JoinFaults(faults);
    if (!c.subgroups || !c.zones) continue;
    // 25 subgroups leave room: no limit's name covers a point of its chart.
    const TControlChart &chart = w.LastResult.Charts[0];
    const TChartArea &a = w.UpperChartArea;
    for (const ox::chart::TTextBox &b : upper) {
      if (!b.Text.contains(QStringLiteral("CL = "))) continue;
      for (size_t i = 0; i < chart.Point.size(); ++i) {
        const QRectF mark(a.Px(static_cast<double>(i + 1)) - 3, a.Py(chart.Point[i]) - 3, 7, 7);
        EXPECT_FALSE(b.Box.intersects(mark)) << c.type << ": " << b.Text.toStdString() << " over point " << i + 1;
      }
    }
  }
}

// Changing the chart type and the sigma method redraws with the computation's numbers; the method
// list follows the chart type.
TEST_F(SpcWindowTest, ChartTypeAndSigmaMethodRedraw) {
  TConch w;
  w.AnalysisGrid = PistonRings();
  Lists(w, {}, {1}, {2});
  Show(w);
  w.Start();
  struct Step {
    const char *type;
    int method;
    bool mean;  // the third method is offered
    double ucl; // Edit4, published (data/README.md)
  } steps[] = {{"Xbar(S)", 0, true, 74.014362}, {"Xbar-R", 0, false, 74.014309}, {"Xbar-S", 0, true, 74.014362}};
  for (const Step &s : steps) {
    w.ComboBox1->setCurrentText(QString::fromUtf8(s.type));
    w.ComboBox1Change();
    EXPECT_TRUE(!w.rg1->isHidden()) << s.type;
    EXPECT_TRUE(w.Methods[1]->isChecked()) << "the method goes back to item 1";
    EXPECT_EQ(!w.Methods[2]->isHidden(), s.mean) << s.type;
    w.Methods[static_cast<size_t>(s.method)]->click();
    EXPECT_NEAR(w.Edit4->text().toDouble(), s.ucl, 1e-6) << s.type;
    EXPECT_EQ(w.Edit4->text().toStdString(), w.LastResult.Charts[0].UclText);
  }
  // Individual values: no method, no track bar, subgroup size 1 when no subgroup column.
  TConch v;
  v.AnalysisGrid = PistonRings();
  Lists(v, {}, {1}, {});
  Show(v);
  v.Start();
  v.ComboBox1->setCurrentText(QStringLiteral("Xbar(R)"));
  v.ComboBox1Change();
  EXPECT_EQ(v.SubgroupSize, 2);
  EXPECT_TRUE(!v.TrackBar1->isHidden());
  v.TrackBar1->setValue(5);
  EXPECT_EQ(v.SubgroupSize, 5);
  EXPECT_EQ(v.Label1->text(), QStringLiteral("размер: 5"));
  v.Methods[0]->click();
  EXPECT_NEAR(v.Edit4->text().toDouble(), 74.014309, 1e-6);
  v.ComboBox1->setCurrentText(QStringLiteral("Xi"));
  v.ComboBox1Change();
  EXPECT_EQ(v.SubgroupSize, 1);
  EXPECT_FALSE(!v.rg1->isHidden());
  EXPECT_FALSE(!v.TrackBar1->isHidden());
}

// Typed limits that break the order keep the user on the page with one message per broken rule,
// in order; the tolerance boxes fill 0.75 and 1.25 times the target into empty edits.
TEST_F(SpcWindowTest, PageChecksAndToleranceDefaults) {
  TConch w;
  w.AnalysisGrid = PistonRings();
  Lists(w, {}, {1}, {2});
  Show(w);
  w.Start();
  ASSERT_TRUE(w.GoToPage(w.PageControl2->indexOf(w.TabSheet7)));
  w.gr1box->setChecked(false);
  w.Edit2->setText(QStringLiteral("5")), w.Edit3->setText(QStringLiteral("5")), w.Edit4->setText(QStringLiteral("10"));
  EXPECT_FALSE(w.GoToPage(0));
  EXPECT_EQ(messages, std::vector<QString>{CentreAboveLowerText});
  EXPECT_EQ(w.PageControl2->currentWidget(), w.TabSheet7);
  messages.clear();
  w.Edit4->setText(QStringLiteral("5"));
  EXPECT_FALSE(w.GoToPage(0));
  EXPECT_EQ(messages, (std::vector<QString>{CentreAboveLowerText, UpperAboveCentreText}));
  messages.clear();
  w.Edit2->setText(QStringLiteral("74")), w.Edit3->setText(QStringLiteral("74.001")), w.Edit4->setText(QStringLiteral("74.01"));
  w.AutoScaleXCheckBox->setChecked(false);
  w.XminEdit->clear();
  EXPECT_FALSE(w.GoToPage(0));
  EXPECT_EQ(messages, std::vector<QString>{ScaleXText});
  w.AutoScaleXCheckBox->setChecked(true);
  messages.clear();
  ASSERT_TRUE(w.GoToPage(0));
  EXPECT_EQ(w.Edit4->text(), QStringLiteral("74.01")) << "typed limits are kept";
  EXPECT_TRUE(messages.empty());

  // Tolerance defaults from the target.
  w.TargetEdit->setText(QStringLiteral("10"));
  w.SLCHBL->setChecked(true);
  w.SLCHBLClick();
  w.SLCHBU->setChecked(true);
  w.SLCHBUClick();
  EXPECT_EQ(w.LSL->text(), QStringLiteral("7.5"));
  EXPECT_EQ(w.USL->text(), QStringLiteral("12.5"));
  EXPECT_TRUE(w.LSL->isEnabled());
  w.SLCHBL->setChecked(false);
  w.SLCHBLClick();
  w.LSL->setText(QStringLiteral("3"));
  w.SLCHBL->setChecked(true);
  w.SLCHBLClick();
  EXPECT_EQ(w.LSL->text(), QStringLiteral("3")) << "a filled edit keeps its text";
  // Equal specification limits are refused when both are on.
  w.USL->setText(QStringLiteral("3"));
  EXPECT_FALSE(w.PageControl2Changing());
  EXPECT_EQ(messages.back(), SpecOrderText);

  // A numeric edit left with a text that is not a number goes back to its previous text.
  messages.clear();
  w.TargetEdit->setProperty("previousText", QStringLiteral("10"));
  w.TargetEdit->setText(QStringLiteral("abc"));
  w.EditExit(w.TargetEdit);
  EXPECT_EQ(w.TargetEdit->text(), QStringLiteral("10"));
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("abc") + BadNumberTail});
}

// Stratification by the shift attribute: every cell starts with all levels; a level unchecked
// in one cell changes that cell only; clicking the cell again deselects it.
TEST_F(SpcWindowTest, StrataCellWithALevelToggled) {
  TConch w;
  w.AnalysisGrid = PistonRings();
  Lists(w, {3}, {1}, {2});
  Show(w);
  w.Start();
  ASSERT_EQ(w.TreeView1->topLevelItemCount(), 1);
  EXPECT_TRUE(w.ShowNames->isChecked());
  w.ComboBox1->setCurrentText(QStringLiteral("Xbar(R)"));
  w.ComboBox1Change();
  const size_t all = w.LastResult.Charts[0].Point.size();
  ASSERT_EQ(all, 25u);
  ASSERT_TRUE(w.GoToPage(w.PageControl2->indexOf(w.TabSheet6)));
  EXPECT_EQ(w.CurrentDiagram, 1250);
  EXPECT_FALSE(w.TreeView1->isEnabled());
  ASSERT_GE(w.Strata.Columns * w.Strata.Rows, 2);
  EXPECT_EQ(w.LastResult.Charts[0].Point.size(), all) << "cells start with all levels";
  // Select cell 2 (the first), uncheck level B.
  w.Image2MouseDown(5, 5, false);
  EXPECT_EQ(w.CurrentDiagram, 2);
  EXPECT_EQ(w.Label2->text(), QStringLiteral("2"));
  EXPECT_TRUE(w.TreeView1->isEnabled());
  // The selected cell is marked (inverted: its white corner black), the next cell is not.
  EXPECT_EQ(w.Image2->Picture.pixelColor(1, 1), QColor(Qt::black));
  EXPECT_EQ(w.Image2->Picture.pixelColor(w.Strata.CellWidth + 1, 1), QColor(Qt::white));
  QTreeWidgetItem *levelB = w.TreeView1->topLevelItem(0)->child(1);
  w.TreeView1Click(levelB);
  EXPECT_FALSE(w.LevelChecks.Checked(2, 1, 2));
  // Only the odd samples keep values; the even sample numbers stay empty, without limits.
  const auto &limited = w.LastResult.Charts[0].Limited;
  EXPECT_EQ(std::count(limited.begin(), limited.end(), 1), 13);
  // Cell 3 keeps every level; back on cell 2 the level is still unchecked.
  w.Image2MouseDown(w.Strata.CellWidth + 5, 5, false);
  EXPECT_EQ(w.CurrentDiagram, 3);
  EXPECT_EQ(levelB->checkState(0), Qt::Checked);
  w.Image2MouseDown(5, 5, false);
  EXPECT_EQ(levelB->checkState(0), Qt::Unchecked);
  // A click on the selected cell deselects it; a click outside the grid is ignored.
  w.Image2MouseDown(5, 5, false);
  EXPECT_EQ(w.CurrentDiagram, 1250);
  EXPECT_EQ(w.Image2->Picture.pixelColor(1, 1), QColor(Qt::white)) << "the mark goes";
  EXPECT_EQ(w.Label2->text(), QStringLiteral("none"));
  EXPECT_FALSE(w.TreeView1->isEnabled());
  w.Image2MouseDown(w.Strata.Columns * w.Strata.CellWidth + 3, 5, false);
  EXPECT_EQ(w.CurrentDiagram, 1250);
  // The general chart is unaffected.
  ASSERT_TRUE(w.GoToPage(0));
  const auto &general = w.LastResult.Charts[0].Limited;
  EXPECT_EQ(std::count(general.begin(), general.end(), 1), 25);
}

// Look commands: width floor 0, point-size floor 4, a cancelled dialog leaves the value; the
// gauge study's series width goes to all ten series.
TEST_F(SpcWindowTest, LookCommands) {
  TConch w;
  w.AnalysisGrid = PistonRings();
  Lists(w, {}, {1}, {2});
  Show(w);
  w.Start();
  w.PenWidth(TSpcWindow::TLookPen::Axes, -1);
  w.PenWidth(TSpcWindow::TLookPen::Axes, -1);
  EXPECT_EQ(w.Looks.AxesPen.width(), 0);
  const int sizes[] = {4, 4};
  for (int s : sizes) {
    w.PointSizeStep(-2);
    EXPECT_EQ(w.Looks.PointSize, s);
  }
  w.PointSizeStep(2);
  EXPECT_EQ(w.Looks.PointSize, 6);
  w.ChooseColor = [](const QColor &) { return QColor(Qt::red); };
  w.PenColor(TSpcWindow::TLookPen::Series);
  w.ChooseColor = [](const QColor &) { return QColor(); };  // cancelled
  w.PenColor(TSpcWindow::TLookPen::Axes);
  EXPECT_EQ(w.Looks.SeriesPen.color(), QColor(Qt::red));
  EXPECT_EQ(w.Looks.AxesPen.color(), QColor(0, 128, 0));
  w.ChooseFont = [](QFont &f, QColor &) {
    f.setPointSize(20);
    return false;
  };
  w.LookFont(TSpcWindow::TLookFont::Limits);
  EXPECT_EQ(w.Looks.LimitsFont.pointSize(), 11);
  // The font sizes end at 78 points (72 in the gauge study).
  const auto huge = [](QFont &f, QColor &) {
    f.setPointSize(100);
    return true;
  };
  w.ChooseFont = huge;
  w.LookFont(TSpcWindow::TLookFont::Axes);
  EXPECT_EQ(w.Looks.AxesFont.pointSize(), 78);

  TRR rr;
  rr.ChooseFont = huge;
  rr.LookFont(TSpcWindow::TLookFont::Other);
  EXPECT_EQ(rr.Looks.OtherFont.pointSize(), 72);
  // The limit-text item is "Текст" in the images' popup menu only.
  auto limitTexts = [](QWidget *menus) {
    QStringList texts;
    for (QMenu *m : menus->findChildren<QMenu *>())
      if (m->title() == QStringLiteral("Контролни граници")) texts << m->actions().at(1)->text();
    return texts;
  };
  EXPECT_EQ(limitTexts(rr.ImageMenu), QStringList{QStringLiteral("Текст")});
  EXPECT_EQ(limitTexts(rr.MainMenu1), QStringList{QStringLiteral("Текст по контролните граници")});
  rr.PenWidth(TSpcWindow::TLookPen::Series, 1);
  ASSERT_EQ(rr.SeriesPens.size(), 10u);
  for (const QPen &p : rr.SeriesPens) EXPECT_EQ(p.width(), 2);
  rr.ChooseColor = [](const QColor &) { return QColor(Qt::yellow); };
  rr.PenColor(TSpcWindow::TLookPen::Series);
  EXPECT_EQ(rr.SeriesPens[0].color(), QColor(Qt::yellow));
  EXPECT_EQ(rr.SeriesPens[1].color(), QColor(Qt::magenta));

  // The report's font and colour, from the Edit menu and from the report's popup menu.
  QAction *editItem = rr.findChild<QAction *>(QStringLiteral("N14"));
  ASSERT_NE(editItem, nullptr);
  EXPECT_EQ(editItem->text(), QStringLiteral("Цвят и шрифт на поле \"Информация\""));
  const QList<QAction *> popup = rr.PopupMenu1->actions();
  ASSERT_FALSE(popup.isEmpty());
  EXPECT_EQ(popup.back()->text(), QStringLiteral("Промени шрифт / цвят"));
  const QFont before = rr.Memo1->font();
  rr.ChooseFont = [](QFont &f, QColor &c) {
    f.setPointSize(17);
    c = Qt::darkRed;
    return false;  // cancelled
  };
  popup.back()->trigger();
  EXPECT_EQ(rr.Memo1->font(), before);
  rr.ChooseFont = [](QFont &f, QColor &c) {
    f.setPointSize(17);
    c = Qt::darkRed;
    return true;
  };
  editItem->trigger();
  EXPECT_EQ(rr.Memo1->font().pointSize(), 17);
  EXPECT_EQ(rr.Memo1->palette().color(QPalette::Text), QColor(Qt::darkRed));
}

// Print to PDF, copy to the clipboard and save as a bitmap (a failing save says so).
TEST_F(SpcWindowTest, PrintCopySave) {
  TConch w;
  w.AnalysisGrid = PistonRings();
  Lists(w, {}, {1}, {2});
  Show(w);
  w.Start();
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
  w.ChoosePrinter = [&](QPrinter &p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  };
  w.Print1Click();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(4) == "%PDF");
  EXPECT_GT(f.size(), 1000);
  w.Copy1Click();
  EXPECT_EQ(QApplication::clipboard()->image().size(), w.Image1->Picture.size());
  w.ChooseSaveFile = [&](const QString &, const QString &, const QString &) { return dir.filePath(QStringLiteral("c.bmp")); };
  w.SaveasBitmap1Click();
  EXPECT_EQ(QImage(dir.filePath(QStringLiteral("c.bmp"))).size(), w.Image1->Picture.size());
  w.ChooseSaveFile = [&](const QString &, const QString &, const QString &) {
    return dir.filePath(QStringLiteral("missing/c.bmp"));
  };
  w.SaveasBitmap1Click();
  // The message says the cause.
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Възникна грешка при запис в указания файл.\nфайлът или папката не съществува")});
  w.FormActivate();
  EXPECT_EQ(host.hints, (std::vector<QString>{QStringLiteral("Запиши картата"), QStringLiteral("Отпечати картата"),
                                              QStringLiteral("Копирай картата в клипборда")}));
}

// ---- Attribute charts ------------------------------------------------------------------------

// The orange-juice cans, samples 1-30 of 50: p-bar 0.2313, UCL 0.4102, LCL 0.0524 (published);
// the four charts draw, and sizes that vary step the limits.
TEST_F(SpcWindowTest, OrangeJuiceAttributeCharts) {
  std::vector<std::string> d{"Дефектни;n;n;"}, n{"Размер;n;n;"};
  int row = 0;
  for (const auto &r : spctest::ReadCsv("orangejuice.csv")) {
    if (r[3] != "TRUE") continue;
    d.push_back(r[1]);
    n.push_back(++row % 5 == 0 ? "100" : r[2]);  // every fifth sample twice as large
  }
  TConchp w;
  w.AnalysisGrid = Grid({d, n});
  Lists(w, {}, {1}, {2});
  Show(w);
  w.Start();
  EXPECT_EQ(w.PageControl2->currentWidget(), w.TabSheet5);
  EXPECT_EQ(w.Edit2->text(), QStringLiteral("променлив"));
  EXPECT_FALSE(w.Edit2->isEnabled());
  ASSERT_FALSE(w.LastResult.NotEnoughData);
  const TChartArea &a = w.UpperChartArea;
  const QColor red = w.Looks.LimitsPen.color();
  // Stepped limits: the UCL of a sample of 100 lies lower than that of its neighbours of 50.
  const double u4 = w.LastResult.Ucl[3], u5 = w.LastResult.Ucl[4];
  EXPECT_GT(u4, u5);
  EXPECT_TRUE(RowHasColour(w.Image1->Picture, a.Py(u4), a.Px(3.5) + 1, a.Px(4.5) - 1, red));
  EXPECT_TRUE(RowHasColour(w.Image1->Picture, a.Py(u5), a.Px(4.5) + 1, a.Px(5.5) - 1, red));
  for (const char *type : {"p", "np", "c", "u"}) {
    w.ComboBox1->setCurrentText(QString::fromLatin1(type));
    ox::chart::TTextBoxLog log;
    w.Stratification();
    EXPECT_FALSE(w.LastResult.NotEnoughData) << type;
    EXPECT_EQ(w.GroupBox1->title(), QString::fromLatin1(type) + QStringLiteral(" граници"));
    // Every text inside the chart and clear of the others.
    const auto faults = oxtest::LabelFaults(log.Boxes(), w.Image1->Picture.rect());
    EXPECT_TRUE(faults.empty()) << type << "\n" << oxtest::JoinFaults(faults);
  }

  // Constant size 50 for every sample: the published limits.
  TConchp c;
  c.AnalysisGrid = Grid({d});
  Lists(c, {}, {1}, {});
  Show(c);
  c.Start();
  EXPECT_EQ(c.Edit2->text(), QStringLiteral("30"));
  c.Edit2->setText(QStringLiteral("50"));
  c.Button1Click();
  EXPECT_NEAR(c.Edit4->text().toDouble(), 0.2313, 5e-5);
  EXPECT_NEAR(c.Edit5->text().toDouble(), 0.4102, 5e-5);
  EXPECT_NEAR(c.Edit3->text().toDouble(), 0.0524, 5e-5);
  EXPECT_TRUE(RowHasColour(c.Image1->Picture, c.UpperChartArea.Py(0.4102), c.UpperChartArea.Px(0.5) + 1,
                           c.UpperChartArea.Px(1.5) - 1, red));
  // The check box interlock.
  c.gr1box->setChecked(false);
  c.gr1boxClick();
  EXPECT_TRUE(c.gr2box->isEnabled());
  EXPECT_TRUE(c.Edit3->isEnabled());
  c.gr2box->setChecked(true);
  c.gr2boxClick();
  EXPECT_TRUE(c.Edit6->isEnabled());
  EXPECT_FALSE(c.Edit3->isEnabled());
}

// Counts of defects (mean ratio above 1) drop "p" and "np" for good.
TEST_F(SpcWindowTest, DefectCountsDropTheProportionCharts) {
  TConchp w;
  w.AnalysisGrid = Grid({{"Дефекти;n;n;", "21", "24", "16", "12", "15", "5", "28", "20"}});
  Lists(w, {}, {1}, {});
  Show(w);
  w.Edit2->setText(QStringLiteral("1"));
  w.Start();
  w.Edit2->setText(QStringLiteral("1"));
  w.Button1Click();
  EXPECT_EQ(w.ComboBox1->count(), 2);
  EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("c"));
  EXPECT_FALSE(w.LastResult.NotEnoughData);
}

// The information text of either control chart ends with the cells the diagram left out: the
// values (counts) that are not numbers - with a subgroup (size) column, the rows whose value or
// subgroup cell is not a number - and the texts below the data column's first empty cell, in the
// grid and in the data window (the launcher counts those). Clean columns add no such line.
TEST_F(SpcWindowTest, InformationTextCountsTheCellsLeftOut) {
  const char *cells = "*** Пропуснати клетки от колона \"X\": 3 под първата празна клетка (анализът чете данните до нея); 1, "
                      "които не са числа.";
  const char *rows = "*** Пропуснати: 2 реда с празна клетка или текст, който не е число; 3 клетки на X под първата празна "
                     "клетка (анализът чете данните до нея).";
  struct Case {
    bool attribute, subgroups, gaps;  // attribute: TConchp; gaps: a text in each column, cells below an empty one
    const char *notice;               // the text's last line; nullptr: no such line
  };
  const Case cases[] = {
      {false, false, true, cells}, {false, true, true, rows}, {true, false, true, cells},
      {true, true, true, rows},    {false, true, false, nullptr}, {true, true, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.attribute ? "Conchp" : "Conch") + (c.subgroups ? " with subgroups" : "") +
                 (c.gaps ? " with gaps" : ""));
    std::vector<std::string> values{"X;n;n;", "5", "3", "4", "6", "2", "7", "3", "5", "4", "6"};
    std::vector<std::string> second{"N;n;n;", "1", "1", "2", "2", "3", "3", "4", "4", "5", "5"};
    if (c.attribute) second = {"N;n;n;", "50", "50", "50", "50", "50", "50", "50", "50", "50", "50"};
    if (c.gaps) {
      values[3] = "n/a";
      second[6] = "?";  // row 6: a number whose subgroup (size) is not one
      values.insert(values.end(), {"", "9"});
    }
    std::unique_ptr<TSpcWindow> w;
    if (c.attribute) w = std::make_unique<TConchp>();
    else w = std::make_unique<TConch>();
    w->AnalysisGrid = c.subgroups ? Grid({values, second}) : Grid({values});
    Lists(*w, {}, {1}, c.subgroups ? std::vector<int>{2} : std::vector<int>{});
    if (c.gaps) w->CellsBelowBlank = {0, 2};
    Show(*w);
    w->Start();
    ASSERT_FALSE(w->InfoLines.isEmpty());
    if (c.notice) EXPECT_EQ(w->InfoLines.last(), QString::fromUtf8(c.notice)) << w->InfoLines.join(QLatin1Char('|')).toStdString();
    else EXPECT_TRUE(w->InfoLines.filter(QStringLiteral("*** Пропуснати")).isEmpty());
  }
}

// ---- Gauge study -----------------------------------------------------------------------------

class RRWindowTest : public SpcWindowTest {
protected:
  static std::shared_ptr<oxgrid::GridData> Aiag() {
    std::vector<std::string> value{"Размер;n;n;"}, part{"Продукт;n;n;"}, op{"Оценител;a;d;A;B;C"};
    for (const auto &row : spctest::ReadCsv("aiag_msa4_grr.csv")) {
      if (row[0] == "operator") continue;
      op.push_back(row[0]);
      part.push_back(row[2]);
      value.push_back(row[3]);
    }
    return Grid({value, part, op});
  }
};

// The AIAG study: the report on "Информация" is the golden report, every chart draws, and the
// report is saved (a failing save says so once).
TEST_F(RRWindowTest, AiagChartsAndReport) {
  TRR w;
  w.AnalysisGrid = Aiag();
  Lists(w, {3}, {1}, {2});
  Show(w);
  // The chart type list shows its longest name ("Серия (продукт)") whole.
  EXPECT_GE(w.ComboBox1->width(), w.ComboBox1->sizeHint().width());
  w.Start();
  ASSERT_TRUE(w.Started);
  EXPECT_EQ(w.ComboBox1->count(), 5);
  ASSERT_FALSE(w.LastStudy.NotEnoughData) << w.LastStudy.Message;
  // Xbar-R of the 30 cells: two charts, the lower one the ranges.
  EXPECT_TRUE(w.LowerChartActive);
  EXPECT_EQ(w.UpperChartArea.ChartName, QStringLiteral("Xbar(R)"));
  EXPECT_EQ(w.LowerChartArea.ChartName, QStringLiteral("R"));
  EXPECT_FALSE(w.Edit5->text().isEmpty());
  // Three operators over 30 cells: red dotted lines part them at cells 10 and 20.
  {
    const TChartArea &a = w.UpperChartArea;
    const QImage &img = w.Image1->Picture;
    int red10 = 0, red15 = 0;
    for (int y = a.Top + 35; y < a.Top + a.Height - 45; ++y) {
      red10 += img.pixelColor(a.Px(10), y) == QColor(Qt::red);
      red15 += img.pixelColor(a.Px(15), y) == QColor(Qt::red);
    }
    EXPECT_GT(red10, 10);
    EXPECT_LT(red15, 5);
  }
  // The report page refreshes the report with the analysis of variance.
  w.Edit9->setText(QStringLiteral("-2"));
  w.Edit11->setText(QStringLiteral("2"));
  ASSERT_TRUE(w.GoToPage(w.PageControl2->indexOf(w.TabSheet8)));
  EXPECT_EQ(w.CurrentDiagram, 300);
  const QString golden = QString::fromStdString(oxtest::ReadFile(oxtest::DataPath("rr_report_anova.txt")));
  EXPECT_EQ(w.Memo1->toPlainText().trimmed(), golden.trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  ASSERT_TRUE(w.GoToPage(0));
  for (const char *chart : {"Серия (продукт)", "Серия (признак)", "Принос", "Взаимодействие"}) {
    w.ComboBox1->setCurrentText(QString::fromUtf8(chart));
    w.ComboBox1Change();
    EXPECT_EQ(w.ChartOfDiagram[1], QString::fromUtf8(chart));
    EXPECT_FALSE(w.LastStudy.NotEnoughData) << chart;
    EXPECT_FALSE(w.LowerChartActive) << chart;
  }
  EXPECT_EQ(w.UpperChartArea.ChartName, QStringLiteral("Взаимодействие"));
  EXPECT_DOUBLE_EQ(w.UpperChartArea.XMax, 10) << "30 cells of 3 operators: 10 parts";
  // The equal specification limits "0" and "0" pass; a lower USL does not.
  w.Edit9->setText(QStringLiteral("1"));
  w.Edit11->setText(QStringLiteral("0"));
  EXPECT_FALSE(w.PageControl2Changing());
  EXPECT_EQ(messages.back(), RRSpecOrderText);

  QTemporaryDir dir;
  EXPECT_TRUE(w.SaveReport(dir.filePath(QStringLiteral("r.txt"))));
  messages.clear();
  EXPECT_FALSE(w.SaveReport(dir.filePath(QStringLiteral("no/r.txt"))));
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Възникна грешка при запис в указания файл.")});
}

// Data that will not give a study (a part measured once by an operator): the contribution chart
// says that the data are ordered wrongly or the system does not fit them; every other chart says
// "Недостатъчно данни". The area is compared with the text painted alone.
TEST_F(RRWindowTest, RefusedDataOnTheContributionChart) {
  struct TRRDrawn : TRR {
    using TRR::DrawDiagram;
  } w;
  // The AIAG study with a single trial left in the first cell of operator and part.
  std::vector<std::string> value{"Размер;n;n;"}, part{"Продукт;n;n;"}, op{"Оценител;a;d;A;B;C"};
  std::string firstCell;
  for (const auto &row : spctest::ReadCsv("aiag_msa4_grr.csv")) {
    if (row[0] == "operator") continue;
    const std::string cell = row[0] + "/" + row[2];
    if (firstCell.empty()) firstCell = cell;
    else if (cell == firstCell) continue;
    op.push_back(row[0]);
    part.push_back(row[2]);
    value.push_back(row[3]);
  }
  auto g = Grid({value, part, op});
  w.AnalysisGrid = g;
  Lists(w, {3}, {1}, {2});
  Show(w);
  w.Start();
  ASSERT_TRUE(w.Started);
  const QRect rect(0, 0, 700, 300);
  auto painted = [&](const QString &text) {
    QImage img(rect.size(), QImage::Format_RGB32);
    img.fill(Qt::gray);
    PaintNotEnoughData(img, rect, text);
    return img;
  };
  const struct {
    const char *chart;
    QString text;
  } cases[] = {{"Принос", QString::fromUtf8(RRContributionRefusedText)},
               {"Xbar-R", NotEnoughDataQText},
               {"Взаимодействие", NotEnoughDataQText}};
  for (const auto &c : cases) {
    const int i = w.ComboBox1->findText(QString::fromUtf8(c.chart));
    ASSERT_GE(i, 0) << c.chart;
    w.ComboBox1->setCurrentIndex(i);
    w.ComboBox1Change();
    QImage img(rect.size(), QImage::Format_RGB32);
    img.fill(Qt::gray);
    w.DrawDiagram(img, rect);
    EXPECT_TRUE(w.LastStudy.NotEnoughData) << c.chart;
    EXPECT_EQ(img, painted(c.text)) << c.chart;
  }
}

// Without an operator column: no interaction chart, the average-and-range method, the strata
// page called "Избор".
TEST_F(RRWindowTest, StudyWithoutOperators) {
  TRR w;
  auto g = Aiag();
  w.AnalysisGrid = g;
  Lists(w, {}, {1}, {2});
  w.AttributeColumns = {QVariant(), -1};
  Show(w);
  w.Start();
  EXPECT_EQ(w.ComboBox1->findText(QStringLiteral("Взаимодействие")), -1);
  EXPECT_TRUE(w.AverageRange->isChecked());
  EXPECT_EQ(w.PageControl2->tabText(1), QStringLiteral("Избор"));
  EXPECT_FALSE(w.ReportLines.isEmpty());
}

}  // namespace

namespace {

// The level of an attribute cell coded by number, read row by row and through the index read
// once: whole numbers 1..F name a level, anything else (a fraction, 0, a number far beyond the
// integers) names none.
TEST(SpcLevelsTest, LevelNumbersOfCells) {
  TTextTable t({{"a;p;n;A;B;C"}, {"2"}, {"1.5"}, {"0"}, {"1e30"}, {"-1e30"}, {"7"}, {"3"}}, 1);
  const int expected[] = {2, 0, 0, 0, 0, 0, 3};
  const TLevelIndex index(t, 0);
  for (int r = 1; r <= 7; ++r) {
    EXPECT_EQ(LevelNumberOfName(t, 0, LevelNameOfCell(t, 0, r)), expected[r - 1]) << t.Cell(0, r);
    EXPECT_EQ(index.LevelOfRow(t, r), expected[r - 1]) << t.Cell(0, r);
  }
}

}  // namespace
