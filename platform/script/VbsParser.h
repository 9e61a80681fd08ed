#pragma once
// VBScript lexer and parser: program text -> Chunk (global statements and procedures).
//
// Operator precedence, highest first (all binary operators are left-associative):
//   unary - +  |  ^  |  * /  |  \  |  Mod  |  + -  |  &  |  = <> < > <= >= Is  |  Not  |  And  |
//   Or  |  Xor  |  Eqv  |  Imp
// so -3^2 is 9, 2^3^2 is 64, 8/2/2 is 2, 2^3*2 is 16 and 1=1+1 is False.

#include "VbsAst.h"

namespace oxscript::vbs {

// A compilation error: VBScript's number and description, with its line (1-based) and column.
class SyntaxError : public ScriptError {
public:
  SyntaxError(int number, const QString &description, int line, int column, const QString &lineText)
      : ScriptError(number, description), line_(line), column_(column), text_(lineText) {}
  int line() const { return line_; }
  int column() const { return column_; }
  const QString &lineText() const { return text_; }

private:
  int line_;
  int column_;
  QString text_;
};

// Parses a whole program text. Raises SyntaxError for the first error; nothing is kept then.
std::unique_ptr<Chunk> ParseProgram(const QString &code);
// Parses one expression (for evaluation by the host) into a chunk whose body is a single
// assignment to the hidden global " result".
std::unique_ptr<Chunk> ParseExpression(const QString &code);

} // namespace oxscript::vbs
