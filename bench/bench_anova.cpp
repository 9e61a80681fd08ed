// Analysis of variance of n observations with 3 factors (10, 5 and 4 levels, all three two-factor
// interactions selected) for n = 10^4 .. 10^6; the work must grow linearly with n. Also the same
// design with one combination of levels of A and B left empty (sequential sums of squares by
// least squares), 10^6 rows. One-way: 10^6 rows of 10 level texts, warm (the level codes the
// previous analysis made handed back with the unchanged texts, as the ANOVA report does) and as
// the first call of a fresh process (the texts coded as they were read, as the report's reader of
// the column codes them; and, for comparison, coded in the call), against numpy's bincount on
// integer codes (bench/peers/bench_anova.py, a python3 process started by this program in the
// same run, on the same numbers; target: at least as fast as the peer). Level texts coded in the
// call, short, long and many (below), against numpy's bincount on ready codes (target: within 2x)
// and pandas' factorize followed by bincount (target: ahead of it).
// Times are wall times (the one-way analysis codes long columns of texts on helper threads too,
// which the processor time of the calling thread would leave out); the counter process_cpu_ms
// beside them is the processor time of the whole process over the same calls, helpers included.
#include "anova.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "peers/peer_run.h"

namespace {

// Processor seconds of the whole process (every thread) so far.
double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The page faults of the whole process so far.
long PageFaults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// Sums the process's processor time over the spans between Start and Stop; Report sets the
// counter process_cpu_ms to the mean of a timed call.
class ProcessCpu {
public:
  void Start() { at_ = ProcessCpuSeconds(); }
  void Stop() { total_ += ProcessCpuSeconds() - at_; }
  void Report(benchmark::State &state) const {
    if (state.iterations() > 0) state.counters["process_cpu_ms"] = total_ * 1e3 / static_cast<double>(state.iterations());
  }

private:
  double at_ = 0, total_ = 0;
};

std::string Level(char factor, int level) {
  std::string s(1, factor);
  s += std::to_string(level);
  return s;
}

// With emptyCell the rows of the combination A0, B1 are left out and only the interaction A x B
// is selected (the pairs with C would have combinations of unequal size, which the analysis
// leaves out with a message).
an2 ThreeFactorData(int n, bool emptyCell = false) {
  an2 a;
  std::mt19937_64 gen(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  a.Y.reserve(static_cast<size_t>(n));
  a.LevelTexts.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int f1 = i % 10, f2 = (i / 10) % 5, f3 = (i / 50) % 4;
    if (emptyCell && f1 == 0 && f2 == 1) continue;
    a.Y.push_back(100000.0 + 0.5 * f1 - 0.3 * f2 + 0.1 * f1 * f3 + noise(gen));
    a.LevelTexts.push_back({Level('A', f1), Level('B', f2), Level('C', f3)});
  }
  a.InterSelect = emptyCell ? TMaskVector{1, 0, 0} : TMaskVector{1, 1, 1};
  return a;
}

// The caller's record is handed over (AnalyzeVariance(std::move(record), result)), as the analysis
// windows do; the record is rebuilt outside the timing for the next round.
void BM_AnalyzeVariance3Factors(benchmark::State &state, bool emptyCell) {
  const an2 input = ThreeFactorData(static_cast<int>(state.range(0)), emptyCell);
  std::string message;
  ProcessCpu cpu;
  for (auto _ : state) {
    state.PauseTiming();
    an2 a = input, r;
    state.ResumeTiming();
    cpu.Start();
    const bool ok = AnalyzeVariance(std::move(a), r);
    cpu.Stop();
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(r.Qr);
    state.PauseTiming();
    if (r.Status != 0) message = r.Messages;
    r = an2();
    state.ResumeTiming();
  }
  if (!message.empty()) state.SkipWithError(message.c_str());
  cpu.Report(state);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Several rounds, so that the figure is not the first round's fresh-memory page faults alone.
BENCHMARK_CAPTURE(BM_AnalyzeVariance3Factors, Complete, false)->RangeMultiplier(10)->Range(10000, 1000000)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_AnalyzeVariance3Factors, EmptyCell, true)->Arg(1000000)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with the record copied (const input): the copy of n x 3 level texts is included.
void BM_AnalyzeVariance3FactorsCopyingInput(benchmark::State &state) {
  const an2 a = ThreeFactorData(static_cast<int>(state.range(0)));
  an2 r;
  ProcessCpu cpu;
  cpu.Start();
  for (auto _ : state) {
    const bool ok = AnalyzeVariance(a, r);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(r.Qr);
  }
  cpu.Stop();
  cpu.Report(state);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AnalyzeVariance3FactorsCopyingInput)->RangeMultiplier(10)->Range(10000, 1000000)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One-way analysis with 50 levels.
void BM_AnalyzeVarianceOneWay(benchmark::State &state) {
  an2 a;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    a.Y.push_back(1e6 + 0.001 * (i % 97));
    a.LevelTexts.push_back({Level('L', i % 50)});
  }
  an2 r;
  ProcessCpu cpu;
  cpu.Start();
  for (auto _ : state) {
    const bool ok = AnalyzeVariance(a, r);
    benchmark::DoNotOptimize(ok);
  }
  cpu.Stop();
  cpu.Report(state);
  state.SetComplexityN(n);
}
// The texts are coded in each call, on helper threads from 131072 rows on.
BENCHMARK(BM_AnalyzeVarianceOneWay)->RangeMultiplier(10)->Range(10000, 1000000)->UseRealTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One-way data of the peer comparison: 10^6 rows, 10 levels named "L0".."L9" in rotation, values
// 100000 + 0.5 level + 0.001 (i mod 97) (the same numbers the peer script makes).
constexpr int kOneWayRows = 1000000, kOneWayLevels = 10;

