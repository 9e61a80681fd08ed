// A small program that runs one JScript expression through the script host's worker, for the
// tests of where a program finds ox_jsworker: copied out of the build tree it behaves as an
// installed program. Prints the value, or the error's number and description.

#include "JsWorkerEngine.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  oxscript::JsWorkerEngine engine;
  try {
    std::printf("%s\n", engine.Eval(QStringLiteral("20 + 22")).toString().toUtf8().constData());
  } catch (const oxscript::EScriptError &e) {
    std::printf("%d %s\n", e.info().number, e.info().description.toUtf8().constData());
  }
  return 0;
}
