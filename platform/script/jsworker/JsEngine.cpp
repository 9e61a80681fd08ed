/*
 * Runs JScript on a QJSEngine and carries values and member calls between the script and dispatch
 * targets. Each target gets a wrapper object whose functions, made by the glue script, call a
 * JsMember, which passes the call to InvokeHost or InvokeNumber. A target is known by its index in
 * hosts_, stored both in the wrapper (__oxHost) and in its JsMembers, so entries keep their place
 * while the engine lives; Rebuild renumbers them together with a new engine. AddCode, Run and Eval
 * enter the script through Guarded, which counts running_ and turns an error result into
 * EScriptError.
 */
#include "JsEngine.h"

#include "JsMember.h"

#include <QDateTime>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QObject>

#include <cmath>
#include <limits>
#include <utility>

namespace oxscript {

namespace {

// Evaluates to a function that returns two others: the first builds a wrapper, the second defines
// the same members on an existing object. NaN from num0, num1 or num2 means "not a plain number,
// ask last()", which r === r detects because NaN differs from itself. The numbers 1, 2 and 4 given
// to call are cast to InvokeKind in JsMember::call, so they must stay in step with that enum.
const char *const kGlue = R"JS(
(function () {
  // m: [name, number of index arguments (-1 for a method), the member's QObject]. The methods
  // of the QObject are fetched once; the functions below call them with exactly their
  // arguments. The number of arguments given tells a read from a write, so that a write of a
  // value that is undefined (a variable never set) writes it rather than reading the member.
  // `void 0` is undefined without a look-up of the global name. Number.isFinite tells a number
  // without converting the value (and faster than comparing typeof's text); NaN and infinite
  // indices take the general path.
  var finite = Number.isFinite, slice = Array.prototype.slice;
  function define(o, m) {
    var name = m[0], n = m[1], q = m[2];
    var num1 = q.num1, num0 = q.num0, num2 = q.num2, last = q.last;
    var one = q.one, none = q.none, put0 = q.put0, put1 = q.put1, two = q.two, put2 = q.put2, call = q.call;
    if (n === 0) {
      Object.defineProperty(o, name, {
        get: function () { var r = num0(); return r === r ? r : last(); },
        set: function (v) { put0(v); },
        enumerable: true, configurable: true });
    } else if (n < 0) {
      o[name] = function (...a) { return a.length === 0 ? none() : a.length === 1 ? one(a[0]) : call(2, a); };
    } else if (n === 1) {
      o[name] = function (a0, v) {
        var count = arguments.length;
        if (count === 1) {
          if (finite(a0)) { var r = num1(a0); return r === r ? r : last(); }
          return one(a0);
        }
        if (count === 2) return put1(a0, v);
        return call(count > 2 ? 4 : 1, slice.call(arguments));
      };
    } else if (n === 2) {
      o[name] = function (a0, a1, v) {
        var count = arguments.length;
        if (count === 2) {
          if (finite(a0) && finite(a1)) { var r = num2(a0, a1); return r === r ? r : last(); }
          return two(a0, a1);
        }
        if (count === 3) return put2(a0, a1, v);
        return call(count > 3 ? 4 : 1, slice.call(arguments));
      };
    } else {
      o[name] = function (...a) { return call(a.length > n ? 4 : 1, a); };
    }
  }
  return [
    function (host, members) {
      var o = { __oxHost: host };
      members.forEach(function (m) { define(o, m); });
      return o;
    },
    function (members, target) {
      members.forEach(function (m) { define(target, m); });
    }
  ];
})
)JS";

// Math.random(), Date.now(), Date() and new Date() without arguments note that they were used;
// the function returned tells whether they were since it was last called. The script host cannot
// run such a request again with the same outcome. The script never reaches the engine's own Date
// constructor: both names of it, the global one and the back-reference of its prototype (which
// every date gives: (new Date(0)).constructor, Object.getPrototypeOf(d).constructor), lead to the
// checked one, and every other way to a constructor (Reflect.construct, Function("return Date"),
// a class that extends Date, bind and call) starts from one of the two.
const char *const kClockGlue = R"JS(
(function () {
  var taken = false;
  var random = Math.random, RealDate = Date, realNow = Date.now;
  Math.random = function () { taken = true; return random(); };
  RealDate.now = function () { taken = true; return realNow.call(RealDate); };
  var proxy = new Proxy(RealDate, {
    apply: function (target, self, args) { taken = true; return Reflect.apply(target, self, args); },
    construct: function (target, args, newTarget) {
      if (args.length === 0) taken = true;
      return Reflect.construct(target, args, newTarget === proxy ? target : newTarget);
    }
  });
  Object.defineProperty(RealDate.prototype, 'constructor', { value: proxy, writable: true, enumerable: false, configurable: true });
  Date = proxy;
  return function () { var t = taken; taken = false; return t; };
})
)JS";

