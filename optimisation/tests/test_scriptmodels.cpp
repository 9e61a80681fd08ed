#include "Optimization.h"
#include "opttestmodels.h"
#include "lockholder.h"
#include "oxtest.h"
#include "Cp1251.h"
#include "EvalDatabase.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

Tinput_structure ScriptModel(const TStringsVector &lines, int n = 1) {
  Tinput_structure m = opttest::Model("script", n);
  m.ScriptLines = lines;
  m.ScriptLanguage = "VBScript";
  m.ScriptEntry = "main";
  return m;
}

bool HasLine(const std::vector<std::string> &log, const std::string &part) {
  for (const auto &l : log)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(ScriptModels, ValueComesFromResultAndUnsetResultIsMissing) {
  TOptEngine e;
  const Tinput_structure sq = ScriptModel({"Sub main()", "  ox_RESULT(1) = ox_VARS(1) * ox_VARS(1) + 1",
                                           "  ox_RESULT(2) = ox_NVARS", "End Sub"});
  EXPECT_DOUBLE_EQ(e.EvaluateModel(sq, {}, {0, 3}), 10);
  EXPECT_EQ(e.Host->Result, (TDataVector{10, 1}));
  // A script that leaves RESULT(1) unset gives MissingValue, not the previous point's value.
  const Tinput_structure none = ScriptModel({"Sub main()", "End Sub"});
  EXPECT_EQ(e.EvaluateModel(none, {}, {0, 3}), MissingValue);

  // intvar: the second result of the script model at position 1 of the list.
  Tinput_structure iv = opttest::Model("intvar", 1);
  iv.ResultText = "result(2)";
  iv.BaseModelRefs = 1;
  EXPECT_DOUBLE_EQ(e.EvaluateModel(iv, {sq}, {0, 3}), 1);
  iv.ResultText = "result(0)";
  EXPECT_EQ(e.EvaluateModel(iv, {sq}, {0, 3}), MissingValue);
}

TEST(ScriptModels, DatabaseLookupAndFolderNamesRefused) {
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  Tinput_structure outside = ScriptModel({"Sub main()", "  ox_RESULT(1) = ox_VARS(1) + 100", "End Sub"});
  outside.DbFile = "../outside.db";
  EXPECT_DOUBLE_EQ(e.EvaluateModel(outside, {}, {0, 1}), 101);
  EXPECT_TRUE(HasLine(log, "../outside.db"));
  EXPECT_FALSE(e.UseDB);
  EXPECT_FALSE(std::ifstream("../outside.db").good());

  // A database of the current folder: a row written there before rows named their model answers
  // the model that names the file, without running the script. (A fresh engine: after a script
  // run faster than the lookup the database is switched off.)
  // It answers once the model's result count is known: a run of the model in this program (in
  // another engine) gave two results.
  oxtest::WriteFile("cache.db", "2\t55\t66\t\n");
  Tinput_structure sq =
      ScriptModel({"Sub main()", "  ox_RESULT(1) = ox_VARS(1) + 100", "  ox_RESULT(2) = ox_VARS(1) + 200", "End Sub"});
  sq.DbFile = "cache.db";
  {
    TOptEngine first;
    EXPECT_DOUBLE_EQ(first.EvaluateModel(sq, {}, {0, 3}), 103);
    EXPECT_FALSE(first.FromDatabase);
  }
  TOptEngine db;
  TOptEngine &e2 = db;
  EXPECT_DOUBLE_EQ(e2.EvaluateModel(sq, {}, {0, 2}), 55);
  EXPECT_TRUE(e2.FromDatabase);
  Tinput_structure iv = opttest::Model("intvar", 1);
  iv.ResultText = "Result(2)";
  iv.BaseModelRefs = 1;
  iv.DbFile = "cache.db";
  EXPECT_DOUBLE_EQ(e2.EvaluateModel(iv, {sq}, {0, 2}), 66);
  // A new point runs the script and is appended to the database with the model's identity.
  EXPECT_DOUBLE_EQ(e2.EvaluateModel(sq, {}, {0, 4}), 104);
  TDataMatrix rows;
  int status = 0;
  ReadNumericLines("cache.db", -1, -1, status, rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (TDataVector{4, kDatabaseRowMark, ModelIdentity(sq), 104, 204}));
}

TEST(ScriptModels, QueuedResultsAreCollectedAndTheWaitIsBounded) {
  TOptEngine e;
  // The script hands its work out and delivers it on the third "collect" call (polls.txt counts
  // the calls; the script's own variables do not outlive one call).
  std::remove("polls.txt");
  e.ObjectiveModels = {ScriptModel({"Sub main()", "  ox_Enqueue \"job\" & ox_VARS(1)", "End Sub",
                                    "Sub collect(entry)", "  Set fso = CreateObject(\"Scripting.FileSystemObject\")",
                                    "  Set f = fso.OpenTextFile(\"polls.txt\", 8, True)", "  f.Write \"p\"", "  f.Close",
                                    "  Set f = fso.OpenTextFile(\"polls.txt\", 1)", "  calls = Len(f.ReadAll)", "  f.Close",
                                    "  If calls >= 3 Then ox_RESULT(1) = CDbl(Mid(entry, 4)) * 2", "End Sub"})};
  TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
  oxtest::WriteFile("q.txt", "3\t\n");
  ASSERT_TRUE(e.EvaluateFile("q.txt", job));
  ASSERT_EQ(job.ObjectiveHistory.size(), 1u);
  EXPECT_DOUBLE_EQ(job.ObjectiveHistory[0][0], 6);
  EXPECT_EQ(oxtest::ReadFile("polls.txt"), "ppp");

  // A job that never delivers is given up after MaxCollectPolls rounds: no point is recorded,
  // and the point's log line says so.
  vcl::SetDecimalSeparator('.');
  TOptEngine never;
  std::vector<std::string> log;
  never.LogView = [&](const std::string &l) { log.push_back(l); };
  never.MaxCollectPolls = 5;
  never.ObjectiveModels = {ScriptModel({"Sub main()", "  ox_Enqueue \"x\"", "End Sub", "Sub collect(entry)", "End Sub"})};
  TOptStruct j2 = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
  ASSERT_TRUE(never.EvaluateFile("q.txt", j2));
  EXPECT_TRUE(j2.ObjectiveHistory.empty());
  EXPECT_EQ(log.back(), "    1     3.0000  *** резултатът не е получен");
}

// An intvar model whose base script hands its work out: the result collected for the point X is
// stored in the database with X (the base model in the list still holds another point), so a
// later lookup at X finds it.
TEST(ScriptModels, IntvarStoresTheEvaluatedPoint) {
  TOptEngine e;
  Tinput_structure base = ScriptModel({"Sub main()", "  ox_Enqueue \"job\" & ox_VARS(1)", "End Sub",
                                       "Sub collect(entry)", "  ox_RESULT(1) = CDbl(Mid(entry, 4)) * 2",
                                       "  ox_RESULT(2) = CDbl(Mid(entry, 4)) + 7", "End Sub"});
  base.Vars = {0, 99};
  Tinput_structure iv = opttest::Model("intvar", 1);
  iv.ResultText = "result(2)";
  iv.BaseModelRefs = 1;
  iv.DbFile = "intvar.db";
  EXPECT_DOUBLE_EQ(e.EvaluateModel(iv, {base}, {0, 5}), 12);
  TDataMatrix rows;
  int status = 0;
  ReadNumericLines("intvar.db", -1, -1, status, rows);
  ASSERT_FALSE(rows.empty());
  // The base model's rows, in the intvar model's database.
  EXPECT_EQ(rows.back(), (TDataVector{5, kDatabaseRowMark, ModelIdentity(base), 10, 12}));
  for (const TDataVector &row : rows) EXPECT_NE(row[0], 99.0);
}

namespace {

// A script model y = 2 x1 + x2 + ... + xn that counts its runs: each run appends one line to
// runs.txt. db: its "dbfile".
Tinput_structure CountingScript(int n, const std::string &db = std::string()) {
  std::string sum = "2 * ox_VARS(1)";
  for (int k = 2; k <= n; ++k) sum += " + ox_VARS(" + std::to_string(k) + ")";
  Tinput_structure m = ScriptModel({"Sub main()", "  Set fso = CreateObject(\"Scripting.FileSystemObject\")",
                      "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)", "  f.WriteLine \"run\"", "  f.Close",
                      "  ox_RESULT(1) = " + sum, "End Sub"},
                     n);
  m.DbFile = db;
  return m;
}

int ScriptRuns() {
  std::ifstream in("runs.txt");
  int count = 0;
  for (std::string line; std::getline(in, line);) count += !line.empty();
  return count;
}

// The log lines of an engine: appended lines, the evaluator's removal of the last ones.
struct LogLines {
  std::vector<std::string> lines;
  // Connects e to this log, with no database db and no runs yet.
  void Connect(TOptEngine &e, const std::string &db) {
    std::remove("runs.txt");
    std::remove(db.c_str());
    e.LogView = [this](const std::string &l) { lines.push_back(l); };
    e.RemoveLastLogLines = [this](int count) {
      ASSERT_LE(count, static_cast<int>(lines.size()));
      lines.resize(lines.size() - count);
    };
  }
};

}  // namespace

// A model's "dbfile": the first evaluation of a point runs the script and stores the row, the
// second finds the row and runs nothing; its log line carries the database note, the first none.
// Both the batch evaluator and EvaluatePoint go through the database.
TEST(ScriptModels, APointEvaluatedTwiceRunsTheScriptOnceAndItsLogLineNamesTheDatabase) {
  vcl::SetDecimalSeparator('.');
  for (const bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "EvaluateFile" : "EvaluatePoint");
    TOptEngine e;
    LogLines log;
    log.Connect(e, "runs.db");
    e.ObjectiveModels = {CountingScript(2, "runs.db")};
    TOptStruct job = opttest::Job(2, 0, 10, 0, omUSERFILE, 10);
    if (batch) {
      oxtest::WriteFile("p.txt", "1\t3\t\r\n1\t3\t\r\n");
      ASSERT_TRUE(e.EvaluateFile("p.txt", job));
      ASSERT_EQ(job.ObjectiveHistory.size(), 2u);
      EXPECT_DOUBLE_EQ(job.ObjectiveHistory[1][0], 5);
    } else {
      job.vars = {0, 1, 3};
      for (int k = 0; k < 2; ++k) {
        TOptStruct p = job;
        e.EvaluatePoint(p);
        EXPECT_DOUBLE_EQ(p.ObjectiveValues.at(0), 5);
      }
    }
    EXPECT_EQ(ScriptRuns(), 1);
    EXPECT_TRUE(e.FirstFromDatabase);
    TDataMatrix rows;
    int status = 0;
    ReadNumericLines("runs.db", -1, -1, status, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (TDataVector{1, 3, kDatabaseRowMark, ModelIdentity(e.ObjectiveModels[0]), 5}));
    if (!batch) continue;
    // "%5d%s%s%11.4g": counter, the variables, "Да", the objective, the best objective; then two
    // blanks and the note (empty for the evaluated point).
    const std::string first = "    1     1.0000     3.0000   Да     5.0000          5  ";
    const std::string note = "*** взето от runs.db; време за търсене: " + vcl::FloatToStr(e.LookupTime);
    const std::string second = "    2     1.0000     3.0000   Да     5.0000          5  " + note;
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), first), log.lines.end());
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), second), log.lines.end())
        << (log.lines.empty() ? "" : log.lines.back());
  }
}

