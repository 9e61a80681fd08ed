// The evaluation database store: which rows answer a model, the index against a reading of the
// whole file, and the index kept in step with the file.
#include "EvalDatabase.h"

#include "SysUtils.h"

#include <gtest/gtest.h>
#include "killsteps.h"
#include "lockholder.h"
#include "otherusers.h"
#include "oxtest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef OX_TEST_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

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
  void TearDown() override {
    evaldb::SetIndexBudgetSlots(size_t(1) << 24);
    evaldb::SetReadBlockBytes(evaldb::kReadBlockBytes);
  }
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
      // A model whose result count is not known (no rows of its own in the file, no run in this
      // program) takes no old row.
      {"old row, model without rows", {3}, 77, true, {false, {}}},
      {"old row of two coordinates", {5, 6}, 12, true, {true, {56}}},
      // A point a few doubles away is another point.
      {"two doubles away", {2 * (1 + 4e-16), 7 * (1 - 4e-16)}, 12, false, {false, {}}},
      {"a little beyond in a coordinate", {2, 7 + 1e-12}, 12, false, {false, {}}},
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

// Random points of every size, many of them on or near a cell edge of the index (the cells are
// runs of 65536 neighbouring doubles), stored as rows that name their model (every digit) and as
// old-layout rows of a file written with 16 decimals ("%25.16f"), looked up exactly and moved by
// a few doubles: the index answers each as the reading of the whole file does. A row of ours
// answers its own point only; an old row of a coordinate from 0.005 up answers the point its
// 16 decimals were written from.
TEST_F(EvalDatabase, TheIndexFindsEveryRowTheRuleAccepts) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> scale(-40, 40), edge(-300, 300);
  std::vector<TDataVector> points;
  std::string old;
  for (int i = 0; i < 400; ++i) {
    const int n = 1 + i % 3;
    TDataVector p;
    for (int k = 0; k < n; ++k) {
      double x = std::ldexp(unit(rng), i % 4 < 2 ? scale(rng) : scale(rng) / 8);
      // Every other coordinate within 300 doubles of a cell edge.
      if ((i + k) % 2 == 0) {
        uint64_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        bits = (bits & ~uint64_t(0xFFFF)) + static_cast<uint64_t>(0x10000 + edge(rng)) - 0x10000;
        std::memcpy(&x, &bits, sizeof bits);
      }
      p.push_back(x);
    }
    points.push_back(p);
    if (i % 4 == 3) {
      // An old-layout row, as a file of 16 decimals holds it.
      for (double x : p) old += vcl::Format("%25.16f", x) + "\t";
      old += vcl::Format("%25.16f", static_cast<double>(i)) + "\t\r\n";
    } else {
      TDataVector row = p;
      row.push_back(M);
      row.push_back(100 + n);
      row.push_back(i);
      evaldb::AppendRow("random.db", row);
    }
  }
  std::ofstream("random.db", std::ios::binary | std::ios::app) << old;
  int hits = 0, oldHits = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double identity = 100 + static_cast<double>(points[i].size());
    const bool oldRow = i % 4 == 3;
    for (const int doubles : {0, 1, -2, 40}) {
      TDataVector q = points[i];
      for (size_t k = 0; k < q.size(); ++k) q[k] = std::nextafter(q[k], doubles * (k % 2 ? -1.0 : 1.0) * HUGE_VAL);
      for (int step = 1; step < std::abs(doubles); ++step)
        for (size_t k = 0; k < q.size(); ++k) q[k] = std::nextafter(q[k], doubles * (k % 2 ? -1.0 : 1.0) * HUGE_VAL);
      if (doubles == 0) q = points[i];
      const Answer a = Ask("random.db", q, identity, true);
      if (!oldRow) {
        EXPECT_EQ(a.hit, doubles == 0) << i << " moved by " << doubles;
        hits += a.hit;
      } else if (doubles == 0) {
        // The point the row was written from: always from 0.005 up.
        bool large = true;
        for (double x : q) large = large && std::fabs(x) >= kLossySize;
        if (large) {
          EXPECT_TRUE(a.hit) << i;
        }
        oldHits += a.hit;
      }
    }
  }
  EXPECT_EQ(hits, 300);
  EXPECT_GT(oldHits, 20);
}

