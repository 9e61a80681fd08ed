/*
 * Gives the program its desktop services on Linux through Qt: user folders, opening documents and
 * links, finding helper programs, writing desktop entries, marking open windows and loading
 * libraries. Desktop entries are built in layers: SetRunOnce picks the file, WriteDesktopEntry the
 * text, and DesktopExecLine the escaped command. An empty string passed up means refusal. Window
 * marks are lock files in a folder per user and installation. TWindowMark holds one while it
 * lives, and EnumMarkedWindows finds the live ones by trying to lock each file, so both must
 * derive folder and file name in the same way.
 */
#include "Shell.h"

#include "TempFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <unistd.h>

namespace sys {

std::string GetMyDocumentsDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty() || !QDir().mkpath(dir) || !QFileInfo(dir).isDir())
    throw vcl::Exception("Could not find MyDocuments folder location.");
  dir = QDir::cleanPath(dir);
  if (dir.size() > 1 && dir.endsWith('/')) dir.chop(1);
  return dir.toStdString();
}

// The result says whether the request was handed over, not whether a program showed the target.
// Text that starts with none of the listed schemes is taken as a local path, relative to the
// current directory.
bool OpenUrl(std::string_view target) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
  const QString text = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size())).trimmed();
  if (text.isEmpty()) return false;
  static const char *const kSchemes[] = {"http:", "https:", "ftp:", "file:", "mailto:"};
  QUrl url;
  for (const char *scheme : kSchemes)
    if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) url = QUrl(text, QUrl::StrictMode);
  if (url.isEmpty()) {
    QString path = text;
    // A backslash is a legal character in a Linux file name, so it is turned into a slash only
    // when no file exists under the name as given.
    if (!QFileInfo::exists(path) && path.contains('\\')) path.replace('\\', '/');
    url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  }
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

// True means only that the opener was launched; a later failure arrives through the callback,
// which needs a running event loop. When xdg-open is not installed, OpenUrl's result is returned
// and the callback is never used.
bool OpenFileReported(std::string_view path, std::function<void()> failed) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
  const QString file = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())).trimmed();
  if (file.isEmpty()) return false;
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return OpenUrl(path);
  // Not parented and deleted only when the opener ends, so that quitting the program never kills
  // an opener that still waits for its browser. Its output is not needed.
  auto *process = new QProcess;
  process->setProgram(opener);
  process->setArguments({QFileInfo(file).absoluteFilePath()});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
    process->deleteLater();
    if ((status != QProcess::NormalExit || code != 0) && failed) failed();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
    // A process that fails to start never emits finished, so that case is reported and cleaned up
    // here. A crash emits both signals, and handling it here too would call the callback twice.
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    if (failed) failed();
  });
  process->start();
  return true;
}

std::string ExecutableDir() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
  char buf[4096];
  // readlink adds no terminating zero, so the text is taken by the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return QDir::currentPath().toStdString();
  return QFileInfo(QString::fromLocal8Bit(buf, static_cast<qsizetype>(n))).absolutePath().toStdString();
}

// Looks beside the program first, then in libexec: from /opt/x/bin that is /opt/x/libexec/orvexia.
// On success, tried holds just the candidates that failed before the hit; on an empty result it
// holds them all, ready for an error message.
std::string FindHelperProgram(std::string_view name, std::string_view buildPath, std::vector<std::string> &tried) {
  tried.clear();
  const QString dir = QString::fromStdString(ExecutableDir());
  const QString file = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  QStringList candidates{dir + QLatin1Char('/') + file, QDir::cleanPath(dir + QStringLiteral("/../libexec/orvexia/") + file)};
#ifdef OX_BUILD_DIR
  // The build tree counts only for a program inside it: its own folder is then that tree.
  const QString build = QFileInfo(QStringLiteral(OX_BUILD_DIR)).canonicalFilePath();
  const QString running = QFileInfo(dir).canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist; without the isEmpty test the prefix
  // would be a lone slash and match any folder. The slash after build keeps /src/build2 from
  // counting as inside /src/build.
  if (!buildPath.empty() && !build.isEmpty() && (running == build || running.startsWith(build + QLatin1Char('/'))))
    candidates << QString::fromUtf8(buildPath.data(), static_cast<qsizetype>(buildPath.size()));
#else
  (void)buildPath;
#endif
  for (const QString &c : candidates) {
    if (QFileInfo(c).isFile()) return c.toStdString();
    tried.push_back(c.toStdString());
  }
  return std::string();
}