const QString kRuntimeSource = QStringLiteral("JScript runtime error");
// Used for a SyntaxError met while AddCode or Eval evaluates text; one raised during Run carries
// kRuntimeSource.
const QString kCompileSource = QStringLiteral("JScript compilation error");

} // namespace

// The fast path for reads: a number returns as a bare double, without a QJSValue being made. Any
// other result is parked in last_ and NaN is returned, upon which the glue calls last(). A result
// that is itself NaN takes the same way round. If the target threw, last_ becomes undefined and
// the engine holds the error.
double JsMember::Number(InvokeKind kind, std::span<Variant> args) {
  bool ok = false;
  QJSValue other;
  const double d = owner_->InvokeNumber(host_, id_, kind, args, ok, other);
  if (ok) return d;
  last_ = std::move(other);
  return std::numeric_limits<double>::quiet_NaN();
}
double JsMember::num1(double a0) {
  Variant arg = JsEngine::FromNumber(a0);
  return Number(method_ ? InvokeKind::Method : InvokeKind::PropertyGet, std::span<Variant>(&arg, 1));
}
double JsMember::num0() { return Number(method_ ? InvokeKind::Method : InvokeKind::PropertyGet, {}); }
double JsMember::num2(double a0, double a1) {
  Variant args[] = {JsEngine::FromNumber(a0), JsEngine::FromNumber(a1)};
  return Number(InvokeKind::PropertyGet, args);
}
// Empties the slot as it hands the value over, so that the member does not keep a script value
// alive after the read.
QJSValue JsMember::last() { return std::exchange(last_, QJSValue()); }

QJSValue JsMember::one(const QJSValue &a0) {
  const QJSValue *args[] = {&a0};
  return owner_->InvokeHost(host_, id_, method_ ? InvokeKind::Method : InvokeKind::PropertyGet, args);
}
QJSValue JsMember::none() { return owner_->InvokeHost(host_, id_, method_ ? InvokeKind::Method : InvokeKind::PropertyGet, {}); }
// The written value goes last, after the index: o.Cell(3, "x") reaches the target as the arguments
// 3, "x" with PropertyPut. put2 keeps the same order.
void JsMember::put1(const QJSValue &a0, const QJSValue &value) {
  const QJSValue *args[] = {&a0, &value};
  owner_->InvokeHost(host_, id_, InvokeKind::PropertyPut, args);
}
void JsMember::put0(const QJSValue &value) {
  const QJSValue *args[] = {&value};
  owner_->InvokeHost(host_, id_, InvokeKind::PropertyPut, args);
}
QJSValue JsMember::two(const QJSValue &a0, const QJSValue &a1) {
  const QJSValue *args[] = {&a0, &a1};
  return owner_->InvokeHost(host_, id_, InvokeKind::PropertyGet, args);
}
void JsMember::put2(const QJSValue &a0, const QJSValue &a1, const QJSValue &value) {
  const QJSValue *args[] = {&a0, &a1, &value};
  owner_->InvokeHost(host_, id_, InvokeKind::PropertyPut, args);
}
// The general path for argument counts without a function of their own; args is a JavaScript
// array.
QJSValue JsMember::call(int kind, const QJSValue &args) {
  const int n = args.property(QStringLiteral("length")).toInt();
  std::vector<QJSValue> values;
  std::vector<const QJSValue *> list;
  values.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) values.push_back(args.property(static_cast<quint32>(i)));
  // Pointers are taken once values is complete, and values must outlive the call because list
  // points into it.
  for (const QJSValue &v : values) list.push_back(&v);
  return owner_->InvokeHost(host_, id_, static_cast<InvokeKind>(kind), list);
}

// With hosts_ still empty, this just creates the engine and evaluates the glue.
JsEngine::JsEngine() { Rebuild(); }

JsEngine::~JsEngine() {
  // The script's values go before the engine, the members' objects after it.
  hosts_.clear();
  makeWrapper_ = installGlobals_ = clockTaken_ = QJSValue();
  engine_.reset();
}

