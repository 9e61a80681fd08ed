/*
 * Turns a panel's stored plot data into charts and title lines, arranges them, and outputs
 * pictures of page rectangles. A redraw measures the margins on a chart, has the plot filled into
 * the chart models, refreshes the titles and then runs the layout, which gives the charts their
 * places and shows them. Charts and titles are found through the widget's children each time, so
 * the order of the children decides their places and a deleted widget simply drops out. Chart
 * events pass through closures that consult the panel's Handlers when they fire. Printing, saving
 * and copying share one grabbed image and take their dialogs from a replaceable table.
 */
#include "orvexpanel.h"

#include "ImageFile.h"
#include "anovaplots.h"
#include "formdialogs.h"
#include "msgbox.h"
#include "paneloverlays.h"
#include "scatterpanel.h"
#include "shellhost.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

using ox::chart::TScaleType;

TSingleRchart::TSingleRchart(QWidget *parent) : ox::chart::TRChart(parent) {}

TTitleWindow::TTitleWindow(QWidget *parent) : QLineEdit(parent) {}

TOrvexDrawPanel::TOrvexDrawPanel(QWidget *parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  OnMessage = [](const QString &text) { ShowMessage(text); };
}

// The order is that of QObject::children(), which is creation order until a child is raised or
// lowered. Calling raise() or lower() on a chart would therefore change its number and its cell in
// the layout.
std::vector<TSingleRchart *> TOrvexDrawPanel::Charts() const {
  std::vector<TSingleRchart *> list;
  for (QObject *o : children())
    if (auto *c = qobject_cast<TSingleRchart *>(o)) list.push_back(c);
  return list;
}

std::vector<TTitleWindow *> TOrvexDrawPanel::TitleLines() const {
  std::vector<TTitleWindow *> list;
  for (QObject *o : children())
    if (auto *t = qobject_cast<TTitleWindow *>(o)) list.push_back(t);
  return list;
}

void TOrvexDrawPanel::InstallHandlers(TSingleRchart *chart) {
  // The closures are stored in the chart and may fire while the panel or the chart is going away,
  // so both are held by QPointer and tested before use.
  QPointer<TOrvexDrawPanel> self(this);
  QPointer<TSingleRchart> c(chart);
  // Each handler is looked up when the event comes, so a panel that changes hands (the
  // collection page) only replaces its Handlers.
  chart->OnMouseDown = [self, c](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint at) {
    if (self && c && self->Handlers.MouseDown) self->Handlers.MouseDown(c, b, m, at);
  };
  chart->OnMouseUp = [self, c](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint at) {
    if (self && c && self->Handlers.MouseUp) self->Handlers.MouseUp(c, b, m, at);
  };
  chart->OnMouseMoveInChart = [self, c](bool in, double x, double y) {
    if (self && c && self->Handlers.MouseMoveInChart) self->Handlers.MouseMoveInChart(c, in, x, y);
  };
  chart->OnBeforeRenderData = [self, c](ox::chart::TCanvas &cv) {
    if (self && c && self->Handlers.BeforeRenderData) self->Handlers.BeforeRenderData(c, cv);
  };
  chart->OnDataRendered = [self, c](ox::chart::TCanvas &cv) {
    if (!self || !c) return;
    // The legend of an interpolation panel is the panel's own: drawn over the data, it goes with
    // the panel to the collection page. Its place is counted from the plot area's corner inside
    // the frame, so that it covers neither the frame's line nor the scales' figures.
    cv.Painter().save();
    // With the plot area's corner at (60, 20) the legend's origin becomes (61, 21). The shift lies
    // between save and restore so that the window's own DataRendered handler paints in unshifted
    // coordinates.
    cv.Painter().translate(c->Model().PlotRect().topLeft() + QPoint(1, 1));
    DrawPanelLegend(cv, self->Data, c->Model().font);
    cv.Painter().restore();
    if (self->Handlers.DataRendered) self->Handlers.DataRendered(c, cv);
  };
  chart->OnScalesRendered = [self, c](ox::chart::TCanvas &cv) {
    if (!self || !c) return;
    DrawAnovaAxisNames(cv, c->Model(), self->Data, c->ChartNo);
    if (self->Handlers.ScalesRendered) self->Handlers.ScalesRendered(c, cv);
  };
  chart->OnScaleTickDrawn = [self, c](ox::chart::TCanvas &, TScaleType type, double v, QPoint, QString &text) {
    // The result is not needed: when the panel has no text of its own for the tick, AnovaTickText
    // leaves text as it came.
    if (self && c) AnovaTickText(c->Model(), self->Data, type, v, text);
  };
}

