// The smoothing pages' model work without the window: the hand-off lines of a Kohonen or
// radial-basis model read back by the model parser as the very model handed on (bounds, nominal
// values, names, direction, coding, levels, mixture and the kind's parameters to the last digit),
// the setting a page keeps over its column's, and the bars' positions of any model value.
#include "modelparser.h"
#include "rbf.h"
#include "smoothing.h"
#include "surfacemodel.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace ox::surface;

namespace {

class Smoothing : public ::testing::Test {
protected:
  // Model texts with decimal commas, as the Bulgarian regional settings write them.
  void SetUp() override {
    saved_ = vcl::DecimalSeparator();
    vcl::SetDecimalSeparator(',');
  }
  void TearDown() override { vcl::SetDecimalSeparator(saved_); }
  char saved_ = '.';
};

// Parses lines as model column A of a grid whose columns E:G hold ten observations.
Tinput_structure Parse(const std::vector<std::string> &lines, std::string &refusal) {
  TMemoryModelGrid g(8, 40);
  g.SetColumn(1, "M1", lines);
  for (int r = 0; r < 10; ++r)
    for (int col = 5; col <= 7; ++col) g.SetCell(col, r + 2, std::to_string(r * col % 7 + col));
  TModelParseContext ctx;
  ctx.LoadModelData = true;
  bool error = false;
  Tinput_structure m;
  TModelMessages parse = ParseModelColumn(ctx, 1, g, error, m);
  if (!error) parse = CheckModel(ctx, m, error);
  refusal = error ? (parse.Refusals.empty() ? std::string("refused") : parse.Refusals.front()) : std::string();
  return m;
}

// The fields that decide what a smoothing model evaluates to.
void ExpectSameModel(const Tinput_structure &a, const Tinput_structure &b) {
  EXPECT_EQ(LowerCaseText(a.ModelType), LowerCaseText(b.ModelType));
  ASSERT_EQ(a.NVars, b.NVars);
  EXPECT_EQ(a.Coded, b.Coded);
  EXPECT_EQ(a.Minimise, b.Minimise);
  EXPECT_EQ(a.DataInText, b.DataInText);
  EXPECT_EQ(a.ResponseText, b.ResponseText);
  for (int i = 1; i <= a.NVars; ++i) {
    SCOPED_TRACE("variable " + std::to_string(i));
    EXPECT_EQ(a.LVars[i], b.LVars[i]);
    EXPECT_EQ(a.Vars[i], b.Vars[i]);
    EXPECT_EQ(a.UVars[i], b.UVars[i]);
    EXPECT_EQ(a.VarNames[i], b.VarNames[i]);
    EXPECT_EQ(a.MeanVars[i], b.MeanVars[i]);
    EXPECT_EQ(a.StdevVars[i], b.StdevVars[i]);
    EXPECT_EQ(a.MixtureFlags[i] == 1, b.MixtureFlags[i] == 1);
    EXPECT_EQ(a.DiscreteLevels[i - 1], b.DiscreteLevels[i - 1]);
  }
  EXPECT_EQ(IsMissing(a.Mixture), IsMissing(b.Mixture));
  if (!IsMissing(a.Mixture)) {
    EXPECT_EQ(a.Mixture, b.Mixture);
  }
  if (IsKohonenModel(a)) {
    EXPECT_EQ(a.Smooth, b.Smooth);
    EXPECT_EQ(a.Neighbours, b.Neighbours);
  } else {
    EXPECT_EQ(a.RbfLambda, b.RbfLambda);
    EXPECT_EQ(a.RbfRangeUnits, b.RbfRangeUnits);
    if (RbfKernelHasSigma(RbfKernel(a.ModelType))) {
      EXPECT_EQ(a.RbfSigma, b.RbfSigma);
    }
  }
}

// Every kind x what a model may carry besides its parameters: the column, read; its parameters set
// as a page sets them (a smoothing between the bar's steps, a width of many digits); handed on; the
// handed lines read again: the same model.
TEST_F(Smoothing, AHandedModelReadsBackAsTheModelHandedOn) {
  struct Case {
    const char *name;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> data = {"nvars = 2", "datain = E1:F10", "response = G1:G10"};
  auto with = [&](const char *type, std::vector<std::string> more) {
    std::vector<std::string> l{std::string("type = ") + type};
    l.insert(l.end(), data.begin(), data.end());
    l.insert(l.end(), more.begin(), more.end());
    return l;
  };
  const Case cases[] = {
      {"kohonen with bounds far from the default box",
       with("kohonen", {"smooth = 2", "neighbours = 6", "lvar1 = 100", "uvar1 = 220", "var1 = 150", "lvar2 = 20",
                        "uvar2 = 40", "varname1 = T", "varname2 = p"})},
      {"kohonen without bounds", with("kohonen", {})},
      {"kohonen maximised, coded by its bounds", with("kohonen", {"minmax = max", "coded = yes", "lvar = -3", "uvar = 5"})},
      {"kohonen standardised", with("kohonen", {"coded = standard", "meanvar1 = 12,5", "stdevvar1 = 0,25",
                                               "meanvar2 = -3", "stdevvar2 = 4"})},
      {"kohonen with a discrete variable", with("kohonen", {"dvar1 = 1;2,5;4", "lvar2 = 0", "uvar2 = 8"})},
      {"kohonen mixture", with("kohonen", {"mixture = 1", "mixvars = 1;2", "lvar = 0,1", "uvar = 0,9"})},
      {"gaussian for the improvement, data units, maximised",
       with("rbf_gaussian_ei", {"rbf_lambda = -6", "rbf_sigma = 25", "rbf_units = data", "minmax = 1",
                                "lvar1 = 100", "uvar1 = 220", "lvar2 = 20", "uvar2 = 40"})},
      {"cubic coded by its bounds", with("rbf_cubic", {"rbf_lambda = -8", "coded = 1", "lvar = 0", "uvar = 10"})},
      {"multiquadric standardised", with("rbf_multiquadratic_mse", {"rbf_lambda = -4", "rbf_sigma = 0,3",
                                                                   "coded = standard", "meanvar1 = 7",
                                                                   "stdevvar1 = 2"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal;
    Tinput_structure m = Parse(c.lines, refusal);
    ASSERT_EQ(refusal, "");
    // What a page sets: values between the bars' steps and of every digit.
    if (IsKohonenModel(m)) {
      m.Smooth = 25.0 / 3;
      m.Neighbours = 9;
    } else {
      m.RbfLambda = -5.123456789012345;
      if (RbfKernelHasSigma(RbfKernel(m.ModelType))) m.RbfSigma = 0.1 + 0.2;
    }
    const std::vector<std::string> handed = IsKohonenModel(m) ? KohonenHandoffLines(m) : RbfHandoffLines(m);
    ASSERT_GT(handed.size(), 2u);
    EXPECT_EQ(handed[0], IsKohonenModel(m) ? "Type = kohonen" : "Type = rbf");
    const Tinput_structure back = Parse(std::vector<std::string>(handed.begin() + 1, handed.end()), refusal);
    ASSERT_EQ(refusal, "");
    ExpectSameModel(m, back);
  }
}

// A page's setting is kept over its column's while the column's own setting lines stay; an edit of
// them is followed.
TEST_F(Smoothing, APageSettingHoldsUntilTheColumnsOwnLinesAreEdited) {
  std::string refusal;
  const std::vector<std::string> column = {"type = rbf_gaussian", "nvars = 2", "datain = E1:F10",
                                           "response = G1:G10", "rbf_lambda = -6", "rbf_sigma = 0,3"};
  Tinput_structure window = Parse(column, refusal);
  ASSERT_EQ(refusal, "");
  TPageSetting page;
  Tinput_structure fresh = Parse(column, refusal);
  EXPECT_EQ(page.Follow(fresh), TPageSetting::TFollow::None);
  EXPECT_EQ(fresh.RbfSigma, 0.3);

  // The page moves the width and the ridge; the column read again (after a data edit) gets them.
  window.RbfSigma = 1.75;
  window.RbfLambda = -4.5;
  window.ModelType = "rbf_multiquadratic";
  page.Keep(window);
  EXPECT_TRUE(page.Kept());
  fresh = Parse(column, refusal);
  fresh.FitMatrix = TDataMatrix(10, TDataVector(1, 0.0));
  EXPECT_EQ(page.Follow(fresh), TPageSetting::TFollow::Kept);
  EXPECT_EQ(fresh.RbfSigma, 1.75);
  EXPECT_EQ(fresh.RbfLambda, -4.5);
  EXPECT_EQ(fresh.ModelType, "rbf_multiquadratic");
  EXPECT_FALSE(fresh.FitMatrix.has_value()) << "the column's fit is no fit of the page's setting";

  // Lines other than the setting's change nothing of that.
  std::vector<std::string> moved = column;
  moved.push_back("lvar1 = -5");
  fresh = Parse(moved, refusal);
  EXPECT_EQ(page.Follow(fresh), TPageSetting::TFollow::Kept);
  EXPECT_EQ(fresh.RbfSigma, 1.75);

  // An edit of each setting line: the window follows the column and keeps nothing of its own.
  for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
           {"rbf_sigma = 0,3", "rbf_sigma = 0,5"},
           {"rbf_lambda = -6", "rbf_lambda = -7"},
           {"type = rbf_gaussian", "type = rbf_invmultiquadratic"},
           {"rbf_lambda = -6", "rbf_units = data"}}) {
    SCOPED_TRACE(to);
    page.Keep(window);
    std::vector<std::string> edited = column;
    std::replace(edited.begin(), edited.end(), from, to);
    fresh = Parse(edited, refusal);
    ASSERT_EQ(refusal, "");
    const Tinput_structure asRead = fresh;
    EXPECT_EQ(page.Follow(fresh), TPageSetting::TFollow::ColumnEdited);
    EXPECT_FALSE(page.Kept());
    EXPECT_EQ(fresh.RbfSigma, asRead.RbfSigma);
    EXPECT_EQ(fresh.ModelType, asRead.ModelType);
    EXPECT_EQ(page.Follow(fresh), TPageSetting::TFollow::None);
  }

  // A Kohonen page alike.
  const std::vector<std::string> kohonen = {"type = kohonen", "nvars = 2", "datain = E1:F10", "response = G1:G10",
                                            "smooth = 2"};
  Tinput_structure map = Parse(kohonen, refusal);
  map.Smooth = 8.2;
  map.Neighbours = 11;
  page.Keep(map);
  fresh = Parse(kohonen, refusal);
  EXPECT_EQ(page.Follow(fresh), TPageSetting::TFollow::Kept);
  EXPECT_EQ(fresh.Smooth, 8.2);
  EXPECT_EQ(fresh.Neighbours, 11);
  std::vector<std::string> edited = kohonen;
  edited.push_back("neighbours = 3");
  fresh = Parse(edited, refusal);
  EXPECT_EQ(page.Follow(fresh), TPageSetting::TFollow::ColumnEdited);
  EXPECT_EQ(fresh.Smooth, 2);
  EXPECT_EQ(fresh.Neighbours, 3);
}

// The refit of a radial-basis model after a page's change: fitted with the parameters it holds,
// its error the cross-validation of them when asked for; without a fit routine a model lacking a
// parameter is left without weights rather than with the old ones.
TEST_F(Smoothing, ARefitUsesTheParametersTheModelHolds) {
  Tinput_structure m;
  m.ModelType = "rbf_gaussian";
  m.NVars = 2;
  TDataMatrix x, y;
  for (int i = 0; i < 9; ++i) {
    x.push_back({(i % 3) / 2.0, (i / 3) / 2.0});
    y.push_back({x.back()[0] + x.back()[1] * x.back()[1]});
  }
  m.DataIn = x;
  m.Response = y;
  m.RbfLambda = -6;
  m.RbfSigma = 0.8;
  const double e = RefitRbfModel(m, {}, true);
  ASSERT_TRUE(m.FitMatrix.has_value());
  EXPECT_EQ(e, RbfModelCrossValidationError(m));
  EXPECT_EQ(m.RbfError, e);
  Tinput_structure moved = m;
  moved.RbfSigma = 1.6;
  EXPECT_TRUE(IsMissing(RefitRbfModel(moved, {}, false)));
  ASSERT_TRUE(moved.FitMatrix.has_value());
  EXPECT_NE(PredictRbfModel(moved, {0, 0.25, 0.75}, 0), PredictRbfModel(m, {0, 0.25, 0.75}, 0));
  // A routine given is the one that fits (and searches what is missing).
  int fits = 0;
  moved.RbfSigma = MissingValue;
  RefitRbfModel(moved, [&fits](Tinput_structure &f, const std::string &kernel) {
    ++fits;
    EXPECT_EQ(kernel, "rbf_gaussian");
    f.RbfSigma = 1;
    FitRbfModel(f);
  }, true);
  EXPECT_EQ(fits, 1);
  EXPECT_TRUE(moved.FitMatrix.has_value());
  // Nothing to fit with: no weights.
  moved.RbfSigma = MissingValue;
  EXPECT_TRUE(IsMissing(RefitRbfModel(moved, {}, true)));
  EXPECT_FALSE(moved.FitMatrix.has_value());
}

// A bar shows a model's value as near as its steps go and widens to hold it; a value below the
// bar's lowest offered position leaves the bar there.
TEST_F(Smoothing, BarsHoldEveryModelValue) {
  struct Case {
    const char *name;
    double value, scale;
    int floor, lo, hi;
    bool placed;
    int position, newLo, newHi;
  } cases[] = {
      {"smoothing within the bar", 1.5, 15, kSmoothBarMin, kSmoothBarMin, kSmoothBarMax, true, 23, 2, 300},
      {"smoothing beyond the bar", 25, 15, kSmoothBarMin, kSmoothBarMin, kSmoothBarMax, true, 375, 2, 375},
      {"smoothing below the first offered step", 0.05, 15, kSmoothBarMin, kSmoothBarMin, kSmoothBarMax, true, 2, 2, 300},
      {"ridge below the bar", -20, 1000, INT_MIN / 2, -15000, 2000, true, -20000, -20000, 2000},
      {"width beyond the bar", 150, 1000, 1, 1, 100000, true, 150000, 1, 150000},
      {"width below the first step", 0.0002, 1000, 1, 1, 100000, true, 1, 1, 100000},
      {"missing", MissingValue, 1000, 1, 1, 100000, false, 0, 1, 100000},
      {"beyond any bar", 1e7, 1000, 1, 1, 100000, false, 0, 1, 100000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int position = 0, lo = c.lo, hi = c.hi;
    EXPECT_EQ(BarPosition(c.value, c.scale, c.floor, position, lo, hi), c.placed);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(lo, c.newLo);
    EXPECT_EQ(hi, c.newHi);
  }
}

} // namespace
