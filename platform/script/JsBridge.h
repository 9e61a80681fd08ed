#pragma once
// The one QObject the JScript code sees: it forwards member calls to the dispatch targets.

#include <QJSValue>
#include <QObject>

namespace oxscript {

class JsEngine;

class JsBridge : public QObject {
  Q_OBJECT
public:
  explicit JsBridge(JsEngine *owner) : owner_(owner) {}
  // host: index of the object, id: member id, kind: InvokeKind, args: a JavaScript array.
  Q_INVOKABLE QJSValue invoke(int host, int id, int kind, const QJSValue &args);

private:
  JsEngine *owner_;
};

} // namespace oxscript
