// The data window on a started workbench: the analysis launchers (conditions, tab titles,
// captions, names, lists), activation with the toolbar, cell looks, hover text, column
// properties, the undo list and the captions after a save.
#include "shell_fixture.h"

#include "GridView.h"
#include "analysiswindows.h"
#include "regr.h"
#include "conchwindows.h"
#include "stat.h"
#include "colprop.h"
#include "dataformunit.h"
#include "edittools.h"

#include <QApplication>
#include <QClipboard>
#include "funcselect.h"
#include "modelprop.h"

#include <QAbstractButton>
#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// A scripted column selection: the lists the next selections return, and the keys asked.
struct Selection {
  std::vector<int> a, b, c;
  int na = -1, nb = -1, nc = -1; // -1: the list's length
};

class DataWindowTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    if (HasFatalFailure()) return;
    d->SelectColumnsHook = [this](const std::string &key, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                                  std::vector<int> &c, int &na, int &nb, int &nc) {
      keys.push_back(key);
      Selection s = pending.empty() ? Selection{} : pending.front();
      if (!pending.empty()) pending.pop_front();
      a = s.a, b = s.b, c = s.c;
      na = s.na < 0 ? int(a.size()) : s.na;
      nb = s.nb < 0 ? int(b.size()) : s.nb;
      nc = s.nc < 0 ? int(c.size()) : s.nc;
    };
  }
  void Column(int col, const std::string &descriptor, std::vector<std::string> cells) {
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[col] = descriptor;
    for (size_t k = 0; k < cells.size(); ++k) t.Odata.SetCell(col, 2 + int(k), cells[k]);
    t.ShowNames();
    t.RefreshUsedRange();
    d->GridView()->Model()->Reset();
  }
  // Five data rows: Y, X (data), Смяна (attribute), Дефекти (defects), Z (data).
  void FillTable() {
    Column(1, "Y;n;d;", {"1", "2", "3", "4", "5"});
    Column(2, "X;n;d;", {"2", "4", "6", "8", "10"});
    Column(3, "Смяна;p;d;", {"a", "b", "a", "b", "a"});
    Column(4, "Дефекти;d;d", {"0", "1", "0", "2", "1"});
    Column(5, "Z;n;d;", {"5", "4", "3", "2", "1"});
  }
  QString LastTabText() const { return tabs->tabText(tabs->count() - 1); }

  std::deque<Selection> pending;
  std::vector<std::string> keys;
};

struct LaunchCase {
  const char *key;
  Selection selection;
  const char *title; // nullptr: no tab
  const char *caption;
  const char *name;
  bool nameWithTab;
};

} // namespace

