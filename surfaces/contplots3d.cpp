/*
 * Runs the surface window: values of a model are computed over a grid of two chosen variables and
 * shown as a contour map, a 3D surface or a mixture triangle. FormActivate first copies the
 * model's limits and names into window state; FunctionCalc then packs that state and the page
 * controls into Setup and computes Grid, from which drawing, read-outs and markers work.
 * NeedsRecalc marks Grid as out of date, and busy_ turns plot commands away during a run. Because
 * events are let through while computing and drawing, code after such a call checks that the
 * window still exists.
 */
#include "contplots3d.h"

#include "ImageFile.h"
#include "fieldtext.h"

#include "CodeDecode.h"
#include "ColSel.h"
#include "EvalDatabase.h"
#include "Dlg.h"
#include "Optimization.h"
#include "optwindow.h"
#include "rbf.h"
#include "ParamList.h"
#include "ContourMap.h"
#include "Plot3D.h"
#include "TrianglePlot.h"
#include "SurfacePlot.h"
#include "SysUtils.h"
#include "msgbox.h"
#include "oxmat.h"
#include "plotsettingstree.h"
#include "reportfigures.h"
#include "shellhost.h"
#include "smoothing.h"
#include "TextBoxes.h"
#include "StdText.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QEventLoop>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ox::surface;
using ox::chart::TColSel;
using ox::chart::TParamTreeview;
using ox::chart::TCodedScale;
using ox::chart::TRChartModel;
using ox::chart::TScaleType;

namespace {

using vcl::Q;
using vcl::S;
QString Num(double x) { return Q(FieldNumberText(x)); }


// The helpers here hand the new control to its Qt parent, which deletes it with the page, so the
// window keeps plain pointers and does not delete them itself. The object name lets a control be
// found by name.
QPushButton *Button(const char *name, const QString &caption, QWidget *parent) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}
// The starting state is set before the caller connects any handler. The handlers in this window
// listen to clicked, which setChecked does not emit, so later changes made by code do not run them
// either.
QCheckBox *Check(const char *name, const QString &caption, bool checked, QWidget *parent) {
  auto *c = new QCheckBox(caption, parent);
  c->setObjectName(QLatin1String(name));
  c->setChecked(checked);
  return c;
}
// name may be null for a caption that needs no object name; the label is then left unnamed.
QLabel *Label(const char *name, const QString &caption, QWidget *parent) {
  auto *l = new QLabel(caption, parent);
  if (name) l->setObjectName(QLatin1String(name));
  return l;
}
// The range has to come before the value: a new scroll bar runs from 0 to 99 and clamps what it is
// given. Set the other way round, the start of 1000 for RBF_Sigma would end as 99, and the -6000
// of RBF_Lambda as 0.
QScrollBar *Bar(const char *name, int lo, int hi, int pos, QWidget *parent) {
  auto *b = new QScrollBar(Qt::Horizontal, parent);
  b->setObjectName(QLatin1String(name));
  b->setRange(lo, hi);
  b->setValue(pos);
  return b;
}
TColSel *ColourSelector(const char *name, const QColor &c, QWidget *parent) {
  auto *s = new TColSel(parent);
  s->setObjectName(QLatin1String(name));
  s->SetSelColor(c);
  return s;
}
QSpinBox *Count(const char *name, int lo, int hi, int value, QWidget *parent) {
  auto *s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(lo, hi);
  s->setValue(value);
  return s;
}

} // namespace

// ---- Creation ---------------------------------------------------------------------------------

TContPlots3d::TContPlots3d(QWidget *parent)
    : TAnalysisWindow(parent, QStringLiteral("Повърхности")), Folder(QDir::currentPath()) {
  setObjectName(QStringLiteral("Cont3d"));
  HelpPageName = QStringLiteral("data-contr3d.htm");
  ox::chart::BuildContourPalette(Palette);
  auto *split = new QSplitter(this);
  PageControl2 = new QTabWidget(split);
  PageControl2->setObjectName(QStringLiteral("PageControl2"));
  PageControl2->setMinimumWidth(340);
  PlotArea = new QMdiArea(split);
  PlotArea->setObjectName(QStringLiteral("PlotArea"));
  split->addWidget(PageControl2);
  split->addWidget(PlotArea);
  split->setStretchFactor(1, 1);
  // The base class may have given the window a layout already. A widget takes only one, so a
  // layout is created only when there is none.
  if (layout()) layout()->addWidget(split);
  else (new QVBoxLayout(this))->addWidget(split);
  // All four builders must run before the tabs are recorded and hidden below, because that step
  // walks the finished tab bar and names pages made by each of them.
  BuildVariablesPage();
  BuildSettingsPages();
  BuildViewPage();
  BuildSmoothingPages();
  // The tab bar is recorded while it still holds every page. ShowPage needs this list to put a
  // removed page back with its caption and in its place, since a removed tab keeps neither.
  for (int i = 0; i < PageControl2->count(); ++i) pageOrder_.emplace_back(PageControl2->widget(i), PageControl2->tabText(i));
  // Only the variables page stays in the bar at the start. The others come back through ShowPage
  // once a plot of their kind is open or the model is a smoothing one.
  for (QWidget *p : {Options3d, Options2d, OptionsTri, Coordinates, CoordinatesMix, OptKohonen, OptRBF}) ShowPage(p, false);
  // The window's menu: save and close in "Файл", copies in "Редакция".
  if (FileMenu) {
    // close stays null when the menu has no item of that name. insertAction then appends the save
    // item at the end instead of placing it before the close item.
    QAction *close = nullptr;
    for (QAction *a : FileMenu->actions())
      if (a->objectName() == QLatin1String("CloseItem")) close = a;
    auto *save = new QAction(QStringLiteral("Запиши повърхнината"), FileMenu);
    save->setObjectName(QStringLiteral("SaveSurfaceItem"));
    save->setShortcut(QKeySequence(Qt::Key_F2));
    connect(save, &QAction::triggered, this, &TContPlots3d::SaveToFileClick);
    FileMenu->insertAction(close, save);
    if (close) close->setText(QStringLiteral("Затвори повърхностите"));
    // No printer set-up here; the recent files are captioned without the final blank.
    for (QAction *a : FileMenu->actions()) {
      if (a->objectName() == QLatin1String("PrintSetup1")) a->setVisible(false);
      if (a->objectName() == QLatin1String("Reopen")) a->menu()->setTitle(QStringLiteral("Отваряни файлове ..."));
      if (a->objectName() == QLatin1String("FileExitItem")) a->setText(QStringLiteral("Изход от Orvexia"));
    }
    QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
    // value(1) gives null when the menu bar has fewer than two entries, and insertMenu then
    // appends the menu instead of inserting it second.
    MainMenu1->insertMenu(MainMenu1->actions().value(1), edit);
    QAction *copy = edit->addAction(QStringLiteral("&Копирай в клипборда"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(copy, &QAction::triggered, this, &TContPlots3d::CopyImageToClipBoardClick);
    QAction *markers = edit->addAction(QStringLiteral("Копирай маркери (променливи)"));
    connect(markers, &QAction::triggered, this, [this] { CopyMarkerVarsClick(false); });
    PseudoMarkersItem = edit->addAction(QStringLiteral("Копирай маркери (псевдо променливи)"));
    PseudoMarkersItem->setObjectName(QStringLiteral("PseudoMarkersItem"));
    // Hidden until ButtonControl finds a model with pseudo-components shown in mixture mode; it
    // decides again at every change of mode.
    PseudoMarkersItem->setVisible(false);
    connect(PseudoMarkersItem, &QAction::triggered, this, [this] { CopyMarkerVarsClick(true); });
  }
  // Connected only now, so hiding the pages above runs no handler. It runs for the user's clicks
  // and also when ShowPage removes or inserts a tab in a way that changes the current page.
  // Opening a coordinates page withdraws its redraw button until a colour setting is changed there
  // again.
  connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
    QWidget *page = PageControl2->currentWidget();
    if (page == OptKohonen) {
      ShowKohonenPage();
    } else if (page == OptRBF) {
      ShowRbfPage();
    } else if (page == Coordinates) {
      PlotAgain1->hide();
    } else if (page == CoordinatesMix) {
      PlotAgain2->hide();
    }
  });
}

// backlog_ is created by the first grid computation, so a window that never computed one has
// nothing to write out here.
TContPlots3d::~TContPlots3d() {
  if (!backlog_) return;
  // Rows kept for databases that another process keeps locked go in now; those that still
  // cannot are named once the window is gone (or by the program's close, when it closes).
  backlog_->Close();
  // The context object is qApp and not this window: a timer bound to the window would be dropped
  // with it and the message would not appear.
  QTimer::singleShot(0, qApp, [] {
    if (const std::string note = evaldb::TakeUnstoredMessage(); !note.empty()) ShowMessage(note);
  });
}

// Opens the window inside the page of the design window. PlotFunctions must be filled before
// FormActivate, which returns without setting anything up while the list is empty. The "doe" tag
// is read in several places: the shell's buttons are left alone, the data points are switched on
// with the first plot, and StopButtonClick does not bring back the optimisation buttons hidden
// here.
TContPlots3d *OpenPredictionVariancePlot(QWidget *page, const Tinput_structure &model) {
  auto *w = new TContPlots3d(page);
  w->CallerTag = QStringLiteral("doe");
  w->MixtureMode = false;
  w->PlotFunctions.resize(1);
  CopyInputStructure(model, w->PlotFunctions.front());
  if (page) {
    // The page's own layout is used when it has one; otherwise one is made, because a widget
    // cannot take a second layout.
    QLayout *layout = page->layout();
    if (!layout) layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w);
  }
  w->Office97Button5->hide();
  w->XEqXOPT->hide();
  // Set up once shown (FormActivate does nothing for a window not shown yet).
  w->show();
  w->FormActivate();
  w->TwoDPlotButtonClick();
  return w;
}

// A hidden page leaves the tab bar altogether (hidden tabs upset the bar's scrolling: the last
// pages could not be scrolled to); shown again, it takes its place in the order of creation.
void TContPlots3d::ShowPage(QWidget *page, bool shown) {
  // A page counts as shown when it is in the tab bar, whether or not it is the current tab. Asking
  // for the state it already has changes nothing.
  const int at = PageControl2->indexOf(page);
  if (shown == (at >= 0)) return;
  if (!shown) {
    PageControl2->removeTab(at);
    return;
  }
  // The insert position is the number of shown pages that were created earlier. With the variables
  // page and Coordinates in the bar, Options2d meets only the variables page before itself, goes
  // in at 1, and Coordinates moves to 2. A page missing from pageOrder_ is not inserted.
  int position = 0;
  for (const auto &[p, caption] : pageOrder_) {
    if (p == page) {
      PageControl2->insertTab(position, page, caption);
      return;
    }
    if (PageControl2->indexOf(p) >= 0) ++position;
  }
}

bool TContPlots3d::PageShown(QWidget *page) const { return PageControl2->indexOf(page) >= 0; }

// The controls get their starting values first and are connected at the end of the method, so
// filling them starts no handler. The limit fields are the exception: they have no connections and
// report through the event filter.
void TContPlots3d::BuildVariablesPage() {
  Variables = new QWidget(PageControl2);
  Variables->setObjectName(QStringLiteral("Variables"));
  PageControl2->addTab(Variables, QStringLiteral("Променливи"));
  auto *v = new QVBoxLayout(Variables);
  CheckListBox1 = new QListWidget(Variables);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  v->addWidget(CheckListBox1);
  Label6 = Label("Label6", QString(), Variables);
  v->addWidget(Label6);
  auto *limits = new QFormLayout;
  LabelLower = Label(nullptr, QStringLiteral("Долна"), Variables);
  LabelNominal = Label(nullptr, QStringLiteral("Номинал"), Variables);
  LabelUpper = Label(nullptr, QStringLiteral("Горна"), Variables);
  Edit1 = new QLineEdit(Variables);
  Edit2 = new QLineEdit(Variables);
  Edit3 = new QLineEdit(Variables);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit3->setObjectName(QStringLiteral("Edit3"));
  limits->addRow(LabelLower, Edit1);
  limits->addRow(LabelNominal, Edit2);
  limits->addRow(LabelUpper, Edit3);
  v->addLayout(limits);
  // The three fields report to eventFilter: gaining the focus saves the text, losing it takes the
  // value over, and a key press goes through KeyFilter.
  for (QLineEdit *e : {Edit1, Edit2, Edit3}) e->installEventFilter(this);
  PlotAsCont = Check("PlotAsCont", QStringLiteral("изчертай като непрекъсната"), false, Variables);
  Thirddependant = Check("Thirddependant", QStringLiteral("трета зависима"), false, Variables);
  Coding = Check("Coding", QStringLiteral("Кодирани"), false, Variables);
  Decoding = Check("Decoding", QStringLiteral("Натурални"), false, Variables);
  UsePlotLimits = Check("UsePlotLimits", QStringLiteral("Използвай границите за изчертаване"), true, Variables);
  UsePlotLimits->hide();
  for (QWidget *w : {static_cast<QWidget *>(PlotAsCont), static_cast<QWidget *>(Thirddependant)}) v->addWidget(w);
  auto *coding = new QHBoxLayout;
  coding->addWidget(Coding);
  coding->addWidget(Decoding);
  v->addLayout(coding);
  v->addWidget(UsePlotLimits);
  auto *dens = new QFormLayout;
  Label3 = Label("Label3", QStringLiteral("Гъстота на мрежата по X (40 - 300)"), Variables);
  Label13 = Label("Label13", QStringLiteral("Гъстота на мрежата по Y (40 - 300)"), Variables);
  MaxxEdit = Count("MaxxEdit", 40, 300, 80, Variables);
  MaxyEdit = Count("MaxyEdit", 40, 300, 80, Variables);
  dens->addRow(Label3, MaxxEdit);
  dens->addRow(Label13, MaxyEdit);
  v->addLayout(dens);
  ListBox1 = new QListWidget(Variables);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  v->addWidget(ListBox1);
  AdvProgressBar1 = new QProgressBar(Variables);
  AdvProgressBar1->setObjectName(QStringLiteral("AdvProgressBar1"));
  AdvProgressBar1->hide();
  v->addWidget(AdvProgressBar1);
  auto *row1 = new QHBoxLayout;
  PlotButton = Button("PlotButton", QStringLiteral("Преизчисли !"), Variables);
  StopButton = Button("StopButton", QStringLiteral("Стоп !"), Variables);
  StopButton->hide();
  row1->addWidget(PlotButton);
  row1->addWidget(StopButton);
  v->addLayout(row1);
  auto *row2 = new QHBoxLayout;
  TwoDPlotButton = Button("TwoDPlotButton", QStringLiteral("Двумерна"), Variables);
  ThreeDButton = Button("ThreeDButton", QStringLiteral("Тримерна"), Variables);
  TrianglePlotButton = Button("TrianglePlotButton", QStringLiteral("Триъгълна"), Variables);
  for (QPushButton *b : {TwoDPlotButton, ThreeDButton, TrianglePlotButton}) row2->addWidget(b);
  v->addLayout(row2);
  auto *row3 = new QHBoxLayout;
  Office97Button5 = Button("Office97Button5", QStringLiteral("Оптимизация"), Variables);
  XEqXOPT = Button("XEqXOPT", QStringLiteral("X = Xopt"), Variables);
  XEqXOPT->hide();
  row3->addWidget(Office97Button5);
  row3->addWidget(XEqXOPT);
  v->addLayout(row3);
  RichEdit1 = new QTextEdit(Variables);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setReadOnly(true);
  RichEdit1->hide();
  v->addWidget(RichEdit1);
  ShowOptimResults = Check("ShowOptimResults", QStringLiteral("Нанеси тези резултати върху графиката"), false, Variables);
  ShowOptimResults->hide();
  OptimColor = ColourSelector("OptimColor", Qt::magenta, Variables);
  OptimColor->hide();
  OptimColorLabel = Label("OptimColorLabel", QStringLiteral("Цвят на оптимума"), Variables);
  OptimColorLabel->hide();
  v->addWidget(ShowOptimResults);
  auto *optimColourRow = new QHBoxLayout;
  optimColourRow->addWidget(OptimColorLabel);
  optimColourRow->addWidget(OptimColor);
  optimColourRow->addStretch();
  v->addLayout(optimColourRow);
  RetFromOptimTimer = new QTimer(this);
  RetFromOptimTimer->setObjectName(QStringLiteral("RetFromOptimTimer"));
  RetFromOptimTimer->setSingleShot(true);
  connect(RetFromOptimTimer, &QTimer::timeout, this, &TContPlots3d::RetFromOptimTimerTimer);

  // ButtonControl empties and refills this list with settingUp_ set. Without the test each
  // inserted row and tick would run CheckListBox1Click on a half-filled list.
  connect(CheckListBox1, &QListWidget::currentRowChanged, this, [this] {
    if (!settingUp_) CheckListBox1Click();
  });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this] {
    if (!settingUp_) CheckListBox1Click();
  });
  connect(PlotAsCont, &QCheckBox::clicked, this, &TContPlots3d::PlotAsContClick);
  connect(Thirddependant, &QCheckBox::clicked, this, &TContPlots3d::ThirdDependantClick);
  connect(Coding, &QCheckBox::clicked, this, &TContPlots3d::CodingClick);
  connect(Decoding, &QCheckBox::clicked, this, &TContPlots3d::DecodingClick);
  connect(UsePlotLimits, &QCheckBox::clicked, this, &TContPlots3d::UsePlotLimitsClick);
  // The triangle needs the same density in both directions, so in mixture mode the two boxes
  // follow each other. The comparison ends the mutual calls: setting X to 100 sets Y to 100, whose
  // handler finds X at 100 already and stops.
  connect(MaxxEdit, &QSpinBox::valueChanged, this, [this](int v) {
    NeedsRecalc = true;
    if (MixtureMode && MaxyEdit->value() != v) MaxyEdit->setValue(v);
  });
  connect(MaxyEdit, &QSpinBox::valueChanged, this, [this](int v) {
    NeedsRecalc = true;
    if (MixtureMode && MaxxEdit->value() != v) MaxxEdit->setValue(v);
  });
  connect(PlotButton, &QPushButton::clicked, this, &TContPlots3d::PlotButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TContPlots3d::StopButtonClick);
  connect(TwoDPlotButton, &QPushButton::clicked, this, &TContPlots3d::TwoDPlotButtonClick);
  connect(ThreeDButton, &QPushButton::clicked, this, &TContPlots3d::ThreeDButtonClick);
  connect(TrianglePlotButton, &QPushButton::clicked, this, &TContPlots3d::TrianglePlotButtonClick);
  connect(ShowOptimResults, &QCheckBox::clicked, this, &TContPlots3d::ShowOptimResultsClick);
  connect(Office97Button5, &QPushButton::clicked, this, &TContPlots3d::Office97Button5Click);
  connect(XEqXOPT, &QPushButton::clicked, this, &TContPlots3d::XEqXOPTClick);
}

// Builds the colour-range controls that the two coordinates pages have in common. names holds the
// object names in the order automatic, low, high, redraw button, and the four reference parameters
// are outputs that receive the new controls. The handlers capture copies of the pointers, so they
// do not depend on the references after the call.
void TContPlots3d::ColourRangeGroup(QFormLayout *form, QWidget *page, const std::array<const char *, 4> &names,
                                    QCheckBox *&automatic, QDoubleSpinBox *&low, QDoubleSpinBox *&high,
                                    QPushButton *&again) {
  automatic = Check(names[0], QStringLiteral("Автомат. цветова гама"), true, page);
  low = new QDoubleSpinBox(page);
  high = new QDoubleSpinBox(page);
  low->setObjectName(QLatin1String(names[1]));
  high->setObjectName(QLatin1String(names[2]));
  for (QDoubleSpinBox *s : {low, high}) {
    s->setSingleStep(0.1);
    s->setDecimals(4);
    // This wide range holds only until a drawing: Plot3dTo and Plot2dto, or PlotTrito for the
    // triangle, narrow it to the values the function takes.
    s->setRange(-1e12, 1e12);
    s->setEnabled(false);
  }
  again = Button(names[3], QStringLiteral("Преизчертай !"), page);
  again->hide();
  form->addRow(automatic);
  form->addRow(low, high);
  form->addRow(again);
  // Automatic off enables the range; any change offers the redraw button.
  connect(automatic, &QCheckBox::clicked, this, [low, high, again](bool on) {
    low->setEnabled(!on);
    high->setEnabled(!on);
    again->show();
  });
  // The drawings set both fields under a QSignalBlocker, so a drawing does not bring up the redraw
  // button; a change made by the user does.
  for (QDoubleSpinBox *s : {low, high}) connect(s, &QDoubleSpinBox::valueChanged, again, &QWidget::show);
  connect(again, &QPushButton::clicked, this, &TContPlots3d::ReplotClick);
}

