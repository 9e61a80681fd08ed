// The evaluation database against SQLite doing the same keyed lookups and inserts, in the same
// run, on random points (not tuned for either). SQLite in its two journal modes: the rollback
// journal (its default, "off" below for synchronous = OFF) and write-ahead logging ("WAL").
//  - a lookup that hits and one that misses in databases of 10^4, 10^5 and 10^6 rows (two
//    coordinates, the model's identity, one result); ours with its index built, SQLite's through
//    a prepared statement on a table keyed by (identity, x1, x2), one connection held;
//  - the first lookup of a file of 10^6 rows: ours from a store that has never seen the file
//    (one pass over it), SQLite's from a fresh connection (open, prepare, query), also with its
//    rows still in the write-ahead log (a connection then reads the whole log first); beside them
//    one sequential read of our file (read() in blocks of 1 MiB), the least any first lookup of a
//    text file can cost; and our second lookup, which builds the index;
//  - a run of 10,000 evaluations from an empty file: for each new point a lookup, then the row
//    appended. All keep the same durability: every row reaches the operating system before the
//    call returns (it survives the program, not a power cut): our appends are writes without
//    fsync, SQLite commits each insert in a transaction of its own with synchronous = OFF.
// The files are in the page cache for all (each is read before it is timed).
// Beside the times, counts that no load of the machine changes: "faults", the minor page faults
// of the process in a timed call (getrusage; each costs the more, the dearer the machine makes
// a first touch of memory), and "syscalls", the system calls of one call counted in a traced
// child (syscallcount.h). For the run, both per evaluation.
#include "EvalDatabase.h"

#include "benchtemp.h"
#include "syscallcount.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Minor page faults of this process so far.
long MinorFaults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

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

// The stored points of a database of `rows` rows (the first rows of one sequence).
const std::vector<Point> &Stored() {
  static const std::vector<Point> p = RandomPoints(1000000, 1);
  return p;
}

void Check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// Our database of `rows` rows (written once).
const std::string &OurFile(int rows) {
  static std::map<int, std::string> files;
  auto [it, added] = files.try_emplace(rows);
  if (added) {
    it->second = BenchTempPath("runs" + std::to_string(rows) + ".db");
    TDataMatrix m;
    m.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) m.push_back({Stored()[i].x1, Stored()[i].x2, evaldb::kRowMark, kIdentity, static_cast<double>(i)});
    AppendMatrixToFile(m, it->second);
  }
  return it->second;
}

// Off: the rollback journal; Wal: write-ahead logging, its log checkpointed into the database;
// WalCold: write-ahead logging with the rows still in the log (never checkpointed, as a program
// that wrote them and ended leaves them), so that a new connection reads the whole log first.
enum class Journal { Off, Wal, WalCold };

sqlite3 *OpenSqlite(const std::string &file, Journal journal) {
  sqlite3 *db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db);
  Check(sqlite3_exec(db, journal == Journal::Off ? "PRAGMA journal_mode = DELETE" : "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), db);
  if (journal == Journal::WalCold) {
    Check(sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr), db);
    Check(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), db);
  }
  Check(sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS rows (identity REAL, x1 REAL, x2 REAL, r REAL, "
                         "PRIMARY KEY (identity, x1, x2)) WITHOUT ROWID",
                     nullptr, nullptr, nullptr),
        db);
  return db;
}

// SQLite's database of the same rows.
const std::string &SqliteFile(int rows, Journal journal) {
  static std::map<std::pair<int, Journal>, std::string> files;
  auto [it, added] = files.try_emplace({rows, journal});
  if (added) {
    const char *kind = journal == Journal::Off ? ".off" : journal == Journal::Wal ? ".wal" : ".walcold";
    it->second = BenchTempPath("runs" + std::to_string(rows) + kind + ".sqlite");
    sqlite3 *db = OpenSqlite(it->second, journal);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *ins = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO rows VALUES (?, ?, ?, ?)", -1, &ins, nullptr), db);
    for (int i = 0; i < rows; ++i) {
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
  }
  return it->second;
}

bool OurLookup(const std::string &file, const Point &p, TDataVector &results) {
  const double x[2] = {p.x1, p.x2};
  double seconds = 0;
  return evaldb::Lookup(file, evaldb::Query{std::span<const double>(x, 2), kIdentity, true}, results, seconds);
}

const char *kSelect = "SELECT r FROM rows WHERE identity = ? AND x1 = ? AND x2 = ?";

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

// Points looked up: stored ones (hits) or fresh ones (misses), the same for all.
std::vector<Point> Queries(bool hit, int rows) {
  std::vector<Point> q;
  if (hit) {
    std::mt19937_64 rng(2);
    for (int i = 0; i < 100000; ++i) q.push_back(Stored()[rng() % static_cast<uint64_t>(rows)]);
  } else {
    q = RandomPoints(100000, 3);
  }
  return q;
}

// Reads a file whole once (into the page cache, as the benchmarks find it).
void Warm(const std::string &file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  static std::vector<char> buf(1 << 20);
  while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
  }
  if (fd >= 0) ::close(fd);
}

