#pragma once
// The computations of a data table: what lets events through while it works for a table (the
// grid function MODEL, a document read or saved, models imported, an analysis launched from it,
// and the computations of the windows launched from it) counts as that table's work, so that
// whatever would free the table meanwhile (its tab's close, the program's close) waits for it,
// and, where the work can be stopped, stops it first.
//
// A computation is a scope (TTableWork) on the user-interface thread. The table counts its scopes
// (TDataTable::Working), tells a listener when the first begins and the last ends, and stops the
// running ones on request (TDataTable::StopWork). The scopes alive form a stack, innermost last: a
// long step inside a computation (a kriging tuning, a wait for a workbook) asks StopAsked()
// whether a stop was asked of the computation it runs within, so that the step needs no stop
// flag of its own handed down. Only the innermost scope counts: a computation of another table
// that runs in the events a stopped one lets through is not stopped with it.

#include <functional>
#include <map>
#include <memory>

namespace ox {

class TDataTable;
class TTableWork;

// A table's count of computations, kept apart from the table (shared with TTableWorkHandle).
struct TTableWorkCount {
  int running = 0;
  std::function<void(bool)> listener;
  // The computations running now, by registration number (TDataTable::StopWork stops them).
  std::map<int, TTableWork *> works;
  int nextWork = 0;
};

// Where a table counts its computations, held apart from the table: a window launched from a
// table holds it (TAnalysisWindow::OwnerWork), so that its computations count as the table's. An
// empty handle counts nothing.
class TTableWorkHandle {
public:
  TTableWorkHandle() = default;
  bool Empty() const { return !count_; }

private:
  friend class TDataTable;
  friend class TTableWork;
  explicit TTableWorkHandle(std::shared_ptr<TTableWorkCount> count) : count_(std::move(count)) {}
  std::shared_ptr<TTableWorkCount> count_;
};

// A computation of a table for the life of the scope: the table counts as working until the last
// such scope has ended. Scopes nest. A scope that outlives its table (which must not happen) only
// counts down. stop, when given, is how the computation is stopped (it sets the flag its work
// polls); a table asked to stop its work (TDataTable::StopWork) calls it, and StopAsked() holds
// from then on for what runs within this scope. A scope without a stop is waited for, though
// what runs within it still hears StopAsked().
class TTableWork {
public:
  explicit TTableWork(TDataTable &table, std::function<void()> stop = {});
  explicit TTableWork(const TTableWorkHandle &table, std::function<void()> stop = {});
  ~TTableWork();
  TTableWork(const TTableWork &) = delete;
  TTableWork &operator=(const TTableWork &) = delete;

  // Stops this computation (its stop, and StopAsked() within it), as its table's StopWork does.
  void Stop();
  bool Stopped() const { return stopped_; }
  // Whether a stop was asked of the computation the caller runs within (the innermost scope
  // alive now); false outside every computation.
  static bool StopAsked();

private:
  void Begin();
  std::shared_ptr<TTableWorkCount> count_;
  std::function<void()> stop_;
  int registration_ = -1;
  bool stopped_ = false;
};

} // namespace ox
