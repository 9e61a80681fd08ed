// The kriging window offscreen on a hand-made analysis grid: the hyper-parameter list for many
// inputs, the model kind of the hand-off text, a refusal of wrong column counts, the report's
// output commands and its height.
#include "kriggui.h"
#include "SysUtils.h"
#include "msgbox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// k inputs in grid columns 1..k, the output in column k + 1, 12 rows.
std::unique_ptr<TKrigGui> Window(int k) {
  auto w = std::make_unique<TKrigGui>();
  auto g = std::make_shared<oxgrid::GridData>(k + 2, 14, 1, 1);
  for (int c = 1; c <= k + 1; ++c) g->SetCell(c, 0, (c <= k ? "in" + std::to_string(c) : std::string("out")) + ";n;");
  for (int r = 1; r <= 12; ++r) {
    double y = 0;
    for (int c = 1; c <= k; ++c) {
      const double v = std::fmod(r * (c + 2) * 0.37, 1.0);
      g->SetCell(c, r, std::to_string(v));
      y += c * v;
    }
    g->SetCell(k + 1, r, std::to_string(y));
  }
  w->AnalysisGrid = g;
  w->DataCount = 1;
  w->SubgroupCount = k;
  w->DataColumns = {0, k + 1};
  w->SubgroupColumns.assign(1, 0);
  for (int c = 1; c <= k; ++c) w->SubgroupColumns.push_back(c);
  w->DataRange = "datain = A1:I12";
  w->ResponseRange = "response = J1:J12";
  return w;
}

}  // namespace

TEST(KrigGui, ManyInputsHoldThePAndTheKindChoiceRewritesTheText) {
  for (int k : {8, 9}) {
    auto w = Window(k);
    w->Start();
    ASSERT_EQ(w->CheckListBox1->count(), 2 * k + 1);
    EXPECT_EQ(w->CheckListBox1->item(k)->checkState(), k > 8 ? Qt::Unchecked : Qt::Checked) << k;
    EXPECT_EQ(w->re->toPlainText().contains(QStringLiteral("*** Препоръчва се параметрите Р да останат фиксирани")), k > 8);
    EXPECT_TRUE(w->re->toPlainText().contains(QStringLiteral("Брой опити: 12")));
  }
  auto w = Window(2);
  w->Start();
  w->ModelEIMenu->trigger();
  EXPECT_EQ(w->ListBox1->item(0)->text(), "type = kriging_ei");
  EXPECT_FALSE(w->KrigModelMenu->isChecked());
  w->ModelRSMEMenu->trigger();
  EXPECT_EQ(w->ListBox1->item(0)->text(), "type = kriging_mse");
}

// The report counts the rows left out for an input or output cell that is not a number, and the
// output's texts below its first empty cell, where the rows end (in the grid and, as the launcher
// counted them, in the data window). Clean columns add no such line.
TEST(KrigGui, ReportCountsTheRowsItLeftOut) {
  for (const bool gaps : {true, false}) {
    SCOPED_TRACE(gaps);
    auto w = Window(2);
    if (gaps) {
      w->AnalysisGrid->SetCell(1, 4, "n/a");
      w->AnalysisGrid->SetCell(3, 11, "");  // row 12 below it, and one more
      w->AnalysisGrid->SetCell(3, 13, "5");
      w->CellsBelowBlank = {0, 0, 0, 2};
    }
    w->Start();
    const QString text = w->re->toPlainText();
    EXPECT_TRUE(text.contains(gaps ? QStringLiteral("Брой опити: 9") : QStringLiteral("Брой опити: 12"))) << text.toStdString();
    if (gaps)
      EXPECT_TRUE(text.contains(QStringLiteral("\n*** Пропуснати: 1 реда с празна клетка или текст, който не е число; 4 клетки на "
                                               "out под първата празна клетка (анализът чете данните до нея).")))
          << text.toStdString();
    else
      EXPECT_FALSE(text.contains(QStringLiteral("Пропуснати"))) << text.toStdString();
  }
}

// The number after "key=" of the window's model line; MissingValue without one.
double LineValue(const TKrigGui &w, const std::string &key) {
  for (int i = 0; i < w.ListBox1->count(); ++i) {
    const std::string line = w.ListBox1->item(i)->text().toStdString();
    if (line.rfind(key + "=", 0) == 0) return static_cast<double>(StrToFloatAny(line.substr(key.size() + 1)));
  }
  return MissingValue;
}

