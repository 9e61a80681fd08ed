#pragma once
// TRegRSM: a polynomial response-surface model fitted by ridge-regularised least squares, as the
// scripts use it through the automation member ox_RegressionPredict.
//
// The model is fitted in coded inputs u_v = (x_v - Centre_v) / Scale_v: the middle of each input's
// range and half its width, so that the ridge and the drop of negligible terms judge the shape of
// the data and not where its range lies (a diameter of 100 +- 0.07 mm has uncentred columns whose
// condition squares to 1e15). A model without intercept is not centred (its origin belongs to the
// model), only scaled. Terms and B are those of the coded inputs; PredictAt codes its points the
// same way.
//
// Term rows: min(Order, 6) + 1 slots of variable numbers counted from 1, 0 for no variable; slot 0
// is always 0, a term of degree d uses slots 1..d in non-decreasing order, a row of zeros is the
// intercept. The term x1 x2^2 of order 3 is the row 0, 1, 2, 2.

#include "RSMclass.h"

class TRegRSM : public TRSM {
public:
  using TRSM::TRSM;

  // Coefficients: one row per term, one column per response, of the coded inputs; empty until fitted.
  TDataMatrix B;
  // The terms of the fitted model (rows as described above), in the coded inputs.
  TDataMatrix Terms;
  // The coding of each input (one value per column of X), set by FitAndPredict: its centre (0 for a
  // model without intercept) and its scale (half the range; 1 for an input of one value).
  TDataVector Centre, Scale;
  // Polynomial order; 0 means not set (FitAndPredict then uses 2 with intercept and interactions).
  int32_t Order = 0;
  bool Intercept = false;
  bool Interactions = false;
  // True once FitAndPredict has run (B may be empty when every term was dropped).
  bool Fitted = false;

  // The term rows of a full polynomial in nvars variables up to the order: the intercept (when
  // asked for); x_i; then for each degree d = 2..min(order, 6) the pure powers x_i^d followed, with
  // interactions, by every other product of d non-decreasing variable numbers in nested order.
  // Rows have min(order, 6) + 1 slots (at least 1), so a huge order costs no more than 6; order <= 0
  // gives the intercept row alone.
  static void GenerateTerms(int32_t nvars, int32_t order, bool intercept, bool interactions, TDataMatrix &terms);

  // F[obs][t] = product of x[obs][v - 1] over the non-zero slots v of term row t (1 for the intercept).
  static void BuildDesignMatrix(const TDataMatrix &x, const TDataMatrix &terms, TDataMatrix &f);

  // Ridge regression on the columns of F scaled to unit length (Fs = F D, D = diag(1 / |F_t|), a
  // zero column left as it is): B = D (Fs'Fs + k I)^-1 Fs'Y with the smallest ridge k of 0, 1e-20,
  // 1e-19, ... for which the LU inverse reports a reciprocal condition number (1-norm) of at least
  // 1e-15, computed from the singular value decomposition of Fs so that nearly collinear columns
  // keep their digits. So the fit is the same in any units of the variables. Returns k. F and Y
  // must hold finite values (the callers check).
  static double SolveRegularized(const TDataMatrix &f, const TDataMatrix &y, TDataMatrix &b);

  // Fits the model to X and Y and predicts at the points xnew (one row per point, one column per
  // response): the inputs are coded (Centre, Scale), the full polynomial of Order (2 with intercept
  // and interactions when Order is 0) in them is solved, terms whose largest contribution to the fitted data (|coefficient| times the largest
  // |F[obs][t]|) is below 1e-7 of the response's spread (max - min; its largest magnitude when it is
  // constant), for any response, are dropped and the rest solved again until none is below. When
  // every term is dropped the model is 0 and so are the predictions. Stores Terms and B and sets
  // Fitted.
  void FitAndPredict(const TDataMatrix &xnew, TDataMatrix &predictions);

  // The predictions of the fitted model at the points xnew (in the units of X): Predict of the
  // points coded by Centre and Scale with Terms and B.
  void PredictAt(const TDataMatrix &xnew, TDataMatrix &predictions) const;

  // BuildDesignMatrix(xnew, terms) x coefficients; all zeros when there are no terms.
  static void Predict(const TDataMatrix &xnew, const TDataMatrix &terms, const TDataMatrix &coefficients,
                      size_t responses, TDataMatrix &predictions);
};
