#include "WebUpdate.h"

#include "Cp1251.h"
#include "Registry.h"
#include "SysUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <vector>

namespace oxupdate {

namespace {

constexpr qint64 kMaxDescriptorSize = 1 << 20;
const QString kStagingFolder = QStringLiteral(".oxupdate-staging");

bool IsLocalHost(const QString &host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() ||
                               address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8"))) ||
                               address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12"))) ||
                               address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16"))));
}

bool NoConnectionError(QNetworkReply::NetworkError e) {
  return e == QNetworkReply::HostNotFoundError || e == QNetworkReply::UnknownNetworkError ||
         e == QNetworkReply::TemporaryNetworkFailureError || e == QNetworkReply::NetworkSessionFailedError;
}

// SHA-256 of a file, read in pieces.
QString FileSha256(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return QString();
  return QString::fromLatin1(hash.result().toHex());
}

} // namespace

TWebUpdate::TWebUpdate(QObject *parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {}

TWebUpdate::~TWebUpdate() = default;

void TWebUpdate::Cancel() {
  if (busy_) cancel_ = true;
}

void TWebUpdate::Log(const QString &text) {
  if (LogFileName.isEmpty()) return;
  QFile f(LogFileName);
  if (!f.open(QIODevice::Append)) return;
  const std::string line = vcl::FormatDateTime("dd/mm/yyyy hh:nn:ss", vcl::Now()) + ": " + text.toStdString() + "\r\n";
  f.write(QByteArray::fromStdString(vcl::Utf8ToCp1251(line)));
}

TWebUpdate::Result TWebUpdate::Fail(const QString &text, int code) {
  Log(text);
  if (OnStatus) OnStatus(text, code, StatusFailed);
  return Result::Failed;
}

bool TWebUpdate::Fetch(const QString &url, QByteArray *into, const QString &toFile, const QString &name, qint64 expected,
                       QString &error, bool &noConnection) {
  noConnection = false;
  const QUrl address(url);
  if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))) {
    error = QStringLiteral("Неправилен адрес за обновяване: ") + url;
    return false;
  }
  QFile file(toFile);
  if (!toFile.isEmpty() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error = QStringLiteral("Файлът не може да бъде създаден: ") + toFile;
    return false;
  }
  QNetworkRequest request(address);
  request.setHeader(QNetworkRequest::UserAgentHeader, AgentName);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply *reply = net_->get(request);
  QEventLoop loop;
  QTimer idle;
  idle.setSingleShot(true);
  bool timedOut = false, tooLong = false, writeFailed = false;
  qint64 received = 0;
  connect(&idle, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    reply->abort();
  });
  connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    idle.start(TimeoutMs);
    const QByteArray chunk = reply->readAll();
    received += chunk.size();
    // Never more than the signed descriptor promised.
    if (received > expected) {
      tooLong = true;
      reply->abort();
      return;
    }
    if (into) into->append(chunk);
    if (file.isOpen() && file.write(chunk) != chunk.size()) {
      writeFailed = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 position, qint64) {
    if (OnFileProgress && !into) OnFileProgress(name, expected, position);
    if (!cancel_) return;
    bool cancel = true;
    if (OnProgressCancel) OnProgressCancel(cancel);
    cancel_ = false;
    if (cancel) {
      cancelled_ = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  idle.start(TimeoutMs);
  if (!reply->isFinished()) loop.exec();
  idle.stop();
  const QNetworkReply::NetworkError e = reply->error();
  const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  file.close();
  if (cancelled_) {
    error = QStringLiteral("Обновяването е прекъснато от потребителя.");
    return false;
  }
  if (tooLong) {
    error = QStringLiteral("Сървърът изпрати повече данни от обявените за ") + name + QLatin1Char('.');
    return false;
  }
  if (writeFailed) {
    error = QStringLiteral("Грешка при запис на ") + toFile;
    return false;
  }
  if (timedOut) {
    error = QStringLiteral("Сървърът за обновяване не отговаря: ") + url;
    return false;
  }
  if (e != QNetworkReply::NoError || (http != 0 && http != 200)) {
    noConnection = NoConnectionError(e) && !IsLocalHost(address.host());
    error = QStringLiteral("Грешка при връзката със сървъра за обновяване (") + url + QStringLiteral("): ") +
            (e != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("HTTP ") + QString::number(http));
    return false;
  }
  return true;
}

bool TWebUpdate::Apply(const QString &staging, const UpdateDescriptor &d, QString &error) {
  QDir dir(InstallDir);
  const QString backup = staging + QStringLiteral("/.backup/");
  struct Moved {
    QString target, saved;
  };
  std::vector<Moved> moved;
  auto rollBack = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      QFile::remove(it->target);
      if (!it->saved.isEmpty()) QFile::rename(it->saved, it->target);
    }
  };
  for (const UpdateFile &f : d.Files) {
    const QString path = QString::fromStdString(f.Path);
    const QString target = dir.filePath(path), staged = staging + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString saved;
    if (QFileInfo::exists(target)) {
      saved = backup + path;
      QDir().mkpath(QFileInfo(saved).absolutePath());
      if (!QFile::rename(target, saved)) {
        rollBack();
        error = QStringLiteral("Файлът ") + target + QStringLiteral(" не може да бъде заменен; инсталацията остава непроменена.");
        return false;
      }
    }
    if (!QFile::rename(staged, target)) {
      if (!saved.isEmpty()) QFile::rename(saved, target);
      rollBack();
      error = QStringLiteral("Файлът ") + target + QStringLiteral(" не може да бъде записан; инсталацията остава непроменена.");
      return false;
    }
    moved.push_back({target, saved});
  }
  return true;
}

