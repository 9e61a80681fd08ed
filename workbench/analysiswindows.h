#pragma once
// The analysis windows and shared windows as the main window and the data window's launchers
// create them: each class with the fields a launcher sets, its caption, its name and Start.
// A window whose analysis is not part of this build shows an empty tab that says so; its
// subsystem replaces the class with the full window.
//
// The base classes and the column-list shapes are in AnalysisWindow.h.

#include "AnalysisWindow.h"
#include "CodeDecode.h"
#include "contplots3d.h"
#include "ProgressForm.h"
#include "interpol.h"
#include "olib.h"
#include "agreement.h"
#include "contingency.h"
#include "correlations.h"
#include "diag.h"
#include "pareto.h"
#include "randomGen.h"
#include "procdyn.h"

#include <QDialog>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;


// Kriging window, caption "Кригинг", name "Krig" + n.
class TKrigGui : public TDynamicListWindow {
  Q_OBJECT
public:
  explicit TKrigGui(QWidget *parent = nullptr);
  QString DataRange, ResponseRange; // "datain = A1:B10", "response = C1:C10"
};

// Optimisation window, caption "Оптимизация", name "Optim" + n; also created hidden by the grid
// function MODEL with the caller tag "modelfunction".
class TOptimization : public TAnalysisWindow {
  Q_OBJECT
public:
  explicit TOptimization(QWidget *parent = nullptr);
  QString CallerTag;     // "menu" or "modelfunction"
  QString PointFileName; // the user point file, empty when none
  QString FileNameText;  // the file-name field: the point file's name
  int MethodCode = 5;
  bool Interactive = false;
  bool StopFlag = false;
  // The objectives, the constraint models and the models they reference (deep copies).
  std::vector<Tinput_structure> Objectives, ConstraintModels, AllModels;
  // The data window's grid (not owned; valid while the data window lives, which owns the tab).
  oxgrid::GridData *DataGrid = nullptr;
  // Evaluates the points of a point file; nothing is evaluated in this build.
  void EvaluateFile(const QString &fileName) { (void)fileName; }
};

// Modal and hidden windows that live from start-up (or, for the design window, from first use).
// Each shows only a caption and a note that it is not available in this build.
class TSharedStubDialog : public QDialog {
  Q_OBJECT
public:
  TSharedStubDialog(const QString &name, const QString &caption, QWidget *parent);
};

// Kriging progress window: ProgressBar1 and "Откажи", which sets the main window's
// AbortRequested flag and closes the window.
class TKrigProgress : public QDialog {
  Q_OBJECT
public:
  explicit TKrigProgress(QWidget *parent = nullptr);
  QProgressBar *ProgressBar1;
  QPushButton *CancelButton;
};

// Design-of-experiments window: created on first use by TMainForm::DOEButtonClick, reused.
class TDoeForm : public TSharedStubDialog {
  Q_OBJECT
public:
  explicit TDoeForm(QWidget *parent = nullptr);
};

// The windows that live from start-up, owned by the application (created in the start-up order).
extern QPointer<TKrigProgress> KrigProgress;
extern QPointer<TProgress> Progress;
extern QPointer<TProcessDynamics> ProcessDynamics;
extern QPointer<TContPlots3d> ContPlots3d;
extern QPointer<TDform> Dform;
extern QPointer<TfRandom> fRandom;
extern QPointer<TDoeForm> DoeForm;
