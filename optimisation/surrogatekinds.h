#pragma once
// The model kinds computed by the surrogate and robust-design routines, added to an engine's kind
// table: "kriging", "kriging_mse", "kriging_ei", "kriging_clf", the radial-basis kinds ("rbf"
// and "rbf_<kernel>", each also with "_mse" and "_ei"), "mean", "stdev", "variance",
// "kohonen", "dopt", "doptrecursive" and "excel". Every engine registers them when it is made.
//
// Model fields used by "dopt": DataIn (the design, one row per run), Terms and the bounds LVars and
// UVars, by which the design and the point are coded (TVariableCoding of DesignCriteria.h) before
// the determinant is taken (so its value is that of the coded design); by "doptrecursive": FitMatrix (the inverse
// information matrix, in the model's coding "coded") and Terms, evaluated at the point in that
// coding.

class TOptEngine;

void RegisterSurrogateKinds(TOptEngine &engine);
