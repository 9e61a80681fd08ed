// The evaluation database store: lookups through an index of each file kept in step with the
// file (mapped into memory), appends that keep the index in step, and the rows kept for locked
// databases.
#include "EvalDatabase.h"

#include "oxmat.h"
#include "oxmat_internal.h"

#include "FileHandle.h"
#include "SafePath.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace evaldb {
namespace {

using oxmat_internal::IoError;
using oxmat_internal::LineValues;
using Clock = std::chrono::steady_clock;

// Cells of the coordinates, free of units: a coordinate's cell is its sign with the bits of its
// size (IEEE order is the order of sizes) without the low kCellShift bits: 65536 neighbouring
// doubles, a relative width of 2^-36 to 2^-37. Two coordinates SameStoredCoordinate accepts (one
// double, or, from kLossySize up, values less than 0.5e-16 apart: at most 0.5e-16 / 2^-60 < 58
// doubles, the spacing of the doubles from 2^-8 < kLossySize) lie in one cell or in neighbouring
// ones; the neighbour is looked at too when a coordinate lies within kNear doubles of its cell's
// edge.
constexpr int kCellShift = 16;
constexpr uint64_t kNear = 256;
static_assert(kLossySize > 1.0 / 256 && 0.5e-16 * 1152921504606846976.0 < 58 && kNear > 58, "the cells cover the tolerance");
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

// The key of n cells under a tag (the identity's bits, or kOldLayoutTag).
constexpr uint64_t kKeySeed = 0x243F6A8885A308D3ULL;
uint64_t Finish(uint64_t h) { return h == 0 ? 1 : h; }
uint64_t Key(size_t n, uint64_t tag, const uint64_t *cells) {
  uint64_t h = Mix(Mix(kKeySeed, n), tag);
  for (size_t i = 0; i < n; ++i) h = Mix(h, cells[i]);
  return Finish(h);
}
uint64_t KeyOfValues(size_t n, uint64_t tag, const double *values) {
  uint64_t h = Mix(Mix(kKeySeed, n), tag);
  for (size_t i = 0; i < n; ++i) h = Mix(h, Cell(values[i]));
  return Finish(h);
}

bool AnyMissing(const double *from, const double *to) {
  return std::any_of(from, to, [](double x) { return IsMissing(x); });
}

// Whether a row's first values are the point: the same doubles (rows that name their model, written
// by this program with every digit), or also 16-decimal texts the point rounds to (stored: old-
// layout rows, whose files may have been written so).
bool NearPoint(const double *a, std::span<const double> b, bool stored) {
  for (size_t i = 0; i < b.size(); ++i)
    if (!(stored ? SameStoredCoordinate(a[i], b[i]) : SameCoordinate(a[i], b[i]))) return false;
  return true;
}

bool SameTime(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The result counts of the rows of each model (n, identity) in one file.
using ResultCounts = std::map<std::pair<size_t, uint64_t>, std::vector<size_t>>;

void NoteResultCount(ResultCounts &counts, size_t n, double identity, size_t k) {
  std::vector<size_t> &v = counts[{n, Bits(identity)}];
  if (std::find(v.begin(), v.end(), k) == v.end()) v.push_back(k);
}

bool HasCount(const ResultCounts &counts, size_t n, double identity, size_t k) {
  const auto it = counts.find({n, Bits(identity)});
  return it != counts.end() && std::find(it->second.begin(), it->second.end(), k) != it->second.end();
}

// The result counts of the runs of each model in this program (NoteRun, AppendRow). Made once
// and never destroyed: a backlog that goes at the program's end still finds it.
struct Runs {
  std::mutex lock;
  ResultCounts counts;
};
Runs &RunStore() {
  static Runs *const r = new Runs;
  return *r;
}

bool RanWithResults(size_t n, double identity, size_t k) {
  Runs &r = RunStore();
  std::lock_guard<std::mutex> guard(r.lock);
  return HasCount(r.counts, n, identity, k);
}

// Whether values (one row) answers the query; results receives its results when it does.
// counts: the result counts of the file's rows (for old-layout rows).
bool Answers(const TDataVector &values, const Query &q, const ResultCounts &counts, TDataVector *results) {
  const size_t n = q.point.size();
  if (values.size() <= n || !NearPoint(values.data(), q.point, values[n] != kRowMark)) return false;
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
  if (!HasCount(counts, n, q.identity, k) && !RanWithResults(n, q.identity, k)) return false;
  if (results) results->assign(values.begin() + static_cast<ptrdiff_t>(n), values.end());
  return true;
}

// The first LF from p on, before end; null when there is none. Lines are short (about 150 bytes
// a row): 16 bytes at a time in line, without a call for each.
inline const char *NextLineEnd(const char *p, const char *end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), lf));
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  return static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
}

// The size of the blocks ForEachLine reads (SetReadBlockBytes): a block read is scanned while it
// is still in the processor's cache.
std::atomic<size_t> gReadBlock{kReadBlockBytes};

// The lines of a range of a file, read in large blocks: only whole lines (ended by LF), with CR
// and (at offset 0) a UTF-8 byte-order mark taken off. f(offset of the line, line); f returns
// false to stop. A line longer than kLongestNumericLine is skipped without being kept (no row of
// ours is that long). Returns the end of the whole lines read.
// The blocks are read into a buffer the thread keeps for its next reading (one block), so that a
// pass over a large file touches no fresh memory; a line begun at the end of a block is read again
// whole with the next one, and only a line longer than a block is gathered piece by piece.
template <class F>
uint64_t ForEachLine(int fd, uint64_t from, uint64_t to, const std::string &name, F f) {
  thread_local std::vector<char> kept;
  thread_local bool keptInUse = false;
  std::vector<char> own;
  const bool useKept = !keptInUse;
  std::vector<char> &buf = useKept ? kept : own;
  const size_t block = std::max<size_t>(gReadBlock.load(std::memory_order_relaxed), 2);
  if (buf.size() != block) std::vector<char>(block).swap(buf);
  struct InUse {
    bool on;
    explicit InUse(bool kept) : on(kept) {
      if (on) keptInUse = true;
    }
    ~InUse() {
      if (on) keptInUse = false;
    }
  } inUse(useKept);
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
    uint64_t next = at + static_cast<uint64_t>(got);
    while (p < e) {
      const char *nl = NextLineEnd(p, e);
      if (!nl) {
        if (carry.empty() && !skipping && p != buf.data() && next < to) {
          next = at + static_cast<uint64_t>(p - buf.data());  // read again from its start
          break;
        }
        if (!skipping && carry.size() + static_cast<size_t>(e - p) > kLongestNumericLine) {
          skipping = true;
          std::string().swap(carry);
        }
        if (!skipping) carry.append(p, e);
        break;
      }
      std::string_view line;
      uint64_t lineAt = at + static_cast<uint64_t>(p - buf.data());
      bool more = true;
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
          more = f(lineAt, line);
        }
      }
      carry.clear();
      p = nl + 1;
      carryAt = at + static_cast<uint64_t>(p - buf.data());
      if (!more) return carryAt;
    }
    at = next;
  }
  return carry.empty() && !skipping ? at : carryAt;
}

