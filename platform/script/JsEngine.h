#pragma once
// JScript through QJSEngine: the same host objects as VBScript, reached through the dispatch
// interface. Members without index arguments are JavaScript properties (read and assigned);
// members with index arguments are functions: called with their index arguments they read
// (ox.ox_VARS(1)), called with one argument more they write (ox.ox_RESULT(1, s)), since
// JavaScript has no assignment to a call. Methods are functions.

#include "ScriptEngine.h"

#include <QJSValue>

#include <memory>

class QJSEngine;

namespace oxscript {

class JsBridge;

class JsEngine final : public ScriptEngine {
public:
  JsEngine();
  ~JsEngine() override;

  void AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) override;
  void ClearCode() override;
  void AddCode(const QString &code) override;
  Variant Run(const QString &name, std::vector<Variant> args) override;
  Variant Eval(const QString &expression) override;
  void SetControl(ScriptRunControl *control) override { control_ = control; }

  // Used by the bridge.
  QJSValue InvokeHost(int host, int id, int kind, const QJSValue &args);

private:
  struct Host {
    QString name;
    std::shared_ptr<IDispatchTarget> object;
    bool globalMembers = false;
    bool named = true; // false: an object a member returned
  };
  void Rebuild();
  void Install(const Host &h, int index);
  QJSValue Wrap(const std::shared_ptr<IDispatchTarget> &object);
  QJSValue ToJs(const Variant &v);
  Variant FromJs(const QJSValue &v);
  template <class F>
  QJSValue Guarded(F &&body, bool compiling);

  std::unique_ptr<QJSEngine> engine_;
  JsBridge *bridge_ = nullptr; // owned by engine_
  QJSValue makeWrapper_, installGlobals_;
  std::vector<Host> hosts_;
  ScriptRunControl *control_ = nullptr;
};

} // namespace oxscript
