#include "anova.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#endif

namespace {

// Interaction tables larger than this (levels x levels x pairs) are refused.
constexpr size_t kMaxCubeEntries = size_t{1} << 24;

// The code page 1251 byte of a Unicode code point above 0x7F ('?' when the code page has none).
// Level names are ordered by their code page 1251 bytes, as they are stored in documents.
unsigned char Cp1251Byte(uint32_t cp) {
  if (cp >= 0x410 && cp <= 0x44F) return static_cast<unsigned char>(0xC0 + (cp - 0x410));
  static const uint16_t kHigh[64] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
      0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
      0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
      0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
      0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  for (int i = 0; i < 64; ++i)
    if (kHigh[i] == cp && cp != 0) return static_cast<unsigned char>(0x80 + i);
  return '?';
}

// The text as code page 1251 bytes (a malformed UTF-8 byte counts as '?').
std::string Cp1251Key(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
    uint32_t cp = len == 4 ? c & 0x07u : len == 3 ? c & 0x0Fu : c & 0x1Fu;
    bool ok = len > 1 && i + static_cast<size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0u) != 0x80u) ok = false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    out += ok ? static_cast<char>(Cp1251Byte(cp)) : '?';
    i += ok ? static_cast<size_t>(len) : 1;
  }
  return out;
}

// Collects the diagnostic lines; the most severe status of the raised conditions wins.
struct MessageLog {
  std::string text;
  int32_t status = 0;
  void Raise(const std::string &line, int32_t s) {
    text += line + "\n";
    status = std::min(status, s);
  }
};

// The mean of y, with one correction pass (so the mean of offset data keeps its digits).
long double GrandMean(const TDataVector &y) {
  const long double n = static_cast<long double>(y.size());
  long double s = 0;
  for (double v : y) s += v;
  long double mean = s / n, c = 0;
  for (double v : y) c += v - mean;
  return mean + c / n;
}

std::string PairLabel(size_t i, size_t j) {
  return " x" + std::to_string(i + 1) + " <-> x" + std::to_string(j + 1);
}

// Resizes a result array to `size`, keeping the values it came in with.
template <class V>
void KeepAndResize(V &v, size_t size) {
  v.resize(size);
}

} // namespace

// The level coder is a member of TLevelCodingBuilder::Coder, which has linkage (its class is
// declared in the header): the type of such a member must not be one of the anonymous namespace,
// which differs in every translation unit, so the coder has a named namespace.
namespace anova_coding {

// Numbers the distinct texts in the order of their first occurrence. A text of up to 15 bytes
// is keyed by its bytes themselves, read as two words from the string's buffer (which holds at
// least 16 bytes, the small-string buffer or an allocation of capacity + 1 >= 16) with the bytes
// past its end cleared, so that finding it costs one probe of an open-addressing table and
// no string comparison. A longer text is keyed by one hash of all its bytes (8 at a time, in
// line) and its length; where a slot's key matches, the text is compared in full with the level's
// text, which the coder keeps in an arena of its own beside the table (texts of many levels lie
// close together there, not each in an allocation of its own). No text is copied but a new
// level's. The previous row's level is tried first (data often come sorted by level).
// A coder may follow another (its base), which no longer changes: a text the base has keeps the
// base's number, looked up in the base's table, and the levels new to both are numbered on from the
// base's, in this coder's table. Several coders share the levels of one base without copying them.
class LevelCoder {
public:
  // names (when given) receives each level's text; without, the coder only counts the levels (a
  // helper's coder, whose levels are named by the column's coder).
  explicit LevelCoder(TStringsVector *names) : names_(names) { slots_.assign(kFirstSlots, Slot{}); }
  LevelCoder(const LevelCoder &) = delete;  // it refers to itself (lastFrom_)
  LevelCoder &operator=(const LevelCoder &) = delete;

  // This coder, which has no levels yet, follows base, which must not change while this coder is
  // used.
  void Follow(const LevelCoder *base) {
    base_ = base;
    levels_ = base->levels_;
  }

  // The levels so far.
  size_t Levels() const { return levels_; }

  // The number of s, adding it as a new level when it has not occurred before. Finding a short
  // text met before is inlined into the caller's loop; the rest is not.
  [[gnu::always_inline]] uint32_t Code(const std::string &s) {
    if (IsLong(s)) [[unlikely]]
      return CodeLong(s);
    const Key k = ShortKey(s);
    if (last_.id != kFree && last_.key == k) return last_.id;
    if (base_) {
      if (const Slot *found = base_->FindShort(k)) {
        last_ = *found;
        lastFrom_ = base_;
        return found->id;
      }
    }
    const size_t mask = slots_.size() - 1;
    for (size_t at = Home(k) & mask;; at = (at + 1) & mask) {
      const Slot &slot = slots_[at];
      if (slot.id == kFree) [[unlikely]]
        return Add(k, s, at);
      if (slot.key == k) {
        last_ = slot;
        lastFrom_ = this;
        return slot.id;
      }
    }
  }

  // The table of many levels lies beyond the processor's nearer caches: Prefetch(s) asks the slot
  // where the search for s starts into the cache, some rows before s is coded (in the base's table
  // where this coder follows one, as most texts are found there).
  bool ManyLevels() const { return (base_ ? base_ : this)->slots_.size() >= kManySlots; }
  void Prefetch(const std::string &s) const {
    const std::vector<Slot> &table = (base_ ? base_ : this)->slots_;
    const Key k = IsLong(s) ? LongKey(s) : ShortKey(s);
    __builtin_prefetch(&table[Home(k) & (table.size() - 1)]);
  }

private:
  struct Key {
    // A short text: its bytes and its length. A long text: the hash of its bytes, the offset of
    // the level's text in the arena (not part of the key: see SameLong) and its length with
    // kLongFlag set.
    uint64_t w0, w1, size;
    bool operator==(const Key &o) const { return w0 == o.w0 && w1 == o.w1 && size == o.size; }
  };
  static constexpr uint32_t kFree = UINT32_MAX;
  // A slot of the table holds the key beside its level, so that a probe reads one place.
  struct Slot {
    Key key{0, 0, 0};
    uint32_t id = kFree;
  };
  static constexpr uint64_t kLongFlag = uint64_t{1} << 63;
  static constexpr size_t kFirstSlots = 64, kManySlots = 4096;

  // A text of 16 bytes or more, or not in its own buffer, is keyed by its hash.
  static bool IsLong(const std::string &s) { return s.size() >= 16 || s.capacity() < 15; }
  static Key ShortKey(const std::string &s) {
    uint64_t w[2];
    std::memcpy(w, s.data(), 16);
    const size_t len = s.size();
    if (len < 8) {
      w[0] &= len == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * len);
      w[1] = 0;
    } else {
      w[1] &= len == 8 ? 0 : ~uint64_t{0} >> (64 - 8 * (len - 8));
    }
    return Key{w[0], w[1], len};
  }
  static Key LongKey(const std::string &s) { return Key{HashBytes(s.data(), s.size()), 0, s.size() | kLongFlag}; }

  // Where the key's probe starts (masked): a short text's words mixed; a long text's hash as it is.
  static size_t Home(const Key &k) {
    if (k.size & kLongFlag) return static_cast<size_t>(k.w0);
    const uint64_t h = (k.w0 * 0x9E3779B97F4A7C15ULL) ^ (k.w1 * 0xC2B2AE3D27D4EB4FULL) ^ k.size;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  // The first min(n, 8) bytes at p as a word, the others zero.
  static uint64_t Word(const char *p, size_t n) {
    uint64_t w = 0;
    std::memcpy(&w, p, n < 8 ? n : 8);
    return w;
  }
  // The halves of the 128-bit product of a and b added.
  static uint64_t Mix(uint64_t a, uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
  }
  // The hash of n bytes: each pair of 8-byte words mixed by one multiplication with its place (the
  // pairs independently of each other, so that their multiplications overlap), the sums of the
  // pairs added. A text of 16 to 32 bytes (most level names) is its first and its last 16 bytes,
  // overlapping; a longer one the pairs from its start and its last 16 bytes.
  static uint64_t HashBytes(const char *p, size_t n) {
    constexpr uint64_t k0 = 0xA0761D6478BD642FULL, k1 = 0xE7037ED1A0B428DBULL, k2 = 0x8EBC6AF09C88C6E3ULL,
                       k3 = 0x589965CC75374CC3ULL;
    if (n < 16) return Mix(Word(p, n) ^ k0, (n < 8 ? 0 : Word(p + n - 8, 8)) ^ (k1 + n));
    uint64_t h = Mix(Word(p, 8) ^ k0, Word(p + 8, 8) ^ (k1 + n)) + Mix(Word(p + n - 16, 8) ^ k2, Word(p + n - 8, 8) ^ k3);
    for (size_t i = 16; i + 16 < n; i += 16) h += Mix(Word(p + i, 8) ^ (k0 + i), Word(p + i + 8, 8) ^ k2);
    return h;
  }
  // The n bytes at a and at b are the same.
  static bool SameBytes(const char *a, const char *b, size_t n) {
    if (n < 16) return std::memcmp(a, b, n) == 0;
    uint64_t differ = (Word(a, 8) ^ Word(b, 8)) | (Word(a + 8, 8) ^ Word(b + 8, 8)) |
                      (Word(a + n - 16, 8) ^ Word(b + n - 16, 8)) | (Word(a + n - 8, 8) ^ Word(b + n - 8, 8));
    for (size_t i = 16; differ == 0 && i + 16 < n; i += 16)
      differ = (Word(a + i, 8) ^ Word(b + i, 8)) | (Word(a + i + 8, 8) ^ Word(b + i + 8, 8));
    return differ == 0;
  }
  // The slot (of this coder's table) holds the long text s, whose key is k.
  bool SameLong(const Slot &slot, const Key &k, const std::string &s) const {
    return slot.key.w0 == k.w0 && slot.key.size == k.size && SameBytes(arena_.data() + slot.key.w1, s.data(), s.size());
  }

  // The slot of the short text keyed k in this coder's own table; null when it has none.
  const Slot *FindShort(const Key &k) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = Home(k) & mask;; at = (at + 1) & mask) {
      const Slot &slot = slots_[at];
      if (slot.id == kFree) return nullptr;
      if (slot.key == k) return &slot;
    }
  }
  // The slot of the long text s keyed k in this coder's own table; null when it has none.
  const Slot *FindLong(const Key &k, const std::string &s) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = Home(k) & mask;; at = (at + 1) & mask) {
      const Slot &slot = slots_[at];
      if (slot.id == kFree) return nullptr;
      if (SameLong(slot, k, s)) return &slot;
    }
  }

  // A text of 16 bytes or more (or not in its own buffer).
  [[gnu::noinline]] uint32_t CodeLong(const std::string &s) {
    const Key k = LongKey(s);
    if (last_.id != kFree && lastFrom_->SameLong(last_, k, s)) return last_.id;
    if (base_) {
      if (const Slot *found = base_->FindLong(k, s)) {
        last_ = *found;
        lastFrom_ = base_;
        return found->id;
      }
    }
    const size_t mask = slots_.size() - 1;
    for (size_t at = Home(k) & mask;; at = (at + 1) & mask) {
      const Slot &slot = slots_[at];
      if (slot.id == kFree) [[unlikely]]
        return Add(k, s, at);
      if (SameLong(slot, k, s)) {
        last_ = slot;
        lastFrom_ = this;
        return slot.id;
      }
    }
  }

  // s as a new level in the free slot `at` (a long text's bytes go to the arena too).
  [[gnu::noinline]] uint32_t Add(Key k, const std::string &s, size_t at) {
    const uint32_t added = static_cast<uint32_t>(levels_++);
    if (names_) names_->push_back(s);
    if (k.size & kLongFlag) {
      k.w1 = arena_.size();
      arena_.append(s);
    }
    slots_[at] = last_ = Slot{k, added};
    lastFrom_ = this;
    if (2 * (levels_ - BaseLevels()) > slots_.size()) Grow();
    return added;
  }

  void Grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot &slot : old) {
      if (slot.id == kFree) continue;
      size_t at = Home(slot.key) & mask;
      while (slots_[at].id != kFree) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  // The levels of the base (numbered before this coder's own).
  size_t BaseLevels() const { return base_ ? base_->levels_ : 0; }

  TStringsVector *names_;
  const LevelCoder *base_ = nullptr;
  size_t levels_ = 0;  // the base's and this coder's own
  std::vector<Slot> slots_;
  std::string arena_;  // the texts of the long levels, one after the other
  Slot last_;  // the level found last, in the table of lastFrom_ (this coder or its base)
  const LevelCoder *lastFrom_ = this;
};

} // namespace anova_coding

