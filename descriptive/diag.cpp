/*
 * Draws a scatter plot of two columns as one general chart or as a grid of charts with their own
 * level filters, and reports statistics on the pairs. Start reads both columns once; ExtractData
 * then picks the pairs of the chart named by ActiveChart, and Razsejvane draws them or Statistica
 * reports on them. ActiveChart is shared by nearly all steps and holds "1" for the general chart,
 * the number of a grid chart, or "none", so it has to be set before ExtractData, and ExtractData
 * has to run before drawing. Look changes and resizing redraw through Stratification.
 */
#include "diag.h"

#include "Canvas.h"
#include "SysUtils.h"
#include "balloonche.h"
#include "chartwindow.h"
#include "datatable.h"
#include "formcontrols.h"
#include "formdialogs.h"
#include "histogram.h"
#include "msgbox.h"
#include "outil.h"
#include "scattertasks.h"
#include "shellhost.h"
#include "StdText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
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
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

using ox::chart::TCanvas;

namespace {

// These are tab indexes compared directly with currentIndex(), so they have to follow the order of
// the pages in PageControl2.
constexpr int kDiagPageGeneral = 0, kDiagPageStrata = 1, kDiagPageInfo = 2;
constexpr int kStatusHeight = 20;

using vcl::Q;
using vcl::S;
using ox::form::EditNumber;

using ox::form::MakeCheck;
using ox::form::MakeEdit;

// The patterns limit the characters, not the form: "1..2" matches both, so a text still has to be
// parsed before use. kDigits admits no sign and no exponent.
const QString kDigits = QStringLiteral("[0-9.,]*");
const QString kNumber = QStringLiteral("[-+.,0-9eE]*");

} // namespace

TDform::TDform(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Диаграма на разсейване")), Dialogs(this) {
  setObjectName(QStringLiteral("Diag"));
  HelpPageName = QStringLiteral("scatter.htm");
  BuildControls();
  BuildMenus();
  resize(900, 650);
}

