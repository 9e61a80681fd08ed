#include "RR.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "anova.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Parts are one part when their numbers are equal ("1" and "01"); texts that are not numbers
// are compared as written.
std::string PartKey(const std::string &text) {
  const double v = static_cast<double>(StrToFloatAny(text));
  return IsMissing(v) ? "t" + text : "n" + vcl::FloatToStr(v);
}

std::string PartLevelText(const std::string &text) {
  const double v = static_cast<double>(StrToFloatAny(text));
  return IsMissing(v) ? text : vcl::FloatToStr(v);
}

int NumberOf(std::map<std::string, int> &seen, const std::string &key) {
  auto it = seen.find(key);
  if (it != seen.end()) return it->second;
  const int n = static_cast<int>(seen.size()) + 1;
  seen.emplace(key, n);
  return n;
}

int FieldCount(const TSpcTable &table, int col) {
  return std::atoi(GetColumnProperty(col, 0, table).c_str());
}

} // namespace

TRRCodes RRPreCalculations(const TSpcTable &table, const TRRColumns &columns) {
  TRRCodes c;
  c.RowCount = CountDataRows(table, columns.DataColumn);
  const int first = table.FixedRows();
  const size_t rows = static_cast<size_t>(c.RowCount);
  c.OperatorNumber.assign(rows, 0);
  c.PartNumber.assign(rows, 0);
  c.CellNumber.assign(rows, 0);
  std::map<std::string, int> parts, operators;
  for (size_t i = 0; i < rows; ++i) {
    const int r = first + static_cast<int>(i);
    const std::string op = columns.OperatorColumn >= 0 ? table.Cell(columns.OperatorColumn, r) : "";
    c.PartNumber[i] = NumberOf(parts, PartKey(table.Cell(columns.PartColumn, r)));
    c.OperatorNumber[i] = NumberOf(operators, op);
  }
  c.PartCount = static_cast<int>(parts.size());
  c.OperatorCount = static_cast<int>(operators.size());
  // The operator level of each row (0: the cell names no level, and the row is in no diagram).
  std::vector<int> level(rows, 1);
  if (columns.OperatorColumn >= 0)
    for (size_t i = 0; i < rows; ++i)
      level[i] = LevelNumberOfName(table, columns.OperatorColumn,
                                   LevelNameOfCell(table, columns.OperatorColumn, first + static_cast<int>(i)));
  // Measurements per cell: every cell that a diagram can hold needs two or more.
  std::map<int, int> counts;
  std::vector<double> values(rows);
  for (size_t i = 0; i < rows; ++i) {
    c.CellNumber[i] = (c.OperatorNumber[i] - 1) * c.PartCount + c.PartNumber[i];
    values[i] = static_cast<double>(StrToFloatAny(table.Cell(columns.DataColumn, first + static_cast<int>(i))));
    if (level[i] == 0) continue;
    int &n = counts[c.CellNumber[i]];
    if (!IsMissing(values[i])) ++n;
  }
  for (const auto &[cell, n] : counts) {
    if (n < 2) {
      c.Message = RRTrialsText;
      return c;
    }
  }
  if (columns.OperatorColumn < 0) return c;
  bool balanced = true;
  for (const auto &[cell, n] : counts) balanced = balanced && n == counts.begin()->second;
  c.SubgroupSize = balanced && !counts.empty() ? counts.begin()->second : 0;
  // The mean of each operator level: the mean of its cell means (cells it measured).
  const int fields = FieldCount(table, columns.OperatorColumn);
  c.OperatorMeans.assign(static_cast<size_t>(std::max(fields, 3)) + 1, MissingValue);
  for (int k = 4; k <= fields; ++k) {
    std::map<int, std::pair<double, int>> cells;
    for (size_t i = 0; i < rows; ++i) {
      if (level[i] != k - 3 || IsMissing(values[i])) continue;
      auto &s = cells[c.CellNumber[i]];
      s.first += values[i];
      ++s.second;
    }
    if (cells.empty()) continue;  // a level without rows has no mean
    double sum = 0;
    for (const auto &[cell, s] : cells) sum += s.first / s.second;
    c.OperatorMeans[static_cast<size_t>(k)] = sum / static_cast<double>(cells.size());
  }
  return c;
}

