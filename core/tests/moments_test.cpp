#include "moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "basicstat.h"
#include "oxmat.h"
#include "oxtest.h"

namespace {

// The count matrix of a CSV "subject,c1,...,ck" as the kernel takes it: row 0 and column 0 unused.
TDataMatrix ReadCounts(const std::string &file) {
  std::ifstream in(oxtest::DataPath(file));
  EXPECT_TRUE(in.is_open()) << file;
  std::string line;
  std::getline(in, line);
  TDataMatrix m;
  while (std::getline(in, line)) {
    TDataVector row{0};
    std::stringstream ss(line);
    std::string item;
    std::getline(ss, item, ',');  // subject number
    while (std::getline(ss, item, ',')) row.push_back(std::stod(item));
    if (m.empty()) m.push_back(TDataVector(row.size(), 0));
    m.push_back(row);
  }
  return m;
}

} // namespace

// Skewness and kurtosis: small cases by hand, the sets of basicstat_sets.csv against SciPy's
// skew(bias=False) and kurtosis(bias=False) (1e-11 relative; offset1000 excluded, see
// BasicStat.AgainstScipyAndR), and constant data, which have no skewness or kurtosis.
TEST(Moments, SkewnessAndKurtosis) {
  EXPECT_NEAR(SampleSkewness({1, 2, 3}), 0, 1e-16);
  EXPECT_NEAR(SampleKurtosis({1, 2, 3, 4}), -1.2, 1e-15);
  EXPECT_EQ(SampleSkewness({1, 2}), MissingValue);
  EXPECT_EQ(SampleSkewness({1}), MissingValue);
  EXPECT_EQ(SampleKurtosis({1, 2, 3}), MissingValue);
  // Constant data: missing, not a huge stand-in value that a report would print as a number.
  EXPECT_EQ(SampleSkewness({5, 5, 5, 5}), MissingValue);
  EXPECT_EQ(SampleKurtosis({5, 5, 5, 5}), MissingValue);

  std::ifstream in(oxtest::DataPath("basicstat_sets.csv"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string item; std::getline(ss, item, ';');) f.push_back(item);
    if (f[0] == "offset1000") continue;
    TDataVector x;
    std::istringstream vs(f[1]);
    for (std::string t; vs >> t;) x.push_back(std::stod(t));
    if (f[2] != "nan") {
      EXPECT_NEAR(SampleSkewness(x), std::stod(f[2]), 1e-11 * std::fabs(std::stod(f[2])) + 1e-14) << f[0];
    }
    if (f[3] != "nan") {
      EXPECT_NEAR(SampleKurtosis(x), std::stod(f[3]), 1e-11 * std::fabs(std::stod(f[3])) + 1e-14) << f[0];
    }
  }
}

