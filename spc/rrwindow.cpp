// The gauge-study window TRR: the study's report on "Информация" and its charts (group means and
// ranges, the series by part or operator, the operator interaction, the contribution bars).
#include "conchwindows.h"
#include "rrgraph.h"

#include "SysUtils.h"
#include "msgbox.h"
#include "oxmat.h"
#include "reportfile.h"
#include "StdText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using vcl::Q;
using vcl::S;
QString General(double v) { return Q(vcl::FloatToStr(v)); }
double Num(const QString &s) { return static_cast<double>(StrToFloatAny(S(s))); }


TSpcWindowConfig RRConfig() {
  TSpcWindowConfig c;
  // These captions double as keys: KindOf, Start, ComboBox1Change and DrawDiagram compare them as
  // text. Changing the wording here alone would make a chart fall into the wrong branch, so change
  // every comparison with it.
  c.ChartTypes = {QStringLiteral("Xbar-R"), QStringLiteral("Серия (продукт)"), QStringLiteral("Серия (признак)"),
                  QStringLiteral("Принос"), QStringLiteral("Взаимодействие")};
  // The diagram number that means "no strata cell chosen": PageChanged sets it and ComboBox1Change
  // refuses to draw a cell for it. It must stay apart from 300, the report page.
  c.NoCellDiagram = 250;
  c.ColumnDivisor = 350;
  c.RowDivisor = c.DoubleChartRowDivisor = 250;
  c.HelpPage = QStringLiteral("RR.htm");
  c.SaveHint = QStringLiteral("Запиши графичната информация");
  c.PrintHint = QStringLiteral("Отпечати графичната информация");
  c.CopyHint = QStringLiteral("Копирай графичната информация в клипборда");
  c.SaveItem = QStringLiteral("&Запиши графиката във файл");
  c.PrintItem = QStringLiteral("&Отпечати графика");
  c.CloseItem = QStringLiteral("&Затвори диаграмата");
  c.CopyItem = QStringLiteral("&Копирай диаграмата в клипборда");
  c.LookMenu = QStringLiteral("Цвят/шрифт (графика)");
  c.PopupLookMenu = QStringLiteral("Промени цвят/шрифт/дебелина");
  c.HasUpdateItem = true;
  c.RecentFilesItem = true;
  c.ReportPage = true;
  return c;
}

}  // namespace

