#pragma once

// What the run journal and undo need from the file system: an append-only file, the state
// of a file as a run left it, and the desktop's trash.

#include <ctime>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace tessaloom::platform {

// Time as the calendar fields of UTC.
std::tm UtcTime(std::time_t Time);

// False when Path does not exist, is not a regular file, or cannot be examined. A link is
// not followed: the run moves links as they are.
bool GetFileState(const std::string& Path, FileState& State);

// A file that is only ever appended to, created new (never over an existing file).
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  Outcome Create(const std::string& Path);  // fails when Path exists
  Outcome Open(const std::string& Path);    // an existing file, written at its end
  Outcome Append(std::string_view Data);
  Outcome Sync();  // Data appended so far reaches the disk
  void Close();
  bool IsOpen() const;

 private:
#ifdef _WIN32
  void* handle = nullptr;
#else
  int fd = -1;
#endif
};

// Where a replaced file went, so that undo can bring it back: TrashedPath holds the file,
// InfoPath (may be empty) the trash's record of it, removed when it comes back. Kept: no
// trash holds it; it is kept in the run's folder of kept files (or beside its old place).
struct Trashed {
  std::string TrashedPath, InfoPath;
  bool Kept = false;
};

// Moves the file Path to the desktop's trash: on Linux the freedesktop.org trash of its
// file system (the home trash, or $topdir/.Trash/$uid, or $topdir/.Trash-$uid); on Windows
// the Recycle Bin, with a hard link in KeepDir (or, on another volume, beside the file)
// meanwhile, since the shell deletes for good what its bin does not take: that link then
// keeps the file (Kept). Fails, the file still at Path, when no trash takes it. KeepDir is
// made when it is needed and never removed here: the workers of a run share it, and the
// run removes it at its end when it is empty.
Outcome MoveToTrash(const std::string& Path, const std::string& KeepDir, Trashed& Where);

// Moves the file Path into KeepDir (made as needed, never removed here) under a free name
// (Name, Name.2, ...): where a replaced file goes when no trash takes it. Never replaces a
// file; fails when KeepDir lies on another file system.
Outcome KeepFile(const std::string& Path, const std::string& KeepDir, Trashed& Where);

// Finds the file that was at Path, as Was (its device and index) says, where MoveToTrash
// (with KeepDir) would have put it: for a trashed file whose place was never recorded (a
// kill between the move and its record). False when it is not there.
bool FindInTrash(const std::string& Path, const FileState& Was, const std::string& KeepDir,
                 Trashed& Where);

// Removes Dir when it is an empty directory; false otherwise.
bool RemoveEmptyDirectory(const std::string& Dir);

// Moves a trashed file back to Path (which must not exist) and removes its trash record.
Outcome RestoreFromTrash(const Trashed& Where, const std::string& Path);

}  // namespace tessaloom::platform
