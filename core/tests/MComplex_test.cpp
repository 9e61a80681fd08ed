#include "MComplex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ToStrCase {
  TMComplex z;
  const char *text;
};

// Expected texts: the documented format of complex numbers (real part, sign, imaginary part, "i").
TEST(ComplexToStr, WritesOnlyTheNonZeroParts) {
  vcl::SetDecimalSeparator('.');
  const ToStrCase cases[] = {
      {{0.0, 0.0}, "0"}, {{3.0, -2.0}, "3-2i"}, {{0.0, 2.5}, "2.5i"}, {{-1.0, 0.0}, "-1"},
      {{1.5, 2.0}, "1.5+2i"}, {{0.0, -1.0}, "-1i"}, {{4.0, 0.0}, "4"},
  };
  for (const auto &c : cases) EXPECT_EQ(ComplexToStr(c.z), c.text) << c.text;
}

// Expected values worked by hand: (1+2i)(3+4i) = -5+10i, (1+2i)/(3+4i) = (11+2i)/25, |3+4i| = 5.
// Tolerance 1 ulp-scale relative (1e-15).
TEST(ComplexArithmetic, MatchesHandResults) {
  const TMComplex a = MakeComplex(1, 2), b = MakeComplex(3, 4);
  const TMComplex p = ComplexMul(a, b);
  EXPECT_DOUBLE_EQ(p.Re, -5.0);
  EXPECT_DOUBLE_EQ(p.Im, 10.0);
  const TMComplex q = ComplexDiv(a, b);
  EXPECT_NEAR(q.Re, 11.0 / 25.0, 1e-15);
  EXPECT_NEAR(q.Im, 2.0 / 25.0, 1e-15);
  const TMComplex back = ComplexMul(q, b);
  EXPECT_NEAR(back.Re, 1.0, 1e-15);
  EXPECT_NEAR(back.Im, 2.0, 1e-15);
  EXPECT_DOUBLE_EQ(ComplexAbs(b), 5.0);
  EXPECT_DOUBLE_EQ(ComplexAbs(MakeComplex(3e200, 4e200)), 5e200);  // no overflow in the squares
  EXPECT_DOUBLE_EQ(ComplexSub(a, b).Re, -2.0);
  EXPECT_DOUBLE_EQ(ComplexAdd(a, b).Im, 6.0);
  EXPECT_TRUE(ComplexIsZero(ComplexZero()));
  EXPECT_FALSE(ComplexIsZero(MakeComplex(0, -1e-300)));
}

TEST(ComplexArithmetic, DivisionByZeroRaisesWithTheDivisorInTheText) {
  try {
    ComplexDiv(MakeComplex(1, 1), ComplexZero());
    FAIL() << "no exception";
  } catch (const EComplexZeroDivide &e) {
    EXPECT_EQ(e.Message(), "Evaluting Can't Complete Because Descriminant of 0 Equal Zero");
  }
}

} // namespace