void TOrvexDrawPanel::InstallHandlersOnAll() {
  for (TSingleRchart *c : Charts()) InstallHandlers(c);
}

// Touches only the frame and the charts' surround colour, so marking another panel needs no redraw
// from Data.
void TOrvexDrawPanel::SetSelected(bool selected, const QColor &surround) {
  setFrameShape(selected ? QFrame::Box : QFrame::NoFrame);
  for (TSingleRchart *c : Charts()) {
    c->Model().surroundColor = selected ? surround : QColor(Qt::white);
    c->update();
  }
}

void TOrvexDrawPanel::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  if (OnResize) OnResize(this);
}

// ---- Title lines and charts ------------------------------------------------------------------

namespace {

void TitleFontClick(TTitleWindow *line) {
  QFont font = line->font();
  // The dialog edits the copy, so a cancelled dialog or an unset Font function leaves both the
  // line and the panel as they were.
  if (!PanelDialogs().Font || !PanelDialogs().Font(line, font)) return;
  line->setFont(font);
  // The choice is kept on the panel whichever line was clicked, because UpdatePanelTitle sets the
  // first line's font from TitleFont on every redraw.
  if (auto *panel = qobject_cast<TOrvexDrawPanel *>(line->parentWidget())) {
    panel->TitleFont = font;
    panel->HasTitleFont = true;
  }
}

} // namespace

TTitleWindow *CreateTitleWindow(TOrvexDrawPanel *panel) {
  auto *t = new TTitleWindow(panel);
  t->TitleId = QStringLiteral("re") + panel->objectName() + QString::number(QRandomGenerator::global()->bounded(100));
  t->setAlignment(Qt::AlignCenter);
  // The first line made on a panel without a chosen font fixes TitleFont; later lines start from
  // it.
  if (!panel->HasTitleFont) {
    QFont f = t->font();
    f.setPointSize(10);
    f.setBold(true);
    panel->TitleFont = f;
    panel->HasTitleFont = true;
  }
  t->setFont(panel->TitleFont);
  t->setFrame(false);
  t->setStyleSheet(QStringLiteral("background: white"));
  t->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(t, &QWidget::customContextMenuRequested, t, [t](const QPoint &at) {
    QMenu menu(t);
    QAction *font = menu.addAction(QStringLiteral("Шрифт"));
    // exec returns null when the menu is dismissed, which differs from the action, so nothing
    // happens then.
    if (menu.exec(t->mapToGlobal(at)) == font) TitleFontClick(t);
  });
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  t->show();
  return t;
}

// Reuses the existing lines, so redrawing does not pile up title widgets. Text typed into a line
// by hand is replaced by the text from Data.
void UpdatePanelTitle(TOrvexDrawPanel *panel) {
  std::vector<TTitleWindow *> lines = panel->TitleLines();
  TTitleWindow *first = lines.empty() ? CreateTitleWindow(panel) : lines[0];
  first->setText(panel->Data.Title);
  first->setFont(panel->TitleFont);
  TTitleWindow *second = lines.size() > 1 ? lines[1] : nullptr;
  if (panel->Data.HasAttributes) {
    if (!second) second = CreateTitleWindow(panel);
    second->setText(AttributeTitle(panel->Data));
    // Starts from the line's present font, so a chosen family survives while size and weight go
    // back to 10 and normal.
    QFont f = second->font();
    f.setPointSize(10);
    f.setBold(false);
    second->setFont(f);
  } else {
    // Deleting also takes the line out of the panel's children, so the next layout no longer
    // reserves its 30 pixels. With no second line this deletes null, which does nothing.
    delete second;
  }
}

