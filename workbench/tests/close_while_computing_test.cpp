// A close asked while a computation of a table runs: the table's tab closed with its close button
// or its window's Close command, or the program closed, while MODEL fits a kriging model whose
// fit lets events through (the formula typed into the table, or written by another program over
// the session bus). Nothing is freed under the computation: the close waits for it (the program's
// close stops it), and then asks what any close asks.
#include "shell_fixture.h"

#include "DBusService.h"
#include "GridView.h"
#include "SysUtils.h"
#include "ScriptEngine.h"
#include "modelfit.h"
#include "oxmat.h"
#include "scripteditor.h"

#include <QAbstractButton>
#include <QAction>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>

#include <cmath>

namespace {

enum class Entry { Typed, OverTheBus };
enum class Close { TabButton, CloseCommand, Program };

class CloseWhileComputingTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    saved = ox::SurrogateRoutines();
  }
  // A kriging model without hyper-parameters in column C of the first data window, over the data
  // of columns A and B: MODEL tunes them at its first use.
  void PutModel() {
    oxgrid::GridData &g = d->Table().Odata;
    for (int r = 0; r < 24; ++r) {
      g.SetCell(1, r + 2, vcl::FloatToStr(r / 6.0));
      g.SetCell(2, r + 2, vcl::FloatToStr(std::sin(r / 6.0)));
    }
    d->Table().ColumnDescriptors[3] = "K;m;";
    const char *model[] = {"type = kriging", "nvars = 1", "lvar1 = 0", "uvar1 = 4", "datain = A1:A24", "response = B1:B24"};
    for (int i = 0; i < 6; ++i) g.SetCell(3, i + 2, model[i]);
  }
  void TearDown() override {
    ox::SurrogateRoutines() = saved;
    QDBusConnection::disconnectFromBus(QStringLiteral("close-while-computing"));
    DataTabTest::TearDown();
  }

  // The formula MODEL("C";1) goes into cell D1: typed into the grid's editor, or put there by
  // another program.
  void StartModel(Entry how) {
    const QString formula = QStringLiteral("=MODEL(\"C\";1)");
    if (how == Entry::Typed) {
      oxgrid::GridView *view = d->GridView();
      view->GoToCell(4, 2);
      view->edit(view->currentIndex());
      auto *editor = view->findChild<QLineEdit *>();
      ASSERT_NE(editor, nullptr);
      editor->setText(formula);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(editor, &enter);
      return;
    }
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("close-while-computing"));
    ASSERT_TRUE(client.isConnected());
    QDBusMessage m = QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"),
                                                    QStringLiteral("org.orvexia.Iox"), QStringLiteral("put_ox_CELLFORMULA"));
    m << 1 << 4 << formula;
    call = client.asyncCall(m, 120000);
  }

  // Asks for the close the way the case says, as the user would.
  void AskToClose(Close how) {
    switch (how) {
    case Close::TabButton:
      if (auto *button = qobject_cast<QAbstractButton *>(tabs->tabBar()->tabButton(1, QTabBar::RightSide))) button->click();
      break;
    case Close::CloseCommand:
      if (QAction *close = d->findChild<QAction *>(QStringLiteral("CloseItem"))) close->trigger();
      break;
    case Close::Program: main->close(); break;
    }
  }

  ox::TSurrogateRoutines saved;
  QDBusPendingCall call{QDBusPendingCall::fromError(QDBusError())};
};

} // namespace

