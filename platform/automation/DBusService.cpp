#include "DBusService.h"

#include "DBusValues.h"
#include "IoxTypeLib.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

#include <algorithm>

#include <dlfcn.h>
#include <unistd.h>

namespace oxauto {

namespace {

const char *const kErrorName = "org.orvexia.Iox.Error";
const char *const kSameUserOnly = "Само програми на същия потребител могат да използват този обект";

QString Escaped(const std::string &s) { return QString::fromStdString(s).toHtmlEscaped(); }

// The bus library stops reading a connection while the bytes of the messages it has received and
// not yet freed pass a limit (63 MB by default), and switches reading on again from the thread
// that frees the last of them. Calls are freed here, in the main thread, where Qt cannot switch
// the connection's socket notifier ("Socket notifiers cannot be enabled or disabled from another
// thread"): a connection that reached the limit would read nothing more. The limit is raised to
// the largest message the session bus passes, and the calls held by the service are bounded far
// below it (SetHeldLimits), so that the bus library's limit is not reached by calls the service
// takes in.
constexpr long kBusLibraryHeldBytes = 1'000'000'000;

// Raises the bus library's limit; false with the reason when it cannot (the library's setter is
// not in the process: a Qt that loads the bus library privately, or none).
bool RaiseHeldMessageLimit(const QDBusConnection &connection, QString &why) {
  using SetLimit = void (*)(void *, long);
  static const SetLimit setLimit = [] {
    const char *name = "dbus_connection_set_max_received_size";
    void *f = ::dlsym(RTLD_DEFAULT, name);
    if (!f)
      if (void *library = ::dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_NOLOAD)) f = ::dlsym(library, name);
    return reinterpret_cast<SetLimit>(f);
  }();
  if (!setLimit) {
    why = QStringLiteral("dbus_connection_set_max_received_size is not in the process");
    return false;
  }
  if (!connection.internalPointer()) {
    why = QStringLiteral("the connection has no bus library handle");
    return false;
  }
  setLimit(connection.internalPointer(), kBusLibraryHeldBytes);
  return true;
}

size_t ValueBytes(const QVariant &value, int depth);

// Reads through a received argument with its const (reading) members only.
size_t ArgumentBytes(const QDBusArgument &arg, int depth) {
  if (depth > 64) return 8;
  size_t n = 8;
  switch (arg.currentType()) {
  case QDBusArgument::BasicType:
  case QDBusArgument::VariantType: return ValueBytes(arg.asVariant(), depth + 1);
  case QDBusArgument::ArrayType:
    arg.beginArray();
    while (!arg.atEnd()) n += ValueBytes(arg.asVariant(), depth + 1);
    arg.endArray();
    return n;
  case QDBusArgument::StructureType:
    arg.beginStructure();
    while (!arg.atEnd()) n += ValueBytes(arg.asVariant(), depth + 1);
    arg.endStructure();
    return n;
  case QDBusArgument::MapType:
    arg.beginMap();
    while (!arg.atEnd()) {
      arg.beginMapEntry();
      n += ValueBytes(arg.asVariant(), depth + 1);
      n += ValueBytes(arg.asVariant(), depth + 1);
      arg.endMapEntry();
    }
    arg.endMap();
    return n;
  default: return n;
  }
}

// The bytes a received value takes on the wire, near enough (a text by its characters).
size_t ValueBytes(const QVariant &value, int depth) {
  const int type = value.userType();
  if (type == qMetaTypeId<QDBusVariant>()) return 8 + ValueBytes(value.value<QDBusVariant>().variant(), depth + 1);
  if (type == qMetaTypeId<QDBusArgument>()) return ArgumentBytes(value.value<QDBusArgument>(), depth);
  if (type == QMetaType::QString) return 8 + static_cast<size_t>(value.toString().size());
  if (type == QMetaType::QByteArray) return 8 + static_cast<size_t>(value.toByteArray().size());
  if (type == QMetaType::QStringList) {
    size_t n = 8;
    for (const QString &s : value.toStringList()) n += 8 + static_cast<size_t>(s.size());
    return n;
  }
  if (type == QMetaType::QVariantList) {
    size_t n = 8;
    for (const QVariant &v : value.toList()) n += ValueBytes(v, depth + 1);
    return n;
  }
  return 8;
}

size_t CallBytes(const QDBusMessage &call) {
  size_t n = 128; // header: names, path, signature
  for (const QVariant &v : call.arguments()) n += ValueBytes(v, 0);
  return n;
}

QDBusMessage AccessDenied(const QDBusMessage &call, const QString &text) {
  return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), text);
}

} // namespace

TDBusService::TDBusService(std::shared_ptr<oxscript::IDispatchTarget> target, const TDispatchTable &table, QObject *parent)
    : QDBusVirtualObject(parent), target_(std::move(target)), table_(table) {
  for (const TMemberDesc &r : table_.Rows()) methods_.insert(QString::fromStdString(DBusMethodName(r)), r.row);
}

