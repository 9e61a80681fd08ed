#include "boxcoxcontrol.h"

#include "Dlg.h"
#include "SysUtils.h"
#include "boxcoxsearch.h"
#include "datatable.h"
#include "moments.h"
#include "msgbox.h"
#include "oxmat.h"
#include "shellhost.h"
#include "StdText.h"
#include "formcontrols.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressDialog>

#include <cmath>

namespace {

constexpr int kMaxWriteColumn = 16384;  // a typed target column beyond this is refused

using vcl::S;
using vcl::Q;
using ox::form::EditNumber;

}  // namespace

TBoxCoxController::TBoxCoxController(QWidget *window, double &lambda, double &shift, QLineEdit *lambdaEdit,
                                     QLineEdit *shiftEdit, QLineEdit *calcEdit, QLineEdit *calcResultEdit)
    : QObject(window), window_(window), lambda_(lambda), shift_(shift), lambdaEdit_(lambdaEdit), shiftEdit_(shiftEdit),
      calcEdit_(calcEdit), calcResultEdit_(calcResultEdit) {}

bool TBoxCoxController::EnsureShift(double dataMin) {
  if (!(std::fabs(shift_) + dataMin < 0)) return true;
  const QString refuse = QStringLiteral("Не, откажи");
  if (AskQuestion(QStringLiteral("BoxCox изисква положителни данни .. "),
                  QStringLiteral("Трансформацията на БоксКокс изисква данните да са положителни"),
                  QStringLiteral("Да се изместят ли данните с минималната им стойност |") + Q(vcl::Format("%g", dataMin)) + "|?",
                  QStringLiteral("Да, измести"), refuse) == refuse)
    return false;
  shift_ = std::fabs(dataMin);
  return true;
}

void TBoxCoxController::Refresh() {
  if (Redraw) Redraw();
  CalcForward();
}

void TBoxCoxController::LambdaEdited() {
  const double v = EditNumber(lambdaEdit_);
  if (IsMissing(v)) return;
  lambda_ = v;
  Refresh();
}

void TBoxCoxController::ShiftEdited() {
  const double v = EditNumber(shiftEdit_);
  shift_ = IsMissing(v) ? 0 : v;
  Refresh();
}

void TBoxCoxController::SetLambda(double lambda) {
  lambda_ = lambda;
  lambdaEdit_->setText(Q(vcl::Format("%10.5g", lambda)));
  Refresh();
}

void TBoxCoxController::CalcForward() {
  double x = EditNumber(calcEdit_);
  if (IsMissing(x)) {
    calcResultEdit_->clear();
    return;
  }
  if (x + shift_ < 0) {
    x = -shift_;
    calcEdit_->setText(Q(vcl::Format("%7.6g", x)));
  }
  const double y = BoxCoxTransform(x, lambda_, shift_);
  calcResultEdit_->setText(IsMissing(y) ? QString() : Q(vcl::Format("%7.6g", y)));
}

void TBoxCoxController::CalcInverse() {
  const double y = EditNumber(calcResultEdit_);
  if (IsMissing(y)) {
    calcEdit_->clear();
    return;
  }
  const double x = InverseBoxCoxTransform(y, lambda_, shift_);
  calcEdit_->setText(IsMissing(x) ? QString() : Q(vcl::Format("%7.6g", x)));
}

void TBoxCoxController::Search() {
  if (searching_) return;
  searching_ = true;
  QPointer<TBoxCoxController> self(this);
  const auto finish = [this, self] {
    if (!self) return;
    searching_ = false;
    if (progress_) {
      progress_->hide();
      progress_->deleteLater();
    }
    progress_ = nullptr;
  };
  SetLambda(1);
  if (AfterStep) AfterStep(false);
  if (HasData && !HasData()) {
    finish();
    ShowMessage(QStringLiteral("Недостатъчно данни"));
    return;
  }
  const double bound = BoxCoxSearchBound(shift_, DataMax ? DataMax() : -1e304);
  const double p1 = CurrentP ? CurrentP() : MissingValue;
  if (!IsMissing(p1) && p1 > 0.05 &&
      AskQuestion(QStringLiteral("Нормално разпределение .. ?"), QStringLiteral("Данните вече са с нормално разпределение (p > 0.05)"),
                  QStringLiteral("Въпреки това, желаете ли да се направи трансформация?"), QStringLiteral("Да"),
                  QStringLiteral("Не")) == QStringLiteral("Не")) {
    finish();
    return;
  }
  stop_ = false;
  progress_ = new QProgressDialog(QStringLiteral("Търсене на ламбда ..."), QStringLiteral("Спри"), 0, 0, window_);
  progress_->setObjectName(QStringLiteral("BoxCoxProgress"));
  progress_->setWindowTitle(QStringLiteral("Box-Cox"));
  progress_->setWindowModality(Qt::ApplicationModal);
  progress_->setMinimumDuration(0);
  connect(progress_, &QProgressDialog::canceled, this, [this] { stop_ = true; });
  progress_->show();
  const TBoxCoxSearchResult r = BoxCoxLambdaSearch(
      bound,
      [this, self](double lambda) {
        lambda_ = lambda;
        lambdaEdit_->setText(Q(vcl::Format("%10.5g", lambda)));
        Refresh();
        if (AfterStep) AfterStep(true);
        QCoreApplication::processEvents();
        if (!self) return MissingValue;
        return CurrentP ? CurrentP() : MissingValue;
      },
      [this, self] { return !self || stop_; });
  if (!self) return;
  finish();
  SetLambda(r.Lambda);
  if (AfterStep) AfterStep(true);
  const double p = CurrentP ? CurrentP() : MissingValue;
  if (IsMissing(p) || p < 0.05)
    ShowMessage(QStringLiteral(" Трансформацията на Box-Cox не успя да достигне нормално разпределение (p<0.05)"));
  else if (Drawable && !Drawable())
    // Data far from 0 with an exponent far from 0: the transformed values round to one number, or
    // leave the range of numbers; the test saw their spread, the chart and the cells cannot.
    ShowMessage(QStringLiteral(" Трансформацията на Box-Cox достига нормално разпределение (p>=0.05) при ламбда = ") +
                lambdaEdit_->text().trimmed() +
                QStringLiteral(", но трансформираните стойности не могат да бъдат изобразени и записани: "
                               "те са практически равни или извън обхвата на числата."));
  else
    ShowMessage(QStringLiteral(" Трансформацията приключи успешно."));
}

