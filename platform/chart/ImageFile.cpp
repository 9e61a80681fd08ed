#include "ImageFile.h"

#include "TempFiles.h"

#include <QBuffer>

#include <string>
#include <string_view>

namespace ox::chart {

bool SaveBytesFile(const QByteArray &bytes, const QString &fileName, QString &reason) {
  std::string why;
  if (vcl::ReplaceFile(fileName.toStdString(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), false, why))
    return true;
  reason = QString::fromStdString(why);
  return false;
}

bool SaveImageFile(const QImage &image, const QString &fileName, const char *format, QString &reason) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
    reason = QStringLiteral("картината не може да бъде записана във формат ") + QLatin1String(format);
    return false;
  }
  buffer.close();
  return SaveBytesFile(bytes, fileName, reason);
}

} // namespace ox::chart
