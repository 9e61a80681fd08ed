// The interpolation and ANOVA window from the user's side: opened by the data window's commands,
// curves of several types fitted and reported, the level filter, panels added, drawn, moved to
// the collection page, the source window closed with the page still drawing and printing.
#include "shell_fixture.h"

#include "FormulaEngine.h"
#include "GridData.h"
#include "ParamList.h"
#include "collect.h"
#include "curvebytype.h"
#include "dataformunit.h"
#include "interpol.h"
#include "modelhandoff.h"
#include "paneloverlays.h"
#include "plotsettings.h"
#include "scatterpanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPrinter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

class InterpolLaunch : public DataTabTest {
protected:
  void Select(std::vector<int> a, std::vector<int> b, std::vector<int> c) {
    d->SelectColumnsHook = [a, b, c](const std::string &, const ox::TDataTable &, std::vector<int> &sa,
                                     std::vector<int> &sb, std::vector<int> &sc, int &na, int &nb, int &nc) {
      sa = a, sb = b, sc = c;
      na = static_cast<int>(a.size()), nb = static_cast<int>(b.size()), nc = static_cast<int>(c.size());
    };
  }
  void TearDown() override {
    PanelDialogs() = saved;
    DataTabTest::TearDown();
  }
  TPanelDialogs saved = PanelDialogs();
};

QString Report(const TInterpol *w) { return w->Memo1->toPlainText(); }

// Pixels of the chart that are not the background near a data point.
int InkAround(TSingleRchart *chart, double x, double y) {
  const QImage img = chart->grab().toImage();
  const QPointF p = chart->Model().DataToPixel(1, x, y);
  int ink = 0;
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -3; dy <= 3; ++dy) {
      const QPoint q(static_cast<int>(p.x()) + dx, static_cast<int>(p.y()) + dy);
      if (img.rect().contains(q) && img.pixelColor(q) != chart->Model().chartColor) ++ink;
    }
  return ink;
}

// The value of an equation handed to the data window (its numbers written with '.', "x" the
// variable), read as a formula by the table's engine at x.
double HandedOnValue(const std::string &equation, double x) {
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  const std::string value = "(" + std::string(buf, ec == std::errc() ? end : buf) + ")";
  std::string formula = "=";
  for (size_t i = 0; i < equation.size(); ++i) {
    const bool letterBefore = i > 0 && std::isalpha(static_cast<unsigned char>(equation[i - 1]));
    const bool letterAfter = i + 1 < equation.size() && std::isalpha(static_cast<unsigned char>(equation[i + 1]));
    formula += equation[i] == 'x' && !letterBefore && !letterAfter ? value : std::string(1, equation[i]);
  }
  oxgrid::GridData grid;
  oxgrid::FormulaEngine engine(grid);
  const oxgrid::Value v = engine.Evaluate(formula.substr(1));
  return v.IsNumber() ? v.num : std::nan("");
}

} // namespace

