/*
 * Builds and runs the window that draws one table column as a probability plot or a run chart.
 * Start copies the column, group keys and attribute levels into arrays. From then on
 * Stratification does each redraw: ExtractData filters, transforms and places the points into
 * Placed, then Scatter passes them to the drawing code through PlotRequest. The menus write pens,
 * fonts and markers straight into PlotRequest, while check boxes and spin box are read anew at
 * each redraw. BoxCox reaches the window through callbacks, and the output commands redraw before
 * they use the picture.
 */
#include "normplot.h"

#include "ImageFile.h"
#include "Canvas.h"
#include "datatable.h"
#include "SysUtils.h"
#include "balloonche.h"
#include "boxcoxsearch.h"
#include "formcontrols.h"
#include "formdialogs.h"
#include "histstat.h"
#include "moments.h"
#include "msgbox.h"
#include "outil.h"
#include "oxmat.h"
#include "shellhost.h"
#include "TextBoxes.h"
#include "StdText.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

using ox::form::MakeButton;
using ox::form::MakeCheck;
using ox::form::MakeEdit;

namespace {

using vcl::S;
using vcl::Q;
// Start compares the window title with this text exactly, so the caption must be set before Start
// is called.
const QString kTimeSeries = QStringLiteral("Времеви ред");
// The pattern limits the characters, not the form: both decimal separators pass, but so do an
// empty text and "--1". Code that reads these boxes must still cope with text that is not a
// number.
const QString kNumberKeys = QStringLiteral("[-+.,0-9]*");

}  // namespace

TPlotImage::TPlotImage(QWidget *parent) : QWidget(parent) {}

// The picture is drawn unscaled from the top left corner, because Stratification has already sized
// it to the control. The white fill covers what the picture does not reach, for instance before
// the first drawing, when Picture is still a null image.
void TPlotImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, Picture);
}

void TPlotImage::mouseDoubleClickEvent(QMouseEvent *) {
  if (OnDoubleClick) OnDoubleClick();
}

TNormalPlot::TNormalPlot(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Нормални и полунормални диаграми")) {
  setObjectName(QStringLiteral("normpl"));
  HelpPageName = QStringLiteral("normalplots.htm");
  ChooseSaveFile = [this] {
    return ox::form::AskSaveFile(this, QStringLiteral("Save chart as bitmap"), QStringLiteral("BMP files (*.bmp)"),
                                 QStringLiteral("bmp"));
  };
  ChoosePrinter = [this](QPrinter &printer) { return ox::form::AskPrinter(this, printer); };
  ChooseColor = [this](const QColor &initial) { return ox::form::AskColor(this, initial); };
  ChooseFont = [this](QFont &font) { return ox::form::AskFont(this, font); };
  // The controls must exist before the window gets its size, since resizeEvent lays them out
  // through their pointers.
  BuildControls();
  resize(820, 560);
}

