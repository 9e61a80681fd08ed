#pragma once
// TDataform: the data window - a spreadsheet of typed columns on a data tab.
//
// The window gathers and shows; the table (TDataTable), its documents (datadocs.h), the undo
// store (undo.h), the hidden analysis grid (analysislaunch.h) and the model import
// (modelhandoff.h) are widget-free. Every change of the table goes through SaveUndo first.
//
// Controls (objectName): the grid "Odata", the formula bar "FormulaBar" with its label
// "FormulaLabel" and the buttons "OK", "Преизчисли" and the two-state "Покажи формули", the
// upper status bar "StatusBar1" (hover text) and the lower one "StatusBar2" (panel 0
// "променен", panel 1 "Маркиране", panel 2 the newest undo step).

#include "analysislaunch.h"
#include "datatable.h"
#include "undo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace oxgrid {
class GridView;
}

class TDataform : public QWidget {
  Q_OBJECT
public:
  explicit TDataform(QWidget *parent = nullptr);
  ~TDataform() override;

  ox::TDataTable &Table() { return table_; }
  ox::TUndoStore &UndoStore() { return undo_; }
  oxgrid::GridView *GridView() const { return view_; }

  // Stores an undo step for rows a..b, columns c..d (grid coordinates) before a change.
  void SaveUndo(const std::string &action, int a, int b, int c, int d);
  // Undoes the newest step; StepUndo(n) undoes back to step n.
  void Undo();
  void StepUndo(int number);
  // Names the unnamed columns (after a writer grew the grid).
  void SetFixedText();
  void CollectAttributeLevels(int col) { table_.CollectAttributeLevels(col); }

  // Opens a document into this window (messages through ShowMessage); false on failure, with
  // the table unchanged.
  bool OpenDataFile(const std::string &path);
  // Saves in the format of the extension; informational notes and errors through ShowMessage.
  bool Save(const std::string &path);

  // Imports the pending models of the hand-off queue (armed by every activation).
  void Timer1Timer();

  // The message helper (defaults to a message box).
  std::function<void(const std::string &)> ShowMessage;

  bool Changed() const { return table_.Changed; }
  // Sets Changed and shows it in the lower status bar.
  void MarkChanged();

  std::unique_ptr<oxgrid::GridData> LastAnalysisGrid;
  ox::TAnalysisCounters Counters;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void RefreshStatus();
  void ReloadView();
  void ApplyFormulaBar();
  void CellEdited(int col, int row, const QString &oldText);

  ox::TDataTable table_;
  ox::TUndoStore undo_;
  oxgrid::GridView *view_ = nullptr;
  QLineEdit *formulaBar_ = nullptr;
  QLabel *formulaLabel_ = nullptr;
  QPushButton *showFormulas_ = nullptr;
  QLabel *hover_ = nullptr;
  QLabel *panelChanged_ = nullptr, *panelMark_ = nullptr, *panelUndo_ = nullptr;
  QString formulaBarStartText_;
};
