#include "modeleditor.h"

#include "SysUtils.h"
#include "modelfit.h"
#include "modelload.h"
#include "modelparse.h"
#include "modelterms.h"
#include "outil.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>

namespace ox {

namespace {

const char *const kModelKinds = "kriging regression spreadsheet kohonen script excel kriging rbf_linear rbf_cubic "
                                "rbf_thinplate rbf_gaussian, rbf_multiquadratic, rbf_invmultiquadratic";
const char *const kStatKinds = "mean variance stdev";
const std::vector<std::string> kKinds = {"regression", "kriging",       "kriging_mse",        "kriging_ei",
                                         "rbf_linear", "rbf_cubic",     "rbf_thinplate",      "rbf_gaussian",
                                         "rbf_multiquadratic", "rbf_invmultiquadratic", "excel", "spreadsheet",
                                         "script",     "stdev",         "variance",           "mean"};
// Per-variable keys whose numbered rows stand for the key without a number as well.
const std::vector<std::string> kFamilies = {"varname", "varref", "lvar", "uvar", "dvar", "var", "krig_theta", "krig_p",
                                            "stat-distribution", "stat-stdev", "stat-percentage", "stat-mu3",
                                            "stat-mu4"};

std::string Norm(const std::string &s) { return LowerCaseText(StripSpaces(s)); }

// The key of a line or row key: the normalised text before its "=".
std::string KeyOf(const std::string &text) {
  const std::string n = Norm(text);
  return n.substr(0, n.find('='));
}

bool Within(const std::string &kind, const char *list) {
  return !kind.empty() && std::string(list).find(kind) != std::string::npos;
}

bool StartsWith(const std::string &s, const std::string &p) { return s.rfind(p, 0) == 0; }

std::string N(int i) { return std::to_string(i); }


std::string TextAt(const TStringsVector &v, int i) { return i >= 0 && static_cast<size_t>(i) < v.size() ? v[i] : std::string(); }

// A per-variable value shown only when positive (and, for a percentage, at most 100).
std::string Positive(double v, double max = 1e308) { return !IsMissing(v) && v > 0 && v <= max ? ExactNumberText(v) : ""; }

std::string TermName(const TMaskMatrix &terms, size_t r) {
  std::string name = "b";
  bool any = false;
  for (int e = 1; e < kTermRowSize && static_cast<size_t>(e) < terms[r].size(); ++e) {
    if (terms[r][e] == 0) break;
    name += (any ? "," : "") + N(terms[r][e]);
    any = true;
  }
  return any ? name : "b0";
}

} // namespace

std::string ExactNumberText(double value) { return IsMissing(value) ? std::string() : FloatToStrExact(value); }

TModelEditorModel::TModelEditorModel(const TDataTable &table, std::string path) : table_(table), path_(std::move(path)) {}

TModelParseContext TModelEditorModel::Context() const {
  TModelParseContext ctx = WorkbenchParseContext();
  ctx.LoadModelData = false;
  ctx.ModelEditorOpen = true;
  const std::string path = path_;
  ctx.PathSetting = [path] { return path; };
  // The editor shows the record's bounds and writes them back into the column on "Приеми": a
  // mixture model coded in pseudo-components keeps its natural bounds here (converted, the column
  // would receive the pseudo-component bounds 0 and 1 in their place).
  ctx.ConvertToPseudoComponents = nullptr;
  return ctx;
}

void TModelEditorModel::Open(int column) {
  column_ = column;
  TTableModelGrid grid(table_);
  letter_ = grid.ColumnLetter(column);
  name_ = grid.CellText(column, TDataTable::kNameRow);
  model_ = Tinput_structure{};
  TModelParseContext ctx = Context();
  bool error = false;
  ParseWindowModelColumn(ctx, column, grid, error, model_);
  std::vector<std::string> lines;
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
    const std::string &text = grid.CellText(column, r);
    if (StripSpaces(text).empty()) break;
    lines.push_back(text);
  }
  // The constraints the column holds itself (a referenced model's come with the reference).
  TStringsVector own;
  for (const std::string &line : lines) {
    const std::string stripped = StripSpaces(line);
    if (stripped.find('<') != std::string::npos || stripped.find('>') != std::string::npos) own.push_back(stripped);
    if (KeyOf(line) == "base-model") takesOver_ = true;
  }
  model_.Constraints.reset();
  if (!own.empty()) model_.Constraints = own;
  UpdateRows();
  FindCarriedLines(lines);
  BuildPreview();
}

