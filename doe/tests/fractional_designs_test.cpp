// Fractional factorials: the generators against the arithmetic table of the designs, the defining
// relations against the generated runs (every word multiplies to +1 on every run), alias chains
// and listings, the fractions offered per factor count and the composite catalogue.
#include "DesignGenerator.h"
#include "FractionalDesigns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

struct Arithmetic {
  int k, p;
  std::vector<TGeneratedColumn> gens;
};

// The generated columns of every catalogue design in factor numbers, as the design generator's
// own table has always listed them (x4 = x1·x2 is {4, {1, 2}}).
const std::vector<Arithmetic> &ArithmeticTable() {
  static const std::vector<TGeneratedColumn> g12_8 = {{5, {1, 2, 3}}, {6, {1, 2, 4}}, {7, {1, 3, 4}},
                                                      {8, {2, 3, 4}}, {9, {1, 2, 3, 4}}, {10, {1, 2}},
                                                      {11, {1, 3}}, {12, {1, 4}}};
  static const std::vector<Arithmetic> t = [] {
    std::vector<Arithmetic> v = {
        {3, 1, {{3, {1, 2}}}},
        {4, 1, {{4, {1, 2, 3}}}},
        {5, 1, {{5, {1, 2, 3, 4}}}},
        {5, 2, {{4, {1, 2}}, {5, {1, 3}}}},
        {6, 1, {{6, {1, 2, 3, 4, 5}}}},
        {6, 2, {{5, {1, 2, 3}}, {6, {2, 3, 4}}}},
        {6, 3, {{4, {1, 2}}, {5, {1, 3}}, {6, {2, 3}}}},
        {7, 1, {{7, {1, 2, 3, 4, 5, 6}}}},
        {7, 2, {{6, {1, 2, 3, 4}}, {7, {1, 2, 4, 5}}}},
        {7, 3, {{5, {1, 2, 3}}, {6, {2, 3, 4}}, {7, {1, 3, 4}}}},
        {7, 4, {{4, {1, 2}}, {5, {1, 3}}, {6, {2, 3}}, {7, {1, 2, 3}}}},
        {8, 1, {{8, {1, 2, 3, 4, 5, 6, 7}}}},
        {8, 2, {{7, {1, 2, 3, 4}}, {8, {1, 2, 5, 6}}}},
        {8, 3, {{6, {1, 2, 3}}, {7, {1, 2, 4}}, {8, {2, 3, 4, 5}}}},
        {8, 4, {{5, {2, 3, 4}}, {6, {1, 3, 4}}, {7, {1, 2, 3}}, {8, {1, 2, 4}}}},
        {9, 2, {{8, {1, 3, 4, 6, 7}}, {9, {2, 3, 5, 6, 7}}}},
        {9, 3, {{7, {1, 2, 3, 4}}, {8, {1, 3, 5, 6}}, {9, {3, 4, 5, 6}}}},
        {9, 4, {{6, {2, 3, 4, 5}}, {7, {1, 3, 4, 5}}, {8, {1, 2, 4, 5}}, {9, {1, 2, 3, 5}}}},
        {9, 5, {{5, {1, 2, 3}}, {6, {2, 3, 4}}, {7, {1, 3, 4}}, {8, {1, 2, 4}}, {9, {1, 2, 3, 4}}}},
        {10, 3, {{8, {1, 2, 3, 7}}, {9, {2, 3, 4, 5}}, {10, {1, 3, 4, 6}}}},
        {10, 4, {{7, {2, 3, 4, 6}}, {8, {1, 3, 4, 6}}, {9, {1, 2, 4, 5}}, {10, {1, 2, 3, 5}}}},
        {10, 5, {{6, {1, 2, 3, 4}}, {7, {1, 2, 3, 5}}, {8, {1, 2, 4, 5}}, {9, {1, 3, 4, 5}}, {10, {2, 3, 4, 5}}}},
        {10, 6, {{5, {1, 2, 3}}, {6, {2, 3, 4}}, {7, {1, 3, 4}}, {8, {1, 2, 4}}, {9, {1, 2, 3, 4}}, {10, {1, 2}}}},
        {11, 4, {{8, {1, 2, 3, 7}}, {9, {2, 3, 4, 5}}, {10, {1, 3, 4, 6}}, {11, {1, 2, 3, 4, 5, 6, 7}}}},
        {11, 5, {{7, {3, 4, 5}}, {8, {1, 2, 3, 4}}, {9, {1, 2, 6}}, {10, {2, 4, 5, 6}}, {11, {1, 4, 5, 6}}}},
        {11, 6, {{6, {1, 2, 3}}, {7, {2, 3, 4}}, {8, {3, 4, 5}}, {9, {1, 3, 4}}, {10, {1, 4, 5}}, {11, {2, 4, 5}}}},
        {11, 7, {{5, {1, 2, 3}}, {6, {2, 3, 4}}, {7, {1, 3, 4}}, {8, {1, 2, 4}}, {9, {1, 2, 3, 4}}, {10, {1, 2}}, {11, {1, 3}}}},
        {12, 8, g12_8},
    };
    std::vector<TGeneratedColumn> g = g12_8;
    g.push_back({13, {2, 3}});
    v.push_back({13, 9, g});
    g.push_back({14, {2, 4}});
    v.push_back({14, 10, g});
    g.push_back({15, {3, 4}});
    v.push_back({15, 11, g});
    return v;
  }();
  return t;
}

