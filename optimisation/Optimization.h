#pragma once
// The optimisation engine: model evaluation, constraints and batch evaluation, the search
// methods and the NSGA-II genetic algorithm.
//
// TOptEngine is a plain class without widgets. Its owner (the optimisation window, the design
// window, a table function, a test) fills the model lists and the job record, connects the log
// sink, the progress callback and the message pump, and calls Optimize or one of the searches.
// Long runs poll two stop flags: the engine's own Stop and the program-wide flag MainStop points
// to (may be null).
//
// Models are Tinput_structure records (the model record of the model descriptions (models/); only the
// record's fields are used here). The computation of a model is
// chosen by its "type" text through a table of model kinds; kinds that are computed elsewhere are
// added to the table with RegisterModelKind (an unknown kind evaluates to MissingValue and logs a
// line, never a number).

#include "EvalDatabase.h"
#include "OptHost.h"
#include "olib.h"
#include "optstruct.h"
#include "paretorank.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace oxgrid { class FormulaEngine; }
namespace oxscript { class TawScriptControl; }

class TOptEngine {
public:
  // ---- Models and host ---------------------------------------------------------------------
  std::vector<Tinput_structure> ObjectiveModels;   // objective j at index j - 1
  std::vector<Tinput_structure> ConstraintModels;  // constraint k at index k - 1
  std::vector<Tinput_structure> AllModels;         // optional list of all models (references)
  // Per constraint model (index k - 1): 1-based position in the model list of the model its bound
  // lines name; below 1 when none.
  std::vector<int32_t> ConstraintRefs;
  // Formula engine over the data grid of spreadsheet models (may be null).
  oxgrid::FormulaEngine *Formulas = nullptr;

  // Log view: when set, the engine has a log view and every line goes here; LogFile (may be
  // empty) receives the lines the log routines write to the file as well.
  std::function<void(const std::string &)> LogView;
  // Removes the last count lines of the log view; may be null. The batch evaluator shows a
  // pending-point line ("Изчаква се резултат за:") while a point is evaluated; every line written
  // meanwhile goes above it and the point's result takes its place, so that no pending line stays
  // behind. Without this hook pending lines are not shown.
  std::function<void(int count)> RemoveLastLogLines;
  std::function<int()> LogLineCount;               // number of lines in the log view; may be null
  std::function<void()> ClearLogView;              // may be null
  std::string LogFile;
  std::string PointLogFile;
  bool Interactive = false;                        // append results rows to PointLogFile
  std::string ResultHeader;                        // column captions of the evaluated-point lines
  int ResetLogIterations = 10000;
  // Block size of the batch evaluator (EvaluateFile): so many rows of a point file are evaluated
  // before the engine waits for the results that script models hand back later. 0 (the
  // default): the program's setting "Брой паралелни процеси" (ParallelJobsSetting).
  int ParallelJobs = 0;
  // The folder the computation works in (absolute): every relative file name the engine and its
  // scripts use is taken from here (InFolder) - evaluation databases, point files (the user's and
  // the temporary ones, which are made and removed here), the log files, workbook models' files,
  // and the files and programs of the script models (the script host's folder). The engine takes
  // the process's current folder when it is made; an owner sets the folder its computation belongs
  // to (the folder of its document) before the computation starts. A document opened meanwhile,
  // which makes its own folder current, moves nothing of a running computation.
  std::string Folder;
  // name taken from Folder: a relative name becomes Folder + "/" + name; an absolute or empty
  // name (or any name while Folder is empty) stays as it is.
  std::string InFolder(const std::string &name) const;
  std::function<void(int position, int maximum)> Progress;  // may be null
  std::function<void()> ProcessMessages;           // lets pending events through; may be null
  bool Stop = false;
  bool *MainStop = nullptr;

  // Uniform numbers on [0, 1) of the "system generator" (direct searches, RND, SCAN files and
  // the mutation redraw of NSGA-II). Defaults to a std::mt19937_64 seeded from the clock, again at
  // the start of every NSGA-II run. The genetic operators never draw from it: they draw from the
  // job's seed (GaSeed), so a run repeats exactly unless a variable hits its lower bound.
  std::function<double()> SystemRandom;

