// References follow what they point at, through the data window's commands: a block with
// per-row formulas (=A11*B11), ratios to an absolute total (=C11/C$16), a total row (=SUM(...)),
// a grid function MODEL per row that evaluates a spreadsheet model whose formula reads the block
// (column H: =H4*$C$16+H5*SUM($B$11:$B$15)) and a radial-basis model whose "datain" and
// "response" name the block (column I). Each scenario - a sort by a data column and by the
// formula column, rows and columns inserted and deleted inside, before and after the ranges,
// a row cut and pasted, the model column copied with formulas and pasted - is run from the same
// table, and then every cell must read as LibreOffice Calc reads it after the same change: each
// formula's text and value, each model text, and each MODEL value as the formula it computes
// (x1*$C$16+x2*SUM($B$11:$B$15), evaluated by LibreOffice on the cells as they stand). One undo
// (two for the cut and the paste) gives back the table as it was.
//
// The expected cells (kScenarios) are LibreOffice Calc 7.4.7 headless, through UNO, by
// workbench/tests/data/references_libreoffice.py; a reference LibreOffice writes with "#REF!" in
// one of its parts (A$#REF!) is written "#REF!" here, as this program writes it.
#include "shell_fixture.h"

#include "FormulaEngine.h"
#include "GridView.h"
#include "dataform_support.h"
#include "dataformunit.h"
#include "sorting.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct ExpectedCell {
  const char *cell;  // "A11"
  const char *text;  // the formula or the text
  double value;      // a formula's value
  bool error;        // a formula's value is an error
};

struct Scenario {
  const char *name;
  std::vector<ExpectedCell> cells;
};

