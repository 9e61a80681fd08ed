#pragma once
// Sobol's LP-tau quasi-random sequence in up to 51 dimensions: the direction-number table and the
// stateless computation of one point, plus the small per-caller record that lets consecutive
// indices be served by one XOR per coordinate.
//
// Direction numbers (I. M. Sobol', "Uniformly distributed sequences with an additional uniform
// property", USSR Comput. Math. Math. Phys. 16 (1976) 236-242; the initial numbers of the
// 51-dimension LP-tau table, whose first 40 dimensions are those of Bratley & Fox, ACM TOMS
// Algorithm 659, 1988): for dimension j with primitive polynomial
//   x^s + a1 x^(s-1) + ... + a(s-1) x + 1 over GF(2)
// and initial odd numbers m[0..s-1], the further numbers follow
//   m[k] = m[k-s] ^ (m[k-s] << s) ^ (a1 m[k-1] << 1) ^ ... ^ (a(s-1) m[k-s+1] << (s-1)),
// and V[k] = m[k] << (29 - k) is direction number k in fixed point with 30 fraction bits.
// Dimension 1 has every m = 1.
//
// Point i (natural order) is x[i][j] = (xor of V[k][j] over the set bits k of i) * 2^-30.
// The table kept is the cumulative one, Directing[k][j] = V[0][j] ^ ... ^ V[k][j]: point i is the
// xor of Directing[k] over the set bits k of the Gray code i ^ (i >> 1), and points i - 1 and i
// differ by Directing[t] where t is the number of trailing zero bits of i.
//
// The code uses no library beyond the C run-time: the table is built at compile time.

#include <cstdint>

