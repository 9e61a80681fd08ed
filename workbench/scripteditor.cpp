/*
 * Edits a VBScript text with line numbers and colouring, loads and saves it, and runs its entry
 * function through a script host. New and loaded texts enter through ReplaceText, which keeps them
 * undoable and records each text with its file label, so that Undo and Redo can restore the label
 * along with the text. A run takes the text as it stands in the editor, saved or not. While it
 * lasts, the host's event pump keeps the window alive, so handlers can be entered in the middle of
 * a run and running_ decides which of them may act.
 */
#include "scripteditor.h"

#include "Cp1251.h"
#include "Main.h"
#include "TawScriptControl.h"
#include "TawScriptErrorDlg.h"
#include "TempFiles.h"
#include "msgbox.h"
#include "oxcom.h"
#include "scripthead.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kFilter = QStringLiteral("Orvex Script file (*.oxscript)");
const QString kUnsaved = QStringLiteral("unsaved.oxscript");

// VBScript colouring: keywords, texts in double quotes, numbers and comments (after "'" or Rem).
class TVbsHighlighter : public QSyntaxHighlighter {
public:
  explicit TVbsHighlighter(QTextDocument *doc) : QSyntaxHighlighter(doc) {
    keyword_.setForeground(QColor(0, 0, 128));
    keyword_.setFontWeight(QFont::Bold);
    text_.setForeground(QColor(128, 0, 0));
    number_.setForeground(QColor(0, 0, 255));
    comment_.setForeground(QColor(0, 128, 0));
    comment_.setFontItalic(true);
  }

protected:
  // Works in three steps whose order matters: quoted texts and the apostrophe first, then words
  // and numbers, then the comment over whatever was coloured before. No state passes from one line
  // to the next, so each line is coloured on its own.
  void highlightBlock(const QString &line) override {
    // Identifiers are tried before numbers, so the digit of "x1" belongs to the name, while
    // "1.5e-3" is matched as one number.
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*\\b|\\b\\d+(\\.\\d+)?([eE][+-]?\\d+)?\\b"));
    static const QStringList keywords = {
        QStringLiteral("and"),      QStringLiteral("as"),       QStringLiteral("begin"),  QStringLiteral("byref"),
        QStringLiteral("byval"),    QStringLiteral("call"),     QStringLiteral("case"),   QStringLiteral("class"),
        QStringLiteral("const"),    QStringLiteral("dim"),      QStringLiteral("do"),     QStringLiteral("each"),
        QStringLiteral("else"),     QStringLiteral("elseif"),   QStringLiteral("empty"),  QStringLiteral("end"),
        QStringLiteral("erase"),    QStringLiteral("error"),    QStringLiteral("exit"),   QStringLiteral("explicit"),
        QStringLiteral("false"),    QStringLiteral("for"),      QStringLiteral("function"), QStringLiteral("goto"),
        QStringLiteral("if"),       QStringLiteral("in"),       QStringLiteral("is"),     QStringLiteral("loop"),
        QStringLiteral("mod"),      QStringLiteral("new"),      QStringLiteral("next"),   QStringLiteral("not"),
        QStringLiteral("nothing"),  QStringLiteral("null"),     QStringLiteral("on"),     QStringLiteral("option"),
        QStringLiteral("or"),       QStringLiteral("preserve"), QStringLiteral("private"), QStringLiteral("public"),
        QStringLiteral("redim"),    QStringLiteral("resume"),   QStringLiteral("select"), QStringLiteral("set"),
        QStringLiteral("step"),     QStringLiteral("sub"),      QStringLiteral("then"),   QStringLiteral("to"),
        QStringLiteral("true"),     QStringLiteral("until"),    QStringLiteral("wend"),   QStringLiteral("while"),
        QStringLiteral("with"),     QStringLiteral("xor")};
    // Texts and the comment start, scanned once from the left.
    int commentAt = -1;
    bool quoted = false;
    int quoteStart = 0;
    for (int i = 0; i < line.size(); ++i) {
      const QChar c = line[i];
      // A doubled quote inside a text closes it and opens the next at once. For "a""b" the spans
      // are 0 to 2 and 3 to 5, which together colour the whole text.
      if (c == QLatin1Char('"')) {
        if (!quoted) quoteStart = i;
        else setFormat(quoteStart, i - quoteStart + 1, text_);
        quoted = !quoted;
      } else if (!quoted && c == QLatin1Char('\'')) {
        commentAt = i;
        break;
      }
    }
    // A text without its closing quote is coloured up to the end of the line.
    if (quoted) setFormat(quoteStart, line.size() - quoteStart, text_);
    auto it = word.globalMatch(line);
    while (it.hasNext()) {
      const auto m = it.next();
      // Matches come from left to right, so the first one inside the comment ends the search.
      if (commentAt >= 0 && m.capturedStart() >= commentAt) break;
      // The colour set by the scan above marks what lies inside quotes, so a keyword or "rem"
      // within a text is left alone.
      if (format(m.capturedStart()) == text_) continue;
      const QString w = m.captured().toLower();
      // Rem can stand before an apostrophe found earlier. In "Rem don't" the scan gives 7, and
      // this moves the comment start back to 0.
      if (w == QLatin1String("rem")) {
        commentAt = m.capturedStart();
        break;
      }
      if (w[0].isDigit())
        setFormat(m.capturedStart(), m.capturedLength(), number_);
      else if (keywords.contains(w))
        setFormat(m.capturedStart(), m.capturedLength(), keyword_);
    }
    // Painted last because a comment may contain quotes: in Rem say "hi" the quoted part was
    // coloured as text and is now covered.
    if (commentAt >= 0) setFormat(commentAt, line.size() - commentAt, comment_);
  }

private:
  QTextCharFormat keyword_, text_, number_, comment_;
};

