#include "TawScriptErrorDlg.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace oxscript {

TawScriptErrorDlg::TawScriptErrorDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("awScriptErrorDlg1"));
  setWindowTitle(QStringLiteral("Script Error"));
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  auto make = [&](const char *name) {
    auto *l = new QLabel(this);
    l->setObjectName(QLatin1String(name));
    l->setFont(mono);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    return l;
  };
  number_ = make("Number");
  description_ = make("Description");
  line_ = make("Line");
  source_ = make("Source");
  text_ = make("Text");
  form_ = new QFormLayout;
  form_->addRow(QStringLiteral("Number:"), number_);
  form_->addRow(QStringLiteral("Description:"), description_);
  form_->addRow(QStringLiteral("Line:"), line_);
  form_->addRow(QStringLiteral("Source:"), source_);
  form_->addRow(QString(), text_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form_);
  layout->addWidget(buttons);
  // Room for a line of source text and a description on one or two lines, rather than a narrow
  // column of wrapped words.
  for (QLabel *l : {number_, description_, line_, source_, text_}) l->setMinimumWidth(QFontMetrics(mono).averageCharWidth() * 64);
}

void TawScriptErrorDlg::SetError(const ScriptErrorInfo &error) {
  // An error that does not come from a line of the code (a worker that ended, a time limit) has
  // no line to show.
  number_->setText(QString::number(error.number));
  form_->setRowVisible(number_, error.number != 0);
  description_->setText(error.description);
  line_->setText(QString::number(error.line));
  form_->setRowVisible(line_, error.line > 0);
  source_->setText(error.source);
  text_->setText(error.text);
  form_->setRowVisible(text_, !error.text.isEmpty());
}

void TawScriptErrorDlg::Execute(const ScriptErrorInfo &error) {
  SetError(error);
  exec();
}

} // namespace oxscript