// clang-format off
const std::vector<Scenario> kScenarios = {
    {"sort by a data column",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A11:B15", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C11:C15", 0, false},
      {"H5", "0", 0, false},
      {"H6", "result", 0, false},
      {"H7", "=H4*$C$16+H5*SUM($B$11:$B$15)", 0.0, false},
      {"H8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"A11", "1", 0, false},
      {"B11", "20", 0, false},
      {"C11", "=A11*B11", 20.0, false},
      {"D11", "=C11/C$16", 0.16260162601626016, false},
      {"E11", "=A11*$C$16+B11*SUM($B$11:$B$15)", 1383.0, false},
      {"A12", "2", 0, false},
      {"B12", "30", 0, false},
      {"C12", "=A12*B12", 60.0, false},
      {"D12", "=C12/C$16", 0.4878048780487805, false},
      {"E12", "=A12*$C$16+B12*SUM($B$11:$B$15)", 2136.0, false},
      {"A13", "3", 0, false},
      {"B13", "10", 0, false},
      {"C13", "=A13*B13", 30.0, false},
      {"D13", "=C13/C$16", 0.24390243902439024, false},
      {"E13", "=A13*$C$16+B13*SUM($B$11:$B$15)", 999.0, false},
      {"A14", "4", 0, false},
      {"B14", "2", 0, false},
      {"C14", "=A14*B14", 8.0, false},
      {"D14", "=C14/C$16", 0.06504065040650407, false},
      {"E14", "=A14*$C$16+B14*SUM($B$11:$B$15)", 618.0, false},
      {"A15", "5", 0, false},
      {"B15", "1", 0, false},
      {"C15", "=A15*B15", 5.0, false},
      {"D15", "=C15/C$16", 0.04065040650406504, false},
      {"E15", "=A15*$C$16+B15*SUM($B$11:$B$15)", 678.0, false},
      {"A16", "=SUM(A11:A15)", 15.0, false},
      {"B16", "=SUM(B11:B15)", 63.0, false},
      {"C16", "=SUM(C11:C15)", 123.0, false}}},
    {"sort by the formula column",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A11:B15", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C11:C15", 0, false},
      {"H5", "0", 0, false},
      {"H6", "result", 0, false},
      {"H7", "=H4*$C$16+H5*SUM($B$11:$B$15)", 0.0, false},
      {"H8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"A11", "5", 0, false},
      {"B11", "1", 0, false},
      {"C11", "=A11*B11", 5.0, false},
      {"D11", "=C11/C$16", 0.04065040650406504, false},
      {"E11", "=A11*$C$16+B11*SUM($B$11:$B$15)", 678.0, false},
      {"A12", "4", 0, false},
      {"B12", "2", 0, false},
      {"C12", "=A12*B12", 8.0, false},
      {"D12", "=C12/C$16", 0.06504065040650407, false},
      {"E12", "=A12*$C$16+B12*SUM($B$11:$B$15)", 618.0, false},
      {"A13", "1", 0, false},
      {"B13", "20", 0, false},
      {"C13", "=A13*B13", 20.0, false},
      {"D13", "=C13/C$16", 0.16260162601626016, false},
      {"E13", "=A13*$C$16+B13*SUM($B$11:$B$15)", 1383.0, false},
      {"A14", "3", 0, false},
      {"B14", "10", 0, false},
      {"C14", "=A14*B14", 30.0, false},
      {"D14", "=C14/C$16", 0.24390243902439024, false},
      {"E14", "=A14*$C$16+B14*SUM($B$11:$B$15)", 999.0, false},
      {"A15", "2", 0, false},
      {"B15", "30", 0, false},
      {"C15", "=A15*B15", 60.0, false},
      {"D15", "=C15/C$16", 0.4878048780487805, false},
      {"E15", "=A15*$C$16+B15*SUM($B$11:$B$15)", 2136.0, false},
      {"A16", "=SUM(A11:A15)", 15.0, false},
      {"B16", "=SUM(B11:B15)", 63.0, false},
      {"C16", "=SUM(C11:C15)", 123.0, false}}},
    {"insert a row inside",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A11:B16", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C11:C16", 0, false},
      {"H5", "0", 0, false},
      {"H6", "result", 0, false},
      {"H7", "=H4*$C$17+H5*SUM($B$11:$B$16)", 0.0, false},
      {"H8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "10", 0, false},
      {"C11", "=A11*B11", 30.0, false},
      {"D11", "=C11/C$17", 0.24390243902439024, false},
      {"E11", "=A11*$C$17+B11*SUM($B$11:$B$16)", 999.0, false},
      {"A12", "1", 0, false},
      {"B12", "20", 0, false},
      {"C12", "=A12*B12", 20.0, false},
      {"D12", "=C12/C$17", 0.16260162601626016, false},
      {"E12", "=A12*$C$17+B12*SUM($B$11:$B$16)", 1383.0, false},
      {"A14", "2", 0, false},
      {"B14", "30", 0, false},
      {"C14", "=A14*B14", 60.0, false},
      {"D14", "=C14/C$17", 0.4878048780487805, false},
      {"E14", "=A14*$C$17+B14*SUM($B$11:$B$16)", 2136.0, false},
      {"A15", "5", 0, false},
      {"B15", "1", 0, false},
      {"C15", "=A15*B15", 5.0, false},
      {"D15", "=C15/C$17", 0.04065040650406504, false},
      {"E15", "=A15*$C$17+B15*SUM($B$11:$B$16)", 678.0, false},
      {"A16", "4", 0, false},
      {"B16", "2", 0, false},
      {"C16", "=A16*B16", 8.0, false},
      {"D16", "=C16/C$17", 0.06504065040650407, false},
      {"E16", "=A16*$C$17+B16*SUM($B$11:$B$16)", 618.0, false},
      {"A17", "=SUM(A11:A16)", 15.0, false},
      {"B17", "=SUM(B11:B16)", 63.0, false},
      {"C17", "=SUM(C11:C16)", 123.0, false}}},
    {"insert a row before",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A12:B16", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C12:C16", 0, false},
      {"H5", "0", 0, false},
      {"H6", "result", 0, false},
      {"H7", "=H4*$C$17+H5*SUM($B$12:$B$16)", 0.0, false},
      {"H8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"A12", "3", 0, false},
      {"B12", "10", 0, false},
      {"C12", "=A12*B12", 30.0, false},
      {"D12", "=C12/C$17", 0.24390243902439024, false},
      {"E12", "=A12*$C$17+B12*SUM($B$12:$B$16)", 999.0, false},
      {"A13", "1", 0, false},
      {"B13", "20", 0, false},
      {"C13", "=A13*B13", 20.0, false},
      {"D13", "=C13/C$17", 0.16260162601626016, false},
      {"E13", "=A13*$C$17+B13*SUM($B$12:$B$16)", 1383.0, false},
      {"A14", "2", 0, false},
      {"B14", "30", 0, false},
      {"C14", "=A14*B14", 60.0, false},
      {"D14", "=C14/C$17", 0.4878048780487805, false},
      {"E14", "=A14*$C$17+B14*SUM($B$12:$B$16)", 2136.0, false},
      {"A15", "5", 0, false},
      {"B15", "1", 0, false},
      {"C15", "=A15*B15", 5.0, false},
      {"D15", "=C15/C$17", 0.04065040650406504, false},
      {"E15", "=A15*$C$17+B15*SUM($B$12:$B$16)", 678.0, false},
      {"A16", "4", 0, false},
      {"B16", "2", 0, false},
      {"C16", "=A16*B16", 8.0, false},
      {"D16", "=C16/C$17", 0.06504065040650407, false},
      {"E16", "=A16*$C$17+B16*SUM($B$12:$B$16)", 618.0, false},
      {"A17", "=SUM(A12:A16)", 15.0, false},
      {"B17", "=SUM(B12:B16)", 63.0, false},
      {"C17", "=SUM(C12:C16)", 123.0, false}}},
    {"insert a row after",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A11:B15", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C11:C15", 0, false},
      {"H5", "0", 0, false},
      {"H6", "result", 0, false},
      {"H7", "=H4*$C$16+H5*SUM($B$11:$B$15)", 0.0, false},
      {"H8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "10", 0, false},
      {"C11", "=A11*B11", 30.0, false},
      {"D11", "=C11/C$16", 0.24390243902439024, false},
      {"E11", "=A11*$C$16+B11*SUM($B$11:$B$15)", 999.0, false},
      {"A12", "1", 0, false},
      {"B12", "20", 0, false},
      {"C12", "=A12*B12", 20.0, false},
      {"D12", "=C12/C$16", 0.16260162601626016, false},
      {"E12", "=A12*$C$16+B12*SUM($B$11:$B$15)", 1383.0, false},
      {"A13", "2", 0, false},
      {"B13", "30", 0, false},
      {"C13", "=A13*B13", 60.0, false},
      {"D13", "=C13/C$16", 0.4878048780487805, false},
      {"E13", "=A13*$C$16+B13*SUM($B$11:$B$15)", 2136.0, false},
      {"A14", "5", 0, false},
      {"B14", "1", 0, false},
      {"C14", "=A14*B14", 5.0, false},
      {"D14", "=C14/C$16", 0.04065040650406504, false},
      {"E14", "=A14*$C$16+B14*SUM($B$11:$B$15)", 678.0, false},
      {"A15", "4", 0, false},
      {"B15", "2", 0, false},
      {"C15", "=A15*B15", 8.0, false},
      {"D15", "=C15/C$16", 0.06504065040650407, false},
      {"E15", "=A15*$C$16+B15*SUM($B$11:$B$15)", 618.0, false},
      {"A16", "=SUM(A11:A15)", 15.0, false},
      {"B16", "=SUM(B11:B15)", 63.0, false},
      {"C16", "=SUM(C11:C15)", 123.0, false}}},
    {"delete a row inside",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A11:B14", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C11:C14", 0, false},
      {"H5", "0", 0, false},
      {"H6", "result", 0, false},
      {"H7", "=H4*$C$15+H5*SUM($B$11:$B$14)", 0.0, false},
      {"H8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "10", 0, false},
      {"C11", "=A11*B11", 30.0, false},
      {"D11", "=C11/C$15", 0.2912621359223301, false},
      {"E11", "=A11*$C$15+B11*SUM($B$11:$B$14)", 739.0, false},
      {"A12", "2", 0, false},
      {"B12", "30", 0, false},
      {"C12", "=A12*B12", 60.0, false},
      {"D12", "=C12/C$15", 0.5825242718446602, false},
      {"E12", "=A12*$C$15+B12*SUM($B$11:$B$14)", 1496.0, false},
      {"A13", "5", 0, false},
      {"B13", "1", 0, false},
      {"C13", "=A13*B13", 5.0, false},
      {"D13", "=C13/C$15", 0.04854368932038835, false},
      {"E13", "=A13*$C$15+B13*SUM($B$11:$B$14)", 558.0, false},
      {"A14", "4", 0, false},
      {"B14", "2", 0, false},
      {"C14", "=A14*B14", 8.0, false},
      {"D14", "=C14/C$15", 0.07766990291262135, false},
      {"E14", "=A14*$C$15+B14*SUM($B$11:$B$14)", 498.0, false},
      {"A15", "=SUM(A11:A14)", 14.0, false},
      {"B15", "=SUM(B11:B14)", 43.0, false},
      {"C15", "=SUM(C11:C14)", 103.0, false}}},
    {"delete the total row",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A11:B15", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C11:C15", 0, false},
      {"H5", "0", 0, false},
      {"H6", "result", 0, false},
      {"H7", "=H4*#REF!+H5*SUM($B$11:$B$15)", 0, true},
      {"H8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "10", 0, false},
      {"C11", "=A11*B11", 30.0, false},
      {"D11", "=C11/#REF!", 0, true},
      {"E11", "=A11*#REF!+B11*SUM($B$11:$B$15)", 0, true},
      {"A12", "1", 0, false},
      {"B12", "20", 0, false},
      {"C12", "=A12*B12", 20.0, false},
      {"D12", "=C12/#REF!", 0, true},
      {"E12", "=A12*#REF!+B12*SUM($B$11:$B$15)", 0, true},
      {"A13", "2", 0, false},
      {"B13", "30", 0, false},
      {"C13", "=A13*B13", 60.0, false},
      {"D13", "=C13/#REF!", 0, true},
      {"E13", "=A13*#REF!+B13*SUM($B$11:$B$15)", 0, true},
      {"A14", "5", 0, false},
      {"B14", "1", 0, false},
      {"C14", "=A14*B14", 5.0, false},
      {"D14", "=C14/#REF!", 0, true},
      {"E14", "=A14*#REF!+B14*SUM($B$11:$B$15)", 0, true},
      {"A15", "4", 0, false},
      {"B15", "2", 0, false},
      {"C15", "=A15*B15", 8.0, false},
      {"D15", "=C15/#REF!", 0, true},
      {"E15", "=A15*#REF!+B15*SUM($B$11:$B$15)", 0, true}}},
    {"insert a column inside",
     {{"I1", "type = spreadsheet", 0, false},
      {"J1", "type = rbf_cubic", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"J2", "nvars = 2", 0, false},
      {"I3", "vars", 0, false},
      {"J3", "datain = A11:C15", 0, false},
      {"I4", "0", 0, false},
      {"J4", "response = D11:D15", 0, false},
      {"I5", "0", 0, false},
      {"I6", "result", 0, false},
      {"I7", "=I4*$D$16+I5*SUM($C$11:$C$15)", 0.0, false},
      {"I8", "lvar = -1000", 0, false},
      {"I9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"C11", "10", 0, false},
      {"D11", "=A11*C11", 30.0, false},
      {"E11", "=D11/D$16", 0.24390243902439024, false},
      {"F11", "=A11*$D$16+C11*SUM($C$11:$C$15)", 999.0, false},
      {"A12", "1", 0, false},
      {"C12", "20", 0, false},
      {"D12", "=A12*C12", 20.0, false},
      {"E12", "=D12/D$16", 0.16260162601626016, false},
      {"F12", "=A12*$D$16+C12*SUM($C$11:$C$15)", 1383.0, false},
      {"A13", "2", 0, false},
      {"C13", "30", 0, false},
      {"D13", "=A13*C13", 60.0, false},
      {"E13", "=D13/D$16", 0.4878048780487805, false},
      {"F13", "=A13*$D$16+C13*SUM($C$11:$C$15)", 2136.0, false},
      {"A14", "5", 0, false},
      {"C14", "1", 0, false},
      {"D14", "=A14*C14", 5.0, false},
      {"E14", "=D14/D$16", 0.04065040650406504, false},
      {"F14", "=A14*$D$16+C14*SUM($C$11:$C$15)", 678.0, false},
      {"A15", "4", 0, false},
      {"C15", "2", 0, false},
      {"D15", "=A15*C15", 8.0, false},
      {"E15", "=D15/D$16", 0.06504065040650407, false},
      {"F15", "=A15*$D$16+C15*SUM($C$11:$C$15)", 618.0, false},
      {"A16", "=SUM(A11:A15)", 15.0, false},
      {"C16", "=SUM(C11:C15)", 63.0, false},
      {"D16", "=SUM(D11:D15)", 123.0, false}}},
    {"insert a column before",
     {{"I1", "type = spreadsheet", 0, false},
      {"J1", "type = rbf_cubic", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"J2", "nvars = 2", 0, false},
      {"I3", "vars", 0, false},
      {"J3", "datain = B11:C15", 0, false},
      {"I4", "0", 0, false},
      {"J4", "response = D11:D15", 0, false},
      {"I5", "0", 0, false},
      {"I6", "result", 0, false},
      {"I7", "=I4*$D$16+I5*SUM($C$11:$C$15)", 0.0, false},
      {"I8", "lvar = -1000", 0, false},
      {"I9", "uvar = 1000", 0, false},
      {"B11", "3", 0, false},
      {"C11", "10", 0, false},
      {"D11", "=B11*C11", 30.0, false},
      {"E11", "=D11/D$16", 0.24390243902439024, false},
      {"F11", "=B11*$D$16+C11*SUM($C$11:$C$15)", 999.0, false},
      {"B12", "1", 0, false},
      {"C12", "20", 0, false},
      {"D12", "=B12*C12", 20.0, false},
      {"E12", "=D12/D$16", 0.16260162601626016, false},
      {"F12", "=B12*$D$16+C12*SUM($C$11:$C$15)", 1383.0, false},
      {"B13", "2", 0, false},
      {"C13", "30", 0, false},
      {"D13", "=B13*C13", 60.0, false},
      {"E13", "=D13/D$16", 0.4878048780487805, false},
      {"F13", "=B13*$D$16+C13*SUM($C$11:$C$15)", 2136.0, false},
      {"B14", "5", 0, false},
      {"C14", "1", 0, false},
      {"D14", "=B14*C14", 5.0, false},
      {"E14", "=D14/D$16", 0.04065040650406504, false},
      {"F14", "=B14*$D$16+C14*SUM($C$11:$C$15)", 678.0, false},
      {"B15", "4", 0, false},
      {"C15", "2", 0, false},
      {"D15", "=B15*C15", 8.0, false},
      {"E15", "=D15/D$16", 0.06504065040650407, false},
      {"F15", "=B15*$D$16+C15*SUM($C$11:$C$15)", 618.0, false},
      {"B16", "=SUM(B11:B15)", 15.0, false},
      {"C16", "=SUM(C11:C15)", 63.0, false},
      {"D16", "=SUM(D11:D15)", 123.0, false}}},
    {"insert a column after",
     {{"I1", "type = spreadsheet", 0, false},
      {"J1", "type = rbf_cubic", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"J2", "nvars = 2", 0, false},
      {"I3", "vars", 0, false},
      {"J3", "datain = A11:B15", 0, false},
      {"I4", "0", 0, false},
      {"J4", "response = C11:C15", 0, false},
      {"I5", "0", 0, false},
      {"I6", "result", 0, false},
      {"I7", "=I4*$C$16+I5*SUM($B$11:$B$15)", 0.0, false},
      {"I8", "lvar = -1000", 0, false},
      {"I9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "10", 0, false},
      {"C11", "=A11*B11", 30.0, false},
      {"D11", "=C11/C$16", 0.24390243902439024, false},
      {"E11", "=A11*$C$16+B11*SUM($B$11:$B$15)", 999.0, false},
      {"A12", "1", 0, false},
      {"B12", "20", 0, false},
      {"C12", "=A12*B12", 20.0, false},
      {"D12", "=C12/C$16", 0.16260162601626016, false},
      {"E12", "=A12*$C$16+B12*SUM($B$11:$B$15)", 1383.0, false},
      {"A13", "2", 0, false},
      {"B13", "30", 0, false},
      {"C13", "=A13*B13", 60.0, false},
      {"D13", "=C13/C$16", 0.4878048780487805, false},
      {"E13", "=A13*$C$16+B13*SUM($B$11:$B$15)", 2136.0, false},
      {"A14", "5", 0, false},
      {"B14", "1", 0, false},
      {"C14", "=A14*B14", 5.0, false},
      {"D14", "=C14/C$16", 0.04065040650406504, false},
      {"E14", "=A14*$C$16+B14*SUM($B$11:$B$15)", 678.0, false},
      {"A15", "4", 0, false},
      {"B15", "2", 0, false},
      {"C15", "=A15*B15", 8.0, false},
      {"D15", "=C15/C$16", 0.06504065040650407, false},
      {"E15", "=A15*$C$16+B15*SUM($B$11:$B$15)", 618.0, false},
      {"A16", "=SUM(A11:A15)", 15.0, false},
      {"B16", "=SUM(B11:B15)", 63.0, false},
      {"C16", "=SUM(C11:C15)", 123.0, false}}},
    {"delete a column inside",
     {{"G1", "type = spreadsheet", 0, false},
      {"H1", "type = rbf_cubic", 0, false},
      {"G2", "nvars = 2", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"G3", "vars", 0, false},
      {"H3", "datain = A11:A15", 0, false},
      {"G4", "0", 0, false},
      {"H4", "response = B11:B15", 0, false},
      {"G5", "0", 0, false},
      {"G6", "result", 0, false},
      {"G7", "=G4*$B$16+G5*SUM(#REF!)", 0, true},
      {"G8", "lvar = -1000", 0, false},
      {"G9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "=A11*#REF!", 0, true},
      {"C11", "=B11/B$16", 0, true},
      {"D11", "=A11*$B$16+#REF!*SUM(#REF!)", 0, true},
      {"A12", "1", 0, false},
      {"B12", "=A12*#REF!", 0, true},
      {"C12", "=B12/B$16", 0, true},
      {"D12", "=A12*$B$16+#REF!*SUM(#REF!)", 0, true},
      {"A13", "2", 0, false},
      {"B13", "=A13*#REF!", 0, true},
      {"C13", "=B13/B$16", 0, true},
      {"D13", "=A13*$B$16+#REF!*SUM(#REF!)", 0, true},
      {"A14", "5", 0, false},
      {"B14", "=A14*#REF!", 0, true},
      {"C14", "=B14/B$16", 0, true},
      {"D14", "=A14*$B$16+#REF!*SUM(#REF!)", 0, true},
      {"A15", "4", 0, false},
      {"B15", "=A15*#REF!", 0, true},
      {"C15", "=B15/B$16", 0, true},
      {"D15", "=A15*$B$16+#REF!*SUM(#REF!)", 0, true},
      {"A16", "=SUM(A11:A15)", 15.0, false},
      {"B16", "=SUM(B11:B15)", 0, true}}},
    {"delete a column after",
     {{"G1", "type = spreadsheet", 0, false},
      {"H1", "type = rbf_cubic", 0, false},
      {"G2", "nvars = 2", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"G3", "vars", 0, false},
      {"H3", "datain = A11:B15", 0, false},
      {"G4", "0", 0, false},
      {"H4", "response = C11:C15", 0, false},
      {"G5", "0", 0, false},
      {"G6", "result", 0, false},
      {"G7", "=G4*$C$16+G5*SUM($B$11:$B$15)", 0.0, false},
      {"G8", "lvar = -1000", 0, false},
      {"G9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "10", 0, false},
      {"C11", "=A11*B11", 30.0, false},
      {"D11", "=C11/C$16", 0.24390243902439024, false},
      {"E11", "=A11*$C$16+B11*SUM($B$11:$B$15)", 999.0, false},
      {"A12", "1", 0, false},
      {"B12", "20", 0, false},
      {"C12", "=A12*B12", 20.0, false},
      {"D12", "=C12/C$16", 0.16260162601626016, false},
      {"E12", "=A12*$C$16+B12*SUM($B$11:$B$15)", 1383.0, false},
      {"A13", "2", 0, false},
      {"B13", "30", 0, false},
      {"C13", "=A13*B13", 60.0, false},
      {"D13", "=C13/C$16", 0.4878048780487805, false},
      {"E13", "=A13*$C$16+B13*SUM($B$11:$B$15)", 2136.0, false},
      {"A14", "5", 0, false},
      {"B14", "1", 0, false},
      {"C14", "=A14*B14", 5.0, false},
      {"D14", "=C14/C$16", 0.04065040650406504, false},
      {"E14", "=A14*$C$16+B14*SUM($B$11:$B$15)", 678.0, false},
      {"A15", "4", 0, false},
      {"B15", "2", 0, false},
      {"C15", "=A15*B15", 8.0, false},
      {"D15", "=C15/C$16", 0.06504065040650407, false},
      {"E15", "=A15*$C$16+B15*SUM($B$11:$B$15)", 618.0, false},
      {"A16", "=SUM(A11:A15)", 15.0, false},
      {"B16", "=SUM(B11:B15)", 63.0, false},
      {"C16", "=SUM(C11:C15)", 123.0, false}}},
    {"cut and paste a row",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A11:B15", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C11:C15", 0, false},
      {"H5", "0", 0, false},
      {"H6", "result", 0, false},
      {"H7", "=H4*$C$16+H5*SUM($B$11:$B$15)", 0.0, false},
      {"H8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "10", 0, false},
      {"C11", "=A11*B11", 30.0, false},
      {"D11", "=C11/C$16", 0.47619047619047616, false},
      {"E11", "=A11*$C$16+B11*SUM($B$11:$B$15)", 519.0, false},
      {"A12", "1", 0, false},
      {"B12", "20", 0, false},
      {"C12", "=A12*B12", 20.0, false},
      {"D12", "=C12/C$16", 0.31746031746031744, false},
      {"E12", "=A12*$C$16+B12*SUM($B$11:$B$15)", 723.0, false},
      {"A14", "5", 0, false},
      {"B14", "1", 0, false},
      {"C14", "=A14*B14", 5.0, false},
      {"D14", "=C14/C$16", 0.07936507936507936, false},
      {"E14", "=A14*$C$16+B14*SUM($B$11:$B$15)", 348.0, false},
      {"A15", "4", 0, false},
      {"B15", "2", 0, false},
      {"C15", "=A15*B15", 8.0, false},
      {"D15", "=C15/C$16", 0.12698412698412698, false},
      {"E15", "=A15*$C$16+B15*SUM($B$11:$B$15)", 318.0, false},
      {"A16", "=SUM(A11:A15)", 13.0, false},
      {"B16", "=SUM(B11:B15)", 33.0, false},
      {"C16", "=SUM(C11:C15)", 63.0, false},
      {"A20", "2", 0, false},
      {"B20", "30", 0, false},
      {"C20", "=A20*B20", 60.0, false},
      {"D20", "=C20/C$16", 0.9523809523809523, false},
      {"E20", "=A20*$C$16+B20*SUM($B$11:$B$15)", 1116.0, false}}},
    {"copy with formulas and paste a model column",
     {{"H1", "type = spreadsheet", 0, false},
      {"I1", "type = rbf_cubic", 0, false},
      {"J1", "type = spreadsheet", 0, false},
      {"H2", "nvars = 2", 0, false},
      {"I2", "nvars = 2", 0, false},
      {"J2", "nvars = 2", 0, false},
      {"H3", "vars", 0, false},
      {"I3", "datain = A11:B15", 0, false},
      {"J3", "vars", 0, false},
      {"H4", "0", 0, false},
      {"I4", "response = C11:C15", 0, false},
      {"J4", "0", 0, false},
      {"H5", "0", 0, false},
      {"J5", "0", 0, false},
      {"H6", "result", 0, false},
      {"J6", "result", 0, false},
      {"H7", "=H4*$C$16+H5*SUM($B$11:$B$15)", 0.0, false},
      {"J7", "=J4*$C$16+J5*SUM($B$11:$B$15)", 0.0, false},
      {"H8", "lvar = -1000", 0, false},
      {"J8", "lvar = -1000", 0, false},
      {"H9", "uvar = 1000", 0, false},
      {"J9", "uvar = 1000", 0, false},
      {"A11", "3", 0, false},
      {"B11", "10", 0, false},
      {"C11", "=A11*B11", 30.0, false},
      {"D11", "=C11/C$16", 0.24390243902439024, false},
      {"E11", "=A11*$C$16+B11*SUM($B$11:$B$15)", 999.0, false},
      {"A12", "1", 0, false},
      {"B12", "20", 0, false},
      {"C12", "=A12*B12", 20.0, false},
      {"D12", "=C12/C$16", 0.16260162601626016, false},
      {"E12", "=A12*$C$16+B12*SUM($B$11:$B$15)", 1383.0, false},
      {"A13", "2", 0, false},
      {"B13", "30", 0, false},
      {"C13", "=A13*B13", 60.0, false},
      {"D13", "=C13/C$16", 0.4878048780487805, false},
      {"E13", "=A13*$C$16+B13*SUM($B$11:$B$15)", 2136.0, false},
      {"A14", "5", 0, false},
      {"B14", "1", 0, false},
      {"C14", "=A14*B14", 5.0, false},
      {"D14", "=C14/C$16", 0.04065040650406504, false},
      {"E14", "=A14*$C$16+B14*SUM($B$11:$B$15)", 678.0, false},
      {"A15", "4", 0, false},
      {"B15", "2", 0, false},
      {"C15", "=A15*B15", 8.0, false},
      {"D15", "=C15/C$16", 0.06504065040650407, false},
      {"E15", "=A15*$C$16+B15*SUM($B$11:$B$15)", 618.0, false},
      {"A16", "=SUM(A11:A15)", 15.0, false},
      {"B16", "=SUM(B11:B15)", 63.0, false},
      {"C16", "=SUM(C11:C15)", 123.0, false}}},
};
// clang-format on

// "A11" -> grid column 1, grid row 12.
void GridCell(const std::string &name, int &col, int &row) {
  size_t i = 0;
  col = 0;
  while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i]))) col = col * 26 + (name[i++] - 'A' + 1);
  row = std::stoi(name.substr(i)) + 1;
}

class ReferencesTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    if (HasFatalFailure()) return;
    t = &d->Table();
    // The block, as references_libreoffice.py lays it down; MODEL instead of the formula it computes.
    const int x1[] = {3, 1, 2, 5, 4}, x2[] = {10, 20, 30, 1, 2};
    for (int i = 0; i < 5; ++i) {
      const std::string r = std::to_string(11 + i);
      Put("A" + r, std::to_string(x1[i]));
      Put("B" + r, std::to_string(x2[i]));
      Put("C" + r, "=A" + r + "*B" + r);
      Put("D" + r, "=C" + r + "/C$16");
      Put("E" + r, "=MODEL(\"H\";A" + r + ";B" + r + ")");
    }
    Put("A16", "=SUM(A11:A15)");
    Put("B16", "=SUM(B11:B15)");
    Put("C16", "=SUM(C11:C15)");
    const char *spreadsheet[] = {"type = spreadsheet", "nvars = 2", "vars", "0", "0", "result",
                                 "=H4*$C$16+H5*SUM($B$11:$B$15)", "lvar = -1000", "uvar = 1000"};
    for (int i = 0; i < 9; ++i) Put("H" + std::to_string(i + 1), spreadsheet[i]);
    const char *rbf[] = {"type = rbf_cubic", "nvars = 2", "datain = A11:B15", "response = C11:C15"};
    for (int i = 0; i < 4; ++i) Put("I" + std::to_string(i + 1), rbf[i]);
    t->ColumnDescriptors[8] = "Лист;m;";
    t->ColumnDescriptors[9] = "Радиален;m;";
    t->ShowNames();
    t->RefreshUsedRange();
    t->Engine().Recalculate();
    d->GridView()->Model()->Reset();
  }
  void Put(const std::string &name, const std::string &text) {
    int col = 0, row = 0;
    GridCell(name, col, row);
    t->Odata.SetCell(col, row, text);
  }
  void Select(int left, int top, int right, int bottom) {
    oxgrid::GridTableModel *m = d->GridView()->Model();
    d->GridView()->setCurrentIndex(m->IndexOf(left, top));
    d->GridView()->selectionModel()->select(QItemSelection(m->IndexOf(left, top), m->IndexOf(right, bottom)),
                                           QItemSelectionModel::ClearAndSelect);
  }
  void Sort(int keyIndex) {
    Select(1, 12, 5, 16);
    d->ShowModal = [keyIndex](QDialog *dialog) {
      auto *form = qobject_cast<TSortForm *>(dialog);
      ASSERT_NE(form, nullptr);
      form->Cols[0]->setCurrentIndex(keyIndex);
      form->SortButton->click();
      form->Office97Button1->click();
    };
    d->SortingClick();
  }
  // The value a cell shows, as a number (errors: NaN).
  double Value(int col, int row) const {
    const oxgrid::Value v = t->Engine().CellValue(col, row);
    return v.IsNumber() ? v.num : std::nan("");
  }
  ox::TDataTable *t = nullptr;
};

} // namespace

