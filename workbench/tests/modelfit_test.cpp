// Model data loading and surrogate fitting around the parser: incomplete observations dropped,
// missing kriging hyper-parameters tuned and offered for writing after the parse (one undo step,
// the grid growing), radial-basis defaults, and no fitting while the model editor is open. The
// kriging and radial-basis routines are stand-ins that record their calls.
#include "shell_fixture.h"

#include "dataform_support.h"
#include "modelfit.h"
#include "modelload.h"
#include "rbf.h"
#include "oxtest.h"

#include <cmath>
#include <map>

namespace {

struct Calls {
  int tunes = 0, krigFits = 0, rbfFits = 0;
  std::vector<bool> fixed;
  std::string kernel;
  size_t observations = 0;
};

class ModelFitTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    if (HasFatalFailure()) return;
    ox::TDataTable &t = d->Table();
    // Inputs in A:B, outputs in C (data rows 1..6); row 3 has a "*" input, rows 5 and 6 repeat row 4.
    const char *a[] = {"1", "2", "*", "4", "4", "4"}, *b[] = {"1", "0", "1", "0", "0", "0"}, *c[] = {"3", "4", "5", "6", "8", "10"};
    for (int r = 0; r < 6; ++r) {
      t.Odata.SetCell(1, r + 2, a[r]);
      t.Odata.SetCell(2, r + 2, b[r]);
      t.Odata.SetCell(3, r + 2, c[r]);
    }
    ox::TSurrogateRoutines &s = ox::SurrogateRoutines();
    saved = s;
    s.TuneKrigingModel = [this](const std::vector<bool> &fixed, int, Tinput_structure &tt, const std::function<void(int, int)> &progress,
                                const std::function<bool()> &, int cycles, int subsample) {
      ++calls.tunes;
      calls.fixed = fixed;
      EXPECT_EQ(cycles, 1);
      EXPECT_EQ(subsample, 50);
      progress(1, 1);
      const int n = (tt.NVars - 1) / 2;
      tt.KrigTheta.assign(n + 1, 0);
      tt.KrigP.assign(n + 1, 0);
      for (int i = 1; i <= n; ++i) {
        tt.KrigTheta[i] = fixed[i] ? tt.Vars[i] : -1.25 * i;
        tt.KrigP[i] = fixed[n + i] ? tt.Vars[n + i] : 1.75;
      }
      tt.KrigLambda = fixed[2 * n + 1] ? tt.Vars[2 * n + 1] : -7.5;
    };
    s.FitKrigingModel = [this](Tinput_structure &m) {
      ++calls.krigFits;
      calls.observations = m.DataIn->size();
      m.KrigMean = 42;
    };
    s.FitRbfModel = [this](Tinput_structure &m, const std::string &kernel) {
      ++calls.rbfFits;
      calls.kernel = kernel;
      calls.observations = m.DataIn->size();
      EXPECT_EQ(m.FitMatrix->size(), m.DataIn->size());
    };
  }
  void TearDown() override {
    ox::SurrogateRoutines() = saved;
    DataTabTest::TearDown();
  }
  void Model(int col, const std::vector<std::string> &lines) {
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[col] = "M;m;";
    for (size_t k = 0; k < lines.size(); ++k) t.Odata.SetCell(col, 2 + int(k), lines[k]);
  }
  // Parses column col with data through a session; the session's questions come afterwards.
  Tinput_structure Load(int col, bool editorOpen = false, TModelMessages *out = nullptr) {
    ox::TModelFitSession session(d, "");
    TModelParseContext ctx = session.Context(editorOpen);
    Tinput_structure m;
    bool error = false;
    const TModelMessages msg = ParseModelColumn(ctx, col, ox::TTableModelGrid(d->Table()), error, m);
    if (out) *out = msg;
    written = session.Finish();
    return m;
  }
  ox::TSurrogateRoutines saved;
  Calls calls;
  int written = 0;
};

} // namespace

TEST_F(ModelFitTest, GivenHyperParametersAreFittedWithoutTuningOrQuestion) {
  Model(5, {"type = kriging", "nvars = 2", "datain = A1:B6", "response = C1:C6", "krig_theta1 = -1", "krig_theta2 = -2",
            "krig_p1 = 2", "krig_p2 = 1.9", "krig_lambda = -6"});
  const Tinput_structure m = Load(5);
  EXPECT_EQ(calls.tunes, 0);
  EXPECT_EQ(calls.krigFits, 1);
  EXPECT_EQ(calls.observations, 5u); // the "*" row is dropped before the fit
  EXPECT_EQ(m.KrigMean, 42);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(d->UndoStore().UndoCount(), 0);
}

