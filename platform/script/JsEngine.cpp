#include "JsEngine.h"

#include "JsBridge.h"

#include <QDateTime>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QObject>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace oxscript {

namespace {

const char *const kGlue = R"JS(
(function (bridge) {
  function define(o, host, m) {
    var name = m[0], id = m[1], n = m[2];
    if (n === 0) {
      Object.defineProperty(o, name, {
        get: function () { return bridge.invoke(host, id, 1, []); },
        set: function (v) { bridge.invoke(host, id, 4, [v]); },
        enumerable: true, configurable: true });
    } else if (n < 0) {
      o[name] = function () { return bridge.invoke(host, id, 2, Array.prototype.slice.call(arguments)); };
    } else {
      o[name] = function () {
        var a = Array.prototype.slice.call(arguments);
        return bridge.invoke(host, id, a.length > n ? 4 : 1, a);
      };
    }
  }
  return [
    function (host, members) {
      var o = { __oxHost: host };
      members.forEach(function (m) { define(o, host, m); });
      return o;
    },
    function (host, members, target) {
      members.forEach(function (m) { define(target, host, m); });
    }
  ];
})
)JS";

const QString kRuntimeSource = QStringLiteral("JScript runtime error");
const QString kCompileSource = QStringLiteral("JScript compilation error");

// Raises the engine's interrupt flag while a call runs, when the stop flag goes up or the time
// limit passes.
class Watchdog {
public:
  Watchdog(QJSEngine &engine, const ScriptRunControl *control) : engine_(engine) {
    if (!control || (!control->stop && control->timeoutMs <= 0)) return;
    thread_ = std::thread([this, control] {
      const auto start = std::chrono::steady_clock::now();
      std::unique_lock<std::mutex> lock(mutex_);
      while (!done_) {
        cv_.wait_for(lock, std::chrono::milliseconds(10));
        if (done_) break;
        const bool stop = control->stop && control->stop->load();
        const bool late = control->timeoutMs > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(control->timeoutMs);
        if (stop || late) {
          timedOut_ = late && !stop;
          fired_ = true;
          engine_.setInterrupted(true);
          break;
        }
      }
    });
  }
  ~Watchdog() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      cv_.notify_all();
      thread_.join();
    }
    engine_.setInterrupted(false);
  }
  bool fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
  }
  bool timedOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timedOut_;
  }

private:
  QJSEngine &engine_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false, fired_ = false, timedOut_ = false;
};

} // namespace

QJSValue JsBridge::invoke(int host, int id, int kind, const QJSValue &args) { return owner_->InvokeHost(host, id, kind, args); }

JsEngine::JsEngine() { Rebuild(); }
JsEngine::~JsEngine() = default;

void JsEngine::Rebuild() {
  makeWrapper_ = QJSValue();
  installGlobals_ = QJSValue();
  engine_ = std::make_unique<QJSEngine>();
  bridge_ = new JsBridge(this);
  QJSValue bridge = engine_->newQObject(bridge_); // the engine owns the bridge
  QJSValue glue = engine_->evaluate(QString::fromUtf8(kGlue)).call({bridge});
  makeWrapper_ = glue.property(0);
  installGlobals_ = glue.property(1);
  std::vector<Host> named;
  for (Host &h : hosts_)
    if (h.named) named.push_back(h);
  hosts_ = std::move(named);
  for (size_t i = 0; i < hosts_.size(); ++i) Install(hosts_[i], static_cast<int>(i));
}

static QJSValue MemberList(QJSEngine &engine, IDispatchTarget &object) {
  const std::vector<MemberInfo> members = object.Members();
  QJSValue list = engine.newArray(static_cast<uint>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    QJSValue m = engine.newArray(3);
    m.setProperty(0, QString::fromStdString(members[i].name));
    m.setProperty(1, members[i].id);
    m.setProperty(2, members[i].getArgs);
    list.setProperty(static_cast<quint32>(i), m);
  }
  return list;
}

void JsEngine::Install(const Host &h, int index) {
  QJSValue members = MemberList(*engine_, *h.object);
  engine_->globalObject().setProperty(h.name, makeWrapper_.call({index, members}));
  if (h.globalMembers) installGlobals_.call({index, members, engine_->globalObject()});
}

