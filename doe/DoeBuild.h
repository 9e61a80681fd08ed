#pragma once
// Construction of a design by method, without widgets: the factorial family and the simplex
// lattice / centroid through the design point generator, extreme vertices with their centroids,
// random points of a constrained simplex, random and LP-tau space-filling designs scaled to the
// bounds and levels, and crossed designs of two plans. The LP-tau points come from the shared
// library ox_lptau in the installation folder, loaded once per build.
#include "DesignGenerator.h"
#include "GridData.h"
#include "oxmat.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// The file name of the LP-tau library and the message when it cannot be used.
inline constexpr const char *LptauLibraryName = "libox_lptau.so";
extern const char *const LptauMissingMessage;

// The LP-tau library, loaded by its full path. Open reports a library that is missing or lacks
// the export "lptau" (message LptauMissingMessage); Point checks the export's return code.
class TLptauLibrary {
public:
  TLptauLibrary() = default;
  ~TLptauLibrary();
  TLptauLibrary(const TLptauLibrary &) = delete;
  TLptauLibrary &operator=(const TLptauLibrary &) = delete;
  // folder: the installation folder (with or without a trailing '/').
  bool Open(const std::string &folder, std::string &message);
  bool IsOpen() const { return fn_ != nullptr; }
  // Point `index` of the sequence in `dims` dimensions into out[0..dims-1]; false when the
  // library refuses the arguments (it then writes nothing).
  bool Point(int32_t index, int32_t dims, double *out) const;

private:
  void *handle_ = nullptr;
  int32_t (*fn_)(int32_t, int32_t, double *) = nullptr;
};

// Inputs of a build (what the window reads from its controls and its wizard state).
struct TDoeBuildInput {
  std::string Method;        // lower-cased factorial-group text ("" with mixtures)
  std::string MixtureMethod; // lower-cased mixture-group text ("" without mixtures)
  bool Mixture = false;
  int N = 0;                 // variables
  int R = 0;                 // run limit (runs of a random or LP-tau design)
  TDataVector Lower, Upper;  // bounds, variable i at i - 1
  TStringsVector Names;      // variable i at i - 1, for messages ("x" and the number when absent)
  TDataMatrix Levels;        // row i - 1: levels of variable i; empty row: continuous
  TDataVector LevelCounts;
  int Fraction = 0, CubeRepetitions = 1, CenterPoints = 0, CenterPoints2 = 0, StarRepetitions = 0;
  double Alpha = 1;
  bool Blocking = false, Rotatable = false;
  int ModelOrderMix = 2;
  bool AddCentralDesign = false;
  int NRunsMix = 0;
  std::string InstallDir;    // where the LP-tau library is
  TDesignProgress *Owner = nullptr;
  std::function<bool()> StopRequested;   // polled by the random-mixture loop
  std::function<void(int accepted)> Accepted; // progress of the random-mixture loop
  uint64_t Seed = 0;         // random designs; 0 takes a clock seed
};

struct TDoeBuildOutput {
  TDataMatrix Rows;     // the method's runs, natural units
  std::string Message;  // for the user when something went wrong or the build was cut short
  bool Failed = false;  // nothing was built
  bool Stopped = false; // the Stop command ended the build
};

// Draws of the random-mixture loop allowed per accepted point before it gives up.
inline constexpr int64_t RandomMixtureAttemptsPerPoint = 100000;

// Builds the rows of every method but "dopt:" and "cross:". A factorial design whose runs cross
// a bound that limits (BoundCrossings) is built all the same, and its Message names each crossing.
TDoeBuildOutput BuildDesignRows(const TDoeBuildInput &input);

// The message for the user on runs beyond the bounds; "" when there are none. names: variable i
// at i - 1 ("x" and the number when absent).
std::string BoundCrossingMessage(const std::vector<TBoundCrossing> &crossings, const TStringsVector &names);

// Unit-cube points (rows of values in [0, 1)) to natural units: a continuous variable
// lower + t (upper - lower), a discrete one with L levels the level at position floor(L t).
TDataMatrix ScaleUnitPoints(const TDataMatrix &unit, const TDataVector &lower, const TDataVector &upper,
                            const TDataMatrix &levels);

// Extreme vertices of the region given by the bounds, then the overall centroid and the
// centroids of the faces (the vertices at the same bound of one component, two or more), each
// once. A symmetric region gives a symmetric design.
TDataMatrix ExtremeVertexDesign(const TDataVector &lower, const TDataVector &upper, TDesignProgress *owner);

// Crossed design: every data row of plan 1 with every data row of plan 2, the red cells left out,
// written into the preview (two fixed rows, one fixed column) below its used rows. Returns the
// number of rows written.
int CrossDesign(const oxgrid::GridData &plan1, const oxgrid::GridData &plan2, oxgrid::GridData &preview);

// The data columns and rows of a design grid (from the first non-fixed one to the last used one).
void DesignGridSize(const oxgrid::GridData &grid, int &columns, int &rows);
