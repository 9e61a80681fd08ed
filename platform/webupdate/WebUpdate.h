#pragma once
// TWebUpdate: the update component. DoUpdate fetches the update descriptor (UpdateDescriptor.h)
// over HTTP(S), checks its Ed25519 signature with the public key of the settings, compares its
// version and date with the installed program and the last update, asks its owner (OnCustomValidate)
// and then downloads every listed file into a staging folder inside the installation folder,
// checks each file's size and SHA-256 against the signed descriptor, and only when all of them
// hold moves them into the installation folder (an existing file is replaced by a rename, and
// the files already moved are put back when a later move fails). Anything unverified is deleted
// and reported. The component keeps its log "WUPDATE.LOG" and writes "LastDate", "LastTime" and
// "LastURL" of the last update into the registry.
//
// The work runs on the calling (user-interface) thread: network replies are awaited in a local
// event loop, so windows repaint and a cancel button can be pressed meanwhile. Nothing downloaded
// is run by the component.

#include "UpdateDescriptor.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace oxupdate {

// Status codes of OnStatus.
enum TUpdateStatus { StatusChecking = 0, StatusNoNewVersion = 1, StatusNewVersion = 2, StatusUpdated = 3, StatusFailed = 4 };

class TWebUpdate : public QObject {
  Q_OBJECT
public:
  explicit TWebUpdate(QObject *parent = nullptr);
  ~TWebUpdate() override;

  // Settings.
  QString URL;            // address of the descriptor
  QString PublicKeyFile;  // PEM file of the maker's Ed25519 public key
  QString InstallDir;     // where the verified files go; also holds the staging folder
  QString LogFileName;    // the update log (WUPDATE.LOG)
  QString CurrentVersion; // the installed program's version ("6.0.0.0")
  QString AgentName = QStringLiteral("TWebUpdate");
  // The last-update entry: root HKEY_LOCAL_MACHINE, this key.
  std::string LastUpdateKey = "\\Software\\Orvexia\\RX6\\update";
  int TimeoutMs = 30000;  // a reply silent for this long is a failure

  // Events (all optional).
  // The state of the check: text (English, as the component reports it: "No new version
  // available", ...), error code (0 for none) and status code (TUpdateStatus).
  std::function<void(const QString &text, int errorCode, int statusCode)> OnStatus;
  // Asked before the update is downloaded; allow starts false.
  std::function<void(bool &allow)> OnCustomValidate;
  std::function<void(const QString &file, qint64 size, qint64 position)> OnFileProgress;
  std::function<void(const QString &file)> OnFileDownloaded;
  // Asked when Cancel was called during a download; cancel starts true.
  std::function<void(bool &cancel)> OnProgressCancel;
  // Asked after a successful update whether the program may restart; allow starts false.
  std::function<void(bool &allow)> OnAppRestart;
  // The address is not a local one and no connection could be made.
  std::function<void()> OnNoConnection;

  enum class Result { NoNewVersion, Declined, Updated, Failed, Cancelled };
  // Runs the check and, when allowed, the update. Never throws; failures are reported through
  // OnStatus and the log.
  Result DoUpdate();
  // Requests the running download to stop.
  void Cancel();
  bool Busy() const { return busy_; }
  // True when the restart after the last update was allowed.
  bool RestartAllowed() const { return restart_; }

private:
  bool Fetch(const QString &url, QByteArray *into, const QString &toFile, const QString &name, qint64 expected,
             QString &error, bool &noConnection);
  Result Fail(const QString &text, int code);
  void Log(const QString &text);
  bool Apply(const QString &staging, const UpdateDescriptor &d, QString &error);
  QNetworkAccessManager *net_;
  bool busy_ = false, cancel_ = false, cancelled_ = false, restart_ = false;
};

} // namespace oxupdate
