/*
 * Runs one window that plots and reports on a data grid, as X-Y interpolation or as ANOVA
 * depending on the window's object name. Start checks the columns and makes the first panel; after
 * that the controls change CurrentPanel->Data and call RestartResizeTimer. When that timer fires,
 * ResizeTimerTimer redraws the panels. In ANOVA mode the report must come before the drawing,
 * which uses its stored analysis; in interpolation the report follows it, because drawing can
 * replace a curve type. Handlers therefore check CurrentPanel first, since deleting, moving or
 * deselecting a panel leaves it null.
 */
#include "interpol.h"

#include "CurveFit.h"
#include "RegrModelFile.h"
#include "ParamList.h"
#include "SysUtils.h"
#include "anovareport.h"
#include "balloonche.h"
#include "collect.h"
#include "curvebytype.h"
#include "formdialogs.h"
#include "leveltree.h"
#include "msgbox.h"
#include "oxmat.h"
#include "paneloverlays.h"
#include "reportfile.h"
#include "scatterpanel.h"
#include "shellhost.h"
#include "xyreport.h"
#include "named.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <fstream>

using ox::chart::TMouseAction;

namespace {

// The chosen text itself is stored in the panel's PlotType and in the report key, so rewording an
// entry changes data, not just a caption. Position matters too: UpdateVisibility tests index 1,
// and Start drops the last entry when there is only one factor.
const QStringList kPlotTypes = {QStringLiteral("Главни ефекти"),
                                QStringLiteral("ДИ за средно по нива (Остатъчно СКО)"),
                                QStringLiteral("ДИ за средно по нива (Индивидуално СКО)"),
                                QStringLiteral("ДИ за средно по комбинации (Остатъчно СКО)"),
                                QStringLiteral("ДИ за средно по комбинации (Индивидуално СКО)"),
                                QStringLiteral("ДИ за СКО (Бонферони)"),
                                QStringLiteral("Взаимодействия")};
// The position in this list is the index given to RadioGroup1Click. AddTextButtonSecondClick
// passes 2 to switch to moving texts, so the order has to stay as it is.
const QStringList kMouseModes = {QStringLiteral("Увеличаване/Намаляване"), QStringLiteral("Преместване"),
                                 QStringLiteral("Преместване на текст")};
// The positions have to agree with LabelModeOf and LabelModeIndex, which translate between this
// list and the chart's label modes in the two directions.
const QStringList kLabelModes = {QStringLiteral("без рамка"), QStringLiteral("подчертано"), QStringLiteral("с рамка"),
                                 QStringLiteral("със сянка")};

// Reads past the end of the list give 0 instead of failing, and so does an entry that does not
// convert to a number.
int ColumnAt(const QVariantList &list, int i) { return i < list.size() ? list.at(i).toInt() : 0; }

// Copies entries 1..count into the layout the panel data uses, where entry 0 is a filler. With
// count 2 and a list holding 3 at index 1 and nothing at index 2, the result is {0, 3, 0}: the
// length is count + 1 however short the list is.
std::vector<int> ColumnList(const QVariantList &list, int count) {
  std::vector<int> v{0};
  for (int i = 1; i <= count; ++i) v.push_back(ColumnAt(list, i));
  return v;
}

// A number in [1e-8, 1], or MissingValue.
double AlphaOf(const QLineEdit *edit) {
  // Both ends of the range are accepted, so 1 passes, while 0 and 1.5 give MissingValue just like
  // a text that is not a number. The callers decide whether that is an error or a reason to take a
  // default.
  const double v = static_cast<double>(StrToFloatAny(edit->text().toStdString()));
  return !IsMissing(v) && v >= 1e-8 && v <= 1 ? v : MissingValue;
}

// The title can be empty, which gives a plain frame. The object name is set apart from the visible
// title, so the group can be found by name whatever its caption says.
QGroupBox *Group(const QString &title, const char *name, QWidget *parent) {
  auto *g = new QGroupBox(title, parent);
  g->setObjectName(QString::fromLatin1(name));
  return g;
}

// Turns a position in kLabelModes into the chart's mode. Position 2 has no case of its own and
// falls to the framed mode, as does -1, which indexOf gives for a text that is not in the list.
ox::chart::TTextLabelMode LabelModeOf(int i) {
  using M = ox::chart::TTextLabelMode;
  switch (i) {
  case 0: return M::tlSimple;
  case 1: return M::tlUnderline;
  case 3: return M::tlShadow;
  default: return M::tlBox;
  }
}

// The inverse of LabelModeOf: the result indexes kLabelModes directly in FillPLB1, so it has to
// stay within 0..3. A mode without a case shows as framed.
int LabelModeIndex(ox::chart::TTextLabelMode m) {
  using M = ox::chart::TTextLabelMode;
  switch (m) {
  case M::tlSimple: return 0;
  case M::tlUnderline: return 1;
  case M::tlShadow: return 3;
  default: return 2;
  }
}

} // namespace

// The wording promises that the previous correct value stays in use; EditExit keeps that promise
// by putting the remembered text back after showing the message.
QString BadNumberMessage(const QString &text) {
  return text + QStringLiteral(" е некоректна числена стойност. В изчисленията ще се използва предишната коректна стойност.");
}

// A new window starts out as an interpolation window, because the object name set here is what
// IsAnova reads. An ANOVA window needs its other name before Start runs. BuildControls has to come
// before BuildMenus, which attaches context menus to Memo1 and AdvTabSheet3.
TInterpol::TInterpol(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Интерполация")) {
  setObjectName(QStringLiteral("Interpol"));
  // Held as a replaceable function, so the saving code asks for a file name through it and does
  // not depend on the dialog itself. An empty answer is treated as a cancelled choice.
  ChooseSaveFile = [this](const QString &title, const QString &filter, const QString &ext) {
    return ox::form::AskSaveFile(this, title, filter, ext);
  };
  BuildControls();
  BuildMenus();
  Choices = BuildSettingChoices();
  resize(1000, 700);
}

// The mode is not stored anywhere: each call reads the object name again. Renaming the window
// after Start would switch the reports and visible controls while the existing panels keep the
// Kind they were made with.
bool TInterpol::IsAnova() const { return objectName().contains(QLatin1String("ANOVA")); }

// ---- Building --------------------------------------------------------------------------------

