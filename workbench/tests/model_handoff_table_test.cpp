// Every way a model leaves a window for the table, with the window's settings moved before it goes:
// the response-surface window's Kohonen and RBF pages, the kriging window, the hyper-parameters
// tuned by the response-surface and optimisation windows and written into their column, the
// regression window with the ridge, the interpolation window's curves and the model editor. Where
// the model arrives - MODEL of its column, the optimisation window's objective over a point file
// and the response-surface window's map - it gives the sending window's values at the same points.
#include "model_places.h"

#include "curvebytype.h"
#include "interpol.h"
#include "kriggui.h"
#include "kriging.h"
#include "modeleditor.h"
#include "modelload.h"
#include "modelfit.h"
#include "plotsettings.h"
#include "regr.h"
#include "scatterpanel.h"
#include "smoothing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>
#include <functional>

namespace {

// What a hand-off made: the new column, and the sending window's values at points, of which the
// first MapPoints are nodes of a map over the model's bounds (80 nodes a side).
struct Arrival {
  int Column = 0;
  std::vector<std::vector<double>> Points;
  std::vector<double> Values;
  int MapPoints = 0;
};

// The nodes of a map over [lo1, hi1] x [lo2, hi2] compared in every row.
const std::pair<int, int> kNodes[] = {{0, 0}, {40, 13}, {79, 79}, {25, 60}, {70, 5}};

class HandoffTable : public ModelPlaces {
public:
  // The rows below work the table and the windows as the test does.
  using ModelPlaces::Column;
  using ModelPlaces::Grid;
  using DataTabTest::d;

protected:
  void SetUp() override {
    ModelPlaces::SetUp();
    vcl::SetDecimalSeparator('.');
    ox::TModelHandoffQueue::Instance().TakeAll();
  }
  // Thirty observations of a temperature of 100-220 and a pressure of 20-40 in A:C (rows 1..30),
  // far from the box -1..1 that a column without bounds is read in.
  void Observations() {
    Room();
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[1] = "T;n;";
    t.ColumnDescriptors[2] = "p;n;";
    t.ColumnDescriptors[3] = "y;n;";
    for (int i = 0; i < 30; ++i) {
      const double a = 100 + 120 * std::fmod(i * 0.6180339887, 1.0), b = 20 + 20 * std::fmod(i * 0.7548776662 + 0.3, 1.0);
      Grid().SetCell(1, 2 + i, vcl::Format("%.4f", a));
      Grid().SetCell(2, 2 + i, vcl::Format("%.4f", b));
      Grid().SetCell(3, 2 + i, vcl::Format("%.6f", 70 + 3 * std::sin(a / 20) + 2 * std::cos(b / 5) + 0.002 * a * b));
    }
    t.ShowNames();
    t.RefreshUsedRange();
  }
  // A model column of the observations: lines after the kind's, with the bounds of their box.
  int Source(const std::string &type, std::vector<std::string> lines) {
    std::vector<std::string> all = {"m", "type = " + type, "nvars = 2", "datain = A1:B30", "response = C1:C30"};
    all.insert(all.end(), lines.begin(), lines.end());
    return Column(all);
  }
  // The values a surface window draws at the nodes compared.
  static Arrival FromMap(const TContPlots3d &w, int column) {
    Arrival a{column, {}, {}, 0};
    for (auto [i, j] : kNodes) {
      a.Points.push_back(Node(w, i, j));
      a.Values.push_back(NodeValue(w, i, j));
    }
    a.MapPoints = static_cast<int>(a.Points.size());
    return a;
  }
  // The points of those nodes over a box.
  static std::vector<std::vector<double>> BoxNodes(double lo1, double hi1, double lo2, double hi2) {
    std::vector<std::vector<double>> p;
    for (auto [i, j] : kNodes) p.push_back({lo1 + i * (hi1 - lo1) / 79, lo2 + j * (hi2 - lo2) / 79});
    return p;
  }
  static double Tolerance(double v) { return 1e-9 * (1 + std::fabs(v)); }

public:

