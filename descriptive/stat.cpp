/*
 * Turns one or two grid columns into text reports on tabbed pages. Start reads each set once into
 * sets_, ExtractData reduces it to the rows its level marks keep and recomputes Stat1 or Stat2,
 * and the report methods combine those figures with the edit fields and fill a memo. CurrentSet
 * ("1", "2" or "3" for the joint page) steers which controls, set and memo the shared handlers
 * use, so it must be updated before they run. Signals from the lists, tabs and tree are ignored
 * until started_ is set at the end of Start.
 */
#include "stat.h"

#include "formcontrols.h"
#include "formdialogs.h"
#include "msgbox.h"
#include "outil.h"
#include "oxmat.h"
#include "reportfile.h"
#include "reportwindow.h"
#include "shellhost.h"
#include "StdText.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>

using ox::form::MakeButton;
using ox::form::MakeCheck;
using ox::form::MakeEdit;

namespace {

// The alpha and variance fields take digits and the two decimal separators only.
const QString kUnsignedKeys = QStringLiteral("[0-9.,]*");

using vcl::S;
using vcl::Q;

// The parent owns the label. Its place among the parent's children matters on the tab sheets,
// since LayoutControls finds labels there by index.
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

} // namespace

TStati::TStati(QWidget *parent) : TFixedListWindow(parent, QStringLiteral("Базов статистически анализ")) {
  setObjectName(QStringLiteral("Stat"));
  HelpPageName = QStringLiteral("basicstat.htm");
  ChooseSaveFile = [this] {
    return ox::form::AskSaveFile(this, QStringLiteral("Save results"), QStringLiteral("Text files (*.txt)"),
                                 QStringLiteral("txt"));
  };
  ChoosePrinter = [this](QPrinter &printer) { return ox::form::AskPrinter(this, printer); };
  ChooseFont = [this](QFont &font) { return ox::form::AskFont(this, font); };
  // The control pointers have no initialisers, so the controls must exist before anything can
  // trigger resizeEvent, which dereferences them through LayoutControls.
  BuildControls();
  BuildMenus();
  resize(760, 480);
}

