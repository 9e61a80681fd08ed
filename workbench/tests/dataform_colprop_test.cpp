// The column-properties dialog's refusals and the level names of a number-coded attribute column.
#include "shell_fixture.h"

#include "colprop.h"
#include "msgbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

class ColPropTest : public DataTabTest {
protected:
  // The dialog on column 1 holding the cells; returns whether "Приеми" took it.
  bool Accept(const std::vector<std::string> &cells, const std::function<void(TColProperty &)> &set) {
    ox::TDataTable &t = d->Table();
    for (int r = 2; r < 12; ++r) t.Odata.SetCell(1, r, r - 2 < int(cells.size()) ? cells[r - 2] : "");
    descriptors = t.ColumnDescriptors;
    TColProperty dialog(1, descriptors, t);
    dialog.FormActivate();
    set(dialog);
    return dialog.Button3Click();
  }
  std::vector<std::string> descriptors;
};

} // namespace

TEST_F(ColPropTest, RefusalsKeepTheDialogOpenAndTheDescriptor) {
  auto defect = [](TColProperty &p) {
    p.Edit1->setText(QStringLiteral("Брак"));
    p.RadioButton2->setChecked(true);
  };
  auto attribute = [](TColProperty &p) {
    p.Edit1->setText(QStringLiteral("Смяна"));
    p.RadioButton3->setChecked(true);
    p.RadioButton3Click();
  };
  struct Case {
    std::vector<std::string> cells;
    std::function<void(TColProperty &)> set;
    bool accepted;
    const char *message; // the start of the refusal's text
  } cases[] = {
      {{"1", "2", " ", "", "0"}, defect, true, ""},
      // Counts are whole numbers: 1.5 is refused as x is.
      {{"1", "1,5"}, defect, false, "Колона тип Дефекти, трябва да съдържа само цели числа!"},
      {{"1", "x"}, defect, false, "Колона тип Дефекти, трябва да съдържа само цели числа!"},
      {{"a", "b;c"}, attribute, false, "Признакът \"b;c\" съдържа символа ';'"},
      {{"a", "b"}, attribute, true, ""},
      {{"1"}, [](TColProperty &p) { p.Edit1->setText(QStringLiteral("a;b")); }, false,
       "Символът ';' се използва от Orvexia"},
      // A kind needs a name of its own: a column without one, or with a default name ("Име" and
      // a number), is renamed after its number and reset to data. A name of the user's that only
      // begins with "Име" is one of its own.
      {{"a", "b"},
       [](TColProperty &p) {
         p.Edit1->setText(QStringLiteral("Име на оператора"));
         p.RadioButton3->setChecked(true);
         p.RadioButton3Click();
       },
       true, ""},
      {{"1", "2"},
       [](TColProperty &p) {
         p.Edit1->setText(QStringLiteral("Име1"));
         p.RadioButton2->setChecked(true);
       },
       false, "Ако желаете тази колона да бъде от тип Дефект, трябва да въведете име на колоната, различно от \"Име\" и номер!"},
      {{"1", "2"},
       [](TColProperty &p) {
         p.Edit1->clear();
         p.RadioButton2->setChecked(true);
       },
       false,
       "Ако желаете тази колона да бъде от тип Дефект, трябва да въведете име на колоната, различно от \"Име\" и номер!"},
      {{"a", "b"},
       [](TColProperty &p) {
         p.Edit1->setText(QStringLiteral(" "));
         p.RadioButton3->setChecked(true);
         p.RadioButton3Click();
       },
       false, "Ако желаете тази колона да бъде от тип Признак, трябва да въведете име на колоната, различно от \"Име\" и номер!"},
      {{"1"},
       [](TColProperty &p) {
         p.Edit1->clear();
         p.RadioButton4->setChecked(true);
       },
       false,
       "Ако желаете тази колона да бъде от тип Модел, трябва да въведете име на колоната, различно от \"Име\" и номер!"},
      {{"1", "2"},
       [](TColProperty &p) {
         p.Edit1->clear();
         p.RadioButton1->setChecked(true);
       },
       true, ""},
  };
  for (const Case &c : cases) {
    messages.clear();
    const std::string before = d->Table().ColumnDescriptors[1];
    descriptors.clear();
    EXPECT_EQ(Accept(c.cells, c.set), c.accepted) << c.message;
    if (c.accepted) continue;
    ASSERT_EQ(messages.size(), 1) << c.message;
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.message))) << messages[0].toStdString();
    EXPECT_EQ(descriptors[1], before);
  }
}

TEST_F(ColPropTest, NumberCodedAttributeKeepsItsLevelNames) {
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "Режим;p;n;dark;light;medium";
  t.ShowNames();
  // The cells hold level numbers; collecting levels leaves the names alone.
  t.CollectAttributeLevels(1);
  EXPECT_EQ(t.ColumnDescriptors[1], "Режим;p;n;dark;light;medium");
  EXPECT_TRUE(Accept({"1", "3", "2"}, [](TColProperty &p) {
    EXPECT_TRUE(p.RadioButton3->isChecked());
    ASSERT_EQ(p.ListBox1->count(), 3);
    EXPECT_EQ(p.ListBox1->item(0)->text(), QStringLiteral("dark"));
    p.Edit1->setText(QStringLiteral("Режим на работа"));
  }));
  EXPECT_EQ(descriptors[1], "Режим на работа;p;n;dark;light;medium");
  // A text-coded attribute still takes its levels from the cells.
  t.ColumnDescriptors[1] = "S;p;d;old";
  t.ShowNames();
  EXPECT_TRUE(Accept({"b", "a", "b"}, [](TColProperty &) {}));
  EXPECT_EQ(descriptors[1], "S;p;d;b;a");
}

// The dialog is wide enough for its title bar to show "Настройки на колоната" whole, also with
// the "*" of a changed column (it opened about 220 pixels wide and the caption was cut).
TEST_F(ColPropTest, WideEnoughForItsCaption) {
  descriptors = d->Table().ColumnDescriptors;
  TColProperty dialog(1, descriptors, d->Table());
  dialog.show();
  QApplication::processEvents();
  EXPECT_GE(dialog.width(), TitleBarWidth(dialog.windowTitle() + QStringLiteral("*")));
  EXPECT_GE(TitleBarWidth(dialog.windowTitle()), QFontMetrics(QApplication::font()).horizontalAdvance(dialog.windowTitle()) + 100);
}