// The model lines handed to the data window carry the hyper-parameters and the data's bounds to
// the last digit: the column reads back the very model the window holds (a tuned theta of 17
// significant digits cut to 15 moves a kriging prediction near its observations).
TEST(KrigGui, HandedOnModelLinesCarryEveryDigit) {
  vcl::SetDecimalSeparator('.');
  auto w = Window(2);
  w->Start();
  w->KrigModel.Vars[1] = -1.5232614385397012;
  w->KrigModel.Vars[3] = 1.9990000000000001;
  w->KrigModel.Vars[5] = -10.000000000000002;
  (*w->KrigModel.DataIn)[0][0] = 0.0015000000000000006;
  w->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
  w->FillListBox1();
  EXPECT_EQ(LineValue(*w, "krig_theta1"), -1.5232614385397012);
  EXPECT_EQ(LineValue(*w, "krig_p1"), 1.9990000000000001);
  EXPECT_EQ(LineValue(*w, "krig_lambda"), -10.000000000000002);
  EXPECT_EQ(LineValue(*w, "lvar1"), 0.0015000000000000006);
}

// The window shows, fixes and bounds each theta in the units of the model text it hands on: its
// start value and bounds are those of a theta in units of the variable's range taken into the
// data's units (10^theta |d|^p = 10^theta_range |d / spread|^p); a tuned theta held with the value
// shown leaves the text as it was, and bounds set around the text's value hold the tuned theta.
TEST(KrigGui, TheWindowShowsFixesAndBoundsThetaInTheTextsUnits) {
  vcl::SetDecimalSeparator('.');
  auto w = Window(2);
  // Inputs of spreads 0.1 and 100: units far apart.
  for (int r = 1; r <= 12; ++r) {
    const double a = 0.1 * std::fmod(r * 0.37, 1.0), b = 100 * std::fmod(r * 0.61, 1.0);
    w->AnalysisGrid->SetCell(1, r, vcl::FloatToStr(a));
    w->AnalysisGrid->SetCell(2, r, vcl::FloatToStr(b));
    w->AnalysisGrid->SetCell(3, r, vcl::FloatToStr(std::sin(30 * a) + b / 50));
  }
  w->Start();
  const TDataMatrix &x = *w->KrigModel.DataIn;
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    double lo = x[0][k - 1], hi = lo;
    for (const auto &row : x) lo = std::min(lo, row[k - 1]), hi = std::max(hi, row[k - 1]);
    const double shift = 1.999 * std::log10(hi - lo);
    EXPECT_NEAR(w->KrigModel.Vars[k], -5 - shift, 0.005);
    EXPECT_LE(w->KrigModel.LVars[k], -10 - shift);
    EXPECT_GT(w->KrigModel.LVars[k], -10 - shift - 0.1);
    EXPECT_GE(w->KrigModel.UVars[k], 3 - shift);
    EXPECT_EQ(LineValue(*w, "krig_theta" + std::to_string(k)), w->KrigModel.Vars[k]);
  }

  w->TuneButtonClick();
  const double tuned = LineValue(*w, "krig_theta1");
  ASSERT_FALSE(IsMissing(tuned));
  EXPECT_EQ(w->KrigModel.KrigTheta[1], tuned) << "the report checks the model handed on";
  // Theta1 held with the value shown: the text stays.
  w->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
  w->CheckListBox1->setCurrentRow(0);
  w->CheckListBox1Click();
  ASSERT_TRUE(w->Edit2->isVisibleTo(w.get()));
  w->ApplyValuesClick();
  EXPECT_EQ(LineValue(*w, "krig_theta1"), tuned);
  EXPECT_EQ(w->KrigModel.KrigTheta[1], tuned);
  // Tuned again within bounds around the text's value: the theta found lies within them.
  w->CheckListBox1->item(0)->setCheckState(Qt::Checked);
  w->CheckListBox1->setCurrentRow(0);
  w->CheckListBox1Click();
  w->Edit1->setText(QString::fromStdString(vcl::FloatToStr(tuned - 0.3)));
  w->Edit3->setText(QString::fromStdString(vcl::FloatToStr(tuned + 0.7)));
  w->ApplyValuesClick();
  w->TuneButtonClick();
  const double bounded = LineValue(*w, "krig_theta1");
  EXPECT_GE(bounded, tuned - 0.3 - 1e-12);
  EXPECT_LE(bounded, tuned + 0.7 + 1e-12);
  EXPECT_EQ(w->KrigModel.KrigTheta[1], bounded);
}

TEST(KrigGui, WrongColumnCountsAreRefusedWithAMessage) {
  std::vector<QString> shown;
  auto old = SetMessageHandler([&](const TMessageRequest &r) { shown.push_back(r.Text); return 0; });
  auto w = Window(2);
  w->DataCount = 2;
  QPointer<TKrigGui> guard(w.get());
  w->Start();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(w->CheckListBox1->count(), 0);
  SetMessageHandler(old);
}

