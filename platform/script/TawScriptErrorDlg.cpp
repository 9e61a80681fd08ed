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
  description_ = make("Description");
  line_ = make("Line");
  source_ = make("Source");
  text_ = make("Text");
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Description:"), description_);
  form->addRow(QStringLiteral("Line:"), line_);
  form->addRow(QStringLiteral("Source:"), source_);
  form->addRow(QString(), text_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Room for a line of source text and a description on one or two lines, rather than a narrow
  // column of wrapped words.
  for (QLabel *l : {description_, line_, source_, text_}) l->setMinimumWidth(QFontMetrics(mono).averageCharWidth() * 64);
}

void TawScriptErrorDlg::SetError(const ScriptErrorInfo &error) {
  description_->setText(error.description);
  line_->setText(QString::number(error.line));
  source_->setText(error.source);
  text_->setText(error.text);
  text_->setVisible(!error.text.isEmpty());
}

void TawScriptErrorDlg::Execute(const ScriptErrorInfo &error) {
  SetError(error);
  exec();
}

} // namespace oxscript
