#include "anova.h"

#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

using oxtest::Lre;

an2 Record(const std::vector<double> &y, const TStringSMatrix &texts, const TMaskVector &select = {}) {
  an2 a;
  a.Y = y;
  a.LevelTexts = texts;
  a.InterSelect = select;
  return a;
}

an2 Analyse(const an2 &a) {
  an2 r;
  EXPECT_TRUE(AnalyzeVariance(a, r));
  return r;
}

// --- NIST StRD one-way analysis of variance (data/nist_anova.txt, made by nist_anova_fixture.py) ---

struct NistSet {
  std::string name;
  std::vector<double> cert;   // dfB SSB MSB F dfW SSW MSW R2
  std::vector<double> exact;  // SSB MSB F SSW MSW R2 of the Double data in exact arithmetic
  an2 input;
};

std::vector<NistSet> ReadNist() {
  std::ifstream in(oxtest::DataPath("nist_anova.txt"));
  EXPECT_TRUE(in.good());
  std::vector<NistSet> sets;
  std::string line;
  auto add = [&](const std::string &t, const std::string &v) {
    sets.back().input.Y.push_back(std::stod(v));
    sets.back().input.LevelTexts.push_back({t});
  };
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "set") {
      sets.emplace_back();
      s >> sets.back().name;
    } else if (tag == "cert" || tag == "exact") {
      double v;
      auto &to = tag == "cert" ? sets.back().cert : sets.back().exact;
      while (s >> v) to.push_back(v);
    } else if (tag == "obs") {
      std::string t, v;
      s >> t >> v;
      add(t, v);
    } else if (tag == "pattern") {
      std::string t, first, a, b;
      int pairs = 0;
      s >> t >> first >> a >> b >> pairs;
      add(t, first);
      for (int k = 0; k < pairs; ++k) add(t, a), add(t, b);
    }
  }
  return sets;
}

// Certified values: NIST StRD. Tolerance: at least 9 correct digits (LRE) of the between and within
// sums of squares and mean squares, F and R-squared, on every set whose data Doubles can hold
// closely enough. SmLs07-09 carry 13 constant leading digits: as Doubles their observations are
// already off by up to 6e-5 against spreads of 0.1, so even exact arithmetic on them reaches only
// about 4 digits (the "exact" line of the fixture); there the analysis must agree with that exact
// analysis of the Double data to 11 digits and with the certified values to 3.5. Every set must
// agree with its exact analysis to 11 digits, and its sums of squares to the last bit or so: the
// method loses nothing to offsets or to the length of the columns.
TEST(AnalyzeVariance, NistStrdOneWaySets) {
  const auto sets = ReadNist();
  ASSERT_EQ(sets.size(), 11u);
  for (const auto &set : sets) {
    SCOPED_TRACE(set.name);
    ASSERT_EQ(set.cert.size(), 8u);
    ASSERT_EQ(set.exact.size(), 6u);
    const an2 r = Analyse(set.input);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Messages, "");
    EXPECT_EQ(r.DfLevels, static_cast<int>(set.cert[0]));
    EXPECT_EQ(r.DfResidual, static_cast<int>(set.cert[4]));
    const double got[6] = {r.SSLevels, r.MSLevels, r.F, r.Qr, r.Sr, r.SSLevels / r.SSTotal};
    const double cert[6] = {set.cert[1], set.cert[2], set.cert[3], set.cert[5], set.cert[6], set.cert[7]};
    const bool thirteenDigits = set.name == "SmLs07" || set.name == "SmLs08" || set.name == "SmLs09";
    const char *what[6] = {"SS between", "MS between", "F", "SS within", "MS within", "R2"};
    for (int i = 0; i < 6; ++i) {
      EXPECT_GE(Lre(got[i], cert[i]), thirteenDigits ? 3.5 : 9.0) << what[i] << " " << got[i];
      EXPECT_GE(Lre(got[i], set.exact[static_cast<size_t>(i)]), 11.0) << what[i] << " " << got[i];
    }
    // The sums of squares themselves within a unit in the last place of the exact ones.
    for (int i : {0, 3}) {
      const double exact = set.exact[static_cast<size_t>(i)];
      EXPECT_LE(std::fabs(got[i] - exact), std::nextafter(exact, INFINITY) - exact) << what[i] << " " << got[i];
    }
  }
}

// --- Several factors against R (data/r_anova.txt, made by r_anova.R) ---

struct RSet {
  std::string name;
  an2 input;
  std::map<std::string, std::vector<double>> sources;  // name -> df SS MS F
  std::vector<double> lackOfFit, pureError;            // df SS
  TMaskVector select, skipped;                         // InterSelect given, InterSkipped expected
};

std::vector<RSet> ReadR(const std::string &file = "r_anova.txt") {
  std::ifstream in(oxtest::DataPath(file));
  EXPECT_TRUE(in.good());
  std::vector<RSet> sets;
  std::string line;
  int factors = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "set") {
      sets.emplace_back();
      s >> sets.back().name;
    } else if (tag == "factors") {
      s >> factors;
    } else if (tag == "row") {
      std::string y;
      s >> y;
      TStringsVector texts(static_cast<size_t>(factors));
      for (auto &t : texts) s >> t;
      sets.back().input.Y.push_back(std::stod(y));
      sets.back().input.LevelTexts.push_back(texts);
    } else if (tag == "source") {
      std::string name, v;
      s >> name;
      auto &to = sets.back().sources[name];
      while (s >> v) to.push_back(v == "NA" ? 0.0 : std::stod(v));
    } else if (tag == "select" || tag == "skipped") {
      int v;
      auto &to = tag == "select" ? sets.back().select : sets.back().skipped;
      while (s >> v) to.push_back(v);
    } else if (tag == "lackoffit" || tag == "pureerror") {
      double v;
      auto &to = tag == "lackoffit" ? sets.back().lackOfFit : sets.back().pureError;
      while (s >> v) to.push_back(v);
    }
  }
  return sets;
}

// Every source of R's table against the record (relative 1e-10, R prints 17 digits): the main
// effects, the interactions of the pairs in the model (selected and estimable; the others have
// no sum of squares) and the residual.
void ExpectSourcesOfR(const an2 &r, const RSet &set) {
  const size_t k = set.input.LevelTexts[0].size();
  auto expectSource = [&](const std::string &name, int df, double ss, double ms, double f) {
    const auto it = set.sources.find(name);
    ASSERT_NE(it, set.sources.end()) << name;
    EXPECT_EQ(df, static_cast<int>(it->second[0])) << name;
    EXPECT_REL(ss, it->second[1], 1e-10) << name;
    EXPECT_REL(ms, it->second[2], 1e-10) << name;
    EXPECT_REL(f, it->second[3], 1e-10) << name;
  };
  for (size_t f = 0; f < k; ++f)
    expectSource(std::to_string(f + 1), r.DfFactor[f], r.SSFactor[f], r.MSFactor[f], r.FFactor[f]);
  size_t p = 0;
  for (size_t i = 0; i < k; ++i)
    for (size_t j = i + 1; j < k; ++j, ++p) {
      if (r.InterSelect[p] != 1 || r.InterSkipped[p] == 1) {
        EXPECT_EQ(r.SSInter[p], 0.0);
        // A pair that cannot be estimated is a term R's model leaves out: no degrees of freedom.
        if (r.InterSkipped[p] == 1) {
          EXPECT_EQ(r.DfInter[p], 0) << i + 1 << ":" << j + 1;
        }
        continue;
      }
      expectSource(std::to_string(i + 1) + ":" + std::to_string(j + 1), r.DfInter[p], r.SSInter[p], r.MSInter[p],
                   r.FInter[p]);
    }
  const auto &res = set.sources.at("residual");
  EXPECT_EQ(r.DfResidual, static_cast<int>(res[0]));
  EXPECT_REL(r.Qr, res[1], 1e-10);
  EXPECT_REL(r.Sr, res[2], 1e-10);
}

