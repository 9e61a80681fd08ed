// The optimisation from the user's side: a regression model column, the optimisation command
// opens the window on its own tab, a simplex run, then a user point file of 500 points whose
// results go back into the data window (growing its 402-row grid) as one undo step.
#include "lockholder.h"
#include "shell_fixture.h"

#include "GridView.h"
#include "Optimization.h"
#include "SetUnit.h"
#include "dataformunit.h"
#include "optwindow.h"
#include "startup.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QAbstractButton>
#include <QTabBar>
#include <QTabWidget>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {
class OptimisationLaunch : public DataTabTest {
protected:
  // Writes a model column into column 1 and opens the optimisation on it through the data
  // window's command; null (with a failure) when it does not open.
  TOptimization *LaunchOnModel(const std::string &descriptor, const std::vector<std::string> &lines) {
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[1] = descriptor;
    for (size_t k = 0; k < lines.size(); ++k) t.Odata.SetCell(1, 2 + int(k), lines[k]);
    t.ShowNames();
    t.RefreshUsedRange();
    d->GridView()->Model()->Reset();
    d->SelectColumnsHook = [](const std::string &key, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                              std::vector<int> &c, int &na, int &nb, int &nc) {
      EXPECT_EQ(key, "optim");
      a = {1}, b = {}, c = {};
      na = 1, nb = 0, nc = 0;
    };
    auto *w = qobject_cast<TOptimization *>(d->OptimButtonClick());
    if (!w) ADD_FAILURE() << "no optimisation window: " << messages.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
    return w;
  }
  // Sets "Брой паралелни процеси" through the settings dialog.
  void SetParallelJobs(int jobs) {
    TSettingsForm &settings = *SettingsForm;
    settings.show();
    settings.curdiredit->setText(QDir::currentPath());
    settings.MaxEvSize->setText(QString::number(jobs));
    settings.AcceptButtonClick();
    ASSERT_EQ(main->ParallelJobs, jobs);
  }
  // Chooses the user file search of the window with a point file of the values 1..rows (one
  // variable), written as `name`.
  static void ChooseUserFile(TOptimization *w, const char *name, int rows) {
    {
      std::ofstream f(name);
      for (int x = 1; x <= rows; ++x) f << x << "\t\r\n";
    }
    for (int i = 0; i < w->ComboBox1->count(); ++i)
      if (w->ComboBox1->itemText(i).contains(QStringLiteral("(USERFILE)"))) w->ComboBox1->setCurrentIndex(i);
    w->ComboBox1Change();
    w->Edit8->setText(QString::fromLatin1(name));
  }
};
}  // namespace

