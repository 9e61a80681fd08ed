// The uninstaller's main block: one confirmation window.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QWidget form;
  form.setObjectName("Form1");
  form.resize(420, 240);
  form.show();
  return app.exec();
}
