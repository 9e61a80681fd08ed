// LP-tau (Sobol) quasi-random points: the exported C entry points of libox_lptau.so.
//
// Both functions are found by name (dlsym) and use the C calling convention. The library needs
// nothing beyond the C/C++ run-time and allocates nothing.
#include "lpt_core.h"

#include <cstddef>
#include <cstdint>

#define OX_LPTAU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Each calling thread has its own previous point, so several threads may draw points at once and
// every thread gets the same points as it would alone. A fresh load of the library starts with
// no previous point.
thread_local lpt::TSequenceState g_state;
} // namespace

// Point `index` (0..2^30-1; point 0 is the origin) of the sequence in `dims` dimensions (1..51)
// into point[0..dims-1], each coordinate in [0, 1). Returns 0, or 1 without writing anything
// when an argument is out of range or `point` is null. Consecutive indices with the same or a
// smaller dimension count cost one XOR per coordinate.
OX_LPTAU_EXPORT int32_t lptau(int32_t index, int32_t dims, double *point) {
  return lpt::Point(g_state, index, dims, point);
}

// Points 1..count (point 0 is not written) in `dims` dimensions, row after row: point p at
// out[(p - 1) * dims .. p * dims - 1]. Writes nothing when count is outside 0..2^30-1, dims
// outside 1..51 or out is null. Does not touch the calling thread's state of `lptau`.
OX_LPTAU_EXPORT void lptau_main(int32_t count, int32_t dims, double *out) {
  if (count <= 0 || !lpt::ValidArguments(count, dims) || out == nullptr) return;
  lpt::TSequenceState state;
  for (int32_t p = 1; p <= count; ++p)
    lpt::Point(state, p, dims, out + static_cast<std::ptrdiff_t>(p - 1) * dims);
}
