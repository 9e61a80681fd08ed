#pragma once
// The common dialogs of the Pareto, scatter, correlation, contingency and agreement windows as
// replaceable functions (tests answer them instead of the modal dialogs), and the output commands
// that use them: a chart saved as a bitmap or printed on one page, a report saved as text or
// printed.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>

class QPrinter;
class QTextEdit;
class QWidget;

struct TWindowDialogs {
  // Defaults: the Qt file, print, colour and font dialogs over owner.
  explicit TWindowDialogs(QWidget *owner);
  // Save dialog (title, filter, default extension): the chosen file, empty when cancelled.
  std::function<QString(const QString &title, const QString &filter, const QString &defaultExt)> ChooseSaveFile;
  // Print dialog over printer: true when confirmed.
  std::function<bool(QPrinter &printer)> ChoosePrinter;
  // Colour dialog: the chosen colour, an invalid colour when cancelled.
  std::function<QColor(const QColor &initial)> ChooseColor;
  // Font dialog: true with font (and colour) changed when confirmed.
  std::function<bool(QFont &font, QColor &color)> ChooseFont;
};

// "Save chart as bitmap": the picture as a BMP file (".bmp" added to a name without extension),
// through a temporary file; a failed write shows "Възникна грешка при запис в указания файл.".
void SaveChartBitmap(const QImage &picture, const TWindowDialogs &dialogs);
// The picture stretched over one printed page with one-inch margins, after the print dialog.
void PrintChartPicture(const QImage &picture, const TWindowDialogs &dialogs);
// Every line of the report to a text file chosen with the save dialog (title, filter), in code
// page 1251; a failed write shows "Възникна грешка при запис в указания файл.".
void SaveReportText(const QTextEdit *report, const TWindowDialogs &dialogs, const QString &title, const QString &filter);
// The report printed with the document title, after the print dialog.
void PrintReport(QTextEdit *report, const TWindowDialogs &dialogs, const QString &title);
// The font dialog preset with the report's font; applied when confirmed.
void ChooseReportFont(QTextEdit *report, const TWindowDialogs &dialogs);
