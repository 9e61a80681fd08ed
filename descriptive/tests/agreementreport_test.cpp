// Attribute agreement without the window: kappa per category of Fleiss' published example (1971;
// tests/data/fleiss1971_diagnoses.csv, the ratings of R's irr::diagnoses), the sections that a
// study's layout switches on and off, the matching rules, and the settings checks.

#include "SysUtils.h"
#include "agreementreport.h"
#include "oxtest.h"
#include "strdfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::vector<std::string>> ReadDiagnoses() {
  std::ifstream in(oxtest::DataPath("fleiss1971_diagnoses.csv"));
  std::vector<std::vector<std::string>> raters(6);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string cell;
    for (int r = 0; r < 6 && std::getline(s, cell, ','); ++r) {
      cell.erase(std::remove(cell.begin(), cell.end(), '"'), cell.end());
      raters[static_cast<size_t>(r)].push_back(cell);
    }
  }
  return raters;
}

std::vector<std::string>::const_iterator Find(const std::vector<std::string> &lines, const std::string &text) {
  return std::find(lines.begin(), lines.end(), text);
}

bool Has(const std::vector<std::string> &lines, const std::string &text) { return Find(lines, text) != lines.end(); }

TAgreementData Study(const std::vector<std::vector<std::string>> &ratings, const std::vector<std::string> &standard = {}) {
  TAgreementData d;
  for (size_t a = 0; a < ratings.size(); ++a) d.AppraiserNames.push_back("О" + std::to_string(a + 1));
  d.Ratings = ratings;
  if (!standard.empty()) {
    d.HasStandard = true;
    d.StandardName = "Еталон";
    d.Standard = standard;
  }
  return d;
}

class Agreement : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

} // namespace

TEST_F(Agreement, FleissPublishedExampleBetweenAppraisers) {
  // Six rating slots of 30 subjects in one trial: the kappa between the appraisers is Fleiss'.
  TAgreementData d = Study(ReadDiagnoses());
  ASSERT_EQ(d.Ratings[0].size(), 30u);
  const std::vector<std::string> rep = AgreementReport(d, 30, 1, 0.05);
  const auto section = Find(rep, " Капа статистика на Флейс между оценителите");
  ASSERT_NE(section, rep.end());
  // Published category kappas 0.245, 0.245, 0.520, 0.471, 0.566 and kappa 0.430 (Fleiss 1971);
  // their digits here recomputed independently (core/tests/data/README.md): z_j 5.1920, 5.1920,
  // 11.0309, 9.9941, 12.0092, SE sqrt(2/(30 * 6 * 5)).
  const char *categories[] = {"1. Depression", "2. Personality Disorder", "3. Schizophrenia", "4. Neurosis", "5. Other"};
  const double kappas[] = {0.244755, 0.244755, 0.520000, 0.471127, 0.566118};
  const double z[] = {5.1920, 5.1920, 11.0309, 9.9941, 12.0092};
  for (int k = 0; k < 5; ++k) {
    const std::string &line = section[3 + k];
    const size_t at = line.find(categories[k]);
    ASSERT_NE(at, std::string::npos) << line;
    double kappa = 0, se = 0, zk = 0, p = 0;
    std::istringstream ns(line.substr(at + std::string(categories[k]).size()));
    ns >> kappa >> se >> zk >> p;
    EXPECT_NEAR(kappa, kappas[k], 5e-7) << categories[k];
    EXPECT_NEAR(se, std::sqrt(2.0 / 900), 1e-8);
    EXPECT_NEAR(zk, z[k], 5e-5) << categories[k];
    EXPECT_LT(p, 1e-6);
  }
  EXPECT_EQ(section[8], vcl::Format("%15s%15s%15.8f", "", "Общо", 0.4302445201));
  // One trial: neither the agreement of each appraiser with itself nor its kappa; no standard.
  EXPECT_FALSE(Has(rep, " Анализ за съгласуваност"));
  EXPECT_FALSE(Has(rep, " Капа статистика на Флейс - всеки оценител със себе си"));
  for (const std::string &l : rep) EXPECT_EQ(l.find("спрямо"), std::string::npos) << l;
}