// A first objective in mixture pseudo-components: every logged point gets the pseudo-component
// tag, and a second line gives the point in natural components with its own tag; both carry the
// database note of a point taken from the database.
TEST(ScriptModels, PseudoComponentPointsAreLoggedInNaturalComponentsToo) {
  vcl::SetDecimalSeparator('.');
  TOptEngine e;
  LogLines log;
  log.Connect(e, "mix.db");
  Tinput_structure m = CountingScript(3, "mix.db");
  m.Coded = "4";
  // Natural component r = sum over v of Vertices[r][v] * pseudo-component v (columns: the
  // vertices 0.6/0.2/0.2 and its permutations).
  m.Vertices = {{0.6, 0.2, 0.2}, {0.2, 0.6, 0.2}, {0.2, 0.2, 0.6}};
  e.ObjectiveModels = {m};
  e.MixtureIndices = {1, 2, 3};
  ASSERT_TRUE(e.PseudoComponents());
  TOptStruct job = opttest::Job(3, 0, 1, 0, omUSERFILE, 10);
  oxtest::WriteFile("p.txt", "1\t0\t0\t\r\n1\t0\t0\t\r\n");
  ASSERT_TRUE(e.EvaluateFile("p.txt", job));
  EXPECT_EQ(ScriptRuns(), 1);
  const std::string pseudoPart = "     1.0000     0.0000     0.0000   Да     2.0000          2  ";
  const std::string naturalPart = "     0.6000     0.2000     0.2000   Да     2.0000          2  ";
  const std::string note = "*** взето от mix.db; време за търсене: " + vcl::FloatToStr(e.LookupTime);
  const std::vector<std::string> expected = {
      "    1" + pseudoPart + "    псевдокомпоненти", "    1" + naturalPart + "натурални компоненти",
      "    2" + pseudoPart + note + "    псевдокомпоненти", "    2" + naturalPart + note + "натурални компоненти"};
  std::vector<std::string> logged;
  for (const std::string &l : log.lines)
    if (l.find("компоненти") != std::string::npos) logged.push_back(l);
  EXPECT_EQ(logged, expected);
}

// Lookups slower than the script switch the database off during a batch: the message (naming the
// database and the model) stands in the log view (and the log file) just above the point's result
// line, and no pending-point line ("Изчаква се резултат за:") stays behind, one point a block or
// several.
TEST(ScriptModels, TheDatabaseSwitchedOffDuringABatchIsSaidInTheLogView) {
  vcl::SetDecimalSeparator('.');
  const std::string dropped =
      "*** търсенето в базата данни slow.db е по-бавно от изчисляването на функцията m, затова използването й се "
      "прекратява";
  for (const int block : {1, 2}) {
    SCOPED_TRACE(block);
    TOptEngine e;
    LogLines log;
    log.Connect(e, "slow.db");
    e.LogFile = "slow.log";
    std::remove("slow.log");
    e.ParallelJobs = block;
    // A script run measured below 1e-7 days: the next lookup counts as slower.
    e.EvaluationTime = 1e-9;
    e.ObjectiveModels = {CountingScript(2, "slow.db")};
    TOptStruct job = opttest::Job(2, 0, 10, 0, omUSERFILE, 10);
    oxtest::WriteFile("p.txt", "1\t3\t\r\n2\t3\t\r\n");
    ASSERT_TRUE(e.EvaluateFile("p.txt", job));
    EXPECT_TRUE(e.DatabaseDropped);
    EXPECT_EQ(e.DroppedDatabases(), (std::vector<std::string>{"slow.db"}));
    ASSERT_EQ(job.ObjectiveHistory.size(), 2u);
    for (const std::string &l : log.lines) EXPECT_EQ(l.find("Изчаква се"), std::string::npos) << l;
    const auto at = std::find(log.lines.begin(), log.lines.end(), dropped);
    ASSERT_NE(at, log.lines.end());
    ASSERT_NE(at + 1, log.lines.end());
    EXPECT_EQ((at + 1)->substr(0, 5), "    1");
    EXPECT_EQ(log.lines.back().substr(0, 5), "    2");
    EXPECT_NE(vcl::Cp1251ToUtf8(oxtest::ReadFile("slow.log")).find(dropped), std::string::npos);
  }
}

