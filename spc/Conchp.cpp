#include "Conchp.h"

#include "SysUtils.h"

#include <algorithm>
#include <cmath>

TConchpData ConchpExtractData(const TSpcTable &table, const TConchpColumns &columns,
                              const std::string &constantSize) {
  TConchpData d;
  d.RowCount = CountDataRows(table, columns.DataColumn);
  const int first = table.FixedRows();
  for (int r = first; r < first + d.RowCount; ++r) {
    if (!RowPassesLevels(table, columns.Levels, r)) continue;
    const std::string sizeText =
        columns.SubgroupColumn >= 0 ? table.Cell(columns.SubgroupColumn, r) : constantSize;
    const std::string countText = table.Cell(columns.DataColumn, r);
    const double n = sizeText.empty() ? 0.0 : static_cast<double>(StrToFloatAny(sizeText));
    const double c = countText.empty() ? 0.0 : static_cast<double>(StrToFloatAny(countText));
    // A subgroup of no units has no proportion and no defects per unit.
    if (IsMissing(n) || IsMissing(c) || n == 0) {
      d.DroppedRows += IsMissing(c) || (columns.SubgroupColumn >= 0 && (IsMissing(n) || sizeText.empty()));
      continue;
    }
    d.Sizes.push_back(n);
    d.Counts.push_back(c);
  }
  if (d.RowCount > 0) {
    double ratios = 0;
    for (size_t i = 0; i < d.Sizes.size(); ++i) ratios += d.Counts[i] / d.Sizes[i];
    d.DefectCounts = ratios / d.RowCount > 1;
  }
  return d;
}

TConchpResult ConchpConchdiag(const TConchpData &data, const TConchpSettings &st) {
  TConchpResult res;
  const std::string &type = st.ChartType;
  struct Captions {
    const char *type, *g1, *g2, *l8, *l7;
  };
  static const Captions captions[] = {
      {"p", "p граници", "Допустима дефектност", "", "p"},
      {"np", "np граници", "Допустима дефектност", "", "p"},
      {"c", "c граници", "Допустим брой", "дефекти", "c"},
      {"u", "u граници", "Среден допустим", "брой дефекти", "u"},
  };
  bool known = false;
  for (const auto &c : captions) {
    if (type != c.type) continue;
    known = true;
    res.Group1Caption = c.g1;
    res.Group2Caption = c.g2;
    res.Label8 = c.l8;
    res.Label7 = c.l7;
  }
  const size_t k = data.Sizes.size();
  if (data.RowCount == 0 || k == 0 || !known) {
    res.NotEnoughData = true;
    return res;
  }
  double sumRatio = 0;
  for (size_t i = 0; i < k; ++i) {
    res.TotalDefects += data.Counts[i];
    res.TotalSize += data.Sizes[i];
    sumRatio += data.Counts[i] / data.Sizes[i];
  }
  const bool proportion = type == "p" || type == "np";
  double centre = proportion ? sumRatio / static_cast<double>(k)
                  : type == "c" ? res.TotalDefects / static_cast<double>(k)
                                : res.TotalDefects / res.TotalSize;
  const bool typed = !st.AutoLimits && !st.StandardLimits;
  if (!st.AutoLimits && st.StandardLimits) centre = static_cast<double>(StrToFloatAny(st.Standard));
  // A proportion outside 0..1, a negative mean count or a standard that is not a number has no
  // limits.
  if (IsMissing(centre) || (proportion && (centre < 0 || centre > 1)) || (!proportion && centre < 0)) {
    res.NotEnoughData = true;
    return res;
  }
  res.Centre = centre;
  auto refuse = [&res]() {
    res.NotEnoughData = true;
    res.Point.clear();
    res.Lcl.clear();
    res.Cl.clear();
    res.Ucl.clear();
    return res;
  };
  const double tl = static_cast<double>(StrToFloatAny(st.Lcl));
  const double tc = static_cast<double>(StrToFloatAny(st.Cl));
  const double tu = static_cast<double>(StrToFloatAny(st.Ucl));
  for (size_t i = 0; i < k; ++i) {
    const double n = data.Sizes[i], d = data.Counts[i];
    double point = 0, cl = 0, w = 0;
    if (type == "p") {
      const double v = centre * (1 - centre) / n;
      if (v < 0) {  // a negative size
        return refuse();
      }
      point = d / n;
      cl = centre;
      w = 3 * std::sqrt(v);
    } else if (type == "np") {
      const double v = centre * (1 - centre) * n;
      if (v < 0) {
        return refuse();
      }
      point = d;
      cl = n * centre;
      w = 3 * std::sqrt(v);
    } else if (type == "c") {
      point = d;
      cl = centre;
      w = 3 * std::sqrt(centre);
    } else {
      if (n < 0) {
        return refuse();
      }
      point = d / n;
      cl = centre;
      w = 3 * std::sqrt(centre / n);
    }
    res.Point.push_back(point);
    if (typed) {
      res.Lcl.push_back(tl);
      res.Cl.push_back(tc);
      res.Ucl.push_back(tu);
    } else {
      res.Lcl.push_back(std::max(0.0, cl - w));
      res.Cl.push_back(cl);
      res.Ucl.push_back(cl + w);
    }
  }
  res.LclText = vcl::FloatToStr(res.Lcl.back());
  res.ClText = vcl::FloatToStr(res.Cl.back());
  res.UclText = vcl::FloatToStr(res.Ucl.back());
  res.CentreText = vcl::FloatToStr(centre);
  // The size: the one size of every subgroup when they are all alike (typed, or a column of equal
  // sizes), else the edit's text ("променлив").
  const bool oneSize = std::all_of(data.Sizes.begin(), data.Sizes.end(), [&](double n) { return n == data.Sizes[0]; });
  const std::string sizeText = oneSize ? vcl::FloatToStr(data.Sizes[0]) : st.SizeText;
  // The totals printed are the sums of the counts and sizes as read.
  const long long defects = static_cast<long long>(res.TotalDefects);
  res.ResultLines.push_back("Карта тип: " + type);
  res.ResultLines.push_back(st.DataName + ";" + "q = " + vcl::Format("%d", static_cast<long long>(k)) +
                            "; N = " + vcl::Format("%d", static_cast<long long>(res.TotalSize)) +
                            "; размер: " + sizeText);
  std::string line = "Дефекти = " + vcl::Format("%d", defects);
  if (proportion)
    line += "(" + vcl::FloatToStrF(100 * res.TotalDefects / res.TotalSize, vcl::TFloatFormat::ffGeneral, 2, 0) + "%)";
  res.ResultLines.push_back(line);
  return res;
}
