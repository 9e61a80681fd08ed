// Script models ("script", "intvar"), their evaluation database and the collection of queued
// results.
#include "Optimization.h"

#include "EvalDatabase.h"

#include "TawScriptControl.h"
#include "modelparser.h"
#include "SysUtils.h"
#include "outil.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

double TOptEngine::NowDays() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count() / 86400.0;
}

namespace {

// FNV-1a, 64 bits, over texts and numbers; each text ends with its length so that ("ab", "c")
// and ("a", "bc") differ.
class IdentityHash {
public:
  void Text(const std::string &t) {
    Bytes(t.data(), t.size());
    Number(static_cast<double>(t.size()));
  }
  void Number(double x) {
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof x);
    std::memcpy(&bits, &x, sizeof bits);
    Bytes(&bits, sizeof bits);
  }
  uint64_t Value() const { return h_; }

private:
  void Bytes(const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
      h_ ^= b[i];
      h_ *= 1099511628211ULL;
    }
  }
  uint64_t h_ = 14695981039346656037ULL;
};

}  // namespace

double ModelIdentity(const Tinput_structure &m) {
  IdentityHash h;
  h.Text(vcl::LowerCase(TrimText(m.ModelType)));
  h.Number(m.NVars);
  h.Text(m.Coded);
  // The script sees the point in the model's coding: the bounds or means that coding uses are
  // part of what it computes.
  const TDataVector *a = nullptr, *b = nullptr;
  if (m.Coded == "1") {
    a = &m.LVars;
    b = &m.UVars;
  } else if (m.Coded == "3") {
    a = &m.MeanVars;
    b = &m.StdevVars;
  }
  if (a)
    for (int k = 1; k <= m.NVars; ++k) {
      h.Number(k < static_cast<int>(a->size()) ? (*a)[k] : MissingValue);
      h.Number(k < static_cast<int>(b->size()) ? (*b)[k] : MissingValue);
    }
  h.Text(vcl::LowerCase(m.ScriptLanguage.empty() ? std::string("VBScript") : m.ScriptLanguage));
  h.Text(m.ScriptEntry);
  h.Number(m.ScriptLines ? static_cast<double>(m.ScriptLines->size()) : -1.0);
  if (m.ScriptLines)
    for (const std::string &line : *m.ScriptLines) h.Text(line);
  for (const std::string *t : {&m.ExeName, &m.InputFile, &m.OutputFile, &m.FinishFile}) h.Text(*t);
  return static_cast<double>(h.Value() & ((uint64_t(1) << 48) - 1));
}


oxscript::TawScriptControl &TOptEngine::Script() {
  if (!script_) {
    script_ = std::make_unique<oxscript::TawScriptControl>();
    script_->AddObject(QStringLiteral("ox"), Host, true);
    // A script that runs long lets the owner's events through (the window stays responsive) and
    // is ended as soon as a stop flag is set. Whatever runs meanwhile leaves the script's VARS,
    // RESULT, queue and texts as it found them.
    script_->SetEventPump([this] {
      if (ProcessMessages) {
        TOptHost::State state = Host->Save();
        Pump();
        Host->Restore(std::move(state));
      }
      if (Stopped() && script_) script_->Interrupt();
    });
  }
  return *script_;
}

