#include "modelparser.h"

#include "Cp1251.h"
#include "SysUtils.h"
#include "modelterms.h"
#include "outil.h"
#include "scripthead.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

namespace {

const std::string kMsgUnknownNVars = "Неизвестен брой променливи (nvars=?)";
const std::string kMsgBadParam = "Некоректно зададен параметър ";
const std::string kMsgRbfUnits =
    "Единиците на разстоянията rbf_units могат да бъдат range (ширината rbf_sigma в единици на обхвата "
    "на всяка входна променлива, както и без този ред) или data (в единиците на данните), а не ";
const std::string kMsgBadDiscrete = "Неправилно зададена дискретна променлива";
const std::string kMsgRange = "Входните данни трябва да са зададени като интервал - например A1:C10";
const std::string kMsgDiscreteRange =
    kMsgRange + "\n\r" + "или като последователност - например 1;1.2;1.5;1.6;2";
const std::string kMsgVertexRange =
    "Върховете (vertices) трябва да са зададени като интервал - например A1:C10";
const std::string kMsgDataInCols = "Броят на колоните във входните данни трябва да отговаря на "
                                   "броя на променливи (NCol(datain) = nvars)";
const std::string kMsgResponseCols =
    "Стойностите на функцията трябва да са разположени в една колона (NCol(response) = 1)";
const std::string kMsgUnknownKind = "Непознат тип модел ( type = ?)";
const std::string kMsgNotInstalled = " не е инсталиран на този компютър.";
const std::string kMsgNotFound = " не е намерен";
const std::string kMsgRecursiveStat =
    "Рекурсивен модел. Моля използвайте друг модел в полето stat-model";
const std::string kMsgRecursiveBase =
    "Рекурсивен модел. Моля използвайте друг модел в полето base-model";
const std::string kMsgStatOfStat = "Моделът дефиниран в полето stat-model, не може да е статистически";
const std::string kMsgResponseFirst =
    "Входните данни datain трябва да са зададени преди стойностите на функцията - reponse";
const std::string kMsgResponseRows = "Броя на стойностите на функцията response трябва да е равен "
                                     "на броя редове във входните данни (datain)";
const std::string kMsgVertexValues =
    "Зададените координати (vertices) съдържат невалидни стойности или празни полета";
const std::string kKindListText =
    "regression, spreadsheet, excel, kohonen, kriging, kriging_mse, kriging_ei, rbf_linear, "
    "rbf_cubic, rbf_thinplate, rbf_gaussian, rbf_multiquadratic, rbf_invmultiquadratic, stdev, "
    "variance, mean, script, intvar";

bool StartsWith(const std::string &s, const char *prefix) {
  return s.rfind(prefix, 0) == 0;
}
bool Contains(const std::string &s, const char *part) { return s.find(part) != std::string::npos; }

std::string IntText(long long v) { return vcl::IntToStr(v); }

// The kind of a "type" value: lowered and cut before "_ei" and before "_mse".
std::string KindOf(const std::string &type) {
  std::string k = LowerCaseText(type);
  size_t p = k.find("_ei");
  if (p != std::string::npos) k.erase(p);
  p = k.find("_mse");
  if (p != std::string::npos) k.erase(p);
  return k;
}

// Whether a kind (as KindOf gives it) is one a model may have.
bool AcceptedKind(const std::string &kind) {
  const auto &kinds = AcceptedModelKinds();
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A line of model text as a parse reads it from its cell: the value the cell shows (a formula's
// computed value), trimmed for an "excelfile" line, every blank removed from any other. False at
// the end of the text: a cell whose stored text, blanks removed, is empty.
bool ModelTextLine(const IModelGrid &grid, int column, int row, std::string &raw, std::string &line) {
  raw = StripSpaces(grid.CellText(column, row));
  if (raw.empty()) return false;
  line = grid.CellValueText(column, row);
  if (StartsWith(LowerCaseText(line), "excelfile"))
    line = TrimText(line);
  else
    line = StripSpaces(line);
  return true;
}

// A line (as ModelTextLine reads it) that the parse takes for the model's kind: it begins with
// "type" (any case) and is no constraint (it holds neither "<" nor ">", which make any line one).
bool KindLine(const std::string &line) {
  return line.find('<') == std::string::npos && line.find('>') == std::string::npos &&
         StartsWith(LowerCaseText(line.substr(0, 4)), "type");
}

bool IsStatisticalKind(const std::string &lowerKind) {
  return std::string("variance stdev mean").find(lowerKind) != std::string::npos;
}

// A cell reference in the grid's notation ("B12": column letters, data row from 1).
bool ParseCellRef(const std::string &ref, int fixedRows, int &col, int &row) {
  size_t i = 0;
  long c = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
    if (i >= 3) return false;
    c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  long r = 0;
  size_t digits = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9' || ++digits > 9) return false;
    r = r * 10 + (ref[i] - '0');
  }
  if (r < 1) return false;
  col = static_cast<int>(c);
  row = static_cast<int>(r) + fixedRows - 1;
  return true;
}

struct CellBlock {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  int Cols() const { return col2 - col1 + 1; }
  int Rows() const { return row2 - row1 + 1; }
};

// A range "A1:C10" (corners in either order).
bool ParseRange(const std::string &text, int fixedRows, CellBlock &b) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  int c1, r1, c2, r2;
  if (!ParseCellRef(text.substr(0, colon), fixedRows, c1, r1) ||
      !ParseCellRef(text.substr(colon + 1), fixedRows, c2, r2))
    return false;
  b.col1 = std::min(c1, c2);
  b.col2 = std::max(c1, c2);
  b.row1 = std::min(r1, r2);
  b.row2 = std::max(r1, r2);
  return true;
}

bool InsideGrid(const CellBlock &b, const IModelGrid &grid) {
  return b.col1 >= 1 && b.col2 < grid.ColCount() && b.row1 >= grid.FixedRows() &&
         b.row2 < grid.RowCount();
}

std::string CurrentFolder() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

// A file named in model text, looked up in the model's folder and along "Path" (the current
// folder first and last when the context names no folder).
std::string LookUpModelFile(const TModelParseContext &ctx, const std::string &name) {
  std::string path = ctx.PathSetting ? TrimText(ctx.PathSetting()) : std::string();
  if (ctx.Folder.empty() || name.empty() || std::filesystem::path(name).is_absolute()) {
    std::string dirs = path.empty() ? CurrentFolder() : path + ";" + CurrentFolder();
    return FindFileInDirList(dirs, name);
  }
  const std::string own = ctx.Folder + "/" + name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(own, ec)) return own;
  // Not found: the name in the model's folder, never a file the current folder happens to hold.
  const std::string listed = FindFileInFolderList(path, name);
  return listed == name ? own : listed;
}

