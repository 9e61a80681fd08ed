// The main window's web update (the update component's events, the question before an update,
// the progress window) and its recent-files list.
#include "Main.h"

#include "Dlg.h"
#include "IniFiles.h"
#include "ProgressForm.h"
#include "Registry.h"
#include "RegistryStore.h"
#include "SysUtils.h"
#include "WebUpdate.h"
#include "analysiswindows.h"
#include "datadocs.h"
#include "msgbox.h"
#include "outil.h"
#include "recentfiles.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QThread>

#include <algorithm>

namespace {

// The product's update server; the settings may name another.
const char *const kDefaultUpdateURL = "https://update.orvexia.example/RX6/oxupdate.txt";
const char *const kLastUpdateKey = "\\Software\\Orvexia\\RX6\\update";
// How long the check may take as a whole, by default (the setting "UpdateCheckSeconds").
constexpr int kDefaultUpdateCheckSeconds = 10;

// The key that holds the last-update entry: the product key.
const char *const kUpdateParentKey = "\\Software\\Orvexia\\RX6";

// Opens (creating) the last-update entry under HKEY_CURRENT_USER; false when it cannot.
bool OpenLastUpdateKey(reg::TRegistry &r) {
  try {
    r.SetRootKey(reg::HKEY_CURRENT_USER);
    return r.OpenKey(kLastUpdateKey, true);
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace

void TMainForm::MoveUpdateStateOutOfMachineKey() {
  try {
    reg::TRegistry machine(reg::KEY_READ);
    machine.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    if (!machine.OpenKeyReadOnly(kUpdateParentKey)) return;
    const std::vector<std::string> below = machine.GetKeyNames();
    if (!machine.GetValueNames().empty() || below.size() != 1 || reg::FoldName(below[0]) != reg::FoldName("update")) return;
    if (!machine.OpenKeyReadOnly(kLastUpdateKey) || !machine.GetKeyNames().empty()) return;
    reg::TRegistry user(reg::KEY_ALL_ACCESS);
    if (!OpenLastUpdateKey(user)) return;
    for (const std::string &name : machine.GetValueNames())
      if (!user.ValueExists(name)) user.WriteString(name, machine.ReadString(name));
    reg::TRegistry remover(reg::KEY_ALL_ACCESS);
    remover.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    remover.DeleteKey(kUpdateParentKey);
  } catch (const std::exception &) {
    // A store that cannot be read or written keeps the key; the start reads past it.
  }
}

void TMainForm::SetupWebUpdate() {
  if (!WebUpdate2) {
    WebUpdate2 = new oxupdate::TWebUpdate(this);
    WebUpdate2->OnStatus = [this](const QString &t, int e, int s) { WebUpdate1Status(t, e, s); };
    WebUpdate2->OnCustomValidate = [this](bool &allow) { WebUpdate1CustomValidate(allow); };
    WebUpdate2->OnFileProgress = [this](const QString &f, qint64 size, qint64 pos) { WebUpdate1FileProgress(f, size, pos); };
    WebUpdate2->OnFileDownloaded = [this](const QString &f) { WebUpdate1FileDownloaded(f); };
    WebUpdate2->OnProgressCancel = [this](bool &cancel) { WebUpdate1ProgressCancel(cancel); };
    WebUpdate2->OnAppRestart = [this](bool &allow) { WebUpdate1AppRestart(allow); };
    WebUpdate2->OnNoConnection = [this] {
      if (ManualUpdateCheck) ShowMessage(QStringLiteral("Необходима е активна интернет връзка ..."));
    };
  }
  UpdateURL = QString::fromLatin1(kDefaultUpdateURL);
  UpdatePublicKeyFile = InstallDir + QStringLiteral("oxupdate.pem");
  if (OIniFile) {
    UpdateURL = QString::fromStdString(OIniFile->ReadString("General", "UpdateURL", UpdateURL.toStdString()));
    UpdatePublicKeyFile = QString::fromStdString(OIniFile->ReadString("General", "UpdatePublicKey", UpdatePublicKeyFile.toStdString()));
  }
  WebUpdate2->URL = UpdateURL;
  WebUpdate2->PublicKeyFile = UpdatePublicKeyFile;
  WebUpdate2->InstallDir = InstallDir;
  WebUpdate2->LogFileName = InstallDir + QStringLiteral("WUPDATE.LOG");
  WebUpdate2->CurrentVersion = FileVersionText;
  WebUpdate2->LastUpdateKey = kLastUpdateKey;
  // The check as a whole ("UpdateCheckSeconds", at least 1 s): a server that answers slowly, or
  // not at all, holds the start no longer than that.
  int seconds = kDefaultUpdateCheckSeconds;
  if (OIniFile) seconds = OIniFile->ReadInteger("General", "UpdateCheckSeconds", seconds);
  WebUpdate2->CheckLimitMs = std::clamp(seconds, 1, 3600) * 1000;
  if (!RestartProgram)
    RestartProgram = [this] {
      // The window closes as any close does (unsaved tables asked about, computations stopped or
      // waited for); once it has closed, the new version starts (StartNewVersion, from the close).
      // A close refused keeps the program running, and the new version starts next time.
      restartAfterClose_ = true;
      if (!close() && !closeAfterWork_) restartAfterClose_ = false;
    };
}

void TMainForm::StartNewVersion() {
  restartAfterClose_ = false;
  // The window let go of its settings: the new program reads them as this one left them.
  Replaced = true;
  if (!ProgramStarter()(ExeFileName))
    ShowMessage(QStringLiteral("Новата версия не можа да бъде стартирана (") + ExeFileName +
                QStringLiteral("). Стартирайте Orvexia отново."));
  // From the event loop (the check the user asked for) the program ends here, with status 0, whatever
  // other window still shows; a start still under way ends itself when it sees Replaced.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

std::function<bool(const QString &)> &TMainForm::ProgramStarter() {
  static std::function<bool(const QString &)> starter = [](const QString &exe) { return QProcess::startDetached(exe, {}); };
  return starter;
}

void TMainForm::WebUpdate1Status(const QString &text, int errorCode, int) {
  NoUpdateOffered = false;
  if (text.contains(QStringLiteral("No new"))) {
    NoUpdateOffered = true;
    if (ManualUpdateCheck) ShowMessage(QStringLiteral("Вие използвате най-новата версия!"));
  }
  if (errorCode != 0) {
    NoUpdateOffered = true;
    // What went wrong (a file that did not match, a signature that did not hold) is said too.
    if (ManualUpdateCheck)
      ShowMessage(QStringLiteral("Грешка по време на проверка за нова версия ...\n") + text);
    // The start-up check's failure is only logged, in the main log: the update's own log is kept
    // for an update that runs. Without the maker's key no check is made, which is no failure.
    else if (errorCode != oxupdate::ErrorNoKey)
      LogFailure(QStringLiteral(" error: Mainform.WebUpdate2.DoUpdate;"), text);
  }
}

void TMainForm::WebUpdate1CustomValidate(bool &allow) {
  allow = false;
  {
    reg::TRegistry r(reg::KEY_ALL_ACCESS);
    if (!OpenLastUpdateKey(r)) NoUpdateOffered = true;
  }
  if (NoUpdateOffered) return;
  // The check is over: its progress window makes room for the question.
  HideUpdateProgress();
  const QString answer = AskQuestion(QStringLiteral("Обновяване ?"), QStringLiteral("Желаете ли да обновите Orvexia с нова версия?"),
                                     QStringLiteral("Имайте предвид, чe при обновяването, Orvexia ще се рестартира автоматично."),
                                     QStringLiteral("Да"), QStringLiteral("Не сега"), QStringLiteral("Не, току-що я свалих"));
  if (answer == QStringLiteral("Не сега")) return;
  if (answer == QStringLiteral("Не, току-що я свалих")) {
    reg::TRegistry r(reg::KEY_ALL_ACCESS);
    bool written = OpenLastUpdateKey(r);
    try {
      if (written) {
        r.WriteString("LastDate", vcl::FormatDateTime("dd/mm/yyyy", vcl::Now()));
        r.WriteString("LastTime", vcl::FormatDateTime("hh:nn:ss", vcl::Now()));
      }
    } catch (const std::exception &) {
      written = false;
    }
    if (!written) {
      ShowMessage(QStringLiteral("Грешка при запис в регистъра .. Тази операция трябва да се извърши от администратор."));
      ShowMessage(QStringLiteral("Ако не желаете да виждате този надпис, изключете проверката при стартиране в менюто Настройки"));
    }
    return;
  }
  if (answer.isEmpty()) return;
  allow = true;
  ShowUpdateProgress(QStringLiteral("Файл :"));
}

void TMainForm::ShowUpdateProgress(const QString &text) {
  if (!Progress) return;
  Progress->Label1->setText(text);
  Progress->Label2->clear();
  // A busy bar until the first bytes tell the size.
  Progress->ProgressBar1->setRange(0, 0);
  // In front of the main window, whatever was on top when an earlier update ended.
  Progress->show();
  Progress->raise();
  Progress->activateWindow();
}

void TMainForm::HideUpdateProgress() {
  if (Progress) Progress->hide();
}

void TMainForm::WebUpdate1FileProgress(const QString &file, qint64 size, qint64 position) {
  if (!Progress) return;
  Progress->Label1->setText(QStringLiteral("Файл :") + file);
  Progress->Label2->setText(QString::number(position) + QLatin1Char('/') + QString::number(size));
  Progress->ProgressBar1->setMaximum(static_cast<int>(std::min<qint64>(size, INT32_MAX)));
  Progress->ProgressBar1->setValue(static_cast<int>(std::min<qint64>(position, INT32_MAX)));
  QCoreApplication::processEvents();
}

// The progress window stays up for the next file; it goes when the update has ended
// (HideUpdateProgress), so that "Откажи" can be reached to its end.
void TMainForm::WebUpdate1FileDownloaded(const QString &) {}

void TMainForm::WebUpdate1ProgressCancel(bool &cancel) {
  if (cancel) HideUpdateProgress();
}

void TMainForm::WebUpdate1AppRestart(bool &allow) { allow = true; }

// ---- Recent files --------------------------------------------------------------------------------

void TMainForm::adpMRU1Click(const QString &fileName) {
  // The file of the name's bytes (a name that is not UTF-8 is found again in its folder).
  if (FileCanBeOpened(ox::FilePathBytes(fileName))) {
    OpenDocumentInNewTab(fileName);
    return;
  }
  ShowMessage(QStringLiteral("Грешка при отваряне на ") + fileName);
  PruneRecentFiles();
}

void TMainForm::PruneRecentFiles() {
  if (!adpMRU1) return;
  if (!adpMRU1->Prune([](const QString &f) { return FileCanBeOpened(ox::FilePathBytes(f)); }))
    ShowMessage(QStringLiteral("Грешка при четене от регистъра .. "));
}

void TMainForm::BindRecentFilesMenu(QMenu *reopen) {
  if (!reopen || !adpMRU1) return;
  adpMRU1->FillMenu(reopen, [this](const QString &f) { adpMRU1Click(f); });
  if (!reopen->property("RecentBound").toBool()) {
    reopen->setProperty("RecentBound", true);
    connect(reopen, &QMenu::aboutToShow, this, [this, reopen] { adpMRU1->FillMenu(reopen, [this](const QString &f) { adpMRU1Click(f); }); });
  }
}
