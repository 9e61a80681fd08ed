#include "WebUpdate.h"

#include "Cp1251.h"
#include "FileHandle.h"
#include "Registry.h"
#include "SysUtils.h"
#include "SafePath.h"
#include "TempFiles.h"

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
// The uninstaller's log in the installation folder (written by the installer).
constexpr char kUninstallLog[] = "uninstall.log";
const QString kStagingFolder = QLatin1String(kStagingName);

bool IsLocalHost(const QString &host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() ||
                               address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8"))) ||
                               address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12"))) ||
                               address.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16"))));
}

// What went wrong with a request, in the program's words (Qt's own texts are English): the HTTP
// status the server answered with, else the kind of failure.
QString FailureText(QNetworkReply::NetworkError e, int http) {
  if (http == 404 || http == 410) return QStringLiteral("файлът липсва на сървъра (HTTP %1)").arg(http);
  if (http != 0 && http != 200) return QStringLiteral("сървърът отговори с HTTP %1").arg(http);
  switch (e) {
  case QNetworkReply::ConnectionRefusedError: return QStringLiteral("сървърът отказа връзката");
  case QNetworkReply::RemoteHostClosedError: return QStringLiteral("сървърът прекъсна връзката");
  case QNetworkReply::HostNotFoundError: return QStringLiteral("сървърът не е намерен");
  case QNetworkReply::TimeoutError: return QStringLiteral("времето за връзка изтече");
  case QNetworkReply::OperationCanceledError: return QStringLiteral("връзката е прекъсната");
  case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("защитената връзка не може да бъде установена");
  case QNetworkReply::TemporaryNetworkFailureError:
  case QNetworkReply::NetworkSessionFailedError:
  case QNetworkReply::UnknownNetworkError: return QStringLiteral("няма връзка с мрежата");
  case QNetworkReply::ProxyConnectionRefusedError:
  case QNetworkReply::ProxyConnectionClosedError:
  case QNetworkReply::ProxyNotFoundError:
  case QNetworkReply::ProxyTimeoutError:
  case QNetworkReply::ProxyAuthenticationRequiredError: return QStringLiteral("грешка на прокси сървъра");
  case QNetworkReply::ContentNotFoundError:
  case QNetworkReply::ContentGoneError: return QStringLiteral("файлът липсва на сървъра");
  case QNetworkReply::ContentAccessDenied:
  case QNetworkReply::AuthenticationRequiredError: return QStringLiteral("достъпът е отказан");
  case QNetworkReply::TooManyRedirectsError:
  case QNetworkReply::InsecureRedirectError: return QStringLiteral("неприемливо пренасочване");
  case QNetworkReply::ProtocolUnknownError:
  case QNetworkReply::ProtocolInvalidOperationError:
  case QNetworkReply::ProtocolFailure: return QStringLiteral("грешка в протокола");
  default: return QStringLiteral("грешка на връзката (код %1)").arg(int(e));
  }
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
using Folder = vcl::TFileHandle;

// Deeper trees are not removed (paths of a descriptor have at most 128 parts).
constexpr int kMaxTreeDepth = 160;

// The mode of a folder an update makes in the installation: that of a program there (0755).
constexpr mode_t kInstalledFolderMode = 0755;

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
// with create, missing folders are made with exactly `mode`, whatever the umask (owner-only inside
// the staging folder, kInstalledFolderMode in the installation, like the programs there). An
// invalid Folder with errno set when a step is missing, a link (ELOOP) or no folder (ENOTDIR).
Folder OpenFolderAt(int base, const std::vector<std::string> &parts, size_t count, bool create, mode_t mode) {
  Folder at(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  for (size_t k = 0; k < count && at.ok(); ++k) {
    const char *name = parts[k].c_str();
    Folder next(::openat(at.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok() && errno == ENOENT && create) {
      const bool made = ::mkdirat(at.fd(), name, mode) == 0;
      if (!made && errno != EEXIST) return Folder();
      next = Folder(::openat(at.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made && next.ok()) {
        ::fchmod(next.fd(), mode);
        // The new folder's name is durable before anything moves into it.
        vcl::SyncFolder(at.fd());
      }
    }
    if (!next.ok()) {
      // openat gives ENOTDIR for a link to a file too: tell links apart for the message.
      struct stat st {};
      if (::fstatat(at.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
      return Folder();
    }
    at = std::move(next);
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
  vcl::TDirectory dir = vcl::TDirectory::Of(Folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
  if (!dir.ok()) return false;
  std::vector<std::string> names;
  while (const dirent *e = ::readdir(dir.get()))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  bool ok = true;
  for (const std::string &n : names) ok = RemoveAt(dir.fd(), n.c_str(), depth + 1) && ok;
  dir.reset();
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && ok;
}

// The staging folder of an installation, made fresh, owner-only, and opened (an earlier one
// must have been recovered and removed first: RecoverStaging). Everything the update does in it
// goes through the descriptor returned, never through its name again: a folder swapped for a link
// (or for another folder) under that name afterwards is never written.
Folder MakeStagingFolder(int root, QString &error) {
  const char *name = kStagingName;
  struct stat st {};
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

// Whether the installation holds an entry at path (reached without following links).
bool TargetExists(int root, const std::string &path) {
  const std::vector<std::string> parts = PathParts(path);
  if (parts.empty()) return false;
  const Folder folder = OpenFolderAt(root, parts, parts.size() - 1, false, 0);
  struct stat st {};
  return folder.ok() && ::fstatat(folder.fd(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Adds the files an update brought into the installation (paths of the descriptor) to the
// uninstaller's log "uninstall.log" of the installation folder, one absolute path a line (CR LF),
// in the log's own encoding (UTF-8 after a byte-order mark, else cp1251), unless listed already;
// the uninstaller then removes them with the rest. An installation without that log (no
// installer wrote one) is left so. "" when done, else what went wrong (for the update's log).
QString RecordAddedFiles(const QString &installDir, int root, const std::vector<std::string> &added) {
  if (added.empty()) return QString();
  const Folder log(::openat(root, kUninstallLog, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!log.ok()) return errno == ENOENT ? QString() : QStringLiteral("Дневникът на деинсталирането не може да бъде прочетен.");
  struct stat st {};
  if (::fstat(log.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (64 << 20))
    return QStringLiteral("Дневникът на деинсталирането не е обикновен файл и не е допълнен.");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  for (size_t got = 0; got < bytes.size();) {
    const ssize_t n = ::read(log.fd(), bytes.data() + got, bytes.size() - got);
    if (n <= 0) return QStringLiteral("Дневникът на деинсталирането не може да бъде прочетен.");
    got += static_cast<size_t>(n);
  }
  const bool utf8 = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
  const std::string text = utf8 ? bytes.substr(3) : vcl::Cp1251ToUtf8(bytes);
  std::vector<std::string> listed;
  for (size_t from = 0; from < text.size();) {
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::string line = text.substr(from, to - from);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    listed.push_back(std::move(line));
    from = to + 1;
  }
  std::string more;
  for (const std::string &path : added) {
    const std::string line = QDir::cleanPath(QDir(installDir).absoluteFilePath(QString::fromStdString(path))).toStdString();
    if (std::find(listed.begin(), listed.end(), line) != listed.end()) continue;
    more += line + "\r\n";
    listed.push_back(line);
  }
  if (more.empty()) return QString();
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  bytes += utf8 ? more : vcl::Utf8ToCp1251(more);
  std::string reason;
  if (!vcl::ReplaceFile(QDir(installDir).filePath(QLatin1String(kUninstallLog)).toStdString(), bytes, false, reason))
    return QStringLiteral("Дневникът на деинсталирането не е допълнен с новите файлове: ") + QString::fromStdString(reason);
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
      fd_ = Folder(::openat(folder.fd(), parts.back().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  }
  StagedFile(const StagedFile &) = delete;
  StagedFile &operator=(const StagedFile &) = delete;
  int fd() const { return fd_.fd(); }
  // Whether the file holds exactly `size` bytes with this SHA-256 (lower-case hex).
  bool Matches(quint64 size, const std::string &sha256) const {
    struct stat st {};
    if (!fd_.ok() || ::fstat(fd_.fd(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<quint64>(st.st_size) != size) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> piece(size_t(1) << 16);
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_.fd(), piece.data(), piece.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      hash.addData(QByteArrayView(piece.data(), n));
      at += n;
    }
    return hash.result().toHex().toStdString() == sha256;
  }

private:
  Folder fd_;
};

// ---- The journal of the moves --------------------------------------------------------------------
//
// The apply phase first gives every staged file its mode, then writes every move it is about to
// make into the journal and makes it durable (fsync of the file and of the staging folder), then
// makes the moves, then appends "commit". The journal is a file of the staging folder named
// kJournalPrefix and a tag (vcl::UniqueTag: process id and random part), made when the staging
// folder is and locked by the update for as long as it runs. Its text:
//   OrvexiaUpdateJournal 1
//   move=<0|1>\t<path>      (1: the file replaces an old one, which waits in .backup/<path>)
//   ready                   (the list is complete; the moves may have begun)
//   commit                  (every file is in place)
// An update that died leaves its journal behind, locked by nobody. The next start
// or update finds it before anything else and makes the installation whole again: a journal
// without "ready" moved nothing; one with "ready" but without "commit" is rolled back (in reverse
// order, each old file from .backup to its place, each file new to the installation removed);
// one with "commit" is complete (only the staging folder is left to remove).

constexpr char kBackupName[] = ".backup";
constexpr char kJournalPrefix[] = ".oxupdate-journal-";
constexpr std::string_view kJournalHeader = "OrvexiaUpdateJournal 1\n";
constexpr size_t kMaxJournalBytes = size_t(8) << 20;

using JournalMove = UpdateJournalMove;
using Journal = UpdateJournal;

bool WriteAllAt(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

// Reads a journal through its descriptor; false for a text that is no journal of ours.
bool ReadJournal(int fd, Journal &j) {
  std::string text;
  char piece[1 << 14];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, piece, sizeof piece, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() > kMaxJournalBytes) return false;
    if (n == 0) break;
    text.append(piece, static_cast<size_t>(n));
    at += n;
  }
  return ReadUpdateJournal(text, j);
}

std::vector<std::string> BackupParts(const std::vector<std::string> &parts) {
  std::vector<std::string> at{kBackupName};
  at.insert(at.end(), parts.begin(), parts.end() - 1);
  return at;
}

// Undoes the moves of a journal, last first: an old file waiting in .backup goes back to its
// place (over the new one, when that moved in); a file new to the installation that moved in is
// removed. Every step can be repeated: a roll-back that is itself interrupted is taken up again.
// True when every file is as it was before the update.
bool RollBackMoves(int root, int staging, const std::vector<JournalMove> &moves) {
  bool ok = true;
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    const std::vector<std::string> parts = PathParts(it->Path);
    const char *name = parts.back().c_str();
    struct stat st {};
    if (it->Replaces) {
      const std::vector<std::string> at = BackupParts(parts);
      const Folder backup = OpenFolderAt(staging, at, at.size(), false, 0);
      // Not in .backup: it never left its place, or it is back already.
      if (!backup.ok() || ::fstatat(backup.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const Folder target = OpenFolderAt(root, parts, parts.size() - 1, false, 0);
      struct stat there {};
      if (target.ok() && ::fstatat(target.fd(), name, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev &&
          there.st_ino == st.st_ino) {
        // The old file is still in its place (the new one never moved in): only its second name
        // in .backup goes.
        if (::unlinkat(backup.fd(), name, 0) != 0 && errno != ENOENT) ok = false;
        continue;
      }
      // One rename puts the old file back over the new one: the name never goes missing.
      if (!target.ok() || ::renameat(backup.fd(), name, target.fd(), name) != 0 || !vcl::SyncFolder(target.fd())) {
        ok = false;
        continue;
      }
    } else {
      // Still staged: it never moved in.
      const Folder staged = OpenFolderAt(staging, parts, parts.size() - 1, false, 0);
      if (staged.ok() && ::fstatat(staged.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
      const Folder target = OpenFolderAt(root, parts, parts.size() - 1, false, 0);
      if (!target.ok() || ::fstatat(target.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      if ((::unlinkat(target.fd(), name, 0) != 0 && errno != ENOENT) || !vcl::SyncFolder(target.fd())) {
        ok = false;
        continue;
      }
    }
    vcl::KillPoint("update: a move undone");
  }
  return ok;
}

// Moves a staged file into place, never over an entry that is there.
int RenameNoReplaceAt(int fromFd, const char *from, int toFd, const char *to) {
  if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st {};
  if (::fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromFd, from, toFd, to);
}

// Removes the staging folder: emptied through its descriptor (links inside it are removed,
// never followed), then its name in the installation while that still names it. The journals go
// last, and only once everything else has gone: until then a start after a kill still finds
// them and makes the installation whole by them. `journals` are the journals the caller holds
// locked; each is emptied (an empty journal moved nothing, so whoever takes it up between its
// unlocking and its removal has nothing to do) and closed before its name is removed, since a
// file system may keep a file that is still open under a hidden name in the folder until it is
// closed (NFS) or refuse to remove it (FUSE), and the folder could not go. False when something
// of it is left.
bool RemoveStagingFolder(int rootFd, int stagingFd, std::vector<Folder> &journals) {
  bool empty = true;
  std::vector<std::string> journalNames;
  if (vcl::TDirectory dir = vcl::TDirectory::Of(Folder(::fcntl(stagingFd, F_DUPFD_CLOEXEC, 0))); dir.ok()) {
    // The copy shares the folder's read position with every other: from the start.
    ::rewinddir(dir.get());
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir.get()))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    dir.reset();
    for (const std::string &n : names) {
      if (n.rfind(kJournalPrefix, 0) == 0)
        journalNames.push_back(n);
      else
        empty = RemoveAt(stagingFd, n.c_str(), 1) && empty;
    }
  } else {
    empty = false;
  }
  if (empty && vcl::SyncFolder(stagingFd))
    for (Folder &j : journals)
      if (j.ok() && ::ftruncate(j.fd(), 0) == 0) ::fsync(j.fd());
  for (Folder &j : journals) j.reset();
  if (!empty) return false;
  for (const std::string &n : journalNames) empty = RemoveAt(stagingFd, n.c_str(), 1) && empty;
  struct stat mine {}, named {};
  if (empty && ::fstat(stagingFd, &mine) == 0 && ::fstatat(rootFd, kStagingName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    return ::unlinkat(rootFd, kStagingName, AT_REMOVEDIR) == 0;
  return false;
}

// Puts every file below the folder `backup` back in its place below `target` (over what is
// there): the old files of an update that left no journal (of an earlier version of the program),
// the only copies there are of them. True when every one is back.
bool RestoreBackupTree(int backup, int target, int depth) {
  if (depth > kMaxTreeDepth) return false;
  vcl::TDirectory dir = vcl::TDirectory::Of(Folder(::fcntl(backup, F_DUPFD_CLOEXEC, 0)));
  if (!dir.ok()) return false;
  ::rewinddir(dir.get());
  std::vector<std::string> names;
  while (const dirent *e = ::readdir(dir.get()))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  dir.reset();
  bool ok = true;
  for (const std::string &n : names) {
    struct stat st {};
    if (::fstatat(backup, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const Folder from = OpenFolderAt(backup, {n}, 1, false, 0), to = OpenFolderAt(target, {n}, 1, true, kInstalledFolderMode);
      ok = from.ok() && to.ok() && RestoreBackupTree(from.fd(), to.fd(), depth + 1) && ok;
    } else if (S_ISREG(st.st_mode)) {
      ok = ::renameat(backup, n.c_str(), target, n.c_str()) == 0 && vcl::SyncFolder(target) && ok;
    }
  }
  return ok;
}

enum class Recovery { Nothing, RolledBack, Completed, Busy, Failed };

// The staging folder that an earlier update left (it was killed, or could not remove it): the
// installation is made whole by its journals (see above) and the folder removed, before anything
// else. Refused (Failed) when the folder is a link or not a plain folder of this user, when a
// journal cannot be read or rolled back (the folder is then kept: it holds the only copies of the
// old files); Busy while the update that owns a journal still runs. `said` completes the
// sentence "The staging folder <path>" for Busy and Failed.
Recovery RecoverStaging(int root, QString &said) {
  struct stat st {};
  if (::fstatat(root, kStagingName, &st, AT_SYMLINK_NOFOLLOW) != 0) return Recovery::Nothing;
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    said = QStringLiteral(" е връзка или не е обикновена папка на инсталацията; обновяването е отказано.");
    return Recovery::Failed;
  }
  const Folder staging(::openat(root, kStagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  vcl::TDirectory dir = staging.ok() ? vcl::TDirectory::Of(Folder(::fcntl(staging.fd(), F_DUPFD_CLOEXEC, 0))) : vcl::TDirectory();
  if (!dir.ok()) {
    said = QStringLiteral(" остана от прекъснато обновяване и не може да бъде отворена.");
    return Recovery::Failed;
  }
  std::vector<std::string> journals;
  ::rewinddir(dir.get());
  while (const dirent *e = ::readdir(dir.get()))
    if (std::string_view(e->d_name).rfind(kJournalPrefix, 0) == 0) journals.emplace_back(e->d_name);
  dir.reset();
  Recovery result = Recovery::Nothing;
  std::vector<Folder> held; // the journals' locks, kept until the folder is gone
  for (const std::string &name : journals) {
    const long long pid = vcl::TaggedOwner(name, kJournalPrefix, [](std::string_view tail) { return tail.empty(); });
    Folder journal(vcl::OpenLeftover(staging.fd(), name, pid));
    if (!journal.ok()) {
      said = QStringLiteral(" се използва от друго обновяване, което още тече; обновяването е отказано.");
      return Recovery::Busy;
    }
    Journal j;
    if (!ReadJournal(journal.fd(), j)) {
      said = QStringLiteral(" съдържа повреден дневник на прекъснато обновяване (") + QString::fromStdString(name) +
             QStringLiteral("); старите файлове остават в нея, обновяването е отказано.");
      return Recovery::Failed;
    }
    if (j.Committed) {
      result = Recovery::Completed;
    } else if (j.Ready) {
      if (!RollBackMoves(root, staging.fd(), j.Moves)) {
        said = QStringLiteral(" пази старите файлове на прекъснато обновяване, които не могат да бъдат върнати по местата им; "
                              "обновяването е отказано.");
        return Recovery::Failed;
      }
      result = Recovery::RolledBack;
    }
    held.push_back(std::move(journal));
  }
  if (journals.empty()) {
    const Folder backup = OpenFolderAt(staging.fd(), {kBackupName}, 1, false, 0);
    if (backup.ok()) {
      if (!RestoreBackupTree(backup.fd(), root, 0)) {
        said = QStringLiteral(" пази старите файлове на прекъснато обновяване, които не могат да бъдат върнати по местата им; "
                              "обновяването е отказано.");
        return Recovery::Failed;
      }
      result = Recovery::RolledBack;
    }
  }
  if (!RemoveStagingFolder(root, staging.fd(), held)) {
    said = QStringLiteral(" остана от прекъснато обновяване и не може да бъде изтрита.");
    return Recovery::Failed;
  }
  return result;
}

QString RecoveryText(Recovery r) {
  if (r == Recovery::RolledBack) return QStringLiteral("Прекъснато обновяване е върнато: инсталацията е такава, каквато беше преди него.");
  if (r == Recovery::Completed) return QStringLiteral("Прекъснато обновяване е довършено: всички файлове на новата версия са на местата си.");
  return QString();
}

// The apply phase: gives each staged file the mode of the file it replaces (a new file 0644, or
// 0755 when marked a program), writes the journal, moves the files in (each old one first gets a
// second name in .backup, where the system allows one, else it is moved there) and commits. On a failure every move is undone and error says why; where a move cannot be
// undone, keep is set: the staging folder then holds the only copies of old files, and its journal
// has the next start put them back.
bool ApplyMoves(const UpdateDescriptor &d, int rootFd, int stagingFd, int journalFd, QString &error, bool &keep) {
  keep = false;
  std::vector<JournalMove> moves;
  for (const UpdateFile &f : d.Files) {
    const std::vector<std::string> parts = PathParts(f.Path);
    const char *name = parts.back().c_str();
    auto refuse = [&](const QString &why) {
      error = QStringLiteral("Файлът ") + QString::fromStdString(f.Path) + why + QStringLiteral(" Инсталацията остава непроменена.");
      return false;
    };
    if (const QString problem = TargetProblem(rootFd, f.Path); !problem.isEmpty()) return refuse(problem);
    JournalMove m{f.Path, false};
    mode_t mode = f.Executable ? 0755 : 0644;
    struct stat st {};
    const Folder target = OpenFolderAt(rootFd, parts, parts.size() - 1, false, 0);
    if (target.ok() && ::fstatat(target.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      m.Replaces = true;
      mode = st.st_mode & 0777;
    }
    const Folder staged = OpenFolderAt(stagingFd, parts, parts.size() - 1, false, 0);
    const Folder fd(staged.ok() ? ::openat(staged.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1);
    const bool ok = fd.ok() && ::fstat(fd.fd(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd.fd(), mode) == 0;
    if (!ok) return refuse(QStringLiteral(" не може да бъде подготвен за записване."));
    moves.push_back(std::move(m));
  }
  std::string text(kJournalHeader);
  for (const JournalMove &m : moves) text += std::string("move=") + (m.Replaces ? "1" : "0") + "\t" + m.Path + "\n";
  text += "ready\n";
  if (::ftruncate(journalFd, 0) != 0 || !WriteAllAt(journalFd, text, 0) || ::fsync(journalFd) != 0 || ::fsync(stagingFd) != 0) {
    error = QStringLiteral("Дневникът на обновяването не може да бъде записан. Инсталацията остава непроменена.");
    return false;
  }
  vcl::KillPoint("update: journal written");
  for (const JournalMove &m : moves) {
    const std::vector<std::string> parts = PathParts(m.Path);
    const char *name = parts.back().c_str();
    auto refuse = [&](const QString &why) {
      const int err = errno;
      const bool back = RollBackMoves(rootFd, stagingFd, moves);
      keep = !back;
      error = QStringLiteral("Файлът ") + QString::fromStdString(m.Path) + why + QStringLiteral(" ") +
              QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char('.') +
              (back ? QStringLiteral(" Инсталацията остава непроменена.")
                    : QStringLiteral(" Старите файлове остават в папката за обновяване и ще бъдат върнати при следващото стартиране."));
      return false;
    };
    const Folder target = OpenFolderAt(rootFd, parts, parts.size() - 1, true, kInstalledFolderMode);
    const Folder staged = OpenFolderAt(stagingFd, parts, parts.size() - 1, false, 0);
    if (!target.ok() || !staged.ok()) return refuse(QStringLiteral(" не може да бъде записан: папката му не може да бъде създадена:"));
    bool inPlace = false; // the old file is still there: the new one replaces it by one rename
    if (m.Replaces) {
      // The old file gets a second name in .backup and stays in its place, so that the file (a
      // program) is there at every instant; where the system gives no second name, it is moved
      // there instead. Either is durable before the new file moves in.
      const std::vector<std::string> at = BackupParts(parts);
      const Folder backup = OpenFolderAt(stagingFd, at, at.size(), true, 0700);
      if (!backup.ok()) return refuse(QStringLiteral(" не може да бъде заменен:"));
      inPlace = ::linkat(target.fd(), name, backup.fd(), name, 0) == 0;
      if (!inPlace && (::renameat(target.fd(), name, backup.fd(), name) != 0 || !vcl::SyncFolder(target.fd())))
        return refuse(QStringLiteral(" не може да бъде заменен:"));
      if (!vcl::SyncFolder(backup.fd())) return refuse(QStringLiteral(" не може да бъде заменен:"));
      vcl::KillPoint("update: an old file set aside");
    }
    const int moved = inPlace ? ::renameat(staged.fd(), name, target.fd(), name) : RenameNoReplaceAt(staged.fd(), name, target.fd(), name);
    if (moved != 0 || !vcl::SyncFolder(target.fd())) return refuse(QStringLiteral(" не може да бъде записан:"));
    vcl::KillPoint("update: a new file moved in");
  }
  if (!WriteAllAt(journalFd, "commit\n", static_cast<off_t>(text.size())) || ::fsync(journalFd) != 0) {
    const bool back = RollBackMoves(rootFd, stagingFd, moves);
    keep = !back;
    error = QStringLiteral("Дневникът на обновяването не може да бъде завършен.") +
            (back ? QStringLiteral(" Инсталацията остава непроменена.")
                  : QStringLiteral(" Старите файлове остават в папката за обновяване и ще бъдат върнати при следващото стартиране."));
    return false;
  }
  vcl::KillPoint("update: committed");
  return true;
}

} // namespace

TWebUpdate::TWebUpdate(QObject *parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {}

TWebUpdate::~TWebUpdate() = default;

void TWebUpdate::Cancel() {
  if (!busy_) return;
  cancel_ = true;
  // The request under way hears it at once (a server that sends nothing would otherwise keep it
  // waiting until the next byte or the time limit).
  if (cancelFetch_) cancelFetch_();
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
  // Appended, never through a link, never to a FIFO or a device.
  const vcl::TFileHandle fd(::open(QFile::encodeName(LogFileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (!fd.ok()) return;
  struct stat st {};
  if (::fstat(fd.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string bytes = vcl::Utf8ToCp1251(line);
  [[maybe_unused]] const ssize_t written = ::write(fd.fd(), bytes.data(), bytes.size());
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
  QTimer idle, whole;
  idle.setSingleShot(true);
  whole.setSingleShot(true);
  bool timedOut = false, overLimit = false, tooLong = false;
  int writeFailed = 0; // the errno of a failed write of the file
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
    if (toFd >= 0) writeFailed = vcl::WriteAll(toFd, std::string_view(chunk.constData(), static_cast<size_t>(chunk.size())));
    if (writeFailed != 0) reply->abort();
  });
  // A cancel asked: a download asks its owner first (OnProgressCancel); the check stops at once.
  auto cancelNow = [&] {
    if (!cancel_ || reply->isFinished()) return;
    bool cancel = true;
    if (OnProgressCancel && !into) OnProgressCancel(cancel);
    cancel_ = false;
    if (cancel) {
      cancelled_ = true;
      reply->abort();
    }
  };
  connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 position, qint64) {
    if (OnFileProgress && !into) OnFileProgress(name, expected, position);
    cancelNow();
  });
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connect(&whole, &QTimer::timeout, &loop, [&] {
    overLimit = true;
    reply->abort();
  });
  idle.start(TimeoutMs);
  if (fetchLimitMs_ > 0) whole.start(fetchLimitMs_);
  cancelFetch_ = [&] { QTimer::singleShot(0, &loop, cancelNow); };
  if (!reply->isFinished()) loop.exec();
  cancelFetch_ = nullptr;
  idle.stop();
  whole.stop();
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
  if (writeFailed != 0) {
    error = QStringLiteral("Грешка при запис на ") + name + QStringLiteral(": ") + QString::fromStdString(vcl::SystemErrorReason(writeFailed));
    return false;
  }
  if (timedOut) {
    error = QStringLiteral("Сървърът за обновяване не отговаря: ") + url;
    return false;
  }
  if (overLimit) {
    error = QStringLiteral("Сървърът за обновяване не отговори за %1 s: ").arg((fetchLimitMs_ + 999) / 1000) + url;
    return false;
  }
  if (e != QNetworkReply::NoError || (http != 0 && http != 200)) {
    noConnection = NoConnectionError(e) && !IsLocalHost(address.host());
    error = QStringLiteral("Грешка при връзката със сървъра за обновяване (") + url + QStringLiteral("): ") + FailureText(e, http);
    return false;
  }
  return true;
}

bool ReadUpdateJournal(std::string_view text, UpdateJournal &j) {
  j = UpdateJournal();
  UpdateJournal read;
  // Killed before its first line: nothing was moved.
  if (text.size() < kJournalHeader.size()) return kJournalHeader.substr(0, text.size()) == text;
  if (text.substr(0, kJournalHeader.size()) != kJournalHeader) return false;
  size_t from = kJournalHeader.size();
  while (from < text.size()) {
    const size_t to = text.find('\n', from);
    // A line without its end was being written when the update died: before "ready" the list is
    // incomplete (nothing moved yet), after it "commit" is not there yet.
    if (to == std::string_view::npos) break;
    const std::string_view line = text.substr(from, to - from);
    from = to + 1;
    if (line == "ready" && !read.Ready) {
      read.Ready = true;
    } else if (line == "commit" && read.Ready && !read.Committed) {
      read.Committed = true;
    } else if (!read.Ready && line.size() > 7 && line.substr(0, 5) == "move=" && (line[5] == '0' || line[5] == '1') && line[6] == '\t' &&
               IsSafeRelativePath(line.substr(7)) && !IsUpdateOwnPath(line.substr(7))) {
      read.Moves.push_back({std::string(line.substr(7)), line[5] == '1'});
    } else {
      return false;
    }
  }
  j = std::move(read);
  return true;
}

bool RecoverInterruptedUpdate(const QString &installDir, QString &message) {
  message.clear();
  const Folder root = OpenRoot(installDir);
  if (!root.ok()) return true;
  QString said;
  const Recovery r = RecoverStaging(root.fd(), said);
  if (r == Recovery::Busy || r == Recovery::Failed) {
    message = QStringLiteral("Папката за обновяване ") + QDir(installDir).filePath(kStagingFolder) + said;
    return false;
  }
  message = RecoveryText(r);
  return true;
}

bool ApplyStagedUpdate(const UpdateDescriptor &d, const QString &installDir, QString &error) {
  const Folder root = OpenRoot(installDir);
  const Folder staging(root.ok() ? ::openat(root.fd(), kStagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
  std::vector<Folder> journal;
  Folder made(staging.ok() ? vcl::CreateLockedTemporaryAt(staging.fd(), kJournalPrefix + vcl::UniqueTag()) : -1);
  journal.push_back(std::move(made));
  if (!journal[0].ok()) {
    error = QStringLiteral("Папката за обновяване ") + QDir(installDir).filePath(kStagingFolder) + QStringLiteral(" не може да бъде отворена.");
    return false;
  }
  bool keep = false;
  const bool applied = ApplyMoves(d, root.fd(), staging.fd(), journal[0].fd(), error, keep);
  if (!keep) RemoveStagingFolder(root.fd(), staging.fd(), journal);
  return applied;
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

  // An update that was interrupted is made whole before anything else.
  {
    QString said;
    if (!RecoverInterruptedUpdate(InstallDir, said)) return Fail(said, ErrorFolder);
    if (!said.isEmpty()) {
      AppendLog(vcl::FormatDateTime("dd/mm/yyyy hh:nn:ss", vcl::Now()) + ": " + said.toStdString() + "\r\n");
    }
  }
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
  // The check as a whole takes at most CheckLimitMs (a server that sends a byte now and then
  // would keep the idle limit from ever running out).
  fetchLimitMs_ = CheckLimitMs;
  const bool fetched = Fetch(URL, &bytes, -1, QStringLiteral("описанието"), kMaxDescriptorSize, error, noConnection);
  fetchLimitMs_ = 0;
  if (!fetched) {
    if (cancelled_) {
      Log(error);
      if (OnStatus) OnStatus(error, 0, StatusFailed);
      return Result::Cancelled;
    }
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
      r.SetRootKey(reg::HKEY_CURRENT_USER);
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
  // The files the update adds (none of that name is there now): the uninstaller's log gets them.
  std::vector<std::string> added;
  for (const UpdateFile &f : d.Files)
    if (!TargetExists(root.fd(), f.Path)) added.push_back(f.Path);
  QString why;
  const Folder stagingFolder = MakeStagingFolder(root.fd(), why);
  if (!stagingFolder.ok()) return Fail(QStringLiteral("Папката за обновяване ") + staging + why, ErrorFolder);
  // The journal, locked while this update runs: another update or start that finds it leaves the
  // staging folder alone.
  std::vector<Folder> journal;
  Folder made(vcl::CreateLockedTemporaryAt(stagingFolder.fd(), kJournalPrefix + vcl::UniqueTag()));
  journal.push_back(std::move(made));
  if (!journal[0].ok()) {
    RemoveStagingFolder(root.fd(), stagingFolder.fd(), journal);
    return Fail(QStringLiteral("Папката за обновяване ") + staging + QStringLiteral(" не може да бъде създадена."), ErrorFolder);
  }
  QUrl base(URL);
  base.setPath(base.path().left(base.path().lastIndexOf(QLatin1Char('/')) + 1));
  for (const UpdateFile &f : d.Files) {
    const QString path = QString::fromStdString(f.Path);
    const StagedFile staged(stagingFolder.fd(), PathParts(f.Path));
    if (staged.fd() < 0) {
      RemoveStagingFolder(root.fd(), stagingFolder.fd(), journal);
      return Fail(QStringLiteral("Файлът ") + path + QStringLiteral(" не може да бъде създаден в папката за обновяване ") + staging +
                      QStringLiteral("."),
                  ErrorFolder);
    }
    QUrl url = base;
    url.setPath(base.path() + path);
    if (!Fetch(url.toString(), nullptr, staged.fd(), path, static_cast<qint64>(f.Size), error, noConnection)) {
      RemoveStagingFolder(root.fd(), stagingFolder.fd(), journal);
      if (cancelled_) {
        Log(error);
        if (OnStatus) OnStatus(error, 0, StatusFailed);
        return Result::Cancelled;
      }
      return Fail(QStringLiteral("Файлът ") + path + QStringLiteral(" не е изтеглен: ") + error, ErrorDownload);
    }
    if (!staged.Matches(f.Size, f.Sha256)) {
      RemoveStagingFolder(root.fd(), stagingFolder.fd(), journal);
      return Fail(QStringLiteral("Файлът ") + path +
                      QStringLiteral(" не съответства на подписаното описание на обновяването и е изтрит. Инсталацията "
                                     "остава непроменена."),
                  ErrorMismatch);
    }
    if (OnFileDownloaded) OnFileDownloaded(path);
  }
  bool keep = false;
  const bool applied = ApplyMoves(d, root.fd(), stagingFolder.fd(), journal[0].fd(), error, keep);
  // A folder that cannot be removed now (or must be kept) is taken up by the next start or update.
  if (!keep) RemoveStagingFolder(root.fd(), stagingFolder.fd(), journal);
  if (!applied) return Fail(error, ErrorApply);
  if (const QString note = RecordAddedFiles(InstallDir, root.fd(), added); !note.isEmpty()) Log(note);
  try {
    reg::TRegistry r(reg::KEY_ALL_ACCESS);
    r.SetRootKey(reg::HKEY_CURRENT_USER);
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
