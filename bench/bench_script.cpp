// Script engine speed: a loop of ten million turns in VBScript and, side by side, the same loop
// in JScript (QJSEngine); reads of a host property through the dispatch interface from both
// languages. The counter "per_iteration" / "per_read" is the time of one turn of the loop, in
// real time: JScript runs in a worker process of its own (JsWorkerEngine), so a host read crosses
// between two processes and the CPU time of this one tells nothing. On a busy machine run with
// --benchmark_repetitions=N: the "_min" rows give the least of the N runs.

#include "TawScriptControl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace {

class VarsHost : public oxscript::IDispatchTarget {
public:
  double value = 1.5;
  int GetMemberId(const QString &name) override { return name.compare(QLatin1String("ox_VARS"), Qt::CaseInsensitive) == 0 ? 0 : -1; }
  oxscript::Variant Invoke(int, oxscript::InvokeKind, std::span<oxscript::Variant> args) override {
    return args.empty() || args[0].toLong() != 1 ? oxscript::Variant(-1234567890.0) : oxscript::Variant(value);
  }
  std::vector<oxscript::MemberInfo> Members() override { return {{"ox_VARS", 0, 1}}; }
};

// Runs Main of the code once per benchmark iteration; `turns` is the number of loop turns of
// one run, for the per-turn counter.
void Run(benchmark::State &state, const QString &language, const QString &code, double turns, const char *counter) {
  oxscript::TawScriptControl host;
  host.SetLanguage(language);
  host.AddObject(QStringLiteral("ox"), std::make_shared<VarsHost>(), true);
  host.AddCode(code);
  for (auto _ : state) benchmark::DoNotOptimize(host.Run(QStringLiteral("Main")));
  state.counters[counter] = benchmark::Counter(turns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Case {
  const char *name;
  const char *language;
  const char *code;
  double turns;
  const char *counter;
};

// The loop of ten million turns side by side: VBScript with local and with global variables,
// JScript (QJSEngine) the same; then the same loops with an addition only; then reads of the
// host property ox_VARS(1), without and with the object's name.
const Case kCases[] = {
    {"BM_VbsLoop10M", "VBScript", "Function Main()\n  For i = 1 To 10000000 : s = s + i * 0.5 : Next\n  Main = s\nEnd Function\n", 1e7, "per_iteration"},
    {"BM_JsLoop10M", "JScript", "function Main() { var s = 0; for (var i = 1; i <= 10000000; i++) { s = s + i * 0.5; } return s; }", 1e7,
     "per_iteration"},
    {"BM_VbsGlobalLoop10M", "VBScript", "Dim s, i\nFunction Main()\n  s = 0\n  For i = 1 To 10000000 : s = s + i * 0.5 : Next\n  Main = s\nEnd Function\n",
     1e7, "per_iteration"},
    {"BM_VbsSumLoop10M", "VBScript", "Function Main()\n  For i = 1 To 10000000 : s = s + i : Next\n  Main = s\nEnd Function\n", 1e7, "per_iteration"},
    {"BM_JsSumLoop10M", "JScript", "function Main() { var s = 0; for (var i = 1; i <= 10000000; i++) { s = s + i; } return s; }", 1e7, "per_iteration"},
    {"BM_VbsHostProperty1M", "VBScript", "Function Main()\n  For i = 1 To 1000000 : v = ox_VARS(1) : Next\n  Main = v\nEnd Function\n", 1e6, "per_read"},
    {"BM_VbsHostPropertyQualified1M", "VBScript", "Function Main()\n  For i = 1 To 1000000 : v = ox.ox_VARS(1) : Next\n  Main = v\nEnd Function\n", 1e6,
     "per_read"},
    {"BM_JsHostProperty1M", "JScript", "function Main() { var v; for (var i = 1; i <= 1000000; i++) { v = ox_VARS(1); } return v; }", 1e6, "per_read"},
    {"BM_JsHostPropertyQualified1M", "JScript", "function Main() { var v; for (var i = 1; i <= 1000000; i++) { v = ox.ox_VARS(1); } return v; }", 1e6,
     "per_read"},
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  for (const Case &c : kCases) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State &state) {
      Run(state, QString::fromLatin1(c.language), QString::fromLatin1(c.code), c.turns, c.counter);
    })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
