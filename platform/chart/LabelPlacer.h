#pragma once
// Places the labels of a chart so that they stay inside their area, never cover each other and,
// where the chart leaves room, cover none of the points drawn under them. Each label comes with
// its candidate boxes in the order the chart prefers them (the position its layout names first);
// the placer takes the first candidate that is free, else the first that at least covers no other
// label, else none (the label is left out rather than written over another one).
//
// Boxes are device pixels, right and bottom edges included (QRect).

#include <QRect>

#include <vector>

namespace ox::chart {

class TLabelPlacer {
public:
  explicit TLabelPlacer(const QRect &area) : area_(area) {}

  // Something a label should rather not cover (a point marker). Obstacles outside the area are
  // dropped.
  void AddObstacle(const QRect &box);
  // A label placed by other means, which later labels keep clear of.
  void AddLabel(const QRect &box) { labels_.push_back(box); }

  // The box for one label out of its candidates (see above); an empty rectangle when every
  // candidate leaves the area or covers a label. The box returned counts as a label from now on.
  QRect Place(const std::vector<QRect> &candidates);

  // Candidates along a horizontal line: boxes of width x height whose left edges run from
  // firstLeft in steps of step (negative: to the left) while they stay inside the area, at each
  // left edge once for every top in tops (in that order).
  std::vector<QRect> AlongRow(int firstLeft, int step, int width, int height, const std::vector<int> &tops) const;

  const std::vector<QRect> &Labels() const { return labels_; }

private:
  bool Hits(const std::vector<QRect> &boxes, const QRect &box) const;
  QRect area_;
  std::vector<QRect> labels_, obstacles_;
};

// Moves the boxes of one column apart (the values written beside a chart's lines): tops[i] is
// the top box i would like, every box height pixels high. Afterwards the boxes keep the order of
// their wishes, lie at least height apart and within lo..hi (hi the last row), each pushed only
// as far as its neighbours require. False, with tops unchanged, when they do not fit in lo..hi.
bool SpreadColumn(std::vector<int> &tops, int height, int lo, int hi);

} // namespace ox::chart
