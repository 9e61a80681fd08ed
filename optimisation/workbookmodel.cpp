#include "workbookmodel.h"

#include "Optimization.h"
#include "msgbox.h"
#include "Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char *kCannotOpen = "Excel не е инсталиран или не може да отвори зададения файл";

std::string Upper(std::string s) {
  for (char &ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// What /proc tells of a process: its state letter, its parent and the processor time it used
// (user and system, in clock ticks).
struct ProcessState {
  char state = 0;
  long long parent = 0;
  unsigned long long ticks = 0;
};

bool ReadProcessState(long long pid, ProcessState &out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!in || !std::getline(in, text)) return false;
  // "pid (name) state ppid ..."; the name may hold blanks and brackets: it ends at the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  std::vector<std::string> f;
  while (fields >> field && f.size() < 13) f.push_back(field);
  if (f.size() < 13 || f[0].size() != 1) return false;
  out.state = f[0][0];
  out.parent = std::atoll(f[1].c_str());
  out.ticks = std::strtoull(f[11].c_str(), nullptr, 10) + std::strtoull(f[12].c_str(), nullptr, 10);
  return true;
}

// The helper and the processes it started (its LibreOffice): the children each of its threads
// lists, so that no other process of the machine is looked at. A system that does not list
// children is searched for processes whose parent is the helper.
std::vector<std::pair<long long, ProcessState>> HelperProcesses(long long helper) {
  std::vector<std::pair<long long, ProcessState>> out;
  ProcessState own;
  if (ReadProcessState(helper, own)) out.push_back({helper, own});
  const std::string tasks = "/proc/" + std::to_string(helper) + "/task";
  bool listed = false;
  for (const QString &task : QDir(QString::fromStdString(tasks)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream in(tasks + "/" + task.toStdString() + "/children");
    if (!in) continue;
    listed = true;
    long long pid = 0;
    ProcessState p;
    while (in >> pid)
      if (pid != helper && ReadProcessState(pid, p) && p.parent == helper) out.push_back({pid, p});
  }
  if (listed) return out;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &entry : entries) {
    bool number = false;
    const long long pid = entry.toLongLong(&number);
    ProcessState p;
    if (number && pid != helper && ReadProcessState(pid, p) && p.parent == helper) out.push_back({pid, p});
  }
  return out;
}

// Watches the helper and its LibreOffice while a reply is awaited: they answer while they use
// processor time or wait without being stopped; they stopped answering once one of them is
// stopped by a signal for stoppedLimit, or none used any processor time for idleLimit. The
// processes are first looked at a look period after the request went out: a reply that comes
// sooner (nearly every one) costs no look at all.
class AnswerWatch {
public:
  AnswerWatch(long long helper, int stoppedLimit, int idleLimit)
      : helper_(helper), stoppedLimit_(stoppedLimit), idleLimit_(idleLimit) {
    clock_.start();
  }
  bool StoppedAnswering() {
    const qint64 now = clock_.elapsed();
    if (now - lastLook_ < kLookPeriodMs) return false;
    lastLook_ = now;
    unsigned long long ticks = 0;
    bool stopped = false;
    for (const auto &[pid, p] : HelperProcesses(helper_)) {
      ticks += p.ticks;
      stopped = stopped || p.state == 'T' || p.state == 't';
    }
    if (!stopped) stoppedSince_ = -1;
    else if (stoppedSince_ < 0) stoppedSince_ = now;
    if (ticks != ticks_) {
      ticks_ = ticks;
      workedAt_ = now;
    }
    return (stoppedSince_ >= 0 && now - stoppedSince_ >= stoppedLimit_) || now - workedAt_ >= idleLimit_;
  }

private:
  long long helper_;
  int stoppedLimit_, idleLimit_;
  QElapsedTimer clock_;
  static constexpr qint64 kLookPeriodMs = 250;
  qint64 lastLook_ = 0, stoppedSince_ = -1, workedAt_ = 0;
  unsigned long long ticks_ = 0;
};

}  // namespace

std::string StripSheetPrefix(const std::string &reference) {
  const size_t bang = reference.rfind('!');
  return bang == std::string::npos ? reference : reference.substr(bang + 1);
}

