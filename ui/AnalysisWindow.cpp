#include "AnalysisWindow.h"

#include "outilgrid.h"
#include "shellhost.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
void Run(TShellCommand command) {
  if (IShellHost *host = ShellHost()) host->RunCommand(command);
}
} // namespace

int TAnalysisWindow::CellsLeftBelow(const oxgrid::GridData *grid, const std::vector<int> &belowBlank, int column,
                                    int rows) {
  if (column < 0) return 0;
  const int launched = static_cast<size_t>(column) < belowBlank.size() ? belowBlank[static_cast<size_t>(column)] : 0;
  return launched + (grid ? oxgrid::TextCellsFrom(*grid, column, std::max(rows, 0) + 1) : 0);
}

int TAnalysisWindow::CellsLeftBelow(int column, int rows) const {
  return CellsLeftBelow(AnalysisGrid.get(), CellsBelowBlank, column, rows);
}

TAnalysisWindow::TAnalysisWindow(QWidget *parent, const QString &caption) : QWidget(parent) {
  setWindowTitle(caption);
  // The window's menu; the main window shows it in its menu toolbar while this tab is active.
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->hide();
  FileMenu = MainMenu1->addMenu(QStringLiteral("&Файл"));
  auto bind = [this](QMenu *menu, const QString &text, const char *name, auto handler) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  bind(FileMenu, QStringLiteral("&Нов"), "FileNewItem", [] { Run(TShellCommand::New); });
  bind(FileMenu, QStringLiteral("&Отвори"), "FileOpenItem", [] { Run(TShellCommand::Open); });
  QMenu *reopen = FileMenu->addMenu(QStringLiteral("Отваряни файлове ... "));
  reopen->menuAction()->setObjectName(QStringLiteral("Reopen"));
  reopen->setEnabled(false);
  bind(FileMenu, QStringLiteral("&Затвори"), "CloseItem", [this] { CloseClick(); });
  FileMenu->addSeparator();
  bind(FileMenu, QStringLiteral("Настройка на принтера ..."), "PrintSetup1", [] { Run(TShellCommand::PrinterSetup); });
  FileMenu->addSeparator();
  bind(FileMenu, QStringLiteral("&Изход от Orvexia"), "FileExitItem", [] { Run(TShellCommand::Exit); });
  ProductMenu = MainMenu1->addMenu(QStringLiteral("Orvexia"));
  bind(ProductMenu, QStringLiteral("За продукта"), "HelpAboutItem", [] { Run(TShellCommand::About); });
  bind(ProductMenu, QStringLiteral("Обновяване ... "), "NewVersion", [] { Run(TShellCommand::Update); });
}

QMenu *TAnalysisWindow::AddMenu(const QString &title) {
  auto *menu = new QMenu(title, MainMenu1);
  MainMenu1->insertMenu(ProductMenu->menuAction(), menu);
  return menu;
}

void TAnalysisWindow::PlaceCloseBeforeExit() {
  QAction *close = nullptr, *exit = nullptr;
  for (QAction *a : FileMenu->actions()) {
    if (a->objectName() == QLatin1String("CloseItem")) close = a;
    if (a->objectName() == QLatin1String("FileExitItem")) exit = a;
  }
  if (!close || !exit) return;
  FileMenu->removeAction(close);
  FileMenu->insertAction(exit, close);
}

void TAnalysisWindow::ShowNotAvailable() {
  auto *layout = new QVBoxLayout(this);
  NotAvailableLabel = new QLabel(QString::fromUtf8(kNotAvailableText), this);
  NotAvailableLabel->setObjectName(QStringLiteral("NotAvailableLabel"));
  NotAvailableLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(NotAvailableLabel);
}

void TAnalysisWindow::CloseClick() {
  if (IShellHost *host = ShellHost()) host->CloseActiveTab(1);
}

void TAnalysisWindow::FormActivate() {
  // A window without a page clears the help page, so that Help never shows another window's.
  if (IShellHost *host = ShellHost()) host->SetHelpPage(HelpPageName);
}

void TAnalysisWindow::closeEvent(QCloseEvent *event) {
  if (Computing()) {
    closeAfterComputation_ = true;
    // Taken first: a stop lets nothing through, but the list is not walked while it changes.
    const std::vector<TComputation *> running = computations_;
    for (TComputation *c : running) c->Stop();
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TAnalysisWindow::ComputationsEnded() {
  if (!std::exchange(closeAfterComputation_, false)) return;
  // From the event loop, once the commands that started the computation have returned.
  QTimer::singleShot(0, this, [this] {
    if (Computing()) {
      closeAfterComputation_ = true;
      return;
    }
    IShellHost *host = ShellHost();
    if (isWindow() || !host) {
      close();
      return;
    }
    host->ShowTab(this);
    host->CloseActiveTab(1);
  });
}

TComputation::TComputation(TAnalysisWindow &window, std::function<void()> stop)
    : window_(&window), work_(window.OwnerWork, std::move(stop)) {
  window.computations_.push_back(this);
  if (window.computations_.size() == 1) window.setProperty("Busy", true);
}

TComputation::~TComputation() {
  if (!window_) return;
  std::erase(window_->computations_, this);
  if (!window_->computations_.empty()) return;
  window_->setProperty("Busy", false);
  window_->ComputationsEnded();
}
