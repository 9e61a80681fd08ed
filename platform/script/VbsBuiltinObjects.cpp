#include "VbsBuiltinObjects.h"

#include "VbsRuntime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

namespace oxscript {

// ---------------------------------------------------------------------------------------------

TableDispatch::TableDispatch(std::initializer_list<const char *> names, QString typeName, bool hasDefault)
    : type_(std::move(typeName)), hasDefault_(hasDefault) {
  int id = 0;
  for (const char *n : names) {
    names_.push_back(QString::fromLatin1(n));
    ids_.insert(QString::fromLatin1(n).toLower(), id++);
  }
}

int TableDispatch::GetMemberId(const QString &name) {
  if (name.isEmpty()) return hasDefault_ ? 0 : -1;
  return ids_.value(name.toLower(), -1);
}

std::vector<MemberInfo> TableDispatch::Members() {
  std::vector<MemberInfo> out;
  for (size_t i = 0; i < names_.size(); ++i) out.push_back(MemberInfo{names_[i].toStdString(), static_cast<int>(i), -1});
  return out;
}

void TableDispatch::Arity(std::span<Variant> args, size_t min, size_t max) {
  if (args.size() < min || args.size() > max) ThrowError(450);
}

static QString Text(const Variant &v) {
  if (v.isNull()) ThrowError(94);
  return v.toString();
}

// A path of a script in the folder it works in: a relative path is taken from folder; an
// absolute or empty one, or any path when there is no folder, stays as it is.
static QString InFolder(const QString &folder, const QString &path) {
  if (folder.isEmpty() || path.isEmpty() || QDir::isAbsolutePath(path)) return path;
  return QDir(folder).filePath(path);
}

// ---------------------------------------------------------------------------------------------
// Err

namespace vbs {

ErrObject::ErrObject(Runtime &runtime)
    : TableDispatch({"Number", "Description", "Source", "Clear", "Raise", "HelpFile", "HelpContext"}, QStringLiteral("Object"), true),
      r_(runtime) {}

Variant ErrObject::Invoke(int id, InvokeKind kind, std::span<Variant> args) {
  Runtime::ErrState &e = r_.err();
  const bool put = kind == InvokeKind::PropertyPut;
  switch (id) {
  case 0:
    if (put) { Arity(args, 1, 1); e.number = args[0].toLong(); return {}; }
    Arity(args, 0, 0);
    return Variant::Long(e.number);
  case 1:
    if (put) { Arity(args, 1, 1); e.description = Text(args[0]); return {}; }
    return Variant(e.description);
  case 2:
    if (put) { Arity(args, 1, 1); e.source = Text(args[0]); return {}; }
    return Variant(e.source);
  case 3:
    e = Runtime::ErrState();
    return {};
  case 4: {
    Arity(args, 1, 5);
    const int number = args[0].toLong();
    const QString source = args.size() > 1 && !args[1].isEmpty() ? Text(args[1]) : QString();
    QString description = args.size() > 2 && !args[2].isEmpty() ? Text(args[2]) : ErrorDescription(number);
    throw ScriptError(number, description, source);
  }
  case 5: return put ? Variant() : Variant(QString());
  case 6: return put ? Variant() : Variant::Long(0);
  default: ThrowError(438);
  }
}

} // namespace vbs

// ---------------------------------------------------------------------------------------------
// Command lines

QStringList SplitCommandLine(const QString &command) {
  QStringList out;
  QString cur;
  bool inQuotes = false, any = false;
  for (int i = 0; i < command.size(); ++i) {
    const QChar c = command[i];
    if (c == QLatin1Char('"')) {
      if (inQuotes && i + 1 < command.size() && command[i + 1] == QLatin1Char('"')) {
        cur += c;
        ++i;
      } else {
        inQuotes = !inQuotes;
      }
      any = true;
    } else if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
      if (any) out << cur;
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out << cur;
  return out;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Text streams: a file read whole at opening, or written as it goes (UTF-8).

class TextStream final : public TableDispatch {
public:
  enum class Mode { Read, Write, Append };
  TextStream(Mode mode, QString text = QString(), std::unique_ptr<QFile> file = nullptr)
      : TableDispatch({"ReadLine", "ReadAll", "Read", "Write", "WriteLine", "WriteBlankLines", "SkipLine", "AtEndOfStream",
                       "AtEndOfLine", "Line", "Column", "Close"},
                      QStringLiteral("TextStream")),
        mode_(mode), text_(std::move(text)), file_(std::move(file)) {}

  // A stream over the output of a running program (WScript.Shell Exec).
  explicit TextStream(std::function<QString(bool all)> source)
      : TextStream(Mode::Read) { source_ = std::move(source); }

  Variant Invoke(int id, InvokeKind, std::span<Variant> args) override {
    switch (id) {
    case 0: { // ReadLine
      NeedRead();
      Fill(false);
      if (pos_ >= text_.size()) ThrowError(62);
      int end = static_cast<int>(text_.indexOf(QLatin1Char('\n'), pos_));
      QString line = end < 0 ? text_.mid(pos_) : text_.mid(pos_, end - pos_);
      pos_ = end < 0 ? static_cast<int>(text_.size()) : end + 1;
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      ++line_;
      return Variant(line);
    }
    case 1: { // ReadAll
      NeedRead();
      Fill(true);
      if (pos_ >= text_.size()) ThrowError(62);
      QString rest = text_.mid(pos_);
      pos_ = static_cast<int>(text_.size());
      return Variant(rest);
    }
    case 2: { // Read(n)
      Arity(args, 1, 1);
      NeedRead();
      Fill(false);
      const int n = args[0].toLong();
      if (n < 0) ThrowError(5);
      if (pos_ >= text_.size()) ThrowError(62);
      QString part = text_.mid(pos_, n);
      pos_ += static_cast<int>(part.size());
      return Variant(part);
    }
    case 3: Arity(args, 1, 1); Write(Text(args[0])); return {};
    case 4: Arity(args, 0, 1); Write((args.empty() ? QString() : Text(args[0])) + QStringLiteral("\r\n")); return {};
    case 5: {
      Arity(args, 1, 1);
      const int n = args[0].toLong();
      if (n < 0) ThrowError(5);
      CheckStringLength(2 * static_cast<qsizetype>(n));
      Write(QStringLiteral("\r\n").repeated(n));
      return {};
    }
    case 6: Invoke(0, InvokeKind::Method, {}); return {};
    case 7: NeedRead(); Fill(false); return Variant(pos_ >= text_.size());
    case 8: NeedRead(); Fill(false); return Variant(pos_ >= text_.size() || text_[pos_] == QLatin1Char('\r') || text_[pos_] == QLatin1Char('\n'));
    case 9: return Variant::Long(line_);
    case 10: return Variant::Long(1);
    case 11: if (file_) file_->close(); closed_ = true; return {};
    default: ThrowError(438);
    }
  }

private:
  void NeedRead() const {
    if (mode_ != Mode::Read || closed_) ThrowError(54);
  }
  void Fill(bool all) {
    if (!source_) return;
    const QString more = source_(all || pos_ >= text_.size());
    CheckStringLength(text_.size() + more.size());
    text_ += more;
  }
  void Write(const QString &s) {
    if (mode_ == Mode::Read || closed_ || !file_) ThrowError(54);
    const QByteArray bytes = s.toUtf8();
    if (file_->write(bytes) != bytes.size()) ThrowError(70);
    file_->flush();
  }

  Mode mode_;
  QString text_;
  int pos_ = 0;
  int line_ = 1;
  bool closed_ = false;
  std::unique_ptr<QFile> file_;
  std::function<QString(bool)> source_;
};

QString ReadTextFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) ThrowError(QFileInfo::exists(path) ? 70 : 53);
  // The text takes up to twice the file's size again: refuse files beyond a script's strings.
  CheckStringLength(f.size());
  ReserveScriptMemory(static_cast<size_t>(f.size()) * 3);
  QByteArray bytes = f.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  return QString::fromUtf8(bytes);
}

// ---------------------------------------------------------------------------------------------
// Files and folders

class Collection final : public TableDispatch {
public:
  explicit Collection(std::vector<Variant> items) : TableDispatch({"Count", "Item"}, QStringLiteral("Collection")), items_(std::move(items)) {}
  Variant Invoke(int id, InvokeKind, std::span<Variant> args) override {
    if (id == 0) return Variant::Long(static_cast<int>(items_.size()));
    Arity(args, 1, 1);
    const int i = args[0].toLong();
    if (i < 0 || static_cast<size_t>(i) >= items_.size()) ThrowError(9);
    return items_[static_cast<size_t>(i)];
  }
  std::vector<Variant> Enumerate() override { return items_; }

private:
  std::vector<Variant> items_;
};

Variant MakeFileItem(const QString &path);
Variant MakeFolderItem(const QString &path);

class FileItem final : public TableDispatch {
public:
  explicit FileItem(QString path)
      : TableDispatch({"Path", "Name", "Size", "DateLastModified", "ParentFolder"}, QStringLiteral("File"), true), path_(std::move(path)) {}
  Variant Invoke(int id, InvokeKind, std::span<Variant>) override {
    QFileInfo fi(path_);
    switch (id) {
    case 0: return Variant(fi.absoluteFilePath());
    case 1: return Variant(fi.fileName());
    case 2: return Variant(static_cast<double>(fi.size()));
    case 3: {
      const QDateTime t = fi.lastModified();
      return Variant::Date(SerialDate(t.date().year(), t.date().month(), t.date().day()) + t.time().msecsSinceStartOfDay() / 1000 / 86400.0);
    }
    case 4: return MakeFolderItem(fi.absolutePath());
    default: ThrowError(438);
    }
  }

private:
  QString path_;
};

class FolderItem final : public TableDispatch {
public:
  explicit FolderItem(QString path)
      : TableDispatch({"Path", "Name", "Files", "SubFolders", "ParentFolder"}, QStringLiteral("Folder"), true), path_(std::move(path)) {}
  Variant Invoke(int id, InvokeKind, std::span<Variant>) override {
    QDir dir(path_);
    switch (id) {
    case 0: return Variant(dir.absolutePath());
    case 1: return Variant(dir.dirName());
    case 2:
    case 3: {
      std::vector<Variant> items;
      const auto entries = dir.entryInfoList(id == 2 ? QDir::Files : (QDir::Dirs | QDir::NoDotAndDotDot), QDir::Name);
      for (const QFileInfo &fi : entries) items.push_back(id == 2 ? MakeFileItem(fi.absoluteFilePath()) : MakeFolderItem(fi.absoluteFilePath()));
      return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<Collection>(std::move(items))));
    }
    case 4: return MakeFolderItem(QFileInfo(dir.absolutePath()).absolutePath());
    default: ThrowError(438);
    }
  }

