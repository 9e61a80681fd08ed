#pragma once
// The evaluation database store: the files in which script models keep the results of their
// evaluations, so that a point evaluated once is not evaluated again.
//
// A database is a numeric text file (oxmat.h: values "%25.16f", or an exponent form where that
// would lose digits, each followed by TAB, lines ended by CR LF). A row holds the point's n coordinates, the mark kRowMark, the identity of the model
// that was run (a whole number below 2^48) and the results of the run: x1..xn, mark, identity,
// r1..rk. Rows written before rows named their model (old-layout rows) hold x1..xn, r1..rk.
//
// Which row answers. A lookup of a model (n coordinates, its identity; own: the model names the
// file itself) at a point x takes, of the rows whose first n values are x (SameCoordinate, each:
// equal, or within 1e-14 of the larger size) and none of whose results is missing, the first in
// the file that is the model's own:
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
// The index. Each file is read once into an index and from then on only what was added to it:
// the index is keyed by the file's identity (device and inode), so two folders' "runs.db" never
// share one; at every lookup the file's size and modification time and its first and last bytes
// are looked at: rows other programs appended are read then; a file that shrank, was written
// over in place (also at the same size and time) or was replaced (another inode) is read again.
// A lookup takes no lock of the file and never waits: appends add whole lines, only whole lines
// count, and a row the index names answers only when it starts a line and is whole. The appends of AppendRow take their own
// rows into the index at once. The index keeps no values: it maps a hash of (n, identity, the
// cells of the coordinates: runs of 65536 neighbouring doubles, free of units) to the positions
// of the rows in the file, and a row it names is read again from the file to be checked and to
// give its results. A point is looked for in its own cell and in the neighbouring cells of every
// coordinate that lies near a cell's edge, so every row SameCoordinate accepts is found. Old-layout rows are
// indexed for a variable count n the first time a model of n variables that names the file
// looks in it. Memory: 16 bytes a slot, 1.3 to 2.7 slots an entry (32 MB for 10^6 rows); all
// indexes together keep within IndexBudgetSlots() slots, dropping the least recently used
// index first; a file that needs more is looked up by reading it whole at every lookup.
//
// Files are opened through OpenNumericFile (oxmat_internal.h): only regular files, never waiting
// in the open; an append's lock waits at most the time it is given (Backlog: kAppendWaitMs).

#include "oxmat.h"

#include <cstddef>
#include <map>
#include <span>
#include <string>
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
// the lookup took. vcl::EInOutError when the file is no regular file, cannot be read, or another
// process holds its lock longer than the wait.
bool Lookup(const std::string &fileName, const Query &query, TDataVector &results, double &seconds);
// The same answer from a reading of the whole file, without an index (for files beyond the
// memory bound, and as the reference of the tests).
bool ScanLookup(const std::string &fileName, const Query &query, TDataVector &results);
// Appends one row (AppendVectorToFile; the index of the file, when there is one and it is in
// step, takes the row at once), waiting at most waitMs milliseconds (negative:
// NumericFileLockWait()) for another process's lock: ENumericFileLocked then, and nothing is
// written. vcl::EInOutError as AppendVectorToFile raises it.
void AppendRow(const std::string &fileName, std::span<const double> row, int waitMs = -1);

// Notes that a model of n variables (identity) ran in this program and gave resultCount results:
// from then on its old-layout rows of that length answer it (AppendRow notes its rows itself).
void NoteRun(std::size_t n, double identity, std::size_t resultCount);

// The longest wait of an append for another process's lock (Backlog).
inline constexpr int kAppendWaitMs = 250;

// Rows on their way to databases that another process keeps locked. An append waits for the lock
// at most kAppendWaitMs, and once that wait ran out for a file, no append to it waits again
// until NewComputation(): the rows it could not store are kept and go into the file, before
// the new row, at the next append that finds it free (or at Flush). The owner says once per file
// that rows are kept (TakeNote). One backlog serves one computation after another (the
// optimisation window's runs) or the whole program (MODEL).
class Backlog {
public:
  Backlog() = default;
  Backlog(const Backlog &) = delete;
  Backlog &operator=(const Backlog &) = delete;
  // A last try, without waiting, for the rows still kept.
  ~Backlog();
  // Stores the rows kept for fileName and then row (AppendRow). True when all went in; false when
  // another process held the lock (the rest kept). vcl::EInOutError for any other failure (the
  // rows kept for the file stay kept, row is not).
  bool Append(const std::string &fileName, std::span<const double> row);
  // Tries, without waiting, to store every row kept.
  void Flush();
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

// A computation under way (a run of the optimisation window, one MODEL, one population): while
// one holds, the files of the indexes are kept open, so that (device, inode) names the same file
// from one lookup to the next; when none does, they are let go (a removable medium can be
// unmounted, a deleted file's space is given back) and the indexes stay, checked again (the
// file's change time) at their next use.
class Hold {
public:
  Hold();
  ~Hold();
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;
};
// The files the indexes hold open now (tests).
std::size_t HeldFiles();

// The bound of all indexes together, in slots of 16 bytes (default 2^24: 256 MB).
std::size_t IndexBudgetSlots();
void SetIndexBudgetSlots(std::size_t slotCount);
// Memory the indexes take now, in bytes.
std::size_t IndexBytes();
// Drops every index: the next lookup of each file reads it whole (benchmarks, tests).
void ForgetIndexes();

} // namespace evaldb
