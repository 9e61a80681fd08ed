#include "RegrEngine.h"

#include "reportfigures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "LargeArrays.h"
#include "outil.h"
#include "SysUtils.h"
#include "oxmat.h"

using vcl::Format;
using vcl::FloatToStr;
using vcl::FloatToStrF;

namespace {

std::vector<std::string> SplitFields(const std::string &s) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    const size_t pos = s.find(';', start);
    if (pos == std::string::npos) {
      f.push_back(s.substr(start));
      return f;
    }
    f.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

bool IsBlank(const std::string &s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

} // namespace

std::string RegrColumnProperty(const IRegrTable &t, int col, int k) {
  if (col == 0) return {};
  const std::string desc = col < 0 ? std::string("Name;p;n; ") : t.Cell(col, t.FixedRows() - 1);
  const std::vector<std::string> f = SplitFields(desc);
  if (k == 0) return std::to_string(f.size());
  if (k < 0 || k > static_cast<int>(f.size())) return "-1";
  return f[static_cast<size_t>(k - 1)];
}

bool ParseRegrTerm(const std::string &name, int k, RegrTerm &term, std::string &error) {
  term = RegrTerm{};
  term.name = name;
  const std::string bad = "*** Коефициентът \"" + name + "\" не е правилно зададен";
  if (name.size() < 2 || name[0] != 'b') {
    error = bad + ".";
    return false;
  }
  std::string rest = name.substr(1);
  size_t start = 0;
  std::vector<int> nums;
  for (;;) {
    const size_t pos = rest.find(',', start);
    const std::string piece = rest.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
    if (piece.empty() || piece.size() > 6 ||
        !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      error = bad + ".";
      return false;
    }
    nums.push_back(std::stoi(piece));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  if (nums.size() == 1 && nums[0] == 0) return true;  // "b0": the constant term
  if (nums.size() > 6) {
    error = bad + ": допустими са най-много 6 множителя.";
    return false;
  }
  for (int v : nums)
    if (v < 1 || v > k) {
      error = bad + Format(": променлива x%d не е сред входните променливи (1..%d).", v, k);
      return false;
    }
  term.vars = nums;
  return true;
}

RegrData RegressionEngine::ExtractData(const IRegrTable &table, const RegrSelection &sel,
                                       const RegrSettings &settings) {
  RegrData d;
  d.k = static_cast<int>(sel.inputColumns.size());
  const int first = table.FixedRows();
  int count = sel.gridRowCount;
  if (count < 0) {
    count = 0;
    while (first + count < table.RowCount() && !IsBlank(table.Cell(sel.responseColumn, first + count)))
      ++count;
  }
  for (int r = first + count + 1; r < table.RowCount(); ++r) d.belowBlank += !IsBlank(table.Cell(sel.responseColumn, r));
  // Levels of every attribute column (descriptor fields 4..).
  std::vector<std::vector<std::string>> levels;
  for (int col : sel.attributeColumns) {
    const int nf = std::stoi(RegrColumnProperty(table, col, 0));
    std::vector<std::string> lv;
    for (int j = 4; j <= nf; ++j) lv.push_back(RegrColumnProperty(table, col, j));
    levels.push_back(lv);
  }
  auto excluded = [&](size_t a, size_t j) {
    return a < sel.levelExcluded.size() && j < sel.levelExcluded[a].size() && sel.levelExcluded[a][j];
  };
  std::vector<double> row(static_cast<size_t>(d.k) + 1);
  for (int r = first; r < first + count; ++r) {
    bool skip = false;
    for (size_t a = 0; a < sel.attributeColumns.size() && !skip; ++a) {
      const int col = sel.attributeColumns[a];
      const std::string cell = table.Cell(col, r);
      std::string text;
      if (RegrColumnProperty(table, col, 3) == "d")
        text = cell;
      else
        text = RegrColumnProperty(table, col, StrToIntAny(cell) + 3);
      const auto &lv = levels[a];
      const auto it = std::find(lv.begin(), lv.end(), text);
      // A level that the descriptor does not list has no filter entry: the row is kept.
      if (it != lv.end() && excluded(a, static_cast<size_t>(it - lv.begin()))) skip = true;
    }
    if (skip) continue;
    bool ok = true;
    for (int v = 0; v <= d.k && ok; ++v) {
      const int col = v < d.k ? sel.inputColumns[static_cast<size_t>(v)] : sel.responseColumn;
      const std::string cell = table.Cell(col, r);
      // An empty cell is no observation: the row is dropped like a non-numeric one.
      const double x = IsBlank(cell) ? MissingValue : static_cast<double>(StrToFloatAny(cell));
      if (IsMissing(x))
        ok = false;
      else
        row[static_cast<size_t>(v)] = x;
    }
    if (!ok) {
      ++d.droppedRows;
      continue;
    }
    d.x.insert(d.x.end(), row.begin(), row.begin() + d.k);
    d.y.push_back(row[static_cast<size_t>(d.k)]);
  }
  d.n = static_cast<int>(d.y.size());
  const size_t K = static_cast<size_t>(d.k);
  d.inputMin.assign(K, 1e34);
  d.inputMax.assign(K, -1e34);
  d.inputMean.assign(K, 0);
  d.inputStdDev.assign(K, 0);
  for (size_t v = 0; v < K; ++v) {
    long double s = 0;
    for (size_t i = 0; i < static_cast<size_t>(d.n); ++i) {
      const double x = d.x[i * K + v];
      d.inputMin[v] = std::min(d.inputMin[v], x);
      d.inputMax[v] = std::max(d.inputMax[v], x);
      s += x;
    }
    const long double mean = d.n > 0 ? s / d.n : 0;
    long double ss = 0;
    for (size_t i = 0; i < static_cast<size_t>(d.n); ++i) ss += (d.x[i * K + v] - mean) * (d.x[i * K + v] - mean);
    d.inputMean[v] = static_cast<double>(mean);
    d.inputStdDev[v] = d.n > 1 ? static_cast<double>(std::sqrt(ss / (d.n - 1))) : 0.0;
  }
  for (int v = 0; v < d.k; ++v)
    d.inputNames.push_back(RegrColumnProperty(table, sel.inputColumns[static_cast<size_t>(v)], 1));
  d.responseName = RegrColumnProperty(table, sel.responseColumn, 1);
  for (size_t a = 0; a < sel.attributeColumns.size(); ++a) {
    std::string line = RegrColumnProperty(table, sel.attributeColumns[a], 1) + " : ";
    for (size_t j = 0; j < levels[a].size(); ++j)
      if (!excluded(a, j)) line += levels[a][j] + "; ";
    d.attributeLines.push_back(line);
  }
  // A declared mixture's components: their total, and no coding for them. Coded, components
  // that add up to a total would satisfy a linear relation with a constant of its own
  // (Σ s_v z_v = 0 when standardised), which no term list of a mixture model can absorb; in their
  // natural fractions the model is the one the user declared.
  std::vector<char> component(K, 0);
  for (int v : settings.mixtureVariables)
    if (v >= 1 && v <= d.k) component[static_cast<size_t>(v - 1)] = 1;
  if (std::find(component.begin(), component.end(), 1) != component.end() && d.n > 0) {
    std::vector<double> sums(static_cast<size_t>(d.n));
    for (size_t i = 0; i < static_cast<size_t>(d.n); ++i) {
      long double s = 0;
      for (size_t v = 0; v < K; ++v)
        if (component[v]) s += d.x[i * K + v];
      sums[i] = static_cast<double>(s);
    }
    const size_t mid = sums.size() / 2;
    std::nth_element(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(mid), sums.end());
    double median = sums[mid];
    if (sums.size() % 2 == 0) {
      const double below = *std::max_element(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(mid));
      median = below + (median - below) / 2;
    }
    d.mixtureTotal = median;
  }
  if (settings.standartization || settings.normalization) {
    d.coding = settings.standartization ? 3 : 1;
    d.keptNatural = component;
    for (size_t v = 0; v < K && d.n > 0; ++v) {
      if (component[v]) continue;
      const bool flat = settings.standartization ? !(d.inputStdDev[v] > 0) : !(d.inputMax[v] > d.inputMin[v]);
      if (flat) {
        d.error = Format("*** Входната променлива x%d (%s) няма разсейване - кодирането ѝ не е възможно.",
                         static_cast<int>(v) + 1, d.inputNames[v]);
        return d;
      }
    }
    for (size_t i = 0; i < static_cast<size_t>(d.n); ++i)
      for (size_t v = 0; v < K; ++v) {
        if (component[v]) continue;
        double &x = d.x[i * K + v];
        x = settings.standartization ? (x - d.inputMean[v]) / d.inputStdDev[v]
                                     : 2 * (x - d.inputMin[v]) / (d.inputMax[v] - d.inputMin[v]) - 1;
      }
  }
  return d;
}

void CopyObservations(const RegrData &from, RegrData &to) {
  to.n = from.n;
  to.k = from.k;
  AssignLarge(to.x, from.x.begin(), from.x.end());
  AssignLarge(to.y, from.y.begin(), from.y.end());
  to.inputMin = from.inputMin;
  to.inputMax = from.inputMax;
  to.inputMean = from.inputMean;
  to.inputStdDev = from.inputStdDev;
  to.coding = from.coding;
  to.keptNatural = from.keptNatural;
  to.mixtureTotal = from.mixtureTotal;
  to.inputNames = from.inputNames;
  to.responseName = from.responseName;
  to.attributeLines = from.attributeLines;
  to.droppedRows = from.droppedRows;
  to.belowBlank = from.belowBlank;
  to.error = from.error;
}

RegrTermRows::RegrTermRows(const RegrData &data, const std::vector<RegrTerm> &terms) : data_(data) {
  for (const RegrTerm &t : terms) {
    std::vector<size_t> v;
    for (int var : t.vars) v.push_back(static_cast<size_t>(var - 1));
    vars_.push_back(v);
  }
}

void RegrTermRows::Row(int i, long double *out) const {
  const double *x = &data_.x[static_cast<size_t>(i) * static_cast<size_t>(data_.k)];
  for (size_t j = 0; j < vars_.size(); ++j) {
    long double v = 1;
    for (size_t var : vars_[j]) v *= x[var];
    out[j] = v;
  }
}

void RegrTermRows::Block(int i0, int count, int p, long double *out, size_t ld) const {
  FormBlock(i0, count, p, out, ld);
}

void RegrTermRows::Block(int i0, int count, int p, double *out, size_t ld) const { FormBlock(i0, count, p, out, ld); }

void RegrTermRows::CompensatedBlock(int i0, int count, int p, double *hi, double *lo, size_t ld) const {
  const size_t C = static_cast<size_t>(count);
  Transpose(i0, count);
  std::vector<const double *> factors;
  for (size_t j = 0; j < vars_.size() && j < static_cast<size_t>(p); ++j) {
    factors.clear();
    for (size_t v : vars_[j]) factors.push_back(&byVariable_[v * C]);
    LsqCompensatedProduct(factors.data(), static_cast<int>(factors.size()), C, hi + j * ld, lo + j * ld);
  }
}

void RegrTermRows::Transpose(int i0, int count) const {
  const size_t K = static_cast<size_t>(data_.k), C = static_cast<size_t>(count);
  byVariable_.resize(K * C);
  const double *x = data_.x.data() + static_cast<size_t>(i0) * K;
  for (size_t r = 0; r < C; ++r)
    for (size_t v = 0; v < K; ++v) byVariable_[v * C + r] = x[r * K + v];
}

template <typename T>
void RegrTermRows::FormBlock(int i0, int count, int p, T *out, size_t ld) const {
  const size_t C = static_cast<size_t>(count);
  Transpose(i0, count);
  for (size_t j = 0; j < vars_.size() && j < static_cast<size_t>(p); ++j) {
    T *col = out + j * ld;
    const std::vector<size_t> &vs = vars_[j];
    if (vs.empty()) {
      std::fill(col, col + C, T(1));
      continue;
    }
    const double *first = &byVariable_[vs[0] * C];
    for (size_t r = 0; r < C; ++r) col[r] = first[r];
    for (size_t f = 1; f < vs.size(); ++f) {
      const double *factor = &byVariable_[vs[f] * C];
      for (size_t r = 0; r < C; ++r) col[r] *= factor[r];
    }
  }
}

namespace {

// Arithmetic modulo the Mersenne prime 2^61 - 1.
constexpr uint64_t kSpanPrime = (uint64_t{1} << 61) - 1;

uint64_t MulMod(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  uint64_t r = static_cast<uint64_t>(p & kSpanPrime) + static_cast<uint64_t>(p >> 61);
  if (r >= kSpanPrime) r -= kSpanPrime;
  return r;
}

uint64_t SubMod(uint64_t a, uint64_t b) { return a >= b ? a - b : a + kSpanPrime - b; }

uint64_t InverseMod(uint64_t a) {
  uint64_t result = 1, e = kSpanPrime - 2;
  while (e) {
    if (e & 1) result = MulMod(result, a);
    a = MulMod(a, a);
    e >>= 1;
  }
  return result;
}

// The rank of a rows x cols matrix (row-major) modulo the prime, by elimination.
int RankMod(std::vector<uint64_t> a, size_t rows, size_t cols) {
  int rank = 0;
  size_t r = 0;
  for (size_t c = 0; c < cols && r < rows; ++c) {
    size_t pivot = r;
    while (pivot < rows && a[pivot * cols + c] == 0) ++pivot;
    if (pivot == rows) continue;
    for (size_t j = 0; j < cols; ++j) std::swap(a[r * cols + j], a[pivot * cols + j]);
    const uint64_t inv = InverseMod(a[r * cols + c]);
    for (size_t i = r + 1; i < rows; ++i) {
      const uint64_t f = MulMod(a[i * cols + c], inv);
      if (f == 0) continue;
      for (size_t j = c; j < cols; ++j) a[i * cols + j] = SubMod(a[i * cols + j], MulMod(f, a[r * cols + j]));
    }
    ++r;
    ++rank;
  }
  return rank;
}

} // namespace

bool MixtureTermsSpanConstant(const std::vector<RegrTerm> &terms, const std::vector<int> &mixtureVariables) {
  std::vector<int> mixture;
  for (int v : mixtureVariables)
    if (v >= 1 && std::find(mixture.begin(), mixture.end(), v) == mixture.end()) mixture.push_back(v);
  if (mixture.empty() || terms.empty()) return false;
  int k = *std::max_element(mixture.begin(), mixture.end());
  for (const RegrTerm &t : terms)
    for (int v : t.vars) k = std::max(k, v);
  // Generic points of the constraint Σ x_m = 1 (the other inputs free), drawn by a fixed
  // sequence: two sets of polynomial functions that differ on the constraint differ at such
  // points but with a chance of about (degree / 2^61) per point. Rows: more points than terms.
  const size_t p = terms.size(), rows = p + 8, cols = p + 1;
  std::vector<uint64_t> a(rows * cols), x(static_cast<size_t>(k) + 1);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) % kSpanPrime;
  };
  for (size_t i = 0; i < rows; ++i) {
    for (int v = 1; v <= k; ++v) x[static_cast<size_t>(v)] = next();
    uint64_t rest = 1;
    for (size_t m = 0; m + 1 < mixture.size(); ++m) rest = SubMod(rest, x[static_cast<size_t>(mixture[m])]);
    x[static_cast<size_t>(mixture.back())] = rest;
    for (size_t j = 0; j < p; ++j) {
      uint64_t value = 1;
      for (int v : terms[j].vars) value = MulMod(value, x[static_cast<size_t>(v)]);
      a[i * cols + j] = value;
    }
    a[i * cols + p] = 1;
  }
  std::vector<uint64_t> termsOnly(rows * p);
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j < p; ++j) termsOnly[i * p + j] = a[i * cols + j];
  return RankMod(a, rows, cols) == RankMod(termsOnly, rows, p);
}