bool IsRegularFile(const std::string &path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The lines of a script file, read as the script editor reads it: UTF-8 after a byte-order mark
// or when the bytes are well-formed UTF-8 with a multi-byte character (a file of another
// editor), else code page 1251.
bool ReadTextLines(const std::string &path, TStringsVector &lines) {
  lines.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text = vcl::TextFileToUtf8(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return true;
}

bool SameLanguage(const std::string &a, const std::string &b) {
  return LowerCaseText(TrimText(a)) == LowerCaseText(TrimText(b));
}

// Switches the script host to language; false when it cannot.
bool SwitchScriptLanguage(TModelParseContext &ctx, const std::string &language) {
  if (SameLanguage(language, ctx.ScriptLanguage)) return true;
  if (ctx.SetScriptLanguage && !ctx.SetScriptLanguage(language)) return false;
  ctx.ScriptLanguage = language;
  return true;
}

// Effective bounds of a variable after the defaults of the completion (discrete levels first).
void DefaultBounds(double v, const TDataVector *levels, double &l, double &u) {
  if (levels && !levels->empty()) {
    u = *std::max_element(levels->begin(), levels->end());
    l = *std::min_element(levels->begin(), levels->end());
    v = l;
  }
  if (IsMissing(u)) u = IsMissing(l) ? (IsMissing(v) ? 1.0 : v + 1.0) : l + 2.0;
  if (IsMissing(l)) l = IsMissing(v) ? u - 2.0 : v - 1.0;
  if (!(u > l)) u = l + 1.0;
}

class ModelColumnParser {
public:
  ModelColumnParser(TModelParseContext &ctx, const IModelGrid &grid, TModelMessages &messages)
      : ctx_(ctx), grid_(grid), msg_(messages) {}

  // Parses one column into m; false when refused.
  bool Parse(int column, Tinput_structure &m);
  // CheckModel's checks; false when any failed.
  bool Check(const Tinput_structure &m);

private:
  struct State {
    int column = 0;
    int row = 0;
    bool refused = false;
    bool vars = false, lvars = false, uvars = false, varnames = false, auxfiles = false,
         resultNext = false;
    int nVars = 0, nL = 0, nU = 0, nNames = 0;
    TDataMatrix vertex;
    bool noiseGiven = false, statModelGiven = false;
    bool rbfRangeUnits = true;  // "rbf_units": false for "data" (distances in the data's own units)
    // The column's own "dbfile" and the first one a referenced column gave.
    std::string ownDbFile, referencedDbFile;
    void ListsOff() { vars = lvars = uvars = varnames = auxfiles = resultNext = false; }
  };

  // A notice when a second "dbfile" of one model names another file than the one in use.
  void DifferentDatabases(const std::string &used, const std::string &other) {
    if (TrimText(other) != TrimText(used))
      msg_.Notices.push_back(DifferentDatabasesNotice(used, other));
  }

  bool Refuse(State &st, const std::string &text) {
    if (!text.empty()) msg_.Refusals.push_back(text);
    st.refused = true;
    return false;
  }

  static void ClearModelArrays(Tinput_structure &m);
  static void SizeModelArrays(Tinput_structure &m);

  void HandleLine(State &st, Tinput_structure &m, const std::string &line, const std::string &raw);
  bool SetVariableValues(State &st, Tinput_structure &m, size_t keyEnd, const std::string &line,
                         TDataVector &vec);
  bool SetVariableTexts(State &st, Tinput_structure &m, size_t keyEnd, const std::string &line,
                        TStringsVector &list, bool isVarName);
  bool DiscreteLine(State &st, Tinput_structure &m, const std::string &line);
  bool MixVarsLine(State &st, Tinput_structure &m, const std::string &line);
  bool RangeLine(State &st, Tinput_structure &m, const std::string &lower, const std::string &line);
  bool ScriptFileLine(State &st, Tinput_structure &m, const std::string &line);
  bool ReferencedModel(State &st, Tinput_structure &m, const std::string &line, bool stat);
  bool CoefficientLine(State &st, Tinput_structure &m, const std::string &line);
  // Reads a range's cells into out; a cell that holds no number refuses the parse with a
  // message naming the cell and the range (what: "входните данни (datain)" and the like).
  bool ReadBlock(State &st, const CellBlock &b, bool responseRule, const char *what, TDataMatrix &out,
                 bool &anyMissing);
  bool Complete(State &st, Tinput_structure &m);

  TModelParseContext &ctx_;
  const IModelGrid &grid_;
  TModelMessages &msg_;
  std::vector<int> active_;  // columns being parsed, outermost first
  int nested_ = 0;
};

void ModelColumnParser::ClearModelArrays(Tinput_structure &m) {
  for (TDataVector *v : {&m.Vars, &m.LVars, &m.UVars, &m.MeanVars, &m.StdevVars, &m.MinVars,
                         &m.MaxVars, &m.KrigTheta, &m.KrigP, &m.MixtureFlags, &m.StatMu3,
                         &m.StatMu4, &m.StatMean, &m.StatStdev, &m.StatPercentage})
    v->clear();
  m.VarNames.clear();
  m.VarRefs.clear();
  m.ResRefs.clear();
  m.DiscreteLevels.clear();
  m.VarCells.clear();
  m.StatDistribution.clear();
}

void ModelColumnParser::SizeModelArrays(Tinput_structure &m) {
  if (m.NVars <= 0) return;
  size_t n = static_cast<size_t>(m.NVars) + 1;
  auto grow = [n](TDataVector &v, double fill) {
    if (v.size() < n) v.resize(n, fill);
  };
  for (TDataVector *v : {&m.Vars, &m.LVars, &m.UVars, &m.MeanVars, &m.StdevVars, &m.MinVars,
                         &m.MaxVars, &m.KrigTheta, &m.KrigP, &m.MixtureFlags})
    grow(*v, MissingValue);
  for (TDataVector *v : {&m.StatMu3, &m.StatMu4, &m.StatMean, &m.StatStdev, &m.StatPercentage})
    grow(*v, 0.0);
  for (TStringsVector *s : {&m.VarNames, &m.VarRefs, &m.StatDistribution})
    if (s->size() < n) s->resize(n);
  // The result references have 101 entries whatever the count, and one per variable beyond that.
  if (m.ResRefs.size() < std::max<size_t>(101, n)) m.ResRefs.resize(std::max<size_t>(101, n));
  if (m.DiscreteLevels.size() < n - 1) m.DiscreteLevels.resize(n - 1);
  if (m.VarCells.size() < n) m.VarCells.resize(n, TMaskVector(2, 0));
}

bool ModelColumnParser::Parse(int column, Tinput_structure &m) {
  active_.push_back(column);
  State st;
  st.column = column;
  // 1. Start.
  ClearModelArrays(m);
  if (m.NVars > kMaxModelVars) m.NVars = 0;
  if (m.NVars > 0)
    SizeModelArrays(m);
  else
    m.NVars = -1;
  m.KrigLambda = m.RbfLambda = m.RbfSigma = m.Mixture = MissingValue;
  m.RbfRangeUnits = true;
  m.RbfPrepared.reset();
  m.SettingLines.clear();
  m.ExcelSheet = "Sheet1";
  m.StatStdevType.clear();
  m.Minimise = true;
  m.Constraints.reset();
  m.ColumnLetter = grid_.ColumnLetter(column);
  m.HeaderName = m.ModelName = grid_.CellText(column, grid_.FixedRows() - 1);
  m.Terms.clear();
  m.Coded = "2";
  m.DbFile.clear();
  if (active_.size() == 1) ctx_.DbFile.clear();

  // 2. Reading.
  for (int r = grid_.FixedRows(); r < grid_.RowCount() && !st.refused; ++r) {
    std::string raw, line;
    if (!ModelTextLine(grid_, column, r, raw, line)) break;
    st.row = r;
    HandleLine(st, m, line, raw);
  }
  bool ok = !st.refused && Complete(st, m);
  active_.pop_back();
  if (active_.empty()) ctx_.DbFile = m.DbFile;
  return ok;
}

void ModelColumnParser::HandleLine(State &st, Tinput_structure &m, const std::string &line,
                                   const std::string &raw) {
  const std::string lower = LowerCaseText(line);
  auto key = [&](const char *k) { return StartsWith(lower, k); };
  const std::string value = ValueAfterEquals(line);
  auto number = [&] { return ModelTextToFloat(value); };

  // 1. Constraints.
  if (line.find('<') != std::string::npos || line.find('>') != std::string::npos) {
    if (!m.Constraints) m.Constraints.emplace();
    m.Constraints->push_back(line);
    st.ListsOff();
    return;
  }
  // 2. Formula cells: the line is the value computed for them.
  if (!raw.empty() && raw[0] == '=') {
    m.Formula = raw;
    if (!st.resultNext) st.ListsOff();
  }
  // 3. Plain keys.
  if (key("minmax")) {
    st.ListsOff();
    std::string v = TrimText(value);
    if (Contains(v, "-1") || Contains(v, "min"))
      m.Minimise = true;
    else if (v == "1" || Contains(v, "max"))
      m.Minimise = false;
    return;
  }
  if (key("mixture")) { st.ListsOff(); m.Mixture = number(); return; }
  if (key("exe")) { st.ListsOff(); m.ExeName = value; return; }
  if (key("homedir")) { st.ListsOff(); m.HomeDir = value; return; }
  if (key("remotedir")) { st.ListsOff(); m.RemoteDir = value; return; }
  if (key("excelfile")) {
    st.ListsOff();
    m.ExcelFile = LookUpModelFile(ctx_, TrimText(value));
    return;
  }
  if (key("excelsheet")) { st.ListsOff(); m.ExcelSheet = value; return; }
  if (key("dbfile")) {
    st.ListsOff();
    if (!st.referencedDbFile.empty()) DifferentDatabases(value, st.referencedDbFile);
    st.ownDbFile = m.DbFile = value;
    return;
  }
  if (key("inputfile")) { st.ListsOff(); m.InputFile = value; return; }
  if (key("outputfile")) { st.ListsOff(); m.OutputFile = value; return; }
  if (key("finishfile")) { st.ListsOff(); m.FinishFile = value; return; }
  if (key("smooth") || key("neighbours") || key("rbf_sigma") || key("rbf_lambda") || key("rbf_units") || key("type"))
    m.SettingLines += line + '\n';
  if (key("smooth")) { st.ListsOff(); m.Smooth = number(); return; }
  if (key("rbf_sigma")) { st.ListsOff(); m.RbfSigma = number(); return; }
  if (key("rbf_lambda")) { st.ListsOff(); m.RbfLambda = number(); return; }
  if (key("rbf_units")) {
    st.ListsOff();
    const std::string units = LowerCaseText(TrimText(value));
    if (units == "range" || units == "data")
      st.rbfRangeUnits = units == "range";
    else
      Refuse(st, kMsgRbfUnits + TrimText(value));
    return;
  }
  if (key("neighbours")) { st.ListsOff(); m.Neighbours = RoundToInt(number()); return; }
  // 4. Data ranges, once the variable count is known.
  if (m.NVars > 0 && (key("vertices") || key("datain") || key("response"))) {
    st.ListsOff();
    RangeLine(st, m, lower, line);
    return;
  }
  // 5. Result.
  if (key("result")) {
    st.ListsOff();
    if (line.find('=') != std::string::npos)
      m.ResultText = value;
    else
      st.resultNext = true;
    return;
  }
  // 6. Model kind (the constraints of step 1 excepted, every line that begins "type" is it).
  if (KindLine(line)) {
    st.ListsOff();
    m.ModelType = value;
    if (!AcceptedKind(KindOf(value))) Refuse(st, kMsgUnknownKind);
    return;
  }
  // 7. Script file.
  if (key("scriptfile")) {
    st.ListsOff();
    ScriptFileLine(st, m, line);
    return;
  }
  // 8.
  if (key("coded")) { st.ListsOff(); m.Coded = value; return; }
  if (key("rangefactor")) { st.ListsOff(); m.RangeFactor = number(); return; }
  if (key("externalvariance")) { st.ListsOff(); m.ExternalVariance = number(); return; }
  // 9. Statistical keys.
  if (key("stat-stdev") && !Contains(lower, "type")) {
    st.ListsOff();
    if (SetVariableValues(st, m, 10, line, m.StatStdev)) st.noiseGiven = true;
    return;
  }
  if (key("stat-mu3")) { st.ListsOff(); SetVariableValues(st, m, 8, line, m.StatMu3); return; }
  if (key("stat-mu4")) { st.ListsOff(); SetVariableValues(st, m, 8, line, m.StatMu4); return; }
  if (key("stat-mean")) { st.ListsOff(); SetVariableValues(st, m, 9, line, m.StatMean); return; }
  if (key("stat-size")) { st.ListsOff(); m.StatSize = RoundToInt(number()); return; }
  if (Contains(lower, "stat-doe")) { st.ListsOff(); m.StatDoe = value; return; }
  if (Contains(lower, "stat-stdevtype")) { st.ListsOff(); m.StatStdevType = value; return; }
  if (key("base-model")) { st.ListsOff(); ReferencedModel(st, m, line, false); return; }
  if (key("stat-model")) { st.ListsOff(); ReferencedModel(st, m, line, true); return; }
  if (size_t p = lower.find("stat-percentage"); p != std::string::npos) {
    st.ListsOff();
    if (SetVariableValues(st, m, p + 15, line, m.StatPercentage)) st.noiseGiven = true;
    return;
  }
  if (size_t p = lower.find("stat-distribution"); p != std::string::npos) {
    st.ListsOff();
    SetVariableTexts(st, m, p + 17, line, m.StatDistribution, false);
    return;
  }
  // 10. Variable count.
  if (key("nvar")) {
    st.ListsOff();
    double n = number();
    if (!IsMissing(n) && std::nearbyint(n) > kMaxModelVars) {
      Refuse(st, kMsgBadParam + line);
      return;
    }
    int32_t k = RoundToInt(n);
    m.NVars = (k == MissingInt || k < -1) ? -1 : k;
    ClearModelArrays(m);
    SizeModelArrays(m);
    return;
  }
  // 11. Lists.
  for (auto [name, flag, counter] :
       {std::tuple{"vars", &st.vars, &st.nVars}, std::tuple{"lvars", &st.lvars, &st.nL},
        std::tuple{"uvars", &st.uvars, &st.nU}, std::tuple{"varnames", &st.varnames, &st.nNames},
        std::tuple{"auxfiles", &st.auxfiles, static_cast<int *>(nullptr)}}) {
    if (lower == name) {
      st.ListsOff();
      *flag = true;
      if (counter) *counter = 0;
      return;
    }
    if (StartsWith(lower, (std::string(name) + "=").c_str())) {
      st.ListsOff();
      return;
    }
  }
  // 12. List items.
  if (st.auxfiles) {
    m.AuxFiles.push_back(line);
    return;
  }
  if (st.resultNext) {
    m.ResultCell = {st.column, st.row};
    st.resultNext = false;
    return;
  }
  auto listTarget = [&](bool on, int count) { return on && (m.NVars <= 0 || count < m.NVars); };
  if (listTarget(st.vars, st.nVars) || listTarget(st.uvars, st.nU) ||
      listTarget(st.lvars, st.nL) || listTarget(st.varnames, st.nNames)) {
    if (m.NVars <= 0) {
      msg_.Notices.push_back(kMsgUnknownNVars);
      return;
    }
    if (st.vars && st.nVars < m.NVars) {
      if (IsModelNumber(line)) {
        size_t i = static_cast<size_t>(++st.nVars);
        m.Vars[i] = ModelTextToFloat(line);
        m.VarCells[i] = {st.column, st.row};
      }
    } else if (st.uvars && st.nU < m.NVars) {
      if (IsModelNumber(line)) m.UVars[static_cast<size_t>(++st.nU)] = ModelTextToFloat(line);
    } else if (st.lvars && st.nL < m.NVars) {
      if (IsModelNumber(line)) m.LVars[static_cast<size_t>(++st.nL)] = ModelTextToFloat(line);
    } else if (st.varnames && st.nNames < m.NVars) {
      m.VarNames[static_cast<size_t>(++st.nNames)] = line;
    }
    return;
  }
  // 13. Per-variable keys.
  if (key("varname")) { SetVariableTexts(st, m, 7, line, m.VarNames, true); return; }
  if (key("varref")) { SetVariableTexts(st, m, 6, line, m.VarRefs, false); return; }
  if (key("resref")) { SetVariableTexts(st, m, 6, line, m.ResRefs, false); return; }
  for (auto [name, vec] : {std::pair{"var", &m.Vars}, std::pair{"lvar", &m.LVars},
                           std::pair{"uvar", &m.UVars}, std::pair{"meanvar", &m.MeanVars},
                           std::pair{"stdevvar", &m.StdevVars}, std::pair{"maxvar", &m.MaxVars},
                           std::pair{"minvar", &m.MinVars}, std::pair{"krig_theta", &m.KrigTheta},
                           std::pair{"krig_p", &m.KrigP}})
    if (key(name)) {
      SetVariableValues(st, m, std::string(name).size(), line, *vec);
      return;
    }
  if (key("krig_lambda")) {
    st.ListsOff();
    m.KrigLambda = number();
    return;
  }
  if (key("mixvar")) { MixVarsLine(st, m, line); return; }
  if (key("dvar") && !Contains(lower, "dvars")) { DiscreteLine(st, m, line); return; }
  // 14. Coefficient lines; anything else is ignored.
  if (!line.empty() && line[0] == 'b') CoefficientLine(st, m, line);
}

bool ModelColumnParser::SetVariableValues(State &st, Tinput_structure &m, size_t keyEnd,
                                          const std::string &line, TDataVector &vec) {
  if (m.NVars <= 0) return Refuse(st, kMsgUnknownNVars);
  size_t eq = line.find('=');
  if (eq == std::string::npos) return Refuse(st, kMsgBadParam + line);
  std::string numText = keyEnd <= eq ? line.substr(keyEnd, eq - keyEnd) : std::string("?");
  double value = ModelTextToFloat(line.substr(eq + 1));
  if (numText.empty()) {
    if (vec.size() < static_cast<size_t>(m.NVars) + 1)
      vec.resize(static_cast<size_t>(m.NVars) + 1, MissingValue);
    for (int i = 1; i <= m.NVars; ++i) vec[static_cast<size_t>(i)] = value;
    return true;
  }
  if (!IsModelNumber(numText)) return true;
  int32_t n = RoundToInt(ModelTextToFloat(numText));
  if (n < 0 || n > kMaxModelVars) return Refuse(st, kMsgBadParam + line);
  if (vec.size() <= static_cast<size_t>(n)) vec.resize(static_cast<size_t>(n) + 1, MissingValue);
  vec[static_cast<size_t>(n)] = value;
  return true;
}

bool ModelColumnParser::SetVariableTexts(State &st, Tinput_structure &m, size_t keyEnd,
                                         const std::string &line, TStringsVector &list,
                                         bool isVarName) {
  if (m.NVars <= 0 || list.empty()) return Refuse(st, kMsgUnknownNVars);
  size_t eq = line.find('=');
  if (eq == std::string::npos) return Refuse(st, kMsgBadParam + line);
  std::string numText = keyEnd <= eq ? line.substr(keyEnd, eq - keyEnd) : std::string("?");
  std::string value = line.substr(eq + 1);
  if (numText.empty()) {
    for (int i = 1; i <= m.NVars && static_cast<size_t>(i) < list.size(); ++i)
      list[static_cast<size_t>(i)] = isVarName ? value + IntText(i) : value;
    return true;
  }
  if (!IsModelNumber(numText)) return true;
  int32_t n = RoundToInt(ModelTextToFloat(numText));
  if (n < 0) return Refuse(st, kMsgBadParam + line);
  if (n > m.NVars || static_cast<size_t>(n) >= list.size()) return true;
  list[static_cast<size_t>(n)] = value;
  return true;
}

bool ModelColumnParser::MixVarsLine(State &st, Tinput_structure &m, const std::string &line) {
  if (m.NVars <= 0) return Refuse(st, kMsgUnknownNVars);
  TDataVector numbers;
  ParseNumberList(line, numbers);
  if (numbers.size() > static_cast<size_t>(m.NVars)) numbers.resize(static_cast<size_t>(m.NVars));
  for (double k : numbers) {
    if (IsMissing(k)) continue;
    double t = std::trunc(k);
    if (t < 1 || t > m.NVars) return Refuse(st, kMsgBadParam + line);
    m.MixtureFlags[static_cast<size_t>(t)] = 1;
  }
  return true;
}

bool ModelColumnParser::ReadBlock(State &st, const CellBlock &b, bool responseRule, const char *what,
                                  TDataMatrix &out, bool &anyMissing) {
  out.clear();
  anyMissing = false;
  out.reserve(static_cast<size_t>(b.Rows()));
  for (int r = b.row1; r <= b.row2; ++r) {
    TDataVector row;
    row.reserve(static_cast<size_t>(b.Cols()));
    for (int c = b.col1; c <= b.col2; ++c) {
      std::string stored = TrimText(grid_.CellText(c, r));
      double v = MissingValue;
      if (!(stored.empty() || stored == "*")) {
        std::string shown = TrimText(grid_.CellValueText(c, r));
        if (responseRule && stored[0] == '=' && (shown.empty() || shown == "*")) {
          v = MissingValue;
        } else {
          if (!TryModelTextToFloat(shown, v))
            return Refuse(st, "Клетка " + ColumnLetterOf(c) + IntText(r - grid_.FixedRows() + 1) + " от " + what +
                                  " съдържа \"" + shown + "\", което не е число");
        }
      }
      if (IsMissing(v)) anyMissing = true;
      row.push_back(v);
    }
    out.push_back(std::move(row));
  }
  return true;
}

bool ModelColumnParser::RangeLine(State &st, Tinput_structure &m, const std::string &lower,
                                  const std::string &line) {
  const bool vertices = StartsWith(lower, "vertices");
  const bool response = StartsWith(lower, "response");
  const std::string value = ValueAfterEquals(line);
  const std::string &badRange = vertices ? kMsgVertexRange : kMsgRange;
  if (value.find(':') == std::string::npos ||
      (response && (value.find(',') != std::string::npos || value.find(';') != std::string::npos)))
    return Refuse(st, badRange);
  CellBlock b;
  if (!ParseRange(value, grid_.FixedRows(), b)) return Refuse(st, badRange);
  if (!vertices && !response) {
    m.DataInText = value;
    if (b.Cols() != m.NVars) return Refuse(st, kMsgDataInCols);
  } else if (response) {
    m.ResponseText = value;
    if (b.Cols() != 1) return Refuse(st, kMsgResponseCols);
  }
  if (!ctx_.LoadModelData) return true;
  if (!InsideGrid(b, grid_)) return Refuse(st, badRange);
  bool anyMissing = false;
  if (response) {
    if (!m.DataIn) return Refuse(st, kMsgResponseFirst);
    if (static_cast<size_t>(b.Rows()) != m.DataIn->size()) return Refuse(st, kMsgResponseRows);
    TDataMatrix data;
    if (!ReadBlock(st, b, true, "стойностите на функцията (response)", data, anyMissing)) return false;
    m.Response = std::move(data);
  } else if (vertices) {
    st.vertex.clear();
    if (!ReadBlock(st, b, false, "координатите (vertices)", st.vertex, anyMissing)) return false;
    if (anyMissing) {
      st.vertex.clear();
      return Refuse(st, kMsgVertexValues);
    }
  } else {
    TDataMatrix data;
    if (!ReadBlock(st, b, false, "входните данни (datain)", data, anyMissing)) return false;
    m.DataIn = std::move(data);
  }
  return true;
}

bool ModelColumnParser::DiscreteLine(State &st, Tinput_structure &m, const std::string &line) {
  if (m.NVars <= 0 || m.DiscreteLevels.empty()) return Refuse(st, kMsgUnknownNVars);
  size_t eq = line.find('=');
  std::string numText = line.substr(4, eq == std::string::npos ? std::string::npos : eq - 4);
  if (!numText.empty() && !IsModelNumber(numText)) return true;
  std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
  if (value.find(':') == std::string::npos) {
    // A number list.
    if (eq == std::string::npos) return Refuse(st, kMsgBadParam + line);
    if (numText.empty()) return Refuse(st, kMsgBadDiscrete);
    int32_t n = RoundToInt(ModelTextToFloat(numText));
    if (n < 1) return Refuse(st, kMsgBadDiscrete);
    if (n > m.NVars) return true;
    TDataVector levels;
    ParseNumberList(line, levels);
    m.DiscreteLevels[static_cast<size_t>(n - 1)] = std::move(levels);
    return true;
  }
  // A range: the numbers of its first column.
  int32_t n = numText.empty() ? 0 : RoundToInt(ModelTextToFloat(numText));
  if (n < 1 || n > m.NVars) return Refuse(st, kMsgBadDiscrete);
  CellBlock b;
  if (!ParseRange(value, grid_.FixedRows(), b) || !InsideGrid(b, grid_))
    return Refuse(st, kMsgDiscreteRange);
  TDataVector levels;
  for (int r = b.row1; r <= b.row2; ++r) {
    double v = ModelTextToFloat(TrimText(grid_.CellValueText(b.col1, r)));
    if (IsMissing(v)) return Refuse(st, kMsgDiscreteRange);
    levels.push_back(v);
  }
  m.DiscreteLevels[static_cast<size_t>(n - 1)] = std::move(levels);
  return true;
}

bool ModelColumnParser::ScriptFileLine(State &st, Tinput_structure &m, const std::string &line) {
  m.ScriptFile = LookUpModelFile(ctx_, ValueAfterEquals(line));
  m.ScriptLines.reset();
  if (!IsRegularFile(m.ScriptFile)) return Refuse(st, m.ScriptFile + kMsgNotFound);
  TStringsVector all;
  if (!ReadTextLines(m.ScriptFile, all)) return Refuse(st, m.ScriptFile + kMsgNotFound);
  // The language is declared in a comment line: read it before the comments go. A JScript file
  // is read as JScript (VBScript's comment lines are VBScript's alone).
  m.ScriptLanguage = ScriptLanguageOf(all);
  m.ScriptEntry = ScriptEntryFunction(all);
  m.ScriptLines = ScriptCodeLines(all, m.ScriptLanguage);
  if (!SwitchScriptLanguage(ctx_, m.ScriptLanguage))
    return Refuse(st, m.ScriptLanguage + kMsgNotInstalled);
  return true;
}

bool ModelColumnParser::ReferencedModel(State &st, Tinput_structure &m, const std::string &line,
                                        bool stat) {
  const std::string value = ValueAfterEquals(line);
  if (stat)
    m.StatModel = value;
  else
    m.BaseModel = value;
  if (grid_.ColCount() < 2) return true;
  const std::string savedType = m.ModelType, savedName = m.ModelName,
                    savedLetter = m.ColumnLetter, savedHeader = m.HeaderName,
                    savedStdevType = m.StatStdevType, savedDoe = m.StatDoe;
  const int32_t savedSize = m.StatSize;
  std::vector<int32_t> columns;
  ResolveModelReferences(grid_, line, columns);
  int target = columns.empty() ? 0 : columns[0];
  if (target < 1 || target >= grid_.ColCount()) return Refuse(st, kMsgBadParam + line);
  if (stat) {
    TStringsVector lines;
    ReadModelColumn(target, grid_, lines);
    for (const std::string &l : lines)
      if (l.find(m.StatModel) != std::string::npos) return Refuse(st, kMsgRecursiveStat);
  }
  // A column already being parsed would be parsed again without end.
  if (std::find(active_.begin(), active_.end(), target) != active_.end())
    return Refuse(st, stat ? kMsgRecursiveStat : kMsgRecursiveBase);
  if (++nested_ > kMaxNestedModels) return Refuse(st, kMsgBadParam + line);
  if (m.NVars > kMaxModelVars) m.NVars = 0;
  ctx_.LoadModelData = true;
  const bool parsed = Parse(target, m) && Check(m);
  // A model's own "dbfile" holds whatever the column it refers to names, before or after the
  // reference; without its own the first referenced column's that names one holds.
  const std::string referenced = m.DbFile;
  if (!st.ownDbFile.empty()) {
    if (!referenced.empty()) DifferentDatabases(st.ownDbFile, referenced);
    m.DbFile = st.ownDbFile;
  } else if (!st.referencedDbFile.empty()) {
    if (!referenced.empty()) DifferentDatabases(st.referencedDbFile, referenced);
    m.DbFile = st.referencedDbFile;
  } else {
    st.referencedDbFile = referenced;
  }
  if (!parsed) {
    st.refused = true;
    return false;
  }
  if (stat) {
    std::string kind = LowerCaseText(m.ModelType);
    if (kind == "variance" || kind == "stdev" || kind == "mean")
      return Refuse(st, kMsgStatOfStat);
    st.statModelGiven = true;
    m.StatModel = value;
    m.StatStdevType = savedStdevType;
    m.StatDoe = savedDoe;
    m.StatSize = savedSize;
    m.Terms.clear();
  }
  m.ModelType = savedType;
  m.ModelName = savedName;
  m.ColumnLetter = savedLetter;
  m.HeaderName = savedHeader;
  SizeModelArrays(m);
  return true;
}

bool ModelColumnParser::CoefficientLine(State &st, Tinput_structure &m, const std::string &line) {
  TMaskVector row;
  double coefficient = 0;
  int32_t maxVariable = 0;
  if (!ReadCoefficientLine(line, row, coefficient, maxVariable))
    return Refuse(st, kMsgBadParam + line);
  if (m.Terms.empty()) m.Terms.push_back(TMaskVector(kTermRowSize, 0));
  size_t r = m.Terms.size();
  m.Terms.push_back(std::move(row));
  m.Coefficients.resize(r + 1, 0.0);
  m.Coefficients[r] = coefficient;
  if (maxVariable > m.NVars) {
    m.NVars = maxVariable;
    SizeModelArrays(m);
  }
  return true;
}

bool ModelColumnParser::Complete(State &st, Tinput_structure &m) {
  m.ContinuousCount = 0;
  m.DiscreteCount = 0;
  if (m.NVars < 1) return Refuse(st, "");
  const size_t n = static_cast<size_t>(m.NVars);
  SizeModelArrays(m);
  auto mixtureCount = [&] {
    int c = 0;
    for (size_t i = 1; i <= n; ++i)
      if (m.MixtureFlags[i] == 1) ++c;
    return c;
  };
  int mix = mixtureCount();
  // Plot checks, for a data window preparing a plot.
  if (ctx_.PlotKind == "tributton" && mix < 3) {
    msg_.Notices.push_back("Ще се счита, че всичките променливи са линейно зависими. Зада "
                           "промените това, използвайте полето mixvars (например mixvars = 1;2;3)");
    for (size_t i = 1; i <= n; ++i) m.MixtureFlags[i] = 1;
  } else if ((ctx_.PlotKind == "2dbutton" || ctx_.PlotKind == "3dbutton") && m.NVars - mix < 2) {
    if (mix > 0 && m.NVars >= 2) return Refuse(st, "Необходими са поне 2 линейно независими променливи");
    if (m.NVars < 2) return Refuse(st, "Необходими са поне 2 променливи");
  }
  // Mixture sums over the components, with the bounds they will have after the defaults below.
  double sl = 0, su = 0, umax = -1e34;
  for (size_t i = 1; i <= n; ++i) {
    if (m.MixtureFlags[i] != 1) continue;
    double l = m.LVars[i], u = m.UVars[i];
    DefaultBounds(m.Vars[i], &m.DiscreteLevels[i - 1], l, u);
    sl += l;
    su += u;
    umax = std::max(umax, u);
  }
  if (!IsMissing(m.Mixture)) {
    if (std::fabs(sl) + std::fabs(su) == 0)
      return Refuse(st, "Сумата от долните и горните граници на линейно зависимите променливи "
                        "трябва да е различна от нула.\nИзтрийте полето mixture или задайте "
                        "mixvars = 1;2;3");
    if (su < m.Mixture)
      return Refuse(st, "Сумата от горните граници трябва да е по-голяма от стойността посочена в mixture");
    if (sl > m.Mixture)
      return Refuse(st, "Сумата от долните граници трябва да е по-малка от стойността посочена в mixture");
  } else if (std::fabs(sl) + std::fabs(su) != 0) {
    m.Mixture = std::max(1.0, umax);
  }
  const bool mixture = !IsMissing(m.Mixture);
  if (mixture && !m.DiscreteLevels[0].empty()) {
    msg_.Notices.push_back("Смесевите модели приемат само непрекъснати стойности. Дискретните ще "
                           "бъдат игнорирани");
    m.DiscreteLevels.assign(n, TDataVector());
  }
  const std::string kind = LowerCaseText(m.ModelType);
  const bool statKind = IsStatisticalKind(kind);
  for (size_t i = 1; i <= n; ++i) {
    if (m.VarNames[i].empty()) m.VarNames[i] = "var" + IntText(static_cast<long long>(i));
    const TDataVector &levels = m.DiscreteLevels[i - 1];
    const bool discrete = !levels.empty();
    double &l = m.LVars[i], &u = m.UVars[i], &v = m.Vars[i];
    if (discrete) {
      u = *std::max_element(levels.begin(), levels.end());
      l = *std::min_element(levels.begin(), levels.end());
      v = l;
    }
    if (IsMissing(u)) u = IsMissing(l) ? (IsMissing(v) ? 1.0 : v + 1.0) : l + 2.0;
    if (IsMissing(l)) l = IsMissing(v) ? u - 2.0 : v - 1.0;
    if (IsMissing(m.MeanVars[i])) m.MeanVars[i] = 0;
    if (IsMissing(m.StdevVars[i])) m.StdevVars[i] = 1;
    if (IsMissing(v)) v = discrete ? l : (mixture ? l : l + (u - l) / 2);
    if (!(u > l)) u = l + 1;
    v = std::clamp(v, l, u);
    if (statKind && !st.noiseGiven && m.StatPercentage[i] < 0.001) m.StatPercentage[i] = 5;
    if (statKind && m.StatDistribution[i].empty()) m.StatDistribution[i] = "uniform";
    if (discrete)
      ++m.DiscreteCount;
    else
      ++m.ContinuousCount;
  }
  if (m.Coded == "yes" || m.Coded == "coded")
    m.Coded = "1";
  else if (m.Coded == "no" || m.Coded == "natural")
    m.Coded = "2";
  else if (m.Coded == "standard")
    m.Coded = "3";
  else if (m.Coded == "pseudo")
    m.Coded = "4";
  mix = mixtureCount();
  if (mixture) {
    for (size_t j = 0; j < st.vertex.size(); ++j) {
      const TDataVector &row = st.vertex[j];
      double sum = 0;
      for (double x : row) sum += x;
      if (std::fabs(sum - m.Mixture) > 1e-6)
        return Refuse(st, "Сумата от зададените координати за връх " + IntText(long(j + 1)) +
                              " е различна от mixture = " + vcl::FloatToStr(m.Mixture));
      if (row.size() != static_cast<size_t>(mix))
        return Refuse(st, "Броят на колоните в координатите на върх " + IntText(long(j + 1)) +
                              " е различен от броя на линейно зависимите променливи (" +
                              IntText(mix) + ")");
    }
  }
  if (!st.vertex.empty() && m.Coded == "4" && mixture) {
    m.Vertices.assign(st.vertex[0].size(), TDataVector(st.vertex.size()));
    for (size_t r = 0; r < st.vertex.size(); ++r)
      for (size_t c = 0; c < st.vertex[r].size() && c < m.Vertices.size(); ++c)
        m.Vertices[c][r] = st.vertex[r][c];
  }
  if (m.Coded == "4" && mixture) {
    std::string why;
    if (ctx_.ConvertToPseudoComponents) {
      if (!ctx_.ConvertToPseudoComponents(m, why)) return Refuse(st, why);
    } else
      ctx_.SkippedSteps.push_back("pseudo-components");
  }
  if (m.RangeFactor == 0) m.RangeFactor = 1.0 / 3.0;
  if (m.StatDoe.empty()) m.StatDoe = "random";
  if (m.StatStdevType.empty()) {
    m.StatStdevType = "simulation";
    if (st.statModelGiven && m.StatSize == 0)
      m.StatStdevType = "analytical";
    else if (!st.statModelGiven && m.StatSize > 5)
      m.StatStdevType = "taylor2";
  }
  if (kind == "kohonen") {
    if (m.Smooth <= 0.1) m.Smooth = 1.5;
    if (m.Neighbours < 1) m.Neighbours = 5;
  }
  if (StartsWith(kind, "kriging") && !ctx_.ModelEditorOpen && ctx_.LoadModelData) {
    if (ctx_.FitKriging)
      ctx_.FitKriging(m, st.column);
    else
      ctx_.SkippedSteps.push_back("kriging fit");
  }
  // A radial-basis model measures its distances in units of each input's range over its
  // observations, its width "rbf_sigma" with them, unless the column says "rbf_units = data" (the
  // data's own units); every kernel alike.
  if (StartsWith(kind, "rbf")) m.RbfRangeUnits = st.rbfRangeUnits;
  if (StartsWith(kind, "rbf") && st.column > 0 && ctx_.LoadModelData && m.DataIn) {
    if (ctx_.FitRbf)
      ctx_.FitRbf(m, st.column);
    else
      ctx_.SkippedSteps.push_back("rbf fit");
    // A fit that left no weights on complete data met a kernel matrix singular to working
    // precision: the model is refused with the reason instead of predicting nothing.
    if (ctx_.FitRbf && !m.FitMatrix && m.DataIn && !m.DataIn->empty() && m.Response && !m.Response->empty())
      return Refuse(st, "Матрицата на ядрото на модела " + m.ModelType +
                            " е изродена: теглата не могат да бъдат намерени. Променете rbf_sigma или rbf_lambda");
  }
  return true;
}

bool ModelColumnParser::Check(const Tinput_structure &m) {
  bool ok = true;
  auto fail = [&](const std::string &text) {
    msg_.Refusals.push_back(text);
    ok = false;
  };
  const std::string kind = LowerCaseText(m.ModelType);
  const bool hasTerms = m.Terms.size() > 1;
  if (hasTerms && kind != "regression")
    fail("След като са въведени регресионни коефициенти първата клетка в описанието на модела "
         "трябва да бъде \"Type = Regression\"");
  if (!hasTerms && kind == "regression")
    fail("След като не са въведени регресионни коефициенти първата клетка в описанието на модела "
         "не може да е \"Type = Regression\"");
  if ((kind == "kohonen" || StartsWith(kind, "kriging") || StartsWith(kind, "rbf")) &&
      (!m.DataIn || !m.Response))
    fail("Необходими са входни данни (например datain = A1:C10) и стойности на функцията "
         "(например response = D1:D10) за модел от тип " + m.ModelType);
  const size_t want = m.NVars < 0 ? 0 : static_cast<size_t>(m.NVars) + 1;
  if (StartsWith(kind, "kriging") && (m.KrigTheta.size() != want || m.KrigP.size() != want))
    fail("Неправилно зададени хипер-параметри krig_theta и/или krig_p");
  if (kind == "script") {
    std::string path = LookUpModelFile(ctx_, m.ScriptFile);
    TStringsVector lines;
    if (!IsRegularFile(path) || !ReadTextLines(path, lines)) {
      fail("Файл " + path + kMsgNotFound);
    } else {
      TScriptLoadRequest request{path, lines, ScriptEntryFunction(lines)};
      // The editor keeps unsaved text: when it does not take the file, the host stays as it is.
      if (ctx_.LoadScriptIntoEditor && ctx_.LoadScriptIntoEditor(request)) {
        std::string language = ScriptLanguageOf(lines);
        if (!SwitchScriptLanguage(ctx_, language)) fail(language + kMsgNotInstalled);
      }
    }
  }
  if (kind.empty()) fail("Не е зададен тип на модела: [" + kKindListText + "]");
  return ok;
}

} // namespace

const std::vector<std::string> &AcceptedModelKinds() {
  static const std::vector<std::string> kinds = {
      "regression", "spreadsheet", "excel", "kohonen", "kriging", "kriging_mse", "kriging_ei",
      "rbf", "rbf_linear", "rbf_cubic", "rbf_thinplate", "rbf_gaussian", "rbf_multiquadratic",
      "rbf_invmultiquadratic", "stdev", "variance", "mean", "script", "intvar"};
  return kinds;
}

bool HoldsModelText(const IModelGrid &grid, int column) {
  bool kind = false;
  std::string raw, line;
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
    // Only a line that begins "type", or a formula whose value may, can name the kind: the others
    // are passed over without their value.
    const std::string stored = grid.CellText(column, r);
    const size_t first = stored.find_first_not_of(' ');
    if (first == std::string::npos) break;
    const char c = stored[first];
    if (c != '=' && c != 't' && c != 'T') continue;
    if (!ModelTextLine(grid, column, r, raw, line)) break;
    if (!KindLine(line)) continue;
    // A kind the parse does not know refuses the column.
    if (!AcceptedKind(KindOf(ValueAfterEquals(line)))) return false;
    kind = true;
  }
  return kind;
}

std::string DifferentDatabasesNotice(const std::string &used, const std::string &other) {
  return "Моделите са свързани с различни бази данни (" + TrimText(used) + " и " + TrimText(other) +
         "). Ще се използва " + TrimText(used);
}

TModelMessages ParseModelColumn(TModelParseContext &ctx, int column, const IModelGrid &grid,
                                bool &parseError, Tinput_structure &model) {
  TModelMessages messages;
  ModelColumnParser parser(ctx, grid, messages);
  parseError = !parser.Parse(column, model);
  return messages;
}

TModelMessages CheckModel(TModelParseContext &ctx, const Tinput_structure &model,
                          bool &parseError) {
  TModelMessages messages;
  if (parseError) return messages;
  TMemoryModelGrid none(1, 1);
  ModelColumnParser parser(ctx, none, messages);
  if (!parser.Check(model)) parseError = true;
  return messages;
}
