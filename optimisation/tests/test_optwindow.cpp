// The optimisation window offscreen: set-up, runs of every method, step sequences, stop, charts.
#include "optwindow.h"
#include "opttestmodels.h"

#include "CodeDecode.h"
#include "Cp1251.h"
#include "ColSel.h"
#include "optresults.h"
#include "RChart.h"
#include "SysUtils.h"
#include "modelparser.h"
#include "msgbox.h"
#include "oxtest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QListWidget>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

namespace {

class OptWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = QDir::currentPath();
    ASSERT_TRUE(dir_.isValid());
    QDir::setCurrent(dir_.path());
    SetMessageHandler([this](const TMessageRequest &r) {
      messages.push_back(r.Text.toStdString());
      return int(mrOk);
    });
  }
  void TearDown() override {
    SetMessageHandler({});
    QDir::setCurrent(previous_);
  }
  // Bowl (x1 - 1)^2 + 2 (x2 + 2)^2 + 3 on [-5, 5]^2, minimised.
  static Tinput_structure Bowl(const std::string &name = "bowl", bool minimise = true) {
    Tinput_structure m = opttest::Bowl({1, -2}, {1, 2}, 3, minimise);
    m.ModelName = name;
    m.LVars = {0, -5, -5};
    m.UVars = {0, 5, 5};
    m.Vars = {0, 4, 4};
    m.VarNames = {"", "temp", "time"};
    m.DiscreteLevels.assign(2, {});
    m.MixtureFlags.assign(3, 0);
    return m;
  }
  std::unique_ptr<TOptimization> Window(std::vector<Tinput_structure> objectives) {
    auto w = std::make_unique<TOptimization>();
    w->Objectives = std::move(objectives);
    w->Interactive = true;
    w->Engine().SystemRandom = [state = 12345ull]() mutable {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    w->FormActivate();
    return w;
  }
  static void Choose(TOptimization &w, const std::string &code) {
    for (int i = 0; i < w.ComboBox1->count(); ++i)
      if (w.ComboBox1->itemText(i).contains(QString::fromStdString("(" + code + ")"))) {
        w.ComboBox1->setCurrentIndex(i);
        w.ComboBox1Change();
        return;
      }
    FAIL() << "no entry " << code;
  }
  static std::string LastLine(TOptimization &w) {
    const QStringList lines = w.RichEdit1->toPlainText().split(QLatin1Char('\n'));
    return lines.isEmpty() ? std::string() : lines.last().toStdString();
  }
  QTemporaryDir dir_;
  QString previous_;
  std::vector<std::string> messages;
};

}  // namespace

