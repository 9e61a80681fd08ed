// Numeric text files: writers, readers, the evaluation database lookup and the nearest row.
#include "oxmat.h"

#include "SysUtils.h"

#include <gtest/gtest.h>
#include "oxtest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {
constexpr double M = MissingValue;

using oxtest::ReadFile;
using oxtest::WriteFile;

// Pins the process-wide decimal separator for one test and restores it.
class SeparatorGuard {
public:
  explicit SeparatorGuard(char sep) : old_(vcl::DecimalSeparator()) { vcl::SetDecimalSeparator(sep); }
  ~SeparatorGuard() { vcl::SetDecimalSeparator(old_); }

private:
  char old_;
};
} // namespace

TEST(NumericFiles, WritesFixedFieldsWithEitherSeparator) {
  struct Case {
    char sep;
    const char *text;
  };
  const Case cases[] = {
      {'.', "       1.0000000000000000\t      -2.5000000000000000\t\r\n"},
      {',', "       1,0000000000000000\t      -2,5000000000000000\t\r\n"},
  };
  for (const Case &c : cases) {
    SeparatorGuard guard(c.sep);
    const std::string name = std::string("vec") + c.sep + ".txt";
    AppendVectorToFile({1, -2.5}, name);
    EXPECT_EQ(ReadFile(name), c.text);
    int status = 9;
    TDataMatrix m;
    ReadNumericLines(name, -1, -1, status, m);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m, (TDataMatrix{{1, -2.5}}));
    std::string message = "old";
    ASSERT_TRUE(ReadMatrixText(name, m, message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(m, (TDataMatrix{{1, -2.5, M}}));
  }
}

TEST(NumericFiles, FieldText) {
  SeparatorGuard guard('.');
  struct Case {
    double x;
    const char *text;
  };
  const Case cases[] = {
      {0.0, "       0.0000000000000000"},
      {-0.0, "       0.0000000000000000"},
      {-1e-20, "       0.0000000000000000"},
      {0.1, "       0.1000000000000000"},
      {2.0 / 3.0, "       0.6666666666666666"},
      {-6e-17, "      -0.0000000000000001"},
      // Beyond 18 significant digits the text holds zeros (1234.5678 is stored as
      // 1234.567800000000033833...).
      {1234.5678, "    1234.5678000000000300"},
      {M, "-1234567890.0000000000000000"},
      {123456789012345678.0, "123456789012345680.0000000000000000"},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatFileValue(c.x), c.text) << c.x;
  // Between 10 and 100 all 18 digits lie within the 16 decimals: the exact decimal expansion,
  // rounded once, as the C library's "%25.16f" writes it.
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(10.0, 100.0);
  for (int i = 0; i < 2000; ++i) {
    const double x = (i % 2 ? -1 : 1) * u(gen);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%25.16f", x);
    ASSERT_EQ(FormatFileValue(x), buf);
    ASSERT_EQ(static_cast<double>(StrToFloatAny(FormatFileValue(x))), x) << buf;
  }
}

// The fast field writer must give exactly the run-time library's "%25.16f" text.
TEST(NumericFiles, FieldTextEqualsFormat) {
  for (char sep : {'.', ','}) {
    SeparatorGuard guard(sep);
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int i = 0; i < 5000; ++i) {
      const double x = mantissa(gen) * std::pow(10.0, exponent(gen));
      ASSERT_EQ(FormatFileValue(x), vcl::Format("%25.16f", x)) << x;
    }
  }
}