TEST_F(DataWindowTest, LaunchersCheckTheirCountsAndNameTabsAndWindows) {
  FillTable();
  const LaunchCase cases[] = {
      {"ANOVA", {{}, {1}, {3}}, "Таблица - 1 : ANOVA - 1", "ANOVA", "ANOVA", true},
      {"ANOVA", {{}, {1}, {}}, nullptr, nullptr, nullptr, false},
      {"pareto", {{}, {}, {4, 1}}, "Таблица - 1 : Парето диаграма - 1", "Парето диаграма", "Pareto", false},
      {"pareto", {{}, {1}, {4}}, nullptr, nullptr, nullptr, false},
      {"pareto", {{}, {1, 2}, {}}, "Таблица - 1 : Парето диаграма - 2", "Парето диаграма", "Pareto", false},
      {"razsejvane", {{}, {1}, {}}, "Таблица - 1 : Диаграма на разсейване - 1", "Диаграма на разсейване", "Diag", true},
      {"razsejvane", {{}, {1, 2}, {}}, nullptr, nullptr, nullptr, false},
      {"Interpol", {{}, {1}, {2}}, "Таблица - 1 : Интерполации - 1", "Интерполация", "Interpol", true},
      {"Interpol", {{}, {1}, {2, 5}}, nullptr, nullptr, nullptr, false},
      {"histogram", {{}, {1, 2}, {}}, "Таблица - 1 : Хистограма - 1", "Хистограма", "Hist", false},
      {"histogram", {{3}, {}, {}}, nullptr, nullptr, nullptr, false},
      {"conchc", {{}, {1}, {}}, "Таблица - 1 : Контролна карта - количествени признаци - 1",
       "Контролна карта - количествени признаци ", "Conch", false},
      {"rr", {{}, {1}, {}}, "Таблица - 1 : Повторяемост и възпроизводимост - 1", "Повторяемост и възпроизводимост ", "RR",
       true},
      {"conchp", {{}, {}, {4}}, "Таблица - 1 : Контролна карта - качествени признаци - 1",
       "Контролна карта - качествени признаци", "Conchp", false},
      {"conchp", {{}, {1}, {}}, nullptr, nullptr, nullptr, false},
      {"agreement", {{}, {1, 2}, {5}, 5}, "Съгласуваност - 1", "Agreement", "AgreementAn", true},
      {"proportions", {{3, 3}, {1}, {}}, nullptr, nullptr, nullptr, false},
      {"proportions", {{3, 3}, {}, {}}, "Пропорции - 1", "Proportions", "Propor", true},
      {"contingen", {{3}, {1}, {}}, "Хи-квадрат тест - 1", "Contingency", "Contingen", true},
      {"contingen", {{}, {}, {}}, nullptr, nullptr, nullptr, false}, // a cancelled selection
      {"correlations", {{}, {1, 2}, {}}, "Корелации - 1", "Корелации", "Correlations", true},
      {"stat", {{}, {1}, {}}, "Таблица - 1 : Базов статистически анализ - 1", "Базов статистически анализ", "Stat", true},
      {"stat", {{}, {1, 2}, {}}, nullptr, nullptr, nullptr, false},
      {"regression", {{}, {1}, {2, 5}}, "Таблица - 1 : Регресия - 1", "Регресия", "Regr", true},
      {"normalplots", {{}, {1}, {}}, "Таблица - 1 : Нормални диаграми - 1", "Нормални и полунормални диаграми", "normpl",
       true},
      // Time series share the normal plots' counter.
      {"timeser", {{}, {2}, {}}, "Таблица - 1 : Времеви ред - 2", "Времеви ред", "normpl", true},
      {"krig", {{}, {5}, {1, 2}}, "Таблица - 1 : Кригинг - 1", "Кригинг", "Krig", true},
      {"krig", {{}, {}, {1, 2}}, nullptr, nullptr, nullptr, false},
  };
  answers.clear();
  for (const LaunchCase &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " -> " + (c.title ? c.title : "no tab"));
    pending = {c.selection};
    answers = {QStringLiteral("Не")}; // basic statistics: no second set
    const int before = tabs->count();
    TAnalysisWindow *w = d->LaunchAnalysis(c.key);
    if (!c.title) {
      EXPECT_EQ(w, nullptr);
      EXPECT_EQ(tabs->count(), before);
      continue;
    }
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(tabs->count(), before + 1);
    EXPECT_EQ(LastTabText(), QString::fromUtf8(c.title));
    EXPECT_EQ(tabs->currentIndex(), tabs->count() - 1);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
    QWidget *tab = tabs->widget(tabs->count() - 1);
    const QString number = tab->objectName().mid(4);
    EXPECT_EQ(w->objectName(), QString::fromUtf8(c.name) + (c.nameWithTab ? number : QString()));
    EXPECT_EQ(w->parentWidget(), tab);
    ASSERT_NE(w->AnalysisGrid, nullptr);
    EXPECT_EQ(d->LastAnalysisGrid.lock(), w->AnalysisGrid);
  }
  EXPECT_EQ(messages, QStringList());
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DataWindowTest, LaunchedWindowsGetTheirListsInTheirOwnShape) {
  FillTable();
  // Variant lists 1..count (ANOVA): attribute, data, subgroup columns renumbered into the grid.
  pending = {{{3}, {1}, {4}}};
  auto *anova = qobject_cast<TInterpol *>(d->LaunchAnalysis("ANOVA"));
  ASSERT_NE(anova, nullptr);
  EXPECT_EQ(anova->AttributeColumns, (QVariantList{QVariant(), 1}));
  EXPECT_EQ(anova->DataColumns, (QVariantList{QVariant(), 2}));
  EXPECT_EQ(anova->SubgroupColumns, (QVariantList{QVariant(), 3}));
  EXPECT_EQ(anova->AnalysisGrid->Cell(2, 1), "1");
  EXPECT_EQ(anova->AnalysisGrid->Cell(3, 0), "Дефекти;d"); // a defect column loses its coding field
  // Dynamic lists used from 1 (regression).
  pending = {{{}, {1}, {2, 5}}};
  auto *regr = qobject_cast<TRegres *>(d->LaunchAnalysis("regression"));
  ASSERT_NE(regr, nullptr);
  EXPECT_EQ(regr->DataColumns, (std::vector<int>{0, 1}));
  EXPECT_EQ(regr->SubgroupColumns, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(regr->DataCount, 1);
  EXPECT_EQ(regr->SubgroupCount, 2);
  // Fixed lists from 0 (correlations).
  pending = {{{}, {2, 5}, {}}};
  auto *corr = qobject_cast<TCorrelations *>(d->LaunchAnalysis("correlations"));
  ASSERT_NE(corr, nullptr);
  EXPECT_EQ(corr->DataColumns[0], 1);
  EXPECT_EQ(corr->DataColumns[1], 2);
  EXPECT_EQ(corr->DataColumns[2], 0);
  // Agreement: the attribute count carries the rows per part.
  pending = {{{}, {1, 2}, {5}, 5}};
  auto *agree = qobject_cast<TAgreementAnalysis *>(d->LaunchAnalysis("agreement"));
  ASSERT_NE(agree, nullptr);
  EXPECT_EQ(agree->RowsPerPart, 5);
  EXPECT_EQ(agree->AttributeCount, 0);
  EXPECT_EQ(agree->DataColumns[0], 1);
  EXPECT_EQ(agree->SubgroupColumns[0], 3);
  // The gauge study without an attribute column: the pseudo column -1, count 0.
  pending = {{{}, {1}, {}}};
  auto *rr = qobject_cast<TRR *>(d->LaunchAnalysis("rr"));
  ASSERT_NE(rr, nullptr);
  EXPECT_EQ(rr->AttributeColumns, (QVariantList{QVariant(), -1}));
  EXPECT_EQ(rr->AttributeCount, 0);
  // The Pareto window's diagram index is 1 at Start.
  pending = {{{}, {1, 2}, {}}};
  auto *pareto = qobject_cast<Tpareto *>(d->LaunchAnalysis("pareto"));
  ASSERT_NE(pareto, nullptr);
  EXPECT_EQ(pareto->ActiveChart, 1);
  // The hidden grid goes with its window.
  std::weak_ptr<oxgrid::GridData> grid = pareto->AnalysisGrid;
  delete tabs->widget(tabs->count() - 1);
  EXPECT_TRUE(grid.expired());
  // Closing the data tab frees every analysis tab it launched.
  QPointer<TRegres> regrGuard(regr);
  delete tabs->widget(1);
  EXPECT_TRUE(regrGuard.isNull());
  EXPECT_EQ(tabs->count(), 1);
}

TEST_F(DataWindowTest, BasicStatisticsHandsOverASecondSetOfOneDataColumn) {
  FillTable();
  pending = {{{}, {1}, {}}, {{3}, {2}, {}}};
  answers = {QStringLiteral("Да")};
  auto *s = qobject_cast<TStati *>(d->LaunchAnalysis("stat"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(keys, (std::vector<std::string>{"stat", "stat"}));
  EXPECT_EQ(questions.back(), QStringLiteral("Желаете ли да изберете втори комплект данни?"));
  EXPECT_TRUE(s->HasSecondSet);
  ASSERT_NE(s->SecondAnalysisGrid, nullptr);
  EXPECT_NE(s->SecondAnalysisGrid, s->AnalysisGrid);
  EXPECT_EQ(s->SecondDataCount, 1);
  EXPECT_EQ(s->SecondDataColumns[0], 2);
  EXPECT_EQ(s->SecondAnalysisGrid->Cell(2, 1), "2");
  // A second selection of two data columns is not handed over.
  pending = {{{}, {1}, {}}, {{}, {1, 2}, {}}};
  answers = {QStringLiteral("Да")};
  auto *t = qobject_cast<TStati *>(d->LaunchAnalysis("stat"));
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->HasSecondSet);
  EXPECT_EQ(t->SecondAnalysisGrid, nullptr);
}

TEST_F(DataWindowTest, KrigingNeedsAdjacentInputsAndGetsItsRanges) {
  for (int r = 0; r < 10; ++r) {
    d->Table().Odata.SetCell(1, 2 + r, std::to_string(r));
    d->Table().Odata.SetCell(2, 2 + r, std::to_string(2 * r));
    d->Table().Odata.SetCell(3, 2 + r, std::to_string(3 * r));
  }
  d->Table().Odata.SetCell(5, 2, "1");
  pending = {{{1}, {3}, {1, 2}}};
  auto *k = qobject_cast<TKrigGui *>(d->LaunchAnalysis("krig"));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->DataRange, QStringLiteral("datain = A1:B10"));
  EXPECT_EQ(k->ResponseRange, QStringLiteral("response = C1:C10"));
  EXPECT_EQ(k->AttributeCount, 0);
  EXPECT_EQ(k->AttributeColumns, (std::vector<int>{0}));
  EXPECT_EQ(k->SubgroupColumns, (std::vector<int>{0, 2, 3}));
  const int before = tabs->count();
  pending = {{{}, {1}, {3, 5}}};
  EXPECT_EQ(d->LaunchAnalysis("krig"), nullptr);
  EXPECT_EQ(tabs->count(), before);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Входните данни трябва да са разположени в съседни колони, така че да образуват матрица")});
}

TEST_F(DataWindowTest, OptimisationAndSurfaceLoadTheirModels) {
  auto model = [&](int col, const std::string &name, std::vector<std::string> lines) {
    Column(col, name + ";m;", lines);
  };
  model(1, "m1", {"type=regression", "nvars=2", "b1=1", "b2=2"});
  model(2, "m2", {"type=regression", "nvars=1", "b1=1"});
  Column(3, "u;n;d;", {"1", "2"});
  Column(4, "v;n;d;", {"3", "4"});
  // Optimisation with user data of the model's variable count: a point file of the rows.
  pending = {{{1}, {3, 4}, {}}};
  auto *opt = qobject_cast<TOptimization *>(d->OptimButtonClick());
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(LastTabText(), QStringLiteral("Таблица - 1 : Оптимизация - 1"));
  EXPECT_EQ(opt->objectName(), QStringLiteral("Optim") + tabs->widget(tabs->count() - 1)->objectName().mid(4));
  EXPECT_EQ(opt->CallerTag, QStringLiteral("menu"));
  EXPECT_EQ(opt->MethodCode, 5);
  EXPECT_TRUE(opt->Interactive);
  ASSERT_EQ(opt->Objectives.size(), 1u);
  EXPECT_EQ(opt->Objectives[0].NVars, 2);
  ASSERT_FALSE(opt->PointFileName.isEmpty());
  EXPECT_EQ(ReadText(opt->PointFileName),
            QString(29, ' ') + "1\t" + QString(29, ' ') + "3\t\r\n" + QString(29, ' ') + "2\t" + QString(29, ' ') + "4\t\r\n");
  // User data of another width is refused.
  pending = {{{1}, {3}, {}}};
  EXPECT_EQ(d->OptimButtonClick(), nullptr);
  EXPECT_EQ(messages.last(), QStringLiteral("Избраните модели имат 2 променливи. Ако желаете да използвате потребителски "
                                            "данни, моля изберете същия брой колони от тип данни"));
  // No model column chosen: nothing happens.
  const int before = tabs->count();
  pending = {{{}, {3}, {}}};
  EXPECT_EQ(d->OptimButtonClick(), nullptr);
  EXPECT_EQ(tabs->count(), before);
  // Surfaces need two variables: the tab made for the window is freed again.
  messages.clear();
  pending = {{{2}, {}, {}}};
  EXPECT_EQ(d->SurfaceLaunch(QStringLiteral("Cont3dButton")), nullptr);
  EXPECT_EQ(tabs->count(), before);
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.last(), QStringLiteral("Неправилно зададен модел"));
  // Only the first model column counts.
  pending = {{{1, 2}, {}, {}}};
  auto *surface = qobject_cast<TContPlots3d *>(d->SurfaceLaunch(QStringLiteral("ContourButton")));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->CallerTag, QStringLiteral("2dbutton"));
  EXPECT_TRUE(surface->TwoDMode);
  EXPECT_EQ(d->PlotKind, QStringLiteral("2dbutton"));
  EXPECT_EQ(surface->PlotFunctions.size(), 1u);
  EXPECT_EQ(surface->windowTitle(), QStringLiteral("Повърхности"));
  EXPECT_EQ(LastTabText(), QStringLiteral("Таблица - 1 : Повърхности - 1"));
}