// Builds the controls only. Nothing is computed or drawn until Start has read the column lists and
// set Ready, which the radio and chart-type handlers test first.
TRR::TRR(QWidget *parent) : TSpcWindow(parent, QStringLiteral("Повторяемост и възпроизводимост "), RRConfig()) {
  setObjectName(QStringLiteral("RR"));
  // The ten series: pen colour, style and brush.
  struct TSeries {
    QColor pen;
    Qt::PenStyle style;
    QColor brush;
  } const series[] = {{Qt::blue, Qt::SolidLine, Qt::cyan},
                      {Qt::magenta, Qt::DotLine, Qt::magenta},
                      {QColor(128, 0, 0), Qt::DashDotLine, QColor(128, 0, 0)},
                      {QColor(128, 128, 0), Qt::SolidLine, QColor(128, 128, 0)},
                      {QColor(128, 0, 128), Qt::DotLine, QColor(128, 0, 128)},
                      {QColor(0, 128, 0), Qt::DashDotLine, QColor(0, 128, 0)},
                      {Qt::red, Qt::SolidLine, Qt::red},
                      {Qt::green, Qt::DotLine, Qt::green},
                      {QColor(0, 128, 128), Qt::DashDotLine, QColor(0, 128, 128)},
                      {Qt::black, Qt::SolidLine, Qt::black}};
  // Both vectors grow together, so one index gives an operator's pen and brush. DrawDiagram takes
  // the index modulo the size: the eleventh operator (index 10) is drawn like the first, blue with
  // cyan.
  for (const TSeries &s : series) {
    SeriesPens.emplace_back(s.pen, 1, s.style);
    SeriesBrushes.push_back(s.brush);
  }
  // The charts without a line per operator draw from Looks, so they take the first series.
  Looks.SeriesPen = SeriesPens[0];
  Looks.SeriesBrush = SeriesBrushes[0];
  Looks.PointSize = 8;
  // Indexed directly by diagram number, 0 to 500, so it has room for the special numbers 250 (no
  // cell) and 300 (the report page).
  ChartOfDiagram.assign(501, QStringLiteral("Xbar-R"));

  auto *rl = new QVBoxLayout(TabSheet8);
  rl->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QTextEdit(TabSheet8);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QTextEdit::NoWrap);
  Memo1->setFont(QFont(QStringLiteral("Courier New"), 10));
  // Replaces the editor's built-in context menu with the signal connected below.
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  rl->addWidget(Memo1);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  connect(PopupMenu1->addAction(QStringLiteral("Избери всичко")), &QAction::triggered, this, [this] { SelAllClick(); });
  connect(PopupMenu1->addAction(QStringLiteral("Копирай в клипборда")), &QAction::triggered, this, [this] { CopyClpClick(); });
  connect(PopupMenu1->addAction(QStringLiteral("Запиши в текстов файл")), &QAction::triggered, this,
          [this] { SavetotextfileClick(); });
  connect(PopupMenu1->addAction(QStringLiteral("Отпечатай !")), &QAction::triggered, this, [this] { N16Click(); });
  PopupMenu1->addSeparator();
  connect(PopupMenu1->addAction(QStringLiteral("Промени шрифт / цвят")), &QAction::triggered, this, [this] { N14Click(); });
  // The signal gives the position in the memo's coordinates while popup expects screen
  // coordinates, hence the mapping.
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu1->popup(Memo1->mapToGlobal(p)); });

  // The edits stand in the order lower limit, centre line, upper limit; PageChecks and DrawDiagram
  // rely on it. The box of each group, when checked, means computed limits that are written into
  // the edits; unchecked, the edits are read as typed limits.
  GroupBox1 = MakeLimitGroup("GroupBox1", "gr1box", gr1box, {{"Edit2", &Edit2}, {"Edit3", &Edit3}, {"Edit4", &Edit4}});
  GroupBox2 = MakeLimitGroup("GroupBox2", "gr2box", gr2box, {{"Edit5", &Edit5}, {"Edit6", &Edit6}, {"Edit7", &Edit7}});
  // Makes a row of exclusive buttons and appends them to the caller's vector in the order of the
  // captions, so that the caller can pick them by position.
  auto radioGroup = [this](const QString &caption, const char *name, std::initializer_list<const char *> items, int checked,
                           std::vector<QRadioButton *> &buttons) {
    auto *g = new QGroupBox(caption, Settings);
    g->setObjectName(QString::fromLatin1(name));
    auto *l = new QHBoxLayout(g);
    auto *group = new QButtonGroup(g);
    int id = 0;
    for (const char *t : items) {
      auto *b = new QRadioButton(QString::fromUtf8(t), g);
      group->addButton(b, id++);
      l->addWidget(b);
      buttons.push_back(b);
    }
    buttons[static_cast<size_t>(checked)]->setChecked(true);
    // idClicked answers the user's clicks and not setChecked, so the choices made in code, here
    // and in Start, cause no redraw; Ready holds back clicks that come before the data is
    // prepared.
    connect(group, &QButtonGroup::idClicked, this, [this](int) {
      if (Ready) Stratification();
    });
    return g;
  };
  std::vector<QRadioButton *> methods, studies;
  rg1 = radioGroup(QStringLiteral(" Метод за изчисление на контролните граници "), "rg1", {"Монтгомери", "Шиндовский и Шюрц"},
                   1, methods);
  rg2 = radioGroup(QStringLiteral(" Метод за изчисление на повтаряемост и възпроизводимост "), "rg2", {"ANOVA", "Xbar-R"}, 0,
                   studies);
  Anova = studies[0];
  AverageRange = studies[1];
  // Only this button of the pair is kept: DrawDiagram takes the second method whenever this one is
  // not checked, which is the initial state.
  methodMontgomery_ = methods[0];
  GroupBox4 = new QGroupBox(QStringLiteral(" Спецификационни граници "), Settings);
  GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
  {
    auto *l = new QGridLayout(GroupBox4);
    // Both specification limits start at 0, which passes PageChecks because equal limits are
    // allowed there.
    Edit9 = MakeEdit(GroupBox4, "Edit9", QStringLiteral("0"));
    Edit11 = MakeEdit(GroupBox4, "Edit11", QStringLiteral("0"));
    l->addWidget(new QLabel(QStringLiteral("LSL"), GroupBox4), 0, 0);
    l->addWidget(Edit9, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("USL"), GroupBox4), 1, 0);
    l->addWidget(Edit11, 1, 1);
  }
  // MakeScaleGroup takes its controls by reference for both axes. These charts have a scale for Y
  // only, so the X arguments are locals that are not kept.
  QCheckBox *noX = nullptr;
  QLineEdit *noX0 = nullptr, *noX1 = nullptr, *noX2 = nullptr, *noX3 = nullptr;
  GroupBox5 = MakeScaleGroup(QStringLiteral(" Мащаб "), "ScalesGroupBox", false, noX, AutoScaleYCheckBox, noX0, noX1,
                             YMinEdit, YMaxEdit);
  Scales2GroupBox = MakeScaleGroup(QStringLiteral(" Мащаб 2 "), "Scales2GroupBox", false, noX, AutoScaleY2CHeckBox, noX2,
                                   noX3, YMin2Edit, YMax2Edit);
  // The second scale belongs to the lower chart. DrawDiagram enables it with "Xbar-R" and disables
  // it again with the series and interaction charts.
  Scales2GroupBox->setEnabled(false);
  SettingsGrid->addWidget(GroupBox1, 0, 0);
  SettingsGrid->addWidget(GroupBox2, 0, 1);
  SettingsGrid->addWidget(rg1, 1, 0, 1, 2);
  SettingsGrid->addWidget(GroupBox3, 2, 0);
  SettingsGrid->addWidget(GroupBox4, 2, 1);
  SettingsGrid->addWidget(GroupBox5, 3, 0);
  SettingsGrid->addWidget(Scales2GroupBox, 3, 1);
  SettingsGrid->addWidget(rg2, 4, 0, 1, 2);
  SettingsGrid->addWidget(ShowNames, 5, 0);
  SettingsGrid->setRowStretch(6, 1);
  Label1->hide();
  // activated comes from a choice by the user, not from setCurrentIndex, so PageChanged can show
  // the chart of another diagram without storing it or drawing again.
  connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
}

