// A computation works in the folder of its document. Opening a document makes the document's
// folder the current one; a computation that runs meanwhile (an optimisation, a surface grid, the
// grid function MODEL of a table from another folder) keeps writing its evaluation database, its
// script's files and its logs, and keeps reading its script, in its own document's folder, and
// leaves no temporary point file behind. The other document is opened from inside the
// computation's own event pump, as a user's open comes in.
#include "shell_fixture.h"

#include "contplots3d.h"
#include "datadocs.h"
#include "optwindow.h"
#include "oxmat.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <set>

namespace computation_folder_test {

namespace fs = std::filesystem;

// A VBScript model that notes each run as a line of runs.txt (a relative name of the script) and
// gives value, a VBScript expression of ox_VARS. A run takes at least 20 ms, so that the
// computation lets events through while it runs.
std::string CountingScript(const std::string &value) {
  return "Sub main()\n"
         "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
         "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)\n"
         "  f.WriteLine \"run\"\n"
         "  f.Close\n"
         "  t0 = Timer\n"
         "  Do While Timer - t0 < 0.02 And Timer >= t0\n"
         "  Loop\n"
         "  ox_RESULT(1) = " + value + "\n"
         "End Sub\n";
}

std::set<std::string> Entries(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

int Lines(const std::string &file) {
  std::ifstream in(file);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += !line.empty() && line != "\r";
  return count;
}

size_t Rows(const std::string &file) {
  TDataMatrix rows;
  int status = 0;
  if (std::ifstream(file).good()) ReadNumericLines(file, -1, -1, status, rows);
  return rows.size();
}

class ComputationFolder : public DataTabTest {
protected:
  // A folder of root with the given files (name, content).
  std::string Folder(const std::string &name, const std::vector<std::pair<std::string, std::string>> &files = {}) {
    const std::string folder = root.toStdString() + "/" + name;
    fs::create_directories(folder);
    for (const auto &[file, text] : files) oxtest::WriteFile(folder + "/" + file, text);
    return folder;
  }
  // Model lines into column col of a table (a model column), cells (column, row, text) besides.
  static void Fill(ox::TDataTable &t, const std::vector<std::string> &model,
                   const std::vector<std::tuple<int, int, std::string>> &cells = {}) {
    t.ColumnDescriptors[2] = "model;m;";
    for (size_t k = 0; k < model.size(); ++k) t.Odata.SetCell(2, 2 + static_cast<int>(k), model[k]);
    for (const auto &[c, r, text] : cells) t.Odata.SetCell(c, r, text);
    t.ShowNames();
    t.RefreshUsedRange();
  }
  // A document path with a model in column B (and the cells given).
  static std::string Document(const std::string &path, const std::vector<std::string> &model,
                              const std::vector<std::tuple<int, int, std::string>> &cells = {}) {
    ox::TDataTable t;
    Fill(t, model, cells);
    std::vector<std::string> notices;
    std::string error;
    EXPECT_TRUE(ox::SaveDataFile(t, path, true, notices, error)) << error;
    return path;
  }
  TDataform *Open(const std::string &path) {
    auto *w = dynamic_cast<TDataform *>(main->OpenDocumentInNewTab(QString::fromStdString(path)));
    EXPECT_NE(w, nullptr) << path << " " << messages.join(QLatin1Char('|')).toStdString();
    return w;
  }
  // Runs open(path) once, from the event pump, as soon as ready() holds.
  struct OpenWhen {
    QTimer timer;
    bool opened = false;
    OpenWhen(ComputationFolder &t, std::function<bool()> ready, std::string path) {
      timer.setInterval(0);
      QObject::connect(&timer, &QTimer::timeout, [this, &t, ready, path] {
        if (opened || !ready()) return;
        opened = true;
        timer.stop();
        t.Open(path);
      });
      timer.start();
    }
  };
};

// An optimisation of the document in folder A while the document of folder B opens: the
// selected data column as the user point file; a local search, each of whose points goes through
// a temporary point file; and a two-step sequence whose file the window names by a relative name,
// run after B was opened. The script's file, the evaluation database, the window's log file and
// point log take every point in A, the temporary point files go, and B holds its document alone.
TEST_F(ComputationFolder, AnOptimisationWritesOnlyIntoItsDocumentsFolder) {
  const std::vector<std::string> model = {"type = script", "nvars = 1", "scriptfile = count.vbs", "dbfile = runs.db",
                                          "lvar1 = -5", "uvar1 = 5"};
  struct Case {
    const char *name;
    bool userFile;        // the data column C (1..5) selected as the user point file
    const char *method;   // else this method, with so many evaluations
    const char *budget;
    bool sequence;        // a second step from steps.optseq in A; B opened before the run
  };
  const Case cases[] = {{"user file", true, "", "", false},
                        {"Hooke-Jeeves", false, "(HOOKEJEEVES)", "60", false},
                        {"sequence after an open", false, "(RND)", "20", true}};
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ++k;
    const std::string a = Folder("optA" + std::to_string(k), {{"count.vbs", CountingScript("(ox_VARS(1) - 1) ^ 2 + 2")}});
    const std::string b = Folder("optB" + std::to_string(k));
    std::vector<std::tuple<int, int, std::string>> data;
    for (int r = 0; r < 5; ++r) data.emplace_back(3, 2 + r, std::to_string(r + 1));
    Document(a + "/docA.oxl", model, data);
    Document(b + "/docB.oxl", {"type = regression", "nvars = 1", "b0 = 1"});
    if (c.sequence) oxtest::WriteFile(a + "/steps.optseq", "omethd=11; niters=20;\r\n");

    TDataform *doc = Open(a + "/docA.oxl");
    ASSERT_NE(doc, nullptr);
    doc->SelectColumnsHook = [&c](const std::string &, const ox::TDataTable &, std::vector<int> &objectives,
                                  std::vector<int> &points, std::vector<int> &constraints, int &na, int &nb, int &nc) {
      objectives = {2};
      points = c.userFile ? std::vector<int>{3} : std::vector<int>{};
      constraints.clear();
      na = 1;
      nb = static_cast<int>(points.size());
      nc = 0;
    };
    auto *opt = qobject_cast<TOptimization *>(doc->OptimButtonClick());
    ASSERT_NE(opt, nullptr) << messages.join(QLatin1Char('|')).toStdString();
    opt->FormActivate();
    if (!c.userFile) {
      for (int i = 0; i < opt->ComboBox1->count(); ++i)
        if (opt->ComboBox1->itemText(i).contains(QLatin1String(c.method))) opt->ComboBox1->setCurrentIndex(i);
      opt->ComboBox1Change();
      opt->Edit5->setText(QLatin1String(c.budget));
      opt->Edit5Change();
    }
    if (c.sequence) {
      opt->Edit7->setText(QStringLiteral("steps.optseq"));
      ASSERT_NE(Open(b + "/docB.oxl"), nullptr);
    }
    OpenWhen second(*this, [&] { return !c.sequence && opt->Engine().EvaluationCounter >= 2; }, b + "/docB.oxl");
    opt->Office97Button1Click();
    EXPECT_EQ(second.opened, !c.sequence);
    EXPECT_EQ(QDir::currentPath().toStdString(), b);  // the current folder follows the opened document
    EXPECT_EQ(opt->Steps.size(), c.sequence ? 2u : 1u);

    std::set<std::string> mine = {"docA.oxl", "count.vbs", "runs.txt", "runs.db", opt->PointLogFile.toStdString(),
                                  opt->LogFile.toStdString()};
    if (c.userFile) mine.insert(opt->PointFileName.toStdString());
    if (c.sequence) mine.insert("steps.optseq");
    EXPECT_EQ(Entries(a), mine);
    EXPECT_EQ(Entries(b), (std::set<std::string>{"docB.oxl"}));
    // Every run of the script after the open, too: a row of the database and a line of its file.
    EXPECT_GE(Lines(a + "/runs.txt"), c.userFile ? 5 : 10);
    EXPECT_EQ(Rows(a + "/runs.db"), static_cast<size_t>(Lines(a + "/runs.txt")));
    EXPECT_EQ(Rows(a + "/" + opt->PointLogFile.toStdString()), static_cast<size_t>(opt->Engine().ResultsRowCounter));
    EXPECT_NE(ReadText(QString::fromStdString(a) + QLatin1Char('/') + opt->LogFile).indexOf(QStringLiteral("Оптимизацията завърши")),
              -1);
  }
}

// A surface grid of the document in folder A, started after the document of folder B (which has
// a script of the same name) was opened, while a third document opens: the grid runs A's script,
// which writes its file and the database in A; B and C hold what they held.
TEST_F(ComputationFolder, ASurfaceGridRunsTheScriptOfItsDocumentsFolder) {
  const std::vector<std::string> model = {"type = script", "nvars = 2", "scriptfile = sum.vbs", "dvar1 = 1;2;3",
                                          "dvar2 = 0;5", "dbfile = runs.db"};
  const std::string a = Folder("gridA", {{"sum.vbs", CountingScript("ox_VARS(1) + ox_VARS(2)")}});
  const std::string b = Folder("gridB", {{"sum.vbs", CountingScript("100 * ox_VARS(1)")}});
  const std::string c = Folder("gridC");
  Document(a + "/docA.oxl", model);
  Document(b + "/docB.oxl", model);
  Document(c + "/docC.oxl", {"type = regression", "nvars = 1", "b0 = 1"});
  TDataform *doc = Open(a + "/docA.oxl");
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(Open(b + "/docB.oxl"), nullptr);
  ASSERT_EQ(QDir::currentPath().toStdString(), b);

  doc->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &objectives,
                              std::vector<int> &points, std::vector<int> &constraints, int &na, int &nb, int &nc) {
    objectives = {2};
    points.clear();
    constraints.clear();
    na = 1;
    nb = 0;
    nc = 0;
  };
  TContPlots3d *w = nullptr;
  OpenWhen third(*this, [&w] { return w && w->Busy(); }, c + "/docC.oxl");
  w = qobject_cast<TContPlots3d *>(doc->SurfaceLaunch(QStringLiteral("ContourButton")));
  ASSERT_NE(w, nullptr) << messages.join(QLatin1Char('|')).toStdString();
  w->resize(1200, 800);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive() && !w->Busy(); }));
  w->FormActivate();
  ASSERT_TRUE(WaitUntil([&] { return !w->Busy() && !w->Grid.Empty(); }));
  EXPECT_TRUE(third.opened);

  ASSERT_EQ(w->Grid.ResultMatrices.size(), 1u);
  const double x1[] = {1, 2, 3}, x2[] = {0, 5};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_DOUBLE_EQ(w->Grid.ResultMatrices[0][i][j], x1[i] + x2[j]) << i << "," << j;
  EXPECT_EQ(Entries(a), (std::set<std::string>{"docA.oxl", "sum.vbs", "runs.txt", "runs.db"}));
  EXPECT_EQ(Lines(a + "/runs.txt"), 6);
  EXPECT_EQ(Rows(a + "/runs.db"), 6u);
  EXPECT_EQ(Entries(b), (std::set<std::string>{"docB.oxl", "sum.vbs"}));
  EXPECT_EQ(Entries(c), (std::set<std::string>{"docC.oxl"}));
}

