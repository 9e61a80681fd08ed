#include "Optimization.h"
#include "msgbox.h"
#include "opttestmodels.h"
#include "oxtest.h"
#include "workbookmodel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Workbook, ConvertA1ToR1C1) {
  struct Case { const char *in, *out; };
  // Three-letter columns are supported (never column 0); references without a column letter or
  // beyond the last column are refused (empty).
  const Case cases[] = {{"B12", "R12C2"}, {"AA1", "R1C27"}, {"ZZ9", "R9C702"}, {"R5C7", "R5C7"}, {"b3", "R3C2"},
                        {"AB3", "R3C28"}, {"BA2", "R2C53"}, {"ABC1", "R1C731"}, {"XFD4", "R4C16384"},
                        {"XFE4", ""}, {"ABCD1", ""}, {"12", ""}};
  for (const Case &c : cases) EXPECT_EQ(ConvertA1ToR1C1(c.in), c.out) << c.in;
  EXPECT_EQ(StripSheetPrefix("Sheet2!C4"), "C4");
  int r = 0, col = 0;
  EXPECT_TRUE(ParseR1C1("R12C2", r, col));
  EXPECT_EQ(r, 12);
  EXPECT_EQ(col, 2);
  for (const char *bad : {"R0C1", "RC1", "R1C", "R1C0", "R1CX", "C1R1", "R99999999C1"}) EXPECT_FALSE(ParseR1C1(bad, r, col)) << bad;
}

TEST(Workbook, HelperReplies) {
  TCalcReply r;
  ASSERT_TRUE(ParseCalcReply(R"({"ok": true, "values": ["2.5", "", 3]})", r));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Values, (std::vector<std::string>{"2.5", "", "3"}));
  ASSERT_TRUE(ParseCalcReply(R"({"ok": false, "error": "няма лист X"})", r));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "няма лист X");
  EXPECT_EQ(r.Id, -1);  // a reply that names no request
  ASSERT_TRUE(ParseCalcReply(R"({"id": 42, "ok": true, "values": []})", r));
  EXPECT_EQ(r.Id, 42);
  // A number no request can have names none.
  for (const char *id : {"0", "-3", "2.5", "1e300"}) {
    ASSERT_TRUE(ParseCalcReply(std::string(R"({"ok": true, "id": )") + id + "}", r)) << id;
    EXPECT_EQ(r.Id, -1) << id;
  }
  for (const char *bad : {"", "[]", "{}", R"({"ok": 1})", R"({"ok": true, "values": 5})", "{\"ok\": tru",
                          R"({"ok": true, "id": "7"})"})
    EXPECT_FALSE(ParseCalcReply(bad, r)) << bad;
}

// A helper whose first process answers its second request with two lines: every reply after that
// would belong to the request before. The replies are matched by number, so the extra line is
// caught, the helper started afresh and the request sent again: every point gets its own value,
// and the engine's log says what happened.
TEST(Workbook, ARepliesOutOfStepRestartTheHelper) {
  const std::string starts = QDir::current().absoluteFilePath(QStringLiteral("starts.txt")).toStdString();
  oxtest::WriteFile("helper.py",
                    "import json, sys\n"
                    "starts = open(" + std::string("'") + starts + "', 'a+')\n"
                    "starts.write('start\\n'); starts.flush(); starts.seek(0)\n"
                    "first = len(starts.readlines()) == 1\n"
                    "count = 0\n"
                    "for line in sys.stdin:\n"
                    "    req = json.loads(line)\n"
                    "    if req.get('op') == 'quit': break\n"
                    "    count += 1\n"
                    "    reply = {'ok': True, 'values': [repr(sum(v for r, c, v in req['inputs']))]}\n"
                    "    if 'id' in req: reply['id'] = req['id']\n"
                    "    text = json.dumps(reply) + '\\n'\n"
                    "    sys.stdout.write(text * (2 if first and count == 2 else 1))\n"
                    "    sys.stdout.flush()\n");
  TCalcHelper &helper = TCalcHelper::Instance();
  helper.Shutdown();
  qputenv("ORVEXIA_CALC_HELPER", QDir::current().absoluteFilePath(QStringLiteral("helper.py")).toLocal8Bit());
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  Tinput_structure m = opttest::Model("excel", 1);
  m.ExcelFile = "book.ods";
  m.VarRefs = {"", "A1"};
  m.ResRefs = {"", "B1"};
  for (double x : {1.5, 2.5, 3.5, 4.5}) EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, x}), x) << x;
  // One restart, after the line out of step met by the third request, and said once.
  EXPECT_EQ(oxtest::ReadFile(starts), "start\nstart\n");
  int said = 0;
  for (const auto &l : log) said += l.find("не по ред") != std::string::npos;
  EXPECT_EQ(said, 1);
  helper.Shutdown();
  qunsetenv("ORVEXIA_CALC_HELPER");
}

