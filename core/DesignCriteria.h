#pragma once
// Criteria of an experimental design for a polynomial model: the model matrix of the design, its
// information matrix, the D-optimality criterion with one candidate point added, and the
// prediction variance at a point. The design window grows and improves D-optimal designs with
// them; the optimiser's model kinds "dopt" and "doptrecursive" evaluate them at candidate points.
//
// Conventions (matrices are Matrix objects; Elem1(column, row) addresses them from 1):
// - Design: one row per run; variable k (from 1) in column k. A design without rows has no runs.
// - Terms: a TMaskMatrix whose row 0 is not used; row r = 1..T lists the variable numbers of the
//   factors of term r in its elements 1, 2, ... up to the first 0 or the end of the row (a repeated
//   number is a power; element 0 is not used). A row without factors is the constant term. V, the
//   number of variables, is the largest variable number in the list.
// - Point: variable k in element k (element 0 unused), so at least V + 1 elements.
// - The model matrix F has one column per term (term r in column r) and one row per run.
// Every routine refuses wrong sizes, negative variable numbers and missing values (NaN, infinities,
// MissingValue) by raising EDesignCriteriaError with a readable text; nothing is changed then.

#include "SysUtils.h"
#include "Matrix.h"
#include "oxmat.h"

class EDesignCriteriaError : public vcl::Exception {
public:
  using vcl::Exception::Exception;
};

// F := the model matrix: F(r, i) = product over the factors of term r of the value of that
// variable in run i (1 for the constant term); one row per run of the design (may be null), then one
// row for the point when one is given (may be null). With neither, F is empty.
void BuildModelMatrix(const Matrix *design, const TMaskMatrix &terms, const TDataVector *point, Matrix &f);

// M := X' X (rows of X are runs).
void InformationMatrix(const Matrix &x, Matrix &m);

// The D-optimality criterion of the design with the candidate point as an extra run: det(F'F) for
// F = BuildModelMatrix(design, terms, point). When det(F'F) < 1e-26 the result is det(F'F + m h I)
// with h = 1e-5 and m the smallest whole number of steps that lifts it to 1e-26 or more, so a
// singular design still yields a small positive criterion that grows as points add information.
// m is found from the eigenvalues of F'F (the determinant is their product), not by stepping.
double InformationDeterminant(const Matrix &design, const TMaskMatrix &terms, const TDataVector &point);

// True when the terms are the same model after the change x_v -> x_v + c of variable v (from 1):
// every term that holds v comes with the term that lacks one of its factors v (so b1,1 needs b1,
// which needs b0). mixture: the variable numbers (from 1) of a mixture's components, which add
// up to one total wherever the model is used; then a term also counts as present when every
// component times it is (b3 when b1,3 and b2,3 are there, b0 when b1 and b2 are: x1 + x2 = 1), so
// b1, b2, b1,2, b1,3, b2,3, b3,3 is the same model for any shift of the process variable x3. A
// component itself is never shifted: that would move it off the mixture's total.
bool ShiftKeepsModel(const TMaskMatrix &terms, int variable, const std::vector<int> &mixture = {});

// The coding of design variables in which D-optimal designs and their criteria are computed:
// every variable at unit scale whatever its units, so a design is the same for any linear change
// of a variable and the constants of the criteria (ridges, floors, pivots) hold at one scale.
// Variable k (from 0; variable k + 1 of the terms) of a run becomes z = (x - Centre[k]) / Half[k]
// and back x = Centre[k] + Half[k] z. From its range [lower, upper] a variable is coded to [-1, 1]
// (Centre the middle, Half half the width) when a shift keeps the model (ShiftKeepsModel), and is
// only scaled otherwise (Centre 0, Half the larger size of the two ends), since a scale alone
// multiplies each term by a constant and so keeps every model. A variable whose range is empty,
// reversed or not finite keeps its units (Centre 0, Half 1); so do [-1, 1] and, scaled only,
// [0, 1], exactly. MissingValue stays missing both ways.
struct TVariableCoding {
  TDataVector Centre, Half;
  // The coding from ranges [lower[k], upper[k]] (as many as the shorter of the two) for the terms,
  // with the components of a mixture (variable numbers from 1; see ShiftKeepsModel).
  static TVariableCoding FromRanges(const TDataVector &lower, const TDataVector &upper, const TMaskMatrix &terms,
                                    const std::vector<int> &mixture = {});
  // True when variable k keeps its units.
  bool Identity(size_t k) const { return k >= Centre.size() || (Centre[k] == 0.0 && Half[k] == 1.0); }
  double Code(size_t k, double x) const;
  double Decode(size_t k, double z) const;
  // A run (variable k at k) coded; values beyond the coded variables are left as they are.
  TDataVector Code(const TDataVector &x) const;
};

// f(x)' Minv f(x), f(x) the model row of the point and Minv the T x T inverse information matrix of
// the current design (the caller's, for example from InvertWithRidge; it is not checked for being
// an inverse).
double PredictionVariance(const Matrix &minv, const TMaskMatrix &terms, const TDataVector &point);
