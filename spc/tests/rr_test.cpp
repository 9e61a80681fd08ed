#include "RR.h"
#include "SysUtils.h"
#include "spc_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace {

class RRTest : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

// The AIAG MSA 4th edition study (10 parts x 3 appraisers x 3 trials) as an analysis table:
// measurement, part, operator (coded by name).
TTextTable Aiag(size_t dropLast = 0) {
  std::vector<std::string> value, part, op;
  std::vector<std::vector<std::string>> rows = spctest::ReadCsv("aiag_msa4_grr.csv");
  rows.resize(rows.size() - dropLast);
  for (const auto &row : rows) {
    if (row[0] == "operator") continue;
    op.push_back(row[0]);
    part.push_back(row[2]);
    value.push_back(row[3]);
  }
  return spctest::MakeTable({"Размер;n;n;", "Продукт;n;n;", "Оценител;a;d;A;B;C"}, {value, part, op});
}

const TRRColumns kColumns{0, 1, 2};

struct StudyRun {
  TRRCodes codes;
  TRRData data;
  TRRStudy study;
  std::vector<std::string> report;
};

StudyRun Study(const TTextTable &t, const TRRColumns &cols, bool anova, std::vector<uint8_t> checked = {1, 1, 1},
          std::string lsl = "0", std::string usl = "0") {
  StudyRun r;
  r.codes = RRPreCalculations(t, cols);
  TLevelSelection levels{cols.OperatorColumn, checked};
  r.data = RRExtractData(t, cols, r.codes, levels, cols.OperatorColumn >= 0 ? 2 : 1);
  TRRSettings st;
  st.Anova = anova;
  st.GroupSize = r.codes.SubgroupSize;
  st.Lsl = lsl;
  st.Usl = usl;
  r.study = RRConchdiag(r.codes, r.data, st, t, cols, levels);
  r.report = RRReport(r.study, st);
  return r;
}

// The AIAG study with each reading x made offset + scale * x, run by the ANOVA method; rows
// receives the words of its report's table rows, those of the first table, then the second's.
StudyRun ScaledAiagStudy(double offset, double scale, std::vector<std::vector<std::string>> &rows) {
  std::vector<std::string> value, part, op;
  for (const auto &row : spctest::ReadCsv("aiag_msa4_grr.csv")) {
    if (row[0] == "operator") continue;
    op.push_back(row[0]);
    part.push_back(row[2]);
    value.push_back(vcl::FloatToStr(offset + scale * StrToFloatAny(row[3])));
  }
  StudyRun r = Study(spctest::MakeTable({"Размер;n;n;", "Продукт;n;n;", "Оценител;a;d;A;B;C"}, {value, part, op}),
                     kColumns, true);
  rows.clear();
  for (const std::string &line : r.report) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (!w.empty() && (w[0] == "x1" || w[0] == "x2" || w[0] == "x1*x2" || w[0] == "Остатък" || w[0] == "Общо") &&
        line.find(';') == std::string::npos)
      rows.push_back(w);
  }
  return r;
}

TEST_F(RRTest, CodingOfTheAiagStudy) {
  const TRRCodes c = RRPreCalculations(Aiag(), kColumns);
  EXPECT_TRUE(c.Message.empty());
  EXPECT_EQ(c.RowCount, 90);
  EXPECT_EQ(c.PartCount, 10);
  EXPECT_EQ(c.OperatorCount, 3);
  EXPECT_EQ(c.SubgroupSize, 3);
  // appraiser means (data/README.md, five decimals): A 0.19033, B 0.06833, C -0.25433
  EXPECT_NEAR(c.OperatorMeans[4], 0.19033, 5e-6);
  EXPECT_NEAR(c.OperatorMeans[5], 0.06833, 5e-6);
  EXPECT_NEAR(c.OperatorMeans[6], -0.25433, 5e-6);
}

// Average-and-range method with d2(3) = 1.693, d2*(3) = 1.91155, d2*(10) = 3.17905
// (data/README.md, computed from the AIAG data; six decimals for sigmas, three for percents).
TEST_F(RRTest, AverageAndRangeMethodOnAiag) {
  const StudyRun r = Study(Aiag(), kColumns, false);
  const TRRStudy &s = r.study;
  ASSERT_FALSE(s.NotEnoughData) << s.Message;
  EXPECT_EQ(s.Groups, 30);
  EXPECT_EQ(s.Largest, 3);
  EXPECT_NEAR(s.Rp, 3.5111, 5e-5);
  EXPECT_NEAR(s.RbarW, 0.3417, 5e-5);
  EXPECT_NEAR(s.SigmaE, 0.201811, 1e-6);
  EXPECT_NEAR(s.SigmaO, 0.229684, 1e-6);
  EXPECT_NEAR(s.SigmaMS, 0.305750, 1e-6);
  EXPECT_NEAR(s.SigmaP, 1.104453, 1e-6);
  EXPECT_NEAR(s.SigmaTot, 1.145993, 1e-6);
  EXPECT_TRUE(s.CorrectedFormula);
  const double percents[8] = {26.680, 17.610, 20.042, 96.375, 7.118, 3.101, 4.017, 92.882};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(s.StudyPercents[i], percents[i], 5e-4) << i;
  EXPECT_EQ(s.Ndc, 5);
  EXPECT_NEAR(s.MsToPart, 100 * 0.305750 / 1.104453, 1e-3);
}