void JsEngine::AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) {
  for (size_t i = 0; i < hosts_.size(); ++i) {
    if (hosts_[i].named && hosts_[i].name == name) {
      hosts_[i].object = std::move(object);
      hosts_[i].globalMembers = globalMembers;
      Install(hosts_[i], static_cast<int>(i));
      return;
    }
  }
  hosts_.push_back(Host{name, std::move(object), globalMembers, true});
  Install(hosts_.back(), static_cast<int>(hosts_.size() - 1));
}

void JsEngine::ClearCode() { Rebuild(); }

QJSValue JsEngine::Wrap(const std::shared_ptr<IDispatchTarget> &object) {
  if (!object) return QJSValue(QJSValue::NullValue);
  for (size_t i = 0; i < hosts_.size(); ++i)
    if (hosts_[i].object == object) return makeWrapper_.call({static_cast<int>(i), MemberList(*engine_, *object)});
  hosts_.push_back(Host{QString(), object, false, false});
  return makeWrapper_.call({static_cast<int>(hosts_.size() - 1), MemberList(*engine_, *object)});
}

QJSValue JsEngine::ToJs(const Variant &in) {
  const Variant &v = in.deref();
  switch (v.type()) {
  case VarType::Empty: return QJSValue(QJSValue::UndefinedValue);
  case VarType::Null: return QJSValue(QJSValue::NullValue);
  case VarType::Boolean: return QJSValue(v.rawInt() != 0);
  case VarType::Byte: case VarType::Integer: case VarType::Long: return QJSValue(static_cast<int>(v.rawInt()));
  case VarType::String: return QJSValue(v.rawString());
  case VarType::Object: return Wrap(v.object());
  case VarType::Array: {
    const VbArray &a = *v.array();
    if (a.rank() <= 1) {
      QJSValue arr = engine_->newArray(static_cast<uint>(a.data.size()));
      for (size_t i = 0; i < a.data.size(); ++i) arr.setProperty(static_cast<quint32>(i), ToJs(a.data[i]));
      return arr;
    }
    if (a.rank() == 2) {
      // Rows of the first index, each an array over the second.
      const int n0 = a.ubound[0] + 1, n1 = a.ubound[1] + 1;
      QJSValue arr = engine_->newArray(static_cast<uint>(n0));
      for (int i = 0; i < n0; ++i) {
        QJSValue row = engine_->newArray(static_cast<uint>(n1));
        for (int j = 0; j < n1; ++j) row.setProperty(static_cast<quint32>(j), ToJs(a.data[static_cast<size_t>(i + n0 * j)]));
        arr.setProperty(static_cast<quint32>(i), row);
      }
      return arr;
    }
    ThrowError(13);
  }
  default: return QJSValue(v.toDouble());
  }
}

Variant JsEngine::FromJs(const QJSValue &v) {
  if (v.isUndefined()) return Variant();
  if (v.isNull()) return Variant::Null();
  if (v.isBool()) return Variant(v.toBool());
  if (v.isNumber()) {
    const double d = v.toNumber();
    if (d == static_cast<double>(static_cast<int32_t>(d)) && !(d == 0 && std::signbit(d))) return Variant::Long(static_cast<int32_t>(d));
    return Variant(d);
  }
  if (v.isString()) return Variant(v.toString());
  if (v.isArray()) {
    // A JavaScript array of n elements crosses as an array with upper bound n (one spare
    // element), an array of equal-length arrays as a two-dimensional one.
    const int n = v.property(QStringLiteral("length")).toInt();
    bool matrix = n > 0;
    int m = -1;
    for (int i = 0; i < n && matrix; ++i) {
      QJSValue row = v.property(static_cast<quint32>(i));
      if (!row.isArray()) matrix = false;
      else {
        int len = row.property(QStringLiteral("length")).toInt();
        if (m < 0) m = len;
        else if (m != len) matrix = false;
      }
    }
    if (matrix) {
      auto a = VbArray::Create({n, m});
      for (int i = 0; i < n; ++i) {
        QJSValue row = v.property(static_cast<quint32>(i));
        for (int j = 0; j < m; ++j) a->data[static_cast<size_t>(i + (n + 1) * j)] = FromJs(row.property(static_cast<quint32>(j)));
      }
      return Variant(a);
    }
    auto a = VbArray::Create({n});
    for (int i = 0; i < n; ++i) a->data[static_cast<size_t>(i)] = FromJs(v.property(static_cast<quint32>(i)));
    return Variant(a);
  }
  if (v.isDate()) {
    const QDateTime t = v.toDateTime();
    return Variant::Date(SerialDate(t.date().year(), t.date().month(), t.date().day()) + t.time().msecsSinceStartOfDay() / 86400000.0);
  }
  if (v.isObject() && v.hasOwnProperty(QStringLiteral("__oxHost"))) {
    const int h = v.property(QStringLiteral("__oxHost")).toInt();
    if (h >= 0 && static_cast<size_t>(h) < hosts_.size()) return Variant(hosts_[static_cast<size_t>(h)].object);
  }
  if (v.isCallable()) ThrowError(13);
  return Variant(v.toString());
}