  // Model kinds: the handler returns the model value for the model (a private copy whose
  // current point is the evaluated point), the point x in natural units and its coded form c
  // (both 1-based). A handler reports an unavailable computation by returning MissingValue.
  using ModelKindHandler = std::function<double(TOptEngine &engine, Tinput_structure &model,
                                                const std::vector<Tinput_structure> &models,
                                                const TDataVector &x, const TDataVector &c)>;
  // Adds or replaces the computation of a type (compared lower-cased). A handler registered with
  // copyModel false only reads the model: it gets the caller's record itself (its current point
  // not set), which spares the copy of large fitted matrices at every evaluation.
  void RegisterModelKind(const std::string &type, ModelKindHandler handler, bool copyModel = true);

  TOptEngine();
  ~TOptEngine();
  TOptEngine(const TOptEngine &) = delete;
  TOptEngine &operator=(const TOptEngine &) = delete;

  // ---- Script models ------------------------------------------------------------------------
  // The automation members of script models (shared with the script host as object "ox"): the
  // program's automation object (ProgramScriptHost) when there is one, else the engine's own. A
  // script's run either ends normally (RESULT(1) is the value) or raises an error: then the point
  // has no value, RESULT holds one missing element and nothing is stored. While a script runs the
  // engine lets ProcessMessages run (about every 100 ms; VARS, RESULT, the queue and the texts are
  // kept around each pass) and a stop flag set meanwhile ends the script.
  std::shared_ptr<TOptHost> Host;
  // Evaluation databases of script results (EvalDatabase.h). Each model keeps its own: the file
  // its "dbfile" names (Tinput_structure::DbFile, a file of the engine's Folder), used for that
  // model whatever UseDB and SaveDB say, else the window's database DatabaseFile (taken from
  // Folder when relative), used as UseDB and SaveDB say. A row holds the point's n values, a mark,
  // the identity of the model that was run (ModelIdentity) and RESULT; only the rows of the
  // model's own identity answer it, so models that share a file never take each other's values.
  // Rows written before rows carried the model's identity answer only a model whose own "dbfile"
  // names the file. Intermediate results ("intvar") look in the intvar model's database for the
  // rows of its base model.
  //
  // Each model times its lookups in each database against its own script runs: when a lookup
  // takes at least as long as the model's last run (a run below 1e-7 days counts as equal), the
  // log says so naming the database and the model, and that model stops looking in that
  // database (it still stores its rows); other models, and the window's boxes, are not touched.
  // A database that cannot be used (not a regular file, unreadable, unwritable) is said once in
  // the log and left alone until the next run (ResumeDatabases); the points are computed. A
  // lookup never waits for another process's lock; an append waits a short time at most once
  // per database and run (Backlog), and the rows a locked database could not take are kept and
  // stored at its next append, said once in the log and to Notice.
  std::string DatabaseFile;             // the window's database (models without "dbfile")
  bool UseDB = false, SaveDB = false;   // look results up in / append results to DatabaseFile
  bool DatabaseDropped = false;         // some model's lookups proved slower than its script
  double LookupTime = 0;                // last lookup, in days
  // The script time, in days, a model's lookups are compared with before the model has run in
  // this engine (0: a model's lookups are compared only with its own runs).
  double EvaluationTime = 0;
  bool FromDatabase = false;            // the last script or intvar value came from the database
  std::string FromDatabaseFile;         // ... from this file (its name as given when it lies in Folder)
  // The first objective of a point of the last population came from the database (the last
  // such, FirstDatabaseFile; the batch evaluator's log line of each such point carries the note
  // "*** взето от ..." naming the file).
  bool FirstFromDatabase = false;
  std::string FirstDatabaseFile;
  // The database of a model, as a path in Folder: its own "dbfile" when it names one (a name with
  // a folder part is refused with a log line, once, and gives none), else DatabaseFile. own tells
  // which.
  std::string ModelDatabase(const Tinput_structure &model, bool &own);
  // The databases some model stopped looking in (slower than its script), each once, named as
  // ShownName names them.
  std::vector<std::string> DroppedDatabases() const;
  // Every model looks in its databases again (a new run of the window): DatabaseDropped := false,
  // the databases found unusable are tried again, each locked one may be waited for once more;
  // DatabaseSwitchesChanged is called.
  void ResumeDatabases();
  // The rows on their way to locked databases; an owner may share one between its engines (MODEL
  // keeps one for the whole program, so that a database is waited for once).
  std::shared_ptr<evaldb::Backlog> Backlog = std::make_shared<evaldb::Backlog>();
  // Receives the notes of the databases (rows kept for a locked one) besides the log. May be null.
  std::function<void(const std::string &)> Notice;
  // Shows the user a failure that ended the computation (a workbook that cannot be evaluated).
  // May be null: a message box then.
  std::function<void(const std::string &)> ShowFailure;
  // True the first time text is met in this run (the texts are forgotten when Optimize starts, as
  // the kinds that cannot be computed are): what is said once a run.
  bool FirstInRun(const std::string &text) { return unavailableKindsLogged_.insert("said: " + text).second; }
  // Called when a model stopped looking in a database (slow lookups); the owner shows it. May be
  // null.
  std::function<void()> DatabaseSwitchesChanged;
  // Most polls of one queued script job before it is given up (MissingValue).
  int MaxCollectPolls = 100000;
  // Polls one queued job of a script model, handed out for the point x (natural units, variable
  // k at index k): runs the script's "collect" function with the entry, RESULT starting as one
  // missing element; when RESULT(1) arrived, value receives it, entry is cleared and the row of
  // x with the RESULT of this call is stored in the model's database.
  void CollectScriptResults(const Tinput_structure &model, const TDataVector &x, double &value, std::string &entry);

