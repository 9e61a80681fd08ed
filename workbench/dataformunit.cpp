#include "dataformunit.h"

#include "GridView.h"
#include "datadocs.h"
#include "modelhandoff.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

TDataform::TDataform(QWidget *parent) : QWidget(parent) {
  setObjectName("Dataform");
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

  ShowMessage = [this](const std::string &text) { QMessageBox::information(this, "OrvexIA", QString::fromStdString(text)); };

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
