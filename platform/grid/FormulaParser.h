#pragma once
// Lexer and parser of the grid's formulas: "=" followed by an expression.
//
// Operators, from the loosest to the tightest binding:
//
//   | level | operators              | associativity |
//   |-------|------------------------|---------------|
//   | 1     | =  <>  <  >  <=  >=    | left          |
//   | 2     | &                      | left          |
//   | 3     | +  -                   | left          |
//   | 4     | *  /                   | left          |
//   | 5     | ^                      | left          |
//   | 6     | unary -  unary +       | prefix        |
//   | 7     | %  (per cent: x / 100) | postfix       |
//   | 8     | :  (cell range)        | between refs  |
//
// So 8/2/2 = 2, 2^3*2 = 16, 2^3^2 = 64, -2^2 = 4 (the sign belongs to the number, as
// spreadsheet users know it), 2^300% = 2^3, 50%% = 0.005 and 1=1+1 is 0. Comparisons give 1
// (true) or 0 (false).
//
// Operands: numbers with '.' or ',' as decimal separator ("2,5" is two and a half) and an
// optional exponent; texts in double quotes ("" inside stands for one quote); cell references
// in A1 form with "$" before the column and/or row (A1, $A$1, A$1), ranges of two references
// joined by ":" with their corners in either order; function calls NAME(arg; arg; ...) with ";"
// between the arguments; TRUE and FALSE; #REF! (a reference whose cells were deleted). Letters
// are not case-sensitive.
//
// A reference names a column by letters ("A" the first non-fixed column) and a row by number
// ("1" the first non-fixed row); the parser turns it into grid coordinates for the given fixed
// counts. Nesting deeper than kMaxFormulaDepth, or a tree deeper than kMaxTreeDepth (a chain of
// more than about a thousand operators), is refused as a syntax error, so that evaluating and
// freeing a tree never exhausts the stack.

#include "FormulaValue.h"
#include "GridData.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace oxgrid {

inline constexpr int kMaxFormulaDepth = 200;
inline constexpr int kMaxTreeDepth = 1000;

struct FunctionInfo;

// One node of a formula tree.
struct FormulaNode {
  enum class Kind { Number, Text, Cell, Range, Negate, Plus, Percent, Binary, Call, Error };
  enum class Op { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge };
  Kind kind = Kind::Number;
  Op op = Op::Add;
  double num = 0;
  std::string text;                 // text literal; upper-case function name
  int col = 0, row = 0;             // Cell: grid coordinates; Range: the top-left corner
  int col2 = 0, row2 = 0;           // Range: the bottom-right corner
  FormulaError error = FormulaError::None; // Error: the value it stands for (e.g. #REF! for A0)
  const FunctionInfo *function = nullptr;   // Call: the built-in, nullptr when unknown
  std::vector<std::unique_ptr<FormulaNode>> args;
  int depth = 1; // levels of the tree below and including this node
};

struct ParseResult {
  std::unique_ptr<FormulaNode> tree; // null when the text cannot be read
  std::string message;               // what went wrong, for the log and the tests
};

// Parses a formula text (with or without its leading "="). fixedCols/fixedRows place the
// references in the grid.
ParseResult ParseFormula(const std::string &text, int fixedCols, int fixedRows);

// The cells and ranges a tree reads, as grid rectangles (a cell is a 1 x 1 rectangle).
void CollectReferences(const FormulaNode &node, std::vector<GridRect> &out);

// The formula text as it reads once copied dCol columns right and dRow rows down: every
// reference part without "$" moves (A1 -> B2 for 1, 1; $A1 -> $A2; A$1 -> B$1; $A$1 stays);
// everything else (blanks, names, texts in quotes) stays as typed. Moves are 0 or more; a text
// that is no formula comes back unchanged.
std::string MoveFormulaReferences(const std::string &formula, int dCol, int dRow);

// True when a cell text is a formula: its first character is "=".
inline bool IsFormulaText(std::string_view text) { return !text.empty() && text[0] == '='; }

// A cell reference as it stands in a formula text: its characters [start, end), the cell in grid
// coordinates and which parts carry "$". bad: a row 0 or beyond the rows a reference may name
// (the parser reads it as #REF!; col and row then mean nothing).
struct ReferenceSpan {
  size_t start = 0, end = 0;
  int col = 0, row = 0;
  bool absCol = false, absRow = false;
  bool bad = false;
};

// One reference of a formula: a cell, a range (two cells joined by ":", corners as written), or
// the text that names a model column as the first argument of MODEL ("B" in MODEL("B"; 1; 2):
// first.start/end span the quoted text, first.col is the grid column of its letters).
struct FormulaReference {
  ReferenceSpan first, second;
  bool range = false;
  bool modelColumn = false;
};

// The references of a formula text, in the order they stand, found as the parser finds them
// (texts in quotes, function names and other names are none). Empty for a text that is no formula.
std::vector<FormulaReference> ListFormulaReferences(std::string_view formula, int fixedCols, int fixedRows);

} // namespace oxgrid
