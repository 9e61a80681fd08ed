#include "RR.h"

#include "SysUtils.h"
#include "outil.h"
#include "reportfigures.h"

#include <cmath>

namespace {

const std::string kDashes73(73, '-');

// A figure of the report: the field's fixed decimals, or significant digits below their
// resolution (a variance in metres squared); a missing value reads "n\a".
std::string Figure(double v, int width, int decimals) {
  return ReplaceAll(ReportFigure(MissingToNaN(v), width, decimals), "NAN", "n\\a");
}

// A component and its percentage ("%18.8f %15.2f"); the percentage keeps its two decimals.
std::string Component(const char *label, double value, double percent) {
  return label + Figure(value, 18, 8) + FormatNA(" %15.2f", MissingToNaN(percent)) + "%";
}

std::string JoinLevels(const std::vector<std::string> &levels) {
  std::string s;
  for (size_t i = 0; i < levels.size(); ++i) s += (i ? "; " : "") + levels[i];
  return s;
}

void AnovaTable(const TRRAnovaTable &t, std::vector<std::string> &out) {
  out.push_back(" ");
  out.push_back("            Дисперсионен анализ (ANOVA)");
  out.push_back(kDashes73);
  out.push_back(vcl::Format("%12s%25s%11s", "Означение", "Име", "Бр. нива") + "     " + "Нива");
  for (size_t f = 0; f < 2; ++f) {
    std::string row = vcl::Format("%12s", "x" + vcl::Format("%d", static_cast<int>(f) + 1));
    AppendColumn(row, vcl::Format("%25s", t.FactorNames[f]));
    AppendColumn(row, vcl::Format("%11d", static_cast<int>(t.Levels[f].size())));
    out.push_back(row + "     " + JoinLevels(t.Levels[f]));
  }
  out.push_back(kDashes73);
  out.push_back(vcl::Format("%12s%12s%13s%12s%12s%12s", "Източник", "Суми", "Ст. свобода", "Дисперсия", "F", "P"));
  // Each field right-aligned in its column; a number wider than its column widens it
  // (AppendColumn), so that readings of 10^4 and more do not run into their neighbours.
  auto row = [&](const std::string &label, double ss, int df, const double *ms, const double *f, double p) {
    std::string line = vcl::Format("%12s", label);
    AppendColumn(line, ReportFigure(ss, 12, 5));
    AppendColumn(line, vcl::Format("%13d", df));
    if (ms) AppendColumn(line, ReportFigure(*ms, 12, 5));
    if (f) AppendColumn(line, ReportFigure(*f, 12, 5));
    if (!IsMissing(p)) AppendColumn(line, ReportFigure(p, 12, 5));
    out.push_back(line);
  };
  row("x1", t.SS[0], t.Df[0], &t.MS[0], &t.F[0], t.P[0]);
  row("x2", t.SS[1], t.Df[1], &t.MS[1], &t.F[1], t.P[1]);
  if (t.Interaction) row("x1*x2", t.SSI, t.DfI, &t.MSI, &t.FI, t.PI);
  row("Остатък", t.SSResidual, t.DfResidual, &t.MSResidual, nullptr, MissingValue);
  out.push_back(kDashes73);
  row("Общо", t.SSTotal, t.DfTotal, nullptr, nullptr, MissingValue);
  out.push_back("");
  std::string fit;
  if (t.MSResidual > 0) fit = "Остатъчно СКО = " + ReportFigure(std::sqrt(t.MSResidual), 0, 5);
  const double r2 = 1 - t.SSResidual / t.SSTotal;
  double adj = t.DfTotal < 1 ? -1 : 1 - t.MSResidual / (t.SSTotal / t.DfTotal);
  if (adj < 0) adj = 0;
  fit += "      R-sq = " + ReportFigure(r2, 0, 5) + "      R-sq (adj) = " + ReportFigure(adj, 0, 5);
  out.push_back(fit);
}

} // namespace