bool RegrCentredAnalysis(const std::vector<RegrTerm> &terms, const LsqFactor &fac,
                         const std::vector<int> &mixtureVariables) {
  return std::any_of(terms.begin(), terms.end(), [](const RegrTerm &t) { return t.vars.empty(); }) ||
         fac.ConstantInSpan() || MixtureTermsSpanConstant(terms, mixtureVariables);
}

std::vector<long double> RegressionEngine::FillFMat(const RegrData &data, const std::vector<RegrTerm> &terms) {
  const size_t n = static_cast<size_t>(data.n), p = terms.size();
  std::vector<long double> f(n * p), row(p);
  const RegrTermRows rows(data, terms);
  for (size_t i = 0; i < n; ++i) {
    rows.Row(static_cast<int>(i), row.data());
    for (size_t j = 0; j < p; ++j) f[j * n + i] = row[j];
  }
  return f;
}

namespace {


// The condition figure of the normal matrix: the product of the element norms (square root of the
// sum of the moduli) of the matrix and of its inverse.
double NormProduct(const std::vector<long double> &a, const std::vector<long double> &inv) {
  long double sa = 0, si = 0;
  for (long double v : a) sa += std::fabs(v);
  for (long double v : inv) si += std::fabs(v);
  return static_cast<double>(std::sqrt(sa) * std::sqrt(si));
}

std::string ConditionLine(double kappa) {
  return "***   Матрицата е лошо обусловена (норма: " + FloatToStr(kappa) +
         ") => Получените резултати може да не са точни.";
}

// The refusal of a singular fit; it advises the regularisation only when it is not already on.
std::string SingularLine(double rcond, bool ridge) {
  return "*** Информационната матрица на модела е особена (реципрочна обусловеност " +
         FloatToStrF(rcond, vcl::TFloatFormat::ffGeneral, 3, 0) +
         "): коефициентите не могат да бъдат определени. Изключете линейно зависимите коефициенти" +
         (ridge ? "." : " или използвайте регуляризация.");
}

} // namespace

