// An open optimisation or response-surface window computes its model as it stands at each run:
// the script file rewritten, the model column edited, a column inserted before it (a spreadsheet
// model's cells then lie elsewhere), and the model column deleted, each under a window that stays
// open; the value at a fixed point after each change is the changed model's.
#include "shell_fixture.h"

#include "GridView.h"
#include "contplots3d.h"
#include "dataformunit.h"
#include "optwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <fstream>

namespace {

// A table edit made under an open window, and the model's value at (1, 2) afterwards.
struct Change {
  const char *what;
  std::function<void()> edit;
  double value;
};

class OpenWindowModels : public DataTabTest {
protected:
  ox::TDataTable &Table() { return d->Table(); }
  // Model column col: its descriptor and lines from row 1 down (the rows below emptied).
  void Model(int col, const std::vector<std::string> &lines) {
    ox::TDataTable &t = Table();
    t.ColumnDescriptors[col] = "y;m;";
    for (int r = 2; r < 40; ++r) t.Odata.SetCell(col, r, "");
    for (size_t k = 0; k < lines.size(); ++k) t.Odata.SetCell(col, 2 + int(k), lines[k]);
    t.ShowNames();
    t.RefreshUsedRange();
    d->GridView()->Model()->Reset();
  }
  void Script(const std::string &expression) {
    oxtest::WriteFile("model.oxscript", "function Main()\n  ox_RESULT(1) = " + expression + "\nend function\n");
  }
  void Choose(int col) {
    d->SelectColumnsHook = [col](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                                 std::vector<int> &c, int &na, int &nb, int &nc) {
      a = {col}, b = {}, c = {};
      na = 1, nb = 0, nc = 0;
    };
  }
  // The cell (col, row) becomes current, as the user's click makes it.
  void Select(int col, int row) {
    Table().CurrentCol = col;
    Table().CurrentRow = row;
    Table().Odata.SetCurrentCell(col, row);
  }
  TOptimization *OpenOptimisation(int col) {
    Choose(col);
    auto *w = qobject_cast<TOptimization *>(d->OptimButtonClick());
    if (!w) {
      ADD_FAILURE() << messages.join(QStringLiteral(" / ")).toStdString();
      return nullptr;
    }
    EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
    w->FormActivate();
    return w;
  }
  // The value a run of the user file search gives at (x1, x2).
  static double RunAtThePoint(TOptimization &w, int x1 = 1, int x2 = 2) {
    {
      std::ofstream f("point.txt");
      f << x1 << "\t" << x2 << "\t\r\n";
    }
    for (int i = 0; i < w.ComboBox1->count(); ++i)
      if (w.ComboBox1->itemText(i).contains(QStringLiteral("(USERFILE)"))) w.ComboBox1->setCurrentIndex(i);
    w.ComboBox1Change();
    w.Edit8->setText(QStringLiteral("point.txt"));
    w.UserFileJob = TOptStruct();
    w.Office97Button1Click();
    return w.UserFileJob.ObjectiveHistory.size() == 1 ? w.UserFileJob.ObjectiveHistory[0][0] : MissingValue;
  }
  static std::string Log(TOptimization &w) { return w.RichEdit1->toPlainText().toStdString(); }
};

const std::vector<std::string> kBounds = {"lvar1 = 0", "uvar1 = 4", "lvar2 = 0", "uvar2 = 4"};

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string> &more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

}  // namespace

