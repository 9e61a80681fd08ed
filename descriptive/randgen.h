#pragma once
// TRandGen: random numbers from a density given as a table of values over [LowBorder, HighBorder).
//
// The table has Resolution cells; cell i (1-based) covers [LowBorder + (i - 1) w, LowBorder + i w),
// w = (HighBorder - LowBorder) / Resolution, and holds the density at its left edge. Between two
// left edges the density runs linearly; the last cell keeps its value up to the upper border.
// DrawValue samples that piecewise-linear density by rejection against the table's largest value,
// so a table scaled by any positive factor gives the same distribution (values above 1 are not
// cut off).
//
// Two loaders name a distribution as well as filling the table, and DrawValue then draws from the
// distribution itself rather than from its table: LoadGaussDensity gives exact normal numbers
// (mean + sigma z, z the normal quantile of a uniform number) and LoadWeibullDensity Weibull
// numbers by inversion, scale (-ln(1 - u))^(1/shape). ResetDensity and SetResolution return to
// the table (uniform). Nothing is clipped to the borders in these two cases.
//
// Failures raise ERandGenError (English texts): a table without a positive value, or a draw whose
// candidates were all rejected within the trial cap, instead of looping for ever.
//
// The uniform numbers come from the component's own generator (Mersenne twister), seeded from
// the clock at creation and reproducibly through Seed.

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

class ERandGenError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TRandGen {
public:
  // Resolution 500, every cell 1.0. name is the component's name, quoted in error messages.
  explicit TRandGen(std::string name = "RandGen");

  double LowBorder = 0;
  double HighBorder = 0;
  int Resolution() const { return resolution_; }
  // Clamps value to 10..4000, reallocates the table with that many cells, every cell := 1.0.
  void SetResolution(int value);

  // Every cell := 1.0 (uniform density).
  void ResetDensity();
  // Cell i := exp(-(x_i - mean)^2 / (2 sigma^2)), x_i its left edge; draws become exact normal.
  void LoadGaussDensity(double mean, double sigma);
  // Cell i := WeibullDensity(x_i, shape, scale); draws become Weibull by inversion.
  void LoadWeibullDensity(double shape, double scale);
  // (shape/scale) (x/scale)^(shape - 1) exp(-(x/scale)^shape); 0 when x <= 0 or scale <= 0.
  static double WeibullDensity(double x, double shape, double scale);

  // One random number (see the head of the file). Raises ERandGenError as described there.
  double DrawValue();

  // The density table, cell 1 at index 0. A caller may fill it with its own density (the draws
  // follow the table after creation, ResetDensity or SetResolution).
  const std::vector<double> &Density() const { return density_; }
  std::vector<double> &Density() { return density_; }
  // Reseeds the uniform generator.
  void Seed(uint64_t seed) { rng_.seed(seed); }

  // Candidates tried by one DrawValue before it gives up.
  static constexpr long kTrialCap = 1000000;

private:
  enum class TKind { Table, Gauss, Weibull };
  std::string name_;
  int resolution_ = 500;
  std::vector<double> density_;
  TKind kind_ = TKind::Table;
  double p1_ = 0, p2_ = 0;  // mean and sigma, or shape and scale
  std::mt19937_64 rng_;

  double Uniform();  // [0, 1)
  std::string Prefix() const;
};
