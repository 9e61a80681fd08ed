#include "modelhandoff.h"

#include "SysUtils.h"
#include "TempFiles.h"
#include "killsteps.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <atomic>
#include <random>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using ox::TDataTable;

TEST(ModelHandoff, QueueImportsIntoFirstEmptyColumnsWithFreeNumbers) {
  TDataTable t;
  t.Odata.SetCell(1, 2, "5");
  t.Odata.SetCell(3, 1, "Regression1"); // taken in any letter case
  t.Odata.SetCell(2, 5, " ");           // a single blank counts as empty
  ox::TModelHandoffQueue q;
  q.Post({"Type = Regression", "Type = regression", "nvars = 1"});
  q.Post({"Type = Regression", "Type = regression"});
  // The queue alone reads no file: files are the activation's import (ImportModels).
  oxtest::WriteFile(oxtest::TempRoot() + "/Kriging1.model.txt.auto", "Type = kriging\r\n");
  EXPECT_EQ(ox::ImportPendingModels(t, q), 2);
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(t.Odata.Cell(2, 1), "regression2");
  EXPECT_EQ(t.ColumnDescriptors[2], "regression2;m;");
  EXPECT_EQ(t.Odata.Cell(2, 3), "nvars = 1");
  EXPECT_EQ(t.Odata.Cell(3, 1), "regression3");
  EXPECT_FALSE(t.Changed);
}

TEST(ModelHandoff, SpreadsheetModelFormulaReferencesItsVariable) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  const int col = ox::SaveToTable(t, {"Type = spreadsheet", "Type = spreadsheet", "nvars = 1", "vars", "2",
                                      "result", "exp(x)+x*max_x+0.5*X", "lvars", "0"});
  EXPECT_EQ(col, 1);
  EXPECT_EQ(t.Odata.Cell(1, 7), "=exp(A4)+A4*max_x+0.5*A4");
  t.Odata.SetCell(1, 7, "=A4*3+1");
  EXPECT_EQ(ox::GetCellValueText(t.Odata, 1, 7), "7");
}

TEST(ModelHandoff, FullTableGetsANewColumnAndOneLineFileHasEmptyStem) {
  TDataTable t(4, 5);
  for (int c = 1; c < 4; ++c) t.Odata.SetCell(c, 2, "1");
  EXPECT_EQ(ox::SaveToTable(t, {"Type = Kriging"}), 4);
  EXPECT_EQ(t.Odata.ColCount(), 5);
  EXPECT_EQ(t.ColumnDescriptors[4], "1;m;");
}

TEST(ModelHandoff, WholeIdentifierOnly) {
  struct Case { const char *in, *out; };
  const Case cases[] = {{"x", "B7"}, {"2*x^2", "2*B7^2"}, {"exp(x)", "exp(B7)"}, {"max(x1;x)", "max(x1;B7)"},
                        {"\"x\"&x", "\"x\"&B7"}, {"xx+x.5", "xx+x.5"}};
  for (const Case &c : cases) EXPECT_EQ(ox::ReplaceVariableX(c.in, "B7"), c.out) << c.in;
}

TEST(ModelHandoff, KindLineNamesTheColumn) {
  struct Case {
    const char *kindLine, *name;
  };
  // The text after the first "=", or the whole line; blanks and ";" (the descriptor's field
  // separator) removed, lower-cased.
  const Case cases[] = {{"Type = Regression", "regression1"}, {"Kohonen 1", "kohonen11"}, {"a = b = C", "b=c1"},
                        {"Type = a;m;x", "amx1"}};
  for (const Case &c : cases) {
    TDataTable t;
    const int col = ox::SaveToTable(t, {c.kindLine, "nvars = 1"});
    EXPECT_EQ(t.Odata.Cell(col, 1), c.name) << c.kindLine;
    EXPECT_EQ(t.Descriptor(col), std::string(c.name) + ";m;") << c.kindLine;
  }
}

