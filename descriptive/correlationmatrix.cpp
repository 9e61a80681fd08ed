#include "correlationmatrix.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "datatable.h"

#include <algorithm>
#include <cmath>

namespace {

// Sum of (x - mx)^2 in index order.
double SquaredDeviations(const double *x, size_t n, double mx) {
  double q = 0;
  for (size_t k = 0; k < n; ++k) {
    const double d = x[k] - mx;
    q += d * d;
  }
  return q;
}

// r, P and the limits from the sums of squared deviations qx, qy and of their products qxy.
TCorrelationPair PairFromSums(double qx, double qy, double qxy, size_t n, double alpha) {
  TCorrelationPair pair;
  if (qx * qy == 0) return pair;
  double r = qxy / std::sqrt(qx * qy);
  // Rounding can carry a perfect correlation just past 1 or keep it just below.
  if (std::fabs(std::fabs(r) - 1) < 1e-14) r = r > 0 ? 1 : -1;
  pair.R = r;
  const double oneMinus = 1 - r * r;
  if (oneMinus > 0 && n >= 3) {
    const double t = r * std::sqrt(static_cast<double>(n) - 2) / std::sqrt(oneMinus);
    const long double tail = StudentTail(static_cast<int>(n - 2), std::fabs(t));
    if (!IsMissing(static_cast<double>(tail))) pair.P = static_cast<double>(2 * tail);
  }
  if (n > 3 && std::fabs(r) < 1) {
    const double z = -static_cast<double>(NormalQuantile(alpha / 2));
    const double w = 0.5 * std::log((1 + r) / (1 - r));
    const double h = z / std::sqrt(static_cast<double>(n) - 3);
    pair.Lower = std::tanh(w - h);
    pair.Upper = std::tanh(w + h);
  }
  return pair;
}

} // namespace

TCorrelationPair CorrelatePair(const double *x, const double *y, size_t n, double mx, double my, double alpha) {
  // Deviations from the means keep the sums well conditioned in double precision.
  double qx = 0, qy = 0, qxy = 0;
  for (size_t k = 0; k < n; ++k) {
    const double dx = x[k] - mx, dy = y[k] - my;
    qx += dx * dx;
    qy += dy * dy;
    qxy += dx * dy;
  }
  return PairFromSums(qx, qy, qxy, n, alpha);
}

TVectorBasicStat ExtractCorrelationData(const oxgrid::GridData &grid, const std::vector<int> &dataColumns, int rows,
                                        const TStrataRows &filter, int *droppedRows) {
  const size_t m = dataColumns.size();
  TVectorBasicStat vars(m);
  const int lastRow = std::max(0, std::min(rows, grid.RowCount() - 1));
  const std::vector<char> pass = filter.PassingClasses(1);
  // Every column read on its own, then the rows that are numbers in every column kept, then each
  // column's statistics.
  std::vector<std::vector<double>> read(m);
  for (size_t j = 0; j < m; ++j) {
    const int c = dataColumns[j];
    std::vector<double> &col = read[j];
    col.assign(static_cast<size_t>(lastRow), MissingValue);
    if (c < 1 || c >= grid.ColCount()) continue;
    for (int r = 1; r <= lastRow; ++r)
      if (pass[static_cast<size_t>(filter.RowClass(r))]) col[static_cast<size_t>(r - 1)] = static_cast<double>(StrToFloatAny(grid.CellView(c, r)));
  }
  std::vector<int> kept;
  int dropped = 0;
  for (int r = 1; r <= lastRow; ++r) {
    if (!pass[static_cast<size_t>(filter.RowClass(r))]) continue;
    bool complete = true;
    for (size_t j = 0; j < m && complete; ++j) complete = !IsMissing(read[j][static_cast<size_t>(r - 1)]);
    if (complete) kept.push_back(r - 1);
    else ++dropped;
  }
  if (droppedRows) *droppedRows = dropped;
  for (size_t j = 0; j < m; ++j) {
    TDataVector values;
    values.reserve(kept.size());
    for (int k : kept) values.push_back(read[j][static_cast<size_t>(k)]);
    std::vector<double>().swap(read[j]);
    ComputeBasicStat(values, vars[j]);
    vars[j].Data = std::move(values);
  }
  for (size_t j = 0; j < m; ++j) {
    const int c = dataColumns[j];
    vars[j].Name = c >= 1 && c < grid.ColCount() ? ox::GetColumnProperty(c, 1, grid) : std::string();
  }
  return vars;
}