// Analysis of variance against R aov(value ~ part * operator) (data/aiag_anova.txt): the full
// table, then the pooled one (interaction p 0.974 > 0.25). Relative 1e-9 for sums of squares,
// mean squares and F; 1e-6 for p-values.
TEST_F(RRTest, AnovaPathAgainstR) {
  const StudyRun r = Study(Aiag(), kColumns, true);
  const TRRStudy &s = r.study;
  ASSERT_TRUE(s.AnovaUsed) << s.Message;
  ASSERT_EQ(s.Tables.size(), 2u);
  auto rel = [](double a, double b, double tol) { EXPECT_NEAR(a, b, tol * std::fabs(b)) << b; };
  const TRRAnovaTable &f = s.Tables[0];
  EXPECT_TRUE(f.Interaction);
  rel(f.SS[0], 88.361934444444458, 1e-9);
  rel(f.SS[1], 3.167262222222220, 1e-9);
  rel(f.SSI, 0.358982222222222, 1e-9);
  rel(f.SSResidual, 2.758933333333334, 1e-9);
  EXPECT_EQ(f.Df[0], 9);
  EXPECT_EQ(f.Df[1], 2);
  EXPECT_EQ(f.DfI, 18);
  EXPECT_EQ(f.DfResidual, 60);
  rel(f.MS[0], 9.8179927160493836, 1e-9);
  rel(f.MSI, 0.0199434567901234, 1e-9);
  rel(f.F[0], 213.517142964538067, 1e-9);
  rel(f.F[1], 34.440073458341359, 1e-9);
  rel(f.FI, 0.433721030135102, 1e-9);
  // R gives 4.0e-42 and 2.0e-53 for the part; the F tail ends its series below 1e-35, so these
  // read as 0 (printed 0.00000 either way).
  EXPECT_LT(f.P[0], 1e-35);
  rel(f.P[1], 1.09384764712755e-10, 1e-6);
  rel(f.PI, 0.974106404329046, 1e-6);
  const TRRAnovaTable &p = s.Tables[1];
  EXPECT_FALSE(p.Interaction);
  EXPECT_EQ(p.DfResidual, 78);
  rel(p.SSResidual, 3.11791555555555, 1e-9);
  rel(p.MSResidual, 0.0399732763532763, 1e-9);
  rel(p.F[0], 245.6139103855235, 1e-9);
  rel(p.F[1], 39.6172457097405, 1e-9);
  EXPECT_LT(p.P[0], 1e-35);
  rel(p.P[1], 1.33759462383653e-12, 1e-6);
  // Variance components of the pooled model (data/README.md, six decimals): repeatability
  // 0.039973, appraiser 0.051455, GRR 0.091429, part variance 1.086447; %SV GRR 27.86; ndc 4.
  EXPECT_NEAR(s.SigmaE * s.SigmaE, 0.039973, 1e-6);
  EXPECT_NEAR(s.SigmaOperator * s.SigmaOperator, 0.051455, 1e-6);
  EXPECT_NEAR(s.SigmaInteraction, 0.0, 1e-7);
  EXPECT_NEAR(s.SigmaMS * s.SigmaMS, 0.091429, 1e-6);
  EXPECT_NEAR(s.SigmaP * s.SigmaP, 1.086447, 1e-6);
  EXPECT_NEAR(s.SigmaTot * s.SigmaTot, 1.177875, 1e-6);
  EXPECT_NEAR(s.StudyPercents[0], 27.86, 5e-3);
  EXPECT_NEAR(s.StudyPercents[1], 18.42, 5e-3);
  EXPECT_NEAR(s.StudyPercents[3], 96.04, 5e-3);
  EXPECT_NEAR(s.StudyPercents[4], 7.76, 5e-3);
  EXPECT_EQ(s.Ndc, 4);
}

// The key-value lines of a fixture made by an R script of data/ (key, then numbers).
std::map<std::string, std::vector<double>> Fixture(const char *name) {
  std::map<std::string, std::vector<double>> ref;
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath(name)));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    double x;
    ls >> key;
    while (ls >> x) ref[key].push_back(x);
  }
  return ref;
}

