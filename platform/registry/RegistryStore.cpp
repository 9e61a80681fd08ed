#include "RegistryStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QLockFile>
#include <QSysInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QStandardPaths>
#include <QString>
#include <QStringDecoder>
#include <QtGlobal>

#include "FileHandle.h"
#include "SafePath.h"
#include "TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reg {

namespace {

constexpr std::string_view kHeader = "OrvexiaRegistry 1";
constexpr int kLockTimeoutMs = 30000;

std::mutex g_reportsMutex;
std::vector<std::string> g_reports;

void Report(const std::string &text) {
  qWarning("%s", text.c_str());
  std::lock_guard<std::mutex> guard(g_reportsMutex);
  g_reports.push_back(text);
}

std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    default: out += c;
    }
  }
  return out;
}

bool Unescape(std::string_view s, std::string &out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return false;
    switch (s[i]) {
    case '\\': out += '\\'; break;
    case 't': out += '\t'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    default: return false;
    }
  }
  return true;
}

bool ValidUtf8(std::string_view s) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString ignored = decoder(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
  return !decoder.hasError();
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

void SerializeKey(const RegKey &key, const std::string &path, bool isRoot, std::string &out) {
  if (!isRoot && !ValidKeyName(key.name)) return; // never written: it could not be read back
  if (!isRoot || !key.values.empty()) {
    out += "K\t";
    out += path;
    out += '\n';
  }
  for (const RegValue &v : key.values) {
    if (v.type == ValueType::String) {
      out += "S\t" + Escape(v.name) + "\t" + Escape(v.text) + "\n";
    } else {
      out += "I\t" + Escape(v.name) + "\t" + std::to_string(v.number) + "\n";
    }
  }
  for (const auto &[folded, sub] : key.subkeys)
    SerializeKey(*sub, isRoot ? sub->name : path + "\\" + sub->name, false, out);
}

} // namespace

std::string FoldName(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

RegKey *RegKey::FindSubkey(std::string_view name) const {
  auto it = subkeys.find(FoldName(name));
  return it == subkeys.end() ? nullptr : it->second.get();
}

RegKey &RegKey::AddSubkey(std::string_view name) {
  auto &slot = subkeys[FoldName(name)];
  if (!slot) {
    slot = std::make_unique<RegKey>();
    slot->name = std::string(name);
  }
  return *slot;
}

RegValue *RegKey::FindValue(std::string_view name) {
  auto it = valueIndex_.find(FoldName(name));
  return it == valueIndex_.end() ? nullptr : &values[it->second];
}

const RegValue *RegKey::FindValue(std::string_view name) const {
  return const_cast<RegKey *>(this)->FindValue(name);
}

RegValue &RegKey::SetValue(std::string_view name) {
  auto [it, added] = valueIndex_.emplace(FoldName(name), values.size());
  if (added) values.push_back(RegValue{std::string(name), ValueType::String, {}, 0});
  return values[it->second];
}

bool RegKey::EraseValue(std::string_view name) {
  auto it = valueIndex_.find(FoldName(name));
  if (it == valueIndex_.end()) return false;
  const size_t at = it->second;
  valueIndex_.erase(it);
  values.erase(values.begin() + static_cast<ptrdiff_t>(at));
  for (auto &[folded, index] : valueIndex_)
    if (index > at) --index;
  return true;
}

bool ValidKeyName(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }) &&
         !FoldName(name).empty();
}

std::string SerializeStoreText(const RegKey &root) {
  std::string out(kHeader);
  out += '\n';
  SerializeKey(root, "", true, out);
  return out;
}

