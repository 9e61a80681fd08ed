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
QPointer<TCoDecoding> CoDecoding;
QPointer<TDoeForm> DoeForm;

Tpareto::Tpareto(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Парето диаграма")) {
  setObjectName(QStringLiteral("Pareto"));
  ShowNotAvailable();
}
TDform::TDform(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Диаграма на разсейване")) {
  setObjectName(QStringLiteral("Diag"));
  ShowNotAvailable();
}
TContingen::TContingen(QWidget *parent) : TFixedListWindow(parent, QStringLiteral("Contingency")) {
  setObjectName(QStringLiteral("Contingen"));
  ShowNotAvailable();
}
TAgreementAnalysis::TAgreementAnalysis(QWidget *parent) : TFixedListWindow(parent, QStringLiteral("Agreement")) {
  setObjectName(QStringLiteral("AgreementAn"));
  ShowNotAvailable();
}
TCorrelations::TCorrelations(QWidget *parent) : TFixedListWindow(parent, QStringLiteral("Корелации")) {
  setObjectName(QStringLiteral("Correlations"));
  ShowNotAvailable();
}
TRegres::TRegres(QWidget *parent) : TDynamicListWindow(parent, QStringLiteral("Регресия")) {
  setObjectName(QStringLiteral("Regr"));
  ShowNotAvailable();
}
TInterpol::TInterpol(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Интерполация")) {
  setObjectName(QStringLiteral("Interpol"));
  ShowNotAvailable();
}

void TInterpol::Start() {
  bool fits = true;
  if (objectName().contains(QLatin1String("Interpol")))
    fits = DataCount >= 1 && SubgroupCount == 1;
  else if (objectName().contains(QLatin1String("ANOVA")))
    fits = SubgroupCount >= 1;
  if (!fits) deleteLater();
}

void LayoutDrawPanel(QWidget *panel, int columns) {
  (void)panel;
  (void)columns;
}

TKrigGui::TKrigGui(QWidget *parent) : TDynamicListWindow(parent, QStringLiteral("Кригинг")) {
  setObjectName(QStringLiteral("Krig"));
  ShowNotAvailable();
}
TOptimization::TOptimization(QWidget *parent) : TAnalysisWindow(parent, QStringLiteral("Оптимизация")) {
  setObjectName(QStringLiteral("Optim"));
  ShowNotAvailable();
}
TContPlots3d::TContPlots3d(QWidget *parent) : TAnalysisWindow(parent, QStringLiteral("Повърхности")) {
  setObjectName(QStringLiteral("Cont3d"));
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

TProgress::TProgress(QWidget *parent) : TSharedStubDialog(QStringLiteral("Progress"), QString(), parent) {}
TfRandom::TfRandom(QWidget *parent)
    : TSharedStubDialog(QStringLiteral("fRandom"), QStringLiteral("Генератор на случайни числа"), parent) {}
TCoDecoding::TCoDecoding(QWidget *parent) : TSharedStubDialog(QStringLiteral("CoDecoding"), QString(), parent) {}
TDoeForm::TDoeForm(QWidget *parent)
    : TSharedStubDialog(QStringLiteral("DoeForm"), QStringLiteral("Планиране на експеримента (DOE)"), parent) {}
