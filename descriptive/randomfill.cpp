/*
 * Turns an item number and the user's answers into a routine that yields the text of one cell per
 * call. PrepareRandomGenerator gets the answers through the question routine, checks them and
 * stores in next a lambda with its own copies of the parameters and of the uniform source, so it
 * stays usable after the function returns. No number is drawn before next is called. When a check
 * fails, next keeps what it held before.
 */
#include "randomfill.h"

#include "SysUtils.h"
#include "fieldtext.h"
#include "oxmat.h"

#include <cmath>

const std::vector<std::string> &RandomItemNames() {
  static const std::vector<std::string> names = {"Нормално (Гаусово)", "Xи-квадрат", "Вейбул", "Бета", "t",
                                                 "Обратно нормално", "Поасон", "Биномно", "Отрицателно биномно",
                                                 "Равномерно"};
  return names;
}

std::string RandomCellText(double v) { return FieldNumberText(v); }

namespace {

const char *kMustBePositive = "Стойността трябва да е > 0! Опитайте отново!";
const char *kBadParameters = "Тези стойности на параметрите са извън обхвата на генератора! Опитайте отново!";

// Degrees of freedom and trial counts: the number rounded to the nearest whole number, halves to
// even; 0 for a value that is missing or beyond the 32-bit range.
int Whole(double v) {
  // The range is tested before the cast, since converting a double that an int cannot hold is
  // undefined in C++.
  if (IsMissing(v) || std::fabs(v) > 2147483647.0) return 0;
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. An answer of 0.4 gives 0, which the
  // callers refuse with their tests for less than 1.
  return static_cast<int>(std::nearbyint(v));
}

} // namespace

