#include "RChartModel.h"

#include "outil.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ox::chart {

namespace {

QFont DefaultFont(int size) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPointSize(size);
  return f;
}

// Widens an empty range so that conversions stay defined.
void OrderRange(double &low, double &high) {
  if (low > high) std::swap(low, high);
  if (high - low <= std::abs(high) * 1e-14 || high == low) {
    const double d = low == 0 ? 1.0 : std::abs(low) / 10;
    low -= d;
    high += d;
  }
}

// Position 0..1 of v in [low, high]; on a logarithmic axis in log10 units.
double Fraction(double v, double low, double high, bool logarithmic) {
  if (logarithmic) {
    if (v <= 0 || low <= 0 || high <= 0) return -1e6;
    return (std::log10(v) - std::log10(low)) / (std::log10(high) - std::log10(low));
  }
  return (v - low) / (high - low);
}

double FromFraction(double t, double low, double high, bool logarithmic) {
  if (logarithmic && low > 0 && high > 0)
    return std::pow(10.0, std::log10(low) + t * (std::log10(high) - std::log10(low)));
  return low + t * (high - low);
}

QStringList CaptionLines(const QString &caption) {
  QString c = caption;
  c.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return c.split(QLatin1Char('\n'));
}

double SegmentDistance(QPointF p, QPointF a, QPointF b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double len2 = dx * dx + dy * dy;
  double t = 0;
  if (len2 > 0) t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2, 0.0, 1.0);
  return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

} // namespace

bool HasPosition(const TChartItem &it) {
  if (IsMissing(it.x1) || IsMissing(it.y1)) return false;
  switch (it.kind) {
  case TItemKind::Mark:
  case TItemKind::MoveTo:
  case TItemKind::Text: return true;
  default: return !IsMissing(it.x2) && !IsMissing(it.y2);
  }
}

TMarkShapeInfo MarkShapeOf(int k) {
  using S = TMarkShape;
  switch (k) {
  case 0: return {S::Dot, true, -5, 1};
  case 1: return {S::Square, true, -4, 1};
  case 2: return {S::Plus, false, -2, 1};
  case 3: return {S::Plus, false, 0, 1};
  case 4: return {S::Plus, false, 2, 1};
  case 5: return {S::Cross, false, -2, 1};
  case 6: return {S::Cross, false, 0, 1};
  case 7: return {S::Cross, false, 2, 1};
  case 8: return {S::Square, true, -2, 1};
  case 9: return {S::Square, true, 0, 1};
  case 10: return {S::Square, true, 2, 1};
  case 11: return {S::Square, false, -2, 1};
  case 12: return {S::Square, false, 0, 1};
  case 13: return {S::Square, false, 2, 1};
  case 14: return {S::Diamond, false, -2, 1};
  case 15: return {S::Diamond, true, 0, 1};
  case 16: return {S::Circle, false, -2, 1};
  case 17: return {S::Circle, false, 0, 1};
  case 18: return {S::Circle, false, 2, 1};
  case 19: return {S::Diamond, false, 0, 1};
  case 20: return {S::Diamond, false, 2, 1};
  case 21: return {S::Caret, false, 0, 1};
  case 22: return {S::Caret, false, 2, 1};
  case 23: return {S::Circle, true, -2, 1};
  case 24: return {S::Circle, true, 0, 1};
  case 25: return {S::Cross, false, 0, 3};
  case 26: return {S::Plus, false, 0, 3};
  case 27: return {S::Circle, true, 2, 1};
  case 28: return {S::Diamond, true, 2, 1};
  case 29: return {S::TriDown, false, -2, 1};
  case 30: return {S::TriDown, true, -2, 1};
  case 31: return {S::TriUp, false, -2, 1};
  case 32: return {S::TriUp, true, -2, 1};
  case 33: return {S::TriDown, false, 0, 1};
  case 34: return {S::TriDown, true, 0, 1};
  case 35: return {S::TriUp, false, 0, 1};
  case 36: return {S::TriUp, true, 0, 1};
  case 37: return {S::TriDown, false, 2, 1};
  case 38: return {S::TriDown, true, 2, 1};
  case 39: return {S::TriUp, false, 2, 1};
  case 40: return {S::TriUp, true, 2, 1};
  case 41: return {S::TriLeft, false, -2, 1};
  case 42: return {S::TriLeft, false, 0, 1};
  case 43: return {S::TriLeft, true, 0, 1};
  case 44: return {S::TriLeft, true, 2, 1};
  case 45: return {S::TriRight, false, -2, 1};
  case 46: return {S::TriRight, false, 0, 1};
  case 47: return {S::TriRight, true, 0, 1};
  case 48: return {S::TriRight, true, 2, 1};
  case 49: return {S::Square, false, 0, 2};
  default: return {S::Circle, false, 0, 1};
  }
}