void TContPlots3d::BuildSettingsPages() {
  // "Настройки - 2D"
  Options2d = new QWidget(PageControl2);
  Options2d->setObjectName(QStringLiteral("Options2d"));
  PageControl2->addTab(Options2d, QStringLiteral("Настройки - 2D"));
  auto *v2 = new QVBoxLayout(Options2d);
  auto *n1 = new QFormLayout;
  n1->setRowWrapPolicy(QFormLayout::WrapAllRows);
  NumIO1 = Count("NumIO1", 3, 30, 18, Options2d);
  n1->addRow(Label(nullptr, QStringLiteral("Брой равномерно разпределени контури ( 3 - 30 )"), Options2d), NumIO1);
  v2->addLayout(n1);
  // The caption is empty because the model is not known yet. FormActivate writes the model's name
  // into it, and RefreshModels does so again when the models change.
  mainfunction = Check("mainfunction", QString(), true, Options2d);
  CodedScales = Check("CodedScales", QStringLiteral("Покажи скала в кодирани единици"), false, Options2d);
  ShowDataPoints = Check("ShowDataPoints", QStringLiteral("Нанеси експерименталните данни"), false, Options2d);
  BWPrint2d = Check("BWPrint2d", QStringLiteral("Черно-бял печат"), false, Options2d);
  for (QCheckBox *c : {mainfunction, CodedScales, ShowDataPoints, BWPrint2d}) v2->addWidget(c);
  PTV1 = new TParamTreeview(Options2d);
  PTV1->setObjectName(QStringLiteral("PTV1"));
  v2->addWidget(PTV1);

  // "Настройки" (triangle)
  OptionsTri = new QWidget(PageControl2);
  OptionsTri->setObjectName(QStringLiteral("OptionsTri"));
  PageControl2->addTab(OptionsTri, QStringLiteral("Настройки"));
  auto *vt = new QVBoxLayout(OptionsTri);
  auto *n2 = new QFormLayout;
  n2->setRowWrapPolicy(QFormLayout::WrapAllRows);
  NumIO2 = Count("NumIO2", 3, 30, 18, OptionsTri);
  n2->addRow(Label(nullptr, QStringLiteral("Брой равномерно разпределени контури ( 3 - 30 )"), OptionsTri), NumIO2);
  vt->addLayout(n2);
  mainfunctiontri = Check("mainfunctiontri", QString(), true, OptionsTri);
  ShowDataPointsMix = Check("ShowDataPointsMix", QStringLiteral("Нанеси експерименталните данни"), false, OptionsTri);
  vt->addWidget(mainfunctiontri);
  vt->addWidget(ShowDataPointsMix);
  PTV3 = new TParamTreeview(OptionsTri);
  PTV3->setObjectName(QStringLiteral("PTV3"));
  vt->addWidget(PTV3);

  // "Координати" (contour map and surface)
  Coordinates = new QWidget(PageControl2);
  Coordinates->setObjectName(QStringLiteral("Coordinates"));
  PageControl2->addTab(Coordinates, QStringLiteral("Координати"));
  auto *c = new QFormLayout(Coordinates);
  ColSelX = ColourSelector("ColSelX", Qt::blue, Coordinates);
  ColSelY = ColourSelector("ColSelY", QColor(128, 0, 128), Coordinates);
  ColSelZ = ColourSelector("ColSelZ", Qt::magenta, Coordinates);
  CBoxXCoords = Check("CBoxXCoords", QStringLiteral("Коорд. ос"), true, Coordinates);
  CBoxYCoords = Check("CBoxYCoords", QStringLiteral("Коорд. ос"), true, Coordinates);
  CBoxZcoords = Check("CBoxZcoords", QStringLiteral("Коорд. ос"), true, Coordinates);
  c->addRow(ColSelX, CBoxXCoords);
  c->addRow(ColSelY, CBoxYCoords);
  c->addRow(ColSelZ, CBoxZcoords);
  ColourRangeGroup(c, Coordinates, {"AutoColourCoding", "MinColour", "MaxColour", "PlotAgain1"}, AutoColourCoding,
                   MinColour, MaxColour, PlotAgain1);
  NLabCellX = Label("NLabCellX", QString(), Coordinates);
  NLabCellY = Label("NLabCellY", QString(), Coordinates);
  NLabCellZ = Label("NLabCellZ", QString(), Coordinates);
  XCoded = Label("XCoded", QString(), Coordinates);
  YCoded = Label("YCoded", QString(), Coordinates);
  c->addRow(NLabCellX, XCoded);
  c->addRow(NLabCellY, YCoded);
  c->addRow(NLabCellZ);
  AdvStringGrid1 = new QTableWidget(0, 2, Coordinates);
  AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
  AdvStringGrid1->horizontalHeader()->hide();
  c->addRow(AdvStringGrid1);

  // "Координати" (triangle)
  CoordinatesMix = new QWidget(PageControl2);
  CoordinatesMix->setObjectName(QStringLiteral("CoordinatesMix"));
  PageControl2->addTab(CoordinatesMix, QStringLiteral("Координати"));
  auto *cm = new QFormLayout(CoordinatesMix);
  ColSelX1 = ColourSelector("ColSelX1", Qt::blue, CoordinatesMix);
  ColSelX2 = ColourSelector("ColSelX2", QColor(128, 0, 128), CoordinatesMix);
  ColSelX3 = ColourSelector("ColSelX3", Qt::darkGreen, CoordinatesMix);
  ColSelFuncMix = ColourSelector("ColSelFuncMix", Qt::black, CoordinatesMix);
  CBoxX1 = Check("CBoxX1", QStringLiteral("Коорд. ос"), true, CoordinatesMix);
  CBoxX2 = Check("CBoxX2", QStringLiteral("Коорд. ос"), true, CoordinatesMix);
  CBoxX3 = Check("CBoxX3", QStringLiteral("Коорд. ос"), true, CoordinatesMix);
  CBoxFunc = Check("CBoxFunc", QStringLiteral("Коорд. ос"), true, CoordinatesMix);
  cm->addRow(ColSelX1, CBoxX1);
  cm->addRow(ColSelX2, CBoxX2);
  cm->addRow(ColSelX3, CBoxX3);
  cm->addRow(ColSelFuncMix, CBoxFunc);
  ColourRangeGroup(cm, CoordinatesMix, {"AutoColorCodingMix", "FuncMixMin", "FuncMixMax", "PlotAgain2"},
                   AutoColorCodingMix, FuncMixMin, FuncMixMax, PlotAgain2);
  X1Edit = Label("X1Edit", QString(), CoordinatesMix);
  X2Edit = Label("X2Edit", QString(), CoordinatesMix);
  X3Edit = Label("X3Edit", QString(), CoordinatesMix);
  FuncMixEdit = Label("FuncMixEdit", QString(), CoordinatesMix);
  for (QLabel *l : {X1Edit, X2Edit, X3Edit, FuncMixEdit}) cm->addRow(l);
  // The pointer's pseudo-components (a pseudo-component model only).
  QLabel **pseudoEdits[] = {&X1psEdit, &X2psEdit, &X3psEdit};
  const char *pseudoNames[] = {"X1psEdit", "X2psEdit", "X3psEdit"};
  // pseudoEdits holds the addresses of the member pointers, so the loop fills X1psEdit to X3psEdit
  // themselves. ButtonControl later shows or hides these labels together with their captions.
  for (int k = 0; k < 3; ++k) {
    *pseudoEdits[k] = Label(pseudoNames[k], QString(), CoordinatesMix);
    PseudoLabels[k] = Label(nullptr, QStringLiteral("Псевдо"), CoordinatesMix);
    cm->addRow(PseudoLabels[k], *pseudoEdits[k]);
  }
  AdvStringGrid2 = new QTableWidget(0, 2, CoordinatesMix);
  AdvStringGrid2->setObjectName(QStringLiteral("AdvStringGrid2"));
  AdvStringGrid2->horizontalHeader()->hide();
  cm->addRow(AdvStringGrid2);

  // Handlers of the view controls of the map and the triangle.
  connect(mainfunction, &QCheckBox::clicked, this, [this](bool on) {
    // The map's colour background is a layer of its own, so it is switched without drawing again.
    // The triangle is painted into one picture, which is why its box below runs a full
    // ReplotClick.
    if (!TwoDWindow) return;
    TwoDWindow->Plot2D1->Model().SetLayerVisible(1, on);
    TwoDWindow->Plot2D1->Changed();
  });
  connect(mainfunctiontri, &QCheckBox::clicked, this, &TContPlots3d::ReplotClick);
  connect(CodedScales, &QCheckBox::clicked, this, &TContPlots3d::CodedScalesClick);
  connect(ShowDataPoints, &QCheckBox::clicked, this, [this](bool on) {
    if (!TwoDWindow) return;
    TwoDWindow->DataPointsOn = on;
    ReplotClick();
  });
  connect(ShowDataPointsMix, &QCheckBox::clicked, this, [this](bool on) {
    if (!TriangleWindow) return;
    TriangleWindow->DataPointsOn = on;
    ReplotClick();
  });
  // The surface takes the axis colours and visibility directly through ApplySurfaceView. The map
  // and the triangle carry them inside their drawing and have to be drawn again.
  auto axisChanged = [this] {
    ApplySurfaceView();
    if (TwoDWindow) ReplotClick();
    if (TriangleWindow) ReplotClick();
  };
  for (TColSel *s : {ColSelX, ColSelY, ColSelZ, ColSelX1, ColSelX2, ColSelX3, ColSelFuncMix})
    connect(s, &TColSel::Change, this, axisChanged);
  for (QCheckBox *b : {CBoxXCoords, CBoxYCoords, CBoxZcoords, CBoxX1, CBoxX2, CBoxX3, CBoxFunc})
    connect(b, &QCheckBox::clicked, this, axisChanged);

  // The trees: typed values are checked, changed values written back and the plot redrawn.
  for (TParamTreeview *tree : {PTV1, PTV3}) {
    const bool triangle = tree == PTV3;
    // value holds the typed text; the tree still holds the value before it.
    tree->List().OnParamQuery = [tree](int, const QString &key, QString &value) {
      // current starts as the value the tree holds, and what CheckTypedValue leaves in it becomes
      // the new value. The query returns true in every case, so the outcome depends on that text
      // alone.
      QString current = tree->List().Parameter(key);
      CheckTypedValue(key, value, current);
      value = current;
      return true;
    };
    // The input box of a width asks for a whole number, that of a contour level for its value.
    tree->QueryPrompt = [](const ox::chart::TParamLine &line) {
      return line.key.contains(QLatin1String("llwcons")) || line.key.contains(QLatin1String("lwcons"))
                 ? QStringLiteral("Въведете целочислена стойност:")
                 : QStringLiteral("Въведете стойност за този контур:");
    };
    // Both trees share one handler; the captured flag tells it which tree, and so which plot
    // window, the change belongs to.
    tree->List().OnParamChanged = [this, triangle](int, const QString &key, const QString &, const QString &) {
      PTV1ParamChanged(triangle, key);
    };
  }
}

void TContPlots3d::BuildViewPage() {
  Options3d = new QWidget(PageControl2);
  Options3d->setObjectName(QStringLiteral("Options3d"));
  PageControl2->addTab(Options3d, QStringLiteral("Настройки - 3D"));
  auto *f = new QFormLayout(Options3d);
  // The angle bars are passed on as they stand, while the size and scale bars hold hundredths:
  // ApplySurfaceView divides by 100, so a position of 100 is a factor of 1 and 20 to 200 is 0.2 to
  // 2.
  ScrBarAngleX = Bar("ScrBarAngleX", 0, 360, 66, Options3d);
  ScrBarAngleZ = Bar("ScrBarAngleZ", 0, 360, 135, Options3d);
  ScrBarMagnif = Bar("ScrBarMagnif", 0, 200, 100, Options3d);
  NLabX = Label("NLabX", QStringLiteral("66"), Options3d);
  NLabZ = Label("NLabZ", QStringLiteral("135"), Options3d);
  NLabMag = Label("NLabMag", QStringLiteral("1"), Options3d);
  f->addRow(QStringLiteral("Ротация X:"), NLabX);
  f->addRow(ScrBarAngleX);
  f->addRow(QStringLiteral("Ротация Z:"), NLabZ);
  f->addRow(ScrBarAngleZ);
  f->addRow(QStringLiteral("Размер:"), NLabMag);
  f->addRow(ScrBarMagnif);
  ScrBarSclX = Bar("ScrBarSclX", 20, 200, 100, Options3d);
  ScrBarSclY = Bar("ScrBarSclY", 20, 200, 100, Options3d);
  ScrBarSclZ = Bar("ScrBarSclZ", 20, 200, 100, Options3d);
  f->addRow(QStringLiteral("X"), ScrBarSclX);
  f->addRow(QStringLiteral("Y"), ScrBarSclY);
  f->addRow(QStringLiteral("Z"), ScrBarSclZ);
  auto *frame = new QGroupBox(QStringLiteral(" Рамка "), Options3d);
  frame->setObjectName(QStringLiteral("RGFrameMode"));
  auto *fl = new QVBoxLayout(frame);
  // The button ids 0, 1 and 2 are the cases FrameModeClick tests, and HandleAssign uses the
  // surface's box style as an index into FrameModes. The order of the names must therefore stay in
  // step with both. idClicked reports the user's clicks only, so setChecked does not run the
  // handler.
  auto *group = new QButtonGroup(frame);
  const char *names[] = {"Без рамка", "Очертания", "Стени"};
  for (int i = 0; i < 3; ++i) {
    FrameModes[i] = new QRadioButton(QString::fromUtf8(names[i]), frame);
    group->addButton(FrameModes[i], i);
    fl->addWidget(FrameModes[i]);
  }
  FrameModes[2]->setChecked(true);
  f->addRow(frame);
  CBoxMesh = Check("CBoxMesh", QStringLiteral("Мрежа - видима"), true, Options3d);
  CSelGrid = ColourSelector("CSelGrid", QColor(128, 0, 0), Options3d);
  f->addRow(CBoxMesh, CSelGrid);
  Legend = Check("Legend", QStringLiteral("Легенда"), true, Options3d);
  CBoxGridCursor = Check("CBoxGridCursor", QStringLiteral("Курсор"), true, Options3d);
  BWPrint = Check("BWPrint", QStringLiteral("Черно-бял печат"), false, Options3d);
  f->addRow(Legend);
  f->addRow(CBoxGridCursor);
  f->addRow(BWPrint);
  auto *presets = new QHBoxLayout;
  for (const char *name : {"XYZ", "XY", "ZY", "ZX"}) {
    QPushButton *b = Button(name, QString::fromLatin1(name), Options3d);
    presets->addWidget(b);
    // Capturing the bare pointer is sound because it points at a string literal, which lives as
    // long as the program.
    connect(b, &QPushButton::clicked, this, [this, name] { ViewPreset(QString::fromLatin1(name)); });
  }
  f->addRow(presets);
  QPushButton *replot = Button("Replot", QStringLiteral("Преизчертай !"), Options3d);
  f->addRow(replot);
  connect(replot, &QPushButton::clicked, this, &TContPlots3d::ReplotClick);

  // valueChanged also fires when code moves the bar. The label is updated then too, while
  // ApplySurfaceView returns early as long as loadingView_ is set.
  connect(ScrBarAngleX, &QScrollBar::valueChanged, this, [this](int v) {
    NLabX->setText(QString::number(v));
    ApplySurfaceView();
  });
  connect(ScrBarAngleZ, &QScrollBar::valueChanged, this, [this](int v) {
    NLabZ->setText(QString::number(v));
    ApplySurfaceView();
  });
  connect(ScrBarMagnif, &QScrollBar::valueChanged, this, [this](int v) {
    NLabMag->setText(Num(v / 100.0));
    ApplySurfaceView();
  });
  for (QScrollBar *b : {ScrBarSclX, ScrBarSclY, ScrBarSclZ})
    connect(b, &QScrollBar::valueChanged, this, &TContPlots3d::ApplySurfaceView);
  connect(group, &QButtonGroup::idClicked, this, &TContPlots3d::FrameModeClick);
  connect(CBoxMesh, &QCheckBox::clicked, this, &TContPlots3d::ApplySurfaceView);
  connect(CSelGrid, &TColSel::Change, this, &TContPlots3d::ApplySurfaceView);
  connect(Legend, &QCheckBox::clicked, this, [this](bool on) {
    if (!ThreeDWindow) return;
    ThreeDWindow->ShowLegend = on;
    ThreeDWindow->Plot3D1->Changed();
  });
}