long double RegrRidgeFactor(const RegrSettings &s) {
  const long double r = StrToFloatAny(s.regularizationFactor);
  return IsMissing(static_cast<double>(r)) || !(r > 0) ? 0.0L : r;
}

namespace {

// The terms written in the inputs coded z_v = (x_v - mean_v) / sd_v (with "b0" only; a component of
// a declared mixture and an input of one value stay as they are: mean 0, sd 1): x_v = mean_v +
// sd_v z_v expanded over the subsets of each term's factors. monomials: the coded monomials met
// (0-based inputs, sorted; the empty one is the constant), e[u][j] the coefficient of monomial u
// in term j.
struct CodedExpansion {
  std::vector<long double> mean, sd;
  std::vector<std::vector<size_t>> monomials;
  std::vector<std::vector<long double>> e;
  bool constant = false;  // the model has "b0"
};

CodedExpansion ExpandCoded(const RegrData &data, const std::vector<RegrTerm> &terms,
                           const std::vector<int> &mixtureVariables) {
  CodedExpansion x;
  const size_t P = terms.size(), K = static_cast<size_t>(data.k), N = static_cast<size_t>(data.n);
  x.constant = std::any_of(terms.begin(), terms.end(), [](const RegrTerm &t) { return t.vars.empty(); });
  x.mean.assign(K, 0.0L);
  x.sd.assign(K, 1.0L);
  if (x.constant) {
    for (size_t v = 0; v < K; ++v) {
      if (std::find(mixtureVariables.begin(), mixtureVariables.end(), static_cast<int>(v) + 1) != mixtureVariables.end())
        continue;
      long double s = 0, ss = 0;
      for (size_t i = 0; i < N; ++i) s += data.x[i * K + v];
      const long double m = s / N;
      for (size_t i = 0; i < N; ++i) ss += (data.x[i * K + v] - m) * (data.x[i * K + v] - m);
      const long double d = N > 1 ? std::sqrt(ss / (N - 1)) : 0.0L;
      if (d > 0 && std::isfinite(d)) x.mean[v] = m, x.sd[v] = d;
    }
  }
  std::map<std::vector<size_t>, std::vector<long double>> expansion;
  for (size_t j = 0; j < P; ++j) {
    const std::vector<int> &f = terms[j].vars;
    for (unsigned mask = 0; mask < (1u << f.size()); ++mask) {
      std::vector<size_t> key;
      long double coefficient = 1;
      for (size_t q = 0; q < f.size(); ++q) {
        const size_t v = static_cast<size_t>(f[q] - 1);
        if (mask & (1u << q)) {
          key.push_back(v);
          coefficient *= x.sd[v];
        } else {
          coefficient *= x.mean[v];
        }
      }
      if (coefficient == 0) continue;
      std::sort(key.begin(), key.end());
      auto &row = expansion[key];
      row.resize(P, 0.0L);
      row[j] += coefficient;
    }
  }
  for (auto &[key, row] : expansion) {
    x.monomials.push_back(key);
    x.e.push_back(std::move(row));
  }
  return x;
}

// Rows of coded monomials: element u of row i is the product of (x_v - mean_v) / sd_v over the
// factors v of monomial u (0-based input positions); with q (U x c, row-major), the c values
// Σ_u monomial_u q[u][a] instead.
class CodedMonomialRows : public LsqRows {
 public:
  CodedMonomialRows(const RegrData &data, std::vector<std::vector<size_t>> monomials, std::vector<long double> mean,
                    std::vector<long double> sd, std::vector<long double> q = {}, size_t c = 0)
      : data_(data), monomials_(std::move(monomials)), mean_(std::move(mean)), sd_(std::move(sd)), q_(std::move(q)),
        c_(c), z_(static_cast<size_t>(data.k)), g_(monomials_.size()) {}
  void Row(int i, long double *out) const override {
    const size_t K = static_cast<size_t>(data_.k), U = monomials_.size();
    const double *x = &data_.x[static_cast<size_t>(i) * K];
    for (size_t v = 0; v < K; ++v) z_[v] = (x[v] - mean_[v]) / sd_[v];
    long double *g = q_.empty() ? out : g_.data();
    for (size_t u = 0; u < U; ++u) {
      long double value = 1;
      for (size_t v : monomials_[u]) value *= z_[v];
      g[u] = value;
    }
    if (q_.empty()) return;
    for (size_t a = 0; a < c_; ++a) out[a] = 0;
    for (size_t u = 0; u < U; ++u)
      if (g[u] != 0)
        for (size_t a = 0; a < c_; ++a) out[a] += g[u] * q_[u * c_ + a];
  }

