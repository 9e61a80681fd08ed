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
#include "contplots3d.h"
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
