#pragma once
// The multiple-regression engine: observations from the analysis grid, the model terms, the
// ridge least-squares fit, sub-model fits for the selection and the sequential sums of squares,
// and the full run with term removal and every diagnostic of the report. GUI-free; the regression
// window fills the inputs, calls Regression() and shows the result and its report.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RegrSolver.h"
#include "RegrTable.h"
#include "oxmat.h"

// A term: the 1-based input-variable numbers of its factors (a repeated number is a power);
// "b0" has none.
struct RegrTerm {
  std::string name;          // coefficient name, "b0", "b1", "b1,2", ...
  std::vector<int> vars;     // at most 6
};

// Parses a coefficient name ("b" followed by numbers joined by ",") into a term. Returns false
// with a message in `error` when the name is malformed, has more than 6 factors or names a
// variable outside 1..k.
bool ParseRegrTerm(const std::string &name, int k, RegrTerm &term, std::string &error);

// The column choice and the filter of the analysis window.
struct RegrSelection {
  int responseColumn = 1;               // DataColumns: the response
  std::vector<int> inputColumns;        // SubgroupColumns: the k inputs, in the chosen order
  std::vector<int> attributeColumns;    // AttributeColumns
  // levelExcluded[a][j-1]: level j of attribute column a is excluded (missing entries = kept).
  std::vector<std::vector<bool>> levelExcluded;
  // Number of data rows to read (GridRowCount); -1 counts the response column's non-empty cells
  // from the first data row down to the first empty cell.
  int gridRowCount = -1;
};

// Settings of the window that the run reads.
struct RegrSettings {
  bool standartization = false;         // "Стандартизация на променливите" (coding 3)
  bool normalization = false;           // "Нормиране на променливите" (coding 1)
  bool regularization = false;          // "Регуляризация"
  std::string regularizationFactor = "0";  // the ridge edit's text (always added)
  double alphaT = 0.05;
  double alphaF = 0.05;
  int anovaDetail = 1;                  // ComboBox1 item index (0 omits the ANOVA table)
  bool multicolinearity = false;        // automatic removal by VIF
  double vifThreshold = 7;
  bool zeroValueDelete = true;
  bool calcPress = true;
  bool calcSeqSS = false;
  // The 1-based numbers of the mixture's components when the user declared the model a mixture
  // ("Смеси" ticked with mixture variables checked, or a template that names them); empty: no
  // mixture. Their values add up to the mixture's total on every row, even where they were
  // typed rounded: the model's sums are taken about the mean when its terms span the constant on
  // that constraint (MixtureTermsSpanConstant), a coding leaves the components in their natural
  // units, and the multicollinearity rule keeps their linear blending terms.
  std::vector<int> mixtureVariables;
};

// Observations read by ExtractData. Vectors are 0-based over the kept observations. A field added
// here is copied by CopyObservations too.
struct RegrData {
  int n = 0;                             // ObsCount
  int k = 0;                             // input variables
  std::vector<double> x;                 // n x k row-major: x[i·k + v-1] is coded input v of obs. i
  std::vector<double> y;                 // response
  std::vector<double> inputMin, inputMax, inputMean, inputStdDev;  // natural units, per input
  int coding = 0;                        // 0 natural, 1 [-1, 1], 3 standardised
  // Per input: 1 when the coding left it in natural units (a component of a declared mixture,
  // whose proportions are no scale to code); empty or 0 otherwise.
  std::vector<char> keptNatural;
  // A declared mixture's total: the median of the rows' sums of its components in natural units
  // (rows typed rounded miss it by their rounding); MissingValue without a declared mixture.
  double mixtureTotal = MissingValue;
  std::vector<std::string> inputNames;   // descriptor field 1 of each input column
  std::string responseName;
  std::vector<std::string> attributeLines;  // "name : level; level; " per attribute column
  int droppedRows = 0;                   // rows dropped for an empty or non-numeric cell
  int belowBlank = 0;                    // texts of the response column below its first empty
                                         // cell, which ends the rows read (left out)
  std::string error;                     // non-empty: the data cannot be used (message)
};

// to = from, with the arrays of observations in storage of their own (LargeArrays.h).
void CopyObservations(const RegrData &from, RegrData &to);

