#pragma once
// The VBScript interpreter: links parsed chunks (names to slots) and executes their trees.

#include "ScriptEngine.h"
#include "VbsAst.h"

#include <chrono>
#include <deque>
#include <optional>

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
  void SetControl(ScriptRunControl *control) override {
    control_ = control;
    stop_ = control ? control->stop : nullptr;
  }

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
  // Changes whenever names are bound anew (code or objects added).
  uint32_t linkGeneration() const { return linkGeneration_; }
  Variant &global(int slot) { return globals_[static_cast<size_t>(slot)]; }
  Host &host(int index) { return hosts_[static_cast<size_t>(index)]; }

  Flow ExecBlock(Block &block) {
    for (size_t i = 0, n = block.size(); i < n; ++i) {
      if (frame_->resumeNext) return ExecResuming(block, i);
      Stmt &s = *block[i];
      line_ = s.line;
      const Flow f = s.exec(*this);
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }
  // ExecBlock for a block of one statement (a loop's usual body).
  Flow ExecSingle(Block &block) {
    if (frame_->resumeNext) return ExecResuming(block, 0);
    Stmt &s = *block[0];
    line_ = s.line;
    return s.exec(*this);
  }
  // The rest of a block from statement `from` on, where On Error Resume Next may be in force.
  Flow ExecResuming(Block &block, size_t from);
  Variant CallProc(Proc *proc, ExprList &args);
  Variant CallBuiltin(const BuiltinInfo *fn, ExprList &args);
  // Invokes a member; args are passed by reference where they name storage.
  Variant Invoke(IDispatchTarget *target, int id, InvokeKind kind, ExprList &args, const Variant *putValue);
  // Element of an array (or error 13 for a non-array).
  Variant Index(const Variant &value, ExprList &args);
  void SetLine(int line) { line_ = line; }
  // Polls the stop flag, and counts one step toward the next look at the clock (the time-out
  // and the event pump); raises ScriptAbort. Called on every turn of a loop and every call.
  void Poll() { Charge(1); }
  // The same for an operation about to handle `elements` characters or array elements: long
  // operations count in proportion to their work, so the clock is read at least once every
  // kStepsPerClock steps or kElementsPerStep * kStepsPerClock elements of work.
  void PollWork(size_t elements) { Charge(1 + elements / kElementsPerStep); }
  // Polls now, whatever the step count (for waits outside the interpreter's loops).
  void PollNow() {
    if (control_ && ((control_->stop && control_->stop->load()) || Slow())) PollAbort();
  }
  static constexpr uint64_t kStepsPerClock = 1024;
  // For a loop that counts its turns itself between Polls: the steps left before the clock is
  // due (at least 1), and steps taken without a Poll, which must stay below that number (the
  // loop calls Charge for the turn that reaches it).
  uint64_t StepsToClock() const { return nextClock_ - tick_; }
  void AddSteps(uint64_t steps) { tick_ += steps; }
  // Counts steps at once, as that many Polls would, checking the stop flag once.
  void Charge(uint64_t steps) {
    if (stop_ && stop_->load(std::memory_order_relaxed)) PollAbort();
    tick_ += steps;
    if (tick_ >= nextClock_) {
      nextClock_ = tick_ + kStepsPerClock;
      if (control_ && Slow()) PollAbort();
    }
  }
  static constexpr size_t kElementsPerStep = 1024;
  // The Err object's state.
  struct ErrState {
    int number = 0;
    QString description;
    QString source;
  };
  ErrState &err() { return err_; }
  void SetErr(const ScriptError &e);
  // Evaluates the condition of If, ElseIf, Do While/Until or While. Under On Error Resume Next a
  // condition that raises sets Err and gives nullopt: execution resumes with the statement
  // after it, the first of the block it guards.
  std::optional<bool> Condition(Expr &cond);
  const std::shared_ptr<ErrObject> &errObject() const { return errObject_; }

  ScriptDialogs *dialogs() { return control_ ? &control_->dialogs : nullptr; }
  // The folder relative file names resolve against (ScriptRunControl::folder; empty: the current one).
  QString folder() const { return control_ ? control_->folder : QString(); }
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
  uint32_t linkGeneration_ = 1;
  Frame topFrame_;
  Frame *frame_ = &topFrame_;
  int line_ = 0;
  int depth_ = 0;
  int running_ = 0;
  const char *stackBase_ = nullptr;
  ErrState err_;
  std::shared_ptr<ErrObject> errObject_;
  ScriptRunControl *control_ = nullptr;
  const std::atomic<bool> *stop_ = nullptr; // control_->stop
  uint64_t tick_ = 0, nextClock_ = kStepsPerClock;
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

[[gnu::always_inline]] inline Variant &NameExpr::variable(Runtime &r) {
  Variant &v = kind == Kind::Local ? r.frame()->locals[slot] : *global;
  return v.isRef() ? *v.refTarget() : v;
}

// The value of an operand: read in place when it is a literal or a variable (no copy, no call),
// otherwise evaluated into tmp. The reference is valid until the program runs on.
[[gnu::always_inline]] inline const Variant &Operand(Expr &e, Runtime &r, Variant &tmp) {
  switch (e.direct) {
  case Direct::Literal: return static_cast<Literal &>(e).value;
  case Direct::Local:
  case Direct::Global: return static_cast<NameExpr &>(e).variable(r);
  case Direct::No: break;
  }
  tmp = e.eval(r);
  return tmp;
}

// The built-in functions and constants (VbsBuiltins.cpp).
const BuiltinInfo *FindBuiltin(const QString &lower);
bool FindConstant(const QString &lower, Variant &value);
// VBScript's Truth of a condition: Null counts as False.
bool Truth(const Variant &v);
// For the tests of the loops' compiled form: false runs every For loop that starts from then on
// statement by statement through the tree (the reference the compiled form must match). On by
// default; process-wide.
void SetCompiledLoops(bool on);

} // namespace oxscript::vbs
