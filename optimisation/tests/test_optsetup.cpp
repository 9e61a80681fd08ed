// The optimisation window's set-up, job texts, step files and bound changes (no widgets).
#include "optsetup.h"
#include "opttestmodels.h"

#include <gtest/gtest.h>

using namespace optwin;

namespace {

// Turns method-list entries into their codes, in list order, so that the tests compare the codes
// and not the displayed texts.
std::vector<std::string> Codes(const std::vector<std::string> &entries) {
  std::vector<std::string> out;
  for (const std::string &e : entries) out.push_back(MethodCodeOf(MethodNumberOfEntry(e)));
  return out;
}

// The bounds, start values, names and mixture flags have n + 1 entries and are read from index 1,
// while DiscreteLevels has n, so DiscreteLevels[1] belongs to variable 2. The empty names make the
// set-up fall back to x1, x2 and so on.
Tinput_structure Parsed(int n, const std::string &type = "regression", const std::string &name = "m") {
  Tinput_structure m = opttest::Model(type, n, true, name);
  m.LVars.assign(n + 1, 0.0);
  m.UVars.assign(n + 1, 10.0);
  m.Vars.assign(n + 1, 5.0);
  m.VarNames.assign(n + 1, "");
  m.DiscreteLevels.assign(n, {});
  m.MixtureFlags.assign(n + 1, 0.0);
  return m;
}

}  // namespace

// The choice depends on more than the objective count: two plain objectives select GA, the same
// with a mixture selects RND. A user file overrides the restriction by a discrete variable,
// bringing the full list back and selecting USERFILE.
TEST(OptSetup, MethodListAndChoiceFollowTheModels) {
  struct Case {
    const char *what;
    std::vector<Tinput_structure> objectives;
    std::string userFile;
    std::vector<std::string> codes;
    std::string selected;
    bool sequence;
  };
  Tinput_structure discrete = Parsed(2);
  discrete.DiscreteLevels[1] = {1, 2, 3};
  Tinput_structure mixture = Parsed(3);
  mixture.Mixture = 1;
  mixture.MixtureFlags = {0, 1, 1, 1};
  const std::vector<std::string> all = {"RND", "RANDEN", "RANDDIR", "SCAN", "GA", "GRAD", "STEEP",
                                        "DAFLPO", "SIMPLEX", "HOOKEJEEVES", "USERFILE"};
  const std::vector<Case> cases = {
      {"one objective", {Parsed(2)}, "", all, "RND", true},
      {"two objectives", {Parsed(2), Parsed(2, "regression", "g")}, "", {"RND", "SCAN", "GA", "USERFILE"}, "GA", false},
      {"discrete variable", {discrete}, "", {"RND", "RANDEN", "SCAN", "GA", "USERFILE"}, "RND", true},
      {"mixture with two objectives", {mixture, Parsed(3, "regression", "g")}, "", {"RND", "SCAN", "GA", "USERFILE"}, "RND", false},
      {"user file", {discrete}, "points.txt", all, "USERFILE", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // SetUpJob writes into the models it is given (a statistical one gets its StatSize there), so
    // each case hands over a copy of its constant list.
    std::vector<Tinput_structure> objectives = c.objectives;
    TOptStruct job;
    const TSetupResult r = SetUpJob(objectives, {}, {}, c.userFile, job);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(Codes(r.Methods), c.codes);
    // SelectedMethod is a position in the returned, possibly shortened list, not a method number;
    // it has to go through the entry to reach the code.
    EXPECT_EQ(MethodCodeOf(MethodNumberOfEntry(r.Methods[r.SelectedMethod])), c.selected);
    EXPECT_EQ(job.MethodCode, c.selected);
    EXPECT_EQ(r.ShowSequence, c.sequence);
  }
}

TEST(OptSetup, VariablesDefaultsAndRefusals) {
  // The last mixture component is the dependent one.
  std::vector<Tinput_structure> mix = {Parsed(3)};
  mix[0].Mixture = 1;
  // Variables 1 and 2 are components and variable 3 is an ordinary one, so the dependent variable
  // is 2 and not simply the last variable of the model.
  mix[0].MixtureFlags = {0, 1, 1, 0};
  TOptStruct job;
  TSetupResult r = SetUpJob(mix, {}, {}, "", job);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(job.DependentVariable, 2);
  EXPECT_EQ(r.MixtureIndices, (TDataVector{1, 2}));
  // The default of 100 percent comes with style -1, which leaves the bounds as they are when a
  // next step is prepared.
  EXPECT_EQ(job.autolimits, (TDataVector{100, 100, 100, 100}));
  EXPECT_EQ(job.autolimitsstyle, (TMaskVector{-1, -1, -1, -1}));

  // A model that carries data and no bounds takes the data's range; names default to x<k>.
  std::vector<Tinput_structure> data = {opttest::Model("kriging", 2)};
  // Rows are points and columns are variables: the first column spans 1..3, the second -4..8. The
  // start value is the middle of the range, (-4 + 8) / 2 = 2, not the mean of the data (4/3). Slot
  // 0 of the bounds stays MissingValue.
  data[0].DataIn = TDataMatrix{{1, -4}, {3, 8}, {2, 0}};
  data[0].Response = TDataMatrix{{1}, {2}, {3}};
  job = {};
  r = SetUpJob(data, {}, {}, "", job);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(job.lvars, (TDataVector{MissingValue, 1, -4}));
  EXPECT_EQ(job.uvars, (TDataVector{MissingValue, 3, 8}));
  EXPECT_EQ(job.vars[2], 2);
  EXPECT_EQ(job.varnames[1], "x1");

  // Stat-models are recognised whatever the case of their type and need the list of all models.
  std::vector<Tinput_structure> stat = {Parsed(2, "Variance")};
  job = {};
  r = SetUpJob(stat, {}, {}, "", job);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message, "*** Неправилно зададен статистически модел. (stat-model)");
  // The sample size is filled in on the caller's model even though the set-up is refused.
  EXPECT_EQ(stat[0].StatSize, 300);
  std::vector<Tinput_structure> none = {Parsed(1)};
  none[0].NVars = 0;
  EXPECT_EQ(SetUpJob(none, {}, {}, "", job).Message, "Необходима е поне една променлива");
}

