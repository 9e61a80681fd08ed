// Every window of the workbench can be made small enough for a screen of 1366 x 768 pixels: the
// main window with each analysis window of the data window's launchers in a tab (and the
// optimisation and response-surface windows), the windows made at start-up and the design window.
#include "shell_fixture.h"

#include "analysiswindows.h"
#include "dataformlaunch.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>

namespace {

using WindowSizes = DataTabTest;

// The smallest size the window's layout lets it have, its frame not counted.
QSize LaidOutMinimum(QWidget *w) {
  QSize s = w->minimumSizeHint().expandedTo(w->minimumSize());
  if (w->layout()) s = s.expandedTo(w->layout()->totalMinimumSize());
  return s;
}

TEST_F(WindowSizes, EveryWindowFitsA1366x768Screen) {
  // The screen less a title bar of 30 pixels.
  const QSize room(1366, 768 - 30);
  QStringList tooLarge;
  auto check = [&](const QString &name, QWidget *w) {
    const QSize s = LaidOutMinimum(w);
    if (s.width() > room.width() || s.height() > room.height())
      tooLarge << QStringLiteral("%1: %2 x %3").arg(name).arg(s.width()).arg(s.height());
  };
  // One window of every kind in a tab of the main window, each in turn.
  const std::vector<std::pair<QString, std::function<TAnalysisWindow *(QWidget *)>>> tabbed = [] {
    std::vector<std::pair<QString, std::function<TAnalysisWindow *(QWidget *)>>> list;
    for (const TLauncher &l : Launchers()) list.emplace_back(QString::fromUtf8(l.Key), l.Create);
    list.emplace_back(QStringLiteral("optim"), [](QWidget *tab) { return new TOptimization(tab); });
    list.emplace_back(QStringLiteral("contplots3d"), [](QWidget *tab) { return new TContPlots3d(tab); });
    return list;
  }();
  for (const auto &[name, create] : tabbed) {
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(tab, name);
    TAnalysisWindow *window = create(tab);
    layout->addWidget(window);
    tabs->setCurrentWidget(tab);
    check(name, window);
    check(QStringLiteral("main window with ") + name, main);
    delete tab;
  }
  check(QStringLiteral("main window"), main);
  // The windows of their own: those made at start-up and the design window (made on first use).
  if (!DoeForm) DoeForm = new TDoeForm(nullptr);
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (w == main || qobject_cast<QMenu *>(w) || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) continue;
    check(QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName(), w);
  }
  EXPECT_TRUE(tooLarge.isEmpty()) << tooLarge.join(QStringLiteral("; ")).toStdString();
}

} // namespace