TEST_F(ModelFitTest, TunedValuesAreWrittenBelowTheModelAsOneUndoStep) {
  ox::TDataTable &t = d->Table();
  // The model runs down to the grid's last row (lines the parser passes over fill it): the
  // values go below it, and the grid grows for them.
  const int rows = t.Odata.RowCount();
  const std::vector<std::string> lines = {"type = kriging", "nvars = 2", "datain = A1:B6", "response = C1:C6", "krig_p2 = 1.9"};
  Model(5, lines);
  for (int r = 2 + int(lines.size()); r < rows; ++r) t.Odata.SetCell(5, r, "x=1");

  answers = {QStringLiteral("Да")};
  const Tinput_structure m = Load(5);
  ASSERT_EQ(calls.tunes, 1);
  // krig_p2 was given: it is fixed and kept.
  EXPECT_EQ(calls.fixed, (std::vector<bool>{false, false, false, false, true, false}));
  EXPECT_EQ(m.KrigTheta, (TDataVector{MissingValue, -1.25, -2.5}));
  EXPECT_EQ(m.KrigP[2], 1.9);
  EXPECT_EQ(calls.krigFits, 1);
  ASSERT_EQ(written, 1);
  EXPECT_EQ(questions, QStringList{QStringLiteral("Желаете ли да добавите намерените хипер-параметри към модела в таблицата?")});
  // 2n + 1 lines, no blanks around "=", from the first empty cell below the model: past the
  // grid's old end.
  ASSERT_EQ(t.Odata.RowCount(), rows + 5);
  const std::vector<std::string> expected = {"krig_theta1=" + vcl::FloatToStr(-1.25), "krig_theta2=" + vcl::FloatToStr(-2.5),
                                             "krig_p1=" + vcl::FloatToStr(1.75), "krig_p2=" + vcl::FloatToStr(1.9),
                                             "krig_lambda=" + vcl::FloatToStr(-7.5)};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t.Odata.Cell(5, rows + k), expected[k]);
  EXPECT_EQ(d->UndoStore().UndoCount(), 1);
  EXPECT_TRUE(d->Changed());
  // The next load finds them and tunes nothing.
  questions.clear();
  Load(5);
  EXPECT_EQ(calls.tunes, 1);
  EXPECT_TRUE(questions.isEmpty());
  // One undo step removes all of them.
  d->Undo();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t.Odata.Cell(5, rows + k), "");
}

// The lines go into cells of the model column, from which every reader takes the model that was
// tuned: every digit of each value (the shortest text that reads back as it; 15 digits when they
// do).
TEST(ModelFitLines, TunedValuesCarryEveryDigit) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    double value;
    const char *text;
  };
  const Case cases[] = {
      {55.672506233928864, "55.672506233928864"},
      {-7.123456789012345, "-7.123456789012345"},
      {1.9999999999999998, "1.9999999999999998"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},
  };
  for (const Case &c : cases) {
    Tinput_structure m;
    m.NVars = 2;
    m.KrigTheta = {MissingValue, c.value, -1};
    m.KrigP = {MissingValue, 2, c.value};
    m.KrigLambda = c.value;
    const std::string t = c.text;
    EXPECT_EQ(ox::TModelFitSession::HyperParameterLines(m),
              (std::vector<std::string>{"krig_theta1=" + t, "krig_theta2=-1", "krig_p1=2", "krig_p2=" + t, "krig_lambda=" + t}))
        << c.value;
  }
}

TEST_F(ModelFitTest, AnsweringNoWritesNothingAndWithoutATunerTheStartValuesServe) {
  Model(5, {"type = kriging", "nvars = 1", "datain = A1:A6", "response = C1:C6"});
  ox::SurrogateRoutines().TuneKrigingModel = nullptr;
  answers = {QStringLiteral("Не")};
  const Tinput_structure m = Load(5);
  EXPECT_EQ(m.KrigTheta[1], -5);
  EXPECT_EQ(m.KrigP[1], 1.999);
  EXPECT_EQ(m.KrigLambda, -6);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(questions.size(), 1);
  EXPECT_EQ(d->Table().Odata.Cell(5, 6), "");
  EXPECT_EQ(d->UndoStore().UndoCount(), 0);
}