void TNormalPlot::BuildControls() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  Image1 = new TPlotImage(TabSheet1);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The pop-up needs no refresh here: FillInfo puts the current text into it at each extraction.
  Image1->OnDoubleClick = [] {
    if (Balloon) Balloon->show();
  };
  Image1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The request arrives in the image's own coordinates, while popup expects screen coordinates.
  // PopupMenu1 is created further down, which works because the lambda reads the pointer only when
  // the user asks for the menu.
  connect(Image1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu1->popup(Image1->mapToGlobal(p)); });
  PageControl1->addTab(TabSheet1, QStringLiteral("Обща"));

  TreeLabel = new QLabel(QStringLiteral("Признаци"), this);
  TreeLabel->setObjectName(QStringLiteral("TreeLabel"));
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->header()->hide();
  // itemChanged also fires when code sets a check mark, so filling the tree in Start runs this
  // handler too. TreeView1Click therefore redraws only once Ready is set.
  connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) { TreeView1Click(item); });

  // Probability-plot panel.
  GroupBox2 = new QGroupBox(this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  auto *g = new QGridLayout(GroupBox2);
  ComboBox2 = new QComboBox(GroupBox2);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->addItems({QStringLiteral("вероятност"), QStringLiteral("нормално разпределение")});
  NormScale = MakeCheck(GroupBox2, "NormScale", QStringLiteral("Нормална скала"), true);
  Grid = MakeCheck(GroupBox2, "Grid", QStringLiteral("Мрежа"), true);
  ObservNumber = MakeCheck(GroupBox2, "ObservNumber", QStringLiteral("Номер на наблюдение"), true);
  BoxCoxCheckBox = MakeCheck(GroupBox2, "BoxCoxCheckBox", QStringLiteral("Box-Cox"), false);
  BoxCoxBox = new QGroupBox(QStringLiteral("Box-Cox"), GroupBox2);
  BoxCoxBox->setObjectName(QStringLiteral("BoxCoxBox"));
  BoxCoxBox->setVisible(false);
  auto *b = new QGridLayout(BoxCoxBox);
  LambdaEdit = MakeEdit(BoxCoxBox, "LambdaEdit", QStringLiteral("1"), kNumberKeys);
  AutoButton = MakeButton(BoxCoxBox, "AutoButton", QStringLiteral("Auto"));
  BCoffsetedit = MakeEdit(BoxCoxBox, "BCoffsetedit", QStringLiteral("0,000000"), kNumberKeys);
  BCoffsetedit->setToolTip(QStringLiteral("Ако има отрицателни данни, те могат да се изместят с минималната им стойност."));
  ToTableButton = MakeButton(BoxCoxBox, "ToTableButton", QStringLiteral("-> в таблицата"));
  LamCalcEdit = MakeEdit(BoxCoxBox, "LamCalcEdit", QStringLiteral("0,000000"), kNumberKeys);
  LamCalcResEdit = MakeEdit(BoxCoxBox, "LamCalcResEdit", QStringLiteral("0,000000"), kNumberKeys);
  b->addWidget(new QLabel(QStringLiteral("Ламбда"), BoxCoxBox), 0, 0);
  b->addWidget(LambdaEdit, 0, 1);
  b->addWidget(AutoButton, 0, 2);
  b->addWidget(new QLabel(QStringLiteral("Изместване"), BoxCoxBox), 1, 0);
  b->addWidget(BCoffsetedit, 1, 1);
  b->addWidget(ToTableButton, 1, 2);
  b->addWidget(new QLabel(QStringLiteral("Box-Cox Калкулатор"), BoxCoxBox), 2, 0, 1, 3);
  b->addWidget(new QLabel(QStringLiteral("Число"), BoxCoxBox), 3, 0);
  b->addWidget(LamCalcEdit, 3, 1);
  b->addWidget(new QLabel(QStringLiteral("Трансформ"), BoxCoxBox), 4, 0);
  b->addWidget(LamCalcResEdit, 4, 1);
  g->addWidget(ComboBox2, 0, 0);
  g->addWidget(NormScale, 1, 0);
  g->addWidget(Grid, 2, 0);
  g->addWidget(ObservNumber, 3, 0);
  g->addWidget(BoxCoxCheckBox, 4, 0);
  g->addWidget(BoxCoxBox, 5, 0);

  // Time-series panel.
  TimeSerGB = new QGroupBox(this);
  TimeSerGB->setObjectName(QStringLiteral("TimeSerGB"));
  auto *t = new QGridLayout(TimeSerGB);
  Grid1 = MakeCheck(TimeSerGB, "Grid1", QStringLiteral("Мрежа"), true);
  ShowSeries = MakeCheck(TimeSerGB, "ShowSeries", QStringLiteral("Покажи серии"), true);
  ShowSeriesCount = MakeCheck(TimeSerGB, "ShowSeriesCount", QStringLiteral("Брой набл. в сериите"), false);
  InGroupsof = MakeCheck(TimeSerGB, "InGroupsof", QStringLiteral("в групи по"), false);
  AdvSpinEdit1 = new QSpinBox(TimeSerGB);
  AdvSpinEdit1->setObjectName(QStringLiteral("AdvSpinEdit1"));
  // The range stays at the single value 2 until Start knows the number of points and raises the
  // maximum.
  AdvSpinEdit1->setMinimum(2);
  AdvSpinEdit1->setMaximum(2);
  AdvSpinEdit1->setValue(2);
  t->addWidget(Grid1, 0, 0, 1, 2);
  t->addWidget(ShowSeries, 1, 0, 1, 2);
  t->addWidget(ShowSeriesCount, 2, 0, 1, 2);
  t->addWidget(InGroupsof, 3, 0);
  t->addWidget(AdvSpinEdit1, 3, 1);
  TimeSerGB->hide();

  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

  // Handlers: every option ends with a redraw.
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
  for (QCheckBox *c : {NormScale, Grid, ObservNumber})
    connect(c, &QCheckBox::clicked, this, [this] { Stratification(); });
  // Scatter reads only Grid for the grid lines, so the time-series box is copied into it before
  // the redraw. setChecked does not emit clicked, hence the copy causes no second redraw through
  // Grid's own handler.
  for (QCheckBox *c : {Grid1, ShowSeries, ShowSeriesCount, InGroupsof})
    connect(c, &QCheckBox::clicked, this, [this] {
      Grid->setChecked(Grid1->isChecked());
      Stratification();
    });
  connect(AdvSpinEdit1, &QSpinBox::valueChanged, this, [this] { Stratification(); });
  connect(BoxCoxCheckBox, &QCheckBox::clicked, this, [this] { BoxCoxCheckBoxClick(); });

  // The controller is created after the four edit boxes it is given. The callbacks below look up
  // the window's state when they are called, so they reflect the latest extraction and drawing.
  BoxCox = new TBoxCoxController(this, Lambda, Shift, LambdaEdit, BCoffsetedit, LamCalcEdit, LamCalcResEdit);
  BoxCox->Redraw = [this] { Stratification(); };
  // With the transform the p-value holds even where the transformed values round to too few
  // distinct numbers for a plot.
  BoxCox->CurrentP = [this] {
    if (BoxCoxApplied) return BoxCoxP;
    return PlotRequest.Status < 0 ? MissingValue : PlotRequest.ADProbability;
  };
  BoxCox->HasData = [this] { return Placed.PointCount >= 2 && PlotRequest.Status >= 0; };
  BoxCox->DataMax = [this] { return DataMax; };
  // Stricter than HasData: a lambda that drops even one value does not count as drawable, although
  // the remaining points could still form a plot.
  BoxCox->Drawable = [this] { return BoxCoxDropped == 0 && Placed.PointCount >= 2 && PlotRequest.Status >= 0; };
  // textEdited reports typing only, not setText. The two calculator boxes can thus fill each
  // other, and code can write a new lambda, without starting a chain of handlers. The shift waits
  // for editingFinished, so a half-typed number is not applied.
  connect(LambdaEdit, &QLineEdit::textEdited, this, [this] { BoxCox->LambdaEdited(); });
  connect(BCoffsetedit, &QLineEdit::editingFinished, this, [this] { BoxCox->ShiftEdited(); });
  connect(LamCalcEdit, &QLineEdit::textEdited, this, [this] { BoxCox->CalcForward(); });
  connect(LamCalcResEdit, &QLineEdit::textEdited, this, [this] { BoxCox->CalcInverse(); });
  connect(AutoButton, &QPushButton::clicked, this, [this] { BoxCox->Search(); });
  connect(ToTableButton, &QPushButton::clicked, this, [this] { ToTableButtonClick(); });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  AddLookCommands(PopupMenu1, "S");
  QMenu *chart = AddMenu(QStringLiteral("&Диаграма"));
  chart->setObjectName(QStringLiteral("ChartMenu"));
  AddLookCommands(chart, "C");
  // The File menu: the chart's copy, save and print before the printer set-up, then the one
  // close item and the exit last.
  QAction *close = nullptr, *printSetup = nullptr, *exit = nullptr;
  // The inherited File menu is searched by object name, since the captions are replaced just
  // below. The three items are used without a further test, so the base window has to keep
  // supplying them under these names.
  for (QAction *a : FileMenu->actions()) {
    if (a->objectName() == QLatin1String("CloseItem")) close = a;
    if (a->objectName() == QLatin1String("PrintSetup1")) printSetup = a;
    if (a->objectName() == QLatin1String("FileExitItem")) exit = a;
  }
  close->setText(QStringLiteral("&Затвори диаграмата"));
  printSetup->setText(QStringLiteral("Настpойка на принтера ..."));
  exit->setText(QStringLiteral("Изход от Orvexia"));
  PlaceCloseBeforeExit();
  // Each new item goes directly before the printer set-up, so the order of the calls below is the
  // order in the menu: copy, save, print, then the set-up.
  auto item = [this, printSetup](const QString &text, const char *name, void (TNormalPlot::*handler)()) {
    auto *a = new QAction(text, FileMenu);
    a->setObjectName(QString::fromLatin1(name));
    FileMenu->insertAction(printSetup, a);
    connect(a, &QAction::triggered, this, handler);
  };
  item(QStringLiteral("&Копирай в клипборда"), "Copy1", &TNormalPlot::Copy1Click);
  item(QStringLiteral("&Запиши диаграмата във файл"), "SaveasBitmap1", &TNormalPlot::SaveasBitmap1Click);
  item(QStringLiteral("&Отпечати диаграмата"), "Print1", &TNormalPlot::Print1Click);
}

