#include "scripthead.h"

#include <gtest/gtest.h>

TEST(ScriptHead, EntryFunction) {
  struct Case {
    TStringsVector lines;
    const char *expected;
  } cases[] = {
      {{"' Function Old(x)", "Dim a", "Function Calc(a, b)", "Function Other()"}, "Calc"},
      {{"x = myfunction(1)", "  Public Function  Run ()"}, "Run"},
      {{"Private Function helper"}, "helper"},
      // Subs are not entries: a helper Sub above main, with or without a function below.
      {{"Sub Note(what)", "End Sub", "Sub main()", "End Sub"}, "main"},
      {{"Public Sub Note(what)", "End Sub", "Function Calc()", "End Function"}, "Calc"},
      {{"// function notThis()", "function jsMain(a) {"}, "jsMain"},
      {{"Rem Function Commented()", "Dim x"}, "main"},
      {{}, "main"},
  };
  for (const auto &c : cases) EXPECT_EQ(ScriptEntryFunction(c.lines), c.expected);
}

TEST(ScriptHead, Language) {
  EXPECT_EQ(ScriptLanguageOf({"'script language = VBscript"}), "vbscript");
  EXPECT_EQ(ScriptLanguageOf({"Dim x", "' Script Language = \"JScript\"", "'script language=x"}),
            "jscript");
  EXPECT_EQ(ScriptLanguageOf({"Function Main()"}), "VBScript");
}
