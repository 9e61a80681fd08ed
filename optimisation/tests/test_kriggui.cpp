// The kriging window offscreen on a hand-made analysis grid: the hyper-parameter list for many
// inputs, the model kind of the hand-off text, and a refusal of wrong column counts.
#include "kriggui.h"
#include "msgbox.h"

#include <QAction>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// k inputs in grid columns 1..k, the output in column k + 1, 12 rows.
std::unique_ptr<TKrigGui> Window(int k) {
  auto w = std::make_unique<TKrigGui>();
  auto g = std::make_shared<oxgrid::GridData>(k + 2, 14, 1, 1);
  for (int c = 1; c <= k + 1; ++c) g->SetCell(c, 0, (c <= k ? "in" + std::to_string(c) : std::string("out")) + ";n;");
  for (int r = 1; r <= 12; ++r) {
    double y = 0;
    for (int c = 1; c <= k; ++c) {
      const double v = std::fmod(r * (c + 2) * 0.37, 1.0);
      g->SetCell(c, r, std::to_string(v));
      y += c * v;
    }
    g->SetCell(k + 1, r, std::to_string(y));
  }
  w->AnalysisGrid = g;
  w->DataCount = 1;
  w->SubgroupCount = k;
  w->DataColumns = {0, k + 1};
  w->SubgroupColumns.assign(1, 0);
  for (int c = 1; c <= k; ++c) w->SubgroupColumns.push_back(c);
  w->DataRange = "datain = A1:I12";
  w->ResponseRange = "response = J1:J12";
  return w;
}

}  // namespace

TEST(KrigGui, ManyInputsHoldThePAndTheKindChoiceRewritesTheText) {
  for (int k : {8, 9}) {
    auto w = Window(k);
    w->Start();
    ASSERT_EQ(w->CheckListBox1->count(), 2 * k + 1);
    EXPECT_EQ(w->CheckListBox1->item(k)->checkState(), k > 8 ? Qt::Unchecked : Qt::Checked) << k;
    EXPECT_EQ(w->re->toPlainText().contains(QStringLiteral("*** Препоръчва се параметрите Р да останат фиксирани")), k > 8);
    EXPECT_TRUE(w->re->toPlainText().contains(QStringLiteral("Брой опити: 12")));
  }
  auto w = Window(2);
  w->Start();
  w->ModelEIMenu->trigger();
  EXPECT_EQ(w->ListBox1->item(0)->text(), "type = kriging_ei");
  EXPECT_FALSE(w->KrigModelMenu->isChecked());
  w->ModelRSMEMenu->trigger();
  EXPECT_EQ(w->ListBox1->item(0)->text(), "type = kriging_mse");
}

TEST(KrigGui, WrongColumnCountsAreRefusedWithAMessage) {
  std::vector<QString> shown;
  auto old = SetMessageHandler([&](const TMessageRequest &r) { shown.push_back(r.Text); return 0; });
  auto w = Window(2);
  w->DataCount = 2;
  QPointer<TKrigGui> guard(w.get());
  w->Start();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(w->CheckListBox1->count(), 0);
  SetMessageHandler(old);
}

// "Изчисли !" pressed again while the tuning runs sets the stop flag; the tuning ends at its next
// poll and the window is ready again.
TEST(KrigGui, PressingTheButtonAgainStopsTheTuning) {
  auto w = Window(2);
  bool stop = false;
  w->MainStop = &stop;
  w->Start();
  bool pressed = false;
  QTimer::singleShot(20, w.get(), [&] {
    pressed = true;
    EXPECT_EQ(w->TuneButton->text(), "Спри !");
    w->TuneButtonClick();
  });
  w->TuneButtonClick();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(stop);
  EXPECT_EQ(w->TuneButton->text(), "Изчисли !");
  EXPECT_TRUE(w->Office97Button1->isEnabled());
}
