/*
 * Builds a tab page that takes over result panels from elsewhere, arranges them in columns and
 * lets the user select, delete, copy, save or print them. The panels are kept only as children of
 * collectionpanel, and Panels reads them back from there, so adopting or deleting one needs no
 * separate list kept in step. Mouse events on the charts come back through handlers that Adopt
 * installs, and they maintain Selected, which decides what the delete button and mouse modes act
 * on. Slow work goes through one-second single-shot timers: layout happens at once, while
 * redrawing and output wait for their timer.
 */
#include "collect.h"

#include "oxmat.h"
#include "shellhost.h"
#include "named.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One collection page at a time.
QPointer<TCollectionForm> gCollection;

// Digits, backspace and Enter only.
class TCountFilter : public QObject {
public:
  using QObject::QObject;
  // Returning true swallows the key press. Keys that carry no text, such as the arrows, pass
  // through, while "-" or a letter stops here. Text pasted from the context menu does not arrive
  // as key presses, so Edit10Exit still has to check the value.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::KeyPress) {
      auto *k = static_cast<QKeyEvent *>(event);
      const QString t = k->text();
      if (!(t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ||
            (t.size() == 1 && t[0].isDigit())))
        return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

TCollectionForm::TCollectionForm(QWidget *parent) : TAnalysisWindow(parent, QStringLiteral("Колекция")) {
  setObjectName(QStringLiteral("collection"));
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  AdvPanel1 = Named(new QWidget(this), "AdvPanel1");
  AdvPanel1->setFixedWidth(220);
  auto *tools = new QVBoxLayout(AdvPanel1);
  DeletePlotButton = Named(new QPushButton(QStringLiteral("Изтрий диаграма")), "DeletePlotButton");
  CopyCollectionButton = Named(new QPushButton(QStringLiteral("Копирай колекцията")), "CopyCollectionButton");
  SaveCollectionButton = Named(new QPushButton(QStringLiteral("Запиши колекцията")), "SaveCollectionButton");
  PrintCollectionButton = Named(new QPushButton(QStringLiteral("Отпечати колекцията")), "PrintCollectionButton");
  // The buttons are created without a parent; adding them to the layout makes AdvPanel1 their
  // owner.
  for (QPushButton *b : {DeletePlotButton, CopyCollectionButton, SaveCollectionButton, PrintCollectionButton})
    tools->addWidget(b);
  GroupBox1 = Named(new QGroupBox(AdvPanel1), "GroupBox1");
  auto *g1 = new QVBoxLayout(GroupBox1);  // the label above its edit: the column is narrow
  Label12 = Named(new QLabel(QStringLiteral("Колони при разслояване")), "Label12");
  Edit10 = Named(new QLineEdit(QStringLiteral("2")), "Edit10");
  // The filter is a child of the edit, so it is destroyed together with it.
  Edit10->installEventFilter(new TCountFilter(Edit10));
  g1->addWidget(Label12);
  g1->addWidget(Edit10);
  tools->addWidget(GroupBox1);
  GroupBox4 = Named(new QGroupBox(QStringLiteral(" Движение на мишката "), AdvPanel1), "GroupBox4");
  auto *g4 = new QVBoxLayout(GroupBox4);
  const QStringList modes = {QStringLiteral("Увеличаване/Намаляване"), QStringLiteral("Преместване"),
                             QStringLiteral("Преместване на текст")};
  for (int i = 0; i < modes.size(); ++i) {
    auto *r = new QRadioButton(modes[i]);
    r->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
    RadioGroup1.push_back(r);
    g4->addWidget(r);
    // The index is captured by value because the loop variable is gone by the time the button is
    // clicked.
    connect(r, &QRadioButton::clicked, this, [this, i] { RadioGroup1Click(i); });
  }
  // setChecked does not emit clicked, so RadioGroup1Click does not run during construction.
  RadioGroup1[0]->setChecked(true);
  tools->addWidget(GroupBox4);
  tools->addStretch(1);
  collectionpanel = Named(new QWidget(this), "collectionpanel");
  collectionpanel->setAutoFillBackground(true);
  outer->addWidget(AdvPanel1);
  outer->addWidget(collectionpanel, 1);

  CopyTimer = Named(new QTimer(this), "CopyTimer");
  SaveTimer = Named(new QTimer(this), "SaveTimer");
  PrintTimer = Named(new QTimer(this), "PrintTimer");
  ResizeTimer = Named(new QTimer(this), "ResizeTimer");
  // Starting a running timer restarts its second, so repeated triggers within that time end in a
  // single timeout.
  for (QTimer *t : {CopyTimer, SaveTimer, PrintTimer, ResizeTimer}) {
    t->setSingleShot(true);
    t->setInterval(1000);
  }
  connect(CopyTimer, &QTimer::timeout, this, [this] { CopyTimerTimer(); });
  connect(SaveTimer, &QTimer::timeout, this, [this] { SaveTimerTimer(); });
  connect(PrintTimer, &QTimer::timeout, this, [this] { PrintTimerTimer(); });
  connect(ResizeTimer, &QTimer::timeout, this, [this] { ResizeTimerTimer(); });
  connect(DeletePlotButton, &QPushButton::clicked, this, [this] { DeletePlotButtonClick(); });
  connect(CopyCollectionButton, &QPushButton::clicked, this, [this] { CopyTimer->start(); });
  connect(SaveCollectionButton, &QPushButton::clicked, this, [this] { SaveTimer->start(); });
  connect(PrintCollectionButton, &QPushButton::clicked, this, [this] { PrintTimer->start(); });
  connect(Edit10, &QLineEdit::editingFinished, this, [this] { Edit10Exit(); });

  // Looks up actions by object name in the inherited menu; each result is tested before use, so a
  // menu lacking one of them is left as it is.
  auto named = [this](const char *name) { return MainMenu1->findChild<QAction *>(QString::fromLatin1(name)); };
  if (QAction *a = named("CloseItem")) a->setText(QStringLiteral("&Затвори колекцията"));
  if (QAction *a = named("FileExitItem")) a->setText(QStringLiteral("Изход от Orvex"));
  if (QAction *a = named("PrintSetup1")) a->setText(QStringLiteral("Настройка на принтера ..."));
  // This window's File menu holds no recent-files list.
  if (QAction *a = named("Reopen")) a->setVisible(false);
  QAction *before = named("CloseItem");
  // The lambda captures before by reference: the File items go in front of CloseItem, and once
  // before is set to null, insertAction appends to the new Edit menu instead. An item starts the
  // same timer as its button, so using both within a second gives one output.
  const auto item = [&](QMenu *menu, const QString &text, const char *name, QTimer *timer) {
    auto *a = new QAction(text, menu);
    a->setObjectName(QString::fromLatin1(name));
    menu->insertAction(before, a);
    connect(a, &QAction::triggered, timer, [timer] { timer->start(); });
  };
  item(FileMenu, QStringLiteral("Запиши колекцията"), "Saveimage1", SaveTimer);
  item(FileMenu, QStringLiteral("&Отпечати колекцията"), "Print1", PrintTimer);
  PlaceCloseBeforeExit();
  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  // value(1) gives null when the menu bar has fewer than two entries, and insertMenu then appends
  // the menu at the end.
  MainMenu1->insertMenu(MainMenu1->actions().value(1), edit);
  before = nullptr;
  item(edit, QStringLiteral("&Копирай колекцията в клипборда"), "Copy1", CopyTimer);
}

std::vector<TOrvexDrawPanel *> TCollectionForm::Panels() const {
  std::vector<TOrvexDrawPanel *> list;
  for (QObject *o : collectionpanel->children())
    if (auto *p = qobject_cast<TOrvexDrawPanel *>(o)) list.push_back(p);
  return list;
}

// Falls back to 2 for text that is no number or is below 1, so the layout never gets zero columns
// even while the edit holds an unfinished entry: "3" gives 3, "0" or an empty edit gives 2.
int TCollectionForm::Columns() const {
  int32_t n = 0;
  int status = 0;
  StrToIntStatus(Edit10->text().toStdString(), n, status);
  return status == 0 && n >= 1 ? n : 2;
}

// Panels should be adopted before this runs: on a visible page without panels, UpdateVisibility
// asks the shell to close the active tab.
void TCollectionForm::Start() {
  Selected = nullptr;
  UpdateVisibility();
  LayoutDrawPanel(collectionpanel, Columns());
}

void TCollectionForm::Adopt(TOrvexDrawPanel *panel) {
  if (!panel) return;
  // The handlers are stored in the panel, so they hold a guarded pointer and do nothing once the
  // form is gone.
  QPointer<TCollectionForm> self(this);
  TChartHandlers h;
  h.MouseDown = [self](TSingleRchart *c, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint at) {
    if (self) self->RChart1MouseDown(c, b, at);
  };
  h.MouseUp = [self](TSingleRchart *c, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint at) {
    if (self) self->RChart1MouseUp(c, b, at);
  };
  panel->Handlers = h;
  panel->Data.MouseAction = ox::chart::TMouseAction::maZoomDrag;
  panel->SetSelected(false, Qt::white);
  for (TSingleRchart *c : panel->Charts()) c->SetMouseAction(ox::chart::TMouseAction::maZoomDrag);
  panel->setParent(collectionpanel);
  panel->OnResize = [](TOrvexDrawPanel *p) {
    if (p->Data.ChartColumns == 0) p->Data.ChartColumns = 1;
    LayoutDrawPanel(p, p->Data.ChartColumns);
  };
  // Qt hides a widget when its parent changes, so the panel must be shown again explicitly.
  panel->show();
  LayoutDrawPanel(collectionpanel, Columns());
  ResizeTimer->start();
}

void TCollectionForm::FormActivate() {
  BindPageButtons(this, SaveTimer, PrintTimer, CopyTimer);
  TAnalysisWindow::FormActivate();
}

// Must run after each change of Selected or of the set of panels. The delete button and mouse
// modes depend on a selection, the rest on there being at least one panel. CloseActiveTab takes
// whichever tab is in front, so the isVisible test keeps an emptied page in the background from
// closing another one.
void TCollectionForm::UpdateVisibility() {
  const bool selected = Selected;
  GroupBox4->setVisible(selected);
  DeletePlotButton->setVisible(selected);
  const bool any = !Panels().empty();
  for (QWidget *w : std::initializer_list<QWidget *>{CopyCollectionButton, SaveCollectionButton, PrintCollectionButton, AdvPanel1})
    w->setVisible(any);
  if (!any) {
    // The emptied page closes itself when it is the active tab.
    if (IShellHost *host = ShellHost(); host && isVisible()) host->CloseActiveTab(1);
  }
}

void TCollectionForm::DeletePlotButtonClick() {
  // Deleted at once rather than later, since UpdateVisibility counts the remaining children
  // straight afterwards. With nothing selected this deletes null, which has no effect.
  delete Selected.data();
  Selected = nullptr;
  UpdateVisibility();
  LayoutDrawPanel(collectionpanel, Columns());
}

void TCollectionForm::RChart1MouseDown(TSingleRchart *, Qt::MouseButton, QPoint at) { PressPosition = at; }

// Only a release on the very pixel of the press counts as a click, so a zoom or move drag leaves
// the selection alone: down at (40,60) and up at (41,60) is a drag. At most one panel is selected,
// and clicking the selected one again deselects it.
void TCollectionForm::RChart1MouseUp(TSingleRchart *chart, Qt::MouseButton button, QPoint at) {
  if (button == Qt::LeftButton && at == PressPosition && chart) {
    auto *panel = qobject_cast<TOrvexDrawPanel *>(chart->parentWidget());
    const bool same = panel == Selected;
    if (Selected) Selected->SetSelected(false, Qt::white);
    Selected = same ? nullptr : panel;
    if (Selected) Selected->SetSelected(true, QColor(192, 192, 192));
  }
  UpdateVisibility();
}

void TCollectionForm::RadioGroup1Click(int index) {
  if (!Selected) return;
  Selected->Data.MouseAction = MouseActionOfItem(index);
  SetPanelsMouseAction(collectionpanel);
}

void TCollectionForm::Edit10Enter() { PreviousColumns = Edit10->text(); }

// A valid entry becomes the text to return to: after "3" is accepted, entering "0" puts "3" back.
// setText does not emit editingFinished, so restoring the text does not call this method again.
void TCollectionForm::Edit10Exit() {
  int32_t n = 0;
  int status = 0;
  StrToIntStatus(Edit10->text().toStdString(), n, status);
  if (status != 0 || n < 1) Edit10->setText(PreviousColumns);
  PreviousColumns = Edit10->text();
  LayoutDrawPanel(collectionpanel, Columns());
  ResizeTimer->start();
}

// Each resize event moves the panels at once but restarts the timer, so the charts are redrawn
// only after the size has been steady for a second.
void TCollectionForm::resizeEvent(QResizeEvent *event) {
  TAnalysisWindow::resizeEvent(event);
  LayoutDrawPanel(collectionpanel, Columns());
  ResizeTimer->start();
}

void TCollectionForm::ResizeTimerTimer() {
  ResizeTimer->stop();
  LayoutDrawPanel(collectionpanel, Columns());
  RedrawDrawPanels(collectionpanel);
}

// Copy, save and print share one routine and the same rectangle values, differing in the mode and
// the timer passed.
void TCollectionForm::CopyTimerTimer() { OutputPageRect(TPageOutput::Copy, CopyTimer, collectionpanel, {5, 3, 8, 3}); }
void TCollectionForm::SaveTimerTimer() { OutputPageRect(TPageOutput::Save, SaveTimer, collectionpanel, {5, 3, 8, 3}); }
void TCollectionForm::PrintTimerTimer() { OutputPageRect(TPageOutput::Print, PrintTimer, collectionpanel, {5, 3, 8, 3}); }

TCollectionForm *CollectionPage(bool create) {
  // gCollection becomes null by itself when the form is destroyed, so a later call with create
  // opens a new page after the old tab was closed.
  if (gCollection || !create) return gCollection;
  IShellHost *host = ShellHost();
  QWidget *tab = host ? host->AddOwnTab(QStringLiteral("Колекция")) : nullptr;
  if (!tab) return nullptr;
  tab->setObjectName(QStringLiteral("collectionpage"));
  auto *form = new TCollectionForm(tab);
  if (tab->layout()) tab->layout()->addWidget(form);
  form->show();
  // Set before the tab is shown, so that a call to CollectionPage made while it is being shown
  // finds this form and does not open a second one.
  gCollection = form;
  host->ShowTab(tab);
  return form;
}
