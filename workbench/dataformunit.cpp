#include "dataformunit.h"

#include "Dlg.h"
#include "GridView.h"
#include "OrvexMathLib.h"
#include "Main.h"
#include "analysiswindows.h"
#include "celledit.h"
#include "colprop.h"
#include "colselect.h"
#include "dataformlaunch.h"
#include "datadocs.h"
#include "modelfit.h"
#include "modelhandoff.h"
#include "msgbox.h"
#include "recentfiles.h"
#include "scripteditor.h"
#include "IniFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <utility>

namespace {

// The documents a data window opens.
const QString kOpenFilter = QStringLiteral(
    "Таблици с данни (*.oxl *.oxt *.txt *.xls *.csv);;Orvexia (*.oxl);;Orvexia текст (*.oxt);;"
    "Текст (*.txt *.xls);;CSV (*.csv);;Всички файлове (*)");

bool IsNativeDocument(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QStringLiteral("oxl") || suffix == QStringLiteral("oxt");
}

} // namespace

const std::vector<TSaveFilter> &SaveDialogFilters() {
  static const std::vector<TSaveFilter> filters = {
      {"OrvexIA файл (*.oxl)", "oxl"},
      {"Orvex файл (*.oxt)", "oxt"},
      {"Разделени с TAB (*.xls)", "xls"},
      {"Разделени със запетая (*.csv)", "csv"},
      {"Уеб страница (*.htm)", "htm"},
      {"ASCII (*.asc)", "asc"},
      {"Разделени с TAB, без формули (*.txt)", "txt"},
  };
  return filters;
}

namespace {

// The extension of a file's own name, lower-cased ("" for none; a "." in a folder name is none).
QString OwnExtension(const QString &fileName) {
  const int slash = fileName.lastIndexOf(QLatin1Char('/'));
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot > slash ? fileName.mid(dot + 1).toLower() : QString();
}

QString FilterExtension(int filterIndex) {
  const auto &filters = SaveDialogFilters();
  if (filterIndex < 1 || filterIndex > static_cast<int>(filters.size())) return QString();
  return QString::fromLatin1(filters[filterIndex - 1].Extension);
}

} // namespace

bool IsSavedExtension(const QString &extension) {
  const QString e = extension.toLower();
  if (e == QLatin1String("html")) return true;
  for (const TSaveFilter &f : SaveDialogFilters())
    if (e == QLatin1String(f.Extension)) return true;
  return false;
}

QString ExtensionForFilterIndex(const QString &fileName, int filterIndex) {
  const QString extension = FilterExtension(filterIndex);
  if (extension.isEmpty() || IsSavedExtension(OwnExtension(fileName))) return fileName;
  return fileName + QLatin1Char('.') + extension;
}

QString OfferedSaveName(const QString &caption, int filterIndex) {
  const QString extension = FilterExtension(filterIndex);
  if (extension.isEmpty()) return caption;
  const QString own = OwnExtension(caption);
  const QString stem = IsSavedExtension(own) ? caption.left(caption.size() - own.size() - 1) : caption;
  return stem + QLatin1Char('.') + extension;
}

IDataWindow *CreateDataWindow(QWidget *parent) { return new TDataform(parent); }

TDataform::TDataform(QWidget *parent) : QWidget(parent) {
  setObjectName("dataform");
  auto *top = new QHBoxLayout;
  formulaLabel_ = new QLabel(this);
  formulaLabel_->setObjectName("FormulaLabel");
  formulaBar_ = new QLineEdit(this);
  formulaBar_->setObjectName("FormulaBar");
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("OK");
  auto *recalc = new QPushButton("Преизчисли", this);
  recalc->setObjectName("Преизчисли");
  showFormulas_ = new QPushButton("Покажи формули", this);
  showFormulas_->setObjectName("Покажи формули");
  showFormulas_->setCheckable(true);
  top->addWidget(formulaLabel_);
  top->addWidget(formulaBar_, 1);
  top->addWidget(ok);
  top->addWidget(recalc);
  top->addWidget(showFormulas_);

  view_ = new oxgrid::GridView(this);
  view_->setObjectName("Odata");
  view_->SetGrid(table_.Odata, &table_.Engine());

  hover_ = new QLabel(this);
  hover_->setObjectName("StatusBar1");
  auto *bottom = new QHBoxLayout;
  panelChanged_ = new QLabel(this);
  panelMark_ = new QLabel(this);
  panelUndo_ = new QLabel(this);
  panelUndo_->setObjectName("StatusBar2");
  // Formulas that depend on changed cells keep their values until "Преизчисли"; this panel says
  // so meanwhile.
  panelRecalc_ = new QLabel(this);
  panelRecalc_->setObjectName("RecalcPanel");
  bottom->addWidget(panelChanged_);
  bottom->addWidget(panelMark_);
  bottom->addWidget(panelRecalc_);
  bottom->addWidget(panelUndo_, 1);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  layout->addWidget(hover_);
  layout->addLayout(bottom);

  ShowMessage = [](const std::string &text) { ::ShowMessage(text); };
  ChooseOpenFileName = [this] { return QFileDialog::getOpenFileName(this, QStringLiteral("Отвори"), QString(), kOpenFilter); };
  ChooseSaveFileName = [this] { return RunSaveDialog(); };

  SelectColumnsHook = [this](const std::string &key, const ox::TDataTable &table, std::vector<int> &a, std::vector<int> &b,
                             std::vector<int> &c, int &na, int &nb, int &nc) {
    ox::SelectColumns(key, table, a, b, c, na, nb, nc, this);
  };
  ShowModal = [](QDialog *dialog) { dialog->exec(); };

  BuildMenu();
  SetupCellLooks();

  connect(view_->Model(), &oxgrid::GridTableModel::CellEdited, this, &TDataform::CellEdited);
  connect(ok, &QPushButton::clicked, this, &TDataform::ApplyFormulaBar);
  connect(formulaBar_, &QLineEdit::returnPressed, this, [this] {
    ApplyFormulaBar();
    view_->setFocus();
  });
  connect(recalc, &QPushButton::clicked, this, [this] {
    if (MainForm) MainForm->ModelEvalBusy = false;
    view_->Model()->Recalculate();
  });
  connect(showFormulas_, &QPushButton::toggled, this, [this](bool on) { view_->Model()->SetShowFormulas(on); });
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
    if (!index.isValid()) return;
    table_.CurrentCol = view_->Model()->GridCol(index);
    table_.CurrentRow = view_->Model()->GridRow(index);
    const std::string text = ox::TrimText(table_.Odata.Cell(table_.CurrentCol, table_.CurrentRow));
    formulaBar_->setText(QString::fromStdString(text));
    formulaBarStartText_ = formulaBar_->text();
    formulaLabel_->setText(QString("Ред %1; Колона %2 --> ").arg(table_.CurrentRow - 1).arg(table_.CurrentCol));
    panelMark_->setText("Маркиране");
  });
  // The undo list: the lower status bar's context menu.
  UndoList = new QMenu(this);
  UndoList->setObjectName(QStringLiteral("UndoList"));
  panelUndo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(panelUndo_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { UndoList->popup(panelUndo_->mapToGlobal(at)); });
  panelChanged_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(panelChanged_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { UndoList->popup(panelChanged_->mapToGlobal(at)); });

  // Hover text, the top left corner and the double click.
  view_->viewport()->setMouseTracking(true);
  view_->viewport()->installEventFilter(this);
  view_->verticalHeader()->viewport()->setMouseTracking(true);
  view_->verticalHeader()->viewport()->installEventFilter(this);
  view_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  connect(view_, &QAbstractItemView::doubleClicked, this, [this] { ColPropEditButtonClick(); });
  // A click while the toolbar serves another window (its Cut button is off) points it back here.
  connect(view_, &QAbstractItemView::pressed, this, [this] {
    if (!MainForm) return;
    QToolButton *cut = MainForm->Button(QStringLiteral("CutButton"));
    if (cut && !cut->isEnabled()) FormActivate();
  });
  if (auto *corner = view_->findChild<QAbstractButton *>()) {
    disconnect(corner, nullptr, view_, nullptr);
    connect(corner, &QAbstractButton::clicked, this, &TDataform::SelectUsedBlock);
  }
  RefreshStatus();

  // The main window hears when a computation of this table has returned (a close of the program
  // may wait for it), and so does a close of this window that waits.
  table_.SetWorkListener([this](bool working) {
    if (working) return;
    WorkDone();
    if (MainForm) MainForm->WorkEnded();
  });
  OrvexMathsLib1 = std::make_unique<TOrvexMathsLib>(table_);
  OrvexMathsLib1->Status = [this](const std::string &text) { ShowStatusText(QString::fromStdString(text)); };
  // MODEL cells met while a document was opened (this one, or another one's open meanwhile) are
  // computed once it is open.
  OrvexMathsLib1->RecalculateLater = [this] {
    if (recalculationDue_) return;
    recalculationDue_ = true;
    TDocumentTransition::AfterTransition(this, [self = QPointer<TDataform>(this)] {
      if (!self) return;
      self->recalculationDue_ = false;
      self->view_->Model()->Recalculate();
    });
  };
  table_.Engine().AddLibrary(OrvexMathsLib1.get());
  table_.Engine().NeedsRecalculationChanged = [this](bool needed) {
    panelRecalc_->setText(needed ? QString::fromUtf8(kNeedsRecalculationText) : QString());
  };
}