TEST_F(OptimisationLaunch, ModelColumnToRunsToWriteBackWithUndo) {
  ox::TDataTable &t = d->Table();
  ASSERT_EQ(t.Odata.RowCount(), 402);
  // (x1 - 1)^2 + (x2 + 2)^2 + 3 = 8 - 2 x1 + 4 x2 + x1^2 + x2^2, on [-5, 5].
  TOptimization *w = LaunchOnModel("Добив;m;", {"type=regression", "nvars=2", "varname1=temp", "varname2=time",
                                                "lvar1=-5", "lvar2=-5", "uvar1=5", "uvar2=5", "b0=8", "b1=-2", "b2=4",
                                                "b1,1=1", "b2,2=1"});
  ASSERT_NE(w, nullptr);
  QPointer<TAnalysisWindow> launched(w);
  w->FormActivate();
  ASSERT_EQ(w->CurrentJob.nvars, 2);
  EXPECT_EQ(w->CurrentJob.varnames[1], "temp");

  // SIMPLEX finds the minimum 3 at (1, -2).
  for (int i = 0; i < w->ComboBox1->count(); ++i)
    if (w->ComboBox1->itemText(i).contains(QStringLiteral("(SIMPLEX)"))) w->ComboBox1->setCurrentIndex(i);
  w->ComboBox1Change();
  w->Office97Button1Click();
  EXPECT_NEAR(w->CurrentJob.BestObjective, 3, 1e-4);
  EXPECT_NEAR(w->CurrentJob.BestPoint[1], 1, 1e-2);
  EXPECT_NEAR(w->CurrentJob.BestPoint[2], -2, 1e-2);

  // A user point file of 500 points, written back with the variables and the objective.
  {
    std::ofstream f("points500.txt");
    for (int r = 0; r < 500; ++r) f << (r % 10) - 5 << '\t' << (r % 7) - 3 << "\t\r\n";
  }
  for (int i = 0; i < w->ComboBox1->count(); ++i)
    if (w->ComboBox1->itemText(i).contains(QStringLiteral("(USERFILE)"))) w->ComboBox1->setCurrentIndex(i);
  w->ComboBox1Change();
  w->Edit8->setText(QStringLiteral("points500.txt"));
  w->Office97Button1Click();
  ASSERT_EQ(w->UserFileJob.PointHistory.size(), 500u);
  w->RetToAppClick();
  ASSERT_TRUE(w->ReturnToTablesettings->isVisibleTo(w));
  answers = {QStringLiteral("Да - използвай намерената колона")};
  w->RetToAppOKButtonClick();
  ASSERT_GE(questions.size(), 1);
  EXPECT_EQ(questions.last(), QStringLiteral("Има подходящо място в таблицата за този план, от колона 2 до колона 4."));
  EXPECT_GE(t.Odata.RowCount(), 502);
  EXPECT_EQ(t.Odata.Cell(2, 1), "temp");
  EXPECT_EQ(t.Odata.Cell(3, 1), "time");
  EXPECT_EQ(t.Odata.Cell(4, 1), "Добив");
  EXPECT_EQ(t.Descriptor(4), "Добив;n");
  EXPECT_EQ(t.Odata.Cell(2, 501), "4");   // point 500: (4, -1)
  EXPECT_EQ(t.Odata.Cell(3, 501), "-1");
  EXPECT_EQ(t.Odata.Cell(4, 501), "13");  // 9 + 1 + 3
  EXPECT_TRUE(d->Changed());
  // One undo step takes the whole block back.
  d->Undo();
  EXPECT_EQ(t.Odata.Cell(2, 2), "");
  EXPECT_EQ(t.Odata.Cell(4, 501), "");
  EXPECT_EQ(t.Odata.Cell(1, 2), "type=regression");
  // The names and descriptors written over come back with the cells.
  for (int c = 2; c <= 4; ++c) {
    EXPECT_EQ(t.Odata.Cell(c, 1), "Име" + std::to_string(c));
    EXPECT_EQ(t.Descriptor(c), "Име" + std::to_string(c) + ";n;d;");
  }

  // Closing the data tab frees the optimisation window and deletes its files.
  const QString pointLog = w->PointLogFile;
  EXPECT_TRUE(QFile::exists(pointLog));
  delete tabs->widget(1);
  EXPECT_TRUE(WaitUntil([&] { return launched.isNull(); }));
  EXPECT_FALSE(QFile::exists(pointLog));
}

TEST_F(OptimisationLaunch, TheMainWindowKeepsItsSize) {
  // A model whose variable and model names are long: the window on its tab must fit the main
  // window as it is, on every page.
  main->resize(1280, 800);
  main->show();
  TOptimization *w = LaunchOnModel(std::string(90, 'M') + ";m;",
                                   {"type=regression", "nvars=2", "varname1=" + std::string(150, 't'), "varname2=time",
                                    "b0=8", "b1=-2", "b2=4", "b1,1=1", "b2,2=1"});
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->Label6->text().size(), 150);
  for (int page = 0; page < w->PageControl1->count(); ++page) {
    w->PageControl1->setCurrentIndex(page);
    RunQueued(); // the page's layout
    EXPECT_EQ(main->size(), QSize(1280, 800)) << "page " << page;
    EXPECT_LE(w->minimumSizeHint().width(), w->width()) << "page " << page;
    EXPECT_LE(w->geometry().right(), tabs->currentWidget()->width()) << "page " << page;
  }
}

