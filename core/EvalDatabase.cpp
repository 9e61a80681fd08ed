// The evaluation database store: lookups through an index of each file kept in step with the
// file, and appends that keep the index in step.
#include "EvalDatabase.h"

#include "oxmat.h"
#include "oxmat_internal.h"

#include "FileHandle.h"
#include "SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace evaldb {
namespace {

using oxmat_internal::IoError;
using oxmat_internal::LineValues;

// Cells of the coordinates, free of units: a coordinate's cell is its sign with the bits of its
// size (IEEE order is the order of sizes) without the low kCellShift bits: 65536 neighbouring
// doubles, a relative width of 2^-36 to 2^-37. Two coordinates SameCoordinate accepts
// (within kSamePointTolerance = 1e-14 of the larger size, at most 1e-14 * 2^54 < 181 doubles
// apart) lie in one cell or in neighbouring ones; the neighbour is looked at too when a
// coordinate lies within kNear doubles of its cell's edge.
constexpr int kCellShift = 16;
constexpr uint64_t kNear = 256;
static_assert(kSamePointTolerance * 18014398509481984.0 < 200.0 && kNear > 200, "the cells cover the tolerance");
// More neighbouring cells than this for one point (coordinates placed on cell boundaries on
// purpose) and the file is read whole for that lookup instead.
constexpr size_t kMostProbes = 256;
// Hash tag of the old-layout rows (in place of an identity).
constexpr uint64_t kOldLayoutTag = 0x6f6c642d6c61796fULL;

uint64_t Bits(double x) {
  if (x == 0) x = 0;  // -0 and 0 are one value
  uint64_t b = 0;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return h;
}

// A coordinate's size bits (0 and -0 alike) and its cell.
uint64_t Magnitude(double x) { return Bits(std::fabs(x)); }
uint64_t CellOf(uint64_t magnitude, bool negative) { return ((magnitude >> kCellShift) << 1) | (negative ? 1 : 0); }
uint64_t Cell(double x) { return CellOf(Magnitude(x), x < 0); }

// The key of n coordinates (their cells) under a tag (the identity's bits, or kOldLayoutTag).
uint64_t Key(size_t n, uint64_t tag, const uint64_t *cells) {
  uint64_t h = Mix(0x243F6A8885A308D3ULL, n);
  h = Mix(h, tag);
  for (size_t i = 0; i < n; ++i) h = Mix(h, cells[i]);
  return h == 0 ? 1 : h;
}

uint64_t KeyOfValues(size_t n, uint64_t tag, const double *values) {
  std::vector<uint64_t> cells(n);
  for (size_t i = 0; i < n; ++i) cells[i] = Cell(values[i]);
  return Key(n, tag, cells.data());
}

bool AnyMissing(const double *from, const double *to) {
  return std::any_of(from, to, [](double x) { return IsMissing(x); });
}

bool NearPoint(const double *a, std::span<const double> b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (!SameCoordinate(a[i], b[i])) return false;
  return true;
}

// The result counts of the rows of each model (n, identity) in one file.
using ResultCounts = std::map<std::pair<size_t, uint64_t>, std::vector<size_t>>;

void NoteResultCount(ResultCounts &counts, size_t n, double identity, size_t k) {
  std::vector<size_t> &v = counts[{n, Bits(identity)}];
  if (std::find(v.begin(), v.end(), k) == v.end()) v.push_back(k);
}

// The result counts of the runs of each model in this program (NoteRun, AppendRow).
struct Runs {
  std::mutex lock;
  ResultCounts counts;
};
Runs &RunStore() {
  static Runs r;
  return r;
}

bool RanWithResults(size_t n, double identity, size_t k) {
  Runs &r = RunStore();
  std::lock_guard<std::mutex> guard(r.lock);
  const auto it = r.counts.find({n, Bits(identity)});
  return it != r.counts.end() && std::find(it->second.begin(), it->second.end(), k) != it->second.end();
}

// Whether values (one row) answers the query; results receives its results when it does.
// counts: the result counts of the file's rows (for old-layout rows).
bool Answers(const TDataVector &values, const Query &q, const ResultCounts &counts, TDataVector *results) {
  const size_t n = q.point.size();
  if (values.size() <= n || !NearPoint(values.data(), q.point)) return false;
  const double *end = values.data() + values.size();
  if (values[n] == kRowMark) {
    if (values.size() < n + 3 || values[n + 1] != q.identity || AnyMissing(values.data() + n + 2, end)) return false;
    if (results) results->assign(values.begin() + static_cast<ptrdiff_t>(n) + 2, values.end());
    return true;
  }
  if (!q.own || std::find(values.begin(), values.end(), kRowMark) != values.end() || AnyMissing(values.data() + n, end))
    return false;
  // Only a model whose result count is known (its rows in this file, its runs in this program)
  // and only with exactly that many results: a longer model's row never answers a shorter one.
  const size_t k = values.size() - n;
  const auto it = counts.find({n, Bits(q.identity)});
  if (!(it != counts.end() && std::find(it->second.begin(), it->second.end(), k) != it->second.end()) &&
      !RanWithResults(n, q.identity, k))
    return false;
  if (results) results->assign(values.begin() + static_cast<ptrdiff_t>(n), values.end());
  return true;
}

// The lines of a range of a file, read in large blocks: only whole lines (ended by LF), with CR
// and (at offset 0) a UTF-8 byte-order mark taken off. f(offset of the line, line). A line
// longer than kLongestNumericLine is skipped without being kept (no row of ours is that long).
template <class F>
uint64_t ForEachLine(int fd, uint64_t from, uint64_t to, const std::string &name, F f) {
  constexpr size_t kBlock = 1 << 20;
  std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(kBlock, to - from + 1)));
  std::string carry;
  bool skipping = false;  // in a line beyond the bound
  uint64_t carryAt = from, at = from;
  while (at < to) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), to - at));
    const ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) break;  // shorter than it was: the rest is looked at next time
      IoError("Не може да бъде прочетен файлът", name);
    }
    const char *p = buf.data(), *e = buf.data() + got;
    while (p < e) {
      const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
      if (!nl) {
        if (!skipping && carry.size() + static_cast<size_t>(e - p) > kLongestNumericLine) {
          skipping = true;
          std::string().swap(carry);
        }
        if (!skipping) carry.append(p, e);
        break;
      }
      std::string_view line;
      uint64_t lineAt = at + static_cast<uint64_t>(p - buf.data());
      if (skipping) {
        skipping = false;
      } else {
        if (!carry.empty()) {
          carry.append(p, nl);
          line = carry;
          lineAt = carryAt;
        } else {
          line = std::string_view(p, static_cast<size_t>(nl - p));
        }
        if (line.size() <= kLongestNumericLine) {
          if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
          if (lineAt == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
          f(lineAt, line);
        }
      }
      carry.clear();
      p = nl + 1;
      carryAt = at + static_cast<uint64_t>(p - buf.data());
    }
    at += static_cast<uint64_t>(got);
  }
  return carry.empty() && !skipping ? at : carryAt;  // the end of the whole lines read
}

