#include "oxcom.h"

#include "GridView.h"
#include "OrvexMathLib.h"
#include "dataformunit.h"
#include "datatable.h"
#include "oxmat.h"
#include "StdText.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

using oxauto::TMemberDesc;
using oxauto::TMemberKind;
using oxscript::DispatchError;
using oxscript::VbArray;
using oxscript::Variant;
using namespace oxauto;

namespace {

// The text a value put into a cell becomes: a Double keeps every digit (the shortest text that reads
// back as the same number), whatever the caller; anything else as VBScript's CStr writes it.
std::string CellTextOf(const Variant &value) {
  const Variant &v = value.deref();
  if (v.type() == oxscript::VarType::Double) return FloatToStrExact(v.toDouble());
  return v.toString().toStdString();
}

} // namespace

namespace {

using vcl::Q;

[[noreturn]] void Refuse(const QString &text) { throw DispatchError(text); }

// An integer result, as the interface's integer members give it (a Long); error 6 beyond it.
Variant Integral(double x) {
  if (!(x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max())) oxscript::ThrowError(6);
  return Variant::Long(static_cast<int>(x));
}

// The automation array convention: an upper bound N carries elements 0..N-1.
TDataMatrix ToMatrix(const Variant &value, const char *what) {
  const oxscript::ArrayReader a(value);
  if (!(a.rank() == 1 || a.rank() == 2))
    Refuse(QStringLiteral("ox_RegressionPredict: %1 трябва да е едно- или двумерен масив").arg(QLatin1String(what)));
  const int n1 = a.ubound()[0], n2 = a.rank() == 2 ? a.ubound()[1] : 1;
  // No more numbers than a script's array may hold (a byte array from the bus may carry more).
  // Error 7 as a script's own array would give it, said in the program's words (another program
  // over the bus gets this text).
  if (static_cast<size_t>(std::max(n1, 0)) * static_cast<size_t>(std::max(n2, 0)) > oxscript::kMaxArrayElements)
    throw DispatchError(QStringLiteral("ox_RegressionPredict: %1 има повече от %2 елемента, колкото най-много може да има масив на скрипт")
                            .arg(QLatin1String(what))
                            .arg(oxscript::kMaxArrayElements),
                        7);
  TDataMatrix m(static_cast<size_t>(std::max(n1, 0)), TDataVector(static_cast<size_t>(std::max(n2, 0))));
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j) {
      const size_t at = a.rank() == 2 ? static_cast<size_t>(i) + static_cast<size_t>(n1 + 1) * static_cast<size_t>(j)
                                      : static_cast<size_t>(i);
      m[static_cast<size_t>(i)][static_cast<size_t>(j)] = a.at(at).deref().toDouble();
    }
  return m;
}

} // namespace

std::string SpreadFormulaText(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) continue;
    out += c;
  }
  if (!out.empty() && out[0] == '=') out.erase(0, 1);
  return out;
}

Tox::Tox() : SharedModels(std::make_shared<TSharedMem>()) {}

// ---- Dispatch --------------------------------------------------------------------------------

int Tox::GetMemberId(const QString &name) { return IoxTable().IdOf(name); }

std::vector<oxscript::MemberInfo> Tox::Members() { return IoxTable().MemberInfos(); }

namespace {

// Characters of a text: a character outside the basic plane (a surrogate pair) counts once.
qsizetype Characters(const QString &s) {
  qsizetype pairs = 0;
  for (qsizetype i = 0; i + 1 < s.size(); ++i)
    if (s[i].isHighSurrogate() && s[i + 1].isLowSurrogate()) ++pairs, ++i;
  return s.size() - pairs;
}

// Refuses a text longer than kMaxText characters, alone or as an element of an array, before the
// member does anything with it.
void CheckTexts(const Variant &value) {
  const Variant &v = value.deref();
  if (v.isString() && v.rawString().size() > Tox::kMaxText) {
    const qsizetype n = Characters(v.rawString());
    if (n > Tox::kMaxText) Refuse(QStringLiteral("Текстът от %1 знака е по-дълъг от допустимите %2 знака").arg(n).arg(Tox::kMaxText));
  }
  if (v.isArray())
    for (const Variant &e : v.array()->data)
      if (e.deref().isString()) CheckTexts(e);
}

} // namespace

