#pragma once
// The start page TInitialForm: what the main window shows while no data window is open. An empty
// coloured panel whose menu (merged into the main window's menu toolbar) creates or opens a data
// table, opens the settings, ends the program, opens the about box or asks for an update.

#include <QWidget>

class QLabel;
class QMenuBar;
class TMainForm;

class TInitialForm : public QWidget {
  Q_OBJECT
public:
  // Binds the menu items to main's handlers (FormCreate).
  TInitialForm(TMainForm *main, QWidget *parent);

  QWidget *AdvPanel1;
  QLabel *Label1;     // "ORVEX"
  QMenuBar *MainMenu1; // "&Файл" and "Orvexia"

  // "Настройки": the settings dialog through the main window.
  void N5Click();

private:
  TMainForm *main_;
};
