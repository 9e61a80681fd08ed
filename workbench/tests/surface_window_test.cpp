// The response-surface window from the user's side: a model column of the data window, the three
// surface commands, the plot windows they open with the values of the model at the grid nodes,
// the settings tree and view controls acting on the plots, the limit fields, copy and print, the
// stop of a running computation and its close, and the hand-off of a smoothing model.
#include "lockholder.h"
#include "shell_fixture.h"

#include "ParamList.h"
#include "Plot3D.h"
#include "contplots3d.h"
#include "dataformunit.h"
#include "modelhandoff.h"
#include "optwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QTextEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The model y = 1 + 2 x1 - x2 + 0.5 x1 x2 over x1 in [0, 4], x2 in [-1, 1].
double Plane(double x1, double x2) { return 1 + 2 * x1 - x2 + 0.5 * x1 * x2; }

class SurfaceWindow : public DataTabTest {
protected:
  QString LastTabText() const { return tabs->tabText(tabs->count() - 1); }
  void Model(int col, const std::string &name, const std::vector<std::string> &lines) {
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[col] = name + ";m;";
    for (size_t k = 0; k < lines.size(); ++k) t.Odata.SetCell(col, 2 + int(k), lines[k]);
    t.ShowNames();
    t.RefreshUsedRange();
  }
  void RegressionModel() {
    Model(1, "y", {"type = regression", "nvars = 2", "b0 = 1", "b1 = 2", "b2 = -1", "b1,2 = 0.5", "lvar1 = 0",
                   "uvar1 = 4", "lvar2 = -1", "uvar2 = 1", "var1 = 2", "var2 = 0", "varname1 = t", "varname2 = p"});
  }
  // Opens the surface window through the command named sender with model column col chosen.
  TContPlots3d *Launch(const QString &sender, int col = 1, std::vector<int> constraints = {}) {
    d->SelectColumnsHook = [col, constraints](const std::string &key, const ox::TDataTable &, std::vector<int> &a,
                                              std::vector<int> &, std::vector<int> &c, int &na, int &nb, int &nc) {
      EXPECT_EQ(key, "contplots3d");
      a = {col};
      c = constraints;
      na = 1;
      nb = 0;
      nc = static_cast<int>(constraints.size());
    };
    auto *w = qobject_cast<TContPlots3d *>(d->SurfaceLaunch(sender));
    if (w) {
      w->resize(1200, 800);
      // The first activation of the tab runs the set-up.
      EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
      w->FormActivate();
    }
    return w;
  }
};

