/*
 * Sets up a search for variable values that reproduce a marked row of a table. BuildModel takes
 * the chosen grid columns, has ComposeProcessDynamics derive the model lines, row count and target
 * row, and writes a VBScript file whose Main scores one candidate set of values. The file name is
 * chosen first because the model's scriptfile line carries it, and the file is written before the
 * lines go to the current data window. A failure in composing or writing is shown in a message and
 * leaves the table untouched.
 */
#include "procdyn.h"

#include "FileHandle.h"
#include "Main.h"
#include "SafePath.h"
#include "SysUtils.h"
#include "TempFiles.h"
#include "dataformunit.h"
#include "datatable.h"
#include "modelhandoff.h"
#include "msgbox.h"
#include "oxmat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string Join(const std::vector<int> &cols) {
  std::string s;
  for (size_t i = 0; i < cols.size(); ++i) s += (i ? "," : "") + std::to_string(cols[i]);
  return s;
}

} // namespace

// Returns false with an empty error when either column list is empty. Other failures set error and
// can leave model partly filled, so model is usable only after true.
bool ComposeProcessDynamics(const oxgrid::GridData &grid, const std::vector<int> &variableCols,
                            const std::vector<int> &outputCols, const std::string &scriptPath,
                            TProcessDynamicsModel &model, std::string &error) {
  error.clear();
  model = TProcessDynamicsModel{};
  if (variableCols.empty() || outputCols.empty()) return false;
  std::vector<std::string> &lines = model.ModelLines;
  lines.push_back("type = script");
  lines.push_back("nvars = " + std::to_string(variableCols.size()));
  lines.push_back("scriptfile = " + scriptPath);
  int target = -1;
  for (size_t i = 0; i < variableCols.size(); ++i) {
    const int col = variableCols[i];
    double lo = 1e34, hi = -1e34;
    int count = 0;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
      const std::string t = ox::TrimText(grid.Cell(col, r));
      // The first blank ends the column: cells 4, ?, 6, blank, 8 give a count of 3 and bounds 4 to
      // 6.
      if (t.empty()) break;
      ++count;
      if (t == "?") {
        // The last "?" met wins, across columns too. Its row counts towards NRows but not towards
        // the bounds.
        target = r;
        continue;
      }
      const double v = static_cast<double>(StrToFloatAny(t));
      if (IsMissing(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // lo stays above hi until a number is read, so a column holding just "?" or text ends here.
    if (lo > hi) {
      error = "Колона " + grid.Cell(col, 0) + " не съдържа числа: променливите трябва да имат числови стойности";
      return false;
    }
    const std::string n = std::to_string(i + 1);
    lines.push_back("lvar" + n + " = " + FloatToStrExact(lo));
    lines.push_back("uvar" + n + " = " + FloatToStrExact(hi));
    model.NRows = std::max(model.NRows, count);
  }
  if (target < 0) {
    error = "Няма ред, отбелязан с \"?\" в колоните на променливите: отбележете с \"?\" реда, чиито стойности "
            "на променливите трябва да бъдат намерени";
    return false;
  }
  // Counted from 1 at the first data row, as ox_CELLNUM counts: with 2 fixed rows, grid row 6
  // becomes 5.
  model.TargetRow = target - grid.FixedRows() + 1;
  return true;
}

// For each output column the script fits a regression on all rows but the target, predicts at the
// candidate ox_VARS and adds the squared difference from the target row's value; the sum goes to
// ox_RESULT(1). Column numbers go to ox_CELLNUM, which adds FixedCols - 1, so they match the grid
// columns used above when there is one fixed column.
std::string ProcessDynamicsScript(int nrows, int ncols, int targetRow, int modelOrder,
                                  const std::vector<int> &variableCols, const std::vector<int> &outputCols) {
  // Upper bound N carries elements 0..N-1 here. With nrows 5 and targetrow 3, x has bound 4 and
  // rows 1, 2, 4, 5 fill elements 0 to 3; j1 closes the gap left by the target.
  const std::vector<std::string> lines = {
      "'script language = VBscript",
      "function Main()",
      "    Dim x, y, yp",
      "    ncols = " + std::to_string(ncols),
      "    nrows = " + std::to_string(nrows),
      "    targetrow = " + std::to_string(targetRow),
      "    modelorder = " + std::to_string(modelOrder),
      "    xindex = Array(" + Join(variableCols) + ")",
      "    yindex = Array(" + Join(outputCols) + ")",
      "    nv = ox_NVARS",
      " ",
      "    ReDim x(nrows-1, nv), xp(1, nv), y(nrows-1, 1)",
      " ",
      "    for i = 1 to nv",
      "        xp(0,i-1) = ox_VARS(i)",
      "        j1 = 0",
      "        for j = 1 to nrows",
      "            if j<>targetrow then",
      "                j1 = j1 + 1",
      "                x(j1-1,i-1) = ox_CELLNUM(j,xindex(i-1))",
      "            end if",
      "        next",
      "    next",
      " ",
      "    s = 0",
      "    for i = 1 to ncols",
      "        ye = ox_CELLNUM(targetrow, yindex(i-1))",
      "        j1 = 0",
      "        for j = 1 to nrows",
      "            if j<>targetrow then",
      "                j1 = j1 + 1",
      "                y(j1-1,0) = ox_CELLNUM(j,yindex(i-1))",
      "            end if",
      "        next",
      "        yp = ox_RegressionPredict(\"Reg\"+CStr(i),x,y,xp,modelorder,True,True)",
      "        s = s + ox_sqr(yp(0,0)-ye)",
      "    next",
      "    ox_RESULT(1) = s",
      "end function",
  };
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  return text;
}

void WriteProcessDynamicsScript(const std::string &fileName, int nrows, int ncols, int targetRow, int modelOrder,
                                const std::vector<int> &variableCols, const std::vector<int> &outputCols) {
  const std::string text = ProcessDynamicsScript(nrows, ncols, targetRow, modelOrder, variableCols, outputCols);
  std::string reason;
  vcl::TWritePlace place;
  // O_EXCL makes creation fail if the name is taken, so an existing script is not overwritten;
  // BuildModel relies on this to retry.
  const vcl::TFileHandle f(vcl::OpenForWrite(fileName, O_WRONLY | O_CREAT | O_EXCL, 0666, reason, &place));
  if (!f.ok()) throw vcl::EInOutError("Файлът " + fileName + " не може да бъде създаден: " + reason);
  // A partly written file is removed through the folder's descriptor before the error is thrown,
  // which also keeps BuildModel from taking it for a name clash.
  if (const int err = vcl::WriteAll(f.fd(), text); err != 0) {
    ::unlinkat(place.Folder.fd(), place.Name.c_str(), 0);
    throw vcl::EInOutError("Файлът " + fileName + " не може да бъде записан: " + vcl::SystemErrorReason(err));
  }
}

// Finds a free name but does not reserve it; a taken stem gets _2, then _3 and so on.
std::string NewProcessDynamicsScriptName(const std::string &folder) {
  const QDir dir(QString::fromStdString(folder));
  const QString stem = QStringLiteral("pd") + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyhhmmss"));
  QString name = dir.absoluteFilePath(stem + QStringLiteral(".oxscript"));
  for (int n = 2; QFileInfo::exists(name); ++n)
    name = dir.absoluteFilePath(stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".oxscript"));
  return name.toStdString();
}

TProcessDynamics::TProcessDynamics(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ProcessDynamics"));
  setWindowTitle(QStringLiteral("ProcessDynamics"));
}

void TProcessDynamics::BuildModel() {
  // Element 0 is skipped and zeros are dropped: {9, 3, 0, 5} gives {3, 5}.
  auto columns = [](const std::vector<int> &list) {
    std::vector<int> out;
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i] != 0) out.push_back(list[i]);
    return out;
  };
  const std::vector<int> variables = columns(SubgroupColumns), outputs = columns(DataColumns);
  if (!DataGrid || variables.empty() || outputs.empty()) return;
  std::string name, error;
  TProcessDynamicsModel model;
  try {
    // Two builds may run within one second: the file is created only when its name is free.
    for (int attempt = 0;; ++attempt) {
      name = NewProcessDynamicsScriptName(Folder.empty() ? QDir::currentPath().toStdString() : Folder);
      // Composed anew on each attempt, since the scriptfile line must name the file actually
      // created.
      if (!ComposeProcessDynamics(*DataGrid, variables, outputs, name, model, error)) {
        if (!error.empty()) ShowMessage(error);
        return;
      }
      try {
        WriteProcessDynamicsScript(name, model.NRows, static_cast<int>(outputs.size()), model.TargetRow, 2, variables,
                                   outputs);
        break;
      } catch (const vcl::EInOutError &) {
        // Retries only while the file exists, which means another build took the name; other
        // errors, or the eleventh failed attempt, go to the outer handler.
        if (attempt >= 10 || !QFileInfo::exists(QString::fromStdString(name))) throw;
      }
    }
  } catch (const std::exception &e) {
    ShowMessage(QString::fromUtf8(e.what()));
    return;
  }
  ScriptFileName = name;
  TargetRow = model.TargetRow;
  if (MainForm) MainForm->SetHelpPage(QStringLiteral("processdynamics.htm"));
  // Without a current data window the script file stays on disk and the dialog still closes, but
  // no model lines are placed.
  TDataform *d = MainForm ? dynamic_cast<TDataform *>(MainForm->CurrentDataform()) : nullptr;
  if (d) {
    // The first line names the column; the model's own type line is its first cell.
    std::vector<std::string> lines{model.ModelLines.front()};
    lines.insert(lines.end(), model.ModelLines.begin(), model.ModelLines.end());
    ox::SaveToTable(d->Table(), lines);
    d->MarkChangedAndRefresh();
    d->show();
  }
  close();
}