// The first lookup of a file too large to be indexed at once (answered by one pass over it) finds
// what the reading of the whole file finds, whatever form the writer gave the point's first
// value: the fixed form, the exponent forms of every length (some put their '.' where the fixed
// form has it: "       1.12345678901E-300"), either decimal separator. A neighbour one double
// away answers nothing.
TEST_F(EvalDatabase, TheFirstLookupOfALargeFileFindsEveryFormOfTheFirstValue) {
  const double firsts[] = {0.0, -0.0, 0.1, 2.5, -1234567.25, 12345678.5, 1e-300, 1.12345678901e-300, -1.12345678901e-300,
                           1.123456789012e-20, -1.123456789012e-20, 1e18, 1.12345678901e20, -1e25, 1.5e30};
  for (const char sep : {'.', ','}) {
    SCOPED_TRACE(testing::Message() << "separator " << sep);
    vcl::SetDecimalSeparator(sep);
    // Rows of another model first, beyond the size indexed at once.
    TDataMatrix filler;
    for (int i = 0; i < 33000; ++i) filler.push_back({1000 + 1e-3 * i, 2.5, M, 6, static_cast<double>(i)});
    AppendMatrixToFile(filler, "large.db");
    for (size_t i = 0; i < std::size(firsts); ++i) evaldb::AppendRow("large.db", Row({firsts[i], 2.5, M, 5, static_cast<double>(i)}));
    ASSERT_GT(std::filesystem::file_size("large.db"), evaldb::kIndexAtOnceBytes);
    for (size_t i = 0; i < std::size(firsts); ++i) {
      SCOPED_TRACE(testing::Message() << "first value " << firsts[i]);
      evaldb::ForgetIndexes();
      const TDataVector at = {firsts[i], 2.5}, near = {std::nextafter(firsts[i], HUGE_VAL), 2.5};
      // (-0 is the point 0: the row of 0 answers it.)
      const size_t first = static_cast<size_t>(std::find(std::begin(firsts), std::end(firsts), firsts[i]) - std::begin(firsts));
      EXPECT_EQ(Ask("large.db", at, 5, false).results, TDataVector{static_cast<double>(first)});
      evaldb::ForgetIndexes();
      EXPECT_FALSE(Ask("large.db", near, 5, false).hit);
    }
    ASSERT_EQ(std::remove("large.db"), 0);
  }
  vcl::SetDecimalSeparator('.');
}

// A pass reads the file in blocks: whatever the size of the blocks, every row lies across some
// block's end for some size (2 bytes up to a little more than two rows, and the default), a row
// longer than many blocks among them; the pass answers as the reading of the whole file does,
// and a last row without its line end never answers. Every lookup here is a pass (no index).
TEST_F(EvalDatabase, APassFindsRowsLyingAcrossTheEndsOfItsBlocks) {
  // First values whose first byte tells (no padding before them), and one in the exponent form.
  TDataVector longRow = {23456789.25, M, 5};
  for (int k = 0; k < 40; ++k) longRow.push_back(k + 0.5);  // about 1 kB
  const TDataVector rows[] = {{12345678.5, M, 5, 10}, {-1234567.25, M, 5, 20}, longRow,
                              {3, M, 6, 30},          {3, M, 5, 40},           {1e-300, M, 5, 50}};
  for (const TDataVector &row : rows) evaldb::AppendRow("blocks.db", row);
  // The start of a row being written, without its line end.
  std::ofstream("blocks.db", std::ios::binary | std::ios::app) << vcl::Format("%25.16f\t%.0f\t5\t6", 9.0, M);
  evaldb::SetIndexBudgetSlots(0);
  std::vector<size_t> sizes = {evaldb::kReadBlockBytes};
  for (size_t b = 2; b <= 320; ++b) sizes.push_back(b);
  for (const size_t block : sizes) {
    SCOPED_TRACE(testing::Message() << "blocks of " << block << " bytes");
    evaldb::SetReadBlockBytes(block);
    for (const TDataVector &row : rows) {
      const TDataVector p = {row[0]};
      EXPECT_EQ(Ask("blocks.db", p, row[2], false).results, TDataVector(row.begin() + 3, row.end())) << row[0];
    }
    const TDataVector nine = {9};
    EXPECT_FALSE(Ask("blocks.db", nine, 5, false).hit);
  }
}

