// The main window: tab numbering, menu merge, tab closing with the neighbour's activation,
// analysis tabs owned by their data window, the close of the program, toolbar binding, drops.
#include "shell_fixture.h"

#include "IniFiles.h"
#include "analysiswindows.h"
#include "conchwindows.h"
#include "GridView.h"
#include "dataformunit.h"
#include "initform.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// An analysis window that stays what the shell sees of every analysis window, whatever the
// real windows become.
class TStandIn : public TVariantListWindow {
public:
  explicit TStandIn(QWidget *parent = nullptr) : TVariantListWindow(parent, QStringLiteral("Stand-in")) {
    ShowNotAvailable();
  }
};

// A window that computes: asked to close while busy, it stops and, once its work has returned,
// shows its tab and closes it (as the response-surface window does).
class TBusyStandIn : public TStandIn {
public:
  using TStandIn::TStandIn;
  bool CloseAsked = false;
  void EndWork(TMainForm &main) {
    setProperty("Busy", false);
    if (!CloseAsked) return;
    main.ShowTab(this);
    main.CloseActiveTab(1);
  }

protected:
  void closeEvent(QCloseEvent *event) override {
    if (property("Busy").toBool()) {
      CloseAsked = true;
      event->ignore();
      return;
    }
    TStandIn::closeEvent(event);
  }
};

// A started workbench with its first, empty data tab.
class MainWindowTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    Install();
    main = Start();
    ASSERT_NE(main, nullptr);
    tabs = main->MainPageControl;
    ASSERT_EQ(tabs->count(), 2);
  }
  TDataform *DataAt(int i) { return tabs->widget(i)->findChild<TDataform *>(); }
  // An analysis window launched from a data window, on a tab owned by it.
  template <class T>
  T *Launch(TDataform *from, const QString &caption) {
    QWidget *tab = main->AddNewTab(caption, from);
    auto *w = new T(tab);
    tab->layout()->addWidget(w);
    w->Start();
    main->MainPageControlChange();
    return w;
  }
  QList<QAction *> Merged() const { return main->tmm->actions(); }
  // Chooses "FileExitItem" in the File menu of a window, as the keyboard does, and waits for the
  // program to close.
  void ExitThroughTheFileMenuOf(QWidget *window) {
    QAction *exit = window->findChild<QAction *>(QStringLiteral("FileExitItem"));
    ASSERT_NE(exit, nullptr);
    QMenu *menu = nullptr;
    for (QObject *o : exit->associatedObjects())
      if ((menu = qobject_cast<QMenu *>(o))) break;
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(0, 0));
    menu->setActiveAction(exit);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &enter); // deletes nothing while the menu handles the key
    EXPECT_TRUE(WaitUntil([&] { return main->OIniFile == nullptr; }));
    EXPECT_EQ(tabs->count(), 1);
  }

  TMainForm *main = nullptr;
  QTabWidget *tabs = nullptr;
};

} // namespace

TEST_F(MainWindowTest, DataTabsAreNumberedOneAboveTheHighestOpen) {
  main->FileNewClick();
  main->FileNewClick();
  EXPECT_EQ(tabs->tabText(3), QStringLiteral("Таблица - 3"));
  delete tabs->widget(2); // "Таблица - 2"
  main->FileNewClick();
  EXPECT_EQ(tabs->tabText(3), QStringLiteral("Таблица - 4"));
  // A data tab whose caption holds no " - " counts as 0; analysis tabs do not count.
  tabs->setTabText(3, QStringLiteral("Без номер"));
  Launch<TStandIn>(DataAt(1), QStringLiteral("Таблица : Регресия - 9"));
  auto isData = [](QObject *o) { return dynamic_cast<IDataWindow *>(o) != nullptr; };
  EXPECT_EQ(main->FindMaxPageComponent(isData), 3);
  EXPECT_EQ(tabs->widget(4)->objectName(), QStringLiteral("Page4"));
}