// ---- Reading a file mapped into memory
//
// Another program may cut the file shorter at any moment; a page of the mapping beyond the new
// end then raises SIGBUS when it is read. Every read of a mapping is a copy under a guard that
// turns that signal into a failed read (the file is then taken as changed). A SIGBUS of anything
// else goes to the handler there was before.

thread_local sigjmp_buf *tMappedRead = nullptr;
struct sigaction gBusBefore {};

void OnBus(int sig, siginfo_t *info, void *context) {
  if (sigjmp_buf *jump = tMappedRead) {
    tMappedRead = nullptr;
    siglongjmp(*jump, 1);
  }
  if (gBusBefore.sa_flags & SA_SIGINFO) {
    if (gBusBefore.sa_sigaction) {
      gBusBefore.sa_sigaction(sig, info, context);
      return;
    }
  } else if (gBusBefore.sa_handler == SIG_IGN) {
    return;
  } else if (gBusBefore.sa_handler != SIG_DFL && gBusBefore.sa_handler != nullptr) {
    gBusBefore.sa_handler(sig);
    return;
  }
  // The system's own end for the fault: it happens again once the handler returns.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(SIGBUS, &standard, nullptr);
}

void GuardMappedReads() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBus;
    // SA_NODEFER: left by a jump, the handler leaves the signal unblocked without a system call
    // to save and restore the mask at every read.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gBusBefore);
  });
}

// Copies n bytes of a mapping; false when they lie beyond the file's end now.
bool CopyMapped(char *to, const char *from, size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  tMappedRead = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tMappedRead = nullptr;
  return true;
}

// A file mapped for reading (MAP_SHARED: what other programs write shows at once).
class Mapping {
public:
  Mapping() = default;
  Mapping(const Mapping &) = delete;
  Mapping &operator=(const Mapping &) = delete;
  ~Mapping() { reset(); }
  // Maps at least size bytes of fd (with room to grow); false when the file cannot be mapped.
  bool Cover(int fd, uint64_t size) {
    if (base_ && length_ >= size) return true;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t want = size + std::max<uint64_t>(size / 8, uint64_t(1) << 20);
    const size_t length = static_cast<size_t>((want + page - 1) / page * page);
    void *p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    reset();
    if (p == MAP_FAILED) return false;
    GuardMappedReads();
    base_ = static_cast<const char *>(p);
    length_ = length;
    return true;
  }
  bool Covers(uint64_t end) const { return base_ && end <= length_; }
  const char *Base() const { return base_; }
  bool Read(uint64_t at, size_t n, char *to) const { return Covers(at + n) && CopyMapped(to, base_ + at, n); }
  void reset() {
    if (base_) ::munmap(const_cast<char *>(base_), length_);
    base_ = nullptr;
    length_ = 0;
  }

private:
  const char *base_ = nullptr;
  size_t length_ = 0;
};

struct TableSlot {
  uint64_t key = 0;  // 0: empty
  uint64_t offset = 0;
};

// The memory of a table's slots, zero when it comes. A large one is anonymous memory mapped in
// huge pages where the system gives them (MADV_HUGEPAGE): the 32 MB of the index of 10^6 rows
// are then faulted in by a few dozen faults, not by 8192 (where a first touch of memory is
// dear, each fault costs tens of microseconds). std::bad_alloc when there is no memory.
class SlotMemory {
public:
  SlotMemory() = default;
  explicit SlotMemory(size_t count) : size_(count) {
    if (count == 0) return;
    const size_t bytes = count * sizeof(TableSlot);
    if (bytes < kHugePage) {
      slots_ = static_cast<TableSlot *>(std::calloc(count, sizeof(TableSlot)));
      if (!slots_) throw std::bad_alloc();
      return;
    }
    // Mapped a huge page larger, the part before the first boundary and after the end given back.
    void *raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw), aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    if (const size_t after = start + bytes + kHugePage - (aligned + bytes)) ::munmap(reinterpret_cast<void *>(aligned + bytes), after);
    slots_ = reinterpret_cast<TableSlot *>(aligned);
    mapped_ = true;
    ::madvise(slots_, bytes, MADV_HUGEPAGE);
  }
  SlotMemory(const SlotMemory &) = delete;
  SlotMemory &operator=(const SlotMemory &) = delete;
  ~SlotMemory() { Free(); }
  void swap(SlotMemory &other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(size_, other.size_);
    std::swap(mapped_, other.mapped_);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  TableSlot &operator[](size_t i) { return slots_[i]; }
  const TableSlot &operator[](size_t i) const { return slots_[i]; }
  const TableSlot *begin() const { return slots_; }
  const TableSlot *end() const { return slots_ + size_; }

private:
  static constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  void Free() {
    if (mapped_) ::munmap(slots_, size_ * sizeof(TableSlot));
    else std::free(slots_);
    slots_ = nullptr;
    size_ = 0;
    mapped_ = false;
  }
  TableSlot *slots_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

// Open addressing with linear probing; a key may occur many times (one point stored more than
// once, several rows in one cell), each with the offset of its row.
class Table {
public:
  using Slot = TableSlot;
  size_t Slots() const { return slots_.size(); }
  // The slot count after n more entries.
  size_t SlotsFor(size_t more) const {
    size_t cap = std::max<size_t>(slots_.size(), 16);
    while ((used_ + more) * 4 > cap * 3) cap *= 2;
    return cap;
  }
  void Grow(size_t cap) {
    if (cap <= slots_.size()) return;
    SlotMemory old(cap);
    old.swap(slots_);
    used_ = 0;
    for (const Slot &s : old)
      if (s.key) Put(s.key, s.offset);
  }
  void Insert(uint64_t key, uint64_t offset) {
    Grow(SlotsFor(1));
    Put(key, offset);
  }
  // Inserts n entries (room made for them). Their slots lie anywhere in the table: each is
  // fetched a few entries ahead, so that the waits for memory overlap.
  void InsertMany(const Slot *entries, size_t n) {
    Grow(SlotsFor(n));
    const size_t mask = slots_.size() - 1;
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(&slots_[entries[i + kAhead].key & mask], 1);
      Put(entries[i].key, entries[i].offset);
    }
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
    SlotMemory().swap(slots_);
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
  SlotMemory slots_;
  size_t used_ = 0;
};

constexpr size_t kGuard = 32;

struct Index {
  // The file held: a descriptor of its own (not a copy of the caller's, so that it holds no lock
  // of theirs) and the mapping. While it is held, no file deleted and made anew takes its number:
  // (dev, ino) names this file and no other.
  vcl::TFileHandle pin;
  Mapping map;
  // The descriptor of the last append of ours, kept for the next one while the file is held.
  vcl::TFileHandle appendFd;
  std::string appendName;  // the name appendFd was opened by
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t parsed = 0;  // the whole lines up to here are in the index
  bool built = false;   // the index holds the file up to `parsed`
  bool passed = false;  // a lookup answered from one pass over the file: built at the next
  off_t size = -1;      // size and times of the file when last looked at
  timespec mtime{}, ctime{};
  // The bytes at the start of the file and before `parsed` (guardSize of each).
  char head[kGuard] = {}, tail[kGuard] = {};
  size_t guardSize = 0;
  Table table;
  ResultCounts counts;
  std::array<uint64_t, 3> lastCounted{};  // (n, identity, count) of the last row counted
  uint64_t oldRows = 0;         // rows without a mark
  std::vector<size_t> oldBuilt; // variable counts whose old-layout rows are in the table
  bool scanOnly = false;        // beyond the memory bound: every lookup reads the file
  uint64_t lastUse = 0;
  Clock::time_point usedAt{};

  bool Held() const { return pin.ok(); }
  void LetGo() {
    map.reset();
    appendFd.reset();
    pin.reset();
  }
  void Reset() {
    parsed = 0;
    built = false;
    passed = false;
    size = -1;
    guardSize = 0;
    table.Clear();
    counts.clear();
    lastCounted = {};
    oldRows = 0;
    oldBuilt.clear();
    scanOnly = false;
  }
  // n bytes at `at`: from the mapping, or read from the file (through fd, when given, else the
  // index's own descriptor) when it is not mapped that far.
  bool Read(uint64_t at, size_t n, char *to, int fd = -1) const {
    if (map.Covers(at + n)) return map.Read(at, n, to);
    if (fd < 0) fd = pin.fd();
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd, to + done, n - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
};

// Every index of the process, the least recently used first, and the bound of their slots. Made
// once and never destroyed: nothing depends on the order in which the program's statics go.
struct Registry {
  std::mutex lock;
  std::list<std::unique_ptr<Index>> indexes;
  size_t budget = size_t(1) << 24;
  uint64_t clock = 0;
  int holds = 0;              // computations under way (Hold)
  bool letGoPending = false;  // the idle timer runs
};

Registry &Store() {
  static Registry *const r = new Registry;
  return *r;
}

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

// ---- Letting go of files

bool AnyHeld(const Registry &r) {
  return std::any_of(r.indexes.begin(), r.indexes.end(), [](const auto &ix) { return ix->Held(); });
}

// Lets go of the files unused for kLetGoAfterMs (every file, with all) when no computation holds.
void LetGoIdle(Registry &r, bool all) {
  if (r.holds > 0) return;
  const auto now = Clock::now();
  for (const auto &ix : r.indexes)
    if (ix->Held() && (all || now - ix->usedAt >= std::chrono::milliseconds(kLetGoAfterMs))) ix->LetGo();
}

void ScheduleLetGo(Registry &r);

void LetGoTimer() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  r.letGoPending = false;
  LetGoIdle(r, false);
  ScheduleLetGo(r);
}

// Starts the idle timer of the program's event loop, when there is one on this thread and a file
// is held: it fires when the file used least recently has been unused for kLetGoAfterMs.
void ScheduleLetGo(Registry &r) {
  // (A computation under way schedules it again when it ends.)
  if (r.letGoPending || r.holds > 0 || !AnyHeld(r)) return;
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  Clock::time_point oldest = Clock::time_point::max();
  for (const auto &ix : r.indexes)
    if (ix->Held()) oldest = std::min(oldest, ix->usedAt);
  const auto due = oldest + std::chrono::milliseconds(kLetGoAfterMs) - Clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due).count();
  r.letGoPending = true;
  QTimer::singleShot(static_cast<int>(std::clamp<long long>(ms + 1, 1, kLetGoAfterMs)), app, &LetGoTimer);
}

