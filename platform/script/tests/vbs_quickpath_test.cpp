// The interpreter's quick paths give what the full evaluation gives: statements of the form
// "v = <operators on literals and variables>" and For loops over whole-number counters.
// Random For loops run through their compiled form (steps resolved once, counters advanced in
// place) and through the tree walk, statement by statement, must leave the same variables, types,
// values and errors.
//
// Reference: the same expression with an Empty variable added ("e + z"): Empty stops every quick
// path at its first read, so that statement is worked out in full, operator by operator, and
// Double + Empty, Long + Empty and Integer + Empty keep the value and its type.

#include "ScriptTestHost.h"
#include "TawScriptControl.h"
#include "VbsRuntime.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

namespace {

// Runs a program and returns what it echoed; a script error is echoed as "ERROR <number>".
QStringList RunEcho(const QString &code) {
  oxscript::TawScriptControl host;
  auto echo = std::make_shared<oxtest::EchoHost>();
  host.AddObject(QStringLiteral("WScript"), echo, false);
  try {
    host.AddCode(code);
  } catch (const oxscript::EScriptError &e) {
    echo->lines << QStringLiteral("ERROR %1").arg(e.info().number);
  }
  return echo->lines;
}

// Values the variables take: every type an operator may meet, and numbers that overflow a
// Double when multiplied, or divide by zero.
const char *const kValues[] = {"CInt(3)", "CInt(-32768)", "CLng(70000)", "CLng(2147483647)", "2.5", "-0.125", "1E+300", "0",
                               "Empty", "\"7\"", "\"x\"", "True", "Null", "CDbl(1E-300)", "CByte(200)", "CSng(1.5)"};
const char *const kLiterals[] = {"0.5", "2", "40000", "1E+300", "0", "3.25", "-7"};
const char *const kOperators[] = {" + ", " - ", " * ", " / "};

// An operator on random operands (literals, variables, operators; some in parentheses).
QString RandomExpression(std::mt19937 &rng, int depth, bool top = true) {
  std::uniform_int_distribution<int> pick(0, 9);
  const int k = top ? 3 + static_cast<int>(rng() % 7) : pick(rng);
  if (depth == 0 || k < 3) {
    if (k % 2 == 0) return QString::fromLatin1(kLiterals[rng() % std::size(kLiterals)]);
    return QStringLiteral("v%1").arg(rng() % 4);
  }
  const QString a = RandomExpression(rng, depth - 1, false), b = RandomExpression(rng, depth - 1, false);
  const QString e = a + QString::fromLatin1(kOperators[rng() % std::size(kOperators)]) + b;
  return k < 6 ? QStringLiteral("(") + e + QStringLiteral(")") : e;
}

TEST(VbsQuickPath, OperatorStatementsGiveWhatFullEvaluationGives) {
  vcl::SetDecimalSeparator('.');
  std::mt19937 rng(20261215);
  for (int round = 0; round < 60; ++round) {
    // Each case: the variables, then the statement twice (the second time on the quick path),
    // then the reference statement twice; each echoes its type, value and error.
    QString code = QStringLiteral("On Error Resume Next\nDim v0, v1, v2, v3, z, r, t, k\n");
    for (int c = 0; c < 25; ++c) {
      QString setup;
      for (int v = 0; v < 4; ++v) setup += QStringLiteral("v%1 = %2\n").arg(v).arg(QString::fromLatin1(kValues[rng() % std::size(kValues)]));
      const QString e = RandomExpression(rng, 3);
      code += setup;
      code += QStringLiteral("For k = 1 To 2 : Err.Clear : r = Empty : r = %1 : WScript.Echo \"%2 \" & k & \" \" & TypeName(r) & \" \" & r & \" \" & Err.Number : Next\n")
                  .arg(e, QString::number(c));
      code += QStringLiteral("For k = 1 To 2 : Err.Clear : t = Empty : t = (%1) + z : WScript.Echo \"%2 \" & k & \" \" & TypeName(t) & \" \" & t & \" \" & Err.Number : Next\n")
                  .arg(e, QString::number(c));
    }
    const QStringList out = RunEcho(code);
    ASSERT_EQ(out.size(), 25 * 4) << out.join(QLatin1Char('\n')).toStdString();
    for (int c = 0; c < 25; ++c)
      for (int k = 0; k < 2; ++k)
        EXPECT_EQ(out[c * 4 + k].toStdString(), out[c * 4 + 2 + k].toStdString()) << "round " << round << ", case " << c;
  }
}

TEST(VbsQuickPath, StatementsWhoseOperandsChangeTypeBetweenTurns) {
  vcl::SetDecimalSeparator('.');
  // The quick path of one statement meets a Double, then a text, then an overflow, then Empty.
  const QStringList out = RunEcho(QStringLiteral(
      "On Error Resume Next\n"
      "Dim a, s\n"
      "vals = Array(2.5, \"4\", 1E+308, Empty, CLng(3), Null, 7)\n"
      "For Each a In vals\n"
      "  Err.Clear\n"
      "  s = a * 2.0 + 0.5\n"
      "  WScript.Echo TypeName(s) & \" \" & s & \" \" & Err.Number\n"
      "Next\n"));
  const QStringList want = {"Double 5.5 0", "Double 8.5 0", "Double 8.5 6", "Double 0.5 0", "Double 6.5 0", "Null  0", "Double 14.5 0"};
  EXPECT_EQ(out.join(QLatin1Char('|')).toStdString(), want.join(QLatin1Char('|')).toStdString());
}

// For loops: the number of turns and the counter's last value and type, against the loop
// worked out here in doubles (the counter's type: Integer while it fits, then Long, then Double).
TEST(VbsQuickPath, ForLoopsTurnAsCountedHere) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    const char *from, *to, *step;
    double start, end, stepValue;
    const char *type; // the counter's type after the loop
  };
  const Case cases[] = {
      {"1", "10.5", "1", 1, 10.5, 1, "Integer"},
      {"10", "2.5", "-1", 10, 2.5, -1, "Integer"},
      {"10", "-2.5", "-3", 10, -2.5, -3, "Integer"},
      {"32760", "32770", "1", 32760, 32770, 1, "Long"},
      {"-32760", "-32770", "-1", -32760, -32770, -1, "Long"},
      {"2147483640", "2147483650", "1", 2147483640, 2147483650.0, 1, "Double"},
      {"1", "3", "0.5", 1, 3, 0.5, "Double"},
      {"5", "1", "1", 5, 1, 1, "Integer"},
      {"1", "1", "1", 1, 1, 1, "Integer"},
      {"0", "7", "CLng(2)", 0, 7, 2, "Long"},
      {"1", "-1E+19", "-1", 1, -1e19, -1, "Integer"}, // ends by Exit For after 50 turns
  };
  for (const Case &c : cases) {
    const QString code = QStringLiteral("n = 0\nFor i = %1 To %2 Step %3\n  n = n + 1\n  If n = 50 Then Exit For\nNext\nWScript.Echo n & \" \" & i & \" \" & TypeName(i)\n")
                             .arg(QString::fromLatin1(c.from), QString::fromLatin1(c.to), QString::fromLatin1(c.step));
    int n = 0;
    double i = c.start;
    while (c.stepValue >= 0 ? i <= c.end : i >= c.end) {
      ++n;
      if (n == 50) break;
      i += c.stepValue;
    }
    const QStringList out = RunEcho(code);
    ASSERT_EQ(out.size(), 1) << c.from << " To " << c.to;
    const QStringList parts = out[0].split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 3) << out[0].toStdString();
    EXPECT_EQ(parts[0].toInt(), n) << c.from << " To " << c.to << " Step " << c.step;
    EXPECT_EQ(parts[1].toDouble(), i) << c.from << " To " << c.to << " Step " << c.step;
    EXPECT_EQ(parts[2].toStdString(), c.type) << c.from << " To " << c.to << " Step " << c.step;
  }
}

