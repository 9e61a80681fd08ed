#pragma once
// JScript through QJSEngine, inside the worker process (jsworker.cpp; the script host reaches it
// through JsWorkerEngine, which also keeps its time and memory limits): the same host objects as
// VBScript, reached through the dispatch interface. Members without index arguments are JavaScript properties (read and assigned);
// members with index arguments are functions: called with their index arguments they read
// (ox.ox_VARS(1)), called with one argument more they write (ox.ox_RESULT(1, s)), since
// JavaScript has no assignment to a call. Methods are functions.

#include "ScriptEngine.h"

#include <QJSValue>

#include <memory>
#include <span>
#include <vector>

class QJSEngine;

namespace oxscript {

class JsMember;

class JsEngine final : public ScriptEngine {
public:
  JsEngine();
  ~JsEngine() override;

  void AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) override;
  void ClearCode() override;
  void AddCode(const QString &code) override;
  Variant Run(const QString &name, std::vector<Variant> args) override;
  Variant Eval(const QString &expression) override;
  // The worker's host keeps the limits: nothing to do here.
  void SetControl(ScriptRunControl *) override {}

  // Used by the members' objects: invokes member id of host object `host` with the arguments
  // converted; a failure becomes a JavaScript exception (and an undefined result).
  QJSValue InvokeHost(int host, int id, InvokeKind kind, std::span<const QJSValue *const> args);
  // The same with the arguments converted: ok when the result is a number (returned);
  // otherwise other holds the result as a JavaScript value.
  double InvokeNumber(int host, int id, InvokeKind kind, std::span<Variant> args, bool &ok, QJSValue &other);
  // A JavaScript number as the script's value: a Long when it is a whole number in range.
  static Variant FromNumber(double d);
  // Whether the script read the clock or Math.random() since the last time this was asked.
  bool TookClock();

private:
  struct Host {
    QString name;
    std::shared_ptr<IDispatchTarget> object;
    bool globalMembers = false;
    bool named = true; // false: an object a member returned
    QJSValue wrapper;  // the object the script sees
  };
  void Rebuild();
  // Makes the members' objects of a host and the script's object for it; a named host also
  // becomes a global name (and its members too, with globalMembers).
  void Install(Host &h, int index);
  QJSValue MemberList(int host);
  // Error 5 while a script runs: the objects and the engine must stay as they are.
  void RefuseWhileRunning() const;
  QJSValue Wrap(const std::shared_ptr<IDispatchTarget> &object);
  QJSValue ToJs(const Variant &v);
  Variant FromJs(const QJSValue &v);
  template <class F>
  QJSValue Guarded(F &&body, bool compiling);

  std::vector<std::unique_ptr<JsMember>> members_; // outlive engine_, which refers to them
  std::unique_ptr<QJSEngine> engine_;
  std::vector<Host> hosts_;
  QJSValue makeWrapper_, installGlobals_, clockTaken_;
  int running_ = 0; // calls of the engine under way
};

} // namespace oxscript
