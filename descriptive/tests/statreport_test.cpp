// The reports of the one- and two-sample tasks of the basic statistics window, line by line.
// Every number in an expected line is a value of data/stat_oracle.txt or stat_pairs_oracle.txt,
// which R 4.2.2 computed with t.test, var.test, cor.test, qnorm, qt, qchisq and qf
// (data/make_stat_oracle.R and make_stat_pairs_oracle.R, run once); {name} in a line stands for
// that value written with "%4.4f".

#include "statreport.h"

#include "SysUtils.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace statreport_test {

namespace {

// The fixture of make_stat_oracle.R.
const TDataVector kX = {10.2, 9.8, 11.5, 10.9, 9.4, 10.1, 12.0, 10.6, 9.9, 11.2, 10.4, 10.8};
const TDataVector kY = {9.1, 10.3, 8.7, 9.9, 9.5, 10.8, 8.9, 9.6, 10.1, 9.2, 9.8, 9.0, 10.4, 9.3, 9.7};
const TDataVector kZ = {20.1, 19.6, 23.2, 21.5, 18.7, 20.4, 24.1, 21.0, 19.5, 22.6, 20.9, 21.4};

const std::map<std::string, double> &Oracle() {
  static const std::map<std::string, double> values = [] {
    std::map<std::string, double> m;
    for (const char *file : {"stat_oracle.txt", "stat_pairs_oracle.txt"}) {
      std::ifstream in(oxtest::DataPath(file));
      std::string name;
      double v;
      while (in >> name >> v) m[name] = v;
    }
    return m;
  }();
  return values;
}

std::string Expand(const std::string &line) {
  static const std::regex key("\\{([A-Za-z0-9]+)\\}");
  std::string out;
  std::sregex_iterator it(line.begin(), line.end(), key), end;
  size_t last = 0;
  for (; it != end; ++it) {
    out += line.substr(last, it->position() - last);
    const auto found = Oracle().find((*it)[1].str());
    EXPECT_NE(found, Oracle().end()) << (*it)[1].str();
    out += found == Oracle().end() ? "?" : vcl::Format("%4.4f", found->second);
    last = it->position() + it->length();
  }
  return out + line.substr(last);
}

TBasicStat Stat(const TDataVector &v, const std::string &name) {
  TBasicStat s;
  ComputeBasicStat(v, s);
  s.Name = name;
  s.Data = v;
  return s;
}

const std::string L(78, '-');
const std::string S(66, '-');

struct TaskCase {
  int task;
  std::vector<std::string> lines;  // with {oracle} placeholders
};

class StatReport : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

void ExpectReport(const std::vector<std::string> &got, const std::vector<std::string> &expected, int task) {
  std::vector<std::string> want;
  for (const auto &l : expected) want.push_back(Expand(l));
  EXPECT_EQ(got, want) << "task " << task;
}

const std::vector<std::string> kOpening1 = {L, "Степени на свобода:   11", "Средно: {mean1}"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<std::string> One(const std::string &heading, const std::vector<std::string> &rest) {
  return Join(Join({heading}, kOpening1), rest);
}

TEST_F(StatReport, OneSampleTasksAgainstR) {
  const TBasicStat x = Stat(kX, "Машина1");
  const std::string sLine = "Стандартно отклонение s : {sd1}";
  const std::string done = "Получените резултати са верни с 95.000% вероятност.";
  const std::vector<TaskCase> cases = {
      {1, One("95.000%, Двустранен доверителен интервал за математическото очакване при дисперсия = 0.6",
              {sLine, L, "{o1L} <= m <= {o1U}", L, "Zt(0.025) = {z975}"})},
      {2, One("95.000%, Долна доверителна граница за математическото очакване при дисперсия = 0.6",
              {sLine, L, "{o2L} <= m", L, "Zt(0.05) = {z95}"})},
      {3, One("95.000%, Горна доверителна граница за математическото очакване при дисперсия = 0.6",
              {sLine, L, "m <= {o3U}", L, "Zt(0.05) = {z95}"})},
      {4, One("95.000%, Двустранен доверителен интервал за математическото очакване при неизвестна дисперсия",
              {sLine, L, "{o4L} <= m <= {o4U}", L, "tt(0.025, 11) = {t975}"})},
      {5, One("95.000%, Долна доверителна граница за математическото очакване при неизвестна дисперсия",
              {sLine, L, "{o5L} <= m", L, "tt(0.050, 11) = {t95}"})},
      {6, One("95.000%, Горна доверителна граница за математическото очакване при неизвестна дисперсия",
              {sLine, L, "m <= {o6U}", L, "tt(0.050, 11) = {t95}"})},
      {7, One("95.000%, Двустранен доверителен интервал за дисперсията и СКО",
              {"Стандартно отклонение (СКО) s : {sd1}", "Дисперсия V = s*s: 0.5697", L,
               "Дисперсия: {o7L} <= 0.5697 <= {o7U}", "СКО      : 0.5347 <= {sd1} <= 1.2815", L,
               "chi2t(0.025, 11) = {chiU975}", "chi2t(0.975, 11) = {chiU025}"})},
      {8, One("95.000%, Долна доверителна граница за дисперсията и СКО",
              {"Стандартно отклонение (СКО) s : {sd1}", "Дисперсия V = s*s : 0.5697", L, "Дисперсия: {o8L} <= 0.5697",
               "СКО      : 0.5644 <= {sd1}", L, "chi2t(0.050, 11) = {chiU95}"})},
      {9, One("95.000%, Горна доверителна граница за дисперсията и СКО",
              {"Стандартно отклонение (СКО) s : {sd1}", "Дисперсия V = s*s : 0.5697", L, "Дисперсия: 0.5697 <= {o9U}",
               "СКО      : {sd1} <= 1.1704", L, "chi2t(0.950, 11) = {chiU05}"})},
      {10, One("Проверка на хипотези за математическото очакване при дисперсия = 0.6 (двустранна проверка)",
               {sLine, L, "Двустранна проверка", "H0:m = 10 - се отхвърля", "H1:m <> 10 - се приема", L, "Z = {o10Z}",
                "Zt(0.025) = {z975}", L, done})},
      {11, One("Проверка на хипотези за математическото очакване при дисперсия = 0.6 (едностранна проверка)",
               {sLine, L, "Едностранна проверка", "H0:m = 10 - се приема", "H1:m < 10 - се отхвърля", L,
                "Едностранна проверка", "H0:m = 10 - се отхвърля", "H1:m > 10 - се приема", L, "Z = {o10Z}",
                "Zt(0.050) = {z95}", L, done})},
      {12, One("Проверка на хипотези за математическото очакване при неизвестна дисперсия (двустранна проверка)",
               {L, "Двустранна проверка", "H0:m = 10 - се отхвърля", "H1:m <> 10 - се приема", L, "t = {o12t}",
                "tt(0.025,11) = {t975}", L, done})},
      {13, One("Проверка на хипотези за математическото очакване при неизвестна дисперсия (едностранна проверка)",
               {L, "Едностранна проверка", "H0:m = 10 - се приема", "H1:m < 10 - се отхвърля", L,
                "Едностранна проверка", "H0:m = 10 - се отхвърля", "H1:m > 10 - се приема", L, "t = {o12t}",
                "tt(0.050,11) = {t95}", L, done})},
      {14, One("Проверка на хипотези за дисперсията (двустранна проверка)",
               {"s^2: 0.5697", L, "Двустранна проверка", "H0:V = 0.5 - се приема", "H1:V <> 0.5 - се отхвърля", L,
                "Chi2 = {o14X}", "Chi2t(0.025,11) = {chiU975}", "Chi2t(0.975,11) = {chiU025}", L, done})},
      {15, One("Проверка на хипотези за дисперсията (едностранна проверка)",
               {"s^2: 0.5697", L, "Едностранна проверка", "H0:V = 0.5 - се приема", "H1:V < 0.5 - се отхвърля", L,
                "Едностранна проверка", "H0:V = 0.5 - се приема", "H1:V > 0.5 - се отхвърля", L, "Chi2 = {o14X}",
                "Chi2t(0.050,11) = {chiU95}", "Chi2t(0.950,11) = {chiU05}", L, done})},
  };
  for (const TaskCase &c : cases) {
    TOneSampleFields f{"0.05", c.task >= 14 ? "0.5" : "10", "0.6"};
    // Task 2 and 3 quote the alpha field's own text.
    if (c.task == 2 || c.task == 3) f.Alpha = "0.05";
    ExpectReport(OneSampleReport(x, c.task, f), c.lines, c.task);
  }
  // Task 0 is the basic statistics block of the set.
  EXPECT_EQ(OneSampleReport(x, 0, {"", "", ""}), BasicStatReport(x));
}

TEST_F(StatReport, TwoSampleTasksAgainstR) {
  const TBasicStat x = Stat(kX, "Машина1"), y = Stat(kY, "Машина2"), z = Stat(kZ, "Машина3");
  // Tasks that estimate the variances read them from the V fields, given here at full precision.
  const TTwoSampleFields typed{"0.05", "0.5", "0.4", true};
  const TTwoSampleFields sample{"0.05", vcl::FloatToStr(0.75478273012633867 * 0.75478273012633867),
                                vcl::FloatToStr(0.60497933849016727 * 0.60497933849016727), true};
  TTwoSampleFields welch = sample;
  welch.AssumeEqual = false;
  const std::string done = "Получените резултати са верни с 95.000% вероятност.";
  const std::vector<std::string> dfs = {"Степени на свобода n1:   11", "Степени на свобода n2:   14"};
  const auto open = [&](const std::string &heading, const std::vector<std::string> &rest) {
    return Join(Join(Join({heading, L}, dfs), {"Средно 1: {mean1}", "Средно 2: {mean2}"}), rest);
  };
  const std::vector<std::string> known = {"Ср1-Ср2: 0.9467", "V1 (Машина1) = 0.5", "V2 (Машина2) = 0.4"};
  struct Case {
    int task;
    const TTwoSampleFields *fields;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {1, &typed, open("95.000%, Двустранен доверителен интервал за m1-m2 при известни дисперсии",
                       Join(known, {L, "{t1L} <= m1-m2 <= {t1U}", L, "Zt(0.025) = {z975}"}))},
      {2, &typed, open("95.000%,  Долна доверителна граница за m1-m2 при известни дисперсии",
                       Join(known, {L, "{t2L} <= m1-m2", L, "Zt(0.050) = {z95}"}))},
      {3, &typed, open("95.000%,  Горна доверителна граница за m1-m2 при известни дисперсии",
                       Join(known, {L, "m1-m2 <= {t3U}", L, "Zt(0.050) = {z95}"}))},
      {4, &sample, open("95.000%, Двустранен доверителен интервал за m1-m2 при неизвестни дисперсии",
                        {"Ср1-Ср2: 0.9467", L, "{t4L} <= m1-m2 <= {t4U}", L, "tt(0.025, 25) = {tp975}", "Sp = {sp2}"})},
      {5, &sample, open("95.000%, Долна доверителна граница за m1-m2 при неизвестни дисперсии",
                        {"Ср1-Ср2: 0.9467", L, "{t5L} <= m1-m2", L, "tt(0.050, 25) = {tp95}", "Sp = {sp2}"})},
      {6, &sample, open("95.000%, Горна доверителна граница за m1-m2 при неизвестни дисперсии",
                        {"Ср1-Ср2: 0.9467", L, "m1-m2 <= {t6U}", L, "tt(0.050, 25) = {tp95}", "Sp = {sp2}"})},
      {7, &sample, Join(Join({"95.000%, Двустранен доверителен интервал за V1/V2", L}, dfs),
                        {"s1^2: 0.5697", "s2^2: 0.3660", "(s1^2)/(s2^2): {ratio}", L, "{t7L} <= V1/V2 <= {t7U}", L,
                         "Ft(0.975, 14,11) = {Flo}", "Ft(0.025, 14,11) = {Fhi}"})},
      {8, &sample, Join(Join({"95.000%, Долна доверителна граница за V1/V2", L}, dfs),
                        {"s1^2: 0.5697", "s2^2: 0.3660", "(s1^2)/(s2^2): {ratio}", L, "{t8L} <= V1/V2", L,
                         "Ft(0.950, 14,11) = {Flo1}"})},
      {9, &sample, Join(Join({"95.000%, Горна доверителна граница за V1/V2", L}, dfs),
                        {"s1^2: 0.5697", "s2^2: 0.3660", "(s1^2)/(s2^2): {ratio}", L, "V1/V2 <= {t9U}", L,
                         "Ft(0.050, 14,11) = {Fhi1}"})},
      {10, &typed,
       open("Проверка на хипотези за равенство на математически очаквания при известни дисперсии (двустранна проверка)",
            {"V1 (Машина1) = 0.5", "V2 (Машина2) = 0.4", L, "Двустранна проверка", "H0:m1 = m2 - се отхвърля",
             "H1:m1 <> m2 - се приема", L, "Z = {t10Z}", "Zt(0.025) = {z975}", L, done})},
      {11, &typed,
       open("Проверка на хипотези за равенство на математически очаквания при известни дисперсии (едностранна проверка)",
            {"V1 (Машина1) = 0.5", "V2 (Машина2) = 0.4", L, "Едностранна проверка", "H0:m1 = m2 - се приема",
             "H1:m1 < m2 - се отхвърля", L, "Едностранна проверка", "H0:m1 = m2 - се отхвърля",
             "H1:m1 > m2 - се приема", L, "Z = {t10Z}", "Zt(0.050) = {z95}", L, done})},
      {14, &sample,
       Join(Join({"Проверка на хипотези за равенство на две дисперсии", L}, dfs),
            {"s1^2: 0.5697", "s2^2: 0.3660", L, "Двустранна проверка", "H0:V1 = V2 - се приема",
             "H1:V1 <> V2 - се отхвърля", "F = {t14F}", L, "Ft(0.025,11,14) = {t14c}", L, done})},
  };
  for (const Case &c : cases) ExpectReport(TwoSampleReport(x, y, c.task, *c.fields), c.lines, c.task);

  // Tasks 12 and 13 with the pooled variance and with Welch's degrees of freedom.
  const auto tTest = [&](int task, bool pooled) {
    const std::string head = task == 12 ? "Проверка на хипотези за равенство на две математически очаквания при "
                                          "неизвестни дисперсии (двустранна проверка)"
                                        : "Проверка на хипотези за равенство на две математически очаквания при "
                                          "неизвестни дисперсии (едностранна проверка)";
    std::vector<std::string> lines = {head, pooled ? "Допуска се че дисперсиите са равни"
                                                   : "Допуска се че дисперсиите не са равни", L};
    lines = Join(Join(lines, dfs), {"Средно 1: {mean1}", "Средно 2: {mean2}", L});
    if (task == 12)
      lines = Join(lines, {"Двустранна проверка", "H0:m1 = m2 - се отхвърля", "H1:m1 <> m2 - се приема", L});
    else
      lines = Join(lines, {"Едностранна проверка", "H0:m1 = m2 - се приема", "H1:m1 < m2 - се отхвърля", L,
                           "Едностранна проверка", "H0:m1 = m2 - се отхвърля", "H1:m1 > m2 - се приема", L});
    lines.push_back(pooled ? "t = {t12t}" : "t = {t12tw}");
    const std::string p = task == 12 ? "0.025" : "0.050";
    // Welch: Satterthwaite's degrees of freedom, 20.8793 (four decimals, as R's t.test has them).
    lines.push_back("tt(" + p + "," + (pooled ? "25" : "{nuW}") + ") = " +
                    (pooled ? (task == 12 ? "{tp975}" : "{tp95}") : (task == 12 ? "{tw975}" : "{tw95}")));
    return Join(lines, {L, done});
  };
  for (int task : {12, 13})
    for (bool pooled : {true, false})
      ExpectReport(TwoSampleReport(x, y, task, pooled ? sample : welch), tTest(task, pooled), task);

  // Sets of equal size: task 0 reports the correlation; tasks 15 and 16 against cor.test.
  const TTwoSampleFields any{"0.05", "1", "1", true};
  ExpectReport(TwoSampleReport(x, z, 0, any),
               {"Основни статистически величини:", "-----------------", "Означено като 1 е Машина1",
                "Означено като 2 е Машина3", "Брой елементи за 1: 12", "Брой елементи за 2: 12", "Средно за 1: {mean1}",
                "Средно за 2: {meanz}", "Стандартно отклонение за s1 : {sd1}", "Стандартно отклонение за s2 : {sdz}",
                "Броят на елементите от \"Машина1\" и \"Машина3\" е равен.",
                "Предполагайки че елементите са свързани по двойки, е възможно да се изчисли и анализира коефициента "
                "на корелация.",
                "Ако елементите не са свързани по двойки, всички резултати, касаещи коефициента на корелация следва да "
                "се игнорират.",
                "Коефициент на корелация r : {r}", "Квадрат на коефициента на корелация r^2 : 0.9854"},
               0);
  ExpectReport(TwoSampleReport(x, z, 15, any),
               {"95.000%, Доверителен интервал за коефициента на корелация", S, "r = {r}", "Степени на свобода: 10", S,
                "{t15L} <= rho <= {t15U}", S, "Zt(0.025) = {z975}", S},
               15);
  ExpectReport(TwoSampleReport(x, z, 16, any),
               {"Проверка значимостта на коефициента на корелация", S, "r = {r}", "Степени на свобода: 10", S,
                "H0:rho = 0 - се отхвърля", "H1:rho <> 0 - се приема", S, "t = {t16t}", "tt(0.025,10) = {tr975}", S,
                "Получените резултати са верни с 95.000% вероятност."},
               16);
}

// Paired readings with a reading missing in each column, on different rows: the correlation
// tasks take the 10 rows that hold both values (R's cor.test), and say so; by position after each
// set dropped its own gap r would be 0.42. A gap in one column only still pairs the rows.
TEST_F(StatReport, CorrelationTakesTheRowsWithBothValues) {
  const double M = MissingValue;
  const std::vector<double> rows1 = {12.1, 13.4, M, 15.2, 11.8, 14.6, 16.3, 12.9, 14.1, 13.7, 15.8, 11.2};
  const std::vector<double> rows2 = {24.5, 27.0, 26.1, 30.8, 23.9, 29.1, M, 26.2, 28.0, 27.9, 31.4, 22.6};
  const auto numbers = [](const std::vector<double> &rows) {
    TDataVector v;
    for (double x : rows)
      if (!IsMissing(x)) v.push_back(x);
    return v;
  };
  const TBasicStat x = Stat(numbers(rows1), "X"), y = Stat(numbers(rows2), "Y");
  const TPairedValues pairs = PairRows(rows1, rows2);
  const TTwoSampleFields any{"0.05", "1", "1", true};
  const std::string used = "Използвани двойки (редове с числа и в двата комплекта): 10";
  ExpectReport(TwoSampleReport(x, y, 0, any, pairs),
               {"Основни статистически величини:", "-----------------", "Означено като 1 е X", "Означено като 2 е Y",
                "Брой елементи за 1: 11", "Брой елементи за 2: 11", "Средно за 1: {pairsMean1}",
                "Средно за 2: {pairsMean2}", "Стандартно отклонение за s1 : {pairsSd1}",
                "Стандартно отклонение за s2 : {pairsSd2}", "Броят на елементите от \"X\" и \"Y\" е равен.",
                "Предполагайки че елементите са свързани по двойки, е възможно да се изчисли и анализира коефициента "
                "на корелация.",
                "Ако елементите не са свързани по двойки, всички резултати, касаещи коефициента на корелация следва да "
                "се игнорират.",
                used, "Коефициент на корелация r : {pairsR}", "Квадрат на коефициента на корелация r^2 : {pairsR2}"},
               0);
  ExpectReport(TwoSampleReport(x, y, 15, any, pairs),
               {"95.000%, Доверителен интервал за коефициента на корелация", S, "r = {pairsR}", used,
                "Степени на свобода: 8", S, "{pairsL} <= rho <= {pairsU}", S, "Zt(0.025) = {z975}", S},
               15);
  ExpectReport(TwoSampleReport(x, y, 16, any, pairs),
               {"Проверка значимостта на коефициента на корелация", S, "r = {pairsR}", used, "Степени на свобода: 8", S,
                "H0:rho = 0 - се отхвърля", "H1:rho <> 0 - се приема", S, "t = {pairsT}", "tt(0.025,8) = {pairsTt975}", S,
                "Получените резултати са верни с 95.000% вероятност."},
               16);
  // A gap in the second column only: 12 and 11 values, 12 rows each, 11 pairs.
  std::vector<double> full1 = rows1;
  full1[2] = 14.0;
  const TBasicStat x1 = Stat(numbers(full1), "X");
  const std::vector<std::string> one = TwoSampleReport(x1, y, 0, any, PairRows(full1, rows2));
  ASSERT_GE(one.size(), 4u);
  EXPECT_EQ(one[one.size() - 6], "Броят на редовете от \"X\" и \"Y\" е равен.");
  EXPECT_EQ(one[one.size() - 3], "Използвани двойки (редове с числа и в двата комплекта): 11");
  EXPECT_EQ(one[one.size() - 2], Expand("Коефициент на корелация r : {pairsOneGapR}"));
  // Sets of different numbers of rows do not pair.
  EXPECT_EQ(TwoSampleReport(x1, y, 16, any, PairRows(full1, numbers(rows2))).front(),
            "Броят на елементите в двата комплекта е различен - коефициентът на корелация не може да се изчисли!");
}

TEST_F(StatReport, DecimalSeparatorInNumbersNotInProbabilities) {
  vcl::SetDecimalSeparator(',');
  const TBasicStat x = Stat(kX, "A");
  const auto r = OneSampleReport(x, 1, {"0,05", "10", "0,6"});
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[0].substr(0, 8), "95.000%,");
  EXPECT_EQ(r[3], "Средно: 10,5667");
  EXPECT_EQ(r[8], "Zt(0.025) = 1,9600");
}

// Requests that have no answer give one line of their own, never a number from a division by zero
// or the logarithm of a negative number.
TEST_F(StatReport, Refusals) {
  const TBasicStat x = Stat(kX, "A"), y = Stat(kY, "B"), z = Stat(kZ, "C");
  const TBasicStat one = Stat({5}, "one"), none = Stat({}, "none");
  const TBasicStat flat = Stat({3, 3, 3, 3}, "flat"), flat12 = Stat(TDataVector(12, 7.0), "flat12");
  TBasicStat line = Stat({1, 2, 3, 4, 5}, "line"), line2 = Stat({2, 4, 6, 8, 10}, "line2");
  TBasicStat small = Stat({1, 2, 4}, "s3"), small2 = Stat({2, 1, 5}, "s3b");
  struct OneCase {
    const TBasicStat *s;
    int task;
    TOneSampleFields f;
    std::string line;
  };
  const std::vector<OneCase> one1 = {
      {&x, -1, {"0.05", "10", "1"}, "Не е избрана задача!"},
      {&x, 1, {"", "10", "1"}, "Некоректна стойност за алфа!"},
      {&x, 1, {"0", "10", "1"}, "Некоректна стойност за алфа!"},
      {&x, 1, {"1", "10", "1"}, "Некоректна стойност за алфа!"},
      {&x, 4, {"1.0001", "10", "1"}, "Некоректна стойност за алфа!"},
      {&x, 4, {"-0.05", "10", "1"}, "Некоректна стойност за алфа!"},
      {&none, 1, {"0.05", "10", "1"}, "Недостатъчно данни!"},
      {&x, 1, {"0.05", "10", "-4"}, "Дисперсията трябва да е положително число!"},
      {&x, 10, {"0.05", "10", "0"}, "Дисперсията трябва да е положително число!"},
      {&x, 14, {"0.05", "0", "1"}, "Дисперсията трябва да е положително число!"},
      {&flat, 12, {"0.05", "3", "1"}, "Стандартното отклонение е 0 - статистиката не може да се изчисли!"},
      {&x, 12, {"0.05", "abc", "1"}, "abc е некоректна числена стойност."},
  };
  for (const auto &c : one1) EXPECT_EQ(OneSampleReport(*c.s, c.task, c.f), std::vector<std::string>{c.line}) << c.task;
  // Task 0 does not read alpha.
  EXPECT_EQ(OneSampleReport(x, 0, {"", "", ""}).front(), BasicStatReport(x).front());
  // A set of one value: the tasks that need s stop after the mean (12 after the dash line).
  EXPECT_EQ(OneSampleReport(one, 4, {"0.05", "5", "1"}).size(), 4u);
  EXPECT_EQ(OneSampleReport(one, 12, {"0.05", "5", "1"}).size(), 5u);
  EXPECT_EQ(OneSampleReport(one, 1, {"0.05", "5", "1"})[2], "Степени на свобода:    0");

  struct TwoCase {
    const TBasicStat *a, *b;
    int task;
    TTwoSampleFields f;
    std::string line;
  };
  const std::vector<TwoCase> two = {
      {&x, &y, -1, {"0.05", "1", "1", true}, "Не е избрана задача!"},
      {&x, &y, 4, {"1", "1", "1", true}, "Некоректна стойност за алфа!"},
      {&x, &none, 1, {"0.05", "1", "1", true}, "Недостатъчно данни!"},
      {&x, &y, 1, {"0.05", "0", "1", true}, "Дисперсията трябва да е положително число!"},
      {&flat, &flat, 12, {"0.05", "1", "1", true}, "Стандартното отклонение е 0 - статистиката не може да се изчисли!"},
      {&one, &flat, 12, {"0.05", "1", "1", true}, "Стандартното отклонение е 0 - статистиката не може да се изчисли!"},
      {&one, &x, 12, {"0.05", "1", "1", false}, "Недостатъчно данни!"},
      {&x, &flat, 14, {"0.05", "1", "1", true}, "Стандартното отклонение е 0 - статистиката не може да се изчисли!"},
      {&x, &one, 7, {"0.05", "1", "1", true}, "Недостатъчно данни!"},
      {&one, &one, 4, {"0.05", "1", "1", true}, "Недостатъчно данни!"},
      // No spread in either set: no interval, as task 12 has no test (a width of 0 is no 95 %).
      {&one, &flat, 4, {"0.05", "1", "1", true}, "Стандартното отклонение е 0 - статистиката не може да се изчисли!"},
      {&flat, &one, 5, {"0.05", "1", "1", true}, "Стандартното отклонение е 0 - статистиката не може да се изчисли!"},
      {&flat, &flat, 6, {"0.05", "1", "1", true}, "Стандартното отклонение е 0 - статистиката не може да се изчисли!"},
      {&x, &y, 15, {"0.05", "1", "1", true},
       "Броят на елементите в двата комплекта е различен - коефициентът на корелация не може да се изчисли!"},
      {&x, &flat12, 16, {"0.05", "1", "1", true}, "Коефициентът на корелация не е определен - няма разсейване!"},
      {&line, &line2, 15, {"0.05", "1", "1", true},
       "Коефициентът на корелация е 1 или -1 - интервалът и проверката не са определени!"},
      {&small, &small2, 15, {"0.05", "1", "1", true}, "Недостатъчно данни!"},
  };
  for (const auto &c : two) EXPECT_EQ(TwoSampleReport(*c.a, *c.b, c.task, c.f), std::vector<std::string>{c.line}) << c.task;
  // Unequal sizes: task 0 ends after the standard deviations.
  EXPECT_EQ(TwoSampleReport(x, y, 0, {"", "", "", true}).size(), 10u);
  (void)z;
}

TEST_F(StatReport, RefillOfTheValueFields) {
  const TBasicStat x = Stat(kX, "A"), one = Stat({5}, "one");
  TOneSampleFields f{"0.05", "typed1", "typed2"};
  RefillOneSampleFields(x, 14, f);
  EXPECT_EQ(f.Value1, "0.5697");
  EXPECT_EQ(f.Value2, "typed2");
  RefillOneSampleFields(x, 1, f);
  EXPECT_EQ(f.Value1, "10.5667");
  EXPECT_EQ(f.Value2, "0.5697");
  f = {"0.05", "typed1", "typed2"};
  RefillOneSampleFields(one, 1, f);
  EXPECT_EQ(f.Value1, "5.0000");
  EXPECT_EQ(f.Value2, "typed2");  // no s of one value
  TTwoSampleFields t{"0.05", "a", "b", true};
  RefillTwoSampleFields(x, one, t);
  EXPECT_EQ(t.V1, "0.5697");
  EXPECT_EQ(t.V2, "b");
}

// The blocks of an oracle file: a line "<kind> <name>" opens one, "end" closes it, every other line
// is a key and its numbers.
using OracleBlocks = std::map<std::string, std::map<std::string, std::vector<double>>>;
OracleBlocks ReadBlocks(const std::string &file, const std::string &kind) {
  std::ifstream in(oxtest::DataPath(file));
  EXPECT_TRUE(in) << file;
  OracleBlocks blocks;
  std::string line, current, head;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "case" || key == "welch") {
      head = key;
      words >> current;
      continue;
    }
    if (key.empty() || key == "end" || head != kind) continue;
    for (double v; words >> v;) blocks[current][key].push_back(v);
  }
  return blocks;
}