// The AIAG study with an operator x part interaction added (A +0.3, B 0, C -0.3 on the even
// parts, the opposite on the odd ones) and the reading of operator B, trial 2, part 7 made "x"
// (data/aiag_interaction_one_missing.R).
TTextTable AiagWithInteraction() {
  std::vector<std::string> value, part, op;
  for (const auto &row : spctest::ReadCsv("aiag_msa4_grr.csv")) {
    if (row[0] == "operator") continue;
    const double so = row[0] == "A" ? 1 : row[0] == "C" ? -1 : 0;
    const double sp = std::stoi(row[2]) % 2 == 0 ? 1 : -1;
    op.push_back(row[0]);
    part.push_back(row[2]);
    value.push_back(row[0] == "B" && row[1] == "2" && row[2] == "7"
                        ? "x"
                        : vcl::FloatToStr(static_cast<double>(StrToFloatAny(row[3])) + 0.3 * so * sp));
  }
  return spctest::MakeTable({"Размер;n;n;", "Продукт;n;n;", "Оценител;a;d;A;B;C"}, {value, part, op});
}

// A reading that is not a number makes the replication unequal; with every operator x part cell
// still read, the interaction is estimated by least squares as R's anova(lm(value ~ part *
// operator)) does, and pooled only by its p-value. Against R (relative 1e-9; p-values 1e-6): the
// AIAG study without its last reading (interaction p 0.93: pooled, data/aiag_anova_one_missing.R)
// and with a real interaction and one reading "x" (not pooled, data/aiag_interaction_one_missing.R).
TEST_F(RRTest, AnovaEstimatesTheInteractionWithUnequalReplication) {
  auto rel = [](double a, double b, const char *what) { EXPECT_NEAR(a, b, 1e-9 * std::fabs(b)) << what; };
  {
    SCOPED_TRACE("AIAG less its last reading");
    auto ref = Fixture("aiag_anova_one_missing.txt");
    ASSERT_EQ(ref.count("full_ss"), 1u);
    const StudyRun r = Study(Aiag(1), kColumns, true);
    const TRRStudy &s = r.study;
    ASSERT_TRUE(s.AnovaUsed) << s.Message;
    ASSERT_EQ(s.Tables.size(), 2u);
    const TRRAnovaTable &f = s.Tables[0];
    ASSERT_TRUE(f.Interaction);
    EXPECT_EQ(f.DfI, static_cast<int>(ref["full_df"][2]));
    EXPECT_EQ(f.DfResidual, static_cast<int>(ref["full_df"][3]));
    rel(f.SS[0], ref["full_ss"][0], "SS part");
    rel(f.SS[1], ref["full_ss"][1], "SS operator");
    rel(f.SSI, ref["full_ss"][2], "SS interaction");
    rel(f.SSResidual, ref["full_ss"][3], "SS residual");
    for (int i = 0; i < 2; ++i) rel(f.F[i], ref["full_F"][static_cast<size_t>(i)], "F");
    rel(f.FI, ref["full_F"][2], "F interaction");
    EXPECT_NEAR(f.PI, ref["full_p"][0], 1e-6 * ref["full_p"][0]);
    const TRRAnovaTable &t = s.Tables[1];
    EXPECT_FALSE(t.Interaction);
    EXPECT_EQ(t.DfResidual, static_cast<int>(ref["df"][2]));
    rel(t.MS[0], ref["ms"][0], "MS part");
    rel(t.MS[1], ref["ms"][1], "MS operator");
    rel(t.MSResidual, ref["ms"][2], "MS residual");
    rel(s.SigmaE, ref["sigma_e"][0], "sigma e");
    // Pooled: MSe' is the residual mean square and the interaction's component is 0 (or missing
    // where the rounding of sigma_e^2 makes the difference negative).
    EXPECT_TRUE(IsMissing(s.SigmaInteraction) || std::fabs(s.SigmaInteraction) < 1e-12) << s.SigmaInteraction;
    EXPECT_FALSE(s.InteractionNotEstimated);
    rel(s.SigmaOperator, ref["sigma_operator"][0], "sigma operator");
    rel(s.SigmaO, ref["sigma_o"][0], "sigma o");
    rel(s.SigmaMS, ref["sigma_ms"][0], "sigma ms");
    rel(s.SigmaP, ref["sigma_p"][0], "sigma p");
    rel(s.SigmaTot, ref["sigma_tot"][0], "sigma tot");
    for (int i = 0; i < 4; ++i) rel(s.StudyPercents[i], ref["study_percents"][static_cast<size_t>(i)], "percent");
    EXPECT_FALSE(s.Unsuitable);
    // "X средно по всички данни" is the mean of the 89 readings, not of the 30 cell means.
    rel(s.Mean, ref["mean"][0], "mean of all readings");
    rel(s.SD, ref["sd"][0], "deviation of all readings");
  }
  {
    SCOPED_TRACE("AIAG with an interaction, one reading x");
    auto ref = Fixture("aiag_interaction_one_missing.txt");
    ASSERT_EQ(ref.count("ss"), 1u);
    const StudyRun r = Study(AiagWithInteraction(), kColumns, true);
    const TRRStudy &s = r.study;
    ASSERT_TRUE(s.AnovaUsed) << s.Message;
    EXPECT_EQ(s.TextValues, 1);
    ASSERT_EQ(s.Tables.size(), 1u);
    const TRRAnovaTable &t = s.Tables[0];
    ASSERT_TRUE(t.Interaction);
    EXPECT_EQ(t.Df[0], static_cast<int>(ref["df"][0]));
    EXPECT_EQ(t.Df[1], static_cast<int>(ref["df"][1]));
    EXPECT_EQ(t.DfI, static_cast<int>(ref["df"][2]));
    EXPECT_EQ(t.DfResidual, static_cast<int>(ref["df"][3]));
    rel(t.SS[0], ref["ss"][0], "SS part");
    rel(t.SS[1], ref["ss"][1], "SS operator");
    rel(t.SSI, ref["ss"][2], "SS interaction");
    rel(t.SSResidual, ref["ss"][3], "SS residual");
    rel(t.MSI, ref["ms"][2], "MS interaction");
    rel(t.MSResidual, ref["ms"][3], "MS residual");
    rel(t.F[0], ref["F"][0], "F part");
    rel(t.F[1], ref["F"][1], "F operator");
    rel(t.FI, ref["F"][2], "F interaction");
    EXPECT_NEAR(t.P[1], ref["p"][0], 1e-6 * ref["p"][0]);
    EXPECT_NEAR(t.PI, ref["p"][1], 1e-6 * ref["p"][1]);
    rel(s.SigmaE, ref["sigma_e"][0], "sigma e");
    rel(s.SigmaInteraction, ref["sigma_interaction"][0], "sigma interaction");
    rel(s.SigmaOperator, ref["sigma_operator"][0], "sigma operator");
    rel(s.SigmaO, ref["sigma_o"][0], "sigma o");
    rel(s.SigmaMS, ref["sigma_ms"][0], "sigma ms");
    rel(s.SigmaP, ref["sigma_p"][0], "sigma p");
    rel(s.SigmaTot, ref["sigma_tot"][0], "sigma tot");
    for (int i = 0; i < 4; ++i) rel(s.StudyPercents[i], ref["study_percents"][static_cast<size_t>(i)], "percent");
    // The report has the interaction's row in its table and its component as estimated.
    bool row = false, component = false;
    for (const std::string &line : r.report) {
      row |= line.rfind("       x1*x2", 0) == 0;
      if (line.find("S - Оператор*Продукт") != std::string::npos && line.find("Var") == std::string::npos)
        component = std::fabs(std::stod(line.substr(line.find('=') + 1)) - ref["sigma_interaction"][0]) < 1e-7;
    }
    EXPECT_TRUE(row);
    EXPECT_TRUE(component);
  }

  // 5 parts x 2 operators x 3 trials less the last reading, the operators alike (the same readings
  // part by part): the interaction is estimated, pooled, and the operator's mean square lies below
  // the residual's, so there is no reproducibility at all.
  std::vector<std::string> value, part, op;
  for (int p = 1; p <= 5; ++p)
    for (int o = 0; o < 2; ++o)
      for (int t = 0; t < 3; ++t) {
        if (p == 5 && o == 1 && t == 2) continue;
        value.push_back(vcl::FloatToStr(p + 0.05 * std::sin(7.0 * (t + 3 * p))));
        part.push_back(std::to_string(p));
        op.push_back(o ? "B" : "A");
      }
  const TTextTable small = spctest::MakeTable({"Размер;n;n;", "Продукт;n;n;", "Оценител;a;d;A;B"}, {value, part, op});
  const StudyRun q = Study(small, kColumns, true, {1, 1});
  ASSERT_TRUE(q.study.AnovaUsed) << q.study.Message;
  ASSERT_FALSE(q.study.Tables.empty());
  ASSERT_TRUE(q.study.Tables[0].Interaction);
  ASSERT_EQ(q.study.Tables.size(), 2u);
  ASSERT_LT(q.study.Tables[1].MS[1], q.study.Tables[1].MSResidual);
  EXPECT_EQ(q.study.SigmaO, 0.0);
  EXPECT_EQ(q.study.StudyPercents[2], 0.0);
  EXPECT_NEAR(q.study.SigmaMS, q.study.SigmaE, 1e-15);
}

