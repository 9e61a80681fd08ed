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

// The text of the next cell (RandomCellText, or a whole count); raises EMathError when a generator fails.
using TCellGenerator = std::function<std::string()>;

// The item names in the dialog's order.
const std::vector<std::string> &RandomItemNames();

// Asks and checks the parameters of item; on success sets next and returns an empty text,
// otherwise returns the message of the first failed check. source feeds the generator.
std::string PrepareRandomGenerator(int item, const TAskValue &ask, const TUniformSource &source, TCellGenerator &next);

// A drawn number as the dialog writes it into its cell: FloatToStr's general form with 15
// significant digits ("1.23456", "3", "1.5E-5"), so that the cell reads back as the number drawn
// to within 1e-15 of it. Four fixed decimals would write most of a Beta(0.1, 3) sample as
// "0.0000" and give a Normal(0, 0.0001) sample a handful of distinct values.
std::string RandomCellText(double v);
