#pragma once
// TfRandom: the random-number dialog. It fills a rectangle of the current data window's grid
// (rows counted from the first data row, columns from the first column after the row labels)
// with numbers of one of ten distributions. The parameters are asked one at a time and all
// checked first; then the undo step "случайни числа" is recorded, the grid grows where the
// rectangle reaches beyond it (no header is written for new columns) and one number a cell is
// written while a progress bar runs; "Спри" stops the filling (the cells written stay, the undo
// step takes them back). A rectangle of more than kMaxCells cells is refused with a message.
//
// One instance lives from start-up; the data window shows it modally. Generators: randomfill.h.

#include "randomfill.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QSpinBox;

class TfRandom : public QDialog {
  Q_OBJECT
public:
  explicit TfRandom(QWidget *parent = nullptr);

  static constexpr long long kMaxCells = 5000000;

  // The generate command.
  void btnGenerateClick();
  void btnCancelClick();
  // The chosen item (0..9).
  int ItemIndex() const;
  void SetItemIndex(int item);
  bool Running() const { return running_; }

  // Asks one parameter (caption, prompt, default); returns the default when cancelled. Tests
  // replace it.
  TAskValue AskValue;

  QGroupBox *rgRandomGen1;
  QButtonGroup *Items;
  QSpinBox *startRow, *startCol, *endRow, *endCol;
  QPushButton *btnGenerate, *btnCancel, *btnStop;
  QProgressBar *ProgressBar1;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  bool running_ = false, stop_ = false;
};