// The numbers of the first line of report that starts with head: every field after head that
// reads as a number (StrToFloatAny), brackets and "=" counting as blanks; words and "<=" are
// passed over.
std::vector<double> Figures(const std::vector<std::string> &report, const std::string &head) {
  std::vector<double> out;
  for (const std::string &line : report) {
    if (line.rfind(head, 0) != 0) continue;
    std::string rest = line.substr(head.size());
    for (char &ch : rest)
      if (ch == '(' || ch == ')' || ch == '=') ch = ' ';
    std::istringstream words(rest);
    for (std::string w; words >> w;)
      if (const double x = StrToFloatAny(w); !IsMissing(x)) out.push_back(x);
    return out;
  }
  ADD_FAILURE() << "no line " << head;
  return out;
}

// The cases of an oracle file: "case <name>", then lines "<key> <numbers...>", up to "end".
using OracleCases = std::map<std::string, std::map<std::string, std::vector<double>>>;
OracleCases ReadOracle(const std::string &name) {
  std::ifstream in(oxtest::DataPath(name));
  OracleCases cases;
  std::string line, current;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "case") words >> current;
    if (key.empty() || key == "case" || key == "end") continue;
    for (double v; words >> v;) cases[current][key].push_back(v);
  }
  return cases;
}

// The tasks with unknown variances estimate them from the samples, whatever the hidden V1 and V2
// fields hold: the refill writes s^2 there with four decimals, which is 0.0000 for a standard
// deviation of 0.001 and one significant digit for 0.01. Reference: R's t.test with and without
// var.equal (data/make_stat_small_spread_oracle.R, run once into stat_small_spread_oracle.txt).
TEST_F(StatReport, UnknownVariancesComeFromTheSamplesAtFullPrecision) {
  OracleCases cases = ReadOracle("stat_small_spread_oracle.txt");
  ASSERT_EQ(cases.size(), 2u);
  const auto has = [](const std::vector<std::string> &report, const std::string &want) {
    return std::find(report.begin(), report.end(), want) != report.end();
  };
  // The numbers of the first line of report that starts with head (StrToFloatAny of each field
  // that is not a word or "<=").
  const auto figures = [](const std::vector<std::string> &report, const std::string &head) {
    std::vector<double> out;
    for (const std::string &line : report) {
      if (line.rfind(head, 0) != 0) continue;
      std::istringstream words(line.substr(head.size()));
      for (std::string w; words >> w;)
        if (const double x = StrToFloatAny(w); !IsMissing(x)) out.push_back(x);
      break;
    }
    return out;
  };
  const auto interval = [&](const std::vector<std::string> &report, double lower, double upper) {
    for (const std::string &line : report)
      if (line.find("m1-m2") != std::string::npos && line.find("<=") != std::string::npos) {
        std::vector<double> got;
        std::istringstream words(line);
        for (std::string w; words >> w;)
          if (const double x = StrToFloatAny(w); !IsMissing(x)) got.push_back(x);
        std::vector<double> want;
        if (!IsMissing(lower)) want.push_back(lower);
        if (!IsMissing(upper)) want.push_back(upper);
        EXPECT_EQ(got.size(), want.size()) << line;
        // As printed: four decimals, or four significant digits below 0.01.
        for (size_t k = 0; k < std::min(got.size(), want.size()); ++k)
          EXPECT_NEAR(got[k], want[k], std::max(5.01e-5, 5.01e-4 * std::fabs(want[k]))) << line;
        return;
      }
    ADD_FAILURE() << "no interval";
  };
  const auto fx = [](double v) { return vcl::Format("%4.4f", v); };
  for (const auto &entry : cases) {
    const auto &c = entry.second;
    SCOPED_TRACE(entry.first);
    const TBasicStat x = Stat(c.at("x"), "X"), y = Stat(c.at("y"), "Y");
    const double nuW = c.at("nuW")[0];
    const auto v = [&](const char *key) { return c.at(key)[0]; };
    // As the window does when the task is chosen: the fields are refilled from the samples.
    TTwoSampleFields f{"0.05", "typed", "typed", true};
    RefillTwoSampleFields(x, y, f);
    interval(TwoSampleReport(x, y, 4, f), v("L4"), v("U4"));
    interval(TwoSampleReport(x, y, 5, f), v("L5"), MissingValue);
    interval(TwoSampleReport(x, y, 6, f), MissingValue, v("U6"));
    // Figures below 0.01 keep four significant digits (R: the pooled variance, var(x), var(y)).
    ASSERT_EQ(figures(TwoSampleReport(x, y, 4, f), "Sp = ").size(), 1u);
    EXPECT_REL(figures(TwoSampleReport(x, y, 4, f), "Sp = ")[0], v("sp2"), 1e-3);
    ASSERT_EQ(figures(TwoSampleReport(x, y, 7, f), "s1^2: ").size(), 1u);
    EXPECT_REL(figures(TwoSampleReport(x, y, 7, f), "s1^2: ")[0], x.StdDev * x.StdDev, 1e-3);
    EXPECT_REL(figures(TwoSampleReport(x, y, 7, f), "s2^2: ")[0], y.StdDev * y.StdDev, 1e-3);
    // The known-variance tasks start from the fields as refilled: the samples' variances, which
    // they take, not "0.0000", which they would refuse.
    EXPECT_REL(StrToFloatAny(f.V1), x.StdDev * x.StdDev, 1e-3);
    EXPECT_REL(StrToFloatAny(f.V2), y.StdDev * y.StdDev, 1e-3);
    EXPECT_GT(TwoSampleReport(x, y, 1, f).size(), 1u);
    for (int task : {12, 13}) {
      const auto pooled = TwoSampleReport(x, y, task, f);
      EXPECT_TRUE(has(pooled, "t = " + fx(v("tpooled")))) << task;
      EXPECT_TRUE(has(pooled, "H0:m1 = m2 - се отхвърля")) << task;  // p = 0.0003 and 0.003
      TTwoSampleFields welch = f;
      welch.AssumeEqual = false;
      const auto w = TwoSampleReport(x, y, task, welch);
      EXPECT_TRUE(has(w, "t = " + fx(v("twelch")))) << task;
      // "tt(0.025,14.9535) = 2.1320": Satterthwaite's degrees of freedom and their quantile.
      const std::vector<double> crit = Figures(w, task == 12 ? "tt(0.025," : "tt(0.050,");
      ASSERT_EQ(crit.size(), 2u) << task;
      EXPECT_NEAR(crit[0], nuW, 5.01e-5) << task;
      EXPECT_NEAR(crit[1], v(task == 12 ? "tw975" : "tw95"), 5.01e-5) << task;
    }
    // A variance typed into a shown field (the known-variance tasks) is the one used.
    TTwoSampleFields known{"0.05", "0.000001", "0.000001", true};
    const double D = x.Mean - y.Mean, h = 1.959963984540054 /* qnorm(0.975) */ * std::sqrt(1e-6 / x.N + 1e-6 / y.N);
    interval(TwoSampleReport(x, y, 1, known), D - h, D + h);
  }
}


