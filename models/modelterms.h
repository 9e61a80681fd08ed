#pragma once
// Coefficient terms and polynomial models.
//
// A polynomial model is a list of coefficients named after their terms: "b0" the constant, "b"
// followed by the 1-based numbers of the term's variables joined by "," for the others (b1,1 is
// x1 squared, b1,2 is x1*x2). A term has at most kMaxTermFactors factors and names variables
// 1..kMaxTermVariable.
//
// Term index matrix (TMaskMatrix): one row per term from row 1 (row 0 carries nothing), 7 integers
// a row: entry 0 carries nothing, entries 1..6 the term's variable numbers in the order written,
// 0 for an empty entry. The constant term has no factors. The coefficient vector holds the
// coefficient of term row r at index r (index 0 carries nothing).

#include "oxmat.h"

#include <cstdint>
#include <string>

inline constexpr int kMaxTermFactors = 6;
inline constexpr int kMaxTermVariable = 100;
inline constexpr int kTermRowSize = kMaxTermFactors + 1;

// Reading of one coefficient line of a model column (blanks already removed): "b", the factors
// joined by ",", "=" and the coefficient (0 when nothing follows "="; MissingValue when the text
// after "=" is no number). Strict: every factor must be an integer in 0..kMaxTermVariable, at
// most kMaxTermFactors of them, and the line must hold "=". On success row is a 7-entry term row
// and maxVariable the largest factor (0 for the constant term); on failure returns false and
// leaves row and coefficient unspecified.
bool ReadCoefficientLine(const std::string &line, TMaskVector &row, double &coefficient,
                         int32_t &maxVariable);

// terms := names.size() + 1 rows of 7 zeros; row i + 1 from names[i] (text before the first "=",
// its first character dropped, the rest split at ","; part k to entry k). Names are given without
// blanks. A part that is no integer leaves its entry 0, parts beyond the sixth are ignored;
// either makes the result false (true when every name was read whole).
bool ParseTermIndexMatrix(const TStringsVector &names, TMaskMatrix &terms);

// For each line i (blanks removed): term row i + 1 and coefficients[i + 1]. The parts of the name
// before each "," go to entries 1, 2, ... (an empty part ends this); a remaining text that begins
// with a digit goes to the next entry, raises maxVariable (starting at -1) to it and the
// coefficient becomes the number after "=" (0 when nothing follows). Otherwise the row keeps the
// entries read so far and the coefficient stays 0. A part that is no integer ends the row the same
// way, and parts beyond the sixth are ignored; either makes the result false.
bool ParseCoefficientLines(const TStringsVector &lines, TMaskMatrix &terms,
                           TDataVector &coefficients, int32_t &maxVariable);

// Number of terms of a full quadratic model in k variables: 1 + k + k(k+1)/2.
int32_t QuadraticTermCount(int32_t k);

// target := the names of the full polynomial of degree 4 in k variables: "b0"; "b"i; "b"i,j
// (i <= j); "b"i,j,l (i <= j <= l); "b"i,j,l,m (i <= j <= l <= m); loops nested with the first
// index outermost. mixtureList holds 0-based numbers of mixture variables (compared within 1e-5).
// When it is not empty "b0" is left out, a single-variable name is listed only for a mixture
// variable, and names in which a mixture variable occurs more than once are left out.
void ListModelTermNames(int32_t k, const TDataVector &mixtureList, TStringsVector &target);

// used := 0, then the variable numbers 1..kMaxTermVariable that occur in any term row (rows from
// 1, entries 1..6), ascending, each once.
void CollectUsedFactors(const TMaskMatrix &terms, TMaskVector &used);

// The model's value at the point x (x[i] is variable i, already in the model's units): the sum over
// r = 1..coefficients.size() - 1 of coefficients[r] times the product of x at the variable numbers
// of row r (a row without factors contributes its coefficient alone). Missing values are not
// tested here. A factor that x does not hold, or a row the term matrix lacks, gives MissingValue.
double EvalPolynomialModel(const TMaskMatrix &terms, const TDataVector &coefficients,
                           const TDataVector &x);
// The same; used (the output of CollectUsedFactors) is no longer needed, since variables are
// indexed by their numbers.
double EvalPolynomialModel(const TMaskMatrix &terms, const TDataVector &coefficients,
                           const TDataVector &x, const TMaskVector &used);
