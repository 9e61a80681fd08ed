// The design window offscreen: a fractional factorial with its alias page, a rotatable composite
// design, extreme vertices of a mixture, a D-optimal design that keeps four given runs through the
// exchange, a refused bound, a design saved and loaded back, the prediction-variance contours of
// the preview's design, the progress text, the exchange of several rows with one widening question
// per build, the chart copy, the simplex lattice with its centre point, the D-optimal status
// fields, a D-optimal design in narrow units and the refused two-level quadratic, and the help
// page.
#include "DoeForm.h"

#include "Dlg.h"
#include "DoeGrids.h"
#include "DOptimal.h"
#include "GridView.h"
#include "contplots3d.h"
#include "msgbox.h"
#include "oxtest.h"
#include "Rot3D.h"
#include "SysUtils.h"
#include "modelterms.h"
#include "shellhost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTabBar>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

class DoeFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetMessageHandler([this](const TMessageRequest &r) {
      messages << r.Text;
      return int(mrOk);
    });
  }
  void TearDown() override {
    SetMessageHandler({});
    SetDlgOptionsHandler({});
  }
  // Pastes the text of file into the candidate grid from its first data cell: through the grid's
  // menu, or through the button under the grid.
  void PasteCandidates(const std::string &file, bool button) {
    QApplication::clipboard()->setText(QString::fromStdString(oxtest::ReadFile(file)));
    f.Candidates.SetCurrentCell(1, 2);
    if (!button) {
      f.PopupGrid = &f.Candidates;
      f.PasteMenuItemClick();
      return;
    }
    for (QPushButton *b : f.CandidatePointsView->parentWidget()->findChildren<QPushButton *>())
      if (b->text() == QStringLiteral("Нанеси от клипборда")) b->click();
  }
  // Chooses the coefficients with these names.
  void ChooseTerms(const QStringList &names) {
    for (int i = 0; i < f.ListBox2->count(); ++i) f.ListBox2->item(i)->setSelected(names.contains(f.ListBox2->item(i)->text()));
    emit f.ListBox2->itemDoubleClicked(f.ListBox2->item(0));
  }
  // Chooses the first `count` coefficients of the list (b0, b1, b2, b3, b1,1, b1,2, ...).
  void ChooseTerms(int count) {
    for (int i = 0; i < f.ListBox2->count() && i < count; ++i) f.ListBox2->item(i)->setSelected(true);
    emit f.ListBox2->itemDoubleClicked(f.ListBox2->item(0));
  }
  // Pixels of an image whose colour is clearly neither white, grey nor black.
  static int ColouredPixels(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).hsvSaturation() > 80 && image.pixelColor(x, y).value() > 60) ++n;
    return n;
  }
  static int DarkPixels(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).value() < 100) ++n;
    return n;
  }
  TDataMatrix PreviewDesign() {
    TDataMatrix d;
    TStringsVector names;
    std::string message;
    ReadDesign(f.Preview, d, names, message);
    return d;
  }
  QStringList messages;
  TDoeForm f;
};

TEST_F(DoeFormTest, FractionalFactorialWithItsAliasPage) {
  f.nvars->setValue(7);
  f.Fraction->setCurrentIndex(f.Fraction->findText(QStringLiteral("3")));
  EXPECT_EQ(f.W.GetFraction(), 3);
  EXPECT_EQ(f.Label15->text(), QStringLiteral("16"));
  f.NextClick(); // the run-count question: the expected 16 is below 25, nothing is asked
  EXPECT_EQ(f.AdvPageControl1->currentIndex(), static_cast<int>(TDoePage::Levels));
  f.Button1Click();
  const TDataMatrix d = PreviewDesign();
  ASSERT_EQ(d.size(), 16u);
  ASSERT_EQ(d[0].size(), 7u);
  EXPECT_EQ(f.Preview.Cell(7, 1), "x7");
  EXPECT_EQ(f.Office97Button7->text(), QStringLiteral("Старт"));
  f.W.Page = TDoePage::Preview;
  f.NextClick();
  EXPECT_EQ(f.W.Page, TDoePage::Info);
  EXPECT_TRUE(f.InfoRE->toPlainText().startsWith(QStringLiteral("Генератори:")));
  EXPECT_TRUE(f.InfoRE->toPlainText().contains(QStringLiteral("Система за смесване:")));
}

// A new variable count chooses the full factorial again, whether or not the new count offers the
// fraction chosen before (a fraction of another count is another design): the list, the expected
// runs and the pages follow.
TEST_F(DoeFormTest, ANewVariableCountChoosesTheFullFactorialAgain) {
  const struct {
    int from, fraction, to;
  } cases[] = {{5, 2, 6}, {7, 3, 8}, {4, 1, 3}, {6, 1, 7}, {7, 4, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    f.NewDOEClick();
    f.nruns->setValue(1000);
    f.nvars->setValue(c.from);
    f.Fraction->setCurrentIndex(f.Fraction->findText(QString::number(c.fraction)));
    ASSERT_EQ(f.W.GetFraction(), c.fraction);
    ASSERT_EQ(f.Label15->text(), QString::number(1 << (c.from - c.fraction)));
    f.nvars->setValue(c.to);
    EXPECT_EQ(f.Fraction->currentText(), QStringLiteral("0"));
    EXPECT_EQ(f.W.GetFraction(), 0);
    EXPECT_EQ(f.Label15->text(), QString::number(1 << c.to));
    EXPECT_FALSE(f.AdvPageControl1->isTabVisible(static_cast<int>(TDoePage::Info)));
    f.Button1Click();
    EXPECT_EQ(PreviewDesign().size(), static_cast<size_t>(1 << c.to));
  }
}

TEST_F(DoeFormTest, InitialDesignRowsComeFirst) {
  f.nvars->setValue(2);
  const TDataMatrix initial = {{0, 0}, {0.5, 0.5}, {-0.5, 0.5}, {0.25, -0.25}};
  WriteDesign(initial, {"a", "b"}, f.InitialDesign);
  f.Button1Click();
  const TDataMatrix d = PreviewDesign();
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(TDataMatrix(d.begin(), d.begin() + 4), initial);
  EXPECT_EQ(d[4], (TDataVector{-1, -1}));
  EXPECT_EQ(d[7], (TDataVector{1, 1}));
  EXPECT_EQ(f.Preview.Cell(0, 9), "8");
  EXPECT_EQ(f.Preview.Cell(1, 1), "x1");
}

TEST_F(DoeFormTest, RotatableCompositeDesign) {
  f.nvars->setValue(2);
  f.Rotatable->click();
  f.CenterPoints->setValue(5);
  f.Button1Click();
  const TDataMatrix d = PreviewDesign();
  ASSERT_EQ(d.size(), 4u + 5u + 4u);
  const double alpha = std::sqrt(2.0);
  EXPECT_NEAR(std::max_element(d.begin(), d.end(), [](auto &a, auto &b) { return a[0] < b[0]; })->at(0), alpha, 1e-12);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DoeFormTest, MixtureWithExtremeVertices) {
  f.MixturesDOECheckBox1->click();
  EXPECT_TRUE(f.AdvPageControl1->isTabVisible(static_cast<int>(TDoePage::MixtureMethod)));
  f.RadioGroup2->button(2)->click();
  f.limits->item(0, 0)->setText(QStringLiteral("0.1"));
  f.limits->item(0, 1)->setText(QStringLiteral("0.6"));
  f.Button1Click();
  const TDataMatrix d = PreviewDesign();
  ASSERT_GE(d.size(), 5u);
  for (const auto &r : d) {
    EXPECT_NEAR(r[0] + r[1] + r[2], 1.0, 1e-9);
    EXPECT_GE(r[0], 0.1 - 1e-12);
    EXPECT_LE(r[0], 0.6 + 1e-12);
  }
}

TEST_F(DoeFormTest, DoptimalDesignKeepsFourGivenRuns) {
  f.RadioGroup1->button(3)->click(); // "DOPT: Д-оптимален"
  ChooseTerms({"b0", "b1", "b2", "b3", "b1,2", "b1,3"}); // two levels are enough for these
  ASSERT_EQ(f.ListBox3->count(), 6);
  const TDataMatrix initial = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}};
  WriteDesign(initial, {"x1", "x2", "x3"}, f.InitialDesign);
  f.nruns->setValue(10);
  f.Exchange->setChecked(true);
  f.MaxExchanges->setValue(5);
  f.Button1Click();
  const TDataMatrix d = PreviewDesign();
  ASSERT_EQ(d.size(), 10u);
  EXPECT_EQ(f.StartRunCount, 4);
  for (const auto &row : initial) EXPECT_NE(std::find(d.begin(), d.end(), row), d.end());
  // The previews draw the four given runs blue, the others black.
  const auto &cloud = f.Rot3D1->Model().Points;
  ASSERT_EQ(cloud.size(), 10u);
  EXPECT_EQ(std::count_if(cloud.begin(), cloud.end(), [](const auto &p) { return p.color == QColor(Qt::blue); }), 4);
  // The blue points are the given runs, wherever the exchange has put them.
  for (const auto &p : cloud) {
    if (p.color == QColor(Qt::blue)) {
      EXPECT_NE(std::find(initial.begin(), initial.end(), TDataVector{p.p.x, p.p.y, p.p.z}), initial.end());
    }
  }
  // The cloud needs exactly three checked variables.
  ASSERT_EQ(f.VariablesCheckBox3d->count(), 3);
  ASSERT_EQ(f.VariablesCheckBox->count(), 3);
  EXPECT_EQ(f.VariablesCheckBox->item(2)->checkState(), Qt::Unchecked);
  f.VariablesCheckBox3d->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(f.Rot3D1->Model().Points.empty());
  f.VariablesCheckBox3d->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(f.Rot3D1->Model().Points.size(), 10u);
  EXPECT_FALSE(f.InfoRE->toPlainText().isEmpty());
  EXPECT_EQ(f.Office97Button7->text(), QStringLiteral("Старт"));
  // Three discrete variables of two levels: the search became a scan, with its message.
  EXPECT_TRUE(messages.contains(QStringLiteral("Методът за оптимизиране е сменен на сканиране, тъй като при зададения брой "
                                               "на променливи и нива, той е най-ефективен")));
}