// A figure as printed against R's value: four significant digits at least, and where it is read
// against a neighbour (an interval's other end, the estimate beside a bound), a twentieth of their
// distance.
void ExpectFigure(double got, double want, double neighbour, const std::string &what) {
  double tol = 5.01e-4 * std::fabs(want);
  if (!IsMissing(neighbour)) tol = std::min(tol, 0.05 * std::fabs(want - neighbour));
  EXPECT_NEAR(got, want, tol) << what;
}

// The reports of the basic statistics window on a set of diameters in millimetres, scaled by 1e-4
// and 1e-6 (a standard deviation of 1.9e-6 and 1.9e-8): every figure read back from its line
// against R, the intervals with the digits that tell their ends apart
// (data/make_stat_scaled_oracle.R: summary statistics, t.test, var.test, qchisq).
TEST_F(StatReport, FiguresOfDataInSmallUnitsReadBackAgainstR) {
  const OracleBlocks cases = ReadBlocks("stat_scaled_oracle.txt", "case");
  ASSERT_EQ(cases.size(), 3u);
  for (const auto &entry : cases) {
    const std::string &scale = entry.first;
    const auto &c = entry.second;
    SCOPED_TRACE("scale " + scale);
    const auto v = [&](const char *key) { return c.at(key).at(0); };
    const TBasicStat x = Stat(c.at("x"), "D1"), y = Stat(c.at("y"), "D2");
    const TOneSampleFields one{"0.05", vcl::FloatToStr(12.5 * StrToFloatAny(scale)), "1"};

    const std::vector<std::string> basic = OneSampleReport(x, 0, one);
    const struct {
      const char *head, *key;
    } lines[] = {{"Минимум : ", "min"},
                 {"Максимум : ", "max"},
                 {"Размах : ", "range"},
                 {"Средно: ", "mean"},
                 {"Медиана : ", "median"},
                 {"Първи квартил Q1 : ", "q1"},
                 {"Трети квартил Q3 : ", "q3"},
                 {"Сума: ", "sum"},
                 {"Сума на квадратите: ", "sumsq"},
                 {"Стандартно отклонение s (n-1): ", "sd"},
                 {"Стандартно отклонение s (n): ", "sdn"},
                 {"Стандартно отклонение R/d2: ", "rd2"},
                 {"СKO на средното (SE Mean): ", "se"}};
    for (const auto &l : lines) {
      const std::vector<double> got = Figures(basic, l.head);
      ASSERT_EQ(got.size(), 1u) << l.head;
      ExpectFigure(got[0], v(l.key), MissingValue, l.head);
    }
    // The order statistics tell each other apart as R's do.
    const double order[] = {Figures(basic, "Минимум : ")[0], Figures(basic, "Първи квартил Q1 : ")[0],
                            Figures(basic, "Медиана : ")[0], Figures(basic, "Трети квартил Q3 : ")[0],
                            Figures(basic, "Максимум : ")[0]};
    for (size_t k = 1; k < std::size(order); ++k) EXPECT_LT(order[k - 1], order[k]) << k;

    // One sample: the interval and the bounds of the mean, the interval of the variance, t.
    std::vector<double> mLine;
    for (const std::string &line : OneSampleReport(x, 4, one))
      if (line.find(" <= m <= ") != std::string::npos) mLine = Figures({line}, "");
    ASSERT_EQ(mLine.size(), 2u);
    ExpectFigure(mLine[0], v("L4"), v("U4"), "L4");
    ExpectFigure(mLine[1], v("U4"), v("L4"), "U4");
    for (int task : {5, 6}) {
      for (const std::string &line : OneSampleReport(x, task, one))
        if (line.find("<= m") != std::string::npos || line.find("m <=") != std::string::npos) {
          const std::vector<double> b = Figures({line}, "");
          ASSERT_EQ(b.size(), 1u) << line;
          ExpectFigure(b[0], v(task == 5 ? "L5" : "U6"), v("mean"), line);
        }
    }
    const std::vector<double> var7 = Figures(OneSampleReport(x, 7, one), "Дисперсия: ");
    ASSERT_EQ(var7.size(), 3u);
    ExpectFigure(var7[0], v("VL7"), v("var"), "variance, lower");
    ExpectFigure(var7[1], v("var"), v("VL7"), "variance");
    ExpectFigure(var7[2], v("VU7"), v("var"), "variance, upper");
    ExpectFigure(Figures(OneSampleReport(x, 12, one), "t = ").at(0), v("t12"), MissingValue, "t");

    // Two samples: the pooled interval and variance, the variances and their ratio, Welch's t.
    TTwoSampleFields two{"0.05", "typed", "typed", true};
    RefillTwoSampleFields(x, y, two);
    std::vector<double> dLine;
    for (const std::string &line : TwoSampleReport(x, y, 4, two))
      if (line.find(" <= m1-m2 <= ") != std::string::npos) dLine = Figures({line}, "");
    ASSERT_EQ(dLine.size(), 2u);
    ExpectFigure(dLine[0], v("L4two"), v("U4two"), "L4 of m1-m2");
    ExpectFigure(dLine[1], v("U4two"), v("L4two"), "U4 of m1-m2");
    ExpectFigure(Figures(TwoSampleReport(x, y, 4, two), "Sp = ").at(0), v("sp2"), MissingValue, "Sp");
    ExpectFigure(Figures(TwoSampleReport(x, y, 7, two), "s1^2: ").at(0), v("vx"), MissingValue, "s1^2");
    ExpectFigure(Figures(TwoSampleReport(x, y, 7, two), "s2^2: ").at(0), v("vy"), MissingValue, "s2^2");
    std::vector<double> rLine;
    for (const std::string &line : TwoSampleReport(x, y, 7, two))
      if (line.find(" <= V1/V2 <= ") != std::string::npos) rLine = Figures({line}, "");
    ASSERT_EQ(rLine.size(), 2u);
    ExpectFigure(rLine[0], v("RL7"), v("RU7"), "ratio, lower");
    ExpectFigure(rLine[1], v("RU7"), v("RL7"), "ratio, upper");
    two.AssumeEqual = false;
    ExpectFigure(Figures(TwoSampleReport(x, y, 12, two), "t = ").at(0), v("twelch"), MissingValue, "Welch t");
    ExpectFigure(Figures(TwoSampleReport(x, y, 12, two), "tt(0.025,").at(0), v("dfwelch"), MissingValue, "Welch df");
  }
}