 private:
  const RegrData &data_;
  std::vector<std::vector<size_t>> monomials_;
  std::vector<long double> mean_, sd_, q_;
  size_t c_;
  mutable std::vector<long double> z_, g_;
};

// The ridge's weight of each coded monomial: the variance (divisor n) of its column in a model with
// "b0" (its mean square when it has no spread), its mean square in one without; 0 for the
// constant, which is not penalised.
std::vector<long double> CodedWeights(const RegrData &data, const CodedExpansion &x) {
  const size_t U = x.monomials.size(), N = static_cast<size_t>(data.n), B = 256;
  const CodedMonomialRows rows(data, x.monomials, x.mean, x.sd);
  std::vector<long double> sum(U, 0.0L), sumSq(U, 0.0L), blk(B * U), w(U, 0.0L);
  for (size_t r0 = 0; r0 < N; r0 += B) {
    const size_t b = std::min(B, N - r0);
    rows.Block(static_cast<int>(r0), static_cast<int>(b), static_cast<int>(U), blk.data(), B);
    for (size_t u = 0; u < U; ++u)
      for (size_t i = 0; i < b; ++i) {
        sum[u] += blk[u * B + i];
        sumSq[u] += blk[u * B + i] * blk[u * B + i];
      }
  }
  for (size_t u = 0; u < U; ++u) {
    if (x.monomials[u].empty()) continue;
    const long double meanSquare = sumSq[u] / N, m = sum[u] / N;
    w[u] = meanSquare;
    if (x.constant) {
      const long double variance = meanSquare - m * m;
      // Below the rounding of the sums the column has no spread.
      if (variance > 1e-12L * meanSquare) w[u] = variance;
    }
  }
  return w;
}

} // namespace

