#pragma once
// Saving a picture into a file: encoded in memory, then written whole beside the file and renamed
// over it (vcl::ReplaceFile: never through another user's link, the old file kept until the new
// one is complete).

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ox::chart {

// Writes bytes as the file fileName. False with the reason in the program's words.
bool SaveBytesFile(const QByteArray &bytes, const QString &fileName, QString &reason);

// Encodes image in format ("BMP", "PNG") and writes it as the file fileName. False with the
// reason (also for an image that cannot be encoded).
bool SaveImageFile(const QImage &image, const QString &fileName, const char *format, QString &reason);

} // namespace ox::chart
