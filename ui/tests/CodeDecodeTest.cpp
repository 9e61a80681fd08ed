// The coding and decoding dialog: edits of the bounds, the caller's limits, cancel and close,
// and the check that nothing invalid reaches the caller.
#include "CodeDecode.h"
#include "SysUtils.h"
#include "msgbox.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

namespace {

Tinput_structure Model(std::vector<double> lo, std::vector<double> hi) {
  Tinput_structure m;
  m.NVars = static_cast<int32_t>(lo.size());
  m.VarNames = {"", "x1", "x2"};
  m.LVars = {0};
  m.UVars = {0};
  for (size_t i = 0; i < lo.size(); ++i) {
    m.LVars.push_back(lo[i]);
    m.UVars.push_back(hi[i]);
  }
  return m;
}

class CodeDecodeTest : public ::testing::Test {
protected:
  void SetUp() override {
    vcl::SetDecimalSeparator('.');
    SetMessageHandler([this](const TMessageRequest &r) {
      messages << r.Text;
      return int(mrOk);
    });
    CopyInputStructure(Model({0, 10}, {1, 20}), dialog.Master);
    CopyInputStructure(Model({-5, -50}, {5, 50}), dialog.InputLimits);
    dialog.FormShow();
  }
  void TearDown() override { SetMessageHandler({}); }
  // Types a bound into a field and leaves it (pairLeft: the focus leaves both fields).
  bool Type(QLineEdit *field, const QString &text, bool pairLeft) {
    dialog.EditEnter(field);
    field->setText(text);
    return dialog.EditExit(field, pairLeft);
  }
  TCoDecoding dialog;
  QStringList messages;
};

} // namespace

TEST_F(CodeDecodeTest, ListsTheBoundsAndEditsTheSelectedVariable) {
  ASSERT_EQ(dialog.ListBox1->count(), 2);
  EXPECT_EQ(dialog.ListBox1->item(1)->text().toStdString(), "x2" + vcl::Format("%26.6f %16.6f", 10.0, 20.0));
  EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("  0.0000"));
  dialog.ListBox1->setCurrentRow(1);
  EXPECT_EQ(dialog.Edit2->text(), QStringLiteral(" 20.0000"));
  // From the minimum to the maximum field: applied without the order test.
  EXPECT_TRUE(Type(dialog.Edit1, QStringLiteral("30"), false));
  EXPECT_EQ(dialog.Working.LVars[2], 30.0);
  // Leaving the pair with the minimum above the maximum is refused; the field gets its text back.
  EXPECT_FALSE(Type(dialog.Edit2, QStringLiteral("25"), true));
  EXPECT_EQ(messages.last(), QStringLiteral("Минималната стойност трябва да е по-малка от максималната"));
  EXPECT_EQ(dialog.Edit2->text(), QStringLiteral(" 20.0000"));
  // A text that is no number.
  EXPECT_FALSE(Type(dialog.Edit2, QStringLiteral("x"), true));
  EXPECT_EQ(messages.last(), QStringLiteral("Неподходяща стойност"));
  // "Приеми" does not let the invalid variable through.
  EXPECT_FALSE(dialog.Office97Button1Click());
  EXPECT_EQ(messages.last(), QStringLiteral("Минималната стойност трябва да е по-малка от максималната (променлива x2)."));
  EXPECT_TRUE(Type(dialog.Edit2, QStringLiteral("40"), true));
  EXPECT_TRUE(dialog.Office97Button1Click());
  EXPECT_TRUE(dialog.Accepted());
  EXPECT_EQ(dialog.Working.LVars[2], 30.0);
  EXPECT_EQ(dialog.Working.UVars[2], 40.0);
  EXPECT_EQ(dialog.Master.UVars[2], 20.0);
  EXPECT_EQ(CodingBoundsError(dialog.Working), "");
}

// Bounds in small units or with more digits than four decimals: "Приеми" without an edit keeps
// them exactly (the fields wrote 0.0001 for 0.00012346 and 0.0000 for 1.5e-6, which came back
// as the bound or was refused), and the list shows each to four significant digits at least.
TEST_F(CodeDecodeTest, AcceptedFieldsKeepTheBounds) {
  const struct {
    double lo, hi;
  } cases[] = {{0.00012346, 0.00018}, {1.5e-6, 3.25e-6}, {12.345678, 13}, {-2.5e-9, 7.125e-9}, {0.1 + 0.2, 1.0 / 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lo);
    CopyInputStructure(Model({c.lo, 1}, {c.hi, 2}), dialog.Master);
    dialog.FormShow();
    dialog.ListBox1->setCurrentRow(0);
    ASSERT_TRUE(dialog.Office97Button1Click()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialog.Working.LVars[1], c.lo) << dialog.Edit1->text().toStdString();
    EXPECT_EQ(dialog.Working.UVars[1], c.hi) << dialog.Edit2->text().toStdString();
    const QStringList shown = dialog.ListBox1->item(0)->text().mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_NEAR(shown[0].toDouble(), c.lo, 5e-4 * std::fabs(c.lo)) << shown[0].toStdString();
    EXPECT_NEAR(shown[1].toDouble(), c.hi, 5e-4 * std::fabs(c.hi)) << shown[1].toStdString();
  }
}

TEST_F(CodeDecodeTest, CallerLimitsCancelAndClose) {
  dialog.ListBox1->setCurrentRow(0);
  EXPECT_TRUE(Type(dialog.Edit2, QStringLiteral("2"), true));
  // The caller's limits, then back to what was shown, the edit included.
  dialog.UseInpLimits->setChecked(true);
  dialog.UseInpLimitsClick();
  EXPECT_EQ(dialog.Working.LVars[1], -5.0);
  EXPECT_EQ(dialog.Edit1->text(), QStringLiteral(" -5.0000"));
  dialog.UseInpLimits->setChecked(false);
  dialog.UseInpLimitsClick();
  EXPECT_EQ(dialog.Working.UVars[1], 2.0);
  // "Откажи" returns the bounds the caller handed in.
  dialog.Office97Button2Click();
  EXPECT_EQ(dialog.Working.UVars[1], 1.0);
  // Closing without a button discards as well and is no acceptance.
  dialog.FormShow();
  EXPECT_TRUE(Type(dialog.Edit2, QStringLiteral("3"), true));
  dialog.close();
  EXPECT_FALSE(dialog.Accepted());
  EXPECT_EQ(dialog.Working.UVars[1], 1.0);
}

TEST_F(CodeDecodeTest, ModelWithoutBoundsShowsNothing) {
  CopyInputStructure(Tinput_structure{}, dialog.Master);
  dialog.Edit1->setText(QStringLiteral("keep"));
  dialog.FormShow();
  EXPECT_EQ(dialog.ListBox1->count(), 0);
  EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("keep"));
  EXPECT_TRUE(dialog.Office97Button1Click());
  EXPECT_EQ(CodingBoundsError(Model({1, 2}, {1, 3})), "Минималната стойност трябва да е по-малка от максималната (променлива x1).");
}
