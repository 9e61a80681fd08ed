// An open is one step. Whatever runs while a document opens (at every event pump of its load, in
// the Open dialog, at every message box) reaches neither the table being replaced nor the folder
// being left: no script model runs, no file of the previous folder changes, no automation answer
// comes from that folder, no automation write is lost, and a handed-off model ends up in a table.
// Every way of opening is driven with every reader and every thing that can come in meanwhile.
// The tests run under a session bus of their own (dbus-run-session), as the automation calls
// come from another connection of the bus.

#include "DBusService.h"
#include "IniFiles.h"
#include "Main.h"
#include "datadocs.h"
#include "modelhandoff.h"
#include "oxcom.h"
#include "recentfiles.h"
#include "shell_fixture.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTabWidget>

#include <chrono>
#include <filesystem>
#include <set>

namespace document_open_test {

namespace fs = std::filesystem;

// The previous folder's evaluation database: the point (2, 5) gave 100 there.
const std::string kForeignRows = "2\t5\t100\t\n";
// The script of the previous folder (y = x1 x2) and the document's own beside it
// (y = x1 + x2 + 2): MODEL("B"; 2; 5) of the document is 9.
const std::string kOtherScript = "function Main()\n  ox_RESULT(1) = ox_VARS(1) * ox_VARS(2)\nend function\n";
const std::string kOwnScript = "function Main()\n  ox_RESULT(1) = ox_VARS(1) + ox_VARS(2) + 2\nend function\n";
constexpr double kOwnValue = 9, kForeignValue = 100;
// Lines of the text documents: over the load's pump step (ox::kProgressStep).
constexpr int kDocumentRows = 700;
// The column that automation writes go to (T), away from the columns imports take.
constexpr int kWriteCol = 20;

enum class Way { OpenDialog, CommandLine, RecentFiles, Dropped };
// Every way a user can open a document, with its name for the trace.
struct NamedWay {
  const char *name;
  Way way;
};
constexpr NamedWay kOpenWays[] = {{"Open dialog", Way::OpenDialog},
                                  {"command line", Way::CommandLine},
                                  {"recent files", Way::RecentFiles},
                                  {"dropped file", Way::Dropped}};
enum Reentry : unsigned {
  Activation = 1,     // the main window's activation
  ModelQueued = 2,    // the hand-off timer with a model queued
  HandoffFile = 4,    // the hand-off timer with a hand-off file in the current folder
  AutomationModel = 8, // get_ox_SPREADFUNC('MODEL("B";2;5)') from another program
  AutomationWrite = 16, // put_ox_CELLNUM from another program
};

class DocumentOpenTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no D-Bus session bus: run the tests under dbus-run-session";
    ASSERT_TRUE(main->OxService && main->OxService->Serving());
    client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("document-open"));
    ASSERT_TRUE(client.isConnected());
    // A known peer: its calls are served, or held, as they arrive.
    QDBusPendingCall known = client.asyncCall(Message(QStringLiteral("get_ox_QueueLength")), 120000);
    ASSERT_TRUE(WaitUntil([&] { return known.isFinished(); }));
    // Every data window made from now on lets the harness in at its load's pumps and its dialog.
    savedFactory = TMainForm::DataWindowFactory();
    TMainForm::DataWindowFactory() = [this](QWidget *tab) {
      IDataWindow *w = savedFactory(tab);
      auto *d = dynamic_cast<TDataform *>(w);
      d->LoadEventsHook = [this] { Fire(true); };
      d->ChooseOpenFileName = [this] {
        Fire(false);
        Pause(20); // the dialog's own event loop
        return chosen;
      };
      return w;
    };
    SetMessageHandler([this](const TMessageRequest &r) {
      messages << r.Text;
      Fire(false);
      Pause(20); // the box's own event loop
      return int(mrOk);
    });
  }
  void TearDown() override {
    TMainForm::DataWindowFactory() = savedFactory;
    QDBusConnection::disconnectFromBus(QStringLiteral("document-open"));
    DataTabTest::TearDown();
  }

  // Opens name the way a user would: the Open dialog (answering it with name), the command line
  // at the first activation, the recent-files list or a file dropped on the window.
  void OpenBy(Way way, const QString &name) {
    switch (way) {
    case Way::OpenDialog:
      chosen = name;
      main->OpenFileToolbarClick();
      break;
    case Way::CommandLine:
      main->CommandLine = {name};
      main->FirstActivation = true;
      main->FormActivate();
      main->CommandLine.clear();
      break;
    case Way::RecentFiles: main->adpMRU1Click(name); break;
    case Way::Dropped: main->HandleDroppedFiles({name}); break;
    }
  }

  QDBusMessage Message(const QString &method) {
    return QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"), QStringLiteral("org.orvexia.Iox"),
                                          method);
  }
  // Sends a call and lets this process take it in: answered, or held until the open is over.
  QDBusPendingCall Send(const QDBusMessage &m) {
    QDBusPendingCall call = client.asyncCall(m, 120000);
    EXPECT_TRUE(WaitUntil([&] { return call.isFinished() || main->OxService->HeldCalls() > 0; }));
    return call;
  }

  // The documents, once: a script model in column B ("dbfile = runs.db"), MODEL cells in C and
  // numbers in D down to row kDocumentRows, in every format the window reads; "wide.txt" has
  // one more line of 16,390 fields (cut to the widest table, with a notice).
  void MakeDocuments() {
    docs = root + QStringLiteral("/docs");
    QDir().mkpath(docs);
    ox::TDataTable doc;
    const char *model[] = {"type = script", "nvars = 2", "scriptfile = sum.oxscript", "dbfile = runs.db",
                           "lvar1 = 0", "uvar1 = 10", "lvar2 = 0", "uvar2 = 10"};
    doc.Odata.SetRowCount(kDocumentRows + 2);
    for (int i = 0; i < 8; ++i) doc.Odata.SetCell(2, i + 2, model[i]);
    doc.Odata.SetCell(3, 2, "=MODEL(\"B\";2;5)");
    doc.Odata.SetCell(3, 3, "=MODEL(\"B\";1;1)");
    for (int r = 2; r < kDocumentRows + 2; ++r) doc.Odata.SetCell(4, r, std::to_string(r - 1));
    for (const char *name : {"doc.oxl", "doc.oxt", "doc.xls", "doc.csv"}) {
      std::vector<std::string> notices;
      std::string error;
      ASSERT_TRUE(ox::SaveDataFile(doc, (docs + QLatin1Char('/') + QLatin1String(name)).toStdString(), true, notices, error))
          << error;
    }
    const std::string tabText = oxtest::ReadFile((docs + QStringLiteral("/doc.xls")).toStdString());
    oxtest::WriteFile((docs + QStringLiteral("/doc.txt")).toStdString(), tabText);
    // Long fields: a table this wide must stay in proportion to the file's bytes.
    std::string wide;
    for (int i = 1; i <= 16390; ++i) wide += std::string(200, 'w') + std::to_string(i) + "\t";
    oxtest::WriteFile((docs + QStringLiteral("/wide.txt")).toStdString(), tabText + wide + "\r\n");
  }

  // What runs while the document opens: at the pumps of its load (inLoad), in the Open dialog
  // and at every message box.
  void Fire(bool inLoad) {
    if (firing || !reentries) return;
    firing = true;
    if (inLoad) {
      ++pumps;
      // Nothing has run in the folder being left, nor in the document's folder yet.
      EXPECT_EQ(oxtest::ReadFile(previous + "/runs.db"), kForeignRows);
      EXPECT_FALSE(fs::exists(folder + "/runs.db"));
    }
    auto *current = MainForm ? dynamic_cast<TDataform *>(main->CurrentDataform()) : nullptr;
    if (reentries & Activation) main->FormActivate();
    if ((reentries & ModelQueued) && !queuedPosted) {
      queuedPosted = true;
      ox::TModelHandoffQueue::Instance().Post({"Type = Regression", "nvars = 1", queuedMarker});
      if (current) current->Timer1Timer();
    }
    if ((reentries & HandoffFile) && handoffFile.empty()) {
      handoffFile = QDir::current().absoluteFilePath(QStringLiteral("Regression7.model.txt.auto")).toStdString();
      oxtest::WriteFile(handoffFile, "Type = Regression\r\nnvars = 1\r\n" + fileMarker + "\r\n");
      // Written a while ago: the import takes it at once.
      fs::last_write_time(handoffFile, fs::file_time_type::clock::now() - std::chrono::seconds(5));
      if (current) current->Timer1Timer();
    }
    if (reentries & AutomationModel) {
      QDBusMessage m = Message(QStringLiteral("get_ox_SPREADFUNC"));
      m << QStringLiteral("MODEL(\"B\";2;5)");
      modelCalls.push_back(Send(m));
    }
    if (reentries & AutomationWrite) {
      const int row = static_cast<int>(writes.size()) + 1;
      QDBusMessage m = Message(QStringLiteral("put_ox_CELLNUM"));
      m << row << kWriteCol << QVariant::fromValue(QDBusVariant(7000.0 + row));
      writes.push_back(Send(m));
    }
    firing = false;
  }

  // The data windows of the data tabs.
  std::vector<TDataform *> DataWindows() const {
    std::vector<TDataform *> all;
    for (int i = 1; i < tabs->count(); ++i)
      if (auto *w = tabs->widget(i)->findChild<TDataform *>()) all.push_back(w);
    return all;
  }
  // The windows whose table holds a cell with this text.
  static bool Holds(const TDataform *w, const std::string &text) {
    const oxgrid::GridData &g = const_cast<TDataform *>(w)->Table().Odata;
    for (int c = 1; c < g.ColCount(); ++c)
      for (int r = 2; r < g.RowCount(); ++r)
        if (g.Cell(c, r) == text) return true;
    return false;
  }
  std::vector<TDataform *> Holding(const std::string &text) const {
    std::vector<TDataform *> found;
    for (TDataform *w : DataWindows())
      if (Holds(w, text)) found.push_back(w);
    return found;
  }

  // One case: a fresh previous folder (current, with its database and script) and a document
  // folder; the document is opened one way while the re-entries fire; then the checks.
  void RunCase(int k, const char *reader, Way way, unsigned what) {
    previous = (root + QStringLiteral("/prev%1").arg(k)).toStdString();
    folder = (root + QStringLiteral("/doc%1").arg(k)).toStdString();
    fs::create_directories(previous);
    fs::create_directories(folder);
    oxtest::WriteFile(previous + "/runs.db", kForeignRows);
    oxtest::WriteFile(previous + "/sum.oxscript", kOtherScript);
    oxtest::WriteFile(folder + "/sum.oxscript", kOwnScript);
    const std::string path = folder + "/" + reader;
    fs::copy_file((docs + QLatin1Char('/') + QLatin1String(reader)).toStdString(), path);
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(previous)));
    reentries = what;
    queuedPosted = false;
    handoffFile.clear();
    queuedMarker = "b0 = " + std::to_string(1000 + k);
    fileMarker = "b0 = " + std::to_string(5000 + k);
    modelCalls.clear();
    writes.clear();
    messages.clear();
    pumps = 0;

    OpenBy(way, QString::fromStdString(path));
    reentries = 0;
    // The text documents let events through as they load; the native ones do not.
    const bool text = !QString::fromLatin1(reader).endsWith(QStringLiteral(".oxl")) && !QString::fromLatin1(reader).endsWith(QStringLiteral(".oxt"));
    EXPECT_EQ(pumps > 0, text) << pumps;

    // The document is open in the current tab, in the document's folder.
    auto *opened = dynamic_cast<TDataform *>(main->CurrentDataform());
    ASSERT_NE(opened, nullptr) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(opened->Table().Odata.Cell(3, 2), "=MODEL(\"B\";2;5)") << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(opened->Table().Odata.Cell(4, kDocumentRows + 1), std::to_string(kDocumentRows));
    EXPECT_TRUE(opened->DocumentName().startsWith(QString::fromStdString(folder))) << opened->DocumentName().toStdString();
    EXPECT_EQ(QDir::currentPath().toStdString(), folder);
    // What waited is answered, and the models queued are in a table.
    for (QDBusPendingCall &c : modelCalls) EXPECT_TRUE(WaitUntil([&] { return c.isFinished(); }));
    for (QDBusPendingCall &c : writes) EXPECT_TRUE(WaitUntil([&] { return c.isFinished(); }));
    EXPECT_TRUE(WaitUntil([] { return ox::TModelHandoffQueue::Instance().Empty(); }));

    // Nothing ran in the previous folder: its files are those the case put there.
    EXPECT_EQ(oxtest::ReadFile(previous + "/runs.db"), kForeignRows);
    std::set<std::string> left;
    for (const auto &e : fs::directory_iterator(previous)) left.insert(e.path().filename().string());
    std::set<std::string> put{"runs.db", "sum.oxscript"};
    const bool fileInPrevious = !handoffFile.empty() && fs::path(handoffFile).parent_path() == fs::path(previous);
    if (fileInPrevious && fs::exists(handoffFile)) put.insert(fs::path(handoffFile).filename().string());
    EXPECT_EQ(left, put);
    // The document's MODEL cells were not evaluated while it opened (no value came from the
    // previous folder); once it is open they are, in its own folder. The automation MODEL answers
    // are the document's own (or none: a call answered before the open, in the empty new table).
    const oxgrid::FormulaEngine &cells = opened->Table().Engine();
    EXPECT_TRUE(WaitUntil([&] { return cells.CellValue(3, 2).IsNumber() && cells.CellValue(3, 3).IsNumber(); }));
    EXPECT_EQ(cells.CellValue(3, 2).num, kOwnValue);
    EXPECT_EQ(cells.CellValue(3, 3).num, 4);  // 1 + 1 + 2 by the document's script
    for (QDBusPendingCall &c : modelCalls) {
      ASSERT_FALSE(c.isError()) << c.error().message().toStdString();
      const QDBusPendingReply<QDBusVariant> reply = c;
      const double v = reply.value().variant().toDouble();
      EXPECT_NE(v, kForeignValue);
      if (v != MissingValue) {
        EXPECT_EQ(v, kOwnValue);
      }
    }
    // Every automation write is in a table that is still open.
    for (int i = 0; i < static_cast<int>(writes.size()); ++i) {
      EXPECT_FALSE(writes[static_cast<size_t>(i)].isError()) << writes[static_cast<size_t>(i)].error().message().toStdString();
      bool found = false;
      for (TDataform *w : DataWindows()) found = found || StrToFloatAny(w->Table().Odata.Cell(kWriteCol, i + 2)) == 7000.0 + i + 1;
      EXPECT_TRUE(found) << "write " << i + 1;
    }
    // A queued model is in exactly one table; a hand-off file's model is in one table, or the
    // file is still there; a file of the previous folder never came into the opened document.
    if (queuedPosted) {
      EXPECT_EQ(Holding(queuedMarker).size(), 1u);
    }
    if (!handoffFile.empty()) {
      if (!fileInPrevious) {
        EXPECT_TRUE(WaitUntil([&] { return !fs::exists(handoffFile); }));
      }
      EXPECT_EQ(Holding(fileMarker).size() + (fs::exists(handoffFile) ? 1 : 0), 1u);
      if (fileInPrevious) {
        EXPECT_FALSE(Holds(opened, fileMarker));
      }
    }
    // The notice of a document cut to the widest table came once.
    const QStringList notices = messages.filter(QStringLiteral("16384"));
    EXPECT_EQ(notices.size(), std::string(reader) == "wide.txt" ? 1 : 0) << messages.join(QLatin1Char('|')).toStdString();

    // The next case starts from the first data tab alone.
    while (tabs->count() > 2) delete tabs->widget(tabs->count() - 1);
    tabs->setCurrentIndex(1);
    main->MainPageControlChange();
    ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
    ox::TModelHandoffQueue::Instance().TakeAll();
  }

  QDBusConnection client{QString()};
  std::function<IDataWindow *(QWidget *)> savedFactory;
  QString docs, chosen;
  std::string previous, folder, handoffFile, queuedMarker, fileMarker;
  unsigned reentries = 0;
  bool firing = false, queuedPosted = false;
  int pumps = 0;
  std::vector<QDBusPendingCall> modelCalls, writes;
};

