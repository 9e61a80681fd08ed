#pragma once
// TSharedMem: the store of response-surface models that the scripts' ox_RegressionPredict calls
// share, so that a script predicting many points from the same data fits once.
//
// A model is found by its data (X and Y equal element by element within 1e-7 of the spread of each
// column, SameDataMatrix), its order and its two flags (order 0 stands for order 2 with intercept
// and interactions). The store keeps at most MaxModels models; adding one more drops the one used
// longest ago.

#include "RegressionClass.h"

#include <cstdint>
#include <memory>
#include <vector>

class TSharedMem {
public:
  static constexpr size_t MaxModels = 64;

  // Index of the stored model of this data and key; -1 when none. Indices are valid until the next
  // FindOrAddModel.
  int32_t FindModel(const TDataMatrix &x, const TDataMatrix &y, int32_t order, bool intercept,
                    bool interactions) const;
  // FindModel; when none, a new unfitted model of x and y with the key is added (dropping the one
  // used longest ago when the store is full). Returns its index.
  int32_t FindOrAddModel(const TDataMatrix &x, const TDataMatrix &y, int32_t order, bool intercept,
                         bool interactions);
  TRegRSM &Model(int32_t index) { return *models_.at(static_cast<size_t>(index)).model; }
  size_t Count() const { return models_.size(); }

  // The work of ox_RegressionPredict: predictions at xnew (one row per point, one column per response)
  // of the model of x and y with this order and these flags, fitted on first use. Raises ERSMError,
  // changing nothing, when x, y or xnew is empty, ragged or holds a missing value, when x and y differ
  // in their number of rows, or when xnew has another number of variables than x.
  void RegressionPredict(const TDataMatrix &x, const TDataMatrix &y, const TDataMatrix &xnew, int32_t order,
                         bool intercept, bool interactions, TDataMatrix &predictions);

private:
  struct Entry {
    std::unique_ptr<TRegRSM> model;
    uint64_t lastUse = 0;
  };
  std::vector<Entry> models_;
  uint64_t clock_ = 0;
};