std::vector<std::string> RRReport(const TRRStudy &s, const TRRSettings &st) {
  std::vector<std::string> out;
  if (s.NotEnoughData) {
    if (!s.Message.empty()) out.push_back(s.Message);
    return out;
  }
  if (s.G < 2) {
    out.push_back("Определяне възможностите на измервателната система");
    out.push_back(std::string(51, '-'));
  } else {
    out.push_back("Анализ за повторяемост и възпроизводимост (R&R)");
    out.push_back(std::string(47, '-'));
  }
  out.push_back(" ");
  if (!s.AnovaUsed) {
    out.push_back("Метод: XBar-R");
    out.push_back(" ");
  } else {
    out.push_back("Метод: ANOVA");
    for (size_t i = 0; i < s.Tables.size(); ++i) {
      if (i > 0) out.push_back(" *** Ще се използва ANOVA без взаимодействия (критерий 0.25) ");
      AnovaTable(s.Tables[i], out);
    }
  }
  out.push_back("  ");
  if (s.G != 0 && st.Anova) {
    out.push_back("Изследват се: " + s.Operators);
    out.push_back(std::string(36, '-'));
  }
  out.push_back("X средно по всички данни  = " + Figure(s.Mean, 4, 8));
  out.push_back("Стд.Откл на всички данни  = " + Figure(s.SD, 4, 8));
  out.push_back("Дисперсия на всички данни = " + Figure(SafeSquare(s.SD), 4, 8));
  out.push_back(" ");
  if (s.G >= 2)
    out.push_back(s.CorrectedFormula ? "Възпроизводимостта е сметната по корегираната формула на Монтгомери"
                                     : "Възпроизводимостта е сметната по некорегираната формула на Монтгомери");
  const double tot = s.SigmaTot;
  auto pctOf = [&](double x) { return SafeMultiply(SafeDivide(x, tot), 100); };
  auto pct2Of = [&](double x) { return SafeMultiply(SafeSquare(SafeDivide(x, tot)), 100); };
  const bool components = s.AnovaUsed && s.G >= 2;
  out.push_back(Component("S - измервателна система       = ", s.SigmaMS, s.StudyPercents[0]));
  if (s.G >= 2) {
    out.push_back(Component("   S - повторяемост            = ", s.SigmaE, s.StudyPercents[1]));
    out.push_back(Component("   S - възпроизводимост        = ", s.SigmaO, s.StudyPercents[2]));
    if (components) {
      out.push_back(Component("     S - Оператор              = ", s.SigmaOperator, pctOf(s.SigmaOperator)));
      out.push_back(s.InteractionNotEstimated
                        ? "     S - Оператор*Продукт      : не може да бъде оценено"
                        : Component("     S - Оператор*Продукт      = ", s.SigmaInteraction, pctOf(s.SigmaInteraction)));
    }
  }
  out.push_back(Component("S - продукт                    = ", s.SigmaP, s.StudyPercents[3]));
  if (!s.Dominance) {
    out.push_back(Component("S - общо стандартно отклонение = ", tot, pctOf(tot)));
    out.push_back(" ");
  }
  out.push_back(Component("Var - измервателна система     = ", SafeSquare(s.SigmaMS), s.StudyPercents[4]));
  if (s.G >= 2) {
    out.push_back(Component("   Var - повторяемост          = ", SafeSquare(s.SigmaE), s.StudyPercents[5]));
    out.push_back(Component("   Var - възпроизводимост      = ", SafeSquare(s.SigmaO), s.StudyPercents[6]));
    if (components) {
      out.push_back(Component("     Var - Оператор            = ", SafeSquare(s.SigmaOperator), pct2Of(s.SigmaOperator)));
      out.push_back(s.InteractionNotEstimated
                        ? "     Var - Оператор*Продукт    : не може да бъде оценено"
                        : Component("     Var - Оператор*Продукт    = ", SafeSquare(s.SigmaInteraction), pct2Of(s.SigmaInteraction)));
    }
  }
  if (s.SigmaP != 0) out.push_back(Component("Var - продукт                  = ", SafeSquare(s.SigmaP), s.StudyPercents[7]));
  if (!s.Dominance) {
    out.push_back(Component("Var - обща дисперсия           = ", SafeSquare(tot), pct2Of(tot)));
    out.push_back(" ");
  }
  if (!IsMissing(s.PT6) || !IsMissing(s.PT515)) {
    out.push_back("Отношение Р/Т изчислено с 6*S(изм.сис.)    = " + Figure(s.PT6, 4, 8));
    out.push_back("Отношение Р/Т изчислено с 5,15*S(изм.сис.) = " + Figure(s.PT515, 4, 8));
  } else {
    out.push_back("Зада изчислите отношението Р/Т, въведете спецификационни граници в полето \"Настройки\"");
  }
  if (!IsMissing(s.MsToPart)) {
    out.push_back(" ");
    out.push_back("S-изм.сис./S-продукт (%) = " + FormatNA("%.2f", MissingToNaN(s.MsToPart)) + "%");
  }
  if (s.Ndc > 0) out.push_back("Брой на различните категории: " + vcl::Format("%d", s.Ndc));
  if (s.Dominance) {
    out.push_back(" ");
    out.push_back("-------- Внимание! ----------");
    out.push_back("Грешката в измервателната система е преобладаваща. Поради това");
    out.push_back("общата дисперсия и дисперсията на грешката в продукта не могат да се оценят точно.");
    out.push_back("Процентите показват съотношението на компонентите към дисперсията на всички данни,");
    out.push_back("която в случая не отразява сумата от дисперсиите на всички компоненти");
  }
  if (const std::string left = LeftOutNotice(s.DataName, s.BelowBlank, s.TextValues); !left.empty()) {
    out.push_back(" ");
    out.push_back(left);
  }
  if (st.Anova && s.Unsuitable) {
    out.push_back("");
    out.push_back("За дадената задача, R&R с ANOVA не е подходящ.");
    out.push_back("Опитайте с метода Xbar-R в раздела Настройки ");
  }
  return out;
}
