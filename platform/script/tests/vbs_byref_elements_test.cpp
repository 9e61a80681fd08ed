// Array elements passed by reference: a write through the reference, writes to the array's other
// elements and further references into the same array all reach the one array the caller sees,
// in the tree walk and in the loops' compiled form, for procedures and for host members. While
// the call runs the array is locked: ReDim and Erase of it raise error 10, as VBScript does, and
// the lock ends with the call (also when the call ends with an error).

#include "ScriptTestHost.h"
#include "TawScriptControl.h"
#include "VbsRuntime.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

namespace vbs_byref_elements_test {

// Runs a program and returns what it echoed, then "ERROR <number>" for an error that ended it.
QStringList RunEchoing(const QString &code) {
  oxscript::TawScriptControl host;
  host.SetTimeout(10000); // a loop that does not end as it should fails instead of hanging
  auto echo = std::make_shared<oxtest::EchoHost>();
  host.AddObject(QStringLiteral("WScript"), echo, false);
  host.AddObject(QStringLiteral("ox"), std::make_shared<oxtest::OxHost>(), true);
  try {
    host.AddCode(code);
  } catch (const oxscript::EScriptError &e) {
    echo->lines << QStringLiteral("ERROR %1").arg(e.info().number);
  }
  return echo->lines;
}

struct Case {
  const char *what;
  const char *code;
  const char *echoed; // lines joined by '|'
};

const char *const kSwap = "Sub Swap(ByRef x, ByRef y)\n  Dim t : t = x : x = y : y = t\nEnd Sub\n";

const Case kCases[] = {
    {"two elements of one array (a bubble sort)",
     "Dim a : a = Array(5, 3, 4, 1, 2)\n"
     "Dim i, j\n"
     "For i = 0 To UBound(a) - 1\n"
     "  For j = 0 To UBound(a) - 1 - i\n"
     "    If a(j) > a(j + 1) Then Swap a(j), a(j + 1)\n"
     "  Next\n"
     "Next\n"
     "WScript.Echo Join(a, \" \")\n"
     "Dim m(1, 1) : m(0, 1) = \"p\" : m(1, 0) = \"q\"\n"
     "Swap m(0, 1), m(1, 0)\n"
     "WScript.Echo m(0, 1) & m(1, 0)\n",
     "1 2 3 4 5|qp"},
    {"one element twice",
     "Sub Two(ByRef x, ByRef y)\n  x = x + 1 : y = y + 1\nEnd Sub\n"
     "Dim e(2) : e(1) = 5\n"
     "Two e(1), e(1)\n"
     "WScript.Echo e(1)\n",
     "7"},
    {"an element and a write to another element in the callee; the lock ends with the call",
     "Dim arr(3)\n"
     "Sub F(ByRef x)\n  arr(2) = 5 : x = 1\nEnd Sub\n"
     "F arr(1)\n"
     "WScript.Echo arr(1) & \" \" & arr(2)\n"
     "Dim d : ReDim d(1)\n"
     "Sub G(ByRef x)\n  d(0) = \"a\" : x = \"b\"\nEnd Sub\n"
     "G d(1)\n"
     "ReDim Preserve d(3)\n"
     "WScript.Echo d(0) & d(1) & \" \" & UBound(d)\n",
     "1 5|ab 3"},
    {"a copy of the array taken in the callee keeps the elements it had",
     "Dim arr(3), c\n"
     "Sub F(ByRef x)\n  c = arr : x = 7 : arr(2) = 8\nEnd Sub\n"
     "arr(1) = 1\n"
     "F arr(1)\n"
     "WScript.Echo arr(1) & arr(2) & \" \" & c(1) & c(2)\n",
     "78 1"},
    {"the whole array and one of its elements, in a procedure's own array",
     "Sub G(ByRef arr, ByRef x)\n  arr(0) = \"g\" : x = x & \"x\"\nEnd Sub\n"
     "Sub H()\n  Dim b(1) : b(1) = \"b\"\n  G b, b(1)\n  WScript.Echo b(0) & b(1)\nEnd Sub\n"
     "H\n",
     "gbx"},
    {"nested calls",
     "Dim a(3), i\n"
     "For i = 0 To 3 : a(i) = 0 : Next\n"
     "Sub Inner(ByRef p, ByRef q)\n  p = p + 1 : q = q + 10 : a(3) = a(3) + 100\nEnd Sub\n"
     "Sub Outer(ByRef x)\n  Inner x, a(2)\n  x = x + 1000\nEnd Sub\n"
     "Outer a(1)\n"
     "WScript.Echo Join(a, \",\")\n",
     "0,1001,10,100"},
    {"an element as the counter of a For loop whose body writes the array",
     "Dim a(2)\n"
     "Sub Count(ByRef i)\n  For i = 1 To 5 : a(2) = a(2) + i : Next\nEnd Sub\n"
     "Count a(1)\n"
     "WScript.Echo a(1) & \" \" & a(2)\n"
     "Dim s(1) : s(0) = 0 : s(1) = 0\n"
     "Sub Sum(ByRef t)\n  Dim k\n  For k = 1 To 4 : t = t + k * 0.5 : s(0) = s(0) + 1 : Next\nEnd Sub\n"
     "Sum s(1)\n"
     "WScript.Echo s(0) & \" \" & s(1)\n",
     "6 15|4 5"},
    {"For Each over the array in the callee visits it as it stood",
     "Dim a : a = Array(1, 2, 3)\n"
     "Sub S(ByRef x)\n  Dim v, t\n  For Each v In a : t = t + v : a(2) = 30 : Next\n  x = t\nEnd Sub\n"
     "S a(0)\n"
     "WScript.Echo Join(a, \" \")\n",
     "6 2 30"},
    {"elements given to a host member that writes its arguments",
     "Dim a(2)\n"
     "ox_frexp 8, a(1), a(2)\n"
     "WScript.Echo a(1) & \" \" & a(2)\n",
     "0.5 4"},
    {"the whole array given to a host member while the callee holds an element of it",
     "Dim y(3, 0), x(3, 1), xp(0, 1)\n"
     "Sub Fill(ByRef cell)\n"
     "  cell = 1\n"
     "  Dim p : p = ox_RegressionPredict(\"Reg\", x, y, xp, 1, True, True)\n"
     "  cell = 2\n"
     "End Sub\n"
     "Fill y(3, 0)\n"
     "WScript.Echo y(3, 0)\n",
     "2"},
    {"a bubble sort whose swap hands the array to host members (global and through the object)",
     "Dim s(4, 0), x(4, 1), xp(0, 1)\n"
     "s(0, 0) = 5 : s(1, 0) = 3 : s(2, 0) = 4 : s(3, 0) = 1 : s(4, 0) = 2\n"
     "Sub SwapPredicting(ByRef p, ByRef q)\n"
     "  Dim t : t = p : p = ox_RegressionPredict(\"Reg\", x, s, xp, 1, True, True)(0, 0) * 0 + q\n"
     "  q = ox.ox_RegressionPredict(\"Reg\", x, s, xp, 1, True, True)(0, 0) * 0 + t\n"
     "End Sub\n"
     "Dim i, j\n"
     "For i = 0 To 3\n"
     "  For j = 0 To 3 - i\n"
     "    If s(j, 0) > s(j + 1, 0) Then SwapPredicting s(j, 0), s(j + 1, 0)\n"
     "  Next\n"
     "Next\n"
     "WScript.Echo s(0, 0) & \" \" & s(1, 0) & \" \" & s(2, 0) & \" \" & s(3, 0) & \" \" & s(4, 0)\n",
     "1 2 3 4 5"},
    {"ReDim of the array in the callee",
     "Dim a : ReDim a(2)\n"
     "Sub R(ByRef x)\n  ReDim a(5)\nEnd Sub\n"
     "R a(1)\n",
     "ERROR 10"},
    {"ReDim Preserve of the array given whole beside its element",
     "Dim a : ReDim a(2)\n"
     "Sub R(ByRef arr, ByRef x)\n  ReDim Preserve arr(9)\nEnd Sub\n"
     "R a, a(0)\n",
     "ERROR 10"},
    {"Erase of the array in a nested call",
     "Dim a : a = Array(1, 2)\n"
     "Sub E()\n  Erase a\nEnd Sub\n"
     "Sub R(ByRef x)\n  E\nEnd Sub\n"
     "R a(1)\n",
     "ERROR 10"},
    {"the lock ends with a call that ended with an error",
     "Dim a : ReDim a(2)\n"
     "Sub R(ByRef x)\n  x = 1 : ReDim a(5)\nEnd Sub\n"
     "On Error Resume Next\n"
     "R a(1)\n"
     "WScript.Echo Err.Number & \" \" & a(1)\n"
     "Err.Clear\n"
     "ReDim a(5)\n"
     "WScript.Echo UBound(a) & \" \" & Err.Number\n",
     "10 1|5 0"},
};

TEST(VbsByRefElements, WritesReachTheCallersArray) {
  vcl::SetDecimalSeparator('.');
  for (const Case &c : kCases) {
    for (bool compiled : {true, false}) {
      oxscript::vbs::SetCompiledLoops(compiled);
      const QStringList got = RunEchoing(QString::fromLatin1(kSwap) + QString::fromLatin1(c.code));
      EXPECT_EQ(got.join(QLatin1Char('|')).toStdString(), c.echoed) << c.what << (compiled ? " (compiled loops)" : " (tree walk)");
    }
  }
  oxscript::vbs::SetCompiledLoops(true);
}

// Built-in functions read a locked array where it is: UBound of an array of two million elements
// two hundred times, in a procedure that holds one of its elements by reference, takes no memory
// (a copy at each call would go beyond the allowance at once).
TEST(VbsByRefElements, BuiltInsReadALockedArrayWithoutCopyingIt) {
  oxscript::TawScriptControl host;
  host.SetTimeout(60000);
  host.SetMemoryLimit(size_t(100) << 20);
  auto echo = std::make_shared<oxtest::EchoHost>();
  host.AddObject(QStringLiteral("WScript"), echo, false);
  host.AddCode(QStringLiteral("Dim big : ReDim big(2000000)\n"
                              "Sub Look(ByRef x)\n"
                              "  Dim k\n"
                              "  For k = 1 To 200 : x = UBound(big) + LBound(big) : Next\n"
                              "End Sub\n"
                              "Look big(0)\n"
                              "WScript.Echo big(0) & \" \" & IsArray(big)\n"));
  EXPECT_EQ(echo->lines, QStringList{QStringLiteral("2000000 True")});
}

} // namespace vbs_byref_elements_test