// An operator who measured no reading of a part leaves a cell of the analysis empty: the
// interaction cannot be estimated, and the study says which cell is missing instead of a report.
TEST_F(RRTest, AnovaRefusesAnEmptyOperatorPartCell) {
  std::vector<std::string> value, part, op;
  for (const auto &row : spctest::ReadCsv("aiag_msa4_grr.csv")) {
    if (row[0] == "operator" || (row[0] == "C" && row[2] == "4")) continue;
    op.push_back(row[0]);
    part.push_back(row[2]);
    value.push_back(row[3]);
  }
  const StudyRun r = Study(spctest::MakeTable({"Размер;n;n;", "Продукт;n;n;", "Оценител;a;d;A;B;C"}, {value, part, op}),
                           kColumns, true);
  EXPECT_TRUE(r.study.NotEnoughData);
  EXPECT_EQ(r.study.Message, std::string(RRNoCellText) + "оператор C и продукт 4");
  ASSERT_EQ(r.report.size(), 1u);
  EXPECT_EQ(r.report[0], r.study.Message);
}

// Readings about 10^4 (10000 + 1000 x the AIAG study) give sums of squares wider than the
// table's columns; each row, split at blanks, still reads back as its label and R's numbers
// (data/aiag_anova_scaled.R: anova(lm()) of the full and of the pooled model, in that order).
TEST_F(RRTest, ReportTableOfLargeReadingsReadsBackFieldByField) {
  std::vector<std::vector<std::string>> rows;
  const StudyRun r = ScaledAiagStudy(10000, 1000, rows);
  ASSERT_EQ(r.study.Tables.size(), 2u);
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("aiag_anova_scaled.txt")));
  size_t next = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string model, label;
    double df = 0;
    words >> model >> label >> df;
    std::vector<double> want;
    for (double x; words >> x;) want.push_back(x);
    SCOPED_TRACE(model + " " + label);
    ASSERT_LT(next, rows.size());
    const std::vector<std::string> &got = rows[next++];
    // label, sum of squares, df, then the mean square, F and p where R gives them
    ASSERT_EQ(got.size(), want.size() + 2) << line;
    EXPECT_EQ(got[0], label);
    EXPECT_NEAR(StrToFloatAny(got[1]), want[0], 2e-5 + 1e-9 * want[0]);
    EXPECT_EQ(got[2], vcl::IntToStr(static_cast<int>(df)));
    for (size_t i = 1; i < want.size(); ++i)
      EXPECT_NEAR(StrToFloatAny(got[i + 2]), want[i], 2e-5 + 1e-9 * std::fabs(want[i])) << i;
  }
  EXPECT_EQ(next, rows.size());
}

