/*
 * Turns a set of build options into the rows of an experimental design. BuildDesignRows picks one
 * path from the method text: extreme vertices with centroids, rejection sampling in a simplex,
 * unit-cube points that ScaleUnitPoints maps to bounds or levels, or GenerateDesignPoints for
 * whatever remains. The paths write their rows, message and flags into one TDoeBuildOutput.
 * CrossDesign stands apart: it works on grids and pairs the rows of two finished plans.
 */
#include "DoeBuild.h"

#include "ExtremeVertices.h"
#include "SysUtils.h"
#include "outilgrid.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>

const char *const LptauMissingMessage = "Error: could not find libox_lptau.so";

namespace {
// Most dimensions the library serves.
constexpr int32_t kLptauMaxDims = 51;


// The result can reach 1 from an input below it: 0.9999996 gives 1. ScaleUnitPoints has to cope
// with that end value.
double RoundTo6(double x) { return std::round(x * 1e6) / 1e6; }
} // namespace

// ---- LP-tau library ----------------------------------------------------------------------------

TLptauLibrary::~TLptauLibrary() {
  if (handle_) dlclose(handle_);
}

// A second call after a success returns at once and ignores the folder. After any call handle_ and
// fn_ are either both set or both null, so a failed Open can be tried again; message is written
// only on failure.
bool TLptauLibrary::Open(const std::string &folder, std::string &message) {
  if (handle_) return true;
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += LptauLibraryName;
  // RTLD_NOW resolves the library's function symbols here, so an unresolved one shows up as a
  // failed load and not later, during a call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_) fn_ = reinterpret_cast<int32_t (*)(int32_t, int32_t, double *)>(dlsym(handle_, "lptau"));
  if (!fn_) {
    // The file loaded but has no "lptau" symbol. The handle is closed and cleared, or the next
    // Open would report success without a function and the destructor would close it again.
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    message = LptauMissingMessage;
    return false;
  }
  return true;
}

bool TLptauLibrary::Point(int32_t index, int32_t dims, double *out) const {
  // The upper limit on dims also protects the fixed buffer below, which has exactly that many
  // places.
  if (!fn_ || dims < 1 || dims > kLptauMaxDims) return false;
  // The library writes into a local buffer, so out changes only when the return code is 0.
  double buffer[kLptauMaxDims] = {};
  if (fn_(index, dims, buffer) != 0) return false;
  std::copy(buffer, buffer + dims, out);
  return true;
}

// ---- Scaling -----------------------------------------------------------------------------------

TDataMatrix ScaleUnitPoints(const TDataMatrix &unit, const TDataVector &lower, const TDataVector &upper,
                            const TDataMatrix &levels) {
  TDataMatrix rows(unit.size());
  for (size_t r = 0; r < unit.size(); ++r) {
    rows[r].resize(unit[r].size());
    for (size_t k = 0; k < unit[r].size(); ++k) {
      const double t = unit[r][k];
      const TDataVector *list = k < levels.size() && !levels[k].empty() ? &levels[k] : nullptr;
      if (list) {
        const size_t L = list->size();
        // The L levels split [0, 1) into equal parts: with L = 3, t = 0.5 gives floor(1.5) = 1,
        // the second level. At t = 1 the product is L itself, one past the end, and the minimum
        // brings it back to the last level.
        rows[r][k] = (*list)[std::min(L - 1, static_cast<size_t>(std::floor(static_cast<double>(L) * t)))];
      } else {
        // A variable without a bound falls back to 0 below and 1 above, which leaves the unit
        // value as it is when both are absent.
        const double lo = k < lower.size() ? lower[k] : 0, up = k < upper.size() ? upper[k] : 1;
        rows[r][k] = lo + t * (up - lo);
      }
    }
  }
  return rows;
}

// ---- Mixtures ----------------------------------------------------------------------------------