void TContPlots3d::BuildSmoothingPages() {
  // A note of the page while the window keeps a setting of its own over the column's.
  auto note = [](const char *name, QWidget *page) {
    QLabel *l = Label(name, QString::fromUtf8(kPageSettingNote), page);
    l->setWordWrap(true);
    l->hide();
    return l;
  };
  // Each bar takes the page's whole width (a narrow bar moves its value in leaps), with its
  // "Фиксирай" beside it.
  auto barRow = [](QFormLayout *form, QScrollBar *bar, QCheckBox *fix) {
    auto *row = new QWidget(bar->parentWidget());
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    bar->setParent(row);
    h->addWidget(bar, 1);
    if (fix) {
      fix->setParent(row);
      h->addWidget(fix);
    }
    form->addRow(row);
  };
  // A refit waits for the bar's release, or for a moment's rest of a bar moved otherwise.
  RefitTimer = new QTimer(this);
  RefitTimer->setObjectName(QStringLiteral("RefitTimer"));
  RefitTimer->setSingleShot(true);
  RefitTimer->setInterval(300);
  connect(RefitTimer, &QTimer::timeout, this, [this] {
    if (PlotFunctions.empty()) return;
    // While a bar is still held the refit is put off, and no timer is running after this return.
    // The bar's sliderReleased handler starts it again.
    for (QScrollBar *b : {smoothSB, neighboursSB, RBF_Sigma, RBF_Lambda})
      if (b->isSliderDown()) return;
    FlushRefit(true);
  });

  OptKohonen = new QWidget(PageControl2);
  OptKohonen->setObjectName(QStringLiteral("OptKohonen"));
  PageControl2->addTab(OptKohonen, QStringLiteral("Настройки - Kohonen"));
  auto *k = new QFormLayout(OptKohonen);
  smoothSB = Bar("smoothSB", kSmoothBarMin, kSmoothBarMax, kSmoothBarMin, OptKohonen);
  neighboursSB = Bar("neighboursSB", 1, 300, 1, OptKohonen);
  SmoothLab = Label("SmoothLab", QString(), OptKohonen);
  NeighboursLab = Label("NeighboursLab", QString(), OptKohonen);
  k->addRow(QStringLiteral("Осредняване"), SmoothLab);
  barRow(k, smoothSB, nullptr);
  k->addRow(QStringLiteral("Съседни наблюдения"), NeighboursLab);
  barRow(k, neighboursSB, nullptr);
  QPushButton *recompute = Button("Office97Button2", QStringLiteral("Преизчисли !"), OptKohonen);
  QPushButton *toTable = Button("SaveToTable", QStringLiteral("Пренеси в таблицата"), OptKohonen);
  k->addRow(recompute, toTable);
  KohonenNote = note("KohonenNote", OptKohonen);
  k->addRow(KohonenNote);
  connect(smoothSB, &QScrollBar::valueChanged, this, &TContPlots3d::SmoothSBChange);
  connect(neighboursSB, &QScrollBar::valueChanged, this, &TContPlots3d::NeighboursSBChange);
  connect(recompute, &QPushButton::clicked, this, &TContPlots3d::PlotButtonClick);
  connect(toTable, &QPushButton::clicked, this, [this] { SaveToTableClick(); });

  OptRBF = new QWidget(PageControl2);
  OptRBF->setObjectName(QStringLiteral("OptRBF"));
  PageControl2->addTab(OptRBF, QStringLiteral("Настройки - RBF"));
  auto *r = new QFormLayout(OptRBF);
  RBF_type = new QComboBox(OptRBF);
  RBF_type->setObjectName(QStringLiteral("RBF_type"));
  RBF_type->addItems({"rbf_linear", "rbf_cubic", "rbf_thinplate", "rbf_gaussian", "rbf_multiquadratic",
                      "rbf_invmultiquadratic"});
  RBF_type->setCurrentText(QStringLiteral("rbf_cubic"));
  r->addRow(QStringLiteral("RBF тип"), RBF_type);
  // Both bars count in thousandths, because a scroll bar holds whole numbers: 1000 stands for a
  // Sigma of 1 and the range reaches from 0.001 to 100. In the Lambda bar below -6000 stands for
  // log10(Lambda) = -6, within -15 to 2.
  RBF_Sigma = Bar("RBF_Sigma", 1, 100000, 1000, OptRBF);
  Label29 = Label("Label29", QString(), OptRBF);
  SigmaFix = Check("SigmaFix", QStringLiteral("Фиксирай"), false, OptRBF);
  r->addRow(QStringLiteral("Sigma"), Label29);
  barRow(r, RBF_Sigma, SigmaFix);
  RBF_Lambda = Bar("RBF_Lambda", -15000, 2000, -6000, OptRBF);
  Label32 = Label("Label32", QString(), OptRBF);
  LambdaFix = Check("LambdaFix", QStringLiteral("Фиксирай"), false, OptRBF);
  r->addRow(QStringLiteral("log10(Lambda)"), Label32);
  barRow(r, RBF_Lambda, LambdaFix);
  Label33 = Label("Label33", QString(), OptRBF);
  r->addRow(QStringLiteral("SumSqrErr :"), Label33);
  QPushButton *recomputeRbf = Button("Office97Button4", QStringLiteral("Преизчисли !"), OptRBF);
  QPushButton *toTableRbf = Button("Office97Button6", QStringLiteral("Пренеси в таблицата"), OptRBF);
  r->addRow(recomputeRbf, toTableRbf);
  RbfNote = note("RbfNote", OptRBF);
  r->addRow(RbfNote);
  connect(RBF_Sigma, &QScrollBar::valueChanged, this, &TContPlots3d::RBF_SigmaChange);
  connect(RBF_Lambda, &QScrollBar::valueChanged, this, &TContPlots3d::RBF_LambdaChange);
  for (QScrollBar *b : {smoothSB, neighboursSB, RBF_Sigma, RBF_Lambda})
    connect(b, &QScrollBar::sliderReleased, this, [this] {
      // A bar that was pressed and released without moving has no change waiting, and needs no
      // refit.
      if (refitPending_) RefitTimer->start(0);
    });
  // textActivated is sent for a choice made by the user only, so UpdateListBox1 can set the box
  // from the model without starting a new fit.
  connect(RBF_type, &QComboBox::textActivated, this, &TContPlots3d::RBF_typeChange);
  connect(recomputeRbf, &QPushButton::clicked, this, &TContPlots3d::PlotButtonClick);
  connect(toTableRbf, &QPushButton::clicked, this, [this] { RbfSaveToTableClick(); });
}

// ---- Set-up -----------------------------------------------------------------------------------

void TContPlots3d::FormActivate() {
  // A window its creator has not shown yet (the launch may still be showing its messages) is
  // neither set up nor computed: its set-up waits for the first activation after it was shown, so
  // that no computation runs behind a message box in a window the user cannot see.
  if (isHidden()) return;
  // Shown for the design window, the window leaves that window's help page.
  if (CallerTag != QLatin1String("doe")) TAnalysisWindow::FormActivate();
  // The main window disables its window buttons at every tab change: they are pointed here again.
  if (CallerTag != QLatin1String("doe") && !PlotFunctions.empty()) {
    // There may be no host, and then there are no buttons to point here. The disabling comes
    // before the binding because it would otherwise switch off what was just bound.
    if (IShellHost *host = ShellHost()) {
      host->DisableAllButtons();
      host->BindButton(TShellButton::Print, QStringLiteral("Отпечати повърхнината"), this, [this] { PrintClick(); });
      host->BindButton(TShellButton::Copy, QStringLiteral("Копирай повърхнината"), this,
                       [this] { CopyImageToClipBoardClick(); });
      host->BindButton(TShellButton::Save, QStringLiteral("Запиши повърхнината"), this, [this] { SaveToFileClick(); });
    }
  }
  // The set-up runs once, on the first activation; later activations change nothing else.
  if (!VarNominal.empty() || PlotFunctions.empty()) return;
  PlotMode = 0;
  Tinput_structure &f = PlotFunctions.front();
  // VarCount is the number of variables; a negative count in the model is taken as none.
  // FunctionCalc later refuses to compute with fewer than two.
  VarCount = std::max(f.NVars, 0);
  ShowDataPoints->setVisible(f.DataIn.has_value());
  ShowDataPointsMix->setVisible(f.DataIn.has_value());
  // The per-variable vectors are counted from 1 with entry 0 unused, so three variables need four
  // entries. A shorter vector from the model is filled up with the given value and a longer one is
  // cut.
  auto sized = [this](const TDataVector &v, double fill) {
    TDataVector out = v;
    out.resize(VarCount + 1, fill);
    return out;
  };
  VarLower = sized(f.LVars, 0);
  VarUpper = sized(f.UVars, 1);
  // This also marks the set-up as done: with entry 0 present the vector is not empty even without
  // variables, and the test above then turns later activations away.
  VarNominal = sized(f.Vars, 0);
  VarLevels = f.DiscreteLevels;
  // Unlike the limits and names, the levels are counted from 0: those of variable k are at k - 1.
  // PlotAsContinuous and the Checked marks of the setup follow the same rule.
  VarLevels.resize(VarCount);
  VarNames = f.VarNames;
  VarNames.resize(VarCount + 1);
  for (int k = 1; k <= VarCount; ++k)
    if (VarNames[k].empty()) VarNames[k] = "x" + std::to_string(k);
  StopFlag = false;
  mainfunction->setText(Q(f.ModelName) + QStringLiteral(" - фон"));
  mainfunctiontri->setText(Q(f.ModelName) + QStringLiteral(" - фон"));
  // The coding limits live in a copy of the model, so UsePlotLimitsClick can change them without
  // altering the model that is plotted.
  CopyInputStructure(f, CodingModel);
  // No grid exists yet although the flag says nothing is outdated. Recompute tests for an empty
  // grid as well, so the first plot is still computed.
  NeedsRecalc = false;
  UpdateListBox1();
  // Starting values only. ButtonControl replaces them with the first suitable variables of the
  // split, and FunctionCalc then takes the ones ticked in the list.
  XVar = 1;
  YVar = 2;
  DependentVar = 3;
  SetActiveVars();
  if (MixtureMode) {
    // The first check is silent because a failure may be mended: MakeTriModel tries to turn the
    // model into one the triangle can show, and the split is made again from the result. Only the
    // second check tells the user. If that fails too, the window falls back to the contour map,
    // and closes its tab if the map is not possible either.
    if (!CheckTriModel(false)) {
      MakeTriModel();
      SetActiveVars();
    }
    if (!CheckTriModel(true)) {
      MixtureMode = false;
      if (!Check2dModel(true)) {
        if (IShellHost *host = ShellHost()) host->CloseActiveTab(1);
        return;
      }
      TwoDMode = true;
    }
  }
  SetActiveVars();
  if (TwoDMode && !Check2dModel(true)) {
    TwoDMode = false;
    if (IShellHost *host = ShellHost()) host->CloseActiveTab(1);
    return;
  }
  if (ThreeDMode && !Check3dModel(false)) {
    ThreeDMode = false;
    if (IShellHost *host = ShellHost()) host->CloseActiveTab(1);
    return;
  }
  SetActiveVars();
  // Has to come before the first plot: it picks the variables and puts the ticks in the list that
  // FunctionCalc reads.
  ButtonControl();
  // One plot opens at the start, the surface first when several modes are set. The preset is
  // applied beforehand, when there is no surface yet, so it only moves the bars.
  if (ThreeDMode && !ThreeDWindow) {
    ViewPreset(QStringLiteral("XYZ"));
    ThreeDButtonClick();
  } else if (TwoDMode && !TwoDWindow) {
    TwoDPlotButtonClick();
  } else if (MixtureMode && !TriangleWindow) {
    TrianglePlotButtonClick();
  }
  PlotAgain1->hide();
  PlotAgain2->hide();
}

// Split is a snapshot of how the variables divide under the present model and nominal values. The
// checks, ButtonControl and NaturalComponents read it, so this must run again after a change of
// the model's variables or of the mode.
void TContPlots3d::SetActiveVars() {
  if (PlotFunctions.empty()) return;
  Split = SplitVariables(PlotFunctions.front(), VarCount, VarNominal);
}

// An empty message means the model can be plotted. The namespace has to be written out because
// inside the class the plain name finds this member and hides the free function.
bool TContPlots3d::Check2dModel(bool show) {
  const std::string m = ox::surface::Check2dModel(Split);
  if (!m.empty() && show) ShowMessage(m);
  return m.empty();
}

// show is passed on as well as tested here, so the check itself knows whether its answer will be
// seen.
bool TContPlots3d::Check3dModel(bool show) {
  const std::string m = ox::surface::Check3dModel(Split, PlotFunctions.front(), show);
  if (!m.empty() && show) ShowMessage(m);
  return m.empty();
}

bool TContPlots3d::CheckTriModel(bool show) {
  const std::string m = ox::surface::CheckTriModel(Split, PlotFunctions.front());
  if (!m.empty() && show) ShowMessage(m);
  return m.empty();
}

// Works on the window's own copy of the model and shows what it reports. Split still describes the
// model from before, so the caller has to run SetActiveVars afterwards.
void TContPlots3d::MakeTriModel() {
  for (const std::string &m : ox::surface::MakeTriModel(PlotFunctions.front())) ShowMessage(m);
}

// Brings the controls in line with the mode: picks the variables, shows the plot buttons the model
// allows, and rebuilds the variable list with its ticks. It reads MixtureMode and Split, so both
// must be up to date. With too few variables in the split, XVar and YVar keep their earlier
// values.
void TContPlots3d::ButtonControl() {
  if (MixtureMode) {
    const auto &mv = Split.MixtureVars;
    if (mv.size() >= 3) {
      XVar = mv[0];
      YVar = mv[1];
      DependentVar = mv[2];
    }
    TwoDPlotButton->setVisible(Split.IndependentVars.size() >= 2);
    ThreeDButton->setVisible(Split.IndependentVars.size() >= 2);
  } else {
    const auto &iv = Split.IndependentVars;
    if (iv.size() >= 2) {
      XVar = iv[0];
      YVar = iv[1];
    }
    TrianglePlotButton->setVisible(Split.MixtureVars.size() >= 3);
  }
  // The pseudo-component read-outs and copy belong to a pseudo-component model's triangle.
  const bool pseudo = PseudoReadOuts();
  if (PseudoMarkersItem) PseudoMarkersItem->setVisible(pseudo);
  for (QLabel *l : {X1psEdit, X2psEdit, X3psEdit, PseudoLabels[0], PseudoLabels[1], PseudoLabels[2]}) l->setVisible(pseudo);
  // Held until the list is complete, so that the inserted items and the row change do not run
  // CheckListBox1Click. The limit boxes are filled once, after the guard is released.
  settingUp_ = true;
  CheckListBox1->clear();
  for (int k = 1; k <= VarCount; ++k) {
    auto *item = new QListWidgetItem(Q(VarNames[k]), CheckListBox1);
    const bool component = std::find(Split.MixtureVars.begin(), Split.MixtureVars.end(), k) != Split.MixtureVars.end();
    // In mixture mode only mixture components can be ticked, otherwise only the other variables.
    // The rest stay in the list without any flags, so that row k - 1 is still variable k.
    const bool enabled = MixtureMode ? component : !component;
    item->setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    const bool checked = k == XVar || k == YVar || (MixtureMode && k == DependentVar);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  CheckListBox1->setCurrentRow(0);
  settingUp_ = false;
  FillLimitBoxes();
}

// Shows the selected variable: lower and upper limit when it is plotted, a single nominal value
// when it is held fixed. It is called after every accepted or refused edit, so the fields end up
// showing what is stored.
void TContPlots3d::FillLimitBoxes() {
  if (VarLower.empty() || CheckListBox1->count() == 0) return;
  // Without a current row the first variable is shown: row -1 becomes 0, which is variable 1.
  const int v = std::max(CheckListBox1->currentRow(), 0) + 1;
  // Hiding the field that has the focus takes the focus away; the texts it still holds are the
  // previous variable's, already taken over.
  const bool wasFilling = fillingFields_;
  // The earlier value is restored at the end instead of plain false, so a nested call does not
  // lift the guard of the outer one.
  fillingFields_ = true;
  const bool plotted = CheckListBox1->item(v - 1)->checkState() == Qt::Checked;
  for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit3), static_cast<QWidget *>(LabelLower),
                     static_cast<QWidget *>(LabelUpper)})
    w->setVisible(plotted);
  Edit2->setVisible(!plotted);
  LabelNominal->setVisible(!plotted);
  if (MixtureMode) {
    Thirddependant->setVisible(plotted);
    // Exactly the present third variable has its box ticked and disabled. It cannot be unticked,
    // only replaced by ticking another one, so the triangle always has a dependent component.
    Thirddependant->setChecked(v == DependentVar);
    Thirddependant->setEnabled(v != DependentVar);
    Thirddependant->setToolTip(v != DependentVar
                                   ? QStringLiteral("Трета-зависима е променливата която се изчислява като сумата от "
                                                    "останалите променливи се извади от максималната позволена сума (100%)")
                                   : QStringLiteral("Означете друга от избраните променливи за трета-зависима, ако "
                                                    "желаете тази да не е"));
  } else {
    Thirddependant->hide();
  }
  Edit1->setText(Num(VarLower[v]));
  Edit2->setText(Num(VarNominal[v]));
  Edit3->setText(Num(VarUpper[v]));
  // Remembers whose values the fields hold. The exit handlers store to this variable and not to
  // the list's current row, which may have moved on by then.
  fieldsVar_ = v;
  fillingFields_ = wasFilling;
  Label6->setText(CheckListBox1->item(v - 1)->text());
  const bool discrete = v - 1 < static_cast<int>(VarLevels.size()) && !VarLevels[v - 1].empty();
  PlotAsCont->setVisible(discrete);
  // The vector may still be shorter than the variable list; it grows at the first click on the box
  // or the first computation.
  if (v - 1 < static_cast<int>(PlotAsContinuous.size())) PlotAsCont->setChecked(PlotAsContinuous[v - 1]);
}

// Writes the first model into the page: its description, and for a smoothing model the positions,
// labels and notes of the settings page. It reads the model only, so it can be called after any
// change to it.
void TContPlots3d::UpdateListBox1() {
  if (PlotFunctions.empty()) return;
  const Tinput_structure &f = PlotFunctions.front();
  ListBox1->clear();
  for (const std::string &line : ModelDescription(f)) ListBox1->addItem(Q(line));
  // The bars are set without their handlers: the model keeps its values as they are, and a value
  // between a bar's steps or beyond its ends is shown as it is.
  auto place = [](QScrollBar *bar, double value, double scale, int floor) {
    int position = 0, lo = bar->minimum(), hi = bar->maximum();
    if (!BarPosition(value, scale, floor, position, lo, hi)) return;
    // The range is set before the position, since a bar clamps a position outside its present
    // range.
    bar->setRange(lo, hi);
    bar->setValue(position);
  };
  if (IsKohonenModel(f)) {
    ShowPage(OptKohonen, true);
    const QSignalBlocker b1(smoothSB), b2(neighboursSB);
    place(smoothSB, f.Smooth, 15, kSmoothBarMin);
    const int rows = f.DataIn ? static_cast<int>(f.DataIn->size()) : 0;
    // The bar must reach the model's own count as well as all data rows: 12 neighbours with 40
    // rows give a maximum of 40, and 12 without data. The 1 keeps the maximum from falling below
    // the bar's minimum.
    neighboursSB->setMaximum(std::max({f.Neighbours, rows, 1}));
    neighboursSB->setValue(f.Neighbours);
    SmoothLab->setText(Q(vcl::Format("%4.4g", f.Smooth)));
    NeighboursLab->setText(Q(vcl::Format("%4d", f.Neighbours)));
  }
  if (IsRbfModel(f)) {
    ShowPage(OptRBF, true);
    const QSignalBlocker b1(RBF_Lambda), b2(RBF_Sigma), b3(RBF_type);
    // The box shows the kernel; the type keeps its "_ei" or "_mse".
    RBF_type->setCurrentText(Q(RbfKernel(f.ModelType)));
    // log10(Lambda) may be negative, -6 being position -6000, so the floor passed here is far
    // below zero; Sigma further down has a floor of 1.
    place(RBF_Lambda, f.RbfLambda, 1000, std::numeric_limits<int>::min() / 2);
    // A model without a Lambda shows the value at which the bar stands, so the label is not left
    // with a missing number.
    Label32->setText(Q(vcl::Format("%4.4g", IsMissing(f.RbfLambda) ? RBF_Lambda->value() / 1000.0 : f.RbfLambda)));
    LambdaFix->setChecked(!IsMissing(f.RbfLambda) && f.RbfLambda < -13);
    // Kernels without a width hide the whole Sigma row, and the bar and its label are then left
    // untouched.
    const bool sigma = RbfKernelHasSigma(RbfKernel(f.ModelType));
    for (QWidget *w : {static_cast<QWidget *>(RBF_Sigma), static_cast<QWidget *>(Label29),
                       static_cast<QWidget *>(SigmaFix)})
      w->setVisible(sigma);
    // A width below the bar's first step leaves the bar there (the label shows the width used
    // until the bar is moved).
    if (sigma) place(RBF_Sigma, f.RbfSigma, 1000, 1);
    if (sigma && !IsMissing(f.RbfSigma)) Label29->setText(Q(vcl::Format("%4.4g", f.RbfSigma)));
  }
  ShowPageNotes();
}

// ---- The variables page -----------------------------------------------------------------------

void TContPlots3d::CheckListBox1Click() {
  // This runs for a change of the selected row as well as for a tick, so either one marks the grid
  // as outdated.
  FillLimitBoxes();
  NeedsRecalc = true;
}

// Keeps the text from before the edit, so that a refused value can be put back.
void TContPlots3d::EditEnter(QLineEdit *field) { enterText_ = field->text(); }

// Serves the lower and the upper field. Both texts are checked together, because whether one limit
// is acceptable depends on the other. The exit is ignored while FillLimitBoxes is changing the
// fields, as the text then belongs to a variable already dealt with.
void TContPlots3d::Edit1Exit(QLineEdit *field) {
  const int v = fieldsVar_;
  if (fillingFields_ || v < 1 || v > VarCount) return;
  const TLimitEdit r = EditLimits(S(Edit1->text()), S(Edit3->text()), VarLower[v], VarUpper[v]);
  if (!r.Accepted) {
    // A refused value: the field that was left gets its text from before the edit.
    ShowMessage(r.Message);
    field->setText(enterText_);
  } else {
    NeedsRecalc = true;
  }
  FillLimitBoxes();
}

