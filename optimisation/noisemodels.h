#pragma once
// Models under input noise: the kinds "mean", "stdev" and "variance" describe the output of a base
// model of the model list when each input is disturbed by independent noise. Methods (the
// record's StatStdevType): "analytical" (closed form for polynomials of order two), "taylor1",
// "taylor2" (finite differences for any model) and "simulation" (Monte-Carlo).
//
// The base model is models[StatModelRefs - 1]; the point x is in natural units; the base model is
// evaluated through the engine's EvaluateModel.

#include "olib.h"
#include "oxmat.h"

#include <functional>
#include <vector>

class TOptEngine;

// Step of the Taylor differences: the "TaylorDifSteps" setting as the source gives it (the main
// window's value), 0.01 without a source or for a value that is not a positive number.
double NoiseTaylorDifSteps();
void SetNoiseTaylorDifStepsSource(std::function<double()> source);

// Mean and variance (before "externalvariance" is added by the caller) of a polynomial base
// model under noise, closed form.
double MEANVL(const Tinput_structure &noise, const Tinput_structure &base, const TDataVector &x);
double DISPVL(const Tinput_structure &noise, const Tinput_structure &base, const TDataVector &x);
// Taylor estimates of mean and variance for any base model (order from the record's
// StatStdevType: "taylor1" or "taylor2"; any other order gives 0 and 0).
void MeanDISPDeriv(TOptEngine &engine, const Tinput_structure &noise, const std::vector<Tinput_structure> &models,
                   const TDataVector &x, double &mean, double &variance);
// Monte-Carlo mean and variance (divisor N - 1) over StatSize draws (300 when not set);
// MissingValue when a variable's distribution is neither "normal" nor "uniform".
void SimulateNoise(TOptEngine &engine, const Tinput_structure &noise, const std::vector<Tinput_structure> &models,
                   const TDataVector &x, double &mean, double &variance);

// The value of a noise model of kind "mean", "stdev" or "variance" at x; 0 with the log line
// "*** Неправилно зададен статистически модел" for an empty model list, 0 for a base position
// below 1, MissingValue for a position past the list.
double EvaluateNoiseModel(TOptEngine &engine, const Tinput_structure &noise, const std::vector<Tinput_structure> &models,
                          const TDataVector &x);
