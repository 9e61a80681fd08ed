#include "OrvexMathLib.h"

#include "FormulaEngine.h"
#include "Main.h"
#include "Optimization.h"
#include "datatable.h"
#include "modelfit.h"
#include "modelload.h"
#include "outil.h"
#include "oxcom.h"
#include "oxmat.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kError = 7;

std::string Lower(const std::string &s) { return QString::fromStdString(s).toLower().toStdString(); }

// The engine passes the number 0 as a text of one NUL character.
std::string ArgText(const std::string &s) { return s == std::string(1, '\0') ? std::string("0") : s; }

bool ToNumber(const std::string &text, double &x) {
  x = static_cast<double>(StrToFloatAny(ArgText(text)));
  return !IsMissing(x);
}

// The busy flag of MODEL: the main window's, or the program's own without one.
bool &ModelBusy() {
  static bool ownFlag = false;
  return MainForm ? MainForm->ModelEvalBusy : ownFlag;
}

struct Busy {
  bool &flag;
  explicit Busy(bool &f) : flag(f) { flag = true; }
  ~Busy() { flag = false; }
};

} // namespace

void TOrvexMathsLib::Say(const std::string &text) {
  // The reason stays with the cell's value too (its hover text shows it).
  if (!text.empty()) table_.Engine().NoteEvaluatingCell(text);
  // A database's note stays until a text of its own replaces it.
  if (text.empty() && noteShown_) return;
  noteShown_ = false;
  if (Status) Status(text);
}

void TOrvexMathsLib::Note(const std::string &text) {
  std::string shown = text;
  if (shown.rfind("*** ", 0) == 0) shown.erase(0, 4);
  Say(shown);
  noteShown_ = true;
  if (MainForm) MainForm->LogLine(QString::fromStdString(shown));
}

bool TOrvexMathsLib::AcceptsFunction(const std::string &name) {
  const std::string n = Lower(name);
  return n == "code" || n == "decode" || n == "gcode" || n == "ox_getresult" || n == "ox_setresult";
}

bool TOrvexMathsLib::AcceptsRangeFunction(const std::string &name) {
  const std::string n = Lower(name);
  return n == "model" || n == "stn1" || n == "stn2" || n == "stn3" || n == "loss1" || n == "loss2" || n == "loss3" ||
         n == "power";
}

void TOrvexMathsLib::FunctionHelpText(const std::string &name, std::string &helpText) {
  static const std::pair<const char *, const char *> kHelp[] = {
      {"model", "MODEL(<b>\"Col\"; Var1; Var2; ...; VarM</b>)<HR>Изчислява стойността на модела, зададен в колона Col в "
                "клетки 1:N<BR>с променливи Var1, Var2,...,VarM<BR>Броят на променливите трябва да отговаря на тези "
                "зададени в модела"},
      {"code", "CODE(x; xmin;xmax)"},
      {"decode", "DECODE(x;xmin;xmax)"},
      {"gcode", "GCODE(x;xmin1;xmax1;xmin2;xmax2)"},
      {"stn1", "STN1(ColStart:ColEnd)"},
      {"stn2", "STN2(ColStart:ColEnd)"},
      {"stn3", "STN3(ColStart:ColEnd)"},
      {"ox_getresult", "OX_GETRESULT(res_number)"},
      {"ox_setresult", "OX_SETRESULT(res_number; value)"},
      {"power", "POWER(x;p) - x^p"},
  };
  const std::string n = Lower(name);
  for (const auto &[key, text] : kHelp)
    if (n == key) helpText = text;
}

double TOrvexMathsLib::EvaluateFunction(const std::string &name, const std::vector<double> &p, int &errorCode) {
  errorCode = 0;
  const std::string n = Lower(name);
  auto need = [&](size_t count) {
    if (p.size() >= count) return true;
    errorCode = kError;
    return false;
  };
  if (n == "code") return need(3) ? CodeValue(p[0], p[1], p[2]) : 0;
  if (n == "decode") return need(3) ? DecodeValue(p[0], p[1], p[2]) : 0;
  if (n == "gcode") return need(5) ? DecodeValue(CodeValue(p[0], p[1], p[2]), p[3], p[4]) : 0;
  if (n == "ox_getresult" || n == "ox_setresult") {
    const bool set = n == "ox_setresult";
    if (!need(set ? 2 : 1)) return set ? MissingValue : 0;
    const double k = std::trunc(p[0]);
    if (!(k >= 1)) return MissingValue;
    Tox *ox = MainForm ? MainForm->Ox.get() : nullptr;
    if (!ox || k > Tox::kMaxIndex) {
      errorCode = kError;
      return 0;
    }
    std::vector<oxscript::Variant> args{oxscript::Variant(static_cast<int>(k))};
    if (set) args.emplace_back(p[1]);
    try {
      const oxscript::Variant v = ox->Invoke(oxauto::DISPID_RESULT,
                                             set ? oxscript::InvokeKind::PropertyPut : oxscript::InvokeKind::PropertyGet,
                                             std::span<oxscript::Variant>(args));
      return set ? 0 : v.toDouble();
    } catch (const std::exception &) {
      errorCode = kError;
      return 0;
    }
  }
  return 0;
}