// A workbook named without a folder is the one in the computation's folder (the folder current
// when the engine was made), also after another folder became current, as an opened document's
// does.
TEST(Workbook, AWorkbookIsTakenFromTheComputationsFolder) {
  const QString start = QDir::currentPath();
  const QString work = start + QStringLiteral("/work"), other = start + QStringLiteral("/other");
  ASSERT_TRUE(QDir().mkpath(work));
  ASSERT_TRUE(QDir().mkpath(other));
  const std::string asked = (start + QStringLiteral("/asked.txt")).toStdString();
  oxtest::WriteFile("helper.py",
                    "import json, sys\n"
                    "for line in sys.stdin:\n"
                    "    req = json.loads(line)\n"
                    "    if req.get('op') == 'quit': break\n"
                    "    open('" + asked + "', 'a').write(req['file'] + '\\n')\n"
                    "    reply = {'ok': True, 'values': ['7']}\n"
                    "    if 'id' in req: reply['id'] = req['id']\n"
                    "    sys.stdout.write(json.dumps(reply) + '\\n')\n"
                    "    sys.stdout.flush()\n");
  TCalcHelper &helper = TCalcHelper::Instance();
  helper.Shutdown();
  qputenv("ORVEXIA_CALC_HELPER", QDir::current().absoluteFilePath(QStringLiteral("helper.py")).toLocal8Bit());
  ASSERT_TRUE(QDir::setCurrent(work));
  TOptEngine e;
  ASSERT_TRUE(QDir::setCurrent(other));
  Tinput_structure m = opttest::Model("excel", 1);
  m.ExcelFile = "book.ods";
  m.VarRefs = {"", "A1"};
  m.ResRefs = {"", "B1"};
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 1}), 7);
  QDir::setCurrent(start);
  EXPECT_EQ(oxtest::ReadFile(asked), (work + QStringLiteral("/book.ods\n")).toStdString());
  helper.Shutdown();
  qunsetenv("ORVEXIA_CALC_HELPER");
}

// Reference counts that differ from the variable count, and refused references, give Missing;
// a bad reference also says why once and stops the run (its own flag, not the program's).
TEST(Workbook, BadModelsAreMissing) {
  std::vector<std::string> shown;
  auto old = SetMessageHandler([&](const TMessageRequest &m) { shown.push_back(m.Text.toStdString()); return 0; });
  TOptEngine e;
  bool mainStop = false;
  e.MainStop = &mainStop;
  Tinput_structure m = opttest::Model("excel", 2);
  m.ExcelFile = "none.ods";
  m.VarRefs = {"", "A1"};
  m.ResRefs = {"", "B1"};
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 1, 2}), MissingValue);
  EXPECT_TRUE(shown.empty());
  m.VarRefs = {"", "A1", "ABCD7"};
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 1, 2}), MissingValue);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Excel не е инсталиран или не може да отвори зададения файл"), std::string::npos);
  EXPECT_TRUE(e.Stop);
  EXPECT_FALSE(mainStop);
  SetMessageHandler(old);
}

