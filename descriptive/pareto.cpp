/*
 * Runs the Pareto diagram window: it sums category counts from the analysis grid, filtered by
 * attribute levels, and paints either one large diagram or a page of small ones. ActiveChart is
 * the shared state that picks the filter set, the picture and the values in use. Start builds
 * LevelFilter and data_, ExtractData sums the active chart into ChartValues, and ParetoDiagram
 * paints them; Stratification drives the last two for the page in view. Start has to run first, as
 * started_ holds back drawing and layout until then. pageGuard_, drawing_ and RedrawOnFilter keep
 * the window's own changes from setting off further redraws.
 */
#include "pareto.h"

#include "Canvas.h"
#include "SysUtils.h"
#include "balloonche.h"
#include "chartwindow.h"
#include "formcontrols.h"
#include "formdialogs.h"
#include "histogram.h"
#include "msgbox.h"
#include "shellhost.h"
#include "StdText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

using ox::chart::TCanvas;

namespace {

// Tab positions compared with PageControl2's current index, so they must match the order of the
// pages.
constexpr int kPageGeneral = 0, kPageStrata = 1;

using vcl::Q;
using vcl::S;

using ox::form::MakeCheck;
// The pattern limits the characters, not the form: "1-e" can still be typed, so the text has to be
// checked when it is read.
QLineEdit *Edit(QWidget *parent, const char *name, const QString &text) {
  return ox::form::MakeEdit(parent, name, text, QStringLiteral("[-+.,0-9eE]*"));
}

// The missing marker becomes 0, so the grid layout receives a plain number even for an empty
// field.
int EditInt(const QLineEdit *e) {
  const int32_t v = StrToIntAny(S(e->text()));
  return v == MissingInt ? 0 : v;
}

} // namespace

// Builds the controls and menus; the data is read and the first diagram drawn in Start.
Tpareto::Tpareto(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Парето диаграма")), Dialogs(this) {
  setObjectName(QStringLiteral("Pareto"));
  HelpPageName = QStringLiteral("pareto.htm");
  BuildControls();
  BuildMenus();
  resize(900, 650);
}

void Tpareto::BuildControls() {
  // The menu is passed as a function because ImageMenu is created later, in BuildMenus; its value
  // is read when the function is called.
  const TChartPages pages = BuildChartPages(this, QStringLiteral("Настройки"), [this] { return ImageMenu; });
  PageControl2 = pages.PageControl2;
  TabSheet5 = pages.TabSheet5;
  TabSheet6 = pages.TabSheet6;
  TabSheet7 = pages.TabSheet7;
  Image1 = pages.Image1;
  Image2 = pages.Image2;
  for (THistImage *img : {Image1, Image2}) img->OnDoubleClick = [this](QMouseEvent *) { ShowInfo(); };
  // Coordinates are relative to Image2, whose picture starts at its corner, so they can be
  // compared with the cell layout directly.
  Image2->OnMouseDown = [this](QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) Image2MouseDown(e->position().toPoint().x(), e->position().toPoint().y());
  };

  TreeLabel = new QLabel(QStringLiteral("Признаци"), this);
  TreeLabel->setObjectName(QStringLiteral("TreeLabel"));
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->header()->hide();
  LevelTree.Bind(TreeView1, this, [this](QTreeWidgetItem *item) { TreeView1Click(item); });

  auto *grid = new QGridLayout(TabSheet7);
  ShowNames = MakeCheck(TabSheet7, "ShowNames", QStringLiteral("Показвай имена на признаците над диаграмите"), false);
  grid->addWidget(ShowNames, 0, 0, 1, 2);
  const ox::form::TStrataCountBox strata = ox::form::MakeStrataCountBox(
      TabSheet7, QStringLiteral(" Брой диаграми "), "gr3box", QStringLiteral("[-+.,0-9eE]*"), true);
  gr3box = strata.Auto;
  Edit8 = strata.Edit8;
  Edit10 = strata.Edit10;
  grid->addWidget(strata.Box, 1, 0);
  auto *scale = new QGroupBox(QStringLiteral(" Мащаб "), TabSheet7);
  auto *sg = new QGridLayout(scale);
  AutoScaleYCheckBox = MakeCheck(scale, "AutoScaleYCheckBox", QStringLiteral("Автоматичен мащаб по Y"), true);
  YMaxEdit = Edit(scale, "YMaxEdit", QStringLiteral("0"));
  // Matches the automatic scale being on at the start; the clicked handler below changes it
  // afterwards.
  YMaxEdit->setEnabled(false);
  sg->addWidget(AutoScaleYCheckBox, 0, 0, 1, 2);
  sg->addWidget(new QLabel(QStringLiteral("Ymax"), scale), 1, 0);
  sg->addWidget(YMaxEdit, 1, 1);
  grid->addWidget(scale, 1, 1);
  ShowCountXAxis = MakeCheck(TabSheet7, "ShowCountXAxis",
                         QStringLiteral("Абсциса - показвай бройка (при разслоените - ако има място)"), true);
  ShowPercentageXAxis = MakeCheck(TabSheet7, "ShowPercentageXAxis",
                              QStringLiteral("Абсциса - показвай % (при разслоените - ако има място)"), true);
  ShowPerAccXAxis = MakeCheck(TabSheet7, "ShowPerAccXAxis",
                          QStringLiteral("Абсциса - показвай %натрупване (при разслоените - ако има място)"), true);
  grid->addWidget(ShowCountXAxis, 2, 0, 1, 2);
  grid->addWidget(ShowPercentageXAxis, 3, 0, 1, 2);
  grid->addWidget(ShowPerAccXAxis, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);

  // clicked reports the user's action and not setChecked, so code that sets the box must enable or
  // disable the two fields itself.
  connect(gr3box, &QCheckBox::clicked, this, [this](bool on) {
    Edit10->setEnabled(!on);
    Edit8->setEnabled(!on);
  });
  connect(AutoScaleYCheckBox, &QCheckBox::clicked, this, [this](bool on) { YMaxEdit->setEnabled(!on); });
  connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
    // The signal arrives after the tab has changed, so a refusal means switching back to
    // lastPage_. The guard swallows the signal from that switch, which would otherwise run the
    // check and its message again.
    if (pageGuard_) return;
    if (!PageControl2Changing()) {
      pageGuard_ = true;
      PageControl2->setCurrentIndex(lastPage_);
      pageGuard_ = false;
      return;
    }
    lastPage_ = index;
    PageControl2Change();
  });
}

