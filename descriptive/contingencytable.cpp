#include "contingencytable.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "datatable.h"
#include "outil.h"
#include "reportfigures.h"

#include <cmath>
#include <unordered_map>

namespace {

// Counts are printed as whole numbers, halves rounded to even.
long long Whole(double v) { return static_cast<long long>(std::nearbyint(std::clamp(v, -9e18, 9e18))); }

std::string Cell(const oxgrid::GridData &g, int col, int row) {
  return col >= 1 && col < g.ColCount() && row < g.RowCount() ? g.Cell(col, row) : std::string();
}

// The distinct texts of rows 1..rows of a column in order of first occurrence, and the position
// of each row's text among them.
std::vector<std::string> Levels(const oxgrid::GridData &g, int col, int rows, std::vector<int> &index) {
  std::vector<std::string> levels;
  std::unordered_map<std::string, int> at;
  index.assign(static_cast<size_t>(rows), 0);
  for (int r = 1; r <= rows; ++r) {
    const std::string text = Cell(g, col, r);
    const auto [it, added] = at.try_emplace(text, static_cast<int>(levels.size()));
    if (added) levels.push_back(text);
    index[static_cast<size_t>(r - 1)] = it->second;
  }
  return levels;
}

} // namespace

int ContingencyRows(const oxgrid::GridData &grid, int column) {
  int rows = 0;
  if (column < 1 || column >= grid.ColCount()) return 0;
  while (rows + 1 < grid.RowCount()) {
    const std::string_view cell = grid.CellView(column, rows + 1);
    if (cell.empty() || cell == " ") break;
    ++rows;
  }
  return rows;
}

TContingencyTable BuildContingencyTable(const oxgrid::GridData &grid, const std::vector<int> &attributes,
                                        const std::vector<int> &data) {
  TContingencyTable t;
  if (data.empty()) {
    if (attributes.empty()) return t;
    t.RowCount = ContingencyRows(grid, attributes[0]);
    std::vector<int> first, second;
    if (attributes.size() == 1) {
      t.ColumnHeaders = Levels(grid, attributes[0], t.RowCount, first);
      t.Observed.assign(1, TDataVector(t.ColumnHeaders.size(), 0));
      for (int i : first) t.Observed[0][static_cast<size_t>(i)] += 1;
    } else {
      t.RowLabels = Levels(grid, attributes[0], t.RowCount, first);
      t.ColumnHeaders = Levels(grid, attributes[1], t.RowCount, second);
      t.Observed.assign(t.RowLabels.size(), TDataVector(t.ColumnHeaders.size(), 0));
      for (size_t r = 0; r < first.size(); ++r) t.Observed[static_cast<size_t>(first[r])][static_cast<size_t>(second[r])] += 1;
    }
    if (t.Observed.empty()) t.Observed.assign(1, TDataVector(1, 0));
    if (t.Observed[0].empty()) t.Observed[0].assign(1, 0);
    return t;
  }
  t.RowCount = ContingencyRows(grid, data[0]);
  for (int c : data) t.ColumnHeaders.push_back(c >= 1 && c < grid.ColCount() ? ox::GetColumnProperty(c, 1, grid) : std::string());
  for (int r = 1; r <= t.RowCount; ++r) {
    TDataVector row;
    for (size_t j = 0; j < data.size(); ++j) {
      const std::string text = Cell(grid, data[j], r);
      const double v = static_cast<double>(StrToFloatAny(text));
      if (IsMissing(v)) {
        t.Error = "Клетката на ред " + vcl::IntToStr(r) + " в колона " + t.ColumnHeaders[j] + " (\"" + text +
                  "\") не е число. Бройките трябва да са числа.";
        t.Observed.clear();
        return t;
      }
      if (v < 0) {
        t.Error = "Клетката на ред " + vcl::IntToStr(r) + " в колона " + t.ColumnHeaders[j] + " (\"" + text +
                  "\") е отрицателно число. Бройките не може да са отрицателни.";
        t.Observed.clear();
        return t;
      }
      row.push_back(v);
    }
    t.Observed.push_back(std::move(row));
    if (!attributes.empty()) t.RowLabels.push_back(Cell(grid, attributes[0], r));
  }
  // An empty first column: a table of one cell holding 0.
  if (t.Observed.empty()) t.Observed.assign(1, TDataVector(data.size(), 0));
  // Nothing counted: no proportion has a sample and no expected count is positive.
  bool any = false;
  for (const TDataVector &row : t.Observed)
    for (double v : row) any = any || v > 0;
  if (!any) {
    t.Error = "Всички бройки в таблицата са 0 - анализът не може да се направи.";
    t.Observed.clear();
  }
  return t;
}