TDBusService::~TDBusService() { Stop(); }

bool TDBusService::Start(QDBusConnection connection, QString &report) {
  Stop();
  if (!connection.isConnected()) {
    report = QStringLiteral("no D-Bus session bus: ") + connection.lastError().message();
    return false;
  }
  if (!connection.registerVirtualObject(QLatin1String(kDBusPath), this, QDBusConnection::SingleNode)) {
    report = QStringLiteral("the object path %1 is taken on the session bus").arg(QLatin1String(kDBusPath));
    return false;
  }
  QString why;
  const bool raised = RaiseHeldMessageLimit(connection, why);
  connection_ = connection;
  serving_ = true;
  uniqueName_ = connection.baseService();
  ownsName_ = connection.registerService(QLatin1String(kDBusService));
  if (ownsName_)
    report = QStringLiteral("automation served on the session bus as %1 (%2)").arg(QLatin1String(kDBusService), uniqueName_);
  else
    report = QStringLiteral("automation served on the session bus as %1; %2 is held by another instance")
                 .arg(uniqueName_, QLatin1String(kDBusService));
  if (!raised)
    report += QStringLiteral("; warning: the bus library's limit of received bytes stays at its default (%1), so "
                             "calls arriving while the workbench does not take them in may stop the connection")
                  .arg(why);
  return true;
}

void TDBusService::Stop() {
  if (!serving_) return;
  connection_.unregisterObject(QLatin1String(kDBusPath));
  if (ownsName_) connection_.unregisterService(QLatin1String(kDBusService));
  serving_ = ownsName_ = false;
  queue_.clear();
  awaiting_.clear();
  heldCalls_ = heldBytes_ = 0;
}

void TDBusService::SetHeldLimits(size_t calls, size_t bytes) {
  maxHeldCalls_ = std::max<size_t>(calls, 1);
  maxHeldBytes_ = bytes;
}

QString TDBusService::InterfaceXml(const TDispatchTable &table) {
  QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(kDBusInterface));
  xml += QStringLiteral("    <annotation name=\"org.orvexia.TypeLibrary\" value=\"%1 %2\"/>\n")
             .arg(QLatin1String(kTypeLibraryName), QLatin1String(kTypeLibraryVersion));
  auto arg = [](const std::string &name, TParamType type, const char *direction) {
    const QString named = name.empty() ? QString() : QStringLiteral(" name=\"%1\"").arg(Escaped(name));
    return QStringLiteral("      <arg%1 type=\"%2\" direction=\"%3\"/>\n")
        .arg(named, QLatin1String(DBusSignatureOf(type)), QLatin1String(direction));
  };
  for (const TMemberDesc &row : table.Rows()) {
    xml += QStringLiteral("    <method name=\"%1\">\n").arg(Escaped(DBusMethodName(row)));
    for (const TParamDesc &p : row.params) xml += arg(p.name, p.type, "in");
    if (row.kind == TMemberKind::Put) xml += arg("", row.valueType, "in");
    if (row.kind != TMemberKind::Put && row.valueType != TParamType::None) xml += arg("Value", row.valueType, "out");
    for (const TParamDesc &p : row.params)
      if (p.byRef) xml += arg(p.name, p.type, "out");
    xml += QStringLiteral("    </method>\n");
  }
  xml += QStringLiteral("  </interface>\n");
  return xml;
}

QString TDBusService::introspect(const QString &path) const {
  return path == QLatin1String(kDBusPath) ? InterfaceXml(table_) : QString();
}

bool TDBusService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString iface = message.interface();
  if (!iface.isEmpty() && iface != QLatin1String(kDBusInterface)) return false; // introspection, peer, properties
  connection_ = connection;
  // Past the bound the call is answered at once and freed: the connection goes on reading.
  const size_t bytes = CallBytes(message);
  if (heldCalls_ >= maxHeldCalls_ || (heldCalls_ > 0 && heldBytes_ + bytes > maxHeldBytes_)) {
    if (message.isReplyRequired())
      connection_.send(message.createErrorReply(
          QLatin1String(kErrorName),
          QStringLiteral("Orvexia е заета: чакат %1 извиквания (%2 байта), а могат да чакат най-много %3 "
                         "извиквания и %4 байта; извикайте отново по-късно")
              .arg(heldCalls_)
              .arg(heldBytes_)
              .arg(maxHeldCalls_)
              .arg(maxHeldBytes_)));
    return true;
  }
  const QString sender = message.service();
  const auto peer = peers_.constFind(sender);
  if (peer != peers_.constEnd() && !*peer) {
    if (message.isReplyRequired()) connection_.send(AccessDenied(message, QString::fromUtf8(kSameUserOnly)));
    return true;
  }
  ++heldCalls_;
  heldBytes_ += bytes;
  if (peer != peers_.constEnd()) {
    queue_.push_back({message, bytes});
    if (!busy_) Drain();
    return true;
  }
  // A peer not seen before: its calls wait for the bus's answer about its user, asked without
  // blocking (the main thread goes on serving meanwhile).
  std::deque<THeldCall> &waiting = awaiting_[sender];
  waiting.push_back({message, bytes});
  if (waiting.size() == 1) LookUpUser(sender);
  return true;
}

