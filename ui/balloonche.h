#pragma once
// The information pop-up: one shared window in which analysis windows describe what a chart
// shows and its results, and dialogs show help texts. The user can copy or save the text.
//
// Callers clear RE1, append their lines and show the window (modelessly or modally).

#include <QDialog>
#include <QPointer>

#include <functional>

class QPushButton;
class QTextEdit;

class TBalloon : public QDialog {
  Q_OBJECT
public:
  explicit TBalloon(QWidget *parent = nullptr);

  // The read-only text (both scroll bars, no word wrap).
  QTextEdit *RE1;
  QPushButton *CloseButton, *CopyButton, *SaveButton;

  // Asked for the file name when saving; returns an empty text when the user cancelled. The
  // default runs a save dialog; tests replace it.
  std::function<QString()> ChooseSaveFileName;

  // "Затвори": closes the window.
  void Office97Button1Click();
  // "Копирай": copies every line of the text to the clipboard (selection removed afterwards).
  void Office97Button2Click();
  // "Запиши във файл": asks for a file and saves the text there (Savetotextfile).
  void Office97Button3Click();
  // Writes every line of RE1 followed by a line break (code page 1251) to fileName, replacing a
  // file of that name; the previous file stays intact when the write fails. A failure shows
  // "Възникна грешка при запис в указания файл." and returns false.
  bool Savetotextfile(const QString &fileName);
};

// The shared pop-up created at start-up.
extern QPointer<TBalloon> Balloon;