// Called for both the edit menu and the picture's context menu. The commands work on the same
// Looks members, so a change made in either menu applies to both.
void Tpareto::AddLookCommands(QMenu *menu) {
  auto add = [this](QMenu *m, const QString &text, std::function<bool()> change) {
    // Pairs a change to Looks with LookChanged, which redraws the page.
    AddLookCommand(m, text, this, std::move(change), [this] { LookChanged(); });
  };
  QMenu *data = menu->addMenu(QStringLiteral("Данни"));
  add(data, QStringLiteral("Очертания"), ColorCommand(Dialogs, Looks.BarPen.Color));
  add(data, QStringLiteral("Запълване"), ColorCommand(Dialogs, Looks.BarBrush));
  add(data, QStringLiteral("Увеличи дебелина"), WidthCommand(Looks.BarPen, 1));
  add(data, QStringLiteral("Намали дебелина"), WidthCommand(Looks.BarPen, -1));
  QMenu *axes = menu->addMenu(QStringLiteral("Координатни оси"));
  add(axes, QStringLiteral("Цвят"), ColorCommand(Dialogs, Looks.AxesPen.Color));
  add(axes, QStringLiteral("Текст по осите"), FontCommand(Dialogs, Looks.AxesFont));
  add(axes, QStringLiteral("Увеличи дебелина"), WidthCommand(Looks.AxesPen, 1));
  add(axes, QStringLiteral("Намали дебелина"), WidthCommand(Looks.AxesPen, -1));
  QMenu *curve = menu->addMenu(QStringLiteral("Парето крива"));
  add(curve, QStringLiteral("Цвят"), ColorCommand(Dialogs, Looks.CurvePen.Color));
  add(curve, QStringLiteral("Увеличи дебелина"), WidthCommand(Looks.CurvePen, 1));
  add(curve, QStringLiteral("Намали дебелина"), WidthCommand(Looks.CurvePen, -1));
  add(menu, QStringLiteral("Друг текст"), FontCommand(Dialogs, Looks.OtherFont));
}