TEST_F(OptWindowTest, EveryMethodRunsFromTheWindow) {
  struct Case { const char *code; const char *budget; double tolerance; };
  const std::vector<Case> cases = {
      {"RND", "400", 1.5},     {"RANDEN", "400", 1.5},  {"RANDDIR", "", 0.5}, {"SCAN", "", 6},
      {"GA", "", 0.5},         {"GRAD", "", 1e-2},      {"STEEP", "", 1e-2},  {"DAFLPO", "", 1e-2},
      {"SIMPLEX", "", 1e-3},   {"HOOKEJEEVES", "", 1e-3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    auto w = Window({Bowl()});
    Choose(*w, c.code);
    if (*c.budget) {
      w->Edit5->setText(QString::fromLatin1(c.budget));
      w->Edit5Change();
    }
    w->Office97Button1Click();
    EXPECT_FALSE(w->Running);
    EXPECT_EQ(LastLine(*w), "Оптимизацията завърши");
    // The step's own last line says how its search ended, in the view and in the log file.
    const QStringList view = w->RichEdit1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(view.size(), 2);
    const QString end = view[view.size() - 2];
    EXPECT_TRUE(end.startsWith(QStringLiteral("*** Търсенето завърши")) || end.startsWith(QStringLiteral("*** Търсенето спря"))) << end.toStdString();
    EXPECT_NE(vcl::Cp1251ToUtf8(oxtest::ReadFile(w->LogFile.toStdString())).find(end.toStdString()), std::string::npos)
        << end.toStdString();
    // However early the search ended, its progress ends full, and the bar goes with the run.
    EXPECT_EQ(w->ProgressBar1->value(), w->ProgressBar1->maximum());
    EXPECT_FALSE(w->ProgressBar1->isVisibleTo(w.get()));
    ASSERT_EQ(w->Steps.size(), 1u);
    EXPECT_EQ(w->Steps[0].MethodCode, c.code);
    EXPECT_LT(w->CurrentJob.BestObjective, 3 + c.tolerance);
    EXPECT_GE(w->CurrentJob.BestObjective, 3 - 1e-9);
    EXPECT_GT(w->Steps[0].ObjectiveHistory.size(), 1u);
  }
}

// The log's font command, from the pop-up and from "&Редакция": the chosen font goes to the log
// view; a cancelled dialog leaves the font as it was.
TEST_F(OptWindowTest, TheFontCommandOfTheLogInBothMenus) {
  auto w = Window({Bowl()});
  auto find = [](QMenu *menu, const QString &text) -> QAction * {
    for (QAction *a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  };
  QAction *popup = find(w->LogPopupMenu, QStringLiteral("Настройки (цвят, шрифт, др.)"));
  QAction *menu = find(w->EditMenu, QStringLiteral("Настройки (цвят, шрифт, .. др)"));
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(menu, nullptr);
  int asked = 0;
  bool choose = true;
  int size = 17;
  w->ChooseFont = [&](QFont &font) {
    ++asked;
    font.setPointSize(size);
    return choose;
  };
  popup->trigger();
  EXPECT_EQ(w->RichEdit1->font().pointSize(), 17);
  size = 9;
  menu->trigger();
  EXPECT_EQ(w->RichEdit1->font().pointSize(), 9);
  choose = false;
  size = 30;
  menu->trigger();
  EXPECT_EQ(w->RichEdit1->font().pointSize(), 9);
  EXPECT_EQ(asked, 3);
}

// The log's "Запиши във файл": a name typed without an extension gets the chosen filter's; a name
// with one keeps it. The text filter writes the log, the TAB filter the evaluated points.
TEST_F(OptWindowTest, SavingTheLogAddsTheFiltersExtension) {
  auto w = Window({Bowl()});
  Choose(*w, "SIMPLEX");
  w->Office97Button1Click();
  ASSERT_EQ(LastLine(*w), "Оптимизацията завърши");
  QAction *save = nullptr;
  for (QAction *a : w->LogPopupMenu->actions())
    if (a->text() == QStringLiteral("Запиши във файл")) save = a;
  ASSERT_NE(save, nullptr);
  const struct {
    const char *typed, *filter, *written;
    bool log;
  } cases[] = {
      {"run", "Текстов файл (*.txt)", "run.txt", true},
      {"points", "Excel - разделени с TAB (*.xls)", "points.xls", false},
      {"run2.log", "Текстов файл (*.txt)", "run2.log", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    w->ChooseSaveFile = [&](QString &filter) {
      filter = QString::fromUtf8(c.filter);
      return dir_.filePath(QString::fromUtf8(c.typed));
    };
    save->trigger();
    QFile f(dir_.filePath(QString::fromUtf8(c.written)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    if (c.log)
      EXPECT_TRUE(text.contains(QStringLiteral("Оптимизацията завърши")));
    else
      EXPECT_TRUE(text.contains(QLatin1Char('\t')));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QString::fromUtf8(c.typed))) && QString::fromUtf8(c.typed) != QString::fromUtf8(c.written));
  }
  EXPECT_TRUE(messages.empty());
  // The dialog asked about the name typed: a file of the name written is replaced only when the
  // user agrees, asked by name (declined here).
  oxtest::WriteFile(dir_.filePath(QStringLiteral("run.txt")).toStdString(), "mine");
  w->ChooseSaveFile = [&](QString &filter) {
    filter = QStringLiteral("Текстов файл (*.txt)");
    return dir_.filePath(QStringLiteral("run"));
  };
  save->trigger();
  EXPECT_EQ(messages, std::vector<std::string>{"Файлът " + dir_.filePath(QStringLiteral("run.txt")).toStdString() +
                                               " вече съществува.\nЖелаете ли да го замените?"});
  EXPECT_EQ(oxtest::ReadFile(dir_.filePath(QStringLiteral("run.txt")).toStdString()), "mine");
}

// The variable's fields show its bounds and start with 15 significant digits at most, while the
// job keeps the exact values: a start computed between the bounds, sums like 0.1 + 0.2, values
// typed with more digits than a field shows.
TEST_F(OptWindowTest, NumberFieldsShowFifteenDigitsTheJobKeepsTheValues) {
  vcl::SetDecimalSeparator('.');
  const struct {
    double lower, upper, start;  // start MissingValue: the midpoint
    const char *lowerText, *startText, *upperText;
  } cases[] = {{-1.979, 1.982, MissingValue, "-1.979", "0.00150000000000006", "1.982"},
               {0.1, 0.2, MissingValue, "0.1", "0.15", "0.2"},
               {0.1 + 0.2, 1.0 / 3.0 + 1, 0.1 + 0.7, "0.3", "0.8", "1.33333333333333"},
               {-1e-20, 123456789012345680.0, 2.0 / 3.0, "-1E-20", "0.666666666666667", "1.23456789012346E17"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.startText);
    Tinput_structure m = Bowl();
    m.LVars = {0, c.lower, -5};
    m.UVars = {0, c.upper, 5};
    m.Vars = {0, c.start, 4};
    auto w = Window({m});
    w->CheckListBox1->setCurrentRow(0);
    w->FillLimitBoxes();
    EXPECT_EQ(w->Edit1->text().toStdString(), c.lowerText);
    EXPECT_EQ(w->Edit2->text().toStdString(), c.startText);
    EXPECT_EQ(w->Edit3->text().toStdString(), c.upperText);
    const double start = IsMissing(c.start) ? c.lower + (c.upper - c.lower) / 2 : c.start;
    EXPECT_EQ(w->CurrentJob.vars[1], start);
    EXPECT_EQ(w->CurrentJob.lvars[1], c.lower);
    EXPECT_EQ(w->CurrentJob.uvars[1], c.upper);
  }
}

TEST_F(OptWindowTest, UserFileRunAndItsChecks) {
  {
    std::ofstream f("points.txt");
    f << "1\t-2\t\r\n0\t0\t\r\n3\t1\t\r\n";
    std::ofstream g("wide.txt");
    g << "1\t-2\t3\t\r\n";
  }
  auto w = Window({Bowl()});
  Choose(*w, "USERFILE");
  EXPECT_TRUE(w->userfilesettings->isVisibleTo(w.get()));
  w->Edit8->setText(QStringLiteral("missing.txt"));
  w->Office97Button1Click();
  EXPECT_EQ(messages.back(), "Зададения потребителски файл не е намерен");
  w->Edit8->setText(QStringLiteral("wide.txt"));
  w->Office97Button1Click();
  EXPECT_EQ(messages.back(), "Зададения потребителски файл трябва да има толкова колони, колкото са променливите в модела");
  EXPECT_TRUE(w->Steps.empty());
  w->Edit8->setText(QStringLiteral("points.txt"));
  w->Office97Button1Click();
  EXPECT_EQ(w->UserFileJob.PointHistory.size(), 3u);
  EXPECT_DOUBLE_EQ(w->CurrentJob.BestObjective, 3);
  EXPECT_EQ(w->RetToApp->text(), QStringLiteral("-> в таблицата ..."));
}

TEST_F(OptWindowTest, TwoStepSequenceFromAFile) {
  {
    std::ofstream f("seq.optseq");
    f << "omethd=8; niters=max; autolimits=50; autolimitsstyle=1;\r\n";
  }
  auto w = Window({Bowl()});
  Choose(*w, "RND");
  w->Edit5->setText(QStringLiteral("200"));
  w->Edit5Change();
  w->Edit7->setText(QDir::current().filePath(QStringLiteral("seq.optseq")));
  w->Office97Button1Click();
  ASSERT_EQ(w->Steps.size(), 2u);
  EXPECT_EQ(w->Steps[0].MethodCode, "RND");
  EXPECT_EQ(w->Steps[1].MethodCode, "SIMPLEX");
  EXPECT_EQ(w->Steps[1].niters, 5000);
  // Step 2 searched half the width of step 1 around step 1's best point, within its bounds.
  const TOptStruct &s2 = w->Steps[1];
  for (int j = 1; j <= 2; ++j) {
    EXPECT_LE(s2.uvars[j] - s2.lvars[j], 5 + 1e-9);
    EXPECT_GE(s2.lvars[j], -5);
    EXPECT_LE(s2.uvars[j], 5);
  }
  EXPECT_LT(w->CurrentJob.BestObjective, 3 + 1e-3);
  const QString log = w->RichEdit1->toPlainText();
  EXPECT_EQ(log.count(QStringLiteral("*** Случайно търсене (RND); ")), 1);
  EXPECT_EQ(log.count(QStringLiteral("*** Simplex Nedler-Mead (SIMPLEX); ")), 1);

  // An unreadable file leaves only the window's own step.
  w->Edit7->setText(QStringLiteral("nothing.optseq"));
  w->Office97Button1Click();
  EXPECT_EQ(w->Steps.size(), 1u);
  EXPECT_TRUE(w->RichEdit1->toPlainText().contains(QStringLiteral("*** Последователността от файл nothing.optseq не може да бъде заредена.")));
}

TEST_F(OptWindowTest, AStopRequestEndsTheRun) {
  auto w = Window({Bowl()});
  // The program's stop flag: the window's stop is its own run's alone.
  bool programStop = false;
  w->MainStop = &programStop;
  w->Engine().MainStop = &programStop;
  Choose(*w, "RND");
  w->Edit5->setText(QStringLiteral("20000"));
  w->Edit5Change();
  int pumps = 0;
  TOptimization *raw = w.get();
  w->Engine().ProcessMessages = [&pumps, raw] {
    if (++pumps == 20) raw->Office97Button1Click();  // the button reads "Стоп"
  };
  w->Office97Button1Click();
  EXPECT_EQ(LastLine(*w), "Оптимизацията е прекъсната от потребителя!");
  EXPECT_LT(w->Steps[0].ObjectiveHistory.size(), 20000u);
  EXPECT_EQ(w->Office97Button5->text(), QStringLiteral("Оптимизирай !"));
  EXPECT_FALSE(programStop);
}

// A random search of 3,000,000 points: "Стоп", pressed while the points are being drawn, is
// answered there - before any of them is evaluated - and the log says who ended the search.
TEST_F(OptWindowTest, StopReachesALongRandomDraw) {
  auto w = Window({Bowl()});
  w->show();
  Choose(*w, "RND");
  w->Edit5->setText(QStringLiteral("3000000"));
  w->Edit5Change();
  // Pressed at the draw's first progress report (the first points drawn, none evaluated yet),
  // whatever the machine's speed: drawing three million points takes far longer than the draw's
  // 0.1 s between reports on any machine.
  bool pressed = false;
  const QMetaObject::Connection drawing = QObject::connect(w->ProgressBar1, &QProgressBar::valueChanged, w.get(), [&](int value) {
    if (value <= 0 || std::exchange(pressed, true)) return;
    ASSERT_EQ(w->Office97Button5->text(), QStringLiteral("Стоп"));
    QTest::mouseClick(w->Office97Button5, Qt::LeftButton);
  });
  QTest::mouseClick(w->Office97Button5, Qt::LeftButton);
  QObject::disconnect(drawing);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(LastLine(*w), "Оптимизацията е прекъсната от потребителя!");
  ASSERT_EQ(w->Steps.size(), 1u);
  // The start point, evaluated first and again as the optimum: none of the drawn points.
  for (const TDataVector &row : w->Steps[0].PointHistory) {
    EXPECT_EQ(row[1], 4);
    EXPECT_EQ(row[2], 4);
  }
  EXPECT_TRUE(w->RichEdit1->toPlainText().contains(QStringLiteral("*** Търсенето е прекъснато от потребителя")));
}

// Models handed on from one window are told apart by their last characters: the direction
// summary names each objective whole, and the job description in the log gives each model a
// line of its own.
TEST_F(OptWindowTest, TheObjectivesAreNamedWholeEachOnALineOfItsOwn) {
  auto w = Window({Bowl("regression1"), Bowl("regression2", false)});
  EXPECT_EQ(w->DIRCTNEdit->text(), QStringLiteral("regression1(MIN);regression2(MAX);"));
  w->NumIO1->setValue(4);
  w->NumIO2->setValue(2);
  w->Office97Button1Click();
  const QStringList lines = w->RichEdit1->toPlainText().split(QLatin1Char('\n'));
  for (const char *line : {"OBJ1 --> regression1", "OBJ2 --> regression2", "regression1(MIN);regression2(MAX);",
                           "Променлива 1: temp", "Обхват :[-5..5]"})
    EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << w->RichEdit1->toPlainText().toStdString();
}

TEST_F(OptWindowTest, SetUpRunsOncePerModelSet) {
  auto w = Window({Bowl()});
  Choose(*w, "SIMPLEX");
  w->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
  w->FormActivate();  // switching tabs keeps the user's choices
  EXPECT_EQ(w->CurrentJob.MethodCode, "SIMPLEX");
  EXPECT_EQ(w->CheckListBox1->item(1)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(w->CurrentJob.constants[2]);
  // A bound pair in the wrong order is refused and the edit restored.
  w->CheckListBox1->setCurrentRow(0);
  w->Edit1->setText(QStringLiteral("5"));
  EXPECT_FALSE(w->Edit1Exit(w->Edit1));
  EXPECT_EQ(messages.back(), "Долната граница трябва да е по-малка от горната");
  EXPECT_EQ(w->Edit1->text(), QStringLiteral("-5"));
  w->Edit1->setText(QStringLiteral("-1"));
  EXPECT_TRUE(w->Edit1Exit(w->Edit1));
  EXPECT_EQ(w->CurrentJob.lvars[1], -1);
  EXPECT_EQ(w->Objectives[0].LVars[1], -1);
  // A grid level count of 0 unchecks the variable.
  Choose(*w, "SCAN");
  w->Edit4->setText(QStringLiteral("0"));
  EXPECT_TRUE(w->Edit1Exit(w->Edit4));
  EXPECT_EQ(w->CheckListBox1->item(0)->checkState(), Qt::Unchecked);
}

// A budget typed for a search whose default is fixed stays through the edits of the variables
// box (a bound typed, another variable clicked, "Всички"); choosing the method again gives its
// default back.
TEST_F(OptWindowTest, ATypedBudgetStaysThroughBoundEdits) {
  const std::pair<const char *, int> methods[] = {{"SIMPLEX", 5000}, {"HOOKEJEEVES", 5000}, {"RANDDIR", 5000}, {"RND", 100}};
  for (const auto &[code, fallback] : methods) {
    SCOPED_TRACE(code);
    auto w = Window({Bowl()});
    w->show();
    QApplication::setActiveWindow(w.get());
    Choose(*w, code);
    ASSERT_EQ(w->Edit5->text(), QString::number(fallback));
    auto type = [](QLineEdit *e, const QString &text) {
      QTest::mouseClick(e, Qt::LeftButton);
      QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(e, text);
    };
    auto expectBudget = [&](const char *after) {
      EXPECT_EQ(w->Edit5->text(), QStringLiteral("1234")) << after;
      EXPECT_EQ(w->CurrentJob.niters, 1234) << after;
    };
    type(w->Edit5, QStringLiteral("1234"));
    expectBudget("typed");
    type(w->Edit1, QStringLiteral("-2"));
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    ASSERT_EQ(w->CurrentJob.lvars[1], -2);
    expectBudget("a lower bound");
    type(w->Edit3, QStringLiteral("3"));
    QTest::mouseClick(w->CheckListBox1->viewport(), Qt::LeftButton, {},
                      w->CheckListBox1->visualItemRect(w->CheckListBox1->item(1)).center());
    ASSERT_EQ(w->CurrentJob.uvars[1], 3);
    expectBudget("an upper bound left by a click on the next variable");
    QTest::mouseClick(w->Office97Button7, Qt::LeftButton);
    expectBudget("\"Всички\"");
    Choose(*w, code);
    EXPECT_EQ(w->Edit5->text(), QString::number(code == std::string("RND") ? 1234 : fallback));
  }
}

TEST_F(OptWindowTest, TwoObjectivesGiveAFrontThatIsDrawnAndCopied) {
  Tinput_structure f2 = Bowl("second");
  f2 = opttest::Bowl({-1, 2}, {1, 1}, 0);
  f2.ModelName = "second";
  auto w = Window({Bowl(), f2});
  EXPECT_EQ(w->CurrentJob.MethodCode, "GA");
  EXPECT_FALSE(w->PageControl1->isTabVisible(1));
  w->NumIO1->setValue(20);
  w->NumIO2->setValue(10);
  EXPECT_EQ(w->Edit5->text(), QStringLiteral("200"));
  w->Office97Button1Click();
  ASSERT_FALSE(w->ParetoFront.empty());
  w->PageControl1->setCurrentIndex(2);  // entering the charts page draws them
  EXPECT_GT(w->vis2->Model().ItemCount(), static_cast<int>(w->ParetoFront.size()));
  EXPECT_GT(w->Vis1->Model().ItemCount(), 0);
  // Direction panel: MAX for the second objective.
  w->dirfuncs->clear();
  w->dirfuncs->addItems({QStringLiteral("bowl"), QStringLiteral("second")});
  w->dirfuncs->setCurrentRow(1);
  w->dirfuncsClick();
  w->MaxButton->setChecked(true);
  w->minmaxgroupClick();
  w->dirsettings_buttonClick();
  EXPECT_EQ(w->DIRCTNEdit->text(), QStringLiteral("bowl(MIN);second(MAX);"));
}

TEST_F(OptWindowTest, ClosingDeletesTheTemporaryFiles) {
  auto w = Window({Bowl()});
  Choose(*w, "RND");
  w->Office97Button1Click();
  const QString pointLog = w->PointLogFile, log = w->LogFile;
  EXPECT_TRUE(QFile::exists(pointLog));
  EXPECT_TRUE(QFile::exists(log));
  EXPECT_TRUE(pointLog.startsWith(QStringLiteral("db")));
  EXPECT_EQ(log, QStringLiteral("log") + pointLog.mid(2));
  w.reset();
  EXPECT_FALSE(QFile::exists(pointLog));
  EXPECT_FALSE(QFile::exists(log));

  // The point file the data window wrote for a window of its own goes too; a caller's own file
  // stays.
  for (const char *caller : {"menu", "cont3dbutton"}) {
    SCOPED_TRACE(caller);
    {
      std::ofstream f("selected.tmp");
      f << "1\t2\t\r\n";
    }
    auto u = std::make_unique<TOptimization>();
    u->Objectives = {Bowl()};
    u->CallerTag = QString::fromLatin1(caller);
    u->PointFileName = QStringLiteral("selected.tmp");
    u->FormActivate();
    EXPECT_EQ(u->CurrentJob.MethodCode, "USERFILE");
    u.reset();
    EXPECT_EQ(QFile::exists(QStringLiteral("selected.tmp")), std::string(caller) != "menu");
  }
}

TEST_F(OptWindowTest, DatabaseChoiceAndCodingDialog) {
  Tinput_structure m = Bowl();
  m.ModelType = "script";
  auto w = Window({m});
  {
    std::ofstream f("narrow.txt");
    f << "1\t2\t\r\n";
    std::ofstream g("good.txt");
    g << "1\t2\t3\t\r\n";
  }
  // Too few columns: refused, the label and switches stay as they were.
  w->ChooseDatabaseFile(QStringLiteral("narrow.txt"));
  EXPECT_EQ(messages.back(), "Недостатъчен брой колони във файл: narrow.txt");
  EXPECT_TRUE(w->DBfilename_IN_Edit->text().isEmpty());
  EXPECT_FALSE(w->SaveDB->isChecked());
  // A file that does not exist yet is taken for saving only.
  w->ChooseDatabaseFile(QStringLiteral("new.txt"));
  EXPECT_EQ(w->DBfilename_IN_Edit->text(), QStringLiteral("new.txt"));
  EXPECT_FALSE(w->UseDB->isChecked());
  EXPECT_TRUE(w->SaveDB->isChecked());
  EXPECT_EQ(w->Engine().DatabaseFile, "new.txt");
  w->ChooseDatabaseFile(QStringLiteral("good.txt"));
  EXPECT_TRUE(w->UseDB->isChecked());
  EXPECT_TRUE(w->Engine().UseDB);

  // "Натурални" while "Кодирани" is checked: one box at a time, the decoding caption, and the
  // dialog's bounds become the job's when it says so.
  QString caption;
  w->CodingDialogRunner = [&](TCoDecoding &d) {
    caption = d.windowTitle();
    d.Working = d.InputLimits;
    d.Working.LVars = {0, -2, -3};
    d.Working.UVars = {0, 2, 3};
    d.UseLimits->setChecked(true);
  };
  w->Coding->setChecked(true);
  w->CodingClick();
  EXPECT_EQ(caption, QStringLiteral("Граници за кодиране на променливите"));
  w->Decoding->setChecked(true);
  w->DecodingClick();
  EXPECT_FALSE(w->Coding->isChecked());
  EXPECT_EQ(caption, QStringLiteral("Граници за декодиране на променливите"));
  EXPECT_EQ(w->CurrentJob.lvars, (TDataVector{0, -2, -3}));
  EXPECT_EQ(w->CurrentJob.uvars, (TDataVector{0, 2, 3}));
  EXPECT_TRUE(w->LimitsEdited);
}

TEST_F(OptWindowTest, StepEditorWritesAFileTheRunReads) {
  auto w = Window({Bowl()});
  w->NewChangeClick();
  w->ComboBox3->setCurrentIndex(0);
  for (int i = 0; i < w->StepMethodBox->count(); ++i)
    if (w->StepMethodBox->itemText(i).contains(QStringLiteral("(HOOKEJEEVES)"))) w->StepMethodBox->setCurrentIndex(i);
  w->ComboBox3Change();
  w->NextStepClick();
  w->ComboBox3->setCurrentIndex(4);  // "Интервал - % от предишния без нарушение"
  w->Edit6->setText(QStringLiteral("40"));
  w->ComboBox3Change();
  w->AddStepClick();
  ASSERT_EQ(w->ListBox3->count(), 1);
  EXPECT_EQ(w->ListBox3->item(0)->text(), QStringLiteral("omethd=11; autolimits=40; autolimitsstyle=1; "));
  // Opening the line shows the bound change as one change line.
  w->ListBox3->setCurrentRow(0);
  w->ListBox3Click();
  ASSERT_EQ(w->ListBox2->count(), 2);
  EXPECT_EQ(w->ListBox2->item(1)->text(), QStringLiteral("autolimits=40; autolimitsstyle=1"));
  const QString file = QDir::current().filePath(QStringLiteral("edited.optseq"));
  ASSERT_TRUE(w->SaveStepsTo(file));
  // Saved through the dialog as "edited": the sequence file of the name written (".optseq"
  // added) is replaced only when the user agrees, asked by name (declined here).
  oxtest::WriteFile(file.toStdString(), "mine");
  QTimer typing;
  typing.setInterval(5);
  QObject::connect(&typing, &QTimer::timeout, [&] {
    if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
      typing.stop();
      dialog->selectFile(QDir::current().filePath(QStringLiteral("edited")));
      static_cast<QDialog *>(dialog)->accept(); // the dialog's own accept, as its button does
    }
  });
  typing.start();
  messages.clear();
  auto *saveSteps = w->findChild<QPushButton *>(QStringLiteral("Office97Button4"));
  ASSERT_NE(saveSteps, nullptr);
  saveSteps->click();
  EXPECT_EQ(messages, std::vector<std::string>{"Файлът " + file.toStdString() + " вече съществува.\nЖелаете ли да го замените?"});
  EXPECT_EQ(oxtest::ReadFile(file.toStdString()), "mine");
  ASSERT_TRUE(w->SaveStepsTo(file));
  w->Edit7->setText(file);
  Choose(*w, "RND");
  w->Office97Button1Click();
  ASSERT_EQ(w->Steps.size(), 2u);
  EXPECT_EQ(w->Steps[1].MethodCode, "HOOKEJEEVES");
  EXPECT_EQ(w->Steps[1].autolimitsstyle[1], 1);
}

TEST_F(OptWindowTest, TheSurfaceWindowGetsTheJobBackOnceOnClose) {
  auto w = Window({Bowl()});
  w->CallerTag = QStringLiteral("cont3dbutton");
  w->FormActivate();
  EXPECT_TRUE(w->RetToApp->isVisibleTo(w.get()));
  Choose(*w, "SIMPLEX");
  w->Office97Button1Click();
  int handed = 0;
  TOptStruct received;
  w->OnReturnJob = [&](const TOptStruct &job) {
    ++handed;
    received = job;
  };
  const QString pointLog = w->PointLogFile;
  w->RetToAppClick();  // not USERFILE: the window closes
  w->close();
  EXPECT_EQ(handed, 1);
  EXPECT_NEAR(received.BestObjective, 3, 1e-3);
  EXPECT_NEAR(received.BestPoint[1], 1, 1e-2);
  EXPECT_FALSE(QFile::exists(pointLog));
}

TEST_F(OptWindowTest, ColourPickersColourTheLayersAndTheLegend) {
  auto w = Window({Bowl()});
  w->resize(1200, 760);
  w->show();
  Choose(*w, "RND");
  w->Edit5->setText(QStringLiteral("3000"));
  w->Edit5Change();
  w->Office97Button1Click();
  ASSERT_EQ(LastLine(*w), "Оптимизацията завърши");
  // The pickers start at the ends and the middle of the default scale.
  ox::chart::TContourPalette defaults;
  ox::chart::BuildContourPalette(defaults);
  EXPECT_EQ(w->CSLow->SelColor(), defaults[1]);
  EXPECT_EQ(w->CSMid->SelColor(), defaults[32]);
  EXPECT_EQ(w->CSHigh->SelColor(), defaults[63]);
  const QColor low(0, 160, 0), middle(250, 250, 250), high(255, 0, 255);
  w->CSLow->SetSelColor(low);
  w->CSMid->SetSelColor(middle);
  w->CSHigh->SetSelColor(high);

  // Layer 1 coloured by the objective.
  QAction *layer = w->LayerMenu1->findChild<QAction *>(QStringLiteral("layerfunction1_f2"));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->text(), QStringLiteral("bowl"));
  layer->trigger();
  w->PageControl1->setCurrentIndex(2);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->LayerColumn1, 4);
  ASSERT_TRUE(w->RChart1->isVisible());
  EXPECT_EQ(w->RChart1->width(), w->Vis1->width());
  EXPECT_LT(w->RChart1->geometry().bottom(), w->Vis1->geometry().top());
  using ox::chart::TScaleType;
  const auto &legend = w->RChart1->Model();
  EXPECT_TRUE(legend.Scale(TScaleType::sctXB).visible);
  EXPECT_EQ(legend.Scale(TScaleType::sctXB).caption, QStringLiteral("bowl"));
  EXPECT_FALSE(legend.Scale(TScaleType::sctXT).visible);
  EXPECT_NEAR(legend.ScaleLow(TScaleType::sctXB), 3, 0.5);  // the objective's range in the log
  EXPECT_GT(legend.ScaleHigh(TScaleType::sctXB), 20);

  // The legend shows the chosen scale from left to right.
  const QImage bands = w->RChart1->ToImage();
  const QRect plot = legend.PlotRect();
  const int y = plot.center().y();
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 20 && std::abs(a.green() - b.green()) <= 20 && std::abs(a.blue() - b.blue()) <= 20;
  };
  EXPECT_TRUE(near(bands.pixelColor(plot.left() + 2, y), low)) << bands.pixelColor(plot.left() + 2, y).name().toStdString();
  EXPECT_EQ(bands.pixelColor(plot.right() - 2, y), high);
  EXPECT_TRUE(near(bands.pixelColor(plot.center().x(), y), middle));

  // The contour-level points of the variables chart take the chosen colours (grey when
  // infeasible), and the highest level shows on screen in the high colour.
  ox::chart::TContourPalette chosen;
  optwin::BuildThreeColourPalette(low, middle, high, chosen);
  const auto &vis = w->Vis1->Model();
  int levelPoints = 0;
  for (int i = 0; i < vis.ItemCount(); ++i) {
    const auto &item = vis.Item(i);
    if (item.layer != 2) continue;
    ++levelPoints;
    EXPECT_NE(std::find(chosen.begin() + 1, chosen.begin() + 64, item.color), chosen.begin() + 64);
  }
  EXPECT_GT(levelPoints, 20);
  const QImage points = w->Vis1->ToImage();
  int highPixels = 0;
  for (int yy = 0; yy < points.height(); ++yy)
    for (int xx = 0; xx < points.width(); ++xx) highPixels += points.pixelColor(xx, yy) == high;
  EXPECT_GT(highPixels, 0);

  // Layer 2 on the top scale; hiding both layers hides the legend.
  QAction *second = w->LayerMenu2->findChild<QAction *>(QStringLiteral("layerfunction2_f2"));
  ASSERT_NE(second, nullptr);
  second->trigger();
  EXPECT_TRUE(legend.Scale(TScaleType::sctXT).visible);
  EXPECT_EQ(legend.Scale(TScaleType::sctXT).caption, QStringLiteral("bowl"));
  w->LayerMenu1->findChild<QAction *>(QStringLiteral("layerfunction1_f1"))->trigger();
  EXPECT_TRUE(w->RChart1->isVisible());
  EXPECT_FALSE(legend.Scale(TScaleType::sctXB).visible);
  w->LayerMenu2->findChild<QAction *>(QStringLiteral("layerfunction2_f1"))->trigger();
  EXPECT_FALSE(w->RChart1->isVisible());
}

