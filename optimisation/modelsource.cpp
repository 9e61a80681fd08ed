#include "modelsource.h"

#include "oxmat.h"

namespace {

bool SameNumbers(const TDataVector &a, const TDataVector &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(IsMissing(a[i]) && IsMissing(b[i]))) return false;
  return true;
}

}  // namespace

bool SameVariables(const Tinput_structure &a, const Tinput_structure &b) {
  if (a.NVars != b.NVars || a.Coded != b.Coded || a.DiscreteLevels.size() != b.DiscreteLevels.size()) return false;
  if (!SameNumbers({a.Mixture}, {b.Mixture}) || !SameNumbers(a.MixtureFlags, b.MixtureFlags)) return false;
  for (size_t i = 0; i < a.DiscreteLevels.size(); ++i)
    if (!SameNumbers(a.DiscreteLevels[i], b.DiscreteLevels[i])) return false;
  return true;
}
