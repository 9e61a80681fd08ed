#include "JsWorkerEngine.h"

#include "Shell.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace oxscript {

using namespace jswire;

namespace {

using Clock = std::chrono::steady_clock;

const QString kRuntimeSource = QStringLiteral("JScript runtime error");
// How often the worker's memory is looked at and events are let through while it runs.
constexpr auto kMemoryLook = std::chrono::milliseconds(10);
constexpr auto kPump = std::chrono::milliseconds(100);
// What the host holds of a frame while it reads it, per byte of the frame: the bytes received
// and the value made of them (a text or an array of values takes up to twice its wire size).
constexpr size_t kHostBytesPerFrameByte = 3;
// At most this much of the requests, their member calls and their answers is kept for a replay,
// and requests that took at most this long in all.
constexpr size_t kMaxRecordedBytes = size_t(16) << 20;
constexpr double kMaxReplaySeconds = 10;
// What a replay answers to a call the first run did not make: it ends the replayed statements.
constexpr int kReplayParted = kErrInterrupted;
// The error of every call after a new worker could not be given the code's state back.
constexpr int kStateLost = 51;

#if defined(__SANITIZE_ADDRESS__)
#define OX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OX_SANITIZED 1
#endif
#endif

// Caps the worker's data segment at what it holds now plus the allowance and some room for the
// engine's own bookkeeping, so that one allocation beyond it fails at once (the worker ends)
// instead of waiting for the next look. Only the soft limit is set, so the next call may set
// another. Not under AddressSanitizer, whose shadow memory counts as data.
bool CapData(pid_t pid, size_t allowance) {
#ifdef OX_SANITIZED
  (void)pid;
  (void)allowance;
  return false;
#else
  constexpr size_t kDataSlack = size_t(64) << 20;
  // The data segment in bytes (VmData: private writable memory), 0 when unknown.
  size_t data = 0;
  {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    QFile f(QString::fromLatin1(path));
    if (f.open(QIODevice::ReadOnly))
      for (QByteArray line = f.readLine(); !line.isEmpty() && data == 0; line = f.readLine())
        if (line.startsWith("VmData:")) data = static_cast<size_t>(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
  }
  if (data == 0) return false;
  rlimit limit{};
  if (::prlimit(pid, RLIMIT_DATA, nullptr, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(data + allowance + kDataSlack);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  return ::prlimit(pid, RLIMIT_DATA, &limit, nullptr) == 0;
#endif
}

// Whether the worker has ended, and how (info); it is left to be waited for, so that its
// process group stays until Kill ends what is left of it.
bool WorkerEnded(pid_t pid, siginfo_t &info) {
  info = siginfo_t{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

} // namespace

JsWorkerEngine::JsWorkerEngine(QString program) : program_(std::move(program)) {}

JsWorkerEngine::~JsWorkerEngine() { Kill(); }

void JsWorkerEngine::Fail(int number, const QString &description) {
  ScriptErrorInfo info;
  info.number = number;
  info.description = description;
  info.source = kRuntimeSource;
  throw EScriptError(info);
}

void JsWorkerEngine::FailLost() {
  QString why;
  switch (lost_) {
  case Lost::Clock:
    why = QStringLiteral("скриптът е използвал Math.random() или текущото време, а стойностите им не се повтарят");
    break;
  case Lost::TooMuch:
    why = QStringLiteral("извикванията на скрипта след задаването на кода са твърде много или твърде дълги, за да се "
                         "повторят");
    break;
  case Lost::InGlobalStatements:
    why = QStringLiteral("беше спрян, докато се изпълняваха глобалните оператори на скрипта");
    break;
  case Lost::Parted:
  case Lost::None:
    why = QStringLiteral("при повторението си скриптът не направи същото като първия път");
    break;
  }
  Fail(kStateLost, QStringLiteral("Процесът на JScript беше спрян и стартиран отново, но състоянието на скрипта (стойностите "
                                  "на глобалните му променливи) е загубено: ") +
                       why + QStringLiteral(". За да продължите, кодът трябва да се зададе отново (скриптът да се "
                                            "стартира отначало)."));
}

void JsWorkerEngine::LoseState(Lost why) {
  lost_ = why;
  Kill();
  FailLost();
}

void JsWorkerEngine::Keep(Step &&step, double seconds) {
  if (unkept_ != Lost::None) return;
  const size_t bytes = step.request.size() + step.answer.size() + step.bytes;
  recordedSeconds_ += seconds;
  Lost why = Lost::None;
  if (step.unrepeatable) why = Lost::Clock;
  else if (!step.complete || recordedBytes_ + bytes > kMaxRecordedBytes || recordedSeconds_ > kMaxReplaySeconds)
    why = Lost::TooMuch;
  if (why != Lost::None) {
    // No new worker can be given this state: what was kept is not needed any more.
    unkept_ = why;
    steps_.clear();
    steps_.shrink_to_fit();
    recordedBytes_ = 0;
    return;
  }
  recordedBytes_ += bytes;
  steps_.push_back(std::move(step));
}

void JsWorkerEngine::RefuseWhileRunning() const {
  if (running_ > 0) {
    ScriptErrorInfo info;
    info.number = 5;
    info.description = QStringLiteral("The script host is busy running a script");
    info.source = kRuntimeSource;
    throw EScriptError(info);
  }
}

uint32_t JsWorkerEngine::HandleOf(const std::shared_ptr<IDispatchTarget> &object) {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i] == object) return static_cast<uint32_t>(i + 1);
  objects_.push_back(object);
  return static_cast<uint32_t>(objects_.size());
}

void JsWorkerEngine::Write(Writer &w, const std::shared_ptr<IDispatchTarget> &object) {
  if (!object) {
    w.U32(0);
    return;
  }
  w.U32(HandleOf(object));
  w.Text(object->TypeName());
  w.Members(object->Members());
}

std::shared_ptr<IDispatchTarget> JsWorkerEngine::Read(Reader &r) {
  const uint32_t handle = r.U32();
  if (handle == 0) return nullptr;
  if (handle > objects_.size()) {
    r.ok = false;
    return nullptr;
  }
  return objects_[handle - 1];
}

std::string JsWorkerEngine::AddObjectPayload(const Named &n) {
  const std::shared_ptr<IDispatchTarget> &object = objects_[n.handle - 1];
  Writer w;
  w.U32(n.handle);
  w.Text(n.name);
  w.U8(n.global ? 1 : 0);
  w.Text(object->TypeName());
  w.Members(object->Members());
  return w.Bytes();
}

void JsWorkerEngine::Start() {
  if (unkept_ != Lost::None) {
    lost_ = unkept_;
    FailLost();
  }
  QString path = program_;
  if (path.isEmpty()) {
    std::vector<std::string> tried;
    path = QString::fromStdString(sys::FindHelperProgram("ox_jsworker", OX_JSWORKER_PATH, tried));
    if (path.isEmpty()) {
      QStringList places;
      for (const std::string &t : tried) places << QString::fromStdString(t);
      Fail(429, QStringLiteral("The JScript engine cannot be started: ox_jsworker is not installed (looked for ") +
                    places.join(QStringLiteral(", ")) + QStringLiteral(")"));
    }
  }
  const QByteArray program = QFile::encodeName(path);
  auto cannot = [&](int error) {
    Fail(429, QStringLiteral("The JScript engine cannot be started: ") + QString::fromLocal8Bit(program) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(std::strerror(error)));
  };
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) cannot(errno);
  vcl::TFileHandle ours(sv[0]), theirs(sv[1]);
  vcl::TFileHandle memory(::memfd_create("ox-jsworker", MFD_CLOEXEC));
  void *page = MAP_FAILED;
  if (memory.ok() && ::ftruncate(memory.fd(), sizeof(SharedPage)) == 0)
    page = ::mmap(nullptr, sizeof(SharedPage), PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd(), 0);
  if (page == MAP_FAILED) cannot(errno);
  // (Let go of if anything below throws before the worker has it.)
  struct Page {
    void *p;
    ~Page() {
      if (p) ::munmap(p, sizeof(SharedPage));
    }
  } mapped{page};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A process group of its own: ending it ends whatever the worker started too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // The worker's end of the socket becomes its descriptor 3, the page its 4; every other
  // descriptor of ours is closed on exec.
  posix_spawn_file_actions_adddup2(&actions, theirs.fd(), 3);
  posix_spawn_file_actions_adddup2(&actions, memory.fd(), 4);
  // The worker works in the host's folder (ScriptRunControl::folder), not in whatever folder is
  // current when it starts. It opens no file itself, so a worker kept across a change of the
  // folder needs no new start. A folder that has gone leaves it in the current one.
  const bool inFolder = control_ && !control_->folder.isEmpty() && QFileInfo(control_->folder).isDir();
  const QByteArray folder = inFolder ? QFile::encodeName(control_->folder) : QByteArray();
  if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
  char *argv[] = {const_cast<char *>(program.constData()), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  theirs.reset();
  memory.reset();
  if (error != 0) cannot(error);
  pid_ = pid;
  fd_ = std::move(ours);
  page_ = static_cast<SharedPage *>(std::exchange(mapped.p, nullptr));
  channel_ = std::make_unique<Channel>(fd_.fd(), page_, true);
  // Starting the worker and giving it back what it had is not the call's own work: no time
  // limit or allowance applies to it (the stop flag does). The requests completed since the code
  // was given run again, in their order; their member calls get the answers they got the first
  // time, and they must make the same calls, answer the same and end the same way; otherwise
  // the state is lost.
  for (const Named &n : named_) Await(Kind::AddObject, AddObjectPayload(n), false);
  struct Replaying {
    const Step *&step;
    ~Replaying() { step = nullptr; }
  } replaying{replaying_};
  try {
    for (const Step &step : steps_) {
      replaying_ = &step;
      replayed_ = 0;
      parted_ = false;
      replayRaised_ = false;
      Await(step.kind, step.request, false);
      if (parted_ || replayed_ != step.calls.size() || replayRaised_ != step.raised) LoseState(Lost::Parted);
    }
  } catch (...) {
    // A worker given back only part of the state (the stop flag ended the replay) goes.
    Kill();
    throw;
  }
}

void JsWorkerEngine::WatchWhileIdle() {
  if (running_ > 0 || !fd_.ok() || pid_ <= 0) return;
  // Only where an event loop of this thread can deliver it.
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || app->thread() != QThread::currentThread()) return;
  if (!idleWatch_) {
    idleWatch_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd_.fd()), QSocketNotifier::Read);
    QObject::connect(idleWatch_.get(), &QSocketNotifier::activated, [this] {
      if (running_ > 0 || !fd_.ok()) return;
      char c = 0;
      const ssize_t got = ::recv(fd_.fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      // Its end of the socket closed: the worker has gone; it is waited for now (the next call
      // starts a new one, as after any end between calls). Anything else it sends while no call
      // runs waits for that call.
      idleWatch_->setEnabled(false);
      if (got == 0 || got < 0) Kill();
    });
  }
  idleWatch_->setEnabled(true);
}

void JsWorkerEngine::Kill() {
  // (The watch goes before the descriptor it watches; later, since this may be its own signal.)
  if (idleWatch_) {
    idleWatch_->setEnabled(false);
    idleWatch_.release()->deleteLater();
  }
  if (pid_ > 0) {
    // The group first, while the worker (its leader) has not been waited for: until then no
    // other group can take its number.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  channel_.reset();
  fd_.reset();
  if (page_) ::munmap(page_, sizeof(SharedPage));
  pid_ = -1;
  page_ = nullptr;
}

void JsWorkerEngine::Ended() {
  // The socket closes as the process ends, a moment before the process can be waited for.
  siginfo_t info{};
  bool ended = false;
  for (int i = 0; i < 200 && !(ended = WorkerEnded(pid_, info)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The worker marks the page as it dies of an allocation that failed (under the data cap, or
  // with no memory left): any other end is a fault.
  const bool allocationFailed = page_ && page_->allocationFailed.load() != 0;
  Kill(); // also what it left behind in its group
  if (!ended) Fail(51, QStringLiteral("Процесът на JScript прекъсна връзката си със скрипта и беше спрян."));
  if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
    const int signal = info.si_status;
    if (allocationFailed && signal != SIGKILL) Fail(7, ErrorDescription(7));
    const char *name = ::sigabbrev_np(signal);
    Fail(51, QStringLiteral("Процесът на JScript приключи неочаквано: спрян е със сигнал %1%2.")
                 .arg(signal)
                 .arg(name ? QStringLiteral(" (SIG") + QString::fromLatin1(name) + QLatin1Char(')') : QString()));
  }
  Fail(51, QStringLiteral("Процесът на JScript приключи неочаквано с код %1.").arg(info.si_status));
}

void JsWorkerEngine::Serve(const Frame &call) {
  Reader r(call.payload, this);
  const uint32_t handle = r.U32();
  const int id = r.I32();
  const int kind = r.I32();
  const uint32_t n = r.U32();
  std::vector<Variant> args;
  for (uint32_t i = 0; i < n && r.ok; ++i) args.push_back(r.Value());
  if (!r.ok || !r.AtEnd() || handle == 0 || handle > objects_.size() ||
      (kind != static_cast<int>(InvokeKind::PropertyGet) && kind != static_cast<int>(InvokeKind::Method) &&
       kind != static_cast<int>(InvokeKind::PropertyPut))) {
    Kill();
    Fail(51, QStringLiteral("The JScript engine sent a malformed request"));
  }
  if (replaying_) {
    // Given back what the first run got; a call it did not make ends the replayed statements.
    const std::vector<Recorded> &calls = replaying_->calls;
    const bool same = !parted_ && replayed_ < calls.size() && calls[replayed_].call == call.payload;
    bool sent;
    if (same) {
      const Recorded &first = calls[replayed_++];
      sent = channel_->Send(first.answer, first.reply);
    } else {
      parted_ = true;
      Writer e;
      e.I32(kReplayParted);
      e.Text(QStringLiteral("Script interrupted"));
      e.Text(kRuntimeSource);
      sent = channel_->Send(Kind::HostError, e.Bytes());
    }
    if (!sent) Ended();
    return;
  }
  Writer w(this);
  Kind answer = Kind::HostReturn;
  try {
    w.Value(objects_[handle - 1]->Invoke(id, static_cast<InvokeKind>(kind), std::span<Variant>(args)));
  } catch (const ScriptError &e) {
    w = Writer();
    w.I32(e.number());
    w.Text(e.description());
    w.Text(e.source());
    answer = Kind::HostError;
  } catch (const std::exception &e) {
    w = Writer();
    w.I32(440);
    w.Text(QString::fromUtf8(e.what()));
    w.Text(QString());
    answer = Kind::HostError;
  }
  if (recording_ && recording_->complete && unkept_ == Lost::None) {
    const size_t bytes = call.payload.size() + w.Bytes().size();
    if (recordedBytes_ + recording_->bytes + bytes <= kMaxRecordedBytes) {
      recording_->calls.push_back(Recorded{call.payload, answer, w.Bytes()});
      recording_->bytes += bytes;
    } else {
      recording_->complete = false;
      recording_->calls.clear();
    }
  }
  if (!channel_->Send(answer, w.Bytes())) Ended();
}

Variant JsWorkerEngine::Await(Kind kind, const std::string &payload, bool limited) {
  if (!channel_->Send(kind, payload)) Ended();
  const auto start = Clock::now();
  auto lastLook = start, lastPump = start;
  const size_t base = ResidentBytesOf(pid_);
  const size_t allowance = control_ ? control_->memoryLimit : kDefaultScriptMemory;
  if (limited) CapData(pid_, allowance);
  size_t used = 0; // by the worker during this call, as last looked at
  Frame frame;
  for (;;) {
    // A frame is taken only while the host can hold it within what is left of the allowance.
    const size_t room = !limited ? kMaxFrame : used >= allowance ? 0 : (allowance - used) / kHostBytesPerFrameByte;
    const Received got = channel_->Receive(frame, static_cast<int>(kMemoryLook.count()), room);
    if (got == Received::Frame) {
      if (frame.kind == Kind::HostCall) {
        Serve(frame);
      } else {
        Reader r(frame.payload, this);
        // Whether the request read the clock or Math.random(): the last byte of the answer.
        auto tookClock = [&r] { return !r.AtEnd() && r.U8() != 0; };
        if (frame.kind == Kind::Done) {
          Variant v = r.Value();
          const bool clock = tookClock();
          if (r.ok && replaying_ && (clock || frame.payload != replaying_->answer)) parted_ = true;
          if (r.ok && recording_) {
            recording_->finished = true;
            recording_->unrepeatable = clock;
            recording_->answer = frame.payload;
          }
          // "Stop" pressed while the answer came (the pump runs just before the last wait) is
          // not lost: the caller's next call would start with the flag cleared.
          if (r.ok && control_ && control_->stop && control_->stop->load()) Fail(kErrInterrupted, QStringLiteral("Script interrupted"));
          if (r.ok) return v;
        } else if (frame.kind == Kind::Failed) {
          ScriptErrorInfo info;
          info.number = r.I32();
          info.description = r.Text();
          info.source = r.Text();
          info.line = r.I32();
          info.column = r.I32();
          info.text = r.Text();
          const bool clock = tookClock();
          // A replayed request that fails keeps what it did up to the error (as the first run did).
          if (r.ok && replaying_) {
            replayRaised_ = true;
            if (clock) parted_ = true;
            return Variant();
          }
          if (r.ok && recording_) {
            recording_->finished = true;
            recording_->raised = true;
            recording_->unrepeatable = clock;
          }
          if (r.ok) throw EScriptError(info);
        }
        Kill();
        Fail(51, QStringLiteral("The JScript engine sent a malformed answer"));
      }
    } else if (got == Received::TooLarge) {
      Kill();
      Fail(7, ErrorDescription(7));
    } else if (got == Received::Gone) {
      Ended();
    } else if (siginfo_t info; WorkerEnded(pid_, info)) {
      // Ended while something else holds its end of the socket open (a process it started).
      Ended();
    }
    const auto now = Clock::now();
    if (control_) {
      if (control_->stop && control_->stop->load()) {
        Kill();
        Fail(kErrInterrupted, QStringLiteral("Script interrupted"));
      }
      if (limited && control_->timeoutMs > 0 && now - start > std::chrono::milliseconds(control_->timeoutMs)) {
        Kill();
        Fail(kErrInterrupted, QStringLiteral("Script time-out expired"));
      }
      if (control_->pumpEvents && now - lastPump >= kPump) {
        lastPump = now;
        control_->pumpEvents();
        continue; // the stop flag again before anything else
      }
    }
    if (limited && now - lastLook >= kMemoryLook) {
      lastLook = now;
      const size_t resident = ResidentBytesOf(pid_);
      used = resident > base ? resident - base : 0;
      if (used > allowance) {
        Kill();
        Fail(7, ErrorDescription(7));
      }
    }
  }
}

Variant JsWorkerEngine::Request(Kind kind, const std::string &payload) {
  RefuseWhileRunning();
  sent_ = false;
  if (lost_ != Lost::None) FailLost();
  ++running_;
  if (idleWatch_) idleWatch_->setEnabled(false);
  struct Leave {
    JsWorkerEngine &engine;
    ~Leave() {
      if (--engine.running_ == 0) engine.WatchWhileIdle();
    }
  } leave{*this};
  // A worker that ended between calls (ended from outside) is started anew, as after a limit.
  if (siginfo_t info; pid_ > 0 && WorkerEnded(pid_, info)) Kill();
  if (pid_ <= 0) Start();
  sent_ = true;
  if (kind != Kind::AddCode && kind != Kind::Run && kind != Kind::Eval) return Await(kind, payload);
  // The request, its member calls and its answer are kept for a new worker.
  Step step;
  step.kind = kind;
  step.request = payload;
  struct Recording {
    Step *&at;
    ~Recording() { at = nullptr; }
  } recording{recording_};
  recording_ = &step;
  const auto start = Clock::now();
  auto seconds = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  try {
    Variant result = Await(kind, payload);
    recording_ = nullptr;
    Keep(std::move(step), seconds());
    return result;
  } catch (const EScriptError &) {
    recording_ = nullptr;
    if (step.finished) {
      // The script raised (or the answer came with the stop flag raised): what the request did
      // stays, in this worker and in the next one.
      Keep(std::move(step), seconds());
    } else if (kind == Kind::AddCode) {
      // The worker ended while global statements ran: a new one cannot be brought to where they
      // stopped.
      lost_ = Lost::InGlobalStatements;
    }
    // A Run or Eval that was ended leaves the state as it was before it.
    throw;
  }
}

void JsWorkerEngine::AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) {
  RefuseWhileRunning();
  const uint32_t handle = HandleOf(object);
  Named *entry = nullptr;
  for (Named &n : named_)
    if (n.name == name) entry = &n;
  if (entry) {
    entry->handle = handle;
    entry->global = globalMembers;
  } else {
    named_.push_back(Named{name, handle, globalMembers});
    entry = &named_.back();
  }
  // A running worker takes it now; a new one takes every named object when it starts.
  if (pid_ > 0) Request(Kind::AddObject, AddObjectPayload(*entry));
}

void JsWorkerEngine::ClearCode() {
  RefuseWhileRunning();
  steps_.clear();
  recordedBytes_ = 0;
  recordedSeconds_ = 0;
  lost_ = Lost::None;
  unkept_ = Lost::None;
  if (pid_ > 0) Request(Kind::ClearCode, std::string());
}

void JsWorkerEngine::AddCode(const QString &code) {
  Writer w;
  w.Text(code);
  Request(Kind::AddCode, w.Bytes());
}

Variant JsWorkerEngine::Run(const QString &name, std::vector<Variant> args) {
  Writer w(this);
  w.Text(name);
  w.U32(static_cast<uint32_t>(args.size()));
  for (const Variant &a : args) w.Value(a);
  return Request(Kind::Run, w.Bytes());
}

Variant JsWorkerEngine::Eval(const QString &expression) {
  Writer w;
  w.Text(expression);
  return Request(Kind::Eval, w.Bytes());
}

} // namespace oxscript
