#pragma once
// Reaching the place of a file to be written without following another user's link.
//
// In a folder that other users may write to (every user, such as /tmp, or a group, such as a team
// folder), another user may plant a link under a name the program is about to write: as a folder
// of the path ("shared/proj -> victim/", so that saving "shared/proj/data.csv" replaces
// "victim/data.csv") or as its last part. The system's own rule for such links (fs.protected_symlinks) covers only the
// last part of a name. ResolveForWrite walks a path part by part from "/" (or from the current
// folder for a relative name) through open folders (openat with O_PATH | O_NOFOLLOW), applies
// the rule below to every link it meets on the way, the last part included, and hands back the
// folder, open, and the name in it. The writer makes its files there with openat and renames
// with renameat, so the folder that was checked is the folder written, whatever is swapped in
// meanwhile; and it takes the mode and owner of the file it replaces from the entry that was
// checked (Stat, read through the descriptor), never from a name looked up again.
//
// The rule: a link in a folder other users may write to - a shared folder (one its group or every
// user may write to, sticky or not), and for the superuser also any folder of another user - or in
// any folder below one (which another user may have made there, with links of their own), is
// followed only when it belongs to this user or to the superuser: no other user, the folder's
// owner included, can make a save write where the link leads. Every other link is followed (a
// link at the end of the name too: the file it points to is written, and the link stays). A
// relative name starts below such a folder when a folder above the current one is one; a link's
// absolute target is walked afresh from "/".

#include "FileHandle.h"

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace vcl {

// Where a file is written.
struct TWritePlace {
  TFileHandle Folder;      // the folder (O_RDONLY | O_DIRECTORY, or O_PATH where it may not be read)
  std::string Name;        // the file's name in it: one part, never "", "." or ".."
  std::string Path;        // the path of the file as the walk reached it (for messages)
  TFileHandle Entry;       // the entry found under Name (O_PATH | O_NOFOLLOW), when there was one
  struct stat Stat {};     // its status, read through Entry (valid when Entry.ok())
  std::string RefusedLink; // the link that may not be followed (the walk failed with EPERM)
};

// What a link at the end of the name that leads nowhere (its target, or a folder on the way to
// it, is missing) stands for: Replace - the link itself is the place (a save replaces a dangling
// link by the new file); CreateTarget - the missing name the link points to is (a file opened
// for appending is made there), when its folder exists.
enum class TDanglingLink { Replace, CreateTarget };

// Walks path (see above) and fills place. 0, or the errno of the failure: EPERM with
// place.RefusedLink for a link the rule forbids to follow, ELOOP for more than 40 links, EISDIR
// for a name that ends in a folder ("dir/", "..", "/"), ENOENT for a missing folder on the way
// or an empty path, ENOTDIR, EACCES and the rest as the system reports them.
int ResolveForWrite(const std::string &path, TWritePlace &place, TDanglingLink dangling = TDanglingLink::Replace);

// Walks the path of a folder as ResolveForWrite walks the folders on the way to a file: every
// part a folder, every link met checked by the rule. place.Folder is the folder, place.Path its
// path as the walk reached it, place.Name empty. 0 or the errno, as ResolveForWrite.
int OpenFolderForWrite(const std::string &folder, TWritePlace &place);

// Whether a folder is shared: its group or every user may write to it.
bool IsSharedFolder(const struct stat &folder);

// Whether a user other than `user` and the superuser may write to the folder: a shared folder, or,
// when user is the superuser, a folder another user owns.
bool OthersMayWrite(const struct stat &folder, uid_t user);

// Whether the rule lets a link be followed by the process's user (or by `user`): link is its
// status, folder the status of the folder it lies in, insideShared whether that folder lies below
// one others may write to.
bool MayFollowLink(const struct stat &link, const struct stat &folder, bool insideShared);
bool MayFollowLink(const struct stat &link, const struct stat &folder, bool insideShared, uid_t user);

// The text of a system error number (errno) for messages, in the program's words.
std::string SystemErrorReason(int err);

// The reason a path cannot be written after ResolveForWrite failed with err: the link refused,
// named by its path, or SystemErrorReason(err).
std::string WriteRefusalReason(int err, const TWritePlace &place);

// The reason given for a file that is not a regular one (a folder excepted).
extern const char *const kNotRegularFile;

// Opens path for writing with flags (O_WRONLY or O_RDWR, with O_APPEND, O_CREAT, O_EXCL as
// wanted; O_TRUNC is refused) and, for a file made new, mode: the folder is reached by
// ResolveForWrite (CreateTarget), the file opened there with O_NOFOLLOW, O_NONBLOCK and
// O_NOCTTY (a FIFO or a device never stops the program; O_NONBLOCK is cleared again for a
// regular file), and anything but a regular file is refused. Returns the descriptor, or -1 with
// errno and the reason in the program's words. place, when given, receives where the file is
// (its folder open, for a writer that must remove what it made).
int OpenForWrite(const std::string &path, int flags, mode_t mode, std::string &reason, TWritePlace *place = nullptr);

// The mode bits a new file gets from the process's umask: 0666 less the umask.
mode_t DefaultFileMode();

} // namespace vcl