std::vector<std::string> RelationWords(const std::string &relation) {
  std::vector<std::string> words;
  size_t start = 2; // after "I+"
  while (start <= relation.size()) {
    size_t end = relation.find('+', start);
    if (end == std::string::npos) end = relation.size();
    words.push_back(relation.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::vector<std::string> ChainWords(const std::string &entry) {
  std::vector<std::string> words;
  size_t start = 0;
  while (true) {
    const size_t end = entry.find(" + ", start);
    words.push_back(entry.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 3;
  }
  return words;
}

TEST(FractionalDesigns, GeneratorTextsMatchTheArithmeticTable) {
  for (const Arithmetic &a : ArithmeticTable()) {
    const std::vector<TGeneratedColumn> &g = FractionGenerators(a.k, a.p);
    ASSERT_EQ(g.size(), a.gens.size()) << a.k << "-" << a.p;
    ASSERT_EQ(static_cast<int>(g.size()), a.p) << a.k << "-" << a.p;
    for (size_t i = 0; i < g.size(); ++i) {
      EXPECT_EQ(g[i].Column, a.gens[i].Column) << a.k << "-" << a.p << " generator " << i;
      EXPECT_EQ(g[i].Factors, a.gens[i].Factors) << a.k << "-" << a.p << " generator " << i;
    }
  }
  EXPECT_TRUE(FractionGenerators(8, 5).empty());
  EXPECT_TRUE(FractionGenerators(16, 12).empty());
}

// Every catalogue design, built by the generator at bounds other than [-1, 1]: 2^(k-p) distinct
// runs, and for every word of the defining relation (2^p - 1 distinct words) the product of the
// coded columns is +1 on every run.
TEST(FractionalDesigns, EveryRelationWordMultipliesToPlusOne) {
  for (const Arithmetic &a : ArithmeticTable()) {
    const int k = a.k, p = a.p;
    TFFOptions o;
    o.FactorCount = k;
    o.Fraction = p;
    o.RunLimit = 1000000;
    o.CubeRepetitions = 1;
    for (int i = 0; i < k; ++i) {
      o.Lower.push_back(i);
      o.Upper.push_back(2.0 * i + 3.0);
      o.Levels.push_back({o.Lower.back(), o.Upper.back()});
    }
    TDataMatrix d;
    ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed) << k << "-" << p;
    ASSERT_EQ(d.size(), size_t{1} << (k - p)) << k << "-" << p;
    std::set<std::vector<int>> signs;
    for (const TDataVector &row : d) {
      std::vector<int> s;
      for (int i = 0; i < k; ++i) {
        const double coded = 2 * (row[i] - o.Lower[i]) / (o.Upper[i] - o.Lower[i]) - 1;
        ASSERT_NEAR(std::fabs(coded), 1.0, 1e-12) << k << "-" << p;
        s.push_back(coded > 0 ? 1 : -1);
      }
      signs.insert(s);
    }
    EXPECT_EQ(signs.size(), d.size()) << k << "-" << p << ": repeated runs";

    const std::vector<std::string> words = RelationWords(DefiningRelation(k, p));
    EXPECT_EQ(words.size(), (size_t{1} << p) - 1) << k << "-" << p;
    std::set<std::string> distinct;
    for (std::string w : words) {
      std::sort(w.begin(), w.end());
      distinct.insert(w);
      for (const std::vector<int> &s : signs) {
        int product = 1;
        for (char c : w) {
          const size_t f = FactorLetters.find(c);
          ASSERT_LT(f, static_cast<size_t>(k)) << k << "-" << p << " word " << w;
          product *= s[f];
        }
        ASSERT_EQ(product, 1) << k << "-" << p << " word " << w;
      }
    }
    EXPECT_EQ(distinct.size(), words.size()) << k << "-" << p << ": repeated words";
  }
}

// Relations by the order rule and the written-out ones at their ends (the design catalogue's
// texts).
TEST(FractionalDesigns, DefiningRelationTexts) {
  const std::string r95 = DefiningRelation(9, 5);
  EXPECT_EQ(r95.rfind("I+ABCE+BCDF+ACDG+ABDH+ABCDJ+ADEF+BDEG+CDEH+DEJ+ABFG", 0), 0u) << r95;
  EXPECT_EQ(r95.substr(r95.size() - 6), "+EFGHJ");
  EXPECT_EQ(DefiningRelation(8, 3), "I+ABCF+ABDG+CDFG+BCDEH+ADEFH+ACGEH+BFGEH");
  EXPECT_EQ(DefiningRelation(5, 2), "I+ABD+ACE+BCDE");
  EXPECT_EQ(DefiningRelation(4, 2), "");
  EXPECT_EQ(FractionGeneratorText(6, 3), "D = AB; E = AC;F = BC");
  EXPECT_EQ(FractionGeneratorText(9, 4), "F = BCDE; G= ACDE; H = ABDE; J= ABCE");
}

TEST(AliasChains, ChainOfOneEffect) {
  const struct {
    int limit;
    const char *relation, *effect, *chain;
  } cases[] = {
      {5, "I+ABC", "A", "A+BC"},
      {5, "I+ABC", "AB", "C+AB"},
      {5, "I+ABC", "ABC", "+ABC"},                 // aliased with I
      {5, "I+ABCD", "AB", "AB+CD"},
      {3, "I+ABCD", "A", "A"},                     // BCD has 3 letters, not below the limit
      {5, "I+ABD+ACE+BCDE", "A", "A+BD+CE"}, // ABCDE has 5 letters
      {6, "I+ABD+ACE+BCDE", "A", "A+BD+CE+ABCDE"},
      {5, "I+ABCF+ABDG+CDFG+BCDEH+ADEFH+ACGEH+BFGEH", "H", "H+ACEG+ADEF+BCDE+BEFG"}, // letters sorted
      {5, "I+ABCF+ABDG+CDFG+BCDEH+ADEFH+ACGEH+BFGEH", "AH", "AH+CEG+DEF+BCFH+BDGH"},
      {5, "I", "B", "B"},
  };
  for (const auto &c : cases) EXPECT_EQ(AliasChain(c.limit, c.relation, c.effect), c.chain) << c.relation << " " << c.effect;
}

TEST(AliasChains, ListingsOfHalfFractions) {
  EXPECT_EQ(BuildAliasTable(3, 1), (TStringsVector{"I + ABC", "A + BC", "B + AC", "C + AB", "C=AB"}));
  EXPECT_EQ(BuildAliasTable(4, 1), (TStringsVector{"I + ABCD", "A + BCD", "B + ACD", "C + ABD", "D + ABC",
                                                   "AB + CD", "AC + BD", "AD + BC", "D=ABC"}));
  EXPECT_EQ(BuildAliasTable(4, 2), (TStringsVector{"", ""}));
  EXPECT_EQ(BuildAliasTable(16, 11), BuildAliasTable(15, 11));
}

// Every catalogue entry: entry 0 is the relation with its 2^p - 1 words, the last the generator
// text; aliases have at most 4 letters (3 with more than 10 factors); no effect is listed twice.
TEST(AliasChains, ListingOfEveryCatalogueEntry) {
  for (const Arithmetic &a : ArithmeticTable()) {
    const TStringsVector list = BuildAliasTable(a.k, a.p);
    ASSERT_GE(list.size(), static_cast<size_t>(a.k + 2)) << a.k << "-" << a.p;
    EXPECT_EQ(ChainWords(list[0]).size(), size_t{1} << a.p) << a.k << "-" << a.p; // I and the words
    EXPECT_EQ(list.back(), FractionGeneratorText(a.k, a.p));
    const size_t longest = a.k > 10 ? 3 : 4;
    std::set<std::string> seen;
    for (size_t e = 1; e + 1 < list.size(); ++e) {
      for (const std::string &w : ChainWords(list[e])) {
        EXPECT_FALSE(w.empty()) << a.k << "-" << a.p << " entry " << list[e];
        EXPECT_LE(w.size(), longest) << a.k << "-" << a.p << " entry " << list[e];
        EXPECT_TRUE(seen.insert(w).second) << a.k << "-" << a.p << " effect listed twice: " << w;
      }
    }
  }
  // 7-4 and 8-4 list all 15 products, ending with all the letters.
  EXPECT_EQ(BuildAliasTable(7, 4)[0].substr(BuildAliasTable(7, 4)[0].size() - 10), " + ABCDEFG");
  EXPECT_EQ(BuildAliasTable(8, 4)[0].substr(BuildAliasTable(8, 4)[0].size() - 11), " + ABCDEFGH");
  // Four-factor interactions appear up to 10 factors: ABCD of 2^(8-1).
  const TStringsVector l81 = BuildAliasTable(8, 1);
  EXPECT_NE(std::find(l81.begin(), l81.end(), "ABCD + EFGH"), l81.end());
}

TEST(FractionalDesigns, FractionsOfferedPerFactorCount) {
  const struct {
    int k;
    std::vector<int> items;
  } cases[] = {{1, {0}},          {2, {0}},          {3, {0, 1}},          {4, {0, 1}},
               {5, {0, 1, 2}},    {6, {0, 1, 2, 3}}, {7, {0, 1, 2, 3, 4}}, {8, {0, 2, 3, 4}},
               {9, {0, 2, 3, 4, 5}}, {10, {0, 3, 4, 5, 6}}, {11, {0, 4, 5, 6, 7}}, {12, {0, 8}},
               {13, {0, 9}},      {14, {0, 10}},     {15, {0, 11}},        {16, {0}}};
  for (const auto &c : cases) {
    EXPECT_EQ(FractionChoices(c.k), c.items) << c.k;
    for (int p : c.items) {
      if (p > 0) {
        EXPECT_FALSE(FractionGenerators(c.k, p).empty()) << c.k << "-" << p << " offered but not in the catalogue";
      }
    }
  }
}

TEST(FractionalDesigns, CompositeCatalogue) {
  const struct {
    int k;
    bool rotatable, blocking;
    int fraction;
    bool applies;
    TCompositeSettings expected; // fraction, centre points, second-block centre points
  } cases[] = {
      {2, true, false, 0, true, {0, 5, 99}},  {3, true, false, 1, true, {0, 6, 99}},
      {4, true, false, 0, true, {0, 7, 99}},  {5, true, false, 2, true, {0, 10, 99}},
      {5, true, false, 1, true, {1, 6, 99}},  {6, true, false, 3, true, {0, 14, 99}},
      {6, true, false, 1, true, {1, 9, 99}},  {7, true, false, 0, true, {1, 14, 99}},
      {8, true, false, 0, true, {2, 10, 99}}, {9, true, false, 3, true, {3, 10, 99}},
      {9, true, false, 4, true, {2, 10, 99}}, {10, true, false, 0, true, {4, 10, 99}},
      {11, true, false, 4, false, {4, 77, 99}},
      {2, false, true, 1, true, {0, 3, 3}},   {3, true, true, 0, true, {0, 4, 2}},
      {4, false, true, 1, true, {0, 4, 2}},   {5, false, true, 3, true, {0, 8, 4}},
      {5, false, true, 1, true, {1, 6, 1}},   {6, false, true, 2, true, {0, 8, 6}},
      {6, true, true, 1, true, {1, 8, 2}},    {7, false, true, 0, true, {1, 8, 4}},
      {8, false, true, 0, true, {2, 8, 2}},   {9, false, true, 3, true, {2, 8, 6}},
      {10, false, true, 4, false, {4, 77, 99}},
      {3, false, false, 1, false, {1, 77, 99}},
  };
  for (const auto &c : cases) {
    TCompositeSettings s{c.fraction, 77, 99};
    EXPECT_EQ(ApplyCompositeCatalogue(c.k, c.rotatable, c.blocking, s), c.applies) << c.k;
    EXPECT_EQ(s.Fraction, c.expected.Fraction) << c.k << " rot " << c.rotatable << " block " << c.blocking;
    EXPECT_EQ(s.CenterPoints, c.expected.CenterPoints) << c.k << " rot " << c.rotatable << " block " << c.blocking;
    EXPECT_EQ(s.CenterPoints2, c.expected.CenterPoints2) << c.k << " rot " << c.rotatable << " block " << c.blocking;
  }
}

} // namespace
