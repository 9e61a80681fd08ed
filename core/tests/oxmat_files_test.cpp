// Numeric text files: writers, readers, the evaluation database lookup and the nearest row.
#include "oxmat.h"

#include "SysUtils.h"

#include <gtest/gtest.h>
#include "fullfs.h"
#include "lockholder.h"
#include "oxtest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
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
      // Below about 0.01 the 16 decimals keep too few digits: the shortest exponent form that
      // reads back as the value.
      {-1e-20, "                 -1.0E-20"},
      {3e-17, "                  3.0E-17"},
      {1.234567890123e-12, "       1.234567890123E-12"},
      {0.001, "       0.0010000000000000"},
      {0.1, "       0.1000000000000000"},
      {2.0 / 3.0, "       0.6666666666666666"},
      {-6e-17, "                 -6.0E-17"},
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

// A field is the run-time library's "%25.16f" text where that text reads back as the value, and
// otherwise an exponent form padded to 25 characters that does: every value of every size reads
// back as itself, with either separator.
TEST(NumericFiles, FieldTextReadsBackAsTheValue) {
  for (char sep : {'.', ','}) {
    SeparatorGuard guard(sep);
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 20000; ++i) {
      const double x = mantissa(gen) * std::pow(10.0, i % 2 ? exponent(gen) : exponent(gen) / 15);
      const std::string text = FormatFileValue(x), fixed = vcl::Format("%25.16f", x);
      ASSERT_EQ(static_cast<double>(StrToFloatAny(text)), x) << text;
      if (static_cast<double>(StrToFloatAny(fixed)) == x) {
        if (std::fabs(x) < 1e15) {
          ASSERT_EQ(text, fixed);
        }
      } else {
        ASSERT_EQ(text.size(), 25u) << text;
        ASSERT_NE(text.find('E'), std::string::npos) << text;
      }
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

// A row cut short (an append that ran out of disk, or was killed, half-way: its last line has no
// line end) is no hit, however its cut value reads, and the next append cuts it away, so that the
// new row starts a line of its own.
TEST(NumericFiles, ARowCutShortIsNoHitAndTheNextAppendCutsItAway) {
  SeparatorGuard guard('.');
  const std::string whole = "       1.0000000000000000\t       2.0000000000000000\t       5.0000000000000000\t\r\n";
  const std::string coordinates = "       3.0000000000000000\t       4.0000000000000000\t";
  const std::string results = FormatFileValue(132999.289) + "\t" + FormatFileValue(7) + "\t";
  struct Case {
    const char *name;
    std::string cut;
  } cases[] = {
      {"in the first result", results.substr(0, 4)}, // "  13": 132999.289 would read as 13
      {"one character into the second result", results.substr(0, 27)},
      // A value below 0.01 is written in exponent form: cut in its digits or its exponent.
      {"in an exponent field", FormatFileValue(1.25e-7).substr(0, 21)},
      {"in an exponent", FormatFileValue(1.25e-7).substr(0, 24)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = "cut.db";
    WriteFile(db, whole + coordinates + c.cut);
    double elapsed = 0;
    int status = 9;
    TDataVector result = {42};
    LookupCachedResult(db, {0, 3, 4}, elapsed, status, result);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(result.empty());
    LookupCachedResult(db, {0, 1, 2}, elapsed, status, result);
    EXPECT_EQ(result, (TDataVector{5}));
    // The evaluation is run again and logged: its row replaces the cut one.
    AppendVectorToFile({3, 4, 132999.289, 7}, db);
    EXPECT_EQ(ReadFile(db), whole + coordinates + results + "\r\n");
    LookupCachedResult(db, {0, 3, 4}, elapsed, status, result);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, (TDataVector{132999.289, 7}));
  }
  // A file of one cut line loses it whole; the writers of matrices and ranges cut it away too.
  WriteFile("cut.db", "  12");
  AppendMatrixToFile({{1}}, "cut.db");
  WriteFile("range.db", whole + "   1");
  AppendVectorRangeToFile({0, 9}, "range.db", 1, 1);
  EXPECT_EQ(ReadFile("cut.db"), "       1.0000000000000000\t\r\n");
  EXPECT_EQ(ReadFile("range.db"), whole + "       9.0000000000000000\t\r\n");
}

// An append on a full disk: it fails with an input/output error, leaves no part of its row (so
// that a lookup of the point misses and the script is run), and once there is room again the
// row is appended whole.
class NumericFilesOnAFullDisk : public testing::TestWithParam<oxtest::FullDisk> {};

TEST_P(NumericFilesOnAFullDisk, AnAppendLeavesNoPartOfItsRow) {
  const oxtest::FullDisk kind = GetParam();
  const std::string dir = oxtest::TempRoot() + "/disk";
  std::filesystem::create_directories(dir);
  const std::string said = oxtest::InChild([&]() -> std::string {
    std::string why;
    if (!oxtest::PrepareFullDisk(kind, dir, why)) return "skip: " + why;
    vcl::SetDecimalSeparator('.');
    const std::string db = dir + "/runs.db";
    // A whole row padded with blanks to 56 bytes short of a block: 56 bytes of the next row fit,
    // which cut its third value after "  13".
    std::string row = "1\t2\t5\t\r\n";
    row.insert(0, std::string(4096 - 56 - row.size(), ' '));
    {
      std::ofstream out(db, std::ios::binary);
      out << row;
    }
    oxtest::FillDisk(kind, dir, 4096);
    std::string failures;
    try {
      AppendVectorToFile({3, 4, 132999.289, 7}, db);
      failures += "the append on a full disk reported no error; ";
    } catch (const vcl::EInOutError &) {
    }
    if (ReadFile(db) != row) failures += "the file holds a part of the row; ";
    double elapsed = 0;
    int status = 9;
    TDataVector result;
    LookupCachedResult(db, {0, 3, 4}, elapsed, status, result);
    if (status != 1 || !result.empty())
      failures += "the lookup found " + (result.empty() ? std::string("nothing") : std::to_string(result[0])) + " with status " +
                  std::to_string(status) + "; ";
    oxtest::FreeDisk(kind, dir);
    AppendVectorToFile({3, 4, 132999.289, 7}, db);
    LookupCachedResult(db, {0, 3, 4}, elapsed, status, result);
    if (status != 0 || result != TDataVector{132999.289, 7}) failures += "the row appended with room again is not found whole; ";
    return failures;
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NumericFilesOnAFullDisk, testing::Values(oxtest::FullDisk::FileSizeLimit, oxtest::FullDisk::Tmpfs),
                         [](const testing::TestParamInfo<oxtest::FullDisk> &info) {
                           return std::string(info.param == oxtest::FullDisk::Tmpfs ? "Tmpfs" : "FileSizeLimit");
                         });

// Two processes append rows of 8 KiB (more than a write of a C stream's buffer) to one database
// at the same time: every line of the file is one whole row of one of them.
TEST(NumericFiles, TwoWritersOfLongRowsNeverMixTheirLines) {
  SeparatorGuard guard('.');
  constexpr int kRows = 300, kValues = 320; // 26 bytes a value: 8,322 bytes a row
  const std::string db = "shared.db";
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      TDataVector v(kValues);
      for (int r = 0; r < kRows; ++r) {
        for (int k = 0; k < kValues; ++k) v[static_cast<size_t>(k)] = (w + 1) * 1e6 + r * 1000 + k;
        try {
          AppendVectorToFile(v, db);
        } catch (...) {
          ::_exit(1);
        }
      }
      ::_exit(0);
    }
  }
  for (pid_t w : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(w, &status, 0), w);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = ReadFile(db);
  std::set<double> firsts;
  int lines = 0, mixed = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    ++lines;
    std::istringstream in(line);
    TDataVector v;
    for (double x; in >> x;) v.push_back(x);
    bool whole = v.size() == kValues && line.size() == 26u * kValues;
    for (size_t k = 0; whole && k < v.size(); ++k) whole = v[k] == v[0] + static_cast<double>(k);
    if (whole)
      firsts.insert(v[0]);
    else
      ++mixed;
  }
  EXPECT_EQ(lines, 2 * kRows);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(firsts.size(), 2u * kRows);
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

// A last line without its line end is cut away before an append only when it has the shape of a
// line of the writers cut short; any other (a row the user typed) is kept and ended.
TEST(NumericFiles, OnlyALineOfOurWritersCutShortIsCutAwayByAnAppend) {
  SeparatorGuard guard('.');
  const std::string whole = "       1.0000000000000000\t       2.0000000000000000\t\r\n";
  const std::string appended = "       9.0000000000000000\t\r\n";
  struct Case {
    const char *name;
    std::string last;
    bool cut;
  } cases[] = {
      // A whole row of ours that lost only its line end is kept and ended.
      {"whole fields without the line end", "       3.0000000000000000\t", false},
      {"whole fields without LF", "       3.0000000000000000\t\r", false},
      {"whole exponent fields without the line end", FormatFileValue(3e-17) + "\t", false},
      {"in an exponent field", FormatFileValue(3e-17) + "\t" + FormatFileValue(-2.5e-300).substr(0, 20), true},
      {"in a padded field", "       3.0000000000000000\t  1329", true},
      {"in the decimals, comma separator", "       3,00000", true},
      {"after a long field", FormatFileValue(-1234567890) + "\t-12", true},
      {"a typed row", "2\t55\t7", false},
      {"a typed row of blanks", "1 2 3", false},
      {"a note", "notes of the run", false},
      {"a short number", "12.5", false},
      {"too many decimals", "       3.00000000000000000", false},
      {"a field too short", "    3.0000000000000000\t", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("typed.db", whole + c.last);
    AppendVectorToFile({9}, "typed.db");
    const std::string ending = !c.last.empty() && c.last.back() == '\r' ? "\n" : "\r\n";
    EXPECT_EQ(ReadFile("typed.db"), whole + (c.cut ? "" : c.last + ending) + appended);
  }
}

// A FIFO or the user's own link to a device is refused by every reader and writer at once, with
// the reason; a lock another process holds is waited for a bounded time, then refused naming the
// file. (The alarm ends a test that would wait for ever.)
TEST(NumericFiles, NoReaderOrWriterWaitsForEver) {
  ASSERT_EQ(::mkfifo("fifo.txt", 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", "zero.txt"), 0);
  WriteFile("locked.txt", "1\t2\t\r\n");
  const oxtest::TLockHolder holder("locked.txt");
  ASSERT_TRUE(holder.Held());
  const int wait = NumericFileLockWait();
  SetNumericFileLockWait(200);
  ::alarm(600);
  for (const char *file : {"fifo.txt", "zero.txt"}) {
    SCOPED_TRACE(file);
    const std::string said = std::string("Файлът ") + file + " не е обикновен файл";
    auto refused = [&](const std::function<void()> &f) {
      try {
        f();
      } catch (const vcl::EInOutError &e) {
        return std::string(e.what()).find(said) != std::string::npos;
      }
      return false;
    };
    int status = 0;
    TDataMatrix m;
    TDataVector r;
    double elapsed = 0;
    EXPECT_TRUE(refused([&] { AppendVectorToFile({1}, file); }));
    EXPECT_TRUE(refused([&] { ReadNumericLines(file, -1, -1, status, m); }));
    EXPECT_TRUE(refused([&] { LookupCachedResult(file, {0, 1}, elapsed, status, r); }));
    EXPECT_TRUE(refused([&] { FindNearestRowInFile(file, -1, -1, {0, 0}, {0, 1}, 1, 1, r, status); }));
    std::string message;
    EXPECT_FALSE(ReadMatrixText(file, m, message));
    EXPECT_NE(message.find(said), std::string::npos) << message;
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    AppendVectorToFile({3}, "locked.txt");
    ADD_FAILURE() << "the append under another process's lock reported nothing";
  } catch (const vcl::EInOutError &e) {
    EXPECT_NE(std::string(e.what()).find("Файлът locked.txt е заключен от друг процес"), std::string::npos) << e.what();
  }
  // Bounded, not the wait of a hang (the bound and the alarm are far beyond the wait set above).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
  ::alarm(0);
  SetNumericFileLockWait(wait);
  EXPECT_EQ(ReadFile("locked.txt"), "1\t2\t\r\n");
}