TDataMatrix ExtremeVertexDesign(const TDataVector &lower, const TDataVector &upper, TDesignProgress *owner) {
  // The number of components comes from lower alone, so upper must be at least as long.
  const int n = static_cast<int>(lower.size());
  TDataMatrix design;
  TFFOptions o;
  o.FactorCount = n;
  o.RunLimit = 1000000;
  o.Mixture = true;
  o.MixtureMethod = "extvert:";
  o.Lower = lower;
  o.Upper = upper;
  o.LevelCounts.assign(n, 2);
  for (int i = 0; i < n; ++i) o.Levels.push_back({lower[i], upper[i]});
  o.CubeRepetitions = 1;
  o.Owner = owner;
  // A vertex of the region has at most one component off its bounds, and a pass finds it only when
  // that component is d, the one that takes the rest of the total. Hence one pass for each
  // component. The design goes back in as the starting rows, which keeps the earlier vertices and
  // lets the generator drop those it meets again. The run limit counts anew in each pass.
  for (int d = 1; d <= n; ++d) {
    o.DependentComponent = d;
    GenerateDesignPoints(design, o, design);
  }
  if (design.empty()) return design;
  // The centroids are taken over this copy, because design grows below and an added centroid must
  // not weigh in the next one.
  const TDataMatrix vertices = design;
  auto same = [](const TDataVector &a, const TDataVector &b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += std::fabs(a[i] - b[i]);
    return s < 1e-7;
  };
  auto centroid = [&](const std::vector<size_t> &members) {
    TDataVector c(n, 0.0);
    for (size_t m : members)
      for (int i = 0; i < n; ++i) c[i] += vertices[m][i];
    for (double &v : c) v /= static_cast<double>(members.size());
    return c;
  };
  std::vector<size_t> all(vertices.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  const TDataVector overall = centroid(all);
  if (std::none_of(vertices.begin(), vertices.end(), [&](const TDataVector &v) { return same(v, overall); }))
    design.push_back(overall);
  // Face groups: for each component j, the vertices that share one of its bounds lie on the face
  // x_j = bound. A component that took the rest of the total carries the rounding of that sum, so
  // a bound is matched within the generator's 1e-7; a value that is no bound makes no face (two
  // vertices that merely agree in it are not a face, and whether they agree to the last bit would
  // depend on the order of the sum, leaving the design of a symmetric region lopsided).
  auto atBound = [&](double v, int j) {
    // The lower bound is tested first, so a component whose two bounds coincide yields one group,
    // not two.
    return std::fabs(v - lower[j]) < 1e-7 ? 0 : std::fabs(v - upper[j]) < 1e-7 ? 1 : -1;
  };
  std::vector<std::vector<size_t>> groups;
  for (int j = 0; j < n; ++j) {
    // Marks the vertices already placed in a group for component j, so that the same face is not
    // collected again from each of its members. With bounds 0 and 1 and the vertices (1,0,0),
    // (0,1,0), (0,0,1), component 1 gives one face at 0 with two vertices; its single vertex at 1
    // makes no group.
    std::vector<bool> grouped(vertices.size(), false);
    for (size_t a = 0; a < vertices.size(); ++a) {
      const int bound = atBound(vertices[a][j], j);
      if (grouped[a] || bound < 0) continue;
      std::vector<size_t> group;
      for (size_t b = 0; b < vertices.size(); ++b)
        if (atBound(vertices[b][j], j) == bound) group.push_back(b);
      if (group.size() > 1) {
        for (size_t m : group) grouped[m] = true;
        groups.push_back(group);
      }
    }
  }
  for (const auto &g : groups) {
    const TDataVector c = centroid(g);
    // The comparison runs over the growing design, so a face centroid that equals a vertex, the
    // overall centroid or an earlier face centroid is left out.
    if (std::none_of(design.begin(), design.end(), [&](const TDataVector &v) { return same(v, c); }))
      design.push_back(c);
  }
  return design;
}

namespace {
// Rejection sampling: the first m - 1 components are drawn evenly between their bounds, the last
// is what remains to 1, and the point counts only if that remainder lies within its own bounds.
void RandomMixture(const TDoeBuildInput &in, std::mt19937_64 &rng, TDoeBuildOutput &out) {
  const int m = in.N;
  if (m < 2 || static_cast<int>(in.Lower.size()) < m || static_cast<int>(in.Upper.size()) < m) {
    out.Failed = true;
    return;
  }
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  // The cap ends the loop when the bounds leave little or no room on the simplex. It covers the
  // whole build: 10 requested points share 1,000,000 draws.
  const int64_t limit = RandomMixtureAttemptsPerPoint * std::max(1, in.NRunsMix);
  int64_t attempts = 0;
  TDataVector x(m);
  while (static_cast<int>(out.Rows.size()) < in.NRunsMix) {
    if (in.StopRequested && in.StopRequested()) {
      out.Stopped = true;
      return;
    }
    if (++attempts > limit) {
      // Giving up sets neither Failed nor Stopped; the points found so far stay in the rows and
      // the message tells how many there are.
      out.Message = "Не бяха намерени достатъчно точки в зададената подобласт на симплекса (намерени " +
                    std::to_string(out.Rows.size()) + " от " + std::to_string(in.NRunsMix) + ").";
      return;
    }
    double sum = 0;
    for (int i = 0; i < m - 1; ++i) {
      x[i] = in.Lower[i] + uniform(rng) * (in.Upper[i] - in.Lower[i]);
      sum += x[i];
    }
    x[m - 1] = 1.0 - sum;
    if (x[m - 1] >= in.Lower[m - 1] && x[m - 1] <= in.Upper[m - 1]) {
      out.Rows.push_back(x);
      if (in.Accepted) in.Accepted(static_cast<int>(out.Rows.size()));
    }
  }
}

void SpaceFilling(const TDoeBuildInput &in, bool lptau, std::mt19937_64 &rng, TDoeBuildOutput &out) {
  const int n = in.N, count = std::max(0, in.R);
  TDataMatrix unit(count, TDataVector(n));
  if (lptau) {
    // Local to the branch, so the library is unloaded when the block ends, after all points have
    // been copied out.
    TLptauLibrary library;
    if (!library.Open(in.InstallDir, out.Message)) {
      out.Failed = true;
      return;
    }
    // The sequence is read from index 1 while the rows count from 0.
    for (int i = 1; i <= count; ++i) {
      if (!library.Point(i, n, unit[i - 1].data())) {
        out.Message = "Библиотеката ox_lptau не изчислява точки в " + std::to_string(n) +
                      " измерения (най-много 51).";
        out.Failed = true;
        return;
      }
      // The points are kept with the six decimals of the point-file format.
      for (double &t : unit[i - 1]) t = RoundTo6(t);
    }
  } else {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (auto &row : unit)
      for (double &t : row) t = uniform(rng);
  }
  out.Rows = ScaleUnitPoints(unit, in.Lower, in.Upper, in.Levels);
}

void GeneratorMethod(const TDoeBuildInput &in, TDoeBuildOutput &out) {
  TFFOptions o;
  o.FactorCount = in.N;
  // For mixtures R plays no part; a fixed high limit lets the lattice be enumerated and filtered
  // in full.
  o.RunLimit = in.Mixture ? 1000000 : in.R;
  o.Fraction = in.Mixture ? 0 : in.Fraction;
  o.Blocking = in.Blocking;
  o.Rotatable = in.Rotatable;
  o.CubeRepetitions = in.CubeRepetitions;
  o.CenterPoints = in.CenterPoints;
  o.StarRepetitions = in.StarRepetitions;
  o.CenterPoints2 = in.Blocking ? in.CenterPoints2 : 0;
  o.Alpha = in.Alpha;
  o.Mixture = in.Mixture;
  o.MixtureTotal = 1.0;
  o.Method = in.Method;
  o.MixtureMethod = in.MixtureMethod;
  o.Owner = in.Owner;
  if (in.Mixture) {
    const int order = std::max(1, in.ModelOrderMix);
    const bool centroid = ContainsNoCase("centroid:", in.MixtureMethod);
    o.Lower.assign(in.N, 0.0);
    o.Upper.assign(in.N, 1.0);
    for (int i = 0; i < in.N; ++i) {
      // Candidate values of a component. Order 3 gives 0, 1/2, 1/3, 1 for a centroid design, whose
      // non-zero components are equal shares, and 0, 1/3, 2/3, 1 for a lattice. The generator
      // tries all combinations and keeps those that add up to the total.
      TDataVector levels{0.0};
      if (centroid)
        for (int k = 2; k <= order; ++k) levels.push_back(1.0 / k);
      else
        for (int k = 1; k < order; ++k) levels.push_back(static_cast<double>(k) / order);
      levels.push_back(1.0);
      o.Levels.push_back(levels);
      o.LevelCounts.push_back(static_cast<double>(levels.size()));
    }
  } else {
    o.Lower = in.Lower;
    o.Upper = in.Upper;
    o.Levels = in.Levels;
    o.LevelCounts = in.LevelCounts;
  }
  const TDesignResult r = GenerateDesignPoints(TDataMatrix(), o, out.Rows);
  out.Message = r.Message;
  out.Stopped = r.Status == TDesignStatus::Stopped;
  out.Failed = r.Status == TDesignStatus::Refused;
  // The lattice itself contains the point with equal shares only when the order is a multiple of
  // N: with N = 3 and order 2 the levels 0, 1/2, 1 cannot produce 1/3.
  if (in.Mixture && in.AddCentralDesign && ContainsNoCase("scheffe:", in.MixtureMethod) && !out.Failed)
    out.Rows.push_back(TDataVector(in.N, 1.0 / in.N));
  // The star points of a composite design may reach beyond a bound that limits a setting: the
  // design is the one asked for, and the user is told.
  if (!in.Mixture && r.Status == TDesignStatus::Completed)
    out.Message = BoundCrossingMessage(BoundCrossings(out.Rows, o), in.Names);
}
} // namespace

std::string BoundCrossingMessage(const std::vector<TBoundCrossing> &crossings, const TStringsVector &names) {
  if (crossings.empty()) return {};
  std::string text = "Точки на плана излизат извън зададените граници: ";
  for (size_t c = 0; c < crossings.size(); ++c) {
    const TBoundCrossing &x = crossings[c];
    const size_t at = static_cast<size_t>(x.Factor);
    // Factor counts from 0 but the fallback name from 1: factor 2 without a name appears as "x3".
    const std::string name = at < names.size() && !names[at].empty() ? names[at] : "x" + std::to_string(x.Factor + 1);
    if (c) text += "; ";
    text += name + " = " + vcl::FloatToStr(x.Value) + (x.Upper ? " (горна граница " : " (долна граница ") +
            vcl::FloatToStr(x.Bound) + ")";
  }
  return text + ". Ако тези стойности са недопустими, намалете звездното рамо (alpha) или разширете границите.";
}

TDoeBuildOutput BuildDesignRows(const TDoeBuildInput &in) {
  TDoeBuildOutput out;
  // The same non-zero seed and inputs repeat the random draws.
  const uint64_t seed = in.Seed ? in.Seed
                                : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937_64 rng(seed);
  // The order of the tests matters only in that the last branch takes everything unmatched,
  // including the "scheffe:" and "centroid:" mixtures.
  if (in.Mixture && ContainsNoCase("extvert:", in.MixtureMethod)) {
    out.Rows = ExtremeVertexDesign(in.Lower, in.Upper, in.Owner);
  } else if (in.Mixture && ContainsNoCase("randmix:", in.MixtureMethod)) {
    RandomMixture(in, rng, out);
  } else if (!in.Mixture && ContainsNoCase("lptau", in.Method)) {
    SpaceFilling(in, true, rng, out);
  } else if (!in.Mixture && ContainsNoCase("rand:", in.Method)) {
    SpaceFilling(in, false, rng, out);
  } else {
    GeneratorMethod(in, out);
  }
  return out;
}

// ---- Crossed designs ---------------------------------------------------------------------------

void DesignGridSize(const oxgrid::GridData &grid, int &columns, int &rows) {
  int lastCol = -1, lastRow = -1;
  oxgrid::GetGridUsedRange(grid, lastCol, lastRow);
  // Turns the last used index into a count: with one fixed column and last used column 3 there are
  // 3 data columns. A grid with nothing beyond its fixed cells gives 0.
  columns = lastCol < grid.FixedCols() ? 0 : lastCol - grid.FixedCols() + 1;
  rows = lastRow < grid.FixedRows() ? 0 : lastRow - grid.FixedRows() + 1;
}

int CrossDesign(const oxgrid::GridData &plan1, const oxgrid::GridData &plan2, oxgrid::GridData &preview) {
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  DesignGridSize(plan1, c1, r1);
  DesignGridSize(plan2, c2, r2);
  int lastCol = -1, lastRow = -1;
  oxgrid::GetGridUsedRange(preview, lastCol, lastRow);
  // Starts below what is already there, so repeated calls append; an empty preview starts right
  // after its fixed rows.
  int row = std::max(lastRow + 1, preview.FixedRows());
  const int first = preview.FixedCols();
  // The width is only ever enlarged. c1 + c2 is the most a row can need, since red cells make it
  // shorter.
  if (preview.ColCount() < c1 + c2 + first) preview.SetColCount(c1 + c2 + first);
  auto cellsOf = [](const oxgrid::GridData &g, int r, int cols) {
    std::vector<std::string> cells;
    // Skipped cells leave no gap: the cells after them move left when the row is written.
    for (int c = g.FixedCols(); c < g.FixedCols() + cols; ++c)
      if (g.CellColor(c, r) != oxgrid::kColorRed) cells.push_back(vcl::Trim(g.Cell(c, r)));
    return cells;
  };
  int written = 0;
  for (int a = 0; a < r1; ++a) {
    const auto left = cellsOf(plan1, plan1.FixedRows() + a, c1);
    if (left.empty()) continue;
    for (int b = 0; b < r2; ++b) {
      const auto right = cellsOf(plan2, plan2.FixedRows() + b, c2);
      if (right.empty()) continue;
      if (preview.RowCount() <= row) preview.SetRowCount(row + 1);
      int c = first;
      for (const auto &t : left) preview.SetCell(c++, row, t);
      for (const auto &t : right) preview.SetCell(c++, row, t);
      // The run number follows the position in the preview, not this call: with two fixed rows,
      // row 6 is numbered 5, continuing after an earlier block of four.
      preview.SetCell(0, row, std::to_string(row - preview.FixedRows() + 1));
      ++row;
      ++written;
    }
  }
  return written;
}