TRRData RRExtractData(const TSpcTable &table, const TRRColumns &columns, const TRRCodes &codes,
                      const TLevelSelection &levels, int chartKind) {
  TRRData d;
  const int first = table.FixedRows();
  for (int i = 0; i < codes.RowCount; ++i) {
    const int r = first + i;
    TRRRow row;
    if (columns.OperatorColumn >= 0) {
      row.OperatorText = LevelNameOfCell(table, columns.OperatorColumn, r);
      const int l = LevelNumberOfName(table, columns.OperatorColumn, row.OperatorText);
      if (l < 1 || l > static_cast<int>(levels.Checked.size()) || !levels.Checked[static_cast<size_t>(l - 1)])
        continue;
    }
    row.Value = static_cast<double>(StrToFloatAny(table.Cell(columns.DataColumn, r)));
    row.PartText = table.Cell(columns.PartColumn, r);
    row.Part = codes.PartNumber[static_cast<size_t>(i)];
    row.Key = chartKind == 1   ? static_cast<double>(StrToFloatAny(row.PartText))
              : chartKind == 2 ? codes.CellNumber[static_cast<size_t>(i)]
                               : codes.OperatorNumber[static_cast<size_t>(i)];
    d.Rows.push_back(std::move(row));
  }
  std::stable_sort(d.Rows.begin(), d.Rows.end(), [](const TRRRow &a, const TRRRow &b) { return a.Key < b.Key; });
  if (columns.OperatorColumn >= 0) {
    int n = 0;
    for (uint8_t c : levels.Checked) n += c ? 1 : 0;
    d.CheckedLevelCount = std::max(n, 1);
  }
  return d;
}

