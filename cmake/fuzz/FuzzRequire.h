#pragma once
// The harnesses' check of a documented property of the code under test. A failure names its
// line and aborts, so libFuzzer keeps the input and the log says which property did not hold.
#include <cstdio>
#include <cstdlib>

inline void Require(bool ok, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: the property checked at %s:%d does not hold\n", file, line);
  std::abort();
}