TRChartModel::TRChartModel() {
  layers_.resize(1);
  labels_.resize(kTextLabelCount);
  font = DefaultFont(10);
  for (auto &s : scales_) s.font = DefaultFont(10);
  for (auto &l : labels_) l.font = DefaultFont(10);
  Scale(TScaleType::sctXT).visible = false;
  Scale(TScaleType::sctYR).visible = false;
  TScale &r2 = Scale(TScaleType::sctYR2);
  r2.visible = false;
  r2.layer = 0;
}

// ---- Geometry ----------------------------------------------------------------------------------

void TRChartModel::SetSize(QSize size) {
  size = size.expandedTo(QSize(1, 1));
  if (size != size_) {
    size_ = size;
    ++geometry_;
  }
}

void TRChartModel::SetMargins(int left, int top, int right, int bottom) {
  marginLeft_ = std::max(0, left);
  marginTop_ = std::max(0, top);
  marginRight_ = std::max(0, right);
  marginBottom_ = std::max(0, bottom);
  ++geometry_;
}

QRect TRChartModel::PlotRect() const {
  return QRect(QPoint(marginLeft_, marginTop_),
               QPoint(size_.width() - marginRight_ - 1, size_.height() - marginBottom_ - 1));
}

// ---- Layers ------------------------------------------------------------------------------------

void TRChartModel::EnsureLayer(int layer) {
  if (layer < 1) throw std::out_of_range("chart layer numbers start at 1");
  if (layer > LayerCount()) {
    const TLayer first = layers_.front();
    while (LayerCount() < layer) {
      TLayer l = first;  // a new layer starts with the ranges of layer 1
      l.visible = true;
      layers_.push_back(l);
    }
  }
}

TLayer &TRChartModel::Layer(int layer) {
  EnsureLayer(layer);
  ++geometry_;  // the caller may change the range through the reference
  return layers_[layer - 1];
}

const TLayer &TRChartModel::Layer(int layer) const {
  if (layer < 1 || layer > LayerCount()) throw std::out_of_range("no such chart layer");
  return layers_[layer - 1];
}

void TRChartModel::SetActiveLayer(int layer) {
  EnsureLayer(layer);
  activeLayer_ = layer;
}

bool TRChartModel::SetXRange(int layer, double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high)) return false;
  EnsureLayer(layer);
  OrderRange(low, high);
  TLayer &l = layers_[layer - 1];
  if (l.logX && low <= 0) return false;
  l.xLow = low;
  l.xHigh = high;
  ++geometry_;
  return true;
}

bool TRChartModel::SetYRange(int layer, double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high)) return false;
  EnsureLayer(layer);
  OrderRange(low, high);
  TLayer &l = layers_[layer - 1];
  if (l.logY && low <= 0) return false;
  l.yLow = low;
  l.yHigh = high;
  ++geometry_;
  return true;
}

bool TRChartModel::SetRange(int layer, double xLow, double yLow, double xHigh, double yHigh) {
  if (!std::isfinite(xLow) || !std::isfinite(xHigh) || !std::isfinite(yLow) || !std::isfinite(yHigh))
    return false;
  EnsureLayer(layer);
  const TLayer saved = layers_[layer - 1];
  if (SetXRange(layer, xLow, xHigh) && SetYRange(layer, yLow, yHigh)) return true;
  layers_[layer - 1] = saved;
  return false;
}