Variant Tox::Invoke(int id, oxscript::InvokeKind kind, std::span<Variant> args) {
  const TMemberDesc &row = IoxTable().Resolve(id, kind, args.size());
  for (const Variant &a : args) CheckTexts(a);
  try {
    return Call(row, args);
  } catch (const oxscript::ScriptError &) {
    throw;
  } catch (const std::exception &e) {
    throw DispatchError(QString::fromUtf8(e.what()));
  }
}

void Tox::Say(const std::string &line) {
  if (Message) Message(line);
}

double Tox::Logged(double value, const char *what) {
  const double v = SafeValue(value);
  if (IsMissing(v)) Say(std::string(what) + ": Result is NAN");
  return v;
}

void Tox::CheckIndex(int n) const {
  if (n < 1 || n > kMaxIndex)
    Refuse(QStringLiteral("Индексът %1 е извън допустимите граници (от 1 до %2)").arg(n).arg(kMaxIndex));
}

Variant Tox::Call(const TMemberDesc &row, std::span<Variant> a) {
  const bool put = row.kind == TMemberKind::Put;
  auto num = [&](size_t i) { return a[i].deref().toDouble(); };
  auto lng = [&](size_t i) { return static_cast<int>(a[i].deref().toLong()); };
  auto text = [&](size_t i) { return a[i].deref().toString().toStdString(); };
  auto str = [](const std::string &s) { return Variant(Q(s)); };
  auto fileName = [&](std::string &field) {
    if (put) {
      field = text(0);
      return Variant();
    }
    return str(field);
  };
  switch (row.dispid) {
  case DISPID_VARS:
  case DISPID_RESULT: {
    TDataVector &v = row.dispid == DISPID_VARS ? Vars : Result;
    const int n = lng(0);
    CheckIndex(n);
    if (put) {
      // The value first: one that is refused leaves the vector as it was.
      const double value = num(1);
      if (static_cast<size_t>(n) > v.size()) v.resize(static_cast<size_t>(n), 0.0);
      v[static_cast<size_t>(n - 1)] = value;
      return Variant();
    }
    const double x = static_cast<size_t>(n) <= v.size() ? v[static_cast<size_t>(n - 1)] : MissingValue;
    if (row.dispid == DISPID_RESULT && IsMissing(x)) Say("GET_Result: Result is NAN");
    return Variant(x);
  }
  case DISPID_NVARS:
    if (put) {
      const int n = lng(0);
      if (n < 0 || n > kMaxIndex)
        Refuse(QStringLiteral("Броят променливи %1 е извън допустимите граници (от 0 до %2)").arg(n).arg(kMaxIndex));
      Vars.resize(static_cast<size_t>(n), 0.0);
      return Variant();
    }
    return Variant::Long(static_cast<int>(Vars.size()));
  case DISPID_POWER: {
    const double r = std::pow(num(0), num(1));
    if (IsMissing(r)) {
      Say("POWER: Result is NAN");
      return Variant::Long(MissingInt);
    }
    return Variant(r);
  }
  case DISPID_SQR: {
    const double p = num(0);
    return Variant(Logged(p * p, "SQR"));
  }
  case DISPID_SQRT: return Variant(Logged(std::sqrt(num(0)), "SQRT"));
  case DISPID_EXP: return Variant(Logged(std::exp(num(0)), "EXP"));
  case DISPID_LN: return Variant(Logged(std::log(num(0)), "LN"));
  case DISPID_LOG10: return Variant(Logged(std::log10(num(0)), "LOG10"));
  case DISPID_LOG2: return Variant(Logged(std::log2(num(0)), "LOG2"));
  // Param1 is the base, Param2 the number.
  case DISPID_LOGN: return Variant(Logged(std::log(num(1)) / std::log(num(0)), "LOGN"));
  case DISPID_ABS: return Variant(std::fabs(num(0)));
  case DISPID_TRUNC: return Variant(std::trunc(num(0)));
  case DISPID_FRAC: {
    const double x = num(0);
    return Variant(x - std::trunc(x));
  }
  case DISPID_FLOOR: return Integral(std::floor(num(0)));
  case DISPID_CEIL: return Integral(std::ceil(num(0)));
  case DISPID_MIN:
  case DISPID_MAX: {
    // Both arguments are rounded first (halves to the even neighbour); scripts rely on it.
    const double x = oxscript::RoundHalfEven(num(0)), y = oxscript::RoundHalfEven(num(1));
    return Integral(row.dispid == DISPID_MIN ? std::min(x, y) : std::max(x, y));
  }
  case DISPID_FREXP: {
    const double x = num(0);
    if (IsMissing(x) || !std::isfinite(x)) {
      a[1] = Variant::Long(MissingInt);
      a[2] = Variant::Long(MissingInt);
      Say("FREXP: Result is NAN");
      return Variant();
    }
    int e = 0;
    const double m = std::frexp(x, &e);
    a[1] = Variant(m);
    a[2] = Variant::Long(e);
    return Variant();
  }
  case DISPID_PI: return Variant(std::numbers::pi);
  case DISPID_PRINT: Say(a[0].deref().toDisplayString().toStdString()); return Variant();
  case DISPID_CLS:
    if (ClearMessages) ClearMessages();
    return Variant();
  case DISPID_CELLNUM:
  case DISPID_CELLSTR:
  case DISPID_CELLFORMULA: {
    const int r = lng(0), c = lng(1);
    if (put) {
      WriteCell(r, c, CellTextOf(a[2]));
      return Variant();
    }
    if (row.dispid == DISPID_CELLNUM) return CellNum(r, c);
    return str(CellText(r, c, row.dispid == DISPID_CELLFORMULA));
  }
  case DISPID_CELLCALCULATE: {
    TDataform &w = Window();
    // A recalculation in progress (a script model run by a table function) is not restarted.
    if (!w.Table().Engine().Recalculating()) w.GridView()->Model()->Recalculate();
    return Variant();
  }
  case DISPID_SPREADFUNC: return SpreadFunc(a[0].deref().toString());
  case DISPID_EXECNAME: return fileName(ExecName);
  case DISPID_INPUTFILE: return fileName(InputFile);
  case DISPID_OUTPUTFILE: return fileName(OutputFile);
  case DISPID_FINISHFILE: return fileName(FinishFile);
  case DISPID_SCRIPTDB: return fileName(ScriptDB);
  case DISPID_QUEUE: {
    const int n = lng(0);
    CheckIndex(n);
    if (put) {
      std::string value = text(1);
      if (static_cast<size_t>(n) > Queue.size()) Queue.resize(static_cast<size_t>(n));
      Queue[static_cast<size_t>(n - 1)] = std::move(value);
      return Variant();
    }
    return str(static_cast<size_t>(n) <= Queue.size() ? Queue[static_cast<size_t>(n - 1)] : std::string());
  }
  case DISPID_CLEARQUEUE: Queue.clear(); return Variant();
  case DISPID_QUEUELENGTH: return Variant::Long(static_cast<int>(Queue.size()));
  case DISPID_ENQUEUE:
    CheckIndex(static_cast<int>(Queue.size()) + 1);
    Enqueue(text(0));
    return Variant();
  case DISPID_GETCELLS: return GetCells(lng(0), lng(1), lng(2), lng(3), lng(4) == 1);
  case DISPID_SETCELLS:
  case DISPID_SETCELLSASCOL: SetCells(lng(0), lng(1), a[2], false); return Variant();
  case DISPID_SETCELLSASROW: SetCells(lng(0), lng(1), a[2], true); return Variant();
  case DISPID_REGRESSIONPREDICT: return RegressionPredict(a);
  default: throw DispatchError(QStringLiteral("Object doesn't support this property or method"), 438);
  }
}

