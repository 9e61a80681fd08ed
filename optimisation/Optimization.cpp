/*
 * Computes objective and constraint models at given points and keeps the best point found, with
 * lines for the log view and the log file. EvaluateFile cuts a file of points into blocks for
 * EvaluatePopulation, which starts the constraint jobs, awaits them, forms the penalty and then
 * does the same for the objectives. StartJob runs EvaluateModel, and AwaitJobs polls for results
 * that a script model queued through Host. The queue and its list of entries are shared by the
 * jobs of a block, so they are cleared together before each phase. Vectors of variables count from
 * 1.
 */
#include "Optimization.h"

#include "FormulaEngine.h"
#include "TawScriptControl.h"
#include "GridData.h"
#include "SysUtils.h"
#include "outil.h"
#include "reportfigures.h"
#include "surrogatekinds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// Value of a polynomial model (term rows from 1, variable numbers in entries 1..6) at the coded
// point c; MissingValue when a term names a variable the point lacks or a value is missing.
double PolynomialValue(const TMaskMatrix &terms, const TDataVector &coef, const TDataVector &c) {
  double sum = 0;
  for (size_t r = 1; r < coef.size(); ++r) {
    // A coefficient without a term row makes the whole value missing; surplus rows are ignored.
    if (r >= terms.size()) return MissingValue;
    double prod = coef[r];
    for (size_t e = 1; e < terms[r].size(); ++e) {
      const int v = terms[r][e];
      // Zeros fill unused entries, so a row of zeros is the constant term. Row {0, 1, 3, 0, ...}
      // with coefficient -1.5 at c1 = 2, c3 = 4 adds -12.
      if (v == 0) continue;
      if (v < 0 || static_cast<size_t>(v) >= c.size() || IsMissing(c[v])) return MissingValue;
      prod *= c[v];
    }
    sum += prod;
  }
  return sum;
}


std::function<int()> &ParallelJobsSource() {
  static std::function<int()> source;
  return source;
}

}  // namespace

// The result is at least 1, which EvaluateFile needs: it uses the number as its loop step, and 0
// would never advance.
int ParallelJobsSetting() {
  const std::function<int()> &source = ParallelJobsSource();
  return source ? std::max(1, source()) : 1;
}

void SetParallelJobsSource(std::function<int()> source) { ParallelJobsSource() = std::move(source); }

void AppendLogFigure(std::string &line, double v) { AppendColumn(line, ColumnFigure(v, 11, 4)); }

// Adds up the negative margins as a positive amount: margins -2, 0.5 and -1 give 3. Zero means
// that the point is feasible.
double PointViolation(const TOptStruct &p, int constraints) {
  double v = 0;
  for (int k = 0; k < constraints && k < static_cast<int>(p.ConstraintMargins.size()); ++k)
    if (p.ConstraintMargins[k] < 0) v -= p.ConstraintMargins[k];
  return v;
}

// Ranks feasibility before score. A feasible point beats an infeasible best whatever its score,
// and never loses to an infeasible one; between two infeasible points the smaller violation wins,
// and the score decides only on equal violation. Comparisons are strict, so of two equal points
// the earlier stays.
bool BetterThanBest(const TOptStruct &job, double score, double violation) {
  if (job.BestValue >= kNoBestValue) return true;
  if (violation == 0 || job.BestViolation == 0)
    return violation == 0 && (job.BestViolation > 0 || score < job.BestValue);
  return violation < job.BestViolation || (violation == job.BestViolation && score < job.BestValue);
}

TOptEngine::TOptEngine()
    : Host(std::make_shared<TOptHost>()),
      sysRng_(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
  // With the error code the call does not throw; on failure Folder is empty, and InFolder then
  // leaves names as they are.
  std::error_code ec;
  Folder = std::filesystem::current_path(ec).string();
  // The callback holds this engine's address and goes to the view only, so a script's missing
  // reads do not fill the log file.
  Host->Message = [this](const std::string &line) { LogViewOnly(line); };
  SystemRandom = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(sysRng_); };
  RegisterSurrogateKinds(*this);
}

// Absolute names pass unchanged, so a caller may hand in a full path or a bare name.
std::string TOptEngine::InFolder(const std::string &name) const {
  if (Folder.empty() || name.empty() || std::filesystem::path(name).is_absolute()) return name;
  return (std::filesystem::path(Folder) / name).string();
}