TEST(VbsQuickPath, ForLoopCounterChangedByTheBody) {
  vcl::SetDecimalSeparator('.');
  // The body turns the counter into a Double, then into a text: the loop goes on by the full rules.
  const QStringList out = RunEcho(QStringLiteral(
      "n = 0\nFor i = 1 To 10\n  n = n + 1\n  If i = 3 Then i = 4.5\nNext\nWScript.Echo n & \" \" & i & \" \" & TypeName(i)\n"
      "m = 0\nFor j = 1 To 10\n  m = m + 1\n  If j = 2 Then j = \"8\"\nNext\nWScript.Echo m & \" \" & j & \" \" & TypeName(j)\n"));
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].toStdString(), "8 10.5 Double");
  EXPECT_EQ(out[1].toStdString(), "4 11 Double");
}

// ---------------------------------------------------------------------------------------------
// For loops: compiled form against the tree walk

// A bound or step of a random loop: its text and its value.
struct LoopValue {
  const char *text;
  double value;
};
// Starts of every counter type (Integer, Long, Double, a text, a Byte, a Boolean), near the
// ends of the Integer and Long ranges too.
const LoopValue kStarts[] = {{"1", 1},         {"-3", -3},           {"0.5", 0.5},     {"CInt(5)", 5},          {"CLng(-2)", -2},
                             {"32760", 32760}, {"-32763", -32763},   {"CDbl(2)", 2},   {"\"3\"", 3},            {"CByte(250)", 250},
                             {"True", -1},     {"2147483640", 2147483640.0},          {"-2147483643", -2147483643.0}, {"1.75", 1.75}};
