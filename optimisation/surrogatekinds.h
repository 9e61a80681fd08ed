#pragma once
// The model kinds computed by the surrogate and robust-design routines, added to an engine's kind
// table: "kriging", "kriging_mse", "kriging_ei", "kriging_clf", the radial-basis kinds ("rbf"
// and "rbf_<kernel>", each also with "_mse" and "_ei"), "mean", "stdev", "variance",
// "kohonen", "dopt", "doptrecursive" and "excel". Every engine registers them when it is made.
//
// Model fields used by "dopt": DataIn (the design, one row per run) and Terms; by
// "doptrecursive": FitMatrix (the inverse information matrix) and Terms.

class TOptEngine;

void RegisterSurrogateKinds(TOptEngine &engine);