// Welch's test on samples of three to twelve values: Satterthwaite's degrees of freedom as R's
// t.test has them (not rounded), the critical values of that t distribution and the verdicts of
// R's p-values (data/make_stat_scaled_oracle.R). {0, 1, 2} against {2.2, 3.2, 4.2} has p = 0.054
// on 4 degrees of freedom: H0 stands.
TEST_F(StatReport, WelchTestHasSatterthwaitesDegreesOfFreedom) {
  const OracleBlocks cases = ReadBlocks("stat_scaled_oracle.txt", "welch");
  ASSERT_EQ(cases.size(), 4u);
  for (const auto &entry : cases) {
    const auto &c = entry.second;
    SCOPED_TRACE(entry.first);
    const auto v = [&](const char *key) { return c.at(key).at(0); };
    const TBasicStat x = Stat(c.at("x"), "X"), y = Stat(c.at("y"), "Y");
    TTwoSampleFields f{"0.05", "1", "1", false};
    const std::vector<std::string> two = TwoSampleReport(x, y, 12, f);
    EXPECT_REL(Figures(two, "t = ").at(0), v("t"), 5e-4);
    const std::vector<double> crit = Figures(two, "tt(0.025,");
    ASSERT_EQ(crit.size(), 2u);
    EXPECT_NEAR(crit[0], v("df"), 5.01e-5);
    EXPECT_REL(crit[1], v("c975"), 5e-4);
    const bool reject = v("p") < 0.05;
    EXPECT_NE(std::find(two.begin(), two.end(), std::string("H0:m1 = m2 - ") + (reject ? "се отхвърля" : "се приема")),
              two.end());
    // One-sided: t below -t(df, 0.05) rejects H0 for "m1 < m2".
    const std::vector<std::string> one = TwoSampleReport(x, y, 13, f);
    const auto h1 = std::find(one.begin(), one.end(), "H1:m1 < m2 - " + std::string(v("t") < -v("c95") ? "се приема" : "се отхвърля"));
    EXPECT_NE(h1, one.end());
    EXPECT_REL(Figures(one, "tt(0.050,").at(1), v("c95"), 5e-4);
  }
}

