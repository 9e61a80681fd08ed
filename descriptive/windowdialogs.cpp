/*
 * Carries out the save, print and font commands for charts and reports, taking every user choice
 * through the replaceable functions of the dialogs object. Each command asks first and returns
 * without output when the answer is a cancel or the function is unset. A failed save is reported
 * in a message box.
 */
#include "windowdialogs.h"

#include "ImageFile.h"
#include "Canvas.h"
#include "formdialogs.h"
#include "msgbox.h"
#include "reportfile.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTextEdit>

// The lambdas keep the bare owner pointer, so owner must outlive every call made through them.
TWindowDialogs::TWindowDialogs(QWidget *owner) {
  ChooseSaveFile = [owner](const QString &title, const QString &filter, const QString &ext) {
    return ox::form::AskSaveFile(owner, title, filter, ext);
  };
  ChoosePrinter = [owner](QPrinter &printer) { return ox::form::AskPrinter(owner, printer); };
  ChooseColor = [owner](const QColor &initial) { return ox::form::AskColor(owner, initial); };
  // The colour argument is ignored here, so the caller's colour stays as it was.
  ChooseFont = [owner](QFont &font, QColor &) { return ox::form::AskFont(owner, font); };
}

void SaveChartBitmap(const QImage &picture, const TWindowDialogs &dialogs) {
  QString name = dialogs.ChooseSaveFile ? dialogs.ChooseSaveFile(QStringLiteral("Save chart as bitmap"),
                                                                 QStringLiteral("BMP files (*.bmp)"), QStringLiteral("bmp"))
                                        : QString();
  if (name.isEmpty()) return;
  // Only a missing suffix is filled in: "chart" becomes "chart.bmp", while "chart.v2" is kept, and
  // the data is BMP either way.
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".bmp");
  QString reason;
  if (!ox::chart::SaveImageFile(picture, name, "BMP", reason)) ShowMessage(WriteErrorMessage() + QLatin1Char('\n') + reason);
}

void PrintChartPicture(const QImage &picture, const TWindowDialogs &dialogs) {
  QPrinter printer(QPrinter::HighResolution);
  if (!dialogs.ChoosePrinter || !dialogs.ChoosePrinter(printer)) return;
  QPainter p;
  if (p.begin(&printer)) {
    ox::chart::StretchPrintPicture(p, picture);
    p.end();
  }
}

void SaveReportText(const QTextEdit *report, const TWindowDialogs &dialogs, const QString &title, const QString &filter) {
  QString name = dialogs.ChooseSaveFile ? dialogs.ChooseSaveFile(title, filter, QStringLiteral("txt")) : QString();
  if (name.isEmpty()) return;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".txt");
  // Splitting keeps empty lines, so blank lines in the report reach the file.
  if (!SaveReportLines(name, report->toPlainText().split(QLatin1Char('\n')))) ShowMessage(WriteErrorMessage());
}

void PrintReport(QTextEdit *report, const TWindowDialogs &dialogs, const QString &title) {
  QPrinter printer(QPrinter::HighResolution);
  if (!dialogs.ChoosePrinter || !dialogs.ChoosePrinter(printer)) return;
  // Set before print(), which starts the job that carries this name.
  printer.setDocName(title);
  report->document()->print(&printer);
}

void ChooseReportFont(QTextEdit *report, const TWindowDialogs &dialogs) {
  QFont f = report->font();
  QColor c = Qt::black;
  if (dialogs.ChooseFont && dialogs.ChooseFont(f, c)) report->setFont(f);
}