private:
  QString path_;
};

Variant MakeFileItem(const QString &path) { return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<FileItem>(path))); }
Variant MakeFolderItem(const QString &path) { return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<FolderItem>(path))); }

class FileSystemObject final : public TableDispatch {
public:
  explicit FileSystemObject(QString folder)
      : TableDispatch({"FileExists", "FolderExists", "CreateFolder", "DeleteFile", "DeleteFolder", "CopyFile", "MoveFile",
                       "GetFileName", "GetBaseName", "GetExtensionName", "GetParentFolderName", "BuildPath",
                       "GetAbsolutePathName", "GetTempName", "OpenTextFile", "CreateTextFile", "GetFolder", "GetFile"},
                      QStringLiteral("FileSystemObject")),
        folder_(std::move(folder)) {}

  Variant Invoke(int id, InvokeKind, std::span<Variant> args) override {
    // The members that reach files take the paths in the object's folder; the others (names,
    // extensions, BuildPath) only take texts apart and keep them as they are.
    const bool reachesFiles = id <= 6 || id == 12 || id >= 14;
    auto arg = [&](size_t i) { return reachesFiles ? InFolder(folder_, Text(args[i])) : Text(args[i]); };
    switch (id) {
    case 0: Arity(args, 1, 1); return Variant(QFileInfo(arg(0)).isFile());
    case 1: Arity(args, 1, 1); return Variant(QFileInfo(arg(0)).isDir());
    case 2: {
      Arity(args, 1, 1);
      const QString p = arg(0);
      if (QFileInfo::exists(p)) ThrowError(58);
      if (!QDir().mkdir(p)) ThrowError(76);
      return MakeFolderItem(p);
    }
    case 3: {
      Arity(args, 1, 2);
      const QString p = arg(0);
      if (!QFileInfo(p).isFile()) ThrowError(53);
      if (!QFile::remove(p)) ThrowError(70);
      return {};
    }
    case 4: {
      Arity(args, 1, 2);
      const QString p = arg(0);
      if (!QFileInfo(p).isDir()) ThrowError(76);
      if (!QDir(p).removeRecursively()) ThrowError(70);
      return {};
    }
    case 5:
    case 6: {
      Arity(args, 2, 3);
      QString src = arg(0), dst = arg(1);
      if (!QFileInfo(src).isFile()) ThrowError(53);
      if (QFileInfo(dst).isDir()) dst = QDir(dst).filePath(QFileInfo(src).fileName());
      const bool overwrite = id == 5 ? (args.size() < 3 || args[2].toBool()) : false;
      if (QFileInfo::exists(dst)) {
        if (!overwrite) ThrowError(58);
        QFile::remove(dst);
      }
      const bool ok = id == 5 ? QFile::copy(src, dst) : QFile::rename(src, dst);
      if (!ok) ThrowError(70);
      return {};
    }
    case 7: Arity(args, 1, 1); return Variant(QFileInfo(arg(0)).fileName());
    case 8: Arity(args, 1, 1); return Variant(QFileInfo(arg(0)).completeBaseName());
    case 9: Arity(args, 1, 1); return Variant(QFileInfo(arg(0)).suffix());
    case 10: {
      Arity(args, 1, 1);
      const QString p = arg(0);
      const int slash = static_cast<int>(std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\'))));
      return Variant(slash <= 0 ? (slash == 0 ? p.left(1) : QString()) : p.left(slash));
    }
    case 11: {
      Arity(args, 2, 2);
      QString a = arg(0), b = arg(1);
      if (a.isEmpty()) return Variant(b);
      if (!a.endsWith(QLatin1Char('/')) && !a.endsWith(QLatin1Char('\\'))) a += QLatin1Char('/');
      return Variant(a + b);
    }
    case 12: Arity(args, 1, 1); return Variant(QDir::cleanPath(QFileInfo(arg(0)).absoluteFilePath()));
    case 13:
      return Variant(QStringLiteral("rad%1.tmp").arg(QRandomGenerator::global()->bounded(0x100000), 5, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("RAD"), QLatin1String("rad")));
    case 14: { // OpenTextFile(path, iomode = 1, create = False, format)
      Arity(args, 1, 4);
      const QString p = arg(0);
      const int mode = args.size() > 1 && !args[1].isEmpty() ? args[1].toLong() : 1;
      const bool create = args.size() > 2 && args[2].toBool();
      if (mode == 1) return Stream(TextStream::Mode::Read, p, false);
      if (mode != 2 && mode != 8) ThrowError(5);
      if (!create && !QFileInfo(p).isFile()) ThrowError(53);
      return Stream(mode == 2 ? TextStream::Mode::Write : TextStream::Mode::Append, p, false);
    }
    case 15: { // CreateTextFile(path, overwrite = True)
      Arity(args, 1, 3);
      const QString p = arg(0);
      const bool overwrite = args.size() < 2 || args[1].isEmpty() || args[1].toBool();
      if (!overwrite && QFileInfo::exists(p)) ThrowError(58);
      return Stream(TextStream::Mode::Write, p, true);
    }
    case 16: Arity(args, 1, 1); if (!QFileInfo(arg(0)).isDir()) ThrowError(76); return MakeFolderItem(arg(0));
    case 17: Arity(args, 1, 1); if (!QFileInfo(arg(0)).isFile()) ThrowError(53); return MakeFileItem(arg(0));
    default: ThrowError(438);
    }
  }

private:
  QString folder_;
  static Variant Stream(TextStream::Mode mode, const QString &path, bool) {
    if (mode == TextStream::Mode::Read)
      return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<TextStream>(mode, ReadTextFile(path))));
    auto file = std::make_unique<QFile>(path);
    const auto flags = mode == TextStream::Mode::Append ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate);
    if (!file->open(flags)) ThrowError(QFileInfo(QFileInfo(path).absolutePath()).isDir() ? 70 : 76);
    return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<TextStream>(mode, QString(), std::move(file))));
  }
};

