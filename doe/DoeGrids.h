#pragma once
// The design grids without widgets: reading a design out of a grid, shuffling its runs, saving
// and loading design files, the transfer into the first free block of a data window with one
// undo step, and natural proportions of a mixture design from pseudo-components.
#include "GridData.h"
#include "oxmat.h"

#include <cstdint>
#include <string>

class IDataWriteTarget;

extern const char *const DoeEmptyPreviewMessage;
extern const char *const DoeNonNumericMessage;

// The used data block of a design grid (from the first data cell) as numbers, and the names of
// its columns (the last fixed row). False with the message when the grid is empty or a cell is no
// number.
bool ReadDesign(const oxgrid::GridData &grid, TDataMatrix &design, TStringsVector &names, std::string &message);

// Writes a design below the fixed rows (values in the general format of 15 significant digits):
// run numbers in column 0, names in the last fixed row.
void WriteDesign(const TDataMatrix &design, const TStringsVector &names, oxgrid::GridData &grid);

// Shuffles the runs (rows from the first data row down to the first row whose first data cell is
// empty): every column moves with its row, the run numbers of the fixed column included.
void ShuffleRuns(oxgrid::GridData &grid, uint32_t seed);

// The file a design is saved to for the name chosen under the save dialog's filter (1
// comma-separated, 2 ".oxl", 3 TAB text; another index counts as 1): the filter's extension is
// appended when the name does not end in it exactly.
std::string DesignFileName(const std::string &fileName, int filterIndex);
// Saves by the save dialog's filter into DesignFileName (savedAs). False with the reason.
bool SaveDesignFile(const oxgrid::GridData &grid, std::string fileName, int filterIndex, std::string &savedAs,
                    std::string &error);
// Loads a design file by its extension (".oxl", ".csv", ".txt": runs only, TAB-separated);
// names in the names row are cut before their first ";", and a run whose fixed cell holds no run
// number gets the number of its place. The grid is untouched on failure.
bool LoadDesignFile(const std::string &fileName, oxgrid::GridData &grid, std::string &error);

// The first block of data rows 1..rows and `width` columns whose cells are all empty, searched
// from column 1 rightwards (the names row is not examined); the table grows to hold it.
int FindFreeColumn(IDataWriteTarget &target, int rows, int width);
// Writes the design into columns p.. of the data window: one undo step (which also brings back
// the names and descriptors of those columns), names with ";n" descriptors (a ";" of a name
// written as ","), values in the general format. False (nothing written) for a start column below 1. source: the grid ReadDesign read
// the design from, if any; its cells already in the general format are copied as they stand.
bool TransferDesign(const TDataMatrix &design, const TStringsVector &names, IDataWriteTarget &target, int p,
                    const oxgrid::GridData *source = nullptr);

// Natural proportions: x_i = sum_j V[j][i] z_j for vertices V (one per row) and a pseudo-component
// run z. False with the message when the vertex count or coordinates do not fit the design.
bool PseudoToNatural(const TDataMatrix &vertices, const TDataMatrix &pseudo, TDataMatrix &natural, std::string &message);

// Marks of the design grids: the share of a row's data cells (divided by the whole column count)
// or of a column's data cells (divided by the whole row count) that have the colour.
double RowColourShare(const oxgrid::GridData &grid, int row, oxgrid::GridColor colour);
double ColumnColourShare(const oxgrid::GridData &grid, int col, oxgrid::GridColor colour);
// "Не използвай тази колона" / "Не използвай този ред": every data cell of the column (row) red,
// or back to white except where its row (column) is still marked (a share of 0.5 or more).
void MarkColumnNotUsed(oxgrid::GridData &grid, int col, bool on);
void MarkRowNotUsed(oxgrid::GridData &grid, int row, bool on);
// The colour of a mixture variable's column.
inline constexpr oxgrid::GridColor kMixtureColour = 0x008000;

// After candidate points were pasted or loaded: the initial design takes the candidate grid's
// column and row counts, but never fewer than hold its own runs (a run the user entered is never
// cut off), and every data cell of the candidates that is not red passes its colour to the same
// cell of the initial design (its mixture columns and unmarked cells follow; the rows and columns
// not to be used among the candidates are not carried over).
void FollowCandidates(const oxgrid::GridData &candidates, oxgrid::GridData &initial);
