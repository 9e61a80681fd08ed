#include "RegrReport.h"

#include "reportfigures.h"

#include <cmath>

#include "outil.h"
#include "SysUtils.h"

using vcl::Format;

namespace {

const std::string kDash(77, '-');

std::string SquareText(double rootValue, double square) {
  if (rootValue < 0) return "0 (<0)";
  if (rootValue > 1) return "0 (>1)";
  return FormatWithFallbackOf("%5.5f", square);
}

} // namespace

std::string TermLabel(const std::string &name) {
  std::string s;
  for (size_t i = 1; i < name.size(); ++i)
    if (name[i] != ',') s += name[i];
  return s + " ";
}

namespace {

bool Figure(double v) { return std::isfinite(v) && !IsMissing(v); }

// The decimals a fixed text shows (its digits after the separator); -1 for a text in general
// notation.
int ShownDecimals(const std::string &text, char sep) {
  if (text.find('E') != std::string::npos) return -1;
  const size_t at = text.find(sep);
  return at == std::string::npos ? 0 : static_cast<int>(text.size() - at - 1);
}

// y beside its prediction: where the texts of their fields (ty in 9 characters, tp in 10) do not
// give two significant digits of y - yp, both take the decimals that do, as ReportFigures gives
// them (1000000.059 beside 1000000.043, where each field alone keeps 1000000.1 and 1000000.04, or
// 1000.000010 beside 1000.000030 for "%9.4f" 1000.0000 twice). Values closer than 1e-10 of the
// larger differ by rounding only.
void TellApart(double y, double yp, std::string &ty, std::string &tp) {
  if (!Figure(y) || !Figure(yp)) return;
  const double gap = std::fabs(y - yp), largest = std::max(std::fabs(y), std::fabs(yp));
  if (gap <= 1e-10 * largest) return;
  // The common row: both with the field's four decimals, which show a gap from 0.001 on.
  const char sep = vcl::DecimalSeparator();
  if (gap >= 1e-3 && ShownDecimals(ty, sep) == 4 && ShownDecimals(tp, sep) == 4) return;
  const double half = 0.5 * std::pow(10.0, std::floor(std::log10(gap)) - 1);
  const auto shows = [half](const std::string &text, double v) {
    const double back = static_cast<double>(StrToFloatAny(vcl::Trim(text)));
    return !IsMissing(back) && std::fabs(back - v) <= half;
  };
  if (shows(ty, y) && shows(tp, yp)) return;
  ty = ReportFigures({y, yp}, 9, 0)[0];
  tp = ReportFigures({y, yp}, 10, 0)[1];
}

} // namespace

std::string ObservationRowText(int number, const RegrObsRow &o) {
  // A million rows: each field is written by AppendFixedFigure, which gives the text of the
  // general formatter without reading a pattern.
  const std::string flags = std::string(o.flagX ? "X" : "") + (o.flagR ? "R" : "");
  std::string line;
  line.reserve(96);  // the row's width: no growth on the way
  line += std::to_string(number);
  if (line.size() < 4) line.insert(0, 4 - line.size(), ' ');
  line.append(4 - flags.size(), ' ');
  line += flags;
  std::string y, yp;
  AppendFixedFigure(y, o.y, 9, 4);
  AppendFixedFigure(yp, o.yp, 10, 4);
  TellApart(o.y, o.yp, y, yp);
  // y fills its nine characters from 1000 on: a blank keeps it from the flags.
  AppendColumn(line, y);
  line += ' ';
  line += yp;
  for (double v : {o.e, o.press, o.sePred, o.stdRes}) {
    line += ' ';
    AppendFixedFigure(line, v, 10, 4);
  }
  return line;
}