// End to end through LibreOffice: a workbook made by the helper, 20 points evaluated and compared
// with the formula computed here; the sheet prefix of a reference addresses the model's sheet.
TEST(Workbook, EvaluatesThroughLibreOffice) {
  if (TCalcHelper::HelperPath().empty() || !QFileInfo::exists(QStringLiteral("/usr/bin/soffice")))
    GTEST_SKIP() << "LibreOffice or the helper is not available";
  const std::string file = QDir::current().absoluteFilePath(QStringLiteral("model.ods")).toStdString();
  std::string error;
  ASSERT_TRUE(TCalcHelper::Instance().CreateWorkbook(
      file, "Data", {{"B2", "0"}, {"C2", "0"}, {"D5", "=B2*B2-3*C2+EXP(B2/4)"}, {"E5", "=B2+C2"}}, error))
      << error;
  TOptEngine e;
  Tinput_structure m = opttest::Model("excel", 2);
  m.ExcelFile = "model.ods";
  m.ExcelSheet = "Data";
  m.VarRefs = {"", "B2", "Sheet9!R2C3"};
  m.ResRefs = {"", "d5", "E5"};
  for (int i = 0; i < 20; ++i) {
    const double a = -2 + 0.21 * i, b = 1.5 - 0.17 * i;
    const double v = e.EvaluateModel(m, {}, {0, a, b});
    EXPECT_NEAR(v, a * a - 3 * b + std::exp(a / 4), 1e-12 * (1 + std::fabs(v))) << i;
    EXPECT_NEAR(e.Host->GetResult(2), a + b, 1e-12) << i;
  }
  // A workbook that does not exist: the message, Missing, the run's stop flag; no hang.
  std::vector<std::string> shown;
  auto old = SetMessageHandler([&](const TMessageRequest &r) { shown.push_back(r.Text.toStdString()); return 0; });
  bool stop = false;
  e.MainStop = &stop;
  m.ExcelFile = "missing.ods";
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 1, 1}), MissingValue);
  EXPECT_TRUE(e.Stop);
  EXPECT_FALSE(stop);
  ASSERT_EQ(shown.size(), 1u);
  SetMessageHandler(old);
  TCalcHelper::Instance().Shutdown();
}

// ---- LibreOffice for real -----------------------------------------------------------------------

namespace {

bool LibreOfficeAvailable() {
  return !TCalcHelper::HelperPath().empty() && QFileInfo::exists(QStringLiteral("/usr/bin/soffice"));
}

// The processor time a process has used, in clock ticks (user and system); 0 once it is gone.
unsigned long long CpuTicks(long long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text) || text.rfind(')') == std::string::npos) return 0;
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> f;
  for (std::string field; f.size() < 13 && fields >> field;) f.push_back(field);
  return f.size() < 13 ? 0 : std::stoull(f[11]) + std::stoull(f[12]);
}

bool WaitFor(const std::function<bool()> &done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QThread::msleep(50);
  return done();
}

// What our LibreOffices run and leave. The helper makes their profiles in its temporary folder,
// which each test points at its own folder: other programs' LibreOffices (other tests running at
// the same time) are never counted, nor touched.
class WorkbookOffice : public ::testing::Test {
protected:
  void SetUp() override {
    if (!LibreOfficeAvailable()) GTEST_SKIP() << "LibreOffice or the helper is not available";
    folder_ = QDir::current().absolutePath().toStdString();
    TCalcHelper::Instance().Shutdown();
    saved_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(folder_));
    old_ = SetMessageHandler([this](const TMessageRequest &m) {
      shown.push_back(m.Text.toStdString());
      return 0;
    });
  }
  void TearDown() override {
    if (folder_.empty()) return;
    TCalcHelper &helper = TCalcHelper::Instance();
    helper.Shutdown();
    helper.StoppedLimitMs = 3000;
    helper.IdleLimitMs = 60000;
    // Whatever happened, nothing of ours is left behind.
    EXPECT_TRUE(WaitFor([&] { return Offices().empty(); }, 120000)) << Offices().size();
    EXPECT_TRUE(Profiles().empty()) << Profiles().front();
    for (const std::string &pipe : pipes_) EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pipe))) << pipe;
    EXPECT_TRUE(Locks().empty());
    SetMessageHandler(old_);
    if (saved_.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", saved_);
  }

  // The processes whose command line names this test's folder and runs soffice.
  std::vector<long long> Offices() const {
    std::vector<long long> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      bool number = false;
      const long long pid = entry.toLongLong(&number);
      if (!number) continue;
      std::ifstream in("/proc/" + entry.toStdString() + "/cmdline");
      std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmd.find("soffice") != std::string::npos && cmd.find(folder_ + "/ox_calc_") != std::string::npos)
        out.push_back(pid);
    }
    return out;
  }
  // The profile folders of our LibreOffices; each is remembered with its pipe.
  std::vector<std::string> Profiles() {
    std::vector<std::string> out;
    for (const QString &name : QDir(QString::fromStdString(folder_)).entryList({QStringLiteral("ox_calc_*")}, QDir::Dirs)) {
      out.push_back(name.toStdString());
      const std::string pipe = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + name.toStdString();
      if (std::find(pipes_.begin(), pipes_.end(), pipe) == pipes_.end()) pipes_.push_back(pipe);
    }
    return out;
  }
  QStringList Locks() const {
    return QDir(QString::fromStdString(folder_)).entryList({QStringLiteral(".~lock.*")}, QDir::Files | QDir::Hidden);
  }
  std::string Path(const std::string &name) const { return folder_ + "/" + name; }
  void MakeBook(const std::string &name, const std::string &formula, std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<std::pair<std::string, std::string>> cells = {{"A1", "0"}, {"B1", "0"}, {"C1", formula}};
    cells.insert(cells.end(), more.begin(), more.end());
    std::string error;
    ASSERT_TRUE(TCalcHelper::Instance().CreateWorkbook(Path(name), "Sheet1", cells, error)) << error;
  }
  // The model of the workbook book.ods: inputs A1 and B1, output C1.
  static Tinput_structure Book(const std::string &output = "C1") {
    Tinput_structure m = opttest::Model("excel", 2);
    m.ExcelFile = "book.ods";
    m.VarRefs = {"", "A1", "B1"};
    m.ResRefs = {"", output};
    return m;
  }

  std::vector<std::string> shown;
  std::string folder_;