// Every way of opening, every reader (the native ones, which do not let events through, and the
// text ones over the pump step, one of them with a row cut to the widest table) and every thing
// that can come in meanwhile, alone and all together.
TEST_F(DocumentOpenTest, NothingRunsAgainstTheTableBeingReplacedOrTheFolderBeingLeft) {
  MakeDocuments();
  const char *readers[] = {"doc.oxl", "doc.oxt", "doc.txt", "doc.csv", "doc.xls", "wide.txt"};
  struct NamedReentry {
    const char *name;
    unsigned what;
  };
  const NamedReentry reentries[] = {
      {"activation", Activation},
      {"model queued", ModelQueued},
      {"hand-off file", HandoffFile},
      {"automation MODEL", AutomationModel},
      {"automation write", AutomationWrite},
      {"all of them", Activation | ModelQueued | HandoffFile | AutomationModel | AutomationWrite},
  };
  int k = 0;
  for (const NamedWay &way : kOpenWays)
    for (const char *reader : readers)
      for (const NamedReentry &r : reentries) {
        SCOPED_TRACE(std::string(way.name) + ", " + reader + ", " + r.name);
        RunCase(++k, reader, way.way, r.what);
        if (HasFatalFailure()) return;
      }
}

// A document that cannot be opened: the automation calls are answered while its message is
// shown (no hold outlives the open), and the tab the user was on is the current one, during the
// message and afterwards, whichever way the document came.
TEST_F(DocumentOpenTest, AFailedOpenHoldsNothingThroughItsMessageAndKeepsTheUsersTab) {
  // Three data tabs; the user is on the second.
  main->FileNewClick();
  main->FileNewClick();
  ASSERT_EQ(tabs->count(), 4);
  const std::string missing = (root + QStringLiteral("/missing.oxl")).toStdString();
  const std::string damaged = (root + QStringLiteral("/damaged.oxt")).toStdString();
  const std::string binary = (root + QStringLiteral("/binary.txt")).toStdString();
  oxtest::WriteFile(damaged, "not a table");
  oxtest::WriteFile(binary, std::string("1\t2\r\n\0\0\r\n", 9));
  int written = 0;
  for (const NamedWay &way : kOpenWays)
    for (const std::string &path : {missing, damaged, binary}) {
      // The recent-files list checks for a missing file itself, before any open.
      if (way.way == Way::RecentFiles && path == missing) continue;
      SCOPED_TRACE(std::string(way.name) + " " + path);
      tabs->setCurrentIndex(2);
      main->MainPageControlChange();
      ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
      TDataform *users = tabs->widget(2)->findChild<TDataform *>();
      ASSERT_EQ(main->CurrentDataform(), users);
      bool shown = false;
      SetMessageHandler([&](const TMessageRequest &r) {
        shown = true;
        EXPECT_TRUE(r.Text.contains(QString::fromStdString(path))) << r.Text.toStdString();
        EXPECT_FALSE(main->OxService->Held());
        EXPECT_EQ(tabs->currentIndex(), 2);
        // Another program writes meanwhile: answered at once, into the user's table.
        QDBusMessage m = Message(QStringLiteral("put_ox_CELLNUM"));
        ++written;
        m << written << 1 << QVariant::fromValue(QDBusVariant(double(written)));
        QDBusPendingCall call = client.asyncCall(m, 120000);
        EXPECT_TRUE(WaitUntil([&] { return call.isFinished(); }));
        EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
        EXPECT_EQ(StrToFloatAny(users->Table().Odata.Cell(1, written + 1)), double(written));
        return int(mrOk);
      });
      OpenBy(way.way, QString::fromStdString(path));
      EXPECT_TRUE(shown);
      EXPECT_EQ(tabs->count(), 4);
      EXPECT_EQ(tabs->currentIndex(), 2);
      ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); })); // the menu merge after the tab change
      EXPECT_EQ(main->CurrentDataform(), users);
    }
}