// The dialog opens with the colour last picked for any element, not with the target's present
// colour. Without a ChooseColor function the result is an invalid colour, which counts as
// cancelled.
bool TNormalPlot::PickColor(QColor &target) {
  const QColor c = ChooseColor ? ChooseColor(lastColor_) : QColor();
  if (!c.isValid()) return false;  // cancelled: nothing changes
  lastColor_ = c;
  target = c;
  return true;
}

void TNormalPlot::PickPenColor(QPen &pen) {
  QColor c = pen.color();
  if (!PickColor(c)) return;
  pen.setColor(c);
  Stratification();
}

// The width never falls below 1: at width 1 a step of -1 gives 0 and is raised back to 1. In Qt a
// pen of width 0 is a cosmetic pen, which ignores scaling.
void TNormalPlot::ChangePenWidth(QPen &pen, int delta) {
  pen.setWidth(std::max(1, pen.width() + delta));
  Stratification();
}

// The dialog works on a copy, so a cancelled choice leaves the target as it was even if the dialog
// changed the font it was given.
void TNormalPlot::PickFont(QFont &target) {
  QFont f = target;
  if (ChooseFont && ChooseFont(f)) {
    target = f;
    Stratification();
  }
}

// Called once for the pop-up menu and once for the menu bar, with a different symbolPrefix so that
// the marker items can be told apart. The handlers keep a reference to PlotRequest, a member that
// lives as long as the window. Choices made here last because Scatter refills the data and option
// fields of that record but does not assign its pens, brush, fonts or marker.
void TNormalPlot::AddLookCommands(QMenu *menu, const char *symbolPrefix) {
  TNormPlotRecord &r = PlotRequest;
  const auto item = [this](QMenu *m, const QString &text, auto handler) {
    connect(m->addAction(text), &QAction::triggered, this, handler);
  };
  QMenu *data = menu->addMenu(QStringLiteral("Данни"));
  item(data, QStringLiteral("Очертания"), [this, &r] { PickPenColor(r.PointPen); });
  item(data, QStringLiteral("Запълване"), [this, &r] {
    if (PickColor(r.PointBrush)) Stratification();
  });
  item(data, QStringLiteral("Текст"), [this, &r] { PickFont(r.NumberFont); });
  item(data, QStringLiteral("Увеличи дебелина"), [this, &r] { ChangePenWidth(r.PointPen, 1); });
  item(data, QStringLiteral("Намали дебелина"), [this, &r] { ChangePenWidth(r.PointPen, -1); });
  item(data, QStringLiteral("Увеличи размера на точката"), [this, &r] {
    r.MarkerSize += 2;
    Stratification();
  });
  item(data, QStringLiteral("Намали размера на точката"), [this, &r] {
    // The size moves in steps of 2 and is reduced only above 4, so 6 becomes 4 and 4 stays 4.
    if (r.MarkerSize > 4) r.MarkerSize -= 2;
    Stratification();
  });
  data->addSeparator();
  // The group makes the five symbols exclusive within this one menu only; the other menu has its
  // own group and is brought into line by the handler below.
  auto *symbols = new QActionGroup(menu);
  const char *const names[5] = {"Кръг", "Триъгълник нагоре", "Квадрат", "Триъгълник надолу", "Звезда"};
  for (int k = 1; k <= 5; ++k) {
    QAction *a = data->addAction(QString::fromUtf8(names[k - 1]));
    // Marker numbers start at 1 and the names array at 0: marker 3 takes names[2] and becomes "S3"
    // or "C3". The handler finds its counterpart by this name.
    a->setObjectName(QString::fromLatin1(symbolPrefix) + QString::number(k));
    a->setCheckable(true);
    a->setChecked(k == r.MarkerType);
    symbols->addAction(a);
    connect(a, &QAction::triggered, this, [this, k, &r] {
      r.MarkerType = k;
      // The namesake in the other menu follows.
      for (const char *prefix : {"S", "C"})
        for (QAction *other : findChildren<QAction *>(QString::fromLatin1(prefix) + QString::number(k))) other->setChecked(true);
      Stratification();
    });
  }
  QMenu *axes = menu->addMenu(QStringLiteral("Оси"));
  item(axes, QStringLiteral("Цвят"), [this, &r] { PickPenColor(r.AxesPen); });
  item(axes, QStringLiteral("Шрифт на числата"), [this, &r] { PickFont(r.TickFont); });
  item(axes, QStringLiteral("Шрифт на имената"), [this, &r] { PickFont(r.AxisTitleFont); });
  item(axes, QStringLiteral("Увеличи дебелина"), [this, &r] { ChangePenWidth(r.AxesPen, 1); });
  item(axes, QStringLiteral("Намали дебелина"), [this, &r] { ChangePenWidth(r.AxesPen, -1); });
  QMenu *line = menu->addMenu(QStringLiteral("Централна линия"));
  item(line, QStringLiteral("Цвят"), [this, &r] { PickPenColor(r.LinePen); });
  item(line, QStringLiteral("Увеличи дебелина"), [this, &r] { ChangePenWidth(r.LinePen, 1); });
  item(line, QStringLiteral("Намали дебелина"), [this, &r] { ChangePenWidth(r.LinePen, -1); });
  item(menu, QStringLiteral("Заглавие"), [this, &r] { PickFont(r.TitleFont); });
  menu->addSeparator();
  item(menu, QStringLiteral("Копирай в клипборда"), [this] { Copy1Click(); });
  item(menu, QStringLiteral("Запиши диаграмата във файл"), [this] { SaveasBitmap1Click(); });
  item(menu, QStringLiteral("Отпечати диаграмата"), [this] { Print1Click(); });
}