// Every curve type over x far from 0 against its spread (serial dates, years, 10^4 in steps of
// 0.05), on data that grow, decay and bend (measured to four decimals), chosen in the settings
// list as the user chooses it.
// A curve the window draws has finite factors, an equation without INF or NAN, and hands on a
// model whose formula is the curve at every point. A curve the data cannot give is said once, in
// the window's words, the series falls back to the straight line (the list shows it), the next
// drawing says nothing, and another type can be chosen. The Gaussian of growing or decaying data
// there is drawn, about a centre, and follows them: it was written INF*exp(...) or 0*exp(...), NaN
// everywhere, with R-squared 0.9997. Hoerl's curve of a bump is refused: it was refused in English,
// twice, and came back at every click on the type.
TEST_F(InterpolLaunch, CurveTypesFarFromZeroAreDrawnOrRefusedOnce) {
  struct Set {
    const char *name;
    double first, step;
    int count;
    bool bumpRefusesHoerl;  // a bump as steep against the distance from 0 as that
  };
  const Set sets[] = {{"dates", 45000, 1, 31, true}, {"years", 1990, 1, 31, false}, {"10^4", 1e4, 0.05, 41, true}};
  struct Shape {
    const char *name;
    std::function<double(int i, int n)> y;
    bool trend;  // grows or decays: the Gaussian and Hoerl's curve follow it
  };
  const Shape shapes[] = {
      {"growing", [](int i, int) { return 20 * std::exp(0.04 * i); }, true},
      {"decaying", [](int i, int) { return 20 * std::exp(-0.04 * i); }, true},
      {"bump", [](int i, int n) { return 3 + 10 * std::exp(-std::pow((i - n / 2.0) / (n / 5.0), 2)); }, false}};
  const QString linear = QString::fromUtf8(CurveTypeNames()[ctLinear - 1]);
  for (const Set &set : sets) {
    SCOPED_TRACE(set.name);
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[1] = "X;n;d;";
    std::vector<double> x;
    for (int i = 0; i < set.count; ++i) {
      x.push_back(set.first + set.step * i);
      t.Odata.SetCell(1, 2 + i, vcl::FloatToStr(x.back()));
      for (size_t k = 0; k < std::size(shapes); ++k)
        t.Odata.SetCell(2 + static_cast<int>(k), 2 + i, vcl::FloatToStr(std::round(shapes[k].y(i, set.count) * 1e4) / 1e4));
    }
    for (size_t k = 0; k < std::size(shapes); ++k)
      t.ColumnDescriptors[2 + k] = std::string(shapes[k].name) + ";n;d;";
    t.ShowNames();
    t.RefreshUsedRange();
    Select({}, {2, 3, 4}, {1});
    QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("Interpol");
    auto *w = qobject_cast<TInterpol *>(launched.data());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->CurrentPanel);
    TDrawPanelData &p = w->CurrentPanel->Data;
    // The user picks a type from the list of series n's curve; the change redraws.
    auto choose = [&](int n, const QString &type) {
      w->ObjectsCombo->setCurrentIndex(5 + 4 * (n - 1));
      w->ObjectsComboChange();
      w->PTV2->List().Click(QStringLiteral("linterpol") + QString::number(n));
      if (w->PTV2->List().Parameter(QStringLiteral("linterpol") + QString::number(n)) == type) return;
      ASSERT_TRUE(w->PTV2->List().Choose(QStringLiteral("linterpol") + QString::number(n), type));
      ASSERT_TRUE(w->ResizeTimer->isActive());
      w->ResizeTimerTimer();
    };
    for (int type = ctLinear; type <= ctHoerl; ++type) {
      const QString name = QString::fromUtf8(CurveTypeNames()[static_cast<size_t>(type) - 1]);
      for (int n = 1; n <= static_cast<int>(std::size(shapes)); ++n) {
        const Shape &shape = shapes[static_cast<size_t>(n) - 1];
        const bool refused = type == ctHoerl && !shape.trend && set.bumpRefusesHoerl;
        SCOPED_TRACE(name.toStdString() + " on " + shape.name);
        messages.clear();
        choose(n, name);
        EXPECT_FALSE(Report(w).contains(QStringLiteral("Calc"))) << Report(w).toStdString();
        const TSeriesProps &s = p.SeriesAt(n);
        if (!messages.isEmpty()) {
          // Refused: once, in the window's words; the straight line stands in its place.
          EXPECT_EQ(messages.join('|').toStdString(), kCurveNotSuitable);
          EXPECT_EQ(s.CurveTypeName.toStdString(), linear.toStdString());
          EXPECT_EQ(w->PTV2->List().Parameter(QStringLiteral("linterpol") + QString::number(n)).toStdString(),
                    linear.toStdString());
          messages.clear();
          w->ResizeTimerTimer();
          EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
          // Free to choose another type: the Gaussian, which these data give.
          choose(n, QString::fromUtf8(CurveTypeNames()[ctGauss - 1]));
          EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
          EXPECT_EQ(s.CurveTypeName.toStdString(), CurveTypeNames()[ctGauss - 1]);
          EXPECT_TRUE(refused);
          continue;
        }
        EXPECT_FALSE(refused);
        EXPECT_EQ(s.CurveTypeName.toStdString(), name.toStdString());
        const std::string equation = s.Equation.toUpper().toStdString();
        EXPECT_EQ(equation.find("INF"), std::string::npos) << equation;
        EXPECT_EQ(equation.find("NAN"), std::string::npos) << equation;
        // The exponential-family curves follow the data they were made for.
        if ((type == ctGauss || type == ctHoerl) && shape.trend) EXPECT_GT(s.FitQuality, 0.99);
        // The model handed on is the curve at every point.
        const std::vector<std::string> lines = SpreadsheetModelLines(p, n);
        ASSERT_EQ(lines.size(), 11u);
        TSeriesFit fit;
        FitPanelSeries(p, n, fit);
        std::vector<double> at, curve;  // the points where the curve is defined (no pole)
        for (double v : x) {
          const double c = EvaluateFittedCurve(fit.Type, fit.Coeffs, fit.Param, v);
          ASSERT_TRUE(std::isfinite(c)) << v;
          if (std::fabs(c) <= 1e30) at.push_back(v), curve.push_back(c);
        }
        ASSERT_GE(curve.size(), x.size() - 1);
        const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
        const double scale = std::max(*hi - *lo, std::max(std::fabs(*lo), std::fabs(*hi)));
        for (size_t i = 0; i < at.size(); ++i)
          EXPECT_NEAR(HandedOnValue(lines[6], at[i]), curve[i], 1e-9 * scale) << at[i] << " " << lines[6];
      }
    }
    delete tabs->widget(tabs->indexOf(w->parentWidget()));
    ASSERT_TRUE(WaitUntil([&] { return launched.isNull(); }));
  }
}

