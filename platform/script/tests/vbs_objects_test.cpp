// CreateObject: text files and folders, programs started without a shell.

#include "ScriptTestHost.h"
#include "TawScriptControl.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct Objects : ::testing::Test {
  oxscript::TawScriptControl host;
  std::shared_ptr<oxtest::EchoHost> echo = std::make_shared<oxtest::EchoHost>();
  Objects() { host.AddObject(QStringLiteral("WScript"), echo); }
};

TEST_F(Objects, FileSystemObjectWritesAndReadsTextFiles) {
  host.AddCode(QStringLiteral(
      "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
      "fso.CreateFolder \"sub\"\n"
      "Set f = fso.CreateTextFile(fso.BuildPath(\"sub\", \"a.txt\"), True)\n"
      "f.WriteLine \"първи ред\"\n"
      "f.Write \"2\"\n"
      "f.Close\n"
      "Set f = fso.OpenTextFile(\"sub/a.txt\", 8)\n"
      "f.WriteLine \"!\"\n"
      "f.Close\n"
      "Set f = fso.OpenTextFile(\"sub/a.txt\")\n"
      "Do Until f.AtEndOfStream\n"
      "  WScript.Echo f.ReadLine\n"
      "Loop\n"
      "f.Close\n"
      "For Each x In fso.GetFolder(\"sub\").Files\n"
      "  WScript.Echo x.Name, fso.FileExists(x.Path), fso.GetExtensionName(x.Path)\n"
      "Next\n"
      "On Error Resume Next\n"
      "Set g = fso.OpenTextFile(\"missing.txt\")\n"
      "WScript.Echo Err.Number\n"));
  EXPECT_EQ(echo->lines, (QStringList{QStringLiteral("първи ред"), QStringLiteral("2!"), QStringLiteral("a.txt True txt"), QStringLiteral("53")}));
}

TEST_F(Objects, ShellRunsProgramsWithArgumentsAndNoShell) {
  host.AddCode(QStringLiteral(
      "Set sh = CreateObject(\"WScript.Shell\")\n"
      "WScript.Echo sh.Run(\"sh -c \"\"exit 3\"\"\", 0, True)\n"
      "WScript.Echo sh.Run(\"echo hi; touch pwned\", 0, True)\n"
      "Set ex = sh.Exec(\"printf \"\"%s|%s\"\" \"\"a b\"\" c\")\n"
      "WScript.Echo ex.StdOut.ReadAll, ex.Status, ex.ExitCode\n"
      "On Error Resume Next\n"
      "sh.Run \"no-such-program-here\", 0, True\n"
      "WScript.Echo Err.Number\n"));
  EXPECT_EQ(echo->lines, (QStringList{QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("a b|c 1 0"), QStringLiteral("53")}));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned"))); // ';' reached echo as an argument
}

TEST_F(Objects, OtherClassesFailClearly) {
  try {
    host.AddCode(QStringLiteral("Set o = CreateObject(\"Scripting.Dictionary\")"));
    FAIL();
  } catch (const oxscript::EScriptError &e) {
    EXPECT_EQ(e.info().number, 429);
    EXPECT_EQ(e.info().description, QStringLiteral("ActiveX component can't create object: 'Scripting.Dictionary'"));
  }
}

} // namespace