// ---- Start and data ------------------------------------------------------------------------------

void TNormalPlot::Start() {
  Shift = 0;
  Lambda = 1;
  IsTimeSeries = windowTitle() == kTimeSeries;
  if (IsTimeSeries) {
    {
      // Signals are blocked because the change of index would run ComboBox2Change, with its layout
      // and redraw, before the column has been read.
      const QSignalBlocker block(ComboBox2);
      ComboBox2->addItem(QStringLiteral("пореден номер"));
      ComboBox2->setCurrentIndex(2);
    }
    GroupBox2->hide();
    ObservNumber->setChecked(false);
    TimeSerGB->show();
  }
  // The launcher has checked the selection; a window given none stays empty.
  const auto column = [](const QVariantList &list, int i) { return i < list.size() ? list.at(i).toInt() : 0; };
  // Returning here leaves Ready false, so later resizes lay out the controls without trying to
  // draw.
  if (!AnalysisGrid || DataCount != 1) return;
  dataColumn_ = column(DataColumns, 1);
  subgroupColumn_ = SubgroupCount > 0 ? column(SubgroupColumns, 1) : 0;
  const auto valid = [this](int c) { return c >= 1 && c < AnalysisGrid->ColCount(); };
  if (!valid(dataColumn_) || (SubgroupCount > 0 && !valid(subgroupColumn_))) return;
  attributes_.clear();
  std::vector<int> levelCounts;
  for (int j = 1; j <= AttributeCount; ++j) {
    const int c = column(AttributeColumns, j);
    if (!valid(c)) return;
    attributes_.push_back(ReadAttributeLevels(*AnalysisGrid, c));
    levelCounts.push_back(static_cast<int>(attributes_.back().Levels.size()));
  }
  LevelFilter.Reset(levelCounts);
  // The data end at the first empty cell of the column. With rows 1 to 3 filled, row 4 empty and
  // row 5 filled, DataRowCount is 3 and row 5 is left to the count in belowBlank_.
  DataRowCount = 0;
  while (DataRowCount + 1 < AnalysisGrid->RowCount() && !AnalysisGrid->Cell(dataColumn_, DataRowCount + 1).empty())
    ++DataRowCount;
  belowBlank_ = CellsLeftBelow(dataColumn_, DataRowCount);
  rowValues_.resize(static_cast<size_t>(DataRowCount));
  rowKeys_.resize(static_cast<size_t>(DataRowCount));
  rowLevels_.assign(attributes_.size(), std::vector<int>(static_cast<size_t>(DataRowCount), 0));
  for (int r = 1; r <= DataRowCount; ++r) {
    // Redraws work from these copies, so values changed in the table after Start do not reach the
    // plot. Table rows start at 1 and the arrays at 0, hence r - 1 throughout.
    rowValues_[r - 1] = static_cast<double>(StrToFloatAny(AnalysisGrid->CellView(dataColumn_, r)));
    // Without a group column the row number serves as the key, which gives each row a key of its
    // own in table order.
    rowKeys_[r - 1] = subgroupColumn_ > 0 ? static_cast<double>(StrToFloatAny(AnalysisGrid->CellView(subgroupColumn_, r))) : r;
    for (size_t j = 0; j < attributes_.size(); ++j) rowLevels_[j][r - 1] = LevelOfCell(attributes_[j], AnalysisGrid->Cell(attributes_[j].Column, r));
  }
  CurrentSet = QStringLiteral("1");
  FillLevelTree(TreeView1, attributes_, [this](int a, int l) { return LevelFilter.Kept(1, a, l); });
  TreeView1->setVisible(!attributes_.empty());
  TreeLabel->setVisible(!attributes_.empty());
  if (SubgroupCount > 0) {
    InGroupsof->hide();
    AdvSpinEdit1->hide();
  }
  Ready = true;
  LayoutControls();
  Stratification();
  if (SubgroupCount == 0) {
    const QSignalBlocker block(AdvSpinEdit1);
    // The largest group size is half the points of the first drawing, so that two full groups
    // still fit: 30 points allow groups of up to 15. With 3 points the half is 1 and the floor of
    // 2 applies. Later changes in the level tree do not alter this limit.
    AdvSpinEdit1->setMaximum(std::max(2, Placed.PointCount / 2));
  }
}

