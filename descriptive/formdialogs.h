#pragma once
// The common dialogs of the descriptive windows, each modal over its window: the save-file,
// print, colour and font dialogs, and the head of the information pop-up that names the checked
// levels. Windows keep these as replaceable functions so that tests can answer instead.

#include "leveltree.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPrinter;
class QWidget;

namespace ox::form {

// The chosen file name (defaultExt appended when the user typed none); empty when cancelled.
QString AskSaveFile(QWidget *parent, const QString &title, const QString &filter, const QString &defaultExt);
// True when the user confirmed the print dialog for printer.
bool AskPrinter(QWidget *parent, QPrinter &printer);
// The chosen colour; an invalid colour when cancelled.
QColor AskColor(QWidget *parent, const QColor &initial);
// True with font changed when confirmed.
bool AskFont(QWidget *parent, QFont &font);

// The information pop-up's head for selection set set: "Диаграма <set>", a dash line,
// "Разслояване:", one line per attribute with its checked levels, a dash line and "Резултати:".
QStringList LevelInfoHead(const QString &set, const std::vector<TAttributeLevels> &attributes,
                          const std::function<bool(int attribute, int level)> &checked);

}  // namespace ox::form
