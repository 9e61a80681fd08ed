#include "CommonBlock.h"

#include <algorithm>
#include <cmath>

namespace {

struct Key {
  int32_t order;
  bool intercept, interactions;
};

// Order 0 is fitted as order 2 with intercept and interactions, so both name the same model.
Key Normalised(int32_t order, bool intercept, bool interactions) {
  if (order == 0) return {2, true, true};
  return {order, intercept, interactions};
}

// Refuses what the regression cannot use, with a text for the script's user.
void CheckMatrix(const TDataMatrix &m, const char *what) {
  const std::string name(what);
  if (m.empty() || m[0].empty()) throw ERSMError("RegressionPredict: " + name + " is empty");
  for (const auto &row : m) {
    if (row.size() != m[0].size()) throw ERSMError("RegressionPredict: the rows of " + name + " differ in length");
    for (double v : row)
      if (IsMissing(v)) throw ERSMError("RegressionPredict: " + name + " holds a missing value");
  }
}

} // namespace

int32_t TSharedMem::FindModel(const TDataMatrix &x, const TDataMatrix &y, int32_t order, bool intercept,
                              bool interactions) const {
  const Key k = Normalised(order, intercept, interactions);
  for (size_t i = 0; i < models_.size(); ++i) {
    const TRegRSM &m = *models_[i].model;
    const Key mk = Normalised(m.Order, m.Intercept, m.Interactions);
    if (mk.order == k.order && mk.intercept == k.intercept && mk.interactions == k.interactions &&
        SameDataMatrix(m.Y, y) && SameDataMatrix(m.X, x))
      return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TSharedMem::FindOrAddModel(const TDataMatrix &x, const TDataMatrix &y, int32_t order, bool intercept,
                                   bool interactions) {
  int32_t index = FindModel(x, y, order, intercept, interactions);
  if (index < 0) {
    if (models_.size() >= MaxModels) {
      auto oldest = std::min_element(models_.begin(), models_.end(),
                                     [](const Entry &l, const Entry &r) { return l.lastUse < r.lastUse; });
      models_.erase(oldest);
    }
    auto model = std::make_unique<TRegRSM>(x, y);
    const Key k = Normalised(order, intercept, interactions);
    model->Order = k.order;
    model->Intercept = k.intercept;
    model->Interactions = k.interactions;
    models_.push_back(Entry{std::move(model), 0});
    index = static_cast<int32_t>(models_.size() - 1);
  }
  models_[static_cast<size_t>(index)].lastUse = ++clock_;
  return index;
}

void TSharedMem::RegressionPredict(const TDataMatrix &x, const TDataMatrix &y, const TDataMatrix &xnew,
                                   int32_t order, bool intercept, bool interactions, TDataMatrix &predictions) {
  CheckMatrix(x, "X");
  CheckMatrix(y, "Y");
  CheckMatrix(xnew, "the points");
  if (x.size() != y.size()) throw ERSMError("RegressionPredict: X and Y differ in their number of rows");
  if (xnew[0].size() != x[0].size())
    throw ERSMError("RegressionPredict: the points have another number of variables than X");
  TRegRSM &m = Model(FindOrAddModel(x, y, order, intercept, interactions));
  if (m.Fitted)
    m.PredictAt(xnew, predictions);
  else
    m.FitAndPredict(xnew, predictions);
}