// A model's own "dbfile" is used for that model whatever the window's boxes say, and switches
// neither box: with both unticked, a model without "dbfile" stores nothing in the window's
// database, while the model that names its own still finds and stores its rows there.
TEST(ScriptModels, AModelsOwnDatabaseLeavesTheWindowsBoxesAlone) {
  vcl::SetDecimalSeparator('.');
  std::remove("runs.txt");
  oxtest::WriteFile("own.db", vcl::Format("%25.16f\t%25.16f\t%25.16f\t\r\n", 2.0, 1.0, 5.0));
  TOptEngine e;
  e.DatabaseFile = "window.db";
  int told = 0;
  e.DatabaseSwitchesChanged = [&] { ++told; };
  const Tinput_structure own = CountingScript(2, "own.db"), other = CountingScript(1);
  // The old-layout row answers a model of its length that is known to give one result.
  evaldb::NoteRun(2, ModelIdentity(own), 1);
  bool named = false;
  EXPECT_EQ(e.ModelDatabase(own, named), (std::filesystem::current_path() / "own.db").string());  // in the engine's folder
  EXPECT_TRUE(named);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(own, {}, {0, 2, 1}), 5);
  EXPECT_TRUE(e.FromDatabase);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(own, {}, {0, 3, 1}), 7);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(other, {}, {0, 4}), 8);
  EXPECT_FALSE(e.UseDB || e.SaveDB);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(ScriptRuns(), 2);
  EXPECT_FALSE(std::ifstream("window.db").good());
  TDataMatrix rows;
  int status = 0;
  ReadNumericLines("own.db", -1, -1, status, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (TDataVector{3, 1, kDatabaseRowMark, ModelIdentity(own), 7}));
}

// A stored evaluation answers only the model that produced it. Models that share a database
// file (both name it, or both use the window's) each get their own values, from their own rows
// once stored; a model whose script, coding or automation texts differ is another model; a row
// written before rows named their model answers only a model that names the file itself.
TEST(ScriptModels, AStoredEvaluationAnswersOnlyTheModelThatProducedIt) {
  vcl::SetDecimalSeparator('.');
  auto script = [](const std::string &body) {
    return ScriptModel({"Sub main()", "  Set fso = CreateObject(\"Scripting.FileSystemObject\")",
                        "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)", "  f.WriteLine \"run\"", "  f.Close",
                        // At least 20 ms, as a script worth a database takes (one quicker than a
                        // lookup has the database switched off).
                        "  t0 = Timer", "  Do While Timer - t0 < 0.02 And Timer >= t0", "  Loop",
                        "  ox_RESULT(1) = " + body, "  ox_RESULT(2) = 7", "End Sub"});
  };
  struct Case {
    const char *name;
    std::string dbA, dbB;  // "dbfile" of the two models (empty: the window's database "window.db")
    std::string bodyB;     // the second model's value
    std::string codedB;    // its coding ("1": range coding on [0, 10])
    const char *before;    // the file's text before (a row of x = 2 written before rows named models)
    double first, second;  // values of A and B at x = 2
  };
  const std::vector<Case> cases = {
      {"both name one file", "shared.db", "shared.db", "1000 + ox_VARS(1)", "2", nullptr, 4, 1002},
      {"both use the window's database", "", "", "1000 + ox_VARS(1)", "2", nullptr, 4, 1002},
      {"the same script coded otherwise", "shared.db", "shared.db", "2 * ox_VARS(1)", "1", nullptr, 4, -1.2},
      {"a row written before, the file named by A", "shared.db", "", "1000 + ox_VARS(1)", "2", "2\t55\t7\t\n", 55, 1002},
      {"a row written before, in the window's database", "", "", "1000 + ox_VARS(1)", "2", "2\t55\t7\t\n", 4, 1002},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *f : {"shared.db", "window.db", "runs.txt"}) std::remove(f);
    if (c.before) oxtest::WriteFile(c.dbA.empty() ? "window.db" : c.dbA, c.before);
    Tinput_structure a = script("2 * ox_VARS(1)"), b = script(c.bodyB);
    a.DbFile = c.dbA;
    b.DbFile = c.dbB;
    if (c.codedB == "1") {
      b.Coded = "1";
      b.LVars = {0, 0};
      b.UVars = {0, 10};
    }
    TOptEngine e;
    e.DatabaseFile = "window.db";
    e.UseDB = e.SaveDB = true;
    // B first, then A, then both again: the second round comes from the database.
    EXPECT_DOUBLE_EQ(e.EvaluateModel(b, {}, {0, 2}), c.second);
    EXPECT_DOUBLE_EQ(e.EvaluateModel(a, {}, {0, 2}), c.first);
    const int runs = ScriptRuns();
    EXPECT_EQ(runs, c.first == 55 ? 1 : 2);
    EXPECT_DOUBLE_EQ(e.EvaluateModel(b, {}, {0, 2}), c.second);
    EXPECT_TRUE(e.FromDatabase);
    EXPECT_DOUBLE_EQ(e.EvaluateModel(a, {}, {0, 2}), c.first);
    EXPECT_TRUE(e.FromDatabase);
    EXPECT_EQ(ScriptRuns(), runs);
    // The rows stored name their models.
    TDataMatrix rows;
    int status = 0;
    ReadNumericLines(c.dbB.empty() ? "window.db" : c.dbB, -1, -1, status, rows);
    bool foundB = false;
    for (const TDataVector &row : rows)
      if (row.size() == 5 && row[1] == kDatabaseRowMark && row[2] == ModelIdentity(b)) foundB = row[3] == c.second;
    EXPECT_TRUE(foundB);
  }
  EXPECT_NE(ModelIdentity(script("1")), ModelIdentity(script("2")));
  Tinput_structure other = script("1");
  other.ExeName = "solver";
  EXPECT_NE(ModelIdentity(script("1")), ModelIdentity(other));
  other = script("1");
  other.Vars = {0, 5};
  other.ModelName = "another name";
  EXPECT_EQ(ModelIdentity(script("1")), ModelIdentity(other));
}

