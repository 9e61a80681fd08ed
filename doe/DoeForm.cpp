/*
 * Runs the dialog for planning experiments: it lays out the pages, mirrors them to and from the
 * state object W, and turns the settings into a design held in the Preview grid. User actions
 * generally take one path: Pull copies the widgets into W, a method of W applies its rules, and
 * Push writes the result back with syncing_ set so that the widgets' own signals are ignored.
 * Button1Click starts a build and, while one runs, stops it; pending events are let through during
 * a build, so stopFlag_, exchangeStop_, building_ and Timer1 work together. Code that writes a
 * grid directly calls RefreshViews afterwards, as the views do not follow by themselves. Two small
 * painted widgets draw the runs and the history of the search.
 */
#include "DoeForm.h"

#include "DoeBuild.h"
#include "DoeGrids.h"
#include "Dlg.h"
#include "GridTableModel.h"
#include "GridView.h"
#include "Rot3D.h"
#include "celledit.h"
#include "contplots3d.h"
#include "datatable.h"
#include "modelgrid.h"
#include "modelparse.h"
#include "modelparser.h"
#include "SysUtils.h"
#include "modelterms.h"
#include "msgbox.h"
#include "outilgrid.h"
#include "shellhost.h"
#include "TextBoxes.h"
#include "StdText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QItemSelectionModel>
#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
using vcl::Q;
using vcl::S;
// Rows of the initial design in the preview: light blue background (0x00BBGGRR).
constexpr oxgrid::GridColor kInitialRunColour = 0xFFE0C0;
} // namespace

// The 2-D preview: runs of two chosen variables, the initial runs blue, the others black.
class TDoeScatter : public QWidget {
public:
  explicit TDoeScatter(QWidget *parent) : QWidget(parent) { setMinimumSize(200, 160); }
  TDataMatrix Points; // (x, y) per run
  std::vector<char> Blue; // per run: one of the initial runs
  QString XCaption, YCaption;

protected:
  // Maps the data range linearly onto the frame. Widget Y grows downwards, so a value's height is
  // subtracted from the bottom edge. With X values from 10 to 20 the axis runs from 9.8 to 20.2,
  // and a run at 15 lands exactly in the middle.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect area = rect().adjusted(50, 10, -10, -40);
    p.setPen(Qt::gray);
    p.drawRect(area);
    p.setPen(Qt::black);
    ox::chart::DrawChartText(p, QRect(area.left(), area.bottom() + 20, area.width(), 18), Qt::AlignCenter, XCaption);
    p.save();
    p.translate(12, area.center().y());
    p.rotate(-90);
    ox::chart::DrawChartText(p, QRect(-area.height() / 2, -8, area.height(), 18), Qt::AlignCenter, YCaption);
    p.restore();
    if (Points.empty()) return;
    // The extremes start beyond any usual value, so the first point replaces all four. The early
    // return above guarantees that there is at least one point.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const auto &pt : Points) {
      x0 = std::min(x0, pt[0]), x1 = std::max(x1, pt[0]);
      y0 = std::min(y0, pt[1]), y1 = std::max(y1, pt[1]);
    }
    // 2 % of the span on each side (a zero span takes one unit).
    const double dx = (x1 > x0 ? x1 - x0 : 1) * 0.02, dy = (y1 > y0 ? y1 - y0 : 1) * 0.02;
    x0 -= dx, x1 += dx, y0 -= dy, y1 += dy;
    // For equal values near 1e15 the pad of 0.02 is lost to rounding and both ends stay the same.
    // The extra unit then keeps the divisors below from being zero.
    if (x1 <= x0) x1 = x0 + 1;
    if (y1 <= y0) y1 = y0 + 1;
    ox::chart::DrawChartText(p, QRect(area.left() - 4, area.bottom() + 2, 60, 16), Qt::AlignLeft, QString::fromStdString(vcl::FloatToStr(x0)));
    ox::chart::DrawChartText(p, QRect(area.right() - 60, area.bottom() + 2, 60, 16), Qt::AlignRight, QString::fromStdString(vcl::FloatToStr(x1)));
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < Points.size(); ++i) {
      const double px = area.left() + (Points[i][0] - x0) / (x1 - x0) * area.width();
      const double py = area.bottom() - (Points[i][1] - y0) / (y1 - y0) * area.height();
      // Blue may be shorter than Points; runs it does not cover are drawn black.
      p.setPen(i < Blue.size() && Blue[i] ? Qt::blue : Qt::black);
      p.drawEllipse(QPointF(px, py), 3, 3);
    }
  }
};

// The history of the D-optimal steps: the last values as marks joined by lines.
class TDoeHistory : public QWidget {
public:
  // YCaption is declared further down but already holds its text here, because default member
  // initialisers run before the constructor body.
  explicit TDoeHistory(QWidget *parent) : QWidget(parent) {
    // The plot is at least as high as the Y caption is long, so that the caption shows whole.
    const QFontMetrics fm = fontMetrics();
    setMinimumSize(200, fm.horizontalAdvance(YCaption) + 2 * fm.height() + 50);
  }
  // The axis captions of the D-optimal history: the step on X, the variance on Y.
  QString XCaption = QStringLiteral("Итерация"), YCaption = QStringLiteral("Дисперсия на предсказанието");
  TDataVector Values;
  THistoryWindow Window;
  QColor Colour = Qt::red;
  // PlotValueHistory: values From..To of the history.
  void Plot(const TDataVector &values, int from, int to, const QColor &colour) {
    // The values are copied. During a build they come from a designer that is local to
    // BuildDoptimal, while this widget may have to repaint long after that designer is gone.
    Values = values;
    Colour = colour;
    Window = ValueHistoryWindow(values, from, to, true);
    // An empty history hides the whole widget; ClearPreviewClick relies on this when it plots an
    // empty list.
    setVisible(!values.empty());
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QString top = Q(vcl::Format("%5.5g", Window.YHigh)), bottom = Q(vcl::Format("%5.5g", Window.YLow));
    const int captionHeight = fontMetrics().height();
    // The left margin follows the wider of the two end labels, so a long figure such as a variance
    // with an exponent pushes the frame to the right and does not run into it.
    const int labels = std::max(fontMetrics().horizontalAdvance(top), fontMetrics().horizontalAdvance(bottom)) + 10;
    const QRect area = rect().adjusted(labels + captionHeight + 4, 10, -10, -24 - captionHeight);
    p.setPen(Qt::gray);
    p.drawRect(area);
    p.setPen(Qt::black);
    ox::chart::DrawChartText(p, QRect(area.left(), area.bottom() + 22, area.width(), captionHeight), Qt::AlignCenter, XCaption);
    p.save();
    p.translate(2, area.center().y());
    p.rotate(-90);
    // The painter is rotated by -90 degrees, so the rectangle's width runs along the widget's
    // height. It reaches 60 units past each end of the frame, which leaves room for a caption
    // longer than the plot is high.
    ox::chart::DrawChartText(p, QRect(-area.height() / 2 - 60, 0, area.height() + 120, captionHeight), Qt::AlignCenter, YCaption);
    p.restore();
    // A window whose last index lies before its first has nothing to draw. Leaving here also skips
    // the scale functions below, which divide by the spans of the window.
    if (Window.Last < Window.First) return;
    // Gives the height as a share of the frame. On a logarithmic window from 1 to 100 the value 10
    // lies at log10(10) / log10(100) = 0.5, half way up; on a linear one it would lie at 9 / 99,
    // about 0.09.
    auto y = [&](double v) {
      const double t = Window.Logarithmic ? std::log10(v / Window.YLow) / std::log10(Window.YHigh / Window.YLow)
                                          : (v - Window.YLow) / (Window.YHigh - Window.YLow);
      return area.bottom() - t * area.height();
    };
    auto x = [&](double i) { return area.left() + (i - Window.XLow) / (Window.XHigh - Window.XLow) * area.width(); };
    const int labelLeft = captionHeight + 4;
    p.setPen(Qt::black);
    ox::chart::DrawChartText(p, QRect(labelLeft, area.top(), labels - 4, 16), Qt::AlignRight, top);
    ox::chart::DrawChartText(p, QRect(labelLeft, area.bottom() - 16, labels - 4, 16), Qt::AlignRight, bottom);
    ox::chart::DrawChartText(p, QRect(area.left(), area.bottom() + 4, 60, 16), Qt::AlignLeft, QString::number(Window.XLow));
    ox::chart::DrawChartText(p, QRect(area.right() - 60, area.bottom() + 4, 60, 16), Qt::AlignRight, QString::number(Window.XHigh));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Colour);
    p.setBrush(Colour);
    // First and Last are 0-based indices into Values, while the X axis counts steps from 1: the
    // value at index 4 is drawn at step 5.
    for (int i = Window.First; i <= Window.Last; ++i) {
      const QPointF at(x(i + 1), y(Values[i]));
      p.drawRect(QRectF(at.x() - 3, at.y() - 3, 6, 6));
      // Joins the mark to the one before it, which stands at x(i) because of the shift by one. The
      // first mark shown gets no line even when earlier values exist, since its predecessor lies
      // outside the window.
      if (i > 0 && i > Window.First) p.drawLine(QPointF(x(i), y(Values[i - 1])), at);
    }
  }
};

namespace {
QSpinBox *Spin(QWidget *parent, const char *name, int lo, int hi, int value) {
  auto *s = new QSpinBox(parent);
  s->setObjectName(name);
  // The range is set before the value: a spin box cuts a value to its current range, which starts
  // as 0 to 99, so a larger starting value would be lost the other way round.
  s->setRange(lo, hi);
  s->setValue(value);
  return s;
}
// Each button's id is its position in the list of items, so checkedId() can be used directly as a
// method index. The list must not be empty, because button 0 is checked without a test.
QButtonGroup *Radios(QWidget *parent, QVBoxLayout *layout, const char *name, const std::vector<std::string> &items) {
  auto *g = new QButtonGroup(parent);
  g->setObjectName(name);
  for (size_t i = 0; i < items.size(); ++i) {
    auto *b = new QRadioButton(Q(items[i]), parent);
    g->addButton(b, static_cast<int>(i));
    layout->addWidget(b);
  }
  g->button(0)->setChecked(true);
  return g;
}
// Shows or hides the tab of a page. The bar is told of real changes only: a call that changes
// nothing, made while the window is hidden, makes the bar forget that its layout is due, and the
// window then opens with a shown tab that has no room and a gap where a hidden one was.
void SetTabShown(QTabWidget *pages, int index, bool shown) {
  if (pages->isTabVisible(index) != shown) pages->setTabVisible(index, shown);
}
QTableWidget *Table(QWidget *parent, const char *name, int cols) {
  auto *t = new QTableWidget(parent);
  t->setObjectName(name);
  t->setColumnCount(cols);
  return t;
}
// A cell that was never written has no item in the table; it reads as empty text, the same as a
// cell the user has cleared.
std::string CellText(QTableWidget *t, int row, int col) {
  const QTableWidgetItem *item = t->item(row, col);
  return item ? S(item->text()) : std::string();
}
// Writes a cell only when its text changes: the table, its keyboard cursor and an editor opened
// on another cell stay as they are.
void SetCellText(QTableWidget *t, int row, int col, const std::string &text) {
  QTableWidgetItem *item = t->item(row, col);
  const QString value = Q(text);
  if (!item && value.isEmpty()) return;
  if (!item) t->setItem(row, col, item = new QTableWidgetItem);
  // Setting the text emits itemChanged, which the tables' handlers take for typing. PushTables
  // therefore calls this with syncing_ set.
  if (item->text() != value) item->setText(value);
}
} // namespace

// Builds one page around a grid: an optional file row, the copy and paste buttons and the view.
// The grid is captured by reference in the handlers, so it must outlive the page; the callers pass
// members of the form. A null fileName leaves out the file field, and the two buttons then share
// the top row. The page is returned without a parent and gets one from the layout or tab it is
// added to.
QWidget *TDoeForm::GridPage(oxgrid::GridData &grid, oxgrid::GridView *&view, QLineEdit **fileName, const QString &title) {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  auto *row = new QHBoxLayout;
  layout->addLayout(row);
  if (fileName) {
    *fileName = new QLineEdit(page);
    QLineEdit *edit = *fileName;
    auto *browse = new QPushButton(QStringLiteral("..."), page);
    auto *clear = new QPushButton(QStringLiteral("Изчисти"), page);
    // The name stays readable however narrow the window is made.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 20);
    row->addWidget(new QLabel(title, page));
    row->addWidget(edit, 1);
    row->addWidget(browse);
    row->addWidget(clear);
    // Fires on Enter and when the field loses the focus, so a typed name is loaded without a
    // separate button. An emptied field loads nothing and leaves the grid as it was.
    connect(edit, &QLineEdit::editingFinished, this, [this, &grid, edit] {
      if (!edit->text().isEmpty()) LoadGrid(grid, S(edit->text()));
    });
    connect(browse, &QPushButton::clicked, this, [this, edit] {
      const QString name = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                        QStringLiteral("Табулиран (*.txt);;OXL (*.oxl);;CSV (*.csv)"));
      if (name.isEmpty()) return;
      edit->setText(name);
      // setText does not emit editingFinished, so the signal is sent by hand and a chosen file
      // takes the same path as a typed name.
      emit edit->editingFinished();
    });
    connect(clear, &QPushButton::clicked, this, [this, &grid, edit] {
      oxgrid::ClearGrid(grid);
      grid.SetColCount(5);
      grid.SetRowCount(5);
      edit->clear();
      RefreshViews();
    });
  }
  // The copy and paste buttons of the grid: it becomes the grid the clipboard commands act on.
  // Under a file field they take a row of their own, so that two grids side by side (the crossed
  // plans) fit a small screen.
  auto *copy = new QPushButton(QStringLiteral("Копирай в клипборда"), page);
  auto *paste = new QPushButton(QStringLiteral("Нанеси от клипборда"), page);
  QHBoxLayout *buttonRow = row;
  if (fileName) {
    buttonRow = new QHBoxLayout;
    layout->addLayout(buttonRow);
  }
  buttonRow->addStretch();
  buttonRow->addWidget(copy);
  buttonRow->addWidget(paste);
  connect(copy, &QPushButton::clicked, this, [this, &grid] {
    // The clipboard commands take no argument and work on PopupGrid, so it has to be set before
    // the call.
    PopupGrid = &grid;
    CopyMenuItemClick();
  });
  connect(paste, &QPushButton::clicked, this, [this, &grid] {
    PopupGrid = &grid;
    PasteMenuItemClick();
  });
  view = new oxgrid::GridView(page);
  view->SetGrid(grid, nullptr);
  // Mouse presses are delivered to the viewport and not to the view around it, so the filter has
  // to sit there.
  view->viewport()->installEventFilter(this);
  // This list ties each viewport to its grid. The event filter uses it to find the grid that was
  // clicked, SelectAllMenuItemClick to find the view of a grid, and the constructor to give the
  // views their clipboard keys.
  gridViewports_.emplace_back(view->viewport(), &grid);
  view->Model()->SetAlignmentHook([](int, int) { return QVariant(int(Qt::AlignRight | Qt::AlignVCenter)); });
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  oxgrid::GridView *v = view;
  connect(view, &QWidget::customContextMenuRequested, this, [this, &grid, v](const QPoint &pos) {
    const QModelIndex index = v->indexAt(pos);
    // A click beside the cells gives -1 for both column and row, which GridMenu takes as "no data
    // cell" and so keeps the cell commands disabled.
    GridMenu(grid, index.isValid() ? v->Model()->GridCol(index) : -1, index.isValid() ? v->Model()->GridRow(index) : -1,
             v->viewport()->mapToGlobal(pos));
  });
  layout->addWidget(view, 1);
  return page;
}

