#pragma once
// Loads libox_lptau.so by its path through dlopen and looks up its two exports by name, as the
// workbench does. Every object is a fresh load.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace lptautest {

using LptauFn = int32_t (*)(int32_t, int32_t, double *);
using LptauMainFn = void (*)(int32_t, int32_t, double *);

class LptauLibrary {
public:
  LptauLibrary() {
    handle_ = dlopen(OX_LPTAU_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      error_ = dlerror();
      return;
    }
    lptau = reinterpret_cast<LptauFn>(dlsym(handle_, "lptau"));
    lptau_main = reinterpret_cast<LptauMainFn>(dlsym(handle_, "lptau_main"));
  }
  ~LptauLibrary() {
    if (handle_) dlclose(handle_);
  }
  LptauLibrary(const LptauLibrary &) = delete;
  LptauLibrary &operator=(const LptauLibrary &) = delete;

  bool Loaded() const { return handle_ && lptau && lptau_main; }
  const std::string &Error() const { return error_; }

  LptauFn lptau = nullptr;
  LptauMainFn lptau_main = nullptr;

private:
  void *handle_ = nullptr;
  std::string error_;
};

// A coordinate as the integer K = x * 2^30 (exact for the sequence's dyadic values); -1 when x is
// not such a value.
inline int64_t Fixed(double x) {
  const double k = std::ldexp(x, 30);
  if (k < 0 || k >= 1073741824.0 || k != std::floor(k)) return -1;
  return static_cast<int64_t>(k);
}

// A fixture file of this suite (lptau/tests/data).
inline std::string DataFile(const std::string &name) { return std::string(OX_TEST_DATA_DIR) + "/" + name; }

inline uint32_t Gray(uint32_t n) { return n ^ (n >> 1); }

} // namespace lptautest
