// The references of formulas made to follow their cells: lines inserted and deleted, a block
// moved, a formula relocated. The generated cases are checked against a model of their own that
// knows nothing of the rewriter: the sheet's lines as a list of identities, an insert putting new
// ones in, a delete taking some out; a reference points at identities, and after the edit it must
// name the places where those identities stand (a range: from its first remaining line to its
// last), or be #REF! when none is left.
#include "FormulaEngine.h"
#include "FormulaParser.h"
#include "GridText.h"
#include "ReferenceShift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace oxgrid;

namespace {

constexpr int kFixedCols = 1, kFixedRows = 2;

// The lines of one axis as identities: line i of the sheet holds lines[i].
struct LineModel {
  std::vector<int> lines;
  explicit LineModel(int n) {
    for (int i = 0; i < n; ++i) lines.push_back(i);
  }
  void Insert(int at, int count) {
    std::vector<int> fresh(static_cast<size_t>(count), -1); // new lines hold no old identity
    lines.insert(lines.begin() + at, fresh.begin(), fresh.end());
  }
  void Delete(const std::vector<int> &gone) {
    std::vector<int> kept;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
      if (std::find(gone.begin(), gone.end(), i) == gone.end()) kept.push_back(lines[i]);
    lines = kept;
  }
  int Where(int identity) const {
    const auto it = std::find(lines.begin(), lines.end(), identity);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
  }
};

std::string RefText(int col, int row, bool absCol, bool absRow) {
  return std::string(absCol ? "$" : "") + ColumnLetters(col - kFixedCols) + (absRow ? "$" : "") +
         std::to_string(row - kFixedRows + 1);
}

struct Ref {
  int c1, r1, c2, r2;
  bool a1c, a1r, a2c, a2r;
  bool range;
};

} // namespace

