// FloatToStr throughput against std::to_chars (shortest form) on the same million values: a
// mix of magnitudes from 1e-12 to 1e12, of round decimal values and of full-precision results.
#include "SysUtils.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

const std::vector<double> &Values() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    v.reserve(1000000);
    unsigned long long state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    };
    for (int i = 0; i < 1000000; ++i) {
      const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;
      const int decade = static_cast<int>(next() % 25) - 12;
      double x = (1.0 + 9.0 * unit) * std::pow(10.0, decade);
      switch (i % 4) {
      case 0: // a measured value with few digits, e.g. 12.37
        x = std::round(x * 100.0) / 100.0;
        break;
      case 1: // a count or an integer setting
        x = std::round(x);
        break;
      default: // a computed result using every digit
        break;
      }
      v.push_back(next() % 2 == 0 ? x : -x);
    }
    return v;
  }();
  return values;
}

void BM_FloatToStr(benchmark::State &state) {
  vcl::SetDecimalSeparator('.');
  const std::vector<double> &values = Values();
  for (auto _ : state) {
    for (double x : values) {
      std::string s = vcl::FloatToStr(x);
      benchmark::DoNotOptimize(s);
    }
  }
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(values.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FloatToStr)->Unit(benchmark::kMillisecond);

// The same values written by std::to_chars (shortest round-trip form) into a std::string, so
// both sides pay for building the result.
void BM_ToChars(benchmark::State &state) {
  const std::vector<double> &values = Values();
  for (auto _ : state) {
    for (double x : values) {
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, x);
      std::string s(buf, r.ptr);
      benchmark::DoNotOptimize(s);
    }
  }
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(values.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ToChars)->Unit(benchmark::kMillisecond);

// Format of a report line's number, for reference.
void BM_FormatFixed(benchmark::State &state) {
  vcl::SetDecimalSeparator('.');
  const std::vector<double> &values = Values();
  for (auto _ : state) {
    for (double x : values) {
      std::string s = vcl::Format("%15.8f", x);
      benchmark::DoNotOptimize(s);
    }
  }
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(values.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FormatFixed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
