#pragma once
// VBScript's operators on Variants: result types, promotion on overflow (Integer -> Long ->
// Double), Null propagation and the comparison rules.

#include "VbsAst.h"

#include <cmath>
#include <cstdint>

namespace oxscript::vbs {

// The binary operators except Is. hardA / hardB mark an operand written as a literal: in a
// comparison of a string holding a number with a literal number the string is read as a number
// (and a number compared with a literal string is compared as text), as VBScript does; otherwise
// a string is always greater than a number.
Variant Apply(Op op, const Variant &a, const Variant &b, bool hardA = false, bool hardB = false);

// x op y: + - * give r (1), the comparisons give out (2); other operators give 0.
template <class T>
[[gnu::always_inline]] inline int FastOp(Op op, T x, T y, T &r, Variant &out) {
  switch (op) {
  case Op::Add: r = x + y; return 1;
  case Op::Sub: r = x - y; return 1;
  case Op::Mul: r = x * y; return 1;
  case Op::Eq: out = Variant(x == y); return 2;
  case Op::Ne: out = Variant(x != y); return 2;
  case Op::Lt: out = Variant(x < y); return 2;
  case Op::Gt: out = Variant(x > y); return 2;
  case Op::Le: out = Variant(x <= y); return 2;
  case Op::Ge: out = Variant(x >= y); return 2;
  default: return 0;
  }
}

// The common case of Apply inline: + - * and the comparisons of Integer, Long and Double
// operands. Returns false (out untouched) for everything else, Apply's business.
[[gnu::always_inline]] inline bool FastApply(Op op, const Variant &a, const Variant &b, Variant &out) {
  const VarType ta = a.type(), tb = b.type();
  const bool ia = ta == VarType::Integer || ta == VarType::Long, ib = tb == VarType::Integer || tb == VarType::Long;
  if (ia && ib) {
    int64_t r = 0;
    const int done = FastOp<int64_t>(op, a.rawInt(), b.rawInt(), r, out);
    if (done != 1) return done == 2;
    // Integer op Integer stays Integer while it fits; then Long; then Double.
    const bool small = ta == VarType::Integer && tb == VarType::Integer;
    if (small && r >= -32768 && r <= 32767) out.setInteger(static_cast<int16_t>(r));
    else if (r >= INT32_MIN && r <= INT32_MAX) out.setLong(static_cast<int32_t>(r));
    else out.setDouble(static_cast<double>(r));
    return true;
  }
  if (!((ta == VarType::Double || ia) && (tb == VarType::Double || ib))) return false;
  const double x = ta == VarType::Double ? a.rawDouble() : static_cast<double>(a.rawInt());
  const double y = tb == VarType::Double ? b.rawDouble() : static_cast<double>(b.rawInt());
  double r = 0;
  const int done = FastOp<double>(op, x, y, r, out);
  if (done != 1) return done == 2;
  if (!std::isfinite(r)) return false; // Apply raises the overflow
  out.setDouble(r);
  return true;
}

Variant Negate(const Variant &a);
Variant Not(const Variant &a);
// Three-way comparison: -1, 0 or 1; isNull is set (and 0 returned) when either side is Null.
int Compare(const Variant &a, const Variant &b, bool textCompare, bool &isNull, bool hardA = false, bool hardB = false);
// Is: the same object (Nothing is the same as Nothing); error 424 for a non-object.
bool SameObject(const Variant &a, const Variant &b);

} // namespace oxscript::vbs
