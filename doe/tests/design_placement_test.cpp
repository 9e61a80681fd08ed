// Where the factorial designs put their runs, for every design the design window builds (full and
// fractional factorials of every offered fraction, composite designs rotatable, orthogonally
// blocked, face-centred and with a star distance of the user's, with centre points and star and
// cube repetitions) and for every way the levels and bounds can stand (bounds at the levels,
// levels inside the window's default bounds or inside typed bounds, levels typed high first with
// the bounds reversed, an offset, a negative range). One generated table, built through the
// design builder and, as the user types the levels on the page "Нива", through the window.
//
// Every expectation is computed here from the typed levels alone: a cube value is one of them as
// typed; the centre is the middle of a factor's lowest and highest level; the star points lie
// alpha half-ranges from it, alpha by its closed form (rotatable (F / r)^(1/4), orthogonal
// blocking sqrt(k (1 + c2 / (2 k r)) / (1 + c1 / F)), or the user's); the defining words found in
// the data (the sets of columns whose coded product is +1 in every run) are the products of the
// generators' words. A bound that is not the level of its side limits the settings: a run beyond
// it is named in a message, and no message comes without one.
#include "DoeBuild.h"
#include "DoeForm.h"
#include "DoeGrids.h"
#include "DoeWizard.h"
#include "FractionalDesigns.h"
#include "SysUtils.h"
#include "msgbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- The table ----------------------------------------------------------------------------------

struct TPlacedDesign {
  std::string name;
  int k = 2, p = 0;
  int levels = 2; // typed per factor
  int cubeReps = 1, c1 = 0, c2 = 0, starReps = 0;
  bool rotatable = false, blocking = false;
  std::string alpha = "1"; // the star distance typed (used when neither box is checked)
};

struct TBoundsCase {
  std::string name;
  // The levels of factor i (0-based) as typed, for `count` levels.
  std::function<std::vector<double>(int i, int count)> levels;
  // Bounds typed for factor i, or none (the window's default -1 and 1 stay).
  std::function<std::optional<std::pair<double, double>>(int i)> typed;
  bool reversedInLibrary = false; // the builder gets the bounds upper first
};

std::vector<double> Spread(double lo, double hi, int count) {
  // Uneven inner levels: the centre of a design is the middle of its lowest and highest level,
  // not of its middle level.
  std::vector<double> v{lo};
  for (int c = 1; c + 1 < count; ++c) v.push_back(lo + (hi - lo) * 0.3 * c);
  v.push_back(hi);
  return v;
}

std::vector<TPlacedDesign> Designs() {
  std::vector<TPlacedDesign> d;
  for (int k = 2; k <= 5; ++k) d.push_back({"full 2^" + std::to_string(k), k});
  d.push_back({"full 3^2 with a centre run", 2, 0, 3, 1, 1});
  // Every fraction offered, every other one with a centre run.
  for (int k = 3; k <= 15; ++k)
    for (int p : FractionChoices(k))
      if (p > 0)
        d.push_back({"2^(" + std::to_string(k) + "-" + std::to_string(p) + ")", k, p, 2, 1, (k + p) % 2});
  auto composite = [&](std::string name, int k, int p, int cubeReps, int c1, int c2, int r, bool rot, bool block,
                       std::string alpha = "1") {
    d.push_back({std::move(name), k, p, 2, cubeReps, c1, c2, r, rot, block, std::move(alpha)});
  };
  composite("rotatable k = 2", 2, 0, 1, 5, 0, 1, true, false);
  composite("rotatable k = 3, stars twice", 3, 0, 1, 2, 0, 2, true, false);
  composite("rotatable on a half fraction, k = 5", 5, 1, 1, 6, 0, 1, true, false);
  composite("orthogonal blocks k = 2", 2, 0, 1, 3, 3, 1, false, true);
  composite("orthogonal blocks k = 4, cube twice", 4, 0, 2, 4, 2, 1, false, true);
  composite("face-centred k = 3", 3, 0, 1, 1, 0, 1, false, false, "1");
  composite("user's alpha k = 2, stars twice", 2, 0, 1, 2, 0, 2, false, false, "1.5");
  return d;
}

