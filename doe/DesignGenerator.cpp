#include "DesignGenerator.h"

#include "DoeHelpers.h"
#include "FractionalDesigns.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

using doedetail::SameRow;

namespace {

// Texts for the user.
constexpr const char *FactorCountMessage = "Броят на факторите трябва да е от 1 до %d.";
constexpr const char *FractionMessage = "Дробната реплика трябва да е между 0 и %d при %d фактора.";
constexpr const char *BoundsMessage = "Липсват долна и горна граница за всеки от %d фактора.";
constexpr const char *DependentMessage = "Зависимият компонент трябва да е между 1 и %d.";
constexpr const char *NoStarPointsMessage =
    "Звездното рамо (alpha) не може да се изчисли без звездни точки: звездните повторения трябва да са поне 1.";
constexpr const char *NoCubeRunsMessage =
    "Звездното рамо (alpha) не може да се изчисли, защото планът няма опити в куба.";
constexpr const char *LevelsMessage = "Нивата на фактор %d трябва да са числа.";
constexpr const char *CubeBoundsMessage = "Фактор %d няма нива, а границите му не са числа.";
constexpr const char *FixedBaseMessage =
    "Дробната реплика изисква две различни нива на фактор %d: от него се изчисляват други фактори.";
constexpr const char *AlphaMessage = "Звездното рамо (alpha) трябва да е число.";
constexpr const char *StoppedMessage = "Съставянето на плана е прекъснато: централните и звездните точки не са добавени.";

constexpr double MixtureSumTolerance = 1e-7;
constexpr double CentroidTolerance = 1e-16;

// The mixture filters of one run x[1..k] (x[0] unused). Returns false when the run is rejected;
// "extvert:" replaces the dependent component by the rest of the total.
struct TMixtureFilters {
  bool ExtremeVertices = false;
  bool Lattice = false; // "scheffe:" or "centroid:": the components add up to the total
  bool Centroid = false;
};

bool PassesMixtureFilters(const TMixtureFilters &f, const TFFOptions &o, std::vector<double> &x) {
  const int k = o.FactorCount;
  if (f.ExtremeVertices) {
    const int d = o.DependentComponent;
    double s = 0;
    for (int i = 1; i <= k; ++i) s += x[i];
    const double v = o.MixtureTotal - (s - x[d]);
    if (v < o.Lower[d - 1] || v > o.Upper[d - 1]) return false;
    x[d] = v;
  }
  if (f.Lattice) {
    double s = 0;
    for (int i = 1; i <= k; ++i) s += x[i];
    if (std::fabs(s - o.MixtureTotal) > MixtureSumTolerance) return false;
  }
  if (f.Centroid) {
    // The non-zero components must all be equal.
    double r = 0;
    for (int i = 1; i <= k; ++i) {
      if (std::fabs(x[i]) <= CentroidTolerance) continue;
      if (std::fabs(r) > CentroidTolerance) {
        if (std::fabs(x[i] - r) > CentroidTolerance) return false;
      } else {
        r = x[i];
      }
    }
  }
  return true;
}

// The generated columns of a fraction: each base column coded to [-1, 1] between its factor's cube
// levels, a generated column the product of its coded base columns placed between its own cube
// levels (a product of -1 or +1, which a two-level base always gives, is that factor's lowest or
// highest level itself). The base columns keep the levels as enumerated.
void ApplyGenerators(const std::vector<TGeneratedColumn> &gens, const std::vector<TCubeLevels> &cube,
                     std::vector<double> &x) {
  for (const TGeneratedColumn &g : gens) {
    double product = 1;
    for (int f : g.Factors) product *= CodeValue(x[f], cube[f - 1].Low, cube[f - 1].High);
    const TCubeLevels &c = cube[g.Column - 1];
    x[g.Column] = product == 1 ? c.High : product == -1 ? c.Low : DecodeValue(product, c.Low, c.High);
  }
}

} // namespace

