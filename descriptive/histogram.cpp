/*
 * Shows one data column of a grid as a histogram, or as a grid of small histograms split by
 * attribute levels, with a text report, settings and Box-Cox controls. Start checks the input
 * columns and caches the rows; after that a redraw goes through ExtractData, which filters and
 * transforms the rows of one set, HistogramDiagram, which draws them, and ApplyReport, which takes
 * the results back into the edits and the report. CurrentSet is the state these steps share: it
 * picks the level filter, the title and the picture, so it has to be right before ExtractData
 * runs. Stratification chooses between the general chart and the small ones, and look changes,
 * copying, saving and printing all redraw through it.
 */
#include "histogram.h"

#include "ImageFile.h"
#include "Canvas.h"
#include "Dlg.h"
#include "IniFiles.h"
#include "SysUtils.h"
#include "balloonche.h"
#include "boxcoxcontrol.h"
#include "boxcoxsearch.h"
#include "datatable.h"
#include "outil.h"
#include "moments.h"
#include "msgbox.h"
#include "olibdraw.h"
#include "reportfile.h"
#include "shellhost.h"
#include "formcontrols.h"
#include "formdialogs.h"
#include "StdText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using ox::chart::TCanvas;
using ox::chart::TPenMode;
using ox::form::MakeButton;
using ox::form::MakeCheck;
using ox::form::MakeEdit;

namespace {

// Tab indices of PageControl2. They have to follow the order of the addTab calls in BuildControls,
// because pages are compared and switched by these numbers.
constexpr int kPageGeneral = 0, kPageStrata = 1, kPageInfo = 2, kPageSettings = 3;
constexpr const char *kIniSection = "histograms";

using vcl::S;
using vcl::Q;

using ox::form::EditNumber;

// The pattern limits the characters, not the form of the number: "-" and "1,,2" both match it.
// That is why EditNumberExit tests the finished text with IsNumber and puts a fallback in its
// place.
const QString kNumberKeys = QStringLiteral("[-+.,0-9]*");

} // namespace

// ---- THistImage -------------------------------------------------------------------------------

THistImage::THistImage(QWidget *parent) : QWidget(parent) { setMouseTracking(true); }

// The white fill covers what the picture leaves open when it is smaller than the widget or still
// null. The picture is drawn unscaled at the origin, so mouse positions in the widget are picture
// pixels; Image1MouseMove and Image2MouseDown rely on that.
void THistImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, Picture);
}

// The handlers are optional: Image1 gets no OnMouseDown and Image2 no OnMouseMove, so each event
// method tests its handler before calling it.
void THistImage::mousePressEvent(QMouseEvent *e) {
  if (OnMouseDown) OnMouseDown(e);
}
void THistImage::mouseMoveEvent(QMouseEvent *e) {
  if (OnMouseMove) OnMouseMove(e);
}
void THistImage::mouseDoubleClickEvent(QMouseEvent *e) {
  if (OnDoubleClick) OnDoubleClick(e);
}

// ---- Construction -----------------------------------------------------------------------------

Thistogram::Thistogram(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Хистограма")) {
  setObjectName(QStringLiteral("Hist"));
  HelpPageName = QStringLiteral("histograms.htm");
  // The save, printer, colour and font dialogs are reached through replaceable function members.
  // Their callers treat an empty member like a cancelled dialog.
  ChooseSaveFile = [this](const QString &title, const QString &filter, const QString &ext) {
    return ox::form::AskSaveFile(this, title, filter, ext);
  };
  ChoosePrinter = [this](QPrinter &printer) { return ox::form::AskPrinter(this, printer); };
  ChooseColor = [this](const QColor &initial) { return ox::form::AskColor(this, initial); };
  // The colour parameter is left untouched here, so PickFont writes the look's old text colour
  // back together with the new font.
  ChooseFont = [this](QFont &font, QColor &) { return ox::form::AskFont(this, font); };
  // The context-menu handlers connected in BuildControls read ImageMenu and ReportMenu at the
  // moment of the click, so the menus can be created after the controls. The resize below does not
  // draw yet, since resizeEvent waits for started_.
  BuildControls();
  BuildMenus();
  resize(900, 650);
}

