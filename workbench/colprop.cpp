#include "colprop.h"

#include "Dlg.h"
#include "msgbox.h"
#include "oxmat.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QString kCaption = QStringLiteral("Настройки на колоната");
}

std::function<void(TColProperty &)> &ColPropertyRunHook() {
  static std::function<void(TColProperty &)> hook;
  return hook;
}

TColProperty::TColProperty(int column, std::vector<std::string> &descriptors, ox::TDataTable &table, QWidget *parent)
    : QDialog(parent), column_(column), descriptors_(descriptors), table_(table) {
  setObjectName(QStringLiteral("ColProperty"));
  setWindowTitle(kCaption);
  // Wide enough for the title bar to show the caption whole (with the "*" of a changed column).
  setMinimumWidth(TitleBarWidth(kCaption + QLatin1Char('*')));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Колона:"), this));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  top->addWidget(Label2);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->installEventFilter(this);
  top->addWidget(Edit1, 1);
  layout->addLayout(top);
  auto *group = new QGroupBox(QStringLiteral(" Тип на колоната "), this);
  auto *kinds = new QVBoxLayout(group);
  auto radio = [&](const char *name, const QString &text) {
    auto *r = new QRadioButton(text, group);
    r->setObjectName(QString::fromLatin1(name));
    kinds->addWidget(r);
    connect(r, &QRadioButton::clicked, this, &TColProperty::RadioButton3Click);
    return r;
  };
  RadioButton1 = radio("RadioButton1", QStringLiteral("Данни"));
  RadioButton2 = radio("RadioButton2", QStringLiteral("Дефект"));
  RadioButton3 = radio("RadioButton3", QStringLiteral("Признак"));
  RadioButton4 = radio("RadioButton4", QStringLiteral("Модел"));
  layout->addWidget(group);
  Label1 = new QLabel(QStringLiteral("Признаци:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  layout->addWidget(Label1);
  layout->addWidget(ListBox1);
  QHBoxLayout *buttons = AcceptCancelRow(this, Button3, Button4);
  layout->addLayout(buttons);
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, &QDialog::close);
  connect(Edit1, &QLineEdit::textEdited, this, &TColProperty::Modif);
}

void TColProperty::FormActivate() {
  accepted_ = false;
  const std::string descriptor = column_ < static_cast<int>(descriptors_.size()) ? descriptors_[column_] : std::string();
  Label2->setText(QString::number(column_));
  Edit1->setText(QString::fromStdString(ox::GetDescriptorField(descriptor, 1)));
  const std::string kind = ox::GetDescriptorField(descriptor, 2);
  RadioButton1->setChecked(true);
  if (kind == "d") RadioButton2->setChecked(true);
  if (kind == "p") RadioButton3->setChecked(true);
  if (kind == "m") RadioButton4->setChecked(true);
  const bool attribute = RadioButton3->isChecked();
  ListBox1->setVisible(attribute);
  Label1->setVisible(attribute);
  if (attribute) RadioButton3Click();
  activated_ = true;
}

// The level names of a number-coded attribute column (coding field other than "d"): its cells
// hold level numbers and the names live only in the descriptor, fields 4 onwards.
static bool NumberCoded(const std::string &descriptor, std::vector<std::string> &names) {
  if (ox::GetDescriptorField(descriptor, 2) != "p") return false;
  const std::string coding = ox::GetDescriptorField(descriptor, 3);
  if (coding == "d" || coding == "-1" || coding.empty()) return false;
  const int fields = std::stoi(ox::GetDescriptorField(descriptor, 0));
  names.clear();
  for (int k = 4; k <= fields; ++k) names.push_back(ox::GetDescriptorField(descriptor, k));
  return true;
}

void TColProperty::RadioButton3Click() {
  const bool attribute = RadioButton3->isChecked();
  ListBox1->setVisible(attribute);
  Label1->setVisible(attribute);
  ListBox1->clear();
  std::vector<std::string> names;
  const std::string descriptor = column_ < static_cast<int>(descriptors_.size()) ? descriptors_[column_] : std::string();
  if (attribute && NumberCoded(descriptor, names)) {
    for (const std::string &name : names) ListBox1->addItem(QString::fromStdString(name));
  } else if (attribute) {
    // The distinct non-empty texts of the column's cells, in order of first appearance.
    std::vector<std::string> seen;
    const auto &g = table_.Odata;
    for (int r = ox::TDataTable::kFixedRows; r < g.RowCount(); ++r) {
      const std::string text = g.Cell(column_, r);
      if (text.empty()) continue;
      if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
      seen.push_back(text);
      ListBox1->addItem(QString::fromStdString(text));
    }
  }
  Modif();
}

void TColProperty::Modif() {
  if (!activated_) return;
  if (RadioButton3->isChecked() && ListBox1->count() == 0) {
    modified_ = false;
    return;
  }
  modified_ = true;
  if (!windowTitle().endsWith(QLatin1Char('*'))) setWindowTitle(windowTitle() + QLatin1Char('*'));
}

bool TColProperty::NameKeyAccepted(QChar key) {
  if (key == QLatin1Char(';')) {
    ShowMessage(QStringLiteral("Символът ';' се използва от Orvexia. Моля изберете друг символ"));
    return false;
  }
  return true;
}

bool TColProperty::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (!key->text().isEmpty() && !NameKeyAccepted(key->text().at(0))) return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Button3->setFocus();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TColProperty::Button3Click() {
  if (!Apply()) return false;
  closingAccepted_ = true;
  close();
  return true;
}

bool TColProperty::Apply() {
  const auto &g = table_.Odata;
  if (Edit1->text().contains(QLatin1Char(';'))) {
    ShowMessage(QStringLiteral("Символът ';' се използва от Orvexia. Моля изберете друг символ"));
    return false;
  }
  if (RadioButton2->isChecked()) {
    // Defects and subgroup sizes are counts: whole numbers only.
    for (int r = ox::TDataTable::kFixedRows; r < g.RowCount(); ++r) {
      const std::string_view text = g.CellView(column_, r);
      if (text.empty() || text == " ") continue;
      const double value = StrToFloatAny(text);
      if (IsMissing(value) || value != std::floor(value)) {
        MessageDlg(QStringLiteral("Колона тип Дефекти, трябва да съдържа само цели числа!"), TMsgDlgType::Error, mbOK);
        return false;
      }
    }
  }
  if (RadioButton3->isChecked())
    for (int i = 0; i < ListBox1->count(); ++i)
      if (ListBox1->item(i)->text().contains(QLatin1Char(';'))) {
        ShowMessage(QStringLiteral("Признакът \"%1\" съдържа символа ';'. Символът ';' се използва от Orvexia. Моля "
                                   "изберете друг символ")
                        .arg(ListBox1->item(i)->text()));
        return false;
      }
  if (RadioButton3->isChecked() && ListBox1->count() == 0) {
    MessageDlg(QStringLiteral("Ако желаете тази колона да бъде от тип Признак, трябва да въведете имена за признаците!"),
               TMsgDlgType::Error, mbOK);
    return false;
  }
  // A column without a name of its own (none, or a default name: "Име" and a number) is named
  // after its number and reset to data whenever the table names its columns: a kind other than
  // data would be lost without a word. A name that only begins with "Име" is the user's own.
  const QRadioButton *kind = RadioButton2->isChecked() ? RadioButton2 : RadioButton3->isChecked() ? RadioButton3
                             : RadioButton4->isChecked() ? RadioButton4 : nullptr;
  if (kind && (!HasOwnName() || ox::IsDefaultColumnName(Edit1->text().toStdString()))) {
    MessageDlg(QStringLiteral("Ако желаете тази колона да бъде от тип ") + kind->text() +
                   QStringLiteral(", трябва да въведете име на колоната, различно от \"Име\" и номер!"),
               TMsgDlgType::Error, mbOK);
    Edit1->setFocus();
    return false;
  }
  UpdateData();
  accepted_ = true;
  return true;
}

bool TColProperty::HasOwnName() const {
  const QString name = Edit1->text();
  return !name.isEmpty() && name != QStringLiteral(" ");
}

void TColProperty::UpdateData() {
  if (column_ >= static_cast<int>(descriptors_.size())) descriptors_.resize(column_ + 1);
  const std::string name = Edit1->text().toStdString();
  if (HasOwnName()) {
    table_.Odata.SetCell(column_, ox::TDataTable::kNameRow, name);
    const char *kind = RadioButton3->isChecked() ? "p" : RadioButton2->isChecked() ? "d" : RadioButton4->isChecked() ? "m" : "n";
    // A number-coded attribute keeps its coding and its level names.
    std::vector<std::string> names;
    const bool numberCoded = RadioButton3->isChecked() && NumberCoded(descriptors_[column_], names);
    std::string descriptor = name + ";" + kind + ";" + (numberCoded ? ox::GetDescriptorField(descriptors_[column_], 3) : "d");
    for (int i = 0; i < ListBox1->count(); ++i) descriptor += ";" + ListBox1->item(i)->text().toStdString();
    descriptors_[column_] = descriptor;
  } else {
    table_.Odata.SetCell(column_, ox::TDataTable::kNameRow, "Име" + std::to_string(column_));
    descriptors_[column_].clear();
  }
}

void TColProperty::closeEvent(QCloseEvent *event) {
  if (closingAccepted_) {
    closingAccepted_ = false;
    event->accept();
    return;
  }
  if (!modified_) {
    event->accept();
    return;
  }
  const QString answer = AskQuestion(QStringLiteral("Променени данни .. ?"),
                                     QStringLiteral("Данните въведени в този диалог са променени."),
                                     QStringLiteral("Желаете ли промяната да се запомни ?"), QStringLiteral("Да"),
                                     QStringLiteral("Не"), QStringLiteral("Откажи"));
  if (answer == QStringLiteral("Да")) {
    // Closes only when the checks of "Приеми" take the input.
    if (Apply())
      event->accept();
    else
      event->ignore();
    return;
  }
  if (answer == QStringLiteral("Не")) {
    event->accept();
    return;
  }
  event->ignore();
}

void OpenColumnProperties(int column, ox::TDataTable &table, QWidget *parent) {
  table.GrowDescriptors();
  std::vector<std::string> working(table.ColumnDescriptors);
  {
    TColProperty dialog(column, working, table, parent);
    dialog.FormActivate();
    if (ColPropertyRunHook())
      ColPropertyRunHook()(dialog);
    else
      dialog.exec();
  }
  const int cols = table.Odata.ColCount();
  for (int c = 1; c < cols && c < static_cast<int>(working.size()); ++c) table.ColumnDescriptors[c] = working[c];
}
