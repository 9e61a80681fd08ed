// The menus every analysis window merges into the main window: the menu bar's order (the product
// menu "Orvexia" last) and the File menu's items, in order, as the windows' descriptions give them
// (captions exact, typos included). Where a description fixes no order, the File menu still ends
// with its one exit item and holds one close item.
#include "agreement.h"
#include "analysiswindows.h"
#include "collect.h"
#include "contingency.h"
#include "contplots3d.h"
#include "correlations.h"
#include "diag.h"
#include "histogram.h"
#include "interpol.h"
#include "kriggui.h"
#include "normplot.h"
#include "optwindow.h"
#include "pareto.h"
#include "regr.h"
#include "spcwindowfactory.h"
#include "stat.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <memory>

namespace {

using Texts = std::vector<std::string>;

// The visible entries of a menu (submenus by their titles), separators left out.
Texts Entries(const QList<QAction *> &actions) {
  Texts out;
  // The text is kept exactly as the action holds it: the ampersand that marks the shortcut letter
  // and any trailing space stay, so "Отваряни файлове ... " and "Отваряни файлове ..." count as
  // different captions. An action hidden when the list is taken is left out, as if the menu did
  // not have it.
  for (const QAction *a : actions)
    if (!a->isSeparator() && a->isVisible()) out.push_back((a->menu() ? a->menu()->title() : a->text()).toStdString());
  return out;
}

// Finds the menu by its exact title, ampersand included, and gives null when the bar has none. The
// pointer is only borrowed: it must not be used after the window is destroyed.
QMenu *FileMenuOf(TAnalysisWindow &w) {
  for (QAction *a : w.MainMenu1->actions())
    if (a->menu() && a->menu()->title() == QStringLiteral("&Файл")) return a->menu();
  return nullptr;
}

// One row of the table below. An empty list does not mean that an empty menu is expected; it
// switches the exact comparison off and leaves the looser checks.
struct MenuCase {
  const char *window;
  // A function rather than a finished window, because the table is filled during static
  // initialisation and a QWidget can only be constructed once a QApplication exists. The caller
  // owns what it returns.
  std::function<TAnalysisWindow *()> make;
  Texts bar;   // the menu bar; empty: only "Orvexia" last
  Texts file;  // the File menu; empty: only one close item and the exit item last
  // Compared with the last File item in every row, so it has to be filled in even where the file
  // list is given, and there it must equal that list's last entry.
  const char *exit;
};

// Serves windows whose class can be constructed from a null parent; the rows for the control
// charts and the gauge study call factory functions through lambdas instead.
template <class T>
std::function<TAnalysisWindow *()> Make() {
  return [] { return new T(nullptr); };
}

const Texts kReportFile = {"&Нов", "&Отвори", "Отваряни файлове ... ", "&Запиши резултатите в текстов файл", "Отпечати !",
                           "Настройка на принтера ...", "&Затвори статистическия анализ", "Изход от Orvex"};
const Texts kReportBar = {"&Файл", "&Редакция", "Orvexia"};

// Captions are compared byte by byte, so copy them rather than retype them: "Настpойка" in some
// rows has a Latin p, while "Настройка" in others is all Cyrillic.
const MenuCase kCases[] = {
    {"basic statistics", Make<TStati>(), kReportBar, kReportFile, "Изход от Orvex"},
    {"correlations", Make<TCorrelations>(), kReportBar, kReportFile, "Изход от Orvex"},
    {"contingency", Make<TContingen>(), kReportBar, kReportFile, "Изход от Orvex"},
    {"agreement", Make<TAgreementAnalysis>(), kReportBar, kReportFile, "Изход от Orvex"},
    {"Pareto", Make<Tpareto>(), {"&Файл", "&Редакция", "Orvexia"},
     {"&Нов", "&Отвори", "Отваряни файлове ... ", "&Запиши диаграмата", "&Отпечати диаграмата", "Н&астройка на принтера ...",
      "За&твори диаграмата", "&Изход от Orvexia"},
     "&Изход от Orvexia"},
    {"scatter", Make<TDform>(), {}, {}, "Изход от Orvex"},
    {"histogram", Make<Thistogram>(), {}, {}, "Изход от Orvexia"},
    {"normal plot", Make<TNormalPlot>(), {"&Файл", "&Диаграма", "Orvexia"},
     {"&Нов", "&Отвори", "Отваряни файлове ... ", "&Копирай в клипборда", "&Запиши диаграмата във файл",
      "&Отпечати диаграмата", "Настpойка на принтера ...", "&Затвори диаграмата", "Изход от Orvexia"},
     "Изход от Orvexia"},
    {"regression", Make<TRegres>(), {"&Файл", "&Редакция", "Orvexia"},
     {"&Нова таблица", "&Отвори", "Отваряни файлове ... ", "&Запиши графичните резултати", "З&апиши текстовите резултати",
      "&Отпечати графичните резултати", "От&печати текстовите резултати", "На&стройка на принтера ...",
      "За&твори регресионния анализ", "&Изход от Orvexia"},
     "&Изход от Orvexia"},
    {"interpolation", Make<TInterpol>(), {"&Файл", "&Редакция", "Orvexia"},
     {"&Нов", "&Отвори", "Запиши диаграмата", "Запиши резултатите от поле \"Информация\" в текстов файл",
      "&Отпечати диаграмата", "Отпечати резултатите от \"Информация\"", "Настройка на принтера ...", "&Затвори диаграмата",
      "Изход от Orvex"},
     "Изход от Orvex"},
    {"collection", Make<TCollectionForm>(), {"&Файл", "&Редакция", "Orvexia"},
     {"&Нов", "&Отвори", "Запиши колекцията", "&Отпечати колекцията", "Настройка на принтера ...", "&Затвори колекцията",
      "Изход от Orvex"},
     "Изход от Orvex"},
    {"optimisation", Make<TOptimization>(), {"&Файл", "&Редакция", "Orvexia"},
     {"&Нов", "&Отвори", "Отваряни файлове ... ", "Настройка на принтера ...", "З&атвори оптимизацията",
      "&Изход от Orvexia"},
     "&Изход от Orvexia"},
    {"kriging", Make<TKrigGui>(), {"&Файл", "&Редакция", "Orvexia"},
     {"&Нова таблица", "&Отвори", "Отваряни файлове ... ", "З&апиши текстовите резултати", "От&печати текстовите резултати",
      "На&стройка на принтера ...", "За&твори кригинг-а", "&Изход от Orvexia"},
     "&Изход от Orvexia"},
    {"surfaces", Make<TContPlots3d>(), {"&Файл", "&Редакция", "Orvexia"},
     {"&Нов", "&Отвори", "Отваряни файлове ...", "Запиши повърхнината", "Затвори повърхностите", "Изход от Orvexia"},
     "Изход от Orvexia"},
    {"variables control chart", [] { return NewConchWindow(nullptr); }, {"&Файл", "&Редакция", "Orvexia"},
     {"&Нов", "&Отвори", "&Запиши картата във файл", "&Отпечати картата", "Настpойка на принтера ...", "&Затвори картата",
      "Изход от Orvexia"},
     "Изход от Orvexia"},
    {"attributes control chart", [] { return NewConchpWindow(nullptr); }, {"&Файл", "&Редакция", "Orvexia"},
     {"&Нов", "&Отвори", "Отваряни файлове ... ", "&Запиши картата във файл", "&Отпечати картата",
      "Настpойка на принтера ...", "&Затвори картата", "Изход от Orvexia"},
     "Изход от Orvexia"},
    {"gauge study", [] { return NewRRWindow(nullptr); }, {"&Файл", "&Редакция", "Orvexia"},
     {"&Нов", "&Отвори", "Отваряни файлове ... ", "&Запиши графиката във файл",
      "З&апиши резултатите от \"Информация\" във файл", "&Отпечати графика", "Отпечати резултатите в \"Информация\"",
      "Настpойка на принтера ...", "&Затвори диаграмата", "Изход"},
     "Изход"},
};

} // namespace