namespace {
bool AutoExtent(const std::vector<TChartItem> &items, int layer, bool xAxis, bool logarithmic,
                double marginPercent, double &low, double &high) {
  low = std::numeric_limits<double>::infinity();
  high = -low;
  auto take = [&](double v) {
    if (IsMissing(v) || (logarithmic && v <= 0)) return;
    if (logarithmic) v = std::log10(v);
    low = std::min(low, v);
    high = std::max(high, v);
  };
  for (const TChartItem &it : items) {
    if (it.layer != layer) continue;
    take(xAxis ? it.x1 : it.y1);
    switch (it.kind) {
    case TItemKind::DrawTo:
    case TItemKind::Line:
    case TItemKind::Rect:
    case TItemKind::FilledRect:
    case TItemKind::Bar3D: take(xAxis ? it.x2 : it.y2); break;
    default: break;
    }
  }
  if (!(low <= high)) return false;
  OrderRange(low, high);
  const double m = (high - low) * marginPercent / 100.0;
  low -= m;
  high += m;
  if (logarithmic) {
    low = std::pow(10.0, low);
    high = std::pow(10.0, high);
  }
  return std::isfinite(low) && std::isfinite(high);
}
} // namespace

bool TRChartModel::AutoRangeX(int layer, double marginPercent) {
  EnsureLayer(layer);
  double lo, hi;
  if (!AutoExtent(items_, layer, true, layers_[layer - 1].logX, marginPercent, lo, hi)) return false;
  return SetXRange(layer, lo, hi);
}

bool TRChartModel::AutoRangeY(int layer, double marginPercent) {
  EnsureLayer(layer);
  double lo, hi;
  if (!AutoExtent(items_, layer, false, layers_[layer - 1].logY, marginPercent, lo, hi)) return false;
  return SetYRange(layer, lo, hi);
}

void TRChartModel::CopyRange(int fromLayer, int toLayer) {
  EnsureLayer(std::max(fromLayer, toLayer));
  TLayer &to = layers_[toLayer - 1];
  const TLayer &from = layers_[fromLayer - 1];
  to.xLow = from.xLow;
  to.xHigh = from.xHigh;
  to.yLow = from.yLow;
  to.yHigh = from.yHigh;
  to.logX = from.logX;
  to.logY = from.logY;
  ++geometry_;
}

// ---- Scales ------------------------------------------------------------------------------------

double TRChartModel::ScaleLow(TScaleType type) const {
  const TScale &s = Scale(type);
  if (s.layer < 1 || s.layer > LayerCount()) return s.low;
  const TLayer &l = layers_[s.layer - 1];
  return IsXScale(type) ? l.xLow : l.yLow;
}

double TRChartModel::ScaleHigh(TScaleType type) const {
  const TScale &s = Scale(type);
  if (s.layer < 1 || s.layer > LayerCount()) return s.high;
  const TLayer &l = layers_[s.layer - 1];
  return IsXScale(type) ? l.xHigh : l.yHigh;
}

bool TRChartModel::ScaleLog(TScaleType type) const {
  const TScale &s = Scale(type);
  if (s.layer < 1 || s.layer > LayerCount()) return s.logarithmic;
  const TLayer &l = layers_[s.layer - 1];
  return IsXScale(type) ? l.logX : l.logY;
}

bool TRChartModel::SetScaleRange(TScaleType type, double low, double high) {
  TScale &s = Scale(type);
  if (s.layer >= 1)
    return IsXScale(type) ? SetXRange(s.layer, low, high) : SetYRange(s.layer, low, high);
  if (!std::isfinite(low) || !std::isfinite(high)) return false;
  OrderRange(low, high);
  if (s.logarithmic && low <= 0) return false;
  s.low = low;
  s.high = high;
  return true;
}

bool TRChartModel::SetScaleLog(TScaleType type, bool logarithmic) {
  TScale &s = Scale(type);
  if (s.layer >= 1) {
    EnsureLayer(s.layer);
    TLayer &l = layers_[s.layer - 1];
    const double low = IsXScale(type) ? l.xLow : l.yLow;
    if (logarithmic && low <= 0) return false;
    (IsXScale(type) ? l.logX : l.logY) = logarithmic;
    s.logarithmic = logarithmic;
    ++geometry_;
    return true;
  }
  if (logarithmic && s.low <= 0) return false;
  s.logarithmic = logarithmic;
  return true;
}

