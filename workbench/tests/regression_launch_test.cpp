// The regression window from the user's side: the regression command of the data window opens it
// on its own tab; terms are chosen through the order menu and fitted at once; a level of the
// attribute leaves the fit; a stepwise selection runs; the graphs draw; the model is saved as a
// template and read back; handed to the table it becomes a model column that the model parser
// reads into the same predictions, and the optimisation engine finds the fitted surface's minimum.
#include "shell_fixture.h"

#include "optwindow.h"

#include "Optimization.h"
#include "dataformunit.h"
#include "modelhandoff.h"
#include "modelload.h"
#include "optsetup.h"
#include "regr.h"
#include "reportview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using RegressionLaunch = DataTabTest;

// y = 1 + (x1 - 2)² + 2(x2 - 1)² + a small deterministic noise on a 5 x 5 grid, twice (shifts a
// and b, the b rows shifted by 0.3 in y).
void FillTable(ox::TDataTable &t) {
  t.ColumnDescriptors[1] = "Добив;n;d;";
  t.ColumnDescriptors[2] = "Температура;n;d;";
  t.ColumnDescriptors[3] = "Налягане;n;d;";
  t.ColumnDescriptors[4] = "Смяна;p;d;a;b";
  int row = 2;
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        const double x1 = i, x2 = 0.5 * j;
        const double y = 1 + (x1 - 2) * (x1 - 2) + 2 * (x2 - 1) * (x2 - 1) + 0.01 * ((row * 7) % 5 - 2) + 0.3 * s;
        t.Odata.SetCell(1, row, vcl::FloatToStr(y));
        t.Odata.SetCell(2, row, vcl::FloatToStr(x1));
        t.Odata.SetCell(3, row, vcl::FloatToStr(x2));
        t.Odata.SetCell(4, row, s == 0 ? "a" : "b");
        ++row;
      }
  t.ShowNames();
  t.RefreshUsedRange();
}

bool ReportHas(TRegres *w, const QString &text) { return w->memo2->toPlainText().contains(text); }

} // namespace

