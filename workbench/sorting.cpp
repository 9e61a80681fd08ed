/*
 * Sorts a copied block of table rows by up to four keys and exchanges the result with the table.
 * FormActivate starts a session over the filled grid by noting the table's revision, numbering the
 * rows and filling the key lists. Each sort works on the result of the one before, while handedAs_
 * keeps tying every row to the offset it was handed at. The closing button writes only if the
 * table's revision is still the noted one.
 */
#include "sorting.h"

#include "FormulaParser.h"
#include "GridView.h"
#include "ReferenceShift.h"
#include "msgbox.h"
#include "outilgrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

TSortForm::TSortForm(QWidget *parent) : QDialog(parent), grid_(2, 3, 1, 2) {
  setObjectName(QStringLiteral("SortForm"));
  setWindowTitle(QStringLiteral("Сортиране"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(803, 531);
  grid_.SetAutoHeaders(false);

  GridView = new oxgrid::GridView(this);
  GridView->setObjectName(QStringLiteral("grid"));
  GridView->SetGrid(grid_, nullptr);
  // The cells stay read-only because ShownValue answers for the texts as they were handed over; an
  // edited formula would still be compared by its old value.
  GridView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridView->Model()->SetAlignmentHook([](int, int) { return QVariant(int(Qt::AlignCenter)); });
  // The note is worked out from sortedBy_ whenever the view asks. After a sort by column 3
  // ascending, then column 1 descending, column 3 reads ▲1 and column 1 reads ▼2.
  GridView->Model()->SetHeaderNoteHook([this](int col) {
    for (size_t k = 0; k < sortedBy_.size(); ++k)
      if (sortedBy_[k].Col == col) return (sortedBy_[k].Ascending ? QStringLiteral("▲") : QStringLiteral("▼")) + QString::number(k + 1);
    return QString();
  });

  auto *panel = new QWidget(this);
  auto *side = new QVBoxLayout(panel);
  SortButton = new QPushButton(QStringLiteral("Сортирай"), panel);
  SortButton->setObjectName(QStringLiteral("SortButton"));
  Office97Button1 = new QPushButton(QStringLiteral("Пренеси в таблицата и затвори"), panel);
  Office97Button1->setObjectName(QStringLiteral("Office97Button1"));
  Office97Button2 = new QPushButton(QStringLiteral("Затвори"), panel);
  Office97Button2->setObjectName(QStringLiteral("Office97Button2"));
  auto *header = new QHBoxLayout;
  header->addWidget(new QLabel(QStringLiteral("Колона"), panel));
  header->addWidget(new QLabel(QStringLiteral("Посока"), panel));
  side->addLayout(header);
  for (int i = 0; i < 4; ++i) {
    // Both lists of a key sit in one widget, so that ShowKeyRow hides or shows them together.
    keyRows_[i] = new QWidget(panel);
    auto *row = new QHBoxLayout(keyRows_[i]);
    row->setContentsMargins(0, 0, 0, 0);
    Cols[i] = new QComboBox(keyRows_[i]);
    Cols[i]->setObjectName(QStringLiteral("Cols%1").arg(i + 1));
    Dir[i] = new QComboBox(keyRows_[i]);
    Dir[i]->setObjectName(QStringLiteral("Dir%1").arg(i + 1));
    // The order of the two items matters: SortButtonClick takes index 0 as ascending.
    Dir[i]->addItems({QStringLiteral("Нагоре"), QStringLiteral("Надолу")});
    row->addWidget(Cols[i], 1);
    row->addWidget(Dir[i], 1);
    side->addWidget(keyRows_[i]);
  }
  keyRows_[2]->hide();
  keyRows_[3]->hide();
  auto *rule = new QLabel(QStringLiteral("Числата се сравняват по стойност и стоят преди текстовете; текстовете се "
                                         "сравняват без значение от малки и главни букви; празните клетки остават "
                                         "най-отдолу и при двете посоки. Формулите се сравняват по стойността, която "
                                         "показват, и се пренасят с реда си."),
                          panel);
  rule->setObjectName(QStringLiteral("RuleLabel"));
  rule->setWordWrap(true);
  side->addWidget(rule);
  side->addStretch();
  side->addWidget(SortButton);
  side->addWidget(Office97Button1);
  side->addWidget(Office97Button2);
  panel->setFixedWidth(260);

  auto *layout = new QHBoxLayout(this);
  layout->addWidget(GridView, 1);
  layout->addWidget(panel);

  connect(Cols[1], &QComboBox::currentIndexChanged, this, &TSortForm::Cols2Change);
  connect(Cols[2], &QComboBox::currentIndexChanged, this, &TSortForm::Cols3Change);
  connect(Cols[3], &QComboBox::currentIndexChanged, this, &TSortForm::Cols4Change);
  connect(SortButton, &QPushButton::clicked, this, &TSortForm::SortButtonClick);
  connect(Office97Button1, &QPushButton::clicked, this, &TSortForm::Office97Button1Click);
  connect(Office97Button2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TSortForm::FormActivate() {
  if (DataGrid) handedRevision_ = DataGrid->Revision();
  // Every row starts as its own origin: three data rows give 0, 1, 2. The lower bound of 0 keeps a
  // grid without data rows from turning into a huge unsigned size.
  handedAs_.resize(static_cast<size_t>(std::max(0, grid_.RowCount() - grid_.FixedRows())));
  std::iota(handedAs_.begin(), handedAs_.end(), 0);
  GridView->Model()->Reset();
  int lastCol = -1, lastRow = -1;
  oxgrid::GetGridUsedRange(grid_, lastCol, lastRow);
  if (lastCol < 0) {
    ShowMessage(QStringLiteral("Изберете данни за сортиране ... "));
    return false;
  }
  for (QComboBox *c : Cols) {
    // Filling a list changes its current index, which would run the change slots on half-filled
    // lists; the blocker holds those signals back.
    const QSignalBlocker block(c);
    c->clear();
    for (int col = 1; col <= lastCol; ++col)
      if (!grid_.Cell(col, 0).empty()) c->addItem(QString::fromStdString(grid_.Cell(col, 0)));
    // Index -1 means that the key is not used; its text is then empty, and the sort skips it.
    c->setCurrentIndex(-1);
  }
  Cols[0]->setCurrentIndex(0);
  for (QComboBox *d : Dir) d->setCurrentIndex(0);
  return true;
}

void TSortForm::ShowKeyRow(int index, bool visible) { keyRows_[index]->setVisible(visible); }

// Empties key list index if an earlier key already uses the same column. Later keys are not looked
// at.
void TSortForm::ClearIfRepeated(int index) {
  for (int k = 0; k < index; ++k)
    if (Cols[index]->currentIndex() >= 0 && Cols[index]->currentIndex() == Cols[k]->currentIndex()) {
      // Without the blocker, clearing the list would call the change slot again from inside
      // itself.
      const QSignalBlocker block(Cols[index]);
      Cols[index]->setCurrentIndex(-1);
    }
}

// The repeat check comes first because it may empty the list: choosing key 1's column here clears
// key 2, and the third row is then hidden.
void TSortForm::Cols2Change() {
  ClearIfRepeated(1);
  ShowKeyRow(2, !Cols[1]->currentText().isEmpty());
}

void TSortForm::Cols3Change() {
  ClearIfRepeated(2);
  ShowKeyRow(3, !Cols[2]->currentText().isEmpty());
}

void TSortForm::Cols4Change() { ClearIfRepeated(3); }

void TSortForm::SortButtonClick() {
  std::vector<oxgrid::SortKey> keys;
  for (int i = 0; i < 4; ++i)
    if (!Cols[i]->currentText().isEmpty()) keys.push_back({Cols[i]->currentIndex() + 1, Dir[i]->currentIndex() == 0});
  if (keys.empty()) return;
  const int fixed = grid_.FixedRows(), rows = grid_.RowCount() - fixed;
  // Offsets are looked up in handedAs_ below without a bounds check, so its size must match the
  // data rows.
  handedAs_.resize(static_cast<size_t>(std::max(rows, 0)), 0);
  std::function<std::string(int, int)> shown;
  // The sort asks by present row, ShownValue by handed row, and handedAs_ translates. If the row
  // at offset 0 was handed at offset 2, it is asked for as fixed + 2.
  if (HandedFormulas && ShownValue)
    shown = [this, fixed](int col, int row) { return ShownValue(col, fixed + handedAs_[static_cast<size_t>(row - fixed)]); };
  std::vector<int> order;
  grid_.SortBlock({1, fixed, grid_.ColCount() - 1, grid_.RowCount() - 1}, keys, shown, &order);
  // Each moved row's formulas read relative to their new row, as the rows stand in the table
  // (without formulas the rows are only sorted).
  std::vector<int> handed(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // order[i] is the offset the row had before this sort, so looking it up in handedAs_ chains
    // the sorts. With handedAs_ 2, 0, 1 and order 1, 0, 2 the result is 0, 2, 1.
    handed[i] = handedAs_[static_cast<size_t>(order[i])];
    // The distance is counted in table rows, which may have gaps. With TargetRows 2, 5, 9 a row
    // going from offset 0 to offset 2 moves by 7, not 2. Earlier sorts have already adjusted the
    // text, so only this sort's move counts.
    const int dRow = TargetRow(static_cast<int>(i)) - TargetRow(order[i]);
    if (dRow == 0 || !HandedFormulas) continue;
    const oxgrid::Relocation move(0, dRow);
    for (int col = 1; col < grid_.ColCount(); ++col) {
      const int row = fixed + static_cast<int>(i);
      const std::string_view text = grid_.CellView(col, row);
      if (!oxgrid::IsFormulaText(text)) continue;
      std::string now = oxgrid::RewriteFormula(text, move, DataGrid ? DataGrid->FixedCols() : 1, DataGrid ? DataGrid->FixedRows() : fixed);
      if (now != text) grid_.SetCell(col, row, now);
    }
  }
  // Replaced only after the loop, which still reads the old offsets.
  if (!order.empty()) handedAs_ = std::move(handed);
  // Must be set before the refresh below, as the header notes are made from it.
  sortedBy_ = std::move(keys);
  // The rows moved under their labels, which stay.
  GridView->Model()->RefreshCellsAndColumns();
}

// The sort uses only differences between these rows, so without a table the dialog's own row
// numbers serve as well.
int TSortForm::TargetRow(int k) const {
  if (!DataGrid) return grid_.FixedRows() + k;
  if (!TargetRows.empty()) return k < static_cast<int>(TargetRows.size()) ? TargetRows[static_cast<size_t>(k)] : TargetRows.back() + 1 + k;
  return DataGrid->Selection().Top + k;
}

void TSortForm::Office97Button1Click() {
  // A changed table still closes the dialog through accept, so the caller has to tell the outcomes
  // apart by Written and Refused.
  if (DataGrid && DataGrid->Revision() != handedRevision_) {
    refused_ = "Таблицата беше променена, докато диалогът за сортиране беше отворен. Сортираните редове не са "
               "пренесени, за да не се запишат върху новите данни; сортирайте отново.";
  } else if (DataGrid) {
    // Row FixedRows + i goes to TargetRows[i], or to the selection's row Top + i; the handed rows
    // past the used range the grid was cut to are blank in every column and stay so.
    const oxgrid::GridRect sel = DataGrid->Selection();
    const int rows = grid_.RowCount() - grid_.FixedRows();
    // Exchanged, not copied: the dialog's rows receive the table's old texts, which the data
    // window keeps for its undo step. Rows that keep their numbers (the selection starts where
    // the dialog's rows do) are exchanged as whole columns.
    if (TargetRows.empty() && sel.Top == grid_.FixedRows()) {
      DataGrid->ExchangeRowRange(grid_, 1, grid_.ColCount() - 1, sel.Top, rows, sel.Left, HandedFormulas);
    } else {
      std::vector<int> from, to;
      // Pairs each dialog row with its table row. With two fixed rows, three data rows and a
      // selection starting at row 7, rows 2, 3, 4 go to 7, 8, 9. A shorter TargetRows ends the
      // pairing early.
      for (int i = 0; i < rows && (TargetRows.empty() || i < static_cast<int>(TargetRows.size())); ++i) {
        from.push_back(grid_.FixedRows() + i);
        to.push_back(TargetRows.empty() ? sel.Top + i : TargetRows[i]);
      }
      DataGrid->ExchangeRowTexts(grid_, 1, grid_.ColCount() - 1, from, sel.Left, to);
    }
    // From here grid_ holds the table's former texts, no longer the sorted rows.
    written_ = true;
  }
  accept();
}