TEST_F(SurfaceWindow, ContourMapFromAModelColumnHoldsTheModelValuesAtTheNodes) {
  RegressionModel();
  TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(LastTabText(), QStringLiteral("Таблица - 1 : Повърхности - 1"));
  ASSERT_FALSE(w->TwoDWindow.isNull()) << "the contour-map command opens the contour map";
  EXPECT_EQ(w->PlotMode, 2);
  EXPECT_TRUE(w->TwoDWindow->isVisibleTo(w));
  EXPECT_FALSE(w->TwoDPlotButton->isVisible());
  // The main window activated again with the surface tab in front: its buttons serve the window.
  main->FormActivate();
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  for (const char *name : {"SaveButton", "PrintButton", "CopyButton"}) EXPECT_TRUE(main->Button(name)->isEnabled()) << name;
  EXPECT_EQ(main->Button("SaveButton")->toolTip(), QStringLiteral("Запиши повърхнината"));
  // The grid: 80 + 10 nodes per axis, node 79 at the upper bound; values as the model gives them.
  ASSERT_FALSE(w->Grid.Empty());
  ASSERT_EQ(w->Grid.ResultMatrices[0].size(), 90u);
  ASSERT_EQ(w->Grid.ResultMatrices[0][0].size(), 90u);
  for (auto [i, j] : {std::pair{0, 0}, {79, 79}, {40, 13}, {85, 2}}) {
    const double x = 4.0 * i / 79, y = -1 + 2.0 * j / 79;
    EXPECT_NEAR(w->Grid.ResultMatrices[0][i][j], Plane(x, y), 1e-9) << i << "," << j;
  }
  // The variable list names the variables with both checked; the description lists the terms.
  ASSERT_EQ(w->CheckListBox1->count(), 2);
  EXPECT_EQ(w->CheckListBox1->item(0)->text(), QStringLiteral("t"));
  EXPECT_EQ(w->ListBox1->item(0)->text(), QStringLiteral("Модел :"));
  EXPECT_EQ(w->ListBox1->item(4)->text(), QStringLiteral("b12 = 0,5"));
  // The 2-D settings page shows the tree of the first drawing: the plotted function's levels.
  EXPECT_TRUE(w->PageControl2->isTabVisible(w->PageControl2->indexOf(w->Options2d)));
  EXPECT_FALSE(w->PageControl2->isTabVisible(w->PageControl2->indexOf(w->Options3d)));
  ox::chart::TParamList &tree = w->PTV1->List();
  EXPECT_EQ(tree.Parameter("lviscons0").toStdString(), "видим");
  ASSERT_EQ(w->TwoDWindow->Props.LevelProps.at(0).size(), 18u);
  // The map is drawn: the middle of the chart shows the colour map, not the white background.
  {
    const QImage img = w->TwoDWindow->ToImage();
    const QRect chart = w->TwoDWindow->Plot2D1->geometry();
    EXPECT_NE(img.pixelColor(chart.center()), QColor(Qt::white));
  }
  // A change in the tree reaches the map's properties and its chart layer.
  ASSERT_TRUE(tree.Choose("lcolorcons0", "Червен"));
  EXPECT_EQ(w->TwoDWindow->Props.LevelProps[0][5].Colour, "Червен");
  ASSERT_TRUE(tree.Choose("lviscons0", "скрит"));
  EXPECT_FALSE(w->TwoDWindow->Plot2D1->Model().Layer(2).visible);
  // Closing the map gives its button back and leaves no active plot.
  w->TwoDWindow->close();
  EXPECT_TRUE(WaitUntil([&] { return w->TwoDWindow.isNull(); }));
  EXPECT_EQ(w->PlotMode, 0);
  EXPECT_FALSE(w->TwoDPlotButton->isHidden());
}

TEST_F(SurfaceWindow, SurfaceViewControlsCopyAndPrint) {
  RegressionModel();
  TContPlots3d *w = Launch(QStringLiteral("Cont3dButton"));
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->ThreeDWindow.isNull());
  EXPECT_EQ(w->PlotMode, 3);
  ox::chart::TPlot3D *p = w->ThreeDWindow->Plot3D1;
  // The surface holds nodes 0..G of the function: 81 x 81 values.
  EXPECT_EQ(p->Model().NodesX(), 81);
  EXPECT_NEAR(p->Model().Node(79, 0), Plane(4, -1), 1e-9);
  // View presets set the two angle bars, which turn the surface.
  struct Preset {
    const char *name;
    int x, z;
  } presets[] = {{"XY", 0, 180}, {"ZY", 90, 0}, {"ZX", 90, 270}, {"XYZ", 66, 208}};
  for (const Preset &r : presets) {
    SCOPED_TRACE(r.name);
    w->ViewPreset(QString::fromLatin1(r.name));
    EXPECT_EQ(w->ScrBarAngleX->value(), r.x);
    EXPECT_EQ(w->ScrBarAngleZ->value(), r.z);
    EXPECT_DOUBLE_EQ(p->View().AngleX, r.x);
    EXPECT_DOUBLE_EQ(p->View().AngleZ, r.z);
    EXPECT_EQ(w->NLabZ->text(), QString::number(r.z));
  }
  w->ScrBarSclX->setValue(150);
  EXPECT_DOUBLE_EQ(p->View().ScaleX, 1.5);
  w->ScrBarMagnif->setValue(50);
  EXPECT_DOUBLE_EQ(p->View().Magnification, 0.5);
  EXPECT_EQ(w->NLabMag->text(), QStringLiteral("0,5"));
  w->FrameModeClick(1);
  EXPECT_EQ(p->Model().BoxStyle, ox::chart::TBoxStyle::Outline);
  EXPECT_EQ(p->Model().HiddenLineColor, QColor(80, 80, 80));

  // Copy renders the surface into an image of the component's size.
  QApplication::clipboard()->clear();
  w->CopyImageToClipBoardClick();
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(copied.size(), p->size());

  // Print to a PDF file through the printer.
  const QString pdf = root + QStringLiteral("/surface.pdf");
  w->ExecPrintDialog = [&](QPrinter &printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  w->PrintClick();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_GT(bytes.size(), 2000);

  // Save as a bitmap: the chosen name cut before its first "." and followed by ".bmp".
  w->ChooseSaveFile = [&] { return root + QStringLiteral("/plot.x.png"); };
  w->SaveToFileClick();
  EXPECT_FALSE(QImage(root + QStringLiteral("/plot.bmp")).isNull());
  // The dialog asked about the name typed: the bitmap of the name written is replaced only when
  // the user agrees, asked by name (declined here).
  oxtest::WriteFile((root + QStringLiteral("/plot.bmp")).toStdString(), "mine");
  messages.clear();
  w->SaveToFileClick();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Файлът %1/plot.bmp вече съществува.\nЖелаете ли да го замените?").arg(root)});
  EXPECT_EQ(oxtest::ReadFile((root + QStringLiteral("/plot.bmp")).toStdString()), "mine");
}

