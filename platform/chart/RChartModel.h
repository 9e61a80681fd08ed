#pragma once
// The item model of a chart: scales, layers with their own data ranges, drawn items, text labels,
// pixel <-> data conversion and the mouse modes. It paints nothing and needs no widget, so the
// drawing code of a window can be exercised and checked without a screen; TRChart (RChart.h)
// shows it, and RenderChart (RChartRender.h) paints it on any QPainter.
//
// Conventions: layers are numbered from 1; text labels 1..kTextLabelCount. Pixel positions are
// relative to the chart's own rectangle (0, 0)..(Size().width(), Size().height()); y grows
// downwards. Data ranges are (low, high) with low < high; a logarithmic axis needs low > 0.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "Canvas.h"

namespace ox::chart {

// The scales around the plot area: bottom and top X, left and right Y, a second right Y with a
// range of its own, and extra coded scales placed outside one of the four sides.
enum class TScaleType { sctXB, sctXT, sctYL, sctYR, sctYR2 };
inline bool IsXScale(TScaleType t) { return t == TScaleType::sctXB || t == TScaleType::sctXT; }

// Mouse modes; the numbers are those kept in panel settings.
enum class TMouseAction : int { maNone = 0, maPan = 1, maZoomDrag = 8, maDragLabel = 10 };
enum class TTextLabelMode { tlSimple, tlUnderline, tlBox, tlShadow };
enum class TGridStyle { gsNone, gsDotLines, gsSolidLines };
enum class THAlign { Left, Center, Right };
enum class TVAlign { Top, Center, Bottom };

// Kinds of drawn items.
enum class TItemKind { Mark, MoveTo, DrawTo, Line, Rect, FilledRect, Text, Bar3D };

struct TScale {
  bool visible = true;
  bool showNumbers = true;   // tick figures written
  bool shortTicks = true;    // unlabelled ticks between the labelled ones
  int minTicks = 3;          // the tick step is chosen so that at least this many ticks show
  QFont font;
  QColor color = Qt::black;
  QString caption;
  // Caption offsets in pixels from its default place (outside the tick figures).
  int captionPosX = 0, captionPosY = 0;
  // Layer whose range the scale shows (and whose range its logarithmic flag sets); 0 when the
  // scale keeps a range of its own (the second right Y scale, coded scales).
  int layer = 1;
  double low = 0, high = 1;  // own range, used when layer == 0
  bool logarithmic = false;  // own flag, used when layer == 0
};

// A coded scale: an extra scale with its own range, drawn outside a side of the plot area
// (sctXB or sctXT below/above, sctYL or sctYR left/right), further out than the main scale.
struct TCodedScale {
  TScaleType side = TScaleType::sctXB;
  TScale scale;
};

struct TLayer {
  double xLow = 0, xHigh = 1, yLow = 0, yHigh = 1;
  bool logX = false, logY = false;
  bool visible = true;
};

// One drawn item. Positions are data coordinates of the item's layer; a Bar3D's depth and a
// mark's size are pixels. classNo and tag belong to the caller (series number and object kind).
struct TChartItem {
  TItemKind kind = TItemKind::Mark;
  int layer = 1;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int markKind = 0;          // Mark: the mark kind code (see MarkShapeOf)
  int size = 7;              // Mark: size in pixels; Text: point size; Bar3D: depth in pixels
  QColor color = Qt::black;  // pen / mark / text colour
  QColor fillColor = Qt::black;
  int lineWidth = 1;
  TPenStyle lineStyle = TPenStyle::psSolid;
  QString text;
  int classNo = 0;
  int tag = 0;
};

// A text label pinned to data coordinates of a layer. The caption may hold several lines
// separated by '\n' (or "\r\n"). The anchor (x, y) is the corner or middle chosen by the
// alignment: Left/Top means the text box starts at the anchor.
struct TTextLabel {
  QString caption;
  double x = 0, y = 0;
  int layer = 1;
  bool visible = false;
  TTextLabelMode mode = TTextLabelMode::tlSimple;
  QFont font;
  QColor textColor = Qt::black;
  QColor frameColor = Qt::black;
  QColor backColor = Qt::white;
  bool transparent = true;
  THAlign hAlign = THAlign::Left;
  TVAlign vAlign = TVAlign::Top;
};

inline constexpr int kTextLabelCount = 30;

// False when a coordinate the item uses is missing (IsMissing: MissingValue, NaN, infinite):
// such an item is kept but neither drawn, nor picked, nor counted in automatic ranges.
bool HasPosition(const TChartItem &item);

// Shapes of the mark kinds.
enum class TMarkShape { Dot, Plus, Cross, Square, Circle, Diamond, TriUp, TriDown, TriLeft, TriRight, Caret };
struct TMarkShapeInfo {
  TMarkShape shape;
  bool filled;
  int sizeDelta;  // pixels added to the chart's mark size
  int penWidth;
};
// The shape of a mark kind code. The codes that chart settings name: 0 small dot, 1 point,
// 3 "+", 6 "X", 9 filled square, 12 open square, 14 small open diamond, 15 filled diamond,
// 17 open circle, 19 open diamond, 21 "^", 24 filled circle, 25 thick X, 33/34 open/filled
// triangle down, 35/36 up, 42/43 left, 46/47 right. Other codes in 0..49 have shapes of their
// own; codes outside draw an open circle.
TMarkShapeInfo MarkShapeOf(int markKind);

class TRChartModel {
public:
  TRChartModel();

