/*
 * Computes tail probabilities and quantiles of the normal, t, chi-square and F distributions and
 * draws the density and probability curves with the result marked. An item number from 0 to 7 runs
 * through it all: its half picks the distribution and an odd number means the inverse task.
 * Choosing a task resets the plotted range, then the entries are checked and evaluated by
 * DistCompute, and DrawDistPicture paints the result into the picture control. That control passes
 * mouse events back to the dialog, where dragging an end marker changes the range and leads to a
 * new computation and drawing. The abscissa and degrees of freedom of the last successful
 * computation are kept, so a redraw need not parse the entries again.
 */
#include "distr.h"

#include "ImageFile.h"
#include "StatLib.h"
#include "SysUtils.h"
#include "formcontrols.h"
#include "formdialogs.h"
#include "msgbox.h"
#include "Canvas.h"
#include "TextBoxes.h"
#include "oxmat.h"
#include "reportfigures.h"
#include "StdText.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// QPointer turns null by itself when the dialog is destroyed, so test it before use.
QPointer<TDist> Dist;

namespace {

// The order matters: direct and inverse tasks alternate, so item / 2 gives the family and item % 2
// the direction. A null label means that the task has no such parameter; its field is hidden and
// its text is not checked. The last two numbers are the default plotted range, which starts at
// 0.001 for chi-square and F to stay above zero.
const TDistTask kTasks[8] = {
    {"Право нормално", "z", nullptr, nullptr, -4, 4},
    {"Обратно нормално", "alpha", nullptr, nullptr, -4, 4},
    {"Право t", "t", "ni", nullptr, -5, 5},
    {"Обратно t", "alpha", "ni", nullptr, -5, 5},
    {"Право Chi", "chi2", "ni", nullptr, 0.001, 200},
    {"Обратно Chi", "alpha", "ni", nullptr, 0.001, 200},
    {"Право F", "F", "ni1", "ni2", 0.001, 15},
    {"Обратно F", "alpha", "ni1", "ni2", 0.001, 15},
};
// Indexed by family, that is item / 2, so it must keep the order of the pairs in kTasks.
const char *const kVariable[4] = {"z", "t", "chi2", "F"};
// The plot frame's margins in pixels.
constexpr int kLeft = 25, kRight = 10, kTop = 20, kBottom = 25;

using vcl::Q;

// The limits of a dragged range per family.
void RangeLimits(int family, double &lo, double &hi) {
  // Families 0 and 1 (normal and t) are symmetric about zero and may go negative; chi-square and F
  // must stay positive. The upper limits are 200 for chi-square and 25 for F.
  lo = family <= 1 ? -10 : 0.001;
  hi = family <= 1 ? 10 : family == 2 ? 200 : 25;
}

}  // namespace

// An item outside 0..7 gets the nearest entry instead of reading past the table.
const TDistTask &DistTask(int item) { return kTasks[std::clamp(item, 0, 7)]; }

// The types come in threes per family: density, probability, quantile, so type = 3 * family + 0, 1
// or 2. The probability of the normal family is the cumulative one, while the other families use
// the tail; the shading in DrawDistPicture depends on this difference.
double DistFun(int type, double x, double df1, double df2) {
  // The degrees of freedom are truncated, not rounded: an entry of 5.9 is computed as 5.
  const int n1 = static_cast<int>(df1), n2 = static_cast<int>(df2);
  switch (type) {
  case 0: return NormalDensity(x);
  case 1: return static_cast<double>(NormalCdf(x));
  case 2: return static_cast<double>(NormalQuantile(x));
  case 3: return static_cast<double>(StudentDensity(n1, x));
  case 4: return static_cast<double>(StudentTail(n1, x));
  case 5: return static_cast<double>(StudentQuantile(n1, x));
  case 6: return static_cast<double>(ChiSquareDensity(n1, x));
  case 7: return static_cast<double>(ChiSquareTail(n1, x));
  case 8: return static_cast<double>(ChiSquareQuantile(n1, x));
  case 9: return static_cast<double>(FDensity(n1, n2, x));
  case 10: return static_cast<double>(FTail(n1, n2, x));
  case 11: return static_cast<double>(FQuantile(n1, n2, x));
  default: return 0;
  }
}

