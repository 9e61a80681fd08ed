#pragma once
// The evaluation database store: the files in which script models keep the results of their
// evaluations, so that a point evaluated once is not evaluated again.
//
// A database is a numeric text file (oxmat.h: values "%25.16f" each followed by TAB, lines ended
// by CR LF). A row holds the point's n coordinates, the mark kRowMark, the identity of the model
// that was run (a whole number below 2^48) and the results of the run: x1..xn, mark, identity,
// r1..rk. Rows written before rows named their model (old-layout rows) hold x1..xn, r1..rk.
//
// Which row answers. A lookup of a model (n coordinates, its identity; own: the model names the
// file itself) at a point x takes, of the rows whose first n values are x (SamePoint: the sum of
// the absolute differences below 1e-9) and none of whose results is missing, the first in the
// file that is the model's own:
//   - a row with the mark right after its n coordinates and the model's identity after the mark
//     (with at least one result); a coordinate equal to the mark changes nothing, since only the
//     place after the n coordinates is looked at;
//   - when own is set, an old-layout row: no mark anywhere in it, n + k values, where k is the
//     number of results the model's own rows of this file have (any of them, when they differ);
//     a file without a row of the model lets every length above n answer.
// Every other row is skipped. A line with a field that does not convert, an empty line and a last
// line without its line end (a row cut short, or one being written) are no rows.
//
// The index. Each file is read once into an index and from then on only what was added to it:
// the index is keyed by the file's identity (device and inode), so two folders' "runs.db" never
// share one; at every lookup the file's size and modification time are read under a shared lock
// of the file: rows other programs appended are read then; a file that shrank, was written over
// in place or was replaced (another inode) is read again. The appends of AppendRow take their own
// rows into the index at once. The index keeps no values: it maps a hash of (n, identity, the
// coordinates rounded to multiples of 2^-20) to the positions of the rows in the file, and a row
// it names is read again from the file to be checked and to give its results. A point is looked
// for in its own cell and in the neighbouring cells of every coordinate that lies within the
// tolerance of a cell boundary, so every row SamePoint accepts is found. Old-layout rows are
// indexed for a variable count n the first time a model of n variables that names the file
// looks in it. Memory: 16 bytes a slot, 1.3 to 2.7 slots an entry (32 MB for 10^6 rows); all
// indexes together keep within IndexBudgetSlots() slots, dropping the least recently used
// index first; a file that needs more is looked up by reading it whole at every lookup.
//
// Files are opened through OpenNumericFile (oxmat_internal.h): only regular files, never waiting
// in the open, and every lock waits at most NumericFileLockWait() (oxmat.h).

#include "oxmat.h"

#include <cstddef>
#include <span>
#include <string>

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
// step, takes the row at once). vcl::EInOutError as AppendVectorToFile raises it.
void AppendRow(const std::string &fileName, std::span<const double> row);

// The bound of all indexes together, in slots of 16 bytes (default 2^24: 256 MB).
std::size_t IndexBudgetSlots();
void SetIndexBudgetSlots(std::size_t slotCount);
// Memory the indexes take now, in bytes.
std::size_t IndexBytes();
// Drops every index: the next lookup of each file reads it whole (benchmarks, tests).
void ForgetIndexes();

} // namespace evaldb
