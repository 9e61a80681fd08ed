/*
 * Checks how columns are chosen for an analysis, first on the bare logic and then through the
 * dialog. Each test fills an in-memory table by descriptor and cells, builds a TColSelLogic or
 * TColSelForm on an analysis key and that table, moves items written as "number:name" into groups
 * 0 to 2, and looks at the outcome. In the logic, Accept returns whether the choice passes,
 * collects the messages and fills the result fields. The form tests find the widgets by object
 * name and catch messages through ShowMessage, so no message box has to be answered.
 */
#include "colselect.h"

#include <gtest/gtest.h>

using ox::TColSelLogic;
using ox::TDataTable;

namespace {
// Data starts at row 2, so cells[0] lands there. Rows past the end of the vector are left as they
// were, so the tests call this on a fresh table to get the length they mean.
void Column(TDataTable &t, int col, const std::string &descriptor, std::vector<std::string> cells) {
  t.ColumnDescriptors[col] = descriptor;
  for (size_t k = 0; k < cells.size(); ++k) t.Odata.SetCell(col, 2 + static_cast<int>(k), cells[k]);
}
std::vector<std::string> Rows(int n, const std::string &v = "1") { return std::vector<std::string>(n, v); }
} // namespace

TEST(ColSelect, NothingOfferedWithoutDescriptors) {
  TDataTable t;
  // Every descriptor is emptied while a cell still holds a value: the descriptor, not the data,
  // decides whether a column is offered.
  for (auto &d : t.ColumnDescriptors) d.clear();
  t.Odata.SetCell(1, 2, "5");
  TColSelLogic s("histogram", t);
  EXPECT_NE(s.NothingOfferedMessage().find("Недостатъчно данни"), std::string::npos);
  std::vector<std::string> m;
  EXPECT_FALSE(s.Accept(m));
  EXPECT_EQ(m, std::vector<std::string>{"Необходима е 1 колона от тип Данни"});
}

// X$1 and X$2 form one stacked group, offered once under the number of its first column as 3:X$.
// Its length is the sum of its parts, 20 + 30 = 50, which is why it still fits beside the 50 rows
// of Y, while Z with 30 drops out.
TEST(ColSelect, LengthLockAndStackedGroups) {
  TDataTable t;
  Column(t, 1, "Y;n;d;", Rows(50));
  Column(t, 2, "Z;n;d;", Rows(30));
  Column(t, 3, "X$1;n;d;", Rows(20));
  Column(t, 4, "X$2;n;d;", Rows(30));
  Column(t, 5, "G;p;d;", Rows(50, "a"));
  TColSelLogic s("histogram", t);
  EXPECT_EQ(s.Offered(2), (std::vector<std::string>{"1:Y", "2:Z", "3:X$"}));
  int L = 0, P = 0;
  // Asking for the first column of the group gives the total rows in L and the number of stacked
  // columns in P.
  s.ColSize(3, L, P);
  EXPECT_EQ(L, 50);
  EXPECT_EQ(P, 2);
  EXPECT_EQ(s.LengthNotice(), "");
  ASSERT_TRUE(s.Add(2, "1:Y"));
  // 1:Y is missing because it is now chosen, 2:Z because of its length.
  EXPECT_EQ(s.Offered(2), (std::vector<std::string>{"3:X$"}));
  EXPECT_EQ(s.Offered(0), (std::vector<std::string>{"5:G"}));
  // The column the lock keeps out is named with its length.
  EXPECT_EQ(s.LengthNotice(), "Не се предлагат колони с брой редове, различен от този на избраните (50): 2:Z (30). "
                              "Редовете на колона се броят до първата ѝ празна клетка.");
  // The second argument is a position in the chosen list, not a column number. With the last
  // choice gone the lock opens and all three items return.
  s.Remove(2, 0);
  EXPECT_EQ(s.Offered(2).size(), 3u);
  EXPECT_FALSE(s.LengthLocked);
  EXPECT_EQ(s.LengthNotice(), "");
}