void TStati::BuildControls() {
  PageControl2 = new QTabWidget(this);
  PageControl2->setObjectName(QStringLiteral("PageControl2"));
  // The pointer fields are references to the window's own members, so assigning p.combo or p.memo
  // in the loop below sets ComboBox1, Memo1 and their counterparts.
  struct Page {
    QWidget *&sheet;
    const char *name;
    QComboBox *&combo;
    const char *comboName;
    QLineEdit *&alpha;
    const char *alphaName;
    QLineEdit *&v1;
    const char *v1Name;
    QLabel *&l1;
    const char *l1Name;
    const char *l1Text;
    QLineEdit *&v2;
    const char *v2Name;
    QLabel *&l2;
    const char *l2Name;
    const char *l2Text;
    QPushButton *&button;
    const char *buttonName;
    QTextEdit *&memo;
    const char *memoName;
  };
  // The numbering is not uniform: value fields 1 and 2 are Edit3 and Edit4 on the first page, but
  // Edit7 and Edit6 on the second and Edit10 and Edit9 on the third. Statistics, CStatistics and
  // ComboBox1Change repeat this mapping and must change with it.
  Page pages[] = {
      {TabSheet5, "TabSheet5", ComboBox1, "ComboBox1", Edit2, "Edit2", Edit3, "Edit3", Label3, "Label3", "m0", Edit4,
       "Edit4", Label4, "Label4", "Дисперсия", Button1, "Button1", Memo1, "Memo1"},
      {TabSheet6, "TabSheet6", ComboBox2, "ComboBox2", Edit5, "Edit5", Edit7, "Edit7", Label7, "Label7", "m0", Edit6,
       "Edit6", Label6, "Label6", "Дисперсия", Button2, "Button2", Memo2, "Memo2"},
      {TabSheet7, "TabSheet7", ComboBox3, "ComboBox3", Edit8, "Edit8", Edit10, "Edit10", Label10, "Label10", "V1", Edit9,
       "Edit9", Label9, "Label9", "V2", Button3, "Button3", Memo3, "Memo3"},
  };
  for (Page &p : pages) {
    p.sheet = new QWidget;
    p.sheet->setObjectName(QString::fromLatin1(p.name));
    p.combo = new QComboBox(p.sheet);
    p.combo->setObjectName(QString::fromLatin1(p.comboName));
    p.combo->setPlaceholderText(QStringLiteral("Select action"));
    p.alpha = MakeEdit(p.sheet, p.alphaName, QStringLiteral("0.05"), kUnsignedKeys);
    // The three labels and three edits of a sheet must be created in the order alpha, value 1,
    // value 2, because LayoutControls addresses them as 0, 1 and 2.
    MakeLabel(p.sheet, (std::string(p.alphaName) + "Label").c_str(), QStringLiteral("Алфа"));
    // Value field 1 (m0, V0 or V1) accepts any key, a minus sign included; value field 2 (the
    // variance, V2) takes digits only.
    p.v1 = MakeEdit(p.sheet, p.v1Name, QString());
    p.l1 = MakeLabel(p.sheet, p.l1Name, QString::fromUtf8(p.l1Text));
    p.v2 = MakeEdit(p.sheet, p.v2Name, QString(), kUnsignedKeys);
    p.l2 = MakeLabel(p.sheet, p.l2Name, QString::fromUtf8(p.l2Text));
    p.button = MakeButton(p.sheet, p.buttonName, QStringLiteral("Анализирай"));
    p.memo = new QTextEdit(p.sheet);
    p.memo->setObjectName(QString::fromLatin1(p.memoName));
    p.memo->setReadOnly(true);
    p.memo->setLineWrapMode(QTextEdit::NoWrap);
    p.memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    p.memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(12);
    p.memo->setFont(f);
    p.memo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The memo is captured by value because p ends with the loop. ImageMenu is read when the menu
    // is requested, so it may be created later, in BuildMenus.
    connect(p.memo, &QWidget::customContextMenuRequested, this,
            [this, memo = p.memo](const QPoint &pos) { ImageMenu->popup(memo->mapToGlobal(pos)); });
    // All three lists share one handler, which picks its list from CurrentSet. The started_ test
    // keeps filling the lists and preselecting entries from producing reports on sets not yet
    // read.
    connect(p.combo, &QComboBox::currentIndexChanged, this, [this] {
      if (started_) ComboBox1Change();
    });
    // The alpha field gets no filter, so an unusable alpha is not rolled back when focus leaves
    // it.
    for (QLineEdit *e : {p.v1, p.v2}) e->installEventFilter(this);
  }
  // Both one-sample lists get the same entries in the same order, so a task index means the same
  // on either page.
  for (const auto &items : OneSampleTasks()) {
    ComboBox1->addItem(Q(items));
    ComboBox2->addItem(Q(items));
  }
  // The joint list starts without the paired tasks; Start appends them when the rows of the two
  // sets can be paired.
  for (const auto &items : TwoSampleTasks(false)) ComboBox3->addItem(Q(items));
  // Leaves nothing chosen until Start selects the first task.
  for (QComboBox *c : {ComboBox1, ComboBox2, ComboBox3}) c->setCurrentIndex(-1);
  AssumeEq = MakeCheck(TabSheet7, "AssumeEq", QStringLiteral("Допуска се че дисперсиите са равни"), true);
  AssumeEq->hide();
  connect(Button1, &QPushButton::clicked, this, [this] { Statistics(true); });
  connect(Button2, &QPushButton::clicked, this, [this] { Statistics(true); });
  connect(Button3, &QPushButton::clicked, this, [this] { CStatistics(true); });
  // The order of the tabs is fixed by the code: PageControl2Change takes page index + 1 as
  // CurrentSet. Hiding a tab, as done below, does not shift the indices of the others.
  PageControl2->addTab(TabSheet5, QString());
  PageControl2->addTab(TabSheet6, QString());
  PageControl2->addTab(TabSheet7, QStringLiteral("Съвместен анализ"));
  PageControl2->setTabVisible(1, false);
  PageControl2->setTabVisible(2, false);
  connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
    if (started_) PageControl2Change();
  });

  TreeLabel = MakeLabel(this, "TreeLabel", QStringLiteral("Признаци"));
  TreeUnderline = MakeLabel(this, "TreeUnderline", QString(16, QLatin1Char('_')));
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->header()->hide();
  // A click on the check mark and the Space key both come here.
  connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) { TreeView1Click(item); });
}