// Validates the entries in the order of the fields and stops at the first bad one, with a message
// that names its label. Ok is set only when the function itself also gives a value, so callers
// must test it before using Answer.
TDistAnswer DistCompute(int item, const std::string &e1, const std::string &e2, const std::string &e3) {
  TDistAnswer a;
  const TDistTask &t = DistTask(item);
  // The parsed number is stored in v even when the check fails; a missing value is refused before
  // the limits are compared.
  const auto inRange = [](const std::string &text, double lo, double hi, double &v) {
    v = static_cast<double>(StrToFloatAny(text));
    return !IsMissing(v) && v >= lo && v <= hi;
  };
  // The limits are passed as text for the message, separately from the numbers given to inRange,
  // so change both together.
  const auto refuse = [&a](const char *label, const char *lo, const char *hi) {
    a.Message = std::string(label) + " трябва да е между " + lo + " и " + hi;
    return a;
  };
  double x = 0, n1 = 1, n2 = 1;
  const bool inverse = item % 2 == 1;
  // In the inverse tasks the first entry is a probability, kept strictly between 0 and 1, since
  // quantiles at the ends can be infinite.
  if (inverse) {
    if (!inRange(e1, 0.00001, 0.99999, x)) return refuse(t.Label1, "0.00001", "0.99999");
  } else if (item == 4 || item == 6) {
    // Direct chi-square and F tasks need a positive argument; z and t take the branch below with
    // -10 to 10.
    if (!inRange(e1, 0.0001, 200, x)) return refuse(t.Label1, "0.0001", "200");
  } else if (!inRange(e1, -10, 10, x)) {
    return refuse(t.Label1, "-10", "10");
  }
  // The labels decide whether a parameter is read. Without a label its value stays 1, whatever
  // text the hidden field holds.
  if (t.Label2 && !inRange(e2, 1, 10000, n1)) return refuse(t.Label2, "1", "10000");
  if (t.Label3 && !inRange(e3, 1, 10000, n2)) return refuse(t.Label3, "1", "10000");
  static const int direct[4] = {1, 4, 7, 10};
  const int family = item / 2;
  // The table gives the probability type of each family and the quantile follows it. Item 5 is
  // family 2 and inverse, so 7 + 1 = 8, the chi-square quantile.
  a.Answer = DistFun(direct[family] + (inverse ? 1 : 0), x, n1, n2);
  a.Ok = !IsMissing(a.Answer);
  if (!a.Ok) a.Message = "некоректен обхват";
  return a;
}

