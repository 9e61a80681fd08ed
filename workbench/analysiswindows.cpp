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

TKrigGui::TKrigGui(QWidget *parent) : TDynamicListWindow(parent, QStringLiteral("Кригинг")) {
  setObjectName(QStringLiteral("Krig"));
  ShowNotAvailable();
}
TOptimization::TOptimization(QWidget *parent) : TAnalysisWindow(parent, QStringLiteral("Оптимизация")) {
  setObjectName(QStringLiteral("Optim"));
  ShowNotAvailable();
}

TSharedStubDialog::TSharedStubDialog(const QString &name, const QString &caption, QWidget *parent) : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(QStringLiteral("Този прозорец все още не е наличен."), this);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  resize(360, 120);
}

TKrigProgress::TKrigProgress(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KrigProgress"));
  auto *layout = new QVBoxLayout(this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  CancelButton = new QPushButton(QStringLiteral("Откажи"), this);
  layout->addWidget(ProgressBar1);
  layout->addWidget(CancelButton);
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    if (MainForm) MainForm->AbortRequested = true;
    close();
  });
}

TDoeForm::TDoeForm(QWidget *parent)
    : TSharedStubDialog(QStringLiteral("DoeForm"), QStringLiteral("Планиране на експеримента (DOE)"), parent) {}
