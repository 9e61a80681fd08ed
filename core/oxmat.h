#pragma once
// Shared types of the whole system, the missing-value marker and its tests.
//
// Vectors are 0-based; vectors that carry the variables of a model keep variable k at index k
// (element 0 carries no variable). Matrices are vectors of rows; rows may differ in length and a
// routine that needs a column count takes it from row 0.

#include <cstdint>
#include <string>
#include <vector>

using TDataVector = std::vector<double>;
using TDataMatrix = std::vector<TDataVector>;
using TMaskVector = std::vector<int32_t>;
using TMaskMatrix = std::vector<TMaskVector>;
using TStringsVector = std::vector<std::string>;
using TStringSMatrix = std::vector<TStringsVector>;
using TBoolVector = std::vector<uint8_t>;
using TBoolMatrix = std::vector<TBoolVector>;

// Marks an empty cell, a text that is not a number and an undefined result.
inline constexpr double MissingValue = -1234567890.0;
inline constexpr int32_t MissingInt = -1234567890;
// Values of 1e304 or more count as missing.
inline constexpr double OverflowValue = 1e304;

// True for NaN, both infinities, MissingValue (within 1e-15) and every value >= 1e304.
bool IsMissing(double x);
