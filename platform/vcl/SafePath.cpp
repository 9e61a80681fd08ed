#include "SafePath.h"

#include "SysUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

const char *const kNotRegularFile = "не е обикновен файл (а канал, устройство или гнездо)";

std::string SystemErrorReason(int err) {
  switch (err) {
  case ENOENT: return "файлът или папката не съществува";
  case EACCES:
  case EPERM: return "няма права за достъп";
  case EROFS: return "носителят е само за четене";
  case ENOSPC: return "няма свободно място на диска";
#ifdef EDQUOT
  case EDQUOT: return "превишена е квотата на диска";
#endif
  case EISDIR: return "това е папка, а не файл";
  case ENOTDIR: return "част от пътя не е папка";
  case ENAMETOOLONG: return "името е прекалено дълго";
  case EIO: return "входно-изходна грешка на носителя";
  case ELOOP: return "пътят минава през твърде много връзки";
  case EWOULDBLOCK: return "файлът е заключен от друг процес";
  case ENXIO: return "няма такова устройство или адрес (гнездо или канал без другия край)";
  case ENODEV: return "няма такова устройство";
  case EBUSY: return "устройството или файлът е зает (например точка на монтиране)";
  case ETXTBSY: return "файлът е зает от изпълнявана програма";
  case EEXIST: return "файлът вече съществува";
  case EXDEV: return "файлът е на друг носител";
  case EINVAL: return "недопустима операция за този файл";
  case EFBIG: return "файлът е прекалено голям";
  case EOVERFLOW: return "файлът е прекалено голям за тази операция";
  case EMFILE:
  case ENFILE: return "отворени са твърде много файлове";
  case ENOMEM: return "няма достатъчно памет";
  case EINTR: return "операцията е прекъсната";
  case ESTALE: return "файлът на мрежовия носител вече не е достъпен";
  case ENOTEMPTY: return "папката не е празна";
  case EMLINK: return "твърде много връзки към файла";
  case ENOLCK: return "няма свободни заключвания на файлове";
  default: return "системна грешка " + IntToStr(err) + " (" + std::strerror(err) + ")";
  }
}

std::string WriteRefusalReason(int err, const TWritePlace &place) {
  if (err == EPERM && !place.RefusedLink.empty())
    return place.RefusedLink + " е връзка на друг потребител в папка, в която пишат и други, и не се следва";
  return SystemErrorReason(err);
}

