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

// The operand as a number of the quick path (Integer, Long, Double); false for other types.
[[gnu::always_inline]] inline bool ToNum(const Variant &v, Num &n) {
  switch (v.type()) {
  case VarType::Integer:
  case VarType::Long: n.t = v.type(); n.i = v.rawInt(); return true;
  case VarType::Double: n.t = VarType::Double; n.d = v.rawDouble(); return true;
  default: return false;
  }
}

// x op y on the quick path with FastApply's rules, and / (always a Double); false (out
// untouched) for Boolean operands, other operators, overflow beyond Double, division by zero.
[[gnu::always_inline]] inline bool FastNum(Op op, const Num &x, const Num &y, Num &out) {
  if (x.t == VarType::Boolean || y.t == VarType::Boolean) return false;
  const bool ix = x.t != VarType::Double, iy = y.t != VarType::Double;
  auto truth = [&out](bool b) {
    out.t = VarType::Boolean;
    out.i = b ? -1 : 0;
    return true;
  };
  if (ix && iy && op != Op::Div) {
    int64_t r = 0;
    switch (op) {
    case Op::Add: r = x.i + y.i; break;
    case Op::Sub: r = x.i - y.i; break;
    case Op::Mul: r = x.i * y.i; break;
    case Op::Eq: return truth(x.i == y.i);
    case Op::Ne: return truth(x.i != y.i);
    case Op::Lt: return truth(x.i < y.i);
    case Op::Gt: return truth(x.i > y.i);
    case Op::Le: return truth(x.i <= y.i);
    case Op::Ge: return truth(x.i >= y.i);
    default: return false;
    }
    // Integer op Integer stays Integer while it fits; then Long; then Double.
    if (x.t == VarType::Integer && y.t == VarType::Integer && r >= -32768 && r <= 32767) {
      out.t = VarType::Integer;
      out.i = r;
    } else if (r >= INT32_MIN && r <= INT32_MAX) {
      out.t = VarType::Long;
      out.i = r;
    } else {
      out.t = VarType::Double;
      out.d = static_cast<double>(r);
    }
    return true;
  }
  const double a = ix ? static_cast<double>(x.i) : x.d, b = iy ? static_cast<double>(y.i) : y.d;
  double r = 0;
  switch (op) {
  case Op::Add: r = a + b; break;
  case Op::Sub: r = a - b; break;
  case Op::Mul: r = a * b; break;
  case Op::Div:
    if (b == 0.0) return false; // Apply raises error 6 or 11
    r = a / b;
    break;
  case Op::Eq: return truth(a == b);
  case Op::Ne: return truth(a != b);
  case Op::Lt: return truth(a < b);
  case Op::Gt: return truth(a > b);
  case Op::Le: return truth(a <= b);
  case Op::Ge: return truth(a >= b);
  default: return false;
  }
  if (!std::isfinite(r)) return false; // Apply raises the overflow
  out.t = VarType::Double;
  out.d = r;
  return true;
}

// Stores a number of the quick path.
inline void StoreNum(const Num &n, Variant &dest) {
  switch (n.t) {
  case VarType::Integer: dest.setInteger(static_cast<int16_t>(n.i)); break;
  case VarType::Long: dest.setLong(static_cast<int32_t>(n.i)); break;
  case VarType::Double: dest.setDouble(n.d); break;
  default: dest = Variant(n.i != 0); break;
  }
}

Variant Negate(const Variant &a);
Variant Not(const Variant &a);
// Three-way comparison: -1, 0 or 1; isNull is set (and 0 returned) when either side is Null.
int Compare(const Variant &a, const Variant &b, bool textCompare, bool &isNull, bool hardA = false, bool hardB = false);
// Is: the same object (Nothing is the same as Nothing); error 424 for a non-object.
bool SameObject(const Variant &a, const Variant &b);

} // namespace oxscript::vbs
