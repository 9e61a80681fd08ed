#include "modelfit.h"

#include "Dlg.h"
#include "ExtremeVertices.h"
#include "Main.h"
#include "SysUtils.h"
#include "analysiswindows.h"
#include "datatable.h"
#include "TawScriptControl.h"
#include "kriging.h"
#include "modeltextlines.h"
#include "oxcom.h"
#include "rbf.h"
#include "scripteditor.h"
#include "tablework.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ox {

namespace {

// Without a tuner the start values (and the fixed ones) are the result.
void TuneKrigingModelDefault(Tinput_structure &t) {
  const int n = (t.NVars - 1) / 2;
  t.KrigTheta.assign(static_cast<size_t>(n) + 1, MissingValue);
  t.KrigP.assign(static_cast<size_t>(n) + 1, MissingValue);
  for (int i = 1; i <= n; ++i) {
    t.KrigTheta[i] = t.Vars[i];
    t.KrigP[i] = t.Vars[n + i];
  }
  t.KrigLambda = t.Vars[2 * n + 1];
}

// The observations of the model's data without a missing input or output.
void DropIncompleteObservations(Tinput_structure &m) {
  if (!m.DataIn || !m.Response) return;
  if (SurrogateRoutines().RemoveIncompleteRows)
    SurrogateRoutines().RemoveIncompleteRows(*m.DataIn, *m.Response);
  else
    ::RemoveIncompleteRows(*m.DataIn, *m.Response);
}


// The stops of the fits running now, innermost last. Each fit has its own (the kriging progress
// window's "Откажи" sets it, for that fit only) and polls besides the stop of the computation it
// runs within (TTableWork::StopAsked: the close of its table, of its window or of the program);
// it never reads nor clears the program's stop flag, which a stop of another computation may
// have left set.
std::vector<bool *> &FitStops() {
  static std::vector<bool *> stops;
  return stops;
}

// Whether the fit running now was stopped.
bool FitStopRequested() { return TTableWork::StopAsked() || (!FitStops().empty() && *FitStops().back()); }

// Whether the last fit that ended had been stopped (its result is not kept then).
bool &LastFitStopped() {
  static bool stopped = false;
  return stopped;
}

// One fit for the life of the scope, with its stop.
class TFitScope {
public:
  TFitScope() { FitStops().push_back(&stop); }
  ~TFitScope() {
    LastFitStopped() = FitStopRequested();
    std::erase(FitStops(), &stop);
  }
  TFitScope(const TFitScope &) = delete;
  TFitScope &operator=(const TFitScope &) = delete;
  bool stop = false;
};

} // namespace

namespace {

// The kriging and radial-basis routines of the optimisation subsystem.
TSurrogateRoutines MakeSurrogateRoutines() {
  TSurrogateRoutines r;
  r.RemoveIncompleteRows = [](TDataMatrix &x, TDataMatrix &y) { ::RemoveIncompleteRows(x, y); };
  r.MergeDuplicateRows = [](int mode, Tinput_structure &m) { ::MergeDuplicateRows(mode, {}, m); };
  r.InitKrigingModel = [](const TDataMatrix &x, const TDataMatrix &y, Tinput_structure &t) { ::InitKrigingModel(x, y, t); };
  r.TuneKrigingModel = [](const std::vector<bool> &fixed, int mode, Tinput_structure &t,
                          const std::function<void(int, int)> &progress, const std::function<bool()> &aborted, int cycles,
                          int subsample) {
    TKrigTuneOptions o;
    o.Fixed = fixed;
    o.Mode = mode;
    o.Cycles = cycles;
    o.SubsampleSize = subsample;
    o.Progress = progress;
    // The tuning's own flag: set when the caller says it was stopped (the program's flag is never
    // cleared: a fit that cleared it would let a close asked before it wait for every later fit).
    bool stopped = false;
    o.ProcessMessages = [&stopped, &aborted] {
      QCoreApplication::processEvents();
      if ((aborted && aborted()) || FitStopRequested()) stopped = true;
    };
    stopped = (aborted && aborted()) || FitStopRequested();
    o.MainStop = &stopped;
    ::TuneKrigingModel(o, t);
  };
  r.FitKrigingModel = [](Tinput_structure &m) { ::FitKrigingModel(m); };
  r.FitRbfModel = [](Tinput_structure &m, const std::string &) {
    // The grid searches let events through as they go and poll the stop of the fit running now.
    TRbfSearchServices sv;
    sv.Stopped = [] { return FitStopRequested(); };
    sv.Progress = [](int, int) { QCoreApplication::processEvents(); };
    ::FitRbfModel(m, sv);
  };
  return r;
}

} // namespace

