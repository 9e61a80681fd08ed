// The design window's inputs without widgets: page navigation over hidden pages, the run-count
// question, the mixture-bounds veto, the rotatable-fraction warning, the variable count, and the
// level, level-count and bounds tables.
#include "DoeWizard.h"

#include "FractionalDesigns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers questions with a fixed button number and records everything shown.
class ScriptedDialogs : public IDoeDialogs {
public:
  int AnswerButton = 1;
  std::vector<std::string> messages, questions;
  void Message(const std::string &text) override { messages.push_back(text); }
  std::string Ask(const std::string &line1, const std::string &line2, const std::string &button1,
                  const std::string &button2) override {
    questions.push_back(line1 + "|" + line2 + "|" + button1 + "|" + button2);
    return AnswerButton == 1 ? button1 : button2;
  }
};

TEST(DoeWizard, CrossedDesignSkipsTheLevelsPage) {
  TDoeWizard w;
  ScriptedDialogs d;
  w.ChooseMethod(4); // "CROSS: Кръстосан"
  EXPECT_FALSE(w.PageVisible(TDoePage::Levels));
  w.Next(d);
  EXPECT_EQ(w.Page, TDoePage::Preview);
  w.ChooseMethod(0);
  w.Page = TDoePage::Method;
  w.Next(d);
  EXPECT_EQ(w.Page, TDoePage::Levels);
}

TEST(DoeWizard, ExpectedRunsAboveTheMaximumAsksWhichToUse) {
  struct Case {
    int answer;
    int expectedNRuns;
  };
  for (const Case c : {Case{1, 16}, Case{2, 10}}) {
    TDoeWizard w;
    ScriptedDialogs d;
    d.AnswerButton = c.answer;
    w.NVars = 4;
    w.VariableCountChanged();
    w.NRuns = 10;
    EXPECT_TRUE(w.LeavePage(TDoePage::Method, d));
    EXPECT_EQ(w.ExpectedRuns, 16);
    ASSERT_EQ(d.questions.size(), 1u);
    EXPECT_EQ(d.questions[0], "Очаквания брой опити (16) е по-голям от максималния (10).|Кой от двата желаете да "
                              "използвате?|Oчаквания (16)|Максималния (10)");
    EXPECT_EQ(w.NRuns, c.expectedNRuns);
  }
}

TEST(DoeWizard, MixtureBoundsMustStraddleOne) {
  TDoeWizard w;
  ScriptedDialogs d;
  w.SetMixtures(true);
  w.Page = TDoePage::Levels;
  EXPECT_TRUE(w.LeavePage(TDoePage::Levels, d)); // 0..1 each: lower sum 0, upper sum 3
  EXPECT_TRUE(d.messages.empty());
  w.BoundCells = {{"0.5", "1"}, {"0.3", "1"}, {"0.3", "1"}};
  w.ReadLimits();
  EXPECT_FALSE(w.LeavePage(TDoePage::Levels, d));
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0], MixtureSumMessage);
  w.BoundCells = {{"0", "0.3"}, {"0", "0.3"}, {"0", "0.3"}}; // upper sum 0.9
  w.ReadLimits();
  EXPECT_FALSE(w.LeavePage(TDoePage::Levels, d));
}

TEST(DoeWizard, RotatableFractionWithTooFewDistinctRunsGoesBackToTheFullFactorial) {
  TDoeWizard w;
  ScriptedDialogs d;
  w.NVars = 5;
  w.VariableCountChanged();
  w.SetRotatable(true);
  EXPECT_EQ(w.StarRepetitions, 1);
  ASSERT_TRUE(w.SetFraction(2));
  w.FractionChanged(d);
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0], RotatableWarning);
  EXPECT_EQ(w.GetFraction(), 0);
  // The full factorial with its star points has enough runs: no second warning.
  EXPECT_EQ(w.DistinctRuns, 32 + 10);

  // A fraction with enough distinct runs stays: 2^(5-1) gives 16 + 10 = 26 >= 21.
  ASSERT_TRUE(w.SetFraction(1));
  w.FractionChanged(d);
  EXPECT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(w.GetFraction(), 1);
  EXPECT_EQ(w.DistinctRuns, 26);
}