int TRChartModel::AddCodedScale(TScaleType side, double low, double high, const QString &caption) {
  TCodedScale c;
  c.side = side == TScaleType::sctYR2 ? TScaleType::sctYR : side;
  c.scale.font = DefaultFont(10);
  c.scale.layer = 0;
  OrderRange(low, high);
  c.scale.low = low;
  c.scale.high = high;
  c.scale.caption = caption;
  coded_.push_back(c);
  return static_cast<int>(coded_.size()) - 1;
}

std::vector<double> TRChartModel::TickValues(double low, double high, bool logarithmic, int minTicks) {
  std::vector<double> ticks;
  if (!std::isfinite(low) || !std::isfinite(high) || high <= low) return ticks;
  constexpr int kMaxTicks = 1000;
  if (logarithmic) {
    if (low <= 0) return ticks;
    const int e0 = static_cast<int>(std::floor(std::log10(low))), e1 = static_cast<int>(std::ceil(std::log10(high)));
    const bool fewDecades = e1 - e0 < 3;
    for (int e = e0; e <= e1 && static_cast<int>(ticks.size()) < kMaxTicks; ++e) {
      for (double m : {1.0, 2.0, 5.0}) {
        if (m != 1.0 && !fewDecades) continue;
        const double v = m * std::pow(10.0, e);
        if (v >= low * (1 - 1e-12) && v <= high * (1 + 1e-12)) ticks.push_back(v);
      }
    }
    return ticks;
  }
  double lo = low, hi = high, first = 0, step = 0;
  NiceScale(lo, hi, first, step);
  const double span = high - low;
  if (IsMissing(step) || step <= 0) step = span / 4;
  if (minTicks > 1 && span / step + 1 < minTicks) {
    // A finer step from the 1, 2, 2.5, 5 series.
    const double d = span / minTicks;
    const double p = std::pow(10.0, std::floor(std::log10(d)));
    step = p;
    for (double m : {5.0, 2.5, 2.0, 1.0})
      if (m * p <= d) {
        step = m * p;
        break;
      }
  }
  if (span / step > kMaxTicks) step = span / kMaxTicks;
  first = std::ceil(low / step - 1e-9) * step;
  for (int i = 0; i <= kMaxTicks; ++i) {
    double v = first + i * step;
    if (v > high + step * 1e-9) break;
    if (std::abs(v) < step * 1e-9) v = 0;
    ticks.push_back(v);
  }
  return ticks;
}

// ---- Conversion --------------------------------------------------------------------------------

double TRChartModel::XToPixel(int layer, double x) const {
  const TLayer &l = Layer(layer);
  const QRect r = PlotRect();
  return r.left() + Fraction(x, l.xLow, l.xHigh, l.logX) * (r.right() - r.left());
}

double TRChartModel::YToPixel(int layer, double y) const {
  const TLayer &l = Layer(layer);
  const QRect r = PlotRect();
  return r.bottom() - Fraction(y, l.yLow, l.yHigh, l.logY) * (r.bottom() - r.top());
}

QPointF TRChartModel::DataToPixel(int layer, double x, double y) const {
  return {XToPixel(layer, x), YToPixel(layer, y)};
}

bool TRChartModel::PixelToData(int layer, double px, double py, double &x, double &y) const {
  const TLayer &l = Layer(layer);
  const QRect r = PlotRect();
  if (r.right() <= r.left() || r.bottom() <= r.top()) return false;
  x = FromFraction((px - r.left()) / (r.right() - r.left()), l.xLow, l.xHigh, l.logX);
  y = FromFraction((r.bottom() - py) / (r.bottom() - r.top()), l.yLow, l.yHigh, l.logY);
  return true;
}

// ---- Items -------------------------------------------------------------------------------------

void TRChartModel::AddItem(TChartItem item) {
  item.layer = activeLayer_;
  item.color = dataColor_;
  item.fillColor = fillColor_;
  item.lineWidth = lineWidth_;
  item.lineStyle = lineStyle_;
  item.classNo = classDefault_;
  item.tag = tagDefault_;
  items_.push_back(std::move(item));
  ++itemsVersion_;
}

