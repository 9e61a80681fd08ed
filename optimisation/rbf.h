#pragma once
// Radial-basis-function surrogate models: kernels, fit (weights W with (K + 10^lambda I) W = Y),
// prediction, prediction with error estimate and expected improvement, k-fold cross-validation and
// the grid searches of lambda and sigma.
//
// The weights are solved by a factorisation of the kernel matrix (Cholesky for the gaussian and
// inverse multiquadric kernels, whose matrices are positive definite, LU with partial pivoting for
// the others; densesolve.h); its inverse G is formed only
// where it is needed: by the cross-validation (the fold residuals come from it, so the grid
// searches form it for every candidate) and for the error estimate and expected improvement of
// the "_mse" and "_ei" kinds.
//
// X holds one row per observation in coded units, Y one row of one value. Every kernel works on
// the inputs in units: the distance between two points takes each variable's difference times
// its unit. By default (RbfRangeUnits of a model record) the unit is 1 / the variable's spread
// over the rows of X (1 for a variable of one value), so a model, its sigma and its lambda are the
// same for any linear change of an input, and the ridge and the sigma candidates meet kernel
// values of order 1 whatever the units; a model column with "rbf_units = data" is read in the
// data's own units (unit 1), its width with them. The units follow
// from X and that choice alone: a fit, its predictions and a model text that names the same data
// agree. The routines below take the units (n values) or, given none, use the spreads of X. In a
// model record a fitted radial-basis model keeps FitMatrix (the weights W, N rows of one value),
// RbfAux (the inverse kernel matrix G, N x N, for the "_mse" and "_ei" kinds only), RbfError (the
// cross-validation error of the chosen setting when the fit searched it, else MissingValue) and
// RbfPrepared (its units and observations laid out for predictions, worked out once per fit; the
// model parser fits at every load). A failed fit leaves FitMatrix empty: the model then predicts
// MissingValue.

#include "olib.h"
#include "oxmat.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

enum class TRbfKernel { Linear, ThinPlate, Gaussian, Multiquadric, InvMultiquadric, Cubic };

// The kernel a type names: the first of "rbf_linear", "rbf_thinplate", "rbf_gaussian",
// "rbf_multiquadratic", "rbf_invmultiquadratic" the lower-cased type contains; cubic otherwise.
TRbfKernel RbfKernelOf(const std::string &type);
// True for the kernels that use sigma (gaussian, multiquadric, inverse multiquadric).
bool RbfKernelUsesSigma(TRbfKernel kernel);
double RbfKernel(TRbfKernel kernel, double sigma, double r);
inline double RbfKernel(const std::string &type, double sigma, double r) { return RbfKernel(RbfKernelOf(type), sigma, r); }

// The units of the distances (one per column of x): 1 / the column's spread over the rows (1 for
// a column of one value) with rangeUnits, else 1.
std::vector<double> RbfInputUnits(const TDataMatrix &x, bool rangeUnits = true);

// G = (K + 10^lambda I)^-1 (row-major N x N) by the LU inverse; false when it fails or the matrix
// is singular to working precision (reciprocal condition estimate below 1e-12).
bool BuildRbfGramInverse(const TDataMatrix &x, TRbfKernel kernel, double lambda, double sigma, std::vector<double> &g,
                         std::span<const double> units = {});
// The weights: W = G Y with a given G (N x N); without one W is solved by a factorisation and g
// stays empty. False (W empty) when the kernel matrix is singular to working precision (estimated
// reciprocal condition below 1e-15; the inverse of BuildRbfGramInverse asks for 1e-12, since the
// error estimates and the fold residuals are drawn from it).
bool SolveRbfWeights(const TDataMatrix &x, const TDataMatrix &y, TRbfKernel kernel, double lambda, double sigma,
                     std::vector<double> &w, std::vector<double> &g, std::span<const double> units = {});
// Prediction at the coded point c (1-based); MissingValue without weights.
double PredictRbf(const TDataMatrix &x, const TDataVector &c, const std::vector<double> &w, double sigma, TRbfKernel kernel,
                  std::span<const double> units = {});
// Error estimate s = sqrt(|1 - k' G k|) and the expected improvement (see ExpectedImprovement).
void PredictRbfWithError(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &c, const std::vector<double> &w,
                         bool minimise, double sigma, const std::vector<double> &g, TRbfKernel kernel, double &ei,
                         double &s, std::span<const double> units = {});

// Fold count of N rows: 2 up to 5, 3 up to 14, 10 from 50, otherwise 5.
int RbfFoldCount(int rows);
// Folds as [first, last) ranges of the row order: runs of Trunc(N / K) rows, the last one ending at N.
std::vector<std::pair<int, int>> RbfFolds(int rows);
// The sigma candidates of the sigma search: 10^e, e = -2 + 4k/59 by repeated addition while e <= 2.
std::vector<double> RbfSigmaCandidates();
// The lambda candidates: -15 + 17k/33 by repeated addition while <= -1.
std::vector<double> RbfLambdaCandidates();

// Cross-validation error (sum over folds of the fold's mean squared error); foldMode 0 random
// order (random: uniform [0, 1)), 1 sequential. w (and g) are left fitted on all rows; 1e35 when
// that fit fails. Fewer than 3 rows: 0 and no folds (only the full fit).
double RbfCrossValidationError(const TDataMatrix &x, const TDataMatrix &y, TRbfKernel kernel, int foldMode,
                               std::vector<double> &w, std::vector<double> &g, double lambda, double sigma,
                               const std::function<double()> &random = {}, std::span<const double> units = {});

// Services of a grid search: polled for a stop between candidates, told the progress.
struct TRbfSearchServices {
  std::function<bool()> Stopped;                        // may be null
  std::function<void(int position, int maximum)> Progress;  // may be null
};

// Fills what is missing of lambda and sigma (grid searches) and fits; cv receives the error of the
// chosen setting (MissingValue when nothing was searched: lambda given, and sigma given or not used
// by the kernel; the weights alone are solved then and g stays empty). False when the final fit
// fails (w empty).
bool FitRbfModel(const TDataMatrix &x, const TDataMatrix &y, const std::string &type, double &cv, double &lambda,
                 double &sigma, std::vector<double> &w, std::vector<double> &g, const TRbfSearchServices &services = {},
                 std::span<const double> units = {});
// The model-record form, in the units RbfRangeUnits names: fills FitMatrix, RbfError, RbfLambda,
// RbfSigma, RbfPrepared and, for the kinds that need it (RbfKindNeedsInverse), RbfAux.
bool FitRbfModel(Tinput_structure &model, const TRbfSearchServices &services = {});
// The cross-validation error (sequential folds) of the model record as it stands: its kernel,
// lambda, sigma and the units RbfRangeUnits names; the record is not changed. MissingValue without
// data or response, or when lambda, or the sigma of a kernel that uses it, is missing.
double RbfModelCrossValidationError(const Tinput_structure &model);
// The "_mse" and "_ei" kinds, whose error estimate needs the inverse kernel matrix.
bool RbfKindNeedsInverse(const std::string &type);
// kind 0 prediction, 1 error estimate, 2 expected improvement; MissingValue without a fit. The
// prepared observations of the fit serve while the record's rows, variables and units match them
// (the same numbers as without them, to the last bit); otherwise the units are worked out again.
double PredictRbfModel(const Tinput_structure &model, const TDataVector &c, int kind);
