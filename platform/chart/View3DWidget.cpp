#include "View3DWidget.h"

#include "Canvas.h"
#include "ImageFile.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>

namespace ox::chart {

namespace {

QString WriteError(const QString &fileName, const QString &reason) {
  return QStringLiteral("Грешка при запис на файла ") + fileName + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

bool SaveView3DImage(const QImage &img, const QString &fileName, const char *format, QString *error) {
  QString reason;
  if (SaveImageFile(img, fileName, format, reason)) return true;
  if (error) *error = WriteError(fileName, reason);
  return false;
}

} // namespace

TView3DWidget::TView3DWidget(QWidget *parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TView3DWidget::SetViewAngles(double angleX, double angleZ) {
  ViewRef().AngleX = TView3D::NormalizeAngle(angleX);
  ViewRef().AngleZ = TView3D::NormalizeAngle(angleZ);
  Changed();
}

void TView3DWidget::ResumeRedraw() {
  if (suspended_ > 0 && --suspended_ == 0) update();
}

void TView3DWidget::Changed() {
  if (suspended_ == 0) update();
}

QImage TView3DWidget::ToImage(QSize size) const {
  const QSize s = size.isValid() ? size : this->size();
  QImage img(s.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  Paint(p, s);
  return img;
}

bool TView3DWidget::Print(QPrinter &printer, bool blackAndWhite) const {
  QImage picture = ToImage();
  if (blackAndWhite) picture = picture.convertToFormat(QImage::Format_Grayscale8);
  QPainter p;
  if (!p.begin(&printer)) return false;
  const bool ok = StretchPrintPicture(p, picture);
  p.end();
  return ok;
}

void TView3DWidget::CopyToClipboard() const {
  if (QClipboard *cb = QApplication::clipboard()) cb->setImage(ToImage());
}

bool TView3DWidget::SaveAsBMP(const QString &fileName, QString *error) const {
  return SaveView3DImage(ToImage(), fileName, "BMP", error);
}

bool TView3DWidget::SaveAsPNG(const QString &fileName, QString *error) const {
  return SaveView3DImage(ToImage(), fileName, "PNG", error);
}

bool TView3DWidget::SaveAsSVG(const QString &fileName, QString *error) const {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QSvgGenerator gen;
    gen.setOutputDevice(&buffer);
    gen.setSize(size());
    gen.setViewBox(QRect(QPoint(0, 0), size()));
    gen.setTitle(QStringLiteral("Orvexia chart"));
    QPainter p;
    if (!p.begin(&gen)) {
      if (error) *error = WriteError(fileName, QString());
      return false;
    }
    Paint(p, size());
    p.end();
  }
  QString reason;
  if (SaveBytesFile(buffer.data(), fileName, reason)) return true;
  if (error) *error = WriteError(fileName, reason);
  return false;
}

void TView3DWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  Paint(p, size());
}

void TView3DWidget::mousePressEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    dragging_ = true;
    dragged_ = false;
    dragStart_ = pos;
    dragAngleX_ = ViewRef().AngleX;
    dragAngleZ_ = ViewRef().AngleZ;
  }
  if (OnMouseDown) OnMouseDown(e->button(), e->modifiers(), pos);
}

void TView3DWidget::mouseMoveEvent(QMouseEvent *e) {
  if (dragging_ && (e->buttons() & Qt::LeftButton)) {
    const QPoint d = e->position().toPoint() - dragStart_;
    if (d.manhattanLength() > 0) {
      dragged_ = true;
      SetViewAngles(dragAngleX_ + 0.5 * d.y(), dragAngleZ_ + 0.5 * d.x());
    }
  }
  PointerMoved(e);
}

void TView3DWidget::mouseReleaseEvent(QMouseEvent *e) {
  const bool click = e->button() == Qt::LeftButton && dragging_ && !dragged_;
  if (e->button() == Qt::LeftButton) dragging_ = false;
  if (OnMouseUp) OnMouseUp(e->button(), e->modifiers(), e->position().toPoint());
  if (click) Clicked();
}

} // namespace ox::chart