TEST_F(RegressionLaunch, CommandToFitSelectionGraphsFilesAndHandOff) {
  vcl::SetDecimalSeparator('.');
  FillTable(d->Table());
  d->SelectColumnsHook = [](const std::string &key, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    EXPECT_EQ(key, "regression");
    a = {4}, b = {1}, c = {2, 3};
    na = 1, nb = 1, nc = 2;
  };
  QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("regression");
  ASSERT_FALSE(launched.isNull());
  auto *w = qobject_cast<TRegres *>(launched.data());
  ASSERT_NE(w, nullptr) << "the regression command opens the regression window";
  QTabWidget *tabs = main->MainPageControl;
  EXPECT_TRUE(tabs->tabText(tabs->count() - 1).endsWith(QStringLiteral("Регресия - 1")));
  EXPECT_TRUE(w->Ready);
  EXPECT_TRUE(w->InstCalc->isChecked());  // 50 rows
  EXPECT_TRUE(ReportHas(w, QStringLiteral("*** Моля, изберете кои коефициенти да участват в модела.")));
  EXPECT_EQ(w->ListBox2->item(0)->text(), "b0");
  EXPECT_EQ(w->ComboBox4->count(), 8);  // six graphs and one per input

  // "1ва и 2ра степен + b0": the full quadratic model, fitted at once; the product's coefficient
  // is 0 on this symmetric grid and leaves the model.
  w->OrderClick(2, false);
  EXPECT_EQ(w->Model.names, (std::vector<std::string>{"b0", "b1", "b2", "b1,1", "b2,2"}));
  ASSERT_TRUE(w->Model.fitted);
  EXPECT_EQ(w->LastRun.data->n, 50);
  EXPECT_TRUE(ReportHas(w, QStringLiteral("Наблюдения: 50")));
  EXPECT_TRUE(ReportHas(w, QStringLiteral("*** Коефициента b1,2  има нулева стойност и е изключен от модела")));
  EXPECT_EQ(w->StatusPanel->text(), "Структурата на модела е променена");
  EXPECT_NEAR(w->Model.values[3], 1.0, 0.01);  // the coefficient of x1² (R: 1.000000)
  EXPECT_TRUE(w->ListBox3->item(3)->text().startsWith(QStringLiteral("b1,1 = ")));

  // Leaving out shift b refits on the 25 rows of shift a.
  QTreeWidgetItem *levelB = w->TreeView1->topLevelItem(0)->child(1);
  levelB->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(w->LastRun.data->n, 25);
  EXPECT_EQ(w->StatusPanel->text(), QStringLiteral("Готово"));  // the window's language
  EXPECT_TRUE(ReportHas(w, QStringLiteral("Смяна : a; ")));
  levelB->setCheckState(0, Qt::Checked);
  EXPECT_EQ(w->LastRun.data->n, 50);

  // Stepwise selection keeps every term of the surface (each F above a thousand at its step).
  w->AutoRegSelection->setChecked(true);
  w->Button1Click();
  EXPECT_TRUE(ReportHas(w, QStringLiteral("СТЪПКОВА РЕГРЕСИЯ")));
  ASSERT_TRUE(w->HasSelection);
  EXPECT_FALSE(w->AutoSelResults->isHidden());
  EXPECT_EQ(SortTermNames(w->LastSelection.names), (std::vector<std::string>{"b0", "b1", "b2", "b1,1", "b2,2"}));
  EXPECT_EQ(w->Label7->text(), "Максимален модел");
  w->AutoSelResultsClick();  // "Запиши в 'Максимален модел'"
  EXPECT_EQ(w->Model.names, w->LastSelection.names);
  w->AutoRegSelection->setChecked(false);
  // Standardised, (x1 - 2)² has no linear part: b1 comes out 0 and leaves. The hand-off below
  // carries the coding.
  w->Standartization->setChecked(true);
  w->Button1Click();
  ASSERT_TRUE(w->Model.fitted);
  EXPECT_FALSE(w->Model.Contains("b1"));

  // The graph page draws the chosen graph; the effect graph needs no residuals.
  w->PageControl2->setCurrentIndex(1);
  ASSERT_FALSE(w->Image1->Picture.isNull());
  const QImage first = w->Image1->Picture.copy();
  w->ComboBox4->setCurrentIndex(1);
  w->ComboBox4Change();
  EXPECT_NE(w->Image1->Picture, first);
  w->PageControl2->setCurrentIndex(0);

  // Template saved and read back: the same terms.
  w->ChooseSaveFile = [](const QString &title, const QString &, const QString &, const QString &) {
    EXPECT_EQ(title, "Запис на модел");
    return QStringLiteral("quadratic");
  };
  w->SpeedButton1Click();
  ASSERT_TRUE(QFile::exists(QStringLiteral("quadratic.model.txt")));
  const std::vector<std::string> chosen = SortTermNames(w->Model.names);
  w->Button3Click();  // "Изтрий всичко"
  EXPECT_TRUE(w->Model.names.empty());
  w->ChooseOpenFile = [](const QString &, const QString &) { return QStringLiteral("quadratic.model.txt"); };
  w->SpeedButton2Click();
  EXPECT_EQ(w->Model.names, chosen);
  ASSERT_TRUE(w->Model.fitted);
  // A file that is no model leaves the terms as they were.
  oxtest::WriteFile("notes.txt", "bread = 2\r\nbutter\r\n");
  w->ChooseOpenFile = [](const QString &, const QString &) { return QStringLiteral("notes.txt"); };
  messages.clear();
  w->SpeedButton2Click();
  EXPECT_TRUE(messages.contains(QStringLiteral("Този файл не съдържа AMBER&SLATE-модел")));
  EXPECT_EQ(w->Model.names, chosen);
  // A name the window completes (".model.txt") is replaced only when the user agrees, asked by
  // name (declined here).
  oxtest::WriteFile("quadratic.model.txt", "mine");
  messages.clear();
  w->SpeedButton1Click();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Файлът quadratic.model.txt вече съществува.\nЖелаете ли да го замените?")});
  EXPECT_EQ(oxtest::ReadFile("quadratic.model.txt"), "mine");

  // "Пренеси в таблицата": the model column appears when the data tab is active again.
  w->SaveToTableClick();
  EXPECT_FALSE(ox::TModelHandoffQueue::Instance().Empty());
  tabs->setCurrentIndex(1);
  main->MainPageControlChange();
  ASSERT_TRUE(WaitUntil([&] { return d->Table().Odata.Cell(5, 1) == "regression1"; }));
  EXPECT_EQ(d->Table().ColumnDescriptors[5], "regression1;m;");
  EXPECT_EQ(d->Table().Odata.Cell(5, 4), "coded = 3");

  // The column carries the coefficients of the list, each with the digits that read back as it.
  for (int j = 0; j < w->ListBox3->count(); ++j) {
    const std::string name = w->Model.names[static_cast<size_t>(j)];
    EXPECT_TRUE(w->ListBox3->item(j)->text().startsWith(QString::fromStdString(name + " = "))) << j;
    EXPECT_EQ(d->Table().Odata.Cell(5, 5 + j), name + " = " + FloatToStrExact(w->Model.values[static_cast<size_t>(j)])) << j;
  }

  // Parsed back as a model column, the model predicts what the fit predicted.
  TModelParseContext ctx;
  ox::TInpStrResult models = ox::LoadInpStr(d->Table(), {5}, {}, ctx);
  ASSERT_FALSE(models.Error) << (models.Messages.empty() ? "" : models.Messages.front());
  ASSERT_EQ(models.Objectives.size(), 1u);
  const Tinput_structure &m = models.Objectives.front();
  EXPECT_EQ(m.NVars, 2);
  ASSERT_TRUE(w);
  TOptEngine engine;
  const RegrData &data = *w->LastRun.data;
  for (int i = 0; i < data.n; ++i) {
    const double x1 = data.x[static_cast<size_t>(2 * i)] * data.inputStdDev[0] + data.inputMean[0];
    const double x2 = data.x[static_cast<size_t>(2 * i + 1)] * data.inputStdDev[1] + data.inputMean[1];
    const double v = engine.EvaluateModel(m, {}, {0, x1, x2});
    EXPECT_NEAR(v, w->LastRun.predicted[static_cast<size_t>(i)], 1e-10) << "row " << i + 1;
  }

  // Optimised by the engine (the optimisation window's job): the minimum near (2, 1).
  engine.ObjectiveModels = {m};
  TOptStruct job;
  job.nvars = 2;
  job.vars = {0, 0.5, 0.5};
  job.lvars = {0, m.LVars[1], m.LVars[2]};
  job.uvars = {0, m.UVars[1], m.UVars[2]};
  job.constants = {0, 0, 0};
  job.LevelLists.assign(2, TDataVector{});
  job.omethd = omSIMPLEX;
  job.niters = 5000;
  job.ObjectiveCount = 1;
  job.BestValue = kNoBestValue;
  job.BestObjective = kNoBestValue;
  engine.Optimize(job);
  EXPECT_NEAR(job.vars[1], 2, 0.05);
  EXPECT_NEAR(job.vars[2], 1, 0.05);
  EXPECT_NEAR(job.BestObjective, engine.EvaluateModel(m, {}, {0, 2, 1}), 0.01);

  // The same from the user's side: the optimisation command on the handed-off column, SIMPLEX.
  d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    a = {5}, b = {}, c = {};
    na = 1, nb = 0, nc = 0;
  };
  QPointer<TAnalysisWindow> optimLaunched = d->OptimButtonClick();
  ASSERT_FALSE(optimLaunched.isNull()) << messages.join(QStringLiteral(" / ")).toStdString();
  auto *optim = qobject_cast<TOptimization *>(optimLaunched.data());
  ASSERT_NE(optim, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  optim->FormActivate();
  ASSERT_EQ(optim->CurrentJob.nvars, 2);
  for (int i = 0; i < optim->ComboBox1->count(); ++i)
    if (optim->ComboBox1->itemText(i).contains(QStringLiteral("(SIMPLEX)"))) optim->ComboBox1->setCurrentIndex(i);
  optim->ComboBox1Change();
  optim->Office97Button1Click();
  EXPECT_NEAR(optim->CurrentJob.BestPoint[1], 2, 0.05);
  EXPECT_NEAR(optim->CurrentJob.BestPoint[2], 1, 0.05);
  EXPECT_NEAR(optim->CurrentJob.BestObjective, engine.EvaluateModel(m, {}, {0, 2, 1}), 0.01);

  // Closing the data tab frees the regression window with it.
  delete tabs->widget(1);
  EXPECT_TRUE(WaitUntil([&] { return launched.isNull(); }));
}