std::string TOptEngine::ShownName(const std::string &path) const {
  // Joining an empty name adds the closing separator, so a folder "runs" does not match a path in
  // "runs2".
  const std::string prefix = (std::filesystem::path(Folder) / "").string();
  if (Folder.empty() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return path;
  return path.substr(prefix.size());
}

// The key is lower case because EvaluateModel looks it up that way. Registering a type again
// replaces its handler, and a registered type takes precedence over the kinds built into
// EvaluateModel.
void TOptEngine::RegisterModelKind(const std::string &type, ModelKindHandler handler, bool copyModel) {
  kinds_[vcl::LowerCase(type)] = Kind{std::move(handler), copyModel};
}

// Without a view nothing goes to the file either.
void TOptEngine::Log(const std::string &line) {
  if (!LogView) return;
  ShowLine(line);
  // Copied first, because AppendToLogFile clears LogFile when writing fails and the message still
  // needs the name.
  const std::string file = LogFile;
  if (!AppendToLogFile(line)) ShowLine("*** Грешка при запис в " + file);
}

// True also when there is no log file; false comes once, at the write that failed.
bool TOptEngine::AppendToLogFile(const std::string &line) {
  if (LogFile.empty() || AppendLine(InFolder(LogFile), line)) return true;
  LogFile.clear();  // said once; the run goes on without a log file
  return false;
}

void TOptEngine::LogViewOnly(const std::string &line) {
  if (LogView) ShowLine(line);
}

void TOptEngine::ShowLine(const std::string &line) {
  if (!LogView) return;
  // Lines that await results stay at the bottom: they are taken off, the new line is written and
  // they are put back. A view that cannot remove lines just gets the new line.
  if (pendingLines_.empty() || !RemoveLastLogLines) {
    LogView(line);
    return;
  }
  RemoveLastLogLines(static_cast<int>(pendingLines_.size()));
  LogView(line);
  for (const std::string &p : pendingLines_) LogView(p);
}

void TOptEngine::ShowPendingLine(const std::string &line) {
  // A waiting line must be removable later, so a view without that ability is not given one.
  if (!LogView || !RemoveLastLogLines) return;
  LogView(line);
  pendingLines_.push_back(line);
}

// Replaces the oldest waiting line by its result. With A, B and C waiting, the result of A leaves
// that result, then B and C. Results must therefore come in the order in which the waiting lines
// were shown. A null line just drops the oldest one.
void TOptEngine::ShowResultLine(const std::string *line) {
  if (!LogView) return;
  if (pendingLines_.empty() || !RemoveLastLogLines) {
    if (line) LogView(*line);
    return;
  }
  RemoveLastLogLines(static_cast<int>(pendingLines_.size()));
  pendingLines_.erase(pendingLines_.begin());
  if (line) LogView(*line);
  for (const std::string &p : pendingLines_) LogView(p);
}

void TOptEngine::DropPendingLines() {
  if (!pendingLines_.empty() && LogView && RemoveLastLogLines) RemoveLastLogLines(static_cast<int>(pendingLines_.size()));
  // The list is emptied even if the view is gone, so that later calls do not remove lines that are
  // not there.
  pendingLines_.clear();
}

// ---------------------------------------------------------------------------------------------
// Model evaluation

double TOptEngine::EvaluateModel(const Tinput_structure &model, const std::vector<Tinput_structure> &models,
                                    const TDataVector &x) {
  // Value of a model at the point x, in natural units. The point is first recoded into c as the
  // model asks, then the kind of model decides who computes. Failures end as MissingValue, not as
  // exceptions from a registered handler. Without NVars the length of x gives the number of
  // variables, less the unused element 0.
  const int n = model.NVars > 0 ? model.NVars : static_cast<int>(x.size()) - 1;
  TDataVector c(static_cast<size_t>(std::max(n, 0)) + 1, 0.0);
  // "1" codes by the lower and upper limits, "3" by mean and deviation: x = 12 with mean 10 and
  // deviation 4 gives 0.5. A variable for which the model holds no such figures is used uncoded.
  for (int k = 1; k <= n && k < static_cast<int>(x.size()); ++k) {
    if (model.Coded == "1" && k < static_cast<int>(model.LVars.size()) && k < static_cast<int>(model.UVars.size()))
      c[k] = CodeValue(x[k], model.LVars[k], model.UVars[k]);
    else if (model.Coded == "3" && k < static_cast<int>(model.MeanVars.size()) && k < static_cast<int>(model.StdevVars.size()))
      c[k] = SafeDivide(x[k] - model.MeanVars[k], model.StdevVars[k]);
    else
      c[k] = x[k];
  }
  const std::string type = vcl::LowerCase(model.ModelType);
  double value = MissingValue;
  if (auto it = kinds_.find(type); it != kinds_.end()) {
    try {
      // Such a handler gets its own copy with Vars set to the point, so its changes do not reach
      // the caller's model; this costs a full copy for each evaluation.
      if (it->second.copyModel) {
        Tinput_structure copy = model;
        copy.Vars = x;
        value = it->second.handler(*this, copy, models, x, c);
      } else {
        // The handler works on the caller's own model here; whatever it changes there persists
        // after the call.
        value = it->second.handler(*this, const_cast<Tinput_structure &>(model), models, x, c);
      }
    } catch (const std::exception &) {
      value = MissingValue;
    }
  } else if (type == "regression") {
    value = PolynomialValue(model.Terms, model.Coefficients, c);
    if (IsMissing(value)) Log("*** Вътрешна грешка #10");
  } else if (type == "script") {
    value = EvaluateScript(model, x, c, n);
    // A value found in the database is returned as stored, without passing through SafeValue.
    if (FromDatabase) return value;
  } else if (type == "intvar") {
    value = EvaluateIntvar(model, models, x, n);
  } else if (type == "spreadsheet") {
    value = MissingValue;
    if (!Formulas || model.ResultCell.size() < 2) {
      Log("*** Моделът " + model.ModelName + " не може да бъде изчислен: няма таблица");
    } else {
      oxgrid::GridData &g = Formulas->Grid();
      // The cells written here are restored afterwards, so the user's table is unchanged.
      std::vector<std::pair<std::pair<int, int>, std::string>> saved;
      // The user's setting is remembered here and put back at the end, after the cells have their
      // old texts again.
      const bool autoCalc = Formulas->AutoRecalc();
      Formulas->SetAutoRecalc(true);
      for (int k = 1; k <= n && k < static_cast<int>(model.VarCells.size()); ++k) {
        if (model.VarCells[k].size() < 2) continue;
        const int col = model.VarCells[k][0], row = model.VarCells[k][1];
        // A cell outside the table is passed over and its variable has no effect on the result.
        if (col < 0 || row < 0 || col >= g.ColCount() || row >= g.RowCount()) continue;
        saved.push_back({{col, row}, g.Cell(col, row)});
        // The sheet receives the coded value c, not x.
        g.SetCell(col, row, FloatToStrExact(c[k]));
      }
      Formulas->Recalculate();
      const oxgrid::Value v = Formulas->CellValue(model.ResultCell[0], model.ResultCell[1]);
      // Text, an error or an empty result cell leaves the value missing.
      if (v.kind == oxgrid::Value::Kind::Number) value = v.num;
      // Runs backwards so that a cell named for two variables ends with its first saved text, the
      // user's, and not with the value written for the first variable.
      for (auto it = saved.rbegin(); it != saved.rend(); ++it) g.SetCell(it->first.first, it->first.second, it->second);
      Formulas->Recalculate();
      Formulas->SetAutoRecalc(autoCalc);
    }
  } else {
    // Kinds whose computation is not part of this engine's table yet (kriging, radial basis,
    // input noise, Excel, scripts, ...) and unknown types: never a number. Said once a run.
    if (unavailableKindsLogged_.insert(type).second)
      Log("*** Типът модел \"" + model.ModelType + "\" не може да бъде изчислен");
    value = MissingValue;
  }
  return SafeValue(value);
}

double TOptEngine::ConViolated(const Tinput_structure &con, int32_t refPos, double value,
                                  const std::vector<Tinput_structure> &models, const TDataVector &x) {
  // Sum of the negative margins of a constraint's lines, so 0 when they hold and below 0
  // otherwise. PointViolation later turns the sign. With value 7, the line "<=5" adds -2 and ">=3"
  // adds nothing.
  double sum = 0;
  if (!con.Constraints) return 0;
  for (const std::string &line : *con.Constraints) {
    // The first line without a comparison sign ends the list; lines after it are not read.
    if (line.find('<') == std::string::npos && line.find('>') == std::string::npos) break;
    std::string op;
    size_t pos = std::string::npos;
    auto test = [&](const char *o) {
      const size_t p = line.find(o);
      if (p != std::string::npos) { op = o; pos = p; return true; }
      return false;
    };
    // The two-character sign is tried first: "<" is also found in "<=", and would leave the "=" in
    // the text of the bound.
    if (!test("<=")) test("<");
    if (!test(">=")) test(">");
    const std::string boundText = line.substr(pos + op.size());
    double bound = static_cast<double>(StrToFloatAny(boundText));
    // A bound that is not a number stands for a model: refPos is its place in models from 1, and
    // it is evaluated at the same point. Without a valid place the remaining lines are dropped.
    if (IsMissing(bound)) {
      if (refPos < 1 || models.empty() || refPos > static_cast<int32_t>(models.size())) break;
      bound = EvaluateModel(models[refPos - 1], models, x);
    }
    // Nothing can be compared, so the line adds nothing to the sum.
    if (IsMissing(bound) || IsMissing(value)) continue;
    const double margin = op[0] == '<' ? bound - value : value - bound;
    if (margin < 0) sum += margin;
  }
  return sum;
}

// The factor is 0.7 to the power 2m², with m at 1 until the counter passes three times max(30,
// popsize). Up to there it is 0.49; at counter 120 with popsize 30, m is 2 and the factor about
// 0.058, so the penalty fades as the run goes on.
double TOptEngine::PenaltyFactor(int counter, int popsize) {
  const double m = std::max(static_cast<double>(counter) / std::max(30, popsize) - 2.0, 1.0);
  const double r1 = std::pow(0.7, m);
  return std::pow(r1, 2 * m);
}

namespace {

// Why a point of a block has no value, when nothing more precise is known.
const char *const kNoValue = "моделът не даде стойност";
// Given to a job that is still waiting after the last poll round, unless a script error says more.
const char *const kNotCollected = "резултатът не е получен";
const char *const kStopped = "изчислението е спряно";

}  // namespace

// Runs one model at one point and records what is needed to fetch a result that comes later. index
// is the model's place in its list and point the place in the block, by which AwaitJobs and
// EvaluatePopulation find them again.
TOptEngine::EvalJob TOptEngine::StartJob(const Tinput_structure &model, int index, int point, const TDataVector &x) {
  EvalJob job;
  job.value = MissingValue;
  job.model = index;
  job.point = point;
  // Counted before the run, so Enqueues[before] is the first entry that this run makes, even if
  // the script clears the queue.
  const size_t before = Host->Enqueues.size();
  job.started = NowDays();
  // Reset for each job, because EvaluatePopulation reads the flag right after this call and would
  // otherwise see that of an earlier job.
  FromDatabase = false;
  lastScriptError_.clear();
  job.value = EvaluateModel(model, ModelList(), x);
  job.failure = lastScriptError_;
  // The work of a script model's run comes back through its "collect" function. A job that
  // has its value awaits nothing, and entries that other kinds leave (an intermediate result
  // collects its base model's entry itself) are not this job's.
  if (IsMissing(job.value) && Host->Enqueues.size() > before && vcl::LowerCase(model.ModelType) == "script") {
    job.slot = Host->Enqueues[before].slot;
    job.entry = Host->Enqueues[before].entry;
    job.rows = RowsOf(model);
  }
  return job;
}

void TOptEngine::AwaitJobs(std::vector<EvalJob> &jobs, const std::vector<Tinput_structure> &list,
                           const std::vector<TOptStruct> &points) {
  // Each job polls the entry it made, whatever the other jobs of the block made or took from
  // the database. Every poll round checks both stop flags, and a job is given up after
  // MaxCollectPolls rounds.
  for (int round = 0; round < MaxCollectPolls && !Stopped(); ++round) {
    bool pending = false;
    for (EvalJob &job : jobs) {
      // An empty entry means that the job awaits nothing: it had its value at once or was
      // collected in an earlier round.
      if (job.entry.empty()) continue;
      pending = true;
      // Kept because the entry is empty once collected, and the queue's text is compared with it
      // below.
      const std::string made = job.entry;
      lastScriptError_.clear();
      CollectScriptResultsAt(list[job.model], points[job.point].vars, job.value, job.entry, job.rows);
      // Still waiting: a script error is noted as the reason in case the job is never collected,
      // and polling goes on.
      if (!job.entry.empty()) {
        if (!lastScriptError_.empty()) job.failure = lastScriptError_;
        continue;
      }
      // The result arrived, so errors from earlier polls no longer matter.
      job.failure.clear();
      if (!job.rows.file.empty()) UseOf(job.rows).evaluationTime = NowDays() - job.started;
      // The queue scripts see shows the entry done.
      if (job.slot < Host->Queue.size() && Host->Queue[job.slot] == made) Host->Queue[job.slot].clear();
    }
    // Reached with false only in a round that found no waiting job, so one more Pump follows the
    // round that collected the last result.
    if (!pending) return;
    Pump();
  }
  for (EvalJob &job : jobs)
    if (!job.entry.empty() && job.failure.empty()) job.failure = Stopped() ? kStopped : kNotCollected;
}

void TOptEngine::EvaluatePopulation(std::vector<TOptStruct> &points, int last) {
  // The databases looked in stay open until the population is done (evaldb::Hold).
  const evaldb::Hold databases;
  const int nobj = static_cast<int>(ObjectiveModels.size());
  const int ncon = static_cast<int>(ConstraintModels.size());
  const auto &models = ModelList();
  // last is the index of the last point to evaluate, inclusive; the count is held within 0 and the
  // size of points.
  const int count = std::max(0, std::min(last + 1, static_cast<int>(points.size())));
  outcomes_.assign(static_cast<size_t>(count), PointOutcome{});
  // Both go together: a slot in Enqueues is a position in Queue and means nothing once the queue
  // has been emptied.
  Host->Queue.clear();
  Host->Enqueues.clear();
  std::vector<EvalJob> jobs;
  for (int i = 0; i < count; ++i) {
    TOptStruct &p = points[i];
    if (p.ObjectiveValues.empty()) p.ObjectiveValues.assign(nobj + 1, MissingValue);
    if (p.Penalty.empty()) p.Penalty.assign(nobj + ncon + 1, 0.0);
    if (static_cast<int>(p.ConstraintValues.size()) < ncon) p.ConstraintValues.resize(ncon, MissingValue);
    if (static_cast<int>(p.ConstraintMargins.size()) < ncon) p.ConstraintMargins.resize(ncon, 0.0);
    // Old values are wiped so that a point not reached after a stop shows as missing instead of
    // carrying the values of an earlier evaluation.
    for (int j = 0; j < nobj; ++j) { p.ObjectiveValues[j] = MissingValue; p.Penalty[j] = 0; }
    // -1 stands for minimising, 1 for maximising. Directions already set by the caller are kept.
    if (p.dirctn.empty()) {
      p.dirctn.resize(nobj);
      for (int j = 0; j < nobj; ++j) p.dirctn[j] = ObjectiveModels[j].Minimise ? -1 : 1;
    }
    for (int k = 0; k < ncon; ++k) {
      // Leaves only the models of this point; the loop over points goes on, so each later point
      // still gets its vectors sized and reset.
      if (Stopped()) break;
      p.ConstraintValues[k] = MissingValue;
      p.ConstraintMargins[k] = 0;
      ConstraintModels[k].Vars = p.vars;
      jobs.push_back(StartJob(ConstraintModels[k], k, i, p.vars));
    }
  }
  AwaitJobs(jobs, ConstraintModels, points);
  std::vector<double> inverseSum(count, 0.0);
  for (const EvalJob &job : jobs) {
    TOptStruct &p = points[job.point];
    const int k = job.model;
    // A constraint without a listed reference gets 0, which ConViolated takes as no model to refer
    // to.
    const int32_t ref = k < static_cast<int>(ConstraintRefs.size()) ? ConstraintRefs[k] : 0;
    p.ConstraintValues[k] = job.value;
    p.ConstraintMargins[k] = ConViolated(ConstraintModels[k], ref, job.value, models, p.vars);
    // Zero and missing values are left out, since the reciprocal would be infinite or meaningless.
    if (!IsMissing(job.value) && job.value != 0) inverseSum[job.point] += 1.0 / std::fabs(job.value);
  }
  // The penalty is formed from each point's own constraint values once all of them are known,
  // and only ever makes the point worse: it is added to the first objective with the sign that
  // raises the minimised score -dirctn[0] * (objective + penalty).
  for (int i = 0; i < count && nobj > 0; ++i) {
    TOptStruct &p = points[i];
    // With one constraint value of 2 and factor 0.49 the size is 0.245: positive when minimising,
    // negative when maximising. Either way the minimised score rises by 0.245.
    p.Penalty[0] = -static_cast<double>(p.dirctn[0]) * PenaltyFactor(EvaluationCounter, p.ga_popsize) * inverseSum[i];
  }
  jobs.clear();
  // The objectives start with an empty queue, so their slots count from 0 again.
  Host->Queue.clear();
  Host->Enqueues.clear();
  FirstFromDatabase = false;
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < nobj; ++j) {
      if (Stopped()) break;
      ObjectiveModels[j].Vars = points[i].vars;
      jobs.push_back(StartJob(ObjectiveModels[j], j, i, points[i].vars));
      // Only the first objective tells whether the point counts as taken from the database.
      if (j == 0 && FromDatabase) {
        FirstFromDatabase = true;
        FirstDatabaseFile = FromDatabaseFile;
        outcomes_[i].fromDatabase = true;
        outcomes_[i].databaseFile = FromDatabaseFile;
        outcomes_[i].lookupTime = LookupTime;
      }
    }
  AwaitJobs(jobs, ObjectiveModels, points);
  for (const EvalJob &job : jobs) {
    points[job.point].ObjectiveValues[job.model] = job.value;
    std::string &failure = outcomes_[job.point].failure;
    // The first failure found for a point is kept; later objectives do not overwrite it.
    if (IsMissing(job.value) && failure.empty()) failure = job.failure.empty() ? kNoValue : job.failure;
  }
  // Points whose objectives were not all started: a stop flag was set.
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < nobj && outcomes_[i].failure.empty(); ++j)
      if (IsMissing(points[i].ObjectiveValues[j])) outcomes_[i].failure = kStopped;
}