TEST_F(OptWindowTest, ACallerOpensTheWindowAndReceivesTheChosenPoint) {
  QWidget surface;  // the response-surface window that opens it
  surface.resize(1000, 700);
  surface.show();
  TOptimizationCall call;
  Tinput_structure m = Bowl();
  m.LVars = {0, -4, -4};  // the plot's axis limits
  m.UVars = {0, 4, 4};
  call.Objectives = {m};
  call.AllModels = {m};
  call.CodingModel = Bowl("coding");
  call.Decoding = true;
  int handed = 0;
  TOptStruct received;
  QPointer<TOptimization> w = TOptimization::OpenForCaller(&surface, std::move(call), [&](const TOptStruct &job) {
    ++handed;
    received = job;
  });
  ASSERT_FALSE(w.isNull());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::Tool));
  EXPECT_EQ(w->parentWidget(), &surface);
  EXPECT_LE(w->width(), 950);
  EXPECT_LE(w->height(), 650);
  EXPECT_EQ(w->HostTag, QStringLiteral("cont3d"));
  EXPECT_EQ(w->CallerTag, QStringLiteral("cont3dbutton"));
  EXPECT_TRUE(w->RetToApp->isVisible());
  // Its own menu bar: no document commands of the main window, and Close closes this window.
  EXPECT_TRUE(w->MainMenu1->isVisible());
  for (const char *name : {"FileNewItem", "FileOpenItem", "FileExitItem"})
    if (QAction *a = w->MainMenu1->findChild<QAction *>(QLatin1String(name))) {
      EXPECT_FALSE(a->isVisible()) << name;
    }
  EXPECT_TRUE(w->Decoding->isChecked());
  EXPECT_EQ(w->CodingModel.ModelName, "coding");
  EXPECT_EQ(w->CurrentJob.lvars, (TDataVector{0, -4, -4}));
  Choose(*w, "SIMPLEX");
  w->Office97Button1Click();
  const QString pointLog = w->PointLogFile;
  QAction *close = w->MainMenu1->findChild<QAction *>(QStringLiteral("CloseItem"));
  ASSERT_NE(close, nullptr);
  close->trigger();  // "З&атвори оптимизацията" closes the window; "Върни" does the same
  EXPECT_EQ(handed, 1);
  EXPECT_NEAR(received.BestObjective, 3, 1e-3);
  EXPECT_NEAR(received.BestPoint[1], 1, 1e-2);
  EXPECT_NEAR(received.BestPoint[2], -2, 1e-2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());  // it frees itself
  EXPECT_FALSE(QFile::exists(pointLog));
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(TOptimization::OpenForCaller(&surface, TOptimizationCall{}, nullptr), nullptr);
}

