#pragma once
// Analysis of variance of observations classified by one or more factors whose levels are texts:
// one-way when there is one factor, otherwise main effects, the two-factor interactions the caller
// selects, the residual and, for balanced replicated data, lack of fit and pure error. The
// interpolation window's ANOVA report and the gauge study use it.
//
// Several factors: in a complete crossing of all levels with equal replication the terms are
// orthogonal and their sums of squares come from group means. In any other design (an empty
// combination of levels, unequal replication, a fraction) the sums of squares are sequential, in
// the order factor 1..K, then the pairs in the model, and each term's degrees of freedom are the
// rise of the rank of the model matrix (as R's anova(lm(...)) reports them); a selected pair whose
// columns add nothing is marked in InterSkipped and named by AN13. A non-orthogonal design whose
// model has more than 1200 coefficients is not analysed: its sums of squares are MissingValue
// and AN15 (status -2) names an empty combination of levels.
//
// K = number of factors, n = number of observations, L = the largest number of levels of a factor.
// A factor pair p is one of the K(K-1)/2 pairs (i, j), i < j, numbered from 0 in the order
// (1,2), (1,3) .. (1,K), (2,3) .. (K-1,K). Level and factor indices in the arrays are 0-based.

#include "LargeArrays.h"
#include "oxmat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Three-dimensional array [level][level][pair].
using TAnovaCube = std::vector<std::vector<TDataVector>>;

// The levels of a column of level texts as integers: code[i] is the 0-based number of row i's
// text, levels numbered in the order in which their texts first occur; names[l] is level l's text.
// A long code array lies on huge pages, and resize leaves the new codes unwritten (see
// LargeArrayAllocator): the coder writes every code it sizes.
struct TLevelCoding {
  std::vector<uint32_t, LargeArrayAllocator<uint32_t>> code;
  TStringsVector names;
};

// Codes a column of level texts text after text, as it is read, into a TLevelCoding for a
// record's LevelCoding: the reader of a column that is analysed one-way makes the codes where it
// holds each text anyway, and the analysis reads integers from its first call on.
class TLevelCodingBuilder {
 public:
  explicit TLevelCodingBuilder(size_t rows = 0);  // rows: the expected number of texts
  ~TLevelCodingBuilder();
  TLevelCodingBuilder(const TLevelCodingBuilder &) = delete;
  TLevelCodingBuilder &operator=(const TLevelCodingBuilder &) = delete;
  // The next row's text.
  void Add(const std::string &text);
  // The coding of the texts added so far; the builder starts afresh.
  std::shared_ptr<const TLevelCoding> Finish();

 private:
  struct Coder;
  std::shared_ptr<TLevelCoding> coding_;
  std::unique_ptr<Coder> coder_;
};

