#pragma once
// Arrays of one value per observation (a fit's arrays, the sorted copy of a column). The first
// touch of fresh memory costs a page fault per 4 KB page, and on a virtualised machine ten of them
// cost more than a pass of arithmetic over the page; an array of several megabytes is therefore
// asked to be backed by huge pages (2 MB, Linux transparent huge pages, which the "madvise" mode
// grants on request), which takes 512 times fewer faults. Elsewhere, or when the kernel declines,
// the arrays are ordinary.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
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

// Allocator of an array that is sized first and written afterwards (a column's level codes): an
// array of 2 MB or more is placed on 2 MB boundaries, its size rounded up to whole 2 MB pages, and
// asked to be backed by huge pages in full (an array placed anywhere would keep its partial pages
// at both ends on 4 KB pages; 4 MB of codes from malloc took a thousand faults and most of a
// one-way analysis). Construction without arguments leaves a trivial element unwritten (resize
// does not zero what the caller writes next); smaller arrays come from the ordinary allocator.
template <class T>
struct LargeArrayAllocator {
  using value_type = T;
  static constexpr size_t kHuge = size_t(2) << 20;

  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U> &) noexcept {}

  T *allocate(size_t n) {
    if (n > (SIZE_MAX - kHuge) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes < kHuge) return std::allocator<T>().allocate(n);
    const size_t whole = (bytes + kHuge - 1) & ~(kHuge - 1);
    void *p = ::operator new(whole, std::align_val_t(kHuge));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, whole, MADV_HUGEPAGE);
#endif
    return static_cast<T *>(p);
  }
  void deallocate(T *p, size_t n) noexcept {
    if (n * sizeof(T) < kHuge)
      std::allocator<T>().deallocate(p, n);
    else
      ::operator delete(p, std::align_val_t(kHuge));
  }
  template <class U, class... Args>
  void construct(U *p, Args &&...args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void *>(p)) U;
    else
      ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const LargeArrayAllocator<U> &) const noexcept {
    return true;
  }
};
