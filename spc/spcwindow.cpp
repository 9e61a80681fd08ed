// The frame shared by the process-control windows (conchwindows.h): pages, tree, strata grid,
// page checks, look commands and the picture commands.
#include "conchwindows.h"

#include "ImageFile.h"
#include "Dlg.h"

#include "Canvas.h"
#include "SysUtils.h"
#include "balloonche.h"
#include "datatable.h"
#include "msgbox.h"
#include "outil.h"
#include "oxmat.h"
#include "shellhost.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// ---- TSpcImage ------------------------------------------------------------------------------

TSpcImage::TSpcImage(QWidget *parent) : QWidget(parent) { setMouseTracking(true); }

// The picture is drawn unscaled from the top left corner, so mouse positions on the widget can be
// used directly as picture positions by the handlers.
void TSpcImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!Picture.isNull()) p.drawImage(0, 0, Picture);
}
void TSpcImage::mousePressEvent(QMouseEvent *e) {
  if (OnMouseDown) OnMouseDown(e);
}
void TSpcImage::mouseMoveEvent(QMouseEvent *e) {
  if (OnMouseMove) OnMouseMove(e);
}
void TSpcImage::mouseDoubleClickEvent(QMouseEvent *e) {
  if (OnDoubleClick) OnDoubleClick(e);
}

// ---- TGridSpcTable --------------------------------------------------------------------------

int TGridSpcTable::ColCount() const { return grid_ ? grid_->ColCount() : 0; }
int TGridSpcTable::RowCount() const { return grid_ ? grid_->RowCount() : 0; }
// A position outside the grid, or a missing grid, reads as an empty cell, so callers may probe
// columns and rows without checking the bounds first.
std::string TGridSpcTable::Cell(int col, int row) const {
  if (!grid_ || !grid_->InGrid(col, row)) return std::string();
  return grid_->Cell(col, row);
}

// ---- TSpcWindow -----------------------------------------------------------------------------

namespace {
}

// Config is filled before the body runs because BuildFrame and BuildMenus both read captions and
// switches from it. The dialogs are kept as replaceable callables, and the commands go through
// these members instead of opening a dialog themselves.
TSpcWindow::TSpcWindow(QWidget *parent, const QString &caption, TSpcWindowConfig config)
    : TVariantListWindow(parent, caption), Config(std::move(config)) {
  HelpPageName = Config.HelpPage;
  ChooseSaveFile = [this](const QString &title, const QString &filter, const QString &ext) {
    return AskSaveFileName(this, title, filter, ext);
  };
  ChoosePrinter = [this](QPrinter &printer) { return AskPrinter(this, printer); };
  ChooseColor = [this](const QColor &initial) { return QColorDialog::getColor(initial, this); };
  // The Qt font dialog returns no colour, so the colour argument stays unnamed and the caller's
  // colour is kept. The font is written only after OK.
  ChooseFont = [this](QFont &font, QColor &) {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font, this);
    if (ok) font = f;
    return ok;
  };
  BuildFrame();
  BuildMenus();
}