void TRChartModel::MarkAt(double x, double y, int markKind) {
  TChartItem it;
  it.kind = TItemKind::Mark;
  it.x1 = it.x2 = x;
  it.y1 = it.y2 = y;
  it.markKind = markKind;
  it.size = markSize_;
  AddItem(std::move(it));
}

void TRChartModel::MoveTo(double x, double y) {
  TChartItem it;
  it.kind = TItemKind::MoveTo;
  it.x1 = it.x2 = x;
  it.y1 = it.y2 = y;
  AddItem(std::move(it));
  penX_ = x;
  penY_ = y;
  penLayer_ = activeLayer_;
}

void TRChartModel::DrawTo(double x, double y) {
  TChartItem it;
  it.kind = TItemKind::DrawTo;
  // A line continues from the pen position of the same layer; after a layer switch it starts
  // where it is.
  it.x1 = penLayer_ == activeLayer_ ? penX_ : x;
  it.y1 = penLayer_ == activeLayer_ ? penY_ : y;
  it.x2 = x;
  it.y2 = y;
  AddItem(std::move(it));
  penX_ = x;
  penY_ = y;
  penLayer_ = activeLayer_;
}

void TRChartModel::Line(double x1, double y1, double x2, double y2) {
  TChartItem it;
  it.kind = TItemKind::Line;
  it.x1 = x1;
  it.y1 = y1;
  it.x2 = x2;
  it.y2 = y2;
  AddItem(std::move(it));
}

void TRChartModel::Rectangle(double x1, double y1, double x2, double y2) {
  TChartItem it;
  it.kind = TItemKind::Rect;
  it.x1 = x1;
  it.y1 = y1;
  it.x2 = x2;
  it.y2 = y2;
  AddItem(std::move(it));
}

void TRChartModel::FilledRectangle(double x1, double y1, double x2, double y2) {
  Rectangle(x1, y1, x2, y2);
  items_.back().kind = TItemKind::FilledRect;
}

void TRChartModel::Text(double x, double y, int pointSize, const QString &text) {
  TChartItem it;
  it.kind = TItemKind::Text;
  it.x1 = it.x2 = x;
  it.y1 = it.y2 = y;
  it.size = std::max(1, pointSize);
  it.text = text;
  AddItem(std::move(it));
}

void TRChartModel::Bar3D(double x1, double y1, double x2, double y2, int depth) {
  Rectangle(x1, y1, x2, y2);
  items_.back().kind = TItemKind::Bar3D;
  items_.back().size = std::max(0, depth);
}

TChartItem &TRChartModel::Item(int index) {
  ++itemsVersion_;
  return items_.at(index);
}

TChartItem &TRChartModel::LastItem() {
  if (items_.empty()) throw std::out_of_range("the chart holds no item");
  ++itemsVersion_;
  return items_.back();
}

void TRChartModel::RemoveAllItems() {
  items_.clear();
  ++itemsVersion_;
}

int TRChartModel::RemoveItemsOfClass(int classNo) {
  const auto before = items_.size();
  std::erase_if(items_, [classNo](const TChartItem &it) { return it.classNo == classNo; });
  ++itemsVersion_;
  return static_cast<int>(before - items_.size());
}

int TRChartModel::RecolorItems(int tag, int classNo, const QColor &color) {
  int n = 0;
  for (TChartItem &it : items_)
    if (it.tag == tag && (classNo < 0 || it.classNo == classNo)) {
      it.color = color;
      it.fillColor = color;
      ++n;
    }
  return n;
}

double TRChartModel::ItemDistance(const TChartItem &it, QPointF p) const {
  const QPointF a = DataToPixel(it.layer, it.x1, it.y1);
  switch (it.kind) {
  case TItemKind::DrawTo:
  case TItemKind::Line: return SegmentDistance(p, a, DataToPixel(it.layer, it.x2, it.y2));
  case TItemKind::Rect:
  case TItemKind::FilledRect:
  case TItemKind::Bar3D: {
    const QPointF b = DataToPixel(it.layer, it.x2, it.y2);
    const double dx = std::max({std::min(a.x(), b.x()) - p.x(), 0.0, p.x() - std::max(a.x(), b.x())});
    const double dy = std::max({std::min(a.y(), b.y()) - p.y(), 0.0, p.y() - std::max(a.y(), b.y())});
    return std::hypot(dx, dy);
  }
  default: return std::hypot(p.x() - a.x(), p.y() - a.y());
  }
}