// The line that starts at offset (without its line end): false when offset starts no line (the
// file was written over since it was indexed), the line has no line end or is beyond the bound.
bool ReadLineAt(int fd, uint64_t offset, std::string &line) {
  line.clear();
  char buf[1024];
  uint64_t at = offset;
  if (offset > 0) {
    // The byte before it ends a line, so a piece of a row never answers.
    char before = 0;
    if (::pread(fd, &before, 1, static_cast<off_t>(offset - 1)) != 1 || before != '\n') return false;
  }
  while (true) {
    const ssize_t got = ::pread(fd, buf, sizeof buf, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    const char *nl = static_cast<const char *>(std::memchr(buf, '\n', static_cast<size_t>(got)));
    line.append(buf, static_cast<size_t>((nl ? nl : buf + got) - buf));
    if (nl) break;
    if (line.size() > kLongestNumericLine) return false;
    at += static_cast<uint64_t>(got);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (offset == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  return true;
}

// Open addressing with linear probing; a key may occur many times (one point stored more than
// once, several rows in one cell), each with the offset of its row.
class Table {
public:
  struct Slot {
    uint64_t key = 0;  // 0: empty
    uint64_t offset = 0;
  };
  size_t Slots() const { return slots_.size(); }
  size_t Used() const { return used_; }
  // The slot count after n more entries.
  size_t SlotsFor(size_t more) const {
    size_t cap = std::max<size_t>(slots_.size(), 16);
    while ((used_ + more) * 4 > cap * 3) cap *= 2;
    return cap;
  }
  void Grow(size_t cap) {
    if (cap <= slots_.size()) return;
    std::vector<Slot> old(cap);
    old.swap(slots_);
    used_ = 0;
    for (const Slot &s : old)
      if (s.key) Put(s.key, s.offset);
  }
  void Insert(uint64_t key, uint64_t offset) {
    Grow(SlotsFor(1));
    Put(key, offset);
  }
  template <class F>
  void ForEach(uint64_t key, F f) const {
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
      if (!slots_[i].key) return;
      if (slots_[i].key == key) f(slots_[i].offset);
    }
  }
  void Clear() {
    std::vector<Slot>().swap(slots_);
    used_ = 0;
  }

private:
  void Put(uint64_t key, uint64_t offset) {
    const size_t mask = slots_.size() - 1;
    size_t i = key & mask;
    while (slots_[i].key) i = (i + 1) & mask;
    slots_[i] = {key, offset};
    ++used_;
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

struct Index;

// Every index of the process, the least recently used first, and the bound of their slots.
struct Registry {
  std::mutex lock;
  std::list<std::unique_ptr<Index>> indexes;
  size_t budget = size_t(1) << 24;
  uint64_t clock = 0;
  int holds = 0;  // computations under way (Hold)
};

Registry &Store() {
  static Registry r;
  return r;
}

constexpr size_t kGuard = 32;

struct Index {
  // The file held open while it is indexed: a file deleted and another made in its place never
  // takes its number, so (dev, ino) names this file and no other for the life of the index. A
  // descriptor of its own, not a copy of the caller's, so that it holds no lock of theirs.
  vcl::TFileHandle pin;
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t parsed = 0;  // the whole lines up to here are in the index
  off_t size = -1;      // size and times of the file when last looked at
  timespec mtime{}, ctime{};
  std::string head, tail;  // bytes at the start of the file and before `parsed`
  Table table;
  ResultCounts counts;
  uint64_t oldRows = 0;         // rows without a mark
  std::vector<size_t> oldBuilt; // variable counts whose old-layout rows are in the table
  bool scanOnly = false;        // beyond the memory bound: every lookup reads the file
  uint64_t lastUse = 0;

  void Reset() {
    parsed = 0;
    size = -1;
    head.clear();
    tail.clear();
    table.Clear();
    counts.clear();
    oldRows = 0;
    oldBuilt.clear();
    scanOnly = false;
  }
};

// Makes room for an index to grow to `slotCount` slots (other indexes go, the least recently used
// first); false when it cannot have that many.
bool Reserve(Registry &r, Index &self, size_t slotCount) {
  if (slotCount > r.budget) return false;
  auto total = [&] {
    size_t t = 0;
    for (const auto &i : r.indexes) t += i.get() == &self ? slotCount : i->table.Slots();
    return t;
  };
  while (total() > r.budget) {
    auto victim = r.indexes.end();
    for (auto it = r.indexes.begin(); it != r.indexes.end(); ++it)
      if (it->get() != &self && (victim == r.indexes.end() || (*it)->lastUse < (*victim)->lastUse)) victim = it;
    if (victim == r.indexes.end()) return false;
    r.indexes.erase(victim);
  }
  return true;
}

// Lets go of the files of the indexes when no computation is under way: a removable medium can
// be unmounted and a deleted file's space is given back. The indexes stay.
void LetGoUnlessHeld(Registry &r) {
  if (r.holds > 0) return;
  for (const auto &ix : r.indexes) ix->pin.reset();
}

// Adds the entries of one row to the index.
void AddRow(Registry &r, Index &ix, const TDataVector &v, uint64_t offset) {
  if (ix.scanOnly) return;
  const size_t size = v.size();
  bool marked = false;
  std::vector<uint64_t> keys;
  for (size_t j = 0; j < size; ++j) {
    if (v[j] != kRowMark) continue;
    marked = true;
    // j coordinates, the mark, the identity, at least one result.
    if (j == 0 || j + 2 >= size) continue;
    NoteResultCount(ix.counts, j, v[j + 1], size - j - 2);
    if (!AnyMissing(v.data() + j + 2, v.data() + size)) keys.push_back(KeyOfValues(j, Bits(v[j + 1]), v.data()));
  }
  if (!marked) {
    ++ix.oldRows;
    for (size_t n : ix.oldBuilt)
      if (n < size && !AnyMissing(v.data() + n, v.data() + size)) keys.push_back(KeyOfValues(n, kOldLayoutTag, v.data()));
  }
  if (keys.empty()) return;
  const size_t want = ix.table.SlotsFor(keys.size());
  if (want > ix.table.Slots() && !Reserve(r, ix, want)) {
    // Beyond the bound: this file is read whole at every lookup from now on.
    ix.table.Clear();
    ix.scanOnly = true;
    return;
  }
  for (uint64_t k : keys) ix.table.Insert(k, offset);
}

void ReadGuards(int fd, const Index &ix, std::string &head, std::string &tail) {
  head.assign(static_cast<size_t>(std::min<uint64_t>(kGuard, ix.parsed)), '\0');
  tail.assign(head.size(), '\0');
  if (head.empty()) return;
  if (::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) head.clear();
  if (::pread(fd, tail.data(), tail.size(), static_cast<off_t>(ix.parsed - tail.size())) != static_cast<ssize_t>(tail.size()))
    tail.clear();
}

// Brings the index in step with the file (st: the file as it is now, under the lock).
void Sync(Registry &r, Index &ix, int fd, const struct stat &st, const std::string &name) {
  const bool sameTime = st.st_mtim.tv_sec == ix.mtime.tv_sec && st.st_mtim.tv_nsec == ix.mtime.tv_nsec;
  if (st.st_size == ix.size && sameTime) {
    // A file written over with as many bytes within the time granularity of its file system
    // (FAT, exFAT, NFS) shows the same size and time: its first and last bytes tell.
    std::string head, tail;
    ReadGuards(fd, ix, head, tail);
    if (head == ix.head && tail == ix.tail) return;
  }
  bool again = static_cast<uint64_t>(st.st_size) < ix.parsed || st.st_size == ix.size;
  if (!again && ix.parsed > 0) {
    std::string head, tail;
    ReadGuards(fd, ix, head, tail);
    again = head != ix.head || tail != ix.tail;
  }
  if (again) ix.Reset();
  if (!ix.scanOnly) {
    TDataVector values;
    ix.parsed = ForEachLine(fd, ix.parsed, static_cast<uint64_t>(st.st_size), name, [&](uint64_t at, std::string_view line) {
      // (An index given up on the way is not fed the rest of the file.)
      if (!ix.scanOnly && LineValues(line, values, false) && !values.empty()) AddRow(r, ix, values, at);
    });
    ReadGuards(fd, ix, ix.head, ix.tail);
  }
  ix.size = st.st_size;
  ix.mtime = st.st_mtim;
  ix.ctime = st.st_ctim;
}

// Takes the old-layout rows of n-variable models into the index.
void BuildOldLayout(Registry &r, Index &ix, int fd, size_t n, const std::string &name) {
  ix.oldBuilt.push_back(n);
  if (ix.oldRows == 0) return;
  TDataVector values;
  std::vector<std::pair<uint64_t, uint64_t>> entries;
  ForEachLine(fd, 0, ix.parsed, name, [&](uint64_t at, std::string_view line) {
    if (!LineValues(line, values, false) || values.size() <= n) return;
    if (std::find(values.begin(), values.end(), kRowMark) != values.end()) return;
    if (AnyMissing(values.data() + n, values.data() + values.size())) return;
    entries.emplace_back(KeyOfValues(n, kOldLayoutTag, values.data()), at);
  });
  const size_t want = ix.table.SlotsFor(entries.size());
  if (want > ix.table.Slots() && !Reserve(r, ix, want)) {
    ix.table.Clear();
    ix.scanOnly = true;
    return;
  }
  ix.table.Grow(want);
  for (const auto &[k, at] : entries) ix.table.Insert(k, at);
}

// The keys under which rows of the same point may stand: its own cells, and every combination
// of the neighbouring cells of coordinates near a cell's edge. False when there would be more
// than kMostProbes.
bool ProbeKeys(std::span<const double> point, uint64_t tag, std::vector<uint64_t> &keys) {
  const size_t n = point.size();
  std::vector<uint64_t> cells(n);
  struct Near {
    size_t i;
    uint64_t other;  // the neighbouring cell
  };
  std::vector<Near> near;
  constexpr uint64_t kLow = (uint64_t(1) << kCellShift) - 1;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t m = Magnitude(point[i]);
    const bool negative = point[i] < 0;
    cells[i] = CellOf(m, negative);
    // 0 has no neighbour: only 0 is the same as 0.
    if (m == 0) continue;
    if ((m & kLow) < kNear && (m >> kCellShift) > 0) near.push_back({i, CellOf(m - kNear, negative)});
    else if ((m & kLow) > kLow - kNear) near.push_back({i, CellOf(m + kNear, negative)});
  }
  keys.clear();
  keys.push_back(Key(n, tag, cells.data()));
  if (near.empty()) return true;
  if ((size_t(1) << std::min<size_t>(near.size(), 16)) > kMostProbes) return false;
  std::vector<uint64_t> probe;
  for (uint32_t mask = 1; mask < (1u << near.size()); ++mask) {
    probe = cells;
    for (size_t k = 0; k < near.size(); ++k)
      if (mask & (1u << k)) probe[near[k].i] = near[k].other;
    keys.push_back(Key(n, tag, probe.data()));
  }
  return true;
}

// A descriptor of the open file fd of its own (not sharing fd's locks); -1 when there is none.
int Pin(int fd, const struct stat &st, const std::string &name) {
  int pin = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (pin < 0) pin = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat now {};
  if (pin >= 0 && (::fstat(pin, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
    ::close(pin);
    pin = -1;
  }
  return pin;
}

// The index of the file open as fd (st: its status), made when there is none; null when the file
// cannot be held open (it is read whole).
Index *IndexOf(Registry &r, int fd, const struct stat &st, const std::string &name) {
  for (auto it = r.indexes.begin(); it != r.indexes.end(); ++it) {
    Index &ix = **it;
    if (ix.dev != st.st_dev || ix.ino != st.st_ino) continue;
    if (!ix.pin.ok()) {
      // Let go since it was last used: held again. A file made since in the place of a deleted
      // one may have its number; its change time tells (an append of another program changes
      // it too, and the file is then read again).
      ix.pin = vcl::TFileHandle(Pin(fd, st, name));
      if (!ix.pin.ok()) return nullptr;
      std::string head, tail;
      ReadGuards(fd, ix, head, tail);
      if (st.st_ctim.tv_sec != ix.ctime.tv_sec || st.st_ctim.tv_nsec != ix.ctime.tv_nsec || head != ix.head || tail != ix.tail)
        ix.Reset();
    }
    return &ix;
  }
  // The indexes of files deleted since go, and give their space back.
  std::erase_if(r.indexes, [](const auto &ix) {
    struct stat held {};
    return ix->pin.ok() && (::fstat(ix->pin.fd(), &held) != 0 || held.st_nlink == 0);
  });
  vcl::TFileHandle pin(Pin(fd, st, name));
  if (!pin.ok()) return nullptr;
  // A bound on the number of files too: the least recently used goes.
  constexpr size_t kMostIndexes = 64;
  if (r.indexes.size() >= kMostIndexes)
    r.indexes.erase(std::min_element(r.indexes.begin(), r.indexes.end(),
                                     [](const auto &a, const auto &b) { return a->lastUse < b->lastUse; }));
  auto ix = std::make_unique<Index>();
  ix->pin = std::move(pin);
  ix->dev = st.st_dev;
  ix->ino = st.st_ino;
  r.indexes.push_back(std::move(ix));
  return r.indexes.back().get();
}

bool ScanFd(int fd, const std::string &name, const Query &q, TDataVector &results) {
  // One pass: the first row of the model's identity, the old-layout candidates in order (their
  // lengths decide once the result counts of the whole file are known).
  const size_t n = q.point.size();
  ResultCounts counts;
  TDataVector values, found;
  uint64_t foundAt = UINT64_MAX;
  std::vector<std::pair<uint64_t, TDataVector>> old;
  struct stat st {};
  if (::fstat(fd, &st) != 0) IoError("Не може да бъде прочетен файлът", name);
  const ResultCounts none;
  ForEachLine(fd, 0, static_cast<uint64_t>(st.st_size), name, [&](uint64_t at, std::string_view line) {
    if (!LineValues(line, values, false) || values.empty()) return;
    for (size_t j = 1; j + 2 < values.size(); ++j)
      if (values[j] == kRowMark) NoteResultCount(counts, j, values[j + 1], values.size() - j - 2);
    if (values.size() <= n || !NearPoint(values.data(), q.point)) return;
    if (values[n] == kRowMark) {
      if (foundAt == UINT64_MAX && Answers(values, q, none, &found)) foundAt = at;
    } else if (q.own && std::find(values.begin(), values.end(), kRowMark) == values.end() &&
               !AnyMissing(values.data() + n, values.data() + values.size())) {
      // Its length decides once the result counts of the whole file are known.
      old.emplace_back(at, values);
    }
  });
  for (const auto &[at, row] : old) {
    if (at > foundAt) break;
    if (Answers(row, q, counts, &found)) {
      foundAt = at;
      break;
    }
  }
  if (foundAt == UINT64_MAX) return false;
  results = std::move(found);
  return true;
}

} // namespace

bool Lookup(const std::string &fileName, const Query &query, TDataVector &results, double &seconds) {
  const auto t0 = std::chrono::steady_clock::now();
  results.clear();
  bool hit = false;
  {
    errno = 0;
    const int raw = oxmat_internal::OpenNumericFile(fileName, O_RDONLY);
    if (raw < 0 && errno != ENOENT) IoError("Не може да бъде отворен файлът", fileName);
    vcl::TFileHandle fd(raw);
    if (fd.ok()) {
      // Read without the file's lock: a lookup never waits for another process (another user
      // may hold the lock as long as they like) and never keeps an append waiting. Appends add
      // whole lines and only whole lines count; a candidate row is read again, must start a
      // line and is checked, so a row being appended meanwhile is either whole or not looked at.
      struct stat st {};
      if (::fstat(fd.fd(), &st) != 0) IoError("Не може да бъде прочетен файлът", fileName);
      Registry &r = Store();
      std::lock_guard<std::mutex> guard(r.lock);
      Index *ix = IndexOf(r, fd.fd(), st, fileName);
      const size_t n = query.point.size();
      if (ix) {
        ix->lastUse = ++r.clock;
        Sync(r, *ix, fd.fd(), st, fileName);
        if (query.own && !ix->scanOnly && std::find(ix->oldBuilt.begin(), ix->oldBuilt.end(), n) == ix->oldBuilt.end())
          BuildOldLayout(r, *ix, fd.fd(), n, fileName);
      }
      std::vector<uint64_t> keys, old;
      const bool probed = ix && !ix->scanOnly && ProbeKeys(query.point, Bits(query.identity), keys) &&
                          (!query.own || ProbeKeys(query.point, kOldLayoutTag, old));
      if (!probed) {
        hit = ScanFd(fd.fd(), fileName, query, results);
      } else {
        keys.insert(keys.end(), old.begin(), old.end());
        std::vector<uint64_t> offsets;
        for (uint64_t k : keys) ix->table.ForEach(k, [&](uint64_t at) { offsets.push_back(at); });
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        std::string line;
        TDataVector values;
        for (uint64_t at : offsets) {
          if (ReadLineAt(fd.fd(), at, line) && LineValues(line, values, false) && Answers(values, query, ix->counts, &results)) {
            hit = true;
            break;
          }
        }
      }
      LetGoUnlessHeld(r);
    }
  }
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - t0;
  seconds = taken.count();
  return hit;
}

bool ScanLookup(const std::string &fileName, const Query &query, TDataVector &results) {
  results.clear();
  errno = 0;
  const int raw = oxmat_internal::OpenNumericFile(fileName, O_RDONLY);
  if (raw < 0) {
    if (errno == ENOENT) return false;
    IoError("Не може да бъде отворен файлът", fileName);
  }
  vcl::TFileHandle fd(raw);
  return ScanFd(fd.fd(), fileName, query, results);
}

void NoteRun(std::size_t n, double identity, std::size_t resultCount) {
  if (n == 0 || resultCount == 0) return;
  Runs &r = RunStore();
  std::lock_guard<std::mutex> guard(r.lock);
  NoteResultCount(r.counts, n, identity, resultCount);
}

void AppendRow(const std::string &fileName, std::span<const double> row, int waitMs) {
  if (fileName.empty()) return;
  // The model's run is known from now on, stored or not.
  for (size_t j = 1; j + 2 < row.size(); ++j)
    if (row[j] == kRowMark) {
      NoteRun(j, row[j + 1], row.size() - j - 2);
      break;
    }
  std::string text;
  oxmat_internal::AppendLineText(text, row, vcl::DecimalSeparator());
  const std::string line = text.substr(0, text.size() - 2);
  oxmat_internal::Appender a(fileName, waitMs);
  a.Write(text);
  // Under the file's lock still: an index that was in step with the file as the lock found it
  // (its size and time; another program may have rewritten it since our last lookup) takes the
  // row (its values as they read back from the text) and the file's new size and time.
  struct stat st {};
  const struct stat &before = a.Opened();
  if (a.LastStart() >= 0 && ::fstat(a.Fd(), &st) == 0 && st.st_size == a.End()) {
    Registry &r = Store();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto &ix : r.indexes) {
      if (ix->dev != st.st_dev || ix->ino != st.st_ino) continue;
      // An index let go since its last lookup is in step only when the file's change time and
      // first and last bytes are still those it saw (a file made where it was, of its number,
      // is another file).
      bool same = ix->pin.ok();
      if (!same && ix->ctime.tv_sec == before.st_ctim.tv_sec && ix->ctime.tv_nsec == before.st_ctim.tv_nsec) {
        std::string head, tail;
        ReadGuards(a.Fd(), *ix, head, tail);
        same = head == ix->head && tail == ix->tail;
      }
      if (same && ix->parsed == static_cast<uint64_t>(a.LastStart()) && ix->size == a.LastStart() && ix->size == before.st_size &&
          ix->mtime.tv_sec == before.st_mtim.tv_sec && ix->mtime.tv_nsec == before.st_mtim.tv_nsec) {
        TDataVector values;
        if (LineValues(line, values, false) && !values.empty()) AddRow(r, *ix, values, static_cast<uint64_t>(a.LastStart()));
        ix->parsed = static_cast<uint64_t>(st.st_size);
        ix->size = st.st_size;
        ix->mtime = st.st_mtim;
        ix->ctime = st.st_ctim;
        const std::string written = line + "\r\n";
        if (ix->head.size() == kGuard && written.size() >= kGuard)
          ix->tail = written.substr(written.size() - kGuard);
        else
          ReadGuards(a.Fd(), *ix, ix->head, ix->tail);
      }
      break;
    }
  }
  a.Close();
}

Backlog::~Backlog() {
  try {
    Flush();
  } catch (...) {
    // The program goes on (or ends) without them.
  }
}

bool Backlog::Store(const std::string &fileName, File &f, int firstWaitMs) {
  for (size_t done = 0; done < f.rows.size(); ++done) {
    try {
      AppendRow(fileName, f.rows[done], done == 0 ? firstWaitMs : 0);
    } catch (const ENumericFileLocked &) {
      if (done == 0 && firstWaitMs > 0) f.waited = true;
      f.rows.erase(f.rows.begin(), f.rows.begin() + static_cast<ptrdiff_t>(done));
      return false;
    } catch (...) {
      f.rows.erase(f.rows.begin(), f.rows.begin() + static_cast<ptrdiff_t>(done));
      throw;
    }
  }
  f.rows.clear();
  return true;
}

bool Backlog::Append(const std::string &fileName, std::span<const double> row) {
  if (fileName.empty()) return true;
  File &f = files_[fileName];
  f.rows.emplace_back(row.begin(), row.end());
  try {
    return Store(fileName, f, f.waited ? 0 : kAppendWaitMs);
  } catch (...) {
    // Only the rows kept from before stay kept.
    if (!f.rows.empty()) f.rows.pop_back();
    throw;
  }
}

void Backlog::Flush() {
  for (auto &[name, f] : files_)
    if (!f.rows.empty()) Store(name, f, 0);
}

bool Backlog::TakeNote(const std::string &fileName) {
  const auto it = files_.find(fileName);
  if (it == files_.end() || it->second.rows.empty() || it->second.said) return false;
  it->second.said = true;
  return true;
}

void Backlog::NewComputation() {
  for (auto &[name, f] : files_) f.waited = false;
}

bool Backlog::Find(const std::string &fileName, const Query &query, TDataVector &results) const {
  results.clear();
  const auto it = files_.find(fileName);
  if (it == files_.end()) return false;
  const ResultCounts none;
  for (const std::vector<double> &row : it->second.rows) {
    const TDataVector values(row.begin(), row.end());
    if (values.size() > query.point.size() && values[query.point.size()] == kRowMark && Answers(values, query, none, &results))
      return true;
  }
  results.clear();
  return false;
}

std::size_t Backlog::Kept(const std::string &fileName) const {
  const auto it = files_.find(fileName);
  return it == files_.end() ? 0 : it->second.rows.size();
}

Hold::Hold() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.holds;
}

Hold::~Hold() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  --r.holds;
  LetGoUnlessHeld(r);
}

std::size_t HeldFiles() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<std::size_t>(std::count_if(r.indexes.begin(), r.indexes.end(), [](const auto &ix) { return ix->pin.ok(); }));
}

std::size_t IndexBudgetSlots() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.budget;
}

void SetIndexBudgetSlots(std::size_t slotCount) {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  r.budget = slotCount;
  r.indexes.clear();
}

std::size_t IndexBytes() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  size_t bytes = 0;
  for (const auto &ix : r.indexes) bytes += ix->table.Slots() * sizeof(Table::Slot);
  return bytes;
}

void ForgetIndexes() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  r.indexes.clear();
}

} // namespace evaldb
