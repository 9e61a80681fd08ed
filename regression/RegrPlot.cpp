#include "RegrPlot.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "Canvas.h"
#include "TextBoxes.h"
#include "RegrReport.h"
#include "StatLib.h"
#include "SysUtils.h"
#include "histstat.h"
#include "olibdraw.h"
#include "outil.h"
#include "reportfigures.h"
#include "StdText.h"

using ox::chart::TBkMode;
using ox::chart::TBrushStyle;
using ox::chart::TCanvas;
using ox::chart::TPenStyle;

namespace {

const char *const kNotEnough = "Недостатъчно данни";
const char *const kTooClose = "Данните за изчертаване са прекалено близки по стойност";

bool Contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// Sorts the prepared values ascending with their labels; equal values keep their order.
void SortWithLabels(std::vector<double> &v, std::vector<std::string> &labels) {
  std::vector<size_t> idx(v.size());
  std::iota(idx.begin(), idx.end(), size_t(0));
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<double> sv(v.size());
  std::vector<std::string> sl(v.size());
  for (size_t i = 0; i < idx.size(); ++i) {
    sv[i] = v[idx[i]];
    sl[i] = std::move(labels[idx[i]]);
  }
  v = std::move(sv);
  labels = std::move(sl);
}

// A tick that misses 0 by the rounding of the additions (within 1e-9 of the step) is 0.
double Tick(double t, double step) { return std::fabs(t) < 1e-9 * std::fabs(step) ? 0.0 : t; }

// Values that do not differ by more than their rounding (a perfect fit's residuals) have no
// range to scale; values in small units (residuals of 1e-6 m) have.
bool TooClose(double lo, double hi) { return !(hi - lo > 1e-13 * std::max(std::fabs(lo), std::fabs(hi))); }

using vcl::Q;

// The common head of both kinds of graph: white area, margins from the fonts.
struct Margins {
  int left, bottom, right = 20, top;
};

Margins MarginsOf(TCanvas &c, const TRegrPlotLook &look) {
  Margins m{};
  c.SetFont(look.numbersFont, look.numbersColor);
  m.left = c.TextWidth(QStringLiteral("4444")) + c.TextHeight(QStringLiteral("4444")) + 25;
  m.bottom = c.TextHeight(QStringLiteral("4444")) + 35;
  c.SetFont(look.titleFont, look.titleColor);
  m.top = c.TextHeight(QStringLiteral("4444")) + 5;
  return m;
}

void Captions(TCanvas &c, int w, int h, const std::string &xCaption, const std::string &yCaption,
              const TRegrPlotLook &look) {
  c.SetFont(look.captionFont, look.captionColor);
  c.SetBrush(Qt::white, TBrushStyle::bsClear);
  const QString yc = Q(yCaption), xc = Q(xCaption);
  ox::chart::DrawRotatedText(c, 4, h / 2 + c.TextWidth(yc) / 2, yc, 90);
  c.SetBkMode(TBkMode::Transparent);
  c.TextOut((w - c.TextWidth(xc)) / 2, h - 4 - c.TextHeight(xc), xc);
}

void Title(TCanvas &c, int w, const std::string &title, const TRegrPlotLook &look) {
  c.SetFont(look.titleFont, look.titleColor);
  c.SetBkMode(TBkMode::Transparent);
  const QString t = Q(title);
  c.TextOut((w - c.TextWidth(t)) / 2, 2, t);
}

void Message(TCanvas &c, int w, int h, const std::string &text, const QFont &font) {
  c.SetBrush(Qt::white);
  c.SetPen(Qt::white);
  c.FillRect(QRect(0, 0, w, h));
  c.SetFont(font, Qt::black);
  c.SetBkMode(TBkMode::Transparent);
  const QString t = Q(text);
  c.TextOut((w - c.TextWidth(t)) / 2, (h - c.TextHeight(t)) / 2, t);
}

void Extremes(const std::vector<double> &v, double &lo, double &hi) {
  lo = 1e34;
  hi = -1e34;
  for (double x : v) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
}

// A graph that a message replaces.
// Writes point labels on white, label after label, as TCanvas::TextOut does. A label of digits
// (the observation numbers: as many as the points, 10^5 and more) is put together from glyphs
// looked up once instead of being laid out on its own; any other label goes through TextOut.
class TLabelWriter {
 public:
  TLabelWriter(TCanvas &c, const QFont &font, const QColor &color) : c_(c), color_(color), font_(font) {
    QPainter &p = c.Painter();
    const QFont f(font, p.device());
    const QFontMetrics fm(f, p.device());
    ascent_ = fm.ascent();
    height_ = fm.height();
    for (int d = 0; d < 10; ++d) {
      QTextLayout layout(QString(QChar('0' + d)), f, p.device());
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      const QList<QGlyphRun> runs = layout.glyphRuns();
      if (runs.size() != 1 || runs[0].glyphIndexes().size() != 1) return;
      if (d == 0) raw_ = runs[0].rawFont();
      else if (runs[0].rawFont() != raw_) return;
      glyph_[d] = runs[0].glyphIndexes()[0];
      advance_[d] = raw_.advancesForGlyphIndexes(QList<quint32>{glyph_[d]}).value(0).x();
    }
    digits_ = raw_.isValid();
    if (digits_) run_.setRawFont(raw_);
  }