// Prepares the window for the chosen columns and draws it for the first time. The operator column
// is optional: without it the study is by part alone, and the controls that need operators are
// removed or hidden.
void TRR::Start() {
  ShowSelectionMark = DrawAsSelected = false;
  ComboBox1->setCurrentIndex(0);
  const bool hasOperator = AttributeCount > 0 && AttributeColumns.size() > 1 && AttributeColumns[1].toInt() >= 0;
  if (!hasOperator) {
    LabelTree->hide();
    LabelTreeLine->hide();
  }
  ChartOfDiagram.assign(501, QStringLiteral("Xbar-R"));
  // The study takes exactly one data column, one part column and at most one operator column. For
  // other lists Started and Ready are not set here, and nothing is computed.
  if (!(DataCount == 1 && SubgroupCount == 1 && AttributeCount <= 1)) return;  // the launcher refuses such lists
  // Interaction needs operators, so its entry goes. Checking the second study method also unchecks
  // ANOVA, the default, and the hidden group then keeps the user from switching back.
  if (!hasOperator) {
    ComboBox1->removeItem(ComboBox1->findText(QStringLiteral("Взаимодействие")));
    AverageRange->setChecked(true);
    rg2->hide();
  }
  StartFrame(hasOperator ? std::vector<int>{AttributeColumns[1].toInt()} : std::vector<int>{});
  GroupBox3->setVisible(true);
  // DrawDiagram passes Codes to the extraction and to the study, so they must be ready before the
  // Stratification call at the end.
  Codes = RRPreCalculations(*Table, Columns());
  ChartKind = hasOperator ? 2 : 1;
  if (!hasOperator) {
    PageControl2->setTabText(PageControl2->indexOf(TabSheet6), QStringLiteral("Избор"));
    TreeView1->hide();
  }
  PageControl2->setCurrentWidget(TabSheet5);
  Started = true;
  // Set last, when the codes, the page and the chart list are in place, because from here on the
  // handlers are free to draw.
  Ready = true;
  Stratification();
}