const LoopValue kSteps[] = {{"1", 1},     {"-1", -1},       {"2", 2},     {"CLng(3)", 3},  {"CInt(-2)", -2}, {"0.5", 0.5},
                            {"-0.25", -0.25}, {"1.5", 1.5}, {"CByte(1)", 1}, {"True", -1}, {"CLng(-1)", -1}, {"", 1}};

// One statement of a loop's body; n counts the turns when the body counts them, i is the counter.
QString RandomLoopStatement(std::mt19937 &rng, bool counting) {
  const int k = static_cast<int>(rng() % 20);
  const QString v = QStringLiteral("v%1").arg(rng() % 4);
  if (k < 13) return v + QStringLiteral(" = ") + RandomExpression(rng, 2);
  if (k < 15) return v + QStringLiteral(" = ") + v + QStringLiteral(" + i * 0.5");
  if (k == 15) return v + QStringLiteral(" = ") + v + QStringLiteral(" & \"a\"");
  if (!counting) return v + QStringLiteral(" = i / 4");
  const int turn = 1 + static_cast<int>(rng() % 12);
  static const char *const rare[] = {"If n = %1 Then Exit For", "If n = %1 Then v0 = 1 / 0", "If n = %1 Then v1 = CLng(\"x\")",
                                     "If n = %1 Then v2 = Null", "If n = %1 Then On Error Resume Next", "If n = %1 Then On Error GoTo 0"};
  return QString::fromLatin1(rare[rng() % std::size(rare)]).arg(turn);
}