// ---- Reading the fields of a line quickly
//
// Building an index reads every field of a file. The values it needs exactly are few: a field
// that may be the mark, the identity after it, and a result that may be missing; a coordinate
// only needs its cell, which a value within a few doubles of the exact one gives (the lookup
// probes the neighbouring cell of a coordinate near a cell's edge, kNear doubles wide, and checks
// every row it is given against the exact values of the file).

// 8 ASCII digits at p: false when they are not all digits; value receives their number.
inline bool EightDigits(const char *p, uint64_t &value) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  if ((((v & 0xF0F0F0F0F0F0F0F0ULL) | (((v + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4))) != 0x3333333333333333ULL)
    return false;
  v -= 0x3030303030303030ULL;
  v = (v * 10) + (v >> 8);
  value = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) + (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
  return true;
}

inline bool IsDigitChar(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Powers of ten as doubles: 10^k and 10^-k for k = 0 .. 308 (each the double nearest).
struct Powers {
  std::array<double, 309> up{}, down{};
};
const Powers &PowersOfTen() {
  static const Powers table = [] {
    Powers t;
    for (int k = 0; k <= 308; ++k) {
      t.up[static_cast<size_t>(k)] = static_cast<double>(std::pow(10.0L, static_cast<long double>(k)));
      t.down[static_cast<size_t>(k)] = static_cast<double>(std::pow(10.0L, static_cast<long double>(-k)));
    }
    return t;
  }();
  return table;
}

// The value of a field of the form the writers give it: blanks, an optional '-', 1 to 19 digits,
// optionally '.' or ',' and 1 to 16 digits, optionally 'E' or 'e', an optional sign and 1 to 3
// digits. exact: value is the field's correctly rounded value (a whole number below 2^53 with
// no exponent); otherwise it lies within a few doubles of it. False for any other text and for
// exponents beyond +-300 (the field is then read exactly).
bool QuickValue(std::string_view f, double &value, bool &exact) {
  const Powers &ten = PowersOfTen();
  if (f.size() == 25 && (f[8] == '.' || f[8] == ',')) {
    // The writers' own field: blanks, an optional '-' and digits in the first 8 characters, the
    // point, 16 decimals.
    uint64_t w = 0, whole = 0, high = 0, low = 0;
    std::memcpy(&w, f.data(), 8);
    const uint64_t text = w ^ 0x2020202020202020ULL;  // zero bytes where blanks are
    const int first = text ? __builtin_ctzll(text) / 8 : 8;
    // (Without a branch: the sign is as likely as not.)
    const bool negative = ((text >> (8 * (first & 7))) & 0xFF) == ('-' ^ ' ') && first < 8;
    const int digitsFrom = first + static_cast<int>(negative);
    if (digitsFrom < 8) {
      const uint64_t keep = ~uint64_t(0) << (8 * digitsFrom);
      if (EightDigits(reinterpret_cast<const char *>(&(w = (w & keep) | (0x3030303030303030ULL & ~keep))), whole) &&
          EightDigits(f.data() + 9, high) && EightDigits(f.data() + 17, low)) {
        const uint64_t fraction = high * 100000000ULL + low;
        exact = fraction == 0;
        const double x = static_cast<double>(whole) + static_cast<double>(fraction) * ten.down[16];
        value = negative ? -x : x;
        return true;
      }
    }
  }
  const char *p = f.data(), *e = p + f.size();
  // The padding, eight blanks at a time.
  for (uint64_t eight = 0; e - p >= 8 && (std::memcpy(&eight, p, 8), eight == 0x2020202020202020ULL);) p += 8;
  while (p < e && *p == ' ') ++p;
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  uint64_t whole = 0;
  int wholeDigits = 0;
  while (p < e && IsDigitChar(*p)) {
    if (++wholeDigits > 19) return false;
    whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
  }
  if (wholeDigits == 0) return false;
  uint64_t fraction = 0;
  int fractionDigits = 0;
  if (p < e && (*p == '.' || *p == ',')) {
    ++p;
    uint64_t eight = 0;
    while (e - p >= 8 && fractionDigits < 16 && EightDigits(p, eight)) {
      fraction = fraction * 100000000ULL + eight;
      fractionDigits += 8;
      p += 8;
    }
    while (p < e && IsDigitChar(*p)) {
      if (++fractionDigits > 16) return false;
      fraction = fraction * 10 + static_cast<unsigned>(*p++ - '0');
    }
    if (fractionDigits == 0) return false;
  }
  int exponent = 0;
  if (p < e && (*p == 'E' || *p == 'e')) {
    ++p;
    const bool below = p < e && *p == '-';
    if (p < e && (*p == '-' || *p == '+')) ++p;
    int digits = 0;
    while (p < e && IsDigitChar(*p)) {
      if (++digits > 3) return false;
      exponent = exponent * 10 + (*p++ - '0');
    }
    if (digits == 0 || exponent > 300) return false;
    if (below) exponent = -exponent;
  }
  if (p != e) return false;
  exact = fraction == 0 && exponent == 0 && whole < (uint64_t(1) << 53);
  double x = static_cast<double>(whole);
  if (fraction != 0) x += static_cast<double>(fraction) * ten.down[static_cast<size_t>(fractionDigits)];
  if (exponent > 0) x *= ten.up[static_cast<size_t>(exponent)];
  else if (exponent < 0) x *= ten.down[static_cast<size_t>(-exponent)];
  value = negative ? -x : x;
  return true;
}

// A value that must be read exactly for the index: one that may be the mark or a missing value.
bool Telling(double x) {
  return std::fabs(x - kRowMark) <= 4.0 || std::fabs(x - MissingValue) <= 1.0 || !(std::fabs(x) < 1e300);
}

// The values of the non-empty fields of a line, for the index (see above): exact where they tell
// a row's meaning, within two doubles elsewhere. False when a field does not convert (the line is
// no row). fields receives the texts.
bool IndexValues(std::string_view line, TDataVector &v, std::vector<std::string_view> &fields) {
  v.clear();
  fields.clear();
  uint64_t inexact = 0;  // fields (below 64) whose value is not exact
  const bool converted = oxmat_internal::ForEachField(line, [&](std::string_view field) {
    double x = 0;
    bool exact = false;
    if (!QuickValue(field, x, exact) || (!exact && Telling(x))) {
      long double precise = 0.0L;
      if (!oxmat_internal::ParseFileField(field, precise)) return false;
      x = static_cast<double>(precise);
      exact = true;
    }
    if (!exact && v.size() < 64) inexact |= uint64_t(1) << v.size();
    v.push_back(IsMissing(x) ? MissingValue : x);
    fields.push_back(field);
    return true;
  });
  if (!converted) return false;
  // The identity after a mark, exactly.
  for (size_t j = 0; j + 1 < v.size(); ++j)
    if (v[j] == kRowMark && (j + 1 >= 64 || (inexact >> (j + 1) & 1))) {
      long double precise = 0.0L;
      if (oxmat_internal::ParseFileField(fields[j + 1], precise)) v[j + 1] = SafeValue(static_cast<double>(precise));
    }
  return true;
}

// ---- Building the index

// Adds the entries of one row to the index; with a batch, room is made for them and they are
// added to the batch, which the caller inserts (Table::InsertMany) before the table is used.
void AddRow(Registry &r, Index &ix, const TDataVector &v, uint64_t offset, std::vector<uint64_t> &keys,
            std::vector<Table::Slot> *batch = nullptr) {
  if (ix.scanOnly) return;
  const size_t size = v.size();
  bool marked = false;
  keys.clear();
  for (size_t j = 0; j < size; ++j) {
    if (v[j] != kRowMark) continue;
    marked = true;
    // j coordinates, the mark, the identity, at least one result.
    if (j == 0 || j + 2 >= size) continue;
    // (Most rows of a file are of one model: the count the last row noted is not looked up.)
    const std::array<uint64_t, 3> model = {j, Bits(v[j + 1]), size - j - 2};
    if (model != ix.lastCounted) {
      NoteResultCount(ix.counts, j, v[j + 1], size - j - 2);
      ix.lastCounted = model;
    }
    if (!AnyMissing(v.data() + j + 2, v.data() + size)) keys.push_back(KeyOfValues(j, Bits(v[j + 1]), v.data()));
  }
  if (!marked) {
    ++ix.oldRows;
    for (size_t n : ix.oldBuilt)
      if (n < size && !AnyMissing(v.data() + n, v.data() + size)) keys.push_back(KeyOfValues(n, kOldLayoutTag, v.data()));
  }
  if (keys.empty()) return;
  const size_t want = ix.table.SlotsFor(keys.size() + (batch ? batch->size() : 0));
  if (want > ix.table.Slots() && !Reserve(r, ix, want)) {
    // Beyond the bound: this file is read whole at every lookup from now on.
    ix.table.Clear();
    if (batch) batch->clear();
    ix.scanOnly = true;
    return;
  }
  if (batch) {
    for (uint64_t k : keys) batch->push_back({k, offset});
    return;
  }
  for (uint64_t k : keys) ix.table.Insert(k, offset);
}

// The first and last bytes of the whole lines indexed (kGuard of each, or fewer in a small file);
// false when they cannot be read. fd: as Index::Read takes it.
bool ReadGuards(const Index &ix, char *head, char *tail, int fd = -1) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kGuard, ix.parsed));
  return n == 0 || (ix.Read(0, n, head, fd) && ix.Read(ix.parsed - n, n, tail, fd));
}

