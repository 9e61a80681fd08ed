// The data window's editing tools: clipboard, rows and columns, transpose, find and replace,
// copy settings, the filter menu, the sort hand-over, printing, the function chooser and the
// model input. The table work is in edittools.h; this file holds the menus and dialogs.
#include "dataformunit.h"

#include "Dlg.h"
#include "GridFilter.h"
#include "GridView.h"
#include "Main.h"
#include "colprop.h"
#include "dataprint.h"
#include "edittools.h"
#include "filtering.h"
#include "findreplace.h"
#include "fmtclipboard.h"
#include "funcselect.h"
#include "modelprop.h"
#include "msgbox.h"
#include "outilgrid.h"
#include "oxmat.h"
#include "sorting.h"
#include "FormulaParser.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QCursor>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <numeric>

namespace {

// Sees the mouse releases on the grid while a copy of column settings is pending.
class CopySettingsWatch : public QObject {
public:
  CopySettingsWatch(TDataform *form, oxgrid::GridView *view) : QObject(form), form_(form), view_(view) {}

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::MouseButtonRelease || !form_->CopySettingsPending) return false;
    int col = 0;
    if (watched == view_->viewport()) {
      const QModelIndex index = view_->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
      if (!index.isValid()) return false;
      col = view_->Model()->GridCol(index);
    }
    form_->CopySettingsFrom(col);
    return false;
  }

private:
  TDataform *form_;
  oxgrid::GridView *view_;
};

QString ClipboardText() { return QApplication::clipboard()->text(); }

// What the find and replace dialogs act on: the window's table from its current cell.
TFindReplaceDialog::Target FindTarget(TDataform *d) {
  TFindReplaceDialog::Target t;
  t.Table = [d]() -> ox::TDataTable & { return d->Table(); };
  t.Undo = [d]() -> ox::TUndoStore & { return d->UndoStore(); };
  t.CurrentCell = [d](int &col, int &row) {
    col = d->Table().CurrentCol;
    row = d->Table().CurrentRow;
  };
  t.Selection = [d] { return ox::TableSelection(d->Table()); };
  t.GoToCell = [d](int col, int row, bool keepSelection) {
    // The name row is a header of the view: the view shows the column's first data row then.
    d->GridView()->GoToCell(col, std::max(row, ox::TDataTable::kFixedRows), keepSelection);
    d->Table().CurrentCol = col;
    d->Table().CurrentRow = row;
  };
  t.Changed = [d] {
    d->Table().ShowNames();
    d->ResetView();
    d->MarkChanged();
  };
  return t;
}

} // namespace