namespace {

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The fields a surrogate fit reads.
bool SameFitInput(const Tinput_structure &a, const Tinput_structure &b) {
  return vcl::LowerCase(a.ModelType) == vcl::LowerCase(b.ModelType) && a.NVars == b.NVars && a.DataIn == b.DataIn &&
         a.Response == b.Response && a.KrigTheta == b.KrigTheta && a.KrigP == b.KrigP &&
         SameNumber(a.KrigLambda, b.KrigLambda) && SameNumber(a.RbfLambda, b.RbfLambda) &&
         SameNumber(a.RbfSigma, b.RbfSigma) && a.RbfRangeUnits == b.RbfRangeUnits;
}

// The fields a surrogate fit writes.
void CopyFit(const Tinput_structure &from, Tinput_structure &to) {
  to.ModelType = from.ModelType;
  to.DataIn = from.DataIn;
  to.Response = from.Response;
  to.FitMatrix = from.FitMatrix;
  to.AuxMatrix = from.AuxMatrix;
  to.RbfAux = from.RbfAux;
  to.RbfError = from.RbfError;
  to.RbfLambda = from.RbfLambda;
  to.RbfSigma = from.RbfSigma;
  to.KrigTheta = from.KrigTheta;
  to.KrigP = from.KrigP;
  to.KrigLambda = from.KrigLambda;
  to.KrigMean = from.KrigMean;
  to.KrigVariance = from.KrigVariance;
  to.KrigKernel = from.KrigKernel;
  to.RbfPrepared = from.RbfPrepared;
}

} // namespace

void TKeptFits::Fit(Tinput_structure &model, int column, const std::function<void(Tinput_structure &, int)> &fit) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (!SameFitInput(it->From, model)) continue;
    CopyFit(it->Fitted, model);
    std::rotate(it, it + 1, kept_.end());  // the most recent last
    return;
  }
  Kept kept;
  CopyInputStructure(model, kept.From);
  LastFitStopped() = false;
  fit(model, column);
  // A fit that was stopped is not kept: the next load tries again.
  if (LastFitStopped() || FitStopRequested()) return;
  CopyInputStructure(model, kept.Fitted);
  if (kept_.size() >= Capacity) kept_.erase(kept_.begin());
  kept_.push_back(std::move(kept));
}

TSurrogateRoutines &SurrogateRoutines() {
  static TSurrogateRoutines routines = MakeSurrogateRoutines();
  return routines;
}

void ConnectScriptHost(TModelParseContext &ctx) {
  if (!MainForm || !MainForm->script) return;
  ctx.ScriptLanguage = MainForm->script->Language().toStdString();
  ctx.SetScriptLanguage = [](const std::string &language) {
    if (!MainForm || !MainForm->script) return false;
    try {
      MainForm->script->SetLanguage(QString::fromStdString(language));
      return true;
    } catch (const oxscript::EScriptLanguage &) {
      return false;
    }
  };
  ctx.LoadScriptIntoEditor = [](const TScriptLoadRequest &request) {
    TScriptEditor *editor = MainForm ? MainForm->ScriptEditor : nullptr;
    if (!editor || editor->Running()) return false;
    QStringList lines;
    for (const std::string &line : request.Lines) lines << QString::fromStdString(line);
    const QString path = QString::fromStdString(request.Path);
    if ((editor->FileName != path || editor->Memo1->toPlainText() != lines.join(QLatin1Char('\n'))) &&
        !editor->LoadFile(path))
      return false;
    MainForm->ScriptFunctionName = QString::fromStdString(request.EntryFunction);
    return true;
  };
}