// ---- Cells -----------------------------------------------------------------------------------

TDataform &Tox::Window() {
  TDataform *w = DataWindow ? DataWindow() : nullptr;
  if (!w) Refuse(QStringLiteral("Няма активна таблица с данни"));
  return *w;
}

std::string Tox::CellText(int row, int col, bool stored) {
  if (row < 1 || col < 1)
    Refuse(QStringLiteral("Клетка (ред %1, колона %2) е извън таблицата: редовете и колоните се броят от 1").arg(row).arg(col));
  TDataform &w = Window();
  const oxgrid::GridData &g = w.Table().Odata;
  const long long gc = static_cast<long long>(col) + g.FixedCols() - 1, gr = static_cast<long long>(row) + g.FixedRows() - 1;
  if (gc >= g.ColCount() || gr >= g.RowCount()) return std::string();
  if (stored) return g.Cell(static_cast<int>(gc), static_cast<int>(gr));
  return ox::GetCellValueText(g, static_cast<int>(gc), static_cast<int>(gr));
}

Variant Tox::CellNum(int row, int col) {
  // A number written with either decimal separator is a Double.
  const double x = StrToFloatAny(CellText(row, col));
  if (IsMissing(x)) {
    Say("GetCELL(col=" + std::to_string(col) + ",row=" + std::to_string(row) + ": Result is NAN");
    return Variant::Long(MissingInt);
  }
  return Variant(x);
}

