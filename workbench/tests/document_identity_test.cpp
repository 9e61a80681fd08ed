// A document's file as the data window read or saved it: a save over a file that another program
// changed since asks first (and "Откажи" leaves that program's file as it wrote it), a document
// open already is shown in its tab by every way of opening it, and a document of a name that is
// not UTF-8 is saved under that very name.
#include "datadocs.h"
#include "shell_fixture.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace document_identity_test {

namespace fs = std::filesystem;

// The words of the question before a save over another program's change.
const QString kChangedLine = QStringLiteral("е променен от друга програма");

class DocumentIdentityTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    if (HasFatalFailure()) return;
    saved = TMainForm::DataWindowFactory();
    // Every data window's file dialogs answer with chosen (open) and saveAs (save).
    TMainForm::DataWindowFactory() = [this](QWidget *tab) {
      IDataWindow *w = saved(tab);
      auto *f = dynamic_cast<TDataform *>(w);
      f->ChooseOpenFileName = [this] { return chosen; };
      f->ChooseSaveFileName = [this] { return saveAs; };
      return w;
    };
    d->ChooseSaveFileName = [this] { return saveAs; };
  }
  void TearDown() override {
    TMainForm::DataWindowFactory() = saved;
    DataTabTest::TearDown();
  }

  // Writes an .oxl document whose cell A1 holds text.
  static void Document(const std::string &path, const std::string &text) {
    ox::TDataTable t;
    t.Odata.SetCell(1, 2, text);
    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
  }
  // Cell A1 of the document at path as it is on the disk ("?" when it does not open).
  static std::string FirstCell(const std::string &path) {
    ox::TDataTable t;
    std::string error;
    return ox::OpenDataFile(t, path, error) ? t.Odata.Cell(1, 2) : "?" + error;
  }
  TDataform *Open(const QString &path) {
    IDataWindow *w = main->OpenDocumentInNewTab(path);
    return w ? dynamic_cast<TDataform *>(w) : nullptr;
  }
  // Closes every tab after the first data tab (their windows changed nothing the test needs).
  void CloseOthers() {
    while (tabs->count() > 2) delete tabs->widget(tabs->count() - 1);
    tabs->setCurrentIndex(1);
  }

  std::function<IDataWindow *(QWidget *)> saved;
  QString chosen, saveAs;
};

// Writes bytes over the file at path in place (the same file, as "cp" without -p does).
void WriteInPlace(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

} // namespace document_identity_test

using namespace document_identity_test;