// A program with one random For loop; it echoes the turns, the counter and the variables after
// it (with their types), and the error that ended it.
QString RandomLoopProgram(std::mt19937 &rng) {
  const LoopValue &from = kStarts[rng() % std::size(kStarts)];
  const LoopValue &step = kSteps[rng() % std::size(kSteps)];
  // An end some turns away (or before the start), fractional at times, or a text.
  const int turns = static_cast<int>(rng() % 45) - 3;
  static const double kFractions[] = {0, 0, 0.5, 0.25, -0.5, 0.75};
  const double end = from.value + step.value * turns + kFractions[rng() % std::size(kFractions)];
  QString endText = QString::number(end, 'f', 2);
  if (rng() % 8 == 0) endText = QStringLiteral("\"") + endText + QStringLiteral("\"");
  const bool local = rng() % 2 == 0;
  const bool resumeInside = rng() % 3 == 0;
  const bool counting = rng() % 3 != 0;
  // A body that changes its counter runs under a bound on its turns.
  const bool changesCounter = counting && rng() % 5 == 0;
  QStringList body;
  if (counting) body << QStringLiteral("n = n + 1.0");
  const int count = 1 + static_cast<int>(rng() % 4) - (counting ? 1 : 0);
  for (int k = 0; k < std::max(count, counting ? 0 : 1); ++k) body << RandomLoopStatement(rng, counting);
  if (changesCounter) {
    static const char *const changes[] = {"i = i + 0.5", "i = i * 2", "i = i - 1.5", "i = CInt(i) + 1", "i = \"7\"", "i = i + CLng(1)",
                                          "If n = 3 Then i = CDbl(i)", "If n = 2 Then i = Empty"};
    body.insert(static_cast<int>(rng() % (body.size() + 1)), QString::fromLatin1(changes[rng() % std::size(changes)]));
    body << QStringLiteral("If n > 60 Then Exit For");
  }
  QString init;
  for (int v = 0; v < 4; ++v) init += QStringLiteral("  v%1 = %2\n").arg(v).arg(QString::fromLatin1(kValues[rng() % std::size(kValues)]));
  QString loop = QStringLiteral("  n = 0\n  For i = %1 To %2").arg(QString::fromLatin1(from.text), endText);
  if (*step.text) loop += QStringLiteral(" Step ") + QString::fromLatin1(step.text);
  loop += QStringLiteral("\n    ") + body.join(QStringLiteral("\n    ")) + QStringLiteral("\n  Next\n");
  const QString report = QStringLiteral("R(n) & R(i) & R(v0) & R(v1) & R(v2) & R(v3) & Err.Number");
  QString code = QStringLiteral("Function R(x)\n  R = TypeName(x) & \":\" & x & \" \"\nEnd Function\n");
  const QString resume = resumeInside ? QStringLiteral("  On Error Resume Next\n") : QString();
  if (local) {
    // Locals of a function; an error that leaves it ends the program with its number and line.
    code += QStringLiteral("Function F()\n  Dim v0, v1, v2, v3, n, i\n") + resume + init + loop + QStringLiteral("  F = ") + report +
            QStringLiteral("\nEnd Function\nWScript.Echo F()\n");
  } else {
    // Globals, seen after an error too.
    code += QStringLiteral("Dim v0, v1, v2, v3, n, i\nSub S()\n") + resume + init + loop + QStringLiteral("End Sub\n") +
            QStringLiteral("On Error Resume Next\nS\nWScript.Echo ") + report + QStringLiteral("\n");
  }
  return code;
}

// Runs a program and returns what it echoed, then "ERROR <number> <line>" for an error that
// ended it (error 18 when it runs beyond ten seconds).
QStringList RunWithLines(const QString &code) {
  oxscript::TawScriptControl host;
  host.SetTimeout(10000); // a loop that does not end as it should fails instead of hanging
  auto echo = std::make_shared<oxtest::EchoHost>();
  host.AddObject(QStringLiteral("WScript"), echo, false);
  try {
    host.AddCode(code);
  } catch (const oxscript::EScriptError &e) {
    echo->lines << QStringLiteral("ERROR %1 %2").arg(e.info().number).arg(e.info().line);
  }
  return echo->lines;
}

// Turns the loops' compiled form off for the life of the object.
struct TreeWalk {
  TreeWalk() { oxscript::vbs::SetCompiledLoops(false); }
  ~TreeWalk() { oxscript::vbs::SetCompiledLoops(true); }
};

TEST(VbsCompiledLoops, RandomLoopsLeaveWhatTheTreeWalkLeaves) {
  vcl::SetDecimalSeparator('.');
  std::mt19937 rng(20261216);
  int errors = 0, ended = 0;
  for (int c = 0; c < 600; ++c) {
    const QString code = RandomLoopProgram(rng);
    const QStringList compiled = RunWithLines(code);
    QStringList walked;
    {
      TreeWalk walk;
      walked = RunWithLines(code);
    }
    ASSERT_EQ(compiled.join(QLatin1Char('\n')).toStdString(), walked.join(QLatin1Char('\n')).toStdString()) << "case " << c << ":\n" << code.toStdString();
    ASSERT_FALSE(compiled.isEmpty()) << code.toStdString();
    if (compiled.back().startsWith(QLatin1String("ERROR")) || !compiled.back().endsWith(QLatin1String(" 0"))) ++errors;
    else ++ended;
  }
  // The cases cover both outcomes: loops that end and loops ended by an error.
  EXPECT_GT(errors, 30);
  EXPECT_GT(ended, 30);
}

