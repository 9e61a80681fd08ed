// Registry store: reading a key that holds many values (the store file parsed, then every value
// read by name through TRegistry).
#include "Registry.h"
#include "RegistryStore.h"
#include "benchtemp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string ManyValues(int n) {
  std::string text = "OrvexiaRegistry 1\nK\tSOFTWARE\\Orvexia\\Big\n";
  for (int i = 0; i < n; ++i) text += "S\tValue" + std::to_string(i) + "\tText " + std::to_string(i) + "\n";
  return text;
}

void BM_ParseStoreText(benchmark::State &state) {
  const std::string text = ManyValues(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    reg::RegKey root;
    std::string damaged;
    benchmark::DoNotOptimize(reg::ParseStoreText(text, root, damaged));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseStoreText)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

// A fresh store file each time (so that it is read from the file), then every value by name.
void BM_ReadKeyWithManyValues(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const std::string folder = BenchTempPath("registry-" + std::to_string(n));
  setenv("ORVEXIA_REGISTRY_DIR", folder.c_str(), 1);
  std::filesystem::create_directories(folder);
  const std::string text = ManyValues(n);
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(folder + "/HKEY_LOCAL_MACHINE.txt", std::ios::binary | std::ios::trunc) << text;
    state.ResumeTiming();
    reg::TRegistry r;
    r.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    if (!r.OpenKey("\\SOFTWARE\\Orvexia\\Big", false)) state.SkipWithError("key not found");
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(r.ReadString("Value" + std::to_string(i)));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ReadKeyWithManyValues)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
