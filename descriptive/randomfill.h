#pragma once
// The generators of the random-number dialog without the dialog: the parameters of each of its
// ten distributions asked through a question routine and checked, and a routine that gives the
// text of the next cell. Every check runs before anything is drawn or written.
//
// Items: 0 normal (exact, mean + sd times a standard normal variate), 1 chi-square, 2 Weibull (by
// inversion), 3 beta, 4 Student t, 5 generalised inverse Gaussian ("Обратно нормално"), 6 Poisson,
// 7 binomial, 8 negative binomial, 9 uniform. Uniform numbers come from UniformSource.

#include "RandomVariates.h"

#include <functional>
#include <string>

// Asks one value: caption, prompt and default text; returns the text (the default when the
// question was cancelled).
using TAskValue = std::function<std::string(const std::string &caption, const std::string &prompt, const std::string &def)>;

// The text of the next cell; raises EMathError when a generator fails.
using TCellGenerator = std::function<std::string()>;

// The item names in the dialog's order.
const std::vector<std::string> &RandomItemNames();

// Asks and checks the parameters of item; on success sets next and returns an empty text,
// otherwise returns the message of the first failed check. source feeds the generator.
std::string PrepareRandomGenerator(int item, const TAskValue &ask, const TUniformSource &source, TCellGenerator &next);

// A number as the dialog writes it: rounded to four significant digits, fixed with four decimals
// ("1.2350", "0.0123", "3.0000"); more than four digits before the decimal point give the
// exponent form with four significant digits.
std::string FixedCellText(double v);
