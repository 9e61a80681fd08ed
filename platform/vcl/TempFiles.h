#pragma once
// Temporary files of saves, and the leftovers of saves that were interrupted.
//
// A save writes a temporary file beside its target and renames it over the target. The writer
// names the temporary with its process id and holds an exclusive lock (flock) on it from before
// its name appears until after the rename, so a temporary that outlives its save (the process
// was killed half-way) can be told from one being written by the lock alone: the system drops a
// lock with the process that held it, so a file that nobody holds locked is stale, whatever
// process now has the id in its name (ids are given out again after a reboot, and a program in
// a container or sandbox has the same small id at every start). The id is only a hint where the
// file system keeps no locks: there a file is stale when no process of its id runs on this
// machine. Only files of our own naming that belong to this user are ever removed; a file held
// by a running process (also one of another machine sharing the folder) is never touched.
//
// The same rule serves every piece of work that lives in a file of its own until it is done (a
// hand-off file claimed for an import, the journal of an update being applied): its name holds
// the owner's process id and a random part (UniqueTag), the owner holds a lock on it while it
// works, and whoever finds it unlocked (OpenLeftover) recovers the work - finishes or undoes
// it - or reports it, and only then removes it.
//
// Kill points: the steps of such work call KillPoint; a test arms them (ArmKillPoint) in a child
// process to have it killed (SIGKILL) at the n-th step, and then checks what the next start makes
// of what was left.

#include "FileIdentity.h"

#include <functional>
#include <string>
#include <string_view>