  // ---- Evaluation ---------------------------------------------------------------------------
  // Value of one model at the point x (natural units, variable k at index k); MissingValue for
  // a missing, infinite or too large result and for kinds that are not available.
  double EvaluateModel(const Tinput_structure &model, const std::vector<Tinput_structure> &models,
                       const TDataVector &x);
  // Margin sum of a constraint model whose value is 'value' at the point: the sum of the negative
  // margins of its bound lines (0 when all hold). refPos: 1-based position of the model a bound
  // line names (below 1: none).
  double ConViolated(const Tinput_structure &con, int32_t refPos, double value,
                     const std::vector<Tinput_structure> &models, const TDataVector &x);
  // Evaluates points[0..last] in place: objective and constraint values, margins, penalty. A
  // script whose run or collection raises an error gives no value, whatever it wrote before: a
  // point whose constraint (or a model a bound line names) failed so gets no objective values,
  // and PointFailure says why. A collection that raises an error is not polled again.
  void EvaluatePopulation(std::vector<TOptStruct> &points, int last);
  void EvaluatePoint(TOptStruct &point);
  // Writes the point to a temporary point file and evaluates it with EvaluateFile.
  void EvaluatePointFile(TOptStruct &job);
  // Evaluates every line of a point file (a relative name is taken from Folder) into the job's
  // histories and best point, in blocks of ParallelJobs lines. The log view gets the column header
  // once above a block that reaches result line 1, 3, 21, 41, ..., and one result line per point
  // (LogPointCounter): its values, with the database note when its first objective came from the
  // database, or the reason it has none (a point without every objective value is not added to
  // the histories). Returns false
  // (and logs the reason) when the file cannot be read. When rows is given, rows[r] receives the
  // evaluated record of file line r (ObjectiveValues empty for a line that gave no result).
  bool EvaluateFile(const std::string &fileName, TOptStruct &job, std::vector<TOptStruct> *rows = nullptr);
  // Why point i (0-based) of the last EvaluatePopulation (EvaluatePoint: 0) lacks an objective
  // value: the script's error with its model, procedure and line, the stop, "моделът не даде
  // стойност", ...; empty when the point has all its values or i is out of range.
  std::string PointFailure(int i) const;
  // Penalty schedule factor r2 for evaluation counter c and population size P.
  static double PenaltyFactor(int counter, int popsize);

  int EvaluationCounter = 0;                       // drives the penalty schedule and progress
  int ResultsRowCounter = 0;                       // numbers the point log rows
  // Numbers the result lines of the log view: every point of a point file the batch evaluator
  // hands out has its line, with its values or with the reason it has none. Reset with
  // EvaluationCounter.
  int LogPointCounter = 0;

