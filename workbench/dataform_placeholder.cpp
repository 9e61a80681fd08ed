#include "dataform_placeholder.h"

#include "Dlg.h"
#include "Main.h"
#include "msgbox.h"

#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column letters as the spreadsheet writes them: A..Z, AA, AB, ...
QString ColumnLetters(int col) {
  QString s;
  for (int n = col + 1; n > 0; n = (n - 1) / 26) s.prepend(QChar('A' + (n - 1) % 26));
  return s;
}

} // namespace

IDataWindow *CreateDataWindow(QWidget *parent) { return new TPlaceholderDataform(parent); }

TPlaceholderDataform::TPlaceholderDataform(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dataform"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A new table: 400 data rows and 30 data columns below the fixed row and column.
  Odata = new QTableWidget(400, 30, this);
  Odata->setObjectName(QStringLiteral("Odata"));
  Odata->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QStringList letters;
  for (int c = 0; c < 30; ++c) letters << ColumnLetters(c);
  Odata->setHorizontalHeaderLabels(letters);
  layout->addWidget(Odata);

  // The window's menu, merged into the main window while its tab is active.
  auto *menu = new QMenuBar(this);
  menu->setObjectName(QStringLiteral("MainMenu1"));
  menu->hide();
  auto item = [this](QMenu *m, const QString &text, auto handler) {
    connect(m->addAction(text), &QAction::triggered, this, handler);
  };
  QMenu *file = menu->addMenu(QStringLiteral("&Файл"));
  item(file, QStringLiteral("&Нов"), [] { if (MainForm) MainForm->FileNewClick(); });
  item(file, QStringLiteral("&Отвори"), [] { if (MainForm) MainForm->OpenFileToolbarClick(); });
  item(file, QStringLiteral("З&атвори таблицата с данни"), [] { if (MainForm) MainForm->TabCloseTimer->start(10); });
  file->addSeparator();
  item(file, QStringLiteral("Настройки"), [] { if (MainForm) MainForm->SettingsButtonClick(); });
  file->addSeparator();
  item(file, QStringLiteral("&Изход"), [] { if (MainForm) MainForm->FileExitItemClick(); });
  QMenu *product = menu->addMenu(QStringLiteral("Orvexia"));
  item(product, QStringLiteral("За продукта"), [] { if (MainForm) MainForm->HelpAboutItemClick(); });
  item(product, QStringLiteral("Обновяване ... "), [] { if (MainForm) MainForm->NewVersionclick(); });
}

bool TPlaceholderDataform::CanClose() {
  closing_ = false;
  if (!Changed) return closing_ = true;
  if (MainForm) MainForm->show();
  TDlgOptions options;
  ClearDlgOptions(options);
  options.Caption = QStringLiteral("Модифициран файл");
  options.Line1 = QStringLiteral("Файл \"%1\" е променен.").arg(windowTitle());
  options.Line2 = QStringLiteral("Желаете ли да го запишете?");
  options.Button1 = QStringLiteral("Да");
  options.Button2 = QStringLiteral("Не");
  options.Button3 = QStringLiteral("Обратно");
  ExecuteDlgOptions(options);
  if (options.Result == QStringLiteral("Не")) return closing_ = true;
  if (options.Result == QStringLiteral("Да"))
    ShowMessage(QStringLiteral("Записът на таблици с данни все още не е наличен."));
  return false;
}

void TPlaceholderDataform::FormActivate() {
  closing_ = false;
  if (MainForm) MainForm->HelpPage = MainForm->InstallDir + QStringLiteral("HTML") + MainForm->EditionCode + QStringLiteral("/dataform1.html");
}

void TPlaceholderDataform::OpenDataFile(const QString &fileName) {
  ShowMessage(QStringLiteral("Отварянето на документи все още не е налично: ") + fileName);
}

void TPlaceholderDataform::FileOpenClick() { ShowMessage(QStringLiteral("Отварянето на документи все още не е налично.")); }