TEST_F(ReferencesTest, EveryCellReadsWhatItMeantThroughEachChangeAndUndo) {
  const dftest::Snapshot before = dftest::Take(*t);
  // Each scenario's commands, run as the user runs them, and the number of undo steps they make.
  const std::vector<std::pair<std::function<void()>, int>> runs = {
      {[&] { Sort(0); }, 1},
      {[&] { Sort(2); }, 1},
      {[&] { Select(1, 14, 1, 14); d->InsertRowsAboveClick(); }, 1},
      {[&] { Select(1, 12, 1, 12); d->InsertRowsAboveClick(); }, 1},
      {[&] { Select(1, 19, 1, 19); d->InsertRowsAboveClick(); }, 1},
      {[&] { Select(1, 13, 1, 13); d->DeleteRowsClick(); }, 1},
      {[&] { Select(1, 17, 1, 17); d->DeleteRowsClick(); }, 1},
      {[&] { Select(2, 12, 2, 12); d->InsertColumnsBeforeClick(); }, 1},
      {[&] { Select(1, 12, 1, 12); d->InsertColumnsBeforeClick(); }, 1},
      {[&] { Select(7, 12, 7, 12); d->InsertColumnsBeforeClick(); }, 1},
      {[&] { Select(2, 12, 2, 12); d->RemoveColumnsClick(); }, 1},
      {[&] { Select(7, 12, 7, 12); d->RemoveColumnsClick(); }, 1},
      {[&] {
         Select(1, 14, 5, 14);
         d->CutClick();
         Select(1, 21, 1, 21);
         d->PasteClick();
       },
       2},
      {[&] {
         Select(8, 2, 8, 10);
         d->CopyWithFormulasClick();
         Select(10, 2, 10, 2);
         d->PasteClick();
       },
       1},
  };
  ASSERT_EQ(runs.size(), kScenarios.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    const Scenario &s = kScenarios[k];
    SCOPED_TRACE(s.name);
    messages.clear();
    const int steps = d->UndoStore().UndoCount();
    runs[k].first();
    ASSERT_EQ(d->UndoStore().UndoCount(), steps + runs[k].second);
    t->Engine().Recalculate();
    std::vector<std::vector<bool>> seen(13, std::vector<bool>(24, false));
    double total = 0, sumB = 0; // C16 and SUM($B$11:$B$15) as LibreOffice has them
    for (const ExpectedCell &e : s.cells) {
      int col = 0, row = 0;
      GridCell(e.cell, col, row);
      seen[col][row] = true;
      const std::string text = t->Odata.Cell(col, row);
      SCOPED_TRACE(std::string(e.cell) + " " + text);
      const bool model = text.rfind("=MODEL(", 0) == 0;
      if (!model) EXPECT_EQ(text, e.text);
      if (e.text[0] != '=') continue;
      const double v = Value(col, row);
      if (e.error) {
        EXPECT_TRUE(std::isnan(v)) << v;
      } else {
        ASSERT_FALSE(std::isnan(v));
        EXPECT_NEAR(v, e.value, 1e-9 * std::max(1.0, std::fabs(e.value)));
      }
      if (std::string(e.text) == "=SUM(C11:C15)") total = e.value;
      if (std::string(e.text) == "=SUM(B11:B15)") sumB = e.value;
    }
    // No cell besides LibreOffice's holds a text.
    for (int col = 1; col <= 12; ++col)
      for (int row = 2; row <= 23; ++row)
        if (!seen[col][row]) EXPECT_EQ(t->Odata.Cell(col, row), "") << "column " << col << ", row " << row - 1;
    if (std::string(s.name).find("delete the total row") != std::string::npos ||
        std::string(s.name).find("delete a column inside") != std::string::npos) {
      // The spreadsheet model lost cells of its formula: a message names it.
      ASSERT_EQ(messages.size(), 1);
      EXPECT_TRUE(messages[0].contains(QStringLiteral("Лист")) && messages[0].contains(QStringLiteral("#REF!")))
          << messages[0].toStdString();
    } else {
      EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    }
    if (std::string(s.name).find("paste a model column") != std::string::npos) {
      // The pasted model reads its own variable cells: MODEL of it at (2, 3).
      t->Odata.SetCell(12, 2, "=MODEL(\"J\";2;3)");
      t->Engine().Recalculate();
      EXPECT_NEAR(Value(12, 2), 2 * total + 3 * sumB, 1e-9);
      t->Odata.SetCell(12, 2, "");
    }
    for (int i = 0; i < runs[k].second; ++i) d->Undo();
    EXPECT_TRUE(dftest::Take(*t) == before) << "the undo left the table changed";
  }
}