TEST_F(DataWindowTest, ActivationPointsTheToolbarAndTheStatisticsMenuAtTheWindow) {
  FillTable();
  d->FormActivate();
  struct Row {
    const char *button, *hint;
  };
  const Row rows[] = {{"SaveButton", "Запиши данните във файл"},
                      {"HistButton", "Хистограми"},
                      {"RRButton", "Повтаряемост и възпроизводимост"},
                      {"KrigButton", "Изчисляване на параметрите на кригинг модел"},
                      {"TrianglePlotBarButton", "Триъгълни диаграми за смеси"},
                      {"DOEButton", "Планиране на експеримента"},
                      {"ColPropEditButton", "Настройки на колоната"}};
  for (const Row &r : rows) {
    QToolButton *b = main->Button(QString::fromLatin1(r.button));
    ASSERT_NE(b, nullptr) << r.button;
    EXPECT_TRUE(b->isEnabled()) << r.button;
    EXPECT_EQ(b->toolTip(), QString::fromUtf8(r.hint)) << r.button;
  }
  EXPECT_FALSE(main->Button("UndoButton")->isEnabled());
  EXPECT_TRUE(main->Button("CutButton")->isEnabled()); // the editing tools are this window's
  // A button click reaches the launcher.
  pending = {{{}, {1}, {}}};
  main->Button("HistButton")->click();
  EXPECT_EQ(keys, (std::vector<std::string>{"histogram"}));
  EXPECT_EQ(LastTabText(), QStringLiteral("Таблица - 1 : Хистограма - 1"));
  // The statistics menu: its third item is the chi-square test.
  ASSERT_EQ(main->StatPopMenu->actions().size(), 5);
  EXPECT_EQ(main->StatPopMenu->actions()[2]->toolTip(), QStringLiteral("Хи-квадрат тест"));
  main->StatPopMenu->actions()[2]->trigger();
  EXPECT_EQ(keys.back(), "contingen");
  // The menu entries follow their buttons; the undo entry follows the steps.
  auto action = [&](const char *name) { return d->MainMenu1->findChild<QAction *>(QString::fromLatin1(name)); };
  ASSERT_NE(action("HistMenuItem"), nullptr);
  EXPECT_TRUE(action("HistMenuItem")->isEnabled());
  main->Button("HistButton")->setEnabled(false);
  d->FormActivate(); // rebinding enables it again
  EXPECT_TRUE(action("HistMenuItem")->isEnabled());
  EXPECT_EQ(action("StatItem4")->text(), main->StatPopMenu->actions()[3]->text());
  // The clipboard-formatting command: one caption in the edit menu, the other in the grid's menu.
  ASSERT_NE(action("FormatClipboardItem"), nullptr);
  EXPECT_EQ(action("FormatClipboardItem")->text(), QStringLiteral("Форматиране на клипборда"));
  QAction *popupFormat = d->GridPopup->findChild<QAction *>(QStringLiteral("PopupFormatClipboard"));
  ASSERT_NE(popupFormat, nullptr);
  EXPECT_EQ(popupFormat->text(), QStringLiteral("Форматирай клипборда"));
  EXPECT_TRUE(d->GridPopup->actions().contains(popupFormat));
  // The grid menu's item that shows Ctrl+C copies what Ctrl+C copies: the values, not formulas.
  {
    ox::TDataTable &t = d->Table();
    t.Odata.SetCell(1, 2, "2");
    t.Odata.SetCell(2, 2, "=A1*3");
    t.Engine().Recalculate();
    t.CurrentCol = 2;
    t.CurrentRow = 2;
    QAction *ctrlC = nullptr;
    for (QAction *a : d->GridPopup->actions())
      if (a->text().endsWith(QStringLiteral("\tCtrl+C"))) ctrlC = a;
    ASSERT_NE(ctrlC, nullptr);
    QAction *shortcut = action("CopyValuesItem");
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    shortcut->trigger();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, QStringLiteral("6\r\n"));
    QApplication::clipboard()->clear();
    ctrlC->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), copied);
  }
  pending = {{{}, {1, 2}, {}}};
  action("StatItem2")->trigger();
  EXPECT_EQ(keys.back(), "correlations");
  EXPECT_EQ(main->HelpPage, main->InstallDir + QStringLiteral("HTMLRX/dataform1.html"));
  // Another window took the button; a click on the grid points the toolbar back here.
  {
    QWidget other;
    main->DisableAllButtons(); // as another window's activation does
    main->BindButton(main->Button("HistButton"), true, QStringLiteral("друг"), &other, [] {});
    emit d->GridView()->pressed(d->GridView()->Model()->IndexOf(1, 2));
    EXPECT_EQ(main->Button("HistButton")->toolTip(), QStringLiteral("Хистограми"));
  }
  // The menu groups.
  QStringList groups;
  for (QAction *a : d->MainMenu1->actions()) groups << a->text();
  EXPECT_EQ(groups, (QStringList{"&Файл", "&Редакция", "&Диаграми и методи", "Orvexia"}));
}

