#pragma once

// The only code that talks to the operating system. Paths are UTF-8 bytes at this
// interface; each implementation converts at the OS boundary where it must.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::platform {

// ---- directory search ---------------------------------------------------------------

struct DirEntry {
  std::string Name;          // as on disk
  bool IsFile = false;       // a regular file, or a symbolic link to one
  bool IsDirectory = false;  // a real directory; a link to a directory is neither
  bool Hidden = false;       // name starting with "." (POSIX); hidden/system attribute (Windows)
};

// The entries of Dir other than "." and "..", in the order a directory search on NTFS
// gives them (see NameLess). Dir is searched as Dir + separator + "*", so an empty Dir is
// the root directory. Anything that is neither file nor directory (FIFO, socket, device,
// broken link) is left out. Empty when Dir cannot be read.
std::vector<DirEntry> ReadDirectory(const std::string& Dir);

// NTFS name order: ordinal, ASCII letters compared as capitals, ties broken by the bytes.
bool NameLess(std::string_view A, std::string_view B);

// ---- files and directories ----------------------------------------------------------

bool DirectoryExists(const std::string& Path);  // true only for a directory
bool FileExists(const std::string& Path);       // any non-directory entry
bool CreateDir(const std::string& Path);        // one level; false on failure
bool RemoveFile(const std::string& Path);       // false on failure

// Which file a path leads to: the same for every path of one file (links followed, letter
// case and ".." resolved as the file system does), different for different files.
struct FileIdentity {
  unsigned long long Device = 0, Index = 0;
  bool operator==(const FileIdentity&) const = default;
};
struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& Id) const noexcept {
    return std::hash<unsigned long long>{}(Id.Index ^ (Id.Device * 0x9E3779B97F4A7C15ULL));
  }
};
// False when Path does not exist or cannot be examined.
bool GetFileIdentity(const std::string& Path, FileIdentity& Id);

// Replaces Path whole with Content: writes a temporary file beside it, flushes it and
// renames it into place, so a failure leaves any earlier file intact. A symbolic link is
// kept and the file it points to replaced. An existing Path whose mode has no write bit
// (root included), or that is not a regular file, is refused. Throws EFCreateError
// ("Unable to create file "<Path>"") or EWriteError ("Stream write error").
void WriteFileAtomically(const std::string& Path, std::string_view Content);

// Reads the whole file; throws EFOpenError when it exists but cannot be read, or is not a
// regular file (a FIFO or device is never read). Returns false when it does not exist.
bool ReadWholeFile(const std::string& Path, std::string& Content);

// ---- copy and move ------------------------------------------------------------------

// What a copy read: the source file's identity and state at that moment.
struct CopiedSource {
  unsigned long long Device = 0, Inode = 0, Size = 0;
  long long ModifiedNs = 0;
};

// Copies From's content to To through a temporary file in To's directory, renamed over
// To only when complete: an existing To is replaced whole or not at all, a failure leaves
// nothing behind. Only a regular file (or a link to one) is copied. Fails, touching
// nothing, when From and To are the same file, or To is a directory, a special file or a
// file without any write bit. File times are not carried over; nothing is flushed to disk.
// On success, Source (when given) receives what was copied.
bool CopyFileTo(const std::string& From, const std::string& To, CopiedSource* Source = nullptr);

// Deletes Path only while it still is the file that was copied, unchanged since.
bool RemoveCopiedSource(const std::string& Path, const CopiedSource& Source);

enum class MoveResult { Moved, CopyInstead, Failed };
// Renames From to To, replacing an existing To as CopyFileTo would. CopyInstead: nothing
// was done and the caller copies instead (another file system, From is a link, or the
// rename was refused). Failed: nothing was done and a copy would fail too (From missing,
// or To is From itself or a target CopyFileTo refuses).
MoveResult MoveFileTo(const std::string& From, const std::string& To);

// Flushes to disk every file system that holds one of Dirs, once each; false when a flush
// failed or a directory could not be opened.
bool FlushFileSystems(const std::vector<std::string>& Dirs);

// Faults that tests inject where a real directory cannot produce them.
struct CopyFaults {
  bool FlushFails = false;     // FlushFileSystems reports failure, flushing nothing
  bool RenameRefused = false;  // MoveFileTo answers CopyInstead instead of renaming
};
CopyFaults& InjectedCopyFaults();

// ---- where the program lives ----------------------------------------------------------

std::string ExecutablePath();  // full path of the running executable
std::string HomeDirectory();   // ends in the separator

// The directory for the INI file and the grid files, ending in the separator: ExeDir when
// it already holds IniFileName, or when it is writable and the program is not installed
// (no desktop entry in ExeDir/../share/applications); otherwise the per-user configuration
// directory ($XDG_CONFIG_HOME/tessaloom/, created here).
std::string SettingsDirectory(const std::string& ExeDir, const std::string& IniFileName);

}  // namespace tessaloom::platform