std::string ConvertA1ToR1C1(const std::string &reference) {
  if (reference.find('R') != std::string::npos && reference.find('C') != std::string::npos) return reference;
  std::string letters, row;
  for (char ch : Upper(reference)) {
    if (ch >= 'A' && ch <= 'Z') letters += ch;
    else row += ch;
  }
  if (letters.empty() || letters.size() > 3) return std::string();
  long column = 0;
  for (char ch : letters) column = column * 26 + (ch - 'A' + 1);
  if (column > 16384) return std::string();
  return "R" + row + "C" + std::to_string(column);
}

bool ParseR1C1(const std::string &text, int &row, int &column) {
  if (text.size() < 4 || text[0] != 'R') return false;
  const size_t c = text.find('C', 1);
  if (c == std::string::npos || c == 1 || c + 1 >= text.size()) return false;
  auto digits = [](const std::string &s, int &out) {
    if (s.empty() || s.size() > 7) return false;
    long v = 0;
    for (char ch : s) {
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + (ch - '0');
    }
    out = static_cast<int>(v);
    return v >= 1;
  };
  return digits(text.substr(1, c - 1), row) && digits(text.substr(c + 1), column) && row <= 1048576 && column <= 16384;
}

bool ParseCalcReply(const std::string &line, TCalcReply &reply) {
  reply = TCalcReply{};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  const QJsonObject o = doc.object();
  if (!o.value(QStringLiteral("ok")).isBool()) return false;
  const QJsonValue id = o.value(QStringLiteral("id"));
  if (id.isDouble()) {
    const double v = id.toDouble();
    // A number the requests can have (whole, from 1, exact in a double), else none.
    if (v >= 1 && v <= 9007199254740992.0 && v == std::floor(v)) reply.Id = static_cast<long long>(v);
  } else if (!id.isUndefined()) {
    return false;
  }
  reply.Ok = o.value(QStringLiteral("ok")).toBool();
  reply.Error = o.value(QStringLiteral("error")).toString().toStdString();
  reply.Notice = o.value(QStringLiteral("notice")).toString().toStdString();
  const QJsonValue values = o.value(QStringLiteral("values"));
  if (values.isArray()) {
    for (const QJsonValue &v : values.toArray()) {
      if (v.isString()) reply.Values.push_back(v.toString().toStdString());
      else if (v.isDouble()) reply.Values.push_back(Number(v.toDouble()));
      else reply.Values.emplace_back();
    }
  } else if (!values.isUndefined()) {
    return false;
  }
  return true;
}

struct TCalcHelper::Impl {
  QProcess process;
  QByteArray buffer;
  bool started = false;
  bool busy = false;     // a request is waited for
  int shutdowns = 0;     // Shutdown calls so far (one made while a request waits ends it)
  long long nextId = 1;  // the number of the next request to the running helper
  std::string notice;
};

TCalcHelper::TCalcHelper() : d_(std::make_unique<Impl>()) {}

TCalcHelper::~TCalcHelper() { Shutdown(); }

TCalcHelper &TCalcHelper::Instance() {
  static TCalcHelper helper;
  return helper;
}

std::string TCalcHelper::HelperPath(std::vector<std::string> *tried) {
  const QByteArray env = qgetenv("ORVEXIA_CALC_HELPER");
  if (!env.isEmpty()) {
    const QString given = QString::fromLocal8Bit(env);
    if (QFileInfo(given).isFile()) return QFileInfo(given).absoluteFilePath().toStdString();
    if (tried) tried->push_back(given.toStdString());
  }
#ifdef OX_CALC_HELPER_SOURCE
  const char *const build = OX_CALC_HELPER_SOURCE;
#else
  const char *const build = "";
#endif
  std::vector<std::string> looked;
  std::string found = sys::FindHelperProgram("ox_calc_helper.py", build, looked);
  if (tried) tried->insert(tried->end(), looked.begin(), looked.end());
  return found;
}

long long TCalcHelper::ProcessId() const {
  return d_->process.state() == QProcess::Running ? static_cast<long long>(d_->process.processId()) : 0;
}

void TCalcHelper::Terminate() {
  if (d_->process.state() != QProcess::NotRunning) {
    d_->process.terminate();
    if (!d_->process.waitForFinished(5000)) {
      d_->process.kill();
      d_->process.waitForFinished(5000);
    }
  }
  d_->started = false;
  d_->buffer.clear();
}