TEST_F(DataWindowTest, CellsTakeTheLooksOfTheirColumnKind) {
  Column(1, "Y;n;d;", {"1", "=A1*2"});
  Column(2, "S;p;d;a;b", {"a", "c"});
  Column(3, "D;d;d", {"3"});
  Column(4, "M;m;", {"type = regression"});
  auto *m = d->GridView()->Model();
  struct Case {
    int col, row;
    QColor color;
    Qt::Alignment align;
    bool bold;
  };
  const Case cases[] = {
      {1, 2, QColor(0, 0, 128), Qt::AlignRight | Qt::AlignVCenter, false},
      {2, 2, QColor(128, 0, 0), Qt::AlignCenter, false},
      {2, 3, QColor(255, 0, 0), Qt::AlignCenter, true}, // a level the descriptor does not list
      {3, 2, QColor(0, 128, 0), Qt::AlignRight | Qt::AlignVCenter, false},
      {4, 2, QColor(128, 0, 128), Qt::AlignLeft | Qt::AlignVCenter, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.col * 100 + c.row);
    const QModelIndex i = m->IndexOf(c.col, c.row);
    EXPECT_EQ(m->data(i, Qt::ForegroundRole).value<QColor>(), c.color);
    EXPECT_EQ(Qt::Alignment(m->data(i, Qt::TextAlignmentRole).toInt()), c.align);
    EXPECT_EQ(m->data(i, Qt::FontRole).value<QFont>().bold(), c.bold);
  }
  // The header, which shows the names, takes the colour of the column's kind.
  EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
  EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
  EXPECT_FALSE(m->headerData(0, Qt::Vertical, Qt::ForegroundRole).isValid());
  // Collecting the levels again lists c: no longer red.
  d->CollectAttributeLevels(2);
  EXPECT_EQ(m->data(m->IndexOf(2, 3), Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
  // A long text widens its column after the paint; columns never shrink.
  const int before = d->GridView()->columnWidth(3);
  m->setData(m->IndexOf(4, 3), QString(60, 'w'), Qt::EditRole);
  m->data(m->IndexOf(4, 3), Qt::ForegroundRole);
  ASSERT_TRUE(WaitUntil([&] { return d->GridView()->columnWidth(3) > before; }));
  EXPECT_GE(d->GridView()->columnWidth(3), d->GridView()->fontMetrics().horizontalAdvance(QString(60, 'w')) + 20);
  EXPECT_GE(d->GridView()->columnWidth(0), 80);
}

TEST_F(DataWindowTest, HoverTextDescribesTheCell) {
  vcl::SetDecimalSeparator('.');
  Column(1, "Y;n;d;", {"3", "=A1*2"});
  Column(2, "S;p;d;a;b", {"a"});
  Column(3, "D;d;d", {"7"});
  Column(4, "M;m;", {"nvars = 2"});
  EXPECT_EQ(d->HoverText(1, 3), QStringLiteral("Ред: 2; Колона: 1 --> Y : =A1*2  (данни) Calculated value -> 6"));
  EXPECT_EQ(d->HoverText(2, 2), QStringLiteral("Ред: 1; Колона: 2 --> S : a  (признак: a;b)"));
  EXPECT_EQ(d->HoverText(3, 2), QStringLiteral("Ред: 1; Колона: 3 --> D : 7  (дефект)"));
  EXPECT_EQ(d->HoverText(4, 2), QStringLiteral("Ред: 1; Колона: 4 --> M : nvars = 2  (модел)"));
  Column(6, "K;x;d;", {});
  EXPECT_EQ(d->HoverText(6, 2), QStringLiteral("Ред: 1; Колона: 6 --> K :   "));
  EXPECT_EQ(d->HoverText(0, 2), QString());
  Column(5, "L;n;d;", {std::string(300, 'x')});
  EXPECT_EQ(d->HoverText(5, 2).size(), 200);
}

TEST_F(DataWindowTest, TopLeftCornerSelectsTheUsedBlock) {
  auto *corner = d->GridView()->findChild<QAbstractButton *>();
  ASSERT_NE(corner, nullptr);
  corner->click();
  EXPECT_TRUE(d->GridView()->selectionModel()->selectedIndexes().isEmpty()); // empty table
  auto *m = d->GridView()->Model();
  m->setData(m->IndexOf(2, 4), QStringLiteral("5"), Qt::EditRole);
  corner->click();
  EXPECT_EQ(d->GridView()->selectionModel()->selectedIndexes().size(), 2 * 3);
}

TEST_F(DataWindowTest, ColumnPropertiesSetKindAndLevelsAsOneUndoStep) {
  Column(2, "Име2;n;d;", {"x", "y", "x"});
  d->Table().CurrentCol = 2;
  d->Table().Changed = false;
  ColPropertyRunHook() = [](TColProperty &dialog) {
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("2"));
    EXPECT_TRUE(dialog.RadioButton1->isChecked());
    dialog.Edit1->setText(QStringLiteral("Партида"));
    dialog.RadioButton3->setChecked(true);
    dialog.RadioButton3Click();
    EXPECT_EQ(dialog.ListBox1->count(), 2);
    EXPECT_TRUE(dialog.Button3Click());
  };
  d->ColPropEditButtonClick();
  EXPECT_EQ(d->Table().ColumnDescriptors[2], "Партида;p;d;x;y");
  EXPECT_EQ(d->Table().Odata.Cell(2, 1), "Партида");
  EXPECT_TRUE(d->Changed());
  EXPECT_EQ(d->UndoStore().Caption(1), "Undo: 1 : настройка на колоната");
  // A defect column must hold numbers: refused, the dialog keeps its input.
  ColPropertyRunHook() = [](TColProperty &dialog) {
    dialog.RadioButton2->setChecked(true);
    dialog.RadioButton3Click();
    EXPECT_FALSE(dialog.Button3Click());
    EXPECT_TRUE(dialog.RadioButton2->isChecked());
  };
  d->ColPropEditButtonClick();
  EXPECT_EQ(messages.last(), QStringLiteral("Колона тип Дефекти, трябва да съдържа само цели числа!"));
  // Nothing changed: the step is taken back.
  EXPECT_EQ(d->UndoStore().UndoCount(), 1);
  // A ";" is refused in the name.
  ColPropertyRunHook() = [](TColProperty &dialog) { EXPECT_FALSE(dialog.NameKeyAccepted(QLatin1Char(';'))); };
  d->ColPropEditButtonClick();
  EXPECT_EQ(messages.last(), QStringLiteral("Символът ';' се използва от Orvexia. Моля изберете друг символ"));
  ColPropertyRunHook() = nullptr;
  d->Undo();
  EXPECT_EQ(d->Table().ColumnDescriptors[2], "Име2;n;d;");
  EXPECT_EQ(d->Table().Odata.Cell(2, 1), "Име2");
}

// F5 and the other commands of the column menu leave the current cell and the selection where
// they were: the formula bar keeps naming the cell and the next F5 opens the same column, also
// once the focus is back in the grid.
TEST_F(DataWindowTest, ColumnCommandsKeepTheCurrentCellAndTheSelection) {
  FillTable();
  main->show();
  auto *v = d->GridView();
  auto *m = v->Model();
  int opened = 0;
  ColPropertyRunHook() = [&](TColProperty &dialog) {
    ++opened;
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("3"));
    dialog.Edit1->setText(dialog.Edit1->text() + QLatin1Char('x'));
    EXPECT_TRUE(dialog.Button3Click());
  };
  ModPropertyRunHook() = [](TModProperty &dialog) { dialog.close(); };
  FuncSelectRunHook() = [](TFuncSelect &dialog) { dialog.close(); };
  auto menu = [&](const char *name) { return [&, name] { d->MainMenu1->findChild<QAction *>(QString::fromLatin1(name))->trigger(); }; };
  struct Command {
    const char *name;
    std::function<void()> run;
    bool keepsSelection; // copying settings goes back to the column that took them, alone
  };
  const Command commands[] = {
      {"F5", menu("ColPropItem"), true},
      {"F6", menu("ModPropItem"), true},
      {"F7", menu("FunctionItem"), true},
      {"copy settings",
       [&] {
         d->CopySettingsClick();
         d->CopySettingsFrom(5);
       },
       false},
      {"undo", [&] { d->Undo(); }, true},
      {"F5 again", menu("ColPropItem"), true},
  };
  const QLabel *label = d->findChild<QLabel *>(QStringLiteral("FormulaLabel"));
  for (const auto &[name, run, keepsSelection] : commands) {
    v->setCurrentIndex(m->IndexOf(3, 5));
    v->selectionModel()->select(QItemSelection(m->IndexOf(3, 4), m->IndexOf(4, 6)), QItemSelectionModel::ClearAndSelect);
    run();
    d->FormActivate();
    v->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(v->currentIndex(), m->IndexOf(3, 5)) << name;
    EXPECT_EQ(d->Table().CurrentCol, 3) << name;
    EXPECT_EQ(d->Table().CurrentRow, 5) << name;
    if (keepsSelection) {
      EXPECT_EQ(ox::TableSelection(d->Table()), (oxgrid::GridRect{3, 4, 4, 6})) << name;
      EXPECT_EQ(v->selectionModel()->selectedIndexes().size(), 2 * 3) << name;
    }
    EXPECT_EQ(label->text(), QStringLiteral("Ред 4; Колона 3 --> ")) << name;
  }
  ColPropertyRunHook() = nullptr;
  ModPropertyRunHook() = nullptr;
  FuncSelectRunHook() = nullptr;
  EXPECT_EQ(opened, 3); // F5 twice and after the copied settings, always on column 3
}

