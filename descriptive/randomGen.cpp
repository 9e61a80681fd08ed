/*
 * Builds the dialog and fills a rectangle of the current data window's table with random numbers.
 * A click on the generate button reads the rectangle, has PrepareRandomGenerator ask for the
 * parameters, and only then changes the grid, row by row, through the routine it got back. Events
 * are processed during the fill, so a stop, a close or even the destruction of the dialog or the
 * data window can happen between rows. The stop flag and two guarded pointers bring that news to
 * the loop, and the running flag refuses a second fill started meanwhile.
 */
#include "randomGen.h"

#include "SysUtils.h"
#include "datatable.h"
#include "msgbox.h"
#include "shellhost.h"
#include "StdText.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
using vcl::Q;
} // namespace

TfRandom::TfRandom(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fRandom"));
  setWindowTitle(QStringLiteral("Генератор на случайни числа"));
  // Cancelling a question does not cancel the fill: the preparation goes on with the default text.
  AskValue = [this](const std::string &caption, const std::string &prompt, const std::string &def) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, Q(caption), Q(prompt), QLineEdit::Normal, Q(def), &ok);
    return ok ? text.toStdString() : def;
  };
  auto *layout = new QGridLayout(this);
  rgRandomGen1 = new QGroupBox(QStringLiteral(" Разпределение "), this);
  rgRandomGen1->setObjectName(QStringLiteral("rgRandomGen1"));
  auto *items = new QVBoxLayout(rgRandomGen1);
  Items = new QButtonGroup(this);
  const std::vector<std::string> &names = RandomItemNames();
  for (size_t i = 0; i < names.size(); ++i) {
    auto *b = new QRadioButton(Q(names[i]), rgRandomGen1);
    // The button id is the position in the list of names and also the item number that
    // PrepareRandomGenerator switches on, so the order of the names must match its cases.
    Items->addButton(b, static_cast<int>(i));
    items->addWidget(b);
  }
  Items->button(0)->setChecked(true);
  layout->addWidget(rgRandomGen1, 0, 0, 6, 1);
  auto spin = [this](const char *name, int maximum) {
    auto *s = new QSpinBox(this);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(1, maximum);
    s->setValue(1);
    s->installEventFilter(this);
    // The line edit inside a spin box is a widget of its own; without the filter on it, keys
    // delivered straight to it would not be checked.
    s->findChild<QLineEdit *>()->installEventFilter(this);
    return s;
  };
  // Rows up to a million (the block itself is limited to kMaxCells cells), columns up to 50000.
  startRow = spin("startRow", 1000000);
  startCol = spin("startCol", 50000);
  endRow = spin("endRow", 1000000);
  endCol = spin("endCol", 50000);
  layout->addWidget(new QLabel(QStringLiteral("От"), this), 0, 1, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Ред : "), this), 1, 1);
  layout->addWidget(startRow, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Колона :"), this), 2, 1);
  layout->addWidget(startCol, 2, 2);
  layout->addWidget(new QLabel(QStringLiteral("До"), this), 0, 3, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Ред : "), this), 1, 3);
  layout->addWidget(endRow, 1, 4);
  layout->addWidget(new QLabel(QStringLiteral("Колона :"), this), 2, 3);
  layout->addWidget(endCol, 2, 4);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->hide();
  layout->addWidget(ProgressBar1, 3, 1, 1, 4);
  btnGenerate = new QPushButton(QStringLiteral("Генерирай"), this);
  btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
  btnStop = new QPushButton(QStringLiteral("Спри"), this);
  btnStop->setObjectName(QStringLiteral("btnStop"));
  btnStop->hide();
  btnCancel = new QPushButton(QStringLiteral("Затвори"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  layout->addWidget(btnGenerate, 4, 1, 1, 2);
  layout->addWidget(btnStop, 4, 3);
  layout->addWidget(btnCancel, 4, 4);
  connect(btnGenerate, &QPushButton::clicked, this, [this] { btnGenerateClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // The button only raises the flag; the fill ends when its loop next tests it, before the
  // following row.
  connect(btnStop, &QPushButton::clicked, this, [this] { stop_ = true; });
}

int TfRandom::ItemIndex() const { return Items->checkedId(); }
void TfRandom::SetItemIndex(int item) {
  // An item number without a button leaves the choice as it was.
  if (QAbstractButton *b = Items->button(item)) b->setChecked(true);
}

bool TfRandom::eventFilter(QObject *watched, QEvent *event) {
  // Only digits and the decimal separator may be typed into the numbers (Backspace and signs
  // included, every other character is discarded).
  if (event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    const QString text = k->text();
    // Keys without printable text, such as the arrows and Tab, do not count as characters and pass
    // on. Backspace is recognised by its key code, because its text is a control character.
    const bool character = !text.isEmpty() && (text.at(0).isPrint() || k->key() == Qt::Key_Backspace);
    if (character && !(text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char(vcl::DecimalSeparator()))))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfRandom::closeEvent(QCloseEvent *event) {
  stop_ = true;
  QDialog::closeEvent(event);
}

void TfRandom::btnCancelClick() {
  stop_ = true;
  reject();
}

void TfRandom::btnGenerateClick() {
  if (running_) return;
  IShellHost *host = ShellHost();
  IDataWriteTarget *target = host ? host->CurrentDataWindow() : nullptr;
  if (!target) return;
  const int r1 = startRow->value(), r2 = endRow->value(), c1 = startCol->value(), c2 = endCol->value();

  // Every parameter is checked before the table changes.
  TCellGenerator next;
  const std::string message = PrepareRandomGenerator(ItemIndex(), AskValue, UniformSource, next);
  if (!message.empty()) {
    ShowMessage(Q(message));
    return;
  }
  // An end before its start counts as 0 rows or columns. The product is taken in long long because
  // the spin boxes allow 1000000 x 50000 = 50000000000 cells; once the limit is passed, the count
  // fits the int of the progress bar.
  const long long cells = static_cast<long long>(std::max(0, r2 - r1 + 1)) * std::max(0, c2 - c1 + 1);
  if (cells > kMaxCells) {
    ShowMessage(QStringLiteral("Блокът е твърде голям: най-много ") + Q(vcl::IntToStr(kMaxCells)) +
                QStringLiteral(" клетки наведнъж. Разделете го на части."));
    return;
  }

  ox::TDataTable &table = target->Table();
  oxgrid::GridData &g = table.Grid();
  const int fixedRows = g.FixedRows(), fixedCols = g.FixedCols();
  // Recorded while the cells still hold their old contents. The rows are shifted by one, just as
  // in the SetCell call below; the columns are not.
  target->SaveUndo("случайни числа", r1 + 1, r2 + 1, c1, c2);
  // The grid is only enlarged, never cut: with r2 = 10 and 2 fixed rows it needs at least 12 rows.
  if (g.RowCount() < r2 + fixedRows) g.SetRowCount(r2 + fixedRows);
  if (g.ColCount() < c2 + fixedCols) g.SetColCount(c2 + fixedCols);
  table.GrowDescriptors();

  running_ = true;
  stop_ = false;
  QPointer<TfRandom> self(this);
  // The target is watched through its QObject side. One without such a side cannot be watched, and
  // the watched flag keeps that case apart from a window that has been destroyed, as guard is null
  // in both.
  QPointer<QObject> guard(dynamic_cast<QObject *>(target));
  const bool watched = guard != nullptr;
  // Qt shows a busy indicator for the range 0 to 0, hence a maximum of at least 1.
  ProgressBar1->setRange(0, static_cast<int>(std::max(1LL, cells)));
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  btnStop->show();
  btnGenerate->setEnabled(false);
  long long done = 0;
  bool gone = false;  // the dialog or the data window went while events were let through
  std::string failure;
  g.BeginUpdate();
  try {
    // gone is tested before stop_, because stop_ is a member of the dialog and must not be read
    // once the dialog is destroyed.
    for (int r = r1; r <= r2 && !gone && !stop_; ++r) {
      for (int c = c1; c <= c2; ++c) g.SetCell(c, r + 1, next());
      done += c2 - c1 + 1;
      // Progress and the stop button between rows, every few thousand cells.
      if (r == r2 || (r - r1) % std::max(1, 4096 / std::max(1, c2 - c1 + 1)) == 0) {
        // With 10 columns events are let through every 409 rows (4096 / 10), with more than 4096
        // columns after every row, and in each case after the last row.
        ProgressBar1->setValue(static_cast<int>(done));
        QCoreApplication::processEvents();
        gone = !self || (watched && !guard);
      }
    }
  } catch (const EMathError &e) {
    failure = e.Message();
  }
  const bool tableAlive = !(watched && !guard);
  // Balances BeginUpdate after a stop or a failure as well, but g belongs to the data window and
  // may be used only while that exists.
  if (tableAlive) g.EndUpdate();
  if (!failure.empty()) ShowMessage(Q(failure));
  if (self) {
    running_ = false;
    ProgressBar1->hide();
    btnStop->hide();
    btnGenerate->setEnabled(true);
  }
  if (!tableAlive) return;
  // A fill cut short has still changed cells, so it is marked in the same way as a complete one.
  target->MarkChangedAndRefresh();
}
