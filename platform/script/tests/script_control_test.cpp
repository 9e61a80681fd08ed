// The script host facade: languages, errors with their lines, stopping, recursion, JScript,
// and the generated process-dynamics model.

#include "ScriptTestHost.h"
#include "TawScriptControl.h"

#include "SysUtils.h"

#include <chrono>
#include <optional>
#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace {

using oxscript::EScriptError;
using oxscript::TawScriptControl;
using oxscript::Variant;

struct Fixture : ::testing::Test {
  TawScriptControl host;
  std::shared_ptr<oxtest::EchoHost> echo = std::make_shared<oxtest::EchoHost>();
  std::shared_ptr<oxtest::OxHost> ox = std::make_shared<oxtest::OxHost>();
  std::vector<oxscript::ScriptErrorInfo> reported;
  Fixture() {
    vcl::SetDecimalSeparator('.');
    host.AddObject(QStringLiteral("WScript"), echo);
    host.AddObject(QStringLiteral("ox"), ox, true);
    host.OnError = [this](const oxscript::ScriptErrorInfo &e) { reported.push_back(e); };
  }
  // Runs code expecting it to fail; returns the error.
  oxscript::ScriptErrorInfo Fails(const QString &code, const QString &run = QString()) {
    try {
      host.ClearCode();
      host.AddCode(code);
      if (!run.isEmpty()) host.Run(run);
    } catch (const EScriptError &e) {
      EXPECT_EQ(reported.size(), 1u);
      EXPECT_EQ(host.Error().number, e.info().number);
      return e.info();
    }
    ADD_FAILURE() << "no error raised";
    return {};
  }
};

TEST_F(Fixture, TemplateRunsMainWithoutArguments) {
  host.AddCode(QStringLiteral("'script language = VBscript\nfunction Main()\n\nend function\n"));
  EXPECT_TRUE(host.Run(QStringLiteral("Main")).isEmpty());
  EXPECT_TRUE(host.Run(QStringLiteral("main")).isEmpty()); // names are case-insensitive
  EXPECT_TRUE(reported.empty());
}

TEST_F(Fixture, RunsFunctionWithOneStringArgumentAndEvaluates) {
  host.AddCode(QStringLiteral("Dim total\ntotal = 40\nFunction collect(job)\n  collect = job & \":\" & Len(job)\nEnd Function\n"));
  EXPECT_EQ(host.Run(QStringLiteral("collect"), {Variant("ab")}).toString(), QStringLiteral("ab:2"));
  EXPECT_EQ(host.Eval(QStringLiteral("total + 2")).toLong(), 42);
}

TEST_F(Fixture, UnknownLanguageKeepsTheCurrentOne) {
  host.AddCode(QStringLiteral("Function F()\nF = 1\nEnd Function"));
  try {
    host.SetLanguage(QStringLiteral("Perl"));
    FAIL();
  } catch (const oxscript::EScriptLanguage &e) {
    EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Perl не е инсталиран на този компютър."));
  }
  EXPECT_EQ(host.Language(), QStringLiteral("VBScript"));
  EXPECT_EQ(host.Run(QStringLiteral("F")).toLong(), 1);
  host.SetLanguage(QStringLiteral("VBscript"));
  EXPECT_EQ(host.Language(), QStringLiteral("VBscript"));
}

TEST_F(Fixture, ErrorsReportTheirLineAndSource) {
  struct Case {
    const char *code;
    const char *run;
    int number;
    int line;
    const char *source;
  } cases[] = {
      {"Dim a\na = 1\nIf a Then\n  a = (1 +\nEnd If", "", 1023, 4, "VBScript compilation error"},
      {"x = 1\nFor i = 1 To 3\n", "", 1020, 3, "VBScript compilation error"},
      {"Sub S()\n  Dim v\n  v = 1\n  v = v / 0\nEnd Sub", "S", 11, 4, "VBScript runtime error"},
      {"Function Inner()\n  Inner = CLng(\"x\")\nEnd Function\nFunction Outer()\n  Outer = Inner() + 1\nEnd Function", "Outer", 13, 2, "VBScript runtime error"},
      {"Option Explicit\nDim a\na = 1\nb = 2", "", 500, 4, "VBScript runtime error"},
      {"Set o = CreateObject(\"Excel.Application\")", "", 429, 1, "VBScript runtime error"},
      {"ox_VARS(0) = 1", "", 440, 1, "VBScript runtime error"},
      {"Err.Raise 1234, \"mine\", \"own text\"", "", 1234, 1, "mine"},
      // Parentheses around two or more arguments of a Sub called without Call.
      {"Sub Two(a, b)\nEnd Sub\nTwo(1, 2)", "", 1044, 3, "VBScript compilation error"},
      {"x = 1\nIf x Then WScript.Echo(x, 2)", "", 1044, 2, "VBScript compilation error"},
      // Assigning through a chained index is not a place to store.
      {"a = Array(Array(1))\na(0)(0) = 2", "", 501, 2, "VBScript runtime error"},
  };
  for (const Case &c : cases) {
    reported.clear();
    const auto e = Fails(QString::fromUtf8(c.code), QString::fromUtf8(c.run));
    EXPECT_EQ(e.number, c.number) << c.code;
    EXPECT_EQ(e.line, c.line) << c.code;
    EXPECT_EQ(e.source, QString::fromUtf8(c.source)) << c.code;
    EXPECT_FALSE(e.description.isEmpty()) << c.code;
  }
}