QLineEdit *TSpcWindow::MakeEdit(QWidget *parent, const char *name, const QString &text) {
  auto *e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// Builds the tab pages on the left, the tree and chart type column on the right and the status
// line below, then connects them. The handlers use members such as ImageMenu that BuildMenus
// creates later; this works because they are read when the event arrives, not when the connection
// is made.
void TSpcWindow::BuildFrame() {
  setMinimumSize(350, 350);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *row = new QHBoxLayout;
  outer->addLayout(row, 1);

  PageControl2 = new QTabWidget(this);
  PageControl2->setObjectName(QStringLiteral("PageControl2"));
  row->addWidget(PageControl2, 1);
  // The page is created without a parent and addTab takes it over. The image pointer is passed by
  // reference, so the member is set before the connections further down use it.
  auto imagePage = [this](const char *name, const QString &caption, TSpcImage *&image, const char *imageName) {
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    image = new TSpcImage(page);
    image->setObjectName(QString::fromLatin1(imageName));
    // With this policy Qt emits customContextMenuRequested, which the connection at the end of
    // BuildFrame answers with ImageMenu.
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    l->addWidget(image);
    PageControl2->addTab(page, caption);
    return page;
  };
  TabSheet5 = imagePage("TabSheet5", QStringLiteral("Обща"), Image1, "Image1");
  TabSheet6 = imagePage("TabSheet6", QStringLiteral("Разслояване"), Image2, "Image2");
  TabSheet7 = new QWidget;
  TabSheet7->setObjectName(QStringLiteral("TabSheet7"));
  auto *scroll = new QScrollArea(TabSheet7);
  scroll->setWidgetResizable(true);
  Settings = new QWidget;
  Settings->setObjectName(QStringLiteral("SettingsPanel"));
  scroll->setWidget(Settings);
  SettingsGrid = new QGridLayout(Settings);
  GroupBox3 = new QGroupBox(Config.StrataGroupCaption, Settings);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  {
    auto *l = new QGridLayout(GroupBox3);
    gr3box = new QCheckBox(QStringLiteral("Автоматично"), GroupBox3);
    gr3box->setObjectName(QStringLiteral("gr3box"));
    gr3box->setChecked(true);
    Edit8 = MakeEdit(GroupBox3, "Edit8");
    Edit10 = MakeEdit(GroupBox3, "Edit10");
    // The box was checked before its toggled signal was connected, so the two edits have to be
    // disabled by hand to match it.
    Edit8->setEnabled(false);
    Edit10->setEnabled(false);
    AddNumericEdit(Edit8);
    AddNumericEdit(Edit10);
    l->addWidget(gr3box, 0, 0, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("редове"), GroupBox3), 1, 0);
    l->addWidget(Edit8, 1, 1);
    l->addWidget(new QLabel(QStringLiteral("колони"), GroupBox3), 2, 0);
    l->addWidget(Edit10, 2, 1);
    connect(gr3box, &QCheckBox::toggled, this, [this](bool on) {
      Edit8->setEnabled(!on);
      Edit10->setEnabled(!on);
    });
  }
  ShowNames = new QCheckBox(Config.ShowNamesCaption, Settings);
  ShowNames->setObjectName(QStringLiteral("ShowNames"));
  auto *sl = new QVBoxLayout(TabSheet7);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->addWidget(scroll);
  PageControl2->addTab(TabSheet7, QStringLiteral("Настройки"));
  if (Config.ReportPage) {
    TabSheet8 = new QWidget;
    TabSheet8->setObjectName(QStringLiteral("TabSheet8"));
    PageControl2->addTab(TabSheet8, QStringLiteral("Информация"));
  }
  // The filter sees a press on a tab before the tab bar acts on it, which lets eventFilter refuse
  // the change while the old page is still showing.
  PageControl2->tabBar()->installEventFilter(this);

  // Right-hand column.
  auto *right = new QWidget(this);
  right->setObjectName(QStringLiteral("RightPanel"));
  right->setFixedWidth(116);
  auto *rl = new QVBoxLayout(right);
  rl->setContentsMargins(2, 2, 2, 2);
  LabelTree = new QLabel(QStringLiteral("Признаци"), right);
  LabelTreeLine = new QLabel(QStringLiteral("________________"), right);
  TreeView1 = new QTreeWidget(right);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->header()->hide();
  TreeView1->installEventFilter(this);
  Label2 = new QLabel(QStringLiteral("none"), right);
  Label2->setObjectName(QStringLiteral("Label2"));
  // Hidden, but its text is state: "none" means no cell is selected, "Обща" the general diagram,
  // and a number the selected cell. Stratification reads it back to find the selection, so its
  // wording must stay in step with the comparisons there and in Image2MouseDown.
  Label2->hide();
  ProgressBar1 = new QProgressBar(right);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->hide();
  Label3 = new QLabel(QStringLiteral("Тип карта:"), right);
  ComboBox1 = new QComboBox(right);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems(Config.ChartTypes);
  // The column is wide enough for the chart type list to show its longest name whole.
  right->setFixedWidth(std::max(116, ComboBox1->sizeHint().width() + 4));
  Label1 = new QLabel(QStringLiteral("Размер:"), right);
  Label1->setObjectName(QStringLiteral("Label1"));
  for (QWidget *w : {static_cast<QWidget *>(LabelTree), static_cast<QWidget *>(LabelTreeLine)}) rl->addWidget(w);
  rl->addWidget(TreeView1, 1);
  rl->addStretch(0);  // takes the tree's room when a window has no attribute columns
  rl->addWidget(Label2);
  rl->addWidget(ProgressBar1);
  rl->addWidget(Label3);
  rl->addWidget(ComboBox1);
  rl->addWidget(Label1);
  row->addWidget(right);

  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName(QStringLiteral("StatusBar1"));
  outer->addWidget(StatusPanel0);

  // This fires once the page has already changed, so it can only prepare the new page; the checks
  // that may prevent the change run earlier, in GoToPage.
  connect(PageControl2, &QTabWidget::currentChanged, this, [this](int) {
    if (!pageGuard_) PageControl2Change();
  });
  // Qt emits itemChanged for changes made by code as well, so StartFrame and RadioClick raise
  // treeGuard_ while they fill the tree. A user's change is stored for CurrentDiagram first and
  // drawn afterwards, since drawing has to find the new mark.
  connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
    if (treeGuard_) return;
    int a = item->data(0, Qt::UserRole).toInt(), l = item->data(0, Qt::UserRole + 1).toInt();
    // Both numbers are 1-based and stored only on level items. An attribute's root item has
    // neither, reads as 0 and is ignored.
    if (a < 1 || l < 1) return;
    LevelChecks.SetChecked(CurrentDiagram, a, l, item->checkState(0) == Qt::Checked);
    if (Ready) {
      if (IsGeneralDiagram(CurrentDiagram)) {
        Stratification();
      } else if (SelectedColumn > 0) {
        // Only the selected cell is redrawn, not the whole grid. Drawing it afresh removes the
        // inversion, so the flag asks DrawCell to put it back.
        DrawAsSelected = true;
        DrawCell(Image2->Picture,
                 QRect((SelectedColumn - 1) * Strata.CellWidth, (SelectedRow - 1) * Strata.CellHeight, Strata.CellWidth,
                       Strata.CellHeight));
        DrawAsSelected = false;
        Image2->update();
      }
    }
  });
  Image2->OnMouseDown = [this](QMouseEvent *e) {
    Image2MouseDown(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()),
                    e->button() == Qt::RightButton);
  };
  Image1->OnMouseMove = [this](QMouseEvent *e) {
    Image1MouseMove(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
  };
  for (TSpcImage *img : {Image1, Image2}) {
    img->OnDoubleClick = [](QMouseEvent *) {
      if (Balloon) Balloon->show();
    };
    connect(img, &QWidget::customContextMenuRequested, this,
            [this, img](const QPoint &p) { ImageMenu->popup(img->mapToGlobal(p)); });
  }
}

// Creates one or two rows of an automatic box with a minimum and a maximum edit, and hands the
// widgets back through the reference arguments. Without withX the three X pointers are left
// untouched, so the caller must not rely on this method to set them.
QGroupBox *TSpcWindow::MakeScaleGroup(const QString &caption, const char *name, bool withX, QCheckBox *&autoX,
                                      QCheckBox *&autoY, QLineEdit *&xmin, QLineEdit *&xmax, QLineEdit *&ymin,
                                      QLineEdit *&ymax) {
  auto *g = new QGroupBox(caption, Settings);
  g->setObjectName(QString::fromLatin1(name));
  auto *l = new QVBoxLayout(g);
  // A '2' anywhere in the group's name selects the object names of the second scale; the widgets
  // behave the same either way.
  const bool second = QString::fromLatin1(name).contains(QLatin1Char('2'));
  auto pair = [&](const QString &label, QCheckBox *&box, const char *boxName, QLineEdit *&lo, const char *loName,
                  QLineEdit *&hi, const char *hiName) {
    box = new QCheckBox(label, g);
    box->setObjectName(QString::fromLatin1(boxName));
    box->setChecked(true);
    lo = MakeEdit(g, loName);
    hi = MakeEdit(g, hiName);
    lo->setEnabled(false);
    hi->setEnabled(false);
    auto *h = new QHBoxLayout;
    h->addWidget(box);
    h->addWidget(lo);
    h->addWidget(hi);
    l->addLayout(h);
    // The pointers are copied because lo and hi are references that end with this call, while the
    // handler lives as long as the check box.
    QLineEdit *a = lo, *b = hi;
    connect(box, &QCheckBox::toggled, this, [a, b](bool on) {
      a->setEnabled(!on);
      b->setEnabled(!on);
    });
  };
  if (withX)
    pair(QStringLiteral("Автоматичен мащаб по X"), autoX, second ? "AutoScaleX2CheckBox" : "AutoScaleXCheckBox", xmin,
         second ? "Xmin2Edit" : "XminEdit", xmax, second ? "XMax2Edit" : "XMaxEdit");
  pair(withX ? QStringLiteral("Автоматичен мащаб по Y") : QStringLiteral("Автомат. мащаб по Y"), autoY,
       second ? "AutoScaleY2CHeckBox" : "AutoScaleYCheckBox", ymin, second ? "YMin2Edit" : "YMinEdit", ymax,
       second ? "YMax2Edit" : "YMaxEdit");
  return g;
}

