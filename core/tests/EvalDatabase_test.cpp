// The evaluation database store: which rows answer a model, the index against a reading of the
// whole file, and the index kept in step with the file.
#include "EvalDatabase.h"

#include "SysUtils.h"

#include <gtest/gtest.h>
#include "oxtest.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using oxtest::ReadFile;
using oxtest::WriteFile;
constexpr double M = evaldb::kRowMark;

TDataVector Row(std::initializer_list<double> v) { return TDataVector(v); }

// Looks up through the index and by reading the whole file; both must agree.
struct Answer {
  bool hit = false;
  TDataVector results;
};

Answer Ask(const std::string &file, std::span<const double> point, double identity, bool own) {
  Answer a, scanned;
  double seconds = -1;
  const evaldb::Query q{point, identity, own};
  a.hit = evaldb::Lookup(file, q, a.results, seconds);
  scanned.hit = evaldb::ScanLookup(file, q, scanned.results);
  EXPECT_GE(seconds, 0);
  EXPECT_EQ(a.hit, scanned.hit);
  EXPECT_EQ(a.results, scanned.results);
  return a;
}

class EvalDatabase : public testing::Test {
protected:
  void SetUp() override {
    vcl::SetDecimalSeparator('.');
    evaldb::ForgetIndexes();
  }
  void TearDown() override { evaldb::SetIndexBudgetSlots(size_t(1) << 24); }
};

}  // namespace

// Rows of models of 1, 2 and 3 variables (identities 11, 12, 13), of old-layout rows and of
// damaged lines in one file; each query gets the first row that is its model's own.
TEST_F(EvalDatabase, ARowAnswersOnlyItsOwnModel) {
  const std::vector<TDataVector> rows = {
      Row({2, 7, M, 12, 1009}),          // model of 2 at (2, 7)
      Row({2, 7, 9, M, 13, 5018}),       // model of 3 at (2, 7, 9)
      Row({2, M, 11, MissingValue}),     // model of 1 at 2, its result missing
      Row({2, M, 11, 4}),                // model of 1 at 2
      Row({M, 7, M, 12, 1}),             // model of 2 with a coordinate equal to the mark
      Row({M, M, 11, 2}),                // model of 1 at the mark
      Row({3, 30}),                      // old layout: one value after 3
      Row({3, 31, 32}),                  // old layout: two
      Row({5, 6, 56}),                   // old layout, two coordinates
  };
  for (const TDataVector &r : rows) evaldb::AppendRow("db.txt", r);
  {
    std::ofstream out("db.txt", std::ios::binary | std::ios::app);
    out << "2\t7\tx\r\n\r\n";
  }
  struct Case {
    const char *name;
    TDataVector point;
    double identity;
    bool own;
    Answer expected;
  };
  const Case cases[] = {
      {"1 variable at 2", {2}, 11, true, {true, {4}}},
      {"2 variables at (2, 7)", {2, 7}, 12, false, {true, {1009}}},
      {"3 variables at (2, 7, 9)", {2, 7, 9}, 13, false, {true, {5018}}},
      {"2 variables, another identity", {2, 7}, 99, true, {false, {}}},
      {"2 variables at (mark, 7)", {M, 7}, 12, false, {true, {1}}},
      {"1 variable at the mark", {M}, 11, false, {true, {2}}},
      // Old-layout rows answer only a model that names the file, and only of the result count
      // its own rows have (one, for the model of 1): (3, 31, 32) is skipped for (3, 30).
      {"old row, own file", {3}, 11, true, {true, {30}}},
      {"old row, not own", {3}, 11, false, {false, {}}},
      // A model without rows of its own in the file takes the first old row of any length.
      {"old row, model without rows", {3}, 77, true, {true, {30}}},
      {"old row of two coordinates", {5, 6}, 12, true, {true, {56}}},
      // Within the tolerance (sum of differences below 1e-9), and just beyond it.
      {"within the tolerance", {2 + 4e-10, 7 - 4e-10}, 12, false, {true, {1009}}},
      {"beyond the tolerance", {2 + 6e-10, 7 - 6e-10}, 12, false, {false, {}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Ask("db.txt", c.point, c.identity, c.own);
    EXPECT_EQ(a.hit, c.expected.hit);
    EXPECT_EQ(a.results, c.expected.results);
  }
  Answer none = Ask("absent.txt", TDataVector{1}, 11, true);
  EXPECT_FALSE(none.hit);
}

// Random points, many of them on or within the tolerance of a cell boundary of the index
// (multiples of 2^-20 plus one half), looked up exactly, moved by less than the tolerance and by
// more: the index answers each as the reading of the whole file does.
TEST_F(EvalDatabase, TheIndexFindsEveryRowTheToleranceAccepts) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> unit(-1, 1);
  const double cell = std::ldexp(1.0, -20);
  std::vector<TDataVector> points;
  std::string text;
  for (int i = 0; i < 400; ++i) {
    const int n = 1 + i % 3;
    TDataVector p;
    for (int k = 0; k < n; ++k) {
      double x = unit(rng) * 50;
      // Every other coordinate on a boundary, or 3e-10 from one.
      if ((i + k) % 2 == 0) x = (std::round(x / cell) + 0.5) * cell + (i % 3 - 1) * 3e-10;
      p.push_back(x);
    }
    points.push_back(p);
    TDataVector row = p;
    row.push_back(M);
    row.push_back(100 + n);
    row.push_back(i);
    evaldb::AppendRow("random.db", row);
  }
  int hits = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double identity = 100 + static_cast<double>(points[i].size());
    for (const double shift : {0.0, 2e-10, -4.5e-10, 1.2e-9}) {
      TDataVector q = points[i];
      for (size_t k = 0; k < q.size(); ++k) q[k] += (k % 2 ? -shift : shift) / static_cast<double>(q.size());
      const Answer a = Ask("random.db", q, identity, false);
      if (shift < 1e-9) {
        EXPECT_TRUE(a.hit) << i << " shift " << shift;
        hits += a.hit;
      }
    }
  }
  EXPECT_EQ(hits, 3 * 400);
}