TModelParseContext WorkbenchParseContext() {
  TModelParseContext ctx;
  ctx.LoadModelData = false;
  ctx.ModelEditorOpen = MainForm && MainForm->ModelEditorOpen;
  ctx.PathSetting = [] { return MainForm ? MainForm->PathList.toStdString() : std::string(); };
  ctx.ConvertToPseudoComponents = [](Tinput_structure &model, std::string &message) {
    return ConvertModelToPseudoComponents(model, message);
  };
  ConnectScriptHost(ctx);
  return ctx;
}

void SetEvaluationDatabaseName(const std::string &name) {
  if (MainForm) MainForm->SetEvaluationDatabaseName(name);
}

TModelFitSession::TModelFitSession(IDataWriteTarget *target, std::string path) : target_(target), path_(std::move(path)) {}

TModelParseContext TModelFitSession::Context(bool modelEditorOpen) {
  TModelParseContext ctx = WorkbenchParseContext();
  ctx.LoadModelData = true;
  ctx.ModelEditorOpen = modelEditorOpen;
  const std::string path = path_;
  ctx.PathSetting = [path] { return path; };
  ctx.FitKriging = [this](Tinput_structure &model, int column) { FitKriging(model, column); };
  ctx.FitRbf = [this](Tinput_structure &model, int column) { FitRbf(model, column); };
  return ctx;
}

void TModelFitSession::FitKriging(Tinput_structure &m, int column) {
  const TSurrogateRoutines &s = SurrogateRoutines();
  DropIncompleteObservations(m);
  const int n = std::max(0, m.NVars);
  bool missing = IsMissing(m.KrigLambda);
  for (int i = 1; i <= n; ++i) missing = missing || IsMissing(ValueOrMissing(m.KrigTheta, i)) || IsMissing(ValueOrMissing(m.KrigP, i));
  if (missing && m.DataIn && m.Response) {
    Tinput_structure t;
    if (s.InitKrigingModel)
      s.InitKrigingModel(*m.DataIn, *m.Response, t);
    else
      ::InitKrigingModel(*m.DataIn, *m.Response, t);
    // The given values are kept: fixed, and put at their places in the start values.
    std::vector<bool> fixed(static_cast<size_t>(2 * n + 2), false);
    if (t.Vars.size() < fixed.size()) t.Vars.resize(fixed.size(), MissingValue);
    for (int i = 1; i <= n; ++i) {
      if (!IsMissing(ValueOrMissing(m.KrigTheta, i))) fixed[i] = true, t.Vars[i] = m.KrigTheta[i];
      if (!IsMissing(ValueOrMissing(m.KrigP, i))) fixed[n + i] = true, t.Vars[n + i] = m.KrigP[i];
    }
    if (!IsMissing(m.KrigLambda)) fixed[2 * n + 1] = true, t.Vars[2 * n + 1] = m.KrigLambda;
    if (s.TuneKrigingModel) {
      // The tuning's own stop: the progress window's "Откажи" sets it, for this tuning only.
      TFitScope fit;
      QPointer<TKrigProgress> window = KrigProgress;
      bool *const before = window ? window->StopFlag : nullptr;
      if (window) {
        window->StopFlag = &fit.stop;
        window->show();
        QCoreApplication::processEvents();
      }
      auto progress = [window](int done, int total) {
        if (!window) return;
        window->ProgressBar1->setMaximum(total);
        window->ProgressBar1->setValue(done);
        QCoreApplication::processEvents();
      };
      auto aborted = [] { return FitStopRequested(); };
      s.TuneKrigingModel(fixed, 1, t, progress, aborted, 1, 50);
      if (window) {
        window->StopFlag = before;
        window->close();
      }
    } else {
      TuneKrigingModelDefault(t);
    }
    m.KrigTheta.resize(static_cast<size_t>(n) + 1, MissingValue);
    m.KrigP.resize(static_cast<size_t>(n) + 1, MissingValue);
    for (int i = 1; i <= n; ++i) {
      m.KrigTheta[i] = ValueOrMissing(t.KrigTheta, i);
      m.KrigP[i] = ValueOrMissing(t.KrigP, i);
    }
    m.KrigLambda = t.KrigLambda;
    if (column > 0) pending_.push_back({column, HyperParameterLines(m)});
  }
  m.FitMatrix.reset();
  if (m.DataIn && m.Response && s.FitKrigingModel) s.FitKrigingModel(m);
}

