// The ANOVA window offscreen: a ticked interaction that the design cannot carry.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "SysUtils.h"
#include "interpol.h"
#include "msgbox.h"

namespace {

// Factors A (3 levels) and B (2 levels), three observations a cell but one: with unequal
// replication the interaction cannot be estimated.
std::shared_ptr<oxgrid::GridData> UnequalReplication() {
  const char *rows[][3] = {{"a3", "b2", "11.949"}, {"a3", "b1", "9.11"},   {"a2", "b1", "13.774"}, {"a1", "b1", "7.69"},
                           {"a3", "b2", "9.976"},  {"a1", "b2", "12.965"}, {"a2", "b1", "12.114"}, {"a3", "b1", "10.475"},
                           {"a1", "b2", "12.478"}, {"a2", "b2", "14.126"}, {"a3", "b1", "8.985"},  {"a3", "b2", "9.885"},
                           {"a1", "b1", "12.064"}, {"a1", "b1", "9.03"},   {"a2", "b1", "11.174"}, {"a2", "b2", "15.176"},
                           {"a2", "b2", "14.915"}};
  auto g = std::make_shared<oxgrid::GridData>(4, 19, 1, 1);
  g->SetCell(1, 0, "A;p;d;");
  g->SetCell(2, 0, "B;p;d;");
  g->SetCell(3, 0, "Y;n;d;");
  for (int r = 0; r < 17; ++r)
    for (int c = 0; c < 3; ++c) g->SetCell(c + 1, r + 1, rows[r][c]);
  return g;
}

} // namespace

// The report names the pair (AN13) and says that the interactions are left out, and the list no
// longer shows the pair ticked; the report stays so on the redraws that follow, and the pair
// ticked again gives the same report; data filled again drop the notice.
TEST(AnovaWindow, InteractionTheDesignCannotCarryIsUnticked) {
  vcl::SetDecimalSeparator('.');
  SetMessageHandler([](const TMessageRequest &) { return static_cast<int>(mrOk); });
  auto w = std::make_unique<TInterpol>();
  w->setObjectName(QStringLiteral("ANOVA"));
  w->resize(1000, 700);
  w->AnalysisGrid = UnequalReplication();
  w->SubgroupColumns = {QVariant(), 1, 2};
  w->DataColumns = {QVariant(), 3};
  w->AttributeColumns = {QVariant(), -1};
  w->SubgroupCount = 2;
  w->DataCount = 1;
  w->AttributeCount = 0;
  w->show();
  w->Start();
  ASSERT_TRUE(w->CurrentPanel);
  ASSERT_EQ(w->InteractionsListBox->count(), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    w->InteractionsListBox->item(0)->setCheckState(Qt::Checked);
    w->ResizeTimerTimer();
    w->ResizeTimerTimer();
    w->TextualInfo();  // the report written again, as on a change of page
    const QString report = w->Memo1->toPlainText();
    const QStringList lines = report.split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("*** Поради неподходящи данни, взаимодействията се изключват")) << report.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Code: AN13"))) << report.toStdString();
    // The analysis without the interaction follows.
    EXPECT_TRUE(report.contains(QStringLiteral("Дисперсионен анализ (ANOVA) за Y"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("x1*x2"))) << report.toStdString();
    EXPECT_EQ(w->InteractionsListBox->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w->CurrentPanel->Data.Anova.InterSelect, TMaskVector{0});
  }
  // Data filled again (another choice of rows) with the pair still off: the notice spoke of the
  // data before and goes.
  ++w->CurrentPanel->Data.FilterVersion;
  w->TextualInfo();
  const QString report = w->Memo1->toPlainText();
  EXPECT_FALSE(report.contains(QStringLiteral("Поради неподходящи данни"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("Дисперсионен анализ (ANOVA) за Y"))) << report.toStdString();
  SetMessageHandler({});
}