TEST(WindowMenus, MenuBarAndFileMenuOfEveryAnalysisWindow) {
  for (const MenuCase &c : kCases) {
    SCOPED_TRACE(c.window);
    // The window has no parent, so this pointer is its sole owner and destroys it before the next
    // row makes its own.
    std::unique_ptr<TAnalysisWindow> w(c.make());
    ASSERT_NE(w, nullptr);
    const Texts bar = Entries(w->MainMenu1->actions());
    // Calling back() on an empty vector is undefined, so this has to stop the test first. A failed
    // ASSERT ends the whole loop and the remaining rows are not tried, whereas a failed EXPECT
    // lets them run.
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(bar.back(), "Orvexia");
    if (!c.bar.empty()) {
      EXPECT_EQ(bar, c.bar);
    }
    QMenu *file = FileMenuOf(*w);
    ASSERT_NE(file, nullptr);
    const Texts items = Entries(file->actions());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), c.exit);
    if (!c.file.empty()) {
      EXPECT_EQ(items, c.file);
    } else {
      // Ampersands are removed before the comparison because the shortcut letter can fall inside
      // the word: "За&твори диаграмата" becomes "Затвори диаграмата" and is counted. The scatter
      // and histogram rows come here.
      const auto closes = std::count_if(items.begin(), items.end(), [](const std::string &t) {
        return QString::fromStdString(t).remove(QLatin1Char('&')).startsWith(QStringLiteral("Затвори"));
      });
      EXPECT_EQ(closes, 1);
    }
  }
}