void TDataform::BuildEditMenu(QMenu *edit) {
  auto add = [this](QMenu *menu, const QString &text, const char *name, auto handler, QKeySequence key = {}) {
    QAction *a = menu->addAction(text);
    if (name) a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QAction *modelInput = add(edit, QStringLiteral("Въвеждане на модел"), "ModPropItem", [this] { ModPropButtonClick(); },
                            QKeySequence(Qt::Key_F6));
  QAction *function = add(edit, QStringLiteral("Избор на функция"), "FunctionItem", [this] { FunctionClick(); },
                          QKeySequence(Qt::Key_F7));
  edit->addSeparator();
  add(edit, QStringLiteral("Търсене"), "FindItem", [this] { FindClick(); }, QKeySequence(Qt::CTRL | Qt::Key_F))
      ->setProperty("Button", QStringLiteral("FindButton"));
  add(edit, QStringLiteral("Заместване"), "ReplaceItem", [this] { ReplaceClick(); }, QKeySequence(Qt::CTRL | Qt::Key_R))
      ->setProperty("Button", QStringLiteral("ReplaceButton"));
  add(edit, QStringLiteral("Сортиране"), "SortingItem", [this] { SortingClick(); }, QKeySequence(Qt::CTRL | Qt::Key_S))
      ->setProperty("Button", QStringLiteral("SortingButton"));
  add(edit, QStringLiteral("Филтър"), "FilterItem", [this] { FilterButtonClick(); }, QKeySequence(Qt::CTRL | Qt::Key_Q))
      ->setProperty("Button", QStringLiteral("FilterButton"));
  edit->addSeparator();
  QAction *removeCols = add(edit, QStringLiteral("Изтрий колоната"), "RemoveColumnsItem", [this] { RemoveColumnsClick(); },
                            QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  QAction *clearCols = add(edit, QStringLiteral("Изчисти колоната"), "ClearColumnsItem", [this] { ClearColumnsClick(); });
  QAction *colsBefore = add(edit, QStringLiteral("Вмъкни нова колона пред тази"), "InsertColumnsBeforeItem",
                            [this] { InsertColumnsBeforeClick(); }, QKeySequence(Qt::SHIFT | Qt::Key_Insert));
  QAction *colsAfter = add(edit, QStringLiteral("Вмъкни нова колона след тази"), "InsertColumnsAfterItem",
                           [this] { InsertColumnsAfterClick(); });
  QAction *deleteRows = add(edit, QStringLiteral("Изтрий ред"), "DeleteRowsItem", [this] { DeleteRowsClick(); },
                            QKeySequence(Qt::CTRL | Qt::Key_Delete));
  QAction *rowsAbove = add(edit, QStringLiteral("Вмъкни нов ред отгоре"), "InsertRowsAboveItem",
                           [this] { InsertRowsAboveClick(); }, QKeySequence(Qt::CTRL | Qt::Key_Insert));
  QAction *rowsBelow = add(edit, QStringLiteral("Вмъкни нов ред отдолу"), "InsertRowsBelowItem", [this] { InsertRowsBelowClick(); });
  edit->addSeparator();
  QAction *del = add(edit, QStringLiteral("Изтрий от таблицата"), "DeleteItem", [this] { DeleteClick(); },
                     QKeySequence(Qt::Key_Delete));
  QAction *cut = add(edit, QStringLiteral("Изтрий от таблицата и премести в клипборда"), "CutItem", [this] { CutClick(); },
                     QKeySequence(Qt::CTRL | Qt::Key_X));
  add(edit, QStringLiteral("Копирай в клипборда (с формули)"), "CopyFormulasItem", [this] { CopyWithFormulasClick(); });
  add(edit, QStringLiteral("Копирай в клипборда (без формули)"), "CopyValuesItem", [this] { CopyWithoutFormulasClick(); },
      QKeySequence(Qt::CTRL | Qt::Key_C));
  QAction *paste = add(edit, QStringLiteral("Нанеси от клипборда"), "PasteItem", [this] { PasteClick(); },
                       QKeySequence(Qt::CTRL | Qt::Key_V));
  add(edit, QStringLiteral("Форматиране на клипборда"), "FormatClipboardItem", [this] { FormatClipboardClick(); });
  QAction *replicate = add(edit, QStringLiteral("Размножи копираното, започвайки от тук"), "ReplicateItem",
                           [this] { ReplicateClick(); }, QKeySequence(Qt::Key_F8));
  QAction *transpose = add(edit, QStringLiteral("Транспониране"), "TransposeItem", [this] { TransposeClick(); });
  edit->addSeparator();
  // The script editor belongs to the main window: this entry presses its button.
  QAction *script = edit->addAction(QStringLiteral("Скриптов редактор"));
  script->setObjectName(QStringLiteral("ScriptEditorItem"));
  script->setCheckable(true);
  script->setProperty("Button", QStringLiteral("ScriptButton"));
  connect(script, &QAction::triggered, this, [script] {
    if (!MainForm) return;
    if (QToolButton *b = MainForm->Button(QStringLiteral("ScriptButton"))) {
      b->click();
      script->setChecked(b->isChecked());
    }
  });

  // The file menu's printing entries.
  if (QMenu *file = MainMenu1->actions().value(0) ? MainMenu1->actions()[0]->menu() : nullptr) {
    QAction *before = file->findChild<QAction *>(QStringLiteral("SettingsItem"));
    auto *print = new QAction(QStringLiteral("&Отпечати данните"), file);
    print->setObjectName(QStringLiteral("PrintItem"));
    connect(print, &QAction::triggered, this, [this] { PrintClick(); });
    auto *setup = new QAction(QStringLiteral("&Настройка на принтера"), file);
    setup->setObjectName(QStringLiteral("PrintSetupItem"));
    connect(setup, &QAction::triggered, this, [] { if (MainForm) MainForm->PrintSetup1Click(); });
    file->insertAction(before, print);
    file->insertAction(before, setup);
    file->insertSeparator(before);
    // The recent-files list, filled by the main window when the menu is merged.
    auto *reopen = new QMenu(QStringLiteral("Отваряни файлове ... "), file);
    reopen->menuAction()->setObjectName(QStringLiteral("Reopen"));
    reopen->setEnabled(false);
    QAction *open = file->findChild<QAction *>(QStringLiteral("FileOpenItem"));
    const QList<QAction *> all = file->actions();
    const int at = all.indexOf(open);
    file->insertMenu(at >= 0 && at + 1 < all.size() ? all[at + 1] : before, reopen);
  }

  // The grid's context menu.
  GridPopup = new QMenu(this);
  GridPopup->setObjectName(QStringLiteral("GridPopup"));
  add(GridPopup, QStringLiteral("Копирай с формули"), "PopupCopyFormulas", [this] { CopyWithFormulasClick(); });
  // Ctrl+C (the edit menu's shortcut) copies the values: the hint goes with that item.
  QAction *copyValues = add(GridPopup, QStringLiteral("Копирай без формули"), "PopupCopyValues", [this] { CopyWithoutFormulasClick(); });
  copyValues->setText(copyValues->text() + QStringLiteral("\tCtrl+C"));
  GridPopup->addAction(paste);
  GridPopup->addAction(cut);
  GridPopup->addAction(del);
  GridPopup->addAction(replicate);
  GridPopup->addAction(transpose);
  add(GridPopup, QStringLiteral("Форматирай клипборда"), "PopupFormatClipboard", [this] { FormatClipboardClick(); });
  GridPopup->addSeparator();
  GridPopup->addAction(colsBefore);
  add(GridPopup, QStringLiteral("Вмъкни колона след тази"), "PopupInsertColumnsAfter", [this] { InsertColumnsAfterClick(); });
  GridPopup->addAction(removeCols);
  add(GridPopup, QStringLiteral("Изчисти колоната"), "PopupClearColumns", [this] { ClearColumnsClick(); },
      QKeySequence(Qt::ALT | Qt::Key_Backspace));
  GridPopup->addAction(rowsAbove);
  GridPopup->addAction(rowsBelow);
  GridPopup->addAction(deleteRows);
  GridPopup->addSeparator();
  GridPopup->addAction(undoItem_);
  GridPopup->addAction(findChild<QAction *>(QStringLiteral("ColPropItem")));
  add(GridPopup, QStringLiteral("Копирай настройките от друга колона"), "CopySettingsItem", [this] { CopySettingsClick(); });
  GridPopup->addAction(modelInput);
  GridPopup->addAction(function);
  (void)clearCols;
  (void)colsAfter;
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { GridPopup->popup(view_->viewport()->mapToGlobal(at)); });

  FilterMenu = new QMenu(this);
  FilterMenu->setObjectName(QStringLiteral("FilterMenu"));
  RebuildFilterMenu();

  // Keyboard rows (Insert, Ctrl+Delete) go through the undo store like the menu commands.
  view_->InsertRowHook = [this] {
    const oxgrid::GridRect row{table_.CurrentCol, table_.CurrentRow, table_.CurrentCol, table_.CurrentRow};
    const std::string message = ox::InsertRowsAbove(table_, undo_, row);
    RefreshStatus();
    AfterEdit(table_.CurrentCol, table_.CurrentRow);
    if (!message.empty()) ShowMessage(message);
  };
  view_->DeleteRowHook = [this] {
    const oxgrid::GridRect row{table_.CurrentCol, table_.CurrentRow, table_.CurrentCol, table_.CurrentRow};
    const std::string message = ox::DeleteSelectedRows(table_, undo_, row);
    AfterEdit(table_.CurrentCol, std::min(table_.CurrentRow, table_.Odata.RowCount() - 1));
    if (!message.empty()) ShowMessage(message);
  };
  // The grid's auto-fill: the new selection's texts are taken before the fill changes them and
  // stored as one undo step after it.
  view_->SetFillHandle(true);
  view_->FillStarting = [this](const oxgrid::GridRect &target) {
    FillSnapshot.assign(static_cast<size_t>(target.Right - target.Left + 1), {});
    for (int c = target.Left; c <= target.Right; ++c)
      for (int r = target.Top; r <= target.Bottom; ++r) FillSnapshot[c - target.Left].push_back(table_.Odata.Cell(c, r));
  };
  view_->FillDone = [this](const oxgrid::GridRect &target) {
    undo_.StoreUndoInfo(table_, "автоматично запълване", target.Top, target.Bottom, target.Left, target.Right, {},
                        FillSnapshot);
    FillSnapshot.clear();
    table_.RefreshUsedRange();
    MarkChanged();
  };
  auto *watch = new CopySettingsWatch(this, view_);
  view_->viewport()->installEventFilter(watch);
  view_->verticalHeader()->viewport()->installEventFilter(watch);

  ChoosePrinter = [this](QPrinter &printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
}

void TDataform::BindEditButtons() {
  TMainForm &m = *MainForm;
  auto bind = [&](const char *button, const QString &hint, std::function<void()> handler) {
    QToolButton *b = m.Button(QString::fromLatin1(button));
    m.BindButton(b, true, hint.isNull() && b ? b->toolTip() : hint, this, std::move(handler));
  };
  bind("PrintButton", QStringLiteral("Отпечати данните"), [this] { PrintClick(); });
  bind("CutButton", QString(), [this] { CutClick(); });
  bind("CopyButton", QStringLiteral("Копирай избраното в клипборда"), [this] { CopyWithoutFormulasClick(); });
  bind("PasteButton", QStringLiteral("Нанеси в таблицата"), [this] { PasteClick(); });
  bind("FilterButton", QStringLiteral("Използвай филтър"), [this] { FilterButtonClick(); });
  bind("FunctionButton", QStringLiteral("Избор на функции"), [this] { FunctionClick(); });
  bind("ModPropButton", QStringLiteral("Въвеждане на модел"), [this] { ModPropButtonClick(); });
  bind("FindButton", QString(), [this] { FindClick(); });
  bind("ReplaceButton", QString(), [this] { ReplaceClick(); });
  bind("SortingButton", QString(), [this] { SortingClick(); });
  if (QToolButton *filter = m.Button(QStringLiteral("FilterButton"))) filter->setMenu(FilterMenu);
}

void TDataform::AfterEdit(int focusCol, int focusRow) {
  ReloadView();
  MarkChanged();
  const auto &g = table_.Odata;
  focusCol = std::clamp(focusCol, 1, std::max(1, g.ColCount() - 1));
  focusRow = std::clamp(focusRow, ox::TDataTable::kFixedRows, std::max(ox::TDataTable::kFixedRows, g.RowCount() - 1));
  view_->GoToCell(focusCol, focusRow);
}

// ---- Clipboard ---------------------------------------------------------------------------------

void TDataform::CopyWithFormulasClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  table_.Odata.SetSelection(sel);
  const std::string text = oxgrid::SelectionToText(table_.Odata);
  // A paste of this text knows where it came from (model columns read their own cells there).
  ox::NoteCopiedBlock(table_, sel, text);
  QApplication::clipboard()->setText(QString::fromStdString(text));
}

void TDataform::CopyWithoutFormulasClick() {
  QApplication::clipboard()->setText(QString::fromStdString(ox::SelectionValuesText(table_, ox::TableSelection(table_))));
}

void TDataform::PasteClick() {
  std::string error;
  const int col = table_.CurrentCol, row = table_.CurrentRow;
  if (!ox::PasteText(table_, undo_, ClipboardText().toStdString(), error)) {
    if (!error.empty()) ShowMessage(error);
    return;
  }
  AfterEdit(col, row);
}

void TDataform::DeleteClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  ox::DeleteSelection(table_, undo_, sel);
  AfterEdit(table_.CurrentCol, table_.CurrentRow);
}