TEST_F(CloseWhileComputingTest, ACloseAskedWhileModelFitsWaitsForTheFitAndThenAsks) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no D-Bus session bus: run the tests under dbus-run-session";
  ASSERT_TRUE(main->OxService && main->OxService->Serving());
  struct Case {
    const char *name;
    Entry start;
    Close close;
  } cases[] = {
      {"typed, tab's close button", Entry::Typed, Close::TabButton},
      {"typed, the table's Close command", Entry::Typed, Close::CloseCommand},
      {"typed, the program closed", Entry::Typed, Close::Program},
      {"over the bus, tab's close button", Entry::OverTheBus, Close::TabButton},
      {"over the bus, the program closed", Entry::OverTheBus, Close::Program},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (!main) {
      main = Start();
      ASSERT_NE(main, nullptr);
      tabs = main->MainPageControl;
    }
    if (tabs->count() < 2) main->FileNewClick();
    d = tabs->widget(1)->findChild<TDataform *>();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
    PutModel();
    d->Table().Changed = true;
    const QPointer<TDataform> window(d);

    // The close is asked from inside the fit, at its first pass through the event loop.
    bool fitting = false, askedDuringFit = false, aliveAfterFit = false;
    int fits = 0;
    ox::SurrogateRoutines().TuneKrigingModel = [&, tune = saved.TuneKrigingModel](
                                                   const std::vector<bool> &fixed, int mode, Tinput_structure &t,
                                                   const std::function<void(int, int)> &progress,
                                                   const std::function<bool()> &aborted, int cycles, int subsample) {
      ++fits;
      fitting = true;
      QTimer::singleShot(0, main, [&] {
        askedDuringFit = fitting;
        AskToClose(c.close);
      });
      tune(fixed, mode, t, progress, aborted, cycles, subsample);
      fitting = false;
      aliveAfterFit = !window.isNull() && tabs->count() == 2;
    };
    QStringList asked;
    bool askedWhileFitting = false;
    SetDlgOptionsHandler([&](TDlgOptions &o) {
      asked << o.Line1;
      askedWhileFitting = askedWhileFitting || fitting;
      o.Result = QStringLiteral("Не");
    });
    StartModel(c.start);
    const bool closed = WaitUntil([&] {
      return c.close == Close::Program ? main->OIniFile == nullptr && tabs->count() == 1 : tabs->count() == 1;
    }, 180000);
    EXPECT_TRUE(closed);
    EXPECT_EQ(fits, 1);
    EXPECT_TRUE(askedDuringFit);
    EXPECT_TRUE(aliveAfterFit);
    EXPECT_FALSE(askedWhileFitting);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Файл \"Таблица - 1\" е променен.")});
    if (c.start == Entry::OverTheBus) {
      EXPECT_TRUE(WaitUntil([&] { return call.isFinished(); }));
      EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    }
    ox::SurrogateRoutines() = saved;
    if (c.close == Close::Program) {
      FinishWorkbench();
      main = nullptr;
    }
  }
}

// A script of the script editor writes into the current table; that table's tab closed while the
// script runs stops the script first (it would go on writing into whichever table became current)
// and closes once the script has returned, asking what any close asks. The other table gets
// nothing of it.
TEST_F(CloseWhileComputingTest, ATableClosedUnderARunningScriptStopsItFirst) {
  main->FileNewClick();
  ASSERT_EQ(tabs->count(), 3);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  TDataform *other = d, *written = tabs->widget(2)->findChild<TDataform *>();
  ASSERT_EQ(main->CurrentDataform(), written);
  TScriptEditor *editor = main->ScriptEditor;
  ASSERT_NE(editor, nullptr);
  std::vector<int> errors;
  editor->ShowScriptError = [&](const oxscript::ScriptErrorInfo &e) { errors.push_back(e.number); };
  // The script writes for as long as it runs: only the stop that the close asks for ends it, so
  // the close always finds it running, however fast or slow the machine.
  editor->Memo1->setPlainText(QStringLiteral("function Main()\n  do\n    i = i + 1\n    ox_CELLNUM(1, 1) = i\n  loop\nend function"));
  QStringList asked;
  bool askedWhileRunning = false;
  SetDlgOptionsHandler([&](TDlgOptions &o) {
    asked << o.Line1;
    askedWhileRunning = askedWhileRunning || editor->Running();
    o.Result = QStringLiteral("Не");
  });
  // Once the script has written into its table, the table's close button is pressed while the
  // script lets events through. A stop honoured at once lets no further events through; a script
  // that goes on regardless is stopped with "Спри" a few passes later, so that the test fails
  // instead of running for ever.
  bool pressed = false;
  int pumpsAtPress = -1;
  std::function<void()> watch = [&] {
    if (!editor->Running()) return;
    if (!pressed && !written->Table().Odata.Cell(1, 2).empty()) {
      pressed = true;
      pumpsAtPress = editor->Pumps();
      if (auto *button = qobject_cast<QAbstractButton *>(tabs->tabBar()->tabButton(2, QTabBar::RightSide))) button->click();
    } else if (pressed && editor->Pumps() - pumpsAtPress > 3) {
      editor->StopButtonClick();
      return;
    }
    QTimer::singleShot(0, editor, watch);
  };
  QTimer::singleShot(0, editor, watch);
  editor->ExecuteScriptButtonClick();
  ASSERT_TRUE(pressed);
  EXPECT_LE(editor->Pumps() - pumpsAtPress, 1);
  EXPECT_TRUE(WaitUntil([&] { return tabs->count() == 2; }));
  EXPECT_EQ(errors, std::vector<int>{oxscript::kErrInterrupted});
  EXPECT_FALSE(askedWhileRunning);
  EXPECT_EQ(asked, QStringList{QStringLiteral("Файл \"Таблица - 2\" е променен.")});
  // The menu merge that makes the other table current.
  EXPECT_TRUE(WaitUntil([&] { return main->CurrentDataform() == other && !main->TimerMenuUpdate->isActive(); }));
  EXPECT_EQ(other->Table().Odata.Cell(1, 2), "");
}
