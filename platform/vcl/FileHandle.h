#pragma once
// Owners of what the system opens, so that no path (a return, a throw) leaves one open:
// TFileHandle: an open file or folder descriptor, closed with the object (and with it any lock
// the descriptor holds); TDirectory: a folder's entry stream (DIR *); TCFile: a C stream
// (FILE *). Movable, not copyable. Every descriptor of the program is held by one of them from
// the call that made it on (a function that hands one over returns it to be wrapped at once).

#include <cstdio>
#include <memory>
#include <utility>

#include <dirent.h>
#include <unistd.h>

namespace vcl {

class TFileHandle {
public:
  explicit TFileHandle(int fd = -1) noexcept : fd_(fd) {}
  TFileHandle(TFileHandle &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  TFileHandle &operator=(TFileHandle &&o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  TFileHandle(const TFileHandle &) = delete;
  TFileHandle &operator=(const TFileHandle &) = delete;
  ~TFileHandle() { reset(); }

  int fd() const noexcept { return fd_; }
  bool ok() const noexcept { return fd_ >= 0; }
  // Gives the descriptor up without closing it (the caller owns it then).
  [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the descriptor now.
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

class TDirectory {
public:
  explicit TDirectory(DIR *dir = nullptr) noexcept : dir_(dir) {}
  // The entries of the folder open as fd: the stream takes the descriptor over (when the stream
  // cannot be made, the descriptor closes with fd).
  static TDirectory Of(TFileHandle fd) noexcept {
    DIR *dir = fd.ok() ? ::fdopendir(fd.fd()) : nullptr;
    if (dir) (void)fd.release();
    return TDirectory(dir);
  }
  TDirectory(TDirectory &&o) noexcept : dir_(std::exchange(o.dir_, nullptr)) {}
  TDirectory &operator=(TDirectory &&o) noexcept {
    if (this != &o) {
      reset();
      dir_ = std::exchange(o.dir_, nullptr);
    }
    return *this;
  }
  TDirectory(const TDirectory &) = delete;
  TDirectory &operator=(const TDirectory &) = delete;
  ~TDirectory() { reset(); }

  DIR *get() const noexcept { return dir_; }
  bool ok() const noexcept { return dir_ != nullptr; }
  int fd() const noexcept { return dir_ ? ::dirfd(dir_) : -1; }
  void reset() noexcept {
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
  }

private:
  DIR *dir_;
};

struct TCFileCloser {
  void operator()(std::FILE *f) const noexcept { std::fclose(f); }
};
using TCFile = std::unique_ptr<std::FILE, TCFileCloser>;

} // namespace vcl