void TInterpol::BuildControls() {
  // Builds the controls of both modes at once, so handlers can use any of them without a null
  // test; Start and UpdateVisibility later hide those that do not belong to the mode. The signals
  // are connected at the end, when the widgets they use exist.
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setMenuBar(nullptr);

  AdvPageControl1 = Named(new QTabWidget(this), "AdvPageControl1");
  AdvPageControl1->setFixedWidth(290);
  AdvTabSheet1 = Named(new QWidget, "AdvTabSheet1");
  AdvTabSheet2 = Named(new QWidget, "AdvTabSheet2");
  AdvTabSheet5 = Named(new QWidget, "AdvTabSheet5");
  AdvTabSheet6 = Named(new QWidget, "AdvTabSheet6");
  AdvPageControl1->addTab(AdvTabSheet1, QStringLiteral("Диаграма"));
  AdvPageControl1->addTab(AdvTabSheet2, QStringLiteral("Признаци"));
  AdvPageControl1->addTab(AdvTabSheet5, QStringLiteral("Статистика"));
  AdvPageControl1->addTab(AdvTabSheet6, QStringLiteral("Настройки"));

  auto *right = new QVBoxLayout;
  PageControl2 = Named(new QTabWidget(this), "PageControl2");
  AdvTabSheet3 = Named(new QWidget, "AdvTabSheet3");
  AdvTabSheet4 = Named(new QWidget, "AdvTabSheet4");
  AdvTabSheet3->setAutoFillBackground(true);
  // The filter catches the page's resize events, on which eventFilter lays the panels out again.
  AdvTabSheet3->installEventFilter(this);
  PageControl2->addTab(AdvTabSheet3, QStringLiteral("Диаграма"));
  PageControl2->addTab(AdvTabSheet4, QStringLiteral("Статистически анализ"));
  Memo1 = Named(new QTextEdit(AdvTabSheet4), "Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QTextEdit::NoWrap);
  Memo1->setFont(QFont(QStringLiteral("Courier New"), 9));
  // Lets eventFilter notice that the report text received the focus and show its font setting in
  // the settings list.
  Memo1->installEventFilter(this);
  (new QVBoxLayout(AdvTabSheet4))->addWidget(Memo1);
  StatusPanel0 = Named(new QLabel(this), "StatusPanel0");
  right->addWidget(PageControl2, 1);
  right->addWidget(StatusPanel0);
  outer->addWidget(AdvPageControl1);
  outer->addLayout(right, 1);

  // Page "Диаграма": panel tools, chart looks, mouse mode, text labels, panel layout.
  auto *p1 = new QVBoxLayout(AdvTabSheet1);
  AddPlotButton = Named(new QPushButton(QStringLiteral("Добави диаграма")), "AddPlotButton");
  DeletePlotButton = Named(new QPushButton(QStringLiteral("Изтрий диаграма")), "DeletePlotButton");
  MovetoCollectionButton = Named(new QPushButton(QStringLiteral("Премести в колекцията")), "MovetoCollectionButton");
  AddTextButton = Named(new QPushButton(QStringLiteral("Добави текст")), "AddTextButton");
  ReplotButton = Named(new QPushButton(QStringLiteral("Преизчертай")), "ReplotButton");
  for (QPushButton *b : {AddPlotButton, DeletePlotButton, MovetoCollectionButton, AddTextButton, ReplotButton})
    p1->addWidget(b);
  GroupBox1 = Group(QStringLiteral(" Графика "), "GroupBox1", AdvTabSheet1);
  auto *g1 = new QVBoxLayout(GroupBox1);
  auto *row = new QHBoxLayout;
  Label12 = Named(new QLabel(QStringLiteral("Подреждане в колона по  ")), "Label12");
  Edit5 = Named(new QLineEdit(QStringLiteral("2")), "Edit5");
  row->addWidget(Label12);
  row->addWidget(Edit5);
  g1->addLayout(row);
  Grid = Named(new QCheckBox(QStringLiteral("Мрежа")), "Grid");
  ShowLegend = Named(new QCheckBox(QStringLiteral("Легенда")), "ShowLegend");
  ShowNames = Named(new QCheckBox(QStringLiteral("Показвай имената на признаците")), "ShowNames");
  ShowNames->setChecked(true);
  for (QCheckBox *c : {Grid, ShowLegend, ShowNames}) g1->addWidget(c);
  p1->addWidget(GroupBox1);
  GroupBox4 = Group(QStringLiteral(" Движение на мишката "), "GroupBox4", AdvTabSheet1);
  auto *g4 = new QVBoxLayout(GroupBox4);
  for (int i = 0; i < kMouseModes.size(); ++i) {
    auto *r = new QRadioButton(kMouseModes[i]);
    r->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
    RadioGroup1.push_back(r);
    g4->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this, i] { RadioGroup1Click(i); });
  }
  // Set with setChecked, which does not emit clicked, so RadioGroup1Click does not run while the
  // window is still being built.
  RadioGroup1[0]->setChecked(true);
  p1->addWidget(GroupBox4);
  GroupBox5 = Group(QStringLiteral(" Текст "), "GroupBox5", AdvTabSheet1);
  auto *g5 = new QVBoxLayout(GroupBox5);
  Memo2 = Named(new QPlainTextEdit, "Memo2");
  Memo2->setMaximumHeight(70);
  PLB1 = Named(new ox::chart::TParamListBox, "PLB1");
  PLB1->setMaximumHeight(110);
  AddTextButtonSecond = Named(new QPushButton(QStringLiteral("Добави текст")), "AddTextButtonSecond");
  DeleteLabel = Named(new QPushButton(QStringLiteral("Изтрий текст")), "DeleteLabel");
  g5->addWidget(Memo2);
  g5->addWidget(PLB1);
  auto *row5 = new QHBoxLayout;
  row5->addWidget(AddTextButtonSecond);
  row5->addWidget(DeleteLabel);
  g5->addLayout(row5);
  // The label editor stays hidden until FillPLB1 opens it; it then takes the place of the chart
  // and mouse groups on this page.
  GroupBox5->hide();
  p1->addWidget(GroupBox5);
  DiagramGB = Group(QStringLiteral(" Диаграма "), "DiagramGB", AdvTabSheet1);
  auto *gd = new QHBoxLayout(DiagramGB);
  Label7 = Named(new QLabel(QStringLiteral("Подреждане в колона по  ")), "Label7");
  Edit10 = Named(new QLineEdit(QStringLiteral("2")), "Edit10");
  gd->addWidget(Label7);
  gd->addWidget(Edit10);
  p1->addWidget(DiagramGB);
  p1->addStretch(1);

  // Page "Признаци": the level tree.
  auto *p2 = new QVBoxLayout(AdvTabSheet2);
  GroupBox2 = Group(QStringLiteral(" Признаци "), "GroupBox2", AdvTabSheet2);
  TreeView1 = Named(new QTreeWidget(GroupBox2), "TreeView1");
  TreeView1->header()->hide();
  TreeView1->installEventFilter(this);
  (new QVBoxLayout(GroupBox2))->addWidget(TreeView1);
  p2->addWidget(GroupBox2);

  // Page "Статистика": report settings of both modes.
  auto *p5 = new QVBoxLayout(AdvTabSheet5);
  ScatStatGroupBox = Group(QString(), "ScatStatGroupBox", AdvTabSheet5);
  auto *gs = new QGridLayout(ScatStatGroupBox);
  ComboBox1 = Named(new QComboBox, "ComboBox1");
  ComboBox1->addItems(XYReportTasks());
  ComboBox1->setPlaceholderText(QStringLiteral("Избери задача"));
  // No task is chosen at first, which shows the placeholder. CallStatistica treats the index -1 as
  // a missing choice and writes a line saying so.
  ComboBox1->setCurrentIndex(-1);
  Label3 = Named(new QLabel(QStringLiteral("Алфа")), "Label3");
  Edit2 = Named(new QLineEdit(QStringLiteral("0.05")), "Edit2");
  Label4 = Named(new QLabel(QStringLiteral("Стойност")), "Label4");
  Edit3 = Named(new QLineEdit(QStringLiteral("0")), "Edit3");
  gs->addWidget(ComboBox1, 0, 0, 1, 2);
  gs->addWidget(Label3, 1, 0);
  gs->addWidget(Edit2, 1, 1);
  gs->addWidget(Label4, 2, 0);
  gs->addWidget(Edit3, 2, 1);
  p5->addWidget(ScatStatGroupBox);
  ANOVAParams = Group(QStringLiteral(" Параметри "), "ANOVAParams", AdvTabSheet5);
  auto *ga = new QHBoxLayout(ANOVAParams);
  Label5 = Named(new QLabel(QStringLiteral("Алфа")), "Label5");
  Edit4 = Named(new QLineEdit(QStringLiteral("0.05")), "Edit4");
  ga->addWidget(Label5);
  ga->addWidget(Edit4);
  p5->addWidget(ANOVAParams);
  PlotType = Group(QStringLiteral(" Тип на диаграмата "), "PlotType", AdvTabSheet5);
  PlotTypeCombo = Named(new QComboBox, "PlotTypeCombo");
  PlotTypeCombo->setToolTip(QStringLiteral("ДИ = Доверителни интервали"));
  (new QVBoxLayout(PlotType))->addWidget(PlotTypeCombo);
  p5->addWidget(PlotType);
  InteractionsGroup = Group(QStringLiteral(" Взаимодействия "), "InteractionsGroup", AdvTabSheet5);
  InteractionsListBox = Named(new QListWidget, "InteractionsListBox");
  (new QVBoxLayout(InteractionsGroup))->addWidget(InteractionsListBox);
  p5->addWidget(InteractionsGroup);
  Button1 = Named(new QPushButton(QStringLiteral("Анализирай")), "Button1");
  p5->addWidget(Button1);
  p5->addStretch(1);
  ANOVAParams->hide();
  PlotType->hide();
  InteractionsGroup->hide();

  // Page "Настройки": the settings list of the current panel's objects.
  auto *p6 = new QVBoxLayout(AdvTabSheet6);
  ObjectsCombo = Named(new QComboBox, "ObjectsCombo");
  p6->addWidget(ObjectsCombo);
  OptionsBox = Group(QStringLiteral(" Точка "), "OptionsBox", AdvTabSheet6);
  PTV2 = Named(new ox::chart::TParamListBox, "PTV2");
  (new QVBoxLayout(OptionsBox))->addWidget(PTV2);
  p6->addWidget(OptionsBox, 1);
  auto *rowS = new QHBoxLayout;
  SettingLabel = Named(new QLabel, "SettingLabel");
  SettingEdit = Named(new QDoubleSpinBox, "SettingEdit");
  rowS->addWidget(SettingLabel);
  rowS->addWidget(SettingEdit);
  p6->addLayout(rowS);
  SettingLabel->hide();
  SettingEdit->hide();
  GroupBox3 = Group(QString(), "GroupBox3", AdvTabSheet6);
  apicpi = Named(new QCheckBox(QStringLiteral("alpha(PI) = alpha(CI)")), "apicpi");
  apicpi->setChecked(true);
  (new QVBoxLayout(GroupBox3))->addWidget(apicpi);
  p6->addWidget(GroupBox3);

  CopyTimer = Named(new QTimer(this), "CopyTimer");
  SaveTimer = Named(new QTimer(this), "SaveTimer");
  PrintTimer = Named(new QTimer(this), "PrintTimer");
  ResizeTimer = Named(new QTimer(this), "ResizeTimer");
  // The copy, save and print actions only start their timer, and the output happens one second
  // later. Starting a running timer begins the wait again, so several quick clicks give one
  // output.
  for (QTimer *t : {CopyTimer, SaveTimer, PrintTimer}) {
    t->setSingleShot(true);
    t->setInterval(1000);
  }
  ResizeTimer->setSingleShot(true);
  // Changes that arrive less than 200 ms apart are drawn once: three calls of RestartResizeTimer
  // at 0, 100 and 150 ms lead to a single redraw at about 350 ms.
  ResizeTimer->setInterval(200);
  connect(CopyTimer, &QTimer::timeout, this, [this] { CopyTimerTimer(); });
  connect(SaveTimer, &QTimer::timeout, this, [this] { SaveTimerTimer(); });
  connect(PrintTimer, &QTimer::timeout, this, [this] { PrintTimerTimer(); });
  connect(ResizeTimer, &QTimer::timeout, this, [this] { ResizeTimerTimer(); });

  connect(AddPlotButton, &QPushButton::clicked, this, [this] { AddPlotButtonClick(); });
  connect(DeletePlotButton, &QPushButton::clicked, this, [this] { DeletePlotButtonClick(); });
  connect(MovetoCollectionButton, &QPushButton::clicked, this, [this] { MovetoCollectionButtonClick(); });
  connect(ReplotButton, &QPushButton::clicked, this, [this] { RestartResizeTimer(); });
  connect(AddTextButton, &QPushButton::clicked, this, [this] { AddTextButtonClick(); });
  connect(AddTextButtonSecond, &QPushButton::clicked, this, [this] { AddTextButtonSecondClick(); });
  connect(DeleteLabel, &QPushButton::clicked, this, [this] { DeleteLabelClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { TextualInfo(); });
  // The activated signal comes from a choice by the user and not from setCurrentIndex. Start can
  // therefore select the first task without running a report, and code that sets ObjectsCombo has
  // to call ObjectsComboChange itself.
  connect(ComboBox1, &QComboBox::activated, this, [this] { TextualInfo(); });
  connect(PlotTypeCombo, &QComboBox::activated, this, [this] { PlotTypeComboChange(); });
  connect(InteractionsListBox, &QListWidget::itemChanged, this, [this] { InteractionsListBoxClickCheck(); });
  connect(ObjectsCombo, &QComboBox::activated, this, [this] { ObjectsComboChange(); });
  // Unlike activated and clicked, valueChanged also fires when code sets the value or when a new
  // range clamps it. FollowSettingSeries raises settingFollows_ for this reason, and
  // SettingEditChange blocks the signal when it corrects the number.
  connect(SettingEdit, &QDoubleSpinBox::valueChanged, this, [this] { SettingEditChange(); });
  connect(apicpi, &QCheckBox::clicked, this, [this] { apicpiClick(); });
  // The redraw is requested here as well because a page that was hidden may have been given
  // another size since its panels were last drawn.
  connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
    StatusPanel0->clear();
    UpdateVisibility();
    RestartResizeTimer();
  });
  connect(AdvPageControl1, &QTabWidget::currentChanged, this, [this] { UpdateVisibility(); });
  // Ties a check box to one bool field of the current panel's data through a pointer to member.
  // UpdateVisibility copies the fields back into the boxes with setChecked, which does not emit
  // clicked, so showing another panel's flags causes no redraw.
  const auto flag = [this](QCheckBox *box, bool TDrawPanelData::*field) {
    connect(box, &QCheckBox::clicked, this, [this, box, field] {
      if (!CurrentPanel) return;
      CurrentPanel->Data.*field = box->isChecked();
      RestartResizeTimer();
    });
  };
  flag(Grid, &TDrawPanelData::ShowGrid);
  flag(ShowLegend, &TDrawPanelData::LegendVisible);
  flag(ShowNames, &TDrawPanelData::HasAttributes);
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) { TreeView1Click(item); });
  for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5, Edit10}) e->installEventFilter(this);
  for (QLineEdit *e : {Edit5, Edit10})
    connect(e, &QLineEdit::editingFinished, this, [this] { RestartResizeTimer(); });

  PTV2->List().OnParamChanged = [this](int, const QString &key, const QString &o, const QString &n) {
    PTV2ParamChanged(key, o, n);
  };
  PTV2->List().OnParamClick = [this](int, const QString &key) { PTV2ParamClick(key); };
  // Label settings go straight into a label of the current chart. While a new text is being
  // prepared, that is the first free label, so the font, frame and colours chosen beforehand are
  // already in the slot that AddTextButtonSecondClick looks up in the same way.
  PLB1->List().OnParamClick = [this](int, const QString &key) {
    TSingleRchart *chart = LabelChart();
    const int n = TargetLabel();
    if (!chart || n <= 0) return;
    ox::chart::TTextLabel &l = chart->Model().TextLabel(n);
    if (key == QLatin1String("labelfont")) {
      // Memo2 doubles as the holder of the label's font. If the dialog is cancelled, the label
      // simply receives the font the editor already shows.
      QFont f = Memo2->font();
      if (PanelDialogs().Font && PanelDialogs().Font(this, f)) Memo2->setFont(f);
      l.font = Memo2->font();
    } else if (key == QLatin1String("labelframecolor") || key == QLatin1String("labelbckgcolor")) {
      // The reference is bound to the frame or the background colour of the label, so the dialog
      // starts from the present colour and a valid answer is written back to the same field. An
      // invalid colour, as after cancelling, changes nothing.
      QColor &target = key == QLatin1String("labelframecolor") ? l.frameColor : l.backColor;
      const QColor c = PanelDialogs().Colour ? PanelDialogs().Colour(this, target) : QColor();
      if (c.isValid()) target = c;
    }
    chart->Changed();
  };
  // Handles the settings picked from a fixed set of words, where the new value arrives as text.
  // These words have to match those FillPLB1 puts into the list, since they are compared literally
  // here.
  PLB1->List().OnParamChanged = [this](int, const QString &key, const QString &, const QString &value) {
    TSingleRchart *chart = LabelChart();
    const int n = TargetLabel();
    if (!chart || n <= 0) return;
    ox::chart::TTextLabel &l = chart->Model().TextLabel(n);
    if (key == QLatin1String("labelmode")) l.mode = LabelModeOf(static_cast<int>(kLabelModes.indexOf(value)));
    if (key == QLatin1String("labelbckgmode")) l.transparent = value == QLatin1String("прозрачен");
    chart->Changed();
  };
}

