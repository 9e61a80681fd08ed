// StrToFloatAny against std::from_chars on the same texts, and writing and reading a numeric
// text file of 10^6 values.
#include "oxmat.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kValues = 1000000;

// 10^6 value texts as they occur in tables and numeric files: shortest round-trip texts and
// fixed texts with 16 decimals, over a wide range of magnitudes.
const std::vector<std::string> &Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    t.reserve(kValues);
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> mant(-1000.0, 1000.0);
    std::uniform_int_distribution<int> ex(-6, 6);
    for (int i = 0; i < kValues; ++i) {
      const double x = mant(gen) * std::pow(10.0, ex(gen));
      char buf[64];
      auto r = (i % 2) ? std::to_chars(buf, buf + 64, x) : std::to_chars(buf, buf + 64, x, std::chars_format::fixed, 16);
      t.emplace_back(buf, r.ptr);
    }
    return t;
  }();
  return texts;
}

void BM_StrToFloatAny(benchmark::State &state) {
  const auto &texts = Texts();
  for (auto _ : state) {
    long double sum = 0;
    for (const std::string &s : texts) sum += StrToFloatAny(s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_StrToFloatAny)->Unit(benchmark::kMillisecond);

void BM_FromCharsDouble(benchmark::State &state) {
  const auto &texts = Texts();
  for (auto _ : state) {
    double sum = 0;
    for (const std::string &s : texts) {
      double x = 0;
      std::from_chars(s.data(), s.data() + s.size(), x);
      sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FromCharsDouble)->Unit(benchmark::kMillisecond);

void BM_FromCharsLongDouble(benchmark::State &state) {
  const auto &texts = Texts();
  for (auto _ : state) {
    long double sum = 0;
    for (const std::string &s : texts) {
      long double x = 0;
      std::from_chars(s.data(), s.data() + s.size(), x);
      sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FromCharsLongDouble)->Unit(benchmark::kMillisecond);

// 1000 rows of 1000 values.
TDataMatrix BenchMatrix() {
  std::mt19937_64 gen(1);
  std::uniform_real_distribution<double> u(-1e4, 1e4);
  TDataMatrix m(1000, TDataVector(1000));
  for (auto &row : m)
    for (double &x : row) x = u(gen);
  return m;
}

void BM_AppendMatrixToFile(benchmark::State &state) {
  const TDataMatrix m = BenchMatrix();
  const std::string name = "bench_oxmat_write.txt";
  for (auto _ : state) {
    std::remove(name.c_str());
    AppendMatrixToFile(m, name);
  }
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_AppendMatrixToFile)->Unit(benchmark::kMillisecond);

void BM_ReadMatrixText(benchmark::State &state) {
  const std::string name = "bench_oxmat_read.txt";
  std::remove(name.c_str());
  AppendMatrixToFile(BenchMatrix(), name);
  for (auto _ : state) {
    TDataMatrix m;
    std::string message;
    ReadMatrixText(name, m, message);
    benchmark::DoNotOptimize(m.data());
  }
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ReadMatrixText)->Unit(benchmark::kMillisecond);

void BM_ReadNumericLines(benchmark::State &state) {
  const std::string name = "bench_oxmat_lines.txt";
  std::remove(name.c_str());
  AppendMatrixToFile(BenchMatrix(), name);
  for (auto _ : state) {
    TDataMatrix m;
    int status = 0;
    ReadNumericLines(name, -1, -1, status, m);
    benchmark::DoNotOptimize(m.data());
  }
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ReadNumericLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