private:
  QByteArray saved_;
  TMessageHandler old_;
  std::vector<std::string> pipes_;
};

// A workbook's bytes (a zip) grown to size by a comment at its end, which zip readers skip: two
// workbooks of one size. size is at most 65,535 bytes more than the workbook.
std::string ZipOfSize(std::string zip, size_t size) {
  const size_t more = size - zip.size();
  EXPECT_GE(zip.size(), 22u);
  EXPECT_EQ(zip.compare(zip.size() - 22, 4, "PK\x05\x06"), 0) << "a zip without a comment ends with its directory's end";
  zip[zip.size() - 2] = static_cast<char>(more & 0xFF);
  zip[zip.size() - 1] = static_cast<char>(more >> 8);
  return zip + std::string(more, ' ');
}

}  // namespace

// C1 = A1^2 + 3 B1 gives 7 at (2, 1). The workbook then changes on disk under the open
// LibreOffice: each change is evaluated as it is now; a deleted workbook is said and stops the run.
TEST_F(WorkbookOffice, AWorkbookIsEvaluatedAsItIsOnDiskNow) {
  MakeBook("book.ods", "=A1*A1+3*B1");
  TOptEngine e;
  const Tinput_structure m = Book();
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 2, 1}), 7);
  struct Change {
    const char *what;
    std::function<void()> make;
    double at21, at31;
  };
  const Change changes[] = {
      {"a new file saved under the name",
       [&] {
         MakeBook("new.ods", "=100*A1+B1");
         ASSERT_TRUE(std::rename(Path("new.ods").c_str(), Path("book.ods").c_str()) == 0);
       },
       201, 301},
      {"the file rewritten in place",
       [&] {
         MakeBook("other.ods", "=A1-B1+1000");
         const std::string bytes = oxtest::ReadFile(Path("other.ods"));
         std::ofstream out(Path("book.ods"), std::ios::binary | std::ios::trunc);
         out << bytes;
       },
       1001, 1002},
      {"the file rewritten in place at its size, its modification time kept (cp -p, a restore)",
       [&] {
         // Both workbooks made one size; the present one is taken in at that size first.
         MakeBook("other.ods", "=A1-B1+2000");
         const std::string now = oxtest::ReadFile(Path("book.ods")), other = oxtest::ReadFile(Path("other.ods"));
         const size_t size = std::max(now.size(), other.size()) + 64;
         {
           std::ofstream out(Path("book.ods"), std::ios::binary | std::ios::trunc);
           out << ZipOfSize(now, size);
         }
         EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 2, 1}), 1001);
         struct stat before {}, after {};
         ASSERT_EQ(::stat(Path("book.ods").c_str(), &before), 0);
         {
           std::ofstream out(Path("book.ods"), std::ios::binary | std::ios::trunc);
           out << ZipOfSize(other, size);
         }
         // The old modification time back; the change time moves with the system's clock (set
         // again until it has moved, on a clock of coarse steps).
         const timespec times[2] = {before.st_atim, before.st_mtim};
         do {
           ASSERT_EQ(::utimensat(AT_FDCWD, Path("book.ods").c_str(), times, 0), 0);
           ASSERT_EQ(::stat(Path("book.ods").c_str(), &after), 0);
         } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
         ASSERT_EQ(after.st_ino, before.st_ino);
         ASSERT_EQ(after.st_size, before.st_size);
         ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
       },
       2001, 2002},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 2, 1}), c.at21);
    EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 3, 1}), c.at31);
  }
  EXPECT_TRUE(shown.empty());
  // Deleted: no value, said once, and the run it hit stops (never the program's other runs).
  bool mainStop = false;
  e.MainStop = &mainStop;
  std::remove(Path("book.ods").c_str());
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 2, 1}), MissingValue);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("файлът не съществува: " + Path("book.ods")), std::string::npos) << shown[0];
  EXPECT_TRUE(e.Stop);
  EXPECT_FALSE(mainStop);
}

