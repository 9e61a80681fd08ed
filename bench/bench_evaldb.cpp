// The evaluation database against SQLite doing the same keyed lookups and inserts, in the same
// run, on random points (not tuned for either):
//  - a lookup that hits and one that misses in a database of 10^6 rows (two coordinates, the
//    model's identity, one result); ours with its index built (the first lookup of the file,
//    which reads it whole, is timed apart), SQLite's through a prepared statement on a table
//    keyed by (identity, x1, x2);
//  - a run of 10,000 evaluations from an empty file: for each new point a lookup, then the row
//    appended. Both keep the same durability: every row reaches the operating system before the
//    call returns (it survives the program, not a power cut): our appends are writes without
//    fsync, SQLite commits each insert in a transaction of its own with synchronous = OFF
//    (journal_mode DELETE, its default).
#include "EvalDatabase.h"

#include "benchtemp.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr double kIdentity = 123456789;

struct Point {
  double x1, x2;
};

std::vector<Point> RandomPoints(int count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-100, 100);
  std::vector<Point> p(static_cast<size_t>(count));
  for (Point &q : p) q = {u(rng), u(rng)};
  return p;
}

const std::vector<Point> &Stored() {
  static const std::vector<Point> p = RandomPoints(kRows, 1);
  return p;
}

void Check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// Our database of 10^6 rows (written once).
const std::string &OurFile() {
  static const std::string name = [] {
    const std::string file = BenchTempPath("runs.db");
    TDataMatrix rows;
    rows.reserve(kRows);
    for (size_t i = 0; i < Stored().size(); ++i)
      rows.push_back({Stored()[i].x1, Stored()[i].x2, evaldb::kRowMark, kIdentity, static_cast<double>(i)});
    AppendMatrixToFile(rows, file);
    return file;
  }();
  return name;
}

sqlite3 *OpenSqlite(const std::string &file) {
  sqlite3 *db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db);
  Check(sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS rows (identity REAL, x1 REAL, x2 REAL, r REAL, "
                         "PRIMARY KEY (identity, x1, x2)) WITHOUT ROWID",
                     nullptr, nullptr, nullptr),
        db);
  return db;
}

// SQLite's database of the same 10^6 rows.
const std::string &SqliteFile() {
  static const std::string name = [] {
    const std::string file = BenchTempPath("runs.sqlite");
    sqlite3 *db = OpenSqlite(file);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *ins = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO rows VALUES (?, ?, ?, ?)", -1, &ins, nullptr), db);
    for (size_t i = 0; i < Stored().size(); ++i) {
      sqlite3_bind_double(ins, 1, kIdentity);
      sqlite3_bind_double(ins, 2, Stored()[i].x1);
      sqlite3_bind_double(ins, 3, Stored()[i].x2);
      sqlite3_bind_double(ins, 4, static_cast<double>(i));
      Check(sqlite3_step(ins), db);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    return file;
  }();
  return name;
}

bool OurLookup(const std::string &file, const Point &p, TDataVector &results) {
  const double x[2] = {p.x1, p.x2};
  double seconds = 0;
  return evaldb::Lookup(file, evaldb::Query{std::span<const double>(x, 2), kIdentity, true}, results, seconds);
}

bool SqliteLookup(sqlite3 *db, sqlite3_stmt *sel, const Point &p, double &r) {
  sqlite3_bind_double(sel, 1, kIdentity);
  sqlite3_bind_double(sel, 2, p.x1);
  sqlite3_bind_double(sel, 3, p.x2);
  const int rc = sqlite3_step(sel);
  Check(rc, db);
  if (rc == SQLITE_ROW) r = sqlite3_column_double(sel, 0);
  sqlite3_reset(sel);
  return rc == SQLITE_ROW;
}

// Points looked up: stored ones (hits) or fresh ones (misses), the same for both.
const std::vector<Point> &Queries(bool hit) {
  static const std::vector<Point> hits = [] {
    std::vector<Point> q;
    std::mt19937_64 rng(2);
    for (int i = 0; i < 100000; ++i) q.push_back(Stored()[rng() % Stored().size()]);
    return q;
  }();
  static const std::vector<Point> misses = RandomPoints(100000, 3);
  return hit ? hits : misses;
}

void BM_Lookup_Ours(benchmark::State &state) {
  const bool hit = state.range(0) == 1;
  const std::string &file = OurFile();
  TDataVector r;
  OurLookup(file, Queries(hit)[0], r);  // the index is built
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += OurLookup(file, Queries(hit)[i++ % Queries(hit).size()], r);
  }
  if (found != (hit ? i : 0)) state.SkipWithError("wrong answers");
  state.counters["index MB"] = static_cast<double>(evaldb::IndexBytes()) / 1048576.0;
}
BENCHMARK(BM_Lookup_Ours)->Arg(1)->Arg(0)->ArgName("hit")->Unit(benchmark::kMicrosecond);