// The strip of line numbers. It hands its painting and width back to the editor, because the block
// geometry it needs is available only to classes derived from QPlainTextEdit.
class TGutter : public QWidget {
public:
  explicit TGutter(TCodeEditor *editor) : QWidget(editor), editor_(editor) {}
  QSize sizeHint() const override { return QSize(editor_->GutterWidth(), 0); }

protected:
  void paintEvent(QPaintEvent *event) override { editor_->PaintGutter(event); }

private:
  TCodeEditor *editor_;
};

// The script text as lines for the head readers.
TStringsVector LinesOf(const QStringList &lines) {
  TStringsVector out;
  out.reserve(static_cast<size_t>(lines.size()));
  for (const QString &l : lines) out.push_back(l.toStdString());
  return out;
}

} // namespace

// ---- Code editor -----------------------------------------------------------------------------

TCodeEditor::TCodeEditor(QWidget *parent) : QPlainTextEdit(parent), gutter_(new TGutter(this)) {
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  setFont(mono);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // The left margin keeps the text clear of the strip, so it has to follow the width whenever the
  // number of lines changes.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
  // A nonzero dy is a vertical scroll, for which the painted numbers are simply shifted along with
  // the text; otherwise only the band that changed is repainted.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
    if (dy)
      gutter_->scroll(0, dy);
    else
      gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  });
  setViewportMargins(GutterWidth(), 0, 0, 0);
  // The document is the parent of the highlighter and deletes it.
  new TVbsHighlighter(document());
}

// Counts the decimal digits of the last line number: 1234 is divided down to 123, 12 and 1, giving
// 4. At least three digits are reserved, so the text does not shift sideways below 1000 lines.
int TCodeEditor::GutterWidth() const {
  int digits = 1;
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
}

// The strip is a plain child outside any layout, so it must be placed by hand each time the editor
// changes size.
void TCodeEditor::resizeEvent(QResizeEvent *event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect r = contentsRect();
  gutter_->setGeometry(QRect(r.left(), r.top(), GutterWidth(), r.height()));
}