// MODEL of tables of two folders, each with a script model of the same script name and the same
// database name, and of a new table made while the first folder was current: each evaluates its
// own folder's script and keeps its rows in its own folder's database, whichever folder is
// current.
TEST_F(ComputationFolder, ModelOfEachTableWorksInItsOwnDocumentsFolder) {
  const std::vector<std::string> model = {"type = script", "nvars = 2", "scriptfile = sum.vbs", "dbfile = runs.db",
                                          "lvar1 = 0", "uvar1 = 10", "lvar2 = 0", "uvar2 = 10"};
  const std::string a = Folder("modelA", {{"sum.vbs", CountingScript("ox_VARS(1) + ox_VARS(2) + 2")}});
  const std::string b = Folder("modelB", {{"sum.vbs", CountingScript("ox_VARS(1) * ox_VARS(2)")}});
  Document(a + "/docA.oxl", model, {{3, 2, "=MODEL(\"B\";2;5)"}});
  Document(b + "/docB.oxl", model, {{3, 2, "=MODEL(\"B\";2;5)"}});
  TDataform *docA = Open(a + "/docA.oxl");
  ASSERT_NE(docA, nullptr);
  ASSERT_EQ(QDir::currentPath().toStdString(), a);
  auto *fresh = dynamic_cast<TDataform *>(main->OpenNewClick());
  ASSERT_NE(fresh, nullptr);
  Fill(fresh->Table(), model, {{3, 2, "=MODEL(\"B\";3;4)"}});
  TDataform *docB = Open(b + "/docB.oxl");
  ASSERT_NE(docB, nullptr);
  ASSERT_EQ(QDir::currentPath().toStdString(), b);

  struct Case {
    const char *name;
    TDataform *window;
    double value;
  };
  const Case cases[] = {{"document of A", docA, 9}, {"new table made in A", fresh, 9}, {"document of B", docB, 10}};
  for (int round = 0; round < 2; ++round)
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (round ? ", again" : ""));
      ox::TDataTable &t = c.window->Table();
      t.Engine().Recalculate();
      const oxgrid::Value v = t.Engine().CellValue(3, 2);
      ASSERT_TRUE(v.IsNumber()) << messages.join(QLatin1Char('|')).toStdString();
      EXPECT_DOUBLE_EQ(v.num, c.value);
    }
  // One run per point and table, each in its folder; the second round came from the databases.
  EXPECT_EQ(Lines(a + "/runs.txt"), 2);
  EXPECT_EQ(Rows(a + "/runs.db"), 2u);
  EXPECT_EQ(Lines(b + "/runs.txt"), 1);
  EXPECT_EQ(Rows(b + "/runs.db"), 1u);
  EXPECT_EQ(Entries(a), (std::set<std::string>{"docA.oxl", "sum.vbs", "runs.txt", "runs.db"}));
  EXPECT_EQ(Entries(b), (std::set<std::string>{"docB.oxl", "sum.vbs", "runs.txt", "runs.db"}));
}

} // namespace computation_folder_test
