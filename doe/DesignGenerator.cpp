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

// Codes the run between the bounds, sets the generated columns to products of coded base columns
// and decodes the run again.
void ApplyGenerators(const std::vector<TGeneratedColumn> &gens, const TFFOptions &o, std::vector<double> &x) {
  const int k = o.FactorCount;
  for (int i = 1; i <= k; ++i) x[i] = CodeValue(x[i], o.Lower[i - 1], o.Upper[i - 1]);
  for (const TGeneratedColumn &g : gens) {
    double product = 1;
    for (int f : g.Factors) product *= x[f];
    x[g.Column] = product;
  }
  for (int i = 1; i <= k; ++i) x[i] = DecodeValue(x[i], o.Lower[i - 1], o.Upper[i - 1]);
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
      if (p > 0) ApplyGenerators(gens, o, x);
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

  // Centre and star rows; each block ends when the run limit is reached.
  TDataVector centre(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i) centre[i] = o.Lower[i] + (o.Upper[i] - o.Lower[i]) / 2;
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
      star[a] = DecodeValue(-o.Alpha, o.Lower[a], o.Upper[a]);
      room = add(star);
      star[a] = DecodeValue(o.Alpha, o.Lower[a], o.Upper[a]);
      room = room && add(star);
    }
  }
  if (o.Blocking) addCentres(o.CenterPoints2);
  return finish({});
}
