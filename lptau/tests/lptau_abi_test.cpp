// The exported functions of libox_lptau.so as the workbench uses them (loaded by path, looked up
// by name), their argument checks, the incremental path, several threads at once, and what the
// library needs at load time.
#include "LptauLibrary.h"
#include "lpt_core.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <barrier>
#include <climits>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

using namespace lptautest;

namespace {

constexpr double Sentinel = -7.25;

class LptauAbi : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(lib.Loaded()) << lib.Error(); }
  LptauLibrary lib;
};

// Point i in n dimensions computed from scratch by the core, for comparison.
std::vector<double> Fresh(uint32_t i, int n) {
  uint32_t mask[lpt::MaxDims];
  lpt::FullPoint(i, n, mask);
  std::vector<double> x(n);
  for (int j = 0; j < n; ++j) x[j] = mask[j] * lpt::Scale;
  return x;
}

// Known points: the origin, 0.5 everywhere, and points 2 and 3 in the first four dimensions
// (the sequence's definition: x[i] = xor of V[k] over the set bits of i, V[0] = 1/2, V[1] = 1/4 or
// 3/4 alternately in dimensions 1-4).
TEST_F(LptauAbi, KnownPoints) {
  const struct {
    int32_t index, dims;
    std::vector<double> expected;
  } cases[] = {
      {0, 5, {0, 0, 0, 0, 0}},
      {1, 51, std::vector<double>(51, 0.5)},
      {1, 4, {0.5, 0.5, 0.5, 0.5}},
      {2, 4, {0.25, 0.75, 0.25, 0.75}},
      {3, 4, {0.75, 0.25, 0.75, 0.25}},
  };
  for (const auto &c : cases) {
    std::vector<double> x(c.dims, Sentinel);
    ASSERT_EQ(lib.lptau(c.index, c.dims, x.data()), 0) << "index " << c.index;
    for (int j = 0; j < c.dims; ++j) EXPECT_EQ(x[j], c.expected[j]) << "index " << c.index << " dim " << j + 1;
  }
}

// Out-of-range arguments: result 1, nothing written, and (below) the state kept.
TEST_F(LptauAbi, OutOfRangeArgumentsWriteNothing) {
  const struct {
    int32_t index, dims;
  } cases[] = {{1073741824, 2}, {INT32_MAX, 3}, {-1, 3}, {INT32_MIN, 1}, {5, 52}, {5, 0}, {5, -1}, {0, INT32_MAX}};
  for (const auto &c : cases) {
    std::vector<double> x(64, Sentinel);
    EXPECT_EQ(lib.lptau(c.index, c.dims, x.data()), 1) << c.index << ", " << c.dims;
    for (double v : x) ASSERT_EQ(v, Sentinel) << c.index << ", " << c.dims;
  }
  EXPECT_EQ(lib.lptau(1, 3, nullptr), 1);
  std::vector<double> x(51, Sentinel);
  EXPECT_EQ(lib.lptau(1073741823, 51, x.data()), 0) << "the last index is valid";
}

// White-box, on the core's state record: a refused call leaves the state, so the next index of
// the earlier sequence still takes the incremental step (seen by poisoning the kept point, which
// only the incremental step carries into the result); a larger dimension count, or an index that
// does not follow, takes the full computation.
TEST(LptauState, IncrementalStepSurvivesRefusedCalls) {
  const uint32_t poison = 0x155u;
  std::vector<double> x(51);
  lpt::TSequenceState s;
  for (int32_t i = 1; i <= 5; ++i) ASSERT_EQ(lpt::Point(s, i, 3, x.data()), 0);
  EXPECT_EQ(lpt::Point(s, 1073741824, 2, x.data()), 1);
  EXPECT_EQ(lpt::Point(s, 5, 52, x.data()), 1);
  EXPECT_EQ(s.PrevNum, 5);
  EXPECT_EQ(s.PrevDim, 3);

  const struct {
    int32_t index, dims;
    bool incremental;
  } steps[] = {{6, 3, true}, {7, 2, true}, {8, 3, false}, {10, 3, false}, {11, 1, true}, {0, 1, false}, {1, 1, true}};
  for (const auto &st : steps) {
    lpt::FullPoint(static_cast<uint32_t>(s.PrevNum), s.PrevDim, s.MaskVect);
    for (uint32_t &m : s.MaskVect) m ^= poison;
    ASSERT_EQ(lpt::Point(s, st.index, st.dims, x.data()), 0);
    const std::vector<double> fresh = Fresh(st.index, st.dims);
    for (int j = 0; j < st.dims; ++j) {
      const double expected = st.incremental ? (static_cast<uint32_t>(Fixed(fresh[j])) ^ poison) * lpt::Scale : fresh[j];
      EXPECT_EQ(x[j], expected) << "index " << st.index << " dims " << st.dims;
    }
  }
}

