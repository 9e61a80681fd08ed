// The recent-files list (eight entries, pruning, reopening from the menu) and the main window's
// side of the web update: its messages, the question before an update and the last-update entry.
#include "shell_fixture.h"

#include "Registry.h"
#include "WebUpdate.h"
#include "ProgressForm.h"
#include "recentfiles.h"
#include "analysiswindows.h"
#include "datadocs.h"

#include <QLabel>
#include <QProgressBar>

#include <QMenu>
#include <QMenuBar>

namespace {

class RecentTest : public DataTabTest {
protected:
  QString Document(int k) {
    const QString path = root + QStringLiteral("/doc%1.txt").arg(k);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(k) + "\t" + QByteArray::number(k * 2) + "\r\n");
    return path;
  }
  static bool HasLastUpdate() {
    reg::TRegistry r(reg::KEY_READ);
    r.SetRootKey(reg::HKEY_CURRENT_USER);
    return r.OpenKeyReadOnly("\\Software\\Orvexia\\RX6\\update") && r.ValueExists("LastDate") && r.ValueExists("LastTime");
  }
};

} // namespace

TEST_F(RecentTest, NineOpensKeepTheEightMostRecentAndGoneFilesArePruned) {
  QStringList opened;
  for (int k = 1; k <= 9; ++k) {
    opened.prepend(Document(k));
    d->OpenDataFile(opened.front());
  }
  QStringList expected = opened.mid(0, 8);
  EXPECT_EQ(main->adpMRU1->Files(), expected);
  // Reopening one from the window's "Reopen" menu puts it on top and opens it in a new tab.
  ASSERT_TRUE(WaitUntil([&] {
    main->MenuUpdate();
    return true;
  }));
  auto *reopen = d->MainMenu1->findChild<QAction *>(QStringLiteral("Reopen"));
  ASSERT_NE(reopen, nullptr);
  ASSERT_NE(reopen->menu(), nullptr);
  ASSERT_EQ(reopen->menu()->actions().size(), 8);
  const int before = tabs->count();
  reopen->menu()->actions()[5]->trigger();
  EXPECT_EQ(tabs->count(), before + 1);
  expected.move(5, 0);
  EXPECT_EQ(main->adpMRU1->Files(), expected);
  // A file that has gone: the message, and the list loses it.
  QFile::remove(expected[2]);
  main->adpMRU1Click(expected[2]);
  EXPECT_EQ(messages.last(), QStringLiteral("Грешка при отваряне на ") + expected[2]);
  expected.removeAt(2);
  EXPECT_EQ(main->adpMRU1->Files(), expected);
  // At the next start the list is pruned as well.
  QFile::remove(expected[0]);
  main->PruneRecentFiles();
  expected.removeAt(0);
  EXPECT_EQ(main->adpMRU1->Files(), expected);
}

TEST_F(RecentTest, UpdateMessagesOnlyForAManualCheck) {
  main->SetupWebUpdate();
  // The start-up check shows nothing.
  main->ManualUpdateCheck = false;
  main->WebUpdate1Status(QStringLiteral("No new version available"), 0, oxupdate::StatusNoNewVersion);
  main->WebUpdate1Status(QStringLiteral("Грешка"), 3, oxupdate::StatusFailed);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(main->NoUpdateOffered);
  main->ManualUpdateCheck = true;
  main->WebUpdate1Status(QStringLiteral("No new version available"), 0, oxupdate::StatusNoNewVersion);
  EXPECT_EQ(messages.last(), QStringLiteral("Вие използвате най-новата версия!"));
  main->WebUpdate1Status(QStringLiteral("Файлът x не съответства"), 6, oxupdate::StatusFailed);
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Грешка по време на проверка за нова версия ...")));
  EXPECT_TRUE(messages.last().contains(QStringLiteral("Файлът x не съответства")));
  // A status without an error offers the update again.
  main->WebUpdate1Status(QStringLiteral("New version 6.1 available"), 0, oxupdate::StatusNewVersion);
  EXPECT_FALSE(main->NoUpdateOffered);
}