namespace {

// Statements that take at least 20 ms, as a script worth a database takes (one quicker than a
// lookup has the database switched off).
const TStringsVector kTwentyMilliseconds = {"  t0 = Timer", "  Do While Timer - t0 < 0.02 And Timer >= t0", "  Loop"};

// A script model of the lines whose main takes at least 20 ms (its first line declares main).
Tinput_structure Slow(TStringsVector lines) {
  lines.insert(lines.begin() + 1, kTwentyMilliseconds.begin(), kTwentyMilliseconds.end());
  return ScriptModel(lines);
}

// y = 2 x1 handed out to be collected later: main notes its run in runs.txt and queues
// "job" & x1; collect delivers 2 x1. db: its "dbfile". The 20 ms the work takes are spent in
// main, or (waitInCollect) in collect, as for work done elsewhere whose main only hands it out.
Tinput_structure QueuedDoubling(const std::string &db, bool waitInCollect = false) {
  TStringsVector lines = {"Sub main()", "  Set fso = CreateObject(\"Scripting.FileSystemObject\")",
                          "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)", "  f.WriteLine \"run\"", "  f.Close"};
  if (!waitInCollect) lines.insert(lines.end(), kTwentyMilliseconds.begin(), kTwentyMilliseconds.end());
  for (const char *l : {"  ox_Enqueue \"job\" & ox_VARS(1)", "End Sub", "Sub collect(entry)"}) lines.push_back(l);
  if (waitInCollect) lines.insert(lines.end(), kTwentyMilliseconds.begin(), kTwentyMilliseconds.end());
  for (const char *l : {"  ox_RESULT(1) = CDbl(Mid(entry, 4)) * 2", "End Sub"}) lines.push_back(l);
  Tinput_structure m = ScriptModel(lines);
  m.DbFile = db;
  return m;
}

// A script model of n variables whose value is body, that counts its runs in runs.txt and takes
// at least 20 ms, as a script worth a database does (one quicker than a lookup has its database
// switched off).
Tinput_structure SlowScript(int n, const std::string &body, const std::string &db) {
  Tinput_structure m = ScriptModel({"Sub main()", "  Set fso = CreateObject(\"Scripting.FileSystemObject\")",
                                    "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)", "  f.WriteLine \"run\"", "  f.Close",
                                    "  t0 = Timer", "  Do While Timer - t0 < 0.02 And Timer >= t0", "  Loop",
                                    "  ox_RESULT(1) = " + body, "End Sub"},
                                   n);
  m.DbFile = db;
  return m;
}

// The rows of a database file, sorted by their first value.
TDataMatrix SortedRows(const std::string &file) {
  TDataMatrix rows;
  int status = 0;
  ReadNumericLines(file, -1, -1, status, rows);
  std::sort(rows.begin(), rows.end());
  return rows;
}

TDataVector Point(std::initializer_list<double> x) {
  TDataVector p = {0};
  p.insert(p.end(), x);
  return p;
}

}  // namespace

// Blocks of three points of a point file with a model that hands its work out: each point's
// result is collected, returned and stored under that point, whatever else the block holds (a
// point answered by the database, a model beside it that gives its value at once). The same
// file evaluated again is answered by the database alone.
TEST(ScriptModels, EveryPointOfABlockIsCollectedAndStoredUnderItsOwnPoint) {
  struct Case {
    const char *name;
    const char *before;  // points evaluated before the file (one block), or null
    bool beside;         // a second objective y = x1 + 100 that does not queue
    bool waitInCollect = false;  // main only hands the work out; its time passes before collection
  };
  const Case cases[] = {
      {"every point handed out", nullptr, false},
      {"the first point stored before", "1\t\r\n", false},
      {"the middle point stored before", "2\t\r\n", false},
      {"beside a model that does not queue", nullptr, true},
      {"main only hands the work out", nullptr, false, true},
      {"main only hands the work out, the first point stored before", "1\t\r\n", false, true},
  };
  oxtest::WriteFile("p.txt", "1\t\r\n2\t\r\n3\t\r\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("runs.txt");
    std::remove("blocks.db");
    TOptEngine e;
    e.ParallelJobs = 3;
    e.ObjectiveModels = {QueuedDoubling("blocks.db", c.waitInCollect)};
    if (c.beside) e.ObjectiveModels.push_back(Slow({"Sub main()", "  ox_RESULT(1) = ox_VARS(1) + 100", "End Sub"}));
    if (c.before) {
      oxtest::WriteFile("before.txt", c.before);
      TOptStruct first = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
      ASSERT_TRUE(e.EvaluateFile("before.txt", first));
    }
    for (const int round : {1, 2}) {
      SCOPED_TRACE(round);
      TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
      ASSERT_TRUE(e.EvaluateFile("p.txt", job));
      EXPECT_EQ(job.ObjectiveHistory.size(), 3u);
      for (size_t i = 0; i < job.ObjectiveHistory.size(); ++i) {
        const double x = job.PointHistory[i][1];
        EXPECT_EQ(x, i + 1.0);
        EXPECT_DOUBLE_EQ(job.ObjectiveHistory[i][0], 2 * x);
        if (c.beside) {
          EXPECT_DOUBLE_EQ(job.ObjectiveHistory[i][1], 100 + x);
        }
      }
      // Each point ran the script once, in whichever round first met it.
      EXPECT_EQ(ScriptRuns(), 3);
      const double id = ModelIdentity(e.ObjectiveModels[0]);
      EXPECT_EQ(SortedRows("blocks.db"), (TDataMatrix{{1, kDatabaseRowMark, id, 2},
                                                      {2, kDatabaseRowMark, id, 4},
                                                      {3, kDatabaseRowMark, id, 6}}));
    }
  }
}

// A population evaluated as one block (as the surface grid evaluates a column of nodes): every
// constraint and objective job is collected under its own point, beside a point the database
// answered and a constraint that gives its value at once.
TEST(ScriptModels, APopulationCollectsEveryConstraintAndObjectiveUnderItsPoint) {
  for (const char *f : {"con.db", "obj.db", "runs.txt"}) std::remove(f);
  TOptEngine e;
  e.ConstraintModels = {QueuedDoubling("con.db"), Slow({"Sub main()", "  ox_RESULT(1) = ox_VARS(1) + 100", "End Sub"})};
  e.ObjectiveModels = {QueuedDoubling("obj.db")};
  auto population = [](std::initializer_list<double> xs) {
    std::vector<TOptStruct> points;
    for (const double x : xs) {
      points.push_back(opttest::Job(1, 0, 10, 0, omUSERFILE, 10));
      points.back().vars = {0, x};
    }
    return points;
  };
  std::vector<TOptStruct> before = population({2});
  e.EvaluatePopulation(before, 0);
  std::vector<TOptStruct> points = population({1, 2, 3});
  e.EvaluatePopulation(points, 2);
  for (int x = 1; x <= 3; ++x) {
    SCOPED_TRACE(x);
    const TOptStruct &p = points[x - 1];
    ASSERT_EQ(p.ConstraintValues.size(), 2u);
    EXPECT_DOUBLE_EQ(p.ConstraintValues[0], 2 * x);
    EXPECT_DOUBLE_EQ(p.ConstraintValues[1], 100 + x);
    EXPECT_DOUBLE_EQ(p.ObjectiveValues.at(0), 2 * x);
  }
  const double id = ModelIdentity(e.ObjectiveModels[0]);
  const TDataMatrix own = {{1, kDatabaseRowMark, id, 2}, {2, kDatabaseRowMark, id, 4}, {3, kDatabaseRowMark, id, 6}};
  EXPECT_EQ(SortedRows("con.db"), own);
  EXPECT_EQ(SortedRows("obj.db"), own);
}