void Thistogram::BuildControls() {
  PageControl2 = new QTabWidget(this);
  PageControl2->setObjectName(QStringLiteral("PageControl2"));
  TabSheet5 = new QWidget;
  TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
  TabSheet6 = new QWidget;
  TabSheet6->setObjectName(QStringLiteral("TabSheet6"));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet7 = new QWidget;
  TabSheet7->setObjectName(QStringLiteral("TabSheet7"));
  PageControl2->addTab(TabSheet5, QStringLiteral("Обща"));
  PageControl2->addTab(TabSheet6, QStringLiteral("Разслояване"));
  PageControl2->addTab(TabSheet1, QStringLiteral("Информация"));
  PageControl2->addTab(TabSheet7, QStringLiteral("Настройки"));

  Image1 = new THistImage(TabSheet5);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image2 = new THistImage(TabSheet6);
  Image2->setObjectName(QStringLiteral("Image2"));
  ProgressBar1 = new QProgressBar(TabSheet6);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->hide();
  // Both images share one context menu. The handler captures the image itself because the click
  // position is relative to that widget and has to be mapped to the screen from there.
  for (THistImage *img : {Image1, Image2}) {
    img->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(img, &QWidget::customContextMenuRequested, this,
            [this, img](const QPoint &p) { ImageMenu->popup(img->mapToGlobal(p)); });
    img->OnDoubleClick = [](QMouseEvent *) {
      if (Balloon) Balloon->show();
    };
  }
  Image1->OnMouseMove = [this](QMouseEvent *e) { Image1MouseMove(e->position().toPoint().x(), e->position().toPoint().y()); };
  Image2->OnMouseDown = [this](QMouseEvent *e) {
    Image2MouseDown(e->position().toPoint().x(), e->position().toPoint().y(), e->button() == Qt::RightButton);
  };

  Memo1 = new QTextEdit(TabSheet1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QTextEdit::NoWrap);
  Memo1->setFont(QFont(QStringLiteral("Courier New"), 9));
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { ReportMenu->popup(Memo1->mapToGlobal(p)); });
  (new QVBoxLayout(TabSheet1))->addWidget(Memo1);

  TreeLabel = new QLabel(QStringLiteral("Признаци"), this);
  TreeLabel->setObjectName(QStringLiteral("TreeLabel"));
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->header()->hide();
  // itemChanged also fires when code sets a check state. Start and RadioClick raise treeGuard_
  // while they fill the boxes; without it their own changes would be written to the level filter
  // and redraw the chart.
  connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
    if (!treeGuard_) TreeView1Click(item);
  });

  StatusBar1 = new QWidget(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  auto *sl = new QHBoxLayout(StatusBar1);
  sl->setContentsMargins(2, 0, 2, 0);
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setFixedWidth(300);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setMinimumWidth(50);
  sl->addWidget(StatusPanel0);
  sl->addWidget(StatusPanel1, 1);

  // Settings page.
  auto *grid = new QGridLayout(TabSheet7);
  LimitsBox = new QGroupBox(QStringLiteral("Граници"), TabSheet7);
  LimitsBox->setObjectName(QStringLiteral("LimitsBox"));
  auto *lg = new QGridLayout(LimitsBox);
  LowLim = MakeCheck(LimitsBox, "LowLim", QStringLiteral("Долна"), false);
  UpLim = MakeCheck(LimitsBox, "UpLim", QStringLiteral("Горна"), false);
  Edit2 = MakeEdit(LimitsBox, "Edit2", QStringLiteral("0"), kNumberKeys);
  Edit3 = MakeEdit(LimitsBox, "Edit3", QStringLiteral("0"), kNumberKeys);
  // Both limit edits start disabled to match their unticked boxes; LimClick keeps each pair in
  // step afterwards.
  Edit2->setEnabled(false);
  Edit3->setEnabled(false);
  Edit5 = MakeEdit(LimitsBox, "Edit5", QString(), kNumberKeys);
  lg->addWidget(LowLim, 0, 0);
  lg->addWidget(Edit2, 0, 1);
  lg->addWidget(UpLim, 1, 0);
  lg->addWidget(Edit3, 1, 1);
  lg->addWidget(new QLabel(QStringLiteral("Цел (T)"), LimitsBox), 2, 0);
  lg->addWidget(Edit5, 2, 1);
  grid->addWidget(LimitsBox, 0, 0);

  auto *opts = new QGroupBox(QStringLiteral("Диаграма"), TabSheet7);
  auto *og = new QGridLayout(opts);
  GridBox = MakeCheck(opts, "GridBox", QStringLiteral("Мрежа"), false);
  NormalDistCurve = MakeCheck(opts, "NormalDistCurve", QStringLiteral("Крива на нормално разпределение (КНР) - обща"), true);
  BinAuto = MakeCheck(opts, "BinAuto", QStringLiteral("Брой интервали автоматично"), true);
  Edit4 = MakeEdit(opts, "Edit4", QStringLiteral("10"), kNumberKeys);
  Edit4->setEnabled(false);
  // The filter catches the focus entering Edit4, when Edit4Enter notes the class count that
  // Edit4Exit restores after a bad entry.
  Edit4->installEventFilter(this);
  LimRecalc = MakeCheck(opts, "LimRecalc", QStringLiteral("Интервалите съвпадат с границите"), false);
  LimRecalc->setEnabled(false);
  Cumulative = MakeCheck(opts, "Cumulative", QStringLiteral("Емпирична функция на разпределение"), false);
  NormalDistCurve2 = MakeCheck(opts, "NormalDistCurve2", QStringLiteral("Крива на нормално разпределение - групирани по"), true);
  AdvSpinEdit1 = new QSpinBox(opts);
  AdvSpinEdit1->setObjectName(QStringLiteral("AdvSpinEdit1"));
  AdvSpinEdit1->setRange(1, 1000);
  AdvSpinEdit1->setValue(1);
  Shownsigma = MakeCheck(opts, "Shownsigma", QStringLiteral("Покажи"), false);
  Edit6 = MakeEdit(opts, "Edit6", QStringLiteral("3"), QStringLiteral("[0-9]*"));
  Show3sigma = MakeCheck(opts, "Show3sigma", QStringLiteral("Покажи 3 сигма интервал"), false);
  // Hidden while Edit6 reads "3", because the N-sigma lines are then the 3-sigma lines.
  // HistogramDiagram makes this box follow Shownsigma in that case.
  Show3sigma->setVisible(false);
  ShowNames = MakeCheck(opts, "ShowNames", QStringLiteral("Показвай имената на признаците"), false);
  BoxCoxCheckBox = MakeCheck(opts, "BoxCoxCheckBox", QStringLiteral("Трансформация на BoxCox"), false);
  int r = 0;
  og->addWidget(GridBox, r++, 0);
  og->addWidget(NormalDistCurve, r++, 0, 1, 2);
  og->addWidget(BinAuto, r, 0);
  og->addWidget(Edit4, r++, 1);
  og->addWidget(LimRecalc, r++, 0, 1, 2);
  og->addWidget(Cumulative, r++, 0, 1, 2);
  og->addWidget(NormalDistCurve2, r, 0);
  og->addWidget(AdvSpinEdit1, r++, 1);
  og->addWidget(Shownsigma, r, 0);
  og->addWidget(Edit6, r++, 1);
  og->addWidget(new QLabel(QStringLiteral("сигма интервал"), opts), r++, 1);
  og->addWidget(Show3sigma, r++, 0, 1, 2);
  og->addWidget(ShowNames, r++, 0, 1, 2);
  og->addWidget(BoxCoxCheckBox, r++, 0, 1, 2);
  grid->addWidget(opts, 0, 1, 2, 1);

  const ox::form::TScaleBox scaleBox = ox::form::MakeScaleBox(TabSheet7, QStringLiteral("Мащаб"), kNumberKeys);
  QGroupBox *scale = scaleBox.Box;
  AutoScaleXCheckBox = scaleBox.AutoScaleXCheckBox;
  AutoScaleYCheckBox = scaleBox.AutoScaleYCheckBox;
  XminEdit = scaleBox.XminEdit;
  XMaxEdit = scaleBox.XMaxEdit;
  YMinEdit = scaleBox.YMinEdit;
  YMaxEdit = scaleBox.YMaxEdit;
  grid->addWidget(scale, 1, 0);

  const ox::form::TStrataCountBox strata =
      ox::form::MakeStrataCountBox(TabSheet7, QStringLiteral(" Брой диаграми "), "AutoStrata", kNumberKeys);
  StrataCountBox = strata.Box;
  StrataCountBox->setObjectName(QStringLiteral("StrataCountBox"));
  AutoStrata = strata.Auto;
  Edit8 = strata.Edit8;
  Edit10 = strata.Edit10;
  grid->addWidget(StrataCountBox, 2, 0);

  BoxCoxBox = new QGroupBox(QStringLiteral(" Box - Cox "), TabSheet7);
  BoxCoxBox->setObjectName(QStringLiteral("BoxCoxBox"));
  BoxCoxBox->setToolTip(QStringLiteral("Изчисленията се правят с данни от 'Обща'  хистограма."));
  BoxCoxBox->setVisible(false);
  auto *bg = new QGridLayout(BoxCoxBox);
  LambdaEdit = MakeEdit(BoxCoxBox, "LambdaEdit", QStringLiteral("1"), kNumberKeys);
  AutoButton = MakeButton(BoxCoxBox, "AutoButton", QStringLiteral("Auto"));
  AdvGlowButton4 = MakeButton(BoxCoxBox, "AdvGlowButton4", QStringLiteral("Ламбда=1"));
  BCoffsetedit = MakeEdit(BoxCoxBox, "BCoffsetedit", QStringLiteral("0"), QStringLiteral("[-.,0-9]*"));
  BCoffsetedit->setToolTip(QStringLiteral("Ако има отрицателни данни, те могат да се изместят с минималната им стойност."));
  LamCalcEdit = MakeEdit(BoxCoxBox, "LamCalcEdit", QStringLiteral("0,000000"), QStringLiteral("[-.,0-9]*"));
  LamCalcResEdit = MakeEdit(BoxCoxBox, "LamCalcResEdit", QStringLiteral("0,000000"));
  AdvGlowButton1 = MakeButton(BoxCoxBox, "AdvGlowButton1", QStringLiteral("Долна"));
  AdvGlowButton2 = MakeButton(BoxCoxBox, "AdvGlowButton2", QStringLiteral("Горна"));
  AdvGlowButton3 = MakeButton(BoxCoxBox, "AdvGlowButton3", QStringLiteral("Цел"));
  ToTableButton = MakeButton(BoxCoxBox, "ToTableButton", QStringLiteral("-> в таблицата"));
  bg->addWidget(new QLabel(QStringLiteral("Ламбда"), BoxCoxBox), 0, 0);
  bg->addWidget(LambdaEdit, 0, 1);
  bg->addWidget(AutoButton, 0, 2);
  bg->addWidget(AdvGlowButton4, 0, 3);
  bg->addWidget(new QLabel(QStringLiteral("Изместване"), BoxCoxBox), 1, 0);
  bg->addWidget(BCoffsetedit, 1, 1);
  bg->addWidget(new QLabel(QStringLiteral("Число"), BoxCoxBox), 2, 0);
  bg->addWidget(LamCalcEdit, 2, 1);
  bg->addWidget(new QLabel(QStringLiteral("Трансформирано"), BoxCoxBox), 3, 0);
  bg->addWidget(LamCalcResEdit, 3, 1);
  bg->addWidget(AdvGlowButton1, 4, 0);
  bg->addWidget(AdvGlowButton2, 4, 1);
  bg->addWidget(AdvGlowButton3, 4, 2);
  bg->addWidget(ToTableButton, 4, 3);
  grid->addWidget(BoxCoxBox, 2, 1);
  grid->setRowStretch(3, 1);
  BoxCox = new TBoxCoxController(this, Lambda, Shift, LambdaEdit, BCoffsetedit, LamCalcEdit, LamCalcResEdit);
  // The redraw comes first: Stratification extracts the data again with the current exponent and
  // shift, and the caption then reads the p-value that belongs to them.
  BoxCox->Redraw = [this] {
    Stratification();
    UpdateBoxCoxCaption();
  };
  BoxCox->CurrentP = [this] { return NormalityP(); };
  // Two values are the least a chart is computed from, and ApplyReport sets a negative status when
  // a computation fails. Both tests are needed, as the status is reset to 0 before each drawing
  // and stays there when there are too few values.
  BoxCox->HasData = [this] { return ValueCount >= 2 && Hist.Status >= 0; };
  BoxCox->DataMax = [this] { return DataMax; };
  // Stricter than HasData: an exponent for which even one row lost its value in the transform does
  // not count as drawable.
  BoxCox->Drawable = [this] { return BoxCoxDropped == 0 && ValueCount >= 2 && Hist.Status >= 0; };
  BoxCox->AfterStep = [this](bool searching) { UpdateBoxCoxCaption(searching); };

  // The start page is set before currentChanged is connected, so no page check or redraw runs on a
  // window without data. lastPage_ has to be set by hand for the same reason.
  PageControl2->setCurrentIndex(kPageSettings);
  lastPage_ = kPageSettings;

  // Handlers.
  connect(LowLim, &QCheckBox::clicked, this, [this] { LimClick(); });
  connect(UpLim, &QCheckBox::clicked, this, [this] { LimClick(); });
  // Edit8 and Edit10 hold the rows and columns of the small charts; with the two limits they fall
  // back to "0". The target edit below falls back to an empty text instead, which GatherSettings
  // reads as no target.
  for (QLineEdit *e : {Edit2, Edit3, Edit8, Edit10})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { EditNumberExit(e, QStringLiteral("0")); });
  connect(Edit5, &QLineEdit::editingFinished, this, [this] { EditNumberExit(Edit5, QString()); });
  connect(Edit6, &QLineEdit::editingFinished, this, [this] { Edit6Exit(); });
  // textChanged, unlike textEdited, also fires when Edit6Exit puts "3" back, so the 3-sigma box is
  // hidden then too. The comparison is on the text: "03" shows the box although its number is 3.
  connect(Edit6, &QLineEdit::textChanged, this, [this](const QString &t) { Show3sigma->setVisible(t != QStringLiteral("3")); });
  connect(Edit4, &QLineEdit::editingFinished, this, [this] { Edit4Exit(); });
  connect(BinAuto, &QCheckBox::clicked, this, [this](bool on) {
    AutoClasses = on;
    Edit4->setEnabled(!on);
  });
  connect(LimRecalc, &QCheckBox::clicked, this, [this](bool on) { AlignToLimits = on; });
  connect(AutoStrata, &QCheckBox::clicked, this, [this](bool on) {
    Edit8->setEnabled(!on);
    Edit10->setEnabled(!on);
  });
  connect(AutoScaleXCheckBox, &QCheckBox::clicked, this, [this](bool on) {
    XminEdit->setEnabled(!on);
    XMaxEdit->setEnabled(!on);
  });
  connect(AutoScaleYCheckBox, &QCheckBox::clicked, this, [this](bool on) { YMaxEdit->setEnabled(!on); });
  // clicked fires on a user's click but not on setChecked. ExtractData may untick this box itself,
  // and a handler on toggled would then start a second redraw inside the running one.
  connect(BoxCoxCheckBox, &QCheckBox::clicked, this, [this] { BoxCoxCheckBoxClick(); });
  connect(LambdaEdit, &QLineEdit::textEdited, this, [this] { LambdaEditKeyUp(); });
  connect(AdvGlowButton4, &QPushButton::clicked, this, [this] { AdvGlowButton4Click(); });
  connect(AutoButton, &QPushButton::clicked, this, [this] { AutoButtonClick(); });
  connect(BCoffsetedit, &QLineEdit::editingFinished, this, [this] { BCoffseteditExit(); });
  // textEdited reports typing only. ExtractData writes the shift into this edit on a redraw, and
  // textChanged would turn that into another change of the shift.
  connect(BCoffsetedit, &QLineEdit::textEdited, this, [this] { BCoffseteditExit(); });
  connect(LamCalcEdit, &QLineEdit::editingFinished, this, [this] { LamCalcEditExit(); });
  connect(LamCalcEdit, &QLineEdit::textEdited, this, [this] { LamCalcEditExit(); });
  connect(LamCalcResEdit, &QLineEdit::textEdited, this, [this] { LamCalcResEditKeyUp(); });
  connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { AdvGlowButton1Click(); });
  connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { AdvGlowButton2Click(); });
  connect(AdvGlowButton3, &QPushButton::clicked, this, [this] { AdvGlowButton3Click(); });
  connect(ToTableButton, &QPushButton::clicked, this, [this] { ToTableButtonClick(); });
  // The signal arrives after the tab has changed, so a refusal has to switch back, with pageGuard_
  // keeping that switch from being checked again. PageControl2Changing, which may ask questions,
  // runs only when the settings page is being left. lastPage_ moves on only once a change is
  // accepted, so it names the page to return to.
  connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
    if (pageGuard_) return;
    const bool refuse = BoxCox->Searching() || (lastPage_ == kPageSettings && index != kPageSettings && !PageControl2Changing());
    if (refuse) {
      pageGuard_ = true;
      PageControl2->setCurrentIndex(lastPage_);
      pageGuard_ = false;
      return;
    }
    lastPage_ = index;
    PageControl2Change();
  });
}