// The AIAG study read in metres and in kilometres (readings x 1e-4 and x 1e-6): every figure of both
// tables, the overall figures and each variance component with its share read back as R's to
// four significant digits, none of them a row of zeros; the interaction's component, pooled into
// the residual, is exactly 0 (data/aiag_anova_small_units.R: anova(lm()) of the full and the
// pooled model, the components from the pooled mean squares).
TEST_F(RRTest, ReportOfSmallReadingsReadsBackFieldByField) {
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("aiag_anova_small_units.txt")));
  std::map<std::string, std::vector<std::vector<std::string>>> blocks;  // scale -> its lines' words
  std::string current;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.empty() || w[0] == "end") continue;
    if (w[0] == "scale") current = w[1];
    else blocks[current].push_back(w);
  }
  ASSERT_EQ(blocks.size(), 2u);
  const auto figure = [](const std::string &field, double want, const std::string &what) {
    const double got = StrToFloatAny(field);
    EXPECT_NEAR(got, want, 5.01e-4 * std::fabs(want)) << what << ": " << field;
  };
  for (const auto &[scale, lines] : blocks) {
    SCOPED_TRACE("scale " + scale);
    const double k = StrToFloatAny(scale);
    std::vector<std::vector<std::string>> rows;  // the table rows of both tables, in order
    const StudyRun r = ScaledAiagStudy(0, k, rows);
    ASSERT_EQ(r.study.Tables.size(), 2u);
    const auto after = [&](const std::string &head) {
      for (const std::string &line : r.report)
        if (line.rfind(head, 0) == 0) {
          std::istringstream words(line.substr(head.size()));
          std::vector<std::string> w;
          for (std::string x; words >> x;) w.push_back(x);
          return w;
        }
      ADD_FAILURE() << "no line " << head;
      return std::vector<std::string>();
    };
    const std::map<std::string, std::pair<const char *, const char *>> components = {
        {"ms", {"S - измервателна система       = ", "Var - измервателна система     = "}},
        {"e", {"   S - повторяемост            = ", "   Var - повторяемост          = "}},
        {"o", {"   S - възпроизводимост        = ", "   Var - възпроизводимост      = "}},
        {"O", {"     S - Оператор              = ", "     Var - Оператор            = "}},
        {"OP", {"     S - Оператор*Продукт      = ", "     Var - Оператор*Продукт    = "}},
        {"p", {"S - продукт                    = ", "Var - продукт                  = "}},
        {"tot", {"S - общо стандартно отклонение = ", "Var - обща дисперсия           = "}}};
    size_t next = 0;
    for (const auto &w : lines) {
      if (w[0] == "full" || w[0] == "pooled") {
        SCOPED_TRACE(w[0] + " " + w[1]);
        ASSERT_LT(next, rows.size());
        const std::vector<std::string> &got = rows[next++];
        // label, sum of squares, df, then the mean square, F and p where R gives them
        ASSERT_EQ(got.size(), w.size() - 1);
        EXPECT_EQ(got[0], w[1]);
        figure(got[1], StrToFloatAny(w[3]), "SS");
        EXPECT_EQ(got[2], w[2]);
        for (size_t i = 4; i < w.size(); ++i) figure(got[i - 1], StrToFloatAny(w[i]), "field " + std::to_string(i - 1));
      } else if (w[0] == "mean") {
        figure(after("X средно по всички данни  = ").at(0), StrToFloatAny(w[1]), "mean");
      } else if (w[0] == "sd") {
        figure(after("Стд.Откл на всички данни  = ").at(0), StrToFloatAny(w[1]), "SD");
      } else if (w[0] == "var") {
        figure(after("Дисперсия на всички данни = ").at(0), StrToFloatAny(w[1]), "SD^2");
      } else if (w[0] == "component") {
        SCOPED_TRACE(w[1]);
        const auto &[sLine, varLine] = components.at(w[1]);
        const std::vector<std::string> sd = after(sLine), var = after(varLine);
        ASSERT_EQ(sd.size(), 2u);
        ASSERT_EQ(var.size(), 2u);
        double want[4];
        for (size_t i = 0; i < 4; ++i) want[i] = static_cast<double>(StrToFloatAny(w[i + 2]));
        if (want[0] == 0) {
          EXPECT_EQ(StrToFloatAny(sd[0]), 0.0) << sd[0];
          EXPECT_EQ(StrToFloatAny(var[0]), 0.0) << var[0];
          continue;
        }
        figure(sd[0], want[0], "S");
        const auto percent = [](const std::string &f) { return StrToFloatAny(f.substr(0, f.find('%'))); };
        EXPECT_NEAR(percent(sd[1]), want[1], 0.005) << "percent of the study variation";
        figure(var[0], want[2], "Var");
        EXPECT_NEAR(percent(var[1]), want[3], 0.005) << "percent contribution";
      }
    }
    EXPECT_EQ(next, rows.size());
  }
}

