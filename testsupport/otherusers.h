#pragma once
// Other users for a test: files given to them, and work run as one of them in a child process.
// Both need the superuser (a process that may give files away and change its user); a test that
// needs them skips with the reason NoOtherUsers gives where it runs as another user. (A user
// namespace of an ordinary user maps that user alone: it holds no second user whose links or
// files the program could meet.)
//
// The work in a child must not use the test framework's assertions; it returns what went wrong
// ("" when everything held), as oxtest::InChild.
#include "killsteps.h"
#include "oxtest.h"

#include <functional>
#include <string>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oxtest {

// Users of the tests (ids no account of the system has): one that plants links and files, the
// owner of a shared folder, and one that saves.
constexpr uid_t kOtherUser = 12345, kFolderOwner = 23456, kSavingUser = 34567;

// Why files cannot be given to other users here ("" when they can).
inline std::string NoOtherUsers() {
  if (::geteuid() != 0)
    return "needs a second user: the tests run as an ordinary user (a user namespace of one maps no other user)";
  const std::string probe = TempRoot() + "/owner-probe";
  WriteFile(probe, "");
  const bool given = ::lchown(probe.c_str(), kOtherUser, kOtherUser) == 0;
  const int err = errno;
  ::unlink(probe.c_str());
  return given ? "" : std::string("files cannot be given to other users here (") + std::strerror(err) + ")";
}

// A folder every user may enter (the test's own folder is the superuser's alone), removed with
// the object.
struct TOpenRoot {
  std::string path;
  TOpenRoot() {
    char pattern[] = "/tmp/oxusers.XXXXXX";
    if (::mkdtemp(pattern)) {
      path = pattern;
      ::chmod(path.c_str(), 0755);
    }
  }
  ~TOpenRoot() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TOpenRoot(const TOpenRoot &) = delete;
  TOpenRoot &operator=(const TOpenRoot &) = delete;
};

// Makes path a folder of owner with mode (chmod after chown, so that the sticky bit stays).
inline bool MakeFolder(const std::string &path, uid_t owner, mode_t mode) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ::chown(path.c_str(), owner, owner) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// Makes a file of owner holding bytes.
inline bool MakeFile(const std::string &path, uid_t owner, mode_t mode, const std::string &bytes) {
  WriteFile(path, bytes);
  return ::chown(path.c_str(), owner, owner) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// Makes a link of owner at path leading to target.
inline bool MakeLink(const std::string &target, const std::string &path, uid_t owner) {
  return ::symlink(target.c_str(), path.c_str()) == 0 && ::lchown(path.c_str(), owner, owner) == 0;
}

// In a child: becomes the user uid (its own group, no others). False when the system refuses.
inline bool BecomeUser(uid_t uid) { return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0; }

// Runs work as the user uid in a child process (InChild); "skip: ..." when the child cannot
// become that user.
inline std::string AsUser(uid_t uid, const std::function<std::string()> &work) {
  return InChild([&]() -> std::string {
    if (!BecomeUser(uid)) return std::string("skip: this process cannot become another user here (") + std::strerror(errno) + ")";
    return work();
  });
}

// Runs work in a child process that is ended after `seconds` (SIGALRM): work that never returns
// (a wait for ever) comes back as a failure that says so.
inline std::string InChildWithin(int seconds, const std::function<std::string()> &work) {
  const std::string said = InChild([&]() -> std::string {
    ::alarm(static_cast<unsigned>(seconds));
    return work();
  });
  if (said.find("(the child ended with status " + std::to_string(SIGALRM) + ")") != std::string::npos)
    return said + " - did not finish within " + std::to_string(seconds) + " s";
  return said;
}

} // namespace oxtest
