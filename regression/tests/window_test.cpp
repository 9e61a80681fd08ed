// The regression window offscreen: Start's refusals and defaults, the settings page's checks and
// edits, the order menu, the graph choices of an exactly fitted model, a run asked for while the
// selection runs (queued), "Стоп !" during the selection, and save failures reported.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "SysUtils.h"
#include "msgbox.h"
#include "oxmat.h"
#include "oxtest.h"
#include "regr.h"
#include "shellhost.h"
#include "reportview.h"

namespace {

class Host : public IShellHost {
public:
  std::vector<std::vector<std::string>> models;
  void DisableAllButtons() override {}
  void BindButton(TShellButton, const QString &, QObject *, std::function<void()>) override {}
  void SetHelpPage(const QString &) override {}
  void CloseActiveTab(int) override {}
  void RunCommand(TShellCommand) override {}
  vcl::TIniFile *IniFile() override { return nullptr; }
  IDataWriteTarget *CurrentDataWindow() override { return nullptr; }
  bool HandOffModel(const std::vector<std::string> &lines) override {
    models.push_back(lines);
    return true;
  }
};

// y, x1, x2 (and an attribute) of n rows: y = 2 + x1 - 0.5 x2 + a small pattern.
std::shared_ptr<oxgrid::GridData> Grid(int n) {
  auto g = std::make_shared<oxgrid::GridData>(6, n + 3, 1, 1);
  g->SetCell(1, 0, "y;n;n;");
  g->SetCell(2, 0, "x1;n;n;");
  g->SetCell(3, 0, "x2;n;n;");
  g->SetCell(4, 0, "Партида;p;d;A;B");
  for (int r = 1; r <= n; ++r) {
    const double x1 = r % 7, x2 = (r * 3) % 5;
    g->SetCell(1, r, vcl::FloatToStr(2 + x1 - 0.5 * x2 + 0.1 * ((r * 13) % 4)));
    g->SetCell(2, r, vcl::FloatToStr(x1));
    g->SetCell(3, r, vcl::FloatToStr(x2));
    g->SetCell(4, r, r % 2 ? "A" : "B");
  }
  return g;
}

class RegrWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    vcl::SetDecimalSeparator('.');
    previous = SetShellHost(&host);
    SetMessageHandler([this](const TMessageRequest &r) {
      messages.push_back(r.Text);
      return static_cast<int>(mrOk);
    });
  }
  void TearDown() override {
    SetMessageHandler({});
    SetShellHost(previous);
  }
  std::unique_ptr<TRegres> Window(int rows, int attributes = 1) {
    auto w = std::make_unique<TRegres>();
    w->resize(900, 650);
    w->AnalysisGrid = Grid(rows);
    w->DataColumns = {0, 1};
    w->SubgroupColumns = {0, 2, 3};
    w->AttributeColumns = {0};
    for (int i = 0; i < attributes; ++i) w->AttributeColumns.push_back(4);
    w->DataCount = 1;
    w->SubgroupCount = 2;
    w->AttributeCount = attributes;
    w->show();
    w->Start();
    return w;
  }
  Host host;
  IShellHost *previous = nullptr;
  QStringList messages;
};

} // namespace

TEST_F(RegrWindowTest, StartRefusesUnsuitableColumnsWithoutDeletingItself) {
  struct Case {
    int data, sub, attributes;
  };
  for (const Case c : {Case{2, 2, 0}, Case{1, 0, 0}, Case{1, 2, 11}}) {
    auto *w = new TRegres;
    QPointer<TRegres> guard(w);
    w->AnalysisGrid = Grid(10);
    w->DataColumns = {0, 1, 1};
    w->SubgroupColumns = {0, 2, 3};
    w->AttributeColumns = std::vector<int>(12, 4);
    w->DataCount = c.data;
    w->SubgroupCount = c.sub;
    w->AttributeCount = c.attributes;
    w->Start();
    EXPECT_FALSE(guard.isNull()) << "still alive inside Start";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << c.data << " " << c.sub << " " << c.attributes;
  }
}

