#include "datatable.h"

#include "outilgrid.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <vector>

namespace ox {

using oxgrid::GridData;

std::string TrimText(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

std::string FolderOfFile(const std::string &path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return std::string();
  return p.lexically_normal().parent_path().string();
}

TDataTable::TDataTable(int cols, int rows) : Odata(cols, rows, kFixedCols, kFixedRows) {
  std::error_code ec;
  DocumentFolder = std::filesystem::current_path(ec).string();
  Odata.SetAutoHeaders(true);
  Odata.SetDefaultColWidth(80);
  Odata.SetDefaultRowHeight(21);
  engine_ = std::make_unique<oxgrid::FormulaEngine>(Odata);
  GrowDescriptors();
  SetFixedText();
}

TDataTable::~TDataTable() { work_->listener = nullptr; }

namespace {

// The computations alive, innermost last.
std::vector<TTableWork *> &WorkStack() {
  static std::vector<TTableWork *> stack;
  return stack;
}

} // namespace

TTableWork::TTableWork(TDataTable &table, std::function<void()> stop) : count_(table.work_), stop_(std::move(stop)) { Begin(); }

TTableWork::TTableWork(const TTableWorkHandle &table, std::function<void()> stop) : count_(table.count_), stop_(std::move(stop)) {
  Begin();
}

void TTableWork::Begin() {
  WorkStack().push_back(this);
  if (!count_) return;
  registration_ = count_->nextWork++;
  count_->works[registration_] = this;
  if (count_->running++ == 0 && count_->listener) count_->listener(true);
}

TTableWork::~TTableWork() {
  std::erase(WorkStack(), this);
  if (!count_) return;
  count_->works.erase(registration_);
  if (--count_->running == 0 && count_->listener) count_->listener(false);
}

void TTableWork::Stop() {
  stopped_ = true;
  if (stop_) stop_();
}

bool TTableWork::StopAsked() { return !WorkStack().empty() && WorkStack().back()->stopped_; }

void TDataTable::StopWork() {
  // A stop may let nothing through, but the list is taken first all the same.
  std::vector<int> running;
  for (const auto &[number, work] : work_->works) running.push_back(number);
  for (int number : running)
    if (const auto it = work_->works.find(number); it != work_->works.end()) it->second->Stop();
}

void TDataTable::Assign(GridData &&grid, std::vector<std::string> descriptors) {
  grid.SetAutoHeaders(true);
  Odata.AssignFrom(std::move(grid));
  ColumnDescriptors = std::move(descriptors);
  GrowDescriptors();
}

void TDataTable::GrowDescriptors() {
  const size_t need = static_cast<size_t>(Odata.ColCount()) + 2;
  if (ColumnDescriptors.size() < need) ColumnDescriptors.resize(need);
}

const std::string &TDataTable::Descriptor(int col) const {
  static const std::string empty;
  return col >= 0 && static_cast<size_t>(col) < ColumnDescriptors.size() ? ColumnDescriptors[col] : empty;
}

bool IsDefaultColumnName(std::string_view name) {
  static constexpr std::string_view kStem = "Име";
  if (name.substr(0, kStem.size()) != kStem) return false;
  const std::string_view rest = name.substr(kStem.size());
  // "Име" alone is a header a user typed (the table never names a column without its number).
  return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void TDataTable::SetFixedText() {
  GrowDescriptors();
  for (int c = 1; c < Odata.ColCount(); ++c) {
    std::string &d = ColumnDescriptors[c];
    if (d.empty() || IsDefaultColumnName(std::string_view(d).substr(0, d.find(';')))) {
      const std::string name = "Име" + std::to_string(c);
      Odata.SetCell(c, kNameRow, name);
      d = name + ";n;d;";
    }
  }
}

void TDataTable::CollectAttributeLevels(int col) {
  if (col < 1 || col >= Odata.ColCount()) return;
  GrowDescriptors();
  std::string &d = ColumnDescriptors[col];
  size_t cut = d.find(";d");
  if (cut == std::string::npos) return;
  const bool attribute = d.find(";p") != std::string::npos;
  // An attribute's coding is its third field: a number-coded one (coding other than "d") keeps
  // its level names, even a name that begins with "d".
  if (GetDescriptorField(d, 2) == "p") {
    if (GetDescriptorField(d, 3) != "d") return;
    cut = d.find(';', d.find(';') + 1);
  }
  std::string out = d.substr(0, cut + 2);
  if (attribute) {
    std::unordered_set<std::string> seen;
    for (int r = kFixedRows; r < Odata.RowCount(); ++r) {
      const std::string t = Odata.Cell(col, r);
      if (t.empty() || !seen.insert(t).second) continue;
      out += ';';
      out += TrimText(t);
    }
  }
  d = std::move(out);
}

void TDataTable::ShowNames() {
  GrowDescriptors();
  for (int c = 1; c < Odata.ColCount(); ++c) Odata.SetCell(c, kNameRow, GetDescriptorField(ColumnDescriptors[c], 1));
}

void TDataTable::ShowDescriptors() {
  GrowDescriptors();
  for (int c = 1; c < Odata.ColCount(); ++c) Odata.SetCell(c, kNameRow, ColumnDescriptors[c]);
}

void TDataTable::RefreshUsedRange() { oxgrid::GetGridUsedRange(Odata, LastUsedCol, LastUsedRow); }

void TDataTable::InsertColumns(int at, int count) {
  if (count <= 0 || at < 1 || at > Odata.ColCount()) return;
  GrowDescriptors();
  Odata.InsertCols(at, count);
  ColumnDescriptors.insert(ColumnDescriptors.begin() + at, static_cast<size_t>(count), std::string());
  GrowDescriptors();
  SetFixedText();
}

void TDataTable::RemoveColumns(int at, int count) {
  if (at < 1 || at >= Odata.ColCount()) return;
  count = std::min(count, Odata.ColCount() - at);
  if (count <= 0) return;
  GrowDescriptors();
  Odata.DeleteCols(at, count);
  ColumnDescriptors.erase(ColumnDescriptors.begin() + at, ColumnDescriptors.begin() + at + count);
  GrowDescriptors();
  SetFixedText();
}

void TDataTable::InsertRows(int at, int count) {
  if (count <= 0 || at < kFixedRows || at > Odata.RowCount()) return;
  Odata.InsertRows(at, count);
}

void TDataTable::DeleteRows(int at, int count) {
  if (at < kFixedRows || at >= Odata.RowCount()) return;
  count = std::min(count, Odata.RowCount() - at);
  if (count > 0) Odata.DeleteRows(at, count);
}

std::string GetDescriptorField(const std::string &descriptor, int k) {
  if (k == 0) {
    size_t n = 1;
    for (char c : descriptor)
      if (c == ';') ++n;
    return std::to_string(n);
  }
  if (k < 0) return "-1";
  size_t from = 0;
  for (int field = 1;; ++field) {
    const size_t to = descriptor.find(';', from);
    if (field == k) return descriptor.substr(from, to == std::string::npos ? std::string::npos : to - from);
    if (to == std::string::npos) return "-1";
    from = to + 1;
  }
}

std::string GetColumnProperty(int col, int k, const GridData &grid) {
  if (col == 0) return "";
  if (col == -1) return GetDescriptorField("Name;p;n; ", k);
  return GetDescriptorField(grid.Cell(col, grid.FixedRows() - 1), k);
}

std::string GetCellValueText(const GridData &grid, int col, int row) {
  // A copy: the recalculation below may rewrite cells.
  const std::string text = grid.Cell(col, row);
  if (text.empty() || text[0] != '=') return text;
  auto *engine = dynamic_cast<oxgrid::FormulaEngine *>(grid.Listener());
  if (!engine) return text;
  oxgrid::Value v = engine->CellValue(col, row);
  if (v.IsEmpty() && !engine->Recalculating()) {
    // Recalculation is manual: a formula typed or loaded since the last one has no value
    // yet. Compute the table now rather than show 0.
    engine->Recalculate();
    v = engine->CellValue(col, row);
    if (v.IsEmpty()) v = engine->Evaluate(text);
  }
  if (v.IsEmpty()) return "0";
  return oxgrid::ToText(v);
}

} // namespace ox