// The column numbers for the extraction and the study. An operator column of -1 means that there
// is none; users of the result test for >= 0.
TRRColumns TRR::Columns() const {
  TRRColumns c;
  c.DataColumn = FirstColumn(DataColumns);
  c.PartColumn = FirstColumn(SubgroupColumns);
  c.OperatorColumn = AttributeCount > 0 ? FirstColumn(AttributeColumns) : -1;
  return c;
}

// The chart type stored for a diagram; a number outside the table gives "Xbar-R" instead of
// reading past its end.
QString TRR::ChartOf(int diagram) const {
  return diagram >= 0 && static_cast<size_t>(diagram) < ChartOfDiagram.size() ? ChartOfDiagram[diagram]
                                                                              : QStringLiteral("Xbar-R");
}

// The kind tells RRExtractData how to arrange the data: 3 for the series by attribute, 1 for the
// other series, 2 for the remaining charts. The exact comparison must come first, since the wider
// test for "Серия" would also match the series by attribute and return 1.
int TRR::KindOf(const QString &chart) const {
  if (chart == QStringLiteral("Серия (признак)")) return 3;
  return chart.contains(QStringLiteral("Серия")) ? 1 : 2;
}

QString TRR::ChartTypeText() const { return ChartOf(CurrentDiagram); }

// Stores the choice for the current diagram before any drawing, because DrawDiagram reads the type
// back through ChartOf and not from the combo box.
void TRR::ComboBox1Change() {
  if (CurrentDiagram >= 0 && static_cast<size_t>(CurrentDiagram) < ChartOfDiagram.size())
    ChartOfDiagram[CurrentDiagram] = ComboBox1->currentText();
  // The contribution bars take no Y scale from the edits, so the scale group is off while they are
  // chosen.
  GroupBox5->setEnabled(ComboBox1->currentText() != QStringLiteral("Принос"));
  ChartKind = KindOf(ComboBox1->currentText());
  if (!Ready) return;
  if (IsGeneralDiagram(CurrentDiagram)) {
    Stratification();
  } else if (CurrentDiagram != Config.NoCellDiagram && SelectedColumn > 0) {
    // Redraws just the chosen cell into the existing picture. Columns and rows count from 1: with
    // cells of 100 by 80, column 3 of row 2 starts at (200, 80). DrawAsSelected is on for this one
    // call, so that later drawing does not inherit it.
    DrawAsSelected = true;
    DrawCell(Image2->Picture, QRect((SelectedColumn - 1) * Strata.CellWidth, (SelectedRow - 1) * Strata.CellHeight,
                                    Strata.CellWidth, Strata.CellHeight));
    DrawAsSelected = false;
    Image2->update();
  }
}

// 300 is the number of the report page, as set in PageChanged. The first two arguments change
// places with the page, so checks made on either page reach the other.
void TRR::BeforePageChecks() {
  if (Attributes.empty()) return;
  // The general chart and the report page work on the same first ten levels.
  if (PageControl2->currentWidget() == TabSheet5)
    LevelChecks.CopyLevels(1, 300, 1, 10);
  else
    LevelChecks.CopyLevels(300, 1, 1, 10);
}

// Each entry holds a condition for making the check, the two texts, their relation and the
// message. Limits are compared only when typed, and strictly, giving lower < centre < upper; scale
// ends are compared only when automatic scaling is off. The specification limits are always
// compared, but may be equal.
std::vector<TPageCheck> TRR::PageChecks() const {
  const bool g1 = !gr1box->isChecked(), g2 = !gr2box->isChecked();
  return {
      {g1, Edit3->text(), TPageCheck::Greater, Edit2->text(), CentreAboveLowerText},
      {g1, Edit4->text(), TPageCheck::Greater, Edit3->text(), UpperAboveCentreText},
      {g2, Edit6->text(), TPageCheck::Greater, Edit5->text(), CentreAboveLowerText},
      {g2, Edit7->text(), TPageCheck::Greater, Edit6->text(), UpperAboveCentreText},
      {true, Edit11->text(), TPageCheck::GreaterOrEqual, Edit9->text(), RRSpecOrderText},
      {!AutoScaleYCheckBox->isChecked(), YMinEdit->text(), TPageCheck::Less, YMaxEdit->text(), ScaleYText},
      {!AutoScaleY2CHeckBox->isChecked(), YMin2Edit->text(), TPageCheck::Less, YMax2Edit->text(), Scale2YText},
  };
}

