// Model texts of the regression window: template and selection-result files carry the
// coefficients whole and read back as the same terms, template refusals, the hand-off lines for
// each coding (coefficients as listed where that text is the very value, else their shortest
// exact text), the list order and the order menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Cp1251.h"
#include "RegrModelFile.h"
#include "SysUtils.h"
#include "modelterms.h"
#include "oxmat.h"

namespace {

// Values that lose digits in 15-digit or fixed-decimal texts.
const std::vector<double> kAwkward = {0.1 + 0.2, -1.0 / 3.0, 6.02214076e23, -4.9e-324, 1e-300 / 7, 123456.78901234567, 0.0};

} // namespace

// Template and selection-result files write each coefficient whole: as the window lists it where
// that text is the very value (0 as 0.00000000), else the shortest text that reads back as it
// (the 8 decimals of the list, or "%10.6f" of a selection's result, cut it); both read back as
// the same terms.
TEST(RegrModelFile, FilesCarryTheCoefficientsWhole) {
  for (char sep : {'.', ','}) {
    vcl::SetDecimalSeparator(sep);
    TRegrTermModel m;
    for (size_t j = 0; j < kAwkward.size(); ++j) m.names.push_back(j == 0 ? "b0" : "b" + std::to_string(j));
    m.Assign(m.names, kAwkward);
    const std::vector<std::string> template_ = TemplateFileLines("m.model.txt", m);
    const std::vector<std::string> selection = SelectionFileLines("s.model.txt", m.names, m.values);
    auto dot = [sep](std::string t) {
      std::replace(t.begin(), t.end(), '.', sep);
      return t;
    };
    for (const auto &lines : {template_, selection}) {
      EXPECT_EQ(lines[2], dot("b0 = 0.30000000000000004"));
      EXPECT_EQ(lines[3], dot("b1 = -0.3333333333333333"));
      EXPECT_EQ(lines[7], dot("b5 = 123456.78901234567"));
      EXPECT_EQ(lines[6], dot("b4 = 1.4285714285714285E-301"));  // not 0.00000000
    }
    EXPECT_EQ(template_[8], dot("b6 = 0.00000000"));  // the listed text where it is the value
    EXPECT_EQ(selection[8], dot("b6 =   0.000000"));
    for (const auto &lines : {template_, selection}) {
      ASSERT_EQ(lines.size(), kAwkward.size() + 2);
      EXPECT_EQ(lines[1], "Type = Regression");
      for (size_t j = 0; j < kAwkward.size(); ++j) {
        std::string line = lines[j + 2];
        line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
        TMaskVector row;
        double value = 0;
        int32_t maxVar = 0;
        ASSERT_TRUE(ReadCoefficientLine(line, row, value, maxVar)) << line;
        EXPECT_EQ(value, kAwkward[j]) << line;  // the very coefficient
      }
      // Read back as a template: the same terms, in file order.
      const TTemplateRead t = ReadTemplateText(ModelFileBytes(lines), 6);
      ASSERT_TRUE(t.ok) << t.message;
      EXPECT_EQ(t.names, m.names);
    }
  }
}

// The hand-off's coefficient: the listed text when it reads back as the very value, else the
// shortest text that does, which the model column's coefficient reader takes back exactly.
TEST(RegrModelFile, HandedCoefficientsReadBackAsTheFitsOwn) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    double value;
    bool selection;
    const char *text;
  };
  const Case cases[] = {
      {10.201343284955941, false, "10.201343284955941"}, // the list's 10.20134300 cuts it
      {-0.5, false, "-0.50000000"},                      // as the list shows it: the very value
      {0.0, false, "0.00000000"},
      {0.0123456789, false, "0.0123456789"},
      {0.123456, true, "  0.123456"},                    // a selection's result as it lists it
      {1.234e-7, false, "1.234E-7"},                     // fixed 8 decimals would give 0.00000012
      {-3e-9, false, "-3E-9"},                           // ... or 0.00000000
      {0.0512345, true, "0.0512345"},                    // "%10.6f" gives 0.051235
      {1.2345678901234567e-7, false, "1.2345678901234566E-7"},
      {-0.0512345678901234567, true, "-0.051234567890123456"},
      {-2000000946.8562696, false, "-2000000946.8562696"}, // the list's -2.0000009E0009
      {2000.0009968568525, false, "2000.0009968568525"},   // the list's 2000.00099686
  };
  for (const Case &c : cases) {
    const std::string shown = c.selection ? SelectionCoefficientText(c.value) : ListedCoefficientText(c.value);
    const std::string text = HandedCoefficientText(shown, c.value);
    EXPECT_EQ(text, c.text) << c.value;
    TMaskVector row;
    double back = 0;
    int32_t maxVar = 0;
    ASSERT_TRUE(ReadCoefficientLine("b1=" + vcl::Trim(text), row, back, maxVar));
    EXPECT_EQ(back, c.value) << text;
  }
}