bool ParseStoreText(std::string_view text, RegKey &root, std::string &damaged) {
  root = RegKey();
  damaged.clear();
  RegKey *current = nullptr;
  bool underDamagedKey = false; // values after a damaged key line belong to that lost key
  size_t lineNo = 0, pos = 0, damagedCount = 0;
  auto skip = [&](const std::string &why) {
    if (++damagedCount <= 5) {
      if (!damaged.empty()) damaged += "; ";
      damaged += "line " + std::to_string(lineNo) + ": " + why;
    }
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (lineNo == 1) {
      if (line != kHeader) {
        damaged = "line 1: not a registry store file";
        root = RegKey();
        return false;
      }
      continue;
    }
    if (line.empty()) continue;
    if (!ValidUtf8(line)) {
      skip("the text is not UTF-8");
      continue;
    }
    std::vector<std::string_view> f = SplitTabs(line);
    if (f[0] == "K" && f.size() == 2) {
      // The whole path is checked before any key of it is made.
      std::vector<std::string_view> names;
      std::string_view path = f[1];
      bool ok = true;
      for (size_t start = 0; ok && !path.empty() && start <= path.size();) {
        size_t sep = path.find('\\', start);
        if (sep == std::string_view::npos) sep = path.size();
        names.push_back(path.substr(start, sep - start));
        ok = ValidKeyName(names.back());
        start = sep + 1;
      }
      if (!ok) {
        skip("empty key name or control character in a key name");
        current = nullptr;
        underDamagedKey = true;
        continue;
      }
      current = &root;
      underDamagedKey = false;
      for (std::string_view name : names) current = &current->AddSubkey(name);
    } else if ((f[0] == "S" || f[0] == "I") && f.size() == 3) {
      if (!current) {
        skip(underDamagedKey ? "value of a damaged key" : "value before any key");
        continue;
      }
      RegValue v;
      if (!Unescape(f[1], v.name)) {
        skip("bad escape in a value name");
        continue;
      }
      if (f[0] == "S") {
        v.type = ValueType::String;
        if (!Unescape(f[2], v.text)) {
          skip("bad escape in a value");
          continue;
        }
      } else {
        v.type = ValueType::Integer;
        const char *b = f[2].data();
        const char *e = b + f[2].size();
        auto [ptr, ec] = std::from_chars(b, e, v.number);
        if (ec != std::errc() || ptr != e || f[2].empty()) {
          skip("bad integer value");
          continue;
        }
      }
      RegValue &slot = current->SetValue(v.name);
      slot.type = v.type;
      slot.text = std::move(v.text);
      slot.number = v.number;
    } else {
      skip("unknown record");
    }
  }
  if (lineNo == 0) {
    damaged = "empty file";
    return false;
  }
  if (damagedCount > 5) damaged += "; " + std::to_string(damagedCount - 5) + " more damaged lines";
  return true;
}

std::string StoreFolder() {
  const char *env = std::getenv("ORVEXIA_REGISTRY_DIR");
  if (env && *env) return QDir::cleanPath(QString::fromLocal8Bit(env)).toStdString();
  return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/orvexia-registry").toStdString();
}

std::string StoreFilePath(const std::string &folder, HKEY root) {
  const std::string name = RootKeyName(root);
  if (name.empty()) return "";
  return folder + "/" + name + ".txt";
}

std::vector<std::string> TakeStoreReports() {
  std::lock_guard<std::mutex> guard(g_reportsMutex);
  std::vector<std::string> out;
  out.swap(g_reports);
  return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The system's reason why a file beside the store file cannot be made and written now (a full
// disk, a folder without permission); "" when one can.
std::string WhyNoFileCanBeWritten(const std::string &storePath) {
  const std::string probe = vcl::SaveTemporaryName(storePath);
  const vcl::TFileHandle fd(vcl::CreateLockedTemporary(probe));
  int err = fd.ok() ? 0 : errno;
  if (fd.ok()) {
    errno = 0;
    if (::write(fd.fd(), "x", 1) != 1 || ::fsync(fd.fd()) != 0) err = errno != 0 ? errno : ENOSPC;
    ::unlink(probe.c_str());
  }
  return err != 0 ? std::strerror(err) : std::string();
}

} // namespace

