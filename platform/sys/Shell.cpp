#include "Shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <unistd.h>

namespace sys {

std::string GetMyDocumentsDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty() || !QDir().mkpath(dir) || !QFileInfo(dir).isDir())
    throw vcl::Exception("Could not find MyDocuments folder location.");
  dir = QDir::cleanPath(dir);
  if (dir.size() > 1 && dir.endsWith('/')) dir.chop(1);
  return dir.toStdString();
}

bool OpenUrl(std::string_view target) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
  const QString text = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size())).trimmed();
  if (text.isEmpty()) return false;
  static const char *const kSchemes[] = {"http:", "https:", "ftp:", "file:", "mailto:"};
  QUrl url;
  for (const char *scheme : kSchemes)
    if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) url = QUrl(text, QUrl::StrictMode);
  if (url.isEmpty()) {
    QString path = text;
    if (!QFileInfo::exists(path) && path.contains('\\')) path.replace('\\', '/');
    url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  }
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

std::string ExecutableDir() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return QDir::currentPath().toStdString();
  return QFileInfo(QString::fromLocal8Bit(buf, static_cast<qsizetype>(n))).absolutePath().toStdString();
}

std::string CreateTempFile(std::string_view prefix) {
  QTemporaryFile file(QDir::tempPath() + "/" +
                      QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())) + "XXXXXX");
  file.setAutoRemove(false);
  if (!file.open()) throw vcl::EInOutError("Could not create a temporary file: " + file.errorString().toStdString());
  return file.fileName().toStdString();
}

struct TLibrary::Impl {
  QLibrary library;
  QString error;
};

TLibrary::TLibrary() : impl_(std::make_unique<Impl>()) {}

TLibrary::~TLibrary() { Free(); }

bool TLibrary::Load(const std::string &fileName) {
  Free();
  impl_->library.setFileName(QString::fromStdString(fileName));
  if (impl_->library.load()) {
    impl_->error.clear();
    return true;
  }
  impl_->error = impl_->library.errorString();
  return false;
}

void *TLibrary::GetProcAddress(const std::string &symbol) {
  if (!impl_->library.isLoaded()) return nullptr;
  return reinterpret_cast<void *>(impl_->library.resolve(symbol.c_str()));
}

void TLibrary::Free() {
  if (impl_->library.isLoaded()) impl_->library.unload();
}

bool TLibrary::IsLoaded() const { return impl_->library.isLoaded(); }

std::string TLibrary::ErrorString() const { return impl_->error.toStdString(); }

} // namespace sys