// Draws both curves over xMin..xMax for the given abscissa. For inverse tasks, value must be the
// computed quantile and not the entered probability, because both curves are functions of x.
QImage DrawDistPicture(int item, double value, double df1, double df2, double xMin, double xMax, int width, int height) {
  QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  img.fill(Qt::white);
  // The negated comparison also rejects NaN limits. Leaving here keeps the divisions by the range
  // and the plot size meaningful; the caller still gets a blank white picture.
  if (!(xMax > xMin) || width < kLeft + kRight + 10 || height < kTop + kBottom + 10) return img;
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  p.setFont(font);
  const QFontMetrics fm(font);
  const int family = std::clamp(item, 0, 7) / 2;
  const QString name = QString::fromLatin1(kVariable[family]);
  const double range = xMax - xMin;
  const double hScale = (width - kLeft - kRight) / range;
  // With a height of 385 the base is 385 - 25 - 20 + 10 = 350 and the plot height 330, which
  // leaves 35 pixels below the base for the value's text.
  const int base = height - kBottom - 20 + kTop / 2;  // the curve's lowest value sits 20 px above the bottom edge
  const int plotHeight = base - kTop;
  const auto px = [&](double x) { return kLeft + static_cast<int>(std::lround((x - xMin) * hScale)); };

  // Scales and draws one curve. Each call finds its own extremes, so the density and the
  // probability curve both fill the plot height and their heights can't be compared with each
  // other.
  const auto plot = [&](int type, bool shade, const QColor &curve, const QColor &fill) {
    // The starting extremes lie far outside the curve values, so the first usable sample replaces
    // both. If no sample is usable, top stays below bottom and the scale becomes 0.
    double top = -123423453, bottom = 123213434;
    for (double x = xMin; x < xMax; x += range / 200) {
      const double f = DistFun(type, x, df1, df2);
      if (IsMissing(f)) continue;
      top = std::max(top, f);
      bottom = std::min(bottom, f);
    }
    // A flat curve would divide by zero; with scale 0 every point lands on the base line instead.
    const double vScale = top > bottom ? plotHeight / (top - bottom) : 0;
    const auto py = [&](double f) { return base - static_cast<int>(std::lround((f - bottom) * vScale)); };
    if (shade) {
      p.setPen(QPen(fill, 2));
      // The shaded side must match the probability type: left of the value for the normal
      // cumulative function, right of it for the tails of the other families.
      const bool lower = family == 0;
      // One vertical line is drawn per hundredth of the range. On a plot 415 pixels wide they are
      // about 4 pixels apart with a 2 pixel pen, so the area looks striped rather than solid.
      for (double x = lower ? xMin : value; lower ? x <= value : x <= xMax; x += range / 100) {
        const double f = DistFun(type, x, df1, df2);
        if (!IsMissing(f)) p.drawLine(px(x), base, px(x), py(f));
      }
    }
    p.setPen(QPen(curve, 2));
    QPainterPath path;
    bool started = false;
    for (double x = xMin; x < xMax; x += range / 100) {
      const double f = DistFun(type, x, df1, df2);
      // Missing points are skipped without breaking the path, so a line joins the neighbours
      // across the gap.
      if (IsMissing(f)) continue;
      if (!started) path.moveTo(px(x), py(f));
      else path.lineTo(px(x), py(f));
      started = true;
    }
    p.drawPath(path);
    // The guides, texts and arrow belong to the probability curve only, so the density call ends
    // here.
    if (shade) return;
    // The guide lines at the value, its text below the baseline and the curve's value upwards at
    // the left edge; the arrow points at the answer.
    const double fv = DistFun(type, value, df1, df2);
    if (IsMissing(fv)) return;
    const int vx = px(value), vy = py(fv);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawLine(vx, vy, kLeft, vy);
    p.drawLine(vx, vy, vx, base);
    p.setPen(Qt::black);
    // The value under the baseline and the curve's value upwards beside the left edge, centred on
    // their guide lines as far as the picture lets them: a value near an end keeps its whole text.
    // Three decimals, or four significant digits of a value below them (a chi-square quantile of
    // 1.6e-10 read 0.000); the same with four decimals for the curve's value (a tail of 9.9e-10).
    const QString below = name + QStringLiteral("=") + Q(ReportFigure(value, 0, 3));
    const int bw = fm.horizontalAdvance(below);
    // The inner max keeps the upper bound from falling below the lower one when the text is wider
    // than the picture; std::clamp requires that order.
    const int bx = std::clamp(vx - bw / 2, 1, std::max(1, width - bw - 2));
    ox::chart::DrawChartText(p, QPointF(bx, base + fm.ascent() + 2), below);
    const QString side = Q(ReportFigure(fv, 0, 4)) + QStringLiteral(" alpha");
    const int sw = fm.horizontalAdvance(side);
    p.save();
    // After the turn by -90 degrees the text runs upwards, so it starts half its length below the
    // guide line to be centred on it.
    p.translate(kLeft - 4, std::clamp(vy + sw / 2, sw + 2, std::max(sw + 2, base)));
    p.rotate(-90);
    ox::chart::DrawChartText(p, QPointF(0, 0), side);
    p.restore();
    p.setBrush(Qt::black);
    QPolygon arrow;
    // An inverse task answers with an abscissa, so the arrow points down at the base line; a
    // direct task answers with a probability, so it points at the left edge.
    if (item % 2 == 1)
      arrow << QPoint(vx, base) << QPoint(vx - 4, base - 10) << QPoint(vx + 4, base - 10);
    else
      arrow << QPoint(kLeft, vy) << QPoint(kLeft + 10, vy - 4) << QPoint(kLeft + 10, vy + 4);
    p.drawPolygon(arrow);
    p.setBrush(Qt::NoBrush);
  };
  static const int density[4] = {0, 3, 6, 9};
  // The shaded density goes first so that the red probability curve and its guides stay visible on
  // top of the filling.
  plot(density[family], true, QColor(0, 128, 0), QColor(0, 255, 255));
  plot(density[family] + 1, false, Qt::red, Qt::red);

  // The range along the top with its markers.
  p.setPen(Qt::black);
  const QString lo = Q(ReportFigure(xMin, 0, 3)), hi = Q(ReportFigure(xMax, 0, 3));
  ox::chart::DrawChartText(p, QPointF(kLeft, fm.ascent() + 1), lo);
  ox::chart::DrawChartText(p, QPointF(width - kRight - fm.horizontalAdvance(hi), fm.ascent() + 1), hi);
  const int mid = (kLeft + width - kRight) / 2, tw = fm.horizontalAdvance(name);
  ox::chart::DrawChartText(p, QPointF(mid - tw / 2, fm.ascent() + 1), name);
  const int ay = fm.height() / 2;
  p.drawLine(mid - tw / 2 - 25, ay, mid - tw / 2 - 5, ay);
  p.drawLine(mid - tw / 2 - 25, ay, mid - tw / 2 - 20, ay - 3);
  p.drawLine(mid - tw / 2 - 25, ay, mid - tw / 2 - 20, ay + 3);
  p.drawLine(mid + tw / 2 + 5, ay, mid + tw / 2 + 25, ay);
  p.drawLine(mid + tw / 2 + 25, ay, mid + tw / 2 + 20, ay - 3);
  p.drawLine(mid + tw / 2 + 25, ay, mid + tw / 2 + 20, ay + 3);
  p.setBrush(Qt::black);
  // These triangles mark the two places where imMouseDown grabs the range, so their positions must
  // agree with PlotLeft and PlotRight.
  for (int x : {kLeft, width - kRight})
    p.drawPolygon(QPolygon() << QPoint(x, kTop) << QPoint(x - 4, kTop - 6) << QPoint(x + 4, kTop - 6));
  return img;
}

