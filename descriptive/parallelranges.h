#pragma once
// Independent work over a large count in contiguous ranges: body(from, to) runs for ranges that
// together cover [0, count) once each, in order, on the caller's thread (the workbench starts no
// threads of its own).

#include <algorithm>
#include <cstddef>

template <class Body> void ForEachRange(size_t count, size_t minPerRange, Body &&body) {
  const size_t chunk = std::max<size_t>(minPerRange, 1);
  for (size_t from = 0; from < count; from += chunk) body(from, std::min(count, from + chunk));
}