void TStati::BuildMenus() {
  // Using this as the connection's context drops the handler together with the window. An empty
  // key leaves the action without a shortcut.
  auto add = [this](QMenu *menu, const QString &text, const char *name, const QKeySequence &key, auto handler) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  SetReportFileMenu(FileMenu, this, [this] { Savetotextfile1Click(); }, [this] { N5Click(); });
  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  // Puts the menu before the present second entry of the bar. If there is no second entry,
  // value(1) gives null and the menu is appended.
  MainMenu1->insertMenu(MainMenu1->actions().value(1), edit);
  add(edit, QStringLiteral("&Избери всичко"), "SelectAll1", QKeySequence(QStringLiteral("Ctrl+A")), [this] { SelectAll1Click(); });
  add(edit, QStringLiteral("&Копирай в клипборда"), "Copy1", QKeySequence(QStringLiteral("Ctrl+D")), [this] { Copy1Click(); });
  add(edit, QStringLiteral("Шрифт"), "N2", QKeySequence(), [this] { N2Click(); });

  ImageMenu = new QMenu(this);
  ImageMenu->setObjectName(QStringLiteral("ImageMenu"));
  add(ImageMenu, QStringLiteral("Избери всичко"), "PopSelectAll", QKeySequence(QStringLiteral("Ctrl+A")), [this] { SelectAll1Click(); });
  add(ImageMenu, QStringLiteral("Копирай в клипборда"), "PopCopy", QKeySequence(QStringLiteral("Ctrl+C")), [this] { Copy1Click(); });
  add(ImageMenu, QStringLiteral("Запиши в текстов файл"), "PopSave", QKeySequence(), [this] { Savetotextfile1Click(); });
  add(ImageMenu, QStringLiteral("Отпечати !"), "PopPrint", QKeySequence(), [this] { N5Click(); });
  ImageMenu->addSeparator();
  add(ImageMenu, QStringLiteral("Шрифт"), "PopFont", QKeySequence(), [this] { N2Click(); });
}

// ---- Data --------------------------------------------------------------------------------------

bool TStati::ReadSet(TDataSet &set, const std::shared_ptr<oxgrid::GridData> &grid, const int *attributes,
                     int attributeCount, int dataColumn, int &rowCount) {
  // Column 0 and row 0 are not data: valid columns run from 1 to ColCount() - 1. A false return
  // can leave the set partly filled, so the caller must not go on with it.
  if (!grid || dataColumn < 1 || dataColumn >= grid->ColCount()) return false;
  set.Grid = grid.get();
  set.DataColumn = dataColumn;
  set.Attributes.clear();
  std::vector<int> levelCounts;
  for (int k = 0; k < attributeCount; ++k) {
    if (attributes[k] < 1 || attributes[k] >= grid->ColCount()) return false;
    set.Attributes.push_back(ReadAttributeLevels(*grid, attributes[k]));
    levelCounts.push_back(static_cast<int>(set.Attributes.back().Levels.size()));
  }
  // The counts are in the order of set.Attributes, so attribute k means the same in the filter, in
  // RowLevels and in the tree.
  set.Filter.Reset(levelCounts);
  // The data rows run down to the first empty (or single blank) cell of the data column.
  int r = 1;
  while (r < grid->RowCount()) {
    const std::string_view c = grid->CellView(dataColumn, r);
    if (c.empty() || c == " ") break;
    ++r;
  }
  // r is now the blank row or the row count. If row 6 is the first blank one, rows 1 to 5 hold
  // data and rowCount is 5; a blank row 1 gives 0.
  rowCount = r - 1;
  // The texts below that cell, here and in the data window's column below the analysis grid's end.
  set.BelowBlank = CellsLeftBelow(grid.get(), grid == AnalysisGrid ? CellsBelowBlank : SecondCellsBelowBlank, dataColumn, r);
  set.Values.resize(static_cast<size_t>(rowCount));
  // Value i comes from grid row i + 1; RowLevels below uses the same shift, which keeps values and
  // levels aligned.
  for (int i = 0; i < rowCount; ++i) set.Values[i] = static_cast<double>(StrToFloatAny(grid->CellView(dataColumn, i + 1)));
  // Levels are resolved once here, so a changed check mark needs a new filter pass but no new
  // reading of the grid.
  set.RowLevels.assign(set.Attributes.size(), std::vector<int>(static_cast<size_t>(rowCount), 0));
  for (size_t k = 0; k < set.Attributes.size(); ++k)
    for (int i = 0; i < rowCount; ++i)
      set.RowLevels[k][i] = LevelOfCell(set.Attributes[k], grid->Cell(set.Attributes[k].Column, i + 1));
  return true;
}

