// Sampling searches (RND, SCAN, USERFILE), the point-file generators and the first-front listing.
#include "Optimization.h"

#include "SysUtils.h"
#include "outil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

// Fills rows x cols independent values and writes them in one go; negative sizes count as 0. Mode
// 1 turns the uniform draws into standard normal ones, any other mode stores uniform() as it
// comes.
void WriteRandomPointFile(int rows, int cols, int mode, const std::string &fileName,
                          const std::function<double()> &uniform) {
  // The matrix is appended, so an earlier file of this name has to go first or its rows would stay
  // in front of the new ones.
  std::remove(fileName.c_str());
  TDataMatrix m(std::max(rows, 0), TDataVector(std::max(cols, 0)));
  for (auto &row : m)
    for (double &v : row) {
      if (mode == 1) {
        double u, w, s;
        // Marsaglia's polar method: pairs outside the unit circle are redrawn, and s == 0 too,
        // since log(0) and the division would fail. Draws 0.8 and 0.5 give u = 0.6, w = 0, s =
        // 0.36 and v of about 1.43. The pair's second normal value is not used.
        do {
          u = 2 * uniform() - 1;
          w = 2 * uniform() - 1;
          s = u * u + w * w;
        } while (s >= 1 || s == 0);
        v = u * std::sqrt(-2 * std::log(s) / s);
      } else {
        v = uniform();
      }
    }
  AppendMatrixToFile(m, fileName);
}

// Writes 0-based level indices, not values, one combination per row, and returns the number of
// rows. Levels {2, 3} give (0,0), (1,0), (0,1), (1,1), (0,2), (1,2). It ends at rowLimit or when
// the combinations run out, whichever comes first.
int WriteLevelGridFile(int m, int64_t rowLimit, const TMaskVector &levels, const std::string &fileName,
                       const std::function<void()> &pump) {
  std::remove(fileName.c_str());
  if (m < 1 || m > 10) return 0;
  TMaskVector idx(m, 0);
  for (int j = 0; j < m; ++j)
    if (levels[j] < 1) { AppendMatrixToFile({}, fileName); return 0; }
  TDataMatrix block;
  int written = 0;
  for (int64_t r = 0; r < rowLimit; ++r) {
    if (pump) pump();
    block.emplace_back(idx.begin(), idx.end());
    ++written;
    // Blocks of 10000 rows bound the memory; the append after the loop writes the remainder.
    if (block.size() >= 10000) { AppendMatrixToFile(block, fileName); block.clear(); }
    // Odometer: the first variable changes fastest.
    int j = 0;
    while (j < m && ++idx[j] >= levels[j]) idx[j++] = 0;
    // A carry past the last variable means that every combination has been written.
    if (j == m) break;
  }
  AppendMatrixToFile(block, fileName);
  return written;
}

// Collects each column's minimum and maximum over a range of lines. The first line fixes the width
// and is not numbered: it counts as data only when from <= 0, and number 1 is the line after it.
// from = 2, to = 3 thus takes the file's third and fourth lines as delivered. A negative from or
// to lifts the range limits. Returns false if reading throws.
bool ReadDataFileRange(const std::string &fileName, int from, int to, bool &atEnd, TStatRec &stat) {
  atEnd = false;
  stat.ColumnMin.clear();
  stat.ColumnMax.clear();
  auto fields = [](std::string_view l) {
    TDataVector v;
    size_t start = 0;
    while (start <= l.size()) {
      size_t end = l.find('\t', start);
      if (end == std::string_view::npos) end = l.size();
      std::string_view t = l.substr(start, end - start);
      // start moves on before the blank test, so the continue below cannot loop on the same field.
      // Blank fields add no value: "1", blank, "3" gives two values.
      start = end + 1;
      while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
      const size_t b = t.find_first_not_of(' ');
      if (b == std::string_view::npos) continue;
      v.push_back(static_cast<double>(StrToFloatAny(t.substr(b))));
    }
    return v;
  };
  // Line by line (ForEachNumericLine): a line beyond the readers' bound counts as a line without
  // values and is not kept.
  bool first = true, stopped = false;
  int number = 0;
  size_t width = 0;
  try {
    atEnd = ForEachNumericLine(fileName, [&](std::string_view line, bool tooLong) {
      const TDataVector v = tooLong ? TDataVector() : fields(line);
      if (first) {
        first = false;
        width = v.size();
        if (from <= 0) {
          stat.ColumnMin = v;
          stat.ColumnMax = v;
        } else {
          // Sentinels that ordinary data replaces at once; a column without a value in the range
          // keeps 1e34 and -1e34.
          stat.ColumnMin.assign(width, 1e34);
          stat.ColumnMax.assign(width, -1e34);
        }
        return true;
      }
      ++number;
      if (from >= 0 && to >= 0) {
        if (number < from) return true;
        // Reached when to lies before the first numbered line: with from = 0, to = 0 only the
        // first line counts.
        if (number > to) {
          stopped = true;
          return false;
        }
      }
      // Values beyond the first line's width have no column to go to and are ignored.
      for (size_t p = 0; p < v.size() && p < width; ++p) {
        if (IsMissing(v[p])) continue;
        stat.ColumnMin[p] = std::min(stat.ColumnMin[p], v[p]);
        stat.ColumnMax[p] = std::max(stat.ColumnMax[p], v[p]);
      }
      // Stopping on the line to itself avoids reading one more; atEnd is then false even if that
      // was the last line.
      if (from >= 0 && to >= 0 && number == to) {
        stopped = true;
        return false;
      }
      return true;
    });
  } catch (const std::exception &) {
    return false;
  }
  if (stopped) atEnd = false;
  if (first) atEnd = true;
  return true;
}