// Adapts the menu inherited from the base window: actions are looked up by object name, and one
// that is not there is skipped.
void TInterpol::BuildMenus() {
  auto named = [this](const char *name) { return MainMenu1->findChild<QAction *>(QString::fromLatin1(name)); };
  if (QAction *a = named("CloseItem")) a->setText(QStringLiteral("&Затвори диаграмата"));
  if (QAction *a = named("FileExitItem")) a->setText(QStringLiteral("Изход от Orvex"));
  if (QAction *a = named("PrintSetup1")) a->setText(QStringLiteral("Настройка на принтера ..."));
  // This window's File menu holds no recent-files list.
  if (QAction *a = named("Reopen")) a->setVisible(false);
  // New File items are inserted before this action, so they appear in the order of the calls. If
  // it were null, insertAction would append them at the end of the menu.
  QAction *before = named("CloseItem");
  const QString info = QStringLiteral("\"Информация\"");
  // Adds one action under a fixed object name and connects it to its handler. A null position
  // appends, which is how the Edit menu below is filled.
  auto item = [&](QMenu *menu, QAction *at, const QString &text, const char *name, auto handler) {
    auto *a = new QAction(text, menu);
    a->setObjectName(QString::fromLatin1(name));
    menu->insertAction(at, a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  item(FileMenu, before, QStringLiteral("Запиши диаграмата"), "Saveimage1", [this] { SaveTimer->start(); });
  item(FileMenu, before, QStringLiteral("Запиши резултатите от поле ") + info + QStringLiteral(" в текстов файл"), "N15",
       [this] { SavetotextfileClick(); });
  item(FileMenu, before, QStringLiteral("&Отпечати диаграмата"), "Print1", [this] { PrintTimer->start(); });
  item(FileMenu, before, QStringLiteral("Отпечати резултатите от ") + info, "N19", [this] { N16Click(); });
  PlaceCloseBeforeExit();
  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  // Puts the new menu second on the bar. With fewer than two entries value(1) gives a null
  // pointer, and insertMenu then appends it.
  MainMenu1->insertMenu(MainMenu1->actions().value(1), edit);
  item(edit, nullptr, QStringLiteral("&Копирай диаграмата в клипборда"), "Copy1", [this] { CopyTimer->start(); });
  item(edit, nullptr, QStringLiteral("Избери резултатите от поле ") + info, "N11", [this] { Memo1->selectAll(); });
  item(edit, nullptr, QStringLiteral("Копирай избраните резултати от поле ") + info, "N12", [this] { Memo1->copy(); });

  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Избери всичко"), this, [this] { Memo1->selectAll(); });
    // This entry selects the whole report before copying, whereas the Edit menu's copy item takes
    // just what the user has selected.
    menu.addAction(QStringLiteral("Копирай в клипборда"), this, [this] {
      Memo1->selectAll();
      Memo1->copy();
    });
    menu.addAction(QStringLiteral("Запиши в текстов файл"), this, [this] { SavetotextfileClick(); });
    menu.addAction(QStringLiteral("Отпечати!"), this, [this] { N16Click(); });
    menu.exec(Memo1->mapToGlobal(at));
  });
  AdvTabSheet3->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(AdvTabSheet3, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    QMenu menu(this);
    // These entries start the same timers as the main menu, so an output asked for from either
    // place goes through one path.
    menu.addAction(QStringLiteral("Копирай в клипборда"), this, [this] { CopyTimer->start(); });
    menu.addAction(QStringLiteral("Запиши диаграмата във файл"), this, [this] { SaveTimer->start(); });
    menu.addAction(QStringLiteral("Отпечати диаграмата"), this, [this] { PrintTimer->start(); });
    menu.exec(AdvTabSheet3->mapToGlobal(at));
  });
}

// ---- Start and panels ------------------------------------------------------------------------