TSingleRchart *CreateSingleRchart(TOrvexDrawPanel *panel) {
  auto *c = new TSingleRchart(panel);
  c->hide();
  // Qt widens a smaller geometry to the minimum, so a very narrow cell still leaves a chart 10
  // pixels wide.
  c->setMinimumWidth(10);
  c->ChartId = QStringLiteral("sp") + panel->objectName();
  ox::chart::TRChartModel &m = c->Model();
  m.font.setPointSize(10);
  // ChartId contains the panel's object name, so the small font depends on that name containing
  // "Pareto" and not on the panel's kind.
  m.Scale(TScaleType::sctXB).font.setPointSize(c->ChartId.contains(QLatin1String("Pareto")) ? 6 : 10);
  for (TScaleType t : {TScaleType::sctXT, TScaleType::sctYL, TScaleType::sctYR, TScaleType::sctYR2})
    m.Scale(t).font.setPointSize(10);
  // Text labels are numbered from 1. An empty caption is what marks a label as free for
  // FirstFreeTextLabel.
  for (int l = 1; l <= ox::chart::kTextLabelCount; ++l) {
    m.TextLabel(l).caption.clear();
    m.TextLabel(l).font.setPointSize(10);
  }
  // Together with the box frame below, this makes the panel look like the current one until
  // SetSelected says otherwise.
  m.surroundColor = kCurrentPanelColour;
  c->SetMouseAction(ox::chart::TMouseAction::maZoomDrag);
  panel->setFrameShape(QFrame::Box);
  panel->InstallHandlers(c);
  return c;
}

// ---- Redraw ----------------------------------------------------------------------------------

namespace {

// Lets the ANOVA drawing ask for charts by number, counted from 1, without knowing about widgets.
// The list is read from the panel once, in the constructor, so during a drawing charts should be
// made and freed through this object only.
class TPanelChartList : public TAnovaCharts {
public:
  explicit TPanelChartList(TOrvexDrawPanel *panel) : panel_(panel), list_(panel->Charts()) {}
  int Count() const override { return static_cast<int>(list_.size()); }
  // Makes all missing charts up to k: with two charts present, asking for number 4 creates the
  // third and the fourth. The chart asked for last is left as the panel's CurrentChart.
  ox::chart::TRChartModel &Chart(int k) override {
    while (static_cast<int>(list_.size()) < k) list_.push_back(CreateSingleRchart(panel_));
    panel_->CurrentChart = list_[static_cast<size_t>(k) - 1];
    return list_[static_cast<size_t>(k) - 1]->Model();
  }
  // at() throws for a chart that does not exist yet, so Chart(k) has to be called first.
  void SetChartNo(int k, int no) override { list_.at(static_cast<size_t>(k) - 1)->ChartNo = no; }
  // Deletes from the end, keeping the first k charts. The panel's QPointers to a deleted chart,
  // CurrentChart among them, turn null by themselves.
  void FreeAbove(int k) override {
    while (static_cast<int>(list_.size()) > k) {
      delete list_.back();
      list_.pop_back();
    }
  }
  TSingleRchart *At(int k) const { return k >= 1 && k <= Count() ? list_[static_cast<size_t>(k) - 1] : nullptr; }

private:
  TOrvexDrawPanel *panel_;
  std::vector<TSingleRchart *> list_;
};

void ApplyAxisVisibility(const TDrawPanelData &p, ox::chart::TRChartModel &m) {
  m.Scale(TScaleType::sctXB).visible = p.XAxisVisible == kShown;
  m.Scale(TScaleType::sctYL).visible = p.YAxisVisible == kShown;
}

} // namespace

