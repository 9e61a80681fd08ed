#include "basicstat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>

#include "LargeArrays.h"
#include "StatLib.h"
#include "moments.h"
#include "SysUtils.h"
#include "reportfigures.h"

namespace {

using Real = long double;

// d2(n) for n = 2..25 (index n - 2): expected range of n standard normal values, as printed in
// the control-chart tables (ASTM STP 15D; Montgomery, Introduction to Statistical Quality
// Control, appendix VI), rounded to 3 decimals.
constexpr double kD2[] = {1.128, 1.693, 2.059, 2.326, 2.534, 2.704, 2.847, 2.970,
                          3.078, 3.173, 3.258, 3.336, 3.407, 3.472, 3.532, 3.588,
                          3.640, 3.689, 3.735, 3.778, 3.819, 3.858, 3.895, 3.931};

// Values closer than this count as the same value for the mode.
constexpr double kModeTolerance = 1e-16;

// Value at the 1-based position p of the sorted data, interpolated linearly towards the next
// element when p is fractional and that element exists; missing when floor(p) is outside 1..N.
double OrderStatistic(const TDataVector &s, double p) {
  const double fl = std::floor(p);
  const long n = static_cast<long>(s.size());
  if (fl < 1 || fl > n) return MissingValue;
  const long i = static_cast<long>(fl) - 1;
  Real v = s[i];
  if (i + 1 < n) v += static_cast<Real>(p - fl) * (static_cast<Real>(s[i + 1]) - s[i]);
  return static_cast<double>(v);
}

// Class counts: a value belongs to class k (1-based) when e[k-1] <= x < e[k], the inner edges
// e[1..Bins-1] being accumulated from Min by repeated addition of the width in Double arithmetic
// (so a value on an inner edge falls in the class above it), and the last class takes everything
// from its lower edge up. The class is first guessed from (x - Min)/width and then moved to the
// accumulated edges, which differ from Min + k width by a few units of the last place.
void CountClasses(const TDataVector &x, TBasicStat &st) {
  const int bins = st.Bins;
  std::vector<double> edge(bins + 1);  // edge[k] = upper edge of class k, k = 1..bins-1
  double e = st.Min;
  for (int k = 1; k < bins; ++k) {
    e = e + st.BinWidth;
    edge[k] = e;
  }
  st.HistCounts.assign(bins, 0);
  for (double v : x) {
    int k;
    if (st.BinWidth > 0) {
      const double g = std::floor((v - st.Min) / st.BinWidth);
      k = g < 0 ? 1 : g >= bins ? bins : static_cast<int>(g) + 1;
    } else {
      k = bins;
    }
    while (k > 1 && edge[k - 1] > v) --k;
    while (k < bins && edge[k] <= v) ++k;
    ++st.HistCounts[k - 1];
  }
  int best = 0;
  for (int k = 1; k < bins; ++k)
    if (st.HistCounts[k] > st.HistCounts[best]) best = k;
  if (st.HistCounts[best] > 1) {
    st.HistMode = st.Min + best * st.BinWidth + st.BinWidth / 2;
    st.HistModeCount = st.HistCounts[best];
  }
}

// Ascending sorts of Doubles over the order-preserving 64-bit keys (sign bit flipped for positive
// values, all bits for negative ones). The plain sort distributes by the leading bits and sorts
// the buckets in the cache (PlainRadixSort); with positions (order given: the data positions in
// the sorted order, ties in data order) an LSD radix sort of eight stable passes of 8 bits (256
// buckets keep the scatter within the first-level cache), a pass skipped when all keys share its
// digit. Short columns use std::sort.
uint64_t SortKey(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return (u >> 63) ? ~u : u ^ 0x8000000000000000ULL;
}

double KeyValue(uint64_t k) {
  const uint64_t u = (k >> 63) ? k ^ 0x8000000000000000ULL : ~k;
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Keys held in the storage of a Double array (the output of the plain sort), moved as bits.
inline void PutKey(double *p, uint64_t k) { std::memcpy(p, &k, sizeof k); }
inline uint64_t GetKey(const double *p) {
  uint64_t k;
  std::memcpy(&k, p, sizeof k);
  return k;
}

// LSD radix sort of the keys a[0..n) (in the storage of Doubles) over the bits below `bits`,
// 8 bits a pass through tmp, digits that every key shares skipped; the result ends in a. For the
// buckets of the first pass below, which are small enough to stay in the cache.
void SortBucket(double *a, size_t n, int bits, uint64_t *tmp) {
  if (n < 2) return;
  if (n <= 48) {
    for (size_t i = 1; i < n; ++i) {
      const uint64_t k = GetKey(a + i);
      size_t j = i;
      for (; j > 0 && GetKey(a + j - 1) > k; --j) PutKey(a + j, GetKey(a + j - 1));
      PutKey(a + j, k);
    }
    return;
  }
  const uint64_t first = GetKey(a);
  uint64_t varying = 0;
  for (size_t i = 1; i < n; ++i) varying |= GetKey(a + i) ^ first;
  if (bits < 64) varying &= (uint64_t{1} << bits) - 1;
  bool inTmp = false;  // where the keys are now
  size_t count[256];
  for (int shift = 0; shift < bits && (varying >> shift) != 0; shift += 8) {
    if (((varying >> shift) & 0xFF) == 0) continue;
    std::memset(count, 0, sizeof count);
    if (inTmp) {
      for (size_t i = 0; i < n; ++i) ++count[(tmp[i] >> shift) & 0xFF];
    } else {
      for (size_t i = 0; i < n; ++i) ++count[(GetKey(a + i) >> shift) & 0xFF];
    }
    size_t pos = 0;
    for (size_t &c : count) {
      const size_t t = c;
      c = pos;
      pos += t;
    }
    if (inTmp) {
      for (size_t i = 0; i < n; ++i) PutKey(a + count[(tmp[i] >> shift) & 0xFF]++, tmp[i]);
    } else {
      for (size_t i = 0; i < n; ++i) {
        const uint64_t k = GetKey(a + i);
        tmp[count[(k >> shift) & 0xFF]++] = k;
      }
    }
    inTmp = !inTmp;
  }
  if (inTmp)
    for (size_t i = 0; i < n; ++i) PutKey(a + i, tmp[i]);
}

// Ascending sort of Doubles into sorted: one pass distributes the order-preserving keys by the
// 11 highest bits in which the data differ (found from the smallest and largest key) straight
// into the output, then each of those 2048 buckets, small enough for the cache at any length of
// the data, is sorted by SortBucket; the keys become Doubles again in place. Only the output is
// written at full length, once by the distribution and once by the conversion.
void PlainRadixSort(const TDataVector &x, TDataVector &sorted) {
  const size_t n = x.size();
  ResizeLarge(sorted, n);
  uint64_t lo = UINT64_MAX, hi = 0;
  for (double v : x) {
    const uint64_t k = SortKey(v);
    lo = std::min(lo, k);
    hi = std::max(hi, k);
  }
  if (lo == hi) {
    std::fill(sorted.begin(), sorted.end(), KeyValue(lo));
    return;
  }
  const int top = 64 - __builtin_clzll(lo ^ hi);  // bits at and above `top` are common to all keys
  constexpr int kDigit = 11;
  const int shift = std::max(0, top - kDigit);
  std::vector<size_t> start((size_t{1} << kDigit) + 1, 0);
  const uint64_t mask = (uint64_t{1} << kDigit) - 1;
  for (double v : x) ++start[((SortKey(v) >> shift) & mask) + 1];
  size_t largest = 0;
  for (size_t b = 1; b < start.size(); ++b) {
    largest = std::max(largest, start[b]);
    start[b] += start[b - 1];
  }
  std::vector<size_t> next(start.begin(), start.end() - 1);
  double *out = sorted.data();
  for (double v : x) {
    const uint64_t k = SortKey(v);
    PutKey(out + next[(k >> shift) & mask]++, k);
  }
  std::unique_ptr<uint64_t[]> tmp(new uint64_t[std::max<size_t>(largest, 1)]);
  for (size_t b = 0; b + 1 < start.size(); ++b) SortBucket(out + start[b], start[b + 1] - start[b], shift, tmp.get());
  for (size_t i = 0; i < n; ++i) out[i] = KeyValue(GetKey(out + i));
}

void RadixSort(const TDataVector &x, TDataVector &sorted, std::vector<uint32_t> *order) {
  if (!order && x.size() >= 4096) {
    PlainRadixSort(x, sorted);
    return;
  }
  const size_t n = x.size();
  if (n < 4096) {
    if (order) {
      order->resize(n);
      std::iota(order->begin(), order->end(), 0u);
      std::stable_sort(order->begin(), order->end(), [&x](uint32_t a, uint32_t b) { return x[a] < x[b]; });
      sorted.resize(n);
      for (size_t i = 0; i < n; ++i) sorted[i] = x[(*order)[i]];
    } else {
      sorted = x;
      std::sort(sorted.begin(), sorted.end());
    }
    return;
  }
  // Work buffers are left uninitialised: every element is written before it is read.
  std::unique_ptr<uint64_t[]> keyBuf(new uint64_t[n]), keyTmpBuf(new uint64_t[n]);
  uint64_t *keys = keyBuf.get(), *keysTmp = keyTmpBuf.get();
  std::unique_ptr<uint32_t[]> idxBuf, idxTmpBuf;
  uint32_t *idx = nullptr, *idxTmp = nullptr;
  if (order) {
    idxBuf.reset(new uint32_t[n]);
    idxTmpBuf.reset(new uint32_t[n]);
    idx = idxBuf.get();
    idxTmp = idxTmpBuf.get();
    std::iota(idx, idx + n, 0u);
  }
  constexpr int kBits = 8, kPasses = 8, kBuckets = 1 << kBits;
  constexpr uint64_t kMask = kBuckets - 1;
  std::vector<size_t> count(kPasses * kBuckets, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t k = SortKey(x[i]);
    keys[i] = k;
    for (int d = 0; d < kPasses; ++d) ++count[d * kBuckets + ((k >> (kBits * d)) & kMask)];
  }
  for (int d = 0; d < kPasses; ++d) {
    size_t *c = &count[d * kBuckets];
    const int shift = kBits * d;
    if (c[(keys[0] >> shift) & kMask] == n) continue;  // one digit value: nothing moves
    size_t pos = 0;
    for (int b = 0; b < kBuckets; ++b) {
      const size_t t = c[b];
      c[b] = pos;
      pos += t;
    }
    for (size_t i = 0; i < n; ++i) {
      const size_t to = c[(keys[i] >> shift) & kMask]++;
      keysTmp[to] = keys[i];
      if (order) idxTmp[to] = idx[i];
    }
    std::swap(keys, keysTmp);
    if (order) std::swap(idx, idxTmp);
  }
  sorted.clear();
  sorted.reserve(n);
  for (size_t i = 0; i < n; ++i) sorted.push_back(KeyValue(keys[i]));
  if (order) order->assign(idx, idx + n);
}

// Modes: take the first value v not yet grouped (in data order), group every value within 1e-16
// of v, and record [count, v] when the group has two or more members. When no two distinct values
// lie within 1e-16 of each other, the groups are the runs of equal values of the sorted data and
// each is recorded at its first position in the data (found through a hash table of the repeated
// values, or from a stable sort of positions when there are very many of them). Otherwise
// (distinct values closer than 1e-16, which only tiny magnitudes allow) each ungrouped value
// widens its group from its own sorted position, which follows the data order exactly.
void FindModes(const TDataVector &x, const TDataVector &sorted, TBasicStat &st) {
  const size_t n = x.size();
  bool repeats = false, close = false;
  for (size_t i = 1; i < n; ++i) {
    const double d = sorted[i] - sorted[i - 1];
    if (d <= kModeTolerance) {
      repeats = true;
      if (d > 0) close = true;
    }
  }
  if (!repeats) return;

  struct Group {
    uint32_t first;
    int count;
  };
  std::vector<Group> groups;
  if (!close) {
    // Runs of equal values (-0 and +0 are one value) in the sorted data.
    TDataVector runValue;
    std::vector<int> runCount;
    for (size_t a = 0; a < n;) {
      size_t b = a + 1;
      while (b < n && sorted[b] == sorted[a]) ++b;
      if (b - a >= 2) {
        runValue.push_back(sorted[a]);
        runCount.push_back(static_cast<int>(b - a));
      }
      a = b;
    }
    std::vector<uint32_t> first(runValue.size(), UINT32_MAX);
    if (runValue.size() <= 65536) {
      // Few repeated values: a small open-addressing table from a value's bits (-0 taken as +0)
      // to its run; the scan stops once every run has met its first position.
      int bits = 1;
      while ((size_t{1} << bits) < 2 * runValue.size()) ++bits;
      const size_t mask = (size_t{1} << bits) - 1;
      auto slotOf = [bits](double v) {
        uint64_t u = 0;
        if (v != 0) std::memcpy(&u, &v, sizeof u);
        return static_cast<size_t>((u * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
      };
      // A slot holds the value next to its run (run + 1; 0 marks a free slot, so the table
      // starts zeroed), and a probe reads one place of memory.
      struct Slot {
        double value;
        uint32_t run;
      };
      std::vector<Slot> table(mask + 1);
      for (size_t r = 0; r < runValue.size(); ++r) {
        size_t h = slotOf(runValue[r]);
        while (table[h].run != 0) h = (h + 1) & mask;
        table[h] = {runValue[r], static_cast<uint32_t>(r + 1)};
      }
      size_t remaining = runValue.size();
      for (size_t p = 0; p < n && remaining > 0; ++p) {
        for (size_t h = slotOf(x[p]); table[h].run != 0; h = (h + 1) & mask) {
          if (table[h].value == x[p]) {
            uint32_t &f = first[table[h].run - 1];
            if (f == UINT32_MAX) {
              f = static_cast<uint32_t>(p);
              --remaining;
            }
            break;
          }
        }
      }
    } else {
      // Many: a stable sort of the positions by value puts each run's positions in data order.
      TDataVector s;
      std::vector<uint32_t> order;
      RadixSort(x, s, &order);
      size_t r = 0;
      for (size_t a = 0; a < n;) {
        size_t b = a + 1;
        uint32_t f = order[a];
        while (b < n && s[b] == s[a]) f = std::min(f, order[b++]);
        if (b - a >= 2) first[r++] = f;
        a = b;
      }
    }
    // Into data order: the first positions are distinct, so sorting the groups by them is enough.
    for (size_t r = 0; r < runValue.size(); ++r)
      if (first[r] < n) groups.push_back({first[r], runCount[r]});
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.first < b.first; });
  } else {
    TDataVector s;
    std::vector<uint32_t> order;  // data positions in ascending order of value, ties in data order
    RadixSort(x, s, &order);
    std::vector<uint32_t> rank(n);
    for (size_t r = 0; r < n; ++r) rank[order[r]] = static_cast<uint32_t>(r);
    std::vector<uint8_t> grouped(n, 0);  // by sorted position
    for (size_t p = 0; p < n; ++p) {
      const size_t r = rank[p];
      if (grouped[r]) continue;
      const double v = x[p];
      size_t lo = r, hi = r + 1;
      while (lo > 0 && std::fabs(s[lo - 1] - v) <= kModeTolerance) --lo;
      while (hi < n && std::fabs(s[hi] - v) <= kModeTolerance) ++hi;
      int count = 0;
      for (size_t i = lo; i < hi; ++i)
        if (!grouped[i]) {
          grouped[i] = 1;
          ++count;
        }
      if (count >= 2) groups.push_back({static_cast<uint32_t>(p), count});
    }
  }
  for (const Group &g : groups) {
    st.ModeTable.push_back({static_cast<double>(g.count), x[g.first]});
    if (st.ModeCount == MissingInt || g.count > st.ModeCount) st.ModeCount = g.count;
  }
  for (const TDataVector &row : st.ModeTable)
    if (static_cast<int>(row[0]) == st.ModeCount) st.Mode.push_back(row[1]);
}

// "%4.4f", or four significant digits for a figure below its resolution.
// "%4.4f", with no more decimals than the 15 significant digits a Double carries (a sum of
// squares near 2e13 reads "19999997150623.3", not "19999997150623.2812").
std::string F44(double v) {
  const double a = std::fabs(v);
  const int wholeDigits = std::isfinite(a) && a >= 1 && !IsMissing(v) ? static_cast<int>(std::floor(std::log10(a))) + 1 : 0;
  return ReportFigure(v, 4, std::clamp(15 - wholeDigits, 0, 4));
}

} // namespace

void SortAscending(const TDataVector &x, TDataVector &sorted) { RadixSort(x, sorted, nullptr); }

double AndersonDarlingA2(const TDataVector &sorted, const TCentralSums &c, long double sd) {
  if (sorted.empty() || !(sd > 0)) return MissingValue;
  const Real n = static_cast<Real>(sorted.size());
  Real sum = 0;
  Real lnLower = 0, lnUpper = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    // A repeated value has the tails of the one before it.
    if (i > 0 && sorted[i] == sorted[i - 1]) {
      const Real j = static_cast<Real>(i);
      sum += (2 * j + 1) * lnLower + (2 * (n - 1 - j) + 1) * lnUpper;
      continue;
    }
    const Real z = c.Deviation(sorted[i]) / sd;
    if (std::fabs(z) < 5) {
      // Within 5 standard deviations both tails exceed 2.8e-7: the Double erfc (1e-16 relative)
      // is as accurate as the digits A^2 keeps after its cancellation and far cheaper, which
      // matters because every value of a long column passes here.
      const double t = 0.5 * std::erfc(std::fabs(static_cast<double>(z)) * 0.70710678118654752440);
      const double lnSmall = std::log(t), lnBig = std::log1p(-t);
      lnLower = z > 0 ? lnBig : lnSmall;
      lnUpper = z > 0 ? lnSmall : lnBig;
    } else {
      NormalLogTails(z, lnLower, lnUpper);
    }
    const Real j = static_cast<Real>(i);
    sum += (2 * j + 1) * lnLower + (2 * (n - 1 - j) + 1) * lnUpper;
  }
  return static_cast<double>(-n - sum / n);
}