// The record in and out of AnalyzeVariance. The caller sets Y, LevelTexts and, for several factors,
// InterSelect; every other field is a result. The analysis keeps no copies of the observations
// grouped by cell or level: AnovaCellValues and AnovaLevelValues make them from Y and LevelTexts
// for the callers that need them.
struct an2 {
  int32_t OneFactor = 0;     // -1 when LevelTexts has one column (one-way analysis), else 0
  double F = 0.0;            // one-way: MSLevels / Sr
  int32_t FactorCount = 0;   // K
  int32_t N = 0;             // n
  int32_t CellCount = 0;     // several factors: number of distinct combinations of all K level texts
  int32_t DfTotal = 0;       // n - 1
  int32_t DfLackOfFit = 0;   // several factors: cells - SumVef - 1
  int32_t DfPureError = 0;   // several factors: (r - 1) x cells, r observations per cell
  int32_t DfResidual = 0;    // one-way: n - levels; several factors: n - (SumVef + 1)
  TMaskVector FactorLevels;  // number of levels of each factor
  TDataVector Y;             // input: the n observations
  TStringSMatrix LevelTexts; // input: n rows of the K level texts of each observation (K = length of row 0)
  TDataVector SSFactor, SSInter;  // sum of squares of each factor; of each pair's interaction
  TDataVector MSFactor, MSInter;  // mean squares
  TDataVector FFactor, FInter;    // F ratios (mean square / Sr)
  TMaskVector DfFactor, DfInter;  // levels - 1; (levels of i - 1)(levels of j - 1), 0 for a pair in InterSkipped
  TDataMatrix LevelTotals;   // L x K: sum of the observations of each level of each factor
  double SSTotal = 0.0;      // sum of squares about the grand mean
  double Qr = 0.0;           // residual sum of squares
  double SSLackOfFit = 0.0, SSPureError = 0.0;  // split of the residual (balanced replicated data)
  double Sr = 0.0;           // residual mean square Qr / DfResidual
  double MSLackOfFit = 0.0, MSPureError = 0.0;
  int32_t LevelCount = 0, DfLevels = 0;  // one-way: number of levels; levels - 1
  TMaskVector LevelSizes;    // one-way: observations per level
  double SSLevels = 0.0, MSLevels = 0.0; // one-way: between-level sum of squares and mean square
  std::string Messages;      // diagnostic lines, each followed by a line feed
  int32_t Status = 0;        // 0 fine, -2 the data do not suit the analysis, -1 a part cannot be computed
  TStringSMatrix LevelNames; // [level][factor]
  TMaskMatrix LevelSizeMatrix;  // [level][factor] observations per level
  TDataMatrix LevelSpare1, LevelSpare2, LevelLow, LevelHigh;  // sized like LevelMeans, zero; the
                                                              // report keeps its confidence bounds in
                                                              // LevelLow and LevelHigh
  TDataMatrix LevelMeans;    // [level][factor] mean of each level
  TAnovaCube InterMeans;     // [level of i][level of j][pair] cell means of each pair
  TAnovaCube InterMeans2;    // [level of j][level of i][pair], then overwritten by [i][j] where that cell exists
  TMaskVector CellSizes;     // observations per cell
  TStringSMatrix CellLevels; // one row per cell with its K level texts; one-way: one row per level
  TMaskVector InterSkipped;  // 1 for a pair whose interaction cannot be estimated
  TMaskVector InterSelect;   // input: 1 for a pair whose interaction enters the model (missing entries: 0)
  TDataMatrix LevelVariances;  // [level][factor] sample variance, 0 for fewer than two observations
  // One-way: the coding of the column of level texts, input and result. The analysis reads the
  // codes instead of the texts when the coding has one code per observation (and codes that number
  // the levels in order of first occurrence); otherwise it codes the texts and leaves the coding
  // here. A caller that analyses the same level texts again hands the result's coding back with
  // them, so that the codes are made once while the column is unchanged; a caller that changes
  // LevelTexts clears it. Several factors: cleared.
  std::shared_ptr<const TLevelCoding> LevelCoding;
};

// The text the caller shows when AnalyzeVariance refuses its input.
inline constexpr const char *AnovaInputErrorText = "Некоректно въведени данни";

// Analysis of variance of a.Y by the level texts a.LevelTexts (method below, in anova.cpp).
// r receives a copy of a with every field that the analysis computes replaced; a quantity whose
// divisor is 0 keeps the value it had in a, and interaction entries of pairs that are not estimated
// are 0. Messages and Status tell what could not be computed (the most severe status of the raised
// conditions). Returns false, leaving r untouched, when the input cannot be analysed at all: no
// observations, a row count of LevelTexts other than the count of Y, a row shorter than row 0, no
// factor, a missing value among the observations, or interaction tables beyond 16 million entries;
// the caller then shows AnovaInputErrorText.
bool AnalyzeVariance(const an2 &a, an2 &r);
// The same, taking a's inputs over instead of copying them (a million level texts cost more to
// copy than to analyse): on success a is left moved-from (its arrays empty); when the input is
// refused a is unchanged.
bool AnalyzeVariance(an2 &&a, an2 &r);

// The coding of column 0 of level texts that the one-way analysis makes when no fitting
// LevelCoding comes with the record (levels in order of first occurrence; null when a row is
// empty), made in chunks of chunkRows rows with `helpers` threads besides the calling one, however
// few the rows: the hand-off between the threads on its own, which the analysis makes with
// chunks of 4096 rows and helpers only for long columns.
std::shared_ptr<const TLevelCoding> CodeLevelTextsInChunks(const TStringSMatrix &texts, size_t chunkRows, size_t helpers);

// The observations of each cell in input order, one row per row of r.CellLevels: the cells are the
// distinct combinations of a row's K level texts in order of first occurrence (one-way: the levels,
// read from r.LevelCoding when it fits).
// r is a record AnalyzeVariance returned, still holding the Y and LevelTexts it was analysed with;
// an empty matrix when they do not fit together (different row counts, a row shorter than row 0).
TDataMatrix AnovaCellValues(const an2 &r);
// The observations of each level of factor f (0-based) in input order, one row per level in the
// order of r.LevelNames; the same conditions as AnovaCellValues, and an empty matrix for a factor
// the record does not have.
TDataMatrix AnovaLevelValues(const an2 &r, size_t f);
