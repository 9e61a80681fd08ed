#include "Optimization.h"
#include "opttestmodels.h"
#include "oxtest.h"
#include "Cp1251.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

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
  TOptEngine db;
  oxtest::WriteFile("cache.db", "2\t55\t66\t\n");
  Tinput_structure sq = ScriptModel({"Sub main()", "  ox_RESULT(1) = ox_VARS(1) + 100", "End Sub"});
  sq.DbFile = "cache.db";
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
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (TDataVector{4, kDatabaseRowMark, ModelIdentity(sq), 104}));
}

TEST(ScriptModels, QueuedResultsAreCollectedAndTheWaitIsBounded) {
  TOptEngine e;
  // The script hands its work out and delivers it on the third "collect" call (RESULT(2) counts
  // the calls; the script's own variables do not outlive one call).
  e.ObjectiveModels = {ScriptModel({"Sub main()", "  ox_RESULT(2) = 0", "  ox_Enqueue \"job\" & ox_VARS(1)", "End Sub",
                                    "Sub collect(entry)", "  ox_RESULT(2) = ox_RESULT(2) + 1",
                                    "  If ox_RESULT(2) >= 3 Then ox_RESULT(1) = CDbl(Mid(entry, 4)) * 2", "End Sub"})};
  TOptStruct job = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
  oxtest::WriteFile("q.txt", "3\t\n");
  ASSERT_TRUE(e.EvaluateFile("q.txt", job));
  ASSERT_EQ(job.ObjectiveHistory.size(), 1u);
  EXPECT_DOUBLE_EQ(job.ObjectiveHistory[0][0], 6);

  // A job that never delivers is given up after MaxCollectPolls rounds: no point is recorded.
  TOptEngine never;
  never.MaxCollectPolls = 5;
  never.ObjectiveModels = {ScriptModel({"Sub main()", "  ox_Enqueue \"x\"", "End Sub", "Sub collect(entry)", "End Sub"})};
  TOptStruct j2 = opttest::Job(1, 0, 10, 0, omUSERFILE, 10);
  ASSERT_TRUE(never.EvaluateFile("q.txt", j2));
  EXPECT_TRUE(j2.ObjectiveHistory.empty());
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

// Lookups slower than the script switch the database off during a batch: the message stands in
// the log view (and the log file) just above the point's result line, and no pending-point line
// ("Изчаква се резултат за:") stays behind, one point a block or several.
TEST(ScriptModels, TheDatabaseSwitchedOffDuringABatchIsSaidInTheLogView) {
  vcl::SetDecimalSeparator('.');
  const std::string dropped =
      "*** търсенето в базата данни е по-бавно от изчисляването на функцията, затова използването й се прекратява";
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
    EXPECT_FALSE(e.UseDB);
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

// The user's "Използвай данните" switched off: the model's "dbfile" switches the database on again
// before the next lookup (and says so to the owner), until lookups prove slower than the script.
TEST(ScriptModels, TheModelsDatabaseSwitchesItselfOnAgainUntilDropped) {
  vcl::SetDecimalSeparator('.');
  std::remove("runs.txt");
  oxtest::WriteFile("again.db", vcl::Format("%25.16f\t%25.16f\t%25.16f\t\r\n", 2.0, 1.0, 5.0));
  TOptEngine e;
  int told = 0;
  e.DatabaseSwitchesChanged = [&] { ++told; };
  const Tinput_structure m = CountingScript(2, "again.db");
  bool own = false;
  EXPECT_EQ(e.ModelDatabase(m, own), (std::filesystem::current_path() / "again.db").string());  // in the engine's folder
  EXPECT_TRUE(own);
  EXPECT_TRUE(e.UseDB && e.SaveDB);
  EXPECT_EQ(told, 1);
  e.UseDB = false;  // the user unticks the box
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 2, 1}), 5);
  EXPECT_TRUE(e.FromDatabase);
  EXPECT_TRUE(e.UseDB);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(ScriptRuns(), 0);
  // Dropped: the box stays off although the model still names the database.
  e.DatabaseDropped = true;
  e.UseDB = false;
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 2, 1}), 5);
  EXPECT_FALSE(e.FromDatabase);
  EXPECT_FALSE(e.UseDB);
  EXPECT_EQ(ScriptRuns(), 1);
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
    job.ga_popsize = 8;
    job.ga_gen = 2;
    job.ga_pcross = 0.9;
    job.ga_pmut = 1.0;
    job.ga_crossovertype = 1;
    job.ga_dicross = 10;
    job.ga_dimut = 100;
    job.GaSeed = 0.5;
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