TContingencySettings DefaultContingencySettings(const TContingencyTable &t) {
  TContingencySettings s;
  long double total = 0;
  for (const TDataVector &row : t.Observed)
    for (double v : row) total += v;
  const size_t columns = t.Observed.empty() ? 0 : t.Observed[0].size();
  s.SampleSizes.assign(columns, static_cast<double>(total));
  // 1/(columns); a single column would make it 1, where no proportion can differ: 0.5 instead.
  s.P0 = columns <= 1 ? 0.5 : 1.0 / static_cast<double>(columns);
  return s;
}

std::string ReadContingencySettings(const TContingencyTable &t, const std::vector<std::string> &sampleSizes,
                                    const std::string &alpha, const std::string &p0, const std::string &d0,
                                    TContingencySettings &s) {
  const size_t columns = t.Observed.empty() ? 0 : t.Observed[0].size();
  std::vector<double> sizes(columns);
  for (size_t i = 0; i < columns; ++i) {
    const long double v = i < sampleSizes.size() ? StrToFloatAny(sampleSizes[i]) : MissingValue;
    const std::string number = vcl::IntToStr(static_cast<long long>(i) + 1);
    if (IsMissing(static_cast<double>(v))) return "Невалидна стойност за n" + number;
    sizes[i] = std::nearbyint(static_cast<double>(v));
    // A proportion needs at least one trial, and no more successes than trials.
    const double count = t.Observed.size() == 1 ? t.Observed[0][i] : 0;
    if (sizes[i] < 1 || sizes[i] < count)
      return "Невалидна стойност за n" + number + ": размерът на извадката трябва да е поне 1 и не по-малък от бройката";
  }
  s.SampleSizes = sizes;
  auto inside = [](const std::string &text, double low, double high, double &out) {
    if (!IsNumber(text)) return false;
    const double v = static_cast<double>(StrToFloatAny(text));
    if (!(v > low && v < high)) return false;
    out = v;
    return true;
  };
  if (!inside(alpha, 0, 1, s.Alpha)) return "Некоректна стойност за алфа!";
  s.AlphaText = alpha;
  if (!inside(p0, 0, 1, s.P0)) return "Некоректна стойност за p0!";
  if (!inside(d0, -1, 1, s.D0)) return "Некоректна стойност за d0!";
  return {};
}

TChiSquareResult ContingencyChiSquare(const TContingencyTable &t, const TContingencySettings &s) {
  TChiSquareResult res;
  const size_t rows = t.Observed.size(), cols = rows ? t.Observed[0].size() : 0;
  res.Expected.assign(rows, TDataVector(cols, 0));
  res.Components.assign(rows, TDataVector(cols, MissingValue));
  res.Df = static_cast<int>(std::max<size_t>(1, rows - 1) * std::max<size_t>(cols - 1, 1));
  if (rows == 0 || cols == 0) return res;
  TDataVector rowTotals(rows, 0), colTotals(cols, 0);
  long double grand = 0;
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j < cols; ++j) {
      rowTotals[i] += t.Observed[i][j];
      colTotals[j] += t.Observed[i][j];
      grand += t.Observed[i][j];
    }
  long double chi = 0;
  bool defined = true;
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j < cols; ++j) {
      const double e = rows == 1 ? (j < s.SampleSizes.size() ? s.SampleSizes[j] : 0) * s.P0
                                 : (grand == 0 ? 0 : static_cast<double>(colTotals[j] * rowTotals[i] / grand));
      res.Expected[i][j] = e;
      if (!(e > 0)) {
        defined = false;
        continue;
      }
      const double d = e - t.Observed[i][j];
      res.Components[i][j] = d * d / e;
      chi += res.Components[i][j];
    }
  if (!defined) return res;
  res.ChiSquare = static_cast<double>(chi);
  res.P = static_cast<double>(ChiSquareTail(res.Df, chi));
  return res;
}

namespace {

std::string F20(double v) { return IsMissing(v) ? vcl::Format("%20s", "x") : vcl::Format("%20.5f", v); }

// Two-sided probability of a standard normal z: 2 (1 - Phi(|z|)), formed from the upper tail.
double TwoSided(double z) {
  long double lower = 0, upper = 0;
  NormalTails(std::fabs(z), lower, upper);
  return static_cast<double>(2 * upper);
}

} // namespace