void RedrawDrawPanel(TOrvexDrawPanel *panel) {
  if (!panel) return;
  TDrawPanelData &d = panel->Data;
  std::vector<TSingleRchart *> charts = panel->Charts();
  // The margins are measured on a chart: an ANOVA panel drawn for the first time makes its first
  // chart now, so that the first picture has them too.
  if (charts.empty() && d.PanelKind() == TPanelKind::Anova) charts.push_back(CreateSingleRchart(panel));
  // CurrentChart is null on a new panel and after its chart was deleted; the first chart then
  // takes its place.
  if (!panel->CurrentChart && !charts.empty()) panel->CurrentChart = charts[0];
  if (panel->CurrentChart) MeasurePanelMargins(d, panel->CurrentChart->Model());
  const auto message = [panel](const QString &text) {
    if (panel->OnMessage) panel->OnMessage(text);
  };
  switch (d.PanelKind()) {
  case TPanelKind::Interpol:
  case TPanelKind::Pareto:
    // Unlike an ANOVA panel, these kinds get no chart made here: the chart must already be on the
    // panel, otherwise titles and layout are skipped too.
    if (!panel->CurrentChart) break;
    if (d.PanelKind() == TPanelKind::Interpol) {
      ox::chart::TRChartModel &chart = panel->CurrentChart->Model();
      ApplyAxisVisibility(d, chart);
      DrawScatterPanel(d, chart, message);
      // The drawing gives the chart its range and axis captions, which the margins are measured
      // on: when they change the margins (a first drawing, other columns), the chart is drawn
      // again with the new ones (its messages were given the first time).
      const int left = d.MarginLeft;
      MeasurePanelMargins(d, chart);
      if (d.MarginLeft != left) DrawScatterPanel(d, chart, {});
    } else {
      DrawParetoPanel(d, panel->CurrentChart->Model());
    }
    UpdatePanelTitle(panel);
    LayoutDrawPanel(panel, d.ChartColumns);
    break;
  case TPanelKind::Anova: {
    TPanelChartList list(panel);
    std::vector<std::vector<int>> matrix;
    DrawAnovaPanel(d, list, matrix);
    // Filled after the drawing, when charts have been made and freed. A number outside the list,
    // such as 0 or a 4 with three charts, gives a null entry, which the layout skips.
    panel->InteractionCharts.assign(matrix.size(), {});
    for (size_t r = 0; r < matrix.size(); ++r)
      for (int k : matrix[r]) panel->InteractionCharts[r].push_back(list.At(k));
    UpdatePanelTitle(panel);
    // This mark lets the layout place the interaction matrix. It is cleared straight after the
    // call, so a layout started by a resize leaves the matrix where it is.
    d.LayoutCaller = QStringLiteral("fromanova");
    LayoutDrawPanel(panel, d.ChartColumns);
    d.LayoutCaller.clear();
    break;
  }
  case TPanelKind::None: break;
  }
  // The charts are asked for again because the ANOVA drawing may have deleted some of those in the
  // local list.
  for (TSingleRchart *c : panel->Charts()) c->Changed();
}

void RedrawDrawPanels(QWidget *container) {
  if (!container) return;
  // Only direct children are visited. Charts and titles made during a redraw are children of the
  // panel, so they do not alter the list being walked here.
  for (QObject *o : container->children())
    if (auto *p = qobject_cast<TOrvexDrawPanel *>(o)) RedrawDrawPanel(p);
}

void SetPanelsMouseAction(QWidget *container) {
  if (!container) return;
  for (QObject *o : container->children())
    if (auto *p = qobject_cast<TOrvexDrawPanel *>(o))
      for (TSingleRchart *c : p->Charts()) c->SetMouseAction(p->Data.MouseAction);
}

// ---- Layout ----------------------------------------------------------------------------------