// A relative document name on the command line is the user's, in the folder the program was
// started from, not in the working folder the start makes current.
TEST_F(ShellTest, ARelativeNameOnTheCommandLineOpensFromTheStartingFolder) {
  Install();
  const QString start = root + QStringLiteral("/work"), saved = root + QStringLiteral("/saved/");
  QDir().mkpath(start + QStringLiteral("/sub dir"));
  QDir().mkpath(saved);
  oxtest::WriteFile((start + QStringLiteral("/data.csv")).toStdString(), "x,y\r\n1,2\r\n3,4\r\n");
  oxtest::WriteFile((start + QStringLiteral("/sub dir/more data.csv")).toStdString(), "x,y\r\n5,6\r\n");
  struct Case {
    QStringList parameters;
    QString opened; // the document's path
  };
  const Case cases[] = {
      {{QStringLiteral("data.csv")}, start + QStringLiteral("/data.csv")},
      {{QStringLiteral("./data.csv")}, start + QStringLiteral("/data.csv")},
      {{QStringLiteral("sub"), QStringLiteral("dir/../data.csv")}, start + QStringLiteral("/data.csv")},
      {{QStringLiteral("sub"), QStringLiteral("dir/more"), QStringLiteral("data.csv")}, start + QStringLiteral("/sub dir/more data.csv")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.parameters.join(QLatin1Char(' ')).toStdString());
    ASSERT_TRUE(QDir::setCurrent(start));
    messages.clear();
    TMainForm *main = Start(c.parameters);
    ASSERT_NE(main, nullptr);
    // The start made another folder current (the documents folder at the first start, the saved
    // working folder afterwards), and the document was found all the same.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(main->MainPageControl->count(), 2);
    auto *d = main->MainPageControl->widget(1)->findChild<TDataform *>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DocumentName(), c.opened);
    EXPECT_TRUE(d->Table().Loaded);
    // The next start finds another saved working folder.
    ASSERT_TRUE(main->OIniFile);
    main->OIniFile->WriteString("General", "DefaultDir", saved.toStdString());
    FinishWorkbench();
  }
}

} // namespace document_open_test
