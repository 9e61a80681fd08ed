#include "UContourTrace.h"

namespace {

constexpr int kRowStep[4] = {-1, 0, 1, 0};
constexpr int kColStep[4] = {0, 1, 0, -1};

constexpr uint8_t kInside = 1, kOpen = 2, kEntered = 0;

class TWalker {
public:
  TWalker(const TDataMatrix &m, double level)
      : m_(m), level_(level), rows_(static_cast<int>(m.size())),
        cols_(static_cast<int>(m.size() > 1 ? m[1].size() : m[0].size())),
        mr_(2 * rows_ + 4), mc_(2 * cols_ + 4), mask_(static_cast<std::size_t>(mr_) * mc_, kOpen) {
    // Each node fills its 2 x 2 block of mask cells.
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c)
        if (Inside(r, c)) {
          const std::size_t a = Idx(2 * r + 2, 2 * c + 2);
          mask_[a] = mask_[a + 1] = mask_[a + mc_] = mask_[a + mc_ + 1] = kInside;
        }
  }

  void Trace(TContour &contour) {
    // A walk starts at an open cell left of an inside cell; the two cells of one node share their
    // state, so only the first cell of a node (even j) can be such an inside cell.
    for (int i = 0; i < mr_; ++i)
      for (int j = 2; j < mc_; j += 2)
        if (mask_[Idx(i, j)] == kInside && mask_[Idx(i, j - 1)] == kOpen) Walk(contour, i, j - 1);
  }

private:
  std::size_t Idx(int i, int j) const { return static_cast<std::size_t>(i) * mc_ + j; }
  bool InGrid(int r, int c) const {
    return r >= 0 && r < rows_ && c >= 0 && c < cols_ && c < static_cast<int>(m_[r].size());
  }
  bool Inside(int r, int c) const { return InGrid(r, c) && m_[r][c] > level_; }
  double Value(int r, int c) const { return InGrid(r, c) ? m_[r][c] : level_; }
  // Cells beyond the mask never occur next to an inside cell; they count as closed.
  bool Open(int i, int j) const {
    if (i < 0 || j < 0 || i >= mr_ || j >= mc_) return false;
    return mask_[Idx(i, j)] != kInside;
  }

  TMoveRecord Edge(int i, int j, int dir) const {
    const int r = i / 2 - 1, c = j / 2 - 1;
    TMoveRecord m;
    m.Dir = static_cast<uint8_t>(dir);
    m.mx = r;
    m.my = c;
    m.fm = Value(r, c);
    m.ft = Value(r + kRowStep[dir], c + kColStep[dir]);
    return m;
  }

  void Walk(TContour &contour, int si, int sj) {
    int i = si, j = sj, dir = 3, n = 0;
    bool closed = false;
    TContourRing *ring = nullptr;
    const TMoveRecord startEdge = Edge(si, sj, 1);
    do {
      dir = (dir + 1) % 4;  // turn right
      n = 0;
      while (!Open(i + kRowStep[dir], j + kColStep[dir])) {
        // Record the edge towards the inside cell ahead.
        if (i == si && j == sj) {
          closed = true;
        } else {
          if (!ring) {
            auto owned = std::make_unique<TContourRing>();
            ring = owned.get();
            contour.Add(std::move(owned));
            ring->Add(startEdge);
          }
          ring->Add(Edge(i, j, dir));
        }
        ++n;
        dir = (dir + 3) % 4;  // turn left
        if (n == 5 || closed) break;
      }
      if (n < 5 && !closed) {
        const int ni = i + kRowStep[dir], nj = j + kColStep[dir];
        if (ni < 0 || nj < 0 || ni >= mr_ || nj >= mc_) break;
        i = ni;
        j = nj;
        mask_[Idx(i, j)] = kEntered;
      }
    } while (!closed && n != 5);
  }

  const TDataMatrix &m_;
  double level_;
  int rows_, cols_, mr_, mc_;
  std::vector<uint8_t> mask_;
};

} // namespace

double TMoveRecord::CrossX(double level) const {
  const double t = ft != fm ? (level - fm) / (ft - fm) : 0.0;
  if (Dir == 0) return mx - t;
  if (Dir == 2) return mx + t;
  return mx;
}

double TMoveRecord::CrossY(double level) const {
  const double t = ft != fm ? (level - fm) / (ft - fm) : 0.0;
  if (Dir == 1) return my + t;
  if (Dir == 3) return my - t;
  return my;
}

void TraceContour(const TDataMatrix &M, TContour &contour, double level) {
  if (M.empty()) return;
  contour.Level = level;
  TWalker walker(M, level);
  walker.Trace(contour);
}
