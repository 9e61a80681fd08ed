// The optimisation's step files from the user's side: the dialog "Зареди последователност" starts
// in the installation's example folder, and the example sequence shipped there runs on the example
// document shipped beside it.
#include "shell_fixture.h"

#include "GridView.h"
#include "dataformunit.h"
#include "optwindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

namespace {

class OptSeqExample : public DataTabTest {
protected:
  static std::string LastLine(TOptimization &w) {
    const QStringList lines = w.RichEdit1->toPlainText().split(QLatin1Char('\n'));
    return lines.isEmpty() ? std::string() : lines.last().toStdString();
  }
  // Opens the optimisation on the table's first column as the objective and, with constraint, its
  // second as the constraint.
  TOptimization *Launch(bool constraint) {
    d->SelectColumnsHook = [constraint](const std::string &, const ox::TDataTable &, std::vector<int> &a,
                                        std::vector<int> &b, std::vector<int> &c, int &na, int &nb, int &nc) {
      a = {1}, b = {};
      c = constraint ? std::vector<int>{2} : std::vector<int>{};
      na = 1, nb = 0, nc = static_cast<int>(c.size());
    };
    auto *w = qobject_cast<TOptimization *>(d->OptimButtonClick());
    if (!w) ADD_FAILURE() << "no optimisation window: " << messages.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
    if (w) w->FormActivate();
    return w;
  }
};

} // namespace

TEST_F(OptSeqExample, TheDialogStartsInTheExamplesFolderThatExists) {
  d->Table().Odata.SetCell(1, 2, "type = regression");
  d->Table().Odata.SetCell(1, 3, "nvars = 1");
  d->Table().Odata.SetCell(1, 4, "b1 = 1");
  d->Table().ColumnDescriptors[1] = "y;m;";
  TOptimization *w = Launch(false);
  ASSERT_NE(w, nullptr);
  QString started;
  w->ChooseSequenceFile = [&](const QString &folder) {
    started = folder;
    return folder + QStringLiteral("/steps.optseq");
  };
  const QString install = main->InstallDir;
  struct Case {
    const char *make;    // folder created in the installation before the press (none: nothing)
    QString expected;
  };
  const Case cases[] = {
      {nullptr, main->WorkDir},
      {"primeri/optseq", install + QStringLiteral("primeri/optseq")},
      {"examples/optseq", install + QStringLiteral("examples/optseq")},  // the last one found wins
  };
  for (const Case &c : cases) {
    if (c.make) {
      ASSERT_TRUE(QDir(install).mkpath(QString::fromLatin1(c.make)));
    }
    w->SpeedButton1->click();
    EXPECT_EQ(QDir::cleanPath(started), QDir::cleanPath(c.expected)) << (c.make ? c.make : "none");
    EXPECT_EQ(w->Edit7->text(), c.expected + QStringLiteral("/steps.optseq"));
  }
  // The test process's installation is shared by its tests: leave it as it was.
  QDir(install + QStringLiteral("examples")).removeRecursively();
  QDir(install + QStringLiteral("primeri/optseq")).removeRecursively();
}

TEST_F(OptSeqExample, TheShippedSequenceRunsOnTheShippedDocument) {
  // The installation as the run command stages it: the content of install/primeri.
  const std::filesystem::path source = std::filesystem::path(OX_SOURCE_DIR) / "install" / "primeri";
  const std::filesystem::path target = (main->InstallDir + QStringLiteral("primeri")).toStdString();
  std::filesystem::copy(source, target, std::filesystem::copy_options::recursive |
                                            std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(d->OpenDataFile((target / "dobiv.txt").string())) << messages.join(QStringLiteral(" / ")).toStdString();
  TOptimization *w = Launch(true);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->CurrentJob.varnames[1], "Температура");
  EXPECT_EQ(QDir::cleanPath(TOptimization::SequenceFolder()),
            QDir::cleanPath(main->InstallDir + QStringLiteral("primeri/optseq")));
  w->ChooseSequenceFile = [](const QString &folder) { return folder + QStringLiteral("/dobiv.optseq"); };
  w->SpeedButton1->click();
  w->Office97Button1Click();
  EXPECT_EQ(LastLine(*w), "Оптимизацията завърши");
  ASSERT_EQ(w->Steps.size(), 4u);  // the window's own step and the file's three
  for (size_t i = 1; i < w->Steps.size(); ++i) EXPECT_FALSE(w->Steps[i].PointHistory.empty()) << "step " << i;
  // The last step ends on the cost bound (cost 20 + 3 c1 + 4 c2 <= 24 in coded units), better
  // than every feasible point of the first step.
  const TOptStruct &last = w->Steps.back();
  ASSERT_TRUE(HasBestPoint(last));
  EXPECT_EQ(last.BestViolation, 0);
  const double c1 = (last.BestPoint[1] - 175) / 25, c2 = (last.BestPoint[2] - 40) / 20;
  EXPECT_NEAR(20 + 3 * c1 + 4 * c2, 24, 0.05);
  EXPECT_GE(last.BestObjective, w->Steps[0].BestObjective);
}