TWebUpdate::Result TWebUpdate::DoUpdate() {
  if (busy_) return Result::Failed;
  busy_ = true;
  cancel_ = cancelled_ = restart_ = false;
  struct Done {
    bool &busy;
    ~Done() { busy = false; }
  } done{busy_};

  Log(QStringLiteral("Проверка за нова версия: ") + URL);
  if (OnStatus) OnStatus(QStringLiteral("Checking for updates"), 0, StatusChecking);
  // Without the key nothing could be verified: the server is not contacted.
  QFile keyFile(PublicKeyFile);
  if (!keyFile.open(QIODevice::ReadOnly))
    return Fail(QStringLiteral("Липсва публичният ключ за проверка на обновяванията: ") + PublicKeyFile, 2);
  const QByteArray key = keyFile.read(64 * 1024);
  QByteArray bytes;
  QString error;
  bool noConnection = false;
  if (!Fetch(URL, &bytes, QString(), QStringLiteral("описанието"), kMaxDescriptorSize, error, noConnection)) {
    if (noConnection && OnNoConnection) OnNoConnection();
    return Fail(error, 1);
  }
  UpdateDescriptor d;
  std::string message;
  if (!ReadSignedDescriptor(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                            std::string_view(key.constData(), static_cast<size_t>(key.size())), d, message))
    return Fail(QString::fromStdString(message), 3);

  bool current = CompareVersions(d.Version, CurrentVersion.toStdString()) <= 0;
  if (!current) {
    // "Just downloaded": a last update at or after the descriptor's date counts the present
    // version as current.
    try {
      reg::TRegistry r(reg::KEY_READ);
      r.SetRootKey(reg::HKEY_LOCAL_MACHINE);
      if (r.OpenKeyReadOnly(LastUpdateKey) && r.ValueExists("LastDate") && r.ValueExists("LastTime")) {
        const vcl::TDateTime last = vcl::StrToDateTime(r.ReadString("LastDate") + " " + r.ReadString("LastTime"));
        const vcl::TDateTime issued = vcl::StrToDateTime(d.Date);
        current = last >= issued;
      }
    } catch (const std::exception &) {
      // An unreadable entry offers the update.
    }
  }
  if (current) {
    Log(QStringLiteral("Няма нова версия."));
    if (OnStatus) OnStatus(QStringLiteral("No new version available"), 0, StatusNoNewVersion);
    return Result::NoNewVersion;
  }
  if (OnStatus) OnStatus(QStringLiteral("New version %1 available").arg(QString::fromStdString(d.Version)), 0, StatusNewVersion);
  bool allow = false;
  if (OnCustomValidate) OnCustomValidate(allow);
  if (!allow) {
    Log(QStringLiteral("Обновяването до версия ") + QString::fromStdString(d.Version) + QStringLiteral(" не е разрешено."));
    return Result::Declined;
  }

  // Download into the staging folder; nothing reaches the installation before every file holds.
  const QString staging = QDir(InstallDir).filePath(kStagingFolder);
  QDir(staging).removeRecursively();
  if (!QDir().mkpath(staging)) return Fail(QStringLiteral("Папката за обновяване не може да бъде създадена: ") + staging, 4);
  QUrl base(URL);
  base.setPath(base.path().left(base.path().lastIndexOf(QLatin1Char('/')) + 1));
  for (const UpdateFile &f : d.Files) {
    const QString path = QString::fromStdString(f.Path);
    const QString staged = staging + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(staged).absolutePath());
    QUrl url = base;
    url.setPath(base.path() + path);
    if (!Fetch(url.toString(), nullptr, staged, path, static_cast<qint64>(f.Size), error, noConnection)) {
      QDir(staging).removeRecursively();
      if (cancelled_) {
        Log(error);
        if (OnStatus) OnStatus(error, 0, StatusFailed);
        return Result::Cancelled;
      }
      return Fail(QStringLiteral("Файлът ") + path + QStringLiteral(" не е изтеглен: ") + error, 5);
    }
    if (QFileInfo(staged).size() != static_cast<qint64>(f.Size) || FileSha256(staged).toStdString() != f.Sha256) {
      QDir(staging).removeRecursively();
      return Fail(QStringLiteral("Файлът ") + path +
                      QStringLiteral(" не съответства на подписаното описание на обновяването и е изтрит. Инсталацията "
                                     "остава непроменена."),
                  6);
    }
    if (OnFileDownloaded) OnFileDownloaded(path);
  }
  if (!Apply(staging, d, error)) {
    QDir(staging).removeRecursively();
    return Fail(error, 7);
  }
  QDir(staging).removeRecursively();
  try {
    reg::TRegistry r(reg::KEY_ALL_ACCESS);
    r.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    if (r.OpenKey(LastUpdateKey, true)) {
      r.WriteString("LastDate", vcl::FormatDateTime("dd/mm/yyyy", vcl::Now()));
      r.WriteString("LastTime", vcl::FormatDateTime("hh:nn:ss", vcl::Now()));
      r.WriteString("LastURL", URL.toStdString());
    } else {
      Log(QStringLiteral("Датата на обновяването не може да бъде записана в регистъра."));
    }
  } catch (const std::exception &e) {
    Log(QStringLiteral("Датата на обновяването не може да бъде записана в регистъра: ") + QString::fromUtf8(e.what()));
  }
  Log(QStringLiteral("Обновено до версия ") + QString::fromStdString(d.Version) + QStringLiteral(" (") +
      QString::number(d.Files.size()) + QStringLiteral(" файла)."));
  if (OnStatus) OnStatus(QStringLiteral("Update completed"), 0, StatusUpdated);
  bool restart = false;
  if (OnAppRestart) OnAppRestart(restart);
  restart_ = restart;
  return Result::Updated;
}

} // namespace oxupdate