  // ---- Geometry ----
  void SetSize(QSize size);
  QSize Size() const { return size_; }
  // Margins between the chart's rectangle and the plot area, in pixels (negative taken as 0).
  void SetMargins(int left, int top, int right, int bottom);
  int MarginLeft() const { return marginLeft_; }
  int MarginTop() const { return marginTop_; }
  int MarginRight() const { return marginRight_; }
  int MarginBottom() const { return marginBottom_; }
  // The plot area; its right and bottom edges are inclusive pixel positions of the frame.
  QRect PlotRect() const;

  // ---- Layers and ranges ----
  // Layers are created on demand: any call naming layer n makes layers 1..n exist (n >= 1).
  int LayerCount() const { return static_cast<int>(layers_.size()); }
  TLayer &Layer(int layer);
  const TLayer &Layer(int layer) const;
  void SetActiveLayer(int layer);
  int ActiveLayer() const { return activeLayer_; }
  void SetLayerVisible(int layer, bool visible) { Layer(layer).visible = visible; ++geometry_; }
  // Range of a layer. A reversed range is put in order; an empty one is widened by 1 either side
  // (by |v|/10 when v is not 0). Non-finite bounds are refused (returns false, nothing changes).
  bool SetRange(int layer, double xLow, double yLow, double xHigh, double yHigh);
  bool SetXRange(int layer, double low, double high);
  bool SetYRange(int layer, double low, double high);
  // Automatic range from the items of the layer: their extent widened by marginPercent of its
  // span on either side. Returns false (nothing changes) when the layer holds no item.
  bool AutoRangeX(int layer, double marginPercent);
  bool AutoRangeY(int layer, double marginPercent);
  void CopyRange(int fromLayer, int toLayer);

  // ---- Scales ----
  TScale &Scale(TScaleType type) { return scales_[static_cast<int>(type)]; }
  const TScale &Scale(TScaleType type) const { return scales_[static_cast<int>(type)]; }
  // Range and logarithmic flag shown by a scale (its layer's, or its own).
  double ScaleLow(TScaleType type) const;
  double ScaleHigh(TScaleType type) const;
  bool ScaleLog(TScaleType type) const;
  // Sets the range of a scale: the bound layer's X or Y range, or the scale's own range.
  bool SetScaleRange(TScaleType type, double low, double high);
  // Logarithmic scale: refused (false) while the range holds a value <= 0.
  bool SetScaleLog(TScaleType type, bool logarithmic);
  // Coded scales: returns the index of the new scale (from 0).
  int AddCodedScale(TScaleType side, double low, double high, const QString &caption);
  std::vector<TCodedScale> &CodedScales() { return coded_; }
  const std::vector<TCodedScale> &CodedScales() const { return coded_; }

  // Tick values of a range: NiceScale steps (at least minTicks ticks), decades on a log scale.
  static std::vector<double> TickValues(double low, double high, bool logarithmic, int minTicks);

  // ---- Conversion ----
  // Data coordinates of a layer to pixels (floating point, not rounded). A logarithmic axis maps
  // a value <= 0 to a position far outside the plot area.
  QPointF DataToPixel(int layer, double x, double y) const;
  double XToPixel(int layer, double x) const;
  double YToPixel(int layer, double y) const;
  // Pixels to data coordinates of a layer. Returns false when the plot area is empty.
  bool PixelToData(int layer, double px, double py, double &x, double &y) const;
  bool InPlotArea(QPoint p) const { return PlotRect().contains(p); }

  // ---- Drawing state and items ----
  QColor DataColor() const { return dataColor_; }
  void SetDataColor(const QColor &c) { dataColor_ = c; fillColor_ = c; }
  void SetFillColor(const QColor &c) { fillColor_ = c; }
  void SetLineWidth(int w) { lineWidth_ = w < 1 ? 1 : w; }
  void SetLineStyle(TPenStyle s) { lineStyle_ = s; }
  void SetMarkSize(int s) { markSize_ = s < 1 ? 1 : s; }
  int MarkSize() const { return markSize_; }
  void SetClassDefault(int c) { classDefault_ = c; }
  int ClassDefault() const { return classDefault_; }
  void SetTagDefault(int t) { tagDefault_ = t; }