void TDform::BuildControls() {
  // ImageMenu is created later, in BuildMenus. The lambda reads the member when it is called,
  // where passing the pointer itself here would hand over a value not yet set.
  const TChartPages pages = BuildChartPages(this, QStringLiteral("Информация"), [this] { return ImageMenu; });
  PageControl2 = pages.PageControl2;
  TabSheet5 = pages.TabSheet5;
  TabSheet6 = pages.TabSheet6;
  TabSheet7 = pages.TabSheet7;
  Image1 = pages.Image1;
  Image2 = pages.Image2;
  ProgressBar1 = new QProgressBar(TabSheet6);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->hide();
  for (THistImage *img : {Image1, Image2})
    img->OnDoubleClick = [](QMouseEvent *) {
      if (Balloon) Balloon->show();
    };
  Image1->OnMouseMove = [this](QMouseEvent *e) { Image1MouseMove(e->position().toPoint().x(), e->position().toPoint().y()); };
  Image2->OnMouseDown = [this](QMouseEvent *e) {
    Image2MouseDown(e->position().toPoint().x(), e->position().toPoint().y(), e->button() == Qt::RightButton);
  };

  TreeLabel = new QLabel(QStringLiteral("Признаци"), this);
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->header()->hide();
  LevelTree.Bind(TreeView1, this, [this](QTreeWidgetItem *item) { TreeView1Click(item); });
  SelectionLabel = new QLabel(QStringLiteral("none"), this);
  SelectionLabel->setObjectName(QStringLiteral("SelectionLabel"));
  SelectionLabel->hide();
  StatusText = new QLabel(this);
  StatusText->setObjectName(QStringLiteral("StatusBar1"));

  // The "Информация" page.
  auto *grid = new QGridLayout(TabSheet7);
  grid->addWidget(new QLabel(QStringLiteral("Ниво на значимост (алфа)"), TabSheet7), 0, 0);
  Edit2 = MakeEdit(TabSheet7, "Edit2", QStringLiteral("0.05"), kDigits);
  grid->addWidget(Edit2, 0, 1);
  ComboBox1 = new QComboBox(TabSheet7);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  for (const std::string &t : ScatterTaskNames()) ComboBox1->addItem(Q(t));
  ComboBox1->setPlaceholderText(QStringLiteral("Избери задача"));
  ComboBox1->setCurrentIndex(-1);
  grid->addWidget(ComboBox1, 1, 0, 1, 2);
  Label4 = new QLabel(QStringLiteral("Стойност"), TabSheet7);
  Edit3 = MakeEdit(TabSheet7, "Edit3", QStringLiteral("0"), kNumber);
  grid->addWidget(Label4, 2, 0);
  grid->addWidget(Edit3, 2, 1);
  Label4->hide();
  Edit3->hide();
  auto *show = new QGroupBox(QStringLiteral(" Покажи на графиката "), TabSheet7);
  auto *sg = new QGridLayout(show);
  Trline = MakeCheck(show, "Trline", QStringLiteral("Регр. линия"), true);
  Cbands = MakeCheck(show, "Cbands", QStringLiteral("Дов. интервали"), false);
  Pbands = MakeCheck(show, "Pbands", QStringLiteral("Интерв. предсказ."), false);
  Grid = MakeCheck(show, "Grid", QStringLiteral("Мрежа"), false);
  Label5 = new QLabel(QStringLiteral("Бр. набл."), show);
  Edit4 = MakeEdit(show, "Edit4", QStringLiteral("1"), kDigits);
  Label5->hide();
  Edit4->hide();
  sg->addWidget(Trline, 0, 0);
  sg->addWidget(Cbands, 1, 0);
  sg->addWidget(Pbands, 2, 0);
  sg->addWidget(Label5, 2, 1);
  sg->addWidget(Edit4, 2, 2);
  sg->addWidget(Grid, 3, 0);
  grid->addWidget(show, 3, 0, 1, 2);
  const ox::form::TStrataCountBox strata =
      ox::form::MakeStrataCountBox(TabSheet7, QStringLiteral("Брой диаграми при разслояване"), "gr3box", kDigits);
  StrataBox = strata.Box;
  gr3box = strata.Auto;
  Edit8 = strata.Edit8;
  Edit10 = strata.Edit10;
  grid->addWidget(StrataBox, 4, 0, 1, 2);
  const ox::form::TScaleBox scaleBox = ox::form::MakeScaleBox(TabSheet7, QStringLiteral(" Мащаб "), kNumber);
  QGroupBox *scale = scaleBox.Box;
  AutoScaleXCheckBox = scaleBox.AutoScaleXCheckBox;
  AutoScaleYCheckBox = scaleBox.AutoScaleYCheckBox;
  XminEdit = scaleBox.XminEdit;
  XMaxEdit = scaleBox.XMaxEdit;
  YMinEdit = scaleBox.YMinEdit;
  YMaxEdit = scaleBox.YMaxEdit;
  grid->addWidget(scale, 5, 0, 1, 2);
  ShowNames = MakeCheck(TabSheet7, "ShowNames", QStringLiteral("Показвай имената на признаците"), false);
  grid->addWidget(ShowNames, 6, 0, 1, 2);
  Button1 = new QPushButton(QStringLiteral("Анализирай"), TabSheet7);
  Button1->setObjectName(QStringLiteral("Button1"));
  grid->addWidget(Button1, 7, 0, 1, 2);
  grid->setRowStretch(8, 1);
  Memo1 = new QTextEdit(TabSheet7);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QTextEdit::NoWrap);
  Memo1->setFont(QFont(QStringLiteral("Courier New"), 9));
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { MemoMenu->popup(Memo1->mapToGlobal(p)); });
  grid->addWidget(Memo1, 0, 2, 9, 1);
  grid->setColumnStretch(2, 1);

  // These three fields get their earlier text back when an entry is not a number. The scale limits
  // are not watched here; PageControl2Changing checks them when the page is left.
  for (QLineEdit *e : {Edit2, Edit3, Edit4}) {
    e->installEventFilter(this);
    connect(e, &QLineEdit::editingFinished, this, [this, e] { EditExit(e); });
  }
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Edit3 is visible for tasks 5 and 6, but Statistica passes its text to ScatterTaskReport
    // whichever task is chosen.
    Label4->setVisible(index == 5 || index == 6);
    Edit3->setVisible(index == 5 || index == 6);
    // Start selects task 0 before any pair has been extracted and sets started_ later, so that
    // first change adjusts the fields and runs no report.
    if (started_) Statistica();
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Statistica(); });
  connect(Pbands, &QCheckBox::toggled, this, [this](bool on) {
    Label5->setVisible(on);
    Edit4->setVisible(on);
  });
  connect(gr3box, &QCheckBox::toggled, this, [this](bool on) {
    Edit8->setEnabled(!on);
    Edit10->setEnabled(!on);
  });
  connect(AutoScaleXCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    XminEdit->setEnabled(!on);
    XMaxEdit->setEnabled(!on);
  });
  connect(AutoScaleYCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    YMinEdit->setEnabled(!on);
    YMaxEdit->setEnabled(!on);
  });
  connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
    // Going back to the old page emits currentChanged again; the flag keeps that second signal
    // from being handled as a page change by the user.
    if (pageGuard_) return;
    // The signal comes after the page has already changed, so a refusal can only switch back.
    // lastPage_ keeps the old index until the change is accepted, which is what makes the return
    // possible.
    if (lastPage_ == kDiagPageInfo && index != kDiagPageInfo && !PageControl2Changing()) {
      pageGuard_ = true;
      PageControl2->setCurrentIndex(lastPage_);
      pageGuard_ = false;
      return;
    }
    lastPage_ = index;
    PageControl2Change();
  });
}

