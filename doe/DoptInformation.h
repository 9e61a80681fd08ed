#pragma once
// The information matrix M = F'F of a design that grows and shrinks one run at a time, kept as
// its inverse and its log-determinant and changed by rank-one updates (Sherman-Morrison):
//   (M + ff')^-1 = M^-1 - u u' / (1 + f'u),  det(M + ff') = det M (1 + f'u),  u = M^-1 f,
// and the same with the signs turned for a run that is dropped. Beside it the prediction variance
// f'M^-1 f of every point of a candidate set is kept up to date with the same updates, so that a
// growth step over N candidates costs O(N p) and a drop step O(n p^2) instead of an inversion per
// candidate or per run (p terms, n runs).
//
// While M is singular (fewer runs than terms, or runs that leave a direction of the model
// unmeasured) the matrix kept is M + Ridge I, the prior of the recursive criterion, so the
// determinant and the variances stay finite and measure what a run would add. Ridge is a size
// for model rows at unit scale, which the designer gives it by working in coded units
// (TDoptDesigner); the other constants compare quantities without units (1 +- f'M^-1 f, ratios). Once M itself is
// nonsingular it is kept exactly; nonsingular means that every Cholesky pivot of its correlation
// form D^-1/2 M D^-1/2 (D its diagonal) is above MinPivot, which does not depend on the units of
// the variables. The state is factorised anew from the rows every RefreshEvery updates and when a
// drop leaves the matrix nearly singular, so rounding does not build up.
//
// Rows are model rows (one value per term, as ModelRow gives them), p doubles each, row-major.
#include <cstddef>
#include <vector>

class TDoptInformation {
public:
  static constexpr double Ridge = 1e-6;
  static constexpr double MinPivot = 1e-10;

  // An empty design for p terms, no candidates.
  explicit TDoptInformation(int p = 0) : p_(p) {}

  // Rank-one updates between two factorisations from the rows (1: every change is followed by
  // a fresh factorisation, which is how the updates are checked).
  int RefreshEvery = 64;

  int Terms() const { return p_; }
  int Runs() const { return static_cast<int>(rows_.size()) / (p_ > 0 ? p_ : 1); }
  const double *Row(int run) const { return rows_.data() + static_cast<size_t>(run) * p_; }

  // The candidate set (count model rows); their variances are kept from now on (from the first
  // SetRows on when it comes before).
  void SetCandidates(std::vector<double> rows, int count);
  int CandidateCount() const { return candidates_; }
  const double *CandidateRow(int j) const { return candRows_.data() + static_cast<size_t>(j) * p_; }
  const std::vector<double> &CandidateVariances() const { return candVar_; }

  // Replaces every run by the given ones (count model rows) and factorises. False when even the
  // ridged matrix cannot be factorised (values too large for double): the state is then unusable.
  bool SetRows(const std::vector<double> &rows, int count);
  // Appends a run. False as for SetRows.
  bool Add(const double *f);
  // Drops run `run` (0-based); the later runs move up. False as for SetRows.
  bool Remove(int run);
  // Puts f in the place of run `run`. False as for SetRows.
  bool Replace(int run, const double *f);
  // Reorders the runs: run k of the result is run order[k] of the current ones.
  void Reorder(const std::vector<int> &order);

  // f' M^-1 f (M ridged while Regularised).
  double Variance(const double *f) const;
  // ln det M (ridged while Regularised).
  double LogDeterminant() const { return logDet_; }
  bool Regularised() const { return regularised_; }
  // M^-1 (ridged while Regularised), p x p row-major.
  const std::vector<double> &Inverse() const { return inverse_; }

  // The best exchange of one run for one point: the unprotected run i and point x (of the given
  // rows, or of the candidate set when points is null) with the largest determinant ratio
  // det(M - f_i f_i' + f_x f_x') / det M = (1 + d(x))(1 - d(i)) + (f_i'M^-1 f_x)^2. Of ratios
  // within 1e-9 of the largest, the first (run by run, point by point) is taken. Run -1 when no
  // run may be exchanged.
  struct TSwap {
    int Run = -1, Point = -1;
    double Ratio = 0;
  };
  TSwap BestSwap(const std::vector<char> &isProtected, const std::vector<double> *points, int count) const;

private:
  int p_ = 0;
  std::vector<double> rows_;
  std::vector<double> inverse_;
  double logDet_ = 0;
  bool regularised_ = true;
  int updates_ = 0;
  int candidates_ = 0;
  std::vector<double> candRows_, candVar_;

  bool Factorise();
  bool TryExact();
  bool Update(const double *f, double sign);
};

// The first index whose value lies within 1e-9 (relative) of the largest of values[0..count-1];
// -1 for none. Ties of exact arithmetic thus go to the first point whatever the rounding.
int FirstOfLargest(const double *values, int count);