TEST_F(OptWindowTest, AHiddenEngineServesTheDesignWindow) {
  TOptimizationCall call;
  call.CallerTag = QStringLiteral("DOptimal");
  call.HostTag.clear();
  call.Interactive = false;
  call.Objectives = {Bowl()};
  std::unique_ptr<TOptimization> w = TOptimization::CreateEngine(std::move(call));
  ASSERT_TRUE(w->SetupMessage().empty());
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->Stopped());
  EXPECT_EQ(w->CurrentJob.varnames[1], "temp");
  TOptStruct job = w->CurrentJob;
  job.omethd = omSCAN;
  job.nvarsteps = {0, 11, 11};
  job.varsteps = {0, 1, 1};
  job.niters = 200;
  w->Engine().ScanSearch(job);
  EXPECT_DOUBLE_EQ(job.BestObjective, 3);
  EXPECT_DOUBLE_EQ(job.BestPoint[1], 1);
  EXPECT_DOUBLE_EQ(job.BestPoint[2], -2);
  // A model set without variables is refused with the window's message.
  Tinput_structure none = Bowl();
  none.NVars = 0;
  TOptimizationCall bad;
  bad.Objectives = {none};
  EXPECT_EQ(TOptimization::CreateEngine(std::move(bad))->SetupMessage(), "Необходима е поне една променлива");
}

