#pragma once
// TNumLab: a label that shows a number between a left and a right text, formatted by a
// run-time-library pattern ("%8.4g", "%.2f", ...). A missing value (MissingValue, NaN,
// infinities) shows the empty text in place of the number.

#include <QColor>
#include <QFrame>
#include <QString>

namespace ox::chart {

class TNumLab : public QFrame {
  Q_OBJECT
public:
  explicit TNumLab(QWidget *parent = nullptr);

  void SetValue(double value);
  double Value() const { return value_; }
  // A vcl::Format pattern with one floating-point item; a pattern that does not fit a number
  // shows "?" and is kept, so that the caller sees the mistake.
  void SetFormat(const QString &pattern);
  QString Format() const { return format_; }
  void SetLeftText(const QString &t);
  void SetRightText(const QString &t);
  // Colours of the background and of the text.
  void SetColors(const QColor &background, const QColor &text);
  void SetAlignment(Qt::Alignment a) { alignment_ = a; update(); }

  // The text shown: left text, the number, right text.
  QString Text() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  double value_ = 0;
  QString format_ = QStringLiteral("%g");
  QString left_, right_;
  QColor background_ = Qt::white, text_ = Qt::black;
  Qt::Alignment alignment_ = Qt::AlignRight | Qt::AlignVCenter;
};

} // namespace ox::chart
