/*
 * Builds a window around a read-only text report, with a settings panel beside it that starts
 * hidden, a row of buttons below, and menus to save, print, copy and change the font. The menus,
 * the context menu and the shell's buttons lead to the same few methods, so a change to one of
 * these reaches each way of calling it. SetReport replaces the whole text. The accept, cancel and
 * recalculate buttons exist only after their Add methods have been called, which put them into
 * layouts made by the constructor.
 */
#include "reportwindow.h"

#include "shellhost.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QVBoxLayout>

// Reworks a File menu that is already filled: it finds the items by object name, changes their
// texts and shortcuts, and adds the save and print commands.
void SetReportFileMenu(QMenu *fileMenu, QObject *context, std::function<void()> save, std::function<void()> print) {
  auto named = [fileMenu](const char *name) -> QAction * {
    for (QAction *a : fileMenu->actions())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  };
  // These three items must be in the menu, as they are used below without a null test; the new and
  // open items may be missing.
  QAction *close = named("CloseItem"), *printSetup = named("PrintSetup1"), *exit = named("FileExitItem");
  if (QAction *a = named("FileNewItem")) a->setShortcut(Qt::Key_F3);
  if (QAction *a = named("FileOpenItem")) a->setShortcut(Qt::Key_F4);
  close->setText(QStringLiteral("&Затвори статистическия анализ"));
  exit->setText(QStringLiteral("Изход от Orvex"));
  printSetup->setText(QStringLiteral("Настройка на принтера ..."));
  auto item = [&](const QString &text, const char *name, const QKeySequence &key, std::function<void()> handler) {
    auto *a = new QAction(text, fileMenu);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(key);
    // Each new item goes directly before the printer set-up, so the items stand in the order of
    // the calls below: save, then print.
    fileMenu->insertAction(printSetup, a);
    // With context as the receiver, Qt drops the connection when that object is destroyed, so the
    // handlers cannot run on a window that no longer exists.
    QObject::connect(a, &QAction::triggered, context, std::move(handler));
  };
  item(QStringLiteral("&Запиши резултатите в текстов файл"), "Savetotextfile1", QKeySequence(Qt::Key_F2), std::move(save));
  item(QStringLiteral("Отпечати !"), "N5", QKeySequence(Qt::CTRL | Qt::Key_P), std::move(print));
  // The close command follows the printer set-up.
  fileMenu->removeAction(close);
  // removeAction does not delete the action, so the same object returns with its connections, now
  // directly before the exit item.
  fileMenu->insertAction(exit, close);
}

TReportWindow::TReportWindow(QWidget *parent, const QString &caption) : TFixedListWindow(parent, caption), Dialogs(this) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  BodyLayout = new QHBoxLayout;
  Memo1 = new QTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  // Together with the fixed-pitch font this keeps columns that are padded with spaces aligned;
  // wrapped lines would break them.
  Memo1->setLineWrapMode(QTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(12);
  Memo1->setFont(font);
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  // ReportMenu is created further down. The lambda reads the pointer only when a menu is
  // requested, so connecting before that is fine.
  connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { ReportMenu->popup(Memo1->mapToGlobal(p)); });
  BodyLayout->addWidget(Memo1, 1);
  SettingsPanel = new QWidget(this);
  SettingsPanel->setObjectName(QStringLiteral("SettingsPanel"));
  SettingsLayout = new QVBoxLayout(SettingsPanel);
  SettingsPanel->hide();
  BodyLayout->addWidget(SettingsPanel);
  outer->addLayout(BodyLayout, 1);
  BottomLayout = new QHBoxLayout;
  Settings = new QPushButton(QStringLiteral("Настройки"), this);
  Settings->setObjectName(QStringLiteral("Settings"));
  connect(Settings, &QPushButton::clicked, this, [this] { SettingsClick(); });
  BottomLayout->addWidget(Settings);
  BottomLayout->addStretch(1);
  outer->addLayout(BottomLayout);

  SetReportFileMenu(FileMenu, this, [this] { Savetotextfile1Click(); }, [this] { N5Click(); });
  QMenu *edit = new QMenu(QStringLiteral("&Редакция"), MainMenu1);
  // The edit menu takes the second place on the bar; with fewer than two entries there, the null
  // action makes insertMenu append it.
  MainMenu1->insertMenu(MainMenu1->actions().size() > 1 ? MainMenu1->actions().at(1) : nullptr, edit);
  auto item = [this](QMenu *m, const QString &text, const QKeySequence &key, auto handler) {
    QAction *a = m->addAction(text);
    a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
  };
  item(edit, QStringLiteral("&Избери всичко"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll1Click(); });
  item(edit, QStringLiteral("&Копирай в клипборда"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] { Copy1Click(); });
  item(edit, QStringLiteral("Шрифт"), QKeySequence(), [this] { N2Click(); });
  ReportMenu = new QMenu(this);
  ReportMenu->setObjectName(QStringLiteral("PopupMenu1"));
  item(ReportMenu, QStringLiteral("Избери всичко"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll1Click(); });
  item(ReportMenu, QStringLiteral("Копирай в клипборда"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { Copy1Click(); });
  item(ReportMenu, QStringLiteral("Запиши в текстов файл"), QKeySequence(), [this] { Savetotextfile1Click(); });
  item(ReportMenu, QStringLiteral("Отпечати !"), QKeySequence(), [this] { N5Click(); });
  item(ReportMenu, QStringLiteral("Шрифт"), QKeySequence(), [this] { N2Click(); });
}

