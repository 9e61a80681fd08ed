#pragma once
// The VBScript interpreter: links parsed chunks (names to slots) and executes their trees.

#include "ScriptEngine.h"
#include "VbsAst.h"

#include <chrono>
#include <deque>

namespace oxscript::vbs {

// Thrown (not a ScriptError, so On Error Resume Next does not catch it) when the stop flag is
// raised or the time-out expires.
struct ScriptAbort {
  QString description;
};

class ErrObject;

class Runtime final : public ScriptEngine {
public:
  Runtime();
  ~Runtime() override;

  void AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) override;
  void ClearCode() override;
  void AddCode(const QString &code) override;
  Variant Run(const QString &name, std::vector<Variant> args) override;
  Variant Eval(const QString &expression) override;
  void SetControl(ScriptRunControl *control) override { control_ = control; }

  // ---- used by the tree and the built-in functions

  struct Frame {
    Variant *locals = nullptr;
    bool resumeNext = false;
  };
  struct Host {
    QString name;
    std::shared_ptr<IDispatchTarget> object;
    bool globalMembers = false;
  };

  Frame *frame() { return frame_; }
  Variant &global(int slot) { return globals_[static_cast<size_t>(slot)]; }
  Host &host(int index) { return hosts_[static_cast<size_t>(index)]; }

  Flow ExecBlock(Block &block);
  Variant CallProc(Proc *proc, ExprList &args);
  Variant CallBuiltin(const BuiltinInfo *fn, ExprList &args);
  // Invokes a member; args are passed by reference where they name storage.
  Variant Invoke(IDispatchTarget *target, int id, InvokeKind kind, ExprList &args, const Variant *putValue);
  // Element of an array (or error 13 for a non-array).
  Variant Index(const Variant &value, ExprList &args);
  void SetLine(int line) { line_ = line; }
  // Polls the stop flag and the time-out; raises ScriptAbort.
  void Poll() {
    if (control_ && ((control_->stop && control_->stop->load(std::memory_order_relaxed)) || ((++tick_ & 1023) == 0 && Slow())))
      PollAbort();
  }
  // Polls now, whatever the tick count (for waits outside the interpreter's loops).
  void PollNow() {
    if (control_ && ((control_->stop && control_->stop->load()) || Slow())) PollAbort();
  }
  // The Err object's state.
  struct ErrState {
    int number = 0;
    QString description;
    QString source;
  };
  ErrState &err() { return err_; }
  void SetErr(const ScriptError &e);
  const std::shared_ptr<ErrObject> &errObject() const { return errObject_; }

  ScriptDialogs *dialogs() { return control_ ? &control_->dialogs : nullptr; }
  // Rnd's generator state (24-bit, VBScript's sequence).
  uint32_t &rndSeed() { return rndSeed_; }
  float &rndLast() { return rndLast_; }

private:
  void Link();
  void Resolve(NameExpr *n, Scope &scope, const Chunk &chunk);
  int NewGlobal(const QString &lower);
  [[noreturn]] void Fail(const ScriptError &e);
  [[noreturn]] void PollAbort();
  bool Slow();
  template <class F>
  Variant Guarded(F &&body);

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::deque<Variant> globals_;
  QHash<QString, int> globalIndex_;
  QHash<QString, Proc *> procs_;
  std::vector<Host> hosts_;
  Frame topFrame_;
  Frame *frame_ = &topFrame_;
  int line_ = 0;
  int depth_ = 0;
  int running_ = 0;
  const char *stackBase_ = nullptr;
  ErrState err_;
  std::shared_ptr<ErrObject> errObject_;
  ScriptRunControl *control_ = nullptr;
  uint32_t tick_ = 0;
  std::chrono::steady_clock::time_point started_, lastPump_;
  uint32_t rndSeed_ = 327680;
  float rndLast_ = 0;

public:
  // Deepest call nesting and native stack a script may use; beyond them error 28
  // "Out of stack space".
  static constexpr int kMaxCallDepth = 1000;
  static constexpr size_t kMaxStackBytes = 3u << 20;
  void EnterCall();
  void LeaveCall() { --depth_; }
};

// The built-in functions and constants (VbsBuiltins.cpp).
const BuiltinInfo *FindBuiltin(const QString &lower);
bool FindConstant(const QString &lower, Variant &value);
// VBScript's Truth of a condition: Null counts as False.
bool Truth(const Variant &v);

} // namespace oxscript::vbs
