#pragma once
// Kriging (Gaussian-process) surrogate models: data preparation shared with the radial-basis
// models, the fit, the prediction with its error estimate and expected improvement, the
// concentrated likelihood of the hyper-parameters and the tuner that searches them.
//
// Data: X holds one row per observation (n values in the model's coded units), Y one row of one
// value per observation. Hyper-parameters: theta_k (log10 of the correlation scale), p_k (the
// exponent) and lambda (log10 of the nugget), per-variable vectors 1-based.
//
// Every product with R^-1 is a solve with a factor of R, never an explicit inverse: with
// observations close together and a small nugget R is nearly singular, and the inverse's rounding
// (of the order of the condition number) would swamp the error estimate at the observations.
//
// In a model record (Tinput_structure) a fitted kriging model keeps: KrigMean (mu), KrigVariance
// (sigma^2), FitMatrix (N x N: the Cholesky factor L of R, R = L L', lower triangle, zeros above;
// or, when R is not positive definite, ALGLIB's LU factors of R) and AuxMatrix (N rows: R^-1 (Y -
// mu 1), R^-1 1 and L^-1 1 with the Cholesky factor; R^-1 (Y - mu 1), R^-1 1, 0 and the pivot row
// with the LU factors). A prediction costs O(N n), its error estimate a triangular solve, O(N^2).
// A failed fit leaves FitMatrix empty and the model predicts MissingValue.

#include "olib.h"
#include "oxmat.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TOptEngine;
struct TKrigKernelData;

// One fitted kriging model in flat form (row-major N x N factor).
struct TKrigingFit {
  int N = 0;
  double Mean = 0;        // mu
  double Variance = 0;    // sigma^2
  std::vector<double> Factor;    // Cholesky: L (lower, zeros above); else ALGLIB's LU factors of R
  std::vector<int> Pivots;       // LU only: the row exchanged with row i at step i
  std::vector<double> Weights;   // R^-1 (Y - mu 1)
  std::vector<double> InvOnes;   // R^-1 1
  std::vector<double> HalfOnes;  // L^-1 1 (Cholesky only)
  double OnesSum = 0;            // 1' R^-1 1
  double LogDetR = 0;            // ln det R (Cholesky only)
  bool Cholesky = false;         // R was factored as SPD (else by LU with partial pivoting)
  bool Ok = false;
  std::shared_ptr<const TKrigKernelData> Kernel;  // the observations prepared for predictions
};

// Keeps the rows whose inputs and first response value are all present (not missing, not NaN);
// of Y only the first column is kept.
void RemoveIncompleteRows(TDataMatrix &x, TDataMatrix &y);

// Merges observations at the same point (summed absolute input difference below 1e-6, each
// variable's difference taken in units of its spread over the complete rows, a variable of one
// value in every row left out) of model.DataIn / model.Response. Mode 0 keeps the first, mode 1 the first with the mean response.
// Rows with a missing value are dropped. log (may be null) receives one line per merged pair.
void MergeDuplicateRows(int mode, const std::function<void(const std::string &)> &log, Tinput_structure &model);

// Makes t a hyper-parameter record on copies of x and y: 2n + 1 variables "Theta"i, "P"i,
// "Lambda" with their bounds and start values; type "kriging_CLF", name "CLF", minimise.
void InitKrigingModel(const TDataMatrix &x, const TDataMatrix &y, Tinput_structure &t);

// Builds R and factors it: Cholesky (ALGLIB) and, when R is not positive definite, LU with partial
// pivoting as the fallback. False (fit.Ok false) when R is singular (reciprocal condition below
// 1.2e-77) or the input is unusable.
bool FitKrigingModel(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &theta, const TDataVector &p,
                     double lambda, TKrigingFit &fit);
// The model-record form: fills KrigMean, KrigVariance, FitMatrix, AuxMatrix and KrigKernel from
// the record's DataIn, Response and hyper-parameters; on failure clears them, returns false.
bool FitKrigingModel(Tinput_structure &model);

// Prediction at the coded point c (1-based): yhat, and when withError the error estimate s and the
// expected improvement ei (direction minimise or maximise, against min/max of Y).
void PredictKriging(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &c, bool minimise,
                    const TKrigingFit &fit, double lambda, const TDataVector &p, const TDataVector &theta,
                    double &ei, double &s, double &yhat, bool withError = true);
