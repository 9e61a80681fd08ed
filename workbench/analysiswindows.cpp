#include "analysiswindows.h"

#include "Main.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TKrigProgress> KrigProgress;
QPointer<TProgress> Progress;
QPointer<TProcessDynamics> ProcessDynamics;
QPointer<TContPlots3d> ContPlots3d;
QPointer<TDform> Dform;
QPointer<TfRandom> fRandom;
QPointer<TDoeForm> DoeForm;

TSharedStubDialog::TSharedStubDialog(const QString &name, const QString &caption, QWidget *parent) : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(QStringLiteral("Този прозорец все още не е наличен."), this);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  resize(360, 120);
}