// One choice and its expected outcome; attr, defect and data go to groups 0, 1 and 2. The message
// is compared whole, so a trailing space in it counts.
struct AcceptCase {
  const char *key;
  std::vector<std::string> attr, defect, data; // items to choose
  bool closes;
  const char *message; // the last message, "" for none
};

class ColSelectAccept : public testing::TestWithParam<AcceptCase> {};

TEST_P(ColSelectAccept, ChecksAndMessages) {
  const AcceptCase &c = GetParam();
  TDataTable t;
  // All columns have six rows, so the length lock never keeps an item out and each case tests the
  // rules of its key alone.
  for (int col = 1; col <= 27; ++col) Column(t, col, "D" + std::to_string(col) + ";n;d;", Rows(6));
  Column(t, 28, "Cat;p;d;", Rows(6, "a"));
  Column(t, 29, "Cat2;p;d;", Rows(6, "b"));
  Column(t, 30, "Def;d;d;", Rows(6));
  TColSelLogic s(c.key, t);
  for (const auto &i : c.attr) s.Add(0, i);
  for (const auto &i : c.defect) s.Add(1, i);
  for (const auto &i : c.data) s.Add(2, i);
  std::vector<std::string> m;
  EXPECT_EQ(s.Accept(m), c.closes) << c.key;
  // A message does not imply refusal: the conchp case closes the dialog and still leaves a notice.
  EXPECT_EQ(m.empty() ? std::string() : m.back(), c.message) << c.key;
}

namespace {
// Items start at column 2, leaving 1:D1 free as the response. Inputs(26) runs from 2:D2 to 27:D27,
// which is why the table needs 27 data columns, and is one more than the 25 inputs allowed.
std::vector<std::string> Inputs(int n) {
  std::vector<std::string> v;
  for (int i = 2; i < 2 + n; ++i) v.push_back(std::to_string(i) + ":D" + std::to_string(i));
  return v;
}
} // namespace

// The index in the generated test name keeps it unique where a key occurs twice, as regression
// does.
INSTANTIATE_TEST_SUITE_P(
    Keys, ColSelectAccept,
    testing::Values(
        AcceptCase{"regression", {}, Inputs(26), {"1:D1"}, false, "Изберете меджу 1 и 25 входни величини "},
        AcceptCase{"regression", {}, Inputs(25), {"1:D1"}, true, ""},
        AcceptCase{"contingen", {"28:Cat", "29:Cat2"}, {}, {}, true, ""},
        AcceptCase{"contingen", {"28:Cat"}, {}, {"1:D1"}, false, "Изберете две категории или няколко (>1) колони с бройки"},
        AcceptCase{"proportions", {}, {}, {"1:D1"}, false,
                   "Необходима е една дълга колона с категории или няколко едноредови колони с бройки"},
        AcceptCase{"razsejvane", {}, {}, {"1:D1"}, false, "Необходима е една колона от тип Данни за оста Х"},
        AcceptCase{"ANOVA", {}, {}, {"1:D1"}, false,
                   "Необходима е поне една колона от тип Данни съдържаща входни велични (Х)"},
        AcceptCase{"pareto", {}, {"30:Def"}, {}, false, "Моля изберете поне 2 колони с данни или дефекти"},
        AcceptCase{"conchp", {}, {"30:Def"}, {}, true,
                   "Тъй като не е избрана колона съдържаща информация за размера на подгрупите, се приема че той е "
                   "постоянен и равен на 30. Тази стойност може да се промени в полето \"Размер\", след като се "
                   "изчертае контролната карта."},
        AcceptCase{"rr", {"28:Cat", "29:Cat2"}, {"2:D2"}, {"1:D1"}, false,
                   "R&R анализа работи само с един признак - обикновено \"оператор\""},
        AcceptCase{"agreement", {}, {"2:D2", "3:D3"}, {"1:D1"}, false, "Допуска се само 1 колона за стандарт"},
        AcceptCase{"normalplots", {}, {}, {}, false, "Моля, изберете една колона с данни."},
        AcceptCase{"contplots3d", {}, {}, {}, false, "Необходима е поне една целева функция."}),
    [](const testing::TestParamInfo<AcceptCase> &info) { return info.param.key + std::to_string(info.index); });