// Builds the look commands for both the edit menu and the context menu. Each command pairs a
// change function with LookChanged, which runs only if the function returns true, so a cancelled
// dialog neither saves nor redraws.
void Thistogram::AddLookCommands(QMenu *menu, bool withAccuracy) {
  auto add = [this](QMenu *m, const QString &text, std::function<bool()> change, bool writeIni = true) {
    connect(m->addAction(text), &QAction::triggered, this, [this, change, writeIni] {
      if (change()) LookChanged(writeIni);
    });
  };
  // The returned function keeps a reference to the pen inside Looks, not a copy, so each click
  // continues from the current width. At the end of the range the clamp holds the width: 20 plus 1
  // stays 20, and the command still reports a change and redraws.
  auto widen = [](THistPenLook &p, int d) {
    return [&p, d] {
      p.Width = ClampPenWidth(p.Width + d);
      return true;
    };
  };
  QMenu *data = menu->addMenu(QStringLiteral("Данни"));
  // The first argument of PickColor chooses which remembered colour the dialog opens with. Slot 0
  // is shared by bars, axes, curve and limit lines; 1 belongs to the natural lines and 2 to the
  // N-sigma lines.
  add(data, QStringLiteral("Очертания"), [this] { return PickColor(0, Looks.SeriesPen.Color); });
  add(data, QStringLiteral("Запълване"), [this] { return PickColor(0, Looks.SeriesBrush); });
  add(data, QStringLiteral("Увеличи дебелина"), widen(Looks.SeriesPen, 1));
  add(data, QStringLiteral("Намали дебелина"), widen(Looks.SeriesPen, -1));
  QMenu *axes = menu->addMenu(QStringLiteral("Координатни оси"));
  add(axes, QStringLiteral("Цвят"), [this] { return PickColor(0, Looks.AxesPen.Color); });
  add(axes, QStringLiteral("Текст по осите"), [this] { return PickFont(Looks.AxesFont); });
  add(axes, QStringLiteral("Увеличи дебелина"), widen(Looks.AxesPen, 1));
  add(axes, QStringLiteral("Намали дебелина"), widen(Looks.AxesPen, -1));
  if (withAccuracy) {
    auto acc = [](int &a, int d) {
      return [&a, d] {
        a = ClampAccuracy(a + d);
        return true;
      };
    };
    add(axes, QStringLiteral("Увеличи точност по Х"), acc(Looks.AccuracyX, 1));
    add(axes, QStringLiteral("Намали точност по Х"), acc(Looks.AccuracyX, -1));
    add(axes, QStringLiteral("Увеличи точност по Y"), acc(Looks.AccuracyY, 1));
    add(axes, QStringLiteral("Намали точност по Y"), acc(Looks.AccuracyY, -1));
  }
  QMenu *curve = menu->addMenu(QStringLiteral("Крива на разпределението"));
  // The one command that skips WriteIniFile. That method stores the axes looks only, so the curve
  // colour lasts for the session either way.
  add(curve, QStringLiteral("Цвят"), [this] { return PickColor(0, Looks.TrendPen.Color); }, false);
  add(curve, QStringLiteral("Увеличи дебелина"), widen(Looks.TrendPen, 1));
  add(curve, QStringLiteral("Намали дебелина"), widen(Looks.TrendPen, -1));
  QMenu *lines = menu->addMenu(QStringLiteral("Гранични линии"));
  add(lines, QStringLiteral("Спецификационни интервали (SL) и средно (Xbar)"), [this] { return PickColor(0, Looks.LimitPen.Color); });
  add(lines, QStringLiteral("Увеличи дебелина"), widen(Looks.LimitPen, 1));
  add(lines, QStringLiteral("Намали дебелина"), widen(Looks.LimitPen, -1));
  lines->addSeparator();
  add(lines, QStringLiteral("Натурални интервали (3 сигма)"), [this] { return PickColor(1, Looks.NaturalPen.Color); });
  add(lines, QStringLiteral("Увеличи дебелина"), widen(Looks.NaturalPen, 1));
  add(lines, QStringLiteral("Намали дебелина"), widen(Looks.NaturalPen, -1));
  lines->addSeparator();
  add(lines, QStringLiteral("N сигма интервали"), [this] { return PickColor(2, Looks.SigmaPen.Color); });
  add(lines, QStringLiteral("Увеличи дебелина"), widen(Looks.SigmaPen, 1));
  add(lines, QStringLiteral("Намали дебелина"), widen(Looks.SigmaPen, -1));
  QMenu *texts = menu->addMenu(QStringLiteral("Текст по линиите"));
  add(texts, QStringLiteral("Спецификационни интервали (SL) и средно (Xbar)"), [this] { return PickFont(Looks.LimitFont); });
  add(texts, QStringLiteral("Натурални интервали (3 сигма)"), [this] { return PickFont(Looks.NaturalFont); });
  add(texts, QStringLiteral("N сигма интервали"), [this] { return PickFont(Looks.SigmaFont); });
  add(menu, QStringLiteral("Друг текст"), [this] { return PickFont(Looks.OtherFont); });
}

void Thistogram::BuildMenus() {
  // Looks up menu actions by object name. The result may be null, so each use is tested, and a
  // menu without the action keeps its other items.
  auto named = [this](const char *name) { return MainMenu1->findChild<QAction *>(QString::fromLatin1(name)); };
  if (QAction *a = named("CloseItem")) a->setText(QStringLiteral("Затвори хистограмата"));
  if (QAction *a = named("FileExitItem")) a->setText(QStringLiteral("Изход от Orvexia"));
  if (QAction *a = named("PrintSetup1")) a->setText(QStringLiteral("Настройка на принтера ..."));
  // New file items go in before the close item. Inserting each before the same action keeps them
  // in call order; if the action was not found, the null pointer makes insertAction append them.
  QAction *before = named("CloseItem");
  auto fileItem = [&](const QString &text, const char *name, auto handler) {
    auto *a = new QAction(text, FileMenu);
    a->setObjectName(QString::fromLatin1(name));
    FileMenu->insertAction(before, a);
    connect(a, &QAction::triggered, this, handler);
  };
  fileItem(QStringLiteral("&Запиши хистограмата"), "SaveChartItem", [this] { SaveChart(); });
  fileItem(QStringLiteral("О&тпечати хистограмата"), "PrintChartItem", [this] { PrintChart(); });

  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  // Placed before the second entry of the bar, so this menu becomes the second one. A bar with
  // fewer than two entries gives a null position, which appends it.
  MainMenu1->insertMenu(MainMenu1->actions().size() > 1 ? MainMenu1->actions().at(1) : nullptr, edit);
  connect(edit->addAction(QStringLiteral("&Копирай хистограмата в клипборда")), &QAction::triggered, this, [this] { CopyChart(); });
  AddLookCommands(edit->addMenu(QStringLiteral("Цвят/шрифт на хистограмата")), false);
  QMenu *report = edit->addMenu(QStringLiteral("Информация"));
  connect(report->addAction(QStringLiteral("Избери всичко")), &QAction::triggered, this, [this] { ReportSelectAll(); });
  connect(report->addAction(QStringLiteral("Копирай в клипборда")), &QAction::triggered, this, [this] { ReportCopy(); });
  connect(report->addAction(QStringLiteral("Запиши в текстов файл")), &QAction::triggered, this, [this] { ReportSave(); });
  connect(report->addAction(QStringLiteral("Отпечати !")), &QAction::triggered, this, [this] { ReportPrint(); });
  connect(report->addAction(QStringLiteral("Шрифт")), &QAction::triggered, this, [this] { ReportFont(); });

  ImageMenu = new QMenu(this);
  ImageMenu->setObjectName(QStringLiteral("ImageMenu"));
  AddLookCommands(ImageMenu->addMenu(QStringLiteral("Цвят/шрифт/дебелина")), true);
  connect(ImageMenu->addAction(QStringLiteral("Копирай в клипборда")), &QAction::triggered, this, [this] { CopyChart(); });
  connect(ImageMenu->addAction(QStringLiteral("Запиши във файл")), &QAction::triggered, this, [this] { SaveChart(); });
  connect(ImageMenu->addAction(QStringLiteral("Отпечати хистограмата")), &QAction::triggered, this, [this] { PrintChart(); });

  ReportMenu = new QMenu(this);
  ReportMenu->setObjectName(QStringLiteral("ReportMenu"));
  connect(ReportMenu->addAction(QStringLiteral("Избери всичко")), &QAction::triggered, this, [this] { ReportSelectAll(); });
  connect(ReportMenu->addAction(QStringLiteral("Копирай в клипборда")), &QAction::triggered, this, [this] { ReportCopy(); });
  connect(ReportMenu->addAction(QStringLiteral("Запиши в текстов файл")), &QAction::triggered, this, [this] { ReportSave(); });
  connect(ReportMenu->addAction(QStringLiteral("Отпечати !")), &QAction::triggered, this, [this] { ReportPrint(); });
  ReportMenu->addSeparator();
  connect(ReportMenu->addAction(QStringLiteral("Шрифт")), &QAction::triggered, this, [this] { ReportFont(); });
}