LsqRidge RegrRidge(const RegrData &data, const std::vector<RegrTerm> &terms, long double r,
                   const std::vector<int> &mixtureVariables) {
  LsqRidge ridge;
  const size_t P = terms.size(), N = static_cast<size_t>(data.n);
  if (!(r > 0) || P == 0 || N == 0) return ridge;
  const CodedExpansion x = ExpandCoded(data, terms, mixtureVariables);
  const std::vector<long double> w = CodedWeights(data, x);
  for (size_t u = 0; u < x.monomials.size(); ++u) {
    if (x.monomials[u].empty()) continue;
    const long double scale = std::sqrt(r * w[u]);
    for (size_t j = 0; j < P; ++j) ridge.rows.push_back(scale * x.e[u][j]);
    ++ridge.count;
  }
  return ridge;
}

std::vector<long double> RegrRidgeBasis::Terms(const std::vector<long double> &d) const {
  const size_t P = d.size();
  std::vector<long double> b(P, 0.0L);
  for (size_t j = 0; j < P; ++j)
    for (size_t a = 0; a < P; ++a) b[j] += toTerms[j * P + a] * d[a];
  return b;
}

std::vector<long double> RegrRidgeBasis::TermsMatrix(const std::vector<long double> &m) const {
  const size_t P = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(m.size()))));
  std::vector<long double> tm(P * P, 0.0L), out(P * P, 0.0L);
  for (size_t j = 0; j < P; ++j)
    for (size_t a = 0; a < P; ++a)
      if (toTerms[j * P + a] != 0)
        for (size_t c = 0; c < P; ++c) tm[j * P + c] += toTerms[j * P + a] * m[a * P + c];
  for (size_t j = 0; j < P; ++j)
    for (size_t k = 0; k < P; ++k)
      for (size_t c = 0; c < P; ++c) out[j * P + k] += tm[j * P + c] * toTerms[k * P + c];
  return out;
}