// Called once for the main menu and once for the picture's menu. Both sets of commands change the
// same Looks, so a choice in one menu holds for the other; the prefix keeps the names of the
// marker items apart.
void TDform::AddLookCommands(QMenu *menu, const char *markerPrefix) {
  auto add = [this](QMenu *m, const QString &text, std::function<bool()> change) {
    return AddLookCommand(m, text, this, std::move(change), [this] { LookChanged(); });
  };
  auto color = [this](QColor &target) { return ColorCommand(Dialogs, target); };
  auto font = [this](TFontLook &look) { return FontCommand(Dialogs, look); };
  auto width = [](TPenLook &p, int d) { return WidthCommand(p, d); };
  auto pen = [&](const QString &title, TPenLook &p) {
    QMenu *m = menu->addMenu(title);
    add(m, QStringLiteral("Цвят"), color(p.Color));
    add(m, QStringLiteral("Увеличи дебелина"), width(p, 1));
    add(m, QStringLiteral("Намали дебелина"), width(p, -1));
  };
  QMenu *points = menu->addMenu(QStringLiteral("Точки"));
  add(points, QStringLiteral("Очертания"), color(Looks.PointPen.Color));
  add(points, QStringLiteral("Увеличи дебелина"), width(Looks.PointPen, 1));
  add(points, QStringLiteral("Намали дебелина"), width(Looks.PointPen, -1));
  add(points, QStringLiteral("Запълване"), color(Looks.PointBrush));
  add(points, QStringLiteral("Увеличи размера на точката"), [this] {
    Looks.PointSize += 2;
    return true;
  });
  add(points, QStringLiteral("Намали размера на точката"), [this] {
    // The size moves in steps of 2 and is not reduced from 4 or less: 6 becomes 4 and stays there.
    // Returning false tells that nothing was changed.
    if (Looks.PointSize <= 4) return false;
    Looks.PointSize -= 2;
    return true;
  });
  QMenu *symbol = points->addMenu(QStringLiteral("Символ за точката"));
  const QString shapes[] = {QStringLiteral("Кръг"), QStringLiteral("Триъгълник нагоре"), QStringLiteral("Квадрат"),
                            QStringLiteral("Триъгълник надолу"), QStringLiteral("Звезда")};
  for (int type = 1; type <= 5; ++type) {
    // type is captured by value, because the loop variable is gone when the item is clicked.
    QAction *a = add(symbol, shapes[type - 1], [this, type] {
      Looks.MarkerType = type;
      // The item and its twin in the other menu carry the type's digit last in their names.
      for (QAction *item : MarkerItems) item->setChecked(item->objectName().endsWith(QString::number(type)));
      return true;
    });
    a->setObjectName(QString::fromLatin1(markerPrefix) + QString::number(type));
    a->setCheckable(true);
    a->setChecked(type == 1);
    MarkerItems.push_back(a);
  }
  pen(QStringLiteral("Координатни оси"), Looks.AxesPen);
  pen(QStringLiteral("Регресионна линия"), Looks.TrendPen);
  pen(QStringLiteral("Доверителни интервали"), Looks.ConfidencePen);
  pen(QStringLiteral("Интервали за предсказване"), Looks.PredictionPen);
  add(menu, QStringLiteral("Текст по осите"), font(Looks.AxesFont));
  add(menu, QStringLiteral("Регресионно уравнение"), font(Looks.EquationFont));
  add(menu, QStringLiteral("Друг текст"), font(Looks.OtherFont));
}

void TDform::BuildMenus() {
  auto named = [this](const char *name) { return MainMenu1->findChild<QAction *>(QString::fromLatin1(name)); };
  if (QAction *a = named("NewVersion")) a->setText(QStringLiteral("Обновяване .. "));
  SetChartFileMenu(FileMenu, QStringLiteral("&Затвори диаграмата"), QStringLiteral("Изход от Orvex"), this,
                   [this] { SaveasBitmap1Click(); }, [this] { Print1Click(); });
  QMenu *looks = new QMenu(QStringLiteral("Цвят/шрифт на диаграмата"), MainMenu1);
  // The menu goes before the second entry of the menu bar. With fewer than two entries the null
  // pointer makes insertMenu append it.
  MainMenu1->insertMenu(MainMenu1->actions().size() > 1 ? MainMenu1->actions().at(1) : nullptr, looks);
  AddLookCommands(looks, "C");
  ImageMenu = new QMenu(this);
  ImageMenu->setObjectName(QStringLiteral("ImageMenu"));
  AddLookCommands(ImageMenu, "S");
  connect(ImageMenu->addAction(QStringLiteral("Копирай в клипборда")), &QAction::triggered, this, [this] { Copy1Click(); });
  MemoMenu = new QMenu(this);
  MemoMenu->setObjectName(QStringLiteral("MemoMenu"));
  connect(MemoMenu->addAction(QStringLiteral("Избери всичко")), &QAction::triggered, this, [this] { Memo1->selectAll(); });
  connect(MemoMenu->addAction(QStringLiteral("Копирай в клипборда")), &QAction::triggered, this, [this] {
    // QTextEdit::copy takes the selection only, so the whole text is selected first, and it stays
    // selected afterwards.
    Memo1->selectAll();
    Memo1->copy();
  });
  connect(MemoMenu->addAction(QStringLiteral("Запиши в текстов файл")), &QAction::triggered, this,
          [this] { SaveReportText(Memo1, Dialogs, QString(), QStringLiteral("Всички файлове (*.*)")); });
  connect(MemoMenu->addAction(QStringLiteral("Отпечати!")), &QAction::triggered, this,
          [this] { PrintReport(Memo1, Dialogs, QStringLiteral("Info")); });
  connect(MemoMenu->addAction(QStringLiteral("Шрифт")), &QAction::triggered, this, [this] { ChooseReportFont(Memo1, Dialogs); });
}

void TDform::LookChanged() {
  // Keeps the chosen chart of the grid marked through the redraw; Stratification marks no cell
  // while this is false.
  KeepHighlight = true;
  Stratification();
}