// ---------------------------------------------------------------------------------------------
// WScript.Shell

class ScriptExec final : public TableDispatch {
public:
  ScriptExec(const QStringList &command, std::function<void()> poll, const QString &folder)
      : TableDispatch({"Status", "ExitCode", "ProcessID", "StdOut", "StdErr", "Terminate"}, QStringLiteral("WshExec")),
        proc_(std::make_shared<QProcess>()), poll_(std::move(poll)) {
    proc_->setProgram(command.front());
    proc_->setArguments(command.mid(1));
    if (!folder.isEmpty()) proc_->setWorkingDirectory(folder);
    proc_->start(QIODevice::ReadOnly);
    if (!proc_->waitForStarted()) throw ScriptError(53, ErrorDescription(53) + QStringLiteral(": '") + command.front() + QLatin1Char('\''));
  }
  Variant Invoke(int id, InvokeKind, std::span<Variant>) override {
    switch (id) {
    case 0: proc_->waitForFinished(0); return Variant::Long(proc_->state() == QProcess::NotRunning ? 1 : 0);
    case 1: proc_->waitForFinished(0); return Variant::Long(proc_->state() == QProcess::NotRunning ? proc_->exitCode() : 0);
    case 2: return Variant(static_cast<double>(proc_->processId()));
    case 3:
    case 4: {
      auto proc = proc_;
      auto poll = poll_;
      const auto channel = id == 3 ? QProcess::StandardOutput : QProcess::StandardError;
      return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<TextStream>([proc, poll, channel](bool all) {
        proc->setReadChannel(channel);
        if (all) {
          while (proc->state() != QProcess::NotRunning) {
            proc->waitForFinished(100);
            if (poll) poll();
          }
        } else if (proc->state() != QProcess::NotRunning && !proc->canReadLine()) {
          proc->waitForReadyRead(100);
        }
        return QString::fromUtf8(proc->readAll());
      })));
    }
    case 5: proc_->kill(); return {};
    default: ThrowError(438);
    }
  }

