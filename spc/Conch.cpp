#include "Conch.h"

#include "SysUtils.h"

#include <algorithm>
#include <cmath>

TConchData ConchExtractData(const TSpcTable &table, const TConchColumns &columns) {
  return ConchExtractRows(ConchReadRows(table, columns), columns.Levels);
}

TConchRows ConchReadRows(const TSpcTable &table, const TConchColumns &columns) {
  TConchRows rows;
  rows.RowCount = CountDataRows(table, columns.DataColumn);
  const int first = table.FixedRows();
  const size_t n = static_cast<size_t>(rows.RowCount);
  rows.Values.resize(n);
  rows.SubgroupNumbers.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const int r = first + static_cast<int>(i);
    rows.Values[i] = static_cast<double>(StrToFloatAny(table.Cell(columns.DataColumn, r)));
    rows.SubgroupNumbers[i] = columns.SubgroupColumn >= 0
                                  ? static_cast<double>(StrToFloatAny(table.Cell(columns.SubgroupColumn, r)))
                                  : 1.0;
  }
  for (const TLevelSelection &a : columns.Levels) {
    const TLevelIndex index(table, a.Column);
    std::vector<int> levels(n);
    for (size_t i = 0; i < n; ++i) levels[i] = index.LevelOfRow(table, first + static_cast<int>(i));
    rows.LevelNumbers.push_back(std::move(levels));
  }
  return rows;
}

TConchData ConchExtractRows(const TConchRows &rows, const std::vector<TLevelSelection> &levels) {
  TConchData d;
  d.RowCount = rows.RowCount;
  const size_t n = static_cast<size_t>(rows.RowCount);
  d.Values.reserve(n);
  d.SubgroupNumbers.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    bool kept = true;
    for (size_t a = 0; a < levels.size() && kept; ++a) {
      const int l = a < rows.LevelNumbers.size() ? rows.LevelNumbers[a][i] : 0;
      kept = l >= 1 && l <= static_cast<int>(levels[a].Checked.size()) && levels[a].Checked[static_cast<size_t>(l - 1)];
    }
    if (!kept) continue;
    const double x = rows.Values[i], g = rows.SubgroupNumbers[i];
    if (IsMissing(x) || IsMissing(g)) {
      ++d.DroppedRows;
      continue;
    }
    d.Values.push_back(x);
    d.SubgroupNumbers.push_back(g);
  }
  return d;
}

std::string ConchTargetText(const TConchData &data, const std::string &target) {
  if (!target.empty() || data.Values.empty()) return target;
  return vcl::Format("%4.4g", MeanOf(data.Values));
}

int ConstantSubgroupSize(const std::vector<int> &sizes) {
  const int o = static_cast<int>(sizes.size()) - 1;
  if (o < 1) return 0;
  for (int k = 2; k <= o - 1; ++k)
    if (sizes[static_cast<size_t>(k)] != sizes[1]) return 0;
  return sizes[1];
}

