#pragma once
// The analysis windows and shared windows as the main window and the data window's launchers
// create them: each class with the fields a launcher sets, its caption, its name and Start.
// A window whose analysis is not part of this build shows an empty tab that says so; its
// subsystem replaces the class with the full window.
//
// The base classes and the column-list shapes are in AnalysisWindow.h.

#include "AnalysisWindow.h"
#include "CodeDecode.h"
#include "DoeForm.h"
#include "ProgressForm.h"
#include "interpol.h"
#include "kriggui.h"
#include "olib.h"
#include "agreement.h"
#include "contingency.h"
#include "correlations.h"
#include "diag.h"
#include "pareto.h"
#include "randomGen.h"
#include "procdyn.h"
#include "optwindow.h"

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

// Response-surface window, caption "Повърхности", name "Cont3d" + n; one hidden instance lives
// from start-up. PlotKind is "2dbutton", "tributton" or "3dbutton".
class TContPlots3d : public TAnalysisWindow {
  Q_OBJECT
public:
  explicit TContPlots3d(QWidget *parent = nullptr);
  QString PlotKind;
  // The two range fields of the mixture-triangle mode.
  QString RangeText1, RangeText2;
  // The first model, the constraint models and the referenced models (deep copies; the
  // referenced models without their constraint lists).
  std::vector<Tinput_structure> Models, ConstraintModels, ReferencedModels;
  oxgrid::GridData *DataGrid = nullptr; // the data window's grid, not owned
};


// Modal and hidden windows that live from start-up (or, for the design window, from first use).
// Each shows only a caption and a note that it is not available in this build.
class TSharedStubDialog : public QDialog {
  Q_OBJECT
public:
  TSharedStubDialog(const QString &name, const QString &caption, QWidget *parent);
};

// The windows that live from start-up, owned by the application (created in the start-up order).
extern QPointer<TKrigProgress> KrigProgress;
extern QPointer<TProgress> Progress;
extern QPointer<TProcessDynamics> ProcessDynamics;
extern QPointer<TContPlots3d> ContPlots3d;
extern QPointer<TDform> Dform;
extern QPointer<TfRandom> fRandom;
extern QPointer<TDoeForm> DoeForm;