TEST(OptSetup, BudgetsAndGridSteps) {
  TOptStruct job = opttest::Job(4, 0, 10, 5, omSCAN, 0);
  // The scan's budget is the product of the steps of the free variables plus 2: 5 * 4 * 3 + 2 =
  // 62. Variable 3 is held, so its 0 steps must not turn the product into 0.
  job.nvarsteps = {0, 5, 4, 0, 3};
  job.LevelLists[3] = {};
  job.constants = {0, 0, 0, 1, 0};  // variable 3 held
  EXPECT_EQ(Iterations(job, ""), 62);
  job.omethd = omGA;
  job.ga_popsize = 20;
  job.ga_gen = 10;
  EXPECT_EQ(Iterations(job, ""), 200);
  job.omethd = omRND;
  EXPECT_EQ(Iterations(job, ""), 100);
  EXPECT_EQ(Iterations(job, "250"), 250);
  job.omethd = omRANDEN;
  // A typed 0 is not taken as a budget; the method's own number stands in for it, whereas a typed
  // 7 below is used as it is.
  EXPECT_EQ(Iterations(job, "0"), 1000);
  job.omethd = omSIMPLEX;
  EXPECT_EQ(Iterations(job, "7"), 7);
  EXPECT_EQ(Iterations(job, ""), 5000);
  // With n > 1 steps the range is divided by n - 1, so both ends are visited: 10 / 4 = 2.5,
  // positive whichever way round the bounds come. One step gives 1.5 times the range, which leads
  // past the far end at once; no steps give the marker -1.
  EXPECT_DOUBLE_EQ(GridStep(1, 0, 10), 15);
  EXPECT_DOUBLE_EQ(GridStep(0, 0, 10), -1);
  EXPECT_DOUBLE_EQ(GridStep(5, 10, 0), 2.5);
}