void TNormalPlot::ExtractData() {
  // The old results are cleared before anything can return early, so that Scatter finds no points
  // and reports too few data instead of drawing the previous set.
  Placed = TNormPlotPoints();
  BoxCoxApplied = false;
  KeptRows.clear();
  KeptKeys.clear();
  leftOutRows_ = 0;
  if (DataRowCount < 1 || static_cast<int>(rowValues_.size()) < DataRowCount) {
    FillInfo();  // no rows: the information text still counts the cells below the empty one
    return;
  }
  // The starting values lie outside the expected data, so the first kept number replaces both. If
  // no row is kept they remain, which is why the Box-Cox step below also asks for a non-empty list
  // before it uses DataMin.
  DataMin = 1e304;
  DataMax = -1e304;
  const int set = CurrentSet.toInt();
  TNormPlotInput in;
  in.Values.reserve(static_cast<size_t>(DataRowCount));
  in.Keys.reserve(static_cast<size_t>(DataRowCount));
  KeptRows.reserve(static_cast<size_t>(DataRowCount));
  std::vector<int> levels(attributes_.size());
  for (int r = 1; r <= DataRowCount; ++r) {
    for (size_t j = 0; j < levels.size(); ++j) levels[j] = rowLevels_[j][r - 1];
    if (!LevelFilter.RowKept(set, levels)) continue;
    const double v = rowValues_[r - 1], key = rowKeys_[r - 1];
    // Cells that are not numbers (value or group) are set aside, never plotted; the information
    // text counts them.
    if (IsMissing(v) || IsMissing(key)) {
      ++leftOutRows_;
      continue;
    }
    in.Values.push_back(v);
    in.Keys.push_back(key);
    KeptRows.push_back(r);
    DataMin = std::min(DataMin, v);
    DataMax = std::max(DataMax, v);
  }
  BoxCoxDropped = 0;
  // isVisibleTo asks whether the box itself has been hidden, whatever the state of its parents.
  // The transform thus works even while the window is not yet on the screen, where isVisible would
  // say no.
  if (BoxCoxBox->isVisibleTo(GroupBox2) && !IsTimeSeries && !in.Values.empty()) {
    // DataMin covers only the rows kept by the level tree, so the shift is checked against the
    // values about to be transformed. If no usable shift results, the option is switched off and
    // the plain values are plotted.
    if (!BoxCox->EnsureShift(DataMin)) {
      BoxCoxCheckBox->setChecked(false);
      BoxCoxBox->setVisible(false);
      LayoutControls();
    } else {
      TNormPlotInput scaled;
      size_t k = 0;
      // The arrays are compacted in place: k never passes i, so no value is overwritten before it
      // is read. With four values of which the second has no transform, items 0, 2 and 3 move to
      // 0, 1 and 2, k ends at 3 and BoxCoxDropped is 1. The original value must be saved in scaled
      // before in.Values[k] is written, since k may equal i.
      for (size_t i = 0; i < in.Values.size(); ++i) {
        const double t = BoxCoxTransform(in.Values[i], Lambda, Shift);
        if (IsMissing(t)) continue;  // no power of this base: the row drops out
        scaled.Values.push_back(in.Values[i]);
        in.Values[k] = t;
        in.Keys[k] = in.Keys[i];
        KeptRows[k] = KeptRows[i];
        ++k;
      }
      BoxCoxDropped = static_cast<int>(in.Values.size() - k);
      in.Values.resize(k);
      in.Keys.resize(k);
      KeptRows.resize(k);
      // The normality test runs on numbers that keep the spread that the transformed values may
      // have rounded away (data far from 0 with a negative exponent), grouped as the points are.
      scaled.Values = BoxCoxScaledValues(scaled.Values, Lambda, Shift);
      scaled.Keys = in.Keys;
      scaled.HasSubgroups = SubgroupCount > 0;
      scaled.GroupSize = InGroupsof->isChecked() ? AdvSpinEdit1->value() : 0;
      const TNormPlotPoints scaledPoints = PlaceNormPlotPoints(scaled);
      // The test requires this output, but only the statistic and the p-value are kept. Scatter
      // hands those two to the drawing with NormalityGiven set.
      double adj = MissingValue;
      BoxCoxApplied = true;
      AndersonDarlingTest(scaledPoints.TimeOrder, BoxCoxA2, adj, BoxCoxP);
    }
    BCoffsetedit->setText(Q(vcl::FloatToStr(Shift)));
  }
  // Copied after the drop-outs are removed, so that KeptKeys[i] and KeptRows[i] describe the same
  // row. ToTableButtonClick depends on that match.
  KeptKeys = in.Keys;
  in.HasSubgroups = SubgroupCount > 0;
  in.GroupSize = InGroupsof->isChecked() ? AdvSpinEdit1->value() : 0;
  in.Choice = S(ComboBox2->currentText());
  in.NormalScale = NormScale->isChecked();
  in.ColumnName = ox::GetColumnProperty(dataColumn_, 1, *AnalysisGrid);
  Placed = PlaceNormPlotPoints(in);
  FillInfo();
}