  // Where the model arrives: MODEL, the optimisation window and the map give the sending values.
  void ExpectArrives(const Arrival &a) {
    ASSERT_GT(a.Column, 0) << messages.join(QStringLiteral(" / ")).toStdString();
    ASSERT_EQ(a.Points.size(), a.Values.size());
    for (size_t p = 0; p < a.Points.size(); ++p) {
      SCOPED_TRACE("MODEL at point " + std::to_string(p));
      EXPECT_NEAR(Model(a.Column, a.Points[p]), a.Values[p], Tolerance(a.Values[p]));
    }
    const std::vector<double> optimised = Optimised(a.Column, a.Points);
    ASSERT_EQ(optimised.size(), a.Points.size());
    for (size_t p = 0; p < a.Points.size(); ++p) {
      SCOPED_TRACE("the optimisation window at point " + std::to_string(p));
      EXPECT_NEAR(optimised[p], a.Values[p], Tolerance(a.Values[p]));
    }
    if (a.Points.empty() || a.Points[0].size() != 2) return;
    TContPlots3d *w = Surface(a.Column);
    ASSERT_NE(w, nullptr) << messages.join(QStringLiteral(" / ")).toStdString();
    ASSERT_FALSE(w->Grid.Empty());
    const TSurfaceGrid &g = w->Grid;
    int nodes = 0;
    for (size_t p = 0; p < a.Points.size(); ++p) {
      const double i = (a.Points[p][0] - g.Xlo) / (g.Xhi - g.Xlo) * (g.G - 1);
      const double j = (a.Points[p][1] - g.Ylo) / (g.Yhi - g.Ylo) * (g.H - 1);
      if (std::fabs(i - std::round(i)) > 1e-7 || std::fabs(j - std::round(j)) > 1e-7 || i < -0.5 || j < -0.5 ||
          i > g.G - 0.5 || j > g.H - 0.5)
        continue;
      ++nodes;
      SCOPED_TRACE("the map at point " + std::to_string(p));
      EXPECT_NEAR(NodeValue(*w, static_cast<int>(std::lround(i)), static_cast<int>(std::lround(j))), a.Values[p],
                  Tolerance(a.Values[p]));
    }
    EXPECT_EQ(nodes, a.MapPoints) << "the map spans the bounds handed on";
  }

  // ---- The senders --------------------------------------------------------------------------

  // The smoothing pages: the surface window of a source column, its page's settings moved by
  // move, the model handed on by the page's "Пренеси в таблицата".
  Arrival FromPage(const std::string &type, const std::vector<std::string> &lines,
                   const std::function<void(TContPlots3d &)> &move) {
    Observations();
    const int source = Source(type, lines);
    TContPlots3d *w = Surface(source);
    EXPECT_NE(w, nullptr) << messages.join(QStringLiteral(" / ")).toStdString();
    if (!w || w->Grid.Empty()) return {};
    move(*w);
    const bool kohonen = LowerCaseText(w->PlotFunctions.front().ModelType).find("kohonen") != std::string::npos;
    EXPECT_TRUE(kohonen ? w->SaveToTableClick() : w->RbfSaveToTableClick());
    return FromMap(*w, HandedOn());
  }

  // The kriging window on the observations, tuned, its settings moved by move, handed on; its
  // values those of the model it checks (its report's leave-one-out uses the same hyper-parameters).
  Arrival FromKrigingWindow(const std::function<void(TKrigGui &)> &move) {
    Observations();
    d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                              std::vector<int> &c, int &na, int &nb, int &nc) {
      a = {}, b = {3}, c = {1, 2};
      na = 0, nb = 1, nc = 2;
    };
    QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("krig");
    auto *w = qobject_cast<TKrigGui *>(launched.data());
    EXPECT_NE(w, nullptr);
    if (!w) return {};
    w->TuneButtonClick();
    move(*w);
    ox::TModelHandoffQueue::Instance().TakeAll();
    w->Office97Button1->click();
    Arrival a;
    a.Column = HandedOn();
    Tinput_structure m;
    m.ModelType = w->ModelEIMenu->isChecked() ? "kriging_ei" : w->ModelRSMEMenu->isChecked() ? "kriging_mse" : "kriging";
    m.NVars = 2;
    m.Minimise = w->Direction->currentIndex() != 1;
    m.DataIn = w->Observations.X;
    m.Response = w->Observations.Y;
    m.KrigTheta = w->KrigModel.KrigTheta;
    m.KrigP = w->KrigModel.KrigP;
    m.KrigLambda = w->KrigModel.KrigLambda;
    EXPECT_TRUE(FitKrigingModel(m));
    const int kind = w->ModelEIMenu->isChecked() ? 2 : w->ModelRSMEMenu->isChecked() ? 1 : 0;
    double lo[2], hi[2];
    for (int k = 0; k < 2; ++k) {
      lo[k] = hi[k] = w->Observations.X[0][static_cast<size_t>(k)];
      for (const TDataVector &row : w->Observations.X) lo[k] = std::min(lo[k], row[k]), hi[k] = std::max(hi[k], row[k]);
    }
    a.Points = BoxNodes(lo[0], hi[0], lo[1], hi[1]);
    for (const auto &p : a.Points) a.Values.push_back(PredictKrigingModel(m, {0, p[0], p[1]}, kind));
    a.MapPoints = static_cast<int>(a.Points.size());
    return a;
  }