namespace lpt {

inline constexpr int MaxDims = 51;        // dimensions served
inline constexpr int Bits = 30;           // fraction bits of a coordinate
inline constexpr int32_t MaxIndex = 1073741823; // 2^30 - 1, the last point index
inline constexpr double Scale = 1.0 / 1073741824.0; // 2^-30

// One row of the initial-number table: degree s, the polynomial as an integer (bit s and bit 0
// set, bit s - i holding a_i) and m[0..s-1].
struct TPrimitivePolynomial {
  int Degree;
  uint32_t Polynomial;
  uint32_t M[8];
};

// Sobol's LP-tau table, dimensions 1..51 (row j - 1 is dimension j).
inline constexpr TPrimitivePolynomial Polynomials[MaxDims] = {
    {0, 1, {1}},
    {1, 3, {1}},
    {2, 7, {1, 1}},
    {3, 11, {1, 3, 7}},
    {3, 13, {1, 1, 5}},
    {4, 19, {1, 3, 1, 1}},
    {4, 25, {1, 1, 3, 7}},
    {5, 37, {1, 3, 3, 9, 9}},
    {5, 59, {1, 3, 7, 13, 3}},
    {5, 47, {1, 1, 5, 11, 27}},
    {5, 61, {1, 3, 5, 1, 15}},
    {5, 55, {1, 1, 7, 3, 29}},
    {5, 41, {1, 3, 7, 7, 21}},
    {6, 67, {1, 1, 1, 9, 23, 37}},
    {6, 97, {1, 3, 3, 5, 19, 33}},
    {6, 91, {1, 1, 3, 13, 11, 7}},
    {6, 109, {1, 1, 7, 13, 25, 5}},
    {6, 103, {1, 3, 5, 11, 7, 11}},
    {6, 115, {1, 1, 1, 3, 13, 39}},
    {7, 131, {1, 3, 1, 15, 17, 63, 13}},
    {7, 193, {1, 1, 5, 5, 1, 27, 33}},
    {7, 137, {1, 3, 3, 3, 25, 17, 115}},
    {7, 145, {1, 1, 3, 15, 29, 15, 41}},
    {7, 143, {1, 3, 1, 7, 3, 23, 79}},
    {7, 241, {1, 3, 7, 9, 31, 29, 17}},
    {7, 157, {1, 1, 5, 13, 11, 3, 29}},
    {7, 185, {1, 3, 1, 9, 5, 21, 119}},
    {7, 167, {1, 1, 3, 1, 23, 13, 75}},
    {7, 229, {1, 3, 3, 11, 27, 31, 73}},
    {7, 171, {1, 1, 7, 7, 19, 25, 105}},
    {7, 213, {1, 3, 5, 5, 21, 9, 7}},
    {7, 191, {1, 1, 1, 15, 5, 49, 59}},
    {7, 253, {1, 1, 1, 1, 1, 33, 65}},
    {7, 203, {1, 3, 5, 15, 17, 19, 21}},
    {7, 211, {1, 1, 7, 11, 13, 29, 3}},
    {7, 239, {1, 3, 7, 5, 7, 11, 113}},
    {7, 247, {1, 1, 5, 3, 15, 19, 61}},
    {8, 285, {1, 3, 1, 1, 9, 27, 89, 7}},
    {8, 369, {1, 1, 3, 7, 31, 15, 45, 23}},
    {8, 299, {1, 3, 3, 9, 9, 25, 107, 39}},
    {8, 425, {1, 3, 7, 13, 3, 3, 25, 55}},
    {8, 301, {1, 1, 5, 11, 27, 21, 5, 71}},
    {8, 361, {1, 3, 5, 1, 15, 51, 49, 87}},
    {8, 333, {1, 1, 7, 3, 29, 19, 111, 103}},
    {8, 357, {1, 3, 7, 7, 21, 29, 119, 119}},
    {8, 351, {1, 1, 1, 9, 23, 5, 33, 135}},
    {8, 501, {1, 3, 3, 5, 19, 1, 67, 153}},
    {8, 355, {1, 1, 3, 13, 11, 39, 101, 169}},
    {8, 397, {1, 1, 7, 13, 25, 37, 19, 185}},
    {8, 391, {1, 3, 5, 11, 7, 43, 39, 201}},
    {8, 451, {1, 1, 1, 3, 13, 7, 91, 217}},
};

// Directing[k][j]: cumulative direction number of bit k in dimension j + 1 (30 x 51, row-major).
struct TDirectingTable {
  uint32_t D[Bits][MaxDims];
};

constexpr TDirectingTable BuildDirectingTable() {
  TDirectingTable t{};
  for (int j = 0; j < MaxDims; ++j) {
    const TPrimitivePolynomial &p = Polynomials[j];
    uint32_t m[Bits] = {};
    for (int k = 0; k < Bits; ++k) {
      if (p.Degree == 0) {
        m[k] = 1;
      } else if (k < p.Degree) {
        m[k] = p.M[k];
      } else {
        const int s = p.Degree;
        uint32_t v = m[k - s] ^ (m[k - s] << s);
        for (int i = 1; i < s; ++i)
          if ((p.Polynomial >> (s - i)) & 1u) v ^= m[k - i] << i;
        m[k] = v;
      }
    }
    uint32_t cumulative = 0;
    for (int k = 0; k < Bits; ++k) {
      cumulative ^= m[k] << (Bits - 1 - k);
      t.D[k][j] = cumulative;
    }
  }
  return t;
}

inline constexpr TDirectingTable Directing = BuildDirectingTable();

static_assert(Directing.D[0][0] == (1u << 29) && Directing.D[0][50] == (1u << 29));
static_assert(Directing.D[5][0] == 63u << 24);
// m[7] of dimension 51 is 217: V[7] = D[7] ^ D[6].
static_assert((Directing.D[7][50] ^ Directing.D[6][50]) == 217u << 22);

// True when point `index` in `dims` dimensions exists.
constexpr bool ValidArguments(int32_t index, int32_t dims) {
  return index >= 0 && index <= MaxIndex && dims >= 1 && dims <= MaxDims;
}

// Point `index` in fixed point, computed from scratch: mask[0..dims-1] := the xor of Directing[k]
// over the set bits k of the Gray code of `index`. Arguments must be valid.
inline void FullPoint(uint32_t index, int dims, uint32_t *mask) {
  for (int j = 0; j < dims; ++j) mask[j] = 0;
  uint32_t gray = index ^ (index >> 1);
  for (int k = 0; gray != 0; ++k, gray >>= 1) {
    if (gray & 1u) {
      const uint32_t *row = Directing.D[k];
      for (int j = 0; j < dims; ++j) mask[j] ^= row[j];
    }
  }
}

// Turns mask[0..dims-1] (point `index` - 1) into point `index` (index >= 1): one xor a coordinate.
inline void NextPoint(uint32_t index, int dims, uint32_t *mask) {
  const uint32_t *row = Directing.D[__builtin_ctz(index)];
  for (int j = 0; j < dims; ++j) mask[j] ^= row[j];
}

// The state of one caller of the sequence: the previous index served, its dimension count and
// the point in fixed point. A new record starts with no previous point.
struct TSequenceState {
  int32_t PrevNum = -2;
  int32_t PrevDim = 0;
  uint32_t MaskVect[MaxDims] = {};
};

// Writes point `index` in `dims` dimensions into x[0..dims-1] and returns 0; takes the
// incremental step when `index` follows the previous index and `dims` does not exceed its
// dimension count. Returns 1 and changes neither x nor the state when the index is outside
// 0..2^30-1, `dims` is outside 1..51 or x is null.
inline int32_t Point(TSequenceState &s, int32_t index, int32_t dims, double *x) {
  if (!ValidArguments(index, dims) || x == nullptr) return 1;
  if (index == s.PrevNum + 1 && dims <= s.PrevDim)
    NextPoint(static_cast<uint32_t>(index), dims, s.MaskVect);
  else
    FullPoint(static_cast<uint32_t>(index), dims, s.MaskVect);
  for (int j = 0; j < dims; ++j) x[j] = s.MaskVect[j] * Scale;
  s.PrevNum = index;
  s.PrevDim = dims;
  return 0;
}

} // namespace lpt
