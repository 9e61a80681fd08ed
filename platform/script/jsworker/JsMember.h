#pragma once
// What the JScript code calls to reach the host objects: one small QObject per member of a host
// object, whose invokable methods forward to the member through the dispatch interface. The
// glue code of JsEngine fetches these methods once and calls them with exactly their arguments,
// so that a call allocates nothing on the JavaScript heap. The common calls have a method of
// their own; the hot ones come first (the engine looks methods up by position).

#include "DispatchTarget.h"

#include <QJSValue>
#include <QObject>

#include <span>

namespace oxscript {

class JsEngine;

class JsMember : public QObject {
  Q_OBJECT
public:
  // host: index of the host object in the engine, id: member id, method: a method rather than
  // a property (calls with arguments are method calls, not reads).
  JsMember(JsEngine *owner, int host, int id, bool method) : owner_(owner), host_(host), id_(id), method_(method) {}

  // Reads of numbers by numbers, the most frequent calls: a number comes back as it is; any
  // other value comes back as NaN, and last() gives it.
  Q_INVOKABLE double num1(double a0);
  Q_INVOKABLE double num0();
  Q_INVOKABLE double num2(double a0, double a1);
  Q_INVOKABLE QJSValue last();
  // A read with one index (or a method call with one argument).
  Q_INVOKABLE QJSValue one(const QJSValue &a0);
  // A read without arguments (or a method call without arguments).
  Q_INVOKABLE QJSValue none();
  // A write with one index; a write without index.
  Q_INVOKABLE void put1(const QJSValue &a0, const QJSValue &value);
  Q_INVOKABLE void put0(const QJSValue &value);
  // A read with two indices; a write with two indices.
  Q_INVOKABLE QJSValue two(const QJSValue &a0, const QJSValue &a1);
  Q_INVOKABLE void put2(const QJSValue &a0, const QJSValue &a1, const QJSValue &value);
  // Any other call: kind an InvokeKind, args a JavaScript array of the arguments.
  Q_INVOKABLE QJSValue call(int kind, const QJSValue &args);

private:
  double Number(InvokeKind kind, std::span<Variant> args);

  JsEngine *owner_;
  int host_;
  int id_;
  bool method_;
  QJSValue last_;
};

} // namespace oxscript