TEST_F(RegrWindowTest, StartDefaultsAndInstantRecomputeBelow800Rows) {
  auto small = Window(30);
  EXPECT_TRUE(small->InstCalc->isChecked());
  EXPECT_EQ(small->ComboBox1->currentIndex(), 1);
  EXPECT_EQ(small->ComboBox3->currentIndex(), 1);
  EXPECT_FALSE(small->AutoRegSelection->isChecked());
  EXPECT_EQ(small->memo2->toPlainText().trimmed(), "*** Моля, изберете кои коефициенти да участват в модела.");
  auto large = Window(800);
  EXPECT_FALSE(large->InstCalc->isChecked());
  // Without InstCalc a change of the lists waits for "Изчисли !".
  large->ListBox2->setCurrentRow(0);
  large->Button4Click();
  EXPECT_EQ(large->Model.names, (std::vector<std::string>{"b0"}));
  EXPECT_FALSE(large->Model.fitted);
  large->Button1Click();
  EXPECT_TRUE(large->Model.fitted);
}

TEST_F(RegrWindowTest, SettingsPageChecksAndEdits) {
  auto w = Window(30);
  w->PageControl2->setCurrentIndex(2);
  w->Edit2->setText("1");
  w->Edit3->setText("0");
  w->PageControl2->setCurrentIndex(0);
  EXPECT_EQ(w->PageControl2->currentIndex(), 2);
  EXPECT_EQ(messages, (QStringList{"Стойността на Alpha T трябва да е 0 < AlphaT < 1",
                                   "Стойността на Alpha F трябва да е 0 < AlphaF < 1"}));
  // Edits: the first "," becomes "."; a text that is no number becomes "0".
  struct Case {
    const char *typed, *left;
  };
  for (const Case c : {Case{"0,1", "0.1"}, Case{".", "0"}, Case{"0,0,5", "0"}}) {
    w->Edit3->setText(QString::fromUtf8(c.typed));
    emit w->Edit3->editingFinished();
    EXPECT_EQ(w->Edit3->text(), QString::fromUtf8(c.left)) << c.typed;
  }
  w->Edit2->setText("0.05");
  w->Edit3->setText("0.05");
  messages.clear();
  w->PageControl2->setCurrentIndex(1);
  EXPECT_EQ(w->PageControl2->currentIndex(), 1);
  EXPECT_TRUE(messages.isEmpty());
  // Regularisation edit and the excluding codings.
  w->RegularizationfactorCheckbox->click();
  EXPECT_EQ(w->Regularizationfactor->text(), "0.000001");
  w->Standartization->click();
  w->Normalization->click();
  EXPECT_FALSE(w->Standartization->isChecked());
}

TEST_F(RegrWindowTest, OrderMenuKeepsChosenTermsAndMixturesDropB0) {
  auto w = Window(30);
  w->ListBox2->setCurrentRow(4);  // b1,2 (b0, b1, b2, b1,1, b1,2, ...)
  ASSERT_EQ(w->ListBox2->currentItem()->text(), "b1,2");
  w->ListBox2->currentItem()->setSelected(true);
  w->Button4Click();
  w->OrderClick(1, false);  // "1ва степен + b0"
  EXPECT_EQ(w->Model.names, (std::vector<std::string>{"b0", "b1", "b2", "b1,2"}));
  w->MixturesCheckBox->click();
  EXPECT_EQ(w->OrderItems[0]->text(), "1ва степен");
  EXPECT_NE(w->ListBox2->item(0)->text(), "b0");
  w->Button3Click();
  w->OrderClick(1, false);
  EXPECT_EQ(w->Model.names, (std::vector<std::string>{"b1", "b2"}));
}