// ---- Level filter -------------------------------------------------------------------------------

bool Thistogram::LevelKept(int set, int attribute, int level) const {
  // The filter is one flat array ordered by set, then attribute, then level, with all three
  // numbers counted from 1. With 2 attributes and LevelCount 5, set 2, attribute 1, level 3 lies
  // at ((2-1)*2 + 0)*5 + 2 = 12. The stride depends on attributes_.size() and LevelCount, so
  // neither may change after Start has sized the array. Numbers out of range count as not kept.
  const int a = static_cast<int>(attributes_.size());
  if (set < 1 || set > kMaxLevelSets || attribute < 1 || attribute > a || level < 1 || level > LevelCount) return false;
  return levelFilter_[(static_cast<size_t>(set - 1) * a + (attribute - 1)) * LevelCount + (level - 1)] != 0;
}

// Uses the index formula of LevelKept, so the two have to change together. Numbers out of range
// are ignored, so nothing is written outside the array.
void Thistogram::SetLevelKept(int set, int attribute, int level, bool kept) {
  const int a = static_cast<int>(attributes_.size());
  if (set < 1 || set > kMaxLevelSets || attribute < 1 || attribute > a || level < 1 || level > LevelCount) return;
  levelFilter_[(static_cast<size_t>(set - 1) * a + (attribute - 1)) * LevelCount + (level - 1)] = kept;
}

// Reads the grid cell of the attribute's column. Start calls it once per row and keeps the result
// in rowLevels_, so a redraw does not go back to the grid.
int Thistogram::LevelOfRow(const TAttribute &a, int row) const { return LevelOfCell(a, AnalysisGrid->Cell(a.Column, row)); }

// ---- Start and data -------------------------------------------------------------------------------

void Thistogram::Start() {
  ReadIniFile();
  // Reversed extremes: the first value read replaces both through min and max. While no value has
  // been read, DataMin stays above DataMax.
  DataMin = 1e304;
  DataMax = -1e304;
  Shift = 0;
  Lambda = 1;
  AutoClasses = true;
  AlignToLimits = false;
  RangeKnown = Selected = MarkSelection = false;

  // The window checks its input itself: a window that cannot run is deleted later, never here.
  auto column = [](const QVariantList &list, int i) {
    // The column lists are read from index 1. An entry that is not there gives 0, which the range
    // test of valid() rejects, so a short list ends in the same refusal as a bad column.
    return i < list.size() ? list.at(i).toInt() : 0;
  };
  const bool gridOk = AnalysisGrid != nullptr;
  // A refused window lives on until the event loop deletes it. started_ is still false then, so
  // Stratification, AutoButtonClick and resizeEvent do nothing in the meantime.
  if (!gridOk || DataCount < 1 || AttributeCount > 4 || AttributeCount < 0) {
    deleteLater();
    return;
  }
  dataColumn_ = column(DataColumns, 1);
  subgroupColumn_ = SubgroupCount > 0 ? column(SubgroupColumns, 1) : 0;
  auto valid = [this](int c) { return c >= 1 && c < AnalysisGrid->ColCount(); };
  bool ok = valid(dataColumn_) && (SubgroupCount == 0 || valid(subgroupColumn_));
  attributes_.clear();
  LevelCount = 0;
  for (int j = 1; j <= AttributeCount && ok; ++j) {
    TAttribute a;
    a.Column = column(AttributeColumns, j);
    if (!valid(a.Column)) {
      ok = false;
      break;
    }
    // Assigns the base part alone, so the names and levels are filled in while the Column set
    // above stays as it is.
    static_cast<TAttributeLevels &>(a) = ReadAttributeLevels(*AnalysisGrid, a.Column);
    // One level stride serves all attributes, so it is taken from the widest one, plus 3.
    // Attributes with 2 and 5 levels give LevelCount 8.
    LevelCount = std::max(LevelCount, static_cast<int>(a.Levels.size()) + 3);
    attributes_.push_back(std::move(a));
  }
  if (!ok) {
    deleteLater();
    return;
  }
  // Set once the columns have passed the checks. From here on a resize lays the window out and
  // draws, which the resize near the end of this method counts on.
  started_ = true;

  if (subgroupColumn_ > 0) {
    AdvSpinEdit1->hide();
    NormalDistCurve2->setText(QStringLiteral("КНР, променлив размер на подгрупите"));
  }
  // Sized after the attribute loop, when both strides are final. The zero fill means not kept; the
  // tree loop below then switches the levels on.
  levelFilter_.assign(static_cast<size_t>(kMaxLevelSets) * attributes_.size() * std::max(LevelCount, 0), 0);
  DataRowCount = 0;
  // Data rows start at 1 and end at the first empty cell of the data column. With cells 1 to 4
  // filled, 5 empty and 6 filled, the count is 4 and row 6 is left out.
  while (DataRowCount + 1 < AnalysisGrid->RowCount() && !AnalysisGrid->Cell(dataColumn_, DataRowCount + 1).empty())
    ++DataRowCount;
  // The texts the rows leave out below the column's first empty cell (here and in the data window).
  belowBlank_ = CellsLeftBelow(dataColumn_, DataRowCount);
  rowValues_.resize(DataRowCount);
  rowGroups_.resize(DataRowCount);
  rowLevels_.assign(attributes_.size(), std::vector<int>(DataRowCount, 0));
  for (int r = 1; r <= DataRowCount; ++r) {
    rowValues_[r - 1] = static_cast<double>(StrToFloatAny(AnalysisGrid->CellView(dataColumn_, r)));
    // Without a subgroup column each row gets group 1, a real number, so the missing-group test in
    // ExtractData does not drop it. The grouping then comes from the subgroup size in the
    // settings.
    rowGroups_[r - 1] = subgroupColumn_ > 0 ? static_cast<double>(StrToFloatAny(AnalysisGrid->CellView(subgroupColumn_, r))) : 1.0;
    for (size_t j = 0; j < attributes_.size(); ++j) rowLevels_[j][r - 1] = LevelOfRow(attributes_[j], r);
  }
  CurrentSet = QStringLiteral("1");
  StrataCountBox->setEnabled(!attributes_.empty());

  // Setting flags, check states and data on items already in the tree raises itemChanged, so the
  // handler is held off until the tree is complete.
  treeGuard_ = true;
  TreeView1->clear();
  QString allNames;
  for (size_t j = 0; j < attributes_.size(); ++j) {
    TAttribute &a = attributes_[j];
    a.Node = new QTreeWidgetItem(TreeView1, QStringList(Q(a.Name)));
    for (size_t l = 0; l < a.Levels.size(); ++l) {
      auto *child = new QTreeWidgetItem(a.Node, QStringList(Q(a.Levels[l])));
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      child->setCheckState(0, Qt::Checked);
      // Level items carry their attribute and level numbers, counted from 1 as LevelKept expects.
      // The attribute nodes get no such data, and TreeView1Click uses that to ignore them.
      child->setData(0, Qt::UserRole, static_cast<int>(j) + 1);
      child->setData(0, Qt::UserRole + 1, static_cast<int>(l) + 1);
      // Sets 1 to 100 start with each level kept, so each small chart begins with the same rows as
      // the general one. Higher set numbers keep the zero fill.
      for (int s = 1; s <= 100; ++s) SetLevelKept(s, static_cast<int>(j) + 1, static_cast<int>(l) + 1, true);
      allNames += Q(a.Levels[l]);
    }
    a.Node->setExpanded(true);
  }
  treeGuard_ = false;
  // The names go into the chart title, so the box starts ticked only if all level names together
  // have at most 30 characters. With no attributes it is ticked as well, but GatherSettings also
  // asks for an attribute before it passes the option on.
  ShowNames->setChecked(allNames.size() <= 30);

  ExtractData();
  if (attributes_.empty()) {
    TreeView1->hide();
    TreeLabel->hide();
    PageControl2->setTabVisible(kPageStrata, false);
    ShowNames->hide();
    // With no attributes the window opens on the general chart. The guard skips the settings
    // checks and the page's own redraw, as FormResize below draws the chart; lastPage_ is then
    // kept in step by hand.
    pageGuard_ = true;
    PageControl2->setCurrentIndex(kPageGeneral);
    pageGuard_ = false;
    lastPage_ = kPageGeneral;
  }
  // The window lays itself out again (a free window grows by 11 pixels for it); on a tab, whose
  // layout gives it its size, it keeps that size so that its status bar stays whole.
  if (parentWidget() && parentWidget()->layout()) {
    FormResize();
  } else {
    resize(width(), height() + 11);
    // A hidden widget gets its resize event only when it is shown, so layout and first chart are
    // done directly here. A visible window reaches FormResize through resizeEvent.
    if (!isVisible()) FormResize();
  }
  // Until this is set, TreeView1Click records a change of the filter but does not redraw.
  Ready = true;
}