// The rows of the model matrix of terms over extracted observations, computed on demand: element
// j of row i is the product of the coded inputs that term j names (1 for "b0").
class RegrTermRows : public LsqRows {
 public:
  RegrTermRows(const RegrData &data, const std::vector<RegrTerm> &terms);
  void Row(int i, long double *out) const override;
  // Column by column: the inputs of the block are laid out by variable first, so that each term
  // is a product of whole columns. The values are those of Row.
  void Block(int i0, int count, int p, long double *out, size_t ld) const override;
  // The same with the products taken in double.
  void Block(int i0, int count, int p, double *out, size_t ld) const override;
  // The same with the products compensated (LsqCompensatedProduct).
  void CompensatedBlock(int i0, int count, int p, double *hi, double *lo, size_t ld) const override;

 private:
  template <typename T>
  void FormBlock(int i0, int count, int p, T *out, size_t ld) const;
  // The block's inputs into byVariable_, variable by variable.
  void Transpose(int i0, int count) const;

  const RegrData &data_;
  std::vector<std::vector<size_t>> vars_;  // 0-based input positions per term
  mutable std::vector<double> byVariable_; // the block's inputs, variable by variable
};

// Rows that stand for the n observations of a model's columns in its factorisation: count rows
// (from `rows`), the response y and the column of ones of the same rows.
struct TFoldRows {
  const LsqRows *rows = nullptr;
  const std::vector<long double> *y = nullptr;
  const std::vector<long double> *ones = nullptr;
  int count = 0;
};

// True when some combination of the terms equals 1 wherever the mixture's components (1-based
// variable numbers) add up to their total, whatever the other inputs: b1, b2, b3 of a
// three-component mixture (x1 + x2 + x3 = 1), or b1,4, b2,4, b3,4 with b4,4 of a process variable
// x4 do not, but b1, b2, b3 with anything do, and so do b1,1, b1,2, b1,3 with b2, b3. The terms
// are read as polynomials (the total's size does not matter: each term is homogeneous in the
// components up to a constant factor) and compared at generic points of the constraint in exact
// modular arithmetic, so no rounding of the data enters. False for an empty mixture.
bool MixtureTermsSpanConstant(const std::vector<RegrTerm> &terms, const std::vector<int> &mixtureVariables);

// The model's sums of squares are taken about the mean (the centred analysis: SST = Σ(y - ȳ)²,
// dfr = p - 1, dft = n - 1) when the constant lies in the span of its terms: when "b0" is one of
// them, when the fit of a column of ones by them leaves no residual beyond the rounding of the
// data (LsqFactor::ConstantInSpan), as with the components of a mixture, which add up to 1, or a
// constant column, or when the model is declared a mixture (mixtureVariables not empty) and its
// terms span the constant on the mixture's constraint (MixtureTermsSpanConstant). Otherwise the
// model passes through the origin and its sums are taken about 0 (SST = Σy², dfr = p, dft = n:
// the uncentred R-squared and F of R's lm without intercept).
// The data alone cannot tell a mixture typed with rounded proportions (0.3333 three times) from
// a model through the origin, hence the declaration.
bool RegrCentredAnalysis(const std::vector<RegrTerm> &terms, const LsqFactor &fac,
                         const std::vector<int> &mixtureVariables);

// The ridge of the regularisation factor r for the terms over the observations: ridge regression
// as R's MASS::lm.ridge does it, on the inputs centred and scaled. In a model with "b0" the model's
// polynomial is written in the inputs coded (x - mean) / sd (the coding of "Стандартизация"; a
// declared mixture's components and an input of one value stay as they are), and each of its
// coefficients in that form, but the constant's, is penalised with r times the variance (divisor
// n) of its coded column (the mean square of a column without spread): lm.ridge on the model
// matrix of the coded inputs, whose columns it centres and scales to unit mean square, with the
// intercept free. The penalty is then the same for any units and offsets of the inputs, and so is
// the fit; with linear terms it is lm.ridge on the model's own columns. Without "b0" (a model
// through the origin) each coefficient is penalised with r times the mean square of its column,
// lm.ridge without intercept. The rows L returned give the penalty b'L'Lb of the coefficients b
// of the terms as the run has them; none for r <= 0 or without observations.
LsqRidge RegrRidge(const RegrData &data, const std::vector<RegrTerm> &terms, long double r,
                   const std::vector<int> &mixtureVariables);
// The regularisation factor of the settings (the ridge edit's text): 0 when it is not a positive
// number.
long double RegrRidgeFactor(const RegrSettings &settings);