TEST_F(InterpolLaunch, CurvesReportsFilterPanelsAndTheCollectionPage) {
  // X, Y = a noisy line, Z = 2 x + 1 exactly, and a shift attribute a, b alternating.
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "X;n;d;";
  t.ColumnDescriptors[2] = "Y;n;d;";
  t.ColumnDescriptors[3] = "Z;n;d;";
  t.ColumnDescriptors[4] = "Смяна;p;d;";
  for (int i = 0; i < 12; ++i) {
    const double x = i + 1;
    t.Odata.SetCell(1, 2 + i, std::to_string(i + 1));
    t.Odata.SetCell(2, 2 + i, vcl::FloatToStr(0.5 * x * x - x + (i % 3) * 0.25));
    t.Odata.SetCell(3, 2 + i, vcl::FloatToStr(2 * x + 1));
    t.Odata.SetCell(4, 2 + i, i % 2 ? "b" : "a");
  }
  t.ShowNames();
  t.RefreshUsedRange();
  Select({4}, {2, 3}, {1});
  QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("Interpol");
  auto *w = qobject_cast<TInterpol *>(launched.data());
  ASSERT_NE(w, nullptr) << "the interpolation command opens the interpolation window";
  EXPECT_EQ(w->windowTitle(), "Интерполация");
  ASSERT_EQ(w->Panels().size(), 1u);
  ASSERT_TRUE(w->CurrentPanel);
  TDrawPanelData &p = w->CurrentPanel->Data;
  EXPECT_EQ(p.RowCount, 12);
  EXPECT_EQ(w->ObjectsCombo->count(), 4 + 2 * 4);
  EXPECT_EQ(w->ObjectsCombo->itemText(9), "Интерполация (Z)");
  // The basic task reports both series; the default quartic is no straight line.
  EXPECT_TRUE(Report(w).contains("Брой елементи: 12"));
  EXPECT_EQ(Report(w).count("Регресионно уравнение:"), 2);  // one block a series
  w->ComboBox1->setCurrentIndex(3);
  w->TextualInfo();
  EXPECT_TRUE(Report(w).contains(" Неприложимо за нелинейни модели X-Z")) << Report(w).toStdString();

  // Z switched to a straight line from the settings list: its b1 interval collapses to 2.
  w->ObjectsCombo->setCurrentIndex(9);
  w->ObjectsComboChange();
  ASSERT_TRUE(w->PTV2->List().Choose(QStringLiteral("linterpol2"), QString::fromUtf8(CurveTypeNames()[ctLinear - 1])));
  EXPECT_EQ(p.SeriesAt(2).CurveTypeName, QString::fromUtf8(CurveTypeNames()[ctLinear - 1]));
  w->TextualInfo();
  EXPECT_TRUE(Report(w).contains("2,0000 <= beta1 <= 2,0000")) << Report(w).toStdString();
  // Y as a parabola: degree 2 from the spin edit.
  w->ObjectsCombo->setCurrentIndex(5);
  w->ObjectsComboChange();
  ASSERT_FALSE(w->SettingEdit->isHidden());
  w->SettingEdit->setValue(2);
  EXPECT_EQ(p.SeriesAt(1).PolynomialDegree, 2);
  w->SettingEdit->setValue(40);  // not below the row count: the highest degree the rows carry
  EXPECT_EQ(p.SeriesAt(1).PolynomialDegree, 11);
  w->SettingEdit->setValue(2);

  // The drawing: the point (3, 7) of Z has ink around it.
  w->ResizeTimerTimer();
  TSingleRchart *chart = w->CurrentPanel->CurrentChart;
  ASSERT_NE(chart, nullptr);
  EXPECT_GT(chart->Model().ItemCount(), 0);
  EXPECT_GT(InkAround(chart, 3, 7), 0);
  EXPECT_NEAR(p.SeriesAt(1).FitQuality, 1, 0.01);

  // The level filter: unticking "b" (a click, or Space on the node) leaves the six "a" rows.
  QTreeWidgetItem *levelB = w->TreeView1->topLevelItem(0)->child(1);
  ASSERT_NE(levelB, nullptr);
  EXPECT_EQ(levelB->text(0), "b");
  w->TreeView1->setCurrentItem(levelB);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(w->TreeView1, &space);
  EXPECT_EQ(p.RowCount, 6);
  EXPECT_EQ(levelB->checkState(0), Qt::Unchecked);

  // A second panel starts with every level; the first keeps its filter.
  TOrvexDrawPanel *first = w->CurrentPanel;
  w->AddPlotButtonClick();
  ASSERT_EQ(w->Panels().size(), 2u);
  EXPECT_EQ(w->CurrentPanel->Data.RowCount, 12);
  EXPECT_EQ(first->Data.RowCount, 6);
  EXPECT_EQ(levelB->checkState(0), Qt::Checked);

  // Both panels move to the collection page, which belongs to the main window.
  w->MovetoCollectionButtonClick();
  TCollectionForm *page = CollectionPage(false);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(tabs->tabText(tabs->count() - 1), "Колекция");
  EXPECT_EQ(w->CurrentPanel, first);
  w->MovetoCollectionButtonClick();
  EXPECT_EQ(CollectionPage(false), page) << "a second move reuses the page";
  ASSERT_EQ(page->Panels().size(), 2u);
  EXPECT_FALSE(w->CurrentPanel);
  EXPECT_FALSE(w->AdvPageControl1->isTabVisible(w->AdvPageControl1->indexOf(w->AdvTabSheet6)));

  // The interpolation window closes: the page and its panels stay and redraw from their own data.
  const int interpolTab = tabs->indexOf(w->parentWidget());
  ASSERT_GT(interpolTab, 0);
  delete tabs->widget(interpolTab);
  ASSERT_TRUE(WaitUntil([&] { return launched.isNull(); }));
  ASSERT_EQ(CollectionPage(false), page);
  tabs->setCurrentIndex(tabs->indexOf(page->parentWidget()));
  page->resize(900, 600);
  page->ResizeTimerTimer();
  for (TOrvexDrawPanel *panel : page->Panels()) {
    EXPECT_FALSE(panel->Data.AnalysisGrid);
    EXPECT_GT(panel->CurrentChart->Model().ItemCount(), 0);
  }
  EXPECT_EQ(page->Panels()[1]->Data.RowCount, 6);

  // A click selects a panel (silver surround), a second click on it deselects it.
  TSingleRchart *c0 = page->Panels()[0]->Charts()[0];
  page->RChart1MouseDown(c0, Qt::LeftButton, QPoint(50, 50));
  page->RChart1MouseUp(c0, Qt::LeftButton, QPoint(50, 50));
  EXPECT_EQ(page->Selected, page->Panels()[0]);
  EXPECT_EQ(c0->Model().surroundColor, QColor(192, 192, 192));
  page->RChart1MouseUp(c0, Qt::LeftButton, QPoint(50, 50));
  EXPECT_FALSE(page->Selected);

  // Printing the page to a PDF leaves the clipboard alone; copying fills it.
  QApplication::clipboard()->setText(QStringLiteral("keep"));
  const QString pdf = root + QStringLiteral("/collection.pdf");
  PanelDialogs().Printer = [pdf](QWidget *, QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  page->PrintTimerTimer();
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
  EXPECT_EQ(QApplication::clipboard()->text(), "keep");
  page->CopyTimerTimer();
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());

  // Deleting the panels one by one; the emptied page closes its tab.
  const int before = tabs->count();
  for (int i = 0; i < 2; ++i) {
    TSingleRchart *c = page->Panels()[0]->Charts()[0];
    page->RChart1MouseDown(c, Qt::LeftButton, QPoint(5, 5));
    page->RChart1MouseUp(c, Qt::LeftButton, QPoint(5, 5));
    page->DeletePlotButtonClick();
  }
  EXPECT_TRUE(WaitUntil([&] { return tabs->count() == before - 1; }));
  EXPECT_EQ(CollectionPage(false), nullptr);
}