TDoeForm::TDoeForm(QWidget *parent)
    : QDialog(parent), Preview(5, 5, 1, 2), InitialDesign(5, 5, 1, 2), Plan1(5, 5, 1, 2), Plan2(5, 5, 1, 2),
      Candidates(5, 5, 1, 2), SimplexEdges(5, 5, 1, 2) {
  setObjectName(QStringLiteral("DoeForm"));
  setWindowTitle(QStringLiteral("Планиране на експеримента"));
  auto *main = new QVBoxLayout(this);
  AdvPageControl1 = new QTabWidget(this);
  AdvPageControl1->setObjectName(QStringLiteral("AdvPageControl1"));
  main->addWidget(AdvPageControl1, 1);

  // ---- Page "Метод" --------------------------------------------------------------------------
  auto *method = new QWidget;
  auto *methodLayout = new QHBoxLayout(method);
  auto *left = new QVBoxLayout;
  auto *group1 = new QGroupBox(QStringLiteral(" Избор на метод "), method);
  auto *g1 = new QVBoxLayout(group1);
  RadioGroup1 = Radios(group1, g1, "RadioGroup1", DoeMethodItems);
  left->addWidget(group1);
  auto *counts = countsLayout_ = new QFormLayout;
  nvars = Spin(method, "nvars", 2, 15, 3);
  nruns = Spin(method, "nruns", 1, 5000, 25);
  Label15 = new QLabel(method);
  Label25 = new QLabel(method);
  counts->addRow(QStringLiteral("Брой променливи"), nvars);
  counts->addRow(QStringLiteral("Макс. брой експерименти"), nruns);
  counts->addRow(QStringLiteral("Очакван брой експерименти: "), Label15);
  counts->addRow(QStringLiteral("Неповтарящи се експерименти: "), Label25);
  left->addLayout(counts);
  auto *dff = new QGroupBox(method);
  dff->setObjectName(QStringLiteral("DFFParamGroup"));
  auto *dffLayout = dffLayout_ = new QFormLayout(dff);
  Fraction = new QComboBox(dff);
  Fraction->setObjectName(QStringLiteral("Fraction"));
  Cuberepetitions = Spin(dff, "Cuberepetitions", 1, 30, 1);
  CenterPoints = Spin(dff, "CenterPoints", 0, 30, 0);
  StarPointAlpha = new QLineEdit(QStringLiteral("1"), dff);
  StarPointAlpha->setObjectName(QStringLiteral("StarPointAlpha"));
  StarPointsRepetitions = Spin(dff, "StarPointsRepetitions", 0, 100, 0);
  CenterPoints2 = Spin(dff, "CenterPoints2", 0, 30, 0);
  Blocking = new QCheckBox(QStringLiteral("Ротатабелни с блокуване"), dff);
  Rotatable = new QCheckBox(QStringLiteral("Ротатабелни"), dff);
  dffLayout->addRow(QStringLiteral("Дробна реплика"), Fraction);
  dffLayout->addRow(QStringLiteral("Куб. повторения (rc)"), Cuberepetitions);
  dffLayout->addRow(QStringLiteral("Централни точки"), CenterPoints);
  dffLayout->addRow(QStringLiteral("Звездни точки (alpha)"), StarPointAlpha);
  dffLayout->addRow(QStringLiteral("Звезд. повторения (rs)"), StarPointsRepetitions);
  dffLayout->addRow(QStringLiteral("Централни точки (2ри блок)"), CenterPoints2);
  dffLayout->addRow(Blocking);
  dffLayout->addRow(Rotatable);
  CatalogueButton = new QPushButton(QStringLiteral("Използвай каталожни настройки"), dff);
  dffLayout->addRow(CatalogueButton);
  left->addWidget(dff);
  MixturesDOECheckBox1 = new QCheckBox(QStringLiteral("Смеси"), method);
  left->addWidget(MixturesDOECheckBox1);
  left->addStretch();
  methodLayout->addLayout(left);

  AdvPageControl2 = new QTabWidget(method);
  auto *structure = new QWidget;
  auto *st = new QGridLayout(structure);
  ListBox2 = new QListWidget(structure);
  ListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox3 = new QListWidget(structure);
  ListBox3->setSortingEnabled(true);
  auto *choose = new QPushButton(QStringLiteral("< -- Избери"), structure);
  auto *remove = new QPushButton(QStringLiteral("Изтрий"), structure);
  auto *removeAll = new QPushButton(QStringLiteral("Изтрий всичко"), structure);
  st->addWidget(new QLabel(QStringLiteral("Избрани коефициенти"), structure), 0, 0);
  st->addWidget(new QLabel(QStringLiteral("Коефициенти"), structure), 0, 2);
  st->addWidget(ListBox3, 1, 0, 4, 1);
  st->addWidget(choose, 1, 1);
  st->addWidget(remove, 2, 1);
  st->addWidget(removeAll, 3, 1);
  st->addWidget(ListBox2, 1, 2, 4, 1);
  st->setRowStretch(4, 1);
  // The order of these tabs is part of the code: other methods address them by number, with 0 for
  // the structure, 1 for the initial design, 2 for the search methods, 3 for the crossed plans and
  // 4 for the candidate points. A tab inserted in between means changing those numbers too.
  AdvPageControl2->addTab(structure, QStringLiteral("Структура"));
  AdvPageControl2->addTab(GridPage(InitialDesign, InitialDesignView, &InitialFileName, QStringLiteral("Начален план")),
                          QStringLiteral("Начален план"));
  auto *methods = new QWidget;
  auto *ml = new QVBoxLayout(methods);
  auto *sg = new QGroupBox(QStringLiteral(" Метод за максимизиране "), methods);
  auto *sgl = new QVBoxLayout(sg);
  // The position in this list is converted straight to TDoptSearch when a build starts, and id 3
  // also decides whether the candidate tab shows. The items must keep the order of that
  // enumeration.
  SearchMethod = Radios(sg, sgl, "SearchMethod", {"Случайно търсене", "Генетичен алгортъм", "Сканиране", "Кандидат точки"});
  auto *gg = new QGroupBox(QStringLiteral(" Метод за генериране "), methods);
  auto *ggl = new QVBoxLayout(gg);
  GenMethod = Radios(gg, ggl, "GenMethod", {"Рекурсивен (макс. дисперсия)", "Директен (макс. детерминанта)"});
  Exchange = new QCheckBox(QStringLiteral("При достигане максималния брой итерации, продължи с размяна на редовете"), gg);
  ggl->addWidget(Exchange);
  MaxExchanges = Spin(gg, "MaxExchanges", 5, 200, 20);
  MaxExchanges->setEnabled(false);
  ExchangeRows = Spin(gg, "ExchangeRows", 1, 5, 1);
  ExchangeRows->setEnabled(false);
  auto *exchangeRow = new QHBoxLayout;
  auto *label1 = new QLabel(QStringLiteral("Разменяй по "), gg);
  auto *label2 = new QLabel(QStringLiteral("реда наведнъж"), gg);
  auto *label14 = new QLabel(QStringLiteral("Максимален брой размени"), gg);
  exchangeRow->addWidget(label1);
  exchangeRow->addWidget(ExchangeRows);
  exchangeRow->addWidget(label2);
  exchangeRow->addStretch();
  ggl->addLayout(exchangeRow);
  auto *mx = new QFormLayout;
  mx->addRow(label14, MaxExchanges);
  ggl->addLayout(mx);
  for (QWidget *w : std::initializer_list<QWidget *>{label1, label2, label14}) w->setEnabled(false);
  // Each exchange drops one run: the count of runs dropped at once is not offered.
  for (QWidget *w : std::initializer_list<QWidget *>{label1, label2, ExchangeRows}) w->hide();
  // ExchangeClick: the exchange settings are live exactly while the exchange is chosen.
  connect(Exchange, &QCheckBox::toggled, this, [=, this](bool on) {
    for (QWidget *w : std::initializer_list<QWidget *>{ExchangeRows, MaxExchanges, label1, label2, label14}) w->setEnabled(on);
  });
  ml->addWidget(sg);
  ml->addWidget(gg);
  ml->addStretch();
  AdvPageControl2->addTab(methods, QStringLiteral("Методи"));
  auto *cross = new QWidget;
  auto *cl = new QHBoxLayout(cross);
  cl->addWidget(GridPage(Plan1, AdvStringGrid1, &Plan1FileName, QStringLiteral("План 1")));
  cl->addWidget(GridPage(Plan2, AdvStringGrid2, &Plan2FileName, QStringLiteral("План 2")));
  AdvPageControl2->addTab(cross, QStringLiteral(" Кръстосан "));
  AdvPageControl2->addTab(GridPage(Candidates, CandidatePointsView, &CandidateFileName, QStringLiteral("Кандидат точки")),
                          QStringLiteral("Кандидат точки"));
  methodLayout->addWidget(AdvPageControl2, 1);
  // The pages are added in the order of TDoePage. W.Page is cast to a tab index and a clicked
  // index is cast back, so a page moved here must move in the enumeration as well.
  AdvPageControl1->addTab(method, QStringLiteral("Метод"));

  // ---- Page "Метод (смеси)" ------------------------------------------------------------------
  auto *mix = new QWidget;
  auto *mixLayout = new QHBoxLayout(mix);
  auto *mixLeft = new QVBoxLayout;
  auto *group2 = new QGroupBox(QStringLiteral(" Избор на метод "), mix);
  auto *g2 = new QVBoxLayout(group2);
  RadioGroup2 = Radios(group2, g2, "RadioGroup2", DoeMixtureMethodItems);
  mixLeft->addWidget(group2);
  MixturesDOECheckBox2 = new QCheckBox(QStringLiteral("Смеси"), mix);
  mixLeft->addWidget(MixturesDOECheckBox2);
  auto *mf = mixLayout_ = new QFormLayout;
  nvarsmix = Spin(mix, "nvarsmix", 3, 20, 3);
  modelordermix = Spin(mix, "modelordermix", 1, 10, 2);
  nrunsmix = Spin(mix, "nrunsmix", 1, 200, 15);
  nrunsmix->setToolTip(QStringLiteral("При повече променливи, е възможно да не се достигне желаният брой експрименти."));
  mf->addRow(QStringLiteral("Брой зависими променливи"), nvarsmix);
  mf->addRow(QStringLiteral("Ред на модела (1 - 10)"), modelordermix);
  mf->addRow(QStringLiteral("Макс. брой експерименти"), nrunsmix);
  mixLeft->addLayout(mf);
  AddCentralDesign = new QCheckBox(QStringLiteral("Добави централна точка"), mix);
  // The box starts checked. It takes part in a build only for the method that shows it, as the
  // build input combines it with a test of the method.
  AddCentralDesign->setChecked(true);
  mixLeft->addWidget(AddCentralDesign);
  mixLeft->addStretch();
  mixLayout->addLayout(mixLeft);
  simplexPage_ = GridPage(SimplexEdges, SimplexEdgesView, &SimplexFileName, QStringLiteral("Върхове на симплекса"));
  simplexPage_->setObjectName(QStringLiteral("SimplexPage"));
  mixLayout->addWidget(simplexPage_, 1);
  AdvPageControl1->addTab(mix, QStringLiteral("Метод (смеси)"));

  // ---- Page "Нива" ----------------------------------------------------------------------------
  auto *levels = new QWidget;
  auto *ll = new QGridLayout(levels);
  LevelTable = Table(levels, "LevelTable", MaxDoeLevels);
  QStringList headers;
  for (int k = 1; k <= MaxDoeLevels; ++k) headers << QStringLiteral("Ниво %1").arg(k);
  LevelTable->setHorizontalHeaderLabels(headers);
  NlevelTable = Table(levels, "NlevelTable", 1);
  NlevelTable->setHorizontalHeaderLabels({QStringLiteral("Брой нива")});
  NlevelTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  NlevelTable->horizontalHeader()->setMinimumSectionSize(110);
  limits = Table(levels, "limits", 2);
  limits->setHorizontalHeaderLabels({QStringLiteral("Долна"), QStringLiteral("Горна")});
  RichEdit1 = new QTextEdit(levels);
  RichEdit1->setReadOnly(true);
  ll->addWidget(LevelTable, 0, 0);
  ll->addWidget(NlevelTable, 0, 1);
  ll->addWidget(limits, 0, 2);
  ll->addWidget(RichEdit1, 1, 0, 1, 3);
  ll->setColumnStretch(0, 3);
  AdvPageControl1->addTab(levels, QStringLiteral("Нива"));

  // ---- Page "Преглед" -------------------------------------------------------------------------
  auto *preview = new QWidget;
  auto *pl = new QVBoxLayout(preview);
  auto *buttons = new QHBoxLayout;
  Office97Button7 = new QPushButton(QStringLiteral("Състави плана"), preview);
  Office97Button7->setObjectName(QStringLiteral("Office97Button7"));
  auto *clearPreview = new QPushButton(QStringLiteral("Изтрий"), preview);
  auto *shuffle = new QPushButton(QStringLiteral("Рандомизирай редовете"), preview);
  auto *save = new QPushButton(QStringLiteral("Запиши"), preview);
  auto *transfer = new QPushButton(QStringLiteral("-> в таблицата ..."), preview);
  transfer->setObjectName(QStringLiteral("Office97Button17"));
  ConvertToNatural = new QCheckBox(QStringLiteral("-> в натурални"), preview);
  ConvertToNatural->hide();
  for (QWidget *w : std::initializer_list<QWidget *>{Office97Button7, clearPreview, shuffle, save, transfer, ConvertToNatural})
    buttons->addWidget(w);
  buttons->addStretch();
  pl->addLayout(buttons);
  auto *status = new QHBoxLayout;
  CurrentVariance = new QLabel(preview);
  CurrentDet = new QLabel(preview);
  NrOfRuns = new QLabel(preview);
  NExch = new QLabel(preview);
  status->addWidget(new QLabel(QStringLiteral("Дисперсия"), preview));
  status->addWidget(CurrentVariance);
  status->addWidget(new QLabel(QStringLiteral("Детерминанта"), preview));
  status->addWidget(CurrentDet);
  status->addWidget(new QLabel(QStringLiteral("Брой опити"), preview));
  status->addWidget(NrOfRuns);
  status->addWidget(new QLabel(QStringLiteral("Размяна"), preview));
  status->addWidget(NExch);
  status->addStretch();
  pl->addLayout(status);
  AdvPanel6 = new QFrame(preview);
  AdvPanel6->setObjectName(QStringLiteral("AdvPanel6"));
  static_cast<QFrame *>(AdvPanel6)->setFrameShape(QFrame::StyledPanel);
  auto *panel6 = new QHBoxLayout(AdvPanel6);
  Label35 = new QLabel(AdvPanel6);
  Label35->setObjectName(QStringLiteral("Label35"));
  Label33 = new QLabel(AdvPanel6);
  Label33->setObjectName(QStringLiteral("Label33"));
  panel6->addWidget(new QLabel(QStringLiteral("Намерен брой опити"), AdvPanel6));
  panel6->addWidget(Label35);
  panel6->addSpacing(30);
  panel6->addWidget(new QLabel(QStringLiteral("Процент проверени комбинации "), AdvPanel6));
  panel6->addWidget(Label33);
  panel6->addStretch();
  AdvPanel6->hide();
  pl->addWidget(AdvPanel6);
  AdvPageControl3 = new QTabWidget(preview);
  oxgrid::GridView *pv = nullptr;
  AdvPageControl3->addTab(GridPage(Preview, pv, nullptr, QString()), QStringLiteral("Табличен"));
  previewsg1 = pv;
  previewsg1->setObjectName(QStringLiteral("previewsg1"));
  // The 2-D and 3-D previews, each with its group " Променливи " of the variables to draw.
  auto chartPage = [this](QWidget *chart, QListWidget *&checks, const char *name) {
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    chart->setParent(page);
    row->addWidget(chart, 1);
    auto *group = new QGroupBox(QStringLiteral(" Променливи "), page);
    auto *gl = new QVBoxLayout(group);
    checks = new QListWidget(group);
    checks->setObjectName(QLatin1String(name));
    gl->addWidget(checks);
    group->setMaximumWidth(160);
    row->addWidget(group);
    connect(checks, &QListWidget::itemChanged, this, [this] {
      if (!syncing_) RedrawPreviewChart();
    });
    return page;
  };
  RChart2 = new TDoeScatter(preview);
  RChart2->setObjectName(QStringLiteral("RChart2"));
  AdvPageControl3->addTab(chartPage(RChart2, VariablesCheckBox, "VariablesCheckBox"), QStringLiteral("2D"));
  Rot3D1 = new ox::chart::TRot3D(preview);
  Rot3D1->setObjectName(QStringLiteral("Rot3D1"));
  AdvPageControl3->addTab(chartPage(Rot3D1, VariablesCheckBox3d, "VariablesCheckBox3d"), QStringLiteral("3D"));
  pl->addWidget(AdvPageControl3, 1);
  AdvPageControl1->addTab(preview, QStringLiteral("Преглед"));

  // ---- Pages "Информация" and "Контури" -------------------------------------------------------
  auto *info = new QWidget;
  auto *il = new QVBoxLayout(info);
  InfoRE = new QTextEdit(info);
  InfoRE->setObjectName(QStringLiteral("InfoRE"));
  InfoRE->setReadOnly(true);
  InfoRE->setContextMenuPolicy(Qt::CustomContextMenu);
  RChart1 = new TDoeHistory(info);
  RChart1->setObjectName(QStringLiteral("RChart1"));
  il->addWidget(InfoRE, 2);
  il->addWidget(RChart1, 1);
  AdvPageControl1->addTab(info, QStringLiteral("Информация"));
  connect(InfoRE, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    QMenu menu(this);
    QAction *all = menu.addAction(QStringLiteral("Избери всичко"), InfoRE, &QTextEdit::selectAll);
    all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction *copy = menu.addAction(QStringLiteral("Копирай в клипборда"), InfoRE, &QTextEdit::copy);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    menu.exec(InfoRE->viewport()->mapToGlobal(pos));
  });
  // The charts: a mouse-up makes a chart the one the copy command acts on; the pop-up copies it.
  for (QWidget *chart : std::initializer_list<QWidget *>{RChart1, RChart2, Rot3D1}) {
    chart->installEventFilter(this);
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart, &QWidget::customContextMenuRequested, this, [this, chart](const QPoint &pos) {
      LastChart = chart;
      QMenu menu(this);
      menu.addAction(QStringLiteral("Копирай в клипборда"), this, &TDoeForm::RChartCopyClick);
      menu.exec(chart->mapToGlobal(pos));
    });
  }
  auto *contours = new QWidget;
  auto *col = new QVBoxLayout(contours);
  ContourPlotButton = new QPushButton(QStringLiteral("Изчертай контури на дисперсията"), contours);
  col->addWidget(ContourPlotButton, 0, Qt::AlignLeft);
  ContourArea = new QWidget(contours);
  ContourArea->setObjectName(QStringLiteral("ContourArea"));
  auto *area = new QVBoxLayout(ContourArea);
  area->setContentsMargins(0, 0, 0, 0);
  col->addWidget(ContourArea, 1);
  AdvPageControl1->addTab(contours, QStringLiteral("Контури"));

  // ---- Bottom panel -------------------------------------------------------------------------
  auto *bottom = new QHBoxLayout;
  Label16 = new QLabel(this);
  AdvProgress1 = new QProgressBar(this);
  AdvProgress1->setRange(0, 100);
  AdvProgress1->hide();
  Office97Button1 = new QPushButton(QStringLiteral("< Назад"), this);
  Office97Button2 = new QPushButton(QStringLiteral("Напред >"), this);
  NewDOE = new QPushButton(QStringLiteral("Нов план"), this);
  CloseButton = new QPushButton(QStringLiteral("Затвори"), this);
  bottom->addWidget(Label16);
  bottom->addWidget(AdvProgress1, 1);
  bottom->addWidget(NewDOE);
  bottom->addWidget(Office97Button1);
  bottom->addWidget(Office97Button2);
  bottom->addWidget(CloseButton);
  main->addLayout(bottom);
  resize(1000, 640);

  // ---- Wiring ---------------------------------------------------------------------------------
  auto clipboardAction = [this](const QString &caption, const char *name, QKeySequence key, void (TDoeForm::*handler)()) {
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    // The pop-up menu shows the key; the key itself belongs to the grid with the focus (below).
    a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  SelectAllMenuItem = clipboardAction(QStringLiteral("Избери цялата таблица"), "SelectAllMenuItem",
                                      QKeySequence(Qt::CTRL | Qt::Key_A), &TDoeForm::SelectAllMenuItemClick);
  CopyMenuItem = clipboardAction(QStringLiteral("Копирай в клипборда"), "CopyMenuItem", QKeySequence(Qt::CTRL | Qt::Key_C),
                                 &TDoeForm::CopyMenuItemClick);
  PasteMenuItem = clipboardAction(QStringLiteral("Нанеси от клипборда"), "PasteMenuItem",
                                  QKeySequence(Qt::CTRL | Qt::Key_V), &TDoeForm::PasteMenuItemClick);
  // Ctrl+A, Ctrl+C and Ctrl+V of a design grid act on it while it has the focus; elsewhere (the
  // Info text, the term lists, the fields) the keys keep their usual meaning.
  for (const auto &[viewport, grid] : gridViewports_) {
    auto *view = static_cast<QWidget *>(viewport->parent());
    for (QAction *item : {SelectAllMenuItem, CopyMenuItem, PasteMenuItem}) {
      auto *key = new QAction(view);
      key->setShortcut(item->shortcut());
      // With the widget context a key fires only while that very view has the focus. The same
      // three keys can therefore exist once per view without becoming ambiguous.
      key->setShortcutContext(Qt::WidgetShortcut);
      view->addAction(key);
      connect(key, &QAction::triggered, this, [this, g = grid, item] {
        PopupGrid = g;
        // Triggering the shared action keeps a single implementation for key and menu; PopupGrid,
        // set just before, tells it which grid is meant.
        item->trigger();
      });
    }
  }
  for (QTabWidget *pages : {AdvPageControl1, AdvPageControl2})
    connect(pages, &QTabWidget::currentChanged, this, [this] { PopupGrid = nullptr; });
  connect(Office97Button2, &QPushButton::clicked, this, &TDoeForm::NextClick);
  connect(Office97Button1, &QPushButton::clicked, this, &TDoeForm::BackClick);
  connect(NewDOE, &QPushButton::clicked, this, &TDoeForm::NewDOEClick);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(Office97Button7, &QPushButton::clicked, this, &TDoeForm::Button1Click);
  connect(clearPreview, &QPushButton::clicked, this, &TDoeForm::ClearPreviewClick);
  connect(shuffle, &QPushButton::clicked, this, &TDoeForm::RandomizeRowsClick);
  connect(transfer, &QPushButton::clicked, this, &TDoeForm::TransferClick);
  connect(ConvertToNatural, &QCheckBox::clicked, this, &TDoeForm::ConvertToNaturalClick);
  connect(ContourPlotButton, &QPushButton::clicked, this, &TDoeForm::ContourPlotButtonClick);
  connect(save, &QPushButton::clicked, this, [this] { SaveGridAs(Preview); });
  // idClicked comes from user clicks only, so the setChecked calls in Push do not lead back here.
  // Pull must run before W changes, or the edits still waiting in the widgets would be overwritten
  // by the Push that follows.
  connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) {
    if (syncing_) return;
    Pull();
    W.ChooseMethod(id);
    if (W.MethodHas("д-оптимален")) FillCoefs();
    Push();
    // A D-optimal design starts with its search settings in view.
    if (W.MethodHas("д-оптимален")) AdvPageControl2->setCurrentIndex(2);
  });
  connect(RadioGroup2, &QButtonGroup::idClicked, this, [this](int id) {
    if (syncing_) return;
    Pull();
    W.ChooseMixtureMethod(id);
    Push();
  });
  for (QCheckBox *box : {MixturesDOECheckBox1, MixturesDOECheckBox2})
    connect(box, &QCheckBox::clicked, this, [this](bool on) {
      if (syncing_) return;
      Pull();
      // Pull reads only the first of the two mixture boxes. After a click on the second one
      // W.Mixtures still holds the old value until this call sets it from the click; Push then
      // brings both boxes into line.
      W.SetMixtures(on);
      Push();
      AdvPageControl1->setCurrentIndex(static_cast<int>(W.Page));
      SetHelpPage(on ? "mixtures.htm" : "data-doe.htm");
    });
  // A changed count can make the chosen model terms meaningless, so FillCoefs rebuilds the offered
  // terms and empties the chosen ones. This also happens when the count is set by code outside a
  // Push, as CandidatesChanged and BoundsFromModelColumn do.
  for (QSpinBox *s : {nvars, nvarsmix, modelordermix, nrunsmix})
    connect(s, &QSpinBox::valueChanged, this, [this] {
      if (syncing_) return;
      Pull();
      W.VariableCountChanged();
      FillCoefs();
      Push();
    });
  connect(nruns, &QSpinBox::valueChanged, this, [this] {
    if (syncing_) return;
    Pull();
    W.RefreshRunCount();
    Push();
  });
  for (QSpinBox *s : {Cuberepetitions, CenterPoints, CenterPoints2, StarPointsRepetitions})
    connect(s, &QSpinBox::valueChanged, this, [this] {
      if (syncing_) return;
      Pull();
      W.FractionChanged(*this);
      Push();
    });
  connect(Fraction, &QComboBox::currentIndexChanged, this, [this] {
    // Push empties and refills this combo box, which changes its index several times. Without the
    // test each of those changes would start a new Pull from half-filled widgets.
    if (syncing_) return;
    Pull();
    W.FractionChanged(*this);
    Push();
  });
  connect(StarPointAlpha, &QLineEdit::editingFinished, this, [this] {
    // Text that is not a number is left alone in the field: W keeps its previous runs until a
    // readable value is entered.
    if (syncing_ || !IsNumber(S(StarPointAlpha->text()))) return;
    Pull();
    W.FractionChanged(*this);
    Push();
  });
  // Connected to clicked, which setChecked does not emit, so no test of syncing_ is needed here.
  // The same holds for the rotatable box below.
  connect(Blocking, &QCheckBox::clicked, this, [this](bool on) {
    Pull();
    W.SetBlocking(on);
    W.RefreshRunCount();
    Push();
  });
  connect(Rotatable, &QCheckBox::clicked, this, [this](bool on) {
    Pull();
    W.SetRotatable(on);
    W.RefreshRunCount();
    Push();
  });
  connect(CatalogueButton, &QPushButton::clicked, this, [this] {
    Pull();
    W.ApplyCatalogue(*this);
    Push();
  });
  // Only the tab's visibility changes at once; the chosen search is read when a build starts. Push
  // applies the same rule together with the test for the D-optimal method.
  connect(SearchMethod, &QButtonGroup::idClicked, this, [this](int id) { SetTabShown(AdvPageControl2, 4, id == 3); });
  // Copies the selected terms to the chosen list and skips those already there by an exact text
  // comparison, so repeated clicks leave no duplicates.
  auto chooseTerms = [this] {
    for (QListWidgetItem *item : ListBox2->selectedItems())
      if (ListBox3->findItems(item->text(), Qt::MatchExactly).isEmpty()) ListBox3->addItem(item->text());
  };
  connect(choose, &QPushButton::clicked, this, chooseTerms);
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, chooseTerms);
  // Deleting an item takes it out of its list widget. With no current item the pointer is null and
  // deleting it does nothing.
  connect(remove, &QPushButton::clicked, this, [this] { delete ListBox3->currentItem(); });
  connect(removeAll, &QPushButton::clicked, ListBox3, &QListWidget::clear);
  // The three table handlers call PullTables and not Pull: Pull would commit open cell editors and
  // rewrite the tables at once, while the editor that sent this change may still be closing.
  connect(LevelTable, &QTableWidget::itemChanged, this, [this] {
    if (syncing_) return;
    PullTables();
    W.LevelsEdited();
    PushTablesLater();
  });
  connect(NlevelTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
    if (syncing_) return;
    PullTables();
    W.LevelCountEdited(item->row());
    PushTablesLater();
  });
  connect(limits, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
    if (syncing_) return;
    PullTables();
    W.BoundsEdited(item->row());
    PushTablesLater();
  });
  connect(AdvPageControl3, &QTabWidget::currentChanged, this, [this] { RedrawPreviewChart(); });
  connect(AdvPageControl1, &QTabWidget::tabBarClicked, this, [this](int index) {
    // A click on a tab is a page change: the page left is validated first.
    if (index < 0 || index == AdvPageControl1->currentIndex()) return;
    Pull();
    if (!W.LeavePage(W.Page, *this)) {
      // The tab bar emits tabBarClicked first and switches the page afterwards. Setting the old
      // page directly would be undone by that switch, so it is queued to run behind it.
      QMetaObject::invokeMethod(this, [this] { AdvPageControl1->setCurrentIndex(static_cast<int>(W.Page)); },
                                Qt::QueuedConnection);
      return;
    }
    // W.Page is the page that counts: it is changed only after the old page has agreed to be left,
    // and the Push below makes the tab control follow it.
    W.Page = static_cast<TDoePage>(index);
    W.EnterPage(W.Page);
    Push();
  });
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TDoeForm::Timer1Timer);
  limits->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(limits, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    QMenu menu(this);
    BoundsMenuPopup(menu);
    menu.exec(limits->viewport()->mapToGlobal(pos));
  });
  // Runs last, since it resets W and then pushes it into the widgets, nearly all of which must
  // exist by now.
  NewDOEClick();
}

