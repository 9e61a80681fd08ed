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

// f(x)' Minv f(x), f(x) the model row of the point and Minv the T x T inverse information matrix of
// the current design (the caller's, for example from InvertWithRidge; it is not checked for being
// an inverse).
double PredictionVariance(const Matrix &minv, const TMaskMatrix &terms, const TDataVector &point);