TEST_F(OptWindowTest, LongNamesAndPathsDoNotWidenTheWindow) {
  // The window sits on a tab of the main window: whatever it shows, its minimum width must leave
  // the main window (1024 pixels wide at the first start) its size.
  Tinput_structure m = Bowl();
  m.VarNames[1] = std::string(120, 'v');
  m.ModelName = std::string(100, 'm');
  m.ModelType = "script";  // shows the database controls
  auto w = Window({m, Bowl("second")});
  w->resize(1000, 700);
  w->show();
  w->SetDatabaseFile(QStringLiteral("/data/") + QString(150, QLatin1Char('d')) + QStringLiteral(".txt"));
  w->StatusBar1->setText(QString(250, QLatin1Char('s')));
  w->PointLogLabel->setText(QString(200, QLatin1Char('p')));
  for (QGroupBox *panel : {w->gasettings, w->gradsettings, w->dirctnsettings, w->userfilesettings, w->ReturnToTablesettings}) {
    SCOPED_TRACE(panel->objectName().toStdString());
    panel->show();
    for (int page = 0; page < w->PageControl1->count(); ++page) {
      w->PageControl1->setCurrentIndex(page);
      QCoreApplication::processEvents();
      EXPECT_LE(w->minimumSizeHint().width(), 1000) << "page " << page;
    }
    panel->hide();
  }
  EXPECT_EQ(w->Label6->text().size(), 120);  // the name is shown, only its width is not claimed
}