TSubgroups SubgroupMatrix(const TConchData &data, int subgroupSize) {
  TSubgroups g;
  const int t = data.ValueCount();
  g.Numbers.assign(static_cast<size_t>(t), 0);
  if (subgroupSize > 0) {
    g.Count = (t + subgroupSize - 1) / subgroupSize;
    g.Largest = subgroupSize;
    for (int r = 0; r < t; ++r) g.Numbers[static_cast<size_t>(r)] = r / subgroupSize + 1;
  } else {
    // Numbers must be whole and within 1..rows + 1: the same rule decides the count of
    // subgroups and the place of every value, so nothing lands outside the table.
    const double top = static_cast<double>(data.RowCount) + 1;
    for (int r = 0; r < t; ++r) {
      const double v = data.SubgroupNumbers[static_cast<size_t>(r)];
      if (v < 1 || v > top || v != std::floor(v)) {
        g = TSubgroups();
        g.Message = BadSubgroupNumberText;
        return g;
      }
      g.Numbers[static_cast<size_t>(r)] = static_cast<int>(v);
      g.Count = std::max(g.Count, static_cast<int>(v));
    }
  }
  g.Sizes.assign(static_cast<size_t>(g.Count) + 1, 0);
  for (int k : g.Numbers) ++g.Sizes[static_cast<size_t>(k)];
  if (subgroupSize == 0)
    for (int k = 1; k <= g.Count; ++k) g.Largest = std::max(g.Largest, g.Sizes[static_cast<size_t>(k)]);
  const int h = g.Largest;
  g.Matrix.assign(static_cast<size_t>(h) + 4, TDataVector(static_cast<size_t>(g.Count) + 1, 0.0));
  std::vector<int> filled(static_cast<size_t>(g.Count) + 1, 0);
  for (int r = 0; r < t; ++r) {
    const size_t k = static_cast<size_t>(g.Numbers[static_cast<size_t>(r)]);
    g.Matrix[static_cast<size_t>(++filled[k])][k] = data.Values[static_cast<size_t>(r)];
  }
  for (int k = 1; k <= g.Count; ++k)
    g.Matrix[static_cast<size_t>(h) + 3][static_cast<size_t>(k)] = g.Sizes[static_cast<size_t>(k)];
  g.ConstantSubgroupSize = ConstantSubgroupSize(g.Sizes);
  return g;
}

TConchGroups ConchGroupsOf(const std::string &type) {
  struct Row {
    const char *type;
    bool g1Visible;
    const char *g1;
    bool g2Visible;
    const char *g2;
    bool zones, tolerance;
  };
  static const Row rows[] = {
      {"Xi", true, "Xi Граници", false, "", true, true},
      {"Толерансна", false, "Толерансни граници", false, "R граници", false, true},
      {"Xbar-R", true, "Xbar граници", true, "R граници", true, true},
      {"Xbar(R)", true, "Xbar граници", false, "", true, true},
      {"Xbar-S", true, "Xbar граници", true, "S граници", true, true},
      {"Xbar(S)", true, "Xbar граници", false, "", true, true},
      {"Xi-MR", true, "Xi граници", true, "MR граници", true, true},
      {"MR", true, "MR граници", false, "", false, false},
      {"R", true, "R граници", false, "", false, false},
      {"S", true, "S граници", false, "", false, false},
      {"Xm-R", true, "Xm граници", true, "R граници", false, false},
      {"Xm(R)", true, "Xm граници", false, "", false, false},
  };
  TConchGroups g;
  for (const auto &r : rows) {
    if (type != r.type) continue;
    g.Group1Visible = r.g1Visible;
    g.Group1Caption = r.g1;
    g.Group2Visible = r.g2Visible;
    g.Group2Caption = r.g2;
    g.ZonesVisible = r.zones;
    g.ToleranceEnabled = r.tolerance;
  }
  return g;
}

