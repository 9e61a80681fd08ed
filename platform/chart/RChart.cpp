#include "RChart.h"

#include "ImageFile.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>

namespace ox::chart {

TRChart::TRChart(QWidget *parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  model_.SetSize(size());
}

void TRChart::ResumePainting() {
  if (suspended_ > 0 && --suspended_ == 0) update();
}

void TRChart::Changed() {
  if (suspended_ == 0) update();
}

bool TRChart::SetRange(int layer, double xLow, double yLow, double xHigh, double yHigh) {
  const bool ok = model_.SetRange(layer, xLow, yLow, xHigh, yHigh);
  Changed();
  return ok;
}

TRenderHooks TRChart::Hooks() const {
  TRenderHooks h;
  h.beforeRenderData = OnBeforeRenderData;
  h.dataRendered = OnDataRendered;
  h.scalesRendered = OnScalesRendered;
  h.tickDrawn = OnScaleTickDrawn;
  return h;
}

void TRChart::RenderTo(QPainter &painter) const {
  SyncSize();
  RenderChart(model_, painter, Hooks());
}

QImage TRChart::ToImage(QSize size) const {
  // The model is painted at the requested size; conversions follow it for the time of painting.
  SyncSize();
  TRChartModel &m = model_;
  const QSize saved = m.Size();
  if (size.isValid()) m.SetSize(size);
  QImage img(m.Size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    RenderChart(m, p, Hooks());
  }
  m.SetSize(saved);
  return img;
}

bool TRChart::Print(QPrinter &printer) const {
  const QImage picture = ToImage();
  QPainter p;
  if (!p.begin(&printer)) return false;
  const bool ok = StretchPrintPicture(p, picture);
  p.end();
  return ok;
}

void TRChart::CopyToClipboard() const {
  if (QClipboard *cb = QApplication::clipboard()) cb->setImage(ToImage());
}

bool TRChart::SaveImage(const QString &fileName, const char *format, QString *error) const {
  QString reason;
  if (SaveImageFile(ToImage(), fileName, format, reason)) return true;
  if (error) *error = QStringLiteral("Грешка при запис на файла ") + fileName + QStringLiteral(": ") + reason;
  return false;
}

bool TRChart::SaveAsPNG(const QString &fileName, QString *error) const { return SaveImage(fileName, "PNG", error); }
bool TRChart::SaveAsBMP(const QString &fileName, QString *error) const { return SaveImage(fileName, "BMP", error); }

bool TRChart::SaveAsSVG(const QString &fileName, QString *error) const {
  SyncSize();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QSvgGenerator gen;
    gen.setOutputDevice(&buffer);
    gen.setSize(model_.Size());
    gen.setViewBox(QRect(QPoint(0, 0), model_.Size()));
    gen.setTitle(QStringLiteral("Orvexia chart"));
    QPainter p;
    if (!p.begin(&gen)) {
      if (error) *error = QStringLiteral("Грешка при запис на файла ") + fileName;
      return false;
    }
    RenderChart(model_, p, Hooks());
    p.end();
  }
  QString reason;
  if (SaveBytesFile(buffer.data(), fileName, reason)) return true;
  if (error) *error = QStringLiteral("Грешка при запис на файла ") + fileName + QStringLiteral(": ") + reason;
  return false;
}

void TRChart::paintEvent(QPaintEvent *) {
  SyncSize();
  QPainter p(this);
  RenderChart(model_, p, Hooks());
}

void TRChart::resizeEvent(QResizeEvent *) { model_.SetSize(size()); }

void TRChart::mousePressEvent(QMouseEvent *e) {
  SyncSize();
  const QPoint pos = e->position().toPoint();
  if (model_.MouseDown(pos, e->button())) Changed();
  if (OnMouseDown) OnMouseDown(e->button(), e->modifiers(), pos);
}

void TRChart::mouseMoveEvent(QMouseEvent *e) {
  SyncSize();
  const QPoint pos = e->position().toPoint();
  if (model_.MouseMove(pos)) Changed();
  if (OnMouseMoveInChart) {
    double x = 0, y = 0;
    const bool in = model_.InPlotArea(pos) && model_.PixelToData(1, pos.x(), pos.y(), x, y);
    OnMouseMoveInChart(in, x, y);
  }
}

void TRChart::mouseReleaseEvent(QMouseEvent *e) {
  SyncSize();
  const QPoint pos = e->position().toPoint();
  if (model_.MouseUp(pos, e->button())) Changed();
  if (OnMouseUp) OnMouseUp(e->button(), e->modifiers(), pos);
}

} // namespace ox::chart