// Members are destroyed before the base class deletes the child widgets. Left to that order, the
// views would still be alive when their grids are gone. A deleted view removes itself from its
// parent, so it is not deleted a second time.
TDoeForm::~TDoeForm() {
  // The grid views read their grids while they go (a visible window is hidden first): they go
  // before the grids, which are members of this class.
  hide();
  for (oxgrid::GridView *v : {previewsg1, InitialDesignView, AdvStringGrid1, AdvStringGrid2, CandidatePointsView, SimplexEdgesView})
    delete v;
}

void TDoeForm::showEvent(QShowEvent *event) {
  SetHelpPage("data-doe.htm");
  QDialog::showEvent(event);
}

void TDoeForm::SetHelpPage(const char *page) {
  if (IShellHost *host = ShellHost()) host->SetHelpPage(QString::fromLatin1(page));
}

void TDoeForm::ClearStatusFields() {
  for (QLabel *l : {CurrentVariance, CurrentDet, NrOfRuns, NExch}) l->clear();
}

// Only takes note of what was clicked. The event is passed on to the base class, so the grids and
// charts still handle it as usual.
bool TDoeForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress)
    for (const auto &[viewport, grid] : gridViewports_)
      if (viewport == watched) PopupGrid = grid;
  if (event->type() == QEvent::MouseButtonRelease &&
      (watched == RChart1 || watched == RChart2 || watched == Rot3D1))
    LastChart = static_cast<QWidget *>(watched);
  return QDialog::eventFilter(watched, event);
}

