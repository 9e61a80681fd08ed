#include "reportfile.h"

#include "Cp1251.h"
#include "TempFiles.h"

#include <string>

bool SaveReportLines(const QString &fileName, const QStringList &lines, QString *reason) {
  std::string bytes;
  for (const QString &line : lines) {
    bytes += vcl::Utf8ToCp1251(line.toStdString());
    bytes += "\r\n";
  }
  std::string why;
  if (vcl::ReplaceFile(fileName.toStdString(), bytes, false, why)) return true;
  if (reason) *reason = QString::fromStdString(why);
  return false;
}