void TInterpol::Start() {
  const bool anova = IsAnova();
  setWindowTitle(anova ? QStringLiteral("ANOVA") : QStringLiteral("Интерполация"));
  if (anova ? SubgroupCount < 1 : (DataCount < 1 || SubgroupCount != 1) || !AnalysisGrid) {
    deleteLater();
    return;
  }
  // A panel keeps settings for each Y column, so the limit is checked before the first panel is
  // made. deleteLater destroys the window from the event loop, which lets this call and its caller
  // finish with a valid object.
  if (!anova && DataCount > kMaxSeries) {
    ShowMessage(QStringLiteral("Допускат се най-много %1 колони с данни.").arg(kMaxSeries));
    deleteLater();
    return;
  }
  // The largest number of levels over the attributes, plus 3: attributes with 2 and 4 levels give
  // 7. Without attributes it stays 0.
  MaxLevelFields = 0;
  for (int i = 1; i <= AttributeCount; ++i) {
    const TAttributeLevels a = ReadAttributeLevels(*AnalysisGrid, ColumnAt(AttributeColumns, i));
    MaxLevelFields = std::max(MaxLevelFields, static_cast<int>(a.Levels.size()) + 3);
  }
  // The first factor column (ANOVA) or the first Y column decides how many rows are read. Counting
  // starts at row 1, since row 0 holds the descriptors, and stops at the first empty cell: "5",
  // "7", "", "9" gives 2 rows, even though a value follows.
  const int first = anova ? ColumnAt(SubgroupColumns, 1) : ColumnAt(DataColumns, 1);
  SourceRows = 0;
  while (SourceRows + 1 < AnalysisGrid->RowCount() && !AnalysisGrid->Cell(first, SourceRows + 1).empty()) ++SourceRows;
  ComboBox1->setCurrentIndex(0);
  GroupBox3->hide();
  GroupBox2->setVisible(AttributeCount > 0);
  if (anova) {
    PlotTypeCombo->clear();
    // The interactions plot is last in the list and needs two factors, so with a single factor the
    // list is cut to its first six entries.
    PlotTypeCombo->addItems(kPlotTypes.mid(0, SubgroupCount > 1 ? 7 : 6));
    PlotTypeCombo->setCurrentIndex(0);
  }
  // The first panel is made here because everything it copies is ready by now: SourceRows is
  // counted and PlotTypeCombo has its current text. The code below depends on the panel, taking
  // factor and series names from its data.
  AddPlotButtonClick();
  if (!CurrentPanel) return;
  if (AttributeCount == 0) {
    TreeView1->hide();
    ShowNames->hide();
    ShowNames->setChecked(false);
  }
  Edit10->setText(QStringLiteral("2"));
  Label12->setVisible(anova);
  Edit5->setVisible(anova);
  const TDrawPanelData &d = CurrentPanel->Data;
  if (anova) {
    PageControl2->setCurrentWidget(AdvTabSheet4);
    AdvPageControl1->setCurrentWidget(AdvTabSheet5);
    PageControl2->setTabText(1, QStringLiteral("ANOVA"));
    AdvPageControl1->setTabText(2, QStringLiteral("ANOVA"));
    InteractionsListBox->clear();
    // Lists each pair of factors once; three factors A, B, C give A<->B, A<->C, B<->C. The
    // position of an item is also its index in Anova.InterSelect, so this order has to match the
    // one the analysis uses. The check state is set before the item joins the list, so itemChanged
    // does not fire.
    for (int a = 0; a < SubgroupCount; ++a)
      for (int b = a + 1; b < SubgroupCount; ++b) {
        auto *it = new QListWidgetItem(d.Names.at(static_cast<size_t>(a)) + QStringLiteral("<->") +
                                       d.Names.at(static_cast<size_t>(b)));
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
        InteractionsListBox->addItem(it);
      }
  }
  ObjectsCombo->clear();
  ObjectsCombo->addItems({QStringLiteral("Шрифт на текстовото поле"), QStringLiteral("Диаграма"), QStringLiteral("ос X"),
                          QStringLiteral("ос Y")});
  // An interpolation series gets four entries, for its points, curve, confidence interval and
  // prediction interval. The texts serve as keys: ObjectsComboChange works out object and series
  // from them, and a right click on a chart finds its entry by the text ObjectOfItem returns.
  for (int i = 1; i <= DataCount; ++i) {
    if (anova) {
      ObjectsCombo->addItem(QStringLiteral("Данни"));
      continue;
    }
    const QString name = d.SeriesName(i);
    for (const char *o : {"Данни (", "Интерполация (", "Доверителен интервал (", "Интервал на предсказване ("})
      ObjectsCombo->addItem(QString::fromUtf8(o) + name + QLatin1Char(')'));
  }
  // Entry 1 is the chart and entry 0 the font of the report text. Entry 0 is selected by its
  // number when Memo1 gets the focus and after a mouse click on a chart, so these two have to stay
  // at the head of the list.
  ObjectsCombo->setCurrentIndex(1);
  ObjectsComboChange();
  UpdateVisibility();
}

TChartHandlers TInterpol::WindowHandlers() {
  // The handlers live in the panel, which can outlast this window once it is in the collection.
  // The guarded pointer becomes null when the window is destroyed, and each handler then does
  // nothing.
  QPointer<TInterpol> self(this);
  TChartHandlers h;
  h.MouseDown = [self](TSingleRchart *c, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint at) {
    if (self) self->RChart1MouseDown(c, b, at);
  };
  h.MouseUp = [self](TSingleRchart *c, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint at) {
    if (self) self->RChart1MouseUp(c, b, at);
  };
  h.MouseMoveInChart = [self](TSingleRchart *, bool in, double x, double y) {
    if (self) self->RChart1MouseMoveInChart(in, x, y);
  };
  return h;
}

TSingleRchart *TInterpol::AddPlot(TOrvexDrawPanel *panel) {
  // The identifier carries the window's object name, so charts of interpolation and ANOVA windows
  // can be told apart.
  TSingleRchart *c = CreateSingleRchart(panel);
  c->ChartId = QStringLiteral("rc") + objectName();
  c->Model().surroundColor = Qt::white;
  c->show();
  return c;
}

TOrvexDrawPanel *TInterpol::AddPanelPlot(QWidget *parent) {
  // Builds a hidden panel, copies into it what it needs from the window, fills its data and then
  // makes it current. The caller shows it when it has been laid out.
  auto *panel = new TOrvexDrawPanel(parent);
  panel->hide();
  panel->setObjectName(QStringLiteral("Panel%1").arg(reinterpret_cast<quintptr>(panel), 0, 16));
  panel->setMinimumWidth(240);
  TDrawPanelData &d = panel->Data;
  d.Kind = QStringLiteral("op") + objectName();
  // The grid is shared, not copied. The column numbers and counts are the panel's own, so later
  // changes to the window's lists do not reach it.
  d.AnalysisGrid = AnalysisGrid;
  d.SourceRowCount = SourceRows;
  d.CellsBelowBlank = CellsBelowBlank;
  d.AttributeColumns = ColumnList(AttributeColumns, AttributeCount);
  d.DataColumns = ColumnList(DataColumns, DataCount);
  d.SubgroupColumns = ColumnList(SubgroupColumns, SubgroupCount);
  d.AttributeCount = AttributeCount;
  d.DataCount = DataCount;
  d.SubgroupCount = SubgroupCount;
  d.HasAttributes = AttributeCount > 0;
  SetPanelAttributes(d);
  // An interpolation panel has one series for each Y column, with Series[i - 1] belonging to
  // column i. ANOVA gets a fixed set of ten, whatever its number of columns.
  const int series = IsAnova() ? 10 : DataCount;
  for (int i = 1; i <= series; ++i) d.Series.push_back(NewSeriesProps(i, d.PanelKind()));
  panel->Handlers = WindowHandlers();
  // Until the first redraw stores the number from Edit5, ChartColumns is 0, which is no usable
  // column count. A resize arriving in that time uses one column.
  panel->OnResize = [](TOrvexDrawPanel *p) {
    if (p->Data.ChartColumns == 0) p->Data.ChartColumns = 1;
    LayoutDrawPanel(p, p->Data.ChartColumns);
  };
  panel->CurrentChart = AddPlot(panel);
  if (IsAnova()) d.PlotType = PlotTypeCombo->currentText();
  // Filled by force, so the data is read whatever the version counters say. It has to follow the
  // column numbers, the row count and the attributes, all of which the fill works from.
  FillDrawPanelData(d, true);
  // Set before the calls below because FillInfo, TextualInfo and RadioClick work on CurrentPanel;
  // with the old value they would report on the previous panel or return at once.
  CurrentPanel = panel;
  FillInfo();
  TextualInfo();
  RadioClick();
  RestartResizeTimer();
  UpdateVisibility();
  return panel;
}

std::vector<TOrvexDrawPanel *> TInterpol::Panels() const {
  // The list is taken from the page's direct children each time, so there is no second list to
  // keep up to date when a panel is added, deleted or moved away.
  std::vector<TOrvexDrawPanel *> list;
  for (QObject *o : AdvTabSheet3->children())
    if (auto *p = qobject_cast<TOrvexDrawPanel *>(o)) list.push_back(p);
  return list;
}

void TInterpol::SelectPanel(TOrvexDrawPanel *panel) {
  // Clears the mark on each panel of the page first, so at most one stays marked. A null argument
  // is allowed and leaves no panel current.
  for (TOrvexDrawPanel *p : Panels()) p->SetSelected(false, Qt::white);
  CurrentPanel = panel;
  if (panel) {
    std::vector<TSingleRchart *> charts = panel->Charts();
    if (!panel->CurrentChart && !charts.empty()) panel->CurrentChart = charts[0];
    panel->SetSelected(true, kCurrentPanelColour);
  }
  // The level tree is shared by the panels, so its marks are refreshed from the filter of the one
  // now selected.
  RadioClick();
}