namespace {

// The interaction part x operator is in the model when it was asked for, not pooled, and could be
// estimated.
bool InteractionInModel(const an2 &r) {
  return !r.InterSelect.empty() && r.InterSelect[0] == 1 && !(!r.InterSkipped.empty() && r.InterSkipped[0] == 1);
}

// The interaction part x operator by least squares where the analysis left it out because the
// replication is unequal (a reading that is not a number), as R's anova(lm(y ~ part * operator))
// gives it: with every part x operator cell read, the model with the interaction fits each cell
// its mean, so its sum of squares is that of the cell means less the sums of the main effects,
// which the analysis already made sequentially (part, then operator given part) for the unequal
// replication; the residual is the spread within the cells. r: a result of AnalyzeVariance of
// two factors (still holding its Y and level texts) with the interaction selected. Nothing changes
// when the interaction is in the model already, a cell is empty, or no cell has a second reading.
void EstimateInteraction(an2 &r) {
  if (r.InterSelect.empty() || r.InterSelect[0] != 1 || r.InterSkipped.empty() || r.InterSkipped[0] != 1 ||
      r.FactorLevels.size() != 2)
    return;
  const int a = r.FactorLevels[0], b = r.FactorLevels[1];
  const TDataMatrix cells = AnovaCellValues(r);
  if (a < 2 || b < 2 || static_cast<long long>(cells.size()) != static_cast<long long>(a) * b) return;
  const int dfResidual = r.N - static_cast<int>(cells.size());
  if (dfResidual < 1) return;
  long double sum = 0;
  for (double y : r.Y) sum += y;
  const long double mean = sum / static_cast<long double>(r.Y.size());
  // Two passes per cell: the cell's mean, then the deviations from it.
  long double between = 0, within = 0;
  for (const TDataVector &cell : cells) {
    long double cs = 0;
    for (double y : cell) cs += y;
    const long double cm = cs / static_cast<long double>(cell.size());
    between += static_cast<long double>(cell.size()) * (cm - mean) * (cm - mean);
    for (double y : cell) within += (y - cm) * (y - cm);
  }
  const int dfInter = (a - 1) * (b - 1);
  const double ssInter = static_cast<double>(std::max(0.0L, between - r.SSFactor[0] - r.SSFactor[1]));
  r.InterSkipped[0] = 0;
  r.DfInter[0] = dfInter;
  r.SSInter[0] = ssInter;
  r.MSInter[0] = ssInter / dfInter;
  r.Qr = static_cast<double>(within);
  r.DfResidual = dfResidual;
  r.Sr = r.Qr / dfResidual;
  for (size_t f = 0; f < 2; ++f) r.FFactor[f] = SafeDivide(r.MSFactor[f], r.Sr);
  r.FInter[0] = SafeDivide(r.MSInter[0], r.Sr);
}

// The first part x operator cell of the analysis without any reading ("" when every cell holds
// one): the text names its operator and its part.
std::string EmptyCell(const an2 &in) {
  std::map<std::string, size_t> parts, operators;
  std::map<std::pair<size_t, size_t>, int> seen;
  for (const TStringsVector &t : in.LevelTexts) {
    const size_t p = parts.emplace(t[0], parts.size()).first->second;
    const size_t o = operators.emplace(t[1], operators.size()).first->second;
    seen[{p, o}] = 1;
  }
  if (seen.size() == parts.size() * operators.size()) return {};
  for (const auto &[op, o] : operators)
    for (const auto &[part, p] : parts)
      if (!seen.count({p, o})) return "оператор " + op + " и продукт " + part;
  return {};
}

TRRAnovaTable TableOf(const an2 &r, const std::vector<std::string> &names) {
  TRRAnovaTable t;
  t.FactorNames = names;
  for (size_t f = 0; f < 2; ++f) {
    std::vector<std::string> levels;
    for (int l = 0; l < r.FactorLevels[f]; ++l) levels.push_back(r.LevelNames[static_cast<size_t>(l)][f]);
    t.Levels.push_back(levels);
    // A source without degrees of freedom (one operator) has no sum of squares: what the sums
    // leave there is rounding.
    t.Df[f] = r.DfFactor[f];
    t.SS[f] = t.Df[f] > 0 ? r.SSFactor[f] : 0;
    t.MS[f] = t.Df[f] > 0 ? r.MSFactor[f] : 0;
    t.F[f] = t.Df[f] > 0 ? r.FFactor[f] : 0;
    if (t.Df[f] > 0 && r.DfResidual > 0 && t.F[f] > 0)
      t.P[f] = static_cast<double>(FTail(t.Df[f], r.DfResidual, std::fabs(t.F[f])));
  }
  t.Interaction = InteractionInModel(r) && !r.DfInter.empty() && r.DfInter[0] > 0;
  if (t.Interaction) {
    t.SSI = r.SSInter[0];
    t.MSI = r.MSInter[0];
    t.FI = r.FInter[0];
    t.DfI = r.DfInter[0];
    if (t.DfI > 0 && r.DfResidual > 0 && t.FI > 0)
      t.PI = static_cast<double>(FTail(t.DfI, r.DfResidual, std::fabs(t.FI)));
  }
  t.SSResidual = r.Qr;
  t.MSResidual = r.Sr;
  t.DfResidual = r.DfResidual;
  t.SSTotal = r.SSTotal;
  t.DfTotal = r.DfTotal;
  return t;
}

// The analysis of variance by part and operator, with the interaction pooled into the residual
// when its p-value exceeds 0.25. Rows without a measurement are left out. Returns false with a
// message when the analysis cannot be made.
bool RunAnova(const TRRData &data, const std::vector<std::string> &names, TRRStudy &s, an2 &result) {
  an2 in;
  for (const auto &row : data.Rows) {
    if (IsMissing(row.Value)) continue;
    in.Y.push_back(row.Value);
    in.LevelTexts.push_back({PartLevelText(row.PartText), row.OperatorText});
  }
  in.InterSelect = {1};
  if (const std::string cell = EmptyCell(in); !cell.empty()) {
    s.Message = RRNoCellText + cell;
    return false;
  }
  for (;;) {
    an2 out;
    if (!AnalyzeVariance(in, out)) {
      s.Message = AnovaInputErrorText;
      return false;
    }
    EstimateInteraction(out);
    if (out.DfResidual < 1 || out.FactorLevels.size() < 2) {
      s.Message = RRNoResidualText;
      return false;
    }
    s.Tables.push_back(TableOf(out, names));
    s.SigmaE = std::sqrt(std::max(0.0, out.Sr));
    const bool pool = InteractionInModel(out) && out.DfInter[0] >= 1 && out.DfResidual >= 1 &&
                      out.FInter[0] > 0 && FTail(out.DfInter[0], out.DfResidual, std::fabs(out.FInter[0])) > 0.25;
    result = out;
    if (!pool) return true;
    out.DfInter[0] = 0;
    out.FInter[0] = 0;
    out.MSInter[0] = 0;
    out.InterSelect[0] = 0;
    in = std::move(out);
  }
}

} // namespace

