#include "GridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include "oxtest.h"

#include <QPixmap>

namespace grid_view_test {

using namespace oxgrid;

namespace {

void Key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
}

// The data window's grid: 31 x 402, 2 fixed rows, 1 fixed column, automatic headers.
struct DataWindowGrid {
  DataWindowGrid() : grid(31, 402, 1, 2), engine(grid) {
    grid.SetAutoHeaders(true);
    grid.SetDefaultColWidth(80);
    grid.SetDefaultRowHeight(21);
    grid.SetCell(1, 1, "Име1");
    engine.SetAutoRecalc(true);
    view.SetGrid(grid, &engine);
    view.resize(600, 400);
    view.show();
  }
  // Types a text into the cell (grid coordinates) and presses Enter in the editor.
  void Type(int col, int row, const QString &text) {
    view.GoToCell(col, row);
    view.edit(view.currentIndex());
    auto *editor = view.findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    Key(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits and closes through a queued call
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  GridData grid;
  FormulaEngine engine;
  GridView view;
};

} // namespace

TEST(GridView, EditEnterAppendRowAndShowFormulas) {
  DataWindowGrid w;
  GridTableModel *m = w.view.Model();
  EXPECT_EQ(m->rowCount(), 400);
  EXPECT_EQ(m->columnCount(), 30);
  EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "A\nИме1");
  EXPECT_EQ(m->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "1");
  EXPECT_EQ(w.view.columnWidth(0), 80);

  QString edited;
  QObject::connect(m, &GridTableModel::CellEdited, [&](int, int, const QString &old) { edited = "was:" + old; });
  w.Type(1, 2, "2");
  EXPECT_EQ(w.grid.Cell(1, 2), "2");
  EXPECT_EQ(edited, "was:");
  EXPECT_EQ(w.grid.CurrentRow(), 3); // Enter moved down
  w.Type(1, 3, "=A1*3");
  EXPECT_EQ(w.grid.CurrentRow(), 4);
  EXPECT_EQ(m->data(m->IndexOf(1, 3), Qt::DisplayRole).toString(), "6");
  EXPECT_EQ(m->data(m->IndexOf(1, 3), Qt::EditRole).toString(), "=A1*3");
  w.Type(1, 2, "5"); // the dependent follows
  EXPECT_EQ(m->data(m->IndexOf(1, 3), Qt::DisplayRole).toString(), "15");

  m->SetShowFormulas(true);
  EXPECT_EQ(m->data(m->IndexOf(1, 3), Qt::DisplayRole).toString(), "=A1*3");
  m->SetShowFormulas(false);

  // Enter outside an edit moves down too.
  w.view.GoToCell(2, 5);
  Key(&w.view, Qt::Key_Return);
  EXPECT_EQ(w.grid.CurrentRow(), 6);

