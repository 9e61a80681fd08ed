#pragma once
// Model hand-off: fitted models travel from the analysis windows to the data windows as the
// lines of a model column.
//
// A writer (regression, interpolation, kriging, the response-surface fits) posts its lines to
// the program's hand-off queue; the next data window that becomes active takes every pending
// model and inserts each as a new model column (SaveToTable). The queue lives in the process:
// files that happen to lie in the current folder are never read.
//
// Lines: line 0 is the kind line (any text, "=" and the model kind; the text after the first
// "=", blanks removed and lower-cased, names the column); lines 1.. are the model column's
// cells from the first data row down. The line after a line beginning with "result" (any case)
// is the model's formula in the variable x: every x that stands as a whole identifier becomes
// the address of the cell two lines above it, and the line gets a leading "=".

#include "datatable.h"

#include <deque>
#include <mutex>
#include <string>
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

// Imports every pending model of the queue into the table (the activation's one-shot import).
// Returns the number of columns inserted.
int ImportPendingModels(TDataTable &table, TModelHandoffQueue &queue = TModelHandoffQueue::Instance());

// Replaces every whole identifier "x" (or "X") of a formula by address; letters, digits, "_"
// and "." around it make it part of another name, and quoted texts are left alone.
std::string ReplaceVariableX(const std::string &formula, const std::string &address);

} // namespace ox
