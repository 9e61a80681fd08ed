#pragma once
// Small constructors of the named controls the descriptive windows build: each control gets the
// objectName its window's description gives it, so that tests and scripts find it.

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QString>

#include "oxmat.h"

namespace ox::form {

// The number an edit holds, read as the numerical core reads texts (MissingValue when it is no
// number).
inline double EditNumber(const QLineEdit *e) { return static_cast<double>(StrToFloatAny(e->text().toStdString())); }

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

// The scale group of a chart's settings page: automatic scale by X and Y, each with its minimum
// and maximum edits (disabled while the automatic scale is on).
struct TScaleBox {
  QGroupBox *Box;
  QCheckBox *AutoScaleXCheckBox, *AutoScaleYCheckBox;
  QLineEdit *XminEdit, *XMaxEdit, *YMinEdit, *YMaxEdit;
};

inline TScaleBox MakeScaleBox(QWidget *parent, const QString &title, const QString &allowed) {
  TScaleBox s;
  s.Box = new QGroupBox(title, parent);
  auto *g = new QGridLayout(s.Box);
  s.AutoScaleXCheckBox = MakeCheck(s.Box, "AutoScaleXCheckBox", QStringLiteral("Автоматичен мащаб по X"), true);
  s.AutoScaleYCheckBox = MakeCheck(s.Box, "AutoScaleYCheckBox", QStringLiteral("Автоматичен мащаб по Y"), true);
  s.XminEdit = MakeEdit(s.Box, "XminEdit", QStringLiteral("0"), allowed);
  s.XMaxEdit = MakeEdit(s.Box, "XMaxEdit", QStringLiteral("0"), allowed);
  s.YMinEdit = MakeEdit(s.Box, "YMinEdit", QStringLiteral("0"), allowed);
  s.YMaxEdit = MakeEdit(s.Box, "YMaxEdit", QStringLiteral("0"), allowed);
  for (QLineEdit *e : {s.XminEdit, s.XMaxEdit, s.YMinEdit, s.YMaxEdit}) e->setEnabled(false);
  g->addWidget(s.AutoScaleXCheckBox, 0, 0, 1, 2);
  g->addWidget(s.XminEdit, 1, 0);
  g->addWidget(s.XMaxEdit, 1, 1);
  g->addWidget(s.AutoScaleYCheckBox, 2, 0, 1, 2);
  g->addWidget(s.YMinEdit, 3, 0);
  g->addWidget(s.YMaxEdit, 3, 1);
  return s;
}

// The group for the number of strata diagrams: "Автоматично" and the rows (Edit8) and columns
// (Edit10) edits, disabled while automatic; columnsFirst puts the columns line above the rows.
struct TStrataCountBox {
  QGroupBox *Box;
  QCheckBox *Auto;
  QLineEdit *Edit8, *Edit10;
};

inline TStrataCountBox MakeStrataCountBox(QWidget *parent, const QString &title, const char *autoName,
                                          const QString &allowed, bool columnsFirst = false) {
  TStrataCountBox s;
  s.Box = new QGroupBox(title, parent);
  auto *g = new QGridLayout(s.Box);
  s.Auto = MakeCheck(s.Box, autoName, QStringLiteral("Автоматично"), true);
  // Made in the order of their lines, which is the order the keyboard focus takes.
  if (columnsFirst) s.Edit10 = MakeEdit(s.Box, "Edit10", QStringLiteral("2"), allowed);
  s.Edit8 = MakeEdit(s.Box, "Edit8", QStringLiteral("2"), allowed);
  if (!columnsFirst) s.Edit10 = MakeEdit(s.Box, "Edit10", QStringLiteral("2"), allowed);
  s.Edit8->setEnabled(false);
  s.Edit10->setEnabled(false);
  g->addWidget(s.Auto, 0, 0, 1, 2);
  const int rowsLine = columnsFirst ? 2 : 1, columnsLine = columnsFirst ? 1 : 2;
  g->addWidget(new QLabel(QStringLiteral("редове"), s.Box), rowsLine, 0);
  g->addWidget(s.Edit8, rowsLine, 1);
  g->addWidget(new QLabel(QStringLiteral("колони"), s.Box), columnsLine, 0);
  g->addWidget(s.Edit10, columnsLine, 1);
  return s;
}

}  // namespace ox::form
