#include "DBusService.h"

#include "DBusValues.h"
#include "IoxTypeLib.h"

#include <QDBusConnectionInterface>
#include <QPointer>

#include <dlfcn.h>
#include <unistd.h>

namespace oxauto {

namespace {

const char *const kErrorName = "org.orvexia.Iox.Error";

QString Escaped(const std::string &s) { return QString::fromStdString(s).toHtmlEscaped(); }

// The bus library stops reading a connection while the bytes of the messages it has received and
// not yet freed pass a limit (63 MB by default), and switches reading on again from the thread
// that frees the last of them. Calls are freed here, in the main thread, where Qt cannot switch
// the connection's socket notifier ("Socket notifiers cannot be enabled or disabled from another
// thread"): after the workbench was busy while large calls arrived, the connection would read
// nothing more. The limit is raised to the largest message the session bus passes, so that
// reading never has to be switched back on.
constexpr long kHeldMessageBytes = 1'000'000'000;

void RaiseHeldMessageLimit(const QDBusConnection &connection) {
  using SetLimit = void (*)(void *, long);
  static const auto setLimit = reinterpret_cast<SetLimit>(dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size"));
  if (setLimit && connection.internalPointer()) setLimit(connection.internalPointer(), kHeldMessageBytes);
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
  RaiseHeldMessageLimit(connection);
  connection_ = connection;
  serving_ = true;
  uniqueName_ = connection.baseService();
  ownsName_ = connection.registerService(QLatin1String(kDBusService));
  if (ownsName_)
    report = QStringLiteral("automation served on the session bus as %1 (%2)").arg(QLatin1String(kDBusService), uniqueName_);
  else
    report = QStringLiteral("automation served on the session bus as %1; %2 is held by another instance")
                 .arg(uniqueName_, QLatin1String(kDBusService));
  return true;
}

void TDBusService::Stop() {
  if (!serving_) return;
  connection_.unregisterObject(QLatin1String(kDBusPath));
  if (ownsName_) connection_.unregisterService(QLatin1String(kDBusService));
  serving_ = ownsName_ = false;
  queue_.clear();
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
  queue_.push_back(message);
  if (!busy_) Drain();
  return true;
}

void TDBusService::Drain() {
  QPointer<TDBusService> self(this);
  busy_ = true;
  while (self && !queue_.empty()) {
    const QDBusMessage call = queue_.front();
    queue_.pop_front();
    QDBusMessage reply = Answer(call);
    if (!self) return;
    if (!call.isReplyRequired()) continue;
    connection_.send(reply);
  }
  if (self) busy_ = false;
}

bool TDBusService::SameUser(const QDBusMessage &call) {
  const QString sender = call.service();
  auto it = peers_.constFind(sender);
  if (it != peers_.constEnd()) return *it;
  bool same = false;
  if (QDBusConnectionInterface *bus = connection_.interface()) {
    const QDBusReply<uint> uid = bus->serviceUid(sender);
    same = uid.isValid() && uid.value() == static_cast<uint>(::getuid());
  }
  // Unique names are never reused within one bus, so the answer holds for the peer's lifetime.
  peers_.insert(sender, same);
  return same;
}

QDBusMessage TDBusService::Answer(const QDBusMessage &call) {
  if (!SameUser(call))
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                 QStringLiteral("Only programs of the same user may use this object"));
  const auto found = methods_.constFind(call.member());
  const TMemberDesc *row = found == methods_.constEnd() ? nullptr : &table_.Rows()[static_cast<size_t>(*found)];
  if (!row)
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                 QStringLiteral("No method %1 in %2").arg(call.member(), QLatin1String(kDBusInterface)));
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
    reply = call.createReply(ReplyArguments(*row, result, args));
  } catch (const oxscript::ScriptError &e) {
    reply = call.createErrorReply(QLatin1String(kErrorName), e.description());
  } catch (const std::exception &e) {
    reply = call.createErrorReply(QLatin1String(kErrorName), QString::fromUtf8(e.what()));
  }
  if (AfterCall) AfterCall();
  return reply;
}

} // namespace oxauto
