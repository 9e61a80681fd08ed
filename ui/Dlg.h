#pragma once
// The question dialog: every question the workbench asks the user and every small choice of up
// to three answers, an optional whole number and an optional tick box.
//
// Callers describe the question in a TDlgOptions record, clear it with ClearDlgOptions, fill it
// and run it with ExecuteDlgOptions; the answer is the caption of the pressed button.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QPrinter;

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One question. In: Caption (window caption), CheckBoxCaption (empty hides the tick box),
// Line1 and Line2 (centred text lines), Line3 (label of the number field; empty hides the field),
// Button1..Button3 (captions; an empty caption hides the button), EditText (initial text of the
// number field), Ticked (initial state of the tick box).
// Out: Result (caption of the pressed button, empty when the dialog was closed without one),
// EditText (the field's text), Ticked (the tick box's state).
struct TDlgOptions {
  QString Caption;
  QString CheckBoxCaption;
  QString Result;
  QString Line1;
  QString Line2;
  QString Line3;
  QString Button1;
  QString Button2;
  QString Button3;
  QString EditText;
  bool Ticked = false;
};

// Empties every text of the record except Result, and clears Ticked.
void ClearDlgOptions(TDlgOptions &options);

// Creates a dialog for this one question, lays it out around the texts, shows it modally over
// the main window and writes Result, EditText and Ticked back; the dialog is freed afterwards.
// With a handler installed (SetDlgOptionsHandler) the handler answers instead.
void ExecuteDlgOptions(TDlgOptions &options);

// The common question: caption, two lines and up to three buttons (no number field, no tick
// box); returns the caption of the pressed button, empty when the dialog was closed without one.
QString AskQuestion(const QString &caption, const QString &line1, const QString &line2, const QString &button1,
                    const QString &button2 = QString(), const QString &button3 = QString());

// The file dialogs windows use unless a test replaces them: the save-file name (ext appended
// when the chosen name has no suffix, before the dialog asks whether to replace a file of that
// name; empty when cancelled) and the printer choice (true when accepted).
QString AskSaveFileName(QWidget *parent, const QString &title, const QString &filter, const QString &ext,
                        const QString &name = QString());
bool AskPrinter(QWidget *parent, QPrinter &printer);

// Whether a save may write path, a name the save dialog did not ask about (the program gave the
// confirmed name another extension, or the dialog leaves the question to the program): true when
// nothing is there, otherwise only when the user agrees, asked (MessageDlg) with a question
// that names the file.
bool MayReplaceFile(const QString &path);

// Where a block goes in a table: offers the free place found (columns found..last) and, when the
// user declines it, asks for a start column. Returns the found column as text, the typed text, or
// an empty text when the second question was cancelled; the caller checks what was typed.
QString AskStartColumn(int found, int last);

// A replacement for the modal question (for tests and batch runs): it receives the filled record
// and sets Result, EditText and Ticked. An empty function restores the dialog. Returns the
// previous handler.
using TDlgOptionsHandler = std::function<void(TDlgOptions &)>;
TDlgOptionsHandler SetDlgOptionsHandler(TDlgOptionsHandler handler);

// The dialog (caption "Въпрос"): Label1, Label2 (the two lines), Label3 with Edit1 (the number
// field), Button1..Button3 and CheckBox1 ("Не показвай повече този диалог", hidden at first).
class TDialog : public QDialog {
  Q_OBJECT
public:
  explicit TDialog(QWidget *parent = nullptr);

  // The three lines, the edit text and the answer (caption of the pressed button).
  QString Line1, Line2, Line3, EditText, Answer;

  // Lays the dialog out around its texts (Constr), then shows it modally.
  void Execute();
  // Layout around the texts: widths from the longest line and button caption, controls hidden
  // when their texts are empty, the dialog centred horizontally over the main window.
  void Constr();
  // The designed layout (client 539 x 93, every control at its designed place), used by the
  // shared instance behind TMainForm::ODialog_old.
  void DesignLayout();
  // Answer := the caption of the pressed button; the dialog closes.
  void ButtonClick(QPushButton *sender);

  QLabel *Label1, *Label2, *Label3;
  QLineEdit *Edit1;
  QPushButton *Button1, *Button2, *Button3;
  QCheckBox *CheckBox1;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

// The shared question dialog created at start-up (used by TMainForm::ODialog_old).
extern QPointer<TDialog> Dialog;

// The bottom row of the system's small dialogs: "Приеми" (Button3) and "Откажи" (Button4) at its
// right; the caller adds the row to its layout and connects the buttons.
class QHBoxLayout;
QHBoxLayout *AcceptCancelRow(QWidget *dialog, QPushButton *&accept, QPushButton *&cancel);