std::string CreateTempFile(std::string_view prefix) {
  QTemporaryFile file(QDir::tempPath() + "/" +
                      QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())) + "XXXXXX");
  // The file outlives this object, so that the name stays reserved; removing it is up to the
  // caller.
  file.setAutoRemove(false);
  if (!file.open()) throw vcl::EInOutError("Could not create a temporary file: " + file.errorString().toStdString());
  return file.fileName().toStdString();
}

// The common folders map to the user's own, and an unknown name gives an empty string. Unlike
// GetMyDocumentsDir, this neither creates the folder nor throws.
std::string ShellFolder(std::string_view name) {
  QString dir;
  if (name == "Programs" || name == "Common Programs")
    dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  else if (name == "Desktop" || name == "Common Desktop")
    dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  else if (name == "Startup") {
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!dir.isEmpty()) dir += QStringLiteral("/autostart");
  }
  if (dir.isEmpty()) return {};
  dir = QDir::cleanPath(dir);
  if (dir.size() > 1 && dir.endsWith('/')) dir.chop(1);
  return dir.toStdString();
}

namespace {

bool HasControlCharacter(std::string_view text) {
  // The bytes are read as unsigned, since with a signed char the bytes of UTF-8 letters would be
  // negative and count as control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// One argument of an Exec line: quoted when it holds a reserved character, with '"', '`', '$'
// and '\' escaped inside the quotes; '%' doubled (field codes). Then the string-value escape of
// desktop files doubles every '\' once more.
std::string ExecArgument(std::string_view arg) {
  static const std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument must be quoted, or it would vanish from the line.
  bool quote = arg.empty();
  for (char c : arg)
    if (kReserved.find(c) != std::string_view::npos) quote = true;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    // Example: a$b is quoted for its dollar sign and gets one backslash here, then the last loop
    // doubles that to two. A single backslash in the argument ends up as four.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  std::string escaped;
  for (char c : out) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The value of a desktop-entry key: a string value's escapes for '\' (control characters are
// refused before).
std::string EntryValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// Returns an empty line when the program is empty or any part holds a control character, as a line
// break would end the Exec value and begin another key. Empty arguments are allowed.
std::string DesktopExecLine(const std::string &program, const std::vector<std::string> &args) {
  if (program.empty() || HasControlCharacter(program)) return {};
  std::string line = ExecArgument(program);
  for (const std::string &arg : args) {
    if (HasControlCharacter(arg)) return {};
    line += ' ';
    line += ExecArgument(arg);
  }
  return line;
}

bool WriteDesktopEntry(const std::string &file, const std::string &name, const std::string &program,
                       const std::vector<std::string> &args, const std::vector<std::string> &extraLines) {
  const std::string exec = DesktopExecLine(program, args);
  if (exec.empty() || HasControlCharacter(name)) return false;
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(name) + "\nExec=" + exec + "\nTerminal=false\n";
  // Extra lines go in verbatim after the control character test, so the caller must supply
  // complete key=value text with its escapes already made.
  for (const std::string &line : extraLines) {
    if (HasControlCharacter(line)) return false;
    text += line + "\n";
  }
  const QString path = ToQ(file);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  std::string reason;
  return vcl::ReplaceFile(file, text, false, reason);
}

std::string RunOnceEntryPath(std::string_view name) {
  const std::string folder = ShellFolder("Startup");
  if (folder.empty()) return {};
  std::string file(name);
  // Keeps the name a single path component: "Setup a/b" gives orvexia-Setup-a-b.desktop. The same
  // name leads to the same file each time.
  for (char &c : file)
    if (c == ' ' || c == '/') c = '-';
  return folder + "/orvexia-" + file + ".desktop";
}

bool SetRunOnce(std::string_view name, const std::string &program, const std::vector<std::string> &args) {
  const std::string path = RunOnceEntryPath(name);
  if (path.empty()) return false;
  return WriteDesktopEntry(path, std::string(name), program, args, {"NoDisplay=true", "X-GNOME-Autostart-enabled=true"});
}

namespace {

// The installation's folder as one text however it was spelt: its canonical path when it exists.
QString InstallationKey(std::string_view installation) {
  const QString folder = ToQ(installation);
  if (folder.isEmpty()) return folder;
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// A mark's file name carries its class and title (hex of the UTF-8 bytes) and the process id.
QString MarkName(std::string_view className, std::string_view title) {
  return QString::fromLatin1(QByteArray(className.data(), static_cast<qsizetype>(className.size())).toHex()) + '_' +
         QString::fromLatin1(QByteArray(title.data(), static_cast<qsizetype>(title.size())).toHex()) + '_' +
         QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".lock");
}

} // namespace

std::string WindowMarkFolder(std::string_view installation) {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return {};
  // Hashing gives a short name of fixed length, free of slashes, for any installation path; 16 hex
  // digits are the first 8 bytes of the digest.
  const QByteArray digest = QCryptographicHash::hash(InstallationKey(installation).toUtf8(), QCryptographicHash::Sha256);
  return (runtime + QStringLiteral("/orvexia-windows/u") + QString::number(::geteuid()) + '-' +
          QString::fromLatin1(digest.toHex().left(16)))
      .toStdString();
}

struct TWindowMark::Impl {
  std::unique_ptr<QLockFile> lock;
  bool held = false;
};

// Failure does not throw: without a usable folder or lock the object exists with Held() false.
// held becomes true only after lock is set, which the destructor relies on.
TWindowMark::TWindowMark(std::string_view className, std::string_view title, std::string_view installation)
    : impl_(std::make_unique<Impl>()) {
  const QString folder = QString::fromStdString(WindowMarkFolder(installation));
  if (folder.isEmpty() || !QDir().mkpath(folder)) return;
  impl_->lock = std::make_unique<QLockFile>(folder + '/' + MarkName(className, title));
  // Held as long as the process lives, however long that is.
  impl_->lock->setStaleLockTime(0);
  impl_->held = impl_->lock->tryLock(0);
}

TWindowMark::~TWindowMark() {
  if (impl_->held) impl_->lock->unlock();
}

bool TWindowMark::Held() const { return impl_->held; }

std::vector<TMarkedWindow> EnumMarkedWindows(std::string_view installation) {
  std::vector<TMarkedWindow> windows;
  const QString folder = QString::fromStdString(WindowMarkFolder(installation));
  if (folder.isEmpty()) return windows;
  const QStringList names = QDir(folder).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
  for (const QString &name : names) {
    const QStringList parts = name.chopped(5).split('_');
    if (parts.size() != 3) continue;
    QLockFile probe(folder + '/' + name);
    // With QLockFile's default of 30 seconds, the mark of a window open for longer would pass for
    // stale and be taken away by this probe. At 0 only a mark whose process has ended is stale.
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
      probe.unlock(); // the process that held it has ended: the stale mark goes
      continue;
    }
    // Only a lock held by another owner proves a living window; a permission or other error proves
    // nothing, so the mark is skipped.
    if (probe.error() != QLockFile::LockFailedError) continue;
    windows.push_back({QByteArray::fromHex(parts[0].toLatin1()).toStdString(),
                       QByteArray::fromHex(parts[1].toLatin1()).toStdString()});
  }
  return windows;
}

struct TLibrary::Impl {
  QLibrary library;
  QString error;
};

TLibrary::TLibrary() : impl_(std::make_unique<Impl>()) {}

// QLibrary does not unload in its own destructor, so it is done here. Pointers from GetProcAddress
// must not be used after this, after Free or after another Load.
TLibrary::~TLibrary() { Free(); }

bool TLibrary::Load(const std::string &fileName) {
  Free();
  impl_->library.setFileName(QString::fromStdString(fileName));
  if (impl_->library.load()) {
    impl_->error.clear();
    return true;
  }
  // The text stays until the next Load, as Free and GetProcAddress leave it alone.
  impl_->error = impl_->library.errorString();
  return false;
}

void *TLibrary::GetProcAddress(const std::string &symbol) {
  // resolve() would try to load the library by itself, so without this test a lookup after Free
  // could bring it back.
  if (!impl_->library.isLoaded()) return nullptr;
  return reinterpret_cast<void *>(impl_->library.resolve(symbol.c_str()));
}

void TLibrary::Free() {
  if (impl_->library.isLoaded()) impl_->library.unload();
}

bool TLibrary::IsLoaded() const { return impl_->library.isLoaded(); }

std::string TLibrary::ErrorString() const { return impl_->error.toStdString(); }

} // namespace sys