// Random formulas of cells and ranges with random "$" parts, random inserts and deletes of rows or
// columns: every reference names where its identities went.
TEST(ReferenceShift, GeneratedInsertsAndDeletesFollowTheCells) {
  std::mt19937 rng(20240611);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  constexpr int kLines = 40; // lines of the axis that changes, fixed ones included
  for (int round = 0; round < 3000; ++round) {
    const bool rows = pick(0, 1) == 1;
    const int fixed = rows ? kFixedRows : kFixedCols;
    LineModel model(kLines);
    LineEdit edit = LineEdit::Insert(rows, 0, 0);
    std::string what;
    switch (pick(0, 2)) {
    case 0: {
      const int at = pick(fixed, kLines), count = pick(1, 4);
      edit = LineEdit::Insert(rows, at, count);
      model.Insert(at, count);
      what = "insert " + std::to_string(count) + " at " + std::to_string(at);
      break;
    }
    case 1: {
      const int at = pick(fixed, kLines - 1), count = pick(1, 5);
      std::vector<int> gone;
      for (int k = at; k < std::min(kLines, at + count); ++k) gone.push_back(k);
      edit = LineEdit::Delete(rows, at, static_cast<int>(gone.size()));
      model.Delete(gone);
      what = "delete " + std::to_string(gone.size()) + " from " + std::to_string(at);
      break;
    }
    default: {
      std::vector<int> gone;
      for (int k = fixed; k < kLines; ++k)
        if (pick(0, 3) == 0) gone.push_back(k);
      edit = LineEdit::DeleteSet(rows, gone);
      model.Delete(gone);
      what = "delete a set of " + std::to_string(gone.size());
    }
    }
    // The formula: references joined by operators, a quoted text that looks like a cell and a name.
    std::vector<Ref> refs;
    std::string formula = "=";
    const int n = pick(1, 5);
    for (int k = 0; k < n; ++k) {
      Ref r{};
      r.range = pick(0, 2) == 0;
      r.c1 = pick(kFixedCols, kLines - 1);
      r.r1 = pick(kFixedRows, kLines - 1);
      r.c2 = pick(kFixedCols, kLines - 1);
      r.r2 = pick(kFixedRows, kLines - 1);
      r.a1c = pick(0, 1), r.a1r = pick(0, 1), r.a2c = pick(0, 1), r.a2r = pick(0, 1);
      refs.push_back(r);
      if (k > 0) formula += k % 2 ? "+" : "*";
      if (r.range)
        formula += "SUM(" + RefText(r.c1, r.r1, r.a1c, r.a1r) + ":" + RefText(r.c2, r.r2, r.a2c, r.a2r) + ")";
      else
        formula += RefText(r.c1, r.r1, r.a1c, r.a1r);
    }
    formula += "&\"B7\"";
    // Expected: each reference from the model.
    std::string expected = "=";
    bool expectLost = false;
    for (size_t k = 0; k < refs.size(); ++k) {
      Ref r = refs[k];
      if (k > 0) expected += k % 2 ? "+" : "*";
      int &line1 = rows ? r.r1 : r.c1, &line2 = rows ? r.r2 : r.c2;
      std::string text;
      if (r.range) {
        const int lo = std::min(line1, line2), hi = std::max(line1, line2);
        int first = -1, last = -1;
        for (int id = lo; id <= hi; ++id) {
          const int at = model.Where(id);
          if (at < 0) continue;
          if (first < 0) first = at;
          last = at;
        }
        if (first < 0) {
          text = "#REF!";
        } else {
          const bool oneLow = line1 <= line2;
          line1 = oneLow ? first : last;
          line2 = oneLow ? last : first;
          text = RefText(r.c1, r.r1, r.a1c, r.a1r) + ":" + RefText(r.c2, r.r2, r.a2c, r.a2r);
        }
        expected += "SUM(" + text + ")";
      } else {
        line1 = model.Where(line1);
        text = line1 < 0 ? "#REF!" : RefText(r.c1, r.r1, r.a1c, r.a1r);
        expected += text;
      }
      expectLost = expectLost || text == "#REF!";
    }
    expected += "&\"B7\"";
    bool lost = false;
    const std::string got = RewriteFormula(formula, edit, kFixedCols, kFixedRows, &lost);
    ASSERT_EQ(got, expected) << (rows ? "rows: " : "columns: ") << what << " in " << formula;
    EXPECT_EQ(lost, expectLost) << formula;
    // What the rewrite gives parses, and an edit that changes nothing leaves the text as it is.
    EXPECT_NE(ParseFormula(got, kFixedCols, kFixedRows).tree, nullptr) << got;
    EXPECT_EQ(RewriteFormula(formula, LineEdit::Insert(rows, kLines, 0), kFixedCols, kFixedRows), formula);
  }
}