// Expected: R anova(lm(y ~ main effects + all two-factor interactions)) of warpbreaks,
// ToothGrowth and npk (balanced, so the sequential sums of squares are the ones computed here);
// npk's lack of fit and pure error are the three-factor term and the residual of the saturated
// model. Relative tolerance 1e-10 (R prints 17 digits).
TEST(AnalyzeVariance, TwoFactorInteractionsMatchR) {
  const auto sets = ReadR();
  ASSERT_EQ(sets.size(), 3u);
  for (const auto &set : sets) {
    SCOPED_TRACE(set.name);
    an2 a = set.input;
    const size_t k = a.LevelTexts[0].size(), pairs = k * (k - 1) / 2;
    a.InterSelect.assign(pairs, 1);
    const an2 r = Analyse(a);
    EXPECT_EQ(r.Status, 0) << r.Messages;
    ExpectSourcesOfR(r, set);
    if (!set.lackOfFit.empty()) {
      EXPECT_EQ(r.DfLackOfFit, static_cast<int>(set.lackOfFit[0]));
      EXPECT_REL(r.SSLackOfFit, set.lackOfFit[1], 1e-10);
      EXPECT_EQ(r.DfPureError, static_cast<int>(set.pureError[0]));
      EXPECT_REL(r.SSPureError, set.pureError[1], 1e-10);
    }
  }
}

// Designs that are not complete balanced crossings (empty factor combinations, unequal
// replication, a Latin square, a half fraction, three factors with an empty cell): the sums of
// squares are sequential and the degrees of freedom the ranks of the terms' columns. Expected:
// R anova(lm(y ~ main effects + the estimable selected interactions)), made by
// data/r_anova_unbalanced.R; a term R leaves out (its columns add nothing) has 0 degrees of
// freedom here and its pair is marked as not estimable. Relative tolerance 1e-10 (R prints 17
// digits). The two-factor designs with an empty cell and equal replication raise no message.
TEST(AnalyzeVariance, UnbalancedDesignsMatchR) {
  const auto sets = ReadR("r_anova_unbalanced.txt");
  ASSERT_EQ(sets.size(), 10u);
  for (const auto &set : sets) {
    SCOPED_TRACE(set.name);
    an2 a = set.input;
    a.InterSelect = set.select;
    const an2 r = Analyse(a);
    EXPECT_EQ(r.InterSkipped, set.skipped);
    if (set.name.rfind("empty", 0) == 0 || set.name.rfind("twoempty", 0) == 0) {
      EXPECT_EQ(r.Status, 0) << r.Messages;
      EXPECT_EQ(r.Messages, "");
    }
    ExpectSourcesOfR(r, set);
  }
}

// A non-orthogonal design whose model has more coefficients than the sequential analysis takes
// (40 x 40 levels with their interaction, one combination empty): no sums of squares, and a
// message that names the empty combination.
TEST(AnalyzeVariance, TooLargeNonOrthogonalDesignIsRefused) {
  an2 a;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) {
      if (i == 0 && j == 1) continue;
      for (int rep = 0; rep < 2; ++rep) {
        a.Y.push_back(i + 0.5 * j + 0.01 * rep);
        a.LevelTexts.push_back({"a" + std::to_string(100 + i), "b" + std::to_string(100 + j)});
      }
    }
  a.InterSelect = {1};
  const an2 r = Analyse(a);
  EXPECT_EQ(r.Status, -2);
  EXPECT_NE(r.Messages.find("Code: AN15"), std::string::npos) << r.Messages;
  EXPECT_NE(r.Messages.find("x1 = a100, x2 = b101"), std::string::npos) << r.Messages;
  EXPECT_EQ(r.SSFactor[1], MissingValue);
  EXPECT_EQ(r.SSInter[0], MissingValue);
  EXPECT_EQ(r.Qr, MissingValue);
}

// --- Hand-worked cases ---

// Levels "b", "a", "b", "a" with 1, 2, 3, 4: means 2 (b) and 3 (a), grand mean 2.5.
TEST(AnalyzeVariance, OneWayByHand) {
  const an2 r = Analyse(Record({1, 2, 3, 4}, {{"b"}, {"a"}, {"b"}, {"a"}}));
  EXPECT_EQ(r.OneFactor, -1);
  EXPECT_EQ(r.LevelNames, (TStringSMatrix{{"b"}, {"a"}}));
  EXPECT_NEAR(r.SSTotal, 5.0, 1e-14);
  EXPECT_NEAR(r.SSLevels, 1.0, 1e-14);
  EXPECT_NEAR(r.Qr, 4.0, 1e-14);
  EXPECT_EQ(r.DfResidual, 2);
  EXPECT_NEAR(r.Sr, 2.0, 1e-14);
  EXPECT_NEAR(r.F, 0.5, 1e-14);
  EXPECT_EQ(r.LevelMeans, (TDataMatrix{{2.0}, {3.0}}));
  EXPECT_EQ(r.LevelVariances, (TDataMatrix{{2.0}, {2.0}}));
  EXPECT_EQ(AnovaCellValues(r), (TDataMatrix{{1, 3}, {2, 4}}));
  EXPECT_EQ(r.Status, 0);
}

// Level texts of every length the coding treats apart (empty, up to 7, 8, 9 to 15 bytes, 16 and
// more, Cyrillic UTF-8, texts alike in their first 8 or 15 bytes), 300 of them in a shuffled
// order of first occurrence (so the code table grows several times, and the levels outgrow one
// byte per observation): levels in order of first
// occurrence, each with its observations in input order; sums of squares against the grouping of
// the observations by a std::map of the texts (long double, two passes).
TEST(AnalyzeVariance, OneWayLevelTextsOfEveryLength) {
  std::vector<std::string> texts = {"", "a", "1234567", "12345678", "123456789", "12345678x",
                                    "123456789012345", "123456789012346", "1234567890123456",
                                    "1234567890123457", "Ниво", "Ниво с дълго име едно", "Ниво с дълго име две"};
  for (int i = 0; texts.size() < 300; ++i) texts.push_back((i % 3 == 0 ? "стойност " : "L") + std::to_string(i * 7919 % 1000));
  an2 a;
  std::vector<std::string> firstSeen;
  std::map<std::string, std::vector<double>> groups;
  for (int i = 0; i < 3000; ++i) {
    const std::string &t = texts[static_cast<size_t>((i * 37 + i / 300) % 300)];
    const double y = 1e6 + std::sin(i) + static_cast<double>(t.size());
    if (groups.find(t) == groups.end()) firstSeen.push_back(t);
    groups[t].push_back(y);
    a.Y.push_back(y);
    a.LevelTexts.push_back({t});
  }
  const an2 r = Analyse(a);
  ASSERT_EQ(r.LevelCount, static_cast<int>(firstSeen.size()));
  const TDataMatrix cells = AnovaCellValues(r), levels = AnovaLevelValues(r, 0);
  ASSERT_EQ(cells.size(), firstSeen.size());
  ASSERT_EQ(levels.size(), firstSeen.size());
  long double total = 0;
  for (double y : a.Y) total += y;
  const long double grand = total / a.Y.size();
  long double between = 0, within = 0;
  for (size_t l = 0; l < firstSeen.size(); ++l) {
    const std::vector<double> &v = groups[firstSeen[l]];
    EXPECT_EQ(r.LevelNames[l][0], firstSeen[l]) << l;
    EXPECT_EQ(cells[l], v) << l;
    EXPECT_EQ(levels[l], v) << l;
    EXPECT_EQ(r.LevelSizes[l], static_cast<int>(v.size()));
    long double sum = 0;
    for (double y : v) sum += y;
    const long double mean = sum / v.size();
    for (double y : v) within += (y - mean) * (y - mean);
    between += v.size() * (mean - grand) * (mean - grand);
    EXPECT_NEAR(r.LevelMeans[l][0], static_cast<double>(mean), 1e-9) << l;
  }
  EXPECT_REL(r.SSLevels, static_cast<double>(between), 1e-12);
  EXPECT_REL(r.Qr, static_cast<double>(within), 1e-12);
  EXPECT_REL(r.SSTotal, static_cast<double>(between + within), 1e-12);
}

