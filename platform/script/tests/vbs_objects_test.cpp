// CreateObject: text files and folders, programs started without a shell.

#include "ScriptTestHost.h"
#include "TawScriptControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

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

// A host given a folder: the script's relative names lead there, whatever folder is current - the
// files and folders of a FileSystemObject, and the programs WScript.Shell starts (their working
// folder, and a program named by a relative path). Absolute names stay as they are.
TEST_F(Objects, RelativeNamesLeadToTheHostsFolder) {
  const QString here = QDir::currentPath() + QStringLiteral("/elsewhere");
  const QString work = QDir::currentPath() + QStringLiteral("/work");
  ASSERT_TRUE(QDir().mkpath(here));
  ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/keep")));
  ASSERT_TRUE(QDir::setCurrent(here));
  {
    QFile tool(work + QStringLiteral("/tool.sh"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\npwd > tool.txt\n");
  }
  QFile::setPermissions(work + QStringLiteral("/tool.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  host.SetFolder(work);
  host.AddCode(QStringLiteral(
      "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
      "fso.CreateFolder \"sub\"\n"
      "Set f = fso.CreateTextFile(\"sub/a.txt\", True)\n"
      "f.WriteLine \"a\"\n"
      "f.Close\n"
      "Set f = fso.OpenTextFile(\"log.txt\", 8, True)\n"
      "f.WriteLine \"x\"\n"
      "f.Close\n"
      "fso.CopyFile \"sub/a.txt\", \"b.txt\"\n"
      "fso.MoveFile \"b.txt\", \"sub/c.txt\"\n"
      "fso.DeleteFile \"sub/a.txt\"\n"
      "fso.DeleteFolder \"keep\"\n"
      "WScript.Echo fso.FileExists(\"sub/c.txt\"), fso.FolderExists(\"sub\"), fso.GetFolder(\"sub\").Files.Count\n"
      "WScript.Echo fso.GetAbsolutePathName(\"sub/c.txt\"), fso.GetFile(\"log.txt\").Path\n"
      "WScript.Echo fso.FileExists(\"") + work + QStringLiteral("/log.txt\")\n"
      "Set f = fso.OpenTextFile(\"sub/c.txt\")\n"
      "WScript.Echo f.ReadLine\n"
      "f.Close\n"
      "Set sh = CreateObject(\"WScript.Shell\")\n"
      "WScript.Echo sh.Run(\"./tool.sh\", 0, True)\n"
      "WScript.Echo sh.Exec(\"pwd\").StdOut.ReadAll\n"
      "sh.Run \"sh -c \"\"pwd > detached.txt\"\"\", 0, False\n"));
  EXPECT_EQ(echo->lines, (QStringList{QStringLiteral("True True 1"), work + QStringLiteral("/sub/c.txt ") + work + QStringLiteral("/log.txt"),
                                      QStringLiteral("True"), QStringLiteral("a"), QStringLiteral("0"), work + QLatin1Char('\n')}));
  QElapsedTimer clock;
  clock.start();
  // The detached program writes in its own time: waited for (the bound only ends a hang).
  while (!QFileInfo(work + QStringLiteral("/detached.txt")).size() && clock.elapsed() < 120000) QThread::msleep(10);
  for (const char *name : {"tool.txt", "detached.txt"}) {
    QFile f(work + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(QString::fromUtf8(f.readAll()), work + QLatin1Char('\n')) << name;
  }
  EXPECT_EQ(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("detached.txt"), QStringLiteral("log.txt"), QStringLiteral("sub"), QStringLiteral("tool.sh"),
                         QStringLiteral("tool.txt")}));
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