double D2Constant(int n) {
  if (n < 2) return MissingValue;
  if (n <= 25) return kD2[n - 2];
  return NormalRangeMean(n);
}

double AndersonDarlingPValue(long double a) {
  if (std::isnan(a) || IsMissing(static_cast<double>(a))) return MissingValue;
  Real p;
  if (a >= 13)
    return MissingValue;
  else if (a >= 0.6L)
    p = std::exp(1.2937L - 5.709L * a + 0.0186L * a * a);
  else if (a >= 0.34L)
    p = std::exp(0.9177L - 4.279L * a - 1.38L * a * a);
  else if (a >= 0.2L)
    p = 1 - std::exp(-8.318L + 42.796L * a - 59.938L * a * a);
  else
    p = 1 - std::exp(-13.436L + 101.14L * a - 223.73L * a * a);
  return static_cast<double>(p);
}

void ComputeBasicStat(const TDataVector &Data, TBasicStat &Stat) {
  Stat = TBasicStat();
  const size_t count = Data.size();
  const int N = static_cast<int>(count);
  const Real n = static_cast<Real>(count);
  Stat.N = N;

  // 1. One pass: sums, first extremes, successive differences.
  Real sum = 0, sumSq = 0, succ = 0;
  double mn = 0, mx = 0;
  for (size_t j = 0; j < count; ++j) {
    const Real v = Data[j];
    sum += v;
    sumSq += v * v;
    if (j == 0 || Data[j] < mn) {
      mn = Data[j];
      Stat.MinIndex = static_cast<int>(j);
    }
    if (j == 0 || Data[j] > mx) {
      mx = Data[j];
      Stat.MaxIndex = static_cast<int>(j);
    }
    if (j > 0) {
      const Real d = v - Data[j - 1];
      succ += d * d;
    }
  }
  Stat.Sum = static_cast<double>(sum);
  Stat.SumSq = static_cast<double>(sumSq);
  if (N == 0) return;
  Stat.Min = mn;
  Stat.Max = mx;

  // 2. Mean and spread, from the deviations about the mean (held as shift + offset, so data with
  // a large common offset keep their digits; a one-pass sum of squares would lose them).
  const TCentralSums central = CentralSums(Data);
  const Real mean = central.Mean();
  Stat.Mean = static_cast<double>(mean);
  Real sd = 0;
  if (N > 1) {
    sd = std::sqrt(central.m2 / (n - 1));
    Stat.StdDev = static_cast<double>(sd);
    Stat.StdDevN = static_cast<double>(std::sqrt(central.m2 / n));
    Stat.SEMean = static_cast<double>(sd / std::sqrt(n));
    Stat.HalfMSSD = static_cast<double>(succ / 2 / (n - 1));
  }

  // 3. Range and R/d2.
  Stat.Range = mx - mn;
  if (N > 1) Stat.SigmaRd2 = Stat.Range / D2Constant(N);

  TDataVector s;
  RadixSort(Data, s, nullptr);

  // 4. Classes.
  if (N > 3) {
    Stat.Bins = static_cast<int>(std::floor(std::sqrt(static_cast<double>(N))));
    Stat.BinWidth = Stat.Range / Stat.Bins;
    CountClasses(Data, Stat);
  }

  // 5. Modes.
  if (N > 1) FindModes(Data, s, Stat);

  // 6. Shape statistics.
  if (N > 1 && sd > 1e-100L) {
    if (mean != 0) Stat.CV = static_cast<double>(100 * sd / mean);
    Stat.AD = AndersonDarlingA2(s, central, sd);
    Stat.ADp = AndersonDarlingPValue(Stat.AD * (1 + 0.75L / n + 2.25L / (n * n)));
    // Sums of z^3 and z^4, z = (x - mean) / StdDev.
    const Real z3 = central.m3 / (sd * sd * sd), z4 = central.m4 / (sd * sd * sd * sd);
    if (N > 2) Stat.Skewness = static_cast<double>(n * z3 / ((n - 1) * (n - 2)));
    if (N > 3)
      Stat.Kurtosis = static_cast<double>(n * (n + 1) * z4 / ((n - 1) * (n - 2) * (n - 3)) -
                                          3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
  }

  // 7. Order statistics.
  if (N >= 3) Stat.Q1 = OrderStatistic(s, (n + 1) / 4);
  Stat.Median = OrderStatistic(s, (n + 1) / 2);
  Stat.Q3 = OrderStatistic(s, 3 * (n + 1) / 4);
}

std::vector<std::string> BasicStatReport(const TBasicStat &Stat) {
  std::vector<std::string> r;
  r.push_back("Основни статистически величини за " + Stat.Name + " :");
  r.push_back(std::string(58, '-'));
  r.push_back("Брой елементи: " + vcl::Format("%4d", Stat.N));

  const std::pair<const char *, double> optional[] = {
      {"Минимум : ", Stat.Min},        {"Максимум : ", Stat.Max},
      {"Размах : ", Stat.Range},       {"Средно: ", Stat.Mean},
      {"Медиана : ", Stat.Median},     {"Първи квартил Q1 : ", Stat.Q1},
      {"Трети квартил Q3 : ", Stat.Q3},
  };
  // The extremes, the mean and the quartiles are read against each other: one resolution for all,
  // the one that tells them apart.
  const std::vector<std::string> texts = ReportFigures({Stat.Min, Stat.Max, Stat.Mean, Stat.Median, Stat.Q1, Stat.Q3}, 4, 4);
  const size_t positions[] = {0, 1, static_cast<size_t>(-1), 2, 3, 4, 5};  // Range has its own text
  for (size_t k = 0; k < std::size(optional); ++k) {
    const auto &[label, v] = optional[k];
    if (!IsMissing(v)) r.push_back(label + (positions[k] == static_cast<size_t>(-1) ? F44(v) : texts[positions[k]]));
  }

  const std::pair<const char *, double> always[] = {
      {"Сума:", Stat.Sum},
      {"Сума на квадратите:", Stat.SumSq},
      {"Стандартно отклонение s (n-1):", Stat.StdDev},
      {"Стандартно отклонение s (n):", Stat.StdDevN},
      {"Стандартно отклонение R/d2:", Stat.SigmaRd2},
      {"СKO на средното (SE Mean):", Stat.SEMean},  // Cyrillic С, Latin K and O
  };
  for (const auto &[label, v] : always) r.push_back(std::string(label) + (IsMissing(v) ? "  ***" : " " + F44(v)));
  r.push_back(IsMissing(Stat.CV) ? "Коефициент на вариация :  ***" : "Коефициент на вариация : " + vcl::Format("%4.4f", Stat.CV) + "%");

  if (Stat.Mode.empty()) {
    r.push_back("Мода : няма");
  } else {
    std::string line = "Мода : ";
    for (double v : Stat.Mode) line += F44(v) + ";";
    r.push_back(line);
  }
  if (Stat.ModeCount != MissingInt) r.push_back("Брой данни за Мода : " + vcl::Format("%4d", Stat.ModeCount));

  r.push_back(IsMissing(Stat.AD) ? "Anderson-Darling:  ***" : "Anderson-Darling: " + F44(Stat.AD));
  // Without a statistic the test did not run (fewer than two values, or no spread): that says
  // nothing about normality. A statistic whose p-value is missing lies beyond the table (A* >= 13).
  if (IsMissing(Stat.AD))
    r.push_back(std::string("Anderson-Darling P:  *** - тестът не може да бъде изчислен: ") +
                (Stat.N < 2 ? "недостатъчно данни" : "всички стойности са равни"));
  else
    r.push_back(IsMissing(Stat.ADp) ? "Anderson-Darling P:  *** - разпределението не е нормално"
                                    : "Anderson-Darling P: " + F44(Stat.ADp));
  r.push_back(IsMissing(Stat.Skewness) ? "Асиметрия (Skewness):  ***" : "Асиметрия (Skewness): " + F44(Stat.Skewness));
  r.push_back(IsMissing(Stat.Kurtosis) ? "Ексцес (Kurtosis):  ***" : "Ексцес (Kurtosis): " + F44(Stat.Kurtosis));
  return r;
}