void TDataform::ShowStatusText(const QString &text) { hover_->setText(text); }

TDataform::~TDataform() {
  // The grid goes first: a child widget outlives the members, and its header would read the
  // table after it is gone (a layout still due for columns an import added).
  delete view_;
  view_ = nullptr;
  table_.Engine().NeedsRecalculationChanged = nullptr;
  table_.Engine().RemoveLibrary(OrvexMathsLib1.get());
  table_.SetWorkListener(nullptr);
  // FormClose: the main Undo button follows this window's steps.
  closing_ = true;
  if (MainForm)
    if (QToolButton *undo = MainForm->Button(QStringLiteral("UndoButton"))) undo->setEnabled(undo_.UndoCount() > 0);
}

void TDataform::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Activation: the pending model import runs a moment later.
  QTimer::singleShot(1, this, &TDataform::Timer1Timer);
}

void TDataform::MarkChanged() {
  table_.Changed = true;
  RefreshStatus();
}

void TDataform::MarkChangedAndRefresh() {
  table_.RefreshUsedRange();
  ReloadView();
  MarkChanged();
}

void TDataform::MarkChangedAfterOutsideWrite() {
  table_.RefreshUsedRange();
  oxgrid::GridTableModel *model = view_->Model();
  // A table that only grew is announced as grown; new texts need a repaint only. Neither closes
  // an open editor, and the view keeps what was typed in it (GridView::dataChanged).
  const int rows = view_->verticalHeader()->count(), cols = view_->horizontalHeader()->count();
  if (rows != model->rowCount() || cols != model->columnCount()) {
    if (!model->AnnounceGrowth(rows, cols)) {
      // A reset closes the editor without keeping its text and puts the cell's text into the
      // edit field: what was typed in the edit field is given back.
      const QString bar = formulaBar_->text(), barStart = formulaBarStartText_;
      ReloadView();
      if (bar != barStart) formulaBar_->setText(bar);
      MarkChanged();
      return;
    }
    view_->ApplyLayout();
  }
  model->RefreshAll();
  if (formulaBar_->text() == formulaBarStartText_ && table_.Odata.InGrid(table_.CurrentCol, table_.CurrentRow)) {
    formulaBar_->setText(QString::fromStdString(ox::TrimText(table_.Odata.Cell(table_.CurrentCol, table_.CurrentRow))));
    formulaBarStartText_ = formulaBar_->text();
  }
  MarkChanged();
}

void TDataform::RefreshStatus() {
  panelChanged_->setText(table_.Changed ? "променен" : "");
  const int n = undo_.UndoCount();
  panelUndo_->setText(n > 0 ? QString::fromStdString(undo_.Caption(n)) : QString());
  RefreshUndoList();
}

void TDataform::RefreshUndoList() {
  const int n = undo_.UndoCount();
  if (undoItem_) undoItem_->setEnabled(n > 0);
  if (UndoList) {
    // One entry per step, captioned as status panel 2 shows it; a list of more steps than a menu
    // can show (a replace over a whole table stores one per cell) holds the newest ones.
    constexpr int kMaxListed = 500;
    const int listed = std::min(n, kMaxListed), first = n - listed + 1;
    const QList<QAction *> old = UndoList->actions();
    for (int i = static_cast<int>(old.size()); i > listed; --i) delete old[i - 1];
    for (int k = 0; k < listed; ++k) {
      const QString caption = QString::fromStdString(undo_.Caption(first + k));
      if (k < old.size()) {
        old[k]->setText(caption);
        continue;
      }
      QAction *a = UndoList->addAction(caption);
      connect(a, &QAction::triggered, this, [this, a] { StepUndoFromCaption(a->text()); });
    }
  }
  if (MainForm && MainForm->CurrentDataform() == this)
    if (QToolButton *undo = MainForm->Button(QStringLiteral("UndoButton"))) undo->setEnabled(n > 0);
}