// Makes the current diagram number and the chart-type list fit the page just opened. Both
// chart-type controls are shown first, so that a page only has to hide them.
void TRR::PageChanged(QWidget *page) {
  ComboBox1->show();
  Label3->show();
  if (page == TabSheet8) {
    // Must be set before Stratification, which draws for the current diagram; the strata page
    // likewise starts with no cell chosen.
    CurrentDiagram = 300;
    ComboBox1->hide();
    Label3->hide();
    RadioClick();
    if (!Attributes.empty()) TreeView1->setEnabled(true);
    Stratification();
  } else if (page == TabSheet7) {
    CurrentDiagram = Config.NoCellDiagram;
    if (!Attributes.empty()) TreeView1->setEnabled(false);
    Label2->setText(QStringLiteral("none"));
    ShowSelectionMark = false;
  }
  if (page == TabSheet5 || page == TabSheet8) {
    // The list is set from the stored type, not the other way round. A type that is not in the
    // list, such as interaction after Start removed it, leaves the selection as it was.
    const int i = ComboBox1->findText(ChartOf(CurrentDiagram));
    if (i >= 0) ComboBox1->setCurrentIndex(i);
    ChartKind = KindOf(ChartOf(CurrentDiagram));
  } else if (page == TabSheet6) {
    ComboBox1->setVisible(TreeView1->isEnabled() && !Attributes.empty());
    Label3->setVisible(ComboBox1->isVisible());
  }
}