void Thistogram::ExtractData() {
  // Rebuilds the working data for CurrentSet from the cached rows. WorkValues, WorkSubgroups and
  // WorkRows run in parallel: entry i of each belongs to the same grid row, and each step below
  // has to keep that so.
  DataMin = 1e304;
  DataMax = -1e304;
  WorkValues.clear();
  WorkSubgroups.clear();
  WorkRows.clear();
  ValueCount = 0;
  textCells_ = 0;
  if (DataRowCount == 0 || static_cast<int>(rowValues_.size()) < DataRowCount) return;
  const int set = CurrentSet.toInt();
  const bool hasLevels = std::any_of(attributes_.begin(), attributes_.end(), [](const TAttribute &a) { return !a.Levels.empty(); });
  for (int r = 1; r <= DataRowCount; ++r) {
    bool keep = true;
    if (hasLevels) {
      for (size_t j = 0; j < attributes_.size() && keep; ++j) {
        if (attributes_[j].Levels.empty()) continue;  // an attribute without level names filters nothing
        // A row has to pass each attribute that has levels. Level 0 or below means that the row's
        // cell matches no level, and such a row drops out whatever is ticked.
        const int level = rowLevels_[j][r - 1];
        keep = level > 0 && LevelKept(set, static_cast<int>(j) + 1, level);
      }
    }
    if (!keep) continue;
    const double v = rowValues_[r - 1];
    const double g = rowGroups_[r - 1];
    // Counts the unreadable data cells among the kept rows, for the notice at the end of the
    // report. A row whose subgroup alone is missing also drops out but is not counted.
    textCells_ += IsMissing(v);
    if (IsMissing(v) || IsMissing(g)) continue;
    WorkValues.push_back(v);
    WorkSubgroups.push_back(g);
    WorkRows.push_back(r);
    // The extremes are those of the raw values. The shift is settled from DataMin and the
    // controller asks for DataMax, so the transform further down leaves both alone.
    DataMin = std::min(DataMin, v);
    DataMax = std::max(DataMax, v);
  }
  ValueCount = static_cast<int>(WorkValues.size());

  BoxCoxApplied = false;
  BoxCoxDropped = 0;
  if (BoxCoxCheckBox->isChecked() && ValueCount > 0) {
    if (!BoxCox->EnsureShift(DataMin)) {
      // The option goes off; the chart about to be drawn shows the untransformed data.
      BoxCoxCheckBox->setChecked(false);
      BoxCoxBox->setVisible(false);
      return;
    }
    // The normality test runs on numbers that keep the spread that the transformed values may
    // have rounded away (data far from 0 with a negative exponent).
    BoxCoxApplied = true;
    // Has to run before the loop below, which overwrites the raw values in WorkValues with the
    // transformed ones.
    BoxCoxP = BoxCoxNormalityP(WorkValues, Lambda, Shift, &BoxCoxA2);
    // Compacts the three vectors in place. k never passes i, so no entry is overwritten before it
    // has been read. If one of five values has no transform, k ends at 4 and BoxCoxDropped is 1.
    // WorkRows moves along, so each value still knows its grid row.
    size_t k = 0;
    for (size_t i = 0; i < WorkValues.size(); ++i) {
      const double t = BoxCoxTransform(WorkValues[i], Lambda, Shift);
      if (IsMissing(t)) continue;  // no power of this base: the row drops out
      WorkValues[k] = t;
      WorkSubgroups[k] = WorkSubgroups[i];
      WorkRows[k] = WorkRows[i];
      ++k;
    }
    // Counted before the resize; afterwards the two sizes would be equal and the difference always
    // 0.
    BoxCoxDropped = static_cast<int>(WorkValues.size() - k);
    WorkValues.resize(k);
    WorkSubgroups.resize(k);
    WorkRows.resize(k);
    ValueCount = static_cast<int>(k);
  }
  FillInfo();
  BCoffsetedit->setText(Q(vcl::FloatToStr(Shift)));
}

// Starts InfoLines afresh with the level information of the set. ApplyReport appends the count and
// summary lines, so an ExtractData has to come before each drawing, or the lines of two charts
// would pile up.
void Thistogram::FillInfo() {
  const int set = CurrentSet.toInt();
  std::vector<TAttributeLevels> levels(attributes_.begin(), attributes_.end());
  InfoLines = ox::form::LevelInfoHead(CurrentSet, levels, [this, set](int a, int l) { return LevelKept(set, a, l); });
  if (Balloon) Balloon->RE1->setPlainText(InfoLines.join(QLatin1Char('\n')));
}

// Reads the controls at the moment of drawing, so whatever has to influence a chart must be set
// before this call. That holds for Selected, CurrentSet and the spin edit's maximum.
THistSettings Thistogram::GatherSettings() const {
  THistSettings s;
  s.HasLSL = LowLim->isChecked();
  s.HasUSL = UpLim->isChecked();
  s.LSL = EditNumber(Edit2);
  s.USL = EditNumber(Edit3);
  // An empty edit means no target, which is different from a target of 0; the limits have check
  // boxes for that purpose.
  s.Target = Edit5->text().trimmed().isEmpty() ? MissingValue : EditNumber(Edit5);
  s.KText = S(Edit6->text());
  s.KSigma = EditNumber(Edit6);
  if (IsMissing(s.KSigma)) s.KSigma = 3;
  if (Edit4->text().trimmed().isEmpty()) {
    s.ClassCount = 10;
  } else {
    const int32_t c = StrToIntAny(S(Edit4->text()));
    // Text that is no integer, or a negative one, falls back to 10 like the empty edit: "-5" gives
    // 10, "12" gives 12.
    s.ClassCount = c == MissingInt || c < 0 ? 10 : c;
  }
  s.AutoClasses = AutoClasses;
  s.AlignToLimits = AlignToLimits;
  s.Cumulative = Cumulative->isChecked();
  s.AutoScaleX = AutoScaleXCheckBox->isChecked();
  s.XMin = EditNumber(XminEdit);
  s.XMax = EditNumber(XMaxEdit);
  s.AutoScaleY = AutoScaleYCheckBox->isChecked();
  s.YMin = EditNumber(YMinEdit);
  s.YMax = EditNumber(YMaxEdit);
  // The extremes of the chart computed last go back in as settings; ApplyReport stores them after
  // each computed chart.
  s.ScaleMin = ScaleMin;
  s.ScaleMax = ScaleMax;
  s.ShowGrid = GridBox->isChecked();
  s.NormalCurve = NormalDistCurve->isChecked();
  s.NormalCurve2 = NormalDistCurve2->isChecked();
  s.ShowNSigma = Shownsigma->isChecked();
  s.Show3Sigma = Show3sigma->isChecked();
  s.ShowNames = ShowNames->isChecked() && !attributes_.empty();
  s.StrataPageActive = PageControl2->currentIndex() == kPageStrata;
  s.HasSubgroupColumn = subgroupColumn_ > 0;
  s.SubgroupSize = AdvSpinEdit1->value();
  s.CurrentSet = S(CurrentSet);
  s.Selected = Selected;
  s.ColumnName = AnalysisGrid ? ox::GetColumnProperty(dataColumn_, 1, *AnalysisGrid) : std::string();
  s.NormalityGiven = BoxCoxApplied;
  s.NormalityA2 = BoxCoxA2;
  s.NormalityP = BoxCoxP;
  // Lists the kept levels of the current set, each followed by "; ". With A and C kept out of A, B
  // and C the title is "A; C; ".
  const int set = CurrentSet.toInt();
  for (size_t j = 0; j < attributes_.size(); ++j)
    for (size_t l = 0; l < attributes_[j].Levels.size(); ++l)
      if (LevelKept(set, static_cast<int>(j) + 1, static_cast<int>(l) + 1)) s.TitleText += attributes_[j].Levels[l] + "; ";
  return s;
}

// ---- Charts -------------------------------------------------------------------------------------

void Thistogram::NotEnoughData(QImage &image, int x0, int h, int w, int y0) {
  QPainter p(&image);
  TCanvas c(p);
  DrawNotEnoughData(c, x0, h, w, y0, Looks, GatherSettings());
}

// Draws the working data into one cell of the image and takes the results over. Mind the argument
// order, shared with DrawHistogramDiagram: left, height, width, top. The general chart passes 0,
// picture height, picture width, 0.
void Thistogram::HistogramDiagram(QImage &image, int x0, int h, int w, int y0) {
  if (ValueCount >= 2) {
    // A subgroup must be smaller than the data: 5 values allow sizes up to 4. QSpinBox pulls a
    // larger value down to the new maximum, so this has to happen before GatherSettings reads it.
    AdvSpinEdit1->setMaximum(std::max(1, ValueCount - 1));
    if (EditNumber(Edit6) == 3) Show3sigma->setChecked(Shownsigma->isChecked());
  }
  THistDiagramResult res;
  {
    // The inner block ends the painter before the results are used, so the image is free for the
    // next painter, such as that of DrawSelectionRect or of the following cell.
    QPainter p(&image);
    TCanvas c(p);
    // Clears what the previous chart left behind. With fewer than two values nothing is computed,
    // and an old p-value or failure would otherwise pass for the result of this chart.
    Hist.Status = 0;
    Hist.ADp = MissingValue;
    res = DrawHistogramDiagram(c, x0, h, w, y0, Hist, WorkValues, WorkSubgroups, GatherSettings(), Looks);
  }
  ApplyReport(res);
}

// Handles three outcomes. Too few values leave report and scale as they were; a failed computation
// replaces the report and marks Hist as invalid; a computed chart replaces the report and
// everything below.
void Thistogram::ApplyReport(const THistDiagramResult &res) {
  if (res.ReportChanged) {
    QStringList lines;
    for (const std::string &l : res.Report) lines << Q(l);
    const std::string left = LeftOutNotice(ox::GetColumnProperty(dataColumn_, 1, *AnalysisGrid), belowBlank_, textCells_);
    if (!left.empty()) lines << QString() << Q(left);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    if (!res.Computed) Hist.Status = -1;  // no valid statistics for this chart
  }
  // Past this point come the numbers of a drawn chart. Without one the old scale and edits stay.
  if (!res.Computed) return;
  chartComputed_ = true;
  // Kept apart from WorkRows because a later ExtractData changes that one even if its chart fails.
  // HistRows stays with the last computed chart, and ToTableButtonClick pairs it with Hist.Data.
  HistRows = WorkRows;
  ScaleMin = res.ScaleMin;
  ScaleMax = res.ScaleMax;
  RangeKnown = res.RangeKnown;
  // The edits show the computed range only in automatic mode. In manual mode they are the user's
  // input and must not be overwritten; the class count and the Y scale follow the same rule.
  if (AutoScaleXCheckBox->isChecked()) {
    XminEdit->setText(Q(res.XMinText));
    XMaxEdit->setText(Q(res.XMaxText));
  }
  if (AutoClasses) Edit4->setText(QString::number(res.ClassCount));
  if (AutoScaleYCheckBox->isChecked()) {
    YMinEdit->setText(Q(res.YMinText));
    YMaxEdit->setText(Q(res.YMaxText));
  }
  // The geometry Image1MouseMove needs to turn a pixel back into a value and a class.
  BarStart = res.BarStart;
  PlotXMin = res.PlotXMin;
  XScale = res.XScale;
  YScale = res.YScale;
  InfoLines << Q(res.TopRightLabel);
  for (const std::string &l : res.Summary) InfoLines << Q(l);
  if (Balloon) Balloon->RE1->setPlainText(InfoLines.join(QLatin1Char('\n')));
}