void TDataform::StepUndoFromCaption(const QString &caption) {
  // "Undo: " n " : " action; the menu may have put a "&" into the text.
  QString text = caption.mid(6);
  const int amp = text.indexOf(QLatin1Char('&'));
  if (amp >= 0) text.remove(amp, 1);
  const int colon = text.indexOf(QLatin1Char(':'));
  bool ok = false;
  const int number = text.left(colon >= 1 ? colon - 1 : text.size()).trimmed().toInt(&ok);
  if (!ok) return;
  StepUndo(number);
}

void TDataform::ReloadView() {
  ResetView();
  view_->ApplyLayout();
  RefreshStatus();
}

void TDataform::ResetView() {
  // A reset forgets the view's current cell and selection (the grid keeps both): they are put
  // back, so that the focus coming back to the grid does not move to the first cell.
  const int col = table_.CurrentCol, row = table_.CurrentRow;
  const oxgrid::GridRect sel = table_.Odata.Selection();
  oxgrid::GridTableModel *model = view_->Model();
  model->Reset();
  const QModelIndex current = model->IndexOf(col, row);
  if (!current.isValid()) return;
  QItemSelectionModel *s = view_->selectionModel();
  s->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  const QModelIndex first = model->IndexOf(sel.Left, sel.Top), last = model->IndexOf(sel.Right, sel.Bottom);
  if (sel.Contains(col, row) && first.isValid() && last.isValid())
    s->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
  else
    s->select(current, QItemSelectionModel::ClearAndSelect);
}

void TDataform::SaveUndo(const std::string &action, int a, int b, int c, int d) {
  undo_.StoreUndoInfo(table_, action, a, b, c, d);
  RefreshStatus();
}

void TDataform::Undo() {
  if (undo_.Undo(table_)) AfterUndo();
}

void TDataform::StepUndo(int number) {
  if (number < 1) return;
  undo_.StepUndo(table_, number);
  AfterUndo();
}

void TDataform::AfterUndo() {
  // A step taken under another filter than the one active now: the rows are hidden as the filter
  // of now says of the cells as they are back.
  if (filterOn_ && undo_.UndoneUnderOtherFilter()) ApplyFilter();
  ReloadView();
}

void TDataform::SetFixedText() {
  table_.SetFixedText();
  ResetView();
}

void TDataform::CellEdited(int col, int row, const QString &oldText) {
  undo_.StoreUndoInfo(table_, "въвеждане ", row, row, col, col, oldText.toStdString());
  table_.LastUsedCol = std::max(table_.LastUsedCol, col);
  table_.LastUsedRow = std::max(table_.LastUsedRow, row);
  MarkChanged();
}

void TDataform::ApplyFormulaBar() {
  if (formulaBar_->text() == formulaBarStartText_) return;
  const int col = table_.CurrentCol, row = table_.CurrentRow;
  if (!table_.Odata.InGrid(col, row) || col < 1 || row < ox::TDataTable::kFixedRows) return;
  SaveUndo("промяна ", row, row, col, col);
  table_.Odata.SetCell(col, row, ox::TrimText(formulaBar_->text().toStdString()));
  formulaBarStartText_ = formulaBar_->text();
  view_->Model()->RefreshAll();
  MarkChanged();
}

namespace {

// A modal progress window with "Спри" that shows itself once the work has taken half a second.
std::unique_ptr<QProgressDialog> NewStopWindow(QWidget *parent, const QString &label, const QString &title,
                                               const QString &objectName, int max) {
  auto w = std::make_unique<QProgressDialog>(label, QStringLiteral("Спри"), 0, max, parent);
  w->setObjectName(objectName);
  w->setWindowTitle(title);
  w->setWindowModality(Qt::ApplicationModal);
  w->setMinimumDuration(500);
  w->setAutoReset(false);
  w->setAutoClose(false);
  // Its clock starts now: it shows once the work has taken, or is expected to take, half a second.
  w->setValue(0);
  return w;
}

} // namespace

bool TDataform::OpenDataFile(const std::string &path) {
  std::string message;
  bool ok = false;
  {
    TDocumentTransition transition;
    ok = LoadDocument(path, message);
  }
  if (!message.empty()) ShowMessage(message);
  return ok;
}

bool TDataform::LoadDocument(const std::string &path, std::string &message) {
  const ox::TTableWork work(table_);
  std::string error;
  // A long text import shows its progress in the main window and lets it repaint (no user
  // input is taken meanwhile). One that takes longer than half a second also shows the window
  // "LoadProgress" with "Спри", modal, so that the user can stop it and nothing else. A count
  // of 0 (the file looked through before its lines are counted) shows a busy bar.
  // What the events let in meanwhile does not reach this table nor the current folder: the
  // caller holds the document's transition (MODEL does not evaluate, so the recalculation as the
  // table is taken in runs no script model in the folder of the previous document; automation
  // calls and model imports wait for the end of the open).
  QProgressBar *bar = MainForm ? MainForm->dfprogress : nullptr;
  std::unique_ptr<QProgressDialog> stopper;
  QElapsedTimer sinceEvents;
  auto progress = [&](size_t done, size_t total) {
    const int max = static_cast<int>(std::min<size_t>(total, INT_MAX)), value = static_cast<int>(std::min<size_t>(done, INT_MAX));
    if (bar) {
      if (!bar->isVisible() || bar->maximum() != max) {
        bar->setRange(0, max);
        bar->show();
      }
      bar->setValue(value);
    }
    if (!stopper)
      stopper = NewStopWindow(
          this, QStringLiteral("Зареждане на %1 ...").arg(QString::fromStdString(std::filesystem::path(path).filename().string())),
          QStringLiteral("Зареждане"), QStringLiteral("LoadProgress"), max);
    if (stopper->maximum() != max) stopper->setRange(0, max);
    // The windows catch up a few times a second, not at every step.
    if (!sinceEvents.isValid() || sinceEvents.elapsed() >= 100 || done == total) {
      stopper->setValue(value);
      if (LoadEventsHook) LoadEventsHook();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      sinceEvents.start();
    }
    return !stopper->wasCanceled();
  };
  std::string notice;
  const bool ok = ox::OpenDataFile(table_, path, error, progress, &notice);
  stopper.reset();
  if (bar) bar->hide();
  if (!ok) {
    // A load the user stopped says nothing more.
    message = error;
    return false;
  }
  // The steps of the table the document replaced do not apply to it.
  undo_ = ox::TUndoStore();
  // A loaded document starts at its first data cell (the formula bar names it).
  table_.CurrentCol = 1;
  table_.CurrentRow = ox::TDataTable::kFixedRows;
  table_.Odata.SetCurrentCell(table_.CurrentCol, table_.CurrentRow);
  ReloadView();
  // Rows cut to the widest table: the user hears what was left out, once the open is over.
  message = notice;
  return true;
}

