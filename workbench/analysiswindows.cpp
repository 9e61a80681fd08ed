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
QPointer<TDist> Dist;
QPointer<TDoeForm> DoeForm;

TAnalysisWindow::TAnalysisWindow(QWidget *parent, const QString &caption) : QWidget(parent) {
  setWindowTitle(caption);
  auto *layout = new QVBoxLayout(this);
  NotAvailableLabel = new QLabel(QString::fromUtf8(kNotAvailableText), this);
  NotAvailableLabel->setObjectName(QStringLiteral("NotAvailableLabel"));
  NotAvailableLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(NotAvailableLabel);

  // The window's menu; the main window shows it in its menu toolbar while this tab is active.
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->hide();
  QMenu *file = MainMenu1->addMenu(QStringLiteral("&Файл"));
  auto bind = [this](QMenu *menu, const QString &text, const char *name, auto handler) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  bind(file, QStringLiteral("&Нов"), "FileNewItem", [] { if (MainForm) MainForm->FileNewClick(); });
  bind(file, QStringLiteral("&Отвори"), "FileOpenItem", [] { if (MainForm) MainForm->OpenFileToolbarClick(); });
  QMenu *reopen = file->addMenu(QStringLiteral("Отваряни файлове ... "));
  reopen->menuAction()->setObjectName(QStringLiteral("Reopen"));
  reopen->setEnabled(false);
  bind(file, QStringLiteral("&Затвори"), "CloseItem", [this] { CloseClick(); });
  file->addSeparator();
  bind(file, QStringLiteral("Настройки на принтера"), "PrintSetup1", [] { if (MainForm) MainForm->PrintSetup1Click(); });
  file->addSeparator();
  bind(file, QStringLiteral("&Изход"), "FileExitItem", [] { if (MainForm) MainForm->FileExitItemClick(); });
  QMenu *product = MainMenu1->addMenu(QStringLiteral("Orvexia"));
  bind(product, QStringLiteral("За продукта"), "HelpAboutItem", [] { if (MainForm) MainForm->HelpAboutItemClick(); });
  bind(product, QStringLiteral("Обновяване ... "), "NewVersion", [] { if (MainForm) MainForm->NewVersionclick(); });
}

void TAnalysisWindow::CloseClick() {
  if (MainForm) MainForm->TabCloseTimer->start(1);
}

void TAnalysisWindow::FormActivate() {
  if (MainForm && !HelpPageName.isEmpty())
    MainForm->HelpPage = MainForm->InstallDir + QStringLiteral("HTML") + MainForm->EditionCode + QLatin1Char('/') + HelpPageName;
}

Tpareto::Tpareto(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Парето диаграма")) {
  setObjectName(QStringLiteral("Pareto"));
}
TDform::TDform(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Диаграма на разсейване")) {
  setObjectName(QStringLiteral("Diag"));
}
TContingen::TContingen(QWidget *parent) : TFixedListWindow(parent, QStringLiteral("Contingency")) {
  setObjectName(QStringLiteral("Contingen"));
}
TAgreementAnalysis::TAgreementAnalysis(QWidget *parent) : TFixedListWindow(parent, QStringLiteral("Agreement")) {
  setObjectName(QStringLiteral("AgreementAn"));
}
TCorrelations::TCorrelations(QWidget *parent) : TFixedListWindow(parent, QStringLiteral("Корелации")) {
  setObjectName(QStringLiteral("Correlations"));
}
TRegres::TRegres(QWidget *parent) : TDynamicListWindow(parent, QStringLiteral("Регресия")) {
  setObjectName(QStringLiteral("Regr"));
}
TInterpol::TInterpol(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Интерполация")) {
  setObjectName(QStringLiteral("Interpol"));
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
}
TOptimization::TOptimization(QWidget *parent) : TAnalysisWindow(parent, QStringLiteral("Оптимизация")) {
  setObjectName(QStringLiteral("Optim"));
}
TContPlots3d::TContPlots3d(QWidget *parent) : TAnalysisWindow(parent, QStringLiteral("Повърхности")) {
  setObjectName(QStringLiteral("Cont3d"));
}
TConch::TConch(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Контролна карта - количествени признаци ")) {
  setObjectName(QStringLiteral("Conch"));
}
TConchp::TConchp(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Контролна карта - качествени признаци")) {
  setObjectName(QStringLiteral("Conchp"));
}
TRR::TRR(QWidget *parent) : TVariantListWindow(parent, QStringLiteral("Повторяемост и възпроизводимост ")) {
  setObjectName(QStringLiteral("RR"));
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
TProcessDynamics::TProcessDynamics(QWidget *parent)
    : TSharedStubDialog(QStringLiteral("ProcessDynamics"), QStringLiteral("ProcDyn"), parent) {}
TfRandom::TfRandom(QWidget *parent)
    : TSharedStubDialog(QStringLiteral("fRandom"), QStringLiteral("Генератор на случайни числа"), parent) {}
TCoDecoding::TCoDecoding(QWidget *parent) : TSharedStubDialog(QStringLiteral("CoDecoding"), QString(), parent) {}
TDist::TDist(QWidget *parent) : TSharedStubDialog(QStringLiteral("Dist"), QString(), parent) {}
TDoeForm::TDoeForm(QWidget *parent)
    : TSharedStubDialog(QStringLiteral("DoeForm"), QStringLiteral("Планиране на експеримента (DOE)"), parent) {}