TEST_F(InterpolLaunch, RefusedSelectionsAndEdits) {
  ox::TDataTable &t = d->Table();
  for (int c = 1; c <= 14; ++c)
    for (int r = 0; r < 5; ++r) t.Odata.SetCell(c, 2 + r, std::to_string(r * c + 1));
  t.RefreshUsedRange();
  // Thirteen Y columns do not fit a panel: refused with a message.
  Select({}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {1});
  QPointer<TAnalysisWindow> many = d->LaunchAnalysis("Interpol");
  EXPECT_TRUE(messages.contains("Допускат се най-много 12 колони с данни."));
  EXPECT_TRUE(WaitUntil([&] { return many.isNull(); }));

  Select({}, {2}, {1});
  auto *w = qobject_cast<TInterpol *>(d->LaunchAnalysis("Interpol"));
  ASSERT_NE(w, nullptr);
  // A count edit takes whole numbers of at least 1 only; alpha outside [1e-8, 1] is refused.
  struct EditCase {
    QLineEdit *edit;
    QString typed, kept;
    bool message;
  };
  for (const EditCase &c : {EditCase{w->Edit10, "2,5", "2", true}, EditCase{w->Edit10, "0", "2", true},
                            EditCase{w->Edit10, "3", "3", false}, EditCase{w->Edit2, "abc", "0.05", true},
                            EditCase{w->Edit2, "0,1", "0,1", false}}) {
    messages.clear();
    w->EditEnter(c.edit);
    c.edit->setText(c.typed);
    w->EditExit(c.edit, c.edit == w->Edit10);
    EXPECT_EQ(c.edit->text(), c.kept) << c.typed.toStdString();
    EXPECT_EQ(messages.contains(BadNumberMessage(c.typed)), c.message) << c.typed.toStdString();
  }
  w->Edit2->setText(QStringLiteral("2"));
  w->ComboBox1->setCurrentIndex(1);
  w->TextualInfo();
  EXPECT_EQ(Report(w), "Некоректна стойност за алфа!");
  // Deleting the only panel leaves no current panel and hides the settings pages.
  w->DeletePlotButtonClick();
  EXPECT_FALSE(w->CurrentPanel);
  EXPECT_FALSE(w->AdvPageControl1->isTabVisible(w->AdvPageControl1->indexOf(w->AdvTabSheet6)));
  w->ResizeTimerTimer();  // nothing to redraw
}

