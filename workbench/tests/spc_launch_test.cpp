// The process-control windows from the user's side: a saved document with piston-ring diameters,
// sample numbers and a shift attribute is opened in the data window; the variables-chart, the
// attribute-chart and the gauge-study commands open their windows on tabs of their own, and the
// charts are drawn.
#include "shell_fixture.h"

#include "conchwindows.h"
#include "dataformunit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

namespace {

using SpcLaunch = DataTabTest;

// Columns: 1 diameter, 2 sample, 3 shift (A/B), 4 defectives of the sample, 5 its size.
void FillDocument(TDataform &d) {
  ox::TDataTable &t = d.Table();
  t.ColumnDescriptors[1] = "Диаметър;n;d;";
  t.ColumnDescriptors[2] = "Проба;n;d;";
  t.ColumnDescriptors[3] = "Смяна;p;d;";
  t.ColumnDescriptors[4] = "Дефектни;n;d;";
  t.ColumnDescriptors[5] = "Размер;n;d;";
  const double x[] = {74.030, 74.002, 74.019, 73.992, 74.008, 73.995, 73.992, 74.001, 74.011, 74.004,
                      73.988, 74.024, 74.021, 74.005, 74.002, 74.002, 73.996, 73.993, 74.015, 74.009};
  for (int i = 0; i < 20; ++i) {
    t.Odata.SetCell(1, 2 + i, vcl::FloatToStr(x[i]));
    t.Odata.SetCell(2, 2 + i, std::to_string(i / 5 + 1));
    t.Odata.SetCell(3, 2 + i, i % 2 ? "B" : "A");
    t.Odata.SetCell(4, 2 + i, std::to_string(3 + i % 4));
    t.Odata.SetCell(5, 2 + i, i % 3 ? "50" : "80");
  }
  t.ShowNames();
  t.RefreshUsedRange();
}

}  // namespace

TEST_F(SpcLaunch, DocumentToControlChartsAndGaugeStudy) {
  FillDocument(*d);
  ASSERT_TRUE(d->Save("pistons.oxt"));
  d->OpenDataFile(QStringLiteral("pistons.oxt"));

  struct Launch {
    const char *key;
    std::vector<int> a, b, c;
    const char *tab;
  } launches[] = {
      {"conchc", {3}, {1}, {2}, "pistons : Контролна карта - количествени признаци - 1"},
      {"conchp", {}, {5}, {4}, "pistons : Контролна карта - качествени признаци - 1"},
      {"rr", {3}, {1}, {2}, "pistons : Повторяемост и възпроизводимост - 1"},
  };
  for (const Launch &l : launches) {
    d->SelectColumnsHook = [&l](const std::string &key, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                                std::vector<int> &c, int &na, int &nb, int &nc) {
      EXPECT_EQ(key, l.key);
      a = l.a, b = l.b, c = l.c;
      na = static_cast<int>(a.size()), nb = static_cast<int>(b.size()), nc = static_cast<int>(c.size());
    };
    QPointer<TAnalysisWindow> w = d->LaunchAnalysis(l.key);
    ASSERT_FALSE(w.isNull()) << l.key;
    auto *spc = qobject_cast<TSpcWindow *>(w.data());
    ASSERT_NE(spc, nullptr) << l.key;
    EXPECT_TRUE(spc->Ready) << l.key;
    EXPECT_EQ(main->MainPageControl->tabText(main->MainPageControl->count() - 1), QString::fromUtf8(l.tab));
    // The toolbar serves the window.
    ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
    main->FormActivate();
    EXPECT_TRUE(main->Button("PrintButton")->isEnabled()) << l.key;
  }

  // The variables chart: x-bar/R of the four samples of five with the subgroup column.
  auto *conch = main->MainPageControl->widget(2)->findChild<TConch *>();
  ASSERT_NE(conch, nullptr);
  conch->ComboBox1->setCurrentText(QStringLiteral("Xbar-R"));
  conch->ComboBox1Change();
  ASSERT_EQ(conch->LastResult.Charts.size(), 2u);
  EXPECT_EQ(conch->LastResult.Charts[0].Point.size(), 4u);
  EXPECT_FALSE(conch->Image1->Picture.isNull());
  EXPECT_FALSE(conch->Edit4->text().isEmpty());

  // The attribute chart: the selection's defect column (listed with the subgroups) is the
  // window's data column, its data column the sizes; p chart drawn with stepped limits.
  auto *conchp = main->MainPageControl->widget(3)->findChild<TConchp *>();
  ASSERT_NE(conchp, nullptr);
  EXPECT_EQ(conchp->Edit2->text(), QStringLiteral("променлив"));
  ASSERT_EQ(conchp->LastResult.Ucl.size(), 20u);
  EXPECT_NE(conchp->LastResult.Ucl[0], conchp->LastResult.Ucl[1]);
  EXPECT_FALSE(conchp->LastResult.NotEnoughData);
  EXPECT_EQ(conchp->LastResult.Point.size(), 20u);

  // The gauge study: parts = samples, operators = shifts; the report is written.
  auto *rr = main->MainPageControl->widget(4)->findChild<TRR *>();
  ASSERT_NE(rr, nullptr);
  EXPECT_TRUE(rr->Started);
  EXPECT_FALSE(rr->Memo1->toPlainText().isEmpty());
}