// RESULT holds what the model's own run gave: a one-result model evaluated after a two-result
// one stores rows of one result, which answer the next lookup, whether its script gives the
// result at once or through its collection.
TEST(ScriptModels, AOneResultModelAfterATwoResultModelStoresOneResult) {
  std::remove("runs.txt");
  Tinput_structure two = Slow({"Sub main()", "  ox_RESULT(1) = ox_VARS(1)", "  ox_RESULT(2) = 7", "End Sub"});
  two.DbFile = "two.db";
  Tinput_structure one = CountingScript(1, "one.db");
  one.ScriptLines->insert(one.ScriptLines->end() - 1, kTwentyMilliseconds.begin(), kTwentyMilliseconds.end());
  const Tinput_structure queued = QueuedDoubling("queued.db");
  struct Case {
    const char *name;
    const Tinput_structure &model;
    const char *db;
  };
  const Case cases[] = {{"a result given at once", one, "one.db"}, {"a result collected later", queued, "queued.db"}};
  TOptEngine e;
  e.ObjectiveModels = {one};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *f : {"two.db", c.db}) std::remove(f);
    EXPECT_DOUBLE_EQ(e.EvaluateModel(two, {}, {0, 3}), 3);
    EXPECT_EQ(e.Host->Result, (TDataVector{3, 7}));
    e.ObjectiveModels = {c.model};
    const int runs = ScriptRuns();
    for (int k = 0; k < 2; ++k) {
      TOptStruct p = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
      p.vars = {0, 3};
      e.EvaluatePoint(p);
      EXPECT_DOUBLE_EQ(p.ObjectiveValues.at(0), 6);
    }
    // The second evaluation came from the database.
    EXPECT_EQ(ScriptRuns(), runs + 1);
    EXPECT_EQ(SortedRows(c.db), (TDataMatrix{{3, kDatabaseRowMark, ModelIdentity(c.model), 6}}));
  }
}

// The log of a point file evaluated in blocks of three: the column header once above the first
// block, a result line per point numbered in the file's order, and the database note only on
// the line of the point the database answered; the log file holds the same lines.
TEST(ScriptModels, TheLogOfABlockHasOneHeaderAndTheDatabaseNoteOnlyOnItsOwnLine) {
  vcl::SetDecimalSeparator('.');
  for (const char *f : {"log.db", "runs.txt", "blocks.log"}) std::remove(f);
  {
    // Point 2 stored before.
    TOptEngine before;
    before.ObjectiveModels = {QueuedDoubling("log.db")};
    oxtest::WriteFile("two.txt", "2\t\r\n");
    TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
    ASSERT_TRUE(before.EvaluateFile("two.txt", job));
  }
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  e.RemoveLastLogLines = [&](int count) { log.resize(log.size() - std::min<size_t>(count, log.size())); };
  e.LogFile = "blocks.log";
  e.ResultHeader = "    N         x1";
  e.ParallelJobs = 3;
  e.ObjectiveModels = {QueuedDoubling("log.db")};
  oxtest::WriteFile("p.txt", "1\t\r\n2\t\r\n3\t\r\n4\t\r\n5\t\r\n");
  TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
  ASSERT_TRUE(e.EvaluateFile("p.txt", job));
  ASSERT_EQ(job.ObjectiveHistory.size(), 5u);
  const std::string header = "    N         x1    Оптимум";
  const std::string note = "*** взето от log.db; време за търсене: ";
  for (const std::vector<std::string> &lines :
       {log, [] {
          std::vector<std::string> file;
          std::string text = vcl::Cp1251ToUtf8(oxtest::ReadFile("blocks.log"));
          for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = std::min(text.find('\n', at), text.size());
            file.push_back(text.substr(at, end - at - (end > at && text[end - 1] == '\r' ? 1 : 0)));
          }
          return file;
        }()}) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), header), 1);
    std::vector<std::string> results;
    for (const std::string &l : lines)
      if (l != header) results.push_back(l);
    ASSERT_EQ(results.size(), 5u) << ::testing::PrintToString(lines);
    for (int x = 1; x <= 5; ++x) {
      SCOPED_TRACE(results[x - 1]);
      const std::string values = vcl::Format("%5d%11.4f   Да%11.4f%11.4g  ", x, double(x), 2.0 * x, 2.0);
      EXPECT_EQ(results[x - 1].substr(0, values.size()), values);
      EXPECT_EQ(results[x - 1].find(note) != std::string::npos, x == 2);
    }
  }
}

namespace {

// Kills the JScript workers this process started (as the system would end one).
void KillScriptWorkers() {
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &entry : entries) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    const std::string stat = oxtest::ReadFile("/proc/" + entry.toStdString() + "/stat");
    // "pid (name) state ppid ..."
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(ox_jsworker)") == std::string::npos) continue;
    if (std::atoi(stat.c_str() + close + 4) == ::getpid()) ::kill(pid, SIGKILL);
  }
}

// The automation members, with the JScript worker killed while it reads VARS(1) = 2.
class KillingHost : public TOptHost {
public:
  oxscript::Variant Invoke(int id, oxscript::InvokeKind kind, std::span<oxscript::Variant> args) override {
    oxscript::Variant v = TOptHost::Invoke(id, kind, args);
    if (id == GetMemberId(QStringLiteral("ox_VARS")) && kind != oxscript::InvokeKind::PropertyPut && !Vars.empty() &&
        Vars[0] == 2)
      KillScriptWorkers();
    return v;
  }
};

}  // namespace

// A point whose evaluation ends without a value (the JScript worker killed under it, a script
// error on a line) keeps its result line in the log, with the reason, where the procedure and the
// line are named; the points after it keep their numbers.
TEST(ScriptModels, AnEvaluationThatEndsKeepsItsLogLineWithTheReason) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    const char *name;
    const char *language;
    TStringsVector lines;
    const char *reason;  // the end of the point's line
  };
  const Case cases[] = {
      {"a JScript worker killed", "JScript", {"function main() {", "  ox_RESULT(1, 2 * ox_VARS(1));", "}"},
       "  *** грешка в скрипта на модела m, процедура main: Процесът на JScript приключи неочаквано: спрян е със "
       "сигнал 9 (SIGKILL)."},
      {"a VBScript error", "VBScript",
       {"Sub main()", "  If ox_VARS(1) = 2 Then x = \"a\" * 2", "  ox_RESULT(1) = 2 * ox_VARS(1)", "End Sub"},
       "  *** грешка в скрипта на модела m, процедура main, ред 2: Type mismatch"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const int block : {1, 3}) {
      SCOPED_TRACE(block);
      TOptEngine e;
      e.Host = std::make_shared<KillingHost>();
      std::vector<std::string> log;
      e.LogView = [&](const std::string &l) { log.push_back(l); };
      e.RemoveLastLogLines = [&](int count) { log.resize(log.size() - std::min<size_t>(count, log.size())); };
      e.ParallelJobs = block;
      Tinput_structure m = ScriptModel(c.lines);
      m.ScriptLanguage = c.language;
      e.ObjectiveModels = {m};
      oxtest::WriteFile("p.txt", "1\t\r\n2\t\r\n3\t\r\n");
      TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
      ASSERT_TRUE(e.EvaluateFile("p.txt", job));
      EXPECT_EQ(job.ObjectiveHistory.size(), 2u);
      EXPECT_DOUBLE_EQ(job.ObjectiveHistory.back()[0], 6);
      std::vector<std::string> results;
      for (const std::string &l : log)
        if (l.size() > 5 && l[4] >= '1' && l[4] <= '9') results.push_back(l);
      EXPECT_EQ(results.size(), 3u) << ::testing::PrintToString(log);
      if (results.size() != 3) continue;
      EXPECT_EQ(results[0].substr(0, 5), "    1");
      EXPECT_EQ(results[1], "    2     2.0000" + std::string(c.reason));
      EXPECT_EQ(results[2].substr(0, 16), "    3     3.0000");
      for (const std::string &l : log) EXPECT_EQ(l.find("Изчаква се"), std::string::npos) << l;
    }
  }
}

