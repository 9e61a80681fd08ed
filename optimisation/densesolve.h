#pragma once
// Dense factorisation of a symmetric N x N system (row-major), for the kernel systems of the
// radial-basis fit: Cholesky (A = L L') where the matrix is meant to be positive definite, LU with
// partial pivoting (P A = L U) otherwise or when Cholesky meets a pivot that is not positive.
// Both are blocked: panels of kDenseBlock columns are factored by rows, and the rest of the
// matrix is updated once per panel by a packed matrix product in vector registers (AVX2 with FMA
// where the processor has it, plain loops otherwise). The reciprocal condition number in the
// 1-norm is estimated from the factors (Hager's method with Higham's extra vector, a few solves,
// and the bound of the smallest pivot);
// the matrix being symmetric, A^-T = A^-1 and only solves with A are needed.
//
// All memory is taken by Factor; Solve and ReciprocalCondition allocate nothing.

#include <cstddef>
#include <vector>

class TSymmetricFactor {
public:
  // Factors the matrix a (n x n, row-major, symmetric; taken over and overwritten). definite: try
  // Cholesky first. False when the matrix is not finite or a pivot is exactly zero.
  bool Factor(std::vector<double> &&a, int n, bool definite);
  // b := A^-1 b (b of n values).
  void Solve(double *b) const;
  // Estimate of 1 / (||A||_1 ||A^-1||_1); 0 when an estimate is not finite.
  double ReciprocalCondition() const;
  bool Cholesky() const { return cholesky_; }

private:
  bool FactorCholesky();
  bool FactorLU();
  std::vector<double> a_;
  std::vector<int> pivots_;
  mutable std::vector<double> work_;  // 3 n: the estimator's vectors
  std::vector<double> pack_;          // the packed panels of the blocked update
  double norm1_ = 0;
  int n_ = 0;
  bool cholesky_ = false;
};