namespace {

enum class Kind { Mean, Median, Range, Deviation };

struct Spread {
  double GM = 0;    // grand mean of all values
  double Base = 0;  // Rbar, s (sbar or sp), sigmaR or sigmaS: the chart's base value
  int Usable = 0;   // subgroups of two or more values
};

double Median(const TDataMatrix &m, size_t k, int n) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(m[static_cast<size_t>(i)][k]);
  std::sort(v.begin(), v.end());
  const size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// c4, the unbiasing constant of the standard deviation with divisor n - 1, from c2.
double C4(const TChartConstants &f, int n) {
  return f.c2[static_cast<size_t>(n)] * std::sqrt(static_cast<double>(n) / (n - 1));
}

// Subgroup statistics (rows h + 1 and h + 2) and the spread estimate of the sigma method.
// Subgroups of fewer than two values add to the grand mean only.
Spread SubgroupStatistics(TSubgroups &g, bool deviation, int method, const TChartConstants &f) {
  Spread s;
  const size_t h = static_cast<size_t>(g.Largest);
  double total = 0, weighted = 0, weight = 0, perSize = 0, sumS = 0, pooled = 0, pooledDf = 0;
  int t = 0;
  for (int k = 1; k <= g.Count; ++k) {
    const size_t kk = static_cast<size_t>(k);
    const int n = g.Sizes[kk];
    double sum = 0, lo = 0, hi = 0;
    for (int i = 1; i <= n; ++i) {
      const double x = g.Matrix[static_cast<size_t>(i)][kk];
      sum += x;
      lo = i == 1 ? x : std::min(lo, x);
      hi = i == 1 ? x : std::max(hi, x);
    }
    total += sum;
    t += n;
    const double mean = n > 0 ? sum / n : 0;
    double spread = 0;
    if (deviation && n > 1) {
      double ss = 0;
      for (int i = 1; i <= n; ++i) ss += (g.Matrix[static_cast<size_t>(i)][kk] - mean) * (g.Matrix[static_cast<size_t>(i)][kk] - mean);
      spread = std::sqrt(ss / (n - 1));
    } else if (!deviation && n > 0) {
      spread = hi - lo;
    }
    g.Matrix[h + 1][kk] = mean;
    g.Matrix[h + 2][kk] = spread;
    if (n < 2) continue;
    ++s.Usable;
    weighted += n * spread;
    weight += n;
    sumS += spread;
    pooled += (n - 1) * spread * spread;
    pooledDf += n - 1;
    // Method 1 averages the estimates of sigma of the subgroups: R_k / d2(n_k), and s_k / c4(n_k).
    // s_k has divisor n - 1 and expectation c4(n) sigma; c2(n) is the constant of the deviation
    // with divisor n, and s_k / c2(n) would overstate sigma by sqrt(n / (n - 1)) (11.8 % at n = 5).
    // Only subgroups of two or more values carry an estimate, so Usable counts those.
    perSize += deviation ? spread / C4(f, n) : spread / f.d2[static_cast<size_t>(n)];
  }
  s.GM = t > 0 ? total / t : 0;
  if (s.Usable == 0) return s;
  if (method == 1)
    s.Base = perSize / s.Usable;            // sigmaR or sigmaS
  else if (!deviation)
    s.Base = weighted / weight;             // Rbar, weighted by subgroup size
  else if (method == 2 || g.ConstantSubgroupSize != 0)
    s.Base = sumS / s.Usable;               // sbar
  else
    s.Base = std::sqrt(pooled / pooledDf);  // pooled sp
  return s;
}

void SetEditTexts(TControlChart &c) {
  for (size_t i = c.Point.size(); i-- > 0;) {
    if (!c.HasLimits(i)) continue;
    c.LclText = vcl::FloatToStr(c.Lcl[i]);
    c.ClText = vcl::FloatToStr(c.Cl[i]);
    c.UclText = vcl::FloatToStr(c.Ucl[i]);
    return;
  }
}

// Typed limits on every point that has a value (a subgroup of no values has none).
void ApplyTyped(TControlChart &c, const std::string &lcl, const std::string &cl, const std::string &ucl,
                const std::vector<bool> &exists) {
  c.Typed = true;
  const double l = static_cast<double>(StrToFloatAny(lcl));
  const double m = static_cast<double>(StrToFloatAny(cl));
  const double u = static_cast<double>(StrToFloatAny(ucl));
  for (size_t i = 0; i < c.Point.size(); ++i) {
    if (!exists[i]) continue;
    c.Limited[i] = 1;
    c.Lcl[i] = l;
    c.Cl[i] = m;
    c.Ucl[i] = u;
  }
}

TControlChart NewChart(const std::string &name, size_t points, int pointSize) {
  TControlChart c;
  c.Name = name;
  c.PointSubgroupSize = pointSize;
  c.Point.assign(points, 0.0);
  c.Lcl.assign(points, NoLimitMarker);
  c.Cl.assign(points, 0.0);
  c.Ucl.assign(points, NoLimitMarker);
  c.Limited.assign(points, 0);
  return c;
}

// A chart of subgroup statistics: mean, median, range or standard deviation.
TControlChart SubgroupChart(const std::string &name, Kind kind, const TSubgroups &g, const Spread &s,
                            int method, const TChartConstants &f, int pointSize, bool automatic,
                            const std::string &lcl, const std::string &cl, const std::string &ucl) {
  const size_t o = static_cast<size_t>(g.Count);
  const size_t h = static_cast<size_t>(g.Largest);
  TControlChart c = NewChart(name, o, pointSize);
  std::vector<bool> exists(o);
  for (size_t i = 0; i < o; ++i) {
    const size_t k = i + 1;
    const int n = g.Sizes[k];
    exists[i] = n > 0;
    c.Point[i] = kind == Kind::Median && n > 0 ? Median(g.Matrix, k, n)
                 : kind == Kind::Mean || kind == Kind::Median ? g.Matrix[h + 1][k]
                                                              : g.Matrix[h + 2][k];
    const bool central = kind == Kind::Mean || kind == Kind::Median;
    c.Cl[i] = central ? s.GM : s.Base;
    if (n < 2 || s.Usable == 0) continue;
    const size_t nn = static_cast<size_t>(n);
    double lo = 0, hi = 0, centre = 0;
    switch (kind) {
    case Kind::Mean:
    case Kind::Median: {
      double w = 0;
      // A median scatters more than a mean of the same subgroup (by about sqrt(pi / 2) for
      // large n), so the medians get their own factor A2m in place of A2.
      const TChartFactor &a2 = kind == Kind::Median ? f.A2m : f.A2;
      if (name.find("(S)") != std::string::npos)  // deviation-based mean chart
        w = method == 1 ? f.A1[nn] * f.c2[nn] * s.Base : f.A3[nn] * s.Base;
      else
        w = method == 1 ? a2[nn] * f.d2[nn] * s.Base : a2[nn] * s.Base;
      centre = s.GM;
      lo = s.GM - w;
      hi = s.GM + w;
      break;
    }
    case Kind::Range:
      centre = method == 1 ? f.d2[nn] * s.Base : s.Base;
      lo = f.D3[nn] * centre;
      hi = f.D4[nn] * centre;
      break;
    case Kind::Deviation:
      // The standard deviations have divisor n - 1, so their expectation is c4 sigma.
      centre = method == 1 ? C4(f, n) * s.Base : s.Base;
      lo = f.B3[nn] * centre;
      hi = f.B4[nn] * centre;
      break;
    }
    c.Lcl[i] = lo;
    c.Cl[i] = centre;
    c.Ucl[i] = hi;
    c.Limited[i] = 1;
  }
  if (!automatic) ApplyTyped(c, lcl, cl, ucl, exists);
  SetEditTexts(c);
  return c;
}

double MeanMovingRange(const std::vector<double> &x) {
  double sum = 0;
  for (size_t r = 1; r < x.size(); ++r) sum += std::fabs(x[r] - x[r - 1]);
  return sum / static_cast<double>(x.size() - 1);
}

TControlChart IndividualsChart(const std::vector<double> &x, bool automatic, const std::string &lcl,
                               const std::string &cl, const std::string &ucl) {
  TControlChart c = NewChart("Индивидуални стойности", x.size(), 1);
  const double mean = MeanOf(x);
  const double w = 3 * MeanMovingRange(x) / 1.128;
  for (size_t r = 0; r < x.size(); ++r) {
    c.Point[r] = x[r];
    c.Limited[r] = 1;
    c.Lcl[r] = mean - w;
    c.Cl[r] = mean;
    c.Ucl[r] = mean + w;
  }
  if (!automatic) ApplyTyped(c, lcl, cl, ucl, std::vector<bool>(x.size(), true));
  SetEditTexts(c);
  return c;
}

// Moving ranges: point r (from the second value on) is |x_r - x_(r-1)|; the first value has no
// moving range and so no point.
TControlChart MovingRangeChart(const std::vector<double> &x, bool automatic, const std::string &lcl,
                               const std::string &cl, const std::string &ucl) {
  TControlChart c = NewChart("MR", x.size(), 1);
  const double mr = MeanMovingRange(x);
  std::vector<bool> exists(x.size(), true);
  exists[0] = false;
  for (size_t r = 1; r < x.size(); ++r) {
    c.Point[r] = std::fabs(x[r] - x[r - 1]);
    c.Limited[r] = 1;
    c.Lcl[r] = 0;
    c.Cl[r] = mr;
    c.Ucl[r] = 3.267 * mr;
  }
  c.Cl[0] = mr;
  if (!automatic) ApplyTyped(c, lcl, cl, ucl, exists);
  SetEditTexts(c);
  return c;
}

} // namespace