struct TLevelCodingBuilder::Coder {
  explicit Coder(TStringsVector &names) : coder(&names) {}
  anova_coding::LevelCoder coder;
};

TLevelCodingBuilder::TLevelCodingBuilder(size_t rows) : coding_(std::make_shared<TLevelCoding>()) {
  coding_->code.reserve(rows);
  coder_ = std::make_unique<Coder>(coding_->names);
}

TLevelCodingBuilder::~TLevelCodingBuilder() = default;

void TLevelCodingBuilder::Add(const std::string &text) { coding_->code.push_back(coder_->coder.Code(text)); }

std::shared_ptr<const TLevelCoding> TLevelCodingBuilder::Finish() {
  std::shared_ptr<const TLevelCoding> done = std::move(coding_);
  coding_ = std::make_shared<TLevelCoding>();
  coder_ = std::make_unique<Coder>(coding_->names);
  return done;
}

namespace {

using anova_coding::LevelCoder;

// The coding a record brings fits n observations: one code per observation (the pass checks the
// order of the codes as it reads them).
bool CodingFits(const std::shared_ptr<const TLevelCoding> &c, size_t n) {
  return c && c->code.size() == n && !c->names.empty();
}

enum class PassResult { Done, BadRow, BadCoding };

// The per-level figures of the one-way pass.
struct LevelSums {
  std::vector<double> shift;                   // the level's first observation
  std::vector<int32_t> count;
  std::vector<long double> meanDev, within;    // mean less shift; sum of squares about the mean
};

// IsMissing(x) as the top bit of three integer tests of x's bits (a NaN or an infinity: the
// exponent all ones, so that adding one to it carries into the sign place; MissingValue: the bits
// equal; OverflowValue or above: a positive x whose magnitude bits are not below OverflowValue's),
// so that a loop over a block of observations runs in vector registers.
inline uint64_t MissingBit(double x) {
  constexpr uint64_t kSign = uint64_t{1} << 63;
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const uint64_t special = (bits & 0x7FF0000000000000ULL) + 0x0010000000000000ULL;
  const uint64_t t = bits ^ std::bit_cast<uint64_t>(MissingValue);
  const uint64_t missing = ~(t | (0 - t));
  const uint64_t over = (std::bit_cast<uint64_t>(OverflowValue) - 1 - (bits & ~kSign)) & ~bits;
  return (special | missing | over) >> 63;
}

// One-way analysis of variance in one pass over the level codes and the observations, a span of
// rows at a time (a block, or with many levels as many blocks as give each level several rows). In
// a span each level's observations are summed, with their squares, as deviations from a centre:
// the level's first observation in the first span that holds it, its mean so far afterwards. Both
// sums are compensated, so their rounding does not grow with the rows. The span's mean and its sum
// of squares about it follow (S2 - S1²/nb), exact to rounding while the centre lies near the span's
// mean compared with the span's spread; a span where it does not for some level (the level's first
// observation an outlier, or a drift of the data) is taken again for all its levels about each
// level's mean in the span (the corrected two-pass scheme), so the figures keep their digits
// whatever the offset of the data.
// Each span's figures join its levels' counts, means and sums of squares by the merging formula of
// Chan, Golub & LeVeque (Algorithms for computing the sample variance, 1983), in extended precision
// once per level the span holds. The rows are read as integers (the coding made once per column):
// no text is touched, and nothing the length of the data is written. The blocks are handed over in
// row order (Block), so that the coding of texts can hand each block over as soon as its codes are
// made; the figures depend only on the rows, not on how they were handed over.
class OneWayPass {
public:
  static constexpr size_t kBlock = 2048;

  // m: the number of levels the codes may number (an upper bound when it is not known yet).
  // Room is made for the levels at once (up to kReservedLevels where m is only a bound): the pages
  // of what is not used are never touched, while growing the arrays level by level would copy
  // them again and again.
  explicit OneWayPass(uint32_t m) : m_(m) {
    const size_t room = std::min<size_t>(m, kReservedLevels);
    base_.reserve(room);
    acc_.reserve(room);
    meanDev_.reserve(room);
    within_.reserve(room);
    count_.reserve(room);
    blockCount_.reserve(room);
    present_.reserve(room + 1);
  }

  // The next block of b <= kBlock rows. BadRow for a missing observation; BadCoding for a code
  // that does not number the levels in order of first occurrence below m. The rows of the blocks
  // handed over stay where they are until Finish.
  PassResult Block(const uint32_t *code, const double *y, size_t b) {
    uint64_t missing = 0;
    for (size_t i = 0; i < b; ++i) missing |= MissingBit(y[i]);
    if (missing != 0) return PassResult::BadRow;
    if (span_.empty()) {
      // A span of rows whose sums are joined at its end: a block, or with many levels as many
      // blocks as give each level several rows, so that joining costs little against summing.
      spanLevels_ = levels_;
      spanRows_ = std::max(kBlock, kRowsPerLevel * static_cast<size_t>(levels_));
      listing_ = levels_ > kFewLevels;
      np_ = 0;
    }
    if (listing_ ? !SumRows<true>(code, y, b) : !SumRows<false>(code, y, b)) return PassResult::BadCoding;
    span_.push_back({code, y, b});
    inSpan_ += b;
    if (inSpan_ >= spanRows_) CloseSpan();
    return PassResult::Done;
  }

  // Joins the figures of the rows summed since the last span into their levels' figures.
  void CloseSpan() {
    if (span_.empty()) return;
    // With few levels it is cheaper to look at each of them after the rows.
    if (!listing_) {
      np_ = 0;
      for (uint32_t l = 0; l < spanLevels_; ++l) {
        present_[np_] = l;
        np_ += blockCount_[l] != 0;
      }
      for (uint32_t l = spanLevels_; l < levels_; ++l) present_[np_++] = l;  // new in the span
    }
    // The sums are compensated, so S2 - S1²/nb loses only what cancels: the rounding of each
    // deviation and of its square, relative to S2. While S1²/nb is at most half of S2 that is
    // within twice the rounding of the sum of squares about the span's mean; beyond it the span is
    // taken again about each level's mean in the span.
    bool again = false;
    for (size_t q = 0; q < np_; ++q) {
      const uint32_t l = present_[q];
      const Sums &a = acc_[l];
      again = again || (blockCount_[l] > 1 && a.s1 * a.s1 > 0.5 * blockCount_[l] * a.s2);
    }
    if (again) {
      // About each level's mean in the span, from the same rows.
      for (size_t q = 0; q < np_; ++q) {
        Sums &a = acc_[present_[q]];
        a.centre = static_cast<double>(a.centre + (static_cast<long double>(a.s1) - a.c1) / blockCount_[present_[q]]);
        a.s1 = a.c1 = a.s2 = a.c2 = 0.0;
      }
      Sums *acc = acc_.data();
      for (const SpanBlock &s : span_)
        for (size_t i = 0; i < s.b; ++i) acc[s.code[i]].Add(s.y[i]);
    }
    for (size_t q = 0; q < np_; ++q) {
      const uint32_t l = present_[q];
      Sums &a = acc_[l];
      const long double na = count_[l], nb = blockCount_[l];
      const long double s1 = static_cast<long double>(a.s1) - a.c1, s2 = static_cast<long double>(a.s2) - a.c2;
      const long double mean = (static_cast<long double>(a.centre) - base_[l]) + s1 / nb;
      const long double ss = s2 - s1 * s1 / nb;
      const long double delta = mean - meanDev_[l];
      within_[l] += std::max(ss, 0.0L) + delta * delta * (na * nb / (na + nb));
      meanDev_[l] += delta * (nb / (na + nb));
      count_[l] += blockCount_[l];
      // The next span's deviations are taken about the mean so far.
      a.centre = static_cast<double>(base_[l] + meanDev_[l]);
      a.s1 = a.c1 = a.s2 = a.c2 = 0.0;
      blockCount_[l] = 0;
    }
    span_.clear();
    inSpan_ = 0;
    np_ = 0;
  }