// Another program appends rows while first lookups of a large file (each a pass over it, from a
// store that has not seen the file) read it: a row whose append was done before a lookup began
// always answers it, a row being appended answers with its own results or not at all, and the
// next lookup (which indexes the file) finds every row.
TEST_F(EvalDatabase, AFirstLookupAnswersWhileAnotherProgramAppends) {
  TDataMatrix filler;
  for (int i = 0; i < 33000; ++i) filler.push_back({1000 + 1e-3 * i, 2.5, M, 6, static_cast<double>(i)});
  AppendMatrixToFile(filler, "growing.db");
  ASSERT_GT(std::filesystem::file_size("growing.db"), evaldb::kIndexAtOnceBytes);
  constexpr int kRows = 200;
  const auto point = [](int k) { return TDataVector{-1 - 0.125 * k, 2.5}; };
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(done[0]);
    for (int k = 0; k < kRows; ++k) {
      TDataVector row = point(k);
      row.insert(row.end(), {M, 5, 10.0 * k});
      evaldb::AppendRow("growing.db", row);
      if (::write(done[1], &k, sizeof k) != sizeof k) ::_exit(1);
    }
    ::_exit(0);
  }
  ASSERT_GT(writer, 0);
  ::close(done[1]);
  int appended = -1, lookups = 0;
  for (int k = 0; ::read(done[0], &k, sizeof k) == sizeof k; ++lookups) {
    appended = k;
    evaldb::ForgetIndexes();
    // Every second lookup: the row appended last (before this lookup), else the next one (perhaps
    // being appended now).
    const int asked = lookups % 2 ? appended : std::min(appended + 1, kRows - 1);
    TDataVector results;
    double seconds = 0;
    const TDataVector p = point(asked);
    const bool hit = evaldb::Lookup("growing.db", {p, 5, false}, results, seconds);
    if (asked <= appended) {
      EXPECT_TRUE(hit) << asked;
    }
    if (hit) {
      EXPECT_EQ(results, TDataVector{10.0 * asked});
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(appended, kRows - 1);
  // The next lookup indexes the file as it is now.
  for (const int k : {0, kRows / 2, kRows - 1}) {
    const TDataVector p = point(k);
    EXPECT_EQ(Ask("growing.db", p, 5, false).results, TDataVector{10.0 * k});
  }
  ::close(done[0]);
}

// A variable whose span is a tiny part of its offset (1e-12 of it: machined sizes, temperatures,
// serial dates, time stamps, concentrations): the points of a search step, a thousandth of the
// span apart, are each their own; one between them is no hit.
TEST_F(EvalDatabase, PointsOfATinySpanFarFromZeroStayApart) {
  const double offsets[] = {1e-6, 0.3, 100, 300, 46004.32, 1.7e9, -2.5e4};
  int file = 0;
  for (const double offset : offsets) {
    SCOPED_TRACE(testing::Message() << "offset " << offset);
    const std::string name = "span" + std::to_string(file++) + ".db";
    const double span = 1e-12 * std::fabs(offset), h = 1e-3 * span, x0 = offset + span / 2;
    const double xs[] = {x0 - h, x0, x0 + h};
    for (int i = 0; i < 3; ++i) evaldb::AppendRow(name, Row({xs[i], 5, M, 7, 1.0 + i}));
    for (int i = 0; i < 3; ++i) {
      const TDataVector p = {xs[i], 5};
      EXPECT_EQ(Ask(name, p, 7, false).results, TDataVector{1.0 + i}) << i;
    }
    const TDataVector between = {x0 + h / 2, 5};
    ASSERT_NE(between[0], x0);
    EXPECT_FALSE(Ask(name, between, 7, false).hit);
  }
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

// Our appends by the descriptor a held database keeps: each row goes to the file the name names
// now and after the file's last line as it is now. A line another program left without its line
// end is ended, a row of ours it left cut short is cut away; a database renamed away (still
// there under its new name, its lock held by another program) with another made under its name,
// or deleted, gets none of the rows appended by the name afterwards, nor keeps them waiting.
TEST_F(EvalDatabase, AnAppendFollowsTheNameAndTheLastLineAsTheyAreNow) {
  const auto ask = [](const std::string &file, double x) {
    const TDataVector p = {x};
    const Answer a = Ask(file, p, 5, false);
    return a.hit ? a.results.at(0) : -1.0;
  };
  const auto appendText = [](const std::string &text) { std::ofstream("runs.db", std::ios::binary | std::ios::app) << text; };
  WriteFile("runs.db", vcl::Format("1\t%.0f\t5\t10\r\n", M));
  EXPECT_EQ(ask("runs.db", 1), 10);
  evaldb::AppendRow("runs.db", Row({2, M, 5, 20}));
  appendText(vcl::Format("3\t%.0f\t5\t30", M));
  evaldb::AppendRow("runs.db", Row({4, M, 5, 40}));
  appendText(FormatFileValue(5) + "\t" + FormatFileValue(M).substr(0, 9));
  evaldb::AppendRow("runs.db", Row({6, M, 5, 60}));
  for (const auto &[x, r] : std::vector<std::pair<double, double>>{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, -1}, {6, 60}})
    EXPECT_EQ(ask("runs.db", x), r) << x;
  std::filesystem::rename("runs.db", "old.db");
  WriteFile("runs.db", vcl::Format("7\t%.0f\t5\t70\r\n", M));
  {
    // The file renamed away is locked by another program: the append to the name neither waits
    // for it nor fails.
    oxtest::TLockHolder holder("old.db");
    ASSERT_TRUE(holder.Held());
    EXPECT_NO_THROW(evaldb::AppendRow("runs.db", Row({8, M, 5, 80}), 0));
  }
  EXPECT_EQ(ask("runs.db", 7), 70);
  EXPECT_EQ(ask("runs.db", 8), 80);
  EXPECT_EQ(ask("runs.db", 6), -1);
  EXPECT_EQ(ask("old.db", 6), 60);
  EXPECT_EQ(ask("old.db", 8), -1);
  evaldb::AppendRow("runs.db", Row({9, M, 5, 90}));
  std::filesystem::remove("runs.db");
  evaldb::AppendRow("runs.db", Row({10, M, 5, 100}));
  EXPECT_EQ(ask("runs.db", 10), 100);
  EXPECT_EQ(ask("runs.db", 9), -1);
  EXPECT_EQ(ReadFile("old.db").find(FormatFileValue(100)), std::string::npos);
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

// Points and results of every size from 1e-12 to 1e6: a row reads back with the very values it
// was given, the point its own row only (never a neighbour's a millionth of a step away, nor the
// row of a point 1e-9 of its size apart), whatever the decimal separator.
TEST_F(EvalDatabase, EveryScaleKeepsItsDigitsAndItsPoints) {
  for (const char sep : {'.', ','}) {
    vcl::SetDecimalSeparator(sep);
    for (const double scale : {1e-12, 1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " separator " << sep);
      const std::string file = std::string("scale") + (sep == ',' ? "c" : "p") + vcl::FloatToStr(std::log10(scale) + 20) + ".db";
      // Neighbours a millionth and a billionth of the size apart, and points of opposite sign.
      const std::vector<TDataVector> points = {{1.0 * scale, 2.0 * scale},
                                               {(1.0 + 1e-6) * scale, 2.0 * scale},
                                               {(1.0 + 1e-9) * scale, 2.0 * scale},
                                               {1.0 * scale, -2.0 * scale},
                                               {-1.0 * scale, (2.0 - 1e-9) * scale},
                                               {0.0, 3e-17 * scale}};
      for (size_t i = 0; i < points.size(); ++i) {
        // Values of the point's size with every digit, and one far smaller.
        const TDataVector results = {1.234567890123 * scale * static_cast<double>(i + 1), 3e-17 * scale, std::sqrt(2.0) * scale};
        // No earlier row answers this point.
        EXPECT_FALSE(Ask(file, points[i], 7, false).hit) << i;
        TDataVector row = points[i];
        row.push_back(M);
        row.push_back(7);
        row.insert(row.end(), results.begin(), results.end());
        evaldb::AppendRow(file, row);
        const Answer a = Ask(file, points[i], 7, false);
        EXPECT_TRUE(a.hit) << i;
        EXPECT_EQ(a.results, results) << i;
      }
      // Every row, read back from the text, holds exactly what was written.
      TDataMatrix m;
      int status = 0;
      ReadNumericLines(file, -1, -1, status, m);
      ASSERT_EQ(m.size(), points.size());
      for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(m[i][0], points[i][0]);
        EXPECT_EQ(m[i][1], points[i][1]);
        EXPECT_EQ(m[i][5], 3e-17 * scale);
      }
    }
  }
  vcl::SetDecimalSeparator('.');
}

// An old-layout row answers only a model whose result count is known (its own rows in the file,
// or a run of it in this program), and only with exactly that many results: the row of a
// 3-variable model never answers a 2-variable one.
TEST_F(EvalDatabase, AnOldRowAnswersOnlyAModelOfItsLength) {
  WriteFile("old.db", "1\t3\t7\t107\r\n1\t4\t9\r\n");
  const TDataVector at13 = {1, 3}, at14 = {1, 4};
  // Model A (2 variables, identity 21) has no rows and has not run: nothing answers.
  EXPECT_FALSE(Ask("old.db", at13, 21, true).hit);
  EXPECT_FALSE(Ask("old.db", at14, 21, true).hit);
  // A ran, with one result: (1, 4, 9) answers, (1, 3, 7, 107) never does.
  evaldb::NoteRun(2, 21, 1);
  EXPECT_FALSE(Ask("old.db", at13, 21, true).hit);
  const Answer a = Ask("old.db", at14, 21, true);
  EXPECT_TRUE(a.hit);
  EXPECT_EQ(a.results, TDataVector{9});
  // Model B (identity 22) stores a row with two results: its length answers B alone.
  evaldb::AppendRow("old.db", Row({5, 5, M, 22, 1, 2}));
  const Answer b = Ask("old.db", at13, 22, true);
  EXPECT_TRUE(b.hit);
  EXPECT_EQ(b.results, (TDataVector{7, 107}));
  EXPECT_FALSE(Ask("old.db", at14, 22, true).hit);
}

// A line far beyond the bound (64 MB without a line end, then a row) is skipped without being
// kept: every reader finds the row after it, with a few MB of memory. An append after such a
// line at the end of the file ends it and its row is found.
TEST_F(EvalDatabase, AHugeLineIsSkippedWithLittleMemory) {
  const std::string row = vcl::Format("2\t%.0f\t5\t20\r\n", M);
  const off_t huge = off_t(64) << 20;
  {
    const int fd = ::open("huge.db", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, huge), 0);  // 64 MB of NUL bytes, no line end (sparse)
    ASSERT_EQ(::pwrite(fd, ("\r\n" + row).data(), row.size() + 2, huge), static_cast<ssize_t>(row.size() + 2));
    ::close(fd);
  }
  {
    const int fd = ::open("open-end.db", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, huge), 0);
    ::close(fd);
  }
  const std::string said = oxtest::InChild([] {
    // The peak of the resident memory from here on.
    oxtest::ResetMemoryPeak();
    const long base = oxtest::StatusKb("VmRSS:");
    std::string why;
    const TDataVector two = {2};
    TDataVector results;
    double seconds = 0;
    if (!evaldb::Lookup("huge.db", {two, 5, false}, results, seconds) || results != TDataVector{20}) why += " indexed lookup;";
    evaldb::ForgetIndexes();
    if (!evaldb::ScanLookup("huge.db", {two, 5, false}, results) || results != TDataVector{20}) why += " scan;";
    TDataMatrix m;
    int status = 0;
    ReadNumericLines("huge.db", -1, -1, status, m);
    if (m.size() != 1 || m[0].size() != 4 || m[0][3] != 20) why += " ReadNumericLines;";
    TDataVector nearest;
    int atEof = 0;
    FindNearestRowInFile("huge.db", -1, -1, {2, 20}, {0, 3}, 1, 1, nearest, atEof);
    if (nearest.size() != 4) why += " FindNearestRowInFile;";
    evaldb::AppendRow("open-end.db", std::vector<double>{3, M, 5, 30});
    const TDataVector three = {3};
    if (!evaldb::Lookup("open-end.db", {three, 5, false}, results, seconds) || results != TDataVector{30}) why += " after the open end;";
    // The sanitizer's build keeps freed blocks in quarantine and adds shadow memory: the peak
    // tells only in the build that ships (which runs this test too).
    const long grown = oxtest::StatusKb("VmHWM:") - base;
    if (!kSanitized && grown > 16 * 1024) why += " peak memory grew by " + std::to_string(grown) + " kB;";
    return why;
  });
  EXPECT_EQ(said, "");
}