void TDBusService::LookUpUser(const QString &sender) {
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
  ask << sender;
  auto *watcher = new QDBusPendingCallWatcher(connection_.asyncCall(ask), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, sender](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    UserKnown(sender, reply.isValid(), reply.isValid() && reply.value() == static_cast<uint>(::getuid()),
              reply.isValid() ? QString() : reply.error().message());
  });
}

void TDBusService::UserKnown(const QString &sender, bool answered, bool same, const QString &error) {
  const auto found = awaiting_.find(sender);
  if (found == awaiting_.end()) return; // stopped meanwhile
  std::deque<THeldCall> calls = std::move(*found);
  awaiting_.erase(found);
  // An answer holds for the peer's lifetime (unique names are never reused within one bus); a
  // failed lookup is not kept: the peer's next call asks again.
  if (answered) peers_.insert(sender, same);
  for (THeldCall &c : calls) {
    if (same) {
      queue_.push_back(std::move(c));
      continue;
    }
    Release(c);
    if (!c.call.isReplyRequired()) continue;
    connection_.send(answered ? AccessDenied(c.call, QString::fromUtf8(kSameUserOnly))
                              : AccessDenied(c.call, QStringLiteral("Потребителят на извикващата програма не можа да бъде установен (%1); извикайте отново").arg(error)));
  }
  if (!busy_) Drain();
}

void TDBusService::Release(const THeldCall &c) {
  --heldCalls_;
  heldBytes_ -= std::min(heldBytes_, c.bytes);
}

void TDBusService::Hold() { ++holds_; }

void TDBusService::Resume() {
  if (holds_ == 0 || --holds_ > 0) return;
  // The calls that waited are answered once the operation that held them has returned.
  QMetaObject::invokeMethod(
      this, [this] { if (!busy_) Drain(); }, Qt::QueuedConnection);
}

void TDBusService::Drain() {
  if (holds_ > 0) return;
  QPointer<TDBusService> self(this);
  busy_ = true;
  while (self && holds_ == 0 && !queue_.empty()) {
    const THeldCall held = std::move(queue_.front());
    queue_.pop_front();
    Release(held);
    const QDBusMessage &call = held.call;
    QDBusMessage reply = Answer(call);
    if (!self) return;
    if (!call.isReplyRequired()) continue;
    connection_.send(reply);
  }
  if (self) busy_ = false;
}

QDBusMessage TDBusService::Answer(const QDBusMessage &call) {
  const auto found = methods_.constFind(call.member());
  const TMemberDesc *row = found == methods_.constEnd() ? nullptr : &table_.Rows()[static_cast<size_t>(*found)];
  if (!row)
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                 QStringLiteral("Няма метод %1 в %2").arg(call.member(), QLatin1String(kDBusInterface)));
  std::vector<oxscript::Variant> args;
  QString error;
  if (!ArgumentsOf(call, *row, args, error))
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), error);
  const oxscript::InvokeKind kind = row->kind == TMemberKind::Get   ? oxscript::InvokeKind::PropertyGet
                                    : row->kind == TMemberKind::Put ? oxscript::InvokeKind::PropertyPut
                                                                    : oxscript::InvokeKind::Method;
  if (BeforeCall) BeforeCall();
  QDBusMessage reply;
  try {
    const oxscript::Variant result = target_->Invoke(row->dispid, kind, std::span<oxscript::Variant>(args));
    QVariantList out = ReplyArguments(*row, result, args);
    // A reply the bus would not pass would cost the connection of every client: it is refused
    // as an error of the call instead.
    if (const qint64 size = MarshalledSizeBound(out); size > kMaxDBusArrayBytes) {
      out.clear();
      reply = call.createErrorReply(
          QLatin1String(kErrorName),
          QStringLiteral("Отговорът на %1 би заел около %2 байта, повече от %3 байта (64 MiB), колкото съобщение на "
                         "D-Bus може да носи в един масив; поискайте по-малка част")
              .arg(QString::fromStdString(DBusMethodName(*row)))
              .arg(size)
              .arg(kMaxDBusArrayBytes));
    } else {
      reply = call.createReply(out);
    }
  } catch (const oxscript::ScriptError &e) {
    reply = call.createErrorReply(QLatin1String(kErrorName), e.description());
  } catch (const std::exception &e) {
    reply = call.createErrorReply(QLatin1String(kErrorName), QString::fromUtf8(e.what()));
  }
  if (AfterCall) AfterCall();
  return reply;
}

} // namespace oxauto