// Asking also resets the flag, so a second call in a row gives false unless the clock or
// Math.random was used in between.
bool JsEngine::TookClock() { return clockTaken_.isCallable() && clockTaken_.call().toBool(); }

// Starts over with a fresh engine, which drops whatever the script defined. Named objects survive;
// those met merely as values, added by Wrap, are dropped. Indices may shift: with a named, an
// unnamed and a named host at 0, 1 and 2, the last becomes 1. That is sound because the wrappers
// and members holding old indices are discarded too.
void JsEngine::Rebuild() {
  makeWrapper_ = QJSValue();
  installGlobals_ = QJSValue();
  clockTaken_ = QJSValue();
  std::vector<Host> named;
  // The wrapper starts empty, since the old one belongs to the engine about to be destroyed.
  for (Host &h : hosts_)
    if (h.named) named.push_back(Host{h.name, h.object, h.globalMembers, true, QJSValue()});
  hosts_.clear();
  engine_.reset();
  // Cleared after the engine, whose script objects refer to these QObjects.
  members_.clear();
  engine_ = std::make_unique<QJSEngine>();
  // Both glue scripts run before any script code, so they capture the built-in functions before a
  // script can replace them.
  QJSValue glue = engine_->evaluate(QString::fromUtf8(kGlue)).call();
  makeWrapper_ = glue.property(0);
  installGlobals_ = glue.property(1);
  clockTaken_ = engine_->evaluate(QString::fromUtf8(kClockGlue)).call();
  // hosts_ must be filled before Install, which looks the object up by its index.
  hosts_ = std::move(named);
  for (size_t i = 0; i < hosts_.size(); ++i) Install(hosts_[i], static_cast<int>(i));
}

// Builds the [name, argument count, QObject] triples that define() in the glue expects; a negative
// count marks a method. When an object is replaced, the JsMembers of the earlier list stay in
// members_ until Rebuild, since functions the script kept may still call them.
QJSValue JsEngine::MemberList(int host) {
  const std::vector<MemberInfo> members = hosts_[static_cast<size_t>(host)].object->Members();
  QJSValue list = engine_->newArray(static_cast<uint>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    members_.push_back(std::make_unique<JsMember>(this, host, members[i].id, members[i].getArgs < 0));
    // Without this the JavaScript garbage collector could delete an object that members_ also
    // owns, and it would be freed twice.
    QJSEngine::setObjectOwnership(members_.back().get(), QJSEngine::CppOwnership);
    QJSValue m = engine_->newArray(3);
    m.setProperty(0, QString::fromStdString(members[i].name));
    m.setProperty(1, members[i].getArgs);
    m.setProperty(2, engine_->newQObject(members_.back().get()));
    list.setProperty(static_cast<quint32>(i), m);
  }
  return list;
}

// h must be hosts_[index]. An unnamed host gets a wrapper but no global name.
void JsEngine::Install(Host &h, int index) {
  QJSValue members = MemberList(index);
  h.wrapper = makeWrapper_.call({index, members});
  if (!h.named) return;
  engine_->globalObject().setProperty(h.name, h.wrapper);
  // The wrapper and the global functions share the same JsMember objects.
  if (h.globalMembers) installGlobals_.call({members, engine_->globalObject()});
}

// running_ is above zero when a host member called by the script calls back in here. Replacing the
// engine or its objects at that point would pull them from under the running call. Nested Run,
// Eval and AddCode are not refused, which is why running_ is a count and not a flag.
void JsEngine::RefuseWhileRunning() const {
  if (running_ == 0) return;
  ScriptErrorInfo info;
  info.number = 5;
  info.description = QStringLiteral("The script host is busy running a script");
  info.source = kRuntimeSource;
  throw EScriptError(info);
}

void JsEngine::AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) {
  RefuseWhileRunning();
  // A known name, compared with case, keeps its index, so a wrapper the script stored earlier now
  // leads to the new object.
  for (size_t i = 0; i < hosts_.size(); ++i) {
    if (hosts_[i].named && hosts_[i].name == name) {
      hosts_[i].object = std::move(object);
      hosts_[i].globalMembers = globalMembers;
      Install(hosts_[i], static_cast<int>(i));
      return;
    }
  }
  hosts_.push_back(Host{name, std::move(object), globalMembers, true, QJSValue()});
  Install(hosts_.back(), static_cast<int>(hosts_.size() - 1));
}

void JsEngine::ClearCode() {
  RefuseWhileRunning();
  Rebuild();
}

