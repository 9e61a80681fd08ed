#pragma once
// The settings dialog "Настройки": working folder and the folder list "Path", the Taylor step and
// the number of parallel processes, the update check at start. Reads and writes the main
// window's ini file; without one it changes only the running program's values.

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TSettingsForm : public QDialog {
  Q_OBJECT
public:
  explicit TSettingsForm(QWidget *parent = nullptr);

  QTabWidget *PageControl1;
  QLineEdit *curdiredit;
  QCheckBox *ChangeDirCheckBox; // "Сменяй текущата директория при отваряне на файл"
  QListWidget *pathlist;
  QLineEdit *TDifSteps;
  QLineEdit *MaxEvSize;
  QCheckBox *UpdateCheckBox; // "Проверявай дали има нови версии при стартиране на програмата"
  QPushButton *AcceptButton, *CancelButton;

  // Picks a folder starting at the given one; returns "" when the user cancelled. The default
  // runs the folder dialog "Избор на директория"; tests replace it.
  std::function<QString(const QString &)> ChooseFolder;

  // Fills the controls from the ini file (the first page selected).
  void FormShow();
  // "Промени": a new working folder from the folder dialog.
  void ChangeDirClick();
  // "Добави към допълнителните директории": adds the working folder to the list unless an entry
  // equals it (trimmed, lower-cased).
  void AddCurrentToPathClick();
  // "Добави": a folder from the folder dialog added to the list; the working folder edit keeps
  // its text.
  void AddPathClick();
  // "Изтрий": deletes the selected entry of the list.
  void DeletePathClick();
  // "Приеми": stores the settings (see the ini file's keys) and closes the dialog, unless the
  // number of parallel processes is not a whole number (then the dialog stays open).
  void AcceptButtonClick();

protected:
  void showEvent(QShowEvent *event) override;
};

// The shared settings dialog created at start-up.
extern QPointer<TSettingsForm> SettingsForm;
