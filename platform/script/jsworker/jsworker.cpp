// ox_jsworker: the process in which the script host runs JScript (JsWorkerEngine). It serves
// one host over the socket it inherits as descriptor 3 and the shared page it inherits as
// descriptor 4 (JsWire.h): it adds the host's objects,
// compiles and runs code on its JsEngine and hands every call of a host object's member back to
// the host, which runs it and answers. The host ends this process to stop a script that runs
// too long or takes too much memory, whatever the script is doing; the process ends by itself
// when the host closes the socket or ends.

#include "AllocationFailure.h"
#include "JsEngine.h"
#include "JsWire.h"

#include <QCoreApplication>

#include <map>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace oxscript;
using namespace oxscript::jswire;

constexpr int kSocket = 3;
constexpr int kPage = 4;

class Host;

// A host object as the engine sees it: its members as the host listed them; calls go to the
// host.
class RemoteTarget final : public IDispatchTarget {
public:
  RemoteTarget(Host &host, uint32_t handle, std::vector<MemberInfo> members, QString typeName)
      : host_(host), handle_(handle), members_(std::move(members)), typeName_(std::move(typeName)) {}
  int GetMemberId(const QString &name) override {
    for (const MemberInfo &m : members_)
      if (QString::fromStdString(m.name).compare(name, Qt::CaseInsensitive) == 0) return m.id;
    return -1;
  }
  Variant Invoke(int id, InvokeKind kind, std::span<Variant> args) override;
  std::vector<MemberInfo> Members() override { return members_; }
  QString TypeName() const override { return typeName_; }
  uint32_t handle() const { return handle_; }

private:
  Host &host_;
  uint32_t handle_;
  std::vector<MemberInfo> members_;
  QString typeName_;
};

// The host's side of the socket: its objects by handle, the frames both ways.
class Host final : public ObjectCodec {
public:
  explicit Host(SharedPage *page) : channel_(kSocket, page, false) {}

  // Objects coming in: a handle, then (the first time and every time, the host writes it) the
  // type name and the members.
  std::shared_ptr<IDispatchTarget> Read(Reader &r) override {
    const uint32_t handle = r.U32();
    if (handle == 0) return nullptr;
    const QString typeName = r.Text();
    std::vector<MemberInfo> members = r.Members();
    if (!r.ok) return nullptr;
    auto &known = objects_[handle];
    if (!known) known = std::make_shared<RemoteTarget>(*this, handle, std::move(members), typeName);
    return known;
  }
  // Objects going out: only the host's own objects can be named.
  void Write(Writer &w, const std::shared_ptr<IDispatchTarget> &object) override {
    const auto *remote = dynamic_cast<const RemoteTarget *>(object.get());
    w.U32(remote ? remote->handle() : 0);
  }

  std::shared_ptr<IDispatchTarget> Named(uint32_t handle, std::vector<MemberInfo> members, const QString &typeName) {
    auto &known = objects_[handle];
    if (!known) known = std::make_shared<RemoteTarget>(*this, handle, std::move(members), typeName);
    return known;
  }

  bool Receive(Frame &frame) {
    for (;;) {
      const Received got = channel_.Receive(frame, 1000);
      if (got == Received::Frame) return true;
      if (got != Received::Nothing) return false;
    }
  }
  void Send(Kind kind, const std::string &payload) {
    if (!channel_.Send(kind, payload)) ::_exit(0); // the host has gone
  }

  // A member call, answered by the host.
  Variant Call(uint32_t handle, int id, InvokeKind kind, std::span<Variant> args) {
    Writer w(this);
    w.U32(handle);
    w.I32(id);
    w.I32(static_cast<int32_t>(kind));
    w.U32(static_cast<uint32_t>(args.size()));
    for (const Variant &a : args) w.Value(a);
    Send(Kind::HostCall, w.Bytes());
    Frame answer;
    if (!Receive(answer)) ::_exit(0);
    Reader r(answer.payload, this);
    if (answer.kind == Kind::HostReturn) {
      Variant v = r.Value();
      if (r.ok) return v;
    } else if (answer.kind == Kind::HostError) {
      const int number = r.I32();
      const QString description = r.Text();
      const QString source = r.Text();
      if (r.ok) throw ScriptError(number, description, source);
    }
    ::_exit(2); // the host broke the protocol
  }

private:
  Channel channel_;
  std::map<uint32_t, std::shared_ptr<RemoteTarget>> objects_;
};

Variant RemoteTarget::Invoke(int id, InvokeKind kind, std::span<Variant> args) { return host_.Call(handle_, id, kind, args); }

void SendFailure(Host &host, const ScriptErrorInfo &e, bool tookClock) {
  Writer w;
  w.I32(e.number);
  w.Text(e.description);
  w.Text(e.source);
  w.I32(e.line);
  w.I32(e.column);
  w.Text(e.text);
  w.U8(tookClock ? 1 : 0);
  host.Send(Kind::Failed, w.Bytes());
}

} // namespace

int main(int argc, char **argv) {
  // Ends with the host, whatever the way the host ends.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) return 0;
  // Nothing of the host's but the socket, the page and the standard streams.
  ::close_range(kPage + 1, ~0U, 0);
  void *page = ::mmap(nullptr, sizeof(SharedPage), PROT_READ | PROT_WRITE, MAP_SHARED, kPage, 0);
  if (page == MAP_FAILED) return 2;
  ReportAllocationFailures(static_cast<SharedPage *>(page));
  QCoreApplication app(argc, argv);
  Host host(static_cast<SharedPage *>(page));
  JsEngine engine;
  Frame frame;
  while (host.Receive(frame)) {
    ClearAllocationFailure(static_cast<SharedPage *>(page));
    Reader r(frame.payload, &host);
    try {
      Variant result;
      switch (frame.kind) {
      case Kind::AddObject: {
        const uint32_t handle = r.U32();
        const QString name = r.Text();
        const bool global = r.U8() != 0;
        const QString typeName = r.Text();
        std::vector<MemberInfo> members = r.Members();
        if (!r.ok) return 2;
        engine.AddObject(name, host.Named(handle, std::move(members), typeName), global);
        break;
      }
      case Kind::ClearCode: engine.ClearCode(); break;
      case Kind::AddCode: {
        const QString code = r.Text();
        if (!r.ok) return 2;
        engine.AddCode(code);
        break;
      }
      case Kind::Run: {
        const QString name = r.Text();
        const uint32_t n = r.U32();
        std::vector<Variant> args;
        for (uint32_t i = 0; i < n && r.ok; ++i) args.push_back(r.Value());
        if (!r.ok) return 2;
        result = engine.Run(name, std::move(args));
        break;
      }
      case Kind::Eval: {
        const QString expression = r.Text();
        if (!r.ok) return 2;
        result = engine.Eval(expression);
        break;
      }
      default: return 2; // the host broke the protocol
      }
      Writer w(&host);
      w.Value(result);
      w.U8(engine.TookClock() ? 1 : 0);
      host.Send(Kind::Done, w.Bytes());
    } catch (const EScriptError &e) {
      SendFailure(host, e.info(), engine.TookClock());
    } catch (const ScriptError &e) {
      ScriptErrorInfo info;
      info.number = e.number();
      info.description = e.description();
      info.source = e.source().isEmpty() ? QStringLiteral("JScript runtime error") : e.source();
      SendFailure(host, info, engine.TookClock());
    }
  }
  return 0;
}