// which must be 1 or 2, as it indexes sets_ directly. Values and RowLevels stay untouched, so a
// level switched off can be switched on again.
void TStati::ExtractData(int which) {
  TDataSet &set = sets_[which - 1];
  TBasicStat &stat = which == 1 ? Stat1 : Stat2;
  TDataVector values;
  values.reserve(set.Values.size());
  std::vector<int> levels(set.Attributes.size());
  set.Texts = 0;
  set.KeptValues.clear();
  for (size_t i = 0; i < set.Values.size(); ++i) {
    for (size_t k = 0; k < levels.size(); ++k) levels[k] = set.RowLevels[k][i];
    if (!set.Filter.RowKept(0, levels)) continue;
    // Stored before the missing-value test so that gaps keep their place for PairRows. Kept rows
    // 3, missing, 5 give three KeptValues and Texts = 1, but just two numbers for the statistics.
    set.KeptValues.push_back(set.Values[i]);
    // Cells that are not numbers are left out of the statistics; the report says how many.
    if (IsMissing(set.Values[i])) {
      ++set.Texts;
      continue;
    }
    values.push_back(set.Values[i]);
  }
  // Clears the previous result first; Name and Data are set after the reset, which would otherwise
  // wipe them.
  stat = TBasicStat();
  ComputeBasicStat(values, stat);
  stat.Name = set.Grid ? ox::GetColumnProperty(set.DataColumn, 1, *set.Grid) : std::string();
  // The move leaves values unusable, so it has to follow the computation.
  stat.Data = std::move(values);
}

// The order matters: sets are read, then extracted, then shown, and started_ is set last, before
// the first report is requested directly.
void TStati::Start() {
  // The launcher has checked the selections; a window given none stays empty.
  if (!AnalysisGrid || DataCount != 1 || AttributeCount < 0 || AttributeCount > 4) return;
  if (!ReadSet(sets_[0], AnalysisGrid, AttributeColumns.data(), AttributeCount, DataColumns[0], RowCount1)) return;
  // The conditions are tested left to right, so the second grid is not read unless it exists and
  // its counts fit. If any test or the reading fails, the window goes on with one set.
  const bool second = HasSecondSet && SecondAnalysisGrid && SecondDataCount == 1 && SecondAttributeCount >= 0 &&
                      SecondAttributeCount <= 4 &&
                      ReadSet(sets_[1], SecondAnalysisGrid, SecondAttributeColumns.data(), SecondAttributeCount,
                              SecondDataColumns[0], RowCount2);
  // Stat1 is filled by ExtractData a few lines below, so the column's name is taken from the grid
  // when Stat1.Name is still empty.
  PageControl2->setTabText(0, Q(Stat1.Name.empty() ? ox::GetColumnProperty(DataColumns[0], 1, *AnalysisGrid) : Stat1.Name));
  ComboBox1->setCurrentIndex(0);
  CurrentSet = QStringLiteral("1");
  ExtractData(1);
  ComboBox3->setCurrentIndex(0);
  if (second) {
    ExtractData(2);
    PageControl2->setTabText(1, Q(Stat2.Name));
    PageControl2->setTabVisible(1, true);
    PageControl2->setTabVisible(2, true);
    ComboBox2->setCurrentIndex(0);
    // Needs both extractions done. The list is decided here once; later changes of the check marks
    // do not alter it, though CStatistics pairs the kept rows anew for each report.
    if (PairRows(sets_[0].KeptValues, sets_[1].KeptValues).Paired) {
      ComboBox3->addItem(Q(TwoSampleTasks(true)[15]));
      ComboBox3->addItem(Q(TwoSampleTasks(true)[16]));
    }
  } else {
    HasSecondSet = false;
  }
  // One set with attributes is enough to show the tree, on both set pages.
  const bool anyAttributes = !sets_[0].Attributes.empty() || (second && !sets_[1].Attributes.empty());
  TreeView1->setVisible(anyAttributes);
  TreeLabel->setVisible(anyAttributes);
  TreeUnderline->setVisible(anyAttributes);
  PageControl2->setCurrentIndex(0);
  CurrentSet = QStringLiteral("1");
  ShowTree(1);
  started_ = true;
  ComboBox1Change();
  // The layout depends on whether the tree is shown, so it is recomputed after the visibility was
  // set above.
  LayoutControls();
}