// Consecutive indices with shrinking and growing dimension counts give the points computed from
// scratch.
TEST_F(LptauAbi, ConsecutiveCallsEqualFreshPoints) {
  std::vector<double> x(51);
  int mismatches = 0;
  for (int32_t i = 1; i <= 70000; ++i) {
    const int n = 51 - (i % 37); // down by one each call, back up every 37th
    ASSERT_EQ(lib.lptau(i, n, x.data()), 0);
    const std::vector<double> fresh = Fresh(i, n);
    for (int j = 0; j < n; ++j)
      if (x[j] != fresh[j]) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

// Several threads drawing consecutive points at the same time each get their own sequence.
TEST_F(LptauAbi, ThreadsKeepTheirOwnSequence) {
  constexpr int Threads = 8;
  constexpr int32_t Points = 40000;
  std::barrier start(Threads);
  std::vector<int> mismatches(Threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < Threads; ++t) {
    pool.emplace_back([&, t] {
      const int n = 51 - 6 * t;
      std::vector<double> x(n);
      start.arrive_and_wait();
      for (int32_t i = 1; i <= Points; ++i) {
        if (lib.lptau(i, n, x.data()) != 0) {
          ++mismatches[t];
          continue;
        }
        uint32_t mask[lpt::MaxDims];
        lpt::FullPoint(i, n, mask);
        for (int j = 0; j < n; ++j)
          if (x[j] != mask[j] * lpt::Scale) ++mismatches[t];
      }
    });
  }
  for (auto &th : pool) th.join();
  for (int t = 0; t < Threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST_F(LptauAbi, MainWritesPointsOneToN) {
  std::vector<double> out(6, Sentinel);
  lib.lptau_main(3, 2, out.data());
  const std::vector<double> expected = {0.5, 0.5, 0.25, 0.75, 0.75, 0.25};
  EXPECT_EQ(out, expected);

  constexpr int N = 5000, n = 51;
  std::vector<double> many(static_cast<size_t>(N) * n + 1, Sentinel);
  lib.lptau_main(N, n, many.data());
  EXPECT_EQ(many.back(), Sentinel) << "wrote past N x n values";
  std::vector<double> x(n);
  for (int32_t p = 1; p <= N; ++p) {
    ASSERT_EQ(lib.lptau(p, n, x.data()), 0);
    for (int j = 0; j < n; ++j) ASSERT_EQ(many[static_cast<size_t>(p - 1) * n + j], x[j]) << "point " << p;
  }
}

// Arguments outside the ranges: nothing is written (no uninitialised or partial point).
TEST_F(LptauAbi, MainRefusesArgumentsOutOfRange) {
  const struct {
    int32_t count, dims;
  } cases[] = {{0, 3}, {-1, 3}, {INT32_MIN, 3}, {1073741824, 1}, {3, 0}, {3, -2}, {3, 52}, {2, INT32_MAX}};
  for (const auto &c : cases) {
    std::vector<double> out(256, Sentinel);
    lib.lptau_main(c.count, c.dims, out.data());
    for (double v : out) ASSERT_EQ(v, Sentinel) << c.count << ", " << c.dims;
  }
  lib.lptau_main(3, 2, nullptr); // must not crash
}

// The library needs nothing but the C/C++ run-time (and the sanitiser run-times in the checked
// build): the DT_NEEDED entries of its dynamic section.
TEST(LptauLinkage, NeedsOnlyTheRunTime) {
  std::ifstream in(OX_LPTAU_PATH, std::ios::binary);
  ASSERT_TRUE(in) << OX_LPTAU_PATH;
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  ASSERT_EQ(std::memcmp(eh.e_ident, ELFMAG, SELFMAG), 0);
  ASSERT_EQ(eh.e_ident[EI_CLASS], ELFCLASS64);
  auto section = [&](int i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, file.data() + eh.e_shoff + static_cast<size_t>(i) * eh.e_shentsize, sizeof sh);
    return sh;
  };
  std::set<std::string> needed;
  for (int i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr strtab = section(static_cast<int>(sh.sh_link));
    for (size_t off = 0; off + sizeof(Elf64_Dyn) <= sh.sh_size; off += sizeof(Elf64_Dyn)) {
      Elf64_Dyn dyn;
      std::memcpy(&dyn, file.data() + sh.sh_offset + off, sizeof dyn);
      if (dyn.d_tag == DT_NEEDED) needed.insert(file.data() + strtab.sh_offset + dyn.d_un.d_val);
    }
  }
  const std::vector<std::string> allowed = {"libc.so", "libm.so", "libstdc++.so", "libgcc_s.so",
                                            "ld-linux", "libasan.so", "libubsan.so"};
  for (const std::string &lib : needed) {
    bool ok = false;
    for (const std::string &a : allowed) ok = ok || lib.rfind(a, 0) == 0;
    EXPECT_TRUE(ok) << "libox_lptau.so needs " << lib;
  }
}

} // namespace