// Starts at the first visible block and adds up block heights, stopping below the exposed area.
// Blocks are numbered from 0, hence the 1 added to the number drawn.
void TCodeEditor::PaintGutter(QPaintEvent *event) {
  QPainter p(gutter_);
  p.fillRect(event->rect(), QColor(240, 240, 240));
  p.setPen(Qt::gray);
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    if (block.isVisible() && bottom >= event->rect().top())
      p.drawText(0, top, gutter_->width() - 4, fontMetrics().height(), Qt::AlignRight,
                 QString::number(block.blockNumber() + 1));
    block = block.next();
    top = bottom;
  }
}

// ---- Editor ----------------------------------------------------------------------------------

TScriptEditor::TScriptEditor(TMainForm &main, std::shared_ptr<oxscript::TawScriptControl> host, std::shared_ptr<Tox> ox,
                             QWidget *parent)
    : QWidget(parent), main_(main), host_(std::move(host)), ox_(std::move(ox)) {
  setObjectName(QStringLiteral("ScriptEditor"));
  auto *bar = new QHBoxLayout;
  auto button = [&](const QString &caption, const char *name, void (TScriptEditor::*handler)()) {
    auto *b = new QToolButton(this);
    b->setText(caption);
    b->setObjectName(QLatin1String(name));
    bar->addWidget(b);
    connect(b, &QToolButton::clicked, this, handler);
    return b;
  };
  LoadButton = button(QStringLiteral("Отвори"), "ScriptLoadButton", &TScriptEditor::ScriptLoadButtonClick);
  SaveButton = button(QStringLiteral("Запиши"), "ScriptSaveButton", &TScriptEditor::ScriptSaveButtonClick);
  NewButton = button(QStringLiteral("Нов"), "DeleteScriptButton", &TScriptEditor::DeleteScriptButtonClick);
  RunButton = button(QStringLiteral("Изпълни"), "ExecuteScriptButton", &TScriptEditor::ExecuteScriptButtonClick);
  UndoButton = button(QStringLiteral("Undo"), "ScriptUndoButton", &TScriptEditor::ScriptUndoButtonClick);
  StopButton = button(QStringLiteral("Спри"), "ScriptStopButton", &TScriptEditor::StopButtonClick);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  bar->addWidget(Label1, 1);

  Memo1 = new TCodeEditor(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setReadOnly(true);
  auto *split = new QSplitter(Qt::Vertical, this);
  split->addWidget(Memo1);
  split->addWidget(Memo2);
  split->setSizes({240, 104});
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(split, 1);

  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
    // ReplaceText changes the text with loading_ set and then puts the label itself; without this
    // check its own edit would be marked as modified.
    if (loading_) return;
    // A text the editor held before (Undo, Redo) comes back with its label.
    const int length = Memo1->document()->characterCount() - 1;
    QString text;
    // Searched from the newest record, so a text saved under a second name comes back with the
    // later name. Lengths are compared first, which spares copying the whole text on most
    // keystrokes; characterCount includes the closing paragraph mark, so "abc" counts 4 and gives
    // length 3.
    for (auto it = labelled_.rbegin(); it != labelled_.rend(); ++it) {
      if (it->text.size() != length) continue;
      if (text.isNull()) text = Memo1->toPlainText();
      if (it->text == text) {
        SetFileLabel(it->name, it->modified);
        return;
      }
    }
    // No record matches, so this is an edit of the user: the name stays and only the modified mark
    // is set.
    SetFileLabel(FileName, true);
  });
  // The dialogs and the error display are replaceable function members. An empty name returned
  // from a chooser means that the user cancelled.
  ChooseOpenFileName = [this] {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Отвори"), QString(), kFilter);
  };
  ChooseSaveFileName = [this] {
    // The dialog is built by hand because the static getSaveFileName has no default suffix; here a
    // typed "a" becomes "a.oxscript".
    QFileDialog dialog(this, QStringLiteral("Запиши"), QString(), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("oxscript"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
  };
  ShowScriptError = [this](const oxscript::ScriptErrorInfo &error) {
    if (!errorDlg_) errorDlg_ = new oxscript::TawScriptErrorDlg(this);
    errorDlg_->Execute(error);
  };
  // ShowScriptError is looked up when the error occurs, so a function assigned to it later is the
  // one used.
  host_->OnError = [this](const oxscript::ScriptErrorInfo &error) {
    if (ShowScriptError) ShowScriptError(error);
  };
  // The run lets events through (the stop button among them).
  host_->SetEventPump([this] {
    // Each call handles pending events for at most about 20 ms, so that the script gets its turn
    // again.
    ++pumps_;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  });
  UpdateButtons();
  // Fills in the starting script. ReplaceText leaves an undo step and two records behind, so both
  // are cleared next, or the first Undo would empty the editor; the starting text is then recorded
  // as the only one.
  DeleteScriptButtonClick();
  Memo1->document()->clearUndoRedoStacks();
  labelled_.clear();
  RememberLabel();
}

TScriptEditor::~TScriptEditor() {
  // The host is shared and may outlive the editor, while both callbacks hold a pointer to this
  // object, so they must be detached here.
  host_->OnError = nullptr;
  host_->SetEventPump({});
}

void TScriptEditor::SetFileLabel(const QString &name, bool modified) {
  FileName = name;
  Label1->setText(name);
  QFont f = Label1->font();
  f.setItalic(modified);
  Label1->setFont(f);
  Label1->setStyleSheet(modified ? QStringLiteral("color: red") : QStringLiteral("color: black"));
  // RememberLabel reads the state back from this property, so it must agree with the colour and
  // the font.
  Label1->setProperty("modified", modified);
}

// Pairs the current text with the label now shown. Call it only when the two belong together,
// since the pair is what Undo and Redo restore.
void TScriptEditor::RememberLabel() {
  // The latest records are enough for the undos a user makes; the texts may be large.
  constexpr size_t kKept = 32;
  labelled_.push_back({Memo1->toPlainText(), FileName, Label1->property("modified").toBool()});
  if (labelled_.size() > kKept) labelled_.erase(labelled_.begin());
}

void TScriptEditor::ReplaceText(const QString &text, const QString &name) {
  // One editor step: Undo brings the previous text back, and its label.
  RememberLabel();
  loading_ = true;
  // Editing through a cursor keeps the undo history, which setPlainText would discard. The edit
  // block joins the removal and the insertion into a single step.
  QTextCursor c(Memo1->document());
  c.beginEditBlock();
  c.select(QTextCursor::Document);
  c.insertText(text);
  c.endEditBlock();
  loading_ = false;
  SetFileLabel(name, false);
  RememberLabel();
}

// Reads running_ and so must be called after each change to it. Loading and starting a new script
// are blocked during a run because clicks still arrive through the event pump.
void TScriptEditor::UpdateButtons() {
  RunButton->setEnabled(!running_);
  StopButton->setEnabled(running_);
  LoadButton->setEnabled(!running_);
  NewButton->setEnabled(!running_);
}

void TScriptEditor::Print(const QString &line) { Memo2->appendPlainText(line); }

void TScriptEditor::DeleteScriptButtonClick() {
  ReplaceText(QStringLiteral("'script language = VBscript\nfunction Main()\n\nend function"), kUnsaved);
}

void TScriptEditor::ScriptUndoButtonClick() { Memo1->undo(); }

// Reached in the middle of a run, when the event pump delivers the click.
void TScriptEditor::StopButtonClick() {
  if (running_) host_->Interrupt();
}

void TScriptEditor::ScriptLoadButtonClick() {
  const QString name = ChooseOpenFileName ? ChooseOpenFileName() : QString();
  if (!name.isEmpty()) LoadFile(name);
}

// The text and label are replaced only after the file has been opened and its size accepted; a
// refusal shows a message and leaves the editor as it was.
bool TScriptEditor::LoadFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ShowMessage(QStringLiteral("Файлът ") + path + QStringLiteral(" не може да бъде отворен: ") + f.errorString());
    return false;
  }
  // The size is checked before reading, so an oversized file is not brought into memory.
  if (f.size() > kMaxScriptBytes) {
    ShowMessage(QStringLiteral("Файлът ") + path + QStringLiteral(" е твърде голям за скрипт"));
    return false;
  }
  const QByteArray bytes = f.readAll();
  QString text = QString::fromStdString(vcl::TextFileToUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Drops one final line break, the counterpart of the one SaveFile appends. "a\nb\n" is edited as
  // two lines and written back the same, without gaining an empty line at each save.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  ReplaceText(text, path);
  return true;
}