  // ---- Searches -----------------------------------------------------------------------------
  // Runs one optimisation step on the job with the method of job.omethd.
  void Optimize(TOptStruct &job);
  double funeval(const TDataVector &x, TOptStruct &job, int &count);
  // The value a local search minimises for an evaluated point: -dirctn[0] * first objective plus,
  // when the point violates its constraints, w * violation^2, the weight w set by the rounds of
  // the search (SteeredRounds; 0 in the first round). The penalty steers the searches back to the
  // feasible region; it never enters the choice of the optimum (the evaluator's best point).
  double SearchValue(const TOptStruct &point);
  void Deriv1(TOptStruct &job, int i, int &count, double &deriv, int mode, const TDataVector &dx, double f);
  void GradientSearch(TOptStruct &job);
  void SteepestDescSearch(TOptStruct &job);
  void FletcherPowelSearch(TOptStruct &job);
  void SimplexSearch(TOptStruct &job);
  void HookeJeevesSearch(TOptStruct &job);
  void RandomDirSearch(TOptStruct &job);
  void RandomIncDensitySearch(TOptStruct &job);
  void RandomSearch(TOptStruct &job);
  void ScanSearch(TOptStruct &job);
  void UserFileSearch(TOptStruct &job);
  // Receives the job right after the user file was evaluated (before the closing report adds
  // its line); the window keeps it for the write-back. May be null.
  std::function<void(const TOptStruct &job)> OnUserFileEvaluated;
  void NSGASearch(TOptStruct &job);
  // Lists the first front of the job's histories into FrontTable (and the log).
  void PopulatePF(const TOptStruct &job);
  // The same listing with each point converted from pseudo-components to natural components
  // (the first objective's vertex matrix and MixtureIndices) into NaturalFrontTable.
  void PopulatePFpseudo(const TOptStruct &job);
  // Variable numbers of the mixture components (the window's list), for PopulatePFpseudo.
  TDataVector MixtureIndices;
  // The first objective model works in mixture pseudo-components ("coded" = "pseudo").
  bool PseudoComponents() const {
    return !ObjectiveModels.empty() && ObjectiveModels[0].Coded == "4" && !ObjectiveModels[0].Vertices.empty();
  }

  // Mixture handling of the searches. A mixture is active when the first objective model has a
  // mixture total and the job a dependent component (DependentVariable). Its region is the part of
  // the simplex {sum of the components = total} within every component's bounds; only points of
  // the region are evaluated.
  bool MixtureActive(const TOptStruct &job) const;
  // Variable numbers of the mixture's components (the dependent one included), ascending; empty
  // when no mixture is active.
  std::vector<int> MixtureComponents(const TOptStruct &job) const;
  // Rounding size below which a component is taken to lie on its bound.
  double MixtureTolerance() const;
  // Sets the dependent component to the total minus the other components; false when any
  // component (the dependent one or another) lies outside its bounds: such a point is not in the
  // region and is never evaluated.
  bool SetDependent(TDataVector &x, const TOptStruct &job) const;
  // Puts a point the searches stepped to into the region: the dependent component as above, and
  // when that leaves a bound, the nearest point of the region (the moving components share the
  // excess). False only when the region is empty.
  bool KeepOnMixture(TDataVector &x, const TOptStruct &job) const;
  // Shortens the step from a point of the region to the point to so far that to stays in the
  // region (the nearest point of the region when from itself is not in it).
  void ClipToMixture(const TDataVector &from, TDataVector &to, const TOptStruct &job) const;
  // The mixture's components that move (every one not held, the dependent one included), what
  // they must add up to (the total less the held ones), and the sums of their bounds.
  void MovingComponents(const TDataVector &x, const TOptStruct &job, std::vector<int> &moving, double &target,
                        double &lowSum, double &highSum) const;
  // Draws the moving components of a mixture uniformly on the simplex from unit values on [0, 1)
  // (one per moving component, in MixtureComponents order, held components skipped); the other
  // variables of x stay. False when the draw leaves a component's bounds (or the region is empty).
  bool DrawOnMixture(TDataVector &x, const TOptStruct &job, const TDataVector &unit) const;
  // Whether the components of a point (within their bounds) add up to the total; true without
  // an active mixture. The batch evaluator evaluates no other point of a mixture.
  bool OnMixture(const TDataVector &x, const TOptStruct &job) const;
  // A variable the local searches step in: not held and not the dependent mixture component
  // (which follows the others).
  bool Moves(const TOptStruct &job, int i) const;

  // Level lists: a variable with a list (job.LevelLists) takes only its listed values. OnLevels:
  // whether every listed variable of x that the search moves (held ones keep their values) is on
  // one of its levels (within a millionth of the list's extent); SnapToLevels moves each such
  // variable to its nearest level.
  bool OnLevels(const TDataVector &x, const TOptStruct &job) const;
  void SnapToLevels(TDataVector &x, const TOptStruct &job) const;
  // Whether a variable has a level list.
  static bool Listed(const TOptStruct &job, int i);