// Subgroup numbers must be whole and lie between 1 and the row count: with four rows 4 passes and
// 5 is refused. Numbers within the range may still leave a gap, as 1, 1, 2, 2, 4, 4 lacks 3. Sizes
// 2 and 3 are refused for rr but pass for histogram.
TEST(ColSelect, SubgroupCheck) {
  struct Case { const char *key; std::vector<std::string> sub; bool closes; const char *message; };
  const Case cases[] = {
      {"histogram", {"1", "1", "2", "2", "4", "4"}, false, "липсващи номера"},
      {"rr", {"1", "1", "2", "2", "2"}, false, "различен брой наблюдения"},
      {"histogram", {"1", "1", "2", "2", "2"}, true, ""},
      {"histogram", {"1", "1.5", "2"}, false, "цели числа от 1 до броя на редовете"},
      {"histogram", {"1", "3000", "2"}, false, "цели числа от 1 до броя на редовете"},
      {"histogram", {"1", "-2", "2"}, false, "цели числа от 1 до броя на редовете"},
      {"conchc", {"1", "0", "2"}, false, "цели числа от 1 до броя на редовете"},
      {"rr", {"0", "0", "1", "1"}, false, "цели числа от 1 до броя на редовете"},
      {"histogram", {"1", "4", "2", "3"}, true, ""},
      {"histogram", {"1", "5", "2", "3"}, false, "цели числа от 1 до броя на редовете"},
      {"histogram", {"1", "x", "2"}, false, "липсващи номера"},
  };
  for (const Case &c : cases) {
    TDataTable t;
    // Y gets as many rows as the subgroup column, otherwise the length lock would keep 2:S from
    // being offered.
    Column(t, 1, "Y;n;d;", Rows(static_cast<int>(c.sub.size())));
    Column(t, 2, "S;n;d;", c.sub);
    TColSelLogic s(c.key, t);
    s.Add(2, "1:Y");
    s.Add(1, "2:S");
    // The result of Add is not checked above, so this makes sure the subgroup column was really
    // chosen before Accept is judged.
    ASSERT_EQ(s.Chosen(1).size(), 1u) << c.key;
    std::vector<std::string> m;
    EXPECT_EQ(s.Accept(m), c.closes) << c.key;
    if (*c.message) {
      ASSERT_FALSE(m.empty());
      EXPECT_NE(m.back().find(c.message), std::string::npos);
    }
    EXPECT_EQ(s.NB, 1); // the lists are filled even after a failed subgroup check
  }
}