void TNormalPlot::FillInfo() {
  const int set = CurrentSet.toInt();
  InfoLines = ox::form::LevelInfoHead(CurrentSet, attributes_, [this, set](int a, int l) { return LevelFilter.Kept(set, a, l); });
  QString left;
  if (AnalysisGrid && dataColumn_ >= 1) {
    // With a group column a row goes for its value or its group; without one, for its value.
    const std::string name = ox::GetColumnProperty(dataColumn_, 1, *AnalysisGrid);
    // The two functions take the counts in opposite order. Both counts have the same type, so the
    // compiler would not notice if they were exchanged.
    left = Q(SubgroupCount > 0 ? LeftOutRowsNotice(name, leftOutRows_, belowBlank_)
                               : LeftOutNotice(name, belowBlank_, leftOutRows_));
    if (!left.isEmpty()) InfoLines << left;
  }
  // What the plot left out is said under it as well, not only in the pop-up.
  StatusBar1->setText(left);
  StatusBar1->setToolTip(left);
  if (Balloon) Balloon->RE1->setPlainText(InfoLines.join(QLatin1Char('\n')));
}

void TNormalPlot::NotEnoughDataGr(QImage &image, int left, int top, int width, int height) {
  QPainter p(&image);
  // Clearing the rectangle matters when Scatter calls this after a failed drawing, as parts of the
  // plot may already be in the image.
  p.fillRect(left, top, width, height, Qt::white);
  p.setPen(Qt::black);
  p.setFont(QFont(QStringLiteral("Arial"), 10));
  const QString text = QStringLiteral("Недостатъчно данни");
  // Half the free width goes to the left of the text: in a rectangle 400 wide, a text 120 wide
  // starts 140 from the left edge.
  ox::chart::DrawChartText(p, QPointF(left + (width - p.fontMetrics().horizontalAdvance(text)) / 2, top + height / 2), text);
}

