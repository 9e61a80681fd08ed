#pragma once
// TScriptEditor: the script editor of the main window, placed in its ScriptPanel.
//
// Controls (objectName): the code editor "Memo1" (line numbers, VBScript colouring), the output
// pane "Memo2" (the automation object's messages), the file label "Label1" (plain black while
// the text matches its file, italic red after an edit) and the buttons "Отвори", "Запиши",
// "Нов", "Изпълни", "Undo" and "Спри".
//
// Running: the editor's text goes to the script host (the main window's one host, with the
// automation object "ox" and its members as global names); the entry function and the language
// come from the script's head (ScriptEntryFunction, ScriptLanguageOf); a first line declaring
// the language is blanked so that the engine does not see it and error lines still match the
// editor. A script error (compilation, run time, a missing entry function) is shown in the
// "Script Error" dialog. The writes of one run are one undo step of the data window. The run
// lets events through, so "Спри" stops it; a second run is refused while one is running.
//
// Files: ".oxscript", plain text, code page 1251 (UTF-8 with a byte-order mark when the text
// holds characters that code page lacks, or whose 1251 bytes would read back as another text).
// A file is read as UTF-8 when it starts with a byte-order mark or is well-formed UTF-8 holding
// a multi-byte character (a file of another editor), else as 1251 - as the model parser reads a
// script model's file. Saving writes a temporary file beside the target and renames it, keeping
// the previous copy as the name followed by ".bak". Loading refuses a file larger than
// kMaxScriptBytes. New and Open replace the text as one editor step, so Undo brings the old text
// back, and with it the file label it had (its name, changed or not).

#include "ScriptEngine.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class TMainForm;
class Tox;
namespace oxscript {
class TawScriptControl;
class TawScriptErrorDlg;
} // namespace oxscript

// The code editor: a plain-text editor with a line-number gutter.
class TCodeEditor : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TCodeEditor(QWidget *parent = nullptr);
  int GutterWidth() const;
  void PaintGutter(QPaintEvent *event);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QWidget *gutter_;
};

class TScriptEditor : public QWidget {
  Q_OBJECT
public:
  static constexpr qint64 kMaxScriptBytes = 16 * 1024 * 1024;

  // host: the script host (shared with the main window); ox: the automation object.
  TScriptEditor(TMainForm &main, std::shared_ptr<oxscript::TawScriptControl> host, std::shared_ptr<Tox> ox,
                QWidget *parent);
  ~TScriptEditor() override;

  TCodeEditor *Memo1;
  QPlainTextEdit *Memo2;
  QLabel *Label1;
  QToolButton *LoadButton, *SaveButton, *NewButton, *RunButton, *UndoButton, *StopButton;

  // The file the text belongs to ("unsaved.oxscript" until it is saved or loaded).
  QString FileName;
  // The function the last run called.
  QString ScriptFunctionName;
  bool Running() const { return running_; }
  // How often the runs so far have let events through (about every 100 ms of a run).
  int Pumps() const { return pumps_; }

  // The file dialogs (an empty name: cancelled) and the error dialog; replaceable for tests.
  std::function<QString()> ChooseOpenFileName;
  std::function<QString()> ChooseSaveFileName;
  std::function<void(const oxscript::ScriptErrorInfo &)> ShowScriptError;

  // The commands.
  void DeleteScriptButtonClick();
  void ScriptLoadButtonClick();
  void ScriptSaveButtonClick();
  void ExecuteScriptButtonClick();
  void ScriptUndoButtonClick();
  void StopButtonClick();

  // Loads a script file into the editor; false (with a message) when it cannot be read.
  bool LoadFile(const QString &path);
  // Saves the text to path; false (with a message, the file as it was) when it cannot be written.
  bool SaveFile(const QString &path);
  // Appends a line to the output pane.
  void Print(const QString &line);

signals:
  // A run has ended (normally, by an error or by the stop button).
  void RunFinished();

private:
  void SetFileLabel(const QString &name, bool modified);
  // Replaces the text as one editor step and labels it name (unchanged).
  void ReplaceText(const QString &text, const QString &name);
  // Notes the label the text has now, so that an undo or redo that brings this text back brings
  // the label back too.
  void RememberLabel();
  // A text the editor held, with its label: a text that comes back (Undo) takes the label of the
  // latest such record with the same text, any other edit marks the current label changed.
  struct TLabelledText {
    QString text;
    QString name;
    bool modified = false;
  };
  std::vector<TLabelledText> labelled_;
  void UpdateButtons();

  TMainForm &main_;
  std::shared_ptr<oxscript::TawScriptControl> host_;
  std::shared_ptr<Tox> ox_;
  QPointer<oxscript::TawScriptErrorDlg> errorDlg_;
  bool running_ = false;
  bool loading_ = false;
  int pumps_ = 0;
};
