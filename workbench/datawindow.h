#pragma once
// What the main window needs of a data window. The data window of a data tab implements this
// interface; the main window creates it through CreateDataWindow and never looks further inside.

#include <QString>

class QWidget;

class IDataWindow {
public:
  virtual ~IDataWindow() = default;

  // The widget of the data window (named "dataform").
  virtual QWidget *Widget() = 0;
  // The close question (FormCloseQuery): true when the window may close. Asks the user about
  // unsaved changes; nothing unsaved is dropped without that question.
  virtual bool CanClose() = 0;
  // True once the window has agreed to close and is being closed.
  virtual bool Closing() const = 0;
  // True while something works on the window's table and lets events through meanwhile (a
  // computation of the table, TTableWork, or a script of the script editor while this is the
  // current data window): the window must not be freed until it has returned.
  virtual bool Busy() const = 0;
  // A close asked while the window is busy: a running script is stopped, the table's computations
  // are stopped where they can be (those of the windows launched from it included) and waited
  // for, and then the window's tab is shown and closed as any close would (its
  // question about unsaved changes included). Asked again meanwhile, it still closes once.
  virtual void CloseAfterWork() = 0;
  // Stops the computations of the window's table that can be stopped (ox::TTableWork: those of
  // the windows launched from it, MODEL, the fits); the others run on (the program's close).
  virtual void StopWork() = 0;
  // Activation: binds the main toolbar to this window and sets the help page.
  virtual void FormActivate() = 0;
  // Fits the window to its tab.
  virtual void FormResize() = 0;
  // The document name shown in the captions (the file name of its open dialog); a new table
  // carries its tab caption here until it is saved or a document is opened.
  virtual QString DocumentName() const = 0;
  virtual void SetDocumentName(const QString &name) = 0;
  // Opens a data document in this window (OpenDataFile) as one document transition
  // (TDocumentTransition, Main.h): from the first step to the last (the table in place, the
  // document's folder followed, the recent files and captions) nothing runs against the table
  // being replaced or in the folder being left. False when it could not be opened: the window
  // keeps its table. What the user is to hear (why it failed, or what an opened document left
  // out) goes to message, which the caller shows once its own transition is over.
  virtual bool OpenDataFile(const QString &fileName, QString &message) = 0;
  // Whether the window's document is the file fileName names now (read from it or saved to it
  // last): opening fileName again would make a second copy of the document.
  virtual bool HoldsFile(const QString &fileName) const = 0;
  // The window's open dialog: the document chosen, empty when the user cancelled.
  virtual QString ChooseDocumentToOpen() = 0;
  // True while the table holds something nobody saved (edits, writes of other programs, an
  // imported model).
  virtual bool Changed() const = 0;
};

// A new data window, parented to parent (its tab); the caller places it.
IDataWindow *CreateDataWindow(QWidget *parent);
