// Closes asked while a window computes for a table: the response-surface window's first grid, the
// kriging window's tuning ("Изчисли !"), an optimisation run that tunes a kriging model again
// because its data changed, the design window's D-optimal build, and a MODEL cell whose workbook
// recalculates for long, started by another program over the session bus. Each is closed by the
// table's tab button, by the window's own close (its tab's button, the design window's close), by
// the program's close, and by SIGTERM or SIGHUP (which close the program the same way). The work
// is stopped and nothing is freed under it; the table closed asks its question once, after the
// work has returned; the other table, with unsaved changes of its own, is kept (the program's
// close is refused for it, as its answer says).
//
// Each close is asked from inside the work: the test posts it before the work starts, and the
// posted step looks again at each pass of the event loop until the work runs (the work lets
// events through at every step), then closes.
#include "shell_fixture.h"

#include "DBusService.h"
#include "GridView.h"
#include "IniFiles.h"
#include "ProgressForm.h"
#include "UpdateDescriptor.h"
#include "WebUpdate.h"
#include "updateserver.h"
#include "OrvexMathLib.h"
#include "analysiswindows.h"
#include "contplots3d.h"
#include "dataform_support.h"
#include "kriggui.h"
#include "modelfit.h"
#include "optwindow.h"
#include "startup.h"
#include "workbookmodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QLabel>
#include <QProgressBar>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QSpinBox>
#include <QTabBar>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace work_closed_test {

enum class Work { SurfaceGrid, SurfaceOptimisation, KrigingTuning, OptimisationRetune, Doptimal, SlowWorkbookModel };
enum class Close { TableTab, WindowClose, Program, Sigterm, Sighup };

const char *Name(Work w) {
  switch (w) {
  case Work::SurfaceGrid: return "the surface window's first grid";
  case Work::SurfaceOptimisation: return "the optimisation window the surface window opened";
  case Work::KrigingTuning: return "the kriging window's tuning";
  case Work::OptimisationRetune: return "an optimisation run tuning its kriging model again";
  case Work::Doptimal: return "the design window's D-optimal build";
  case Work::SlowWorkbookModel: return "MODEL of a slow workbook, asked over the bus";
  }
  return "";
}

const char *Name(Close c) {
  switch (c) {
  case Close::TableTab: return "the table's tab button";
  case Close::WindowClose: return "the window's own close";
  case Close::Program: return "the program's close";
  case Close::Sigterm: return "SIGTERM";
  case Close::Sighup: return "SIGHUP";
  }
  return "";
}

class CloseDuringWorkTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    saved = ox::SurrogateRoutines();
  }
  void TearDown() override {
    *alive = false;
    guard.reset();
    ox::SurrogateRoutines() = saved;
    TModelProgress::DelayMs() = 500;
    TCalcHelper::Instance().Shutdown();
    qunsetenv("ORVEXIA_CALC_HELPER");
    QDBusConnection::disconnectFromBus(QStringLiteral("close-during-work"));
    DataTabTest::TearDown();
  }

  // A fresh workbench with two tables, both with unsaved changes: the first (tab 1) is the one
  // the work is for, the second (tab 2) holds a text of its own.
  void TwoTables() {
    if (!main) {
      main = Start();
      ASSERT_NE(main, nullptr);
      tabs = main->MainPageControl;
    }
    while (tabs->count() < 2) main->FileNewClick();
    d = tabs->widget(1)->findChild<TDataform *>();
    ASSERT_NE(d, nullptr);
    main->FileNewClick();
    ASSERT_EQ(tabs->count(), 3);
    other = tabs->widget(2)->findChild<TDataform *>();
    ASSERT_NE(other, nullptr);
    other->Table().Odata.SetCell(1, 2, "kept");
    other->Table().Changed = true;
    d->Table().Changed = true;
    ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  }

  // The questions: the first table's is answered "Не" (it closes), the second's "Обратно" (it stays).
  void AnswerQuestions() {
    asked.clear();
    askedWhileWorking = false;
    SetDlgOptionsHandler([this](TDlgOptions &o) {
      asked << o.Line1;
      if (o.Line1.startsWith(QStringLiteral("Файл \""))) askedWhileWorking = askedWhileWorking || working();
      o.Result = o.Line1.contains(QStringLiteral("Таблица - 2")) ? QStringLiteral("Обратно") : QStringLiteral("Не");
    });
  }

  // Posts step, which runs at the first pass of the event loop where ready() holds (looked at
  // no more once the test has ended).
  void WhenReady(std::function<bool()> ready, std::function<void()> step) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, alive = alive, ready = std::move(ready), step = std::move(step)] {
      if (!*alive) return;
      if (!ready()) {
        QTimer::singleShot(0, *poll);
        return;
      }
      step();
    };
    QTimer::singleShot(0, *poll);
  }

  void CloseTheWay(Close how, QWidget *window) {
    closedDuringWork = working();
    switch (how) {
    case Close::TableTab:
      if (auto *b = qobject_cast<QAbstractButton *>(tabs->tabBar()->tabButton(tabs->indexOf(d->parentWidget()), QTabBar::RightSide)))
        b->click();
      break;
    case Close::WindowClose:
      if (auto *dialog = qobject_cast<TDoeForm *>(window)) {
        dialog->close();
      } else {
        const int tab = tabs->indexOf(window->parentWidget());
        if (auto *b = qobject_cast<QAbstractButton *>(tabs->tabBar()->tabButton(tab, QTabBar::RightSide))) b->click();
      }
      break;
    case Close::Program: main->close(); break;
    case Close::Sigterm: ::kill(::getpid(), SIGTERM); break;
    case Close::Sighup: ::kill(::getpid(), SIGHUP); break;
    }
  }

  // A model column of the first table: column col named name, its lines from the first data row.
  void ModelColumn(int col, const std::string &name, const std::vector<std::string> &lines) {
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[col] = name + ";m;";
    for (size_t k = 0; k < lines.size(); ++k) t.Odata.SetCell(col, 2 + static_cast<int>(k), lines[k]);
    t.ShowNames();
    t.RefreshUsedRange();
  }
  // A regression model of two variables in column 3 of the first table.
  void RegressionModel() {
    ModelColumn(3, "y", {"type = regression", "nvars = 2", "b0 = 1", "b1 = 2", "b2 = -1", "b1,2 = 0.5", "lvar1 = 0",
                         "uvar1 = 4", "lvar2 = -1", "uvar2 = 1"});
  }
  // The columns the next command takes, as its column dialog gives them: the lists a, b and c
  // as the command reads them (a model column in a; the kriging output in b, its inputs in c),
  // each count the length of its list.
  void Choose(std::vector<int> a, std::vector<int> b, std::vector<int> c) {
    d->SelectColumnsHook = [a, b, c](const std::string &, const ox::TDataTable &, std::vector<int> &ia,
                                     std::vector<int> &ib, std::vector<int> &ic, int &na, int &nb, int &nc) {
      ia = a, ib = b, ic = c;
      na = static_cast<int>(a.size()), nb = static_cast<int>(b.size()), nc = static_cast<int>(c.size());
    };
  }
  // The response-surface window of the regression model, opened by the contour command.
  TContPlots3d *RegressionSurface() {
    RegressionModel();
    Choose({3}, {}, {});
    return qobject_cast<TContPlots3d *>(d->SurfaceLaunch(QStringLiteral("ContourButton")));
  }
  // A kriging model without hyper-parameters over A1:B18 -> C1:C18 in column 4.
  void KrigingModel() {
    dftest::PutKrigingData(d->Table());
    ModelColumn(4, "K", {"type = kriging", "nvars = 2", "lvar1 = 0", "uvar1 = 1", "lvar2 = 0", "uvar2 = 1",
                         "datain = A1:B18", "response = C1:C18"});
  }

  // Starts the work; the window it runs in, or null (MODEL has none). Returns once the work has
  // returned (for the work started over the bus: at once).
  QPointer<QWidget> Begin(Work work, Close how) {
    QPointer<QWidget> window;
    switch (work) {
    case Work::SurfaceGrid: {
      auto *w = RegressionSurface();
      if (!w) return window;
      window = w;
      made = true;
      // A grid of many rows; the first activation of its tab computes it.
      w->MaxxEdit->setValue(300);
      w->MaxyEdit->setValue(300);
      working = [w = QPointer<TContPlots3d>(w)] { return w && w->property("Busy").toBool(); };
      WhenReady(working, [this, how, window] { CloseTheWay(how, window); });
      WaitUntil([&] { return closedDuringWork || window.isNull(); });
      return window;
    }
    case Work::SurfaceOptimisation: {
      auto *w = RegressionSurface();
      if (!w) return window;
      window = w;
      made = true;
      WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); });
      w->FormActivate(); // the first grid, computed here
      // The optimisation window it opens (modal, of its own) is what runs when the close comes.
      working = [w = QPointer<TContPlots3d>(w)] { return w && w->property("Busy").toBool() && w->OptimWindow; };
      WhenReady(working, [this, how, window] { CloseTheWay(how, window); });
      // Pressed as the user presses it: the button's own handler is on the stack meanwhile. Should
      // the close never come, a guard closes the optimisation window after two minutes (the case
      // then fails): it must not be needed.
      QTimer guard;
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, [w = QPointer<TContPlots3d>(w)] {
        if (w && w->OptimWindow) w->OptimWindow->close();
      });
      guard.start(120000);
      QPointer<QPushButton> button(w->Office97Button5);
      button->show();
      button->click();
      return window;
    }
    case Work::KrigingTuning: {
      dftest::PutKrigingData(d->Table());
      Choose({}, {3}, {1, 2});
      auto *w = qobject_cast<TKrigGui *>(d->LaunchAnalysis("krig"));
      if (!w) return window;
      window = w;
      made = true;
      working = [w = QPointer<TKrigGui>(w)] { return w && w->property("Busy").toBool(); };
      WhenReady(working, [this, how, window] { CloseTheWay(how, window); });
      w->TuneButton->click();
      return window;
    }
    case Work::OptimisationRetune: {
      KrigingModel();
      // The launch tunes the model at once; the run after a change of its data tunes it again, and
      // the close comes while it does.
      tunings = 0;
      retuning = false;
      working = [this] { return retuning; };
      ox::SurrogateRoutines().TuneKrigingModel = [this, tune = saved.TuneKrigingModel](
                                                     const std::vector<bool> &fixed, int mode, Tinput_structure &t,
                                                     const std::function<void(int, int)> &progress,
                                                     const std::function<bool()> &aborted, int cycles, int subsample) {
        if (++tunings == 1) {
          tune(fixed, mode, t, progress, [] { return true; }, cycles, subsample);
          return;
        }
        retuning = true;
        tune(fixed, mode, t, progress, aborted, cycles, subsample);
        retuneStopped = aborted();
        retuning = false;
      };
      Choose({4}, {}, {});
      auto *w = qobject_cast<TOptimization *>(d->OptimButtonClick());
      if (!w) return window;
      window = w;
      made = true;
      WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); });
      w->FormActivate();
      d->Table().Odata.SetCell(3, 2, "0.5");
      d->Table().Odata.SetCell(3, 3, "0.25");
      WhenReady(working, [this, how, window] { CloseTheWay(how, window); });
      w->Office97Button1Click();
      working = [] { return false; };
      EXPECT_EQ(tunings, 2);
      return window;
    }
    case Work::Doptimal: {
      working = [] { return DoeForm && DoeForm->property("Busy").toBool(); };
      QTimer::singleShot(0, [this, how] {
        TDoeForm &f = *DoeForm;
        f.RadioGroup1->button(3)->click(); // "DOPT: Д-оптимален"
        for (int i = 0; i < f.ListBox2->count() && i < 4; ++i) f.ListBox2->item(i)->setSelected(true);
        emit f.ListBox2->itemDoubleClicked(f.ListBox2->item(0));
        f.nruns->setValue(400);
        WhenReady(working, [this, how] { CloseTheWay(how, DoeForm); });
        f.Button1Click();
      });
      main->DOEButtonClick();
      return DoeForm.data();
    }
    case Work::SlowWorkbookModel: {
      // A helper whose workbook answers only once the file "go" is there (never, here).
      const std::string go = QDir::current().absoluteFilePath(QStringLiteral("go")).toStdString();
      oxtest::WriteFile("slow_helper.py", "import json, os, sys, time\n"
                                          "for line in sys.stdin:\n"
                                          "    req = json.loads(line)\n"
                                          "    if req.get('op') == 'quit': break\n"
                                          "    while not os.path.exists('" + go + "'): time.sleep(0.01)\n"
                                          "    reply = {'ok': True, 'values': ['1' for o in req.get('outputs', [])]}\n"
                                          "    reply['id'] = req['id']\n"
                                          "    sys.stdout.write(json.dumps(reply) + '\\n')\n"
                                          "    sys.stdout.flush()\n");
      TCalcHelper::Instance().Shutdown();
      qputenv("ORVEXIA_CALC_HELPER", QDir::current().absoluteFilePath(QStringLiteral("slow_helper.py")).toLocal8Bit());
      TModelProgress::DelayMs() = 0;
      ModelColumn(3, "W", {"type = excel", "nvars = 2", "lvar1 = 0", "uvar1 = 4", "lvar2 = 0", "uvar2 = 4",
                           "excelfile = book.ods", "varref1 = A1", "varref2 = A2", "resref1 = B1"});
      auto progressShown = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w->objectName() == QLatin1String("ModelProgress") && w->isVisible()) return true;
        return false;
      };
      working = [this] { return d && d->Busy(); };
      // The first table is the current one: another program's write goes there.
      tabs->setCurrentWidget(d->parentWidget());
      main->MenuUpdate();
      EXPECT_EQ(main->CurrentDataform(), d);
      QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("close-during-work"));
      EXPECT_TRUE(client.isConnected());
      QDBusMessage m = QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"),
                                                      QStringLiteral("org.orvexia.Iox"), QStringLiteral("put_ox_CELLFORMULA"));
      m << 1 << 6 << QStringLiteral("=MODEL(\"C\";1;2)");
      call = client.asyncCall(m, 120000);
      WhenReady(progressShown, [this, how] { CloseTheWay(how, nullptr); });
      // Should the evaluation never let events through (then nothing here runs), a guard apart
      // from the event loop lets the workbook answer after two minutes: it must not be needed.
      guard = std::make_unique<Guard>(go);
      WaitUntil([&] { return closedDuringWork; });
      return window;
    }
    }
    return window;
  }

  // Makes the file `go` after two minutes unless it is ended first; says whether it did.
  struct Guard {
    explicit Guard(std::string go)
        : thread([this, go = std::move(go)] {
            std::unique_lock<std::mutex> lock(m);
            if (!ended.wait_for(lock, std::chrono::minutes(2), [&] { return finished; })) {
              fired = true;
              oxtest::WriteFile(go, "");
            }
          }) {}
    ~Guard() { End(); }
    // Ends the guard; whether it had made the file.
    bool End() {
      if (!thread.joinable()) return fired;
      {
        const std::lock_guard<std::mutex> lock(m);
        finished = true;
      }
      ended.notify_one();
      thread.join();
      return fired;
    }
    std::mutex m;
    std::condition_variable ended;
    bool finished = false, fired = false;
    std::thread thread;
  };
  std::unique_ptr<Guard> guard;
  ox::TSurrogateRoutines saved;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  TDataform *other = nullptr;
  QStringList asked;
  bool askedWhileWorking = false, closedDuringWork = false, retuneStopped = false, retuning = false, made = false;
  int tunings = 0;
  std::function<bool()> working = [] { return false; };
  QDBusPendingCall call{QDBusPendingCall::fromError(QDBusError())};
};