TEST_F(DoeFormTest, ABoundThatIsNoNumberBlocksTheBuild) {
  f.limits->item(1, 0)->setText(QStringLiteral("abc"));
  f.Button1Click();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("x2")));
  EXPECT_TRUE(PreviewDesign().empty());
  EXPECT_EQ(f.limits->item(1, 0)->background().color(), QColor(Qt::red));
}

TEST_F(DoeFormTest, SavedDesignLoadsBackAsAnInitialDesign) {
  f.Button1Click();
  const TDataMatrix d = PreviewDesign();
  ASSERT_EQ(d.size(), 8u);
  const std::string name = oxtest::TempRoot() + "/plan";
  ASSERT_TRUE(f.SaveGrid(f.Preview, name, 2));
  ASSERT_TRUE(f.LoadGrid(f.InitialDesign, name + ".oxl"));
  TDataMatrix back;
  TStringsVector names;
  std::string message;
  ASSERT_TRUE(ReadDesign(f.InitialDesign, back, names, message));
  EXPECT_EQ(back, d);
  EXPECT_FALSE(f.LoadGrid(f.InitialDesign, oxtest::TempRoot() + "/none.oxl"));
  EXPECT_EQ(messages.size(), 1);
  f.RandomizeRowsClick();
  TDataMatrix shuffled = PreviewDesign(), sorted = d;
  std::sort(shuffled.begin(), shuffled.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(shuffled, sorted);
}

// The save dialog asked about the name typed: the design file of the name written (the filter's
// extension added) is replaced only when the user agrees, asked by name (declined here).
TEST_F(DoeFormTest, SavingAsAsksBeforeReplacingTheFileWritten) {
  f.Button1Click();
  const QString plan = QString::fromStdString(oxtest::TempRoot()) + QStringLiteral("/plan");
  oxtest::WriteFile((plan + QStringLiteral(".oxl")).toStdString(), "mine");
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
      timer.stop();
      dialog->selectFile(plan);
      static_cast<QDialog *>(dialog)->accept(); // the dialog's own accept, as its button does
    }
  });
  timer.start();
  f.SaveGridAs(f.Preview);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Файлът %1.oxl вече съществува.\nЖелаете ли да го замените?").arg(plan)});
  EXPECT_EQ(oxtest::ReadFile((plan + QStringLiteral(".oxl")).toStdString()), "mine");
}

TEST_F(DoeFormTest, NewDesignResetsTheInputs) {
  f.nvars->setValue(5);
  f.RadioGroup1->button(4)->click();
  EXPECT_FALSE(f.AdvPageControl1->isTabVisible(static_cast<int>(TDoePage::Levels)));
  f.NewDOEClick();
  EXPECT_EQ(f.nvars->value(), 3);
  EXPECT_EQ(f.RadioGroup1->checkedId(), 0);
  EXPECT_TRUE(f.AdvPageControl1->isTabVisible(static_cast<int>(TDoePage::Levels)));
  EXPECT_EQ(f.limits->rowCount(), 3);
}

TEST_F(DoeFormTest, VarianceContoursOfThePreviewDesign) {
  f.resize(1100, 760);
  f.show();
  f.Button1Click(); // 2^3 full factorial on -1..1
  f.W.Page = TDoePage::Info;
  f.NextClick();
  ASSERT_EQ(f.W.Page, TDoePage::Contours);
  f.ContourPlotButtonClick();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Липсващ или неправилно избран модел.")});
  EXPECT_FALSE(f.VariancePlot);

  ChooseTerms(5); // b0 b1 b2 b3 b1,2
  ASSERT_EQ(f.ListBox3->count(), 5);
  f.ContourPlotButtonClick();
  ASSERT_TRUE(f.VariancePlot);
  TContPlots3d &plot = *f.VariancePlot;
  EXPECT_EQ(plot.parentWidget(), f.ContourArea);
  EXPECT_EQ(plot.CallerTag, QStringLiteral("doe"));
  EXPECT_FALSE(f.ContourPlotButton->isEnabled());
  EXPECT_FALSE(plot.Office97Button5->isVisible());
  EXPECT_FALSE(plot.XEqXOPT->isVisible());
  // Bounds -1..1 are plotted on -1.1..1.1 around 0.
  ASSERT_EQ(plot.VarLower.size(), 4u);
  EXPECT_NEAR(plot.VarLower[1], -1.1, 1e-12);
  EXPECT_NEAR(plot.VarUpper[3], 1.1, 1e-12);
  EXPECT_NEAR(plot.VarNominal[2], 0, 1e-12);
  ASSERT_TRUE(plot.TwoDWindow);
  // The contour map is drawn in colour.
  QApplication::processEvents();
  const QImage map = plot.TwoDWindow->grab().toImage();
  EXPECT_GT(ColouredPixels(map), map.width() * map.height() / 20);
  EXPECT_EQ(messages.size(), 1);

  // Leaving the page closes the plot and gives the button back.
  f.BackClick();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(f.VariancePlot);
  EXPECT_TRUE(f.ContourPlotButton->isEnabled());
}

TEST_F(DoeFormTest, ProgressTextOfARunningSearch) {
  f.AdvProgress1->setRange(0, 2500);
  f.SearchEvaluations = [] { return 1250; };
  f.Timer1Timer();
  EXPECT_EQ(f.Label16->text(), QStringLiteral("   50 %"));
  EXPECT_EQ(f.AdvProgress1->value(), 1250);
  f.SearchEvaluations = nullptr;
  f.Label16->clear();
  f.Timer1Timer();
  EXPECT_TRUE(f.Label16->text().isEmpty());

  // "Стоп" while a D-optimal build runs: the build ends early, the timer stops.
  f.RadioGroup1->button(3)->click();
  ChooseTerms(4);
  f.nruns->setValue(400);
  bool timerRan = false;
  QTimer::singleShot(0, [&] {
    timerRan = f.Timer1->isActive();
    f.Button1Click();
  });
  f.Button1Click();
  EXPECT_TRUE(timerRan);
  EXPECT_LT(PreviewDesign().size(), 400u);
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_TRUE(f.Label16->text().isEmpty());
  EXPECT_EQ(f.Office97Button7->text(), QStringLiteral("Старт"));
}