TEST_F(ModelFitTest, NothingIsTunedOrFittedWhileTheModelEditorIsOpen) {
  Model(5, {"type = kriging", "nvars = 2", "datain = A1:B6", "response = C1:C6"});
  Load(5, true);
  EXPECT_EQ(calls.tunes, 0);
  EXPECT_EQ(calls.krigFits, 0);
  EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ModelFitTest, RadialBasisDefaultsAndMergedDuplicates) {
  Model(5, {"type = rbf", "nvars = 2", "datain = A1:B6", "response = C1:C6"});
  const Tinput_structure m = Load(5);
  EXPECT_EQ(calls.rbfFits, 1);
  EXPECT_EQ(calls.kernel, "rbf_cubic");
  EXPECT_EQ(m.ModelType, "rbf_cubic");
  EXPECT_EQ(m.RbfLambda, -15);
  // "*" dropped; the three equal inputs (4, 0) merged into one with the mean output 8.
  EXPECT_EQ(calls.observations, 3u);
  ASSERT_EQ(m.Response->size(), 3u);
  EXPECT_EQ((*m.Response)[2][0], 8.0);
}

TEST_F(ModelFitTest, ANonNumericCellIsAParseMessage) {
  d->Table().Odata.SetCell(2, 4, "abc");
  Model(5, {"type = kriging", "nvars = 2", "datain = A1:B6", "response = C1:C6"});
  TModelMessages msg;
  Load(5, false, &msg);
  ASSERT_EQ(msg.Refusals.size(), 1u);
  EXPECT_EQ(msg.Refusals[0], "Клетка B3 от входните данни (datain) съдържа \"abc\", което не е число");
  EXPECT_EQ(calls.krigFits, 0);
}

// A gaussian column that gives its width means it in units of each input's range (sigma 0.3),
// with or without "rbf_units = range", and in the data's own units with "rbf_units = data" (a
// temperature of 100-220 and a pressure of 20-40, sigma 25). Reference: data/make_rbf_width_meaning.py
// (the weights in 40 digits), relative tolerance 1e-9. Read in range units, the first column's
// width of 25 made its kernel matrix singular.
TEST_F(ModelFitTest, RadialBasisColumnKeepsTheMeaningOfItsWidth) {
  ox::SurrogateRoutines() = saved;
  std::map<std::string, std::vector<std::string>> ref = dftest::RbfWidthReference();
  ASSERT_EQ(ref["y"].size(), 12u);
  ox::TDataTable &t = d->Table();
  dftest::PutRbfWidthObservations(t, ref["y"]);
  const std::vector<std::string> head = {"type = rbf_gaussian", "nvars = 2", "datain = A1:B12", "response = C1:C12",
                                         "rbf_lambda = -6"};
  struct Case {
    const char *name;
    std::vector<std::string> lines;
    bool rangeUnits;
  };
  const Case cases[] = {{"natural", {"rbf_sigma = 25", "rbf_units = data"}, false},
                        {"range", {"rbf_sigma = 0.3", "rbf_units = range"}, true},
                        {"range", {"rbf_sigma = 0.3"}, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = head;
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    Model(5, lines);
    TModelMessages msg;
    const Tinput_structure m = Load(5, false, &msg);
    ASSERT_TRUE(msg.Refusals.empty()) << msg.Refusals.front();
    EXPECT_EQ(m.RbfRangeUnits, c.rangeUnits);
    const std::vector<std::string> &want = ref[c.name];
    ASSERT_EQ(want.size(), 2u);
    const double points[][2] = {{150, 31}, {200, 26}};
    for (size_t p = 0; p < 2; ++p) {
      const double expected = std::stod(want[p]);
      EXPECT_NEAR(PredictRbfModel(m, {0, points[p][0], points[p][1]}, 0), expected, 1e-9 * std::fabs(expected)) << p;
    }
    for (int r = 2; r < 2 + static_cast<int>(lines.size()); ++r) t.Odata.SetCell(5, r, "");
  }
}

// A radial-basis model in the table, with the program's own fitting routines, interpolates its
// data at every scale of its input (x = s i, y = i^2, i = 1..10): no observation is merged with
// another for being close in absolute terms, the ridge meets kernel values of order 1, and the
// model predicts between the points as the model of the same data in units of s does (relative
// 1e-9). A kernel matrix singular to working precision is refused with its reason.
TEST_F(ModelFitTest, RadialBasisModelInterpolatesItsDataAtEveryScale) {
  ox::SurrogateRoutines() = saved;
  ox::TDataTable &t = d->Table();
  for (const char *kind : {"rbf", "rbf_gaussian", "rbf_multiquadratic"}) {
    double between = MissingValue;
    for (double scale : {1.0, 1e-12, 1e-9, 1e-7, 1e-3, 1e3, 1e6}) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(scale));
      for (int i = 1; i <= 10; ++i) {
        t.Odata.SetCell(1, i + 1, FloatToStrExact(scale * i));
        t.Odata.SetCell(3, i + 1, FloatToStrExact(static_cast<double>(i * i)));
      }
      Model(5, {std::string("type = ") + kind, "nvars = 1", "datain = A1:A10", "response = C1:C10"});
      TModelMessages msg;
      const Tinput_structure m = Load(5, false, &msg);
      ASSERT_TRUE(msg.Refusals.empty()) << msg.Refusals.front();
      ASSERT_EQ(m.DataIn->size(), 10u);
      for (int i = 1; i <= 10; ++i) EXPECT_NEAR(PredictRbfModel(m, {0, scale * i}, 0), i * i, 1e-6 * i * i) << i;
      const double p = PredictRbfModel(m, {0, scale * 5.5}, 0);
      if (IsMissing(between)) between = p;
      EXPECT_NEAR(p, between, 1e-9 * std::fabs(between));
    }
  }
  Model(5, {"type = rbf_gaussian", "nvars = 1", "datain = A1:A10", "response = C1:C10", "rbf_lambda = -15", "rbf_sigma = 10000",
            "rbf_units = range"});
  TModelMessages msg;
  const Tinput_structure m = Load(5, false, &msg);
  ASSERT_EQ(msg.Refusals.size(), 1u);
  EXPECT_EQ(msg.Refusals[0],
            "Матрицата на ядрото на модела rbf_gaussian е изродена: теглата не могат да бъдат намерени. Променете "
            "rbf_sigma или rbf_lambda");
}