// ---- The picture control -------------------------------------------------------------------------

TDistImage::TDistImage(TDist *owner) : QWidget(owner), owner_(owner) {
  setObjectName(QStringLiteral("im"));
  // Moves are now reported without a pressed button as well; imMouseMove ignores them unless a
  // drag is under way.
  setMouseTracking(true);
}

void TDistImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, Picture);
  if (Marker >= 0) {
    // Inverting the pixels underneath keeps the drag marker visible on white, on the filling and
    // on the curves. The stored picture is not touched, so a repaint with a negative Marker
    // removes the line.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.drawLine(Marker, 0, Marker, height());
  }
}

void TDistImage::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) owner_->imMouseDown(e->position().toPoint().x());
}
void TDistImage::mouseMoveEvent(QMouseEvent *e) { owner_->imMouseMove(e->position().toPoint().x()); }
void TDistImage::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) owner_->imMouseUp(e->position().toPoint().x());
}
void TDistImage::contextMenuEvent(QContextMenuEvent *e) { owner_->PopupMenu1->popup(e->globalPos()); }

// ---- The window -----------------------------------------------------------------------------------

TDist::TDist(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Dist"));
  setWindowTitle(QStringLiteral("Калкулатор на разпределенията"));
  // The two choosers are callable members, so the file and printer dialogs can be replaced without
  // changing N2Click and N3Click, which also accept an empty one.
  ChooseSaveFile = [this] {
    return ox::form::AskSaveFile(this, QString(), QStringLiteral("BMP files (*.bmp)"), QStringLiteral("bmp"));
  };
  ChoosePrinter = [this](QPrinter &printer) { return ox::form::AskPrinter(this, printer); };
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  im = new TDistImage(this);
  RadioGroup1 = new QGroupBox(QStringLiteral(" Задача "), this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto *rl = new QVBoxLayout(RadioGroup1);
  rl->setSpacing(1);
  for (int i = 0; i < 8; ++i) {
    Items[i] = new QRadioButton(QString::fromUtf8(kTasks[i].Caption), RadioGroup1);
    Items[i]->setObjectName(QStringLiteral("Item%1").arg(i));
    rl->addWidget(Items[i]);
    connect(Items[i], &QRadioButton::toggled, this, [this](bool on) {
      // A change of task toggles two buttons, one off and one on; reacting only to the one
      // switched on runs the computation once.
      if (on) RadioGroup1Click();
    });
  }
  auto *data = new QGroupBox(QStringLiteral("Данни"), this);
  data->setObjectName(QStringLiteral("DataBox"));
  auto *dl = new QGridLayout(data);
  Label2 = new QLabel(data);
  Label3 = new QLabel(data);
  Label4 = new QLabel(data);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label3->setObjectName(QStringLiteral("Label3"));
  Label4->setObjectName(QStringLiteral("Label4"));
  Edit1 = ox::form::MakeEdit(data, "Edit1", QStringLiteral("0.5"));
  Edit2 = ox::form::MakeEdit(data, "Edit2", QStringLiteral("50"));
  Edit3 = ox::form::MakeEdit(data, "Edit3", QStringLiteral("50"));
  dl->addWidget(Label2, 0, 0);
  dl->addWidget(Edit1, 0, 1);
  dl->addWidget(Label3, 1, 0);
  dl->addWidget(Edit2, 1, 1);
  dl->addWidget(Label4, 2, 0);
  dl->addWidget(Edit3, 2, 1);
  auto *answer = new QGroupBox(QStringLiteral(" Отговор "), this);
  answer->setObjectName(QStringLiteral("AnswerBox"));
  output = ox::form::MakeEdit(answer, "output", QString());
  output->setReadOnly(true);
  (new QVBoxLayout(answer))->addWidget(output);
  TBXButton1 = ox::form::MakeButton(this, "TBXButton1", QStringLiteral("Отговор"));
  TBXButton2 = ox::form::MakeButton(this, "TBXButton2", QStringLiteral("Изход"));
  connect(TBXButton1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(TBXButton2, &QPushButton::clicked, this, &QDialog::close);
  auto *side = new QWidget(this);
  side->setObjectName(QStringLiteral("SidePanel"));
  auto *sl = new QVBoxLayout(side);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->addWidget(RadioGroup1);
  sl->addWidget(data);
  sl->addWidget(answer);
  sl->addWidget(TBXButton1);
  sl->addWidget(TBXButton2);
  sl->addStretch();
  side->setFixedWidth(280);
  side->move(0, 0);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  connect(PopupMenu1->addAction(QStringLiteral("Копирай в клипборда")), &QAction::triggered, this, [this] { N1Click(); });
  connect(PopupMenu1->addAction(QStringLiteral("Запиши във файл")), &QAction::triggered, this, [this] { N2Click(); });
  connect(PopupMenu1->addAction(QStringLiteral("Отпечати")), &QAction::triggered, this, [this] { N3Click(); });
  // Checking the first item fires RadioGroup1Click at once, which uses the labels, edits, output
  // and picture control, so this must stay after they are created.
  Items[0]->setChecked(true);
  resize(760, 440);
}

// Falls back to the first task while no button is checked.
int TDist::ItemIndex() const {
  for (int i = 0; i < 8; ++i)
    if (Items[i]->isChecked()) return i;
  return 0;
}

void TDist::SetItemIndex(int item) {
  // Checking a button that is already checked emits no signal, so the reset and computation are
  // called directly in that case.
  if (Items[std::clamp(item, 0, 7)]->isChecked()) RadioGroup1Click();
  else Items[std::clamp(item, 0, 7)]->setChecked(true);
}

int TDist::PlotLeft() const { return kLeft; }
int TDist::PlotRight() const { return im->width() - kRight; }

// Runs on each show: the chosen task and the entered texts survive a reopening, but a dragged
// range returns to the task's default.
void TDist::FormActivate() {
  im->Picture = QImage();
  XMin = -4;
  XMax = 4;
  RadioGroup1Click();
}

void TDist::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormActivate();
}

// Brings the range and the fields in line with the chosen task, then recomputes. The range has to
// be set first, because the drawing at the end uses it.
void TDist::RadioGroup1Click() {
  const TDistTask &t = DistTask(ItemIndex());
  XMin = t.XMin;
  XMax = t.XMax;
  Label2->setText(QString::fromUtf8(t.Label1));
  Label3->setText(t.Label2 ? QString::fromUtf8(t.Label2) : QString());
  Label4->setText(t.Label3 ? QString::fromUtf8(t.Label3) : QString());
  Label3->setVisible(t.Label2 != nullptr);
  Edit2->setVisible(t.Label2 != nullptr);
  Label4->setVisible(t.Label3 != nullptr);
  Edit3->setVisible(t.Label3 != nullptr);
  BitBtn1Click();
}

// Clears the old answer and picture before checking the entries, so a refused entry never leaves
// an earlier result beside its message. The plotted range is left alone, which lets imMouseUp call
// this after a drag.
void TDist::BitBtn1Click() {
  output->clear();
  computed_ = false;
  im->Picture = QImage(std::max(1, im->width()), std::max(1, im->height()), QImage::Format_RGB32);
  im->Picture.fill(Qt::white);
  const int item = ItemIndex();
  const TDistAnswer a = DistCompute(item, Edit1->text().toStdString(), Edit2->text().toStdString(),
                                    Edit3->text().toStdString());
  if (!a.Ok) {
    im->update();
    ShowMessage(Q(a.Message));
    return;
  }
  output->setText(Q(vcl::FloatToStr(a.Answer)));
  // value_ is always the abscissa: the answer of an inverse task, the first entry of a direct one.
  // For the inverse normal task with 0.5 it is 0, where the cumulative curve reads 0.5 again.
  value_ = item % 2 == 1 ? a.Answer : static_cast<double>(StrToFloatAny(Edit1->text().toStdString()));
  const TDistTask &t = DistTask(item);
  df1_ = t.Label2 ? static_cast<double>(StrToFloatAny(Edit2->text().toStdString())) : 1;
  df2_ = t.Label3 ? static_cast<double>(StrToFloatAny(Edit3->text().toStdString())) : 1;
  computed_ = true;
  Redraw();
}

void TDist::Redraw() {
  // A null picture after a failed computation makes the control paint plain white and gives
  // N1Click nothing to copy.
  im->Picture = computed_ ? DrawDistPicture(ItemIndex(), value_, df1_, df2_, XMin, XMax, im->width(), im->height())
                          : QImage();
  im->update();
}

void TDist::imMouseDown(int x) {
  // The grab zone is 2 pixels to either side of an end: with the left end at 25, presses from 23
  // to 27 start a drag. The state is 1 for the left end, 2 for the right end and 0 for none.
  if (std::abs(x - PlotLeft()) <= 2) dragging_ = 1;
  else if (std::abs(x - PlotRight()) <= 2) dragging_ = 2;
  else dragging_ = 0;
  // Stored on the press as well, so that a release without a move still has a position to convert.
  dragX_ = x;
}

void TDist::imMouseMove(int x) {
  if (!dragging_) return;
  // The marker keeps at least 25 pixels from the other one.
  if (dragging_ == 1 && x > PlotRight() - 25) return;
  if (dragging_ == 2 && x < PlotLeft() + 25) return;
  // Refused moves return before this, so a release uses the last position allowed, not necessarily
  // the one under the mouse.
  dragX_ = x;
  im->Marker = x;
  im->update();
}

// Turns the dragged position into a new range end and recomputes. The drag state and marker are
// cleared first, so every path after that leaves the drag finished.
void TDist::imMouseUp(int x) {
  if (!dragging_) return;
  const int which = dragging_;
  dragging_ = 0;
  im->Marker = -1;
  const int item = ItemIndex();
  if (x <= 0 || x >= im->width() - 1) {
    // Released at the picture's edge: the task's default range.
    XMin = DistTask(item).XMin;
    XMax = DistTask(item).XMax;
  } else {
    const double scale = (XMax - XMin) / std::max(1, PlotRight() - PlotLeft());
    // Converts pixels with the range still in force. For -4..4 over 400 pixels the scale is 0.02,
    // so dropping the left end at 125 gives -4 + 100 * 0.02 = -2, and dropping it at 5, outside
    // the plot, widens the range to -4.4.
    const double at = XMin + (dragX_ - PlotLeft()) * scale;
    double lo = 0, hi = 0;
    RangeLimits(item / 2, lo, hi);
    if (which == 1) XMin = std::clamp(at, lo, hi);
    else XMax = std::clamp(at, lo, hi);
    // Clamping can bring the ends together or past each other; the default range then replaces
    // both, since DrawDistPicture draws nothing for an empty range.
    if (!(XMax > XMin)) {
      XMin = DistTask(item).XMin;
      XMax = DistTask(item).XMax;
    }
  }
  const double keepMin = XMin, keepMax = XMax;
  // This reads the entries again, so a text changed since the last answer takes effect here too.
  BitBtn1Click();
  XMin = keepMin;
  XMax = keepMax;
  Redraw();
}

void TDist::N1Click() {
  if (!im->Picture.isNull()) QApplication::clipboard()->setImage(im->Picture);
}

void TDist::N2Click() {
  const QString name = ChooseSaveFile ? ChooseSaveFile() : QString();
  // An empty name means that the choice was cancelled, so nothing is written and no message
  // appears.
  if (name.isEmpty()) return;
  QString reason;
  if (!ox::chart::SaveImageFile(im->Picture, name, "BMP", reason)) ShowMessage(WriteErrorMessage() + QLatin1Char('\n') + reason);
}

void TDist::N3Click() {
  QPrinter printer(QPrinter::HighResolution);
  // Stops both when no chooser is set and when the chooser returns false.
  if (!ChoosePrinter || !ChoosePrinter(printer)) return;
  QPainter p;
  if (p.begin(&printer)) {
    ox::chart::StretchPrintPicture(p, im->Picture);
    p.end();
  }
}

void TDist::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  if (width() < 607 || height() < 352) {
    // Enforces the smallest size by resizing again; the layout is left to the resize event that
    // this causes.
    resize(std::max(width(), 607), std::max(height(), 352));
    return;
  }
  // The frame starts just right of the 280 pixel side panel. A window of 760 by 440 gives a frame
  // of 466 by 401 and, 8 pixels inside it, a picture of 450 by 385.
  Bevel1->setGeometry(286, 4, width() - 294, height() - 39);
  im->setGeometry(Bevel1->x() + 8, Bevel1->y() + 8, Bevel1->width() - 16, Bevel1->height() - 16);
  // Draws the picture anew at the new size; because this goes through the task reset, a dragged
  // range is lost on resizing.
  RadioGroup1Click();
}
