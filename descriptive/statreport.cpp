/*
 * Turns the summary figures of one or two samples, plus the texts typed beside them, into a
 * finished list of report lines for a numbered task. A report call first checks the task number,
 * alpha, the data and the inputs the task needs, and a failed check returns one message line in
 * place of the report. It then writes the heading and sample figures, followed by the interval or
 * the test. Task numbers are positions in the two task lists, so the lists, the heading tables and
 * the branches must change together. Nothing but constant text is kept between calls.
 */
#include "statreport.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "oxmat.h"
#include "reportfigures.h"

#include <cmath>

namespace {

// These messages are returned as the whole report, a list of one line, so a refusal must come
// before lines are collected in the caller's result.
const std::string kNoTask = "Не е избрана задача!";
const std::string kBadAlpha = "Некоректна стойност за алфа!";
const std::string kNoData = "Недостатъчно данни!";
const std::string kBadVariance = "Дисперсията трябва да е положително число!";
const std::string kZeroSpread = "Стандартното отклонение е 0 - статистиката не може да се изчисли!";
const std::string kUnequalCounts =
    "Броят на елементите в двата комплекта е различен - коефициентът на корелация не може да се изчисли!";
const std::string kNoSpreadR = "Коефициентът на корелация не е определен - няма разсейване!";
const std::string kUnitR = "Коефициентът на корелация е 1 или -1 - интервалът и проверката не са определени!";
const std::string kLong(78, '-');
const std::string kShort(66, '-');

// Four decimals, or four significant digits for a figure below their resolution (a variance of
// 8.97E-7 would read "0.0000", and a field refilled with it would refuse its own task).
std::string Fx(double v) { return ReportFigure(v, 4, 4); }
// The two figures of an interval or of a bound beside its estimate, with the decimals that tell
// them apart: text before, the first, between, the second.
std::string Fx2(double a, const std::string &between, double b) {
  // Both figures go to one call because the number of decimals is chosen for the group; formatting
  // them separately could print two different values alike. The results come back in the order
  // given.
  const std::vector<std::string> f = ReportFigures({a, b}, 4, 4);
  return f[0] + between + f[1];
}
// A one-sided bound, with the decimals that tell it from its estimate (printed above it).
std::string FxBeside(double bound, double estimate) { return ReportFigures({bound, estimate}, 4, 4)[0]; }
// An interval with its estimate in the middle.
std::string Fx3(double a, const std::string &between1, double b, const std::string &between2, double c) {
  const std::vector<std::string> f = ReportFigures({a, b, c}, 4, 4);
  return f[0] + between1 + f[1] + between2 + f[2];
}
// An estimate beside the ends of its interval (MissingValue for an end a bound does not have),
// with the decimals that tell it from them.
std::string DifferenceBeside(double estimate, double lower, double upper) {
  return ReportFigures({estimate, lower, upper}, 4, 4)[0];
}
std::string Fd(int n) { return vcl::Format("%4d", n); }
std::string I(int n) { return vcl::IntToStr(n); }
// Degrees of freedom that may be fractional (Welch's): up to four decimals, trailing zeros and a
// bare decimal separator dropped ("4", "17.9583").
std::string Df(double df) {
  std::string s = vcl::Format("%.4f", df);
  // Zeros are dropped only when a separator is present, so the zeros of a whole number would
  // survive. "4.0000" loses its zeros, then the bare separator, and ends as "4".
  if (s.find(vcl::DecimalSeparator()) != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == vcl::DecimalSeparator()) s.pop_back();
  }
  return s;
}
// Fixed notation, three decimals, at least four characters, always a decimal point.
std::string P(double p) {
  // Format writes the process-wide separator, which the loop then turns into a point. A confidence
  // of 95 gives "95.000" and a probability of 0.025 gives "0.025".
  std::string s = vcl::Format("%4.3f", p);
  for (char &c : s)
    if (c == vcl::DecimalSeparator()) c = '.';
  return s;
}
double Value(const std::string &text) { return static_cast<double>(StrToFloatAny(text)); }
// Takes a lower-tail probability while the three wrappers below take an upper-tail one, so callers
// negate the result to get a positive critical value: for alpha 0.05, two-sided, -Z(0.025) is
// about 1.96.
double Z(double p) { return static_cast<double>(NormalQuantile(p)); }
double T(int df, double p) { return static_cast<double>(StudentQuantile(df, p)); }
double Chi(int df, double p) { return static_cast<double>(ChiSquareQuantile(df, p)); }
double F(int df1, int df2, double p) { return static_cast<double>(FQuantile(df1, df2, p)); }
// Both functions take the same flag, "H0 is rejected": this one words the line of H0, the next one
// the line of H1, so the two lines of a block cannot agree with each other.
const char *Verdict(bool reject) { return reject ? "се отхвърля" : "се приема"; }
const char *Opposite(bool reject) { return reject ? "се приема" : "се отхвърля"; }
bool Defined(double v) { return !IsMissing(v); }

// The alpha field: a number strictly between 0 and 1.
bool ReadAlpha(const std::string &text, double &alpha) {
  // The text is tested before it is converted, and the converted value is tested again for
  // missing. On false, alpha may already hold an unusable number, so the caller must stop there.
  if (!IsNumber(text)) return false;
  alpha = Value(text);
  return !IsMissing(alpha) && alpha > 0 && alpha < 1;
}

// A verdict block: its heading, H0 and H1 with their verdicts, the closing dash line.
void Block(std::vector<std::string> &out, const char *heading, const std::string &h0, const std::string &h1,
           bool reject, const std::string &dash) {
  // Adds exactly four lines with the dash line last. The test of two variances removes that last
  // line again, so the order here matters to it.
  out.push_back(heading);
  out.push_back(h0 + " - " + Verdict(reject));
  out.push_back(h1 + " - " + Opposite(reject));
  out.push_back(dash);
}

