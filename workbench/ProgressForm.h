#pragma once
// TProgress: the progress window of the web update, a tool window of 500 x 98 pixels centred on
// the screen with an hourglass cursor: Label1 ("Файл: " and the file), Label2 (position / size),
// ProgressBar1 and AdvGlowButton1 "Откажи", which asks the update to stop.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgress : public QDialog {
  Q_OBJECT
public:
  explicit TProgress(QWidget *parent = nullptr);
  // "Откажи": the running download is asked to stop (TMainForm::WebUpdate2).
  void AdvGlowButton1Click();

  QLabel *Label1, *Label2;
  QProgressBar *ProgressBar1;
  QPushButton *AdvGlowButton1;
};