// A whole row of ours that lost only its line end is kept and ended by the next append, not cut.
TEST_F(EvalDatabase, AWholeRowWithoutItsLineEndIsKept) {
  evaldb::AppendRow("end.db", Row({1, M, 5, 10}));
  for (const int lost : {2, 1}) {
    SCOPED_TRACE(lost);
    std::string text = ReadFile("end.db");
    text.resize(text.size() - static_cast<size_t>(lost));  // without CR LF, or without LF
    WriteFile("end.db", text);
    evaldb::AppendRow("end.db", Row({2, M, 5, 20}));
    for (const double x : {1.0, 2.0}) {
      const TDataVector p = {x};
      EXPECT_EQ(Ask("end.db", p, 5, false).results, TDataVector{10 * x});
    }
    EXPECT_EQ(ReadFile("end.db").find("\r\r"), std::string::npos);
    WriteFile("end.db", ReadFile("end.db").substr(0, ReadFile("end.db").find("\r\n") + 2));
  }
}

// Rows cut at every byte, as a killed writer or a full disk leaves them, holding every form of
// field the writers give: "%25.16f" (0, -0, 2.5), the exponent form of small values (1e-300),
// the fixed conversion's own exponent form from 10^18 up ("1E0018", "1E0020", the unpadded
// "-1.00000000000000009E0025"), the mark, the identity. Before the next append no cut row is
// looked at; the append cuts it away, and keeps only a row that lost no more than its line end;
// no cut row ever answers, the rows around it always do.
TEST_F(EvalDatabase, ACutRowNeverAnswers) {
  // (A model of its own: the result counts of the models of the other tests are known too.)
  constexpr double kModel = 7001;
  const TDataVector first = {4, 2.5, M, kModel, 40, 3}, next = {-1, 2.5, M, kModel, 9, 3};
  for (const double v : {0.0, -0.0, 1e-300, 1e18, 1e20, -1e25, 1.5e30}) {
    const TDataVector row = {v, 2.5, M, kModel, v, 3};
    evaldb::AppendRow("whole.db", first);
    const std::string head = ReadFile("whole.db");
    evaldb::AppendRow("whole.db", row);
    const std::string text = ReadFile("whole.db").substr(head.size());
    ASSERT_EQ(std::remove("whole.db"), 0);
    const TDataVector at = {v, 2.5}, atFirst = {4, 2.5}, atNext = {-1, 2.5};
    for (size_t cut = 1; cut < text.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "value " << v << ", cut after " << cut << " bytes: " << text.substr(0, cut));
      WriteFile("cut.db", head + text.substr(0, cut));
      EXPECT_FALSE(Ask("cut.db", at, kModel, false).hit);
      evaldb::AppendRow("cut.db", next);
      // Whole fields, each with its TAB: the row lost only its line end (CR LF, or LF).
      const bool whole = cut >= text.size() - 2;
      const Answer a = Ask("cut.db", at, kModel, false);
      EXPECT_EQ(a.hit, whole);
      if (whole) {
        EXPECT_EQ(a.results, (TDataVector{v, 3}));
      }
      EXPECT_EQ(Ask("cut.db", atFirst, kModel, false).results, (TDataVector{40, 3}));
      EXPECT_EQ(Ask("cut.db", atNext, kModel, false).results, (TDataVector{9, 3}));
      // Nothing of the cut row stays as a line of its own.
      TDataMatrix m;
      int status = 0;
      ReadNumericLines("cut.db", -1, -1, status, m);
      const std::string now = ReadFile("cut.db");
      EXPECT_EQ(m.size(), static_cast<size_t>(std::count(now.begin(), now.end(), '\n'))) << now;
      EXPECT_EQ(m.size(), whole ? 3u : 2u);
    }
  }
}