// Precision to tolerance: 6 and 5.15 sigma_ms over USL - LSL; without limits the report asks
// for them.
TEST_F(RRTest, PrecisionToTolerance) {
  const StudyRun r = Study(Aiag(), kColumns, false, {1, 1, 1}, "-2", "2");
  EXPECT_NEAR(r.study.PT6, 6 * 0.305750 / 4, 1e-6);
  EXPECT_NEAR(r.study.PT515, 5.15 * 0.305750 / 4, 1e-6);
  const StudyRun none = Study(Aiag(), kColumns, false);
  EXPECT_TRUE(IsMissing(none.study.PT6));
  EXPECT_NE(std::find(none.report.begin(), none.report.end(),
                      "Зада изчислите отношението Р/Т, въведете спецификационни граници в полето \"Настройки\""),
            none.report.end());
}

// A cell with one measurement refuses the study with one message.
TEST_F(RRTest, CellsNeedTwoTrials) {
  const TTextTable t = spctest::MakeTable({"y;n;n;", "p;n;n;", "o;a;d;A;B"},
                                          {{"1", "2", "3", "4", "5", "6", "7"},
                                           {"1", "1", "2", "2", "1", "1", "2"},
                                           {"A", "A", "A", "A", "B", "B", "B"}});
  const StudyRun r = Study(t, kColumns, false, {1, 1});
  EXPECT_EQ(r.codes.Message, RRTrialsText);
  EXPECT_TRUE(r.study.NotEnoughData);
  EXPECT_EQ(r.report, std::vector<std::string>{RRTrialsText});
}

// Parts are coded by value: "1" and "01" are one part; an operator level without rows is not
// studied; one part gives no part variation (printed n\a).
TEST_F(RRTest, PartsByValueAndOperatorsWithoutRows) {
  const TTextTable t = spctest::MakeTable({"y;n;n;", "p;n;n;", "o;a;d;A;B;C"},
                                          {{"1", "1.2", "3", "3.4", "1.1", "1.3", "3.3", "3.1"},
                                           {"1", "01", "2", "2", "1", "1.0", "2", "02"},
                                           {"A", "A", "A", "A", "B", "B", "B", "B"}});
  const StudyRun r = Study(t, kColumns, false, {1, 1, 1});
  EXPECT_EQ(r.codes.PartCount, 2);
  EXPECT_EQ(r.codes.SubgroupSize, 2);
  EXPECT_TRUE(IsMissing(r.codes.OperatorMeans[6]));
  EXPECT_EQ(r.study.G, 2);
  EXPECT_EQ(r.study.Operators, "A; B; ");
  const TTextTable one = spctest::MakeTable({"y;n;n;", "p;n;n;", "o;a;d;A;B"},
                                            {{"1", "1.2", "1.1", "1.4"}, {"1", "1", "1", "1"}, {"A", "A", "B", "B"}});
  const StudyRun single = Study(one, kColumns, false, {1, 1});
  ASSERT_FALSE(single.study.NotEnoughData);
  EXPECT_TRUE(IsMissing(single.study.SigmaP));
  EXPECT_TRUE(single.study.Unsuitable);
  bool found = false;
  for (const auto &line : single.report)
    if (line.rfind("S - продукт", 0) == 0) {
      found = true;
      EXPECT_NE(line.find("n\\a"), std::string::npos) << line;
    }
  EXPECT_TRUE(found);
}

