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

namespace {

double NowDays() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count() / 86400.0;
}

}  // namespace

std::string ChooseModelDatabase(const std::vector<const std::vector<Tinput_structure> *> &lists,
                                std::vector<std::string> &notices) {
  std::string chosen;
  std::vector<std::string> others;
  for (const auto *list : lists)
    for (const Tinput_structure &m : *list) {
      const std::string name = TrimText(m.DbFile);
      if (name.empty()) continue;
      if (chosen.empty()) {
        chosen = name;
      } else if (name != chosen && std::find(others.begin(), others.end(), name) == others.end()) {
        others.push_back(name);
        notices.push_back(DifferentDatabasesNotice(chosen, name));
      }
    }
  return chosen;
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

void TOptEngine::RefreshDatabaseSwitches() {
  if (ModelDatabaseFile.empty() || DatabaseDropped) return;
  // The database lives in the current folder: a name with a folder part is refused.
  if (ModelDatabaseFile.find('/') != std::string::npos || ModelDatabaseFile.find('\\') != std::string::npos ||
      ModelDatabaseFile == "." || ModelDatabaseFile == "..") {
    Log("*** Името на базата данни не може да съдържа път: " + ModelDatabaseFile);
    ModelDatabaseFile.clear();
    return;
  }
  const bool changed = DatabaseFile != ModelDatabaseFile || !UseDB || !SaveDB;
  DatabaseFile = ModelDatabaseFile;
  UseDB = true;
  SaveDB = true;
  if (changed && DatabaseSwitchesChanged) DatabaseSwitchesChanged();
}

bool TOptEngine::LookupDatabase(const TDataVector &x, int n, TDataVector &row) {
  RefreshDatabaseSwitches();
  if (!UseDB || DatabaseFile.empty()) return false;
  TDataVector point(x.begin(), x.begin() + std::min<size_t>(x.size(), n + 1));
  int status = 1;
  try {
    LookupCachedResult(DatabaseFile, point, LookupTime, status, row);
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
    return false;
  }
  if (EvaluationTime > 0) {
    if (EvaluationTime < 1e-7) LookupTime = EvaluationTime = 1.0;
    if (LookupTime / EvaluationTime >= 1) {
      Log("*** търсенето в базата данни е по-бавно от изчисляването на функцията, затова използването й се прекратява");
      UseDB = false;
      DatabaseDropped = true;
      if (DatabaseSwitchesChanged) DatabaseSwitchesChanged();
    }
  }
  return status == 0 && !row.empty();
}

void TOptEngine::SaveDatabaseRow(const TDataVector &x, int n) {
  RefreshDatabaseSwitches();
  if (!SaveDB || DatabaseFile.empty()) return;
  TDataVector row;
  for (int k = 1; k <= n && k < static_cast<int>(x.size()); ++k) row.push_back(x[k]);
  row.insert(row.end(), Host->Result.begin(), Host->Result.end());
  try {
    AppendVectorToFile(row, DatabaseFile);
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
    SaveDB = false;
  }
}

double TOptEngine::EvaluateScript(const Tinput_structure &model, const TDataVector &x, const TDataVector &c, int n) {
  FromDatabase = false;
  LookupTime = 0;
  TDataVector row;
  if (LookupDatabase(x, n, row)) {
    FromDatabase = true;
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
  SaveDatabaseRow(x, n);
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
  TDataVector row;
  if (LookupDatabase(x, n, row)) {
    FromDatabase = true;
    return k - 1 < static_cast<int>(row.size()) ? row[k - 1] : MissingValue;
  }
  const int pos = model.BaseModelRefs;
  if (pos < 1 || pos > static_cast<int>(models.size())) return MissingValue;
  EvaluateModel(models[pos - 1], models, x);
  if (!Host->Queue.empty()) {
    // The base model is evaluated at X: its collected results are stored with X, not with the
    // point the model in the list last held.
    double v = MissingValue;
    CollectScriptResultsAt(models[pos - 1], x, v, Host->Queue.back());
  }
  return Host->GetResult(k);
}

void TOptEngine::CollectScriptResults(const Tinput_structure &model, double &value, std::string &entry) {
  CollectScriptResultsAt(model, model.Vars, value, entry);
}

void TOptEngine::CollectScriptResultsAt(const Tinput_structure &model, const TDataVector &x, double &value,
                                        std::string &entry) {
  if (Host->Result.empty()) Host->Result.resize(1);
  Host->Result[0] = MissingValue;
  const std::string arg = entry;
  RunScript(model, "collect", &arg);
  if (!IsMissing(Host->Result[0])) {
    entry.clear();
    value = Host->Result[0];
  }
  SaveDatabaseRow(x, model.NVars);
}
TOptEngine::~TOptEngine() = default;
