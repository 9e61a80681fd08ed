// The variables control-chart window TConch and the attribute control-chart window TConchp.
#include "conchwindows.h"

#include "SysUtils.h"
#include "msgbox.h"
#include "spcwindowfactory.h"
#include "oxmat.h"
#include "StdText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using vcl::Q;
using vcl::S;

// The chart types whose name contains "Xi" or "Толерансна".
bool IndividualType(const QString &t) { return t.contains(QStringLiteral("Xi")) || t.contains(QStringLiteral("Толерансна")); }

// The command texts of the two control-chart windows ("картата" in their hints and items).
void SetControlChartCommandTexts(TSpcWindowConfig &c) {
  // The menu items carry an "&" before their shortcut letter, while the hints are plain text
  // because they are not menu captions. The look-menu captions keep the defaults of
  // TSpcWindowConfig.
  c.SaveHint = QStringLiteral("Запиши картата");
  c.PrintHint = QStringLiteral("Отпечати картата");
  c.CopyHint = QStringLiteral("Копирай картата в клипборда");
  c.SaveItem = QStringLiteral("&Запиши картата във файл");
  c.PrintItem = QStringLiteral("&Отпечати картата");
  c.CloseItem = QStringLiteral("&Затвори картата");
  c.CopyItem = QStringLiteral("&Копирай в клипборда");
}

}  // namespace

// ---- TConch ---------------------------------------------------------------------------------

namespace {
// The frame keeps its configuration as a const member, so every deviation from the defaults has to
// be set here, before the base constructor receives it. The strata divisors are left at their
// defaults: 350 for columns, 250 and 300 for rows.
TSpcWindowConfig ConchConfig() {
  TSpcWindowConfig c;
  for (const std::string &t : ConchChartTypes) c.ChartTypes << Q(t);
  c.HelpPage = QStringLiteral("controlch-vars.htm");
  SetControlChartCommandTexts(c);
  c.HasTolerance = true;
  c.StrataGroupCaption = QStringLiteral(" При разслояване ");
  c.ShowNamesCaption = QStringLiteral("Имена на признаците");
  return c;
}
}  // namespace

