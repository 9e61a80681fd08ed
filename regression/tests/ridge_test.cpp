// The regression window's ridge ("Регуляризация") at offsets and scales of the data, against
// MASS::lm.ridge (data/r_ridge_reference.txt, made by data/r_ridge_reference.R): a linear model
// and a full quadratic of two inputs at five sites (natural units, kelvin 300 +- 0.5, Unix time
// stamps in seconds, concentrations near 1e-6, a response near 1e6), with the window's default
// factor 1e-6 and with 0.5. The ridge penalises the coefficients of the inputs centred and
// scaled, never the constant, so the fit does not depend on where the data lie: with 1e-6 it is
// least squares to within 1e-5 of the response's spread at every site. The report says what the
// ridge did. With the ridge added to F'F in the user's units, constant included, the kelvin
// fit moved by 13 % of the spread, the time stamps' by a third, and the slopes of the
// concentrations became 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "oxtest.h"
#include "regr_fixture.h"

namespace {

struct RidgeCase {
  double lambda = 0;
  std::vector<double> linearCoef, linearFit, quadraticFit;
};

struct RidgeSite {
  std::string name;
  std::vector<double> x1, x2, y;
  std::vector<RidgeCase> cases;
};

std::vector<double> Values(std::istringstream &ss) {
  std::vector<double> v;
  for (std::string t; ss >> t;) v.push_back(std::stod(t));
  return v;
}

std::vector<RidgeSite> ReadSites() {
  std::vector<RidgeSite> sites;
  std::ifstream in(oxtest::DataPath("r_ridge_reference.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream ss(line);
    std::string key;
    ss >> key;
    if (key == "site") {
      sites.emplace_back();
      ss >> sites.back().name;
    } else if (key == "x1") {
      sites.back().x1 = Values(ss);
    } else if (key == "x2") {
      sites.back().x2 = Values(ss);
    } else if (key == "y") {
      sites.back().y = Values(ss);
    } else if (key == "lambda") {
      sites.back().cases.emplace_back();
      sites.back().cases.back().lambda = Values(ss).at(0);
    } else if (key == "linearcoef") {
      sites.back().cases.back().linearCoef = Values(ss);
    } else if (key == "linearfit") {
      sites.back().cases.back().linearFit = Values(ss);
    } else if (key == "quadraticfit") {
      sites.back().cases.back().quadraticFit = Values(ss);
    }
  }
  return sites;
}

std::string Text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

double Sd(const std::vector<double> &v) {
  long double s = 0, ss = 0;
  for (double x : v) s += x;
  const long double m = s / v.size();
  for (double x : v) ss += (x - m) * (x - m);
  return static_cast<double>(std::sqrt(ss / (v.size() - 1)));
}

TEST(RegrRidge, EqualsLmRidgeAtEveryOffsetAndScale) {
  const std::vector<RidgeSite> sites = ReadSites();
  ASSERT_EQ(sites.size(), 5u);
  for (const RidgeSite &site : sites) {
    SCOPED_TRACE(site.name);
    std::vector<std::string> y, x1, x2;
    for (size_t i = 0; i < site.y.size(); ++i) {
      y.push_back(Text(site.y[i]));
      x1.push_back(Text(site.x1[i]));
      x2.push_back(Text(site.x2[i]));
    }
    const VectorRegrTable t = regrtest::MakeTable({"y", "a", "b"}, {y, x1, x2});
    const double sd = Sd(site.y);
    ASSERT_EQ(site.cases.size(), 2u);
    // Least squares, for the effect of the default factor.
    RegrSettings ls;
    ls.zeroValueDelete = false;
    const RegrRunResult plain = regrtest::Run(t, regrtest::FirstColumnResponse(2), {"b0", "b1", "b2"}, ls);
    ASSERT_EQ(plain.status, RegrStatus::Ok) << plain.message;
    for (const RidgeCase &c : site.cases) {
      SCOPED_TRACE(c.lambda);
      RegrSettings st;
      st.zeroValueDelete = false;
      st.regularization = true;
      st.regularizationFactor = Text(c.lambda);
      struct Model {
        std::vector<std::string> terms;
        const std::vector<double> *fit;
      };
      const Model models[] = {{{"b0", "b1", "b2"}, &c.linearFit},
                              {{"b0", "b1", "b2", "b1,1", "b1,2", "b2,2"}, &c.quadraticFit}};
      for (const Model &m : models) {
        if (m.fit->empty()) continue;  // the quadratic of the time stamps is singular in seconds
        SCOPED_TRACE(m.terms.size());
        const RegrRunResult r = regrtest::Run(t, regrtest::FirstColumnResponse(2), m.terms, st);
        ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
        ASSERT_EQ(r.predicted.size(), m.fit->size());
        for (size_t i = 0; i < m.fit->size(); ++i) EXPECT_NEAR(r.predicted[i], (*m.fit)[i], 1e-8 * sd) << i;
        if (m.terms.size() == 3) {
          for (size_t j = 1; j < 3; ++j)
            EXPECT_NEAR(r.b[j], c.linearCoef[j], 1e-8 * std::fabs(c.linearCoef[j])) << j;
          // The constant to the precision its offset leaves: the prediction at the mean inputs.
          EXPECT_NEAR(r.b[0] + r.b[1] * site.x1[0] + r.b[2] * site.x2[0],
                      c.linearCoef[0] + c.linearCoef[1] * site.x1[0] + c.linearCoef[2] * site.x2[0], 1e-8 * sd);
        }
        // The report says that the ridge is on and what it did, right after its line.
        const auto line = std::find(r.passMessages.begin(), r.passMessages.end(),
                                    "*** Регуляризация с фактор " + st.regularizationFactor);
        ASSERT_NE(line, r.passMessages.end());
        ASSERT_NE(line + 1, r.passMessages.end());
        EXPECT_EQ((line + 1)->rfind("*** Регуляризацията е приложена към центрираните и мащабирани входни "
                                    "променливи, без свободния член: прогнозите се отличават от тези на метода на "
                                    "най-малките квадрати с до ",
                                    0),
                  0u)
            << *(line + 1);
        if (c.lambda < 1e-3 && m.terms.size() == 3) {
          for (size_t i = 0; i < r.predicted.size(); ++i) {
            EXPECT_NEAR(r.predicted[i], plain.predicted[i], 1e-5 * sd) << i;
          }
        }
      }
    }
  }
}

namespace {

struct FarRidgeCase {
  double lambda = 0;
  std::map<std::string, std::vector<double>> fits;  // model name -> fitted values
};

struct FarRidgeSite {
  std::string offset;
  std::vector<double> x, y;
  std::vector<FarRidgeCase> cases;
};

std::vector<FarRidgeSite> ReadFarSites() {
  std::vector<FarRidgeSite> sites;
  std::ifstream in(oxtest::DataPath("r_ridge_far_reference.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream ss(line);
    std::string key;
    ss >> key;
    if (key == "site") {
      sites.emplace_back();
      ss >> sites.back().offset;
    } else if (key == "x") {
      sites.back().x = Values(ss);
    } else if (key == "y") {
      sites.back().y = Values(ss);
    } else if (key == "lambda") {
      sites.back().cases.emplace_back();
      sites.back().cases.back().lambda = Values(ss).at(0);
    } else if (key == "fit") {
      std::string model;
      ss >> model;
      sites.back().cases.back().fits[model] = Values(ss);
    }
  }
  return sites;
}

} // namespace

// Polynomials of one input far from 0 against its spread (x = offset + u, u in [-1, 1], at the
// offsets 0, 10^4 and 10^5), with the ridge, against MASS::lm.ridge on the coded input
// (data/r_ridge_far_reference.txt, made by data/r_ridge_far_reference.R): the cubic, the quadratic
// and a cubic without its square term, whose span is no polynomial of its own terms in the coded
// input (its penalised normal equations solved in R on a basis of that span). The predictions
// agree to 1e-9 of the response's spread, and the report gives no verdict of computational errors
// for a ridge whose residuals are not orthogonal to its fit by design. The ridge added in the cubes'
// own columns was 0.75 % of sd(y) off at 10^4 and refused as singular at 10^5 with the advice to use
// the regularisation that was on; its sums of squares were judged "неточни ... поради
// мултиколинеарност" at every effective factor.
TEST(RegrRidge, PolynomialsFarFromZeroEqualLmRidge) {
  const std::vector<FarRidgeSite> sites = ReadFarSites();
  ASSERT_EQ(sites.size(), 3u);
  const std::map<std::string, std::vector<std::string>> models = {{"cubic", {"b0", "b1", "b1,1", "b1,1,1"}},
                                                                  {"quadratic", {"b0", "b1", "b1,1"}},
                                                                  {"gapped", {"b0", "b1", "b1,1,1"}}};
  for (const FarRidgeSite &site : sites) {
    SCOPED_TRACE("offset " + site.offset);
    std::vector<std::string> y, x;
    for (size_t i = 0; i < site.y.size(); ++i) {
      y.push_back(Text(site.y[i]));
      x.push_back(Text(site.x[i]));
    }
    const VectorRegrTable t = regrtest::MakeTable({"y", "x"}, {y, x});
    const auto [lo, hi] = std::minmax_element(site.y.begin(), site.y.end());
    const double spread = *hi - *lo;
    ASSERT_EQ(site.cases.size(), 2u);
    for (const FarRidgeCase &c : site.cases) {
      SCOPED_TRACE(c.lambda);
      RegrSettings st;
      st.zeroValueDelete = false;
      st.regularization = true;
      st.regularizationFactor = Text(c.lambda);
      st.calcSeqSS = true;
      ASSERT_EQ(c.fits.size(), models.size());
      for (const auto &[name, fit] : c.fits) {
        SCOPED_TRACE(name);
        const RegrRunResult r = regrtest::Run(t, regrtest::FirstColumnResponse(1), models.at(name), st);
        ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
        ASSERT_EQ(r.predicted.size(), fit.size());
        for (size_t i = 0; i < fit.size(); ++i) EXPECT_NEAR(r.predicted[i], fit[i], 1e-9 * spread) << i;
        EXPECT_FALSE(r.sumsBad) << r.delta;
        EXPECT_FALSE(r.sumsNotice) << r.delta;
        // The sequential sums of the sub-models add up to what the model explains.
        long double seq = 0;
        for (double v : r.seqSS) seq += v;
        EXPECT_EQ(r.seqSS.size(), models.at(name).size() - 1);
        EXPECT_NEAR(static_cast<double>(seq), r.sst - r.sse, 1e-6 * r.sst);
      }
    }
  }
}

// A model that is singular whatever the ridge (a term twice) is refused without the advice to use
// the regularisation when it is on; without it the advice stands.
TEST(RegrRidge, SingularModelIsNotAdvisedTheRidgeItHas) {
  std::vector<std::string> y, x;
  for (int i = 0; i < 12; ++i) {
    y.push_back(Text(1 + 0.5 * i + 0.1 * std::sin(i)));
    x.push_back(Text(i));
  }
  const VectorRegrTable t = regrtest::MakeTable({"y", "x"}, {y, x});
  const std::string advice = " или използвайте регуляризация.";
  for (const bool ridge : {false, true}) {
    SCOPED_TRACE(ridge);
    RegrSettings st;
    st.zeroValueDelete = false;
    st.regularization = ridge;
    st.regularizationFactor = ridge ? "0.5" : "0";
    const RegrRunResult r = regrtest::Run(t, regrtest::FirstColumnResponse(1), {"b0", "b1", "b1"}, st);
    ASSERT_EQ(r.status, RegrStatus::Singular);
    EXPECT_EQ(r.message.find("*** Информационната матрица на модела е особена"), 0u) << r.message;
    EXPECT_EQ(r.message.size() >= advice.size() && r.message.compare(r.message.size() - advice.size(), advice.size(), advice) == 0,
              !ridge)
        << r.message;
  }
}

// The penalty is that of the inputs, not of their units: a quadratic with an interaction fitted with
// a strong ridge gives the same predictions with the inputs shifted and scaled by generated amounts.
TEST(RegrRidge, SameFitForAnyOffsetAndScaleOfTheInputs) {
  const int n = 25;
  std::vector<double> u1(n), u2(n), y0(n);
  for (int i = 0; i < n; ++i) {
    u1[i] = std::sin(1.3 * i + 0.2);
    u2[i] = std::cos(0.7 * i * i + 0.5);
    y0[i] = 2 + u1[i] - 3 * u2[i] + 0.6 * u1[i] * u1[i] - 0.4 * u1[i] * u2[i] + 0.05 * std::sin(17.0 * i);
  }
  const struct {
    double offset1, scale1, offset2, scale2;
  } sites[] = {{0, 1, 0, 1}, {500, 0.01, -40, 3}, {1e5, 7, 2.5e3, 0.2}, {-3, 1e-4, 8e-6, 1e-7}, {0.5, 1e3, 1e4, 50}};
  std::vector<double> reference;
  for (const auto &s : sites) {
    SCOPED_TRACE(s.offset1);
    std::vector<std::string> y, x1, x2;
    for (int i = 0; i < n; ++i) {
      y.push_back(Text(y0[i]));
      x1.push_back(Text(s.offset1 + s.scale1 * u1[i]));
      x2.push_back(Text(s.offset2 + s.scale2 * u2[i]));
    }
    const VectorRegrTable t = regrtest::MakeTable({"y", "a", "b"}, {y, x1, x2});
    RegrSettings st;
    st.zeroValueDelete = false;
    st.regularization = true;
    st.regularizationFactor = "0.3";
    const RegrRunResult r =
        regrtest::Run(t, regrtest::FirstColumnResponse(2), {"b0", "b1", "b2", "b1,1", "b1,2", "b2,2"}, st);
    ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
    if (reference.empty()) reference = r.predicted;
    ASSERT_EQ(r.predicted.size(), reference.size());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(r.predicted[i], reference[i], 1e-9) << i;
  }
}

} // namespace