TEST(RegrModelFile, TemplateBeforeAFitHoldsNamesOnly) {
  vcl::SetDecimalSeparator('.');
  TRegrTermModel m;
  m.Assign({"b0", "b1", "b1,2"});
  const std::vector<std::string> lines = TemplateFileLines("model", m);
  EXPECT_EQ(lines, (std::vector<std::string>{"model", "Type = Regression", "b0 = ", "b1 = ", "b1,2 = "}));
  EXPECT_EQ(ModelFileBytes({"Температура"}), vcl::Utf8ToCp1251("Температура") + "\r\n");
}

TEST(RegrModelFile, TemplateReading) {
  const std::string notAModel = "Този файл не съдържа AMBER&SLATE-модел";
  struct Case {
    const char *what;
    std::string bytes;
    int k;
    std::vector<std::string> names;  // empty: refused
    std::string message;             // a part of the refusal's message
    std::vector<int> mixture = {};   // the mixture variables read
  };
  const Case cases[] = {
      {"own name beginning with b", "best.model.txt\r\nType = Regression\r\nb0 = 1.5\r\nb2 = \r\n", 2, {"b0", "b2"}, ""},
      {"LF and CR endings, duplicates once", "m\nType = Regression\nb1 = 2\rb1 = 3\nb1,1,2 = ,5\n", 2, {"b1", "b1,1,2"}, ""},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBFмодел\r\nb0 = 1\r\n", 1, {"b0"}, ""},
      {"a term that is no name", "m\r\nType = Regression\r\nbx = 1\r\n", 3, {}, notAModel},
      {"no term at all", "Type = Regression\r\nvarname1 = x\r\n", 3, {}, notAModel},
      {"empty file", "", 3, {}, notAModel},
      {"variable beyond k", "m\r\nb1,4 = 2\r\n", 3, {}, "x4"},
      {"variable 0 in a product", "m\r\nb0,1 = 2\r\n", 3, {}, "b0,1"},
      {"seven factors", "m\r\nb1,1,1,1,1,1,1 = 2\r\n", 3, {}, "6 множителя"},
      {"too large", std::string(kMaxTemplateBytes + 1, 'b'), 3, {}, notAModel},
      // A model column's lines saved as a template: "mixvars" declares the mixture variables.
      {"mixture variables", "m\r\nType = Regression\r\nnvars = 3\r\nb1 = \r\nb2 = \r\nb1,2 = \r\nMixVars = 1; 2\r\n", 3,
       {"b1", "b2", "b1,2"}, "", {1, 2}},
      {"no mixture variable listed", "m\r\nb1 = \r\nmixvars = \r\n", 3, {"b1"}, ""},
      {"mixture variable beyond k", "m\r\nb1 = \r\nmixvars = 1;4\r\n", 3, {}, notAModel},
      {"mixture variable no number", "m\r\nb1 = \r\nmixvars = 1;x\r\n", 3, {}, notAModel},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const TTemplateRead t = ReadTemplateText(c.bytes, c.k);
    EXPECT_EQ(t.ok, !c.names.empty());
    EXPECT_EQ(t.names, c.names);
    EXPECT_EQ(t.mixtureVariables, c.mixture);
    if (!c.message.empty()) {
      EXPECT_NE(t.message.find(c.message), std::string::npos) << t.message;
    }
  }
}