std::vector<std::string> CorrelationReport(const TVectorBasicStat &vars, double alpha) {
  if (IsMissing(alpha) || alpha <= 0 || alpha >= 1) alpha = 0.05;
  std::vector<std::string> out{"      Корелации", std::string(21, '-'), ""};
  const size_t N = vars.size();
  if (N < 2) {
    out.emplace_back(" Необходими са повече от една променливи за изчисляване на корелация ... ");
  } else {
    const std::string a = vcl::FloatToStr(alpha);
    // Every pair's sums as CorrelatePair forms them (each in index order, so the numbers are
    // the same), with each column's own sum of squares formed once and the products of one
    // column with four others gathered in one pass.
    std::vector<double> squares(N);
    for (size_t j = 0; j < N; ++j) squares[j] = SquaredDeviations(vars[j].Data.data(), vars[j].Data.size(), vars[j].Mean);
    std::vector<TCorrelationPair> row(N);
    auto pairs = [&](size_t i) {
      const TDataVector &y = vars[i].Data;
      const double my = vars[i].Mean;
      for (size_t j = i + 1; j < N;) {
        const size_t n = std::min(vars[j].Data.size(), y.size());
        size_t block = 1;
        while (block < 4 && j + block < N && std::min(vars[j + block].Data.size(), y.size()) == n &&
               vars[j + block].Data.size() == vars[j].Data.size())
          ++block;
        const bool whole = vars[j].Data.size() == n && y.size() == n;
        if (block < 4 || !whole) {
          // Columns of other lengths (the sums of squares then run over the shorter length).
          const TDataVector &x = vars[j].Data;
          row[j] = CorrelatePair(x.data(), y.data(), n, vars[j].Mean, my, alpha);
          ++j;
          continue;
        }
        const double *x0 = vars[j].Data.data(), *x1 = vars[j + 1].Data.data(), *x2 = vars[j + 2].Data.data(),
                     *x3 = vars[j + 3].Data.data();
        const double m0 = vars[j].Mean, m1 = vars[j + 1].Mean, m2 = vars[j + 2].Mean, m3 = vars[j + 3].Mean;
        double q0 = 0, q1 = 0, q2 = 0, q3 = 0;
        for (size_t k = 0; k < n; ++k) {
          const double dy = y[k] - my;
          q0 += (x0[k] - m0) * dy;
          q1 += (x1[k] - m1) * dy;
          q2 += (x2[k] - m2) * dy;
          q3 += (x3[k] - m3) * dy;
        }
        const double q[4] = {q0, q1, q2, q3};
        for (size_t b = 0; b < 4; ++b) row[j + b] = PairFromSums(squares[j + b], squares[i], q[b], n, alpha);
        j += 4;
      }
    };
    // A column is 20 characters wide, or wider by the name that heads it, so that no two names run
    // together (the five lines of a row widen alike).
    auto width = [&](size_t j) {
      const std::string &name = vars[j].Name;
      const size_t chars = static_cast<size_t>(
          std::count_if(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
      return std::max<size_t>(20, chars + 1);
    };
    auto value = [&](size_t j, double v) {
      const std::string w = std::to_string(width(j));
      return IsMissing(v) ? vcl::Format("%" + w + "s", "x") : vcl::Format("%" + w + ".5g", v);
    };
    for (size_t i = 0; i + 1 < N; ++i) {
      pairs(i);
      std::string lines[5] = {vcl::Format("%45s", vars[i].Name), vcl::Format("%45s", "Коефициент на корелация Rxy"),
                              vcl::Format("%45s", "Вероятност за незначимост на Rxy - P"),
                              vcl::Format("%45s", "Долна дов. граница за Rxy (" + a + ")"),
                              vcl::Format("%45s", "Горна дов. граница за Rxy (" + a + ")")};
      for (size_t j = 0; j < N; ++j) {
        if (j == i) continue;
        if (j < i) {
          for (std::string &l : lines) l += std::string(width(j), ' ');
          continue;
        }
        const TCorrelationPair &p = row[j];
        lines[0] += vcl::Format("%" + std::to_string(width(j)) + "s", vars[j].Name);
        lines[1] += value(j, p.R);
        lines[2] += value(j, p.P);
        lines[3] += value(j, p.Lower);
        lines[4] += value(j, p.Upper);
      }
      for (std::string &l : lines) out.push_back(l);
      out.emplace_back();
    }
  }
  out.emplace_back();
  out.emplace_back("  Базови статистики");
  out.push_back(std::string(21, '-'));
  out.emplace_back();
  for (const TBasicStat &v : vars) {
    for (const std::string &l : BasicStatReport(v)) out.push_back(l);
    out.emplace_back();
  }
  return out;
}