TEST_F(MainWindowTest, MenuOfTheActiveTabIsMerged150msAfterTheChange) {
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  auto *regr = Launch<TStandIn>(DataAt(1), QStringLiteral("Таблица - 1 : Регресия - 1"));
  EXPECT_TRUE(main->TimerMenuUpdate->isActive());
  EXPECT_EQ(main->TimerMenuUpdate->interval(), 150);
  EXPECT_NE(Merged(), regr->MainMenu1->actions()); // not yet
  ASSERT_TRUE(WaitUntil([&] { return Merged() == regr->MainMenu1->actions(); }));
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Таблица - 1 : Регресия - 1 : Orvexia 6 - ") + main->BuildYear);
  EXPECT_FALSE(main->Button("FilterButton")->isEnabled());
  // Back on the data tab: it becomes the current data window again.
  tabs->setCurrentIndex(1);
  ASSERT_TRUE(WaitUntil([&] { return main->Button("FilterButton")->isEnabled(); }));
  EXPECT_EQ(main->CurrentDataform(), DataAt(1));
}

TEST_F(MainWindowTest, ClosedTabGivesWayToItsNeighbour) {
  main->FileNewClick();  // "Таблица - 2"
  auto *a1 = Launch<TStandIn>(DataAt(2), QStringLiteral("Регресия - 1"));
  auto *a2 = Launch<TStandIn>(DataAt(2), QStringLiteral("Регресия - 2"));
  QPointer<QWidget> tab1 = a1->parentWidget(), tab2 = a2->parentWidget();
  // Close A1 from its menu: the next tab (A2) becomes active.
  tabs->setCurrentWidget(tab1);
  a1->CloseClick();
  EXPECT_EQ(main->TabCloseTimer->interval(), 1);
  ASSERT_TRUE(WaitUntil([&] { return tab1.isNull(); }));
  EXPECT_EQ(tabs->currentWidget(), tab2.data());
  // The rightmost tab gives way to its left neighbour (not to the first table of the row), from
  // its menu and from its close button alike.
  a2->CloseClick();
  ASSERT_TRUE(WaitUntil([&] { return tab2.isNull(); }));
  EXPECT_EQ(tabs->currentIndex(), 2);
  auto *a3 = Launch<TStandIn>(DataAt(2), QStringLiteral("Регресия - 3"));
  QPointer<QWidget> tab3 = a3->parentWidget();
  ASSERT_EQ(tabs->currentWidget(), tab3.data());
  emit tabs->tabCloseRequested(tabs->indexOf(tab3));
  EXPECT_TRUE(tab3.isNull());
  EXPECT_EQ(tabs->currentIndex(), 2);
  // A tab in the middle gives way to its right neighbour.
  tabs->setCurrentIndex(1);
  main->TabCloseTimer->start(10);
  ASSERT_TRUE(WaitUntil([&] { return tabs->count() == 2; }));
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Таблица - 2"));
  // Closing the last data tab merges the start page's menu.
  main->TabCloseTimer->start(10);
  ASSERT_TRUE(WaitUntil([&] { return tabs->count() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return Merged() == main->InitialForm->MainMenu1->actions(); }));
  EXPECT_EQ(main->CurrentDataform(), nullptr);
}

// Closing the tab of a window that is computing: the tab goes once the work has returned, and
// the user is left on the tab they are on then (the neighbour only when it was the closed tab).
TEST_F(MainWindowTest, ABusyTabClosedLaterLeavesTheUserWhereTheyAre) {
  enum Where { OtherTab, BusyTab, DataTabAfterwards };
  const struct {
    const char *name;
    Where from;
  } cases[] = {{"closed from another tab", OtherTab},
               {"closed on its own tab", BusyTab},
               {"closed, then the data tab chosen", DataTabAfterwards}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<QWidget> other = Launch<TStandIn>(DataAt(1), QStringLiteral("a"))->parentWidget();
    auto *busy = Launch<TBusyStandIn>(DataAt(1), QStringLiteral("b"));
    QPointer<QWidget> busyTab = busy->parentWidget();
    QPointer<QWidget> neighbour = Launch<TStandIn>(DataAt(1), QStringLiteral("c"))->parentWidget();
    busy->setProperty("Busy", true);
    tabs->setCurrentWidget(c.from == BusyTab ? busyTab.data() : other.data());
    emit tabs->tabCloseRequested(tabs->indexOf(busyTab));
    EXPECT_TRUE(busy->CloseAsked);
    EXPECT_FALSE(busyTab.isNull()); // kept while the work goes on
    if (c.from == DataTabAfterwards) tabs->setCurrentIndex(1);
    busy->EndWork(*main);
    ASSERT_TRUE(WaitUntil([&] { return busyTab.isNull(); }));
    QWidget *expected = c.from == OtherTab ? other.data() : c.from == BusyTab ? neighbour.data() : tabs->widget(1);
    EXPECT_EQ(tabs->currentWidget(), expected);
    for (QWidget *tab : {other.data(), neighbour.data()}) delete tab;
    ASSERT_EQ(tabs->count(), 2);
  }
}