// Notes the guards of the file as it is now.
void NoteGuards(Index &ix) {
  ix.guardSize = ReadGuards(ix, ix.head, ix.tail) ? static_cast<size_t>(std::min<uint64_t>(kGuard, ix.parsed)) : kGuard + 1;
}

// Whether the guards are those noted.
bool GuardsHold(const Index &ix, int fd = -1) {
  char head[kGuard], tail[kGuard];
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kGuard, ix.parsed));
  return n == ix.guardSize && ReadGuards(ix, head, tail, fd) && std::memcmp(head, ix.head, n) == 0 &&
         std::memcmp(tail, ix.tail, n) == 0;
}

// Nothing changed since the index last looked (st: the status of the name now): the same size and
// times, the same first and last bytes. No system call: the bytes are the mapping's.
bool Unchanged(const Index &ix, const struct stat &st) {
  return ix.Held() && ix.built && st.st_size == ix.size && SameTime(st.st_mtim, ix.mtime) && SameTime(st.st_ctim, ix.ctime) &&
         GuardsHold(ix);
}

// Reads the lines of the file from `parsed` on into the index (the whole file for an index
// reset), and notes the file's size and times (st).
void ReadOn(Registry &r, Index &ix, const struct stat &st, const std::string &name) {
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (!ix.scanOnly && size > ix.parsed + (1 << 20)) {
    // Room for the rows to come at once (by the lines of the first 64 KiB), not grown in steps.
    std::vector<char> sample(1 << 16);
    const ssize_t got = ::pread(ix.pin.fd(), sample.data(), sample.size(), static_cast<off_t>(ix.parsed));
    const auto lines = got > 0 ? std::count(sample.begin(), sample.begin() + got, '\n') : 0;
    if (lines > 0) {
      const size_t rows = static_cast<size_t>(static_cast<double>(size - ix.parsed) / static_cast<double>(got) * static_cast<double>(lines));
      const size_t want = ix.table.SlotsFor(rows);
      if (want > ix.table.Slots() && Reserve(r, ix, want)) ix.table.Grow(want);
    }
  }
  if (!ix.scanOnly) {
    TDataVector values;
    std::vector<uint64_t> keys;
    std::vector<std::string_view> fields;
    // The entries go into the table in batches (InsertMany).
    constexpr size_t kBatch = 512;
    std::vector<Table::Slot> batch;
    batch.reserve(kBatch + 16);
    ix.parsed = ForEachLine(ix.pin.fd(), ix.parsed, static_cast<uint64_t>(st.st_size), name, [&](uint64_t at, std::string_view line) {
      // (An index given up on the way is not fed the rest of the file.)
      if (!ix.scanOnly && IndexValues(line, values, fields) && !values.empty()) AddRow(r, ix, values, at, keys, &batch);
      if (batch.size() >= kBatch) {
        ix.table.InsertMany(batch.data(), batch.size());
        batch.clear();
      }
      return true;
    });
    if (!ix.scanOnly) ix.table.InsertMany(batch.data(), batch.size());
    ix.built = true;
    NoteGuards(ix);
  }
  ix.size = st.st_size;
  ix.mtime = st.st_mtim;
  ix.ctime = st.st_ctim;
}

