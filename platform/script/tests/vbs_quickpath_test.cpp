// The interpreter's quick paths give what the full evaluation gives: statements of the form
// "v = <operators on literals and variables>" and For loops over whole-number counters.
//
// Reference: the same expression with an Empty variable added ("e + z"): Empty stops every quick
// path at its first read, so that statement is worked out in full, operator by operator, and
// Double + Empty, Long + Empty and Integer + Empty keep the value and its type.

#include "ScriptTestHost.h"
#include "TawScriptControl.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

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

} // namespace
