#pragma once
// The result panel widgets: TOrvexDrawPanel holds one plot of the interpolation or ANOVA window
// (its content, TDrawPanelData, in Data) with one or two editable title lines (TTitleWindow) at
// its top and one or more charts (TSingleRchart) below them in a grid. The panel owns its title
// lines and charts. A panel redraws itself from Data alone, so it keeps working when the window
// moves it to the collection page.
//
// Also here: the grid layout of a panel or of a page of panels, the chart mouse mode of the
// panels of a page, and the print, bitmap-save and clipboard copy of a rectangle of a page.

#include "Canvas.h"
#include "RChart.h"
#include "drawpanel.h"

#include <QFrame>
#include <QLineEdit>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <vector>

class QPrinter;
class QTimer;
class TSingleRchart;

// The chart event handlers a window gives the charts of its panels; each receives the chart.
struct TChartHandlers {
  std::function<void(TSingleRchart *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> MouseDown, MouseUp;
  std::function<void(TSingleRchart *, bool inChart, double x, double y)> MouseMoveInChart;
  std::function<void(TSingleRchart *, ox::chart::TCanvas &)> BeforeRenderData, DataRendered, ScalesRendered;
};

class TSingleRchart : public ox::chart::TRChart {
  Q_OBJECT
public:
  explicit TSingleRchart(QWidget *parent = nullptr);
  QString ChartId;  // "sp" + the panel's name (made by the panel), "rc" + the window's name
  int ChartNo = 0;  // the chart's number within an ANOVA plot (its factor)
};

class TTitleWindow : public QLineEdit {
  Q_OBJECT
public:
  explicit TTitleWindow(QWidget *parent = nullptr);
  QString TitleId;  // "re", the panel's name and a number 0..99
};

class TOrvexDrawPanel : public QFrame {
  Q_OBJECT
public:
  explicit TOrvexDrawPanel(QWidget *parent = nullptr);

  TDrawPanelData Data;
  // The chart being drawn (interpolation: the panel's one chart).
  QPointer<TSingleRchart> CurrentChart;
  // The charts of an ANOVA interaction plot, [row][column].
  std::vector<std::vector<QPointer<TSingleRchart>>> InteractionCharts;
  // The window's chart handlers, given to every chart the panel makes; the panel's own drawing
  // (the legend, the ANOVA axis names and tick values) stays with every chart whatever the
  // handlers.
  TChartHandlers Handlers;
  // The font of the first title line, shared by the title lines once chosen.
  QFont TitleFont;
  bool HasTitleFont = false;
  // Called when the panel is resized (the window lays the panel out).
  std::function<void(TOrvexDrawPanel *)> OnResize;
  // Messages of the drawing (a curve that cannot be drawn); shown to the user by default.
  std::function<void(const QString &)> OnMessage;

  // The charts and title lines on the panel, in their order.
  std::vector<TSingleRchart *> Charts() const;
  std::vector<TTitleWindow *> TitleLines() const;
  // Gives every chart the handlers (and the panel's own axis texts).
  void InstallHandlers(TSingleRchart *chart);
  void InstallHandlersOnAll();
  // Marks the panel as the current one (a single-line border, the charts' surround colour) or
  // not (no border, white surround).
  void SetSelected(bool selected, const QColor &surround);

protected:
  void resizeEvent(QResizeEvent *event) override;
};

// The surround colour of the charts of the current panel.
inline const QColor kCurrentPanelColour(223, 235, 253);

// A new title line on the panel (TitleFont when kept, else size 10 bold, which becomes it).
TTitleWindow *CreateTitleWindow(TOrvexDrawPanel *panel);
// The first line shows Title, the second (with attributes) the checked levels.
void UpdatePanelTitle(TOrvexDrawPanel *panel);
// One more chart on the panel, hidden until the layout shows it.
TSingleRchart *CreateSingleRchart(TOrvexDrawPanel *panel);
// Draws the plot of the panel by its kind, refreshes its title lines and lays it out.
void RedrawDrawPanel(TOrvexDrawPanel *panel);
void RedrawDrawPanels(QWidget *container);
// Gives the charts of every panel on container the panel's MouseAction.
void SetPanelsMouseAction(QWidget *container);
// Lays out the title lines, charts and panels whose parent is container in `columns` columns.
void LayoutDrawPanel(QWidget *container, int columns);

// The dialogs of the panels' output; tests replace them.
struct TPanelDialogs {
  std::function<QString(QWidget *, const QString &title, const QString &filter, const QString &defaultExt)> SaveFile;
  std::function<bool(QWidget *, QPrinter &)> Printer;
  std::function<bool(QWidget *, QFont &)> Font;
  std::function<QColor(QWidget *, const QColor &)> Colour;
};
TPanelDialogs &PanelDialogs();

// The picture of the rectangle (left, top)-(right, bottom) of widget.
QImage CanvasRectImage(QWidget *widget, int left, int top, int right, int bottom);
// Prints the rectangle stretched into one page after the print dialog; the clipboard is left
// alone. False when cancelled or when the page cannot be printed.
bool PrintCanvasRect(QWidget *widget, int left, int top, int right, int bottom);
// Saves the rectangle as a bitmap file chosen in a save dialog (the previous file stays until
// the new one is complete). A failed write shows its message; false when cancelled or failed.
bool SaveCanvasRectBitmap(QWidget *widget, int left, int top, int right, int bottom);
void CopyCanvasRectToClipboard(QWidget *widget, int left, int top, int right, int bottom);

// The commands of a page of panels on the picture of widget inset by the given margins: copy,
// save as a bitmap, print. The timer that deferred the command is stopped first.
enum class TPageOutput { Copy, Save, Print };
void OutputPageRect(TPageOutput what, QTimer *timer, QWidget *widget, QMargins inset);
// Points the shell's Save, Print and Copy buttons (with the panel pages' hints) at starting the
// three timers of a page, after disabling the buttons of the window left.
void BindPageButtons(QObject *context, QTimer *save, QTimer *print, QTimer *copy);
// The chart mouse mode of the mouse-mode group's item (0 zoom, 1 pan, 2 drag a text label).
ox::chart::TMouseAction MouseActionOfItem(int index);