// One skewed sample (300 gamma(2) values) shifted by 0, 1e6, 1e9 and 1e12: skewness and kurtosis
// of the shifted Doubles against 50-digit values (data/moments_offsets.csv, made by
// make_moments_offsets.py with mpmath) to 1e-12 relative, by SampleSkewness, SampleKurtosis and
// ComputeBasicStat alike: the deviations are taken about the mean held as a Double plus a
// remainder, so the offset costs no digits (about the extended-precision mean alone, whose
// rounding at 1e12 is 5e-8, the skewness would be off by 1e-5 relative).
TEST(Moments, OffsetDataKeepTheirDigits) {
  std::ifstream in(oxtest::DataPath("moments_offsets.csv"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  std::getline(in, line);
  int sets = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = oxtest::Fields(line);
    TDataVector x;
    std::istringstream vs(f[1]);
    for (std::string t; vs >> t;) x.push_back(std::stod(t));
    ASSERT_EQ(x.size(), 300u);
    const double skew = std::stod(f[2]), kurt = std::stod(f[3]);
    TBasicStat st;
    ComputeBasicStat(x, st);
    EXPECT_NEAR(SampleSkewness(x), skew, 1e-12 * std::fabs(skew)) << "offset " << f[0];
    EXPECT_NEAR(SampleKurtosis(x), kurt, 1e-12 * std::fabs(kurt)) << "offset " << f[0];
    EXPECT_NEAR(st.Skewness, skew, 1e-12 * std::fabs(skew)) << "offset " << f[0];
    EXPECT_NEAR(st.Kurtosis, kurt, 1e-12 * std::fabs(kurt)) << "offset " << f[0];
    ++sets;
  }
  EXPECT_EQ(sets, 4);
}

// Box-Cox: values worked by hand. The transform of X is taken at u = X + |Shift| + 1.
TEST(Moments, BoxCoxValues) {
  struct Case {
    const char *what;
    double got, expected;
  } cases[] = {
      {"ln 1", BoxCoxTransform(0, 0, 0), 0},
      {"(16 - 1)/2", BoxCoxTransform(3, 2, 0), 7.5},
      {"inverse of 7.5", InverseBoxCoxTransform(7.5, 2, 0), 3},
      {"shift", BoxCoxTransform(1, 0.5, -2), (2 - 1) / 0.5},  // u = 1 + 2 + 1 = 4
      // Y = 0 is the image of u = 1: its inverse is -|Shift|, the X that maps to 0.
      {"inverse of 0", InverseBoxCoxTransform(0, 0.5, 2), -2},
      {"inverse of 0, log", InverseBoxCoxTransform(0, 0, 2), -2},
      // |Lambda| < 1e-7 is the logarithm, in both directions.
      {"lambda 5e-8", BoxCoxTransform(std::exp(1.0) - 1, 5e-8, 0), 1},
      {"lambda -5e-8 inverse", InverseBoxCoxTransform(1, -5e-8, 0), std::exp(1.0) - 1},
      // An integral exponent takes a negative base (the platform's power function).
      {"negative base, lambda 2", BoxCoxTransform(-3, 2, 0), (4 - 1) / 2.0},
      // u = 0 with a positive exponent: 0^lambda = 0.
      {"u = 0, lambda 0.5", BoxCoxTransform(-1, 0.5, 0), -2},
      {"inverse to u = 0", InverseBoxCoxTransform(-2, 0.5, 0), -1},
      {"reciprocal", BoxCoxTransform(1, -1, 0), (0.5 - 1) / -1.0},
      {"inverse reciprocal", InverseBoxCoxTransform(0.5, -1, 0), 1},
  };
  for (const Case &c : cases) EXPECT_NEAR(c.got, c.expected, 1e-14) << c.what;
}

// Bases without a power, and missing arguments, give MissingValue.
TEST(Moments, BoxCoxUndefined) {
  const double undefinedCases[] = {
      BoxCoxTransform(-3, 0.5, 0),          // u = -2, fractional exponent
      BoxCoxTransform(-3, 0, 0),            // ln(-2)
      BoxCoxTransform(-1, 0, 0),            // ln 0
      BoxCoxTransform(-1, -1, 0),           // 0 to a negative power
      InverseBoxCoxTransform(-5, 0.3, 0),   // (-0.5)^(1/0.3)
      InverseBoxCoxTransform(1, -1, 0),     // 0^-1
      BoxCoxTransform(MissingValue, 1, 0),  InverseBoxCoxTransform(1, MissingValue, 0),
      BoxCoxTransform(1, 1, std::nan("")),  InverseBoxCoxTransform(1e6, 0, 0),  // e^1e6 overflows
  };
  for (double v : undefinedCases) EXPECT_EQ(v, MissingValue);
}

// The inverse undoes the transform on Box and Cox's survival times (core/tests/data/
// boxcox_poisons.csv) for the exponents a lambda search visits, with and without a shift
// (1e-13 relative: a power and its root in extended precision).
TEST(Moments, BoxCoxRoundTripOnPoisons) {
  std::ifstream in(oxtest::DataPath("boxcox_poisons.csv"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  std::getline(in, line);
  TDataVector times;
  while (std::getline(in, line)) times.push_back(std::stod(line.substr(0, line.find(','))));
  ASSERT_EQ(times.size(), 48u);
  for (double lambda : {-2.0, -1.0, -0.75, -0.5, -1e-8, 0.0, 5e-8, 1.0 / 3, 0.5, 1.0, 2.0, 3.0})
    for (double shift : {0.0, 0.31, -1.5}) {
      for (double y : times) {
        const double t = BoxCoxTransform(y, lambda, shift);
        ASSERT_NE(t, MissingValue) << y << " " << lambda;
        EXPECT_NEAR(InverseBoxCoxTransform(t, lambda, shift), y, 1e-13 * y) << lambda << " " << shift;
      }
    }
}

// Fleiss (1971), 30 subjects x 6 ratings x 5 categories (core/tests/data/fleiss1971_counts.csv).
// Published: kappa 0.430, category kappas 0.245, 0.245, 0.520, 0.471, 0.566 (3 decimals).
// Recomputed to 10 digits in the data set's README (independently of this code, with R): kappa
// 0.4302445201, SE under H0 (Fleiss, Nee and Landis 1979) 0.0243739321, limits at Alpha = 0.05
// 0.382472 and 0.478017, z_j 5.1920, 5.1920, 11.0309, 9.9941, 12.0092, totals 26, 26, 30, 55, 43.
TEST(Moments, FleissKappaPublishedExample) {
  const TDataMatrix counts = ReadCounts("fleiss1971_counts.csv");
  TKappaStatStruct k;
  std::string message = "old";
  ASSERT_EQ(ComputeFleissKappa(counts, k, 0.05, &message), TKappaStatus::Ok);
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(k.Categories, 5);
  EXPECT_EQ(k.Subjects, 30);
  EXPECT_EQ(k.Raters, 6);
  EXPECT_EQ(k.RatingCount, 180);
  EXPECT_EQ(k.PairCount, 900);
  EXPECT_NEAR(k.Kappa, 0.430, 5e-4);
  EXPECT_NEAR(k.Kappa, 0.4302445201, 1e-10);
  EXPECT_NEAR(k.KappaSE, 0.0243739321, 1e-10);
  EXPECT_NEAR(k.KappaLower, 0.382472, 5e-7);
  EXPECT_NEAR(k.KappaUpper, 0.478017, 5e-7);
  EXPECT_NEAR(k.KappaUpper - k.Kappa, 1.959964 * k.KappaSE, 1e-7);
  const double published[] = {0, 0.245, 0.245, 0.520, 0.471, 0.566};
  const double z[] = {0, 5.1920, 5.1920, 11.0309, 9.9941, 12.0092};
  const double totals[] = {0, 26, 26, 30, 55, 43};
  ASSERT_EQ(k.CategoryKappa.size(), 6u);
  for (int j = 1; j <= 5; ++j) {
    EXPECT_NEAR(k.CategoryKappa[j], published[j], 5e-4) << j;
    EXPECT_NEAR(k.CategoryZ[j], z[j], 5e-5) << j;
    EXPECT_EQ(k.CategoryTotals[j], totals[j]) << j;
    EXPECT_NEAR(k.CategoryShare[j], totals[j] / 180, 1e-16) << j;
    // One-sided p-value, against the C library's erfc (an independent implementation), within
    // the system's normal tail accuracy (1e-18 absolute; z = 11 and 12 give tails of 0).
    const double p = 0.5 * std::erfc(k.CategoryZ[j] / std::sqrt(2.0));
    EXPECT_NEAR(k.CategoryP[j], p, 1e-9 * p + 1e-18) << j;
  }
  EXPECT_EQ(k.CategoryKappa[0], 0);
}

// Small cases: perfect agreement, a category nobody chose, one rater, unequal numbers of ratings.
TEST(Moments, FleissKappaEdgeCases) {
  TKappaStatStruct k;
  // Every subject gets both ratings in one category: D_j = 0, every kappa 1.
  ASSERT_EQ(ComputeFleissKappa({{0, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 2, 0}}, k, 0.05), TKappaStatus::Ok);
  EXPECT_NEAR(k.CategoryKappa[1], 1, 1e-15);
  EXPECT_NEAR(k.CategoryKappa[2], 1, 1e-15);
  EXPECT_NEAR(k.Kappa, 1, 1e-15);

  // Category 3 is never chosen: its kappa is missing and adds nothing to the overall kappa.
  const TDataMatrix withEmpty = {{0, 0, 0, 0}, {0, 2, 1, 0}, {0, 0, 3, 0}, {0, 3, 0, 0}, {0, 1, 2, 0}};
  ASSERT_EQ(ComputeFleissKappa(withEmpty, k, 0.05), TKappaStatus::Ok);
  EXPECT_EQ(k.CategoryKappa[3], MissingValue);
  TKappaStatStruct k2;
  ComputeFleissKappa({{0, 0, 0}, {0, 2, 1}, {0, 0, 3}, {0, 3, 0}, {0, 1, 2}}, k2, 0.05);
  EXPECT_NEAR(k.Kappa, k2.Kappa, 1e-15);
  EXPECT_NEAR(k.KappaSE, k2.KappaSE, 1e-15);

  // One rating per subject: no pair of ratings, so no kappa (not a kappa of 0).
  ASSERT_EQ(ComputeFleissKappa({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}}, k, 0.05), TKappaStatus::Ok);
  EXPECT_EQ(k.Kappa, MissingValue);
  EXPECT_EQ(k.KappaSE, MissingValue);
  EXPECT_EQ(k.CategoryKappa[1], MissingValue);

  // Subject 3 has four ratings, the others three: refused, with the subject named.
  std::string message;
  EXPECT_EQ(ComputeFleissKappa({{0, 0, 0}, {0, 2, 1}, {0, 1, 2}, {0, 3, 1}}, k, 0.05, &message),
            TKappaStatus::UnequalRatings);
  EXPECT_EQ(message, "Обект 3 има 4 оценки, а обект 1 има 3. Всеки обект трябва да е оценен от еднакъв брой оценители.");
  EXPECT_EQ(k.Kappa, MissingValue);
  EXPECT_EQ(k.CategoryKappa[1], MissingValue);

  // A short row counts its missing cells as 0 (and here differs in total).
  EXPECT_EQ(ComputeFleissKappa({{0, 0, 0}, {0, 2, 1}, {0, 3}}, k, 0.05), TKappaStatus::Ok);
  EXPECT_EQ(ComputeFleissKappa({{0, 0, 0}, {0, 2, 1}, {0, 2}}, k, 0.05), TKappaStatus::UnequalRatings);

  // No subjects at all.
  EXPECT_EQ(ComputeFleissKappa({{0, 0, 0}}, k, 0.05), TKappaStatus::Ok);
  EXPECT_EQ(k.Subjects, 0);
  EXPECT_EQ(k.Kappa, MissingValue);
  EXPECT_EQ(ComputeFleissKappa({}, k, 0.05), TKappaStatus::Ok);
  EXPECT_EQ(k.Categories, 0);
}