void TInterpol::AddPlotButtonClick() {
  if (CurrentPanel) {
    CurrentPanel->SetSelected(false, Qt::white);
    std::vector<TSingleRchart *> charts = CurrentPanel->Charts();
    // The panel losing the selection goes back to its first chart, so a later return to it does
    // not start from whichever chart was clicked last.
    if (!charts.empty()) CurrentPanel->CurrentChart = charts[0];
  }
  TOrvexDrawPanel *panel = AddPanelPlot(AdvTabSheet3);
  if (IsAnova()) panel->Data.PlotType = PlotTypeCombo->currentText();
  LayoutDrawPanel(AdvTabSheet3, ChartColumnsOf(Edit10));
  panel->SetSelected(true, kCurrentPanelColour);
  RadioClick();
  GroupBox2->setEnabled(true);
  panel->show();
}

void TInterpol::DeletePlotButtonClick() {
  if (!CurrentPanel) return;
  // Deleted directly, not with deleteLater: the panel leaves the page's children at once, so
  // Panels() below no longer lists it and the layout closes the gap.
  delete CurrentPanel.data();
  CurrentPanel = nullptr;
  std::vector<TOrvexDrawPanel *> left = Panels();
  if (!left.empty()) SelectPanel(left.front());
  LayoutDrawPanel(AdvTabSheet3, ChartColumnsOf(Edit10));
  UpdateVisibility();
}

void TInterpol::MovetoCollectionButtonClick() {
  if (!CurrentPanel) return;
  // Asked for before anything is changed, so the panel stays in this window untouched when no
  // collection page is available.
  TCollectionForm *page = CollectionPage(true);
  if (!page) return;
  TOrvexDrawPanel *panel = CurrentPanel;
  // The panel takes what it draws with it: the last filled data and its level texts.
  FillDrawPanelData(panel->Data);
  // The grid is released after the fill above, not before it: without a grid FillDrawPanelData
  // does nothing, and a pending change of the level filter would be lost. From here on the panel
  // redraws from its own copy.
  panel->Data.AnalysisGrid.reset();
  // Cleared before the hand-over, so this window no longer treats the panel as its own; the local
  // pointer carries it to the page. Another panel is selected below if one remains.
  CurrentPanel = nullptr;
  page->Adopt(panel);
  std::vector<TOrvexDrawPanel *> left = Panels();
  LayoutDrawPanel(AdvTabSheet3, ChartColumnsOf(Edit10));
  if (!left.empty()) SelectPanel(left.front());
  RestartResizeTimer();
  UpdateVisibility();
  page->Start();
}

// ---- Level filter ----------------------------------------------------------------------------

void TInterpol::RadioClick() {
  if (!CurrentPanel) return;
  const TDrawPanelData &d = CurrentPanel->Data;
  // The tree is built anew when its number of attributes differs from the panel's; otherwise the
  // existing nodes are just marked again, which keeps what the user expanded or collapsed. Signals
  // are blocked in both cases, so filling and marking do not reach the tree's listeners.
  if (TreeView1->topLevelItemCount() != static_cast<int>(d.Attributes.size())) {
    QSignalBlocker block(TreeView1);
    FillLevelTree(TreeView1, d.Attributes, [&d](int a, int l) { return d.LevelFilter.Kept(1, a, l); });
    TreeView1->expandAll();
    return;
  }
  QSignalBlocker block(TreeView1);
  MarkLevelTree(TreeView1, [&d](int a, int l) { return d.LevelFilter.Kept(1, a, l); });
}

void TInterpol::TreeView1Click(QTreeWidgetItem *item) {
  int attribute = 0, level = 0;
  if (!CurrentPanel || !item || !LevelOfNode(item, attribute, level)) return;
  TDrawPanelData &d = CurrentPanel->Data;
  // A click reverses the level's state. Clicks on a node that is not a level, such as an
  // attribute's heading, have already been turned away by LevelOfNode.
  const bool kept = !d.LevelFilter.Kept(1, attribute, level);
  d.LevelFilter.SetKept(1, attribute, level, kept);
  // The fill compares this number with the version it last read, so without the increment it would
  // keep the old rows. The order below matters too: the data is filled before the report is
  // written, and the redraw comes later with the timer.
  ++d.FilterVersion;
  RadioClick();
  FillDrawPanelData(d);
  FillInfo();
  RestartResizeTimer();
  TextualInfo();
}

// ---- Reports ---------------------------------------------------------------------------------

void TInterpol::FillInfo() {
  // The balloon window may not exist, in which case there is nowhere to show the summary and
  // nothing is done.
  if (!Balloon || !CurrentPanel) return;
  QStringList lines;
  const TDrawPanelData &d = CurrentPanel->Data;
  for (size_t a = 0; a < d.Attributes.size(); ++a) {
    QString levels;
    // The loops count from 0 while the level filter counts attributes and levels from 1, hence the
    // + 1 on both. Unchecked levels are left out of the line, but the attribute keeps its line
    // even with none checked.
    for (size_t l = 0; l < d.Attributes[a].Levels.size(); ++l)
      if (d.LevelFilter.Kept(1, static_cast<int>(a) + 1, static_cast<int>(l) + 1))
        levels += QString::fromStdString(d.Attributes[a].Levels[l]) + QStringLiteral("; ");
    lines << QString::fromStdString(vcl::Format("%20s: %s", d.Attributes[a].Name.c_str(), levels.toStdString().c_str()));
  }
  lines << QStringLiteral("------------------------") << QStringLiteral("Резултати:");
  Balloon->RE1->setPlainText(lines.join(QLatin1Char('\n')));
}

// Writes the X-Y report for the chosen task. The fill costs nothing when the filter has not
// changed, so calling this after each redraw does not read the grid again.
void TInterpol::CallStatistica() {
  if (!CurrentPanel) return;
  TDrawPanelData &d = CurrentPanel->Data;
  FillDrawPanelData(d);
  FillInfo();
  ReportLines.clear();
  const int task = ComboBox1->currentIndex();
  Edit3->setVisible(task > 4);
  Label4->setVisible(task > 4);
  const double alpha = AlphaOf(Edit2);
  const double value = static_cast<double>(StrToFloatAny(Edit3->text().toStdString()));
  // The first failing test decides the message, and the report runs only when none of them fails.
  // At least three rows are needed, and alpha matters from task 1 on: task 0 runs with a bad alpha
  // text and is given 0.05 instead.
  if (d.RowCount <= 2) ReportLines << QStringLiteral("Недостатъчно данни");
  else if (task < 0) ReportLines << QStringLiteral("Не е избрана задача!");
  else if (task > 0 && IsMissing(alpha)) ReportLines << QStringLiteral("Некоректна стойност за алфа!");
  else if (task > 3 && IsMissing(value)) ReportLines << QStringLiteral("Некоректна стойност в полето \"Стойност\"");
  else {
    try {
      WriteXYDataReport(d, task, ReportLines, IsMissing(alpha) ? 0.05 : alpha, IsMissing(value) ? 0 : value);
    } catch (const std::exception &e) {
      // The lines written before the failure are still shown, followed by the message with the
      // cause.
      Memo1->setPlainText(ReportLines.join(QLatin1Char('\n')));
      ShowMessage(QString::fromUtf8(e.what()));
      return;
    }
  }
  Memo1->setPlainText(ReportLines.join(QLatin1Char('\n')));
}

// Runs the analysis and writes its text. Besides the report it leaves the results in the panel's
// Anova record, from which the ANOVA charts are drawn, so it has to run before a redraw whenever
// its inputs have changed.
void TInterpol::CallPrintAnova() {
  if (!CurrentPanel) return;
  TDrawPanelData &d = CurrentPanel->Data;
  FillDrawPanelData(d);
  FillInfo();
  ReportLines.clear();
  const double alpha = AlphaOf(Edit4);
  if (IsMissing(alpha)) ReportLines << QStringLiteral("Некоректна стойност за алфа!");
  else {
    try {
      WriteAnovaReport(d, ReportLines, alpha);
    } catch (const std::exception &e) {
      ShowMessage(QString::fromUtf8(e.what()));
    }
  }
  // The report switches off the pairs the design cannot carry: the list shows them unticked.
  const TMaskVector &flags = d.Anova.InterSelect;
  {
    // Unticking an item from code emits itemChanged as well, which would call
    // InteractionsListBoxClickCheck and request another redraw. The loop also stops at the shorter
    // of the two lists, since the flags may be empty.
    const QSignalBlocker block(InteractionsListBox);
    for (int i = 0; i < InteractionsListBox->count() && static_cast<size_t>(i) < flags.size(); ++i)
      if (flags[static_cast<size_t>(i)] == 0) InteractionsListBox->item(i)->setCheckState(Qt::Unchecked);
  }
  // Taken after the report because the report may have switched pairs off. A key taken earlier
  // would hold the old flags, differ at the next timer event and start the analysis again. It is
  // stored after a failure too, so the same inputs are not tried again at each redraw.
  reportKey_ = AnovaReportKey();
  Memo1->setPlainText(ReportLines.join(QLatin1Char('\n')));
}

// Joins the inputs of the analysis into one text: the panel's address, the filter version, the
// alpha text, the plot type and one digit for each pair flag. Two equal keys mean the stored
// report still fits, for example the same panel with pairs 1, 0, 1 ending in "|101".
QString TInterpol::AnovaReportKey() const {
  if (!CurrentPanel) return {};
  const TDrawPanelData &d = CurrentPanel->Data;
  QString key = QStringLiteral("%1|%2|%3|%4|").arg(reinterpret_cast<quintptr>(CurrentPanel.data())).arg(d.FilterVersion)
                    .arg(Edit4->text(), PlotTypeCombo->currentText());
  for (int32_t v : d.Anova.InterSelect) key += QString::number(v);
  return key;
}

void TInterpol::TextualInfo() {
  if (IsAnova()) CallPrintAnova();
  else CallStatistica();
}

