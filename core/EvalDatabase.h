#pragma once
// The evaluation database store: the files in which script models keep the results of their
// evaluations, so that a point evaluated once is not evaluated again.
//
// A database is a numeric text file (oxmat.h: values "%25.16f", or an exponent form where that
// would lose digits, each followed by TAB, lines ended by CR LF). A row holds the point's n
// coordinates, the mark kRowMark, the identity of the model that was run (a whole number below
// 2^48) and the results of the run: x1..xn, mark, identity, r1..rk. Rows written before rows
// named their model (old-layout rows) hold x1..xn, r1..rk.
//
// Which row answers. A lookup of a model (n coordinates, its identity; own: the model names the
// file itself) at a point x takes, of the rows whose first n values are x (SameCoordinate, each:
// the same double, or the 16-decimal text of a file written before every digit was kept) and
// none of whose results is missing, the first in the file that is the model's own:
//   - a row with the mark right after its n coordinates and the model's identity after the mark
//     (with at least one result); a coordinate equal to the mark changes nothing, since only the
//     place after the n coordinates is looked at;
//   - when own is set, an old-layout row: no mark anywhere in it, n + k values, where k is a
//     number of results the model is known to give: its own rows of this file have k results,
//     or a run of it in this program gave k (NoteRun). A model of no known count takes none.
// Every other row is skipped. A line with a field that does not convert, an empty line, a line
// longer than kLongestNumericLine (skipped without being kept) and a last line without its line
// end (a row cut short, or one being written) are no rows.
//
// The index. Each file is indexed once and from then on only what was added to it is read: the
// index is keyed by the file's identity (device and inode), so two folders' "runs.db" never share
// one. The file is kept mapped into memory, so that a lookup reads the rows the index names
// without a system call; the one call a lookup makes is the status of the name (stat): its
// device, inode, size and times, and the first and last bytes of the mapping, tell whether
// anything changed. Rows other programs appended are read then; a file that shrank, was written
// over in place (also at the same size and time: its first and last bytes) or was replaced
// (another inode) is indexed again. A lookup takes no lock of the file and never waits: appends
// add whole lines, only whole lines count, and a row the index names answers only when it starts
// a line and is whole (it is read from the mapping as the file holds it now; a file cut shorter
// under the mapping by another program is seen as changed, never read past its end). The appends
// of AppendRow take their own rows into the index at once. The index keeps no values: it maps a
// hash of (n, identity, the cells of the coordinates: runs of 65536 neighbouring doubles, free
// of units) to the positions of the rows in the file. A point is looked for in its own cell and
// in the neighbouring cells of every coordinate that lies near a cell's edge, so every row
// SameCoordinate accepts is found. Old-layout rows are indexed for a variable count n the first
// time a model of n variables that names the file looks in it.
//
// The first lookup of a large file (beyond kIndexAtOnceBytes) answers from one pass over the
// file's bytes, read in blocks into a buffer kept for the next pass (not through the mapping,
// whose every page would be faulted in), reading only the first value of each line unless it
// may be the point's; the index is built at the file's next lookup. Memory: 16 bytes a slot, 1.3 to 2.7 slots an entry
// (32 MB for 10^6 rows); all indexes together keep within IndexBudgetSlots() slots, dropping the
// least recently used index first; a file that needs more is looked up by that one pass at every
// lookup.
//
// Files held. A file stays mapped (with a descriptor of its own, so that its device and inode
// name it and no other) while it is used: it is let go once no lookup or append used it for
// kLetGoAfterMs and no computation is under way (Hold), when it is deleted or replaced, or by
// LetGoFiles. Where the program runs an event loop (a QCoreApplication on this thread) a timer
// of that loop lets go the files of an idle program; elsewhere they are let go at the store's
// next use after the time, or by LetGoFiles. A file let go keeps its index, checked again (the
// file's change time and first and last bytes) when it is next used.
//
// Files are opened through OpenNumericFile (oxmat_internal.h): only regular files, never waiting
// in the open; an append's lock waits at most the time it is given (Backlog: kAppendWaitMs). No
// descriptor is held but by an owning handle.