// Draws the marks from the set's own filter, which is how each set's choice returns when its page
// is opened again.
void TStati::ShowTree(int which) {
  const TDataSet &set = sets_[which - 1];
  FillLevelTree(TreeView1, set.Attributes, [&set](int a, int l) { return set.Filter.Kept(0, a, l); });
}

// ---- Reports -----------------------------------------------------------------------------------

void TStati::Show(QTextEdit *memo, const std::vector<std::string> &lines) {
  // Set as plain text, so characters such as "<" in a report are shown literally and not taken as
  // markup.
  QStringList text;
  text.reserve(static_cast<int>(lines.size()));
  for (const std::string &l : lines) text << Q(l);
  memo->setPlainText(text.join(QLatin1Char('\n')));
}

// A set that was never read has no grid and gives no notice. BelowBlank stays as ReadSet left it,
// while Texts follows the latest extraction.
std::string TStati::LeftOut(int set) const {
  const TDataSet &d = sets_[set - 1];
  return d.Grid ? LeftOutNotice(ox::GetColumnProperty(d.DataColumn, 1, *d.Grid), d.BelowBlank, d.Texts) : std::string();
}

// Works on Stat1 or Stat2 as last extracted and does not extract itself. Any CurrentSet other than
// "1" counts as the second set, so the joint page must not come here.
void TStati::Statistics(bool fromButton) {
  const bool first = CurrentSet == QStringLiteral("1");
  const TBasicStat &stat = first ? Stat1 : Stat2;
  QComboBox *combo = first ? ComboBox1 : ComboBox2;
  QLineEdit *alpha = first ? Edit2 : Edit5, *v1 = first ? Edit3 : Edit7, *v2 = first ? Edit4 : Edit6;
  TOneSampleFields fields{S(alpha->text()), S(v1->text()), S(v2->text())};
  const int task = combo->currentIndex();
  // The refilled values go back into the edits before the report is built, so the fields show what
  // the report was given. Text typed there is replaced.
  if (!fromButton) {
    RefillOneSampleFields(stat, task, fields);
    v1->setText(Q(fields.Value1));
    v2->setText(Q(fields.Value2));
  }
  std::vector<std::string> lines = OneSampleReport(stat, task, fields);
  // A report of figures (not a one-line refusal) says which cells it left out.
  if (const std::string notice = LeftOut(first ? 1 : 2); !notice.empty() && lines.size() > 1)
    lines.insert(lines.end(), {"", notice});
  Show(first ? Memo1 : Memo2, lines);
}

// Uses the latest extraction of both sets, so marks changed on the set pages carry over to the
// joint page.
void TStati::CStatistics(bool fromButton) {
  TTwoSampleFields fields{S(Edit8->text()), S(Edit10->text()), S(Edit9->text()), AssumeEq->isChecked()};
  if (!fromButton) {
    RefillTwoSampleFields(Stat1, Stat2, fields);
    Edit10->setText(Q(fields.V1));
    Edit9->setText(Q(fields.V2));
  }
  std::vector<std::string> lines = TwoSampleReport(Stat1, Stat2, ComboBox3->currentIndex(), fields,
                                                   PairRows(sets_[0].KeptValues, sets_[1].KeptValues));
  // Puts one blank line before the first notice and none between two. A one-line refusal stays as
  // it is, because both passes see a size of 1.
  bool spaced = false;
  for (int set : {1, 2})
    if (const std::string notice = LeftOut(set); !notice.empty() && lines.size() > 1) {
      if (!spaced) lines.emplace_back();
      spaced = true;
      lines.push_back(notice);
    }
  Show(Memo3, lines);
}