// ---- Start and data -------------------------------------------------------------------------------

void TDform::Start() {
  // The lists are read from index 1 and their element 0 is not used. A position past the end gives
  // column 0, which valid() rejects for the two data columns.
  auto column = [](const QVariantList &list, int i) { return i < list.size() ? list.at(i).toInt() : 0; };
  const int xc = column(DataColumns, 1), yc = column(SubgroupColumns, 1);
  auto valid = [this](int c) { return AnalysisGrid && c >= 1 && c < AnalysisGrid->ColCount(); };
  if (DataCount < 1 || SubgroupCount < 1 || !valid(xc) || !valid(yc)) {
    deleteLater();
    return;
  }
  std::vector<int> attributes;
  for (int i = 1; i <= AttributeCount; ++i) attributes.push_back(column(AttributeColumns, i));
  Highlighted = KeepHighlight = false;
  ComboBox1->setCurrentIndex(0);
  // The X column alone decides where the rows end. With X filled in rows 1 to 5 and empty in row
  // 6, SourceRows is 5, and an empty Y cell among those rows merely makes its pair missing.
  SourceRows = 0;
  while (SourceRows + 1 < AnalysisGrid->RowCount() && !AnalysisGrid->Cell(xc, SourceRows + 1).empty()) ++SourceRows;
  // The values of both columns read once. An empty or non-numeric cell is missing, and a pair
  // with a missing value is never plotted.
  rowX_.resize(static_cast<size_t>(SourceRows));
  rowY_.resize(static_cast<size_t>(SourceRows));
  for (int r = 1; r <= SourceRows; ++r) {
    // Grid row r is stored at index r - 1; ExtractData relies on the same shift.
    rowX_[static_cast<size_t>(r - 1)] = static_cast<double>(StrToFloatAny(AnalysisGrid->CellView(xc, r)));
    rowY_[static_cast<size_t>(r - 1)] = static_cast<double>(StrToFloatAny(AnalysisGrid->CellView(yc, r)));
  }
  belowBlank_ = CellsLeftBelow(xc, SourceRows);
  XName = Q(ox::GetColumnProperty(xc, 1, *AnalysisGrid));
  YName = Q(ox::GetColumnProperty(yc, 1, *AnalysisGrid));
  // A row whose level is none of its attribute's levels is never plotted.
  LevelFilter.Build(*AnalysisGrid, attributes, SourceRows, TUnmatchedRows::Skip);
  ActiveChart = QStringLiteral("1");
  // While this is false, TreeView1Click records a changed level but stops before drawing, so
  // filling the tree below causes no redraw.
  RedrawOnFilter = false;
  StrataBox->setEnabled(LevelFilter.Count() > 0);

  const QString allNames = LevelTree.Build(LevelFilter);
  // The names are switched on at first only when their joined text is short: 30 characters still
  // count as short, 31 do not.
  ShowNames->setChecked(allNames.size() <= 30);
  // FormResize and Stratification return at once until this is set, so it has to precede the
  // resize at the end that draws the first chart.
  started_ = true;
  ExtractData();
  if (LevelFilter.Count() == 0) {
    TreeView1->hide();
    TreeLabel->hide();
    PageControl2->setTabVisible(kDiagPageStrata, false);
    ShowNames->hide();
  }
  // Without the guard, a change to the general page here would run PageControl2Change and draw
  // before the controls have been laid out.
  pageGuard_ = true;
  PageControl2->setCurrentIndex(kDiagPageGeneral);
  pageGuard_ = false;
  lastPage_ = kDiagPageGeneral;
  // The changed height brings a resize event, and with it the layout and the first drawing. Qt
  // holds that event back while the window is hidden, so in that case FormResize is called
  // directly.
  resize(width(), height() + 11);
  if (!isVisible()) FormResize();
  RedrawOnFilter = true;
}

void TDform::ExtractData() {
  PointX.clear();
  PointY.clear();
  droppedRows_ = 0;
  if (SourceRows <= 0) {
    FillInfo();  // no rows: the text starts afresh all the same (the chart ends it with the notice)
    return;
  }
  const int chart = ActiveChart.toInt();
  // The filter is evaluated once per class of rows and then looked up by each row's class, which
  // avoids testing the attributes row by row.
  const std::vector<char> pass = LevelFilter.PassingClasses(chart);
  for (int r = 1; r <= SourceRows; ++r) {
    if (!pass[static_cast<size_t>(LevelFilter.RowClass(r))]) continue;
    const double x = rowX_[static_cast<size_t>(r - 1)], y = rowY_[static_cast<size_t>(r - 1)];
    // The filter is tested first, so only pairs this chart wanted are counted as left out. Of 10
    // rows with 3 filtered out and 1 of the other 7 missing a value, 6 are plotted and
    // droppedRows_ is 1.
    if (IsMissing(x) || IsMissing(y)) {
      ++droppedRows_;
      continue;
    }
    PointX.push_back(x);
    PointY.push_back(y);
  }
  PointCount = static_cast<int>(PointX.size());
  FillInfo();
}

