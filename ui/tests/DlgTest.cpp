// The question dialog as the user sees it: its answers are drawn as buttons.
#include "Dlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>

// Each answer draws its own frame, before the pointer is over it: its edge differs from the
// dialog's background just outside it (flat buttons drew only their caption, like labels).
TEST(QuestionDialog, AnswersAreDrawnAsButtons) {
  TDialog d;
  d.Line1 = QStringLiteral("Желаете ли да обновите Orvexia с нова версия?");
  d.Button1->setText(QStringLiteral("Да"));
  d.Button2->setText(QStringLiteral("Не сега"));
  d.Button3->setText(QStringLiteral("Не, току-що я свалих"));
  d.Constr();
  const QImage image = d.grab().toImage();
  for (QPushButton *b : {d.Button1, d.Button2, d.Button3}) {
    ASSERT_TRUE(b->isVisibleTo(&d)) << b->text().toStdString();
    const QRect r = b->geometry();
    const int y = r.center().y();
    bool framed = false;
    for (int x = r.left(); x < r.left() + 3; ++x) framed = framed || image.pixel(x, y) != image.pixel(r.left() - 3, y);
    EXPECT_TRUE(framed) << b->text().toStdString();
  }
}