bool IsSharedFolder(const struct stat &folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool OthersMayWrite(const struct stat &folder, uid_t user) {
  // The superuser writes into every folder: a folder of another user is one where that user places
  // what they like, links included, for the superuser's save to follow.
  return IsSharedFolder(folder) || (user == 0 && folder.st_uid != 0);
}

bool MayFollowLink(const struct stat &link, const struct stat &folder, bool insideShared, uid_t user) {
  if (!insideShared && !OthersMayWrite(folder, user)) return true;
  return link.st_uid == user || link.st_uid == 0;
}

bool MayFollowLink(const struct stat &link, const struct stat &folder, bool insideShared) {
  return MayFollowLink(link, folder, insideShared, ::geteuid());
}

namespace {

constexpr int kMaxLinks = 40;

// The parts of a path, the first one last (so that the walk pops them off the back). An empty
// part stands for a "/" at the end ("dir/").
void PushParts(std::vector<std::string> &stack, const std::string &path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    else if (slash == path.size() && start > 0) parts.emplace_back();
    start = slash + 1;
  }
  stack.insert(stack.end(), parts.rbegin(), parts.rend());
}

// The path of name in the folder reached as folder ("" for the current folder).
std::string Joined(const std::string &folder, const std::string &name) {
  if (folder.empty()) return name;
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

// The text of the link open as fd (O_PATH | O_NOFOLLOW), or false with errno.
bool LinkText(int fd, const struct stat &st, std::string &text) {
  std::vector<char> buf(static_cast<size_t>(st.st_size > 0 && st.st_size < 65536 ? st.st_size : 4095) + 1);
  for (;;) {
    const ssize_t n = ::readlinkat(fd, "", buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buf.size()) {
      text.assign(buf.data(), static_cast<size_t>(n));
      return true;
    }
    // Longer than its status said (changed meanwhile): read it again with room to spare.
    if (buf.size() > 65536) {
      errno = ENAMETOOLONG;
      return false;
    }
    buf.resize(buf.size() * 2);
  }
}

int Fail(int err) {
  errno = err;
  return err;
}

// Whether a folder above the folder open as fd, up to "/", is one others may write to (see OthersMayWrite): the
// starting point of a relative name. A folder that cannot be looked at counts as shared.
bool AboveIsShared(int fd) {
  TFileHandle dir(::dup(fd));
  struct stat here {};
  if (!dir.ok() || ::fstat(dir.fd(), &here) != 0) return true;
  for (int depth = 0; depth < 4096; ++depth) {
    TFileHandle up(::openat(dir.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (!up.ok() || ::fstat(up.fd(), &above) != 0) return true;
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return false; // "/"
    if (OthersMayWrite(above, ::geteuid())) return true;
    dir = std::move(up);
    here = above;
  }
  return true;
}

} // namespace

namespace {

// ResolveForWrite, or with wholeFolder the walk of a folder's path, every part of it taken as a
// folder on the way (place.Folder is then that folder, place.Name empty).
int Walk(const std::string &path, TWritePlace &place, TDanglingLink dangling, bool wholeFolder) {
  place = TWritePlace();
  if (path.empty()) return Fail(ENOENT);
  std::vector<std::string> parts;
  PushParts(parts, path);
  const bool absolute = path[0] == '/';
  TFileHandle dir(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return errno;
  std::string shown = absolute ? "/" : "";
  // Whether dir lies below a shared folder: another user may have made it, and placed links in it.
  bool insideShared = !absolute && AboveIsShared(dir.fd());
  int links = 0;
  // The link that ends the name, as the place a save replaces when its chain leads nowhere.
  TFileHandle linkFolder;
  std::string linkName, linkShown;
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    const bool last = !wholeFolder && parts.empty();
    if (part.empty() || part == "." || part == "..") {
      if (last) return Fail(EISDIR);
      if (part == "..") {
        TFileHandle up(::openat(dir.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up.ok()) return errno;
        dir = std::move(up);
        shown = Joined(shown, "..");
      }
      continue;
    }
    // A folder on the way is opened as a folder (which also mounts what is mounted there on
    // demand); anything else, a link above all, is looked at as the entry itself.
    TFileHandle entry(last ? -1 : ::openat(dir.fd(), part.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!entry.ok() && (last || errno == ENOTDIR)) entry = TFileHandle(::openat(dir.fd(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.ok()) {
      const int err = errno;
      if (err == ENOENT && linkFolder.ok() && dangling == TDanglingLink::Replace) {
        place.Folder = std::move(linkFolder);
        place.Name = linkName;
        place.Path = linkShown;
        break;
      }
      if (err == ENOENT && last) {
        place.Folder = std::move(dir);
        place.Name = part;
        place.Path = Joined(shown, part);
        break;
      }
      return Fail(err);
    }
    struct stat st {};
    if (::fstat(entry.fd(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
      struct stat folder {};
      if (::fstat(dir.fd(), &folder) != 0) return errno;
      if (!MayFollowLink(st, folder, insideShared)) {
        place.RefusedLink = Joined(shown, part);
        return Fail(EPERM);
      }
      if (++links > kMaxLinks) return Fail(ELOOP);
      std::string target;
      if (!LinkText(entry.fd(), st, target)) return errno;
      if (target.empty()) return Fail(ENOENT);
      if (last && !linkFolder.ok()) {
        linkFolder = TFileHandle(::dup(dir.fd()));
        if (!linkFolder.ok()) return errno;
        linkName = part;
        linkShown = Joined(shown, part);
      }
      PushParts(parts, target);
      if (target[0] == '/') {
        TFileHandle root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.ok()) return errno;
        dir = std::move(root);
        shown = "/";
        // The link was allowed: its target is walked as a name the user gave.
        insideShared = false;
      }
      continue;
    }
    if (last) {
      place.Folder = std::move(dir);
      place.Name = part;
      place.Path = Joined(shown, part);
      place.Entry = std::move(entry);
      place.Stat = st;
      break;
    }
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
    if (!insideShared) {
      struct stat folder {};
      if (::fstat(dir.fd(), &folder) != 0) return errno;
      insideShared = OthersMayWrite(folder, ::geteuid());
    }
    dir = std::move(entry);
    shown = Joined(shown, part);
  }
  if (wholeFolder) {
    place.Folder = std::move(dir);
    place.Path = shown;
  }
  if (!place.Folder.ok()) return Fail(EISDIR);
  // A folder that may be read is kept open for reading: its entries can then be listed and it
  // can be synced.
  TFileHandle readable(::openat(place.Folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.ok()) place.Folder = std::move(readable);
  return 0;
}

} // namespace

int ResolveForWrite(const std::string &path, TWritePlace &place, TDanglingLink dangling) {
  return Walk(path, place, dangling, false);
}

int OpenFolderForWrite(const std::string &folder, TWritePlace &place) { return Walk(folder, place, TDanglingLink::Replace, true); }

int OpenForWrite(const std::string &path, int flags, mode_t mode, std::string &reason, TWritePlace *placeOut) {
  if (flags & O_TRUNC) {
    reason = SystemErrorReason(EINVAL);
    errno = EINVAL;
    return -1;
  }
  TWritePlace place;
  // O_EXCL makes a file only where no name is, a link that leads nowhere included (as the system
  // does): the link is then the place, and the open below finds it there.
  const TDanglingLink dangling = (flags & O_EXCL) ? TDanglingLink::Replace : TDanglingLink::CreateTarget;
  if (const int err = ResolveForWrite(path, place, dangling); err != 0) {
    reason = WriteRefusalReason(err, place);
    errno = err;
    return -1;
  }
  TFileHandle fd(::openat(place.Folder.fd(), place.Name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (!fd.ok()) {
    const int err = errno;
    // A link swapped in since the walk is not followed.
    reason = err == ELOOP ? std::string("името е заменено с връзка") : SystemErrorReason(err);
    errno = err;
    return -1;
  }
  struct stat st {};
  int err = ::fstat(fd.fd(), &st) != 0 ? errno : 0;
  if (err == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
  if (err == 0 && !S_ISREG(st.st_mode)) {
    fd.reset();
    reason = kNotRegularFile;
    errno = EINVAL;
    return -1;
  }
  if (err == 0 && ::fcntl(fd.fd(), F_SETFL, ::fcntl(fd.fd(), F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err != 0) {
    fd.reset();
    reason = SystemErrorReason(err);
    errno = err;
    return -1;
  }
  if (placeOut) *placeOut = std::move(place);
  return fd.release();
}

mode_t DefaultFileMode() {
  // The umask is read from the process's status where the system gives it; umask() itself
  // cannot read it without setting it, so the pair is made under a lock only where it does not.
  if (const TCFile f{std::fopen("/proc/self/status", "re")}) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f.get())) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    if (found) return static_cast<mode_t>(0666 & ~mask);
  }
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

} // namespace vcl
