#pragma once

// The only code that talks to the operating system. Paths are UTF-8 bytes at this
// interface; each implementation converts at the OS boundary where it must.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "largeblocks.h"

namespace tessaloom::platform {

// ---- directory search ---------------------------------------------------------------

// A directory as one search reads it: every name in one block, each followed by a NUL,
// and what each entry is. Far smaller than a string per name at a million entries.
struct DirListing {
  struct Entry {
    std::uint32_t Start = 0;   // where the name lies in Names
    std::uint16_t Size = 0;    // its bytes
    bool IsFile = false;       // a regular file, or a symbolic link to one
    bool IsDirectory = false;  // a real directory; a link to a directory is neither
    bool Hidden = false;       // name starting with "." (POSIX); hidden/system attribute (Windows)
  };
  TLargeText Names;
  TLargeVector<Entry> Entries;

  std::string_view Name(const Entry& Found) const {
    return {Names.data() + Found.Start, Found.Size};
  }
  // Keeps Name in Names: an entry of its own, a name only, when Kind is null.
  void Keep(std::string_view Name, const Entry* Kind) {
    if (Kind) {
      Entries.push_back(*Kind);
      Entries.back().Start = static_cast<std::uint32_t>(Names.size());
      Entries.back().Size = static_cast<std::uint16_t>(Name.size());
    }
    Names.append(Name);
    Names.push_back('\0');
  }
};

// The entries of Dir other than "." and "..", in the order a directory search on NTFS
// gives them (see NameLess); Names holds every name the directory gave, listed or not.
// Dir is searched as Dir + separator + "*", so an empty Dir is the root directory.
// Anything that is neither file nor directory (FIFO, socket, device, broken link) is left
// out of Entries. Empty when Dir cannot be read.
DirListing ReadDirectory(const std::string& Dir);

// Calls Found with each name in a Names block of DirListing.
template <class Function>
void ForEachListedName(std::string_view Names, Function Found) {
  for (std::size_t start = 0; start < Names.size();) {
    const std::size_t end = Names.find('\0', start);
    Found(Names.substr(start, end - start));
    start = end + 1;
  }
}

// NTFS name order: ordinal, ASCII letters compared as capitals, ties broken by the bytes.
bool NameLess(std::string_view A, std::string_view B);

// Whether the system's own file names ignore letter case in a whole path (Windows).
#ifdef _WIN32
inline constexpr bool PathsIgnoreLetterCase = true;
#else
inline constexpr bool PathsIgnoreLetterCase = false;
#endif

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
// False when Path does not exist or cannot be examined. IsDirectory (when given) says
// whether Path leads to a directory.
bool GetFileIdentity(const std::string& Path, FileIdentity& Id, bool* IsDirectory = nullptr);

// While one lives (on any thread), identities and states ask each directory's volume for
// its serial number once and keep it: under Wine every such question is a round trip to
// the volume manager's process. Kept for one piece of work (a plan, a run), no longer: a
// directory may lie on another volume later (a stick swapped under one drive letter).
// Nothing to keep on POSIX, where the device comes with the file's other facts.
class KeepVolumeSerials {
 public:
  KeepVolumeSerials();
  ~KeepVolumeSerials();
  KeepVolumeSerials(const KeepVolumeSerials&) = delete;
  KeepVolumeSerials& operator=(const KeepVolumeSerials&) = delete;
};

// Replaces Path whole with Content: writes a temporary file beside it, flushes it and
// renames it into place, so a failure leaves any earlier file intact. A symbolic link is
// kept and the file it points to replaced. An existing Path whose mode has no write bit
// (root included), or that is not a regular file, is refused. Throws EFCreateError
// ("Unable to create file "<Path>"") or EWriteError ("Stream write error").
void WriteFileAtomically(const std::string& Path, std::string_view Content);

// Reads the whole file; throws EFOpenError when it exists but cannot be read, or is not a
// regular file (a FIFO or device is never read). Returns false when it does not exist.
bool ReadWholeFile(const std::string& Path, std::string& Content);
// The first and the last Bytes bytes of the file, in Head and Tail: or the whole file in
// Head, and Tail empty, when it is no longer than 2 x Bytes. Fails as ReadWholeFile.
bool ReadFileEnds(const std::string& Path, std::size_t Bytes, std::string& Head, std::string& Tail);

// A file's times, in nanoseconds since 1970 (UTC).
struct FileTimes {
  unsigned long long Size = 0;
  long long ModifiedNs = 0;
  std::optional<long long> BirthNs;  // where the file system keeps one
};
// Appends up to Bytes bytes of a file from Offset on to Content, fewer where it ends; false
// when reading failed.
using ReadPiece =
    std::function<bool(unsigned long long Offset, std::size_t Bytes, std::string& Content)>;
// Opens Path, tells its times and, when Read is given, lets it read the file at any
// offset while it is open; false when Path is no file that can be read. Never throws.
bool ReadFileWithTimes(const std::string& Path, FileTimes& Times,
                       const std::function<void(const ReadPiece&)>& Read);
// Seconds since 1970 as the local clock shows them.
std::tm LocalTime(long long UnixSeconds);

// ---- copy and move ------------------------------------------------------------------

// Success, or why an operation failed: the system's own text (strerror, FormatMessageW),
// or a short text of ours where the system has none.
struct Outcome {
  std::string Reason;  // empty on success
  explicit operator bool() const { return Reason.empty(); }
};

// Which file a path holds and how it was when seen: undo touches a file only while all
// four still match.
struct FileState {
  unsigned long long Device = 0, Index = 0, Size = 0;
  long long ModifiedNs = 0;
  bool operator==(const FileState&) const = default;
};

// Told the bytes written so far, as a copy goes (at least every 8 MiB); answering false
// stops the copy, which then fails as any other.
using CopyProgress = std::function<bool(unsigned long long Written)>;

// Called once the new content of To is complete beside it (a whole copy under a temporary
// name, or the file to move, on To's file system), just before it takes To's name: the
// moment to move an existing To out of the way, so that To is never without a complete
// file. A failure fails the copy or move, which leaves To as it was. It may be called
// again for a copy after a move that answered CopyInstead.
using MakeRoom = std::function<Outcome()>;

// Copies From's content to To through a temporary file in To's directory, renamed over
// To only when complete: an existing To is replaced whole or not at all, a failure leaves
// nothing behind. Only a regular file (or a link to one) is copied. Fails, touching
// nothing, when From and To are the same file, or To is a directory, a special file or a
// file without any write bit. The copy gets the source's modified and access times;
// nothing is flushed to disk. On success, Source (when given) receives what was copied,
// and Copy (when given) the state of the file now at To. Room, when given and To exists,
// is called before the copy takes To's place.
Outcome CopyFileTo(const std::string& From, const std::string& To, FileState* Source = nullptr,
                   const CopyProgress& Progress = {}, FileState* Copy = nullptr,
                   const MakeRoom& Room = {});

// Deletes Path only while it still is the file that was copied, unchanged since.
Outcome RemoveCopiedSource(const std::string& Path, const FileState& Source);

enum class MoveResult { Moved, CopyInstead, Failed };
// Renames From to To, replacing an existing To as CopyFileTo would. CopyInstead: nothing
// was done and the caller copies instead (another file system, From is a link, or the
// rename was refused). Failed: nothing was done and a copy would fail too (From missing,
// or To is From itself or a target CopyFileTo refuses), or Room failed; Reason (when
// given) says why. Room, when given and To exists, is called before the rename, only when
// From and To's directory lie on one file system; the rename then replaces nothing.
MoveResult MoveFileTo(const std::string& From, const std::string& To, std::string* Reason = nullptr,
                      const MakeRoom& Room = {});

// Renames From to To only while nothing is at To, in one step. Failed: a file is at To, or
// From cannot be renamed (Reason says why); CopyInstead: To lies on another file system,
// or the file system cannot rename without replacing: the caller takes another way.
MoveResult RenameIfFree(const std::string& From, const std::string& To,
                        std::string* Reason = nullptr);

// Gives the file From the name To, which its directory takes for the same name (they
// differ in letter case only, on a file system that ignores it). The way goes through a
// temporary name: some file systems ignore a direct rename to a name they take for the
// same.
Outcome ChangeLetterCase(const std::string& From, const std::string& To);

// Whether new files can be made in the directory Dir (empty: the root): a hidden file is
// made there and removed. The reason is the system's ("Permission denied", "Read-only file
// system").
Outcome CheckWritable(const std::string& Dir);

// Flushes to disk every file system that holds one of Dirs, once each; fails when a flush
// failed or a directory could not be opened.
Outcome FlushFileSystems(const std::vector<std::string>& Dirs);

// The size of the file Path leads to; 0 when it cannot be examined.
unsigned long long FileSize(const std::string& Path);

// Whether Name is one the platform gives its hidden temporary files (a copy not yet in its
// place, a letter-case probe): what an interrupted run may leave behind.
bool IsTemporaryName(std::string_view Name);

// ---- names as a directory compares them ----------------------------------------------

// Whether names that differ only in letter case lead to one file in Dir, an existing
// directory. Found by name, never by identity (a file system reached through FUSE may
// give each spelling of a name its own inode number): a probe file is created in Dir,
// looked up under another spelling and removed. Where no probe can be created, an
// existing name of Dir is looked up under another spelling instead; false when Dir has
// none either (nothing there can collide, and nothing can be written there).
bool IgnoresLetterCase(const std::string& Dir);

// Name in the form that names alike without letter case share: each character's simple
// upper case, as the upcase tables of NTFS and exFAT fold them; bytes that are not UTF-8
// fold as ASCII.
std::string FoldLetterCase(std::string_view Name);

// Text with each character's simple upper (Upper) or lower case mapping, the same tables
// FoldLetterCase uses; bytes that are not UTF-8 map as ASCII.
std::string MapLetterCase(std::string_view Text, bool Upper);

// Dir as an absolute path with its links, "." and ".." resolved as far as it exists
// (Windows: made absolute and normalised only), without a trailing separator but for the
// root.
std::string ResolvedDirectory(const std::string& Dir);

// What keeps Name (one part of a path: not empty, no separator) from naming a file in a
// directory. TooLong: over 255 bytes (on Windows, 255 UTF-16 units). Characters: what
// Windows, and the file systems that ignore letter case (FAT, exFAT), refuse: <>:"\|?*, a
// control character, or a space or a dot at its end. IgnoresCase: the directory's rule
// (IgnoresLetterCase); on Windows those characters are refused everywhere.
enum class NameFault { None, TooLong, Characters };
NameFault CheckName(std::string_view Name, bool IgnoresCase);

// The names in Dir, "." and ".." left out, in no particular order; empty when Dir cannot
// be read.
std::vector<std::string> ListNames(const std::string& Dir);
// The same names, each given to Found in turn, none kept.
void ForEachName(const std::string& Dir, const std::function<void(std::string_view)>& Found);

// Faults that tests inject where a real directory cannot produce them.
struct CopyFaults {
  bool FlushFails = false;            // FlushFileSystems reports failure, flushing nothing
  bool RenameRefused = false;         // MoveFileTo answers CopyInstead instead of renaming
  bool TrashRefused = false;          // MoveToTrash fails, the file left where it was
  std::function<void()> ChunkCopied;  // called after each piece a copy writes
};
CopyFaults& InjectedCopyFaults();

// ---- where the program lives ----------------------------------------------------------

std::string ExecutablePath();  // full path of the running executable
std::string HomeDirectory();   // ends in the separator

// The directory for the INI file and the grid files, ending in the separator: ExeDir when
// it already holds IniFileName, or when it is writable and the program is not installed
// (Linux: no desktop entry in ExeDir/../share/applications; Windows: no uninstall.exe
// beside the program); otherwise the per-user configuration directory
// ($XDG_CONFIG_HOME/tessaloom/, %APPDATA%\tessaloom\ on Windows; created here).
std::string SettingsDirectory(const std::string& ExeDir, const std::string& IniFileName);

}  // namespace tessaloom::platform