void RowsArgs(benchmark::internal::Benchmark *b) {
  for (int rows : {10000, 100000, 1000000})
    for (int hit : {1, 0}) b->Args({rows, hit});
  b->ArgNames({"rows", "hit"});
}

void BM_Lookup_Ours(benchmark::State &state) {
  const int rows = static_cast<int>(state.range(0));
  const bool hit = state.range(1) == 1;
  const std::string &file = OurFile(rows);
  const std::vector<Point> queries = Queries(hit, rows);
  TDataVector r;
  // The index built: the first lookup of a large file answers by one pass, the next builds it.
  evaldb::ForgetIndexes();
  OurLookup(file, queries[0], r);
  OurLookup(file, queries[0], r);
  size_t i = 0, found = 0;
  for (auto _ : state) found += OurLookup(file, queries[i++ % queries.size()], r);
  if (found != (hit ? i : 0)) state.SkipWithError("wrong answers");
  state.counters["index MB"] = static_cast<double>(evaldb::IndexBytes()) / 1048576.0;
}
BENCHMARK(BM_Lookup_Ours)->Apply(RowsArgs)->Unit(benchmark::kMicrosecond);

void SqliteLookups(benchmark::State &state, Journal journal) {
  const int rows = static_cast<int>(state.range(0));
  const bool hit = state.range(1) == 1;
  const std::vector<Point> queries = Queries(hit, rows);
  sqlite3 *db = OpenSqlite(SqliteFile(rows, journal), journal);
  sqlite3_stmt *sel = nullptr;
  Check(sqlite3_prepare_v2(db, kSelect, -1, &sel, nullptr), db);
  size_t i = 0, found = 0;
  double r = 0;
  for (auto _ : state) found += SqliteLookup(db, sel, queries[i++ % queries.size()], r);
  if (found != (hit ? i : 0)) state.SkipWithError("wrong answers");
  sqlite3_finalize(sel);
  sqlite3_close(db);
}
void BM_Lookup_SqliteOff(benchmark::State &state) { SqliteLookups(state, Journal::Off); }
void BM_Lookup_SqliteWal(benchmark::State &state) { SqliteLookups(state, Journal::Wal); }
BENCHMARK(BM_Lookup_SqliteOff)->Apply(RowsArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup_SqliteWal)->Apply(RowsArgs)->Unit(benchmark::kMicrosecond);

// The first lookup of a file of 10^6 rows (a point it does not hold: the whole file is looked
// at), and the second, which builds the index.
constexpr int kLarge = 1000000;

// A lookup of a point the file does not hold, after `before` untimed ones, by a store that has
// never seen the file.
void LaterLookup(benchmark::State &state, int before) {
  const std::string &file = OurFile(kLarge);
  Warm(file);
  const Point miss = Queries(false, kLarge)[0];
  TDataVector r;
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    evaldb::ForgetIndexes();
    for (int i = 0; i < before; ++i) OurLookup(file, miss, r);
    const long f0 = MinorFaults();
    state.ResumeTiming();
    benchmark::DoNotOptimize(OurLookup(file, miss, r));
    state.PauseTiming();
    faults += MinorFaults() - f0;
    state.ResumeTiming();
  }
  state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
  // The system calls of the same lookup (the child takes the store as it is here).
  evaldb::ForgetIndexes();
  for (int i = 0; i < before; ++i) OurLookup(file, miss, r);
  state.counters["syscalls"] = static_cast<double>(benchsyscalls::CountSystemCalls([&] { OurLookup(file, miss, r); }));
}
void BM_FirstLookup_Ours(benchmark::State &state) { LaterLookup(state, 0); }
void BM_SecondLookup_Ours(benchmark::State &state) { LaterLookup(state, 1); }
BENCHMARK(BM_FirstLookup_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondLookup_Ours)->Unit(benchmark::kMillisecond);