std::string PrepareRandomGenerator(int item, const TAskValue &ask, const TUniformSource &source, TCellGenerator &next) {
  // The default is a text too, so it goes through the same conversion as a typed answer.
  auto value = [&](const char *caption, const char *prompt, const char *def) {
    return static_cast<double>(StrToFloatAny(ask(caption, prompt, def)));
  };
  auto fixed = [](long double v) { return RandomCellText(static_cast<double>(v)); };
  switch (item) {
  case 0: {  // normal
    const double mean = value("Средно", "Въведете стойност за средното", "0");
    // Both questions are asked before either answer is checked, so a bad mean is reported only
    // after this one.
    const double sd = value("Стандартно отклонение", "Въведете стойност за стандартното отклонение", "1");
    if (IsMissing(mean)) return "Некоректно въведено средно. Опитайте отново.";
    if (!(sd > 0) || IsMissing(sd)) return kMustBePositive;
    next = [=] { return fixed(mean + sd * NormalDeviate(source)); };
    return {};
  }
  case 1:
  case 4: {  // chi-square, t
    // The two distributions share the question and the check; the item decides only which deviate
    // next draws.
    const int df = Whole(value("Степени на свобода", "Въведете брой степени на свобода (>0):", "1"));
    if (df < 1) return "Въведената стойност трябва да е > 0! Опитайте отново!";
    if (item == 1) next = [=] { return fixed(ChiSquareDeviate(df, source)); };
    else next = [=] { return fixed(StudentTDeviate(df, source)); };
    return {};
  }
  case 2: {  // Weibull, by inversion
    const double shape = value("Вейбул alpha", "Въвдете стойност за параметъра alpha (форма):", "1");
    // The shape is checked before the scale is asked, so a bad shape ends the questions at once.
    if (!(shape > 0) || IsMissing(shape)) return "Alpha трябва да е > 0! Опитайте отново!";
    const double scale = value("Вейбул beta", "Въвдете стойност за параметъра beta (мащаб):", "1");
    if (!(scale > 0) || IsMissing(scale)) return "Beta трябва да е > 0! Опитайте отново!";
    next = [=] { return fixed(WeibullDeviate(source, shape, scale)); };
    return {};
  }
  case 3: {  // beta
    const double a = value(" Alpha", "Въведете стойност за Alpha (форма): ", "1");
    const double b = value(" Beta", "Въведете стойност за Beta (форма):", "1");
    if (!(a > 0) || IsMissing(a)) return "Alpha трябва да е > 0! Опитайте отново!";
    if (!(b > 0) || IsMissing(b)) return "Beta трябва да е > 0! Опитайте отново!";
    next = [=] { return fixed(BetaDeviate(source, a, b)); };
    return {};
  }
  case 5: {  // generalised inverse Gaussian
    const double h = value("Обратно Нормално h", "Въведете стойност за h:", "1");
    const double b = value("Обратно Нормално b", "Въведете стойност за b:", "1");
    if (!(h >= 0) || !(b > 0) || IsMissing(h) || IsMissing(b)) return "Стойността трябва да е => 0! Опитайте отново!";
    // The sign tests come first, so this joint test of the pair sees only h >= 0 and b > 0.
    if (!InverseGaussianParametersValid(h, b)) return kBadParameters;
    next = [=] { return fixed(InverseGaussianDeviate(source, h, b)); };
    return {};
  }
  case 6: {  // Poisson
    const double mu = value("Поасон Мю", "Въведете стойност за Мю:", "0.1");
    if (!(mu >= 0) || IsMissing(mu)) return "Стойността трябва да е => 0! Опитайте отново!";
    next = [=] { return fixed(static_cast<long double>(PoissonDeviate(mu, source))); };
    return {};
  }
  case 7: {  // binomial
    const int n = Whole(value("Биномно - брой опити n", "Въведете стойност за n (>0):", "1"));
    double p = value("Биномно - вероятност p", "Въведете стойност за p :", "0.1");
    if (n < 1) return "Броя опити трябва да е > 0! Опитайте отново!";
    // An answer of 1.5 is taken as 1 and not refused, whereas a negative one is refused below.
    if (p > 1) p = 1;
    if (!(p >= 0) || IsMissing(p)) return "Вероятността p трябва да е => 0! Опитайте отново!";
    next = [=] { return vcl::IntToStr(BinomialDeviate(n, source, p)); };
    return {};
  }
  case 8: {  // negative binomial
    const double sk = value("Отрицателно биномно - брой неуспешни", "Въведете sk (>0):", "1");
    double p = value("Отрицателно биномно - вероятност на Бернули за успех", "Въведете p :", "0.1");
    if (!(sk > 0) || IsMissing(sk)) return "Броя неуспешни трябва да е > 0! Опитайте отново!";
    // Unlike in the binomial case, an answer of 1.5 still ends in a refusal: cut to 1, it meets
    // the p == 1 test below.
    if (p > 1) p = 1;
    if (!(p >= 0) || IsMissing(p)) return "Вероятността на Бернули за успех => 0! Опитайте отново!";
    // Success never happens: no success comes before any failure.
    if (p == 0) {
      // A constant text: neither sk nor the uniform source is used, and the parameter test below
      // is bypassed.
      next = [] { return std::string("0"); };
      return {};
    }
    // Success always happens: the sk-th failure never comes.
    if (p == 1) return "Вероятността на Бернули за успех трябва да е < 1! Опитайте отново!";
    // Both ends were dealt with above, so p lies strictly between 0 and 1 here.
    if (!NegativeBinomialParametersValid(sk, p)) return kBadParameters;
    next = [=] { return vcl::IntToStr(NegativeBinomialDeviate(source, sk, p)); };
    return {};
  }
  case 9: {  // uniform
    const double low = value("Равномерно разпределение", "Въведете долна граница :", "-1");
    if (IsMissing(low)) return "Некоректно въведена долна граница. Опитайте отново.";
    const double high = value("Равномерно разпределение", "Въведете горна граница :", "1");
    if (IsMissing(high)) return "Некоректно въведена горна граница. Опитайте отново.";
    if (!(low < high)) return "Долната граница трябва да е по-малка от горната. Опитайте отново!";
    // Maps [0, 1) onto the interval: with limits -1 and 1 a uniform number of 0.25 gives -0.5.
    // Equal limits were refused above, so the width is positive.
    next = [=] { return fixed(low + (high - low) * source()); };
    return {};
  }
  default:
    // Also the answer to item -1, which QButtonGroup reports when no button is checked.
    return "Не е избрано разпределение!";
  }
}