TEST(NumericFiles, AppendsNeverTruncate) {
  SeparatorGuard guard('.');
  WriteFile("old.txt", "keep me\r\n");
  AppendVectorRangeToFile({1, 2, 3, 4}, "old.txt", -5, 1);
  AppendVectorRangeToFile({1, 2, 3, 4}, "old.txt", 3, 100);
  AppendVectorRangeToFile({1, 2, 3, 4}, "old.txt", 3, 1);
  AppendMatrixToFile({{5}, {}, {6, 7}}, "old.txt");
  const std::string one = "       1.0000000000000000\t";
  EXPECT_EQ(ReadFile("old.txt"), "keep me\r\n" + one + "       2.0000000000000000\t\r\n" +
                                    "       4.0000000000000000\t\r\n" + "\r\n" +
                                    "       5.0000000000000000\t\r\n" + "\r\n" +
                                    "       6.0000000000000000\t       7.0000000000000000\t\r\n");
  AppendMatrixToFile({}, "empty.txt");
  EXPECT_TRUE(std::filesystem::exists("empty.txt"));
  EXPECT_EQ(ReadFile("empty.txt"), "");
  AppendVectorToFile({1}, "");
  AppendMatrixToFile({{1}}, "");

  // Opening fails: reported with the file's name, and the file keeps its content.
  std::filesystem::create_directory("adir");
  const std::string bad[] = {"no/such/folder/x.txt", "adir"};
  for (const std::string &name : bad) {
    try {
      AppendVectorToFile({1}, name);
      ADD_FAILURE() << "no error for " << name;
    } catch (const vcl::EInOutError &e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_THROW(AppendMatrixToFile({{1}}, name), vcl::EInOutError);
    EXPECT_THROW(AppendVectorRangeToFile({1}, name, 0, 0), vcl::EInOutError);
  }
  if (geteuid() != 0) {
    WriteFile("locked.txt", "precious\r\n");
    chmod("locked.txt", 0444);
    EXPECT_THROW(AppendVectorToFile({1}, "locked.txt"), vcl::EInOutError);
    EXPECT_EQ(ReadFile("locked.txt"), "precious\r\n");
  }
}

TEST(NumericFiles, ReadMatrixText) {
  struct Case {
    const char *what;
    std::string text;
    TDataMatrix m;
  };
  const Case cases[] = {
      {"blank separated, runs of blanks give empty fields", "1  2 3\r\n4 5 6\r\n", {{1, M, 2}, {4, 5, 6}}},
      {"short line and bad field", "1\tx\t3\t\n7\n5\t6,5\t7\t8\n", {{1, M, 3, M}, {7, M, M, M}, {5, 6.5, 7, 8}}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "2\t3", {{2, 3}}},
      {"empty file", "", {}},
  };
  for (const Case &c : cases) {
    WriteFile("m.txt", c.text);
    TDataMatrix m = {{42}};
    std::string message;
    EXPECT_TRUE(ReadMatrixText("m.txt", m, message)) << c.what;
    EXPECT_EQ(m, c.m) << c.what;
  }
  TDataMatrix m = {{42}};
  std::string message;
  EXPECT_FALSE(ReadMatrixText("missing.txt", m, message));
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(message, "Грешка при четене на missing.txt");

  // Thousands of one-value lines under a last line of thousands of fields would make a matrix
  // of millions of cells from a few kilobytes: refused with the reason, nothing kept.
  std::string ragged;
  for (int i = 0; i < 3000; ++i) ragged += "1\n";
  ragged += std::string(3000, '\t') + "\n";
  WriteFile("ragged.txt", ragged);
  m = {{42}};
  EXPECT_FALSE(ReadMatrixText("ragged.txt", m, message));
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(message.rfind("Грешка при четене на ragged.txt\n", 0), 0u) << message;
}

TEST(NumericFiles, ReadNumericLinesWindowsAndStatus) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += std::to_string(i) + "\t" + std::to_string(i * 10) + "\t\r\n";
  WriteFile("ten.txt", ten);
  struct Window {
    int from, to;
    int status;
    size_t rows;
    double first;
  };
  const Window windows[] = {
      {2, 4, 0, 2, 2}, {-1, 4, 0, 10, 0}, {3, -1, 0, 10, 0}, {0, 10, 0, 10, 0}, {8, 100, 0, 2, 8},
      {20, 30, 1, 0, 0}, {4, 4, 1, 0, 0},
  };
  for (const Window &w : windows) {
    int status = 9;
    TDataMatrix m = {{42}};
    ReadNumericLines("ten.txt", w.from, w.to, status, m);
    EXPECT_EQ(status, w.status) << w.from << ".." << w.to;
    ASSERT_EQ(m.size(), w.rows) << w.from << ".." << w.to;
    if (!m.empty()) {
      EXPECT_EQ(m[0], (TDataVector{w.first, w.first * 10}));
    }
  }
  struct Lines {
    std::string text;
    TDataMatrix m;
    int status;
  };
  const Lines lines[] = {
      {"1\tx\r\n2\t3\r\n", {{2, 3}}, 0},
      {"2\t3\r\n1\tx\r\n", {{2, 3}}, -1},
      {"\r\n2,5\t\t-1234567890\r\n", {{}, {2.5, M}}, 0},
      {"", {}, 1},
  };
  for (const Lines &l : lines) {
    WriteFile("l.txt", l.text);
    int status = 9;
    TDataMatrix m;
    ReadNumericLines("l.txt", -1, -1, status, m);
    EXPECT_EQ(m, l.m);
    EXPECT_EQ(status, l.status);
  }
  int status = 0;
  TDataMatrix m;
  EXPECT_THROW(ReadNumericLines("missing.txt", -1, -1, status, m), vcl::EInOutError);
}