std::vector<TBoundsCase> BoundsCases() {
  using Bounds = std::optional<std::pair<double, double>>;
  return {
      {"bounds at the levels", [](int i, int n) { return Spread(10 + i, 30 + 3 * i, n); },
       [](int i) -> Bounds { return std::make_pair(10.0 + i, 30.0 + 3 * i); }},
      {"levels inside the default bounds", [](int i, int n) { return Spread(20 + i, 60 + 2 * i, n); },
       [](int) -> Bounds { return std::nullopt; }},
      {"levels inside typed bounds", [](int i, int n) { return Spread(20 + i, 80 + i, n); },
       [](int i) -> Bounds { return std::make_pair(0.0, 100.0 + 2 * i); }},
      {"levels high first, bounds reversed",
       [](int i, int n) {
         std::vector<double> v = Spread(20, 60 + i, n);
         std::reverse(v.begin(), v.end());
         return v;
       },
       [](int) -> Bounds { return std::nullopt; }, true},
      {"offset", [](int i, int n) { return Spread(1000 + i, 1000.5 + i, n); }, [](int) -> Bounds { return std::nullopt; }},
      {"negative range", [](int i, int n) { return Spread(-80 - i, -20 - i, n); },
       [](int) -> Bounds { return std::make_pair(-100.0, 0.0); }},
  };
}

// The bounds the window holds after the levels are typed: the typed (or default) bounds widened
// to the levels.
std::pair<double, double> WindowBounds(const TBoundsCase &b, int i, const std::vector<double> &levels) {
  auto [lo, up] = b.typed(i).value_or(std::make_pair(-1.0, 1.0));
  return {std::min(lo, *std::min_element(levels.begin(), levels.end())),
          std::max(up, *std::max_element(levels.begin(), levels.end()))};
}

// ---- What every design must be --------------------------------------------------------------------

// Bit masks of columns: the words of the defining relation that the generators give, as products
// of the generator words (A·A = I).
std::set<uint32_t> GeneratorWords(int k, int p) {
  std::vector<uint32_t> gens;
  for (const TGeneratedColumn &g : FractionGenerators(k, p)) {
    uint32_t w = 1u << (g.Column - 1);
    for (int f : g.Factors) w ^= 1u << (f - 1);
    gens.push_back(w);
  }
  std::set<uint32_t> words;
  for (uint32_t subset = 1; subset < (1u << gens.size()); ++subset) {
    uint32_t w = 0;
    for (size_t g = 0; g < gens.size(); ++g)
      if (subset & (1u << g)) w ^= gens[g];
    words.insert(w);
  }
  return words;
}

// The same words from the relation text shown on the page "Информация".
std::set<uint32_t> RelationWords(int k, int p) {
  std::set<uint32_t> words;
  const std::string relation = DefiningRelation(k, p);
  uint32_t w = 0;
  for (size_t c = 1; c <= relation.size(); ++c) {
    if (c == relation.size() || relation[c] == '+') {
      if (w) words.insert(w);
      w = 0;
    } else {
      w |= 1u << FactorLetters.find(relation[c]);
    }
  }
  return words;
}

// The design's expected alpha from its closed form (F the cube runs).
double ExpectedAlpha(const TPlacedDesign &d, double F) {
  const double k = d.k, r = d.starReps;
  if (d.blocking) return std::sqrt(k * (1 + d.c2 / (2 * k * r)) / (1 + d.c1 / F));
  if (d.rotatable) return std::pow(F / r, 0.25);
  return std::stod(d.alpha);
}