void TDataform::CutClick() {
  CopyWithFormulasClick();
  DeleteClick();
  // Pasted next, the cells move: the references to them follow.
  ox::NoteCutDone(table_);
}

void TDataform::ReplicateClick() {
  TDlgOptions o;
  ClearDlgOptions(o);
  o.Caption = QStringLiteral("Повтори копираното");
  o.Line1 = QStringLiteral("Моля въведете колко пъти да се повтори копираното в клипборда.");
  o.Line2 = QStringLiteral("Повтарянето ще започне от маркираната клетка");
  o.Line3 = QStringLiteral("Повторения:");
  o.EditText = QStringLiteral("1");
  o.Button1 = QStringLiteral("Копирай");
  o.Button2 = QStringLiteral("Откажи");
  ExecuteDlgOptions(o);
  if (o.Result != QStringLiteral("Копирай")) return;
  const double n = StrToFloatAny(o.EditText.trimmed().toStdString());
  long long times = 0;
  if (!IsMissing(n) && n == std::floor(n) && n >= 1) times = n > 1e12 ? 1000000000000LL : static_cast<long long>(n);
  std::string error;
  const int col = table_.CurrentCol, row = table_.CurrentRow;
  if (!ox::Replicate(table_, undo_, ClipboardText().toStdString(), times, error)) {
    ShowMessage(error);
    return;
  }
  AfterEdit(col, row);
}