// One column chosen as a factor (inputs, X) and as the response (outputs, Y): refused with a
// message naming it and both fields, the dialog stays open; distinct columns pass.
TEST(ColSelect, OneColumnIsNeverBothFactorAndResponse) {
  struct Case {
    const char *key;
    const char *factors, *response; // captions of the two fields as the message names them
  };
  const Case cases[] = {
      {"regression", "Входни величини", "Изходни величини"},
      {"krig", "Входни величини", "Изходни величини"},
      {"ANOVA", "Входни фактори (Х)", "Наблюдения (Y)"},
      {"Interpol", "Една колона за хоризонталната ос (Х)", "Колони за вертикалната ос (Y)"},
      {"razsejvane", "Една колона за хоризонталната ос (Х)", "Една колона за вертикалната ос (Y)"},
      {"procdyn", "Променливи", "Стойности на изходната величина"},
  };
  TDataTable t;
  Column(t, 1, "Y;n;d;", Rows(6));
  Column(t, 2, "X;n;d;", Rows(6));
  // The two parts have 3 + 3 = 6 rows, matching X and Y, so the stacked item can be tried as well
  // as the single column.
  Column(t, 3, "Z$1;n;d;", Rows(3));
  Column(t, 4, "Z$2;n;d;", Rows(3));
  for (const Case &c : cases) {
    for (const char *item : {"2:X", "3:Z$"}) {
      TColSelLogic s(c.key, t);
      // Choosing the same item in both groups succeeds; the clash is found when Accept runs.
      ASSERT_TRUE(s.Add(1, item)) << c.key << " " << item;
      ASSERT_TRUE(s.Add(2, item)) << c.key << " " << item;
      std::vector<std::string> m;
      EXPECT_FALSE(s.Accept(m)) << c.key;
      ASSERT_EQ(m.size(), 1u) << c.key;
      EXPECT_EQ(m[0], std::string("Колоната \"") + item + "\" е избрана и в полето \"" + c.factors +
                          "\", и в полето \"" + c.response +
                          "\". Една колона не може да бъде едновременно фактор и отклик.")
          << c.key;
      EXPECT_EQ(s.NB + s.NC, 0) << c.key; // nothing is handed back
    }
    TColSelLogic s(c.key, t);
    s.Add(1, "2:X");
    s.Add(2, "1:Y");
    std::vector<std::string> m;
    EXPECT_TRUE(s.Accept(m)) << c.key;
    EXPECT_TRUE(m.empty()) << c.key;
  }
  // An analysis without factors and response may use one column in two fields (data and
  // subgroups of a histogram are checked by their own rules).
  TDataTable g;
  Column(g, 1, "S;n;d;", {"1", "1", "2", "2"});
  TColSelLogic h("histogram", g);
  h.Add(1, "1:S");
  h.Add(2, "1:S");
  // The clash check is called directly, without Accept, so the subgroup rules play no part in the
  // result.
  EXPECT_TRUE(h.FactorResponseClash().empty());
}

// B and C hold column numbers, and which group fills which depends on the key. For razsejvane B
// takes group 1 and C group 2; for agreement B takes the column from group 2, a stacked group
// being given by its first column.
TEST(ColSelect, ResultMappings) {
  TDataTable t;
  Column(t, 1, "Y;n;d;", Rows(4));
  Column(t, 2, "X;n;d;", Rows(4));
  Column(t, 3, "R$1;n;d;", Rows(4));
  Column(t, 4, "R$2;n;d;", Rows(4));
  TColSelLogic s("razsejvane", t);
  s.Add(2, "1:Y");
  s.Add(1, "2:X");
  std::vector<std::string> m;
  ASSERT_TRUE(s.Accept(m));
  EXPECT_EQ(s.B, std::vector<int>{2});
  EXPECT_EQ(s.C, std::vector<int>{1});
  TColSelLogic a("agreement", t);
  a.Add(2, "3:R$");
  ASSERT_TRUE(a.Accept(m));
  EXPECT_EQ(a.NA, 4); // rows of one rater column of the stacked group
  EXPECT_EQ(a.B, std::vector<int>{3});
}

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

TEST(ColSelForm, DialogChoosesAndAccepts) {
  TDataTable t;
  Column(t, 1, "Y;n;d;", Rows(5));
  Column(t, 2, "S;n;d;", {"1", "1", "2", "2", "4"});
  TColSelForm f("histogram", t);
  std::vector<std::string> shown;
  f.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
  EXPECT_FALSE(f.findChild<QWidget *>("GroupBox2") == nullptr);
  auto *data = f.findChild<QListWidget *>("ListBox6");
  ASSERT_EQ(data->count(), 2);
  // No row was selected, so the first offered item, 1:Y, is taken.
  f.AddSelected(2);
  EXPECT_EQ(f.findChild<QListWidget *>("ListBox3")->item(0)->text(), "1:Y");
  auto *sub = f.findChild<QListWidget *>("ListBox5");
  ASSERT_EQ(sub->count(), 2);
  // Row 1 is 2:S. Its numbers 1, 1, 2, 2, 4 stay within the five rows but lack 3, so the press of
  // Button1 below is refused.
  sub->setCurrentRow(1);
  f.AddSelected(1);
  f.findChild<QPushButton *>("Button1")->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("липсващи номера"), std::string::npos);
  EXPECT_EQ(f.result(), 0); // stays open
  f.findChild<QPushButton *>("Button2")->click();
  // A failed subgroup check leaves the result lists filled, so zero here shows that Button2
  // empties them.
  EXPECT_EQ(f.Logic().NB, 0);
}