// withCodes: the texts are coded as they are made, as the ANOVA report's reader of the column
// codes them as it reads them; without, the analysis codes them in its call.
an2 OneWayData(bool withCodes = true) {
  an2 a;
  a.Y.reserve(kOneWayRows);
  a.LevelTexts.reserve(kOneWayRows);
  TLevelCodingBuilder coder(kOneWayRows);
  for (int i = 0; i < kOneWayRows; ++i) {
    a.Y.push_back(100000.0 + 0.5 * (i % kOneWayLevels) + 0.001 * (i % 97));
    a.LevelTexts.push_back({Level('L', i % kOneWayLevels)});
    if (withCodes) coder.Add(a.LevelTexts.back()[0]);
  }
  if (withCodes) a.LevelCoding = coder.Finish();
  return a;
}

// Wall seconds of one analysis of the one-way data a (the record handed over, as the windows do)
// into r; cpu receives the processor seconds of the whole process over the same span (the helper
// threads that code texts included; a helper that is still ending after the call may add a
// little of its own).
double TimeOneWay(an2 &a, an2 &r, double *cpu, long *faults = nullptr) {
  const long f0 = PageFaults();
  const double c0 = ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = AnalyzeVariance(std::move(a), r);
  const auto t1 = std::chrono::steady_clock::now();
  *cpu = ProcessCpuSeconds() - c0;
  if (faults) *faults = PageFaults() - f0;
  benchmark::DoNotOptimize(ok);
  benchmark::DoNotOptimize(r.F);
  return std::chrono::duration<double>(t1 - t0).count();
}

