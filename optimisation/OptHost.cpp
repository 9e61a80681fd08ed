/*
 * Implements the object through which scripts reach variables, results, the job queue and four
 * texts. A script's name is turned into an id by GetMemberId, and Invoke acts on that id; both
 * rest on the same enumeration and name table. Vector access goes through Read and Write, which
 * hold the rules for indexes outside the vector. A replaceable source function can supply one host
 * shared by the program.
 */
#include "OptHost.h"

#include <utility>

namespace {

// The values serve both as ids for Invoke and as positions in kNames, so the two lists must keep
// the same order, with mCount last.
enum Member { mVars, mResult, mNVars, mClearQueue, mEnqueue, mExecName, mInputFile, mOutputFile, mFinishFile, mCount };
const char *const kNames[mCount] = {"ox_VARS", "ox_RESULT", "ox_NVARS", "ox_ClearQueue", "ox_Enqueue",
                                    "ox_execname", "ox_inputfile", "ox_outputfile", "ox_finishfile"};

// A stored MissingValue gives the message too, not just an index outside the vector. VARS reads
// come through here as well and send the same text.
double Read(TDataVector &v, int k, TOptHost &host) {
  const double x = k >= 1 && k <= static_cast<int>(v.size()) ? v[k - 1] : MissingValue;
  if (IsMissing(x) && host.Message) host.Message("GET_Result: Result is NAN");
  return x;
}

void Write(TDataVector &v, int k, double x) {
  if (k < 1) return;
  // The gap is filled with MissingValue: writing k = 4 to a vector of length 2 leaves element 3
  // missing.
  if (k > static_cast<int>(v.size())) v.resize(k, MissingValue);
  v[k - 1] = x;
}

}  // namespace

double TOptHost::GetResult(int k) { return Read(Result, k, *this); }

// Message is left out: it belongs to the owner of the host, not to a script's run.
TOptHost::State TOptHost::Save() const {
  return State{Vars, Result, Queue, Enqueues, ExecName, InputFile, OutputFile, FinishFile};
}

void TOptHost::Restore(State state) {
  Vars = std::move(state.Vars);
  Result = std::move(state.Result);
  Queue = std::move(state.Queue);
  Enqueues = std::move(state.Enqueues);
  ExecName = std::move(state.ExecName);
  InputFile = std::move(state.InputFile);
  OutputFile = std::move(state.OutputFile);
  FinishFile = std::move(state.FinishFile);
}

namespace {

// A local static is made at the first call, so initialisers in other files can set the source in
// any order.
std::function<std::shared_ptr<TOptHost>()> &HostSource() {
  static std::function<std::shared_ptr<TOptHost>()> source;
  return source;
}

}  // namespace

void SetScriptHostSource(std::function<std::shared_ptr<TOptHost>()> source) { HostSource() = std::move(source); }

std::shared_ptr<TOptHost> ProgramScriptHost() { return HostSource() ? HostSource()() : nullptr; }

int TOptHost::GetMemberId(const QString &name) {
  for (int i = 0; i < mCount; ++i)
    if (name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The last number is 1 for the indexed vectors, 0 for plain values and -1 for methods.
std::vector<oxscript::MemberInfo> TOptHost::Members() {
  return {{kNames[mVars], mVars, 1}, {kNames[mResult], mResult, 1}, {kNames[mNVars], mNVars, 0},
          {kNames[mClearQueue], mClearQueue, -1}, {kNames[mEnqueue], mEnqueue, -1},
          {kNames[mExecName], mExecName, 0}, {kNames[mInputFile], mInputFile, 0},
          {kNames[mOutputFile], mOutputFile, 0}, {kNames[mFinishFile], mFinishFile, 0}};
}

oxscript::Variant TOptHost::Invoke(int id, oxscript::InvokeKind kind, std::span<oxscript::Variant> args) {
  using oxscript::Variant;
  auto text = [](const std::string &s) { return Variant(QString::fromStdString(s)); };
  switch (id) {
    case mVars:
    case mResult: {
      TDataVector &v = id == mVars ? Vars : Result;
      if (args.empty()) throw oxscript::DispatchError(QStringLiteral("Wrong number of arguments"), 450);
      const int k = args[0].deref().toLong();
      // A put brings the index first and the new value last, hence at least two arguments. The
      // kind is looked at for the two vectors only.
      if (kind == oxscript::InvokeKind::PropertyPut) {
        if (args.size() < 2) throw oxscript::DispatchError(QStringLiteral("Wrong number of arguments"), 450);
        Write(v, k, args.back().deref().toDouble());
        return Variant();
      }
      return Variant(Read(v, k, *this));
    }
    case mNVars: return Variant::Long(static_cast<int>(Vars.size()));
    // Enqueues stays as it is, so the engine can still find what a run queued before or after
    // clearing.
    case mClearQueue: Queue.clear(); return Variant();
    case mEnqueue:
      if (!args.empty()) Enqueue(args[0].deref().toString().toStdString());
      return Variant();
    case mExecName: return text(ExecName);
    case mInputFile: return text(InputFile);
    case mOutputFile: return text(OutputFile);
    case mFinishFile: return text(FinishFile);
    default: throw oxscript::DispatchError(QStringLiteral("Object doesn't support this property or method"), 438);
  }
}

void TOptHost::Enqueue(std::string text) {
  // The slot must be taken before the text joins Queue, when the size is still the new entry's
  // 0-based position; the text is moved only after its copy is stored.
  Enqueues.push_back({Queue.size(), text});
  Queue.push_back(std::move(text));
}