// The same object gives the same wrapper, so === between two reads of it holds in the script. A
// new one is appended and held by hosts_ until Rebuild. The append may move the Host entries, so
// no reference to one may be kept across a call that can convert values.
QJSValue JsEngine::Wrap(const std::shared_ptr<IDispatchTarget> &object) {
  if (!object) return QJSValue(QJSValue::NullValue);
  for (Host &h : hosts_)
    if (h.object == object) return h.wrapper;
  hosts_.push_back(Host{QString(), object, false, false, QJSValue()});
  Install(hosts_.back(), static_cast<int>(hosts_.size() - 1));
  return hosts_.back().wrapper;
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
      // The spare element FromJs adds is not taken off: [1, 2] passed to a target and returned
      // unchanged comes back with length 3.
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
        // The first index varies fastest in data: with upper bounds 2 and 1, n0 is 3 and element
        // (1, 1) lies at 1 + 3 * 1 = 4.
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

// Whole numbers within 32 bits become Long: 5.0 gives Long 5, while 2.5 and 2147483648 stay
// Double. The range is tested before the cast, which is undefined for values outside it. Negative
// zero stays Double to keep its sign, and NaN fails the comparisons.
Variant JsEngine::FromNumber(double d) {
  if (d >= INT32_MIN && d <= INT32_MAX && d == static_cast<double>(static_cast<int32_t>(d)) && !(d == 0 && std::signbit(d)))
    return Variant::Long(static_cast<int32_t>(d));
  return Variant(d);
}

// The order of the tests matters: arrays, dates and wrappers are objects too, so each is
// recognised before the final conversion to text.
Variant JsEngine::FromJs(const QJSValue &v) {
  if (v.isNumber()) return FromNumber(v.toNumber()); // the common case first
  if (v.isUndefined()) return Variant();
  if (v.isNull()) return Variant::Null();
  if (v.isBool()) return Variant(v.toBool());
  if (v.isString()) return Variant(v.toString());
  if (v.isArray()) {
    // A JavaScript array of n elements crosses as an array with upper bound n (one spare
    // element), an array of equal-length arrays as a two-dimensional one.
    const int n = v.property(QStringLiteral("length")).toInt();
    // An empty array is not a matrix and becomes a one-dimensional array with upper bound 0.
    bool matrix = n > 0;
    int m = -1;
    for (int i = 0; i < n && matrix; ++i) {
      QJSValue row = v.property(static_cast<quint32>(i));
      if (!row.isArray()) matrix = false;
      else {
        int len = row.property(QStringLiteral("length")).toInt();
        // The first row sets the length. [[1, 2], [3, 4, 5]] fails at the second row and crosses
        // as a one-dimensional array whose elements are arrays.
        if (m < 0) m = len;
        else if (m != len) matrix = false;
      }
    }
    if (matrix) {
      auto a = VbArray::Create({n, m});
      for (int i = 0; i < n; ++i) {
        QJSValue row = v.property(static_cast<quint32>(i));
        // The stride is n + 1 because of the spare element: in [[1, 2, 3], [4, 5, 6]] n is 2, so
        // the 6 at i = 1, j = 2 goes to 1 + 3 * 2 = 7.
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
    // Whole days plus the time as a fraction of a day: 18:00 adds 64800000 / 86400000 = 0.75.
    return Variant::Date(SerialDate(t.date().year(), t.date().month(), t.date().day()) + t.time().msecsSinceStartOfDay() / 86400000.0);
  }
  if (v.isObject() && v.hasOwnProperty(QStringLiteral("__oxHost"))) {
    const int h = v.property(QStringLiteral("__oxHost")).toInt();
    // Gives the target its own object back rather than the wrapper. A script can set __oxHost
    // itself, hence the range check; an index outside it falls through to the text conversion.
    if (h >= 0 && static_cast<size_t>(h) < hosts_.size()) return Variant(hosts_[static_cast<size_t>(h)].object);
  }
  if (v.isCallable()) ThrowError(13);
  return Variant(v.toString());
}

// C++ exceptions must not pass through the engine's frames, so they become JavaScript errors that
// the script can catch. Just the description crosses: left uncaught, such an error leaves Guarded
// with number 5, whatever number it had.
QJSValue JsEngine::InvokeHost(int host, int id, InvokeKind kind, std::span<const QJSValue *const> args) {
  if (host < 0 || static_cast<size_t>(host) >= hosts_.size()) return QJSValue();
  // The objects are not replaced while a script runs (AddObject refuses then).
  IDispatchTarget *const target = hosts_[static_cast<size_t>(host)].object.get();
  try {
    constexpr size_t kInline = 4;
    Variant inlineArgs[kInline];
    std::vector<Variant> heapArgs;
    if (args.size() > kInline) heapArgs.resize(args.size());
    // Up to four arguments live on the stack; heapArgs is filled, and so chosen, for longer lists.
    Variant *list = heapArgs.empty() ? inlineArgs : heapArgs.data();
    for (size_t i = 0; i < args.size(); ++i) list[i] = FromJs(*args[i]);
    // Whatever the target writes into its arguments is not copied back to the script.
    return ToJs(target->Invoke(id, kind, std::span<Variant>(list, args.size())));
  } catch (const ScriptError &e) {
    engine_->throwError(e.description());
  } catch (const std::exception &e) {
    engine_->throwError(QString::fromUtf8(e.what()));
  }
  return QJSValue();
}

// With ok true the return value is the result. With ok false the returned 0 means nothing, and
// other holds the converted result, or stays as given if the target threw.
double JsEngine::InvokeNumber(int host, int id, InvokeKind kind, std::span<Variant> args, bool &ok, QJSValue &other) {
  ok = false;
  if (host < 0 || static_cast<size_t>(host) >= hosts_.size()) return 0;
  IDispatchTarget *const target = hosts_[static_cast<size_t>(host)].object.get();
  try {
    const Variant result = target->Invoke(id, kind, args);
    const Variant &r = result.deref();
    switch (r.type()) {
    case VarType::Byte: case VarType::Integer: case VarType::Long:
      ok = true;
      return static_cast<double>(r.rawInt());
    case VarType::Single: case VarType::Double: case VarType::Currency: case VarType::Date: {
      const double d = r.toDouble();
      // NaN is refused here because JsMember::Number uses it as the sign to fetch last().
      ok = !std::isnan(d);
      if (ok) return d;
      break;
    }
    default: break;
    }
    // Inside the try, so that a failed conversion is raised in the script like a failed call.
    other = ToJs(r);
  } catch (const ScriptError &e) {
    engine_->throwError(e.description());
  } catch (const std::exception &e) {
    engine_->throwError(QString::fromUtf8(e.what()));
  }
  return 0;
}

// An uncaught script error comes back from the engine as an error object, not as a C++ exception,
// so the result is inspected after each run.
template <class F>
QJSValue JsEngine::Guarded(F &&body, bool compiling) {
  QJSValue result;
  {
    ++running_;
    // The destructor lowers the count even if body throws; otherwise AddObject and ClearCode would
    // be refused from then on.
    struct Leave {
      int &n;
      ~Leave() { --n; }
    } leave{running_};
    result = body();
  }
  if (result.isError()) {
    ScriptErrorInfo info;
    const QString name = result.property(QStringLiteral("name")).toString();
    info.description = result.property(QStringLiteral("message")).toString();
    info.line = result.property(QStringLiteral("lineNumber")).toInt();
    const bool syntax = name == QLatin1String("SyntaxError");
    // Names without a number of their own, such as RangeError, give 5.
    info.number = syntax ? 1002 : name == QLatin1String("TypeError") ? 13 : name == QLatin1String("ReferenceError") ? 500 : 5;
    info.source = syntax && compiling ? kCompileSource : kRuntimeSource;
    throw EScriptError(info);
  }
  return result;
}

// Successive calls add to the same global object; the value of the evaluated code is dropped.
void JsEngine::AddCode(const QString &code) {
  Guarded([&] { return engine_->evaluate(code, QStringLiteral("script"), 1); }, true);
}

Variant JsEngine::Run(const QString &name, std::vector<Variant> args) {
  QJSValue fn = engine_->globalObject().property(name);
  if (!fn.isCallable()) {
    // Names of JScript are case-sensitive; a caller that asks for "main" finds "Main" too.
    QJSValueIterator it(engine_->globalObject());
    // An exact match was tried first; here the first callable in the iterator's order wins if
    // several names differ just in case.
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
  // Guarded throws on an error result, so FromJs converts the value of a call that succeeded.
  return FromJs(Guarded([&] { return fn.call(list); }, false));
}

// Runs in the same global scope as AddCode, so the expression sees the script's variables and can
// change them.
Variant JsEngine::Eval(const QString &expression) {
  return FromJs(Guarded([&] { return engine_->evaluate(expression, QStringLiteral("eval"), 1); }, true));
}

} // namespace oxscript