// Brings a held index in step with the file (st: its status now).
void Sync(Registry &r, Index &ix, const struct stat &st, const std::string &name) {
  bool again = !ix.built || static_cast<uint64_t>(st.st_size) < ix.parsed;
  // Written over in place at the same size (an editor's save), at another time; or with its
  // modification time kept ("cp -p", a restore), which still changes the change time.
  if (!again && st.st_size == ix.size && (!SameTime(st.st_mtim, ix.mtime) || !SameTime(st.st_ctim, ix.ctime))) again = true;
  // Written over within the time granularity of the file system (FAT, exFAT, NFS, or the
  // system's coarse clock), or grown after being written over: its first bytes, or the last ones
  // indexed, differ.
  if (!again && ix.parsed > 0) again = !GuardsHold(ix);
  if (again) {
    const bool passed = ix.passed;
    ix.Reset();
    ix.passed = passed;
  }
  ReadOn(r, ix, st, name);
  ix.map.Cover(ix.pin.fd(), static_cast<uint64_t>(st.st_size));
}

// Takes the old-layout rows of n-variable models into the index.
void BuildOldLayout(Registry &r, Index &ix, size_t n, const std::string &name) {
  ix.oldBuilt.push_back(n);
  if (ix.oldRows == 0) return;
  TDataVector values;
  std::vector<std::string_view> fields;
  std::vector<std::pair<uint64_t, uint64_t>> entries;
  ForEachLine(ix.pin.fd(), 0, ix.parsed, name, [&](uint64_t at, std::string_view line) {
    if (!IndexValues(line, values, fields) || values.size() <= n) return true;
    if (std::find(values.begin(), values.end(), kRowMark) != values.end()) return true;
    if (AnyMissing(values.data() + n, values.data() + values.size())) return true;
    entries.emplace_back(KeyOfValues(n, kOldLayoutTag, values.data()), at);
    return true;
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
  uint64_t cellsHere[8];
  std::vector<uint64_t> cellsMore;
  uint64_t *cells = n <= 8 ? cellsHere : (cellsMore.resize(n), cellsMore.data());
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
  keys.push_back(Key(n, tag, cells));
  if (near.empty()) return true;
  if ((size_t(1) << std::min<size_t>(near.size(), 16)) > kMostProbes) return false;
  std::vector<uint64_t> probe(cells, cells + n);
  for (uint32_t mask = 1; mask < (1u << near.size()); ++mask) {
    std::copy(cells, cells + n, probe.begin());
    for (size_t k = 0; k < near.size(); ++k)
      if (mask & (1u << k)) probe[near[k].i] = near[k].other;
    keys.push_back(Key(n, tag, probe.data()));
  }
  return true;
}

// The line that starts at offset, up to `end` (without its line end): false when offset starts
// no line (the file was written over since it was indexed), or the line has no line end before
// `end` or is beyond the bound.
bool LineAt(const Index &ix, uint64_t offset, uint64_t end, std::string &line) {
  line.clear();
  if (offset >= end) return false;
  constexpr size_t kPiece = 512;
  char buf[kPiece + 1];
  // The byte before it ends a line, so a piece of a row never answers.
  uint64_t at = offset > 0 ? offset - 1 : 0;
  bool first = true;
  while (at < end) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, end - at));
    if (!ix.Read(at, n, buf)) return false;
    const char *from = buf;
    if (first && offset > 0) {
      if (buf[0] != '\n') return false;
      ++from;
    }
    first = false;
    const char *stop = buf + n;
    const char *nl = static_cast<const char *>(std::memchr(from, '\n', static_cast<size_t>(stop - from)));
    line.append(from, static_cast<size_t>((nl ? nl : stop) - from));
    if (nl) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (offset == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
      return true;
    }
    if (line.size() > kLongestNumericLine) return false;
    at += n;
  }
  return false;
}

// The first value of a line (of its first field that is not empty, as LineValues reads a line)
// decides most lines of a pass: false when it lies farther from x1 than the same-point rule
// allows.
bool MayBeThePoint(std::string_view line, double x1) {
  std::string_view field;
  if (line.size() > 25 && line[25] == '\t' && line[0] != '\t') {
    field = line.substr(0, 25);  // the writers' field
  } else {
    const size_t start = line.find_first_not_of('\t');
    if (start == std::string_view::npos) return false;
    field = line.substr(start, line.find('\t', start) - start);
  }
  double first = 0;
  bool exact = false;
  // Another form is looked at whole.
  if (!QuickValue(field, first, exact)) return true;
  // Within two doubles of the value: far from the point by more than the rule allows.
  const double size = std::max(std::fabs(first), std::fabs(x1));
  return std::fabs(first - x1) <= 1e-15 * size + (size >= 0.99 * kLossySize ? 1e-16 : 0.0) || !(size < HUGE_VAL);
}

// The decisions of a pass over the file for the first row that answers q (ScanLookup's answer),
// line by line in the file's order.
class Pass {
public:
  explicit Pass(const Query &q, TDataVector &results) : q_(q), results_(results) {}
  // Takes a whole line that MayBeThePoint; false when the pass is over (found, or unsure).
  bool Take(std::string_view line) {
    const size_t n = q_.point.size();
    if (!LineValues(line, values_, false) || values_.size() <= n || !NearPoint(values_.data(), q_.point, true)) return true;
    if (values_[n] == kRowMark) {
      found_ = Answers(values_, q_, none_, &results_);
      return !found_;
    }
    if (q_.own && std::find(values_.begin(), values_.end(), kRowMark) == values_.end() &&
        !AnyMissing(values_.data() + n, values_.data() + values_.size())) {
      // An old-layout row before any answer: it answers when its length is a count this program
      // knows, and may by the counts of the whole file otherwise.
      if (RanWithResults(n, q_.identity, values_.size() - n)) {
        results_.assign(values_.begin() + static_cast<ptrdiff_t>(n), values_.end());
        found_ = true;
      } else {
        unsure_ = true;
      }
      return false;
    }
    return true;
  }
  // 1: found (results), 0: no row answers, -1: old-layout rows may answer by the result counts of
  // the whole file, which a pass does not gather (the caller reads the file whole).
  int Outcome() {
    if (unsure_ || !found_) results_.clear();
    return unsure_ ? -1 : found_ ? 1 : 0;
  }

private:
  const Query &q_;
  TDataVector &results_;
  TDataVector values_;
  const ResultCounts none_;
  bool found_ = false, unsure_ = false;
};

