#pragma once
// The common interface of the script engines (VBScript, JScript) behind TawScriptControl.

#include "DispatchTarget.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace oxscript {

// A script error as the host reports it: VBScript's error number, description, the line
// (1-based, within the code added) and column, the source ("VBScript compilation error",
// "VBScript runtime error", "JScript runtime error", or the object that raised it) and the text of the line.
struct ScriptErrorInfo {
  int number = 0;
  QString description;
  QString source;
  int line = 0;
  int column = 0;
  QString text;
};

// Raised by the engines and the facade for every failure of a script.
class EScriptError : public std::runtime_error {
public:
  explicit EScriptError(ScriptErrorInfo info)
      : std::runtime_error(info.description.toStdString()), info_(std::move(info)) {}
  const ScriptErrorInfo &info() const { return info_; }

private:
  ScriptErrorInfo info_;
};

// Error number of a script stopped by the stop flag or the time-out.
constexpr int kErrInterrupted = 18;

// The dialogs a script may open (MsgBox, InputBox). Without them MsgBox returns vbOK (1) and
// InputBox the default text.
struct ScriptDialogs {
  // prompt, buttons (VBScript's MsgBox flags), title -> the button pressed (vbOK = 1, ...).
  std::function<int(const QString &, int, const QString &)> msgBox;
  // prompt, title, default text -> the text entered; nullopt-like cancel is an empty text.
  std::function<QString(const QString &, const QString &, const QString &)> inputBox;
};

// What an engine needs of its host while it runs.
struct ScriptRunControl {
  const std::atomic<bool> *stop = nullptr; // raised to stop the running script
  int timeoutMs = 0;                       // 0: no time limit
  std::function<void()> pumpEvents;        // called about every 100 ms while a script runs
  // How much memory one run may add to the process (VBScript: error 7 beyond it).
  size_t memoryLimit = kDefaultScriptMemory;
  ScriptDialogs dialogs;
  // The folder the scripts' relative file names resolve against (absolute): the files and folders
  // of Scripting.FileSystemObject, the programs WScript.Shell starts (and their working folder),
  // the JScript worker's folder. Empty: the process's current folder.
  QString folder;
};

class ScriptEngine {
public:
  virtual ~ScriptEngine() = default;
  // Adds a named object; with globalMembers its members are also reachable without the name.
  virtual void AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) = 0;
  // Drops the code and the script's global variables; the objects stay.
  virtual void ClearCode() = 0;
  // Compiles the code and runs its global statements. Raises EScriptError; a compilation
  // error runs nothing.
  virtual void AddCode(const QString &code) = 0;
  // Calls a procedure of the code; the result of a Function, Empty for a Sub.
  virtual Variant Run(const QString &name, std::vector<Variant> args) = 0;
  // Evaluates an expression in the global scope.
  virtual Variant Eval(const QString &expression) = 0;
  virtual void SetControl(ScriptRunControl *control) = 0;
};

} // namespace oxscript