// Draws the current diagram into rect: the checked levels are extracted, the study is computed
// into LastStudy, the report is refreshed, and one of three branches draws the contribution bars,
// the Xbar and R pair, or a single series or interaction chart. Besides the picture it changes
// group titles, limit and scale edits, and the chart areas.
void TRR::DrawDiagram(QImage &image, const QRect &rect) {
  const QString chart = ChartOf(CurrentDiagram);
  ChartKind = KindOf(chart);
  const TRRColumns cols = Columns();
  const std::vector<TLevelSelection> all = DiagramLevels();
  const TLevelSelection levels = all.empty() ? TLevelSelection{} : all.front();
  const TRRData data = RRExtractData(*Table, cols, Codes, levels, ChartKind);
  TRRSettings s;
  s.ChartName = S(chart);
  s.GroupSize = Codes.SubgroupSize;
  s.Anova = Anova->isChecked();
  s.Lsl = S(Edit9->text());
  s.Usl = S(Edit11->text());
  LastStudy = RRConchdiag(Codes, data, s, *Table, cols, levels);
  if (cols.DataColumn >= 0 && static_cast<size_t>(cols.DataColumn) < CellsBelowBlank.size())
    LastStudy.BelowBlank = CellsBelowBlank[static_cast<size_t>(cols.DataColumn)];
  const TRRStudy &st = LastStudy;
  // Only a general diagram rewrites the report. Strata cells pass through here as well, and they
  // leave the lines of the last general diagram in place.
  if (IsGeneralDiagram(CurrentDiagram)) {
    ReportLines.clear();
    for (const std::string &l : RRReport(st, s)) ReportLines << Q(l);
    Memo1->setPlainText(ReportLines.join(QLatin1Char('\n')));
  }
  SetInfo(ReportLines);
  // Tested after the report is filled, so a study that cannot be drawn still updates the text
  // page.
  if (st.NotEnoughData) {
    PaintNotEnoughData(image, rect,
                       chart == QStringLiteral("Принос") ? QString::fromUtf8(RRContributionRefusedText) : NotEnoughDataQText);
    return;
  }
  const bool compact = PageControl2->currentWidget() == TabSheet6;
  // An operator column whose first level is named by one blank names no operators.
  const bool namedOperators = cols.OperatorColumn < 0 || GetColumnProperty(cols.OperatorColumn, 4, *Table) != " ";
  const QString names = ShowNames->isChecked() && namedOperators ? LevelNames() : QString();
  if (chart == QStringLiteral("Принос")) {
    GroupBox1->setTitle(QStringLiteral("Толерансни граници"));
    GroupBox2->setTitle(QStringLiteral("R граници"));
    GroupBox2->setEnabled(false);
    // With no level checked the count is 0, so at least one operator is passed on; the other
    // charts do the same below.
    UpperChartArea = ContributionGraph(image, rect, st.StudyPercents, std::max(1, data.CheckedLevelCount), compact, names,
                                       QString::number(CurrentDiagram), Looks);
    LowerChartActive = false;
    return;
  }
  // The matrix is read as [row][group], with groups from 1 to g. Rows 1 to H hold the
  // measurements, H + 1 the mean, H + 2 the range and H + 3 the number of measurements, which may
  // be smaller than H.
  const int g = st.Groups, h = st.Largest;
  const size_t H = static_cast<size_t>(h);
  const TDataMatrix &m = st.SubgroupMatrix;
  const int operators = std::max(1, data.CheckedLevelCount);
  auto base = [&](const QString &name) {
    TRRGraphInput in;
    in.ChartName = name;
    in.Compact = compact;
    in.OperatorNames = names;
    in.Operators = operators;
    in.OperatorColumn = cols.OperatorColumn >= 0;
    in.CurrentDiagram = QString::number(CurrentDiagram);
    return in;
  };
  // The scale is taken as text, from the second group of edits for the lower chart.
  auto scale = [&](TRRGraphInput &in, bool lower) {
    in.Scale.AutoY = (lower ? AutoScaleY2CHeckBox : AutoScaleYCheckBox)->isChecked();
    in.Scale.YMin = (lower ? YMin2Edit : YMinEdit)->text();
    in.Scale.YMax = (lower ? YMax2Edit : YMaxEdit)->text();
  };
  // Puts the scale actually used back into the edits, so that turning automatic scaling off starts
  // from the visible range. A chart that was refused leaves the edits and the stored area alone.
  auto written = [&](const TConchGraphOutput &out, bool lower) {
    if (!out.Drawn) return;
    (lower ? YMin2Edit : YMinEdit)->setText(out.Scale.YMin);
    (lower ? YMax2Edit : YMaxEdit)->setText(out.Scale.YMax);
    (lower ? LowerChartArea : UpperChartArea) = out.Area;
  };
  // Limits can differ from group to group; the edits show those of the last one. Call it only for
  // computed limits, or it would overwrite what the user typed.
  auto limitsToEdits = [](const TControlChart &c, QLineEdit *l, QLineEdit *cl, QLineEdit *u) {
    if (c.Point.empty()) return;
    l->setText(General(c.Lcl.back())), cl->setText(General(c.Cl.back())), u->setText(General(c.Ucl.back()));
  };

  if (chart == QStringLiteral("Xbar-R")) {
    GroupBox1->setTitle(QStringLiteral("Xbar граници"));
    GroupBox2->setTitle(QStringLiteral("R граници"));
    GroupBox2->setEnabled(true);
    const bool sigma = !methodMontgomery_->isChecked();
    double e = 0, xw = 0, rbar = 0;
    // Sums of the ranges by group size, indexed directly by the size, hence H + 1 places.
    std::vector<double> rangeSums(H + 1, 0.0);
    for (int k = 1; k <= g; ++k) {
      const double n = m[H + 3][k];
      e += n;
      xw += n * m[H + 1][k];
      rbar += n * m[H + 2][k];
      if (static_cast<size_t>(n) <= H) rangeSums[static_cast<size_t>(n)] += m[H + 2][k];
    }
    // Means weighted by group size: groups of 2 and 3 with means 10 and 12 give (20 + 36) / 5 =
    // 11.2, and ranges 1 and 2 give (2 + 6) / 5 = 1.6.
    xw = SafeDivide(xw, e);
    rbar = SafeDivide(rbar, e);
    // In this method rbar becomes a mean of range / d2, an estimate of sigma. Ranges 1.128 and
    // 3.386 with d2 of 1.128 and 1.693 give (1 + 2) / 2 = 1.5. The factor f in the loop below
    // turns it back into a range for each group's size, so with equal sizes both methods give the
    // same limits.
    if (sigma) {
      double sum = 0;
      for (size_t n = 2; n <= H; ++n)
        if (st.Factors.Has(static_cast<int>(n))) sum += rangeSums[n] / st.Factors.d2[n];
      rbar = sum / g;
    }
    TControlChart xc, rc;
    xc.Name = "Xbar(R)";
    rc.Name = "R";
    const double t2 = Num(Edit2->text()), t3 = Num(Edit3->text()), t4 = Num(Edit4->text());
    const double t5 = Num(Edit5->text()), t6 = Num(Edit6->text()), t7 = Num(Edit7->text());
    for (int k = 1; k <= g; ++k) {
      const int n = static_cast<int>(m[H + 3][k]);
      // A single measurement has no range, and a size without tabulated factors has no limits.
      // Testing here also keeps the factor tables from being indexed with such a size.
      const bool has = n > 1 && st.Factors.Has(n);
      const double d2 = has ? st.Factors.d2[n] : 1, f = sigma ? d2 : 1;
      xc.Point.push_back(m[H + 1][k]);
      rc.Point.push_back(m[H + 2][k]);
      if (gr1box->isChecked()) {
        // The four vectors must grow together, one entry per group. A group without limits gets
        // the marker and Limited 0, and RRConchGraph then leaves out its point and its limit
        // lines.
        xc.Lcl.push_back(has ? xw - st.Factors.A2[n] * rbar * f : NoLimitMarker);
        xc.Cl.push_back(xw);
        xc.Ucl.push_back(has ? xw + st.Factors.A2[n] * rbar * f : NoLimitMarker);
        xc.Limited.push_back(has);
      } else {
        // Typed limits hold for every group, also for one too small to have computed limits.
        xc.Lcl.push_back(t2), xc.Cl.push_back(t3), xc.Ucl.push_back(t4), xc.Limited.push_back(1);
      }
      if (gr2box->isChecked()) {
        rc.Lcl.push_back(has ? rbar * st.Factors.D3[n] * f : NoLimitMarker);
        // With the sigma method the centre line follows the group size through f, so it can step
        // between groups.
        rc.Cl.push_back(rbar * f);
        rc.Ucl.push_back(has ? rbar * st.Factors.D4[n] * f : NoLimitMarker);
        rc.Limited.push_back(has);
      } else {
        rc.Lcl.push_back(t5), rc.Cl.push_back(t6), rc.Ucl.push_back(t7), rc.Limited.push_back(1);
      }
    }
    if (gr1box->isChecked()) limitsToEdits(xc, Edit2, Edit3, Edit4);
    if (gr2box->isChecked()) limitsToEdits(rc, Edit5, Edit6, Edit7);
    Scales2GroupBox->setEnabled(true);
    // The two charts share the height by whole pixels, the range chart starting where the first
    // ends: a height of 400 gives two charts of 200.
    const int half = rect.height() / 2;
    TRRGraphInput up = base(QStringLiteral("Xbar(R)"));
    // Chart is a plain pointer to the local chart, which must live until RRConchGraph returns.
    up.Chart = &xc;
    scale(up, false);
    written(RRConchGraph(image, QRect(rect.x(), rect.y(), rect.width(), half), up, Looks), false);
    TRRGraphInput low = base(QStringLiteral("R"));
    low.Chart = &rc;
    scale(low, true);
    written(RRConchGraph(image, QRect(rect.x(), rect.y() + half, rect.width(), half), low, Looks), true);
    LowerChartActive = true;
    return;
  }

  // Series and interaction charts: natural tolerance limits around the mean of the values.
  GroupBox1->setTitle(QStringLiteral("Толерансни граници"));
  GroupBox2->setTitle(QStringLiteral("R граници"));
  GroupBox2->setEnabled(false);
  // All extracted measurements are pooled, whatever their group. Values 9, 10 and 11 give mean 10,
  // a sum of squares of 2 and sd = sqrt(2 / 2) = 1, so the natural limits are 7 and 13.
  double sum = 0, ss = 0;
  int e = 0;
  for (const TRRRow &r : data.Rows)
    if (!IsMissing(r.Value)) sum += r.Value, ++e;
  const double mean = SafeDivide(sum, e);
  for (const TRRRow &r : data.Rows)
    if (!IsMissing(r.Value)) ss += (r.Value - mean) * (r.Value - mean);
  const double sd = SafeSqrt(SafeDivide(ss, e - 1));
  const double untl = SafeAdd(mean, SafeMultiply(3, sd)), lntl = SafeSubtract(mean, SafeMultiply(3, sd));
  // Typed limits replace the computed ones for drawing; the text is read before limitsToEdits can
  // write to the same edits.
  const bool typed = !gr1box->isChecked();
  const double lo = typed ? Num(Edit2->text()) : lntl, cl = typed ? Num(Edit3->text()) : mean,
               hi = typed ? Num(Edit4->text()) : untl;
  TControlChart c;
  c.Name = S(chart);
  TRRGraphInput in = base(chart);
  // Groups count from 1 in the matrix and from 0 here, hence k - 1.
  in.GroupValues.assign(static_cast<size_t>(g), {});
  for (int k = 1; k <= g; ++k) {
    const int n = static_cast<int>(m[H + 3][k]);
    for (int j = 1; j <= n; ++j) in.GroupValues[static_cast<size_t>(k - 1)].push_back(m[j][k]);
    c.Point.push_back(m[H + 1][k]);
    // Each group gets the same limits, so the step lines run straight across the chart.
    c.Lcl.push_back(lo), c.Cl.push_back(cl), c.Ucl.push_back(hi), c.Limited.push_back(1);
  }
  if (gr1box->isChecked()) limitsToEdits(c, Edit2, Edit3, Edit4);
  in.Chart = &c;
  if (chart == QStringLiteral("Взаимодействие")) {
    // The name of level l stands at property l + 4 of the operator column. The names of unchecked
    // levels are skipped, so legend and lines run in the same order; the list is then cut to the
    // number of operators drawn.
    for (size_t l = 0; l < levels.Checked.size(); ++l)
      if (levels.Checked[l]) in.LegendNames << Q(GetColumnProperty(cols.OperatorColumn, static_cast<int>(l) + 4, *Table));
    while (in.LegendNames.size() > operators) in.LegendNames.removeLast();
    for (int j = 0; j < operators; ++j) {
      in.SeriesPens.push_back(SeriesPens[static_cast<size_t>(j) % SeriesPens.size()]);
      in.SeriesBrushes.push_back(SeriesBrushes[static_cast<size_t>(j) % SeriesBrushes.size()]);
    }
    const int fields = cols.OperatorColumn >= 0 ? StrToIntAny(GetColumnProperty(cols.OperatorColumn, 0, *Table)) : 0;
    // Operators numbered below half of the field count get hollow symbols: 6 fields give 3, so
    // operators 1 and 2 are hollow. A value of 1 makes none hollow, as numbering starts at 1.
    in.HollowBelow = cols.OperatorColumn >= 0 ? std::max(1, fields / 2) : 1;
  }
  scale(in, false);
  Scales2GroupBox->setEnabled(false);
  written(RRConchGraph(image, rect, in, Looks), false);
  LowerChartActive = false;
}