void TOptEngine::SampleReport(TOptStruct &job) {
  if (!HasLogView()) return;
  if (ObjectiveModels.size() > 1) {
    Log(std::string(48, '-'));
    Log("*** Намерен парето фронт : ");
    LogViewOnly(ResultHeader);
    PopulatePF(job);
    if (PseudoComponents()) {
      Log("*** Намерен парето фронт (натурални компоненти): ");
      LogViewOnly(ResultHeader);
      PopulatePFpseudo(job);
    }
  } else {
    ClosingReportNoEval(job);
    EvaluateBestPointUnstopped(job);
  }
}

// Draws up to niters points at random into a temporary file, then evaluates that file as a whole.
// Held variables keep their value from job.vars.
void TOptEngine::RandomSearch(TOptStruct &job) {
  if (!ObjectiveModels.empty() && ObjectiveModels[0].Mixture == 0) ObjectiveModels[0].Mixture = MissingValue;
  const int n = job.nvars;
  std::vector<int> freeVars;
  for (int i = 1; i <= n; ++i)
    if (!Held(job, i)) freeVars.push_back(i);
  const int a = static_cast<int>(freeVars.size());
  std::vector<bool> mixtureVar(n + 1, false);
  for (int i : MixtureComponents(job)) mixtureVar[i] = !Held(job, i) || i == job.DependentVariable;
  const int want = std::max(job.niters, 0);
  const std::string pointFile = MakeTempFileName(Folder);
  int64_t draws = 0;
  int accepted = 0;
  // Draws are bounded: a mixture whose bounds (or levels) reject every point ends with a message.
  const int64_t maxDraws = std::max<int64_t>(10000, int64_t(want) * 1000);
  // The unit values are drawn in memory and the accepted points written in blocks; between
  // blocks the window's events pass (at most every 0.1 s), with the draw's progress, so that a
  // long draw can be watched and stopped.
  TDataMatrix block;
  auto lastPump = std::chrono::steady_clock::now();
  bool written = true;
  try {
    while (accepted < want && !Stopped()) {
      if (draws >= maxDraws) {
        Log("*** Не е намерена точка, която удовлетворява ограниченията на смесa");
        break;
      }
      // Counted before the point is checked, so rejected points use up the bound as well.
      ++draws;
      TDataVector x = job.vars;
      x.resize(n + 1, 0.0);
      // A mixture's components take their unit values through a draw on the simplex.
      TDataVector mixtureUnits;
      for (int q = 0; q < a; ++q) {
        const int i = freeVars[q];
        const double t = SystemRandom();
        if (mixtureVar[i]) {
          mixtureUnits.push_back(t);
          continue;
        }
        if (Listed(job, i)) {
          const TDataVector &lv = job.LevelLists[i - 1];
          // The unit value picks a level: with 4 levels t = 0.6 gives floor(2.4) = 2, and the min
          // keeps t = 1 on the last level, 3.
          x[i] = lv[std::min<size_t>(static_cast<size_t>(std::floor(lv.size() * t)), lv.size() - 1)];
        } else {
          x[i] = job.lvars[i] + t * (job.uvars[i] - job.lvars[i]);
        }
      }
      if (!DrawOnMixture(x, job, mixtureUnits)) continue;
      // Listed components of a mixture take the level nearest to their draw, the dependent one
      // what they leave of the total; a point off a listed component's levels is drawn again.
      SnapToLevels(x, job);
      if (!SetDependent(x, job) || !OnLevels(x, job)) continue;
      // Points are 1-based in memory; element 0 is dropped for the file.
      block.emplace_back(x.begin() + 1, x.end());
      ++accepted;
      if (block.size() >= 10000 || accepted == want) {
        AppendMatrixToFile(block, pointFile);
        block.clear();
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - lastPump >= std::chrono::milliseconds(100)) {
        lastPump = now;
        if (Progress) Progress(accepted, want);
        Pump();
      }
    }
    // Writes what is left when a stop or the draw bound ended the loop before a block was full.
    AppendMatrixToFile(block, pointFile);
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
    written = false;
  }
  // The points drawn before a stop are not evaluated: the stop ends the search.
  if (written && !Stopped()) {
    if (Progress) Progress(0, want);
    EvaluateFile(pointFile, job);
  }
  std::remove(pointFile.c_str());
  if (HasBestPoint(job)) job.vars = job.BestPoint;
  LastSearchEnd = Stopped() ? SearchEnd::Stopped : SearchEnd::Budget;
  SampleReport(job);
}

