#include "WebUpdate.h"

#include "Cp1251.h"
#include "Registry.h"
#include "SysUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oxupdate {

namespace {

constexpr qint64 kMaxDescriptorSize = 1 << 20;
constexpr char kStagingName[] = ".oxupdate-staging";
const QString kStagingFolder = QLatin1String(kStagingName);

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

// ---- Folders of the installation, never followed through a link --------------------------------
//
// The update writes only into folders it reaches from the installation folder through plain
// folders: every step is opened with O_NOFOLLOW relative to the one before, so a folder that is
// a link (planted before or swapped in meanwhile) is refused instead of written through.

// An open folder descriptor, closed with the object.
class Folder {
public:
  explicit Folder(int fd = -1) : fd_(fd) {}
  Folder(Folder &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Folder &operator=(Folder &&o) noexcept {
    if (this != &o) {
      Close();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Folder() { Close(); }
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Deeper trees are not removed (paths of a descriptor have at most 128 parts).
constexpr int kMaxTreeDepth = 160;

std::vector<std::string> PathParts(const std::string &path) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= path.size()) {
    const size_t to = std::min(path.find('/', from), path.size());
    if (to > from) parts.push_back(path.substr(from, to - from));
    from = to + 1;
  }
  return parts;
}

// Opens the folder `parts` below the folder `base` step by step without following a link;
// with create, missing folders are made (owner-only inside the staging folder, as umask allows
// elsewhere). An invalid Folder with errno set when a step is missing, a link (ELOOP) or no
// folder (ENOTDIR).
Folder OpenFolderAt(int base, const std::vector<std::string> &parts, size_t count, bool create, mode_t mode) {
  Folder at(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  for (size_t k = 0; k < count && at.ok(); ++k) {
    const char *name = parts[k].c_str();
    int next = ::openat(at.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(at.fd(), name, mode) != 0 && errno != EEXIST) return Folder();
      next = ::openat(at.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      // openat gives ENOTDIR for a link to a file too: tell links apart for the message.
      struct stat st {};
      if (::fstatat(at.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
      return Folder();
    }
    at = Folder(next);
  }
  return at;
}

Folder OpenRoot(const QString &folder) {
  return Folder(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Removes the entry `name` of the folder `parent` with everything below it; a link is removed
// itself, never what it points to.
bool RemoveAt(int parent, const char *name, int depth) {
  struct stat st {};
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
  if (depth > kMaxTreeDepth) return false;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR *dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent *e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  bool ok = true;
  for (const std::string &n : names) ok = RemoveAt(fd, n.c_str(), depth + 1) && ok;
  ::closedir(dir);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && ok;
}

// The staging folder of an installation: refused when it is there as anything but a plain
// folder of this user (a link above all); a plain folder left by an interrupted update is
// emptied without following links; then made fresh, owner-only, and opened. Everything the
// update does in it goes through the descriptor returned, never through its name again: a folder
// swapped for a link (or for another folder) under that name afterwards is never written.
Folder MakeStagingFolder(int root, QString &error) {
  const char *name = kStagingName;
  struct stat st {};
  if (::fstatat(root, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
      error = QStringLiteral(" е връзка или не е обикновена папка на инсталацията; обновяването е отказано.");
      return Folder();
    }
    if (!RemoveAt(root, name, 0)) {
      error = QStringLiteral(" остана от прекъснато обновяване и не може да бъде изтрита.");
      return Folder();
    }
  }
  if (::mkdirat(root, name, 0700) != 0) {
    error = QStringLiteral(" не може да бъде създадена: ") + QString::fromLocal8Bit(std::strerror(errno));
    return Folder();
  }
  Folder made(::openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // What was opened must be a folder of this user's that nobody else may enter.
  if (!made.ok() || ::fchmod(made.fd(), 0700) != 0 || ::fstat(made.fd(), &st) != 0 || st.st_uid != ::geteuid()) {
    error = QStringLiteral(" не може да бъде създадена.");
    return Folder();
  }
  return made;
}

// Why a target path of the installation cannot be written ("" when it can): a folder on its way
// that is a link or no folder, or the file itself a link or no plain file. Missing folders are
// fine (they are made when the files move in).
QString TargetProblem(int root, const std::string &path) {
  const std::vector<std::string> parts = PathParts(path);
  if (parts.empty() || parts[0] == kStagingName) return QStringLiteral(" лежи в папката за обновяване.");
  const Folder folder = OpenFolderAt(root, parts, parts.size() - 1, false, 0);
  if (!folder.ok()) {
    if (errno == ENOENT) return QString();
    return errno == ELOOP ? QStringLiteral(" е в папка, която е връзка.") : QStringLiteral(" е в път, който не е папка.");
  }
  struct stat st {};
  if (::fstatat(folder.fd(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return QString();
  if (S_ISLNK(st.st_mode)) return QStringLiteral(" е връзка.");
  if (!S_ISREG(st.st_mode)) return QStringLiteral(" не е обикновен файл.");
  return QString();
}

// A file being downloaded into the staging folder: made new there (never an existing entry,
// never through a link), and checked through its own descriptor.
class StagedFile {
public:
  // Makes the file `parts` below the staging folder, with the folders on its way.
  StagedFile(int staging, const std::vector<std::string> &parts) {
    const Folder folder = OpenFolderAt(staging, parts, parts.size() - 1, true, 0700);
    if (folder.ok())
      fd_ = ::openat(folder.fd(), parts.back().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  ~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  StagedFile(const StagedFile &) = delete;
  StagedFile &operator=(const StagedFile &) = delete;
  int fd() const { return fd_; }
  // Whether the file holds exactly `size` bytes with this SHA-256 (lower-case hex).
  bool Matches(quint64 size, const std::string &sha256) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<quint64>(st.st_size) != size) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> piece(size_t(1) << 16);
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, piece.data(), piece.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      hash.addData(QByteArrayView(piece.data(), n));
      at += n;
    }
    return hash.result().toHex().toStdString() == sha256;
  }

private:
  int fd_ = -1;
};

// Writes all of bytes to a descriptor; false when it cannot.
bool WriteAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, p, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    p += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

} // namespace

TWebUpdate::TWebUpdate(QObject *parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {}

TWebUpdate::~TWebUpdate() = default;

void TWebUpdate::Cancel() {
  if (busy_) cancel_ = true;
}

void TWebUpdate::Log(const QString &text) {
  if (LogFileName.isEmpty()) return;
  std::string line = vcl::FormatDateTime("dd/mm/yyyy hh:nn:ss", vcl::Now()) + ": " + text.toStdString() + "\r\n";
  if (logging_)
    AppendLog(line);
  else
    pending_.push_back(std::move(line));
}

void TWebUpdate::AppendLog(const std::string &line) {
  // Appended, never through a link.
  const int fd = ::open(QFile::encodeName(LogFileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string bytes = vcl::Utf8ToCp1251(line);
  [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

void TWebUpdate::StartLog() {
  logging_ = true;
  for (const std::string &line : pending_) AppendLog(line);
  pending_.clear();
}

TWebUpdate::Result TWebUpdate::Fail(const QString &text, int code) {
  Log(text);
  if (OnStatus) OnStatus(text, code, StatusFailed);
  return Result::Failed;
}

bool TWebUpdate::Fetch(const QString &url, QByteArray *into, int toFd, const QString &name, qint64 expected,
                       QString &error, bool &noConnection) {
  noConnection = false;
  const QUrl address(url);
  if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))) {
    error = QStringLiteral("Неправилен адрес за обновяване: ") + url;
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
    if (toFd >= 0 && !WriteAll(toFd, chunk.constData(), static_cast<size_t>(chunk.size()))) {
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
  if (cancelled_) {
    error = QStringLiteral("Обновяването е прекъснато от потребителя.");
    return false;
  }
  if (tooLong) {
    error = QStringLiteral("Сървърът изпрати повече данни от обявените за ") + name + QLatin1Char('.');
    return false;
  }
  if (writeFailed) {
    error = QStringLiteral("Грешка при запис на ") + name;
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

bool TWebUpdate::Apply(const UpdateDescriptor &d, int rootFd, int stagingFd, QString &error) {
  // The replaced files wait in <staging>/.backup until every file has moved in.
  struct Moved {
    std::vector<std::string> parts;
    bool saved = false;
  };
  std::vector<Moved> moved;
  auto backupFolder = [&](const std::vector<std::string> &parts, bool create) {
    std::vector<std::string> at{".backup"};
    at.insert(at.end(), parts.begin(), parts.end() - 1);
    return OpenFolderAt(stagingFd, at, at.size(), create, 0700);
  };
  auto rollBack = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      const char *name = it->parts.back().c_str();
      const Folder target = OpenFolderAt(rootFd, it->parts, it->parts.size() - 1, false, 0);
      if (!target.ok()) continue;
      ::unlinkat(target.fd(), name, 0);
      if (!it->saved) continue;
      const Folder backup = backupFolder(it->parts, false);
      if (backup.ok()) ::renameat(backup.fd(), name, target.fd(), name);
    }
  };
  for (const UpdateFile &f : d.Files) {
    const QString path = QString::fromStdString(f.Path);
    const std::vector<std::string> parts = PathParts(f.Path);
    const char *name = parts.back().c_str();
    auto refuse = [&](const QString &why) {
      rollBack();
      error = QStringLiteral("Файлът ") + path + why + QStringLiteral(" Инсталацията остава непроменена.");
      return false;
    };
    if (const QString problem = TargetProblem(rootFd, f.Path); !problem.isEmpty()) return refuse(problem);
    const Folder target = OpenFolderAt(rootFd, parts, parts.size() - 1, true, 0777);
    const Folder staged = OpenFolderAt(stagingFd, parts, parts.size() - 1, false, 0);
    if (!target.ok() || !staged.ok()) return refuse(QStringLiteral(" не може да бъде записан: папката му не може да бъде създадена."));
    Moved m{parts, false};
    struct stat st {};
    if (::fstatat(target.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      const Folder backup = backupFolder(parts, true);
      if (!backup.ok() || ::renameat(target.fd(), name, backup.fd(), name) != 0)
        return refuse(QStringLiteral(" не може да бъде заменен;"));
      m.saved = true;
    }
    if (::renameat(staged.fd(), name, target.fd(), name) != 0) {
      if (m.saved) {
        const Folder backup = backupFolder(parts, false);
        if (backup.ok()) ::renameat(backup.fd(), name, target.fd(), name);
      }
      return refuse(QStringLiteral(" не може да бъде записан;"));
    }
    moved.push_back(std::move(m));
  }
  return true;
}

void TWebUpdate::RemoveStaging(int rootFd, int stagingFd) {
  // Emptied through its own descriptor; its name is removed only while it still names this
  // folder (a folder is removed only when empty, a link never followed).
  bool empty = true;
  if (DIR *dir = ::fdopendir(::fcntl(stagingFd, F_DUPFD_CLOEXEC, 0))) {
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(dir);
    for (const std::string &n : names) empty = RemoveAt(stagingFd, n.c_str(), 1) && empty;
  }
  struct stat mine {}, named {};
  if (empty && ::fstat(stagingFd, &mine) == 0 && ::fstatat(rootFd, kStagingName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    ::unlinkat(rootFd, kStagingName, AT_REMOVEDIR);
}

TWebUpdate::Result TWebUpdate::DoUpdate() {
  if (busy_) return Result::Failed;
  busy_ = true;
  cancel_ = cancelled_ = restart_ = false;
  // The log is written only for an update that runs: the check's lines wait until then.
  logging_ = false;
  pending_.clear();
  struct Done {
    TWebUpdate &w;
    ~Done() {
      w.busy_ = w.logging_ = false;
      w.pending_.clear();
    }
  } done{*this};

  Log(QStringLiteral("Проверка за нова версия: ") + URL);
  if (OnStatus) OnStatus(QStringLiteral("Checking for updates"), 0, StatusChecking);
  // Without the key nothing could be verified: the server is not contacted.
  QFile keyFile(PublicKeyFile);
  if (!keyFile.open(QIODevice::ReadOnly))
    return Fail(QStringLiteral("Липсва публичният ключ за проверка на обновяванията: ") + PublicKeyFile, ErrorNoKey);
  const QByteArray key = keyFile.read(64 * 1024);
  QByteArray bytes;
  QString error;
  bool noConnection = false;
  if (!Fetch(URL, &bytes, -1, QStringLiteral("описанието"), kMaxDescriptorSize, error, noConnection)) {
    if (noConnection && OnNoConnection) OnNoConnection();
    return Fail(error, ErrorConnection);
  }
  UpdateDescriptor d;
  std::string message;
  if (!ReadSignedDescriptor(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                            std::string_view(key.constData(), static_cast<size_t>(key.size())), d, message))
    return Fail(QString::fromStdString(message), ErrorDescriptor);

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
  if (!allow) return Result::Declined;
  StartLog();

  // Download into the staging folder; nothing reaches the installation before every file holds.
  // Every target is checked first: a file the update could only write through a link, or a
  // folder on its way that is a link or no folder, refuses the whole update. From here on the
  // installation and the staging folder are reached only through the descriptors opened now.
  const QString staging = QDir(InstallDir).filePath(kStagingFolder);
  const Folder root = OpenRoot(InstallDir);
  if (!root.ok()) return Fail(QStringLiteral("Папката на инсталацията не може да бъде отворена: ") + InstallDir, ErrorFolder);
  for (const UpdateFile &f : d.Files)
    if (const QString problem = TargetProblem(root.fd(), f.Path); !problem.isEmpty())
      return Fail(QStringLiteral("Файлът ") + QString::fromStdString(f.Path) + problem +
                      QStringLiteral(" Обновяването е отказано; инсталацията остава непроменена."),
                  ErrorFolder);
  QString why;
  const Folder stagingFolder = MakeStagingFolder(root.fd(), why);
  if (!stagingFolder.ok()) return Fail(QStringLiteral("Папката за обновяване ") + staging + why, ErrorFolder);
  QUrl base(URL);
  base.setPath(base.path().left(base.path().lastIndexOf(QLatin1Char('/')) + 1));
  for (const UpdateFile &f : d.Files) {
    const QString path = QString::fromStdString(f.Path);
    const StagedFile staged(stagingFolder.fd(), PathParts(f.Path));
    if (staged.fd() < 0) {
      RemoveStaging(root.fd(), stagingFolder.fd());
      return Fail(QStringLiteral("Файлът ") + path + QStringLiteral(" не може да бъде създаден в папката за обновяване ") + staging +
                      QStringLiteral("."),
                  ErrorFolder);
    }
    QUrl url = base;
    url.setPath(base.path() + path);
    if (!Fetch(url.toString(), nullptr, staged.fd(), path, static_cast<qint64>(f.Size), error, noConnection)) {
      RemoveStaging(root.fd(), stagingFolder.fd());
      if (cancelled_) {
        Log(error);
        if (OnStatus) OnStatus(error, 0, StatusFailed);
        return Result::Cancelled;
      }
      return Fail(QStringLiteral("Файлът ") + path + QStringLiteral(" не е изтеглен: ") + error, ErrorDownload);
    }
    if (!staged.Matches(f.Size, f.Sha256)) {
      RemoveStaging(root.fd(), stagingFolder.fd());
      return Fail(QStringLiteral("Файлът ") + path +
                      QStringLiteral(" не съответства на подписаното описание на обновяването и е изтрит. Инсталацията "
                                     "остава непроменена."),
                  ErrorMismatch);
    }
    if (OnFileDownloaded) OnFileDownloaded(path);
  }
  const bool applied = Apply(d, root.fd(), stagingFolder.fd(), error);
  RemoveStaging(root.fd(), stagingFolder.fd());
  if (!applied) return Fail(error, ErrorApply);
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