void TNormalPlot::Scatter(QImage &image, int left, int top, int width, int height) {
  TNormPlotRecord &r = PlotRequest;
  // Status and p-value are reset first, so that after an early return the BoxCox callbacks and
  // ToTableButtonClick do not take the previous drawing for the present one.
  r.Status = -1;
  r.ADProbability = MissingValue;
  if (Placed.PointCount < 1) return NotEnoughDataGr(image, left, top, width, height);
  r.VariableGroups = SubgroupCount > 0;
  r.PointCount = Placed.PointCount;
  r.Image = &image;
  r.Left = left;
  r.Top = top;
  r.Width = width;
  r.Height = height;
  // The record points into Placed and copies nothing here, so these pointers serve only until the
  // next ExtractData replaces the points. Each drawing sets them again.
  r.Points = &Placed.Points;
  r.Groups = &Placed.Groups;
  r.Data = {Placed.TimeOrder, TDataVector(Placed.TimeOrder.size(), 0.0)};
  r.NormalityGiven = BoxCoxApplied;
  r.NormalityA2 = BoxCoxA2;
  r.NormalityP = BoxCoxP;
  r.AxisTitles = {QString(), Q(Placed.AxisNames[1]), Q(Placed.AxisNames[2])};
  r.PointNumbers = &Placed.ObsNumbers;
  r.ChartNumber = CurrentSet;
  r.Mode = ComboBox2->currentText();
  r.ShowNumbers = ObservNumber->isChecked();
  r.ShowGrid = Grid->isChecked();
  r.NormalScale = NormScale->isChecked();
  r.ShowRuns = ShowSeries->isChecked();
  r.ShowRunLengths = ShowSeriesCount->isChecked();
  r.Grouped = InGroupsof->isChecked() && SubgroupCount == 0;
  r.GroupSizeText = AdvSpinEdit1->text();
  r.Highlight = false;
  DrawNormalPlot(r);
  if (r.Status < 0) NotEnoughDataGr(image, left, top, width, height);
}

void TNormalPlot::Stratification() {
  if (!AnalysisGrid || dataColumn_ < 1) return;
  TreeView1->setEnabled(!attributes_.empty());
  ExtractData();
  // At least 1 by 1 pixel, because an image without area is null in Qt and cannot be painted on.
  // Scatter then fills exactly the size of the control.
  Image1->Picture = ox::chart::SizeBitmapToControl(Image1->Picture, std::max(1, Image1->width()), std::max(1, Image1->height()));
  Scatter(Image1->Picture, 0, 0, Image1->Picture.width(), Image1->Picture.height());
  Image1->update();
}

void TNormalPlot::TreeView1Click(QTreeWidgetItem *item) {
  int attribute = 0, level = 0;
  // Items that do not stand for a level are ignored.
  if (!LevelOfNode(item, attribute, level)) return;
  LevelFilter.SetKept(CurrentSet.toInt(), attribute, level, item->checkState(0) == Qt::Checked);
  if (Ready) Stratification();
}

void TNormalPlot::ComboBox2Change() {
  // The normal scale is offered only for the first entry, the probability plot. Hiding the box
  // changes the height the panel needs, so the layout comes before the redraw, which takes its
  // picture size from the layout.
  NormScale->setVisible(ComboBox2->currentIndex() == 0);
  LayoutControls();
  Stratification();
}

void TNormalPlot::BoxCoxCheckBoxClick() {
  // ExtractData decides by the visibility of this box, not by the check mark, whether to
  // transform. It must be shown or hidden before LambdaEdited leads to a redraw.
  BoxCoxBox->setVisible(BoxCoxCheckBox->isChecked());
  LayoutControls();
  BoxCox->LambdaEdited();
  // A lambda text that is not a number leaves the drawing to the next redraw.
}