// Hand-picked cases of each rule, the LibreOffice Calc behaviour they follow alongside.
TEST(ReferenceShift, CasesOfEachRule) {
  struct Case {
    const char *name, *formula;
    int kind; // 0 insert rows, 1 delete rows, 2 insert columns, 3 delete columns, 4 move, 5 relocate
    int at, count; // relocate: the columns and rows it moves by
    const char *expected;
    bool lost;
  } cases[] = {
      // Rows 1..5 of column A are grid rows 2..6.
      {"total below an insert inside its range grows", "=SUM(A1:A5)", 0, 4, 1, "=SUM(A1:A6)", false},
      {"insert at a range's first row moves it", "=SUM(A2:A5)", 0, 3, 2, "=SUM(A4:A7)", false},
      {"insert below a range leaves it", "=SUM(A1:A5)", 0, 7, 1, "=SUM(A1:A5)", false},
      {"absolute parts move too and keep their $", "=A1/A$6+$B$7", 0, 3, 1, "=A1/A$7+$B$8", false},
      {"a deleted cell is #REF!", "=A1/A$6", 1, 7, 1, "=A1/#REF!", true},
      {"a range loses its deleted rows", "=SUM(A1:A5)", 1, 3, 2, "=SUM(A1:A3)", false},
      {"a range all deleted is #REF!", "=SUM(A2:A3)+1", 1, 3, 2, "=SUM(#REF!)+1", true},
      {"corners written reversed stay reversed", "=SUM(A5:A1)", 1, 2, 1, "=SUM(A4:A1)", false},
      {"texts and names are no references", "=\"A3\"&A3&LOG10(A3)", 0, 2, 1, "=\"A3\"&A4&LOG10(A4)", false},
      {"blanks between the corners are kept", "=SUM( a1 : a3 )", 0, 2, 1, "=SUM( a2 : a4 )", false},
      {"MODEL's column text follows its column", "=MODEL(\"C\";A1;B1)", 2, 2, 1, "=MODEL(\"D\";A1;C1)", false},
      {"MODEL's deleted column is #REF!", "=MODEL(\"C\";A1;B1)", 3, 3, 1, "=MODEL(#REF!;A1;B1)", true},
      {"a #REF! stays", "=#REF!+A3", 0, 2, 1, "=#REF!+A4", false},
      {"columns: a range shrinks from the left", "=SUM(B1:D1)", 3, 2, 2, "=SUM(B1:B1)", false},
      {"move: a cell in the block follows", "=A3+B3+A4", 4, 0, 0, "=A8+B8+A4", false},
      {"move: a range inside follows, one across stays", "=SUM(A3:B3)+SUM(A2:A3)", 4, 0, 0, "=SUM(A8:B8)+SUM(A2:A3)", false},
      {"relocate: relative parts move, $ parts stay", "=A1*B$1+$C2", 5, 0, 2, "=A3*B$1+$C4", false},
      {"relocate: off the sheet is #REF!", "=A1+A3", 5, 0, -2, "=#REF!+A1", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool lost = false;
    std::string got;
    if (c.kind <= 3) {
      const bool rows = c.kind <= 1;
      const LineEdit e = c.kind % 2 == 0 ? LineEdit::Insert(rows, c.at, c.count) : LineEdit::Delete(rows, c.at, c.count);
      got = RewriteFormula(c.formula, e, kFixedCols, kFixedRows, &lost);
    } else if (c.kind == 4) {
      // A3:C3 (grid row 4, columns 1..3) moved down five rows.
      got = RewriteFormula(c.formula, BlockMove({1, 4, 3, 4}, 0, 5), kFixedCols, kFixedRows, &lost);
    } else {
      got = RewriteFormula(c.formula, Relocation(c.at, c.count), kFixedCols, kFixedRows, &lost);
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(lost, c.lost);
  }
}

// The model text's ranges and model references, and a #REF! read by the engine as that error.
TEST(ReferenceShift, ModelTextsAndTheRefError) {
  bool lost = false;
  EXPECT_EQ(RewriteReferenceText(" A1:B20", LineEdit::Insert(false, 1, 1), kFixedCols, kFixedRows, &lost), " B1:C20");
  EXPECT_EQ(RewriteReferenceText("a1:b20", LineEdit::Delete(true, 5, 3), kFixedCols, kFixedRows, &lost), "a1:b17");
  EXPECT_FALSE(lost);
  EXPECT_EQ(RewriteReferenceText("C1:C5", LineEdit::Delete(false, 3, 1), kFixedCols, kFixedRows, &lost), "#REF!");
  EXPECT_TRUE(lost);
  lost = false;
  EXPECT_EQ(RewriteModelColumnNames("MODEL(C)", LineEdit::Insert(false, 2, 2), kFixedCols, &lost), "MODEL(E)");
  EXPECT_EQ(RewriteModelColumnNames("stat-model = model( b )", LineEdit::Delete(false, 1, 1), kFixedCols, &lost),
            "stat-model = model( A )");
  EXPECT_FALSE(lost);
  EXPECT_EQ(RewriteModelColumnNames("MODEL(B)", LineEdit::Delete(false, 2, 1), kFixedCols, &lost), "MODEL(#REF!)");
  EXPECT_TRUE(lost);

  GridData grid(4, 6, 1, 2);
  FormulaEngine engine(grid);
  grid.SetCell(1, 2, "=#REF!+1");
  grid.SetCell(1, 3, "=SUM(#ref!)");
  engine.Recalculate();
  for (int row : {2, 3}) {
    ASSERT_TRUE(engine.CellValue(1, row).IsError());
    EXPECT_EQ(engine.CellValue(1, row).error, FormulaError::Ref);
  }
}