// Models of 1, 2 and 3 variables that name one database, evaluated in every order, each at a
// point whose coordinates begin another's: each gets its own value, first from its script, then
// from its own row, never from a longer or shorter model's row. The same with a coordinate equal
// to the mark that stands between a row's coordinates and its model.
TEST(ScriptModels, ModelsOfOneTwoAndThreeVariablesSharingADatabaseInEveryOrder) {
  vcl::SetDecimalSeparator('.');
  const double M = kDatabaseRowMark;
  const std::vector<Tinput_structure> models = {
      SlowScript(1, "2 * ox_VARS(1)", "shared.db"), SlowScript(2, "1000 + ox_VARS(1) + ox_VARS(2)", "shared.db"),
      SlowScript(3, "5000 + ox_VARS(1) + ox_VARS(2) + ox_VARS(3)", "shared.db")};
  struct Case {
    const char *name;
    std::vector<TDataVector> points;  // of the models of 1, 2, 3 variables
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {"points that begin one another", {Point({2}), Point({2, 7}), Point({2, 7, 9})}, {4, 1009, 5018}},
      {"a coordinate equal to the mark", {Point({M}), Point({M, 7}), Point({M, M, 9})}, {2 * M, 1007 + M, 5009 + 2 * M}},
  };
  for (const Case &c : cases) {
    std::vector<int> order = {0, 1, 2};
    do {
      SCOPED_TRACE(std::string(c.name) + ", order " + std::to_string(order[0] + 1) + std::to_string(order[1] + 1) +
                   std::to_string(order[2] + 1));
      for (const char *f : {"shared.db", "runs.txt"}) std::remove(f);
      TOptEngine e;
      for (int round = 0; round < 2; ++round)
        for (int i : order) {
          const size_t k = static_cast<size_t>(i);
          EXPECT_DOUBLE_EQ(e.EvaluateModel(models[k], {}, c.points[k]), c.values[k]) << "model of " << i + 1 << " round " << round;
          EXPECT_EQ(e.FromDatabase, round == 1);
        }
      EXPECT_EQ(ScriptRuns(), 3);
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// A quick model without a database beside a slow model with its own: the quick model's runs do
// not time the slow model's lookups, so the slow model's database stays on and answers.
TEST(ScriptModels, AQuickModelBesideASlowOneLeavesTheSlowOnesDatabaseOn) {
  vcl::SetDecimalSeparator('.');
  std::remove("runs.txt");
  std::remove("slow.db");
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  const Tinput_structure slow = SlowScript(1, "3 * ox_VARS(1)", "slow.db");
  const Tinput_structure quick = ScriptModel({"Sub main()", "  ox_RESULT(1) = ox_VARS(1) + 1", "End Sub"});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_DOUBLE_EQ(e.EvaluateModel(slow, {}, {0, 4}), 12);
    EXPECT_EQ(e.FromDatabase, round > 0);
    EXPECT_DOUBLE_EQ(e.EvaluateModel(quick, {}, {0, 4}), 5);
  }
  EXPECT_EQ(ScriptRuns(), 1);
  EXPECT_FALSE(e.DatabaseDropped);
  EXPECT_FALSE(HasLine(log, "по-бавно"));
}

// Rows another program appends, and a database replaced by another file, are seen by the next
// lookup; a row the user typed without a line end is kept, ended and then answers as a row.
TEST(ScriptModels, TheDatabaseFollowsWhatOtherProgramsDoToIt) {
  vcl::SetDecimalSeparator('.');
  std::remove("runs.txt");
  std::remove("own.db");
  TOptEngine e;
  const Tinput_structure m = SlowScript(1, "2 * ox_VARS(1)", "own.db");
  const double id = ModelIdentity(m);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 1}), 2);
  auto append = [](const std::string &file, const std::string &text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
  };
  append("own.db", vcl::Format("%25.16f\t%25.16f\t%25.16f\t%25.16f\t\r\n", 5.0, kDatabaseRowMark, id, 99.0));
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 5}), 99);
  EXPECT_TRUE(e.FromDatabase);
  // Replaced by a file of another program (another inode, shorter): its rows, not the old ones.
  oxtest::WriteFile("new.db", vcl::Format("5\t%.0f\t%.0f\t77\r\n", kDatabaseRowMark, id));
  ASSERT_EQ(std::rename("new.db", "own.db"), 0);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 5}), 77);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 1}), 2);
  EXPECT_FALSE(e.FromDatabase);
  EXPECT_EQ(ScriptRuns(), 2);
  // A row typed without its line end: not a row until ended; the next append ends it.
  const std::string typed = "6\t55";
  append("own.db", typed);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 3}), 6);
  const std::string text = oxtest::ReadFile("own.db");
  EXPECT_NE(text.find("\r\n" + typed + "\r\n"), std::string::npos) << text;
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 6}), 55);
  EXPECT_TRUE(e.FromDatabase);
  EXPECT_EQ(ScriptRuns(), 3);
}

// A database that is a FIFO, a link of the user's own to a device, or a file another process
// holds locked: each is said in the log, naming the file, without waiting for ever, and the point
// is computed. (The alarm ends a test that would wait for ever.)
TEST(ScriptModels, ADatabaseThatIsNoFileOrIsLockedIsSaidAndThePointIsComputed) {
  vcl::SetDecimalSeparator('.');
  ASSERT_EQ(::mkfifo("fifo.db", 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", "zero.db"), 0);
  oxtest::WriteFile("locked.db", "");
  const oxtest::TLockHolder holder("locked.db");
  ASSERT_TRUE(holder.Held());
  const int wait = NumericFileLockWait();
  SetNumericFileLockWait(300);
  struct Case {
    const char *file, *said;
  };
  for (const Case &k : {Case{"fifo.db", "не е обикновен файл"}, Case{"zero.db", "не е обикновен файл"},
                        Case{"locked.db", "е заключена от друг процес"}}) {
    SCOPED_TRACE(k.file);
    std::remove("runs.txt");
    TOptEngine e;
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    const Tinput_structure m = SlowScript(1, "2 * ox_VARS(1)", k.file);
    ::alarm(600);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 4}), 8);
    EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 4}), 8);
    ::alarm(0);
    // Bounded, not the wait of a hang (the bound and the alarm are far beyond the wait set above).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    // A locked database keeps the point's row: the second evaluation takes it from there.
    EXPECT_EQ(ScriptRuns(), std::string(k.file) == "locked.db" ? 1 : 2);
    EXPECT_TRUE(HasLine(log, std::string(k.file) + " " + k.said)) << (log.empty() ? "" : log.front());
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string &l) { return l.find(k.said) != std::string::npos; }), 1);
  }
  SetNumericFileLockWait(wait);
  EXPECT_EQ(oxtest::ReadFile("locked.db"), "");
  // The engine went with the locked file's row still kept: the row is named once, for the window
  // or the program to say (and nothing of it is left for a later close to show).
  const std::string unstored = evaldb::TakeUnstoredMessage();
  EXPECT_NE(unstored.find("locked.db е заключена от друг процес"), std::string::npos) << unstored;
  EXPECT_EQ(evaldb::TakeUnstoredMessage(), "");
}