#include "oxmat.h"

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace evaldb {

// The mark between a row's coordinates and the model identity after them.
constexpr double kRowMark = -4503599627370497.0;

struct Query {
  std::span<const double> point;  // x1..xn (n = point.size(), at least 1)
  double identity = 0;            // the model's identity
  bool own = false;               // the model names the file itself: old-layout rows answer too
};

// Looks the query up in fileName (see above). True on a hit, with results = the row's results;
// false when no row answers or there is no such file (results empty). seconds receives the time
// the lookup took. vcl::EInOutError when the file is no regular file or cannot be read.
bool Lookup(const std::string &fileName, const Query &query, TDataVector &results, double &seconds);
// The same answer from a reading of the whole file, without an index (the reference of the
// tests and of the fuzz harness).
bool ScanLookup(const std::string &fileName, const Query &query, TDataVector &results);
// Appends one row (AppendVectorToFile; the index of the file, when there is one and it is in
// step, takes the row at once), waiting at most waitMs milliseconds (negative:
// NumericFileLockWait()) for another process's lock: ENumericFileLocked then, and nothing is
// written. vcl::EInOutError as AppendVectorToFile raises it. A last line without its line end
// is cut away as IsCutLastLine says, any other last line is ended before the row.
void AppendRow(const std::string &fileName, std::span<const double> row, int waitMs = -1);
// Whether an append to fileName cuts away its last line (text: the bytes after its last LF):
// the cut start of a written row (oxmat_internal::IsCutWrittenLine, every field form of the
// writers), or whole written fields ended by their TAB that are no whole row of ours: no mark
// (coordinates cut before it), no identity or result after the mark, or a number of results its
// model is known not to give (its runs in this program, its rows in the file's index). A row
// that lost only its line end is kept.
bool IsCutLastLine(const std::string &fileName, std::string_view text);

// Notes that a model of n variables (identity) ran in this program and gave resultCount results:
// from then on its old-layout rows of that length answer it (AppendRow notes its rows itself).
void NoteRun(std::size_t n, double identity, std::size_t resultCount);

// The longest wait of an append for another process's lock (Backlog).
inline constexpr int kAppendWaitMs = 250;

// Rows a backlog could not store: the file, how many, and why (the lock another process keeps,
// or the system's reason).
struct Unstored {
  std::string file;
  std::size_t rows = 0;
  std::string reason;
};

// Rows on their way to databases that another process keeps locked. An append waits for the lock
// at most kAppendWaitMs, and once that wait ran out for a file, no append to it waits again
// until NewComputation(): the rows it could not store are kept and go into the file, before
// the new row, at the next append that finds it free. The owner says once per file that rows
// are kept (TakeNote). One backlog serves one computation after another (the optimisation
// window's runs) or the whole program (MODEL).
//
// The end of a backlog never depends on the order in which the program's statics go: the owner
// closes it (Close) when its window or the program closes, before anything is torn down, and
// names what could not be stored (TakeUnstoredMessage); a backlog that goes with rows still kept
// tries once more without waiting and leaves what stays unstored to be named. Every live backlog
// is closed by CloseBacklogs at the program's end.
class Backlog {
public:
  Backlog();
  Backlog(const Backlog &) = delete;
  Backlog &operator=(const Backlog &) = delete;
  ~Backlog();
  // Stores the rows kept for fileName and then row (AppendRow). True when all went in; false when
  // another process held the lock (the rest kept). vcl::EInOutError for any other failure (the
  // rows kept for the file stay kept, row is not).
  bool Append(const std::string &fileName, std::span<const double> row);
  // Tries, without waiting, to store every row kept.
  void Flush();
  // Stores every row kept, waiting at most waitMs for each file's lock; the rows that still could
  // not be stored are let go and noted (TakeUnstored). The backlog is empty and every file may be
  // waited for again afterwards.
  void Close(int waitMs = kAppendWaitMs);
  // True the first time it is asked after rows were kept for fileName: the owner says it.
  bool TakeNote(const std::string &fileName);
  // Every file may be waited for once more (a new run).
  void NewComputation();
  // Rows kept for fileName.
  std::size_t Kept(const std::string &fileName) const;
  // Looks the query up in the rows kept for fileName (its rows with the model's identity, as
  // Lookup takes them): a point computed while its database was locked is not computed again.
  bool Find(const std::string &fileName, const Query &query, TDataVector &results) const;

private:
  struct File {
    std::vector<std::vector<double>> rows;
    bool waited = false;  // a wait ran out in this computation
    bool said = false;
  };
  bool Store(const std::string &fileName, File &f, int firstWaitMs);
  std::map<std::string, File> files_;
};

// Closes every backlog alive now (the program's end): their rows are stored or noted.
void CloseBacklogs(int waitMs = kAppendWaitMs);
// The rows noted unstored since the last call (closed backlogs, backlogs gone with rows kept),
// one entry a file, and forgets them.
std::vector<Unstored> TakeUnstored();
// TakeUnstored as one message in the program's words, naming each file: "" when there is none.
std::string TakeUnstoredMessage();

// A computation under way (a run of the optimisation window, one MODEL, one population): while
// one holds, no file is let go.
class Hold {
public:
  Hold();
  ~Hold();
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;
};
// A file unused this long, with no computation under way, is let go.
inline constexpr int kLetGoAfterMs = 2000;
// Lets go of every file no computation holds (what the idle timer does; tests).
void LetGoFiles();
// The files the indexes hold now (tests).
std::size_t HeldFiles();

// The first lookup of a file larger than this answers from one pass over its bytes; the index
// is built at its next lookup. A smaller file is indexed at once.
inline constexpr std::size_t kIndexAtOnceBytes = std::size_t(4) << 20;

// The bound of all indexes together, in slots of 16 bytes (default 2^24: 256 MB).
std::size_t IndexBudgetSlots();
void SetIndexBudgetSlots(std::size_t slotCount);
// Memory the indexes take now, in bytes.
std::size_t IndexBytes();
// Drops every index: the next lookup of each file reads it afresh (benchmarks, tests).
void ForgetIndexes();
// The size of the blocks in which files are read (kReadBlockBytes; tests and fuzzing make it
// small, so that lines cross the blocks' ends). At least 2.
inline constexpr std::size_t kReadBlockBytes = std::size_t(128) << 10;
void SetReadBlockBytes(std::size_t bytes);

} // namespace evaldb