TEST_F(InterpolLaunch, TwoFactorAnovaWithInteraction) {
  // Factors A (3 levels) and B (2 levels), 3 observations a cell (R: anova(lm(y ~ A * B))).
  const char *rows[][3] = {{"a3", "b2", "11.949"}, {"a3", "b1", "9.11"},   {"a2", "b1", "13.774"}, {"a1", "b1", "7.69"},
                           {"a3", "b2", "9.976"},  {"a1", "b2", "12.965"}, {"a2", "b1", "12.114"}, {"a3", "b1", "10.475"},
                           {"a1", "b2", "12.478"}, {"a2", "b2", "14.126"}, {"a3", "b1", "8.985"},  {"a3", "b2", "9.885"},
                           {"a1", "b1", "12.064"}, {"a1", "b1", "9.03"},   {"a2", "b1", "11.174"}, {"a2", "b2", "15.176"},
                           {"a2", "b2", "14.915"}, {"a1", "b2", "12.762"}};
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "A;p;d;";
  t.ColumnDescriptors[2] = "B;p;d;";
  t.ColumnDescriptors[3] = "Y;n;d;";
  for (int i = 0; i < 18; ++i)
    for (int c = 0; c < 3; ++c)
      t.Odata.SetCell(c + 1, 2 + i, c == 2 ? QString::fromLatin1(rows[i][c]).replace('.', ',').toStdString() : rows[i][c]);
  t.ShowNames();
  t.RefreshUsedRange();
  Select({}, {3}, {1, 2});
  auto *w = qobject_cast<TInterpol *>(d->LaunchAnalysis("ANOVA"));
  ASSERT_NE(w, nullptr) << "the ANOVA command opens the window in its ANOVA mode";
  EXPECT_TRUE(w->IsAnova());
  EXPECT_EQ(w->PlotTypeCombo->count(), 7);
  ASSERT_EQ(w->InteractionsListBox->count(), 1);
  EXPECT_EQ(w->InteractionsListBox->item(0)->text(), "A<->B");
  w->InteractionsListBox->item(0)->setCheckState(Qt::Checked);
  w->ResizeTimerTimer();
  // R: F(A) = 12.46088, F(B) = 14.29359, F(AB) = 1.06775 on 2, 1, 2 and 12 degrees of freedom.
  const QString report = Report(w);
  for (const char *f : {"12,46088", "14,29359", "1,06775"}) EXPECT_TRUE(report.contains(f)) << f << report.toStdString();
  EXPECT_TRUE(report.contains("x1*x2"));
  // Every plot type draws; the interaction matrix holds one chart per pair of factors. A plot
  // type's report reuses the analysis of the same data and pairs: the text is that of a fresh one.
  for (int i = 0; i < w->PlotTypeCombo->count(); ++i) {
    w->PlotTypeCombo->setCurrentIndex(i);
    w->PlotTypeComboChange();
    w->ResizeTimerTimer();
    EXPECT_FALSE(w->CurrentPanel->Charts().empty()) << i;
    const QString reused = Report(w);
    w->CurrentPanel->Data.AnalysedVersion = -1;
    w->TextualInfo();
    EXPECT_EQ(Report(w), reused) << i;
  }
  EXPECT_EQ(w->CurrentPanel->InteractionCharts.size(), 2u);
  EXPECT_EQ(w->CurrentPanel->Charts().size(), 4u);
}