bool TDataform::Save(const std::string &path) {
  std::vector<std::string> notices;
  std::string error;
  const bool ok = ox::SaveDataFile(table_, path, view_->Model()->ShowFormulas(), notices, error);
  for (const auto &n : notices) ShowMessage(n);
  if (!ok) ShowMessage(error);
  view_->Model()->RefreshAll();
  RefreshStatus();
  return ok;
}

namespace {

// The data window that asked for an import while another one ran: it imports once that is done.
QPointer<TDataform> importAfterwards;

} // namespace

void TDataform::Timer1Timer() {
  if (TDocumentTransition::Held()) {
    // A document is being opened: this table may be the one it replaces, and the current folder
    // (whose hand-off files the import takes) the one it leaves. The import runs once the open
    // is over, into the data window current then.
    QObject *context = MainForm ? static_cast<QObject *>(MainForm.data()) : this;
    TDocumentTransition::AfterTransition(context, [self = QPointer<TDataform>(this)] {
      TDataform *target = MainForm ? dynamic_cast<TDataform *>(MainForm->CurrentDataform()) : nullptr;
      if (!target) target = self.data();
      if (target) target->Timer1Timer();
    });
    return;
  }
  // One import at a time in the program: an activation while one runs (its progress lets events
  // through) imports once it is done.
  if (ox::ImportRunning()) {
    importAfterwards = this;
    return;
  }
  // Models posted by the analysis windows and hand-off files of the current folder. An imported
  // model column is new content: the table counts as changed, so closing it or ending the
  // program asks before the column is lost.
  // An import that takes longer than kImportWindowDelayMs by ImportClock shows the window
  // "ImportProgress" with "Спри"; the files not yet in the table then wait for the next activation.
  std::function<qint64()> clock = ImportClock;
  if (!clock) {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    clock = [timer] { return timer->elapsed(); };
  }
  const qint64 started = clock();
  qint64 lastEvents = -1;
  // Automation calls the progress would let in wait for the end of the import, so that they
  // neither write between its columns nor put undo steps among its own; the message after it
  // keeps none waiting.
  std::optional<TAutomationHold> holdCalls;
  holdCalls.emplace();
  const ox::TTableWork work(table_);
  std::unique_ptr<QProgressDialog> stopper;
  ox::THandoffOptions options;
  options.Progress = [&](size_t step, size_t total) {
    const qint64 now = clock() - started;
    const int max = static_cast<int>(std::min<size_t>(total, INT_MAX)), value = static_cast<int>(std::min<size_t>(step, INT_MAX));
    if (!stopper) {
      stopper = NewStopWindow(this, QStringLiteral("Внасяне на модели ..."), QStringLiteral("Модели"),
                              QStringLiteral("ImportProgress"), max);
      // Shown by the import's own clock, not by the window's.
      stopper->setMinimumDuration(INT_MAX);
    }
    if (!stopper->isVisible() && now >= kImportWindowDelayMs) stopper->show();
    // The windows catch up a few times a second, not at every step.
    if (lastEvents < 0 || now - lastEvents >= 100 || step == total) {
      stopper->setValue(value);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      lastEvents = now;
    }
    return !stopper->wasCanceled();
  };
  const ox::THandoffImport done = ox::ImportModels(table_, undo_, QFile::encodeName(QDir::currentPath()).toStdString(),
                                                   ox::TModelHandoffQueue::Instance(), options);
  stopper.reset();
  if (done.Columns > 0) MarkChangedAndRefresh();
  holdCalls.reset();
  if (!done.Message.empty()) ShowMessage(done.Message);
  if (QPointer<TDataform> next = std::exchange(importAfterwards, nullptr))
    QTimer::singleShot(1, next.data(), &TDataform::Timer1Timer);
}

// ---- IDataWindow -----------------------------------------------------------------------------

bool TDataform::CanClose() {
  closing_ = false;
  // Another close asked while the question is up (a timer of an earlier close command) is left to
  // the answer being given.
  if (askingToClose_) return false;
  if (!Changed()) return closing_ = true;
  if (MainForm) MainForm->show();
  askingToClose_ = true;
  const QPointer<TDataform> self(this);
  const QString answer = AskQuestion(QStringLiteral("Модифициран файл"), QStringLiteral("Файл \"%1\" е променен.").arg(windowTitle()),
                                     QStringLiteral("Желаете ли да го запишете?"), QStringLiteral("Да"), QStringLiteral("Не"),
                                     QStringLiteral("Обратно"));
  if (!self) return false;
  askingToClose_ = false;
  if (answer == QStringLiteral("Не")) return closing_ = true;
  if (answer == QStringLiteral("Да")) return closing_ = SaveClick();
  return false;
}

bool TDataform::Busy() const {
  if (table_.Working()) return true;
  // A script writes into the current data window.
  return MainForm && MainForm->ScriptEditor && MainForm->ScriptEditor->Running() && MainForm->CurrentDataform() == this;
}

void TDataform::CloseAfterWork() {
  closeAfterWork_ = true;
  // The table's computations that can be stopped (the computations of the windows launched from
  // it, MODEL, the fits) are stopped; the others (a load, a save) are waited for.
  table_.StopWork();
  // A script is stopped (it would go on in another table).
  if (MainForm && MainForm->ScriptEditor && MainForm->ScriptEditor->Running() && MainForm->CurrentDataform() == this) {
    connect(MainForm->ScriptEditor, &TScriptEditor::RunFinished, this, &TDataform::WorkDone, Qt::UniqueConnection);
    MainForm->ScriptEditor->StopButtonClick();
  }
}

void TDataform::WorkDone() {
  if (!closeAfterWork_ || Busy()) return;
  closeAfterWork_ = false;
  QTimer::singleShot(0, this, &TDataform::CloseAfterWorkNow);
}

void TDataform::CloseAfterWorkNow() {
  // A computation begun meanwhile is waited for too (WorkDone comes again once it has returned).
  if (Busy()) {
    closeAfterWork_ = true;
    return;
  }
  // A dialog opened meanwhile runs its own events, perhaps under a handler of this window: the
  // close waits until it has gone.
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(100, this, &TDataform::CloseAfterWorkNow);
    return;
  }
  // The tab is shown and closed as the window's Close command closes it.
  if (!MainForm) return;
  MainForm->ShowTab(this);
  MainForm->CloseActiveTab(10);
}