// The counterpart of Edit1Exit for the nominal value of a variable that is not plotted. It stores
// to the same remembered variable and ignores the same exits.
void TContPlots3d::Edit2Exit() {
  const int v = fieldsVar_;
  if (fillingFields_ || v < 1 || v > VarCount) return;
  const TLimitEdit r = EditNominal(S(Edit2->text()), VarNominal[v]);
  if (!r.Accepted) {
    ShowMessage(r.Message);
    Edit2->setText(enterText_);
  } else {
    NeedsRecalc = true;
  }
  FillLimitBoxes();
}

// Decides what happens to a key in a limit field. handled true means the field does not see the
// key. Tab and Enter take the value over and go on to the next variable; editing keys, digits,
// comma, point and minus pass; the rest is dropped.
void TContPlots3d::KeyFilter(QLineEdit *field, QKeyEvent *event, bool &handled) {
  handled = false;
  const int key = event->key();
  if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The value is taken over before the row changes, because the row change refills the fields
    // and the typed text would be gone.
    if (field == Edit2) Edit2Exit();
    else Edit1Exit(field);
    const int n = CheckListBox1->count();
    // After the last variable comes the first: with three rows, row 2 leads to (2 + 1) % 3 = 0.
    if (n > 0) CheckListBox1->setCurrentRow((CheckListBox1->currentRow() + 1) % n);
    FillLimitBoxes();
    // The next variable may show the other kind of field (range or nominal): typing goes on there.
    QLineEdit *next = field;
    if (field->isHidden()) next = field == Edit2 ? Edit1 : Edit2;
    if (next != field && !next->isHidden()) next->setFocus();
    // When typing goes on in the same field no focus event occurs, so the text to fall back on has
    // to be renewed here.
    enterText_ = next->text();
    handled = true;
    return;
  }
  // Pasting is let through without looking at the text, so anything may arrive that way. It is
  // judged when the field is left, like typed text.
  if (key == Qt::Key_Backspace || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::SelectAll) ||
      key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Delete || key == Qt::Key_Home || key == Qt::Key_End)
    return;
  const QString text = event->text();
  if (text.size() == 1 && (text[0].isDigit() || text == QLatin1String(",") || text == QLatin1String("-") ||
                           text == QLatin1String(".")))
    return;
  // Every other key is dropped.
  handled = true;
}

// Only a key that KeyFilter has dealt with is swallowed. Focus events go on to the field after the
// work here, since it needs them for its cursor and selection.
bool TContPlots3d::eventFilter(QObject *watched, QEvent *event) {
  auto *field = qobject_cast<QLineEdit *>(watched);
  if (field && (field == Edit1 || field == Edit2 || field == Edit3)) {
    if (event->type() == QEvent::FocusIn) {
      EditEnter(field);
    } else if (event->type() == QEvent::FocusOut) {
      if (field == Edit2) Edit2Exit();
      else Edit1Exit(field);
    } else if (event->type() == QEvent::KeyPress) {
      bool handled = false;
      KeyFilter(field, static_cast<QKeyEvent *>(event), handled);
      if (handled) return true;
    }
  }
  return TAnalysisWindow::eventFilter(watched, event);
}

void TContPlots3d::PlotAsContClick() {
  const int v = CheckListBox1->currentRow() + 1;
  if (v < 1) return;
  if (static_cast<int>(PlotAsContinuous.size()) < v) PlotAsContinuous.resize(v, 0);
  PlotAsContinuous[v - 1] = PlotAsCont->isChecked();
  NeedsRecalc = true;
}

// The box is enabled only for variables that are not the third one yet, so a click sets it and
// does not clear it. Refilling the boxes then disables it for the new choice.
void TContPlots3d::ThirdDependantClick() {
  const int v = CheckListBox1->currentRow() + 1;
  if (v >= 1 && Thirddependant->isChecked()) DependentVar = v;
  FillLimitBoxes();
  NeedsRecalc = true;
}

// The two boxes exclude each other, but both may be off, which radio buttons would not allow.
// setChecked does not emit clicked, so the two handlers do not call one another.
void TContPlots3d::CodingClick() {
  if (Coding->isChecked()) Decoding->setChecked(false);
  UsePlotLimits->setVisible(Coding->isChecked() || Decoding->isChecked());
}

void TContPlots3d::DecodingClick() {
  if (Decoding->isChecked()) Coding->setChecked(false);
  UsePlotLimits->setVisible(Coding->isChecked() || Decoding->isChecked());
}

void TContPlots3d::UsePlotLimitsClick() {
  if (UsePlotLimits->isChecked()) {
    // The model may carry fewer limits than there are variables, and the loop writes up to index
    // VarCount.
    CodingModel.LVars.resize(std::max<size_t>(CodingModel.LVars.size(), VarCount + 1));
    CodingModel.UVars.resize(std::max<size_t>(CodingModel.UVars.size(), VarCount + 1));
    for (int k = 1; k <= VarCount; ++k) {
      CodingModel.LVars[k] = VarLower[k];
      CodingModel.UVars[k] = VarUpper[k];
    }
    return;
  }
  // The dialog is made on first use and kept for later calls, so its contents and captions are set
  // again each time.
  if (!CoDecoding) CoDecoding = new TCoDecoding;
  CopyInputStructure(CodingModel, CoDecoding->Master);
  CopyInputStructure(CodingModel, CoDecoding->InputLimits);
  CoDecoding->InputLimits.LVars = VarLower;
  CoDecoding->InputLimits.UVars = VarUpper;
  CoDecoding->setWindowTitle(Coding->isChecked() ? QStringLiteral("Граници за кодиране на променливите")
                                                 : QStringLiteral("Граници за декодиране на променливите"));
  CoDecoding->UseInpLimits->setText(QStringLiteral("Използвай границите за изчертаване"));
  CoDecoding->UseLimits->setText(QStringLiteral("Използвай тези граници и за изчертаването на повърхнините"));
  CoDecoding->exec();
  CopyInputStructure(CoDecoding->Working, CodingModel);
  // Here the limits go the other way: the coding limits become the plot limits, so the fields are
  // refilled and the grid is out of date.
  if (CoDecoding->UseLimits->isChecked()) {
    for (int k = 1; k <= VarCount; ++k) {
      VarLower[k] = ValueOrMissing(CodingModel.LVars, k);
      VarUpper[k] = ValueOrMissing(CodingModel.UVars, k);
    }
    FillLimitBoxes();
    NeedsRecalc = true;
  }
}

// ---- Commands ---------------------------------------------------------------------------------

void TContPlots3d::PlotButtonClick() {
  // The question is asked only with a surface open and more than 10000 nodes: 80 by 80 is 6400 and
  // 100 by 100 exactly 10000, neither of which asks, while 101 by 100 does.
  if (busy_) return;
  if (ThreeDWindow && MaxxEdit->value() * MaxyEdit->value() > 10000 &&
      AskQuestion(QStringLiteral("Въпрос"),
                  QStringLiteral("Зададената гъстота на мрежата може да причини забавяне в показването на тримерните "
                                 "диаграми"),
                  QStringLiteral("Желаете ли да продължите?"), QStringLiteral("Да"),
                  QStringLiteral("Не")) == QStringLiteral("Не"))
    return;
  PlotAll();
}

void TContPlots3d::PlotAll() {
  if (busy_) return;
  // FunctionCalc lets events through, and one of them may destroy this window. The pointer becomes
  // null then, and no member may be touched any more.
  QPointer<TContPlots3d> self(this);
  StopFlag = false;
  NeedsRecalc = true;
  FunctionCalc();
  if (!self || closeAfterRun_) return;
  // Cleared before ReplotClick, whatever the computation returned: with the flag still set,
  // ReplotClick would call PlotButtonClick, which leads back here without end.
  NeedsRecalc = false;
  StopFlag = true;
  SetPlotCaptions();
  // Empty properties make the next drawing build default lines and evenly spaced levels from the
  // new range of values. Line styles chosen by the user and stored markers go with the old ones.
  if (TwoDWindow) TwoDWindow->Props = TPlotProps();
  if (TriangleWindow) TriangleWindow->Props = TPlotProps();
  ReplotClick();
}

// Serves the stop button and also the end of every run, where FunctionCalc calls it to bring the
// buttons back. StopFlag is not acted on here; the running computation reads it the next time it
// lets events through.
void TContPlots3d::StopButtonClick() {
  PlotButton->show();
  StopButton->hide();
  if (CallerTag != QLatin1String("doe")) {
    Office97Button5->show();
    XEqXOPT->show();
  }
  StopFlag = true;
}

// With an outdated grid the work goes to PlotButtonClick, which computes and then comes back here
// with the flag cleared. Otherwise each open window is drawn and handed over in turn, so the last
// one decides PlotMode and the pages: with both map and surface open, that is the surface.
void TContPlots3d::ReplotClick() {
  if (busy_) return;
  if (NeedsRecalc) {
    PlotButtonClick();
    return;
  }
  if (TwoDWindow) {
    TwoDWindow->StoreMarkers = false;
    Plot2dto(*TwoDWindow);
    HandleAssign2(TwoDWindow);
  }
  if (ThreeDWindow) {
    Plot3dTo(*ThreeDWindow);
    HandleAssign(ThreeDWindow);
  }
  if (TriangleWindow) {
    TriangleWindow->StoreMarkers = false;
    PlotTrito(*TriangleWindow);
    HandleAssignTri(TriangleWindow);
  }
}

// Joins model and variable names, for example "Y; x1; x2", with the third component added for the
// triangle. An index outside the names gives an empty part.
QString TContPlots3d::PlotCaption(bool withDependent) const {
  if (PlotFunctions.empty()) return QString();
  auto name = [this](int k) { return k >= 1 && k < static_cast<int>(VarNames.size()) ? Q(VarNames[k]) : QString(); };
  QString c = Q(PlotFunctions.front().ModelName) + QStringLiteral("; ") + name(XVar) + QStringLiteral("; ") + name(YVar);
  if (withDependent) c += QStringLiteral("; ") + name(DependentVar);
  return c;
}

void TContPlots3d::SetPlotCaptions() {
  if (ThreeDWindow) ThreeDWindow->setWindowTitle(PlotCaption(false));
  if (TwoDWindow) TwoDWindow->setWindowTitle(PlotCaption(false));
  if (TriangleWindow) TriangleWindow->setWindowTitle(PlotCaption(true));
}

// Computes the grid if it is outdated or not there yet, and tells whether there is one to draw. It
// returns false when the window was destroyed or asked to close during the run. While another run
// is active it starts nothing and only reports on the present grid.
bool TContPlots3d::Recompute() {
  if ((NeedsRecalc || Grid.Empty()) && !busy_) {
    QPointer<TContPlots3d> self(this);
    StopFlag = false;
    NeedsRecalc = true;
    FunctionCalc();
    if (!self || closeAfterRun_) return false;
    NeedsRecalc = false;
    StopFlag = true;
  }
  return !Grid.Empty();
}

// Puts the plot into a sub-window that is deleted when closed, which is what turns the window's
// QPointer slots null. The 10 and 30 pixels are room for the frame and title. A plot of 600 by 500
// in an area of 800 by 520 gets 610 by 520 and is placed at (95, 0). An area of 100 pixels or less
// in either direction does not limit the size.
QMdiSubWindow *TContPlots3d::Place(TPlotWindow *w) {
  QMdiSubWindow *sub = PlotArea->addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose, true);
  // Centred in the plot area, no larger than it.
  const QSize area = PlotArea->viewport()->size();
  QSize size = w->size() + QSize(10, 30);
  if (area.width() > 100 && area.height() > 100) size = size.boundedTo(area);
  sub->resize(size);
  sub->move(std::max(0, (area.width() - size.width()) / 2), std::max(0, (area.height() - size.height()) / 2));
  return sub;
}

// Closes the frame around the plot, not just the plot inside it, which would leave an empty
// sub-window behind. Null is allowed and does nothing.
void TContPlots3d::ClosePlot(QWidget *w) {
  if (!w) return;
  if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget())) sub->close();
  else w->close();
}

// The map and the surface can be open side by side, but the triangle shares the one Grid with them
// and needs it computed for other variables, so changing between the two groups closes the other's
// windows. The flags are set before ButtonControl, which chooses the variables by them.
void TContPlots3d::SwitchMode(bool twoD, bool threeD, bool mixture) {
  NeedsRecalc = true;
  TwoDMode = twoD;
  ThreeDMode = threeD;
  MixtureMode = mixture;
  if (mixture) {
    ClosePlot(TwoDWindow);
    ClosePlot(ThreeDWindow);
  } else {
    ClosePlot(TriangleWindow);
  }
  SetActiveVars();
  ButtonControl();
}

// Opens a plot window, enters it in its slot and sees that there is a grid for it. Events run
// during the computation, so the user may close the new plot or the whole window meanwhile. Null
// tells the caller that something has gone and that neither this window nor the plot may be used.
template <class T>
T *TContPlots3d::NewPlot(QPointer<T> &slot, QPushButton *button, bool withDependent) {
  button->hide();
  auto *w = new T(this, nullptr);
  QPointer<T> guard(w);
  QPointer<TContPlots3d> self(this);
  Place(w);
  slot = w;
  Recompute();
  if (!self || !guard || closeAfterRun_) return nullptr;
  w->setWindowTitle(PlotCaption(withDependent));
  return w;
}

void TContPlots3d::TwoDPlotButtonClick() {
  if (busy_) return;
  // Coming from the triangle, the mode has to change first, so that the grid is computed for
  // independent variables and no longer for mixture components.
  if (MixtureMode) SwitchMode(true, false, false);
  TTwoDPlot *w = NewPlot(TwoDWindow, TwoDPlotButton, false);
  if (!w) return;
  HandleAssign2(w);
  if (CallerTag == QLatin1String("doe")) {
    w->DataPointsOn = true;
    ShowDataPoints->setChecked(true);
  }
  w->StoreMarkers = false;
  Plot2dto(*w);
  w->parentWidget()->show();
}

void TContPlots3d::ThreeDButtonClick() {
  if (busy_) return;
  if (MixtureMode) SwitchMode(false, true, false);
  TThreeDPlot *w = NewPlot(ThreeDWindow, ThreeDButton, false);
  if (!w) return;
  Plot3dTo(*w);
  HandleAssign(w);
  w->parentWidget()->show();
}

void TContPlots3d::TrianglePlotButtonClick() {
  if (busy_) return;
  // Called even when mixture mode is on already: it closes a map or surface, chooses the
  // components again and marks the grid as outdated.
  SwitchMode(false, false, true);
  TTriangleForm *w = NewPlot(TriangleWindow, TrianglePlotButton, true);
  if (!w) return;
  HandleAssignTri(w);
  if (CallerTag == QLatin1String("doe")) {
    w->DataPointsOn = true;
    ShowDataPointsMix->setChecked(true);
  }
  w->StoreMarkers = false;
  PlotTrito(*w);
  w->parentWidget()->show();
}

