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
//
// On a data tab the window serves the main window through IDataWindow (datawindow.h): its menu
// "MainMenu1" (a hidden menu bar the main window merges), the close question, activation and
// the document commands.

#include "analysislaunch.h"
#include "datawindow.h"
#include "datatable.h"
#include "shellhost.h"
#include "undo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace oxgrid {
class GridView;
}

class QMenuBar;

class TDataform : public QWidget, public IDataWindow, public IDataWriteTarget {
  Q_OBJECT
public:
  explicit TDataform(QWidget *parent = nullptr);
  ~TDataform() override;

  // IDataWindow.
  QWidget *Widget() override { return this; }
  // Asks "Модифициран файл" while the table is changed: "Да" saves (SaveClick) and closes only
  // when the save succeeded, "Не" closes, "Обратно" stays open.
  bool CanClose() override;
  bool Closing() const override { return closing_; }
  // Sets the help page and arms the model import (Timer1Timer).
  void FormActivate() override;
  void FormResize() override {}
  QString DocumentName() const override { return documentName_; }
  void SetDocumentName(const QString &name) override { documentName_ = name; }
  void OpenDataFile(const QString &fileName) override;
  void FileOpenClick() override;

  // The window's save command: writes to the document's file when it is a native document
  // (".oxl", ".oxt"), otherwise asks for a name (ChooseSaveFileName). False when the user
  // cancelled or the save failed (the message says why; the table stays as it was).
  bool SaveClick();

  // The file dialogs of the open and save commands (default: QFileDialog); an empty name means
  // cancelled.
  std::function<QString()> ChooseOpenFileName;
  std::function<QString()> ChooseSaveFileName;

  // The window's menu, merged into the main window while its tab is active.
  QMenuBar *MainMenu1 = nullptr;

  ox::TDataTable &Table() override { return table_; }
  ox::TUndoStore &UndoStore() { return undo_; }
  oxgrid::GridView *GridView() const { return view_; }

  // Stores an undo step for rows a..b, columns c..d (grid coordinates) before a change.
  void SaveUndo(const std::string &action, int a, int b, int c, int d) override;
  // Undoes the newest step; StepUndo(n) undoes back to step n.
  void Undo();
  void StepUndo(int number);
  // Names the unnamed columns (after a writer grew the grid).
  void SetFixedText() override;
  void CollectAttributeLevels(int col) { table_.CollectAttributeLevels(col); }

  // Opens a document into this window (messages through ShowMessage); false on failure, with
  // the table unchanged.
  bool OpenDataFile(const std::string &path);
  // Saves in the format of the extension; informational notes and errors through ShowMessage.
  bool Save(const std::string &path);

  // Imports the pending models of the hand-off queue (armed by every activation).
  void Timer1Timer();

  // The message helper (defaults to the workbench's ShowMessage, msgbox.h).
  std::function<void(const std::string &)> ShowMessage;

  bool Changed() const { return table_.Changed; }
  // Sets Changed and shows it in the lower status bar.
  void MarkChanged();
  // IDataWriteTarget: MarkChanged and a fresh view of the table.
  void MarkChangedAndRefresh() override;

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
  QString documentName_;
  bool closing_ = false;
};
