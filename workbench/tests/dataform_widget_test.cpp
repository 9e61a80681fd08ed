#include "dataformunit.h"
#include "modelhandoff.h"

#include "GridView.h"
#include "oxtest.h"

#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

TEST(DataformWidget, EditIsUndoneAndMarksChanged) {
  TDataform f;
  auto *model = f.GridView()->Model();
  ASSERT_TRUE(model->setData(model->IndexOf(2, 3), QString("42"), Qt::EditRole));
  EXPECT_TRUE(f.Changed());
  EXPECT_EQ(f.UndoStore().UndoCount(), 1);
  EXPECT_EQ(f.findChild<QLabel *>("StatusBar2")->text(), "Undo: 1 : въвеждане ");
  f.Undo();
  EXPECT_EQ(f.Table().Odata.Cell(2, 3), "");
  EXPECT_EQ(f.UndoStore().UndoCount(), 0);
}

TEST(DataformWidget, FailedOpenShowsMessageAndKeepsTable) {
  TDataform f;
  std::vector<std::string> shown;
  f.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
  f.Table().Odata.SetCell(1, 2, "keep");
  oxtest::WriteFile(oxtest::TempRoot() + "/bad.oxt", "xyz");
  EXPECT_FALSE(f.OpenDataFile(oxtest::TempRoot() + "/bad.oxt"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(f.Table().Odata.Cell(1, 2), "keep");
  EXPECT_TRUE(f.Save(oxtest::TempRoot() + "/ok.oxl"));
  TDataform g;
  EXPECT_TRUE(g.OpenDataFile(oxtest::TempRoot() + "/ok.oxl"));
  EXPECT_EQ(g.Table().Odata.Cell(1, 2), "keep");
}

TEST(DataformWidget, ActivationImportsPendingModels) {
  TDataform f;
  ox::TModelHandoffQueue::Instance().Post({"Type = Kriging", "Type = kriging"});
  f.Timer1Timer();
  EXPECT_EQ(f.Table().Odata.Cell(1, 1), "kriging1");
  EXPECT_TRUE(f.Changed()); // closing asks before the new column is lost
  TDataform g;
  g.Timer1Timer(); // nothing pending: the table stays unchanged
  EXPECT_FALSE(g.Changed());
}

// A shown data window whose table grew by an import closes without its grid reading the table
// after it is gone (AddressSanitizer watches).
TEST(DataformWidget, AShownWindowClosesCleanlyAfterAnImport) {
  auto f = std::make_unique<TDataform>();
  f->resize(700, 400);
  f->show();
  for (int k = 0; k < 30; ++k) ox::TModelHandoffQueue::Instance().Post({"Type = Regression", "b0 = " + std::to_string(k)});
  f->Timer1Timer();
  EXPECT_GE(f->Table().Odata.ColCount(), 31);
  f.reset();
}

namespace {

// Sets a file's times a few seconds back (a file changed within the last second waits for the
// next activation).
void Age(const std::string &path) {
  struct timespec times[2] {};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 5;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Makes root a fresh current folder holding n finished hand-off files m<k>.model.txt.auto, each a
// regression model with the line "<key> = <k>".
bool FreshHandoffFolder(const std::string &root, size_t n, const std::string &key) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  for (size_t k = 0; k < n; ++k) {
    const std::string path = root + "/m" + std::to_string(k) + ".model.txt.auto";
    oxtest::WriteFile(path, "Type = Regression\r\n" + key + " = " + std::to_string(k) + "\r\n");
    Age(path);
  }
  return QDir::setCurrent(QString::fromStdString(root));
}

} // namespace

TEST(DataformWidget, ActivationImportsHandoffFilesOfTheCurrentFolder) {
  const std::string root = oxtest::TempRoot();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(root))); // an earlier open may have moved it
  oxtest::WriteFile(root + "/Regression1.model.txt.auto", "Type = Regression\r\nnvars = 1\r\nb0 = 2\r\n");
  oxtest::WriteFile(root + "/broken.model.txt.auto", std::string("Type = Regression\r\n\0\0", 21));
  // Written a while ago: a file changed within the last second waits for the next activation.
  for (const char *name : {"/Regression1.model.txt.auto", "/broken.model.txt.auto"}) Age(root + name);
  TDataform f;
  std::vector<std::string> shown;
  f.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
  f.Timer1Timer();
  EXPECT_EQ(f.Table().Odata.Cell(1, 1), "regression1");
  EXPECT_EQ(f.Table().Odata.Cell(1, 3), "b0 = 2");
  EXPECT_TRUE(f.Changed());
  EXPECT_EQ(f.findChild<QLabel *>("StatusBar2")->text(), "Undo: 1 : импортиране на модел");
  EXPECT_TRUE(oxtest::ReadFile(root + "/Regression1.model.txt.auto").empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("broken.model.txt.auto"), std::string::npos);
  EXPECT_FALSE(oxtest::ReadFile(root + "/broken.model.txt.auto").empty());
  f.Timer1Timer(); // the next activation names nothing again
  EXPECT_EQ(shown.size(), 1u);
  f.Undo();
  EXPECT_EQ(f.Table().Odata.Cell(1, 1), "Име1");
}