void Thistogram::Stratification() {
  if (!started_) return;
  const int pw = PageControl2->width(), ph = PageControl2->height();
  if (CurrentSet == QStringLiteral("1")) {
    TreeView1->setEnabled(!attributes_.empty());
    SelectedSet = QStringLiteral("Обща");
    ExtractData();
    // The margins 8 and 30 are those LayoutControls uses for the image widgets, so picture and
    // widget have the same size. The lower bound of 1 keeps a very small window from asking for an
    // empty image.
    Image1->Picture = ox::chart::SizeBitmapToControl(Image1->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
    HistogramDiagram(Image1->Picture, 0, Image1->Picture.height(), Image1->Picture.width(), 0);
    Image1->update();
    return;
  }
  int typedCols = StrToIntAny(S(Edit10->text())), typedRows = StrToIntAny(S(Edit8->text()));
  // Unreadable counts become 0 before the layout is computed. The edits then show the columns and
  // rows really used, in automatic mode as well.
  if (typedCols == MissingInt) typedCols = 0;
  if (typedRows == MissingInt) typedRows = 0;
  Layout = ComputeStrataLayout(pw, ph, AutoStrata->isChecked(), typedCols, typedRows);
  Edit10->setText(QString::number(Layout.Columns));
  Edit8->setText(QString::number(Layout.Rows));
  // With the report page open the small charts are out of sight, so the general chart is computed
  // instead. CurrentSet changes to "1" here, which callers such as CopyChart see afterwards.
  if (PageControl2->currentIndex() == kPageInfo) {
    CurrentSet = QStringLiteral("1");
    ExtractData();
    Image1->Picture = ox::chart::SizeBitmapToControl(Image1->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
    HistogramDiagram(Image1->Picture, 0, Image1->Picture.height(), Image1->Picture.width(), 0);
    Image1->update();
    return;
  }
  Image2->Picture = ox::chart::SizeBitmapToControl(Image2->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
  // The bar starts at 1 and gains 1 per chart. For 2 rows of 3 charts the sixth step would be 7,
  // beyond the maximum of 6, and QProgressBar ignores it.
  ProgressBar1->setRange(1, Layout.Columns * Layout.Rows);
  ProgressBar1->setValue(1);
  ProgressBar1->show();
  for (int i = 0; i < Layout.Rows; ++i) {
    for (int j = 0; j < Layout.Columns; ++j) {
      const int set = StrataSetNumber(Layout, i, j);
      // The loop borrows CurrentSet to tell ExtractData and GatherSettings which filter and label
      // apply. Each cell goes through the full extract, draw and apply sequence, so Hist and the
      // report end up with the last chart computed.
      CurrentSet = QString::number(set);
      // The mark appears only while MarkSelection is on. Copying, saving and printing switch it
      // off to get a picture without it.
      Selected = MarkSelection && CurrentSet == SelectedSet;
      ExtractData();
      HistogramDiagram(Image2->Picture, j * Layout.CellWidth, Layout.CellHeight, Layout.CellWidth, i * Layout.CellHeight);
      ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
  }
  ProgressBar1->hide();
  // Puts the user's selection back after the loop; "1250" stands for none. Otherwise a click in
  // the tree would change the filter of the last cell drawn.
  CurrentSet = SelectedSet == QStringLiteral("none") ? QStringLiteral("1250") : SelectedSet;
  Image2->update();
}

// Shows the filter of CurrentSet in the tree. The guard keeps these programmatic ticks from being
// taken for clicks, which would redraw once per changed box.
void Thistogram::RadioClick() {
  if (CurrentSet == QStringLiteral("1250") || attributes_.empty()) return;
  const int set = CurrentSet.toInt();
  treeGuard_ = true;
  for (size_t j = 0; j < attributes_.size(); ++j) {
    QTreeWidgetItem *node = attributes_[j].Node;
    for (int l = 0; node && l < node->childCount(); ++l)
      node->child(l)->setCheckState(0, LevelKept(set, static_cast<int>(j) + 1, l + 1) ? Qt::Checked : Qt::Unchecked);
  }
  treeGuard_ = false;
}

// Stores the tick in the filter of the current set and redraws that one chart. The filter is
// updated before the Ready test, so a change made while the window is busy is kept and shows with
// the next redraw.
void Thistogram::TreeView1Click(QTreeWidgetItem *item) {
  if (!item || !item->data(0, Qt::UserRole).isValid()) return;
  const int attribute = item->data(0, Qt::UserRole).toInt();
  const int level = item->data(0, Qt::UserRole + 1).toInt();
  SetLevelKept(CurrentSet.toInt(), attribute, level, item->checkState(0) == Qt::Checked);
  if (!Ready) return;
  if (CurrentSet == QStringLiteral("1")) {
    ExtractData();
    HistogramDiagram(Image1->Picture, 0, Image1->Picture.height(), Image1->Picture.width(), 0);
    Image1->update();
  } else if (CurrentSet != QStringLiteral("1250") && SelectedColumn >= 1 && SelectedRow >= 1) {
    // Redraws just the selected cell, with its mark. SelectedColumn and SelectedRow count from 1:
    // column 2 with cells 200 pixels wide starts at x = 200.
    Selected = true;
    ExtractData();
    HistogramDiagram(Image2->Picture, (SelectedColumn - 1) * Layout.CellWidth, Layout.CellHeight, Layout.CellWidth,
                     (SelectedRow - 1) * Layout.CellHeight);
    Image2->update();
  }
}

// In NotMask mode a white brush inverts what lies beneath it, so a second call on the same cell
// turns its interior back. Image2MouseDown uses this to mark and unmark cells without computing
// their charts.
void Thistogram::DrawSelectionRect(int column, int row) {
  if (column < 1 || row < 1 || Image2->Picture.isNull()) return;
  QPainter p(&Image2->Picture);
  TCanvas c(p);
  c.SetPen(Qt::black);
  c.SetBrush(Qt::white);
  c.SetPenMode(TPenMode::pmNotMask);
  const int x = (column - 1) * Layout.CellWidth, y = (row - 1) * Layout.CellHeight;
  c.Rectangle(x, y, x + Layout.CellWidth, y + Layout.CellHeight);
}

void Thistogram::Image2MouseDown(int x, int y, bool rightButton) {
  const bool anySelected = SelectedSet != QStringLiteral("none") && SelectedSet != QStringLiteral("Обща");
  // A right click opens the context menu. It must not change an existing selection, since the menu
  // commands apply to it; with nothing selected it selects the cell like a left click.
  if (rightButton && anySelected) return;
  int col = 0, row = 0;
  const int set = StrataSetAt(Layout, x, y, col, row);
  if (set == 0) return;
  Ready = false;
  // Takes the mark off the old cell while SelectedColumn and SelectedRow still name it; the next
  // lines overwrite them.
  if (anySelected && set != SelectedSet.toInt()) DrawSelectionRect(SelectedColumn, SelectedRow);
  SelectedColumn = col;
  SelectedRow = row;
  // Clicking the selected cell again deselects it. With CurrentSet "4" a click on cell 4 gives
  // "1250" and "none"; a click on cell 5 gives "5" for both.
  if (QString::number(set) != CurrentSet) {
    CurrentSet = SelectedSet = QString::number(set);
  } else {
    CurrentSet = QStringLiteral("1250");
    SelectedSet = QStringLiteral("none");
  }
  RadioClick();
  DrawSelectionRect(col, row);
  Ready = true;
  const bool nowSelected = SelectedSet != QStringLiteral("none");
  // Computes the newly selected chart again so that Hist, the report and the information lines
  // belong to it and not to the chart drawn last.
  if (nowSelected) {
    Selected = true;
    ExtractData();
    HistogramDiagram(Image2->Picture, (col - 1) * Layout.CellWidth, Layout.CellHeight, Layout.CellWidth,
                     (row - 1) * Layout.CellHeight);
  }
  TreeView1->setEnabled(nowSelected);
  Image2->update();
}

// ---- Pages and settings -------------------------------------------------------------------------

bool Thistogram::PageControl2Changing() {
  // Decides whether the settings page may be left. The checks do not stop at the first refusal, so
  // more than one message can appear in one attempt.
  if (BoxCox->Searching()) return false;
  bool allow = true;
  auto coincidence = [&](QLineEdit *edit, double scaleEnd, bool upper) {
    const double v = EditNumber(edit);
    // Compares the limit with the end of the last chart's scale. The tolerance of 1e-100 amounts
    // to equality for ordinary numbers. Before any chart was computed there is no scale to compare
    // with, so the question is skipped.
    if (!chartComputed_ || IsMissing(v) || std::fabs(v - scaleEnd) > 1e-100) return;
    const QString suggestion = Q(LimitSuggestion(S(edit->text()), upper));
    const QString which = upper ? QStringLiteral("горната") : QStringLiteral("долната");
    const QString answer = AskQuestion(
        QStringLiteral("Съвпадение с ") + which + QStringLiteral(" граница .. ?"),
        QStringLiteral("Съвпадение на резултатите с ") + which +
            QStringLiteral(" граница, може да доведе до затруднения в интерпетацията на хистограмата."),
        QStringLiteral("Препоръчва се ") + (upper ? QStringLiteral("горна") : QStringLiteral("долна")) + QStringLiteral(" граница - ") +
            suggestion + QStringLiteral(". Желаете ли да използвате корегираната граница ?"),
        QStringLiteral("Да"), QStringLiteral("Не"), QStringLiteral("Откажи"));
    // Yes takes the suggested limit, No keeps the typed one and goes on, and Cancel stays on the
    // settings page.
    if (answer == QStringLiteral("Да")) edit->setText(suggestion);
    else if (answer == QStringLiteral("Откажи")) allow = false;
  };
  // Run before the order test below, so that test sees the limits as corrected here.
  coincidence(Edit3, ScaleMax, true);
  coincidence(Edit2, ScaleMin, false);
  // The negated ">" also refuses equal limits, such as 5 and 5, as well as a NaN, for which any
  // ordering comparison is false. The two scale tests below are written the same way.
  if (LowLim->isChecked() && UpLim->isChecked() && !(EditNumber(Edit3) > EditNumber(Edit2))) {
    ShowMessage(QStringLiteral("Горната граница трябва да е по-голяма от долната!"));
    allow = false;
  }
  if (!AutoScaleXCheckBox->isChecked() && !(EditNumber(XminEdit) < EditNumber(XMaxEdit))) {
    ShowMessage(QStringLiteral("Мащаб: XMin трябва да е по-малко от XMax"));
    allow = false;
  }
  if (!AutoScaleYCheckBox->isChecked() && !(EditNumber(YMinEdit) < EditNumber(YMaxEdit))) {
    ShowMessage(QStringLiteral("Мащаб: YMin трябва да е по-малко от YMax"));
    allow = false;
  }
  return allow;
}

void Thistogram::PageControl2Change() {
  if (BoxCox->Searching()) return;
  StatusPanel0->clear();
  StatusPanel1->clear();
  const int page = PageControl2->currentIndex();
  const int pw = PageControl2->width(), ph = PageControl2->height();
  // The settings apply to the general chart, so the strata tab is hidden and the set goes back to
  // "1", with the tree showing that set's levels.
  if (page == kPageSettings) {
    PageControl2->setTabVisible(kPageStrata, false);
    CurrentSet = QStringLiteral("1");
    RadioClick();
    return;
  }
  PageControl2->setTabVisible(kPageStrata, !attributes_.empty());
  if (page == kPageGeneral) {
    CurrentSet = QStringLiteral("1");
    RadioClick();
    TreeView1->setEnabled(!attributes_.empty());
    ExtractData();
    Image1->Picture = ox::chart::SizeBitmapToControl(Image1->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
    // Has to come before HistogramDiagram, which passes Selected on through GatherSettings; a mark
    // left from the strata page would otherwise be drawn on the general chart.
    Selected = false;
    SelectedSet = QStringLiteral("Обща");
    LimitsBox->setEnabled(true);
    HistogramDiagram(Image1->Picture, 0, Image1->Picture.height(), Image1->Picture.width(), 0);
    Image1->update();
  } else if (page == kPageStrata) {
    // Opens with no chart selected. CurrentSet has to differ from "1" or Stratification would draw
    // the general chart, and SelectedSet has to be "none" because Stratification restores
    // CurrentSet from it at the end.
    CurrentSet = QStringLiteral("1250");
    TreeView1->setEnabled(false);
    SelectedSet = QStringLiteral("none");
    Image2->Picture = ox::chart::SizeBitmapToControl(Image2->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
    MarkSelection = false;
    LimitsBox->setEnabled(true);
    Stratification();
  } else if (page == kPageInfo && CurrentSet == QStringLiteral("1")) {
    // The report is of the general chart (coming from "Обща" or the settings): computed again,
    // so that changed limits or classes show. A small chart chosen on the strata page keeps its
    // report.
    Stratification();
  }
}

// Aligning the classes to the limits makes sense with at least one limit, so LimRecalc is enabled
// by either box. RangeKnown is cleared until the next computed chart sets it again.
void Thistogram::LimClick() {
  Edit2->setEnabled(LowLim->isChecked());
  Edit3->setEnabled(UpLim->isChecked());
  LimRecalc->setEnabled(LowLim->isChecked() || UpLim->isChecked());
  RangeKnown = false;
}

void Thistogram::EditNumberExit(QLineEdit *edit, const QString &fallback) {
  if (!IsNumber(S(edit->text()))) edit->setText(fallback);
}

// Anything that is no number or lies below 1 becomes 3, so an entry of 0 cannot put the N-sigma
// lines on the mean.
void Thistogram::Edit6Exit() {
  const double v = EditNumber(Edit6);
  if (IsMissing(v) || v < 1) Edit6->setText(QStringLiteral("3"));
}

void Thistogram::Edit4Enter() {
  const double v = EditNumber(Edit4);
  // The clamp to one billion either way keeps the rounded number within int. An unreadable text
  // leaves the remembered count as it was.
  if (!IsMissing(v)) rememberedClassCount_ = static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Rounds the entry to a whole number: 7.6 becomes 8. An empty text counts as 0, and anything below
// 2 brings the message and the count noted when the edit got the focus.
void Thistogram::Edit4Exit() {
  const double v = EditNumber(Edit4);
  const long n = IsMissing(v) ? 0 : std::lround(std::clamp(v, -1e9, 1e9));
  Edit4->setText(QString::number(n));
  if (n < 2) {
    ShowMessage(QStringLiteral("Необходими са поне 2 интервала"));
    Edit4->setText(QString::number(rememberedClassCount_));
  }
}

bool Thistogram::eventFilter(QObject *watched, QEvent *event) {
  // Only notes the value; the event is passed on, so the edit still receives its focus normally.
  if (watched == Edit4 && event->type() == QEvent::FocusIn) Edit4Enter();
  return TVariantListWindow::eventFilter(watched, event);
}

// ---- Box-Cox --------------------------------------------------------------------------------------

double Thistogram::NormalityP() const {
  // With the transform the p-value holds even where the transformed values round to too few
  // distinct numbers for a chart.
  if (BoxCoxApplied) return BoxCoxP;
  // A negative status comes from a failed computation, so Hist.ADp is not to be used then.
  return Hist.Status < 0 ? MissingValue : Hist.ADp;
}

// During a search the p-value is shown with eight decimals, so its length stays steady from step
// to step; otherwise with eight significant digits, which drops trailing zeros.
void Thistogram::UpdateBoxCoxCaption(bool fixed) {
  QString caption;
  const double p = NormalityP();
  if (IsMissing(p))
    caption = Q(vcl::Format(" Box-Cox: AD P = %8s ", "***"));
  else
    caption = Q(vcl::Format(fixed ? " Box-Cox: AD P = %8.8f " : " Box-Cox: AD P = %8.8g ", p));
  BoxCoxBox->setTitle(caption);
}

// The order matters: the redraw extracts the data again and renews the p-value that the caption at
// the end reads.
void Thistogram::AfterExponentChange() {
  Stratification();
  BoxCox->CalcForward();
  UpdateBoxCoxCaption();
}

void Thistogram::LambdaEditKeyUp() { BoxCox->LambdaEdited(); }

void Thistogram::AdvGlowButton4Click() { BoxCox->SetLambda(1); }

// Redraws when the box is ticked and when it is unticked, as the values differ in both cases. If
// no usable shift is settled, ExtractData takes the tick off and hides the group again.
void Thistogram::BoxCoxCheckBoxClick() {
  BoxCoxBox->setVisible(BoxCoxCheckBox->isChecked());
  AfterExponentChange();
}

void Thistogram::BCoffseteditExit() { BoxCox->ShiftEdited(); }
void Thistogram::LamCalcEditExit() { BoxCox->CalcForward(); }
void Thistogram::LamCalcResEditKeyUp() { BoxCox->CalcInverse(); }

// With the transform on, the chart is made of transformed values, so its limits and target have to
// be in those units too. The three buttons copy the converted number into the lower limit, the
// upper limit and the target; the next redraw uses it.
void Thistogram::TransformedToEdit(QLineEdit *edit) { edit->setText(LamCalcResEdit->text()); }
void Thistogram::AdvGlowButton1Click() { TransformedToEdit(Edit2); }
void Thistogram::AdvGlowButton2Click() { TransformedToEdit(Edit3); }
void Thistogram::AdvGlowButton3Click() { TransformedToEdit(Edit5); }

void Thistogram::AutoButtonClick() {
  if (!started_) return;
  // The search runs on the general chart.
  CurrentSet = QStringLiteral("1");
  BoxCox->Search();
}

void Thistogram::ToTableButtonClick() {
  IShellHost *host = ShellHost();
  if (!host || !host->CurrentDataWindow()) return;
  // After a failed computation Hist no longer matches HistRows, which still names the rows of the
  // last computed chart. Writing back would then put values into the wrong rows.
  if (Hist.Status < 0) {
    ShowMessage(QStringLiteral("Недостатъчно данни"));
    return;
  }
  BoxCox->WriteBack(Hist.Data, HistRows, DataRowCount);
}

// ---- Looks and ini file ----------------------------------------------------------------------------

void Thistogram::ReadIniFile() {
  IShellHost *host = ShellHost();
  vcl::TIniFile *ini = host ? host->IniFile() : nullptr;
  if (!ini || !ini->SectionExists(kIniSection)) return;
  // Each key is tested on its own, so one that is absent leaves the default of THistLooks in
  // place. Colours are taken only if their text converts, and widths, sizes and accuracies are
  // clamped, as the file can be edited by hand.
  auto has = [&](const char *key) { return ini->ValueExists(kIniSection, key); };
  if (has("axespencolor")) {
    bool ok = false;
    const QColor c = ox::chart::HexTextToColor(ini->ReadString(kIniSection, "axespencolor", ""), &ok);
    if (ok) Looks.AxesPen.Color = c;
  }
  if (has("axespenwidth")) Looks.AxesPen.Width = ClampPenWidth(ini->ReadInteger(kIniSection, "axespenwidth", 1));
  if (has("axestextcolor")) {
    bool ok = false;
    const QColor c = ox::chart::HexTextToColor(ini->ReadString(kIniSection, "axestextcolor", ""), &ok);
    if (ok) Looks.AxesFont.Color = c;
  }
  if (has("axestextname")) {
    const std::string name = ini->ReadString(kIniSection, "axestextname", "");
    if (!name.empty()) Looks.AxesFont.Font.setFamily(Q(name));
  }
  if (has("axestextstyle")) ox::chart::IntToFontStyle(ini->ReadInteger(kIniSection, "axestextstyle", 0), Looks.AxesFont.Font);
  if (has("axestextsize")) Looks.AxesFont.Font.setPointSize(std::clamp(ini->ReadInteger(kIniSection, "axestextsize", 7), 1, 200));
  if (has("axesaccuracyX")) Looks.AccuracyX = ClampAccuracy(ini->ReadInteger(kIniSection, "axesaccuracyX", 3));
  if (has("axesaccuracyY")) Looks.AccuracyY = ClampAccuracy(ini->ReadInteger(kIniSection, "axesaccuracyY", 3));
}

// Stores the axes looks alone, under the key names ReadIniFile expects; a new look has to be added
// to both methods.
void Thistogram::WriteIniFile() {
  IShellHost *host = ShellHost();
  vcl::TIniFile *ini = host ? host->IniFile() : nullptr;
  if (!ini) return;
  try {
    ini->WriteString(kIniSection, "axespencolor", ox::chart::ColorToHexText(Looks.AxesPen.Color));
    ini->WriteInteger(kIniSection, "axespenwidth", Looks.AxesPen.Width);
    ini->WriteString(kIniSection, "axestextcolor", ox::chart::ColorToHexText(Looks.AxesFont.Color));
    ini->WriteString(kIniSection, "axestextname", S(Looks.AxesFont.Font.family()));
    ini->WriteInteger(kIniSection, "axestextstyle", ox::chart::FontStyleToInt(Looks.AxesFont.Font));
    ini->WriteInteger(kIniSection, "axestextsize", Looks.AxesFont.Font.pointSize());
    ini->WriteInteger(kIniSection, "axesaccuracyX", Looks.AccuracyX);
    ini->WriteInteger(kIniSection, "axesaccuracyY", Looks.AccuracyY);
  } catch (const vcl::Exception &) {
    // The looks stay in effect for this session; the settings file is unchanged.
  }
}

bool Thistogram::PickColor(int dialog, QColor &target) {
  // The dialog opens with the colour last chosen in its slot, not with the colour of the item
  // being changed. After red was picked for the axes, the bar fill, which shares slot 0, also
  // starts at red.
  const QColor initial = colorDialogLast_[dialog].isValid() ? colorDialogLast_[dialog] : target;
  const QColor c = ChooseColor ? ChooseColor(initial) : QColor();
  if (!c.isValid()) return false;
  target = c;
  colorDialogLast_[dialog] = c;
  return true;
}

bool Thistogram::PickFont(THistFontLook &look) {
  // The dialog works on copies, so cancelling it leaves the look as it was.
  QFont f = look.Font;
  QColor c = look.Color;
  if (!ChooseFont || !ChooseFont(f, c)) return false;
  look.Font = f;
  look.Color = c;
  return true;
}

// Turns the mark on before the redraw, so a chart selected on the strata page keeps its mark in
// the new looks.
void Thistogram::LookChanged(bool writeIni) {
  if (writeIni) WriteIniFile();
  MarkSelection = true;
  Stratification();
}

// ---- Output -----------------------------------------------------------------------------------------

QImage &Thistogram::CurrentImage() { return CurrentSet == QStringLiteral("1") ? Image1->Picture : Image2->Picture; }

// Draws once without the selection mark, copies, then draws again with it. CurrentImage is asked
// after the redraw because Stratification can change CurrentSet. The clipboard holds its own
// QImage, so the second drawing does not alter it. SaveChart and PrintChart follow the same
// pattern.
void Thistogram::CopyChart() {
  MarkSelection = false;
  Stratification();
  QApplication::clipboard()->setImage(CurrentImage());
  MarkSelection = true;
  Stratification();
}

void Thistogram::SaveChart() {
  MarkSelection = false;
  Stratification();
  QString name = ChooseSaveFile ? ChooseSaveFile(QStringLiteral("Save chart as bitmap"), QStringLiteral("BMP files (*.bmp)"),
                                                 QStringLiteral("bmp"))
                                : QString();
  if (!name.isEmpty()) {
    // A name typed without an extension gets one: "chart" becomes "chart.bmp".
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".bmp");
    QString reason;
    if (!ox::chart::SaveImageFile(CurrentImage(), name, "BMP", reason)) ShowMessage(WriteErrorMessage() + QLatin1Char('\n') + reason);
  }
  // Reached after a cancelled dialog and a failed write as well, so the mark comes back in each
  // case.
  MarkSelection = true;
  Stratification();
}

void Thistogram::PrintChart() {
  MarkSelection = false;
  Stratification();
  QPrinter printer(QPrinter::HighResolution);
  if (ChoosePrinter && ChoosePrinter(printer)) {
    QPainter p;
    // begin fails if the printer cannot be opened; printing is then skipped, but the selection
    // mark is still restored below.
    if (p.begin(&printer)) {
      ox::chart::StretchPrintPicture(p, CurrentImage());
      p.end();
    }
  }
  MarkSelection = true;
  Stratification();
}

void Thistogram::ReportSelectAll() { Memo1->selectAll(); }
void Thistogram::ReportCopy() { Memo1->copy(); }

bool Thistogram::WriteReportFile(const QString &fileName, const QStringList &lines) {
  return SaveReportLines(fileName, lines);
}

void Thistogram::ReportSave() {
  QString name = ChooseSaveFile ? ChooseSaveFile(QString(), QStringLiteral("Всички файлове (*.*)"), QStringLiteral("txt")) : QString();
  if (name.isEmpty()) return;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".txt");
  if (!WriteReportFile(name, Memo1->toPlainText().split(QLatin1Char('\n')))) ShowMessage(WriteErrorMessage());
}

void Thistogram::ReportPrint() {
  QPrinter printer(QPrinter::HighResolution);
  if (!ChoosePrinter || !ChoosePrinter(printer)) return;
  printer.setDocName(QStringLiteral("Информация"));
  Memo1->document()->print(&printer);
}

void Thistogram::ReportFont() {
  // Changes the report on screen for this session; the chosen colour is not applied, and
  // WriteIniFile does not store the font.
  QFont f = Memo1->font();
  QColor c = Qt::black;
  if (ChooseFont && ChooseFont(f, c)) Memo1->setFont(f);
}

// ---- Activation, cursor, layout -----------------------------------------------------------------------

void Thistogram::FormActivate() {
  if (IShellHost *host = ShellHost()) {
    // The toolbar is shared with other windows, so their buttons are turned off first and the
    // three this window serves are then bound to it.
    host->DisableAllButtons();
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши хистограмата"), this, [this] { SaveChart(); });
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати хистограмата"), this, [this] { PrintChart(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай хистограмата в клипборда"), this, [this] { CopyChart(); });
  }
  TVariantListWindow::FormActivate();
}

// Turns a pixel of the general chart back into chart values. The other sets are excluded because
// the stored scale may then belong to a small chart.
void Thistogram::Image1MouseMove(int x, int y) {
  if (CurrentSet != QStringLiteral("1")) {
    StatusPanel0->clear();
    return;
  }
  // Keeps the divisions below away from a zero or vanishing scale.
  if (XScale < 1e-4 || YScale < 1e-4) return;
  // The plot starts 50 pixels from the left and 60 above the bottom. With PlotXMin 10 and XScale
  // 20 pixels per unit, x = 150 gives 10 + 100/20 = 15. In a picture 500 high with YScale 10, y =
  // 240 gives (500 - 240 - 60)/10 = 20.
  const double xv = PlotXMin + (x - 50) / XScale;
  const double yv = (Image1->Picture.height() - y - 60) / YScale;
  StatusPanel0->setText(QStringLiteral("X=") + Q(vcl::FloatToStr(xv)) + QStringLiteral("; Y=") + Q(vcl::FloatToStr(yv)));
  if (Hist.ClassWidth > 0 && Hist.Status >= 0) {
    // Classes count from 1. With BarStart 10 and width 2, a value of 15 gives 3.5, so class 3,
    // which covers 14 to 16. The range is tested before the cast, because truncation would turn a
    // position slightly left of the first bar into class 0.
    const double q = (xv - BarStart) / Hist.ClassWidth + 1;
    if (q >= 1 && q < Hist.ClassCount + 1) {
      const int cls = static_cast<int>(q);
      const int count = cls - 1 < static_cast<int>(Hist.ClassCounts.size()) ? Hist.ClassCounts[cls - 1] : 0;
      StatusPanel1->setText(QStringLiteral("Интервал: ") + QString::number(cls) + QStringLiteral("; Брой = ") +
                            QString::number(count));
    }
  }
}

void Thistogram::LayoutControls() {
  // Places the controls by hand. The strip of 120 pixels for the tree is reserved only with
  // attributes. The image size, page width less 8 and height less 30, is repeated wherever a
  // picture is resized, so the places have to change together.
  const int w = width(), h = height();
  const int statusHeight = 20;
  const bool withTree = !attributes_.empty();
  StatusBar1->setGeometry(0, h - statusHeight, w, statusHeight);
  const int pw = std::max(1, withTree ? w - 120 : w - 1);
  const int ph = std::max(1, h - statusHeight - 7);
  PageControl2->setGeometry(0, 0, pw, ph);
  TreeLabel->setGeometry(w - 116, 2, 111, 16);
  TreeView1->setGeometry(w - 116, 20, 111, std::max(1, ph - 30));
  Image1->setGeometry(0, 0, std::max(1, pw - 8), std::max(1, ph - 30));
  Image2->setGeometry(0, 0, std::max(1, pw - 8), std::max(1, ph - 30));
  ProgressBar1->setGeometry(0, std::max(0, ph - 52), std::max(1, pw - 8), 16);
}

void Thistogram::FormResize() {
  if (width() < 350 || height() < 350) {
    // The window keeps at least 350 x 350 pixels; the resize that follows lays it out.
    if (width() < 350) resize(350, height());
    else resize(width(), 350);
    // A hidden window gets no resize event now, so the method calls itself. Each pass mends one
    // dimension: 200 x 200 becomes 350 x 200, then 350 x 350, and the third pass lays the window
    // out.
    if (!isVisible()) FormResize();
    return;
  }
  LayoutControls();
  const int pw = PageControl2->width(), ph = PageControl2->height();
  Image1->Picture = ox::chart::SizeBitmapToControl(Image1->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
  Image2->Picture = ox::chart::SizeBitmapToControl(Image2->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
  // A new size changes the cells of the small charts, so the selection is dropped. The tree is
  // disabled with it; Stratification enables it again if it draws the general chart and there are
  // attributes.
  MarkSelection = false;
  SelectedSet = QStringLiteral("none");
  TreeView1->setEnabled(false);
  Stratification();
}

void Thistogram::resizeEvent(QResizeEvent *event) {
  TVariantListWindow::resizeEvent(event);
  // The constructor's resize, and any other before Start has accepted the input, comes when there
  // is nothing to draw yet.
  if (started_) FormResize();
}
