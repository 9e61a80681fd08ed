#pragma once
// Arrays of one value per observation. The first touch of fresh memory costs a page fault per
// 4 KB page, and on a virtualised machine ten of them cost more than a pass of arithmetic over the
// page; an array of several megabytes is therefore asked to be backed by huge pages (2 MB, Linux
// transparent huge pages, which the "madvise" mode grants on request), which takes 512 times
// fewer faults. Elsewhere, or when the kernel declines, the arrays are ordinary.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Asks for huge pages behind the whole 2 MB pages of [p, p + bytes) (nothing below 4 MB).
inline void AdviseHugePages(const void *p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (bytes < 2 * kHuge) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// v holds n value-initialised elements in storage allocated for it anew when it was smaller.
template <class T>
void ResizeLarge(std::vector<T> &v, size_t n) {
  if (v.capacity() < n) {
    std::vector<T>().swap(v);
    v.reserve(n);
    AdviseHugePages(v.data(), n * sizeof(T));
  }
  v.resize(n);
}

// v becomes a copy of the range [first, last).
template <class T, class It>
void AssignLarge(std::vector<T> &v, It first, It last) {
  const size_t n = static_cast<size_t>(last - first);
  if (v.capacity() < n) {
    std::vector<T>().swap(v);
    v.reserve(n);
    AdviseHugePages(v.data(), n * sizeof(T));
  }
  v.assign(first, last);
}
