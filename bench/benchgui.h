#pragma once
// The main of a benchmark that draws with Qt: an application on the offscreen platform (unless
// the caller chose one), then the benchmarks named on the command line.

#include <benchmark/benchmark.h>

#include <QApplication>

inline int RunGuiBenchmarks(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
