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
// the engine's log says so. The helper keeps each workbook open between evaluations and opens it
// with macros disabled. Every wait has a time limit: a helper or LibreOffice that does not start
// or answer gives one message, sets the main stop flag and Missing values, never a hang.

#include "olib.h"
#include "oxmat.h"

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
};
// Reads one reply line; false when the line is not a well-formed reply.
bool ParseCalcReply(const std::string &line, TCalcReply &reply);

// The helper process (one per program; started on first use).
class TCalcHelper {
public:
  static TCalcHelper &Instance();
  ~TCalcHelper();
  // Writes inputs (R1C1 reference, value) on the sheet of the workbook, recalculates and reads the
  // outputs. False with the reason in error when the helper or the workbook is not available.
  bool Evaluate(const std::string &file, const std::string &sheet,
                const std::vector<std::pair<std::string, double>> &inputs, const std::vector<std::string> &outputs,
                std::vector<std::string> &values, std::string &error);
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
  int StartTimeoutMs = 90000;
  int ReplyTimeoutMs = 60000;

private:
  TCalcHelper();
  // Sends one request (numbered here) and reads its reply; a reply out of step restarts the
  // helper and sends the request again, once.
  bool Request(const QJsonObject &request, TCalcReply &reply, std::string &error);
  enum class Exchange { Answered, Failed, OutOfStep };
  Exchange Send(const QJsonObject &request, TCalcReply &reply, std::string &error);
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// EvaluateExcelModel: the outputs of the workbook at the coded point c (element j is output j,
// element 0 is 0); abort is set when the model cannot be evaluated (reference count, helper
// failure; for the latter the message is shown once through the engine's log and MessageBox
// hook, and the main stop flag is set).
TDataVector EvaluateExcelModel(TOptEngine &engine, const Tinput_structure &model, const TDataVector &c, bool &abort);
// The kind handler of "excel": the first output; each output j also goes to RESULT(j).
double EvaluateWorkbookKind(TOptEngine &engine, Tinput_structure &model, const std::vector<Tinput_structure> &models,
                            const TDataVector &x, const TDataVector &c);