// Each entry pairs an object name with the address of the member that receives the new edit. The
// order of the entries decides the labels, so callers must list them as lower limit, centre line,
// upper limit, and may repeat that triple for a second chart.
QGroupBox *TSpcWindow::MakeLimitGroup(const char *name, const char *boxName, QCheckBox *&box,
                                      std::initializer_list<std::pair<const char *, QLineEdit **>> edits) {
  auto *g = new QGroupBox(Settings);
  g->setObjectName(QString::fromLatin1(name));
  auto *l = new QGridLayout(g);
  box = new QCheckBox(QStringLiteral("Автоматично"), g);
  box->setObjectName(QString::fromLatin1(boxName));
  box->setChecked(true);
  l->addWidget(box, 0, 0, 1, 2);
  static const char *const kLabels[] = {"LCL", "CL", "UCL"};
  int row = 1;
  // The handler needs its own copy of the edits, since the initializer list is gone once the call
  // has returned.
  std::vector<QLineEdit *> list;
  for (const auto &[editName, edit] : edits) {
    *edit = MakeEdit(g, editName);
    (*edit)->setEnabled(false);
    AddNumericEdit(*edit);
    // The labels repeat every three rows: row 4 gives (4 - 1) % 3 = 0, LCL again, and row 6 gives
    // 2, UCL.
    l->addWidget(new QLabel(QString::fromLatin1(kLabels[(row - 1) % 3]), g), row, 0);
    l->addWidget(*edit, row, 1);
    list.push_back(*edit);
    ++row;
  }
  connect(box, &QCheckBox::toggled, this, [list](bool on) {
    for (QLineEdit *e : list) e->setEnabled(!on);
  });
  return g;
}

// Numeric checking takes two steps: eventFilter remembers the text on focus and drops unsuitable
// keys, and EditExit judges the finished text, because permitted keys can still form something
// like "1-,".
void TSpcWindow::AddNumericEdit(QLineEdit *edit) {
  edit->installEventFilter(this);
  connect(edit, &QLineEdit::editingFinished, this, [this, edit] { EditExit(edit); });
}

// Runs when Enter is pressed or the edit loses focus. An accepted text becomes the new fallback at
// once, so a later mistake made without leaving the edit returns to it and not to the text present
// when the edit got focus.
void TSpcWindow::EditExit(QLineEdit *edit) {
  if (IsNumber(edit->text().toStdString())) {
    edit->setProperty("previousText", edit->text());
    return;
  }
  // The rejected text is saved before setText overwrites it, because the message quotes it. The
  // edit already shows the old value again when the message appears.
  const QString text = edit->text();
  edit->setText(edit->property("previousText").toString());
  ShowMessage(text + BadNumberTail);
}

// Handles three kinds of widget: line edits, the tab bar and the attribute tree. Returning true
// swallows the event; whatever is not swallowed goes on to the base class, so its own filtering
// keeps working.
bool TSpcWindow::eventFilter(QObject *watched, QEvent *event) {
  if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
    if (event->type() == QEvent::FocusIn) edit->setProperty("previousText", edit->text());
    if (event->type() == QEvent::KeyPress) {
      auto *k = static_cast<QKeyEvent *>(event);
      const QString t = k->text();
      // Editing and navigation keys must pass even though some of them carry text, Backspace for
      // example. Ctrl combinations pass too, so pasted text is not filtered here and is judged
      // when the edit is left.
      const bool control = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ||
                           k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Delete ||
                           k->key() == Qt::Key_Tab || k->key() == Qt::Key_Home || k->key() == Qt::Key_End ||
                           (k->modifiers() & Qt::ControlModifier);
      // An edit may carry its own "allowedKeys" property; without it, digits, signs and both
      // decimal separators are accepted.
      const QString allowed = edit->property("allowedKeys").isValid() ? edit->property("allowedKeys").toString()
                                                                       : QStringLiteral("0123456789+,-.");
      if (!control && !t.isEmpty() && !allowed.contains(t)) return true;
    }
  }
  // A press on another tab is always swallowed: GoToPage either switches the page itself or, when
  // a check fails, leaves the old one. Letting the tab bar have the press as well would change the
  // page in spite of a failed check.
  if (watched == PageControl2->tabBar() && event->type() == QEvent::MouseButtonPress) {
    auto *m = static_cast<QMouseEvent *>(event);
    const int index = PageControl2->tabBar()->tabAt(m->position().toPoint());
    if (index >= 0 && index != PageControl2->currentIndex()) {
      GoToPage(index);
      return true;
    }
  }
  if (watched == TreeView1 && event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    if (k->key() == Qt::Key_Space && TreeView1->currentItem()) {
      TreeView1Click(TreeView1->currentItem());
      // Swallowed because the tree toggles a checkable item on Space by itself, and a second
      // toggle would undo the first.
      return true;
    }
  }
  return TVariantListWindow::eventFilter(watched, event);
}

void TSpcWindow::resizeEvent(QResizeEvent *event) {
  TVariantListWindow::resizeEvent(event);
  FormResize();
}

// A new size changes the cells' positions and possibly their number, so the selected cell is
// dropped before redrawing. The general diagram stays current; Stratification then replaces the
// "none" written here with its own label.
void TSpcWindow::FormResize() {
  if (!Ready) return;
  ShowSelectionMark = false;
  Label2->setText(QStringLiteral("none"));
  SelectedColumn = SelectedRow = 0;
  if (!Attributes.empty() && !IsGeneralDiagram(CurrentDiagram)) {
    TreeView1->setEnabled(false);
    CurrentDiagram = Config.NoCellDiagram;
  }
  Stratification();
}

