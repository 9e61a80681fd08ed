#pragma once
// VBScript's operators on Variants: result types, promotion on overflow (Integer -> Long ->
// Double), Null propagation and the comparison rules.

#include "VbsAst.h"

namespace oxscript::vbs {

// The binary operators except Is. hardA / hardB mark an operand written as a literal: in a
// comparison of a string holding a number with a literal number the string is read as a number
// (and a number compared with a literal string is compared as text), as VBScript does; otherwise
// a string is always greater than a number.
Variant Apply(Op op, const Variant &a, const Variant &b, bool hardA = false, bool hardB = false);
Variant Negate(const Variant &a);
Variant Not(const Variant &a);
// Three-way comparison: -1, 0 or 1; isNull is set (and 0 returned) when either side is Null.
int Compare(const Variant &a, const Variant &b, bool textCompare, bool &isNull, bool hardA = false, bool hardB = false);
// Is: the same object (Nothing is the same as Nothing); error 424 for a non-object.
bool SameObject(const Variant &a, const Variant &b);

} // namespace oxscript::vbs