// Evaluates a block of one point. The point is copied without its histories, and the evaluated
// copy is then written back.
void TOptEngine::EvaluatePoint(TOptStruct &point) {
  std::vector<TOptStruct> pop(1);
  pop[0] = CopyWithoutHistories(point);
  EvaluatePopulation(pop, 0);
  CopyOptStruct(pop[0], point);
}

// Sends a single point through a temporary file, so that it takes the same path as a file of
// points, with log lines, histories and the best point. If the file cannot be written, the job is
// left as it was.
void TOptEngine::EvaluatePointFile(TOptStruct &job) {
  const std::string name = MakeTempFileName(Folder);
  try {
    AppendVectorRangeToFile(job.vars, name, 1, job.nvars);
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
    // The file made for the point goes too (a full folder leaves it empty).
    std::remove(name.c_str());
    return;
  }
  EvaluateFile(name, job);
  std::remove(name.c_str());
}

// Evaluates the points in a file block by block and gathers histories and the best point in job.
// False means that the file could not be read; a stop or skipped lines still give true. If rows is
// given, it has one element for each line read, and lines skipped or without a full result keep an
// empty structure.
bool TOptEngine::EvaluateFile(const std::string &fileName, TOptStruct &job, std::vector<TOptStruct> *rows) {
  const int n = job.nvars;
  const int nobj = static_cast<int>(ObjectiveModels.size());
  const int ncon = static_cast<int>(ConstraintModels.size());
  TDataMatrix lines;
  int status = 0;
  try {
    // The file is read once; blocks of ParallelJobs rows are evaluated from memory.
    ReadNumericLines(InFolder(fileName), -1, -1, status, lines);
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
    return false;
  }
  if (rows) rows->assign(lines.size(), TOptStruct{});
  // A first objective in mixture pseudo-components: each logged point also in natural components.
  const bool pseudo = PseudoComponents();
  const std::string pseudoTag = pseudo ? "    псевдокомпоненти" : "";
  const std::string naturalTag = pseudo ? "натурални компоненти" : "";
  const int block = ParallelJobs > 0 ? ParallelJobs : ParallelJobsSetting();
  // The stop flag is looked at between blocks; a stop inside a block is handled by
  // EvaluatePopulation, and that block's lines are still written.
  for (size_t s = 0; s < lines.size() && !Stopped(); s += block) {
    if (HasLogView() && LogLineCount && ClearLogView && LogLineCount() > ResetLogIterations) {
      ClearLogView();
      LogViewOnly("Текстовият прозорец се изчиства нa всеки " + std::to_string(ResetLogIterations) + " реда");
      LogViewOnly("Цялата информация е записана в " + LogFile);
    }
    std::vector<TOptStruct> pop;
    std::vector<size_t> rowOf;
    for (size_t r = s; r < lines.size() && r < s + block; ++r) {
      const TDataVector &row = lines[r];
      bool bad = static_cast<int>(row.size()) < n;
      for (int k = 0; k < n && !bad; ++k) bad = IsMissing(row[k]);
      if (bad) {
        LogViewOnly("Ред " + std::to_string(r + 1) + "се пропуска поради некоректна числена стойност");
        continue;
      }
      TOptStruct p = CopyWithoutHistories(job);
      p.vars.assign(n + 1, 0.0);
      for (int k = 1; k <= n; ++k) {
        double v = row[k - 1];
        // Values outside the limits are pulled to the nearest one, not refused: 1.2 with limits 0
        // and 1 becomes 1.
        if (k < static_cast<int>(job.lvars.size())) v = std::max(job.lvars[k], v);
        if (k < static_cast<int>(job.uvars.size())) v = std::min(job.uvars[k], v);
        p.vars[k] = v;
      }
      // A mixture's point is evaluated only on the simplex; one typed with a few decimals is put
      // on it exactly (the dependent component takes the rounding).
      if (!OnMixture(p.vars, job) || !KeepOnMixture(p.vars, job)) {
        LogViewOnly("Ред " + std::to_string(r + 1) + " се пропуска: компонентите на сместа не дават сума " +
                    vcl::FloatToStr(MixtureTotal()));
        continue;
      }
      pop.push_back(std::move(p));
      rowOf.push_back(r);
    }
    if (pop.empty()) continue;
    if (HasLogView()) {
      // The column header stands above the result lines numbered 1, 3, 21, 41, ...: once above a
      // block that holds one of them.
      bool header = false;
      for (size_t i = 0; i < pop.size() && !header; ++i) {
        const size_t before = static_cast<size_t>(LogPointCounter) + i;
        header = before % 20 == 0 || before == 2;
      }
      if (header) Log(ResultHeader + vcl::Format("%11s", "Оптимум"));
      // Shown in the order of pop, the order in which ShowResultLine replaces them further down.
      for (const TOptStruct &p : pop) {
        std::string wait = "Изчаква се резултат за:  ";
        for (int k = 1; k <= n; ++k) AppendLogFigure(wait, p.vars[k]);
        ShowPendingLine(wait);
      }
    }
    std::string blockFailure;
    try {
      EvaluatePopulation(pop, static_cast<int>(pop.size()) - 1);
    } catch (const std::exception &e) {
      // The points whose objectives were not filled are not appended; their lines say why.
      blockFailure = e.what();
    }
    // job takes over the last point of the block. This must come before the loop below, which adds
    // to job's histories and may move the points out of pop.
    CopyOptStruct(pop.back(), job);
    Pump();
    for (size_t i = 0; i < pop.size(); ++i) {
      TOptStruct &p = pop[i];
      const PointOutcome outcome = i < outcomes_.size() ? outcomes_[i] : PointOutcome{};
      // A point counts only if each objective has a value; a single missing one sends it to the
      // line with a reason.
      bool complete = static_cast<int>(p.ObjectiveValues.size()) >= nobj && nobj > 0;
      for (int j = 0; j < nobj && complete; ++j) complete = !IsMissing(p.ObjectiveValues[j]);
      ++LogPointCounter;
      if (!complete) {
        // The point keeps its line, with the reason it has no value.
        if (HasLogView()) {
          std::string reason = outcome.failure;
          if (reason.empty()) reason = blockFailure.empty() ? kNoValue : blockFailure;
          std::string line = vcl::Format("%5d", LogPointCounter);
          for (int k = 1; k <= n; ++k) AppendLogFigure(line, p.vars[k]);
          line += "  *** " + reason;
          ShowResultLine(&line);
          AppendToLogFile(line);
        }
        // Skips the histories, the counters of evaluations and results, the best point and rows;
        // only LogPointCounter has moved on.
        continue;
      }
      std::string note;
      if (outcome.fromDatabase)
        note = "*** взето от " + outcome.databaseFile + "; време за търсене: " + vcl::FloatToStr(outcome.lookupTime);
      // Cut to nobj because ObjectiveValues is created with one element more.
      job.ObjectiveHistory.emplace_back(p.ObjectiveValues.begin(), p.ObjectiveValues.begin() + nobj);
      job.PointHistory.push_back(p.vars);
      job.ConstraintHistory.emplace_back(p.ConstraintValues.begin(), p.ConstraintValues.begin() + ncon);
      job.MarginHistory.emplace_back(p.ConstraintMargins.begin(), p.ConstraintMargins.begin() + ncon);
      if (Progress) Progress(EvaluationCounter, job.niters);
      ++EvaluationCounter;
      ++ResultsRowCounter;
      const double violation = PointViolation(p, ncon);
      const bool feasible = violation == 0;
      if (!p.dirctn.empty()) {
        // The optimum is judged on the true objective: the penalty only steers the searches.
        const double score = -p.dirctn[0] * p.ObjectiveValues[0];
        if (BetterThanBest(job, score, violation)) {
          job.BestValue = score;
          job.BestObjective = p.ObjectiveValues[0];
          job.BestViolation = violation;
          job.BestPoint = p.vars;
        }
      }
      if (Interactive && !PointLogFile.empty()) {
        TDataVector logRow;
        logRow.reserve(n + ncon + nobj + 3);
        // Order of the row: running number, variables, constraint values, 1 or 0 for feasible,
        // objectives, best objective so far. The 3 in the reserve above covers the number, the
        // feasible mark and the best.
        logRow.push_back(ResultsRowCounter);
        for (int k = 1; k <= n; ++k) logRow.push_back(p.vars[k]);
        for (int k = 0; k < ncon; ++k) logRow.push_back(p.ConstraintValues[k]);
        logRow.push_back(feasible ? 1.0 : 0.0);
        for (int j = 0; j < nobj; ++j) logRow.push_back(p.ObjectiveValues[j]);
        logRow.push_back(job.BestObjective);
        try {
          AppendVectorToFile(logRow, InFolder(PointLogFile));
        } catch (const std::exception &e) {
          LogViewOnly(std::string("*** ") + e.what());
          PointLogFile.clear();  // reported once
        }
      }
      if (HasLogView()) {
        // The counter, the point (or its natural components), then the rest of the line.
        std::string line = vcl::Format("%5d", LogPointCounter), naturalLine, rest;
        for (int k = 1; k <= n; ++k) AppendLogFigure(line, p.vars[k]);
        if (pseudo) {
          // The same point in natural components, on a line of its own.
          try {
            const TDataVector natural = TransformComponents(ObjectiveModels[0].Vertices, p.vars, MixtureIndices);
            if (n >= 1 && natural.size() > 1) naturalLine = vcl::Format("%5d", LogPointCounter);
            for (int k = 1; k <= n && k < static_cast<int>(natural.size()); ++k) AppendLogFigure(naturalLine, natural[k]);
          } catch (const std::exception &) {
            // A component list that does not fit the point: no natural line.
          }
        }
        for (int k = 0; k < ncon; ++k) AppendLogFigure(rest, p.ConstraintValues[k]);
        rest += vcl::Format("%5s", feasible ? "Да" : "Не");
        for (int j = 0; j < nobj; ++j) AppendLogFigure(rest, p.ObjectiveValues[j]);
        AppendColumn(rest, vcl::Format("%11.4g", job.BestObjective));
        AppendColumn(line, rest) += "  " + note + pseudoTag;
        ShowResultLine(&line);
        AppendToLogFile(line);
        // Goes to the view alone; the log file has just the line before it.
        if (!naturalLine.empty()) ShowLine(AppendColumn(naturalLine, rest) + "  " + note + naturalTag);
      }
      // Done last, since p is emptied by the move. rowOf puts the point at its own line of the
      // file.
      if (rows) (*rows)[rowOf[i]] = std::move(p);
    }
    // A waiting line left over would be paired with the first result of the next block.
    DropPendingLines();
  }
  return true;
}