std::vector<std::string> ContingencyReport(const TContingencyTable &t, const TContingencySettings &s) {
  std::vector<std::string> out;
  const size_t rows = t.Observed.size(), cols = rows ? t.Observed[0].size() : 0;
  const bool oneRow = rows == 1;
  bool unequal = false;
  for (double n : s.SampleSizes)
    if (std::fabs(n - s.SampleSizes[0]) > 1e-5) unequal = true;
  out.emplace_back();
  out.push_back(std::string("----- ХИ-Квадрат ТЕСТОВЕ") + (oneRow ? " и анализ на пропорции" : "") + " -----");
  out.emplace_back();
  out.emplace_back();
  out.emplace_back("Наблюдавани: ");
  std::string header = vcl::Format("%20s", " ");
  for (const std::string &h : t.ColumnHeaders) AppendColumn(header, vcl::Format("%20s", h));
  const std::string plainHeader = header;
  if (!oneRow) header += vcl::Format("%20s", "Сума по редове");
  else if (!unequal) header += vcl::Format("%20s", "Общо");
  const bool totalColumn = !oneRow || !unequal;
  out.push_back(header);
  auto label = [&](size_t i) { return vcl::Format("%20s", i < t.RowLabels.size() ? t.RowLabels[i] : std::string(" ")); };
  bool warning = false;
  TDataVector colTotals(cols, 0);
  long double grand = 0;
  for (size_t i = 0; i < rows; ++i) {
    std::string line = label(i);
    long double rowTotal = 0;
    for (size_t j = 0; j < cols; ++j) {
      const double c = t.Observed[i][j];
      line += vcl::Format("%20d", Whole(c));
      if (c < 5) warning = true;
      rowTotal += c;
      colTotals[j] += c;
    }
    grand += rowTotal;
    if (totalColumn) line += vcl::Format("%20d", Whole(static_cast<double>(rowTotal)));
    out.push_back(line);
  }
  if (!oneRow) {
    std::string line = vcl::Format("%20s", "Сума по колони");
    for (double c : colTotals) line += vcl::Format("%20d", Whole(c));
    out.push_back(line + vcl::Format("%20d", Whole(static_cast<double>(grand))));
  } else if (unequal) {
    std::string line = vcl::Format("%20s", "Размер на извадката");
    for (double n : s.SampleSizes) line += vcl::Format("%20d", Whole(n));
    out.push_back(line);
  }
  if (warning) {
    out.emplace_back();
    out.emplace_back("Внимание! Поне една бройка е по-малка от 5, което може да въведе неточности в резултатите.");
  }
  const TChiSquareResult chi = ContingencyChiSquare(t, s);
  auto table = [&](const char *title, const TDataMatrix &m) {
    out.emplace_back();
    out.emplace_back(title);
    out.push_back(plainHeader);
    for (size_t i = 0; i < rows; ++i) {
      std::string line = label(i);
      for (size_t j = 0; j < cols; ++j) line += F20(m[i][j]);
      out.push_back(line);
    }
  };
  table("Очаквани: ", chi.Expected);
  table("Компонента на Хи-квадрат: ", chi.Components);
  out.emplace_back();
  out.emplace_back("--------------------------------------");
  out.emplace_back();
  if (IsMissing(chi.ChiSquare)) {
    out.emplace_back("Хи-квадрат не може да се изчисли: има очаквана бройка 0 (ред или колона само с нули).");
    return out;
  }
  out.push_back("Хи-квадрат = " + vcl::FloatToStr(chi.ChiSquare));
  out.push_back("Степени на свобода = " + vcl::IntToStr(chi.Df));
  out.push_back("P = " + vcl::Format("%10.5f", chi.P));
  out.emplace_back();
  const std::string &T = s.AlphaText;
  if (oneRow) {
    out.push_back("H0: p1=p2= ... =" + vcl::Format("%5.3f", s.P0));
    out.push_back("H1: поне 1 пропорция не е равна на останалите и на " + vcl::Format("%5.3f", s.P0));
    if (chi.P > s.Alpha)
      out.push_back("Извод: С ниво на значимост " + T + " не може да се отхвърли, че всички пропорции са равни на " +
                    vcl::Format("%10.5f", s.P0));
    else
      out.push_back("Извод: С ниво на значимост " + T + " се приема, че поне една пропорция не е равна на " +
                    vcl::Format("%10.5f", s.P0));
  } else {
    out.emplace_back("H0: разглежданите извадки са независими");
    out.emplace_back("H1: разглежданите извадки са зависими");
    if (chi.P > s.Alpha)
      out.push_back("Извод: С ниво на значимост " + T + " не може да се отхвърли, че разглежданите извадки са независими");
    else
      out.push_back("Извод: С ниво на значимост " + T + " се приема, че разглежданите извадки са зависими");
    return out;
  }

  // Individual intervals and tests of the proportions.
  const double z = static_cast<double>(NormalQuantile(1 - s.Alpha / 2));
  auto explain = [&] {
    out.emplace_back();
    out.push_back("H0+ означава че няма основание за отхвърляне на хипотезата H0, при ниво на значимост " + T);
    out.push_back("H0- означава че хипотезата H0 се отхвърля и H1 се приема, при ниво на значимост " + T);
  };
  out.emplace_back();
  out.push_back(" --------- ИНДИВИДУАЛНИ ДОВЕРИТЕЛНИ ИНТЕРВАЛИ ( z = " + vcl::Format("%5.3f", z) + " ) --------- ");
  out.emplace_back();
  out.push_back("H0: p(i) =  " + vcl::Format("%5.3f", s.P0));
  out.push_back("H1: p(i) <> " + vcl::Format("%5.3f", s.P0));
  out.emplace_back();
  out.push_back(vcl::Format("%20s%10s%10s%10s%10s%10s%10s%10s", "Име", "Брой", "Общо", "p", "Долна", "Горна", "z0", "P"));
  for (size_t j = 0; j < cols; ++j) {
    const double c = t.Observed[0][j], n = s.SampleSizes[j];
    const double p = c / n, se = std::sqrt(p * (1 - p) / n);
    const double z0 = (p - s.P0) / std::sqrt(s.P0 * (1 - s.P0) / n);
    // Proportions at ppm level keep their digits, told apart from the interval's ends.
    const std::vector<std::string> f = ReportFigures({p, p - z * se, p + z * se}, 10, 4);
    out.push_back(JoinColumns({vcl::Format("%20s", t.ColumnHeaders[j]), vcl::Format("%10d", Whole(c)),
                           vcl::Format("%10d", Whole(n)), f[0], f[1], f[2], ReportFigure(z0, 10, 4),
                           ReportFigure(TwoSided(z0), 10, 4)}) +
                  " H0" + (std::fabs(z0) > z ? "-" : "+"));
  }
  explain();
  out.emplace_back();
  out.emplace_back();

  // Differences of every pair.
  out.push_back(" --------- ДОВЕРИТЕЛНИ ИНТЕРВАЛИ ЗА РАЗЛИКА НА 2 ПРОПОРЦИИ ( z = " + vcl::Format("%5.3f", z) + " ) --------- ");
  out.emplace_back();
  out.push_back(" H0: p1-p2 =  " + vcl::Format("%5.3f", s.D0));
  out.push_back(" H1: p1-p2 <> " + vcl::Format("%5.3f", s.D0));
  out.emplace_back();
  out.push_back(vcl::Format("%20s%20s%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s", "Име1", "Име2", "Брой1", "Брой2", "Общо1",
                            "Общо2", "p1", "p2", "Долна", "Горна", "z0", "P"));
  for (size_t i = 0; i < cols; ++i)
    for (size_t j = i + 1; j < cols; ++j) {
      const double ci = t.Observed[0][i], cj = t.Observed[0][j], ni = s.SampleSizes[i], nj = s.SampleSizes[j];
      const double p1 = ci / ni, p2 = cj / nj;
      const double se = std::sqrt(p1 * (1 - p1) / ni + p2 * (1 - p2) / nj);
      const double dd = p1 - p2 - s.D0;
      const std::vector<std::string> p12 = ReportFigures({p1, p2}, 10, 4), ends = ReportFigures({dd - z * se, dd + z * se}, 10, 4);
      std::string line = JoinColumns({vcl::Format("%20s", t.ColumnHeaders[i]), vcl::Format("%20s", t.ColumnHeaders[j]),
                                  vcl::Format("%10d", Whole(ci)), vcl::Format("%10d", Whole(cj)),
                                  vcl::Format("%10d", Whole(ni)), vcl::Format("%10d", Whole(nj)), p12[0], p12[1], ends[0],
                                  ends[1]});
      if (se > 0) {
        const double z0 = dd / se;
        line = JoinColumns({line, ReportFigure(z0, 10, 4), ReportFigure(TwoSided(z0), 10, 4)}) + " H0" +
               (std::fabs(z0) > z ? "-" : "+");
      } else {
        // Both proportions 0 or 1: no spread, so no z; the interval is the one point dd.
        line += vcl::Format("%10s%10s", "x", "x") + " H0" + (dd != 0 ? "-" : "+");
      }
      out.push_back(line);
    }
  explain();
  return out;
}