TEST_F(MainWindowTest, AnalysisTabsAreFreedWithTheirDataTab) {
  main->FileNewClick();
  TDataform *d1 = DataAt(1), *d2 = DataAt(2);
  QPointer<QWidget> a1 = Launch<TStandIn>(d1, "a1")->parentWidget();
  QPointer<QWidget> a2 = Launch<TStandIn>(d1, "a2")->parentWidget();
  QPointer<QWidget> a3 = Launch<TStandIn>(d2, "a3")->parentWidget();
  QPointer<QWidget> dataTab1 = tabs->widget(1);
  tabs->setCurrentWidget(dataTab1);
  main->TabCloseTimer->start(10);
  ASSERT_TRUE(WaitUntil([&] { return dataTab1.isNull(); }));
  EXPECT_TRUE(a1.isNull());
  EXPECT_TRUE(a2.isNull());
  EXPECT_FALSE(a3.isNull());
  EXPECT_EQ(tabs->count(), 3);
  ASSERT_TRUE(WaitUntil([&] { return main->CurrentDataform() == d2; }));
}

TEST_F(MainWindowTest, ExitFromTheFileMenuOfADataTab) { ExitThroughTheFileMenuOf(DataAt(1)); }

TEST_F(MainWindowTest, ExitFromTheFileMenuOfAnAnalysisTab) {
  ExitThroughTheFileMenuOf(Launch<TStandIn>(DataAt(1), "r"));
}

TEST_F(MainWindowTest, ClosingTheProgramAsksEveryDataWindowAndLosesNothingUnasked) {
  main->FileNewClick();
  main->FileNewClick();
  DataAt(2)->MarkChanged();
  Launch<TStandIn>(DataAt(2), "r");
  const std::string ini = main->OIniFile->FileName();
  vcl::TIniFile(ini).DeleteKey("General", "ChangeDefDirOnFileOpen");
  // "Обратно": the changed table stays with its tab, the others close, nothing is written.
  answers = {QStringLiteral("Обратно")};
  EXPECT_FALSE(main->close());
  EXPECT_EQ(questions, QStringList{QStringLiteral("Файл \"Таблица - 2\" е променен.")});
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Таблица - 2"));
  EXPECT_FALSE(vcl::TIniFile(ini).ValueExists("General", "ChangeDefDirOnFileOpen"));
  EXPECT_TRUE(main->isVisible());
  // "Да" with the file dialog cancelled: nothing is written, the table stays open.
  DataAt(1)->ChooseSaveFileName = [] { return QString(); };
  answers = {QStringLiteral("Да")};
  EXPECT_FALSE(main->close());
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_TRUE(DataAt(1)->Changed());
  // "Не": everything closes and the settings are written.
  answers = {QStringLiteral("Не")};
  questions.clear();
  EXPECT_TRUE(main->close()) << questions.join('|').toStdString() << messages.join('|').toStdString();
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_TRUE(vcl::TIniFile(ini).ValueExists("General", "ChangeDefDirOnFileOpen"));
  EXPECT_EQ(main->OIniFile, nullptr);
}

// While the program ends, the main window is never hidden: it stays where it is, also while a
// data window asks about its changes.
TEST_F(MainWindowTest, TheWindowStaysInPlaceWhileItsTabsClose) {
  main->show();
  main->move(137, 91);
  QCoreApplication::processEvents();
  const QPoint at = main->pos();
  main->FileNewClick();
  main->FileNewClick();
  Launch<TStandIn>(DataAt(3), "r");
  DataAt(2)->MarkChanged();
  struct HideWatch : QObject {
    int hides = 0;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::Hide) ++hides;
      return false;
    }
  } watch;
  main->installEventFilter(&watch);
  bool visible = false;
  QPoint asked;
  SetDlgOptionsHandler([&](TDlgOptions &o) {
    visible = main->isVisible();
    asked = main->pos();
    o.Result = QStringLiteral("Обратно");
  });
  EXPECT_FALSE(main->close());
  main->removeEventFilter(&watch);
  EXPECT_TRUE(visible);
  EXPECT_EQ(asked, at);
  EXPECT_EQ(watch.hides, 0);
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(tabs->count(), 2); // the refusing table stays, the others closed
}