TEST_F(Fixture, SyntaxErrorRunsNothing) {
  const auto e = Fails(QStringLiteral("WScript.Echo \"first\"\nox_RESULT(1) = 5\nx = = 2\n"));
  EXPECT_EQ(e.line, 3);
  EXPECT_EQ(e.text, QStringLiteral("x = = 2"));
  EXPECT_TRUE(echo->lines.isEmpty());
  EXPECT_TRUE(ox->result.empty());
}

TEST_F(Fixture, EndlessLoopStopsOnTimeoutAndOnTheStopFlag) {
  host.SetTimeout(200);
  auto e = Fails(QStringLiteral("Sub Spin()\n  Do\n    x = x + 1\n  Loop\nEnd Sub"), QStringLiteral("Spin"));
  EXPECT_EQ(e.number, oxscript::kErrInterrupted);
  EXPECT_EQ(e.line, 3);
  host.SetTimeout(0);
  // The stop flag raised from an event handler the pump runs.
  int pumped = 0;
  host.SetEventPump([&] {
    if (++pumped == 2) host.Interrupt();
  });
  reported.clear();
  e = Fails(QStringLiteral("On Error Resume Next\nWhile True\nWend"));
  EXPECT_EQ(e.number, oxscript::kErrInterrupted);
  EXPECT_EQ(e.description, QStringLiteral("Script interrupted"));
  // The next call starts with the flag down.
  host.SetEventPump({});
  host.ClearCode();
  host.AddCode(QStringLiteral("For i = 1 To 100000 : Next"));
}

TEST_F(Fixture, LongStatementsStillMeetTheTimeLimit) {
  // Each statement below works on millions of elements; a thousand of them would take many
  // seconds, but the limit is checked inside such work, not only every so many statements.
  const char *const statements[] = {
      "x = Space(20000000)",
      "x = Replace(big, \"a\", \"bc\")",
      "x = big & big",
      "ReDim arr(2000000)",
      "x = UCase(big)",
  };
  host.SetTimeout(300);
  for (const char *statement : statements) {
    reported.clear();
    const QString code = QStringLiteral("big = String(5000000, \"a\")\nn = 0\nFor i = 1 To 1000\n  %1\n  n = n + 1\nNext").arg(QString::fromUtf8(statement));
    const auto e = Fails(code);
    EXPECT_EQ(e.number, oxscript::kErrInterrupted) << statement;
    EXPECT_EQ(e.description, QStringLiteral("Script time-out expired")) << statement;
    EXPECT_LT(host.Eval(QStringLiteral("n")).toLong(), 1000) << statement;
  }
}