void TNormalPlot::ToTableButtonClick() {
  IShellHost *host = ShellHost();
  if (!host || !host->CurrentDataWindow()) return;
  if (Placed.PointCount < 1 || PlotRequest.Status < 0) {
    ShowMessage(QStringLiteral("Недостатъчно данни"));
    return;
  }
  // Writing back needs one point for each kept row. If 12 rows were averaged into 4 points, there
  // would be no single row to which a point belongs.
  if (Placed.Grouped || static_cast<int>(KeptRows.size()) != Placed.PointCount) {
    ShowMessage(QStringLiteral("Точките на диаграмата са средни на групи и не могат да се запишат на редовете, от които са "
                               "взети."));
    return;
  }
  // One value a group: the groups run in ascending order of their keys, the rows follow them.
  std::vector<size_t> order(KeptRows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Rows are matched to the points by group order, keys being compared by their whole part. Rows
  // 1, 2, 3 with keys 3, 1, 2 are reordered to 2, 3, 1, so that rows[i] belongs to
  // Placed.TimeOrder[i]. Without a group column the keys are the row numbers and the order does
  // not change.
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return std::trunc(KeptKeys[a]) < std::trunc(KeptKeys[b]); });
  std::vector<int> rows(order.size());
  for (size_t i = 0; i < order.size(); ++i) rows[i] = KeptRows[order[i]];
  BoxCox->WriteBack(Placed.TimeOrder, rows, DataRowCount);
}

// ---- Output and activation --------------------------------------------------------------------

void TNormalPlot::Copy1Click() {
  Stratification();
  QApplication::clipboard()->setImage(Image1->Picture);
}

void TNormalPlot::SaveasBitmap1Click() {
  Stratification();
  // An empty name means the dialog was cancelled, and then nothing is written and no message
  // appears.
  const QString name = ChooseSaveFile ? ChooseSaveFile() : QString();
  QString reason;
  if (!name.isEmpty() && !ox::chart::SaveImageFile(Image1->Picture, name, "BMP", reason))
    ShowMessage(WriteErrorMessage() + QLatin1Char('\n') + reason);
}

void TNormalPlot::Print1Click() {
  Stratification();
  QPrinter printer(QPrinter::HighResolution);
  if (!ChoosePrinter || !ChoosePrinter(printer)) return;
  // Declared after the printer so that it is destroyed before it; a painter must not outlive the
  // device it paints on.
  QPainter p;
  if (p.begin(&printer)) {
    ox::chart::StretchPrintPicture(p, Image1->Picture);
    p.end();
  }
}

void TNormalPlot::FormActivate() {
  if (IShellHost *host = ShellHost()) {
    // All buttons are cleared before the three are bound, so that none keeps a command of the
    // window that was active before. In the reverse order the new bindings would be disabled
    // again.
    host->DisableAllButtons();
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши диаграмата"), this, [this] { SaveasBitmap1Click(); });
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати диаграмата"), this, [this] { Print1Click(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай диаграмата в клипборда"), this, [this] { Copy1Click(); });
  }
  TVariantListWindow::FormActivate();
}

// The layout runs first because Stratification sizes the picture to Image1. Resizes can arrive
// before Start has read any data, hence the test of Ready.
void TNormalPlot::resizeEvent(QResizeEvent *event) {
  TVariantListWindow::resizeEvent(event);
  LayoutControls();
  if (Ready) Stratification();
}

void TNormalPlot::LayoutControls() {
  // Below 350 by 350 the controls are laid out as if the window had that size, so they are cut off
  // at the edge instead of being squeezed together.
  const int w = std::max(width(), 350), h = std::max(height(), 350);
  const int statusHeight = 20;
  QWidget *panel = IsTimeSeries ? static_cast<QWidget *>(TimeSerGB) : GroupBox2;
  // Activating the layout brings the size hint up to date after a control such as BoxCoxBox has
  // been shown or hidden.
  if (panel->layout()) panel->layout()->activate();
  const QSize ps = panel->sizeHint().expandedTo(QSize(200, 0));
  // The panel sits at the bottom right, directly above the status line. In a window of 820 by 560
  // with a panel of 200 by 180, it starts at (615, 360) and ends at 540, where the status line
  // begins. The plot page gets 610 by 533, and the tree runs from 20 to 355, leaving a gap of 5
  // above the panel.
  panel->setGeometry(w - ps.width() - 5, h - ps.height() - 20, ps.width(), ps.height());
  const int pw = std::max(1, w - ps.width() - 10), ph = std::max(1, h - statusHeight - 7);
  PageControl1->setGeometry(0, 0, pw, ph);
  Image1->setGeometry(0, 0, std::max(1, pw - 8), std::max(1, ph - 30));
  TreeLabel->setGeometry(w - ps.width() - 5, 2, ps.width(), 16);
  TreeView1->setGeometry(w - ps.width() - 5, 20, ps.width(), std::max(1, h - ps.height() - 20 - 25));
  StatusBar1->setGeometry(0, h - statusHeight, w, statusHeight);
}