TEST(OptSetup, EditsRefuseBadValuesAndSnapLevels) {
  double l = 0, u = 0;
  std::string message;
  EXPECT_FALSE(ReadBounds("5", "5", l, u, message));
  EXPECT_EQ(message, "Долната граница трябва да е по-малка от горната");
  EXPECT_FALSE(ReadBounds("abc", "5", l, u, message));
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(ReadBounds("1,5", "2.5", l, u, message));
  EXPECT_EQ(l, 1.5);
  EXPECT_EQ(u, 2.5);
  // 3.4 is 0.6 from level 4 and 1.4 from level 2, so it moves to 4 and the message says why.
  EXPECT_EQ(SnapToLevel({1, 2, 4}, 3.4, message), 4);
  EXPECT_EQ(message, "Зададената величина не е измежду дискретните стойности \n[1,2,4] за тази променлива!");
  // A value close enough to a level is returned as typed, not rounded to the level, and the
  // message left by the previous call is cleared.
  EXPECT_EQ(SnapToLevel({1, 2, 4}, 2.000001, message), 2.000001);
  EXPECT_TRUE(message.empty());
}

// A value is a level within 1e-5 of the levels' spread, in any units of the variable: levels in
// small units are not all one, levels far from 0 not all one either.
TEST(OptSetup, LevelsAreToldApartAtEveryScale) {
  struct Case {
    double scale, offset;
  };
  // The tolerance is 1e-5 of the spread, here 3 * scale. In the last case the levels are 1000.001,
  // 1000.002 and 1000.004 and the tolerance is 3e-8; one taken from the size of the values, 1000 *
  // 1e-5 = 0.01, would accept any of them for another.
  for (const Case c : {Case{1e-12, 0}, Case{1e-9, 0}, Case{1e-6, 0}, Case{1, 0}, Case{1e6, 0}, Case{1e-3, 1000}}) {
    SCOPED_TRACE(std::to_string(c.scale) + " + " + std::to_string(c.offset));
    const TDataVector levels{c.offset + c.scale * 1, c.offset + c.scale * 2, c.offset + c.scale * 4};
    std::string message;
    EXPECT_EQ(SnapToLevel(levels, c.offset + c.scale * 3.4, message), levels[2]);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(SnapToLevel(levels, c.offset + c.scale * 1.99, message), levels[1]);
    EXPECT_FALSE(message.empty());
    const double near = c.offset + c.scale * 2.000001;
    EXPECT_EQ(SnapToLevel(levels, near, message), near);
    EXPECT_TRUE(message.empty());
  }
  std::string message;
  // A single level has no spread, yet closeness still has to follow its size: 2.00001e-9 is off by
  // 5e-6 of the level and passes, 3e-9 is off by half of it and is moved. A fixed tolerance of
  // 1e-5 would let both through.
  EXPECT_EQ(SnapToLevel({2e-9}, 2.00001e-9, message), 2.00001e-9);
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(SnapToLevel({2e-9}, 3e-9, message), 2e-9);
  EXPECT_FALSE(message.empty());
}