// Loops of a few shapes that take the compiled form's every path: a body of one kernel, of
// several, with a statement that is not one, a counter that leaves the Integer and the Long
// range, and one turned into a Double or a text by its body.
TEST(VbsCompiledLoops, LoopShapesLeaveWhatTheTreeWalkLeaves) {
  vcl::SetDecimalSeparator('.');
  const char *const loops[] = {
      "For i = 1 To 40000 : s = s + i * 0.5 : Next",
      "For i = 32760 To 32780 Step 3 : s = s + i * 0.5 : t = s / 2 : Next",
      "For i = -32760 To -32780 Step -1 : s = s - i * 0.5 : Next",
      "For i = 2147483640 To 2147483650 : s = s + i * 0.5 : Next",
      "For i = -2147483640 To -2147483650 Step -2 : s = s + i * 0.5 : Next",
      "For i = CLng(1) To 20 : s = s + i * 0.5 : If i = 7 Then i = i * 1.5\nNext",
      "For i = 1 To 20 : s = s + i * 0.5 : i = i + 0.25 : Next",
      "For i = 1 To 20 : s = s + i * 0.5 : If i = 4 Then i = \"9\"\nNext",
      "For i = 1 To 20 : s = s * 1E+300 + i * 0.5 : Next",
      "For i = 1 To 3000 : s = s + 0.5 : t = t & \"ab\" : Next",
      "For i = 10 To 1 Step -1 : s = s + i / 0.5 : If s > 40 Then Exit For\nNext",
      "For i = 1 To 10 Step 0 : s = s + 0.5 : If s > 3 Then Exit For\nNext",
      "For i = 1 To 5 : s = s + i * 0.5 : s = s / 0 : Next",
      "For i = 1 To 5 : s = s + i * 0.5 : On Error Resume Next : s = s / 0 : t = t & \"x\" : Next",
      "For i = 1 To 5 : On Error GoTo 0 : t = t & \"x\" : s = s / 0 : Next",
  };
  for (const char *loop : loops) {
    for (bool local : {true, false}) {
      for (bool resume : {false, true}) {
        const QString body = QStringLiteral("%1%2\n").arg(resume ? QStringLiteral("On Error Resume Next\n") : QString(), QString::fromLatin1(loop));
        const QString tail = QStringLiteral("WScript.Echo TypeName(i) & \" \" & i & \" \" & TypeName(s) & \" \" & s & \" \" & Len(t) & \" \" & Err.Number\n");
        const QString code = local ? QStringLiteral("Sub F()\n  Dim i, s, t\n") + body + tail + QStringLiteral("End Sub\nF\n") : body + tail;
        const QStringList compiled = RunWithLines(code);
        QStringList walked;
        {
          TreeWalk walk;
          walked = RunWithLines(code);
        }
        EXPECT_EQ(compiled.join(QLatin1Char('|')).toStdString(), walked.join(QLatin1Char('|')).toStdString()) << code.toStdString();
      }
    }
  }
  // A counter and variables passed by reference: the loop and its kernels reach them through
  // the procedure's by-reference slots.
  const char *const byReference[] = {
      "Sub G(i, s)\n  For i = 1 To 40000 : s = s + i * 0.5 : Next\nEnd Sub\n",
      "Sub G(i, s)\n  For i = 32767 To 32760 Step -2 : s = s * 0.5 + i : Next\nEnd Sub\n",
      "Sub G(i, s)\n  For i = 1 To 30 : s = s + i * 0.5 : i = i + s / 1E+300 : Next\nEnd Sub\n",
  };
  for (const char *proc : byReference) {
    const QString code = QString::fromLatin1(proc) + QStringLiteral("Dim a, b\nb = CInt(2)\nG a, b\nWScript.Echo TypeName(a) & \" \" & a & \" \" & TypeName(b) & \" \" & b\n");
    const QStringList compiled = RunWithLines(code);
    QStringList walked;
    {
      TreeWalk walk;
      walked = RunWithLines(code);
    }
    EXPECT_EQ(compiled.join(QLatin1Char('|')).toStdString(), walked.join(QLatin1Char('|')).toStdString()) << code.toStdString();
  }
}