private:
  std::shared_ptr<QProcess> proc_;
  std::function<void()> poll_;
};

class Shell final : public TableDispatch {
public:
  Shell(std::function<void()> poll, QString folder)
      : TableDispatch({"Run", "Exec"}, QStringLiteral("IWshShell3")), poll_(std::move(poll)), folder_(std::move(folder)) {}
  Variant Invoke(int id, InvokeKind, std::span<Variant> args) override {
    if (id == 0) {
      Arity(args, 1, 3);
      const QStringList cmd = Command(Text(args[0]));
      const bool wait = args.size() > 2 && args[2].toBool();
      if (!wait) {
        if (!QProcess::startDetached(cmd.front(), cmd.mid(1), folder_)) NotFound(cmd.front());
        return Variant::Long(0);
      }
      QProcess proc;
      proc.setProcessChannelMode(QProcess::ForwardedChannels);
      if (!folder_.isEmpty()) proc.setWorkingDirectory(folder_);
      proc.start(cmd.front(), cmd.mid(1));
      if (!proc.waitForStarted()) NotFound(cmd.front());
      while (!proc.waitForFinished(100)) {
        if (proc.state() == QProcess::NotRunning) break;
        if (poll_) poll_(); // may raise to stop the script; the program is killed with proc
      }
      return Variant::Long(proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1);
    }
    if (id == 1) {
      Arity(args, 1, 1);
      return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<ScriptExec>(Command(Text(args[0])), poll_, folder_)));
    }
    ThrowError(438);
  }

private:
  // The program and its arguments; a program named by a relative path is taken from the folder
  // (a bare name is looked for along PATH).
  QStringList Command(const QString &text) const {
    QStringList cmd = SplitCommandLine(text);
    if (cmd.isEmpty()) ThrowError(5);
    if (cmd.front().contains(QLatin1Char('/'))) cmd.front() = InFolder(folder_, cmd.front());
    return cmd;
  }
  [[noreturn]] static void NotFound(const QString &program) {
    throw ScriptError(53, ErrorDescription(53) + QStringLiteral(": '") + program + QLatin1Char('\''));
  }
  std::function<void()> poll_;
  QString folder_;
};

} // namespace

Variant CreateBuiltinObject(const QString &progId, std::function<void()> poll, const QString &folder) {
  const QString id = progId.trimmed().toLower();
  if (id == QLatin1String("wscript.shell"))
    return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<Shell>(std::move(poll), folder)));
  if (id == QLatin1String("scripting.filesystemobject"))
    return Variant(std::shared_ptr<IDispatchTarget>(std::make_shared<FileSystemObject>(folder)));
  throw ScriptError(429, ErrorDescription(429) + QStringLiteral(": '") + progId + QLatin1Char('\''));
}

} // namespace oxscript