// Evaluates the grid of all level combinations, at most niters of them, in two passes: an index
// file from WriteLevelGridFile, then a point file with the real values.
void TOptEngine::ScanSearch(TOptStruct &job) {
  const int n = job.nvars;
  std::vector<int> active;
  std::vector<TDataVector> levels;
  if (!ObjectiveModels.empty() && ObjectiveModels[0].Mixture == 0) ObjectiveModels[0].Mixture = MissingValue;
  const bool mixture = !IsMissing(MixtureTotal());
  for (int i = 1; i <= n; ++i) {
    if (Held(job, i)) continue;
    TDataVector lv;
    if (i - 1 < static_cast<int>(job.LevelLists.size()) && !job.LevelLists[i - 1].empty()) {
      lv = job.LevelLists[i - 1];
    } else {
      const int cnt = i < static_cast<int>(job.nvarsteps.size()) ? job.nvarsteps[i] : 1;
      double v = job.lvars[i];
      // Without a level list the levels start at the lower bound and go up by the step: bound 0,
      // step 0.25, count 3 gives 0, 0.25, 0.5.
      for (int q = 0; q < cnt; ++q) { lv.push_back(v); v += job.varsteps[i]; }
    }
    // A mixture's dependent variable is no grid axis; SetDependent computes it for each
    // combination.
    if (mixture && i == job.DependentVariable) continue;
    active.push_back(i);
    levels.push_back(lv);
  }
  // The same limit as in WriteLevelGridFile, which would write no grid for more variables.
  if (active.size() > 10) {
    Log("*** Максималния брой активни променливи за този метод е 10");
    return;
  }
  TMaskVector counts;
  for (auto &lv : levels) counts.push_back(static_cast<int32_t>(lv.size()));
  const std::string gridFile = MakeTempFileName(Folder);
  const std::string pointFile = MakeTempFileName(Folder);
  try {
    WriteLevelGridFile(static_cast<int>(active.size()), std::max(job.niters, 0), counts, gridFile, ProcessMessages);
    for (int from = 0;; from += 10000) {
      TDataMatrix idx;
      int status = 0;
      ReadNumericLines(gridFile, from, from + 10000, status, idx);
      if (idx.empty()) break;
      TDataMatrix pts;
      for (const TDataVector &row : idx) {
        TDataVector x = job.vars;
        x.resize(n + 1, 0.0);
        for (size_t q = 0; q < active.size() && q < row.size(); ++q)
          x[active[q]] = levels[q][static_cast<size_t>(std::lround(row[q])) % levels[q].size()];
        // Combinations for which the dependent variable cannot be set are left out, so fewer
        // points than grid rows may be evaluated.
        if (!SetDependent(x, job)) continue;
        pts.emplace_back(x.begin() + 1, x.end());
      }
      AppendMatrixToFile(pts, pointFile);
      if (idx.size() < 10000) break;
    }
    // The index file is no longer needed during the evaluation; the removal after the catch covers
    // a failure before this line.
    std::remove(gridFile.c_str());
    EvaluateFile(pointFile, job);
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
  }
  std::remove(gridFile.c_str());
  std::remove(pointFile.c_str());
  if (HasBestPoint(job)) job.vars = job.BestPoint;
  LastSearchEnd = Stopped() ? SearchEnd::Stopped : SearchEnd::Budget;
  SampleReport(job);
}