// A file written over at the same size within the time granularity of its file system (the
// size and time unchanged): no piece of a row answers, the new rows do.
TEST_F(EvalDatabase, ARewriteOfTheSameSizeAndTimeGivesNoPieceOfARow) {
  const std::string mark = vcl::Format("%.0f", M);
  WriteFile("same.db", "1\t" + mark + "\t5\t10\r\n2\t" + mark + "\t5\t20\r\n");
  const TDataVector two = {2}, twelve = {12};
  EXPECT_EQ(Ask("same.db", two, 5, false).results, TDataVector{20});
  struct stat before {};
  ASSERT_EQ(::stat("same.db", &before), 0);
  // The row of 2 starts where the old one did, one byte into the new second row "12 ...".
  WriteFile("same.db", "1\t" + mark + "\t5\t1\r\n12\t" + mark + "\t5\t12\r\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, "same.db", times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat("same.db", &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  EXPECT_FALSE(Ask("same.db", two, 5, false).hit);
  EXPECT_EQ(Ask("same.db", twelve, 5, false).results, TDataVector{12});
}

// A file written over in place at the same size keeping its modification time (as "cp -p" or a
// restore leaves it) and its first and last bytes, a row in its middle changed: the change time
// tells, and the new row answers (the index does not keep the old file's rows).
TEST_F(EvalDatabase, ARewriteKeepingSizeTimeAndEndsIsReadAgain) {
  const auto rows = [](double middle) {
    std::string text;
    for (const double x : {1.0, 2.0, middle, 8.0, 9.0}) text += vcl::Format("%.0f\t%.0f\t5\t%.0f\r\n", x, M, 1000000 + x);
    return text;
  };
  WriteFile("kept.db", rows(3));
  const TDataVector three = {3}, four = {4};
  EXPECT_EQ(Ask("kept.db", three, 5, false).results, TDataVector{1000003});
  struct stat before {}, after {};
  ASSERT_EQ(::stat("kept.db", &before), 0);
  WriteFile("kept.db", rows(4));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  // The change time moves with the system's clock: set again until it has (a clock of coarse steps).
  do {
    ASSERT_EQ(::utimensat(AT_FDCWD, "kept.db", times, 0), 0);
    ASSERT_EQ(::stat("kept.db", &after), 0);
  } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Ask("kept.db", four, 5, false).results, TDataVector{1000004});
  EXPECT_FALSE(Ask("kept.db", three, 5, false).hit);
}

