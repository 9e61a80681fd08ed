// The model editor: "Приеми" without an edit gives back an equal model for every model kind (the
// lines no row shows are carried through), and its edits: kind changes, discrete variables,
// statistical models, constraints, the spreadsheet formula that follows its variable cells.
#include "shell_fixture.h"

#include "GridView.h"
#include "modeleditor.h"
#include "modelload.h"
#include "modelprop.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <fstream>

using ox::TDataTable;
using ox::TModelEditorModel;

namespace {

// Writes a model column (name in the name row, lines from the first data row).
void Put(TDataTable &t, int col, const std::string &name, const std::vector<std::string> &lines) {
  t.ColumnDescriptors[col] = name + ";m;";
  t.Odata.SetCell(col, TDataTable::kNameRow, name);
  for (size_t k = 0; k < lines.size(); ++k) t.Odata.SetCell(col, 2 + static_cast<int>(k), lines[k]);
}

Tinput_structure Parse(const TDataTable &t, int col, std::string *dbFile = nullptr) {
  ox::TTableModelGrid grid(t);
  TModelParseContext ctx;
  ctx.ModelEditorOpen = true;
  Tinput_structure m;
  bool error = false;
  const TModelMessages msg = ParseModelColumn(ctx, col, grid, error, m);
  EXPECT_FALSE(error) << (msg.Refusals.empty() ? std::string() : msg.Refusals[0]);
  if (dbFile) *dbFile = ctx.DbFile;
  return m;
}

// Every field that a model text sets.
void ExpectSameModel(const Tinput_structure &a, const Tinput_structure &b) {
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
  SAME(ModelType); SAME(Minimise); SAME(NVars); SAME(Coded); SAME(Mixture); SAME(MixtureFlags); SAME(Terms);
  SAME(Coefficients); SAME(VarNames); SAME(Vars); SAME(LVars); SAME(UVars); SAME(MeanVars); SAME(StdevVars);
  SAME(MaxVars); SAME(MinVars); SAME(DiscreteLevels); SAME(KrigTheta); SAME(KrigP); SAME(KrigLambda); SAME(RbfSigma);
  SAME(RbfLambda); SAME(RbfRangeUnits); SAME(Smooth); SAME(Neighbours); SAME(DataInText); SAME(ResponseText); SAME(Constraints);
  SAME(StatModel); SAME(StatStdevType); SAME(StatSize); SAME(StatDoe); SAME(StatDistribution); SAME(StatStdev);
  SAME(StatPercentage); SAME(StatMu3); SAME(StatMu4); SAME(StatMean); SAME(RangeFactor); SAME(ExternalVariance);
  SAME(ExcelFile); SAME(ExcelSheet); SAME(VarRefs); SAME(ResRefs); SAME(ScriptFile); SAME(ExeName); SAME(InputFile);
  SAME(OutputFile); SAME(FinishFile); SAME(HomeDir); SAME(RemoteDir); SAME(AuxFiles); SAME(BaseModel); SAME(ResultText);
  SAME(Vertices);
#undef SAME
}

class ModelEditorTest : public DataTabTest {};

} // namespace