void TContPlots3d::closeEvent(QCloseEvent *event) {
  // The optimisation window opened from here is closed first (TAnalysisWindow::closeEvent).
  if (!busy_ && Computing()) {
    TAnalysisWindow::closeEvent(event);
    return;
  }
  // A running computation is stopped first; the window closes once it has returned.
  if (busy_) {
    // FunctionCalc finds closeAfterRun_ when the computation returns and calls CloseAfterRun.
    // Closing at once would destroy the window while its own methods are still on the call stack.
    StopFlag = true;
    closeAfterRun_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void TContPlots3d::CloseAfterRun() {
  // From the event loop, once the commands that started the run have returned.
  QTimer::singleShot(0, this, [this] {
    // Inside the design window this window is only part of a page, so it is hidden and not closed.
    if (CallerTag == QLatin1String("doe")) {
      hide();
      return;
    }
    IShellHost *host = ShellHost();
    if (!host) {
      close();
      return;
    }
    // CloseActiveTab works on whichever tab is in front, so this window's tab has to be brought
    // there first.
    host->ShowTab(this);
    host->CloseActiveTab(1);
  });
}

// ---- Grid computation -------------------------------------------------------------------------

namespace {

// False for a radial-basis model with data whose fit left no weights.
bool RbfFitted(const Tinput_structure &f) {
  // True also for a model of another type and for one without data or response, which has nothing
  // to fit here. Only the combination of a radial-basis type, data and a response with no weights
  // gives false.
  return LowerCaseText(f.ModelType).find("rbf") == std::string::npos || !f.DataIn || !f.Response || f.FitMatrix;
}

} // namespace

// Reads the models again from where they came. Unchanged leaves the window as it is, Failed has
// told the user why and the old models stay, and Changed has replaced them and marked the grid as
// outdated. A window without a source keeps the models it was given.
TModelRefresh TContPlots3d::RefreshModels() {
  if (!ModelSource || PlotFunctions.empty()) return TModelRefresh::Unchanged;
  TModelSet fresh;
  std::vector<std::string> messages;
  const TModelRefresh refresh = ModelSource(fresh, messages);
  if (refresh == TModelRefresh::Unchanged) return refresh;
  if (refresh == TModelRefresh::Failed || fresh.Objectives.empty()) {
    for (const std::string &m : messages) ShowMessage(m);
    ShowMessage(QStringLiteral("Моделът не може да бъде прочетен отново"));
    return TModelRefresh::Failed;
  }
  // Limits, names and ticks were set up by variable number when the window opened, so a model with
  // other variables would not fit them.
  if (!SameVariables(fresh.Objectives.front(), PlotFunctions.front())) {
    ShowMessage(QStringLiteral("Променливите на модела са променени след отварянето на прозореца. Отворете прозореца "
                               "отново, за да използвате новия модел"));
    return TModelRefresh::Failed;
  }
  // Only the first objective is plotted; the constraints and the referenced models come along for
  // evaluation.
  fresh.Objectives.resize(1);
  PlotFunctions = std::move(fresh.Objectives);
  ConstraintModels = std::move(fresh.Constraints);
  OtherModels = std::move(fresh.Referenced);
  // A smoothing model keeps the setting made on its page (a radial-basis one fitted on the data as
  // they are now), unless the column's own setting lines were edited: the window follows the column.
  if (pageSetting_.Follow(PlotFunctions.front()) == TPageSetting::TFollow::Kept && IsRbfModel(PlotFunctions.front()))
    RefitRbf(true);
  const Tinput_structure &f = PlotFunctions.front();
  mainfunction->setText(Q(f.ModelName) + QStringLiteral(" - фон"));
  mainfunctiontri->setText(Q(f.ModelName) + QStringLiteral(" - фон"));
  UpdateListBox1();
  // The grid shown is the old models': the next plot computes it again.
  NeedsRecalc = true;
  return TModelRefresh::Changed;
}

// Computes Grid from the models and the page. The order matters: a waiting bar change is fitted,
// the models are read again, the state is copied into a setup, the variables are chosen, and only
// then does the long run start. It returns true without computing when the grid is still current,
// and false when refused, stopped or closed.
bool TContPlots3d::FunctionCalc() {
  if (busy_ || closeAfterRun_ || PlotFunctions.empty() || VarCount < 2) return false;
  // A bar's change still waiting for its refit is part of what is computed.
  FlushRefit(false);
  // A recomputation computes the models as they stand now.
  if (NeedsRecalc && RefreshModels() == TModelRefresh::Failed) return false;
  if (NeedsRecalc && !RbfFitted(PlotFunctions.front())) {
    // A radial-basis model without weights predicts nothing: no empty map without a word.
    ShowMessage(QStringLiteral("Радиалният базисен модел няма решение при зададените параметри: матрицата на ядрото "
                               "е изродена или параметрите не са зададени. Променете Sigma или log10(Lambda) на "
                               "страницата \"Настройки - RBF\""));
    Grid.Feasible.clear();
    return false;
  }
  // The trees describe the old drawing. Plot2dto and PlotTrito fill a tree again when they find it
  // empty, so clearing it here is what brings the new levels in.
  PTV1->List().Clear();
  PTV3->List().Clear();
  PTV1->Refresh();
  PTV3->Refresh();
  if (static_cast<int>(PlotAsContinuous.size()) < VarCount) PlotAsContinuous.resize(VarCount, 0);
  // The run works on this copy and not on the members, because limits, ticks and densities can be
  // edited while events are let through.
  TSurfaceSetup setup;
  setup.PlotFunctions = PlotFunctions;
  setup.ConstraintModels = ConstraintModels;
  setup.OtherModels = OtherModels;
  setup.VarNominal = VarNominal;
  setup.VarLower = VarLower;
  setup.VarUpper = VarUpper;
  setup.VarLevels = VarLevels;
  setup.PlotAsContinuous = PlotAsContinuous;
  setup.VarNames = VarNames;
  setup.Checked.assign(VarCount, 0);
  for (int k = 1; k <= VarCount && k <= CheckListBox1->count(); ++k)
    setup.Checked[k - 1] = CheckListBox1->item(k - 1)->checkState() == Qt::Checked;
  setup.MixtureMode = MixtureMode;
  setup.DependentVar = DependentVar;
  setup.GridX = MaxxEdit->value();
  setup.GridY = MaxyEdit->value();
  std::string message;
  int xv = 0, yv = 0;
  // NotPlottable ends the call without a word, Refused with its message. XVar and YVar are written
  // only after the choice was accepted, so a refusal leaves them as they were.
  const TSelectStatus selected = SelectPlotVariables(setup, xv, yv, message);
  if (selected == TSelectStatus::NotPlottable) return false;
  if (selected == TSelectStatus::Refused) {
    ShowMessage(message);
    Grid.Feasible.clear();
    return false;
  }
  XVar = xv;
  YVar = yv;
  // The variables have been brought up to date and the grid still holds, so there is nothing to
  // compute.
  if (!NeedsRecalc) return true;

  const int ncon = static_cast<int>(ConstraintModels.size());
  AdvStringGrid1->setRowCount(ncon);
  AdvStringGrid2->setRowCount(ncon);
  AdvStringGrid1->setVisible(ncon > 0);
  AdvStringGrid2->setVisible(ncon > 0);
  // For the length of the run the start buttons give way to the stop button and the progress bar.
  // StopButtonClick further down reverses this.
  PlotButton->hide();
  Office97Button5->hide();
  XEqXOPT->hide();
  StopButton->show();
  AdvProgressBar1->show();

  // The engine, the stop flag and the results live in this frame: should the window go while
  // events are let through, the run stops without touching it.
  auto engine = std::make_shared<TOptEngine>();
  engine->Folder = Folder.toStdString();
  // One backlog for the window's computations: the rows a locked database could not take go in at
  // a later computation or when the window goes, not with this computation's engine.
  if (!backlog_) backlog_ = std::make_shared<evaldb::Backlog>();
  engine->Backlog = backlog_;
  auto stop = std::make_shared<bool>(false);
  auto result = std::make_shared<TSurfaceGrid>();
  QPointer<TContPlots3d> self(this);
  TGridRunHooks hooks;
  hooks.StopFlag = stop.get();
  hooks.ProcessMessages = [self, stop] {
    // The user's click on the stop button is handled inside processEvents, so the flag is read
    // after it. The window is tested first because the same call may have destroyed it; the shared
    // stop flag outlives it.
    QCoreApplication::processEvents();
    if (!self || self->StopFlag) *stop = true;
  };
  QPointer<QProgressBar> bar(AdvProgressBar1);
  hooks.Progress = [bar](int position, int maximum) {
    if (!bar) return;
    bar->setMaximum(maximum);
    bar->setValue(position);
  };
  // From here until the computation returns, the plot commands that events may bring in return at
  // once, so Grid and Setup are not replaced by a second run.
  busy_ = true;
  {
    // The tab and the table that own the window hear of the computation: their closes stop it.
    const TComputation computing(*this, [stop] { *stop = true; });
    ComputeSurfaceGrid(setup, *engine, *result, message, hooks);
    if (!self) return false;
    busy_ = false;
  }
  // Setup and Grid are exchanged together, so a drawing finds the limits and levels its values
  // were computed with, even after the fields were edited. A stopped run is stored in the same
  // way.
  Setup = std::move(setup);
  Grid = std::move(*result);
  AdvProgressBar1->hide();
  StopButtonClick();
  if (closeAfterRun_) {
    CloseAfterRun();
    return false;
  }
  // A function that has no value anywhere (its script fails at every node) says why.
  const std::string failure = SurfaceGridFailure(Grid, PlotFunctions.empty() ? std::string() : PlotFunctions[0].ModelName);
  if (!failure.empty()) {
    ShowMessage(failure);
    if (!self) return false;
  }
  return !Grid.Stopped;
}

// ---- Plot-window hand-over --------------------------------------------------------------------

void TContPlots3d::ShowPlotPages(int kind) {
  // kind has the numbering of PlotMode: 2 for the map, 3 for the surface, 4 for the triangle, 0
  // for none. The map and the surface share one coordinates page and the triangle has its own.
  ShowPage(Options3d, kind == 3);
  ShowPage(Options2d, kind == 2);
  ShowPage(OptionsTri, kind == 4);
  ShowPage(Coordinates, kind == 2 || kind == 3);
  ShowPage(CoordinatesMix, kind == 4);
  if (kind == 2 || kind == 3) {
    // The smoothing pages come with the map and the surface of such a model.
    const std::string type = PlotFunctions.empty() ? std::string() : LowerCaseText(PlotFunctions.front().ModelType);
    if (type.find("kohonen") != std::string::npos) ShowPage(OptKohonen, true);
    if (type.find("rbf") != std::string::npos) ShowPage(OptRBF, true);
    Label3->setText(QStringLiteral("Гъстота на мрежата по Х (40 - 300)"));
    // The triangle hides the second density box and its caption, so they are brought back here for
    // the two plots that use both.
    for (QWidget *c : {static_cast<QWidget *>(Label3), static_cast<QWidget *>(Label13),
                       static_cast<QWidget *>(MaxyEdit), static_cast<QWidget *>(MaxxEdit)})
      c->show();
  } else {
    ShowPage(OptKohonen, false);
    ShowPage(OptRBF, false);
  }
}

// Makes this surface the current plot and loads the controls from its state. Null means the
// surface has closed: the pages are withdrawn and PlotMode goes to a map or triangle that is still
// open.
void TContPlots3d::HandleAssign(TThreeDPlot *w) {
  ThreeDWindow = w;
  if (!w) {
    ShowPlotPages(0);
    PlotMode = TwoDWindow ? 2 : TriangleWindow ? 4 : 0;
    return;
  }
  ShowPlotPages(3);
  PlotMode = 3;
  // The controls take the surface's current state; the rounded values go back once at the end.
  loadingView_ = true;
  const auto &m = w->Plot3D1->Model();
  const auto &view = m.View;
  const int style = static_cast<int>(m.BoxStyle);
  if (style >= 0 && style <= 2) FrameModes[style]->setChecked(true);
  CBoxMesh->setChecked(m.MeshVisible);
  // Bars hold whole hundredths, so a magnification of 1.234 is placed at 123 and shown as 1.23.
  // The ApplySurfaceView call at the end writes that 1.23 back, so the picture and the controls
  // agree.
  ScrBarMagnif->setValue(static_cast<int>(std::lround(view.Magnification * 100)));
  NLabMag->setText(Num(ScrBarMagnif->value() / 100.0));
  ScrBarSclX->setValue(static_cast<int>(std::lround(view.ScaleX * 100)));
  ScrBarSclY->setValue(static_cast<int>(std::lround(view.ScaleY * 100)));
  ScrBarSclZ->setValue(static_cast<int>(std::lround(view.ScaleZ * 100)));
  ScrBarAngleX->setValue(static_cast<int>(std::lround(view.AngleX)));
  Legend->setChecked(w->ShowLegend);
  NLabX->setText(QString::number(ScrBarAngleX->value()));
  ScrBarAngleZ->setValue(static_cast<int>(std::lround(view.AngleZ)));
  NLabZ->setText(QString::number(ScrBarAngleZ->value()));
  CSelGrid->SetSelColor(m.MeshColor);
  ColSelZ->SetSelColor(m.AxisZ.Color);
  ColSelX->SetSelColor(m.AxisX.Color);
  ColSelY->SetSelColor(m.AxisY.Color);
  CBoxXCoords->setChecked(m.AxisX.Visible);
  CBoxYCoords->setChecked(m.AxisY.Visible);
  CBoxZcoords->setChecked(m.AxisZ.Visible);
  loadingView_ = false;
  ApplySurfaceView();
}

void TContPlots3d::HandleAssign2(TTwoDPlot *w) {
  TwoDWindow = w;
  if (!w) {
    ShowPlotPages(0);
    PlotMode = ThreeDWindow ? 3 : TriangleWindow ? 4 : 0;
    return;
  }
  ShowPlotPages(2);
  PlotMode = 2;
  auto &chart = w->Plot2D1->Model();
  mainfunction->setChecked(chart.Layer(1).visible);
  // isVisibleTo asks whether the bar would be seen once its window is shown. Plain isVisible would
  // say no here for a plot that is not on the screen yet.
  CBoxZcoords->setChecked(w->ColourBar->isVisibleTo(w));
  // Coming back to a map whose tree was emptied meanwhile, the tree is built again from the
  // properties the map window has kept.
  if (PTV1->List().Count() == 0 && !w->Props.Empty()) FillTree(PTV1, w->Props, false, true);
}

void TContPlots3d::HandleAssignTri(TTriangleForm *w) {
  TriangleWindow = w;
  ShowPlotPages(4);
  Label3->setText(QStringLiteral("Гъстота на мрежата (40 - 300)"));
  Label13->hide();
  MaxyEdit->hide();
  if (w) {
    PlotMode = 4;
    if (PTV3->List().Count() == 0 && !w->Props.Empty()) FillTree(PTV3, w->Props, true, true);
  } else {
    PlotMode = TwoDWindow ? 2 : ThreeDWindow ? 3 : 0;
  }
}

void TContPlots3d::PlotActivated(QWidget *plot) {
  if (auto *w = qobject_cast<TTwoDPlot *>(plot)) HandleAssign2(w);
  else if (auto *w3 = qobject_cast<TThreeDPlot *>(plot)) HandleAssign(w3);
  else if (auto *wt = qobject_cast<TTriangleForm *>(plot)) HandleAssignTri(wt);
}

// By the time this runs the slot must no longer count as open, so it is cleared before the
// hand-over picks another plot. NewPlot hid the plot's button; showing it again lets the user open
// a new one.
void TContPlots3d::PlotClosed(QWidget *plot) {
  if (qobject_cast<TTwoDPlot *>(plot)) {
    TwoDWindow = nullptr;
    HandleAssign2(nullptr);
    TwoDPlotButton->show();
  } else if (qobject_cast<TThreeDPlot *>(plot)) {
    ThreeDWindow = nullptr;
    HandleAssign(nullptr);
    ThreeDButton->show();
  } else if (qobject_cast<TTriangleForm *>(plot)) {
    TriangleWindow = nullptr;
    HandleAssignTri(nullptr);
    TrianglePlotButton->show();
  }
}

void TContPlots3d::PlotResized(QWidget *plot) {
  if (auto *w = qobject_cast<TTriangleForm *>(plot); w && !busy_) PlotTrito(*w);
  // The surface window sizes the picture to its height: the magnification bar follows, so that
  // the next change of a view control keeps the size.
  if (auto *w3 = qobject_cast<TThreeDPlot *>(plot); w3 && w3 == ThreeDWindow.data()) {
    // Without the guard, moving the bar would run ApplySurfaceView and write the rounded size back
    // over the exact one the window has just chosen.
    loadingView_ = true;
    ScrBarMagnif->setValue(static_cast<int>(std::lround(w3->Plot3D1->View().Magnification * 100)));
    NLabMag->setText(Num(ScrBarMagnif->value() / 100.0));
    loadingView_ = false;
  }
}

// Null when no plot is open, and also when the window belonging to PlotMode has already gone,
// because the slots are guarded pointers.
TPlotWindow *TContPlots3d::ActivePlot() const {
  switch (PlotMode) {
    case 2: return TwoDWindow;
    case 3: return ThreeDWindow;
    case 4: return TriangleWindow;
    default: return nullptr;
  }
}

// ---- Read-outs and markers --------------------------------------------------------------------

namespace {

// The marker kinds of the map's layers (19 kinds, repeated).
int MarkerKindOfLayer(int layer) {
  // The table repeats after its 19 entries: layers 1 and 20 share the first one, layer 3 has the
  // third, and a number below 1 is treated as layer 1.
  static const int kinds[] = {24, 9, 15, 34, 36, 43, 47, 25, 12, 17, 19, 33, 35, 42, 46, 3, 21, 6, 0};
  return kinds[(std::max(layer, 1) - 1) % 19];
}

// "%10.5f", or four significant digits of a value below its resolution (a point in metres).
QString Fixed(double v) { return Q(ReportFigure(v, 10, 5)); }

// A coordinate on an axis spanning span: "%10.5f", with more decimals where the span needs them
// to tell points apart (four significant digits of the span; an axis at 1e6 spanning 1e-6 read
// 1000000.00000 everywhere), at most 15 significant digits of the value.
QString AxisFixed(double v, double span) {
  // Example: a span of 2e-6 has an exponent of -6 and asks for 4 + 6 = 10 decimals. For a value
  // near 1500000, exponent 6, the cap is 14 - 6 = 8, so 8 are shown. A span of 200 would need only
  // 2, and the usual 5 stay. A missing or zero span also leaves 5.
  int decimals = 5;
  if (std::isfinite(span) && span > 0) decimals = std::max(decimals, 4 - static_cast<int>(std::floor(std::log10(span))));
  if (std::isfinite(v) && v != 0)
    decimals = std::min(decimals, std::max(5, 14 - static_cast<int>(std::floor(std::log10(std::fabs(v))))));
  return Q(ReportFigure(v, 10, decimals));
}

} // namespace

// Fills the read-outs for the point under the pointer. Map and triangle pass p in pixels, while
// the surface passes the cell number. Matrix 0 belongs to the plotted function and matrix c + 1 to
// constraint c.
void TContPlots3d::PlotMouseMove(QWidget *plot, QPoint p) {
  if (Grid.Empty()) return;
  const int ncon = static_cast<int>(ConstraintModels.size());
  auto constraintRows = [&](QTableWidget *table, int i, int j, bool general) {
    table->setRowCount(ncon);
    for (int c = 0; c < ncon; ++c) {
      const double v = Grid.ResultMatrices[c + 1][i][j];
      table->setItem(c, 0, new QTableWidgetItem(Q(ConstraintModels[c].ModelName)));
      table->setItem(c, 1, new QTableWidgetItem(general ? Num(v) : Fixed(v)));
    }
  };
  const int nx = static_cast<int>(Grid.ResultMatrices[0].size());
  const int ny = nx > 0 ? static_cast<int>(Grid.ResultMatrices[0][0].size()) : 0;
  if (auto *w = qobject_cast<TTwoDPlot *>(plot)) {
    auto &m = w->Plot2D1->Model();
    if (!m.InPlotArea(p)) return;
    double x = 0, y = 0;
    if (!m.PixelToData(1, p.x(), p.y(), x, y)) return;
    // The node under the pointer as the grid was computed (its range and levels), also after a
    // limit was edited and before the grid is computed again.
    const int i = std::min(GridNodeX(Grid, x), nx - 1), j = std::min(GridNodeY(Grid, y), ny - 1);
    if (i < 0 || j < 0) return;
    NLabCellX->setText(AxisFixed(x, Grid.Xhi - Grid.Xlo));
    NLabCellY->setText(AxisFixed(y, Grid.Yhi - Grid.Ylo));
    XCoded->setText(Fixed(CodeValue(x, VarLower[XVar], VarUpper[XVar])));
    YCoded->setText(Fixed(CodeValue(y, VarLower[YVar], VarUpper[YVar])));
    NLabCellZ->setText(Fixed(Grid.ResultMatrices[0][i][j]));
    constraintRows(AdvStringGrid1, i, j, false);
  } else if (auto *w3 = qobject_cast<TThreeDPlot *>(plot)) {
    // For the surface p is a cell counted from 1, not a pixel position, and 0 means no cell.
    const int cx = p.x(), cy = p.y();
    if (cx < 1 || cy < 1) return;
    const auto &m = w3->Plot3D1->Model();
    const int g = m.NodesX() - 1, h = m.NodesY() - 1;
    if (g < 2 || h < 2) return;
    const auto &v = m.View;
    // Cell 1 is the low end of the range and cell g the high end: with a range of 0 to 10 and g =
    // 11, cell 4 reads 0 + 10 * 3 / 10 = 3. The test above keeps the divisor from becoming zero.
    const double x = v.RangeXLow + (v.RangeXHigh - v.RangeXLow) * (cx - 1) / (g - 1);
    const double y = v.RangeYLow + (v.RangeYHigh - v.RangeYLow) * (cy - 1) / (h - 1);
    NLabCellX->setText(Fixed(x));
    XCoded->setText(Fixed(CodeValue(x, v.RangeXLow, v.RangeXHigh)));
    NLabCellY->setText(Fixed(y));
    YCoded->setText(Fixed(CodeValue(y, v.RangeYLow, v.RangeYHigh)));
    NLabCellZ->setText(Fixed(m.CellValue(cx, cy)));
    // Cells are counted from 1 and matrix rows from 0. The minimum keeps a cell at the far edge
    // inside the result matrices.
    constraintRows(AdvStringGrid1, std::min(cx - 1, nx - 1), std::min(cy - 1, ny - 1), true);
  } else if (auto *wt = qobject_cast<TTriangleForm *>(plot)) {
    double c1 = 0, c2 = 0, c3 = 0;
    wt->PointAt(p, c1, c2, c3);
    std::vector<double> xs, ys;
    for (int i = 0; i < nx; ++i) xs.push_back(Grid.XValues[i][0]);
    for (int j = 0; j < ny; ++j) ys.push_back(Grid.YValues[0][j]);
    // The nodes are looked up before any conversion below, because the grid's axes are in the same
    // components the triangle shows, pseudo-components included.
    const int i = NearestNode(xs, c1), j = NearestNode(ys, c2);
    if (PseudoReadOuts()) {
      X1psEdit->setText(Fixed(c1));
      X2psEdit->setText(Fixed(c2));
      X3psEdit->setText(Fixed(c3));
      // The conversion needs a whole point, so the three plotted components are put into a copy of
      // the nominal values and read back from the result.
      TDataVector point = VarNominal;
      point[XVar] = c1;
      point[YVar] = c2;
      point[DependentVar] = c3;
      point = NaturalComponents(point);
      c1 = point[XVar];
      c2 = point[YVar];
      c3 = point[DependentVar];
    }
    X1Edit->setText(Fixed(c1));
    X2Edit->setText(Fixed(c2));
    X3Edit->setText(Fixed(c3));
    // Outside the grid, or where the function has no value, the value field is emptied; the
    // components above are shown all the same.
    const double v = i >= 0 && j >= 0 ? Grid.ResultMatrices[0][i][j] : MissingValue;
    if (!IsMissing(v)) {
      FuncMixEdit->setText(Fixed(v));
      constraintRows(AdvStringGrid2, i, j, false);
    } else {
      FuncMixEdit->clear();
    }
  }
}

void TContPlots3d::PlotMarkerRequest(QWidget *plot, QPoint p) {
  if (Grid.Empty()) return;
  const int nx = static_cast<int>(Grid.ResultMatrices[0].size());
  const int ny = nx > 0 ? static_cast<int>(Grid.ResultMatrices[0][0].size()) : 0;
  if (auto *w = qobject_cast<TTwoDPlot *>(plot)) {
    auto &m = w->Plot2D1->Model();
    std::vector<int> visible;
    for (int layer = 1; layer <= 16; ++layer)
      if (layer <= m.LayerCount() && m.Layer(layer).visible) visible.push_back(layer);
    if (visible.empty()) return;
    // A marker belongs to one function. Layers 1 and 2 are the colour background and the contours
    // of the same main function, so that pair is accepted; any other set of several visible layers
    // would leave open which function is meant.
    if (visible.size() > 1 && visible != std::vector<int>{1, 2}) {
      ShowMessage(QStringLiteral("Зада поставите маркер, оставете видима само една от функциите в \"Настройки - 2D\""));
      return;
    }
    const int layer = visible.front();
    double x = 0, y = 0;
    if (!m.PixelToData(layer, p.x(), p.y(), x, y)) return;
    // The node under the pointer as the grid was computed (its range and levels), also after a
    // limit was edited and before the grid is computed again.
    const int i = std::min(GridNodeX(Grid, x), nx - 1), j = std::min(GridNodeY(Grid, y), ny - 1);
    if (i < 0 || j < 0) return;
    // Layers 1 and 2 both lead to matrix 0, layer 3 to matrix 1, layer 4 to matrix 2 and so on.
    const int f = layer == 1 ? 0 : layer - 2;
    if (f >= static_cast<int>(Grid.ResultMatrices.size())) return;
    const double v = Grid.ResultMatrices[f][i][j];
    AddMarker2D(*w, layer, x, y, v);
    w->StoreMarkers = false;
  } else if (auto *wt = qobject_cast<TTriangleForm *>(plot)) {
    std::vector<int> visible;
    // The triangle has no layers to ask, so the visibility is read from the settings tree, where
    // function k has the key lviscons followed by k.
    for (int k = 0; k < static_cast<int>(Grid.ResultMatrices.size()) && k < 16; ++k)
      if (PTV3->List().Parameter(QStringLiteral("lviscons") + QString::number(k)) == QStringLiteral("видим"))
        visible.push_back(k);
    if (visible.size() != 1) {
      ShowMessage(QStringLiteral("Зада поставите маркер, оставете видима само една от функциите в \"Настройки\""));
      return;
    }
    const int k = visible.front();
    double c1 = 0, c2 = 0, c3 = 0;
    wt->PointAt(p, c1, c2, c3);
    std::vector<double> xs, ys;
    for (int i = 0; i < nx; ++i) xs.push_back(Grid.XValues[i][0]);
    for (int j = 0; j < ny; ++j) ys.push_back(Grid.YValues[0][j]);
    const int i = NearestNode(xs, c1), j = NearestNode(ys, c2);
    if (i >= 0 && j >= 0 && !IsMissing(Grid.ResultMatrices[k][i][j]) && k < static_cast<int>(wt->Props.MarkerProps.size())) {
      AddMarkerTri(*wt, k, c1, c2, c3, Grid.ResultMatrices[k][i][j]);
    }
    wt->StoreMarkers = false;
  }
}

void TContPlots3d::AddMarker2D(TTwoDPlot &w, int layer, double x, double y, double value, int decimals) {
  auto &m = w.Plot2D1->Model();
  const int f = layer <= 2 ? 0 : layer - 2;
  // 15 pixels of the layer in data units: the label stands that far above the marker.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Only the difference of the two points counts. Where 300 pixels cover 10 units, 15 pixels give
  // 0.5, so the label keeps its distance on the screen whatever the axis range is.
  m.PixelToData(layer, 0, 0, x0, y0);
  m.PixelToData(layer, 15, 15, x1, y1);
  const double dy = std::abs(y1 - y0);
  const QColor colour = f < static_cast<int>(w.Props.MarkerProps.size())
                            ? ox::chart::ColorByName(Q(w.Props.MarkerProps[f].Colour))
                            : QColor(Qt::white);
  const QString label = Q(ReportFigure(value, 8, decimals));
  const QColor before = m.DataColor();
  m.SetLineWidth(1);
  // A marker of the main function is drawn on both of its layers, so it stays visible when either
  // one is switched off. Its sign is chosen by layer 1 in both cases, so that the two copies
  // match.
  for (int l : f == 0 ? std::vector<int>{1, 2} : std::vector<int>{layer}) {
    m.SetActiveLayer(l);
    m.SetDataColor(colour);
    m.MarkAt(x, y, MarkerKindOfLayer(f == 0 ? 1 : layer));
    m.SetDataColor(Qt::yellow);
    m.Text(x, y + dy, 8, label);
  }
  // The drawing colour belongs to the chart and is used by what is drawn next, so the earlier one
  // is put back.
  m.SetDataColor(before);
  if (w.StoreMarkers && f < static_cast<int>(w.Props.MarkerProps.size())) {
    TLProps &mk = w.Props.MarkerProps[f];
    // Beyond the limit a marker is still drawn but not stored, so it disappears with the next
    // drawing. MarkCount and the three lists must grow together, as the readers index the lists by
    // the count.
    if (mk.MarkCount < kMaxMarkers) {
      ++mk.MarkCount;
      mk.MarkX.push_back(x);
      mk.MarkY.push_back(y);
      mk.MarkValue.push_back(value);
    }
  }
  w.Plot2D1->Changed();
}

void TContPlots3d::AddMarkerTri(TTriangleForm &w, int k, double c1, double c2, double c3, double value) {
  if (k >= static_cast<int>(w.Props.MarkerProps.size())) return;
  TLProps &mk = w.Props.MarkerProps[k];
  const double h = w.Picture.height();
  // Turns components into a place in the picture. c1 runs along the base and c2 up a side leaning
  // by 60 degrees, so c2 shifts right by half its length u and up by u times sqrt(3) / 2. With a
  // margin of 50, height 574, both scales 500 and lower limits 0, the point c1 = 0.2, c2 = 0.4 has
  // u = 200 and lands at x = 250, y = 350.8.
  const double u = (c2 - w.CompLow2) * w.ScaleSide;
  const QPointF c(w.Margin + (c1 - w.CompLow1) * w.ScaleX + u / 2, h - w.Margin - std::sqrt(3.0) / 2 * u);
  QPainter painter(&w.Picture);
  painter.setPen(Qt::black);
  painter.setBrush(ox::chart::ColorByName(Q(mk.Colour)));
  painter.drawPolygon(QPolygonF({c + QPointF(0, -7), c + QPointF(6, 3.5), c + QPointF(-6, 3.5)}));
  painter.setPen(Qt::yellow);
  painter.setBackground(Qt::black);
  painter.setBackgroundMode(Qt::OpaqueMode);
  ox::chart::DrawChartText(painter, c + QPointF(8, -10), Q(ReportFigure(value, 8, 3)));
  // The painter has to let go of the picture before the window shows it.
  painter.end();
  w.Repaint();
  if (w.StoreMarkers && mk.MarkCount < kMaxMarkers) {
    ++mk.MarkCount;
    mk.MarkX.push_back(c1);
    mk.MarkY.push_back(c2);
    // In a triangle's set MarkValue holds the third component and MarkTriValue the function's
    // value, whereas a map's set keeps the function's value in MarkValue. RestoreMarkers and
    // CopyMarkerVarsClick rely on this.
    mk.MarkValue.push_back(c3);
    mk.MarkPixelX.push_back(c.x());
    mk.MarkPixelY.push_back(c.y());
    mk.MarkTriValue.push_back(value);
  }
}

// The stored markers of each function are placed again after a drawing; a set marked
// "възстанови" is emptied instead.
void TContPlots3d::RestoreMarkers(TPlotWindow &w, bool triangle) {
  const bool store = w.StoreMarkers;
  // Storing must be off here: AddMarker2D and AddMarkerTri would otherwise append each marker
  // again to the very lists the loop is reading, and the count would rise with every step.
  w.StoreMarkers = false;
  for (size_t k = 0; k < w.Props.MarkerProps.size(); ++k) {
    TLProps &mk = w.Props.MarkerProps[k];
    if (mk.MarkerAction == "възстанови") {
      mk.MarkerAction = "изтрий";
      mk.MarkX.clear();
      mk.MarkY.clear();
      mk.MarkValue.clear();
      mk.MarkPixelX.clear();
      mk.MarkPixelY.clear();
      mk.MarkTriValue.clear();
      mk.MarkCount = 0;
      continue;
    }
    for (int i = 0; i < mk.MarkCount; ++i) {
      if (triangle)
        AddMarkerTri(static_cast<TTriangleForm &>(w), static_cast<int>(k), mk.MarkX[i], mk.MarkY[i], mk.MarkValue[i],
                     mk.MarkTriValue[i]);
      else
        AddMarker2D(static_cast<TTwoDPlot &>(w), static_cast<int>(k) + 2, mk.MarkX[i], mk.MarkY[i], mk.MarkValue[i]);
    }
  }
  w.StoreMarkers = store;
  // The toggles show "изтрий" again.
  TParamTreeview *tree = triangle ? PTV3 : PTV1;
  for (size_t k = 0; k < w.Props.MarkerProps.size(); ++k)
    tree->List().SetParameter(QStringLiteral("mdelcons") + QString::number(k), Q(w.Props.MarkerProps[k].MarkerAction));
  tree->Refresh();
}

// Places markers by itself along a line across the map. line is the text chosen in the tree: it
// names the direction, and for a horizontal or vertical line the value at which it runs. Each
// pixel on the way is evaluated with the model itself, not read from the grid, and marked where
// the function meets one of its contour levels.
void TContPlots3d::AutoMarkers(int k, const QString &line) {
  if (!TwoDWindow || Grid.Empty() || k < 0 || k > static_cast<int>(ConstraintModels.size())) return;
  TTwoDPlot &w = *TwoDWindow;
  auto &chart = w.Plot2D1->Model();
  const int layer = k + 2;
  const double xlo = VarLower[XVar], xhi = VarUpper[XVar], ylo = VarLower[YVar], yhi = VarUpper[YVar];
  // A thousandth of the function's own range on the map (the colour fields keep four decimals, so
  // a function spanning less than 1e-4 met no level at all).
  double low = 0, high = 0;
  // A function running from 20 to 70 gets a tolerance of 0.05. Without a range the tolerance is 0,
  // which no difference can fall below, so no marker is set.
  const double tol = FunctionRange(k, low, high) ? (high - low) * 0.001 : 0;
  // p1 is the lower left corner of the plotted range and p2 the upper right. Pixel rows count
  // downwards, so py1 is larger than py2, and the loops below depend on that.
  const QPointF p1 = chart.DataToPixel(layer, xlo, ylo), p2 = chart.DataToPixel(layer, xhi, yhi);
  const int px1 = static_cast<int>(p1.x()), py1 = static_cast<int>(p1.y());
  const int px2 = static_cast<int>(p2.x()), py2 = static_cast<int>(p2.y());
  const Tinput_structure &model = k == 0 ? PlotFunctions.front() : ConstraintModels[k - 1];
  const std::vector<Tinput_structure> &models = OtherModels.empty() ? PlotFunctions : OtherModels;
  const TLPropsVector levels = k < static_cast<int>(w.Props.LevelProps.size()) ? w.Props.LevelProps[k] : TLPropsVector();
  TOptEngine engine;
  engine.Folder = Folder.toStdString();
  w.Plot2D1->SuspendPainting();
  QPoint last(0, 0);
  // One candidate pixel: a marker where the function meets one of its contour levels.
  auto visit = [&](int px, int py, int minDx, int minDy) {
    // Keeps labels apart: after a marker at (100, 100) the next one on a diagonal needs more than
    // 55 pixels across and more than 35 down. A limit of -1 switches one direction off, since a
    // distance is never that small; straight lines use it for the direction in which they do not
    // move.
    if (std::abs(px - last.x()) <= minDx || std::abs(py - last.y()) <= minDy) return;
    double x = 0, y = 0;
    if (!chart.PixelToData(layer, px, py, x, y)) return;
    // The point goes into VarNominal so that the variables not plotted keep their nominal values
    // in the evaluation. The entries of the two plotted variables hold the last point tried
    // afterwards, which is why the limit boxes are refilled at the end.
    VarNominal[XVar] = x;
    VarNominal[YVar] = y;
    const double v = engine.EvaluateModel(model, models, VarNominal);
    if (IsMissing(v)) return;
    for (const TLProps &e : levels)
      if (e.Level < 1e33 && std::abs(v - e.Level) < tol) {
        // Storing is on for this one call only, so the marker is kept for later drawings. Leaving
        // the loop at once gives a pixel at most one marker, even where two levels lie close
        // together.
        w.StoreMarkers = true;
        AddMarker2D(w, layer, x, y, v, 4);
        w.StoreMarkers = false;
        last = QPoint(px, py);
        break;
      }
  };
  // The value after "=" of a menu line, up to ")".
  auto lineValue = [&line] {
    // For a text ending in "x1=2.5)" this takes what stands between the sign and the bracket, 2.5.
    const int eq = line.indexOf(QLatin1Char('='));
    const int close = line.indexOf(QLatin1Char(')'), eq);
    return static_cast<double>(StrToFloatAny(S(line.mid(eq + 1, close - eq - 1))));
  };
  if (line.contains(QStringLiteral("наляво"))) {
    // Starts at the upper left corner and goes one pixel right and one down at a time. It ends at
    // whichever edge comes first, so in a map that is not square it does not reach the opposite
    // corner.
    for (int x = px1, y = py2; x < px2 && y < py1; ++x, ++y) visit(x, y, 55, 35);
  } else if (line.contains(QStringLiteral("надясно"))) {
    // The mirror image of the walk above, from the lower left corner upwards.
    for (int x = px1, y = py1; x < px2 && y > py2; ++x, --y) visit(x, y, 55, 35);
  } else if (line.contains(QStringLiteral("хоризонтално"))) {
    const int y = static_cast<int>(chart.DataToPixel(layer, xlo, lineValue()).y());
    for (int x = px1; x < px2; ++x) visit(x, y, 55, -1);
  } else if (line.contains(QStringLiteral("вертикално"))) {
    const int x = static_cast<int>(chart.DataToPixel(layer, lineValue(), ylo).x());
    for (int y = py2; y < py1; ++y) visit(x, y, -1, 35);
  }
  w.Plot2D1->ResumePainting();
  FillLimitBoxes();
}

bool TContPlots3d::HasComponentTransform() const {
  return !PlotFunctions.empty() && !PlotFunctions.front().Vertices.empty();
}

// The pseudo-component read-outs, labels and copy command depend on this one test, so they appear
// and disappear together. Leaving mixture mode is enough to make it false.
bool TContPlots3d::PseudoReadOuts() const {
  return HasComponentTransform() && PlotFunctions.front().Coded == "4" && !IsMissing(PlotFunctions.front().Mixture) &&
         MixtureMode;
}

// Replaces the mixture components of a point by their natural values. A point that cannot be
// converted comes back as it was: without a transform or components, with a matrix larger than the
// list of components, or when a component's index lies outside the point.
TDataVector TContPlots3d::NaturalComponents(const TDataVector &point) const {
  if (!HasComponentTransform() || Split.MixtureVars.empty()) return point;
  const TDataMatrix &t = PlotFunctions.front().Vertices;
  if (t.size() > Split.MixtureVars.size()) return point;
  const TDataVector idx(Split.MixtureVars.begin(), Split.MixtureVars.end());
  for (int k : Split.MixtureVars)
    if (k < 0 || k >= static_cast<int>(point.size())) return point;
  return TransformComponents(t, point, idx);
}

TOptimizationCall TContPlots3d::OptimizationCall() const {
  // The objective is the plotted function alone; the plot limits bound the search. A model
  // coded over its own limits is evaluated in that coding whatever the plot shows; a natural
  // model carries the plot limits as its bounds. The coding limits of the window's "Кодирани"
  // and "Натурални" are this window's, with its coding switches.
  TOptimizationCall call;
  Tinput_structure objective;
  CopyInputStructure(PlotFunctions.front(), objective);
  // Entry 0 is unused, hence one more than the number of variables. VarLower and VarUpper must be
  // at least this long, otherwise the ranges below would reach past their ends;
  // Office97Button5Click tests this before it calls.
  const size_t size = static_cast<size_t>(VarCount) + 1;
  call.SearchLower.assign(VarLower.begin(), VarLower.begin() + static_cast<long>(size));
  call.SearchUpper.assign(VarUpper.begin(), VarUpper.begin() + static_cast<long>(size));
  if (objective.Coded != "1") {
    objective.LVars.resize(std::max(objective.LVars.size(), size), 0.0);
    objective.UVars.resize(std::max(objective.UVars.size(), size), 0.0);
    for (int k = 1; k <= VarCount; ++k) {
      objective.LVars[k] = VarLower[k];
      objective.UVars[k] = VarUpper[k];
    }
  }
  call.Objectives.push_back(std::move(objective));
  CopyInputStructArray(ConstraintModels, call.ConstraintModels);
  CopyInputStructArray(OtherModels, call.AllModels);
  CopyInputStructure(CodingModel, call.CodingModel);
  call.Coding = Coding->isChecked();
  call.Decoding = Decoding->isChecked();
  call.DataGrid = DataGrid;
  call.Folder = Folder;
  return call;
}

// Opens the optimisation window on the plotted model and does not return until that window is
// gone. The result arrives through OnReturnJob, which only copies it and starts a timer, so the
// page is filled in later from the event loop.
void TContPlots3d::Office97Button5Click() {
  // Nothing before the set-up has given the variables their limits.
  if (busy_ || PlotFunctions.empty() || OptimWindow || static_cast<int>(VarLower.size()) <= VarCount ||
      static_cast<int>(VarUpper.size()) <= VarCount)
    return;
  // The models as they stand now are handed on (and again at each run of the window), the page's
  // pending setting fitted.
  FlushRefit(true);
  if (RefreshModels() == TModelRefresh::Failed) return;
  TOptimizationCall call = OptimizationCall();
  TOptimization *opt = TOptimization::OpenForCaller(this, std::move(call), nullptr);
  OptimWindow = opt;
  QPointer<TContPlots3d> self(this);
  if (ModelSource)
    opt->ModelSource = [self](TModelSet &models, std::vector<std::string> &) {
      // The optimisation window asks for its models through this window, so both work with the
      // same ones. When they have changed the whole call is built again, because a model that is
      // not coded must receive the plot limits as its bounds once more.
      if (!self) return TModelRefresh::Unchanged;
      const TModelRefresh refresh = self->RefreshModels();
      if (refresh != TModelRefresh::Changed) return refresh;
      TOptimizationCall call = self->OptimizationCall();
      models.Objectives = std::move(call.Objectives);
      models.Constraints = std::move(call.ConstraintModels);
      models.Referenced = std::move(call.AllModels);
      return refresh;
    };
  QPointer<TOptimization> optGuard(opt);
  opt->OnReturnJob = [self, optGuard](const TOptStruct &job) {
    if (!self) return;
    CopyOptStruct(job, self->OptimResult);
    // The point to show is the best one found; a window closed before any search (no step
    // run) or a search that met no point holds none.
    const bool searched = optGuard && !optGuard->Steps.empty();
    if (searched && job.BestValue < kNoBestValue && !job.BestPoint.empty()) self->OptimResult.vars = job.BestPoint;
    else self->OptimResult.vars.clear();
    self->RetFromOptimTimer->start(1);
  };
  // While the optimisation window is open this window computes for its table: a close of the
  // table, of this window or of the program closes that window first (which stops its run).
  const TComputation computing(*this, [optGuard] {
    if (optGuard) optGuard->close();
  });
  if (RunOptimWindow) {
    RunOptimWindow(*opt);
  } else {
    QEventLoop loop;
    // The loop waits for the window to be destroyed and not just hidden, so that nothing of it is
    // left when the method goes on.
    connect(opt, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (optGuard && optGuard->isVisible()) {
    // The caller's run ended without closing the window: it closes now and hands its job back.
    optGuard->close();
  }
}

void TContPlots3d::RetFromOptimTimerTimer() {
  RetFromOptimTimer->stop();
  ReturnFromOptim();
}

void TContPlots3d::ReturnFromOptim() {
  if (CallerTag != QLatin1String("doe")) XEqXOPT->show();
  RichEdit1->show();
  RichEdit1->clear();
  ShowOptimResults->show();
  const TDataVector &x = OptimResult.vars;
  // Entry 0 is unused, so fewer than two entries mean no optimum was found; the text field is
  // shown but stays empty.
  if (x.size() < 2) return;
  const int stored = static_cast<int>(x.size()) - 1;
  // The stated number of variables may differ from the entries present, and the smaller of the two
  // keeps the index inside: three variables with four entries give 3, and a count of 0 falls back
  // on the entries.
  const int n = OptimResult.nvars > 0 ? std::min(OptimResult.nvars, stored) : stored;
  auto name = [this](int i) {
    return i < static_cast<int>(OptimResult.varnames.size()) ? Q(OptimResult.varnames[i]) : QString();
  };
  QStringList lines;
  const bool pseudo = HasComponentTransform();
  if (pseudo) lines << QStringLiteral("Псевдокомпоненти:");
  for (int i = 1; i <= n; ++i) lines << name(i) + QStringLiteral(" = ") + Num(x[i]);
  if (pseudo) {
    lines << QStringLiteral("Натурални компоненти:");
    // Only the components are converted by this; the list repeats all variables under their
    // natural names, so "ps_x1" is written as "x1".
    const TDataVector natural = NaturalComponents(x);
    for (int i = 1; i <= n && i < static_cast<int>(natural.size()); ++i)
      lines << name(i).replace(QStringLiteral("ps_"), QString()) + QStringLiteral(" = ") + Num(natural[i]);
  }
  lines << QStringLiteral("Оптимална стойност : ") + Num(OptimResult.BestObjective);
  RichEdit1->setPlainText(lines.join(QLatin1Char('\n')));
}

// The optimum becomes the new nominal point. The variables that are not plotted are then held at
// their optimal values, so the new plot is a section through the optimum. With no stored optimum
// the nominal values stay and the plot is only computed again.
void TContPlots3d::XEqXOPTClick() {
  if (busy_) return;
  const TDataVector &x = OptimResult.vars;
  for (int i = 1; i < static_cast<int>(x.size()) && i <= VarCount; ++i) VarNominal[i] = x[i];
  FillLimitBoxes();
  PlotButtonClick();
}

void TContPlots3d::ShowOptimResultsClick() {
  const bool on = ShowOptimResults->isChecked();
  OptimColor->setVisible(on);
  OptimColorLabel->setVisible(on);
  if (on) ReplotClick();
}

// Puts the markers of the main function on the clipboard as text, one line per marker with a tab
// after each variable, so that it can be pasted into a table. The map is taken when one is open,
// otherwise the triangle; markers of constraints are not included.
void TContPlots3d::CopyMarkerVarsClick(bool pseudo) {
  TPlotWindow *w = TwoDWindow ? static_cast<TPlotWindow *>(TwoDWindow) : TriangleWindow;
  if (!w) {
    ShowMessage(QStringLiteral("Моля активирайте графиката с маркерите"));
    return;
  }
  if (w->Props.MarkerProps.empty() || w->Props.MarkerProps[0].MarkCount == 0) {
    ShowMessage(QStringLiteral("Няма избрани маркери"));
    return;
  }
  const TLProps &mk = w->Props.MarkerProps[0];
  const bool triangle = w == TriangleWindow.data();
  QString text;
  for (int i = 0; i < mk.MarkCount; ++i) {
    // A marker stores only the plotted variables, so each row starts from the nominal values,
    // which supply the others.
    TDataVector row = VarNominal;
    row[XVar] = mk.MarkX[i];
    row[YVar] = mk.MarkY[i];
    if (triangle) row[DependentVar] = mk.MarkValue[i];
    if (triangle && pseudo) row = NaturalComponents(row);
    for (int j = 1; j <= VarCount; ++j) text += Q(ReportFigure(row[j], 11, 11)) + QLatin1Char('\t');
    text += QLatin1Char('\n');
  }
  QApplication::clipboard()->setText(text);
}

// ---- Settings trees ---------------------------------------------------------------------------

bool TContPlots3d::FunctionRange(int k, double &low, double &high) const {
  if (k < 0 || k >= static_cast<int>(Grid.ResultMatrices.size())) return false;
  const TDataMatrix &m = Grid.ResultMatrices[k];
  // The start values are the wrong way round on purpose: if no node has a value, low stays above
  // high, and the comparison at the end returns false.
  low = 1e34;
  high = -1e34;
  // The plotted part: the nodes of the plotted range (all nodes of a discrete axis).
  const int nx = static_cast<int>(m.size());
  const int ny = nx > 0 ? static_cast<int>(m[0].size()) : 0;
  const int ix = nx > Grid.G ? Grid.G : nx, iy = ny > Grid.H ? Grid.H : ny;
  for (int i = 0; i < ix; ++i)
    for (int j = 0; j < iy; ++j)
      if (!IsMissing(m[i][j])) {
        low = std::min(low, m[i][j]);
        high = std::max(high, m[i][j]);
      }
  return low <= high;
}

// Gives a plot without properties its defaults and leaves existing ones alone, so the user's
// choices last until PlotAll empties them. Entry 0 is the plotted function and entry k constraint
// k - 1, the same order as the result matrices.
void TContPlots3d::EnsureProps(TPlotProps &props, int contourCount, bool triangle) {
  if (!props.Empty() || Grid.Empty()) return;
  const size_t n = 1 + ConstraintModels.size();
  for (size_t k = 0; k < n; ++k) {
    const std::string name = k == 0 ? PlotFunctions.front().ModelName : ConstraintModels[k - 1].ModelName;
    props.LineProps.push_back(DefaultLineEntry(name));
    props.MarkerProps.push_back(DefaultMarkerSet());
    TLPropsVector entries;
    double low = 0, high = 0;
    // The triangle takes its levels from the colour range of its last drawing, the map from the
    // values in the grid.
    if (k == 0 && triangle) {
      low = TriColourLow;
      high = TriColourHigh;
    }
    if ((k == 0 && triangle) || FunctionRange(static_cast<int>(k), low, high)) {
      // A constraint gets as many entries as the main function, but each with the empty level, as
      // a place for the user to type one in.
      for (double level : EvenLevels(low, high, contourCount))
        entries.push_back(DefaultLevelEntry(k == 0 ? level : kEmptyLevel));
    }
    props.LevelProps.push_back(entries);
  }
}

void TContPlots3d::FillTree(TParamTreeview *tree, const TPlotProps &props, bool triangle, bool rebuilt) {
  TTreeLayout layout;
  layout.ContourMap = !triangle;
  layout.Rebuilt = rebuilt;
  if (!triangle && XVar >= 1 && YVar >= 1)
    layout.AutoMarkerChoices =
        AutoMarkerLines(Q(VarNames[XVar]), VarLower[XVar], VarUpper[XVar], Q(VarNames[YVar]), VarLower[YVar], VarUpper[YVar]);
  BuildTree(tree->List(), props, layout);
  tree->Refresh();
}

// Handles a changed line of either tree. ApplyTreeChange writes it into the plot's properties and
// reports what else has to happen: messages, a layer to switch, or markers to place. Automatic
// markers go onto the map as it stands and end the call; every other change ends in a new drawing.
void TContPlots3d::PTV1ParamChanged(bool triangle, const QString &key) {
  TTreeContext ctx;
  ctx.Constraints = &ConstraintModels;
  ctx.FunctionRange = [this, triangle](int k, double &low, double &high) {
    if (triangle && k == 0) {
      low = TriColourLow;
      high = TriColourHigh;
      return low < high;
    }
    return FunctionRange(k, low, high);
  };
  TPlotWindow *w = triangle ? static_cast<TPlotWindow *>(TriangleWindow) : TwoDWindow;
  if (!w) return;
  ctx.ContourCount = triangle ? NumIO2->value() : NumIO1->value();
  TParamTreeview *tree = triangle ? PTV3 : PTV1;
  const TTreeEffect fx = ApplyTreeChange(tree->List(), key, w->Props, ctx);
  tree->Refresh();
  for (const QString &m : fx.Messages) ShowMessage(m);
  if (!triangle && fx.Layer >= 1 && TwoDWindow) TwoDWindow->Plot2D1->Model().SetLayerVisible(fx.Layer, fx.LayerVisible);
  if (!triangle && fx.AutoMarkerFunction >= 0) {
    AutoMarkers(fx.AutoMarkerFunction, fx.AutoMarkerLine);
    return;
  }
  ReplotClick();
}

// ---- View controls of the surface -------------------------------------------------------------

void TContPlots3d::ApplySurfaceView() {
  // HandleAssign moves the bars one after another and each move comes here. Without the guard the
  // first of them would write controls that are not loaded yet over the surface's own settings.
  if (!ThreeDWindow || loadingView_) return;
  ox::chart::TPlot3D *p = ThreeDWindow->Plot3D1;
  auto &m = p->Model();
  // All settings are changed with drawing suspended, so the surface is drawn once at the end and
  // not after each one.
  p->SuspendRedraw();
  m.View.AngleX = ScrBarAngleX->value();
  m.View.AngleZ = ScrBarAngleZ->value();
  m.View.Magnification = ScrBarMagnif->value() / 100.0;
  m.View.ScaleX = ScrBarSclX->value() / 100.0;
  m.View.ScaleY = ScrBarSclY->value() / 100.0;
  m.View.ScaleZ = ScrBarSclZ->value() / 100.0;
  m.MeshVisible = CBoxMesh->isChecked();
  m.MeshColor = CSelGrid->SelColor();
  m.AxisX.Color = ColSelX->SelColor();
  m.AxisY.Color = ColSelY->SelColor();
  m.AxisZ.Color = ColSelZ->SelColor();
  m.AxisX.Visible = CBoxXCoords->isChecked();
  m.AxisY.Visible = CBoxYCoords->isChecked();
  m.AxisZ.Visible = CBoxZcoords->isChecked();
  p->ResumeRedraw();
}

// Sets the two angles of a named view; an unknown name changes nothing. Without an open surface
// only the bars move, which is how FormActivate prepares the first view.
void TContPlots3d::ViewPreset(const QString &name) {
  struct Preset {
    const char *name;
    int x, z;
  };
  static const Preset presets[] = {{"XYZ", 66, 208}, {"XY", 0, 180}, {"ZY", 90, 0}, {"ZX", 90, 270}};
  for (const Preset &p : presets)
    if (name == QLatin1String(p.name)) {
      ScrBarAngleX->setValue(p.x);
      ScrBarAngleZ->setValue(p.z);
      ApplySurfaceView();
    }
}

// item is the id given to the radio buttons. The two box styles that draw lines also set the frame
// and hidden-line colours to suit, while the choice without a frame leaves those colours alone.
void TContPlots3d::FrameModeClick(int item) {
  if (!ThreeDWindow) return;
  ox::chart::TPlot3D *p = ThreeDWindow->Plot3D1;
  auto &m = p->Model();
  p->SuspendRedraw();
  if (item == 0) {
    m.BoxStyle = ox::chart::TBoxStyle::None;
  } else if (item == 1) {
    m.BoxStyle = ox::chart::TBoxStyle::Outline;
    m.CubeFrameColor = QColor(224, 224, 224);
    m.HiddenLineColor = QColor(80, 80, 80);
  } else if (item == 2) {
    m.BoxStyle = ox::chart::TBoxStyle::Faces;
    m.CubeFrameColor = QColor(64, 64, 64);
    m.HiddenLineColor = QColor(176, 176, 176);
  }
  p->ResumeRedraw();
}

// ---- Smoothing models -------------------------------------------------------------------------

void TContPlots3d::SmoothSBChange() {
  // The value goes into the model and its label at once, while the drawing waits for the refit
  // timer, so the bar can be moved without a computation at every step. The other three bar
  // handlers work the same way.
  if (PlotFunctions.empty()) return;
  const double s = SmoothFromBar(smoothSB->value());
  SmoothLab->setText(Q(vcl::Format("%4.4g", s)));
  PlotFunctions.front().Smooth = s;
  PageChanged();
}

void TContPlots3d::NeighboursSBChange() {
  if (PlotFunctions.empty()) return;
  NeighboursLab->setText(Q(vcl::Format("%4d", neighboursSB->value())));
  PlotFunctions.front().Neighbours = neighboursSB->value();
  PageChanged();
}

void TContPlots3d::RBF_SigmaChange() {
  if (PlotFunctions.empty()) return;
  const double s = RbfValueFromBar(RBF_Sigma->value());
  Label29->setText(Q(vcl::Format("%4.4g", s)));
  PlotFunctions.front().RbfSigma = s;
  PageChanged();
}

void TContPlots3d::RBF_LambdaChange() {
  if (PlotFunctions.empty()) return;
  const double l = RbfValueFromBar(RBF_Lambda->value());
  Label32->setText(Q(vcl::Format("%4.4g", l)));
  PlotFunctions.front().RbfLambda = l;
  PageChanged();
}

// The common end of the bar handlers, called after the model holds the new value. It notes the
// value as the window's own setting, so that RefreshModels can keep it when the models are read
// again, and then arranges the refit.
void TContPlots3d::PageChanged() {
  Tinput_structure &f = PlotFunctions.front();
  // The old setting's weights are no weights of this one: until the refit the model predicts
  // nothing rather than the old fit under the new parameters.
  if (IsRbfModel(f)) {
    f.FitMatrix.reset();
    f.RbfAux.reset();
    f.RbfPrepared.reset();
  }
  pageSetting_.Keep(f);
  NeedsRecalc = true;
  // A new number makes error computations queued for the earlier setting recognise that they are
  // out of date.
  ++errorRound_;
  {
    const QSignalBlocker b1(smoothSB), b2(neighboursSB), b3(RBF_Sigma), b4(RBF_Lambda);
    UpdateListBox1();
  }
  ScheduleRefit();
}

// Starting a running timer begins its wait anew, so a series of quick changes ends in one refit.
void TContPlots3d::ScheduleRefit() {
  refitPending_ = true;
  RefitTimer->start();
}

// Carries out a refit that is waiting; without one it does nothing. redraw false is for
// FunctionCalc, which computes the grid itself right afterwards; redraw true also computes and
// draws the open plots.
void TContPlots3d::FlushRefit(bool redraw) {
  if (!refitPending_ || PlotFunctions.empty()) return;
  // A computation or a fit running (its events let through) finishes first.
  if (busy_ || refitting_) {
    if (redraw) RefitTimer->start();
    return;
  }
  RefitTimer->stop();
  // Cleared before the work starts, because PlotAll leads to FunctionCalc, which calls this method
  // again and must find nothing waiting.
  refitPending_ = false;
  // Before a computation of the grid the error is computed at once; otherwise it follows the new
  // map, from the event loop.
  if (IsRbfModel(PlotFunctions.front())) RefitRbf(!redraw);
  if (!redraw) return;
  QPointer<TContPlots3d> self(this);
  if (!closeAfterRun_ && PlotMode != 0) PlotAll();
  if (!self || PlotFunctions.empty() || !IsRbfModel(PlotFunctions.front())) return;
  // The cross-validation runs only if the setting is still the same when its turn comes. A newer
  // change raises errorRound_ or leaves a refit waiting, and either one drops this computation.
  const int round = errorRound_;
  QTimer::singleShot(0, this, [this, round] {
    if (round == errorRound_ && !refitPending_ && !busy_ && !PlotFunctions.empty()) ShowRbfError();
  });
}

void TContPlots3d::ShowKohonenPage() {
  if (PlotFunctions.empty()) return;
  const Tinput_structure &f = PlotFunctions.front();
  SmoothLab->setText(Q(vcl::Format("%4.4g", f.Smooth)));
  NeighboursLab->setText(Q(vcl::Format("%4d", f.Neighbours)));
  ShowPageNotes();
}

void TContPlots3d::ShowRbfPage() {
  if (PlotFunctions.empty()) return;
  const Tinput_structure &f = PlotFunctions.front();
  if (!IsMissing(f.RbfSigma)) Label29->setText(Q(vcl::Format("%4.4g", f.RbfSigma)));
  if (!IsMissing(f.RbfLambda)) Label32->setText(Q(vcl::Format("%4.4g", f.RbfLambda)));
  ShowPageNotes();
  const int round = errorRound_;
  // The error is computed from the event loop, so the page can appear before the cross-validation
  // starts.
  QTimer::singleShot(0, this, [this, round] {
    if (round == errorRound_ && !refitPending_ && !busy_ && !PlotFunctions.empty()) ShowRbfError();
  });
}

void TContPlots3d::ShowPageNotes() {
  KohonenNote->setVisible(pageSetting_.Kept());
  RbfNote->setVisible(pageSetting_.Kept());
}

// The callers must make sure there is a model. Without weights, or when no error can be computed,
// the label keeps its text.
void TContPlots3d::ShowRbfError() {
  Tinput_structure &f = PlotFunctions.front();
  if (!f.FitMatrix) return;
  const double e = RbfModelCrossValidationError(f);
  if (IsMissing(e)) return;
  f.RbfError = e;
  Label33->setText(Q(vcl::Format("%8.8g", f.RbfError)));
}

void TContPlots3d::RefitRbf(bool crossValidate) {
  // Tells FlushRefit that a fit is under way. Events let through during the fit could otherwise
  // start a second one on the same model.
  refitting_ = true;
  Tinput_structure &f = PlotFunctions.front();
  NeedsRecalc = true;
  const double e = RefitRbfModel(f, FitRbf, crossValidate);
  refitting_ = false;
  if (!IsMissing(e)) Label33->setText(Q(vcl::Format("%8.8g", e)));
}

void TContPlots3d::RBF_typeChange() {
  if (PlotFunctions.empty()) return;
  Tinput_structure &f = PlotFunctions.front();
  // The kernel chosen; the kind of value the model gives ("_ei", "_mse") stays.
  const std::string type = LowerCaseText(f.ModelType);
  // find gives npos, the largest possible value, for a missing ending, so the minimum is the place
  // of the one present. With Gaussian chosen, "rbf_cubic_mse" keeps its "_mse" and becomes
  // "rbf_gaussian_mse".
  const size_t suffix = std::min(type.find("_ei"), type.find("_mse"));
  f.ModelType = S(RBF_type->currentText()) + (suffix == std::string::npos ? std::string() : f.ModelType.substr(suffix));
  if (LowerCaseText(f.ModelType) == "rbf") f.ModelType = "rbf_cubic";
  const size_t rows = f.DataIn ? f.DataIn->size() : 0;
  f.RbfAux = TDataMatrix(rows, TDataVector(1, 0.0));
  // A parameter marked as fixed keeps its value for the new kernel. The other is set to missing,
  // because a value suited to the old kernel says nothing about the new one.
  if (!SigmaFix->isChecked()) f.RbfSigma = MissingValue;
  if (!LambdaFix->isChecked()) f.RbfLambda = MissingValue;
  f.FitMatrix.reset();
  f.RbfPrepared.reset();
  // A bar's change still waiting is part of this fit.
  RefitTimer->stop();
  refitPending_ = false;
  ++errorRound_;
  RefitRbf(true);
  // Noted after the refit, so the setting that is kept includes the parameters this fit has left
  // in the model.
  pageSetting_.Keep(f);
  UpdateListBox1();
}

// Needs a shell with an open table. A missing host and a refusal by the host give the same
// message.
bool TContPlots3d::HandOff(const std::vector<std::string> &lines) {
  ++FileCounter;
  IShellHost *host = ShellHost();
  if (!host || !host->HandOffModel(lines)) {
    ShowMessage(QStringLiteral("Моделът не може да бъде пренесен в таблицата: няма отворена таблица."));
    return false;
  }
  return true;
}

bool TContPlots3d::SaveToTableClick() {
  if (PlotFunctions.empty()) return false;
  // The map and the hand-off show the page's model.
  FlushRefit(true);
  return HandOff(KohonenHandoffLines(PlotFunctions.front()));
}

bool TContPlots3d::RbfSaveToTableClick() {
  if (PlotFunctions.empty()) return false;
  FlushRefit(true);
  return HandOff(RbfHandoffLines(PlotFunctions.front()));
}

// ---- Print, copy and save ---------------------------------------------------------------------

QImage TContPlots3d::ActivePlotImage() const {
  // A null image stands for no plot, and the callers for copy, save and print then do nothing. The
  // slots are tested as well as PlotMode, since a window may have gone before the mode is updated.
  switch (PlotMode) {
    case 2: return TwoDWindow ? TwoDWindow->ToImage() : QImage();
    case 3: return ThreeDWindow ? ThreeDWindow->Plot3D1->ToImage() : QImage();
    case 4: return TriangleWindow ? TriangleWindow->Picture.copy() : QImage();
    default: return QImage();
  }
}

void TContPlots3d::CopyImageToClipBoardClick() {
  // The picture is rendered directly, never grabbed from the screen.
  const QImage image = ActivePlotImage();
  if (!image.isNull()) QApplication::clipboard()->setImage(image);
}

// False with an empty error means there was no picture to write, so SaveToFileClick stays silent;
// a failed write fills error with the file's name and the reason. error may be null. The surface
// writes its own file.
bool TContPlots3d::SaveTo(const QString &fileName, QString *error) {
  if (PlotMode == 3 && ThreeDWindow) return ThreeDWindow->Plot3D1->SaveAsBMP(fileName, error);
  const QImage image = ActivePlotImage();
  if (image.isNull()) return false;
  // A new file replaces the old one only once it is complete.
  QString reason;
  if (ox::chart::SaveImageFile(image, fileName, "BMP", reason)) return true;
  if (error) *error = QStringLiteral("Грешка при записването на файла: ") + fileName + QLatin1Char('\n') + reason;
  return false;
}

void TContPlots3d::SaveToFileClick() {
  if (!ActivePlot()) return;
  QString name = ChooseSaveFile ? ChooseSaveFile()
                                : QFileDialog::getSaveFileName(this, QString(), QString(),
                                                               QStringLiteral("BitMap (*.bmp)"));
  if (name.isEmpty()) return;
  // The chosen name cut before its first "." and followed by ".bmp"; the dialog asked about the
  // name typed, so a file of the name written is replaced only when the user agrees.
  const QString chosen = name;
  const QFileInfo info(name);
  // The name is cut at its first dot, so "map.v2.png" is written as "map.bmp".
  const QString base = info.fileName().section(QLatin1Char('.'), 0, 0);
  name = info.dir().filePath(base + QStringLiteral(".bmp"));
  if (name != chosen && !MayReplaceFile(name)) return;
  QString error;
  if (!SaveTo(name, &error) && !error.isEmpty()) ShowMessage(error);
}

// A plotted variable is listed with its range and a fixed one with its nominal value. The two
// bounds are formatted in one call, as a pair.
QString SurfaceVariableLine(const std::string &name, bool plotted, double lower, double upper, double nominal) {
  if (!plotted) return Q(name + " = " + ReportFigure(nominal, 6, 4));
  const std::vector<std::string> bounds = ReportFigures({lower, upper}, 6, 4);
  return Q(name + " : ( " + bounds[0] + " - " + bounds[1] + " )");
}

// Works out places only and draws nothing. For the map and the surface the picture takes 60
// percent of the page's width and the text stands 100 to its right: a page 4000 wide with a
// picture of 800 by 600 gives 2400 by 1800 at (50, 50), and text at x = 2550.
TSurfacePrintLayout SurfacePrintLayout(int plotMode, const QSizeF &page, double dpiX, double dpiY,
                                       const QSizeF &picture, double lineStep, int modelLines, int variables) {
  TSurfacePrintLayout l;
  double x = 50, y = 50;
  // A side of at least 1 keeps the divisions by the picture's size defined for an empty picture.
  const double w = std::max(1.0, picture.width()), h = std::max(1.0, picture.height());
  if (plotMode == 4) {
    // The triangle's room: one inch in from the left, top and right edges, down to the page's
    // height scaled by the picture's h / w less an inch, and never below the page's last inch.
    // The picture keeps its proportions (a stretched triangle would no longer be equilateral):
    // it is as large as the room allows, at its top, centred across it.
    const QRectF room(QPointF(dpiX, dpiY),
                      QPointF(page.width() - dpiX, std::min(std::round(page.height() * h / w), page.height()) - dpiY));
    // Example: page 4000 by 6000 at 300 dpi, picture 600 by 500. The room is 3400 wide and reaches
    // from 300 to 4700, the scale is min(5.67, 8.8) = 5.67, and the picture becomes 3400 by 2833.
    // On a page under two inches wide the room is negative and the scale becomes 0.
    const double scale = std::max(0.0, std::min(room.width() / w, room.height() / h));
    l.Plot = QRectF(room.left() + (room.width() - w * scale) / 2, room.top(), w * scale, h * scale);
  } else {
    const double width = 0.6 * page.width();
    l.Plot = QRectF(x, y, width, width * h / w);
    x = l.Plot.right();
  }
  // With a step of 50 and three model lines these stand at 140, 190 and 240. One line is left
  // free, the caption follows at 340 and the variables start at 390.
  y = 140;
  for (int i = 0; i < modelLines; ++i, y += lineStep) l.ModelLines.emplace_back(x + 100, y);
  y += lineStep;
  l.VariablesCaption = QPointF(x + 100, y);
  y += lineStep;
  for (int i = 0; i < variables; ++i, y += lineStep) l.VariableLines.emplace_back(x + 100, y);
  return l;
}

bool TContPlots3d::PrintTo(QPrinter &printer) {
  // Tested before the painter is started, since starting it already opens a print job.
  if (ActivePlotImage().isNull()) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  PaintPrintPage(painter, page.size(), printer.logicalDpiX(), printer.logicalDpiY());
  return painter.end();
}

bool TContPlots3d::PaintPrintPage(QPainter &painter, const QSizeF &page, double dpiX, double dpiY) {
  QImage image = ActivePlotImage();
  if (image.isNull()) return false;
  if (PlotMode == 4 && TriangleWindow) {
    // The triangle window's picture less 35 pixels on the right and at the bottom.
    const QSize outer = TriangleWindow->frameGeometry().size();
    image = image.copy(0, 0, std::max(1, outer.width() - 35), std::max(1, outer.height() - 35));
  }
  // "Черно-бял печат" of the map and of the surface prints grey levels.
  if ((PlotMode == 2 && BWPrint2d->isChecked()) || (PlotMode == 3 && BWPrint->isChecked()))
    image = image.convertToFormat(QImage::Format_Grayscale8);
  QFontMetricsF fm(painter.font());
  // The layout gets the same counts the loops below run over, so each line has its place in the
  // lists.
  const TSurfacePrintLayout l =
      SurfacePrintLayout(PlotMode, page, dpiX, dpiY, image.size(), fm.height() + 10, ListBox1->count(), VarCount);
  painter.drawImage(l.Plot, image);
  // Each line with its top-left corner at its place.
  auto text = [&](const QPointF &at, const QString &line) {
    painter.drawText(QRectF(at, QSizeF(page.width(), fm.height())), Qt::AlignLeft | Qt::AlignTop, line);
  };
  for (int i = 0; i < ListBox1->count(); ++i) text(l.ModelLines[i], ListBox1->item(i)->text());
  text(l.VariablesCaption, QStringLiteral("Променливи:"));
  for (int i = 1; i <= VarCount; ++i) {
    const bool plotted = i - 1 < CheckListBox1->count() && CheckListBox1->item(i - 1)->checkState() == Qt::Checked;
    text(l.VariableLines[i - 1], SurfaceVariableLine(VarNames[i], plotted, VarLower[i], VarUpper[i], VarNominal[i]));
  }
  return true;
}

void TContPlots3d::PrintClick() {
  if (!ActivePlot()) return;
  QPrinter printer(QPrinter::HighResolution);
  // A hook, when set, takes the place of the dialog and decides in the same way whether to print.
  if (ExecPrintDialog) {
    if (!ExecPrintDialog(printer)) return;
  } else {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  PrintTo(printer);
}

// ---- Drawing into the plot windows ------------------------------------------------------------

void TContPlots3d::Plot3dTo(TThreeDPlot &w) {
  // Draws the grid into the surface window and installs the two callbacks that colour the cells
  // and draw the legend. Both are called at every later paint, so they read the controls at that
  // moment and need not be set again when a control changes.
  if (Grid.Empty()) return;
  ox::chart::TPlot3D *p = w.Plot3D1;
  w.ShowLegend = Legend->isChecked();
  const TSurfaceFill fill =
      PlotSurfaceTo(*p, Grid, Setup, AutoColourCoding->isChecked(), MinColour->value(), MaxColour->value());
  if (fill.Filled) {
    for (QDoubleSpinBox *s : {MinColour, MaxColour}) {
      // Narrowing the range may move the value inside, and that would send a change and bring up
      // the redraw button although the user changed nothing.
      const QSignalBlocker block(s);
      s->setRange(fill.ValueLow, fill.ValueHigh);
    }
    const QSignalBlocker b1(MinColour), b2(MaxColour);
    MinColour->setValue(fill.ColourLow);
    MaxColour->setValue(fill.ColourHigh);
  }
  QPointer<TThreeDPlot> guard(&w);
  QPointer<TContPlots3d> self(this);
  // The callback is kept by the plot and may be called when either window is on its way out, so it
  // holds guarded pointers and does nothing once one is null.
  p->SetBeforeRenderPolygon([self, guard](ox::chart::TCanvas &, bool &skip, int cx, int cy,
                                          const std::array<QPointF, 4> &corners, QColor &colour) {
    if (!self || !guard) return;
    TSurfaceColouring rule;
    rule.Grid = &self->Grid;
    rule.Palette = self->Palette;
    rule.MaxCellX = self->MaxxEdit->value();
    rule.MaxCellY = self->MaxyEdit->value();
    rule.Picture = guard->Plot3D1->size();
    rule.Cursor = self->CBoxGridCursor->isChecked();
    rule.MouseCellX = guard->MouseCellX;
    rule.MouseCellY = guard->MouseCellY;
    rule.ShowOptimum = self->ShowOptimResults->isChecked() && !self->OptimResult.vars.empty();
    rule.OptimumColour = self->OptimColor->SelColor();
    rule.OptimumX = ValueOrMissing(self->OptimResult.vars, self->XVar);
    rule.OptimumY = ValueOrMissing(self->OptimResult.vars, self->YVar);
    ColourSurfaceCell(guard->Plot3D1->Model(), rule, skip, cx, cy, corners, colour);
  });
  // The legend is drawn once per paint, after the cells.
  p->Model().OnAfterRender = [self, guard](ox::chart::TCanvas &canvas) {
    if (!self || !guard || !guard->ShowLegend) return;
    QPainter &painter = canvas.Painter();
    // The canvas goes on being used after the legend, so its pen and brush are put back at the
    // end.
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    ox::chart::DrawChartText(painter, QPointF(10, 20), guard->windowTitle());
    const struct {
      int y;
      QColor colour;
      QString name;
    } rows[] = {{25, self->ColSelX->SelColor(), Q(self->VarNames.at(self->XVar))},
                {45, self->ColSelY->SelColor(), Q(self->VarNames.at(self->YVar))},
                {65, self->ColSelZ->SelColor(), Q(self->PlotFunctions.front().ModelName)}};
    for (const auto &r : rows) {
      painter.setPen(Qt::white);
      painter.setBrush(r.colour);
      painter.drawRect(10, r.y, 40, 15);
      painter.setPen(Qt::black);
      ox::chart::DrawChartText(painter, QPointF(55, r.y + 12), r.name);
    }
    painter.restore();
  };
  p->Changed();
}

namespace {

// Translates the texts of the properties into drawing values. Any visibility other than the word
// for visible hides the line, and a width below 1 is drawn as 1.
TContourLineLook LineLook(const TLProps &p) {
  TContourLineLook l;
  l.Visible = p.Visibility == "видим";
  l.Width = std::max(1, static_cast<int>(p.Width));
  l.Style = static_cast<ox::chart::TPenStyle>(ox::chart::LineStyleByName(Q(p.Style)));
  l.Colour = ox::chart::ColorByName(Q(p.Colour));
  l.Level = p.Level;
  return l;
}

// Each function's line and its levels' lines, from the plot's properties.
template <class Look> void LooksFromProps(const TPlotProps &props, Look &look) {
  for (size_t k = 0; k < props.LineProps.size(); ++k) {
    look.Functions.push_back(LineLook(props.LineProps[k]));
    std::vector<TContourLineLook> levels;
    if (k < props.LevelProps.size())
      for (const TLProps &e : props.LevelProps[k]) levels.push_back(LineLook(e));
    // A list is added even when a function has no levels, so that Functions and Levels stay in
    // step and index k means the same function in both.
    look.Levels.push_back(levels);
  }
}

} // namespace

void TContPlots3d::ApplyCodedScales(TTwoDPlot &w) {
  TRChartModel &chart = w.Plot2D1->Model();
  // The coded scales run from -1 to 1 over the plotted range, as the coded read-outs do.
  if (chart.CodedScales().size() < 2) {
    // The two scales are created once per chart; later calls only switch their visibility.
    chart.CodedScales().clear();
    chart.AddCodedScale(TScaleType::sctXB, -1, 1, QString());
    chart.AddCodedScale(TScaleType::sctYL, -1, 1, QString());
  }
  const bool on = CodedScales->isChecked();
  for (TCodedScale &c : chart.CodedScales()) c.scale.visible = on;
  // Room for one scale a side, or two with the coded ones (the chart gives a Y scale 60 pixels
  // and an X scale 40).
  chart.SetMargins(on ? 120 : 60, chart.MarginTop(), chart.MarginRight(), on ? 80 : 40);
}

void TContPlots3d::CodedScalesClick() {
  if (!TwoDWindow) return;
  ApplyCodedScales(*TwoDWindow);
  TwoDWindow->Plot2D1->Changed();
}

// Draws Grid into the map window with the look taken from the window's properties and the page
// controls, then brings the controls, markers and tree in line with the result. Without a grid it
// leaves the window as it is.
void TContPlots3d::Plot2dto(TTwoDPlot &w) {
  if (Grid.Empty()) return;
  w.GridX = Grid.G;
  w.GridY = Grid.H;
  // Asked before EnsureProps, which fills the properties. Afterwards a first drawing could no
  // longer be told from a repeated one, and the tree would not be built.
  const bool fresh = w.Props.Empty();
  EnsureProps(w.Props, NumIO1->value(), false);
  TContourMapLook look;
  LooksFromProps(w.Props, look);
  look.ShowColourMap = mainfunction->isChecked();
  look.AutoColour = AutoColourCoding->isChecked();
  look.ColourLow = MinColour->value();
  look.ColourHigh = MaxColour->value();
  look.ShowOptimum = ShowOptimResults->isChecked() && !OptimResult.vars.empty();
  look.OptimumColour = OptimColor->SelColor();
  look.OptimumPoint = OptimResult.vars;
  look.DataPoints = w.DataPointsOn;
  look.Palette = Palette;
  QPointer<TContPlots3d> self(this);
  const TContourMapResult r = DrawContourMap(*w.Plot2D1, w.ColourBar, Grid, Setup, look,
                                             [] { QCoreApplication::processEvents(); });
  // The drawing lets events through, so this window may be gone by now, and the members below with
  // it.
  if (!self) return;
  w.FitColourBar();
  w.Plot2D1->Model().SetLayerVisible(1, mainfunction->isChecked());
  ApplyCodedScales(w);
  if (!r.Message.empty()) ShowMessage(r.Message);
  if (r.Drawn && r.ValueLow <= r.ValueHigh) {
    // The fields take the range and colours the drawing used. Blocking their signals keeps this
    // from looking like a change by the user.
    const QSignalBlocker b1(MinColour), b2(MaxColour);
    MinColour->setRange(r.ValueLow, r.ValueHigh);
    MaxColour->setRange(r.ValueLow, r.ValueHigh);
    MinColour->setValue(r.ColourLow);
    MaxColour->setValue(r.ColourHigh);
  }
  // The tree of the first drawing, and again after a recomputation emptied it.
  if (r.Contours) RestoreMarkers(w, false);
  if (r.Contours && (fresh || PTV1->List().Count() == 0)) FillTree(PTV1, w.Props, false, false);
  w.Plot2D1->Changed();
}

// Draws the triangle into a separate picture and hands it to the window when it is complete. It
// also runs when the window is resized, since the picture does not stretch. Outside mixture mode
// the grid belongs to other variables, so nothing is drawn.
void TContPlots3d::PlotTrito(TTriangleForm &w) {
  if (Grid.Empty() || !MixtureMode) return;
  const bool fresh = w.Props.Empty();
  if (fresh) {
    // The first drawing in this window: the default look becomes the window's properties.
    const TTriangleLook first = DefaultTriangleLook(Grid, Setup, NumIO2->value());
    for (size_t k = 0; k < first.Levels.size(); ++k) {
      const std::string name = k == 0 ? PlotFunctions.front().ModelName
                               : k - 1 < ConstraintModels.size() ? ConstraintModels[k - 1].ModelName
                                                                 : std::string();
      w.Props.LineProps.push_back(DefaultLineEntry(name));
      w.Props.MarkerProps.push_back(DefaultMarkerSet());
      TLPropsVector entries;
      for (const TContourLineLook &l : first.Levels[k]) entries.push_back(DefaultLevelEntry(l.Level));
      w.Props.LevelProps.push_back(entries);
    }
  }
  TTriangleLook look;
  LooksFromProps(w.Props, look);
  look.ShowBackground = mainfunctiontri->isChecked();
  look.AutoColour = AutoColorCodingMix->isChecked();
  look.ColourLow = FuncMixMin->value();
  look.ColourHigh = FuncMixMax->value();
  const ox::chart::TColSel *colours[] = {ColSelX1, ColSelX2, ColSelX3};
  const QCheckBox *shown[] = {CBoxX1, CBoxX2, CBoxX3};
  for (int i = 0; i < 3; ++i) {
    look.ScaleVisible[i] = shown[i]->isChecked();
    look.ScaleColour[i] = colours[i]->SelColor();
  }
  look.LegendVisible = CBoxFunc->isChecked();
  look.LegendColour = ColSelFuncMix->SelColor();
  look.ShowOptimum = ShowOptimResults->isChecked() && !OptimResult.vars.empty();
  look.OptimumColour = OptimColor->SelColor();
  look.OptimumPoint = OptimResult.vars;
  look.DataPoints = w.DataPointsOn;
  look.Palette = Palette;
  // Painted into a picture of its own: events let through meanwhile may resize the window.
  QImage picture(w.Picture.size().isValid() && !w.Picture.isNull() ? w.Picture.size() : QSize(645, 574),
                 QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so the background has to be painted first.
  picture.fill(Qt::white);
  QPointer<TContPlots3d> self(this);
  QPointer<TTriangleForm> guard(&w);
  TTriangleResult r;
  {
    // The painter lives in this inner block so that it has finished with the picture before the
    // picture is handed to the window.
    QPainter painter(&picture);
    ox::chart::TCanvas canvas(painter);
    r = DrawTrianglePlot(canvas, picture.size(), Grid, Setup, look, [] { QCoreApplication::processEvents(); });
  }
  if (!self || !guard) return;
  // The picture and the numbers that convert between components and pixels must come from the same
  // drawing, because AddMarkerTri places its markers by them.
  w.Picture = picture;
  w.CompLow1 = r.CompLow1;
  w.CompLow2 = r.CompLow2;
  w.MixTotal = r.MixTotal;
  w.Margin = r.Margin;
  w.ScaleX = r.ScaleX;
  w.ScaleSide = r.ScaleSide;
  if (!r.Message.empty()) ShowMessage(r.Message);
  if (r.Drawn && r.MinValue <= r.MaxValue) {
    // Kept for later: EnsureProps and the settings tree use this as the range of the plotted
    // function in the triangle.
    TriColourLow = r.ColourLow;
    TriColourHigh = r.ColourHigh;
    const QSignalBlocker b1(FuncMixMin), b2(FuncMixMax);
    FuncMixMin->setRange(r.MinValue, r.MaxValue);
    FuncMixMax->setRange(r.MinValue, r.MaxValue);
    FuncMixMin->setValue(r.ColourLow);
    FuncMixMax->setValue(r.ColourHigh);
  }
  // Only possible now, because the markers are painted into w.Picture with the scales stored
  // above; set earlier, they would be lost with the old picture.
  if (r.Contours) RestoreMarkers(w, true);
  if (r.Contours && (fresh || PTV3->List().Count() == 0)) FillTree(PTV3, w.Props, true, false);
  w.Repaint();
}