// An activation takes at most kHandoffMaxFilesPerImport files; the message says how many wait,
// and the next activation takes them.
TEST(DataformWidget, ActivationTakesABoundedNumberOfFiles) {
  const std::string root = oxtest::TempRoot() + "/many";
  const size_t n = ox::kHandoffMaxFilesPerImport + 5;
  ASSERT_TRUE(FreshHandoffFolder(root, n, "id"));
  TDataform f;
  std::vector<std::string> shown;
  f.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
  f.Timer1Timer();
  auto models = [&] {
    size_t count = 0;
    for (int c = 1; c < f.Table().Odata.ColCount(); ++c) count += ox::GetDescriptorField(f.Table().Descriptor(c), 2) == "m";
    return count;
  };
  EXPECT_EQ(models(), ox::kHandoffMaxFilesPerImport);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Още 5 файла с модели остават в папката " + root, 0), 0u) << shown[0];
  f.Timer1Timer();
  EXPECT_EQ(models(), n);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(root));
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(oxtest::TempRoot())));
}

// The import's progress window goes by the import's clock (here the test's: each reading moves it
// on by `tick` ms), so the verdict is the same on a fast or a slow machine: an import that takes
// less than half a second by that clock shows no window and imports everything; a longer one shows
// "ImportProgress" with "Спри", which stops it and leaves the files not yet imported in the
// folder. An activation meanwhile (the import lets events through) starts no second import.
TEST(DataformWidget, ALongImportShowsProgressAndStops) {
  const std::string root = oxtest::TempRoot() + "/long";
  const size_t n = ox::kHandoffMaxFilesPerImport;
  struct Case {
    qint64 tick;
    bool shows;
  } cases[] = {{1, false}, {2, false}, {20, true}, {1000, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tick);
    ASSERT_TRUE(FreshHandoffFolder(root, n, "b0"));
    TDataform f;
    std::vector<std::string> shown;
    f.ShowMessage = [&](const std::string &m) { shown.push_back(m); };
    bool seen = false, activated = false;
    qint64 now = 0;
    f.ImportClock = [&] {
      auto *progress = f.findChild<QProgressDialog *>(QStringLiteral("ImportProgress"));
      if (progress && progress->isVisible() && !seen) {
        seen = true;
        EXPECT_EQ(progress->labelText(), QStringLiteral("Внасяне на модели ..."));
        EXPECT_EQ(progress->findChild<QPushButton *>()->text(), QStringLiteral("Спри"));
        progress->cancel();
      }
      if (now >= 100 && !activated) {
        activated = true;
        f.Timer1Timer();
      }
      return now += c.tick;
    };
    f.Timer1Timer();
    EXPECT_EQ(seen, c.shows);
    size_t left = 0;
    for (const auto &e : std::filesystem::directory_iterator(root)) {
      EXPECT_TRUE(e.path().string().ends_with(".model.txt.auto")) << e.path();
      ++left;
    }
    size_t models = 0;
    for (int col = 1; col < f.Table().Odata.ColCount(); ++col) models += ox::GetDescriptorField(f.Table().Descriptor(col), 2) == "m";
    EXPECT_EQ(models + left, n);
    if (c.shows) {
      EXPECT_GT(left, 0u);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].rfind("Внасянето на модели е спряно. Още " + std::to_string(left), 0), 0u) << shown[0];
    } else {
      EXPECT_EQ(left, 0u);
      EXPECT_TRUE(shown.empty()) << shown[0];
    }
    EXPECT_EQ(f.findChild<QProgressDialog *>(QStringLiteral("ImportProgress")), nullptr);
  }
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(oxtest::TempRoot())));
}