TEST_F(Fixture, LargeAllocationsAndCopiesMeetTheTimeLimitAsTheyHappen) {
  // One statement that makes or copies hundreds of megabytes takes longer than the limit: the
  // limit ends it in the middle (each statement below is the last of its script, so a limit
  // looked at only before it would let the script finish without an error).
  host.AddCode(QStringLiteral("big = Space(40000000)\nReDim arr(8000000)"));
  // Each statement is added to the same code, so the texts and arrays above stay.
  auto interrupted = [&](const char *statement) {
    try {
      host.AddCode(QString::fromUtf8(statement));
    } catch (const EScriptError &e) {
      return e.info();
    }
    ADD_FAILURE() << statement << ": no error raised";
    return oxscript::ScriptErrorInfo();
  };
  const char *const statements[] = {
      "x = Space(130000000)",
      "x = String(130000000, \"a\")",
      "ReDim a(16000000)",
      "x = big & big",
      "ReDim Preserve arr(16000000)",
      "copy = arr : copy(0) = 1",
  };
  host.SetTimeout(10);
  for (const char *statement : statements) {
    const auto e = interrupted(statement);
    EXPECT_EQ(e.number, oxscript::kErrInterrupted) << statement;
    EXPECT_EQ(e.description, QStringLiteral("Script time-out expired")) << statement;
  }
  EXPECT_EQ(host.Eval(QStringLiteral("Len(big) & \";\" & UBound(arr)")).toString(), QStringLiteral("40000000;8000000"));
  // A loop of such statements ends in its first turn.
  host.SetTimeout(50);
  EXPECT_EQ(interrupted("For i = 1 To 300: x = Space(1E8): Next").number, oxscript::kErrInterrupted);
  EXPECT_EQ(host.Eval(QStringLiteral("i")).toLong(), 1);
}

TEST_F(Fixture, StringsAndArraysBeyondTheLimitsAreOutOfMemory) {
  struct Case {
    const char *code;
    int line;
    const char *check; // an expression that must be True after the error
  } cases[] = {
      // Many values, each within the limits, stop at the run's memory allowance.
      {"Dim c(60)\nFor i = 0 To 60\n  c(i) = Space(4000000)\nNext", 3, "i < 60"},
      // Beyond the longest string or the largest array a script may make: refused before any
      // memory is taken; an array refused leaves the old one as it was.
      {"x = String(200000000, \"a\")", 1, "IsEmpty(x)"},
      {"x = Replace(Space(1000000), \" \", Space(200))", 1, "IsEmpty(x)"},
      {"ReDim a(2)\na(1) = \"keep\"\nReDim a(8191, 8191)", 3, "UBound(a) = 2 And a(1) = \"keep\""},
      // A doubling string and an array of many parts stop at the allowance too.
      {"s = \"x\"\nDo\n  s = s & s\nLoop", 3, "Len(s) <= 2 ^ 27"},
      {"x = Split(Space(8000000), \" \")", 1, "IsEmpty(x)"},
  };
  host.SetMemoryLimit(size_t(48) << 20);
  for (const Case &c : cases) {
    reported.clear();
    const auto e = Fails(QString::fromUtf8(c.code));
    EXPECT_EQ(e.number, 7) << c.code;
    EXPECT_EQ(e.description, QStringLiteral("Out of memory")) << c.code;
    EXPECT_EQ(e.line, c.line) << c.code;
    EXPECT_TRUE(host.Eval(QString::fromUtf8(c.check)).toBool()) << c.code;
  }
  // The memory comes back: the host runs the next script.
  host.ClearCode();
  host.AddCode(QStringLiteral("x = Space(4000000)"));
  EXPECT_EQ(host.Eval(QStringLiteral("Len(x)")).toLong(), 4000000);
}

TEST_F(Fixture, DeepRecursionIsAnErrorNotACrash) {
  const auto e = Fails(QStringLiteral("Function R(n)\n  R = R(n + 1) + 1\nEnd Function"), QStringLiteral("Main2"));
  EXPECT_EQ(e.number, 35); // no Main2
  reported.clear();
  host.ClearCode();
  host.AddCode(QStringLiteral("Function R(n)\n  R = R(n + 1) + 1\nEnd Function\nFunction Depth(n)\n  If n = 0 Then Depth = 0 Else Depth = 1 + Depth(n - 1)\nEnd Function"));
  EXPECT_EQ(host.Run(QStringLiteral("Depth"), {Variant(500)}).toLong(), 500);
  try {
    host.Run(QStringLiteral("R"), {Variant(0)});
    FAIL();
  } catch (const EScriptError &err) {
    EXPECT_EQ(err.info().number, 28);
  }
  // Deep nesting in the text is a compilation error.
  reported.clear();
  QString deep = QStringLiteral("x = ") + QString(5000, QLatin1Char('(')) + QLatin1Char('1') + QString(5000, QLatin1Char(')'));
  EXPECT_EQ(Fails(deep).source, QStringLiteral("VBScript compilation error"));
}