// A compiled loop of kernels only still ends at the time limit and at the stop flag, on the line
// of its last statement, within a bounded time.
TEST(VbsCompiledLoops, TimeLimitAndStopEndACompiledLoop) {
  vcl::SetDecimalSeparator('.');
  const QString code = QStringLiteral("Function Spin()\n  For i = 1 To 2000000000\n    s = s + i * 0.5\n  Next\nEnd Function\n");
  for (bool stopFlag : {false, true}) {
    oxscript::TawScriptControl host;
    host.AddCode(code);
    // The limit is 150 ms and the pump runs every 100 ms. Pumps are counted once the flag is
    // raised or the limit has passed since the first pump (which comes after the call began):
    // the loop looks at them before it pumps again (the pump of the moment the limit passes may
    // still run), so one that looks too seldom shows as pumps going on.
    int pumped = 0, pumpsAfterTheEnd = 0;
    std::chrono::steady_clock::time_point started;
    host.SetEventPump([&] {
      if (++pumped == 1) started = std::chrono::steady_clock::now();
      if (stopFlag ? pumped > 2 : std::chrono::steady_clock::now() - started > std::chrono::milliseconds(150)) ++pumpsAfterTheEnd;
      if (stopFlag && pumped == 2) host.Interrupt();
    });
    if (!stopFlag) host.SetTimeout(150);
    try {
      host.Run(QStringLiteral("Spin"));
      ADD_FAILURE() << "the loop ran to its end";
    } catch (const oxscript::EScriptError &e) {
      EXPECT_EQ(e.info().number, oxscript::kErrInterrupted);
      EXPECT_EQ(e.info().description.toStdString(), stopFlag ? "Script interrupted" : "Script time-out expired");
      EXPECT_EQ(e.info().line, 3);
    }
    EXPECT_LE(pumpsAfterTheEnd, stopFlag ? 0 : 1);
  }
}

// A host member that raises the stop flag at its third call.
class StoppingHost : public oxscript::IDispatchTarget {
public:
  explicit StoppingHost(oxscript::TawScriptControl &host) : host_(host) {}
  int calls = 0;
  int GetMemberId(const QString &name) override { return name.compare(QLatin1String("Tick"), Qt::CaseInsensitive) == 0 ? 0 : -1; }
  oxscript::Variant Invoke(int, oxscript::InvokeKind, std::span<oxscript::Variant>) override {
    if (++calls == 3) host_.Interrupt();
    return oxscript::Variant(calls);
  }
  std::vector<oxscript::MemberInfo> Members() override { return {{"Tick", 0, 0}}; }

private:
  oxscript::TawScriptControl &host_;
};

// The stop flag raised by a statement of the body is seen at the end of that turn, as the tree
// walk sees it, also when the rest of the body takes its quick paths.
TEST(VbsCompiledLoops, StopRaisedInTheBodyEndsThatTurn) {
  vcl::SetDecimalSeparator('.');
  for (bool compiled : {true, false}) {
    oxscript::vbs::SetCompiledLoops(compiled);
    oxscript::TawScriptControl host;
    auto ticks = std::make_shared<StoppingHost>(host);
    host.AddObject(QStringLiteral("T"), ticks, true);
    try {
      host.AddCode(QStringLiteral("Sub Run()\n  For i = 1 To 100000\n    s = s + i * 0.5\n    x = Tick()\n  Next\nEnd Sub\nRun\n"));
      ADD_FAILURE() << "the loop ran to its end";
    } catch (const oxscript::EScriptError &e) {
      EXPECT_EQ(e.info().number, oxscript::kErrInterrupted);
      EXPECT_EQ(e.info().line, 4);
    }
    EXPECT_EQ(ticks->calls, 3) << (compiled ? "compiled" : "tree walk");
  }
  oxscript::vbs::SetCompiledLoops(true);
}

} // namespace