void TModelFitSession::FitRbf(Tinput_structure &m, int) {
  const TSurrogateRoutines &s = SurrogateRoutines();
  DropIncompleteObservations(m);
  if (LowerCaseText(m.ModelType) == "rbf") m.ModelType = "rbf_cubic";
  if (IsMissing(m.RbfLambda)) m.RbfLambda = -15;
  if (s.MergeDuplicateRows)
    s.MergeDuplicateRows(1, m);
  else
    ::MergeDuplicateRows(1, {}, m);
  m.RbfAux.reset();
  m.RbfPrepared.reset();  // prepared for the rows before the merge
  m.FitMatrix = TDataMatrix(m.DataIn ? m.DataIn->size() : 0, TDataVector(1, 0.0));
  TFitScope fit;
  if (s.FitRbfModel) s.FitRbfModel(m, LowerCaseText(m.ModelType));
}

std::vector<std::string> TModelFitSession::HyperParameterLines(const Tinput_structure &m) {
  std::vector<std::string> lines;
  const int n = std::max(0, m.NVars);
  // Every digit: the column then reads the very model that was tuned.
  for (int i = 1; i <= n; ++i) lines.push_back("krig_theta" + std::to_string(i) + "=" + ModelNumberText(ValueOrMissing(m.KrigTheta, i)));
  for (int i = 1; i <= n; ++i) lines.push_back("krig_p" + std::to_string(i) + "=" + ModelNumberText(ValueOrMissing(m.KrigP, i)));
  lines.push_back("krig_lambda=" + ModelNumberText(m.KrigLambda));
  return lines;
}

int TModelFitSession::Finish() {
  int written = 0;
  std::vector<Pending> pending;
  pending.swap(pending_);
  for (const Pending &p : pending) {
    if (!target_) break;
    if (AskQuestion(QStringLiteral("Записване на параметрите?"),
                    QStringLiteral("Желаете ли да добавите намерените хипер-параметри към модела в таблицата?"), QString(),
                    QStringLiteral("Да"), QStringLiteral("Не")) != QStringLiteral("Да"))
      continue;
    TDataTable &t = target_->Table();
    oxgrid::GridData &g = t.Odata;
    if (p.Column >= g.ColCount()) continue;
    // Below the model's last line: its first empty cell.
    int row = TDataTable::kFixedRows;
    while (row < g.RowCount() && !StripSpaces(g.Cell(p.Column, row)).empty()) ++row;
    const int last = row + static_cast<int>(p.Lines.size()) - 1;
    if (last >= g.RowCount()) g.SetRowCount(last + 1);
    target_->SaveUndo("хипер-параметри", row, last, p.Column, p.Column);
    for (size_t k = 0; k < p.Lines.size(); ++k) g.SetCell(p.Column, row + static_cast<int>(k), p.Lines[k]);
    target_->SetFixedText();
    target_->MarkChangedAndRefresh();
    ++written;
  }
  return written;
}

} // namespace ox
