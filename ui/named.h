// The windows' controls are made with the objectName their window's description gives them, so
// that tests and scripts find them: Named(new QLineEdit(parent), "Edit1").
#pragma once

#include <QString>

template <class T>
T *Named(T *w, const char *name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}
