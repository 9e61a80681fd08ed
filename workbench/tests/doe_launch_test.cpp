// The design window from the data window's design command: a full factorial transferred into the
// first free block of the table and undone, and an LP-tau design through the library of the
// installation folder named by "InstDir" (one message and no design while it is missing), and the
// variable names and bounds taken from a model column of the data window.
#include "shell_fixture.h"

#include "DoeGrids.h"
#include "analysiswindows.h"
#include "dataformunit.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace {

using DoeLaunch = DataTabTest;

// Runs `work` on the design window while the data window's design command shows it, then closes it.
void WithDesignWindow(TMainForm *main, const std::function<void(TDoeForm &)> &work) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(DoeForm);
    EXPECT_TRUE(DoeForm->isVisible());
    work(*DoeForm);
    ran = true;
    DoeForm->accept();
  });
  QAction *command = nullptr;
  for (QAction *a : main->findChildren<QAction *>())
    if (a->objectName() == QStringLiteral("DOEMenuItem")) command = a;
  if (command) command->trigger();
  else main->DOEButtonClick();
  EXPECT_TRUE(ran);
}

TEST_F(DoeLaunch, FullFactorialIntoTheFirstFreeBlockAndUndone) {
  ox::TDataTable &t = d->Table();
  for (int r = 2; r < 10; ++r) t.Odata.SetCell(1, r, "7");
  const std::string nameBefore = t.Odata.Cell(2, 1), descriptorBefore = t.ColumnDescriptors[4];
  answers = {QStringLiteral("Да - използвай намерената колона")};
  WithDesignWindow(main, [](TDoeForm &f) {
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Планиране на експеримента"));
    f.Button1Click(); // 2^3 full factorial on -1..1
    f.TransferClick();
  });
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], QStringLiteral("Има подходящо място в таблицата за този план, от колона 2 до колона 4."));
  EXPECT_EQ(t.Odata.Cell(2, 1), "x1");
  EXPECT_EQ(t.ColumnDescriptors[4], "x3;n");
  EXPECT_EQ(t.Odata.Cell(2, 2), "-1");
  EXPECT_EQ(t.Odata.Cell(4, 9), "1");
  EXPECT_TRUE(d->Changed());
  d->Undo();
  EXPECT_EQ(t.Odata.Cell(2, 2), "");
  EXPECT_EQ(t.Odata.Cell(4, 9), "");
  EXPECT_EQ(t.Odata.Cell(1, 2), "7");
  // The names and descriptors of the columns come back too.
  EXPECT_EQ(t.Odata.Cell(2, 1), nameBefore);
  EXPECT_EQ(t.ColumnDescriptors[4], descriptorBefore);
}

TEST_F(DoeLaunch, TypedStartColumnIsValidated) {
  answers = {QStringLiteral("Не - ще задам начална колона"), QStringLiteral("OK")};
  SetDlgOptionsHandler([this](TDlgOptions &o) {
    questions << o.Line1;
    if (o.Line3 == QStringLiteral("Начална колона :")) o.EditText = QStringLiteral("0");
    o.Result = answers.empty() ? QString() : answers.front();
    if (!answers.empty()) answers.pop_front();
  });
  WithDesignWindow(main, [](TDoeForm &f) {
    f.Button1Click();
    f.TransferClick();
  });
  EXPECT_TRUE(messages.contains(QStringLiteral("Началната колона трябва да е цяло число, не по-малко от 1.")));
  EXPECT_EQ(d->Table().Odata.Cell(1, 2), "");
  EXPECT_EQ(d->Table().Odata.Cell(0, 2), "1");
}

TEST_F(DoeLaunch, LpTauThroughTheLibraryOfTheInstallationFolder) {
  WithDesignWindow(main, [](TDoeForm &f) {
    f.RadioGroup1->button(2)->click(); // "LPTau"
    f.Button1Click();
    TDataMatrix design;
    TStringsVector names;
    std::string message;
    EXPECT_FALSE(ReadDesign(f.Preview, design, names, message));
  });
  EXPECT_EQ(messages.count(QStringLiteral("Error: could not find libox_lptau.so")), 1);

  // The installer puts the library into the folder of "InstDir".
  std::filesystem::copy_file(OX_LPTAU_PATH, (main->InstallDir + QStringLiteral("libox_lptau.so")).toStdString());
  WithDesignWindow(main, [](TDoeForm &f) {
    f.RadioGroup1->button(2)->click();
    f.Button1Click();
    TDataMatrix design;
    TStringsVector names;
    std::string message;
    ASSERT_TRUE(ReadDesign(f.Preview, design, names, message)) << message;
    ASSERT_EQ(design.size(), 25u); // "Макс. брой експерименти"
    EXPECT_EQ(design[0], (TDataVector{0, 0, 0}));        // point 1: (0.5, 0.5, 0.5) on -1..1
    EXPECT_EQ(design[1], (TDataVector{-0.5, 0.5, -0.5})); // point 2: (0.25, 0.75, 0.25)
  });
}

