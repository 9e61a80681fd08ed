// The uninstaller's main block: one window that asks, checks and removes.
#include "OuInstall.h"

#include <QApplication>

int main(int argc, char **argv) {
  uninst::StayOffTheSessionBus();
  QApplication app(argc, argv);
  TForm1 form;
  if (form.EndRequested()) return 0;
  form.SetUninstallerFile(QCoreApplication::applicationFilePath().toStdString());
  form.show();
  return app.exec();
}