void Tpareto::BuildMenus() {
  auto named = [this](const char *name) { return MainMenu1->findChild<QAction *>(QString::fromLatin1(name)); };
  if (QAction *a = named("PrintSetup1")) a->setText(QStringLiteral("Н&астройка на принтера ..."));
  SetChartFileMenu(FileMenu, QStringLiteral("За&твори диаграмата"), QStringLiteral("&Изход от Orvexia"), this,
                   [this] { SaveasBitmap1Click(); }, [this] { Print1Click(); });
  PlaceCloseBeforeExit();
  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  // Goes in as the second menu; with fewer than two present the null position makes Qt append it.
  MainMenu1->insertMenu(MainMenu1->actions().size() > 1 ? MainMenu1->actions().at(1) : nullptr, edit);
  connect(edit->addAction(QStringLiteral("&Копирай в клипборда")), &QAction::triggered, this, [this] { Copy1Click(); });
  AddLookCommands(edit);
  ImageMenu = new QMenu(this);
  ImageMenu->setObjectName(QStringLiteral("ImageMenu"));
  AddLookCommands(ImageMenu->addMenu(QStringLiteral("Цвят/шрифт/дебелина")));
}

// Looks are shared by all the diagrams, so the whole page is redrawn rather than the selected
// cell.
void Tpareto::LookChanged() { Stratification(); }

// ---- Start and data -------------------------------------------------------------------------------

void Tpareto::Start() {
  // Reads the grid, builds the filter and the data, prepares the tree and pages, and only then
  // allows drawing.
  Highlighted = false;
  // The lists are read from index 1; an entry beyond the end gives 0, which the row scan below
  // does not accept as a column.
  auto column = [](const QVariantList &list, int i) { return i < list.size() ? list.at(i).toInt() : 0; };
  // A Pareto diagram needs at least two categories. Deletion is deferred because this method is
  // still running on the object.
  if (!AnalysisGrid || SubgroupCount + DataCount <= 1) {
    deleteLater();
    return;
  }
  std::vector<int> categories, attributes;
  // Subgroup columns come before data columns; the first column in this order decides how many
  // rows are read.
  for (int i = 1; i <= SubgroupCount; ++i) categories.push_back(column(SubgroupColumns, i));
  for (int i = 1; i <= DataCount; ++i) categories.push_back(column(DataColumns, i));
  for (int i = 1; i <= AttributeCount; ++i) attributes.push_back(column(AttributeColumns, i));
  // The rows: the non-empty cells of the first category column down to the first empty one.
  const int first = categories.front();
  // Row 0 is not counted: with cells filled in rows 1 to 3 and row 4 empty, SourceRows becomes 3.
  SourceRows = 0;
  if (first >= 1 && first < AnalysisGrid->ColCount())
    while (SourceRows + 1 < AnalysisGrid->RowCount() && !AnalysisGrid->Cell(first, SourceRows + 1).empty()) ++SourceRows;
  CellsBelowRows.clear();
  // Filled in the same order as categories, for the info text to report beside them.
  for (int c : categories) CellsBelowRows.push_back(CellsLeftBelow(c, SourceRows));
  // Has to precede data_.Build, which takes the filter as input.
  LevelFilter.Build(*AnalysisGrid, attributes, SourceRows, TUnmatchedRows::Skip);
  data_.Build(*AnalysisGrid, categories, SourceRows, LevelFilter);
  ActiveChart = 1;
  // Off while the tree is being filled, so that check marks set by the program do not cause a
  // redraw.
  RedrawOnFilter = false;

  const QString allNames = LevelTree.Build(LevelFilter);
  // The names are preset to show above the diagrams when together they are at most 30 characters
  // long.
  ShowNames->setChecked(allNames.size() < 31);
  // Without attributes there is nothing to stratify by, so the tree, its label, the second page
  // and the names option are hidden.
  if (LevelFilter.Count() == 0) {
    TreeView1->hide();
    TreeLabel->hide();
    PageControl2->setTabVisible(kPageStrata, false);
    ShowNames->hide();
  }
  pageGuard_ = true;
  PageControl2->setCurrentIndex(kPageGeneral);
  pageGuard_ = false;
  lastPage_ = kPageGeneral;
  // Set before the resize, because the resulting resize event draws only once this is true. A
  // hidden window gets that event later, when shown, so FormResize is called directly for it.
  started_ = true;
  resize(width(), height() + 1);
  if (!isVisible()) FormResize();
  RedrawOnFilter = true;
  // Negative counts are refused: no diagram (ExtractData), and the message once the window is
  // laid out and drawn, so that the box stands over a whole window.
  if (!data_.Error().empty()) ShowMessage(data_.Error());
}