// The ridge fit of RegrRidge computed in a basis of the model's span that carries it to working
// precision wherever the inputs lie. The model's columns are polynomials in the inputs: far from 0
// against their spread (cubes of x = 10^5 +- 1) they agree to 15 digits and more, so that neither
// their cross products nor a factorisation of them keep the fit, while the same polynomials written
// in the coded inputs z (those of RegrRidge) are columns of unit size. Each term is expanded into
// coded monomials, reduced against the others in the order of their degrees (the parts it shares
// with lower terms taken off exactly where they stand, so that no large coefficient cancels into a
// small one), and the reduced columns are made orthonormal (Gram-Schmidt, twice): Q. The fit's
// columns are then G·Q (G the coded monomials), its ridge rows sqrt(r w_u) Q[u] of the coded
// monomials u, and the terms' coefficients b = T d of the basis coefficients d. Predictions,
// residuals and leverages are computed from G·Q and d; b carries the model in the user's units
// (the rounding of its digits is the model's own, not the fit's).
struct RegrRidgeBasis {
  std::shared_ptr<const LsqRows> rows;  // null: no basis (the model's own columns serve)
  LsqRidge ridge;                       // the ridge rows in the basis
  std::vector<long double> toTerms;     // T, p x p row-major
  explicit operator bool() const { return static_cast<bool>(rows); }
  // b = T d.
  std::vector<long double> Terms(const std::vector<long double> &d) const;
  // T A T' of a p x p row-major matrix A (the inverse of the basis' information matrix).
  std::vector<long double> TermsMatrix(const std::vector<long double> &a) const;
};
// The basis of the terms over the observations for the factor r > 0; none for r <= 0, without
// observations, for terms that repeat a term, or where the reduced columns are dependent. The data
// must outlive the basis' rows.
RegrRidgeBasis MakeRegrRidgeBasis(const RegrData &data, const std::vector<RegrTerm> &terms, long double r,
                                  const std::vector<int> &mixtureVariables);

// Fit statistics of a (sub-)model (TFitStatistics).
struct TFitStatistics {
  double yMean = 0;
  std::string equation, summary;
  bool computePress = false;
  double s2 = 0;                         // residual mean square of the full model (for Cp)
  int dfe = 0, dfr = 0, dft = 0;
  double sse = 0, ssr = 0, sst = 0;
  double r = 0, rAdj = 0, mse = 0, cp = 0, press = 0, rSqPred = 0;
};

enum class RegrStatus {
  Ok,              // the run completed (see modelTooLarge / noResidualStats for the cases)
  NotEnoughData,   // fewer than 3 observations
  NoTerms,         // no chosen term
  DataError,       // ExtractData refused the data (message in data.error)
  BadTerm,         // a chosen term cannot be evaluated (message)
  ConstantResponse,  // SST = 0
  Singular,        // the information matrix is (numerically) singular
  Stopped          // a stop request ended the run
};

// One row of the prediction table.
struct RegrObsRow {
  double y = 0, yp = 0, e = 0, h = 0, press = 0, sePred = 0, stdRes = 0;
  bool flagX = false, flagR = false;
};

// Everything a run leaves for the report, the graphs and the model hand-off.
struct RegrRunResult {
  RegrStatus status = RegrStatus::Ok;
  std::string message;                   // the refusal text for a status other than Ok
  // The observations of the run (never null), shared with the caller that handed them in: a run
  // of 10^7 observations does not copy half a gigabyte of inputs into its result.
  std::shared_ptr<const RegrData> data = std::make_shared<const RegrData>();
  int p = 0;                             // final term count
  std::vector<RegrTerm> terms;           // final terms (TermTable)
  std::vector<std::string> listBox3;     // final chosen-term texts ("b1 = 0.50000000" when p <= n)
  std::vector<std::string> passMessages; // ridge, condition, VIF and removal lines, in order
  bool structureChanged = false;
  bool modelTooLarge = false, noResidualStats = false;
  std::string equation;                  // "y = ..." (p <= n)
  double rcond = 0;                      // reciprocal condition estimate of the last fit
  // Coefficients and their tests (size p).
  // vif: variance inflation factor of every term but the constant (whose entry is 0), from the
  // centred correlation of the regressors in a model with "b0", the uncentred one without it.
  std::vector<double> b, se, t, pval, vif;
  std::vector<bool> tested;              // t and p defined (var > 0 and dfe > 0)
  bool vifComputed = false;              // VIFs of the last pass were computed
  bool vifFailed = false;                // the correlation matrix could not be inverted
  // Analysis of variance.
  // Centred (about the mean: dfr = p - 1, dft = n - 1) or uncentred (about 0: dfr = p, dft = n, the
  // R, R-squared and F of a fit through the origin) as RegrCentredAnalysis decides.
  int dfe = 0, dfr = 0, dft = 0;
  double sse = 0, ssr = 0, sst = 0, msr = 0, mse = 0, yMean = 0;
  // f and pF are MissingValue when dfr or dfe is 0 (no test); fCrit is then 0, and so is tCrit
  // when dfe is 0.
  double r = 0, r2adj = 0, f = 0, pF = 0, fCrit = 0, tCrit = 0;
  bool fInfinite = false;                // a perfect fit: F is infinite and its p is 0
  double delta = 0;                      // |SST - (SSR + SSE)|, less the part a model without the
                                         // constant in its span, or a ridge, has by construction
                                         // (RegrRun)
  bool sumsBad = false, sumsNotice = false;
  // Observations (size n): predictions and residuals; leverages and standardised residuals when
  // the prediction table is computed, whose rows ObsRow makes from them.
  std::vector<double> predicted, residuals, stdResiduals, leverages;
  double press = 0, rSqPred = 0;
  size_t ObsCount() const { return leverages.size(); }
  // Row i (0-based, i < ObsCount()) of the prediction table: PRESS(i) = e/(1 - h) (0 for h >= 1),
  // SE pred. = sqrt(MSE·h), the flags X (h above min(3p/n, 0.99)) and R (|std. residual| > 2).
  RegrObsRow ObsRow(size_t i) const;
  // Sequential sums of squares of terms 2..p (index 0 is term 2).
  std::vector<double> seqSS;
  std::vector<std::string> seqMessages;  // lines the sub-model fits wrote
};