TEST_F(DataWindowTest, UndoListRunsBackToTheChosenStep) {
  d->FormActivate();
  // The main toolbar's Undo button is there, off without steps; its arrow opens the undo list.
  QToolButton *undo = main->Button("UndoButton");
  EXPECT_TRUE(main->AdvToolBar1->findChild<QAction *>(QStringLiteral("UndoButtonAction"))->isVisible());
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(undo->toolTip(), QStringLiteral("Стъпка назад"));
  EXPECT_EQ(undo->menu(), d->UndoList);
  EXPECT_EQ(undo->popupMode(), QToolButton::MenuButtonPopup);
  auto *m = d->GridView()->Model();
  for (int i = 1; i <= 5; ++i) m->setData(m->IndexOf(1, 1 + i), QString::number(i), Qt::EditRole);
  ASSERT_EQ(d->UndoList->actions().size(), 5);
  EXPECT_EQ(d->UndoList->actions()[2]->text(), QStringLiteral("Undo: 3 : въвеждане "));
  EXPECT_TRUE(main->Button("UndoButton")->isEnabled());
  d->UndoList->actions()[2]->trigger();
  EXPECT_EQ(d->UndoStore().UndoCount(), 2);
  EXPECT_EQ(d->UndoList->actions().size(), 2);
  EXPECT_EQ(d->Table().Odata.Cell(1, 4), "");
  EXPECT_EQ(d->Table().Odata.Cell(1, 3), "2");
  EXPECT_EQ(d->findChild<QLabel *>("StatusBar2")->text(), QStringLiteral("Undo: 2 : въвеждане "));
  // The main Undo button undoes the newest step and follows the count.
  main->Button("UndoButton")->click();
  main->Button("UndoButton")->click();
  EXPECT_EQ(d->UndoStore().UndoCount(), 0);
  EXPECT_TRUE(d->UndoList->actions().isEmpty());
  EXPECT_FALSE(main->Button("UndoButton")->isEnabled());
  EXPECT_EQ(d->findChild<QLabel *>("StatusBar2")->text(), QString());
}