void BM_SequentialRead(benchmark::State &state) {
  const std::string &file = OurFile(kLarge);
  Warm(file);
  std::vector<char> buf(1 << 20);
  size_t bytes = 0;
  const auto readWhole = [&] {
    const int fd = ::open(file.c_str(), O_RDONLY);
    ssize_t got = 0;
    bytes = 0;
    while ((got = ::read(fd, buf.data(), buf.size())) > 0) bytes += static_cast<size_t>(got);
    ::close(fd);
    benchmark::DoNotOptimize(bytes);
  };
  const long f0 = MinorFaults();
  for (auto _ : state) readWhole();
  state.counters["faults"] = static_cast<double>(MinorFaults() - f0) / static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1048576.0;
  state.counters["syscalls"] = static_cast<double>(benchsyscalls::CountSystemCalls(readWhole));
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond);

void FirstSqliteLookup(benchmark::State &state, Journal journal) {
  const std::string &file = SqliteFile(kLarge, journal);
  Warm(file);
  Warm(file + "-wal");
  const Point miss = Queries(false, kLarge)[0];
  double r = 0;
  for (auto _ : state) {
    sqlite3 *db = OpenSqlite(file, journal);
    sqlite3_stmt *sel = nullptr;
    Check(sqlite3_prepare_v2(db, kSelect, -1, &sel, nullptr), db);
    benchmark::DoNotOptimize(SqliteLookup(db, sel, miss, r));
    sqlite3_finalize(sel);
    sqlite3_close(db);
  }
  struct stat wal {};
  state.counters["log MB"] = ::stat((file + "-wal").c_str(), &wal) == 0 ? static_cast<double>(wal.st_size) / 1048576.0 : 0.0;
}
void BM_FirstLookup_SqliteOff(benchmark::State &state) { FirstSqliteLookup(state, Journal::Off); }
void BM_FirstLookup_SqliteWal(benchmark::State &state) { FirstSqliteLookup(state, Journal::Wal); }
void BM_FirstLookup_SqliteWalCold(benchmark::State &state) { FirstSqliteLookup(state, Journal::WalCold); }
BENCHMARK(BM_FirstLookup_SqliteOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLookup_SqliteWal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLookup_SqliteWalCold)->Unit(benchmark::kMillisecond);

// 10,000 evaluations from an empty file: a lookup of each new point, then its row.
constexpr int kRun = 10000;

// Times run, each time from the empty file that fresh leaves, and gives its counters: the minor
// page faults per evaluation of the timed runs and the system calls per evaluation (one more
// run, counted in a traced child).
void TimedRuns(benchmark::State &state, const std::function<void()> &fresh, const std::function<void()> &run) {
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh();
    const long f0 = MinorFaults();
    state.ResumeTiming();
    run();
    state.PauseTiming();
    faults += MinorFaults() - f0;
    state.ResumeTiming();
  }
  fresh();
  state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations()) / kRun;
  const long long calls = benchsyscalls::CountSystemCalls(run);
  state.counters["syscalls"] = calls < 0 ? -1.0 : static_cast<double>(calls) / kRun;
}

void BM_Run10000_Ours(benchmark::State &state) {
  const std::vector<Point> points = RandomPoints(kRun, 4);
  const std::string file = BenchTempPath("run.db");
  TDataVector r;
  const auto run = [&] {
    for (int i = 0; i < kRun; ++i) {
      const Point &p = points[static_cast<size_t>(i)];
      if (!OurLookup(file, p, r)) evaldb::AppendRow(file, std::vector<double>{p.x1, p.x2, evaldb::kRowMark, kIdentity, 1.0 * i});
    }
  };
  const auto fresh = [&] {
    std::remove(file.c_str());
    evaldb::ForgetIndexes();
  };
  TimedRuns(state, fresh, run);
}
BENCHMARK(BM_Run10000_Ours)->Unit(benchmark::kMillisecond);

void SqliteRun(benchmark::State &state, Journal journal) {
  const std::vector<Point> points = RandomPoints(kRun, 4);
  const std::string file = BenchTempPath(journal == Journal::Wal ? "run.wal.sqlite" : "run.off.sqlite");
  double r = 0;
  const auto run = [&] {
    sqlite3 *db = OpenSqlite(file, journal);
    sqlite3_stmt *sel = nullptr, *ins = nullptr;
    Check(sqlite3_prepare_v2(db, kSelect, -1, &sel, nullptr), db);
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
  };
  const auto fresh = [&] {
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) std::remove((file + suffix).c_str());
  };
  TimedRuns(state, fresh, run);
}
void BM_Run10000_SqliteOff(benchmark::State &state) { SqliteRun(state, Journal::Off); }
void BM_Run10000_SqliteWal(benchmark::State &state) { SqliteRun(state, Journal::Wal); }
BENCHMARK(BM_Run10000_SqliteOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Run10000_SqliteWal)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