class RegressionEngine {
 public:
  // Optional hooks: the status word of the fitting steps ("Multiply", "Copy", "Invert", "Done")
  // and the stop request polled at the stop checks.
  std::function<void(const std::string &)> status;
  std::function<bool()> stopRequested;

  // Reads the kept observations of the table: the attribute filter, then the inputs and the
  // response of every row; a row with an empty or non-numeric cell in a chosen column is dropped.
  // Computes the input statistics and applies the coding; an input with no spread under a
  // coding sets data.error.
  static RegrData ExtractData(const IRegrTable &table, const RegrSelection &sel,
                              const RegrSettings &settings);

  // Model matrix of the terms over the observations, column-major (F[i + j·n]). The fits do not
  // store it; they read its rows through RegrTermRows.
  static std::vector<long double> FillFMat(const RegrData &data, const std::vector<RegrTerm> &terms);

  // Fits the first k terms on the data and fills the statistics (CalcModel): dfe, dfr, dft, SSE,
  // SSR, SST, R, R_adj, MSE, Cp (against stats.s2), PRESS and R-sq(pred) when stats.computePress.
  // The sums are centred or uncentred as RegrCentredAnalysis decides for the k terms.
  // The ridge and condition lines go to `messages`. Returns false when the sub-model is singular
  // (message in `messages`) or the run was stopped; b receives the coefficients.
  // fold (optional, for a fit without a ridge): the rows the k columns are factored from instead
  // of the n observations, such as the rows of a fold T of a larger model with T'T = F'F (and the
  // folded response); the coefficients and leverages are those of the fit to the n rows, and the
  // observations are read once, for the sums and PRESS.
  bool CalcModel(const RegrData &data, const std::vector<RegrTerm> &terms, int k,
                 const RegrSettings &settings, TFitStatistics &stats, std::vector<double> &b,
                 std::vector<std::string> &messages, const TFoldRows *fold = nullptr);

  // The full run over the chosen term names (ListBox1) on extracted data; the result keeps the
  // observations (RegrRunResult::data). The first form shares them with the caller; the second
  // copies them.
  RegrRunResult Regression(std::shared_ptr<const RegrData> data, std::vector<std::string> termNames,
                           const RegrSettings &settings);
  RegrRunResult Regression(const RegrData &data, std::vector<std::string> termNames,
                           const RegrSettings &settings);

 private:
  void Status(const char *s) {
    if (status) status(s);
  }
  bool Stop() const { return stopRequested && stopRequested(); }
  // Factor plus the ridge and condition lines of the fit; ridge: the rows of RegrRidge.
  bool Lsq(const LsqRows &rows, LsqResponse y, int n, int p, const LsqRidge &ridge,
           const RegrSettings &settings, LsqFactor &fac, std::vector<std::string> &messages,
           const std::vector<long double> *ones = nullptr);
};

// The equation line of a sub-model (PrintModel): prefix + "y = " + coefficients "%3.3f" with the
// term's variables; stores the equation and the summary line in stats.
std::string PrintModel(const std::string &prefix, const TFitStatistics &stats,
                       const std::vector<double> &b, const std::vector<RegrTerm> &terms,
                       TFitStatistics *store = nullptr);