// The base constructor runs first, and the code below relies on it for ComboBox1, Label3,
// Settings, SettingsGrid, GroupBox3 and ShowNames. Only controls and connections are made here;
// nothing is computed or drawn until Start has the column lists.
TConch::TConch(QWidget *parent)
    : TSpcWindow(parent, QStringLiteral("Контролна карта - количествени признаци "), ConchConfig()) {
  setObjectName(QStringLiteral("Conch"));
  // Right-hand column: zones, line names and the subgroup size under the chart-type box.
  QWidget *right = ComboBox1->parentWidget();
  // The cast is unchecked: the frame must have given the parent of ComboBox1 a QVBoxLayout, and
  // changing that layout to another kind would break this line and the insertions below.
  auto *rl = static_cast<QVBoxLayout *>(right->layout());
  rbZones = new QCheckBox(QStringLiteral("Зони"), right);
  rbZones->setObjectName(QStringLiteral("rbZones"));
  LineNames = new QCheckBox(QStringLiteral("Означения"), right);
  LineNames->setObjectName(QStringLiteral("LineNames"));
  LineNames->setChecked(true);
  // Both boxes are inserted directly before Label3, whose index is looked up again each time. The
  // second insertion therefore lands between the first box and the label, giving the order
  // LineNames, rbZones, Label3.
  rl->insertWidget(rl->indexOf(Label3), LineNames);
  rl->insertWidget(rl->indexOf(Label3), rbZones);
  TrackBar1 = new QScrollBar(Qt::Horizontal, right);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  // The range 2..2 leaves the bar nothing to move to; DrawDiagram widens the maximum once the
  // number of values is known.
  TrackBar1->setMinimum(2);
  TrackBar1->setMaximum(2);
  TrackBar1->setValue(2);
  TrackBar1->setPageStep(1);
  rl->addWidget(TrackBar1);

  // Settings page.
  GroupBox4 = new QGroupBox(QStringLiteral(" Толерансни граници "), Settings);
  GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
  {
    auto *l = new QGridLayout(GroupBox4);
    ShowSL = new QCheckBox(QStringLiteral("Изчертай"), GroupBox4);
    ShowSL->setObjectName(QStringLiteral("ShowSL"));
    // ShowSL becomes available through ToleranceStep2, which wants a suitable chart type and at
    // least one of the three tolerance boxes checked.
    ShowSL->setEnabled(false);
    l->addWidget(ShowSL, 0, 0, 1, 3);
    // Builds one line of box, label and edit. The box and edit pointers are taken by reference, so
    // the call itself assigns the window's members. The edit starts disabled and follows its box
    // in the click handlers.
    auto row = [&](int r, QCheckBox *&box, const char *boxName, const QString &label, QLineEdit *&edit,
                   const char *editName) {
      box = new QCheckBox(GroupBox4);
      box->setObjectName(QString::fromLatin1(boxName));
      edit = MakeEdit(GroupBox4, editName);
      edit->setEnabled(false);
      AddNumericEdit(edit);
      l->addWidget(box, r, 0);
      l->addWidget(new QLabel(label, GroupBox4), r, 1);
      l->addWidget(edit, r, 2);
    };
    row(1, SLCHBL, "SLCHBL", QStringLiteral("Долна"), LSL, "LSL");
    row(2, SLCHBU, "SLCHBU", QStringLiteral("Горна"), USL, "USL");
    row(3, slchbt, "slchbt", QStringLiteral("Цел"), TargetEdit, "TargetEdit");
  }
  // MakeLimitGroup assigns the edits through the addresses passed, in the order LCL, CL, UCL.
  // Edit2 to Edit4 belong to the first chart of a diagram and Edit5 to Edit7 to the second;
  // GatherSettings and PageChecks depend on that order.
  GroupBox1 = MakeLimitGroup("GroupBox1", "gr1box", gr1box, {{"Edit2", &Edit2}, {"Edit3", &Edit3}, {"Edit4", &Edit4}});
  GroupBox2 = MakeLimitGroup("GroupBox2", "gr2box", gr2box, {{"Edit5", &Edit5}, {"Edit6", &Edit6}, {"Edit7", &Edit7}});
  rg1 = new QGroupBox(QStringLiteral(" Метод за изчисление "), Settings);
  rg1->setObjectName(QStringLiteral("rg1"));
  {
    auto *l = new QVBoxLayout(rg1);
    // Button ids count from 0 in the order of the list, and GatherSettings hands the checked id on
    // as SigmaMethod. Reordering the texts would therefore change which method is computed.
    MethodGroup = new QButtonGroup(rg1);
    int id = 0;
    for (const char *m : {"Монтгомери", "Шиндовский и Шюрц", "Средна стойност"}) {
      auto *b = new QRadioButton(QString::fromUtf8(m), rg1);
      MethodGroup->addButton(b, id++);
      l->addWidget(b);
      Methods.push_back(b);
    }
    Methods[1]->setChecked(true);
    // idClicked reports clicks, not setChecked, so ComboBox1Change and SetMethodCount can move the
    // selection without causing an extra redraw.
    connect(MethodGroup, &QButtonGroup::idClicked, this, [this](int) { Stratification(); });
  }
  rg1->hide();
  GroupBox5 = MakeScaleGroup(QStringLiteral(" Мащаб "), "GroupBox5", true, AutoScaleXCheckBox, AutoScaleYCheckBox, XminEdit,
                             XMaxEdit, YMinEdit, YMaxEdit);
  Scales2GroupBox = MakeScaleGroup(QStringLiteral(" Мащаб 2 "), "Scales2GroupBox", true, AutoScaleX2CheckBox,
                                   AutoScaleY2CHeckBox, Xmin2Edit, XMax2Edit, YMin2Edit, YMax2Edit);
  // DrawDiagram shows this second scale group when the result holds exactly two charts.
  Scales2GroupBox->hide();
  SettingsGrid->addWidget(GroupBox4, 0, 0);
  SettingsGrid->addWidget(GroupBox3, 0, 1);
  SettingsGrid->addWidget(ShowNames, 1, 1);
  SettingsGrid->addWidget(GroupBox1, 2, 0);
  SettingsGrid->addWidget(GroupBox2, 2, 1);
  SettingsGrid->addWidget(rg1, 3, 0);
  SettingsGrid->addWidget(GroupBox5, 4, 0);
  SettingsGrid->addWidget(Scales2GroupBox, 4, 1);
  // The empty row 5 takes the spare height, which keeps the groups together at the top of the
  // page.
  SettingsGrid->setRowStretch(5, 1);

  // The boxes are connected through clicked, not toggled, so a setChecked from code, as in
  // ToleranceStep2, does not run a handler.
  connect(SLCHBL, &QCheckBox::clicked, this, [this] { SLCHBLClick(); });
  connect(SLCHBU, &QCheckBox::clicked, this, [this] { SLCHBUClick(); });
  connect(slchbt, &QCheckBox::clicked, this, [this] { slchbtClick(); });
  connect(rbZones, &QCheckBox::clicked, this, [this] { Stratification(); });
  connect(LineNames, &QCheckBox::clicked, this, [this] { Stratification(); });
  // activated fires on a choice by the user, even of the item already selected, but not on
  // setCurrentIndex. Start therefore has to set the subgroup size and the visibility of its
  // controls itself.
  connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
  // valueChanged also fires when code moves the bar. The started_ test stops a redraw before the
  // table exists, and later changes from code are wrapped in a QSignalBlocker.
  connect(TrackBar1, &QScrollBar::valueChanged, this, [this](int) {
    if (started_) TrackBar1Change();
  });
}

// Prepares the controls, starts the frame and draws the first chart. An early return leaves
// started_ and Ready false, so the window stays open but empty.
void TConch::Start() {
  ShowSelectionMark = DrawAsSelected = false;
  ComboBox1->setCurrentIndex(0);
  SubgroupSize = 1;
  TrackBar1->setEnabled(false);
  TrackBar1->hide();
  Label1->hide();
  if (DataCount != 1 || AttributeCount > 4) return;  // the launcher refuses such lists
  // Size 0 goes with a subgroup column, whose cells form the subgroups; ComboBox1Change and
  // TrackBar1Change keep the same convention.
  if (SubgroupCount == 1) SubgroupSize = 0;
  std::vector<int> attributes;
  // The list is used from entry 1, so entry 0 is skipped. The second condition stops the loop if
  // the count is larger than the list really is.
  for (int i = 1; i <= AttributeCount && i < AttributeColumns.size(); ++i) attributes.push_back(AttributeColumns[i].toInt());
  StartFrame(attributes);
  if (Attributes.empty()) PageControl2->setTabVisible(PageControl2->indexOf(TabSheet6), false);
  PageControl2->setCurrentWidget(TabSheet5);
  // The flags are set after the tree, the tabs and the table are in place and before the first
  // drawing, so from here on a move of the scroll bar may redraw.
  started_ = true;
  Ready = true;
  Stratification();
}