// The index follows the file: rows another program appends, a file that shrank, one written over
// in place at the same size, one replaced by another (another inode); two folders' files of one
// name each keep their own rows.
TEST_F(EvalDatabase, TheIndexFollowsTheFile) {
  const std::string row1 = vcl::Format("1\t%.0f\t5\t10\r\n", M), row2 = vcl::Format("2\t%.0f\t5\t20\r\n", M);
  auto ask = [](const std::string &file, double x) {
    const TDataVector p = {x};
    const Answer a = Ask(file, p, 5, false);
    return a.hit ? a.results.at(0) : -1.0;
  };
  WriteFile("f.db", row1);
  EXPECT_EQ(ask("f.db", 1), 10);
  EXPECT_EQ(ask("f.db", 2), -1);
  std::ofstream("f.db", std::ios::binary | std::ios::app) << row2;
  EXPECT_EQ(ask("f.db", 2), 20);
  // Shorter, then written over in place at the same length.
  WriteFile("f.db", vcl::Format("3\t%.0f\t5\t30\r\n", M));
  EXPECT_EQ(ask("f.db", 1), -1);
  EXPECT_EQ(ask("f.db", 3), 30);
  {
    std::fstream f("f.db", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(0);
    f << "4";
  }
  // (A later time, as an editor's save has: the file system's clock may not have moved yet.)
  std::filesystem::last_write_time("f.db", std::filesystem::last_write_time("f.db") + std::chrono::seconds(1));
  EXPECT_EQ(ask("f.db", 4), 30);
  EXPECT_EQ(ask("f.db", 3), -1);
  // Replaced by a longer file whose end looks the same.
  WriteFile("g.db", row2 + vcl::Format("4\t%.0f\t5\t30\r\n", M));
  std::filesystem::rename("g.db", "f.db");
  EXPECT_EQ(ask("f.db", 2), 20);
  EXPECT_EQ(ask("f.db", 4), 30);
  std::filesystem::create_directories("a");
  std::filesystem::create_directories("b");
  WriteFile("a/runs.db", row1);
  WriteFile("b/runs.db", row2);
  EXPECT_EQ(ask("a/runs.db", 1), 10);
  EXPECT_EQ(ask("b/runs.db", 1), -1);
  EXPECT_EQ(ask("b/runs.db", 2), 20);
  // Our appends are in the index at once, also beside another program's.
  evaldb::AppendRow("b/runs.db", Row({6, M, 5, 60}));
  std::ofstream("b/runs.db", std::ios::binary | std::ios::app) << vcl::Format("7\t%.0f\t5\t70\r\n", M);
  evaldb::AppendRow("b/runs.db", Row({8, M, 5, 80}));
  EXPECT_EQ(ask("b/runs.db", 6), 60);
  EXPECT_EQ(ask("b/runs.db", 7), 70);
  EXPECT_EQ(ask("b/runs.db", 8), 80);
  // Written over in place at the same length after our last lookup, then appended to by us: the
  // append does not pass the index off as in step with the rewritten file.
  WriteFile("c.db", row1);
  EXPECT_EQ(ask("c.db", 1), 10);
  {
    std::fstream f("c.db", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(0);
    f << "3";
  }
  std::filesystem::last_write_time("c.db", std::filesystem::last_write_time("c.db") + std::chrono::seconds(1));
  evaldb::AppendRow("c.db", Row({9, M, 5, 90}));
  EXPECT_EQ(ask("c.db", 3), 10);
  EXPECT_EQ(ask("c.db", 1), -1);
  EXPECT_EQ(ask("c.db", 9), 90);
}

// A database deleted and another written where it was (the file system may give the new file the
// number the old one had): the new file's rows answer, never the old file's index, also after our
// own append to it. Old and new are of one length so that the append starts where the old index
// ended.
TEST_F(EvalDatabase, AFileMadeWhereAnIndexedFileWasDeletedIsIndexedAfresh) {
  const auto rows = [](double identity, double scale) {
    std::string text;
    for (const double x : {1.0, 2.0}) text += vcl::Format("%g\t%.0f\t%g\t%g\r\n", x, M, identity, scale * x);
    return text;
  };
  const TDataVector one = {1}, two = {2}, three = {3};
  for (const int round : {1, 2, 3}) {
    SCOPED_TRACE(round);
    WriteFile("runs.db", rows(5, 10));
    EXPECT_EQ(Ask("runs.db", one, 5, false).results, TDataVector{10});
    ASSERT_EQ(std::remove("runs.db"), 0);
    WriteFile("runs.db", rows(6, 30));
    evaldb::AppendRow("runs.db", Row({3, M, 6, 90}));
    EXPECT_EQ(Ask("runs.db", one, 6, false).results, TDataVector{30});
    EXPECT_EQ(Ask("runs.db", two, 6, false).results, TDataVector{60});
    EXPECT_EQ(Ask("runs.db", three, 6, false).results, TDataVector{90});
    EXPECT_FALSE(Ask("runs.db", one, 5, false).hit);
    ASSERT_EQ(std::remove("runs.db"), 0);
  }
}

// Beyond the memory bound a file is looked up by reading it whole, with the same answers; the
// indexes keep within the bound.
TEST_F(EvalDatabase, AFileBeyondTheMemoryBoundIsReadWhole) {
  evaldb::SetIndexBudgetSlots(64);
  for (int i = 0; i < 200; ++i) evaldb::AppendRow("big.db", Row({static_cast<double>(i), M, 5, i * 2.0}));
  for (int i : {0, 199, 77}) {
    const TDataVector p = {static_cast<double>(i)};
    const Answer a = Ask("big.db", p, 5, false);
    EXPECT_TRUE(a.hit);
    EXPECT_EQ(a.results, (TDataVector{i * 2.0}));
  }
  EXPECT_LE(evaldb::IndexBytes(), 64u * 16u);
}