TEST_F(DoeFormTest, ExchangeOfSeveralRowsAsksToWidenTheBoundsOnce) {
  QStringList questions;
  SetDlgOptionsHandler([&](TDlgOptions &o) {
    questions << o.Line1;
    o.Result = o.Button1;
  });
  f.RadioGroup1->button(3)->click(); // "DOPT: Д-оптимален"
  EXPECT_FALSE(f.ExchangeRows->isEnabled());
  ChooseTerms(4); // b0 b1 b2 b3
  // Two given runs lie outside -1..1.
  WriteDesign({{2, 0, 0}, {0, -3, 0}}, {"x1", "x2", "x3"}, f.InitialDesign);
  f.nruns->setValue(10);
  f.Exchange->setChecked(true);
  EXPECT_TRUE(f.ExchangeRows->isEnabled());
  f.ExchangeRows->setValue(3);
  f.MaxExchanges->setValue(5);
  f.Button1Click();
  EXPECT_EQ(questions, QStringList{QStringLiteral("Таблицата съдържа стойности, които са извън зададените граници.")});
  // Each cycle grows the design to 11 runs and drops 3 of the added ones.
  const TDataMatrix d = PreviewDesign();
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(f.StartRunCount, 2);
  EXPECT_NE(std::find(d.begin(), d.end(), TDataVector{2, 0, 0}), d.end());
  EXPECT_NE(std::find(d.begin(), d.end(), TDataVector{0, -3, 0}), d.end());
  // The bounds table keeps the user's bounds.
  EXPECT_EQ(f.limits->item(0, 1)->text(), QStringLiteral("1"));
  EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(DoeFormTest, ChartsAreCopiedAsPictures) {
  f.resize(1000, 700);
  f.show();
  f.Button1Click(); // 2^3 full factorial
  for (int tab : {1, 2}) {
    f.AdvPageControl3->setCurrentIndex(tab);
    QApplication::processEvents();
    QWidget *chart = f.findChild<QWidget *>(tab == 1 ? QStringLiteral("RChart2") : QStringLiteral("Rot3D1"));
    ASSERT_TRUE(chart);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &up);
    EXPECT_EQ(f.LastChart, chart);
    QApplication::clipboard()->clear();
    f.RChartCopyClick();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull()) << tab;
    EXPECT_EQ(copied.size(), chart->size());
    EXPECT_EQ(copied.pixelColor(1, 1), QColor(Qt::white)) << tab;
    EXPECT_GT(DarkPixels(copied), 50) << tab; // the runs and the captions
  }
}

// "Добави централна точка" appends the row of 1/n to the simplex lattice whatever page is on show
// when the design is built (it is offered for the lattice only).
TEST_F(DoeFormTest, SimplexLatticeWithItsCentrePoint) {
  f.MixturesDOECheckBox1->click();
  ASSERT_EQ(f.RadioGroup2->checkedId(), 0); // "SCHEFFE: Симплексна решетка (Шефе)"
  for (const bool centre : {true, false}) {
    SCOPED_TRACE(centre);
    f.AddCentralDesign->setChecked(centre);
    f.W.Page = TDoePage::Preview;
    f.NextClick();
    f.Button1Click();
    const TDataMatrix d = PreviewDesign();
    ASSERT_EQ(d.size(), centre ? 7u : 6u); // order 2: three vertices, three edge midpoints
    for (const auto &r : d) EXPECT_NEAR(r[0] + r[1] + r[2], 1.0, 1e-12);
    const TDataVector last = d.back();
    for (double v : last) {
      if (centre) EXPECT_NEAR(v, 1.0 / 3, 1e-12);
      else EXPECT_TRUE(v == 0 || v == 0.5 || v == 1) << v;
    }
  }
}

// The status fields show the final D-optimal design (determinant, largest prediction variance,
// runs) and are emptied when another design is built.
TEST_F(DoeFormTest, DoptimalStatusFieldsShowTheFinalDesignUntilTheNextBuild) {
  f.RadioGroup1->button(3)->click(); // "DOPT: Д-оптимален"
  ChooseTerms({"b0", "b1", "b2", "b3", "b1,2", "b1,3"}); // two levels are enough for these
  f.nruns->setValue(8);
  f.Exchange->setChecked(true);
  f.Button1Click();
  const TDataMatrix d = PreviewDesign();
  ASSERT_EQ(d.size(), 8u);
  TDoptProblem p;
  p.NVars = 3;
  TStringsVector terms;
  for (int i = 0; i < f.ListBox3->count(); ++i) terms.push_back(f.ListBox3->item(i)->text().toStdString());
  ParseTermIndexMatrix(terms, p.Terms);
  TDoptDesigner designer(p);
  designer.AddRows(d, false);
  EXPECT_EQ(f.CurrentDet->text().toStdString(), vcl::Format("%8.8g", designer.Determinant()));
  EXPECT_FALSE(f.CurrentVariance->text().isEmpty());
  EXPECT_EQ(f.NrOfRuns->text(), QStringLiteral("8"));
  f.RadioGroup1->button(0)->click();
  f.Button1Click();
  EXPECT_EQ(PreviewDesign().size(), 8u);
  for (QLabel *l : {f.CurrentVariance, f.CurrentDet, f.NrOfRuns, f.NExch}) EXPECT_TRUE(l->text().isEmpty());
}

// The full quadratic model in 3 variables, 15 runs, scan of three levels per variable, exchange
// on, with the bounds 0 and 0.02 typed for every variable: the design is the one of [-1, 1] in
// these units (15 distinct runs of the levels 0, 0.01 and 0.02), the window shows the
// determinant of the coded design, 241920000 (as for [-1, 1]), and the exchange ends as it does
// there.
TEST_F(DoeFormTest, DoptimalDesignInNarrowUnits) {
  f.RadioGroup1->button(3)->click(); // "DOPT: Д-оптимален"
  ChooseTerms(10);
  ASSERT_EQ(f.ListBox3->count(), 10);
  f.nruns->setValue(15);
  f.Exchange->setChecked(true);
  f.SearchMethod->button(2)->setChecked(true); // "Сканиране"
  for (int r = 0; r < 3; ++r) {
    f.limits->item(r, 0)->setText(QStringLiteral("0"));
    QApplication::processEvents();
    f.limits->item(r, 1)->setText(QStringLiteral("0,02"));
    QApplication::processEvents();
    f.NlevelTable->item(r, 0)->setText(QStringLiteral("3"));
    QApplication::processEvents();
  }
  f.Button1Click();
  TDataMatrix d = PreviewDesign();
  ASSERT_EQ(d.size(), 15u);
  for (const auto &run : d)
    for (double v : run) EXPECT_TRUE(v == 0 || v == 0.01 || v == 0.02) << v;
  std::sort(d.begin(), d.end());
  EXPECT_EQ(std::unique(d.begin(), d.end()) - d.begin(), 15);
  EXPECT_EQ(f.CurrentDet->text().toStdString(), vcl::Format("%8.8g", 241920000.0));
  EXPECT_EQ(f.NrOfRuns->text(), QStringLiteral("15"));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].toStdString(), DoptEqualDeterminantsMessage);
}

// The user's mixture-process design: candidate points of two mixture components (x1 in quarters,
// x2 = 1 - x1, both columns marked as mixture variables) at three levels of a process variable z,
// the model b1, b2, b1,2, b1,3, b2,3, b3,3, 8 runs, candidate search with exchange. Whatever the
// offset of z ([0, 1], [1000, 1001], [1e6, 1e6 + 1]) the design uses its three levels and the
// window shows the same "Детерминанта".
TEST_F(DoeFormTest, MixtureProcessDesignShowsTheSameDeterminantForAnyOffset) {
  const std::string file = oxtest::TempRoot() + "/mixture-process.txt";
  QString shown;
  for (const double lo : {0.0, 1000.0, 1e6}) {
    SCOPED_TRACE(lo);
    std::string text;
    for (const char *x1 : {"0", "0.25", "0.5", "0.75", "1"})
      for (const double z : {lo, lo + 0.5, lo + 1}) {
        const double x2 = 1 - std::stod(x1);
        text += std::string(x1) + "\t" + vcl::FloatToStr(x2) + "\t" + vcl::FloatToStr(z) + "\n";
      }
    oxtest::WriteFile(file, text);
    vcl::SetDecimalSeparator('.');
    f.NewDOEClick();
    f.RadioGroup1->button(3)->click(); // "DOPT: Д-оптимален"
    f.Candidates.SetColCount(4);
    f.Candidates.SetRowCount(17);
    for (int r = 2; r < 17; ++r)
      for (int c : {1, 2}) f.Candidates.SetCellColor(c, r, kMixtureColour);
    PasteCandidates(file, false);
    f.RadioGroup1->button(3)->click();
    ChooseTerms({"b1", "b2", "b1,2", "b1,3", "b2,3", "b3,3"});
    ASSERT_EQ(f.ListBox3->count(), 6);
    f.nruns->setValue(8);
    f.Exchange->setChecked(true);
    f.SearchMethod->button(3)->setChecked(true); // the candidate points
    f.Button1Click();
    const TDataMatrix d = PreviewDesign();
    ASSERT_EQ(d.size(), 8u);
    std::vector<double> levels;
    for (const auto &run : d) levels.push_back(run[2]);
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(std::unique(levels.begin(), levels.end()) - levels.begin(), 3);
    if (shown.isEmpty()) shown = f.CurrentDet->text();
    EXPECT_EQ(f.CurrentDet->text(), shown);
    EXPECT_GT(StrToFloatAny(f.CurrentDet->text().toStdString()), 0.0);
  }
}