// A computation keeps the folder it started in (the engine takes the folder current when it is
// made) while another folder becomes current under it, as a document opened meanwhile makes its
// own folder current: the script's file, the model's database, the user's point file, the log
// file and the point log are all in the computation's folder, every temporary point file is made
// and removed there, and nothing reaches the other folder. Each search that writes point files:
// the user file, RND (unit and point files), SCAN (grid and point files), a local search (a file
// per point, the open coming while one exists) and the genetic algorithm (a file per generation).
TEST(ScriptModels, AComputationKeepsTheFolderItStartedIn) {
  namespace fs = std::filesystem;
  const fs::path start = fs::current_path();
  const struct {
    const char *name;
    int method, niters;
  } cases[] = {{"USERFILE", omUSERFILE, 0}, {"RND", omRND, 12}, {"SCAN", omSCAN, 9}, {"HOOKEJEEVES", omHOOKEJEEVES, 30},
               {"GA", omGA, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = start / (std::string("work-") + c.name), other = start / (std::string("other-") + c.name);
    fs::create_directories(work);
    fs::create_directories(other);
    fs::current_path(work);
    oxtest::WriteFile("points.txt", "1\t2\t\r\n-1\t0\t\r\n2\t-1\t\r\n");
    TOptEngine e;
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    e.LogFile = "log.txt";
    e.PointLogFile = "points-log.txt";
    e.Interactive = true;
    e.ParallelJobs = 1;
    e.ProcessMessages = [&] { fs::current_path(other); };
    e.ObjectiveModels = {ScriptModel({"Sub main()", "  Set fso = CreateObject(\"Scripting.FileSystemObject\")",
                                      "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)", "  f.WriteLine \"run\"",
                                      "  f.Close", "  ox_RESULT(1) = (ox_VARS(1) - 1) ^ 2 + (ox_VARS(2) + 1) ^ 2",
                                      "End Sub"},
                                     2)};
    e.ObjectiveModels[0].DbFile = "runs.db";
    TOptStruct job = opttest::Job(2, -2, 2, 0.5, c.method, c.niters);
    job.UserFile = "points.txt";
    job.nvarsteps.assign(3, 3);  // SCAN: -2, 0, 2 on each axis
    job.varsteps.assign(3, 2);
    opttest::WindowGaSettings(job, 8, 2, 0.5);
    e.Optimize(job);
    fs::current_path(start);
    EXPECT_GT(e.ResultsRowCounter, 2);
    EXPECT_TRUE(fs::is_empty(other));
    std::set<std::string> names;
    for (const auto &f : fs::directory_iterator(work)) names.insert(f.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"points.txt", "runs.txt", "runs.db", "log.txt", "points-log.txt"}));
    TDataMatrix rows;
    int status = 0;
    ReadNumericLines((work / "points-log.txt").string(), -1, -1, status, rows);
    EXPECT_EQ(rows.size(), static_cast<size_t>(e.ResultsRowCounter));
    ReadNumericLines((work / "runs.db").string(), -1, -1, status, rows);
    std::ifstream runs(work / "runs.txt");
    size_t count = 0;
    for (std::string line; std::getline(runs, line);) ++count;
    EXPECT_EQ(rows.size(), count);
    EXPECT_GT(count, 2u);
  }
}

// The log line of a point without a value goes to the log file in the folder the computation
// started in, as every other line of the log does, whatever folder is current meanwhile.
TEST(ScriptModels, TheLogLineOfAPointWithoutAValueStaysInTheComputationsFolder) {
  namespace fs = std::filesystem;
  const fs::path start = fs::current_path(), work = start / "work", other = start / "other";
  fs::create_directories(work);
  fs::create_directories(other);
  fs::current_path(work);
  oxtest::WriteFile("points.txt", "1\t\r\n2\t\r\n3\t\r\n");
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  e.LogFile = "log.txt";
  e.ProcessMessages = [&] { fs::current_path(other); };
  e.ObjectiveModels = {ScriptModel({"Sub main()", "  If ox_VARS(1) = 2 Then Exit Sub", "  ox_RESULT(1) = ox_VARS(1)", "End Sub"})};
  TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
  job.UserFile = "points.txt";
  e.Optimize(job);
  fs::current_path(start);
  EXPECT_TRUE(fs::is_empty(other));
  EXPECT_NE(vcl::Cp1251ToUtf8(oxtest::ReadFile((work / "log.txt").string())).find("*** моделът не даде стойност"), std::string::npos);
}

// A script model in small units with a database: the bowl
// ((x1 - 1.2 s)^2 + 3 (x2 + 0.7 s)^2) / s^2 + 1 on [-2 s, 2 s]^2, started at (0.5 s, 0.5 s). The
// gradient search's steps x + dx are points of their own, never answered by the row of x, so the
// search finds the optimum at every scale (its value read back from the database is the value
// computed).
TEST(ScriptModels, AGradientSearchInSmallUnitsFindsTheOptimum) {
  vcl::SetDecimalSeparator('.');
  for (const char *scale : {"1E-12", "1E-9", "1E-6", "1E-3", "1"}) {
    SCOPED_TRACE(scale);
    const double s = static_cast<double>(StrToFloatAny(scale));
    std::remove("small.db");
    TOptEngine e;
    Tinput_structure m = ScriptModel({"Function main()", std::string("  s = ") + scale,
                                      "  ox_RESULT(1) = ((ox_VARS(1) - 1.2 * s) ^ 2 + 3 * (ox_VARS(2) + 0.7 * s) ^ 2) / s ^ 2 + 1",
                                      "End Function"},
                                     2);
    m.DbFile = "small.db";
    e.ObjectiveModels = {m};
    TOptStruct job = opttest::Job(2, -2 * s, 2 * s, 0.5 * s, omGRAD, 20000);
    e.Optimize(job);
    EXPECT_NEAR(job.vars[1] / s, 1.2, 0.01);
    EXPECT_NEAR(job.vars[2] / s, -0.7, 0.01);
    EXPECT_NEAR(job.BestObjective, 1, 1e-3);
    // The rows stored are the points and values computed: the best point reads back exactly.
    TDataMatrix rows;
    int status = 0;
    ReadNumericLines("small.db", -1, -1, status, rows);
    ASSERT_GT(rows.size(), 10u);
    bool found = false;
    for (const TDataVector &r : rows) found = found || (r[0] == job.BestPoint[1] && r[1] == job.BestPoint[2] && r[4] == job.BestObjective);
    EXPECT_TRUE(found);
  }
}