// An opened document starts at its first data cell, and the formula bar says so.
TEST_F(DataWindowTest, OpenedDocumentStartsAtItsFirstDataCell) {
  Column(1, "Y;n;d;", {"7", "8"});
  ASSERT_TRUE(d->Save((root + QStringLiteral("/start.oxl")).toStdString()));
  main->FileNewClick();
  auto *opened = tabs->widget(tabs->count() - 1)->findChild<TDataform *>();
  ASSERT_NE(opened, nullptr);
  opened->OpenDataFile(root + QStringLiteral("/start.oxl"));
  opened->FormActivate();
  EXPECT_EQ(opened->findChild<QLabel *>(QStringLiteral("FormulaLabel"))->text(), QStringLiteral("Ред 1; Колона 1 --> "));
  EXPECT_EQ(opened->findChild<QLineEdit *>(QStringLiteral("FormulaBar"))->text(), QStringLiteral("7"));
  EXPECT_EQ(opened->GridView()->currentIndex(), opened->GridView()->Model()->IndexOf(1, 2));
}

TEST_F(DataWindowTest, SavedTableShowsItsNameAtOnceAndReadsBackTheSame) {
  auto *m = d->GridView()->Model();
  ASSERT_TRUE(m->setData(m->IndexOf(1, 2), QStringLiteral("4"), Qt::EditRole));
  ASSERT_TRUE(m->setData(m->IndexOf(1, 3), QStringLiteral("=A1*2"), Qt::EditRole));
  ASSERT_TRUE(m->setData(m->IndexOf(2, 2), QStringLiteral("a"), Qt::EditRole));
  d->Table().CurrentCol = 2;
  ColPropertyRunHook() = [](TColProperty &dialog) {
    dialog.Edit1->setText(QStringLiteral("Смяна"));
    dialog.RadioButton3->setChecked(true);
    dialog.RadioButton3Click();
    dialog.Button3Click();
  };
  d->ColPropEditButtonClick();
  ColPropertyRunHook() = nullptr;
  pending = {{{}, {1}, {}}};
  ASSERT_NE(d->LaunchAnalysis("histogram"), nullptr);
  EXPECT_EQ(LastTabText(), QStringLiteral("Таблица - 1 : Хистограма - 1"));
  const QString file = root + QStringLiteral("/смени.oxl");
  d->ChooseSaveFileName = [&] { return file; };
  ASSERT_TRUE(d->SaveAsClick());
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("смени.oxl"));
  EXPECT_EQ(LastTabText(), QStringLiteral("смени.oxl : Хистограма - 1"));
  EXPECT_EQ(d->windowTitle(), file);
  EXPECT_TRUE(main->windowTitle().startsWith(file + QStringLiteral(" - Orvexia")));
  EXPECT_FALSE(d->Changed());
  // The next launch is named after the document.
  pending = {{{}, {1}, {}}};
  ASSERT_NE(d->LaunchAnalysis("histogram"), nullptr);
  EXPECT_EQ(LastTabText(), QStringLiteral("смени : Хистограма - 2"));

  tabs->setCurrentIndex(1);
  QPointer<QWidget> tab = tabs->widget(1);
  main->TabCloseTimer->start(10);
  ASSERT_TRUE(WaitUntil([&] { return tab.isNull(); }));
  EXPECT_EQ(tabs->count(), 1); // the analysis tabs went with it
  main->HandleDroppedFiles({file});
  auto *e = tabs->widget(tabs->count() - 1)->findChild<TDataform *>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Table().Odata.Cell(1, 2), "4");
  EXPECT_EQ(e->Table().Odata.Cell(1, 3), "=A1*2");
  EXPECT_EQ(e->Table().ColumnDescriptors[2], "Смяна;p;d;a");
  EXPECT_EQ(e->Table().Odata.Cell(2, 1), "Смяна");
  EXPECT_EQ(LastTabText(), QStringLiteral("смени.oxl"));
  EXPECT_EQ(e->windowTitle(), QStringLiteral("смени.oxl"));
}