// Rebuilds the tree and the attribute list from the given columns, with one root per attribute and
// one checkable child per level. Property 0 of a column is read as its number of fields, property
// 1 as the caption, and the fields from 4 on as level names. Every level starts checked, which
// matches what LevelChecks reports for marks never written.
void TSpcWindow::StartFrame(const std::vector<int> &attributeColumns) {
  Table = std::make_shared<TGridSpcTable>(AnalysisGrid);
  // The children already belong to the visible tree when they get their data, so without the guard
  // each would reach the itemChanged handler and be written to LevelChecks as if the user had
  // clicked it.
  treeGuard_ = true;
  TreeView1->clear();
  Attributes.clear();
  QString joined;
  for (int col : attributeColumns) {
    TAttributeNode a;
    a.Column = col;
    auto *root = new QTreeWidgetItem(TreeView1, {QString::fromStdString(GetColumnProperty(col, 1, *Table))});
    const int fields = StrToIntAny(GetColumnProperty(col, 0, *Table));
    // With 7 fields, k runs from 4 to 7 and gives levels 1 to 4, and LevelCount is 7 - 3 = 4. With
    // 3 fields or fewer there are no children and the count is 0.
    for (int k = 4; k <= fields; ++k) {
      const QString name = QString::fromStdString(GetColumnProperty(col, k, *Table));
      joined += name;
      auto *child = new QTreeWidgetItem(root, {name});
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      child->setCheckState(0, Qt::Checked);
      // The attribute is appended to Attributes only after this loop, so the current size plus one
      // is its own 1-based number.
      child->setData(0, Qt::UserRole, static_cast<int>(Attributes.size()) + 1);
      child->setData(0, Qt::UserRole + 1, k - 3);
    }
    a.LevelCount = std::max(0, fields - 3);
    a.Node = root;
    Attributes.push_back(a);
  }
  TreeView1->expandAll();
  treeGuard_ = false;
  // The names of all levels of all attributes are counted together; beyond 30 characters they
  // start switched off, and the user can still turn them on.
  ShowNames->setChecked(joined.size() <= 30);
  GroupBox3->setVisible(!Attributes.empty());
  if (Attributes.empty()) {
    for (QWidget *w : {static_cast<QWidget *>(TreeView1), static_cast<QWidget *>(ShowNames),
                       static_cast<QWidget *>(LabelTree), static_cast<QWidget *>(LabelTreeLine)})
      w->hide();
  }
  CurrentDiagram = 1;
}

// Returns one entry per attribute for CurrentDiagram, so the caller must set that member first, as
// the loop in Stratification does. Levels are 1-based in LevelChecks but 0-based in the result:
// level k is found at Checked[k - 1].
std::vector<TLevelSelection> TSpcWindow::DiagramLevels() const {
  std::vector<TLevelSelection> out;
  for (size_t a = 0; a < Attributes.size(); ++a) {
    TLevelSelection l;
    l.Column = Attributes[a].Column;
    for (int k = 1; k <= Attributes[a].LevelCount; ++k)
      l.Checked.push_back(LevelChecks.Checked(CurrentDiagram, static_cast<int>(a) + 1, k) ? 1 : 0);
    out.push_back(l);
  }
  return out;
}

QString TSpcWindow::LevelNames() const {
  QString s;
  if (!Table) return s;
  // The lists are joined in attribute order with nothing put between them here.
  for (const TLevelSelection &l : DiagramLevels()) s += QString::fromStdString(CheckedLevelList(*Table, l));
  return s;
}

// The column is taken from the second element of the list; a short list or an invalid entry gives
// -1, which LeftOutLine treats as no column.
int TSpcWindow::FirstColumn(const QVariantList &list) const {
  return list.size() > 1 && list[1].isValid() ? list[1].toInt() : -1;
}

// The lines are kept in InfoLines even when there is no Balloon to show them.
void TSpcWindow::SetInfo(const QStringList &lines) {
  InfoLines = lines;
  if (Balloon) Balloon->RE1->setPlainText(lines.join(QLatin1Char('\n')));
}

QString TSpcWindow::LeftOutLine(int dataColumn, int rows, long long dropped, bool withSubgroups) const {
  if (!Table || dataColumn < 0) return {};
  const std::string name = GetColumnProperty(dataColumn, 1, *Table);
  const long long below = CellsLeftBelow(dataColumn, rows);
  // The two notices take the same counts in opposite order: the subgroup one expects dropped
  // before below, the plain one below before dropped.
  return QString::fromStdString(withSubgroups ? LeftOutRowsNotice(name, dropped, below) : LeftOutNotice(name, below, dropped));
}

QString TSpcWindow::ChartTypeText() const { return ComboBox1->currentText(); }

// Draws the diagram named by CurrentDiagram, so callers set that first. The selection mark goes on
// last, over the finished cell; because it is a plain inversion, inverting the same rectangle
// again removes it, which Image2MouseDown relies on.
void TSpcWindow::DrawCell(QImage &image, const QRect &rect) {
  DrawDiagram(image, rect);
  if (DrawAsSelected && CurrentDiagram != Config.NoCellDiagram) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::RasterOp_NotSourceOrNotDestination);
    p.fillRect(rect, Qt::white);  // NOT (white AND pixel): the cell inverted
  }
}

