#pragma once
// The script host's error dialog: caption "Script Error", the error's number, description, line
// (where it has one) and source, the text in Courier New.

#include "ScriptEngine.h"

#include <QDialog>

class QFormLayout;
class QLabel;

namespace oxscript {

class TawScriptErrorDlg : public QDialog {
  Q_OBJECT
public:
  explicit TawScriptErrorDlg(QWidget *parent = nullptr);
  // Fills the dialog with the error (without showing it).
  void SetError(const ScriptErrorInfo &error);
  // Fills the dialog and shows it modally.
  void Execute(const ScriptErrorInfo &error);

private:
  QFormLayout *form_;
  QLabel *number_;
  QLabel *description_;
  QLabel *line_;
  QLabel *source_;
  QLabel *text_;
};

} // namespace oxscript