// A mean printed beside its interval, its bound, m0 or the other sample's mean reads back as R's
// mean to four significant digits and to a twentieth of its distance from each of them: in
// metres "Средно: 0.0125" read as one of its interval's ends, and both samples' means as 0.0125.
// Reference: R's mean and t.test (data/make_stat_means_oracle.R, run once into
// stat_means_oracle.txt).
TEST_F(StatReport, MeansReadApartFromWhatTheyAreReadAgainst) {
  OracleCases cases = ReadOracle("stat_means_oracle.txt");
  ASSERT_EQ(cases.size(), 2u);
  // The figure after head on the line of report that starts with it.
  const auto figure = [](const std::vector<std::string> &report, const std::string &head) {
    for (const std::string &l : report)
      if (l.rfind(head, 0) == 0) return static_cast<double>(StrToFloatAny(vcl::Trim(l.substr(head.size()))));
    ADD_FAILURE() << "no line " << head;
    return MissingValue;
  };
  const auto expectBeside = [](double got, double want, std::initializer_list<double> beside, const std::string &what) {
    double tol = 5.01e-4 * std::fabs(want);
    for (double b : beside) tol = std::min(tol, 0.05 * std::fabs(want - b));
    EXPECT_NEAR(got, want, tol) << what;
  };
  for (const auto &[name, c] : cases) {
    SCOPED_TRACE(name);
    const auto v = [&c = c](const char *key) { return c.at(key)[0]; };
    const TBasicStat x = Stat(c.at("x"), "X"), y = Stat(c.at("y"), "Y");
    const TOneSampleFields one{"0.05", vcl::FloatToStr(v("m0")), ""};
    expectBeside(figure(OneSampleReport(x, 4, one), "Средно: "), v("mx"), {v("L4"), v("U4")}, "task 4");
    expectBeside(figure(OneSampleReport(x, 5, one), "Средно: "), v("mx"), {v("L5")}, "task 5");
    expectBeside(figure(OneSampleReport(x, 6, one), "Средно: "), v("mx"), {v("U6")}, "task 6");
    expectBeside(figure(OneSampleReport(x, 12, one), "Средно: "), v("mx"), {v("m0")}, "task 12");
    const TTwoSampleFields two{"0.05", "1", "1", true};
    const std::vector<std::string> basic = TwoSampleReport(x, y, 0, two), interval = TwoSampleReport(x, y, 4, two);
    expectBeside(figure(basic, "Средно за 1: "), v("mx"), {v("my")}, "task 0, mean 1");
    expectBeside(figure(basic, "Средно за 2: "), v("my"), {v("mx")}, "task 0, mean 2");
    expectBeside(figure(interval, "Средно 1: "), v("mx"), {v("my")}, "task 4, mean 1");
    expectBeside(figure(interval, "Средно 2: "), v("my"), {v("mx")}, "task 4, mean 2");
    expectBeside(figure(interval, "Ср1-Ср2: "), v("D"), {v("L4two"), v("U4two")}, "task 4, difference");
  }
}

}  // namespace

}  // namespace statreport_test