// Takes a snapshot of the controls for the computation. Limits and tolerances travel as the text
// typed, not as numbers, so the same snapshot also serves DrawDiagram as a key for deciding
// whether the last result still holds.
TConchSettings TConch::GatherSettings() const {
  TConchSettings s;
  s.ChartType = S(ComboBox1->currentText());
  s.SubgroupSize = SubgroupSize;
  // checkedId returns -1 when no button is checked; the maximum turns that into method 0.
  s.SigmaMethod = std::max(0, MethodGroup->checkedId());
  s.AutoLimits1 = gr1box->isChecked();
  s.AutoLimits2 = gr2box->isChecked();
  s.Lcl1 = S(Edit2->text()), s.Cl1 = S(Edit3->text()), s.Ucl1 = S(Edit4->text());
  s.Lcl2 = S(Edit5->text()), s.Cl2 = S(Edit6->text()), s.Ucl2 = S(Edit7->text());
  s.LowerSpecOn = SLCHBL->isChecked();
  s.UpperSpecOn = SLCHBU->isChecked();
  s.Lsl = S(LSL->text()), s.Usl = S(USL->text()), s.Target = S(TargetEdit->text());
  s.CurrentDiagram = std::to_string(CurrentDiagram);
  return s;
}

// Runs from rows to levels to computation, then updates the settings page, draws one or two charts
// and collects the information text. It both reads and writes the edits: the settings must be
// gathered before the computed limits and scales are written back.
void TConch::DrawDiagram(QImage &image, const QRect &rect) {
  TConchColumns cols;
  cols.DataColumn = FirstColumn(DataColumns);
  // Column -1 tells the reading code that there is no subgroup column.
  cols.SubgroupColumn = SubgroupCount > 0 ? FirstColumn(SubgroupColumns) : -1;
  cols.Levels = DiagramLevels();
  // The grid does not change while the window lives: its rows are read once.
  if (!rowsRead_) {
    rows_ = ConchReadRows(*Table, cols);
    rowsRead_ = true;
  }
  // Cells of the strata page often keep the same levels (at first every cell keeps them all):
  // the rows and the computation of the diagram drawn last serve again while the levels and
  // the settings are those they were made with.
  if (!dataValid_ || dataLevels_ != cols.Levels) {
    data_ = ConchExtractRows(rows_, cols.Levels);
    dataLevels_ = cols.Levels;
    dataValid_ = true;
    // The key of the result holds the settings but not the levels, so new rows must discard the
    // result explicitly. Otherwise unchanged settings would bring back the charts of the previous
    // level selection.
    resultValid_ = false;
  }
  const TConchData &data = data_;
  // This must come before GatherSettings so that the filled-in target is part of the settings. A
  // text already there, typed or left by an earlier diagram, stays.
  if (TargetEdit->text().isEmpty()) TargetEdit->setText(Q(ConchTargetText(data, std::string())));
  const TConchSettings s = GatherSettings();
  // The computation differs between the general chart and a strata cell only in the format of
  // the capability texts.
  TConchSettings key = s;
  // Every strata cell gets the same blank diagram in the key. Cells "2" and "3" with equal levels
  // and settings thus share one computation, while the general chart "1" never matches a cell and
  // is computed on its own.
  if (key.CurrentDiagram != "1") key.CurrentDiagram.clear();
  if (!resultValid_ || resultKey_ != key) {
    // The computation gets s with the real diagram number; the blanked key is used for comparison
    // alone.
    LastResult = Conchdiag(data, s);
    resultKey_ = std::move(key);
    resultValid_ = true;
  }
  const TConchResult &r = LastResult;
  QStringList info;
  for (const std::string &l : FillInfo(*Table, cols.Levels, s.CurrentDiagram)) info << Q(l);
  // The settings groups of the chart type.
  GroupBox1->setVisible(r.Groups.Group1Visible);
  GroupBox1->setEnabled(r.Groups.Group1Enabled);
  GroupBox1->setTitle(Q(r.Groups.Group1Caption));
  GroupBox2->setVisible(r.Groups.Group2Visible);
  GroupBox2->setTitle(Q(r.Groups.Group2Caption));
  GroupBox4->setEnabled(r.Groups.ToleranceEnabled);
  // The information text ends with the cells the diagram left out, drawn or not.
  const QString left = LeftOutLine(cols.DataColumn, rows_.RowCount, data.DroppedRows, cols.SubgroupColumn >= 0);
  if (r.NotEnoughData || r.Charts.empty()) {
    PaintNotEnoughData(image, rect);
    // A message box appears for the general chart only, and not again while the text stays the
    // same; without the comparison each redraw, for example on a resize, would bring it up again.
    if (!r.Message.empty() && IsGeneralDiagram(CurrentDiagram) && r.Message != lastMessage_) ShowMessage(r.Message);
    lastMessage_ = r.Message;
    if (!left.isEmpty()) info << left;
    SetInfo(info);
    return;
  }
  // After a successful drawing the same message counts as new the next time it occurs.
  lastMessage_.clear();
  // The subgroup-size control follows the number of values.
  {
    // Lowering the maximum can push the value down and emit valueChanged, which would start
    // Stratification again in the middle of this drawing; the blocker prevents that.
    const QSignalBlocker block(TrackBar1);
    // With 25 values the bar runs from 2 to 24. With 2 values the difference is 1, so the maximum
    // is held at 2 and never falls below the minimum.
    TrackBar1->setMaximum(std::max(2, data.ValueCount() - 1));
    Label1->setText(QStringLiteral("размер: ") + QString::number(TrackBar1->value()));
  }
  const bool two = r.Charts.size() == 2;
  Scales2GroupBox->setVisible(two);
  // Cleared first and set again only if the second chart is really drawn, so LowerChartArea is not
  // taken for current after a diagram with one chart.
  LowerChartActive = false;
  for (size_t i = 0; i < r.Charts.size(); ++i) {
    const TControlChart &c = r.Charts[i];
    // Only automatic limits are written into the edits; typed ones stay as they are. When the user
    // unchecks the box, the last computed limits are there as starting values.
    if (i == 0 && gr1box->isChecked()) {
      Edit2->setText(Q(c.LclText)), Edit3->setText(Q(c.ClText)), Edit4->setText(Q(c.UclText));
    }
    if (i == 1 && gr2box->isChecked()) {
      Edit5->setText(Q(c.LclText)), Edit6->setText(Q(c.ClText)), Edit7->setText(Q(c.UclText));
    }
    TConchGraphInput in;
    in.ChartName = Q(c.Name);
    // The graph input only points to the chart inside LastResult, which must stay unchanged until
    // ConchGraph returns.
    in.Chart = &c;
    in.SubgroupSize = SubgroupSize;
    in.ConstantSubgroupSize = r.Subgroups.ConstantSubgroupSize;
    in.ValueCount = data.ValueCount();
    in.Compact = PageControl2->currentWidget() == TabSheet6;
    in.LowerChart = i == 1;
    in.Zones = rbZones->isChecked();
    in.LineNames = LineNames->isChecked();
    in.ShowNames = ShowNames->isChecked();
    in.ShowSL = ShowSL->isChecked();
    in.LowerSpecOn = SLCHBL->isChecked();
    in.UpperSpecOn = SLCHBU->isChecked();
    in.TargetOn = slchbt->isChecked();
    in.Lsl = LSL->text(), in.Usl = USL->text(), in.Target = TargetEdit->text();
    in.PpText = Q(r.PpText), in.CpText = Q(r.CpText);
    in.LevelNames = LevelNames();
    in.DataName = Q(GetColumnProperty(cols.DataColumn, 1, *Table));
    in.CurrentDiagram = QString::number(CurrentDiagram);
    if (c.Name == "Толерансна") {
      const TSubgroups &g = r.Subgroups;
      // Subgroups count from 1, so one extra element is allocated and element 0 stays empty.
      // Matrix is indexed by value first, then subgroup: with sizes 2, 2 and 1 the vector has four
      // elements, and elements 1 to 3 hold 2, 2 and 1 values.
      in.SubgroupValues.assign(static_cast<size_t>(g.Count) + 1, {});
      for (int k = 1; k <= g.Count; ++k)
        for (int j = 1; j <= g.Sizes[k]; ++j) in.SubgroupValues[k].push_back(g.Matrix[j][k]);
    }
    TScaleGroup &sg = in.Scale;
    // The first chart uses the controls of GroupBox5 and the second those of Scales2GroupBox; from
    // here the loop treats both alike through these local pointers.
    QCheckBox *ax = i == 0 ? AutoScaleXCheckBox : AutoScaleX2CheckBox, *ay = i == 0 ? AutoScaleYCheckBox : AutoScaleY2CHeckBox;
    QLineEdit *x0 = i == 0 ? XminEdit : Xmin2Edit, *x1 = i == 0 ? XMaxEdit : XMax2Edit, *y0 = i == 0 ? YMinEdit : YMin2Edit,
              *y1 = i == 0 ? YMaxEdit : YMax2Edit;
    sg.AutoX = ax->isChecked(), sg.AutoY = ay->isChecked();
    sg.XMin = x0->text(), sg.XMax = x1->text(), sg.YMin = y0->text(), sg.YMax = y1->text();
    // The halves use integer division. A rectangle at y 10 with height 601 gives two parts of 300,
    // starting at 10 and 310, and the last pixel row belongs to neither.
    const int h = two ? rect.height() / 2 : rect.height();
    const QRect part(rect.x(), rect.y() + (i == 1 ? rect.height() / 2 : 0), rect.width(), h);
    const TConchGraphOutput out = ConchGraph(image, part, in, Looks);
    // The scale used is shown in the edits again. If nothing was drawn, the edits and the
    // remembered chart area keep their earlier contents.
    if (out.Drawn) {
      x0->setText(out.Scale.XMin), x1->setText(out.Scale.XMax), y0->setText(out.Scale.YMin), y1->setText(out.Scale.YMax);
      (i == 0 ? UpperChartArea : LowerChartArea) = out.Area;
      if (i == 1) LowerChartActive = true;
    }
    info << out.InfoLines;
  }
  if (r.CapabilityComputed) info << Q(r.PpText) << Q(r.CpText);
  if (!left.isEmpty()) info << left;
  SetInfo(info);
}

