#pragma once
// The tests' reference solve: x = A^-1 b by Gaussian elimination with partial pivoting in
// extended precision (A n x n, row-major; both taken by value and worked on in place).

#include <cmath>
#include <utility>
#include <vector>

inline std::vector<long double> LongDoubleSolve(std::vector<long double> a, std::vector<long double> b, int n) {
  auto at = [&](int i, int j) -> long double & { return a[static_cast<size_t>(i) * n + j]; };
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(at(i, k)) > std::fabs(at(p, k))) p = i;
    for (int j = 0; j < n; ++j) std::swap(at(k, j), at(p, j));
    std::swap(b[k], b[p]);
    for (int i = k + 1; i < n; ++i) {
      const long double l = at(i, k) / at(k, k);
      for (int j = k; j < n; ++j) at(i, j) -= l * at(k, j);
      b[i] -= l * b[k];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    long double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= at(i, j) * b[j];
    b[i] = s / at(i, i);
  }
  return b;
}
