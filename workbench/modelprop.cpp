#include "fieldtext.h"
#include "Dlg.h"
#include "modelprop.h"

#include "Main.h"
#include "celledit.h"
#include "msgbox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The value editors of column 2: a list, or a line that takes numbers only.
class ValueDelegate : public QStyledItemDelegate {
public:
  ValueDelegate(ox::TModelEditorModel &editor, QObject *parent) : QStyledItemDelegate(parent), editor_(editor) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    std::vector<std::string> choices;
    switch (editor_.EditorOf(index.row(), choices)) {
    case ox::TParamEditor::List: {
      auto *box = new QComboBox(parent);
      for (const std::string &c : choices) box->addItem(QString::fromStdString(c));
      return box;
    }
    case ox::TParamEditor::Integer:
    case ox::TParamEditor::Float: {
      auto *line = new QLineEdit(parent);
      const bool integer = editor_.EditorOf(index.row(), choices) == ox::TParamEditor::Integer;
      line->setValidator(new QRegularExpressionValidator(
          QRegularExpression(integer ? QStringLiteral("-?[0-9]*") : QStringLiteral("-?[0-9]*[.,]?[0-9]*([eE][-+]?[0-9]*)?")), line));
      return line;
    }
    default: return QStyledItemDelegate::createEditor(parent, option, index);
    }
  }
  void setEditorData(QWidget *w, const QModelIndex &index) const override {
    if (auto *box = qobject_cast<QComboBox *>(w)) {
      const QString value = index.data().toString();
      int at = box->findText(value);
      for (int i = 0; at < 0 && i < box->count(); ++i)
        if (box->itemText(i).startsWith(value + QLatin1Char(':'))) at = i;
      box->setCurrentIndex(at);
      return;
    }
    QStyledItemDelegate::setEditorData(w, index);
  }
  void setModelData(QWidget *w, QAbstractItemModel *model, const QModelIndex &index) const override {
    if (auto *box = qobject_cast<QComboBox *>(w)) {
      model->setData(index, box->currentText());
      return;
    }
    QStyledItemDelegate::setModelData(w, model, index);
  }

private:
  ox::TModelEditorModel &editor_;
};

QTableWidgetItem *Cell(const QString &text, bool editable) {
  auto *item = new QTableWidgetItem(text);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

void ShowMessages(const std::vector<std::string> &messages) {
  for (const std::string &m : messages) ShowMessage(m);
}

} // namespace

std::function<void(TModProperty &)> &ModPropertyRunHook() {
  static std::function<void(TModProperty &)> hook;
  return hook;
}

TModProperty::TModProperty(int column, const ox::TDataTable &table, std::string path, QWidget *parent)
    : QDialog(parent), editor_(table, std::move(path)) {
  setObjectName(QStringLiteral("ModProperty"));
  setWindowTitle(QStringLiteral("Въвеждане на модел"));
  resize(980, 560);
  header = new QTableWidget(1, 4, this);
  header->setObjectName(QStringLiteral("header"));
  header->horizontalHeader()->hide();
  header->verticalHeader()->hide();
  header->setFixedHeight(header->rowHeight(0) + 4);
  header->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const QStringList captions = {QStringLiteral("Описание"), QStringLiteral("Променлива"), QStringLiteral("Стойност"),
                                QStringLiteral("Преглед")};
  for (int c = 0; c < 4; ++c) {
    auto *item = Cell(captions[c], false);
    item->setBackground(QColor(0, 0, 128));
    item->setForeground(Qt::white);
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    item->setTextAlignment(Qt::AlignCenter);
    header->setItem(0, c, item);
  }
  ModelParams = new QTableWidget(0, 3, this);
  ModelParams->setObjectName(QStringLiteral("ModelParams"));
  ModelParams->horizontalHeader()->hide();
  ModelParams->setItemDelegateForColumn(2, new ValueDelegate(editor_, ModelParams));
  ModelParams->setColumnWidth(0, 330);
  ModelParams->setColumnWidth(1, 130);
  ModelParams->setColumnWidth(2, 160);
  FinalModel = new QTableWidget(0, 1, this);
  FinalModel->setObjectName(QStringLiteral("FinalModel"));
  FinalModel->horizontalHeader()->hide();
  FinalModel->horizontalHeader()->setStretchLastSection(true);
  FinalModel->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int c = 0; c < 3; ++c) header->setColumnWidth(c, ModelParams->columnWidth(c));
  header->horizontalHeader()->setStretchLastSection(true);

  auto *grids = new QHBoxLayout;
  grids->addWidget(ModelParams, 3);
  grids->addWidget(FinalModel, 1);
  QHBoxLayout *buttons = AcceptCancelRow(this, Button3, Button4);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addLayout(grids, 1);
  layout->addLayout(buttons);
  connect(Button3, &QPushButton::clicked, this, &TModProperty::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TModProperty::Button4Click);
  connect(ModelParams, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
    if (filling_ || item->column() != 2) return;
    // The rows are rebuilt after the edit has been taken over (not under the item that changed);
    // "Приеми" takes over what is still waiting before the dialog closes.
    pending_.emplace_back(item->row(), item->text());
    QMetaObject::invokeMethod(this, [this] { CommitPending(); }, Qt::QueuedConnection);
  });

  editor_.Open(column);
  UpdatePLB1();
}