TEST(OptSetup, JobTexts) {
  std::vector<Tinput_structure> objectives = {Parsed(2, "regression", "производителност"), Parsed(2, "regression", "")};
  TOptStruct job;
  ASSERT_TRUE(SetUpJob(objectives, {Parsed(2, "regression", "c1")}, {}, "", job).Ok);
  job.dirctn = {-1, 1};
  // -1 minimises and 1 maximises. The nameless second objective appears as OBJ2 here, but as an
  // empty name after its arrow in the full job text.
  EXPECT_EQ(DirectionSummary(job, objectives), "производителност(MIN);OBJ2(MAX);");
  job.niters = 200;
  // A held variable prints its start value, 5, in place of its range.
  job.constants[2] = 1;
  const std::string text = PrintOptJob(job, objectives, {Parsed(2, "regression", "c1")}, "", false);
  EXPECT_EQ(text, "Генетичен алгоритъм (GA); \nOBJ1 --> производителност\nOBJ2 --> \nCON1 --> c1\n"
                  "производителност(MIN);OBJ2(MAX);\nИтерации: 200; \nПроменлива 1: x1\nОбхват :[0..10]\n"
                  "Променлива 2: x2\nОбхват : Константа = 5\n");
  EXPECT_EQ(BuildResultHeader(1, 1, 1), "   No       VAR1       CON1  OK?       OBJ1");
  // Levels under a decimal comma are joined by ";", which the comma cannot be taken for.
  job.LevelLists[0] = {0.5, 1.5, 2};
  // The separator is a global setting: it must go back to the point before the test ends, or later
  // tests would format numbers with a comma.
  vcl::SetDecimalSeparator(',');
  EXPECT_NE(PrintOptJob(job, objectives, {}, "", false).find("Обхват :[0,5;1,5;2]\n"), std::string::npos);
  std::string message;
  SnapToLevel({0.5, 1.5, 2}, 1.2, message);
  EXPECT_EQ(message, "Зададената величина не е измежду дискретните стойности \n[0,5;1,5;2] за тази променлива!");
  vcl::SetDecimalSeparator('.');
  EXPECT_NE(PrintOptJob(job, objectives, {}, "", false).find("Обхват :[0.5,1.5,2]\n"), std::string::npos);
}