void Tpareto::ExtractData() {
  // With no chart selected the previous sums stay in ChartValues.
  if (ActiveChart == kNoChartSelected || !started_) return;
  data_.ChartSums(LevelFilter, ActiveChart, ChartValues, SkippedCells);
  // After a data error the values are zeroed but keep their count, so they still line up with the
  // category names.
  if (!data_.Error().empty()) ChartValues.assign(ChartValues.size(), 0.0);
}

// ---- Drawing --------------------------------------------------------------------------------------

void Tpareto::ParetoDiagram(QImage &image, int left, int top, int width, int height) {
  QPainter p(&image);
  TCanvas c(p);
  // The legend cell has no data of its own; it lists the names kept from the last drawing of chart
  // 1.
  if (IsLegendCell(ActiveChart)) {
    DrawParetoLegend(c, left, top, width, height, CategoryNames, Looks);
    return;
  }
  TParetoSettings st;
  st.AutoScaleY = AutoScaleYCheckBox->isChecked();
  st.ManualYMax = static_cast<double>(StrToFloatAny(S(YMaxEdit->text())));
  st.ShowNames = ShowNames->isChecked() && LevelFilter.Count() > 0;
  st.ShowCount = ShowCountXAxis->isChecked();
  st.ShowPercentage = ShowPercentageXAxis->isChecked();
  st.ShowCumulative = ShowPerAccXAxis->isChecked();
  st.Small = PageControl2->currentIndex() == kPageStrata;
  st.ChartNumber = ActiveChart;
  // The page loop can set Highlighted while no chart is selected, so the selection is tested here
  // as well.
  st.Highlighted = Highlighted && ActiveChart != kNoChartSelected;
  st.TitleText = LevelFilter.KeptNames(ActiveChart);
  st.LegendNames = CategoryNames;
  LastDiagram = DrawParetoDiagram(c, left, top, width, height, data_.Names(), ChartValues, st, Looks);
  // Only the main diagram sets the names, so the small ones and the legend share one list.
  if (ActiveChart == 1 && LastDiagram.Drawn) CategoryNames = LastDiagram.Names;
  // The automatic maximum is written into the field, so a user who turns automatic scaling off
  // starts from the value last used.
  if (st.AutoScaleY && LastDiagram.Drawn) YMaxEdit->setText(Q(LastDiagram.YMaxText));
}

// Chart 1 lives on the first page; any other state, including no selection, refers to the page of
// small diagrams.
QImage &Tpareto::CurrentPicture() { return ActiveChart == 1 ? Image1->Picture : Image2->Picture; }