TEST_F(RecentTest, TheQuestionBeforeAnUpdate) {
  main->SetupWebUpdate();
  main->NoUpdateOffered = false;
  // "Не сега": nothing allowed, nothing written, so the next check offers it again.
  answers = {QStringLiteral("Не сега")};
  bool allow = true;
  main->WebUpdate1CustomValidate(allow);
  EXPECT_FALSE(allow);
  EXPECT_EQ(questions.last(), QStringLiteral("Желаете ли да обновите Orvexia с нова версия?"));
  EXPECT_FALSE(HasLastUpdate());
  // "Не, току-що я свалих": the present moment becomes the last update.
  answers = {QStringLiteral("Не, току-що я свалих")};
  main->WebUpdate1CustomValidate(allow);
  EXPECT_FALSE(allow);
  EXPECT_TRUE(HasLastUpdate());
  // "Да": allowed, and the progress window shows.
  answers = {QStringLiteral("Да")};
  main->WebUpdate1CustomValidate(allow);
  EXPECT_TRUE(allow);
  EXPECT_TRUE(Progress->isVisible());
  main->WebUpdate1FileProgress(QStringLiteral("orvexia"), 200, 50);
  EXPECT_EQ(Progress->Label2->text(), QStringLiteral("50/200"));
  EXPECT_EQ(Progress->ProgressBar1->value(), 50);
  // A file downloaded leaves the window up for the next one ("Откажи" within reach); it goes when
  // the update has ended.
  main->WebUpdate1FileDownloaded(QStringLiteral("orvexia"));
  EXPECT_TRUE(Progress->isVisible());
  main->HideUpdateProgress();
  EXPECT_FALSE(Progress->isVisible());
  // With no update offered there is no question.
  questions.clear();
  main->NoUpdateOffered = true;
  main->WebUpdate1CustomValidate(allow);
  EXPECT_FALSE(allow);
  EXPECT_TRUE(questions.isEmpty());
}

// Every format of the save dialog: the list takes the saved file exactly when the program opens
// it again; an entry of an export left from before goes at the next start.
TEST_F(RecentTest, OnlyDocumentsTheProgramOpensAreListed) {
  d->Table().Odata.SetCell(1, 2, "5");
  QAction *reopen = d->MainMenu1->findChild<QAction *>(QStringLiteral("Reopen"));
  ASSERT_NE(reopen, nullptr);
  for (const TSaveFilter &filter : SaveDialogFilters()) {
    const QString path = root + QStringLiteral("/saved.") + QString::fromLatin1(filter.Extension);
    d->ChooseSaveFileName = [&] { return path; };
    ASSERT_TRUE(d->SaveAsClick()) << filter.Extension;
    ox::TDataTable back;
    std::string error;
    const bool opens = ox::OpenDataFile(back, path.toStdString(), error);
    EXPECT_EQ(main->adpMRU1->Files().contains(path), opens) << filter.Extension;
    // The window's menu entry follows the list at once.
    QStringList listed;
    for (QAction *a : reopen->menu()->actions()) listed << a->text();
    EXPECT_EQ(listed, main->adpMRU1->Files()) << filter.Extension;
    EXPECT_EQ(reopen->isEnabled(), !listed.isEmpty()) << filter.Extension;
  }
  EXPECT_FALSE(main->adpMRU1->Files().contains(root + QStringLiteral("/saved.htm")));
  EXPECT_FALSE(main->adpMRU1->Files().contains(root + QStringLiteral("/saved.asc")));
  // A list written before holds an export: pruning takes it out, the documents stay.
  reg::TRegistry r(reg::KEY_ALL_ACCESS);
  r.SetRootKey(reg::HKEY_CURRENT_USER);
  ASSERT_TRUE(r.OpenKey(main->adpMRU1->Key, true));
  r.WriteString("8", (root + QStringLiteral("/saved.htm")).toStdString());
  ASSERT_TRUE(main->adpMRU1->Files().contains(root + QStringLiteral("/saved.htm")));
  const QStringList before = main->adpMRU1->Files();
  main->PruneRecentFiles();
  QStringList expected = before;
  expected.removeAll(root + QStringLiteral("/saved.htm"));
  EXPECT_EQ(main->adpMRU1->Files(), expected);
}