void TModProperty::UpdatePLB1() {
  filling_ = true;
  const auto &rows = editor_.Rows();
  ModelParams->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    ModelParams->setItem(r, 0, Cell(QString::fromStdString(rows[r].Description), false));
    ModelParams->setItem(r, 1, Cell(QString::fromStdString(rows[r].Key), false));
    // The field shows a number with 15 digits at most; the row keeps its exact text, which is
    // what goes into the model unless the field is edited.
    auto *value = Cell(QString::fromStdString(FieldValueText(rows[r].Value)), true);
    if (rows[r].Missing) value->setBackground(Qt::red);
    ModelParams->setItem(r, 2, value);
  }
  const auto &preview = editor_.Preview();
  FinalModel->setRowCount(static_cast<int>(preview.size()));
  for (int r = 0; r < static_cast<int>(preview.size()); ++r) {
    auto *item = Cell(QString::fromStdString(preview[r]), false);
    if (r < ox::TDataTable::kFixedRows) item->setTextAlignment(Qt::AlignCenter);
    FinalModel->setItem(r, 0, item);
  }
  filling_ = false;
}

void TModProperty::CommitValue(int row, const QString &value) {
  std::vector<std::string> messages;
  editor_.Commit(row, value.toStdString(), messages);
  UpdatePLB1();
  ShowMessages(messages);
}

void TModProperty::CommitPending() {
  while (!pending_.empty()) {
    const auto [row, text] = pending_.front();
    pending_.erase(pending_.begin());
    CommitValue(row, text);
  }
}

void TModProperty::Button3Click() {
  // The value still in its field is part of what is accepted.
  CommitCellEditor(ModelParams);
  CommitPending();
  accepted_ = true;
  close();
}

void TModProperty::Button4Click() {
  accepted_ = false;
  close();
}

bool OpenModelEditor(int column, ox::TDataTable &table, QWidget *parent) {
  if (column < 1 || column >= table.Odata.ColCount()) return false;
  struct EditorOpen {
    EditorOpen() {
      if (MainForm) {
        MainForm->ModelEditorOpen = true;
        MainForm->LoadModelData = false;
      }
    }
    ~EditorOpen() {
      if (MainForm) MainForm->ModelEditorOpen = false;
    }
  } open;
  const std::string path = MainForm ? MainForm->PathList.toStdString() : std::string();
  TModProperty form(column, table, path, parent);
  if (ModPropertyRunHook())
    ModPropertyRunHook()(form);
  else
    form.exec();
  if (!form.Accepted()) return false;
  // The preview goes into the column; the cells below it are emptied.
  const auto &preview = form.Editor().Preview();
  oxgrid::GridData &g = table.Odata;
  if (static_cast<int>(preview.size()) > g.RowCount()) g.SetRowCount(static_cast<int>(preview.size()));
  g.BeginUpdate();
  for (int r = ox::TDataTable::kFixedRows; r < g.RowCount(); ++r)
    g.SetCell(column, r, r < static_cast<int>(preview.size()) ? preview[r] : std::string());
  g.EndUpdate();
  const std::string name = form.Editor().ColumnName();
  table.GrowDescriptors();
  table.ColumnDescriptors[column] = name + ";m";
  g.SetCell(column, ox::TDataTable::kNameRow, name);
  table.RefreshUsedRange();
  return true;
}