RegrRidgeBasis MakeRegrRidgeBasis(const RegrData &data, const std::vector<RegrTerm> &terms, long double r,
                                  const std::vector<int> &mixtureVariables) {
  RegrRidgeBasis basis;
  const size_t P = terms.size();
  if (!(r > 0) || P == 0 || data.n <= 0) return basis;
  const CodedExpansion x = ExpandCoded(data, terms, mixtureVariables);
  const size_t U = x.monomials.size();
  // Each term's leading monomial: the coded product of all its factors (coefficient Π sd_v).
  std::vector<size_t> lead(P);
  std::vector<bool> taken(U, false);
  for (size_t j = 0; j < P; ++j) {
    std::vector<size_t> key;
    for (int v : terms[j].vars) key.push_back(static_cast<size_t>(v - 1));
    std::sort(key.begin(), key.end());
    const auto at = std::find(x.monomials.begin(), x.monomials.end(), key);
    if (at == x.monomials.end()) return basis;
    lead[j] = static_cast<size_t>(at - x.monomials.begin());
    if (taken[lead[j]]) return basis;  // a term repeated
    taken[lead[j]] = true;
  }
  // Reduction in the order of the degrees: column j loses the part of every lower term k that
  // stands on k's leading monomial (E = B W, W unit triangular in that order). A term's expansion
  // holds only the monomials that divide its own, so no other term of its degree meets it.
  std::vector<size_t> order(P);
  for (size_t j = 0; j < P; ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t c) { return terms[a].vars.size() < terms[c].vars.size(); });
  std::vector<std::vector<long double>> col(P, std::vector<long double>(U));
  for (size_t j = 0; j < P; ++j)
    for (size_t u = 0; u < U; ++u) col[j][u] = x.e[u][j];
  std::vector<long double> w(P * P, 0.0L);  // w[k * P + j]
  for (size_t a = 0; a < P; ++a) {
    const size_t j = order[a];
    for (size_t c = 0; c < a; ++c) {
      const size_t k = order[c];
      const long double mu = col[j][lead[k]] / col[k][lead[k]];
      if (mu == 0) continue;
      for (size_t u = 0; u < U; ++u)
        if (col[k][u] != 0) col[j][u] -= mu * col[k][u];
      col[j][lead[k]] = 0;
      w[k * P + j] = mu;
    }
  }
  // Orthonormal columns Q (in the order of the degrees) of the reduced columns scaled to unit
  // length, B D = Q R, by Gram-Schmidt twice.
  std::vector<long double> q(U * P, 0.0L), rr(P * P, 0.0L), scale(P);
  for (size_t a = 0; a < P; ++a) {
    const size_t j = order[a];
    long double norm = 0;
    for (long double v : col[j]) norm += v * v;
    norm = std::sqrt(norm);
    if (!(norm > 0) || !std::isfinite(norm)) return RegrRidgeBasis();
    scale[j] = 1 / norm;
    std::vector<long double> v(U);
    for (size_t u = 0; u < U; ++u) v[u] = col[j][u] * scale[j];
    for (int pass = 0; pass < 2; ++pass)
      for (size_t c = 0; c < a; ++c) {
        long double dot = 0;
        for (size_t u = 0; u < U; ++u) dot += q[u * P + c] * v[u];
        for (size_t u = 0; u < U; ++u) v[u] -= dot * q[u * P + c];
        rr[c * P + a] += dot;
      }
    long double len = 0;
    for (long double e : v) len += e * e;
    len = std::sqrt(len);
    // Columns dependent to within the rounding of the reduction.
    if (!(len > 1e-12L)) return RegrRidgeBasis();
    rr[a * P + a] = len;
    for (size_t u = 0; u < U; ++u) q[u * P + a] = v[u] / len;
  }
  // T column by column: β = D R^-1 e_a (back substitution), then W b = β from the highest degree
  // down.
  basis.toTerms.assign(P * P, 0.0L);
  for (size_t a = 0; a < P; ++a) {
    std::vector<long double> z(P, 0.0L), beta(P, 0.0L), b(P, 0.0L);
    for (size_t i = P; i-- > 0;) {
      long double s = i == a ? 1.0L : 0.0L;
      for (size_t l = i + 1; l < P; ++l) s -= rr[i * P + l] * z[l];
      z[i] = s / rr[i * P + i];
    }
    for (size_t c = 0; c < P; ++c) beta[order[c]] = scale[order[c]] * z[c];
    for (size_t c = P; c-- > 0;) {
      const size_t k = order[c];
      long double s = beta[k];
      for (size_t e = c + 1; e < P; ++e) s -= w[k * P + order[e]] * b[order[e]];
      b[k] = s;
    }
    for (size_t j = 0; j < P; ++j) basis.toTerms[j * P + a] = b[j];
  }
  const std::vector<long double> weight = CodedWeights(data, x);
  for (size_t u = 0; u < U; ++u) {
    if (x.monomials[u].empty()) continue;
    const long double s = std::sqrt(r * weight[u]);
    for (size_t a = 0; a < P; ++a) basis.ridge.rows.push_back(s * q[u * P + a]);
    ++basis.ridge.count;
  }
  basis.rows = std::make_shared<CodedMonomialRows>(data, x.monomials, x.mean, x.sd, std::move(q), P);
  return basis;
}

