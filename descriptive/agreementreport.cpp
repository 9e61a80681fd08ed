/*
 * Reads text ratings from a grid and turns them into the lines of an agreement report with match
 * percentages and Fleiss' kappa. ReadAgreementData copies the columns, ReadAgreementSettings
 * checks the two inputs, and AgreementReport guards its arguments before TReport does the work. In
 * TReport::Run the matching passes come first because they also collect the rating texts as
 * categories. The list is then sorted, and from there on its positions are the column numbers of
 * the count tables handed to ComputeFleissKappa. Lines gather in out_, and the messages of failed
 * kappa calculations in notes_, which closes the report.
 */
#include "agreementreport.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "datatable.h"
#include "outil.h"
#include "moments.h"

#include <algorithm>
#include <cmath>

// Counts from row 1 down to the first cell that is empty or a single space. Texts below a gap do
// not count, so the cells A, B, empty, A give 2. A column outside 1..ColCount - 1 gives 0.
int AgreementRows(const oxgrid::GridData &grid, int column) {
  if (column < 1 || column >= grid.ColCount()) return 0;
  int rows = 0;
  while (rows + 1 < grid.RowCount()) {
    const std::string_view cell = grid.CellView(column, rows + 1);
    if (cell.empty() || cell == " ") break;
    ++rows;
  }
  return rows;
}

// The first appraiser's column sets the length of every rating list, so a later column that runs
// on is cut there. The standard keeps its own length, which may differ from the number of
// subjects.
TAgreementData ReadAgreementData(const oxgrid::GridData &grid, const std::vector<int> &appraisers, int standard) {
  TAgreementData d;
  const int rows = appraisers.empty() ? 0 : AgreementRows(grid, appraisers[0]);
  // Returns exactly count cells, with grid row r at index r - 1; places outside the grid stay
  // empty.
  auto read = [&grid](int column, int count) {
    std::vector<std::string> cells(static_cast<size_t>(count));
    if (column >= 1 && column < grid.ColCount())
      for (int r = 1; r <= count && r < grid.RowCount(); ++r) cells[static_cast<size_t>(r - 1)] = grid.Cell(column, r);
    return cells;
  };
  for (int c : appraisers) {
    d.AppraiserNames.push_back(c >= 1 && c < grid.ColCount() ? ox::GetColumnProperty(c, 1, grid) : std::string());
    // A shorter column leaves its missing ratings empty.
    std::vector<std::string> cells = read(c, rows);
    const int own = AgreementRows(grid, c);
    // read also copies texts that stand below the column's first gap. They are cleared so that the
    // ratings end where AgreementRows says they do.
    for (int r = own; r < rows; ++r) cells[static_cast<size_t>(r)].clear();
    d.Ratings.push_back(std::move(cells));
  }
  if (standard > 0) {
    d.HasStandard = true;
    d.StandardName = standard < grid.ColCount() ? ox::GetColumnProperty(standard, 1, grid) : std::string();
    d.Standard = read(standard, AgreementRows(grid, standard));
  }
  return d;
}

// Divisors in ascending order: 12 rows give 1, 2, 3, 4, 6 and 12, and 0 rows give an empty list.
std::vector<int> TrialChoices(int rowCount) {
  std::vector<int> d;
  for (int i = 1; i <= rowCount; ++i)
    if (rowCount % i == 0) d.push_back(i);
  return d;
}

// Returns an empty text on success, otherwise the message to show. alpha and trials are assigned
// only after both inputs have passed, so a refusal leaves the caller's values unchanged.
std::string ReadAgreementSettings(const std::string &alphaText, const std::string &trialsText, int rowCount,
                                  double &alpha, int &trials) {
  const double a = static_cast<double>(StrToFloatAny(alphaText));
  // The range test is written as a negation so that a value that is not a number fails it too; 0
  // and 1 themselves are refused.
  if (!IsNumber(alphaText) || !(a > 0 && a < 1)) return "Некоректна стойност за алфа!";
  int32_t r = 0;
  int status = 0;
  StrToIntStatus(trialsText, r, status);
  // r < 1 must be tested before the remainder, which would otherwise divide by zero. The last test
  // demands that the text gives the same value read as a real number and as an integer.
  if (status != 0 || r < 1 || rowCount < 1 || rowCount % r != 0 || static_cast<double>(StrToFloatAny(trialsText)) != r)
    return "Броят оценки за всеки оценител трябва да е делител на броя на редовете (" + vcl::IntToStr(rowCount) + ")";
  alpha = a;
  trials = r;
  return {};
}