TEST_F(DoeLaunch, BoundsFromAModelColumn) {
  ox::TDataTable &t = d->Table();
  const std::vector<std::string> lines = {"type=regression", "nvars=4", "varnames", "T", "p", "c", "t",
                                          "lvars", "20", "1", "0.5", "-3", "uvars", "80", "5", "2", "-1", "b1=1"};
  t.ColumnDescriptors[3] = "y;m;";
  t.Odata.SetCell(3, 1, "y");
  for (size_t k = 0; k < lines.size(); ++k) t.Odata.SetCell(3, 2 + static_cast<int>(k), lines[k]);
  t.Odata.SetCell(5, 2, "type=regression"); // no model column: not offered
  // Taken straight away, and after the page "Нива" has shown the levels of the default bounds.
  for (const bool levelsShown : {false, true}) {
    SCOPED_TRACE(levelsShown);
    WithDesignWindow(main, [levelsShown](TDoeForm &f) {
      if (levelsShown) {
        f.nvars->setValue(4);
        f.NextClick();
        ASSERT_EQ(f.W.Page, TDoePage::Levels);
        ASSERT_EQ(f.LevelTable->item(0, 0)->text(), QStringLiteral("-1"));
      }
      QMenu menu;
      f.BoundsMenuPopup(menu);
      QStringList captions;
      for (QAction *a : menu.actions())
        if (!a->isSeparator()) captions << a->text();
      ASSERT_EQ(captions, (QStringList{QStringLiteral("Вземи граници от :"), QStringLiteral("y(:-3-:)")}));
      menu.actions().back()->trigger();
      EXPECT_EQ(f.nvars->value(), 4);
      EXPECT_EQ(f.W.DesignVarNames, (TStringsVector{f.W.DesignVarNames[0], "T", "p", "c", "t"}));
      EXPECT_EQ(f.W.LVars[1], 20);
      EXPECT_EQ(f.W.UVars[4], -1);
      EXPECT_EQ(f.limits->rowCount(), 4);
      EXPECT_EQ(f.limits->item(0, 1)->text(), QStringLiteral("80"));
      EXPECT_EQ(f.limits->item(3, 0)->text(), QStringLiteral("-3"));
      EXPECT_EQ(f.limits->verticalHeaderItem(2)->text(), QStringLiteral("c"));
      // The two levels of each variable moved onto the model's bounds.
      f.W.Page = TDoePage::Levels;
      f.NextClick();
      f.BackClick();
      EXPECT_EQ(f.LevelTable->item(0, 0)->text(), QStringLiteral("20"));
      EXPECT_EQ(f.LevelTable->item(0, 1)->text(), QStringLiteral("80"));
      EXPECT_EQ(f.LevelTable->item(3, 0)->text(), QStringLiteral("-3"));
      EXPECT_EQ(f.LevelTable->item(3, 1)->text(), QStringLiteral("-1"));
      // The design built on them lies within the model's bounds, which stay as they were.
      f.Button1Click();
      TDataMatrix design;
      TStringsVector names;
      std::string message;
      ASSERT_TRUE(ReadDesign(f.Preview, design, names, message)) << message;
      ASSERT_EQ(design.size(), 16u);
      for (const auto &run : design) {
        EXPECT_TRUE(run[0] == 20 || run[0] == 80);
        EXPECT_TRUE(run[1] == 1 || run[1] == 5);
        EXPECT_TRUE(run[3] == -3 || run[3] == -1);
      }
      EXPECT_EQ(f.Preview.Cell(1, 1), "T");
      EXPECT_EQ(f.W.LVars[2], 1);
      EXPECT_EQ(f.W.UVars[2], 5);
    });
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

} // namespace