void TDform::FillInfo() {
  const int chart = ActiveChart.toInt();
  // The list is assigned, not extended: each extraction starts the text afresh, and Razsejvane
  // then appends the results of its chart. Drawing twice without ExtractData between would repeat
  // those lines.
  InfoLines = ox::form::LevelInfoHead(ActiveChart, LevelFilter.Attributes(),
                                      [&](int a, int level) { return LevelFilter.Kept(chart, a, level); });
  if (Balloon) Balloon->RE1->setPlainText(InfoLines.join(QLatin1Char('\n')));
}

QString TDform::LeftOut() const { return Q(LeftOutRowsNotice(S(XName), droppedRows_, belowBlank_)); }

// ---- Drawing --------------------------------------------------------------------------------------

TScatterSettings TDform::GatherSettings() const {
  TScatterSettings s;
  s.Small = PageControl2->currentIndex() == kDiagPageStrata;
  s.ShowNames = ShowNames->isChecked() && LevelFilter.Count() > 0;
  s.TitleText = LevelFilter.KeptNames(ActiveChart.toInt());
  s.TrendLine = Trline->isChecked();
  s.ConfidenceBands = Cbands->isChecked();
  s.PredictionBands = Pbands->isChecked();
  s.Grid = Grid->isChecked();
  s.AutoScaleX = AutoScaleXCheckBox->isChecked();
  s.AutoScaleY = AutoScaleYCheckBox->isChecked();
  // The limits are read even when scaling is automatic; Razsejvane decides whether they are used.
  s.XMin = EditNumber(XminEdit);
  s.XMax = EditNumber(XMaxEdit);
  s.YMin = EditNumber(YMinEdit);
  s.YMax = EditNumber(YMaxEdit);
  s.Alpha = EditNumber(Edit2);
  // This is the last count PageControl2Change accepted, not the present text of Edit4.
  s.FutureCount = FutureCount;
  s.ChartNumber = ActiveChart.toInt();
  // The general chart and the state with no selection are never highlighted, even if the flag is
  // set.
  s.Highlighted = Highlighted && ActiveChart != QStringLiteral("1") && ActiveChart != QStringLiteral("none");
  s.XName = S(XName);
  s.YName = S(YName);
  return s;
}

void TDform::NotEnoughData(QImage &image, int left, int height, int width, int top) {
  QPainter p(&image);
  TCanvas c(p);
  DrawScatterNotEnoughData(c, left, top, width, height, GatherSettings().Highlighted, Looks);
}

// The arguments come as left, height, width, top, while DrawScatterChart takes left, top, width,
// height. All are plain integers, so the compiler does not notice a swapped order. PointX and
// PointY must already hold the pairs of ActiveChart.
void TDform::Razsejvane(QImage &image, int left, int height, int width, int top) {
  TScatterSettings s = GatherSettings();
  // Manual scales the user left unusable are not drawn with (the page change refuses them).
  if (!s.AutoScaleX && !(s.XMin < s.XMax)) s.AutoScaleX = true;
  // The negated comparison also catches equal limits: 5 and 5 turn automatic scaling on for this
  // drawing. Only the local settings change, not the check box.
  if (!s.AutoScaleY && !(s.YMin < s.YMax)) s.AutoScaleY = true;
  {
    // The block ends the painter on the image before the results are handled and before a message
    // can be shown.
    QPainter p(&image);
    TCanvas c(p);
    LastChart = DrawScatterChart(c, left, top, width, height, PointX, PointY, s, Looks);
  }
  if (LastChart.Drawn) {
    // s.AutoScaleY may have been forced on above for unusable manual limits. Testing the check box
    // too keeps the drawing from overwriting the limits the user typed.
    if (s.AutoScaleY && AutoScaleYCheckBox->isChecked()) {
      YMinEdit->setText(Q(LastChart.YMinText));
      YMaxEdit->setText(Q(LastChart.YMaxText));
    }
    if (s.AutoScaleX && AutoScaleXCheckBox->isChecked()) {
      XminEdit->setText(Q(LastChart.XMinText));
      XMaxEdit->setText(Q(LastChart.XMaxText));
    }
    // Image1MouseMove turns mouse positions back into data values with these four numbers.
    ScaleX = LastChart.ScaleX;
    ScaleY = LastChart.ScaleY;
    XMin = LastChart.XMin;
    YMin = LastChart.YMin;
    for (const std::string &l : LastChart.InfoLines) InfoLines << Q(l);
  }
  // The text ends with the pairs left out, also under a chart of too few of them.
  if (const QString left = LeftOut(); !left.isEmpty()) InfoLines << left;
  if (Balloon) Balloon->RE1->setPlainText(InfoLines.join(QLatin1Char('\n')));
  if (LastChart.Drawn && !LastChart.Message.empty()) ShowMessage(Q(LastChart.Message));
}

// Any state but "1", also "none", gives the picture with the whole grid; the selected chart is not
// cut out of it.
QImage &TDform::CurrentPicture() { return ActiveChart == QStringLiteral("1") ? Image1->Picture : Image2->Picture; }