TEST_F(CloseDuringWorkTest, EveryCloseDuringEveryWorkStopsItAndKeepsTheOtherTable) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no D-Bus session bus: run the tests under dbus-run-session";
  struct Case {
    Work work;
    Close close;
  } cases[] = {
      {Work::SurfaceGrid, Close::TableTab},         {Work::SurfaceGrid, Close::WindowClose},
      {Work::SurfaceGrid, Close::Program},          {Work::SurfaceGrid, Close::Sighup},
      {Work::SurfaceOptimisation, Close::Program},  {Work::SurfaceOptimisation, Close::Sigterm},
      {Work::KrigingTuning, Close::TableTab},       {Work::KrigingTuning, Close::WindowClose},
      {Work::KrigingTuning, Close::Program},        {Work::KrigingTuning, Close::Sigterm},
      {Work::OptimisationRetune, Close::TableTab},  {Work::OptimisationRetune, Close::WindowClose},
      {Work::OptimisationRetune, Close::Program},   {Work::OptimisationRetune, Close::Sigterm},
      {Work::Doptimal, Close::WindowClose},         {Work::Doptimal, Close::Program},
      {Work::Doptimal, Close::Sigterm},             {Work::SlowWorkbookModel, Close::TableTab},
      {Work::SlowWorkbookModel, Close::Program},
  };
  const TCloseOnSignals closeOnSignals;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(Name(c.work)) + ", " + Name(c.close));
    TwoTables();
    AnswerQuestions();
    closedDuringWork = retuneStopped = made = false;
    const QPointer<TDataform> table(d);
    const QPointer<QWidget> window = Begin(c.work, c.close);
    // (The window may be gone already: the close can end within the events the work let through.)
    if (c.work != Work::Doptimal && c.work != Work::SlowWorkbookModel) {
      ASSERT_TRUE(made);
    }
    EXPECT_TRUE(closedDuringWork);
    const bool tableCloses = c.close != Close::WindowClose;
    // The table that was asked to close is gone, and its question was asked once, after the work.
    if (tableCloses) {
      EXPECT_TRUE(WaitUntil([&] { return table.isNull(); })) << asked.join(QStringLiteral(" | ")).toStdString();
      EXPECT_EQ(asked.count(QStringLiteral("Файл \"Таблица - 1\" е променен.")), 1) << asked.join(QStringLiteral(" | ")).toStdString();
    } else {
      EXPECT_TRUE(WaitUntil([&] { return c.work == Work::Doptimal ? !DoeForm->isVisible() : window.isNull(); }));
      EXPECT_FALSE(table.isNull());
    }
    EXPECT_FALSE(askedWhileWorking);
    if (c.work == Work::OptimisationRetune) {
      EXPECT_TRUE(retuneStopped);
    }
    if (c.work == Work::Doptimal) {
      EXPECT_FALSE(DoeForm->isVisible());
    }
    if (c.work == Work::SlowWorkbookModel) {
      EXPECT_TRUE(WaitUntil([&] { return call.isFinished(); }));
      EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
      EXPECT_FALSE(guard && guard->End());
      guard.reset();
    }
    // The other table, with its unsaved text, is kept: the program's close was refused for it.
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive() && !main->TabCloseTimer->isActive(); }));
    TDataform *left = nullptr;
    for (int i = 1; i < tabs->count(); ++i)
      if (auto *w = tabs->widget(i)->findChild<TDataform *>(); w && w != table.data()) left = w;
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Table().Odata.Cell(1, 2), "kept");
    EXPECT_TRUE(left->Table().Changed);
    // The next case starts from a fresh workbench.
    ox::SurrogateRoutines() = saved;
    if (DoeForm && DoeForm->isVisible()) DoeForm->reject();
    SetDlgOptionsHandler([](TDlgOptions &o) { o.Result = QStringLiteral("Не"); });
    FinishWorkbench();
    main = nullptr;
  }
}

