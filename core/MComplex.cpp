#include "MComplex.h"

#include <cmath>

TMComplex MakeComplex(double re, double im) { return TMComplex{re, im}; }

TMComplex ComplexZero() { return TMComplex{0.0, 0.0}; }

bool ComplexIsZero(TMComplex z) { return z.Re == 0.0 && z.Im == 0.0; }

TMComplex ComplexAdd(TMComplex a, TMComplex b) { return TMComplex{a.Re + b.Re, a.Im + b.Im}; }

TMComplex ComplexSub(TMComplex a, TMComplex b) { return TMComplex{a.Re - b.Re, a.Im - b.Im}; }

TMComplex ComplexMul(TMComplex a, TMComplex b) {
  return TMComplex{a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + b.Re * a.Im};
}

TMComplex ComplexDiv(TMComplex a, TMComplex b) {
  const double d = b.Re * b.Re + b.Im * b.Im;
  if (d == 0.0)
    throw EComplexZeroDivide(vcl::Format("Evaluting Can't Complete Because Descriminant of %s Equal Zero",
                                         ComplexToStr(b)));
  return TMComplex{(b.Re * a.Re + b.Im * a.Im) / d, (a.Im * b.Re - a.Re * b.Im) / d};
}

double ComplexAbs(TMComplex z) { return std::hypot(z.Re, z.Im); }

std::string ComplexToStr(TMComplex z) {
  if (ComplexIsZero(z)) return "0";
  std::string s;
  if (z.Re != 0.0) s = vcl::FloatToStr(z.Re);
  if (z.Im > 0.0 && z.Re != 0.0) s += "+";
  if (z.Im != 0.0) s += vcl::FloatToStr(z.Im) + "i";
  return s;
}
