// A stand-in for ox_jsworker that misbehaves on purpose, for the tests of the host's waiting and
// limits (JsWorkerEngine). It takes the socket (descriptor 3) and the shared page (descriptor 4)
// as the real worker does, waits for the host's first request and then, by OX_FAKE_WORKER:
//   "stall"        announces a large answer, sends its length and 10 bytes of it, and stops;
//   "text:<n>"     answers with a text of n characters, sent from a small buffer (so that this
//                  process itself stays small whatever n is);
//   "die:<how>"    dies as the real worker does: "abort" (SIGABRT), "segv" (SIGSEGV), "badalloc"
//                  (an allocation failure reaches std::terminate, which aborts), "segv-enomem"
//                  (SIGSEGV right after an allocation failed);
//   "fork:<file>"  starts a process that keeps the socket open and writes its process id into
//                  <file>, then (once it has) ends with exit code 3 without answering.
// It ends when the host closes the socket, and after 120 seconds in any case (so does the process
// it starts).

#include "JsWire.h"
#include "jsworker/AllocationFailure.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace oxscript::jswire;

namespace {

constexpr int kSocket = 3;
constexpr int kPage = 4;

bool SendAll(const void *p, size_t n) {
  const char *c = static_cast<const char *>(p);
  while (n > 0) {
    const ssize_t sent = ::send(kSocket, c, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    c += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

// Announces a frame of `length` payload bytes on the socket, and sends its head.
bool Announce(SharedPage *page, Kind kind, uint32_t length) {
  page->toHost.kind = static_cast<uint32_t>(kind);
  page->toHost.length = kOnSocket;
  page->toHost.full.store(1);
  ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&page->toHost.full), FUTEX_WAKE, 1, nullptr, nullptr, 0);
  char head[5];
  std::memcpy(head, &length, 4);
  head[4] = static_cast<char>(kind);
  return SendAll(head, sizeof head);
}

} // namespace

int main() {
  ::alarm(120);
  void *mapped = ::mmap(nullptr, sizeof(SharedPage), PROT_READ | PROT_WRITE, MAP_SHARED, kPage, 0);
  if (mapped == MAP_FAILED) return 2;
  auto *page = static_cast<SharedPage *>(mapped);
  while (page->toWorker.full.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const char *mode = std::getenv("OX_FAKE_WORKER");
  const std::string how = mode ? mode : "";
  if (how == "stall") {
    if (!Announce(page, Kind::Done, 1000000) || !SendAll("0123456789", 10)) return 1;
  } else if (how.rfind("die:", 0) == 0) {
    oxscript::jswire::ReportAllocationFailures(page);
    const std::string death = how.substr(4);
    errno = 0;
    if (death == "abort") std::abort();
    if (death == "badalloc") throw std::bad_alloc();
    if (death == "segv-enomem") errno = ENOMEM;
    ::raise(SIGSEGV);
  } else if (how.rfind("fork:", 0) == 0) {
    int ready[2];
    if (::pipe(ready) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
      ::alarm(120);
      const std::string pid = std::to_string(::getpid());
      const std::string file = how.substr(5);
      FILE *f = std::fopen(file.c_str(), "w");
      if (!f || std::fputs(pid.c_str(), f) < 0 || std::fclose(f) != 0) ::_exit(1);
      if (::write(ready[1], "r", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    char c;
    if (::read(ready[0], &c, 1) != 1) return 1;
    return 3;
  } else if (how.rfind("text:", 0) == 0) {
    const uint32_t n = static_cast<uint32_t>(std::strtoul(how.c_str() + 5, nullptr, 10));
    if (!Announce(page, Kind::Done, 1 + 4 + 2 * n)) return 1;
    const uint8_t type = 8; // a String
    if (!SendAll(&type, 1) || !SendAll(&n, 4)) return 1;
    std::string piece;
    for (int i = 0; i < 32768; ++i) piece += std::string("x\0", 2);
    for (uint64_t left = uint64_t(2) * n; left > 0;) {
      const size_t now = left < piece.size() ? static_cast<size_t>(left) : piece.size();
      if (!SendAll(piece.data(), now)) return 0; // the host refused it
      left -= now;
    }
  }
  // Until the host goes.
  pollfd p{kSocket, POLLRDHUP, 0};
  while (::poll(&p, 1, -1) >= 0 && !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
    char c[4096];
    if (::recv(kSocket, c, sizeof c, MSG_DONTWAIT) == 0) break;
  }
  return 0;
}
