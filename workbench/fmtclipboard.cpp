/*
 * Shows the clipboard text as lines and as a grid and lets the user reshape it. The clipboard
 * itself is the working store: restoring, formatting and rebuilding write their result there, and
 * Button1Click reads it back to fill both views. SavedClipboardText stands apart as the way back;
 * it is set when the dialog is shown and when the user copies, so the reshaping steps do not
 * overwrite it.
 */
#include "fmtclipboard.h"

#include "ClipboardText.h"
#include "Dlg.h"
#include "GridView.h"
#include "outilgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

QString TFormatClpBoard::SavedClipboardText;

namespace {

// Doubles as the mark for "no separator chosen": AdvToolBarButton3Click does nothing while the
// field holds exactly this text.
const QString kSeparatorPrompt = QStringLiteral("Разделител");

QString ClipboardText() { return QApplication::clipboard()->text(); }
void SetClipboardText(const QString &text) { QApplication::clipboard()->setText(text); }

} // namespace

TFormatClpBoard::TFormatClpBoard(QWidget *parent) : QDialog(parent), grid_(15, 50, 0, 0) {
  setObjectName(QStringLiteral("FormatClpBoard"));
  setWindowTitle(QStringLiteral("Текущо съдържание на клипборда"));
  resize(658, 462);
  auto *bar = new QToolBar(this);
  auto button = [&](const char *name, const QString &text, const QString &hint) {
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    bar->addWidget(b);
    return b;
  };
  AdvToolBarButton1 = button("AdvToolBarButton1", QStringLiteral("Нанеси"), QStringLiteral("Нанеси от клипборда"));
  AdvToolBarButton2 = button("AdvToolBarButton2", QStringLiteral("Възстанови"), QStringLiteral("Възстанови"));
  AdvToolBarButton4 = button("AdvToolBarButton4", QStringLiteral("Копирай"), QStringLiteral("Копирай в клипборда"));
  SeparatorCombo = new QLineEdit(kSeparatorPrompt, bar);
  SeparatorCombo->setObjectName(QStringLiteral("SeparatorCombo"));
  SeparatorCombo->setToolTip(QStringLiteral("Въведете разделителен символ"));
  SeparatorCombo->setMaximumWidth(120);
  bar->addWidget(SeparatorCombo);
  // Created after SeparatorCombo because the toolbar shows its widgets in the order they are
  // added, and this button belongs to the right of the field.
  AdvToolBarButton3 = button("AdvToolBarButton3", QStringLiteral("Форматирай !"), QStringLiteral("Форматирай !"));

  re1 = new QPlainTextEdit(this);
  re1->setObjectName(QStringLiteral("re1"));
  re1->setLineWrapMode(QPlainTextEdit::NoWrap);
  gr1 = new oxgrid::GridView(this);
  gr1->setObjectName(QStringLiteral("gr1"));
  // The view works on the dialog's own grid_, which Button1Click fills directly, so the model has
  // to be reset after each load.
  gr1->SetGrid(grid_, nullptr);
  gr1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto *views = new QHBoxLayout;
  views->addWidget(re1, 1);
  views->addWidget(gr1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(bar);
  layout->addLayout(views, 1);

  connect(AdvToolBarButton1, &QToolButton::clicked, this, &TFormatClpBoard::Button1Click);
  connect(AdvToolBarButton2, &QToolButton::clicked, this, &TFormatClpBoard::AdvToolBarButton2Click);
  connect(AdvToolBarButton3, &QToolButton::clicked, this, &TFormatClpBoard::AdvToolBarButton3Click);
  connect(AdvToolBarButton4, &QToolButton::clicked, this, &TFormatClpBoard::AdvToolBarButton4Click);
}

// Takes the text to restore before the user can reshape anything; loading the views is left to
// Button1Click.
void TFormatClpBoard::showEvent(QShowEvent *event) {
  SavedClipboardText = ClipboardText();
  QDialog::showEvent(event);
}

void TFormatClpBoard::Button1Click() {
  // The first pass shows the clipboard as it is. If the user agrees to a rebuild, the new text
  // goes to the clipboard and the second pass loads it the same way; with no one-column text, or
  // another answer, the method ends after the first pass.
  for (int pass = 0; pass < 2; ++pass) {
    const QString text = ClipboardText();
    // Clearing first keeps cells of an earlier, longer text from showing beside the new one. The
    // paste call is given no position, so the current cell is put at the top left before it.
    grid_.ClearCells();
    grid_.SetCurrentCell(0, 0);
    oxgrid::PasteTextToGrid(grid_, text.toStdString());
    gr1->Model()->Reset();
    // Works on a copy because replace() changes the string in place, and text is needed unchanged
    // for the table test below.
    re1->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const QFontMetrics metrics(gr1->font());
    for (int c = 0; c < grid_.ColCount(); ++c) {
      // The widest cell in the view's font sets the width, plus 30 pixels: a widest text of 70
      // gives 100, and an empty column still gets 30.
      int width = 0;
      for (int r = 0; r < grid_.RowCount(); ++r)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(grid_.Cell(c, r))));
      gr1->setColumnWidth(c, width + 30);
    }
    // A rebuilt table holds TABs, so the question comes at most once.
    const std::string bytes = text.toStdString();
    if (!oxgrid::LooksLikeColumnTable(bytes)) return;
    if (AskQuestion(QStringLiteral("Въпрос"), QStringLiteral("Копираната информация прилича на таблица, представена в една колона."),
                    QStringLiteral("Желаете ли да се възстанови табличния й вид?"), QStringLiteral("Да"),
                    QStringLiteral("Не")) != QStringLiteral("Да"))
      return;
    SetClipboardText(QString::fromStdString(oxgrid::RebuildColumnTable(bytes)));
  }
}

void TFormatClpBoard::AdvToolBarButton2Click() {
  SeparatorCombo->setText(kSeparatorPrompt);
  SetClipboardText(SavedClipboardText);
  // Loading goes through the usual path, so a restored one-column text brings up the rebuild
  // question again.
  Button1Click();
}

void TFormatClpBoard::AdvToolBarButton3Click() {
  const QString field = SeparatorCombo->text();
  if (field == kSeparatorPrompt || field.isEmpty()) return;
  const std::string separator = field.toStdString();
  if (separator[0] == '\r' || separator[0] == '\n') return;
  // The lines come from re1 and not from the clipboard, so edits typed there are included.
  std::vector<std::string> lines = oxgrid::SplitTextLines(re1->toPlainText().toStdString());
  lines = oxgrid::FormatWithSeparator(lines, separator);
  QString text;
  QStringList shown;
  // Two forms are built: lines "a" and "b" become "a\nb" for re1 and "a\r\nb\r\n" for the
  // clipboard, which Button1Click then reads.
  for (const std::string &line : lines) {
    shown << QString::fromStdString(line);
    text += shown.back() + QStringLiteral("\r\n");
  }
  re1->setPlainText(shown.join(QLatin1Char('\n')));
  SetClipboardText(text);
  Button1Click();
}

void TFormatClpBoard::AdvToolBarButton4Click() {
  SetClipboardText(re1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
  // Read back from the clipboard, so the saved text is what it really holds after the copy.
  SavedClipboardText = ClipboardText();
}