// ---- Report commands ------------------------------------------------------------------------

void TRR::SelAllClick() { Memo1->selectAll(); }

// copy takes only the selected text, so everything is selected first, and stays selected
// afterwards.
void TRR::CopyClpClick() {
  Memo1->selectAll();
  Memo1->copy();
}

// Writes the memo's text line by line. A failed write is reported to the user here, so a caller
// that gets false need not show a second message.
bool TRR::SaveReport(const QString &fileName) {
  if (SaveReportLines(fileName, Memo1->toPlainText().split(QLatin1Char('\n')))) return true;
  ShowMessage(WriteErrorMessage());
  return false;
}

void TRR::SavetotextfileClick() {
  // The file dialog is a replaceable function. Without one, the name stays empty and nothing is
  // saved.
  const QString name =
      ChooseSaveFile ? ChooseSaveFile(QStringLiteral("Запиши"), QStringLiteral("Текстови файлове (*.txt)"), QString())
                     : QString();
  if (!name.isEmpty()) SaveReport(name);
}

// Works on copies of the font and colour, so a declined or unavailable dialog leaves the memo
// unchanged.
void TRR::N14Click() {
  QFont font = Memo1->font();
  QColor color = Memo1->palette().color(QPalette::Text);
  if (!ChooseFont || !ChooseFont(font, color)) return;
  Memo1->setFont(font);
  QPalette p = Memo1->palette();
  p.setColor(QPalette::Text, color);
  Memo1->setPalette(p);
}

void TRR::N16Click() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("Информация"));
  // Prints only when a printer dialog is set and accepted; the dialog gets the same printer
  // object, so its choices apply to this print.
  if (ChoosePrinter && ChoosePrinter(printer)) Memo1->document()->print(&printer);
}