// Each fit has its own stop: a fit neither clears the program's stop flag nor is ended by it (a
// stop of another computation may have left it set), while a stop asked of the computation it
// runs within (the close of its table) ends it at its first step. The workbench's own kriging
// tuner and radial-basis fit on the same data, first with nothing stopped, then with the
// program's flag set, then inside a stopped work of the table.
TEST_F(ModelFitTest, AFitHearsItsOwnStopAndLeavesTheProgramsFlagAlone) {
  ox::SurrogateRoutines() = saved;
  const TDataMatrix x = {{1, 1}, {2, 0}, {4, 0}, {3, 1}, {0, 0.5}, {2.5, 0.25}};
  const TDataMatrix y = {{3}, {4}, {6}, {5}, {1}, {4.5}};
  struct Outcome {
    int steps = 0;
    std::vector<double> tuned, weights;
  };
  auto fit = [&] {
    Outcome o;
    Tinput_structure t;
    saved.InitKrigingModel(x, y, t);
    const std::vector<bool> fixed(t.Vars.size(), false);
    saved.TuneKrigingModel(fixed, 1, t, [&](int, int) { ++o.steps; }, [] { return false; }, 1, 50);
    o.tuned = {t.KrigTheta[1], t.KrigTheta[2], t.KrigP[1], t.KrigP[2], t.KrigLambda};
    Tinput_structure r;
    r.ModelType = "rbf_gaussian";
    r.NVars = 2;
    r.DataIn = x;
    r.Response = y;
    r.RbfLambda = -6;
    r.FitMatrix = TDataMatrix(x.size(), TDataVector(1, 0.0));
    saved.FitRbfModel(r, "rbf_gaussian");
    for (const TDataVector &row : *r.FitMatrix) o.weights.push_back(row[0]);
    o.weights.push_back(r.RbfSigma);
    return o;
  };
  const Outcome free = fit();
  ASSERT_GT(free.steps, 10);
  main->AbortRequested = true;
  const Outcome flagged = fit();
  EXPECT_TRUE(main->AbortRequested);
  EXPECT_EQ(flagged.steps, free.steps);
  EXPECT_EQ(flagged.tuned, free.tuned);
  EXPECT_EQ(flagged.weights, free.weights);
  main->AbortRequested = false;
  // Inside a work of the table that was stopped: the tuning ends at its first step.
  ox::TTableWork work(d->Table());
  d->StopWork();
  ASSERT_TRUE(work.Stopped());
  const Outcome stopped = fit();
  EXPECT_LT(stopped.steps, free.steps);
  EXPECT_FALSE(main->AbortRequested);
}