  // A kriging column without (some of) its hyper-parameters, tuned by the window that opens it
  // and written into it on "Да": the window's values against the column as it is afterwards.
  // The tuned values come back to the last digit.
  Arrival FromRetuning(bool surface, const std::vector<std::string> &given) {
    Observations();
    std::vector<std::string> lines = {"lvar1 = 100", "uvar1 = 220", "lvar2 = 20", "uvar2 = 40"};
    lines.insert(lines.end(), given.begin(), given.end());
    const int col = Source("kriging", lines);
    answers = {QStringLiteral("Да")};
    questions.clear();
    Arrival a{col, {}, {}, 0};
    Tinput_structure tuned;
    if (surface) {
      TContPlots3d *w = Surface(col);
      EXPECT_NE(w, nullptr);
      if (!w || w->Grid.Empty()) return {};
      a = FromMap(*w, col);
      tuned = w->PlotFunctions.front();
    } else {
      a.Points = BoxNodes(100, 220, 20, 40);
      a.MapPoints = static_cast<int>(a.Points.size());
      TOptimization *o = nullptr;
      a.Values = Optimised(col, a.Points, &o);
      EXPECT_NE(o, nullptr);
      if (!o || o->Objectives.empty()) return {};
      tuned = o->Objectives.front();
    }
    EXPECT_EQ(questions.size(), 1);
    // The column now holds every hyper-parameter, each to the last digit.
    ox::TModelFitSession session(nullptr, std::string());
    TModelParseContext ctx = session.Context();
    const ox::TInpStrResult read = ox::LoadInpStr(d->Table(), {col}, {}, ctx);
    EXPECT_FALSE(read.Error);
    if (read.Error || read.Objectives.empty()) return {};
    const Tinput_structure &m = read.Objectives.front();
    for (int k = 1; k <= 2; ++k) {
      EXPECT_EQ(m.KrigTheta.at(k), tuned.KrigTheta.at(k)) << k;
      EXPECT_EQ(m.KrigP.at(k), tuned.KrigP.at(k)) << k;
    }
    EXPECT_EQ(m.KrigLambda, tuned.KrigLambda);
    return a;
  }