TEST_F(SurfaceWindow, OptimisationButtonSearchesTheModelAndPutsTheOptimumIntoTheNominals) {
  // 2 + (x1 - 1)^2 + (x2 - 2)^2 + (x3 - 3)^2 written out; x3 is not plotted (nominal 2).
  Model(1, "y", {"type = regression", "nvars = 3", "b0 = 16", "b1 = -2", "b2 = -4", "b3 = -6", "b1,1 = 1",
                 "b2,2 = 1", "b3,3 = 1", "lvar1 = 0", "uvar1 = 4", "lvar2 = 0", "uvar2 = 4", "lvar3 = 0",
                 "uvar3 = 4", "var1 = 2", "var2 = 2", "var3 = 2"});
  TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->Office97Button5->isHidden());
  bool ran = false;
  w->RunOptimWindow = [&](TOptimization &o) {
    ran = true;
    // The optimisation window leaves the main window's buttons to the surface window.
    EXPECT_EQ(main->Button("SaveButton")->toolTip(), QStringLiteral("Запиши повърхнината"));
    for (int i = 0; i < o.ComboBox1->count(); ++i)
      if (o.ComboBox1->itemText(i).contains(QStringLiteral("(SIMPLEX)"))) o.ComboBox1->setCurrentIndex(i);
    o.ComboBox1Change();
    o.Office97Button1Click();
    o.RetToAppClick();
  };
  w->Office97Button5->click();
  ASSERT_TRUE(ran);
  ASSERT_TRUE(WaitUntil([&] { return !w->RichEdit1->toPlainText().isEmpty(); }));
  ASSERT_GE(w->OptimResult.vars.size(), 4u);
  EXPECT_NEAR(w->OptimResult.vars[3], 3, 1e-2);
  // "X = Xopt": the unplotted variable's nominal field shows the optimum; the map is computed anew.
  w->XEqXOPT->click();
  w->CheckListBox1->setCurrentRow(2);
  EXPECT_FALSE(w->Edit2->isHidden());
  EXPECT_NEAR(w->Edit2->text().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 3, 1e-2);
  const double x3 = w->VarNominal[3];
  EXPECT_NEAR(w->Grid.ResultMatrices[0][0][0], 2 + 1 + 4 + (x3 - 3) * (x3 - 3), 1e-9);
  ASSERT_FALSE(w->TwoDWindow.isNull());
  EXPECT_TRUE(messages.isEmpty()) << messages.size();
}