// ---- Redraw ----------------------------------------------------------------------------------

void TInterpol::RestartResizeTimer() {
  // Starting again drops the time already waited, so the redraw comes 200 ms after the last change
  // and not after the first.
  ResizeTimer->stop();
  ResizeTimer->start();
}

// Accepts whole numbers from 1 to 1000 and returns 0 for anything else: "3" gives 3, while "2.5",
// "0", "1001" and an empty text give 0. Zero can therefore serve as the sign of a bad entry.
int PositiveCount(const QString &text) {
  const long double v = StrToFloatAny(text.toStdString());
  if (IsMissing(static_cast<double>(v)) || v < 1 || v > 1000 || v != std::floor(v)) return 0;
  return static_cast<int>(v);
}

int TInterpol::ChartColumnsOf(QLineEdit *edit) const {
  // An unusable text falls back to two columns, so a layout in the middle of typing still has a
  // valid count.
  const int n = PositiveCount(edit->text());
  return n >= 1 ? n : 2;
}

void TInterpol::ResizeTimerTimer() {
  ResizeTimer->stop();
  if (!CurrentPanel) return;
  // The plot type and the column count are read from the controls here, at the last moment, so the
  // drawing follows what they show now.
  if (IsAnova()) CurrentPanel->Data.PlotType = PlotTypeCombo->currentText();
  CurrentPanel->Data.ChartColumns = ChartColumnsOf(Edit5);
  // The ANOVA plots draw what the report stored: the analysis runs again when its inputs changed.
  // An interpolation's report follows the drawing, which says once that a curve cannot be fitted
  // and falls back to the straight line (the settings list shows it).
  if (IsAnova() && AnovaReportKey() != reportKey_) TextualInfo();
  // Remembers the curve types before drawing. The drawing may replace one it cannot fit, and
  // comparing the names afterwards is how the change is found.
  QStringList types;
  for (const TSeriesProps &s : CurrentPanel->Data.Series) types << s.CurveTypeName;
  try {
    RedrawDrawPanels(AdvTabSheet3);
  } catch (const std::exception &e) {
    ShowMessage(QString::fromUtf8(e.what()));
  }
  // Tested again because a message box may have run the event loop above, and the current panel
  // can have gone in the meantime.
  if (!CurrentPanel) return;
  if (!IsAnova()) {
    TextualInfo();
    const std::vector<TSeriesProps> &series = CurrentPanel->Data.Series;
    bool fell = false;
    for (size_t i = 0; i < series.size() && i < static_cast<size_t>(types.size()); ++i) {
      if (series[i].CurveTypeName == types[static_cast<qsizetype>(i)]) continue;
      fell = true;
      // Writes the replaced type into the settings list, where the key ends in the series number
      // counted from 1, so index 0 is "linterpol1". If the number field belongs to that series it
      // is set up again, since it may be showing a degree or smoothing the new type does not have.
      PTV2->List().SetParameter(QStringLiteral("linterpol") + QString::number(i + 1), series[i].CurveTypeName);
      if (static_cast<int>(i) + 1 == SettingSeries) FollowSettingSeries(SettingSeries);
    }
    if (fell) PTV2->Refresh();
  }
  // Laid out once more after drawing, with the panel columns from Edit10; Edit5, used above,
  // counts the charts inside one panel.
  LayoutDrawPanel(AdvTabSheet3, ChartColumnsOf(Edit10));
}

void TInterpol::InteractionsListBoxClickCheck() {
  if (!CurrentPanel) return;
  // The flags are rebuilt from the list, one for each item and in its order. No report is run
  // here: the flags are part of the report key, so the timer finds the key changed and runs the
  // analysis before drawing.
  TMaskVector &flags = CurrentPanel->Data.Anova.InterSelect;
  flags.clear();
  for (int i = 0; i < InteractionsListBox->count(); ++i)
    flags.push_back(InteractionsListBox->item(i)->checkState() == Qt::Checked ? 1 : 0);
  RestartResizeTimer();
}

void TInterpol::PlotTypeComboChange() {
  if (!CurrentPanel) return;
  // Only the text is stored. The new plot type makes the report key differ, which lets the timer
  // write the report again before the charts are drawn.
  CurrentPanel->Data.PlotType = PlotTypeCombo->currentText();
  UpdateVisibility();
  RestartResizeTimer();
}

void TInterpol::UpdateVisibility() {
  const bool anova = IsAnova();
  const bool has = CurrentPanel;
  // Hiding the page that is shown makes the tab widget move to another one and emit
  // currentChanged, so this method can be entered again from here. The inner run starts from the
  // same panel and mode and sets the same states.
  const auto page = [](QTabWidget *tabs, QWidget *w, bool visible) { tabs->setTabVisible(tabs->indexOf(w), visible); };
  for (QWidget *w : std::initializer_list<QWidget *>{OptionsBox, PlotType, SettingLabel, SettingEdit, ShowLegend, ShowNames,
                                                     Grid, DeletePlotButton, MovetoCollectionButton, AddTextButton, GroupBox2})
    w->setEnabled(has);
  page(AdvPageControl1, AdvTabSheet6, has);
  page(AdvPageControl1, AdvTabSheet5, has);
  page(PageControl2, AdvTabSheet4, has);
  page(AdvPageControl1, AdvTabSheet2, has && AttributeCount > 0);
  // Without a panel there is no data to read the flags from, so the method ends here, after the
  // pages and buttons that need one have been switched off.
  if (!has) {
    Grid->hide();
    ShowLegend->hide();
    return;
  }
  const TDrawPanelData &d = CurrentPanel->Data;
  // Has to follow the loop above, which enables the button whenever there is a panel; placed
  // earlier, it would be undone.
  if (anova && PlotTypeCombo->currentIndex() == 1) AddTextButton->setEnabled(false);
  ShowLegend->setChecked(d.LegendVisible);
  ShowNames->setChecked(d.HasAttributes);
  Grid->setChecked(d.ShowGrid);
  Grid->setVisible(!anova);
  ShowLegend->setVisible(!anova);
  InteractionsGroup->setVisible(anova && d.SubgroupCount > 1);
  ScatStatGroupBox->setVisible(!anova);
  PlotType->setVisible(anova);
  ANOVAParams->setVisible(anova);
  ShowNames->setVisible(AttributeCount > 0);
}

// ---- Numeric edits ---------------------------------------------------------------------------

void TInterpol::EditEnter(QLineEdit *edit) { PreviousEditText = edit->text(); }

void TInterpol::EditExit(QLineEdit *edit, bool count) {
  const std::string text = edit->text().toStdString();
  // Column counts have to be whole numbers from 1 to 1000, while the other fields take any number.
  // A bad entry is replaced by the text remembered when the field got the focus.
  const bool ok = count ? PositiveCount(edit->text()) >= 1 : IsNumber(text);
  if (ok) return;
  ShowMessage(BadNumberMessage(edit->text()));
  edit->setText(PreviousEditText);
}

bool TInterpol::eventFilter(QObject *watched, QEvent *event) {
  auto *edit = qobject_cast<QLineEdit *>(watched);
  // The number fields share one filter: the text is remembered on entry, checked on leaving, and
  // unsuitable keys are stopped. Edit3 is left out of the key test, so it can take a sign as well.
  if (edit && (edit == Edit2 || edit == Edit3 || edit == Edit4 || edit == Edit5 || edit == Edit10)) {
    const bool count = edit == Edit5 || edit == Edit10;
    if (event->type() == QEvent::FocusIn) EditEnter(edit);
    if (event->type() == QEvent::FocusOut) EditExit(edit, count);
    if (event->type() == QEvent::KeyPress && edit != Edit3) {
      auto *k = static_cast<QKeyEvent *>(event);
      const QString t = k->text();
      // Counts are whole numbers; the other edits take a decimal separator too.
      const bool allowed = t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return ||
                           k->key() == Qt::Key_Enter || (t.size() == 1 && t[0].isDigit()) ||
                           (!count && (t == QLatin1String(",") || t == QLatin1String(".")));
      // Returning true swallows the key press, so the character does not reach the field.
      if (!allowed) return true;
    }
  }
  if (watched == AdvTabSheet3 && event->type() == QEvent::Resize) LayoutDrawPanel(AdvTabSheet3, ChartColumnsOf(Edit10));
  if (watched == TreeView1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
    // The space bar toggles the current level just as a click does. The event ends here, so the
    // tree does not act on the key itself.
    TreeView1Click(TreeView1->currentItem());
    return true;
  }
  if (watched == Memo1 && event->type() == QEvent::FocusIn && CurrentPanel) {
    ObjectsCombo->setCurrentIndex(0);
    ObjectsComboChange();
  }
  // Events not handled above go on to the base class, which may have filters of its own.
  return TVariantListWindow::eventFilter(watched, event);
}

// ---- Settings list ---------------------------------------------------------------------------

void TInterpol::ObjectsComboChange() {
  // The number field is hidden first and shown again by FollowSettingSeries if the chosen object
  // is a curve with a degree or a smoothing value. Choosing another object therefore does not
  // leave a field of the previous one behind.
  SettingLabel->hide();
  SettingEdit->hide();
  if (!CurrentPanel) return;
  const QString text = ObjectsCombo->currentText();
  const int kind = SettingObjectOf(text);
  const int n = SettingSeriesOf(text, CurrentPanel->Data);
  FillPTV2(kind, n);
  if (kind == soCurve && n > 0) FollowSettingSeries(n);
  GroupBox3->setVisible(!IsAnova());
}