TEST_F(ModelEditorTest, AcceptWithoutAnEditGivesBackAnEqualModelOfEveryKind) {
  {
    std::ofstream script("model.vbs");
    script << "' language: VBScript\nFunction F(x)\n F = x(1) * 2\nEnd Function\n";
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> models = {
      {"regression",
       {"Type = Regression", "nvars = 3", "coded = 1", "minmax = max", "b0 = 1.5", "b1 = 0.12345678901234567",
        "b1,2,3,1,2 = 2", "b1,1,2,2,3,3 = -3e-7", "b3 = ", "lvars", "0", "0.1", "0,2", "uvar = 9", "varname = T",
        "meanvar2 = 3", "stdevvar1 = 2", "x1+x2<=1", "x2>0.1", "x3<0.9", "dbfile = evaluations.db", "dvar3 = 0.2;4;9"}},
      {"mixture",
       {"type = regression", "nvars=3", "mixture = 1", "mixvars = 1;2;3", "lvar1=0.1", "uvar1=0.8", "lvar2 = 0",
        "uvar2 = 0.9", "lvar3=0", "uvar3=1", "b1=1", "b2=2", "b3=3", "b1,2=-1.25", "vertices = A20:C22"}},
      {"kriging",
       {"type = kriging", "nvars = 2", "datain = A1:B10", "response = C1:C10", "krig_theta1 = -1.5", "krig_theta2 = -2",
        "krig_p1 = 1.9", "krig_p2 = 2", "krig_lambda = -6.25", "coded = 2", "varnames", "x", "y"}},
      {"kriging_mse", {"type = kriging_mse", "nvars = 1", "datain = A1:A10", "response = C1:C10", "krig_theta1 = -1"}},
      {"rbf", {"type = rbf_gaussian", "nvars = 2", "datain = A1:B9", "response = C1:C9", "rbf_sigma = 0.7",
               "rbf_units = range", "rbf_lambda = -10", "var1 = 0.5"}},
      {"rbf_ei", {"type = rbf_cubic_ei", "nvars = 2", "datain = A1:B9", "response = C1:C9", "rbf_lambda = -12"}},
      {"kohonen", {"type = kohonen", "nvars = 2", "datain = A1:B9", "response = C1:C9", "smooth = 2", "neighbours = 7"}},
      {"excel", {"type = excel", "nvars = 2", "excelfile = book.xls", "excelsheet = Data", "varref1 = B4",
                 "varref2 = R5C2", "resref1 = C10", "resref2 = C11"}},
      {"script", {"type = script", "nvars = 2", "scriptfile = model.vbs", "execname = run.sh", "inputfile = in.txt",
                  "outputfile = out.txt", "finishfile = done.txt", "homedir = /tmp/h", "auxfiles", "a.dat", "b.dat"}},
      {"mean", {"type = mean", "stat-model = MODEL(A)", "stat-stdevtype = taylor2", "stat-percentage = 10",
                "externalvariance = 0.5", "stat-doe = lptau", "stat-mean1 = 0.1", "rangefactor = 0.25"}},
      {"stdev", {"type = stdev", "stat-model = MODEL(A)", "stat-stdevtype = simulation", "stat-size = 100",
                 "stat-distribution1 = normal", "stat-stdev2 = 0.3", "stat-mu31 = 0.2", "stat-mu42 = 3"}},
      {"intvar", {"type = intvar", "base-model = MODEL(A)", "nvars = 3", "x1 + x2 > 1", "lvar1 = 2"}},
  };
  TDataTable &t = d->Table();
  int col = 1;
  for (const auto &[name, lines] : models) Put(t, col++, name, lines);
  // A spreadsheet model as the interpolation window writes it (its value cell is M4).
  Put(t, col++, "spreadsheet", {"Type = spreadsheet", "nvars = 1", "vars", "1", "result", "=M4*2+1", "lvars", "0", "uvars", "5"});
  t.RefreshUsedRange();

  for (int c = 1; c < col; ++c) {
    SCOPED_TRACE(t.Odata.Cell(c, 1));
    std::string dbBefore, dbAfter;
    const Tinput_structure before = Parse(t, c, &dbBefore);
    TModelEditorModel editor(t, QDir::currentPath().toStdString());
    editor.Open(c);
    // The preview written back into the column parses to the same model.
    const auto &preview = editor.Preview();
    EXPECT_EQ(preview[1], t.Odata.Cell(c, 1));
    for (int r = 2; r < t.Odata.RowCount(); ++r) t.Odata.SetCell(c, r, r < int(preview.size()) ? preview[r] : "");
    const Tinput_structure after = Parse(t, c, &dbAfter);
    ExpectSameModel(before, after);
    EXPECT_EQ(dbBefore, dbAfter);
    if (t.Odata.Cell(c, 1) == "spreadsheet") {
      // The formula follows the cell of its variable's value, wherever the editor put it.
      ASSERT_EQ(after.VarCells.size(), 2u);
      const std::string cell = "M" + std::to_string(after.VarCells[1][1] - 1);
      EXPECT_NE(cell, "M4");
      EXPECT_EQ(after.Formula, "=" + cell + "*2+1");
      EXPECT_EQ(t.Odata.Cell(c, after.VarCells[1][1]), "1");
    }
  }
}

TEST_F(ModelEditorTest, LargeRegressionModelsListTheirOwnTermsOnly) {
  TDataTable &t = d->Table();
  Put(t, 1, "big", {"type = regression", "nvars = 30", "b0 = 1", "b1,30 = 2", "b2,2,5,7 = 3"});
  TModelEditorModel editor(t, "");
  editor.Open(1);
  int coefficients = 0;
  for (const auto &r : editor.Rows()) coefficients += r.Description == "Коефициент ";
  EXPECT_EQ(coefficients, 3);
  // A small model offers the rest of its full quadratic model (1 + 2 + 3 terms for 2 variables).
  Put(t, 2, "small", {"type = regression", "nvars = 2", "b1,1,2 = 4"});
  TModelEditorModel small(t, "");
  small.Open(2);
  std::vector<std::string> keys;
  for (const auto &r : small.Rows())
    if (r.Description == "Коефициент ") keys.push_back(r.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b1,1,2 = ", "b0 = ", "b1 = ", "b2 = ", "b1,1 = ", "b1,2 = ", "b2,2 = "}));
}

TEST_F(ModelEditorTest, EditsRebuildTheRowsAndThePreview) {
  TDataTable &t = d->Table();
  Put(t, 1, "Модел", {"type = regression", "nvars = 2", "b0 = 1", "b1 = 2", "lvar1 = 0", "uvar1 = 4", "x1 < 3",
                      "x2 > 1", "x1 + x2 < 5"});
  TModelEditorModel e(t, "");
  e.Open(1);
  auto row = [&](const std::string &key) {
    for (size_t i = 0; i < e.Rows().size(); ++i)
      if (e.Rows()[i].Key == key) return static_cast<int>(i);
    return -1;
  };
  auto previewHas = [&](const std::string &line) {
    return std::find(e.Preview().begin(), e.Preview().end(), line) != e.Preview().end();
  };
  // Two constraint rows; the third constraint is carried through.
  int constraintRows = 0;
  for (const auto &r : e.Rows()) constraintRows += r.Role == ox::TRowRole::Constraint;
  EXPECT_EQ(constraintRows, 2);
  EXPECT_TRUE(previewHas("x1 + x2 < 5"));
  std::vector<std::string> messages;
  // "дискретна" makes levels of the bounds; the vartype row never reaches the text.
  e.Commit(row("vartype1 = "), "дискретна", messages);
  EXPECT_TRUE(previewHas("dvar1 = [0;4]"));
  for (const auto &line : e.Preview()) EXPECT_EQ(line.find("vartype"), std::string::npos);
  ASSERT_EQ(e.Model().DiscreteLevels[0], (TDataVector{0, 4}));
  e.Commit(row("vartype1 = "), "непрекъсната", messages);
  EXPECT_TRUE(e.Model().DiscreteLevels[0].empty());
  // "1:кодирани" gives "1"; "1:максимум" maximises.
  e.Commit(row("coded = "), "1:кодирани", messages);
  EXPECT_TRUE(previewHas("coded = 1"));
  e.Commit(row("minmax = "), "1:максимум", messages);
  EXPECT_FALSE(e.Model().Minimise);
  // A coefficient value.
  e.Commit(row("b1,2 = "), "0,5", messages);
  EXPECT_TRUE(previewHas("b1,2 = 0,5"));
  // Regression to kriging: coefficient rows go, the data and hyper-parameter rows come.
  e.Commit(row("Type ="), "kriging", messages);
  EXPECT_EQ(row("b1 = "), -1);
  EXPECT_NE(row("datain = "), -1);
  EXPECT_NE(row("krig_theta2 = "), -1);
  EXPECT_NE(row("krig_lambda = "), -1);
  EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(ModelEditorTest, StatisticalModelOfAKrigingModelIsNotAnalytical) {
  TDataTable &t = d->Table();
  Put(t, 1, "krig", {"type = kriging", "nvars = 2", "externalvariance = 0.25"});
  Put(t, 2, "regr", {"type = regression", "nvars = 2", "b0 = 1"});
  Put(t, 3, "stat", {"type = mean", "stat-stdevtype = analytical"});
  TModelEditorModel e(t, "");
  e.Open(3);
  std::vector<std::string> choices;
  int statRow = -1;
  for (size_t i = 0; i < e.Rows().size(); ++i)
    if (e.Rows()[i].Key == "stat-model = ") statRow = static_cast<int>(i);
  ASSERT_GE(statRow, 0);
  EXPECT_EQ(e.EditorOf(statRow, choices), ox::TParamEditor::List);
  EXPECT_EQ(choices, (std::vector<std::string>{"krig", "regr"}));
  std::vector<std::string> messages;
  e.Commit(statRow, "krig", messages);
  EXPECT_EQ(e.Model().StatModel, "MODEL(A)");
  EXPECT_EQ(e.Model().StatStdevType, "taylor2");
  EXPECT_EQ(e.Model().NVars, 2);
  EXPECT_EQ(e.Model().ExternalVariance, 0.25);
}

TEST_F(ModelEditorTest, TheWindowsModelInputWritesTheColumnWithOneUndoStep) {
  TDataTable &t = d->Table();
  t.Odata.SetCell(2, 2, "old");
  t.Odata.SetCell(2, 3, "lines");
  t.Odata.SetCell(2, 4, "here");
  d->GridView()->setCurrentIndex(d->GridView()->Model()->IndexOf(2, 2));
  // A new regression model typed into the editor's rows.
  ModPropertyRunHook() = [](TModProperty &f) {
    auto setRow = [&](const QString &key, const QString &value) {
      for (int r = 0; r < f.ModelParams->rowCount(); ++r)
        if (f.ModelParams->item(r, 1)->text() == key) {
          f.CommitValue(r, value);
          return;
        }
      ADD_FAILURE() << key.toStdString();
    };
    setRow(QStringLiteral("Type ="), QStringLiteral("regression"));
    setRow(QStringLiteral("nvars = "), QStringLiteral("2"));
    setRow(QStringLiteral("b0 = "), QStringLiteral("1,5"));
    setRow(QStringLiteral("b1,2 = "), QStringLiteral("-2"));
    f.Button3->click();
  };
  d->ModPropButtonClick();
  ModPropertyRunHook() = nullptr;
  EXPECT_EQ(t.Odata.Cell(2, 2), "Type =regression");
  EXPECT_EQ(t.Descriptor(2), "model1;m");
  EXPECT_EQ(t.Odata.Cell(2, 1), "model1");
  const Tinput_structure m = Parse(t, 2);
  EXPECT_EQ(m.NVars, 2);
  EXPECT_EQ(m.Coefficients, (TDataVector{0, 1.5, -2}));
  EXPECT_TRUE(d->Changed());
  // One undo step takes the whole column back, the cells below the old lines included.
  d->Undo();
  EXPECT_EQ(t.Odata.Cell(2, 2), "old");
  EXPECT_EQ(t.Odata.Cell(2, 4), "here");
  EXPECT_EQ(t.Odata.Cell(2, 5), "");
  EXPECT_EQ(t.Descriptor(2), "Име2;n;d;");
  // "Откажи" leaves the column and the undo list as they were.
  ModPropertyRunHook() = [](TModProperty &f) { f.Button4->click(); };
  d->ModPropButtonClick();
  ModPropertyRunHook() = nullptr;
  EXPECT_EQ(d->UndoStore().UndoCount(), 0);
}

// "Приеми" clicked while a value is still in its field: that value is in the model written into
// the column, with the values committed before it (by Return, by a click on another cell).
TEST_F(ModelEditorTest, AcceptTakesOverTheValueStillInEdit) {
  TDataTable &t = d->Table();
  struct Case {
    const char *name;
    std::vector<std::pair<const char *, const char *>> typed;  // key, value; the last one left in edit
    TDataVector coefficients;
  };
  const Case cases[] = {
      {"one value", {{"b1 = ", "5"}}, {0, 1, 5, 1}},
      {"Return, then a value in edit", {{"b0 = ", "2"}, {"b2 = ", "-3,5"}}, {0, 2, 1, -3.5}},
  };
  int col = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Put(t, col, "y", {"type = regression", "nvars = 2", "b0 = 1", "b1 = 1", "b2 = 1"});
    d->GridView()->setCurrentIndex(d->GridView()->Model()->IndexOf(col, 2));
    ModPropertyRunHook() = [&](TModProperty &f) {
      f.show();
      QApplication::setActiveWindow(&f);
      for (size_t k = 0; k < c.typed.size(); ++k) {
        int row = -1;
        for (int r = 0; r < f.ModelParams->rowCount(); ++r)
          if (f.ModelParams->item(r, 1)->text() == QLatin1String(c.typed[k].first)) row = r;
        ASSERT_GE(row, 0) << c.typed[k].first;
        f.ModelParams->scrollToItem(f.ModelParams->item(row, 2));
        const QRect cell = f.ModelParams->visualItemRect(f.ModelParams->item(row, 2));
        QTest::mouseClick(f.ModelParams->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(f.ModelParams->viewport(), Qt::LeftButton, {}, cell.center());
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::fromUtf8(c.typed[k].second));
        if (k + 1 < c.typed.size()) QTest::keyClick(editor, Qt::Key_Return);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();  // the event loop between keys
      }
      QTest::mouseClick(f.Button3, Qt::LeftButton);
    };
    d->ModPropButtonClick();
    ModPropertyRunHook() = nullptr;
    const Tinput_structure m = Parse(t, col++);
    EXPECT_EQ(m.Coefficients, c.coefficients);  // b0, b1, b2 from index 1
  }
}

// A start value the parser computes (the midpoint of the bounds) shows in the editor's field with
// 15 significant digits at most, while "Приеми" without an edit hands on the exact value.
TEST_F(ModelEditorTest, ComputedNumbersShowFifteenDigitsAndGoOnExact) {
  TDataTable &t = d->Table();
  Put(t, 2, "y", {"type = regression", "nvars = 2", "lvar1 = -1.979", "uvar1 = 1.982", "lvar2 = 0.1", "uvar2 = 0.2",
                  "b0 = 1", "b1 = 2", "b2 = 3"});
  const double mid1 = -1.979 + (1.982 - -1.979) / 2, mid2 = 0.1 + (0.2 - 0.1) / 2;  // as the parser computes them
  ASSERT_NE(vcl::FloatToStr(mid2), FloatToStrExact(mid2)) << "the case needs a value of more than 15 digits";
  d->GridView()->setCurrentIndex(d->GridView()->Model()->IndexOf(2, 2));
  std::vector<QString> shown;
  ModPropertyRunHook() = [&](TModProperty &f) {
    for (const char *key : {"var1 = ", "var2 = "})
      for (int r = 0; r < f.ModelParams->rowCount(); ++r)
        if (f.ModelParams->item(r, 1)->text() == QLatin1String(key)) shown.push_back(f.ModelParams->item(r, 2)->text());
    f.Button3->click();
  };
  d->ModPropButtonClick();
  ModPropertyRunHook() = nullptr;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].toStdString(), vcl::FloatToStr(mid1));
  EXPECT_EQ(shown[1].toStdString(), "0" + std::string(1, vcl::DecimalSeparator()) + "15");
  const Tinput_structure m = Parse(t, 2);
  EXPECT_EQ(m.Vars[1], mid1);
  EXPECT_EQ(m.Vars[2], mid2);
}