// One operator among the checked levels holds every reading: the operator's row of the table has
// no degrees of freedom, and so no sum of squares (the rounding of the sums used to show as
// "2.0132E-032"), and the interaction, without degrees of freedom either, is no row of the table.
TEST_F(RRTest, AnovaRowsWithoutDegreesOfFreedomAreZero) {
  std::vector<std::string> value, part, op;
  for (const auto &row : spctest::ReadCsv("aiag_msa4_grr.csv")) {
    if (row[0] != "A") continue;
    op.push_back(row[0]);
    part.push_back(row[2]);
    value.push_back(vcl::FloatToStr(1000 + 0.1 * std::stod(row[3]) + 1e-3 * std::stod(row[1])));
  }
  const StudyRun r = Study(spctest::MakeTable({"Размер;n;n;", "Продукт;n;n;", "Оценител;a;d;A;B"}, {value, part, op}),
                           kColumns, true, {1, 1});
  ASSERT_TRUE(r.study.AnovaUsed) << r.study.Message;
  ASSERT_EQ(r.study.Tables.size(), 1u);
  const TRRAnovaTable &t = r.study.Tables[0];
  EXPECT_EQ(t.Df[1], 0);
  EXPECT_EQ(t.SS[1], 0.0);
  EXPECT_FALSE(t.Interaction);
  bool operatorRow = false;
  for (const std::string &line : r.report) {
    EXPECT_NE(line.rfind("       x1*x2", 0), 0u) << line;
    if (line.rfind("          x2", 0) != 0 || line.find("Оценител") != std::string::npos) continue;  // the source row
    operatorRow = true;
    std::istringstream words(line.substr(12));
    std::string ss;
    words >> ss;
    EXPECT_EQ(ss, "0.00000") << line;
  }
  EXPECT_TRUE(operatorRow);
}

// Golden report of the average-and-range study of the AIAG data (the figures are the ones the
// tests above hold against their sources); Cyrillic labels line up by characters.
TEST_F(RRTest, ReportGoldenAverageAndRange) {
  const StudyRun r = Study(Aiag(), kColumns, false, {1, 1, 1}, "-2", "2");
  std::string text;
  for (const auto &line : r.report) text += line + "\n";
  EXPECT_EQ(text, oxtest::ReadFile(oxtest::DataPath("rr_report_xbar.txt")));
}

TEST_F(RRTest, ReportGoldenAnova) {
  const StudyRun r = Study(Aiag(), kColumns, true, {1, 1, 1}, "-2", "2");
  std::string text;
  for (const auto &line : r.report) text += line + "\n";
  EXPECT_EQ(text, oxtest::ReadFile(oxtest::DataPath("rr_report_anova.txt")));
}

// A measurement that is not a number is left out of the study, and the report counts it with the
// cells below the column's first empty cell (which the window learns from the launcher).
TEST_F(RRTest, ReportCountsTheCellsItLeftOut) {
  TTextTable t = Aiag();
  t.Rows[6][0] = "abc";  // the sixth measurement
  StudyRun r = Study(t, kColumns, false);
  ASSERT_FALSE(r.study.NotEnoughData) << r.study.Message;
  EXPECT_EQ(r.study.TextValues, 1);
  EXPECT_EQ(r.report.back(), "*** Пропуснати клетки от колона \"Размер\": 1, които не са числа.");
  r.study.BelowBlank = 4;
  TRRSettings st;
  st.Anova = false;
  EXPECT_EQ(RRReport(r.study, st).back(),
            "*** Пропуснати клетки от колона \"Размер\": 4 под първата празна клетка (анализът чете данните до нея); 1, "
            "които не са числа.");
}

// Without an operator column: measurement-system heading, average-and-range method, no
// reproducibility lines.
TEST_F(RRTest, StudyWithoutOperators) {
  const StudyRun r = Study(Aiag(), TRRColumns{0, 1, -1}, false, {});
  ASSERT_FALSE(r.study.NotEnoughData);
  EXPECT_EQ(r.study.G, 0);
  EXPECT_EQ(r.report[0], "Определяне възможностите на измервателната система");
  EXPECT_EQ(r.report[3], "Метод: XBar-R");
  for (const auto &line : r.report) EXPECT_EQ(line.find("възпроизводимост"), std::string::npos) << line;
}

} // namespace

