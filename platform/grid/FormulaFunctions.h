#pragma once
// The function table of the formula engine: one entry (name, arity, handler, library) per
// built-in function, and the call context through which a handler reads its arguments.
//
// Built-in libraries: mathematics (FuncMath.cpp), statistics (FuncStat.cpp), text
// (FuncText.cpp), date and time (FuncDate.cpp), logic and lookup (FuncLogic.cpp). Plug-in
// libraries (MathLib.h) are consulted before them, so a plug-in may take over a name.

#include "FormulaValue.h"
#include "GridData.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oxgrid {

class FormulaEngine;
struct FormulaNode;
class CallContext;

using FunctionHandler = Value (*)(CallContext &);

struct FunctionInfo {
  const char *name;     // upper case
  int minArgs;
  int maxArgs;          // -1: any number
  FunctionHandler handler;
  const char *library;  // "math", "stat", "text", "date", "logic"
};

// The built-in function of that (upper-case) name, nullptr when there is none.
const FunctionInfo *FindBuiltin(std::string_view name);
// Every built-in function, sorted by name.
const std::vector<const FunctionInfo *> &BuiltinFunctions();

// The arguments of one call. Arguments are evaluated when a handler asks for them, so IF and
// CHOOSE evaluate only the branch they take.
class CallContext {
public:
  CallContext(FormulaEngine &engine, const FormulaNode &call) : engine_(engine), call_(call) {}

  int Count() const;
  // The value of argument i; a range of one cell gives that cell's value, a larger range #VALUE!.
  Value Arg(int i);
  // Argument i as a number (ToNumber rules); false with err set when it is not one.
  bool Number(int i, double &out, Value &err);
  // The same with the number's error magnitude (Value::magnitude; 0 for a text or a blank).
  bool Number(int i, double &out, double &magnitude, Value &err);
  // Argument i as a text.
  bool Text(int i, std::string &out, Value &err);
  // True when argument i is a cell reference or a range; then Range gives its grid rectangle.
  bool IsReference(int i) const;
  GridRect Range(int i) const;
  // The part of a rectangle that lies inside the grid (empty when none does): walks over a
  // range go no further than the cells that exist.
  GridRect InGrid(const GridRect &r) const;
  // The value of a cell (a formula cell's computed value); #REF! outside the grid.
  Value CellValue(int col, int row);
  // Calls fn for every value of every argument: the cells of ranges row by row (fromRange
  // true), other arguments as their values. Stops and returns false when fn returns false.
  // Only the cells inside the grid are visited; where a range reaches beyond the grid, fn gets
  // one #REF! in the place of the first missing cell (so that summing functions fail as a read
  // of that cell does), or nothing at all with skipBeyondGrid (the counting functions).
  bool ForEachValue(const std::function<bool(const Value &, bool fromRange)> &fn, bool skipBeyondGrid = false);
  // Collects the numbers of all arguments as statistics functions do: in ranges only numeric
  // cells count; direct arguments must be numbers or texts that read as numbers. False with
  // err set on an error value or a direct argument that is not a number.
  bool Numbers(std::vector<double> &out, Value &err);

  // The tree of argument i (0 <= i < Count()).
  const FormulaNode &ArgNode(int i) const;

  FormulaEngine &Engine() { return engine_; }
  const GridData &Grid() const;

private:
  FormulaEngine &engine_;
  const FormulaNode &call_;
};

// Registration of the built-in libraries (each file adds its own functions).
void AddMathFunctions(std::vector<FunctionInfo> &table);
void AddStatFunctions(std::vector<FunctionInfo> &table);
void AddTextFunctions(std::vector<FunctionInfo> &table);
void AddDateFunctions(std::vector<FunctionInfo> &table);
void AddLogicFunctions(std::vector<FunctionInfo> &table);

// Longest text a formula builds (the text functions and the "&" operator): a longer one is
// #VALUE!, so that a chain of cells that double their text stops early.
inline constexpr size_t kMaxTextLength = 32767;

// Texts of criteria (COUNTIF, SUMIF) and exact lookups (MATCH, VLOOKUP, HLOOKUP with 0) may hold
// wildcards: "*" stands for any run of characters, "?" for any one character, and "~" makes the
// character after it stand for itself ("~*", "~?", "~~").
bool HasWildcards(std::string_view pattern);
// True when the whole text matches the pattern, letters compared without case.
bool WildcardMatch(std::string_view text, std::string_view pattern);

// Result helper: a finite number (with its error magnitude, DecimalFigures.h), or #NUM! for NaN
// and infinities.
Value NumberResult(double v, double magnitude = 0);
// x truncated towards zero as the user reads it (TruncFigures: 2.9999999999999996 is 3) and
// clamped into [lo, hi] (NaN gives lo): the one safe way from a formula's number to an integer
// count or index.
long long TruncClamp(double x, long long lo, long long hi);

} // namespace oxgrid