namespace vcl {

// Creates path as a new file (it must not exist; never through a link) open for reading and
// writing, private to this user (mode 0600: no other user can open it, let alone lock it, before
// it is locked), and takes an exclusive lock on it that lasts until the descriptor is closed. A
// file that a cleaner took for a leftover and removed in the instant between its creation and
// its lock is made again; a lock that stays taken for 10 s gives up (EWOULDBLOCK). Returns the
// descriptor, or -1 with errno set.
int CreateLockedTemporary(const std::string &path);

// Whether a process of this id runs on this machine. Unknown ids (0, negative, beyond the
// system's range) and processes of other users count as running. Only a hint (see above).
bool ProcessRunning(long long pid);

// The owner of a temporary by its name: the process id written into it, or 0 when the name is
// not of the naming looked for.
using TTemporaryOwner = std::function<long long(std::string_view name)>;

// Removes from folder every stale temporary: a regular file of this user whose name owner()
// maps to a process id and that no process holds a lock on (OpenLeftover). Returns the number of
// files removed.
int RemoveStaleTemporaries(const std::string &folder, const TTemporaryOwner &owner);
// The same in the open folder dfd.
int RemoveStaleTemporariesAt(int dfd, const TTemporaryOwner &owner);

// The process id in name when it reads prefix, a decimal process id, "-" and a tail that
// tailOk accepts; 0 otherwise.
long long TemporaryOwner(std::string_view name, std::string_view prefix, const std::function<bool(std::string_view)> &tailOk);

// "<process id>-<16 hexadecimal digits>": this process's id and a fresh random part, for names
// that no other process, and no earlier run of this process id, uses.
std::string UniqueTag();

// The process id in name when it reads prefix, a process id, "-", 16 hexadecimal digits and a
// tail that tailOk accepts (a name made with UniqueTag); 0 otherwise.
long long TaggedOwner(std::string_view name, std::string_view prefix, const std::function<bool(std::string_view)> &tailOk);

// Opens the entry name of the open folder dfd when it is a leftover of a process that died: a
// regular file of this user that no process holds a lock on. pid, the owner named in the entry's
// name, counts only where the file system keeps no locks: the file is then a leftover when no
// process of that id runs on this machine - or, when pid is this process's own id (given again
// in a fresh PID namespace or after a reboot), when this process does not have the file open
// itself. Returns the descriptor (read-write
// when the file allows it, else read-only), holding an exclusive lock until it is closed (where
// locks are kept), or -1.
int OpenLeftover(int dfd, const std::string &name, long long pid);

// Creates name as a new file (mode 0600) in the open folder dfd, locked like
// CreateLockedTemporary; never through a link. Returns the descriptor or -1 with errno.
int CreateLockedTemporaryAt(int dfd, const std::string &name);

// Makes the entries of the open folder dfd durable (fsync of the folder): after a rename into
// it, so that a power cut leaves the new name, not the old one. False with errno when the
// system reports a failure; a file system that cannot sync folders counts as done.
bool SyncFolder(int dfd);
// The same for the folder of path (FolderOf).
bool SyncFolderOf(const std::string &path);

// The folder part of path: "." when the name has none, "/" for a name right below the root.
std::string FolderOf(const std::string &path);

// Writes all of bytes to fd, going on after interruptions and short writes. 0 when everything
// was written, else the errno of the failure (EIO for a write that wrote nothing).
int WriteAll(int fd, std::string_view bytes);

// How a save names its temporary beside the target: Short - ".ox<process id>-<six characters>.tmp"
// (documents: a target name of up to the system's limit can still be saved; the leftovers of
// interrupted saves in the folder go at every save); Suffixed - "<name>.tmp<process id>-<n>"
// (ini file, registry store; the leftovers of interrupted saves of that name go at the first
// save of it in a run).
enum class TTemporaryNaming { Short, Suffixed };

struct TSaveOptions {
  TTemporaryNaming Naming = TTemporaryNaming::Short;
  bool KeepBackup = false;    // the previous file stays as its name + ".bak" (never through a link)
  bool RefuseReadOnly = true; // a target this process may not write is refused and left alone
  TFileIdentity *Written = nullptr; // when given: the file written, as it is once under its name
};

// Replaces the file path by one holding bytes, never half-written. The place is reached by
// ResolveForWrite (SafePath.h): never through another user's link in a folder every user may
// write to; a link at the end stays a link and the file it leads to is replaced (a link that
// leads nowhere is itself replaced). The bytes go to a fresh temporary in the target's folder
// (CreateLockedTemporaryAt: private and locked), which then takes the mode, and where allowed
// the owner, of the file it replaces as that file was checked (a new file: 0666 less the umask),
// is synced, renamed over the target (renameat in the same open folder) and the folder synced.
// A target that is a folder or not a regular file (a FIFO, a device) is refused. 0 on success,
// else the errno of the failure and its reason in the program's words (a link refused is named);
// the temporary is then removed and the target is as it was.
int SaveWhole(const std::string &path, std::string_view bytes, const TSaveOptions &options, std::string &reason);

// SaveWhole with short temporaries and read-only targets refused: the save of a document, a
// report, an export or a picture. False with the reason. written, when given, receives the file
// written as it is under its name (TSaveOptions::Written).
bool ReplaceFile(const std::string &path, std::string_view bytes, bool keepBackup, std::string &reason,
                 TFileIdentity *written = nullptr);

// SaveWhole with suffixed temporaries ("<fileName>.tmp<process id>-<n>"), a read-only target
// replaced like any other: the ini file and the registry store. 0 or the errno of the failure;
// refusal, when asked for, gets the reason of a failure that the error number does not tell (a
// link refused, named; a target that is not a regular file; a temporary that stays locked), in
// the program's words, and "" for the others.
int ReplaceWhole(const std::string &fileName, std::string_view bytes, std::string *refusal = nullptr);
// The leftovers of interrupted ReplaceWhole saves of fileName ("<fileName>.tmp<process id>-<n>"
// that no process holds locked) go; looked at once per file name in this run.
void RemoveSaveLeftoversOnce(const std::string &fileName);
// A fresh name for a temporary beside fileName of the kind ReplaceWhole writes.
std::string SaveTemporaryName(const std::string &fileName);

// A step of work that must survive being killed. A no-op unless a test armed the kill points.
void KillPoint(const char *step);

// Arms the kill points: the n-th KillPoint passed from now on raises SIGKILL (n <= 0 disarms).
void ArmKillPoint(int n);

// Has every KillPoint passed from now on call hook with its step first (an empty hook: none), for
// a test that changes the files under the work at a given step.
void SetKillPointHook(std::function<void(const char *step)> hook);

} // namespace vcl