void TInterpol::FillPTV2(int kind, int n) {
  if (!CurrentPanel) return;
  // Marks the chosen object in yellow on the current chart, and repaints only when RecolorItems
  // reports that some items were affected.
  if (TSingleRchart *c = CurrentPanel->CurrentChart) {
    if (c->Model().RecolorItems(kind, n, QColor(255, 255, 0)) > 0) c->Changed();
  }
  ox::chart::TParamList &list = PTV2->List();
  list.Clear();
  const QStringList lines = SettingLines(kind, n, CurrentPanel->Data, Choices);
  OptionsBox->setTitle(ObjectsCombo->currentText());
  for (const QString &l : lines) list.AddLine(l);
  PTV2->Refresh();
}

void TInterpol::PTV2ParamChanged(const QString &href, const QString &oldValue, const QString &newValue) {
  (void)oldValue;
  if (!CurrentPanel) return;
  TDrawPanelData &d = CurrentPanel->Data;
  // The change is checked and stored by ApplySettingChange, which also gets the state of the box
  // that ties the two alphas together. On a refusal the list still holds the new text, so the old
  // value is put back and no redraw is requested.
  if (ApplySettingChange(d, href, newValue, apicpi->isChecked()) == TSettingChange::Refused) {
    PTV2->List().RestoreOldValue(href);
    PTV2->Refresh();
    return;
  }
  QString key;
  int series = 0;
  SplitSettingKey(href, key, series);
  // Another curve type may need a different number field or none, so the field is adapted to the
  // series whose type has just changed.
  if (key == QLatin1String("linterpol")) FollowSettingSeries(series);
  for (TSingleRchart *c : CurrentPanel->Charts()) {
    auto &m = c->Model();
    m.Scale(ox::chart::TScaleType::sctYL).visible = d.YAxisVisible == kShown;
  }
  RestartResizeTimer();
}

void TInterpol::PTV2ParamClick(const QString &href) {
  if (!CurrentPanel) return;
  TDrawPanelData &d = CurrentPanel->Data;
  QString key;
  int n = 0;
  // Splits a key such as "lvis2" into its name and the series number 2; the branches below compare
  // the name and use the number where the setting belongs to one series.
  SplitSettingKey(href, key, n);
  TSingleRchart *chart = CurrentPanel->CurrentChart;
  if (key == QLatin1String("linterpol")) {
    FollowSettingSeries(n);
    // Opening the curve type setting hides the prediction and confidence intervals of all the
    // panel's series, not just of the one clicked.
    for (TSeriesProps &s : d.Series) s.PredictionVisible = s.ConfidenceVisible = kHidden;
  } else if (key == QLatin1String("savetotable")) {
    std::vector<std::string> lines;
    try {
      // Building the lines can throw when the curve does not suit the data; that case gets its own
      // message, other failures show their own text. An early return leaves the charts as they
      // are.
      lines = SpreadsheetModelLines(d, n);
    } catch (const ECurveFitError &) {
      ShowMessage(QString::fromUtf8(kCurveNotSuitable));
      return;
    } catch (const std::exception &e) {
      ShowMessage(QString::fromUtf8(e.what()));
      return;
    }
    if (lines.empty()) return;
    // The model goes to the data windows through the program's hand-off queue (the next data
    // window activated makes it a model column), not through a file in the working folder.
    IShellHost *host = ShellHost();
    if (!host || !host->HandOffModel(lines)) {
      ShowMessage(QString::fromUtf8(kModelNotHandedOff));
      return;
    }
  } else if (key == QLatin1String("memofont")) {
    QFont f = Memo1->font();
    if (PanelDialogs().Font && PanelDialogs().Font(this, f)) Memo1->setFont(f);
  } else if ((key == QLatin1String("axisxfont") || key == QLatin1String("axisyfont")) && chart) {
    using ox::chart::TScaleType;
    const bool x = key == QLatin1String("axisxfont");
    QFont f = chart->Model().Scale(x ? TScaleType::sctXB : TScaleType::sctYL).font;
    if (PanelDialogs().Font && PanelDialogs().Font(this, f))
      for (TSingleRchart *c : CurrentPanel->Charts()) {
        if (x) c->Model().Scale(TScaleType::sctXB).font = f;
        else c->Model().Scale(TScaleType::sctYL).font = c->Model().Scale(TScaleType::sctYR).font = f;
      }
  } else if ((key == QLatin1String("plotcolor") || key == QLatin1String("plotframecolor") ||
              key == QLatin1String("plotgridcolor")) &&
             chart) {
    auto &m = chart->Model();
    // The dialog opens with the colour now in use: the background and grid colours come from the
    // current chart, the frame colour from the panel's data. Cancelling returns before anything is
    // changed.
    const QColor initial = key == QLatin1String("plotcolor")        ? m.chartColor
                           : key == QLatin1String("plotframecolor") ? d.FrameColor
                                                                    : m.gridColor;
    const QColor c = PanelDialogs().Colour ? PanelDialogs().Colour(this, initial) : QColor();
    if (!c.isValid()) return;
    if (key == QLatin1String("plotcolor")) d.BackColor = c;
    if (key == QLatin1String("plotframecolor")) d.FrameColor = c;
    for (TSingleRchart *ch : CurrentPanel->Charts()) {
      if (key == QLatin1String("plotcolor")) ch->Model().chartColor = c;
      else if (key == QLatin1String("plotgridcolor")) ch->Model().gridColor = c;
    }
  } else if (key == QLatin1String("linconnected") || key == QLatin1String("lindisconnected")) {
    const QString v = key == QLatin1String("linconnected") ? kShown : kHidden;
    // Sets the connecting line of every series at once. The settings list is changed alongside,
    // with keys counted from 1, because setting the data alone would leave the old words on
    // screen.
    for (size_t i = 0; i < d.Series.size(); ++i) {
      d.Series[i].LineVisible = v;
      PTV2->List().SetParameter(QStringLiteral("lvis") + QString::number(i + 1), v);
    }
    PTV2->Refresh();
  }
  RestartResizeTimer();
}

void TInterpol::FollowSettingSeries(int n) {
  if (!CurrentPanel || n < 1 || n > static_cast<int>(CurrentPanel->Data.Series.size())) return;
  const TDrawPanelData &d = CurrentPanel->Data;
  const TSeriesProps &s = d.SeriesAt(n);
  const int type = FindCurveFitType(s.CurveTypeName.toStdString());
  // Setting the range or the value below emits valueChanged. Going from degree 4 to a spline, for
  // example, the range 0..1 clamps the field to 1 for a moment; with this flag up
  // SettingEditChange ignores such values and does not store them.
  settingFollows_ = true;
  if (type == ctPolynomial) {
    SettingLabel->setText(QStringLiteral("Степен на полинома (") + d.SeriesName(n) + QStringLiteral(") :"));
    SettingSeries = n;
    SettingEdit->setDecimals(0);
    SettingEdit->setSingleStep(1);
    // The upper end is the row count, one more than the highest degree SettingEditChange accepts,
    // and it is kept at 1 or more so that the range stays valid for a panel without rows.
    SettingEdit->setRange(1, std::max(1, d.RowCount));
    SettingEdit->setValue(s.PolynomialDegree);
    SettingLabel->show();
    SettingEdit->show();
  } else if (type == ctSpline) {
    SettingLabel->setText(QStringLiteral("Степен на осредняване (") + d.SeriesName(n) + QStringLiteral(") :"));
    SettingSeries = n;
    SettingEdit->setDecimals(2);
    SettingEdit->setSingleStep(0.1);
    SettingEdit->setRange(0, 1);
    SettingEdit->setValue(s.SmoothingValue);
    SettingLabel->show();
    SettingEdit->show();
  } else {
    SettingLabel->hide();
    SettingEdit->hide();
  }
  settingFollows_ = false;
}

void TInterpol::SettingEditChange() {
  if (settingFollows_ || !CurrentPanel || SettingSeries < 1 ||
      SettingSeries > static_cast<int>(CurrentPanel->Data.Series.size()))
    return;
  TDrawPanelData &d = CurrentPanel->Data;
  TSeriesProps &s = d.SeriesAt(SettingSeries);
  const int type = FindCurveFitType(s.CurveTypeName.toStdString());
  if (type == ctPolynomial) {
    const int v = static_cast<int>(std::lround(SettingEdit->value()));
    // The degree has to stay below the number of points. With 5 rows, 4 is stored as it is, while
    // 5 becomes 4 and is written back into the field. With a single row the degree stays at 1. The
    // blocker keeps the correction from calling this method again.
    if (v < d.RowCount) s.PolynomialDegree = v;
    else {
      s.PolynomialDegree = std::max(1, d.RowCount - 1);
      QSignalBlocker block(SettingEdit);
      SettingEdit->setValue(s.PolynomialDegree);
    }
  } else if (type == ctSpline) {
    s.SmoothingValue = SettingEdit->value();
  }
  RestartResizeTimer();
}

void TInterpol::apicpiClick() {
  if (!CurrentPanel) return;
  if (apicpi->isChecked())
    for (TSeriesProps &s : CurrentPanel->Data.Series) s.PredictionAlpha = s.ConfidenceAlpha;
  RestartResizeTimer();
}

// ---- Mouse and text labels -------------------------------------------------------------------

void TInterpol::RChart1MouseDown(TSingleRchart *, Qt::MouseButton, QPoint at) { PressPosition = at; }