  // The block's rows summed into blockCount_ and acc_ of their levels (levels met for the first
  // time added); with list, the levels met first in the span listed in present_[np_ ..). False for
  // a code that does not number the levels in order of first occurrence below m.
  template <bool list>
  bool SumRows(const uint32_t *code, const double *y, size_t b) {
    // The arrays the rows update, as plain pointers (renewed when a level is added), so that the
    // loop keeps them in registers.
    Sums *acc = acc_.data();
    int32_t *inBlock = blockCount_.data();
    uint32_t *present = present_.data();
    size_t np = np_;
    uint32_t levels = levels_;
    for (size_t i = 0; i < b; ++i) {
      const uint32_t l = code[i];
      if (l >= levels) [[unlikely]] {
        if (l != levels || l >= m_) return false;
        AddLevel(y[i]);
        levels = levels_;
        acc = acc_.data();
        inBlock = blockCount_.data();
        present = present_.data();
      }
      if constexpr (list) {
        present[np] = l;
        np += inBlock[l]++ == 0;
      } else {
        ++inBlock[l];
      }
      acc[l].Add(y[i]);
    }
    np_ = np;
    return true;
  }

  // The figures of the m levels after the last block; BadCoding when fewer levels had rows.
  PassResult Finish(uint32_t m, LevelSums &out) {
    CloseSpan();
    if (levels_ != m) return PassResult::BadCoding;  // a name without a row
    out.shift = std::move(base_);
    out.count = std::move(count_);
    out.meanDev = std::move(meanDev_);
    out.within = std::move(within_);
    return PassResult::Done;
  }

private:
  void AddLevel(double y) {
    ++levels_;
    base_.push_back(y);
    acc_.push_back(Sums{y, 0.0, 0.0, 0.0, 0.0});
    meanDev_.push_back(0.0L);
    within_.push_back(0.0L);
    count_.push_back(0);
    blockCount_.push_back(0);
    present_.push_back(0);  // one slot a level, and one the listing writes past the last
  }

  static constexpr uint32_t kFewLevels = 64;
  static constexpr size_t kReservedLevels = size_t(1) << 14;
  // A span of rows gives each level this many rows on average (at least a block).
  static constexpr size_t kRowsPerLevel = 64;
  uint32_t m_, levels_ = 0;
  // A level's centre and, in the block, the sums of the deviations from it and of their squares,
  // each with its compensation (Kahan: the sum is s - c, to a rounding of the sum and an error of
  // the order of the rows times the squared unit roundoff).
  struct Sums {
    double centre, s1, c1, s2, c2;
    [[gnu::always_inline]] void Add(double y) {
      const double d = y - centre, dd = d * d;
      const double u1 = d - c1, t1 = s1 + u1;
      c1 = (t1 - s1) - u1;
      s1 = t1;
      const double u2 = dd - c2, t2 = s2 + u2;
      c2 = (t2 - s2) - u2;
      s2 = t2;
    }
  };
  // Per level: the first observation (base), the mean less the base and the sum of squares about
  // the mean so far; in the block: the count and the sums.
  std::vector<double> base_;
  std::vector<Sums> acc_;
  std::vector<long double> meanDev_, within_;
  std::vector<int32_t> count_, blockCount_;
  // The span: its blocks as handed over, its rows, the rows after which it is joined, the levels
  // known at its start, whether its levels are listed as the rows meet them, and the levels it
  // holds, present_[0 .. np_) (listed as met, or at its end).
  struct SpanBlock {
    const uint32_t *code;
    const double *y;
    size_t b;
  };
  std::vector<SpanBlock> span_;
  size_t inSpan_ = 0, spanRows_ = kBlock;
  uint32_t spanLevels_ = 0;
  bool listing_ = false;
  std::vector<uint32_t> present_ = std::vector<uint32_t>(1);
  size_t np_ = 0;
};

// The pass over n rows whose codes number m levels.
PassResult SumCodedRows(const uint32_t *codes, const double *ys, size_t n, uint32_t m, LevelSums &out) {
  OneWayPass pass(m);
  for (size_t i0 = 0; i0 < n; i0 += OneWayPass::kBlock) {
    const PassResult r = pass.Block(codes + i0, ys + i0, std::min(OneWayPass::kBlock, n - i0));
    if (r != PassResult::Done) return r;
  }
  return pass.Finish(m, out);
}

// Codes rows [a, b) of column 0 into code[0 .. b - a); false at an empty row. Each row's strings
// lie in an allocation of its own, and a long text's bytes in another: the strings kPrefetchRows
// rows ahead are asked into the cache while this row is coded, the bytes of a long text half as far
// ahead (whose string was asked for then), and with many levels the table's slot of the text a
// quarter as far ahead (whose bytes were asked for then).
template <bool manyLevels>
bool CodeRowsPrefetching(LevelCoder &coder, const TStringsVector *rows, uint32_t *code, size_t a, size_t b) {
  constexpr size_t kPrefetchRows = 64;
  for (size_t i = a; i < b; ++i) {
    if (i + kPrefetchRows < b) {
      __builtin_prefetch(rows[i + kPrefetchRows].data());
      const TStringsVector &ahead = rows[i + kPrefetchRows / 2];
      if (!ahead.empty() && ahead[0].size() >= 16) __builtin_prefetch(ahead[0].data());
      if constexpr (manyLevels) {
        const TStringsVector &near = rows[i + kPrefetchRows / 4];
        if (!near.empty()) coder.Prefetch(near[0]);
      }
    }
    const TStringsVector &row = rows[i];
    if (row.empty()) [[unlikely]]
      return false;
    code[i - a] = coder.Code(row[0]);
  }
  return true;
}

bool CodeRows(LevelCoder &coder, const TStringsVector *rows, uint32_t *code, size_t a, size_t b) {
  return coder.ManyLevels() ? CodeRowsPrefetching<true>(coder, rows, code, a, b)
                            : CodeRowsPrefetching<false>(coder, rows, code, a, b);
}

// The processors this process may run on.
size_t UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs job(0) .. job(jobs - 1) on the calling thread and on up to `helpers` threads started for
// them, each thread taking the next job no thread has taken; returns once every job has run. The
// calling thread waits only for the jobs that helpers which have started are running: a helper that
// starts late finds no job left and ends without calling job. An exception of a job is thrown here
// once no job is running.
void RunJobs(size_t jobs, size_t helpers, const std::function<void(size_t)> &job) {
  struct Shared {
    Shared(size_t jobs, const std::function<void(size_t)> &job)
        : jobs(jobs), job(&job), done(std::make_unique<std::atomic<bool>[]>(jobs)) {}
    // Runs the next job; false when none is left.
    bool RunNext() {
      const size_t j = next.fetch_add(1, std::memory_order_relaxed);
      if (j >= jobs) return false;
      try {
        (*job)(j);
      } catch (...) {
        std::lock_guard<std::mutex> lock(errorLock);
        if (!error) error = std::current_exception();
      }
      done[j].store(true, std::memory_order_release);
      return true;
    }
    const size_t jobs;
    const std::function<void(size_t)> *job;  // called only for a job taken before every job ended
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<size_t> next{0};
    std::mutex errorLock;
    std::exception_ptr error;
  };
  auto shared = std::make_shared<Shared>(jobs, job);
  for (size_t h = 0; h + 1 < jobs && h < helpers; ++h) {
    try {
      std::thread([shared] {
        while (shared->RunNext()) {
        }
      }).detach();
    } catch (const std::system_error &) {
      break;  // no thread to be had: the calling thread runs the jobs
    }
  }
  while (shared->RunNext()) {
  }
  for (size_t j = 0; j < jobs; ++j)
    while (!shared->done[j].load(std::memory_order_acquire)) std::this_thread::yield();
  std::lock_guard<std::mutex> lock(shared->errorLock);
  if (shared->error) std::rethrow_exception(shared->error);
}

// The coding of column 0 of a long column of level texts, made in chunks of rows on several
// threads. The calling thread codes the chunks from chunk 0 on with the column's coder up to its
// first block that brings no new level (or to the end), after which that coder no longer changes:
// the coders of the helpers, and the one the calling thread codes further rows with, follow it
// (LevelCoder::Follow), so that every thread numbers those levels as the column does without
// taking them again. Then the helpers take the chunks after it, each the first one no thread has
// taken, while the calling thread hands the first chunks' blocks to the pass; it goes on through
// the chunks in row order: one that no helper has taken it codes itself (with the column's
// numbers, the chunks before it being merged), one a helper has coded it merges, and while a
// helper is coding the one it has come to, it codes the first free chunk among the next few, if
// any (so that with few helpers it codes its share), or else that chunk again itself (a helper that
// lost its processor holds up no more than a chunk; the chunks are small for this). Each block
// goes to the pass while it is in the cache.
// A helper numbers the levels new to the first chunks in the order in which it meets them; the
// merge gives each of them that no earlier chunk held its number in the column at its first row in
// the chunk, and rewrites the chunk's codes when the helper's numbers are not the column's. As the
// chunks are merged in row order, a level gets the number the sequential coding gives it: in order
// of first occurrence. Where every level occurs in the first chunks (most columns of levels), no
// code of a helper is rewritten and each merge is a look at the chunk's count of levels.
// Starting a thread can take milliseconds on a busy or virtualised machine, as long as coding a
// million texts: the first helper starts the others before it codes, and the calling thread does
// not wait for helpers to start or end. What the helpers use is shared with them; when the calling
// thread is done with the column it takes every chunk left, so that a helper that starts late ends
// without touching the texts or the codes. Helpers are bounded by the processors the process may
// use and by the rows: none below kRowsForHelper rows (a short column is coded on the calling
// thread alone), then one, and one more per kRowsPerMoreHelpers rows (eight for a million rows where
// the processors allow: the calling thread sums every row; with many levels the coding keeps pace
// with the sums only when spread that wide).
class ChunkedColumnCoder {
public:
  static constexpr size_t kChunk = 2 * OneWayPass::kBlock;  // rows
  static constexpr size_t kRowsForHelper = 64 * OneWayPass::kBlock, kRowsPerMoreHelpers = size_t(1) << 17;

  // chunk: the rows of a chunk; helpers: the helper threads, kChosen for as many as the rows and
  // the processors call for.
  static constexpr size_t kChosen = SIZE_MAX;
  ChunkedColumnCoder(const TStringSMatrix &texts, TLevelCoding &coding, size_t chunk = kChunk, size_t helpers = kChosen)
      : shared_(std::make_shared<Shared>(texts.data(), texts.size(), chunk, helpers)), names_(&coding.names), column_(&coding.names) {
    // The first helper is started before the arrays are made, as a thread takes long to start; it
    // waits for them.
    if (shared_->helpers > 0) Shared::Start(shared_, 0);
    try {
      shared_->MakeWorkers();
      coding.code.resize(texts.size());
      shared_->code = coding.code.data();
    } catch (...) {
      shared_->TakeTheRest();
      shared_->ready.store(true, std::memory_order_release);
      shared_->ready.notify_all();
      throw;
    }
    shared_->ready.store(true, std::memory_order_release);
    shared_->ready.notify_all();
  }
  ChunkedColumnCoder(const ChunkedColumnCoder &) = delete;
  ChunkedColumnCoder &operator=(const ChunkedColumnCoder &) = delete;