namespace {

// A lock file that nobody holds locked and that is empty, older than this, was left by a writer
// killed between making it and writing its process id into it.
constexpr long long kEmptyLockAgeSec = 10;

// What the lock file tells of its holder, as QLockFile writes it (the process id, the program's
// name and the machine's), so that the process id can decide where the file system keeps no
// locks (RemoveStaleStoreLock).
std::string LockFileText() {
  return std::to_string(::getpid()) + "\n" + QCoreApplication::applicationName().toStdString() + "\n" +
         QSysInfo::machineHostName().toStdString() + "\n";
}

// The folder of a store's lock file, reached without following another user's link
// (vcl/SafePath.h), and the lock file's name in it. False with the reason (and errno).
bool LockFolder(const std::string &storePath, vcl::TWritePlace &folder, std::string &name, std::string &why) {
  if (const int err = vcl::OpenFolderForWrite(vcl::FolderOf(storePath), folder); err != 0) {
    why = folder.RefusedLink.empty() ? std::string(std::strerror(err)) : vcl::WriteRefusalReason(err, folder);
    errno = err;
    return false;
  }
  const size_t slash = storePath.rfind('/');
  name = (slash == std::string::npos ? storePath : storePath.substr(slash + 1)) + ".lock";
  return true;
}

// Whether the entry name of the open folder dfd is the file open as fd.
bool NamesFile(int dfd, const std::string &name, int fd) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::fstatat(dfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Why the entry name of the open folder dfd can never be taken as a lock ("" when it may be one).
std::string NoLockFile(int dfd, const std::string &name, const std::string &lockPath) {
  struct stat st {};
  if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "";
  if (S_ISLNK(st.st_mode)) return "the lock file " + lockPath + " is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "the lock file " + lockPath + " is not a regular file";
  return "";
}

// RemoveStaleStoreLock for the entry name of the open folder dfd, whose path is lockPath.
bool RemoveStaleLockAt(int dfd, const std::string &name, const std::string &lockPath) {
  // A writer holds the lock file with a lock of the system, which goes with the writer: a file
  // whose lock is free was left by a writer that died, whatever process now runs under the id
  // written in it.
  const vcl::TFileHandle fd(::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return false;
  struct stat st {};
  if (::fstat(fd.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if (::flock(fd.fd(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK || errno == EINTR) return false;
    // A file system without locks: the process id written in the file decides.
    QLockFile lock(QString::fromStdString(lockPath));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) return false;
    lock.unlock();
    return true;
  }
  // An empty file may be one a writer has just made and not yet locked: it is stale only once it
  // has been empty for a while.
  return ::fstat(fd.fd(), &st) == 0 &&
         (st.st_size > 0 || static_cast<long long>(std::time(nullptr)) - st.st_mtim.tv_sec > kEmptyLockAgeSec) &&
         NamesFile(dfd, name, fd.fd()) && ::unlinkat(dfd, name.c_str(), 0) == 0;
}

} // namespace

struct RootStore::LockHolder::Impl {
  vcl::TWritePlace folder;
  std::string name;
  vcl::TFileHandle fd;
};

RootStore::LockHolder::LockHolder(RootStore &store) {
  impl_ = std::make_unique<Impl>();
  const std::string lockPath = store.path_ + ".lock";
  auto fail = [&](const std::string &why) {
    impl_.reset();
    throw ERegistryException("The registry store " + store.path_ + " cannot be locked: " + why);
  };
  std::string why;
  if (!LockFolder(store.path_, impl_->folder, impl_->name, why)) {
    // A store folder that is not there yet is made.
    if (errno != ENOENT || !QDir().mkpath(QFileInfo(QString::fromStdString(store.path_)).absolutePath()) ||
        !LockFolder(store.path_, impl_->folder, impl_->name, why))
      fail(why);
  }
  const int dfd = impl_->folder.Folder.fd();
  const char *name = impl_->name.c_str();
  // The lock is the lock file itself, made new (O_EXCL) in the store's folder and held with a
  // lock of the system (flock) that goes with its holder, so that a file nobody holds was left by
  // a writer that died (RemoveStaleStoreLock). Never through a link, never waiting on a FIFO or a
  // device, and never longer than kLockTimeoutMs. Polled with short sleeps: a growing back-off
  // lets a waiting process starve while others take the lock again and again.
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    vcl::TFileHandle fd(::openat(dfd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (fd.ok()) {
      // Made by us: a cleaner that took it for a leftover in this instant lets it go at once.
      bool locked = false, gone = false;
      while (!locked && !gone) {
        if (::flock(fd.fd(), LOCK_EX | LOCK_NB) == 0) {
          gone = !NamesFile(dfd, impl_->name, fd.fd());
          locked = !gone;
        } else if (errno == EWOULDBLOCK || errno == EINTR) {
          if (waited.elapsed() > kLockTimeoutMs) break;
          QThread::usleep(1000);
        } else {
          // A file system without locks: the file made new is the lock.
          locked = true;
        }
      }
      if (locked) {
        const std::string text = LockFileText();
        [[maybe_unused]] const ssize_t written = ::pwrite(fd.fd(), text.data(), text.size(), 0);
        impl_->fd = std::move(fd);
        return;
      }
      if (!gone) {
        ::unlinkat(dfd, name, 0);
        break;
      }
      continue;
    }
    if (errno != EEXIST) {
      const int err = errno;
      why = WhyNoFileCanBeWritten(store.path_);
      fail(why.empty() ? std::string(std::strerror(err)) : why);
    }
    if (why = NoLockFile(dfd, impl_->name, lockPath); !why.empty()) fail(why);
    if (RemoveStaleLockAt(dfd, impl_->name, lockPath)) continue;
    if (waited.elapsed() > kLockTimeoutMs) break;
    QThread::usleep(1000 + QRandomGenerator::global()->bounded(4000));
  }
  impl_.reset();
  throw ERegistryException("The registry store " + store.path_ + " is locked by another process (" + lockPath + ")");
}

RootStore::LockHolder::~LockHolder() {
  // The file goes while it is still held, and only when it is still ours.
  if (impl_ && impl_->fd.ok() && NamesFile(impl_->folder.Folder.fd(), impl_->name, impl_->fd.fd()))
    ::unlinkat(impl_->folder.Folder.fd(), impl_->name.c_str(), 0);
}

RootStore::RootStore(std::string filePath, std::string rootName)
    : path_(std::move(filePath)), rootName_(std::move(rootName)) {}

RootStore::Signature RootStore::SignatureOf(const struct stat &st) {
  Signature s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = static_cast<unsigned long long>(st.st_size);
  s.mtimeSec = st.st_mtim.tv_sec;
  s.mtimeNsec = st.st_mtim.tv_nsec;
  s.ctimeSec = st.st_ctim.tv_sec;
  s.ctimeNsec = st.st_ctim.tv_nsec;
  return s;
}

RootStore::Signature RootStore::StatPath(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Signature();
  return SignatureOf(st);
}

void RootStore::Refresh(bool locked) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Signature before = StatPath(path_);
    if (loaded_ && before == signature_) return;
    if (!before.exists) {
      tree_ = RegKey();
      signature_ = before;
      loaded_ = true;
      return;
    }
    // O_NONBLOCK: a FIFO under the store's name must not keep the program waiting for a writer.
    const vcl::TFileHandle file(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.ok()) {
      if (errno == ENOENT) continue; // replaced meanwhile
      throw ERegistryException("The registry store file " + path_ + " cannot be read: " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0)
      throw ERegistryException("The registry store file " + path_ + " cannot be read: " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
      throw ERegistryException("The registry store file " + path_ + " cannot be read: it is not a regular file");
    std::string bytes;
    for (char buf[65536];;) {
      const ssize_t n = ::read(file.fd(), buf, sizeof buf);
      if (n > 0) {
        bytes.append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        throw ERegistryException("The registry store file " + path_ + " cannot be read: " + std::strerror(errno));
      }
    }
    Signature seen = before;
    if (::fstat(file.fd(), &st) == 0) seen = SignatureOf(st);
    RegKey tree;
    std::string error;
    const bool isStore = ParseStoreText(bytes, tree, error);
    if (isStore && error.empty()) {
      tree_ = std::move(tree);
      signature_ = seen;
      loaded_ = true;
      return;
    }
    SetDamagedAside(error, seen, locked, isStore ? &tree : nullptr);
    return;
  }
  throw ERegistryException("The registry store file " + path_ + " keeps changing and cannot be read");
}

void RootStore::SetDamagedAside(const std::string &error, const Signature &seen, bool locked, RegKey *salvaged) {
  std::unique_ptr<LockHolder> lock;
  if (!locked) {
    try {
      lock = std::make_unique<LockHolder>(*this);
    } catch (const ERegistryException &) {
      // Without the lock the file is left where it is; the root reads as empty for now.
    }
    if (lock && !(StatPath(path_) == seen)) {
      // Rewritten by another process while we looked at it: read the new file.
      loaded_ = false;
      Refresh(true);
      return;
    }
  }
  tree_ = salvaged ? std::move(*salvaged) : RegKey();
  loaded_ = true;
  signature_ = seen;
  const std::string outcome = salvaged ? "its other lines were kept" : rootName_ + " starts empty";
  if (!locked && !lock) {
    Report("The registry store file " + path_ + " is damaged (" + error + "); " +
           (salvaged ? "its other lines are read" : rootName_ + " reads as empty") + ".");
    return;
  }
  const QString original = QString::fromStdString(path_);
  QString base = original;
  if (base.endsWith(".txt")) base.chop(4);
  base += ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
  QString aside = base + ".txt";
  for (int n = 1; QFileInfo::exists(aside); ++n) aside = base + "-" + QString::number(n) + ".txt";
  if (QFile::rename(original, aside)) {
    signature_ = StatPath(path_);
    std::string saved;
    if (salvaged) {
      try {
        Save();
      } catch (const ERegistryException &e) {
        saved = " (" + e.Message() + ")";
      }
    }
    Report("The registry store file " + path_ + " is damaged (" + error + "); it was kept as " +
           aside.toStdString() + " and " + outcome + saved + ".");
  } else {
    Report("The registry store file " + path_ + " is damaged (" + error + ") and cannot be set aside; " +
           rootName_ + " reads as empty.");
  }
}

void RootStore::Save() {
  const QString path = QString::fromStdString(path_);
  QDir().mkpath(QFileInfo(path).absolutePath());
  const std::string text = SerializeStoreText(tree_);
  // Written whole beside the file and renamed over it (vcl/TempFiles.h); the reason of a failure
  // is the system's (a full disk says so).
  std::string refusal;
  if (const int err = vcl::ReplaceWhole(path_, text, &refusal); err != 0)
    throw ERegistryException("The registry store file " + path_ + " cannot be written: " +
                             (refusal.empty() ? std::string(std::strerror(err)) : refusal));
  signature_ = StatPath(path_);
}

std::string RootStore::WhyReadOnly() const {
  const QFileInfo file(QString::fromStdString(path_));
  if (!QFileInfo(file.absolutePath()).exists()) return "";
  // Where a change would be written: the file a link under the store's name leads to.
  vcl::TWritePlace place;
  if (const int err = vcl::ResolveForWrite(path_, place); err != 0)
    return "The registry store file " + path_ + " cannot be written: " +
           (place.RefusedLink.empty() ? std::string(std::strerror(err)) : vcl::WriteRefusalReason(err, place));
  const bool folderWritable = ::faccessat(place.Folder.fd(), ".", W_OK, 0) == 0;
  const bool fileWritable = !place.Entry.ok() || ::faccessat(place.Entry.fd(), "", W_OK, AT_EMPTY_PATH) == 0;
  if (folderWritable && fileWritable) return "";
  return "The registry store file " + place.Path + " cannot be written: " + std::strerror(errno);
}

bool RootStore::Writable() const { return WhyReadOnly().empty(); }

bool RemoveStaleStoreLock(const std::string &storeFilePath) {
  vcl::TWritePlace folder;
  std::string name, why;
  return LockFolder(storeFilePath, folder, name, why) && RemoveStaleLockAt(folder.Folder.fd(), name, storeFilePath + ".lock");
}

RootStore &StoreFor(const std::string &folder, HKEY root) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<RootStore>> stores;
  const std::string path = StoreFilePath(folder, root);
  std::lock_guard<std::mutex> guard(mutex);
  auto &slot = stores[path];
  if (!slot) {
    RemoveStaleStoreLock(path);
    vcl::RemoveSaveLeftoversOnce(path);
    slot = std::make_unique<RootStore>(path, RootKeyName(root));
  }
  return *slot;
}

} // namespace reg
