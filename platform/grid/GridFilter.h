#pragma once
// GridFilter: the grid's row filter by text conditions.
//
// A condition is one or more comparisons joined by "&" (and) or "^" (or), evaluated from left to
// right without precedence: ">1 & <=5", "=а*", ">*а ^ !*б". A comparison is an operator (">",
// ">=", "<", "<=", "=", "!" for "different from") directly followed by the value. In the value
// "?" stands for any one character and "*" for any run of characters.
//
// How a cell is compared with a value (the rule of the grid's sort as well): when both are
// numbers (TryGridStrToFloat, '.' or ',' as the decimal separator) they compare by value;
// otherwise both compare as texts without regard to case, and a number comes before every text.
// "=" and "!" with wildcards match the whole cell against the pattern. For the four ordering
// operators a wildcard value compares a part of the cell: "*" at the start compares the cell's
// last characters, "*" at the end its first characters (as many as the rest of the value has),
// and "?" takes the cell's character at its place; "*" inside such a value is refused. An empty
// cell satisfies no ordering comparison; "=" with an empty value matches exactly the empty cells.
//
// A filter is a list of entries (column, condition, and/or): a row stays visible when the
// entries, evaluated from the first to the last, hold; each entry after the first is joined to
// the result so far by its own "and"/"or" (the operation of the first entry is not used).
// Fixed rows are never hidden. Texts are UTF-8; case folding covers ASCII and Cyrillic letters.
//
// Conditions come from users (typed or built by the filter dialog): parsing never throws, and a
// condition that does not parse gives a message in the user's language and changes nothing.

#include "GridData.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oxgrid {

enum class FilterOp { Greater, GreaterEq, Less, LessEq, Equal, NotEqual };

struct FilterComparison {
  FilterOp Op = FilterOp::Equal;
  std::string Value;          // as typed
  bool OrWithPrevious = false; // joined to the comparisons before it by "^" (else "&")
};

struct FilterCondition {
  std::vector<FilterComparison> Parts;
};

// Parses a condition such as ">1 & <=5". False with a message (Bulgarian) when the text is empty,
// a part lacks its operator, or an ordering operator has "*" inside its value.
bool ParseFilterCondition(std::string_view text, FilterCondition &condition, std::string &error);

// True when the cell text satisfies the condition.
bool MatchFilterCondition(const FilterCondition &condition, std::string_view cellText);

// Compares two cell texts by the rule above (both numbers: by value; else case-insensitive
// text, numbers before texts): -1, 0 or 1. Empty texts are texts here.
int CompareCellTexts(std::string_view a, std::string_view b);

struct FilterEntry {
  int Col = 0; // grid column
  FilterCondition Condition;
  bool Or = false; // "(OR)": joined to the entries before it by or
};

// Reads one item of the data window's filter menu: "(AND) " or "(OR) ", "Col", the column
// number, " : " and the condition. The operation is OR unless the text up to its first ")"
// contains "AND"; the column is the number after "Col"; the condition the text after the first
// ":". False with a message when the column is missing, not a whole number or not a data column
// of a grid with colCount columns (1..colCount-1), or the condition does not parse.
bool ParseFilterItem(std::string_view item, int colCount, FilterEntry &entry, std::string &error);

// The text a row's cell shows to the filter (by default its stored text).
using FilterCellText = std::function<std::string(int col, int row)>;

// Hides the non-fixed rows of the grid that the entries reject (shows the others). No entries:
// every row is shown.
void ApplyGridFilter(GridData &grid, const std::vector<FilterEntry> &entries, const FilterCellText &text = {});

} // namespace oxgrid