// An update asked for from a table's menu downloads (the server holds back the rest of the file):
// that table's tab is closed meanwhile, which frees the menu the update was asked from, and then
// the program is closed. The table closes at once with its question and the download goes on; the
// program's close cancels the download, waits for it and then asks about the other table, which
// stays. Nothing of the update is installed.
TEST_F(CloseDuringWorkTest, TablesAndTheProgramClosedWhileAnUpdateDownloads) {
  TwoTables();
  oxtest::KeyPair keys;
  oxtest::UpdateServer server;
  const QString inst = main->InstallDir;
  oxtest::WriteFile((inst + QStringLiteral("oxupdate.pem")).toStdString(), keys.PublicPem());
  const std::string file(200000, 'u');
  server.files["/rx6/primeri/new.txt"] = file;
  server.hold.insert("/rx6/primeri/new.txt");
  server.files["/rx6/oxupdate.txt"] =
      oxtest::Signed(keys, "OrvexiaUpdate 1\nversion=99.0.0.0\ndate=01/02/2099 10:00:00\nfile=primeri/new.txt\t" +
                               std::to_string(file.size()) + "\t" + oxupdate::Sha256Hex(file) + "\n");
  ASSERT_NE(main->OIniFile, nullptr);
  main->OIniFile->WriteString("General", "UpdateURL", server.Url("/rx6/oxupdate.txt").toStdString());
  asked.clear();
  SetDlgOptionsHandler([this](TDlgOptions &o) {
    asked << o.Line1;
    o.Result = o.Line1.contains(QStringLiteral("обновите")) ? QStringLiteral("Да")
               : o.Line1.contains(QStringLiteral("Таблица - 2")) ? QStringLiteral("Обратно")
                                                                   : QStringLiteral("Не");
  });
  const QPointer<TDataform> table(d);
  QAction *item = d->findChild<QAction *>(QStringLiteral("NewVersion"));
  ASSERT_NE(item, nullptr);
  // Under way once the server has been asked for the file (it holds back the rest of it).
  bool fileAsked = false;
  server.requested = [&](const QByteArray &path) { fileAsked = fileAsked || path.endsWith("new.txt"); };
  auto downloading = [this, &fileAsked] {
    return fileAsked && main && main->WebUpdate2 && main->WebUpdate2->Busy() && Progress && Progress->isVisible();
  };

  working = downloading;
  // The table's tab is closed during the download (the download lets events through), and once
  // it has gone, the program is closed while the download still waits for its rest.
  bool stillDownloading = false;
  WhenReady(downloading, [&] {
    CloseTheWay(Close::TableTab, nullptr);
    WhenReady([&] { return table.isNull(); }, [&] {
      stillDownloading = main->WebUpdate2->Busy();
      main->close();
    });
  });
  item->trigger();
  ASSERT_TRUE(WaitUntil([&] { return asked.contains(QStringLiteral("Файл \"Таблица - 2\" е променен.")); }));
  EXPECT_TRUE(closedDuringWork);
  EXPECT_TRUE(table.isNull());
  EXPECT_EQ(asked.count(QStringLiteral("Файл \"Таблица - 1\" е променен.")), 1);
  EXPECT_TRUE(stillDownloading);
  EXPECT_FALSE(main->WebUpdate2->Busy());
  EXPECT_FALSE(Progress->isVisible());
  EXPECT_FALSE(QFileInfo::exists(inst + QStringLiteral("primeri/new.txt")));
  ASSERT_EQ(tabs->count(), 2);
  TDataform *left = tabs->widget(1)->findChild<TDataform *>();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->Table().Odata.Cell(1, 2), "kept");
}

} // namespace work_closed_test
