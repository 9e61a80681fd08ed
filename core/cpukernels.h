#pragma once
// Kernels built for several instruction sets, chosen at run time.
//
// A kernel's body is written once, as an always-inline function <name>Body; OX_CPU_KERNEL then
// defines <name> and one version of it per instruction set: the portable one (the baseline of
// x86-64) and versions for AVX2 and AVX-512. A call goes to the highest version the processor runs,
// capped by oxcpu::Limit(). Tests lower the cap to run every version on the same data and compare
// it with the portable one; the program never changes it.
//
// Two families: Plain kernels get the vector instruction set alone ("avx2", "avx512f"), so that
// their arithmetic is the portable one's, only wider. Fused kernels (the compensated sums, whose
// error-free products need the fused multiply-add) get the x86-64 levels v3 (AVX2 with FMA) and
// v4 (AVX-512), where the portable version calls the library's exact but slow fma.
//
// "avx512f" (and the levels) enable the fused multiply-add, and GCC contracts a product and a sum
// into one by default (-ffp-contract=fast): a source that includes this header is compiled with
// -ffp-contract=off (its folder's CMakeLists.txt; the configure step refuses one without), so
// a fused multiply-add happens only where a kernel writes it (std::fma, intrinsics). A plain
// kernel's versions then round every product and sum as the portable one does: where they add the
// same numbers in the same order they give the same bits, and where a vectorised reduction adds
// them in another order they differ by that re-association alone.

#include <atomic>

namespace oxcpu {

enum class Level : int { Baseline = 0, Avx2 = 1, Avx512 = 2 };
enum class Family : int { Plain, Fused };

inline std::atomic<int> &LimitSlot() {
  static std::atomic<int> limit{static_cast<int>(Level::Avx512)};
  return limit;
}

// The highest version a kernel may run.
inline Level Limit() { return static_cast<Level>(LimitSlot().load(std::memory_order_relaxed)); }
inline void SetLimit(Level level) { LimitSlot().store(static_cast<int>(level), std::memory_order_relaxed); }

// The processor runs the version of the family for this level.
inline bool Supports(Level level, Family family) {
#if defined(__x86_64__)
  static const bool ok[2][3] = {
      {true, (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0), __builtin_cpu_supports("avx512f") != 0},
#if defined(__clang__)
      // clang 14 knows no level names here: the features its fused versions are built with.
      {true,
       __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2"),
       __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")},
#else
      {true, __builtin_cpu_supports("x86-64-v3") != 0, __builtin_cpu_supports("x86-64-v4") != 0},
#endif
  };
  return ok[static_cast<int>(family)][static_cast<int>(level)];
#else
  return level == Level::Baseline;
#endif
}

// The version a call of the family runs now.
inline Level Select(Family family) {
  for (int l = static_cast<int>(Limit()); l > 0; --l)
    if (Supports(static_cast<Level>(l), family)) return static_cast<Level>(l);
  return Level::Baseline;
}

// The name of a level in test messages.
inline const char *Name(Level level) {
  return level == Level::Avx512 ? "AVX-512" : level == Level::Avx2 ? "AVX2" : "portable";
}

// The name of a level as a test's parameter (letters and digits only).
inline const char *ParamName(Level level) {
  return level == Level::Avx512 ? "Avx512" : level == Level::Avx2 ? "Avx2" : "Portable";
}

// Restores the cap when it goes out of scope (tests).
class ScopedLimit {
 public:
  explicit ScopedLimit(Level level) : old_(Limit()) { SetLimit(level); }
  ~ScopedLimit() { SetLimit(old_); }
  ScopedLimit(const ScopedLimit &) = delete;
  ScopedLimit &operator=(const ScopedLimit &) = delete;

 private:
  Level old_;
};

}  // namespace oxcpu

#define OX_CPU_BODY_INLINE inline __attribute__((always_inline))

#if defined(__x86_64__)
#define OX_CPU_TARGET_Plain_2 __attribute__((target("avx512f")))
#define OX_CPU_TARGET_Plain_1 __attribute__((target("avx2")))
#if defined(__clang__)
#define OX_CPU_TARGET_Fused_2 \
  __attribute__((target("avx2,fma,bmi,bmi2,avx512f,avx512bw,avx512cd,avx512dq,avx512vl")))
#define OX_CPU_TARGET_Fused_1 __attribute__((target("avx2,fma,bmi,bmi2")))
#else
#define OX_CPU_TARGET_Fused_2 __attribute__((target("arch=x86-64-v4")))
#define OX_CPU_TARGET_Fused_1 __attribute__((target("arch=x86-64-v3")))
#endif
// OX_CPU_KERNEL(name, Plain|Fused, (parameters), (arguments)): the versions of a void kernel whose
// body is name##Body, and name itself, which calls the one Select gives.
#define OX_CPU_KERNEL(name, family, params, args)                                 \
  OX_CPU_TARGET_##family##_2 void name##Avx512 params { name##Body args; }        \
  OX_CPU_TARGET_##family##_1 void name##Avx2 params { name##Body args; }          \
  void name##Portable params { name##Body args; }                                 \
  void name params {                                                              \
    switch (oxcpu::Select(oxcpu::Family::family)) {                               \
      case oxcpu::Level::Avx512: return name##Avx512 args;                        \
      case oxcpu::Level::Avx2: return name##Avx2 args;                            \
      default: return name##Portable args;                                        \
    }                                                                             \
  }
#else
#define OX_CPU_KERNEL(name, family, params, args) \
  void name params { name##Body args; }
#endif