TEST(DoeWizard, CatalogueSettingsOfARotatableDesign) {
  TDoeWizard w;
  ScriptedDialogs d;
  EXPECT_FALSE(w.ApplyCatalogue(d)); // neither box checked
  w.NVars = 5;
  w.VariableCountChanged();
  w.SetRotatable(true);
  ASSERT_TRUE(w.ApplyCatalogue(d));
  TCompositeSettings expected{0, 0, 0};
  ASSERT_TRUE(ApplyCompositeCatalogue(5, true, false, expected));
  EXPECT_EQ(w.GetFraction(), expected.Fraction);
  EXPECT_EQ(w.CenterPoints, expected.CenterPoints);
  EXPECT_TRUE(d.messages.empty());
}

TEST(DoeWizard, FractionListFollowsTheVariableCount) {
  TDoeWizard w;
  EXPECT_EQ(w.FractionItems, (std::vector<std::string>{"0", "1"}));
  EXPECT_FALSE(w.SetFraction(2));
  EXPECT_EQ(w.GetFraction(), 0);
  w.NVars = 7;
  w.VariableCountChanged();
  ASSERT_TRUE(w.SetFraction(3));
  EXPECT_EQ(w.GetFraction(), 3);
  EXPECT_NE(w.FractionInfoText().find("Генератори:\n---------------------------------------------\n"),
            std::string::npos);
  w.NVars = 3; // the chosen fraction is no longer offered
  w.VariableCountChanged();
  EXPECT_EQ(w.GetFraction(), 0);
}

TEST(DoeWizard, NewVariablesGetDefaultBoundsAndOldOnesKeepTheirs) {
  for (const bool mixtures : {false, true}) {
    TDoeWizard w;
    if (mixtures) w.SetMixtures(true);
    w.BoundCells = {{"0", "10"}, {"-2", "2"}, {"0.1", "0.6"}};
    w.ReadLimits();
    (mixtures ? w.NVarsMix : w.NVars) = 4;
    w.VariableCountChanged();
    ASSERT_EQ(w.LVars.size(), 5u);
    EXPECT_EQ(w.LVars[1], 0);
    EXPECT_EQ(w.UVars[1], 10);
    EXPECT_EQ(w.LVars[2], -2);
    EXPECT_EQ(w.UVars[3], 0.6);
    EXPECT_EQ(w.LVars[4], mixtures ? 0.0 : -1.0);
    EXPECT_EQ(w.UVars[4], 1.0);
    EXPECT_EQ(w.DesignVarNames, (TStringsVector{"", "x1", "x2", "x3", "x4"}));
    EXPECT_EQ(w.BoundCells.size(), 4u);
  }
}

TEST(DoeWizard, LevelCountsAreClampedAndSpreadEvenlyBetweenTheBounds) {
  struct Case {
    std::string lower, upper, count;
    std::vector<std::string> levels;
    std::string countAfter;
  };
  const std::vector<Case> cases = {
      {"-1", "1", "3", {"-1", "0", "1"}, "3"},
      {"-1", "1", "1", {"-1", "1"}, "2"},
      {"0", "10", "4", {"0", "3.33333333333333", "6.66666666666667", "10"}, "4"},
      {"-1", "1", "abc", {"-1", "1"}, "2"},
  };
  for (const auto &c : cases) {
    TDoeWizard w;
    w.BoundCells[0] = {c.lower, c.upper};
    w.ReadLimits();
    w.LevelCells[0] = {"7", "8", "9", "10", "11"};
    w.LevelCountCells[0] = c.count;
    w.LevelCountEdited(0);
    EXPECT_EQ(w.LevelCells[0], c.levels) << c.count;
    EXPECT_EQ(w.LevelCountCells[0], c.countAfter) << c.count;
  }
  TDoeWizard w;
  w.LevelCountCells[1] = "25";
  w.LevelCountEdited(1);
  EXPECT_EQ(w.LevelCountCells[1], "20");
  EXPECT_EQ(w.LevelCells[1].size(), 20u);
}

TEST(DoeWizard, LevelsWidenTheBoundsAndSingleLevelsBecomeTheBounds) {
  TDoeWizard w;
  w.LevelCells[0] = {"5", "20"};
  w.LevelCells[1] = {"0.5"};
  w.LevelCells[2] = {"a", "2"};
  w.ReadLevelTable();
  EXPECT_EQ(w.LVars[1], -1);
  EXPECT_EQ(w.UVars[1], 20);
  EXPECT_EQ(w.VarLevels[0], (TDataVector{5, 20}));
  EXPECT_EQ(w.VarLevels[1], (TDataVector{-1, 1})); // one level: the two bounds
  EXPECT_EQ(w.VarLevels[2], (TDataVector{-1, 1})); // a text ends the list at once
  EXPECT_EQ(w.BoundCells[0], (TStringsVector{"-1", "20"}));
  EXPECT_EQ(w.VarCodedLevels[0], (TDataVector{-1, 1}));

  w.LevelCells[0] = {"-3", "0", "3"};
  w.LevelsEdited();
  EXPECT_EQ(w.LVars[1], -3);
  EXPECT_EQ(w.LevelCountCells[0], "3");
  EXPECT_EQ(w.VarLevelCounts[0], 3);
}