// Redraws whatever the current state calls for: the general chart when ActiveChart is "1",
// otherwise the entire grid. It extracts the pairs itself, so callers need only set ActiveChart,
// the selection label and KeepHighlight beforehand.
void TDform::Stratification() {
  if (!started_) return;
  const int pw = PageControl2->width(), ph = PageControl2->height();
  if (ActiveChart == QStringLiteral("1")) {
    TreeView1->setEnabled(LevelFilter.Count() > 0);
    SelectionLabel->setText(QStringLiteral("обща"));
    ExtractData();
    Image1->Picture = ox::chart::SizeBitmapToControl(Image1->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
    Razsejvane(Image1->Picture, 0, Image1->Picture.height(), Image1->Picture.width(), 0);
    Image1->update();
    return;
  }
  int typedColumns = StrToIntAny(S(Edit10->text())), typedRows = StrToIntAny(S(Edit8->text()));
  // An unreadable number of columns or rows goes to the grid computation as 0 instead of the
  // missing-value marker. The fields then show the numbers in use.
  if (typedColumns == MissingInt) typedColumns = 0;
  if (typedRows == MissingInt) typedRows = 0;
  Layout = ComputeStrataGrid(pw, ph, 324, 250, gr3box->isChecked(), typedColumns, typedRows);
  Edit10->setText(QString::number(Layout.Columns));
  Edit8->setText(QString::number(Layout.Rows));
  Image2->Picture = ox::chart::SizeBitmapToControl(Image2->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
  // The loop below overwrites ActiveChart for every cell, so the selection is taken from the
  // label, which the loop leaves alone, and is restored from it at the end.
  const QString selected = SelectionLabel->text();
  // For 2 columns and 3 rows the range is 1 to 6. The bar starts at 1, so the sixth step asks for
  // 7, which QProgressBar ignores as out of range.
  ProgressBar1->setRange(1, Layout.Columns * Layout.Rows);
  ProgressBar1->setValue(1);
  ProgressBar1->show();
  for (int i = 0; i < Layout.Rows; ++i)
    for (int j = 0; j < Layout.Columns; ++j) {
      ActiveChart = QString::number(StrataSetNumber(Layout, i, j));
      // A cell is marked only if it is the selected one and the caller wants the mark kept;
      // printing and copying clear KeepHighlight to get an unmarked picture.
      Highlighted = KeepHighlight && ActiveChart == selected;
      ExtractData();
      Razsejvane(Image2->Picture, j * Layout.CellWidth, Layout.CellHeight, Layout.CellWidth, i * Layout.CellHeight);
      ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
  ProgressBar1->hide();
  Highlighted = false;
  // The label of the general chart names no cell of the grid, so it becomes "none"; a number such
  // as "3" stays selected.
  ActiveChart = selected == QStringLiteral("none") || selected == QStringLiteral("обща") ? QStringLiteral("none") : selected;
  Image2->update();
}

// column and row count from 1, unlike the loop in Stratification: column 2 with cells 300 wide
// starts at 300. The pairs must have been extracted for this cell already.
void TDform::DrawCell(int column, int row) {
  Razsejvane(Image2->Picture, (column - 1) * Layout.CellWidth, Layout.CellHeight, Layout.CellWidth,
             (row - 1) * Layout.CellHeight);
}

void TDform::InvertCellOf(int column, int row) {
  // Column or row 0 means that no cell has been chosen yet.
  if (column < 1 || row < 1 || Image2->Picture.isNull()) return;
  QPainter p(&Image2->Picture);
  TCanvas c(p);
  InvertCell(c, (column - 1) * Layout.CellWidth, (row - 1) * Layout.CellHeight, Layout.CellWidth, Layout.CellHeight);
}

// ---- Selection, filter, pages ---------------------------------------------------------------------

void TDform::Image2MouseDown(int x, int y, bool rightButton) {
  const bool anySelected = ActiveChart != QStringLiteral("none") && ActiveChart != QStringLiteral("1");
  // A right click leaves an existing selection as it is instead of toggling it; with nothing
  // selected it selects like the left button.
  if (rightButton && anySelected) return;
  int column = 0, row = 0;
  const int n = StrataSetAt(Layout, x, y, column, row);
  if (n == 0) return;
  // RadioClick updates the check marks of the tree, and the flag keeps those changes from
  // redrawing cells while the selection is half switched.
  RedrawOnFilter = false;
  // Takes the mark off the previously selected cell. A second click on the same cell is left to
  // the inversion further down, or it would be inverted twice.
  if (anySelected && QString::number(n) != ActiveChart) InvertCellOf(SelectedColumn, SelectedRow);
  SelectedColumn = column;
  SelectedRow = row;
  // A click on the selected chart clears the selection: with "3" active, chart 3 gives "none" and
  // chart 5 gives "5".
  ActiveChart = QString::number(n) == ActiveChart ? QStringLiteral("none") : QString::number(n);
  SelectionLabel->setText(ActiveChart);
  RadioClick();
  InvertCellOf(column, row);
  RedrawOnFilter = true;
  const bool selected = ActiveChart != QStringLiteral("none");
  if (selected) {
    // For a new selection the cell is drawn again in full, over the inversion just made. The flag
    // is set only around the drawing because GatherSettings reads it there.
    Highlighted = true;
    ExtractData();
    DrawCell(column, row);
    Highlighted = false;
  }
  TreeView1->setEnabled(selected && LevelFilter.Count() > 0);
  Image2->update();
}

void TDform::RadioClick() {
  // "none" has no chart number, so there is no filter whose levels the tree could show.
  if (ActiveChart == QStringLiteral("none") || LevelFilter.Count() == 0) return;
  LevelTree.Show(LevelFilter, ActiveChart.toInt());
}

void TDform::TreeView1Click(QTreeWidgetItem *item) {
  int attribute = 0, level = 0;
  if (!TLevelTree::LevelOf(item, attribute, level) || ActiveChart == QStringLiteral("none")) return;
  // The level is switched for the active chart's number alone. This happens before the redraw
  // check, so the filter follows the tree even while drawing is held back.
  LevelFilter.SetKept(ActiveChart.toInt(), attribute, level, item->checkState(0) == Qt::Checked);
  if (!RedrawOnFilter) return;
  if (ActiveChart == QStringLiteral("1")) {
    Stratification();
  } else if (SelectedColumn >= 1 && SelectedRow >= 1) {
    // Only the selected cell is extracted and drawn again; the other charts of the grid have their
    // own filters and are not affected.
    Highlighted = true;
    ExtractData();
    DrawCell(SelectedColumn, SelectedRow);
    Highlighted = false;
    Image2->update();
  }
}

bool TDform::PageControl2Changing() {
  // Asked when the settings page is being left; false sends the user back to it. Equal limits are
  // refused as well, since 2 < 2 is false, and limits of an axis with automatic scaling are not
  // looked at.
  if (!AutoScaleXCheckBox->isChecked() && !(EditNumber(XminEdit) < EditNumber(XMaxEdit))) {
    ShowMessage(QStringLiteral("Мащаб: XMin трябва да е по-малко от XMax"));
    return false;
  }
  if (!AutoScaleYCheckBox->isChecked() && !(EditNumber(YMinEdit) < EditNumber(YMaxEdit))) {
    ShowMessage(QStringLiteral("Мащаб: YMin трябва да е по-малко от YMax"));
    return false;
  }
  return true;
}

void TDform::PageControl2Change() {
  StatusText->clear();
  const int page = PageControl2->currentIndex();
  const bool withTree = LevelFilter.Count() > 0;
  if (page == kDiagPageInfo) {
    // With the grid's tab hidden, the settings page can be left only for the general page, whose
    // branch below checks alpha and the number of observations before anything is drawn.
    if (withTree) PageControl2->setTabVisible(kDiagPageStrata, false);
    ActiveChart = QStringLiteral("1");
    RadioClick();
    // After the grid was drawn, PointX and PointY hold the pairs of its last cell. Statistica does
    // not extract anything itself, so the pairs of chart 1 are read again first.
    ExtractData();
    Statistica();
    TreeView1->setEnabled(false);
    return;
  }
  if (withTree) PageControl2->setTabVisible(kDiagPageStrata, true);
  if (page == kDiagPageGeneral) {
    ActiveChart = QStringLiteral("1");
    RadioClick();
    TreeView1->setEnabled(withTree);
    const double alpha = EditNumber(Edit2);
    // Alpha matters only when one of the bands is asked for. A bad value unchecks both boxes, so
    // the chart is still drawn without bands, and the check of the count below is skipped.
    if ((Cbands->isChecked() || Pbands->isChecked()) && (IsMissing(alpha) || alpha > 1 || alpha < 1e-10)) {
      ShowMessage(QStringLiteral("Некоректна стойност за алфа - интервалите няма да бъдат показани"));
      Cbands->setChecked(false);
      Pbands->setChecked(false);
    }
    if (Pbands->isChecked()) {
      int32_t m = 0;
      int status = 0;
      StrToIntStatus(S(Edit4->text()), m, status);
      // The count must be a whole number above zero: "0" parses but is refused. FutureCount
      // changes only for an accepted value.
      if (status != 0 || m <= 0) {
        ShowMessage(QStringLiteral(
            "Некоректна целочислена стойност за брой на наблюденията - интервалите няма да бъдат показани"));
        Pbands->setChecked(false);
      } else {
        FutureCount = m;
      }
    }
    Stratification();
  } else if (page == kDiagPageStrata) {
    ActiveChart = QStringLiteral("none");
    SelectionLabel->setText(QStringLiteral("none"));
    TreeView1->setEnabled(false);
    // Entering the grid starts without a selection: the label is "none" and no mark is kept, so
    // Stratification leaves ActiveChart at "none".
    KeepHighlight = false;
    Stratification();
  }
}

void TDform::Statistica() {
  // The report covers the pairs last extracted. Alpha and the value go over as text, so
  // ScatterTaskReport does the reading of both.
  const std::vector<std::string> lines =
      ScatterTaskReport(ComboBox1->currentIndex(), PointX, PointY, S(XName), S(YName), S(Edit2->text()), S(Edit3->text()));
  QStringList text;
  for (const std::string &l : lines) text << Q(l);
  // A report of figures (not a one-line refusal) says which pairs it left out.
  if (const QString left = LeftOut(); !left.isEmpty() && lines.size() > 1) text << QString() << left;
  Memo1->setPlainText(text.join(QLatin1Char('\n')));
}

// One remembered text serves all three fields, because Qt sends the focus-out of the old field
// before the focus-in of the new one.
void TDform::EditEnter(QLineEdit *edit) { enteredText_ = edit->text(); }

void TDform::EditExit(QLineEdit *edit) {
  double v = 0;
  int status = 0;
  StrToFloatStatus(S(edit->text()), v, status);
  // Status 0 means the text was read as a number. Its range is not judged here; PageControl2Change
  // checks alpha and the count.
  if (status == 0) return;
  ShowMessage(edit->text() + QStringLiteral(" е некоректна числена стойност. В изчисленията ще се използва предишната коректна стойност."));
  edit->setText(enteredText_);
}

bool TDform::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn)
    for (QLineEdit *e : {Edit2, Edit3, Edit4})
      if (watched == e) EditEnter(e);
  // The event is passed on in every case, so the field still receives its focus as usual.
  return TVariantListWindow::eventFilter(watched, event);
}

// ---- Output, activation, layout -------------------------------------------------------------------

void TDform::Image1MouseMove(int x, int y) {
  // Both scales are divisors below, so a zero scale leaves the status line untouched.
  if (ScaleX == 0 || ScaleY == 0) return;
  if (ActiveChart != QStringLiteral("1")) {
    StatusText->clear();
    return;
  }
  // Inverts the drawing's mapping, with the axes' origin 70 pixels from the left and 55 from the
  // bottom; these margins have to agree with DrawScatterChart. For XMin 10, ScaleX 2 and x = 170
  // the value is (20 + 100) / 2 = 60. y is first turned round, since pixels count downwards.
  const double xv = (XMin * ScaleX + (x - 70)) / ScaleX;
  const double yv = (YMin * ScaleY + (Image1->Picture.height() - y - 55)) / ScaleY;
  StatusText->setText(QStringLiteral("X=") + Q(vcl::FloatToStr(xv)) + QStringLiteral("; Y=") + Q(vcl::FloatToStr(yv)));
}

void TDform::Print1Click() {
  // The mark of the selected chart must not reach the paper, so the picture is redrawn without it,
  // printed, and redrawn with it. The selection itself survives, because Stratification restores
  // ActiveChart from the label.
  KeepHighlight = false;
  Stratification();
  PrintChartPicture(CurrentPicture(), Dialogs);
  KeepHighlight = true;
  Stratification();
}

void TDform::Copy1Click() {
  KeepHighlight = false;
  Stratification();
  // QImage detaches when it is painted on, so the redraw that brings the mark back does not alter
  // the image already on the clipboard.
  QApplication::clipboard()->setImage(CurrentPicture());
  KeepHighlight = true;
  Stratification();
}

void TDform::SaveasBitmap1Click() {
  // The file gets the unmarked picture in the same way as in Print1Click; the mark returns after
  // the saving step.
  KeepHighlight = false;
  Stratification();
  SaveChartBitmap(CurrentPicture(), Dialogs);
  KeepHighlight = true;
  Stratification();
}

void TDform::FormActivate() {
  if (IShellHost *host = ShellHost()) {
    // The buttons belong to the shell and not to this window, so they are cleared and bound again
    // whenever the window becomes active.
    host->DisableAllButtons();
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши диаграмата"), this, [this] { SaveasBitmap1Click(); });
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати диаграмата"), this, [this] { Print1Click(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай диаграмата в клипборда"), this, [this] { Copy1Click(); });
  }
  TVariantListWindow::FormActivate();
}