bool TOptEngine::RunScript(const Tinput_structure &model, const std::string &function, const std::string *argument) {
  // A run either ends normally, and RESULT holds what it gave, or fails: then RESULT holds
  // nothing of it (no half-computed value), and lastScriptError_ says why.
  auto failed = [&](const std::string &reason, bool log) {
    lastScriptError_ = reason;
    ++scriptFailures_;
    Host->Result.assign(1, MissingValue);
    if (log) Log("*** " + lastScriptError_);
    return false;
  };
  if (Stopped()) return failed(kStoppedText, false);
  // Events let through by a run never start a second one in the same host.
  if (scriptRunning_) return failed("скриптът на модела " + model.ModelName + " вече се изпълнява", true);
  struct Running {
    bool &flag;
    explicit Running(bool &f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(scriptRunning_);
  try {
    oxscript::TawScriptControl &sc = Script();
    sc.SetFolder(QString::fromStdString(Folder));
    const QString language = QString::fromStdString(model.ScriptLanguage.empty() ? "VBScript" : model.ScriptLanguage);
    if (sc.Language().compare(language, Qt::CaseInsensitive) != 0) sc.SetLanguage(language);
    sc.ClearCode();
    std::string code;
    if (model.ScriptLines)
      for (const std::string &l : *model.ScriptLines) code += l + "\n";
    sc.AddCode(QString::fromStdString(code));
    std::vector<oxscript::Variant> args;
    if (argument) args.emplace_back(QString::fromStdString(*argument));
    sc.Run(QString::fromStdString(function), args);
    return true;
  } catch (const oxscript::EScriptError &e) {
    const oxscript::ScriptErrorInfo &info = e.info();
    // Ended by the stop: the point is stopped, not wrong.
    if (info.number == oxscript::kErrInterrupted && Stopped()) return failed(kStoppedText, false);
    // Where it happened: the model, the procedure run and, for an error of a line of the code,
    // that line.
    std::string where = "грешка в скрипта";
    if (!model.ModelName.empty()) where += " на модела " + model.ModelName;
    where += ", процедура " + function;
    if (info.line > 0) where += ", ред " + std::to_string(info.line);
    return failed(where + ": " + info.description.toStdString(), true);
  } catch (const std::exception &e) {
    return failed(e.what(), true);
  }
}

std::string TOptEngine::ModelDatabase(const Tinput_structure &model, bool &own) {
  const std::string name = TrimText(model.DbFile);
  own = !name.empty();
  if (!own) return InFolder(DatabaseFile);
  // The database lives in the computation's folder: a name with a folder part is refused.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." || name == "..") {
    if (refusedDatabases_.insert(name).second) Log("*** Името на базата данни не може да съдържа път: " + name);
    return std::string();
  }
  return InFolder(name);
}

TOptEngine::ModelRows TOptEngine::RowsOf(const Tinput_structure &model) {
  ModelRows r;
  r.file = ModelDatabase(model, r.own);
  r.identity = ModelIdentity(model);
  r.name = model.ModelName;
  return r;
}

TOptEngine::DatabaseUse &TOptEngine::UseOf(const ModelRows &db) {
  const auto [it, added] = databaseUse_.try_emplace({db.file, db.identity});
  // A model that has not run yet is timed against the owner's starting value.
  if (added) it->second.evaluationTime = EvaluationTime;
  return it->second;
}

std::vector<std::string> TOptEngine::DroppedDatabases() const {
  std::vector<std::string> names;
  for (const auto &[key, use] : databaseUse_)
    if (use.dropped && std::find(names.begin(), names.end(), ShownName(key.first)) == names.end())
      names.push_back(ShownName(key.first));
  return names;
}

void TOptEngine::ResumeDatabases() {
  DatabaseDropped = false;
  for (auto &[key, use] : databaseUse_) use.dropped = false;
  unusableDatabases_.clear();
  unwritableDatabases_.clear();
  if (Backlog) Backlog->NewComputation();
  if (DatabaseSwitchesChanged) DatabaseSwitchesChanged();
}

bool TOptEngine::LookupDatabase(const ModelRows &db, const TDataVector &x, int n, TDataVector &row) {
  row.clear();
  // A model's own database is used whatever the window's boxes say; the window's database when
  // "Използвай данните" is ticked.
  if (db.file.empty() || (!db.own && !UseDB) || unusableDatabases_.count(db.file)) return false;
  DatabaseUse &use = UseOf(db);
  if (use.dropped) return false;
  TDataVector point(static_cast<size_t>(n), 0.0);
  for (int k = 1; k <= n && k < static_cast<int>(x.size()); ++k) point[static_cast<size_t>(k - 1)] = x[k];
  bool hit = false;
  double seconds = 0;
  try {
    const evaldb::Query query{point, db.identity, db.own};
    hit = evaldb::Lookup(db.file, query, row, seconds);
    // A point computed while the database was locked, its row not stored yet.
    if (!hit && Backlog) hit = Backlog->Find(db.file, query, row);
  } catch (const std::exception &e) {
    // Said once; the evaluations go on without that database (the point is computed).
    Log(std::string("*** ") + e.what() + "; изчисленията продължават без базата данни " + ShownName(db.file));
    unusableDatabases_.insert(db.file);
    row.clear();
    return false;
  }
  LookupTime = use.lookupTime = seconds / 86400.0;
  if (use.evaluationTime > 0) {
    if (use.evaluationTime < 1e-7) LookupTime = use.lookupTime = use.evaluationTime = 1.0;
    if (use.lookupTime / use.evaluationTime >= 1) {
      Log("*** търсенето в базата данни " + ShownName(db.file) + " е по-бавно от изчисляването на функцията" +
          (db.name.empty() ? std::string() : " " + db.name) + ", затова използването й се прекратява");
      use.dropped = true;
      DatabaseDropped = true;
      if (DatabaseSwitchesChanged) DatabaseSwitchesChanged();
    }
  }
  if (!hit) row.clear();
  return hit;
}

void TOptEngine::SaveDatabaseRow(const ModelRows &db, const TDataVector &x, int n) {
  // The model's result count is known from this run on, stored or not.
  if (n > 0) evaldb::NoteRun(static_cast<size_t>(n), db.identity, Host->Result.size());
  if (db.file.empty() || (!db.own && !SaveDB) || unwritableDatabases_.count(db.file) || unusableDatabases_.count(db.file))
    return;
  TDataVector row;
  row.reserve(static_cast<size_t>(n) + 2 + Host->Result.size());
  for (int k = 1; k <= n; ++k) row.push_back(k < static_cast<int>(x.size()) ? x[k] : MissingValue);
  row.push_back(kDatabaseRowMark);
  row.push_back(db.identity);
  row.insert(row.end(), Host->Result.begin(), Host->Result.end());
  try {
    if (!Backlog) Backlog = std::make_shared<evaldb::Backlog>();
    if (!Backlog->Append(db.file, row) && Backlog->TakeNote(db.file)) {
      const std::string note = "*** Базата данни " + ShownName(db.file) +
                               " е заключена от друг процес: новите резултати се пазят и ще бъдат записани в нея, "
                               "когато тя се освободи";
      Log(note);
      if (Notice) Notice(note);
    }
  } catch (const std::exception &e) {
    // Said once; the evaluations go on without storing into that file.
    Log(std::string("*** ") + e.what());
    unwritableDatabases_.insert(db.file);
  }
}

double TOptEngine::EvaluateScript(const Tinput_structure &model, const TDataVector &x, const TDataVector &c, int n) {
  FromDatabase = false;
  LookupTime = 0;
  // Evaluated for an intvar model, the base model's rows go to the intvar's database.
  const ModelRows db = intvarBase_.base == &model ? intvarBase_.rows : RowsOf(model);
  TDataVector row;
  if (LookupDatabase(db, x, n, row)) {
    FromDatabase = true;
    FromDatabaseFile = ShownName(db.file);
    return row[0];
  }
  const double start = NowDays();
  Host->Vars.assign(c.begin() + 1, c.begin() + 1 + n);
  // RESULT holds what this run gives and nothing of an earlier run of another model.
  Host->Result.assign(1, MissingValue);
  Host->ExecName = model.ExeName;
  Host->InputFile = model.InputFile;
  Host->OutputFile = model.OutputFile;
  Host->FinishFile = model.FinishFile;
  const size_t queued = Host->Enqueues.size();
  // A run that fails has no value, whatever it wrote before the error: nothing is stored.
  if (!RunScript(model, model.ScriptEntry.empty() ? "main" : model.ScriptEntry, nullptr)) return MissingValue;
  const double value = Host->Result[0];
  // The run's time is this model's (in this database): other models' lookups are not timed by it.
  // A run that handed its work out is timed when its result is collected, not by the moment it
  // took to hand it out.
  if (!db.file.empty() && !(IsMissing(value) && Host->Enqueues.size() > queued)) UseOf(db).evaluationTime = NowDays() - start;
  // A run that handed its work out has no result to store yet: its collection stores it.
  if (!IsMissing(value)) SaveDatabaseRow(db, x, n);
  return value;
}

double TOptEngine::EvaluateIntvar(const Tinput_structure &model, const std::vector<Tinput_structure> &models,
                                     const TDataVector &x, int n) {
  FromDatabase = false;
  std::string lower = model.ResultText;
  for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  int k = 0;
  if (lower.find("result") != std::string::npos) {
    const size_t a = lower.find('('), b = lower.find(')');
    if (a != std::string::npos && b != std::string::npos && b > a)
      k = static_cast<int>(StrToIntAny(lower.substr(a + 1, b - a - 1)));
  }
  if (k < 1) return MissingValue;
  const int pos = model.BaseModelRefs;
  if (pos < 1 || pos > static_cast<int>(models.size())) return MissingValue;
  const Tinput_structure &base = models[pos - 1];
  // The rows of the base model, in the intvar model's database.
  ModelRows db;
  db.file = ModelDatabase(model, db.own);
  db.identity = ModelIdentity(base);
  db.name = model.ModelName;
  TDataVector row;
  if (LookupDatabase(db, x, n, row)) {
    FromDatabase = true;
    FromDatabaseFile = ShownName(db.file);
    return k - 1 < static_cast<int>(row.size()) ? row[k - 1] : MissingValue;
  }
  struct Restore {
    BaseOfIntvar &slot, saved;
    ~Restore() { slot = std::move(saved); }
  } restore{intvarBase_, intvarBase_};
  intvarBase_ = BaseOfIntvar{&base, db};
  const size_t queued = Host->Enqueues.size();
  const double start = NowDays();
  const int failures = scriptFailures_;
  const double value = EvaluateModel(base, models, x);
  // The base model's run failed: no result of it is a value.
  if (scriptFailures_ != failures) return MissingValue;
  if (IsMissing(value) && Host->Enqueues.size() > queued) {
    // The base model handed its work out: its entry (not one another job of the block made) is
    // collected once, and the results are stored with X, not with the point the model in the
    // list last held. The entry is a copy: the collection may change the queue.
    double v = MissingValue;
    const TOptHost::Enqueued made = Host->Enqueues[queued];
    std::string entry = made.entry;
    CollectScriptResultsAt(base, x, v, entry, db);
    if (scriptFailures_ != failures) return MissingValue;
    if (entry.empty()) {
      if (made.slot < Host->Queue.size() && Host->Queue[made.slot] == made.entry) Host->Queue[made.slot].clear();
      if (!db.file.empty()) UseOf(db).evaluationTime = NowDays() - start;
    }
  }
  return Host->GetResult(k);
}

void TOptEngine::CollectScriptResults(const Tinput_structure &model, const TDataVector &x, double &value,
                                      std::string &entry) {
  CollectScriptResultsAt(model, x, value, entry, RowsOf(model));
}

void TOptEngine::CollectScriptResultsAt(const Tinput_structure &model, const TDataVector &x, double &value,
                                        std::string &entry, const ModelRows &db) {
  Host->Result.assign(1, MissingValue);
  const std::string arg = entry;
  // Only a delivered result is stored, under the point its job was handed out for: a collection
  // that fails delivers nothing, whatever it wrote before the error.
  if (!RunScript(model, "collect", &arg) || IsMissing(Host->Result[0])) return;
  entry.clear();
  value = Host->Result[0];
  SaveDatabaseRow(db, x, model.NVars);
}
TOptEngine::~TOptEngine() = default;