  // How the last search of Optimize ended; Optimize closes the step with a line that says it.
  enum class SearchEnd {
    None,      // no search ran (nothing to search, or a method without a search)
    EndTest,   // the method's own end test was met, and the check of the end confirmed its point
    Budget,    // the evaluation budget (RND, SCAN and USERFILE: their points; GA: its generations) was spent
    Stopped,   // the user's stop (or the program's stop flag)
    StepLimit, // GRAD, STEEP: the steps fell below their end while the gradient was not small (a
               // round's end; the check of the end then confirms the point or goes on from a better one)
    Infeasible, // the constrained rounds ran out without reaching a feasible point
    NoValue,    // the model gave no value at any point the search evaluated
  };
  SearchEnd LastSearchEnd = SearchEnd::None;
  // The spread of the search values the running local search has seen since it started, or since
  // the check of an end sent it on from a better point (0 before two differ): the searches' end
  // tests compare value changes and derivatives (by the unit coordinates) with it, so that they
  // hold whatever the objective's unit and offset, and a value met far away (a failed start)
  // makes them coarse only until the check has confirmed or moved the point.
  double ValueScale() const { return seenHigh_ > seenLow_ ? seenHigh_ - seenLow_ : 0.0; }
  // What the running local search has gained: its first value less the least value it has seen
  // (ValueScale while it has gained nothing). The derivative searches compare their steps' gains
  // and their gradients with it: values met far away (probes, line searches) do not make it
  // coarse, and it does not depend on the objective's unit or offset.
  double GainScale() const {
    return seenFirst_ > seenLow_ ? seenFirst_ - seenLow_ : ValueScale();
  }
  // The first steps of a local search, as a share of the ranges: usual, or, when the search goes
  // on from a point the check of its end found, at most twenty of the check's steps (the search
  // then resolves below what the check resolved, instead of starting over from large steps).
  double StartShare(double usual) const { return continuing_ ? std::min(usual, 20 * checkShare_) : usual; }
  // The step's closing line for an end of the search (what ended it, and what the user may change).
  // noProgress: the best point is still the start point. evaluations: the points the step handed to
  // the model after its start point, those without a value included.
  static std::string SearchEndLine(SearchEnd end, int method, bool noProgress, int evaluations);

  // Fills empty gradient settings with the panel defaults: start step (u-l)/20, end step
  // (u-l)/10000, reduction 2, increment (u-l)/100, accuracy 0.0001, central differences.
  static void ApplyDefaultGradientSettings(TOptStruct &job);

  // Most iterations of a loop without an evaluation budget of its own (the simplex).
  int MaxSimplexIterations = 100000;
  // Most redraws of a mixture point before the search gives up with a message.
  int MaxMixtureRedraws = 100000;

  // Front table: one row per listed point: variables, constraint values, feasibility,
  // objective values (as many columns as the job needs).
  TDataMatrix FrontTable;
  TDataMatrix NaturalFrontTable;  // the front in natural components (PopulatePFpseudo)

  // ---- NSGA-II state (public for the operator tests) ----------------------------------------
  struct KnuthRandom {
    double values[55] = {};
    int position = 0;
    void warmup_random(double seed);
    void advance_random();
    double randomperc();
  };
  KnuthRandom Rng;
  // Source of the genetic operators' uniform draws; defaults to Rng.randomperc. Tests script it.
  std::function<double()> GaRandom;
  population OldPop, ChildPop, MatePop;
  double SeedUsed = 0;                             // seed of the last NSGA-II run
  void nselect(const population &from, population &to);
  void crossover(const population &from, population &to);
  void unicross(const population &from, population &to);
  void realcross(const population &from, population &to);
  void mutate(population &p);
  void real_mutate(population &p);
  void keepalive(population &p, population &c, population &m);
  TDataVector RealLo, RealHi;                      // bounds of the real-coded variables