// Each entry holds whether the check applies, the two texts with their relation, and the message.
// Limits and scales are compared only when their automatic box is unchecked, and the tolerance
// limits only when both are switched on. Lower below centre and centre below upper together also
// settle lower against upper.
std::vector<TPageCheck> TConch::PageChecks() const {
  const bool g1 = !gr1box->isChecked(), g2 = !gr2box->isChecked();
  return {
      {g1, Edit3->text(), TPageCheck::Greater, Edit2->text(), CentreAboveLowerText},
      {g1, Edit4->text(), TPageCheck::Greater, Edit3->text(), UpperAboveCentreText},
      {g2, Edit6->text(), TPageCheck::Greater, Edit5->text(), CentreAboveLowerText},
      {g2, Edit7->text(), TPageCheck::Greater, Edit6->text(), UpperAboveCentreText},
      {SLCHBU->isChecked() && SLCHBL->isChecked(), USL->text(), TPageCheck::Greater, LSL->text(), SpecOrderText},
      {!AutoScaleXCheckBox->isChecked(), XminEdit->text(), TPageCheck::Less, XMaxEdit->text(), ScaleXText},
      {!AutoScaleYCheckBox->isChecked(), YMinEdit->text(), TPageCheck::Less, YMaxEdit->text(), ScaleYText},
      {!AutoScaleX2CheckBox->isChecked(), Xmin2Edit->text(), TPageCheck::Less, XMax2Edit->text(), Scale2XText},
      {!AutoScaleY2CHeckBox->isChecked(), YMin2Edit->text(), TPageCheck::Less, YMax2Edit->text(), Scale2YText},
  };
}

