#pragma once
// Independent work over a large count shared among the processor's threads: body(from, to) runs
// for contiguous ranges that together cover [0, count) once each. The caller waits for all of
// them; a body touches only what belongs to its own range. Small counts run on the caller's
// thread alone.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

template <class Body> void ForEachRange(size_t count, size_t minPerThread, Body &&body) {
  const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
  const size_t threads = std::clamp<size_t>(count / std::max<size_t>(minPerThread, 1), 1, cores);
  if (threads <= 1) {
    if (count > 0) body(size_t{0}, count);
    return;
  }
  const size_t chunk = (count + threads - 1) / threads;
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) {
    const size_t from = t * chunk, to = std::min(count, from + chunk);
    if (from < to) pool.emplace_back([&body, from, to] { body(from, to); });
  }
  body(size_t{0}, std::min(count, chunk));
  for (std::thread &th : pool) th.join();
}