// What is wrong with the runs of design d built with the levels of b (one line per kind of
// fault, its first instance; "" when nothing is): `bounds` are the bounds the design was built
// with, `message` what the user was told.
std::string PlacementProblems(const TPlacedDesign &d, const TBoundsCase &b, const TDataMatrix &runs,
                              const std::vector<std::pair<double, double>> &bounds, const std::string &message) {
  std::set<std::string> kinds;
  std::string problems;
  auto problem = [&](const std::string &kind, const std::string &text) {
    if (kinds.insert(kind).second) problems += text + "\n";
  };
  auto str = [](double v) { return QString::number(v, 'g', 15).toStdString(); };
  const int k = d.k;
  std::vector<std::vector<double>> levels(k);
  std::vector<double> lo(k), hi(k), centre(k), half(k);
  for (int i = 0; i < k; ++i) {
    levels[i] = b.levels(i, d.levels);
    lo[i] = *std::min_element(levels[i].begin(), levels[i].end());
    hi[i] = *std::max_element(levels[i].begin(), levels[i].end());
    centre[i] = (lo[i] + hi[i]) / 2;
    half[i] = (hi[i] - lo[i]) / 2;
  }
  int combinations = 1;
  for (int i = 0; i < k - d.p; ++i) combinations *= d.levels;
  const int F = d.cubeReps * combinations;
  const size_t expectedRuns = F + d.c1 + 2 * k * d.starReps + (d.blocking ? d.c2 : 0);
  if (runs.size() != expectedRuns)
    return std::to_string(runs.size()) + " runs, expected " + std::to_string(expectedRuns) + "\n" + message;
  for (const TDataVector &run : runs)
    if (run.size() != static_cast<size_t>(k)) return "a run of " + std::to_string(run.size()) + " values";

  // The cube: every value one of the typed levels as typed, every combination of the base levels.
  std::set<std::vector<double>> bases;
  for (int r = 0; r < F; ++r) {
    for (int i = 0; i < k; ++i) {
      const std::vector<double> &allowed = i < k - d.p ? levels[i] : std::vector<double>{lo[i], hi[i]};
      if (std::find(allowed.begin(), allowed.end(), runs[r][i]) == allowed.end())
        problem(i < k - d.p ? "base" : "generated", "cube run " + std::to_string(r + 1) + ": x" + std::to_string(i + 1) +
                                                    " = " + str(runs[r][i]) + " is no typed level");
    }
    bases.insert(std::vector<double>(runs[r].begin(), runs[r].begin() + (k - d.p)));
  }
  if (static_cast<int>(bases.size()) != combinations)
    problem("combinations", std::to_string(bases.size()) + " combinations of the base levels, expected " +
                                std::to_string(combinations));

  // The defining words: the sets of columns whose product of coded values is the same in every
  // cube run; each must be +1 (the generator's sign), and they must be the generator's words.
  if (d.p > 0) {
    std::vector<uint32_t> negative(F, 0);
    for (int r = 0; r < F; ++r)
      for (int i = 0; i < k; ++i)
        if (runs[r][i] == lo[i]) negative[r] |= 1u << i;
    std::set<uint32_t> found;
    for (uint32_t w = 1; w < (1u << k); ++w) {
      const int first = std::popcount(negative[0] & w) % 2;
      bool same = true;
      for (int r = 1; r < F && same; ++r) same = std::popcount(negative[r] & w) % 2 == first;
      if (!same) continue;
      if (first != 0) problem("sign", "a defining word with the sign -");
      found.insert(w);
    }
    auto letters = [](const std::set<uint32_t> &words) {
      std::string text = "I";
      for (uint32_t w : words) {
        text += "+";
        for (size_t f = 0; f < FactorLetters.size(); ++f)
          if (w & (1u << f)) text += FactorLetters[f];
      }
      return text;
    };
    if (found != GeneratorWords(k, d.p))
      problem("words", "defining words found " + letters(found) + ", the generators' " + letters(GeneratorWords(k, d.p)));
    if (GeneratorWords(k, d.p) != RelationWords(k, d.p)) problem("relation", "the relation text " + DefiningRelation(k, d.p));
  }

  // Centre runs, then the star runs: one factor alpha half-ranges from the centre, in the order
  // -alpha, +alpha per axis; then the second block of centre runs. Tolerance: 1e-12 of the
  // factor's magnitude (the rounding of a middle and a product).
  const double alpha = ExpectedAlpha(d, F);
  size_t r = F;
  auto expectRun = [&](const char *kind, int axis, double sign) {
    for (int i = 0; i < k; ++i) {
      const double expected = i == axis ? centre[i] + sign * alpha * half[i] : centre[i];
      if (std::fabs(runs[r][i] - expected) > 1e-12 * (std::fabs(centre[i]) + hi[i] - lo[i]))
        problem(kind, std::string(kind) + " run " + std::to_string(r + 1) + ": x" + std::to_string(i + 1) + " = " +
                          str(runs[r][i]) + ", expected " + str(expected) + " (alpha " + str(alpha) + ")");
    }
    ++r;
  };
  for (int c = 0; c < d.c1; ++c) expectRun("centre", -1, 0);
  for (int rep = 0; rep < d.starReps; ++rep)
    for (int a = 0; a < k; ++a)
      for (const double sign : {-1.0, 1.0}) expectRun("star", a, sign);
  if (d.blocking)
    for (int c = 0; c < d.c2; ++c) expectRun("second centre block", -1, 0);

  // A bound that is not the level of its side limits: the runs beyond it are named, and only then
  // is anything said.
  std::vector<std::string> crossed;
  for (int i = 0; i < k; ++i) {
    const double lower = std::min(bounds[i].first, bounds[i].second), upper = std::max(bounds[i].first, bounds[i].second);
    const double tol = 1e-9 * (upper - lower);
    bool beyond = false;
    for (const TDataVector &run : runs)
      beyond = beyond || (lower < lo[i] - tol && run[i] < lower - tol) || (upper > hi[i] + tol && run[i] > upper + tol);
    if (beyond) crossed.push_back("x" + std::to_string(i + 1) + " = ");
  }
  if (crossed.empty() && !message.empty()) problem("message", "a message without a run beyond a bound: " + message);
  for (const std::string &name : crossed)
    if (message.find(name) == std::string::npos) problem("message", name + "... is not named in \"" + message + "\"");
  return problems;
}