void TInterpol::RChart1MouseUp(TSingleRchart *chart, Qt::MouseButton button, QPoint at) {
  auto *panel = chart ? qobject_cast<TOrvexDrawPanel *>(chart->parentWidget()) : nullptr;
  // A release at the very point of the press counts as a click; after a drag the selection stays
  // as it was. Clicking the panel that is already current deselects it.
  if (button == Qt::LeftButton && at == PressPosition && panel) {
    SelectPanel(panel == CurrentPanel ? nullptr : panel);
  }
  // The clicked chart becomes the target of label and colour changes, provided its panel is the
  // current one; a right click on another panel does not select that panel.
  if (CurrentPanel && panel == CurrentPanel) CurrentPanel->CurrentChart = chart;
  ObjectsCombo->setCurrentIndex(0);
  ObjectsComboChange();
  UpdateVisibility();
  // The rest serves the right button: it opens the settings of what lies under the pointer, a text
  // label or a plotted item, depending on the mouse mode.
  if (button != Qt::RightButton || !CurrentPanel || !chart) return;
  auto &m = chart->Model();
  double x = 0, y = 0;
  if (!m.PixelToData(1, at.x(), at.y(), x, y)) return;
  if (CurrentPanel->Data.MouseAction == TMouseAction::maDragLabel) {
    const int n = NearestTextLabel(m, x, y);
    if (n > 0) {
      AddTextButton->hide();
      GroupBox5->show();
      Memo2->setPlainText(m.TextLabel(n).caption);
      Memo2->setFont(m.TextLabel(n).font);
      // From here on the editor works on this label instead of a free one, until
      // AddTextButtonSecondClick sets the number back to -1.
      CurrentLabel = n;
      AdvPageControl1->setCurrentWidget(AdvTabSheet1);
      FillPLB1();
    }
    return;
  }
  const int item = m.NearestItem(QPointF(at), -1);
  if (item < 0) return;
  // The plotted item is turned into the text of its settings entry and looked up in the list. An
  // item without an entry is passed over, and the page stays where it was.
  const int index = ObjectsCombo->findText(ObjectOfItem(m.Item(item), CurrentPanel->Data));
  if (index < 0) return;
  ObjectsCombo->setCurrentIndex(index);
  ObjectsComboChange();
  AdvPageControl1->setCurrentWidget(AdvTabSheet6);
}

void TInterpol::RChart1MouseMoveInChart(bool inChart, double x, double y) {
  if (inChart) StatusPanel0->setText(PointerText(x, y));
  else StatusPanel0->clear();
}

void TInterpol::RadioGroup1Click(int index) {
  // The button is set here as well because the method is also called from code, after a new label
  // is placed, and the radio group then has to show the mode that took effect.
  if (index >= 0 && index < static_cast<int>(RadioGroup1.size())) RadioGroup1[static_cast<size_t>(index)]->setChecked(true);
  if (!CurrentPanel) return;
  CurrentPanel->Data.MouseAction = MouseActionOfItem(index);
  SetPanelsMouseAction(AdvTabSheet3);
}

TSingleRchart *TInterpol::LabelChart() const { return CurrentPanel ? CurrentPanel->CurrentChart.data() : nullptr; }

int TInterpol::TargetLabel() const {
  // A chosen label has priority; otherwise the first free one is used. The result 0 means that
  // there is no chart or no free label, and callers test for it before using the number.
  if (CurrentLabel > 0) return CurrentLabel;
  TSingleRchart *c = LabelChart();
  return c ? FirstFreeTextLabel(c->Model()) : 0;
}

void TInterpol::AddTextButtonClick() {
  // A value of -1 stands for a new text, so the editor opens with default settings and its changes
  // go to the first free label.
  CurrentLabel = -1;
  FillPLB1();
}

void TInterpol::FillPLB1() {
  if (!CurrentPanel) return;
  GroupBox5->show();
  AddTextButton->hide();
  GroupBox4->hide();
  GroupBox1->hide();
  QString mode = QStringLiteral("с рамка"), back = QStringLiteral("прозрачен");
  // An existing label shows its own frame and background words; for a new one the defaults above
  // stay, framed and transparent.
  if (TSingleRchart *c = LabelChart(); c && CurrentLabel > 0) {
    const ox::chart::TTextLabel &l = c->Model().TextLabel(CurrentLabel);
    mode = kLabelModes[LabelModeIndex(l.mode)];
    back = l.transparent ? QStringLiteral("прозрачен") : QStringLiteral("плътен");
  }
  ox::chart::TParamList &list = PLB1->List();
  list.Clear();
  list.AddLine(QStringLiteral("Шрифт <A href=\"labelfont\">изберете</A>"));
  // The choices of the menu are the words of kLabelModes joined with "|". The chosen word comes
  // back as text and is looked up in the same list, so the two cannot drift apart.
  list.AddLine(QStringLiteral("Рамка <A href=\"labelmode\" class=\"MENU\" props=\"") + kLabelModes.join(QLatin1Char('|')) +
               QStringLiteral("\">") + mode + QStringLiteral("</A>"));
  list.AddLine(QStringLiteral("Цвят на рамката <A href=\"labelframecolor\">изберете</A>"));
  list.AddLine(QStringLiteral("Фон <A href=\"labelbckgmode\" class=\"TOGGLE\" props=\"плътен|прозрачен\">") + back +
               QStringLiteral("</A>"));
  list.AddLine(QStringLiteral("Цвят на фона <A href=\"labelbckgcolor\">изберете</A>"));
  PLB1->Refresh();
}

void TInterpol::AddTextButtonSecondClick() {
  // The normal groups come back before the chart is looked for, so the label editor closes even
  // when no chart is current.
  GroupBox5->hide();
  AddTextButton->show();
  GroupBox4->show();
  GroupBox1->show();
  TSingleRchart *chart = LabelChart();
  if (!chart) return;
  auto &m = chart->Model();
  const QString text = Memo2->toPlainText();
  // An empty text removes the label being edited by hiding it and clearing its caption. If no
  // label was being edited, the editor just closes.
  if (text.isEmpty()) {
    if (CurrentLabel > 0) {
      m.TextLabel(CurrentLabel).visible = false;
      m.TextLabel(CurrentLabel).caption.clear();
    }
    CurrentLabel = -1;
    chart->Changed();
    return;
  }
  int n = CurrentLabel;
  if (n <= 0) {
    n = FirstFreeTextLabel(m);
    if (n == 0) {
      ShowMessage(QStringLiteral("Максималният брой надписи е достигнат"));
      return;
    }
    ox::chart::TTextLabel &l = m.TextLabel(n);
    // A new label is placed in the middle of both axes: with X from 0 to 10 and Y from 20 to 40 it
    // stands at (5, 30). The mouse is then switched to moving texts, so it can be dragged into
    // place at once.
    l.x = (m.ScaleLow(ox::chart::TScaleType::sctXB) + m.ScaleHigh(ox::chart::TScaleType::sctXB)) / 2;
    l.y = (m.ScaleLow(ox::chart::TScaleType::sctYL) + m.ScaleHigh(ox::chart::TScaleType::sctYL)) / 2;
    RadioGroup1Click(2);
  }
  ox::chart::TTextLabel &l = m.TextLabel(n);
  l.caption = text;
  l.font = Memo2->font();
  l.visible = true;
  CurrentLabel = -1;
  chart->Changed();
}

void TInterpol::DeleteLabelClick() {
  // Deleting goes through the path for an empty text, which hides the label and restores the page.
  Memo2->clear();
  AddTextButtonSecondClick();
}

// ---- Output ----------------------------------------------------------------------------------

void TInterpol::CopyTimerTimer() { OutputPageRect(TPageOutput::Copy, CopyTimer, PageControl2, {5, 21, 8, 8}); }
void TInterpol::SaveTimerTimer() { OutputPageRect(TPageOutput::Save, SaveTimer, PageControl2, {5, 21, 8, 8}); }
void TInterpol::PrintTimerTimer() { OutputPageRect(TPageOutput::Print, PrintTimer, PageControl2, {5, 21, 8, 8}); }

void TInterpol::SavetotextfileClick() {
  const QString name = ChooseSaveFile(QStringLiteral("Запиши"), QStringLiteral("Всички файлове (*.*)"), QStringLiteral("txt"));
  if (name.isEmpty()) return;
  // Saves the text as the report window shows it, split into lines, and not ReportLines, so what
  // is on screen is what reaches the file.
  if (!SaveReportLines(name, Memo1->toPlainText().split(QLatin1Char('\n')))) ShowMessage(WriteErrorMessage());
}

void TInterpol::N16Click() {
  Memo1->setFocus();
  QPrinter printer;
  printer.setDocName(QStringLiteral("Info"));
  // Without a printer dialog, or when it is cancelled, nothing is printed.
  if (!PanelDialogs().Printer || !PanelDialogs().Printer(this, printer)) return;
  Memo1->print(&printer);
}

void TInterpol::FormActivate() {
  // The page buttons are tied to this window's timers on each activation, so they act on the
  // window now in front. The setting choices are built again at the same time.
  BindPageButtons(this, SaveTimer, PrintTimer, CopyTimer);
  Choices = BuildSettingChoices();
  SettingSeries = 1;
  TVariantListWindow::FormActivate();
}

void TInterpol::resizeEvent(QResizeEvent *event) {
  TVariantListWindow::resizeEvent(event);
  if (width() < 350 || height() < 350) {
    // Keeps each side at 350 or more: 300 x 500 becomes 350 x 500. The resize brings another
    // event, which does the layout, hence the return here.
    resize(std::max(350, width()), std::max(350, height()));
    return;
  }
  LayoutDrawPanel(AdvTabSheet3, ChartColumnsOf(Edit10));
  RestartResizeTimer();
}
