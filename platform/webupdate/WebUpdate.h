#pragma once
// TWebUpdate: the update component. DoUpdate fetches the update descriptor (UpdateDescriptor.h)
// over HTTP(S), checks its Ed25519 signature with the public key of the settings, compares its
// version and date with the installed program and the last update, asks its owner (OnCustomValidate)
// and then downloads every listed file into a staging folder inside the installation folder,
// checks each file's size and SHA-256 against the signed descriptor, and only when all of them
// hold moves them into the installation folder (an existing file keeps a second name in the
// staging folder and is replaced by one rename, so that it is never missing; the files already
// moved are put back when a later move fails; every rename is synced with its folder). Each
// installed file gets the mode of the file it replaces (a new one 0644, or 0755 when the
// descriptor marks it a program); a folder it makes gets 0755, whatever the umask.
// The moves are written into a journal first, so that an update killed half-way is rolled back
// by the next start or update (RecoverInterruptedUpdate). Anything unverified is deleted
// and reported. After a successful update it writes "LastDate", "LastTime" and "LastURL" into
// the registry, and adds the files the update brought (none of their names was there before) to
// the uninstaller's log "uninstall.log" of the installation folder, when there is one, so that
// the uninstaller removes them with the rest.
//
// Links: the staging folder "<InstallDir>/.oxupdate-staging" is made fresh, owner-only, for each
// update; one that is there as a link or as anything but a plain folder of this user refuses the
// update (a plain one left by an interrupted update is recovered and removed first, links inside
// it removed themselves, never followed; one whose update still runs refuses this one). Once made, it is reached only through the descriptor opened then:
// each download is created new in it (never through a link), its size and digest are read from
// the open file, and it moves into place by a rename between open folders, so a name of the
// installation swapped for a link meanwhile is never resolved again. Every target must lie in the installation through plain folders
// and be a plain file or missing: a folder on its way that is a link, or a target that is a link,
// refuses the update before anything is downloaded; the folders are opened step by step without
// following links when the files move in, so nothing is written or deleted through a link.
//
// The log (LogFileName, "WUPDATE.LOG") is written only for an update that runs: from the
// question on, with the lines of the check before it; a check that ends without an update (no
// key, no new version, declined, failed) writes nothing. It is appended, never through a link.
//
// The work runs on the calling (user-interface) thread: network replies are awaited in a local
// event loop, so windows repaint and a cancel button can be pressed meanwhile. Nothing downloaded
// is run by the component.

#include "UpdateDescriptor.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace oxupdate {

// Status codes of OnStatus.
enum TUpdateStatus { StatusChecking = 0, StatusNoNewVersion = 1, StatusNewVersion = 2, StatusUpdated = 3, StatusFailed = 4 };
// Error codes of OnStatus (0: none).
enum TUpdateError {
  ErrorConnection = 1, // the descriptor could not be fetched
  ErrorNoKey = 2,      // no public key: nothing could be verified, no server was contacted
  ErrorDescriptor = 3, // malformed descriptor or a signature that does not hold
  ErrorFolder = 4,     // the staging folder or a target refused (a link, not a plain folder)
  ErrorDownload = 5,   // a file could not be downloaded
  ErrorMismatch = 6,   // a file does not match the signed size and digest
  ErrorApply = 7       // the files could not be moved in (the installation was restored)
};

// Makes an installation whose update was interrupted (the program killed, the machine stopped)
// whole again, from the journal the update left in its staging folder: an update killed while
// its files moved in is rolled back (the installation is wholly as before it), one killed after
// its last file moved in is complete; then the staging folder goes. The program calls it at
// every start, DoUpdate before anything else. True with message "" when nothing was left, or
// with what was done (for the log); false with the reason when the staging folder is a link or
// no plain folder, belongs to an update that still runs (a process holds its journal locked:
// the lock alone tells, whatever process has the id in the journal's name), or could not be
// rolled back (it then keeps the old files, and the next call tries again).
bool RecoverInterruptedUpdate(const QString &installDir, QString &message);

// The journal an update writes into its staging folder before its files move in (text, LF-ended
// lines): "OrvexiaUpdateJournal 1", then "move=<0|1>\t<path>" for each file in the order of the
// moves (1: the file replaces an old one, set aside in .backup/<path> first), then "ready" (the
// moves may begin), then "commit" once every file is in place. A last line without its end is
// one being written when the update died, and is left out.
struct UpdateJournalMove {
  std::string Path; // a path of the descriptor's rule
  bool Replaces = false;
};
struct UpdateJournal {
  std::vector<UpdateJournalMove> Moves;
  bool Ready = false, Committed = false;
};
// Reads a journal's text; false (j then empty) for a text that is not one.
bool ReadUpdateJournal(std::string_view text, UpdateJournal &j);

// The apply phase of an update alone: moves the files of d from the staging folder of
// installDir, which its caller filled and verified, into the installation, as DoUpdate does
// (with the journal, the modes and the roll-back on a failure), and removes the staging folder.
bool ApplyStagedUpdate(const UpdateDescriptor &d, const QString &installDir, QString &error);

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
  // The last-update entry: root HKEY_CURRENT_USER (the user's state, apart from the installation's
  // key that a start reads), this key.
  std::string LastUpdateKey = "\\Software\\Orvexia\\RX6\\update";
  int TimeoutMs = 30000;  // a reply silent for this long is a failure
  // The check (the descriptor's request) as a whole takes at most this long, however the server
  // trickles its reply; 0: no limit beyond TimeoutMs.
  int CheckLimitMs = 0;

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
  // Requests the running check or download to stop: the request under way ends at once (a
  // download asks OnProgressCancel first) and DoUpdate returns Cancelled.
  void Cancel();
  bool Busy() const { return busy_; }
  // True when the restart after the last update was allowed.
  bool RestartAllowed() const { return restart_; }

private:
  // Fetches url into `into` or the open file toFd (-1: none), refusing more than expected bytes.
  bool Fetch(const QString &url, QByteArray *into, int toFd, const QString &name, qint64 expected, QString &error,
             bool &noConnection);
  Result Fail(const QString &text, int code);
  // A line of the log: kept back until StartLog, then appended.
  void Log(const QString &text);
  void AppendLog(const std::string &line);
  void StartLog();
  QNetworkAccessManager *net_;
  bool busy_ = false, cancel_ = false, cancelled_ = false, restart_ = false, logging_ = false;
  // The limit of the request under way (CheckLimitMs for the descriptor), and its cancel.
  int fetchLimitMs_ = 0;
  std::function<void()> cancelFetch_;
  std::vector<std::string> pending_;
};

} // namespace oxupdate
