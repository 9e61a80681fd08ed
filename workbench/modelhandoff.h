#pragma once
// Model hand-off: fitted models travel from the analysis windows to the data windows as the
// lines of a model column.
//
// A writer (regression, interpolation, kriging, the response-surface fits) posts its lines to
// the program's hand-off queue. Another program (or a user) may instead leave a model as a text
// file "<anything>.model.txt.auto" in the current folder. The next data window that becomes
// active takes every pending model of the queue, then every such file of the current folder (in
// the order the folder lists them), and inserts each as a new model column (SaveToTable); a file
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

#include "datatable.h"
#include "undo.h"

#include <cstddef>
#include <deque>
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

// The lines of a hand-off file's bytes (at most kHandoffFileMaxBytes). False, with the reason
// in the user's words, for bytes that are not text or a text of too many lines.
bool ParseModelHandoffText(std::string_view bytes, std::vector<std::string> &lines, std::string &reason);

// What one import did.
struct THandoffImport {
  int Columns = 0;                   // model columns inserted (queued models and files)
  std::vector<std::string> Deleted;  // names of the files imported and deleted, in order
  std::string Message;               // the files left in the folder and why; "" when none
};

// The activation's import into a data window's table: every pending model of the queue, then
// every hand-off file of folder. One undo step (kHandoffUndoAction, stored before the first
// column is written) covers every column the import writes, so one undo takes them all back.
// A file is deleted after every column of this import is in the table.
THandoffImport ImportModels(TDataTable &table, TUndoStore &undo, const std::string &folder,
                            TModelHandoffQueue &queue = TModelHandoffQueue::Instance());

} // namespace ox
