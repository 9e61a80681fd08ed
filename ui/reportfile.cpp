#include "reportfile.h"

#include "Cp1251.h"

#include <QSaveFile>

#include <string>

bool SaveReportLines(const QString &fileName, const QStringList &lines) {
  std::string bytes;
  for (const QString &line : lines) {
    bytes += vcl::Utf8ToCp1251(line.toStdString());
    bytes += "\r\n";
  }
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