double TOrvexMathsLib::EvaluateRangeFunction(const std::string &name, const std::vector<std::string> &args,
                                             int &errorCode) {
  errorCode = 0;
  const std::string n = Lower(name);
  if (n == "model") return Model(args, errorCode);
  Say("");
  lastFailure_.clear();
  auto fail = [&](const std::string &text) {
    lastFailure_ = text;
    if (!text.empty()) Say(text);
    errorCode = kError;
    return 0.0;
  };
  const bool stn = n.rfind("stn", 0) == 0, loss = n.rfind("loss", 0) == 0;
  const size_t count = args.size();
  if ((stn || n == "power") && count < 2) return fail("");
  if ((n == "loss1" && count != 4) || ((n == "loss2" || n == "loss3") && count != 2)) return fail("");
  const std::string prefix = stn ? Lower(name).substr(0, 4) == "stn1" ? "STN1: " : n == "stn2" ? "STN2: " : "STN3: " : "";
  std::vector<double> y(count);
  for (size_t i = 0; i < count; ++i) {
    if (!ToNumber(args[i], y[i])) return fail(prefix + "Стойност " + args[i] + " не е разпозната.");
    if (n == "stn3" && std::fabs(y[i]) < 1e-20) return fail("STN3: Данните не трябва да съдържат нулеви стойности");
  }
  const double m = static_cast<double>(count);
  double value = 0;
  if (n == "stn1") {
    double mean = 0, ss = 0;
    for (double v : y) mean += v;
    mean /= m;
    for (double v : y) ss += (v - mean) * (v - mean);
    const double s2 = ss / (m - 1);
    if (!(s2 > 0)) return fail("STN1: Стойностите нямат разсейване");
    value = 10 * std::log10(mean * mean / s2);
  } else if (n == "stn2" || n == "stn3") {
    double sum = 0;
    for (double v : y) sum += n == "stn2" ? v * v : 1 / (v * v);
    if (!(sum > 0)) return fail(prefix + "Средният квадрат е нула");
    value = -10 * std::log10(sum / m);
  } else if (n == "loss1") {
    value = y[0] * ((y[2] - y[1]) * (y[2] - y[1]) + y[3] * y[3]);
  } else if (n == "loss2") {
    value = y[0] * y[1] * y[1];
  } else if (n == "loss3") {
    value = y[1] == 0 ? MissingValue : y[0] / (y[1] * y[1]);
  } else if (n == "power") {
    value = std::pow(y[0], y[1]);
  }
  if ((stn || loss) && !std::isfinite(value)) return fail(prefix + "Стойността не може да бъде изчислена");
  return value;
}

// The models of one MODEL column, loaded as the optimisation command loads them, with the engine
// that evaluates them.
struct TOrvexMathsLib::LoadedColumn {
  ox::TInpStrResult Models;
  bool Kept = false;  // may serve later calls while the table's texts are unchanged
  TOptEngine Engine;
  // Spreadsheet models write their variables into a copy of the table and recalculate it, so
  // that nothing is written into this table while it recalculates.
  std::unique_ptr<oxgrid::GridData> Scratch;
  std::unique_ptr<oxgrid::FormulaEngine> ScratchFormulas;
};

namespace {

bool Kind(const Tinput_structure &m, const char *part) { return Lower(m.ModelType).find(part) != std::string::npos; }

} // namespace

TOrvexMathsLib::TOrvexMathsLib(ox::TDataTable &table) : table_(table), fitted_(std::make_unique<ox::TKeptFits>()) {}

TOrvexMathsLib::~TOrvexMathsLib() = default;