void BM_Lookup_Sqlite(benchmark::State &state) {
  const bool hit = state.range(0) == 1;
  sqlite3 *db = OpenSqlite(SqliteFile());
  sqlite3_stmt *sel = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT r FROM rows WHERE identity = ? AND x1 = ? AND x2 = ?", -1, &sel, nullptr), db);
  size_t i = 0, found = 0;
  double r = 0;
  for (auto _ : state) found += SqliteLookup(db, sel, Queries(hit)[i++ % Queries(hit).size()], r);
  if (found != (hit ? i : 0)) state.SkipWithError("wrong answers");
  sqlite3_finalize(sel);
  sqlite3_close(db);
}
BENCHMARK(BM_Lookup_Sqlite)->Arg(1)->Arg(0)->ArgName("hit")->Unit(benchmark::kMicrosecond);

// The first lookup of a file of 10^6 rows: ours reads the whole file into its index; SQLite
// opens its file and looks the point up.
void BM_FirstLookup_Ours(benchmark::State &state) {
  const std::string &file = OurFile();
  TDataVector r;
  for (auto _ : state) {
    evaldb::ForgetIndexes();
    benchmark::DoNotOptimize(OurLookup(file, Queries(false)[0], r));
  }
}
BENCHMARK(BM_FirstLookup_Ours)->Unit(benchmark::kMillisecond);

void BM_FirstLookup_Sqlite(benchmark::State &state) {
  const std::string &file = SqliteFile();
  double r = 0;
  for (auto _ : state) {
    sqlite3 *db = OpenSqlite(file);
    sqlite3_stmt *sel = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT r FROM rows WHERE identity = ? AND x1 = ? AND x2 = ?", -1, &sel, nullptr), db);
    benchmark::DoNotOptimize(SqliteLookup(db, sel, Queries(false)[0], r));
    sqlite3_finalize(sel);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_FirstLookup_Sqlite)->Unit(benchmark::kMillisecond);

// 10,000 evaluations from an empty file: a lookup of each new point, then its row.
constexpr int kRun = 10000;

void BM_Run10000_Ours(benchmark::State &state) {
  const std::vector<Point> points = RandomPoints(kRun, 4);
  const std::string file = BenchTempPath("run.db");
  TDataVector r;
  for (auto _ : state) {
    std::remove(file.c_str());
    evaldb::ForgetIndexes();
    for (int i = 0; i < kRun; ++i) {
      const Point &p = points[static_cast<size_t>(i)];
      if (!OurLookup(file, p, r)) evaldb::AppendRow(file, std::vector<double>{p.x1, p.x2, evaldb::kRowMark, kIdentity, 1.0 * i});
    }
  }
}
BENCHMARK(BM_Run10000_Ours)->Unit(benchmark::kMillisecond);

void BM_Run10000_Sqlite(benchmark::State &state) {
  const std::vector<Point> points = RandomPoints(kRun, 4);
  const std::string file = BenchTempPath("run.sqlite");
  double r = 0;
  for (auto _ : state) {
    std::remove(file.c_str());
    sqlite3 *db = OpenSqlite(file);
    sqlite3_stmt *sel = nullptr, *ins = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT r FROM rows WHERE identity = ? AND x1 = ? AND x2 = ?", -1, &sel, nullptr), db);
    Check(sqlite3_prepare_v2(db, "INSERT INTO rows VALUES (?, ?, ?, ?)", -1, &ins, nullptr), db);
    for (int i = 0; i < kRun; ++i) {
      const Point &p = points[static_cast<size_t>(i)];
      if (SqliteLookup(db, sel, p, r)) continue;
      sqlite3_bind_double(ins, 1, kIdentity);
      sqlite3_bind_double(ins, 2, p.x1);
      sqlite3_bind_double(ins, 3, p.x2);
      sqlite3_bind_double(ins, 4, 1.0 * i);
      Check(sqlite3_step(ins), db);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(sel);
    sqlite3_finalize(ins);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_Run10000_Sqlite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