TConchResult Conchdiag(const TConchData &data, const TConchSettings &st) {
  TConchResult res;
  res.Groups = ConchGroupsOf(st.ChartType);
  const std::string &type = st.ChartType;
  if (data.RowCount == 0) {
    res.NotEnoughData = true;
    return res;
  }
  res.Subgroups = SubgroupMatrix(data, st.SubgroupSize);
  TSubgroups &g = res.Subgroups;
  if (!g.Message.empty()) {
    res.NotEnoughData = true;
    res.Message = g.Message;
    return res;
  }
  const bool individuals = type == "Xi" || type == "MR" || type == "Xi-MR";
  if (g.Count < 2 || (individuals && data.ValueCount() < 2)) {
    res.NotEnoughData = true;
    return res;
  }
  const TChartConstants f = BuildChartConstants(g.Largest);
  const int pointSize = st.SubgroupSize;
  if (st.LowerSpecOn || st.UpperSpecOn) {
    const TCapabilityIndices c = ConchCapability(data, g, st);
    const bool strata = st.CurrentDiagram != "1";
    res.CapabilityComputed = true;
    res.PpText = PpText(c, strata);
    res.CpText = CpText(c, strata);
  }

  if (type == "Xi" || type == "Xi-MR") {
    res.Charts.push_back(IndividualsChart(data.Values, st.AutoLimits1, st.Lcl1, st.Cl1, st.Ucl1));
    if (type == "Xi-MR")
      res.Charts.push_back(MovingRangeChart(data.Values, st.AutoLimits2, st.Lcl2, st.Cl2, st.Ucl2));
    return res;
  }
  if (type == "MR") {
    res.Charts.push_back(MovingRangeChart(data.Values, st.AutoLimits1, st.Lcl1, st.Cl1, st.Ucl1));
    return res;
  }
  if (type == "Толерансна") {
    SubgroupStatistics(g, false, st.SigmaMethod, f);
    TControlChart c = NewChart("Толерансна", static_cast<size_t>(g.Count), pointSize);
    const double lsl = st.LowerSpecOn ? static_cast<double>(StrToFloatAny(st.Lsl)) : MissingValue;
    const double usl = st.UpperSpecOn ? static_cast<double>(StrToFloatAny(st.Usl)) : MissingValue;
    const double target = static_cast<double>(StrToFloatAny(st.Target));
    for (int k = 1; k <= g.Count; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      c.Point[i] = g.Matrix[static_cast<size_t>(g.Largest) + 1][static_cast<size_t>(k)];
      c.Lcl[i] = lsl;
      c.Cl[i] = target;
      c.Ucl[i] = usl;
      c.Limited[i] = g.Sizes[static_cast<size_t>(k)] > 0;
    }
    res.Charts.push_back(c);
    return res;
  }
  const bool deviation = type == "S" || type == "Xbar(S)" || type == "Xbar-S";
  const bool known = deviation || type == "Xbar(R)" || type == "Xbar-R" || type == "Xm(R)" ||
                     type == "Xm-R" || type == "R";
  if (!known) return res;
  if (deviation) {
    bool usable = false;
    for (int k = 1; k <= g.Count; ++k) usable = usable || g.Sizes[static_cast<size_t>(k)] >= 2;
    if (g.Count >= data.ValueCount() || !usable) {
      res.NotEnoughData = true;
      return res;
    }
  }
  const Spread s = SubgroupStatistics(g, deviation, st.SigmaMethod, f);
  auto centre = [&](const std::string &name, Kind kind) {
    return SubgroupChart(name, kind, g, s, st.SigmaMethod, f, pointSize, st.AutoLimits1, st.Lcl1, st.Cl1, st.Ucl1);
  };
  auto lower = [&](const std::string &name, Kind kind) {
    return SubgroupChart(name, kind, g, s, st.SigmaMethod, f, pointSize, st.AutoLimits2, st.Lcl2, st.Cl2, st.Ucl2);
  };
  if (type == "Xbar(R)") res.Charts.push_back(centre("Xbar(R)", Kind::Mean));
  if (type == "Xbar-R") {
    res.Charts.push_back(centre("Xbar(R)", Kind::Mean));
    res.Charts.push_back(lower("R", Kind::Range));
  }
  if (type == "Xm(R)") res.Charts.push_back(centre("Xm(R)", Kind::Median));
  if (type == "Xm-R") {
    res.Charts.push_back(centre("Xm(R)", Kind::Median));
    res.Charts.push_back(lower("R", Kind::Range));
  }
  if (type == "R") res.Charts.push_back(centre("R", Kind::Range));
  if (type == "Xbar(S)") res.Charts.push_back(centre("Xbar(S)", Kind::Mean));
  if (type == "Xbar-S") {
    res.Charts.push_back(centre("Xbar(S)", Kind::Mean));
    res.Charts.push_back(lower("S", Kind::Deviation));
  }
  if (type == "S") res.Charts.push_back(centre("S", Kind::Deviation));
  return res;
}

