#pragma once
// ReferenceShift: the references of a formula made to follow the cells they point at, as the
// spreadsheets do, when rows or columns are inserted or deleted (LineEdit), when a block of cells
// is moved to another place (BlockMove, cut and paste), and when a formula itself goes to another
// cell (Relocation, the rows of a sort).
//
// - Insert and delete: every reference names the same cell as before, whatever its "$" parts
//   ("$" only decides what a copy does, and is kept as written). A reference to a deleted cell
//   becomes #REF!. A range keeps the cells of it that remain: deleting lines inside it or at its
//   ends shrinks it, inserting lines after its first line and up to its last grows it, inserting
//   before (or at) its first line moves it, and deleting all its lines makes it #REF!.
// - Block move: a cell reference into the block follows it, and so does a range that lies wholly
//   inside the block; every other reference stays, also one to the cells the block lands on
//   (what LibreOffice Calc does when it moves a range).
// - Relocation by dCol columns and dRow rows: the parts without "$" move by them, the "$" parts
//   stay; a reference pushed off the sheet (before its first row or column) becomes #REF!.
//
// A reference whose new place lies beyond the last row (50,000,000) or column (ZZZ) a reference
// may name becomes #REF! as well. The text around the references (blanks, names, texts in quotes)
// is kept as typed, and a reference that does not change keeps its spelling. A reference the parser
// reads as #REF! already (row 0) stays as it is.
//
// Besides formulas, two other texts hold references: the ranges of a model text ("A1:B20",
// RewriteReferenceText) and the model columns it names ("MODEL(C)", RewriteModelColumnNames); a
// formula's MODEL("C"; ...) names a column the same way. A column so named follows its column
// through inserts, deletes and moves; a deleted one becomes #REF!.
//
// Grid coordinates (column, row) from 0, fixed ones included: a reference names column letters
// from fixedCols on and row numbers from fixedRows on (the parser's notation, FormulaParser.h).

#include "GridData.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oxgrid {

// Where a reference's cells go. Each operation gets the place as it is and changes it to the new
// one, or returns false when the cells are gone (the reference becomes #REF!).
class ReferenceMap {
public:
  virtual ~ReferenceMap() = default;
  // One cell; absCol/absRow: the parts written with "$".
  virtual bool Cell(int &col, int &row, bool absCol, bool absRow) const = 0;
  // A range from corner 1 to corner 2 as written (either may be the larger).
  virtual bool Range(int &col1, int &row1, bool abs1Col, bool abs1Row, int &col2, int &row2, bool abs2Col,
                     bool abs2Row) const = 0;
  // A column named by its letters (a model column).
  virtual bool Column(int &col) const = 0;
};

// Lines (rows or columns) inserted or deleted.
class LineEdit : public ReferenceMap {
public:
  // count lines inserted before line `at` (rows when rows is set, else columns).
  static LineEdit Insert(bool rows, int at, int count);
  // count lines deleted from `at` on.
  static LineEdit Delete(bool rows, int at, int count);
  // The lines listed deleted (in any order; repeats count once).
  static LineEdit DeleteSet(bool rows, std::vector<int> lines);

  bool Rows() const { return rows_; }
  // The new number of a line; -1 when it was deleted.
  int Map(int line) const;
  // The new span of lines first..last (first <= last); false when every one of them was deleted.
  bool MapSpan(int &first, int &last) const;

  bool Cell(int &col, int &row, bool absCol, bool absRow) const override;
  bool Range(int &col1, int &row1, bool abs1Col, bool abs1Row, int &col2, int &row2, bool abs2Col,
             bool abs2Row) const override;
  bool Column(int &col) const override;

private:
  void CountDeleted();
  bool rows_ = true;
  int insertAt_ = 0, insertCount_ = 0;
  std::vector<std::pair<int, int>> deleted_; // runs of deleted lines, first and last, ascending, apart
  std::vector<long long> deletedThrough_;    // lines deleted up to the end of each run
};

// The cells of a block moved by dCol columns and dRow rows.
class BlockMove : public ReferenceMap {
public:
  // columnsFollow: the block holds everything its columns hold, so that a column named (a model
  // column) goes where the block goes.
  BlockMove(const GridRect &from, int dCol, int dRow, bool columnsFollow = false)
      : from_(from), dCol_(dCol), dRow_(dRow), columnsFollow_(columnsFollow) {}
  bool Cell(int &col, int &row, bool absCol, bool absRow) const override;
  bool Range(int &col1, int &row1, bool abs1Col, bool abs1Row, int &col2, int &row2, bool abs2Col,
             bool abs2Row) const override;
  bool Column(int &col) const override;

private:
  GridRect from_;
  int dCol_, dRow_;
  bool columnsFollow_;
};

// A formula copied dCol columns right and dRow rows down (negative: left, up).
class Relocation : public ReferenceMap {
public:
  Relocation(int dCol, int dRow) : dCol_(dCol), dRow_(dRow) {}
  bool Cell(int &col, int &row, bool absCol, bool absRow) const override;
  bool Range(int &col1, int &row1, bool abs1Col, bool abs1Row, int &col2, int &row2, bool abs2Col,
             bool abs2Row) const override;
  // Model columns are named by texts, which a copy keeps.
  bool Column(int &col) const override;

private:
  int dCol_, dRow_;
};

// The formula text with its references (cells, ranges, MODEL's column texts) put where map says;
// the text itself when nothing changes or it is no formula. lost (when given) is set when a
// reference became #REF!.
std::string RewriteFormula(std::string_view formula, const ReferenceMap &map, int fixedCols, int fixedRows,
                           bool *lost = nullptr);

// The same for a text of cell references without "=" in front, such as the range of a model
// text ("A1:B20"); only its cells and ranges are looked at.
std::string RewriteReferenceText(std::string_view text, const ReferenceMap &map, int fixedCols, int fixedRows,
                                 bool *lost = nullptr);

// The model columns a text names as "MODEL(" letters ")" (any case, blanks allowed around the
// letters) put where map says; a column gone becomes MODEL(#REF!).
std::string RewriteModelColumnNames(std::string_view text, const ReferenceMap &map, int fixedCols,
                                    bool *lost = nullptr);

} // namespace oxgrid