void TModelEditorModel::UpdateRows() {
  const Tinput_structure &m = model_;
  const std::string kind = LowerCaseText(m.ModelType);
  const int n = std::max(0, m.NVars);
  std::vector<TModelParamRow> rows;
  auto add = [&](std::string d, std::string k, std::string v, TRowRole role = TRowRole::Normal, int var = 0) {
    rows.push_back({std::move(d), std::move(k), std::move(v), role, var, false});
  };
  add("Тип на модела", "Type =", m.ModelType);
  add("Посока на търсене?", "minmax = ", m.Minimise ? "-1" : "1");
  if (Within(kind, kStatKinds)) {
    const bool simulation = LowerCaseText(m.StatStdevType) == "simulation";
    add("Модел за изследване", "stat-model = ", m.StatModel);
    add("Начин на изчисляване на дисперсията", "stat-stdevtype = ", m.StatStdevType);
    if (simulation) add("Размер на симулацията", "stat-size = ", N(m.StatSize));
    add("Фактор Сигма/Обхват", "rangefactor = ", ExactNumberText(m.RangeFactor));
    if (simulation && !m.StatDistribution.empty())
      for (int i = 1; i <= n; ++i)
        add("Разпределение на грешката за фактор " + N(i), "stat-distribution" + N(i) + " = ", TextAt(m.StatDistribution, i),
            TRowRole::Normal, i);
    if (!m.StatStdev.empty())
      for (int i = 1; i <= n; ++i)
        add("СКО на грешката за фактор " + N(i), "stat-stdev" + N(i) + " = ", Positive(ValueOrMissing(m.StatStdev, i)), TRowRole::Normal, i);
    for (int i = 1; i <= n; ++i)
      add("Толеранс на грешката (%) за фактор " + N(i), "stat-percentage" + N(i) + " = ", Positive(ValueOrMissing(m.StatPercentage, i), 100),
          TRowRole::Normal, i);
    for (int i = 1; i <= n; ++i)
      add("mu3 за фактор " + N(i), "stat-mu3" + N(i) + " = ", Positive(ValueOrMissing(m.StatMu3, i)), TRowRole::Normal, i);
    for (int i = 1; i <= n; ++i)
      add("mu4 за фактор " + N(i), "stat-mu4" + N(i) + " = ", Positive(ValueOrMissing(m.StatMu4, i)), TRowRole::Normal, i);
  }
  std::string cut = kind.substr(0, kind.find("_ei"));
  cut = cut.substr(0, cut.find("_mse"));
  if (Within(cut, kModelKinds)) {
    add("Брой променливи", "nvars = ", N(m.NVars));
    if (kind == "script") add("Файл съдържащ скрипт", "scriptfile = ", m.ScriptFile);
    if (kind == "spreadsheet") {
      add("Следват стойности на променливите:", "", "vars", TRowRole::VarsHeader);
      for (int i = 1; i <= n; ++i) add("Променлива " + N(i), "", ExactNumberText(ValueOrMissing(m.Vars, i)), TRowRole::VarValue, i);
      add("Следва таблична формула", "", "result", TRowRole::ResultHeader);
      add("Таблична формула, в която участват имената на клетките съдържащи стойностите за факторите. Например A1+C3 "
          "или SIN(A1)+COS(C7)",
          "=", m.Formula, TRowRole::Formula);
    }
    if (kind.find("kriging") != std::string::npos) {
      add("Входен блок от данни (напр. A1:B20)", "datain = ", m.DataInText);
      add("Колона с изходни данни (напр. C1:C20)", "response = ", m.ResponseText);
      if (n >= 1) {
        for (int i = 1; i <= n; ++i) add("Theta" + N(i), "krig_theta" + N(i) + " = ", ExactNumberText(ValueOrMissing(m.KrigTheta, i)), TRowRole::Normal, i);
        for (int i = 1; i <= n; ++i) add("P" + N(i), "krig_p" + N(i) + " = ", ExactNumberText(ValueOrMissing(m.KrigP, i)), TRowRole::Normal, i);
        add("Lambda", "krig_lambda = ", ExactNumberText(m.KrigLambda));
      }
    }
    if (StartsWith(kind, "rbf")) {
      add("Входен блок от данни (напр. A1:B20)", "datain = ", m.DataInText);
      add("Колона с изходни данни (напр. C1:C20)", "response = ", m.ResponseText);
      // The width of the shaped kernels, with their "_ei" and "_mse" kinds too.
      if (Within(cut, "rbf_gaussian, rbf_multiquadratic, rbf_invmultiquadratic"))
        add("RBF_Sigma", "rbf_sigma = ", ExactNumberText(m.RbfSigma));
    }
    if (StartsWith(kind, "excel")) {
      add("Име на Excel файл ", "excelfile = ", m.ExcelFile);
      add("Име на Excel таблица (напр. Sheet1)", "excelsheet = ", m.ExcelSheet);
    }
    if (kind == "regression" || StartsWith(kind, "rbf") || kind.find("kriging") != std::string::npos)
      add("Единици в които е изведен модела (1=кодирани; 2=натурални)", "coded = ", m.Coded);
    if (kind == "regression" && n > 0) {
      // The model's own terms in their order, then the full quadratic model's other terms.
      std::set<std::string> listed;
      for (size_t r = 1; r < m.Terms.size(); ++r) {
        const std::string name = TermName(m.Terms, r);
        listed.insert(name);
        add("Коефициент ", name + " = ", ExactNumberText(ValueOrMissing(m.Coefficients, static_cast<int>(r))));
      }
      if (n <= kMaxQuadraticListVars) {
        TStringsVector names;
        ListModelTermNames(n, TDataVector{}, names);
        for (const std::string &name : names)
          if (std::count(name.begin(), name.end(), ',') <= 1 && listed.insert(name).second) add("Коефициент ", name + " = ", "");
      }
    }
    for (int i = 1; i <= n; ++i) {
      const bool discrete = static_cast<size_t>(i - 1) < m.DiscreteLevels.size() && !m.DiscreteLevels[i - 1].empty();
      add("Име за променлива " + N(i), "varname" + N(i) + " = ", TextAt(m.VarNames, i), TRowRole::Normal, i);
      add("Долна граница за изменение на променлива " + N(i), "lvar" + N(i) + " = ", ExactNumberText(ValueOrMissing(m.LVars, i)),
          TRowRole::Normal, i);
      add("Горна граница за изменение на променлива " + N(i), "uvar" + N(i) + " = ", ExactNumberText(ValueOrMissing(m.UVars, i)),
          TRowRole::Normal, i);
      add("Вид променлива " + N(i), "vartype" + N(i) + " = ", discrete ? "дискретна" : "непрекъсната", TRowRole::VarType, i);
      if (discrete) {
        std::string levels = "[";
        for (size_t k = 0; k < m.DiscreteLevels[i - 1].size(); ++k)
          levels += (k ? ";" : "") + ExactNumberText(m.DiscreteLevels[i - 1][k]);
        add("Дискретни стойности " + N(i), "dvar" + N(i) + " = ", levels + "]", TRowRole::Normal, i);
      }
      if (kind != "spreadsheet")
        add("Начална стойност за променлива " + N(i), "var" + N(i) + " = ", ExactNumberText(ValueOrMissing(m.Vars, i)), TRowRole::Normal, i);
      if (kind == "excel")
        add("Клетка в Excel (напр. B4 или R4C2) за променлива " + N(i), "varref" + N(i) + " = ", TextAt(m.VarRefs, i),
            TRowRole::Normal, i);
    }
    if (kind == "script") {
      add("Външен изпълним файл ", "execname = ", m.ExeName);
      add("Входен файл ", "inputfile = ", m.InputFile);
      add("Изходен файл ", "outputfile = ", m.OutputFile);
      add("Файл показващ, че изпълнението е завършило ", "finishfile = ", m.FinishFile);
    }
  }
  if (kind == "excel") add("Клетка в Excel (напр. B4 или R4C2) за резултат", "resref1 = ", TextAt(m.ResRefs, 1));
  add("Дисперсия на външни влияния ", "externalvariance = ", ExactNumberText(m.ExternalVariance));
  if (m.Constraints) {
    add("Ограничение ", "", m.Constraints->empty() ? "" : (*m.Constraints)[0], TRowRole::Constraint);
    add("Ограничение ", "", m.Constraints->size() < 2 ? "" : (*m.Constraints)[1], TRowRole::Constraint);
  }
  for (TModelParamRow &r : rows)
    if (KeyOf(r.Key) == "scriptfile" && !r.Value.empty())
      r.Missing = !FileCanBeOpened(FindFileInDirList(path_ + ";" + QDir::currentPath().toStdString(), r.Value));
  rows_ = std::move(rows);
}