  // The regression window over y = 1 + (x1 - 2)^2 + 2 (x2 - 1)^2 + noise on a 5 x 5 grid, the
  // second-order model fitted with the ridge and the coding given, handed on; its values the
  // predictions of its run at the observations (the four corners are nodes of the map).
  Arrival FromRegression(double ridge, int coding) {
    Room();
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[1] = "y;n;";
    t.ColumnDescriptors[2] = "T;n;";
    t.ColumnDescriptors[3] = "p;n;";
    for (int i = 0; i < 25; ++i) {
      const double x1 = i / 5, x2 = 0.5 * (i % 5);
      Grid().SetCell(1, 2 + i, vcl::FloatToStr(1 + (x1 - 2) * (x1 - 2) + 2 * (x2 - 1) * (x2 - 1) + 0.01 * ((i * 7) % 5 - 2)));
      Grid().SetCell(2, 2 + i, vcl::FloatToStr(x1));
      Grid().SetCell(3, 2 + i, vcl::FloatToStr(x2));
    }
    t.ShowNames();
    t.RefreshUsedRange();
    d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                              std::vector<int> &c, int &na, int &nb, int &nc) {
      a = {}, b = {1}, c = {2, 3};
      na = 0, nb = 1, nc = 2;
    };
    QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("regression");
    auto *w = qobject_cast<TRegres *>(launched.data());
    EXPECT_NE(w, nullptr);
    if (!w) return {};
    w->Standartization->setChecked(coding == 3);
    w->Normalization->setChecked(coding == 1);
    if (ridge > 0) {
      w->RegularizationfactorCheckbox->setChecked(true);
      w->Regularizationfactor->setText(QString::fromStdString(vcl::FloatToStr(ridge)));
    }
    w->OrderClick(2, false);
    EXPECT_TRUE(w->Model.fitted) << w->LastRun.message;
    ox::TModelHandoffQueue::Instance().TakeAll();
    w->SaveToTableClick();
    Arrival a;
    a.Column = HandedOn();
    // The corners first.
    for (int i : {0, 4, 20, 24, 7, 13, 16}) {
      a.Points.push_back({static_cast<double>(i / 5), 0.5 * (i % 5)});
      a.Values.push_back(w->LastRun.predicted.at(static_cast<size_t>(i)));
    }
    a.MapPoints = 4;
    return a;
  }

  // The interpolation window's curve of the type given over y(x) at the x given, handed on as a
  // spreadsheet model; its values the curve it draws, at the observations.
  Arrival FromCurve(int type, int degree, const std::vector<double> &x, const std::function<double(double)> &y) {
    Room();
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[1] = "X;n;";
    t.ColumnDescriptors[2] = "Y;n;";
    for (size_t i = 0; i < x.size(); ++i) {
      Grid().SetCell(1, 2 + static_cast<int>(i), FloatToStrExact(x[i]));
      Grid().SetCell(2, 2 + static_cast<int>(i), FloatToStrExact(y(x[i])));
    }
    t.ShowNames();
    t.RefreshUsedRange();
    d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                              std::vector<int> &c, int &na, int &nb, int &nc) {
      a = {}, b = {2}, c = {1};
      na = 0, nb = 1, nc = 1;
    };
    QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("Interpol");
    auto *w = qobject_cast<TInterpol *>(launched.data());
    EXPECT_NE(w, nullptr);
    if (!w || !w->CurrentPanel) return {};
    TDrawPanelData &p = w->CurrentPanel->Data;
    p.SeriesAt(1).CurveTypeName = QString::fromUtf8(CurveTypeNames()[static_cast<size_t>(type - 1)]);
    p.SeriesAt(1).PolynomialDegree = degree;
    ox::TModelHandoffQueue::Instance().TakeAll();
    w->PTV2ParamClick(QStringLiteral("savetotable1"));
    Arrival a;
    a.Column = HandedOn();
    TSeriesFit fit;
    FitPanelSeries(p, 1, fit);
    for (double v : {x.front(), x[x.size() / 2], x.back(), (x[1] + x[2]) / 2}) {
      a.Points.push_back({v});
      a.Values.push_back(EvaluateFittedCurve(fit.Type, fit.Coeffs, fit.Param, v));
    }
    return a;
  }
};

struct Row {
  const char *way;
  std::function<Arrival(HandoffTable &)> send;
};

void MoveBars(TContPlots3d &w, QScrollBar *a, int to, QScrollBar *b, int to2) {
  a->setValue(to);
  if (b) b->setValue(to2);
  (void)w;
}

