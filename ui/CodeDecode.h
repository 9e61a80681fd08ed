#pragma once
// TCoDecoding: the coding and decoding dialog. A model that works in coded units maps each
// variable's natural range [lower bound, upper bound] onto [-1, 1]; the dialog lets the user set
// those bounds per variable, or take over the limits the calling window works with.
//
// The caller's protocol: copy its model record into Master and into InputLimits (with
// CopyInputStructure), write its own current limits into InputLimits' LVars and UVars, set the
// captions of the dialog and of UseInpLimits and UseLimits, show the dialog modally, then copy
// Working back into its record and, when UseLimits is checked, take Working's bounds as its own
// limits. Working always holds a record whose every variable has a lower bound below its upper
// bound (the dialog refuses to close on "Приеми" otherwise), or the caller's Master unchanged.
//
// Controls (objectName): ListBox1 (fixed pitch; one line per variable: its name and its two
// bounds), Edit1 "Min:", Edit2 "Max:" (the selected variable's bounds), UseInpLimits,
// UseLimits, Office97Button1 "Приеми", Office97Button2 "Откажи". The window stays on top.

#include "olib.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// The first variable (1-based, in NVars) whose lower bound is not below its upper bound, or
// whose bounds are missing, as a message for the user; "" when every variable is in order.
std::string CodingBoundsError(const Tinput_structure &model);

class TCoDecoding : public QDialog {
  Q_OBJECT
public:
  explicit TCoDecoding(QWidget *parent = nullptr);

  // The caller's model as handed in (never changed), the model with the caller's limits as
  // bounds, the record shown and edited (read back by the caller), and Working as it stood when
  // UseInpLimits was last checked.
  Tinput_structure Master, InputLimits, Working, Saved;

  // FormShow: UseInpLimits unchecked, Working := Master, not accepted.
  void FormShow();
  // Refills the list from Working (the selected line stays selected) and the two fields.
  void FormActivate();
  void FillMinMax();
  // A bound field got the focus: its text is remembered.
  void EditEnter(QLineEdit *field);
  // A bound field was left (pairLeft: the focus left both fields, or a button runs this): its
  // text must be a number ("Неподходяща стойност"), and once the pair is left the minimum must
  // be below the maximum ("Минималната стойност трябва да е по-малка от максималната"); then the
  // selected variable takes both bounds. False when refused (the field gets its text back,
  // except for a button).
  bool EditExit(QLineEdit *field, bool pairLeft, bool byButton = false);
  void UseInpLimitsClick();
  // "Приеми": applies the fields, then checks every variable's bounds; closes only when all are
  // in order (else the message names the variable).
  bool Office97Button1Click();
  // "Откажи": Working := Master; closes.
  void Office97Button2Click();
  bool Accepted() const { return accepted_; }

  QListWidget *ListBox1;
  QLineEdit *Edit1, *Edit2;
  QCheckBox *UseInpLimits, *UseLimits;
  QPushButton *Office97Button1, *Office97Button2;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  int Selected() const;
  bool accepted_ = false;
  bool byButton_ = false;
  QString remembered_;
};

// The one instance of the program, created at start-up.
extern QPointer<TCoDecoding> CoDecoding;