void TDform::LayoutControls() {
  const int w = width(), h = height();
  const bool withTree = LevelFilter.Count() > 0;
  // The tree takes 120 pixels at the right when there are attributes. A window of 900 by 650 then
  // gives pages of 780 by 623 and pictures of 772 by 593.
  const int pw = std::max(1, withTree ? w - 120 : w - 1), ph = std::max(1, h - kStatusHeight - 7);
  PageControl2->setGeometry(0, 0, pw, ph);
  TreeLabel->setGeometry(w - 116, 2, 111, 16);
  TreeView1->setGeometry(w - 116, 20, 111, std::max(1, ph - 30));
  StatusText->setGeometry(2, h - kStatusHeight, w - 4, kStatusHeight);
  // The same 8 and 30 are subtracted in Stratification when the pictures are sized, so control and
  // picture stay equal and mouse positions serve as picture positions. Change them in both places.
  Image1->setGeometry(0, 0, std::max(1, pw - 8), std::max(1, ph - 30));
  Image2->setGeometry(0, 0, std::max(1, pw - 8), std::max(1, ph - 30));
  ProgressBar1->setGeometry(0, std::max(0, ph - 52), std::max(1, pw - 8), 16);
}

void TDform::FormResize() {
  if (!started_) return;
  if (width() < 350 || height() < 350) {
    // Each side is raised to at least 350: 300 by 500 becomes 350 by 500. The resize event of a
    // visible window calls this method again with the new size, and the direct call does it for a
    // hidden one; either way the outer call has nothing left to do.
    resize(std::max(350, width()), std::max(350, height()));
    if (!isVisible()) FormResize();
    return;
  }
  LayoutControls();
  SelectionLabel->setText(QStringLiteral("none"));
  // A new size can change the grid's layout, so the selected column and row may no longer fit; the
  // selection is dropped before redrawing.
  if (ActiveChart != QStringLiteral("1")) ActiveChart = QStringLiteral("none");
  KeepHighlight = false;
  Stratification();
}

void TDform::resizeEvent(QResizeEvent *event) {
  TVariantListWindow::resizeEvent(event);
  // Sizes set before Start, such as the one in the constructor, lead to no layout or drawing.
  if (started_) FormResize();
}