void TRChartModel::BuildIndex() const {
  if (indexGeometry_ == geometry_ && indexItems_ == itemsVersion_) return;
  gridW_ = std::max(1, (size_.width() + cellSize_ - 1) / cellSize_);
  gridH_ = std::max(1, (size_.height() + cellSize_ - 1) / cellSize_);
  const int cells = gridW_ * gridH_;
  constexpr int kMaxCellsPerItem = 256;
  // Pixel position of a value as one multiply-add per axis and layer (log10 first on a
  // logarithmic axis); the same mapping as XToPixel and YToPixel.
  struct Axis {
    double a, b;
    bool log;
    double operator()(double v) const {
      if (log) {
        if (v <= 0) return -1e9;
        v = std::log10(v);
      }
      return a * v + b;
    }
  };
  const QRect r = PlotRect();
  std::vector<Axis> ax, ay;
  for (const TLayer &l : layers_) {
    const double x0 = l.logX ? std::log10(l.xLow) : l.xLow, x1 = l.logX ? std::log10(l.xHigh) : l.xHigh;
    const double y0 = l.logY ? std::log10(l.yLow) : l.yLow, y1 = l.logY ? std::log10(l.yHigh) : l.yHigh;
    const double sx = (r.right() - r.left()) / (x1 - x0), sy = -(r.bottom() - r.top()) / (y1 - y0);
    ax.push_back({sx, r.left() - sx * x0, l.logX});
    ay.push_back({sy, r.bottom() - sy * y0, l.logY});
  }
  const double inv = 1.0 / cellSize_;
  auto cellOf = [inv](double v, int n) {
    if (!(v > 0)) return 0;  // negative and NaN
    return static_cast<int>(std::min(v * inv, double(n - 1)));
  };
  // Most items (marks, texts, short segments) fall in one cell: their cell is kept per item;
  // the others keep their cell span. Two passes (count, then fill) give a compact table.
  struct Span { int item, c0, r0, c1, r1; };
  std::vector<int> single(items_.size(), -1);
  std::vector<Span> spans;
  std::vector<int> counts(cells + 1, 0);
  outside_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const TChartItem &it = items_[i];
    if (it.kind == TItemKind::MoveTo || !HasPosition(it)) continue;
    const Axis &fx = ax[it.layer - 1], &fy = ay[it.layer - 1];
    const double px1 = fx(it.x1), py1 = fy(it.y1);
    if (it.kind == TItemKind::Mark || it.kind == TItemKind::Text) {
      const int c = cellOf(py1, gridH_) * gridW_ + cellOf(px1, gridW_);
      single[i] = c;
      ++counts[c + 1];
      continue;
    }
    const double px2 = fx(it.x2), py2 = fy(it.y2);
    const Span sp{static_cast<int>(i), cellOf(std::min(px1, px2), gridW_), cellOf(std::min(py1, py2), gridH_),
                  cellOf(std::max(px1, px2), gridW_), cellOf(std::max(py1, py2), gridH_)};
    if (sp.c0 == sp.c1 && sp.r0 == sp.r1) {
      single[i] = sp.r0 * gridW_ + sp.c0;
      ++counts[single[i] + 1];
    } else if ((sp.c1 - sp.c0 + 1) * (sp.r1 - sp.r0 + 1) > kMaxCellsPerItem) {
      outside_.push_back(static_cast<int>(i));
    } else {
      spans.push_back(sp);
      for (int rr = sp.r0; rr <= sp.r1; ++rr)
        for (int c = sp.c0; c <= sp.c1; ++c) ++counts[rr * gridW_ + c + 1];
    }
  }
  for (int c = 0; c < cells; ++c) counts[c + 1] += counts[c];
  cellItems_.resize(counts[cells]);
  std::vector<int> fill(counts.begin(), counts.end() - 1);
  // Items enter their cells in drawing order.
  std::size_t nextSpan = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (single[i] >= 0) {
      cellItems_[fill[single[i]]++] = static_cast<int>(i);
    } else if (nextSpan < spans.size() && spans[nextSpan].item == static_cast<int>(i)) {
      const Span &sp = spans[nextSpan++];
      for (int rr = sp.r0; rr <= sp.r1; ++rr)
        for (int c = sp.c0; c <= sp.c1; ++c) cellItems_[fill[rr * gridW_ + c]++] = static_cast<int>(i);
    }
  }
  cellStart_ = std::move(counts);
  indexGeometry_ = geometry_;
  indexItems_ = itemsVersion_;
}

