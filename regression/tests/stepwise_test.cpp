// The automatic term selection against R: every trial F and p of every step of forward selection,
// backward elimination and stepwise regression (scenario A, mtcars with a square and a product
// term), and the final models of the three methods where they differ (scenario B, the ten mtcars
// inputs). Reference: tests/data/r_stepwise_reference.txt made by r_stepwise_reference.R (R 4.2.2).
//
// Forward F is R's add1(test = "F") F. The backward F keeps the workbench's denominator, the
// current model's RSS over the reduced model's residual df, one df more than drop1 uses: it is
// drop1's F times (n - I) / (n - I - 1), e.g. 9.2710 against drop1's 8.9002 for b1 in the first
// backward step of A (n = 32, I = 7: a factor 25/24); the tests check the workbench's form and
// that it stands in this ratio to drop1's figure.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "RegrStepwise.h"
#include "SysUtils.h"
#include "oxtest.h"
#include "regr_fixture.h"

namespace stepwise_test {

namespace {

struct RTrial {
  std::string term;
  double rss, f, p, fR, pR;
};

struct Reference {
  std::vector<std::vector<std::string>> data;  // 32 rows of 11 texts
  // [scenario method] -> step L -> kind -> trials
  std::map<std::string, std::map<std::pair<int, bool>, std::vector<RTrial>>> trials;
  std::map<std::string, std::vector<std::string>> finals;
  std::map<std::string, std::map<std::string, double>> coefs;
};

const Reference &Ref() {
  static const Reference ref = [] {
    Reference r;
    std::ifstream in(oxtest::DataPath("r_stepwise_reference.txt"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream s(line);
      std::string kind;
      s >> kind;
      if (kind == "data") {
        std::vector<std::string> row;
        for (std::string v; s >> v;) row.push_back(v);
        r.data.push_back(row);
      } else if (kind == "trial") {
        std::string sc, method, dir;
        int L;
        RTrial t;
        s >> sc >> method >> L >> dir >> t.term >> t.rss >> t.f >> t.p >> t.fR >> t.pR;
        r.trials[sc + " " + method][{L, dir == "fwd"}].push_back(t);
      } else if (kind == "final") {
        std::string sc, method;
        s >> sc >> method;
        std::vector<std::string> names;
        for (std::string v; s >> v;) names.push_back(v);
        r.finals[sc + " " + method] = names;
      } else if (kind == "coef") {
        std::string sc, method, term;
        double v;
        s >> sc >> method >> term >> v;
        r.coefs[sc + " " + method][term] = v;
      }
    }
    return r;
  }();
  return ref;
}

// mtcars with mpg as the response (column 1) and the ten other columns as inputs 2..11.
VectorRegrTable Mtcars() {
  const Reference &r = Ref();
  std::vector<std::vector<std::string>> cols(11);
  for (const auto &row : r.data)
    for (size_t c = 0; c < 11 && c < row.size(); ++c) cols[c].push_back(row[c]);
  return regrtest::MakeTable({"mpg", "cyl", "disp", "hp", "drat", "wt", "qsec", "vs", "am", "gear", "carb"}, cols);
}

struct Scenario {
  RegrSelection sel;
  std::vector<std::string> terms;
};

Scenario ScenarioA() {
  Scenario s;
  s.sel.responseColumn = 1;
  s.sel.inputColumns = {6, 4, 3, 7, 5};  // wt, hp, disp, qsec, drat
  s.terms = {"b0", "b1", "b2", "b3", "b4", "b5", "b1,1", "b1,2"};
  return s;
}

Scenario ScenarioB() {
  Scenario s = {regrtest::FirstColumnResponse(10), {"b0"}};
  for (int i = 1; i <= 10; ++i) s.terms.push_back("b" + std::to_string(i));
  return s;
}

struct Outcome {
  RegrRunResult run;
  TSelectionResult sel;
};

Outcome Select(const Scenario &sc, TSelectionSettings ss, std::vector<int> states = {},
               const std::function<bool()> &stop = {}) {
  const VectorRegrTable table = Mtcars();
  RegrSettings settings;
  RegressionEngine engine;
  Outcome o;
  o.run = engine.Regression(RegressionEngine::ExtractData(table, sc.sel, settings), sc.terms, settings);
  if (states.empty()) {
    states.assign(sc.terms.size(), kTermCandidate);
    states[0] = kTermAlways;
  }
  TFitStatistics record;
  record.yMean = o.run.yMean;
  record.s2 = o.run.mse;
  record.sst = o.run.sst;
  o.sel = AutoModelSelection(engine, *o.run.data, o.run.terms, states, settings, ss, record, stop);
  return o;
}

TSelectionSettings Method(TSelectionMethod m, int detail = 1) {
  TSelectionSettings s;
  s.method = m;
  s.detail = detail;
  return s;
}

double Rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

struct MethodCase {
  TSelectionMethod method;
  const char *name;
};
const MethodCase kMethods[] = {{TSelectionMethod::Forward, "forward"},
                               {TSelectionMethod::Backward, "backward"},
                               {TSelectionMethod::Stepwise, "stepwise"}};

} // namespace

TEST(Stepwise, EveryStepsTrialsMatchAdd1AndDrop1) {
  vcl::SetDecimalSeparator('.');
  for (const MethodCase &mc : kMethods) {
    SCOPED_TRACE(mc.name);
    const Outcome o = Select(ScenarioA(), Method(mc.method, 0));
    ASSERT_EQ(o.sel.status, TSelectionStatus::Done);
    const auto &want = Ref().trials.at(std::string("A ") + mc.name);
    size_t compared = 0;
    for (const TSelectionStep &step : o.sel.steps) {
      const auto it = want.find({step.step, step.forward});
      if (step.trials.empty()) continue;
      ASSERT_NE(it, want.end()) << "step " << step.step;
      std::vector<RTrial> rt = it->second;
      ASSERT_EQ(step.trials.size(), rt.size()) << "step " << step.step;
      for (size_t i = 0; i < rt.size(); ++i) {
        const TSelectionTrial &t = step.trials[i];
        EXPECT_EQ(t.term, rt[i].term);
        EXPECT_LT(Rel(t.rss, rt[i].rss), 1e-10) << t.term;
        EXPECT_LT(Rel(t.f, rt[i].f), 1e-9) << t.term;
        EXPECT_LT(Rel(t.p, rt[i].p), 1e-8) << t.term;
        if (step.forward) {
          EXPECT_LT(Rel(t.f, rt[i].fR), 1e-9) << "add1 F of " << t.term;
        } else {
          // One residual df more than drop1: F = F_drop1 · df / (df - 1).
          EXPECT_LT(Rel(t.f, rt[i].fR * t.df / (t.df - 1)), 1e-9) << "drop1 F of " << t.term;
          EXPECT_GT(t.f, rt[i].fR);
        }
        ++compared;
      }
    }
    EXPECT_GT(compared, 10u);
  }
}

TEST(Stepwise, FinalModelsOfTheThreeMethods) {
  vcl::SetDecimalSeparator('.');
  for (const char *scenario : {"A", "B"}) {
    for (const MethodCase &mc : kMethods) {
      const std::string key = std::string(scenario) + " " + mc.name;
      SCOPED_TRACE(key);
      const Outcome o = Select(scenario[0] == 'A' ? ScenarioA() : ScenarioB(), Method(mc.method));
      ASSERT_EQ(o.sel.status, TSelectionStatus::Done);
      EXPECT_EQ(o.sel.names, Ref().finals.at(key));
      const auto &coef = Ref().coefs.at(key);
      ASSERT_EQ(o.sel.coefficients.size(), o.sel.names.size());
      for (size_t j = 0; j < o.sel.names.size(); ++j)
        EXPECT_LT(Rel(o.sel.coefficients[j], coef.at(o.sel.names[j])), 1e-10) << o.sel.names[j];
    }
  }
  // Scenario B separates the methods: forward and stepwise agree, backward does not.
  EXPECT_NE(Ref().finals.at("B forward"), Ref().finals.at("B backward"));
}

TEST(Stepwise, RefusalsAndStartModels) {
  vcl::SetDecimalSeparator('.');
  const Scenario b = ScenarioB();
  struct Case {
    const char *what;
    TSelectionMethod method;
    std::vector<int> states;
    const char *line;          // expected in the log
    TSelectionStatus status;
  };
  std::vector<int> onlyOne(b.terms.size(), kTermExcluded);
  onlyOne[0] = kTermAlways;
  onlyOne[5] = kTermCandidate;
  std::vector<int> noConstant(b.terms.size(), kTermCandidate);
  noConstant[0] = kTermExcluded;
  const Case cases[] = {
      {"one candidate besides b0", TSelectionMethod::Stepwise, onlyOne, "Един от регресорите винаги трябва да е свободния член (b0)", TSelectionStatus::Refused},
      {"b0 excluded", TSelectionMethod::Forward, noConstant, "Един от регресорите винаги трябва да е свободния член (b0)", TSelectionStatus::Refused},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Select(b, Method(c.method), c.states);
    EXPECT_EQ(o.sel.status, c.status);
    bool found = false;
    for (const auto &l : o.sel.log) found = found || l.find(c.line) != std::string::npos;
    EXPECT_TRUE(found);
    EXPECT_TRUE(o.sel.names.empty());
  }
  // A second always-in term: forward starts from exactly the always-in terms (b0 and b3).
  std::vector<int> two(b.terms.size(), kTermCandidate);
  two[0] = two[3] = kTermAlways;
  const Outcome o = Select(b, Method(TSelectionMethod::Forward, 0), two);
  ASSERT_FALSE(o.sel.steps.empty());
  ASSERT_FALSE(o.sel.steps[0].trials.empty());
  EXPECT_EQ(o.sel.steps[0].trials.size(), 9u);  // every candidate but b3 tried at step 2
  // Neither b0 nor b3 leaves in a backward step of stepwise regression.
  const Outcome sw = Select(b, Method(TSelectionMethod::Stepwise, 0), two);
  for (const TSelectionStep &s : sw.sel.steps) {
    if (s.forward) continue;
    for (const TSelectionTrial &t : s.trials) EXPECT_NE(t.term, "b3");
  }
}

TEST(Stepwise, BackwardWithMoreTermsThanObservationsIsRefused) {
  vcl::SetDecimalSeparator('.');
  // 6 observations, 8 terms.
  const VectorRegrTable t = regrtest::MakeTable(
      {"y", "a", "b", "c"}, {{"1", "3", "2", "5", "4", "7"}, {"1", "2", "3", "4", "5", "6"}, {"2", "1", "2", "5", "3", "1"},
                             {"0", "1", "1", "2", "3", "5"}});
  RegrSettings settings;
  RegressionEngine engine;
  const std::vector<std::string> terms{"b0", "b1", "b2", "b3", "b1,1", "b2,2", "b3,3", "b1,2"};
  const RegrRunResult run = engine.Regression(RegressionEngine::ExtractData(t, regrtest::FirstColumnResponse(3), settings), terms, settings);
  ASSERT_TRUE(run.modelTooLarge);
  std::vector<int> states(terms.size(), kTermCandidate);
  states[0] = kTermAlways;
  TFitStatistics record;
  record.yMean = run.yMean;
  record.sst = run.sst;
  const TSelectionResult back = AutoModelSelection(engine, *run.data, run.terms, states, settings,
                                                   Method(TSelectionMethod::Backward), record);
  EXPECT_EQ(back.status, TSelectionStatus::Refused);
  EXPECT_NE(back.log[3].find("Обратната елиминация не може да започне"), std::string::npos);
  // Forward selection is allowed and never leaves the residual without degrees of freedom, even
  // when every term would enter (alpha in near 1).
  TSelectionSettings fwd = Method(TSelectionMethod::Forward);
  fwd.alphaIn = 0.999;
  const TSelectionResult f = AutoModelSelection(engine, *run.data, run.terms, states, settings, fwd, record);
  EXPECT_EQ(f.status, TSelectionStatus::Done);
  EXPECT_LE(static_cast<int>(f.names.size()), run.data->n - 1);
  EXPECT_GE(f.dfe, 1);
}

TEST(Stepwise, CannotRunForEver) {
  vcl::SetDecimalSeparator('.');
  // Alpha out far below alpha in: a term enters on a small F and leaves again at once.
  TSelectionSettings s = Method(TSelectionMethod::Stepwise);
  s.alphaIn = 0.9;
  s.alphaOut = 0.001;
  const Outcome o = Select(ScenarioB(), s);
  EXPECT_EQ(o.sel.status, TSelectionStatus::Repeated);
  EXPECT_FALSE(o.sel.names.empty());  // the final model is still reported
  bool found = false;
  for (const auto &l : o.sel.log) found = found || l.find("подборът би се повтарял безкрайно") != std::string::npos;
  EXPECT_TRUE(found);
  // The step cap ends a search too, with its line.
  TSelectionSettings capped = Method(TSelectionMethod::Forward);
  capped.maxSteps = 1;
  const Outcome c = Select(ScenarioB(), capped);
  EXPECT_EQ(c.sel.status, TSelectionStatus::StepCap);
  EXPECT_EQ(c.sel.steps.size(), 1u);
  EXPECT_NE(std::find(c.sel.log.begin(), c.sel.log.end(), "*** Автоматичният подбор е прекъснат след 1 стъпки."),
            c.sel.log.end());
}

TEST(Stepwise, StopEndsWithoutFinalModel) {
  vcl::SetDecimalSeparator('.');
  int polls = 0;
  const Outcome o = Select(ScenarioB(), Method(TSelectionMethod::Stepwise), {}, [&] { return ++polls > 1; });
  EXPECT_EQ(o.sel.status, TSelectionStatus::Stopped);
  EXPECT_TRUE(o.sel.names.empty());
  EXPECT_EQ(std::find(o.sel.log.begin(), o.sel.log.end(), "*** Окончателен модел:"), o.sel.log.end());
}

// Cp, PRESS and R-sq(pred) of the two models checked with R (mtcars; Cp against the maximal
// model's residual mean square).
TEST(Stepwise, LogOfTheFinalResultOnlyDetail) {
  vcl::SetDecimalSeparator('.');
  const Outcome o = Select(ScenarioA(), Method(TSelectionMethod::Stepwise, 2));
  // Title, start model, final model and the closing lines only.
  const std::vector<std::string> want = {
      std::string(77, '-'),
      "                             СТЪПКОВА РЕГРЕСИЯ",
      std::string(77, '-'),
      "*** Начален модел - стъпка 1",
      "y = 37.285-5.344x1",
      "S=3.046, R-sq=0.753, R-sq(adj)=0.745, Cp=27.283, PRESS=328.023, R-sq(pred)=0.709",
      "RSS=278.32194",
      "*** Окончателен модел:",
      // Coefficients below 1 keep four significant digits (R: -0.12010, 0.027848).
      "y = 49.808-8.217x1-0.1201x2+0.02785x1x2",
      "S=2.153, R-sq=0.885, R-sq(adj)=0.872, Cp=1.774, PRESS=175.525, R-sq(pred)=0.844",
      "RSS=129.76150, ni=   28, MSres=4.63434",
  };
  EXPECT_EQ(o.sel.log, want);
}

TEST(Stepwise, CheckListItemTexts) {
  EXPECT_EQ(CheckListItemText("b1,2", kTermCandidate), "1,2  променлив");
  EXPECT_EQ(CheckListItemText("b0", kTermAlways), "0  винаги в модела");
  EXPECT_EQ(CheckListItemText("b3", kTermExcluded), "3  изключен");
}

}  // namespace stepwise_test
