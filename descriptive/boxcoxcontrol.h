#pragma once
// TBoxCoxController: the Box-Cox tools that the histogram and the normal-plot windows share - the
// question that shifts negative data, the exponent and shift edits, the calculator forth and
// back, the exponent search and the write-back of the transformed values into the current data
// window (one undo step).
//
// The window owns the edits and the exponent and shift (the controller works on references to
// them) and tells the controller, through the hooks, how to redraw and what the last drawing
// gave. The search runs on the user-interface thread under a modal progress window whose "Спри"
// ends it; while it runs a second search is refused, and the progress window keeps the user from
// closing the window under it.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
#include <QProgressDialog>
class QWidget;

class TBoxCoxController : public QObject {
  Q_OBJECT
public:
  TBoxCoxController(QWidget *window, double &lambda, double &shift, QLineEdit *lambdaEdit, QLineEdit *shiftEdit,
                    QLineEdit *calcEdit, QLineEdit *calcResultEdit);

  // ---- Hooks the window sets -------------------------------------------------------------------
  std::function<void()> Redraw;             // draws again with the current exponent and shift
  std::function<double()> CurrentP;         // Anderson-Darling p of the last drawing, MissingValue when it failed
  std::function<bool()> HasData;            // at least two values were drawn
  std::function<double()> DataMax;          // largest value of the last extraction, before the transform
  std::function<void(bool searching)> AfterStep;  // after every redraw of the search (optional)
  // Whether the last drawing drew every transformed value (none undefined or beyond the range of
  // numbers, and a spread the chart can show); optional, true when not set.
  std::function<bool()> Drawable;

  // The shift question, asked when |Shift| + dataMin < 0: "Да, измести" sets Shift := |dataMin| and
  // returns true, "Не, откажи" returns false (the caller switches the transform off).
  bool EnsureShift(double dataMin);

  // The edits: exponent typed (ignored when not a number), shift typed (0 when not a number), the
  // calculator forth and back. Each exponent or shift change redraws and refreshes the calculator.
  void LambdaEdited();
  void ShiftEdited();
  void CalcForward();
  void CalcInverse();
  // Sets the exponent and its edit ("%10.5g"), redraws and refreshes the calculator.
  void SetLambda(double lambda);

  // The search of the exponent with the largest Anderson-Darling p-value (boxcoxsearch.h),
  // messages included: success needs p >= 0.05 and transformed values that can be drawn and
  // written (Drawable); the p-value is computed on numbers that keep the spread the transformed
  // values may round away. Refused while a search runs.
  void Search();
  bool Searching() const { return searching_; }
  // Ends a running search (the progress window's "Спри").
  void StopSearch() { stop_ = true; }
  // The progress window of the running search, nullptr otherwise.
  QProgressDialog *Progress() const { return progress_; }

  // Writes the transformed values into the current data window: each value values[i] into the
  // data row rows[i] (1-based) of a free column the user confirms or types, within a block of
  // dataRowCount rows whose other cells are emptied; one undo step "Бокс-Кокс". The header is
  // "Lambda=" and the exponent edit's text without blanks; values are written with the digits
  // that read back to the same number. Does nothing without a current data window.
  void WriteBack(const std::vector<double> &values, const std::vector<int> &rows, int dataRowCount);

private:
  QWidget *window_;
  double &lambda_;
  double &shift_;
  QLineEdit *lambdaEdit_, *shiftEdit_, *calcEdit_, *calcResultEdit_;
  bool searching_ = false;
  bool stop_ = false;
  QPointer<QProgressDialog> progress_;
  void Refresh();
};