void TDataform::FormActivate() {
  closing_ = false;
  // A model posted by an analysis window is imported a moment after the activation.
  QTimer::singleShot(1, this, &TDataform::Timer1Timer);
  if (MainForm) {
    MainForm->ModelEditorOpen = false;
    BindToolbar();
    FollowButtons();
    MainForm->SetHelpPage(QStringLiteral("dataform1.html"));
  }
  formulaLabel_->setText(QString("Ред %1; Колона %2 --> ").arg(table_.CurrentRow - 1).arg(table_.CurrentCol));
}

bool TDataform::OpenDataFile(const QString &fileName, QString &message) {
  TDocumentTransition transition;
  std::string said;
  const bool ok = LoadDocument(ox::FilePathBytes(fileName), said);
  message = QString::fromStdString(said);
  if (!ok) return false;
  FollowDocumentFolder(fileName);
  RememberRecentFile(fileName);
  // A text import is named as the native document it becomes when saved.
  const QString path = table_.DocumentName.empty() ? fileName : QString::fromStdString(table_.DocumentName);
  SetDocumentName(path);
  setWindowTitle(QFileInfo(path).fileName());
  if (!MainForm) return true;
  QTabWidget *pages = MainForm->MainPageControl;
  const int own = pages->indexOf(parentWidget());
  if (own >= 0) pages->setTabText(own, QFileInfo(path).fileName());
  MainForm->setWindowTitle(MainForm->ProductName + QStringLiteral(" - ") + path);
  SetApplicationTitle(QFileInfo(path).fileName() + QStringLiteral(" - ") + MainForm->ProductName);
  return true;
}

bool TDataform::OpenDataFile(const QString &fileName) {
  QString message;
  const bool ok = OpenDataFile(fileName, message);
  if (!message.isEmpty()) ShowMessage(message.toStdString());
  return ok;
}

void TDataform::FollowDocumentFolder(const QString &fileName) {
  if (!MainForm) return;
  vcl::TIniFile *ini = MainForm->OIniFile.get();
  if (ini && ini->ReadInteger("General", "ChangeDefDirOnFileOpen", 1) != 1) return;
  const QString folder = QFileInfo(fileName).absolutePath();
  if (!QDir::setCurrent(folder)) return;
  MainForm->WorkDir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  if (!ini) return;
  try {
    ini->WriteString("General", "DefaultDir", MainForm->WorkDir.toStdString());
  } catch (const std::exception &e) {
    // The working folder is written again when the program ends.
    MainForm->LogFailure(QStringLiteral(" error: OIniFile.WriteString(General,DefaultDir);"), QString::fromUtf8(e.what()));
  }
}

bool TDataform::HoldsFile(const QString &fileName) const { return ox::HoldsDocumentFile(table_, ox::FilePathBytes(fileName)); }

QString TDataform::ChooseDocumentToOpen() { return ChooseOpenFileName ? ChooseOpenFileName() : QString(); }

QString TDataform::RunSaveDialog() {
  QFileDialog dialog(this, QStringLiteral("Запиши под друго име ..."));
  dialog.setObjectName(QStringLiteral("SaveDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The question before a file is replaced is asked below, about the file that is written.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  QStringList filters;
  for (const TSaveFilter &f : SaveDialogFilters()) filters << QString::fromUtf8(f.Text);
  dialog.setNameFilters(filters);
  // The native format, or the second native one for such a document (an imported text is
  // saved natively unless another filter is chosen).
  const bool oxt = QFileInfo(windowTitle()).suffix().toLower() == QLatin1String("oxt");
  const int preset = oxt ? 2 : 1;
  dialog.selectNameFilter(filters[preset - 1]);
  // A document's save starts in its own folder (not in the folder the dialog saw last), under
  // the name the chosen filter writes; a new table's in the dialog's folder.
  const QFileInfo document(QString::fromStdString(table_.DocumentName));
  if (!table_.DocumentName.empty() && document.isAbsolute()) dialog.setDirectory(document.absolutePath());
  dialog.selectFile(OfferedSaveName(QFileInfo(windowTitle()).fileName(), preset));
  while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const QString path = ExtensionForFilterIndex(dialog.selectedFiles().first(), filters.indexOf(dialog.selectedNameFilter()) + 1);
    // "No" goes back to the dialog.
    if (MayReplaceFile(path)) return path;
  }
  return QString();
}

bool TDataform::SaveClick() {
  // A save (its dialog, its questions) works on the table until it has returned.
  const ox::TTableWork work(table_);
  // The document's own name as its bytes (a name that is not UTF-8 is written under itself).
  const std::string path = table_.DocumentName;
  return IsNativeDocument(QFile::decodeName(QByteArray::fromStdString(path))) ? SaveTo(path, false) : SaveAsClick();
}

bool TDataform::SaveAsClick() {
  const ox::TTableWork work(table_);
  const QString chosen = ChooseSaveFileName ? ChooseSaveFileName() : QString();
  if (chosen.isEmpty()) return false;
  // A name without an extension the window writes is saved natively; a file of that name is
  // replaced only when the user agrees.
  const QString path = ExtensionForFilterIndex(chosen, 1);
  if (path != chosen && !MayReplaceFile(path)) return false;
  return SaveTo(ox::FilePathBytes(path), true);
}

bool TDataform::SaveTo(const std::string &path, bool replaceAgreed) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  if (ox::ChangedOutside(table_, path)) {
    // Another program's version of the file is not lost without the user's word.
    const QString save = QStringLiteral("Запиши върху него"), elsewhere = QStringLiteral("Запиши под друго име");
    const QPointer<TDataform> self(this);
    const QString answer = AskQuestion(QStringLiteral("Променен файл"),
                                       QStringLiteral("Файлът \"%1\" е променен от друга програма, след като беше отворен или записан.").arg(name),
                                       QStringLiteral("Ако го запишете, тези промени ще бъдат загубени."), save, elsewhere,
                                       QStringLiteral("Откажи"));
    if (!self) return false;
    if (answer == elsewhere) return SaveAsClick();
    if (answer != save) return false;
  } else if (!replaceAgreed && !ox::IsDocumentFile(table_, path) && !MayReplaceFile(name)) {
    // A file the document was never read from nor saved to (a text import saved natively for the
    // first time over a file of that name).
    return false;
  }
  if (!Save(path)) {
    ShowMessage("Таблицата не е записана и остава отворена.");
    return false;
  }
  if (IsNativeDocument(name)) {
    if (name != documentName_) UpdateCaptionsAfterSave(name);
    SetDocumentName(name);
  }
  RememberRecentFile(name);
  return true;
}

