#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ascii.h"
#include "errors.h"
#include "platform/fs.h"
#include "platform/journalfs.h"
#include "platform/shared.h"
#include "platform/win32_io.h"

namespace tessaloom::platform {

// ---- UTF-8 at the interface, UTF-16 at the OS ------------------------------------------

std::optional<std::wstring> Wide(std::string_view Text) {
  if (Text.empty()) return std::wstring();
  const int size = static_cast<int>(Text.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), size, wide.data(), length);
  return wide;
}

std::optional<std::string> Utf8(std::wstring_view Text) {
  if (Text.empty()) return std::string();
  const int size = static_cast<int>(Text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, Text.data(), size,
                                           nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, Text.data(), size, narrow.data(), length,
                        nullptr, nullptr);
  return narrow;
}

std::optional<std::wstring> OsPath(std::string_view Path) {
  auto path = Wide(Path);
  if (path && path->empty()) path.reset();
  return path;
}

std::wstring EnvironmentVariable(const wchar_t* Name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        ::GetEnvironmentVariableW(Name, value.data(), static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

// ---- failures ------------------------------------------------------------------------------

// The system's text for Error, without its closing line break.
Outcome SystemFailure(DWORD Error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", length);
  ::LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  auto reason = Utf8(message);
  if (!reason || reason->empty()) reason = "Windows error " + std::to_string(Error);
  return {*reason};
}

Outcome LastFailure() {
  return SystemFailure(::GetLastError());
}

unsigned long long ProcessId() {
  return ::GetCurrentProcessId();
}

bool WriteAll(HANDLE File, std::string_view Data) {
  while (!Data.empty()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(Data.size(), std::size_t{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(File, Data.data(), chunk, &written, nullptr) || written == 0) return false;
    Data.remove_prefix(written);
  }
  return true;
}

namespace {

unsigned long long Join(DWORD High, DWORD Low) {
  return (static_cast<unsigned long long>(High) << 32) | Low;
}

// A file time (100 ns ticks since 1601) in nanoseconds since 1970.
long long NsSince1970(const FILETIME& Time) {
  constexpr long long TicksFrom1601To1970 = 116444736000000000LL;
  return (static_cast<long long>(Join(Time.dwHighDateTime, Time.dwLowDateTime)) -
          TicksFrom1601To1970) *
         100;
}

Outcome Why(const char* Text) {
  return {Text};
}

// ---- handles, names and attributes -------------------------------------------------------

class Handle {
 public:
  explicit Handle(HANDLE H) : handle(H) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle; }
  bool Close() {
    const bool closed = !Valid() || ::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle;
};

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Attributes a replaced file keeps, as a replaced POSIX file keeps its mode.
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool IsSeparator(wchar_t C) {
  return C == L'\\' || C == L'/';
}

std::wstring WithSeparator(std::wstring Dir) {
  if (Dir.empty() || !IsSeparator(Dir.back())) Dir += L'\\';
  return Dir;
}

// The directory part of a path with its separator ("" for a bare name, "C:" for "C:x").
std::wstring DirectoryPart(const std::wstring& Path) {
  const auto last = Path.find_last_of(L"\\/:");
  return last == std::wstring::npos ? std::wstring() : Path.substr(0, last + 1);
}

DWORD Attributes(const std::wstring& Path) {
  return ::GetFileAttributesW(Path.c_str());
}

bool IsDirectory(const std::wstring& Path) {
  const DWORD attributes = Attributes(Path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& Path) {
  const DWORD attributes = Attributes(Path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens Path itself, following links, with no access rights: this succeeds even for
// files that others hold open exclusively.
HANDLE OpenForQuery(const std::wstring& Path) {
  return ::CreateFileW(Path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A symbolic link or junction (as opposed to other reparse points, such as files whose
// content lives in the cloud, which are ordinary files to their users).
bool IsLink(DWORD Attributes, DWORD ReparseTag) {
  return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(ReparseTag);
}

std::optional<WIN32_FIND_DATAW> FindEntry(const std::wstring& Path) {
  WIN32_FIND_DATAW data;
  HANDLE found =
      ::FindFirstFileExW(Path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(found);
  return data;
}

// What a file is, read from an open handle.
struct HandleState {
  unsigned long long Volume = 0, Index = 0, Size = 0;
  long long ModifiedNs = 0;  // since 1970
  DWORD Attributes = 0;
  bool Regular = false;  // a file on a disk: not a directory, device or pipe
  FILETIME Accessed{}, Modified{}, Created{};
};

// StateOf without the file's identity (Volume and Index stay 0), asked of the file system
// alone.
std::optional<HandleState> ContentStateOf(HANDLE File) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(File, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(File, FileStandardInfo, &standard, sizeof standard))
    return std::nullopt;
  const auto time = [](const LARGE_INTEGER& Value) {
    return FILETIME{static_cast<DWORD>(Value.QuadPart), static_cast<DWORD>(Value.QuadPart >> 32)};
  };
  HandleState state;
  state.Size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
  state.Accessed = time(basic.LastAccessTime);
  state.Modified = time(basic.LastWriteTime);
  state.Created = time(basic.CreationTime);
  state.ModifiedNs = NsSince1970(state.Modified);
  state.Attributes = basic.FileAttributes;
  state.Regular = ::GetFileType(File) == FILE_TYPE_DISK && !standard.Directory;
  return state;
}

// The path of the open File, links resolved ("\\?\C:\a\b").
std::optional<std::wstring> FinalPath(HANDLE File) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(File, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length >= path.size()) {
    path.resize(length);
    length = ::GetFinalPathNameByHandleW(File, path.data(), length, 0);
  }
  if (length == 0 || length >= path.size()) return std::nullopt;
  path.resize(length);
  return path;
}

// The file's index, the same as GetFileInformationByHandle gives, from the file system
// alone.
std::optional<unsigned long long> FileIndex(HANDLE File) {
  IO_STATUS_BLOCK io{};
  FILE_INTERNAL_INFORMATION internal{};
  const NTSTATUS status =
      ::NtQueryInformationFile(File, &io, &internal, sizeof internal, FileInternalInformation);
  if (status < 0) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return std::nullopt;
  }
  return static_cast<unsigned long long>(internal.IndexNumber.QuadPart);
}

// Volume serial numbers by the final path of a directory, while a KeepVolumeSerials lives.
std::mutex serialsMutex;
int serialKeepers = 0;
std::unordered_map<std::wstring, DWORD> serials;

bool KeepingSerials() {
  const std::lock_guard lock(serialsMutex);
  return serialKeepers > 0;
}

// The serial number of the volume that holds File, asked as GetFileInformationByHandle asks
// it: 0 where the volume cannot tell.
DWORD AskVolumeSerial(HANDLE File) {
  IO_STATUS_BLOCK io{};
  FILE_FS_VOLUME_INFORMATION volume{};
  constexpr auto labelCut = static_cast<NTSTATUS>(0x80000005);  // the serial came with it
  const NTSTATUS status =
      ::NtQueryVolumeInformationFile(File, &io, &volume, sizeof volume, FileFsVolumeInformation);
  return status >= 0 || status == labelCut ? volume.VolumeSerialNumber : 0;
}

// AskVolumeSerial, asked once per directory of the file's final path while serials are
// kept: an entry of a directory lies on that directory's volume, links resolved. A
// directory itself may be another volume's root (a mount point), so it is always asked.
DWORD VolumeSerial(HANDLE File, bool Directory) {
  std::optional<std::wstring> dir;
  if (!Directory && KeepingSerials())
    if (auto path = FinalPath(File))
      if (const auto last = path->find_last_of(L'\\'); last != std::wstring::npos)
        dir = path->substr(0, last);
  if (dir) {
    const std::lock_guard lock(serialsMutex);
    if (const auto kept = serials.find(*dir); kept != serials.end()) return kept->second;
  }
  const DWORD serial = AskVolumeSerial(File);
  if (dir) {
    const std::lock_guard lock(serialsMutex);
    if (serialKeepers > 0) serials.emplace(std::move(*dir), serial);
  }
  return serial;
}

// What File is, its identity included.
std::optional<HandleState> StateOf(HANDLE File) {
  auto state = ContentStateOf(File);
  if (!state) return std::nullopt;
  const auto index = FileIndex(File);
  if (!index) return std::nullopt;
  state->Volume = VolumeSerial(File, state->Attributes & FILE_ATTRIBUTE_DIRECTORY);
  state->Index = *index;
  return state;
}

bool SameFile(const HandleState& A, const HandleState& B) {
  return A.Volume == B.Volume && A.Index == B.Index;
}

enum class Target { Missing, Replaceable, Source, Refused };

// Whether To may receive a copy of Source: a missing file, or a regular file other than
// Source that is not read-only. Existing receives the existing file's state; Refusal, why
// it is refused.
Target CheckTarget(const std::wstring& To, const HandleState& Source, HandleState& Existing,
                   Outcome& Refusal) {
  Handle target(OpenForQuery(To));
  if (!target.Valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Target::Missing;
    Refusal = SystemFailure(error);
    return Target::Refused;
  }
  const auto state = StateOf(target.Get());
  if (state && SameFile(*state, Source)) {
    Refusal = Why("The target is the source itself");
    return Target::Source;
  }
  if (!state || !state->Regular) {
    Refusal = Why("The target exists and is not a regular file");
    return Target::Refused;
  }
  if (state->Attributes & FILE_ATTRIBUTE_READONLY) {
    Refusal = Why("The target exists and is read-only");
    return Target::Refused;
  }
  Existing = *state;
  return Target::Replaceable;
}

// A new, hidden file in Dir that no other file names; open for writing only, and to be
// renamed through its handle (RenameOpenFile).
HANDLE CreateTempFile(const std::wstring& Dir, std::wstring& TempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    TempPath = Dir + *Wide(NewTemporaryName());  // ASCII: always converts
    HANDLE file = ::CreateFileW(TempPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Copies In, Size bytes long when it was opened, to Out, telling Progress the bytes
// written after each buffer; false with the thread's last error set on failure
// (ERROR_CANCELLED when Progress answered stop). The copy is of the file as it was opened:
// it ends after Size bytes without a read to find the end (a round trip under Wine).
bool CopyContent(HANDLE In, HANDLE Out, unsigned long long Size, const CopyProgress& Progress) {
  thread_local std::vector<char> buffer(std::size_t{1} << 20);
  for (unsigned long long written = 0; written < Size;) {
    DWORD read = 0;
    const auto wanted =
        static_cast<DWORD>(std::min<unsigned long long>(buffer.size(), Size - written));
    if (!::ReadFile(In, buffer.data(), wanted, &read, nullptr)) return false;
    if (read == 0) return true;  // it became shorter
    if (!WriteAll(Out, {buffer.data(), read})) return false;
    written += read;
    if (!ChunkWritten(Progress, written)) {
      ::SetLastError(ERROR_CANCELLED);
      return false;
    }
  }
  return true;
}

// Renames File, open with DELETE access, over Path through its handle: one call, where a
// rename by name costs several round trips to the server under Wine.
bool RenameOpenFile(HANDLE File, const std::wstring& Path) {
  const std::size_t bytes = Path.size() * sizeof(wchar_t);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, Path.c_str(), bytes + sizeof(wchar_t));
  return ::SetFileInformationByHandle(File, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size()));
}

// Renames the complete temporary file TempPath over Path; removes it when it cannot.
bool MoveIntoPlace(const std::wstring& TempPath, const std::wstring& Path, DWORD Flags) {
  if (::MoveFileExW(TempPath.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING | Flags)) return true;
  ::DeleteFileW(TempPath.c_str());
  return false;
}

// Gives the finished temporary file its final attributes and renames it over Path; on
// failure the temporary file is gone.
bool RenameIntoPlace(const std::wstring& TempPath, const std::wstring& Path, DWORD Attributes,
                     DWORD Flags) {
  if (::SetFileAttributesW(TempPath.c_str(), Attributes ? Attributes : FILE_ATTRIBUTE_NORMAL))
    return MoveIntoPlace(TempPath, Path, Flags);
  ::DeleteFileW(TempPath.c_str());
  return false;
}

// Whether the last part of Path is spelled on disk as in Path.
bool SpelledAs(const std::wstring& Path) {
  const auto entry = FindEntry(Path);
  return entry &&
         Path.compare(DirectoryPart(Path).size(), std::wstring::npos, entry->cFileName) == 0;
}

// Gives From the spelling of To, which names the same file in other letter case. Some file
// systems (and Wine) accept such a rename but keep the old spelling; a detour through a
// temporary name makes the new one stick.
bool RenameToOtherCase(const std::wstring& From, const std::wstring& To) {
  if (!::MoveFileExW(From.c_str(), To.c_str(), 0)) return false;
  if (SpelledAs(To)) return true;
  std::wstring tempPath;
  if (!Handle(CreateTempFile(DirectoryPart(To), tempPath)).Valid()) return false;
  if (!::MoveFileExW(From.c_str(), tempPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(tempPath.c_str());
    return false;
  }
  if (::MoveFileExW(tempPath.c_str(), To.c_str(), 0)) return true;
  ::MoveFileExW(tempPath.c_str(), From.c_str(), 0);
  return false;
}

// Copies whose sources the caller may delete once they are on disk. Only an administrator
// may flush a whole volume on Windows, so FlushFileSystems flushes these files one by one.
std::mutex unflushedMutex;
std::vector<std::wstring> unflushed;

}  // namespace

std::optional<FileState> FileStateOf(HANDLE File) {
  const auto state = StateOf(File);
  if (!state || (state->Attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return FileState{state->Volume, state->Index, state->Size, state->ModifiedNs};
}

KeepVolumeSerials::KeepVolumeSerials() {
  const std::lock_guard lock(serialsMutex);
  ++serialKeepers;
}

KeepVolumeSerials::~KeepVolumeSerials() {
  const std::lock_guard lock(serialsMutex);
  if (--serialKeepers == 0) serials.clear();
}

// ---- directory search ------------------------------------------------------------------

DirListing ReadDirectory(const std::string& Dir) {
  DirListing listing;
  const auto dir = Wide(Dir);
  if (!dir) return listing;
  // Windows reads "a\\*" as "a\*", and "\*" as the root of the current drive.
  const std::wstring prefix = *dir + L'\\';
  WIN32_FIND_DATAW data;
  HANDLE search = ::FindFirstFileExW((prefix + L'*').c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return listing;
  constexpr DWORD VolumeLabel = 0x8;
  do {
    const std::wstring_view name = data.cFileName;
    const DWORD attributes = data.dwFileAttributes;
    if (name == L"." || name == L".." || (attributes & VolumeLabel)) continue;
    // A name that is not valid UTF-16 cannot be carried in UTF-8 and back.
    const auto utf8 = Utf8(name);
    if (!utf8) continue;
    const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
    bool listed = true;
    if (IsLink(attributes, data.dwReserved0)) {
      // A link to a directory is never followed, so a link pointing back up the tree
      // cannot make the search go round forever; a link to a file counts as that file.
      listed = false;
      if (!directory) {
        Handle target(OpenForQuery(prefix + data.cFileName));
        const auto state = target.Valid() ? StateOf(target.Get()) : std::nullopt;
        listed = state && state->Regular;
      }
    }
    DirListing::Entry entry;
    entry.IsFile = !directory;
    entry.IsDirectory = directory;
    entry.Hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    listing.Keep(*utf8, listed ? &entry : nullptr);
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  // NTFS lists names in this order already; FAT, network shares and others do not.
  const auto nameLess = [&](const DirListing::Entry& A, const DirListing::Entry& B) {
    return NameLess(listing.Name(A), listing.Name(B));
  };
  if (!std::is_sorted(listing.Entries.begin(), listing.Entries.end(), nameLess))
    std::sort(listing.Entries.begin(), listing.Entries.end(), nameLess);
  return listing;
}

// ---- files and directories -------------------------------------------------------------

bool DirectoryExists(const std::string& Path) {
  const auto path = OsPath(Path);
  return path && IsDirectory(*path);
}

bool FileExists(const std::string& Path) {
  const auto path = OsPath(Path);
  return path && IsFile(*path);
}

bool CreateDir(const std::string& Path) {
  const auto path = OsPath(Path);
  return path && ::CreateDirectoryW(path->c_str(), nullptr);
}

// A read-only file is not deleted: its attribute says so.
bool RemoveFile(const std::string& Path) {
  const auto path = OsPath(Path);
  return path && ::DeleteFileW(path->c_str());
}

bool GetFileIdentity(const std::string& Path, FileIdentity& Id, bool* IsDirectory) {
  const auto path = OsPath(Path);
  if (!path) return false;
  const Handle file(OpenForQuery(*path));
  const auto state = file.Valid() ? StateOf(file.Get()) : std::nullopt;
  if (!state) return false;
  Id = {state->Volume, state->Index};
  if (IsDirectory) *IsDirectory = (state->Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

void WriteFileAtomically(const std::string& Path, std::string_view Content) {
  auto path = OsPath(Path);
  if (!path || IsSeparator(path->back())) throw FileCreateError(Path);
  DWORD keptAttributes = 0;
  if (Handle existing(OpenForQuery(*path)); existing.Valid()) {
    const auto state = StateOf(existing.Get());
    if (!state || !state->Regular || (state->Attributes & FILE_ATTRIBUTE_READONLY))
      throw FileCreateError(Path);
    keptAttributes = state->Attributes & KeptAttributes;
    // A link stays a link: the file it leads to is replaced.
    if (Attributes(*path) & FILE_ATTRIBUTE_REPARSE_POINT) {
      auto finalPath = FinalPath(existing.Get());
      if (!finalPath) throw FileCreateError(Path);
      *path = std::move(*finalPath);
    }
  }

  std::wstring tempPath;
  Handle temp(CreateTempFile(DirectoryPart(*path), tempPath));
  if (!temp.Valid()) throw FileCreateError(Path);
  const bool written =
      WriteAll(temp.Get(), Content) && ::FlushFileBuffers(temp.Get()) && temp.Close();
  if (!written) {
    temp.Close();
    ::DeleteFileW(tempPath.c_str());
    throw StreamWriteError();
  }
  if (!RenameIntoPlace(tempPath, *path, keptAttributes, MOVEFILE_WRITE_THROUGH))
    throw FileCreateError(Path);
}

namespace {

// Appends up to Bytes bytes of the file from Offset on, fewer where it ends.
bool ReadAt(HANDLE File, std::uint64_t Offset, std::size_t Bytes, std::string& Content) {
  std::vector<char> buffer(std::size_t{1} << 16);
  while (Bytes > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(Offset);
    at.OffsetHigh = static_cast<DWORD>(Offset >> 32);
    DWORD read = 0;
    const auto wanted = static_cast<DWORD>(std::min(buffer.size(), Bytes));
    if (!::ReadFile(File, buffer.data(), wanted, &read, &at))
      return ::GetLastError() == ERROR_HANDLE_EOF;
    if (read == 0) break;
    Content.append(buffer.data(), read);
    Offset += read;
    Bytes -= read;
  }
  return true;
}

}  // namespace

bool ReadFileEnds(const std::string& Path, std::size_t Bytes, std::string& Head,
                  std::string& Tail) {
  const auto path = OsPath(Path);
  if (!path || Attributes(*path) == INVALID_FILE_ATTRIBUTES) return false;
  Handle file(::CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  const auto state = file.Valid() ? StateOf(file.Get()) : std::nullopt;
  if (!state || !state->Regular) throw FileOpenError(Path);
  const bool read = ReadEnds(
      state->Size, Bytes,
      [&file](unsigned long long Offset, std::size_t Count, std::string& Content) {
        return ReadAt(file.Get(), Offset, Count, Content);
      },
      Head, Tail);
  if (!read) throw FileOpenError(Path);
  return true;
}

bool ReadFileWithTimes(const std::string& Path, FileTimes& Times,
                       const std::function<void(const ReadPiece&)>& Read) {
  const auto path = OsPath(Path);
  if (!path) return false;
  Handle file(::CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
  const auto state = file.Valid() ? ContentStateOf(file.Get()) : std::nullopt;
  if (!state || !state->Regular) return false;
  Times.Size = state->Size;
  Times.ModifiedNs = state->ModifiedNs;
  Times.BirthNs = NsSince1970(state->Created);
  if (Read)
    Read([&file](unsigned long long Offset, std::size_t Bytes, std::string& Content) {
      return ReadAt(file.Get(), Offset, Bytes, Content);
    });
  return true;
}

std::tm LocalTime(long long UnixSeconds) {
  const auto seconds = static_cast<__time64_t>(UnixSeconds);
  std::tm local{};
  _localtime64_s(&local, &seconds);
  return local;
}

// ---- copy and move ---------------------------------------------------------------------

Outcome CopyFileTo(const std::string& From, const std::string& To, FileState* Source,
                   const CopyProgress& Progress, FileState* Copy, const MakeRoom& Room) {
  const auto from = OsPath(From);
  const auto to = OsPath(To);
  if (!from || !to) return Why("The name is not valid UTF-8");
  if (IsSeparator(to->back())) return SystemFailure(ERROR_DIRECTORY);
  // Others may go on reading the source, but nobody writes it while it is copied.
  Handle in(::CreateFileW(from->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.Valid()) return LastFailure();
  // Its identity only where it is needed: for the caller, or to tell an existing target
  // from the source itself.
  const bool identity = Source || ::GetFileAttributesW(to->c_str()) != INVALID_FILE_ATTRIBUTES;
  const auto source = identity ? StateOf(in.Get()) : ContentStateOf(in.Get());
  if (!source) return LastFailure();
  if (!source->Regular) return Why("The source is not a regular file");

  HandleState existing;
  Outcome refusal;
  const Target target = CheckTarget(*to, *source, existing, refusal);
  if (target == Target::Source || target == Target::Refused) return refusal;
  std::wstring tempPath;
  Handle out(CreateTempFile(DirectoryPart(*to), tempPath));
  if (!out.Valid()) return LastFailure();
  // The copy keeps the source's times, as the system's own copy does, and takes the
  // attributes it is to have (a replaced file's hidden and system ones, else none) in the
  // same call: each call costs a round trip to the server under Wine.
  FILE_BASIC_INFO basic{};
  basic.LastAccessTime.LowPart = source->Accessed.dwLowDateTime;
  basic.LastAccessTime.HighPart = static_cast<LONG>(source->Accessed.dwHighDateTime);
  basic.LastWriteTime.LowPart = source->Modified.dwLowDateTime;
  basic.LastWriteTime.HighPart = static_cast<LONG>(source->Modified.dwHighDateTime);
  const DWORD attributes = target == Target::Replaceable ? existing.Attributes & KeptAttributes : 0;
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  const auto removeTemp = [&] {
    out.Close();
    ::DeleteFileW(tempPath.c_str());
  };
  if (!CopyContent(in.Get(), out.Get(), source->Size, Progress) ||
      !::SetFileInformationByHandle(out.Get(), FileBasicInfo, &basic, sizeof basic)) {
    const Outcome failure = LastFailure();
    removeTemp();
    return failure;
  }
  if (Outcome made = target == Target::Replaceable && Room ? Room() : Outcome{}; !made) {
    removeTemp();
    return made;
  }
  if (!RenameOpenFile(out.Get(), *to)) {
    const Outcome failure = LastFailure();
    removeTemp();
    return failure;
  }
  // The state of the copy, from its handle: the write time set above is the one it keeps.
  if (Copy) *Copy = FileStateOf(out.Get()).value_or(FileState{});
  out.Close();
  if (Source) {
    *Source = {source->Volume, source->Index, source->Size, source->ModifiedNs};
    const std::lock_guard lock(unflushedMutex);
    unflushed.push_back(*to);
  }
  return {};
}

Outcome RemoveCopiedSource(const std::string& Path, const FileState& Source) {
  const auto path = OsPath(Path);
  if (!path) return Why("The name is not valid UTF-8");
  // Checked and deleted through one handle, so the file checked is the file deleted; while
  // it is open nobody else may write it. A read-only file refuses the delete.
  Handle file(::CreateFileW(path->c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr));
  if (!file.Valid()) return LastFailure();
  const auto state = StateOf(file.Get());
  if (!state || state->Volume != Source.Device || state->Index != Source.Index ||
      state->Size != Source.Size || state->ModifiedNs != Source.ModifiedNs)
    return Why("The source changed after it was copied, so it was kept");
  // For a link the handle holds the file it leads to, which stays: the link goes.
  if (Attributes(*path) & FILE_ATTRIBUTE_REPARSE_POINT)
    return ::DeleteFileW(path->c_str()) ? Outcome{} : LastFailure();
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition,
                                      sizeof disposition)
             ? Outcome{}
             : LastFailure();
}

MoveResult MoveFileTo(const std::string& From, const std::string& To, std::string* Reason,
                      const MakeRoom& Room) {
  const auto failed = [&](Outcome Why) {
    if (Reason) *Reason = std::move(Why.Reason);
    return MoveResult::Failed;
  };
  const auto from = OsPath(From);
  const auto to = OsPath(To);
  if (!from || !to) return failed(Why("The name is not valid UTF-8"));
  const auto entry = FindEntry(*from);
  if (!entry) return failed(LastFailure());
  // Renaming a link would move the link, which may then point nowhere; copy its file.
  if (IsLink(entry->dwFileAttributes, entry->dwReserved0)) return MoveResult::CopyInstead;
  Handle in(OpenForQuery(*from));
  if (!in.Valid()) return failed(LastFailure());
  const auto source = StateOf(in.Get());
  if (!source) return failed(LastFailure());
  if (!source->Regular) return failed(Why("The source is not a regular file"));
  in.Close();

  HandleState existing;
  Outcome refusal;
  const Target target = CheckTarget(*to, *source, existing, refusal);
  if (target == Target::Refused) return failed(std::move(refusal));
  // Names that differ only in letter case are one file here: moving one onto the other
  // gives the file the new spelling. Any other second name of the file (the same
  // spelling, a short 8.3 name, a hard link) is the file itself, which moves nowhere.
  if (target == Target::Source) {
    const bool caseChange = *from != *to && ::CompareStringOrdinal(from->c_str(), -1, to->c_str(),
                                                                   -1, TRUE) == CSTR_EQUAL;
    if (!caseChange) return failed(std::move(refusal));
    return RenameToOtherCase(*from, *to) ? MoveResult::Moved : failed(LastFailure());
  }
  if (InjectedCopyFaults().RenameRefused) return MoveResult::CopyInstead;
  if (Room && target == Target::Replaceable) {
    // Room is made only where the rename can follow: on another volume the copy makes it
    // once its content is complete.
    Handle dir(OpenForQuery(DirectoryPart(*to)));
    const auto dirState = dir.Valid() ? StateOf(dir.Get()) : std::nullopt;
    if (!dirState || dirState->Volume != source->Volume) return MoveResult::CopyInstead;
    if (Outcome made = Room(); !made) return failed(std::move(made));
  }
  // Another volume (ERROR_NOT_SAME_DEVICE) or a refusal the copy may not meet (a source
  // held open by another program): the copy decides, and a source it cannot delete stays.
  // The caller has made sure that a file found at To is neither a listed source nor one
  // this run has placed.
  return ::MoveFileExW(from->c_str(), to->c_str(), MOVEFILE_REPLACE_EXISTING)
             ? MoveResult::Moved
             : MoveResult::CopyInstead;
}

MoveResult RenameIfFree(const std::string& From, const std::string& To, std::string* Reason) {
  const auto from = OsPath(From);
  const auto to = OsPath(To);
  if (from && to && ::MoveFileExW(from->c_str(), to->c_str(), 0)) return MoveResult::Moved;
  const DWORD error = from && to ? ::GetLastError() : ERROR_INVALID_NAME;
  if (error == ERROR_NOT_SAME_DEVICE) return MoveResult::CopyInstead;
  if (Reason) *Reason = SystemFailure(error).Reason;
  return MoveResult::Failed;
}

Outcome ChangeLetterCase(const std::string& From, const std::string& To) {
  const auto from = OsPath(From);
  const auto to = OsPath(To);
  if (!from || !to) return Why("The name is not valid UTF-8");
  return RenameToOtherCase(*from, *to) ? Outcome{} : LastFailure();
}

Outcome CheckWritable(const std::string& Dir) {
  const auto dir = OsPath(Dir);
  if (!dir) return Why("The name is not valid UTF-8");
  std::wstring probe;
  Handle file(CreateTempFile(WithSeparator(*dir), probe));
  if (!file.Valid()) return LastFailure();
  file.Close();
  ::DeleteFileW(probe.c_str());
  return {};
}

Outcome FlushFileSystems(const std::vector<std::string>& Dirs) {
  if (InjectedCopyFaults().FlushFails) return SystemFailure(ERROR_WRITE_FAULT);
  std::vector<std::wstring> pending;
  {
    const std::lock_guard lock(unflushedMutex);
    pending.swap(unflushed);
  }
  Outcome flushed;
  for (const std::string& dir : Dirs) {
    const auto path = Wide(dir);
    if (!path || !IsDirectory(path->empty() ? L"." : *path))
      flushed = SystemFailure(ERROR_PATH_NOT_FOUND);
  }
  for (const std::wstring& path : pending) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    // A copy that someone has deleted since has nothing left to flush.
    const DWORD error = file.Valid() ? ERROR_SUCCESS : ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
    if (!file.Valid() || !::FlushFileBuffers(file.Get())) flushed = LastFailure();
  }
  return flushed;
}

unsigned long long FileSize(const std::string& Path) {
  const auto path = OsPath(Path);
  if (!path) return 0;
  // From the directory entry: opening the file and asking its handle costs a round trip to
  // the volume's manager under Wine. A link's entry holds no size: its file is asked.
  if (WIN32_FILE_ATTRIBUTE_DATA entry{};
      ::GetFileAttributesExW(path->c_str(), GetFileExInfoStandard, &entry) &&
      !(entry.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return Join(entry.nFileSizeHigh, entry.nFileSizeLow);
  const Handle file(OpenForQuery(*path));
  const auto state = file.Valid() ? StateOf(file.Get()) : std::nullopt;
  return state ? state->Size : 0;
}

// ---- names as a directory compares them ----------------------------------------------------

bool IgnoresLetterCase(const std::string& Dir) {
  const auto dir = Wide(Dir);
  if (!dir) return false;
  const std::wstring prefix = WithSeparator(dir->empty() ? L"\\" : *dir);
  // Names here are valid UTF-8: the probe's is ASCII, ListNames gives only such names.
  const auto foundAs = [&](const std::string& Name) {
    const std::string other = OtherSpelling(Name);
    return other != Name && Attributes(prefix + *Wide(other)) != INVALID_FILE_ATTRIBUTES;
  };
  const std::string probe = NewCaseProbeName();
  Handle file(::CreateFileW((prefix + *Wide(probe)).c_str(), GENERIC_WRITE, ShareAll, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                            nullptr));
  if (file.Valid()) return foundAs(probe);
  // Nothing can be created here: ask an existing name whose other spelling is not there.
  const std::vector<std::string> names = ListNames(Dir);
  const std::string* name = NameWithoutOtherSpelling(names);
  return name && foundAs(*name);
}

// The system's upper case of the invariant locale: the mapping the NTFS upcase table was
// made from, one character to one.
std::string MapLetterCase(std::string_view Text, bool Upper) {
  const auto wide = Wide(Text);
  if (!wide || wide->empty()) {
    std::string mapped(Text);
    for (char& c : mapped) c = Upper ? AsciiUpper(c) : AsciiLower(c);
    return mapped;
  }
  std::wstring result(wide->size(), L'\0');
  const int length =
      ::LCMapStringEx(LOCALE_NAME_INVARIANT, Upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE,
                      wide->c_str(), static_cast<int>(wide->size()), result.data(),
                      static_cast<int>(result.size()), nullptr, nullptr, 0);
  result.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  // The invariant table keeps the capital dotted I (U+0130); its simple lower-case mapping
  // is a plain i, as the other platform gives it.
  if (!Upper && result.size() == wide->size())
    std::replace(result.begin(), result.end(), L'\u0130', L'i');
  return Utf8(result).value_or(std::string(Text));
}

std::string FoldLetterCase(std::string_view Name) {
  return MapLetterCase(Name, true);
}

std::string ResolvedDirectory(const std::string& Dir) {
  const auto dir = Wide(Dir);
  if (!dir) return Dir;
  const std::wstring path = dir->empty() ? L"\\" : *dir;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return Dir;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  // "C:\" stays the root; "C:\a\" loses its closing separator.
  if (full.size() > 3 && IsSeparator(full.back())) full.pop_back();
  return Utf8(full).value_or(Dir);
}

void ForEachName(const std::string& Dir, const std::function<void(std::string_view)>& Found) {
  const auto dir = Wide(Dir);
  if (!dir) return;
  WIN32_FIND_DATAW data;
  HANDLE search = ::FindFirstFileExW((WithSeparator(*dir) + L'*').c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (const auto utf8 = Utf8(name)) Found(*utf8);
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
}

std::vector<std::string> ListNames(const std::string& Dir) {
  std::vector<std::string> names;
  ForEachName(Dir, [&](std::string_view Name) { names.emplace_back(Name); });
  return names;
}

// ---- where the program lives -------------------------------------------------------------

namespace {

// Program Files denies users write access whatever the attributes say, so only a real
// file shows whether the directory takes one.
bool DirectoryWritable(const std::wstring& Dir) {
  const std::wstring probe =
      Dir + L".tessaloom-write-test-" + std::to_wstring(::GetCurrentProcessId());
  Handle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return file.Valid();
}

}  // namespace

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) {
      path.resize(length);
      return Utf8(path).value_or(std::string());
    }
    path.resize(path.size() * 2);
  }
}

std::string HomeDirectory() {
  std::wstring home = EnvironmentVariable(L"USERPROFILE");
  if (home.empty()) home = EnvironmentVariable(L"HOMEDRIVE") + EnvironmentVariable(L"HOMEPATH");
  return Utf8(WithSeparator(home)).value_or("\\");
}

std::string SettingsDirectory(const std::string& ExeDir, const std::string& IniFileName) {
  if (const auto exeDir = Wide(ExeDir)) {
    const std::wstring dir = WithSeparator(*exeDir);
    const auto iniName = Wide(IniFileName);
    // The installer leaves its uninstaller beside the program; an installed program keeps
    // its settings per user even where it could write beside itself (an administrator).
    const bool installed = IsFile(dir + L"uninstall.exe");
    if ((iniName && IsFile(dir + *iniName)) || (!installed && DirectoryWritable(dir)))
      return *Utf8(dir);
  }
  std::wstring appData = EnvironmentVariable(L"APPDATA");
  if (appData.empty()) appData = EnvironmentVariable(L"USERPROFILE");
  const std::wstring dir = WithSeparator(appData) + L"tessaloom\\";
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return Utf8(dir).value_or(std::string());
}

}  // namespace tessaloom::platform
