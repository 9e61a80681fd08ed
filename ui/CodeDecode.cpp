#include "CodeDecode.h"

#include "SysUtils.h"
#include "msgbox.h"
#include "oxmat.h"
#include "reportfigures.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

QPointer<TCoDecoding> CoDecoding;

namespace {

bool HasBounds(const Tinput_structure &m) {
  return m.NVars > 0 && m.LVars.size() > static_cast<size_t>(m.NVars) && m.UVars.size() > static_cast<size_t>(m.NVars);
}

std::string VarName(const Tinput_structure &m, int i) {
  return static_cast<size_t>(i) < m.VarNames.size() && !m.VarNames[i].empty() ? m.VarNames[i] : "var" + std::to_string(i);
}

// A bound in its field: "%8.4f" where that text is the bound itself, else the digits that read
// back as the very same double (up to 17), so that the fields, applied again by "Приеми", leave
// the bound as it was (0.00012346 in four decimals came back as 0.0001, 1.5e-6 .. 3.25e-6 as
// 0 .. 0, refused, and 0.1 + 0.2 in 15 digits one step of its last bit away).
std::string BoundText(double v) {
  const std::string fixed = vcl::Format("%8.4f", v);
  return static_cast<double>(StrToFloatAny(fixed)) == v ? fixed : FloatToStrExact(v);
}

} // namespace

std::string CodingBoundsError(const Tinput_structure &m) {
  if (!HasBounds(m)) return {};
  for (int i = 1; i <= m.NVars; ++i) {
    const double lo = m.LVars[i], hi = m.UVars[i];
    if (IsMissing(lo) || IsMissing(hi) || !(lo < hi))
      return "Минималната стойност трябва да е по-малка от максималната (променлива " + VarName(m, i) + ").";
  }
  return {};
}

TCoDecoding::TCoDecoding(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CoDecoding"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto *g = new QGridLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  UseInpLimits = new QCheckBox(this);
  UseInpLimits->setObjectName(QStringLiteral("UseInpLimits"));
  UseLimits = new QCheckBox(this);
  UseLimits->setObjectName(QStringLiteral("UseLimits"));
  Office97Button1 = new QPushButton(QStringLiteral("Приеми"), this);
  Office97Button1->setObjectName(QStringLiteral("Office97Button1"));
  Office97Button2 = new QPushButton(QStringLiteral("Откажи"), this);
  Office97Button2->setObjectName(QStringLiteral("Office97Button2"));
  g->addWidget(ListBox1, 0, 0, 1, 4);
  g->addWidget(new QLabel(QStringLiteral("Min:"), this), 1, 0);
  g->addWidget(Edit1, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Max:"), this), 1, 2);
  g->addWidget(Edit2, 1, 3);
  g->addWidget(UseInpLimits, 2, 0, 1, 4);
  g->addWidget(UseLimits, 3, 0, 1, 4);
  g->addWidget(Office97Button1, 4, 2);
  g->addWidget(Office97Button2, 4, 3);
  resize(520, 320);
  for (QLineEdit *e : {Edit1, Edit2}) e->installEventFilter(this);
  connect(ListBox1, &QListWidget::currentRowChanged, this, &TCoDecoding::FillMinMax);
  connect(UseInpLimits, &QCheckBox::clicked, this, &TCoDecoding::UseInpLimitsClick);
  connect(Office97Button1, &QPushButton::clicked, this, &TCoDecoding::Office97Button1Click);
  connect(Office97Button2, &QPushButton::clicked, this, &TCoDecoding::Office97Button2Click);
}

int TCoDecoding::Selected() const { return ListBox1->currentRow() + 1; }

void TCoDecoding::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  FormShow();
}

void TCoDecoding::FormShow() {
  UseInpLimits->setChecked(false);
  CopyInputStructure(Master, Working);
  accepted_ = false;
  FormActivate();
}

