/*
 * Draws random numbers by rejection from a table of densities or, once a loader has named a
 * distribution, by a formula from its two parameters. DrawValue picks the path by the kind: the
 * loaders set it together with the parameters, while resizing or resetting puts it back to the
 * table. The borders must be set before a loader runs, because the cells are computed from them at
 * that moment and do not follow a later change.
 */
#include "randgen.h"

#include "StatLib.h"

#include <algorithm>
#include <chrono>
#include <cmath>

TRandGen::TRandGen(std::string name) : name_(std::move(name)), density_(500, 1.0) {
  rng_.seed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

std::string TRandGen::Prefix() const { return "Component \"" + name_ + "\": "; }

double TRandGen::Uniform() { return std::generate_canonical<double, 53>(rng_); }

void TRandGen::SetResolution(int value) {
  value = std::clamp(value, 10, 4000);
  density_.assign(static_cast<size_t>(value), 1.0);
  resolution_ = value;
  kind_ = TKind::Table;
}

void TRandGen::ResetDensity() {
  std::fill(density_.begin(), density_.end(), 1.0);
  kind_ = TKind::Table;
}

void TRandGen::LoadGaussDensity(double mean, double sigma) {
  const double w = (HighBorder - LowBorder) / resolution_;
  for (int i = 0; i < resolution_; ++i) {
    const double d = LowBorder + i * w - mean;
    density_[i] = std::exp(-d * d / 2 / (sigma * sigma));
  }
  kind_ = TKind::Gauss;
  p1_ = mean;
  p2_ = sigma;
}

void TRandGen::LoadWeibullDensity(double shape, double scale) {
  const double w = (HighBorder - LowBorder) / resolution_;
  for (int i = 0; i < resolution_; ++i) density_[i] = WeibullDensity(LowBorder + i * w, shape, scale);
  kind_ = TKind::Weibull;
  p1_ = shape;
  p2_ = scale;
}

double TRandGen::WeibullDensity(double x, double shape, double scale) {
  // With a shape below 1 the power of x has a negative exponent and would be infinite at x = 0.
  if (x <= 0 || scale <= 0) return 0;
  return std::exp(-std::pow(x / scale, shape)) * shape * std::pow(x, shape - 1) / std::pow(scale, shape);
}

double TRandGen::DrawValue() {
  switch (kind_) {
  case TKind::Gauss: {
    // Written as a negation so that a NaN sigma is refused too.
    if (!(p2_ > 0)) throw ERandGenError(Prefix() + "sigma must be positive");
    double u = Uniform();
    while (u == 0) u = Uniform();  // the quantile of 0 is not finite
    return p1_ + p2_ * static_cast<double>(NormalQuantile(u));
  }
  case TKind::Weibull:
    if (!(p1_ > 0) || !(p2_ > 0)) throw ERandGenError(Prefix() + "shape and scale must be positive");
    // -log1p(-u) is -ln(1 - u) without cancellation for small u; u < 1 keeps it finite.
    return p2_ * std::pow(-std::log1p(-Uniform()), 1 / p1_);
  case TKind::Table:
    break;
  }
  double top = 0;
  for (double d : density_)
    if (d > top) top = d;  // NaN cells never win
  if (!(top > 0) || !std::isfinite(top)) throw ERandGenError(Prefix() + "the density table has no positive value");
  const double w = (HighBorder - LowBorder) / resolution_;
  for (long trial = 0; trial < kTrialCap; ++trial) {
    // The min keeps k a valid index should the product ever reach resolution_.
    const int k = std::min(static_cast<int>(Uniform() * resolution_), resolution_ - 1);  // 0-based cell
    const double f = Uniform();
    // For neighbouring cells 2 and 4, f = 0.25 gives a = 2.5; with top = 4 the candidate is kept
    // with probability 0.625.
    const double a = k + 1 < resolution_ ? density_[k] + f * (density_[k + 1] - density_[k]) : density_[k];
    if (Uniform() * top < a) return LowBorder + (k + f) * w;
  }
  throw ERandGenError(Prefix() + "no value accepted within the trial limit");
}