// While the settings page is open the strata tab is hidden, so the way to the strata leads through
// another page. The tab returns on leaving, provided there are attributes to stratify by.
void TConch::PageChanged(QWidget *page) {
  const int strata = PageControl2->indexOf(TabSheet6);
  if (page == TabSheet7) {
    PageControl2->setTabVisible(strata, false);
    ShowSL->setVisible(IndividualType(ComboBox1->currentText()));
  } else {
    PageControl2->setTabVisible(strata, !Attributes.empty());
  }
}

void TConch::SetMethodCount(int count) {
  Methods[2]->setVisible(count >= 3);
  // A hidden button must not stay checked, or GatherSettings would go on passing a method the user
  // can no longer see; the selection falls back to the second one.
  if (count < 3 && Methods[2]->isChecked()) Methods[1]->setChecked(true);
}

// Adjusts the subgroup size, the methods and ShowSL to the chosen type, then redraws once at the
// end.
void TConch::ComboBox1Change() {
  const QString t = ComboBox1->currentText();
  const bool individual = t == QStringLiteral("Xi") || t == QStringLiteral("Xi-MR") || t == QStringLiteral("MR");
  {
    // setValue below could emit valueChanged and run TrackBar1Change, which would redraw before
    // the method group has been adjusted.
    const QSignalBlocker block(TrackBar1);
    // A subgroup column takes precedence over the chart type: even for "Xi" the size becomes 0.
    // Without one, the three individual types use size 1, and the others start at 2 with the bar
    // shown.
    if (SubgroupCount > 0) {
      SubgroupSize = 0;
      TrackBar1->setEnabled(false);
      TrackBar1->hide();
      Label1->hide();
    } else if (individual) {
      SubgroupSize = 1;
      TrackBar1->setEnabled(false);
      TrackBar1->hide();
      Label1->hide();
    } else {
      TrackBar1->setEnabled(true);
      TrackBar1->show();
      Label1->show();
      TrackBar1->setValue(2);
      SubgroupSize = 2;
    }
  }
  static const QStringList withMethod = {QStringLiteral("Xbar(S)"), QStringLiteral("Xbar-S"), QStringLiteral("S"),
                                         QStringLiteral("Xbar(R)"), QStringLiteral("Xbar-R"), QStringLiteral("R"),
                                         QStringLiteral("Xm-R")};
  rg1->setVisible(withMethod.contains(t));
  // Every choice of a type returns to the second method, so an earlier selection is not carried
  // over. The reset comes before SetMethodCount, which then never finds the third button checked
  // here.
  Methods[1]->setChecked(true);
  // The types based on R offer two methods, those based on S all three. For other types the group
  // is hidden, so the count does not matter.
  if (t == QStringLiteral("Xbar(R)") || t == QStringLiteral("Xbar-R") || t == QStringLiteral("R") || t == QStringLiteral("Xm-R"))
    SetMethodCount(2);
  else if (t == QStringLiteral("Xbar(S)") || t == QStringLiteral("Xbar-S") || t == QStringLiteral("S"))
    SetMethodCount(3);
  ShowSL->setVisible(IndividualType(t));
  // The redraw comes last because it reads everything set above: subgroup size, method and type.
  Stratification();
}

