#pragma once
// TRSM: the data of one response-surface model, kept so that the same data set is fitted once.

#include "SysUtils.h"
#include "oxmat.h"

#include <cstdint>

// Raised for data that cannot be fitted (missing values, wrong shapes); nothing is changed then.
class ERSMError : public vcl::Exception {
public:
  using vcl::Exception::Exception;
};

class TRSM {
public:
  TRSM() = default;
  // Deep copies of x and y (through SetData).
  TRSM(const TDataMatrix &x, const TDataMatrix &y);

  // X := x, Y := y as rectangular copies: every row as long as row 0 (a shorter row is padded
  // with MissingValue, which the regression then refuses). NumObs := rows of x.
  void SetData(const TDataMatrix &x, const TDataMatrix &y);

  // Regressors: one row per observation, one column per variable.
  TDataMatrix X;
  // Responses: one row per observation, one column per response.
  TDataMatrix Y;
  int32_t NumObs = 0;
};
