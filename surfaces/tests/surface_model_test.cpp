// The plotted function as the response-surface window sees it: mixture components, the model
// checks, the triangle repair, the description lines, the limit edits and the smoothing models'
// hand-off lines.
#include "smoothing.h"
#include "surfacemodel.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ox::surface;

namespace {

Tinput_structure Mixture3(double total) {
  Tinput_structure m;
  m.NVars = 3;
  m.LVars = {0, 0, 0, 0};
  m.UVars = {0, 1, 1, 1};
  m.MixtureFlags = {0, 1, 1, 1};
  m.Mixture = total;
  return m;
}

class SurfaceModel : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

TEST_F(SurfaceModel, SplitAndChecks) {
  Tinput_structure m = Mixture3(1);
  m.NVars = 5;
  m.MixtureFlags = {0, 1, 1, 1};  // shorter than the variables: extended with zeros
  const TVarSplit s = SplitVariables(m, 5, {0, 0.1, 0.2, 0.3, 7, 8});
  EXPECT_EQ(s.MixtureVars, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(s.IndependentVars, (std::vector<int>{4, 5}));
  EXPECT_EQ(s.MixtureNominals, (TDataVector{0.1, 0.2, 0.3}));
  EXPECT_EQ(m.MixtureFlags.size(), 6u);
  EXPECT_EQ(Check2dModel(s), "");
  EXPECT_EQ(CheckTriModel(s, m), "");
  m.Mixture = MissingValue;
  EXPECT_EQ(CheckTriModel(s, m), "Не е зададена mixture");
  m.DiscreteLevels = {{}, {}, {}, {1, 2, 5}};
  EXPECT_EQ(Check3dModel(s, m, false), "");
  EXPECT_EQ(Check3dModel(s, m, true), "Тримерните диаграми работят само за модели с непрекъснати променливи. \n"
                                      "Изтрийте dvars от описанието на модела и опитайте отново");
  const TVarSplit one = SplitVariables(m, 1, {});
  EXPECT_EQ(Check2dModel(one), "Моделът трябва да има поне 2 линейно независими променливи");
  EXPECT_EQ(Check3dModel(one, m, false), "За този тип графики е необходим модел с поне 2 линейно независими променливи");
  EXPECT_EQ(CheckTriModel(one, m), "Моделът трябва да има поне 3 линейно зависими променливи");
}

TEST_F(SurfaceModel, TriangleRepair) {
  struct Case {
    double total;
    std::vector<double> flags;
    double after;
    std::vector<std::string> messages;
  } cases[] = {
      {MissingValue, {0, 1, 1, 1}, 1, {"Задава се mixture =        1"}},
      {3.5, {0, 1, 1, 1}, 1,
       {"Зададената стойност на mixture не е подходяща за долните и горните граници на смесевите променливи\n"
        "Променя се mixture =        1"}},
      {0.8, {0, 1, 1, 1}, 0.8, {}},
      {1, {0, 0, 0, 0}, 1,
       {"Тъй като не са указани кои променливи са смесеви, се предполага, че всичките са\n"
        "Смесеви променливи могат да се укажат например така: mixvars = 1;2;3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.total);
    Tinput_structure m = Mixture3(c.total);
    m.MixtureFlags = c.flags;
    const auto messages = MakeTriModel(m);
    EXPECT_EQ(messages, c.messages);
    EXPECT_DOUBLE_EQ(m.Mixture, c.after);
    EXPECT_EQ(m.MixtureFlags, (TDataVector{0, 1, 1, 1}));
  }
}

TEST_F(SurfaceModel, DescriptionByType) {
  Tinput_structure r;
  r.ModelType = "Regression";
  r.NVars = 2;
  r.Terms = {{}, {0, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}};
  r.Coefficients = {0, 1.5, -2, 0.25, 3};
  EXPECT_EQ(ModelDescription(r),
            (std::vector<std::string>{"Модел :", "b1 = 1.5", "b12 = -2", "b22 = 0.25", "b0 = 3"}));

  Tinput_structure s;
  s.ModelType = "mean";
  s.ModelName = "m";
  s.NVars = 2;
  s.StatStdevType = "simulation";
  s.StatDistribution = {"", "normal", "uniform"};
  s.StatStdev = {0, 0.5, 0};
  s.StatPercentage = {0, 5, 10};
  s.StatSize = 100;
  EXPECT_EQ(ModelDescription(s),
            (std::vector<std::string>{"Име : m", "Tип: mean", "Стат.тип: simulation", "Разп.1: normal", "Разп.2: uniform",
                                      "Процент2: 10", "StDev1: 0.5", "StDev2: 0", "Size: 100"}));

  Tinput_structure b;
  b.ModelType = "rbf_gaussian_ei";
  b.ModelName = "r";
  b.NVars = 2;
  b.RbfLambda = -3;
  b.RbfSigma = 0.5;
  EXPECT_EQ(ModelDescription(b).back(), "Сигма: 0.5");
  b.ModelType = "rbf_cubic";
  EXPECT_EQ(ModelDescription(b).back(), "Lambda: -3");
  EXPECT_EQ(RbfKernel("RBF_Gaussian_MSE"), "rbf_gaussian");
  EXPECT_FALSE(RbfKernelHasSigma("rbf_cubic"));
  EXPECT_TRUE(RbfKernelHasSigma("rbf_invmultiquadratic"));
}

TEST_F(SurfaceModel, LimitEdits) {
  struct Case {
    const char *lower, *upper;
    bool accepted;
    const char *message;
  } cases[] = {{"1", "2", true, ""},
               {"1,5", "2.5", true, ""},
               {"2", "2", false, "Долната граница трябва да е по-малка от горната"},
               {"3", "2", false, "Долната граница трябва да е по-малка от горната"},
               {"x", "2", false, "Неподходяща стойност"},
               {"1", "", false, "Неподходяща стойност"},
               {"-1234567890", "2", false, "Неподходяща стойност"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " " + c.upper);
    double lo = -7, hi = 7;
    const TLimitEdit r = EditLimits(c.lower, c.upper, lo, hi);
    EXPECT_EQ(r.Accepted, c.accepted);
    EXPECT_EQ(r.Message, c.message);
    if (!c.accepted) {
      EXPECT_EQ(lo, -7);
      EXPECT_EQ(hi, 7);
    }
  }
  double nominal = 4;
  EXPECT_FALSE(EditNominal("abc", nominal).Accepted);
  EXPECT_EQ(nominal, 4);
  EXPECT_TRUE(EditNominal("0,25", nominal).Accepted);
  EXPECT_EQ(nominal, 0.25);
}

TEST_F(SurfaceModel, RbfHandoffLines) {
  Tinput_structure m;
  m.ModelType = "rbf_gaussian_mse";
  m.NVars = 2;
  m.DataInText = "A1:B9";
  m.ResponseText = "C1:C9";
  m.RbfLambda = -2.5;
  m.RbfSigma = 0.75;
  m.LVars = {0, -1, 0};
  m.Vars = {0, 0, 5};
  m.UVars = {0, 1, 10};
  m.VarNames = {"", "a", "b"};
  EXPECT_EQ(RbfHandoffLines(m),
            (std::vector<std::string>{"Type = rbf", "Type = rbf_gaussian_mse", "nvars = 2", "minmax = -1",
                                      "datain = A1:B9", "response = C1:C9", "rbf_lambda = -2.5", "rbf_sigma = 0.75",
                                      "lvar1=-1", "var1=0", "uvar1=1", "varname1=a", "lvar2=0", "var2=5", "uvar2=10",
                                      "varname2=b"}));
  // A model in the data's own units says so whatever its kernel; a maximised one keeps its
  // direction (the expected improvement of the "_ei" kinds depends on it).
  m.ModelType = "rbf_cubic_ei";
  m.RbfRangeUnits = false;
  m.Minimise = false;
  const std::vector<std::string> cubic = RbfHandoffLines(m);
  for (const std::string &line : cubic) EXPECT_EQ(line.find("rbf_sigma"), std::string::npos) << line;
  EXPECT_EQ(std::count(cubic.begin(), cubic.end(), "rbf_units = data"), 1);
  EXPECT_EQ(std::count(cubic.begin(), cubic.end(), "minmax = 1"), 1);
  EXPECT_DOUBLE_EQ(SmoothFromBar(30), 2);
  EXPECT_EQ(vcl::Format("%4.4g", SmoothFromBar(30)), "   2");
}

} // namespace
