#pragma once
// A fixture for the shell's tests: messages and questions are answered by handlers and
// recorded, the product key can be installed, and the windows of a start are freed afterwards.

#include "Cp1251.h"
#include "Dlg.h"
#include "Main.h"
#include "SysUtils.h"
#include "dataformunit.h"
#include "msgbox.h"
#include "oxtest.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include <QElapsedTimer>
#include <QThread>

#include <deque>
#include <functional>
#include <memory>

// Lets events through until done() holds or ms milliseconds have passed; returns done().
// The default bound only ends a wait that would never end: a loaded machine or a sanitiser
// build may take many seconds for what a fast one does at once.
inline bool WaitUntil(const std::function<bool()> &done, int ms = 120000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
  return done();
}

// Lets events through for ms milliseconds.
inline void Pause(int ms) {
  WaitUntil([] { return false; }, ms);
}

// Lets what is queued so far run, and the single shots due within ms (the short delays the
// windows give themselves: a data window's activation import after 1 ms): a mark queued behind
// them with the same kind of timer comes after them, and is waited for, however busy the machine.
inline void RunQueued(int ms = 0) {
  auto reached = std::make_shared<bool>(false);
  QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [reached] { *reached = true; });
  WaitUntil([reached] { return *reached; });
}

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = QString::fromStdString(oxtest::TempRoot());
    QDir::setCurrent(root);
    vcl::SetDecimalSeparator(','); // the Bulgarian regional settings
    SetMessageHandler([this](const TMessageRequest &r) {
      messages << r.Text;
      return int(mrOk);
    });
    SetDlgOptionsHandler([this](TDlgOptions &o) {
      questions << o.Line1;
      o.Result = answers.empty() ? QString() : answers.front();
      if (!answers.empty()) answers.pop_front();
    });
  }
  void TearDown() override {
    FinishWorkbench();
    SetMessageHandler({});
    SetDlgOptionsHandler({});
  }

  // An installation folder with its product key under HKEY_CURRENT_USER.
  QString Install() {
    const QString dir = root + QStringLiteral("/inst");
    QDir().mkpath(dir + QStringLiteral("/primeri"));
    EXPECT_TRUE(InstallProductKey(dir));
    return dir;
  }

  // Starts the workbench without splash from an executable folder of its own and lets the first
  // activation run.
  TMainForm *Start(const QStringList &parameters = {}) {
    TStartupOptions options;
    options.ExeDir = root + QStringLiteral("/bin");
    QDir().mkpath(options.ExeDir);
    options.Parameters = parameters;
    options.ShowSplash = false;
    TMainForm *main = StartWorkbench(options);
    if (main) {
      main->FormActivate();
      QCoreApplication::processEvents();
    }
    return main;
  }

  static QString ReadText(const QString &fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromStdString(vcl::FileBytesToUtf8(f.readAll().toStdString()));
  }

  QString root;
  QStringList messages;
  QStringList questions;
  std::deque<QString> answers;
};

// A started workbench with its first, empty data tab, after the first menu merge ran.
class DataTabTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    Install();
    main = Start();
    ASSERT_NE(main, nullptr);
    tabs = main->MainPageControl;
    ASSERT_EQ(tabs->count(), 2);
    d = tabs->widget(1)->findChild<TDataform *>();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  }

  TMainForm *main = nullptr;
  QTabWidget *tabs = nullptr;
  TDataform *d = nullptr;
};
