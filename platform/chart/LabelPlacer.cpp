#include "LabelPlacer.h"

#include <algorithm>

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

} // namespace ox::chart