std::string VisitedShareText(int64_t Visited, int32_t Maximum) {
  const double share = Maximum > 0 ? static_cast<double>(Visited) * 100.0 / Maximum : 0.0;
  return vcl::Format("%8.5f", share) + "%";
}

TDesignResult GenerateDesignPoints(const TDataMatrix &Initial, TFFOptions &Options, TDataMatrix &Design) {
  TFFOptions &o = Options;
  Design = Initial;
  if (!Design.empty())
    for (TDataVector &row : Design)
      if (row.size() < Design[0].size()) row.resize(Design[0].size(), 0.0);
  o.RunCount = 0;
  o.DistinctRuns = static_cast<int32_t>(Design.size());

  const int k = o.FactorCount;
  auto refuse = [&](std::string message) { return TDesignResult{TDesignStatus::Refused, std::move(message)}; };
  if (k < 1 || k > MaxDesignFactors) return refuse(vcl::Format(FactorCountMessage, MaxDesignFactors));
  if (o.Fraction < 0 || o.Fraction >= k) return refuse(vcl::Format(FractionMessage, k - 1, k));
  if (o.Lower.size() < static_cast<size_t>(k) || o.Upper.size() < static_cast<size_t>(k))
    return refuse(vcl::Format(BoundsMessage, k));

  TMixtureFilters filters;
  if (o.Mixture) {
    filters.ExtremeVertices = ContainsNoCase("extvert:", o.MixtureMethod);
    filters.Centroid = ContainsNoCase("centroid:", o.MixtureMethod);
    filters.Lattice = filters.Centroid || ContainsNoCase("scheffe:", o.MixtureMethod);
  }
  if (filters.ExtremeVertices && (o.DependentComponent < 1 || o.DependentComponent > k))
    return refuse(vcl::Format(DependentMessage, k));
  // The star distance of a rotatable or blocked design divides by the star repetitions.
  const bool computedAlpha = !o.Mixture && (o.Rotatable || o.Blocking);
  if (computedAlpha && o.StarRepetitions < 1) return refuse(NoStarPointsMessage);

  const int p = o.Fraction;
  const int base = k - p;
  const std::vector<TGeneratedColumn> &gens = FractionGenerators(k, p);
  // No missing-value marker and no infinity reaches a design: every level is a number, and so is
  // every bound or star distance that places a run.
  for (size_t i = 0; i < o.Levels.size() && i < static_cast<size_t>(k); ++i)
    for (double v : o.Levels[i])
      if (IsMissing(v) || !std::isfinite(v)) return refuse(vcl::Format(LevelsMessage, static_cast<int>(i) + 1));
  const std::vector<TCubeLevels> cube = CubeLevels(o);
  if (!o.Mixture) {
    const bool centreOrStar =
        o.CenterPoints > 0 || o.StarRepetitions > 0 || (o.Blocking && o.CenterPoints2 > 0);
    std::vector<char> placed(static_cast<size_t>(k), centreOrStar ? 1 : 0);
    for (const TGeneratedColumn &g : gens) {
      placed[g.Column - 1] = 1;
      // A base column is coded between its two cube levels; a single level gives no sign.
      for (int f : g.Factors)
        if (!(cube[f - 1].Low < cube[f - 1].High)) return refuse(vcl::Format(FixedBaseMessage, f));
    }
    for (int i = 0; i < k; ++i)
      if (placed[i] && !(std::isfinite(cube[i].Low) && std::isfinite(cube[i].High) && !IsMissing(cube[i].Low) &&
                         !IsMissing(cube[i].High)))
        return refuse(vcl::Format(CubeBoundsMessage, i + 1));
    if (o.StarRepetitions > 0 && !computedAlpha && (IsMissing(o.Alpha) || !std::isfinite(o.Alpha)))
      return refuse(AlphaMessage);
  }
  TDesignProgress *owner = o.Owner;
  int32_t maximum = 0;
  if (owner) {
    const double levels1 = o.Levels.empty() ? 0.0 : static_cast<double>(o.Levels[0].size());
    maximum = static_cast<int32_t>(std::trunc(std::min(std::pow(levels1, k), 2147483647.0)));
    owner->Started(maximum);
  }

  // The cube block. An absent or empty level list of a base factor leaves no combination.
  bool enumerable = o.Levels.size() >= static_cast<size_t>(base);
  for (int i = 0; enumerable && i < base; ++i) enumerable = !o.Levels[i].empty();
  std::vector<double> x(static_cast<size_t>(k) + 1, 0.0);
  // A mixture run equal to one already in the design is left out.
  doedetail::RowIndex known(static_cast<size_t>(k));
  if (o.Mixture)
    for (size_t r = 0; r < Design.size(); ++r) known.Add(Design, r);
  std::vector<size_t> position(static_cast<size_t>(base), 0);
  bool stopped = false;
  bool ended = !enumerable;
  int64_t visited = 0;
  for (int rep = 0; rep < o.CubeRepetitions && !ended; ++rep) {
    std::fill(position.begin(), position.end(), 0);
    while (true) {
      if (o.RunCount >= o.RunLimit) {
        ended = true;
        break;
      }
      if (owner && owner->StopRequested()) {
        stopped = ended = true;
        break;
      }
      for (int i = 0; i < base; ++i) x[i + 1] = o.Levels[i][position[i]];
      ++visited;
      if (owner) owner->Visited(visited, o.RunCount, VisitedShareText(visited, maximum));
      if (p > 0) ApplyGenerators(gens, cube, x);
      bool accepted = PassesMixtureFilters(filters, o, x);
      if (accepted && o.Mixture) accepted = !known.Contains(Design, x.data() + 1);
      if (accepted) {
        Design.emplace_back(x.begin() + 1, x.end());
        if (o.Mixture) known.Add(Design, Design.size() - 1);
        ++o.RunCount;
      }
      // Next combination: factor 1 changes fastest.
      int i = 0;
      while (i < base && ++position[i] == o.Levels[i].size()) position[i++] = 0;
      if (i == base) break;
    }
  }
  // A stop that arrives with the last combination still keeps the centre and star rows out.
  if (owner && !stopped && !o.Mixture && owner->StopRequested()) stopped = true;

  const size_t snapshot = Design.size();
  auto finish = [&](TDesignResult result) {
    // Distinct runs: the initial and cube rows, plus each later row equal to none before it.
    std::vector<size_t> distinctAdded;
    for (size_t r = snapshot; r < Design.size(); ++r) {
      const double *row = Design[r].data();
      const size_t width = Design[r].size();
      bool repeated = false;
      for (size_t s = 0; s < snapshot && !repeated; ++s) repeated = SameRow(Design[s], row, width);
      for (size_t s : distinctAdded) {
        if (repeated) break;
        repeated = SameRow(Design[s], row, width);
      }
      if (!repeated) distinctAdded.push_back(r);
    }
    o.DistinctRuns = static_cast<int32_t>(snapshot + distinctAdded.size());
    if (owner) owner->Finished(result.Status == TDesignStatus::Stopped);
    return result;
  };
  if (stopped) return finish({TDesignStatus::Stopped, StoppedMessage});
  if (o.Mixture) return finish({});

  // Star distance from the cube runs.
  const double F = o.RunCount;
  const double r = o.StarRepetitions;
  if (computedAlpha && o.RunCount == 0) return finish({TDesignStatus::Refused, NoCubeRunsMessage});
  if (o.Rotatable) o.Alpha = std::pow(F / r, 0.25);
  if (o.Blocking)
    o.Alpha = std::sqrt(k * (1.0 + o.CenterPoints2 / (2.0 * k * r)) / (1.0 + o.CenterPoints / F));

  // Centre and star rows, placed by the cube levels of each factor: the centre in their middle,
  // the star points Alpha half-ranges from it (the bounds do not place them). Each block ends
  // when the run limit is reached.
  TDataVector centre(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i) centre[i] = cube[i].Low + (cube[i].High - cube[i].Low) / 2;
  auto starValue = [&](int i, double sign) {
    const long double half = (static_cast<long double>(cube[i].High) - cube[i].Low) / 2;
    return static_cast<double>(centre[i] + sign * static_cast<long double>(o.Alpha) * half);
  };
  auto add = [&](const TDataVector &row) {
    if (o.RunCount >= o.RunLimit) return false;
    Design.push_back(row);
    ++o.RunCount;
    return true;
  };
  auto addCentres = [&](int count) {
    for (int c = 0; c < count; ++c)
      if (!add(centre)) return;
  };
  addCentres(o.CenterPoints);
  bool room = true;
  for (int rep = 0; rep < o.StarRepetitions && room; ++rep) {
    for (int a = 0; a < k && room; ++a) {
      TDataVector star = centre;
      star[a] = starValue(a, -1);
      room = add(star);
      star[a] = starValue(a, 1);
      room = room && add(star);
    }
  }
  if (o.Blocking) addCentres(o.CenterPoints2);
  return finish({});
}