TEST_F(OpenWindowModels, AnOpenOptimisationWindowRunsTheModelAsItIsNow) {
  Script("ox_VARS(1) + 10 * ox_VARS(2)");
  Model(1, With({"type = script", "nvars = 2", "scriptfile = model.oxscript"}, kBounds));
  TOptimization *w = OpenOptimisation(1);
  ASSERT_NE(w, nullptr);
  w->CurrentJob.uvars[1] = 3;  // a bound the user set in the window
  EXPECT_DOUBLE_EQ(RunAtThePoint(*w), 21);
  const Change changes[] = {
      {"the script file rewritten", [&] { Script("ox_VARS(1) * ox_VARS(2) + 100"); }, 102},
      {"the model column edited", [&] { Model(1, With({"type = regression", "nvars = 2", "b0 = 5", "b1 = 1"}, kBounds)); }, 6},
      {"a column inserted before the model column",
       [&] {
         Select(1, 2);
         d->InsertColumnsBeforeClick();
         ASSERT_EQ(Table().Odata.Cell(2, 2), "type = regression");
         Table().Odata.SetCell(2, 8, "b2 = 3");
       },
       12},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    c.edit();
    EXPECT_DOUBLE_EQ(RunAtThePoint(*w), c.value) << Log(*w);
    EXPECT_NE(Log(*w).find("Моделите са променени след последното изчисление и са прочетени отново"), std::string::npos);
    // The window's settings stayed.
    EXPECT_EQ(w->CurrentJob.uvars[1], 3);
  }
  // A run after nothing changed reads nothing.
  EXPECT_DOUBLE_EQ(RunAtThePoint(*w), 12);
  EXPECT_EQ(Log(*w).find("прочетени отново"), std::string::npos);
  // Another number of variables: the window is set up again and waits for the next press.
  Model(2, {"type = regression", "nvars = 3", "b0 = 1", "lvar1 = 0", "uvar1 = 4", "lvar2 = 0", "uvar2 = 4", "lvar3 = 0",
            "uvar3 = 4"});
  w->Office97Button1Click();
  EXPECT_NE(Log(*w).find("Променливите на модела са променени след отварянето на прозореца"), std::string::npos);
  EXPECT_EQ(w->CurrentJob.nvars, 3);
  EXPECT_EQ(w->CheckListBox1->count(), 3);
  // The model column deleted: nothing runs.
  Select(2, 2);
  d->RemoveColumnsClick();
  w->Office97Button1Click();
  EXPECT_NE(Log(*w).find("Колона на модела е изтрита от таблицата"), std::string::npos) << Log(*w);
  EXPECT_FALSE(w->Running);
}

// The document saved in another folder: a script named without its folder is the file of the new
// folder from then on. The model column deleted and brought back by Ctrl+Z is the window's column
// again (an edit of it is run).
TEST_F(OpenWindowModels, AnOpenOptimisationWindowFollowsItsDocumentsFolderAndItsColumnBroughtBack) {
  Script("ox_VARS(1) + 10 * ox_VARS(2)");
  const std::string first = QDir::current().absoluteFilePath(QStringLiteral("model.oxscript")).toStdString();
  Model(1, With({"type = script", "nvars = 2", "scriptfile = model.oxscript"}, kBounds));
  TOptimization *w = OpenOptimisation(1);
  ASSERT_NE(w, nullptr);
  EXPECT_DOUBLE_EQ(RunAtThePoint(*w), 21);
  ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/elsewhere")));
  oxtest::WriteFile((root + QStringLiteral("/elsewhere/model.oxscript")).toStdString(),
                    "function Main()\n  ox_RESULT(1) = 100 * ox_VARS(1) + ox_VARS(2)\nend function\n");
  ASSERT_TRUE(d->Save((root + QStringLiteral("/elsewhere/doc.oxl")).toStdString()));
  EXPECT_DOUBLE_EQ(RunAtThePoint(*w), 102) << Log(*w);
  Select(1, 2);
  d->RemoveColumnsClick();
  w->Office97Button1Click();
  EXPECT_NE(Log(*w).find("Колона на модела е изтрита от таблицата"), std::string::npos) << Log(*w);
  d->Undo();
  ASSERT_EQ(Table().Odata.Cell(1, 2), "type = script");
  Table().Odata.SetCell(1, 4, "scriptfile = " + first);
  EXPECT_DOUBLE_EQ(RunAtThePoint(*w), 21) << Log(*w);
}