std::string PpText(const TCapabilityIndices &c, bool strata) {
  const char *fmt = strata ? "%2.2g" : "%4.4g";
  const std::pair<const char *, double> list[] = {{"Pp=", c.Pp}, {"Ppl=", c.Ppl}, {"Ppu=", c.Ppu}};
  std::string s;
  for (const auto &[name, v] : list)
    if (v != NotComputedIndex) s += name + vcl::Format(fmt, v) + ";";
  if (c.Ppk != NotComputedIndex) s += "Ppk=" + vcl::Format(fmt, c.Ppk);
  return s;
}

std::string CpText(const TCapabilityIndices &c, bool strata) {
  const char *fmt = strata ? "%2.2g" : "%4.4g";
  const std::pair<const char *, double> list[] = {
      {"Cp=", c.Cp}, {"Cpl=", c.Cpl}, {"Cpu=", c.Cpu}, {"Cpk=", c.Cpk}, {"Cpm=", c.Cpm}};
  std::string s;
  for (const auto &[name, v] : list)
    if (v != NotComputedIndex) s += name + vcl::Format(fmt, v) + ";";
  return s;
}

std::vector<std::string> FillInfo(const TSpcTable &table, const std::vector<TLevelSelection> &levels,
                                  const std::string &currentDiagram) {
  std::vector<std::string> lines = {"Диаграма " + currentDiagram, "------------------------",
                                    "Разслояване:"};
  for (const auto &a : levels)
    lines.push_back(vcl::Format("%20s: %s", GetColumnProperty(a.Column, 1, table), CheckedLevelList(table, a)));
  lines.push_back("------------------------");
  lines.push_back("Резултати:");
  return lines;
}