void TDataform::RememberRecentFile(const QString &path) {
  if (!MainForm || !MainForm->adpMRU1) return;
  MainForm->adpMRU1->Add(QFileInfo(path).absoluteFilePath());
  // The list's entry in this window's File menu follows at once (enabled once it lists a file).
  if (QAction *reopen = MainMenu1->findChild<QAction *>(QStringLiteral("Reopen"))) MainForm->BindRecentFilesMenu(reopen->menu());
}

void TDataform::UpdateCaptionsAfterSave(const QString &path) {
  setWindowTitle(path);
  if (!MainForm) return;
  QTabWidget *pages = MainForm->MainPageControl;
  const int own = pages->indexOf(parentWidget());
  if (own < 0) return;
  // The data tab and this window's analysis tabs named after the document take the new file
  // name; tabs of other data windows keep theirs.
  const QString old = pages->tabText(own);
  const QString fileName = QFileInfo(path).fileName();
  for (int i = pages->count() - 1; i >= 0; --i) {
    QWidget *tab = pages->widget(i);
    if (i != own && std::find(analysisTabs_.begin(), analysisTabs_.end(), tab) == analysisTabs_.end()) continue;
    const QString caption = pages->tabText(i);
    if (!old.isEmpty() && caption.contains(old)) pages->setTabText(i, fileName + caption.mid(old.size()));
  }
  MainForm->setWindowTitle(path + QStringLiteral(" - ") + MainForm->ProductName + MainForm->FileVersionText +
                           QStringLiteral(" - ") + MainForm->BuildYear);
  SetApplicationTitle(MainForm->windowTitle());
}

// ---- Menu and activation -----------------------------------------------------------------------

namespace {

// The statistics items in the order of the main window's StatPopMenu: key and hint.
struct StatItem {
  const char *key;
  const char *hint;
};
constexpr StatItem kStatItems[] = {
    {"stat", "Базов статистически анализ"},
    {"correlations", "Корелации"},
    {"contingen", "Хи-квадрат тест"},
    {"proportions", "Пропорции и доверителни интервали"},
    {"agreement", "Анализ за съгласуваност"},
};

// Launch buttons and their hints.
struct LaunchButton {
  const char *button;
  const char *hint;
};
constexpr LaunchButton kLaunchButtons[] = {
    {"ScatterButton", "Диаграми на разсейване"},
    {"InterpolButton", "Интерполация"},
    {"ParetoButton", "Парето диаграми"},
    {"AnovaButton", "ANOVA"},
    {"HistButton", "Хистограми"},
    {"ConchButton", "Контролни карти - количествени признаци"},
    {"ConchpButton", "Контролни карти - качествени признаци"},
    {"RRButton", "Повтаряемост и възпроизводимост"},
    {"RegrButton", "Регресионен анализ"},
    {"NormButton", "Проверка за нормалност"},
    {"TimeSerButton", "Времеви ред"},
    {"KrigButton", "Изчисляване на параметрите на кригинг модел"},
};

} // namespace

void TDataform::BuildMenu() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->hide();
  auto item = [this](QMenu *m, const QString &text, const char *name, auto handler) {
    QAction *a = m->addAction(text);
    if (name) a->setObjectName(QString::fromLatin1(name));
    // A command chosen by its shortcut while a cell is in edit works on what the cell shows.
    connect(a, &QAction::triggered, this, [handler] {
      CommitFocusedCellEditor();
      handler();
    });
    return a;
  };
  QMenu *file = MainMenu1->addMenu(QStringLiteral("&Файл"));
  item(file, QStringLiteral("&Нов"), "FileNewItem", [] { if (MainForm) MainForm->FileNewClick(); })
      ->setShortcut(QKeySequence(Qt::Key_F3));
  item(file, QStringLiteral("&Отвори"), "FileOpenItem", [] { if (MainForm) MainForm->OpenFileToolbarClick(); })
      ->setShortcut(QKeySequence(Qt::Key_F4));
  item(file, QStringLiteral("&Запиши данните"), "FileSaveItem", [this] { SaveClick(); })->setShortcut(QKeySequence(Qt::Key_F2));
  item(file, QStringLiteral("Запиши под друго име ..."), "FileSaveAsItem", [this] { SaveAsClick(); })
      ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
  item(file, QStringLiteral("З&атвори таблицата с данни"), "CloseItem", [] { if (MainForm) MainForm->TabCloseTimer->start(10); });
  file->addSeparator();
  item(file, QStringLiteral("Настройки"), "SettingsItem", [] { if (MainForm) MainForm->SettingsButtonClick(); });
  file->addSeparator();
  item(file, QStringLiteral("&Изход от Orvexia"), "FileExitItem", [] { if (MainForm) MainForm->FileExitItemClick(); });

  QMenu *edit = MainMenu1->addMenu(QStringLiteral("&Редакция"));
  undoItem_ = item(edit, QStringLiteral("Стъпка назад (Undo)"), "UndoItem", [this] {
    Undo();
    // The menu command leaves "Undo: 0 : " after the last step.
    if (undo_.UndoCount() == 0) panelUndo_->setText(QStringLiteral("Undo: 0 : "));
  });
  undoItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  item(edit, QStringLiteral("Настройка на колоната"), "ColPropItem", [this] { ColPropEditButtonClick(); })
      ->setShortcut(QKeySequence(Qt::Key_F5));
  BuildEditMenu(edit);

  QMenu *methods = MainMenu1->addMenu(QStringLiteral("&Диаграми и методи"));
  methods->menuAction()->setObjectName(QStringLiteral("MethodsMenu"));
  auto follow = [](QAction *a, const char *button) {
    if (button) a->setProperty("Button", QString::fromLatin1(button));
    return a;
  };
  for (const TLauncher &l : Launchers()) {
    if (!l.MenuCaption) continue;
    const std::string key = l.Key;
    follow(item(methods, QString::fromUtf8(l.MenuCaption), l.MenuName, [this, key] { LaunchAnalysis(key); }), l.Button);
  }
  follow(item(methods, QStringLiteral("Оптимизация"), "OptimMenuItem", [this] { OptimButtonClick(); }), "OptimButton");
  follow(item(methods, QStringLiteral("Линии на постоянни стойности"), "ContFormMenuItem",
              [this] { SurfaceLaunch(QStringLiteral("ContFormMenuItem")); }),
         "ContourButton");
  follow(item(methods, QStringLiteral("Триъгълни диаграми за смеси"), "TriangleMenuItem",
              [this] { SurfaceLaunch(QStringLiteral("TriangleMenuItem")); }),
         "TrianglePlotBarButton");
  follow(item(methods, QStringLiteral("По&върхнини"), "Cont3dForm", [this] { SurfaceLaunch(QStringLiteral("Cont3dForm")); }),
         "Cont3dButton");
  follow(item(methods, QStringLiteral("Модел на динамиката на процеса"), "ProcDynMenuItem", [this] { StabButtonClick(); }),
         "StabButton");
  follow(item(methods, QStringLiteral("&Калкулатор на разпределенията"), "DistMenuItem", [this] { DistButtonClick(); }),
         "DistButton");
  follow(item(methods, QStringLiteral("&Генератор на случайни числа"), "RandMenuItem", [this] { RandButtonClick(); }),
         "RandButton");
  follow(item(methods, QStringLiteral("Планиране на експеримента (DOE)"), "DOEMenuItem",
              [] { if (MainForm) MainForm->DOEButtonClick(); }),
         "DOEButton");
  statMenu_ = methods->addMenu(QStringLiteral("&Статистически анализ / Хи-квадрат тест"));
  statMenu_->menuAction()->setObjectName(QStringLiteral("StatMenuItem"));
  follow(statMenu_->menuAction(), "StatButton");
  const char *statCaptions[] = {"Базов статистически анализ", "Корелации", "Дискретни величини: Хи-квадрат тест",
                                "Дискретни величини: Пропорции и доверителни интервали",
                                "Дискретни величини : Анализ за съгласуваност (Kappa)"};
  for (int i = 0; i < 5; ++i) {
    const std::string key = kStatItems[i].key;
    QAction *a = item(statMenu_, QString::fromUtf8(statCaptions[i]), nullptr, [this, key] { LaunchAnalysis(key); });
    a->setObjectName(QStringLiteral("StatItem%1").arg(i + 1));
  }

  QMenu *product = MainMenu1->addMenu(QStringLiteral("Orvexia"));
  item(product, QStringLiteral("За продукта"), "HelpAboutItem", [] { if (MainForm) MainForm->HelpAboutItemClick(); });
  item(product, QStringLiteral("Обновяване ... "), "NewVersion", [] { if (MainForm) MainForm->NewVersionclick(); });
  item(product, QStringLiteral("Справка"), "HelpItem", [] { if (MainForm) MainForm->HelpButtonClick(); });
}