  bool Stopped() const { return Stop || (MainStop && *MainStop); }
  // Writes a line to the log view (when there is one) and to the log file.
  void Log(const std::string &line);
  // Writes a line to the log view only.
  void LogViewOnly(const std::string &line);
  // Appends line to the log file, in the computation's folder; false (and no log file from now
  // on) when it cannot be written.
  bool AppendToLogFile(const std::string &line);
  bool HasLogView() const { return static_cast<bool>(LogView); }

private:
  // The pending-point lines at the end of the log view, first point first.
  std::vector<std::string> pendingLines_;
  // Shows a line in the log view above the pending-point lines.
  void ShowLine(const std::string &line);
  // Shows the pending-point line of a point being evaluated / the result of the first pending
  // point in its place (null: the pending line just goes) / removes the pending lines left.
  void ShowPendingLine(const std::string &line);
  void ShowResultLine(const std::string *line);
  void DropPendingLines();
  struct Kind { ModelKindHandler handler; bool copyModel = true; };
  std::map<std::string, Kind> kinds_;
  // Model types already reported as not computable in this run (Optimize starts a new run).
  std::set<std::string> unavailableKindsLogged_;
  // path as the log shows it: relative to Folder when it lies there, else as it is.
  std::string ShownName(const std::string &path) const;
  std::unique_ptr<oxscript::TawScriptControl> script_;
  oxscript::TawScriptControl &Script();
  bool RunScript(const Tinput_structure &model, const std::string &function, const std::string *argument);
  // The database rows of one model: the file, whether the model names it itself, the identity
  // of the model whose rows answer.
  struct ModelRows {
    std::string file;
    bool own = false;
    double identity = 0;
    std::string name;  // the model's name, for the log
  };
  // The lookup timing of one model (identity) in one database file.
  struct DatabaseUse {
    double lookupTime = 0, evaluationTime = 0;  // days
    bool dropped = false;
  };
  std::map<std::pair<std::string, double>, DatabaseUse> databaseUse_;
  DatabaseUse &UseOf(const ModelRows &db);
  ModelRows RowsOf(const Tinput_structure &model);
  // A steady clock, in days (the unit of the lookup and run times).
  static double NowDays();
  bool LookupDatabase(const ModelRows &db, const TDataVector &x, int n, TDataVector &row);
  void SaveDatabaseRow(const ModelRows &db, const TDataVector &x, int n);
  // An intvar model's base model evaluated for it stores its rows in the intvar's database.
  struct BaseOfIntvar {
    const Tinput_structure *base = nullptr;
    ModelRows rows;
  };
  BaseOfIntvar intvarBase_;
  std::set<std::string> refusedDatabases_, unwritableDatabases_, unusableDatabases_;
  // CollectScriptResults with the database rows db.
  void CollectScriptResultsAt(const Tinput_structure &model, const TDataVector &x, double &value, std::string &entry,
                              const ModelRows &db);
  // The message of the last script run or collection that failed (empty after one that did not).
  std::string lastScriptError_;
  // Script runs and collections that failed so far (an intermediate result tells by it whether
  // its base model's run failed), and whether a run is under way (its events start no other).
  int scriptFailures_ = 0;
  bool scriptRunning_ = false;
  // Why a point stopped by a stop flag has no value.
  static constexpr const char *kStoppedText = "изчислението е спряно";
  double EvaluateScript(const Tinput_structure &model, const TDataVector &x, const TDataVector &c, int n);
  double EvaluateIntvar(const Tinput_structure &model, const std::vector<Tinput_structure> &models,
                        const TDataVector &x, int n);
  // Jobs of the population evaluator: value, model index (0-based), point index, and for a
  // script job whose result comes later the queue entry it made (empty: nothing to await) and
  // that entry's position in the queue. failure: why a job has no value.
  struct EvalJob {
    double value = 0;
    int model = 0;
    int point = 0;
    std::string entry;
    size_t slot = 0;
    std::string failure;
    ModelRows rows;        // where a queued job's result is stored (found once, not at every poll)
    double started = 0;    // when its run began, in days: its time is counted up to its collection
  };
  // Evaluates the model at the point as one job; a script job that queued its work takes the
  // first queue entry it made.
  EvalJob StartJob(const Tinput_structure &model, int index, int point, const TDataVector &x);
  // Polls every job that waits for its entry until all have delivered, the polls run out or a
  // stop flag is set; each job is collected with its own point.
  void AwaitJobs(std::vector<EvalJob> &jobs, const std::vector<Tinput_structure> &list,
                 const std::vector<TOptStruct> &points);
  // What the last EvaluatePopulation learned of each point beyond its values: its first
  // objective came from the database (which, and how long the lookup took), or why an
  // objective has no value.
  struct PointOutcome {
    bool fromDatabase = false;
    std::string databaseFile;
    double lookupTime = 0;
    std::string failure;
  };
  std::vector<PointOutcome> outcomes_;
  std::mt19937_64 sysRng_;
  const std::vector<Tinput_structure> &ModelList() const { return AllModels.empty() ? ObjectiveModels : AllModels; }
  void ListFront(const TOptStruct &job, bool natural);
  void ClosingReport(TOptStruct &job);
  void ClosingReportNoEval(TOptStruct &job);
  // Logs why a job has no best point, or that its best point is infeasible; false without one.
  bool ReportBestPoint(const TOptStruct &job);
  // Steering of the local searches (SearchValue, SteeredRounds).
  static constexpr int kSteerRounds = 10;
  double steerWeight_ = 0;       // weight of the squared violation in the search value
  int searchEvaluations_ = 0;    // evaluations of the running search, over all its rounds
  // The evaluations the running local search may make (its budget less what its step spent before
  // it and the closing report's one), tested before each evaluation (funeval): a point beyond it
  // is not evaluated, and the search ends on its budget (budgetRefused_).
  int searchBudget_ = 0;
  bool budgetGate_ = false;
  bool budgetRefused_ = false;
  // The running local search met a point with a value.
  bool metValue_ = false;
  // LogPointCounter before the running step's start point (Optimize); -1 outside a step (a search
  // called directly).
  int stepFirstPoint_ = -1;
  // The evaluations of the running step so far (its start point included).
  int StepEvaluations() const { return stepFirstPoint_ >= 0 ? LogPointCounter - stepFirstPoint_ : searchEvaluations_; }
  double roundFirstValue_ = 0;   // the running round's first search value
  double roundBestValue_ = 0;    // the least search value of the running round and its point
  double roundBestViolation_ = 0;
  // The least and the largest search value of the running search (ValueScale) and its first
  // value (GainScale): from the search's start, and again from each point the check of an end
  // sends the search on from, so that the end tests judge by the values met near the point.
  double seenLow_ = 0, seenHigh_ = 0, seenFirst_ = 0;
  // The largest magnitude of a search value the running search met (all its rounds): a point
  // without a value is worse than all of them (NoValue).
  double seenMagnitude_ = 0;
  // The search value of a point that has none (not evaluated, or its objective missing): worse
  // than every value the search has met, never below 1e16.
  double NoValue() const;
  void ResetValueStatistics();
  // The running round goes on from a point the check of an end found (the simplex then spans
  // around that point, on both sides).
  bool continuing_ = false;
  double checkShare_ = 0.05;  // the step (share of the ranges) at which the check found that point
  static constexpr double kFinestCheckShare = 1e-4;  // the check's smallest steps
  // The running search's last end was confirmed by the check, at this point.
  bool endChecked_ = false;
  TDataVector confirmedPoint_;
  // How far two evaluations of one point have differed in the running search (0 for a model that
  // gives the same value again): a gain the check sees counts only beyond it.
  double scatter_ = 0;
  // The check of a local search's end point job.vars within allowance evaluations: small steps
  // along each moving variable in both directions, along the way the search came from the point
  // from and along the descent within the faces of the feasible region the point lies on (on a
  // mixture, exchanges between two moving components: the moves along the faces) at three sizes,
  // and where none gains, to the least value of the quadratic that the steps' curvature gives.
  // Confirmed: no step gains more than the accuracy and the scatter of the values; Improved:
  // job.vars is the best point the steps found. skipFinest: the smallest size was covered by the
  // exchanges on a mixture just before. known: the search value the search met at job.vars (NaN:
  // none). stepLimit: GRAD's or STEEP's steps ended while the gradient was not small; a point no
  // step improves and whose quadratic's least value lies farther than the smallest steps is then
  // Unresolved (the steps may not go along the valley it lies in).
  enum class EndCheck { Confirmed, Improved, Budget, Stopped, Unresolved };
  EndCheck CheckEndPoint(TOptStruct &job, const TDataVector &from, int allowance, bool skipFinest, double known,
                         bool stepLimit);
  // Checks the job's best feasible point with feasible steps only and goes on from the better
  // point the check finds, until the check confirms a point or the budget or a stop ends it; the
  // search's end (EndTest, StepLimit, Budget or Stopped).
  SearchEnd JudgeFeasibleBest(TOptStruct &job, bool stepLimit);