// Warm: the same record analysed round after round, its inputs and the level codes taken back
// from each result (the analysis keeps them), so no round pays for copying a million level texts
// before it, nor for coding texts that have not changed. The
// counter process_cpu_ms is the round's processor time (the steadier figure on a loaded machine).
void BM_OneWay10LevelsWarm(benchmark::State &state) {
  an2 a = OneWayData();
  for (auto _ : state) {
    an2 r;
    double cpu = 0;
    state.SetIterationTime(TimeOneWay(a, r, &cpu));
    state.counters["process_cpu_ms"] = cpu * 1e3;
    a = an2();
    a.Y = std::move(r.Y);
    a.LevelTexts = std::move(r.LevelTexts);
    a.LevelCoding = std::move(r.LevelCoding);
  }
}
BENCHMARK(BM_OneWay10LevelsWarm)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ComputeStatistics("min", benchpeer::Fastest)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The first analysis of a fresh process: this program started again with --oneway-first-call
// (main below), which builds the data (the codes with the texts, as the report's reader makes
// them), times one analysis and prints "first SECONDS". With the argument "texts" the analysis
// codes the texts itself (the first analysis of texts that no reader coded).
void BM_OneWay10LevelsFirstCallFreshProcess(benchmark::State &state, const char *mode) {
  std::string command = "'";
  command += benchpeer::Executable().string();
  command += "' --oneway-first-call ";
  command += mode;
  for (auto _ : state) {
    const std::string out = benchpeer::Run(command);
    const double t = benchpeer::Field(out, "first");
    if (t < 0) {
      state.SkipWithError("the fresh process gave no time");
      break;
    }
    state.SetIterationTime(t);
    state.counters["process_cpu_ms"] = benchpeer::Field(out, "cpu") * 1e3;
  }
}
// Eight fresh processes, the fastest the figure.
void FreshProcessRounds(benchmark::internal::Benchmark *b) {
  b->UseManualTime()->Iterations(1)->Repetitions(8)->ComputeStatistics("min", benchpeer::Fastest)->ReportAggregatesOnly(true)->Unit(
      benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_OneWay10LevelsFirstCallFreshProcess, CodedWhenRead, "codes")->Apply(FreshProcessRounds);
BENCHMARK_CAPTURE(BM_OneWay10LevelsFirstCallFreshProcess, TextsCodedInTheCall, "texts")->Apply(FreshProcessRounds);

// Level texts coded in the call, round after round in one process: 10^6 rows whose levels go in
// rotation (row i has level i mod m, so that no row's level is the previous row's), the values of
// the data above. The texts: "short" the names "L0".."L9"; "long" ten names of 30 bytes that share
// their first 26 ("Партида номер 0000".."Партида номер 0009", Cyrillic UTF-8); "many" 10^4 such
// names. The peers in the same run (bench/peers/bench_anova.py): numpy's bincount on the ready
// codes of the same levels, and pandas' factorize of the same texts (a column of a data frame: an
// object array, one str a row) followed by the same bincounts.
enum TextKind { kShortTexts, kLongTexts, kManyLongTexts };
const char *const kTextKindNames[] = {"short", "long", "many"};
int TextKindLevels(TextKind kind) { return kind == kManyLongTexts ? 10000 : kOneWayLevels; }

std::string LevelName(TextKind kind, int level) {
  if (kind == kShortTexts) return Level('L', level);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", level);
  return std::string("Партида номер ") + digits;
}

// The data of a kind, made once (each repetition of a benchmark runs its function again): the
// rounds hand the record to the analysis and take its inputs back from the result.
an2 &TextLevelData(TextKind kind) {
  static an2 made[3];
  an2 &a = made[kind];
  if (!a.Y.empty()) return a;
  const int m = TextKindLevels(kind);
  a.Y.reserve(kOneWayRows);
  a.LevelTexts.reserve(kOneWayRows);
  for (int i = 0; i < kOneWayRows; ++i) {
    a.Y.push_back(100000.0 + 0.5 * (i % m) + 0.001 * (i % 97));
    a.LevelTexts.push_back({LevelName(kind, i % m)});
  }
  return a;
}

// One round: the record analysed, its inputs (and, with keepCoding, the coding the analysis made
// or read) taken back from the result. The wall seconds of the analysis; cpu receives the process's
// processor seconds, levels the number of levels found, faults (when given) the process's page
// faults in the analysis.
double OneWayTextRound(TextKind kind, bool keepCoding, double &cpu, int &levels, long *faults = nullptr) {
  an2 &a = TextLevelData(kind);
  an2 r;
  const double wall = TimeOneWay(a, r, &cpu, faults);
  levels = r.LevelCount;
  a = an2();
  a.Y = std::move(r.Y);
  a.LevelTexts = std::move(r.LevelTexts);
  if (keepCoding) a.LevelCoding = std::move(r.LevelCoding);
  return wall;
}

void TimedTextRounds(benchmark::State &state, TextKind kind, bool keepCoding) {
  for (auto _ : state) {
    // The record is shared with the rounds on ready codes (interleaved with these): a round that
    // codes the texts gets none.
    if (!keepCoding) TextLevelData(kind).LevelCoding.reset();
    double cpu = 0;
    int levels = 0;
    long faults = 0;
    state.SetIterationTime(OneWayTextRound(kind, keepCoding, cpu, levels, &faults));
    state.counters["process_cpu_ms"] = cpu * 1e3;
    state.counters["faults"] = static_cast<double>(faults);
    if (levels != TextKindLevels(kind)) state.SkipWithError("wrong number of levels");
  }
}

// Every round codes the texts again.
void BM_OneWayTextsCodedInTheCall(benchmark::State &state, TextKind kind) { TimedTextRounds(state, kind, false); }

// Several rounds, each of our rounds and each peer process a repetition: the fastest, the median
// and the slowest beside each other.
void Rounds(benchmark::internal::Benchmark *b, int repetitions) {
  benchpeer::Spread(b->UseManualTime()->Iterations(1), repetitions);
}
void OurRounds(benchmark::internal::Benchmark *b) { Rounds(b, 15); }
void PeerRounds(benchmark::internal::Benchmark *b) { Rounds(b, 5); }
BENCHMARK_CAPTURE(BM_OneWayTextsCodedInTheCall, short, kShortTexts)->Apply(OurRounds);
BENCHMARK_CAPTURE(BM_OneWayTextsCodedInTheCall, long, kLongTexts)->Apply(OurRounds);
BENCHMARK_CAPTURE(BM_OneWayTextsCodedInTheCall, many, kManyLongTexts)->Apply(OurRounds);

// The same analyses with the codes of the previous round handed back (the pass alone, as the
// peer's bincount on ready codes); the codes are made before the first timed round.
void BM_OneWayTextsReadyCodes(benchmark::State &state, TextKind kind) {
  double cpu = 0;
  int levels = 0;
  if (!TextLevelData(kind).LevelCoding) OneWayTextRound(kind, true, cpu, levels);
  TimedTextRounds(state, kind, true);
}
BENCHMARK_CAPTURE(BM_OneWayTextsReadyCodes, long, kLongTexts)->Apply(OurRounds);
BENCHMARK_CAPTURE(BM_OneWayTextsReadyCodes, many, kManyLongTexts)->Apply(OurRounds);

// numpy's bincount on ready codes of m levels, in a python process started here (each peer
// process a repetition: its best of 10 rounds the time, its first call and median counters); the
// peer of the ten-level analyses above as well.
void BM_OneWayNumpyBincountPeer(benchmark::State &state, TextKind kind) {
  benchpeer::MeasurePeer(state, "bench_anova.py",
                         std::to_string(kOneWayRows) + " " + std::to_string(TextKindLevels(kind)) + " 10", "python3-numpy");
}
BENCHMARK_CAPTURE(BM_OneWayNumpyBincountPeer, 10_levels, kLongTexts)->Apply(PeerRounds);
BENCHMARK_CAPTURE(BM_OneWayNumpyBincountPeer, 10000_levels, kManyLongTexts)->Apply(PeerRounds);

// pandas' factorize of the texts, then the bincounts.
void BM_OneWayPandasFactorizePeer(benchmark::State &state, TextKind kind) {
  benchpeer::MeasurePeer(state, "bench_anova.py",
                         std::to_string(kOneWayRows) + " " + std::to_string(TextKindLevels(kind)) + " 10 " +
                             kTextKindNames[kind],
                         "python3-pandas");
}
BENCHMARK_CAPTURE(BM_OneWayPandasFactorizePeer, short, kShortTexts)->Apply(PeerRounds);
BENCHMARK_CAPTURE(BM_OneWayPandasFactorizePeer, long, kLongTexts)->Apply(PeerRounds);
BENCHMARK_CAPTURE(BM_OneWayPandasFactorizePeer, many, kManyLongTexts)->Apply(PeerRounds);

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::string(argv[1]) == "--oneway-first-call") {
    double cpu = 0;
    an2 a = OneWayData(!(argc > 2 && std::string(argv[2]) == "texts")), r;
    const double t = TimeOneWay(a, r, &cpu);
    std::printf("first %.9f\ncpu %.9f\n", t, cpu);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