void TModelEditorModel::FindCarriedLines(const std::vector<std::string> &lines) {
  early_.clear();
  late_.clear();
  const bool spreadsheet = LowerCaseText(model_.ModelType) == "spreadsheet";
  std::set<std::string> keys;
  for (const TModelParamRow &r : rows_)
    if (!r.Key.empty() && r.Role != TRowRole::VarValue && r.Role != TRowRole::Formula) keys.insert(KeyOf(r.Key));
  auto hasFamily = [&](const std::string &family) {
    for (const std::string &k : keys)
      if (StartsWith(k, family) && k.size() > family.size() &&
          std::all_of(k.begin() + static_cast<long>(family.size()), k.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return false;
  };
  const bool perVariableRows = hasFamily("lvar");
  int constraints = 0;
  std::string list;        // the open list ("vars", "lvars", ...), "" for none
  bool listShown = false;  // its items are represented by rows
  int items = 0;
  bool afterResult = false;
  for (const std::string &line : lines) {
    const std::string norm = Norm(line);
    const bool wasResult = afterResult;
    afterResult = false;
    bool represented = false;
    if (!line.empty() && TrimText(line)[0] == '=') {
      represented = spreadsheet && wasResult;
      list.clear();
    } else if (norm.find('<') != std::string::npos || norm.find('>') != std::string::npos) {
      represented = ++constraints <= 2;
    } else if (norm == "result") {
      represented = spreadsheet;
      afterResult = true;
      list.clear();
    } else if (norm == "vars" || norm == "lvars" || norm == "uvars" || norm == "varnames" || norm == "auxfiles") {
      list = norm;
      items = 0;
      listShown = norm != "auxfiles" && (norm == "vars" ? spreadsheet || perVariableRows : perVariableRows);
      represented = listShown;
    } else if (!list.empty() && norm.find('=') == std::string::npos && (list == "auxfiles" || items < model_.NVars)) {
      ++items;
      represented = listShown;
    } else {
      list.clear();
      const std::string key = KeyOf(line);
      represented = norm.find('=') != std::string::npos &&
                    (keys.count(key) > 0 || (StartsWith(key, "nvar") && keys.count("nvars")) ||
                     (StartsWith(key, "exe") && keys.count("execname")) ||
                     std::any_of(kFamilies.begin(), kFamilies.end(),
                                 [&](const std::string &f) { return key == f && hasFamily(f); }));
      if (StartsWith(key, "type") || StartsWith(key, "minmax")) represented = true;
    }
    if (represented) {
      const std::string key = KeyOf(line);
      stated_.insert(key);
      // A key without a variable number stands for every variable's row.
      for (const std::string &f : kFamilies)
        if (key == f) stated_.insert(f + "*");
      if (list != "" && norm == list) stated_.insert((list == "vars" ? std::string("var") : list.substr(0, list.size() - 1)) + "*");
      continue;
    }
    (KeyOf(line) == "base-model" ? early_ : late_).push_back(line);
  }
}

bool TModelEditorModel::Stated(const std::string &rowKey) const {
  const std::string key = KeyOf(rowKey);
  if (stated_.count(key)) return true;
  for (const std::string &f : kFamilies)
    if (StartsWith(key, f) && key.size() > f.size() && std::isdigit(static_cast<unsigned char>(key[f.size()])) &&
        stated_.count(f + "*"))
      return true;
  return StartsWith(key, "nvar") && stated_.count("nvars");
}

void TModelEditorModel::BuildPreview() {
  preview_ = {letter_, name_};
  // Where each variable's value cell lands, to re-address the formula when it moved.
  std::map<int, int> moved; // old row label -> new row label
  for (size_t i = 0; i < rows_.size(); ++i) {
    TModelParamRow &r = rows_[i];
    switch (r.Role) {
    case TRowRole::VarType: break;
    case TRowRole::VarsHeader: preview_.push_back("vars"); break;
    case TRowRole::ResultHeader: preview_.push_back("result"); break;
    case TRowRole::VarValue: {
      if (!IsModelNumber(r.Value)) r.Value = "0";
      preview_.push_back(r.Value);
      const int label = static_cast<int>(preview_.size()) - 1 - TDataTable::kFixedRows + 1;
      r.Key = letter_ + N(label);
      if (static_cast<size_t>(r.Var) < model_.VarCells.size() && model_.VarCells[r.Var].size() >= 2 &&
          model_.VarCells[r.Var][1] >= TDataTable::kFixedRows)
        moved[model_.VarCells[r.Var][1] - TDataTable::kFixedRows + 1] = label;
      break;
    }
    case TRowRole::Formula: {
      std::string f = r.Value;
      if (!moved.empty() && !letter_.empty()) {
        // Cell references of this column to a variable's old cell follow it to its new one.
        const std::regex ref("(^|[^A-Za-z0-9_$])(\\$?)(" + letter_ + ")(\\$?)([0-9]+)(?![0-9A-Za-z_(])", std::regex::icase);
        std::string out;
        auto it = std::sregex_iterator(f.begin(), f.end(), ref);
        size_t from = 0;
        for (; it != std::sregex_iterator(); ++it) {
          const std::smatch &m = *it;
          const int label = std::stoi(m[5].str().substr(0, 9));
          const auto to = moved.find(label);
          out.append(f, from, static_cast<size_t>(m.position(0)) - from);
          out += m[1].str() + m[2].str() + m[3].str() + m[4].str() + (to == moved.end() ? m[5].str() : N(to->second));
          from = static_cast<size_t>(m.position(0) + m.length(0));
        }
        out.append(f, from, std::string::npos);
        f = out;
      }
      r.Value = f;
      if (!f.empty()) preview_.push_back(f);
      break;
    }
    default:
      if (!r.Value.empty() && (!takesOver_ || i == 0 || r.Role == TRowRole::Constraint || Stated(r.Key)))
        preview_.push_back(r.Key + r.Value);
    }
    if (i == 0) preview_.insert(preview_.end(), early_.begin(), early_.end());
  }
  preview_.insert(preview_.end(), late_.begin(), late_.end());
}

void TModelEditorModel::ParsePreview(std::vector<std::string> &messages) {
  const int rows = static_cast<int>(preview_.size()) + 1;
  TMemoryModelGrid grid(1, rows, TDataTable::kFixedRows);
  for (int r = 0; r < static_cast<int>(preview_.size()); ++r) grid.SetCell(0, r, preview_[r]);
  Tinput_structure &m = model_;
  m.Terms.clear();
  m.Coefficients.clear();
  if (m.NVars > kMaxModelVars) m.NVars = 0;
  // The texts the rows show are reset, so that a value emptied in its row goes from the model.
  for (std::string *s : {&m.DataInText, &m.ResponseText, &m.ScriptFile, &m.ExcelFile, &m.ExeName, &m.InputFile,
                         &m.OutputFile, &m.FinishFile, &m.StatModel, &m.Formula, &m.ModelType, &m.ResultText})
    s->clear();
  m.RangeFactor = 0;
  m.ExternalVariance = 0;
  m.StatSize = 0;
  TModelParseContext ctx = Context();
  bool error = false;
  const TModelMessages out = ParseWindowModelColumn(ctx, 0, grid, error, m);
  messages.insert(messages.end(), out.Refusals.begin(), out.Refusals.end());
  messages.insert(messages.end(), out.Notices.begin(), out.Notices.end());
  const size_t size = static_cast<size_t>(std::max(0, m.NVars)) + 1;
  for (TDataVector *v : {&m.StatStdev, &m.StatPercentage, &m.StatMu3, &m.StatMu4, &m.StatMean}) v->resize(size, 0);
  m.StatDistribution.resize(size);
  if (m.ResRefs.size() < 101) m.ResRefs.resize(101);
}

int TModelEditorModel::ReferencedColumnByName(const std::string &name) const {
  if (name.empty()) return 0;
  for (int c = 1; c < table_.Odata.ColCount(); ++c)
    if (table_.Odata.Cell(c, TDataTable::kNameRow).find(name) != std::string::npos) return c;
  return 0;
}

int TModelEditorModel::ReferencedColumnByLetter(const std::string &statModel) const {
  if (statModel.size() <= 6) return 0;
  std::string letter = statModel.substr(6);
  letter = letter.substr(0, letter.find(')'));
  for (int c = 1; c < table_.Odata.ColCount(); ++c)
    if (table_.Odata.Cell(c, 0) == letter) return c;
  return 0;
}

void TModelEditorModel::ApplyReferencedModel(int col, bool statModelRow) {
  TTableModelGrid grid(table_);
  Tinput_structure work;
  TModelParseContext ctx = Context();
  bool error = false;
  ParseWindowModelColumn(ctx, col, grid, error, work);
  model_.NVars = work.NVars;
  model_.ExternalVariance = work.ExternalVariance;
  for (TModelParamRow &r : rows_)
    if (KeyOf(r.Key).find("externalvar") != std::string::npos) r.Value = ExactNumberText(work.ExternalVariance);
  if (statModelRow) {
    model_.StatModel = "MODEL(" + table_.Odata.Cell(col, 0) + ")";
    for (TModelParamRow &r : rows_)
      if (KeyOf(r.Key).find("stat-model") != std::string::npos) r.Value = model_.StatModel;
  }
  if (LowerCaseText(work.ModelType) == "regression") return;
  // Only a regression model has an analytical deviation.
  for (TModelParamRow &r : rows_)
    if (KeyOf(r.Key).find("stdevtype") != std::string::npos && LowerCaseText(r.Value) == "analytical") {
      r.Value = "taylor2";
      model_.StatStdevType = "taylor2";
    }
}

void TModelEditorModel::Commit(int row, const std::string &value, std::vector<std::string> &messages) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  TModelParamRow &r = rows_[row];
  const std::string key = KeyOf(r.Key);
  r.Value = value;
  stated_.insert(key);
  if (r.Role == TRowRole::Formula) {
    if (!value.empty() && value[0] != '=') r.Value = "=" + value;
  } else if (StartsWith(key, "minmax")) {
    r.Value = value.find("-1") != std::string::npos ? "-1" : "1";
  } else if (key.find("coded") != std::string::npos) {
    r.Value = value.substr(0, value.empty() ? 0 : 1);
  } else if (key.find("stat-distribution") != std::string::npos) {
    const std::string v = LowerCaseText(TrimText(value));
    r.Value = v == "нормално" || v == "normal" ? "normal" : "uniform";
  } else if (r.Role == TRowRole::VarType) {
    const int i = r.Var;
    const std::string dvarKey = "dvar" + N(i);
    auto levels = std::find_if(rows_.begin(), rows_.end(), [&](const TModelParamRow &x) { return KeyOf(x.Key) == dvarKey; });
    if (value.find("дискрет") == std::string::npos) {
      if (levels != rows_.end()) levels->Value.clear();
    } else if (levels == rows_.end()) {
      // A continuous variable turned discrete takes its two bounds as its levels.
      const std::string text = "[" + ExactNumberText(ValueOrMissing(model_.LVars, i)) + ";" + ExactNumberText(ValueOrMissing(model_.UVars, i)) + "]";
      rows_.insert(rows_.begin() + row + 1,
                   {"Дискретни стойности " + N(i), dvarKey + " = ", text, TRowRole::Normal, i, false});
    }
  } else if (key == "scriptfile") {
    r.Value = FindFileInDirList(path_ + ";" + QDir::currentPath().toStdString(), TrimText(value));
  } else if (key.find("stat-model") != std::string::npos) {
    if (const int col = ReferencedColumnByName(TrimText(value)); col > 0) ApplyReferencedModel(col, true);
  } else if (key.find("stat-stdevtype") != std::string::npos) {
    model_.StatStdevType = value;
    if (const int col = ReferencedColumnByLetter(model_.StatModel); col > 0) ApplyReferencedModel(col, false);
  }
  BuildPreview();
  ParsePreview(messages);
  UpdateRows();
  BuildPreview();
}

TParamEditor TModelEditorModel::EditorOf(int row, std::vector<std::string> &choices) const {
  choices.clear();
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return TParamEditor::Text;
  if (rows_[row].Role == TRowRole::VarValue) return TParamEditor::Float;
  const std::string key = LowerCaseText(TrimText(rows_[row].Key));
  TParamEditor editor = TParamEditor::Text;
  auto list = [&](std::vector<std::string> items) {
    editor = TParamEditor::List;
    choices = std::move(items);
  };
  if (key.find("type") != std::string::npos) list(kKinds);
  if (key.find("vartype") != std::string::npos) list({"дискретна", "непрекъсната"});
  if (key.find("minmax") != std::string::npos) list({"-1:минимум", "1:максимум"});
  if (key.find("coded") != std::string::npos) list({"1:кодирани", "2:натурални"});
  if (key.find("stat-stdevtype") != std::string::npos) list({"taylor2", "taylor1", "analytical", "simulation"});
  if (key.find("stat-distribution") != std::string::npos) list({"нормално", "равномерно"});
  if (key.find("stat-model") != std::string::npos) {
    std::vector<std::string> names;
    TTableModelGrid grid(table_);
    for (int c = 1; c < table_.Odata.ColCount(); ++c) {
      if (c == column_ || GetDescriptorField(table_.Descriptor(c), 2) != "m") continue;
      Tinput_structure work;
      TModelParseContext ctx = Context();
      bool error = false;
      ParseWindowModelColumn(ctx, c, grid, error, work);
      if (!Within(LowerCaseText(work.ModelType), kStatKinds)) names.push_back(table_.Odata.Cell(c, TDataTable::kNameRow));
    }
    list(names);
  }
  if (key.find("nvars") != std::string::npos) editor = TParamEditor::Integer;
  for (const char *f : {"lvar", "uvar", "krig_theta", "krig_p", "krig_lambda"})
    if (key.find(f) != std::string::npos) editor = TParamEditor::Float;
  if (StartsWith(key, "b")) editor = TParamEditor::Float;
  return editor;
}

std::string TModelEditorModel::ColumnName() const {
  const std::string name = TrimText(model_.ModelName);
  if (!name.empty() && !IsDefaultColumnName(name)) return name;
  for (int n = 1;; ++n) {
    const std::string candidate = "model" + N(n);
    bool taken = false;
    for (int c = 1; c < table_.Odata.ColCount() && !taken; ++c)
      taken = c != column_ && LowerCaseText(table_.Odata.Cell(c, TDataTable::kNameRow)) == candidate;
    if (!taken) return candidate;
  }
}

} // namespace ox