// The verdict blocks of a test of means: two-sided (reject when |stat| > c), or both one-sided
// directions (reject when stat < -c, and when stat > c). h1 is the left side of H1 ("H1:m"),
// rhs its right side.
void MeanBlocks(std::vector<std::string> &out, bool twoSided, const std::string &h0, const std::string &h1,
                const std::string &rhs, double stat, double c) {
  // The caller must pass c for the matching tail: at alpha/2 for two-sided, at alpha for
  // one-sided. With stat 1.8 and alpha 0.05, the two-sided test keeps H0 (1.8 < 1.96), while of
  // the one-sided pair only the ">" block rejects it (1.8 > 1.645). A statistic equal to c keeps
  // H0.
  if (twoSided) {
    Block(out, "Двустранна проверка", h0, h1 + " <> " + rhs, std::fabs(stat) > c, kLong);
  } else {
    Block(out, "Едностранна проверка", h0, h1 + " < " + rhs, stat < -c, kLong);
    Block(out, "Едностранна проверка", h0, h1 + " > " + rhs, stat > c, kLong);
  }
}

// conf is a percentage, not a fraction: 95, not 0.95.
void Closing(std::vector<std::string> &out, double conf, const std::string &dash) {
  out.push_back(dash);
  out.push_back("Получените резултати са верни с " + P(conf) + "% вероятност.");
}

}  // namespace

// The position of a text is its task number, 0 to 15. The report's switch, its heading table and
// the refill rely on these positions, so inserting or reordering an entry means renumbering them
// all. The list is built once and the reference stays valid.
const std::vector<std::string> &OneSampleTasks() {
  static const std::vector<std::string> items = {
      "Основни статистически величини",
      "Двустранен доверителен интервал за мат. очакване, известна дисперсия",
      "Долна доверителна граница за мат. очакване, известна дисперсия",
      "Горна доверителна граница за мат. очакване известна дисперсия",
      "Двустранен доверителен интервал за мат. очакване, неизвестна дисперсия",
      "Долна доверителна граница за мат. очакване, неизвестна дисперсия",
      "Горна доверителна граница за мат. очакване, неизвестна дисперсия",
      "Двустранен доверителен интервал за дисперсията",
      "Долна доверителна граница за дисперсията",
      "Горна доверителна граница за дисперсията",
      "Проверка на хипотеза за мат. очакване, известна дисперсия(двустранна проверка)",
      "Проверка на хипотеза за мат. очакване, известна дисперсия(едностранна проверка)",
      "Проверка на хипотеза за мат. очакване, неизвестна дисперсия(двустранна проверка)",
      "Проверка на хипотеза за мат. очакване, неизвестна дисперсия(едностранна проверка)",
      "Проверка на хипотеза за дисперсията(двустранна проверка)",
      "Проверка на хипотеза за дисперсията(едностранна проверка)"};
  return items;
}

const std::vector<std::string> &TwoSampleTasks(bool withCorrelation) {
  static const std::vector<std::string> items = {
      "Основни статистически величини",
      "Двустранен доверителен интервал за m1-m2, известни дисперсии",
      "Долна доверителна граница за m1-m2, известни дисперсии",
      "Горна доверителна граница за m1-m2, известни дисперсии",
      "Двустранен доверителен интервал за m1-m2, неизвестни дисперсии",
      "Долна доверителна граница за m1-m2, неизвестни дисперсии",
      "Горна доверителна граница за m1-m2, неизвестни дисперсии",
      "Двустранен доверителен интервал за V1/V2",
      "Долна доверителна граница за  V1/V2",
      "Горна доверителна граница за V1/V2",
      "Проверка на хипотези за m1=m2, известни дисперсии(двустранна проверка)",
      "Проверка на хипотези за m1=m2, известни дисперсии(едностранна проверка)",
      "Проверка на хипотези за m1=m2, неизвестни дисперсии(двустранна проверка)",
      "Проверка на хипотези за m1=m2, неизвестни дисперсии(едностранна проверка)",
      "Проверка на хипотеза за V1=V2",
      "Двустранен доверителен интервал за коефициента на корелация",
      "Проверка значимостта на коефициента на корелация"};
  // The two correlation tasks stand last, at 15 and 16, so cutting the list to its first 15
  // entries leaves the other task numbers unchanged. The count here must follow if an entry is
  // added before them.
  static const std::vector<std::string> without(items.begin(), items.begin() + 15);
  return withCorrelation ? items : without;
}

void RefillOneSampleFields(const TBasicStat &s, int task, TOneSampleFields &fields) {
  const bool hasMean = s.N > 0 && Defined(s.Mean);
  const bool hasS = Defined(s.StdDev);
  // The variance tests read Value1 as the hypothesised variance, not as a mean, hence the
  // different refill. The early return leaves Value2 as it was.
  if (task == 14 || task == 15) {
    if (hasS) fields.Value1 = Fx(s.StdDev * s.StdDev);
    return;
  }
  if (hasMean) fields.Value1 = Fx(s.Mean);
  // A report given these fields converts this text back to a number, so a refilled variance enters
  // the known-variance formulas at its printed precision and not at that of StdDev.
  if (hasS) fields.Value2 = Fx(s.StdDev * s.StdDev);
}

void RefillTwoSampleFields(const TBasicStat &s1, const TBasicStat &s2, TTwoSampleFields &fields) {
  if (Defined(s1.StdDev)) fields.V1 = Fx(s1.StdDev * s1.StdDev);
  if (Defined(s2.StdDev)) fields.V2 = Fx(s2.StdDev * s2.StdDev);
}