TEST(RegrModelFile, HandoffLinesForEachCoding) {
  vcl::SetDecimalSeparator(',');
  THandoffModel m;
  m.names = {"b0", "b1", "b1,2"};
  m.values = {10.201343284955941, 0.75, -0.125};
  m.inputNames = {"Температура", "Налягане"};
  m.inputMin = {-1.979, 1.5};
  m.inputMax = {55.672506233928864, 2.5};
  m.inputMean = {50, 2};
  m.inputStdDev = {0.1, 2.0 / 3.0};
  m.residualMeanSquare = 0.1 + 0.2;
  struct Case {
    int coding;
    bool mixtures;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, false, {"Type = Regression", "Type = Regression", "nvars = 2", "b0 = 10,201343284955941", "b1 = 0,75000000",
                  "b1,2 = -0,12500000", "varname1 = Температура", "lvar1 = -1,979", "uvar1 = 55,672506233928864",
                  "varname2 = Налягане", "lvar2 = 1,5", "uvar2 = 2,5", "externalvariance = 0,3"}},
      {1, true, {"Type = Regression", "Type = Regression", "nvars = 2", "coded = 1", "b0 = 10,201343284955941",
                 "b1 = 0,75000000", "b1,2 = -0,12500000", "varname1 = Температура", "lvar1 = -1,979", "uvar1 = 55,672506233928864",
                 "varname2 = Налягане", "lvar2 = 1,5", "uvar2 = 2,5", "externalvariance = 0,3",
                 "mixvars = 1;2"}},
      {3, false, {"Type = Regression", "Type = Regression", "nvars = 2", "coded = 3", "b0 = 10,201343284955941",
                  "b1 = 0,75000000", "b1,2 = -0,12500000", "varname1 = Температура", "lvar1 = -1,979", "uvar1 = 55,672506233928864",
                  "meanvar1 = 50", "stdevvar1 = 0,1", "varname2 = Налягане", "lvar2 = 1,5", "uvar2 = 2,5",
                  "meanvar2 = 2", "stdevvar2 = 0,6666666666666666", "externalvariance = 0,3"}},
  };
  for (const Case &c : cases) {
    m.coding = c.coding;
    m.mixtures = c.mixtures;
    m.mixtureVariables = c.mixtures ? std::vector<int>{1, 2} : std::vector<int>{};
    EXPECT_EQ(HandoffLines(m), c.lines) << "coding " << c.coding;
  }
  // An automatic selection's result as it lists its coefficients.
  m.coding = 0;
  m.mixtures = false;
  m.selection = true;
  EXPECT_EQ(HandoffLines(m)[3], "b0 = 10,201343284955941");  // "%10.6f" cuts it
  EXPECT_EQ(HandoffLines(m)[5], "b1,2 =  -0,125000");
  // Not fitted: the names with nothing after " = ".
  m.values.clear();
  EXPECT_EQ(HandoffLines(m)[3], "b0 = ");
}

// A declared mixture handed on carries its total ("mixture =", which a reader would otherwise
// take as the larger of 1 and the largest upper bound: 50 for a mixture in percent here), and
// its components stay natural under a coding: standardised they get the centre 0 and the scale
// 1; normed, the model is written standardised with the [-1, 1] coding of the process variable
// as its centre and half range, since "coded = 1" codes every variable by its bounds. (The
// coefficient lines are left out of the comparison.)
// The coding of a handed model far from 0 with a narrow range: every bound, centre and scale reads
// back as the very number (15 digits moved the coded input of x = 10^6 + 0.001 t by 1e-6 of its
// range), under both decimal separators.
TEST(RegrModelFile, HandedCodingReadsBackWhole) {
  THandoffModel m;
  m.names = {"b0", "b1"};
  m.values = {1, 2};
  m.inputNames = {"t"};
  m.inputMin = {1000000.0000123456789};
  m.inputMax = {1000000.0010987654321};
  m.inputMean = {1000000.0005432109876};
  m.inputStdDev = {0.00031234567891234567};
  m.residualMeanSquare = 0.25;
  for (char sep : {'.', ','}) {
    vcl::SetDecimalSeparator(sep);
    for (int coding : {1, 3}) {
      m.coding = coding;
      const double centre = coding == 3 ? m.inputMean[0] : m.inputMin[0] + (m.inputMax[0] - m.inputMin[0]) / 2;
      const double scale = coding == 3 ? m.inputStdDev[0] : (m.inputMax[0] - m.inputMin[0]) / 2;
      std::map<std::string, double> expected{{"lvar1", m.inputMin[0]}, {"uvar1", m.inputMax[0]}};
      if (coding == 3) expected.insert({{"meanvar1", centre}, {"stdevvar1", scale}});
      size_t seen = 0;
      for (const std::string &line : HandoffLines(m)) {
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        const auto it = expected.find(line.substr(0, eq));
        if (it == expected.end()) continue;
        ++seen;
        EXPECT_EQ(static_cast<double>(StrToFloatAny(line.substr(eq + 3))), it->second) << line << ", coding " << coding;
      }
      EXPECT_EQ(seen, expected.size()) << "coding " << coding;
    }
  }
  vcl::SetDecimalSeparator('.');
}