TEST_F(Fixture, ProcessDynamicsModelRunsOnTheHost) {
  QFile f(QStringLiteral(OX_TEST_DATA_DIR "/procdyn.oxscript"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QString code = QString::fromUtf8(f.readAll());
  // Table: variables in columns 1 and 2, output in column 3; row 3 is the target.
  const double y[] = {10, 20, 33, 40, 50};
  for (int r = 1; r <= 5; ++r) {
    ox->cells[{r, 1}] = r;
    ox->cells[{r, 2}] = 10 * r;
    ox->cells[{r, 3}] = y[r - 1];
  }
  ox->vars = {3, 30};
  host.AddCode(code);
  host.Run(QStringLiteral("Main"));
  // Four training rows (an upper bound of 4 carries 4 rows) and two variables.
  EXPECT_EQ(ox->regressionRows, 4);
  EXPECT_EQ(ox->regressionCols, 2);
  ASSERT_EQ(ox->result.size(), 1u);
  EXPECT_DOUBLE_EQ(ox->result[0], 9.0); // (mean(10, 20, 40, 50) - 33)^2
}

TEST_F(Fixture, JScriptReachesTheSameHostMembers) {
  host.SetLanguage(QStringLiteral("JScript"));
  host.AddCode(QStringLiteral(
      "function Main() {\n"
      "  ox_NVARS = 2;\n"
      "  ox.ox_VARS(1, 2.5);\n"
      "  ox_RESULT(1, ox_VARS(1) * 2 + ox.ox_NVARS);\n"
      "  WScript.Echo('n', ox_NVARS);\n"
      "  return ox.ox_sqr(3);\n"
      "}\n"));
  EXPECT_EQ(host.Run(QStringLiteral("main")).toDouble(), 9.0);
  ASSERT_EQ(ox->result.size(), 1u);
  EXPECT_DOUBLE_EQ(ox->result[0], 7.0);
  EXPECT_EQ(echo->lines, QStringList{QStringLiteral("n 2")});
  // Errors carry their line; host errors reach the script as exceptions.
  auto e = Fails(QStringLiteral("var a = 1;\nvar b = ;\n"));
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.source, QStringLiteral("JScript compilation error"));
  reported.clear();
  e = Fails(QStringLiteral("function F() {\n  ox.ox_VARS(0, 1);\n}"), QStringLiteral("F"));
  EXPECT_EQ(e.description, QStringLiteral("Index out of range"));
  reported.clear();
  host.SetTimeout(200);
  e = Fails(QStringLiteral("function Spin() { for (;;) {} }"), QStringLiteral("Spin"));
  EXPECT_EQ(e.number, oxscript::kErrInterrupted);
}

// A built-in function working on a huge array runs in the engine's own code: the limits still
// end it, and the host goes on with a new engine.
TEST_F(Fixture, JScriptBuiltInsMeetTheLimits) {
  host.SetLanguage(QStringLiteral("JScript"));
  const QString fill = QStringLiteral("function Main() {\n  ox_RESULT(1, 5);\n  return new Array(2e8).fill(0).length;\n}");
  struct Case {
    const char *name;
    int timeoutMs;
    size_t memory;
    int number;
    const char *description;
  } cases[] = {
      {"time limit", 300, size_t(16) << 30, oxscript::kErrInterrupted, "Script time-out expired"},
      {"memory allowance", 0, size_t(64) << 20, 7, "Out of memory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    reported.clear();
    host.SetTimeout(c.timeoutMs);
    host.SetMemoryLimit(c.memory);
    // Ended at the limit, not after the minutes the whole array takes: pumps are counted once
    // the time limit has passed since the first one inside Main (which comes after the call
    // began), and the host looks at the limit before it lets events through again (the pump of
    // the moment the limit passes may still run). Past the memory allowance the call fails with
    // error 7 instead of returning the array's length.
    ox->result.clear();
    std::optional<std::chrono::steady_clock::time_point> inMain;
    int pumpsPastTheLimit = 0;
    host.SetEventPump([&] {
      const auto now = std::chrono::steady_clock::now();
      if (!inMain && !ox->result.empty()) inMain = now;
      if (c.timeoutMs && inMain && now - *inMain > std::chrono::milliseconds(c.timeoutMs)) ++pumpsPastTheLimit;
    });
    const auto e = Fails(fill, QStringLiteral("Main"));
    host.SetEventPump({});
    EXPECT_LE(pumpsPastTheLimit, 1);
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.description, QString::fromUtf8(c.description));
  }
  EXPECT_EQ(ox->result, (std::vector<double>{5}));
  // The stop flag, raised from an event handler the pump runs, ends it as well.
  host.SetTimeout(0);
  host.SetMemoryLimit(oxscript::kDefaultScriptMemory);
  host.ClearCode();
  host.AddCode(fill);
  // Counted pumps after the flag was raised: the host looks at it before the next one.
  int pumped = 0, pumpsAfterStop = 0;
  host.SetEventPump([&] {
    if (++pumped == 3) {
      host.Interrupt();
    } else if (pumped > 3) {
      ++pumpsAfterStop;
    }
  });
  reported.clear();
  oxscript::ScriptErrorInfo e;
  try {
    host.Run(QStringLiteral("Main"));
    ADD_FAILURE() << "no error raised";
  } catch (const EScriptError &error) {
    e = error.info();
  }
  EXPECT_EQ(e.number, oxscript::kErrInterrupted);
  EXPECT_EQ(e.description, QStringLiteral("Script interrupted"));
  EXPECT_GE(pumped, 3);
  EXPECT_LE(pumpsAfterStop, 1);
  host.SetEventPump({});
  // The next call has an engine again, with the objects and the code it was given.
  EXPECT_EQ(host.Eval(QStringLiteral("typeof Main + ox_sqr(3)")).toString(), QStringLiteral("function9"));
}

TEST_F(Fixture, JScriptHostCallsKeepValuesAndErrors) {
  host.SetLanguage(QStringLiteral("JScript"));
  host.AddCode(QStringLiteral("ox_NVARS = 2; ox.ox_VARS(1, 2.5);"));
  struct Case {
    const char *expression;
    const char *value;
  } cases[] = {
      {"ox_VARS(1)", "2.5"},
      {"ox.ox_NVARS + ox_VARS(2)", "2"},
      {"ox_VARS(1, 7); ox_VARS(1)", "7"},
      {"ox_CELLNUM(2, 3, 42); ox_CELLNUM(2, 3) + ox.ox_CELLNUM(2, 3)", "84"},
      // A write of a value that is undefined is a write (of Empty), not a read.
      {"var u; ox_CELLNUM(4, 5, u); ox.ox_CELLNUM(4, 6, u); ox_CELLNUM(4, 5) + ':' + ox_CELLNUM(4, 6)", "0:0"},
      {"var u; ox_VARS(3, u); ox_NVARS + ':' + ox_VARS(3)", "3:0"},
      // Reads that give something else than a number: a text, Empty.
      {"ox_TEXT(2) + ox.ox_TEXT(3)", "t2t3"},
      {"typeof ox_TEXT(0)", "undefined"},
      {"ox_TEXT('4')", "t4"},
      // The member's errors reach the script as exceptions with the member's description.
      {"try { ox_VARS(1e12); 'no error' } catch (e) { e.message }", "Overflow"},
      {"try { ox_VARS('x'); 'no error' } catch (e) { e.message }", "Type mismatch"},
      {"try { ox_VARS(0, 1); 'no error' } catch (e) { e.message }", "Index out of range"},
  };
  for (const Case &c : cases) EXPECT_EQ(host.Eval(QString::fromUtf8(c.expression)).toString(), QString::fromUtf8(c.value)) << c.expression;
  EXPECT_TRUE(reported.empty());
}


// Exit Sub and Exit Function under On Error Resume Next reset the Err object (the language's
// reference of the Err object); leaving by End Sub is not such a reset.
TEST_F(Fixture, ExitFromAProcedureUnderResumeNextResetsErr) {
  host.AddCode(QStringLiteral("Sub s1\n  On Error Resume Next\n  Err.Raise 5\n  Exit Sub\nEnd Sub\n"
                              "Function f1\n  On Error Resume Next\n  Err.Raise 6\n  f1 = Err.Number\n  Exit Function\nEnd Function\n"
                              "Sub s2\n  On Error Resume Next\n  Err.Raise 7\nEnd Sub\n"
                              "s1\na = Err.Number\nb = f1()\nc = Err.Number\ns2\nd = Err.Number"));
  EXPECT_EQ(host.Eval(QStringLiteral("a & \";\" & b & \";\" & c & \";\" & d")).toString(), QStringLiteral("0;6;0;7"));
}

// FormatNumber and FormatPercent round the digits and decide the sign by one rule, half away from
// zero on the value's 15 significant digits (0.5 -> 1, -0.005 -> -0.01, 1.005 -> 1.01); UCase and
// LCase map each character to one ("ß" keeps its length); Weekday of a date before 1900 with a time
// is the weekday of its day (29 December 1899 was a Friday); an
// argument left out between commas takes the function's default; DatePart("ww") honours its
// first-week argument: with vbMonday and vbFirstFourDays it gives the ISO 8601 week of every day
// of 2015-2030 (QDate::weekNumber), with the other rules the weeks they define.
TEST_F(Fixture, FormatNumberTiesDatePartWeeksAndOmittedArguments) {
  struct Case {
    const char *expression, *expected;
  } cases[] = {
      {"FormatNumber(-0.5, 0)", "-1"},
      {"FormatNumber(0.5, 0)", "1"},
      {"FormatNumber(-2.5, 0)", "-3"},
      {"FormatNumber(-0.005, 2)", "-0.01"},
      {"FormatNumber(0.005, 2)", "0.01"},
      {"FormatNumber(-0.004, 2)", "0.00"},
      {"FormatNumber(1.005, 2)", "1.01"},
      {"FormatNumber(-1234.5, 0)", "-1,235"},
      {"FormatNumber(999.995, 2)", "1,000.00"},
      {"FormatNumber(0.25, 1, 0)", ".3"},
      {"FormatNumber(-0.5, 0, , -1)", "(1)"},
      {"FormatNumber(-5, 1, , -1)", "(5.0)"},
      {"FormatNumber(1234567, , , , 0)", "1234567.00"},
      {"FormatNumber(-0.00000000001, 2)", "0.00"},
      {"CDbl(FormatNumber(-0.005, 2)) < 0", "True"},
      {"FormatPercent(-0.005, 0)", "-1%"},
      {"FormatPercent(-0.00004, 2)", "0.00%"},
      {"FormatPercent(-0.00125, 1)", "-0.1%"},
      {"FormatPercent(0.125, , , -1)", "12.50%"},
      {"DatePart(\"ww\", #12/31/2015#)", "53"},
      {"DatePart(\"ww\", #1/1/2015#, vbSunday, vbFirstFullWeek)", "52"},
      {"DatePart(\"ww\", #1/4/2015#, vbSunday, vbFirstFullWeek)", "1"},
      {"DatePart(\"ww\", #1/1/2021#, vbMonday, vbFirstFourDays)", "53"},
      {"DatePart(\"ww\", #12/31/2024#, vbMonday, vbFirstFourDays)", "1"},
      {"DatePart(\"ww\", #12/31/2024#, vbMonday, vbFirstJan1)", "53"},
      {"DatePart(\"ww\", #12/31/2024#, , vbFirstFourDays)", "1"},
      {"Len(UCase(ChrW(223) & \"a\")) & UCase(\"яa\") & LCase(\"ÄB\")", "2ЯAäb"},
      {"Weekday(CDate(-1.25)) & Weekday(CDate(-1)) & Weekday(#12/29/1899 6:00:00 PM#)", "666"},
  };
  for (const Case &c : cases) {
    host.ClearCode();
    QString got;
    try {
      got = host.Eval(QString::fromUtf8(c.expression)).toString();
    } catch (const EScriptError &e) {
      got = QStringLiteral("error %1").arg(e.info().number);
    }
    EXPECT_EQ(got.toStdString(), c.expected) << c.expression;
  }

  // MsgBox with its buttons left out: the default buttons and the title given.
  QString title;
  int buttons = -1;
  host.SetDialogs({[&](const QString &, int b, const QString &t) {
                     buttons = b;
                     title = t;
                     return 1;
                   },
                   nullptr});
  host.ClearCode();
  host.AddCode(QStringLiteral("MsgBox \"x\", , \"t\"\nr = MsgBox(\"y\", , \"u\")"));
  EXPECT_EQ(title, QStringLiteral("u"));
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(host.Eval(QStringLiteral("r")).toLong(), 1);

  host.ClearCode();
  host.AddCode(QStringLiteral("Function Weeks(y)\n"
                              "  Dim d, s\n"
                              "  For d = DateSerial(y, 1, 1) To DateSerial(y, 12, 31)\n"
                              "    s = s & DatePart(\"ww\", d, vbMonday, vbFirstFourDays) & \" \"\n"
                              "  Next\n"
                              "  Weeks = s\n"
                              "End Function"));
  for (int y = 2015; y <= 2030; ++y) {
    const QStringList got = host.Eval(QStringLiteral("Weeks(%1)").arg(y)).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QDate first(y, 1, 1);
    ASSERT_EQ(got.size(), first.daysInYear()) << y;
    for (int i = 0; i < first.daysInYear(); ++i) {
      const QDate day = first.addDays(i);
      ASSERT_EQ(got[i].toInt(), day.weekNumber()) << day.toString(Qt::ISODate).toStdString();
    }
  }
}

} // namespace