// Checks run from the general to the task's own, and the first failure decides the message: a bad
// alpha is reported even when the set is also empty. A missing standard deviation is not refused
// here; the tasks that need it end early with the lines written so far.
std::vector<std::string> OneSampleReport(const TBasicStat &st, int task, const TOneSampleFields &fields) {
  std::vector<std::string> out;
  if (task < 0) return {kNoTask};
  double alpha = 0;
  // Task 0 uses no alpha, so whatever the field holds cannot block the basic figures.
  if (task >= 1 && !ReadAlpha(fields.Alpha, alpha)) return {kBadAlpha};
  if (st.N == 0) return {kNoData};
  if (task == 0) return BasicStatReport(st);
  if (task > 15) return {kNoTask};

  const int n = st.N;
  const double mean = st.Mean, s = st.StdDev;
  const bool hasS = Defined(s);
  const double conf = (1 - alpha) * 100;
  const std::string &t1 = fields.Value1, &t2 = fields.Value2;
  // Value1 serves as m0 for the tests of the mean and as v0 for the tests of the variance. Both
  // texts are converted whatever the task, and the guards below look only at those the task uses.
  const double sigma2 = Value(t2), m0 = Value(t1), v0 = Value(t1);
  const bool knownVariance = (task >= 1 && task <= 3) || task == 10 || task == 11;
  // Written as a negated comparison so that a NaN is refused together with zero and negative
  // values. The later square roots and divisions by sigma2 depend on this.
  if (knownVariance && !(sigma2 > 0)) return {kBadVariance};
  if (task >= 10 && task <= 13 && IsMissing(m0)) return {t1 + " е некоректна числена стойност."};
  if (task >= 14 && !(v0 > 0)) return {kBadVariance};
  // The t statistic divides by s. The interval tasks 4 to 6 are not refused, since a zero s only
  // shrinks their interval to the mean.
  if ((task == 12 || task == 13) && hasS && s == 0) return {kZeroSpread};

  static const char *const headings[] = {
      "",
      "%, Двустранен доверителен интервал за математическото очакване при дисперсия = ",
      "%, Долна доверителна граница за математическото очакване при дисперсия = ",
      "%, Горна доверителна граница за математическото очакване при дисперсия = ",
      "%, Двустранен доверителен интервал за математическото очакване при неизвестна дисперсия",
      "%, Долна доверителна граница за математическото очакване при неизвестна дисперсия",
      "%, Горна доверителна граница за математическото очакване при неизвестна дисперсия",
      "%, Двустранен доверителен интервал за дисперсията и СКО",
      "%, Долна доверителна граница за дисперсията и СКО",
      "%, Горна доверителна граница за дисперсията и СКО"};
  // The empty first entry of the table keeps its index equal to the task number. The headings of
  // tasks 1 to 3 end in "= ", so the variance is appended as typed; with alpha 0.05 the line
  // begins "95.000%".
  if (task <= 9) out.push_back(P(conf) + headings[task] + (task <= 3 ? t2 : std::string()));
  else if (task <= 11)
    out.push_back("Проверка на хипотези за математическото очакване при дисперсия = " + t2 + " " +
                  (task == 10 ? "(двустранна проверка)" : "(едностранна проверка)"));
  else if (task <= 13)
    out.push_back(std::string("Проверка на хипотези за математическото очакване при неизвестна дисперсия ") +
                  (task == 12 ? "(двустранна проверка)" : "(едностранна проверка)"));
  else
    out.push_back(std::string("Проверка на хипотези за дисперсията ") +
                  (task == 14 ? "(двустранна проверка)" : "(едностранна проверка)"));
  out.push_back(kLong);
  out.push_back("Степени на свобода: " + Fd(n - 1));
  // The mean with the decimals that tell it from what it is read against: its interval or bound
  // (tasks 1-6), m0 (tasks 10-13).
  std::vector<double> beside{mean};
  // Repeats the limits that the switch below prints, because the mean is written first and its
  // decimals depend on them. A change to a half-width there must be made here too. The mean stays
  // at index 0, the only result used.
  if (task >= 1 && task <= 3) {
    const double se = std::sqrt(sigma2 / n), c = -Z(task == 1 ? alpha / 2 : alpha);
    if (task != 3) beside.push_back(mean - c * se);
    if (task != 2) beside.push_back(mean + c * se);
  } else if (task >= 4 && task <= 6 && hasS) {
    // The upper-tail t quantile is negative for a probability above 0.5; the absolute value keeps
    // the half-width from turning negative.
    const double h = std::fabs(T(n - 1, task == 4 ? alpha / 2 : alpha)) * s / std::sqrt(static_cast<double>(n));
    if (task != 6) beside.push_back(mean - h);
    if (task != 5) beside.push_back(mean + h);
  } else if (task >= 10 && task <= 13) {
    beside.push_back(m0);
  }
  out.push_back("Средно: " + ReportFigures(beside, 4, 4)[0]);
  const std::string sLine = "Стандартно отклонение s : " + Fx(s);

  switch (task) {
  case 1:
  case 2:
  case 3: {
    if (hasS) out.push_back(sLine);
    // The standard error of the mean comes from the typed variance, so a missing s does not matter
    // here. With mean 10, variance 4, n = 16 and alpha 0.05, se is 0.5 and the interval is 10 -/+
    // 1.96 * 0.5, from 9.02 to 10.98.
    const double se = std::sqrt(sigma2 / n);
    out.push_back(kLong);
    if (task == 1) {
      const double c = -Z(alpha / 2);
      out.push_back(Fx2(mean - c * se, " <= m <= ", mean + c * se));
      out.push_back(kLong);
      out.push_back("Zt(" + P(alpha / 2) + ") = " + Fx(c));
    } else {
      const double c = -Z(alpha);
      out.push_back(task == 2 ? FxBeside(mean - c * se, mean) + " <= m" : "m <= " + FxBeside(mean + c * se, mean));
      out.push_back(kLong);
      out.push_back("Zt(" + fields.Alpha + ") = " + Fx(c));
    }
    return out;
  }
  case 4:
  case 5:
  case 6: {
    // Without a standard deviation the report ends after the mean, before a quantile is asked for.
    if (!hasS) return out;
    out.push_back(sLine);
    const double p = task == 4 ? alpha / 2 : alpha;
    // An interval leaves alpha/2 in each tail, a single bound puts all of alpha in one. For n = 9,
    // s = 3 and alpha 0.05, t(0.025, 8) is 2.306 and h = 2.306 * 3 / 3 = 2.306.
    const double t = T(n - 1, p);
    const double h = std::fabs(t) * s / std::sqrt(static_cast<double>(n));
    out.push_back(kLong);
    if (task == 4) out.push_back(Fx2(mean - h, " <= m <= ", mean + h));
    else out.push_back(task == 5 ? FxBeside(mean - h, mean) + " <= m" : "m <= " + FxBeside(mean + h, mean));
    out.push_back(kLong);
    out.push_back("tt(" + P(p) + ", " + I(n - 1) + ") = " + Fx(t));
    return out;
  }
  case 7:
  case 8:
  case 9: {
    if (!hasS) return out;
    const double v = s * s;
    out.push_back("Стандартно отклонение (СКО) s : " + Fx(s));
    out.push_back((task == 7 ? "Дисперсия V = s*s: " : "Дисперсия V = s*s : ") + Fx(v));
    out.push_back(kLong);
    const auto chiLine = [&](double p, double q) { return "chi2t(" + P(p) + ", " + I(n - 1) + ") = " + Fx(q); };
    if (task == 7) {
      // a, with the small upper tail, is the larger quantile, and as a divisor it gives the lower
      // limit. For v = 4, n = 10 and alpha 0.05, a = 19.023 and b = 2.700, so the variance lies
      // between 36 / 19.023 = 1.892 and 36 / 2.700 = 13.33.
      const double a = Chi(n - 1, alpha / 2), b = Chi(n - 1, 1 - alpha / 2);
      const double L = v * (n - 1) / a, U = v * (n - 1) / b;
      out.push_back("Дисперсия: " + Fx3(L, " <= ", v, " <= ", U));
      // The square root is increasing, so the limits of the standard deviation are the roots of
      // the variance limits and need no quantile of their own: 1.376 and 3.651 in the same
      // example.
      out.push_back("СКО      : " + Fx3(std::sqrt(L), " <= ", s, " <= ", std::sqrt(U)));
      out.push_back(kLong);
      out.push_back(chiLine(alpha / 2, a));
      out.push_back(chiLine(1 - alpha / 2, b));
    } else if (task == 8) {
      // All of alpha goes to the upper tail, which gives a smaller divisor and a tighter bound
      // than the two-sided lower limit: with v = 4, n = 10 and alpha 0.05, 36 / 16.919 = 2.128
      // instead of 1.892.
      const double a = Chi(n - 1, alpha);
      const double L = v * (n - 1) / a;
      out.push_back("Дисперсия: " + Fx2(L, " <= ", v));
      out.push_back("СКО      : " + Fx2(std::sqrt(L), " <= ", s));
      out.push_back(kLong);
      out.push_back(chiLine(alpha, a));
    } else {
      const double b = Chi(n - 1, 1 - alpha);
      const double U = v * (n - 1) / b;
      out.push_back("Дисперсия: " + Fx2(v, " <= ", U));
      out.push_back("СКО      : " + Fx2(s, " <= ", std::sqrt(U)));
      out.push_back(kLong);
      out.push_back(chiLine(1 - alpha, b));
    }
    return out;
  }
  case 10:
  case 11: {
    if (hasS) out.push_back(sLine);
    out.push_back(kLong);
    // The distance of the mean from m0 in standard errors. Mean 10.5, m0 10, variance 4 and n = 16
    // give 0.5 / 0.5 = 1, which is below 1.96 and keeps H0 at alpha 0.05.
    const double z = (mean - m0) / (std::sqrt(sigma2) / std::sqrt(static_cast<double>(n)));
    const double p = task == 10 ? alpha / 2 : alpha;
    const double c = -Z(p);
    MeanBlocks(out, task == 10, "H0:m = " + t1, "H1:m", t1, z, c);
    out.push_back("Z = " + Fx(z));
    out.push_back("Zt(" + P(p) + ") = " + Fx(c));
    Closing(out, conf, kLong);
    return out;
  }
  case 12:
  case 13: {
    out.push_back(kLong);
    // A missing s ends the report after the dash line. A zero s was refused before the heading, so
    // the division below has a positive divisor.
    if (!hasS) return out;
    const double t = (mean - m0) / (s / std::sqrt(static_cast<double>(n)));
    const double p = task == 12 ? alpha / 2 : alpha;
    const double c = T(n - 1, p);
    MeanBlocks(out, task == 12, "H0:m = " + t1, "H1:m", t1, t, c);
    out.push_back("t = " + Fx(t));
    out.push_back("tt(" + P(p) + "," + I(n - 1) + ") = " + Fx(c));
    Closing(out, conf, kLong);
    return out;
  }
  // Only 14 and 15 arrive here: 0 and anything above 15 returned earlier, and 1 to 13 have their
  // own cases. A new task number would need a case of its own.
  default: {  // 14, 15
    if (!hasS) return out;
    out.push_back("s^2: " + Fx(s * s));
    out.push_back(kLong);
    // Under H0 this follows chi-square with n - 1 degrees of freedom. With s^2 = 4, n = 10, v0 = 2
    // and alpha 0.05, x is 18: the two-sided test keeps H0 (2.700 < 18 < 19.023), while the
    // one-sided ">" test rejects it, since its limit is 16.919.
    const double x = s * s * (n - 1) / v0;
    const double p = task == 14 ? alpha / 2 : alpha;
    const double a = Chi(n - 1, p), b = Chi(n - 1, 1 - p);
    if (task == 14) {
      Block(out, "Двустранна проверка", "H0:V = " + t1, "H1:V <> " + t1, x > a || x < b, kLong);
    } else {
      Block(out, "Едностранна проверка", "H0:V = " + t1, "H1:V < " + t1, x < b, kLong);
      Block(out, "Едностранна проверка", "H0:V = " + t1, "H1:V > " + t1, x > a, kLong);
    }
    out.push_back("Chi2 = " + Fx(x));
    out.push_back("Chi2t(" + P(p) + "," + I(n - 1) + ") = " + Fx(a));
    out.push_back("Chi2t(" + P(1 - p) + "," + I(n - 1) + ") = " + Fx(b));
    Closing(out, conf, kLong);
    return out;
  }
  }
}