// A workbook the user has open for editing in a LibreOffice of their own is evaluated; their lock
// stays as it was and none of ours is made.
TEST_F(WorkbookOffice, AWorkbookOpenInAnotherLibreOfficeIsEvaluated) {
  MakeBook("book.ods", "=A1*A1+3*B1");
  // The user's LibreOffice, with a profile of its own, holds the workbook open for editing until
  // its input ends.
  oxtest::WriteFile("user_office.py", R"(import os, subprocess, sys, time, ctypes, signal
import uno
from com.sun.star.beans import PropertyValue
profile, book = sys.argv[1], sys.argv[2]
args = ["/usr/lib/libreoffice/program/soffice.bin", "--headless", "--norestore", "--nologo", "--nodefault",
        "-env:UserInstallation=" + uno.systemPathToFileUrl(profile), "--accept=pipe,name=oxtestuser%d;urp;" % os.getpid()]
libc = ctypes.CDLL(None)
start = lambda: subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 preexec_fn=lambda: libc.prctl(1, signal.SIGKILL))
proc = start()
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
while True:
    try:
        ctx = resolver.resolve("uno:pipe,name=oxtestuser%d;urp;StarOffice.ComponentContext" % os.getpid())
        break
    except Exception:
        if proc.poll() == 81:
            proc = start()
        time.sleep(0.2)
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
hidden = PropertyValue()
hidden.Name, hidden.Value = "Hidden", True
doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(book), "_blank", 0, (hidden,))
print("ready", flush=True)
sys.stdin.read()
doc.close(True)
desktop.terminate()
proc.wait()
)");
  QProcess user;
  user.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("user_office.py"), QString::fromStdString(Path("user_profile")), QString::fromStdString(Path("book.ods"))});
  ASSERT_TRUE(user.waitForStarted(120000));
  ASSERT_TRUE(user.waitForReadyRead(120000)) << user.readAllStandardError().toStdString();
  ASSERT_EQ(user.readAllStandardOutput().trimmed(), "ready");
  const QStringList locks = Locks();
  ASSERT_EQ(locks, QStringList{QStringLiteral(".~lock.book.ods#")});
  const std::string lock = oxtest::ReadFile(Path(".~lock.book.ods#"));
  EXPECT_NE(lock.find("user_profile"), std::string::npos) << lock;

  TOptEngine e;
  EXPECT_DOUBLE_EQ(e.EvaluateModel(Book(), {}, {0, 2, 1}), 7);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(Book(), {}, {0, 3, 2}), 15);
  EXPECT_TRUE(shown.empty()) << shown.front();
  TCalcHelper::Instance().Shutdown();
  EXPECT_EQ(oxtest::ReadFile(Path(".~lock.book.ods#")), lock);

  user.closeWriteChannel();
  EXPECT_TRUE(user.waitForFinished(120000));
  EXPECT_TRUE(Locks().empty());
  QDir(QString::fromStdString(Path("user_profile"))).removeRecursively();
}

