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

// The common case of Apply inline: + - * and the comparisons of Integer, Long and Double
// operands. Returns false (out untouched) for everything else, Apply's business.
[[gnu::always_inline]] inline bool FastApply(Op op, const Variant &a, const Variant &b, Variant &out) {
  const VarType ta = a.type(), tb = b.type();
  const bool ia = ta == VarType::Integer || ta == VarType::Long, ib = tb == VarType::Integer || tb == VarType::Long;
  if (ia && ib) {
    const int64_t x = a.rawInt(), y = b.rawInt();
    int64_t r;
    switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    case Op::Eq: out = Variant(x == y); return true;
    case Op::Ne: out = Variant(x != y); return true;
    case Op::Lt: out = Variant(x < y); return true;
    case Op::Gt: out = Variant(x > y); return true;
    case Op::Le: out = Variant(x <= y); return true;
    case Op::Ge: out = Variant(x >= y); return true;
    default: return false;
    }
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
  double r;
  switch (op) {
  case Op::Add: r = x + y; break;
  case Op::Sub: r = x - y; break;
  case Op::Mul: r = x * y; break;
  case Op::Eq: out = Variant(x == y); return true;
  case Op::Ne: out = Variant(x != y); return true;
  case Op::Lt: out = Variant(x < y); return true;
  case Op::Gt: out = Variant(x > y); return true;
  case Op::Le: out = Variant(x <= y); return true;
  case Op::Ge: out = Variant(x >= y); return true;
  default: return false;
  }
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