// The buttons and a stretch go to the end of the panel's layout, so a caller that wants its
// setting fields above them must add those first. Accept runs just the given routine, and hiding
// the panel is left to that routine; Cancel hides it by itself.
void TReportWindow::AddAcceptCancel(std::function<void()> accept) {
  AcceptSettings = new QPushButton(QStringLiteral("Приеми"), SettingsPanel);
  AcceptSettings->setObjectName(QStringLiteral("AcceptSettings"));
  CancelSettings = new QPushButton(QStringLiteral("Откажи"), SettingsPanel);
  CancelSettings->setObjectName(QStringLiteral("CancelSettings"));
  SettingsLayout->addWidget(AcceptSettings);
  SettingsLayout->addWidget(CancelSettings);
  SettingsLayout->addStretch(1);
  connect(AcceptSettings, &QPushButton::clicked, this, std::move(accept));
  connect(CancelSettings, &QPushButton::clicked, this, [this] { CancelSettingsClick(); });
}

void TReportWindow::AddRecalcButton(std::function<void()> recalc) {
  RecalcButton = new QPushButton(QStringLiteral("Преизчисли!"), this);
  RecalcButton->setObjectName(QStringLiteral("RecalcButton"));
  // The button starts hidden, and the caller has to show it when a recalculation is due.
  RecalcButton->hide();
  // Index 1 lies between the settings button and the stretch, which keeps both buttons at the
  // left.
  BottomLayout->insertWidget(1, RecalcButton);
  connect(RecalcButton, &QPushButton::clicked, this, std::move(recalc));
}

QLineEdit *TReportWindow::NumberEdit(QWidget *parent, const char *name, const QString &text) {
  auto *e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromLatin1(name));
  // The pattern limits the characters, not the form: an empty text, "1.2.3" or "," passes too, so
  // whoever reads the field must still convert and check it. A minus sign cannot be typed. The
  // edit owns the validator and deletes it.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
  return e;
}

void TReportWindow::SetReport(const std::vector<std::string> &lines) {
  QStringList text;
  for (const std::string &l : lines) text << QString::fromStdString(l);
  // Set as plain text, so a "<" in a result is shown as it is and not read as markup.
  Memo1->setPlainText(text.join(QLatin1Char('\n')));
  Memo1->moveCursor(QTextCursor::Start);
}

// An empty report gives a list with one empty string, not an empty list.
QStringList TReportWindow::ReportLines() const { return Memo1->toPlainText().split(QLatin1Char('\n')); }

void TReportWindow::Savetotextfile1Click() {
  SaveReportText(Memo1, Dialogs, QStringLiteral("Save results"), QStringLiteral("Text files (*.txt)"));
}
void TReportWindow::N5Click() { PrintReport(Memo1, Dialogs, QStringLiteral("Резултати")); }
void TReportWindow::SelectAll1Click() { Memo1->selectAll(); }
// QTextEdit copies just the selected part, so nothing reaches the clipboard while nothing is
// selected.
void TReportWindow::Copy1Click() { Memo1->copy(); }
void TReportWindow::N2Click() { ChooseReportFont(Memo1, Dialogs); }
void TReportWindow::SettingsClick() { SettingsPanel->show(); }
// Only hides the panel: what was typed into its fields stays there and is seen again at the next
// opening.
void TReportWindow::CancelSettingsClick() { SettingsPanel->hide(); }

void TReportWindow::FormActivate() {
  if (IShellHost *host = ShellHost()) {
    // Disabling comes first, so that only the three commands bound below are left for this window;
    // after the bindings it would act on them too. Without a shell host this step is skipped and
    // the base class is still activated.
    host->DisableAllButtons();
    host->BindButton(TShellButton::Save, QStringLiteral("Запиши резултатите в текстов файл"), this,
                     [this] { Savetotextfile1Click(); });
    host->BindButton(TShellButton::Print, QStringLiteral("Отпечати резултатите"), this, [this] { N5Click(); });
    host->BindButton(TShellButton::Copy, QStringLiteral("Копирай резултатите в клипборда"), this, [this] { Copy1Click(); });
  }
  TFixedListWindow::FormActivate();
}