TEST_F(SurfaceWindow, LimitFieldsRefuseTextsThatAreNoNumbersAndKeepTheLimits) {
  RegressionModel();
  TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
  ASSERT_NE(w, nullptr);
  w->CheckListBox1->setCurrentRow(0);
  struct Case {
    const char *field, *text, *message;
    double lower, upper;
  } cases[] = {
      {"Edit1", "abc", "Неподходяща стойност", 0, 4},
      {"Edit1", "4", "Долната граница трябва да е по-малка от горната", 0, 4},
      {"Edit3", "", "Неподходяща стойност", 0, 4},
      {"Edit1", "-1,5", nullptr, -1.5, 4},
      {"Edit3", "6.25", nullptr, -1.5, 6.25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    messages.clear();
    QLineEdit *field = c.field == std::string("Edit1") ? w->Edit1 : w->Edit3;
    w->EditEnter(field);
    const QString before = field->text();
    field->setText(QString::fromUtf8(c.text));
    w->NeedsRecalc = false;
    w->Edit1Exit(field);
    if (c.message) {
      ASSERT_EQ(messages.size(), 1);
      EXPECT_EQ(messages.front(), QString::fromUtf8(c.message));
      EXPECT_EQ(field->text(), before);
      EXPECT_FALSE(w->NeedsRecalc);
    } else {
      EXPECT_TRUE(messages.isEmpty());
      EXPECT_TRUE(w->NeedsRecalc);
    }
    EXPECT_DOUBLE_EQ(w->VarLower[1], c.lower);
    EXPECT_DOUBLE_EQ(w->VarUpper[1], c.upper);
  }
  // The nominal value of an unplotted variable: a text that is no number is refused as well.
  w->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
  w->CheckListBox1->setCurrentRow(1);
  messages.clear();
  w->EditEnter(w->Edit2);
  w->Edit2->setText(QStringLiteral("x"));
  w->Edit2Exit();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Неподходяща стойност")});
  EXPECT_EQ(w->Edit2->text(), QStringLiteral("0"));
  EXPECT_DOUBLE_EQ(w->VarNominal[2], 0);
}

// A running computation refuses a second run and stops for the stop command; closing its tab
// while it runs stops it, and the tab goes once the run has returned.
TEST_F(SurfaceWindow, RunningComputationStopsForTheStopCommandAndForAClose) {
  RegressionModel();
  TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
  ASSERT_NE(w, nullptr);
  QPointer<TContPlots3d> guard(w);
  QWidget *tab = tabs->widget(tabs->count() - 1);
  w->MaxxEdit->setValue(300);
  w->MaxyEdit->setValue(300);
  // The stop command: the window and its tab stay.
  bool busySeen = false;
  QTimer::singleShot(0, w, [&] {
    busySeen = w->Busy();
    w->PlotButtonClick();  // refused
    // At the grid's next look at the event queue: a row later, however fast the machine.
    QTimer::singleShot(0, w, [w] { w->StopButtonClick(); });
  });
  w->PlotButtonClick();
  ASSERT_FALSE(guard.isNull());
  EXPECT_TRUE(busySeen);
  EXPECT_FALSE(w->Busy());
  EXPECT_TRUE(w->Grid.Stopped);
  EXPECT_FALSE(w->Closing());
  EXPECT_FALSE(w->PlotButton->isHidden());
  EXPECT_TRUE(w->StopButton->isHidden());
  // Nothing closes the tab afterwards: no close of it is pending once what is queued has run.
  QCoreApplication::processEvents();
  EXPECT_FALSE(main->TabCloseTimer->isActive());
  EXPECT_NE(tabs->indexOf(tab), -1);
  // Closing the tab while the run goes on, by its close button or by the close command: the run
  // stops without the stop command, the window is still there when the run returns, then the tab
  // goes.
  const std::pair<const char *, std::function<void(QWidget *)>> closes[] = {
      {"close button", [&](QWidget *page) {
         tabs->setCurrentIndex(1);  // another tab in front: the close names this one
         emit tabs->tabCloseRequested(tabs->indexOf(page));
       }},
      {"close command", [&](QWidget *page) {
         tabs->setCurrentWidget(page);
         main->TabCloseTimer->start(1);
       }}};
  for (const auto &[how, close] : closes) {
    SCOPED_TRACE(how);
    if (guard.isNull() || w->Closing()) {
      w = Launch(QStringLiteral("ContourButton"));
      ASSERT_NE(w, nullptr);
      guard = w;
      tab = tabs->widget(tabs->count() - 1);
      w->MaxxEdit->setValue(300);
      w->MaxyEdit->setValue(300);
    }
    bool closedWhileBusy = false;
    QTimer::singleShot(0, w, [&, close = close] {
      closedWhileBusy = w->Busy();
      close(tab);
    });
    w->PlotButtonClick();
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(closedWhileBusy);
    EXPECT_TRUE(w->Grid.Stopped);
    EXPECT_TRUE(w->Closing());
    EXPECT_TRUE(WaitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(tabs->indexOf(tab), -1);
  }
}

TEST_F(SurfaceWindow, TriangleForAMixtureModelClosesTheOtherPlots) {
  Model(2, "s", {"type = regression", "nvars = 3", "b1 = 1", "b2 = 2", "b3 = 3", "mixvars = 1;2;3", "mixture = 1",
                 "lvar1 = 0", "uvar1 = 1", "lvar2 = 0", "uvar2 = 1", "lvar3 = 0", "uvar3 = 1"});
  TContPlots3d *w = Launch(QStringLiteral("TrianglePlotBarButton"), 2);
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->TriangleWindow.isNull());
  EXPECT_EQ(w->PlotMode, 4);
  EXPECT_EQ(w->MaxxEdit->value(), 100);
  EXPECT_TRUE(w->PageControl2->isTabVisible(w->PageControl2->indexOf(w->OptionsTri)));
  EXPECT_TRUE(w->MaxyEdit->isHidden());
  // Nodes beyond the mixture total stay missing and infeasible; the others hold the model.
  const auto &g = w->Grid;
  ASSERT_FALSE(g.Empty());
  EXPECT_FALSE(g.Feasible[99][99]);
  EXPECT_NEAR(g.ResultMatrices[0][0][0], 3, 1e-9);  // x1 = x2 = 0: all of the third component
  EXPECT_EQ(w->PTV3->List().Parameter("lviscons0").toStdString(), "видим");
  // The triangle is drawn: inside it the background is coloured, beside it the picture is white.
  const QImage &pic = w->TriangleWindow->Picture;
  ASSERT_FALSE(pic.isNull());
  const double a = w->TriangleWindow->Margin;
  EXPECT_NE(pic.pixelColor(int(pic.width() * 0.35), int(pic.height() - a - 40)), QColor(Qt::white));
  EXPECT_EQ(pic.pixelColor(pic.width() - 80, 5), QColor(Qt::white));
  // The contour map replaces the triangle.
  w->TwoDPlotButtonClick();
  EXPECT_TRUE(WaitUntil([&] { return w->TriangleWindow.isNull(); }));
  EXPECT_FALSE(w->TwoDWindow.isNull());
  EXPECT_FALSE(w->MixtureMode);
}

TEST_F(SurfaceWindow, SmoothingModelGoesToTheTableThroughTheQueueNotThroughFiles) {
  RegressionModel();
  TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
  ASSERT_NE(w, nullptr);
  Tinput_structure &f = w->PlotFunctions.front();
  f.ModelType = "kohonen";
  f.Smooth = 2;
  f.Neighbours = 7;
  f.DataInText = "A1:B10";
  f.ResponseText = "C1:C10";
  ox::TModelHandoffQueue::Instance().TakeAll();
  ASSERT_TRUE(w->SaveToTableClick());
  const auto pending = ox::TModelHandoffQueue::Instance().TakeAll();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0], (std::vector<std::string>{"Type = kohonen", "Type = kohonen", "nvars = 2", "minmax = -1",
                                                  "smooth = 2", "neighbours = 7", "datain = A1:B10",
                                                  "response = C1:C10", "lvar1=0", "var1=2", "uvar1=4", "varname1=t",
                                                  "lvar2=-1", "var2=0", "uvar2=1", "varname2=p"}));
  EXPECT_TRUE(QDir(root).entryList({QStringLiteral("*.model.txt.auto")}).isEmpty());
  // The data window takes it in as a new model column named after the kind.
  ox::TModelHandoffQueue::Instance().Post(pending[0]);
  EXPECT_EQ(ox::ImportPendingModels(d->Table()), 1);
}

