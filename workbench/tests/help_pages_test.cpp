// The help pages: every page name the program's sources use is shipped in the installation's help
// folder ("HTML" and the edition code, in install/), the shipped pages hold their title and
// character set and link only to files beside them; the Help button opens the active window's
// page with the desktop's opener and says why when the window has no page, the page is missing or
// no program shows it.
#include "shell_fixture.h"

#include "analysiswindows.h"
#include "pareto.h"

#include <QToolButton>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// The help folder of the installation as the repository ships it.
QString ShippedHelpFolder() { return QStringLiteral(OX_SOURCE_DIR) + QStringLiteral("/install/HTMLRX"); }

QString ReadUtf8(const QString &fileName) {
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The desktop's opener, xdg-open, replaced on the PATH by a script that writes down each file it
// is given and ends with the exit code of its last line (0: shown, 3: no program for the page).
class Opener {
public:
  explicit Opener(const QString &root) : bin_(root + QStringLiteral("/bin")), log_(root + QStringLiteral("/opened.txt")) {
    QDir().mkpath(bin_);
    previousPath_ = qgetenv("PATH");
    qputenv("PATH", (bin_ + QLatin1Char(':')).toUtf8() + previousPath_);
    SetExitCode(0);
  }
  ~Opener() { qputenv("PATH", previousPath_); }
  void SetExitCode(int code) {
    QFile script(bin_ + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n").arg(log_).arg(code).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QStringList Opened() const {
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

private:
  QString bin_, log_;
  QByteArray previousPath_;
};

} // namespace

TEST(HelpPages, EveryPageNamedInTheSourcesIsShipped) {
  const QDir source(QStringLiteral(OX_SOURCE_DIR));
  // A page name is a string literal of letters, digits, '-' and '_' ending in ".htm" or ".html".
  const QRegularExpression literal(QStringLiteral("\"([A-Za-z0-9_-]+\\.html?)\""));
  QSet<QString> names;
  QDirIterator it(source.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString relative = source.relativeFilePath(file);
    if (relative.startsWith(QStringLiteral("build")) || relative.contains(QStringLiteral("/tests/")) ||
        relative.contains(QStringLiteral("/fuzz/")) || relative.startsWith(QStringLiteral("bench/")))
      continue;
    for (const QRegularExpressionMatch &m : literal.globalMatch(ReadUtf8(file))) names.insert(m.captured(1));
  }
  // The scan sees the pages of the data window and of a window on a tab.
  ASSERT_TRUE(names.contains(QStringLiteral("dataform1.html")));
  ASSERT_TRUE(names.contains(QStringLiteral("basicstat.htm")));
  for (const QString &name : names)
    EXPECT_TRUE(QFileInfo(ShippedHelpFolder() + QLatin1Char('/') + name).isFile()) << name.toStdString();
}

TEST(HelpPages, ShippedPagesAreWholeAndLinkOnlyToTheirFolder) {
  const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
  const QStringList pages = QDir(ShippedHelpFolder()).entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files);
  ASSERT_FALSE(pages.isEmpty());
  for (const QString &page : pages) {
    SCOPED_TRACE(page.toStdString());
    const QString text = ReadUtf8(ShippedHelpFolder() + QLatin1Char('/') + page);
    EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("<title>")) && text.contains(QStringLiteral("</html>")));
    for (const QRegularExpressionMatch &m : link.globalMatch(text)) {
      const QString target = m.captured(1).section(QLatin1Char('#'), 0, 0);
      if (target.isEmpty()) continue;
      EXPECT_FALSE(target.contains(QLatin1Char(':')) || target.contains(QStringLiteral(".."))) << target.toStdString();
      EXPECT_TRUE(QFileInfo(ShippedHelpFolder() + QLatin1Char('/') + target).isFile()) << target.toStdString();
    }
  }
}

using HelpButton = DataTabTest;

TEST_F(HelpButton, OpensTheActiveWindowsPageOrSaysWhyNot) {
  // The installation's help folder, as the run command stages it.
  const QString help = main->InstallDir + QStringLiteral("HTML") + main->EditionCode;
  ASSERT_EQ(help, root + QStringLiteral("/inst/HTMLRX"));
  QDir().mkpath(help);
  for (const QString &page : QDir(ShippedHelpFolder()).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(ShippedHelpFolder() + QLatin1Char('/') + page, help + QLatin1Char('/') + page));
  Opener browser(root);

  // The data window's page.
  main->Button(QStringLiteral("HelpButton"))->click();
  ASSERT_TRUE(WaitUntil([&] { return browser.Opened().size() == 1; }));
  EXPECT_EQ(browser.Opened().last(), help + QStringLiteral("/dataform1.html"));
  EXPECT_TRUE(messages.isEmpty());

  // A Pareto diagram on its tab: its own page once the tab's menu is merged.
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "Драскотини;n;d;";
  t.ColumnDescriptors[2] = "Пукнатини;n;d;";
  for (int r = 0; r < 4; ++r) {
    t.Odata.SetCell(1, r + 2, std::to_string(r + 1));
    t.Odata.SetCell(2, r + 2, std::to_string(2 * r + 1));
  }
  auto choose = [this](const std::string &key, std::vector<int> data, std::vector<int> sub) {
    d->SelectColumnsHook = [=](const std::string &k, const ox::TDataTable &, std::vector<int> &A, std::vector<int> &B,
                               std::vector<int> &C, int &nA, int &nB, int &nC) {
      EXPECT_EQ(k, key);
      A.clear(), B = data, C = sub;
      nA = 0, nB = static_cast<int>(data.size()), nC = static_cast<int>(sub.size());
    };
  };
  choose("pareto", {1, 2}, {});
  ASSERT_NE(d->LaunchAnalysis("pareto"), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  main->Button(QStringLiteral("HelpButton"))->click();
  ASSERT_TRUE(WaitUntil([&] { return browser.Opened().size() == 2; }));
  EXPECT_EQ(browser.Opened().last(), help + QStringLiteral("/pareto.htm"));
  const int paretoTab = tabs->currentIndex();

  // The interpolation window has no page: a message, nothing opened, never the Pareto page.
  choose("Interpol", {2}, {1});
  ASSERT_NE(d->LaunchAnalysis("Interpol"), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  main->Button(QStringLiteral("HelpButton"))->click();
  EXPECT_EQ(browser.Opened().size(), 2);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.last(), QStringLiteral("За този прозорец няма страница в справката."));

  // A page missing from the installation: a message naming it and the remedy.
  ASSERT_TRUE(QFile::remove(help + QStringLiteral("/pareto.htm")));
  tabs->setCurrentIndex(paretoTab);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  main->Button(QStringLiteral("HelpButton"))->click();
  EXPECT_EQ(browser.Opened().size(), 2);
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages.last(), QStringLiteral("Страницата от справката липсва: ") + help + QStringLiteral("/pareto.htm") +
                                 QStringLiteral("\nРешение: Преинсталирай OrvexiaRX"));

  // The opener runs but finds no program for web pages: a message naming the page.
  ASSERT_TRUE(QFile::copy(ShippedHelpFolder() + QStringLiteral("/pareto.htm"), help + QStringLiteral("/pareto.htm")));
  browser.SetExitCode(3);
  main->Button(QStringLiteral("HelpButton"))->click();
  ASSERT_TRUE(WaitUntil([&] { return messages.size() == 3; }));
  EXPECT_EQ(messages.last(), QStringLiteral("Справката не може да бъде показана: няма програма за уеб страници. Страницата е ") +
                                 help + QStringLiteral("/pareto.htm"));
  EXPECT_EQ(browser.Opened().size(), 3);
}

