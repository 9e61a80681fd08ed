#pragma once
// TDBusService: an automation object on the D-Bus session bus.
//
// The object is served at kDBusPath with the interface kDBusInterface, whose methods are the
// rows of its dispatch table (DBusMethodName); the introspection lists them with their argument
// names and types (DBusValues.h). The well-known name kDBusService belongs to the first process
// that asks for it; a further process serves on its own unique connection name and reports
// which (Start's report text).
//
// Calls run on the thread that owns the service (the user-interface thread), one at a time: a
// call that arrives while another is running (the member let events through) waits in a queue
// and is answered after it; so do the calls that arrive while the service is held (Hold). Only peers of the same user are served: the bus is asked for a new
// peer's user without blocking (its calls wait for the answer meanwhile); an answer is kept for
// the peer's lifetime, a failed lookup is not (the calls waiting get an error, the next call asks
// again). The calls waiting are bounded (SetHeldLimits: by number and by their bytes, the size of
// their arguments): past the bound a call is answered at once with an automation error saying the
// workbench is busy. A member's error, a wrong signature or an unknown method is answered with a
// D-Bus error whose text says what went wrong.

#include "DispatchTable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>

#include <deque>
#include <functional>
#include <memory>

namespace oxauto {

class TDBusService : public QDBusVirtualObject {
  Q_OBJECT
public:
  // Serves target through table. The service shares ownership of the target.
  TDBusService(std::shared_ptr<oxscript::IDispatchTarget> target, const TDispatchTable &table, QObject *parent = nullptr);
  ~TDBusService() override;

  // Registers the object and asks for the well-known name on connection. False when the object
  // cannot be served (no bus, or the path is taken in this process). report receives one line
  // for the log: the name served, or the reason.
  bool Start(QDBusConnection connection, QString &report);
  // Unregisters the object and gives the name back.
  void Stop();
  bool Serving() const { return serving_; }
  // True when this process holds the well-known name.
  bool HoldsWellKnownName() const { return ownsName_; }
  // The connection's unique name (":1.42"), empty before Start.
  const QString &UniqueName() const { return uniqueName_; }

  // The bound of the calls waiting (queued behind a running call, or for their peer's user).
  static constexpr size_t kMaxHeldCalls = 10'000;
  static constexpr size_t kMaxHeldBytes = size_t(256) << 20;
  // calls: at least 1 (every call waits a moment, a new peer's for the answer about its user);
  // bytes: a single call may wait whatever its size.
  void SetHeldLimits(size_t calls, size_t bytes);
  size_t HeldCalls() const { return heldCalls_; }

  // Holds the calls while an operation of the workbench lets events through (a document
  // loading, models being imported) and the table they would reach may be replaced meanwhile.
  // While the service is held (Hold called more often than Resume) no member runs: the calls
  // wait as calls behind a running one do (the same bound, past it "Orvexia е заета"),
  // and once the last hold has ended they are answered in turn, from the event loop, after the
  // operation that held them has returned.
  void Hold();
  void Resume();
  bool Held() const { return holds_ > 0; }

  // Called around every call of a member (for instance to gather a call's writes into one undo
  // step); may be empty.
  std::function<void()> BeforeCall, AfterCall;

  // The introspection of the interface (the <interface> element).
  static QString InterfaceXml(const TDispatchTable &table);

  // QDBusVirtualObject
  QString introspect(const QString &path) const override;
  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
  struct THeldCall {
    QDBusMessage call;
    size_t bytes = 0;
  };
  void Drain();
  QDBusMessage Answer(const QDBusMessage &call);
  void LookUpUser(const QString &sender);
  void UserKnown(const QString &sender, bool answered, bool same, const QString &error);
  void Release(const THeldCall &c);

  std::shared_ptr<oxscript::IDispatchTarget> target_;
  const TDispatchTable &table_;
  QDBusConnection connection_{QString()};
  std::deque<THeldCall> queue_;                   // calls of known peers, in order
  QHash<QString, std::deque<THeldCall>> awaiting_; // calls of peers whose user is being asked
  size_t heldCalls_ = 0, heldBytes_ = 0;
  size_t maxHeldCalls_ = kMaxHeldCalls, maxHeldBytes_ = kMaxHeldBytes;
  QHash<QString, bool> peers_;
  QHash<QString, int> methods_; // D-Bus method name -> row
  bool busy_ = false, serving_ = false, ownsName_ = false;
  int holds_ = 0;
  QString uniqueName_;
};

} // namespace oxauto