// "Брой паралелни процеси" set to 3 in the settings dialog reaches the optimisation window's batch
// evaluation: a user point file of five rows with a script model that hands its work out (and
// delivers it at the first "collect") is evaluated three rows at a time: the script's main for
// three points, their collection, then main and collect for the last two (the closing report's
// evaluation of the best point follows). The log shows one result line per point in the file's
// order and no point left waiting.
TEST_F(OptimisationLaunch, TheParallelJobsSettingSetsTheBlocksOfTheUserFile) {
  SetParallelJobs(3);
  if (HasFatalFailure()) return;
  oxtest::WriteFile("queued.vbs", "Sub main()\n"
                                  "  Note \"main\"\n"
                                  "  ox_Enqueue \"job\" & ox_VARS(1)\n"
                                  "End Sub\n"
                                  "Sub collect(entry)\n"
                                  "  Note \"collect\"\n"
                                  "  ox_RESULT(1) = CDbl(Mid(entry, 4)) * 2\n"
                                  "End Sub\n"
                                  "Sub Note(what)\n"
                                  "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                                  "  Set f = fso.OpenTextFile(\"calls.txt\", 8, True)\n"
                                  "  f.WriteLine what\n"
                                  "  f.Close\n"
                                  "End Sub\n");
  TOptimization *w = LaunchOnModel("queued;m;", {"type=script", "nvars=1", "scriptfile=queued.vbs", "lvar1=0", "uvar1=10"});
  ASSERT_NE(w, nullptr);
  w->FormActivate();
  ChooseUserFile(w, "five.txt", 5);
  w->Office97Button1Click();
  ASSERT_EQ(w->UserFileJob.ObjectiveHistory.size(), 5u);
  for (int x = 1; x <= 5; ++x) EXPECT_DOUBLE_EQ(w->UserFileJob.ObjectiveHistory[x - 1][0], 2 * x);
  std::vector<std::string> calls;
  {
    std::ifstream in("calls.txt");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) calls.push_back(line.substr(0, line.find_last_not_of("\r") + 1));
  }
  const std::vector<std::string> blocks = {"main", "main", "main", "collect", "collect", "collect",
                                           "main", "main", "collect", "collect"};
  ASSERT_GE(calls.size(), blocks.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + blocks.size()), blocks);
  const QStringList log = w->RichEdit1->toPlainText().split(QLatin1Char('\n'));
  EXPECT_TRUE(log.filter(QStringLiteral("Изчаква се")).isEmpty()) << w->RichEdit1->toPlainText().toStdString();
  QStringList results;
  for (const QString &line : log)
    if (line.size() > 5 && line.left(5).trimmed().toInt() >= 1 && line.contains(QStringLiteral(" Да "))) results << line.left(5).trimmed();
  // Then the closing report's evaluation of the best point.
  EXPECT_EQ(results.mid(0, 5), (QStringList{"1", "2", "3", "4", "5"})) << w->RichEdit1->toPlainText().toStdString();
}

