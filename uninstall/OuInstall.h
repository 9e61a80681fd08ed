#pragma once
// The uninstaller's window: the question, the installation check and the removal.

#include "Shell.h"
#include "UninstallCore.h"

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;

// A flat button that turns navy with a white font while the mouse is over it.
class TOffice97Button : public QPushButton {
  Q_OBJECT
public:
  explicit TOffice97Button(const QString &text, QWidget *parent = nullptr);
};

// Shows text in an information box captioned caption over parent and waits; the box is wide
// enough for its title bar to show the caption whole, however short the text.
void ShowInformation(const QString &text, const QString &caption, QWidget *parent);

class TForm1 : public QWidget {
  Q_OBJECT
public:
  // Shows a message (text, caption) and waits; tests replace it.
  using TMessageHook = std::function<void(const QString &text, const QString &caption)>;

  // Identity strings, the single-instance check and the caption. A running copy found here ends
  // the program: EndRequested() is then true and the window is not to be shown.
  explicit TForm1(TMessageHook hook = {}, QWidget *parent = nullptr);
  ~TForm1() override;

  bool EndRequested() const { return endRequested_; }
  // The application's title: the caption of the program's messages.
  QString ApplicationTitle() const { return appTitle_; }
  // The uninstaller's own file, deleted at the next log-on after a removal.
  void SetUninstallerFile(const std::string &file) { uninstallerFile_ = file; }

  // The installation check (runs on every activation of the window).
  void FormActivate();
  // "НЕ ! (NE!)" and "Затвори": close the window.
  void Button2Click();
  // "Да, деинсталирай!": the removal.
  void Button3Click();

  // Finds a running copy among the marked windows of this installation and reports it through
  // Edit4.
  void FindRunningCopy();

protected:
  void showEvent(QShowEvent *event) override;
  bool event(QEvent *event) override;

private:
  void Edit4Change(const QString &title);
  void ShowMessage(const QString &text, const QString &caption);
  void CenterLabel(QLabel *label, int width);

  uninst::TIdentity id_;
  TMessageHook hook_;
  QString appTitle_;
  std::string uninstallerFile_;
  bool endRequested_ = false;
  std::unique_ptr<sys::TWindowMark> mark_;

  QLabel *Label1 = nullptr;
  QGroupBox *GroupBox2 = nullptr;
  QLabel *Label6 = nullptr;
  TOffice97Button *Button1 = nullptr;
  TOffice97Button *Button2 = nullptr;
  TOffice97Button *Button3 = nullptr;
  QLineEdit *Edit4 = nullptr;
};