std::vector<TCubeLevels> CubeLevels(const TFFOptions &Options) {
  const int k = std::max(0, Options.FactorCount);
  std::vector<TCubeLevels> cube(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i) {
    const size_t at = static_cast<size_t>(i);
    if (at < Options.Levels.size() && !Options.Levels[at].empty()) {
      const auto [low, high] = std::minmax_element(Options.Levels[at].begin(), Options.Levels[at].end());
      cube[at] = {*low, *high};
    } else {
      const double lower = at < Options.Lower.size() ? Options.Lower[at] : MissingValue;
      const double upper = at < Options.Upper.size() ? Options.Upper[at] : MissingValue;
      cube[at] = {std::min(lower, upper), std::max(lower, upper)};
    }
  }
  return cube;
}

std::vector<TBoundCrossing> BoundCrossings(const TDataMatrix &Rows, const TFFOptions &Options) {
  std::vector<TBoundCrossing> crossings;
  const std::vector<TCubeLevels> cube = CubeLevels(Options);
  const int k = static_cast<int>(cube.size());
  for (int i = 0; i < k; ++i) {
    const size_t at = static_cast<size_t>(i);
    if (at >= Options.Lower.size() || at >= Options.Upper.size()) continue;
    const double a = Options.Lower[at], b = Options.Upper[at];
    if (IsMissing(a) || IsMissing(b) || !std::isfinite(a) || !std::isfinite(b)) continue;
    const double lower = std::min(a, b), upper = std::max(a, b);
    // Values and bounds that differ by rounding alone are the same setting.
    const double scale = std::max({cube[at].High - cube[at].Low, upper - lower, std::fabs(lower), std::fabs(upper)});
    const double tol = 1e-9 * (scale > 0 ? scale : 1.0);
    // A bound at the cube level of its side is the face of the cube, which the star points of a
    // composite design pass by design; any other bound limits the settings.
    const bool lowerLimits = std::fabs(lower - cube[at].Low) > tol;
    const bool upperLimits = std::fabs(upper - cube[at].High) > tol;
    double lowest = lower, highest = upper;
    for (const TDataVector &row : Rows) {
      if (at >= row.size()) continue;
      if (lowerLimits && row[at] < lower - tol) lowest = std::min(lowest, row[at]);
      if (upperLimits && row[at] > upper + tol) highest = std::max(highest, row[at]);
    }
    if (lowest < lower) crossings.push_back({i, false, lowest, lower});
    if (highest > upper) crossings.push_back({i, true, highest, upper});
  }
  return crossings;
}