bool RegressionEngine::Lsq(const LsqRows &rows, LsqResponse y, int n, int p, const LsqRidge &ridge,
                           const RegrSettings &settings, LsqFactor &fac, std::vector<std::string> &messages,
                           const std::vector<long double> *ones) {
  Status("Multiply");
  if (Stop()) return false;
  Status("Copy");
  if (settings.regularization) messages.push_back("*** Регуляризация с фактор " + settings.regularizationFactor);
  if (Stop()) return false;
  Status("Invert");
  const bool ok = fac.Factor(rows, n, p, ridge, y, ones);
  if (Stop()) return false;
  if (!ok) {
    messages.push_back(SingularLine(fac.Rcond(), !ridge.Empty()));
    return false;
  }
  Status("Multiply");
  const double kappa = NormProduct(fac.Normal(), fac.Inverse());
  if (kappa > 100000) messages.push_back(ConditionLine(kappa));
  if (Stop()) return false;
  Status("Done");
  return true;
}

bool RegressionEngine::CalcModel(const RegrData &data, const std::vector<RegrTerm> &terms, int k,
                                 const RegrSettings &settings, TFitStatistics &st, std::vector<double> &b,
                                 std::vector<std::string> &messages, const TFoldRows *fold) {
  const int n = data.n;
  const std::vector<RegrTerm> sub(terms.begin(), terms.begin() + k);
  const RegrTermRows termRows(data, sub);
  const std::vector<double> &y = data.y;
  LsqFactor fac;
  const bool own = !(fold && fold->rows && fold->y);
  // A ridge is fitted in its basis (MakeRegrRidgeBasis), whose columns the pass below reads too.
  const long double ridge = RegrRidgeFactor(settings);
  const RegrRidgeBasis basis = own ? MakeRegrRidgeBasis(data, sub, ridge, settings.mixtureVariables) : RegrRidgeBasis();
  const LsqRows &rows = basis ? *basis.rows : termRows;
  const bool factored =
      own ? Lsq(rows, y, n, k, basis ? basis.ridge : RegrRidge(data, sub, ridge, settings.mixtureVariables), settings,
                fac, messages)
          : Lsq(*fold->rows, *fold->y, fold->count, k, LsqRidge(), settings, fac, messages, fold->ones);
  if (!factored) return false;
  // Factored from the observations themselves, the refinement's fit spares the pass the rows in
  // extended precision.
  LsqFitted fitted;
  const std::vector<long double> bl = fac.Solve(own ? &fitted : nullptr);
  const std::vector<long double> coefficients = basis ? basis.Terms(bl) : bl;
  b.assign(coefficients.begin(), coefficients.end());
  long double sy = 0;
  for (double v : y) sy += v;
  const long double ym = sy / n;
  const bool centred = RegrCentredAnalysis(sub, fac, settings.mixtureVariables);
  const long double centre = centred ? ym : 0;
  long double sst = 0;
  for (double v : y) sst += (v - centre) * (v - centre);
  // One pass: predictions, sums of squares and, when asked, the deleted residuals.
  const LsqObservationSums sums =
      LsqObservationPass(rows, n, k, y, bl, own ? &fitted : nullptr, centre, fac, st.computePress, nullptr, nullptr,
                         nullptr);
  long double sse = sums.sse;
  if (sse <= 1e-30L * sst) sse = 0;  // a perfect fit, as in the full run
  st.yMean = static_cast<double>(ym);
  st.dfe = n - k;
  st.dfr = centred ? k - 1 : k;
  st.dft = centred ? n - 1 : n;
  st.sse = static_cast<double>(sse);
  st.ssr = static_cast<double>(sums.ssr);
  st.sst = static_cast<double>(sst);
  st.r = sst > 0 ? static_cast<double>(std::sqrt(sums.ssr / sst)) : 0;
  st.mse = n > k ? st.sse / (n - k) : 0;
  const double rad = n > k ? 1 - double(st.dft) / (n - k) * (1 - st.r * st.r) : 0;
  st.rAdj = rad > 0 ? std::sqrt(rad) : 0;
  st.cp = st.s2 > 0 ? st.sse / st.s2 - (n - 2 * k) : 0;
  if (st.computePress) {
    st.press = static_cast<double>(sums.press);
    st.rSqPred = sst > 0 ? std::max(0.0, 1 - st.press / st.sst) : 0;
  }
  return true;
}