TEST(NumericFiles, LookupCachedResult) {
  SeparatorGuard guard(',');
  // Point (1, 2): first stored with a missing result, then a damaged line, then with results.
  const std::string db = "db.txt";
  AppendVectorToFile({1, 2, M, 4}, db);
  AppendVectorToFile({3, 4, 30, 40}, db);
  AppendVectorToFile({1, 2}, db); // coordinates without results: a damaged line
  {
    std::ofstream out(db, std::ios::binary | std::ios::app);
    out << "1\t2\tdamaged\r\n";
  }
  AppendVectorToFile({1, 2, 5, 6}, db);
  AppendVectorToFile({1, 2, 7, 8}, db);

  struct Case {
    TDataVector point;
    int status;
    TDataVector result;
  };
  const Case cases[] = {
      {{99, 1, 2}, 0, {5, 6}},
      {{0, 3, 4}, 0, {30, 40}},
      {{0, 3, 5}, 1, {}},
      {{0, 1}, 0, {2}},  // one coordinate: the rest of the row is the result
  };
  for (const Case &c : cases) {
    double elapsed = -1;
    int status = 9;
    TDataVector result = {42};
    LookupCachedResult(db, c.point, elapsed, status, result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(result, c.result);
    EXPECT_GE(elapsed, 0);
    EXPECT_LT(elapsed, 1.0 / 24);
  }
  double elapsed = -1;
  int status = 9;
  TDataVector result = {42};
  LookupCachedResult("nothing.txt", {0, 1, 2}, elapsed, status, result);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(elapsed, -1);
  status = 9;
  result = {42};
  LookupCachedResult("", {0, 1, 2}, elapsed, status, result);
  EXPECT_EQ(status, 9);
  EXPECT_EQ(result, (TDataVector{42}));
}

TEST(NumericFiles, LookupGoesPastDamagedLinesInLargeDatabases) {
  // A damaged line where a block of 10000 lines would end, and the hit far beyond it.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += (i == 9999 ? std::string("x\t1\t1") : std::to_string(i) + "\t0\t1") + "\r\n";
  text += "-7\t0,5\t11\r\n";
  WriteFile("big.txt", text);
  double elapsed = 0;
  int status = 9;
  TDataVector result;
  LookupCachedResult("big.txt", {0, -7, 0.5}, elapsed, status, result);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(result, (TDataVector{11}));
}

TEST(NumericFiles, FindNearestRowInFile) {
  WriteFile("pts.txt", "2\t0\t7\r\n0\t15\t8\r\n1,5\t0\t9\tbad\r\n3\r\n");
  struct Case {
    int from, to;
    double scaleY;
    TDataVector row;
    int atEof;
  };
  // Distances to (0, 0): row 0: 2; row 1: 15 / scaleY; row 2: 1.5; row 3 has no second column.
  const Case cases[] = {
      {-1, -1, 10, {0, 15, 8}, 1},        // 1.5 and 1.5: the first wins
      {-1, -1, 1, {1.5, 0, 9, M}, 1},
      {0, 1, 1, {2, 0, 7}, 0},
      {0, 4, 1, {1.5, 0, 9, M}, 1},
      {3, 4, 1, {}, 1},
      {10, 20, 1, {}, 1},
  };
  for (const Case &c : cases) {
    TDataVector row = {42};
    int atEof = 9;
    FindNearestRowInFile("pts.txt", c.from, c.to, {0, 0}, {0, 1}, 1, c.scaleY, row, atEof);
    EXPECT_EQ(row, c.row) << c.from << ".." << c.to << " scaleY " << c.scaleY;
    EXPECT_EQ(atEof, c.atEof) << c.from << ".." << c.to;
  }
  TDataVector row;
  int atEof = 0;
  EXPECT_THROW(FindNearestRowInFile("pts.txt", -1, -1, {0, 0}, {-1, 1}, 1, 1, row, atEof), std::out_of_range);
  EXPECT_THROW(FindNearestRowInFile("pts.txt", -1, -1, {0}, {0, 1}, 1, 1, row, atEof), std::out_of_range);
  EXPECT_THROW(FindNearestRowInFile("missing.txt", -1, -1, {0, 0}, {0, 1}, 1, 1, row, atEof), vcl::EInOutError);
}
