// The help pages: every page name the program's sources use is shipped in the installation's help
// folder ("HTML" and the edition code, in install/), the shipped pages hold their title and
// character set and link only to files beside them; the Help button opens the active window's
// page in the desktop's browser and says why when the window has no page or the page is missing.
#include "shell_fixture.h"

#include "analysiswindows.h"
#include "pareto.h"

#include <QDesktopServices>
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

// Records what the desktop is asked to open instead of starting a browser.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Urls;
public slots:
  void Open(const QUrl &url) { Urls << url; }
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
  UrlRecorder browser;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "Open");

  // The data window's page.
  main->Button(QStringLiteral("HelpButton"))->click();
  ASSERT_EQ(browser.Urls.size(), 1);
  EXPECT_EQ(browser.Urls.last(), QUrl::fromLocalFile(help + QStringLiteral("/dataform1.html")));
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
  ASSERT_EQ(browser.Urls.size(), 2);
  EXPECT_EQ(browser.Urls.last(), QUrl::fromLocalFile(help + QStringLiteral("/pareto.htm")));
  const int paretoTab = tabs->currentIndex();

  // The interpolation window has no page: a message, nothing opened, never the Pareto page.
  choose("Interpol", {2}, {1});
  ASSERT_NE(d->LaunchAnalysis("Interpol"), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  main->Button(QStringLiteral("HelpButton"))->click();
  EXPECT_EQ(browser.Urls.size(), 2);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.last(), QStringLiteral("За този прозорец няма страница в справката."));

  // A page missing from the installation: a message naming it and the remedy.
  ASSERT_TRUE(QFile::remove(help + QStringLiteral("/pareto.htm")));
  tabs->setCurrentIndex(paretoTab);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  main->Button(QStringLiteral("HelpButton"))->click();
  EXPECT_EQ(browser.Urls.size(), 2);
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages.last(), QStringLiteral("Страницата от справката липсва: ") + help + QStringLiteral("/pareto.htm") +
                                 QStringLiteral("\nРешение: Преинсталирай OrvexiaRX"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#include "help_pages_test.moc"
