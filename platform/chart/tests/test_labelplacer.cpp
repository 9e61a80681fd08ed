// Label placement: the first free candidate, then the one that covers no label, never a box
// outside the area; a column of numbers moved apart in order and inside its bounds; the text log
// notes the glyphs' boxes (leading blanks and turned text included) only while it is open.
#include "LabelPlacer.h"
#include "TextBoxes.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace ox::chart;

TEST(LabelPlacer, CandidatesInOrderOfPreference) {
  TLabelPlacer p(QRect(0, 0, 100, 100));
  p.AddObstacle(QRect(10, 10, 5, 5));                        // a point under the first wish
  const QRect first(8, 8, 20, 10), second(40, 8, 20, 10), outside(90, 8, 20, 10);
  EXPECT_EQ(p.Place({outside, first, second}), second);      // outside the area, then on a point
  EXPECT_EQ(p.Place({second, first}), first);                // second is a label now; first covers only a point
  EXPECT_TRUE(p.Place({first, second}).isEmpty());           // both taken: left out
  EXPECT_EQ(p.Labels().size(), 2u);
  // Candidates along a row stay inside the area, both tops at each left edge.
  const auto row = p.AlongRow(80, -30, 15, 10, {50, 60});
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(row[0], QRect(80, 50, 15, 10));
  EXPECT_EQ(row[1], QRect(80, 60, 15, 10));
  EXPECT_EQ(row[5], QRect(20, 60, 15, 10));
}

TEST(LabelPlacer, SpreadColumn) {
  struct Case {
    std::vector<int> wish;
    int lo, hi;
    bool fits;
    std::vector<int> tops;
  } const cases[] = {
      {{0, 50, 100}, 0, 199, true, {0, 50, 100}},      // apart already: unchanged
      {{30, 20, 25}, 0, 199, true, {40, 20, 30}},      // kept in the order of the wishes, pushed down
      {{190, 195}, 0, 199, true, {180, 190}},          // the last box pushed back above hi
      {{-5, 0}, 0, 199, true, {0, 10}},                // and the first below lo
      {{0, 0, 0}, 0, 24, false, {0, 0, 0}},            // 30 pixels of boxes in 25 rows
  };
  for (const Case &c : cases) {
    std::vector<int> tops = c.wish;
    EXPECT_EQ(SpreadColumn(tops, 10, c.lo, c.hi), c.fits);
    EXPECT_EQ(tops, c.tops);
  }
}

TEST(TextBoxLog, NotesGlyphBoxesWhileOpen) {
  QImage img(200, 200, QImage::Format_RGB32);
  QPainter p(&img);
  p.setFont(QFont(QStringLiteral("Liberation Sans"), 12));
  DrawChartText(p, QPointF(10, 50), QStringLiteral("x"));  // no log open: nothing noted
  TTextBoxLog log;
  DrawChartText(p, QPointF(10, 50), QStringLiteral("   0"));
  DrawChartText(p, QPointF(10, 50), QStringLiteral("0"));
  DrawChartText(p, QPointF(10, 80), QStringLiteral("  "));
  p.translate(100, 150);
  p.rotate(-90);
  DrawChartText(p, QPointF(0, 0), QStringLiteral("turned"));
  ASSERT_EQ(log.Boxes().size(), 4u);
  const QRectF padded = log.Boxes()[0].Box, plain = log.Boxes()[1].Box;
  EXPECT_GT(padded.left(), plain.left() + 5) << "the leading blanks carry no glyphs";
  EXPECT_NEAR(padded.width(), plain.width(), 0.01);
  EXPECT_LE(plain.bottom(), 51);
  EXPECT_TRUE(log.Boxes()[2].Box.isEmpty());
  const QRectF turned = log.Boxes()[3].Box;
  EXPECT_GT(turned.height(), 2 * turned.width()) << "written upwards";
  EXPECT_LE(turned.bottom(), 150.5);
}
