#pragma once
// JScript for the script host. The language engine (QJSEngine, jsworker/JsEngine) runs in a
// worker process of its own, ox_jsworker, started at the first call and kept between calls,
// because a JavaScript built-in function (filling or joining an array of a hundred million
// elements, a regular expression that backtracks) runs in the engine's own code, where neither
// a stop request nor a time limit nor a memory check can reach it. The host keeps the limits of
// each call (AddCode, Run, Eval) as VBScript keeps them (ScriptRunControl):
// - the stop flag and the time limit end the worker at once, whatever the script is doing:
//   error 18 "Script interrupted" / "Script time-out expired";
// - memory the worker takes during the call beyond the allowance (memoryLimit, looked at every
//   10 ms) ends it too: error 7 "Out of memory";
// - while the worker runs, the host runs the members of its objects that the script calls (on
//   the calling thread, where they always run) and lets events through every 100 ms
//   (pumpEvents), so that a stop button can be pressed.
// A worker that was ended is started anew at the next call with the named objects and the code
// added since the last ClearCode (whose global statements run again). A worker that cannot be
// started raises error 429; one that ends on its own, error 51.
//
// The worker is the program ox_jsworker beside the running program, else where the build put it.

#include "JsWire.h"
#include "ScriptEngine.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace oxscript {

class JsWorkerEngine final : public ScriptEngine, private jswire::ObjectCodec {
public:
  JsWorkerEngine();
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
  // ObjectCodec: objects cross as handles into objects_ (1-based), with their type name and
  // members.
  void Write(jswire::Writer &w, const std::shared_ptr<IDispatchTarget> &object) override;
  std::shared_ptr<IDispatchTarget> Read(jswire::Reader &r) override;
  uint32_t HandleOf(const std::shared_ptr<IDispatchTarget> &object);

  void RefuseWhileRunning() const;
  // Starts the worker with the named objects and the code added so far.
  void Start();
  // Ends the worker at once.
  void Kill();
  // Sends a request and serves the worker until it answers; raises the call's error.
  Variant Request(jswire::Kind kind, const std::string &payload);
  // limited: the time limit and the memory allowance apply (the stop flag always does).
  Variant Await(jswire::Kind kind, const std::string &payload, bool limited = true);
  void Serve(const jswire::Frame &call);
  [[noreturn]] void Fail(int number, const QString &description);
  std::string AddObjectPayload(const Named &n);

  ScriptRunControl *control_ = nullptr;
  std::vector<std::shared_ptr<IDispatchTarget>> objects_;
  std::vector<Named> named_;
  std::vector<QString> code_; // added since the last ClearCode, replayed into a new worker
  pid_t pid_ = -1;
  int fd_ = -1;
  jswire::SharedPage *page_ = nullptr;
  std::unique_ptr<jswire::Channel> channel_;
  int running_ = 0;
};

} // namespace oxscript
