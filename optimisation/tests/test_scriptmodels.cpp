#include "Optimization.h"
#include "opttestmodels.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <fstream>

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
  e.ModelDatabaseFile = "../outside.db";
  const Tinput_structure sq = ScriptModel({"Sub main()", "  ox_RESULT(1) = ox_VARS(1) + 100", "End Sub"});
  EXPECT_DOUBLE_EQ(e.EvaluateModel(sq, {}, {0, 1}), 101);
  EXPECT_TRUE(HasLine(log, "../outside.db"));
  EXPECT_FALSE(e.UseDB);
  EXPECT_FALSE(std::ifstream("../outside.db").good());

  // A database of the current folder: a stored row answers without running the script. (A fresh
  // engine: after a script run faster than the lookup the database is switched off.)
  TOptEngine db;
  oxtest::WriteFile("cache.db", "2\t55\t66\t\n");
  db.ModelDatabaseFile = "cache.db";
  TOptEngine &e2 = db;
  EXPECT_DOUBLE_EQ(e2.EvaluateModel(sq, {}, {0, 2}), 55);
  EXPECT_TRUE(e2.FromDatabase);
  Tinput_structure iv = opttest::Model("intvar", 1);
  iv.ResultText = "Result(2)";
  iv.BaseModelRefs = 1;
  EXPECT_DOUBLE_EQ(e2.EvaluateModel(iv, {sq}, {0, 2}), 66);
  // A new point runs the script and is appended to the database.
  EXPECT_DOUBLE_EQ(e2.EvaluateModel(sq, {}, {0, 4}), 104);
  TDataMatrix rows;
  int status = 0;
  ReadNumericLines("cache.db", -1, -1, status, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (TDataVector{4, 104}));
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
  e.ModelDatabaseFile = "intvar.db";
  Tinput_structure base = ScriptModel({"Sub main()", "  ox_Enqueue \"job\" & ox_VARS(1)", "End Sub",
                                       "Sub collect(entry)", "  ox_RESULT(1) = CDbl(Mid(entry, 4)) * 2",
                                       "  ox_RESULT(2) = CDbl(Mid(entry, 4)) + 7", "End Sub"});
  base.Vars = {0, 99};
  Tinput_structure iv = opttest::Model("intvar", 1);
  iv.ResultText = "result(2)";
  iv.BaseModelRefs = 1;
  EXPECT_DOUBLE_EQ(e.EvaluateModel(iv, {base}, {0, 5}), 12);
  TDataMatrix rows;
  int status = 0;
  ReadNumericLines("intvar.db", -1, -1, status, rows);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), (TDataVector{5, 10, 12}));
  for (const TDataVector &row : rows) EXPECT_NE(row[0], 99.0);
}