// A mixture in percent (components in 10..50, 20..40 and 30..50, every row adding up to 100)
// fitted with "Смеси" as a Scheffé quadratic, natural, standardised and normed: the components
// stay in their units under a coding, the model column carries the mixture's total ("mixture =
// 100") beside its components, the parsed model predicts what the fit predicted, and the
// optimisation engine (the window's set-up and its default method for a mixture) finds a
// feasible optimum: components within their bounds that add up to 100, at the fitted surface's
// minimum over the region (an exhaustive grid of step 0.25).
TEST_F(RegressionLaunch, PercentMixtureHandedOnIsOptimisedWithItsTotal) {
  vcl::SetDecimalSeparator('.');
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "Якост;n;d;";
  t.ColumnDescriptors[2] = "A;n;d;";
  t.ColumnDescriptors[3] = "B;n;d;";
  t.ColumnDescriptors[4] = "C;n;d;";
  int row = 2;
  for (int a = 10; a <= 50; a += 5)
    for (int b = 20; b <= 40; b += 5) {
      const int c = 100 - a - b;
      if (c < 30 || c > 50) continue;
      const double y = ((a - 25) * (a - 25) + (b - 30) * (b - 30) + (c - 45) * (c - 45)) / 100.0 +
                       0.01 * ((row * 7) % 5 - 2);
      t.Odata.SetCell(1, row, vcl::FloatToStr(y));
      t.Odata.SetCell(2, row, std::to_string(a));
      t.Odata.SetCell(3, row, std::to_string(b));
      t.Odata.SetCell(4, row, std::to_string(c));
      ++row;
    }
  t.ShowNames();
  t.RefreshUsedRange();
  d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    a = {}, b = {1}, c = {2, 3, 4};
    na = 0, nb = 1, nc = 3;
  };
  QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("regression");
  ASSERT_FALSE(launched.isNull());
  auto *w = qobject_cast<TRegres *>(launched.data());
  ASSERT_NE(w, nullptr);
  QTabWidget *tabs = main->MainPageControl;
  const int regressionTab = tabs->count() - 1;
  w->MixturesCheckBox->click();
  ASSERT_EQ(w->CheckListEdit1->count(), 3);
  int column = 5;
  for (const int coding : {0, 3, 1}) {
    SCOPED_TRACE(coding);
    tabs->setCurrentIndex(regressionTab);
    w->Standartization->setChecked(coding == 3);
    w->Normalization->setChecked(coding == 1);
    w->Model.Assign({"b1", "b2", "b3", "b1,2", "b1,3", "b2,3"});
    w->Button1Click();
    ASSERT_EQ(w->LastRun.status, RegrStatus::Ok) << w->LastRun.message;
    ASSERT_TRUE(w->Model.fitted);
    ASSERT_EQ(w->LastRun.data->coding, coding);
    EXPECT_GT(w->LastRun.r * w->LastRun.r, 0.99);
    w->SaveToTableClick();
    tabs->setCurrentIndex(1);
    main->MainPageControlChange();
    ASSERT_TRUE(WaitUntil([&] { return t.Odata.Cell(column, 1).rfind("regression", 0) == 0; }));
    bool totalLine = false;
    for (int r = 2; r < t.Odata.RowCount() && !t.Odata.Cell(column, r).empty(); ++r)
      totalLine = totalLine || t.Odata.Cell(column, r) == "mixture = 100";
    EXPECT_TRUE(totalLine);

    TModelParseContext ctx;
    ox::TInpStrResult models = ox::LoadInpStr(t, {column}, {}, ctx);
    ASSERT_FALSE(models.Error) << (models.Messages.empty() ? "" : models.Messages.front());
    ASSERT_EQ(models.Objectives.size(), 1u);
    Tinput_structure m = models.Objectives.front();
    EXPECT_EQ(m.Mixture, 100);
    TOptEngine engine;
    const RegrData &data = *w->LastRun.data;
    for (int i = 0; i < data.n; ++i) {
      const TDataVector x{0, data.x[static_cast<size_t>(3 * i)], data.x[static_cast<size_t>(3 * i + 1)],
                          data.x[static_cast<size_t>(3 * i + 2)]};
      // The coefficients carry 8 decimals; the six terms reach 2500 (percent squared).
      EXPECT_NEAR(engine.EvaluateModel(m, {}, x), w->LastRun.predicted[static_cast<size_t>(i)], 6 * 2500 * 0.5e-8)
          << "row " << i + 1;
    }
    double best = HUGE_VAL;
    for (double a = 10; a <= 50; a += 0.25)
      for (double b = 20; b <= 40; b += 0.25) {
        const double c = 100 - a - b;
        if (c >= 30 && c <= 50) best = std::min(best, engine.EvaluateModel(m, {}, {0, a, b, c}));
      }

    std::vector<Tinput_structure> objectives{m};
    TOptStruct job;
    const optwin::TSetupResult setup = optwin::SetUpJob(objectives, {}, {}, "", job);
    ASSERT_TRUE(setup.Ok) << setup.Message;
    ASSERT_TRUE(setup.Mixture);
    job.niters = 5000;
    job.BestValue = kNoBestValue;
    job.BestObjective = kNoBestValue;
    engine.ObjectiveModels = objectives;
    engine.Optimize(job);
    ASSERT_NE(job.BestValue, kNoBestValue) << "no feasible point";
    ASSERT_EQ(job.BestPoint.size(), 4u);
    const TDataVector &x = job.BestPoint;
    EXPECT_NEAR(x[1] + x[2] + x[3], 100, 1e-9);
    const double lower[] = {0, 10, 20, 30}, upper[] = {0, 50, 40, 50};
    for (int i = 1; i <= 3; ++i) {
      EXPECT_GE(x[i], lower[i] - 1e-9) << i;
      EXPECT_LE(x[i], upper[i] + 1e-9) << i;
    }
    EXPECT_NEAR(job.BestObjective, best, 0.05);
    ++column;
  }
}

