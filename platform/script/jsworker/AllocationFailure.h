#pragma once
// How the JScript worker tells the host that it dies because memory it asked for could not be
// had (under the data cap the host sets, or when the system has none left), so that the host
// reports error 7 "Out of memory" for it and error 51 with the signal for any other fault: both
// end the process with SIGABRT or SIGSEGV. Before the process ends the worker marks the shared
// page when
// - an allocation failure (std::bad_alloc, which the engine's allocations and Qt's containers
//   raise) reaches std::terminate, which then aborts;
// - the process faults (SIGSEGV, SIGBUS) right after an allocation failed (errno is ENOMEM:
//   C code that went on with the null pointer malloc gave it).
// The worker clears errno and the mark as it takes each request.

#include "JsWire.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>

#include <signal.h>

namespace oxscript::jswire {

inline SharedPage *&AllocationReportPage() {
  static SharedPage *page = nullptr;
  return page;
}

inline void MarkAllocationFailed() {
  if (SharedPage *page = AllocationReportPage()) page->allocationFailed.store(1, std::memory_order_seq_cst);
}

inline void OnFaultAfterAllocation(int signal) {
  if (errno == ENOMEM) MarkAllocationFailed();
  // The handler was reset to the default on entry: the signal ends the process as it would have.
  ::raise(signal);
}

inline void ReportAllocationFailures(SharedPage *page) {
  AllocationReportPage() = page;
  std::set_terminate([] {
    if (std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::bad_alloc &) {
        MarkAllocationFailed();
      } catch (...) {
      }
    }
    std::abort();
  });
  struct sigaction action {};
  action.sa_handler = OnFaultAfterAllocation;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, nullptr);
  ::sigaction(SIGBUS, &action, nullptr);
}

// At the start of each request: what earlier requests met is not this one's.
inline void ClearAllocationFailure(SharedPage *page) {
  errno = 0;
  page->allocationFailed.store(0, std::memory_order_seq_cst);
}

} // namespace oxscript::jswire