// The helper's LibreOffice, or the helper itself, ended or stopped under the workbench: each time
// nothing of the old ones is left and the next evaluation gives the workbook's value, from a
// LibreOffice started afresh; a LibreOffice that stopped answering is ended with a message that
// names the workbook.
TEST_F(WorkbookOffice, ALibreOfficeOrHelperEndedOrStoppedIsReplaced) {
  MakeBook("book.ods", "=A1*A1+3*B1");
  TCalcHelper &helper = TCalcHelper::Instance();
  helper.StoppedLimitMs = 1000;
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  const Tinput_structure m = Book();
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 2, 1}), 7);
  struct Disruption {
    const char *what;
    bool office;          // the signal goes to LibreOffice (else to the helper)
    int signal;
    const char *notice;   // the log's line at the next evaluation
  };
  const Disruption disruptions[] = {
      {"LibreOffice killed", true, SIGKILL, "LibreOffice спря неочаквано и беше стартиран отново"},
      {"LibreOffice stopped", true, SIGSTOP, nullptr},
      {"the helper killed", false, SIGKILL, "Помощната програма за работни книги спря и беше стартирана отново"},
      {"the helper sent SIGTERM", false, SIGTERM, "Помощната програма за работни книги спря и беше стартирана отново"},
  };
  double x = 2;
  for (const Disruption &d : disruptions) {
    SCOPED_TRACE(d.what);
    const std::vector<long long> offices = Offices();
    const std::vector<std::string> profiles = Profiles();
    ASSERT_EQ(offices.size(), 1u);
    ASSERT_EQ(profiles.size(), 1u);
    log.clear();
    shown.clear();
    e.Stop = false;
    ::kill(static_cast<pid_t>(d.office ? offices[0] : helper.ProcessId()), d.signal);
    if (d.signal == SIGSTOP) {
      EXPECT_EQ(e.EvaluateModel(m, {}, {0, x, 1}), MissingValue);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find("LibreOffice не отговаря при изчисляването на работната книга " + Path("book.ods")),
                std::string::npos)
          << shown[0];
      e.Stop = false;
    }
    // The old LibreOffice is gone (with its helper's end at once); its profile with it, at the
    // latest when the next one starts.
    EXPECT_TRUE(WaitFor([&] { return Offices().empty(); }, 120000));
    if (d.signal == SIGTERM) {
      EXPECT_TRUE(WaitFor([&] { return Profiles().empty(); }, 120000));
    }
    x += 1;
    EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, x, 1}), x * x + 3) << (shown.empty() ? "" : shown.back());
    EXPECT_EQ(Offices().size(), 1u);
    const std::vector<std::string> now = Profiles();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], profiles[0]);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString("/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + profiles[0])));
    if (d.notice) {
      EXPECT_EQ(std::count(log.begin(), log.end(), std::string("*** ") + d.notice), 1) << d.notice;
    }
  }
}

// A workbook whose recalculation takes seconds is waited for, however long it computes (here no
// second may pass without processor time used); the user's stop gives the request up at once,
// and the next evaluation starts a new LibreOffice.
TEST_F(WorkbookOffice, ASlowWorkbookIsWaitedForUntilTheUserStops) {
  std::vector<std::pair<std::string, std::string>> slow;
  for (int r = 1; r <= 3; ++r)
    slow.push_back({"D" + std::to_string(r), "=SUMPRODUCT(SIN(ROW(E1:E1000000)*A1+" + std::to_string(r) + "))"});
  MakeBook("book.ods", "=A1*A1+3*B1+0*(D1+D2+D3)", slow);
  TCalcHelper &helper = TCalcHelper::Instance();
  helper.IdleLimitMs = 1000;
  TOptEngine e;
  const Tinput_structure m = Book();
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 2, 1}), 7);
  EXPECT_TRUE(shown.empty()) << shown.front();
  // Stopped at the first events let through once LibreOffice has begun the next recalculation
  // (it has used processor time since the request went out; the recalculation takes seconds).
  // Given up at once, the request ends its LibreOffice, so the recalculation never finishes; a
  // request waited for to its end would leave that LibreOffice running.
  const std::vector<long long> offices = Offices();
  ASSERT_EQ(offices.size(), 1u);
  const unsigned long long idle = CpuTicks(offices[0]);
  int pumped = 0;
  e.ProcessMessages = [&] {
    ++pumped;
    if (CpuTicks(offices[0]) > idle) e.Stop = true;
  };
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 3, 1}), MissingValue);
  EXPECT_GT(pumped, 0);
  EXPECT_TRUE(shown.empty());  // the user's stop is no failure
  EXPECT_TRUE(WaitFor([&] { return Offices().empty(); }, 120000));
  e.ProcessMessages = nullptr;
  e.Stop = false;
  // A LibreOffice that starts may wait on the disk for more than a second without using the
  // processor: the limit goes back to the program's own for it.
  helper.IdleLimitMs = 60000;
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 4, 1}), 19) << (shown.empty() ? "" : shown.back());
}
