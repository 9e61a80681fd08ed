// Model texts of the regression window: template and selection-result files read back (terms the
// same, coefficients the same doubles bit for bit through the model column's coefficient reader),
// template refusals, the hand-off lines for each coding, the list order and the order menu.
#include <gtest/gtest.h>

#include <cstring>

#include "Cp1251.h"
#include "RegrModelFile.h"
#include "SysUtils.h"
#include "modelterms.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values that lose digits in 15-digit or fixed-decimal texts.
const std::vector<double> kAwkward = {0.1 + 0.2, -1.0 / 3.0, 6.02214076e23, -4.9e-324, 1e-300 / 7, 123456.78901234567, 0.0};

} // namespace

TEST(RegrModelFile, FilesKeepEveryCoefficientBitForBit) {
  for (char sep : {'.', ','}) {
    vcl::SetDecimalSeparator(sep);
    TRegrTermModel m;
    for (size_t j = 0; j < kAwkward.size(); ++j) m.names.push_back(j == 0 ? "b0" : "b" + std::to_string(j));
    m.Assign(m.names, kAwkward);
    const std::vector<std::vector<std::string>> files = {TemplateFileLines("m.model.txt", m),
                                                         SelectionFileLines("s.model.txt", m.names, m.values)};
    for (const auto &lines : files) {
      ASSERT_EQ(lines.size(), kAwkward.size() + 2);
      EXPECT_EQ(lines[1], "Type = Regression");
      for (size_t j = 0; j < kAwkward.size(); ++j) {
        std::string line = lines[j + 2];
        line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
        TMaskVector row;
        double value = 0;
        int32_t maxVar = 0;
        ASSERT_TRUE(ReadCoefficientLine(line, row, value, maxVar)) << line;
        EXPECT_TRUE(SameBits(value, kAwkward[j])) << lines[j + 2];
      }
      // Read back as a template: the same terms, in file order.
      const TTemplateRead t = ReadTemplateText(ModelFileBytes(lines), 6);
      ASSERT_TRUE(t.ok) << t.message;
      EXPECT_EQ(t.names, m.names);
    }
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
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const TTemplateRead t = ReadTemplateText(c.bytes, c.k);
    EXPECT_EQ(t.ok, !c.names.empty());
    EXPECT_EQ(t.names, c.names);
    if (!c.message.empty()) {
      EXPECT_NE(t.message.find(c.message), std::string::npos) << t.message;
    }
  }
}

TEST(RegrModelFile, HandoffLinesForEachCoding) {
  vcl::SetDecimalSeparator(',');
  THandoffModel m;
  m.names = {"b0", "b1", "b1,2"};
  m.values = {12.5, 0.75, -0.125};
  m.inputNames = {"Температура", "Налягане"};
  m.inputMin = {20, 1.5};
  m.inputMax = {80, 2.5};
  m.inputMean = {50, 2};
  m.inputStdDev = {0.1, 0.25};
  m.residualMeanSquare = 0.3;
  const std::vector<std::string> common = {"b0 = 12.5",          "b1 = 0.75",          "b1,2 = -0.125",
                                           "varname1 = Температура", "lvar1 = 20", "uvar1 = 80"};
  struct Case {
    int coding;
    bool mixtures;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, false, {"Type = Regression", "Type = Regression", "nvars = 2", "b0 = 12.5", "b1 = 0.75", "b1,2 = -0.125",
                  "varname1 = Температура", "lvar1 = 20", "uvar1 = 80", "varname2 = Налягане", "lvar2 = 1.5",
                  "uvar2 = 2.5", "externalvariance = 0.29999999999999999"}},
      {1, true, {"Type = Regression", "Type = Regression", "nvars = 2", "coded = 1", "b0 = 12.5", "b1 = 0.75",
                 "b1,2 = -0.125", "varname1 = Температура", "lvar1 = 20", "uvar1 = 80", "varname2 = Налягане",
                 "lvar2 = 1.5", "uvar2 = 2.5", "externalvariance = 0.29999999999999999", "mixvars = 1;2"}},
      {3, false, {"Type = Regression", "Type = Regression", "nvars = 2", "coded = 3", "b0 = 12.5", "b1 = 0.75",
                  "b1,2 = -0.125", "varname1 = Температура", "lvar1 = 20", "uvar1 = 80", "meanvar1 = 50",
                  "stdevvar1 = 0.10000000000000001", "varname2 = Налягане", "lvar2 = 1.5", "uvar2 = 2.5",
                  "meanvar2 = 2", "stdevvar2 = 0.25", "externalvariance = 0.29999999999999999"}},
  };
  for (const Case &c : cases) {
    m.coding = c.coding;
    m.mixtures = c.mixtures;
    m.mixtureVariables = c.mixtures ? std::vector<int>{1, 2} : std::vector<int>{};
    EXPECT_EQ(HandoffLines(m), c.lines) << "coding " << c.coding;
  }
  // Not fitted: the names with nothing after " = ".
  m.values.clear();
  m.coding = 0;
  EXPECT_EQ(HandoffLines(m)[3], "b0 = ");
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