void TStati::ComboBox1Change() {
  if (CurrentSet == QStringLiteral("3")) {
    const int i = ComboBox3->currentIndex();
    // An index of -1, nothing chosen, also counts as i <= 3 and shows the value fields.
    const bool values = i <= 3 || i == 10 || i == 11;
    for (QWidget *w : {static_cast<QWidget *>(Edit10), static_cast<QWidget *>(Label10), static_cast<QWidget *>(Edit9),
                       static_cast<QWidget *>(Label9)})
      w->setVisible(values);
    // The check box lies where the first value field's label is; tasks 12 and 13 hide the value
    // fields, so the two do not overlap.
    AssumeEq->setVisible(i == 12 || i == 13);
    CStatistics(false);
    return;
  }
  const bool first = CurrentSet == QStringLiteral("1");
  const int i = (first ? ComboBox1 : ComboBox2)->currentIndex();
  QLineEdit *v1 = first ? Edit3 : Edit7, *v2 = first ? Edit4 : Edit6;
  QLabel *l1 = first ? Label3 : Label7, *l2 = first ? Label4 : Label6;
  // Together with show2 this gives, for example, both fields for task 0, the variance alone for
  // task 2, neither for task 5, both for task 10, and the first field alone for task 12.
  const bool show1 = i <= 0 || i >= 10;
  const bool show2 = i <= 3 || i == 10 || i == 11;
  v1->setVisible(show1);
  l1->setVisible(show1);
  v2->setVisible(show2);
  l2->setVisible(show2);
  // From task 14 on, the first field holds a hypothesised V0 instead of m0; the field itself is
  // the same.
  l1->setText(i >= 14 ? QStringLiteral("V0") : QStringLiteral("m0"));
  Statistics(false);
}

void TStati::PageControl2Change() {
  const int page = PageControl2->currentIndex();
  // Set first, because the calls below choose their controls and set by it. Page 0 becomes "1" and
  // page 2 becomes "3".
  CurrentSet = QString::number(page + 1);
  if (page <= 1) {
    ShowTree(page + 1);
    ExtractData(page + 1);
  }
  ComboBox1Change();
  // The joint page has no tree of its own: the last one stays visible but cannot be changed there.
  TreeView1->setEnabled(page != 2);
}

void TStati::TreeView1Click(QTreeWidgetItem *item) {
  int attribute = 0, level = 0;
  // Nodes that are not levels are skipped. The test for "3" also protects the index below, since
  // sets_ has two elements.
  if (!started_ || !LevelOfNode(item, attribute, level) || CurrentSet == QStringLiteral("3")) return;
  const int which = CurrentSet.toInt();
  // The filter must change before the extraction, and the extraction before the report; each step
  // reads the result of the one before.
  sets_[which - 1].Filter.SetKept(0, attribute, level, item->checkState(0) == Qt::Checked);
  ExtractData(which);
  Statistics(false);
}

// ---- Value fields ------------------------------------------------------------------------------

bool TStati::eventFilter(QObject *watched, QEvent *event) {
  auto *edit = qobject_cast<QLineEdit *>(watched);
  // One saved text serves all the value fields, because a single field has the focus at a time.
  if (edit && event->type() == QEvent::FocusIn) savedFieldText_ = edit->text();
  if (edit && event->type() == QEvent::FocusOut && !IsNumber(S(edit->text()))) {
    // Copied before the field is restored, since the message quotes the rejected text. An edit of
    // "5" to something IsNumber refuses ends with "5" back in the field.
    const QString text = edit->text();
    edit->setText(savedFieldText_);
    ShowMessage(text + QStringLiteral(" е некоректна числена стойност. В изчисленията ще се използва предишната коректна стойност."));
  }
  // The event is passed on, so the edit still handles its own focus change.
  return TFixedListWindow::eventFilter(watched, event);
}

// ---- Report commands ---------------------------------------------------------------------------

QTextEdit *TStati::CurrentMemo() const {
  if (CurrentSet == QStringLiteral("2")) return Memo2;
  if (CurrentSet == QStringLiteral("3")) return Memo3;
  return Memo1;
}

void TStati::SelectAll1Click() { CurrentMemo()->selectAll(); }
void TStati::Copy1Click() { CurrentMemo()->copy(); }

