#pragma once
// The script host of the workbench: one language engine at a time ("VBScript", the default, or
// "JScript"), its code, its named objects, and the record of the last script error.
//
// Usage: AddObject("ox", target, true) once; then for each run ClearCode(), AddCode(text) (which
// compiles the code and runs its global statements) and Run("Main"). Every failing call raises
// EScriptError after it has filled Error() and called OnError. Widget-free; the error dialog
// is TawScriptErrorDlg.

#include "ScriptEngine.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace oxscript {

// Raised by SetLanguage for a language the host does not have; what() is the text for the
// user: the language name followed by " не е инсталиран на този компютър.".
class EScriptLanguage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TawScriptControl {
public:
  TawScriptControl();
  ~TawScriptControl();
  TawScriptControl(const TawScriptControl &) = delete;
  TawScriptControl &operator=(const TawScriptControl &) = delete;

  // The language as last set (the text given, e.g. "VBscript").
  const QString &Language() const { return language_; }
  // Switches to "VBScript" or "JScript" (any letter case). The code is dropped, the objects are
  // kept. An unknown language raises EScriptLanguage and leaves the host as it was.
  void SetLanguage(const QString &language);

  // Adds a named object (replacing one of the same name). With addMembers its members are also
  // global names of the scripts. The host shares ownership of the object.
  void AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool addMembers = false);
  // Drops the code and the scripts' global variables.
  void ClearCode();
  // Compiles the code and runs its global statements; a compilation error runs nothing.
  void AddCode(const QString &code);
  // Calls a function (or Sub) of the code with the given arguments; returns its result.
  Variant Run(const QString &name, const std::vector<Variant> &args = {});
  // Evaluates an expression in the global scope of the code.
  Variant Eval(const QString &expression);

  // The last script error (number 0 when the last call succeeded).
  const ScriptErrorInfo &Error() const { return error_; }
  // Called with every script error before the failing call raises.
  std::function<void(const ScriptErrorInfo &)> OnError;

  // Stops the running script at its next statement (safe from any thread, and from event
  // handlers run by the event pump). Each call of AddCode, Run or Eval starts with the flag down.
  void Interrupt() { stop_.store(true); }
  // Time limit of each call of AddCode, Run or Eval in milliseconds; 0 (the default) for none.
  void SetTimeout(int ms) { control_.timeoutMs = ms; }
  int Timeout() const { return control_.timeoutMs; }
  // How much memory one call of AddCode, Run or Eval may add to the process, in bytes (1 GB
  // by default); beyond it, and for strings or arrays beyond the engine's own limits, VBScript
  // raises error 7 "Out of memory".
  void SetMemoryLimit(size_t bytes) { control_.memoryLimit = bytes; }
  size_t MemoryLimit() const { return control_.memoryLimit; }
  // Called about every 100 ms while a script runs, to let the user interface handle events
  // (for instance a stop button that calls Interrupt).
  void SetEventPump(std::function<void()> pump) { control_.pumpEvents = std::move(pump); }
  // The dialogs of MsgBox and InputBox.
  void SetDialogs(ScriptDialogs dialogs) { control_.dialogs = std::move(dialogs); }
  // The folder the scripts' relative file names resolve against (ScriptRunControl::folder),
  // whatever the process's current folder is; empty (the default) for the current folder. An
  // object a script made keeps the folder it was made in; a JScript worker is started in it.
  void SetFolder(const QString &folder) { control_.folder = folder; }
  const QString &Folder() const { return control_.folder; }

private:
  struct Object {
    QString name;
    std::shared_ptr<IDispatchTarget> target;
    bool addMembers;
  };
  template <class F>
  auto Call(F &&body);

  QString language_ = QStringLiteral("VBScript");
  std::unique_ptr<ScriptEngine> engine_;
  std::vector<Object> objects_;
  ScriptErrorInfo error_;
  std::atomic<bool> stop_{false};
  ScriptRunControl control_;
};

// The engines by language name ("vbscript", "jscript"); nullptr for another name.
std::unique_ptr<ScriptEngine> CreateScriptEngine(const QString &language);

} // namespace oxscript