// A script whose main clears the queue before it hands its work out (ox_ClearQueue, then
// ox_Enqueue): every point of a block keeps its own entry and gets its own result.
TEST(ScriptModels, AJobKeepsItsEntryWhenTheScriptClearsTheQueue) {
  std::remove("cleared.db");
  TOptEngine e;
  e.ParallelJobs = 3;
  e.ObjectiveModels = {ScriptModel({"Sub main()", "  ox_ClearQueue", "  ox_Enqueue \"job\" & ox_VARS(1)", "End Sub",
                                    "Sub collect(entry)", "  ox_RESULT(1) = CDbl(Mid(entry, 4)) * 2", "End Sub"})};
  e.ObjectiveModels[0].DbFile = "cleared.db";
  oxtest::WriteFile("p3.txt", "1\t\r\n2\t\r\n3\t\r\n");
  TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
  ASSERT_TRUE(e.EvaluateFile("p3.txt", job));
  ASSERT_EQ(job.ObjectiveHistory.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(job.ObjectiveHistory[i][0], 2 * job.PointHistory[i][1]);
  const double id = ModelIdentity(e.ObjectiveModels[0]);
  EXPECT_EQ(SortedRows("cleared.db"),
            (TDataMatrix{{1, kDatabaseRowMark, id, 2}, {2, kDatabaseRowMark, id, 4}, {3, kDatabaseRowMark, id, 6}}));
}

// A run that raises an error has no value, whatever it wrote before the error: at x = 2 each
// script below writes RESULT(1) and RESULT(2), then fails. The point's log line gives the reason,
// its database gets no row, RESULT holds nothing of the run, and an intermediate result of the
// model has no value there either. The same for a collection that fails after it wrote its
// results. The points without an error (x = 1 and 3) keep their values and rows.
TEST(ScriptModels, ARunThatFailsAfterWritingItsResultsHasNoValue) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    const char *name;
    const char *language;
    TStringsVector lines;
    std::string reason;  // of the point x = 2
  };
  const std::string m = "грешка в скрипта на модела m, ";
  const Case cases[] = {
      {"VBScript", "VBScript",
       {"Sub main()", "  ox_RESULT(1) = 2 * ox_VARS(1)", "  ox_RESULT(2) = 7", "  If ox_VARS(1) = 2 Then x = Sqr(-1)",
        "End Sub"},
       m + "процедура main, ред 4: Invalid procedure call or argument"},
      {"JScript", "JScript",
       {"function main() {", "  ox_RESULT(1, 2 * ox_VARS(1));", "  ox_RESULT(2, 7);", "  if (ox_VARS(1) == 2) nowhere();",
        "}"},
       m + "процедура main, ред 4: nowhere is not defined"},
      // The collection notes each of its failing calls in polls.txt: one, it is not called again.
      {"VBScript collection", "VBScript",
       {"Sub main()", "  ox_Enqueue CStr(ox_VARS(1))", "End Sub", "Sub collect(entry)", "  ox_RESULT(1) = 2 * CDbl(entry)",
        "  ox_RESULT(2) = 7", "  If CDbl(entry) = 2 Then", "    Set fso = CreateObject(\"Scripting.FileSystemObject\")",
        "    Set f = fso.OpenTextFile(\"polls.txt\", 8, True)", "    f.WriteLine \"poll\"", "    f.Close",
        "    x = Sqr(-1)", "  End If", "End Sub"},
       m + "процедура collect, ред 12: Invalid procedure call or argument"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const int block : {1, 3}) {
      SCOPED_TRACE(block);
      TOptEngine e;
      LogLines log;
      log.Connect(e, "f.db");
      e.ParallelJobs = block;
      e.MaxCollectPolls = 50;
      std::remove("polls.txt");
      Tinput_structure model = ScriptModel(c.lines);
      model.ScriptLanguage = c.language;
      model.DbFile = "f.db";
      e.ObjectiveModels = {model};
      oxtest::WriteFile("p.txt", "1\t\r\n2\t\r\n3\t\r\n");
      TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
      ASSERT_TRUE(e.EvaluateFile("p.txt", job));
      ASSERT_EQ(job.ObjectiveHistory.size(), 2u);
      EXPECT_DOUBLE_EQ(job.ObjectiveHistory[0][0], 2);
      EXPECT_DOUBLE_EQ(job.ObjectiveHistory[1][0], 6);
      EXPECT_TRUE(HasLine(log.lines, "    2     2.0000  *** " + c.reason)) << ::testing::PrintToString(log.lines);
      std::ifstream polls("polls.txt");
      int calls = 0;
      for (std::string line; std::getline(polls, line);) calls += line.rfind("poll", 0) == 0;
      EXPECT_EQ(calls, std::string(c.name) == "VBScript collection" ? 1 : 0);
      // The rows of x = 1 and 3, with both results; none of x = 2.
      TDataMatrix rows;
      int status = 0;
      ReadNumericLines("f.db", -1, -1, status, rows);
      ASSERT_EQ(rows.size(), 2u) << oxtest::ReadFile("f.db");
      for (const TDataVector &row : rows) {
        EXPECT_NE(row[0], 2);
        EXPECT_EQ(row, (TDataVector{row[0], kDatabaseRowMark, ModelIdentity(model), 2 * row[0], 7}));
      }
      // MODEL's road (one point) and an intermediate result in the same database: no value at
      // x = 2, none of what the run wrote left in RESULT, no row; RESULT(2) at x = 3.
      TOptStruct one = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
      one.vars = {0, 2};
      e.ObjectiveModels = {model};
      e.EvaluatePoint(one);
      EXPECT_EQ(one.ObjectiveValues.at(0), MissingValue);
      EXPECT_EQ(e.PointFailure(0), c.reason);
      EXPECT_EQ(e.Host->Result, (TDataVector{MissingValue}));
      Tinput_structure iv = opttest::Model("intvar", 1);
      iv.ResultText = "result(2)";
      iv.BaseModelRefs = 1;
      iv.DbFile = "f.db";
      EXPECT_EQ(e.EvaluateModel(iv, {model}, {0, 2}), MissingValue);
      EXPECT_EQ(e.Host->Result, (TDataVector{MissingValue}));
      ReadNumericLines("f.db", -1, -1, status, rows);
      EXPECT_EQ(rows.size(), 2u) << oxtest::ReadFile("f.db");
      EXPECT_DOUBLE_EQ(e.EvaluateModel(iv, {model}, {0, 3}), 7);
    }
  }
}

// A constraint is a model like the others: a constraint whose script raises an error at a point,
// or whose bound line names a model that does, leaves that point without a value (not a feasible
// point with its objective), its log line giving the reason; the other points are evaluated.
TEST(ScriptModels, APointWhoseConstraintFailsHasNoValue) {
  vcl::SetDecimalSeparator('.');
  const Tinput_structure failing =
      ScriptModel({"Sub main()", "  ox_RESULT(1) = 1", "  If ox_VARS(1) = 2 Then x = Sqr(-1)", "End Sub"});
  const std::string reason = "грешка в скрипта на модела m, процедура main, ред 3: Invalid procedure call or argument";
  const Tinput_structure objective = opttest::Linear({0, 10}, "y");  // 10 x
  struct Case {
    const char *name;
    Tinput_structure constraint;
    int32_t ref;  // the position of the model its bound line names
  };
  Tinput_structure itself = failing;
  itself.Constraints = TStringsVector{"<= 5"};
  Tinput_structure bounded = opttest::Linear({0, 1}, "c");  // x <= m
  bounded.Constraints = TStringsVector{"<= m"};
  const Case cases[] = {{"its own script", itself, 0}, {"its bound's script", bounded, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TOptEngine e;
    LogLines log;
    log.Connect(e, "none.db");
    e.ObjectiveModels = {objective};
    e.ConstraintModels = {c.constraint};
    e.ConstraintRefs = {c.ref};
    e.AllModels = {failing};
    oxtest::WriteFile("p.txt", "1\t\r\n2\t\r\n3\t\r\n");
    TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
    ASSERT_TRUE(e.EvaluateFile("p.txt", job));
    ASSERT_EQ(job.PointHistory.size(), 2u) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(job.PointHistory[0][1], 1);
    EXPECT_EQ(job.PointHistory[1][1], 3);
    EXPECT_TRUE(HasLine(log.lines, "    2     2.0000  *** " + reason)) << ::testing::PrintToString(log.lines);
  }
}