// ---- Rows and columns ------------------------------------------------------------------------

void TDataform::InsertColumnsBeforeClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  const std::string message = ox::InsertColumnsBefore(table_, undo_, sel);
  AfterEdit(sel.Left, ox::TDataTable::kFixedRows);
  if (!message.empty()) ShowMessage(message);
}

void TDataform::InsertColumnsAfterClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  const std::string message = ox::InsertColumnsAfter(table_, undo_, sel);
  AfterEdit(sel.Right + 1, ox::TDataTable::kFixedRows);
  if (!message.empty()) ShowMessage(message);
}

void TDataform::RemoveColumnsClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  const std::string message = ox::RemoveSelectedColumns(table_, undo_, sel);
  AfterEdit(sel.Left, ox::TDataTable::kFixedRows);
  if (!message.empty()) ShowMessage(message);
}

void TDataform::DeleteRowsClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  const std::string message = ox::DeleteSelectedRows(table_, undo_, sel);
  AfterEdit(1, sel.Top);
  if (!message.empty()) ShowMessage(message);
}

void TDataform::InsertRowsAboveClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  const std::string message = ox::InsertRowsAbove(table_, undo_, sel);
  AfterEdit(1, sel.Top);
  if (!message.empty()) ShowMessage(message);
}