// A straight line fitted on x = 10^6 +- 1.1 and handed to the table: MODEL of the handed column
// predicts what R's lm predicts to a thousandth of the residual sd, for slopes 2 and 2000. (The
// coefficients cut to 8 digits once moved the prediction by 0.4 and by 5,000 residual sds.) Data,
// lm's predictions and sigma: data/r_handoff_offset.txt (the R commands beside it).
TEST_F(RegressionLaunch, AHandedLineFarFromZeroPredictsAsRsFit) {
  struct Fit {
    std::string slope;
    std::vector<std::string> x, y;
    std::vector<double> predicted;
    double sigma = 0;
  };
  std::vector<Fit> fits;
  {
    std::ifstream in(oxtest::DataPath("r_handoff_offset.txt"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string key, word;
      words >> key;
      std::vector<std::string> rest;
      while (words >> word) rest.push_back(word);
      if (key == "slope") fits.push_back({rest.at(0), {}, {}, {}, 0});
      else if (key == "x") fits.back().x = rest;
      else if (key == "y") fits.back().y = rest;
      else if (key == "sigma") fits.back().sigma = std::stod(rest.at(0));
      else if (key == "predict")
        for (const std::string &p : rest) fits.back().predicted.push_back(std::stod(p));
    }
  }
  ASSERT_EQ(fits.size(), 2u);
  const double at[] = {1e6, 1e6 + 0.55, 1e6 - 1.05};  // as r_handoff_offset.R predicts
  vcl::SetDecimalSeparator('.');
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "x;n;d;";
  for (size_t f = 0; f < fits.size(); ++f) {
    t.ColumnDescriptors[2 + static_cast<int>(f)] = "y" + fits[f].slope + ";n;d;";
    ASSERT_EQ(fits[f].x.size(), 12u);
    for (size_t i = 0; i < fits[f].x.size(); ++i) {
      t.Odata.SetCell(1, 2 + static_cast<int>(i), fits[f].x[i]);
      t.Odata.SetCell(2 + static_cast<int>(f), 2 + static_cast<int>(i), fits[f].y.at(i));
    }
  }
  t.ShowNames();
  t.RefreshUsedRange();
  for (size_t f = 0; f < fits.size(); ++f) {
    SCOPED_TRACE("slope " + fits[f].slope);
    const int response = 2 + static_cast<int>(f);
    d->SelectColumnsHook = [response](const std::string &, const ox::TDataTable &, std::vector<int> &a,
                                      std::vector<int> &b, std::vector<int> &c, int &na, int &nb, int &nc) {
      a.clear(), b = {response}, c = {1};
      na = 0, nb = 1, nc = 1;
    };
    QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("regression");
    auto *w = qobject_cast<TRegres *>(launched.data());
    ASSERT_NE(w, nullptr);
    w->OrderClick(1, false);  // b0 and b1
    ASSERT_TRUE(w->Model.fitted);
    ASSERT_EQ(w->Model.names, (std::vector<std::string>{"b0", "b1"}));
    w->SaveToTableClick();
    tabs->setCurrentIndex(1);
    main->MainPageControlChange();
    const int column = 4 + static_cast<int>(f);
    ASSERT_TRUE(WaitUntil([&] { return t.ColumnDescriptors[column].find(";m;") != std::string::npos; }));
    for (size_t k = 0; k < 3; ++k) {
      t.Odata.SetCell(20, 2, "=MODEL(\"" + t.Odata.Cell(column, 0) + "\";" + vcl::FloatToStr(at[k]) + ")");
      t.Engine().Recalculate();
      const oxgrid::Value v = t.Engine().CellValue(20, 2);
      ASSERT_TRUE(v.IsNumber()) << messages.join(QLatin1Char('|')).toStdString();
      EXPECT_NEAR(v.num, fits[f].predicted[k], 1e-3 * fits[f].sigma) << "x = " << at[k];
    }
    t.Odata.SetCell(20, 2, "");
  }
}

TEST_F(RegressionLaunch, MoreThanTenAttributesAreRefused) {
  FillTable(d->Table());
  d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    a = std::vector<int>(11, 4), b = {1}, c = {2};
    na = 11, nb = 1, nc = 1;
  };
  const int before = main->MainPageControl->count();
  EXPECT_EQ(d->LaunchAnalysis("regression"), nullptr);
  EXPECT_TRUE(messages.contains(QStringLiteral("Допускат се най-много 10 колони от тип Признак.")));
  EXPECT_EQ(main->MainPageControl->count(), before);
}
