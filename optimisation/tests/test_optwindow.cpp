// The optimisation window offscreen: set-up, runs of every method, step sequences, stop, charts.
#include "optwindow.h"
#include "opttestmodels.h"

#include "CodeDecode.h"
#include "RChart.h"
#include "msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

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
    w->Engine().ClockSeed = [] { return 0.5; };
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
    ASSERT_EQ(w->Steps.size(), 1u);
    EXPECT_EQ(w->Steps[0].MethodCode, c.code);
    EXPECT_LT(w->CurrentJob.BestObjective, 3 + c.tolerance);
    EXPECT_GE(w->CurrentJob.BestObjective, 3 - 1e-9);
    EXPECT_GT(w->Steps[0].ObjectiveHistory.size(), 1u);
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
