#pragma once
// The data window of a data tab as far as this build has it: an empty, read-only table with the
// column letters, behind the IDataWindow interface that the main window uses. The data window
// TDataform (dataformunit.h: grid, documents, undo, launchers) replaces this class once it
// offers the IDataWindow services (menus, close question, activation).

#include "datawindow.h"

#include <QWidget>

class QTableWidget;

class TPlaceholderDataform : public QWidget, public IDataWindow {
  Q_OBJECT
public:
  explicit TPlaceholderDataform(QWidget *parent = nullptr);

  QWidget *Widget() override { return this; }
  // Asks "Модифициран файл" when Changed is set ("Да" would save, which this window cannot yet:
  // it stays open; "Не" closes; "Обратно" stays open).
  bool CanClose() override;
  bool Closing() const override { return closing_; }
  void FormActivate() override;
  void FormResize() override {}
  QString DocumentName() const override { return documentName_; }
  void SetDocumentName(const QString &name) override { documentName_ = name; }
  // Documents cannot be read by this window yet: it says so and changes nothing.
  void OpenDataFile(const QString &fileName) override;
  void FileOpenClick() override;

  // Set by edits; the close question is asked only while it is set.
  bool Changed = false;
  QTableWidget *Odata;

private:
  QString documentName_;
  bool closing_ = false;
};