TEST(OptSetup, StepLines) {
  TOptStruct base = opttest::Job(2, 0, 10, 5, omRND, 100);
  base.ga_popsize = 50;
  base.ga_gen = 50;
  base.dirctn = {-1};
  struct Case {
    std::string line;
    bool ok;
    std::function<void(const TOptStruct &)> check;
  };
  // A field counts when a semicolon ends it: in "omethd=8; niters=7" the budget stays at the
  // base's 100, and a line without any semicolon succeeds and changes nothing. An unknown name is
  // passed over, but a blank field, a missing "=" or an unreadable number refuses the line.
  const std::vector<Case> cases = {
      {"omethd=3; ga_popsize=20; ga_gen=10;", true,
       [](const TOptStruct &s) {
         EXPECT_EQ(s.omethd, 3);
         EXPECT_EQ(s.ga_popsize, 20);
         EXPECT_EQ(s.ga_gen, 10);
         // Changing the population or the generations recomputes the budget, 20 * 10 = 200, in
         // place of the base's 100.
         EXPECT_EQ(s.niters, 200);
       }},
      {"ga_pcross=0.9; ga_pmut = 0,25;", true,
       [](const TOptStruct &s) {
         EXPECT_DOUBLE_EQ(s.ga_pcross, 0.9);
         EXPECT_DOUBLE_EQ(s.ga_pmut, 0.25);
         EXPECT_DOUBLE_EQ(s.GaBinaryMutation, 0.25);  // the step's value reaches the bits as well
       }},
      {"niters=max;", true, [](const TOptStruct &s) { EXPECT_EQ(s.niters, -1); }},
      {"niters=2.5; dirctn=1;", true,
       [](const TOptStruct &s) {
         EXPECT_EQ(s.niters, 2);
         EXPECT_EQ(s.dirctn, (std::vector<int32_t>{1}));
       }},
      {"autolimits=50; autolimitsstyle=1; nsteps=3; unknown=4;", true,
       [](const TOptStruct &s) {
         // One number is spread over the whole array, slot 0 included.
         EXPECT_EQ(s.autolimits, (TDataVector{50, 50, 50}));
         EXPECT_EQ(s.autolimitsstyle, (TMaskVector{1, 1, 1}));
         EXPECT_EQ(s.nvarsteps, (TMaskVector{3, 3, 3}));
       }},
      {"omethd=8; niters=7", true, [](const TOptStruct &s) { EXPECT_EQ(s.niters, 100); }},
      {"ga_popsize=66666666; ga_dimut=6e57;", true,
       [](const TOptStruct &s) {
         // 66666666 members times the base's 50 generations is 3333333300, beyond a 32-bit
         // integer, so the budget stops at the largest one.
         EXPECT_EQ(s.niters, 2147483647);  // the budget stays within its range
         EXPECT_DOUBLE_EQ(s.ga_dimut, 6e57);
       }},
      {"no semicolon at all", true, [](const TOptStruct &s) { EXPECT_EQ(s.omethd, omRND); }},
      {"omethd=3; ;", false, nullptr},
      {"niters=many;", false, nullptr},
      {"omethd;", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    TOptStruct step = base;
    std::string reason;
    EXPECT_EQ(ApplyStepLine(c.line, step, reason), c.ok);
    // Refused lines carry no check, so nothing is promised here about what a failed line leaves in
    // the step.
    if (c.check) c.check(step);
  }
}

TEST(OptSetup, StepFileReportsTheBadLineAndKeepsTheStepsBefore) {
  const TOptStruct current = opttest::Job(2, 0, 10, 5, omRND, 100);
  std::vector<TOptStruct> steps;
  std::string message;
  // The result counts the steps read before the bad line, and reading stops there, so the valid
  // fourth line is not loaded. The list has one entry more, as the file's first step is at index
  // 1. The message counts lines from 1.
  EXPECT_EQ(LoadStepLines({"omethd=8;", "niters=300;", "niters=lots;", "omethd=2;"}, current, steps, message), 2);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1].omethd, omSIMPLEX);
  EXPECT_EQ(steps[2].omethd, omSIMPLEX);  // each step starts from the one before it
  EXPECT_EQ(steps[2].niters, 300);
  EXPECT_EQ(message, "*** Некоректен ред 3 в последователността: \"niters=lots\"");
}

TEST(OptSetup, AutomaticBoundChange) {
  struct Case { int style; double l, u; };
  // 50 percent of the range 10 is 5. Styles 0 and 1 shrink the range to 5 around the best point 9,
  // giving 6.5..11.5; styles 2 and 3 widen it to 15, giving 1.5..16.5. The odd styles also cut the
  // result at the old bounds, hence the 10. Other numbers change nothing.
  for (const Case &c : {Case{0, 6.5, 11.5}, Case{1, 6.5, 10}, Case{2, 1.5, 16.5}, Case{3, 1.5, 10}, Case{-1, 0, 10}, Case{7, 0, 10}}) {
    SCOPED_TRACE(c.style);
    double l = 0, u = 10;
    AutoLimits(c.style, 50, 9, l, u);
    EXPECT_DOUBLE_EQ(l, c.l);
    EXPECT_DOUBLE_EQ(u, c.u);
  }
  // The next step starts at the previous best point, within the changed bounds; a step after one
  // without a feasible point keeps its own start point.
  Tinput_structure model = Parsed(2);
  TOptStruct previous = opttest::Job(2, 0, 10, 5, omRND, 10);
  previous.BestValue = -3;
  previous.BestPoint = {0, 9, 1};
  TOptStruct next = previous;
  next.autolimits = {0, 50, 50};
  next.autolimitsstyle = {0, 1, 0};
  next.nvarsteps = {0, 3, 0};
  PrepareNextStep(previous, next, model);
  EXPECT_EQ(next.vars, (TDataVector{0, 9, 1}));
  // Variable 1 is cut at its old upper bound, while variable 2 with style 0 may leave the old
  // range: 1 - 2.5 = -1.5.
  EXPECT_EQ(next.lvars, (TDataVector{0, 6.5, -1.5}));
  EXPECT_EQ(next.uvars, (TDataVector{10, 10, 3.5}));
  // The grid step is worked out from the new bounds, (10 - 6.5) / 2 = 1.75; the old range would
  // give 5. Variable 2 has no steps and gets the marker -1.
  EXPECT_DOUBLE_EQ(next.varsteps[1], 1.75);
  EXPECT_DOUBLE_EQ(next.varsteps[2], -1);
  previous.BestValue = kNoBestValue;
  TOptStruct kept = opttest::Job(2, 0, 10, 4, omRND, 10);
  PrepareNextStep(previous, kept, model);
  EXPECT_EQ(kept.vars, (TDataVector{0, 4, 4}));
}