// The model-record form; kind 0 prediction, 1 error estimate, 2 expected improvement.
// MissingValue when the model holds no usable fit.
double PredictKrigingModel(const Tinput_structure &model, const TDataVector &c, int kind);

// Leave-one-out check: for each row i, the model fitted without row i (same hyper-parameters)
// predicts row i's inputs. One Cholesky factorisation of the whole set serves every row (the
// factor without row i follows from the full one by a rank-one update), so the check costs
// O(N^3), not O(N^4); an R that is not positive definite is refitted without each row. False
// when the full fit fails or there are fewer than 2 rows.
struct TKrigLooRow { double Prediction = 0, Error = 0, Improvement = 0; };
bool KrigingLeaveOneOut(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &theta, const TDataVector &p,
                        double lambda, bool minimise, std::vector<TKrigLooRow> &rows);

// Concentrated likelihood (N ln sigma^2 + ln det R) / 2 at h (theta 1..n, p n+1..2n, lambda 2n+1);
// 1e10 when R is not positive definite or sigma^2 is not positive.
double KrigingConcentratedLikelihood(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &h);

// Expected improvement for the difference d (already signed for the direction) and error s:
// d Phi(d/s) + s phi(d/s); 0 when s is not positive and when the value lies below the normal
// doubles (d/s below about -37.5).
double ExpectedImprovement(double d, double s);

// Settings and services of one tuning.
struct TKrigTuneOptions {
  std::vector<bool> Fixed;   // empty, or an entry per hyper-parameter index 1..2n+1 (0 unused)
  int Mode = 1;              // duplicate rows: 0 keep the first, 1 average
  bool DataMinimise = true;  // direction of the modelled response (which rows are the best)
  int SubsampleSize = 50;
  int Cycles = 1;
  std::function<void(const std::string &)> Log;          // may be null
  std::function<void(int position, int maximum)> Progress;  // may be null
  std::function<void()> ProcessMessages;                 // may be null
  bool *MainStop = nullptr;                              // the program-wide stop flag
  // Uniform [0, 1) draws of the subsample and of the genetic search's redraws; null: a generator
  // seeded by the observations tuned on (the same data tunes the same model in every place and
  // every process).
  std::function<double()> Random;
  // Every theta's bounds and start value are in the data's own units, as a model text gives theta
  // (no input is scaled); otherwise they are in units of each input's range.
  bool ThetaInDataUnits = false;
  // Cuts the search budget (tests): genetic-algorithm generations and evaluations; 0 = defaults.
  int Generations = 0, Evaluations = 0, PopSize = 0;
};

// Searches the hyper-parameters of the record t (made by InitKrigingModel; its Vars are the start
// values) by the genetic algorithm followed by the simplex search on the likelihood. The search
// works on a copy of t's data with each input divided by its scale (KrigTuningScales: its spread,
// so the bounds and start values of theta hold in units of the variable's range), duplicates
// merged, then the subsample: the best 75 % of the rows in the record's direction plus a random
// draw of the rest (drawn, as are the genetic search's redraws, from Random or from a generator
// seeded by the observations: a tuning of the same data gives the same model to the last digit). t gets back only the hyper-parameter values: Vars in the search's units (as
// its bounds), KrigTheta, KrigP and KrigLambda for the data's own units (theta by
// KrigThetaInDataUnits), which fit and predict the same model. Returns false when nothing could
// be searched.
bool TuneKrigingModel(const TKrigTuneOptions &options, Tinput_structure &t);

// The scale of each of the n inputs in the tuner (0-based): its spread over the rows of x (values
// missing or not finite left out); 1 for a variable of one value, and for one whose theta is held
// fixed (fixed[k + 1], the tuner's Fixed list), so that a fixed theta is in the data's units.
std::vector<double> KrigTuningScales(const TDataMatrix &x, int n, const std::vector<bool> &fixed);
// theta of a variable scaled by `scale` in the data's own units: the correlation
// exp(-10^theta |d / scale|^p) is exp(-10^(theta - p log10 scale) |d|^p).
double KrigThetaInDataUnits(double theta, double p, double scale);
// Turns the thetas of a record made by InitKrigingModel on the inputs x (bounds and start values in
// units of each input's range) into the data's own units with each variable's start exponent: the
// bounds rounded outwards to a tenth, the start value to a hundredth. The record is then tuned
// with ThetaInDataUnits.
void KrigThetaToDataUnits(const TDataMatrix &x, Tinput_structure &t);