  // Codes the column, calling block(codes, i0, b) for each block of up to OneWayPass::kBlock rows
  // in row order once their codes (codes[0 .. b), of rows i0 ..) are final; they stay where they
  // are while the coder lives (those of a chunk coded again in a buffer of the coder's, copied to
  // the column's codes at the end). False when a row is empty or block returned false (the codes
  // are then incomplete). An exception of a helper is
  // thrown here. No helper reads the texts or writes the codes after Run has returned or thrown.
  template <class BlockFn>
  bool Run(BlockFn &&block) {
    struct Settle {
      Shared &shared;
      ~Settle() { shared.TakeTheRest(); }
    } settle{*shared_};
    const bool done = MergeInOrder(block);
    shared_->TakeTheRest();
    for (const Stolen &t : stolen_) std::copy(t.code.begin(), t.code.end(), shared_->code + t.first);
    std::lock_guard<std::mutex> lock(shared_->errorLock);
    if (shared_->error) std::rethrow_exception(shared_->error);
    return done;
  }

private:
  enum : uint32_t { kFree, kTaken, kCoded, kCalling };
  struct Chunk {
    std::atomic<uint32_t> state{kFree};
    // Set by the thread that coded the chunk as a helper: its worker, the worker's count of levels
    // after the chunk, and whether the chunk has an empty row or the coding failed.
    uint32_t worker = 0, after = 0;
    bool emptyRow = false, failed = false;
  };
  struct Worker {
    LevelCoder coder{nullptr};
    // The column's number of each of the worker's levels after the first chunks' (toColumn[l -
    // first] for level l, kUnnumbered until the merge meets it); how many are numbered, and
    // whether each of them has the worker's number.
    std::vector<uint32_t> toColumn;
    size_t numbered = 0;
    bool identical = true;
  };
  static constexpr uint32_t kUnnumbered = UINT32_MAX;

  struct Shared {
    Shared(const TStringsVector *rows, size_t n, size_t chunk, size_t helpers)
        : rows(rows), n(n), chunk(std::max<size_t>(chunk, 1)), chunks((n + this->chunk - 1) / this->chunk),
          state(std::make_unique<Chunk[]>(chunks)),
          helpers(helpers != kChosen ? helpers
                  : n < kRowsForHelper ? 0
                                       : std::min(UsableProcessors() - 1, 1 + n / kRowsPerMoreHelpers)) {}

    // The coders of the helpers and of the calling thread (the last).
    void MakeWorkers() {
      for (size_t w = 0; w <= helpers; ++w) workers.push_back(std::make_unique<Worker>());
    }

    static void Start(const std::shared_ptr<Shared> &self, size_t w) {
      try {
        std::thread([self, w] { self->Help(self, w); }).detach();
      } catch (const std::system_error &) {
        // No thread to be had: the running ones do the work.
      }
    }

    // Helper 0 starts the others (the calling thread starts only helper 0). The helpers code once
    // the first chunks are coded (their coders follow the column's); until then they sleep, so
    // that the calling thread codes those chunks at the full speed of its processor (which may
    // share its core with a helper's).
    void Help(const std::shared_ptr<Shared> &self, size_t w) {
      ready.wait(false, std::memory_order_acquire);
      for (size_t other = 1; w == 0 && other < helpers && !stop.load(std::memory_order_relaxed); ++other)
        Start(self, other);
      if (w == 0) MapCodes();
      firstReady.wait(false, std::memory_order_acquire);
      if (stop.load(std::memory_order_relaxed)) return;
      while (CodeNextFree(w)) {
      }
    }

    // Has the pages of the codes mapped (zeroed by the system: 4 MB in two huge pages for a
    // million rows) while the calling thread codes the first chunks, whose codes it keeps apart
    // until the end, so that the calling thread does not wait for it. Where the system cannot, the first write
    // to a page maps it. Like a chunk, the mapping is taken by one thread: once the calling thread
    // is done (TakeTheRest) a late helper leaves it.
    void MapCodes() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
      uint32_t expected = kFree;
      if (!mapping.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) return;
      const uintptr_t page = 4096, from = (reinterpret_cast<uintptr_t>(code) + page - 1) & ~(page - 1),
                      to = reinterpret_cast<uintptr_t>(code + n) & ~(page - 1);
      if (from < to) madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
      mapping.store(kCoded, std::memory_order_release);
#endif
    }

    // Codes the first chunk no thread has taken with worker w's coder, if it lies below `below`;
    // false when there is none.
    bool CodeNextFree(size_t w, size_t below = SIZE_MAX) {
      below = std::min(below, chunks);
      for (;;) {
        size_t k = next.load(std::memory_order_relaxed);
        do {
          if (k >= below) return false;
        } while (!next.compare_exchange_weak(k, k + 1, std::memory_order_relaxed));
        uint32_t expected = kFree;
        if (!state[k].state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) continue;
        Chunk &c = state[k];
        Worker &worker = *workers[w];
        c.worker = static_cast<uint32_t>(w);
        try {
          c.emptyRow = !CodeRows(worker.coder, rows, code + k * chunk, k * chunk, std::min(n, (k + 1) * chunk));
        } catch (...) {
          c.failed = true;
          std::lock_guard<std::mutex> lock(errorLock);
          if (!error) error = std::current_exception();
        }
        c.after = static_cast<uint32_t>(worker.coder.Levels());
        c.state.store(kCoded, std::memory_order_release);
        return true;
      }
    }

    // Takes every chunk no thread has taken and waits for the chunks helpers are coding (and for
    // the mapping of the codes); then wakes the helpers that wait for the hand-off, if any, to end.
    void TakeTheRest() {
      stop.store(true, std::memory_order_relaxed);
      uint32_t expected = kFree;
      if (!mapping.compare_exchange_strong(expected, kCalling, std::memory_order_acquire))
        while (mapping.load(std::memory_order_acquire) == kTaken) std::this_thread::yield();
      for (size_t k = 0; k < chunks; ++k) {
        uint32_t expected = kFree;
        if (state[k].state.compare_exchange_strong(expected, kCalling, std::memory_order_acquire)) continue;
        while (state[k].state.load(std::memory_order_acquire) == kTaken) std::this_thread::yield();
      }
      if (!firstReady.exchange(true, std::memory_order_acq_rel)) firstReady.notify_all();
    }

    const TStringsVector *rows;
    size_t n, chunk;
    uint32_t *code = nullptr;
    size_t chunks;
    std::unique_ptr<Chunk[]> state;
    size_t helpers;
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<size_t> next{1};  // the chunk from which a helper looks for a free one
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> mapping{kFree};  // the mapping of the codes' pages, taken like a chunk
    std::atomic<bool> ready{false};       // workers and code made
    std::atomic<bool> firstReady{false};  // the first chunks coded: the workers follow the column
    std::mutex errorLock;
    std::exception_ptr error;
  };

  template <class BlockFn>
  bool MergeInOrder(BlockFn &block) {
    Shared &s = *shared_;
    LevelCoder *front = &column_;  // the coder of the chunks the calling thread codes in row order
    for (size_t k = 0; k < s.chunks; ++k) {
      const size_t a = k * s.chunk, b = std::min(s.n, a + s.chunk);
      Chunk &c = s.state[k];
      uint32_t expected = kFree;
      if (c.state.compare_exchange_strong(expected, kCalling, std::memory_order_acquire)) {
        if (k == 0 && s.helpers > 0) {
          if (!CodeFirstChunks(block, k)) return false;
          front = &*more_;
          continue;
        }
        for (size_t i0 = a; i0 < b; i0 += OneWayPass::kBlock) {
          const size_t i1 = std::min(b, i0 + OneWayPass::kBlock);
          if (!CodeRows(*front, s.rows, s.code + i0, i0, i1) || !block(s.code + i0, i0, i1 - i0)) return false;
        }
        continue;
      }
      // While a helper codes this chunk, the calling thread codes a free chunk that it comes to
      // soon (with few helpers it so codes its share of the column).
      while (c.state.load(std::memory_order_acquire) != kCoded && s.CodeNextFree(s.helpers, k + s.helpers + 2)) {
      }
      if (c.state.load(std::memory_order_acquire) != kCoded) {
        // No chunk near is free and the helper coding this one is behind (a helper that lost its
        // processor can keep a chunk for milliseconds): the chunk is coded again here, in the
        // column's numbers, into codes of its own, which replace the helper's once it is done.
        // The helper's levels met first in the chunk get their column numbers where the merge of
        // its later chunks meets them (the column's coder has them already).
        stolen_.push_back({a, std::vector<uint32_t>(b - a)});
        uint32_t *own = stolen_.back().code.data();
        for (size_t i0 = a; i0 < b; i0 += OneWayPass::kBlock) {
          const size_t i1 = std::min(b, i0 + OneWayPass::kBlock);
          if (!CodeRows(*front, s.rows, own + (i0 - a), i0, i1) || !block(own + (i0 - a), i0, i1 - i0)) return false;
        }
        continue;
      }
      if (c.failed || c.emptyRow) return false;
      Merge(c, a, b);
      for (size_t i0 = a; i0 < b; i0 += OneWayPass::kBlock)
        if (!block(s.code + i0, i0, std::min(OneWayPass::kBlock, b - i0))) return false;
    }
    return true;
  }

