#pragma once
// The observations the kriging window reads from its analysis grid, and the data ranges of the
// model it hands to the data table.
//
// The handed-on model names its observations by two ranges of the data table ("datain = A1:B10",
// "response = C1:C10"), which the model-column parser reads whole: an empty or "*" cell drops its
// row, any other cell that is not a number refuses the model. So the ranges span exactly the rows
// from the first to the last observation the window fitted, and a row the window left out for a
// text between them cannot be carried: the hand-off is refused, naming that row.

#include "GridData.h"
#include "oxmat.h"

#include <string>
#include <vector>

struct TKrigObservations {
  TDataMatrix X, Y;        // one row per observation: the inputs; the output
  std::vector<int> Rows;   // the grid row of each observation (1 = the table's row 1)
  int Dropped = 0;         // rows left out: an input or the output is not a number
  int LastRow = 0;         // the last row read (above the output column's first empty cell)
  // The first row left out for a cell that the model's ranges cannot carry (a text that is not a
  // number, not empty and not "*"), between the first and the last observation; 0 when none.
  // TextColumn: 1..k the input, k + 1 the output; Text: the cell's text.
  int TextRow = 0;
  int TextColumn = 0;
  std::string Text;
};

// Reads rows 1.. of grid (row 0 holds the descriptors) down to the first empty cell of the output
// column; a row whose inputs (columns inputs[0..k-1]) and output are all numbers (StrToFloatAny)
// is an observation, any other row is left out.
TKrigObservations ReadKrigObservations(const oxgrid::GridData &grid, const std::vector<int> &inputs, int output);

// A range line of the form "<key> = <letters><row>:<letters><row>" with its two rows replaced by
// first and last ("datain = A1:B10", 3, 8 -> "datain = A3:B8"); any other text as it stands.
std::string RangeWithRows(const std::string &line, int first, int last);

// The refusal of a hand-off whose observations the ranges cannot carry (names: 1..k the inputs'
// names, k + 1 the output's); empty when obs.TextRow is 0.
std::string KrigHandoffRefusal(const TKrigObservations &obs, const std::vector<std::string> &names);
