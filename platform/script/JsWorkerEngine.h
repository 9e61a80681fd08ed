#pragma once
// JScript for the script host. The language engine (QJSEngine, jsworker/JsEngine) runs in a
// worker process of its own, ox_jsworker, started at the first call and kept between calls,
// because a JavaScript built-in function (filling or joining an array of a hundred million
// elements, a regular expression that backtracks) runs in the engine's own code, where neither
// a stop request nor a time limit nor a memory check can reach it. The host keeps the limits of
// each call (AddCode, Run, Eval) as VBScript keeps them (ScriptRunControl):
// - the stop flag and the time limit end the worker at once, whatever the script is doing
//   (also while a large answer is still arriving: the host waits in slices of 10 ms):
//   error 18 "Script interrupted" / "Script time-out expired";
// - memory the worker takes during the call beyond the allowance (memoryLimit, looked at every
//   10 ms) ends it too: error 7 "Out of memory". So does an answer or a member call whose bytes
//   would take the host beyond what is left of the allowance (the host holds about three times
//   a frame's size while it reads it): refused as soon as its length is announced;
// - while the worker runs, the host runs the members of its objects that the script calls (on
//   the calling thread, where they always run) and lets events through every 100 ms
//   (pumpEvents), so that a stop button can be pressed.
// A worker that ends by itself, or is ended from outside, gives error 51 with how it ended (its
// signal or exit code); error 7 only when its memory passed the allowance, or when it died of
// an allocation that failed (jsworker/AllocationFailure.h: it says so as it dies).
//
// A worker that was ended is started anew at the next call with the named objects, and is
// brought to the state the script had after the last call that came to its end: every request
// completed since the last ClearCode (AddCode, Run, Eval, in their order, and with the errors
// they raised) runs again in the new worker, but not for the host: each member call it made the
// first time is answered with the answer it got then (the host's member is not called), so that
// the new worker's global variables come back as those calls left them, without a second output
// or a second change of a table. A call that was ended (the time limit, the stop flag, the
// allowance, a fault) leaves the state as it was before that call.
// Where the state cannot come back exactly, the call that starts the new worker and every call
// after it raise error 51 (kStateLost) with what happened and that the code has to be given
// again, until ClearCode. That is so when a request read the clock or Math.random() (its values
// would come out other), when a request run again makes a member call the first run did not make
// (or fewer), answers or ends otherwise than the first time, when the requests and their calls
// did not fit in kMaxRecordedBytes or took longer than kMaxReplaySeconds, and when a worker ended
// while global statements ran.
//
// The worker program: ox_jsworker in the running program's folder or in the installation's
// folder for helper programs; a program run from its build tree also finds it in that build
// tree (sys::FindHelperProgram).

#include "FileHandle.h"
#include "JsWire.h"
#include "ScriptEngine.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class QSocketNotifier;

namespace oxscript {

class JsWorkerEngine final : public ScriptEngine, private jswire::ObjectCodec {
public:
  // program: the worker program to start (tests: a stand-in); empty to look for ox_jsworker.
  explicit JsWorkerEngine(QString program = QString());
  ~JsWorkerEngine() override;

  void AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) override;
  void ClearCode() override;
  void AddCode(const QString &code) override;
  Variant Run(const QString &name, std::vector<Variant> args) override;
  Variant Eval(const QString &expression) override;
  void SetControl(ScriptRunControl *control) override { control_ = control; }

  // The worker's process id while one runs (tests), else -1.
  pid_t WorkerPid() const { return pid_; }

private:
  struct Named {
    QString name;
    uint32_t handle;
    bool global;
  };
  // A member call a request made, and the answer it got.
  struct Recorded {
    std::string call;
    jswire::Kind answer;
    std::string reply;
  };
  // A request the worker completed since the last ClearCode (AddCode, Run or Eval), kept to
  // bring a new worker to the same state.
  struct Step {
    jswire::Kind kind{};
    std::string request;  // its payload as sent
    std::vector<Recorded> calls;
    std::string answer;   // the Done payload; empty when it raised
    bool complete = true; // everything of it was kept
    bool raised = false;  // it ended with an error
    bool unrepeatable = false; // it read the clock or Math.random()
    bool finished = false; // the worker answered it (Done or Failed)
    size_t bytes = 0;      // of its calls
  };
  // Why the state of the code could not be brought back (the message of kStateLost).
  enum class Lost { None, Clock, TooMuch, Parted, InGlobalStatements };
  // ObjectCodec: objects cross as handles into objects_ (1-based), with their type name and
  // members.
  void Write(jswire::Writer &w, const std::shared_ptr<IDispatchTarget> &object) override;
  std::shared_ptr<IDispatchTarget> Read(jswire::Reader &r) override;
  uint32_t HandleOf(const std::shared_ptr<IDispatchTarget> &object);

  void RefuseWhileRunning() const;
  // Starts the worker with the named objects and brings it to the state of steps_.
  void Start();
  // Ends the worker at once.
  void Kill();
  // The worker has gone: raises what ended it (error 51 with its signal or exit code; error 7
  // when it said it dies of an allocation that failed).
  [[noreturn]] void Ended();
  // Sends a request and serves the worker until it answers; raises the call's error.
  Variant Request(jswire::Kind kind, const std::string &payload);
  // limited: the time limit and the memory allowance apply (the stop flag always does).
  Variant Await(jswire::Kind kind, const std::string &payload, bool limited = true);
  void Serve(const jswire::Frame &call);
  [[noreturn]] void Fail(int number, const QString &description);
  [[noreturn]] void FailLost();
  [[noreturn]] void LoseState(Lost why);
  // Keeps a completed request for a new worker (seconds: the time it took).
  void Keep(Step &&step, double seconds);
  std::string AddObjectPayload(const Named &n);

  ScriptRunControl *control_ = nullptr;
  std::vector<std::shared_ptr<IDispatchTarget>> objects_;
  std::vector<Named> named_;
  QString program_;
  std::vector<Step> steps_;          // completed since the last ClearCode, replayed into a new worker
  Step *recording_ = nullptr;        // the request under way
  size_t recordedBytes_ = 0;         // kept in steps_
  double recordedSeconds_ = 0;       // the time steps_ took
  const Step *replaying_ = nullptr;  // the request a new worker is given again
  size_t replayed_ = 0;              // calls of it answered so far
  bool parted_ = false;              // the replay went another way than the first run
  bool replayRaised_ = false;        // the replayed request ended with an error
  Lost lost_ = Lost::None;           // the code's state could not be given back: see kStateLost
  Lost unkept_ = Lost::None;         // a step could not be kept: a new worker cannot be brought back
  bool sent_ = false;                // the request of the call under way went to the worker
  pid_t pid_ = -1;
  vcl::TFileHandle fd_;
  jswire::SharedPage *page_ = nullptr;
  std::unique_ptr<jswire::Channel> channel_;
  int running_ = 0;
  // Watches the worker's socket while no call runs: a worker ended from outside is waited for
  // at once (no process left behind as a zombie until the next call or the window's end).
  std::unique_ptr<QSocketNotifier> idleWatch_;
  void WatchWhileIdle();
};

} // namespace oxscript