TOrvexMathsLib::LoadedColumn *TOrvexMathsLib::Load(int col, std::string &error) {
  const oxgrid::GridData &g = table_.Odata;
  if (g.Revision() != revision_) {
    loaded_.clear();
    revision_ = g.Revision();
  }
  const bool editorOpen = MainForm && MainForm->ModelEditorOpen;
  if (auto it = loaded_.find(col); it != loaded_.end() && it->second->Kept && !editorOpen) return it->second.get();

  // The optimisation command's load: data read, surrogate models fitted (through the kept fits),
  // script models connected to the script host and editor.
  ox::TModelFitSession session(nullptr, MainForm ? MainForm->PathList.toStdString() : std::string());
  TModelParseContext ctx = session.Context(editorOpen);
  const auto kriging = ctx.FitKriging, rbf = ctx.FitRbf;
  ctx.FitKriging = [this, kriging](Tinput_structure &m, int c) { fitted_->Fit(m, c, kriging); };
  ctx.FitRbf = [this, rbf](Tinput_structure &m, int c) { fitted_->Fit(m, c, rbf); };
  auto loaded = std::make_unique<LoadedColumn>();
  loaded->Models = ox::LoadInpStr(table_, {col}, {}, ctx);
  const ox::TInpStrResult &models = loaded->Models;
  if (models.Error || models.Objectives.empty()) {
    error = models.Messages.empty() ? "Колона " + std::to_string(col) + " не съдържа модел" : models.Messages.front();
    return nullptr;
  }
  bool spreadsheet = false, kept = !editorOpen;
  for (const auto *list : {&models.Objectives, &models.Referenced})
    for (const Tinput_structure &m : *list) {
      spreadsheet = spreadsheet || Kind(m, "spreadsheet");
      // Script, intermediate-result and workbook models read their files at every load.
      kept = kept && !Kind(m, "script") && !Kind(m, "intvar") && !Kind(m, "excel");
    }
  loaded->Kept = kept;
  TOptEngine &engine = loaded->Engine;
  if (MainForm && MainForm->Ox) engine.Host = MainForm->Ox;
  // One backlog of the databases for every MODEL of the program: a locked database is waited
  // for once while the program runs, and its rows kept go in at its next append. Made once and
  // never destroyed, so that its rows never depend on the order in which the program's statics
  // go: the program's close stores them or names them (evaldb::CloseBacklogs).
  static const auto *const programBacklog = new std::shared_ptr<evaldb::Backlog>(std::make_shared<evaldb::Backlog>());
  engine.Backlog = *programBacklog;
  engine.Notice = [this](const std::string &text) { Note(text); };
  // A failure that ends the evaluation is said in the cell's status text (Model), never in a box.
  engine.ShowFailure = [this](const std::string &text) { failure_ = text; };
  // Script results are looked up in and added to the database each model's own "dbfile" names
  // (TOptEngine::ModelDatabase), with the identity of the model that produced them.
  // No stop flag of the program's: a stop or a failure of another computation (which sets it and
  // may leave it set) is no reason for a cell not to be computed. Each call clears the engine's own.
  engine.MainStop = nullptr;
  CopyInputStructArray(models.Objectives, engine.ObjectiveModels);
  engine.ObjectiveModels.resize(1);
  CopyInputStructArray(models.Referenced, engine.AllModels);
  engine.AllModels.resize(models.Referenced.size());
  if (spreadsheet) {
    loaded->Scratch = std::make_unique<oxgrid::GridData>(g);
    loaded->ScratchFormulas = std::make_unique<oxgrid::FormulaEngine>(*loaded->Scratch);
    loaded->ScratchFormulas->AddLibrary(this);
    engine.Formulas = loaded->ScratchFormulas.get();
  }
  LoadedColumn *result = loaded.get();
  loaded_[col] = std::move(loaded);
  return result;
}

TModelProgress::TModelProgress(const std::string &column, ox::TTableWork &work) : column_(column), work_(work) { clock_.start(); }

TModelProgress::~TModelProgress() = default;

bool TModelProgress::Pump() {
  if (clock_.elapsed() < DelayMs()) return Stopped();
  if (!window_) {
    window_ = std::make_unique<QProgressDialog>(
        QStringLiteral("Изчисляване на модела в колона %1 ...").arg(QString::fromStdString(column_)), QStringLiteral("Стоп"), 0, 0,
        MainForm ? static_cast<QWidget *>(MainForm.data()) : nullptr, Qt::Tool);
    window_->setObjectName(QStringLiteral("ModelProgress"));
    window_->setWindowTitle(QStringLiteral("MODEL"));
    window_->setWindowModality(Qt::NonModal);
    window_->setAutoReset(false);
    window_->setAutoClose(false);
    window_->setMinimumDuration(0);
    window_->show();
  }
  QCoreApplication::processEvents();
  return Stopped();
}

bool TModelProgress::Stopped() const { return work_.Stopped() || (window_ && window_->wasCanceled()); }

int &TModelProgress::DelayMs() {
  static int delay = 500;
  return delay;
}

