/*
 * Shows the program's settings on three tabs and stores them when the user accepts. Each showing
 * goes through FormShow, which fills the widgets from the main window's ini file; the folder
 * buttons then change only the widgets. AcceptButtonClick is the one place where edits leave the
 * dialog: it writes each value to the ini file and also copies the folder, the path, the step and
 * the job count into MainForm, so they apply without a restart. Cancelling therefore has nothing
 * to undo.
 */
#include "SetUnit.h"

#include "IniFiles.h"
#include "Main.h"
#include "SysUtils.h"
#include "msgbox.h"
#include "outil.h"
#include "oxmat.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

// A QPointer turns null by itself when the dialog is destroyed, so test it before use.
QPointer<TSettingsForm> SettingsForm;

namespace {

// Both conversions use UTF-8, so Cyrillic folder names survive the trip through std::string.
QString NoTrailingSlash(const QString &path) { return QString::fromStdString(TrimTrailingBackslash(path.toStdString())); }

} // namespace

TSettingsForm::TSettingsForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SettingsForm"));
  setWindowTitle(QStringLiteral("Настройки"));
  auto *layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  layout->addWidget(PageControl1);

  // "Директории"
  auto *dirs = new QWidget;
  auto *dirsLayout = new QVBoxLayout(dirs);
  auto *current = new QGroupBox(QStringLiteral(" Текуща директория "), dirs);
  auto *currentLayout = new QVBoxLayout(current);
  curdiredit = new QLineEdit(current);
  curdiredit->setObjectName(QStringLiteral("curdiredit"));
  auto *changeDir = new QPushButton(QStringLiteral("Промени"), current);
  auto *addCurrent = new QPushButton(QStringLiteral("Добави към допълнителните директории"), current);
  ChangeDirCheckBox = new QCheckBox(QStringLiteral("Сменяй текущата директория при отваряне на файл"), current);
  ChangeDirCheckBox->setObjectName(QStringLiteral("ChangeDirCheckBox"));
  currentLayout->addWidget(curdiredit);
  auto *row = new QHBoxLayout;
  row->addWidget(changeDir);
  row->addWidget(addCurrent);
  currentLayout->addLayout(row);
  currentLayout->addWidget(ChangeDirCheckBox);
  auto *extra = new QGroupBox(QStringLiteral(" Допълнителни директории (системна пътечка) "), dirs);
  auto *extraLayout = new QVBoxLayout(extra);
  pathlist = new QListWidget(extra);
  pathlist->setObjectName(QStringLiteral("pathlist"));
  auto *addPath = new QPushButton(QStringLiteral("Добави"), extra);
  auto *deletePath = new QPushButton(QStringLiteral("Изтрий"), extra);
  extraLayout->addWidget(pathlist);
  auto *row2 = new QHBoxLayout;
  row2->addWidget(addPath);
  row2->addWidget(deletePath);
  extraLayout->addLayout(row2);
  dirsLayout->addWidget(current);
  dirsLayout->addWidget(extra);
  PageControl1->addTab(dirs, QStringLiteral("Директории"));

  // "Изчислителни"
  auto *comp = new QWidget;
  auto *compLayout = new QVBoxLayout(comp);
  compLayout->addWidget(new QLabel(QStringLiteral("Стъпка за намиране на производните при разлагане на дисперсията в ред на Тейлър"), comp));
  TDifSteps = new QLineEdit(comp);
  TDifSteps->setObjectName(QStringLiteral("TDifSteps"));
  compLayout->addWidget(TDifSteps);
  compLayout->addWidget(new QLabel(QStringLiteral("Брой паралелни процеси"), comp));
  MaxEvSize = new QLineEdit(comp);
  MaxEvSize->setObjectName(QStringLiteral("MaxEvSize"));
  compLayout->addWidget(MaxEvSize);
  compLayout->addStretch();
  PageControl1->addTab(comp, QStringLiteral("Изчислителни"));

  // "Обновяване"
  auto *upd = new QWidget;
  auto *updLayout = new QVBoxLayout(upd);
  UpdateCheckBox = new QCheckBox(QStringLiteral("Проверявай дали има нови версии при стартиране на програмата"), upd);
  UpdateCheckBox->setObjectName(QStringLiteral("UpdateCheckBox"));
  updLayout->addWidget(UpdateCheckBox);
  updLayout->addStretch();
  PageControl1->addTab(upd, QStringLiteral("Обновяване"));

  auto *buttons = new QHBoxLayout;
  AcceptButton = new QPushButton(QStringLiteral("Приеми"), this);
  AcceptButton->setObjectName(QStringLiteral("AcceptButton"));
  CancelButton = new QPushButton(QStringLiteral("Откажи"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  buttons->addStretch();
  buttons->addWidget(AcceptButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);

  connect(changeDir, &QPushButton::clicked, this, &TSettingsForm::ChangeDirClick);
  connect(addCurrent, &QPushButton::clicked, this, &TSettingsForm::AddCurrentToPathClick);
  connect(addPath, &QPushButton::clicked, this, &TSettingsForm::AddPathClick);
  connect(deletePath, &QPushButton::clicked, this, &TSettingsForm::DeletePathClick);
  // Goes to the form's own handler instead of QDialog::accept, because the values must be stored
  // first and a bad job count has to keep the dialog open.
  connect(AcceptButton, &QPushButton::clicked, this, &TSettingsForm::AcceptButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Held as a replaceable function, so another chooser can stand in for the system dialog. An
  // empty result means that the user cancelled, and both callers then leave the settings alone.
  ChooseFolder = [this](const QString &start) {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Избор на директория"), start);
  };
}

void TSettingsForm::showEvent(QShowEvent *event) {
  FormShow();
  QDialog::showEvent(event);
}

// Without a main window or its ini file only the first tab is selected, and the fields keep what
// they held.
void TSettingsForm::FormShow() {
  PageControl1->setCurrentIndex(0);
  if (!MainForm || !MainForm->OIniFile) return;
  const vcl::TIniFile &ini = *MainForm->OIniFile;
  curdiredit->setText(NoTrailingSlash(QString::fromStdString(ini.ReadString("General", "DefaultDir", ""))));
  // A missing key reads as 1, so both check boxes start ticked; a stored number other than 1
  // clears them.
  ChangeDirCheckBox->setChecked(ini.ReadInteger("General", "ChangeDefDirOnFileOpen", 1) == 1);
  UpdateCheckBox->setChecked(ini.ReadInteger("General", "UpdateOnStartup", 1) == 1);
  // The same form can be shown repeatedly, and without clearing, the folders would be listed again
  // at every showing.
  pathlist->clear();
  const QString path = QString::fromStdString(ini.ReadString("General", "Path", ""));
  // Splitting an empty text would give one empty row, hence the test. "C:\a;D:\b" gives two rows.
  if (!path.isEmpty()) pathlist->addItems(path.split(QLatin1Char(';')));
  // The step is shown as numbers are shown (its text in the file may use either separator); a
  // text that is no number is shown as it stands.
  const std::string step = ini.ReadString("Computational", "TaylorDifSteps", "0,01");
  const double stepValue = StrToFloatAny(step);
  TDifSteps->setText(QString::fromStdString(IsMissing(stepValue) ? step : vcl::FloatToStr(stepValue)));
  MaxEvSize->setText(QString::fromStdString(ini.ReadString("Computational", "ParallelJobs", "1")));
}

void TSettingsForm::ChangeDirClick() {
  const QString folder = ChooseFolder ? ChooseFolder(curdiredit->text()) : QString();
  if (!folder.isEmpty()) curdiredit->setText(NoTrailingSlash(folder));
}

// Adds the current folder unless the list already holds it. The comparison ignores case and outer
// spaces, so "C:\Data" matches " c:\data", while the row that is added keeps its case as typed.
void TSettingsForm::AddCurrentToPathClick() {
  const QString wanted = curdiredit->text().trimmed().toLower();
  for (int i = 0; i < pathlist->count(); ++i)
    if (pathlist->item(i)->text().trimmed().toLower() == wanted) return;
  pathlist->addItem(NoTrailingSlash(curdiredit->text()));
}

// AddCurrentToPathClick takes its folder from the edit field, so the chosen folder is put there
// for the call and the remembered text is restored afterwards. The current folder thus stays as it
// was.
void TSettingsForm::AddPathClick() {
  const QString remembered = curdiredit->text();
  const QString folder = ChooseFolder ? ChooseFolder(remembered) : QString();
  if (!folder.isEmpty()) {
    curdiredit->setText(folder);
    AddCurrentToPathClick();
  }
  curdiredit->setText(remembered);
}

void TSettingsForm::DeletePathClick() {
  // A list can have a current item that is not selected, so both are checked before a row is
  // deleted.
  if (!pathlist->currentItem() || !pathlist->currentItem()->isSelected()) {
    ShowMessage(QStringLiteral("Изберете директорията, която желаете да изтриете"));
    return;
  }
  // takeItem only detaches the row and hands its ownership to the caller, so it must be deleted
  // here.
  delete pathlist->takeItem(pathlist->currentRow());
}

void TSettingsForm::AcceptButtonClick() {
  TMainForm *main = MainForm;
  vcl::TIniFile *ini = main ? main->OIniFile.get() : nullptr;
  // Without an ini file the values apply to this run only.
  auto write = [&](auto &&op) {
    if (!ini) return;
    // Each call catches its own failure and logs it, so one failed write neither stops the
    // settings after it nor keeps the values from applying to this run. Within one call, a throw
    // at the first value skips the rest.
    try {
      op(*ini);
    } catch (const std::exception &e) {
      if (main) main->LogFailure(QStringLiteral(" error: SettingsForm.AcceptButtonClick;"), QString::fromUtf8(e.what()));
    }
  };
  const QString dir = curdiredit->text();
  // A text that is empty or names no existing folder leaves the previous working folder in force.
  if (!dir.isEmpty() && QFileInfo(dir).isDir()) {
    // WorkDir is kept with a closing slash: "C:/data" becomes "C:/data/", while the ini file gets
    // the text as it stands in the field.
    if (main) main->WorkDir = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    // This changes the current directory of the whole process, so relative file names resolve
    // against the new folder from here on.
    QDir::setCurrent(dir);
    write([&](vcl::TIniFile &f) { f.WriteString("General", "DefaultDir", dir.toStdString()); });
  }
  write([&](vcl::TIniFile &f) {
    f.WriteInteger("General", "ChangeDefDirOnFileOpen", ChangeDirCheckBox->isChecked() ? 1 : 0);
    f.WriteInteger("General", "UpdateOnStartup", UpdateCheckBox->isChecked() ? 1 : 0);
  });
  QStringList entries;
  for (int i = 0; i < pathlist->count(); ++i) entries << pathlist->item(i)->text();
  // The separator must match the one FormShow splits by. An empty list is stored as an empty text,
  // which reads back as no rows.
  write([&](vcl::TIniFile &f) { f.WriteString("General", "Path", entries.join(QLatin1Char(';')).toStdString()); });
  if (main) main->PathList = entries.join(QLatin1Char(';'));

  const double step = StrToFloatAny(TDifSteps->text().toStdString());
  // Only a positive number replaces the step. Otherwise the old one stays, in the file and in
  // MainForm, and the handler goes on to the job count after the message.
  if (!IsMissing(step) && step > 0) {
    write([&](vcl::TIniFile &f) { f.WriteString("Computational", "TaylorDifSteps", vcl::FloatToStr(step)); });
    if (main) main->TaylorDifSteps = step;
  } else {
    ShowMessage(QStringLiteral("Неправилно зададена стъпка за реда на Тейлър."));
  }

  const double jobs = StrToFloatAny(MaxEvSize->text().toStdString());
  if (!IsMissing(jobs) && jobs > 0) {
    int n = 0;
    // The first test lets fractions through, this one does not: "4" is stored as 4, while "2,5" is
    // a positive number but no integer, so the message appears and the return skips accept,
    // leaving the dialog open for a correction. Settings handled above are already stored by then.
    if (!vcl::TryStrToInt(MaxEvSize->text().trimmed().toStdString(), n)) {
      ShowMessage(QStringLiteral("Неправилно зададен брой паралелни процеси: '") + MaxEvSize->text() +
                  QStringLiteral("' не е цяло число."));
      return;
    }
    write([&](vcl::TIniFile &f) { f.WriteInteger("Computational", "ParallelJobs", n); });
    if (main) main->ParallelJobs = n;
  }
  accept();
}