std::vector<std::string> RegressionReport(const RegrRunResult &r, const RegrSettings &settings) {
  std::vector<std::string> out;
  const RegrData &d = *r.data;
  const int n = d.n, p = r.p, k = d.k;
  switch (r.status) {
    case RegrStatus::NotEnoughData:
    case RegrStatus::NoTerms:
    case RegrStatus::DataError:
      out.push_back(r.message);
      return out;
    default:
      break;
  }
  if (p > n)
    out.push_back(Format("*** Броят на коефициентите (%3d) не бива да надвишава броя на избраните наблюдения (%3d)", p, n));
  if (d.coding == 3) out.push_back("Моделът ще бъде изведен със стандартизирани променливи");
  if (d.coding == 1) out.push_back("Моделът ще бъде изведен с нормирани в граници (-1; 1) променливи");
  out.push_back("Резултати :");
  out.insert(out.end(), r.passMessages.begin(), r.passMessages.end());
  switch (r.status) {
    case RegrStatus::BadTerm:
    case RegrStatus::ConstantResponse:
      out.push_back(r.message);
      return out;
    case RegrStatus::Singular:  // its line is the last pass message
    case RegrStatus::Stopped:
      return out;
    default:
      break;
  }
  out.push_back(kDash);
  out.insert(out.end(), d.attributeLines.begin(), d.attributeLines.end());
  out.push_back("Наблюдения: " + std::to_string(n));
  if (const std::string left = LeftOutRowsNotice(d.responseName, d.droppedRows, d.belowBlank); !left.empty())
    out.push_back(left);
  out.push_back("Входни променливи: " + std::to_string(k));
  out.push_back("Брой избрани коефициенти: " + std::to_string(p));
  out.push_back("Обозначения: ");
  for (int j = 0; j < k; ++j)
    out.push_back("\tx" + std::to_string(j + 1) + " <--> " + d.inputNames[static_cast<size_t>(j)]);
  out.push_back("\ty <--> " + d.responseName);
  out.push_back(kDash);
  if (p <= n) out.push_back(r.equation);
  out.push_back(kDash);
  if (p == n) {
    out.push_back("*** Тъй като броя на избраните коефициенти (" + std::to_string(n) +
                  ") е равен на броя на наблюденията (" + std::to_string(n) +
                  "), статистически анализ на резултатите не може да се направи.");
    return out;
  }
  if (p > n) {
    out.push_back("*** Тъй като броя на избраните коефициенти (" + std::to_string(p) +
                  ") е по-голям от броя на наблюденията (" + std::to_string(n) +
                  "), регресионен анализ на зададения модел не може да се изпълни.");
    return out;
  }
  // Coefficient table.
  out.push_back(Format("%11s%11s%11s%11s%11s%12s%7s", "Регресор", "Коеф", "Ст.Откл", "t", "p", "Значимост", "VIF"));
  for (int j = 0; j < p; ++j) {
    const size_t J = static_cast<size_t>(j);
    const std::string label = TermLabel(r.terms[J].name);
    std::string line;
    if (r.tested[J]) {
      const std::string mark = r.pval[J] > settings.alphaT ? "-" : "+";
      line = FormatWithFallbackOf("%11s %10.3f %10.3f %10.3f %10.3f%8s", label, r.b[J], r.se[J], r.t[J], r.pval[J], mark);
    } else {
      // A coefficient without a positive variance has no test.
      line = FormatWithFallbackOf("%11s %10.3f %10.3f %10s %10s%8s", label, r.b[J], r.se[J], "", "", "");
    }
    if (!r.terms[J].vars.empty()) {
      // A factor that could not be formed is shown as "-", never as a number that would hide
      // the collinearity.
      const double v = r.vif[J];
      if (!r.vifComputed)
        line += Format(" %10s", "-");
      else if (std::fabs(v) >= 100)
        line += FormatWithFallbackOf(" %10.3e", v);
      else
        line += FormatWithFallbackOf(" %10.3f", v);
    }
    out.push_back(line);
  }
  out.push_back(Format("    Значимостта на коефициентите е определена при ниво = %3.2f", settings.alphaT));
  if (settings.anovaDetail >= 1 && settings.anovaDetail <= 3) {
    out.push_back(kDash);
    out.push_back("-" + std::string(25, ' ') + "Дисперсионен анализ (ANOVA)" + std::string(23, ' ') + "-");
    out.push_back(kDash);
    out.push_back(Format("%14s%15s%10s%12s%12s%10s", "Източник", "Сума квадр.", "Ст.Своб.", "Дисперсия", "F", "P"));
    const std::string model = JoinColumns({Format("%14s", "Модел"), FormatWithFallbackOf("%15.5f", r.ssr),
                                       Format("%7d", r.dfr), FormatWithFallbackOf("%15.5f", r.msr)});
    if (r.dfr < 1 || r.dfe < 1)  // no test (F and its p are missing): blanks, as for a coefficient without one
      out.push_back(model + Format("%14s %10s", "", ""));
    else
      out.push_back(JoinColumns({model, FormatWithFallbackOf("%14.5f", r.f)}) + FormatWithFallbackOf(" %10.5f", r.pF));
    out.push_back(JoinColumns({Format("%14s", "Остатък"), FormatWithFallbackOf("%15.5f", r.sse), Format("%7d", r.dfe),
                           FormatWithFallbackOf("%15.5f", r.mse)}));
    out.push_back(JoinColumns({Format("%14s", "Общо"), FormatWithFallbackOf("%15.5f", r.sst), Format("%7d", r.dft)}));
  }
  if (r.sumsBad) {
    out.push_back("*** Изчислителни грешки при сумите на квадрат : " + ReportFigure(r.delta, 10, 5));
    out.push_back("*** Поради мултиколинеарност, изчислителните грешки са значителни");
    out.push_back("*** Получените резултати са неточни. Опитайте друга структура на модела");
  } else if (r.sumsNotice) {
    out.push_back("*** Изчислителни грешки при сумите на квадрат : " + ReportFigure(r.delta, 10, 5));
    out.push_back("*** Поради слаба мултиколинеарност, се е натрупала незначителна изчислителна грешка");
  }
  if (settings.calcPress) {
    out.push_back(kDash);
    out.push_back("-" + std::string(21, ' ') + "Предсказани стойности и остатъци" + std::string(22, ' ') + "-");
    out.push_back(kDash);
    out.push_back(Format("%4s%3s%8s%12s%12s%12s%12s%12s", "N", "", "y", "yp", "y-yp", "PRESS(i)", "SE pred.", "Ст. остатък"));
    bool anyX = false, anyR = false;
    for (size_t i = 0; i < r.ObsCount(); ++i) {
      const RegrObsRow o = r.ObsRow(i);
      anyX = anyX || o.flagX;
      anyR = anyR || o.flagR;
      out.push_back(ObservationRowText(static_cast<int>(i) + 1, o));
    }
    if (anyX || anyR) {
      out.push_back(kDash);
      if (anyX) out.push_back("   С X са обозначени наблюдения с голямо влияние.");
      if (anyR)
        out.push_back("   С R са обозначени наблюдения с голяма абсолютна стойност на стандартизирания остатък (>2)");
    }
  }
  out.push_back(kDash);
  out.push_back(Format(" T(%3.3f,%d)=%5.5f; F(%3.3f,%d,%d)=%5.5f", settings.alphaT / 2, r.dfe, r.tCrit, settings.alphaF,
                       r.dfr, r.dfe, r.fCrit));
  const std::string sText = r.mse < 0 ? std::string("0 (<0)") : FormatWithFallbackOf("%5.5f", std::sqrt(r.mse));
  out.push_back(Format(" Остатъчно СКО=%5s; R-sq=%5s; Radj-sq=%5s", sText, SquareText(r.r, r.r * r.r),
                       SquareText(std::sqrt(r.r2adj), r.r2adj)));
  if (settings.calcPress) {
    if (r.rSqPred < 0)
      out.push_back(" PRESS = " + ReportFigure(r.press, 5, 5) + Format("; R-sq(pred)=%5s", "0 (<0)"));
    else
      out.push_back(" PRESS = " + ReportFigure(r.press, 5, 5) + "; R-sq(pred)=" + ReportFigure(r.rSqPred, 5, 5));
  }
  if (settings.calcSeqSS) {
    out.insert(out.end(), r.seqMessages.begin(), r.seqMessages.end());
    out.push_back(kDash);
    out.push_back(Format("%11s%15s%15s", "Източник", "SeqSS", "Степ. Своб"));
    for (size_t j = 1; j < r.terms.size() && j - 1 < r.seqSS.size(); ++j) {
      std::string vars;
      for (int v : r.terms[j].vars) vars += std::to_string(v);
      out.push_back(JoinColumns({Format("%11s", vars), FormatWithFallbackOf("%15.5f", r.seqSS[j - 1]), Format("%15d", 1)}));
    }
  }
  return out;
}