// A smoothing page that has changed the model keeps its setting over the column's and says so: a
// table edit is computed with the page's setting, an edit of the column's own setting lines is
// followed (the window then keeps nothing of its own). Twelve observations in E:G.
TEST_F(SurfaceWindow, APageKeepsItsSettingOverTheColumnsUntilTheColumnsLinesAreEdited) {
  ox::TDataTable &t = d->Table();
  for (int i = 0; i < 12; ++i) {
    const double a = (i % 4) / 3.0, b = (i / 4) / 2.0;
    t.Odata.SetCell(5, 2 + i, vcl::FloatToStr(a));
    t.Odata.SetCell(6, 2 + i, vcl::FloatToStr(b));
    t.Odata.SetCell(7, 2 + i, vcl::FloatToStr(std::sin(3 * a) + b * b));
  }
  const std::vector<std::string> head = {"nvars = 2", "datain = E1:F12", "response = G1:G12", "lvar1 = 0", "uvar1 = 1",
                                         "lvar2 = 0", "uvar2 = 1"};
  struct Case {
    const char *name;
    std::vector<std::string> lines;
    const char *bar;           // the page's bar moved
    int position;
    std::string from, to;      // the column's line edited ("" from: a line added; "" to: a data cell edited)
    std::function<void(const Tinput_structure &)> expect;  // the model the window computes afterwards
  };
  const Case cases[] = {
      {"width line edited", {"type = rbf_gaussian", "rbf_lambda = -6", "rbf_sigma = 0.3"}, "RBF_Sigma", 800,
       "rbf_sigma = 0.3", "rbf_sigma = 0.5", [](const Tinput_structure &f) { EXPECT_EQ(f.RbfSigma, 0.5); }},
      {"kernel line edited", {"type = rbf_gaussian", "rbf_lambda = -6", "rbf_sigma = 0.3"}, "RBF_Sigma", 800,
       "type = rbf_gaussian", "type = rbf_multiquadratic",
       [](const Tinput_structure &f) {
         EXPECT_EQ(f.ModelType, "rbf_multiquadratic");
         EXPECT_EQ(f.RbfSigma, 0.3);
       }},
      {"units line added", {"type = rbf_gaussian", "rbf_lambda = -6", "rbf_sigma = 0.3"}, "RBF_Lambda", -4000, "",
       "rbf_units = data",
       [](const Tinput_structure &f) {
         EXPECT_FALSE(f.RbfRangeUnits);
         EXPECT_EQ(f.RbfLambda, -6);
       }},
      {"smoothing line edited", {"type = kohonen", "smooth = 2", "neighbours = 4"}, "smoothSB", 60, "smooth = 2",
       "smooth = 3", [](const Tinput_structure &f) { EXPECT_EQ(f.Smooth, 3); }},
      {"a data cell edited", {"type = kohonen", "smooth = 2", "neighbours = 4"}, "smoothSB", 60, "data", "",
       [](const Tinput_structure &f) { EXPECT_DOUBLE_EQ(f.Smooth, 4); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = c.lines;
    lines.insert(lines.end(), head.begin(), head.end());
    Model(1, "m", lines);
    TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
    ASSERT_NE(w, nullptr) << messages.join('|').toStdString();
    const bool rbf = c.lines[0].find("rbf") != std::string::npos;
    QWidget *page = rbf ? w->OptRBF : w->OptKohonen;
    auto *note = page->findChild<QLabel *>(rbf ? QStringLiteral("RbfNote") : QStringLiteral("KohonenNote"));
    EXPECT_NE(note, nullptr) << "the page tells when the window keeps a setting of its own";
    auto noted = [note, page] { return note && note->isVisibleTo(page) && !note->text().isEmpty(); };
    w->PageControl2->setCurrentWidget(page);
    EXPECT_FALSE(noted());
    page->findChild<QScrollBar *>(QString::fromLatin1(c.bar))->setValue(c.position);
    w->PlotButtonClick();
    EXPECT_TRUE(noted());
    if (c.from == "data") {
      t.Odata.SetCell(7, 5, "1.75");
    } else {
      std::vector<std::string> edited = lines;
      if (c.from.empty())
        edited.push_back(c.to);
      else
        std::replace(edited.begin(), edited.end(), c.from, c.to);
      Model(1, "m", edited);
    }
    t.RefreshUsedRange();
    w->PlotButtonClick();
    ASSERT_FALSE(w->Grid.Empty());
    c.expect(w->PlotFunctions.front());
    EXPECT_EQ(noted(), c.from == "data");
  }
}

TEST_F(SurfaceWindow, MarkersOnTheMapAreStoredCopiedAndRemoved) {
  RegressionModel();
  TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
  ASSERT_NE(w, nullptr);
  TTwoDPlot *map = w->TwoDWindow;
  ASSERT_NE(map, nullptr);
  // Ctrl and a click in the middle of the map: a marker with the node's value, stored.
  const QPoint centre = map->Plot2D1->Model().DataToPixel(1, 2, 0).toPoint();
  map->StoreMarkers = true;
  w->PlotMarkerRequest(map, centre);
  const TLProps &mk = map->Props.MarkerProps.at(0);
  ASSERT_EQ(mk.MarkCount, 1);
  EXPECT_NEAR(mk.MarkX[0], 2, 0.1);
  EXPECT_NEAR(mk.MarkY[0], 0, 0.05);
  EXPECT_NEAR(mk.MarkValue[0], Plane(2, 0), 0.2);
  // The table of markers: every variable in "%11.11f" followed by a TAB, a line feed per row.
  QApplication::clipboard()->clear();
  w->CopyMarkerVarsClick(false);
  const QString text = QApplication::clipboard()->text();
  EXPECT_TRUE(text.endsWith(QStringLiteral("\t\n")));
  EXPECT_EQ(text.count(QLatin1Char('\t')), 2);
  EXPECT_FALSE(text.contains(QLatin1Char('\r')));

  // Automatic markers along the horizontal line at p = 0: at least 56 pixels apart, on the line.
  ASSERT_TRUE(w->PTV1->List().Choose("mautoadd0", w->PTV1->List().Line(w->PTV1->List().IndexOfKey("mautoadd0")).choices.at(3)));
  ASSERT_GT(mk.MarkCount, 2);
  for (int i = 1; i < mk.MarkCount; ++i) EXPECT_NEAR(mk.MarkY[i], 0, 0.05);
  EXPECT_NEAR(w->VarNominal[2], 0, 0.05);
  EXPECT_EQ(w->PTV1->List().Parameter("mautoadd0").toStdString(), "изберете");

  // "възстанови" empties the stored markers at the next drawing.
  ASSERT_TRUE(w->PTV1->List().Choose("mdelcons0", "възстанови"));
  EXPECT_EQ(map->Props.MarkerProps[0].MarkCount, 0);
  EXPECT_EQ(map->Props.MarkerProps[0].MarkerAction, "изтрий");
  EXPECT_EQ(w->PTV1->List().Parameter("mdelcons0").toStdString(), "изтрий");

  // With a second function shown the marker is refused.
  messages.clear();
  map->Plot2D1->Model().SetLayerVisible(3, true);
  w->PlotMarkerRequest(map, centre);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Зада поставите маркер, оставете видима само една от функциите в \"Настройки - 2D\"")});
}