// A column that leaves the lists once another is chosen is named in the dialog, with the rows it
// has: a shorter column chosen first (correlations), a column with a blank cell, whose rows end
// at the blank (Pareto).
TEST(ColSelForm, ColumnsKeptOutForTheirLengthAreNamed) {
  struct Case {
    const char *key;
    std::string kind;  // of the three columns
    int group;         // the group they are offered in
  };
  const Case cases[] = {{"correlations", "n", 2}, {"pareto", "d", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    TDataTable t;
    Column(t, 1, "Къса;" + c.kind + ";d;", Rows(4));
    Column(t, 2, "Дълга;" + c.kind + ";d;", Rows(6));
    // Counted as two rows, although cells follow the blank.
    Column(t, 3, "С празна;" + c.kind + ";d;", {"1", "2", "", "4", "5"});
    TColSelForm f(c.key, t);
    auto *note = f.findChild<QLabel *>("LengthNote");
    ASSERT_NE(note, nullptr);
    // The form is never shown, so isVisible would be false throughout; isHidden tells whether the
    // note itself was hidden.
    EXPECT_TRUE(note->isHidden());
    f.AddSelected(c.group); // 1:Къса
    EXPECT_EQ(f.Logic().Chosen(c.group), std::vector<std::string>{"1:Къса"});
    EXPECT_FALSE(note->isHidden());
    EXPECT_NE(note->text().toStdString().find("(4): 2:Дълга (6), 3:С празна (2)."), std::string::npos)
        << note->text().toStdString();
    // For the groups used here the chosen items are in ListBox(group + 1), and the offered ones in
    // ListBox(group + 4).
    f.findChild<QListWidget *>(QString("ListBox%1").arg(c.group + 1))->setCurrentRow(0);
    f.RemoveSelected(c.group);
    EXPECT_TRUE(note->isHidden());
  }
}

TEST(ColSelForm, RefusesOneColumnAsFactorAndResponse) {
  TDataTable t;
  Column(t, 1, "Y;n;d;", Rows(5));
  Column(t, 2, "X;n;d;", Rows(5));
  TColSelForm f("ANOVA", t);
  std::vector<std::string> shown;
  f.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
  f.AddSelected(2); // 1:Y as the observations
  // 1:Y is still first in this list: being chosen in one group does not withdraw it from another.
  f.AddSelected(1); // and 1:Y again as the factor
  ASSERT_EQ(f.findChild<QListWidget *>("ListBox2")->item(0)->text(), "1:Y");
  f.findChild<QPushButton *>("Button1")->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Една колона не може да бъде едновременно фактор и отклик."), std::string::npos);
  EXPECT_EQ(f.result(), 0); // stays open for a new choice
  f.findChild<QListWidget *>("ListBox2")->setCurrentRow(0);
  f.RemoveSelected(1);
  // The removal put 1:Y back at row 0, so 2:X is at row 1.
  f.findChild<QListWidget *>("ListBox5")->setCurrentRow(1); // 2:X
  f.AddSelected(1);
  f.findChild<QPushButton *>("Button1")->click();
  // The count is still the one from the refusal, so the second press brought no message.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  // For ANOVA the factor goes to C and the observations to B, the reverse of razsejvane.
  EXPECT_EQ(f.Logic().C, std::vector<int>{2});
  EXPECT_EQ(f.Logic().B, std::vector<int>{1});
}