  // Codes the chunks from chunk 0 on with the column's coder, up to its first block that brings
  // no new level (or to the end), into codes kept apart until the end (the first helper has the
  // column's pages mapped meanwhile); then hands the coder to the helpers (most columns have met
  // all their levels by then), codes the rest of that chunk with the coder that follows it and
  // sums the blocks. k receives the last chunk coded. The helpers take no chunk until the hand-off.
  template <class BlockFn>
  bool CodeFirstChunks(BlockFn &block, size_t &k) {
    Shared &s = *shared_;
    LevelCoder *front = &column_;
    stolen_.push_back({0, {}});
    std::vector<uint32_t> &own = stolen_.back().code;
    for (;; ++k) {
      const size_t a = k * s.chunk, b = std::min(s.n, a + s.chunk);
      if (k > 0) {
        uint32_t expected = kFree;
        s.state[k].state.compare_exchange_strong(expected, kCalling, std::memory_order_acquire);
      }
      own.resize(b);
      for (size_t i0 = a; i0 < b; i0 += OneWayPass::kBlock) {
        const size_t i1 = std::min(b, i0 + OneWayPass::kBlock), before = front->Levels();
        if (!CodeRows(*front, s.rows, own.data() + i0, i0, i1)) return false;
        if (front == &column_ && (front->Levels() == before || i1 == s.n)) {
          first_ = static_cast<uint32_t>(column_.Levels());
          more_.emplace(names_);
          more_->Follow(&column_);
          for (const auto &w : s.workers) w->coder.Follow(&column_);
          s.next.store(k + 1, std::memory_order_relaxed);
          s.firstReady.store(true, std::memory_order_release);
          s.firstReady.notify_all();
          front = &*more_;
        }
      }
      if (front != &column_) break;
    }
    for (size_t i0 = 0; i0 < own.size(); i0 += OneWayPass::kBlock)
      if (!block(own.data() + i0, i0, std::min(OneWayPass::kBlock, own.size() - i0))) return false;
    return true;
  }

  // Gives the levels of the chunk's worker that the chunk holds and no earlier chunk did (none of
  // the first chunks') their column numbers, in the order of their first rows in the chunk, and
  // rewrites the chunk's codes in the column's numbers. The chunks are merged in row order, so a
  // level gets its column number at its first row whichever chunks its worker coded first.
  void Merge(const Chunk &c, size_t a, size_t b) {
    Shared &s = *shared_;
    Worker &w = *s.workers[c.worker];
    std::vector<uint32_t> &to = w.toColumn;
    uint32_t *code = s.code;
    const uint32_t first = first_;
    if (to.size() < c.after - first) to.resize(c.after - first, kUnnumbered);
    for (size_t i = a; i < b && w.numbered < to.size(); ++i) {
      if (code[i] < first) continue;
      uint32_t &l = to[code[i] - first];
      if (l != kUnnumbered) continue;
      l = more_->Code(s.rows[i][0]);
      w.identical = w.identical && l == code[i];
      ++w.numbered;
    }
    if (w.identical) return;
    const uint32_t *map = to.data();
    for (size_t i = a; i < b; ++i)
      if (code[i] >= first) code[i] = map[code[i] - first];
  }

  std::shared_ptr<Shared> shared_;
  TStringsVector *names_;
  // The column's coder: the first chunks' levels (all of them without helpers); the further
  // levels, with helpers, in more_, which follows it.
  LevelCoder column_;
  std::optional<LevelCoder> more_;
  uint32_t first_ = 0;  // the levels of the first chunks, with helpers
  // The chunks the calling thread coded again while a helper was coding them: the first row and
  // the codes (each kept until the pass is done with its blocks).
  struct Stolen {
    size_t first;
    std::vector<uint32_t> code;
  };
  std::list<Stolen> stolen_;
};

// The coding of column 0 of texts, levels in order of first occurrence, each block of rows handed
// to block(codes, i0, b) as above, then done(coding) called while the codes handed over are still
// where they were (a chunk coded again lies in a buffer of the coder's); null when a row is empty
// or block returned false. (chunk and helpers as for ChunkedColumnCoder.)
template <class BlockFn, class DoneFn>
std::shared_ptr<const TLevelCoding> CodeColumn(const TStringSMatrix &texts, BlockFn &&block, DoneFn &&done,
                                               size_t chunk = ChunkedColumnCoder::kChunk,
                                               size_t helpers = ChunkedColumnCoder::kChosen) {
  auto coding = std::make_shared<TLevelCoding>();
  ChunkedColumnCoder coder(texts, *coding, chunk, helpers);
  if (!coder.Run(block)) return nullptr;
  done(*coding);
  return coding;
}

// The coding of one column (column 0) of level texts; null when a row is empty.
std::shared_ptr<const TLevelCoding> CodeLevels(const TStringSMatrix &texts) {
  return CodeColumn(texts, [](const uint32_t *, size_t, size_t) { return true; }, [](const TLevelCoding &) {});
}

// The levels from which the rows of a one-way result are built on several threads (kResultBuilders
// besides the calling one at most).
constexpr size_t kLevelsForBuilders = 2048, kResultBuilders = 4, kResultParts = 8;

// The one-way analysis of r (pass above): with the coding r brings when it fits, else with one made
// from the texts, each block summed as soon as its codes are made. The total and between-level sums
// of squares follow from the level means and counts (SSTotal = within + between), so no pass takes
// deviations from the grand mean. False, before anything is written, for an empty row or a missing
// observation.
bool OneWay(an2 &r) {
  const size_t n = r.Y.size();
  std::shared_ptr<const TLevelCoding> coding = r.LevelCoding;
  LevelSums sums;
  PassResult pass = PassResult::BadCoding;
  if (CodingFits(coding, n))
    pass = SumCodedRows(coding->code.data(), r.Y.data(), n, static_cast<uint32_t>(coding->names.size()), sums);
  if (pass == PassResult::BadCoding) {
    OneWayPass fresh(static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX)));  // n levels at most
    const double *y = r.Y.data();
    coding = CodeColumn(
        r.LevelTexts,
        [&](const uint32_t *code, size_t i0, size_t b) { return fresh.Block(code, y + i0, b) == PassResult::Done; },
        [&](const TLevelCoding &made) { pass = fresh.Finish(static_cast<uint32_t>(made.names.size()), sums); });
    if (!coding) return false;
  }
  if (pass != PassResult::Done) return false;
  const TStringsVector &names = coding->names;
  const std::vector<double> &shift = sums.shift;
  const std::vector<int32_t> &count = sums.count;
  const std::vector<long double> &meanDev = sums.meanDev, &within = sums.within;
  const size_t m = names.size();
  // Grand mean as the first level's first observation plus the mean of the deviations from it.
  long double offset = 0;
  for (size_t l = 0; l < m; ++l) offset += count[l] * ((static_cast<long double>(shift[l]) - shift[0]) + meanDev[l]);
  offset /= static_cast<long double>(n);
  std::vector<double> levelMean(m);
  std::vector<long double> fromGrand(m);  // level mean - grand mean
  for (size_t l = 0; l < m; ++l) {
    levelMean[l] = static_cast<double>(shift[l] + meanDev[l]);
    fromGrand[l] = (static_cast<long double>(shift[l]) - shift[0]) + meanDev[l] - offset;
  }
  long double ssLevels = 0, qr = 0;
  for (size_t l = 0; l < m; ++l) {
    ssLevels += count[l] * fromGrand[l] * fromGrand[l];
    qr += within[l];
  }
  const long double ssTotal = ssLevels + qr;

  r.OneFactor = -1;
  r.FactorCount = 1;
  r.N = static_cast<int32_t>(n);
  r.FactorLevels = {static_cast<int32_t>(m)};
  r.LevelSizes.assign(count.begin(), count.end());
  // The per-level rows of the result, each a vector of its own: eleven allocations a level, which
  // with many levels take as long as the pass over a million rows; then built side by side, each
  // array in kResultParts parts of its levels, a part a job (small, so that a thread that loses its
  // processor holds up little).
  TDataMatrix *const spares[] = {&r.LevelSpare1, &r.LevelSpare2, &r.LevelLow, &r.LevelHigh};
  for (TStringSMatrix *rows : {&r.LevelNames, &r.CellLevels}) rows->assign(m, TStringsVector());
  for (TDataMatrix *rows : {&r.LevelMeans, &r.LevelVariances, spares[0], spares[1], spares[2], spares[3]})
    rows->assign(m, TDataVector());
  r.LevelSizeMatrix.assign(m, TMaskVector());
  const size_t parts = m < kLevelsForBuilders ? 1 : kResultParts;
  const std::function<void(size_t)> build = [&](size_t job) {
    const size_t array = job / parts, part = job % parts, from = m * part / parts, to = m * (part + 1) / parts;
    for (size_t l = from; l < to; ++l) {
      if (array == 0) {
        r.LevelNames[l].assign(1, names[l]);
      } else if (array == 1) {
        r.CellLevels[l].assign(1, names[l]);
      } else if (array == 2) {
        r.LevelMeans[l].assign(1, levelMean[l]);
      } else if (array == 3) {
        r.LevelVariances[l].assign(1, count[l] >= 2 ? static_cast<double>(within[l] / (count[l] - 1)) : 0.0);
      } else if (array == 4) {
        r.LevelSizeMatrix[l].assign(1, count[l]);
      } else {
        (*spares[array - 5])[l].assign(1, 0.0);
      }
    }
  };
  RunJobs(9 * parts, parts == 1 ? 0 : std::min<size_t>(UsableProcessors() - 1, kResultBuilders), build);
  r.SSTotal = static_cast<double>(ssTotal);
  r.SSLevels = static_cast<double>(ssLevels);
  // The residual is the pooled within-level sum of squares (equal to SSTotal - SSLevels).
  r.Qr = static_cast<double>(qr);
  r.DfTotal = static_cast<int32_t>(n) - 1;
  r.DfLevels = static_cast<int32_t>(m) - 1;
  r.DfResidual = static_cast<int32_t>(n - m);
  r.LevelCount = static_cast<int32_t>(m);

  MessageLog log;
  const bool haveMS = m > 1, haveSr = n > m;
  if (haveMS)
    r.MSLevels = r.SSLevels / r.DfLevels;
  else
    log.Raise("Code: AN1 - Зададено е само едно ниво на фактора", -2);
  if (haveSr)
    r.Sr = r.Qr / r.DfResidual;
  else
    log.Raise("Code: AN2 - Има само по едно наблюдение за всички нива", -2);
  if (haveSr && r.Sr == 0.0)
    log.Raise("Code: ANN2 - an.Sr=0", -1);
  else if (haveSr && haveMS)
    r.F = r.MSLevels / r.Sr;
  r.Messages = log.text;
  r.Status = log.status;
  r.LevelCoding = std::move(coding);
  return true;
}

// The levels of every factor, numbered in ascending order of their code page 1251 texts, and the
// level of each observation (lev[i * K + f]).
struct FactorLevels {
  std::vector<int32_t> lev;
  std::vector<TStringsVector> names;
  std::vector<size_t> levels;
  size_t largest = 0;
};