void TDataform::InsertRowsBelowClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  const std::string message = ox::InsertRowsBelow(table_, undo_, sel);
  AfterEdit(1, sel.Top);
  if (!message.empty()) ShowMessage(message);
}

void TDataform::ClearColumnsClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  ox::ClearSelectedColumns(table_, undo_, sel);
  AfterEdit(sel.Left, ox::TDataTable::kFixedRows);
}

void TDataform::TransposeClick() {
  table_.RefreshUsedRange();
  const oxgrid::GridRect source = ox::TransposeSource(table_, ox::TableSelection(table_));
  std::string error;
  // A filter that hides rows there refuses the command before any question.
  if (ox::HidesRows(table_, source.Top, std::max(source.Bottom, source.Top + source.Right - source.Left)) &&
      !ox::Transpose(table_, undo_, source, error)) {
    ShowMessage(error);
    return;
  }
  if (ox::TransposeOverwrites(table_, source) &&
      AskQuestion(QStringLiteral("Транспониране върху съществуващи данни?"),
                  QStringLiteral("Транспонираните данни ще се запишат върху съществуващи данни. Желаете ли да продължите?"),
                  QString(), QStringLiteral("Да"), QStringLiteral("Не")) != QStringLiteral("Да"))
    return;
  if (!ox::Transpose(table_, undo_, source, error)) {
    ShowMessage(error);
    return;
  }
  AfterEdit(source.Left, source.Top);
}

// ---- Find and replace ------------------------------------------------------------------------

void TDataform::FindClick() {
  if (!findDialog_) findDialog_ = new TFindReplaceDialog(false, FindTarget(this), this);
  findDialog_->show();
  findDialog_->raise();
}

void TDataform::ReplaceClick() {
  if (!replaceDialog_) replaceDialog_ = new TFindReplaceDialog(true, FindTarget(this), this);
  replaceDialog_->show();
  replaceDialog_->raise();
}

// ---- Copy settings ---------------------------------------------------------------------------

void TDataform::CopySettingsClick() {
  CopySettingsPending = true;
  copySettingsTarget_ = table_.CurrentCol;
  QFont bold = panelChanged_->font();
  bold.setBold(true);
  panelChanged_->setFont(bold);
  // The prompt slides in from the right, one character a step.
  const QString prompt = QStringLiteral("Изберете колоната от която да се копират настройките");
  auto *slide = new QTimer(this);
  auto step = std::make_shared<int>(0);
  connect(slide, &QTimer::timeout, this, [this, slide, step, prompt] {
    ++*step;
    if (!CopySettingsPending || *step > 60) {
      slide->deleteLater();
      if (CopySettingsPending) panelChanged_->setText(prompt);
      return;
    }
    panelChanged_->setText(QString(60 - *step, QLatin1Char(' ')) + prompt);
  });
  slide->start(9);
}