namespace {

// One operator and one part: no reproducibility, no part variation (d2* of one part does not
// exist): the total lines give way to the warning block, and ANOVA chosen adds the advice.
TEST_F(RRTest, MeasurementSystemDominates) {
  const TTextTable t = spctest::MakeTable({"y;n;n;", "p;n;n;", "o;a;d;A"},
                                          {{"1", "1.2", "1.1", "1.4"}, {"3", "3", "3", "3"}, {"A", "A", "A", "A"}});
  TRRColumns cols{0, 1, 2};
  TRRCodes codes = RRPreCalculations(t, cols);
  TLevelSelection levels{2, {1}};
  const TRRData data = RRExtractData(t, cols, codes, levels, 3);  // grouped by operator number
  TRRSettings st;
  st.GroupSize = 2;
  st.Anova = true;
  const TRRStudy s = RRConchdiag(codes, data, st, t, cols, levels);
  ASSERT_FALSE(s.NotEnoughData);
  EXPECT_EQ(s.G, 1);
  EXPECT_TRUE(s.Dominance);
  EXPECT_EQ(s.SigmaP, 0);
  const auto report = RRReport(s, st);
  EXPECT_EQ(report[0], "Определяне възможностите на измервателната система");
  const std::vector<std::string> tail(report.end() - 10, report.end());
  const std::vector<std::string> golden = {
      " ",
      "-------- Внимание! ----------",
      "Грешката в измервателната система е преобладаваща. Поради това",
      "общата дисперсия и дисперсията на грешката в продукта не могат да се оценят точно.",
      "Процентите показват съотношението на компонентите към дисперсията на всички данни,",
      "която в случая не отразява сумата от дисперсиите на всички компоненти",
      "",
      "За дадената задача, R&R с ANOVA не е подходящ.",
      "Опитайте с метода Xbar-R в раздела Настройки ",
  };
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()), golden);
  for (const auto &line : report) EXPECT_EQ(line.find("S - общо"), std::string::npos);
}

TEST_F(RRTest, NoRowsAndTooFewGroups) {
  const TTextTable empty = spctest::MakeTable({"y;n;n;", "p;n;n;"}, {{}, {}});
  const TRRColumns cols{0, 1, -1};
  const TRRCodes codes = RRPreCalculations(empty, cols);
  TRRSettings st;
  const TRRStudy s = RRConchdiag(codes, RRExtractData(empty, cols, codes, {}, 1), st, empty, cols, {});
  EXPECT_EQ(RRReport(s, st), std::vector<std::string>{"Недостатъчно данни"});
}

} // namespace

namespace {

// Operators numbered by first appearance (B before A here), cells follow them; a cell naming no
// level is dropped from every diagram; unchecked levels are left out; keys by chart kind.
TEST_F(RRTest, ExtractionByLevelsAndKeys) {
  const TTextTable t = spctest::MakeTable({"y;n;n;", "p;n;n;", "o;a;n;A;B"},
                                          {{"5", "6", "1", "2", "7", "8", "3", "4", "9"},
                                           {"2", "2", "1", "1", "1", "1", "2", "2", "1"},
                                           {"2", "2", "2", "2", "1", "1", "1", "1", "7"}});
  const TRRColumns cols{0, 1, 2};
  const TRRCodes c = RRPreCalculations(t, cols);
  ASSERT_TRUE(c.Message.empty()) << c.Message;
  EXPECT_EQ(c.OperatorNumber[0], 1);  // "2" = B met first
  EXPECT_EQ(c.OperatorNumber[4], 2);
  EXPECT_EQ(c.CellNumber[4], 2 * 1 + 2);  // operator 2, part 2 ("1" met second)
  EXPECT_NEAR(c.OperatorMeans[5], (5.5 + 1.5) / 2, 1e-12);  // B's cell means
  const TRRData cells = RRExtractData(t, cols, c, {2, {1, 1}}, 2);
  ASSERT_EQ(cells.Rows.size(), 8u);  // the row coded 7 names no level
  EXPECT_EQ(cells.CheckedLevelCount, 2);
  EXPECT_EQ(cells.Rows[0].Value, 5);  // cell 1 first, row order kept within the cell
  EXPECT_EQ(cells.Rows[1].Value, 6);
  EXPECT_EQ(cells.Rows[7].OperatorText, "A");
  const TRRData onlyA = RRExtractData(t, cols, c, {2, {1, 0}}, 1);
  ASSERT_EQ(onlyA.Rows.size(), 4u);
  EXPECT_EQ(onlyA.Rows[0].Key, 1);  // the part number as written
  EXPECT_EQ(onlyA.Rows[0].Value, 7);
  EXPECT_EQ(onlyA.CheckedLevelCount, 1);
}

} // namespace