void TScriptEditor::ScriptSaveButtonClick() {
  const QString name = ChooseSaveFileName ? ChooseSaveFileName() : QString();
  if (name.isEmpty()) return;
  if (SaveFile(name)) {
    // Relabelled only after a successful write. The new record lets an Undo that returns to the
    // saved text show it as unmodified under this name.
    SetFileLabel(name, false);
    RememberLabel();
  }
}

bool TScriptEditor::SaveFile(const QString &path) {
  const std::string utf8 = (Memo1->toPlainText() + QLatin1Char('\n')).toStdString();
  // Code page 1251, unless its bytes would not read back as this text (characters it lacks, or
  // bytes that happen to form UTF-8): UTF-8 with a byte-order mark then.
  const std::string bytes = vcl::TextFileBytes(utf8);
  // Written whole beside the file and renamed over it; the previous good copy stays as ".bak".
  std::string reason;
  if (vcl::ReplaceFile(path.toStdString(), bytes, true, reason)) return true;
  ShowMessage(QStringLiteral("Скриптът не може да бъде записан в ") + path + QStringLiteral(": ") + QString::fromStdString(reason));
  return false;
}

// Takes the entry function and the language from the head of the text, passes the code to the host
// and runs it. The call returns when the run has ended, though events are handled meanwhile.
void TScriptEditor::ExecuteScriptButtonClick() {
  if (running_) return;
  QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
  // The head is read before the first line is blanked below, while the language declaration is
  // still in it.
  const TStringsVector head = LinesOf(lines);
  ScriptFunctionName = QString::fromStdString(ScriptEntryFunction(head));
  main_.ScriptFunctionName = ScriptFunctionName;
  const QString language = QString::fromStdString(ScriptLanguageOf(head));
  // The declaration does not reach the engine; the line stays (blank) so that lines still match.
  if (!lines.isEmpty() && lines.first().toLower().contains(QLatin1String("script language"))) lines.first().clear();
  if (language != host_->Language()) {
    try {
      host_->SetLanguage(language);
    } catch (const std::exception &e) {
      ShowMessage(QString::fromUtf8(e.what()));
      main_.LogFailure(QStringLiteral(" error: script.Language := str;"), QString::fromUtf8(e.what()));
    }
  }
  // Set before the run starts, so that a second click delivered by the event pump finds it and
  // returns at once.
  running_ = true;
  UpdateButtons();
  QPointer<TScriptEditor> self(this);
  ox_->BeginWriteSession("изпълнение на скрипт");
  try {
    host_->ClearCode();
    host_->AddCode(lines.join(QLatin1Char('\n')));
    host_->Run(ScriptFunctionName);
  } catch (const oxscript::EScriptError &e) {
    // The host has shown the error (OnError).
    main_.LogFailure(QStringLiteral(" error: l_res := script.CallFunction(ScriptFunctionName, []);"), e.info().description);
  } catch (const std::exception &e) {
    ShowMessage(QString::fromUtf8(e.what()));
    main_.LogFailure(QStringLiteral(" error: l_res := script.CallFunction(ScriptFunctionName, []);"), QString::fromUtf8(e.what()));
  }
  ox_->EndWriteSession();
  if (!self) return;
  running_ = false;
  UpdateButtons();
  // Emitted after a failed run as well, since the exceptions are caught above. running_ is already
  // cleared, so a connected slot can start the next run.
  emit RunFinished();
}