// If EvaluateFile returns false, nothing else happens: no callback, no report, and LastSearchEnd
// keeps its value. The callback runs before the best point replaces job.vars.
void TOptEngine::UserFileSearch(TOptStruct &job) {
  if (!EvaluateFile(job.UserFile, job)) return;
  if (OnUserFileEvaluated) OnUserFileEvaluated(job);
  if (HasBestPoint(job)) job.vars = job.BestPoint;
  LastSearchEnd = Stopped() ? SearchEnd::Stopped : SearchEnd::Budget;
  SampleReport(job);
}

void TOptEngine::PopulatePF(const TOptStruct &job) { ListFront(job, false); }

void TOptEngine::PopulatePFpseudo(const TOptStruct &job) { ListFront(job, true); }

void TOptEngine::ListFront(const TOptStruct &job, bool natural) {
  TDataMatrix &table = natural ? NaturalFrontTable : FrontTable;
  // Cleared before the history is checked, so an empty history leaves no rows of an earlier
  // listing.
  table.clear();
  if (job.ObjectiveHistory.empty()) return;
  const int nobj = static_cast<int>(job.ObjectiveHistory[0].size());
  const int ncon = job.ConstraintHistory.empty() ? 0 : static_cast<int>(job.ConstraintHistory[0].size());
  // Signs are changed in a copy, so that the table and the log show the objectives as recorded. A
  // dirctn of 1 turns 5 into -5, while -1 leaves it at 5.
  TDataMatrix oriented = job.ObjectiveHistory;
  for (auto &row : oriented)
    for (int k = 0; k < nobj && k < static_cast<int>(job.dirctn.size()); ++k) row[k] *= -job.dirctn[k];
  const TDataVector ranks = FastParetoRanks(oriented, ncon > 0 ? job.MarginHistory : TDataMatrix{});
  for (size_t r = 0; r < ranks.size(); ++r) {
    if (ranks[r] != 1) continue;
    TDataVector row;
    // The number is the point's 1-based place in the history, not in the front.
    std::string line = vcl::Format("%5d", static_cast<int>(r + 1));
    TDataVector pt = job.PointHistory[r];
    if (natural) {
      try {
        const TDataVector converted = TransformComponents(ObjectiveModels[0].Vertices, pt, MixtureIndices);
        if (!converted.empty()) pt = converted;
      } catch (const std::exception &) {
        // A component list that does not fit the point: the point is listed as it is.
      }
    }
    for (int k = 1; k <= job.nvars && k < static_cast<int>(pt.size()); ++k) {
      row.push_back(pt[k]);
      AppendLogFigure(line, pt[k]);
    }
    // Only negative margins add up: 0.5, -0.2 and -0.1 give a violation of 0.3, hence flag 0 and
    // "Не". Without constraints the point is flagged 1.
    double violation = 0;
    for (int k = 0; k < ncon; ++k) {
      row.push_back(job.ConstraintHistory[r][k]);
      AppendLogFigure(line, job.ConstraintHistory[r][k]);
      if (job.MarginHistory[r][k] < 0) violation -= job.MarginHistory[r][k];
    }
    row.push_back(violation > 0 ? 0.0 : 1.0);
    line += vcl::Format("%5s", violation > 0 ? "Не" : "Да");
    for (int k = 0; k < nobj; ++k) {
      row.push_back(job.ObjectiveHistory[r][k]);
      AppendLogFigure(line, job.ObjectiveHistory[r][k]);
    }
    // The table is filled in any case; the log line needs a view and more than one objective.
    table.push_back(std::move(row));
    if (HasLogView() && nobj > 1) Log(line);
  }
}