// The first values near x1, as PlainlyFar reads the writers' fixed field: N, its digits to 8
// decimals as a whole number (the value's size lies in [N, N + 1) 1e-8), in a range for each sign.
// Near is within 2e-8 + 1e-15 of the larger size (with room to spare, MayBeThePoint's rule is
// narrower); a size of 1e15 and more, or no number, has no range (every line may be near).
class FirstValueWindow {
public:
  explicit FirstValueWindow(double x1) : on_(std::fabs(x1) < 1e15) {
    if (!on_) return;
    const double centre = x1 * 1e8, room = 4 + 1e-7 * std::max(1e8, std::fabs(x1));
    Range(centre, room, pos_);
    Range(-centre, room, neg_);
  }
  bool On() const { return on_; }
  bool Near(bool negative, uint64_t n) const {
    const Span &s = negative ? neg_ : pos_;
    return n - s.low <= s.width;
  }

private:
  struct Span {
    uint64_t low = 0, width = 0;
  };
  static void Range(double centre, double room, Span &s) {
    // (N is below 10^16: 8 places and 8 decimals.)
    constexpr double kBeyond = 1e17;
    const double low = std::floor(centre - room), high = std::ceil(centre + room);
    if (high < 0 || low > kBeyond) {
      s = {UINT64_MAX, 0};  // no size is near
      return;
    }
    s.low = static_cast<uint64_t>(std::max(0.0, low));
    s.width = static_cast<uint64_t>(std::min(high, kBeyond)) - s.low;
  }
  bool on_;
  Span pos_, neg_;
};

// Whether the first value of the line is plainly far from the window's x1, from the writers'
// fixed field (up to 8 places before the decimal separator, 16 after it) read to 8 decimals;
// false when it may be near, or the line has another form (MayBeThePoint decides then). An
// exponent form may have its separator where the fixed one has it ("       1.12345678901E-300"):
// its last 8 places are no digits.
inline bool PlainlyFar(std::string_view line, const FirstValueWindow &window) {
  if (!window.On() || line.size() <= 25 || line[25] != '\t' || (line[8] != '.' && line[8] != ',')) return false;
  uint64_t w = 0, whole = 0, high = 0, low = 0;
  if (!EightDigits(line.data() + 17, low)) return false;
  std::memcpy(&w, line.data(), 8);
  const uint64_t text = w ^ 0x2020202020202020ULL;
  const int first = text ? __builtin_ctzll(text) / 8 : 8;
  const bool negative = ((text >> (8 * (first & 7))) & 0xFF) == ('-' ^ ' ') && first < 8;
  const int digitsFrom = first + static_cast<int>(negative);
  if (digitsFrom >= 8) return false;
  const uint64_t keep = ~uint64_t(0) << (8 * digitsFrom);
  w = (w & keep) | (0x3030303030303030ULL & ~keep);
  if (!EightDigits(reinterpret_cast<const char *>(&w), whole) || !EightDigits(line.data() + 9, high)) return false;
  return !window.Near(negative, whole * 100000000ULL + high);
}