// Another program changes the document's file after the window opened it: rewritten in place,
// replaced by a new file under its name (an editor's save), or rewritten in place at its size
// with its modification time put back (cp -p, a restore). A save then asks, naming the file:
// "Откажи" leaves the other program's file and the table as they were, "Запиши върху него" writes
// the table, "Запиши под друго име" saves it where the save dialog says and leaves that file
// alone. A save with no change of another program in between asks nothing.
TEST_F(DocumentIdentityTest, ASaveOverAnotherProgramsChangeAsksFirst) {
  struct Change {
    const char *what;
    const char *text; // A1 of the other program's document (of the original's length: the same size)
    std::function<void(const std::string &path, const std::string &theirs)> make;
  };
  const Change changes[] = {
      {"rewritten in place", "THEIRS, a longer text", [](const std::string &path, const std::string &theirs) { WriteInPlace(path, theirs); }},
      {"replaced by a new file under its name", "THEIRS!!",
       [](const std::string &path, const std::string &theirs) {
         oxtest::WriteFile(path + ".new", theirs);
         fs::rename(path + ".new", path);
       }},
      {"rewritten in place at its size, its modification time put back", "THEIRS!!",
       [](const std::string &path, const std::string &theirs) {
         struct stat before {}, after {};
         ASSERT_EQ(::stat(path.c_str(), &before), 0);
         ASSERT_EQ(static_cast<size_t>(before.st_size), theirs.size());
         WriteInPlace(path, theirs);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         // The change time moves with the system's clock: set again until it has.
         do {
           ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
           ASSERT_EQ(::stat(path.c_str(), &after), 0);
         } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
       }},
  };
  struct Answer {
    const char *button;
    bool ours;      // the document's file holds the table afterwards (else the other program's)
    bool elsewhere; // the table went to the save dialog's file
  } replies[] = {{"Откажи", false, false}, {"Запиши върху него", true, false}, {"Запиши под друго име", false, true}};
  int k = 0;
  for (const Change &c : changes)
    for (const Answer &a : replies) {
      SCOPED_TRACE(std::string(c.what) + " / " + a.button);
      const std::string path = (root + QStringLiteral("/doc%1.oxl").arg(++k)).toStdString();
      Document(path, "original");
      // Their document (of the original's size where its text is as long).
      Document(path + ".theirs.oxl", c.text);
      const std::string theirs = oxtest::ReadFile(path + ".theirs.oxl");
      TDataform *w = Open(QString::fromStdString(path));
      ASSERT_NE(w, nullptr) << messages.join(QLatin1Char('|')).toStdString();
      w->WriteCellText(1, 2, QStringLiteral("ours"));
      c.make(path, theirs);
      questions.clear();
      answers = {QString::fromUtf8(a.button)};
      saveAs = root + QStringLiteral("/elsewhere%1.oxl").arg(k);
      const bool written = w->SaveClick();
      ASSERT_EQ(questions.size(), 1) << questions.join(QLatin1Char('|')).toStdString();
      EXPECT_TRUE(questions[0].contains(kChangedLine)) << questions[0].toStdString();
      EXPECT_TRUE(questions[0].contains(QString::fromStdString(path))) << questions[0].toStdString();
      EXPECT_EQ(FirstCell(path), a.ours ? "ours" : c.text);
      EXPECT_EQ(written, std::string(a.button) != "Откажи");
      EXPECT_EQ(w->Changed(), !written);
      EXPECT_EQ(fs::exists(saveAs.toStdString()), a.elsewhere);
      if (a.elsewhere) {
        EXPECT_EQ(FirstCell(saveAs.toStdString()), "ours");
      }
      // Saved: the next save (no other program in between) asks nothing.
      if (written) {
        w->WriteCellText(1, 3, QStringLiteral("more"));
        questions.clear();
        EXPECT_TRUE(w->SaveClick());
        EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('|')).toStdString();
      }
      CloseOthers();
    }
  // The close question's "Да" asks the same, and "Откажи" keeps the window open.
  const std::string path = (root + QStringLiteral("/closing.oxl")).toStdString();
  Document(path, "original");
  TDataform *w = Open(QString::fromStdString(path));
  ASSERT_NE(w, nullptr);
  w->WriteCellText(1, 2, QStringLiteral("ours"));
  WriteInPlace(path, "another program's text");
  questions.clear();
  answers = {QStringLiteral("Да"), QStringLiteral("Откажи")};
  EXPECT_FALSE(w->CanClose());
  ASSERT_EQ(questions.size(), 2);
  EXPECT_TRUE(questions[1].contains(kChangedLine));
  EXPECT_EQ(oxtest::ReadFile(path), "another program's text");
  // A file deleted meanwhile loses nothing: the save writes it without a question.
  fs::remove(path);
  questions.clear();
  EXPECT_TRUE(w->SaveClick());
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(FirstCell(path), "ours");
}

// A document open in a tab, opened again by any way of opening (the Open dialog, the command
// line, the recent files, a dropped file): its tab is shown and a message says so; no second tab
// holds it. So for a document opened from text, and for one a new table was saved to.
TEST_F(DocumentIdentityTest, ADocumentOpenAlreadyIsShownInItsTab) {
  const QString oxl = root + QStringLiteral("/data.oxl"), txt = root + QStringLiteral("/data.txt"),
                saved = root + QStringLiteral("/saved.oxl");
  Document(oxl.toStdString(), "native");
  oxtest::WriteFile(txt.toStdString(), "1\t2\t\r\n3\t4\t\r\n");
  // A new table saved as saved.oxl holds that document.
  d->WriteCellText(1, 2, QStringLiteral("new"));
  saveAs = saved;
  ASSERT_TRUE(d->SaveAsClick());
  struct Way {
    const char *name;
    std::function<void(const QString &)> open;
  };
  const Way ways[] = {
      {"Open dialog",
       [&](const QString &name) {
         chosen = name;
         main->OpenFileToolbarClick();
       }},
      {"command line",
       [&](const QString &name) {
         main->CommandLine = {name};
         main->FirstActivation = true;
         main->FormActivate();
         main->CommandLine.clear();
       }},
      {"recent files", [&](const QString &name) { main->adpMRU1Click(name); }},
      {"dropped file", [&](const QString &name) { main->HandleDroppedFiles({name}); }},
  };
  ASSERT_NE(Open(oxl), nullptr);
  ASSERT_NE(Open(txt), nullptr);
  ASSERT_EQ(tabs->count(), 4);
  const QWidget *own[] = {tabs->widget(1), tabs->widget(2), tabs->widget(3)};
  const QString names[] = {saved, oxl, txt};
  for (const Way &way : ways)
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string(way.name) + " " + names[i].toStdString());
      tabs->setCurrentIndex(i == 0 ? 2 : 1);
      messages.clear();
      way.open(names[i]);
      EXPECT_EQ(tabs->count(), 4);
      EXPECT_EQ(tabs->currentWidget(), own[i]);
      ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
      EXPECT_TRUE(messages[0].contains(QStringLiteral("вече е отворен"))) << messages[0].toStdString();
    }
}

