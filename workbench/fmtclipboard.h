#pragma once
// TFormatClpBoard: the clipboard viewer "Текущо съдържание на клипборда". It shows the clipboard
// text as plain lines (re1) and as a table (gr1), rebuilds a table that was copied as a single
// column, and turns a chosen separator character into TABs, so that the text pastes into the
// data table cell by cell (ClipboardText.h holds the reshaping).
//
// Controls (objectName): re1, gr1 (15 columns, 50 rows, no fixed ones), AdvToolBarButton1
// "Нанеси от клипборда", AdvToolBarButton2 "Възстанови", AdvToolBarButton4 "Копирай в
// клипборда", SeparatorCombo (initial text "Разделител"), AdvToolBarButton3 "Форматирай !".

#include "GridData.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QToolButton;
namespace oxgrid {
class GridView;
}

class TFormatClpBoard : public QDialog {
  Q_OBJECT
public:
  explicit TFormatClpBoard(QWidget *parent = nullptr);

  // Loads the clipboard into both views; a text that looks like a one-column table is offered
  // for rebuilding ("Въпрос").
  void Button1Click();
  // "Възстанови": the clipboard text as it was when the viewer was shown (or last copied).
  void AdvToolBarButton2Click();
  // "Форматирай !": the separator's runs become TABs (nothing without a separator).
  void AdvToolBarButton3Click();
  // "Копирай в клипборда": the lines of re1 go to the clipboard and become the text to restore.
  void AdvToolBarButton4Click();

  QPlainTextEdit *re1;
  oxgrid::GridView *gr1;
  QToolButton *AdvToolBarButton1, *AdvToolBarButton2, *AdvToolBarButton3, *AdvToolBarButton4;
  QLineEdit *SeparatorCombo;

  // The clipboard text that "Възстанови" returns to (one for the program).
  static QString SavedClipboardText;

protected:
  void showEvent(QShowEvent *event) override;

private:
  oxgrid::GridData grid_;
};