TEST(OptSetup, StepEditorChangeLines) {
  EXPECT_EQ(ChangeLine(0, "Simplex Nedler-Mead (SIMPLEX)"), "omethd=8");
  EXPECT_EQ(ChangeLine(1, "max"), "niters=max");
  EXPECT_EQ(ChangeLine(1, "x1"), "");
  EXPECT_EQ(ChangeLine(2, "MIN"), "dirctn=-1");
  // The first argument picks the kind of change, and a bound change has to set the percentage and
  // the style together. Kind 7 needs no value and switches the change off with style -1.
  EXPECT_EQ(ChangeLine(4, "50"), "autolimits=50; autolimitsstyle=1");
  EXPECT_EQ(ChangeLine(7, ""), "autolimits=0; autolimitsstyle=-1");
  EXPECT_EQ(ChangeLine(12, "0,9"), "ga_pcross=0.9");
  // A change line read back gives the change.
  TOptStruct step = opttest::Job(1, 0, 1, 0, omRND, 1);
  std::string reason;
  // The "; " after each change is needed, since a field without its semicolon would not be
  // applied.
  ASSERT_TRUE(ApplyStepLine(ChangeLine(12, "0.9") + "; " + ChangeLine(4, "30") + "; ", step, reason));
  EXPECT_DOUBLE_EQ(step.ga_pcross, 0.9);
  EXPECT_EQ(step.autolimitsstyle, (TMaskVector{1, 1}));
}

TEST(OptSetup, GradientPanel) {
  TOptStruct job = opttest::Job(1, 0, 10, 5, omGRAD, 10);
  bool fellBack = true;
  // The step settings are divisors of the variable's range 10: start 10 / 20 = 0.5, end 10 / 10000
  // = 0.001, increment 10 / 100 = 0.1. The reduction and the accuracy are taken as they are. The
  // flag starts as true to show that a good call clears it.
  ApplyGradientPanel(job, 20, 10000, 2, 100, 0.0001, true, fellBack);
  EXPECT_FALSE(fellBack);
  EXPECT_DOUBLE_EQ(job.GradStartSteps[1], 0.5);
  EXPECT_DOUBLE_EQ(job.GradEndSteps[1], 0.001);
  EXPECT_DOUBLE_EQ(job.GradReduction[1], 2);
  EXPECT_DOUBLE_EQ(job.GradIncrements[1], 0.1);
  EXPECT_DOUBLE_EQ(job.GradAccuracy, 0.0001);
  // A start divisor of 0 cannot divide the range, and the panel then falls back as a whole: the 3,
  // the 0.01 and the false given beside it become 2, 1e-6 and true.
  ApplyGradientPanel(job, 0, 10000, 3, 100, 0.01, false, fellBack);
  EXPECT_TRUE(fellBack);
  EXPECT_DOUBLE_EQ(job.GradStartSteps[1], 0.5);
  EXPECT_DOUBLE_EQ(job.GradReduction[1], 2);
  EXPECT_DOUBLE_EQ(job.GradAccuracy, 1e-6);
  EXPECT_TRUE(job.GradCentral);
}