// The same blocks with the model's own "dbfile": every point of a block is collected and stored
// under itself, so that a second run over the file is answered by the database alone, with each
// point's own value.
TEST_F(OptimisationLaunch, TheBlocksOfTheUserFileStoreEachPointUnderItself) {
  SetParallelJobs(3);
  if (HasFatalFailure()) return;
  // main takes at least 20 ms, as a script worth a database takes.
  oxtest::WriteFile("queued.vbs", "Sub main()\n"
                                  "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                                  "  Set f = fso.OpenTextFile(\"runs.txt\", 8, True)\n"
                                  "  f.WriteLine \"main\"\n"
                                  "  f.Close\n"
                                  "  t0 = Timer\n"
                                  "  Do While Timer - t0 < 0.02 And Timer >= t0\n"
                                  "  Loop\n"
                                  "  ox_Enqueue \"job\" & ox_VARS(1)\n"
                                  "End Sub\n"
                                  "Sub collect(entry)\n"
                                  "  ox_RESULT(1) = CDbl(Mid(entry, 4)) * 2\n"
                                  "End Sub\n");
  TOptimization *w = LaunchOnModel("queued;m;", {"type=script", "nvars=1", "scriptfile=queued.vbs", "dbfile=queued.db",
                                                 "lvar1=0", "uvar1=10"});
  ASSERT_NE(w, nullptr);
  w->FormActivate();
  ChooseUserFile(w, "three.txt", 3);
  auto runs = [] {
    std::ifstream in("runs.txt");
    int count = 0;
    for (std::string line; std::getline(in, line);) count += !line.empty();
    return count;
  };
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    w->Office97Button1Click();
    ASSERT_EQ(w->UserFileJob.ObjectiveHistory.size(), 3u) << w->RichEdit1->toPlainText().toStdString();
    for (int x = 1; x <= 3; ++x) EXPECT_DOUBLE_EQ(w->UserFileJob.ObjectiveHistory[x - 1][0], 2 * x);
    EXPECT_EQ(runs(), 3);
    TDataMatrix rows;
    int status = 0;
    ReadNumericLines("queued.db", -1, -1, status, rows);
    ASSERT_EQ(rows.size(), 3u);
    for (const TDataVector &row : rows) {
      ASSERT_EQ(row.size(), 4u);
      EXPECT_EQ(row[1], kDatabaseRowMark);
      EXPECT_EQ(row[3], 2 * row[0]);
    }
  }
}

// An optimisation run whose rows were kept for a database another process holds locked, then the
// window's tab closed by its button: with the lock let go, the close stores the rows; with it
// still held, one message names the file once the window is gone.
TEST_F(OptimisationLaunch, ClosingTheWindowStoresOrNamesTheRowsKeptForALockedDatabase) {
  // main takes at least 20 ms, as a script worth a database takes.
  oxtest::WriteFile("lin.vbs", "Sub main()\n"
                               "  t0 = Timer\n"
                               "  Do While Timer - t0 < 0.02 And Timer >= t0\n"
                               "  Loop\n"
                               "  ox_RESULT(1) = 2 * ox_VARS(1)\n"
                               "End Sub\n");
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "the lock still held" : "the lock let go");
    const std::string db = held ? "held.db" : "freed.db";
    oxtest::WriteFile(db, "");
    TOptimization *w = LaunchOnModel("lin;m;", {"type=script", "nvars=1", "scriptfile=lin.vbs", "dbfile=" + db, "lvar1=0", "uvar1=10"});
    ASSERT_NE(w, nullptr);
    w->FormActivate();
    ChooseUserFile(w, "three.txt", 3);
    auto holder = std::make_unique<oxtest::TLockHolder>(db);
    ASSERT_TRUE(holder->Held());
    w->Office97Button1Click();
    ASSERT_EQ(w->UserFileJob.ObjectiveHistory.size(), 3u) << w->RichEdit1->toPlainText().toStdString();
    EXPECT_TRUE(w->RichEdit1->toPlainText().contains(QStringLiteral("е заключена от друг процес")));
    if (!held) holder.reset();
    const std::string log = w->RichEdit1->toPlainText().toStdString();
    messages.clear();
    int tab = -1;
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->widget(i)->isAncestorOf(w)) tab = i;
    ASSERT_GE(tab, 0);
    QAbstractButton *close = qobject_cast<QAbstractButton *>(tabs->tabBar()->tabButton(tab, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    const QPointer<TOptimization> window(w);
    close->click();
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    const QString said = QString::fromStdString(db) + QStringLiteral(" е заключена от друг процес");
    auto named = [&] { return std::count_if(messages.begin(), messages.end(), [&](const QString &m) { return m.contains(said); }); };
    // Named by what the window's end queued.
    RunQueued();
    EXPECT_EQ(named(), held ? 1 : 0) << messages.join('|').toStdString();
    TDataMatrix rows;
    int status = 0;
    ReadNumericLines(db, -1, -1, status, rows);
    EXPECT_EQ(rows.size(), held ? 0u : 3u) << oxtest::ReadFile(db) << log;
  }
}