// Long one-way columns, which the analysis takes a block of rows at a time, against two passes
// in long double over each level's observations (grand and level means first, then the squared
// deviations): levels in rotation and in long runs across the blocks, offset data, and a level
// whose first observation lies 1e8 away from the rest (its deviations cancel only about the mean).
TEST(AnalyzeVariance, OneWayLongColumnsAgainstTwoPasses) {
  struct Case {
    const char *name;
    int n, levels;
    bool runs;          // level i / (n / levels) instead of i % levels
    double offset;
    double firstOutlier;  // added to the first observation of level 0
  };
  const Case table[] = {
      {"rotation", 10000, 7, false, 0.0, 0.0},
      {"runs across blocks", 10000, 3, true, 0.0, 0.0},
      {"offset 1e9", 9000, 5, false, 1e9, 0.0},
      {"outlier first", 7000, 4, true, 100.0, 1e8},
  };
  for (const Case &t : table) {
    SCOPED_TRACE(t.name);
    an2 a;
    std::vector<std::vector<double>> groups(static_cast<size_t>(t.levels));
    for (int i = 0; i < t.n; ++i) {
      const int l = t.runs ? i / (t.n / t.levels) % t.levels : i % t.levels;
      double y = t.offset + 0.25 * l + std::sin(0.37 * i);
      if (i == 0) y += t.firstOutlier;
      groups[static_cast<size_t>(l)].push_back(y);
      a.Y.push_back(y);
      a.LevelTexts.push_back({"L" + std::to_string(l)});
    }
    const an2 r = Analyse(a);
    // The reference works on the deviations from one observation, so that the offset costs it no
    // digits either.
    const long double c = a.Y[1];
    long double total = 0;
    for (double y : a.Y) total += y - c;
    const long double grand = total / a.Y.size();
    long double between = 0, within = 0;
    for (size_t l = 0; l < groups.size(); ++l) {
      const std::vector<double> &v = groups[l];
      long double sum = 0;
      for (double y : v) sum += y - c;
      const long double mean = sum / v.size();
      long double sq = 0;
      for (double y : v) sq += (y - c - mean) * (y - c - mean);
      within += sq;
      between += v.size() * (mean - grand) * (mean - grand);
      EXPECT_NEAR(r.LevelMeans[l][0], static_cast<double>(c + mean), 1e-15 * std::fabs(c + mean) + 1e-15 * std::sqrt(sq / v.size())) << l;
      EXPECT_REL(r.LevelVariances[l][0], static_cast<double>(sq / (v.size() - 1)), 1e-12) << l;
    }
    EXPECT_REL(r.SSLevels, static_cast<double>(between), 1e-12);
    EXPECT_REL(r.Qr, static_cast<double>(within), 1e-12);
    EXPECT_REL(r.SSTotal, static_cast<double>(between + within), 1e-12);
  }
}

// The calling thread (and the helpers it starts) restricted to the first `count` processors it
// may use, restored when it goes out of scope; the analysis starts one helper fewer than them.
class ScopedProcessors {
public:
  explicit ScopedProcessors(int count) {
#if defined(__linux__)
    saved_ = sched_getaffinity(0, sizeof old_, &old_) == 0;
    if (!saved_) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < count; ++c)
      if (CPU_ISSET(c, &old_)) CPU_SET(c, &set), ++taken;
    sched_setaffinity(0, sizeof set, &set);
#else
    (void)count;
#endif
  }
  ~ScopedProcessors() {
#if defined(__linux__)
    if (saved_) sched_setaffinity(0, sizeof old_, &old_);
#endif
  }
  ScopedProcessors(const ScopedProcessors &) = delete;
  ScopedProcessors &operator=(const ScopedProcessors &) = delete;

private:
#if defined(__linux__)
  cpu_set_t old_;
  bool saved_ = false;
#endif
};

// The within-level and between-level sums of squares of one-way columns to the last bit or so of
// the exact sums of the stored Doubles. Every observation lies in [1024, 2048), so it is an integer
// multiple of 2^-42, and so is its deviation from 1536: the exact within sums come from integer
// sums of those multiples k (Sum k^2 - (Sum k)^2 / n per level, in 128-bit integers), the between
// sums from the level means of k (in long double, whose rounding lies far below a Double's),
// independently of the pass and its blocks. The
// cases: a level whose first observation lies 2 to 3 standard deviations out (the first block's
// centre), two long levels in runs, many levels shuffled (the levels listed as
// the rows meet them), spreads from 1e-5 to 1; each analysed with the codes handed over and with
// the texts coded in the call by the calling thread alone, with one helper and with two.
TEST(AnalyzeVariance, OneWaySumsAgreeWithExactSumsOfTheStoredDoubles) {
  struct Case {
    const char *name;
    size_t n, levels;
    bool runs;            // level i * levels / n instead of a random one
    double sigma;         // spread of each level
    double firstOutlier;  // the first observation of each level this many sigma from its centre
  };
  const Case table[] = {
      {"outlier first, one block", 2000, 2, true, 0.1, 2.6},
      {"outlier first, shuffled", 15000, 3, false, 0.1, 2.5},
      {"outlier first, offset data", 60000, 20, false, 1e-5, 2.3},
      {"two levels of 550000 rows", 1100000, 2, true, 1e-4, 0.0},
      {"many levels", 120000, 300, false, 0.5, 0.0},
      {"runs across blocks", 140000, 7, true, 1.0, 1.5},
  };
  std::mt19937_64 gen(1729);
  for (const Case &t : table) {
    SCOPED_TRACE(t.name);
    std::normal_distribution<double> noise(0.0, t.sigma);
    std::uniform_int_distribution<size_t> anyLevel(0, t.levels - 1);
    an2 a;
    auto coding = std::make_shared<TLevelCoding>();
    std::vector<size_t> count(t.levels, 0), codeOf(t.levels, SIZE_MAX);
    std::vector<__int128> sum(t.levels, 0), sq(t.levels, 0);
    for (size_t i = 0; i < t.n; ++i) {
      const size_t l = t.runs ? i * t.levels / t.n : anyLevel(gen);
      const double centre = 1536.0 + 0.3 * t.sigma * static_cast<double>(l % 5);
      const double y = count[l] == 0 && t.firstOutlier != 0 ? centre + t.firstOutlier * t.sigma : centre + noise(gen);
      ASSERT_TRUE(y >= 1024.0 && y < 2048.0);
      a.Y.push_back(y);
      a.LevelTexts.push_back({"L" + std::to_string(l)});
      if (codeOf[l] == SIZE_MAX) {
        codeOf[l] = coding->names.size();
        coding->names.push_back("L" + std::to_string(l));
      }
      coding->code.push_back(static_cast<uint32_t>(codeOf[l]));
      const __int128 k = static_cast<__int128>(std::ldexp(y - 1536.0, 42));  // exact
      ++count[l];
      sum[l] += k;
      sq[l] += k * k;
    }
    long double within = 0, total = 0, grand = 0;
    for (size_t l = 0; l < t.levels; ++l) {
      if (count[l] == 0) continue;
      const __int128 n = static_cast<__int128>(count[l]);
      const __int128 q = sum[l] * sum[l] / n, rest = sum[l] * sum[l] - q * n;
      within += static_cast<long double>(sq[l] - q) - static_cast<long double>(rest) / static_cast<long double>(n);
      total += static_cast<long double>(sum[l]);
    }
    grand = total / static_cast<long double>(t.n);
    long double between = 0;
    for (size_t l = 0; l < t.levels; ++l) {
      if (count[l] == 0) continue;
      const long double d = static_cast<long double>(sum[l]) / static_cast<long double>(count[l]) - grand;
      between += static_cast<long double>(count[l]) * d * d;
    }
    const double exactWithin = static_cast<double>(std::ldexp(within, -84));
    const double exactBetween = static_cast<double>(std::ldexp(between, -84));
    struct Path {
      const char *name;
      bool coded;
      int processors;
    };
    const Path paths[] = {{"codes handed over", true, 1},
                          {"texts, calling thread alone", false, 1},
                          {"texts, one helper", false, 2},
                          {"texts, two helpers", false, 3}};
    for (const Path &p : paths) {
      SCOPED_TRACE(p.name);
      ScopedProcessors limit(p.processors);
      a.LevelCoding = p.coded ? coding : nullptr;
      an2 r;
      ASSERT_TRUE(AnalyzeVariance(a, r));
      EXPECT_LE(std::fabs(r.Qr - exactWithin), std::nextafter(exactWithin, INFINITY) - exactWithin)
          << r.Qr << " exact " << exactWithin;
      EXPECT_LE(std::fabs(r.SSLevels - exactBetween), 2 * (std::nextafter(exactBetween, INFINITY) - exactBetween))
          << r.SSLevels << " exact " << exactBetween;
    }
  }
}

