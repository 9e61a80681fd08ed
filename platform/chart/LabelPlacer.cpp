#include "LabelPlacer.h"

#include <algorithm>
#include <numeric>

namespace ox::chart {

void TLabelPlacer::AddObstacle(const QRect &box) {
  if (box.intersects(area_)) obstacles_.push_back(box);
}

bool TLabelPlacer::Hits(const std::vector<QRect> &boxes, const QRect &box) const {
  return std::any_of(boxes.begin(), boxes.end(), [&](const QRect &b) { return b.intersects(box); });
}

QRect TLabelPlacer::Place(const std::vector<QRect> &candidates) {
  // The obstacles that can meet any candidate, looked up once.
  QRect reach;
  for (const QRect &c : candidates) reach = reach.united(c);
  std::vector<QRect> near;
  for (const QRect &o : obstacles_)
    if (o.intersects(reach)) near.push_back(o);
  const QRect *fallback = nullptr;
  for (const QRect &c : candidates) {
    if (c.isEmpty() || !area_.contains(c) || Hits(labels_, c)) continue;
    if (!Hits(near, c)) {
      labels_.push_back(c);
      return c;
    }
    if (!fallback) fallback = &c;
  }
  if (!fallback) return {};
  labels_.push_back(*fallback);
  return *fallback;
}

std::vector<QRect> TLabelPlacer::AlongRow(int firstLeft, int step, int width, int height,
                                          const std::vector<int> &tops) const {
  std::vector<QRect> out;
  if (step == 0 || width <= 0 || height <= 0) return out;
  for (int left = firstLeft; left >= area_.left() && left + width - 1 <= area_.right(); left += step)
    for (int top : tops) out.emplace_back(left, top, width, height);
  return out;
}

bool SpreadColumn(std::vector<int> &tops, int height, int lo, int hi) {
  const size_t n = tops.size();
  if (n == 0) return true;
  if (static_cast<long long>(n) * height > static_cast<long long>(hi) - lo + 1) return false;
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tops[a] < tops[b]; });
  std::vector<int> t(n);
  // Downwards: each box below the one before it and not above lo; then upwards: each box above
  // the one after it and not below hi.
  for (size_t k = 0; k < n; ++k) {
    t[k] = std::max(tops[order[k]], lo);
    if (k > 0) t[k] = std::max(t[k], t[k - 1] + height);
  }
  for (size_t k = n; k-- > 0;) {
    t[k] = std::min(t[k], hi - height + 1);
    if (k + 1 < n) t[k] = std::min(t[k], t[k + 1] - height);
  }
  for (size_t k = 0; k < n; ++k) tops[order[k]] = t[k];
  return true;
}

} // namespace ox::chart