// The full quadratic model on the default two levels cannot be estimated: the build is refused
// with the terms named and nothing is built.
TEST_F(DoeFormTest, TwoLevelQuadraticIsRefused) {
  f.RadioGroup1->button(3)->click();
  ChooseTerms(10);
  f.nruns->setValue(12);
  f.Button1Click();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("b1,1, b2,2, b3,3 изискват поне 3 нива"))) << messages[0].toStdString();
  EXPECT_TRUE(PreviewDesign().empty());
  EXPECT_TRUE(f.NrOfRuns->text().isEmpty());
  EXPECT_EQ(f.Office97Button7->text(), QStringLiteral("Състави плана"));
}

// The runs a D-optimal build starts from stay in the design, so their levels count: with a composite
// design in the preview (five levels per variable) or a face-centred one in "Начален план" (three),
// the full quadratic model is estimable although the level table holds two levels, and the design
// grows from those runs.
TEST_F(DoeFormTest, AQuadraticModelGrowsFromAnInitialDesignOfThreeOrMoreLevels) {
  const TDataMatrix faceCentred = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1},
                                   {-1, 1, 1},   {1, 1, 1},   {0, 0, 0},   {-1, 0, 0}, {1, 0, 0},   {0, -1, 0},
                                   {0, 1, 0},    {0, 0, -1},  {0, 0, 1}};
  // The star points of the composite design lie beyond -1..1: the build asks to widen the bounds.
  SetDlgOptionsHandler([](TDlgOptions &o) { o.Result = o.Button1; });
  for (const bool inPreview : {true, false}) {
    SCOPED_TRACE(inPreview ? "a rotatable composite design in the preview" : "a face-centred design in \"Начален план\"");
    f.NewDOEClick();
    messages.clear();
    TDataMatrix initial;
    if (inPreview) {
      f.Rotatable->click();
      f.CenterPoints->setValue(1);
      f.Button1Click();
      initial = PreviewDesign();
      ASSERT_EQ(initial.size(), 15u);
    } else {
      initial = faceCentred;
      WriteDesign(initial, {"x1", "x2", "x3"}, f.InitialDesign);
    }
    f.RadioGroup1->button(3)->click(); // "DOPT: Д-оптимален"
    ChooseTerms(10);
    ASSERT_EQ(f.ListBox3->count(), 10);
    f.nruns->setValue(18);
    f.Button1Click();
    for (const QString &m : messages) EXPECT_FALSE(m.contains(QStringLiteral("изискват"))) << m.toStdString();
    const TDataMatrix d = PreviewDesign();
    ASSERT_EQ(d.size(), 18u);
    EXPECT_EQ(TDataMatrix(d.begin(), d.begin() + 15), initial);
    EXPECT_EQ(f.StartRunCount, 15);
  }
}

// The runs in the preview are the initial design of a D-optimal build; more of them than the
// maximum are not built on (the design would end above it): a message, and the preview stays.
TEST_F(DoeFormTest, APreviewAboveTheMaximumIsNotBuiltOn) {
  f.Cuberepetitions->setValue(2);
  f.Button1Click(); // two copies of the 2^3 cube
  ASSERT_EQ(PreviewDesign().size(), 16u);
  f.RadioGroup1->button(3)->click();
  ChooseTerms({"b0", "b1", "b2", "b3"});
  f.nruns->setValue(12);
  f.Button1Click();
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.last().contains(QStringLiteral("16 опита, повече от максималния брой експерименти (12)")));
  EXPECT_EQ(PreviewDesign().size(), 16u);
  f.nruns->setValue(20);
  f.Button1Click();
  EXPECT_EQ(PreviewDesign().size(), 20u);
  EXPECT_EQ(f.StartRunCount, 16);
}

// Showing the window points the main window's help at "data-doe.htm"; mixtures on and off switch
// it to "mixtures.htm" and back.
TEST_F(DoeFormTest, HelpPageFollowsTheMixtures) {
  class Host : public IShellHost {
  public:
    QStringList pages;
    void DisableAllButtons() override {}
    void BindButton(TShellButton, const QString &, QObject *, std::function<void()>) override {}
    void SetHelpPage(const QString &page) override { pages << page; }
    void CloseActiveTab(int) override {}
    void RunCommand(TShellCommand) override {}
    vcl::TIniFile *IniFile() override { return nullptr; }
    IDataWriteTarget *CurrentDataWindow() override { return nullptr; }
  } host;
  IShellHost *previous = SetShellHost(&host);
  f.show();
  f.MixturesDOECheckBox1->click();
  f.MixturesDOECheckBox2->click();
  f.hide();
  SetShellHost(previous);
  EXPECT_EQ(host.pages, (QStringList{"data-doe.htm", "mixtures.htm", "data-doe.htm"}));
}

} // namespace

namespace {

// The panel of a running enumeration: shown while the generator runs, with the runs accepted so
// far and the share of the combinations visited; hidden when it ends.
TEST_F(DoeFormTest, TheEnumerationPanelShowsTheRunsFoundAndTheShareVisited) {
  f.show();
  f.nvars->setValue(12);  // 4096 combinations of two levels
  f.nruns->setValue(5000);
  EXPECT_FALSE(f.AdvPanel6->isVisible());
  bool shown = false;
  QString found, share;
  int polls = 0;
  // A timer that fires while the build lets events through.
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    ++polls;
    if (!f.AdvPanel6->isVisible()) return;
    shown = true;
    found = f.Label35->text();
    share = f.Label33->text();
  });
  poll.start();
  // The build is started from its page, where the panel is.
  f.W.Page = TDoePage::Preview;
  f.AdvPageControl1->setCurrentIndex(static_cast<int>(TDoePage::Preview));
  f.Office97Button7->click();
  poll.stop();
  ASSERT_GT(polls, 0);
  EXPECT_TRUE(shown);
  // The last sight of the panel: a count of runs below the 4096 of the end, and its share.
  bool ok = false;
  const int runs = found.toInt(&ok);
  EXPECT_TRUE(ok) << found.toStdString();
  EXPECT_GE(runs, 0);
  EXPECT_LT(runs, 4096);
  EXPECT_TRUE(share.endsWith(QLatin1Char('%'))) << share.toStdString();
  EXPECT_FALSE(f.AdvPanel6->isVisible());
  EXPECT_EQ(PreviewDesign().size(), 4096u);
}

