/*
 * Runs the modal Qt dialogs of the descriptive windows and turns each outcome into a plain return
 * value, and builds the opening lines of an information text. The functions keep no state and do
 * not call each other.
 */
#include "formdialogs.h"

#include "SysUtils.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace ox::form {

QString AskSaveFile(QWidget *parent, const QString &title, const QString &filter, const QString &defaultExt) {
  QFileDialog dlg(parent, title, QString(), filter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(defaultExt);
  // Cancelling and an empty selection both give a null QString, so one isEmpty() test covers the
  // two.
  return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
}

bool AskPrinter(QWidget *parent, QPrinter &printer) {
  QPrintDialog dlg(&printer, parent);
  return dlg.exec() == QDialog::Accepted;
}

QColor AskColor(QWidget *parent, const QColor &initial) { return QColorDialog::getColor(initial, parent); }

bool AskFont(QWidget *parent, QFont &font) {
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, font, parent);
  if (ok) font = f;
  return ok;
}

QStringList LevelInfoHead(const QString &set, const std::vector<TAttributeLevels> &attributes,
                          const std::function<bool(int, int)> &checked) {
  QStringList lines;
  lines << QStringLiteral("Диаграма ") + set << QStringLiteral("------------------------") << QStringLiteral("Разслояване:");
  for (size_t j = 0; j < attributes.size(); ++j) {
    std::string kept;
    // checked takes numbers from 1 while the vectors count from 0. With the first and third of
    // levels A, B, C checked, kept is "A; C; "; with none checked it stays empty.
    for (size_t l = 0; l < attributes[j].Levels.size(); ++l)
      if (checked(static_cast<int>(j) + 1, static_cast<int>(l) + 1)) kept += attributes[j].Levels[l] + "; ";
    lines << QString::fromStdString(vcl::Format("%20s: %s", attributes[j].Name, kept));
  }
  lines << QStringLiteral("------------------------") << QStringLiteral("Резултати:");
  return lines;
}

}  // namespace ox::form