// With more tabs than the row holds, the row scrolls; wherever it stands, a close button shows
// only inside its own tab and only while that whole tab is in view, never beside a caption cut
// off at the edge.
TEST_F(MainWindowTest, ManyTabsKeepEachCloseButtonWithItsCaption) {
  main->resize(1024, 700);
  main->show();
  for (int i = 0; i < 24; ++i) main->FileNewClick();
  Launch<TStandIn>(DataAt(3), QStringLiteral("a rather long document name.oxl : Хистограма - 1"));
  QTabBar *bar = tabs->tabBar();
  std::vector<QToolButton *> arrows;
  for (QToolButton *b : bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
    if (b->arrowType() != Qt::NoArrow) arrows.push_back(b);
  ASSERT_EQ(arrows.size(), 2u);
  int cut = 0;
  auto check = [&](const char *where) {
    bar->repaint();
    QRect seen = bar->rect();
    for (QToolButton *b : arrows)
      if (b->isVisible()) seen.setRight(std::min(seen.right(), b->geometry().left() - 1));
    for (int i = 1; i < bar->count(); ++i) {
      QWidget *close = bar->tabButton(i, QTabBar::RightSide);
      ASSERT_NE(close, nullptr) << where;
      const QRect tab = bar->tabRect(i);
      const bool whole = seen.contains(tab);
      if (!whole && tab.intersects(seen)) ++cut;
      EXPECT_EQ(close->isVisible(), whole) << where << " tab " << i;
      if (close->isVisible()) {
        EXPECT_TRUE(tab.contains(close->geometry())) << where << " tab " << i;
      }
    }
  };
  ASSERT_TRUE(arrows[0]->isVisible() || arrows[1]->isVisible()); // the row scrolls
  check("last tab current");
  QToolButton *back = arrows[0]->arrowType() == Qt::LeftArrow ? arrows[0] : arrows[1];
  QToolButton *forth = back == arrows[0] ? arrows[1] : arrows[0];
  for (int k = 0; k < 30; ++k) {
    back->click();
    check("scrolled back");
  }
  tabs->setCurrentIndex(1);
  for (int k = 0; k < 30; ++k) {
    forth->click();
    check("scrolled forth");
  }
  EXPECT_GT(cut, 0); // tabs were cut at the edge on the way
}

TEST_F(MainWindowTest, TypedTableIsSavedByTheCloseQuestionAndReadBackInANewDataWindow) {
  TDataform *d = DataAt(1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->objectName(), QStringLiteral("dataform"));
  auto *model = d->GridView()->Model();
  ASSERT_TRUE(model->setData(model->IndexOf(1, 2), QStringLiteral("3,5"), Qt::EditRole));
  ASSERT_TRUE(model->setData(model->IndexOf(2, 2), QStringLiteral("партида 7"), Qt::EditRole));
  ASSERT_TRUE(model->setData(model->IndexOf(1, 3), QStringLiteral("=A1*2"), Qt::EditRole));
  ASSERT_TRUE(d->Changed());
  const QString file = root + QStringLiteral("/typed.oxl");
  // A save that cannot be written: the table stays open and changed, and the user is told.
  d->ChooseSaveFileName = [&] { return root + QStringLiteral("/no such folder/typed.oxl"); };
  answers = {QStringLiteral("Да")};
  EXPECT_FALSE(d->CanClose());
  EXPECT_TRUE(d->Changed());
  EXPECT_FALSE(messages.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(file));
  // "Да" asks for a name (no extension given: the native one), saves and lets the tab close.
  d->ChooseSaveFileName = [&] { return root + QStringLiteral("/typed"); };
  answers = {QStringLiteral("Да")};
  QPointer<QWidget> tab = tabs->widget(1);
  tabs->setCurrentWidget(tab);
  main->TabCloseTimer->start(10);
  ASSERT_TRUE(WaitUntil([&] { return tab.isNull(); })) << messages.join('|').toStdString();
  ASSERT_TRUE(QFileInfo::exists(file));

  main->HandleDroppedFiles({file});
  TDataform *e = DataAt(tabs->count() - 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->DocumentName(), file);
  EXPECT_FALSE(e->Changed());
  EXPECT_EQ(e->Table().Odata.Cell(1, 2), "3,5");
  EXPECT_EQ(e->Table().Odata.Cell(2, 2), "партида 7");
  EXPECT_EQ(e->Table().Odata.Cell(1, 3), "=A1*2");
  auto *m = e->GridView()->Model();
  m->Recalculate();
  EXPECT_EQ(m->data(m->IndexOf(1, 3), Qt::DisplayRole).toString(), QStringLiteral("7"));
  // The menu's "&Запиши данните" of an opened document writes to it without asking for a name.
  e->ChooseSaveFileName = [] {
    ADD_FAILURE() << "asked for a name";
    return QString();
  };
  ASSERT_TRUE(m->setData(m->IndexOf(3, 2), QStringLiteral("11"), Qt::EditRole));
  QAction *save = nullptr;
  for (QAction *a : e->MainMenu1->findChildren<QAction *>())
    if (a->text() == QStringLiteral("&Запиши данните")) save = a;
  ASSERT_NE(save, nullptr);
  save->trigger();
  EXPECT_FALSE(e->Changed());
  TDataform reread;
  ASSERT_TRUE(reread.OpenDataFile(file.toStdString()));
  EXPECT_EQ(reread.Table().Odata.Cell(3, 2), "11");
}

TEST_F(MainWindowTest, ToolbarButtonsAreBoundPerWindowAndResetOnActivation) {
  QToolButton *save = main->Button("SaveButton");
  ASSERT_NE(save, nullptr);
  int clicks = 0;
  {
    QWidget window;
    main->BindButton(save, true, QStringLiteral("Запиши резултатите"), &window, [&] { ++clicks; });
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Запиши резултатите"));
    save->click();
    EXPECT_EQ(clicks, 1);
    main->DisableAllButtons();
    EXPECT_FALSE(save->isEnabled());
    // Rebinding replaces the handler.
    main->BindButton(save, true, QString(), &window, [&] { clicks += 10; });
    save->click();
    EXPECT_EQ(clicks, 11);
  }
  // The window is gone: the button no longer reaches it.
  save->click();
  EXPECT_EQ(clicks, 11);
  // Buttons outside the reset set keep their state.
  main->DisableAllButtons();
  EXPECT_TRUE(main->Button("NewButton")->isEnabled());
  EXPECT_TRUE(main->Button("HelpButton")->isEnabled());
  EXPECT_FALSE(main->Button("DOEButton")->isEnabled());
  EXPECT_EQ(main->Button("NewButton")->toolTip(), QStringLiteral("Нова таблица"));
  EXPECT_EQ(main->Button("OpenButton")->toolTip(), QStringLiteral("Отвори файл"));
}

TEST_F(MainWindowTest, DroppedFilesOpenOnlyOneFileOfAKnownType) {
  struct Case {
    QStringList files;
    int newTabs;
    QString message;
  };
  const Case cases[] = {
      {{"/d/a.txt", "/d/b.txt"}, 0, QStringLiteral("Изберете само един файл!")},
      {{"/d/a.TXT"}, 0, QStringLiteral("/d/a.TXT е от непознат за Orvexia тип")},
      {{"/d/a.doc"}, 0, QStringLiteral("/d/a.doc е от непознат за Orvexia тип")},
      {{"/d/a.cs"}, 0, QStringLiteral("Грешка при отваряне на /d/a.cs: файлът или папката не съществува")},
      {{"/d/a.oxl"}, 0, QStringLiteral("Грешка при отваряне на /d/a.oxl: файлът или папката не съществува")},
      {{"doc.csv"}, 1, QString()},
  };
  oxtest::WriteFile("doc.csv", "1,2\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.files.join(' ').toStdString());
    const int before = tabs->count();
    messages.clear();
    main->HandleDroppedFiles(c.files);
    EXPECT_EQ(tabs->count(), before + c.newTabs);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(messages, QStringList{c.message});
    }
  }
}