void LayoutDrawPanel(QWidget *container, int columns) {
  // Works on two kinds of container: a panel holding titles and charts, and a page holding panels.
  // Only direct children are placed, so a page layout leaves the inside of its panels to their own
  // layout.
  if (!container) return;
  std::vector<TTitleWindow *> titles;
  std::vector<TSingleRchart *> charts;
  std::vector<TOrvexDrawPanel *> panels;
  for (QObject *o : container->children()) {
    if (auto *t = qobject_cast<TTitleWindow *>(o)) titles.push_back(t);
    else if (auto *c = qobject_cast<TSingleRchart *>(o)) charts.push_back(c);
    else if (auto *p = qobject_cast<TOrvexDrawPanel *>(o)) panels.push_back(p);
  }
  const int W = container->width(), H = container->height();
  // T grows to the height used by the titles: two lines of 30 make the charts start at 60.
  int T = 0;
  for (TTitleWindow *t : titles) {
    t->setGeometry(0, T, W - 2, 30);
    T += 30;
  }
  const int n = static_cast<int>(charts.size() + panels.size());
  if (n == 0) return;
  const TGridCells cells = LayoutCells(n, columns, W, H, T);

  auto *owner = qobject_cast<TOrvexDrawPanel *>(container);
  if (owner && !owner->InteractionCharts.empty() && owner->Data.PanelKind() == TPanelKind::Anova &&
      owner->Data.PlotType.contains(QStringLiteral("Взаимодействия"))) {
    // The interaction matrix is placed by the drawing only; other layouts keep its places.
    if (owner->Data.LayoutCaller != QLatin1String("fromanova")) return;
    const auto &m = owner->InteractionCharts;
    const size_t N = m.size();
    // The outer margins are read from the first and last charts of the diagonal, so the matrix is
    // left unplaced when either is missing. The indexing expects a square matrix without empty
    // rows.
    if (!m[0][0] || !m[N - 1][N - 1]) return;
    auto &first = m[0][0]->Model();
    auto &last = m[N - 1][N - 1]->Model();
    // The outer margins are taken off first and the rest is divided evenly. With W = 602, a left
    // margin of 50, a right margin of 10 and three columns, w is (600 - 60) / 3 = 180.
    const int w = (W - 2 - first.MarginLeft() - last.MarginRight()) / std::max(1, cells.Columns);
    const int h = (H - T - first.MarginTop() - last.MarginBottom()) / std::max(1, cells.Rows);
    int top = T;
    for (size_t j = 0; j < N; ++j) {
      int left = 0, rowHeight = 0;
      for (size_t k = 0; k < m[j].size(); ++k) {
        TSingleRchart *c = m[j][k];
        if (!c) continue;
        auto &model = c->Model();
        int cw = std::max(1, w), ch = std::max(1, h);
        if (j == 0 || j == N - 1) ch += std::max(model.MarginBottom(), model.MarginTop());
        // The outer columns get the margin back, so that the plot areas stay equally wide. In the
        // example above, the first chart becomes 180 + 50 = 230 wide and a last chart whose larger
        // margin is 10 becomes 190, which fills 600 together with the middle 180.
        if (k == 0 || k == N - 1) cw += std::max(model.MarginRight(), model.MarginLeft());
        c->setGeometry(left, top, cw, ch);
        // Diagonal cells are left out of the fixed Y limits and keep the range the drawing gave
        // them.
        if (owner->Data.YLimits != kAutomatic && j != k) c->Model().SetYRange(1, owner->Data.YLow, owner->Data.YHigh);
        c->show();
        left += cw;
        // The first column's chart decides how far down the next row starts.
        if (k == 0) rowHeight = ch;
      }
      top += rowHeight;
    }
    return;
  }
  int i = 0;
  // The plot is recognised by words within PlotType, so rewording those texts would silently
  // switch off the fixed Y limits here.
  const bool levels = owner && owner->Data.PanelKind() == TPanelKind::Anova &&
                      (owner->Data.PlotType.contains(QStringLiteral("Главни ефекти")) ||
                       owner->Data.PlotType.contains(QStringLiteral("нива")));
  for (TSingleRchart *c : charts) {
    c->setGeometry(cells.Cell(i++));
    if (levels && owner->Data.YLimits != kAutomatic) c->Model().SetYRange(1, owner->Data.YLow, owner->Data.YHigh);
    c->show();
  }
  // A page of panels: the cells from the top, each trunc(height / rows) high.
  const TGridCells pageCells = LayoutCells(n, columns, W, H, 0);
  // Integer division leaves the remainder empty at the bottom: 500 pixels in three rows give 166
  // each and 2 unused.
  const int cellHeight = H / std::max(1, pageCells.Rows);
  int j = 0;
  for (TOrvexDrawPanel *p : panels) {
    // Panels fill the page row by row: with two columns the fourth panel (j = 3) gets column 1,
    // row 1.
    const int col = j % std::max(1, pageCells.Columns), row = j / std::max(1, pageCells.Columns);
    p->setGeometry(col * pageCells.CellWidth, row * cellHeight, pageCells.CellWidth, cellHeight);
    ++j;
  }
}

// ---- Output ----------------------------------------------------------------------------------

TPanelDialogs &PanelDialogs() {
  // Created on first use and returned by reference, so a replaced function stays in force for
  // later calls. The initialisers follow the field order of TPanelDialogs.
  static TPanelDialogs dialogs{
      [](QWidget *w, const QString &title, const QString &filter, const QString &ext) {
        return ox::form::AskSaveFile(w, title, filter, ext);
      },
      [](QWidget *w, QPrinter &printer) { return ox::form::AskPrinter(w, printer); },
      [](QWidget *w, QFont &font) { return ox::form::AskFont(w, font); },
      [](QWidget *w, const QColor &c) { return ox::form::AskColor(w, c); }};
  return dialogs;
}