namespace {

const std::string kDashes(60, '-');
const char *kNoData = "няма данни за тази категория";

// Adds text to the list when no entry equals it (entry 0 is the empty text).
void AddDistinctString(const std::string &text, std::vector<std::string> &list) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// A missing value prints as x in the same width of 15, which keeps the columns aligned.
std::string Real(double v) { return IsMissing(v) ? vcl::Format("%15s", "x") : vcl::Format("%15.8f", v); }

// One-sided P value of z: the normal probability above it, so a negative z gives more than 0.5.
double UpperTail(double z) {
  long double lower = 0, upper = 0;
  NormalTails(z, lower, upper);
  return static_cast<double>(upper);
}

// Builds one report from data that must outlive the object, since only a reference is kept.
// Subjects, trials and categories are numbered from 1, with element 0 of the arrays as a
// placeholder; appraisers are numbered from 0.
class TReport {
public:
  TReport(const TAgreementData &d, int rowCount, int trials, double alpha)
      : d_(d), r_(trials), m_(rowCount / trials), alpha_(alpha), matched_(static_cast<size_t>(m_) + 1) {
    // The empty text at entry 0 keeps AddDistinctString from adding a missing rating as a
    // category.
    categories_.emplace_back();
  }

  std::vector<std::string> Run();

private:
  // A column holds trial 1 for all subjects, then trial 2, and so on: with 10 subjects, trial 2 of
  // subject 3 is at index 12. A place past the end reads as empty.
  const std::string &Rating(size_t a, int t, int s) const {
    static const std::string none;
    const size_t row = static_cast<size_t>((t - 1) * m_ + s - 1);
    return row < d_.Ratings[a].size() ? d_.Ratings[a][row] : none;
  }
  // The standard has one rating per subject, whatever the number of trials; a subject past its end
  // reads as empty.
  const std::string &StandardRating(int s) const {
    static const std::string none;
    return static_cast<size_t>(s - 1) < d_.Standard.size() ? d_.Standard[static_cast<size_t>(s - 1)] : none;
  }
  // 0 stands for an empty text or one that is not in the list. Callers test it as false and leave
  // such ratings out of the counts.
  int Category(const std::string &text) const {
    if (text.empty()) return 0;
    const auto it = std::find(categories_.begin() + 1, categories_.end(), text);
    return it == categories_.end() ? 0 : static_cast<int>(it - categories_.begin());
  }
  int K() const { return static_cast<int>(categories_.size()) - 1; }
  // One row per subject and one column per category. The width comes from K(), so the category
  // list must be complete before the first call.
  TDataMatrix EmptyCounts() const { return TDataMatrix(static_cast<size_t>(m_) + 1, TDataVector(static_cast<size_t>(K()) + 1, 0)); }
  // A status other than Ok adds its message to notes_ once, however many appraisers or trials
  // cause it.
  void Kappa(const TDataMatrix &counts, TKappaStatStruct &k) {
    std::string message;
    if (ComputeFleissKappa(counts, k, alpha_, &message) != TKappaStatus::Ok) AddDistinctString(message, notes_);
  }
  void AllOn() { std::fill(matched_.begin(), matched_.end(), 1); }
  // Every rating of appraiser a becomes a category; a subject stays matched while same(trial,
  // subject) holds for each of its ratings.
  template <class Same>
  void MatchAppraiser(size_t a, const Same &same) {
    AllOn();
    for (int t = 1; t <= r_; ++t)
      for (int s = 1; s <= m_; ++s) {
        AddDistinctString(Rating(a, t, s), categories_);
        if (!same(t, s)) matched_[static_cast<size_t>(s)] = 0;
      }
  }
  int MatchedCount() const { return static_cast<int>(std::count(matched_.begin() + 1, matched_.end(), 1)); }
  void AgreementLine(const std::string &name) {
    const int c = MatchedCount();
    // m_ is at least 1 through the check in AgreementReport. The factor 100.0 makes this a real
    // division: 18 of 20 subjects give 90 percent.
    out_.push_back(JoinColumns({vcl::Format("%15s", name), vcl::Format("%15d", m_), vcl::Format("%15d", c),
                            vcl::Format("%15.8f", 100.0 * c / m_)}));
  }
  void Header4(const std::string &first) {
    out_.push_back(vcl::Format("%15s%15s%15s%15s", first, "Обекти", "Съвпадения", "Процент"));
  }
  void Header6(const std::string &first) {
    out_.push_back(vcl::Format("%15s%15s%15s%15s%15s%15s", first, "Категория", "Капа", "Капа-SE", "Z", "P"));
  }
  void NoDataLine(const std::string &name, int k) {
    out_.push_back(JoinColumns({vcl::Format("%15s", name), vcl::Format("%15s", categories_[static_cast<size_t>(k)])}) +
                   vcl::Format("     %15s", kNoData));
  }
  void CategoryLine(const std::string &name, int k, double kappa, double se, double z, double p) {
    out_.push_back(JoinColumns({vcl::Format("%15s", name), vcl::Format("%15s", categories_[static_cast<size_t>(k)]), Real(kappa),
                            Real(se), Real(z), Real(p)}));
  }
  // The per-category lines and the overall line of one kappa record.
  void KappaLines(const std::string &name, const TKappaStatStruct &k, bool withInterval) {
    // The standard error depends only on the number of pairs, so one value serves all categories:
    // 50 pairs give sqrt(2 / 50) = 0.2.
    const double se = k.PairCount > 0 ? std::sqrt(2.0 / k.PairCount) : MissingValue;
    for (int c = 1; c <= K(); ++c) {
      // A category past the end of the record is treated as one without data.
      const double kc = c < static_cast<int>(k.CategoryKappa.size()) ? k.CategoryKappa[static_cast<size_t>(c)] : MissingValue;
      if (IsMissing(kc)) NoDataLine(name, c);
      else CategoryLine(name, c, kc, se, k.CategoryZ[static_cast<size_t>(c)], k.CategoryP[static_cast<size_t>(c)]);
    }
    std::string total = vcl::Format("%15s%15s", "", "Общо") + Real(k.Kappa);
    if (withInterval) {
      // The interval belongs to the overall kappa, and its label follows alpha: 0.05 prints
      // 95.00%.
      const std::string limits = IsMissing(k.Kappa) ? "x; x"
                                                    : vcl::Format("%5.4f", k.KappaLower) + "; " + vcl::Format("%5.4f", k.KappaUpper);
      total += vcl::Format("%30s", " " + vcl::Format("%4.2f", (1 - alpha_) * 100) + "% CI (" + limits + ")");
    }
    out_.push_back(total);
  }
  // Counts of one trial of appraiser a against the standard: 1 for the appraiser's category and
  // 1 for the standard's (2 where they agree).
  TDataMatrix AgainstStandard(size_t a, int t) const {
    TDataMatrix counts = EmptyCounts();
    for (int s = 1; s <= m_; ++s) {
      if (const int c = Category(Rating(a, t, s))) counts[static_cast<size_t>(s)][static_cast<size_t>(c)] += 1;
      if (const int c = Category(StandardRating(s))) counts[static_cast<size_t>(s)][static_cast<size_t>(c)] += 1;
    }
    return counts;
  }