double TOrvexMathsLib::Model(const std::vector<std::string> &args, int &errorCode) {
  errorCode = 0;
  lastFailure_.clear();
  auto fail = [&](const std::string &text) {
    lastFailure_ = text;
    if (!text.empty()) Say(text);
    errorCode = kError;
    return 0.0;
  };
  bool &busy = ModelBusy();
  // A MODEL met while another one evaluates (the table recalculating under a script model), or
  // while a document is in transition (its table recalculating as it is taken in).
  if (busy) return fail("");
  if (TDocumentTransition::Held()) {
    // Computed once the document is open.
    if (RecalculateLater) RecalculateLater();
    return fail("");
  }
  Say("");
  if (args.empty()) return fail("");
  Busy guard(busy);
  // Its fits and slow evaluations let events through: the table stays until it returns, and the
  // table's close stops it (TModelProgress hears it).
  ox::TTableWork computing(table_);

  const oxgrid::GridData &g = table_.Odata;
  int col = g.ColCount();
  for (int c = g.FixedCols(); c < g.ColCount(); ++c)
    if (g.Cell(c, 0) == args[0]) {
      col = c;
      break;
    }
  try {
    std::string error;
    LoadedColumn *loaded = Load(col, error);
    if (!loaded) return fail(error);
    TOptEngine &engine = loaded->Engine;
    const Tinput_structure &model = engine.ObjectiveModels.front();

    const int nv = model.NVars;
    const size_t count = args.size();
    if (nv < 1 || (count != static_cast<size_t>(nv) + 1 && count != static_cast<size_t>(nv) + 2))
      return fail("Броят зададени променливи трябва да отговаря на броя на променливите в модела");
    bool coded = false;
    if (count == static_cast<size_t>(nv) + 2) {
      const std::string units = Lower(ArgText(args.back()));
      coded = units.find("nat") == std::string::npos && units.find("нат") == std::string::npos &&
              units.find('0') == std::string::npos;
    }
    TDataVector x(static_cast<size_t>(nv) + 1, 0.0);
    for (int i = 1; i <= nv; ++i) {
      const std::string &a = args[static_cast<size_t>(i)];
      if (a.empty()) break;
      double v = 0;
      if (!ToNumber(a, v)) return fail("Стойност " + a + " не е разпозната.");
      x[static_cast<size_t>(i)] = v;
    }
    if (coded)
      for (int i = 1; i <= nv; ++i)
        x[static_cast<size_t>(i)] = DecodeValue(x[static_cast<size_t>(i)], model.LVars[static_cast<size_t>(i)],
                                                model.UVars[static_cast<size_t>(i)]);
    // The point of a point file as the engine's evaluator takes it: clamped into the bounds.
    for (int i = 1; i <= nv; ++i)
      x[static_cast<size_t>(i)] = std::min(model.UVars[static_cast<size_t>(i)],
                                           std::max(model.LVars[static_cast<size_t>(i)], x[static_cast<size_t>(i)]));
    TOptStruct job;
    job.nvars = nv;
    job.vars = x;
    job.lvars = model.LVars;
    job.uvars = model.UVars;
    job.constants.assign(static_cast<size_t>(nv) + 1, 0);
    job.LevelLists.assign(static_cast<size_t>(nv), TDataVector{});
    job.ObjectiveCount = 1;
    job.CallerTag = "modelfunction";
    // The evaluation works in the document's folder (databases, the script's files), whatever
    // folder is current.
    engine.Folder = table_.DocumentFolder;
    engine.Stop = false;
    failure_.clear();
    // An evaluation that takes long (a workbook recalculated by the spreadsheet program) shows its
    // progress with "Стоп" and lets events through; "Стоп" or the table's close stops it.
    TModelProgress progress(args[0], computing);
    engine.ProcessMessages = [&progress, &engine] {
      if (progress.Pump()) engine.Stop = true;
    };
    struct Unhook {
      TOptEngine &e;
      ~Unhook() { e.ProcessMessages = nullptr; }
    } unhook{engine};
    engine.EvaluatePoint(job);
    if (progress.Stopped())
      return fail("Изчисляването на модела в колона " + args[0] + " е спряно");
    const double value = job.ObjectiveValues.empty() ? MissingValue : job.ObjectiveValues[0];
    if (IsMissing(value)) {
      // Why: a failure that ended the evaluation (a workbook), else what the engine says of the
      // point (a script's error with its procedure and line).
      const std::string why = failure_.empty() ? engine.PointFailure(0) : failure_;
      return fail("Моделът в колона " + args[0] + " не може да бъде изчислен в тази точка" +
                  (why.empty() ? std::string() : ": " + why));
    }
    return value;
  } catch (const std::exception &e) {
    return fail(e.what());
  }
}