TPairedValues PairRows(const std::vector<double> &rows1, const std::vector<double> &rows2) {
  TPairedValues p;
  // Sets of different length come back with Paired false, no rows and no pairs.
  if (rows1.size() != rows2.size()) return p;
  p.Paired = true;
  // Counts all rows, including those skipped below, so a report can tell from X.size() < Rows that
  // some were left out. {1, missing, 3} against {4, 5, 6} gives X {1, 3}, Y {4, 6} and Rows 3.
  p.Rows = rows1.size();
  for (size_t i = 0; i < rows1.size(); ++i)
    if (Defined(rows1[i]) && Defined(rows2[i])) {
      p.X.push_back(rows1[i]);
      p.Y.push_back(rows2[i]);
    }
  return p;
}

double PairedCorrelation(const TDataVector &x, const TDataVector &y) {
  if (x.size() != y.size() || x.size() < 2) return MissingValue;
  const double mx = MeanOf(x), my = MeanOf(y);
  // Plain sums are enough: the divisors of the covariance and of the two variances cancel in the
  // ratio. x {1, 2, 3} and y {2, 4, 7} give sxy = 5, sxx = 2, syy = 12.667 and r = 5 /
  // sqrt(25.333) = 0.9934.
  long double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const long double dx = x[i] - mx, dy = y[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  // The product is zero when either set is constant, and r would then be a division by zero. The
  // negated comparison also catches a NaN.
  if (!(sxx * syy > 0)) return MissingValue;
  return static_cast<double>(sxy / std::sqrt(sxx * syy));
}

std::vector<std::string> TwoSampleReport(const TBasicStat &s1, const TBasicStat &s2, int task,
                                         const TTwoSampleFields &fields) {
  // When the Data lengths differ, PairRows returns unpaired: tasks 15 and 16 are then refused and
  // task 0 leaves out its correlation lines, while the other tasks are unaffected.
  return TwoSampleReport(s1, s2, task, fields, PairRows(s1.Data, s2.Data));
}

// The shared figures are computed up front for whichever task was asked, and some mean nothing for
// it; the refusals stop a task before it reads one it cannot use. Each task's branch then returns
// its own report, and what remains at the end is the significance test of the correlation. Here an
// unknown task number is refused before alpha is looked at.
std::vector<std::string> TwoSampleReport(const TBasicStat &s1, const TBasicStat &s2, int task,
                                         const TTwoSampleFields &fields, const TPairedValues &pairs) {
  if (task < 0 || task > 16) return {kNoTask};
  double alpha = 0;
  if (task >= 1 && !ReadAlpha(fields.Alpha, alpha)) return {kBadAlpha};
  if (s1.N == 0 || s2.N == 0) return {kNoData};
  const int n1 = s1.N, n2 = s2.N;
  // The correlation takes the pairs whose two values are both numbers, and says how many it took
  // when a row lacked one.
  const bool paired = pairs.Paired;
  // Stays missing for unpaired sets, so testing r alone is enough for task 0.
  const double r = paired ? PairedCorrelation(pairs.X, pairs.Y) : MissingValue;
  const int np = static_cast<int>(pairs.X.size());
  const std::string pairsLine = "Използвани двойки (редове с числа и в двата комплекта): " + I(np);
  const bool someRowsLeft = paired && pairs.X.size() < pairs.Rows;
  const double m1 = s1.Mean, m2 = s2.Mean, sd1 = s1.StdDev, sd2 = s2.StdDev;
  const bool has1 = Defined(sd1), has2 = Defined(sd2);
  const double conf = (1 - alpha) * 100;
  const double D = m1 - m2;
  // The tasks with known variances take them from the V1 and V2 fields, as the user typed or the
  // refill wrote them; the tasks with unknown variances hide those fields and estimate the
  // variances from the samples, at full precision (the fields' four decimals would turn a
  // variance of 1e-6 into 0). A set of one value has no variance of its own; its weight in the
  // pooled variance, N - 1, is 0.
  const bool knownVariances = (task >= 1 && task <= 3) || task == 10 || task == 11;
  const bool estimated = (task >= 4 && task <= 6) || task == 12 || task == 13;
  const double V1 = !estimated ? Value(fields.V1) : has1 ? sd1 * sd1 : 0;
  const double V2 = !estimated ? Value(fields.V2) : has2 ? sd2 * sd2 : 0;
  const std::string &n1Name = s1.Name, &n2Name = s2.Name;
  std::vector<std::string> out;
  // The two means with the decimals that tell them apart.
  const std::vector<std::string> means = ReportFigures({m1, m2}, 4, 4);

  if (task == 0) {
    out = {"Основни статистически величини:", "-----------------", "Означено като 1 е " + n1Name,
           "Означено като 2 е " + n2Name, "Брой елементи за 1: " + I(n1), "Брой елементи за 2: " + I(n2),
           "Средно за 1: " + means[0], "Средно за 2: " + means[1]};
    if (has1) out.push_back("Стандартно отклонение за s1 : " + Fx(sd1));
    if (has2) out.push_back("Стандартно отклонение за s2 : " + Fx(sd2));
    if (Defined(r)) {
      // The rows can match in number while the counts of values differ, when one set has empty
      // cells; the sentence then speaks of rows.
      out.push_back(std::string(n1 == n2 ? "Броят на елементите от \"" : "Броят на редовете от \"") + n1Name + "\" и \"" +
                    n2Name + "\" е равен.");
      out.push_back("Предполагайки че елементите са свързани по двойки, е възможно да се изчисли и анализира "
                    "коефициента на корелация.");
      out.push_back("Ако елементите не са свързани по двойки, всички резултати, касаещи коефициента на корелация "
                    "следва да се игнорират.");
      if (someRowsLeft) out.push_back(pairsLine);
      out.push_back("Коефициент на корелация r : " + Fx(r));
      out.push_back("Квадрат на коефициента на корелация r^2 : " + Fx(r * r));
    }
    return out;
  }

  // Refusals before any line of the task.
  if (knownVariances && !(V1 > 0 && V2 > 0)) return {kBadVariance};
  const int nu = n1 + n2 - 2;
  // With one value in each set nu is 0 and this quotient is unusable. The tasks that read it are
  // refused by the nu < 1 check first. Variances 16 and 4 with 5 and 10 values give (4 * 16 + 9 *
  // 4) / 13 = 7.692.
  const double sp2 = ((n1 - 1) * V1 + (n2 - 1) * V2) / nu;
  // The variances of the two means. With variances 16 and 4 and 5 and 10 values they are 3.2 and
  // 0.4, and the degrees of freedom below become 12.96 / (2.56 + 0.0178) = 5.03, against 13 for
  // the pooled test.
  const double g1 = V1 / n1, g2 = V2 / n2;
  // Welch's test: Satterthwaite's degrees of freedom (g1 + g2)^2 / (g1^2/(n1 - 1) + g2^2/(n2 - 1)),
  // not rounded, with the t distribution of that real number of degrees of freedom. They lie
  // between min(n1, n2) - 1 and n1 + n2 - 2.
  const double nuW = (g1 + g2) > 0 && n1 > 1 && n2 > 1
                         ? (g1 + g2) * (g1 + g2) / (g1 * g1 / (n1 - 1) + g2 * g2 / (n2 - 1))
                         : 0;
  const bool pooled = fields.AssumeEqual;
  if (estimated && nu < 1) return {kNoData};
  // Welch's statistic needs each set's own variance.
  if ((task == 12 || task == 13) && !pooled && (!has1 || !has2 || !(nuW > 0))) return {kNoData};
  if ((task == 12 || task == 13) && (pooled ? !(sp2 > 0) : !(g1 + g2 > 0))) return {kZeroSpread};
  // The intervals stand on the pooled spread as the pooled test does: none without it.
  if (task >= 4 && task <= 6 && !(sp2 > 0)) return {kZeroSpread};
  if ((task >= 7 && task <= 9) || task == 14) {
    if (!has1 || !has2) return {kNoData};
    // Both must be nonzero: the ratio divides by the second variance, and the test of equal
    // variances divides by whichever is smaller.
    if (sd1 == 0 || sd2 == 0) return {kZeroSpread};
  }
  if (task >= 15) {
    if (!paired) return {kUnequalCounts};
    // The interval divides by sqrt(np - 3) and so needs at least four pairs; the test has np - 2
    // degrees of freedom and needs at least three.
    if (np <= (task == 15 ? 3 : 2)) return {kNoData};
    if (!Defined(r)) return {kNoSpreadR};
    // At 1 or -1 the logarithm of the interval is infinite and the t statistic divides by sqrt(1 -
    // r * r) = 0. The missing case is tested first, so r is a real coefficient here.
    if (std::fabs(r) >= 1) return {kUnitR};
  }

  const auto dfLines = [&] {
    out.push_back("Степени на свобода n1: " + Fd(n1 - 1));
    out.push_back("Степени на свобода n2: " + Fd(n2 - 1));
  };
  // The lambdas append to out by reference, so the place of a call fixes the place of its lines.
  // This one also adds the assumption about the variances for tasks 12 and 13, directly under the
  // heading.
  const auto opening = [&](const std::string &heading) {
    out.push_back(heading);
    if (task == 12 || task == 13)
      out.push_back(pooled ? "Допуска се че дисперсиите са равни" : "Допуска се че дисперсиите не са равни");
    out.push_back(kLong);
    dfLines();
    out.push_back("Средно 1: " + means[0]);
    out.push_back("Средно 2: " + means[1]);
  };
  const auto knownLines = [&] {
    out.push_back("V1 (" + n1Name + ") = " + fields.V1);
    out.push_back("V2 (" + n2Name + ") = " + fields.V2);
  };

  if (task >= 1 && task <= 3) {
    static const char *const h[] = {"", "%, Двустранен доверителен интервал за m1-m2 при известни дисперсии",
                                    "%,  Долна доверителна граница за m1-m2 при известни дисперсии",
                                    "%,  Горна доверителна граница за m1-m2 при известни дисперсии"};
    opening(P(conf) + h[task]);
    // Independent means add their variances. With g1 = g2 = 1 the standard error is 1.414; for D =
    // 3 and alpha 0.05 the interval is 3 -/+ 1.96 * 1.414, from 0.228 to 5.772.
    const double se = std::sqrt(g1 + g2);
    const double p = task == 1 ? alpha / 2 : alpha;
    const double c = -Z(p);
    // A one-sided task passes a missing value for the end it does not print, so only the printed
    // bound influences the decimals of the difference.
    out.push_back("Ср1-Ср2: " + DifferenceBeside(D, task == 3 ? MissingValue : D - c * se, task == 2 ? MissingValue : D + c * se));
    knownLines();
    out.push_back(kLong);
    if (task == 1) out.push_back(Fx2(D - c * se, " <= m1-m2 <= ", D + c * se));
    else out.push_back(task == 2 ? FxBeside(D - c * se, D) + " <= m1-m2" : "m1-m2 <= " + FxBeside(D + c * se, D));
    out.push_back(kLong);
    out.push_back("Zt(" + P(p) + ") = " + Fx(c));
    return out;
  }
  if (task >= 4 && task <= 6) {
    static const char *const h[] = {"", "", "", "", "%, Двустранен доверителен интервал за m1-m2 при неизвестни дисперсии",
                                    "%, Долна доверителна граница за m1-m2 при неизвестни дисперсии",
                                    "%, Горна доверителна граница за m1-m2 при неизвестни дисперсии"};
    opening(P(conf) + h[task]);
    const double p = task == 4 ? alpha / 2 : alpha;
    const double t = T(nu, p);
    // Pooled variance 7.692 with 5 and 10 values gives a standard error of sqrt(7.692 * 0.3) =
    // 1.519; times t(0.025, 13) = 2.160 that is 3.282, so D = 4 gives 0.718 to 7.282.
    const double h2 = std::fabs(t) * std::sqrt(sp2 * (1.0 / n1 + 1.0 / n2));
    out.push_back("Ср1-Ср2: " + DifferenceBeside(D, task == 6 ? MissingValue : D - h2, task == 5 ? MissingValue : D + h2));
    out.push_back(kLong);
    if (task == 4) out.push_back(Fx2(D - h2, " <= m1-m2 <= ", D + h2));
    else out.push_back(task == 5 ? FxBeside(D - h2, D) + " <= m1-m2" : "m1-m2 <= " + FxBeside(D + h2, D));
    out.push_back(kLong);
    out.push_back("tt(" + P(p) + ", " + I(nu) + ") = " + Fx(t));
    out.push_back("Sp = " + Fx(sp2));
    return out;
  }
  if (task >= 7 && task <= 9) {
    static const char *const h[] = {"%, Двустранен доверителен интервал за V1/V2",
                                    "%, Долна доверителна граница за V1/V2",
                                    "%, Горна доверителна граница за V1/V2"};
    out.push_back(P(conf) + h[task - 7]);
    out.push_back(kLong);
    dfLines();
    out.push_back("s1^2: " + Fx(sd1 * sd1));
    out.push_back("s2^2: " + Fx(sd2 * sd2));
    const double R = sd1 * sd1 / (sd2 * sd2);
    out.push_back("(s1^2)/(s2^2): " + Fx(R));
    // The degrees of freedom are crossed on purpose: the limits multiply R by the quantile, and
    // (V1/V2) / R follows F with n2 - 1 and n1 - 1. Putting them in sample order would give wrong
    // limits whenever the sizes differ.
    const int nu1 = n2 - 1, nu2 = n1 - 1;
    const auto fLine = [&](double p, double q) {
      return "Ft(" + P(p) + ", " + I(nu1) + "," + I(nu2) + ") = " + Fx(q);
    };
    out.push_back(kLong);
    if (task == 7) {
      // The upper-tail probability 1 - alpha/2 gives the smaller quantile, hence the lower limit.
      // For R = 2, 11 values in each set and alpha 0.05, the quantiles are 0.269 and 3.717 and the
      // limits 0.538 and 7.43.
      const double a = F(nu1, nu2, 1 - alpha / 2), b = F(nu1, nu2, alpha / 2);
      out.push_back(Fx2(R * a, " <= V1/V2 <= ", R * b));
      out.push_back(kLong);
      out.push_back(fLine(1 - alpha / 2, a));
      out.push_back(fLine(alpha / 2, b));
    } else if (task == 8) {
      const double a = F(nu1, nu2, 1 - alpha);
      out.push_back(FxBeside(R * a, R) + " <= V1/V2");
      out.push_back(kLong);
      out.push_back(fLine(1 - alpha, a));
    } else {
      const double b = F(nu1, nu2, alpha);
      out.push_back("V1/V2 <= " + FxBeside(R * b, R));
      out.push_back(kLong);
      out.push_back(fLine(alpha, b));
    }
    return out;
  }
  if (task == 10 || task == 11) {
    opening(task == 10 ? "Проверка на хипотези за равенство на математически очаквания при известни дисперсии "
                         "(двустранна проверка)"
                       : "Проверка на хипотези за равенство на математически очаквания при известни дисперсии "
                         "(едностранна проверка)");
    knownLines();
    out.push_back(kLong);
    const double z = D / std::sqrt(g1 + g2);
    const double p = task == 10 ? alpha / 2 : alpha;
    const double c = -Z(p);
    MeanBlocks(out, task == 10, "H0:m1 = m2", "H1:m1", "m2", z, c);
    out.push_back("Z = " + Fx(z));
    out.push_back("Zt(" + P(p) + ") = " + Fx(c));
    Closing(out, conf, kLong);
    return out;
  }
  if (task == 12 || task == 13) {
    opening(task == 12 ? "Проверка на хипотези за равенство на две математически очаквания при неизвестни "
                         "дисперсии (двустранна проверка)"
                       : "Проверка на хипотези за равенство на две математически очаквания при неизвестни "
                         "дисперсии (едностранна проверка)");
    out.push_back(kLong);
    // The choice can change the verdict. With D = 4, variances 16 and 4, and 5 and 10 values, the
    // pooled t is 4 / 1.519 = 2.633, above 2.160 at alpha 0.05, so H0 is rejected; the unpooled t
    // is 4 / 1.897 = 2.108, below about 2.57, so it is kept.
    const double t = pooled ? D / std::sqrt(sp2 * (1.0 / n1 + 1.0 / n2)) : D / std::sqrt(g1 + g2);
    const double df = pooled ? nu : nuW;
    const double p = task == 12 ? alpha / 2 : alpha;
    // The real-valued quantile is needed because nuW is usually fractional; the pooled count
    // passes through the same call as a whole number.
    const double c = static_cast<double>(StudentQuantileReal(df, p));
    MeanBlocks(out, task == 12, "H0:m1 = m2", "H1:m1", "m2", t, c);
    out.push_back("t = " + Fx(t));
    out.push_back("tt(" + P(p) + "," + Df(df) + ") = " + Fx(c));
    Closing(out, conf, kLong);
    return out;
  }
  if (task == 14) {
    out.push_back("Проверка на хипотези за равенство на две дисперсии");
    out.push_back(kLong);
    dfLines();
    out.push_back("s1^2: " + Fx(sd1 * sd1));
    out.push_back("s2^2: " + Fx(sd2 * sd2));
    out.push_back(kLong);
    // The larger variance over the smaller; the two-sided test compares with F at alpha/2.
    const bool first = sd1 > sd2;
    const double fv = first ? (sd1 / sd2) * (sd1 / sd2) : (sd2 / sd1) * (sd2 / sd1);
    // The degrees of freedom must follow the variance that went on top. For deviations 2 and 4
    // with 11 and 16 values, the second is on top: fv = 4 with 15 and 10 degrees of freedom. At
    // alpha 0.05 the limit is about 3.52, so H0 is rejected. Since fv is at least 1, only the
    // upper quantile is compared.
    const int nu1 = first ? n1 - 1 : n2 - 1, nu2 = first ? n2 - 1 : n1 - 1;
    const double c = F(nu1, nu2, alpha / 2);
    Block(out, "Двустранна проверка", "H0:V1 = V2", "H1:V1 <> V2", fv > c, kLong);
    out.pop_back();  // the F line follows the verdicts directly
    out.push_back("F = " + Fx(fv));
    out.push_back(kLong);
    out.push_back("Ft(" + P(alpha / 2) + "," + I(nu1) + "," + I(nu2) + ") = " + Fx(c));
    Closing(out, conf, kLong);
    return out;
  }
  // Correlation, Fisher's transformation for the interval.
  const double c = -Z(alpha / 2);
  if (task == 15) {
    out.push_back(P(conf) + "%, Доверителен интервал за коефициента на корелация");
    out.push_back(kShort);
    out.push_back("r = " + Fx(r));
    if (someRowsLeft) out.push_back(pairsLine);
    out.push_back("Степени на свобода: " + I(np - 2));
    // The transformed r is close to normal with standard error 1 / sqrt(np - 3), so the limits are
    // taken there and tanh brings them back inside -1 to 1. For r = 0.5, 28 pairs and alpha 0.05,
    // w = 0.549 and the step is 0.392, giving 0.156 to 0.736, not symmetric about r.
    const double w = 0.5 * std::log((1 + r) / (1 - r));
    const double U = std::tanh(w + c / std::sqrt(np - 3.0)), L = std::tanh(w - c / std::sqrt(np - 3.0));
    out.push_back(kShort);
    out.push_back(Fx2(L, " <= rho <= ", U));
    out.push_back(kShort);
    out.push_back("Zt(" + P(alpha / 2) + ") = " + Fx(c));
    out.push_back(kShort);
    return out;
  }
  // Only task 16 is left at this point; the earlier ones have returned.
  out.push_back("Проверка значимостта на коефициента на корелация");
  out.push_back(kShort);
  out.push_back("r = " + Fx(r));
  if (someRowsLeft) out.push_back(pairsLine);
  out.push_back("Степени на свобода: " + I(np - 2));
  // Tests r against zero using np - 2 degrees of freedom. For r = 0.5 and 27 pairs, t = 0.5 * 5 /
  // sqrt(0.75) = 2.887, above t(0.025, 25) = 2.060, so H0 is rejected at alpha 0.05.
  const double t = r * std::sqrt(np - 2.0) / std::sqrt(1 - r * r);
  const double ct = T(np - 2, alpha / 2);
  const bool reject = std::fabs(t) >= ct;  // here equality rejects
  out.push_back(kShort);
  out.push_back(std::string("H0:rho = 0 - ") + Verdict(reject));
  out.push_back(std::string("H1:rho <> 0 - ") + Opposite(reject));
  out.push_back(kShort);
  out.push_back("t = " + Fx(t));
  out.push_back("tt(" + P(alpha / 2) + "," + I(np - 2) + ") = " + Fx(ct));
  Closing(out, conf, kShort);
  return out;
}
