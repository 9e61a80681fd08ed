#pragma once
// The values a formula computes: empty, number, text or an error value.

#include <string>
#include <string_view>

namespace oxgrid {

// Error values of formula cells, shown as the texts of ErrorText.
enum class FormulaError {
  None,
  DivZero,  // "#DIV/0!"  division by zero
  Name,     // "#NAME?"   unknown function or name
  Ref,      // "#REF!"    reference outside the grid
  Value,    // "#VALUE!"  wrong type or number of arguments; a library function's error code
  Circular, // "#CIRC!"   the cell takes part in (or reads) a circular reference
  Num,      // "#NUM!"    result not a finite number
  NA,       // "#N/A"     a lookup found nothing
  Syntax,   // "#SYNTAX!" the formula text cannot be read
};

const char *ErrorText(FormulaError e);

struct Value {
  enum class Kind { Empty, Number, Text, Error };
  Kind kind = Kind::Empty;
  double num = 0;
  // A number's error magnitude (DecimalFigures.h): the largest inexact decimal its rounding error
  // comes from, when that is larger than the number (a difference of close numbers); 0 otherwise.
  double magnitude = 0;
  std::string text;
  FormulaError error = FormulaError::None;

  static Value Number(double v, double magnitude = 0) {
    Value r;
    r.kind = Kind::Number;
    r.num = v;
    r.magnitude = magnitude;
    return r;
  }
  static Value Text(std::string s) {
    Value r;
    r.kind = Kind::Text;
    r.text = std::move(s);
    return r;
  }
  static Value Error(FormulaError e) {
    Value r;
    r.kind = Kind::Error;
    r.error = e;
    return r;
  }
  static Value Bool(bool b) { return Number(b ? 1.0 : 0.0); }
  bool IsError() const { return kind == Kind::Error; }
  bool IsNumber() const { return kind == Kind::Number; }
  bool IsText() const { return kind == Kind::Text; }
  bool IsEmpty() const { return kind == Kind::Empty; }
};

// The value of a cell text that is not a formula: empty, a number (either decimal separator)
// or a text.
Value ValueOfText(std::string_view text);
// Number of a value: empty is 0, a text that reads as a number is that number; other texts
// give #VALUE!, errors stay. Returns false and sets err when there is no number.
bool ToNumber(const Value &v, double &out, Value &err);
// Text of a value for "&" and the text functions: numbers with up to 15 significant digits.
std::string ToText(const Value &v);

} // namespace oxgrid
