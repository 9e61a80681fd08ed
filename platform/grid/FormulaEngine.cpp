#include "FormulaEngine.h"

#include "DecimalFigures.h"
#include "FormulaFunctions.h"
#include "GridText.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>

namespace oxgrid {

namespace {
// Rounds of queued writes applied after one recalculation before the engine stops following
// writes that keep causing each other.
constexpr int kMaxWriteRounds = 100;
// Changed cells remembered for RecalculateChanged.
constexpr size_t kMaxChangesTracked = size_t(1) << 20;

// Compares two values as spreadsheets do: numbers (and blanks) by value, equal to 15 digits
// of their error magnitudes (CompareFigures), texts without case, a number below a text.
// Returns <0, 0, >0.
int CompareValues(const Value &a, const Value &b) {
  auto cls = [](const Value &v, const Value &other) {
    if (v.IsEmpty()) return other.IsText() ? 1 : 0;
    return v.IsNumber() ? 0 : 1;
  };
  const int ca = cls(a, b), cb = cls(b, a);
  if (ca != cb) return ca < cb ? -1 : 1;
  if (ca == 0) {
    const double x = a.IsNumber() ? a.num : 0, y = b.IsNumber() ? b.num : 0;
    return CompareFigures(x, y, a.IsNumber() ? a.magnitude : 0, b.IsNumber() ? b.magnitude : 0);
  }
  const std::string x = LowerText(a.IsText() ? a.text : ""), y = LowerText(b.IsText() ? b.text : "");
  return x.compare(y);
}

std::string FormatForDisplay(const Value &v) {
  switch (v.kind) {
  case Value::Kind::Number: return vcl::Format("%.5g", v.num);
  case Value::Kind::Text: return v.text;
  case Value::Kind::Error: return ErrorText(v.error);
  case Value::Kind::Empty: return "0";
  }
  return "";
}
} // namespace

FormulaEngine::FormulaEngine(GridData &grid) : grid_(grid) {
  grid_.SetListener(this);
  Rebuild();
}

FormulaEngine::~FormulaEngine() {
  if (grid_.Listener() == this) grid_.SetListener(nullptr);
}

void FormulaEngine::ReadFormula(int col, int row) {
  const CellKey key = MakeCellKey(col, row);
  const std::string_view text = grid_.CellView(col, row);
  if (!IsFormulaText(text)) {
    if (cells_.erase(key)) graph_.Remove(key);
    return;
  }
  FormulaCell &fc = cells_[key];
  fc.tree = ParseFormula(std::string(text), grid_.FixedCols(), grid_.FixedRows()).tree;
  fc.computed = false;
  fc.value = Value();
  std::vector<GridRect> reads;
  if (fc.tree) CollectReferences(*fc.tree, reads);
  graph_.SetPrecedents(key, reads);
}

void FormulaEngine::Rebuild() {
  cells_.clear();
  graph_.Clear();
  changed_.clear();
  // Only the rows down to each column's last text can hold a formula (never a row label).
  auto lastRow = [&](int c) {
    const int last = grid_.LastTextRow(c);
    return grid_.IsRowLabel(c, last) ? grid_.FixedRows() - 1 : last;
  };
  // One scan of the texts finds the formulas; the table of formulas is then sized once.
  std::vector<std::pair<int, int>> formulas;
  for (int c = 0; c < grid_.ColCount(); ++c)
    for (int r = 0, last = lastRow(c); r <= last; ++r)
      if (IsFormulaText(grid_.CellView(c, r))) formulas.emplace_back(c, r);
  cells_.reserve(formulas.size());
  for (const auto &[c, r] : formulas) ReadFormula(c, r);
  // Whether the formulas hold a cycle is known after the next full recalculation.
  cyclesMayExist_ = !formulas.empty();
}

void FormulaEngine::CellChanged(int col, int row) {
  if (recalculating_) {
    // A function wrote into the grid: the trees being evaluated stay untouched until the end.
    deferredCells_.push_back(MakeCellKey(col, row));
    return;
  }
  TextsChanged({MakeCellKey(col, row)}, true);
}

void FormulaEngine::CellsChanged(const std::vector<std::pair<int, int>> &cells) {
  std::vector<CellKey> keys;
  keys.reserve(cells.size());
  for (const auto &[col, row] : cells) keys.push_back(MakeCellKey(col, row));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (recalculating_) {
    deferredCells_.insert(deferredCells_.end(), keys.begin(), keys.end());
    return;
  }
  TextsChanged(keys, true);
}

void FormulaEngine::TextsChanged(const std::vector<CellKey> &keys, bool evaluate) {
  for (CellKey k : keys) ReadFormula(KeyCol(k), KeyRow(k));
  NoteChanged(keys);
  if (autoRecalc_)
    RecalculateChanged();
  else
    EnterCells(keys, evaluate);
}

void FormulaEngine::LayoutChanged() {
  if (recalculating_) {
    layoutPending_ = true;
    return;
  }
  Rebuild();
  Recalculate();
}

void FormulaEngine::BlockRewritten(const GridRect &block, bool formulas) {
  (void)block;
  if (formulas || !cells_.empty() || recalculating_) LayoutChanged();
}

void FormulaEngine::NoteChanged(const std::vector<CellKey> &keys) {
  if (allChanged_) return;
  changed_.insert(changed_.end(), keys.begin(), keys.end());
  // Past this many changes since the last recalculation the next one recalculates everything:
  // the list would cost more than it saves.
  if (changed_.size() > kMaxChangesTracked) {
    changed_ = {};
    allChanged_ = true;
  }
}

void FormulaEngine::Recalculate() {
  changed_.clear();
  allChanged_ = false;
  SetNeedsRecalculation(false);
  const DependencyGraph::Order order = graph_.All();
  cyclesMayExist_ = !order.circular.empty();
  Run(order);
}

void FormulaEngine::RecalculateChanged() {
  if (allChanged_) return Recalculate();
  if (changed_.empty()) return;
  std::vector<CellKey> changed;
  changed.swap(changed_);
  SetNeedsRecalculation(false);
  DependencyGraph::Order order = graph_.AffectedBy(changed);
  MarkCycleReaders(order);
  Run(order);
}

void FormulaEngine::MarkCycleReaders(DependencyGraph::Order &order) {
  if (!order.circular.empty()) cyclesMayExist_ = true;
  // A formula may read a cycle that lies outside the cells a change affects (an existing one):
  // it is not evaluable, as a full recalculation finds, even where its value would not need the
  // cycle's (COUNT skips errors, IF may not take that branch). Looked for only while the table
  // may hold a cycle.
  if (!cyclesMayExist_ || order.sequence.empty()) return;
  const DependencyGraph::Order upstream = graph_.Upstream(order.sequence);
  if (upstream.circular.empty()) return;
  std::vector<CellKey> circular(upstream.circular);
  std::sort(circular.begin(), circular.end());
  auto onCycle = [&](CellKey k) { return std::binary_search(circular.begin(), circular.end(), k); };
  std::vector<CellKey> sequence;
  sequence.reserve(order.sequence.size());
  for (CellKey k : order.sequence) (onCycle(k) ? order.circular : sequence).push_back(k);
  order.sequence.swap(sequence);
}

void FormulaEngine::EnterCells(const std::vector<CellKey> &entered, bool evaluate) {
  // A table without formulas, or one value that no formula reads, costs a look-up or two.
  if (graph_.FormulaCount() == 0) return;
  if (entered.size() == 1 && cells_.count(entered[0]) == 0) {
    bool read = false;
    graph_.ForEachDependent(KeyCol(entered[0]), KeyRow(entered[0]), [&](CellKey) { read = true; });
    if (read) SetNeedsRecalculation(true);
    return;
  }
  // The order of everything the entry affects; only the entered formulas are evaluated, the
  // others keep their values until the next recalculation.
  const DependencyGraph::Order affected = graph_.AffectedBy(entered);
  if (!affected.circular.empty()) cyclesMayExist_ = true;
  std::vector<CellKey> sorted(entered);
  if (!std::is_sorted(sorted.begin(), sorted.end())) std::sort(sorted.begin(), sorted.end());
  auto isEntered = [&](CellKey k) { return evaluate && std::binary_search(sorted.begin(), sorted.end(), k); };
  DependencyGraph::Order own;
  bool others = false;
  for (CellKey k : affected.sequence) {
    if (isEntered(k))
      own.sequence.push_back(k);
    else
      others = true;
  }
  for (CellKey k : affected.circular) {
    if (isEntered(k))
      own.circular.push_back(k);
    else
      others = true;
  }
  if (others) SetNeedsRecalculation(true);
  MarkCycleReaders(own);
  if (!own.sequence.empty() || !own.circular.empty()) Run(own);
}

void FormulaEngine::SetNeedsRecalculation(bool needed) {
  if (needsRecalculation_ == needed) return;
  needsRecalculation_ = needed;
  if (NeedsRecalculationChanged) NeedsRecalculationChanged(needed);
}

void FormulaEngine::Run(const DependencyGraph::Order &order) {
  const bool outer = !recalculating_;
  recalculating_ = true;
  // Memory running out in the middle (an exception) leaves the engine ready for the next
  // recalculation, not waiting for the end of this one.
  struct EndOnUnwind {
    FormulaEngine &engine;
    bool outer;
    ~EndOnUnwind() {
      if (!outer || !engine.recalculating_) return;
      engine.recalculating_ = false;
      engine.layoutPending_ = false;
      engine.deferredCells_.clear();
    }
  } endOnUnwind{*this, outer};
  lastEvaluations_ = 0;
  for (CellKey key : order.sequence) {
    auto it = cells_.find(key);
    if (it == cells_.end()) continue;
    FormulaCell &fc = it->second;
    fc.note.clear();
    FormulaCell *const outerCell = evaluating_;
    evaluating_ = &fc;
    struct Restore {
      FormulaCell *&slot, *saved;
      ~Restore() { slot = saved; }
    } restore{evaluating_, outerCell};
    Value v = fc.tree ? EvaluateNode(*fc.tree) : Value::Error(FormulaError::Syntax);
    if (v.IsEmpty()) v = Value::Number(0);
    fc.value = std::move(v);
    fc.computed = true;
    ++lastEvaluations_;
  }
  for (CellKey key : order.circular) {
    auto it = cells_.find(key);
    if (it == cells_.end()) continue;
    it->second.value = Value::Error(FormulaError::Circular);
    it->second.computed = true;
  }
  if (!outer) return;
  recalculating_ = false;
  if (layoutPending_) {
    layoutPending_ = false;
    deferredCells_.clear();
    LayoutChanged();
    return;
  }
  if (!deferredCells_.empty()) {
    // Cells a function wrote directly: read again; what depends on them waits for the next
    // recalculation (evaluating them now could let functions write on and on).
    std::vector<CellKey> cells;
    cells.swap(deferredCells_);
    TextsChanged(cells, false);
  }
  if (!applyingWrites_) ApplyPendingWrites();
}

void FormulaEngine::ApplyPendingWrites() {
  // Each round's writes are one entry (or, automatically, one recalculation); writes they cause
  // make the next round, up to kMaxWriteRounds.
  applyingWrites_ = true;
  for (int round = 0; round < kMaxWriteRounds && !pendingWrites_.empty(); ++round) {
    std::vector<std::tuple<int, int, std::string>> writes;
    writes.swap(pendingWrites_);
    grid_.BeginUpdate();
    for (auto &[c, r, t] : writes) grid_.SetCell(c, r, std::move(t));
    grid_.EndUpdate();
  }
  applyingWrites_ = false;
  pendingWrites_.clear();
}

void FormulaEngine::SetCellText(int col, int row, std::string text) {
  if (recalculating_) {
    pendingWrites_.emplace_back(col, row, std::move(text));
    return;
  }
  grid_.SetCell(col, row, std::move(text));
}

bool FormulaEngine::IsFormulaCell(int col, int row) const { return cells_.count(MakeCellKey(col, row)) != 0; }

Value FormulaEngine::ReadCell(int col, int row) const {
  if (!grid_.InGrid(col, row)) return Value::Error(FormulaError::Ref);
  // Only cells holding a formula text have an entry (while no function has rewritten cells
  // during this recalculation): the other cells are read without a look-up, which keeps a
  // range read over a large table linear in its cells and independent of the table's history.
  const std::string_view text = grid_.CellView(col, row);
  if (!IsFormulaText(text) && deferredCells_.empty()) return ValueOfText(text);
  auto it = cells_.find(MakeCellKey(col, row));
  if (it != cells_.end()) return it->second.computed ? it->second.value : Value::Number(0);
  return ValueOfText(grid_.CellView(col, row));
}

Value FormulaEngine::CellValue(int col, int row) const {
  auto it = cells_.find(MakeCellKey(col, row));
  if (it != cells_.end()) return it->second.computed ? it->second.value : Value();
  if (!grid_.InGrid(col, row)) return Value();
  return ValueOfText(grid_.CellView(col, row));
}

std::string FormulaEngine::DisplayText(int col, int row) const {
  const std::string_view text = grid_.CellView(col, row);
  if (showFormulas_ || !IsFormulaText(text)) return std::string(text);
  auto it = cells_.find(MakeCellKey(col, row));
  if (it == cells_.end() || !it->second.computed) return "0";
  return FormatForDisplay(it->second.value);
}

void FormulaEngine::NoteEvaluatingCell(const std::string &text) {
  if (evaluating_) evaluating_->note = text;
}

std::string FormulaEngine::CellNote(int col, int row) const {
  const auto it = cells_.find(MakeCellKey(col, row));
  return it == cells_.end() ? std::string() : it->second.note;
}

Value FormulaEngine::Evaluate(const std::string &formula) {
  ParseResult p = ParseFormula(formula, grid_.FixedCols(), grid_.FixedRows());
  if (!p.tree) return Value::Error(FormulaError::Syntax);
  Value v = EvaluateNode(*p.tree);
  return v.IsEmpty() ? Value::Number(0) : v;
}

void FormulaEngine::AddLibrary(TMathLib *library) {
  if (library && std::find(libraries_.begin(), libraries_.end(), library) == libraries_.end())
    libraries_.push_back(library);
}

void FormulaEngine::RemoveLibrary(TMathLib *library) {
  libraries_.erase(std::remove(libraries_.begin(), libraries_.end(), library), libraries_.end());
}

std::string FormulaEngine::FunctionHelp(const std::string &name) {
  std::string help;
  for (TMathLib *lib : libraries_) lib->FunctionHelpText(UpperText(name), help);
  return help;
}

Value FormulaEngine::EvaluateNode(const FormulaNode &node) {
  using K = FormulaNode::Kind;
  using O = FormulaNode::Op;
  switch (node.kind) {
  case K::Number: return Value::Number(node.num);
  case K::Text: return Value::Text(node.text);
  case K::Error: return Value::Error(node.error);
  case K::Cell: return ReadCell(node.col, node.row);
  case K::Range:
    if (node.col == node.col2 && node.row == node.row2) return ReadCell(node.col, node.row);
    if (arrayPlace_.on && arrayPlace_.dCol <= node.col2 - node.col && arrayPlace_.dRow <= node.row2 - node.row)
      return ReadCell(node.col + arrayPlace_.dCol, node.row + arrayPlace_.dRow);
    return Value::Error(FormulaError::Value);
  case K::Negate:
  case K::Plus:
  case K::Percent: {
    const Value a = EvaluateNode(*node.args[0]);
    double x = 0;
    Value err;
    if (!ToNumber(a, x, err)) return err;
    const double magnitude = a.IsNumber() ? a.magnitude : 0;
    if (node.kind == K::Percent) return NumberResult(x / 100, QuotientMagnitude(x / 100, x, magnitude, 100, 0));
    return Value::Number(node.kind == K::Negate ? -x : x, magnitude);
  }
  case K::Binary: {
    const Value a = EvaluateNode(*node.args[0]);
    if (a.IsError()) return a;
    const Value b = EvaluateNode(*node.args[1]);
    if (b.IsError()) return b;
    switch (node.op) {
    case O::Concat: {
      std::string t = ToText(a);
      const std::string u = ToText(b);
      if (t.size() + u.size() > kMaxTextLength) return Value::Error(FormulaError::Value);
      return Value::Text(t + u);
    }
    case O::Eq: return Value::Bool(CompareValues(a, b) == 0);
    case O::Ne: return Value::Bool(CompareValues(a, b) != 0);
    case O::Lt: return Value::Bool(CompareValues(a, b) < 0);
    case O::Gt: return Value::Bool(CompareValues(a, b) > 0);
    case O::Le: return Value::Bool(CompareValues(a, b) <= 0);
    case O::Ge: return Value::Bool(CompareValues(a, b) >= 0);
    default: break;
    }
    double x = 0, y = 0;
    Value err;
    if (!ToNumber(a, x, err) || !ToNumber(b, y, err)) return err;
    // Each result goes with the error magnitude of its operands (DecimalFigures.h): a sum of
    // two numbers equal to within rounding of their size is 0, and the cuts, comparisons and
    // sums that use the result take its 15 digits from the decimals it came from.
    const double mx = a.IsNumber() ? a.magnitude : 0, my = b.IsNumber() ? b.magnitude : 0;
    switch (node.op) {
    case O::Add:
    case O::Sub: {
      double magnitude = 0;
      const double r = SumFigures(x, mx, y, my, node.op == O::Sub, magnitude);
      return NumberResult(r, magnitude);
    }
    case O::Mul: {
      return NumberResult(x * y, ProductMagnitude(x, mx, y, my));
    }
    case O::Div: {
      if (y == 0) return Value::Error(FormulaError::DivZero);
      const double r = x / y;
      return NumberResult(r, QuotientMagnitude(r, x, mx, y, my));
    }
    case O::Pow:
      if (x == 0 && y < 0) return Value::Error(FormulaError::DivZero);
      return NumberResult(std::pow(x, y));
    default: return Value::Error(FormulaError::Value);
    }
  }
  case K::Call: {
    bool handled = false;
    if (!libraries_.empty()) {
      Value v = CallLibrary(node, handled);
      if (handled) return v;
    }
    if (!node.function) return Value::Error(FormulaError::Name);
    const int n = static_cast<int>(node.args.size());
    if (n < node.function->minArgs || (node.function->maxArgs >= 0 && n > node.function->maxArgs))
      return Value::Error(FormulaError::Value);
    CallContext ctx(*this, node);
    return node.function->handler(ctx);
  }
  }
  return Value::Error(FormulaError::Value);
}

Value FormulaEngine::EvaluateAt(const FormulaNode &node, int dCol, int dRow) {
  const ArrayPlace saved = arrayPlace_;
  struct Restore {
    ArrayPlace &slot;
    ArrayPlace saved;
    ~Restore() { slot = saved; }
  } restore{arrayPlace_, saved};
  arrayPlace_ = {true, dCol, dRow};
  return EvaluateNode(node);
}

Value FormulaEngine::CallLibrary(const FormulaNode &call, bool &handled) {
  handled = false;
  CallContext ctx(*this, call);
  for (TMathLib *lib : libraries_) {
    if (lib->AcceptsFunction(call.text)) {
      handled = true;
      std::vector<double> params;
      Value err;
      for (int i = 0; i < ctx.Count(); ++i) {
        if (call.args[i]->kind == FormulaNode::Kind::Range) {
          const GridRect r = ctx.Range(i);
          for (int row = r.Top; row <= r.Bottom; ++row)
            for (int col = r.Left; col <= r.Right; ++col) {
              const Value v = ReadCell(col, row);
              if (v.IsError()) return v;
              if (v.IsNumber()) params.push_back(v.num);
            }
          continue;
        }
        double x = 0;
        if (!ctx.Number(i, x, err)) return err;
        params.push_back(x);
      }
      int code = 0;
      const double r = lib->EvaluateFunction(call.text, params, code);
      if (code != 0) return Value::Error(FormulaError::Value);
      return NumberResult(r);
    }
    if (lib->AcceptsRangeFunction(call.text)) {
      handled = true;
      std::vector<std::string> texts;
      for (int i = 0; i < ctx.Count(); ++i) {
        if (ctx.IsReference(i)) {
          const GridRect r = ctx.Range(i);
          for (int row = r.Top; row <= r.Bottom; ++row)
            for (int col = r.Left; col <= r.Right; ++col) {
              if (!grid_.InGrid(col, row)) return Value::Error(FormulaError::Ref);
              auto it = cells_.find(MakeCellKey(col, row));
              if (it == cells_.end()) {
                texts.push_back(grid_.Cell(col, row));
              } else {
                const Value v = it->second.computed ? it->second.value : Value::Number(0);
                if (v.IsError()) return v;
                texts.push_back(ToText(v));
              }
            }
          continue;
        }
        const Value v = ctx.Arg(i);
        if (v.IsError()) return v;
        if (v.IsNumber())
          texts.push_back(v.num == 0 ? std::string(1, '\0') : vcl::Format("%g", v.num));
        else
          texts.push_back(ToText(v));
      }
      int code = 0;
      const double r = lib->EvaluateRangeFunction(call.text, texts, code);
      if (code != 0) return Value::Error(FormulaError::Value);
      return NumberResult(r);
    }
  }
  return Value();
}

std::string GetCellValueText(const GridData &grid, int col, int row) {
  const std::string_view text = grid.CellView(col, row);
  if (!IsFormulaText(text)) return std::string(text);
  const auto *engine = dynamic_cast<const FormulaEngine *>(grid.Listener());
  if (!engine) return "0";
  const Value v = engine->CellValue(col, row);
  if (v.IsEmpty()) return "0";
  return ToText(v);
}

} // namespace oxgrid