  const TAgreementData &d_;
  // The constructor computes the size of matched_ from m_, and members are initialised in order of
  // declaration, so m_ must stay ahead of matched_.
  int r_, m_;
  double alpha_;
  // One mark per subject, shared by the matching passes; each pass has to start with AllOn.
  std::vector<char> matched_;
  std::vector<std::string> categories_;
  std::vector<std::string> notes_;
  std::vector<std::string> out_;
};

std::vector<std::string> TReport::Run() {
  const size_t appraisers = d_.Ratings.size();
  out_ = {"--- ЗА ВСЕКИ ОЦЕНИТЕЛ ПООТДЕЛНО", kDashes, ""};
  // Agreement of each appraiser with itself over the trials.
  if (r_ > 1) {
    out_.emplace_back(" Анализ за съгласуваност");
    out_.push_back(kDashes);
    Header4("Оценител");
  }
  // This pass is needed with a single trial too, although it prints nothing then: it enters the
  // ratings of all appraisers into the category list, which the kappa tables use even without a
  // standard.
  for (size_t a = 0; a < appraisers; ++a) {
    // Comparing neighbouring trials is enough, as equality carries over from one to the next.
    // Trial 1 has no predecessor and passes.
    MatchAppraiser(a, [&](int t, int s) { return t == 1 || Rating(a, t, s) == Rating(a, t - 1, s); });
    if (r_ > 1) AgreementLine(d_.AppraiserNames[a]);
  }
  // Each appraiser against the standard.
  if (d_.HasStandard) {
    out_.emplace_back();
    out_.push_back(" Анализ за съгласуваност - Оценител спрямо " + d_.StandardName);
    out_.push_back(kDashes);
    Header4("Оценител");
    for (size_t a = 0; a < appraisers; ++a) {
      // A subject counts only when all trials of the appraiser equal the standard, so a rating
      // that is repeated but differs from it drops out here.
      MatchAppraiser(a, [&](int t, int s) { return Rating(a, t, s) == StandardRating(s); });
      AgreementLine(d_.AppraiserNames[a]);
    }
  }
  // Sorting fixes the category numbers, so no category may be added after this point. The range
  // leaves out the placeholder at entry 0.
  std::sort(categories_.begin() + 1, categories_.end());

  TKappaStatStruct kappa;
  // Kappa of each appraiser with itself.
  if (r_ > 1) {
    out_.emplace_back();
    out_.emplace_back(" Капа статистика на Флейс - всеки оценител със себе си");
    out_.push_back(kDashes);
    Header6("Оценител");
    for (size_t a = 0; a < appraisers; ++a) {
      // A subject's row adds up to r_ when none of its ratings is missing.
      TDataMatrix counts = EmptyCounts();
      for (int t = 1; t <= r_; ++t)
        for (int s = 1; s <= m_; ++s)
          if (const int c = Category(Rating(a, t, s))) counts[static_cast<size_t>(s)][static_cast<size_t>(c)] += 1;
      Kappa(counts, kappa);
      KappaLines(d_.AppraiserNames[a], kappa, true);
    }
  }
  // Kappa of each appraiser against the standard: the mean over the trials.
  if (d_.HasStandard) {
    out_.emplace_back();
    out_.push_back(" Капа статистика на Флейс - Оценител спрямо " + d_.StandardName);
    out_.push_back(kDashes);
    Header6("Оценител");
    for (size_t a = 0; a < appraisers; ++a) {
      std::vector<double> ks(static_cast<size_t>(K()) + 1, 0), zs(static_cast<size_t>(K()) + 1, 0);
      double ko = 0, w = 0;
      for (int t = 1; t <= r_; ++t) {
        Kappa(AgainstStandard(a, t), kappa);
        // One trial with a missing kappa makes the overall mean missing, and later trials cannot
        // undo that.
        ko = IsMissing(ko) || IsMissing(kappa.Kappa) ? MissingValue : ko + kappa.Kappa;
        // w is the number of pairs in r_ trials together, which makes sqrt(2 / w) the standard
        // error of the mean over the trials: 40 pairs and 2 trials give w = 80 and an error of
        // 0.158.
        w = static_cast<double>(kappa.PairCount) * r_;
        for (int c = 1; c <= K(); ++c) {
          const double kc = kappa.CategoryKappa[static_cast<size_t>(c)];
          if (IsMissing(kc)) continue;
          ks[static_cast<size_t>(c)] += kc;
          zs[static_cast<size_t>(c)] += kc / std::sqrt(2 / w);
        }
      }
      for (int c = 1; c <= K(); ++c) {
        // The category's kappa of the last trial decides whether it has data.
        if (IsMissing(kappa.CategoryKappa[static_cast<size_t>(c)])) {
          NoDataLine(d_.AppraiserNames[a], c);
          continue;
        }
        // Each term was already divided by the error of the mean, so their average is the mean
        // kappa over that error: kappas of 0.5 and 0.7 with the error 0.158 give about 3.8, the
        // same as 0.6 / 0.158.
        const double z = zs[static_cast<size_t>(c)] / r_;
        CategoryLine(d_.AppraiserNames[a], c, ks[static_cast<size_t>(c)] / r_, std::sqrt(2 / w), z, UpperTail(z));
      }
      out_.push_back(vcl::Format("%15s%15s", "", "Общо") + Real(IsMissing(ko) ? MissingValue : ko / r_));
    }
  }

  // All appraisers together.
  out_.emplace_back();
  out_.emplace_back("--- ОБЩО ЗА ВСИЧКИ ОЦЕНИТЕЛИ   ");
  out_.push_back(kDashes);
  out_.emplace_back();
  out_.emplace_back(" Анализ за съгласуваност между оценителите");
  out_.push_back(kDashes);
  Header4("");
  AllOn();
  for (size_t a = 0; a + 1 < appraisers; ++a)
    for (int t = 1; t <= r_; ++t)
      for (int s = 1; s <= m_; ++s) {
        bool same = Rating(a, t, s) == Rating(a + 1, t, s);
        // From the second trial on, appraiser a must also repeat its own rating. For the last
        // appraiser this follows from its equality with the one before in both trials.
        if (t > 1)
          same = same && Rating(a, t - 1, s) == Rating(a + 1, t - 1, s) && Rating(a, t, s) == Rating(a, t - 1, s);
        if (!same) matched_[static_cast<size_t>(s)] = 0;
      }
  AgreementLine("");
  if (d_.HasStandard) {
    out_.emplace_back();
    out_.push_back(" Анализ за съгласуваност спрямо " + d_.StandardName);
    out_.push_back(kDashes);
    Header4("");
    // The marks still hold the result of the previous section and must be set again.
    AllOn();
    for (size_t a = 0; a < appraisers; ++a)
      for (int t = 1; t <= r_; ++t)
        for (int s = 1; s <= m_; ++s)
          if (Rating(a, t, s) != StandardRating(s)) matched_[static_cast<size_t>(s)] = 0;
    AgreementLine("");
  }
  // Kappa between the appraisers.
  out_.emplace_back();
  out_.emplace_back(" Капа статистика на Флейс между оценителите");
  out_.push_back(kDashes);
  Header6("");
  {
    // All ratings of a subject go into one row, no matter who gave them or in which trial: 3
    // appraisers with 2 trials give up to 6 per subject.
    TDataMatrix counts = EmptyCounts();
    for (size_t a = 0; a < appraisers; ++a)
      for (int t = 1; t <= r_; ++t)
        for (int s = 1; s <= m_; ++s)
          if (const int c = Category(Rating(a, t, s))) counts[static_cast<size_t>(s)][static_cast<size_t>(c)] += 1;
    Kappa(counts, kappa);
    KappaLines("", kappa, false);
  }
  // All appraisers against the standard: the mean over appraisers and trials.
  if (d_.HasStandard) {
    out_.emplace_back();
    out_.push_back(" Капа статистика на Флейс - Всички оценители спрямо " + d_.StandardName);
    out_.push_back(kDashes);
    Header6("");
    std::vector<double> ks(static_cast<size_t>(K()) + 1, 0), zs(static_cast<size_t>(K()) + 1, 0);
    double ko = 0, w = 0;
    for (size_t a = 0; a < appraisers; ++a)
      for (int t = 1; t <= r_; ++t) {
        Kappa(AgainstStandard(a, t), kappa);
        ko = IsMissing(ko) || IsMissing(kappa.Kappa) ? MissingValue : ko + kappa.Kappa;
        // Pairs of all trials and appraisers together: 40 pairs, 2 trials and 3 appraisers give w
        // = 240 and a standard error of sqrt(2 / 240) = 0.091.
        w = static_cast<double>(r_) * kappa.PairCount * static_cast<double>(appraisers);
        for (int c = 1; c <= K(); ++c) {
          const double kc = kappa.CategoryKappa[static_cast<size_t>(c)];
          // Taken by reference so that the missing mark written below stays in ks for the
          // remaining tables and for the output loop.
          double &sum = ks[static_cast<size_t>(c)];
          if (IsMissing(kc) || IsMissing(sum)) {
            sum = MissingValue;  // a category without data in any trial stays without data
            continue;
          }
          sum += kc;
          zs[static_cast<size_t>(c)] += kc / std::sqrt(2 / w);
        }
      }
    // D is the number of kappas added up, one per appraiser and trial, and so the divisor of each
    // mean below.
    const double D = static_cast<double>(r_) * static_cast<double>(appraisers);
    for (int c = 1; c <= K(); ++c) {
      if (IsMissing(ks[static_cast<size_t>(c)])) {
        NoDataLine("", c);
        continue;
      }
      const double z = zs[static_cast<size_t>(c)] / D;
      CategoryLine("", c, ks[static_cast<size_t>(c)] / D, std::sqrt(2 / w), z, UpperTail(z));
    }
    out_.push_back(vcl::Format("%15s%15s", "", "Общо") + Real(IsMissing(ko) ? MissingValue : ko / D));
  }
  if (!notes_.empty()) {
    out_.emplace_back();
    for (const std::string &n : notes_) out_.push_back(n);
  }
  return out_;
}

} // namespace

std::vector<std::string> AgreementReport(const TAgreementData &data, int rowCount, int trials, double alpha) {
  // Testing trials < 1 first avoids a remainder by zero, and rowCount < trials also refuses 0
  // rows, which the remainder alone would let through. TReport can then rely on at least one
  // subject, trial and appraiser.
  if (trials < 1 || rowCount < trials || rowCount % trials != 0 || data.Ratings.empty()) return {};
  return TReport(data, rowCount, trials, alpha).Run();
}