QImage CanvasRectImage(QWidget *widget, int left, int top, int right, int bottom) {
  // The right and bottom edges are exclusive: (10, 10)-(110, 60) is 100 by 50. An empty or
  // inverted rectangle gives a null image, which the output functions test for.
  if (!widget || right <= left || bottom <= top) return {};
  return widget->grab(QRect(left, top, right - left, bottom - top)).toImage();
}

bool PrintCanvasRect(QWidget *widget, int left, int top, int right, int bottom) {
  const QImage picture = CanvasRectImage(widget, left, top, right, bottom);
  if (picture.isNull() || !PanelDialogs().Printer) return false;
  QPrinter printer;
  // The dialog sets up the printer before a painter is opened on it, because many printer settings
  // cannot change once painting has begun.
  if (!PanelDialogs().Printer(widget, printer)) return false;
  QPainter painter(&printer);
  return ox::chart::StretchPrintPicture(painter, picture);
}

bool SaveCanvasRectBitmap(QWidget *widget, int left, int top, int right, int bottom) {
  const QImage picture = CanvasRectImage(widget, left, top, right, bottom);
  if (picture.isNull() || !PanelDialogs().SaveFile) return false;
  const QString name = PanelDialogs().SaveFile(widget, QStringLiteral("Запиши диаграмата"), QStringLiteral("Bitmap (*.bmp)"),
                                               QStringLiteral("bmp"));
  // An empty name means the dialog was cancelled, so no message is shown.
  if (name.isEmpty()) return false;
  QString reason;
  if (!ox::chart::SaveImageFile(picture, name, "BMP", reason)) {
    ShowMessage(WriteErrorMessage() + QLatin1Char('\n') + reason);
    return false;
  }
  return true;
}

void CopyCanvasRectToClipboard(QWidget *widget, int left, int top, int right, int bottom) {
  const QImage picture = CanvasRectImage(widget, left, top, right, bottom);
  // A null picture leaves the present clipboard content alone.
  if (!picture.isNull()) QApplication::clipboard()->setImage(picture);
}

void OutputPageRect(TPageOutput what, QTimer *timer, QWidget *widget, QMargins inset) {
  // Stopped before any dialog opens: a modal dialog runs its own event loop, in which a repeating
  // timer would start the command again.
  if (timer) timer->stop();
  // The margins become absolute edges: an 800 by 600 widget with margins 10, 20, 10, 30 gives (10,
  // 20)-(790, 570). widget must not be null, as its size is read here.
  const int l = inset.left(), t = inset.top(), r = widget->width() - inset.right(), b = widget->height() - inset.bottom();
  switch (what) {
  case TPageOutput::Copy: CopyCanvasRectToClipboard(widget, l, t, r, b); break;
  case TPageOutput::Save: SaveCanvasRectBitmap(widget, l, t, r, b); break;
  case TPageOutput::Print: PrintCanvasRect(widget, l, t, r, b); break;
  }
}

void BindPageButtons(QObject *context, QTimer *save, QTimer *print, QTimer *copy) {
  IShellHost *host = ShellHost();
  if (!host) return;
  host->DisableAllButtons();
  // The buttons only start timers, and the work is done when these fire. The timers are captured
  // as plain pointers, so they must exist for as long as the buttons can be pressed.
  host->BindButton(TShellButton::Save, QStringLiteral("Запиши диаграмата"), context, [save] { save->start(); });
  host->BindButton(TShellButton::Print, QStringLiteral("Отпечати диаграмата"), context, [print] { print->start(); });
  host->BindButton(TShellButton::Copy, QStringLiteral("Копирай диаграмата в клипборда"), context, [copy] { copy->start(); });
}

ox::chart::TMouseAction MouseActionOfItem(int index) {
  using ox::chart::TMouseAction;
  const TMouseAction modes[] = {TMouseAction::maZoomDrag, TMouseAction::maPan, TMouseAction::maDragLabel};
  // An index outside the group is pulled to the nearest end: -1 gives zoom and 7 gives label
  // dragging.
  return modes[std::clamp(index, 0, 2)];
}