// The one-way figures of r are those of s to the last bit (the same pass over the same codes gives
// the same rounding), and so are the observations by cell and by level.
void ExpectSameOneWay(const an2 &r, const an2 &s) {
  EXPECT_EQ(r.LevelNames, s.LevelNames);
  EXPECT_EQ(r.LevelSizes, s.LevelSizes);
  EXPECT_EQ(r.LevelMeans, s.LevelMeans);
  EXPECT_EQ(r.LevelVariances, s.LevelVariances);
  EXPECT_EQ(r.SSLevels, s.SSLevels);
  EXPECT_EQ(r.Qr, s.Qr);
  EXPECT_EQ(r.SSTotal, s.SSTotal);
  EXPECT_EQ(r.F, s.F);
  EXPECT_EQ(r.Messages, s.Messages);
  EXPECT_EQ(AnovaCellValues(r), AnovaCellValues(s));
  EXPECT_EQ(AnovaLevelValues(r, 0), AnovaLevelValues(s, 0));
}

// The one-way analysis codes its level texts once and leaves the coding in the result; handed
// back with the same texts it is read instead of them (the same coding comes back, not a new one)
// and every figure is the one the texts give. A coding that does not fit the texts (too short,
// levels not in order of first occurrence, a code beyond the names, names without rows) is not
// used: the texts are coded again and the figures are still theirs. The observations by level
// come from the coding too. Several factors leave no coding.
TEST(AnalyzeVariance, OneWayLevelCodingKeptWhileTheTextsAreUnchanged) {
  an2 a;
  const std::string levels[] = {"b", "a", "дълго име на ниво 17", "c", "", "ниво с доста дълго име, 2", "x y"};
  for (int i = 0; i < 7000; ++i) {
    const int l = (i < 3000 ? i % 7 : (i / 500) % 7);
    a.Y.push_back(1e5 + 0.5 * l + std::sin(0.11 * i));
    a.LevelTexts.push_back({levels[l] == "" ? "пусто" : levels[l]});
  }
  const an2 fresh = Analyse(a);
  ASSERT_TRUE(fresh.LevelCoding);
  const TLevelCoding &coding = *fresh.LevelCoding;
  ASSERT_EQ(coding.code.size(), a.Y.size());
  ASSERT_EQ(coding.names.size(), 7u);
  for (size_t i = 0; i < a.Y.size(); ++i) ASSERT_EQ(coding.names[coding.code[i]], a.LevelTexts[i][0]) << i;
  auto expectSame = [&](const an2 &r) { ExpectSameOneWay(r, fresh); };
  an2 again = a;
  again.LevelCoding = fresh.LevelCoding;
  const an2 kept = Analyse(again);
  EXPECT_EQ(kept.LevelCoding.get(), fresh.LevelCoding.get());
  expectSame(kept);

  auto altered = [&](auto change) {
    auto c = std::make_shared<TLevelCoding>(coding);
    change(*c);
    return std::shared_ptr<const TLevelCoding>(std::move(c));
  };
  const std::pair<const char *, std::shared_ptr<const TLevelCoding>> bad[] = {
      {"one code short", altered([](TLevelCoding &c) { c.code.pop_back(); })},
      {"not in order of first occurrence", altered([](TLevelCoding &c) { std::swap(c.code[0], c.code[1]); })},
      {"a code beyond the names", altered([](TLevelCoding &c) { c.code[4000] = 7; })},
      {"a name without rows", altered([](TLevelCoding &c) { c.names.push_back("z"); })},
  };
  for (const auto &[what, c] : bad) {
    SCOPED_TRACE(what);
    an2 in = a;
    in.LevelCoding = c;
    const an2 r = Analyse(in);
    ASSERT_TRUE(r.LevelCoding);
    EXPECT_NE(r.LevelCoding.get(), c.get());
    EXPECT_EQ(r.LevelCoding->code, coding.code);
    expectSame(r);
  }

  an2 two = Record({1, 2, 3, 4}, {{"a", "x"}, {"a", "y"}, {"b", "x"}, {"b", "y"}});
  two.LevelCoding = fresh.LevelCoding;
  EXPECT_FALSE(Analyse(two).LevelCoding);
}

struct MessageCase {
  const char *name;
  an2 input;
  std::string messages;
  int status;
};

// Diagnostics: lines in the documented order; the most severe status of the raised conditions
// wins (a -2 is not hidden by a later -1).
TEST(AnalyzeVariance, DiagnosticsAndStatus) {
  an2 single = Record({1, 2, 3}, {{"a"}, {"a"}, {"a"}});
  single.MSLevels = 7.0;
  const TStringSMatrix twoByTwoTexts = {{"1", "1"}, {"1", "1"}, {"1", "2"}, {"1", "2"},
                                        {"2", "1"}, {"2", "1"}, {"2", "2"}};
  const MessageCase cases[] = {
      {"one level", single, "Code: AN1 - Зададено е само едно ниво на фактора\n", -2},
      {"one observation per level", Record({1, 2, 3}, {{"a"}, {"b"}, {"c"}}),
       "Code: AN2 - Има само по едно наблюдение за всички нива\n", -2},
      {"zero residual", Record({1, 1, 2, 2}, {{"a"}, {"a"}, {"b"}, {"b"}}), "Code: ANN2 - an.Sr=0\n", -1},
      {"unequal replication, single observation, selected pair",
       Record({1, 2, 3, 4, 5, 6, 7}, twoByTwoTexts, {1}),
       "Code: AN3 - Броя повторения за различните комбинации е различен\n"
       "Code: AN11 - Поради липса на повторни опити взаимодействията между факторите не могат да бъдат "
       "изчислени  r=1\n"
       "Code: AN13 - Поради недостатъчно опити или некоректно зададен план взаимодействията между фактори "
       "  x1 <-> x2 не могат да бъдат изчислени\n",
       -2},
      {"factor with one level", Record({1, 2, 3, 4}, {{"a", "x"}, {"a", "x"}, {"b", "x"}, {"b", "x"}}),
       "Code: AN5 - зададено е само едно ниво за фактор х2\nCode: AN6 - зададено е само едно ниво за фактор х2\n", -2},
      {"half fraction, three factors",
       Record({1, 2, 3, 4, 5, 6, 7, 9},
              {{"-", "-", "+"}, {"-", "-", "+"}, {"+", "-", "-"}, {"+", "-", "-"},
               {"-", "+", "-"}, {"-", "+", "-"}, {"+", "+", "+"}, {"+", "+", "+"}}),
       "Code: AN10 - Поради недостатъчно опити взаимодействията между факторите не могат да бъдат изчислени "
       "n-1<=SumVef\n",
       -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const an2 r = Analyse(c.input);
    EXPECT_EQ(r.Messages, c.messages);
    EXPECT_EQ(r.Status, c.status);
  }
  EXPECT_EQ(Analyse(single).MSLevels, 7.0);  // kept as it came in
  const an2 skipped = Analyse(Record({1, 2, 3, 4, 5, 6, 7}, twoByTwoTexts, {1}));
  EXPECT_EQ(skipped.InterSkipped, (TMaskVector{1}));
  EXPECT_EQ(skipped.DfInter, (TMaskVector{0}));
}

// 2 x 2 with two observations per cell (cell means 1.5, 3.5, 5.5, 7.5 by hand): no message, the
// residual has 8 - 4 degrees of freedom, and lack of fit (0 degrees of freedom) is not computed.
TEST(AnalyzeVariance, BalancedTwoByTwo) {
  an2 a = Record({1, 2, 3, 4, 5, 6, 7, 8},
                 {{"1", "1"}, {"1", "1"}, {"1", "2"}, {"1", "2"}, {"2", "1"}, {"2", "1"}, {"2", "2"}, {"2", "2"}}, {1});
  a.DfLackOfFit = -99;
  const an2 r = Analyse(a);
  EXPECT_EQ(r.Messages, "");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.DfResidual, 4);
  EXPECT_EQ(r.DfLackOfFit, -99);
  EXPECT_EQ(r.CellCount, 4);
  EXPECT_NEAR(r.SSFactor[0], 32.0, 1e-13);  // 8 x 2^2
  EXPECT_NEAR(r.SSFactor[1], 8.0, 1e-13);   // 8 x 1^2
  EXPECT_NEAR(r.SSInter[0], 0.0, 1e-13);
  EXPECT_NEAR(r.Qr, 2.0, 1e-13);            // 4 cells x 0.5
  EXPECT_NEAR(r.InterMeans[0][1][0], 3.5, 1e-14);
  EXPECT_NEAR(r.InterMeans[1][0][0], 5.5, 1e-14);
  EXPECT_NEAR(r.InterMeans2[1][0][0], 5.5, 1e-14);  // every cell exists: InterMeans2 equals InterMeans
  EXPECT_EQ(r.LevelSizeMatrix, (TMaskMatrix{{4, 4}, {4, 4}}));
}

