#include "windowdialogs.h"

#include "Canvas.h"
#include "msgbox.h"
#include "reportfile.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTextEdit>

namespace {
const QString kWriteError = QStringLiteral("Възникна грешка при запис в указания файл.");
} // namespace

TWindowDialogs::TWindowDialogs(QWidget *owner) {
  ChooseSaveFile = [owner](const QString &title, const QString &filter, const QString &ext) {
    QFileDialog dlg(owner, title, QString(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(ext);
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
  };
  ChoosePrinter = [owner](QPrinter &printer) {
    QPrintDialog dlg(&printer, owner);
    return dlg.exec() == QDialog::Accepted;
  };
  ChooseColor = [owner](const QColor &initial) { return QColorDialog::getColor(initial, owner); };
  ChooseFont = [owner](QFont &font, QColor &) {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font, owner);
    if (ok) font = f;
    return ok;
  };
}

void SaveChartBitmap(const QImage &picture, const TWindowDialogs &dialogs) {
  QString name = dialogs.ChooseSaveFile ? dialogs.ChooseSaveFile(QStringLiteral("Save chart as bitmap"),
                                                                 QStringLiteral("BMP files (*.bmp)"), QStringLiteral("bmp"))
                                        : QString();
  if (name.isEmpty()) return;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".bmp");
  QSaveFile file(name);
  const bool ok = file.open(QIODevice::WriteOnly) && picture.save(&file, "BMP") && file.commit();
  if (!ok) ShowMessage(kWriteError);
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
  if (!SaveReportLines(name, report->toPlainText().split(QLatin1Char('\n')))) ShowMessage(kWriteError);
}

void PrintReport(QTextEdit *report, const TWindowDialogs &dialogs, const QString &title) {
  QPrinter printer(QPrinter::HighResolution);
  if (!dialogs.ChoosePrinter || !dialogs.ChoosePrinter(printer)) return;
  printer.setDocName(title);
  report->document()->print(&printer);
}

void ChooseReportFont(QTextEdit *report, const TWindowDialogs &dialogs) {
  QFont f = report->font();
  QColor c = Qt::black;
  if (dialogs.ChooseFont && dialogs.ChooseFont(f, c)) report->setFont(f);
}