QJSValue JsEngine::InvokeHost(int host, int id, int kind, const QJSValue &args) {
  if (host < 0 || static_cast<size_t>(host) >= hosts_.size()) return QJSValue();
  std::shared_ptr<IDispatchTarget> target = hosts_[static_cast<size_t>(host)].object;
  try {
    std::vector<Variant> list;
    const int n = args.property(QStringLiteral("length")).toInt();
    list.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) list.push_back(FromJs(args.property(static_cast<quint32>(i))));
    return ToJs(target->Invoke(id, static_cast<InvokeKind>(kind), std::span<Variant>(list)));
  } catch (const ScriptError &e) {
    engine_->throwError(e.description());
  } catch (const std::exception &e) {
    engine_->throwError(QString::fromUtf8(e.what()));
  }
  return QJSValue();
}

template <class F>
QJSValue JsEngine::Guarded(F &&body, bool compiling) {
  QJSValue result;
  bool fired = false, timedOut = false;
  {
    Watchdog dog(*engine_, control_);
    result = body();
    fired = dog.fired();
    timedOut = dog.timedOut();
  }
  if (fired) {
    ScriptErrorInfo info;
    info.number = kErrInterrupted;
    info.description = timedOut ? QStringLiteral("Script time-out expired") : QStringLiteral("Script interrupted");
    info.source = kRuntimeSource;
    throw EScriptError(info);
  }
  if (result.isError()) {
    ScriptErrorInfo info;
    const QString name = result.property(QStringLiteral("name")).toString();
    info.description = result.property(QStringLiteral("message")).toString();
    info.line = result.property(QStringLiteral("lineNumber")).toInt();
    const bool syntax = name == QLatin1String("SyntaxError");
    info.number = syntax ? 1002 : name == QLatin1String("TypeError") ? 13 : name == QLatin1String("ReferenceError") ? 500 : 5;
    info.source = syntax && compiling ? kCompileSource : kRuntimeSource;
    throw EScriptError(info);
  }
  return result;
}

void JsEngine::AddCode(const QString &code) {
  Guarded([&] { return engine_->evaluate(code, QStringLiteral("script"), 1); }, true);
}

Variant JsEngine::Run(const QString &name, std::vector<Variant> args) {
  QJSValue fn = engine_->globalObject().property(name);
  if (!fn.isCallable()) {
    // Names of JScript are case-sensitive; a caller that asks for "main" finds "Main" too.
    QJSValueIterator it(engine_->globalObject());
    while (it.hasNext()) {
      it.next();
      if (it.name().compare(name, Qt::CaseInsensitive) == 0 && it.value().isCallable()) {
        fn = it.value();
        break;
      }
    }
  }
  if (!fn.isCallable()) {
    ScriptErrorInfo info;
    info.number = 35;
    info.description = ErrorDescription(35) + QStringLiteral(": '") + name + QLatin1Char('\'');
    info.source = kRuntimeSource;
    throw EScriptError(info);
  }
  QJSValueList list;
  for (const Variant &a : args) list << ToJs(a);
  return FromJs(Guarded([&] { return fn.call(list); }, false));
}

Variant JsEngine::Eval(const QString &expression) {
  return FromJs(Guarded([&] { return engine_->evaluate(expression, QStringLiteral("eval"), 1); }, true));
}

} // namespace oxscript