  // Down on the last row appends a row.
  w.view.GoToCell(2, 401);
  Key(&w.view, Qt::Key_Down);
  EXPECT_EQ(w.grid.RowCount(), 403);
  EXPECT_EQ(m->rowCount(), 401);
  EXPECT_EQ(w.grid.CurrentRow(), 402);
  EXPECT_EQ(w.grid.Cell(0, 402), "401");
}

TEST(GridView, RowsFromTheKeyboardSelectionColoursAndWidths) {
  DataWindowGrid w;
  GridTableModel *m = w.view.Model();
  w.grid.SetCell(1, 2, "first");
  w.grid.SetCell(1, 3, "second");
  w.grid.SetCellColor(1, 3, 0x0000FF);
  m->RefreshAll();
  EXPECT_EQ(m->data(m->IndexOf(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));

  w.view.GoToCell(1, 3);
  Key(&w.view, Qt::Key_Insert);
  EXPECT_EQ(w.grid.RowCount(), 403);
  EXPECT_EQ(w.grid.Cell(1, 3), "");
  EXPECT_EQ(w.grid.Cell(1, 4), "second");
  Key(&w.view, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(w.grid.RowCount(), 402);
  EXPECT_EQ(w.grid.Cell(1, 3), "second");

  w.view.selectionModel()->select(QItemSelection(m->IndexOf(2, 3), m->IndexOf(4, 6)), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(w.grid.Selection(), (GridRect{2, 3, 4, 6}));

  w.view.horizontalHeader()->resizeSection(2, 140);
  EXPECT_EQ(w.grid.ColWidth(3), 140);

  m->SetAlignmentHook([](int col, int) { return col == 1 ? QVariant(int(Qt::AlignLeft)) : QVariant(); });
  m->SetFontHook([](int, int row) {
    QFont f;
    f.setBold(row == 2);
    return QVariant(f);
  });
  EXPECT_EQ(m->data(m->IndexOf(1, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
  EXPECT_TRUE(m->data(m->IndexOf(1, 2), Qt::FontRole).value<QFont>().bold());
}

TEST(GridView, MillionRowsOpenAndScrollWithoutPerRowWork) {
  GridData grid(3, 1000002, 1, 2);
  grid.SetAutoHeaders(true);
  GridView view;
  view.SetGrid(grid, nullptr);
  view.resize(400, 300);
  view.show();
  view.GoToCell(1, 999999);
  view.scrollTo(view.currentIndex());
  EXPECT_EQ(view.Model()->rowCount(), 1000000);
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
}

// A table of many columns of the default width takes that width from the header at once (laid
// out one by one, a million columns took many minutes); columns of other widths keep theirs, and a
// layout again gives a column the user widened the grid's width back.
TEST(GridView, ManyUniformColumnsAreLaidOutInOneStep) {
  GridData grid(1000001, 3, 1, 1);
  grid.SetDefaultColWidth(80);
  grid.SetColWidth(2, 150);
  grid.SetColWidth(1000000, 30);
  GridView view;
  QElapsedTimer clock;
  clock.start();
  view.SetGrid(grid, nullptr);
  EXPECT_LT(clock.elapsed(), 30000) << "ms";
  EXPECT_EQ(view.columnWidth(0), 80);
  EXPECT_EQ(view.columnWidth(1), 150);
  EXPECT_EQ(view.columnWidth(999999), 30);
  EXPECT_EQ(view.columnWidth(123456), 80);
  view.horizontalHeader()->resizeSection(5, 200);
  EXPECT_EQ(grid.ColWidth(6), 200);
  grid.SetColWidth(6, 80);
  view.ApplyLayout();
  EXPECT_EQ(view.columnWidth(5), 80);
  EXPECT_EQ(view.columnWidth(1), 150);
}

// Rows of alternating heights (as a hand-made document of 200,000 rows sets them) reach the view
// each with its height, and the rows lie where their heights put them. (The layout's time, linear
// in the rows, is measured by bench/bench_gridview.cpp.)
TEST(GridView, RowsOfAlternatingHeightsAreLaidOutEachWithItsHeight) {
  const int rows = 200000;
  GridData grid(3, rows + 2, 1, 2);
  grid.SetDefaultRowHeight(21);
  for (int r = 2; r < rows + 2; r += 2) grid.SetRowHeight(r, 40);
  GridView view;
  view.SetGrid(grid, nullptr);
  view.resize(400, 300);
  view.show();
  QApplication::processEvents();
  for (const int row : {0, 1, 2, 12345, rows - 2, rows - 1}) EXPECT_EQ(view.rowHeight(row), row % 2 == 0 ? 40 : 21) << row;
  EXPECT_EQ(view.verticalHeader()->sectionPosition(rows - 1), (rows / 2) * 40 + (rows / 2 - 1) * 21);
  EXPECT_EQ(view.verticalHeader()->length(), (rows / 2) * (40 + 21));
}

// Sections of the largest size a document may give (1,048,575 pixels: a column, a row and the row
// labels) are painted with memory of the view's size: the part of a section in view is painted, and
// the row labels are shown no wider than a screen. (Painted whole, through pictures of their size,
// they took over 600 MB.) The grid keeps the sizes it was given.
TEST(GridView, SectionsOfTheLargestSizeArePaintedWithLittleMemory) {
  GridData grid(4, 6, 1, 2);
  grid.SetAutoHeaders(true);
  grid.SetColWidth(0, 1048575);
  grid.SetColWidth(1, 1048575);
  grid.SetRowHeight(2, 1048575);
  grid.SetCell(1, 2, "x");
  GridView view;
  view.SetGrid(grid, nullptr);
  view.resize(800, 600);
  view.show();
  QApplication::processEvents();
  oxtest::ResetMemoryPeak();
  const long base = oxtest::StatusKb("VmRSS:");
  const QPixmap shown = view.grab();
  view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
  const QPixmap scrolled = view.grab();
  EXPECT_LT(oxtest::StatusKb("VmHWM:") - base, 64 * 1024);
  EXPECT_FALSE(shown.isNull() || scrolled.isNull());
  EXPECT_EQ(view.columnWidth(0), 1048575);
  EXPECT_EQ(view.rowHeight(0), 1048575);
  EXPECT_LE(view.verticalHeader()->width(), 4096);
  EXPECT_EQ(grid.ColWidth(0), 1048575);
}

namespace {
void Mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
} // namespace

// Dragging the fill handle of a selection extends it and fills the new cells; the owner hears of
// the fill before any cell changes and after all of them.
TEST(GridView, FillHandleDragFillsTheNewCells) {
  DataWindowGrid w;
  GridTableModel *m = w.view.Model();
  w.grid.SetCell(1, 2, "1");
  w.grid.SetCell(1, 3, "2");
  w.grid.SetCell(1, 6, "held data");
  EXPECT_TRUE(w.view.FillHandleRect().isEmpty()); // off unless asked for
  w.view.SetFillHandle(true);
  std::vector<std::string> heard;
  w.view.FillStarting = [&](const GridRect &t) {
    heard.push_back("starting " + std::to_string(t.Bottom) + " " + w.grid.Cell(1, 6));
  };
  w.view.FillDone = [&](const GridRect &t) { heard.push_back("done " + std::to_string(t.Bottom) + " " + w.grid.Cell(1, 6)); };
  w.view.GoToCell(1, 2);
  w.view.selectionModel()->select(QItemSelection(m->IndexOf(1, 2), m->IndexOf(1, 3)), QItemSelectionModel::ClearAndSelect);
  const QRect handle = w.view.FillHandleRect();
  ASSERT_FALSE(handle.isEmpty());
  EXPECT_TRUE(handle.contains(w.view.visualRect(m->IndexOf(1, 3)).bottomRight()));
  QWidget *port = w.view.viewport();
  Mouse(port, QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
  Mouse(port, QEvent::MouseMove, w.view.visualRect(m->IndexOf(2, 5)).center(), Qt::LeftButton);
  EXPECT_EQ(w.grid.Selection(), (GridRect{1, 2, 1, 5})); // further down than right: down
  EXPECT_TRUE(heard.empty());                            // nothing filled while dragging
  Mouse(port, QEvent::MouseMove, w.view.visualRect(m->IndexOf(1, 7)).center(), Qt::LeftButton);
  Mouse(port, QEvent::MouseButtonRelease, w.view.visualRect(m->IndexOf(1, 7)).center(), Qt::NoButton);
  EXPECT_EQ(heard, (std::vector<std::string>{"starting 7 held data", "done 7 5"}));
  for (int r = 4; r <= 7; ++r) EXPECT_EQ(w.grid.Cell(1, r), std::to_string(r - 1)) << r;
  EXPECT_EQ(w.grid.Selection(), (GridRect{1, 2, 1, 7}));
  EXPECT_EQ(m->data(m->IndexOf(1, 7), Qt::DisplayRole).toString(), "6");

  // A press beside the handle selects as usual and fills nothing.
  heard.clear();
  Mouse(port, QEvent::MouseButtonPress, w.view.visualRect(m->IndexOf(3, 3)).center(), Qt::LeftButton);
  Mouse(port, QEvent::MouseButtonRelease, w.view.visualRect(m->IndexOf(3, 3)).center(), Qt::NoButton);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(w.grid.CurrentCol(), 3);
}

}  // namespace grid_view_test