int TRChartModel::NearestItem(QPointF p, int classNo, double *distance) const {
  int best = -1;
  double bestD = std::numeric_limits<double>::infinity();
  auto consider = [&](int i) {
    const TChartItem &it = items_[i];
    if (it.kind == TItemKind::MoveTo || !HasPosition(it)) return;
    if (classNo >= 0 && it.classNo != classNo) return;
    if (!layers_[it.layer - 1].visible) return;
    const double d = ItemDistance(it, p);
    // Ties go to the item drawn last (it lies on top).
    if (d < bestD || (d == bestD && i > best)) {
      bestD = d;
      best = i;
    }
  };
  const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < size_.width() && p.y() < size_.height();
  if (!inside) {
    for (int i = 0; i < ItemCount(); ++i) consider(i);
  } else {
    BuildIndex();
    for (int i : outside_) consider(i);
    const int qc = std::clamp(static_cast<int>(p.x() / cellSize_), 0, gridW_ - 1);
    const int qr = std::clamp(static_cast<int>(p.y() / cellSize_), 0, gridH_ - 1);
    const int maxRing = std::max(gridW_, gridH_);
    for (int ring = 0; ring <= maxRing; ++ring) {
      for (int r = qr - ring; r <= qr + ring; ++r) {
        if (r < 0 || r >= gridH_) continue;
        const bool edgeRow = r == qr - ring || r == qr + ring;
        for (int c = qc - ring; c <= qc + ring; c += (edgeRow ? 1 : 2 * ring)) {
          if (c >= 0 && c < gridW_) {
            const int cell = r * gridW_ + c;
            for (int k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) consider(cellItems_[k]);
          }
          if (ring == 0) break;
        }
      }
      // Everything in rings further out is at least ring * cellSize away.
      if (bestD <= double(ring) * cellSize_) break;
    }
  }
  if (distance) *distance = best >= 0 ? bestD : -1;
  return best;
}

// ---- Text labels -------------------------------------------------------------------------------

TTextLabel &TRChartModel::TextLabel(int n) {
  if (n < 1 || n > kTextLabelCount) throw std::out_of_range("text label number outside 1..30");
  return labels_[n - 1];
}

const TTextLabel &TRChartModel::TextLabel(int n) const {
  if (n < 1 || n > kTextLabelCount) throw std::out_of_range("text label number outside 1..30");
  return labels_[n - 1];
}

QRect TRChartModel::TextLabelRect(int n) const {
  const TTextLabel &l = TextLabel(n);
  const QFontMetrics fm(l.font);
  const QStringList lines = CaptionLines(l.caption);
  int w = 0;
  for (const QString &s : lines) w = std::max(w, fm.horizontalAdvance(s));
  const int pad = l.mode == TTextLabelMode::tlBox || l.mode == TTextLabelMode::tlShadow ? 3 : 0;
  w += 2 * pad;
  int h = static_cast<int>(lines.size()) * fm.height() + 2 * pad;
  if (l.mode == TTextLabelMode::tlUnderline) h += 2;
  const int layer = std::clamp(l.layer, 1, LayerCount());
  const QPointF a = DataToPixel(layer, l.x, l.y);
  int x = static_cast<int>(std::lround(a.x())), y = static_cast<int>(std::lround(a.y()));
  if (l.hAlign == THAlign::Center) x -= w / 2;
  if (l.hAlign == THAlign::Right) x -= w;
  if (l.vAlign == TVAlign::Center) y -= h / 2;
  if (l.vAlign == TVAlign::Bottom) y -= h;
  return QRect(x, y, w, h);
}

int TRChartModel::TextLabelAt(QPoint pixel) const {
  for (int n = kTextLabelCount; n >= 1; --n) {
    const TTextLabel &l = labels_[n - 1];
    if (l.visible && !l.caption.isEmpty() && TextLabelRect(n).contains(pixel)) return n;
  }
  return 0;
}