// A spreadsheet model computes its result in its own cells: after a column is inserted before it
// (and its formula follows its cells), the window writes the point into the cells where they are
// now and reads the result there.
TEST_F(OpenWindowModels, ASpreadsheetModelsCellsAreTakenAtTheRun) {
  Model(1, With({"type = spreadsheet", "nvars = 2", "vars", "0", "0", "result", "=A4*A5+A4*10"},
                {"lvars", "0", "0", "uvars", "4", "4"}));
  TOptimization *w = OpenOptimisation(1);
  ASSERT_NE(w, nullptr);
  EXPECT_DOUBLE_EQ(RunAtThePoint(*w), 12);
  Select(1, 2);
  d->InsertColumnsBeforeClick();
  // The formula followed its cells.
  ASSERT_EQ(Table().Odata.Cell(2, 8), "=B4*B5+B4*10");
  Table().Odata.SetCell(2, 8, "=B4*B5+B4*100");
  EXPECT_DOUBLE_EQ(RunAtThePoint(*w), 102) << Log(*w);
  // The user's table is as it was.
  EXPECT_EQ(Table().Odata.Cell(2, 5), "0");
  EXPECT_EQ(Table().Odata.Cell(2, 6), "0");
  EXPECT_EQ(Table().Odata.Cell(1, 5), "");
}

TEST_F(OpenWindowModels, AnOpenSurfaceWindowComputesTheModelAsItIsNow) {
  // Two levels a variable: the grid is the four corners of [0, 4]^2.
  const std::vector<std::string> levels = {"dvar1 = 0;4", "dvar2 = 0;4"};
  Script("ox_VARS(1) + 10 * ox_VARS(2)");
  Model(1, With({"type = script", "nvars = 2", "scriptfile = model.oxscript"}, levels));
  Choose(1);
  auto *w = qobject_cast<TContPlots3d *>(d->SurfaceLaunch(QStringLiteral("ContourButton")));
  ASSERT_NE(w, nullptr) << messages.join(QStringLiteral(" / ")).toStdString();
  w->resize(1200, 800);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  w->FormActivate();
  // Node (i, i) is the point (4 i, 4 i).
  auto node = [&](int i) {
    EXPECT_FALSE(w->Grid.Empty());
    return w->Grid.Empty() ? MissingValue : w->Grid.ResultMatrices[0][i][i];
  };
  EXPECT_DOUBLE_EQ(node(1), 44);
  const Change changes[] = {
      {"the script file rewritten", [&] { Script("ox_VARS(1) * ox_VARS(2) + 100"); }, 116},
      {"the model column edited", [&] { Model(1, With({"type = regression", "nvars = 2", "b0 = 5", "b1 = 1"}, levels)); }, 9},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    c.edit();
    w->PlotButton->click();
    EXPECT_DOUBLE_EQ(node(1), c.value);
  }
  EXPECT_DOUBLE_EQ(node(0), 5);
  // "Оптимизация" hands on the model as it stands, and its window follows a change too.
  Model(1, With({"type = regression", "nvars = 2", "b0 = 7", "b2 = 1"}, levels));
  std::vector<double> values;
  w->RunOptimWindow = [&](TOptimization &o) {
    values.push_back(RunAtThePoint(o, 4, 4));
    Model(1, With({"type = regression", "nvars = 2", "b0 = 8", "b2 = 2"}, levels));
    values.push_back(RunAtThePoint(o, 4, 4));
    o.close();
  };
  w->Office97Button5->click();
  EXPECT_EQ(values, (std::vector<double>{11, 16}));
  // Another number of variables is refused with a message; nothing is computed.
  messages.clear();
  Model(1, {"type = regression", "nvars = 3", "b0 = 1", "dvar1 = 0;4", "dvar2 = 0;4", "dvar3 = 0;4"});
  w->PlotButton->click();
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Променливите на модела са променени"))) << messages.front().toStdString();
  EXPECT_DOUBLE_EQ(node(1), 9);
  // The model column deleted, then brought back by Ctrl+Z and edited: the window computes it.
  Model(1, With({"type = regression", "nvars = 2", "b0 = 5", "b1 = 1"}, levels));
  w->PlotButton->click();
  Select(1, 2);
  d->RemoveColumnsClick();
  messages.clear();
  w->PlotButton->click();
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_NE(messages.join(QLatin1Char('|')).indexOf(QStringLiteral("Колона на модела е изтрита")), -1)
      << messages.join(QLatin1Char('|')).toStdString();
  d->Undo();
  ASSERT_EQ(Table().Odata.Cell(1, 4), "b0 = 5");
  Table().Odata.SetCell(1, 4, "b0 = 6");
  messages.clear();
  w->PlotButton->click();
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  EXPECT_DOUBLE_EQ(node(1), 10);
}
