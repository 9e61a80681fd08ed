#pragma once
// Workbook models (kind "excel"): a spreadsheet workbook computes the response. The engine writes
// the point's coded coordinates into input cells of one sheet, has the workbook recalculated and
// reads output cells back.
//
// The spreadsheet program is LibreOffice Calc, run headless and driven through its UNO interface
// by a small helper process of ours (ox_calc_helper.py) that the workbench starts once and talks
// to over a pipe: one request line, one reply line, both JSON. Requests are numbered ("id", from 1
// for each helper started) and every reply must carry its request's number: a reply out of step
// (an extra or a missing line, a number that does not match, a line that is no reply) means the
// pipe can no longer be trusted, so the helper is stopped, started afresh and asked once more, and
// the engine's log says so.
//
// The helper opens each workbook read-only with macros disabled and keeps it open while its file
// stays as it was: a workbook changed, replaced or deleted on disk is read again or refused at
// the next evaluation. A LibreOffice that died is started again at the next evaluation, said once
// (TakeNotice); a helper that died likewise. LibreOffice ends with its helper, and the helper with
// the program (parent-death signals), whatever ends them; what a helper that no longer runs left
// behind (profile folder, pipes, a lock beside a workbook) is removed at the next start.
//
// A request is waited for as long as the helper and its LibreOffice work: no fixed limit cuts a
// slow recalculation off. The wait lets events through and polls the caller's stop; a stop, or a
// helper or LibreOffice that stopped answering (stopped by a signal for StoppedLimitMs, or no
// processor time used for IdleLimitMs), gives the request up: the helper kills its LibreOffice
// and the next request starts a new one.

#include "olib.h"
#include "oxmat.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QJsonObject;
class TOptEngine;

// The R1C1 form of an A1 reference: a text holding both "R" and "C" is returned unchanged;
// otherwise letters form the column (A = 1 ... Z = 26, AA = 27 ... ZZ = 702, AAA = 703 ...
// XFD = 16384), the other characters the row. A reference without a column letter, with more than
// three letters or beyond XFD gives an empty text (refused).
std::string ConvertA1ToR1C1(const std::string &reference);
// The reference without a sheet prefix (the text up to and including the last "!").
std::string StripSheetPrefix(const std::string &reference);
// Row and column (from 1) of an R1C1 text "R<row>C<col>"; false when it is not one.
bool ParseR1C1(const std::string &text, int &row, int &column);

// One parsed reply of the helper.
struct TCalcReply {
  long long Id = -1;                 // the request number the reply answers; -1 when it names none
  bool Ok = false;
  std::string Error;                 // the helper's reason when not Ok
  std::vector<std::string> Values;   // output cell texts, in request order
  std::string Notice;                // a text for the log (LibreOffice started again); may be empty
};
// Reads one reply line; false when the line is not a well-formed reply.
bool ParseCalcReply(const std::string &line, TCalcReply &reply);

// What the caller does while a request is waited for.
struct TCalcWait {
  std::function<void()> Pump;     // lets events through (may be null)
  std::function<bool()> Stopped;  // true once the user stopped the computation (may be null)
};

enum class TCalcOutcome { Done, Failed, Stopped };

// The helper process (one per program; started on first use).
class TCalcHelper {
public:
  static TCalcHelper &Instance();
  ~TCalcHelper();
  // Writes inputs (R1C1 reference, value) on the sheet of the workbook, recalculates and reads the
  // outputs. Failed with the reason in error when the helper or the workbook is not available, or
  // LibreOffice stopped answering (the reason names the workbook); Stopped when wait.Stopped said
  // so before the reply came. A call made while another one waits (from the events it lets
  // through) fails at once.
  TCalcOutcome Evaluate(const std::string &file, const std::string &sheet,
                        const std::vector<std::pair<std::string, double>> &inputs,
                        const std::vector<std::string> &outputs, std::vector<std::string> &values, std::string &error,
                        const TCalcWait &wait = {});
  // Writes a new workbook (.ods or .xlsx by the extension) with the given cells: text starting
  // with "=" is a formula, anything else a number or text. Used to prepare workbooks in tests.
  bool CreateWorkbook(const std::string &file, const std::string &sheet,
                      const std::vector<std::pair<std::string, std::string>> &cells, std::string &error);
  // Stops the helper (and its LibreOffice).
  void Shutdown();
  // The text of the last restart after a reply out of step (empty when none since the last call),
  // for the caller's log; cleared by the call.
  std::string TakeNotice();
  // The helper script's path: ORVEXIA_CALC_HELPER when set, else ox_calc_helper.py found by
  // sys::FindHelperProgram (the program's folder, the installation's libexec/orvexia, and the
  // source tree only for a program run from the build tree). Empty when none exists; tried
  // then receives every path looked at.
  static std::string HelperPath(std::vector<std::string> *tried = nullptr);
  // The helper's process id while it runs, else 0.
  long long ProcessId() const;
  // How long the helper or its LibreOffice may stay stopped by a signal, and use no processor
  // time at all, while a reply is awaited, before they count as no longer answering.
  int StoppedLimitMs = 3000;
  int IdleLimitMs = 60000;

private:
  TCalcHelper();
  // Sends one request (numbered here) and reads its reply; a reply out of step, or a helper that
  // ended before it answered (it was ending as the request went out), restarts the helper and
  // sends the request again, once. what names the request in a message.
  TCalcOutcome Request(const QJsonObject &request, TCalcReply &reply, std::string &error, const TCalcWait &wait,
                       const std::string &what);
  // Ended: the helper ended before it answered (not given up by us).
  enum class Exchange { Answered, Failed, OutOfStep, Stopped, Ended };
  Exchange Send(const QJsonObject &request, TCalcReply &reply, std::string &error, const TCalcWait &wait,
                const std::string &what);
  bool Start(std::string &error);
  // Ends the helper: SIGTERM (it ends its LibreOffice and removes its profile), then SIGKILL.
  void Terminate();
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// EvaluateExcelModel: the outputs of the workbook at the coded point c (element j is output j,
// element 0 is 0); abort is set when the model cannot be evaluated (reference count, helper
// failure). A failure ends the engine's computation (its own stop flag, never the program's) and
// is said once in it: in the engine's log, and through the engine's ShowFailure (a message box
// when it has none). While the workbook is computed the engine's events are let through and its
// stop flags polled.
TDataVector EvaluateExcelModel(TOptEngine &engine, const Tinput_structure &model, const TDataVector &c, bool &abort);
// The kind handler of "excel": the first output; each output j also goes to RESULT(j).
double EvaluateWorkbookKind(TOptEngine &engine, Tinput_structure &model, const std::vector<Tinput_structure> &models,
                            const TDataVector &x, const TDataVector &c);
