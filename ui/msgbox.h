#pragma once
// The one place through which the workbench shows message boxes. Every window calls ShowMessage
// or MessageDlg; a test (or a batch run) installs a handler that answers instead of the modal box.

#include <QString>

#include <functional>

// Kind of a message box; gives the Bulgarian caption and the icon.
enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message box, combined as bit flags.
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

// Answers of MessageDlg (the pressed button).
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// What a handler receives: the text, the caption that the box would carry, its kind and buttons.
struct TMessageRequest {
  QString Text;
  QString Caption;
  TMsgDlgType Type = TMsgDlgType::Information;
  unsigned Buttons = mbOK;
};

// A replacement for the modal box: returns the answer (a TModalResult).
using TMessageHandler = std::function<int(const TMessageRequest &)>;

// Installs handler (an empty function restores the modal boxes); returns the previous one.
TMessageHandler SetMessageHandler(TMessageHandler handler);

// The application's title (Delphi's Application.Title): the caption of ShowMessage boxes and the
// text the task bar shows for the program. The main window changes it as tabs change.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// The Bulgarian caption of a kind: "Предупреждение", "Грешка", "Информация", "Потвърждение";
// Custom gives ApplicationTitle().
QString MessageCaption(TMsgDlgType type);

// The width in pixels a window needs for its title bar to show caption whole: the caption in the
// application's font made bold, with room for the window's icon and its three buttons.
int TitleBarWidth(const QString &caption);

// Shows text with an OK button, captioned with the application's title; waits for the user.
void ShowMessage(const QString &text);
inline void ShowMessage(const std::string &text) { ShowMessage(QString::fromStdString(text)); }
// The message of a file the user chose that could not be written.
inline QString WriteErrorMessage() { return QStringLiteral("Възникна грешка при запис в указания файл."); }

// Shows text with the caption of its kind and the given buttons (TMsgDlgBtn flags); returns the
// pressed button as a TModalResult (mrCancel when the box was closed otherwise).
int MessageDlg(const QString &text, TMsgDlgType type, unsigned buttons);
