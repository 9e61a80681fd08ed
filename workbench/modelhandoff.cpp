#include "modelhandoff.h"

#include "Cp1251.h"
#include "GridStreams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ox {

TModelHandoffQueue &TModelHandoffQueue::Instance() {
  static TModelHandoffQueue queue;
  return queue;
}

void TModelHandoffQueue::Post(std::vector<std::string> lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(lines));
}

std::vector<std::vector<std::string>> TModelHandoffQueue::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<std::string>> out(std::make_move_iterator(pending_.begin()),
                                            std::make_move_iterator(pending_.end()));
  pending_.clear();
  return out;
}

bool TModelHandoffQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.empty();
}

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool NameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '.' || u >= 0x80;
}

} // namespace

std::string ReplaceVariableX(const std::string &formula, const std::string &address) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    if (c == '"') quoted = !quoted;
    const bool isX = !quoted && (c == 'x' || c == 'X') && (i == 0 || !NameChar(formula[i - 1])) &&
                     (i + 1 == formula.size() || !NameChar(formula[i + 1]));
    if (isX)
      out += address;
    else
      out += c;
  }
  return out;
}

namespace {

// The first column >= 1 whose data cells are all empty or a single blank; ColCount when none.
int FirstFreeColumn(const oxgrid::GridData &g) {
  for (int c = 1; c < g.ColCount(); ++c) {
    bool empty = true;
    for (int r = TDataTable::kFixedRows; r < g.RowCount() && empty; ++r) empty = g.Cell(c, r).empty() || g.Cell(c, r) == " ";
    if (empty) return c;
  }
  return g.ColCount();
}

} // namespace

int SaveToTable(TDataTable &table, const std::vector<std::string> &lines) {
  oxgrid::GridData &g = table.Odata;
  std::string stem;
  if (lines.size() > 1) {
    // The text after the first "=", or the whole line without one; a ";" would end the name
    // field of the descriptor, so it goes with the blanks.
    const size_t eq = lines[0].find('=');
    for (char c : lines[0].substr(eq == std::string::npos ? 0 : eq + 1))
      if (c != ' ' && c != ';') stem += c;
    stem = Lower(stem);
  }
  const int target = FirstFreeColumn(g);
  if (target == g.ColCount()) g.SetColCount(target + 1);
  int n = 1;
  for (;; ++n) {
    const std::string name = stem + std::to_string(n);
    bool used = false;
    for (int c = 1; c < g.ColCount() && !used; ++c) used = Lower(g.Cell(c, TDataTable::kNameRow)) == name;
    if (!used) break;
  }
  const std::string name = stem + std::to_string(n);
  table.GrowDescriptors();
  table.ColumnDescriptors[target] = name + ";m;";
  g.SetCell(target, TDataTable::kNameRow, name);
  if (static_cast<int>(lines.size()) + 1 > g.RowCount()) g.SetRowCount(static_cast<int>(lines.size()) + 1);
  const std::string letter = g.Cell(target, 0);
  for (size_t a = 1; a < lines.size(); ++a) {
    std::string line = lines[a];
    if (Lower(lines[a - 1]).rfind("result", 0) == 0)
      line = "=" + ReplaceVariableX(line, letter + std::to_string(static_cast<int>(a) - 2));
    g.SetCell(target, static_cast<int>(a) + 1, TrimText(line));
  }
  return target;
}

int ImportPendingModels(TDataTable &table, TModelHandoffQueue &queue) {
  int n = 0;
  for (const auto &lines : queue.TakeAll()) {
    SaveToTable(table, lines);
    ++n;
  }
  return n;
}

// ---- Hand-off files ---------------------------------------------------------------------------

bool ParseModelHandoffText(std::string_view bytes, std::vector<std::string> &lines, std::string &reason) {
  lines.clear();
  if (bytes.size() > kHandoffFileMaxBytes) {
    reason = "файлът е по-голям от 1 MiB";
    return false;
  }
  for (unsigned char c : bytes)
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
      reason = "файлът не е текстов (съдържа управляващи знаци)";
      return false;
    }
  const std::string text = vcl::TextFileToUtf8(bytes);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (lines.size() == kHandoffFileMaxLines) {
      reason = "файлът има повече от " + std::to_string(kHandoffFileMaxLines) + " реда";
      lines.clear();
      return false;
    }
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    // CR LF ends one line.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return true;
}

namespace {

// A file as it was when read: a change of its content, size, rights or names (the status change
// time) makes it another file.
using TFileIdentity = std::tuple<dev_t, ino_t, off_t, long long, long long>;

TFileIdentity IdentityOf(const struct stat &st) {
  return {st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_ctim.tv_sec), static_cast<long long>(st.st_ctim.tv_nsec)};
}

// The files of this run that were named in a message (refused, or imported but not deleted):
// while unchanged they are neither read nor named again.
std::set<TFileIdentity> &PassedFiles() {
  static std::set<TFileIdentity> passed;
  return passed;
}

struct THandoffFile {
  std::string Name;
  std::vector<std::string> Lines;
  struct stat Stat {};
};

// A folder open for the import: its entries are found, read and deleted through one descriptor,
// so that each step acts on the same folder.
class THandoffFolder {
public:
  explicit THandoffFolder(const std::string &folder) : dir_(::opendir(folder.empty() ? "." : folder.c_str())) {}
  ~THandoffFolder() {
    if (dir_) ::closedir(dir_);
  }
  THandoffFolder(const THandoffFolder &) = delete;
  THandoffFolder &operator=(const THandoffFolder &) = delete;

