#pragma once
// The about box: product name, version and build. At start-up it is a splash that closes and
// frees itself after 4 s; from the menus it is shown modally until "OK".

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTimer;

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  // The box frees itself when it closes; Timer1 (4000 ms) runs from creation.
  explicit TAboutBox(QWidget *parent = nullptr);

  QLabel *AdvPicture1; // the logo (InstallDir + "logo.jpg")
  QLabel *Label5;      // the product line, shown when there is no logo
  QLabel *Label3, *Label10, *Label9, *Label4; // "Версия" + version, "Build" + build stamp
  QLabel *Label7;      // the product's web address (empty when the build names none)
  QPushButton *OKButton;
  QTimer *Timer1;

  // Stops Timer1 and shows the box modally; returns the modal result.
  int FromMenu();
  // Fills the box from the main window's fields.
  void FormActivate();
  // Timer1: stops and closes the box.
  void Timer1Timer();
  // Opens the product's web page.
  void Label7Click();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
};

// The splash shown at start-up (null once it has closed).
extern QPointer<TAboutBox> AboutBox;