void TDataform::CopySettingsFrom(int clickedCol) {
  if (!CopySettingsPending) return;
  if (clickedCol < 1 || clickedCol >= table_.Odata.ColCount()) {
    ShowMessage("Настройките на тази колона не могат да се копират. Изберете отново");
    return;
  }
  QFont normal = panelChanged_->font();
  normal.setBold(false);
  panelChanged_->setFont(normal);
  panelChanged_->clear();
  const int target = copySettingsTarget_;
  CopySettingsPending = false;
  if (target < 1 || target >= table_.Odata.ColCount()) return;
  ox::CopyColumnSettings(table_, undo_, clickedCol, target);
  AfterEdit(target, table_.CurrentRow);
  OpenColumnProperties(target, table_, this);
  table_.SetFixedText();
  table_.ShowNames();
  ResetView();
}

// ---- Filter ----------------------------------------------------------------------------------

void TDataform::RebuildFilterMenu() {
  FilterMenu->clear();
  filterActive_ = FilterMenu->addAction(QStringLiteral("Активен"));
  filterActive_->setObjectName(QStringLiteral("FilterActive"));
  filterActive_->setCheckable(true);
  filterActive_->setChecked(filterOn_);
  connect(filterActive_, &QAction::triggered, this, [this] { ToggleFilterActive(); });
  QAction *add = FilterMenu->addAction(QStringLiteral("Добави условие"));
  add->setObjectName(QStringLiteral("FilterAdd"));
  connect(add, &QAction::triggered, this, [this] { AddFilterCondition(); });
  QAction *all = FilterMenu->addAction(QStringLiteral("Изтрий всички"));
  all->setObjectName(QStringLiteral("FilterDeleteAll"));
  connect(all, &QAction::triggered, this, [this] { DeleteAllFilterConditions(); });
  for (int i = 0; i < FilterConditions.size(); ++i) {
    // "&" joins comparisons in a condition: doubled, it is shown instead of marking a shortcut.
    QMenu *item = FilterMenu->addMenu(QString(FilterConditions[i]).replace(QLatin1Char('&'), QStringLiteral("&&")));
    QAction *del = item->addAction(QStringLiteral("Изтрий"));
    connect(del, &QAction::triggered, this, [this, i] { DeleteFilterCondition(i); });
  }
}

void TDataform::FilterButtonClick() {
  table_.RefreshUsedRange();
  if (table_.LastUsedCol < 0) {
    ShowMessage("Въведете данни в таблицата и опитайте отново.");
    return;
  }
  RebuildFilterMenu();
  FilterMenu->popup(QCursor::pos());
}

void TDataform::AddFilterCondition() {
  TFilterUnit dialog(this);
  dialog.DataGrid = &table_.Odata;
  dialog.StartColumn = table_.CurrentCol;
  const bool others = !FilterConditions.isEmpty();
  dialog.AndORCombo->setVisible(others);
  dialog.AndORLabel->setVisible(others);
  dialog.FormActivate();
  ShowModal(&dialog);
  const QString text = dialog.AdvEdit1->text().trimmed();
  if (!text.isEmpty()) {
    oxgrid::FilterEntry entry;
    std::string error;
    if (!oxgrid::ParseFilterItem(text.toStdString(), table_.Odata.ColCount(), entry, error)) {
      ShowMessage("Условието \"" + text.toStdString() + "\" не е прието. " + error);
      return;
    }
    FilterConditions << text;
  }
  ApplyFilter();
}

void TDataform::DeleteFilterCondition(int index) {
  if (index < 0 || index >= FilterConditions.size()) return;
  FilterConditions.removeAt(index);
  ApplyFilter();
}

void TDataform::DeleteAllFilterConditions() {
  FilterConditions.clear();
  table_.Odata.RemoveFilter();
  filterOn_ = false;
  ResetView();
  RebuildFilterMenu();
}

void TDataform::ToggleFilterActive() {
  if (filterOn_) {
    table_.Odata.RemoveFilter();
    filterOn_ = false;
    ResetView();
    RebuildFilterMenu();
  } else if (FilterConditions.isEmpty()) {
    AddFilterCondition();
  } else {
    ApplyFilter();
  }
}

void TDataform::ApplyFilter() {
  table_.Odata.RemoveFilter();
  filterOn_ = false;
  std::vector<oxgrid::FilterEntry> entries;
  QStringList kept;
  for (const QString &text : FilterConditions) {
    oxgrid::FilterEntry entry;
    std::string error;
    // The columns may have moved since the condition was added.
    if (!oxgrid::ParseFilterItem(text.toStdString(), table_.Odata.ColCount(), entry, error)) {
      ShowMessage("Условието \"" + text.toStdString() + "\" не е прието. " + error);
      continue;
    }
    entries.push_back(std::move(entry));
    kept << text;
  }
  FilterConditions = kept;
  if (!entries.empty()) {
    const oxgrid::GridData &g = table_.Odata;
    oxgrid::ApplyGridFilter(table_.Odata, entries, [&g](int col, int row) { return ox::GetCellValueText(g, col, row); });
    filterOn_ = true;
  }
  ResetView();
  RebuildFilterMenu();
}