// Ctrl+A, Ctrl+C and Ctrl+V act on the design grid that has the focus; every other control with
// the focus keeps the keys for itself: the read-only Info text selects and copies its text, the
// term list selects its terms, a text field selects its text.
TEST_F(DoeFormTest, ClipboardShortcutsActOnTheGridWithTheFocus) {
  f.show();
  QApplication::setActiveWindow(&f);
  f.nvars->setValue(2);
  f.Button1Click();  // four runs in the preview
  const TDataMatrix design = PreviewDesign();
  ASSERT_EQ(design.size(), 4u);
  // Ctrl+C in the preview (clicked) copies its whole design.
  QTest::mouseClick(f.previewsg1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  f.previewsg1->setFocus();
  QTest::keyClick(f.previewsg1, Qt::Key_C, Qt::ControlModifier);
  const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(lines[r].split(QLatin1Char('\t'))[0].toDouble(), design[r][0]) << r;
  // Ctrl+A selects the used block.
  QTest::keyClick(f.previewsg1, Qt::Key_A, Qt::ControlModifier);
  const oxgrid::GridRect sel = f.Preview.Selection();
  EXPECT_EQ(sel.Left, 1);
  EXPECT_EQ(sel.Top, 2);
  EXPECT_EQ(sel.Right, 2);
  EXPECT_EQ(sel.Bottom, 5);
  // Ctrl+V into the initial design at its first data cell: the same four runs.
  f.AdvPageControl1->setCurrentIndex(static_cast<int>(TDoePage::Method));
  f.AdvPageControl2->setCurrentIndex(1);
  EXPECT_EQ(f.PopupGrid, nullptr) << "a page change forgets the grid";
  const QModelIndex first = f.InitialDesignView->Model()->IndexOf(1, 2);
  QTest::mouseClick(f.InitialDesignView->viewport(), Qt::LeftButton, {}, f.InitialDesignView->visualRect(first).center());
  f.InitialDesignView->setFocus();
  QTest::keyClick(f.InitialDesignView, Qt::Key_V, Qt::ControlModifier);
  TDataMatrix pasted;
  TStringsVector names;
  std::string message;
  ASSERT_TRUE(ReadDesign(f.InitialDesign, pasted, names, message)) << message;
  EXPECT_EQ(pasted, design);
  // A text field keeps Ctrl+A for itself.
  f.InitialDesign.SetSelection({1, 2, 1, 2});
  f.StarPointAlpha->setFocus();
  QTest::keyClick(f.StarPointAlpha, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.InitialDesign.Selection().Right, 1);
  EXPECT_TRUE(f.StarPointAlpha->hasSelectedText() || f.StarPointAlpha->text().size() <= 1);
  // The read-only Info text: Ctrl+A selects its text and Ctrl+C copies it; no grid is touched.
  f.W.Page = TDoePage::Info;
  f.AdvPageControl1->setTabVisible(static_cast<int>(TDoePage::Info), true);
  f.AdvPageControl1->setCurrentIndex(static_cast<int>(TDoePage::Info));
  f.InfoRE->setPlainText(QStringLiteral("Генератори:\nD = ABC"));
  f.InfoRE->setFocus();
  QApplication::clipboard()->setText(QStringLiteral("untouched"));
  QTest::keyClick(f.InfoRE, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.InfoRE->textCursor().selectedText(), QStringLiteral("Генератори:\u2029D = ABC"));
  QTest::keyClick(f.InfoRE, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Генератори:\nD = ABC"));
  EXPECT_EQ(f.InitialDesign.Selection().Right, 1);
  // The term list of the D-optimal design: Ctrl+A selects every term.
  f.RadioGroup1->button(3)->click();
  f.W.Page = TDoePage::Method;
  f.AdvPageControl1->setCurrentIndex(static_cast<int>(TDoePage::Method));
  f.AdvPageControl2->setCurrentIndex(0);
  ASSERT_GT(f.ListBox2->count(), 1);
  f.ListBox2->setFocus();
  QTest::keyClick(f.ListBox2, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.ListBox2->selectedItems().size(), f.ListBox2->count());
}

// Candidate points pasted or loaded give the variable count, and the initial design takes the
// candidate grid's size and the colours of its cells, except the red ones of runs not to be used.
TEST_F(DoeFormTest, CandidatePointsShapeTheInitialDesign) {
  const std::string file = oxtest::TempRoot() + "/candidates.txt";
  oxtest::WriteFile(file, "1\t2\t3\t4\n5\t6\t7\t8\n9\t10\t11\t12\n13\t14\t15\t16\n17\t18\t19\t20\n"
                          "21\t22\t23\t24\n25\t26\t27\t28\n29\t30\t31\t32\n");
  const std::pair<const char *, std::function<void()>> ways[] = {
      {"paste", [&] { PasteCandidates(file, false); }},
      {"load", [&] { ASSERT_TRUE(f.LoadGrid(f.Candidates, file)); }}};
  for (const auto &[way, fill] : ways) {
    SCOPED_TRACE(way);
    f.NewDOEClick();
    f.RadioGroup1->button(3)->click();
    // The candidate grid as the user marked it: column 2 a mixture variable, run 3 not to be used
    // (a loaded file brings its own grid, unmarked); a mark left in the initial design.
    f.Candidates.SetColCount(6);
    f.Candidates.SetRowCount(12);
    for (int r = 2; r < 12; ++r) f.Candidates.SetCellColor(2, r, kMixtureColour);
    MarkRowNotUsed(f.Candidates, 4, true);
    f.InitialDesign.SetCellColor(3, 3, kMixtureColour);
    fill();
    EXPECT_EQ(f.nvars->value(), 4);
    EXPECT_EQ(f.InitialDesign.ColCount(), f.Candidates.ColCount());
    EXPECT_EQ(f.InitialDesign.RowCount(), f.Candidates.RowCount());
    ASSERT_GE(f.InitialDesign.RowCount(), 10);
    const bool pasted = std::string(way) == "paste";
    for (int r = 2; r < f.InitialDesign.RowCount(); ++r)
      for (int c = 1; c < f.InitialDesign.ColCount(); ++c) {
        const oxgrid::GridColor want = pasted && c == 2 && r != 4 ? kMixtureColour : oxgrid::kColorWhite;
        EXPECT_EQ(f.InitialDesign.CellColor(c, r), want) << c << "," << r;
      }
  }
}

// Choosing the D-optimal method brings its sub-page "Методи" to the front.
TEST_F(DoeFormTest, DoptimalMethodShowsItsSearchSettings) {
  f.show();
  f.RadioGroup1->button(3)->click();
  EXPECT_EQ(f.AdvPageControl2->tabText(f.AdvPageControl2->currentIndex()), QStringLiteral("Методи"));
  EXPECT_TRUE(f.SearchMethod->button(0)->isVisible());
}

// What the window hides rather than disables, and the centre-point labels of a blocked design.
TEST_F(DoeFormTest, HiddenControlsAndTheBlockedCentrePointLabels) {
  f.show();
  auto label = [&](QWidget *field) {
    for (QLabel *l : f.findChildren<QLabel *>())
      if (l->buddy() == field) return l;
    return static_cast<QLabel *>(nullptr);
  };
  QLabel *centre = label(f.CenterPoints), *centre2 = label(f.CenterPoints2);
  ASSERT_NE(centre, nullptr);
  ASSERT_NE(centre2, nullptr);
  EXPECT_EQ(centre->text(), QStringLiteral("Централни точки"));
  EXPECT_FALSE(f.CenterPoints2->isVisible());
  EXPECT_FALSE(centre2->isVisible());
  f.Blocking->click();
  EXPECT_EQ(centre->text(), QStringLiteral("Централни точки (1ви блок)"));
  EXPECT_TRUE(f.CenterPoints2->isVisible());
  EXPECT_TRUE(centre2->isVisible());
  EXPECT_EQ(centre2->text(), QStringLiteral("Централни точки (2ри блок)"));
  f.Blocking->click();
  EXPECT_EQ(centre->text(), QStringLiteral("Централни точки"));
  EXPECT_FALSE(f.CenterPoints2->isVisible());
  // The count of runs dropped at once by the exchange is never offered.
  f.RadioGroup1->button(3)->click();
  f.AdvPageControl2->setCurrentIndex(2);
  EXPECT_TRUE(f.Exchange->isVisible());
  EXPECT_FALSE(f.ExchangeRows->isVisible());
  EXPECT_EQ(f.ExchangeRows->maximum(), 5);
  // The mixture methods: the model order, the run count and the vertex grid by method.
  f.MixturesDOECheckBox1->click();
  ASSERT_TRUE(f.W.Mixtures);
  QWidget *simplex = f.findChild<QWidget *>(QStringLiteral("SimplexPage"));
  ASSERT_NE(simplex, nullptr);
  const struct {
    int method;
    bool orderShown, orderEnabled, runsShown, verticesShown;
  } cases[] = {{0, true, true, false, true},    // SCHEFFE
               {1, true, false, false, true},   // CENTROID
               {2, false, false, false, false}, // EXTVERT
               {3, false, false, true, false}}; // RANDMIX
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    f.RadioGroup2->button(c.method)->click();
    EXPECT_EQ(f.modelordermix->isVisible(), c.orderShown);
    EXPECT_EQ(label(f.modelordermix)->isVisible(), c.orderShown);
    if (c.orderShown) {
      EXPECT_EQ(f.modelordermix->isEnabled(), c.orderEnabled);
    }
    EXPECT_EQ(f.nrunsmix->isVisible(), c.runsShown);
    EXPECT_EQ(label(f.nrunsmix)->isVisible(), c.runsShown);
    EXPECT_TRUE(f.nrunsmix->isEnabled() || !c.runsShown);
    EXPECT_EQ(simplex->isVisible(), c.verticesShown);
  }
}

// Every way to a new design starts it on the sub-page "Структура": "Нов план" after the D-optimal
// method (its "Методи" in front), after a crossed design (its plans in front) or after the user
// opened "Начален план", and the window closed and opened again (the main window resets it first).
TEST_F(DoeFormTest, ANewDesignStartsOnTheStructureSubPage) {
  f.show();
  const std::pair<const char *, std::function<void()>> before[] = {
      {"D-optimal", [&] { f.RadioGroup1->button(3)->click(); }},
      {"crossed", [&] { f.RadioGroup1->button(4)->click(); }},
      {"initial design opened", [&] { f.AdvPageControl2->setCurrentIndex(1); }},
  };
  const std::pair<const char *, std::function<void()>> resets[] = {
      {"new design", [&] { f.NewDOE->click(); }},
      {"closed and opened again", [&] {
         f.CloseButton->click();
         ASSERT_FALSE(f.isVisible());
         f.NewDOEClick();
         f.show();
       }},
  };
  for (const auto &[what, choose] : before)
    for (const auto &[how, reset] : resets) {
      SCOPED_TRACE(std::string(what) + ", " + how);
      choose();
      ASSERT_NE(f.AdvPageControl2->currentIndex(), 0);
      reset();
      EXPECT_EQ(f.AdvPageControl2->tabText(f.AdvPageControl2->currentIndex()).toStdString(), "Структура");
      EXPECT_TRUE(f.ListBox2->isVisible());
    }
}

// A crossed design sets the counts to those of the design built, runs the variable-count handler
// (names, bounds, term list) and shows the previews of its variables: 2 rows of A, B crossed with
// 3 rows of C give 3 variables and 6 runs with a 3-D tab, though the window had 2 variables; a
// column of plan 1 marked not to be used is not a variable of the design.
TEST_F(DoeFormTest, ACrossedDesignSetsTheCountsAndThePreviews) {
  struct Case {
    const char *name;
    TDataMatrix plan1, plan2;
    int redColumn; // data column of plan 1 (1-based) marked not to be used, 0 for none
    int variables, runs;
    TDataVector secondRun;
  };
  const Case cases[] = {
      {"2 x 3", {{1, 10}, {2, 20}}, {{100}, {200}, {300}}, 0, 3, 6, {1, 10, 200}},
      {"a column not used", {{1, 10, 7}, {2, 20, 8}}, {{100, 5}, {200, 6}}, 3, 4, 4, {1, 10, 200, 6}},
  };
  f.show();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    f.NewDOEClick();
    f.nvars->setValue(2);
    ASSERT_FALSE(f.AdvPageControl3->isTabVisible(2));
    f.RadioGroup1->button(4)->click(); // "CROSS: Кръстосан"
    WriteDesign(c.plan1, {"A", "B", "C"}, f.Plan1);
    WriteDesign(c.plan2, {"D", "E"}, f.Plan2);
    if (c.redColumn) MarkColumnNotUsed(f.Plan1, c.redColumn, true);
    f.Button1Click();
    const TDataMatrix d = PreviewDesign();
    ASSERT_EQ(d.size(), static_cast<size_t>(c.runs));
    ASSERT_EQ(d[0].size(), static_cast<size_t>(c.variables));
    EXPECT_EQ(d[1], c.secondRun);
    EXPECT_EQ(f.nvars->value(), c.variables);
    EXPECT_EQ(f.nruns->value(), c.runs);
    EXPECT_EQ(f.W.NVars, c.variables);
    EXPECT_EQ(f.W.NRuns, c.runs);
    EXPECT_EQ(f.limits->rowCount(), c.variables);
    EXPECT_EQ(f.Preview.Cell(c.variables, 1), "x" + std::to_string(c.variables));
    EXPECT_TRUE(f.AdvPageControl3->isTabVisible(1));
    EXPECT_TRUE(f.AdvPageControl3->isTabVisible(2));
    ASSERT_EQ(f.VariablesCheckBox3d->count(), c.variables);
    EXPECT_EQ(f.Rot3D1->Model().Points.size(), static_cast<size_t>(c.runs));
  }
}