// Numbers the levels; false when the interaction tables would grow beyond kMaxCubeEntries.
bool NumberLevels(const TStringSMatrix &texts, FactorLevels &fl) {
  const size_t n = texts.size();
  const size_t k = texts[0].size();
  const size_t pairs = k * (k - 1) / 2;
  fl.lev.assign(n * k, 0);
  fl.names.assign(k, TStringsVector());
  fl.levels.assign(k, 0);
  for (size_t f = 0; f < k; ++f) {
    std::unordered_map<std::string, int32_t> ids;
    auto &names = fl.names[f];
    for (size_t i = 0; i < n; ++i) {
      auto [it, added] = ids.try_emplace(texts[i][f], static_cast<int32_t>(names.size()));
      if (added) names.push_back(texts[i][f]);
      fl.lev[i * k + f] = it->second;
    }
    std::vector<int32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::string> keys;
    for (const auto &t : names) keys.push_back(Cp1251Key(t));
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      const auto &ka = keys[static_cast<size_t>(a)], &kb = keys[static_cast<size_t>(b)];
      return ka != kb ? ka < kb : names[static_cast<size_t>(a)] < names[static_cast<size_t>(b)];
    });
    std::vector<int32_t> rank(order.size());
    TStringsVector sorted;
    for (size_t s = 0; s < order.size(); ++s) {
      rank[static_cast<size_t>(order[s])] = static_cast<int32_t>(s);
      sorted.push_back(names[static_cast<size_t>(order[s])]);
    }
    names = std::move(sorted);
    for (size_t i = 0; i < n; ++i) fl.lev[i * k + f] = rank[static_cast<size_t>(fl.lev[i * k + f])];
    fl.levels[f] = names.size();
  }
  fl.largest = *std::max_element(fl.levels.begin(), fl.levels.end());
  return fl.largest * fl.largest * std::max<size_t>(pairs, 1) <= kMaxCubeEntries;
}

// Model matrices of more coefficients than this are not analysed sequentially (the normal
// equations are factored densely: 1200 columns take about a second).
constexpr size_t kMaxSequentialColumns = 1200;

// Sequential (type I) sums of squares and degrees of freedom of the main effects (in factor
// order) and of the interactions of the pairs in the model (in pair order), by least squares:
// each term's sum of squares is the reduction of the residual sum of squares when its columns
// join the terms before it, its degrees of freedom the rise of the rank (as R's anova(lm(...))
// reports them). Every column of the model matrix (indicators of the levels 2.. of a factor,
// their products for a pair) is constant within a cell, so the normal equations are accumulated
// from the cells' counts and deviation sums, and factored by Cholesky's method in the order of the
// terms in extended precision; a column whose pivot falls below 1e-10 of its diagonal is linearly
// dependent on the columns before it and is left out. False when the model has more than
// kMaxSequentialColumns coefficients.
bool SequentialSums(const std::vector<std::vector<int32_t>> &cellLevels, const TMaskVector &cellSizes,
                    const std::vector<long double> &cellDev, const std::vector<size_t> &levels,
                    const std::vector<std::pair<size_t, size_t>> &modelPairs, std::vector<long double> &ss,
                    std::vector<int32_t> &df) {
  const size_t k = levels.size(), terms = k + modelPairs.size();
  std::vector<size_t> offset(terms + 1);
  offset[0] = 1;  // column 0: the constant
  for (size_t f = 0; f < k; ++f) offset[f + 1] = offset[f] + levels[f] - 1;
  for (size_t q = 0; q < modelPairs.size(); ++q)
    offset[k + q + 1] = offset[k + q] + (levels[modelPairs[q].first] - 1) * (levels[modelPairs[q].second] - 1);
  const size_t m = offset[terms];
  if (m > kMaxSequentialColumns) return false;
  std::vector<long double> a(m * m, 0.0L), b(m, 0.0L);
  std::vector<size_t> cols;
  for (size_t c = 0; c < cellLevels.size(); ++c) {
    const std::vector<int32_t> &lv = cellLevels[c];
    cols.assign(1, 0);
    for (size_t f = 0; f < k; ++f)
      if (lv[f] > 0) cols.push_back(offset[f] + static_cast<size_t>(lv[f]) - 1);
    for (size_t q = 0; q < modelPairs.size(); ++q) {
      const auto [fi, fj] = modelPairs[q];
      if (lv[fi] > 0 && lv[fj] > 0)
        cols.push_back(offset[k + q] + static_cast<size_t>(lv[fi] - 1) * (levels[fj] - 1) + static_cast<size_t>(lv[fj] - 1));
    }
    const long double w = cellSizes[c];
    for (size_t u : cols) {
      b[u] += cellDev[c];
      for (size_t v : cols) a[u * m + v] += w;
    }
  }
  // Cholesky factor L (lower, row-major in a) and c = L^-1 b, column by column in term order.
  std::vector<long double> c(m, 0.0L);
  std::vector<char> kept(m, 0);
  for (size_t j = 0; j < m; ++j) {
    long double *rowJ = &a[j * m];
    const long double diag = rowJ[j];
    long double d = diag;
    for (size_t t = 0; t < j; ++t) d -= rowJ[t] * rowJ[t];
    if (!(diag > 0) || d <= 1e-10L * diag) {
      for (size_t t = 0; t <= j; ++t) rowJ[t] = 0;
      for (size_t i = j + 1; i < m; ++i) a[i * m + j] = 0;
      continue;
    }
    kept[j] = 1;
    const long double ljj = std::sqrt(d);
    rowJ[j] = ljj;
    long double cj = b[j];
    for (size_t t = 0; t < j; ++t) cj -= rowJ[t] * c[t];
    c[j] = cj / ljj;
    for (size_t i = j + 1; i < m; ++i) {
      long double *rowI = &a[i * m];
      long double v = rowI[j];
      for (size_t t = 0; t < j; ++t) v -= rowI[t] * rowJ[t];
      rowI[j] = v / ljj;
    }
  }
  ss.assign(terms, 0.0L);
  df.assign(terms, 0);
  for (size_t t = 0; t < terms; ++t)
    for (size_t j = offset[t]; j < offset[t + 1]; ++j)
      if (kept[j]) {
        ss[t] += c[j] * c[j];
        ++df[t];
      }
  return true;
}

// The first combination of levels of two factors that no observation has (for the message when
// the sequential analysis cannot be made), as " x1 = a, x2 = b"; empty when every one occurs.
std::string FirstEmptyCombination(const std::vector<std::vector<int32_t>> &pairCount,
                                  const std::vector<std::pair<size_t, size_t>> &pairOf,
                                  const std::vector<TStringsVector> &names) {
  for (size_t p = 0; p < pairOf.size(); ++p) {
    const auto [fi, fj] = pairOf[p];
    const size_t lj = names[fj].size();
    for (size_t at = 0; at < pairCount[p].size(); ++at)
      if (pairCount[p][at] == 0)
        return " x" + std::to_string(fi + 1) + " = " + names[fi][at / lj] + ", x" + std::to_string(fj + 1) + " = " +
               names[fj][at % lj];
  }
  return {};
}