void TDataform::BindToolbar() {
  TMainForm &m = *MainForm;
  auto bind = [&](const char *button, const char *hint, std::function<void()> handler) {
    m.BindButton(m.Button(QString::fromLatin1(button)), true, QString::fromUtf8(hint), this, std::move(handler));
  };
  bind("SaveButton", "Запиши данните във файл", [this] { SaveClick(); });
  for (const LaunchButton &b : kLaunchButtons) {
    for (const TLauncher &l : Launchers())
      if (l.Button && std::string(l.Button) == b.button) {
        const std::string key = l.Key;
        bind(b.button, b.hint, [this, key] { LaunchAnalysis(key); });
      }
  }
  // The design button keeps the main window's own command.
  if (QToolButton *doe = m.Button(QStringLiteral("DOEButton"))) {
    doe->setEnabled(true);
    doe->setToolTip(QStringLiteral("Планиране на експеримента"));
  }
  bind("StatButton", "Статистически анализ / Хи-квадрат тест", [] {
    if (MainForm) MainForm->StatPopMenu->popup(QCursor::pos());
  });
  bind("DistButton", "Калкулатор на разпределения", [this] { DistButtonClick(); });
  bind("ContourButton", "Линии на постоянни стойности", [this] { SurfaceLaunch(QStringLiteral("ContourButton")); });
  bind("TrianglePlotBarButton", "Триъгълни диаграми за смеси", [this] { SurfaceLaunch(QStringLiteral("TrianglePlotBarButton")); });
  bind("Cont3dButton", "Повърхнини", [this] { SurfaceLaunch(QStringLiteral("Cont3dButton")); });
  bind("StabButton", "Моделиране на динамиката на процеси", [this] { StabButtonClick(); });
  bind("OptimButton", "Оптимизация", [this] { OptimButtonClick(); });
  bind("RandButton", "Генератор на случайни числа", [this] { RandButtonClick(); });
  bind("ColPropEditButton", "Настройки на колоната", [this] { ColPropEditButtonClick(); });
  bind("UndoButton", "Стъпка назад", [this] { StepUndo(undo_.UndoCount()); });
  // The script editor keeps the main window's own command.
  m.Button(QStringLiteral("ScriptButton"))->setEnabled(true);
  m.Button(QStringLiteral("UndoButton"))->setEnabled(undo_.UndoCount() > 0);
  m.Button(QStringLiteral("UndoButton"))->setMenu(UndoList);
  BindEditButtons();

  // The statistics menu of the main window points at this window.
  const QList<QAction *> items = m.StatPopMenu->actions();
  for (int i = 0; i < items.size() && i < 5; ++i) {
    QAction *a = items[i];
    disconnect(a, &QAction::triggered, nullptr, nullptr);
    const std::string key = kStatItems[i].key;
    connect(a, &QAction::triggered, this, [this, key] {
      CommitFocusedCellEditor();
      LaunchAnalysis(key);
    });
    a->setToolTip(QString::fromUtf8(kStatItems[i].hint));
    a->setStatusTip(a->toolTip());
    if (statMenu_ && i < statMenu_->actions().size()) statMenu_->actions()[i]->setText(a->text());
  }
}

void TDataform::FollowButtons() {
  for (QAction *a : MainMenu1->findChildren<QAction *>()) {
    const QString button = a->property("Button").toString();
    if (button.isEmpty()) continue;
    QToolButton *b = MainForm->Button(button);
    if (!b) continue;
    a->setEnabled(b->isEnabled());
    QAction *slot = MainForm->AdvToolBar1->findChild<QAction *>(button + QStringLiteral("Action"));
    a->setVisible(slot ? slot->isVisible() : true);
  }
}

// ---- Cell display ------------------------------------------------------------------------------

namespace {

// The text colour of a column kind: "d" green, "m" purple, "n" navy, "p" maroon.
QVariant KindColor(const std::string &kind) {
  if (kind == "d") return QColor(0, 128, 0);
  if (kind == "m") return QColor(128, 0, 128);
  if (kind == "n") return QColor(0, 0, 128);
  if (kind == "p") return QColor(128, 0, 0);
  return QVariant();
}

} // namespace