// One pass over the file (see Pass), through reads: the lines whose first value is PlainlyFar
// or not MayBeThePoint are passed over without being read further.
int PassOver(int fd, uint64_t size, const std::string &name, const Query &q, TDataVector &results) {
  Pass pass(q, results);
  const double x1 = q.point[0];
  const FirstValueWindow window(x1);
  ForEachLine(fd, 0, size, name, [&](uint64_t, std::string_view line) {
    return PlainlyFar(line, window) || !MayBeThePoint(line, x1) || pass.Take(line);
  });
  return pass.Outcome();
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
    if (!LineValues(line, values, false) || values.empty()) return true;
    for (size_t j = 1; j + 2 < values.size(); ++j)
      if (values[j] == kRowMark) NoteResultCount(counts, j, values[j + 1], values.size() - j - 2);
    if (values.size() <= n || !NearPoint(values.data(), q.point, true)) return true;
    if (values[n] == kRowMark) {
      if (foundAt == UINT64_MAX && Answers(values, q, none, &found)) foundAt = at;
    } else if (q.own && std::find(values.begin(), values.end(), kRowMark) == values.end() &&
               !AnyMissing(values.data() + n, values.data() + values.size())) {
      // Its length decides once the result counts of the whole file are known.
      old.emplace_back(at, values);
    }
    return true;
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

Index *Find(Registry &r, const struct stat &st) {
  for (const auto &ix : r.indexes)
    if (ix->dev == st.st_dev && ix->ino == st.st_ino) return ix.get();
  return nullptr;
}

// The index of the file open as fd (st: its status; the caller's descriptor becomes the index's
// own when the index does not hold its file), made when there is none, and held.
Index &Take(Registry &r, vcl::TFileHandle &fd, const struct stat &st) {
  Index *ix = Find(r, st);
  if (!ix) {
    // The indexes of files deleted since go, and give their space back.
    std::erase_if(r.indexes, [](const auto &i) {
      struct stat held {};
      return i->Held() && (::fstat(i->pin.fd(), &held) != 0 || held.st_nlink == 0);
    });
    // A bound on the number of files too: the least recently used goes.
    constexpr size_t kMostIndexes = 64;
    if (r.indexes.size() >= kMostIndexes)
      r.indexes.erase(std::min_element(r.indexes.begin(), r.indexes.end(),
                                       [](const auto &a, const auto &b) { return a->lastUse < b->lastUse; }));
    auto made = std::make_unique<Index>();
    made->dev = st.st_dev;
    made->ino = st.st_ino;
    r.indexes.push_back(std::move(made));
    ix = r.indexes.back().get();
  }
  if (!ix->Held()) {
    ix->pin = std::move(fd);
    // Let go since it was last used: held again. A file made since in the place of a deleted
    // one may have its number; its change time and its first and last bytes tell (an append of
    // another program changes the time too, and the file is then read again).
    if (ix->built && (!SameTime(st.st_ctim, ix->ctime) || !GuardsHold(*ix))) ix->Reset();
    ix->map.Cover(ix->pin.fd(), static_cast<uint64_t>(st.st_size));
  }
  return *ix;
}

// Reads fileName's status by its name (the one system call of a lookup in step): false when there
// is no such file; vcl::EInOutError when it cannot be looked at or is no regular file.
bool NameStatus(const std::string &fileName, struct stat &st) {
  errno = 0;
  if (::stat(fileName.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    IoError("Не може да бъде отворен файлът", fileName);
  }
  if (!S_ISREG(st.st_mode)) throw vcl::EInOutError("Файлът " + fileName + " " + vcl::kNotRegularFile);
  return true;
}

// The rows of the index that answer q, read from the file as it is now; the first in the file.
bool AnswerFromIndex(Registry &r, Index &ix, const Query &q, const std::string &name, TDataVector &results, bool &probed) {
  const size_t n = q.point.size();
  if (q.own && !ix.scanOnly && std::find(ix.oldBuilt.begin(), ix.oldBuilt.end(), n) == ix.oldBuilt.end())
    BuildOldLayout(r, ix, n, name);
  thread_local std::vector<uint64_t> keys, old, offsets;
  thread_local std::string line;
  thread_local TDataVector values;
  probed = !ix.scanOnly && ProbeKeys(q.point, Bits(q.identity), keys) && (!q.own || ProbeKeys(q.point, kOldLayoutTag, old));
  if (!probed) return false;
  if (q.own) keys.insert(keys.end(), old.begin(), old.end());
  offsets.clear();
  for (uint64_t k : keys) ix.table.ForEach(k, [&](uint64_t at) { offsets.push_back(at); });
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  for (uint64_t at : offsets)
    if (LineAt(ix, at, ix.parsed, line) && LineValues(line, values, false) && Answers(values, q, ix.counts, &results)) return true;
  results.clear();
  return false;
}

// ---- The rows of a database that an append keeps or cuts

// Whether line (whole written fields ended by a TAB) is a whole row of ours (see IsCutLastLine);
// fileCounts: the result counts of the file's rows, when known.
bool WholeRow(std::string_view line, const ResultCounts *fileCounts) {
  TDataVector v;
  if (!LineValues(line, v, false)) return true;
  // The place of the row mark: the last mark after at least one coordinate.
  size_t j = v.size();
  for (size_t i = v.size(); i-- > 1;)
    if (v[i] == kRowMark) {
      j = i;
      break;
    }
  // No mark: the coordinates of a row of ours cut before its mark (the rows of this program's
  // appends name their model). Without its identity or any result: cut after the mark.
  if (j == v.size() || j + 2 >= v.size()) return false;
  const size_t k = v.size() - j - 2;
  const double identity = v[j + 1];
  bool known = false;
  if (fileCounts && fileCounts->count({j, Bits(identity)})) {
    if (HasCount(*fileCounts, j, identity, k)) return true;
    known = true;
  }
  {
    Runs &runs = RunStore();
    std::lock_guard<std::mutex> guard(runs.lock);
    if (runs.counts.count({j, Bits(identity)})) {
      if (HasCount(runs.counts, j, identity, k)) return true;
      known = true;
    }
  }
  // A model known to give other numbers of results: this row was cut after one of them.
  return !known;
}

// The rule of the appends of rows: the file's index (by the status under the append's lock) adds
// the counts of its rows.
bool WholeRowOfFile(std::string_view line, const struct stat &file) {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  const Index *ix = Find(r, file);
  return WholeRow(line, ix && ix->built ? &ix->counts : nullptr);
}

// ---- Rows noted unstored, and every live backlog

struct Backlogs {
  std::mutex lock;
  std::vector<Backlog *> live;
  std::vector<Unstored> unstored;
};

Backlogs &BacklogStore() {
  static Backlogs *const b = new Backlogs;
  return *b;
}

void NoteUnstored(const std::string &file, size_t rows, const std::string &reason) {
  if (rows == 0) return;
  Backlogs &b = BacklogStore();
  std::lock_guard<std::mutex> guard(b.lock);
  for (Unstored &u : b.unstored)
    if (u.file == file) {
      u.rows += rows;
      if (u.reason.empty()) u.reason = reason;
      return;
    }
  b.unstored.push_back({file, rows, reason});
}

} // namespace

void SetReadBlockBytes(std::size_t bytes) { gReadBlock.store(bytes, std::memory_order_relaxed); }

bool Lookup(const std::string &fileName, const Query &query, TDataVector &results, double &seconds) {
  const auto t0 = Clock::now();
  results.clear();
  bool hit = false;
  struct stat st {};
  // Read without the file's lock: a lookup never waits for another process (another user may
  // hold the lock as long as they like) and never keeps an append waiting. Appends add whole
  // lines and only whole lines count; a candidate row is read again, must start a line and is
  // checked, so a row being appended meanwhile is either whole or not looked at.
  if (NameStatus(fileName, st)) {
    Registry &r = Store();
    std::lock_guard<std::mutex> guard(r.lock);
    Index *ix = Find(r, st);
    bool passed = false;
    if (ix && ix->Held() && !ix->scanOnly) {
      if (!Unchanged(*ix, st)) Sync(r, *ix, st, fileName);
    } else {
      // The file is new to the store, or was let go: opened (without waiting, only a regular
      // file), held and brought in step.
      errno = 0;
      vcl::TFileHandle fd(oxmat_internal::OpenNumericFile(fileName, O_RDONLY));
      if (!fd.ok()) {
        if (errno != ENOENT) IoError("Не може да бъде отворен файлът", fileName);
      } else {
        // The file the name gives now (it may have been replaced since its status was read).
        if (::fstat(fd.fd(), &st) != 0) IoError("Не може да бъде прочетен файлът", fileName);
        ix = &Take(r, fd, st);
        if (!ix->built && !ix->passed && !ix->scanOnly && static_cast<uint64_t>(st.st_size) > kIndexAtOnceBytes) {
          // The first lookup of a large file: answered by one pass, indexed at the next.
          ix->passed = passed = true;
        } else if (!ix->scanOnly) {
          Sync(r, *ix, st, fileName);
        }
      }
    }
    if (ix && ix->Held()) {
      ix->lastUse = ++r.clock;
      ix->usedAt = Clock::now();
      bool probed = false;
      if (!passed) hit = AnswerFromIndex(r, *ix, query, fileName, results, probed);
      if (!probed) {
        // The first lookup of a large file, a file beyond the memory bound, or a point on too
        // many cell edges: one pass over the file, read (a fresh mapping would fault every page in).
        const int answer = PassOver(ix->pin.fd(), static_cast<uint64_t>(st.st_size), fileName, query, results);
        hit = answer < 0 ? ScanFd(ix->pin.fd(), fileName, query, results) : answer > 0;
      }
      LetGoIdle(r, false);
      ScheduleLetGo(r);
    }
  }
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return hit;
}

bool ScanLookup(const std::string &fileName, const Query &query, TDataVector &results) {
  results.clear();
  errno = 0;
  vcl::TFileHandle fd(oxmat_internal::OpenNumericFile(fileName, O_RDONLY));
  if (!fd.ok()) {
    if (errno == ENOENT) return false;
    IoError("Не може да бъде отворен файлът", fileName);
  }
  return ScanFd(fd.fd(), fileName, query, results);
}

void NoteRun(std::size_t n, double identity, std::size_t resultCount) {
  if (n == 0 || resultCount == 0) return;
  Runs &r = RunStore();
  std::lock_guard<std::mutex> guard(r.lock);
  NoteResultCount(r.counts, n, identity, resultCount);
}

bool IsCutLastLine(const std::string &fileName, std::string_view text) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return oxmat_internal::IsCutRow(text, [](std::string_view line, const struct stat &) { return WholeRow(line, nullptr); }, st);
  return oxmat_internal::IsCutRow(text, WholeRowOfFile, st);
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
  // The row's values as they read back from its text (a finite value is written so that it reads
  // back as itself) and the last bytes of the text, for the index.
  TDataVector values;
  if (std::all_of(row.begin(), row.end(), [](double x) { return std::isfinite(x); }))
    values.assign(row.begin(), row.end());
  else if (!LineValues(std::string_view(text).substr(0, text.size() - 2), values, false))
    values.clear();
  char tail[kGuard];
  const bool tailKnown = text.size() >= kGuard;
  if (tailKnown) std::memcpy(tail, text.data() + text.size() - kGuard, kGuard);
  Registry &r = Store();
  // The descriptor a held index kept from the last append by this name, and its file.
  vcl::TFileHandle kept;
  struct stat named {};
  {
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto &ix : r.indexes)
      if (ix->Held() && ix->appendFd.ok() && ix->appendName == fileName) {
        kept = std::move(ix->appendFd);
        named.st_dev = ix->dev;
        named.st_ino = ix->ino;
        break;
      }
  }
  std::optional<oxmat_internal::Appender> a;
  // The kept file's lock when it is free at once (else the name is opened anew and its own file's
  // lock waited for: the kept file may no longer be the one the name names). Under that lock, the
  // status of the name is that of the kept file when the name still names it (else the name is
  // opened anew). The file's last byte is read from its mapping. A file this process may no
  // longer write (made read-only meanwhile) is opened anew too, and refused as such: the kept
  // descriptor does not outlive the permission it was opened with.
  if (kept.ok() && !oxmat_internal::TryLockNumericFile(kept.fd(), LOCK_EX)) kept.reset();
  if (kept.ok()) {
    struct stat locked {};
    if (::stat(fileName.c_str(), &locked) == 0 && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino &&
        ::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) == 0) {
      const auto mapped = [&r, &named](off_t at, char &c) {
        std::lock_guard<std::mutex> guard(r.lock);
        const Index *ix = Find(r, named);
        return ix && ix->Held() && ix->map.Read(static_cast<uint64_t>(at), 1, &c);
      };
      a.emplace(std::move(kept), fileName, locked, WholeRowOfFile, mapped);
    } else {
      while (::flock(kept.fd(), LOCK_UN) != 0 && errno == EINTR) {
      }
      kept.reset();
    }
  }
  if (!a) a.emplace(fileName, waitMs, WholeRowOfFile);
  a->Write(text);
  // Under the file's lock still: an index that was in step with the file as the lock found it
  // (its size and time; another program may have rewritten it since our last lookup) takes the
  // row and the file's new size and time.
  struct stat st {};
  const struct stat &before = a->Opened();
  bool keep = false;
  if (a->LastStart() >= 0 && ::fstat(a->Fd(), &st) == 0 && st.st_size == a->End()) {
    std::lock_guard<std::mutex> guard(r.lock);
    if (Index *ix = Find(r, st)) {
      // An index let go since its last lookup is in step only when the file's change time and
      // first and last bytes are still those it saw (a file made where it was, of its number,
      // is another file).
      bool same = ix->Held();
      if (!same && ix->built && SameTime(ix->ctime, before.st_ctim)) same = GuardsHold(*ix, a->Fd());
      if (same && ix->built && ix->parsed == static_cast<uint64_t>(a->LastStart()) && ix->size == a->LastStart() &&
          ix->size == before.st_size && SameTime(ix->mtime, before.st_mtim)) {
        thread_local std::vector<uint64_t> keys;
        if (!values.empty()) AddRow(r, *ix, values, static_cast<uint64_t>(a->LastStart()), keys);
        ix->parsed = static_cast<uint64_t>(st.st_size);
        ix->size = st.st_size;
        ix->mtime = st.st_mtim;
        ix->ctime = st.st_ctim;
        if (ix->guardSize == kGuard && tailKnown) {
          std::memcpy(ix->tail, tail, kGuard);
        } else {
          ix->guardSize = ReadGuards(*ix, ix->head, ix->tail, a->Fd()) ? static_cast<size_t>(std::min<uint64_t>(kGuard, ix->parsed)) : kGuard + 1;
        }
        if (ix->Held()) ix->map.Cover(ix->pin.fd(), static_cast<uint64_t>(st.st_size));
      }
      // A held file keeps the descriptor for its next append.
      keep = ix->Held() && !ix->appendFd.ok();
      if (keep) {
        ix->usedAt = Clock::now();
        ix->appendFd = a->Release();
        ix->appendName = fileName;
      }
    }
  }
  if (!keep) a->Close();
}