TEST_F(SurfaceWindow, PlotWindowsHandOverTheSettingsPages) {
  RegressionModel();
  TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
  ASSERT_NE(w, nullptr);
  auto shown = [w](QWidget *page) { return w->PageControl2->isTabVisible(w->PageControl2->indexOf(page)); };
  w->ThreeDButtonClick();
  ASSERT_FALSE(w->ThreeDWindow.isNull());
  ASSERT_FALSE(w->TwoDWindow.isNull());
  EXPECT_EQ(w->PlotMode, 3);
  EXPECT_TRUE(shown(w->Options3d));
  EXPECT_FALSE(shown(w->Options2d));
  // A click on the map makes it the active plot.
  w->PlotActivated(w->TwoDWindow);
  EXPECT_EQ(w->PlotMode, 2);
  EXPECT_TRUE(shown(w->Options2d));
  EXPECT_FALSE(shown(w->Options3d));
  // Closing the surface leaves the map active.
  w->PlotActivated(w->ThreeDWindow);
  w->ThreeDWindow->close();
  EXPECT_TRUE(WaitUntil([&] { return w->ThreeDWindow.isNull(); }));
  EXPECT_EQ(w->PlotMode, 2);
  EXPECT_FALSE(w->ThreeDButton->isHidden());

  // A dense grid with a surface open asks first; "Не" computes nothing.
  w->ThreeDButtonClick();
  ASSERT_FALSE(w->ThreeDWindow.isNull());
  w->MaxxEdit->setValue(100);
  w->MaxyEdit->setValue(100);
  questions.clear();
  w->PlotButtonClick();
  EXPECT_TRUE(questions.isEmpty());
  w->MaxxEdit->setValue(101);
  answers = {QStringLiteral("Не")};
  const size_t before = w->Grid.ResultMatrices[0].size();
  w->PlotButtonClick();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions.front(),
            QStringLiteral("Зададената гъстота на мрежата може да причини забавяне в показването на тримерните диаграми"));
  EXPECT_EQ(w->Grid.ResultMatrices[0].size(), before);
  // After a recomputation the map's tree is rebuilt from its properties.
  w->MaxxEdit->setValue(60);
  w->PlotButtonClick();
  w->PlotActivated(w->TwoDWindow);
  EXPECT_EQ(w->PTV1->List().Parameter("lviscons0").toStdString(), "видим");
  EXPECT_EQ(w->Grid.ResultMatrices[0].size(), 70u);
}

} // namespace