  TDataVector roundBestPoint_;
  // zeroIsNoBudget: a budget of 0 or less is none (the simplex's reading; MaxSimplexIterations
  // bounds it); for the other searches it allows no evaluation.
  void SteeredRounds(TOptStruct &job, const std::function<void(TOptStruct &)> &round, bool zeroIsNoBudget = false);
  // One round of a search and, on a mixture, the exchanges between components that follow it
  // (and the search again while they gain).
  void RoundOnFaces(TOptStruct &job, const std::function<void(TOptStruct &)> &round);
  // Sets the running search to go on from job.vars with the left evaluations of its budget, its
  // value statistics begun anew; false, and the search's end its budget, when none are left.
  bool GoOnFromPoint(TOptStruct &job, int left);
  // Exchanges between two moving components of a mixture from job.vars, within budget
  // evaluations; job.vars ends at the best point. True when they gained more than the end tests
  // resolve.
  // finished (may be null): the exchanges ran down to their smallest step.
  bool ExchangeOnMixture(TOptStruct &job, int budget, bool *finished = nullptr);
  void FletcherPowelRound(TOptStruct &job);
  void SimplexRound(TOptStruct &job);
  void HookeJeevesRound(TOptStruct &job);
  void RandomDirRound(TOptStruct &job);
  void RandomIncDensityRound(TOptStruct &job);
  void SampleReport(TOptStruct &job);
  double MixtureTotal() const;
  bool Held(const TOptStruct &job, int i) const;
  void Pump() { if (ProcessMessages) ProcessMessages(); }
  void EvaluateBestPointUnstopped(TOptStruct &job);
  // NSGA-II internals
  struct Coding { bool discrete; bool held; int slot; int bits; };
  // The real-coded slot of each variable (1-based; -1 for a discrete variable).
  std::vector<int> RealSlots() const;
  std::vector<Coding> coding_;
  TOptStruct work_;
  double ga_rand() { return GaRandom ? GaRandom() : Rng.randomperc(); }
  void InitPopulation(population &p, int n, int nreal, int nbin, int nbits, int nobj, int ncons);
  void chrom_decode(population &p);
  void func(population &p);
  bool checkpop_mixture_ok(population &p);
  void fixpop_mixture_ok(population &p);
  bool realinit(population &p);
  // Writes the variables of the point x (natural values, 1-based) into a member: real values into
  // their slots, listed variables as the bits of their nearest level's position.
  void StoreMember(individual &m, const TDataVector &x) const;
  bool MemberOnMixture(individual &m) const;
  TDataVector MemberPoint(const individual &m) const;
};