// A document that cannot be opened leaves no tab behind, whichever way it was opened: only the
// message that names its path and the reason. A cancelled open dialog leaves its new, empty table.
TEST_F(MainWindowTest, ADocumentThatCannotBeOpenedLeavesNoTab) {
  const QString missing = root + QStringLiteral("/missing.oxl"), damaged = root + QStringLiteral("/damaged.oxt");
  oxtest::WriteFile(damaged.toStdString(), "not a table");
  QString chosen;
  const auto saved = TMainForm::DataWindowFactory();
  TMainForm::DataWindowFactory() = [&](QWidget *tab) {
    IDataWindow *w = saved(tab);
    dynamic_cast<TDataform *>(w)->ChooseOpenFileName = [&] { return chosen; };
    return w;
  };
  struct Way {
    const char *name;
    std::function<void(const QString &)> open;
  };
  const Way ways[] = {
      {"dropped", [&](const QString &p) { main->HandleDroppedFiles({p}); }},
      {"open dialog", [&](const QString &p) {
         chosen = p;
         main->OpenFileToolbarClick();
       }},
      {"recent files", [&](const QString &p) { main->adpMRU1Click(p); }},
  };
  struct Case {
    QString path, message;
  };
  const Case cases[] = {
      {missing, QStringLiteral("Грешка при отваряне на %1: файлът или папката не съществува").arg(missing)},
      {damaged, QStringLiteral("Грешка при отварянето на файла %1: дължината на файла не е кратна на 8").arg(damaged)},
  };
  // The box is captioned after the tab the user is on (the application's title), not after the
  // tab just dropped; so is the window.
  QStringList captions;
  SetMessageHandler([&](const TMessageRequest &r) {
    messages << r.Text;
    captions << r.Caption;
    return int(mrOk);
  });
  for (const Way &way : ways)
    for (const Case &c : cases) {
      // The recent-files list checks for a missing file itself, with its own message.
      if (std::string(way.name) == "recent files" && c.path == missing) continue;
      SCOPED_TRACE(std::string(way.name) + " " + c.path.toStdString());
      const int before = tabs->count();
      messages.clear();
      captions.clear();
      way.open(c.path);
      EXPECT_EQ(tabs->count(), before);
      EXPECT_EQ(messages, QStringList{c.message});
      EXPECT_EQ(captions, QStringList{QStringLiteral("Таблица - 1 - Orvexia")});
      EXPECT_EQ(main->windowTitle(), QStringLiteral("Таблица - 1 : Orvexia 6 - ") + main->BuildYear);
    }
  chosen.clear();
  main->OpenFileToolbarClick();
  EXPECT_EQ(tabs->count(), 3);
  TMainForm::DataWindowFactory() = saved;
}

