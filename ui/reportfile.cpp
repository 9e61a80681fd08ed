#include "reportfile.h"

#include "Cp1251.h"
#include "TempFiles.h"

#include <string>

bool SaveReportLines(const QString &fileName, const QStringList &lines, QString *reason) {
  std::string text;
  for (const QString &line : lines) {
    text += line.toStdString();
    text += "\r\n";
  }
  const std::string bytes = vcl::TextFileBytes(text);
  std::string why;
  if (vcl::ReplaceFile(fileName.toStdString(), bytes, false, why)) return true;
  if (reason) *reason = QString::fromStdString(why);
  return false;
}