// Candidate points, pasted or loaded, that are fewer than the runs of the initial design cut
// none of those runs (the initial grid grows to the candidates' size, never shrinks below its
// runs); the colours of the candidates still pass to the rows they cover.
TEST_F(DoeFormTest, FewerCandidatePointsKeepTheRunsOfTheInitialDesign) {
  const std::string file = oxtest::TempRoot() + "/three_candidates.txt";
  oxtest::WriteFile(file, "1\t2\t3\n4\t5\t6\n7\t8\t9\n");
  const TDataMatrix runs = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
  const std::pair<const char *, std::function<void()>> ways[] = {
      {"paste", [&] { PasteCandidates(file, false); }},
      {"paste button", [&] { PasteCandidates(file, true); }},
      {"load", [&] { ASSERT_TRUE(f.LoadGrid(f.Candidates, file)); }},
      {"file name typed", [&] {
         f.CandidateFileName->setText(QString::fromStdString(file));
         emit f.CandidateFileName->editingFinished();
       }}};
  for (const auto &[way, fill] : ways) {
    SCOPED_TRACE(way);
    f.NewDOEClick();
    f.RadioGroup1->button(3)->click();
    WriteDesign(runs, {"x1", "x2", "x3"}, f.InitialDesign);
    for (int r = 2; r < 5; ++r) f.Candidates.SetCellColor(2, r, kMixtureColour);
    fill();
    TDataMatrix initial;
    TStringsVector names;
    std::string message;
    ASSERT_TRUE(ReadDesign(f.InitialDesign, initial, names, message)) << message;
    EXPECT_EQ(initial, runs);
    EXPECT_EQ(f.nvars->value(), 3);
    TDataMatrix candidates;
    ASSERT_TRUE(ReadDesign(f.Candidates, candidates, names, message)) << message;
    EXPECT_EQ(candidates.size(), 3u);
  }
}

// Extreme vertices of the symmetric region 0.1 <= xi <= 0.6: the six vertices, the overall
// centroid and the six centroids of the faces xi = 0.1 and xi = 0.6, each once, so that every
// permutation of a run is a run too. Reference: extreme_vertices.py (exact rational arithmetic).
TEST_F(DoeFormTest, ExtremeVerticesOfASymmetricRegionAreMirrored) {
  std::ifstream in(oxtest::DataPath("extreme_vertices.csv"));
  ASSERT_TRUE(in.good());
  TDataMatrix expected;
  for (std::string line; std::getline(in, line);) {
    std::stringstream fields(line.substr(2));
    TDataVector row;
    for (std::string v; std::getline(fields, v, ';');) row.push_back(std::stod(v));
    expected.push_back(row);
  }
  ASSERT_EQ(expected.size(), 13u);
  f.MixturesDOECheckBox1->click();
  f.RadioGroup2->button(2)->click(); // "EXTVERT: ..."
  for (int r = 0; r < 3; ++r) {
    f.limits->item(r, 0)->setText(QStringLiteral("0.1"));
    f.limits->item(r, 1)->setText(QStringLiteral("0.6"));
  }
  f.Button1Click();
  const TDataMatrix d = PreviewDesign();
  auto contains = [](const TDataMatrix &m, const TDataVector &x) {
    return std::any_of(m.begin(), m.end(), [&](const TDataVector &r) {
      return std::fabs(r[0] - x[0]) + std::fabs(r[1] - x[1]) + std::fabs(r[2] - x[2]) < 1e-12;
    });
  };
  EXPECT_EQ(d.size(), expected.size());
  for (const auto &x : expected) EXPECT_TRUE(contains(d, x)) << x[0] << " " << x[1] << " " << x[2];
  for (const auto &r : d) {
    TDataVector p = r;
    std::sort(p.begin(), p.end());
    do {
      EXPECT_TRUE(contains(d, p)) << p[0] << " " << p[1] << " " << p[2];
    } while (std::next_permutation(p.begin(), p.end()));
  }
}

