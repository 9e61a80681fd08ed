#pragma once
// The model text of a model that a window hands to the table: the lines that every kind of model
// carries (its variables, their bounds and names, its direction and coding) written in this one
// place, with the kind's own lines between them, so that no window can leave out what the reader
// of the column needs to evaluate the very model the window holds.
//
// The lines, in order:
//   typeLine (the caller's "Type = ..." line);
//   "nvars = " n;
//   "coded = 1" or "coded = 3" for a model coded by its bounds or standardised (a natural model
//     writes none: it is the reader's default);
//   "minmax = -1" (minimise) or "minmax = 1" (maximise: the expected improvement of the "_ei"
//     kinds depends on it);
//   "mixture = " the total and "mixvars = " the components joined by ";", for a mixture model;
//   kindLines, in their order (data ranges, smoothing or surrogate parameters);
//   per variable i = 1..n: "lvar"i"=", "var"i"=", "uvar"i"=", "varname"i"=", then "meanvar"i"="
//     and "stdevvar"i"=" for a standardised model and "dvar"i"=" its levels joined by ";" for a
//     discrete variable.
// Numbers are written as ModelNumberText writes them. A model coded in mixture pseudo-components
// is written in the natural coding of its parse (no "coded" line): its reader would convert it
// again.

#include "olib.h"

#include <string>
#include <vector>

namespace ox {

// The text of a number in a handed-on model: the shortest general-format text that reads back as
// the very same double (FloatToStrExact), so that the column's model is the window's to the last
// digit.
std::string ModelNumberText(double x);

std::vector<std::string> ModelTextLines(const std::string &typeLine, const Tinput_structure &model,
                                        const std::vector<std::string> &kindLines);

} // namespace ox
