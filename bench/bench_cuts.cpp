// Speed of the cut functions (ROUND, MOD, INT, TRUNC) in a recalculation: a sheet of 10^5 rows
// with two amounts (A, B) and one cut formula a row (C), in turn =ROUND(A*1.2;2), =MOD(A;0.25),
// =INT(A*100) and =TRUNC(A-B;1).
//
// - BM_CutRecalculation: the engine's recalculation of the sheet as the program runs it.
// - BM_CutTrees/now and BM_CutTrees/before: the same formulas, parsed once, each round evaluated
//   through the engine tree by tree, with the functions of this build (now) and with copies of
//   the functions as they stood at commit 52ef1a9 (before: the binary scaling that missed the
//   decimals users typed). The two rows differ only in the functions; the operators inside the
//   formulas are today's in both.
// Run with --benchmark_enable_random_interleaving=true so that the rounds of the rows alternate;
// the fastest of the rounds is the figure, the median and the slowest its spread.
#include "FormulaEngine.h"
#include "FormulaFunctions.h"
#include "FormulaParser.h"
#include "GridData.h"
#include "peers/peer_run.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace oxgrid;

namespace {

constexpr int kRows = 100000;

const char *FormulaOf(int r, const std::string &n) {
  static thread_local std::string f;
  switch (r % 4) {
  case 0: f = "=ROUND(A" + n + "*1.2;2)"; break;
  case 1: f = "=MOD(A" + n + ";0.25)"; break;
  case 2: f = "=INT(A" + n + "*100)"; break;
  default: f = "=TRUNC(A" + n + "-B" + n + ";1)"; break;
  }
  return f.c_str();
}

// Grid layout of the data window: 2 fixed rows, 1 fixed column; A and B amounts, C formulas.
GridData MakeSheet() {
  GridData g(4, 2 + kRows, 1, 2);
  g.SetAutoHeaders(true);
  std::mt19937 gen(102);
  std::uniform_int_distribution<int> cents(1, 9999999);
  char buf[32];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 1; c <= 2; ++c) {
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, cents(gen) / 100.0, std::chars_format::fixed, 2);
      g.SetCell(c, 2 + r, std::string(buf, p));
    }
    g.SetCell(3, 2 + r, FormulaOf(r, std::to_string(r + 1)));
  }
  return g;
}

namespace before52ef1a9 {
// The functions as commit 52ef1a9 had them (platform/grid/FuncMath.cpp, FormulaFunctions.cpp).
long long TruncClamp(double x, long long lo, long long hi) {
  if (!(x >= static_cast<double>(lo))) return lo;
  if (x >= static_cast<double>(hi)) return hi;
  return static_cast<long long>(std::trunc(x));
}

Value RoundTo(CallContext &c, int mode) {
  double x = 0, d = 0;
  Value err;
  if (!c.Number(0, x, err)) return err;
  if (c.Count() > 1 && !c.Number(1, d, err)) return err;
  const int digits = static_cast<int>(TruncClamp(d, -1000, 1000));
  if (digits < -308 || !std::isfinite(x)) return NumberResult(digits < -308 ? 0.0 * x : x);
  if (digits > 308) return NumberResult(x);
  const double p = std::pow(10.0, std::abs(digits));
  double y = digits >= 0 ? x * p : x / p;
  if (std::fabs(y) >= 4503599627370496.0) return NumberResult(x);
  if (mode == 0) y += (y > 0 ? 1 : -1) * std::fabs(y) * 4e-16;
  double r = mode == 0 ? std::round(y) : (mode > 0 ? (y > 0 ? std::ceil(y) : std::floor(y)) : std::trunc(y));
  if (mode != 0 && std::fabs(y - std::round(y)) < std::fabs(y) * 8e-16) {
    const double n = std::round(y);
    if ((digits >= 0 ? n / p : n * p) == x) r = n;
  }
  return NumberResult(digits >= 0 ? r / p : r * p);
}
Value Round(CallContext &c) { return RoundTo(c, 0); }
Value Trunc(CallContext &c) { return RoundTo(c, -1); }
Value Int(CallContext &c) {
  double x = 0;
  Value err;
  if (!c.Number(0, x, err)) return err;
  return NumberResult(std::floor(x));
}
Value Mod(CallContext &c) {
  double a = 0, b = 0;
  Value err;
  if (!c.Number(0, a, err) || !c.Number(1, b, err)) return err;
  if (b == 0) return Value::Error(FormulaError::DivZero);
  if (!std::isfinite(a) || !std::isfinite(b)) return Value::Error(FormulaError::Num);
  double r = std::fmod(a, b);
  if (r != 0 && (r < 0) != (b < 0)) r += b;
  return NumberResult(r);
}
const FunctionInfo kFunctions[] = {
    {"ROUND", 2, 2, Round, "math"}, {"TRUNC", 1, 2, Trunc, "math"}, {"INT", 1, 1, Int, "math"}, {"MOD", 2, 2, Mod, "math"}};
} // namespace before52ef1a9

// The formulas of column C as trees; with before, their calls bound to the functions of 52ef1a9.
std::vector<std::unique_ptr<FormulaNode>> Trees(const GridData &g, bool before) {
  std::vector<std::unique_ptr<FormulaNode>> trees;
  for (int r = 2; r < g.RowCount(); ++r) {
    trees.push_back(ParseFormula(g.Cell(3, r), g.FixedCols(), g.FixedRows()).tree);
    if (before)
      for (const FunctionInfo &f : before52ef1a9::kFunctions)
        if (trees.back()->text == f.name) trees.back()->function = &f;
  }
  return trees;
}

void BM_CutRecalculation(benchmark::State &state) {
  GridData g = MakeSheet();
  FormulaEngine engine(g);
  for (auto _ : state) engine.Recalculate();
  state.counters["formulas"] = static_cast<double>(engine.LastEvaluationCount());
}

void BM_CutTrees(benchmark::State &state) {
  GridData g = MakeSheet();
  FormulaEngine engine(g);
  const auto trees = Trees(g, state.range(0) == 1);
  std::vector<Value> values(trees.size());
  for (auto _ : state) {
    for (size_t i = 0; i < trees.size(); ++i) values[i] = engine.EvaluateNode(*trees[i]);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetLabel(state.range(0) == 1 ? "before (52ef1a9's functions)" : "now");
  state.counters["formulas"] = static_cast<double>(trees.size());
}

void Rounds(benchmark::internal::Benchmark *b) { benchpeer::Spread(b, 7); }
BENCHMARK(BM_CutRecalculation)->Apply(Rounds);
BENCHMARK(BM_CutTrees)->Arg(0)->Arg(1)->Apply(Rounds);

} // namespace

BENCHMARK_MAIN();