// The tabs a page bar shows: each has its room and they follow one another without a gap (a
// hidden tab takes no room).
void ExpectTabsLaidOut(QTabWidget *pages, const char *name) {
  QApplication::processEvents();
  const QTabBar *bar = pages->tabBar();
  int right = -1;
  for (int i = 0; i < bar->count(); ++i) {
    if (!bar->isTabVisible(i)) continue;
    const QRect r = bar->tabRect(i);
    EXPECT_FALSE(r.isEmpty()) << name << ": tab " << bar->tabText(i).toStdString() << " has no room";
    if (right >= 0) {
      EXPECT_EQ(r.left(), right + 1) << name << ": a gap before " << bar->tabText(i).toStdString();
    }
    right = r.right();
  }
}

// The window closed with a method whose pages differ and opened again (the main window resets it
// while it is hidden): the page bars show the pages of the new design, each tab in its place
// ("Нива" is there for the factorial and the random design, and no gap is left where the
// "Информация" or "Методи" tab was), "Напред >" leads to "Нива", and the design is built from
// the levels typed there.
TEST_F(DoeFormTest, AReopenedWindowShowsEveryPageOfTheNewDesign) {
  struct Case {
    const char *name;
    int closedWith, reopenedWith;
  };
  const Case cases[] = {{"crossed, then factorial", 4, 0},
                        {"crossed, then random", 4, 1},
                        {"D-optimal, then factorial", 3, 0},
                        {"D-optimal, then random", 3, 1}};
  f.show();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    f.RadioGroup1->button(c.closedWith)->click();
    f.CloseButton->click();
    f.NewDOEClick();
    f.show();
    f.RadioGroup1->button(c.reopenedWith)->click();
    ASSERT_TRUE(f.AdvPageControl1->isTabVisible(static_cast<int>(TDoePage::Levels)));
    ASSERT_FALSE(f.AdvPageControl1->isTabVisible(static_cast<int>(TDoePage::Info)));
    ExpectTabsLaidOut(f.AdvPageControl1, "pages");
    ExpectTabsLaidOut(f.AdvPageControl2, "sub-pages");
    f.NextClick();
    ASSERT_EQ(f.W.Page, TDoePage::Levels);
    EXPECT_EQ(f.AdvPageControl1->tabText(f.AdvPageControl1->currentIndex()).toStdString(), "Нива");
    EXPECT_TRUE(f.LevelTable->isVisible());
    ASSERT_EQ(f.LevelTable->rowCount(), 3);
    // Levels typed for x1: three for the factorial design, two values for the random one.
    if (c.reopenedWith == 0) {
      f.NlevelTable->item(0, 0)->setText(QStringLiteral("3"));
    } else {
      f.LevelTable->setItem(0, 0, new QTableWidgetItem(QStringLiteral("5")));
      f.LevelTable->setItem(0, 1, new QTableWidgetItem(QStringLiteral("6")));
    }
    QApplication::processEvents();
    f.Button1Click();
    const TDataMatrix d = PreviewDesign();
    ASSERT_EQ(d.size(), c.reopenedWith == 0 ? 12u : 25u);
    for (const auto &r : d)
      if (c.reopenedWith == 0) EXPECT_TRUE(r[0] == -1 || r[0] == 0 || r[0] == 1) << r[0];
      else EXPECT_TRUE(r[0] == 5 || r[0] == 6) << r[0];
  }
}

// ---- What the user types into the tables of "Нива" is what is used ---------------------------

// Keys as a user types them: each goes to the widget that has the keyboard focus, and what it
// causes (the edit committed, then the tables written anew) runs before the next key.
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}
void Press(Qt::Key key) {
  QWidget *w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr);
  QTest::keyClick(w, key);
  Settle();
}
void Type(const QString &text) {
  for (const QChar c : text) {
    QWidget *w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, c.toLatin1());
    Settle();
  }
}
void ClickCell(QTableWidget *t, int row, int col) {
  const QModelIndex index = t->model()->index(row, col);
  t->scrollTo(index);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(index).center());
  Settle();
}
void ClickTab(QTabWidget *tabs, TDoePage page) {
  QTabBar *bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(static_cast<int>(page)).center());
  Settle();
}
double Number(const QTableWidget *t, int row, int col) {
  const QTableWidgetItem *item = t->item(row, col);
  return item ? static_cast<double>(StrToFloatAny(item->text().toStdString())) : MissingValue;
}

struct TTypedKind {
  const char *name;
  int method;                   // item of RadioGroup1
  bool centreAndStar;           // one centre run and one star run per axis (alpha 1)
  int count;                    // level count typed for every variable (0: continuous)
  std::array<double, 6> bounds; // lower and upper of x1, x2, x3 as typed
};
enum class TTypingOrder { RowByRow, LastRowFirst, BoundsThenCounts, CountsThenBounds, PageChangeBetween };

// The bounds of row r typed into "Долна", Tab, "Горна", then Return (or, with `leaveOpen`, the
// upper bound left in its editor).
void TypeBounds(TDoeForm &f, int r, const TTypedKind &k, bool leaveOpen = false) {
  ClickCell(f.limits, r, 0);
  Type(QString::number(k.bounds[2 * r], 'g', 15));
  Press(Qt::Key_Tab);
  Type(QString::number(k.bounds[2 * r + 1], 'g', 15));
  if (!leaveOpen) Press(Qt::Key_Return);
}
void TypeCount(TDoeForm &f, int r, const TTypedKind &k) {
  ClickCell(f.NlevelTable, r, 0);
  Type(QString::number(k.count));
  Press(Qt::Key_Return);
}