bool Tox::CheckReach(const oxgrid::GridData &g, int gc, int gr) {
  const long long cols = std::max(g.ColCount(), gc + 1), rows = std::max(g.RowCount(), gr + 1);
  if (cols == g.ColCount() && rows == g.RowCount()) return false;
  if (cols * rows > kMaxGridCells)
    Refuse(QStringLiteral("Таблицата не може да нарасне до %1 реда и %2 колони").arg(rows - g.FixedRows()).arg(cols - g.FixedCols()));
  return true;
}

void Tox::Reach(TDataform &w, int gc, int gr) {
  if (!CheckReach(w.Table().Odata, gc, gr)) return;
  ox::TDataTable &t = w.Table();
  oxgrid::GridData &g = t.Odata;
  const int cols = std::max(g.ColCount(), gc + 1), rows = std::max(g.RowCount(), gr + 1);
  g.SetColCount(static_cast<int>(cols));
  g.SetRowCount(static_cast<int>(rows));
  t.GrowDescriptors();
}

void Tox::WriteCell(int row, int col, const std::string &text) {
  if (row < 1 || col < 1 || row > kMaxRows || col > kMaxCols)
    Refuse(QStringLiteral("Клетка (ред %1, колона %2) е извън допустимите граници (редове от 1 до %3, колони от 1 до %4)")
               .arg(row)
               .arg(col)
               .arg(kMaxRows)
               .arg(kMaxCols));
  TDataform &w = Window();
  oxgrid::GridData &g = w.Table().Odata;
  const int gc = col + g.FixedCols() - 1, gr = row + g.FixedRows() - 1;
  if (sessionDepth_ == 0) {
    // Writes outside a bracket: gathered until control is back in the event loop.
    BeginWriteSession("автоматизация");
    implicitSession_ = true;
    std::weak_ptr<Tox> self = weak_from_this();
    if (QCoreApplication::instance())
      QTimer::singleShot(0, QCoreApplication::instance(), [self] {
        if (auto ox = self.lock())
          if (ox->implicitSession_) {
            ox->implicitSession_ = false;
            ox->EndWriteSession();
          }
      });
  }
  auto it = std::find_if(written_.begin(), written_.end(), [&](const Written &x) { return x.window == &w; });
  if (it == written_.end()) {
    written_.push_back({&w, {}, g.ColCount()});
    it = written_.end() - 1;
  }
  Reach(w, gc, gr);
  it->before.emplace(std::make_pair(gc, gr), g.Cell(gc, gr));
  w.Table().Engine().SetCellText(gc, gr, text);
}