// ---- Mouse -------------------------------------------------------------------------------------

bool TRChartModel::MouseDown(QPoint pixel, Qt::MouseButton button) {
  if (button != Qt::LeftButton) return false;
  pressed_ = true;
  pressPos_ = lastPos_ = pixel;
  dragLabel_ = mouseAction_ == TMouseAction::maDragLabel ? TextLabelAt(pixel) : 0;
  return false;
}

bool TRChartModel::MouseMove(QPoint pixel) {
  if (!pressed_) return false;
  const QPoint from = lastPos_;
  lastPos_ = pixel;
  switch (mouseAction_) {
  case TMouseAction::maZoomDrag: return true;  // rubber band
  case TMouseAction::maPan: {
    for (int n = 1; n <= LayerCount(); ++n) {
      TLayer &l = layers_[n - 1];
      double x0, y0, x1, y1;
      if (!PixelToData(n, from.x(), from.y(), x0, y0) || !PixelToData(n, pixel.x(), pixel.y(), x1, y1))
        continue;
      if (l.logX) {
        const double f = x0 / x1;
        l.xLow *= f;
        l.xHigh *= f;
      } else {
        l.xLow += x0 - x1;
        l.xHigh += x0 - x1;
      }
      if (l.logY) {
        const double f = y0 / y1;
        l.yLow *= f;
        l.yHigh *= f;
      } else {
        l.yLow += y0 - y1;
        l.yHigh += y0 - y1;
      }
    }
    ++geometry_;
    return true;
  }
  case TMouseAction::maDragLabel: {
    if (dragLabel_ == 0) return false;
    TTextLabel &l = labels_[dragLabel_ - 1];
    const int layer = std::clamp(l.layer, 1, LayerCount());
    const QPointF a = DataToPixel(layer, l.x, l.y);
    double x, y;
    if (!PixelToData(layer, a.x() + (pixel.x() - from.x()), a.y() + (pixel.y() - from.y()), x, y))
      return false;
    l.x = x;
    l.y = y;
    return true;
  }
  case TMouseAction::maNone: return false;
  }
  return false;
}

bool TRChartModel::MouseUp(QPoint pixel, Qt::MouseButton button) {
  if (button != Qt::LeftButton || !pressed_) return false;
  bool repaint = MouseMove(pixel);
  pressed_ = false;
  dragLabel_ = 0;
  if (mouseAction_ != TMouseAction::maZoomDrag) return repaint;
  const int dx = pixel.x() - pressPos_.x(), dy = pixel.y() - pressPos_.y();
  if (std::abs(dx) < 4 || std::abs(dy) < 4) return true;  // a click: only the band goes
  if (dx < 0) {
    // A drag to the left undoes the zoom.
    if (!zoomSaved_.empty()) {
      for (std::size_t n = 0; n < zoomSaved_.size() && n < layers_.size(); ++n) {
        const bool vis = layers_[n].visible;
        layers_[n] = zoomSaved_[n];
        layers_[n].visible = vis;
      }
      zoomSaved_.clear();
      ++geometry_;
    }
    return true;
  }
  if (zoomSaved_.empty()) zoomSaved_ = layers_;
  const QRect band = QRect(pressPos_, pixel).normalized();
  std::vector<TLayer> next = layers_;
  for (int n = 1; n <= LayerCount(); ++n) {
    double x0, y0, x1, y1;
    if (!PixelToData(n, band.left(), band.bottom(), x0, y0) || !PixelToData(n, band.right(), band.top(), x1, y1))
      return true;
    next[n - 1].xLow = x0;
    next[n - 1].xHigh = x1;
    next[n - 1].yLow = y0;
    next[n - 1].yHigh = y1;
    OrderRange(next[n - 1].xLow, next[n - 1].xHigh);
    OrderRange(next[n - 1].yLow, next[n - 1].yHigh);
  }
  layers_ = next;
  ++geometry_;
  return true;
}

QRect TRChartModel::RubberBand() const {
  if (!pressed_ || mouseAction_ != TMouseAction::maZoomDrag) return {};
  return QRect(pressPos_, lastPos_).normalized();
}

} // namespace ox::chart