// Analysis of variance with several factors: main effects, the selected two-factor interactions,
// residual, lack of fit and pure error (Montgomery, Design and Analysis of Experiments, 5.3 and
// 6.2). For a complete crossing with equal replication every sum of squares is a weighted sum of
// squared deviations of group means from the grand mean (two passes), never a difference of raw
// sums; for any other design the sums of squares are the sequential ones (SequentialSums).
void SeveralFactors(an2 &r, const FactorLevels &fl) {
  r.LevelCoding.reset();
  const size_t n = r.Y.size();
  const size_t k = r.LevelTexts[0].size();
  const size_t pairs = k * (k - 1) / 2;
  std::vector<std::pair<size_t, size_t>> pairOf;
  for (size_t i = 0; i < k; ++i)
    for (size_t j = i + 1; j < k; ++j) pairOf.emplace_back(i, j);
  const std::vector<int32_t> &lev = fl.lev;
  const std::vector<TStringsVector> &names = fl.names;
  const std::vector<size_t> &levels = fl.levels;
  const size_t L = fl.largest;

  // Cells: distinct combinations of all K levels, in order of first occurrence.
  std::unordered_map<std::string, int32_t> cellIds;
  std::vector<int32_t> cellOf(n);
  std::vector<size_t> cellFirst;
  for (size_t i = 0; i < n; ++i) {
    const std::string key(reinterpret_cast<const char *>(&lev[i * k]), k * sizeof(int32_t));
    auto [it, added] = cellIds.try_emplace(key, static_cast<int32_t>(cellFirst.size()));
    if (added) cellFirst.push_back(i);
    cellOf[i] = it->second;
  }
  const size_t cells = cellFirst.size();
  const long double mean = GrandMean(r.Y);

  r.OneFactor = 0;
  r.FactorCount = static_cast<int32_t>(k);
  r.N = static_cast<int32_t>(n);
  r.CellCount = static_cast<int32_t>(cells);
  r.FactorLevels.assign(k, 0);
  for (size_t f = 0; f < k; ++f) r.FactorLevels[f] = static_cast<int32_t>(levels[f]);
  r.LevelNames.assign(L, TStringsVector(k));
  for (size_t f = 0; f < k; ++f)
    for (size_t l = 0; l < levels[f]; ++l) r.LevelNames[l][f] = names[f][l];
  r.CellLevels.assign(cells, TStringsVector());
  for (size_t c = 0; c < cells; ++c) r.CellLevels[c] = TStringsVector(r.LevelTexts[cellFirst[c]].begin(),
                                                                      r.LevelTexts[cellFirst[c]].begin() + static_cast<std::ptrdiff_t>(k));
  r.CellSizes.assign(cells, 0);
  std::vector<long double> cellDev(cells, 0.0L);
  long double ssTotal = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t c = static_cast<size_t>(cellOf[i]);
    const long double d = r.Y[i] - mean;
    ++r.CellSizes[c];
    cellDev[c] += d;
    ssTotal += d * d;
  }

  MessageLog log;
  bool an3 = false, an11 = false, an12 = k >= 2;
  for (size_t c = 0; c < cells; ++c) {
    if (r.CellSizes[c] != r.CellSizes[0]) an3 = true;
    if (r.CellSizes[c] < 2) an11 = true;
    for (size_t f = 1; f < k && an12; ++f)
      if (r.CellLevels[c][f] != r.CellLevels[c][0]) an12 = false;
  }

  // Per pair: observations and deviation sums of every combination of its two factors.
  std::vector<std::vector<int32_t>> pairCount(pairs);
  std::vector<std::vector<long double>> pairDev(pairs);
  for (size_t p = 0; p < pairs; ++p) {
    const auto [fi, fj] = pairOf[p];
    pairCount[p].assign(levels[fi] * levels[fj], 0);
    pairDev[p].assign(levels[fi] * levels[fj], 0.0L);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = static_cast<size_t>(lev[i * k + fi]) * levels[fj] + static_cast<size_t>(lev[i * k + fj]);
      ++pairCount[p][at];
      pairDev[p][at] += r.Y[i] - mean;
    }
  }
  r.InterSkipped.assign(pairs, 0);
  KeepAndResize(r.InterSelect, pairs);
  for (size_t p = 0; p < pairs; ++p) {
    const auto [fi, fj] = pairOf[p];
    bool distinctTexts = false;
    int32_t first = -1;
    for (size_t c = 0; c < cells; ++c) {
      const size_t i = cellFirst[c];
      const int32_t shared =
          pairCount[p][static_cast<size_t>(lev[i * k + fi]) * levels[fj] + static_cast<size_t>(lev[i * k + fj])];
      if (first < 0) first = shared;
      if (shared != first || shared < 2) r.InterSkipped[p] = 1;
      if (r.CellLevels[c][fi] != r.CellLevels[c][fj]) distinctTexts = true;
    }
    if (!distinctTexts) r.InterSkipped[p] = 1;
  }

  r.DfFactor.assign(k, 0);
  r.DfInter.assign(pairs, 0);
  int32_t sumVef = 0;
  for (size_t f = 0; f < k; ++f) sumVef += r.DfFactor[f] = static_cast<int32_t>(levels[f]) - 1;
  for (size_t p = 0; p < pairs; ++p) {
    r.DfInter[p] = (static_cast<int32_t>(levels[pairOf[p].first]) - 1) * (static_cast<int32_t>(levels[pairOf[p].second]) - 1);
    if (r.InterSelect[p] == 1 && r.InterSkipped[p] == 0) sumVef += r.DfInter[p];
  }

  // Main effects.
  r.LevelTotals.assign(L, TDataVector(k, 0.0));
  r.LevelSizeMatrix.assign(L, TMaskVector(k, 0));
  r.LevelMeans.assign(L, TDataVector(k, 0.0));
  r.LevelVariances.assign(L, TDataVector(k, 0.0));
  for (auto *spare : {&r.LevelSpare1, &r.LevelSpare2, &r.LevelLow, &r.LevelHigh}) spare->assign(L, TDataVector(k, 0.0));
  r.SSFactor.assign(k, 0.0);
  std::vector<std::vector<long double>> levelMean(k);
  for (size_t f = 0; f < k; ++f) {
    std::vector<long double> dev(levels[f], 0.0L), total(levels[f], 0.0L);
    for (size_t i = 0; i < n; ++i) {
      const size_t l = static_cast<size_t>(lev[i * k + f]);
      ++r.LevelSizeMatrix[l][f];
      dev[l] += r.Y[i] - mean;
      total[l] += r.Y[i];
    }
    long double ss = 0;
    levelMean[f].assign(levels[f], 0.0L);
    for (size_t l = 0; l < levels[f]; ++l) {
      const int32_t cnt = r.LevelSizeMatrix[l][f];
      ss += dev[l] * dev[l] / cnt;
      levelMean[f][l] = mean + dev[l] / cnt;
      r.LevelTotals[l][f] = static_cast<double>(total[l]);
      r.LevelMeans[l][f] = static_cast<double>(levelMean[f][l]);
    }
    r.SSFactor[f] = static_cast<double>(ss);
    std::vector<long double> within(levels[f], 0.0L);
    for (size_t i = 0; i < n; ++i) {
      const size_t l = static_cast<size_t>(lev[i * k + f]);
      const long double d = r.Y[i] - levelMean[f][l];
      within[l] += d * d;
    }
    for (size_t l = 0; l < levels[f]; ++l)
      if (r.LevelSizeMatrix[l][f] >= 2) r.LevelVariances[l][f] = static_cast<double>(within[l] / (r.LevelSizeMatrix[l][f] - 1));
  }

  // Interactions.
  r.InterMeans.assign(L, std::vector<TDataVector>(L, TDataVector(pairs, 0.0)));
  r.InterMeans2 = r.InterMeans;
  r.SSInter.assign(pairs, 0.0);
  std::string an14Labels;
  for (size_t p = 0; p < pairs; ++p) {
    const auto [fi, fj] = pairOf[p];
    long double w = 0;
    for (size_t a = 0; a < levels[fi]; ++a)
      for (size_t b = 0; b < levels[fj]; ++b) {
        const size_t at = a * levels[fj] + b;
        const int32_t cnt = pairCount[p][at];
        if (cnt == 0) continue;
        const double cellMean = static_cast<double>(mean + pairDev[p][at] / cnt);
        r.InterMeans[a][b][p] = cellMean;
        r.InterMeans2[b][a][p] = cellMean;
        w += pairDev[p][at] * pairDev[p][at] / cnt;
      }
    if (!an12 && r.InterSelect[p] == 1 && r.InterSkipped[p] == 0) {
      r.SSInter[p] = static_cast<double>(w - static_cast<long double>(r.SSFactor[fi]) - r.SSFactor[fj]);
      if (r.SSInter[p] < 0.0) an14Labels += PairLabel(fi, fj);
    }
  }
  for (size_t p = 0; p < pairs; ++p) {
    const auto [fi, fj] = pairOf[p];
    for (size_t a = 0; a < levels[fi]; ++a)
      for (size_t b = 0; b < levels[fj]; ++b)
        if (pairCount[p][a * levels[fj] + b] > 0) r.InterMeans2[a][b][p] = r.InterMeans[a][b][p];
  }

  // The sums of squares above are the sequential ones only where the factors are orthogonal: in
  // a complete crossing of all levels with equal replication. Otherwise (an empty combination,
  // unequal replication, a fractional design) the terms are analysed sequentially by least squares,
  // their degrees of freedom being the ranks of their columns; a selected pair whose columns add
  // nothing to the terms before it cannot be estimated.
  size_t crossings = 1;
  for (size_t f = 0; f < k && crossings <= cells; ++f) crossings *= levels[f];
  const bool orthogonal = crossings == cells && !an3;
  bool sequentialRefused = false;
  if (!orthogonal) {
    std::vector<std::pair<size_t, size_t>> modelPairs;
    std::vector<size_t> modelPairIndex;
    for (size_t p = 0; p < pairs; ++p)
      if (r.InterSelect[p] == 1 && r.InterSkipped[p] == 0) {
        modelPairs.push_back(pairOf[p]);
        modelPairIndex.push_back(p);
      }
    std::vector<std::vector<int32_t>> cellLevels(cells, std::vector<int32_t>(k));
    for (size_t c = 0; c < cells; ++c)
      for (size_t f = 0; f < k; ++f) cellLevels[c][f] = lev[cellFirst[c] * k + f];
    std::vector<long double> ss;
    std::vector<int32_t> df;
    if (SequentialSums(cellLevels, r.CellSizes, cellDev, levels, modelPairs, ss, df)) {
      sumVef = 0;
      for (size_t f = 0; f < k; ++f) {
        r.SSFactor[f] = static_cast<double>(ss[f]);
        sumVef += r.DfFactor[f] = df[f];
      }
      an14Labels.clear();
      for (size_t q = 0; q < modelPairs.size(); ++q) {
        const size_t p = modelPairIndex[q];
        if (df[k + q] == 0) {
          // Its columns add nothing to the terms before it: no sum of squares (and, below, no
          // degrees of freedom).
          r.InterSkipped[p] = 1;
          r.SSInter[p] = 0;
          continue;
        }
        r.SSInter[p] = static_cast<double>(ss[k + q]);
        sumVef += r.DfInter[p] = df[k + q];
      }
    } else {
      sequentialRefused = true;
    }
  }
  // A pair that cannot be estimated (unequal replication, a single run in a combination, texts
  // that repeat the other factor's, or columns that add nothing) is not in the model: like a term
  // R's anova leaves out, it has no degrees of freedom.
  for (size_t p = 0; p < pairs; ++p)
    if (r.InterSkipped[p] == 1) r.DfInter[p] = 0;
  std::string an13Labels;
  for (size_t p = 0; p < pairs; ++p)
    if (r.InterSelect[p] == 1 && r.InterSkipped[p] == 1) an13Labels += PairLabel(pairOf[p].first, pairOf[p].second);
  const bool an10 = sumVef >= static_cast<int32_t>(cells) - 1 && k != 2;

  long double model = 0;
  for (size_t f = 0; f < k; ++f) model += r.SSFactor[f];
  for (size_t p = 0; p < pairs; ++p)
    if (r.InterSelect[p] == 1) model += r.SSInter[p];
  r.SSTotal = static_cast<double>(ssTotal);
  r.Qr = static_cast<double>(ssTotal - model);
  r.DfTotal = static_cast<int32_t>(n) - 1;
  r.DfResidual = static_cast<int32_t>(n) - (sumVef + 1);
  // A residual without degrees of freedom (or with fewer than none, when the model has more terms
  // than the data have observations) has no mean square.
  const bool haveSr = r.DfResidual > 0;
  if (haveSr) r.Sr = r.Qr / r.DfResidual;

  KeepAndResize(r.MSFactor, k);
  KeepAndResize(r.FFactor, k);
  KeepAndResize(r.MSInter, pairs);
  KeepAndResize(r.FInter, pairs);
  int32_t lastSingleLevel = 0;
  bool an6 = false;
  for (size_t f = 0; f < k; ++f) {
    if (r.DfFactor[f] > 0) r.MSFactor[f] = r.SSFactor[f] / r.DfFactor[f];
    if (levels[f] == 1) lastSingleLevel = static_cast<int32_t>(f) + 1;
  }
  for (size_t p = 0; p < pairs; ++p) {
    if (r.DfInter[p] > 0) r.MSInter[p] = r.SSInter[p] / r.DfInter[p];
    if (levels[pairOf[p].first] == 1 || levels[pairOf[p].second] == 1) an6 = true;
  }
  const bool srZero = haveSr && r.Sr == 0.0;
  if (haveSr && !srZero) {
    for (size_t f = 0; f < k; ++f)
      if (r.DfFactor[f] > 0) r.FFactor[f] = r.MSFactor[f] / r.Sr;
    for (size_t p = 0; p < pairs; ++p)
      if (r.DfInter[p] > 0) r.FInter[p] = r.MSInter[p] / r.Sr;
  }

  if (!an3 && !an11 && sumVef < static_cast<int32_t>(cells) - 1) {
    const int32_t rep = r.CellSizes[0];
    long double between = 0, pure = 0;
    std::vector<long double> cellMean(cells);
    for (size_t c = 0; c < cells; ++c) {
      between += cellDev[c] * cellDev[c] / rep;
      cellMean[c] = mean + cellDev[c] / rep;
    }
    for (size_t i = 0; i < n; ++i) {
      const long double d = r.Y[i] - cellMean[static_cast<size_t>(cellOf[i])];
      pure += d * d;
    }
    r.SSLackOfFit = static_cast<double>(between - model);
    r.DfLackOfFit = static_cast<int32_t>(cells) - sumVef - 1;
    r.SSPureError = static_cast<double>(pure);
    r.DfPureError = (rep - 1) * static_cast<int32_t>(cells);
    r.MSLackOfFit = r.SSLackOfFit / r.DfLackOfFit;
    r.MSPureError = r.SSPureError / r.DfPureError;
  }

  if (sequentialRefused) {
    // No sums of squares rather than ones that a non-orthogonal design makes wrong.
    for (auto *v : {&r.SSFactor, &r.MSFactor, &r.FFactor, &r.SSInter, &r.MSInter, &r.FInter})
      std::fill(v->begin(), v->end(), MissingValue);
    r.Qr = r.Sr = r.SSLackOfFit = r.MSLackOfFit = MissingValue;
  }
  if (an3) log.Raise("Code: AN3 - Броя повторения за различните комбинации е различен", -2);
  if (!haveSr) log.Raise("Code: AN4 - Има само по едно наблюдение за всички или някои от комбинациите", -2);
  if (lastSingleLevel > 0)
    log.Raise("Code: AN5 - зададено е само едно ниво за фактор х" + std::to_string(lastSingleLevel), -2);
  if (an6) log.Raise("Code: AN6 - зададено е само едно ниво за фактор х" + std::to_string(lastSingleLevel), -2);
  if (srZero) {
    log.Raise("Code: AN7 - Остатъчна сума на квадратите Qr = 0", -1);
    if (pairs > 0) log.Raise("Code: AN8 - Остатъчна сума на квадратите Qr = 0", -1);
  }
  if (an10)
    log.Raise("Code: AN10 - Поради недостатъчно опити взаимодействията между факторите не могат да бъдат "
              "изчислени n-1<=SumVef",
              -1);
  if (an11)
    log.Raise("Code: AN11 - Поради липса на повторни опити взаимодействията между факторите не могат да бъдат "
              "изчислени  r=1",
              -1);
  if (an12) log.Raise("Code: AN12 - Поради неправилно зададен план, взаимодеиствиата не могат да се изчислят", -1);
  if (!an13Labels.empty())
    log.Raise(std::string("Code: AN13 - Поради недостатъчно опити или некоректно зададен план взаимодействията "
                          "между фактори ") +
                  " " + an13Labels + " " + "не могат да бъдат изчислени",
              -1);
  if (!an14Labels.empty())
    log.Raise(std::string("Code: AN14 -  Неподходящ план спрямо взаимодействия  ") + " " + an14Labels + " ", -1);
  if (sequentialRefused) {
    const std::string empty = FirstEmptyCombination(pairCount, pairOf, names);
    log.Raise("Code: AN15 - Планът не е пълен и балансиран" + (empty.empty() ? "" : " (липсва комбинацията" + empty + ")") +
                  ", а моделът има твърде много коефициенти, за да бъдат изчислени последователните суми на квадратите",
              -2);
  }
  r.Messages = log.text;
  r.Status = log.status;
}