void Tox::BeginWriteSession(const std::string &action) {
  if (sessionDepth_++ == 0) sessionAction_ = action;
}

void Tox::EndWriteSession() {
  if (sessionDepth_ == 0 || --sessionDepth_ > 0) return;
  std::vector<Written> done;
  done.swap(written_);
  for (Written &x : done) {
    if (!x.window || x.before.empty()) continue;
    TDataform &w = *x.window;
    ox::TDataTable &t = w.Table();
    // New columns are named; the view learns of them with the written texts below.
    const bool grown = t.Odata.ColCount() > x.cols;
    if (grown) t.SetFixedText();
    // Cells written with the text they had are no change.
    std::erase_if(x.before, [&](const auto &entry) { return t.Odata.Cell(entry.first.first, entry.first.second) == entry.second; });
    if (x.before.empty()) {
      if (grown) w.SetFixedText();  // shows the grown grid
      continue;
    }
    int c0 = std::numeric_limits<int>::max(), c1 = -1, r0 = std::numeric_limits<int>::max(), r1 = -1;
    for (const auto &[cell, text] : x.before) {
      c0 = std::min(c0, cell.first);
      c1 = std::max(c1, cell.first);
      r0 = std::min(r0, cell.second);
      r1 = std::max(r1, cell.second);
    }
    // The block as it was: the texts before the first write, the other cells as they are.
    std::vector<std::vector<std::string>> before(static_cast<size_t>(c1 - c0 + 1));
    for (int c = c0; c <= c1; ++c) {
      auto &column = before[static_cast<size_t>(c - c0)];
      column.resize(static_cast<size_t>(r1 - r0 + 1));
      for (int r = r0; r <= r1; ++r) {
        auto it = x.before.find({c, r});
        column[static_cast<size_t>(r - r0)] = it != x.before.end() ? it->second : t.Odata.Cell(c, r);
      }
    }
    w.UndoStore().StoreUndoInfo(t, sessionAction_, r0, r1, c0, c1, {}, before);
    w.MarkChangedAfterOutsideWrite();
  }
}

Variant Tox::SpreadFunc(const QString &formula) {
  TDataform &w = Window();
  if (w.OrvexMathsLib1) w.OrvexMathsLib1->ForgetFailure();
  const oxgrid::Value v = w.Table().Engine().Evaluate(SpreadFormulaText(formula.toStdString()));
  double x = MissingValue;
  if (v.IsNumber())
    x = SafeValue(v.num);
  else if (v.IsText())
    x = SafeValue(static_cast<double>(StrToFloatAny(v.text)));
  if (IsMissing(x)) {
    // A function of the formula that failed (MODEL of a script that raised an error) says why.
    const std::string why = w.OrvexMathsLib1 ? w.OrvexMathsLib1->LastFailure() : std::string();
    Say(why.empty() ? std::string("Result is NAN") : "Result is NAN: " + why);
  }
  return Variant(x);
}

Variant Tox::GetCells(int rowStart, int colStart, int rowCount, int colCount, bool strings) {
  // A read may reach any cell (beyond the table they are empty), as a single cell's read does:
  // only the block's size is bounded, and its last cell must have a number.
  if (rowStart < 1 || colStart < 1 || rowCount < 0 || colCount < 0 ||
      static_cast<long long>(rowCount + 1LL) * (colCount + 1LL) > kMaxBlockCells ||
      static_cast<long long>(rowStart) + rowCount > INT_MAX || static_cast<long long>(colStart) + colCount > INT_MAX)
    Refuse(QStringLiteral("Блокът от ред %1, колона %2 с %3 реда и %4 колони е извън допустимите граници")
               .arg(rowStart)
               .arg(colStart)
               .arg(rowCount + 1LL)
               .arg(colCount + 1LL));
  auto out = VbArray::Create({rowCount, colCount});
  const size_t stride = static_cast<size_t>(rowCount) + 1;
  for (int c = 0; c <= colCount; ++c)
    for (int r = 0; r <= rowCount; ++r) {
      const std::string t = CellText(rowStart + r, colStart + c);
      out->data[static_cast<size_t>(r) + stride * static_cast<size_t>(c)] =
          strings ? Variant(Q(t)) : Variant(static_cast<double>(StrToFloatAny(t)));
    }
  return Variant(out);
}