TEST(DoeWizard, ABoundThatIsNoNumberBlocksBuildingAndIsNeverUsed) {
  TDoeWizard w;
  w.BoundCells[1] = {"abc", "5"};
  w.ReadLimits();
  EXPECT_EQ(w.BadBoundRows, (std::vector<int>{1}));
  EXPECT_EQ(w.LVars[2], -1); // the last good bound, not the missing-value marker
  EXPECT_EQ(w.UVars[2], 5);
  EXPECT_NE(w.BoundsProblem().find("x2"), std::string::npos);
  w.BoundCells[1] = {"6", "5"}; // upper not above lower
  w.ReadLimits();
  EXPECT_EQ(w.BadBoundRows, (std::vector<int>{1}));
  w.BoundCells[1] = {"", ""}; // empty cells are the defaults
  w.ReadLimits();
  EXPECT_TRUE(w.BoundsProblem().empty());
  EXPECT_EQ(w.LVars[2], -1);
  EXPECT_EQ(w.UVars[2], 1);
}

TEST(DoeWizard, LpTauAndRandomKeepContinuousVariables) {
  TDoeWizard w;
  w.ChooseMethod(2); // LPTau
  w.ReadLevelCounts();
  w.ReadLevelTable();
  EXPECT_TRUE(w.VarLevels[0].empty());
  EXPECT_EQ(w.VarLevelCounts[0], 0);
  w.ChooseMethod(3); // D-optimal: the info page is shown
  EXPECT_TRUE(w.PageVisible(TDoePage::Info));
  w.ChooseMethod(0);
  EXPECT_FALSE(w.PageVisible(TDoePage::Info));
  // Back to the factorial family: two levels per variable again, and the run count follows.
  EXPECT_EQ(w.LevelCountCells, (TStringsVector{"2", "2", "2"}));
  EXPECT_EQ(w.LevelCells[1], (TStringsVector{"-1", "1"}));
  EXPECT_EQ(w.ExpectedRuns, 8);
  w.SetRotatable(true);
  w.RefreshRunCount();
  EXPECT_EQ(w.ExpectedRuns, 14);
}

// The run counts of a rotatable composite design with four centre points right after the
// variable count changed, before the level page is visited: 2^k cube runs, 2k star runs and the
// centre points, of which one is distinct (alpha = 2^(k/4) is no cube level).
TEST(DoeWizard, RunCountsFollowANewVariableCountAtOnce) {
  for (const int k : {2, 4, 5, 3}) {
    SCOPED_TRACE(k);
    TDoeWizard w;
    w.SetRotatable(true);
    w.CenterPoints = 4;
    w.RefreshRunCount();
    w.NVars = k;
    w.VariableCountChanged();
    const int cube = 1 << k;
    EXPECT_EQ(w.ExpectedRuns, cube + 2 * k + 4);
    EXPECT_EQ(w.DistinctRuns, cube + 2 * k + 1);
  }
}

// Bounds replaced as a whole (taken from a model): the evenly spaced levels move onto the new
// bounds with their counts, and the old levels widen nothing.
TEST(DoeWizard, LevelsFollowBoundsReplacedAsAWhole) {
  TDoeWizard w;
  w.NVars = 2;
  w.VariableCountChanged();
  w.EnterPage(TDoePage::Levels);  // the level table now holds -1 and 1 for both
  w.LevelCountCells[1] = "3";
  w.LevelCountEdited(1);
  w.ReadLevelTable();
  ASSERT_EQ(w.VarLevels[1], (TDataVector{-1, 0, 1}));
  w.LVars = {0, 150, 20};
  w.UVars = {0, 200, 60};
  w.LevelsFollowBounds();
  EXPECT_EQ(w.VarLevels[0], (TDataVector{150, 200}));
  EXPECT_EQ(w.VarLevels[1], (TDataVector{20, 40, 60}));
  EXPECT_EQ(w.LevelCells[1], (TStringsVector{"20", "40", "60"}));
  EXPECT_EQ(w.LVars, (TDataVector{0, 150, 20}));
  EXPECT_EQ(w.UVars, (TDataVector{0, 200, 60}));
  EXPECT_EQ(w.VarLevelCounts, (TDataVector{2, 3}));
}

} // namespace