// A model that names the database: the note beside "Използвай данните" says the box does not
// hold; when lookups prove slower than the script the database goes off during the run, the log
// view shows why (above the point's result, with no pending-point line left) and the note says so,
// naming the database; the boxes, the window's database's, stay as they were.
TEST_F(OptWindowTest, TheDatabaseSwitchedOffDuringARunIsSaidInTheLogViewAndBesideTheBox) {
  vcl::SetDecimalSeparator('.');
  Tinput_structure m = Bowl();
  m.ModelType = "script";
  m.ScriptLanguage = "VBScript";
  m.ScriptEntry = "main";
  m.ScriptLines = TStringsVector{"Sub main()", "  ox_RESULT(1) = 2 * ox_VARS(1) + ox_VARS(2)", "End Sub"};
  m.DbFile = "slow.db";
  auto w = Window({m});
  EXPECT_TRUE(w->DBNoteLabel->isVisibleTo(w.get()));
  EXPECT_TRUE(w->DBNoteLabel->text().contains(QStringLiteral("dbfile"))) << w->DBNoteLabel->text().toStdString();
  // A script run measured below 1e-7 days: the first lookup counts as slower.
  w->Engine().EvaluationTime = 1e-9;
  {
    std::ofstream f("points.txt");
    f << "1\t3\t\r\n2\t3\t\r\n";
  }
  Choose(*w, "USERFILE");
  w->Edit8->setText(QStringLiteral("points.txt"));
  w->Office97Button1Click();
  EXPECT_FALSE(w->UseDB->isChecked());
  const QString log = w->RichEdit1->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("*** търсенето в базата данни slow.db е по-бавно от изчисляването на функцията "
                                          "bowl, затова използването й се прекратява\n    1     1.0000     3.0000")))
      << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Изчаква се"))) << log.toStdString();
  EXPECT_TRUE(w->DBNoteLabel->isVisibleTo(w.get()));
  EXPECT_TRUE(w->DBNoteLabel->text().contains(QStringLiteral("slow.db е прекратено"))) << w->DBNoteLabel->text().toStdString();
  // A new run uses the database again: the note of the earlier run goes as it starts.
  w->Engine().ResumeDatabases();
  EXPECT_FALSE(w->DBNoteLabel->text().contains(QStringLiteral("прекратено"))) << w->DBNoteLabel->text().toStdString();
  EXPECT_TRUE(w->DBNoteLabel->text().contains(QStringLiteral("dbfile"))) << w->DBNoteLabel->text().toStdString();
}