// Appends a variable, constraint or objective value to a line of evaluated points, in the column
// of its "%11s" caption (ResultHeader): "%11.4f", or four significant digits where four decimals
// show fewer (a variable in metres, 0.00012346, reads 0.0001235, not 0.0001), always a blank
// apart from the field before it (ColumnFigure, AppendColumn).
void AppendLogFigure(std::string &line, double v);

// Summed violation of an evaluated point: the negated sum of its constraints' negative margin
// sums (0 when every bound holds).
double PointViolation(const TOptStruct &point, int constraints);
// Whether a point of the given score (-dirctn[0] * first objective) and violation beats the job's
// best point: any point beats none, a feasible point beats an infeasible one, feasible points
// compare by score, infeasible ones by violation and then by score.
bool BetterThanBest(const TOptStruct &job, double score, double violation);

// The identity of a model in the rows of an evaluation database: a whole number below 2^48 (held
// exactly by a "%25.16f" field) hashed from what makes the model compute what it computes: its
// kind, variable count, coding (with the bounds or means the coding uses), script text,
// language and entry function, and the four texts handed to the script. The current point and
// the model's name take no part.
double ModelIdentity(const Tinput_structure &model);
// The mark that stands between a database row's coordinates and the model identity after them.
constexpr double kDatabaseRowMark = evaldb::kRowMark;

// The program's "Брой паралелни процеси" (the main window's ParallelJobs): the block size of the
// batch evaluator of every engine that does not set its own. 1 without a source, and for a
// source that gives less than 1.
int ParallelJobsSetting();
void SetParallelJobsSource(std::function<int()> source);

// Column ranges of a numeric text file.
struct TStatRec {
  TDataVector ColumnMin;
  TDataVector ColumnMax;
};

// (Re)creates fileName with rows x cols random values: mode 0 uniform on [0, 1) from uniform,
// mode 1 standard normal (polar method on uniform). vcl::EInOutError on an I/O failure.
void WriteRandomPointFile(int rows, int cols, int mode, const std::string &fileName,
                          const std::function<double()> &uniform);
// (Re)creates fileName with the combinations of level indices of m variables (1..10), the first
// variable changing fastest, at most rowLimit rows; returns the number of rows written.
// vcl::EInOutError on an I/O failure.
int WriteLevelGridFile(int m, int64_t rowLimit, const TMaskVector &levels, const std::string &fileName,
                       const std::function<void()> &pump);
// Column minima and maxima of lines from..to of a numeric text file (the first line always gives
// the column count; from <= 0 starts from its values, else from 1e34 / -1e34; lines after the
// first are numbered from 1; both below 0: every line). False when the file cannot be opened.
bool ReadDataFileRange(const std::string &fileName, int from, int to, bool &atEnd, TStatRec &stat);
