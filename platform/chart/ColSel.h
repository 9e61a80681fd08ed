#pragma once
// TColSel: a colour picker. Shows the selected colour as a swatch; a left click opens the colour
// dialog and a chosen colour becomes the selection and is reported by Change.

#include <QColor>
#include <QWidget>

#include <functional>

namespace ox::chart {

class TColSel : public QWidget {
  Q_OBJECT
public:
  explicit TColSel(QWidget *parent = nullptr);

  QColor SelColor() const { return color_; }
  // Sets the selection; reports Change when the colour differs.
  void SetSelColor(const QColor &color);
  // The name of the selected colour in the settings vocabulary ("Червен"), empty when the
  // colour has no name there.
  QString ColorName() const;

  std::function<void(const QColor &)> OnChange;

  QSize sizeHint() const override { return {40, 20}; }

signals:
  void Change(const QColor &color);

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;
  // Opens the colour dialog; overridable so that a test can answer.
  virtual bool AskColor(QColor &color);

private:
  QColor color_ = Qt::black;
};

} // namespace ox::chart