void TCoDecoding::FormActivate() {
  if (!HasBounds(Working)) {
    ListBox1->clear();
    return;
  }
  const int keep = std::max(0, ListBox1->currentRow());
  const QSignalBlocker block(ListBox1);
  ListBox1->clear();
  for (int i = 1; i <= Working.NVars; ++i)
    ListBox1->addItem(QString::fromStdString(VarName(Working, i) + ReportFigure(Working.LVars[i], 26, 6) + " " +
                                             ReportFigure(Working.UVars[i], 16, 6)));
  ListBox1->setCurrentRow(std::min(keep, ListBox1->count() - 1));
  FillMinMax();
}

void TCoDecoding::FillMinMax() {
  const int i = Selected();
  if (!HasBounds(Working) || i < 1 || i > Working.NVars) return;
  Edit1->setText(QString::fromStdString(BoundText(Working.LVars[i])));
  Edit2->setText(QString::fromStdString(BoundText(Working.UVars[i])));
}

void TCoDecoding::EditEnter(QLineEdit *field) { remembered_ = field->text(); }

bool TCoDecoding::EditExit(QLineEdit *field, bool pairLeft, bool byButton) {
  if (IsMissing(StrToFloatAny(field->text().trimmed().toStdString()))) {
    ShowMessage(QStringLiteral("Неподходяща стойност"));
    if (!byButton) field->setText(remembered_);
    return false;
  }
  const double lo = StrToFloatAny(Edit1->text().trimmed().toStdString());
  const double hi = StrToFloatAny(Edit2->text().trimmed().toStdString());
  if (IsMissing(lo) || IsMissing(hi)) return false;
  if (pairLeft && !(lo < hi)) {
    ShowMessage(QStringLiteral("Минималната стойност трябва да е по-малка от максималната"));
    if (!byButton) field->setText(remembered_);
    return false;
  }
  const int i = Selected();
  if (!HasBounds(Working) || i < 1 || i > Working.NVars) return true;
  Working.LVars[i] = lo;
  Working.UVars[i] = hi;
  FormActivate();
  return true;
}

void TCoDecoding::UseInpLimitsClick() {
  if (UseInpLimits->isChecked()) {
    if (Working.NVars > 0) {
      CopyInputStructure(Working, Saved);
      CopyInputStructure(InputLimits, Working);
    }
  } else {
    CopyInputStructure(Saved, Working);
  }
  FormActivate();
}

bool TCoDecoding::Office97Button1Click() {
  accepted_ = true;
  if (HasBounds(Working) && Selected() >= 1) EditExit(Edit2, true, true);
  // Nothing with a minimum at or above its maximum leaves the dialog.
  const std::string error = CodingBoundsError(Working);
  if (!error.empty()) {
    ShowMessage(QString::fromStdString(error));
    return false;
  }
  byButton_ = true;
  close();
  byButton_ = false;
  return true;
}

void TCoDecoding::Office97Button2Click() {
  accepted_ = true;
  CopyInputStructure(Master, Working);
  byButton_ = true;
  close();
  byButton_ = false;
}

void TCoDecoding::closeEvent(QCloseEvent *event) {
  // Closed without either button: every change is discarded.
  if (!byButton_) {
    CopyInputStructure(Master, Working);
    accepted_ = false;
  }
  QDialog::closeEvent(event);
}

bool TCoDecoding::eventFilter(QObject *watched, QEvent *event) {
  auto *field = qobject_cast<QLineEdit *>(watched);
  if (field && event->type() == QEvent::FocusIn) EditEnter(field);
  if (field && event->type() == QEvent::FocusOut) {
    QWidget *next = QApplication::focusWidget();
    const bool pairLeft = next != Edit1 && next != Edit2;
    // A button runs the check itself.
    if (next != Office97Button1 && next != Office97Button2) EditExit(field, pairLeft);
  }
  return QDialog::eventFilter(watched, event);
}