// The surface of a script model whose database another process keeps locked while the grid is
// computed: the rows the database could not take are kept by the window, not dropped when the
// computation ends; the lock let go, closing the window stores them, and the program's close then
// names nothing. With the lock still held at the window's close, one message names the file.
TEST_F(SurfaceWindow, RowsKeptForALockedDatabaseGoInWhenTheWindowCloses) {
  oxtest::WriteFile("sum.vbs", "Sub main()\n  ox_RESULT(1) = ox_VARS(1) + 10 * ox_VARS(2)\nEnd Sub\n");
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "the lock still held" : "the lock let go");
    const std::string db = held ? "held.db" : "freed.db";
    oxtest::WriteFile(db, "");
    Model(1, "s", {"type = script", "nvars = 2", "scriptfile = sum.vbs", "dbfile = " + db, "lvar1 = 0", "uvar1 = 1",
                   "lvar2 = 0", "uvar2 = 1"});
    auto holder = std::make_unique<oxtest::TLockHolder>(db);
    ASSERT_TRUE(holder->Held());
    TContPlots3d *w = Launch(QStringLiteral("ContourButton"));
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->Grid.Empty());
    // The computation has ended: its rows are still kept, none is named yet.
    messages.clear();
    Pause(0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    if (!held) holder.reset();
    const QPointer<TContPlots3d> window(w);
    emit tabs->tabCloseRequested(tabs->indexOf(w->parentWidget()));
    ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
    const QString said = QString::fromStdString(db) + QStringLiteral(" е заключена от друг процес");
    auto named = [&] { return std::count_if(messages.begin(), messages.end(), [&](const QString &m) { return m.contains(said); }); };
    if (held) {
      EXPECT_TRUE(WaitUntil([&] { return named() > 0; }));
    }
    TDataMatrix rows;
    int status = 0;
    ReadNumericLines(db, -1, -1, status, rows);
    // The grid's points (at least 40 x 40 of them).
    if (held) EXPECT_TRUE(rows.empty());
    else EXPECT_GE(rows.size(), 1600u);
    EXPECT_EQ(named(), held ? 1 : 0) << messages.join('|').toStdString();
    holder.reset();
  }
}