// A long run closed before it ends: by its tab's close button, and by SIGTERM (which closes the
// program as its close button does; "Не" to saving the table). The run stops, and the window's
// files in the document's folder (its point log and log, the temporary point files) go with it
// for good: none comes back after the window is gone, none is left when the program has ended.
TEST_F(OptimisationLaunch, AClosedRunLeavesNoFilesOfItsOwn) {
  const TCloseOnSignals closeOnSignals;
  auto ownFiles = [] {
    QStringList files;
    for (const QString &f : QDir::current().entryList(QDir::Files))
      if ((f.startsWith(QStringLiteral("db")) || f.startsWith(QStringLiteral("log")) || f.startsWith(QLatin1Char('o'))) &&
          (f.endsWith(QStringLiteral(".txt")) || f.endsWith(QStringLiteral(".tmp"))) && f != QStringLiteral("oxlog.txt"))
        files << f;
    return files;
  };
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "SIGTERM" : "the tab's close button");
    if (!main) {
      main = Start();
      ASSERT_NE(main, nullptr);
      tabs = main->MainPageControl;
      d = tabs->widget(1)->findChild<TDataform *>();
      ASSERT_NE(d, nullptr);
    }
    TOptimization *w = LaunchOnModel("Добив;m;", {"type=regression", "nvars=2", "lvar1=-5", "lvar2=-5", "uvar1=5", "uvar2=5",
                                                  "b0=8", "b1=-2", "b2=4", "b1,1=1", "b2,2=1"});
    ASSERT_NE(w, nullptr);
    w->FormActivate();
    w->Edit5->setText(QStringLiteral("100000000"));
    const QPointer<TOptimization> window(w);
    d->Table().Changed = true;
    answers = {QStringLiteral("Не")};
    // Closed once the run has written its point log.
    bool closedWhileRunning = false;
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&, poll] {
      if (!window) return;
      if (!window->Running || !QFileInfo::exists(QDir::current().filePath(window->PointLogFile))) {
        QTimer::singleShot(0, *poll);
        return;
      }
      closedWhileRunning = true;
      if (signal) {
        ::kill(::getpid(), SIGTERM);
        return;
      }
      const int tab = tabs->indexOf(window->parentWidget());
      if (auto *b = qobject_cast<QAbstractButton *>(tabs->tabBar()->tabButton(tab, QTabBar::RightSide))) b->click();
    };
    QTimer::singleShot(0, *poll);
    w->Office97Button1Click();
    EXPECT_TRUE(closedWhileRunning);
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    if (signal) {
      EXPECT_TRUE(WaitUntil([&] { return main->OIniFile == nullptr && tabs->count() == 1; }));
    }
    // What the events let through after the window went writes nothing of it again.
    Pause(0);
    EXPECT_EQ(ownFiles(), QStringList()) << ownFiles().join(' ').toStdString();
    if (signal) {
      FinishWorkbench();
      main = nullptr;
    }
  }
}

// Each optimisation window remembers the page it left: leaving the charts page of one window for
// its first page prints that window's markers, whatever page another window has turned to since.
TEST_F(OptimisationLaunch, EachWindowRemembersThePageItLeft) {
  const std::vector<std::string> model = {"type=regression", "nvars=2", "lvar1=-5", "lvar2=-5", "uvar1=5", "uvar2=5",
                                          "b0=8", "b1=-2", "b2=4", "b1,1=1", "b2,2=1"};
  TOptimization *a = LaunchOnModel("A;m;", model);
  TOptimization *b = LaunchOnModel("A;m;", model);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->FormActivate();
  b->FormActivate();
  a->Markers = {{0, 1.5, -2, 7}};
  a->PageControl1->setCurrentIndex(2);
  b->PageControl1->setCurrentIndex(1);
  const QString before = a->RichEdit1->toPlainText();
  a->PageControl1->setCurrentIndex(0);
  EXPECT_GT(a->RichEdit1->toPlainText().size(), before.size()) << "the markers were not printed";
}
