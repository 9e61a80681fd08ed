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

// The lines a language engine is given: every line kept (blank or as it was), so that a script
// error names the file's own line; the declaration on the first line blanked; VBScript's comment
// lines blanked for VBScript alone. A JScript file keeps its lines that begin with a quote: an
// object's quoted keys, the items of an array of texts, each on its own line.
TEST(ScriptHead, CodeLinesFollowTheLanguage) {
  const TStringsVector js = {"'script language = JScript", "function main() {", "  var w = {",
                             "    'a': 3,", "   'b': 0.5", "  };", "  var names = [", "'x1',", "    'x2'", "  ];",
                             "}"};
  const TStringsVector vbs = {"'script language = VBScript", "Function Main()", "  ' the value", "x = 1 ' two",
                              "  Rem kept", "End Function"};
  struct Case {
    const char *name;
    TStringsVector lines;
    const char *language;
    TStringsVector expected;
  };
  const Case cases[] = {
      {"JScript", js, "jscript",
       {"", "function main() {", "  var w = {", "    'a': 3,", "   'b': 0.5", "  };", "  var names = [", "'x1',",
        "    'x2'", "  ];", "}"}},
      {"JScript in any case", js, "JScript",
       {"", "function main() {", "  var w = {", "    'a': 3,", "   'b': 0.5", "  };", "  var names = [", "'x1',",
        "    'x2'", "  ];", "}"}},
      {"VBScript", vbs, "vbscript", {"", "Function Main()", "", "x = 1 ' two", "  Rem kept", "End Function"}},
      {"VBScript by default", vbs, "VBScript", {"", "Function Main()", "", "x = 1 ' two", "  Rem kept", "End Function"}},
      // A first line that declares nothing stays.
      {"no declaration", {"Function Main()", "' note", "End Function"}, "VBScript", {"Function Main()", "", "End Function"}},
      {"empty", {}, "jscript", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScriptCodeLines(c.lines, c.language), c.expected);
  }
}
