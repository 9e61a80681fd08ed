#pragma once
// Small constructors of the named controls the descriptive windows build: each control gets the
// objectName its window's description gives it, so that tests and scripts find it.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QString>

namespace ox::form {

// An edit with text; allowed (a regular expression) limits what can be typed.
inline QLineEdit *MakeEdit(QWidget *parent, const char *name, const QString &text, const QString &allowed = {}) {
  auto *e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromLatin1(name));
  if (!allowed.isEmpty()) e->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), e));
  return e;
}

inline QCheckBox *MakeCheck(QWidget *parent, const char *name, const QString &caption, bool checked) {
  auto *c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(checked);
  return c;
}

inline QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace ox::form
