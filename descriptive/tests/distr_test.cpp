// The distribution calculator: the eight tasks against R's quantiles and tails
// (data/distr_oracle.txt, made once by data/make_distr_oracle.R with R 4.2.2), the range checks of
// the inputs and the window's task switch, answer and range.

#include "distr.h"

#include "SysUtils.h"
#include "msgbox.h"
#include "oxmat.h"
#include "oxtest.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

TEST(DistCalc, TasksAgainstR) {
  vcl::SetDecimalSeparator('.');
  std::ifstream in(oxtest::DataPath("distr_oracle.txt"));
  int task = 0, count = 0;
  std::string e1, e2, e3;
  double expected = 0;
  while (in >> task >> e1 >> e2 >> e3 >> expected) {
    const TDistAnswer a = DistCompute(task, e1, e2, e3);
    ASSERT_TRUE(a.Ok) << task << " " << e1 << " " << a.Message;
    EXPECT_NEAR(a.Answer, expected, 1e-9 * std::fabs(expected)) << "task " << task << " input " << e1;
    ++count;
  }
  EXPECT_EQ(count, 16);
}

TEST(DistCalc, InputRanges) {
  struct Case {
    int task;
    const char *e1, *e2, *e3;
    const char *message;
  };
  const Case cases[] = {
      {3, "0.999999", "10", "", "alpha трябва да е между 0.00001 и 0.99999"},
      {1, "0", "", "", "alpha трябва да е между 0.00001 и 0.99999"},
      {0, "abc", "", "", "z трябва да е между -10 и 10"},
      {2, "11", "5", "", "t трябва да е между -10 и 10"},
      {4, "0", "5", "", "chi2 трябва да е между 0.0001 и 200"},
      {6, "2", "3", "0", "ni2 трябва да е между 1 и 10000"},
      {5, "0.5", "10001", "", "ni трябва да е между 1 и 10000"},
  };
  for (const Case &c : cases) {
    const TDistAnswer a = DistCompute(c.task, c.e1, c.e2, c.e3);
    EXPECT_FALSE(a.Ok);
    EXPECT_EQ(a.Message, c.message);
  }
  // The comma is read as the decimal separator too.
  EXPECT_NEAR(DistCompute(0, "1,96", "", "").Answer, 0.9750021048517796, 1e-12);
}

TEST(DistWindow, TaskSwitchAnswerAndRange) {
  vcl::SetDecimalSeparator('.');
  std::vector<QString> messages;
  SetMessageHandler([&messages](const TMessageRequest &r) {
    messages.push_back(r.Text);
    return static_cast<int>(mrOk);
  });
  TDist w;
  w.resize(800, 460);
  w.show();
  w.SetItemIndex(3);
  EXPECT_EQ(w.Label2->text(), "alpha");
  EXPECT_EQ(w.Label3->text(), "ni");
  EXPECT_FALSE(w.Edit3->isVisibleTo(&w));
  EXPECT_EQ(w.XMin, -5);
  w.Edit1->setText("0.05");
  w.Edit2->setText("10");
  w.TBXButton1->click();
  EXPECT_NEAR(static_cast<double>(StrToFloatAny(w.output->text().toStdString())), 1.8124611228116763, 1e-9);
  EXPECT_TRUE(messages.empty());
  // A bad input: the range message, the answer empty.
  w.Edit1->setText("0.999999");
  w.TBXButton1->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "alpha трябва да е между 0.00001 и 0.99999");
  EXPECT_TRUE(w.output->text().isEmpty());

  // F: the right marker dragged beyond 25 stops the range at 25; resizing restores the default.
  w.SetItemIndex(6);
  w.Edit1->setText("3");
  w.Edit2->setText("4");
  w.Edit3->setText("10");
  w.TBXButton1->click();
  EXPECT_NEAR(static_cast<double>(StrToFloatAny(w.output->text().toStdString())), 0.072323222288140254, 1e-9);
  w.XMin = 0.001;
  w.XMax = 24.9;
  const int right = w.im->width() - 10;
  w.imMouseDown(right);
  w.imMouseMove(right + 5);
  w.imMouseUp(right + 5);
  EXPECT_EQ(w.XMax, 25);
  w.resize(900, 500);
  EXPECT_EQ(w.XMax, 15);
  SetMessageHandler({});
}

// The picture of every task with the value near either end of its range and in the middle: the
// value under the baseline and the curve's value beside the left edge are whole texts inside the
// picture (a value near the top, such as "1.0000 alpha", was cut at the picture's edge), clear of
// the other texts.
TEST(DistPicture, TextsInsideAndApart) {
  vcl::SetDecimalSeparator('.');
  for (int item = 0; item < 8; ++item) {
    const TDistTask &t = DistTask(item);
    const double span = t.XMax - t.XMin;
    for (double at : {0.02, 0.5, 0.98}) {
      ox::chart::TTextBoxLog log;
      const QImage img = DrawDistPicture(item, t.XMin + at * span, 5, 8, t.XMin, t.XMax, 460, 380);
      bool side = false;
      for (const ox::chart::TTextBox &b : log.Boxes()) side |= b.Text.endsWith(QStringLiteral(" alpha"));
      EXPECT_TRUE(side) << item << " at " << at;
      const auto faults = oxtest::LabelFaults(log.Boxes(), img.rect());
      EXPECT_TRUE(faults.empty()) << item << " at " << at << "\n" << oxtest::JoinFaults(faults);
    }
  }
}

// The captions of the picture where the value or the curve's value is small, against R
// (data/distr_captions_oracle.txt, made by data/make_distr_captions_oracle.R): the value under
// the baseline and the curve's value beside the left edge each read back to four significant
// digits (three and four decimals wrote "chi2=0.000" for a quantile of 1.6e-10 and "0.0000 alpha"
// for a tail of 9.9e-10).
TEST(DistPicture, SmallValuesKeepTheirDigits) {
  vcl::SetDecimalSeparator('.');
  std::ifstream in(oxtest::DataPath("distr_captions_oracle.txt"));
  int item = 0, count = 0;
  double df1 = 0, df2 = 0, value = 0, tail = 0;
  static const char *const names[] = {"z", "z", "t", "t", "chi2", "chi2", "F", "F"};
  while (in >> item >> df1 >> df2 >> value >> tail) {
    SCOPED_TRACE(item);
    const TDistTask &t = DistTask(item);
    ox::chart::TTextBoxLog log;
    DrawDistPicture(item, value, df1, df2, t.XMin, t.XMax, 460, 380);
    const QString prefix = QString::fromLatin1(names[item]) + QLatin1Char('=');
    int found = 0;
    for (const ox::chart::TTextBox &b : log.Boxes()) {
      if (b.Text.startsWith(prefix)) {
        EXPECT_NEAR(b.Text.mid(prefix.size()).toDouble(), value, 5e-4 * std::fabs(value)) << b.Text.toStdString();
        ++found;
      } else if (b.Text.endsWith(QStringLiteral(" alpha"))) {
        EXPECT_NEAR(b.Text.chopped(6).toDouble(), tail, 5e-4 * tail) << b.Text.toStdString();
        ++found;
      }
    }
    EXPECT_EQ(found, 2);
    ++count;
  }
  EXPECT_EQ(count, 6);
}

}  // namespace