std::string PrintModel(const std::string &prefix, const TFitStatistics &stats, const std::vector<double> &b,
                       const std::vector<RegrTerm> &terms, TFitStatistics *store) {
  std::string eq = prefix + "y = ";
  for (size_t j = 0; j < terms.size() && j < b.size(); ++j) {
    if (terms[j].vars.empty()) {
      eq += ReportFigure(b[j], 3, 3);
    } else {
      eq += "+" + ReportFigure(b[j], 3, 3);
      for (int v : terms[j].vars) eq += "x" + std::to_string(v);
    }
  }
  eq = ReplaceAll(eq, "+-", "-");
  const double s = std::sqrt(std::max(0.0, stats.mse));
  std::string sum = prefix;
  // S and PRESS carry the response's unit: below their three decimals they keep four significant
  // digits; the coefficients of determination and Cp keep three decimals.
  sum += "S=" + ReportFigure(s, 5, 3);
  if (stats.cp > 0)
    sum += Format(", R-sq=%5.3f, R-sq(adj)=%5.3f, Cp=%5.3f", stats.r * stats.r, stats.rAdj * stats.rAdj, stats.cp);
  else
    sum += Format(", R-sq=%5.3f, R-sq(adj)=%5.3f", stats.r * stats.r, stats.rAdj * stats.rAdj);
  if (stats.computePress) sum += ", PRESS=" + ReportFigure(stats.press, 5, 3) + Format(", R-sq(pred)=%5.3f", stats.rSqPred);
  if (store) {
    store->equation = eq;
    store->summary = sum;
  }
  return eq;
}