TEST_F(RegrWindowTest, ExactlyFittedModelLeavesOnlyTheEffectGraphs) {
  auto w = Window(4, 0);
  w->OrderClick(1, false);
  w->ListBox2->setCurrentRow(3);  // b1,1
  w->ListBox2->currentItem()->setSelected(true);
  w->Button4Click();
  ASSERT_EQ(w->Model.names.size(), 4u);
  ASSERT_TRUE(w->LastRun.noResidualStats);
  EXPECT_EQ(w->ComboBox4->count(), 2);
  EXPECT_EQ(w->ComboBox4->itemText(0), "Нормална графика на ефектите");
  EXPECT_TRUE(w->ShowStRes->isHidden());
}

TEST_F(RegrWindowTest, ComputeAskedDuringTheSelectionIsQueuedAndStopEndsIt) {
  auto w = Window(60);
  w->OrderClick(2, false);
  w->AutoRegSelection->setChecked(true);
  // "Изчисли !" pressed while the selection lets events through: queued, made afterwards.
  int clicks = 0;
  QTimer::singleShot(0, w.get(), [&] {
    ++clicks;
    EXPECT_TRUE(w->Running);
    w->Button1Click();
    EXPECT_TRUE(w->RunPending);
  });
  w->Button1Click();
  EXPECT_EQ(clicks, 1);
  for (int i = 0; i < 20 && (w->Running || w->RunPending); ++i) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->Running);
  EXPECT_TRUE(w->HasSelection);
  EXPECT_EQ(w->memo2->toPlainText().count("СТЪПКОВА РЕГРЕСИЯ"), 1);
  // "Стоп !" during the selection: no final model, no result button.
  QTimer::singleShot(0, w.get(), [&] { w->Button6Click(); });
  w->Button1Click();
  EXPECT_FALSE(w->HasSelection);
  EXPECT_TRUE(w->AutoSelResults->isHidden());
  EXPECT_FALSE(w->memo2->toPlainText().contains("*** Окончателен модел:"));
  // The next run asked for starts afresh.
  w->Button1Click();
  EXPECT_TRUE(w->HasSelection);
}

TEST_F(RegrWindowTest, HandOffAndFailedSavesAreReported) {
  auto w = Window(30);
  w->OrderClick(1, false);
  w->SaveToTableClick();
  ASSERT_EQ(host.models.size(), 1u);
  EXPECT_EQ(host.models[0][0], "Type = Regression");
  EXPECT_EQ(host.models[0][2], "nvars = 2");
  // A folder that does not exist: the save fails and says so; the terms stay.
  w->ChooseSaveFile = [](const QString &, const QString &, const QString &, const QString &) {
    return QStringLiteral("no/such/folder/model");
  };
  w->SpeedButton1Click();
  w->SavetotextfileClick();
  EXPECT_EQ(messages.count("Възникна грешка при запис в указания файл."), 2);
  EXPECT_EQ(w->Model.names.size(), 3u);
  // Without a host that takes models the user hears it.
  SetShellHost(nullptr);
  w->SaveToTableClick();
  EXPECT_TRUE(messages.back().startsWith("Моделът не може да бъде пренесен в таблицата"));
  SetShellHost(&host);
}

// "Запиши във файл": ".model.txt" completes a name once, also one typed with the ".txt" of a
// text file; the file carries each coefficient with the digits that read back as the fit's.
TEST_F(RegrWindowTest, TemplateSaveNamesTheFileOnceAndCarriesTheCoefficientsWhole) {
  auto w = Window(30);
  w->OrderClick(1, false);
  ASSERT_TRUE(w->Model.fitted);
  const std::pair<const char *, const char *> names[] = {
      {"model", "model.model.txt"}, {"plan.txt", "plan.model.txt"}, {"Plan.TXT", "Plan.model.txt"},
      {"fit.model.txt", "fit.model.txt"}};
  for (const auto &[typed, written] : names) {
    w->ChooseSaveFile = [typed = typed](const QString &, const QString &, const QString &, const QString &) {
      return QString::fromUtf8(typed);
    };
    w->SpeedButton1Click();
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(written))) << typed;
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(written) + ".model.txt")) << typed;
  }
  const std::string text = oxtest::ReadFile("model.model.txt");
  for (size_t j = 0; j < w->Model.names.size(); ++j) {
    const std::string head = "\r\n" + w->Model.names[j] + " = ";
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << w->Model.names[j];
    const size_t from = at + head.size();
    const std::string value = text.substr(from, text.find('\r', from) - from);
    EXPECT_EQ(static_cast<double>(StrToFloatAny(value)), w->Model.values[j]) << value;
  }
}

