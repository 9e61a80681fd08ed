#pragma once
// Temporary files of saves, and the leftovers of saves that were interrupted.
//
// A save writes a temporary file beside its target and renames it over the target. The writer
// names the temporary with its process id and holds an exclusive lock (flock) on it until the
// rename, so a temporary that outlives its save (the process was killed half-way) can be told
// from one being written: it is stale when the process named in it no longer runs on this
// machine and nobody holds a lock on it. Only files of our own naming that belong to this user
// are ever removed; a file held by a running process is never touched.

#include <functional>
#include <string>
#include <string_view>

namespace vcl {

// Creates path as a new file (it must not exist; mode 0666 before the umask) open for writing,
// and takes an exclusive lock on it that lasts until the descriptor is closed. Returns the
// descriptor, or -1 with errno set.
int CreateLockedTemporary(const std::string &path);

// Whether a process of this id runs on this machine. Unknown ids (0, negative, beyond the
// system's range) and processes of other users count as running.
bool ProcessRunning(long long pid);

// The owner of a temporary by its name: the process id written into it, or 0 when the name is
// not of the naming looked for.
using TTemporaryOwner = std::function<long long(std::string_view name)>;

// Removes from folder every stale temporary: a regular file of this user whose name owner()
// maps to a process id that no longer runs, and that no process holds a lock on. Returns the
// number of files removed.
int RemoveStaleTemporaries(const std::string &folder, const TTemporaryOwner &owner);

// The process id in name when it reads prefix, a decimal process id, "-" and a tail that
// tailOk accepts; 0 otherwise.
long long TemporaryOwner(std::string_view name, std::string_view prefix, const std::function<bool(std::string_view)> &tailOk);

} // namespace vcl