  // The hand-off files in the order the folder lists them; problems receives "name: reason" of
  // each one left in place.
  std::vector<THandoffFile> Read(std::vector<std::string> &problems) {
    std::vector<THandoffFile> files;
    if (!dir_) return files;
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir_)) {
      const std::string_view name(e->d_name);
      if (name.size() >= kHandoffFileSuffix.size() && name.substr(name.size() - kHandoffFileSuffix.size()) == kHandoffFileSuffix)
        names.emplace_back(name);
    }
    for (const std::string &name : names) {
      THandoffFile f;
      f.Name = name;
      std::string reason;
      bool known = false;
      if (ReadOne(f, reason, known)) {
        files.push_back(std::move(f));
      } else if (!known && !reason.empty()) {
        problems.push_back(name + ": " + reason);
      }
    }
    return files;
  }

  // Deletes a file read before, when its name still leads to the same file.
  bool Remove(const THandoffFile &f, std::string &reason) {
    struct stat st {};
    if (::fstatat(::dirfd(dir_), f.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      reason = oxgrid::SystemErrorReason(err);
      return err == ENOENT;
    }
    if (st.st_dev != f.Stat.st_dev || st.st_ino != f.Stat.st_ino) {
      reason = "файлът е подменен по време на внасянето";
      return false;
    }
    if (::unlinkat(::dirfd(dir_), f.Name.c_str(), 0) != 0 && errno != ENOENT) {
      reason = oxgrid::SystemErrorReason(errno);
      return false;
    }
    return true;
  }

private:
  // Reads one entry. known: the file was named in a message before and has not changed since.
  bool ReadOne(THandoffFile &f, std::string &reason, bool &known) {
    const int dfd = ::dirfd(dir_);
    struct stat &st = f.Stat;
    if (::fstatat(dfd, f.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone meanwhile: nothing to import, nothing to report.
      if (errno != ENOENT) reason = oxgrid::SystemErrorReason(errno);
      return false;
    }
    const TFileIdentity id = IdentityOf(st);
    known = PassedFiles().count(id) > 0;
    if (known) return false;
    const bool ok = Check(st, reason) && Load(f, reason);
    if (!ok) PassedFiles().insert(id);
    return ok;
  }

  static bool Check(const struct stat &st, std::string &reason) {
    if (S_ISLNK(st.st_mode)) {
      reason = "това е връзка към друг файл";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      reason = "не е обикновен файл";
      return false;
    }
    if (st.st_nlink != 1) {
      reason = "файлът има и друго име (твърда връзка)";
      return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kHandoffFileMaxBytes) {
      reason = "файлът е по-голям от 1 MiB";
      return false;
    }
    return true;
  }

  bool Load(THandoffFile &f, std::string &reason) {
    // O_NOFOLLOW and O_NONBLOCK: an entry swapped for a link or a FIFO after the check is
    // refused, never followed or waited on.
    const int fd = ::openat(::dirfd(dir_), f.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      reason = errno == ELOOP ? "това е връзка към друг файл" : oxgrid::SystemErrorReason(errno);
      return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) reason = oxgrid::SystemErrorReason(errno);
    if (ok && (st.st_dev != f.Stat.st_dev || st.st_ino != f.Stat.st_ino)) {
      reason = "файлът е подменен по време на внасянето";
      ok = false;
    }
    ok = ok && Check(st, reason);
    std::string bytes;
    while (ok) {
      char buf[1 << 16];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > kHandoffFileMaxBytes) {
          reason = "файлът е по-голям от 1 MiB";
          ok = false;
        }
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        reason = oxgrid::SystemErrorReason(errno);
        ok = false;
      }
    }
    ::close(fd);
    if (ok) f.Stat = st;
    return ok && ParseModelHandoffText(bytes, f.Lines, reason);
  }

  DIR *dir_ = nullptr;
};

} // namespace

THandoffImport ImportModels(TDataTable &table, TUndoStore &undo, const std::string &folder, TModelHandoffQueue &queue) {
  THandoffImport result;
  std::vector<std::vector<std::string>> models = queue.TakeAll();
  THandoffFolder dir(folder);
  std::vector<std::string> problems;
  std::vector<THandoffFile> files = dir.Read(problems);
  for (THandoffFile &f : files) models.push_back(std::move(f.Lines));

  if (!models.empty()) {
    // One step for the whole import: every column from the first free one to the last one the
    // import may append, down to the longest model (rows 0 and 1 with the descriptors).
    size_t longest = 0;
    for (const auto &m : models) longest = std::max(longest, m.size());
    const oxgrid::GridData &g = table.Odata;
    const int first = FirstFreeColumn(g);
    undo.StoreUndoInfo(table, kHandoffUndoAction, 0, static_cast<int>(longest), first,
                       g.ColCount() - 1 + static_cast<int>(models.size()));
    for (const auto &m : models) SaveToTable(table, m);
    result.Columns = static_cast<int>(models.size());
  }

  std::vector<std::string> kept;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string reason;
    if (dir.Remove(files[i], reason)) {
      result.Deleted.push_back(files[i].Name);
    } else {
      kept.push_back(files[i].Name + ": " + reason);
      PassedFiles().insert(IdentityOf(files[i].Stat));
    }
  }
  const std::string where = folder.empty() ? std::string(".") : folder;
  if (!problems.empty()) {
    result.Message = "Следните файлове с модели не са внесени в таблицата и остават в папката " + where + ":";
    for (const std::string &p : problems) result.Message += "\n" + p;
  }
  if (!kept.empty()) {
    if (!result.Message.empty()) result.Message += "\n\n";
    result.Message += "Моделите от следните файлове са внесени, но файловете не могат да бъдат изтрити"
                      " и няма да бъдат внесени отново:";
    for (const std::string &k : kept) result.Message += "\n" + k;
  }
  return result;
}

} // namespace ox