TRRStudy RRConchdiag(const TRRCodes &codes, const TRRData &data, const TRRSettings &st,
                     const TSpcTable &table, const TRRColumns &columns, const TLevelSelection &levels) {
  TRRStudy s;
  for (const TRRRow &row : data.Rows) s.TextValues += IsMissing(row.Value);
  if (columns.DataColumn >= 0 && columns.DataColumn < table.ColCount()) s.DataName = GetColumnProperty(columns.DataColumn, 1, table);
  if (codes.RowCount == 0) {
    s.NotEnoughData = true;
    s.Message = "Недостатъчно данни";
    return s;
  }
  if (!codes.Message.empty()) {
    s.NotEnoughData = true;
    s.Message = codes.Message;
    return s;
  }
  const bool series = st.ChartName.find("Серия") != std::string::npos;
  const int n = series ? 0 : st.GroupSize;
  const size_t v = data.Rows.size();
  std::vector<int> group(v);
  if (n > 0) {
    s.Groups = static_cast<int>((v + static_cast<size_t>(n) - 1) / static_cast<size_t>(n));
    s.Largest = n;
    for (size_t i = 0; i < v; ++i) group[i] = static_cast<int>(i / static_cast<size_t>(n)) + 1;
  } else {
    std::vector<int> counts;
    long long last = 0;
    for (size_t i = 0; i < v; ++i) {
      const long long key = static_cast<long long>(data.Rows[i].Key);
      if (i == 0 || key != last) counts.push_back(0);
      last = key;
      ++counts.back();
      group[i] = static_cast<int>(counts.size());
    }
    s.Groups = static_cast<int>(counts.size());
    for (int c : counts) s.Largest = std::max(s.Largest, c);
  }
  if (s.Groups < (series ? 1 : 2)) {
    s.NotEnoughData = true;
    if (!series) s.Message = "Недостатъчно данни";  // a series chart without groups says nothing
    return s;
  }
  const int g = s.Groups, h = s.Largest;
  s.Factors = BuildChartConstants(std::max(h, 100));
  const size_t H = static_cast<size_t>(h);
  s.SubgroupMatrix.assign(H + 5, TDataVector(static_cast<size_t>(g) + 1, 0.0));
  TDataMatrix &m = s.SubgroupMatrix;
  for (size_t i = 0; i < v; ++i) {
    if (IsMissing(data.Rows[i].Value)) continue;
    const size_t k = static_cast<size_t>(group[i]);
    const size_t nk = static_cast<size_t>(++m[H + 3][k]);
    m[nk][k] = data.Rows[i].Value;
  }
  double sumAll = 0, weightedRanges = 0;
  for (size_t k = 1; k <= static_cast<size_t>(g); ++k) {
    const int nk = static_cast<int>(m[H + 3][k]);
    double sum = 0, lo = 0, hi = 0;
    for (int i = 1; i <= nk; ++i) {
      const double x = m[static_cast<size_t>(i)][k];
      sum += x;
      lo = i == 1 ? x : std::min(lo, x);
      hi = i == 1 ? x : std::max(hi, x);
    }
    m[H + 4][k] = sum;
    m[H + 1][k] = nk ? sum / nk : 0;
    m[H + 2][k] = nk ? hi - lo : 0;
    sumAll += sum;
    weightedRanges += nk * m[H + 2][k];
  }
  // Part averages from the rows of each part, whatever the balance of the study.
  std::vector<double> partSum(static_cast<size_t>(codes.PartCount) + 1, 0.0);
  std::vector<int> partN(partSum.size(), 0);
  for (const auto &row : data.Rows) {
    if (IsMissing(row.Value)) continue;
    partSum[static_cast<size_t>(row.Part)] += row.Value;
    ++partN[static_cast<size_t>(row.Part)];
  }
  double pmin = 1e34, pmax = -1e34;
  for (size_t p = 1; p < partSum.size(); ++p) {
    if (partN[p] == 0) continue;
    pmin = std::min(pmin, partSum[p] / partN[p]);
    pmax = std::max(pmax, partSum[p] / partN[p]);
  }
  s.Rp = pmax >= pmin ? pmax - pmin : 0;
  // The mean of all readings (with unequal replication the mean of the group means would weigh
  // a reading of a smaller group more).
  int e = 0;
  for (const auto &row : data.Rows) e += !IsMissing(row.Value);
  s.Mean = SafeDivide(sumAll, e);
  double ss = 0;
  for (const auto &row : data.Rows)
    if (!IsMissing(row.Value)) ss += (row.Value - s.Mean) * (row.Value - s.Mean);
  s.SD = SafeSqrt(SafeDivide(ss, e - 1));
  s.RbarW = SafeDivide(weightedRanges, e);
  s.SigmaE = s.Factors.Has(h) ? SafeDivide(s.RbarW, s.Factors.d2[H]) : MissingValue;
  // Operators of the diagram: checked levels not named by one blank and with rows.
  double omin = 1e34, omax = -1e34;
  if (columns.OperatorColumn >= 0) {
    for (size_t l = 0; l < levels.Checked.size(); ++l) {
      const size_t field = l + 4;
      if (!levels.Checked[l] || field >= codes.OperatorMeans.size() || IsMissing(codes.OperatorMeans[field]))
        continue;
      const std::string name = GetColumnProperty(columns.OperatorColumn, static_cast<int>(field), table);
      if (name == " ") continue;
      s.Operators += name + "; ";
      ++s.G;
      omin = std::min(omin, codes.OperatorMeans[field]);
      omax = std::max(omax, codes.OperatorMeans[field]);
    }
  }
  s.Xdiff = s.G > 0 ? omax - omin : 0;

  an2 anova;
  if (st.Anova && data.CheckedLevelCount >= 2 && columns.OperatorColumn >= 0) {
    const std::vector<std::string> names = {GetColumnProperty(columns.PartColumn, 1, table),
                                            GetColumnProperty(columns.OperatorColumn, 1, table)};
    if (!RunAnova(data, names, s, anova)) {
      s.NotEnoughData = true;
      return s;
    }
    s.AnovaUsed = true;
  }

  const double d2p = D2Star(codes.PartCount);
  s.SigmaInteraction = -1;
  s.SigmaOperator = MissingValue;
  double *pct = s.StudyPercents;
  if (s.G < 2) {
    s.SigmaMS = s.SigmaE;
    s.SigmaP = SafeDivide(s.Rp, d2p);
    s.Unsuitable = IsMissing(s.SigmaMS) || IsMissing(s.SigmaP);
    s.SigmaTot = SafeSqrt(SafeAdd(SafeSquare(s.SigmaMS), SafeSquare(s.SigmaP)));
    s.Dominance = IsMissing(s.SigmaTot);
    pct[0] = SafeMultiply(SafeDivide(s.SigmaMS, s.SigmaTot), 100);
    s.SigmaP = s.Dominance ? 0 : std::sqrt(std::max(0.0, s.SigmaTot * s.SigmaTot - s.SigmaMS * s.SigmaMS));
    pct[3] = SafeMultiply(SafeDivide(s.SigmaP, s.SigmaTot), 100);
    pct[1] = pct[2] = 0;
  } else {
    const double xd = SafeDivide(s.Xdiff, D2Star(s.G));
    const double vo = SafeSubtract(SafeSquare(xd), SafeDivide(SafeSquare(s.SigmaE), codes.PartCount * h));
    s.CorrectedFormula = !IsMissing(vo) && vo >= 0;
    s.SigmaO = s.CorrectedFormula ? std::sqrt(vo) : xd;
    s.SigmaMS = SafeSqrt(SafeAdd(SafeSquare(s.SigmaE), SafeSquare(s.SigmaO)));
    s.SigmaP = SafeDivide(s.Rp, d2p);
    if (s.AnovaUsed) {
      // MSe': the interaction's mean square while it is in the model, else the residual's.
      const bool inter = InteractionInModel(anova);
      const double mse = inter ? anova.MSInter[0] : anova.Sr;
      const double a = anova.FactorLevels[0], b = anova.FactorLevels[1];
      // sigma_e^2 is the residual mean square itself, not the square of its root: after pooling
      // MSe' is that mean square and the interaction's component is exactly 0, not the root of
      // a rounding difference.
      s.SigmaInteraction = SafeSqrt(SafeDivide(SafeSubtract(mse, std::max(0.0, anova.Sr)), h));
      // Left out neither by pooling nor by choice: not estimated, which is no measured 0.
      s.InteractionNotEstimated = !inter && s.Tables.size() < 2;
      if (s.InteractionNotEstimated) s.SigmaInteraction = MissingValue;
      s.SigmaOperator = SafeSqrt(SafeDivide(SafeSubtract(anova.MSFactor[1], mse), a * h));
      s.SigmaO = 0;
      if (!IsMissing(s.SigmaOperator)) s.SigmaO = s.SigmaOperator;
      if (!IsMissing(s.SigmaInteraction)) s.SigmaO = std::sqrt(s.SigmaO * s.SigmaO + s.SigmaInteraction * s.SigmaInteraction);
      s.SigmaMS = 0;
      if (!IsMissing(s.SigmaE)) s.SigmaMS = s.SigmaE;
      if (!IsMissing(s.SigmaO)) s.SigmaMS = std::sqrt(s.SigmaMS * s.SigmaMS + s.SigmaO * s.SigmaO);
      s.SigmaP = IsMissing(s.SigmaMS) || anova.MSFactor[0] < mse
                     ? MissingValue
                     : std::sqrt((anova.MSFactor[0] - mse) / (b * h));
    }
    s.Unsuitable = IsMissing(s.SigmaMS) || IsMissing(s.SigmaP);
    s.SigmaTot = 0;
    if (!IsMissing(s.SigmaP)) s.SigmaTot = s.SigmaP;
    if (!IsMissing(s.SigmaMS)) s.SigmaTot = std::sqrt(s.SigmaTot * s.SigmaTot + s.SigmaMS * s.SigmaMS);
    pct[0] = SafeMultiply(SafeDivide(s.SigmaMS, s.SigmaTot), 100);
    pct[1] = SafeMultiply(SafeDivide(s.SigmaE, s.SigmaTot), 100);
    pct[2] = SafeMultiply(SafeDivide(s.SigmaO, s.SigmaTot), 100);
    pct[3] = SafeMultiply(SafeDivide(s.SigmaP, s.SigmaTot), 100);
  }
  const double tot2 = SafeSquare(s.SigmaTot);
  pct[4] = SafeMultiply(SafeDivide(SafeSquare(s.SigmaMS), tot2), 100);
  pct[5] = s.G > 1 ? SafeMultiply(SafeDivide(SafeSquare(s.SigmaE), tot2), 100) : 0;
  pct[6] = s.G > 1 ? SafeMultiply(SafeDivide(SafeSquare(s.SigmaO), tot2), 100) : 0;
  pct[7] = s.SigmaP != 0 ? SafeMultiply(SafeSquare(SafeDivide(s.SigmaP, s.SigmaTot)), 100) : 0;

  const double lsl = static_cast<double>(StrToFloatAny(st.Lsl));
  const double usl = static_cast<double>(StrToFloatAny(st.Usl));
  const double tol = SafeSubtract(usl, lsl);
  if (!IsMissing(tol) && tol > 0) {
    s.PT6 = SafeDivide(SafeMultiply(6, s.SigmaMS), tol);
    s.PT515 = SafeDivide(SafeMultiply(5.15, s.SigmaMS), tol);
  }
  const bool both = !IsMissing(s.SigmaP) && !IsMissing(s.SigmaMS);
  if (both && s.SigmaP != 0) s.MsToPart = 100 * s.SigmaMS / s.SigmaP;
  if (both && s.SigmaMS != 0)
    s.Ndc = std::max(1, static_cast<int>(std::min(std::trunc(1.41 * s.SigmaP / s.SigmaMS), 1e9)));
  return s;
}