  // Each adds one item on the active layer with the drawing state, class and tag defaults.
  void MarkAt(double x, double y, int markKind);
  void MoveTo(double x, double y);
  // A line from the pen position (the last MoveTo/DrawTo) to (x, y).
  void DrawTo(double x, double y);
  void Line(double x1, double y1, double x2, double y2);
  void Rectangle(double x1, double y1, double x2, double y2);        // outline
  void FilledRectangle(double x1, double y1, double x2, double y2);  // fill colour, no outline
  // Text with its top-left corner at (x, y), point size, the data colour.
  void Text(double x, double y, int pointSize, const QString &text);
  // A bar from (x1, y1) to (x2, y2) in the fill colour, with top and side faces depth pixels deep.
  void Bar3D(double x1, double y1, double x2, double y2, int depth);

  int ItemCount() const { return static_cast<int>(items_.size()); }
  const TChartItem &Item(int index) const { return items_.at(index); }
  TChartItem &Item(int index);
  // The item drawn last; throws std::out_of_range when there is none.
  TChartItem &LastItem();
  void RemoveAllItems();
  // Removes the items of class classNo; returns how many went.
  int RemoveItemsOfClass(int classNo);
  // Recolours the items whose tag is tag and whose class is classNo (-1: any class); returns the
  // count.
  int RecolorItems(int tag, int classNo, const QColor &color);
  // The item nearest to a pixel among the items of class classNo (-1: any class) on visible
  // layers, with its pixel distance in *distance; -1 when there is none. Lines count by their
  // nearest point, rectangles and bars are 0 inside, marks and texts by their anchor.
  int NearestItem(QPointF pixel, int classNo, double *distance = nullptr) const;

  // ---- Text labels (1..kTextLabelCount) ----
  // Throws std::out_of_range for a number outside 1..kTextLabelCount.
  TTextLabel &TextLabel(int n);
  const TTextLabel &TextLabel(int n) const;
  // Pixel rectangle of a label (its text box, frame included) at the current ranges.
  QRect TextLabelRect(int n) const;
  // The visible label with a caption whose rectangle holds the pixel, the one drawn last first;
  // 0 when none.
  int TextLabelAt(QPoint pixel) const;

  // ---- Colours and look ----
  QColor chartColor = Qt::white;     // plot area background
  QColor frameColor = Qt::black;     // plot area frame
  QColor surroundColor = QColor(223, 235, 253);  // around the plot area
  QColor gridColor = QColor(192, 192, 192);
  TGridStyle gridStyle = TGridStyle::gsNone;
  QFont font;                        // chart font (captions of the chart)

  // ---- Mouse ----
  void SetMouseAction(TMouseAction a) { mouseAction_ = a; }
  TMouseAction MouseAction() const { return mouseAction_; }
  // Mouse handling of the current mode. Each returns true when the chart must be repainted.
  // Zoom-drag: a left drag to the right and downwards zooms every layer to the dragged
  // rectangle; a drag to the left restores the ranges before the first zoom. Pan: a left drag
  // moves every layer's range with the pointer. Drag-label: a left press on a label moves it
  // with the pointer, keeping its data coordinates in its layer.
  bool MouseDown(QPoint pixel, Qt::MouseButton button);
  bool MouseMove(QPoint pixel);
  bool MouseUp(QPoint pixel, Qt::MouseButton button);
  // The rubber band of a zoom drag in progress (empty when none).
  QRect RubberBand() const;
  int DraggedLabel() const { return dragLabel_; }

  // Counts changes of ranges, size and margins (spatial index validity).
  std::uint64_t GeometryVersion() const { return geometry_; }

private:
  void AddItem(TChartItem item);
  void EnsureLayer(int layer);
  void BuildIndex() const;
  double ItemDistance(const TChartItem &it, QPointF p) const;

  QSize size_{400, 300};
  int marginLeft_ = 60, marginTop_ = 20, marginRight_ = 20, marginBottom_ = 40;
  std::vector<TLayer> layers_;
  int activeLayer_ = 1;
  TScale scales_[5];
  std::vector<TCodedScale> coded_;
  std::vector<TChartItem> items_;
  std::vector<TTextLabel> labels_;

  QColor dataColor_ = Qt::black, fillColor_ = Qt::black;
  int lineWidth_ = 1;
  TPenStyle lineStyle_ = TPenStyle::psSolid;
  int markSize_ = 7;
  int classDefault_ = 0, tagDefault_ = 0;
  double penX_ = 0, penY_ = 0;
  int penLayer_ = 1;

  TMouseAction mouseAction_ = TMouseAction::maZoomDrag;
  bool pressed_ = false;
  QPoint pressPos_, lastPos_;
  int dragLabel_ = 0;
  std::vector<TLayer> zoomSaved_;

  std::uint64_t geometry_ = 1;
  std::uint64_t itemsVersion_ = 1;
  // Spatial index: a grid of cells over the chart rectangle holding item numbers (CSR layout).
  mutable std::uint64_t indexGeometry_ = 0, indexItems_ = 0;
  mutable int cellSize_ = 16, gridW_ = 0, gridH_ = 0;
  mutable std::vector<int> cellStart_, cellItems_, outside_;
};

} // namespace ox::chart