void TBoxCoxController::WriteBack(const std::vector<double> &values, const std::vector<int> &rows, int dataRowCount) {
  IShellHost *host = ShellHost();
  IDataWriteTarget *target = host ? host->CurrentDataWindow() : nullptr;
  if (!target) return;
  if (values.empty() || rows.size() != values.size() || dataRowCount < 1) {
    ShowMessage(QStringLiteral("Недостатъчно данни"));
    return;
  }
  ox::TDataTable &table = target->Table();
  oxgrid::GridData &g = table.Grid();
  const int first = g.FixedRows();
  if (g.RowCount() < first + dataRowCount) g.SetRowCount(first + dataRowCount + 2);
  const auto grow = [&](int col) {
    if (col < g.ColCount()) return;
    g.SetColCount(col + 1);
    table.GrowDescriptors();
    target->SetFixedText();
  };
  const auto isFree = [&](int col) {
    for (int r = first; r < first + dataRowCount; ++r)
      if (!ox::TrimText(g.Cell(col, r)).empty()) return false;
    return true;
  };
  int b = 1;
  for (;; ++b) {
    grow(b);
    if (isFree(b)) break;
  }
  TDlgOptions o;
  ClearDlgOptions(o);
  o.Line1 = QStringLiteral("Има подходящо място в таблицата за тези данни, в колона ") + QString::number(b) + ".";
  o.Line2 = QStringLiteral("Желаете ли да запишете тези данни там или ще зададете колоната ръчно?");
  o.Button1 = QStringLiteral("Да - използвай намерената колона");
  o.Button2 = QStringLiteral("Не - ще задам колоната");
  ExecuteDlgOptions(o);
  if (!o.Result.contains(QStringLiteral("използвай"))) {
    ClearDlgOptions(o);
    o.Line1 = QStringLiteral("Моля въведете колона за този план. ");
    o.Line3 = QStringLiteral("Колона :");
    o.EditText = QString::number(b);
    o.Button1 = QStringLiteral("OK");
    ExecuteDlgOptions(o);
    if (o.Result.isEmpty()) return;  // closed without an answer: nothing is written
    const std::string text = S(o.EditText);
    const int32_t typed = StrToIntAny(text);
    if (typed == MissingInt || typed < 1 || typed > kMaxWriteColumn || !IsNumber(text) ||
        static_cast<double>(typed) != static_cast<double>(StrToFloatAny(text))) {
      ShowMessage(QStringLiteral("Невалиден номер на колона: ") + o.EditText);
      return;
    }
    b = typed;
  }
  grow(b);
  // The block starts at the name row: the header and the descriptor are written too.
  target->SaveUndo("Бокс-Кокс", first - 1, first + dataRowCount - 1, b, b);
  // The exponent the values were computed with, whole (the field shows it to five digits).
  const std::string header = "Lambda=" + FloatToStrExact(lambda_);
  g.SetCell(b, first - 1, header);
  table.GrowDescriptors();
  table.ColumnDescriptors[b] = header + ";n";
  // Each value goes back to the row it came from; rows left out stay empty.
  for (int r = first; r < first + dataRowCount; ++r) g.SetCell(b, r, std::string());
  for (size_t i = 0; i < values.size(); ++i) {
    const int row = first + rows[i] - 1;
    if (row >= first && row < first + dataRowCount) g.SetCell(b, row, FloatToStrExact(values[i]));
  }
  target->SetFixedText();
  ShowMessage(QStringLiteral("Готово - данните са записани в таблицата!"));
  target->MarkChangedAndRefresh();
}
