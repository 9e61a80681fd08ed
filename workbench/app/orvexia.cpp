// The workbench's main block.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QMainWindow main;
  main.setObjectName("MainForm");
  main.setWindowTitle(QStringLiteral("Orvexia 6 "));
  main.resize(1024, 700);
  main.show();
  return app.exec();
}