// The text of a hand-off file: code page 1251 or UTF-8 by the text rule, any line end.
TEST(ModelHandoffFile, TextIsSplitIntoLines) {
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF", "Type = Regression\r\nb0 = 1\r\n", {"Type = Regression", "b0 = 1"}},
      {"LF and CR", "a\nb\rc", {"a", "b", "c"}},
      {"empty lines stay", "a\r\n\r\nb", {"a", "", "b"}},
      {"nothing", "", {}},
      {"1251", "Type = x\r\n\xd2\xe5\xec\xef = 5", {"Type = x", "Темп = 5"}},
      {"UTF-8 with a mark", "\xef\xbb\xbfType = x\nТемп = 5", {"Type = x", "Темп = 5"}},
      {"UTF-8 without a mark", "Type = x\nТемп = 5", {"Type = x", "Темп = 5"}},
      {"TAB kept", "a\tb", {"a\tb"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> lines{"old"};
    std::string reason;
    EXPECT_TRUE(ox::ParseModelHandoffText(c.bytes, lines, reason)) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(ModelHandoffFile, BytesThatAreNoModelTextAreRefused) {
  std::string longest;
  for (size_t i = 0; i < ox::kHandoffFileMaxLines; ++i) longest += "1\n";
  const std::string tooLong = longest + "1";
  std::vector<std::string> lines;
  std::string reason;
  EXPECT_TRUE(ox::ParseModelHandoffText(longest, lines, reason));
  EXPECT_EQ(lines.size(), ox::kHandoffFileMaxLines);
  for (const std::string &bytes : {std::string("Type = x\r\nb0 = 1\0\0", 18), std::string("\x01\x02garbage"), tooLong,
                                   std::string(ox::kHandoffFileMaxBytes + 1, 'a')}) {
    reason.clear();
    EXPECT_FALSE(ox::ParseModelHandoffText(bytes, lines, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(lines.empty());
  }
}

namespace {

// A folder of hand-off files beside other files that the import must not touch.
class HandoffFolder : public testing::Test {
protected:
  void SetUp() override {
    dir = oxtest::TempRoot() + "/handoff";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // A file written a while ago (a file changed within the last second waits for the next
  // activation).
  std::string Put(const std::string &name, const std::string &bytes) {
    const std::string path = dir + "/" + name;
    oxtest::WriteFile(path, bytes);
    Age(path);
    return path;
  }
  static void Age(const std::string &path) {
    struct timespec times[2] {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 5;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  bool Exists(const std::string &name) const {
    struct stat st {};
    return ::lstat((dir + "/" + name).c_str(), &st) == 0;
  }
  // The model columns of the table: name row -> first data cell.
  std::map<std::string, std::string> Models(const TDataTable &t) const {
    std::map<std::string, std::string> m;
    for (int c = 1; c < t.Odata.ColCount(); ++c)
      if (ox::GetDescriptorField(t.Descriptor(c), 2) == "m") m[t.Odata.Cell(c, 1)] = t.Odata.Cell(c, 2);
    return m;
  }
  std::string dir;
  ox::TModelHandoffQueue queue;
  ox::TUndoStore undo;
};

} // namespace

TEST_F(HandoffFolder, FilesBecomeColumnsAreDeletedAndOneUndoTakesThemBack) {
  TDataTable t;
  t.Odata.SetCell(1, 2, "5");
  t.Odata.SetCell(3, 3, "busy");
  t.Odata.SetCell(3, 40, "deep"); // below every model: comes back unchanged too
  Put("Regression1.model.txt.auto", "Type = Regression\r\nnvars = 1\r\nb0 = 1\r\n");
  Put("Regression2.model.txt.auto", "Type = Regression\r\nnvars = 2\r\n");
  // Neighbours that only look alike.
  Put("Regression3.model.txt", "Type = Regression\r\n");
  Put("Regression4.model.txt.auto.bak", "Type = Regression\r\n");
  Put("notes.txt", "x");
  queue.Post({"Type = Kriging", "nvars = 3"});
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(done.Columns, 3);
  EXPECT_EQ(done.Message, "");
  EXPECT_EQ(std::set<std::string>(done.Deleted.begin(), done.Deleted.end()),
            (std::set<std::string>{"Regression1.model.txt.auto", "Regression2.model.txt.auto"}));
  EXPECT_FALSE(Exists("Regression1.model.txt.auto"));
  EXPECT_FALSE(Exists("Regression2.model.txt.auto"));
  for (const char *kept : {"Regression3.model.txt", "Regression4.model.txt.auto.bak", "notes.txt"}) EXPECT_TRUE(Exists(kept)) << kept;
  // The queued model first, then the files (their numbers follow the order of their names).
  EXPECT_EQ(t.Odata.Cell(2, 1), "kriging1");
  std::set<std::string> names;
  for (const auto &[name, cell] : Models(t)) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"kriging1", "regression1", "regression2"}));
  std::set<std::string> cells;
  for (int c : {4, 5}) {
    EXPECT_EQ(ox::GetDescriptorField(t.Descriptor(c), 2), "m") << c;
    cells.insert(t.Odata.Cell(c, 2));
  }
  EXPECT_EQ(cells, (std::set<std::string>{"nvars = 1", "nvars = 2"}));
  EXPECT_EQ(t.Odata.Cell(3, 3), "busy");
  ASSERT_EQ(undo.UndoCount(), 1);
  EXPECT_EQ(undo.Action(1), ox::kHandoffUndoAction);
  ASSERT_TRUE(undo.Undo(t));
  EXPECT_TRUE(Models(t).empty());
  EXPECT_EQ(t.Odata.Cell(1, 2), "5");
  EXPECT_EQ(t.Odata.Cell(3, 40), "deep");
  EXPECT_EQ(t.Odata.Cell(3, 3), "busy");
  for (int c : {2, 4, 5}) {
    EXPECT_EQ(t.Descriptor(c), "Име" + std::to_string(c) + ";n;d;") << c;
    EXPECT_EQ(t.Odata.Cell(c, 2), "") << c;
  }
}

TEST_F(HandoffFolder, ModelsInAFullTableGetAppendedColumnsThatUndoEmpties) {
  TDataTable t(3, 5);
  t.Odata.SetCell(1, 2, "1");
  t.Odata.SetCell(2, 2, "2");
  Put("a.model.txt.auto", "Type = Spreadsheet\nnvars = 1\nvars\n2\nresult\n2*x+1\n");
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  ASSERT_EQ(done.Columns, 1);
  ASSERT_EQ(t.Odata.ColCount(), 4);
  EXPECT_EQ(t.Odata.Cell(3, 1), "spreadsheet1");
  EXPECT_EQ(t.Odata.Cell(3, 6), "=2*C3+1");
  ASSERT_TRUE(undo.Undo(t));
  EXPECT_EQ(t.Descriptor(3), "Име3;n;d;");
  for (int r = 2; r < t.Odata.RowCount(); ++r) EXPECT_EQ(t.Odata.Cell(3, r), "") << r;
}

// Whatever is not an ordinary hand-off file of its own stays where it is, untouched, and is named
// once in one message; the good file beside it is imported.
TEST_F(HandoffFolder, RefusedFilesStayAndAreNamedOnceInOneMessage) {
  const std::string outside = oxtest::TempRoot() + "/secret.txt";
  oxtest::WriteFile(outside, "Type = secret\r\npassword\r\n");
  std::filesystem::create_symlink(outside, dir + "/link.model.txt.auto");
  ASSERT_EQ(::link(Put("twice.model.txt.auto", "Type = Regression\r\nb0 = 1\r\n").c_str(), (dir + "/other-name.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/pipe.model.txt.auto").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "/folder.model.txt.auto");
  Put("damaged.model.txt.auto", std::string("Type = Regression\r\nb0 = \0\x01\x02", 27));
  Put("huge.model.txt.auto", "Type = Regression\r\n" + std::string(ox::kHandoffFileMaxBytes, '1'));
  Put("good.model.txt.auto", "Type = Regression\r\nnvars = 1\r\n");
  TDataTable t;
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(done.Columns, 1);
  EXPECT_EQ(done.Deleted, std::vector<std::string>{"good.model.txt.auto"});
  EXPECT_EQ(Models(t), (std::map<std::string, std::string>{{"regression1", "nvars = 1"}}));
  for (const char *name : {"link.model.txt.auto", "twice.model.txt.auto", "pipe.model.txt.auto", "folder.model.txt.auto",
                           "damaged.model.txt.auto", "huge.model.txt.auto"}) {
    EXPECT_TRUE(Exists(name)) << name;
    EXPECT_NE(done.Message.find(std::string("\n") + name + ": "), std::string::npos) << name;
  }
  EXPECT_EQ(done.Message.find("good.model"), std::string::npos);
  EXPECT_EQ(done.Message.rfind("Следните файлове с модели не са внесени в таблицата и остават в папката " + dir + ":", 0), 0u);
  EXPECT_EQ(oxtest::ReadFile(outside), "Type = secret\r\npassword\r\n");
  EXPECT_TRUE(Exists("other-name.txt"));
  // Unchanged, they are not named again; changed, a file is looked at afresh.
  const ox::THandoffImport again = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(again.Columns, 0);
  EXPECT_EQ(again.Message, "");
  Put("damaged.model.txt.auto", "Type = Regression\r\nb0 = 2\r\n");
  const ox::THandoffImport mended = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(mended.Columns, 1);
  EXPECT_FALSE(Exists("damaged.model.txt.auto"));
}

TEST_F(HandoffFolder, UnreadableAndUndeletableFilesAreNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  const std::string locked = Put("locked.model.txt.auto", "Type = Regression\r\nb0 = 1\r\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  TDataTable t;
  ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(done.Columns, 0);
  EXPECT_NE(done.Message.find("locked.model.txt.auto: няма права за достъп"), std::string::npos) << done.Message;
  EXPECT_TRUE(Exists("locked.model.txt.auto"));
  ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
  // A folder that keeps its files: the model is imported once and the file named.
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  done = ox::ImportModels(t, undo, dir, queue);
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(done.Columns, 1);
  EXPECT_TRUE(done.Deleted.empty());
  EXPECT_TRUE(Exists("locked.model.txt.auto"));
  EXPECT_NE(done.Message.find("не могат да бъдат изтрити"), std::string::npos) << done.Message;
  EXPECT_NE(done.Message.find("locked.model.txt.auto: няма права за достъп"), std::string::npos) << done.Message;
  done = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(done.Columns, 0);
  EXPECT_EQ(Models(t).size(), 1u);
}

// A producer that writes its file under the final name, slowly, from another thread: each
// activation meanwhile either leaves the file for later or takes it whole, never cut short. The
// producer writes its next line only once an activation has begun after its last one, so the
// activations meet the file at every stage of its writing, however the two threads are paced.
TEST_F(HandoffFolder, AFileStillBeingWrittenWaitsAndIsImportedWhole) {
  constexpr int kLines = 120;
  std::atomic<bool> finished{false};
  std::atomic<int> activations{0};
  std::thread producer([&] {
    const int fd = ::open((dir + "/slow.model.txt.auto").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    const std::string head = "Type = Regression\r\n";
    EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    for (int i = 1; i <= kLines; ++i) {
      const int seen = activations.load();
      const std::string line = "b" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
      EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      while (activations.load() < seen + 2) std::this_thread::yield();
    }
    ::close(fd);
    finished = true;
  });
  TDataTable t;
  auto columns = [&] {
    std::vector<int> lengths;
    for (int c = 1; c < t.Odata.ColCount(); ++c)
      if (ox::GetDescriptorField(t.Descriptor(c), 2) == "m") {
        int r = 2;
        while (r < t.Odata.RowCount() && !t.Odata.Cell(c, r).empty()) ++r;
        lengths.push_back(r - 2);
      }
    return lengths;
  };
  int told = 0;
  while (!finished) {
    ++activations;
    const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
    for (int n : columns()) EXPECT_EQ(n, kLines) << "a column cut short at activation " << activations.load();
    if (done.Message.find("1 файл още се записва") != std::string::npos) ++told;
  }
  producer.join();
  EXPECT_GT(told, 10) << activations.load();
  // A file changed within the last second may still be being written (the folder's rule): once it
  // has rested that long, the next activation takes it whole. The sleep is at least that second
  // on any machine, so it decides nothing by speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(columns(), std::vector<int>{kLines});
  EXPECT_EQ(t.Odata.Cell(1, 2 + kLines - 1), "b120 = 120");
  // Nothing is left behind, under its name or a private one.
  for (const auto &e : std::filesystem::directory_iterator(dir)) ADD_FAILURE() << e.path();
}

// Two workbenches import the same folder at the same time: each file becomes exactly one column
// in one of the two tables (a file is claimed before it is read).
TEST_F(HandoffFolder, TwoImportersTakeEachFileOnce) {
  constexpr int kFiles = 300;
  for (int k = 0; k < kFiles; ++k) Put("m" + std::to_string(k) + ".model.txt.auto", "Type = Regression\r\nid = " + std::to_string(k) + "\r\n");
  ox::THandoffOptions all;
  all.MaxFiles = kFiles;
  auto importAll = [&](TDataTable &t) {
    ox::TUndoStore u;
    ox::TModelHandoffQueue q;
    ox::ImportModels(t, u, dir, q, all);
    std::vector<std::string> ids;
    for (int c = 1; c < t.Odata.ColCount(); ++c)
      if (ox::GetDescriptorField(t.Descriptor(c), 2) == "m") ids.push_back(t.Odata.Cell(c, 2));
    return ids;
  };
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    TDataTable t;
    std::string out;
    for (const std::string &id : importAll(t)) out += id + "\n";
    const ssize_t written = ::write(pipeFds[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  TDataTable t;
  std::multiset<std::string> ids;
  for (const std::string &id : importAll(t)) ids.insert(id);
  std::string fromChild;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) fromChild.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const std::string &id : oxtest::Fields(fromChild, '\n')) ids.insert(id);
  std::multiset<std::string> expected;
  for (int k = 0; k < kFiles; ++k) expected.insert("id = " + std::to_string(k));
  EXPECT_EQ(ids, expected);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Another user's file in a folder both may write to: not imported, not deleted, named once.
TEST_F(HandoffFolder, AnotherUsersFileIsNamedAndLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  const std::string theirs = Put("theirs.model.txt.auto", "Type = Regression\r\nb0 = =A1\r\n");
  ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
  Age(theirs);
  Put("mine.model.txt.auto", "Type = Regression\r\nb0 = 1\r\n");
  TDataTable t;
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(Models(t), (std::map<std::string, std::string>{{"regression1", "b0 = 1"}}));
  EXPECT_EQ(done.Deleted, std::vector<std::string>{"mine.model.txt.auto"});
  EXPECT_NE(done.Message.find("\ntheirs.model.txt.auto: файлът е на друг потребител"), std::string::npos) << done.Message;
  EXPECT_EQ(oxtest::ReadFile(theirs), "Type = Regression\r\nb0 = =A1\r\n");
  const ox::THandoffImport again = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(again.Message, "");
  EXPECT_TRUE(Exists("theirs.model.txt.auto"));
}

// One activation takes a bounded number of files and bytes; the rest wait for the next ones,
// and the message says how many are left.
TEST_F(HandoffFolder, OneActivationIsBoundedAndTheRestWait) {
  struct Case {
    size_t maxFiles, maxBytes;
    std::vector<int> perActivation;
  } cases[] = {
      {3, 1 << 20, {3, 3, 1}},
      {100, 250, {2, 2, 2, 1}},  // files of 100 bytes
      {100, 50, {1, 1, 1, 1, 1, 1, 1}}, // a first file is taken whatever its size
      {7, 700, {7}},
  };
  for (const Case &c : cases) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (int k = 0; k < 7; ++k) {
      std::string body = "Type = Regression\r\nid = " + std::to_string(k) + "\r\n";
      body += std::string(100 - body.size() - 2, 'c') + "\r\n";
      ASSERT_EQ(body.size(), 100u);
      Put("f" + std::to_string(k) + ".model.txt.auto", body);
    }
    ox::THandoffOptions options;
    options.MaxFiles = c.maxFiles;
    options.MaxBytes = c.maxBytes;
    TDataTable t;
    int left = 7;
    for (int n : c.perActivation) {
      const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue, options);
      EXPECT_EQ(done.Columns, n) << c.maxFiles << "/" << c.maxBytes;
      left -= n;
      if (left == 0) {
        EXPECT_EQ(done.Message, "");
      } else {
        const std::string count = left == 1 ? "Още 1 файл с модели остава" : "Още " + std::to_string(left) + " файла с модели остават";
        EXPECT_EQ(done.Message.rfind(count, 0), 0u) << done.Message;
        EXPECT_NE(done.Message.find("следващото активиране"), std::string::npos) << done.Message;
      }
    }
    EXPECT_EQ(Models(t).size(), 7u);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
}

// "Спри" during the import: the files not yet in the table keep their names and wait.
TEST_F(HandoffFolder, AStoppedImportGivesTheFilesBack) {
  for (int k = 0; k < 6; ++k) Put("s" + std::to_string(k) + ".model.txt.auto", "Type = Regression\r\nid = " + std::to_string(k) + "\r\n");
  queue.Post({"Type = Kriging", "nvars = 1"});
  for (size_t stopAt : {size_t(2), size_t(8)}) {
    ox::THandoffOptions options;
    size_t calls = 0, total = 0;
    options.Progress = [&](size_t done, size_t all) {
      EXPECT_EQ(done, ++calls);
      total = all;
      return calls < stopAt;
    };
    TDataTable t;
    const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue, options);
    EXPECT_EQ(total, 12u);
    EXPECT_EQ(done.Message.rfind("Внасянето на модели е спряно.", 0), 0u) << done.Message;
    // Stopped while reading: no file goes in; while inserting: the files inserted are gone.
    const size_t files = stopAt == 2 ? 0 : 2;
    EXPECT_EQ(done.Columns, static_cast<int>(files) + (stopAt == 2 ? 1 : 0));
    EXPECT_EQ(done.Deleted.size(), files);
    size_t remaining = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
      EXPECT_TRUE(e.path().string().ends_with(".model.txt.auto")) << e.path();
      ++remaining;
    }
    EXPECT_EQ(remaining, 6 - files);
  }
}

// An import asked for while one runs (its progress lets events through, and an activation comes)
// does nothing; the running one takes every file, none is refused as taken.
TEST_F(HandoffFolder, AnImportDoesNotStartWhileOneRuns) {
  for (int k = 0; k < 6; ++k) Put("r" + std::to_string(k) + ".model.txt.auto", "Type = Regression\r\nid = " + std::to_string(k) + "\r\n");
  ox::THandoffOptions options;
  std::vector<ox::THandoffImport> inner;
  options.Progress = [&](size_t, size_t) {
    TDataTable other;
    ox::TUndoStore u;
    inner.push_back(ox::ImportModels(other, u, dir, queue));
    EXPECT_TRUE(ox::ImportRunning());
    return true;
  };
  TDataTable t;
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue, options);
  EXPECT_FALSE(ox::ImportRunning());
  EXPECT_EQ(done.Columns, 6);
  EXPECT_EQ(done.Message, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_FALSE(inner.empty());
  for (const ox::THandoffImport &i : inner) {
    EXPECT_TRUE(i.Busy);
    EXPECT_EQ(i.Columns, 0);
    EXPECT_TRUE(i.Deleted.empty());
  }
}

// Claims left by an importer that died (killed after it renamed the files) are taken back and
// imported under the names they came under, whatever process now has the id in their names (an
// unrelated one that was given the id again, this one); the claim of an importer that runs (it
// holds its claims locked until their files are imported) is left alone.
TEST_F(HandoffFolder, ClaimsThatNobodyHoldsAreImported) {
  // The importer that runs: another process, stopped right after it claimed its file.
  Put("busy.model.txt.auto", "Type = Regression\r\nid = 5\r\n");
  int claimed[2], go[2], result[2];
  ASSERT_EQ(::pipe(claimed), 0);
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(result), 0);
  const pid_t importer = ::fork();
  ASSERT_GE(importer, 0);
  if (importer == 0) {
    vcl::SetKillPointHook([&](const char *step) {
      if (std::string(step) != "hand-off: a file claimed") return;
      char c = 'c';
      if (::write(claimed[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(2);
    });
    TDataTable t;
    ox::TUndoStore u;
    ox::TModelHandoffQueue q;
    const ox::THandoffImport i = ox::ImportModels(t, u, dir, q);
    const std::string cell = i.Columns == 1 ? t.Odata.Cell(1, 2) : "";
    ::_exit(::write(result[1], cell.data(), cell.size()) == static_cast<ssize_t>(cell.size()) ? 0 : 1);
  }
  for (int fd : {claimed[1], go[0], result[1]}) ::close(fd);
  // Whatever happens below, the importer is let go and waited for.
  struct LetGo {
    int fds[3];
    pid_t pid;
    int status = -1;
    void Finish() {
      for (int &fd : fds)
        if (fd >= 0) ::close(std::exchange(fd, -1));
      if (pid > 0) ::waitpid(std::exchange(pid, -1), &status, 0);
    }
    ~LetGo() { Finish(); }
  } letGo{{claimed[0], go[1], result[0]}, importer};
  char c = 0;
  ASSERT_EQ(::read(claimed[0], &c, 1), 1);

  const std::string dead = std::to_string(oxtest::EndedProcess()), running = std::to_string(::getppid()),
                    self = std::to_string(::getpid());
  struct Case {
    std::string claim, comesBackAs;
  } cases[] = {
      {".orvexia-import-" + dead + "-00112233445566ff-1-first.model.txt.auto.tmp", "first.model.txt.auto"},
      {".orvexia-import-" + dead + "-00112233445566ff-2.tmp", "orvexia-import-" + dead + "-00112233445566ff-2.model.txt.auto"},
      {".orvexia-import-" + dead + "-7.tmp", "orvexia-import-" + dead + "-7.model.txt.auto"}, // an earlier version's claim
      {".orvexia-import-" + running + "-00112233445566ff-3-reused.model.txt.auto.tmp", "reused.model.txt.auto"},
      {".orvexia-import-" + self + "-00112233445566ff-4-mine.model.txt.auto.tmp", "mine.model.txt.auto"},
  };
  int id = 0;
  for (const Case &k : cases) Put(k.claim, "Type = Regression\r\nid = " + std::to_string(id++) + "\r\n");
  TDataTable t;
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(done.Message, "");
  std::set<std::string> deleted(done.Deleted.begin(), done.Deleted.end()), expected;
  for (const Case &k : cases) {
    expected.insert(k.comesBackAs);
    EXPECT_FALSE(Exists(k.claim)) << k.claim;
  }
  EXPECT_EQ(deleted, expected);
  std::set<std::string> ids;
  for (const auto &[name, cell] : Models(t)) ids.insert(cell);
  EXPECT_EQ(ids, (std::set<std::string>{"id = 0", "id = 1", "id = 2", "id = 3", "id = 4"}));

  // The importer that runs goes on and imports its file.
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  std::string cell;
  char buf[64];
  for (ssize_t n; (n = ::read(result[0], buf, sizeof buf)) > 0;) cell.append(buf, static_cast<size_t>(n));
  letGo.Finish();
  EXPECT_TRUE(WIFEXITED(letGo.status) && WEXITSTATUS(letGo.status) == 0) << letGo.status;
  EXPECT_EQ(cell, "id = 5");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// An importer killed at every step of its import: whatever it left, the next import takes every
// file that is still there exactly once (the files it deleted were in its table, lost with it).
TEST_F(HandoffFolder, AnImportKilledAtAnyStepLeavesNoFileHidden) {
  constexpr int kFiles = 4;
  const int steps = oxtest::KillAtEveryStep(
      [&] {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (int k = 0; k < kFiles; ++k) Put("k" + std::to_string(k) + ".model.txt.auto", "Type = Regression\r\nid = " + std::to_string(k) + "\r\n");
      },
      [&] {
        TDataTable t;
        ox::TUndoStore u;
        ox::TModelHandoffQueue q;
        ox::ImportModels(t, u, dir, q);
        return true;
      },
      [&](int step, bool finished) {
        SCOPED_TRACE(step);
        // Killed after its step-th claim, or after deleting step - kFiles files.
        const int deleted = finished ? kFiles : std::max(0, step - kFiles);
        TDataTable t;
        const ox::THandoffImport next = ox::ImportModels(t, undo, dir, queue);
        EXPECT_EQ(next.Message, "");
        EXPECT_EQ(next.Columns, kFiles - deleted);
        EXPECT_TRUE(std::filesystem::is_empty(dir));
      });
  EXPECT_EQ(steps, 2 * kFiles);
}

// The files of a folder are imported in the natural order of their names.
TEST_F(HandoffFolder, FilesAreImportedInTheNaturalOrderOfTheirNames) {
  const std::vector<std::string> ordered = {"model.model.txt.auto",        "regression1.model.txt.auto",  "regression2.model.txt.auto",
                                            "regression9.model.txt.auto",  "regression10.model.txt.auto", "regression11.model.txt.auto",
                                            "regression100.model.txt.auto", "surface2a.model.txt.auto",   "surface10a.model.txt.auto"};
  std::vector<std::string> shuffled = ordered;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::reverse(shuffled.begin(), shuffled.end());
  for (const std::string &name : shuffled) Put(name, "Type = Regression\r\nfile = " + name + "\r\n");
  TDataTable t;
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  EXPECT_EQ(done.Deleted, ordered);
  for (size_t k = 0; k < ordered.size(); ++k) EXPECT_EQ(t.Odata.Cell(static_cast<int>(k) + 1, 2), "file = " + ordered[k]) << k;
}

// Thousands of refused files make one short message: the first few names and how many more.
TEST_F(HandoffFolder, TheMessageNamesAFewFilesAndCountsTheRest) {
  constexpr int kFiles = 300;
  for (int k = 0; k < kFiles; ++k) Put("foreign" + std::to_string(k) + ".model.txt.auto", std::string("\x01\x02", 2));
  TDataTable t;
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  EXPECT_LT(done.Message.size(), 2000u) << done.Message.size();
  size_t named = 0;
  for (int k = 0; k < kFiles; ++k) named += done.Message.find("\nforeign" + std::to_string(k) + ".model.txt.auto: ") != std::string::npos;
  EXPECT_EQ(named, ox::kHandoffMessageNames);
  EXPECT_NE(done.Message.find("\nforeign0.model.txt.auto: "), std::string::npos);
  EXPECT_NE(done.Message.find("и още " + std::to_string(kFiles - ox::kHandoffMessageNames) + " файла."), std::string::npos) << done.Message;
}

namespace dataform_handoff_lock_test {

// A hand-off file that another process holds locked (not an importer, which holds one under its
// old name only for an instant) is named in the message and stays; the import does not wait for
// it longer than a moment, and the other files come in.
TEST_F(HandoffFolder, AFileAnotherProcessHoldsLockedIsNamed) {
  const std::string locked = Put("locked.model.txt.auto", "Type = Regression\r\nb0 = 2\r\n");
  Put("free.model.txt.auto", "Type = Regression\r\nb0 = 1\r\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(locked.c_str(), O_RDONLY);
    const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  TDataTable t;
  const ox::THandoffImport done = ox::ImportModels(t, undo, dir, queue);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(Models(t), (std::map<std::string, std::string>{{"regression1", "b0 = 1"}}));
  EXPECT_NE(done.Message.find("\nlocked.model.txt.auto: файлът е заключен от друг процес"), std::string::npos) << done.Message;
  EXPECT_EQ(oxtest::ReadFile(locked), "Type = Regression\r\nb0 = 2\r\n");
}

} // namespace dataform_handoff_lock_test