TEST_F(MainWindowTest, NarrowWindowIsWidenedAndAnalysisStubsSayTheyAreNotAvailable) {
  main->resize(300, 400);
  EXPECT_EQ(main->width(), 470);
  auto *p = Launch<TStandIn>(DataAt(1), "p");
  auto *label = p->findChild<QLabel *>(QStringLiteral("NotAvailableLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Този анализ все още не е наличен."));
  // An interpolation window whose columns do not fit frees itself.
  QPointer<TInterpol> interpol = Launch<TInterpol>(DataAt(1), "i");
  ASSERT_TRUE(WaitUntil([&] { return interpol.isNull(); }));
}

namespace {
// An analysis window whose activation fails.
class TFailingWindow : public TStandIn {
public:
  using TStandIn::TStandIn;
  void FormActivate() override { throw std::runtime_error("activation failed"); }
};
} // namespace

TEST_F(MainWindowTest, FailuresOfTabCreationAndMenuMergeAreLoggedAndTheProgramGoesOn) {
  // The activation of the merged window fails: two log lines, the menu is merged all the same.
  auto *w = Launch<TFailingWindow>(DataAt(1), "f");
  ASSERT_TRUE(WaitUntil([&] { return Merged() == w->MainMenu1->actions(); }));
  QString log = ReadText(main->LogFileName);
  EXPECT_TRUE(log.contains(QRegularExpression(
      R"(\d\d:\d\d:\d\d: error: TForm\(ts\.Components\[i\]\)\.onActivate\(Self\);\n[0-9/]+ [0-9:]+:activation failed\n)")))
      << log.toStdString();
  // The data window of a new tab cannot be made: logged, no data window, the others stay usable.
  auto saved = TMainForm::DataWindowFactory();
  TMainForm::DataWindowFactory() = [](QWidget *) -> IDataWindow * { throw std::runtime_error("no memory"); };
  EXPECT_EQ(main->OpenNewClick(), nullptr);
  TMainForm::DataWindowFactory() = saved;
  log = ReadText(main->LogFileName);
  EXPECT_TRUE(log.contains(": error: Later\n")) << log.toStdString();
  EXPECT_TRUE(log.contains(":no memory\n"));
  main->FileNewClick();
  EXPECT_EQ(tabs->tabText(tabs->count() - 1), QStringLiteral("Таблица - 2"));
}
