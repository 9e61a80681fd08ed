#pragma once
// Model hand-off: fitted models travel from the analysis windows to the data windows as the
// lines of a model column.
//
// A writer (regression, interpolation, kriging, the response-surface fits) posts its lines to
// the program's hand-off queue. Another program (or a user) may instead leave a model as a text
// file "<anything>.model.txt.auto" in the current folder. The next data window that becomes
// active takes every pending model of the queue, then every such file of the current folder (in
// the natural order of their names), and inserts each as a new model column (SaveToTable); a file
// is deleted once its column is in the table.
//
// Lines: line 0 is the kind line (any text, "=" and the model kind; the text after the first
// "=", or the whole line when it has none, blanks removed and lower-cased, names the column);
// lines 1.. are the model column's cells from the first data row down. The line after a line
// beginning with "result" (any case) is the model's formula in the variable x: every x that
// stands as a whole identifier becomes the address of the cell two lines above it, and the line
// gets a leading "=".
//
// A hand-off file is read as text in code page 1251 or UTF-8 by the text rule of the program's
// files (vcl::TextFileToUtf8), one line per CR LF (or LF, or CR). Only an ordinary file that has
// this one name is read: a symbolic link, a file that has other names too (a hard link), a FIFO,
// a device or a folder is refused, as is a file over kHandoffFileMaxBytes, a text of more than
// kHandoffFileMaxLines lines, and bytes that are not text (control characters other than TAB,
// CR and LF). A refused or unreadable file stays where it is and is named in the import's one
// message, once while it is unchanged; so is a file that cannot be deleted after its import (its
// column stays in the table, and the unchanged file is not imported again in this run).
//
// Only the user's own files are taken (the owner is checked on the opened file): another user's
// file in a shared folder is named in the message and left alone. A file changed within the
// last second may still be written: it waits for the next activation. Each file taken is first
// claimed - renamed to a private name in the same folder (".orvexia-import-<process>-<random>-<n>-
// <its name>.tmp", unique to the import) - then read through the descriptor opened before the
// claim, imported and deleted; a file that changes while it is read, or is not imported, gets its
// name back (in a folder where no file may be renamed, a file is read where it is and imported
// once). The importer holds a lock on each file it claimed until the file is deleted or has its
// name back; claims that nobody holds locked (their importer died: the lock went with it) are
// taken back at the start of every import: renamed to the name they came under and imported with
// the others.
// Producers write a hand-off file under another name and rename it to "*.model.txt.auto" when it
// is complete. The files are taken in natural order of their names ("m2" before "m10").
//
// Only one import runs in the program at a time: an import asked for while one runs (its
// progress lets events through) does nothing and says so (THandoffImport::Busy).
//
// One activation takes at most kHandoffMaxFilesPerImport files and kHandoffMaxBytesPerImport
// bytes (a first file of any allowed size); the rest wait for the next activation, and the
// message says how many.

#include "datatable.h"
#include "undo.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ox {

class TModelHandoffQueue {
public:
  // The program's one queue.
  static TModelHandoffQueue &Instance();
  // Posts the lines of one model (thread-safe).
  void Post(std::vector<std::string> lines);
  // Takes every pending model, oldest first.
  std::vector<std::vector<std::string>> TakeAll();
  bool Empty() const;

private:
  mutable std::mutex mutex_;
  std::deque<std::vector<std::string>> pending_;
};

// Inserts one model column: the first column whose data cells are all empty or a single blank
// (a new column appended when there is none); named by the stem and the first number n >= 1
// that no column's name (lower-cased) has yet; descriptor name + ";m;"; trimmed lines 1.. in
// rows 2... Creates no undo step; the data window marks the table changed. Returns the column.
int SaveToTable(TDataTable &table, const std::vector<std::string> &lines);

// Imports every pending model of the queue into the table (no undo step, no files).
// Returns the number of columns inserted.
int ImportPendingModels(TDataTable &table, TModelHandoffQueue &queue = TModelHandoffQueue::Instance());

// Replaces every whole identifier "x" (or "X") of a formula by address; letters, digits, "_"
// and "." around it make it part of another name, and quoted texts are left alone.
std::string ReplaceVariableX(const std::string &formula, const std::string &address);

// ---- Hand-off files ---------------------------------------------------------------------------

inline constexpr std::string_view kHandoffFileSuffix = ".model.txt.auto";
inline constexpr size_t kHandoffFileMaxBytes = size_t(1) << 20; // 1 MiB
inline constexpr size_t kHandoffFileMaxLines = 20000;
// The undo step of an import.
inline constexpr const char *kHandoffUndoAction = "импортиране на модел";

// The message names at most this many files of each list, then says how many more there are.
inline constexpr size_t kHandoffMessageNames = 10;

// The bounds of one activation's import.
inline constexpr size_t kHandoffMaxFilesPerImport = 100;
inline constexpr size_t kHandoffMaxBytesPerImport = size_t(16) << 20; // 16 MiB

// The lines of a hand-off file's bytes (at most kHandoffFileMaxBytes). False, with the reason
// in the user's words, for bytes that are not text or a text of too many lines.
bool ParseModelHandoffText(std::string_view bytes, std::vector<std::string> &lines, std::string &reason);

// What one import did.
struct THandoffImport {
  int Columns = 0;                   // model columns inserted (queued models and files)
  std::vector<std::string> Deleted;  // names of the files imported and deleted, in order
  std::string Message;               // the files left in the folder and why; "" when none
  bool Busy = false;                 // another import of the program was running: nothing done
};

// Whether an import of this program is running.
bool ImportRunning();

// How one import runs.
struct THandoffOptions {
  size_t MaxFiles = kHandoffMaxFilesPerImport;
  size_t MaxBytes = kHandoffMaxBytesPerImport;
  // Called after each file read and each file's column inserted, with the steps done and the
  // steps the import may take; false stops the import: the files not yet in the table get their
  // names back and wait for the next activation (queued models are always inserted).
  std::function<bool(size_t done, size_t total)> Progress;
};

// The activation's import into a data window's table: every pending model of the queue, then
// the hand-off files of folder within the bounds of options. One undo step (kHandoffUndoAction,
// stored before the first column is written) covers every column the import writes, so one
// undo takes them all back. A file is deleted after every column of this import is in the
// table.
THandoffImport ImportModels(TDataTable &table, TUndoStore &undo, const std::string &folder,
                            TModelHandoffQueue &queue = TModelHandoffQueue::Instance(),
                            const THandoffOptions &options = {});

} // namespace ox