void TConch::TrackBar1Change() {
  SubgroupSize = SubgroupCount > 0 ? 0 : TrackBar1->value();
  Label1->setText(QStringLiteral("Размер: ") + QString::number(SubgroupSize));
  Stratification();
}

namespace {
// For an unsuitable chart type the box is both unchecked and disabled. For a suitable one with no
// tolerance box checked it is only disabled and keeps its check mark.
void ToleranceStep2(QCheckBox *ShowSL, const QString &type, bool any) {
  const bool individual = IndividualType(type);
  if (!individual) ShowSL->setChecked(false);
  ShowSL->setEnabled(individual && any);
}
}  // namespace

// A limit already typed is kept; only an empty edit is filled, through ToleranceDefault from the
// target text. Nothing is redrawn here: the next DrawDiagram reads the new state.
void TConch::SLCHBLClick() {
  LSL->setEnabled(SLCHBL->isChecked());
  ToleranceStep2(ShowSL, ComboBox1->currentText(), SLCHBL->isChecked() || SLCHBU->isChecked() || slchbt->isChecked());
  if (SLCHBL->isChecked() && LSL->text().isEmpty()) LSL->setText(ToleranceDefault(TargetEdit->text(), 0.75));
}

void TConch::SLCHBUClick() {
  USL->setEnabled(SLCHBU->isChecked());
  ToleranceStep2(ShowSL, ComboBox1->currentText(), SLCHBL->isChecked() || SLCHBU->isChecked() || slchbt->isChecked());
  if (SLCHBU->isChecked() && USL->text().isEmpty()) USL->setText(ToleranceDefault(TargetEdit->text(), 1.25));
}

// No default is needed for the target, since DrawDiagram fills an empty one from the data.
void TConch::slchbtClick() {
  TargetEdit->setEnabled(slchbt->isChecked());
  ToleranceStep2(ShowSL, ComboBox1->currentText(), SLCHBL->isChecked() || SLCHBU->isChecked() || slchbt->isChecked());
}

// ---- TConchp --------------------------------------------------------------------------------

namespace {
TSpcWindowConfig ConchpConfig() {
  TSpcWindowConfig c;
  // DrawDiagram finds "p" and "np" by these texts when it removes them, so the spelling must agree
  // in both places.
  c.ChartTypes = {QStringLiteral("p"), QStringLiteral("np"), QStringLiteral("c"), QStringLiteral("u")};
  c.ColumnDivisor = 380;
  // Both row divisors are equal because a diagram of this window always consists of a single
  // chart.
  c.RowDivisor = c.DoubleChartRowDivisor = 250;
  c.HelpPage = QStringLiteral("controlch-attr.htm");
  SetControlChartCommandTexts(c);
  c.HasUpdateItem = true;
  c.RecentFilesItem = true;
  return c;
}
}  // namespace