TEST_F(Agreement, SectionsAndMatching) {
  // Two appraisers, two trials of three subjects, against a standard. O1 is consistent, O2
  // changes its mind on subject 3; both agree with each other on subjects 1 and 2.
  const TAgreementData d = Study({{"Г", "Б", "Г", "Г", "Б", "Г"}, {"Г", "Б", "Б", "Г", "Б", "Г"}}, {"Г", "Б", "Б"});
  const std::vector<std::string> rep = AgreementReport(d, 6, 2, 0.05);
  const std::string dashes(60, '-');
  // Within each appraiser: O1 3 of 3, O2 2 of 3.
  auto within = Find(rep, " Анализ за съгласуваност");
  ASSERT_NE(within, rep.end());
  EXPECT_EQ(within[1], dashes);
  EXPECT_EQ(within[2], vcl::Format("%15s%15s%15s%15s", "Оценител", "Обекти", "Съвпадения", "Процент"));
  EXPECT_EQ(within[3], vcl::Format("%15s%15d%15d%15.8f", "О1", 3, 3, 100.0));
  EXPECT_EQ(within[4], vcl::Format("%15s%15d%15d%15.8f", "О2", 3, 2, 100.0 * 2 / 3));
  // Against the standard: O1 rates subject 3 "Г" where the standard says "Б".
  auto vsStandard = Find(rep, " Анализ за съгласуваност - Оценител спрямо Еталон");
  ASSERT_NE(vsStandard, rep.end());
  EXPECT_EQ(vsStandard[3], vcl::Format("%15s%15d%15d%15.8f", "О1", 3, 2, 100.0 * 2 / 3));
  EXPECT_EQ(vsStandard[4], vcl::Format("%15s%15d%15d%15.8f", "О2", 3, 2, 100.0 * 2 / 3));
  // Between the appraisers: subjects 1 and 2; all against the standard: subjects 1 and 2.
  auto between = Find(rep, " Анализ за съгласуваност между оценителите");
  ASSERT_NE(between, rep.end());
  EXPECT_EQ(between[3], vcl::Format("%15s%15d%15d%15.8f", "", 3, 2, 100.0 * 2 / 3));
  auto all = Find(rep, " Анализ за съгласуваност спрямо Еталон");
  ASSERT_NE(all, rep.end());
  EXPECT_EQ(all[3], vcl::Format("%15s%15d%15d%15.8f", "", 3, 2, 100.0 * 2 / 3));
  // Categories in ascending character order whatever their order in the data.
  auto selfKappa = Find(rep, " Капа статистика на Флейс - всеки оценител със себе си");
  ASSERT_NE(selfKappa, rep.end());
  EXPECT_NE(selfKappa[3].find("Б"), std::string::npos) << selfKappa[3];
  EXPECT_NE(selfKappa[4].find("Г"), std::string::npos) << selfKappa[4];
  EXPECT_TRUE(Has(rep, " Капа статистика на Флейс - Оценител спрямо Еталон"));
  EXPECT_TRUE(Has(rep, " Капа статистика на Флейс - Всички оценители спрямо Еталон"));

  // One appraiser: every subject counts as matched between the appraisers.
  const std::vector<std::string> one = AgreementReport(Study({{"a", "b", "b", "a"}}), 4, 2, 0.05);
  auto single = Find(one, " Анализ за съгласуваност между оценителите");
  ASSERT_NE(single, one.end());
  EXPECT_EQ(single[3], vcl::Format("%15s%15d%15d%15.8f", "", 2, 2, 100.0));

  // A standard rating that no appraiser used counts in no category: no line names it.
  const std::vector<std::string> unused = AgreementReport(Study({{"a", "b"}, {"a", "b"}}, {"a", "z"}), 2, 1, 0.05);
  for (const std::string &l : unused) EXPECT_EQ(l.find(vcl::Format("%15s", "z")), std::string::npos) << l;
}

TEST(AgreementSettings, TrialsAreDivisorsAndAlphaInside) {
  EXPECT_EQ(TrialChoices(20), (std::vector<int>{1, 2, 4, 5, 10, 20}));
  double alpha = 0.05;
  int trials = 2;
  EXPECT_EQ(ReadAgreementSettings("0.1", "4", 20, alpha, trials), "");
  EXPECT_DOUBLE_EQ(alpha, 0.1);
  EXPECT_EQ(trials, 4);
  const char *divisor = "Броят оценки за всеки оценител трябва да е делител на броя на редовете (20)";
  struct Case {
    const char *alpha, *trials, *message;
  };
  for (const Case &c : {Case{"1", "2", "Некоректна стойност за алфа!"}, Case{"0", "2", "Некоректна стойност за алфа!"},
                        Case{"x", "2", "Некоректна стойност за алфа!"}, Case{"0.05", "3", divisor},
                        Case{"0.05", "2.5", divisor}, Case{"0.05", "", divisor}, Case{"0.05", "0", divisor}}) {
    EXPECT_EQ(ReadAgreementSettings(c.alpha, c.trials, 20, alpha, trials), c.message) << c.alpha << " " << c.trials;
    EXPECT_DOUBLE_EQ(alpha, 0.1);
    EXPECT_EQ(trials, 4);
  }
}

TEST(AgreementReportText, GoldenWithDecimalComma) {
  vcl::SetDecimalSeparator(',');
  TAgreementData d = Study({{"Г", "Б", "Г", "Г", "Б", "Г"}, {"Г", "Б", "Б", "Г", "Б", "Г"}}, {"Г", "Б", "Б"});
  d.AppraiserNames = {"Иван", "Петър"};
  EXPECT_EQ(AgreementReport(d, 6, 2, 0.05), ReadFixtureLines("agreement_report_golden.txt"));
}
