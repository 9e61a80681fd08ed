#include "buildstamp.h"

#include <QFileInfo>

namespace ox {

namespace {

QString &RegisteredStamp() {
  static QString stamp;
  return stamp;
}

} // namespace

void SetBuildStamp(const char *stamp) { RegisteredStamp() = QString::fromLatin1(stamp); }

QDateTime ProgramBuildTime(const QString &program) {
  const QDateTime built = QDateTime::fromString(RegisteredStamp(), QStringLiteral("yyyyMMdd.HHmmss"));
  if (built.isValid()) return built;
  const QDateTime written = QFileInfo(program).lastModified();
  return written.isValid() ? written : QDateTime::currentDateTime();
}

} // namespace ox
