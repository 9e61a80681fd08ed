// The JScript host and its worker process (JsWorkerEngine): a worker that stalls in the middle
// of an answer or sends more than the allowance holds, one ended from outside, and the code's
// global statements across a new worker. The misbehaving workers are a stand-in program
// (tests/helper/fakejsworker.cpp).

#include "JsWorkerEngine.h"
#include "ScriptTestHost.h"

#include "SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using oxscript::EScriptError;
using oxscript::JsWorkerEngine;
using oxscript::ScriptErrorInfo;
using oxscript::Variant;

// The error a call raises (number 0 when it raised none).
template <class F>
ScriptErrorInfo ErrorOf(F &&call) {
  try {
    call();
  } catch (const EScriptError &e) {
    return e.info();
  }
  return {};
}

// A stand-in worker that stops after ten bytes of a large answer, or answers with a text of
// many characters: the time limit, the stop flag and the allowance still hold, and the events
// still go through.
TEST(JsWorkerHost, StalledOrOversizedAnswersMeetTheLimits) {
  struct Case {
    const char *name;
    const char *mode;    // of the stand-in
    int timeoutMs;
    bool stopFromPump;   // the event pump raises the stop flag at its third call
    size_t allowance;
    int number;          // the error expected, 0 for none
    const char *description;
    int textLength;      // without an error: the length of the text that comes back
  } cases[] = {
      {"stalled, time limit", "stall", 1000, false, oxscript::kDefaultScriptMemory, 18, "Script time-out expired", 0},
      {"stalled, stop button", "stall", 0, true, oxscript::kDefaultScriptMemory, 18, "Script interrupted", 0},
      {"80 MB answer, 64 MB allowance", "text:40000000", 0, false, size_t(64) << 20, 7, "Out of memory", 0},
      {"8 MB answer, 64 MB allowance", "text:4000000", 0, false, size_t(64) << 20, 0, "", 4000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("OX_FAKE_WORKER", c.mode);
    JsWorkerEngine engine(QStringLiteral(OX_FAKE_JSWORKER));
    std::atomic<bool> stop{false};
    // The stand-in gives up by itself only after 120 s: the limits end the call before that.
    // Pumps are counted once the flag is raised or the time limit has passed since the first
    // pump (which comes after the call began): the host looks at them before it pumps again
    // (the pump of the moment the limit passes may still run).
    int pumped = 0, pumpsAfterTheEnd = 0;
    std::chrono::steady_clock::time_point started;
    oxscript::ScriptRunControl control;
    control.stop = &stop;
    control.timeoutMs = c.timeoutMs;
    control.memoryLimit = c.allowance;
    control.pumpEvents = [&] {
      if (++pumped == 1) started = std::chrono::steady_clock::now();
      if ((c.stopFromPump && pumped > 3) ||
          (c.timeoutMs && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(c.timeoutMs)))
        ++pumpsAfterTheEnd;
      if (pumped == 3 && c.stopFromPump) stop.store(true);
    };
    engine.SetControl(&control);
    Variant result;
    const ScriptErrorInfo e = ErrorOf([&] { result = engine.Eval(QStringLiteral("answer")); });
    EXPECT_EQ(e.number, c.number) << e.description.toStdString();
    EXPECT_EQ(e.description, QString::fromUtf8(c.description));
    EXPECT_LE(pumpsAfterTheEnd, 1);
    if (c.stopFromPump) {
      EXPECT_GE(pumped, 3);
    }
    if (c.number == 0) {
      EXPECT_EQ(result.toString().size(), c.textLength);
      EXPECT_TRUE(result.toString().startsWith(QStringLiteral("xxx")));
    }
  }
  qunsetenv("OX_FAKE_WORKER");
}

// A worker that dies of a fault gives error 51 with its signal, also where the memory cap is set;
// one that dies because memory it asked for could not be had (it says so as it dies) gives
// error 7.
TEST(JsWorkerHost, AFaultAndAFailedAllocationAreToldApart) {
  const struct {
    const char *death;
    int number;
    const char *says;
  } cases[] = {
      {"abort", 51, "сигнал 6 (SIGABRT)"},
      {"segv", 51, "сигнал 11 (SIGSEGV)"},
      {"badalloc", 7, "Out of memory"},
      {"segv-enomem", 7, "Out of memory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.death);
    qputenv("OX_FAKE_WORKER", QByteArray("die:") + c.death);
    JsWorkerEngine engine(QStringLiteral(OX_FAKE_JSWORKER));
    oxscript::ScriptRunControl control;
    control.memoryLimit = size_t(64) << 20;
    engine.SetControl(&control);
    const ScriptErrorInfo e = ErrorOf([&] { engine.Eval(QStringLiteral("answer")); });
    EXPECT_EQ(e.number, c.number) << e.description.toStdString();
    EXPECT_TRUE(e.description.contains(QString::fromUtf8(c.says))) << e.description.toStdString();
  }
  qunsetenv("OX_FAKE_WORKER");
}

// A worker that starts a process holding its end of the socket and then ends: the call ends
// with error 51 and the worker's exit code as soon as the worker has ended (it does not wait for
// the time limit, nor for ever without one), and the process it started is ended with it.
TEST(JsWorkerHost, AWorkerThatEndsLeavingAProcessBehindIsNoticedAndEndedWholly) {
  const QString file = QDir::currentPath() + QStringLiteral("/left-behind.pid");
  qputenv("OX_FAKE_WORKER", (QStringLiteral("fork:") + file).toUtf8());
  JsWorkerEngine engine(QStringLiteral(OX_FAKE_JSWORKER));
  oxscript::ScriptRunControl control;
  control.timeoutMs = 120000; // only so that a host that does not notice fails instead of hanging
  engine.SetControl(&control);
  const ScriptErrorInfo e = ErrorOf([&] { engine.Eval(QStringLiteral("answer")); });
  qunsetenv("OX_FAKE_WORKER");
  EXPECT_EQ(e.number, 51) << e.description.toStdString();
  EXPECT_TRUE(e.description.contains(QStringLiteral("код 3"))) << e.description.toStdString();
  // The worker wrote the file before it ended.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const pid_t left = static_cast<pid_t>(f.readAll().toInt());
  ASSERT_GT(left, 0);
  // It has ended, or ends at once: its descriptor becomes readable when it has.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, left, 0));
  if (pidfd < 0) {
    EXPECT_EQ(errno, ESRCH);
    return;
  }
  pollfd p{pidfd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 10000), 1) << "the process the worker started still runs";
  ::close(pidfd);
  ::kill(left, SIGKILL);
}

// A worker ended from outside (while it runs a script, or between calls) is reported as what
// happened, with its signal; the next call gets a new worker.
TEST(JsWorkerHost, AWorkerEndedFromOutsideSaysHow) {
  struct Case {
    int signal;
    const char *says;
  } cases[] = {{SIGKILL, "сигнал 9 (SIGKILL)"}, {SIGTERM, "сигнал 15 (SIGTERM)"}, {SIGINT, "сигнал 2 (SIGINT)"}};
  JsWorkerEngine engine;
  oxscript::ScriptRunControl control;
  control.memoryLimit = size_t(256) << 20;
  engine.SetControl(&control);
  engine.AddCode(QStringLiteral("function Spin() { for (;;) {} }\nfunction Two() { return 2; }"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.signal);
    bool sent = false;
    control.pumpEvents = [&] {
      if (!sent) sent = ::kill(engine.WorkerPid(), c.signal) == 0;
    };
    const ScriptErrorInfo e = ErrorOf([&] { engine.Run(QStringLiteral("Spin"), {}); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(e.number, 51);
    EXPECT_TRUE(e.description.contains(QString::fromUtf8(c.says))) << e.description.toStdString();
    EXPECT_NE(e.description, QStringLiteral("Out of memory"));
    control.pumpEvents = {};
    EXPECT_EQ(engine.Run(QStringLiteral("Two"), {}).toLong(), 2);
  }
  // Ended while no call runs: it is waited for at once (no zombie is left until the next call),
  // and the next call does not notice.
  const pid_t pid = engine.WorkerPid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  // Until it is gone from the process table (a process that ended and was not waited for stays
  // in it with the state Z), however long the system takes to end it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)) && std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) << "the ended worker was not waited for";
  EXPECT_EQ(engine.Run(QStringLiteral("Two"), {}).toLong(), 2);
}

// The global statements of the code run once, as in VBScript: a new worker after a time-out,
// the stop button or a kill gets the code's functions and its global variables as the statements
// left them, and the host's members are not called again (no second Echo, no second write).
TEST(JsWorkerHost, GlobalStatementsRunOnceAcrossANewWorker) {
  auto echo = std::make_shared<oxtest::EchoHost>();
  auto ox = std::make_shared<oxtest::OxHost>();
  ox->vars = {1.5, 2.5};
  JsWorkerEngine engine;
  std::atomic<bool> stop{false};
  oxscript::ScriptRunControl control;
  control.stop = &stop;
  engine.SetControl(&control);
  engine.AddObject(QStringLiteral("WScript"), echo, false);
  engine.AddObject(QStringLiteral("ox"), ox, true);
  engine.AddCode(QStringLiteral("var n = ox_NVARS * 10 + ox_VARS(2);\n"
                                "WScript.Echo('top', n);\n"
                                "ox_CELLNUM(1, 1, ox_CELLNUM(1, 1) + 1);\n"
                                "var list = [];\n"
                                "for (var i = 1; i <= 3; i++) list.push(ox_sqr(i));\n"));
  engine.AddCode(QStringLiteral("WScript.Echo('second');\n"
                                "function Spin() { for (;;) {} }\n"
                                "function State() { return n + ':' + list.join(',') + ':' + typeof Spin; }"));
  ASSERT_EQ(echo->lines, (QStringList{QStringLiteral("top 22.5"), QStringLiteral("second")}));
  const long callsBefore = ox->calls;
  const double cell = ox->cells.at({1, 1});
  // The host's answers change meanwhile: a second run of the statements would see other ones.
  ox->vars = {7, 8, 9};
  struct Ending {
    const char *name;
    std::function<void()> arm;
  } endings[] = {
      {"time limit", [&] { control.timeoutMs = 200; }},
      {"stop button",
       [&] {
         control.pumpEvents = [&] { stop.store(true); };
       }},
      {"killed", [&] {
         control.pumpEvents = [&] { ::kill(engine.WorkerPid(), SIGKILL); };
       }},
  };
  for (const Ending &ending : endings) {
    SCOPED_TRACE(ending.name);
    control.timeoutMs = 0;
    control.pumpEvents = {};
    stop.store(false);
    ending.arm();
    EXPECT_NE(ErrorOf([&] { engine.Run(QStringLiteral("Spin"), {}); }).number, 0);
    control.timeoutMs = 0;
    control.pumpEvents = {};
    stop.store(false);
    EXPECT_EQ(engine.Run(QStringLiteral("State"), {}).toString(), QStringLiteral("22.5:1,4,9:function"));
    EXPECT_EQ(echo->lines.size(), 2);
    EXPECT_EQ(ox->calls, callsBefore);
    EXPECT_EQ(ox->cells.at({1, 1}), cell);
  }
  // New code after ClearCode runs its statements as usual.
  engine.ClearCode();
  engine.AddCode(QStringLiteral("WScript.Echo('third', ox_NVARS);"));
  EXPECT_EQ(echo->lines.last(), QStringLiteral("third 3"));
}

// A new worker whose code's state cannot come back as it was says so at once, and at every call
// until the code is given again, instead of running on with globals missing: global statements
// whose member calls differ from the first run's (made of the time or Math.random()), calls
// beyond what is kept, a worker ended in the middle of global statements. Statements that
// raised are given back as far as they went the first time.
TEST(JsWorkerHost, ANewWorkerGivesTheStateBackExactlyOrSaysItCannot) {
  struct Case {
    const char *name;
    std::vector<const char *> pieces;
    bool lastRaises;   // AddCode of the last piece raises
    bool endInLast;    // the worker is ended while the last piece's statements run
    int number;        // of the call after the new worker, 0 for none
    long answer;       // f()'s answer otherwise
  } cases[] = {
      {"the same calls", {"var answer = ox_sqr(6) + 6;\nfunction f() { return answer; }"}, false, false, 0, 42},
      {"a call made of Math.random()", {"ox_print(String(Math.random()));\nvar answer = 42;\nfunction f() { return answer; }"}, false, false, 51, 0},
      {"a call made of the time", {"function f() { return answer; }", "ox_CELLNUM(1, 1, Date.now() + Math.random());\nvar answer = 42;"}, false, false, 51, 0},
      {"calls beyond what is kept",
       {"var big = new Array(1 << 20).join('x');\nfor (var i = 0; i < 20; i++) ox_print(big);\nvar answer = 42;\nfunction f() { return answer; }"},
       false, false, 51, 0},
      {"statements that raised", {"var k = ox_sqr(3);\nfunction f() { return k * 4 + 6; }\nnull.x = 1;\nvar never = ox_sqr(5);"}, true, false, 0, 42},
      {"a worker ended in the middle of global statements", {"function f() { return 42; }", "var answer = ox_sqr(2);\nfor (;;) {}"}, true, true, 51, 0},
      {"a global made of Math.random()", {"var seed = Math.random();\nfunction f() { return 42; }"}, false, false, 51, 0},
      {"a global made of the time", {"var t = Date.now();\nfunction f() { return 42; }"}, false, false, 51, 0},
      {"a global made of a new Date", {"var d = new Date();\nfunction f() { return 42; }"}, false, false, 51, 0},
      {"a global made of Date()", {"var d = Date();\nfunction f() { return 42; }"}, false, false, 51, 0},
      {"a date of its own is no clock", {"var d = new Date(2024, 0, 15);\nfunction f() { return d.getDate() + 27; }"}, false, false, 0, 42},
      // Every way to the Date constructor reads the clock through the same check.
      {"a global made of Date.prototype.constructor", {"var d = new Date.prototype.constructor();\nfunction f() { return 42; }"}, false, false, 51, 0},
      {"a global made of a date's constructor", {"var d = (new Date(0)).constructor();\nfunction f() { return 42; }"}, false, false, 51, 0},
      {"a global made of the constructor of a date's prototype",
       {"var d = new (Object.getPrototypeOf(new Date(0)).constructor)();\nfunction f() { return 42; }"}, false, false, 51, 0},
      {"a global made of Reflect.construct", {"var d = Reflect.construct(Function('return this')()['Da' + 'te'], []);\nfunction f() { return 42; }"},
       false, false, 51, 0},
      {"a global made of a class that extends Date", {"class Later extends Date {}\nvar d = new Later();\nfunction f() { return 42; }"},
       false, false, 51, 0},
      {"a date of its own through the prototype is no clock",
       {"var d = new Date.prototype.constructor(2024, 0, 15);\nfunction f() { return d.getDate() + 27; }"}, false, false, 0, 42},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto ox = std::make_shared<oxtest::OxHost>();
    JsWorkerEngine engine;
    oxscript::ScriptRunControl control;
    control.memoryLimit = size_t(512) << 20;
    engine.SetControl(&control);
    engine.AddObject(QStringLiteral("ox"), ox, true);
    engine.AddCode(QStringLiteral("function Spin() { for (;;) {} }"));
    bool sent = false;
    auto endWorker = [&] {
      if (!sent) sent = ::kill(engine.WorkerPid(), SIGKILL) == 0;
    };
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const bool last = i + 1 == c.pieces.size();
      if (last && c.endInLast) control.pumpEvents = endWorker;
      const ScriptErrorInfo e = ErrorOf([&] { engine.AddCode(QString::fromUtf8(c.pieces[i])); });
      EXPECT_EQ(e.number != 0, last && c.lastRaises) << e.description.toStdString();
      control.pumpEvents = {};
    }
    if (!c.endInLast) {
      control.pumpEvents = endWorker;
      EXPECT_EQ(ErrorOf([&] { engine.Run(QStringLiteral("Spin"), {}); }).number, 51);
      control.pumpEvents = {};
    }
    EXPECT_TRUE(sent);
    const long calls = ox->calls;
    const QStringList printed = ox->printed;
    Variant result;
    const ScriptErrorInfo e = ErrorOf([&] { result = engine.Run(QStringLiteral("f"), {}); });
    EXPECT_EQ(e.number, c.number) << e.description.toStdString();
    // The host's members are not called again, whatever the replay met.
    EXPECT_EQ(ox->calls, calls);
    EXPECT_EQ(ox->printed, printed);
    if (c.number == 0) {
      EXPECT_EQ(result.toLong(), c.answer);
      continue;
    }
    EXPECT_TRUE(e.description.contains(QStringLiteral("състоянието на скрипта"))) << e.description.toStdString();
    EXPECT_TRUE(e.description.contains(QStringLiteral("кодът трябва да се зададе отново"))) << e.description.toStdString();
    if (std::string(c.name).find("global made of") != std::string::npos) {
      EXPECT_TRUE(e.description.contains(QStringLiteral("Math.random() или текущото време"))) << e.description.toStdString();
    }
    // Every call says so until the code is given again.
    EXPECT_EQ(ErrorOf([&] { engine.Eval(QStringLiteral("1 + 1")); }).number, c.number);
    EXPECT_EQ(ErrorOf([&] { engine.AddCode(QStringLiteral("var x = 1;")); }).number, c.number);
    engine.ClearCode();
    engine.AddCode(QStringLiteral("function f() { return 6 * 7; }"));
    EXPECT_EQ(engine.Run(QStringLiteral("f"), {}).toLong(), 42);
  }
}

// The calls made after the code was given come back in a new worker too: a counter, a total
// changed by a call that raised, a global set by Eval go on from where the last finished call
// left them, whatever ended the worker in between (the call that was ended leaves nothing), and
// the host's members are not called again. A later call that read the clock or Math.random()
// cannot be repeated: from then on a new worker says the state is lost, until the code is given
// again.
TEST(JsWorkerHost, ANewWorkerGoesOnFromTheLastFinishedCall) {
  auto ox = std::make_shared<oxtest::OxHost>();
  JsWorkerEngine engine;
  std::atomic<bool> stop{false};
  oxscript::ScriptRunControl control;
  control.stop = &stop;
  control.memoryLimit = size_t(512) << 20;
  engine.SetControl(&control);
  engine.AddObject(QStringLiteral("ox"), ox, true);
  engine.AddCode(QStringLiteral("var n = 0, total = 0;\n"
                                "function Inc() { n = n + 1; ox_print('inc ' + n); return n; }\n"
                                "function AddThenFail(v) { total += v; null.x = 1; }\n"
                                "function Spin() { n = 1000; total = -1; for (;;) {} }\n"
                                "function State() { return n + ':' + total + ':' + (typeof late); }"));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(engine.Run(QStringLiteral("Inc"), {}).toLong(), i);
  EXPECT_NE(ErrorOf([&] { engine.Run(QStringLiteral("AddThenFail"), {Variant(5)}); }).number, 0);
  engine.Eval(QStringLiteral("var late = 'set by Eval'"));
  struct Ending {
    const char *name;
    std::function<void()> arm;
  } endings[] = {
      {"time limit", [&] { control.timeoutMs = 200; }},
      {"stop button", [&] { control.pumpEvents = [&] { stop.store(true); }; }},
      {"killed", [&] { control.pumpEvents = [&] { ::kill(engine.WorkerPid(), SIGKILL); }; }},
  };
  long expected = 3;
  for (const Ending &ending : endings) {
    SCOPED_TRACE(ending.name);
    ending.arm();
    EXPECT_NE(ErrorOf([&] { engine.Run(QStringLiteral("Spin"), {}); }).number, 0);
    control.timeoutMs = 0;
    control.pumpEvents = {};
    stop.store(false);
    const QStringList printed = ox->printed;
    EXPECT_EQ(engine.Run(QStringLiteral("State"), {}).toString(), QStringLiteral("%1:5:string").arg(expected));
    // Only the new call reached the host.
    EXPECT_EQ(ox->printed, printed);
    EXPECT_EQ(engine.Run(QStringLiteral("Inc"), {}).toLong(), ++expected);
    EXPECT_EQ(ox->printed.size(), printed.size() + 1);
  }
  // A call that read Math.random(): a new worker cannot repeat it.
  engine.Eval(QStringLiteral("var seed = Math.random()"));
  control.pumpEvents = [&] { ::kill(engine.WorkerPid(), SIGKILL); };
  EXPECT_EQ(ErrorOf([&] { engine.Run(QStringLiteral("Spin"), {}); }).number, 51);
  control.pumpEvents = {};
  for (int i = 0; i < 2; ++i) {
    const ScriptErrorInfo e = ErrorOf([&] { engine.Run(QStringLiteral("Inc"), {}); });
    EXPECT_EQ(e.number, 51);
    EXPECT_TRUE(e.description.contains(QStringLiteral("състоянието на скрипта"))) << e.description.toStdString();
    EXPECT_TRUE(e.description.contains(QStringLiteral("Math.random() или текущото време"))) << e.description.toStdString();
    EXPECT_TRUE(e.description.contains(QStringLiteral("кодът трябва да се зададе отново"))) << e.description.toStdString();
  }
  engine.ClearCode();
  engine.AddCode(QStringLiteral("var n = 41; function Inc() { return ++n; }"));
  EXPECT_EQ(engine.Run(QStringLiteral("Inc"), {}).toLong(), 42);
}

// Where a program finds the worker: a program run from the build tree takes the build's worker;
// the same program copied out of the build tree (as an installed one) looks only in its own
// folder and in the installation's libexec/orvexia, and names both when the worker is in neither.
TEST(JsWorkerHost, AnInstalledProgramLooksOnlyInItsOwnFolderAndTheInstallation) {
  auto run = [](const QString &program) {
    QProcess p;
    p.start(program, {});
    EXPECT_TRUE(p.waitForFinished(120000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  EXPECT_EQ(run(QStringLiteral(OX_JSWORKER_PROBE)), QStringLiteral("42"));
  const QString prefix = QDir::currentPath() + QStringLiteral("/installed");
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
  const QString probe = prefix + QStringLiteral("/bin/probe");
  ASSERT_TRUE(QFile::copy(QStringLiteral(OX_JSWORKER_PROBE), probe));
  const QString missing = run(probe);
  EXPECT_TRUE(missing.startsWith(QStringLiteral("429 "))) << missing.toStdString();
  EXPECT_TRUE(missing.contains(prefix + QStringLiteral("/bin/ox_jsworker"))) << missing.toStdString();
  EXPECT_TRUE(missing.contains(prefix + QStringLiteral("/libexec/orvexia/ox_jsworker"))) << missing.toStdString();
  // Installed where the installation keeps its helper programs, it is found there.
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/libexec/orvexia")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(OX_JSWORKER), prefix + QStringLiteral("/libexec/orvexia/ox_jsworker")));
  EXPECT_EQ(run(probe), QStringLiteral("42"));
}

} // namespace

namespace {

// The worker of a host given a folder works in that folder, not in the one current when it
// starts; without a folder (or with one that has gone) it works in the current one.
TEST(JsWorkerHost, TheWorkerWorksInTheHostsFolder) {
  const QString here = QDir::currentPath();
  const QString work = here + QStringLiteral("/work");
  ASSERT_TRUE(QDir().mkpath(work));
  const struct {
    const char *name;
    QString folder, expected;
  } cases[] = {{"the host's folder", work, work},
               {"no folder", QString(), here},
               {"a folder that has gone", here + QStringLiteral("/gone"), here}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    JsWorkerEngine engine;
    oxscript::ScriptRunControl control;
    control.folder = c.folder;
    engine.SetControl(&control);
    engine.AddCode(QStringLiteral("function Two() { return 2; }"));
    EXPECT_EQ(engine.Run(QStringLiteral("Two"), {}).toLong(), 2);
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(engine.WorkerPid())),
              QFileInfo(c.expected).canonicalFilePath());
  }
}

} // namespace