void TStati::Savetotextfile1Click() {
  // A cancelled dialog gives an empty name, and nothing is written.
  const QString name = ChooseSaveFile ? ChooseSaveFile() : QString();
  if (name.isEmpty()) return;
  // Splits at the same character with which Show joined the lines, so the file gets the report
  // line by line.
  if (!SaveReportLines(name, CurrentMemo()->toPlainText().split(QLatin1Char('\n')))) ShowMessage(WriteErrorMessage());
}

void TStati::N5Click() {
  QPrinter printer(QPrinter::HighResolution);
  if (!ChoosePrinter || !ChoosePrinter(printer)) return;
  printer.setDocName(QStringLiteral("Резултати"));
  CurrentMemo()->document()->print(&printer);
}

void TStati::N2Click() {
  // The dialog starts from the memo's present font. The choice applies to the current page's memo
  // alone, and a cancelled dialog changes nothing.
  QFont f = CurrentMemo()->font();
  if (ChooseFont && ChooseFont(f)) CurrentMemo()->setFont(f);
}

void TStati::FormActivate() {
  if (IShellHost *host = ShellHost()) {
    // Comes before the bindings so that it cannot undo them. The bound commands look up
    // CurrentMemo when pressed, so a change of page needs no new binding.
    host->DisableAllButtons();
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши резултатите в текстов файл"), this,
                     [this] { Savetotextfile1Click(); });
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати резултатите"), this, [this] { N5Click(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай резултатите в клипборда"), this, [this] { Copy1Click(); });
  }
  TFixedListWindow::FormActivate();
}

// ---- Layout ------------------------------------------------------------------------------------

void TStati::resizeEvent(QResizeEvent *event) {
  TFixedListWindow::resizeEvent(event);
  LayoutControls();
}

void TStati::LayoutControls() {
  // isVisibleTo is also true for a tree that will appear once the window is shown, so the layout
  // is right even when Start runs before that.
  const bool withTree = TreeView1->isVisibleTo(this);
  // Below these minimum sizes the layout stops shrinking and is cut off at the window's edge
  // instead.
  const int w = std::max(width(), withTree ? 700 : 590), h = std::max(height(), 250);
  // The tree takes a 120-pixel strip on the right. A 760 by 480 window gives pages 640 by 473 with
  // the tree, and 759 wide without it.
  const int pw = withTree ? w - 120 : w - 1, ph = h - 7;
  PageControl2->setGeometry(0, 0, pw, ph);
  TreeLabel->setGeometry(w - 116, 2, 111, 16);
  TreeUnderline->setGeometry(w - 116, 12, 111, 16);
  TreeView1->setGeometry(w - 116, 30, 111, std::max(1, ph - 30));
  for (QWidget *sheet : {TabSheet5, TabSheet6, TabSheet7}) {
    const int sw = std::max(1, pw - 8), sh = std::max(1, ph - 30);
    auto *combo = sheet->findChild<QComboBox *>();
    // Restricted to direct children so that edits or labels nested inside other controls cannot
    // shift the indices used below.
    QList<QLineEdit *> edits = sheet->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly);
    QList<QLabel *> labels = sheet->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    auto *memo = sheet->findChild<QTextEdit *>();
    auto *button = sheet->findChild<QPushButton *>();
    // edits: alpha, value 1, value 2; labels: alpha, value 1, value 2 (creation order).
    const int alphaX = sw - 15 - 60;
    edits[0]->setGeometry(alphaX, 8, 60, 22);
    labels[0]->setGeometry(alphaX - 15 - 35, 10, 45, 20);
    // Fills the space left of the alpha label, with a gap of 15. For a page width of 640, sw is
    // 632, alphaX 557, the label starts at 507 and the list is 484 wide, ending at 492.
    combo->setGeometry(8, 8, std::max(40, alphaX - 15 - 35 - 15 - 8), 22);
    labels[1]->setGeometry(8, 40, 70, 20);
    edits[1]->setGeometry(80, 38, 100, 22);
    labels[2]->setGeometry(200, 40, 70, 20);
    edits[2]->setGeometry(272, 38, 100, 22);
    button->setGeometry(sw - 15 - 110, 38, 110, 26);
    if (sheet == TabSheet7) AssumeEq->setGeometry(8, 40, 360, 22);
    memo->setGeometry(0, 90, sw, std::max(1, sh - 90 + 24));
  }
}
