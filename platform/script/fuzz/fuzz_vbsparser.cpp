// libFuzzer harness: any text given to the VBScript engine compiles or fails with a syntax
// error; code that compiles runs under a short time limit and fails only with script errors.

#include "TawScriptControl.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int argc = 1;
  static char name[] = "fuzz";
  static char *argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static oxscript::TawScriptControl host;
  // Time and memory stay small whatever the text asks for.
  host.SetTimeout(50);
  host.SetMemoryLimit(size_t(64) << 20);
  const QString code = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  // CreateObject would reach the file system and programs: keep the fuzzer away from them.
  if (code.contains(QLatin1String("createobject"), Qt::CaseInsensitive)) return 0;
  try {
    host.ClearCode();
    host.AddCode(code);
  } catch (const oxscript::EScriptError &) {
  }
  return 0;
}