// A database made read-only while the program holds it (the descriptor of its last append kept)
// takes no more rows: the append is refused as an append to a read-only file is, and the file
// stays as it was. The superuser is bound by no permission: the work then runs as another user.
TEST_F(EvalDatabase, ADatabaseMadeReadOnlyWhileHeldTakesNoRows) {
  const auto work = [](const std::string &file) -> std::string {
    evaldb::AppendRow(file, Row({1, M, 5, 10}));
    const TDataVector one = {1};
    TDataVector results;
    double seconds = 0;
    if (!evaldb::Lookup(file, {one, 5, false}, results, seconds)) return "the first row does not answer";
    evaldb::AppendRow(file, Row({2, M, 5, 20}));
    const std::string before = ReadFile(file);
    if (::chmod(file.c_str(), 0444) != 0) return std::string("chmod: ") + std::strerror(errno);
    try {
      evaldb::AppendRow(file, Row({3, M, 5, 30}));
      return "a row went into the read-only file";
    } catch (const vcl::EInOutError &e) {
      if (std::string(e.what()).find("за добавяне") == std::string::npos) return std::string("another message: ") + e.what();
    }
    return ReadFile(file) == before ? "" : "the file changed";
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(work("readonly.db"), "");
    return;
  }
  if (const std::string why = oxtest::NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  const oxtest::TOpenRoot open;
  ASSERT_FALSE(open.path.empty());
  ASSERT_TRUE(oxtest::MakeFolder(open.path + "/db", oxtest::kSavingUser, 0755));
  const std::string said = oxtest::AsUser(oxtest::kSavingUser, [&] { return work(open.path + "/db/readonly.db"); });
  if (said.rfind("skip:", 0) == 0) GTEST_SKIP() << said;
  EXPECT_EQ(said, "");
}

// A file is held (mapped, with a descriptor of its own) while it is used, and let go once no
// computation holds it and it went unused: by the program's idle timer, or by LetGoFiles.
TEST_F(EvalDatabase, AFileIsLetGoWhenNoComputationUsesIt) {
  evaldb::AppendRow("go.db", Row({1, M, 5, 10}));
  const TDataVector one = {1};
  {
    const evaldb::Hold computation;
    EXPECT_EQ(Ask("go.db", one, 5, false).results, TDataVector{10});
    EXPECT_EQ(evaldb::HeldFiles(), 1u);
    evaldb::AppendRow("go.db", Row({2, M, 5, 20}));
    evaldb::LetGoFiles();
    EXPECT_EQ(evaldb::HeldFiles(), 1u);  // not while a computation is under way
  }
  // The idle timer of the program's event loop, waited for (the bound only ends a hang).
  QElapsedTimer waited;
  waited.start();
  while (evaldb::HeldFiles() != 0 && waited.elapsed() < 120000) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_EQ(evaldb::HeldFiles(), 0u);
  EXPECT_EQ(Ask("go.db", one, 5, false).results, TDataVector{10});
  EXPECT_EQ(evaldb::HeldFiles(), 1u);
  evaldb::LetGoFiles();
  EXPECT_EQ(evaldb::HeldFiles(), 0u);
  // Deleted and made anew while let go: the new file's rows answer.
  ASSERT_EQ(std::remove("go.db"), 0);
  WriteFile("go.db", vcl::Format("1\t%.0f\t5\t11\r\n", M));
  EXPECT_EQ(Ask("go.db", one, 5, false).results, TDataVector{11});
}

// An evaluation beside another process's lock (its lookup, and the append its backlog tries) keeps
// no descriptor: the count is the same before and after 200 of them; so is it after appends of
// the numeric-file writers that meet the lock.
TEST_F(EvalDatabase, NoDescriptorOutlivesAnEvaluationBesideALock) {
  evaldb::AppendRow("held.db", Row({0, M, 5, 0}));
  evaldb::Backlog backlog;
  oxtest::TLockHolder holder("held.db");
  ASSERT_TRUE(holder.Held());
  // The one wait of the backlog, and the file held by the store.
  EXPECT_FALSE(backlog.Append("held.db", Row({1, M, 5, 10})));
  const TDataVector zero = {0};
  EXPECT_TRUE(Ask("held.db", zero, 5, false).hit);
  const size_t before = oxtest::OpenDescriptors();
  TDataVector results;
  double seconds = 0;
  for (int i = 2; i < 202; ++i) {
    const TDataVector p = {static_cast<double>(i)};
    EXPECT_FALSE(evaldb::Lookup("held.db", {p, 5, false}, results, seconds));
    EXPECT_FALSE(backlog.Append("held.db", Row({static_cast<double>(i), M, 5, 10.0 * i})));
  }
  EXPECT_EQ(backlog.Kept("held.db"), 201u);
  const int wait = NumericFileLockWait();
  SetNumericFileLockWait(0);
  for (int i = 0; i < 50; ++i) EXPECT_THROW(AppendVectorToFile({1, 2}, "held.db"), ENumericFileLocked);
  SetNumericFileLockWait(wait);
  EXPECT_EQ(oxtest::OpenDescriptors(), before);
  evaldb::LetGoFiles();
  EXPECT_LT(oxtest::OpenDescriptors(), before);
}

// A link swapped in under a database's name while rows are appended (another program renaming
// a link and a file over it in turn): an append either writes its row whole, or fails with a
// message that says the name was replaced by a link, never one about a path of too many links.
TEST_F(EvalDatabase, ALinkSwappedInDuringAnAppendIsSaidAsSuch) {
  WriteFile("elsewhere.db", "");
  WriteFile("runs.db", "");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      ::symlink("elsewhere.db", "link.tmp");
      ::rename("link.tmp", "runs.db");
      WriteFile("file.tmp", "");
      ::rename("file.tmp", "runs.db");
    }
  });
  int swapped = 0, appended = 0;
  std::string wrong;
  const auto start = std::chrono::steady_clock::now();
  // Until both have been seen, however the two threads are paced (the bound only ends a hang).
  for (int i = 0; (swapped < 3 || appended == 0 || i < 500) && std::chrono::steady_clock::now() - start < std::chrono::seconds(120); ++i) {
    try {
      evaldb::AppendRow("runs.db", Row({static_cast<double>(i), M, 5, 1}));
      ++appended;
    } catch (const vcl::EInOutError &e) {
      const std::string said = e.what();
      if (said.find("заменено с връзка") != std::string::npos) ++swapped;
      else wrong = said;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(wrong, "");
  EXPECT_GE(swapped, 3);
  EXPECT_GT(appended, 0);
}

// Another program writes the database over again and again, cutting it to nothing and writing
// it back, while lookups read it from memory: a lookup whose file is cut shorter under it never
// fails the program; it answers the row's own results or nothing.
TEST_F(EvalDatabase, AFileCutShorterUnderALookupNeverFailsIt) {
  for (int i = 0; i < 2000; ++i) evaldb::AppendRow("cut.db", Row({static_cast<double>(i), M, 5, 3.0 * i}));
  const std::string text = ReadFile("cut.db");
  const TDataVector last = {1999};
  EXPECT_EQ(Ask("cut.db", last, 5, false).results, TDataVector{5997});
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // goes with the test, whatever ends it
    const int fd = ::open("cut.db", O_WRONLY);
    while (fd >= 0) {
      if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) ::_exit(1);
      ::usleep(200);  // whole for a moment between the rewrites
    }
    ::_exit(1);
  }
  ASSERT_GT(writer, 0);
  int hits = 0;
  TDataVector results;
  double seconds = 0;
  const auto start = std::chrono::steady_clock::now();
  // A few seconds of lookups, and on until one has met the file whole, however the writer is paced
  // (the second bound only ends a hang).
  for (int i = 0; (i < 20000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) ||
                  (hits == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(120));
       ++i) {
    const TDataVector p = {static_cast<double>(1990 + i % 10)};
    if (evaldb::Lookup("cut.db", {p, 5, false}, results, seconds)) {
      ++hits;
      EXPECT_EQ(results, TDataVector{3 * p[0]});
    }
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_GT(hits, 0);
}