// ---- Backlog

Backlog::Backlog() {
  Backlogs &b = BacklogStore();
  std::lock_guard<std::mutex> guard(b.lock);
  b.live.push_back(this);
}

Backlog::~Backlog() {
  {
    Backlogs &b = BacklogStore();
    std::lock_guard<std::mutex> guard(b.lock);
    std::erase(b.live, this);
  }
  // An owner that did not close it: a last try without waiting, and what stays is named later.
  for (auto &[name, f] : files_) {
    if (f.rows.empty()) continue;
    std::string reason;
    try {
      Store(name, f, 0);
    } catch (const std::exception &e) {
      reason = e.what();
    } catch (...) {
      reason = "?";
    }
    NoteUnstored(name, f.rows.size(), reason);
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

void Backlog::Close(int waitMs) {
  for (auto &[name, f] : files_) {
    if (f.rows.empty()) continue;
    std::string reason;
    try {
      Store(name, f, waitMs);
    } catch (const std::exception &e) {
      reason = e.what();
    }
    NoteUnstored(name, f.rows.size(), reason);
  }
  files_.clear();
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

void CloseBacklogs(int waitMs) {
  std::vector<Backlog *> live;
  {
    Backlogs &b = BacklogStore();
    std::lock_guard<std::mutex> guard(b.lock);
    live = b.live;
  }
  for (Backlog *backlog : live) backlog->Close(waitMs);
}

std::vector<Unstored> TakeUnstored() {
  Backlogs &b = BacklogStore();
  std::lock_guard<std::mutex> guard(b.lock);
  return std::exchange(b.unstored, {});
}

std::string TakeUnstoredMessage() {
  std::string text;
  for (const Unstored &u : TakeUnstored()) {
    const std::string rows = u.rows == 1 ? std::string("беше записан 1 ред") : "бяха записани " + std::to_string(u.rows) + " реда";
    if (!text.empty()) text += "\n";
    if (u.reason.empty())
      text += "Базата данни " + u.file + " е заключена от друг процес и в нея не " + rows + " с резултати от изчисленията";
    else
      text += "В базата данни " + u.file + " не " + rows + " с резултати от изчисленията: " + u.reason;
  }
  return text;
}

// ---- Holding files

Hold::Hold() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.holds;
}

Hold::~Hold() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  --r.holds;
  LetGoIdle(r, false);
  ScheduleLetGo(r);
}

void LetGoFiles() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  LetGoIdle(r, true);
}

std::size_t HeldFiles() {
  Registry &r = Store();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<std::size_t>(std::count_if(r.indexes.begin(), r.indexes.end(), [](const auto &ix) { return ix->Held(); }));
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