void Tox::SetCells(int rowStart, int colStart, const Variant &value, bool alongRows) {
  const oxscript::ArrayReader a(value);
  if (a.rank() != 1 && a.rank() != 2) return;
  const int n1 = a.ubound()[0], n2 = a.rank() == 2 ? a.ubound()[1] : 1;
  if (n1 <= 0 || n2 <= 0) return;
  // Element (i, j) goes to (rowStart + i, colStart + j) down the columns; along the rows the first
  // index runs along the columns. A one-dimensional array is a column (or a row).
  auto target = [&](int i, int j) {
    if (a.rank() == 1) return alongRows ? std::make_pair(rowStart, colStart + i) : std::make_pair(rowStart + i, colStart);
    return alongRows ? std::make_pair(rowStart + j, colStart + i) : std::make_pair(rowStart + i, colStart + j);
  };
  const auto last = target(n1 - 1, n2 - 1);
  if (rowStart < 1 || colStart < 1 || last.first > kMaxRows || last.second > kMaxCols)
    Refuse(QStringLiteral("Масивът не се побира в таблицата от ред %1, колона %2").arg(rowStart).arg(colStart));
  // The table's bound first: an array of more cells than a table may hold is refused before its
  // texts are made.
  TDataform &w = Window();
  const oxgrid::GridData &g = w.Table().Odata;
  CheckReach(g, last.second + g.FixedCols() - 1, last.first + g.FixedRows() - 1);
  // Every element is turned into text before the first write, so a bad element writes nothing.
  std::vector<std::string> texts(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  for (int j = 0; j < n2; ++j)
    for (int i = 0; i < n1; ++i) {
      const size_t at = a.rank() == 2 ? static_cast<size_t>(i) + static_cast<size_t>(n1 + 1) * static_cast<size_t>(j)
                                      : static_cast<size_t>(i);
      texts[static_cast<size_t>(i) + static_cast<size_t>(n1) * static_cast<size_t>(j)] = CellTextOf(a.at(at));
    }
  for (int j = 0; j < n2; ++j)
    for (int i = 0; i < n1; ++i) {
      const auto [r, c] = target(i, j);
      WriteCell(r, c, texts[static_cast<size_t>(i) + static_cast<size_t>(n1) * static_cast<size_t>(j)]);
    }
}

Variant Tox::RegressionPredict(std::span<Variant> a) {
  // The polynomial's degree: terms go up to the sixth power.
  const int order = static_cast<int>(a[4].deref().toLong());
  if (order < 1 || order > kMaxRegressionOrder)
    Refuse(QStringLiteral("ox_RegressionPredict: степента Order трябва да е от 1 до %1, а е %2").arg(kMaxRegressionOrder).arg(order));
  const TDataMatrix x = ToMatrix(a[1], "VARS"), y = ToMatrix(a[2], "OBJ"), points = ToMatrix(a[3], "x");
  const bool intercept = a[5].deref().toDouble() != 0, interactions = a[6].deref().toDouble() != 0;
  TDataMatrix predictions;
  SharedModels->RegressionPredict(x, y, points, order, intercept, interactions, predictions);
  const int p = static_cast<int>(predictions.size()), r = p > 0 ? static_cast<int>(predictions[0].size()) : 0;
  auto out = VbArray::Create({p, r});
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < r; ++j)
      out->data[static_cast<size_t>(i) + static_cast<size_t>(p + 1) * static_cast<size_t>(j)] =
          Variant(predictions[static_cast<size_t>(i)][static_cast<size_t>(j)]);
  return Variant(out);
}