// The checks that can refuse the input, before anything is written. The one-way analysis checks
// its rows (none empty, no missing observation) in its own pass, so the input is read once.
bool Usable(const an2 &a, FactorLevels &fl) {
  const size_t n = a.Y.size();
  if (n == 0 || a.LevelTexts.size() != n || a.LevelTexts[0].empty()) return false;
  const size_t k = a.LevelTexts[0].size();
  if (k == 1) return true;
  for (const auto &row : a.LevelTexts)
    if (row.size() < k) return false;
  for (double v : a.Y)
    if (IsMissing(v)) return false;
  return NumberLevels(a.LevelTexts, fl);
}

// False, with out unchanged, when the one-way analysis finds a row it cannot use.
bool Analyse(an2 &out, const FactorLevels &fl) {
  if (out.LevelTexts[0].size() == 1) {
    if (!OneWay(out)) return false;
  } else {
    SeveralFactors(out, fl);
  }
  return true;
}

} // namespace

std::shared_ptr<const TLevelCoding> CodeLevelTextsInChunks(const TStringSMatrix &texts, size_t chunkRows, size_t helpers) {
  return CodeColumn(
      texts, [](const uint32_t *, size_t, size_t) { return true; }, [](const TLevelCoding &) {}, chunkRows, helpers);
}

bool AnalyzeVariance(const an2 &a, an2 &r) {
  FactorLevels fl;
  if (!Usable(a, fl)) return false;
  an2 out = a;
  if (!Analyse(out, fl)) return false;
  r = std::move(out);
  return true;
}

bool AnalyzeVariance(an2 &&a, an2 &r) {
  FactorLevels fl;
  if (!Usable(a, fl)) return false;
  an2 out = std::move(a);
  if (!Analyse(out, fl)) {
    a = std::move(out);  // refused before anything was written: a as it came
    return false;
  }
  r = std::move(out);
  return true;
}

namespace {

// The rows of y grouped by the group number each row is given (numbers 0, 1, ... in order of
// first occurrence, groupOf(i) returning the number of row i), in input order; group g lands in
// row place[g] of the result, which has `rows` rows.
template <class GroupOf>
TDataMatrix GroupObservations(const TDataVector &y, GroupOf groupOf, const std::vector<size_t> &place, size_t rows) {
  const size_t n = y.size();
  std::vector<uint32_t> group(n);
  std::vector<size_t> size;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t g = groupOf(i);
    if (g == size.size()) size.push_back(0);
    ++size[g];
    group[i] = g;
  }
  TDataMatrix out(rows);
  for (size_t g = 0; g < size.size(); ++g) out[place[g]].reserve(size[g]);
  for (size_t i = 0; i < n; ++i) out[place[group[i]]].push_back(y[i]);
  return out;
}

// The record's Y and LevelTexts fit together: as many rows as observations, none shorter than
// row 0.
bool InputsKept(const an2 &r) {
  if (r.Y.empty() || r.LevelTexts.size() != r.Y.size() || r.LevelTexts[0].empty()) return false;
  const size_t k = r.LevelTexts[0].size();
  return std::all_of(r.LevelTexts.begin(), r.LevelTexts.end(), [k](const TStringsVector &row) { return row.size() >= k; });
}

// The coding of a one-way record's level texts: the record's own when it fits them (one code per
// observation, levels numbered in order of first occurrence below the count of names), else one
// made from the texts (InputsKept must hold).
std::shared_ptr<const TLevelCoding> KeptCoding(const an2 &r) {
  if (CodingFits(r.LevelCoding, r.Y.size())) {
    const auto &code = r.LevelCoding->code;
    const size_t m = r.LevelCoding->names.size();
    uint32_t next = 0;  // the number a new level gets
    bool ordered = true;
    for (uint32_t c : code) {
      ordered = ordered && c <= next;
      next = std::max(next, c + 1);
    }
    if (ordered && next == m) return r.LevelCoding;
  }
  return CodeLevels(r.LevelTexts);
}

std::vector<size_t> Identity(size_t m) {
  std::vector<size_t> v(m);
  std::iota(v.begin(), v.end(), size_t{0});
  return v;
}

} // namespace

TDataMatrix AnovaCellValues(const an2 &r) {
  if (!InputsKept(r)) return {};
  const size_t k = r.LevelTexts[0].size();
  if (k == 1) {
    const std::shared_ptr<const TLevelCoding> coding = KeptCoding(r);
    const auto &code = coding->code;
    return GroupObservations(r.Y, [&](size_t i) { return code[i]; }, Identity(coding->names.size()), coding->names.size());
  }
  // A cell's key: each of its K texts preceded by its length.
  std::unordered_map<std::string, uint32_t> cells;
  std::string key;
  std::vector<uint32_t> cell(r.Y.size());
  for (size_t i = 0; i < cell.size(); ++i) {
    key.clear();
    for (size_t f = 0; f < k; ++f) {
      const std::string &t = r.LevelTexts[i][f];
      const uint64_t len = t.size();
      key.append(reinterpret_cast<const char *>(&len), sizeof len);
      key += t;
    }
    cell[i] = cells.try_emplace(key, static_cast<uint32_t>(cells.size())).first->second;
  }
  return GroupObservations(r.Y, [&](size_t i) { return cell[i]; }, Identity(cells.size()), cells.size());
}

TDataMatrix AnovaLevelValues(const an2 &r, size_t f) {
  if (!InputsKept(r) || f >= r.LevelTexts[0].size()) return {};
  std::shared_ptr<const TLevelCoding> coding;
  if (r.LevelTexts[0].size() == 1) {
    coding = KeptCoding(r);
  } else {
    auto own = std::make_shared<TLevelCoding>();
    LevelCoder coder(&own->names);
    own->code.resize(r.Y.size());
    for (size_t i = 0; i < own->code.size(); ++i) own->code[i] = coder.Code(r.LevelTexts[i][f]);
    coding = std::move(own);
  }
  const TStringsVector &names = coding->names;  // in order of first occurrence
  const auto &code = coding->code;
  // One factor numbers its levels in order of first occurrence; several factors in the order of
  // LevelNames (their code page 1251 order).
  std::vector<size_t> place = Identity(names.size());
  if (r.LevelTexts[0].size() > 1) {
    std::unordered_map<std::string, size_t> row;
    for (size_t l = 0; l < r.LevelNames.size(); ++l)
      if (f < r.LevelNames[l].size()) row.try_emplace(r.LevelNames[l][f], l);
    for (size_t g = 0; g < names.size(); ++g) {
      const auto it = row.find(names[g]);
      if (it == row.end()) return {};  // not the record these texts were analysed into
      place[g] = it->second;
    }
  }
  return GroupObservations(r.Y, [&](size_t i) { return code[i]; }, place, names.size());
}
