#pragma once
// The automation members that script models use: the variable vector VARS, the result vector
// RESULT, the job queue and the four texts for outside programs. Scripts see it as the object
// "ox" (its members are also global names): ox_VARS(k), ox_RESULT(k) (1-based; a read outside
// 1..length gives MissingValue, a write beyond the length grows the vector), ox_NVARS,
// ox_ClearQueue, ox_Enqueue(text), ox_execname, ox_inputfile, ox_outputfile, ox_finishfile.
// The full automation object of the workbench offers more; these are the ones the evaluation
// engine relies on.

#include "DispatchTarget.h"
#include "oxmat.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TOptHost : public oxscript::IDispatchTarget {
public:
  TDataVector Vars;        // element k - 1 is VARS(k)
  TDataVector Result;      // element k - 1 is RESULT(k)
  TStringsVector Queue;    // pending asynchronous jobs, read by 0-based position
  // Every ox_Enqueue since the engine last cleared this list: the entry's place in Queue and its
  // text. The engine knows the entry a run made by this, not by the queue's growth (a script may
  // clear the queue before it enqueues).
  struct Enqueued {
    size_t slot = 0;
    std::string entry;
  };
  std::vector<Enqueued> Enqueues;
  // ox_Enqueue: appends text to Queue and notes it in Enqueues.
  void Enqueue(std::string text);
  std::string ExecName, InputFile, OutputFile, FinishFile;
  // Receives "GET_Result: Result is NAN" for every read that yields a missing value; may be null.
  std::function<void(const std::string &)> Message;

  // RESULT(k), MissingValue outside 1..length (with the message).
  double GetResult(int k);

  // What a script model's run reads and writes here: the vectors, the queue and the four texts.
  // An engine that lets events through while its script runs keeps them as they were around
  // every such pass (Save, then Restore): an evaluation that runs meanwhile (another window's,
  // a MODEL cell, a call from another program) leaves the running script's state as it found it.
  struct State {
    TDataVector Vars, Result;
    TStringsVector Queue;
    std::vector<Enqueued> Enqueues;
    std::string ExecName, InputFile, OutputFile, FinishFile;
  };
  State Save() const;
  void Restore(State state);

  int GetMemberId(const QString &name) override;
  oxscript::Variant Invoke(int id, oxscript::InvokeKind kind, std::span<oxscript::Variant> args) override;
  std::vector<oxscript::MemberInfo> Members() override;
};

// The program's automation object: while a source is set (the workbench's main window sets one),
// every engine made takes the object it gives as its Host, so that a script model finds the same
// members (the cells of the table among them) in MODEL, the optimisation, response-surface and
// design windows, noise models and calls from other programs. Without a source, or when it gives
// null, an engine has a TOptHost of its own.
void SetScriptHostSource(std::function<std::shared_ptr<TOptHost>()> source);
std::shared_ptr<TOptHost> ProgramScriptHost();