// ---- Sort, print, functions, models, clipboard viewer -----------------------------------------

void TDataform::SortingClick() {
  const oxgrid::GridRect sel = ox::TableSelection(table_);
  // The rows the filter shows are the ones sorted (among themselves); hidden rows stay as they are.
  // Without a filter: the selection's rows, not listed.
  const bool filtered = ox::HidesRows(table_, sel.Top, sel.Bottom);
  const std::vector<int> rows = filtered ? ox::ShownRows(table_, sel.Top, sel.Bottom) : std::vector<int>();
  if (filtered && rows.empty()) return;
  TSortForm form(this);
  oxgrid::GridData &grid = form.Grid();
  const int w = sel.Right - sel.Left + 1, h = filtered ? static_cast<int>(rows.size()) : sel.Bottom - sel.Top + 1;
  grid.SetColCount(w + 1);
  grid.SetRowCount(h + 2);
  if (filtered) form.TargetRows = rows;
  // Every cell of the block as it is (a block copy that left out red cells would shift the rest
  // of their rows, and the dialog would write them back shifted), the letters and names above it,
  // and the row labels: each column of the dialog made whole and handed over, its cells copied
  // run by run of consecutive rows (one run without a filter).
  std::vector<std::pair<int, int>> runs;  // first row, count
  if (!filtered) runs.emplace_back(sel.Top, h);
  for (size_t k = 0, e = 0; k < rows.size(); k = e) {
    for (e = k + 1; e < rows.size() && rows[e] == rows[e - 1] + 1;) ++e;
    runs.emplace_back(rows[k], static_cast<int>(e - k));
  }
  // Whether a handed text is a formula: each piece of a column looked at while it is fresh in
  // the cache, so that the dialog's write need not read every cell again.
  constexpr int kPiece = 4096;
  bool formulas = false;
  for (int j = 0; j <= w; ++j) {
    // Column 0 the row labels, below two empty cells; the block's columns from 1.
    const int col = j == 0 ? 0 : sel.Left + j - 1;
    // The columns of the previous sort's dialog, emptied, hold the copy: memory already in use
    // (a block of a million cells is 16 MB, whose first touch costs thousands of page faults).
    std::vector<oxgrid::CellText> column;
    if (static_cast<size_t>(j) < sortSpare_.size()) column.swap(sortSpare_[static_cast<size_t>(j)]);
    column.clear();
    column.reserve(static_cast<size_t>(h) + 2);
    if (j == 0)
      column.resize(2);
    else
      table_.Odata.AppendColumnCells(col, 0, 2, column);
    for (const auto &[first, count] : runs)
      for (int at = 0; at < count; at += kPiece) {
        const size_t from = column.size();
        table_.Odata.AppendColumnCells(col, first + at, std::min(kPiece, count - at), column);
        formulas = formulas || (j > 0 && oxgrid::CellText::AnyStartsWith(column.data() + from, column.size() - from, '='));
      }
    grid.PutColumn(j, std::move(column));
  }
  form.HandedFormulas = formulas;
  // A formula is sorted by the value it shows here (the dialog's copy holds its text only), once
  // the values a change made stale are computed again.
  if (formulas && table_.Engine().NeedsRecalculation()) view_->Model()->Recalculate();
  if (formulas)
    form.ShownValue = [this, &sel, &rows, filtered](int col, int row) {
      const int k = row - ox::TDataTable::kFixedRows;
      return ox::GetCellValueText(table_.Odata, sel.Left + col - 1, filtered ? rows[static_cast<size_t>(k)] : sel.Top + k);
    };
  table_.Odata.SetSelection(sel);
  form.DataGrid = &table_.Odata;
  int lastCol = -1, lastRow = -1;
  oxgrid::GetGridUsedRange(grid, lastCol, lastRow);
  if (lastCol >= 0) grid.SetRowCount(lastRow + 1);
  if (form.FormActivate()) ShowModal(&form);
  if (form.Written()) {
    // The dialog exchanged its rows with the table's: the table's row of offset k (rows[k] with a
    // filter, sel.Top + k without) holds the texts its row of offset HandedAs()[k] held, moved
    // formulas rewritten, and the dialog's row FixedRows + k the old texts of that row (the rows
    // past the handed ones are blank in both). The undo step keeps the order and the old texts of
    // the formulas, not a copy of the block.
    const int handed = std::min(grid.RowCount() - grid.FixedRows(), h);
    std::vector<int> from = form.HandedAs();
    from.resize(static_cast<size_t>(std::max(handed, 0)));
    std::vector<ox::TOldCellText> formulaTexts;
    if (form.HandedFormulas)
      for (int j = 0; j < w; ++j)
        for (int k = 0; k < handed; ++k) {
          const std::string_view text = grid.CellView(1 + j, grid.FixedRows() + k);
          if (oxgrid::IsFormulaText(text))
            formulaTexts.push_back({sel.Left + j, filtered ? rows[static_cast<size_t>(k)] : sel.Top + k, std::string(text)});
        }
    undo_.StoreUndoRowMoves(table_, "Сортиране", sel.Top, sel.Bottom, sel.Left, sel.Right,
                            filtered ? std::vector<int>(rows.begin(), rows.begin() + handed) : std::vector<int>(),
                            from, std::move(formulaTexts));
    AfterEdit(sel.Left, sel.Top);
    table_.RefreshUsedRange();
  } else if (!form.Refused().empty()) {
    ShowMessage(form.Refused());
  }
  // The dialog's columns (the table's old texts, or the copy not written) kept for the next sort.
  sortSpare_.resize(static_cast<size_t>(w) + 1);
  for (int j = 0; j <= w; ++j) {
    sortSpare_[static_cast<size_t>(j)] = grid.TakeColumn(j);
    sortSpare_[static_cast<size_t>(j)].clear();
  }
  RefreshStatus();
}