bool TDataform::UnlistedLevel(int col, int row) const {
  if (row < ox::TDataTable::kFixedRows || col < 1) return false;
  const std::string &descriptor = table_.Descriptor(col);
  if (ox::GetDescriptorField(descriptor, 2) != "p") return false;
  return descriptor.find(";" + ox::TrimText(table_.Odata.Cell(col, row))) == std::string::npos;
}

void TDataform::SetupCellLooks() {
  oxgrid::GridTableModel *model = view_->Model();
  model->SetTextColorHook([this](int col, int row) -> QVariant {
    if (col < 1) return QVariant();
    NoteCellWidth(col, row);
    if (UnlistedLevel(col, row)) return QColor(255, 0, 0);
    return KindColor(ox::GetDescriptorField(table_.Descriptor(col), 2));
  });
  model->SetFontHook([this](int col, int row) -> QVariant {
    if (!UnlistedLevel(col, row)) return QVariant();
    QFont font = view_->font();
    font.setBold(true);
    return font;
  });
  model->SetAlignmentHook([this](int col, int row) -> QVariant {
    if (row < ox::TDataTable::kFixedRows) return int(Qt::AlignCenter);
    const std::string kind = ox::GetDescriptorField(table_.Descriptor(col), 2);
    if (kind == "m") return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (kind == "p") return int(Qt::AlignCenter);
    return int(Qt::AlignRight | Qt::AlignVCenter);
  });
}

void TDataform::NoteCellWidth(int col, int row) {
  oxgrid::GridTableModel *model = view_->Model();
  const QString text = model->data(model->IndexOf(col, row), Qt::DisplayRole).toString();
  const QString name = QString::fromStdString(table_.Odata.Cell(col, ox::TDataTable::kNameRow));
  const QFontMetrics metrics(view_->font());
  const int wanted = std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(name)) + 20;
  const int current = table_.Odata.ColWidth(col);
  if (wanted <= std::max(80, current)) return;
  int &pending = pendingWidths_[col];
  if (wanted <= pending) return;
  const bool schedule = pendingWidths_.size() == 1 && pending == 0;
  pending = wanted;
  // Columns grow after the paint that found the wider text.
  if (schedule) QTimer::singleShot(0, this, &TDataform::ApplyPendingWidths);
}

void TDataform::ApplyPendingWidths() {
  std::map<int, int> widths;
  widths.swap(pendingWidths_);
  for (const auto &[col, width] : widths)
    if (col < table_.Odata.ColCount() && width > table_.Odata.ColWidth(col))
      view_->setColumnWidth(col - table_.Odata.FixedCols(), width);
}

void TDataform::FitColumnWidths() {
  const int lastRow = std::min(table_.LastUsedRow, table_.Odata.RowCount() - 1);
  const int lastCol = std::min(table_.LastUsedCol, table_.Odata.ColCount() - 1);
  for (int c = 1; c <= lastCol; ++c)
    for (int r = ox::TDataTable::kFixedRows; r <= lastRow; ++r) NoteCellWidth(c, r);
  ApplyPendingWidths();
}

QString TDataform::HoverText(int col, int row) const {
  const auto &g = table_.Odata;
  if (col < 1 || row < 0 || col >= g.ColCount() || row >= g.RowCount()) return QString();
  const std::string cell = ox::TrimText(g.Cell(col, row));
  const std::string &descriptor = table_.Descriptor(col);
  const std::string kind = ox::GetDescriptorField(descriptor, 2);
  std::string kindText;
  if (kind == "n") kindText = "(данни)";
  if (kind == "d") kindText = "(дефект)";
  if (kind == "m") kindText = "(модел)";
  if (kind == "p") {
    // The descriptor without its first three fields: the level names.
    size_t at = 0;
    for (int k = 0; k < 3 && at != std::string::npos; ++k) {
      at = descriptor.find(';', at);
      if (at != std::string::npos) ++at;
    }
    kindText = "(признак: " + (at == std::string::npos ? std::string() : descriptor.substr(at)) + ")";
  }
  std::string text = "Ред: " + std::to_string(row - 1) + "; Колона: " + std::to_string(col) + " --> " +
                     ox::TrimText(g.Cell(col, ox::TDataTable::kNameRow)) + " : " + cell + "  " + kindText;
  const std::string value = ox::GetCellValueText(g, col, row);
  if (!value.empty() && value != cell) text += " Calculated value -> " + value;
  // An error value says why (what the formula functions said when it was computed).
  const oxgrid::Value computed = table_.Engine().CellValue(col, row);
  const std::string note = computed.IsError() ? table_.Engine().CellNote(col, row) : std::string();
  return QString::fromStdString(text).left(200) + (note.empty() ? QString() : QStringLiteral(" - ") + QString::fromStdString(note));
}

bool TDataform::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseMove) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->buttons() == Qt::NoButton) {
      if (watched == view_->viewport()) {
        const QModelIndex index = view_->indexAt(mouse->position().toPoint());
        if (index.isValid())
          hover_->setText(HoverText(view_->Model()->GridCol(index), view_->Model()->GridRow(index)));
      } else if (watched == view_->verticalHeader()->viewport()) {
        hover_->clear();
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TDataform::SelectUsedBlock() {
  const auto &g = table_.Odata;
  const int lastCol = std::min(table_.LastUsedCol, g.ColCount() - 1);
  const int lastRow = std::min(table_.LastUsedRow, g.RowCount() - 1);
  if (lastCol < 1 || lastRow < ox::TDataTable::kFixedRows) return;
  oxgrid::GridTableModel *model = view_->Model();
  const QItemSelection block(model->IndexOf(1, ox::TDataTable::kFixedRows), model->IndexOf(lastCol, lastRow));
  view_->selectionModel()->select(block, QItemSelectionModel::ClearAndSelect);
}

void TDataform::ColPropEditButtonClick() {
  const int col = table_.CurrentCol;
  if (col < 1 || col >= table_.Odata.ColCount()) return;
  table_.GrowDescriptors();
  const std::string before = table_.ColumnDescriptors[col];
  SaveUndo("настройка на колоната", 0, 0, col, col);
  const uint64_t step = undo_.NewestId();
  CollectAttributeLevels(col);
  OpenColumnProperties(col, table_, this);
  table_.SetFixedText();
  table_.ShowNames();
  ResetView();
  if (table_.ColumnDescriptors[col] != before) {
    MarkChanged();
  } else {
    // Nothing changed: the step just stored is taken back (not one another writer stored while
    // the dialog was open).
    undo_.Drop(step);
    RefreshStatus();
  }
}
