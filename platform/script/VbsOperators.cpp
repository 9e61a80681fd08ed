/*
 * Computes the result of VBScript's unary and binary operators on Variant values. Apply is the
 * entry for binary operators: it unwraps both operands, settles the string and Null cases that
 * differ by operator, then hands + - * to Arith, comparisons to Compare, and logical operators
 * other than a Boolean pair to Logical. Arith ranks the operand types to pick the result type, and
 * IntegralResult widens integers that outgrow it. Null is returned as a value, while bad types,
 * overflow and division by zero go to ThrowError with a script error number. No state is kept
 * between calls.
 */
#include "VbsOperators.h"

#include "DispatchTarget.h"

#include <cmath>
#include <limits>

namespace oxscript::vbs {

namespace {

// Ranks of the numeric types for + - *: the result takes the wider operand's type.
enum Rank { kByte = 1, kInteger = 2, kLong = 3, kSingle = 4, kDouble = 5, kCurrency = 6, kDate = 7 };

// Empty and Boolean count as Integer and a String as Double. Null, objects and arrays have no rank
// and raise error 13, so callers must deal with Null first.
int RankOf(VarType t) {
  switch (t) {
  case VarType::Byte: return kByte;
  case VarType::Empty: case VarType::Boolean: case VarType::Integer: return kInteger;
  case VarType::Long: return kLong;
  case VarType::Single: return kSingle;
  case VarType::Double: case VarType::String: return kDouble;
  case VarType::Currency: return kCurrency;
  case VarType::Date: return kDate;
  default: ThrowError(13);
  }
}

// x joined with y; error 7 beyond the longest string a script may make.
Variant Concat(const QString &x, const QString &y) {
  // Both limits are checked before the result is allocated, so an oversized join fails without
  // building the string.
  CheckStringLength(x.size() + y.size());
  ReserveScriptMemory(static_cast<size_t>(x.size() + y.size()) * sizeof(QChar));
  if (static_cast<size_t>(x.size() + y.size()) < kWorkPiece) return Variant(x + y);
  // A long text is copied in pieces (ForPieces).
  QString out(x.size() + y.size(), Qt::Uninitialized);
  QChar *to = out.data();
  // Each piece is the half-open range from a to b and writes to the same offsets in the target, so
  // pieces never overlap. The lambda holds `to` by reference, so this copy must be finished before
  // `to` moves on to the second text.
  ForPieces(static_cast<size_t>(x.size()), [&](size_t a, size_t b) { std::copy(x.constData() + a, x.constData() + b, to + a); });
  to += x.size();
  ForPieces(static_cast<size_t>(y.size()), [&](size_t a, size_t b) { std::copy(y.constData() + a, y.constData() + b, to + a); });
  return Variant(std::move(out));
}

// Turns an infinite or NaN result into error 6, so arithmetic that ends here never hands such a
// value to the script.
Variant CheckedDouble(double v) {
  if (!std::isfinite(v)) ThrowError(6);
  return Variant(v);
}

// An integral result in the narrowest type from `rank` up that holds it.
Variant IntegralResult(int64_t v, int rank) {
  // Byte 200 + Byte 100 gives 300, which fails this test and becomes an Integer; Byte 5 - Byte 10
  // gives Integer -5. Integer 32767 + 1 becomes a Long, and a value beyond 32 bits becomes a
  // Double instead of an error. A rank of kLong stays Long even for small values.
  if (rank == kByte && v >= 0 && v <= 255) return Variant::Byte(static_cast<int>(v));
  if (rank <= kInteger && v >= -32768 && v <= 32767) return Variant::Integer(static_cast<int>(v));
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) return Variant::Long(static_cast<int>(v));
  return Variant(static_cast<double>(v));
}

// Expects unwrapped operands and only Add, Sub or Mul, since any op that is not Add or Sub is
// multiplied. The order of the tests matters: each one relies on the types that those above it
// have already taken out.
Variant Arith(Op op, const Variant &a, const Variant &b) {
  const VarType ta = a.type(), tb = b.type();
  // Fast paths of the optimisation loops.
  if (ta == VarType::Double && tb == VarType::Double) {
    double x = a.rawDouble(), y = b.rawDouble();
    return CheckedDouble(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
  }
  if ((ta == VarType::Integer || ta == VarType::Long) && (tb == VarType::Integer || tb == VarType::Long)) {
    // Operands of at most 32 bits are combined in 64 bits, where even their product cannot
    // overflow.
    int64_t x = a.rawInt(), y = b.rawInt();
    int64_t r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    return IntegralResult(r, std::max(RankOf(ta), RankOf(tb)));
  }
  // Must come before RankOf, which would raise error 13 for Null.
  if (ta == VarType::Null || tb == VarType::Null) return Variant::Null();
  if (op == Op::Add) {
    // Only + joins texts, so "12" + "3" is "123". Apply has already converted a string that meets
    // a number.
    if (ta == VarType::String && (tb == VarType::String || tb == VarType::Empty)) return Concat(a.rawString(), b.rawString());
    if (tb == VarType::String && ta == VarType::Empty) return b;
  }
  int ra = RankOf(ta), rb = RankOf(tb);
  if (ta == VarType::Empty && tb == VarType::Empty) return Variant::Integer(0);
  const double x = a.toDouble(), y = b.toDouble();
  if (ra == kDate || rb == kDate) {
    // A product with a Date is a plain Double, and the difference of two Dates is a Double count
    // of days. Other sums and differences stay Dates.
    if (op == Op::Mul) return CheckedDouble(x * y);
    if (op == Op::Sub && ra == kDate && rb == kDate) return CheckedDouble(x - y);
    double r = op == Op::Add ? x + y : x - y;
    // The lower limit is included and the upper one is not: 2958465.5 passes, 2958466 raises error
    // 6.
    if (r < -657434.0 || r >= 2958466.0) ThrowError(6);
    return Variant::Date(r);
  }
  if (ra == kCurrency || rb == kCurrency) {
    // Currency ranks above Double in + and - (the other operand is made Currency and the sum is
    // exact), but between Single and Double in *.
    if (op == Op::Mul) return (ra == kDouble || rb == kDouble) ? CheckedDouble(x * y) : Variant::Currency(x * y);
    // Works on the scaled integers that Currency stores, so no precision is lost to a Double in
    // the addition itself. The other operand is first brought to the same scale.
    const int64_t cx = ta == VarType::Currency ? a.rawInt() : Variant::Currency(x).rawInt();
    const int64_t cy = tb == VarType::Currency ? b.rawInt() : Variant::Currency(y).rawInt();
    int64_t r = 0;
    // The builtins return true when the result does not fit in 64 bits.
    if (op == Op::Add ? __builtin_add_overflow(cx, cy, &r) : __builtin_sub_overflow(cx, cy, &r)) ThrowError(6);
    return Variant::CurrencyScaled(r);
  }
  const int rank = std::max(ra, rb);
  if (rank <= kLong) {
    // Ranks up to kLong hold whole numbers that a Double represents exactly, so the cast back
    // loses nothing. Empty + Byte 5 has rank kInteger and gives Integer 5.
    int64_t ix = static_cast<int64_t>(x), iy = static_cast<int64_t>(y);
    return IntegralResult(op == Op::Add ? ix + iy : op == Op::Sub ? ix - iy : ix * iy, rank);
  }
  double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
  // Single with Long gives Double, because a Single cannot hold every Long exactly. A result too
  // large for Single also widens: 3e38 + 3e38 is returned as the Double 6e38.
  if (rank == kSingle && ra != kLong && rb != kLong && std::fabs(r) <= 3.4028234663852886e38) return Variant::Single(r);
  return CheckedDouble(r);
}

// Operand of \, Mod and the logical operators: an integer with banker's rounding.
int64_t IntOperand(const Variant &v) {
  if (v.isIntegral()) return v.rawInt();
  if (v.isEmpty()) return 0;
  return v.toLong();
}

// Types whose logical and integer-division results can stay Integer; with any other operand the
// result starts at Long.
bool SmallIntegral(VarType t) {
  return t == VarType::Empty || t == VarType::Boolean || t == VarType::Byte || t == VarType::Integer;
}

// Strings in logical operations: "True"/"False" count as Booleans, other texts as numbers.
Variant LogicalOperand(const Variant &v) {
  if (v.isString()) {
    if (v.rawString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return Variant(true);
    if (v.rawString().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return Variant(false);
    // The number becomes a Long, which also sets the result type: "5" And 3 is Long 1.
    return Variant::Long(v.toLong());
  }
  // Both operands pass through here before Null is looked at, so an object combined with Null
  // raises error 13.
  if (v.isObject() || v.isArray()) ThrowError(13);
  return v;
}

Variant Logical(Op op, const Variant &ain, const Variant &bin) {
  const Variant a = LogicalOperand(ain), b = LogicalOperand(bin);
  const bool na = a.isNull(), nb = b.isNull();
  if (na || nb) {
    // Three-valued logic: a known operand may decide the result on its own.
    const Variant &known = na ? b : a;
    if (na && nb) return Variant::Null();
    int64_t k = IntOperand(known);
    switch (op) {
    // Zero clears every bit whatever the other side is, so 0 And Null is 0. The result is False
    // for a Boolean and Integer 0 for other types, even a Long.
    case Op::And: return k == 0 ? (known.type() == VarType::Boolean ? Variant(false) : IntegralResult(0, kInteger)) : Variant::Null();
    // -1 has all bits set, so the unknown side cannot change it; the operand is returned with its
    // own type.
    case Op::Or: return k == -1 ? known : Variant::Null();
    case Op::Imp:
      // Null Imp -1 and 0 Imp Null are True whatever the Null stands for. The result is Boolean
      // even when the known operand is a number.
      if (na) return k == -1 ? Variant(true) : Variant::Null();
      return k == 0 ? Variant(true) : Variant::Null();
    default: return Variant::Null();
    }
  }
  int64_t x = IntOperand(a), y = IntOperand(b);
  int64_t r = 0;
  switch (op) {
  case Op::And: r = x & y; break;
  case Op::Or: r = x | y; break;
  case Op::Xor: r = x ^ y; break;
  case Op::Eqv: r = ~(x ^ y); break;
  case Op::Imp: r = (~x) | y; break;
  default: break;
  }
  // Apply answers two actual Booleans itself, so a pair gets here only when at least one came from
  // the text "True" or "False".
  if (a.type() == VarType::Boolean && b.type() == VarType::Boolean) return Variant(r != 0);
  // Eqv and Imp set the bits above the low eight, so they are masked off: 5 Eqv 5 is -1 in 64 bits
  // and 255 as a Byte.
  if (a.type() == VarType::Byte && b.type() == VarType::Byte) return Variant::Byte(static_cast<int>(r & 0xFF));
  if (SmallIntegral(a.type()) && SmallIntegral(b.type())) return Variant::Integer(static_cast<int16_t>(r));
  return Variant::Long(static_cast<int32_t>(r));
}

} // namespace

Variant Negate(const Variant &in) {
  const Variant &a = in.deref();
  switch (a.type()) {
  case VarType::Null: return a;
  case VarType::Empty: return Variant::Integer(0);
  // Passing through IntegralResult lets the lowest Integer be negated: -32768 becomes Long 32768.
  case VarType::Boolean: case VarType::Integer: return IntegralResult(-a.rawInt(), kInteger);
  // Ranked as Integer because a Byte has no sign: 5 becomes Integer -5.
  case VarType::Byte: return IntegralResult(-a.rawInt(), kInteger);
  case VarType::Long: return IntegralResult(-a.rawInt(), kLong);
  case VarType::Single: return Variant::Single(-a.rawDouble());
  case VarType::Double: return Variant(-a.rawDouble());
  case VarType::Currency: return Variant::CurrencyScaled(NegatedCurrency(a.rawInt()));
  case VarType::Date: return Variant::Date(-a.rawDouble());
  case VarType::String: return Variant(-a.toDouble());
  default: ThrowError(13);
  }
}

// Inverts bits within the operand's own width, so Not of Byte 5 is Byte 250, while a Boolean is
// inverted as a truth value. Strings are first converted by LogicalOperand, so Not "True" is
// False.
Variant Not(const Variant &in) {
  const Variant a = LogicalOperand(in.deref());
  switch (a.type()) {
  case VarType::Null: return a;
  case VarType::Boolean: return Variant(a.rawInt() == 0);
  case VarType::Empty: return Variant::Integer(-1);
  case VarType::Byte: return Variant::Byte(static_cast<int>(~a.rawInt() & 0xFF));
  case VarType::Integer: return Variant::Integer(static_cast<int16_t>(~a.rawInt()));
  default: return Variant::Long(~a.toLong());
  }
}

// Returns -1, 0 or 1. When isNull comes back true the 0 means nothing, so callers must test isNull
// first. hardA and hardB mark operands that are literals and matter only when a string meets a
// number.
int Compare(const Variant &ain, const Variant &bin, bool textCompare, bool &isNull, bool hardA, bool hardB) {
  const Variant &a = ain.deref(), &b = bin.deref();
  isNull = false;
  const VarType ta = a.type(), tb = b.type();
  if (ta == VarType::Double && tb == VarType::Double) {
    double x = a.rawDouble(), y = b.rawDouble();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (ta == VarType::Null || tb == VarType::Null) {
    isNull = true;
    return 0;
  }
  if (ta == VarType::Object || tb == VarType::Object || ta == VarType::Array || tb == VarType::Array) ThrowError(13);
  const bool sa = ta == VarType::String, sb = tb == VarType::String;
  auto textCmp = [&](const QString &x, const QString &y) {
    int c = x.compare(y, textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  if (sa && sb) return textCmp(a.rawString(), b.rawString());
  if (sa && tb == VarType::Empty) return textCmp(a.rawString(), QString());
  if (sb && ta == VarType::Empty) return textCmp(QString(), b.rawString());
  if (sa || sb) {
    // A string against a number.
    // Against a literal number a string that holds a number compares as that number.
    double num;
    // "10" against the literal 9 compares as 10 > 9, while as text "10" would sort before "9".
    if (sa && hardB && Variant::ParseNumber(a.rawString(), num)) {
      double y = b.toDouble();
      return num < y ? -1 : num > y ? 1 : 0;
    }
    if (sb && hardA && Variant::ParseNumber(b.rawString(), num)) {
      double x = a.toDouble();
      return x < num ? -1 : x > num ? 1 : 0;
    }
    // A literal string makes the comparison textual, with the number turned into its text.
    if (sa && hardA) return textCmp(a.rawString(), b.toString());
    if (sb && hardB) return textCmp(a.toString(), b.rawString());
    // With no literal involved the string ranks above the number whatever it contains, so "5" and
    // 5 are not equal.
    return sa ? 1 : -1;
  }
  if (ta == VarType::Currency && tb == VarType::Currency) return a.rawInt() < b.rawInt() ? -1 : a.rawInt() > b.rawInt() ? 1 : 0;
  if (a.isIntegral() && b.isIntegral()) return a.rawInt() < b.rawInt() ? -1 : a.rawInt() > b.rawInt() ? 1 : 0;
  double x = a.toDouble(), y = b.toDouble();
  return x < y ? -1 : x > y ? 1 : 0;
}

// Compares identity, not content: both operands must point to the same object. Anything that is
// not an object raises error 424.
bool SameObject(const Variant &ain, const Variant &bin) {
  const Variant &a = ain.deref(), &b = bin.deref();
  if (!a.isObject() || !b.isObject()) ThrowError(424);
  return a.object().get() == b.object().get();
}

Variant Apply(Op op, const Variant &ain, const Variant &bin, bool hardA, bool hardB) {
  const Variant &a = ain.deref(), &b = bin.deref();
  switch (op) {
  case Op::Add: case Op::Sub: case Op::Mul:
    if ((a.isString() || b.isString()) && op != Op::Add) {
      // Null is tested before the conversion, so text that is no number times Null is Null and not
      // a conversion error.
      if (a.isNull() || b.isNull()) return Variant::Null();
      return Arith(op, Variant(a.toDouble()), Variant(b.toDouble()));
    }
    // "5" + 1 is the Double 6, whereas "5" + "1" reaches Arith as two strings and gives "51".
    if (a.isString() && b.isNumeric()) return Arith(op, Variant(a.toDouble()), b);
    if (b.isString() && a.isNumeric()) return Arith(op, a, Variant(b.toDouble()));
    return Arith(op, a, b);
  case Op::Div: {
    if (a.isNull() || b.isNull()) return Variant::Null();
    double y = b.toDouble(), x = a.toDouble();
    // 0 / 0 raises error 6, any other number divided by zero error 11.
    if (y == 0.0) ThrowError(x == 0.0 ? 6 : 11);
    return CheckedDouble(x / y);
  }
  case Op::IntDiv: case Op::Mod: {
    if (a.isNull() || b.isNull()) return Variant::Null();
    int64_t x = IntOperand(a.isString() ? Variant(a.toDouble()) : a);
    int64_t y = IntOperand(b.isString() ? Variant(b.toDouble()) : b);
    if (y == 0) ThrowError(11);
    int64_t r = op == Op::IntDiv ? x / y : x % y;
    const bool small = SmallIntegral(a.type()) && SmallIntegral(b.type());
    if (a.type() == VarType::Byte && b.type() == VarType::Byte) return Variant::Byte(static_cast<int>(r));
    return IntegralResult(r, small ? kInteger : kLong);
  }
  case Op::Pow: {
    if (a.isNull() || b.isNull()) return Variant::Null();
    double x = a.toDouble(), y = b.toDouble();
    // Tested ahead of pow, whose infinite result would otherwise be reported as overflow, error 6.
    if (x == 0.0 && y < 0.0) ThrowError(5);
    double r = std::pow(x, y);
    // A negative base with a fractional exponent, such as -8 ^ 0.5, gives NaN and so error 5.
    if (std::isnan(r)) ThrowError(5);
    return CheckedDouble(r);
  }
  case Op::Concat: {
    // A single Null joins as empty text; only two Nulls give Null.
    if (a.isNull() && b.isNull()) return Variant::Null();
    return Concat(a.isNull() ? QString() : a.toString(), b.isNull() ? QString() : b.toString());
  }
  case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
    bool isNull;
    // Operators compare text case-sensitively, so "a" = "A" is False.
    int c = Compare(a, b, false, isNull, hardA, hardB);
    if (isNull) return Variant::Null();
    switch (op) {
    case Op::Eq: return Variant(c == 0);
    case Op::Ne: return Variant(c != 0);
    case Op::Lt: return Variant(c < 0);
    case Op::Gt: return Variant(c > 0);
    case Op::Le: return Variant(c <= 0);
    default: return Variant(c >= 0);
    }
  }
  case Op::Is: return Variant(SameObject(a, b));
  case Op::And: case Op::Or: case Op::Xor: case Op::Eqv: case Op::Imp:
    // Both operands are already evaluated here, so && and || skip no script code.
    if (a.type() == VarType::Boolean && b.type() == VarType::Boolean) {
      bool x = a.rawInt() != 0, y = b.rawInt() != 0;
      switch (op) {
      case Op::And: return Variant(x && y);
      case Op::Or: return Variant(x || y);
      case Op::Xor: return Variant(x != y);
      case Op::Eqv: return Variant(x == y);
      default: return Variant(!x || y);
      }
    }
    return Logical(op, a, b);
  default:
    ThrowError(5);
  }
}

} // namespace oxscript::vbs