// The models of a window parsed as the data window loads them (the objective columns, then the
// columns they refer to, one parse each): each model keeps the database its own "dbfile" names
// (a referenced column's when it names none), wherever the "dbfile" line stands; the database
// field lists them all, the switches (the window's own database's) stay off, and a second name is
// no notice.
TEST_F(OptWindowTest, TheDatabasesOfSeveralModelColumns) {
  struct Case {
    const char *name;
    std::vector<std::vector<std::string>> columns;  // A, B, C...
    std::vector<int> objectives, referenced;        // 1 = A
    std::vector<std::string> own;                   // each model's database, objectives first
    std::string shown;
  };
  const std::vector<std::string> base = {"type=regression", "nvars=2", "b1=1", "b2=1"};
  auto with = [](std::vector<std::string> lines, const std::string &extra) {
    lines.push_back(extra);
    return lines;
  };
  const std::vector<Case> cases = {
      {"two objectives, the first names one", {with(base, "dbfile=runs.db"), base}, {1, 2}, {}, {"runs.db", ""}, "runs.db"},
      {"two objectives, the second names one", {base, with(base, "dbfile=runs.db")}, {1, 2}, {}, {"", "runs.db"}, "runs.db"},
      {"intvar, dbfile before the reference",
       {{"type=intvar", "nvars=2", "dbfile=runs.db", "base-model=MODEL(B)", "result=result(2)"}, base}, {1}, {2},
       {"runs.db", ""}, "runs.db"},
      {"intvar, dbfile after the reference",
       {{"type=intvar", "nvars=2", "base-model=MODEL(B)", "result=result(2)", "dbfile=runs.db"}, base}, {1}, {2},
       {"runs.db", ""}, "runs.db"},
      {"the referenced model names one",
       {{"type=intvar", "nvars=2", "base-model=MODEL(B)", "result=result(2)"}, with(base, "dbfile=base.db")}, {1}, {2},
       {"base.db", "base.db"}, "base.db"},
      {"two different names", {with(base, "dbfile=runs.db"), with(base, "dbfile=other.db")}, {1, 2}, {},
       {"runs.db", "other.db"}, "runs.db; other.db"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryModelGrid grid(6, 20);
    for (size_t i = 0; i < c.columns.size(); ++i) grid.SetColumn(static_cast<int>(i) + 1, "M" + std::to_string(i + 1), c.columns[i]);
    TModelParseContext ctx;
    auto parse = [&](const std::vector<int> &cols) {
      std::vector<Tinput_structure> out;
      for (int col : cols) {
        bool error = false;
        out.emplace_back();
        ParseModelColumn(ctx, col, grid, error, out.back());
        EXPECT_FALSE(error) << col;
      }
      return out;
    };
    std::vector<Tinput_structure> objectives = parse(c.objectives), referenced = parse(c.referenced);
    std::vector<std::string> own;
    for (const auto *list : {&objectives, &referenced})
      for (const Tinput_structure &m : *list) {
        bool named = false;
        own.push_back(TOptEngine().ModelDatabase(m, named));
      }
    std::vector<std::string> expected;  // the names, in the engine's folder
    for (const std::string &name : c.own) expected.push_back(TOptEngine().InFolder(name));
    EXPECT_EQ(own, expected);
    auto w = std::make_unique<TOptimization>();
    w->Objectives = std::move(objectives);
    w->AllModels = std::move(referenced);
    w->ApplyModelDatabases();
    EXPECT_EQ(w->Engine().DatabaseFile, "");
    EXPECT_EQ(w->DBfilename_IN_Edit->text().toStdString(), c.shown);
    EXPECT_FALSE(w->UseDB->isChecked());
    EXPECT_FALSE(w->SaveDB->isChecked());
    EXPECT_FALSE(w->RichEdit1->toPlainText().contains(QStringLiteral("различни бази данни")));
  }
}

// Script models that name different databases, run in the window over a user point file, each
// from its own script or its own database: an objective under a constraint, and two objectives.
// Each database holds the rows of its own model alone (the identity of that model in each), and
// the same file run again runs no script and takes every value from the models' own databases.
TEST_F(OptWindowTest, ScriptModelsWithDatabasesOfTheirOwnEachGetTheirOwnValues) {
  vcl::SetDecimalSeparator('.');
  // A script that takes 20 ms (one quicker than a lookup has the database switched off), counts
  // its runs in runs-<name>.txt and fills the whole result vector (one entry per model).
  auto model = [](const std::string &name, const std::string &value, const std::string &db) {
    Tinput_structure m = Bowl(name);
    m.ModelType = "script";
    m.ScriptLanguage = "VBScript";
    m.ScriptEntry = "main";
    m.ScriptLines = TStringsVector{"Sub main()", "  Set fso = CreateObject(\"Scripting.FileSystemObject\")",
                                   "  Set f = fso.OpenTextFile(\"runs-" + name + ".txt\", 8, True)", "  f.WriteLine \"run\"",
                                   "  f.Close", "  t0 = Timer", "  Do While Timer - t0 < 0.02 And Timer >= t0", "  Loop",
                                   "  ox_RESULT(1) = " + value, "  ox_RESULT(2) = 0", "End Sub"};
    m.DbFile = db;
    return m;
  };
  auto runs = [](const std::string &name) {
    std::ifstream in("runs-" + name + ".txt");
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  };
  const Tinput_structure mA = model("mA", "ox_VARS(1) + ox_VARS(2)", "dbA.txt");
  Tinput_structure mB = model("mB", "1000 + ox_VARS(1) * ox_VARS(2)", "dbB.txt");
  mB.Constraints = TStringsVector{"<=2000"};
  const Tinput_structure mC = model("mC", "100 + ox_VARS(1)", "dbC.txt");
  struct Case {
    const char *name;
    std::vector<Tinput_structure> objectives, constraints;
    TDataMatrix objectiveValues, constraintValues;  // per point of the file
  };
  const std::vector<Case> cases = {
      {"objective under a constraint", {mA}, {mB}, {{3.5}, {8}, {4}}, {{1002.5}, {1015}, {1004}}},
      {"two objectives", {mA, mC}, {}, {{3.5, 101}, {8, 103}, {4, 102}}, {{}, {}, {}}},
  };
  {
    std::ofstream f("three.txt");
    f << "1\t2.5\t\r\n3\t5\t\r\n2\t2\t\r\n";
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *f : {"dbA.txt", "dbB.txt", "dbC.txt", "runs-mA.txt", "runs-mB.txt", "runs-mC.txt"}) std::remove(f);
    auto w = std::make_unique<TOptimization>();
    w->Objectives = c.objectives;
    w->ConstraintModels = c.constraints;
    w->Interactive = true;
    w->FormActivate();
    EXPECT_EQ(w->DBfilename_IN_Edit->text().toStdString(),
              c.constraints.empty() ? "dbA.txt; dbC.txt" : "dbA.txt; dbB.txt");
    Choose(*w, "USERFILE");
    w->Edit8->setText(QStringLiteral("three.txt"));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      w->Office97Button1Click();
      ASSERT_EQ(w->UserFileJob.ObjectiveHistory.size(), 3u);
      EXPECT_EQ(w->UserFileJob.ObjectiveHistory, c.objectiveValues);
      EXPECT_EQ(w->UserFileJob.ConstraintHistory, c.constraintValues);
      // The closing report evaluates the best point again, from the databases.
      for (const Tinput_structure *m : std::initializer_list<const Tinput_structure *>{&mA, &mB, &mC}) {
        const bool used = std::any_of(c.objectives.begin(), c.objectives.end(), [&](const Tinput_structure &o) { return o.ModelName == m->ModelName; }) ||
                          std::any_of(c.constraints.begin(), c.constraints.end(), [&](const Tinput_structure &o) { return o.ModelName == m->ModelName; });
        EXPECT_EQ(runs(m->ModelName), used ? 3 : 0) << m->ModelName;
        TDataMatrix rows;
        int status = 0;
        if (!used) {
          EXPECT_FALSE(std::ifstream(m->DbFile).good()) << m->DbFile;
          continue;
        }
        ReadNumericLines(m->DbFile, -1, -1, status, rows);
        ASSERT_EQ(rows.size(), 3u) << m->DbFile;
        for (const TDataVector &row : rows) {
          ASSERT_EQ(row.size(), 6u);
          EXPECT_EQ(row[2], kDatabaseRowMark);
          EXPECT_EQ(row[3], ModelIdentity(*m)) << m->DbFile;
        }
      }
    }
    EXPECT_TRUE(w->RichEdit1->toPlainText().contains(QStringLiteral("*** взето от dbA.txt"))) << w->RichEdit1->toPlainText().toStdString();
  }
}