// 2 x 2 with the cell (2, 2) empty and the interaction selected: its column adds nothing to the
// main effects, so the pair is not estimated and has no degrees of freedom (R's anova(lm(y ~ A * B))
// leaves the term out); the residual keeps 6 - 3.
TEST(AnalyzeVariance, PairWithoutRankHasNoDegreesOfFreedom) {
  const an2 r = Analyse(Record({1, 2, 3, 4, 5, 6}, {{"1", "1"}, {"1", "1"}, {"1", "2"}, {"1", "2"}, {"2", "1"}, {"2", "1"}}, {1}));
  EXPECT_EQ(r.InterSkipped, (TMaskVector{1}));
  EXPECT_EQ(r.DfInter, (TMaskVector{0}));
  EXPECT_EQ(r.SSInter, (TDataVector{0.0}));
  EXPECT_EQ(r.DfFactor, (TMaskVector{1, 1}));
  EXPECT_EQ(r.DfResidual, 3);
  EXPECT_NEAR(r.Qr, 1.5, 1e-13);  // three cells of two values one apart
  EXPECT_EQ(r.Status, -1);
  EXPECT_NE(r.Messages.find("Code: AN13"), std::string::npos) << r.Messages;
}

// Every reason for which a selected pair is skipped leaves it without degrees of freedom, as the
// pair left out for lack of rank above: unequal replication (3 x 2 levels, DfInter would be 2),
// one run per combination (3 x 3, would be 4), texts of factor 2 repeating factor 1's (3 x 3, would
// be 4); the residual's degrees of freedom are n - 1 less the main effects'. An estimable pair
// beside a skipped one keeps (levels - 1)(levels - 1).
TEST(AnalyzeVariance, SkippedPairsHaveNoDegreesOfFreedom) {
  struct Case {
    const char *name;
    an2 input;
    TMaskVector skipped, dfInter;
  };
  auto crossed = [](int la, int lb, const std::vector<int> &reps, bool sameTexts) {
    an2 a;
    int cell = 0, i = 0;
    for (int x = 0; x < la; ++x)
      for (int z = 0; z < lb; ++z, ++cell)
        for (int rep = 0; rep < reps[static_cast<size_t>(cell) % reps.size()]; ++rep, ++i) {
          a.Y.push_back(1 + x + 0.5 * z + 0.25 * x * z + 0.125 * std::sin(i));
          a.LevelTexts.push_back({std::to_string(x), std::to_string(sameTexts ? x : z)});
        }
    a.InterSelect = {1};
    return a;
  };
  an2 threeFactors = crossed(3, 2, {2}, false);
  for (size_t i = 0; i < threeFactors.Y.size(); ++i) threeFactors.LevelTexts[i].push_back(std::to_string(i % 3 == 0));
  threeFactors.InterSelect = {1, 1, 1};
  const Case cases[] = {
      {"unequal replication", crossed(3, 2, {2, 3}, false), {1}, {0}},
      {"one run per combination", crossed(3, 3, {1}, false), {1}, {0}},
      {"repeated texts", crossed(3, 3, {2}, true), {1}, {0}},
      {"three factors, pairs with the third unequal", threeFactors, {0, 1, 1}, {2, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const an2 r = Analyse(c.input);
    EXPECT_EQ(r.InterSkipped, c.skipped);
    EXPECT_EQ(r.DfInter, c.dfInter);
    int sumVef = 0;
    for (int df : r.DfFactor) sumVef += df;
    for (size_t p = 0; p < r.DfInter.size(); ++p)
      if (r.InterSelect[p] == 1) sumVef += r.DfInter[p];
    EXPECT_EQ(r.DfResidual, r.N - 1 - sumVef);
  }
}

// Factor 2 repeats factor 1's texts: the pair cannot be estimated.
TEST(AnalyzeVariance, RepeatedFactorIsSkipped) {
  const an2 r = Analyse(Record({1, 2, 3, 4}, {{"a", "a"}, {"a", "a"}, {"b", "b"}, {"b", "b"}}, {0}));
  EXPECT_EQ(r.InterSkipped, (TMaskVector{1}));
  EXPECT_EQ(r.Status, -1);  // AN12
}

// Readings near 100000.00x: the sums of squares of the Doubles equal those of the same readings
// less 100000 (computed from the decimal deviations) to 1e-6 relative; raw sums of squares would
// cancel every digit (sum of y^2 is about 1.6e11, the spread about 1e-5).
TEST(AnalyzeVariance, OffsetDataKeepTheirDigits) {
  const double dev[] = {0.0011, 0.0013, 0.0012, 0.0021, 0.0024, 0.0022, 0.0031, 0.0035, 0.0030,
                        0.0012, 0.0016, 0.0014, 0.0020, 0.0026, 0.0023, 0.0032, 0.0033, 0.0036};
  an2 offset, small;
  for (int i = 0; i < 18; ++i) {
    const TStringsVector texts = {std::to_string(i / 3 % 3), std::to_string(i / 9)};
    offset.Y.push_back(100000.0 + dev[i]);
    small.Y.push_back(dev[i]);
    offset.LevelTexts.push_back(texts);
    small.LevelTexts.push_back(texts);
  }
  offset.InterSelect = small.InterSelect = {1};
  const an2 ro = Analyse(offset), rs = Analyse(small);
  EXPECT_REL(ro.SSTotal, rs.SSTotal, 1e-6);
  EXPECT_REL(ro.SSFactor[0], rs.SSFactor[0], 1e-6);
  EXPECT_REL(ro.SSFactor[1], rs.SSFactor[1], 1e-6);
  EXPECT_REL(ro.Qr, rs.Qr, 1e-6);
  EXPECT_NEAR(ro.SSInter[0], rs.SSInter[0], 1e-6 * rs.SSTotal);
  EXPECT_REL(ro.LevelVariances[0][0], rs.LevelVariances[0][0], 1e-5);
  EXPECT_GT(rs.SSTotal, 1e-6);
}

// Level names are ordered by their code page 1251 bytes: "b" (0x62) < "ё" (0xB8) < "№" (0xB9)
// < "я" (0xFF); ordered by UTF-8 bytes "я" would come before "ё" and "№".
TEST(AnalyzeVariance, LevelsSortedByCodePage1251) {
  const an2 r = Analyse(Record({1, 2, 3, 4, 5, 6, 7, 8},
                               {{"я", "1"}, {"ё", "1"}, {"b", "1"}, {"№", "1"},
                                {"я", "2"}, {"ё", "2"}, {"b", "2"}, {"№", "2"}}));
  ASSERT_EQ(r.LevelNames.size(), 4u);
  EXPECT_EQ(r.LevelNames[0][0], "b");
  EXPECT_EQ(r.LevelNames[1][0], "ё");
  EXPECT_EQ(r.LevelNames[2][0], "№");
  EXPECT_EQ(r.LevelNames[3][0], "я");
  EXPECT_EQ(r.LevelNames[0][1], "1");
  EXPECT_EQ(r.LevelNames[2][1], "");
  EXPECT_NEAR(r.LevelMeans[3][0], 3.0, 1e-14);  // "я": 1 and 5
  // Observations by level in the order of the level names, by cell in order of first occurrence.
  EXPECT_EQ(AnovaLevelValues(r, 0), (TDataMatrix{{3, 7}, {2, 6}, {4, 8}, {1, 5}}));
  EXPECT_EQ(AnovaLevelValues(r, 1), (TDataMatrix{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_EQ(AnovaCellValues(r), (TDataMatrix{{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}));
  EXPECT_TRUE(AnovaLevelValues(r, 2).empty());
}

// Cells of two factors with repeats, in order of first occurrence; texts that differ only where
// one ends and the next begins ("ab" + "c" and "a" + "bc") are different cells. A record without
// its inputs gives nothing.
TEST(AnalyzeVariance, CellValuesGroupTheRowsOfEachCell) {
  an2 r = Analyse(Record({1, 2, 3, 4, 5, 6}, {{"ab", "c"}, {"a", "bc"}, {"ab", "c"}, {"a", "bc"}, {"a", "c"}, {"a", "c"}}));
  EXPECT_EQ(r.CellLevels, (TStringSMatrix{{"ab", "c"}, {"a", "bc"}, {"a", "c"}}));
  EXPECT_EQ(AnovaCellValues(r), (TDataMatrix{{1, 3}, {2, 4}, {5, 6}}));
  EXPECT_EQ(AnovaLevelValues(r, 0), (TDataMatrix{{2, 4, 5, 6}, {1, 3}}));
  r.LevelTexts.clear();
  EXPECT_TRUE(AnovaCellValues(r).empty());
  EXPECT_TRUE(AnovaLevelValues(r, 0).empty());
}

// A result record passed in again with the interaction no longer selected reports no interaction.
TEST(AnalyzeVariance, ReusedRecordCarriesNoStaleInteraction) {
  an2 a = Record({1, 2, 3, 4, 5, 6, 7, 9},
                 {{"1", "1"}, {"1", "1"}, {"1", "2"}, {"1", "2"}, {"2", "1"}, {"2", "1"}, {"2", "2"}, {"2", "2"}}, {1});
  an2 r = Analyse(a);
  ASSERT_GT(r.SSInter[0], 0.1);
  r.InterSelect = {0};
  const an2 again = Analyse(r);
  EXPECT_EQ(again.SSInter[0], 0.0);
  EXPECT_EQ(again.MSInter[0], 0.0);
  EXPECT_EQ(again.FInter[0], 0.0);
  EXPECT_EQ(again.DfResidual, 5);
}

// --- Coding of long columns of level texts (in chunks of rows, on several threads) ---

// The levels of a column numbered in order of first occurrence, written apart from the analysis:
// a sorted map from text to number.
struct ReferenceCoding {
  std::vector<uint32_t> code;
  TStringsVector names;
};
ReferenceCoding CodeByMap(const TStringSMatrix &texts) {
  ReferenceCoding c;
  std::map<std::string, uint32_t> number;
  for (const TStringsVector &row : texts) {
    const auto [it, added] = number.try_emplace(row[0], static_cast<uint32_t>(c.names.size()));
    if (added) c.names.push_back(row[0]);
    c.code.push_back(it->second);
  }
  return c;
}

// Texts that the coding must keep apart although they are alike: empty, differing only in case, in
// an embedded NUL or in the last byte of a four-byte UTF-8 sequence (a UTF-16 surrogate pair), long
// texts with a common prefix longer than the 16 bytes a short text is keyed by, texts of 15, 16 and
// 17 bytes, two 15-byte texts whose keys hash alike (the second solved for the multiplicative
// hash of a short text's two words: w0' K1 = w0 K1 ^ w1 K2 ^ w1' K2 mod 2^64), and two 32-byte texts
// whose hashes are equal (a long text's hash mixes each pair of words by one multiplication of the
// first word XOR a constant by the second XOR another: a first word equal to that constant makes the
// pair's product 0 whatever the second word).
TStringsVector AlikeTexts() {
  TStringsVector t = {"", std::string(1, '\0'), std::string("a\0", 2), "a", "A", "ниво", "НИВО", "Ниво",
                      "\xF0\x9D\x94\xB8", "\xF0\x9D\x94\xB9", "x\xF0\x9D\x94\xB8", "123456789012345", "1234567890123456",
                      "12345678901234567", "уровень с длинным общим началом 1", "уровень с длинным общим началом 2",
                      "уровень с длинным общим началом 1 "};
  const uint64_t k1 = 0x9E3779B97F4A7C15ULL, k2 = 0xC2B2AE3D27D4EB4FULL;
  uint64_t inverse = k1;  // Newton's iteration for the inverse of the odd k1 modulo 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - k1 * inverse;
  const std::string a = "abcdefghijklmno";
  uint64_t w0, w1 = 0, w1b = 0;
  std::memcpy(&w0, a.data(), 8);
  std::memcpy(&w1, a.data() + 8, 7);
  std::memcpy(&w1b, "ABCDEFG", 7);
  const uint64_t w0b = inverse * ((w0 * k1) ^ (w1 * k2) ^ (w1b * k2));
  std::string b(15, '\0');
  std::memcpy(b.data(), &w0b, 8);
  std::memcpy(b.data() + 8, &w1b, 7);
  t.push_back(a);
  t.push_back(b);
  const uint64_t pairConstant = 0xA0761D6478BD642FULL;
  for (const char *second : {"12345678", "87654321"}) {
    std::string c(32, 'z');
    std::memcpy(c.data(), &pairConstant, 8);
    std::memcpy(c.data() + 8, second, 8);
    t.push_back(c);
  }
  return t;
}

// The per-level rows of a one-way result (built side by side for many levels) against the
// reference coding of its texts and the observations y: one row per level, in the coding's order,
// with the level's name, size, mean (to 1e-12 relative) and a variance that is 0 for a level of one
// observation, and the spare rows zero.
void ExpectOneWayLevelRows(const an2 &r, const ReferenceCoding &ref, const TDataVector &y) {
  const size_t m = ref.names.size();
  std::vector<int32_t> size(m, 0);
  std::vector<long double> sum(m, 0.0L);
  for (size_t i = 0; i < ref.code.size(); ++i) {
    ++size[ref.code[i]];
    sum[ref.code[i]] += y[i];
  }
  ASSERT_EQ(r.LevelCount, static_cast<int32_t>(m));
  EXPECT_EQ(r.LevelSizes, size);
  for (const TStringSMatrix *texts : {&r.LevelNames, &r.CellLevels}) {
    ASSERT_EQ(texts->size(), m);
    for (size_t l = 0; l < m; ++l) ASSERT_EQ((*texts)[l], TStringsVector{ref.names[l]}) << "level " << l;
  }
  ASSERT_EQ(r.LevelSizeMatrix.size(), m);
  for (size_t l = 0; l < m; ++l) ASSERT_EQ(r.LevelSizeMatrix[l], TMaskVector{size[l]}) << "level " << l;
  for (const TDataMatrix *values : {&r.LevelMeans, &r.LevelVariances, &r.LevelSpare1, &r.LevelSpare2, &r.LevelLow, &r.LevelHigh}) {
    ASSERT_EQ(values->size(), m);
    for (size_t l = 0; l < m; ++l) ASSERT_EQ((*values)[l].size(), 1u) << "level " << l;
  }
  for (const TDataMatrix *spare : {&r.LevelSpare1, &r.LevelSpare2, &r.LevelLow, &r.LevelHigh})
    for (size_t l = 0; l < m; ++l) ASSERT_EQ((*spare)[l][0], 0.0) << "level " << l;
  for (size_t l = 0; l < m; ++l) {
    const double mean = static_cast<double>(sum[l] / size[l]);
    ASSERT_NEAR(r.LevelMeans[l][0], mean, 1e-12 * std::fabs(mean)) << "level " << l;
    ASSERT_GE(r.LevelVariances[l][0], 0.0) << "level " << l;
    if (size[l] < 2) {
      ASSERT_EQ(r.LevelVariances[l][0], 0.0) << "level " << l;
    }
  }
}

// The orders of the levels of a column's rows: in rotation (row i has level i mod m); in runs of
// 1 to 5000 rows of a level drawn at random; each row's drawn at random; each row's drawn at random
// from the first 1 + i m / n levels (growing: levels met for the first time all along the column,
// each in some chunk after the first).
enum Order { kRotation, kRuns, kShuffled, kGrowing };
std::vector<size_t> LevelsInOrder(size_t n, size_t levels, Order order, std::mt19937_64 &gen) {
  std::vector<size_t> out;
  std::uniform_int_distribution<size_t> anyLevel(0, levels - 1), runLength(1, 5000);
  size_t level = 0, run = 0;
  for (size_t i = 0; i < n; ++i) {
    if (order == kRotation) {
      level = i % levels;
    } else if (order == kShuffled) {
      level = anyLevel(gen);
    } else if (order == kGrowing) {
      level = std::uniform_int_distribution<size_t>(0, i * levels / n)(gen);
    } else if (run-- == 0) {
      level = anyLevel(gen);
      run = runLength(gen);
    }
    out.push_back(level);
  }
  return out;
}

// Columns of every size around the rows the analysis codes at a time (2048-row blocks, 4096-row
// chunks, one helper thread per 131072 rows), with 1 to 10^5 levels in rotation, in runs, shuffled
// and growing, and the alike texts among them: the coding of the texts in the call is the first-
// occurrence coding of the reference, the result's rows of the levels are the reference's, and
// every figure of the analysis is the one the same analysis gives when the reference codes are
// handed to it (the sequential pass over the codes).
TEST(AnalyzeVariance, OneWayTextsCodedInTheCallAsInOrderOfFirstOccurrence) {
  struct Case {
    size_t n, levels;
    Order order;
    bool alike;              // the alike texts among the levels
    bool longNames = false;  // the other names long and alike in their first 26 bytes
  };
  const Case table[] = {
      {1, 1, kRotation, false},        {2047, 2, kShuffled, true},        {2049, 10, kRuns, true},
      {32767, 10, kRotation, false},   {32769, 1000, kShuffled, true},    {65536, 2, kRuns, false},
      {131071, 10, kShuffled, true},   {131072, 10, kRotation, false},    {131073, 1, kRuns, false},
      {262144 + 7, 1000, kRuns, true}, {300000, 100000, kShuffled, true}, {300000, 10, kRotation, true},
      {200000, 3, kShuffled, false},   {140000, 30, kRotation, true, true}, {300000, 20000, kShuffled, true, true},
      {300000, 3000, kGrowing, true},  {270000, 40000, kGrowing, true, true},
  };
  const TStringsVector alike = AlikeTexts();
  std::mt19937_64 gen(20261216);
  for (const Case &t : table) {
    SCOPED_TRACE("rows " + std::to_string(t.n) + ", levels " + std::to_string(t.levels) + ", order " +
                 std::to_string(t.order) + (t.alike ? ", alike texts" : "") + (t.longNames ? ", long names" : ""));
    TStringsVector names;
    for (size_t l = 0; l < t.levels; ++l)
      names.push_back(t.alike && l < alike.size() ? alike[l]
                                                  : (t.longNames ? "Партида номер " : "L") + std::to_string(l * 7919 % 1000003));
    std::shuffle(names.begin(), names.end(), gen);
    std::normal_distribution<double> noise(0.0, 1.0);
    an2 a;
    for (const size_t level : LevelsInOrder(t.n, t.levels, t.order, gen)) {
      a.Y.push_back(1e4 + 0.25 * static_cast<double>(level % 13) + noise(gen));
      a.LevelTexts.push_back({names[level]});
    }
    const ReferenceCoding ref = CodeByMap(a.LevelTexts);

    an2 r;
    ASSERT_TRUE(AnalyzeVariance(a, r));
    ASSERT_TRUE(r.LevelCoding);
    EXPECT_EQ(r.LevelCoding->names, ref.names);
    ASSERT_EQ(r.LevelCoding->code.size(), ref.code.size());
    EXPECT_TRUE(std::equal(ref.code.begin(), ref.code.end(), r.LevelCoding->code.begin()));
    ExpectOneWayLevelRows(r, ref, a.Y);

    an2 coded = std::move(a), s;  // a is not read again
    auto given = std::make_shared<TLevelCoding>();
    given->code.assign(ref.code.begin(), ref.code.end());
    given->names = ref.names;
    coded.LevelCoding = given;
    ASSERT_TRUE(AnalyzeVariance(coded, s));
    ASSERT_EQ(s.LevelCoding.get(), given.get());  // the codes were read, not made again
    ExpectSameOneWay(r, s);
    // The observations by level, from codes the analysis makes again from the texts.
    an2 uncoded = std::move(r);  // r is not read again
    uncoded.LevelCoding.reset();
    EXPECT_EQ(AnovaLevelValues(uncoded, 0), AnovaLevelValues(s, 0));
  }
}

// The hand-off between the threads that code a column in chunks, on columns of a few rows to a few
// thousand cut into chunks of 1 row up to a few thousand, with 1 to 12 helpers (more helpers than
// chunks too): levels met first in chunk 0 only, in the helpers' chunks (growing, shuffled over
// more levels than chunk 0 holds), alike texts among them. The coding is the reference's however
// the chunks went to the threads (each case coded several times, as they go differently each
// time); a column with an empty row, in the first chunk, in a later one or last, has none.
TEST(AnalyzeVariance, LevelTextsCodedInChunksOnSeveralThreadsAsInOrderOfFirstOccurrence) {
  struct Case {
    size_t n, levels;
    Order order;
    size_t chunkRows, helpers;
  };
  const Case table[] = {
      {1, 1, kRotation, 1, 4},        {2, 2, kRotation, 1, 12},      {10, 3, kShuffled, 1, 8},
      {40, 40, kRotation, 1, 6},      {200, 30, kGrowing, 1, 3},     {200, 200, kShuffled, 3, 12},
      {1000, 50, kGrowing, 7, 1},     {1000, 600, kGrowing, 16, 2},  {3000, 400, kRuns, 5, 5},
      {5000, 300, kGrowing, 64, 8},   {5000, 2000, kShuffled, 9, 7}, {20000, 2000, kShuffled, 1024, 3},
      {20000, 10, kRotation, 999, 1}, {30000, 5000, kGrowing, 4096, 7}, {4097, 4097, kRotation, 16, 5},
  };
  const TStringsVector alike = AlikeTexts();
  std::mt19937_64 gen(20261218);
  for (const Case &t : table) {
    SCOPED_TRACE("rows " + std::to_string(t.n) + ", levels " + std::to_string(t.levels) + ", order " +
                 std::to_string(t.order) + ", chunks of " + std::to_string(t.chunkRows) + ", helpers " +
                 std::to_string(t.helpers));
    TStringsVector names;
    for (size_t l = 0; l < t.levels; ++l)
      names.push_back(l < alike.size() ? alike[l] : (l % 2 ? "Партида номер " : "L") + std::to_string(l));
    std::shuffle(names.begin(), names.end(), gen);
    TStringSMatrix texts;
    for (const size_t level : LevelsInOrder(t.n, t.levels, t.order, gen)) texts.push_back({names[level]});
    const ReferenceCoding ref = CodeByMap(texts);
    for (int round = 0; round < 4; ++round) {
      const std::shared_ptr<const TLevelCoding> coding = CodeLevelTextsInChunks(texts, t.chunkRows, t.helpers);
      ASSERT_TRUE(coding);
      ASSERT_EQ(coding->names, ref.names);
      ASSERT_EQ(coding->code.size(), ref.code.size());
      ASSERT_TRUE(std::equal(ref.code.begin(), ref.code.end(), coding->code.begin()));
    }
    for (const size_t at : {size_t{0}, t.n / 2, t.n - 1}) {
      TStringSMatrix withEmpty = texts;
      withEmpty[at].clear();
      EXPECT_FALSE(CodeLevelTextsInChunks(withEmpty, t.chunkRows, t.helpers)) << "empty row " << at;
    }
  }
}

// Long columns of text levels against sums of squares computed exactly apart from the analysis
// (data/oneway_text_levels.txt, made by make_oneway_text_levels.py, F checked against SciPy there):
// 60 levels whose texts share their first 26 bytes and some of them all but the last byte, 2*10^4
// levels of 31 bytes alike but for the last five, and 5000 levels of 82 bytes alike but for the last
// four. The rows follow the generating script's rule; every figure to 11 digits at least, and the
// size and mean of four levels found by their texts.
TEST(AnalyzeVariance, OneWayTextLevelsWithCommonLeadingBytesAgainstExactSums) {
  const std::string p = "Партида номер ";
  auto digits = [](uint64_t l, int width) {
    char b[24];
    std::snprintf(b, sizeof b, "%0*llu", width, static_cast<unsigned long long>(l));
    return std::string(b);
  };
  const std::map<std::string, std::function<std::string(uint64_t)>> rules = {
      {"prefix", [&](uint64_t l) { return p + std::string(l % 20, 'x') + std::to_string(l / 20); }},
      {"many", [&](uint64_t l) { return p + digits(l, 5); }},
      {"long", [&](uint64_t l) { return p + p + p + digits(l, 4); }},
  };
  std::ifstream in(oxtest::DataPath("oneway_text_levels.txt"));
  ASSERT_TRUE(in.good());
  std::string line;
  int sets = 0;
  an2 r;
  std::function<std::string(uint64_t)> rule;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag, name;
    s >> tag;
    if (tag == "set") {
      uint64_t n = 0, m = 0;
      int dfB = 0, dfW = 0;
      double ssb, msb, f, ssw, msw;
      s >> name >> n >> m >> dfB >> ssb >> msb >> f >> dfW >> ssw >> msw;
      SCOPED_TRACE(name);
      ++sets;
      rule = rules.at(name);
      an2 a;
      for (uint64_t i = 0; i < n; ++i) {
        const uint64_t l = (i * 7919 + i / 8) % m;
        a.Y.push_back(100 + 0.25 * static_cast<double>(l % 13) +
                      static_cast<double>(i * 2654435761ULL % 1000003) / 1000003);
        a.LevelTexts.push_back({rule(l)});
      }
      r = an2();
      ASSERT_TRUE(AnalyzeVariance(a, r));
      EXPECT_EQ(r.LevelCount, static_cast<int>(m));
      EXPECT_EQ(r.DfLevels, dfB);
      EXPECT_EQ(r.DfResidual, dfW);
      const double got[5] = {r.SSLevels, r.MSLevels, r.F, r.Qr, r.Sr}, want[5] = {ssb, msb, f, ssw, msw};
      const char *what[5] = {"SS between", "MS between", "F", "SS within", "MS within"};
      for (int i = 0; i < 5; ++i) EXPECT_GE(Lre(got[i], want[i]), 11.0) << what[i] << " " << got[i];
    } else if (tag == "level") {
      uint64_t l = 0;
      int size = 0;
      double mean = 0;
      s >> l >> size >> mean;
      const std::string text = rule(l);
      SCOPED_TRACE(text);
      const auto at = std::find_if(r.LevelNames.begin(), r.LevelNames.end(),
                                   [&](const TStringsVector &names) { return names[0] == text; });
      ASSERT_NE(at, r.LevelNames.end());
      const size_t k = static_cast<size_t>(at - r.LevelNames.begin());
      EXPECT_EQ(r.LevelSizeMatrix[k][0], size);
      EXPECT_GE(Lre(r.LevelMeans[k][0], mean), 13.0) << r.LevelMeans[k][0];
    }
  }
  EXPECT_EQ(sets, 3);
}

// Input that cannot be analysed at all leaves the output record untouched.
TEST(AnalyzeVariance, RefusesInputItCannotAnalyse) {
  const an2 bad[] = {
      Record({}, {}),
      Record({1, 2}, {{"a"}}),
      Record({1, 2, 3}, {{"a", "b"}, {"a"}, {"b", "b"}}),
      Record({1, MissingValue, 3}, {{"a"}, {"b"}, {"a"}}),
      Record({1, std::nan(""), 3}, {{"a"}, {"b"}, {"a"}}),
      Record({1, HUGE_VAL, 3}, {{"a"}, {"b"}, {"a"}}),
      Record({1, -HUGE_VAL, 3}, {{"a"}, {"b"}, {"a"}}),
      Record({1, OverflowValue, 3}, {{"a"}, {"b"}, {"a"}}),
      Record({1, 3 * OverflowValue, 3}, {{"a"}, {"b"}, {"a"}}),
      Record({1, 2}, {{}, {}}),
      Record({1, 2, 3}, {{"a"}, {}, {"a"}}),
  };
  for (const auto &a : bad) {
    an2 r;
    r.Messages = "untouched";
    EXPECT_FALSE(AnalyzeVariance(a, r));
    EXPECT_EQ(r.Messages, "untouched");
  }
  // A fault far down a long one-way column (past the rows the analysis takes at a time; in the
  // first chunk of rows, which the calling thread codes, in chunks helper threads code, in the last
  // row): the record handed over comes back as it was.
  const std::pair<size_t, size_t> faults[] = {{5000, 4500}, {140000, 5}, {140000, 32768}, {140000, 100001}, {140000, 139999}};
  for (const auto &[n, at] : faults) {
    for (const bool emptyRow : {false, true}) {
      SCOPED_TRACE((emptyRow ? "empty row " : "missing observation ") + std::to_string(at) + " of " + std::to_string(n));
      an2 a;
      for (size_t i = 0; i < n; ++i) {
        a.Y.push_back(static_cast<double>(i % 7));
        a.LevelTexts.push_back({std::string(1, static_cast<char>('a' + i % 3))});
      }
      if (emptyRow)
        a.LevelTexts[at].clear();
      else
        a.Y[at] = MissingValue;
      const an2 before = a;
      an2 r;
      r.Messages = "untouched";
      EXPECT_FALSE(AnalyzeVariance(std::move(a), r));
      EXPECT_EQ(r.Messages, "untouched");
      EXPECT_EQ(a.Y, before.Y);
      EXPECT_EQ(a.LevelTexts, before.LevelTexts);
    }
  }
  EXPECT_STREQ(AnovaInputErrorText, "Некоректно въведени данни");
}

} // namespace
