#pragma once
// TFileIdentity: what tells a file as the program read or wrote it from the file another program
// made of it since: its device and inode (another file under the name, such as an editor's save
// by rename) and its size, modification time and change time (the same file written over in
// place; a rewrite of the same size that puts the old modification time back, as "cp -p" or a
// restore does, still changes the change time, which no program can set).
//
// The times are compared to the nanosecond the file system keeps. A rewrite within one step of a
// file system's coarse clock that keeps the size and puts the modification time back is the one
// change this cannot tell.

#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace vcl {

struct TFileIdentity {
  bool Known = false; // false: no file was looked at (a new table, a file that was not there)
  uint64_t Device = 0, Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedSec = 0, ModifiedNsec = 0;
  int64_t ChangedSec = 0, ChangedNsec = 0;

  static TFileIdentity Of(const struct stat &st) {
    TFileIdentity id;
    id.Known = true;
    id.Device = static_cast<uint64_t>(st.st_dev);
    id.Inode = static_cast<uint64_t>(st.st_ino);
    id.Size = static_cast<int64_t>(st.st_size);
    id.ModifiedSec = st.st_mtim.tv_sec;
    id.ModifiedNsec = st.st_mtim.tv_nsec;
    id.ChangedSec = st.st_ctim.tv_sec;
    id.ChangedNsec = st.st_ctim.tv_nsec;
    return id;
  }
  // The file path names now (links followed); not Known when there is none.
  static TFileIdentity OfPath(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? Of(st) : TFileIdentity();
  }
  // The same file (device and inode), whatever happened to it.
  bool SameFile(const TFileIdentity &other) const {
    return Known && other.Known && Device == other.Device && Inode == other.Inode;
  }
  bool operator==(const TFileIdentity &other) const = default;
};

} // namespace vcl