// A script model whose "dbfile" names the evaluation database: the window shows it, with the note
// that it is used whatever the boxes say; with both boxes off (they are the window's own
// database's) a point of the user file given twice runs the script once (the closing report's
// evaluation of the best point runs nothing either), the second point's log line names the
// database, and the boxes stay off. The script takes at least 20 ms, as a script that is worth a
// database does (one quicker than a lookup has the database switched off).
TEST_F(OptWindowTest, TheModelsOwnDatabaseAnswersARepeatedPointWithTheBoxesOff) {
  vcl::SetDecimalSeparator('.');
  Tinput_structure m = Bowl();
  m.ModelType = "script";
  m.ScriptLanguage = "VBScript";
  m.ScriptEntry = "main";
  m.ScriptLines = TStringsVector{"Sub main()", "  Set fso = CreateObject(\"Scripting.FileSystemObject\")",
                                 "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)", "  f.WriteLine \"run\"",
                                 "  f.Close", "  t0 = Timer", "  Do While Timer - t0 < 0.02 And Timer >= t0", "  Loop",
                                 "  ox_RESULT(1) = 2 * ox_VARS(1) + ox_VARS(2)", "End Sub"};
  m.DbFile = "runs.db";
  auto w = Window({m});
  EXPECT_EQ(w->DBfilename_IN_Edit->text(), QStringLiteral("runs.db"));
  EXPECT_FALSE(w->UseDB->isChecked());
  EXPECT_FALSE(w->SaveDB->isChecked());
  EXPECT_TRUE(w->DBNoteLabel->text().contains(QStringLiteral("dbfile"))) << w->DBNoteLabel->text().toStdString();
  {
    std::ofstream f("twice.txt");
    f << "1\t3\t\r\n1\t3\t\r\n";
  }
  Choose(*w, "USERFILE");
  w->Edit8->setText(QStringLiteral("twice.txt"));
  w->Office97Button1Click();
  EXPECT_FALSE(w->UseDB->isChecked());
  EXPECT_FALSE(w->SaveDB->isChecked());
  EXPECT_EQ(w->UserFileJob.PointHistory.size(), 2u);
  std::ifstream runs("runs.txt");
  int count = 0;
  for (std::string line; std::getline(runs, line);) ++count;
  EXPECT_EQ(count, 1);
  const QString log = w->RichEdit1->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("    2     1.0000     3.0000   Да     5.0000          5  *** взето от runs.db; време за търсене: ")))
      << log.toStdString();
}

// "Стоп" pressed while a script model runs ends the script there, whatever it is doing: a
// VBScript loop or a JScript one (whose worker is ended). The script never ends by itself: it
// wrote RESULT(1) and RESULT(2) = 1, then loops; the press comes from the events the window lets
// through while it runs, once RESULT(2) shows that the script is in its loop. The window answers
// meanwhile, the point has no value (nothing of what the script wrote counts, nothing is stored)
// and the run ends as stopped.
TEST_F(OptWindowTest, StopEndsARunningScriptModel) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    const char *language;
    TStringsVector lines;
  };
  const Case cases[] = {
      {"VBScript", {"Sub main()", "  ox_RESULT(1) = 5", "  ox_RESULT(2) = 1", "  Do", "    x = x + 1", "  Loop", "End Sub"}},
      {"JScript", {"function main() {", "  ox_RESULT(1, 5);", "  ox_RESULT(2, 1);", "  for (;;) {}", "}"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    std::remove("stop.db");
    Tinput_structure m = Bowl();
    m.ModelType = "script";
    m.ScriptLanguage = c.language;
    m.ScriptEntry = "main";
    m.ScriptLines = c.lines;
    m.DbFile = "stop.db";
    auto w = Window({m});
    w->show();
    Choose(*w, "RND");
    w->Edit5->setText(QStringLiteral("5"));
    w->Edit5Change();
    // The page shown while the script runs: the window takes the user's clicks meanwhile.
    bool pressed = false, pageChanged = false;
    QTimer press;
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, w.get(), [&] {
      const TDataVector &result = w->Engine().Host->Result;
      if (pressed || !w->Running || result.size() < 2 || result[1] != 1) return;
      pressed = true;
      w->PageControl1->setCurrentIndex(2);
      pageChanged = w->PageControl1->currentIndex() == 2;
      ASSERT_EQ(w->Office97Button5->text(), QStringLiteral("Стоп"));
      QTest::mouseClick(w->Office97Button5, Qt::LeftButton);
    });
    press.start();
    w->Office97Button1Click();
    press.stop();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(pageChanged);
    EXPECT_FALSE(w->Running);
    EXPECT_EQ(LastLine(*w), "Оптимизацията е прекъсната от потребителя!");
    EXPECT_EQ(w->Office97Button5->text(), QStringLiteral("Оптимизирай !"));
    ASSERT_FALSE(w->Steps.empty());
    EXPECT_TRUE(w->Steps[0].ObjectiveHistory.empty());
    const QString log = w->RichEdit1->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("  *** изчислението е спряно"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("грешка в скрипта"))) << log.toStdString();
    EXPECT_FALSE(std::ifstream("stop.db").good()) << oxtest::ReadFile("stop.db");
    // RESULT holds nothing of the stopped run.
    EXPECT_EQ(w->Engine().Host->Result, (TDataVector{MissingValue}));
  }
}