TEST_F(DataWindowTest, ModalAndHiddenWindowsOpenWithoutATab) {
  FillTable();
  QStringList shown;
  d->ShowModal = [&](QDialog *dialog) { shown << dialog->objectName(); };
  const int before = tabs->count();
  d->DistButtonClick();
  d->RandButtonClick();
  EXPECT_EQ(shown, (QStringList{"Dist", "fRandom"}));
  // Process dynamics: the data-window columns in dynamic lists, the grid, no tab.
  pending = {{{3}, {1, 2}, {4}}};
  d->StabButtonClick();
  EXPECT_EQ(keys.back(), "procdyn");
  auto builders = main->findChildren<TProcessDynamics *>();
  ASSERT_FALSE(builders.isEmpty());
  TProcessDynamics *p = builders.last();
  EXPECT_EQ(p->DataColumns, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(p->SubgroupColumns, (std::vector<int>{0, 4}));
  EXPECT_EQ(p->DataCount, 2);
  EXPECT_EQ(p->DataGrid, &d->Table().Odata);
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(tabs->count(), before);
}

TEST_F(DataWindowTest, DoubleClickOpensTheColumnPropertiesOfTheCurrentColumn) {
  Column(3, "Q;n;d", {"1"}); // as the level collection leaves it
  int opened = 0;
  ColPropertyRunHook() = [&](TColProperty &dialog) {
    ++opened;
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("Q"));
    dialog.close(); // unchanged: closes without a question
  };
  auto *v = d->GridView();
  v->setCurrentIndex(v->Model()->IndexOf(3, 2));
  emit v->doubleClicked(v->Model()->IndexOf(3, 2));
  ColPropertyRunHook() = nullptr;
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(d->UndoStore().UndoCount(), 0);
  EXPECT_FALSE(d->Changed());
}