TConchp::TConchp(QWidget *parent)
    : TSpcWindow(parent, QStringLiteral("Контролна карта - качествени признаци"), ConchpConfig()) {
  setObjectName(QStringLiteral("Conchp"));
  Label3->setText(QStringLiteral("Вид карта:"));
  QWidget *right = ComboBox1->parentWidget();
  auto *rl = static_cast<QVBoxLayout *>(right->layout());
  auto *sizeRow = new QHBoxLayout;
  // This text remains as long as a subgroup-size column supplies the sizes; Start replaces it with
  // a number and enables the edit when there is none.
  Edit2 = MakeEdit(right, "Edit2", QStringLiteral("променлив"));
  Edit2->setEnabled(false);
  // The edit takes digits and the plus sign, so neither a minus nor a decimal separator. It is
  // given to the frame's event filter directly instead of through AddNumericEdit.
  Edit2->setProperty("allowedKeys", QStringLiteral("+0123456789"));
  Edit2->installEventFilter(this);
  Button1 = new QPushButton(QStringLiteral("ОК"), right);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setFixedWidth(34);
  sizeRow->addWidget(Edit2);
  sizeRow->addWidget(Button1);
  rl->addLayout(sizeRow);

  GroupBox1 = new QGroupBox(Settings);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  {
    auto *l = new QGridLayout(GroupBox1);
    gr1box = new QCheckBox(QStringLiteral("Автоматично"), GroupBox1);
    gr1box->setObjectName(QStringLiteral("gr1box"));
    gr1box->setChecked(true);
    l->addWidget(gr1box, 0, 0, 1, 2);
    auto edit = [&](int r, QLineEdit *&e, const char *name, QLabel *&label, const QString &caption) {
      e = MakeEdit(GroupBox1, name);
      e->setEnabled(false);
      AddNumericEdit(e);
      label = new QLabel(caption, GroupBox1);
      label->setEnabled(false);
      l->addWidget(label, r, 0);
      l->addWidget(e, r, 1);
    };
    edit(1, Edit3, "Edit3", Label4, QStringLiteral("LCL"));
    edit(2, Edit4, "Edit4", Label5, QStringLiteral("CL"));
    edit(3, Edit5, "Edit5", Label6, QStringLiteral("UCL"));
    gr2box = new QCheckBox(QStringLiteral("Допустима дефектност"), GroupBox1);
    gr2box->setObjectName(QStringLiteral("gr2box"));
    // gr2box starts disabled because automatic limits are on; gr1boxClick enables it when they are
    // switched off.
    gr2box->setEnabled(false);
    l->addWidget(gr2box, 4, 0, 1, 2);
    edit(5, Edit6, "Edit6", Label7, QStringLiteral("p"));
    Label8 = new QLabel(GroupBox1);
    Label8->setEnabled(false);
    l->addWidget(Label8, 6, 1);
  }
  GroupBox5 = MakeScaleGroup(QStringLiteral(" Мащаб "), "GroupBox5", true, AutoScaleXCheckBox, AutoScaleYCheckBox, XminEdit,
                             XMaxEdit, YMinEdit, YMaxEdit);
  SettingsGrid->addWidget(GroupBox1, 0, 0);
  SettingsGrid->addWidget(GroupBox3, 0, 1);
  SettingsGrid->addWidget(ShowNames, 1, 1);
  SettingsGrid->addWidget(GroupBox5, 2, 0);
  SettingsGrid->setRowStretch(3, 1);
  // The settings page is current from the beginning. With attributes Start leaves it so, and its
  // last line then skips the drawing.
  PageControl2->setCurrentWidget(TabSheet7);

  connect(gr1box, &QCheckBox::clicked, this, [this] { gr1boxClick(); });
  connect(gr2box, &QCheckBox::clicked, this, [this] { gr2boxClick(); });
  connect(ComboBox1, &QComboBox::activated, this, [this](int) { Stratification(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// There are three states. With automatic limits all the edits are off. Without them, either Edit3
// to Edit5 are open for typed limits or, with gr2box checked, only Edit6 is open for the standard
// value.
void TConchp::gr1boxClick() {
  const bool g1 = gr1box->isChecked(), g2 = gr2box->isChecked();
  for (QLineEdit *e : {Edit3, Edit4, Edit5}) e->setEnabled(!g1 && !g2);
  gr2box->setEnabled(!g1);
  Edit6->setEnabled(g2 && !g1);
  // The labels copy the state of their edits, so these lines must follow the ones that enable or
  // disable the edits.
  Label4->setEnabled(Edit3->isEnabled()), Label5->setEnabled(Edit4->isEnabled()), Label6->setEnabled(Edit5->isEnabled());
  Label7->setEnabled(Edit6->isEnabled());
  Label8->setEnabled(gr2box->isEnabled());
}

// gr2box can be clicked only while the automatic limits are off, so testing g2 alone is enough for
// Edit3 to Edit5.
void TConchp::gr2boxClick() {
  const bool g1 = gr1box->isChecked(), g2 = gr2box->isChecked();
  Edit6->setEnabled(g2 && !g1);
  for (QLineEdit *e : {Edit3, Edit4, Edit5}) e->setEnabled(!g2);
  Label4->setEnabled(Edit3->isEnabled()), Label5->setEnabled(Edit4->isEnabled()), Label6->setEnabled(Edit5->isEnabled());
  Label7->setEnabled(Edit6->isEnabled());
}

void TConchp::Start() {
  ShowSelectionMark = DrawAsSelected = false;
  ComboBox1->setCurrentIndex(0);
  if (DataCount != 1) return;  // the launcher refuses such lists
  // Without a size column all the subgroups share one size, which the user can edit and which
  // starts at 30.
  if (SubgroupCount == 0) {
    Edit2->setEnabled(true);
    Edit2->setText(QStringLiteral("30"));
  }
  std::vector<int> attributes;
  for (int i = 1; i <= AttributeCount && i < AttributeColumns.size(); ++i) attributes.push_back(AttributeColumns[i].toInt());
  StartFrame(attributes);
  GroupBox3->setEnabled(!Attributes.empty());
  GroupBox3->setVisible(true);
  if (Attributes.empty()) {
    PageControl2->setTabVisible(PageControl2->indexOf(TabSheet6), false);
    PageControl2->setCurrentWidget(TabSheet5);
  } else {
    // With attributes no diagram is selected yet. The tree stays disabled, since there is no cell
    // whose levels it could change.
    CurrentDiagram = Config.NoCellDiagram;
    TreeView1->setEnabled(false);
  }
  started_ = true;
  Ready = true;
  // Only the general page is drawn at once; with attributes the settings page is still current and
  // drawing waits for a page change.
  if (PageControl2->currentWidget() == TabSheet5) Stratification();
}

// Extracts and computes afresh on every call, without the caching of TConch. The order matters:
// the data may change the list of chart types, which must be settled before the settings are read.
void TConchp::DrawDiagram(QImage &image, const QRect &rect) {
  TConchpColumns cols;
  cols.DataColumn = FirstColumn(DataColumns);
  cols.SubgroupColumn = SubgroupCount > 0 ? FirstColumn(SubgroupColumns) : -1;
  cols.Levels = DiagramLevels();
  const TConchpData data = ConchpExtractData(*Table, cols, S(Edit2->text()));
  // The list starts with four types and has two after the removal, so the count test lets this
  // happen only once.
  if (data.DefectCounts && ComboBox1->count() >= 3) {
    // The data count defects: the proportion charts go for good.
    for (const QString &t : {QStringLiteral("p"), QStringLiteral("np")}) ComboBox1->removeItem(ComboBox1->findText(t));
    // Selects "c", now the first item. setCurrentIndex does not emit activated, so no second
    // drawing starts from within this one.
    ComboBox1->setCurrentIndex(0);
  }
  TConchpSettings s;
  s.ChartType = S(ComboBox1->currentText());
  s.AutoLimits = gr1box->isChecked();
  s.StandardLimits = gr2box->isChecked();
  s.Standard = S(Edit6->text());
  s.Lcl = S(Edit3->text()), s.Cl = S(Edit4->text()), s.Ucl = S(Edit5->text());
  s.SizeText = S(Edit2->text());
  s.DataName = GetColumnProperty(cols.DataColumn, 1, *Table);
  LastResult = ConchpConchdiag(data, s);
  const TConchpResult &r = LastResult;
  QStringList info;
  for (const std::string &l : FillInfo(*Table, cols.Levels, std::to_string(CurrentDiagram))) info << Q(l);
  // The information text ends with the cells the diagram left out, drawn or not.
  const QString left = LeftOutLine(cols.DataColumn, data.RowCount, data.DroppedRows, cols.SubgroupColumn >= 0);
  // Leaving here keeps the captions, limits and scales of the last chart drawn, because all of
  // them are written further down.
  if (r.NotEnoughData) {
    PaintNotEnoughData(image, rect);
    if (!left.isEmpty()) info << left;
    SetInfo(info);
    return;
  }
  GroupBox1->setTitle(Q(r.Group1Caption));
  gr2box->setText(Q(r.Group2Caption));
  Label8->setText(Q(r.Label8));
  Label7->setText(Q(r.Label7));
  // The texts of the result are written back in every mode, so they replace typed limits as well
  // as automatic ones.
  Edit3->setText(Q(r.LclText)), Edit4->setText(Q(r.ClText)), Edit5->setText(Q(r.UclText)), Edit6->setText(Q(r.CentreText));
  // The result is repacked as a TControlChart so that ConchGraph can serve both windows. The input
  // holds a pointer to this local, which therefore has to outlive the call.
  TControlChart c;
  c.Name = s.ChartType;
  c.Point = r.Point, c.Lcl = r.Lcl, c.Cl = r.Cl, c.Ucl = r.Ucl;
  // Limited must be as long as Point; every entry is marked with 1.
  c.Limited.assign(c.Point.size(), 1);
  TConchGraphInput in;
  in.Attribute = true;
  in.ChartName = ComboBox1->currentText();
  in.Chart = &c;
  in.ValueCount = data.ValueCount();
  in.Compact = PageControl2->currentWidget() == TabSheet6;
  in.ShowNames = ShowNames->isChecked();
  in.LevelNames = LevelNames();
  in.CurrentDiagram = QString::number(CurrentDiagram);
  for (size_t k = 1; k < r.ResultLines.size() && k <= 2; ++k) in.AttributeHeader << Q(r.ResultLines[k]);
  in.Scale.AutoX = AutoScaleXCheckBox->isChecked(), in.Scale.AutoY = AutoScaleYCheckBox->isChecked();
  in.Scale.XMin = XminEdit->text(), in.Scale.XMax = XMaxEdit->text(), in.Scale.YMin = YMinEdit->text(),
  in.Scale.YMax = YMaxEdit->text();
  const TConchGraphOutput out = ConchGraph(image, rect, in, Looks);
  if (out.Drawn) {
    XminEdit->setText(out.Scale.XMin), XMaxEdit->setText(out.Scale.XMax);
    YMinEdit->setText(out.Scale.YMin), YMaxEdit->setText(out.Scale.YMax);
    UpperChartArea = out.Area;
    LowerChartActive = false;
  }
  for (const std::string &l : r.ResultLines) info << Q(l);
  if (!left.isEmpty()) info << left;
  SetInfo(info);
}

void TConchp::PageChanged(QWidget *page) {
  // Leaving the settings page restores nothing: the tree stays disabled and no cell is selected
  // until the frame changes that.
  if (page != TabSheet7) return;
  // The settings page counts as the strata page without a selected cell.
  CurrentDiagram = Config.NoCellDiagram;
  if (!Attributes.empty()) TreeView1->setEnabled(false);
  Label2->setText(QStringLiteral("none"));
  ShowSelectionMark = false;
}

// Typed limits are compared only with the automatic ones off, and the scale bounds only when
// entered by hand. Edit2 and Edit6 have no check here.
std::vector<TPageCheck> TConchp::PageChecks() const {
  const bool g1 = !gr1box->isChecked();
  return {
      {g1, Edit4->text(), TPageCheck::Greater, Edit3->text(), CentreAboveLowerText},
      {g1, Edit5->text(), TPageCheck::Greater, Edit4->text(), UpperAboveCentreText},
      {!AutoScaleXCheckBox->isChecked(), XminEdit->text(), TPageCheck::Less, XMaxEdit->text(), ScaleXText},
      {!AutoScaleYCheckBox->isChecked(), YMinEdit->text(), TPageCheck::Less, YMaxEdit->text(), ScaleYText},
  };
}

// ---- Factory --------------------------------------------------------------------------------

TAnalysisWindow *NewConchWindow(QWidget *parent) { return new TConch(parent); }
// A given parent owns the window and deletes it; with a null parent that falls to the caller. The
// new window stays empty until its column lists are set and Start is called.
TAnalysisWindow *NewConchpWindow(QWidget *parent) { return new TConchp(parent); }
TAnalysisWindow *NewRRWindow(QWidget *parent) { return new TRR(parent); }