class DesignPlacement : public ::testing::Test {
protected:
  void SetUp() override {
    vcl::SetDecimalSeparator('.');
    SetMessageHandler([this](const TMessageRequest &r) {
      messages << r.Text;
      return int(mrOk);
    });
  }
  void TearDown() override { SetMessageHandler({}); }
  QStringList messages;
};

// ---- Through the design builder ------------------------------------------------------------------

TEST_F(DesignPlacement, TheBuilderPlacesEveryDesignByTheLevels) {
  const std::vector<TPlacedDesign> designs = Designs();
  for (const TBoundsCase &b : BoundsCases())
    for (const TPlacedDesign &d : designs) {
      SCOPED_TRACE(d.name + ", " + b.name);
      TDoeBuildInput in;
      in.Method = LowerCaseText(DoeMethodItems[0]);
      in.N = d.k;
      in.R = 1000000;
      std::vector<std::pair<double, double>> bounds;
      for (int i = 0; i < d.k; ++i) {
        const std::vector<double> levels = b.levels(i, d.levels);
        bounds.push_back(WindowBounds(b, i, levels));
        if (b.reversedInLibrary) std::swap(bounds.back().first, bounds.back().second);
        in.Lower.push_back(bounds.back().first);
        in.Upper.push_back(bounds.back().second);
        in.Levels.push_back(levels);
        in.LevelCounts.push_back(static_cast<double>(levels.size()));
      }
      in.Fraction = d.p;
      in.CubeRepetitions = d.cubeReps;
      in.CenterPoints = d.c1;
      in.CenterPoints2 = d.c2;
      in.StarRepetitions = d.starReps;
      in.Alpha = static_cast<double>(StrToFloatAny(d.alpha));
      in.Rotatable = d.rotatable;
      in.Blocking = d.blocking;
      const TDoeBuildOutput out = BuildDesignRows(in);
      ASSERT_FALSE(out.Failed) << out.Message;
      EXPECT_EQ(PlacementProblems(d, b, out.Rows, bounds, out.Message), "");
    }
}

