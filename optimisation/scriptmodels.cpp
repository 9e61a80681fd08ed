// Script models ("script", "intvar"), their evaluation database and the collection of queued
// results.
#include "Optimization.h"

#include "TawScriptControl.h"
#include "modelparser.h"
#include "SysUtils.h"
#include "outil.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

double NowDays() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count() / 86400.0;
}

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
  }
  return *script_;
}

bool TOptEngine::RunScript(const Tinput_structure &model, const std::string &function, const std::string *argument) {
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
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
    return false;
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
  if (!DatabaseDropped && (!UseDB || !SaveDB)) {
    UseDB = true;
    SaveDB = true;
    if (DatabaseSwitchesChanged) DatabaseSwitchesChanged();
  }
  return InFolder(name);
}

TOptEngine::ModelRows TOptEngine::RowsOf(const Tinput_structure &model) {
  ModelRows r;
  r.file = ModelDatabase(model, r.own);
  r.identity = ModelIdentity(model);
  return r;
}

bool TOptEngine::LookupDatabase(const ModelRows &db, const TDataVector &x, int n, TDataVector &row) {
  row.clear();
  if (!UseDB || db.file.empty()) return false;
  TDataVector point(static_cast<size_t>(n) + 1, 0.0);
  for (int k = 1; k <= n && k < static_cast<int>(x.size()); ++k) point[k] = x[k];
  bool hit = false;
  double taken = 0;
  try {
    // The first row of the point tells most lookups: a row of this model, or one written before
    // rows named their model (it answers the model that names the file). Another model's row
    // there sends the search on for a row of this model's identity.
    int status = 1;
    double elapsed = 0;
    TDataVector found;
    LookupCachedResult(db.file, point, elapsed, status, found);
    taken += elapsed;
    if (status == 0 && !found.empty()) {
      if (found[0] == kDatabaseRowMark) {
        if (found.size() > 2 && found[1] == db.identity) {
          row.assign(found.begin() + 2, found.end());
          hit = true;
        }
      } else if (db.own) {
        row = std::move(found);
        hit = true;
      }
      if (!hit) {
        point.push_back(kDatabaseRowMark);
        point.push_back(db.identity);
        elapsed = 0;
        LookupCachedResult(db.file, point, elapsed, status, row);
        taken += elapsed;
        hit = status == 0 && !row.empty();
      }
    }
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
    row.clear();
    return false;
  }
  LookupTime = taken;
  if (EvaluationTime > 0) {
    if (EvaluationTime < 1e-7) LookupTime = EvaluationTime = 1.0;
    if (LookupTime / EvaluationTime >= 1) {
      Log("*** търсенето в базата данни е по-бавно от изчисляването на функцията, затова използването й се прекратява");
      UseDB = false;
      DatabaseDropped = true;
      if (DatabaseSwitchesChanged) DatabaseSwitchesChanged();
    }
  }
  if (!hit) row.clear();
  return hit;
}

void TOptEngine::SaveDatabaseRow(const ModelRows &db, const TDataVector &x, int n) {
  if (!SaveDB || db.file.empty() || unwritableDatabases_.count(db.file)) return;
  TDataVector row;
  row.reserve(static_cast<size_t>(n) + 2 + Host->Result.size());
  for (int k = 1; k <= n; ++k) row.push_back(k < static_cast<int>(x.size()) ? x[k] : MissingValue);
  row.push_back(kDatabaseRowMark);
  row.push_back(db.identity);
  row.insert(row.end(), Host->Result.begin(), Host->Result.end());
  try {
    AppendVectorToFile(row, db.file);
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
  if (Host->Result.empty()) Host->Result.resize(1);
  std::fill(Host->Result.begin(), Host->Result.end(), MissingValue);
  Host->ExecName = model.ExeName;
  Host->InputFile = model.InputFile;
  Host->OutputFile = model.OutputFile;
  Host->FinishFile = model.FinishFile;
  RunScript(model, model.ScriptEntry.empty() ? "main" : model.ScriptEntry, nullptr);
  EvaluationTime = NowDays() - start;
  const double value = Host->Result[0];
  SaveDatabaseRow(db, x, n);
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
  EvaluateModel(base, models, x);
  if (!Host->Queue.empty()) {
    // The base model is evaluated at X: its collected results are stored with X, not with the
    // point the model in the list last held.
    double v = MissingValue;
    CollectScriptResultsAt(base, x, v, Host->Queue.back(), db);
  }
  return Host->GetResult(k);
}

void TOptEngine::CollectScriptResults(const Tinput_structure &model, double &value, std::string &entry) {
  CollectScriptResultsAt(model, model.Vars, value, entry, RowsOf(model));
}

void TOptEngine::CollectScriptResultsAt(const Tinput_structure &model, const TDataVector &x, double &value,
                                        std::string &entry, const ModelRows &db) {
  if (Host->Result.empty()) Host->Result.resize(1);
  Host->Result[0] = MissingValue;
  const std::string arg = entry;
  RunScript(model, "collect", &arg);
  if (!IsMissing(Host->Result[0])) {
    entry.clear();
    value = Host->Result[0];
  }
  SaveDatabaseRow(db, x, model.NVars);
}
TOptEngine::~TOptEngine() = default;
