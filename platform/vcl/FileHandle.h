#pragma once
// TFileHandle: an open file or folder descriptor of the system, closed with the object (and with
// it any lock the descriptor holds). Movable, not copyable.

#include <utility>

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

} // namespace vcl