void TCalcHelper::Shutdown() {
  if (!d_ || !d_->started) return;
  ++d_->shutdowns;
  if (d_->process.state() == QProcess::Running && !d_->busy) {
    d_->process.write("{\"op\":\"quit\"}\n");
    if (d_->process.waitForFinished(15000)) {
      d_->started = false;
      d_->buffer.clear();
      return;
    }
  }
  // A helper that does not end in order, or one a request still waits for (the program is
  // ending under it): it ends its LibreOffice on SIGTERM.
  Terminate();
}

std::string TCalcHelper::TakeNotice() {
  std::string notice;
  notice.swap(d_->notice);
  return notice;
}

TCalcOutcome TCalcHelper::Request(const QJsonObject &request, TCalcReply &reply, std::string &error, const TCalcWait &wait,
                                  const std::string &what) {
  // A request met while another one waits (the events let through reach a MODEL cell).
  if (d_->busy) {
    error = "помощната програма за работни книги е заета с друго изчисление";
    return TCalcOutcome::Failed;
  }
  struct Busy {
    bool &flag;
    explicit Busy(bool &f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(d_->busy);
  const int shutdowns = d_->shutdowns;
  Exchange e = Send(request, reply, error, wait, what);
  if (e == Exchange::OutOfStep) {
    Shutdown();
    d_->notice = "Помощната програма за работни книги отговори не по ред и беше стартирана отново";
    e = Send(request, reply, error, wait, what);
    if (e == Exchange::OutOfStep) {
      Terminate();
      error = "неочакван отговор";
    }
  } else if (e == Exchange::Ended && shutdowns != d_->shutdowns) {
    // Ended by the program (it is ending) while the request waited.
    error = "изчислението е спряно";
    return TCalcOutcome::Stopped;
  } else if (e == Exchange::Ended) {
    d_->notice = "Помощната програма за работни книги спря и беше стартирана отново";
    e = Send(request, reply, error, wait, what);
  }
  if (e == Exchange::Ended) error = "помощната програма за работни книги спря неочаквано";
  if (e == Exchange::Stopped) return TCalcOutcome::Stopped;
  return e == Exchange::Answered ? TCalcOutcome::Done : TCalcOutcome::Failed;
}

bool TCalcHelper::Start(std::string &error) {
  std::vector<std::string> tried;
  const std::string script = HelperPath(&tried);
  if (script.empty()) {
    error = "помощната програма ox_calc_helper.py не е намерена (търсена в ";
    for (size_t i = 0; i < tried.size(); ++i) error += (i ? ", " : "") + tried[i];
    error += ")";
    return false;
  }
  d_->buffer.clear();
  d_->process.setProcessChannelMode(QProcess::SeparateChannels);
  d_->process.setStandardErrorFile(QProcess::nullDevice());
  // The helper ends (and ends its LibreOffice) when the program ends, however it ends.
  d_->process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  d_->process.start(QStringLiteral("/usr/bin/python3"), {QString::fromStdString(script)});
  if (!d_->process.waitForStarted(10000)) {
    error = "помощната програма не може да бъде стартирана";
    return false;
  }
  d_->started = true;
  d_->nextId = 1;
  // The helper and its LibreOffice end with the program, while the event loop still exists.
  static bool hooked = false;
  if (!hooked && QCoreApplication::instance()) {
    hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { TCalcHelper::Instance().Shutdown(); });
  }
  return true;
}

TCalcHelper::Exchange TCalcHelper::Send(const QJsonObject &request, TCalcReply &reply, std::string &error,
                                        const TCalcWait &wait, const std::string &what) {
  // A helper that ended meanwhile is noticed here (without an event loop nothing else looks).
  if (d_->process.state() == QProcess::Running) d_->process.waitForFinished(0);
  if (d_->process.state() != QProcess::Running) {
    // A helper that ended since the last request (killed, or gone with its LibreOffice) is
    // started again, and the log hears of it once.
    if (d_->started) {
      d_->process.waitForFinished(1000);
      d_->started = false;
      d_->notice = "Помощната програма за работни книги спря и беше стартирана отново";
    }
    if (!Start(error)) return Exchange::Failed;
  }
  const long long id = d_->nextId++;
  QJsonObject numbered = request;
  numbered.insert(QStringLiteral("id"), QJsonValue(static_cast<qint64>(id)));
  d_->process.write(QJsonDocument(numbered).toJson(QJsonDocument::Compact) + "\n");
  // No fixed limit: the reply is awaited while the helper and its LibreOffice work. A stop, or
  // processes that stopped answering, give the request up: the helper kills its LibreOffice and
  // answers; a helper that does not answer then either is ended.
  AnswerWatch watch(ProcessId(), StoppedLimitMs, IdleLimitMs);
  enum class GivenUp { No, Stopped, NotAnswering } givenUp = GivenUp::No;
  QElapsedTimer sinceGivenUp;
  while (!d_->buffer.contains('\n')) {
    if (d_->process.state() != QProcess::Running) {
      // The process ended: whatever it wrote last is read below.
      d_->buffer += d_->process.readAllStandardOutput();
      if (d_->buffer.contains('\n')) break;
      d_->started = false;
      break;
    }
    if (givenUp == GivenUp::No) {
      if (wait.Stopped && wait.Stopped()) givenUp = GivenUp::Stopped;
      else if (watch.StoppedAnswering()) givenUp = GivenUp::NotAnswering;
      if (givenUp != GivenUp::No) {
        ::kill(static_cast<pid_t>(d_->process.processId()), SIGUSR1);
        sinceGivenUp.start();
      }
    } else if (sinceGivenUp.elapsed() > 10000) {
      Terminate();
      break;
    }
    d_->process.waitForReadyRead(50);
    d_->buffer += d_->process.readAllStandardOutput();
    if (d_->buffer.size() > (64 << 20)) {
      error = "неочакван отговор";
      Terminate();
      return Exchange::Failed;
    }
    if (wait.Pump) wait.Pump();
  }
  if (givenUp != GivenUp::No) {
    // The reply (if any) is that of a request given up.
    d_->buffer.clear();
    if (givenUp == GivenUp::Stopped) {
      error = "изчислението е спряно";
      return Exchange::Stopped;
    }
    error = "LibreOffice не отговаря при изчисляването на " + what + "; LibreOffice беше спрян";
    return Exchange::Failed;
  }
  if (!d_->buffer.contains('\n')) {
    d_->started = false;
    return Exchange::Ended;
  }
  const int nl = d_->buffer.indexOf('\n');
  const std::string line = d_->buffer.left(nl).toStdString();
  d_->buffer.remove(0, nl + 1);
  // The reply must be the next line and answer this request, with nothing after it: a line that
  // is no reply, another request's number or a line already waiting behind it is out of step.
  if (!ParseCalcReply(line, reply) || reply.Id != id || !d_->buffer.isEmpty()) return Exchange::OutOfStep;
  if (!reply.Notice.empty()) d_->notice = reply.Notice;
  if (!reply.Ok) {
    error = reply.Error;
    return Exchange::Failed;
  }
  return Exchange::Answered;
}

TCalcOutcome TCalcHelper::Evaluate(const std::string &file, const std::string &sheet,
                                   const std::vector<std::pair<std::string, double>> &inputs,
                                   const std::vector<std::string> &outputs, std::vector<std::string> &values,
                                   std::string &error, const TCalcWait &wait) {
  QJsonArray in, out;
  for (const auto &[ref, value] : inputs) {
    int row = 0, col = 0;
    if (!ParseR1C1(ref, row, col)) {
      error = "некоректна клетка " + ref;
      return TCalcOutcome::Failed;
    }
    in.append(QJsonArray{row, col, value});
  }
  for (const std::string &ref : outputs) {
    int row = 0, col = 0;
    if (!ParseR1C1(ref, row, col)) {
      error = "некоректна клетка " + ref;
      return TCalcOutcome::Failed;
    }
    out.append(QJsonArray{row, col});
  }
  QJsonObject o{{QStringLiteral("op"), QStringLiteral("eval")},
                {QStringLiteral("file"), QString::fromStdString(file)},
                {QStringLiteral("sheet"), QString::fromStdString(sheet)},
                {QStringLiteral("inputs"), in},
                {QStringLiteral("outputs"), out}};
  TCalcReply reply;
  const TCalcOutcome outcome = Request(o, reply, error, wait, "работната книга " + file);
  if (outcome != TCalcOutcome::Done) return outcome;
  if (reply.Values.size() != outputs.size()) {
    error = "неочакван отговор";
    return TCalcOutcome::Failed;
  }
  values = reply.Values;
  return TCalcOutcome::Done;
}

bool TCalcHelper::CreateWorkbook(const std::string &file, const std::string &sheet,
                                 const std::vector<std::pair<std::string, std::string>> &cells, std::string &error) {
  QJsonArray list;
  for (const auto &[ref, text] : cells) {
    int row = 0, col = 0;
    if (!ParseR1C1(ConvertA1ToR1C1(ref), row, col)) {
      error = "некоректна клетка " + ref;
      return false;
    }
    list.append(QJsonArray{row, col, QString::fromStdString(text)});
  }
  QJsonObject o{{QStringLiteral("op"), QStringLiteral("create")},
                {QStringLiteral("file"), QString::fromStdString(file)},
                {QStringLiteral("sheet"), QString::fromStdString(sheet)},
                {QStringLiteral("cells"), list}};
  TCalcReply reply;
  return Request(o, reply, error, {}, "работната книга " + file) == TCalcOutcome::Done;
}

TDataVector EvaluateExcelModel(TOptEngine &engine, const Tinput_structure &model, const TDataVector &c, bool &abort) {
  abort = false;
  const int n = model.NVars;
  int refs = 0;
  for (size_t k = 1; k < model.VarRefs.size(); ++k)
    if (!model.VarRefs[k].empty()) ++refs;
  if (n < 1 || refs != n || static_cast<int>(c.size()) <= n) {
    abort = true;
    return {};
  }
  std::vector<std::string> outputs;
  for (size_t j = 1; j < model.ResRefs.size(); ++j)
    if (!model.ResRefs[j].empty()) outputs.push_back(model.ResRefs[j]);
  TDataVector result(outputs.size() + 1, 0.0);
  // A failure ends this computation only (its own flag): a stop of the program's would go on
  // answering every later computation of the program. It is said once a run.
  auto fail = [&](const std::string &reason) {
    const std::string text = std::string(kCannotOpen) + (reason.empty() ? "" : " (" + reason + ")");
    if (engine.FirstInRun(text)) {
      engine.Log("*** " + text);
      if (engine.ShowFailure) engine.ShowFailure(text);
      else ShowMessage(QString::fromStdString(text));
    }
    abort = true;
    engine.Stop = true;
  };
  std::vector<std::pair<std::string, double>> inputs;
  for (int k = 1; k <= n; ++k) {
    const std::string ref = ConvertA1ToR1C1(StripSheetPrefix(model.VarRefs[k]));
    if (ref.empty()) {
      fail("некоректна клетка " + model.VarRefs[k]);
      return result;
    }
    inputs.push_back({ref, c[k]});
  }
  for (std::string &ref : outputs) {
    const std::string converted = ConvertA1ToR1C1(StripSheetPrefix(ref));
    if (converted.empty()) {
      fail("некоректна клетка " + ref);
      return result;
    }
    ref = converted;
  }
  std::string file = model.ExcelFile;
  if (file.find('/') == std::string::npos && file.find('\\') == std::string::npos) file = engine.InFolder(file);
  std::vector<std::string> values;
  std::string error;
  TCalcWait wait;
  wait.Pump = engine.ProcessMessages;
  wait.Stopped = [&engine] { return engine.Stopped(); };
  const TCalcOutcome outcome = TCalcHelper::Instance().Evaluate(
      file, model.ExcelSheet.empty() ? "Sheet1" : model.ExcelSheet, inputs, outputs, values, error, wait);
  const std::string notice = TCalcHelper::Instance().TakeNotice();
  if (!notice.empty()) {
    engine.Log("*** " + notice);
    if (engine.Notice) engine.Notice("*** " + notice);
  }
  if (outcome == TCalcOutcome::Stopped) {
    // The user's stop: the run says so itself.
    abort = true;
    return result;
  }
  if (outcome == TCalcOutcome::Failed) {
    fail(error);
    return result;
  }
  for (size_t j = 0; j < values.size(); ++j) {
    const long double v = StrToFloatAny(TrimText(values[j]));
    result[j + 1] = static_cast<double>(v);
  }
  return result;
}

double EvaluateWorkbookKind(TOptEngine &engine, Tinput_structure &model, const std::vector<Tinput_structure> &,
                            const TDataVector &, const TDataVector &c) {
  bool abort = false;
  const TDataVector out = EvaluateExcelModel(engine, model, c, abort);
  if (abort || out.size() < 2) return MissingValue;
  for (size_t j = 1; j < out.size(); ++j) {
    if (engine.Host->Result.size() < j) engine.Host->Result.resize(j, MissingValue);
    engine.Host->Result[j - 1] = out[j];
  }
  return out[1];
}