// Redraws the page in view: one diagram for chart 1, otherwise the grid of cells. drawing_ turns
// away nested calls, which events processed between cells could cause, for instance through a
// resize.
void Tpareto::Stratification() {
  if (!started_ || drawing_) return;
  const int pw = PageControl2->width(), ph = PageControl2->height();
  if (ActiveChart == 1) {
    TreeView1->setEnabled(LevelFilter.Count() > 0);
    ExtractData();
    // The margins match those in FormResize, so picture and control have the same size; the lower
    // bound of 1 avoids an empty bitmap.
    Image1->Picture = ox::chart::SizeBitmapToControl(Image1->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
    ParetoDiagram(Image1->Picture, 0, 0, Image1->Picture.width(), Image1->Picture.height());
    Image1->update();
    return;
  }
  int typedColumns = EditInt(Edit10), typedRows = EditInt(Edit8);
  Layout = ComputeStrataGrid(pw, ph, 330, 240, gr3box->isChecked(), typedColumns, typedRows);
  // The counts actually used are written back, so the fields agree with the page even when the
  // layout was automatic.
  Edit10->setText(QString::number(Layout.Columns));
  Edit8->setText(QString::number(Layout.Rows));
  Image2->Picture = ox::chart::SizeBitmapToControl(Image2->Picture, std::max(1, pw - 8), std::max(1, ph - 30));
  // The loop borrows ActiveChart as its counter because ExtractData and ParetoDiagram read it, so
  // the selection is saved here and restored at the end.
  const int saved = ActiveChart;
  drawing_ = true;
  // Events processed in the loop may destroy the window; the pointer then becomes null and the
  // loop leaves without touching a member.
  QPointer<Tpareto> self(this);
  for (int i = 0; i < Layout.Rows; ++i) {
    for (int j = 0; j < Layout.Columns; ++j) {
      ActiveChart = StrataSetNumber(Layout, i, j);
      Highlighted = ActiveChart == saved;
      // Paint events go through between the cells; the user's input waits for the page.
      Image2->update();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      if (!self) return;
      ExtractData();
      ParetoDiagram(Image2->Picture, j * Layout.CellWidth, i * Layout.CellHeight, Layout.CellWidth, Layout.CellHeight);
    }
  }
  drawing_ = false;
  Highlighted = false;
  ActiveChart = saved;
  Image2->update();
}

// Cells count from 1: column 2, row 1 with cells 300 wide starts at x = 300, y = 0.
void Tpareto::DrawCell(int column, int row) {
  ParetoDiagram(Image2->Picture, (column - 1) * Layout.CellWidth, (row - 1) * Layout.CellHeight, Layout.CellWidth,
                Layout.CellHeight);
}

// Inverting twice restores the cell, so the same call marks and unmarks it. Column or row 0 stands
// for no selection and does nothing.
void Tpareto::InvertCellOf(int column, int row) {
  if (column < 1 || row < 1 || Image2->Picture.isNull()) return;
  QPainter p(&Image2->Picture);
  TCanvas c(p);
  InvertCell(c, (column - 1) * Layout.CellWidth, (row - 1) * Layout.CellHeight, Layout.CellWidth, Layout.CellHeight);
}

// ---- Pages, selection, filter -----------------------------------------------------------------------

bool Tpareto::PageControl2Changing() {
  // Checks the manual maximum when the page is switched; with automatic scaling the field is not
  // used as a limit and needs no check.
  if (AutoScaleYCheckBox->isChecked()) return true;
  const double v = static_cast<double>(StrToFloatAny(S(YMaxEdit->text())));
  if (IsMissing(v) || v <= 0) {
    ShowMessage(QStringLiteral("Мащаб: YMin трябва да е положително число"));
    return false;
  }
  if (v < 1) {
    // The count axis runs to the whole part of the number: below 1 there is no axis.
    ShowMessage(QStringLiteral("Мащаб: Ymax трябва да е поне 1"));
    return false;
  }
  return true;
}

void Tpareto::PageControl2Change() {
  const int page = PageControl2->currentIndex();
  if (page == kPageGeneral) {
    // The first page works on chart 1. RadioClick shows that chart's levels in the tree before the
    // drawing.
    ActiveChart = 1;
    RadioClick();
    TreeView1->setEnabled(LevelFilter.Count() > 0);
    Highlighted = false;
    Stratification();
  } else if (page == kPageStrata) {
    // The page of small diagrams opens with nothing selected, and the tree stays disabled until a
    // cell is clicked.
    ActiveChart = kNoChartSelected;
    TreeView1->setEnabled(false);
    SelectedColumn = SelectedRow = 0;
    Stratification();
  }
}

void Tpareto::Image2MouseDown(int x, int y) {
  // Clicks are ignored while the page is being drawn, as ActiveChart then holds the loop's cell
  // and not the selection.
  if (PageControl2->currentIndex() != kPageStrata || drawing_) return;
  int column = 0, row = 0;
  const int n = StrataSetAt(Layout, x, y, column, row);
  if (n == 0 || IsLegendCell(n)) return;
  // RadioClick changes check marks in the tree; this keeps them from being drawn as if the user
  // had set them.
  RedrawOnFilter = false;
  // Must run before SelectedColumn and SelectedRow are overwritten, since it restores the cell
  // selected until now.
  if (n != ActiveChart && ActiveChart != kNoChartSelected) InvertCellOf(SelectedColumn, SelectedRow);
  SelectedColumn = column;
  SelectedRow = row;
  // A click on the selected cell clears the selection. With 3 selected, clicking 5 restores 3 and
  // marks 5; clicking 5 again restores 5 and leaves none selected.
  ActiveChart = n == ActiveChart ? kNoChartSelected : n;
  RadioClick();
  InvertCellOf(column, row);
  RedrawOnFilter = true;
  if (ActiveChart != kNoChartSelected) {
    Highlighted = true;
    ExtractData();
    DrawCell(column, row);
    Highlighted = false;
  }
  TreeView1->setEnabled(ActiveChart != kNoChartSelected && LevelFilter.Count() > 0);
  Image2->update();
}

void Tpareto::RadioClick() {
  // With no chart selected the tree keeps the levels it last showed.
  if (ActiveChart == kNoChartSelected || LevelFilter.Count() == 0) return;
  LevelTree.Show(LevelFilter, ActiveChart);
}

void Tpareto::TreeView1Click(QTreeWidgetItem *item) {
  int attribute = 0, level = 0;
  if (!TLevelTree::LevelOf(item, attribute, level) || ActiveChart == kNoChartSelected) return;
  // The filter is updated even when redrawing is off; the flag below holds back only the drawing.
  LevelFilter.SetKept(ActiveChart, attribute, level, item->checkState(0) == Qt::Checked);
  if (!RedrawOnFilter) return;
  // The main diagram is redrawn as a whole, while on the other page the change concerns just the
  // selected chart, so its cell alone is redrawn.
  if (ActiveChart == 1) {
    Highlighted = false;
    Stratification();
  } else if (SelectedColumn >= 1 && SelectedRow >= 1) {
    Highlighted = true;
    ExtractData();
    DrawCell(SelectedColumn, SelectedRow);
    Highlighted = false;
    Image2->update();
  }
}

QStringList Tpareto::FillInfo() {
  QStringList lines;
  lines = ox::form::LevelInfoHead(QString::number(ActiveChart), LevelFilter.Attributes(),
                                  [this](int a, int level) { return LevelFilter.Kept(ActiveChart, a, level); });
  // After a page has been drawn ChartValues holds the sums of its last cell, so those of the
  // active chart are computed again.
  ExtractData();
  for (const std::string &l : ParetoInfoLines(data_.Names(), ChartValues, CellsBelowRows, SkippedCells)) lines << Q(l);
  return lines;
}

void Tpareto::ShowInfo() {
  if (ActiveChart == kNoChartSelected || !started_) return;
  const QStringList lines = FillInfo();
  if (!Balloon) return;
  Balloon->RE1->setPlainText(lines.join(QLatin1Char('\n')));
  Balloon->show();
}

// ---- Output, activation, layout ----------------------------------------------------------------------

void Tpareto::Print1Click() {
  // Redrawn first so that settings changed since the last drawing, such as a typed Ymax, reach the
  // printed picture.
  Stratification();
  PrintChartPicture(CurrentPicture(), Dialogs);
  Stratification();
}

// Copies the picture as it stands, without the redraw that printing and saving make.
void Tpareto::Copy1Click() { QApplication::clipboard()->setImage(CurrentPicture()); }

void Tpareto::SaveasBitmap1Click() {
  Stratification();
  SaveChartBitmap(CurrentPicture(), Dialogs);
  Stratification();
}

void Tpareto::FormActivate() {
  if (IShellHost *host = ShellHost()) {
    // The shell's buttons are cleared before the three used here are bound. Without a shell host
    // this is skipped and the base activation still runs.
    host->DisableAllButtons();
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши диаграмата"), this, [this] { SaveasBitmap1Click(); });
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати диаграмата"), this, [this] { Print1Click(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай диаграмата в клипборда"), this, [this] { Copy1Click(); });
  }
  TVariantListWindow::FormActivate();
}

