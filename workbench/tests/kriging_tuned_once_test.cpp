// A kriging column without hyper-parameters is tuned by every reader that loads it (MODEL, the
// optimisation window, the response-surface window), each on its own, and by the program at every
// start: 200 observations, more than a tuning takes, so each tunes on a subsample. They all tune
// the same model, to the last digit: the same value at the same point, in this process and in
// another started on the saved document.
#include "model_places.h"

#include <QApplication>
#include <QProcess>

#include <cmath>
#include <cstdio>

namespace {

const char kChild[] = "kriging-model-cell";

// A workbench started on the document argv[1] computes its table and writes the value of the cell
// in grid column argv[2], row argv[3], to the file argv[4] (every digit); questions are answered
// "Не", messages go to the standard error.
int ModelCellOfADocument(int argc, char **argv) {
  if (argc < 5) return 2;
  QApplication app(argc, argv);
  SetDlgOptionsHandler([](TDlgOptions &o) { o.Result = QStringLiteral("Не"); });
  SetMessageHandler([](const TMessageRequest &r) {
    std::fprintf(stderr, "message: %s\n", r.Text.toUtf8().constData());
    return int(mrOk);
  });
  TStartupOptions options;
  options.ExeDir = QDir::currentPath() + QStringLiteral("/bin-child");
  QDir().mkpath(options.ExeDir);
  options.Parameters = {QString::fromLocal8Bit(argv[1])};
  options.ShowSplash = false;
  TMainForm *main = StartWorkbench(options);
  if (!main) return 3;
  main->FormActivate();
  TDataform *d = nullptr;
  WaitUntil([&] {
    for (int i = 0; i < main->MainPageControl->count() && !d; ++i)
      if (auto *f = main->MainPageControl->widget(i)->findChild<TDataform *>(); f && f->Table().Odata.ColCount() > 4)
        d = f;
    return d != nullptr;
  });
  int rc = 4;
  if (d) {
    d->Table().Engine().Recalculate();
    const oxgrid::Value v = d->Table().Engine().CellValue(std::atoi(argv[2]), std::atoi(argv[3]));
    if (v.IsNumber()) {
      oxtest::WriteFile(argv[4], FloatToStrExact(v.num));
      rc = 0;
    } else {
      std::fprintf(stderr, "the cell holds no number: %s\n", v.text.c_str());
    }
  }
  FinishWorkbench();
  return rc;
}
const bool kRegistered = oxtest::RegisterChild(kChild, &ModelCellOfADocument);

using TunedOnce = ModelPlaces;

} // namespace

TEST_F(TunedOnce, AKrigingColumnWithoutParametersIsOneModelInEveryPlaceAndEveryStart) {
  ASSERT_TRUE(kRegistered);
  vcl::SetDecimalSeparator('.');
  Room();
  // A temperature of 100-220 and a pressure of 20-40 at 200 scattered points, a smooth response.
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "T;n;";
  t.ColumnDescriptors[2] = "p;n;";
  t.ColumnDescriptors[3] = "y;n;";
  for (int i = 0; i < 200; ++i) {
    const double a = 100 + 120 * std::fmod(i * 0.6180339887, 1.0), b = 20 + 20 * std::fmod(i * 0.7548776662 + 0.3, 1.0);
    t.Odata.SetCell(1, 2 + i, vcl::Format("%.6f", a));
    t.Odata.SetCell(2, 2 + i, vcl::Format("%.6f", b));
    t.Odata.SetCell(3, 2 + i, vcl::Format("%.6f", 70 + 3 * std::sin(a / 20) + 2 * std::cos(b / 5) + 0.002 * a * b));
  }
  t.ShowNames();
  t.RefreshUsedRange();
  const int col = Column({"kriging", "type = kriging", "nvars = 2", "datain = A1:B200", "response = C1:C200",
                          "lvar1 = 100", "uvar1 = 220", "lvar2 = 20", "uvar2 = 40"});
  ASSERT_GT(col, 3);

  // The surface window's map: its node (40, 13) is the point compared.
  TContPlots3d *w = Surface(col);
  ASSERT_NE(w, nullptr) << messages.join(QStringLiteral(" / ")).toStdString();
  ASSERT_FALSE(w->Grid.Empty());
  const std::vector<double> at = Node(*w, 40, 13);
  const double map = NodeValue(*w, 40, 13);
  // Models tuned apart differ in the third digit; one model evaluated by a map's nodes, a point
  // file or a cell differs in the last digits of the sums at most.
  const double same = 1e-11 * std::fabs(map);
  const double model = Model(col, at);
  EXPECT_NEAR(model, map, same);
  TOptimization *o = nullptr;
  const std::vector<double> optimised = Optimised(col, {at}, &o);
  ASSERT_EQ(optimised.size(), 1u);
  EXPECT_NEAR(optimised[0], map, same);
  // The two windows hold the very same hyper-parameters, every digit.
  ASSERT_NE(o, nullptr);
  ASSERT_FALSE(o->Objectives.empty());
  const Tinput_structure &mapped = w->PlotFunctions.front(), &optimisedModel = o->Objectives.front();
  EXPECT_EQ(mapped.KrigTheta, optimisedModel.KrigTheta);
  EXPECT_EQ(mapped.KrigP, optimisedModel.KrigP);
  EXPECT_EQ(mapped.KrigLambda, optimisedModel.KrigLambda);
  // Nothing was written into the column: every reader tuned.
  EXPECT_EQ(Grid().Cell(col, 2 + 8), "");

  // The saved document with a MODEL cell, opened by a second start of the program.
  Grid().SetCell(kModelCell, 2, "=MODEL(\"" + Letter(col) + "\";" + FloatToStrExact(at[0]) + ";" + FloatToStrExact(at[1]) + ")");
  const std::string document = root.toStdString() + "/kriging.oxl";
  d->ChooseSaveFileName = [&document] { return QString::fromStdString(document); };
  ASSERT_TRUE(d->SaveClick()) << messages.join(QStringLiteral(" / ")).toStdString();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(document)));
  QProcess program;
  program.setWorkingDirectory(root);
  program.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--oxtest-child"), QString::fromLatin1(kChild), QString::fromStdString(document),
                 QString::number(kModelCell), QStringLiteral("2"), root + QStringLiteral("/value.txt")});
  ASSERT_TRUE(program.waitForStarted(120000));
  ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 600000));
  const QString errors = QString::fromUtf8(program.readAllStandardError());
  ASSERT_EQ(program.exitCode(), 0) << errors.toStdString();
  // The same cell computed by the same program: every digit.
  EXPECT_EQ(oxtest::ReadFile((root + QStringLiteral("/value.txt")).toStdString()), FloatToStrExact(model))
      << errors.toStdString();
}