// The actions of the settings list, the legend drawn on the panel (and still on the collection
// page after its window is gone), and a fitted curve handed to the table as a model column.
TEST_F(InterpolLaunch, SettingsActionsLegendAndHandOff) {
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "X;n;d;";
  t.ColumnDescriptors[2] = "Y;n;d;";
  for (int i = 0; i < 10; ++i) {
    t.Odata.SetCell(1, 2 + i, std::to_string(i + 1));
    t.Odata.SetCell(2, 2 + i, vcl::FloatToStr(3 * (i + 1) - 2 + (i % 2) * 0.5));
  }
  t.ShowNames();
  t.RefreshUsedRange();
  Select({}, {2}, {1});
  QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("Interpol");
  auto *w = qobject_cast<TInterpol *>(launched.data());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->CurrentPanel);
  TDrawPanelData &p = w->CurrentPanel->Data;
  TSingleRchart *chart = w->CurrentPanel->CurrentChart;
  ASSERT_NE(chart, nullptr);

  // The report field takes the focus: the list shows the report font's entry.
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(w->Memo1, &focus);
  EXPECT_EQ(w->ObjectsCombo->currentText(), "Шрифт на текстовото поле");
  EXPECT_EQ(w->PTV2->List().Parameter(QStringLiteral("memofont")), "изберете");

  // Font and colour actions, through the dialogs; a cancelled colour changes nothing.
  QFont chosen(QStringLiteral("DejaVu Sans"), 17);
  PanelDialogs().Font = [&chosen](QWidget *, QFont &f) {
    f = chosen;
    return true;
  };
  QColor colour(10, 20, 30);
  PanelDialogs().Colour = [&colour](QWidget *, const QColor &) { return colour; };
  w->PTV2ParamClick(QStringLiteral("memofont"));
  EXPECT_EQ(w->Memo1->font().pointSize(), 17);
  w->PTV2ParamClick(QStringLiteral("axisxfont"));
  EXPECT_EQ(chart->Model().Scale(ox::chart::TScaleType::sctXB).font.pointSize(), 17);
  w->PTV2ParamClick(QStringLiteral("plotcolor"));
  EXPECT_EQ(p.BackColor, colour);
  EXPECT_EQ(chart->Model().chartColor, colour);
  colour = QColor(200, 0, 0);
  w->PTV2ParamClick(QStringLiteral("plotframecolor"));
  EXPECT_EQ(p.FrameColor, QColor(200, 0, 0));
  colour = QColor(0, 90, 0);
  w->PTV2ParamClick(QStringLiteral("plotgridcolor"));
  EXPECT_EQ(chart->Model().gridColor, QColor(0, 90, 0));
  colour = QColor();  // cancelled
  w->PTV2ParamClick(QStringLiteral("plotcolor"));
  EXPECT_EQ(p.BackColor, QColor(10, 20, 30));

  // Joining lines of every series on and off, the list following.
  w->ObjectsCombo->setCurrentText(QStringLiteral("Данни (Y)"));
  w->ObjectsComboChange();
  w->PTV2ParamClick(QStringLiteral("linconnected"));
  EXPECT_EQ(p.SeriesAt(1).LineVisible, "видима");
  EXPECT_EQ(w->PTV2->List().Parameter(QStringLiteral("lvis1")), "видима");
  w->PTV2ParamClick(QStringLiteral("lindisconnected"));
  EXPECT_EQ(p.SeriesAt(1).LineVisible, "скрита");
  EXPECT_EQ(w->PTV2->List().Parameter(QStringLiteral("lvis1")), "скрита");

  // The legend: its box and texts in the corner of the plot area only while it is shown.
  p.SeriesAt(1).CurveTypeName = QString::fromUtf8(CurveTypeNames()[ctLinear - 1]);
  auto legendInk = [](TSingleRchart *c) {
    c->resize(600, 400);
    const QImage img = c->grab().toImage();
    // The legend's first rows in the plot area's top left corner: pixels other than the plot
    // area's own colour (taken just inside its corner, where the legend never reaches).
    const QPoint corner = c->Model().PlotRect().topLeft();
    const QRgb background = img.pixel(corner + QPoint(2, 2));
    int ink = 0;
    for (int x = corner.x() + 10; x < corner.x() + 70; ++x)
      for (int y = corner.y() + 10; y < corner.y() + 24; ++y)
        if (img.pixel(x, y) != background) ++ink;
    return ink;
  };
  w->ResizeTimerTimer();
  const int without = legendInk(chart);
  w->ShowLegend->click();
  ASSERT_TRUE(p.LegendVisible);
  w->ResizeTimerTimer();
  EXPECT_GT(legendInk(chart), without + 20);
  EXPECT_EQ(PanelLegendTexts(p).size(), 3);  // "Легенда:", the points, the fitted line

  // "Пренеси в таблицата като модел": a model column when the data tab is active again.
  w->PTV2ParamClick(QStringLiteral("savetotable1"));
  EXPECT_FALSE(ox::TModelHandoffQueue::Instance().Empty());
  const int dataTab = tabs->indexOf(d->parentWidget());
  ASSERT_GE(dataTab, 0);
  tabs->setCurrentIndex(dataTab);
  main->MainPageControlChange();
  ASSERT_TRUE(WaitUntil([&] { return t.ColumnDescriptors[3] == "spreadsheet1;m;"; })) << t.ColumnDescriptors[3];
  EXPECT_EQ(t.Odata.Cell(3, 6), "result");
  EXPECT_EQ(t.Odata.Cell(3, 7).rfind('=', 0), 0u) << t.Odata.Cell(3, 7);
  EXPECT_EQ(t.Odata.Cell(3, 9), "1");
  EXPECT_EQ(t.Odata.Cell(3, 11), "10");

  // The panel on the collection page keeps its legend after its window is closed.
  ASSERT_TRUE(w);
  w->MovetoCollectionButtonClick();
  TCollectionForm *page = CollectionPage(false);
  ASSERT_NE(page, nullptr);
  delete tabs->widget(tabs->indexOf(w->parentWidget()));
  ASSERT_TRUE(WaitUntil([&] { return launched.isNull(); }));
  ASSERT_EQ(page->Panels().size(), 1u);
  page->ResizeTimerTimer();
  TSingleRchart *moved = page->Panels()[0]->CurrentChart;
  ASSERT_NE(moved, nullptr);
  EXPECT_GT(legendInk(moved), without + 20);
}