// Redraws what CurrentDiagram calls for: the general diagram alone on Image1, or the whole strata
// grid on Image2. The grid path uses CurrentDiagram as its loop variable and restores it from
// Label2 at the end, so Label2 must be right before the call.
void TSpcWindow::Stratification() {
  if (!Table) return;  // nothing to draw before Start
  if (IsGeneralDiagram(CurrentDiagram)) {
    if (!Attributes.empty()) TreeView1->setEnabled(true);
    if (CurrentDiagram == 1) Label2->setText(QStringLiteral("Обща"));
    // The widget can have no area before it is laid out; at least one pixel keeps the picture from
    // having an empty size.
    const QSize sz = Image1->size().expandedTo(QSize(1, 1));
    Image1->Picture = ox::chart::SizeBitmapToControl(Image1->Picture, sz.width(), sz.height());
    DrawDiagram(Image1->Picture, QRect(0, 0, Image1->Picture.width(), Image1->Picture.height()));
    Image1->update();
    return;
  }
  const int pageWidth = PageControl2->width(), pageHeight = PageControl2->height();
  QString cols = Edit10->text(), rows = Edit8->text();
  // A '-' in the chart type's name is taken to mean two charts in one cell, and such cells use
  // their own row divisor.
  const bool twoCharts = ChartTypeText().contains(QLatin1Char('-'));
  Strata = ComputeStrataGrid(pageWidth, pageHeight, Config.ColumnDivisor,
                             twoCharts ? Config.DoubleChartRowDivisor : Config.RowDivisor, gr3box->isChecked(), cols,
                             rows);
  // The counts really used go back into the edits, so a typed value that was too large or not a
  // whole number is visibly corrected. setText does not emit editingFinished, so EditExit is not
  // triggered.
  Edit10->setText(cols);
  Edit8->setText(rows);
  // The grid is computed from the tab control and not from the image, so the picture is enlarged
  // where needed to hold all cells.
  const QSize sz = Image2->size().expandedTo(QSize(Strata.Columns * Strata.CellWidth, Strata.Rows * Strata.CellHeight));
  Image2->Picture = ox::chart::SizeBitmapToControl(Image2->Picture, sz.width(), sz.height());
  // The cells rarely fill the picture exactly; the fill clears the strip to their right and below
  // them.
  Image2->Picture.fill(Qt::white);
  ProgressBar1->setRange(1, Strata.Columns * Strata.Rows);
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  for (int r = 0; r < Strata.Rows; ++r)
    for (int c = 0; c < Strata.Columns; ++c) {
      const int d = Strata.DiagramOf(r, c);
      // The selected cell is recognised by Label2's text because CurrentDiagram is being
      // overwritten by this loop. With "none" no number matches, so no cell is marked even while
      // ShowSelectionMark is set.
      DrawAsSelected = ShowSelectionMark && Label2->text() == QString::number(d);
      // Must precede DrawCell, since the levels to include are looked up through CurrentDiagram.
      CurrentDiagram = d;
      ProgressBar1->setValue(r * Strata.Columns + c + 1);
      DrawCell(Image2->Picture, QRect(c * Strata.CellWidth, r * Strata.CellHeight, Strata.CellWidth, Strata.CellHeight));
    }
  DrawAsSelected = false;
  ProgressBar1->hide();
  // The loop leaves CurrentDiagram at the last cell. Without this step, the next click in the tree
  // would change that cell's levels instead of the selected one's.
  CurrentDiagram = Label2->text() != QStringLiteral("none") && Label2->text() != QStringLiteral("Обща")
                       ? Label2->text().toInt()
                       : Config.NoCellDiagram;
  Image2->update();
}

// Copies the stored marks of CurrentDiagram into the tree's check boxes; the itemChanged handler
// does the opposite. With no cell selected the tree keeps its last state, as there are no marks to
// show.
void TSpcWindow::RadioClick() {
  if (CurrentDiagram == Config.NoCellDiagram || Attributes.empty()) return;
  // Without the guard each box set here would be written back to the store and could start a
  // redraw of its own.
  treeGuard_ = true;
  for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem *root = TreeView1->topLevelItem(i);
    for (int j = 0; j < root->childCount(); ++j) {
      QTreeWidgetItem *c = root->child(j);
      const bool on = LevelChecks.Checked(CurrentDiagram, c->data(0, Qt::UserRole).toInt(),
                                          c->data(0, Qt::UserRole + 1).toInt());
      c->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
  }
  treeGuard_ = false;
}

