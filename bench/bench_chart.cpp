// Chart painting and picking: a chart of 10^5 marks and a 10^5-point line painted into a
// 1000 x 700 image; the item nearest to a pixel among 10^5 items, with the spatial index rebuilt
// (ranges changed before every query) and with the index kept.
#include "RChartModel.h"
#include "RChartRender.h"

#include "benchgui.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

using namespace ox::chart;

unsigned long long state = 0x9E3779B97F4A7C15ULL;
double Uniform() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<double>(state >> 11) / 9007199254740992.0;
}

// 10^5 marks of two kinds and colours scattered over [0, 100]^2 and a 10^5-point random walk.
TRChartModel &BigChart() {
  static TRChartModel m = [] {
    TRChartModel c;
    c.SetSize(QSize(1000, 700));
    c.SetMargins(60, 20, 20, 40);
    c.SetRange(1, 0, 0, 100, 100);
    for (int i = 0; i < 100000; ++i) {
      c.SetDataColor(i % 2 ? QColor(255, 0, 0) : QColor(128, 128, 128));
      c.MarkAt(100 * Uniform(), 100 * Uniform(), i % 2 ? 24 : 14);
    }
    c.SetDataColor(QColor(0, 0, 255));
    double y = 50;
    c.MoveTo(0, y);
    for (int i = 1; i < 100000; ++i) {
      y = std::clamp(y + (Uniform() - 0.5), 0.0, 100.0);
      c.DrawTo(i * 100.0 / 100000, y);
    }
    return c;
  }();
  return m;
}

void BM_RenderMarksAndLine(benchmark::State &st) {
  const TRChartModel &m = BigChart();
  QImage img(1000, 700, QImage::Format_RGB32);
  for (auto _ : st) {
    QPainter p(&img);
    RenderChart(m, p);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_RenderMarksAndLine)->Unit(benchmark::kMillisecond);

// Marks only: 10^5 items, the first half of the big chart.
void BM_NearestItemRebuilt(benchmark::State &st) {
  TRChartModel m;
  m.SetSize(QSize(1000, 700));
  m.SetRange(1, 0, 0, 100, 100);
  for (int i = 0; i < 100000; ++i) m.MarkAt(100 * Uniform(), 100 * Uniform(), 24);
  int k = 0;
  for (auto _ : st) {
    // A range change moves every item on the screen: the index is rebuilt by the query.
    m.SetRange(1, 0, 0, 100 + (k++ % 2), 100);
    benchmark::DoNotOptimize(m.NearestItem(QPointF(400 + k % 100, 300), -1));
  }
}
BENCHMARK(BM_NearestItemRebuilt)->Unit(benchmark::kMillisecond);

void BM_NearestItemIndexed(benchmark::State &st) {
  TRChartModel m;
  m.SetSize(QSize(1000, 700));
  m.SetRange(1, 0, 0, 100, 100);
  for (int i = 0; i < 100000; ++i) m.MarkAt(100 * Uniform(), 100 * Uniform(), 24);
  m.NearestItem(QPointF(0, 0), -1);
  int k = 0;
  for (auto _ : st) {
    ++k;
    benchmark::DoNotOptimize(m.NearestItem(QPointF(k % 1000, (k * 7) % 700), -1));
  }
}
BENCHMARK(BM_NearestItemIndexed)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