// The rows: every way out x the settings moved before the model goes.
std::vector<Row> Rows() {
  const std::vector<std::string> box = {"lvar1 = 100", "uvar1 = 220", "lvar2 = 20", "uvar2 = 40", "varname1 = T",
                                        "varname2 = p"};
  auto with = [box](std::vector<std::string> lines) {
    lines.insert(lines.end(), box.begin(), box.end());
    return lines;
  };
  return {
      // The RBF page.
      {"RBF page: width and ridge bars moved, recomputed",
       [with](HandoffTable &t) {
         return t.FromPage("rbf_gaussian", with({"rbf_lambda = -6", "rbf_sigma = 0.3"}), [](TContPlots3d &w) {
           MoveBars(w, w.RBF_Sigma, 450, w.RBF_Lambda, -5000);
           w.PlotButtonClick();
         });
       }},
      {"RBF page: data-unit width moved, handed before the bars rest",
       [with](HandoffTable &t) {
         return t.FromPage("rbf_multiquadratic", with({"rbf_lambda = -8", "rbf_sigma = 25", "rbf_units = data"}),
                           [](TContPlots3d &w) { MoveBars(w, w.RBF_Sigma, 31000, w.RBF_Lambda, -4000); });
       }},
      {"RBF page: a model coded by its bounds, ridge moved",
       [with](HandoffTable &t) {
         return t.FromPage("rbf_cubic", with({"rbf_lambda = -8", "coded = 1"}), [](TContPlots3d &w) {
           MoveBars(w, w.RBF_Lambda, -6000, nullptr, 0);
           w.PlotButtonClick();
         });
       }},
      {"RBF page: an improvement model maximised, kernel changed",
       [with](HandoffTable &t) {
         return t.FromPage("rbf_gaussian_ei", with({"rbf_lambda = -6", "rbf_sigma = 0.4", "minmax = max"}),
                           [](TContPlots3d &w) {
                             w.SigmaFix->setChecked(true);
                             w.LambdaFix->setChecked(true);
                             w.RBF_type->setCurrentText(QStringLiteral("rbf_invmultiquadratic"));
                             w.RBF_typeChange();
                             EXPECT_EQ(w.PlotFunctions.front().ModelType, "rbf_invmultiquadratic_ei");
                             w.PlotButtonClick();
                           });
       }},
      // The Kohonen page.
      {"Kohonen page: handed on as opened",
       [with](HandoffTable &t) { return t.FromPage("kohonen", with({"smooth = 2", "neighbours = 6"}), [](TContPlots3d &) {}); }},
      {"Kohonen page: smoothing and neighbours moved, recomputed",
       [with](HandoffTable &t) {
         return t.FromPage("kohonen", with({"smooth = 2", "neighbours = 6"}), [](TContPlots3d &w) {
           MoveBars(w, w.smoothSB, 47, w.neighboursSB, 9);
           w.PlotButtonClick();
         });
       }},
      {"Kohonen page: a smoothing beyond the bar, the page entered",
       [with](HandoffTable &t) {
         return t.FromPage("kohonen", with({"smooth = 25", "neighbours = 4"}), [](TContPlots3d &w) {
           w.PageControl2->setCurrentWidget(w.OptKohonen);
           EXPECT_EQ(w.PlotFunctions.front().Smooth, 25) << "entering the page changes nothing";
         });
       }},
      {"Kohonen page: smoothing bar at its lowest",
       [with](HandoffTable &t) {
         return t.FromPage("kohonen", with({"smooth = 2", "neighbours = 6"}), [](TContPlots3d &w) {
           MoveBars(w, w.smoothSB, 0, nullptr, 0);
           w.PlotButtonClick();
           EXPECT_GT(w.PlotFunctions.front().Smooth, 0.1) << "no smoothing a column would read as 1.5";
         });
       }},
      {"Kohonen page: bars moved, handed before they rest",
       [with](HandoffTable &t) {
         return t.FromPage("kohonen", with({"smooth = 2", "neighbours = 6"}),
                           [](TContPlots3d &w) { MoveBars(w, w.smoothSB, 5, w.neighboursSB, 3); });
       }},
      {"Kohonen page: smoothing moved, then the table edited and recomputed",
       [with](HandoffTable &t) {
         return t.FromPage("kohonen", with({"smooth = 2", "neighbours = 6"}), [&t](TContPlots3d &w) {
           MoveBars(w, w.smoothSB, 70, nullptr, 0);
           t.Grid().SetCell(3, 6, "80.5");
           t.d->Table().RefreshUsedRange();
           w.PlotButtonClick();
           EXPECT_DOUBLE_EQ(w.PlotFunctions.front().Smooth, 70 / 15.0) << "the page's smoothing is kept";
         });
       }},
      // The kriging window.
      {"kriging window: tuned",
       [](HandoffTable &t) { return t.FromKrigingWindow([](TKrigGui &) {}); }},
      {"kriging window: theta 1 held at the value shown",
       [](HandoffTable &t) {
         return t.FromKrigingWindow([](TKrigGui &w) {
           w.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
           w.CheckListBox1->setCurrentRow(0);
           w.CheckListBox1Click();
           w.ApplyValuesClick();
         });
       }},
      {"kriging window: tuned again within bounds around the text's theta 1",
       [](HandoffTable &t) {
         return t.FromKrigingWindow([](TKrigGui &w) {
           const double theta = w.KrigModel.KrigTheta[1];
           w.CheckListBox1->setCurrentRow(0);
           w.CheckListBox1Click();
           w.Edit1->setText(QString::fromStdString(vcl::FloatToStr(theta - 0.5)));
           w.Edit3->setText(QString::fromStdString(vcl::FloatToStr(theta + 0.5)));
           w.ApplyValuesClick();
           w.TuneButtonClick();
           EXPECT_GE(w.KrigModel.KrigTheta[1], theta - 0.5 - 1e-12);
           EXPECT_LE(w.KrigModel.KrigTheta[1], theta + 0.5 + 1e-12);
         });
       }},
      {"kriging window: the expected improvement of a maximum",
       [](HandoffTable &t) {
         return t.FromKrigingWindow([](TKrigGui &w) {
           w.Direction->setCurrentIndex(1);
           w.ModelEIMenu->trigger();
         });
       }},
      // Hyper-parameters tuned where the column is read and written into it.
      {"surface window: every hyper-parameter tuned", [](HandoffTable &t) { return t.FromRetuning(true, {}); }},
      {"surface window: the exponents given",
       [](HandoffTable &t) { return t.FromRetuning(true, {"krig_p1 = 1.8", "krig_p2 = 1.95"}); }},
      {"optimisation window: every hyper-parameter tuned", [](HandoffTable &t) { return t.FromRetuning(false, {}); }},
      {"optimisation window: the nugget given",
       [](HandoffTable &t) { return t.FromRetuning(false, {"krig_lambda = -5"}); }},
      // The regression window.
      {"regression: second order with the ridge", [](HandoffTable &t) { return t.FromRegression(0.01, 0); }},
      {"regression: the ridge, standardised", [](HandoffTable &t) { return t.FromRegression(0.01, 3); }},
      {"regression: the ridge, coded to -1..1", [](HandoffTable &t) { return t.FromRegression(0.001, 1); }},
      // The interpolation window's curves.
      {"interpolation: straight line",
       [](HandoffTable &t) {
         return t.FromCurve(ctLinear, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, [](double x) { return 3 * x - 2 + std::fmod(x, 2) / 2; });
       }},
      {"interpolation: polynomial of degree 3",
       [](HandoffTable &t) {
         return t.FromCurve(ctPolynomial, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                            [](double x) { return 0.1 * x * x * x - x + std::fmod(x, 3) / 4; });
       }},
      {"interpolation: power",
       [](HandoffTable &t) {
         return t.FromCurve(ctPower, 0, {1, 2, 3, 4, 5, 6, 7, 8}, [](double x) { return 2 * std::pow(x, 1.3) * (1 + std::fmod(x, 2) / 50); });
       }},
      {"interpolation: Hoerl",
       [](HandoffTable &t) {
         return t.FromCurve(ctHoerl, 0, {1, 2, 3, 4, 5, 6, 7, 8},
                            [](double x) { return 2 * std::pow(1.2, x) * std::pow(x, 0.4) * (1 + std::fmod(x, 2) / 50); });
       }},
      {"interpolation: Gaussian",
       [](HandoffTable &t) {
         return t.FromCurve(ctGauss, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9},
                            [](double x) { return 5 * std::exp(-(x - 5) * (x - 5) / 8) + std::fmod(x, 2) / 20; });
       }},
      {"interpolation: Gaussian over years",
       [](HandoffTable &t) {
         return t.FromCurve(ctGauss, 0, {2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009},
                            [](double x) { return 5 * std::exp(-(x - 2005) * (x - 2005) / 8) + std::fmod(x, 2) / 20; });
       }},
      {"interpolation: Gaussian over years of decaying data",
       [](HandoffTable &t) {
         return t.FromCurve(ctGauss, 0, {2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009},
                            [](double x) { return 100 * std::exp(-(x - 2000) / 3) + std::fmod(x, 2) / 20; });
       }},
      {"interpolation: Hoerl far from 0",
       [](HandoffTable &t) {
         return t.FromCurve(ctHoerl, 0, {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008},
                            [](double x) { return 2 + 0.01 * (x - 10000) * (x - 10000) + std::fmod(x, 2) / 50; });
       }},
      // The model editor: a column handed on by the Kohonen page, opened and accepted.
      {"model editor: the Kohonen page's column accepted",
       [with](HandoffTable &t) {
         Arrival a = t.FromPage("kohonen", with({"smooth = 2", "neighbours = 6"}),
                                [](TContPlots3d &w) { MoveBars(w, w.smoothSB, 38, nullptr, 0); });
         if (a.Column <= 0) return a;
         ox::TModelEditorModel editor(t.d->Table(), "");
         editor.Open(a.Column);
         const std::vector<std::string> &preview = editor.Preview();
         std::vector<std::string> lines = {"edited"};
         lines.insert(lines.end(), preview.begin() + 2, preview.end());
         a.Column = t.Column(lines);
         return a;
       }},
  };
}

} // namespace

TEST_F(HandoffTable, EveryWayAModelLeavesAWindowArrivesAsTheWindowsModel) {
  for (const Row &row : Rows()) {
    SCOPED_TRACE(row.way);
    // Each row on a table of its own.
    main->FileNewClick();
    d = tabs->widget(tabs->count() - 1)->findChild<TDataform *>();
    ASSERT_NE(d, nullptr);
    messages.clear();
    const Arrival a = row.send(*this);
    ExpectArrives(a);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" / ")).toStdString();
  }
}