// Bounds and level counts typed in several orders, for each kind of design: the tables keep what
// was typed, every row's levels spread over its own bounds, and the design built, its centre and
// star runs and the variance contours lie within the bounds as typed.
TEST_F(DoeFormTest, TypedBoundsAndCountsAreWhatTheDesignUses) {
  const TTypedKind kinds[] = {
      {"FACT, centre and star runs", 0, true, 2, {0, 10, -3, 5, 0.5, 2}},
      {"FACT", 0, false, 3, {0, 10, -3, 5, 100, 100.5}},
      {"DOPT", 3, false, 3, {0, 0.02, 1, 1.01, -0.02, 0}},
      {"RAND", 1, false, 0, {0, 10, -3, 5, 0.5, 2}},
  };
  const std::pair<TTypingOrder, const char *> orders[] = {
      {TTypingOrder::RowByRow, "row by row"},
      {TTypingOrder::LastRowFirst, "last row first"},
      {TTypingOrder::BoundsThenCounts, "bounds, then counts"},
      {TTypingOrder::CountsThenBounds, "counts, then bounds"},
      {TTypingOrder::PageChangeBetween, "a page change between"},
  };
  f.resize(1100, 760);
  f.show();
  QApplication::setActiveWindow(&f);
  for (const TTypedKind &k : kinds)
    for (const auto &[order, orderName] : orders) {
      SCOPED_TRACE(std::string(k.name) + ", " + orderName);
      f.NewDOEClick();
      f.RadioGroup1->button(k.method)->click();
      if (k.method == 3) {
        ChooseTerms(10);
        f.nruns->setValue(15);
        f.Exchange->setChecked(true);
        f.SearchMethod->button(2)->setChecked(true); // "Сканиране"
      } else {
        f.nruns->setValue(k.method == 0 ? 100 : 25);
      }
      if (k.centreAndStar) {
        f.CenterPoints->setValue(1);
        f.StarPointsRepetitions->setValue(1);
      }
      QTest::mouseClick(f.Office97Button2, Qt::LeftButton); // "Напред >"
      ASSERT_EQ(f.W.Page, TDoePage::Levels);
      switch (order) {
      case TTypingOrder::RowByRow:
        for (int r = 0; r < 3; ++r) {
          TypeBounds(f, r, k);
          TypeCount(f, r, k);
        }
        break;
      case TTypingOrder::LastRowFirst:
        for (int r = 2; r >= 0; --r) {
          TypeBounds(f, r, k);
          TypeCount(f, r, k);
        }
        break;
      case TTypingOrder::BoundsThenCounts:
        for (int r = 0; r < 3; ++r) TypeBounds(f, r, k);
        for (int r = 0; r < 3; ++r) TypeCount(f, r, k);
        break;
      case TTypingOrder::CountsThenBounds:
        for (int r = 0; r < 3; ++r) TypeCount(f, r, k);
        for (int r = 0; r < 3; ++r) TypeBounds(f, r, k);
        break;
      case TTypingOrder::PageChangeBetween:
        TypeBounds(f, 0, k);
        TypeBounds(f, 1, k, true); // the page tab is clicked with x2's upper bound still in edit
        ClickTab(f.AdvPageControl1, TDoePage::Method);
        ASSERT_EQ(f.W.Page, TDoePage::Method);
        ClickTab(f.AdvPageControl1, TDoePage::Levels);
        ASSERT_EQ(f.W.Page, TDoePage::Levels);
        TypeBounds(f, 2, k);
        for (int r = 2; r >= 0; --r) TypeCount(f, r, k);
        break;
      }
      // Each row as typed: bounds, count and the levels spread over its own bounds.
      auto expectTables = [&](const char *when) {
        SCOPED_TRACE(when);
        for (int r = 0; r < 3; ++r) {
          const double lo = k.bounds[2 * r], up = k.bounds[2 * r + 1], tol = 1e-9 * (up - lo);
          EXPECT_NEAR(Number(f.limits, r, 0), lo, tol) << "x" << r + 1;
          EXPECT_NEAR(Number(f.limits, r, 1), up, tol) << "x" << r + 1;
          EXPECT_NEAR(f.W.LVars[r + 1], lo, tol) << "x" << r + 1;
          EXPECT_NEAR(f.W.UVars[r + 1], up, tol) << "x" << r + 1;
          EXPECT_EQ(Number(f.NlevelTable, r, 0), k.count) << "x" << r + 1;
          for (int c = 0; c < k.count; ++c)
            EXPECT_NEAR(Number(f.LevelTable, r, c), lo + c * (up - lo) / (k.count - 1), tol) << "x" << r + 1 << " level " << c + 1;
          EXPECT_TRUE(IsMissing(Number(f.LevelTable, r, k.count))) << "x" << r + 1;
        }
      };
      expectTables("typed");
      QTest::mouseClick(f.Office97Button2, Qt::LeftButton); // "Напред >" to "Преглед"
      ASSERT_EQ(f.W.Page, TDoePage::Preview);
      QTest::mouseClick(f.Office97Button7, Qt::LeftButton); // "Състави плана"
      const TDataMatrix d = PreviewDesign();
      ASSERT_FALSE(d.empty());
      int centre = 0, star = 0;
      for (const TDataVector &run : d) {
        ASSERT_EQ(run.size(), 3u);
        int offCentre = 0;
        for (int i = 0; i < 3; ++i) {
          const double lo = k.bounds[2 * i], up = k.bounds[2 * i + 1], tol = 1e-9 * (up - lo);
          EXPECT_GE(run[i], lo - tol) << "x" << i + 1;
          EXPECT_LE(run[i], up + tol) << "x" << i + 1;
          if (k.count >= 2) {
            bool level = false;
            for (int c = 0; c < k.count; ++c) level = level || std::fabs(run[i] - (lo + c * (up - lo) / (k.count - 1))) <= tol;
            const bool middle = std::fabs(run[i] - (lo + up) / 2) <= tol;
            EXPECT_TRUE(level || (k.centreAndStar && middle)) << "x" << i + 1 << " = " << run[i];
            if (!middle) ++offCentre;
          }
        }
        if (k.centreAndStar && offCentre == 0) ++centre;
        if (k.centreAndStar && offCentre == 1) ++star;
      }
      if (k.centreAndStar) {
        EXPECT_EQ(d.size(), 15u);
        EXPECT_EQ(centre, 1);
        EXPECT_EQ(star, 6);
      }
      if (k.method == 0 && !k.centreAndStar) {
        EXPECT_EQ(d.size(), 27u);
      }
      ClickTab(f.AdvPageControl1, TDoePage::Levels);
      ASSERT_EQ(f.W.Page, TDoePage::Levels);
      expectTables("back on the page");
      if (k.method == 3) {
        f.W.Page = TDoePage::Info;
        f.NextClick();
        ASSERT_EQ(f.W.Page, TDoePage::Contours);
        QTest::mouseClick(f.ContourPlotButton, Qt::LeftButton);
        ASSERT_TRUE(f.VariancePlot);
        for (int i = 1; i <= 3; ++i) {
          const double lo = k.bounds[2 * i - 2], up = k.bounds[2 * i - 1], pad = VariancePlotPadding * (up - lo);
          EXPECT_NEAR(f.VariancePlot->VarLower[i], lo - pad, 1e-9 * (up - lo)) << "x" << i;
          EXPECT_NEAR(f.VariancePlot->VarUpper[i], up + pad, 1e-9 * (up - lo)) << "x" << i;
        }
        f.BackClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
    }
}

// The three tables of "Нива" typed with the keyboard: after Tab the next value goes into the
// cell Tab moved to; after Return and an arrow key, into the cell the arrow moved to.
TEST_F(DoeFormTest, TablesTypedWithTabReturnAndArrowKeys) {
  f.resize(1100, 760);
  f.show();
  QApplication::setActiveWindow(&f);
  QTest::mouseClick(f.Office97Button2, Qt::LeftButton); // "Напред >"
  ASSERT_EQ(f.W.Page, TDoePage::Levels);
  auto text = [](QTableWidget *t, int r, int c) { return t->item(r, c) ? t->item(r, c)->text() : QString(); };
  // Levels of x2: 6, Tab, 7, Tab, 8, Return.
  ClickCell(f.LevelTable, 1, 0);
  Type(QStringLiteral("6"));
  Press(Qt::Key_Tab);
  Type(QStringLiteral("7"));
  Press(Qt::Key_Tab);
  Type(QStringLiteral("8"));
  Press(Qt::Key_Return);
  EXPECT_EQ(text(f.LevelTable, 1, 0), QStringLiteral("6"));
  EXPECT_EQ(text(f.LevelTable, 1, 1), QStringLiteral("7"));
  EXPECT_EQ(text(f.LevelTable, 1, 2), QStringLiteral("8"));
  EXPECT_EQ(text(f.NlevelTable, 1, 0), QStringLiteral("3"));
  // Return, then the Down arrow from x2's third level to x3's.
  Press(Qt::Key_Down);
  Type(QStringLiteral("5"));
  Press(Qt::Key_Return);
  EXPECT_EQ(text(f.LevelTable, 2, 2), QStringLiteral("5"));
  EXPECT_EQ(text(f.LevelTable, 0, 0), QStringLiteral("-1")) << "x1's levels stay";
  EXPECT_EQ(text(f.LevelTable, 0, 1), QStringLiteral("1")) << "x1's levels stay";
  // Bounds of x1: Tab from "Долна" to "Горна"; then Return and Down to x2's "Горна".
  ClickCell(f.limits, 0, 0);
  Type(QStringLiteral("-4"));
  Press(Qt::Key_Tab);
  Type(QStringLiteral("4"));
  Press(Qt::Key_Return);
  Press(Qt::Key_Down);
  Type(QStringLiteral("9"));
  Press(Qt::Key_Return);
  EXPECT_EQ(text(f.limits, 0, 0), QStringLiteral("-4"));
  EXPECT_EQ(text(f.limits, 0, 1), QStringLiteral("4"));
  EXPECT_EQ(text(f.limits, 1, 1), QStringLiteral("9"));
  EXPECT_EQ(f.W.UVars[2], 9);
  // Counts: x1's 3, Return, Down, x2's 2.
  ClickCell(f.NlevelTable, 0, 0);
  Type(QStringLiteral("3"));
  Press(Qt::Key_Return);
  Press(Qt::Key_Down);
  Type(QStringLiteral("2"));
  Press(Qt::Key_Return);
  EXPECT_EQ(text(f.NlevelTable, 0, 0), QStringLiteral("3"));
  EXPECT_EQ(text(f.LevelTable, 0, 1), QStringLiteral("0"));
  EXPECT_EQ(text(f.NlevelTable, 1, 0), QStringLiteral("2"));
  EXPECT_EQ(text(f.LevelTable, 1, 0), QStringLiteral("-1"));
  EXPECT_EQ(text(f.LevelTable, 1, 1), QStringLiteral("9"));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

}  // namespace