TEST(RegrModelFile, HandoffOfAMixtureCarriesItsTotalAndNaturalComponents) {
  vcl::SetDecimalSeparator('.');
  THandoffModel m;
  m.names = {"b1", "b2", "b3", "b1,4"};
  m.values = {1, 2, 3, 0.5};
  m.inputNames = {"A", "B", "C", "T"};
  m.inputMin = {10, 20, 30, 150};
  m.inputMax = {50, 40, 50, 180};
  m.inputMean = {25, 30, 45, 165};
  m.inputStdDev = {12, 6, 7, 12.5};
  m.mixtures = true;
  m.mixtureVariables = {1, 2, 3};
  m.mixtureTotal = 100;
  auto without = [](const std::vector<std::string> &lines) {
    std::vector<std::string> kept;
    for (const std::string &l : lines)
      if (l.rfind("b", 0) != 0) kept.push_back(l);
    return kept;
  };
  const std::vector<std::string> head{"Type = Regression", "Type = Regression", "nvars = 4"};
  auto bounds = [](int j, const char *lo, const char *hi) {
    return std::vector<std::string>{std::string("lvar") + std::to_string(j) + " = " + lo,
                                    std::string("uvar") + std::to_string(j) + " = " + hi};
  };
  struct Case {
    int coding;
    std::vector<std::string> lines;
  };
  std::vector<std::string> natural = head, standardised = head, normed = head;
  standardised.push_back("coded = 3");
  normed.push_back("coded = 3");
  const char *names[] = {"A", "B", "C", "T"};
  const char *lo[] = {"10", "20", "30", "150"}, *hi[] = {"50", "40", "50", "180"};
  const char *mean[] = {"0", "0", "0", "165"}, *sd[] = {"1", "1", "1", "12.5"};
  const char *centre[] = {"0", "0", "0", "165"}, *half[] = {"1", "1", "1", "15"};
  for (int j = 1; j <= 4; ++j) {
    for (auto *lines : {&natural, &standardised, &normed}) {
      lines->push_back("varname" + std::to_string(j) + " = " + names[j - 1]);
      for (const std::string &b : bounds(j, lo[j - 1], hi[j - 1])) lines->push_back(b);
    }
    standardised.push_back("meanvar" + std::to_string(j) + " = " + mean[j - 1]);
    standardised.push_back("stdevvar" + std::to_string(j) + " = " + sd[j - 1]);
    normed.push_back("meanvar" + std::to_string(j) + " = " + centre[j - 1]);
    normed.push_back("stdevvar" + std::to_string(j) + " = " + half[j - 1]);
  }
  for (auto *lines : {&natural, &standardised, &normed})
    for (const char *tail : {"externalvariance = 0.25", "mixture = 100", "mixvars = 1;2;3"}) lines->push_back(tail);
  m.residualMeanSquare = 0.25;
  const Case cases[] = {{0, natural}, {3, standardised}, {1, normed}};
  for (const Case &c : cases) {
    m.coding = c.coding;
    m.keptNatural = c.coding == 0 ? std::vector<char>{} : std::vector<char>{1, 1, 1, 0};
    EXPECT_EQ(without(HandoffLines(m)), c.lines) << "coding " << c.coding;
  }
}

TEST(RegrTermList, ListOrder) {
  EXPECT_EQ(SortTermNames({"b1,2", "b2,2", "b1", "b0", "b1,3", "b2,3", "b2", "b1,1,1", "b1,1", "b3,3,3,3", "b3"}),
            (std::vector<std::string>{"b0", "b1", "b2", "b3", "b1,1", "b2,2", "b1,1,1", "b3,3,3,3", "b1,2", "b2,3",
                                      "b1,3"}));
}

TEST(RegrTermList, OrderMenuChoosesByDegree) {
  struct Case {
    const char *name;
    int order;
    bool interactionsOnly, mixtures, selected;
  };
  const Case cases[] = {
      {"b0", 1, false, false, true},    {"b0", 4, true, true, false},      {"b3", 1, false, false, true},
      {"b1,2", 1, false, false, false}, {"b1,1", 2, false, false, true},   {"b1,1", 2, true, false, false},
      {"b1,10", 2, true, false, true},  {"b10,12", 2, true, false, true},  {"b1,2,3", 2, true, false, false},
      {"b1,2,3", 3, true, false, true}, {"b1,2,2", 3, true, false, false}, {"b1,1,2,2", 4, false, false, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(OrderItemSelects(c.name, c.order, c.interactionsOnly, c.mixtures), c.selected)
        << c.name << " order " << c.order;
}

TEST(RegrTermList, ItemTextsFollowTheModel) {
  vcl::SetDecimalSeparator('.');
  TRegrTermModel m;
  m.Assign({"b0", "b1"}, {2, -0.5});
  EXPECT_EQ(m.ItemTexts(), (std::vector<std::string>{"b0 = 2.00000000", "b1 = -0.50000000"}));
  EXPECT_TRUE(m.Add("b2"));
  EXPECT_FALSE(m.Add("b2"));
  EXPECT_FALSE(m.fitted);
  EXPECT_EQ(m.ItemTexts(), (std::vector<std::string>{"b0 = ", "b1 = ", "b2 = "}));
}
