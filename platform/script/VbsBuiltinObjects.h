#pragma once
// The objects VBScript provides itself: Err, and those CreateObject makes: "WScript.Shell"
// (Run and Exec of a program with its arguments, never through a shell) and
// "Scripting.FileSystemObject" (text files and folders).

#include "DispatchTarget.h"

#include <QHash>

#include <functional>
#include <initializer_list>

namespace oxscript {

// A dispatch target with a fixed member table; ids are the positions in the table. The empty
// name finds the default member (the first one) when hasDefault is set.
class TableDispatch : public IDispatchTarget {
public:
  TableDispatch(std::initializer_list<const char *> names, QString typeName, bool hasDefault = false);
  int GetMemberId(const QString &name) override;
  QString TypeName() const override { return type_; }
  std::vector<MemberInfo> Members() override;

protected:
  // Raises error 450 unless the argument count is within [min, max].
  static void Arity(std::span<Variant> args, size_t min, size_t max);

private:
  std::vector<QString> names_;
  QHash<QString, int> ids_;
  QString type_;
  bool hasDefault_;
};

namespace vbs {

class Runtime;

// Err: Number (default), Description, Source, Clear, Raise, HelpFile, HelpContext.
class ErrObject final : public TableDispatch {
public:
  explicit ErrObject(Runtime &runtime);
  Variant Invoke(int id, InvokeKind kind, std::span<Variant> args) override;

private:
  Runtime &r_;
};

} // namespace vbs

// Creates an object for CreateObject; error 429 for a class this system does not provide.
// poll is called while a program started with Run(..., True) is awaited; it may raise to stop.
// folder (absolute; empty: the process's current folder) is where the object's relative names
// lead: the files and folders of a FileSystemObject, and for WScript.Shell the working folder of
// the programs it starts and a program named by a relative path with a '/' (a bare name is looked
// for along PATH).
Variant CreateBuiltinObject(const QString &progId, std::function<void()> poll = {}, const QString &folder = QString());

// Splits a command line into program and arguments: blanks separate, double quotes group
// (two double quotes inside quotes stand for one). No shell ever interprets the text.
QStringList SplitCommandLine(const QString &command);

} // namespace oxscript