// ---- Through the window, as the user types the levels ------------------------------------------

void SetCell(QTableWidget *t, int row, int col, double value) {
  const QString text = QString::number(value, 'g', 15);
  if (QTableWidgetItem *item = t->item(row, col)) item->setText(text);
  else t->setItem(row, col, new QTableWidgetItem(text));
  QApplication::processEvents();
}

// The table typed into the window: the composite designs with every bounds case, each factorial
// design with one, the bounds cases taking turns (the builder above takes every row).
TEST_F(DesignPlacement, TheWindowPlacesEveryDesignByTheTypedLevels) {
  const std::vector<TPlacedDesign> designs = Designs();
  const std::vector<TBoundsCase> cases = BoundsCases();
  std::vector<std::pair<TPlacedDesign, TBoundsCase>> rows;
  for (size_t n = 0; n < designs.size(); ++n)
    for (size_t c = 0; c < cases.size(); ++c)
      if (designs[n].starReps > 0 || c == n % cases.size()) rows.emplace_back(designs[n], cases[c]);
  TDoeForm f;
  for (const auto &[d, b] : rows) {
    SCOPED_TRACE(d.name + ", " + b.name);
    messages.clear();
    f.NewDOEClick();
    f.nvars->setValue(d.k);
    f.nruns->setValue(5000);
    if (d.rotatable) f.Rotatable->click();
    if (d.blocking) f.Blocking->click();
    f.Cuberepetitions->setValue(d.cubeReps);
    f.StarPointsRepetitions->setValue(d.starReps);
    f.CenterPoints->setValue(d.c1);
    if (d.blocking) f.CenterPoints2->setValue(d.c2);
    if (!d.rotatable && !d.blocking) {
      f.StarPointAlpha->setText(QString::fromStdString(d.alpha));
      emit f.StarPointAlpha->editingFinished();
    }
    f.Fraction->setCurrentIndex(f.Fraction->findText(QString::number(d.p)));
    ASSERT_EQ(f.W.GetFraction(), d.p);
    f.NextClick();
    ASSERT_EQ(f.W.Page, TDoePage::Levels);
    std::vector<std::pair<double, double>> windowBounds;
    for (int i = 0; i < d.k; ++i) {
      if (const auto typed = b.typed(i)) {
        SetCell(f.limits, i, 1, typed->second);
        SetCell(f.limits, i, 0, typed->first);
      }
      const std::vector<double> levels = b.levels(i, d.levels);
      for (int c = 0; c < d.levels; ++c) SetCell(f.LevelTable, i, c, levels[c]);
      windowBounds.push_back(WindowBounds(b, i, levels));
    }
    f.NextClick();
    ASSERT_EQ(f.W.Page, TDoePage::Preview);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    f.Button1Click();
    TDataMatrix runs;
    TStringsVector names;
    std::string unread;
    ASSERT_TRUE(ReadDesign(f.Preview, runs, names, unread)) << unread;
    for (int i = 0; i < d.k; ++i) {
      EXPECT_EQ(f.W.LVars[i + 1], windowBounds[i].first) << "x" << i + 1;
      EXPECT_EQ(f.W.UVars[i + 1], windowBounds[i].second) << "x" << i + 1;
    }
    ASSERT_LE(messages.size(), 1);
    EXPECT_EQ(PlacementProblems(d, b, runs, windowBounds, messages.isEmpty() ? std::string() : messages[0].toStdString()), "");
  }
}

} // namespace