// "Смеси" declares the model a mixture: components typed with three decimals (a third as 0.333
// and 0.666, which miss 1 by 1e-3) give a model without "b0" that is fitted through the origin
// until the box is ticked, and the centred analysis with it; with no mixture variable checked
// there is no mixture.
TEST_F(RegrWindowTest, MixturesBoxGivesTheCentredAnalysis) {
  auto g = std::make_shared<oxgrid::GridData>(4, 13, 1, 1);
  g->SetCell(1, 0, "y;n;n;");
  g->SetCell(2, 0, "x1;n;n;");
  g->SetCell(3, 0, "x2;n;n;");
  const char *x1[] = {"1", "0", "0.5", "0.333", "0.666", "1", "0", "0.5", "0.333", "0.666", "0.5", "1"};
  const char *x2[] = {"0", "1", "0.5", "0.666", "0.333", "0", "1", "0.5", "0.666", "0.333", "0.5", "0"};
  const char *y[] = {"11", "9.4", "16.4", "15.2", "16.9", "10.3", "11.8", "8.9", "16.1", "14.8", "17.1", "9.9"};
  for (int r = 1; r <= 12; ++r) {
    g->SetCell(1, r, y[r - 1]);
    g->SetCell(2, r, x1[r - 1]);
    g->SetCell(3, r, x2[r - 1]);
  }
  auto open = [&g] {
    auto w = std::make_unique<TRegres>();
    w->AnalysisGrid = g;
    w->DataColumns = {0, 1};
    w->SubgroupColumns = {0, 2, 3};
    w->AttributeColumns = {0};
    w->DataCount = 1;
    w->SubgroupCount = 2;
    w->AttributeCount = 0;
    w->Start();
    return w;
  };
  auto w = open();
  w->Model.Assign({"b1", "b2", "b1,2"});
  w->Button1Click();
  ASSERT_EQ(w->LastRun.status, RegrStatus::Ok) << w->LastRun.message;
  EXPECT_EQ(w->LastRun.dft, 12);
  EXPECT_EQ(w->LastRun.dfr, 3);
  w->MixturesCheckBox->click();
  w->Button1Click();
  EXPECT_EQ(w->LastRun.dft, 11);
  EXPECT_EQ(w->LastRun.dfr, 2);
  for (int i = 0; i < w->CheckListEdit1->count(); ++i) w->CheckListEdit1->item(i)->setCheckState(Qt::Unchecked);
  w->Model.Assign({"b1", "b2", "b1,2"});
  w->Button1Click();
  EXPECT_EQ(w->LastRun.dft, 12);
  // A template with the model column's "mixvars" line declares the mixture too.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("mix.model.txt"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mix.model.txt\r\nType = Regression\r\nnvars = 2\r\nb1 = \r\nb2 = \r\nb1,2 = \r\nmixvars = 1;2\r\n");
  }
  auto t = open();
  t->ChooseOpenFile = [&path](const QString &, const QString &) { return path; };
  t->SpeedButton2Click();
  EXPECT_TRUE(t->MixturesCheckBox->isChecked());
  EXPECT_EQ(t->Model.names, (std::vector<std::string>{"b1", "b2", "b1,2"}));
  ASSERT_EQ(t->LastRun.status, RegrStatus::Ok) << t->LastRun.message;
  EXPECT_EQ(t->LastRun.dft, 11);
}