// A document opened from a file whose name is not UTF-8 (a Latin-1 "café.oxl"): the save writes
// that very file, under its own bytes (not a name with U+FFFD in their place), and opening the
// name again (dropped, or from the recent files) shows its tab.
TEST_F(DocumentIdentityTest, ADocumentOfANameThatIsNotUtf8IsSavedUnderItsOwnName) {
  const std::string latin1 = root.toStdString() + "/caf\xE9.oxl";
  Document(latin1, "original");
  const QString name = QFile::decodeName(QByteArray::fromStdString(latin1));
  ASSERT_NE(name.toStdString(), latin1);
  TDataform *w = Open(name);
  ASSERT_NE(w, nullptr) << messages.join(QLatin1Char('|')).toStdString();
  w->WriteCellText(1, 2, QStringLiteral("ours"));
  questions.clear();
  ASSERT_TRUE(w->SaveClick());
  EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(FirstCell(latin1), "ours");
  std::set<std::string> files;
  for (const auto &e : fs::directory_iterator(root.toStdString())) files.insert(e.path().filename().string());
  EXPECT_EQ(files.count("caf\xEF\xBF\xBD.oxl"), 0u);
  EXPECT_EQ(files.count("caf\xE9.oxl.bak"), 1u);
  // Dropped, or chosen from the recent files (which list it by its name as text): its tab.
  for (const auto &open : std::vector<std::function<void()>>{[&] { main->HandleDroppedFiles({name}); },
                                                             [&] { main->adpMRU1Click(name); }}) {
    messages.clear();
    open();
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(messages.filter(QStringLiteral("вече е отворен")).size(), 1) << messages.join(QLatin1Char('|')).toStdString();
  }
}

// What a table knows of its document's file, without the window: read from a relative name and
// the current folder changed since, the file is still the document's; another program's change
// of it is seen (not the table's own save), a file deleted or another file is no change of it.
TEST(DocumentFile, ATableTellsItsFileAndAnotherProgramsChange) {
  const std::string folder = oxtest::TempRoot() + "/identity";
  fs::create_directories(folder + "/elsewhere");
  const fs::path started = fs::current_path();
  fs::current_path(folder);
  {
    ox::TDataTable t;
    t.Odata.SetCell(1, 2, "x");
    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(t, "doc.oxl", false, notices, error)) << error;
  }
  ox::TDataTable t;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(t, "doc.oxl", error)) << error;
  fs::current_path(folder + "/elsewhere");
  const std::string doc = folder + "/doc.oxl";
  EXPECT_TRUE(ox::IsDocumentFile(t, doc));
  EXPECT_TRUE(ox::HoldsDocumentFile(t, doc));
  EXPECT_TRUE(ox::HoldsDocumentFile(t, "../doc.oxl"));
  EXPECT_FALSE(ox::ChangedOutside(t, doc));
  oxtest::WriteFile(folder + "/other.oxl", oxtest::ReadFile(doc));
  EXPECT_FALSE(ox::HoldsDocumentFile(t, folder + "/other.oxl"));
  EXPECT_FALSE(ox::ChangedOutside(t, folder + "/other.oxl"));
  // Another program's rename over it; then the table's own save over that.
  fs::rename(folder + "/other.oxl", doc);
  EXPECT_TRUE(ox::ChangedOutside(t, doc));
  EXPECT_TRUE(ox::HoldsDocumentFile(t, doc));
  std::vector<std::string> notices;
  ASSERT_TRUE(ox::SaveDataFile(t, doc, false, notices, error)) << error;
  EXPECT_FALSE(ox::ChangedOutside(t, doc));
  fs::remove(doc);
  EXPECT_FALSE(ox::ChangedOutside(t, doc));
  EXPECT_FALSE(ox::HoldsDocumentFile(t, doc));
  fs::current_path(started);
}