TEST_F(DataWindowTest, ColumnPropertiesAskBeforeDroppingChanges) {
  Column(1, "N;n;d", {"1", "x"});
  std::vector<std::string> descriptors(d->Table().ColumnDescriptors);
  TColProperty dialog(1, descriptors, d->Table());
  dialog.FormActivate();
  dialog.show();
  EXPECT_FALSE(dialog.Modified());
  dialog.Edit1->setText(QStringLiteral("Нов"));
  dialog.Modif();
  EXPECT_TRUE(dialog.windowTitle().endsWith(QLatin1Char('*')));
  // "Откажи" keeps the dialog open.
  answers = {QStringLiteral("Откажи")};
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(questions.last(), QStringLiteral("Данните въведени в този диалог са променени."));
  // "Да" applies "Приеми" with its checks: a defect column holding x is refused and stays open.
  dialog.RadioButton2->setChecked(true);
  answers = {QStringLiteral("Да")};
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(messages.last(), QStringLiteral("Колона тип Дефекти, трябва да съдържа само цели числа!"));
  // An attribute without levels is refused too.
  d->Table().Odata.SetCell(1, 2, "");
  d->Table().Odata.SetCell(1, 3, "");
  dialog.RadioButton3->setChecked(true);
  dialog.RadioButton3Click();
  EXPECT_FALSE(dialog.Button3Click());
  EXPECT_EQ(messages.last(), QStringLiteral("Ако желаете тази колона да бъде от тип Признак, трябва да въведете имена за признаците!"));
  // A model column: name, "m" and the coding and nothing more; "Да" closes.
  dialog.RadioButton4->setChecked(true);
  dialog.RadioButton3Click();
  answers = {QStringLiteral("Да")};
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(descriptors[1], "Нов;m;d");
  // An empty name resets the column to its default name.
  TColProperty reset(1, descriptors, d->Table());
  reset.FormActivate();
  reset.Edit1->setText(QString());
  reset.UpdateData();
  EXPECT_EQ(descriptors[1], "");
  EXPECT_EQ(d->Table().Odata.Cell(1, 1), "Име1");
}

// A value still in its cell's editor when a toolbar button or a menu shortcut runs a command is
// what the command works on: the save writes it and leaves the document unchanged.
TEST_F(DataWindowTest, ACommandTakesOverTheCellStillInEdit) {
  QApplication::setActiveWindow(main);
  oxgrid::GridView *v = d->GridView();
  auto typeInto = [&](int col, int row, const QString &text) {
    const QModelIndex index = v->Model()->IndexOf(col, row);
    v->scrollTo(index);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    ASSERT_TRUE(qobject_cast<QLineEdit *>(QApplication::focusWidget())) << "the cell is in edit";
  };
  typeInto(1, 2, QStringLiteral("42"));
  EXPECT_EQ(d->Table().Odata.Cell(1, 2), "");
  d->ChooseSaveFileName = [&] { return root + QStringLiteral("/typed.oxl"); };
  QTest::mouseClick(main->Button(QStringLiteral("SaveButton")), Qt::LeftButton);
  EXPECT_EQ(d->Table().Odata.Cell(1, 2), "42");
  EXPECT_FALSE(d->Changed()) << "the value was saved";
  // "Запиши под друго име ..." by its shortcut, Shift+F2, from inside the editor.
  typeInto(1, 3, QStringLiteral("7"));
  d->ChooseSaveFileName = [&] { return root + QStringLiteral("/typed2.oxl"); };
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_EQ(d->Table().Odata.Cell(1, 3), "7");
  EXPECT_FALSE(d->Changed()) << "the value was saved";
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/typed2.oxl")));
}

TEST_F(DataWindowTest, SaveAsRenamesOnlyTheTabsOfItsOwnWindow) {
  main->FileNewClick();
  const int other = tabs->count() - 1;
  ASSERT_GT(other, 1);
  tabs->setTabText(other, QStringLiteral("Таблица - 1 (копие)"));
  d->ChooseSaveFileName = [&] { return root + QStringLiteral("/own.oxl"); };
  ASSERT_TRUE(d->SaveAsClick());
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("own.oxl"));
  EXPECT_EQ(tabs->tabText(other), QStringLiteral("Таблица - 1 (копие)"));
}