void TDataform::PrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  if (!ChoosePrinter || !ChoosePrinter(printer)) return;
  const oxgrid::GridRect range = ox::PrintRange(table_, ox::TableSelection(table_));
  const auto lines = ox::DataPrintLayout(table_, range, view_->Model()->ShowFormulas(), ox::PrinterLineChars(printer));
  if (!ox::PrintLines(printer, lines)) ShowMessage("Отпечатването не може да започне: принтерът не е достъпен.");
}

void TDataform::FunctionClick() {
  if (table_.CurrentCol < 1 || table_.CurrentRow < ox::TDataTable::kFixedRows) return;
  SelectTableFunction(table_.CurrentCol, table_.CurrentRow);
}

void TDataform::WriteCellText(int col, int row, const QString &text) {
  if (!table_.Odata.InGrid(col, row) || col < 1 || row < ox::TDataTable::kFixedRows) return;
  const std::string old = table_.Odata.Cell(col, row);
  table_.Odata.SetCell(col, row, text.toStdString());
  undo_.StoreUndoInfo(table_, "въвеждане ", row, row, col, col, old);
  table_.LastUsedCol = std::max(table_.LastUsedCol, col);
  table_.LastUsedRow = std::max(table_.LastUsedRow, row);
  view_->Model()->RefreshAll();
  MarkChanged();
}

void TDataform::ModPropButtonClick() {
  const int col = table_.CurrentCol;
  if (col < 1 || col >= table_.Odata.ColCount()) return;
  table_.GrowDescriptors();
  const oxgrid::GridRect block = ox::ModelInputUndoBlock(table_, col);
  auto columnTexts = [this, col] {
    std::vector<std::string> texts;
    for (int r = ox::TDataTable::kNameRow; r < table_.Odata.RowCount(); ++r) texts.push_back(table_.Odata.Cell(col, r));
    return texts;
  };
  const std::string before = table_.ColumnDescriptors[col];
  const std::vector<std::string> cellsBefore = columnTexts();
  SaveUndo("въвеждане на модел", block.Top, block.Bottom, col, col);
  const uint64_t step = undo_.NewestId();
  OpenModelEditor(col, table_, this);
  view_->Model()->Recalculate();
  table_.RefreshUsedRange();
  ResetView();
  // The model text counts as a change too, not only the descriptor.
  if (table_.ColumnDescriptors[col] != before || columnTexts() != cellsBefore) {
    MarkChanged();
  } else {
    undo_.Drop(step);
    RefreshStatus();
  }
}

void TDataform::FormatClipboardClick() {
  static QPointer<TFormatClpBoard> viewer;
  if (!viewer) viewer = new TFormatClpBoard(nullptr);
  ShowModal(viewer);
}
