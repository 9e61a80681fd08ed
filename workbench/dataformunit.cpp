#include "dataformunit.h"

#include "Dlg.h"
#include "GridView.h"
#include "Main.h"
#include "datadocs.h"
#include "modelhandoff.h"
#include "msgbox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The documents a data window opens, and the native ones it saves.
const QString kOpenFilter = QStringLiteral(
    "Таблици с данни (*.oxl *.oxt *.txt *.xls *.csv);;Orvexia (*.oxl);;Orvexia текст (*.oxt);;"
    "Текст (*.txt *.xls);;CSV (*.csv);;Всички файлове (*)");
const QString kSaveFilter = QStringLiteral("Orvexia (*.oxl);;Orvexia текст (*.oxt)");

bool IsNativeDocument(const QString &path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QStringLiteral("oxl") || suffix == QStringLiteral("oxt");
}

} // namespace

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
  bottom->addWidget(panelChanged_);
  bottom->addWidget(panelMark_);
  bottom->addWidget(panelUndo_, 1);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  layout->addWidget(hover_);
  layout->addLayout(bottom);

  ShowMessage = [](const std::string &text) { ::ShowMessage(text); };
  ChooseOpenFileName = [this] { return QFileDialog::getOpenFileName(this, QStringLiteral("Отвори"), QString(), kOpenFilter); };
  ChooseSaveFileName = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Запис"), QString::fromStdString(table_.DocumentName), kSaveFilter);
  };

  // The window's menu, merged into the main window while its tab is active.
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->hide();
  auto item = [this](QMenu *m, const QString &text, auto handler) {
    connect(m->addAction(text), &QAction::triggered, this, handler);
  };
  QMenu *file = MainMenu1->addMenu(QStringLiteral("&Файл"));
  item(file, QStringLiteral("&Нов"), [] { if (MainForm) MainForm->FileNewClick(); });
  item(file, QStringLiteral("&Отвори"), [] { if (MainForm) MainForm->OpenFileToolbarClick(); });
  item(file, QStringLiteral("&Запис"), [this] { SaveClick(); });
  item(file, QStringLiteral("З&атвори таблицата с данни"), [] { if (MainForm) MainForm->TabCloseTimer->start(10); });
  file->addSeparator();
  item(file, QStringLiteral("Настройки"), [] { if (MainForm) MainForm->SettingsButtonClick(); });
  file->addSeparator();
  item(file, QStringLiteral("&Изход"), [] { if (MainForm) MainForm->FileExitItemClick(); });
  QMenu *product = MainMenu1->addMenu(QStringLiteral("Orvexia"));
  item(product, QStringLiteral("За продукта"), [] { if (MainForm) MainForm->HelpAboutItemClick(); });
  item(product, QStringLiteral("Обновяване ... "), [] { if (MainForm) MainForm->NewVersionclick(); });


  connect(view_->Model(), &oxgrid::GridTableModel::CellEdited, this, &TDataform::CellEdited);
  connect(ok, &QPushButton::clicked, this, &TDataform::ApplyFormulaBar);
  connect(formulaBar_, &QLineEdit::returnPressed, this, [this] {
    ApplyFormulaBar();
    view_->setFocus();
  });
  connect(recalc, &QPushButton::clicked, this, [this] { view_->Model()->Recalculate(); });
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
  RefreshStatus();
}

TDataform::~TDataform() = default;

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

void TDataform::RefreshStatus() {
  panelChanged_->setText(table_.Changed ? "променен" : "");
  const int n = undo_.UndoCount();
  panelUndo_->setText(n > 0 ? QString::fromStdString(undo_.Caption(n)) : QString());
}

void TDataform::ReloadView() {
  view_->Model()->Reset();
  view_->ApplyLayout();
  RefreshStatus();
}

void TDataform::SaveUndo(const std::string &action, int a, int b, int c, int d) {
  undo_.StoreUndoInfo(table_, action, a, b, c, d);
  RefreshStatus();
}

void TDataform::Undo() {
  if (undo_.Undo(table_)) ReloadView();
}

void TDataform::StepUndo(int number) {
  undo_.StepUndo(table_, number);
  ReloadView();
}

void TDataform::SetFixedText() {
  table_.SetFixedText();
  view_->Model()->Reset();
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

bool TDataform::OpenDataFile(const std::string &path) {
  std::string error;
  if (!ox::OpenDataFile(table_, path, error)) {
    ShowMessage(error);
    return false;
  }
  ReloadView();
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

void TDataform::Timer1Timer() {
  if (ox::ImportPendingModels(table_) > 0) ReloadView();
}

// ---- IDataWindow -----------------------------------------------------------------------------

bool TDataform::CanClose() {
  closing_ = false;
  if (!Changed()) return closing_ = true;
  if (MainForm) MainForm->show();
  TDlgOptions options;
  ClearDlgOptions(options);
  options.Caption = QStringLiteral("Модифициран файл");
  options.Line1 = QStringLiteral("Файл \"%1\" е променен.").arg(windowTitle());
  options.Line2 = QStringLiteral("Желаете ли да го запишете?");
  options.Button1 = QStringLiteral("Да");
  options.Button2 = QStringLiteral("Не");
  options.Button3 = QStringLiteral("Обратно");
  ExecuteDlgOptions(options);
  if (options.Result == QStringLiteral("Не")) return closing_ = true;
  if (options.Result == QStringLiteral("Да")) return closing_ = SaveClick();
  return false;
}

void TDataform::FormActivate() {
  closing_ = false;
  if (MainForm) MainForm->HelpPage = MainForm->InstallDir + QStringLiteral("HTML") + MainForm->EditionCode + QStringLiteral("/dataform1.html");
  // A model posted by an analysis window is imported a moment after the activation.
  QTimer::singleShot(1, this, &TDataform::Timer1Timer);
}

void TDataform::OpenDataFile(const QString &fileName) {
  if (OpenDataFile(fileName.toStdString())) SetDocumentName(fileName);
}

void TDataform::FileOpenClick() {
  const QString name = ChooseOpenFileName ? ChooseOpenFileName() : QString();
  if (!name.isEmpty()) OpenDataFile(name);
}

bool TDataform::SaveClick() {
  QString path = QString::fromStdString(table_.DocumentName);
  if (!IsNativeDocument(path)) {
    path = ChooseSaveFileName ? ChooseSaveFileName() : QString();
    if (path.isEmpty()) return false;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".oxl");
  }
  if (!Save(path.toStdString())) {
    ShowMessage("Таблицата не е записана и остава отворена.");
    return false;
  }
  if (IsNativeDocument(path)) SetDocumentName(path);
  return true;
}