// SearchEvaluations is set only while a D-optimal search runs; a tick without it does nothing. The
// text may pass 100 while the bar may not: 1200 evaluations of 1000 show 120 % with the bar full.
void TDoeForm::Timer1Timer() {
  if (!SearchEvaluations) return;
  const int evaluations = SearchEvaluations();
  const int maximum = std::max(1, AdvProgress1->maximum());
  Label16->setText(Q(vcl::Format("%5.5g %%", evaluations * 100.0 / maximum)));
  AdvProgress1->setValue(std::min(evaluations, maximum));
}

QImage TDoeForm::ChartImage(QWidget *chart) const {
  // At least one pixel each way, because an image of zero size is null and cannot be painted on.
  QImage image(chart->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The 3-D chart is drawn by its model at the size of the image. The two other charts go through
  // the ordinary widget painting, and they fill their own background with white.
  if (chart == Rot3D1) Rot3D1->Model().Render(painter, image.size());
  else chart->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void TDoeForm::RChartCopyClick() {
  if (!LastChart) return;
  QApplication::clipboard()->setImage(ChartImage(LastChart));
}

// Fills the menu with one entry for each table column whose descriptor contains ";m". Without a
// host or a current data window only the disabled caption and the separator are left.
void TDoeForm::BoundsMenuPopup(QMenu &menu) {
  menu.addAction(QStringLiteral("Вземи граници от :"))->setEnabled(false);
  menu.addSeparator();
  IShellHost *host = ShellHost();
  IDataWriteTarget *target = host ? host->CurrentDataWindow() : nullptr;
  if (!target) return;
  const ox::TDataTable &table = target->Table();
  const oxgrid::GridData &grid = table.Odata;
  for (int c = grid.FixedCols(); c < grid.ColCount(); ++c) {
    if (table.Descriptor(c).find(";m") == std::string::npos) continue;
    // The column number is added so that columns with the same heading can be told apart: column 7
    // headed Y appears as "Y(:-7-:)".
    const QString caption = Q(grid.Cell(c, grid.FixedRows() - 1)) + QStringLiteral("(:-%1-:)").arg(c);
    menu.addAction(caption, this, [this, c] { BoundsFromModelColumn(c); });
  }
}

// Takes the variable count, the names and the bounds from a model column. It returns false when
// there is no data window, when the model cannot be read or lacks bounds, and when its count does
// not fit the spin box; the settings of the design stay as they were in those cases.
bool TDoeForm::BoundsFromModelColumn(int col) {
  IShellHost *host = ShellHost();
  IDataWriteTarget *target = host ? host->CurrentDataWindow() : nullptr;
  if (!target) return false;
  ox::TTableModelGrid grid(target->Table());
  // The model is read as every window reads it; no data are loaded and no kriging model is tuned.
  TModelParseContext ctx = WindowParseContext();
  ctx.LoadModelData = false;
  bool error = false;
  Tinput_structure model;
  const TModelMessages messages = ParseWindowModelColumn(ctx, col, grid, error, model);
  for (const auto *list : {&messages.Refusals, &messages.Notices})
    for (const auto &m : *list) ShowMessage(Q(m));
  const int n = model.NVars;
  // The model's vectors are used from index 1, with element 0 left aside. Bounds for n variables
  // therefore need a size of at least n + 1, and anything shorter is refused before the loops
  // below index it.
  if (error || n < 1 || static_cast<int>(model.LVars.size()) <= n || static_cast<int>(model.UVars.size()) <= n) return false;
  // The two modes have different limits, 3 to 20 with mixtures and 2 to 15 without. A model of two
  // variables is therefore accepted in the ordinary mode and refused with mixtures.
  QSpinBox *count = W.Mixtures ? nvarsmix : nvars;
  if (n < count->minimum() || n > count->maximum()) {
    ShowMessage(QStringLiteral("Броят на променливите на модела (%1) е извън допустимите граници.").arg(n));
    return false;
  }
  // The count goes first, because its handler rewrites W and the tables for the new size. Names
  // and bounds stored before it could be overwritten. When the count is already n no signal is
  // sent and the handler does not run.
  count->setValue(n); // the variable-count handler
  Pull();
  W.DesignVarNames.resize(n + 1);
  W.LVars.resize(n + 1);
  W.UVars.resize(n + 1);
  for (int i = 1; i <= n; ++i) {
    if (i < static_cast<int>(model.VarNames.size()) && !model.VarNames[i].empty()) W.DesignVarNames[i] = model.VarNames[i];
    W.LVars[i] = model.LVars[i];
    W.UVars[i] = model.UVars[i];
  }
  // The levels move with the bounds, so that the next design lies within the model's region;
  // the model's bounds stand as given (a level rounded a hair outside widens none).
  W.LevelsFollowBounds();
  for (int i = 1; i <= n; ++i) {
    W.LVars[i] = model.LVars[i];
    W.UVars[i] = model.UVars[i];
  }
  W.ShowLimits();
  W.ReadLimits();
  Push();
  return true;
}

// ---- State mirroring ---------------------------------------------------------------------------

void TDoeForm::Pull() {
  // A cell still in edit (a page tab or a shortcut leaves the focus in it) counts as typed; the
  // tables then show what that edit led to before they are read.
  bool committed = false;
  // The call stands on the left of the "or" so that it runs for all three tables. The other way
  // round, the first committed editor would leave the later ones open and unread.
  for (QTableWidget *t : {LevelTable, NlevelTable, limits}) committed = CommitCellEditor(t) || committed;
  if (committed) PushTables();
  // With no button checked the id is -1; it is raised to 0 so that W always gets a usable index.
  W.MethodIndex = std::max(0, RadioGroup1->checkedId());
  W.MixtureMethodIndex = std::max(0, RadioGroup2->checkedId());
  W.Mixtures = MixturesDOECheckBox1->isChecked();
  W.NVars = nvars->value();
  W.NRuns = nruns->value();
  W.NVarsMix = nvarsmix->value();
  W.ModelOrderMix = modelordermix->value();
  W.NRunsMix = nrunsmix->value();
  W.AddCentralDesign = AddCentralDesign->isChecked();
  W.Rotatable = Rotatable->isChecked();
  W.Blocking = Blocking->isChecked();
  W.CubeRepetitions = Cuberepetitions->value();
  W.CenterPoints = CenterPoints->value();
  W.CenterPoints2 = CenterPoints2->value();
  W.StarRepetitions = StarPointsRepetitions->value();
  W.StarPointAlpha = S(StarPointAlpha->text());
  // An empty combo box reports -1, which becomes 0 here for the same reason.
  W.FractionIndex = std::max(0, Fraction->currentIndex());
  // Comes last because the number of rows to read is asked from W, which must already know the new
  // counts and the mixture setting.
  PullTables();
}

// Reads the three tables into W as text, with 0-based rows, and does not judge the contents. Rows
// the tables do not have yet, after the count has grown, stay empty in W.
void TDoeForm::PullTables() {
  const int n = W.VariableCount();
  W.LevelCells.assign(n, TStringsVector());
  W.LevelCountCells.assign(n, std::string());
  W.BoundCells.assign(n, TStringsVector(2));
  for (int i = 0; i < n && i < LevelTable->rowCount(); ++i) {
    for (int k = 0; k < MaxDoeLevels; ++k) W.LevelCells[i].push_back(CellText(LevelTable, i, k));
    while (!W.LevelCells[i].empty() && W.LevelCells[i].back().empty()) W.LevelCells[i].pop_back();
  }
  for (int i = 0; i < n && i < NlevelTable->rowCount(); ++i) W.LevelCountCells[i] = CellText(NlevelTable, i, 0);
  for (int i = 0; i < n && i < limits->rowCount(); ++i)
    W.BoundCells[i] = {CellText(limits, i, 0), CellText(limits, i, 1)};
}

void TDoeForm::PushTablesLater() {
  // The cell editor that sent the change closes first; the tables are then written anew.
  QMetaObject::invokeMethod(this, [this] { PushTables(); }, Qt::QueuedConnection);
}

void TDoeForm::PushTables() {
  // The old value is put back at the end, since Push calls this with syncing_ already set and
  // still has widgets to write afterwards.
  const bool was = syncing_;
  syncing_ = true;
  const int n = W.VariableCount();
  QStringList names;
  // DesignVarNames is used from index 1, so table row 0 takes name 1. A missing name gives an
  // empty row heading.
  for (int i = 1; i <= n; ++i) names << Q(i < static_cast<int>(W.DesignVarNames.size()) ? W.DesignVarNames[i] : "");
  // The cells are rewritten in place, not cleared: the user goes on typing from the cell the
  // keyboard moved to after the edit that led here. A cell editor open there (the one Tab opened)
  // gets its text back from the view whenever its cell is written, which moves its cursor: its
  // selection and cursor are put back.
  struct OpenEditor {
    QLineEdit *editor;
    QString text;
    int start, length, cursor;
  };
  std::vector<OpenEditor> editors;
  for (QTableWidget *t : {LevelTable, NlevelTable, limits}) {
    t->setRowCount(n);
    t->setVerticalHeaderLabels(names);
    // The current cell has a line edit on it only while it is being edited; in all other cases the
    // cast gives null and there is nothing to remember.
    if (auto *e = qobject_cast<QLineEdit *>(t->indexWidget(t->currentIndex())))
      editors.push_back({e, e->text(), e->selectionStart(), static_cast<int>(e->selectedText().size()), e->cursorPosition()});
  }
  for (int i = 0; i < n; ++i) {
    const TStringsVector none;
    const TStringsVector &levels = i < static_cast<int>(W.LevelCells.size()) ? W.LevelCells[i] : none;
    for (int k = 0; k < MaxDoeLevels; ++k)
      SetCellText(LevelTable, i, k, k < static_cast<int>(levels.size()) ? levels[k] : std::string());
    SetCellText(NlevelTable, i, 0, i < static_cast<int>(W.LevelCountCells.size()) ? W.LevelCountCells[i] : std::string());
    // A row without both bounds in W is shown empty, which also prevents reading past the end of a
    // shorter vector.
    const bool bounds = i < static_cast<int>(W.BoundCells.size()) && W.BoundCells[i].size() >= 2;
    const bool bad = std::find(W.BadBoundRows.begin(), W.BadBoundRows.end(), i) != W.BadBoundRows.end();
    for (int c = 0; c < 2; ++c) {
      SetCellText(limits, i, c, bounds ? W.BoundCells[i][c] : std::string());
      // A cell without text has no item, and the colour needs one. It is created here so that a
      // missing bound can be marked as well.
      if (bad && !limits->item(i, c)) limits->setItem(i, c, new QTableWidgetItem);
      // Only a change is written: a cell in edit that is written gets its editor's text reset.
      if (QTableWidgetItem *item = limits->item(i, c)) {
        // A valid background means the cell was marked earlier, as nothing else here colours this
        // table. Removing the mark stores an empty value, which gives the cell back its default
        // look.
        const bool red = item->data(Qt::BackgroundRole).isValid();
        if (bad && !red) item->setBackground(Qt::red);
        else if (!bad && red) item->setData(Qt::BackgroundRole, QVariant());
      }
    }
  }
  // An editor whose cell got a new text shows it whole and selected, as a new editor does.
  for (const OpenEditor &e : editors) {
    if (e.editor->text() != e.text) e.editor->selectAll();
    else if (e.length > 0) e.editor->setSelection(e.start, e.length);
    else e.editor->setCursorPosition(e.cursor);
  }
  const bool fraction = W.MethodHas("дробна");
  NlevelTable->setHorizontalHeaderLabels({fraction ? (W.GetFraction() > 0 ? QStringLiteral("Брой нива (ДР)")
                                                                           : QStringLiteral("Брой нива (ПФЕ)"))
                                                   : QStringLiteral("Брой нива")});
  // For this method the levels cannot be edited, only the bounds, so both level tables are
  // disabled while the limits table stays open.
  const bool lptau = W.MethodHas("lptau");
  LevelTable->setEnabled(!lptau);
  NlevelTable->setEnabled(!lptau);
  LevelTable->setVisible(!W.Mixtures);
  NlevelTable->setVisible(!W.Mixtures);
  if (W.Mixtures) RichEdit1->clear();
  else if (lptau)
    RichEdit1->setPlainText(QStringLiteral("Избраният метод не поддържа дискретни променливи.\nМожете да променяте горната "
                                           "и долната граници за изменение на факторите"));
  else
    RichEdit1->setPlainText(QStringLiteral(
        "Въведете нивата за всяка от променливите в таблицата отляво. Ако те са равномерно разпределени между долната и\n"
        "горната граница, можете да въвдете само броят им в таблицата отдясно.\n"
        "При композиционните и ротатабелните планове, въведете нивата само за кубичната част (ПФЕ и ДР).\n"
        "Централните и звездните точки ще бъдат добавени автоматично."));
  syncing_ = was;
}

void TDoeForm::Push() {
  // The setters below emit the same signals as the user does, and the handlers leave early while
  // this flag is set. Unlike PushTables, this method ends with the flag cleared whatever it was
  // before, so it should not be called in the middle of another guarded block.
  syncing_ = true;
  // An index without a button gives null and leaves the group as it is.
  if (QAbstractButton *b = RadioGroup1->button(W.MethodIndex)) b->setChecked(true);
  if (QAbstractButton *b = RadioGroup2->button(W.MixtureMethodIndex)) b->setChecked(true);
  MixturesDOECheckBox1->setChecked(W.Mixtures);
  MixturesDOECheckBox2->setChecked(W.Mixtures);
  nvars->setValue(W.NVars);
  nruns->setValue(W.NRuns);
  nvarsmix->setValue(W.NVarsMix);
  modelordermix->setValue(W.ModelOrderMix);
  nrunsmix->setValue(W.NRunsMix);
  Rotatable->setChecked(W.Rotatable);
  Blocking->setChecked(W.Blocking);
  Cuberepetitions->setValue(W.CubeRepetitions);
  CenterPoints->setValue(W.CenterPoints);
  CenterPoints2->setValue(W.CenterPoints2);
  StarPointsRepetitions->setValue(W.StarRepetitions);
  StarPointAlpha->setText(Q(W.StarPointAlpha));
  // The list of fractions depends on the other settings and is built anew on each call. The index
  // is set after the items, because a combo box without items cannot take one.
  Fraction->clear();
  for (const auto &item : W.FractionItems) Fraction->addItem(Q(item));
  Fraction->setCurrentIndex(W.FractionIndex);
  Label15->setText(QString::number(W.ExpectedRuns));
  Label25->setText(QString::number(W.DistinctRuns));
  const bool factorial = W.MethodHas("дробна");
  countsLayout_->setRowVisible(Label25, factorial); // the caption goes with the value
  // The parent is the group box around all the factorial parameters, so the whole group is shown
  // or hidden and not the combo box alone.
  Fraction->parentWidget()->setVisible(factorial);
  // The second centre-point block exists only with blocking; the first is then named as such.
  dffLayout_->setRowVisible(CenterPoints2, W.Blocking);
  if (auto *label = qobject_cast<QLabel *>(dffLayout_->labelForField(CenterPoints)))
    label->setText(W.Blocking ? QStringLiteral("Централни точки (1ви блок)") : QStringLiteral("Централни точки"));
  CatalogueButton->setVisible(W.Rotatable || W.Blocking);
  const bool centroid = W.MethodHas("centroid:"), extvert = W.MethodHas("extvert:"), randmix = W.MethodHas("randmix:");
  modelordermix->setEnabled(!centroid && !extvert && !randmix);
  mixLayout_->setRowVisible(modelordermix, !extvert && !randmix);
  mixLayout_->setRowVisible(nrunsmix, randmix);
  // The vertices grid makes room for nothing else: it is hidden for the two methods that work from
  // the bounds, where the widget leaves an empty area in the layout.
  simplexPage_->setVisible(!extvert && !randmix);
  AddCentralDesign->setVisible(W.MethodHas("scheffe:"));
  SetTabShown(AdvPageControl2, 3, W.MethodHas("кръстосан"));
  SetTabShown(AdvPageControl2, 2, W.MethodHas("д-оптимален"));
  // Both conditions are needed, since the candidate search can still be the checked button from an
  // earlier D-optimal choice when another method is selected.
  SetTabShown(AdvPageControl2, 4, W.MethodHas("д-оптимален") && SearchMethod->checkedId() == 3);
  if (W.MethodHas("кръстосан")) AdvPageControl2->setCurrentIndex(3);
  PushTables();
  // The grid is rewritten only when W has computed new vertices. Without the revision number each
  // Push would replace vertices that the user has typed, pasted or loaded.
  if (W.SimplexRevision != shownSimplexRevision_) {
    // The vertices of the constrained region, recomputed from the bounds.
    shownSimplexRevision_ = W.SimplexRevision;
    oxgrid::ClearGrid(SimplexEdges);
    SimplexEdges.SetColCount(5);
    SimplexEdges.SetRowCount(5);
    // Skips the unused element 0 of the names. The minimum keeps the start inside the vector when
    // it is empty.
    TStringsVector names(W.DesignVarNames.begin() + std::min<size_t>(1, W.DesignVarNames.size()), W.DesignVarNames.end());
    WriteDesign(W.SimplexVertices, names, SimplexEdges);
    SimplexEdgesView->Model()->Reset();
  }
  UpdatePages();
  syncing_ = false;
}

void TDoeForm::UpdatePages() {
  if (W.Page != TDoePage::Contours && VariancePlot) CloseVariancePlot();
  SetTabShown(AdvPageControl3, 1, W.VariableCount() >= 2);
  SetTabShown(AdvPageControl3, 2, W.VariableCount() >= 3);
  for (int i = 0; i < DoePageCount; ++i) SetTabShown(AdvPageControl1, i, W.PageVisible(static_cast<TDoePage>(i)));
  // Set after the visibility loop, because hiding the current tab makes the control move to
  // another one by itself.
  AdvPageControl1->setCurrentIndex(static_cast<int>(W.Page));
  Office97Button2->setVisible(static_cast<int>(W.Page) < DoePageCount - 1);
  // The back button is shown only if some page before the current one is visible. On the first
  // visible page there is nowhere to go back to, even when its index is not 0.
  bool earlier = false;
  for (int i = 0; i < static_cast<int>(W.Page); ++i) earlier = earlier || W.PageVisible(static_cast<TDoePage>(i));
  Office97Button1->setVisible(earlier);
  // For a fractional design the text on this page is replaced by the description of the fraction
  // each time the page is updated.
  if (W.Page == TDoePage::Info && W.MethodHas("дробна") && W.GetFraction() > 0)
    InfoRE->setPlainText(Q(W.FractionInfoText()));
}

namespace {
// Widens the columns of a design grid so that its numbers show whole (the longest text of the
// first rows of each column decides; the columns never narrow).
void FitColumnWidths(oxgrid::GridData &grid, const QFontMetrics &metrics) {
  constexpr int kRowsLooked = 2000;
  int lastCol = -1, lastRow = -1;
  oxgrid::GetGridUsedRange(grid, lastCol, lastRow);
  for (int c = 0; c <= lastCol && c < grid.ColCount(); ++c) {
    std::string longest;
    for (int r = 0; r <= lastRow && r < kRowsLooked; ++r) {
      // The longest text is picked by its length and only that one is measured, which avoids
      // measuring thousands of cells. The limit on the rows looked at bounds the work for very
      // long designs.
      const std::string_view text = grid.CellView(c, r);
      if (text.size() > longest.size()) longest = text;
    }
    const int width = metrics.horizontalAdvance(Q(longest)) + 14;
    if (width > grid.ColWidth(c)) grid.SetColWidth(c, width);
  }
}
} // namespace

// To be called after a grid has been changed directly. The widths are stored in the grid first,
// then the model is reset to read the new contents, and the layout is applied last so that it uses
// the new widths.
void TDoeForm::RefreshViews() {
  const std::pair<oxgrid::GridView *, oxgrid::GridData *> views[] = {
      {previewsg1, &Preview},       {InitialDesignView, &InitialDesign},     {AdvStringGrid1, &Plan1},
      {AdvStringGrid2, &Plan2},     {CandidatePointsView, &Candidates},      {SimplexEdgesView, &SimplexEdges}};
  for (const auto &[v, grid] : views) {
    FitColumnWidths(*grid, v->fontMetrics());
    v->Model()->Reset();
    v->ApplyLayout();
  }
  RedrawPreviewChart();
}

// Returns the marked columns by grid column number, which FillCoefs treats as variable numbers
// from 1. The first data row is enough to look at, because marking colours a column from top to
// bottom.
std::vector<int> TDoeForm::MarkedMixtureVariables() const {
  std::vector<int> marked;
  // The candidate grid decides if it has more rows than the initial design. Marks are written to
  // both grids by GridMenu, so the answer does not normally depend on which one is read.
  const oxgrid::GridData &grid = Candidates.RowCount() > InitialDesign.RowCount() ? Candidates : InitialDesign;
  for (int c = grid.FixedCols(); c < grid.ColCount(); ++c)
    if (grid.CellColor(c, grid.FixedRows()) == kMixtureColour) marked.push_back(c);
  return marked;
}

void TDoeForm::FillCoefs() {
  TStringsVector names;
  TDataVector excluded;
  // The marked variables are numbered from 1 and the list of excluded ones from 0: a mark in
  // column 3 excludes index 2.
  for (int v : MarkedMixtureVariables()) excluded.push_back(v - 1);
  ListModelTermNames(W.NVars, excluded, names);
  ListBox2->clear();
  for (const auto &n : names) ListBox2->addItem(Q(n));
  // The chosen terms are dropped together with the old list, as they may name variables that no
  // longer exist or are now excluded.
  ListBox3->clear();
}

// ---- Dialog services ---------------------------------------------------------------------------

void TDoeForm::Message(const std::string &text) { ShowMessage(Q(text)); }

std::string TDoeForm::Ask(const std::string &line1, const std::string &line2, const std::string &button1,
                          const std::string &button2) {
  return S(AskQuestion(windowTitle(), Q(line1), Q(line2), Q(button1), Q(button2)));
}

bool TDoeForm::AskWidenBounds() {
  // The answer comes back as the caption of the button pressed, and only the first caption
  // contains the word searched for. Whoever rewords the buttons must keep that word in the first
  // and out of the second. Any other result counts as a refusal, so the bounds stay as given.
  return Ask("Таблицата съдържа стойности, които са извън зададените граници.",
             "Желаете ли да разширите границите така, че тези стойности да попадат в границите?", "Да - разшири",
             "Не - използвай зададените")
             .find("разшири") != std::string::npos;
}

void TDoeForm::Started(int32_t maximum) {
  // The maximum is kept at 1 or more, because a progress bar with the range 0 to 0 turns into a
  // busy indicator without a position.
  AdvProgress1->setRange(0, std::max(1, maximum));
  AdvProgress1->show();
  Label35->clear();
  Label33->clear();
  AdvPanel6->show();
  SetCaptionState(QStringLiteral("Стоп"));
}
// The flag changes while Visited lets events through, when the click on the stop button reaches
// Button1Click. The search sees it the next time it asks.
bool TDoeForm::StopRequested() { return stopFlag_; }
void TDoeForm::Visited(int64_t visited, int32_t accepted, const std::string &shareText) {
  // The first combination and every 256th after it are shown, and pending events let through.
  if ((visited - 1) % 256 != 0) return;
  // The count is limited as a 64-bit number before it is cast, so a count beyond the range of an
  // int cannot turn into a negative position.
  AdvProgress1->setValue(static_cast<int>(std::min<int64_t>(visited, AdvProgress1->maximum())));
  Label35->setText(QString::number(accepted));
  Label33->setText(Q(shareText));
  QCoreApplication::processEvents();
}
void TDoeForm::Finished(bool) {
  AdvProgress1->hide();
  AdvPanel6->hide();
}

void TDoeForm::SetCaptionState(const QString &caption, bool enabled) {
  // The caption is more than a label: Button1Click compares it to decide whether a click starts or
  // stops something. The texts used here and there must stay identical.
  Office97Button7->setText(caption);
  Office97Button7->setEnabled(enabled);
}

// ---- Navigation and reset ----------------------------------------------------------------------

void TDoeForm::NewDOEClick() {
  // W is reset first, since the calls below read their counts and names from it. Each grid is
  // emptied and brought back to its starting size.
  W.Reset();
  for (oxgrid::GridData *g : {&InitialDesign, &SimplexEdges, &Plan1, &Plan2}) {
    oxgrid::ClearGrid(*g);
    g->SetColCount(5);
    g->SetRowCount(5);
  }
  for (QLineEdit *e : {InitialFileName, Plan1FileName, Plan2FileName}) e->clear();
  SearchMethod->button(0)->setChecked(true);
  GenMethod->button(0)->setChecked(true);
  Exchange->setChecked(false);
  MaxExchanges->setValue(20);
  ExchangeRows->setValue(1);
  ClearPreviewClick();
  FillCoefs();
  // Pushes the fresh state. The order matters for the check lists below, which are filled from the
  // names in W, and for the final refresh, which draws the charts from those checks.
  Push();
  // A new design starts with the model structure in view, whatever sub-page was last shown.
  AdvPageControl2->setCurrentIndex(0);
  FillVariableChecks();
  RefreshViews();
}

void TDoeForm::NextClick() {
  Pull();
  // W decides whether the page may be left and shows its questions through this object. Push then
  // displays whatever page W ended on, the same one if it refused.
  W.Next(*this);
  Push();
}

void TDoeForm::BackClick() {
  Pull();
  W.Back(*this);
  Push();
}

// ---- Build ---------------------------------------------------------------------------------------

void TDoeForm::ShowPreviewRows(const TDataMatrix &rows, int firstRow, const std::vector<char> *protectedRows) {
  // Writes the rows as text from firstRow on and colours the protected ones. The grid only grows
  // here: with firstRow 2 and 8 rows it gets at least 11 rows, the last of them spare. Cells below
  // the new rows are not emptied, so a caller replacing a longer design clears the grid first.
  const int fixedCols = Preview.FixedCols();
  const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  Preview.BeginUpdate();
  if (Preview.RowCount() < firstRow + static_cast<int>(rows.size()) + 1)
    Preview.SetRowCount(firstRow + static_cast<int>(rows.size()) + 1);
  if (Preview.ColCount() < fixedCols + width) Preview.SetColCount(fixedCols + width);
  for (size_t r = 0; r < rows.size(); ++r) {
    const int row = firstRow + static_cast<int>(r);
    for (int c = 0; c < width; ++c) {
      Preview.SetCell(fixedCols + c, row, vcl::FloatToStr(rows[r][c]));
      // The colour is written for each cell, white included, so that a mark left by an earlier
      // design does not stay on a row that is no longer protected.
      Preview.SetCellColor(fixedCols + c, row,
                           protectedRows && r < protectedRows->size() && (*protectedRows)[r] ? kInitialRunColour
                                                                                             : oxgrid::kColorWhite);
    }
  }
  // Numbers the rows from 1 at the first data row, including rows that stood above firstRow, and
  // empties the number of rows beyond the last one.
  for (int r = Preview.FixedRows(); r < Preview.RowCount(); ++r)
    Preview.SetCell(0, r, r < firstRow + static_cast<int>(rows.size()) ? std::to_string(r - Preview.FixedRows() + 1) : "");
  Preview.EndUpdate();
}

TDoeForm::TBuilding::TBuilding(TDoeForm &form) : form_(&form) {
  // Building marks can be nested; the first one sets the property and the last one to go clears
  // it.
  if (form.building_++ == 0) form.setProperty("Busy", true);
}

TDoeForm::TBuilding::~TBuilding() {
  // A null pointer means the window no longer exists, and then nothing of it may be touched.
  // Otherwise only the outermost mark goes on to the closing step.
  if (!form_ || --form_->building_ > 0) return;
  form_->setProperty("Busy", false);
  // Reads the request and clears it in one step, so a close asked for during this build cannot act
  // again after the next one.
  if (!std::exchange(form_->closeAfterBuild_, false)) return;
  // From the event loop, once the command that started the build has returned.
  QTimer::singleShot(0, form_.data(), [form = form_] {
    if (form && form->building_ == 0) form->reject();
  });
}

void TDoeForm::reject() {
  // A close while a design is built (the window's close button, Esc, the program's close) stops
  // the build; the window closes once it has returned.
  if (building_ > 0) {
    // Both flags are set since either phase may be running, the search for runs or the exchange
    // after it.
    stopFlag_ = exchangeStop_ = true;
    closeAfterBuild_ = true;
    Timer1->stop();
    return;
  }
  QDialog::reject();
}

void TDoeForm::Button1Click() {
  const QString caption = Office97Button7->text();
  // The button's caption tells which state the build is in. A click during a build arrives through
  // the event processing inside it, so this branch only raises a flag and returns; the build
  // itself then ends in its own time. The button is disabled meanwhile, so one request is enough.
  if (caption == QStringLiteral("Стоп") || caption == QStringLiteral("Спри размяната")) {
    if (caption == QStringLiteral("Стоп")) stopFlag_ = true;
    else exchangeStop_ = true;
    SetCaptionState(QStringLiteral("Спирам ..."), false);
    if (stopFlag_) Timer1->stop();
    AdvProgress1->setValue(0);
    Label16->clear();
    return;
  }
  Pull();
  ClearStatusFields();
  // Bounds are read and checked before anything is cleared, so a mistake in them leaves the
  // previous design in the preview.
  W.ReadLimits();
  if (!W.BoundsProblem().empty()) {
    PushTables();
    for (int r : W.BadBoundRows)
      for (int c = 0; c < 2; ++c) {
        SetCellText(limits, r, c, W.BoundCells[r][c]);
        if (!limits->item(r, c)) limits->setItem(r, c, new QTableWidgetItem);
        limits->item(r, c)->setBackground(Qt::red);
      }
    ShowMessage(Q(W.BoundsProblem()));
    return;
  }
  W.ReadLevelTable();
  W.ReadLevelCounts();
  // Cleared only once the input has passed, right before the work begins. A flag left over from a
  // stopped build would end the new one immediately.
  stopFlag_ = false;
  // The build lets events through: the window computes until it has returned (a close asked
  // meanwhile stops it and is made afterwards, reject; the program's close stops it too).
  const TBuilding building(*this);
  // The tick lists follow the current names and count, and the ticks go back to the first
  // variables.
  FillVariableChecks();
  // This method goes its own way before the preview is cleared, because the runs already there
  // serve as its starting design.
  if (W.MethodHas("dopt:")) {
    BuildDoptimal();
    return;
  }
  const bool crossed = W.MethodHas("cross:");
  oxgrid::ClearGrid(Preview);
  Preview.SetColCount(5);
  Preview.SetRowCount(5);
  int lastCol = -1, lastRow = -1;
  oxgrid::GetGridUsedRange(InitialDesign, lastCol, lastRow);
  // An empty initial design gives -1 for both ends and nothing is copied. Otherwise its runs are
  // placed at the top of the preview, and the runs built later are added below them.
  if (lastCol >= InitialDesign.FixedCols() && lastRow >= InitialDesign.FixedRows())
    oxgrid::CopyGridBlock(InitialDesign, InitialDesign.FixedCols(), InitialDesign.FixedRows(), lastCol, lastRow,
                          Preview.FixedCols(), Preview.FixedRows(), Preview);
  int n = W.VariableCount();
  QString message;
  if (crossed) {
    CrossDesign(Plan1, Plan2, Preview);
    // The counts become those of the design built: its variables and runs (the cells marked not
    // to be used are not in it). The new variable count runs its handler, as a typed one does.
    int columns = 0, runs = 0;
    DesignGridSize(Preview, columns, runs);
    if (columns > 0) {
      // The count for the settings is held within the range of the spin box, while n keeps the
      // real number of columns so that all of them get headings. A crossed design of 18 columns
      // sets 15 variables and still names 18.
      W.NVars = std::clamp(columns, nvars->minimum(), nvars->maximum());
      W.NRuns = std::clamp(runs, nruns->minimum(), nruns->maximum());
      W.VariableCountChanged();
      FillCoefs();
      n = columns;
    }
  } else {
    TDoeBuildInput in;
    in.Method = W.FactorialMethod();
    in.MixtureMethod = W.MixtureMethod();
    in.Mixture = W.Mixtures;
    in.N = n;
    in.R = W.Mixtures ? 1000000 : W.NRuns;
    // The bounds and names in W start at index 1, those of the build input at 0, so the loop
    // appends them in order.
    for (int i = 1; i <= n; ++i) {
      in.Lower.push_back(W.LVars[i]);
      in.Upper.push_back(W.UVars[i]);
      in.Names.push_back(i < static_cast<int>(W.DesignVarNames.size()) ? W.DesignVarNames[i] : std::string());
    }
    in.Levels = W.VarLevels;
    in.LevelCounts = W.VarLevelCounts;
    in.Fraction = W.GetFraction();
    in.CubeRepetitions = W.CubeRepetitions;
    in.CenterPoints = W.CenterPoints;
    in.CenterPoints2 = W.CenterPoints2;
    in.StarRepetitions = W.StarRepetitions;
    in.Alpha = static_cast<double>(StrToFloatAny(W.StarPointAlpha));
    in.Blocking = W.Blocking;
    in.Rotatable = W.Rotatable;
    in.ModelOrderMix = W.ModelOrderMix;
    // The box is offered for the simplex lattice only (whatever page is on show now).
    in.AddCentralDesign = W.MethodHas("scheffe:") && W.AddCentralDesign;
    in.NRunsMix = W.NRunsMix;
    in.InstallDir = InstallDir;
    in.Owner = this;
    // Besides answering the question, this lets pending events through. The click on the stop
    // button can only be received in that way, so the builder has to keep asking during long work.
    in.StopRequested = [this] {
      QCoreApplication::processEvents();
      return stopFlag_;
    };
    in.Accepted = [this](int accepted) {
      AdvProgress1->show();
      // The bar counts accepted runs against the number asked for, again with a maximum of at
      // least 1.
      AdvProgress1->setRange(0, std::max(1, W.NRunsMix));
      AdvProgress1->setValue(accepted);
    };
    SetCaptionState(QStringLiteral("Стоп"));
    const TDoeBuildOutput out = BuildDesignRows(in);
    AdvProgress1->hide();
    if (!out.Message.empty()) message = Q(out.Message);
    int c = -1, r = -1;
    oxgrid::GetGridUsedRange(Preview, c, r);
    // The new rows start below the copied initial runs. An empty preview reports -1 as its last
    // row, and the maximum then moves the start to the first data row.
    ShowPreviewRows(out.Rows, std::max(r + 1, Preview.FixedRows()), nullptr);
  }
  for (int r = Preview.FixedRows(); r < Preview.RowCount(); ++r)
    if (!Preview.Cell(Preview.FixedCols(), r).empty()) Preview.SetCell(0, r, std::to_string(r - Preview.FixedRows() + 1));
  // The names go into the last heading row, variable i into column i. A variable without a name in
  // W is called by its number, such as x3.
  for (int i = 1; i <= n; ++i)
    if (Preview.ColCount() > i)
      Preview.SetCell(i, Preview.FixedRows() - 1, i < static_cast<int>(W.DesignVarNames.size()) ? W.DesignVarNames[i] : "x" + std::to_string(i));
  StartRunCount = 0;
  SetCaptionState(QStringLiteral("Старт"));
  ConvertToNatural->setVisible(W.Mixtures && !W.SimplexVertices.empty());
  // The page is switched only after this Push, so the tables and counts are settled before the
  // preview comes into view.
  Push();
  // A crossed design may have changed the variable count after the lists were filled at the start,
  // so they are filled again.
  if (crossed) FillVariableChecks();
  W.Page = TDoePage::Preview;
  UpdatePages();
  RefreshViews();
  // Shown last, when the preview is already up to date behind the message.
  if (!message.isEmpty()) ShowMessage(message);
}

void TDoeForm::BuildDoptimal() {
  TStringsVector chosen;
  for (int i = 0; i < ListBox3->count(); ++i) chosen.push_back(S(ListBox3->item(i)->text()));
  TDoptProblem problem;
  problem.NVars = W.NVars;
  // Without chosen terms the matrix stays empty, and the rules checked further down decide what
  // that means for the build.
  if (!chosen.empty()) ParseTermIndexMatrix(chosen, problem.Terms);
  for (int i = 1; i <= W.NVars; ++i) {
    problem.Lower.push_back(W.LVars[i]);
    problem.Upper.push_back(W.UVars[i]);
  }
  problem.Levels = W.VarLevels;
  problem.Names.assign(W.DesignVarNames.begin() + std::min<size_t>(1, W.DesignVarNames.size()), W.DesignVarNames.end());
  problem.Search = static_cast<TDoptSearch>(std::max(0, SearchMethod->checkedId()));
  problem.Criterion = static_cast<TDoptCriterion>(std::max(0, GenMethod->checkedId()));
  // A new seed for each build, so two builds with the same settings can give different designs.
  problem.Seed = QRandomGenerator::global()->generate64();
  problem.Mixture = MarkedMixtureVariables();
  TDataMatrix candidates;
  TStringsVector names;
  std::string message;
  if (problem.Search == TDoptSearch::Candidates) ReadDesign(Candidates, candidates, names, message);
  problem.Candidates = candidates;
  // The initial design: the preview as it stands, or the "Начален план" grid when it is empty
  // (copied once a model is chosen). Its runs stay in the design, so the levels of its values
  // count for the terms the model can estimate; a preview that cannot be read is reported below.
  int c = -1, r = -1;
  oxgrid::GetGridUsedRange(Preview, c, r);
  if (r < Preview.FixedRows() && problem.Terms.size() >= 2) {
    oxgrid::GetGridUsedRange(InitialDesign, c, r);
    if (c >= InitialDesign.FixedCols() && r >= InitialDesign.FixedRows())
      oxgrid::CopyGridBlock(InitialDesign, InitialDesign.FixedCols(), InitialDesign.FixedRows(), c, r,
                            Preview.FixedCols(), Preview.FixedRows(), Preview);
  }
  // A first reading of the starting runs, only for the rules that judge whether the model can be
  // estimated. A failure is silent here and leaves the list empty; the second reading below
  // reports it.
  TDataMatrix startRuns;
  {
    TStringsVector startNames;
    std::string unread;
    if (!ReadDesign(Preview, startRuns, startNames, unread)) startRuns.clear();
  }
  const TDoptInit init = DoptimalInitRules(problem, static_cast<int>(candidates.size()), startRuns);
  for (const auto &m : init.Messages) ShowMessage(Q(m));
  if (!init.Ok) return;
  // The rules may replace the search asked for. The radio button is moved along with it, so the
  // form shows the search that is really used.
  problem.Search = init.Search;
  SearchMethod->button(static_cast<int>(init.Search))->setChecked(true);
  TDoptDesigner designer(problem);
  // Asked again, because the initial design may have been copied into the preview since the range
  // was last read.
  oxgrid::GetGridUsedRange(Preview, c, r);
  if (r >= Preview.FixedRows()) {
    TDataMatrix initial;
    if (!ReadDesign(Preview, initial, names, message)) {
      ShowMessage(Q(message));
      return;
    }
    // More columns than variables are let through, fewer are not: each variable needs a value in
    // the initial runs.
    if (static_cast<int>(initial[0].size()) < W.NVars) {
      ShowMessage(QStringLiteral("Броят на зададените променливи е по-голям от броя на колоните в дадената таблица"));
      return;
    }
    designer.AddRows(initial, true);
    // The runs already in the preview are kept whole; a build never ends above the maximum.
    if (static_cast<int>(initial.size()) > W.NRuns) {
      ShowMessage(QStringLiteral("Таблицата в раздела \"Преглед\" вече съдържа %1 опита, повече от максималния брой "
                                 "експерименти (%2). Изтрийте я или увеличете максималния брой.")
                      .arg(initial.size())
                      .arg(W.NRuns));
      return;
    }
    // Initial runs outside the bounds: asked once for the whole build; a widening holds for the
    // searches of this build only (the bounds table keeps its values).
    if (!RangesOverlapDesign(problem.Lower, problem.Upper, designer.Design) && AskWidenBounds()) {
      ClampRangesToDesign(problem.Lower, problem.Upper, designer.Design);
      // The first designer was made with the narrower bounds, so a second one is made from the
      // changed problem and given the same runs. This has to happen before the callbacks below are
      // set, as they would be lost with the object replaced.
      TDoptDesigner widened(problem);
      widened.AddRows(designer.Design, true);
      designer = std::move(widened);
    }
  }
  // Counts the runs that were there before the search; the figure is taken again from the
  // protected marks when the build has ended.
  StartRunCount = static_cast<int>(designer.Design.size());
  AdvProgress1->setRange(0, init.ProgressMaximum);
  AdvProgress1->show();
  designer.StopRequested = [this] { return stopFlag_; };
  designer.ProcessMessages = [] { QCoreApplication::processEvents(); };
  // The callback refers to a local object. It has to be cleared before this method returns, which
  // is done right after the run, or a later tick of the timer would read an object that no longer
  // exists.
  SearchEvaluations = [&designer] { return designer.Evaluations; };
  Timer1->start();
  TDoptRunOptions options;
  options.NRuns = W.NRuns;
  options.Exchange = Exchange->isChecked();
  options.MaxExchanges = MaxExchanges->value();
  options.ExchangeRows = ExchangeRows->value();
  // Cleared here and not with stopFlag_, so that a stop of an earlier exchange does not end this
  // one before its first cycle.
  exchangeStop_ = false;
  options.ExchangeStopRequested = [this] { return exchangeStop_; };
  options.CycleStarted = [this](int cycle) {
    NExch->setText(QString::number(cycle));
    // A disabled button means that a stop was already asked for. Its caption is then left alone,
    // since a new one would make the button clickable again.
    if (Office97Button7->isEnabled()) SetCaptionState(QStringLiteral("Спри размяната"));
  };
  // Runs after each step and shows the design as it grows. The designer is captured by reference
  // and must not be replaced while the run lasts.
  options.StepDone = [this, &designer, problem](const TDoptStepRecord &rec) {
    InfoRE->append(Q(rec.LogLine(problem.Criterion)));
    CurrentVariance->setText(Q(vcl::Format("%8.8g", rec.Variance)));
    // In the direct mode the step's criterion is shown in place of the determinant.
    CurrentDet->setText(Q(vcl::Format("%8.8g", problem.Criterion == TDoptCriterion::Direct ? rec.Criterion : rec.Determinant)));
    NrOfRuns->setText(QString::number(rec.N + 1));
    const int steps = static_cast<int>(designer.VarianceHistory.size());
    // Shows the last ten steps: with 25 values the range is 15 to 25, and with 6 values it starts
    // at 0. The colour tells the two criteria apart.
    RChart1->Plot(designer.VarianceHistory, std::max(0, steps - 10), steps,
                  problem.Criterion == TDoptCriterion::Direct ? QColor(Qt::blue) : QColor(Qt::red));
    ShowPreviewRows(designer.Design, Preview.FixedRows(), &designer.Protected);
    // Drawing the chart means reading the whole preview back into numbers, so it is done during
    // the search only while the 2-D tab is the one shown.
    if (AdvPageControl3->currentIndex() == 1) RedrawPreviewChart();
    QCoreApplication::processEvents();
  };
  SetCaptionState(QStringLiteral("Стоп"));
  const TDoptRunResult result = RunDoptimal(designer, options);
  // The timer is stopped before the callback is cleared, and both happen before anything else
  // touches the progress fields.
  Timer1->stop();
  SearchEvaluations = nullptr;
  AdvProgress1->hide();
  Label16->clear();
  // The final design, its initial runs first in their colour, with the variable names.
  oxgrid::ClearGrid(Preview);
  Preview.SetColCount(5);
  Preview.SetRowCount(5);
  ShowPreviewRows(designer.Design, Preview.FixedRows(), &designer.Protected);
  for (int i = 1; i <= W.NVars; ++i) Preview.SetCell(i, Preview.FixedRows() - 1, W.DesignVarNames[i]);
  // Counted from the marks and not from the position, so the figure is right wherever the exchange
  // has moved the protected runs.
  StartRunCount = static_cast<int>(std::count(designer.Protected.begin(), designer.Protected.end(), 1));
  if (!result.Failed && !designer.Design.empty()) {
    // The final design's own figures: after an exchange the last step's are not the design's.
    CurrentVariance->setText(Q(vcl::Format("%8.8g", result.FinalVariance)));
    CurrentDet->setText(Q(vcl::Format("%8.8g", result.FinalDeterminant)));
    NrOfRuns->setText(QString::number(result.FinalRuns));
  }
  ConvertToNatural->setVisible(W.Mixtures && !W.SimplexVertices.empty());
  SetCaptionState(QStringLiteral("Старт"));
  W.Page = TDoePage::Preview;
  UpdatePages();
  RefreshViews();
  if (!result.Message.empty()) ShowMessage(Q(result.Message));
}

// Fills both lists with the variable names and ticks the first two or three, the numbers at which
// RedrawPreviewChart draws something. With two variables the 3-D list has two ticks and its chart
// stays empty.
void TDoeForm::FillVariableChecks() {
  const bool was = syncing_;
  syncing_ = true;
  for (QListWidget *list : {VariablesCheckBox, VariablesCheckBox3d}) {
    const int first = list == VariablesCheckBox ? 2 : 3;
    list->clear();
    for (int i = 1; i <= W.VariableCount(); ++i) {
      auto *item = new QListWidgetItem(Q(i < static_cast<int>(W.DesignVarNames.size()) ? W.DesignVarNames[i]
                                                                                          : "x" + std::to_string(i)),
                                       list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(i <= first ? Qt::Checked : Qt::Unchecked);
    }
  }
  syncing_ = was;
}

namespace {
// The checked items of a variable list (0-based variable indices, in item order).
std::vector<int> CheckedVariables(const QListWidget *list) {
  std::vector<int> checked;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) checked.push_back(i);
  return checked;
}
} // namespace

// Rebuilds both charts from the preview's text, which makes the grid the single source for them.
// If it cannot be read, both charts are left empty without a message.
void TDoeForm::RedrawPreviewChart() {
  RChart2->Points.clear();
  RChart2->Blue.clear();
  RChart2->XCaption.clear();
  RChart2->YCaption.clear();
  TDataMatrix d;
  TStringsVector names;
  std::string message;
  if (!ReadDesign(Preview, d, names, message)) d.clear();
  // The initial runs of a D-optimal build keep their colour in the preview wherever the exchange
  // has put them; they are drawn blue.
  std::vector<char> blue(d.size(), 0);
  for (size_t i = 0; i < d.size(); ++i)
    blue[i] = Preview.CellColor(Preview.FixedCols(), Preview.FixedRows() + static_cast<int>(i)) == kInitialRunColour;
  const std::vector<int> two = CheckedVariables(VariablesCheckBox);
  // Exactly two ticks are needed, and both variables must have a column in the design. The lists
  // follow the settings, which can already ask for more variables than the design on show has.
  if (two.size() == 2 && !d.empty() && static_cast<int>(d[0].size()) > std::max(two[0], two[1])) {
    for (const auto &row : d) RChart2->Points.push_back({row[two[0]], row[two[1]]});
    RChart2->Blue = blue;
    RChart2->XCaption = VariablesCheckBox->item(two[0])->text();
    RChart2->YCaption = VariablesCheckBox->item(two[1])->text();
  }
  RChart2->update();

  // The 3-D cloud of the three checked variables, the initial runs blue.
  ox::chart::TRot3DModel &cloud = Rot3D1->Model();
  cloud.Clear();
  cloud.AutoScale = true;
  cloud.BoxStyle = ox::chart::TBoxStyle::None;
  cloud.FrameVisible = false;
  // The cube of the cloud fills about two thirds of the view's height.
  cloud.View.Magnification = std::max(1, Rot3D1->height()) / 700.0;
  cloud.View.Centre = QPointF(Rot3D1->width() / 2.0, Rot3D1->height() / 2.0);
  const std::vector<int> three = CheckedVariables(VariablesCheckBox3d);
  // The same rule as for the 2-D chart with three ticks; the largest index is compared with the
  // number of columns.
  if (three.size() == 3 && !d.empty() && static_cast<int>(d[0].size()) > *std::max_element(three.begin(), three.end())) {
    for (size_t i = 0; i < d.size(); ++i)
      cloud.MarkAt(d[i][three[0]], d[i][three[1]], d[i][three[2]], 9, blue[i] ? QColor(Qt::blue) : QColor(Qt::black));
    cloud.AxisX.Caption = VariablesCheckBox3d->item(three[0])->text();
    cloud.AxisY.Caption = VariablesCheckBox3d->item(three[1])->text();
    cloud.AxisZ.Caption = VariablesCheckBox3d->item(three[2])->text();
  }
  Rot3D1->update();
}

// ---- Grids, files and transfer ------------------------------------------------------------------

void TDoeForm::GridMenu(oxgrid::GridData &grid, int col, int row, const QPoint &globalPos) {
  QMenu menu(this);
  // Set before the menu opens, because the shared clipboard actions added below read it when they
  // are triggered.
  PopupGrid = &grid;
  if (col >= grid.FixedCols() && row >= grid.FixedRows()) grid.SetCurrentCell(col, row);
  for (QAction *a : {SelectAllMenuItem, CopyMenuItem, PasteMenuItem}) menu.addAction(a);
  menu.addAction(QStringLiteral("Запиши"), this, [this, &grid] { SaveGridAs(grid); });
  menu.addAction(QStringLiteral("Рандомизирай редовете"), this, [this, &grid] {
    ShuffleRuns(grid, QRandomGenerator::global()->generate());
    RefreshViews();
  });
  menu.addSeparator();
  const bool dataCell = col >= grid.FixedCols() && row >= grid.FixedRows();
  // The preview and the simplex vertices do not take part as sources of a crossed design, so their
  // rows and columns cannot be marked as unused.
  const bool inputGrid = &grid != &Preview && &grid != &SimplexEdges;
  QAction *column = menu.addAction(QStringLiteral("Не използвай колона %1").arg(col - grid.FixedCols() + 1));
  QAction *rowItem = menu.addAction(QStringLiteral("Не използвай ред %1").arg(row - grid.FixedRows() + 1));
  QAction *mixture = menu.addAction(QStringLiteral("Тази променлива е смесева"));
  for (QAction *a : {column, rowItem, mixture}) a->setCheckable(true);
  // A column counts as marked when more than three quarters of it has the colour, so a few cells
  // that differ do not matter: 4 red cells of 5 give 0.8 and a tick, 3 of 4 give 0.75 and none.
  column->setChecked(dataCell && ColumnColourShare(grid, col, oxgrid::kColorRed) > 0.75);
  rowItem->setChecked(dataCell && RowColourShare(grid, row, oxgrid::kColorRed) > 0.75);
  mixture->setChecked(dataCell && ColumnColourShare(grid, col, kMixtureColour) > 0.75);
  column->setEnabled(dataCell && inputGrid && W.MethodHas("cross:"));
  rowItem->setEnabled(column->isEnabled());
  mixture->setEnabled(dataCell && W.MethodHas("dopt:") && (&grid == &Candidates || &grid == &InitialDesign));
  // The flag handed over is the state after the click, so the same handler sets the mark and takes
  // it away.
  connect(column, &QAction::triggered, this, [this, &grid, col](bool on) {
    MarkColumnNotUsed(grid, col, on);
    RefreshViews();
  });
  connect(rowItem, &QAction::triggered, this, [this, &grid, row](bool on) {
    MarkRowNotUsed(grid, row, on);
    RefreshViews();
  });
  connect(mixture, &QAction::triggered, this, [this, &grid, col](bool on) {
    oxgrid::GridData &partner = &grid == &Candidates ? InitialDesign : Candidates;
    // The mark goes to the same column of the candidate grid and of the initial design, because
    // MarkedMixtureVariables reads just one of them. A grid without that column is passed over.
    for (oxgrid::GridData *g : {&grid, &partner})
      for (int r = g->FixedRows(); r < g->RowCount(); ++r)
        if (col < g->ColCount()) g->SetCellColor(col, r, on ? kMixtureColour : oxgrid::kColorWhite);
    // A mixture variable changes which terms are on offer, so the lists are rebuilt and the chosen
    // terms are cleared.
    FillCoefs();
    RefreshViews();
  });
  menu.exec(globalPos);
}

void TDoeForm::SelectAllMenuItemClick() {
  if (!PopupGrid) return;
  oxgrid::GridData &grid = *PopupGrid;
  int c = -1, r = -1;
  oxgrid::GetGridUsedRange(grid, c, r);
  // An empty grid has no data block to select, and the selection it had before is left as it is.
  if (c < grid.FixedCols() || r < grid.FixedRows()) return;
  // The view shows the block selected (and hands it back to the grid).
  for (const auto &[viewport, g] : gridViewports_)
    if (g == &grid)
      if (auto *view = qobject_cast<oxgrid::GridView *>(viewport->parent())) {
        const QModelIndex first = view->Model()->IndexOf(grid.FixedCols(), grid.FixedRows());
        const QModelIndex last = view->Model()->IndexOf(c, r);
        if (first.isValid() && last.isValid())
          view->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
      }
  // The selection is also stored in the grid itself, as the copy command takes the block from the
  // grid and not from the view.
  grid.SetSelection({grid.FixedCols(), grid.FixedRows(), c, r});
}

void TDoeForm::CopyMenuItemClick() {
  if (!PopupGrid) return;
  SelectAllMenuItemClick();
  int c = -1, r = -1;
  oxgrid::GetGridUsedRange(*PopupGrid, c, r);
  // The range is tested again because SelectAllMenuItemClick does not tell whether it selected
  // anything. Without the test an empty grid would copy an old selection.
  if (c >= PopupGrid->FixedCols() && r >= PopupGrid->FixedRows()) oxgrid::CopySelectionToClipboard(*PopupGrid);
}

void TDoeForm::PasteMenuItemClick() {
  if (!PopupGrid) return;
  oxgrid::PasteClipboardToGrid(*PopupGrid);
  // Pasted candidates can have another number of variables, and the settings have to follow before
  // the views are refreshed.
  if (PopupGrid == &Candidates) CandidatesChanged();
  RefreshViews();
}

void TDoeForm::CandidatesChanged() {
  int c = 0, r = 0;
  DesignGridSize(Candidates, c, r);
  if (c <= 0) return;
  // The limits are those of the variable-count box. With 1 column the count becomes 2, and with
  // more than 15 it stays at 15.
  nvars->setValue(std::clamp(c, 2, 15)); // the variable-count handler
  FollowCandidates(Candidates, InitialDesign);
}

void TDoeForm::ClearPreviewClick() {
  oxgrid::ClearGrid(Preview);
  Preview.SetColCount(5);
  Preview.SetRowCount(5);
  InfoRE->clear();
  ClearStatusFields();
  ConvertToNatural->hide();
  // The kept pseudocomponents belong to the design being cleared; left in place they could be
  // written back over a later one.
  pseudoDesign_.clear();
  StartRunCount = 0;
  RChart1->Plot({}, 0, 0, Qt::red);
  RefreshViews();
}

void TDoeForm::RandomizeRowsClick() {
  ShuffleRuns(Preview, QRandomGenerator::global()->generate());
  RefreshViews();
}

void TDoeForm::SaveGridAs(const oxgrid::GridData &grid) {
  // The save dialog opens with its second filter chosen.
  QString selected = QStringLiteral("OXL (*.oxl)");
  const QString name = QFileDialog::getSaveFileName(
      this, QString(), QString(), QStringLiteral("Разделени със запетая (*.csv);;OXL (*.oxl);;Табулиран (*.txt)"), &selected);
  if (name.isEmpty()) return;
  // The index names the format: 1 for comma separated, 2 for OXL and 3 for tab separated. It is
  // worked out from the start of the filter text, so the filter captions and these tests have to
  // change together.
  const int filterIndex = selected.startsWith(QStringLiteral("OXL")) ? 2 : selected.startsWith(QStringLiteral("Таб")) ? 3 : 1;
  // The dialog asked about the name typed; a file of the name written is replaced only when the
  // user agrees.
  const QString written = Q(DesignFileName(S(name), filterIndex));
  // The question is skipped when the written name equals the chosen one, since the save dialog has
  // already asked about that file.
  if (written != name && !MayReplaceFile(written)) return;
  SaveGrid(grid, S(name), filterIndex);
}

bool TDoeForm::SaveGrid(const oxgrid::GridData &grid, const std::string &name, int filterIndex) {
  std::string saved, error;
  if (!SaveDesignFile(grid, name, filterIndex, saved, error)) {
    ShowMessage(Q(error));
    return false;
  }
  return true;
}

// Returns false if the file could not be loaded; an empty error text means that there is nothing
// to tell the user. New candidates also adjust the variable count.
bool TDoeForm::LoadGrid(oxgrid::GridData &grid, const std::string &name) {
  std::string error;
  if (!LoadDesignFile(name, grid, error)) {
    if (!error.empty()) ShowMessage(Q(error));
    return false;
  }
  if (&grid == &Candidates) CandidatesChanged();
  RefreshViews();
  return true;
}

void TDoeForm::TransferClick() {
  // Without a host or an open data window there is nowhere to write, and the command does nothing.
  IShellHost *host = ShellHost();
  IDataWriteTarget *target = host ? host->CurrentDataWindow() : nullptr;
  if (!target) return;
  TDataMatrix design;
  TStringsVector names;
  std::string message;
  if (!ReadDesign(Preview, design, names, message)) {
    ShowMessage(Q(message));
    return;
  }
  const int w = static_cast<int>(design[0].size());
  int p = FindFreeColumn(*target, static_cast<int>(design.size()), w);
  // Proposes the first free block as wide as the design: with p = 5 and three columns the dialog
  // shows 5 and 7. An empty answer ends the command without writing.
  const QString text = AskStartColumn(p, p + w - 1).trimmed();
  if (text.isEmpty()) return;
  int status = 0;
  int32_t typed = 0;
  StrToIntStatus(S(text), typed, status);
  if (status != 0 || typed < 1 || std::floor(static_cast<double>(StrToFloatAny(S(text)))) != typed) {
    ShowMessage(QStringLiteral("Началната колона трябва да е цяло число, не по-малко от 1."));
    return;
  }
  p = typed;
  TransferDesign(design, names, *target, p, &Preview);
}

// Switches the preview between pseudocomponents and natural units. The pseudocomponents are kept
// aside while the natural values are shown, so the way back restores the stored numbers and needs
// no inverse calculation.
void TDoeForm::ConvertToNaturalClick(bool checked) {
  if (checked) {
    TDataMatrix vertices, design;
    TStringsVector names;
    std::string message;
    oxgrid::GridToDataMatrix(SimplexEdges, vertices);
    // Vertices in the grid come first, as the user may have entered them; those computed from the
    // bounds are used when the grid has none.
    if (vertices.empty()) vertices = W.SimplexVertices;
    if (!ReadDesign(Preview, design, names, message)) design.clear();
    TDataMatrix natural;
    if (!PseudoToNatural(vertices, design, natural, message)) {
      ShowMessage(Q(message));
      // The box goes back to unchecked to match the preview, which has not changed. setChecked
      // does not emit clicked, so this handler is not called again.
      ConvertToNatural->setChecked(false);
      return;
    }
    pseudoDesign_ = design;
    ConvertToNatural->setText(QStringLiteral("-> в псевдокомпоненти"));
    ShowPreviewRows(natural, Preview.FixedRows(), nullptr);
  } else if (!pseudoDesign_.empty()) {
    ConvertToNatural->setText(QStringLiteral("-> в натурални"));
    ShowPreviewRows(pseudoDesign_, Preview.FixedRows(), nullptr);
    pseudoDesign_.clear();
  } else {
    ConvertToNatural->setChecked(true);
  }
  RefreshViews();
}

void TDoeForm::ContourPlotButtonClick() {
  // Checks the requirements in turn: a chosen model, a readable design, and at least as many
  // columns as variables. An open plot is closed only after the new model has been made, so a
  // refusal does not disturb the page.
  if (ListBox3->count() == 0) {
    ShowMessage(QStringLiteral("Липсващ или неправилно избран модел."));
    return;
  }
  TDataMatrix design;
  TStringsVector names;
  std::string message;
  if (!ReadDesign(Preview, design, names, message)) {
    ShowMessage(Q(message));
    return;
  }
  if (static_cast<int>(design[0].size()) < W.NVars) {
    ShowMessage(QStringLiteral("Броят на зададените променливи е по-голям от броя на колоните в дадената таблица"));
    return;
  }
  TStringsVector chosen;
  for (int i = 0; i < ListBox3->count(); ++i) chosen.push_back(S(ListBox3->item(i)->text()));
  TMaskMatrix terms;
  ParseTermIndexMatrix(chosen, terms);
  Tinput_structure model;
  if (!PredictionVarianceModel(design, terms, W.NVars, W.DesignVarNames, W.LVars, W.UVars, model, message,
                               MarkedMixtureVariables())) {
    ShowMessage(Q(message));
    return;
  }
  // The question comes only when design points lie outside the model's ranges. The widening
  // changes this model alone; the bounds in W stay as they are.
  if (!ModelRangesOverlapData(model) && AskWidenBounds()) ClampModelRangesToData(model);
  PadModelRanges(model);
  CloseVariancePlot();
  TContPlots3d *plot = OpenPredictionVariancePlot(ContourArea, model);
  plot->setObjectName(QStringLiteral("VariancePlot"));
  VariancePlot = plot;
  // Disabled while the plot is open. CloseVariancePlot enables it again, which is why that call
  // has to come before this line.
  ContourPlotButton->setEnabled(false);
}

void TDoeForm::CloseVariancePlot() {
  if (VariancePlot) {
    // A running grid computation ends before its next node; the window goes with the page.
    VariancePlot->StopFlag = true;
    VariancePlot->hide();
    VariancePlot->deleteLater();
    VariancePlot = nullptr;
  }
  ContourPlotButton->setEnabled(true);
}