// Another process holds the database's lock: a lookup answers at once from the rows there; an
// append waits a short time once, then keeps its rows without waiting again; they go into the
// file, in their order, at the first append after the lock is let go. A new computation may
// wait once more.
TEST_F(EvalDatabase, ALockedDatabaseKeepsRowsAndWaitsOnce) {
  evaldb::AppendRow("locked.db", Row({1, M, 5, 10}));
  evaldb::Backlog backlog;
  const TDataVector one = {1};
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  // Whether a call waited is told by the system's list of lock waiters, not by how long the call
  // took: a call that waits is listed for its whole wait; one that does not is never listed. A
  // wait that ran out took at least its time by the wait's own clock.
  {
    oxtest::TLockHolder holder("locked.db");
    ASSERT_TRUE(holder.Held());
    const oxtest::TLockWaits waits("locked.db");
    EXPECT_EQ(Ask("locked.db", one, 5, false).results, TDataVector{10});
    EXPECT_EQ(waits.Seen(), 0);
    // The short wait of an append, not the numeric files' own, longer one (made far longer here:
    // the bound below only ends a wait that would take that long).
    const int lockWait = NumericFileLockWait();
    SetNumericFileLockWait(600000);
    auto t0 = Clock::now();
    EXPECT_FALSE(backlog.Append("locked.db", Row({2, M, 5, 20})));
    const double first = seconds(t0);
    SetNumericFileLockWait(lockWait);
    EXPECT_GE(first, 0.2);
    EXPECT_LT(first, 120.0);
    EXPECT_TRUE(backlog.TakeNote("locked.db"));
    EXPECT_FALSE(backlog.TakeNote("locked.db"));
    const int waited = waits.Seen();
    EXPECT_FALSE(backlog.Append("locked.db", Row({3, M, 5, 30})));
    EXPECT_EQ(waits.Seen(), waited);
    EXPECT_EQ(backlog.Kept("locked.db"), 2u);
    // The rows kept answer the point, and only their model.
    TDataVector kept;
    const TDataVector two = {2};
    EXPECT_TRUE(backlog.Find("locked.db", {two, 5, false}, kept));
    EXPECT_EQ(kept, TDataVector{20});
    EXPECT_FALSE(backlog.Find("locked.db", {two, 6, false}, kept));
    backlog.NewComputation();
    t0 = Clock::now();
    EXPECT_FALSE(backlog.Append("locked.db", Row({4, M, 5, 40})));
    EXPECT_GE(seconds(t0), 0.2);
  }
  EXPECT_TRUE(backlog.Append("locked.db", Row({5, M, 5, 50})));
  EXPECT_EQ(backlog.Kept("locked.db"), 0u);
  TDataMatrix m;
  int status = 0;
  ReadNumericLines("locked.db", -1, -1, status, m);
  ASSERT_EQ(m.size(), 5u);
  for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i][0], static_cast<double>(i + 1));
}