// "Изчисли !" pressed again while the tuning runs stops it: the tuning ends at its next poll (its
// first of three cycles) and the window is ready again. It is the window's own stop: the program's
// stop flag, which stops other computations too, is left alone.
TEST(KrigGui, PressingTheButtonAgainStopsTheTuning) {
  auto w = Window(2);
  bool stop = false;
  w->MainStop = &stop;
  w->Start();
  w->TuneCycles->setValue(3);
  bool pressed = false;
  // At the tuning's first look at the event queue, however fast the machine tunes.
  QTimer::singleShot(0, w.get(), [&] {
    pressed = true;
    EXPECT_EQ(w->TuneButton->text(), "Спри !");
    w->TuneButtonClick();
  });
  w->TuneButtonClick();
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(stop);
  EXPECT_EQ(w->re->toPlainText().count(QStringLiteral("------- Цикъл")), 1) << w->re->toPlainText().toStdString();
  EXPECT_EQ(w->TuneButton->text(), "Изчисли !");
  EXPECT_TRUE(w->Office97Button1->isEnabled());
}

// The report's output commands from the File and Edit menus: printed into a PDF (document title
// "Info", the report's text on the page), saved as text, the font applied, the whole report
// copied; a refused dialog does nothing.
TEST(KrigGui, ReportIsPrintedSavedCopiedAndItsFontChosen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto w = Window(2);
  w->Start();
  auto action = [&](const char *name) {
    QAction *a = w->MainMenu1->findChild<QAction *>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
  };
  const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
  QString title;
  w->ChoosePrinter = [&](QPrinter &p) {
    title = p.docName();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  };
  action("N47")->trigger();
  EXPECT_EQ(title, "Info");
  ASSERT_EQ(QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) >= 0, true)
      << "pdftotext (poppler-utils) is needed";
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(120000));
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QStringLiteral("Брой опити: 12"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("Изходни величини: out")));

  const QString txt = dir.filePath(QStringLiteral("report"));
  w->ChooseSaveFile = [&](const QString &, const QString &, const QString &ext) { return txt + "." + ext; };
  action("N45")->trigger();
  QFile saved(txt + ".txt");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_TRUE(bytes.contains("\r\n"));
  EXPECT_EQ(bytes.count('\n'), w->re->document()->blockCount());

  QFont chosen(QStringLiteral("Liberation Serif"), 17);
  bool offered = false;
  w->ChooseFont = [&](QFont &f) {
    offered = f == w->re->font();
    f = chosen;
    return true;
  };
  action("N34")->trigger();
  EXPECT_TRUE(offered);
  EXPECT_EQ(w->re->font().pointSize(), 17);
  w->ChooseFont = [](QFont &f) {
    f.setPointSize(5);
    return false;
  };
  action("N34")->trigger();
  EXPECT_EQ(w->re->font().pointSize(), 17);

  QApplication::clipboard()->clear();
  action("N41")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), w->re->toPlainText());
  EXPECT_FALSE(w->re->textCursor().hasSelection());

  // The report's popup carries the same commands.
  QStringList popup;
  for (QAction *a : w->ReportMenu->actions()) popup << a->text();
  EXPECT_EQ(popup, (QStringList{"Избери всичко", "Копирай в клипборда", "Запиши в текстов файл", "Отпечати!", "Шрифт"}));
}

// The File menu's captions, and the report's height: the tab page's height less 366, at least a
// few lines when the page is small.
TEST(KrigGui, FileMenuCaptionsAndTheReportFollowsThePageHeight) {
  auto page = std::make_unique<QWidget>();
  auto w = Window(2);
  TKrigGui *win = w.release();
  win->setParent(page.get());
  auto *layout = new QVBoxLayout(page.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(win);
  win->Start();
  QStringList file;
  for (QAction *a : win->MainMenu1->actions().value(0)->menu()->actions())
    if (!a->isSeparator()) file << a->text();
  EXPECT_EQ(file, (QStringList{"&Нова таблица", "&Отвори", "Отваряни файлове ... ", "З&апиши текстовите резултати",
                               "От&печати текстовите резултати", "На&стройка на принтера ...", "За&твори кригинг-а",
                               "&Изход от Orvexia"}));
  for (int height : {900, 700, 400}) {
    page->resize(1000, height);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(win->re->height(), std::max(TKrigGui::kMinReportHeight, page->height() - 366)) << height;
    // Nothing above the report is pushed out of the window while the page is tall enough.
    if (page->height() - 366 >= TKrigGui::kMinReportHeight) {
      EXPECT_LE(win->re->geometry().bottom(), win->height());
    }
  }
}