// Only flips the box. The itemChanged signal this causes stores the mark and redraws, so neither
// is done here. Attribute roots have no parent and are ignored.
void TSpcWindow::TreeView1Click(QTreeWidgetItem *item) {
  if (!item || !item->parent()) return;
  item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Selects the cell under the mouse, or clears the selection when that cell was already selected.
// With cells of 200 x 150 and 3 columns, a press at (450, 160) finds column 3, row 2 and diagram 1
// * 3 + 2 + 2 = 7.
void TSpcWindow::Image2MouseDown(int x, int y, bool rightButton) {
  // A right press also opens the picture menu, so it leaves an existing selection alone; with
  // nothing selected it selects the cell like a left press.
  if (rightButton && Label2->text() != QStringLiteral("none")) return;
  int column = 0, row = 0;
  const int d = Strata.DiagramAt(x, y, column, row);
  if (d == 0) return;  // outside the grid
  // Lowered while the selection is being changed, so that handlers testing Ready do not draw from
  // a half-updated state.
  Ready = false;
  auto invert = [this](int c, int r) {
    QPainter p(&Image2->Picture);
    p.setCompositionMode(QPainter::RasterOp_NotSourceOrNotDestination);
    p.fillRect(QRect((c - 1) * Strata.CellWidth, (r - 1) * Strata.CellHeight, Strata.CellWidth, Strata.CellHeight),
               Qt::white);
  };
  // Removes the mark from the previously selected cell by inverting it a second time. This has to
  // happen before SelectedColumn and SelectedRow take the new position.
  if ((column != SelectedColumn || row != SelectedRow) && CurrentDiagram != Config.NoCellDiagram && SelectedColumn > 0)
    invert(SelectedColumn, SelectedRow);
  SelectedColumn = column;
  SelectedRow = row;
  // Compared before CurrentDiagram is overwritten on the next line, as the answer is needed
  // several times below.
  const bool deselect = CurrentDiagram == d;
  CurrentDiagram = deselect ? Config.NoCellDiagram : d;
  Label2->setText(deselect ? QStringLiteral("none") : QString::number(d));
  // Needs the new CurrentDiagram, so that the tree shows the levels of the cell just selected.
  RadioClick();
  // When deselecting, this inversion is what clears the mark. When selecting, the cell is drawn
  // again below together with its mark.
  invert(column, row);
  Ready = true;
  if (!deselect) {
    DrawAsSelected = true;
    DrawCell(Image2->Picture,
             QRect((column - 1) * Strata.CellWidth, (row - 1) * Strata.CellHeight, Strata.CellWidth, Strata.CellHeight));
    DrawAsSelected = false;
  } else {
    // With 0 here, the next press does not try to remove a mark from a cell that carries none.
    SelectedColumn = SelectedRow = 0;
  }
  // The tree edits the levels of the selected cell, so it is enabled only while there is one.
  if (!Attributes.empty()) TreeView1->setEnabled(!deselect);
  Image2->update();
}

// Turns a mouse position on the general diagram back into chart values and shows them in the
// status line. A scale of 0 means there is no usable chart area, and the tests also keep the
// divisions below from dividing by zero.
void TSpcWindow::Image1MouseMove(int x, int y) {
  if (UpperChartArea.XScale == 0) return;
  if (CurrentDiagram != 1) {
    StatusPanel0->clear();
    return;
  }
  // With two charts, the lower half of the picture is read with the lower chart's scale, and the
  // upper half with the upper one's.
  const TChartArea &a = (LowerChartActive && y >= Image1->Picture.height() / 2) ? LowerChartArea : UpperChartArea;
  if (a.XScale == 0 || a.YScale == 0) return;
  // The inverse of the plotting step: with a left margin of 40, a scale of 10 pixels per unit and
  // XMin 0, x = 90 gives (90 - 40) / 10 = 5.
  const double xv = (x - a.LeftMargin) / a.XScale + a.XMin;
  // Pixel rows grow downwards while values grow upwards, so the distance is measured from the
  // bottom of the plot. Top 0, height 300, bottom margin 50, scale 20 and YMin 1 turn y = 150 into
  // 100 / 20 + 1 = 6.
  const double yv = (a.Top + a.Height - a.BottomMargin - y) / a.YScale + a.YMin;
  StatusPanel0->setText(QStringLiteral("Тип карта: ") + a.ChartName + QStringLiteral(" -- ") +
                        QStringLiteral("Пореден номер =") + QString::number(static_cast<long long>(std::nearbyint(xv))) +
                        QStringLiteral("; Y=") + QString::fromStdString(vcl::FloatToStr(yv)));
}

// BeforePageChecks runs first, so whatever it changes is already in place when PageChecks collects
// the values. All failing checks are reported, one message each, and a single failure is enough to
// keep the page.
bool TSpcWindow::PageControl2Changing() {
  BeforePageChecks();
  const QStringList failed = FailedPageChecks(PageChecks());
  for (const QString &m : failed) ShowMessage(m);
  return failed.isEmpty();
}

// Returns whether the wanted page is showing afterwards. The page already open needs no checks;
// for another one, setCurrentIndex emits currentChanged, and that leads to PageControl2Change.
bool TSpcWindow::GoToPage(int index) {
  if (index == PageControl2->currentIndex()) return true;
  if (!PageControl2Changing()) return false;
  PageControl2->setCurrentIndex(index);
  return true;
}

// Sets the state for the page now showing and then draws it. CurrentDiagram and Label2 come first
// because Stratification depends on both, and PageChanged is called before drawing so that its
// effects show in the picture.
void TSpcWindow::PageControl2Change() {
  QWidget *page = PageControl2->currentWidget();
  const int index = PageControl2->currentIndex();
  lastPage_ = index;
  if (page == TabSheet5) {
    CurrentDiagram = 1;
    RadioClick();
    if (!Attributes.empty()) TreeView1->setEnabled(true);
    Label2->setText(QStringLiteral("Обща"));
    PageChanged(page);
    Stratification();
  } else if (page == TabSheet6) {
    CurrentDiagram = Config.NoCellDiagram;
    if (!Attributes.empty()) TreeView1->setEnabled(false);
    // Besides dropping the selection, "none" makes Stratification return CurrentDiagram to
    // Config.NoCellDiagram after its loop.
    Label2->setText(QStringLiteral("none"));
    ShowSelectionMark = false;
    SelectedColumn = SelectedRow = 0;
    PageChanged(page);
    Stratification();
  } else {
    // CurrentDiagram is left as it was, so on these pages the save, copy and print commands still
    // use the picture page visited last.
    PageChanged(page);
  }
}

// All shell buttons are switched off before the three used here are bound; in the other order the
// new bindings would be disabled again. Without a shell host only the base class step runs.
void TSpcWindow::FormActivate() {
  if (IShellHost *host = ShellHost()) {
    host->DisableAllButtons();
    host->BindButton(TShellButton::Save, Config.SaveHint, this, [this] { SaveasBitmap1Click(); });
    host->BindButton(TShellButton::Print, Config.PrintHint, this, [this] { Print1Click(); });
    host->BindButton(TShellButton::Copy, Config.CopyHint, this, [this] { Copy1Click(); });
  }
  TVariantListWindow::FormActivate();
}

// Returns a reference to the widget's own picture, which the next Stratification redraws, so
// callers use it at once instead of keeping it.
QImage &TSpcWindow::CurrentPicture() { return IsGeneralDiagram(CurrentDiagram) ? Image1->Picture : Image2->Picture; }

// Redraws without the selection mark, prints, and redraws with it, so the inverted cell never
// reaches the paper. The second redraw also runs when the printer dialog is cancelled; otherwise
// the mark would stay missing on screen.
void TSpcWindow::Print1Click() {
  ShowSelectionMark = false;
  Stratification();
  QPrinter printer(QPrinter::HighResolution);
  if (ChoosePrinter && ChoosePrinter(printer)) {
    QPainter p;
    if (p.begin(&printer)) {
      ox::chart::StretchPrintPicture(p, CurrentPicture());
      p.end();
    }
  }
  ShowSelectionMark = true;
  Stratification();
}

void TSpcWindow::Copy1Click() {
  ShowSelectionMark = false;
  Stratification();
  // QImage shares its pixels until one side writes, so the redraw that follows leaves the
  // clipboard's picture without the mark.
  QApplication::clipboard()->setImage(CurrentPicture());
  ShowSelectionMark = true;
  Stratification();
}

void TSpcWindow::SaveasBitmap1Click() {
  ShowSelectionMark = false;
  Stratification();
  QString name = ChooseSaveFile ? ChooseSaveFile(QStringLiteral("Save chart as bitmap"),
                                                 QStringLiteral("BMP files (*.bmp)"), QStringLiteral("bmp"))
                                : QString();
  // An empty name means the dialog was cancelled; nothing is written, but the mark is still
  // restored below.
  if (!name.isEmpty()) {
    QString reason;
    if (!ox::chart::SaveImageFile(CurrentPicture(), name, "BMP", reason)) ShowMessage(WriteErrorMessage() + QLatin1Char('\n') + reason);
  }
  ShowSelectionMark = true;
  Stratification();
}

// ---- Menus and look -------------------------------------------------------------------------

void TSpcWindow::BuildMenus() {
  FileMenu->clear();
  auto item = [this](QMenu *menu, const QString &text, const char *name, QKeySequence key, auto handler) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // Returns a handler that looks the shell host up on each click, so the menu can be built before
  // a host exists.
  auto run = [](TShellCommand c) {
    return [c] {
      if (IShellHost *host = ShellHost()) host->RunCommand(c);
    };
  };
  item(FileMenu, QStringLiteral("&Нов"), "DataSheet1", QKeySequence(Qt::Key_F3), run(TShellCommand::New));
  item(FileMenu, QStringLiteral("&Отвори"), "Datasheeteditor1", QKeySequence(Qt::Key_F4), run(TShellCommand::Open));
  if (Config.RecentFilesItem) FileMenu->addAction(QStringLiteral("Отваряни файлове ... "))->setEnabled(false);
  item(FileMenu, Config.SaveItem, "SaveasBitmap1", QKeySequence(Qt::Key_F2), [this] { SaveasBitmap1Click(); });
  // The cast to TRR is unchecked and happens only on a click, when the window is fully
  // constructed. ReportPage may therefore be set only for windows that really are TRR.
  if (Config.ReportPage)
    item(FileMenu, QStringLiteral("З&апиши резултатите от \"Информация\" във файл"), "Savetotextfile", QKeySequence(),
         [this] { static_cast<TRR *>(this)->SavetotextfileClick(); });
  item(FileMenu, Config.PrintItem, "Print1", QKeySequence(Qt::CTRL | Qt::Key_P), [this] { Print1Click(); });
  if (Config.ReportPage)
    item(FileMenu, QStringLiteral("Отпечати резултатите в \"Информация\""), "N16", QKeySequence(),
         [this] { static_cast<TRR *>(this)->N16Click(); });
  item(FileMenu, QStringLiteral("Настpойка на принтера ..."), "PrintSetup1", QKeySequence(),
       run(TShellCommand::PrinterSetup));
  item(FileMenu, Config.CloseItem, "Close1", QKeySequence(), [this] { CloseClick(); });
  item(FileMenu, Config.ReportPage ? QStringLiteral("Изход") : QStringLiteral("Изход от Orvexia"), "Exit1",
       QKeySequence(), run(TShellCommand::Exit));

  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  // Inserts the menu in second place; when the bar has fewer than two entries, the null position
  // makes Qt append it.
  MainMenu1->insertMenu(MainMenu1->actions().size() > 1 ? MainMenu1->actions().at(1) : nullptr, edit);
  item(edit, Config.CopyItem, "Copy1", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { Copy1Click(); });
  if (Config.ReportPage) {
    item(edit, QStringLiteral("Маркирай всичко в полето \"Информация\""), "SelAll", QKeySequence(Qt::CTRL | Qt::Key_A),
         [this] { static_cast<TRR *>(this)->SelAllClick(); });
    item(edit, QStringLiteral("Копирай резултатите от \"Информация\" в клипборда"), "CopyClp",
         QKeySequence(Qt::CTRL | Qt::Key_C), [this] { static_cast<TRR *>(this)->CopyClpClick(); });
  }
  AddLookCommands(edit->addMenu(Config.LookMenu), false);
  if (Config.ReportPage)
    item(edit, QStringLiteral("Цвят и шрифт на поле \"Информация\""), "N14", QKeySequence(),
         [this] { static_cast<TRR *>(this)->N14Click(); });
  // The entry is found by its object name and hidden, not removed.
  if (!Config.HasUpdateItem)
    for (QAction *a : MainMenu1->findChildren<QAction *>(QStringLiteral("NewVersion"))) a->setVisible(false);

  ImageMenu = new QMenu(this);
  ImageMenu->setObjectName(QStringLiteral("ImageMenu"));
  item(ImageMenu, QStringLiteral("Копирай в клипборда"), "CopyImage", QKeySequence(), [this] { Copy1Click(); });
  item(ImageMenu, QStringLiteral("Запиши във файл"), "SaveImage", QKeySequence(), [this] { SaveasBitmap1Click(); });
  item(ImageMenu, QStringLiteral("Отпечати графиката"), "PrintImage", QKeySequence(), [this] { Print1Click(); });
  ImageMenu->addSeparator();
  AddLookCommands(ImageMenu->addMenu(Config.PopupLookMenu), true);
}

// Fills both the Edit submenu and the picture's popup with the same commands; popup only
// influences the caption of the limits font entry. Each command changes Looks through one of the
// methods below, and these end in LookChanged.
void TSpcWindow::AddLookCommands(QMenu *menu, bool popup) {
  auto add = [this](QMenu *m, const QString &text, auto handler) {
    connect(m->addAction(text), &QAction::triggered, this, handler);
  };
  QMenu *data = menu->addMenu(QStringLiteral("Данни"));
  add(data, QStringLiteral("Очертания"), [this] { PenColor(TLookPen::Series); });
  add(data, QStringLiteral("Запълване"), [this] { SeriesFillColor(); });
  add(data, QStringLiteral("Увеличи дебелина"), [this] { PenWidth(TLookPen::Series, 1); });
  add(data, QStringLiteral("Намали дебелина"), [this] { PenWidth(TLookPen::Series, -1); });
  add(data, QStringLiteral("Увеличи размера на точката"), [this] { PointSizeStep(2); });
  add(data, QStringLiteral("Намали размера на точката"), [this] { PointSizeStep(-2); });
  QMenu *axes = menu->addMenu(QStringLiteral("Координатни оси"));
  add(axes, QStringLiteral("Цвят"), [this] { PenColor(TLookPen::Axes); });
  add(axes, QStringLiteral("Текст по осите"), [this] { LookFont(TLookFont::Axes); });
  add(axes, QStringLiteral("Увеличи дебелина"), [this] { PenWidth(TLookPen::Axes, 1); });
  add(axes, QStringLiteral("Намали дебелина"), [this] { PenWidth(TLookPen::Axes, -1); });
  QMenu *centre = menu->addMenu(QStringLiteral("Централна линия"));
  add(centre, QStringLiteral("Цвят"), [this] { PenColor(TLookPen::CenterLine); });
  add(centre, QStringLiteral("Увеличи дебелина"), [this] { PenWidth(TLookPen::CenterLine, 1); });
  add(centre, QStringLiteral("Намали дебелина"), [this] { PenWidth(TLookPen::CenterLine, -1); });
  QMenu *limits = menu->addMenu(QStringLiteral("Контролни граници"));
  add(limits, QStringLiteral("Цвят"), [this] { PenColor(TLookPen::Limits); });
  add(limits, Config.ReportPage && popup ? QStringLiteral("Текст") : QStringLiteral("Текст по контролните граници"),
      [this] { LookFont(TLookFont::Limits); });
  add(limits, QStringLiteral("Увеличи дебелина"), [this] { PenWidth(TLookPen::Limits, 1); });
  add(limits, QStringLiteral("Намали дебелина"), [this] { PenWidth(TLookPen::Limits, -1); });
  // Without tolerance limits the submenu is left out, so the Tolerance pen and font cannot be
  // reached from these menus.
  if (Config.HasTolerance) {
    QMenu *tol = menu->addMenu(QStringLiteral("Толерансни граници"));
    add(tol, QStringLiteral("Цвят"), [this] { PenColor(TLookPen::Tolerance); });
    add(tol, QStringLiteral("Текст"), [this] { LookFont(TLookFont::Tolerance); });
    add(tol, QStringLiteral("Увеличи дебелина"), [this] { PenWidth(TLookPen::Tolerance, 1); });
    add(tol, QStringLiteral("Намали дебелина"), [this] { PenWidth(TLookPen::Tolerance, -1); });
  }
  menu->addSeparator();
  add(menu, QStringLiteral("Друг текст"), [this] { LookFont(TLookFont::Other); });
}

namespace {
// Returns a reference, so callers change the pen inside Looks itself. Tolerance leaves the switch
// and is served by the final return, which also gives the function a result on every path.
QPen &PenOf(TConchLooks &l, TSpcWindow::TLookPen p) {
  switch (p) {
  case TSpcWindow::TLookPen::Series: return l.SeriesPen;
  case TSpcWindow::TLookPen::Axes: return l.AxesPen;
  case TSpcWindow::TLookPen::CenterLine: return l.CenterLinePen;
  case TSpcWindow::TLookPen::Limits: return l.LimitsPen;
  case TSpcWindow::TLookPen::Tolerance: break;
  }
  return l.TolerancePen;
}
}  // namespace

// Called after a cancelled dialog too, which costs just a redraw. Before Ready is set the new look
// is only stored, and the next drawing picks it up.
void TSpcWindow::LookChanged() {
  ShowSelectionMark = true;
  if (Ready) Stratification();
}

void TSpcWindow::PenColor(TLookPen pen) {
  QPen &p = PenOf(Looks, pen);
  const QColor c = ChooseColor ? ChooseColor(p.color()) : QColor();
  // An invalid colour means the dialog was cancelled, and the pen stays as it is.
  if (c.isValid()) p.setColor(c);
  if (pen == TLookPen::Series) {
    // A TRR window keeps a list of series pens of its own; the first follows the common pen's
    // colour and the others keep theirs. In other windows qobject_cast gives null and the step is
    // skipped.
    if (auto *rr = qobject_cast<TRR *>(this); rr && !rr->SeriesPens.empty() && c.isValid()) rr->SeriesPens[0].setColor(c);
  }
  LookChanged();
}

void TSpcWindow::SeriesFillColor() {
  const QColor c = ChooseColor ? ChooseColor(Looks.SeriesBrush) : QColor();
  if (c.isValid()) {
    Looks.SeriesBrush = c;
    // As with the pens, only the first of the TRR window's own brushes takes the new colour.
    if (auto *rr = qobject_cast<TRR *>(this); rr && !rr->SeriesBrushes.empty()) rr->SeriesBrushes[0] = c;
  }
  LookChanged();
}

void TSpcWindow::PenWidth(TLookPen pen, int delta) {
  QPen &p = PenOf(Looks, pen);
  // The width stops at 0, which Qt draws as a line one pixel wide, so repeated thinning never
  // makes the line vanish. In a TRR window all series pens then take this width, unlike the
  // colour, which goes to the first alone.
  p.setWidth(std::max(0, p.width() + delta));
  if (pen == TLookPen::Series)
    if (auto *rr = qobject_cast<TRR *>(this))
      for (QPen &s : rr->SeriesPens) s.setWidth(p.width());
  LookChanged();
}

void TSpcWindow::PointSizeStep(int delta) {
  // Growing has no limit here, while shrinking needs a size above 4: a size of 6 steps down to 4
  // and then stays there.
  if (delta > 0 || Looks.PointSize > 4) Looks.PointSize += delta;
  LookChanged();
}

// Starts from the Other font and lets the switch redirect both pointers, so a font and its colour
// always come from the same pair.
void TSpcWindow::LookFont(TLookFont which) {
  QFont *f = &Looks.OtherFont;
  QColor *c = &Looks.OtherFontColor;
  switch (which) {
  case TLookFont::Axes: f = &Looks.AxesFont, c = &Looks.AxesFontColor; break;
  case TLookFont::Limits: f = &Looks.LimitsFont, c = &Looks.LimitsFontColor; break;
  case TLookFont::Tolerance: f = &Looks.ToleranceFont, c = &Looks.ToleranceFontColor; break;
  case TLookFont::Other: break;
  }
  // The dialog works on copies, so cancelling leaves Looks unchanged. A font sized in pixels
  // reports a point size of -1, and the size limit below skips it.
  QFont font = *f;
  QColor color = *c;
  if (ChooseFont && ChooseFont(font, color)) {
    // The font dialogs offer sizes from 6 points up to 78 (72 in the attribute-chart and gauge
    // study windows).
    if (font.pointSize() > 0) font.setPointSize(std::clamp(font.pointSize(), 6, Config.HasTolerance ? 78 : 72));
    *f = font;
    *c = color;
  }
  LookChanged();
}
