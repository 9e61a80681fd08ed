#pragma once
// What the regression window writes and reads as model texts: template files "*.model.txt",
// selection-result files, and the lines of the hand-off that makes a fitted model a model column
// of the data window. Texts are UTF-8 lines here; files are code page 1251 with CR LF (a file that
// starts with a UTF-8 byte-order mark is read as UTF-8).
//
// Coefficients are written whole (HandedCoefficientText): the text the window lists where it reads
// back as the very coefficient, else the shortest text that does (FloatToStrExact, up to 17
// significant digits), so that a model written or handed on predicts what the fit predicts. The hand-off writes
// the other numbers (bounds, means, deviations, the residual variance) as the data window shows
// numbers, FloatToStr's 15 significant digits, with the process-wide decimal separator; readers
// accept "." and ",".

#include <string>
#include <vector>

#include "RegrTermList.h"
#include "oxmat.h"

// A selection result's coefficient: "%10.6f" ("  0.123456"), or as FloatToStr writes it where
// that keeps fewer than four significant digits ("1.234E-7", not "  0.000000").
std::string SelectionCoefficientText(double value);

// The coefficient text of a hand-off or a model file: shown (the text the window lists) when it
// reads back as the very value, else FloatToStrExact of the value (the shortest text that reads
// back as it, up to 17 significant digits). A coefficient cut to 8 digits moves the prediction at
// x = 10^6 by up to 10^-8 * 10^6 times the coefficient: far more than the residual spread.
std::string HandedCoefficientText(const std::string &shown, double value);

// The message of a hand-off that no data window takes.
inline constexpr const char *kModelNotHandedOff = "Моделът не може да бъде пренесен в таблицата: няма отворена таблица.";

// "Type = Regression" and the head of the model files.
inline constexpr const char *kRegressionTypeLine = "Type = Regression";

// A template file: the file's name as chosen (without folder), "Type = Regression", then one line
// per chosen term: the name, " = " and, when the model is fitted, the coefficient
// (HandedCoefficientText of the listed text).
std::vector<std::string> TemplateFileLines(const std::string &fileName, const TRegrTermModel &model);

// A selection-result file: the same two head lines, then "name = coefficient" per term
// (HandedCoefficientText of SelectionCoefficientText).
std::vector<std::string> SelectionFileLines(const std::string &fileName, const std::vector<std::string> &names,
                                            const std::vector<double> &coefficients);

// The outcome of reading a template.
struct TTemplateRead {
  bool ok = false;
  std::string message;              // why the file cannot be used (for the user)
  std::vector<std::string> names;   // the terms, in file order, each once
  // 1-based numbers of the mixture variables of a "mixvars = 1;2;3" line (a model column's lines
  // saved as a template carry one): the model is declared a mixture. Empty without such a line.
  std::vector<int> mixtureVariables;
};

// The largest template file that is read (bytes); a larger file is refused as no model.
inline constexpr size_t kMaxTemplateBytes = 4u << 20;

// Reads the bytes of a template or selection-result file for a window with k input variables.
// Lines that do not begin with "b" are skipped, and so is the first line when it holds no "="
// (the file's own name, which may begin with "b"); every other line's name (the text before " = ",
// trimmed) must be a coefficient name whose factors are variables 1..k, at most 6 of them, or
// "b0". A file with a line that is not such a name, or with no term at all, is refused with the
// message "Този файл не съдържа AMBER&SLATE-модел"; a term naming a variable the window does not
// have, or with more than 6 factors, is refused with a message that names it. A line
// "mixvars = " with variable numbers joined by ";" names the mixture variables; a number that is
// not one of 1..k refuses the file as no model.
TTemplateRead ReadTemplateText(const std::string &bytes, int k);

// What the hand-off needs of the fit.
struct THandoffModel {
  std::vector<std::string> names;       // chosen terms
  std::vector<double> values;           // their coefficients; empty when not fitted
  bool selection = false;               // the terms are an automatic selection's result
  int coding = 0;                       // 0 natural, 1 [-1, 1], 3 standardised
  std::vector<std::string> inputNames;  // the k input columns' names
  std::vector<double> inputMin, inputMax, inputMean, inputStdDev;  // natural units
  double residualMeanSquare = 0;
  bool mixtures = false;                // "Смеси" ticked
  std::vector<int> mixtureVariables;    // 1-based numbers of the checked mixture variables
  // Per input: 1 when the coding left it in natural units (RegrData::keptNatural).
  std::vector<char> keptNatural;
  double mixtureTotal = MissingValue;   // RegrData::mixtureTotal; MissingValue: none
};

// The lines of the model column: the kind line "Type = Regression" (it names the column), then
// "Type = Regression", "nvars = k", "coded = 1|3" when coded, the coefficient lines as the window
// lists them (HandedCoefficientText of the list's or the selection's text), per input
// "varname", "lvar", "uvar" (and with coding 3 "meanvar", "stdevvar"), "externalvariance" and,
// with mixtures, "mixture = " and the mixture's total (when known) and "mixvars = " and the
// numbers joined by ";". A mixture's components are not coded (keptNatural): with coding 3 they
// get "meanvar" 0 and "stdevvar" 1; with coding 1 the model is written "coded = 3" with the
// [-1, 1] coding of the other inputs as their centres and half ranges, since the coding "1" of a
// model column codes every variable by its bounds.
std::vector<std::string> HandoffLines(const THandoffModel &model);

// Bytes of a file of lines: code page 1251, each line followed by CR LF.
std::string ModelFileBytes(const std::vector<std::string> &lines);
