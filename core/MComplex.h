#pragma once
// Complex numbers: a record of two Doubles and its arithmetic. The regression window and the
// optimiser pass real numbers (imaginary parts 0) through the complex matrices of MMatrix.h.

#include "SysUtils.h"

#include <string>

struct TMComplex {
  double Re = 0.0;
  double Im = 0.0;
};

// Raised by ComplexDiv for a zero divisor.
class EComplexZeroDivide : public vcl::Exception {
public:
  using vcl::Exception::Exception;
};

TMComplex MakeComplex(double re, double im);
TMComplex ComplexZero();
// True when both parts are exactly 0.
bool ComplexIsZero(TMComplex z);
TMComplex ComplexAdd(TMComplex a, TMComplex b);
TMComplex ComplexSub(TMComplex a, TMComplex b);
TMComplex ComplexMul(TMComplex a, TMComplex b);
// a / b by the textbook formula over d = |b|^2. Raises EComplexZeroDivide with the text
// "Evaluting Can't Complete Because Descriminant of <b> Equal Zero" when d = 0.
TMComplex ComplexDiv(TMComplex a, TMComplex b);
// The modulus sqrt(re^2 + im^2), computed without intermediate overflow.
double ComplexAbs(TMComplex z);
// "3-2i", "2.5i", "4", "0": the real part when it is not 0, "+" when both parts are non-zero and
// im > 0, the imaginary part followed by "i" when it is not 0. Numbers as vcl::FloatToStr writes
// them (15 significant digits, the process-wide decimal separator).
std::string ComplexToStr(TMComplex z);