void Tpareto::FormResize() {
  if (ActiveChart == kBeingFilled || !started_) return;
  // Enforces a minimum of 350 by 350: a 300 by 600 window becomes 350 by 600. The resize leads
  // back here through resizeEvent when the window is visible; a hidden one calls itself, and the
  // second pass goes on to the layout.
  if (width() < 350 || height() < 350) {
    resize(std::max(350, width()), std::max(350, height()));
    if (!isVisible()) FormResize();
    return;
  }
  const bool withTree = LevelFilter.Count() > 0;
  const int w = width(), h = height();
  TreeLabel->setGeometry(w - 116, 2, 111, 16);
  TreeView1->setGeometry(w - 116, 20, 111, std::max(1, h - 45));
  // The tree takes a strip on the right when there are attributes: at width 900 it starts at 784
  // and the pages end at 780.
  const int pw = std::max(1, withTree ? w - 120 : w - 1), ph = std::max(1, h - 7);
  PageControl2->setGeometry(0, 0, pw, ph);
  Image1->setGeometry(0, 0, std::max(1, pw - 8), std::max(1, ph - 30));
  Image2->setGeometry(0, 0, std::max(1, pw - 8), std::max(1, ph - 30));
  Stratification();
}

void Tpareto::resizeEvent(QResizeEvent *event) {
  TVariantListWindow::resizeEvent(event);
  // Before Start there is no data to lay out or draw, so early resize events go to the base class
  // alone.
  if (started_) FormResize();
}