  // The width of a label in pixels.
  int Width(const std::string &label) const {
    if (!Digits(label)) return c_.TextWidth(Q(label));
    qreal width = 0;
    for (char ch : label) width += advance_[ch - '0'];
    return qRound(width);
  }
  int Height() const { return height_; }

  void Write(int x, int y, const std::string &label) {
    if (!Digits(label)) {
      c_.SetBkMode(TBkMode::Opaque);
      c_.TextOut(x, y, Q(label));
      return;
    }
    glyphs_.clear();
    positions_.clear();
    qreal width = 0;
    for (char ch : label) {
      const int d = ch - '0';
      glyphs_.push_back(glyph_[d]);
      positions_.push_back(QPointF(width, 0));
      width += advance_[d];
    }
    QPainter &p = c_.Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(QRect(x, y, qRound(width), height_), Qt::white);
    run_.setGlyphIndexes(glyphs_);
    run_.setPositions(positions_);
    p.setPen(color_);
    p.setFont(font_);
    p.drawGlyphRun(QPointF(x, y + ascent_), run_);
    if (ox::chart::TextBoxLogOpen()) ox::chart::NoteChartText(p, QPointF(x, y + ascent_), Q(label));
  }

 private:
  bool Digits(const std::string &label) const {
    return digits_ && !label.empty() && label.size() <= 32 &&
           std::all_of(label.begin(), label.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  }
  TCanvas &c_;
  QColor color_;
  QFont font_;
  bool digits_ = false;
  QRawFont raw_;
  quint32 glyph_[10] = {};
  qreal advance_[10] = {};
  int ascent_ = 0, height_ = 0;
  QGlyphRun run_;
  QList<quint32> glyphs_;
  QList<QPointF> positions_;
};

TRegrPlotFrame Refused(TCanvas &c, int w, int h, const TRegrPlotLook &look, const char *text) {
  Message(c, w, h, text, look.numbersFont);
  TRegrPlotFrame fr;
  fr.height = h;
  fr.message = text;
  return fr;
}

// The frame of a drawn graph: margins (after the inner shift), ranges and scales.
TRegrPlotFrame Scaled(int h, int left, int bottom, double xmin, double xmax, double ymin, double ymax, double sx,
                      double sy) {
  TRegrPlotFrame fr;
  fr.height = h;
  fr.left = left;
  fr.bottom = bottom;
  fr.xmin = xmin;
  fr.xmax = xmax;
  fr.ymin = ymin;
  fr.ymax = ymax;
  fr.sx = sx;
  fr.sy = sy;
  return fr;
}

TRegrPlotFrame DrawScatter(TCanvas &c, int w, int h, const TRegrPlotPoints &pts, const TRegrPlotLook &look) {
  auto message = [&](const char *text) { return Refused(c, w, h, look, text); };
  c.SetBrush(Qt::white);
  c.SetPen(Qt::white);
  c.FillRect(QRect(0, 0, w, h));
  Margins m = MarginsOf(c, look);
  // The Anderson-Darling line takes a row of its own between the axis's numbers and the caption.
  if (pts.hasAD) {
    c.SetFont(look.numbersFont, look.numbersColor);
    m.bottom += c.TextHeight(QStringLiteral("4444")) + 2;
  }
  Captions(c, w, h, pts.xCaption, pts.yCaption, look);
  const size_t n = std::min(pts.x.size(), pts.y.size());
  if (n < 2) return message(kNotEnough);
  double xmin, xmax, ymin, ymax;
  Extremes(pts.x, xmin, xmax);
  Extremes(pts.y, ymin, ymax);
  if (TooClose(xmin, xmax) || TooClose(ymin, ymax)) return message(kTooClose);
  c.SetPen(look.axesColor, look.axesWidth);
  c.SetBrush(Qt::white, TBrushStyle::bsClear);
  c.Rectangle(m.left, m.top, w - m.right, h - m.bottom);
  double x0 = 0, xs = 1, y0 = 0, ys = 1;
  NiceScale(xmin, xmax, x0, xs);
  NiceScale(ymin, ymax, y0, ys);
  const double sx = (w - m.left - m.right - 20) / (xmax - xmin);
  const double sy = (h - m.bottom - m.top - 20) / (ymax - ymin);
  if (!std::isfinite(sx) || !std::isfinite(sy) || IsMissing(x0) || IsMissing(y0)) return message(kTooClose);
  const int axisY = h - m.bottom;
  m.left += 10;
  m.bottom += 10;
  TRegrPlotFrame fr = Scaled(h, m.left, m.bottom, xmin, xmax, ymin, ymax, sx, sy);

  // Ticks and grid.
  c.SetFont(look.numbersFont, look.numbersColor);
  c.SetBkMode(TBkMode::Transparent);
  auto gridPen = [&] { c.SetPen(look.axesColor, 1, look.grid ? TPenStyle::psDot : TPenStyle::psClear); };
  for (int i = 0;; ++i) {
    const double t = x0 + i * xs;
    if (t > xmax + xs * 1e-9) break;
    const int px = fr.Px(t);
    c.SetPen(look.axesColor, look.axesWidth);
    c.Line(px, axisY, px, axisY + 5);
    const QString s = Q(vcl::Format("%g", Tick(t, xs)));
    c.TextOut(px - c.TextWidth(s) / 2, axisY + 6, s);
    gridPen();
    c.Line(px, axisY, px, m.top);
  }
  const bool probability = Contains(pts.yCaption, "вероятност");
  auto yTick = [&](double t, const QString &s) {
    const int py = fr.Py(t);
    c.SetPen(look.axesColor, look.axesWidth);
    c.Line(m.left - 15, py, m.left - 10, py);
    c.TextOut(m.left - 17 - c.TextWidth(s), py - c.TextHeight(s) / 2, s);
    gridPen();
    c.Line(m.left - 10, py, w - m.right, py);
  };
  if (probability) {
    static const double kP[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99};
    for (double p : kP) {
      const double q = static_cast<double>(NormalQuantile(p));
      if (q >= ymin && q <= ymax) yTick(q, Q(vcl::Format("%2d", static_cast<int>(std::lround(100 * p)))));
    }
  } else {
    // Two decimals, or the decimals that tell the ticks apart (residuals in metres).
    std::vector<double> ticks;
    for (int i = 0;; ++i) {
      const double t = y0 + i * ys;
      if (t > ymax + ys * 1e-9) break;
      ticks.push_back(Tick(t, ys));
    }
    const std::vector<std::string> texts = TickFigures(ticks, 4, 2);
    for (size_t i = 0; i < ticks.size(); ++i) yTick(ticks[i], Q(texts[i]));
  }

  // Reference band: the middle half of the y range (or 0.2 .. 0.8 when it holds fewer than 2).
  auto band = [&](double lo, double hi, long double &mx, long double &my, long double &sxx, long double &sxy) {
    const double a = ymin + lo * (ymax - ymin), b = ymin + hi * (ymax - ymin);
    size_t cnt = 0;
    mx = my = 0;
    for (size_t i = 0; i < n; ++i)
      if (pts.y[i] >= a && pts.y[i] <= b) {
        mx += pts.x[i];
        my += pts.y[i];
        ++cnt;
      }
    if (cnt == 0) return cnt;
    mx /= cnt;
    my /= cnt;
    sxx = sxy = 0;
    for (size_t i = 0; i < n; ++i)
      if (pts.y[i] >= a && pts.y[i] <= b) {
        sxx += (pts.x[i] - mx) * (pts.x[i] - mx);
        sxy += (pts.x[i] - mx) * (pts.y[i] - my);
      }
    return cnt;
  };
  long double mx = 0, my = 0, sxx = 0, sxy = 0;
  size_t inBand = band(0.25, 0.75, mx, my, sxx, sxy);
  if (inBand < 2) inBand = band(0.2, 0.8, mx, my, sxx, sxy);

  // Points (joined in run order), then their labels.
  const bool runOrder = Contains(pts.xCaption, "пореден");
  if (runOrder) {
    c.SetPen(look.pointOutline, look.pointWidth);
    QPolygon line(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) line.setPoint(static_cast<int>(i), fr.Px(pts.x[i]), fr.Py(pts.y[i]));
    c.Polyline(line);
  }
  c.SetPen(look.pointOutline, look.pointWidth);
  for (size_t i = 0; i < n; ++i)
    ox::chart::DrawMarker(c, look.markerType, look.pointOutline, look.pointFill, fr.Px(pts.x[i]), fr.Py(pts.y[i]),
                          look.markerSize);
  if (!runOrder) {
    c.SetFont(look.labelFont, look.labelColor);
    c.SetBrush(Qt::white);
    c.SetBkMode(TBkMode::Opaque);
    TLabelWriter labels(c, look.labelFont, look.labelColor);
    // Left of and above the point; next to the frame, on a side that stays inside it.
    const QRect inside(QPoint(m.left - 9, m.top + 1), QPoint(w - m.right - 2, axisY - 2));
    for (size_t i = 0; i < n && i < pts.labels.size(); ++i) {
      const int x = fr.Px(pts.x[i]), y = fr.Py(pts.y[i]);
      const int lw = labels.Width(pts.labels[i]), lh = labels.Height();
      QPoint at(x - 15, y - 15);
      if (!inside.contains(QRect(at, QSize(lw, lh))))
        for (const QPoint &q : {QPoint(x + 5, y - 15), QPoint(x - 15, y + 5), QPoint(x + 5, y + 5)})
          if (inside.contains(QRect(q, QSize(lw, lh)))) {
            at = q;
            break;
          }
      labels.Write(at.x(), at.y(), pts.labels[i]);
    }
  }
  if (pts.hasAD) {
    c.SetFont(look.numbersFont, look.numbersColor);
    c.SetBkMode(TBkMode::Transparent);
    const QString s = Q(vcl::Format("AD = %4.4g; p = %4.4g", pts.a2, pts.pAD));
    c.TextOut((w - c.TextWidth(s)) / 2, axisY + 6 + c.TextHeight(s), s);
  }

  // Reference line.
  std::string lowerTitle = LowerCaseText(pts.title);
  if (inBand > 1 && !Contains(lowerTitle, "ефект") && sxx != 0) {
    c.SetPen(look.refColor, look.refWidth);
    if (Contains(pts.yCaption, "стат")) {
      c.Line(fr.Px(xmin), fr.Py(0), fr.Px(xmax), fr.Py(0));
    } else {
      const double b = static_cast<double>(sxy / sxx), a = static_cast<double>(my) - b * static_cast<double>(mx);
      const double top = ymin + (h - m.bottom - m.top - 10) / sy;  // the top of the plot area
      auto clip = [&](double x) {
        double y = a + b * x;
        if (y < ymin && b != 0) {
          y = ymin;
          x = (ymin - a) / b;
        } else if (y > top && b != 0) {
          y = top;
          x = (top - a) / b;
        }
        return std::pair<double, double>(x, y);
      };
      const auto [xa, ya] = clip(xmin);
      const auto [xb, yb] = clip(xmax);
      c.Line(fr.Px(xa), fr.Py(ya), fr.Px(xb), fr.Py(yb));
    }
  }
  Title(c, w, pts.title, look);
  fr.drawn = true;
  return fr;
}

TRegrPlotFrame DrawHistogram(TCanvas &c, int w, int h, const TRegrPlotPoints &pts, const TRegrPlotLook &look) {
  auto message = [&](const char *text) { return Refused(c, w, h, look, text); };
  const std::vector<double> &v = pts.x;
  if (v.empty()) return message(kNotEnough);
  double lo, hi;
  Extremes(v, lo, hi);
  if (TooClose(lo, hi)) return message(kTooClose);
  double a = lo, b = hi, t0 = 0, s = 0;
  NiceScale(a, b, t0, s);
  if (IsMissing(t0) || !(s > 0)) return message(kTooClose);
  const double width = s / 2, left = t0 - width;
  int classes = 1;
  while (left + classes * width <= hi) ++classes;
  const double right = left + classes * width;
  std::vector<int> count(static_cast<size_t>(classes), 0);
  for (double x : v) {
    int k = std::fabs(x - right) < 1e-15 ? classes : static_cast<int>((x - left) / width) + 1;
    k = std::clamp(k, 1, classes);
    ++count[static_cast<size_t>(k - 1)];
  }
  const int most = *std::max_element(count.begin(), count.end());

  c.SetBrush(Qt::white);
  c.SetPen(Qt::white);
  c.FillRect(QRect(0, 0, w, h));
  const Margins m = MarginsOf(c, look);
  Captions(c, w, h, pts.xCaption, "Честота", look);
  c.SetFont(look.titleFont, look.titleColor);
  const int titleH = c.TextHeight(QStringLiteral("4444"));
  c.SetPen(look.axesColor, look.axesWidth);
  c.SetBrush(Qt::white, TBrushStyle::bsClear);
  c.Rectangle(m.left, m.top, w - m.right, h - m.bottom);
  const double sx = (w - m.left - 40) / (right - left);
  const double sy = most > 0 ? static_cast<double>(h - m.bottom - titleH - 25) / most : 1.5e7;
  if (!std::isfinite(sx) || sy > 1.5e6) return message(kNotEnough);
  TRegrPlotFrame fr = Scaled(h, m.left, m.bottom, left, right, 0, most, sx, sy);
  c.SetFont(look.numbersFont, look.numbersColor);
  c.SetBkMode(TBkMode::Transparent);
  const double yStep = most / 5.0;
  for (int i = 0; i <= 5 && yStep > 0; ++i) {
    const double t = i * yStep;
    const int py = fr.Py(t);
    const QString sText = Q(vcl::Format("%g", t));
    c.SetPen(look.axesColor, look.axesWidth);
    c.Line(m.left - 5, py, m.left, py);
    c.TextOut(m.left - 7 - c.TextWidth(sText), py - c.TextHeight(sText) / 2, sText);
  }
  int lastRight = -1000000;
  // The class edges: two decimals, or the decimals that tell them apart.
  std::vector<double> edges;
  for (int k = 0; k <= classes; ++k) edges.push_back(Tick(left + k * width, width));
  const std::vector<std::string> edgeTexts = TickFigures(edges, 4, 2);
  for (int k = 0; k <= classes; ++k) {
    const double t = edges[static_cast<size_t>(k)];
    const int px = fr.Px(t);
    c.SetPen(look.axesColor, look.axesWidth);
    c.Line(px, h - m.bottom, px, h - m.bottom + 5);
    const QString sText = Q(edgeTexts[static_cast<size_t>(k)]);
    const int tw = c.TextWidth(sText);
    if (px - tw / 2 > lastRight) {
      c.TextOut(px - tw / 2, h - m.bottom + 6, sText);
      lastRight = px - tw / 2 + tw;
    }
  }
  c.SetPen(look.pointOutline, look.pointWidth);
  c.SetBrush(look.pointFill);
  for (int k = 0; k < classes; ++k)
    if (count[static_cast<size_t>(k)] > 0)
      c.Rectangle(fr.Px(left + k * width), fr.Py(count[static_cast<size_t>(k)]), fr.Px(left + (k + 1) * width),
                  fr.Py(0));
  Title(c, w, pts.title, look);
  fr.drawn = true;
  return fr;
}

} // namespace

TRegrPlotPoints PrepareRegrPlot(int graph, const std::string &title, const TRegrPlotInput &in) {
  TRegrPlotPoints pts;
  pts.title = title;
  const RegrRunResult &run = *in.run;
  const size_t n = static_cast<size_t>(run.data->n);
  std::vector<double> res(n, 0.0);
  const std::vector<double> &src = in.standardized ? run.stdResiduals : run.residuals;
  for (size_t i = 0; i < n && i < src.size(); ++i) res[i] = src[i];
  const std::string resCaption = in.standardized ? "станд. остатъци" : "остатъци";
  auto numbers = [n] {
    std::vector<std::string> l(n);
    for (size_t i = 0; i < n; ++i) l[i] = std::to_string(i + 1);
    return l;
  };
  switch (graph) {
  case 1: {
    double a2adj = 0;
    AndersonDarlingTest(res, pts.a2, a2adj, pts.pAD);
    pts.hasAD = true;
    pts.x = res;
    pts.labels = numbers();
    SortWithLabels(pts.x, pts.labels);
    // The scores are symmetric about the middle: the upper half mirrors the lower one.
    pts.y.resize(n);
    for (size_t i = 0; i < (n + 1) / 2; ++i) {
      pts.y[i] = static_cast<double>(NormalQuantile((i + 0.5) / static_cast<double>(n)));
      pts.y[n - 1 - i] = -pts.y[i];
    }
    if (n % 2 == 1) pts.y[n / 2] = 0;
    pts.xCaption = resCaption;
    pts.yCaption = "вероятност [%]";
    break;
  }
  case 2:
  case 3: {
    for (size_t j = 1; j < in.termNames.size() && j < in.coefficients.size(); ++j) {
      pts.y.push_back(std::fabs(2 * in.coefficients[j]));
      pts.labels.push_back(TermLabel(in.termNames[j]));
    }
    SortWithLabels(pts.y, pts.labels);
    const size_t m = pts.y.size();
    for (size_t k = 1; k <= m; ++k) {
      const double q = (k - 0.5) / static_cast<double>(m);
      pts.x.push_back(static_cast<double>(NormalQuantile(graph == 2 ? q : 0.5 + 0.5 * q)));
    }
    pts.xCaption = graph == 2 ? "нормално разпределение" : "полунормално разпределение";
    pts.yCaption = "абсолютен ефект";
    break;
  }
  case 4:
    pts.x.assign(run.predicted.begin(), run.predicted.end());
    pts.x.resize(n, 0.0);
    pts.y = res;
    pts.labels = numbers();
    pts.xCaption = "предсказани стойности";
    pts.yCaption = resCaption;
    break;
  case 5:
    for (size_t i = 0; i < n; ++i) pts.x.push_back(static_cast<double>(i + 1));
    pts.y = res;
    pts.labels = numbers();
    pts.xCaption = "пореден номер";
    pts.yCaption = resCaption;
    break;
  case 6:
    pts.histogram = true;
    pts.x = res;
    pts.xCaption = in.standardized ? "станд. остатъци" : "oстатъци";  // the first letter is a Latin o
    break;
  default: {
    const RegrData &d = *run.data;
    const size_t j = static_cast<size_t>(graph - 7), K = static_cast<size_t>(d.k);
    if (graph < 7 || j >= K) break;
    for (size_t i = 0; i < n; ++i) {
      double x = d.x[i * K + j];
      // Back to natural units (a mixture's components were left in them).
      const bool coded = !(j < d.keptNatural.size() && d.keptNatural[j]);
      if (coded && d.coding == 3) x = x * d.inputStdDev[j] + d.inputMean[j];
      else if (coded && d.coding == 1) x = (x + 1) / 2 * (d.inputMax[j] - d.inputMin[j]) + d.inputMin[j];
      pts.x.push_back(x);
    }
    pts.y = res;
    pts.labels = numbers();
    pts.xCaption = j < d.inputNames.size() ? d.inputNames[j] : std::string();
    pts.yCaption = resCaption;
    break;
  }
  }
  return pts;
}

TRegrPlotFrame DrawRegrPlot(QImage &image, const QRect &area, const TRegrPlotPoints &pts, const TRegrPlotLook &look) {
  QPainter p(&image);
  p.translate(area.topLeft());
  p.setClipRect(QRect(0, 0, area.width(), area.height()));
  TCanvas c(p);
  TRegrPlotFrame fr = pts.histogram ? DrawHistogram(c, area.width(), area.height(), pts, look)
                                    : DrawScatter(c, area.width(), area.height(), pts, look);
  fr.ox = area.left();
  fr.oy = area.top();
  return fr;
}

void DrawRegrMessage(QImage &image, const QRect &area, const std::string &text, const QFont &font) {
  QPainter p(&image);
  p.translate(area.topLeft());
  TCanvas c(p);
  Message(c, area.width(), area.height(), text, font);
}
