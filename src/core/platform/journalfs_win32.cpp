#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "paths.h"
#include "platform/journalfs.h"
#include "platform/shared.h"
#include "platform/win32_io.h"

namespace tessaloom::platform {

namespace {

Outcome BadName() {
  return SystemFailure(ERROR_INVALID_NAME);
}

std::string NameOf(const std::string& Path) {
  return std::string(FileNameOf(Path));
}

bool MakeDirs(const std::string& Path) {
  const auto wide = OsPath(Path);
  if (!wide) return false;
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return attributes & FILE_ATTRIBUTE_DIRECTORY;
  const auto separator = Path.find_last_of("\\/");
  if (separator != std::string::npos && separator > 0 && Path[separator - 1] != ':' &&
      !MakeDirs(Path.substr(0, separator)))
    return false;
  return ::CreateDirectoryW(wide->c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// Running under Wine, whose shell keeps its bin in the freedesktop.org trash of the Linux
// home, and which cannot list a file's links (asking ends the program).
bool UnderWine() {
  static const bool wine = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
  }();
  return wine;
}

// A new hard link to File in its own directory, under a name no file has; "" if none.
std::string LinkBeside(const std::string& File) {
  const std::string dir = DirectoryOf(File);
  const auto from = OsPath(File);
  for (unsigned attempt = 0; from && attempt < 100; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, ".tessaloom-%08lx-%u.kept", ::GetCurrentProcessId(),
                  static_cast<unsigned>(::GetTickCount64()) + attempt);
    const std::string link = dir + name;
    if (::CreateHardLinkW(OsPath(link)->c_str(), from->c_str(), nullptr)) return link;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return "";
}

// A new hard link to File in KeepDir (made as needed) under a free name (KeptName); ""
// if none, GetLastError telling why.
std::string LinkInto(const std::string& KeepDir, const std::string& File) {
  const auto from = OsPath(File);
  if (!from || !MakeDirs(KeepDir)) return "";
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string kept = KeepDir + "\\" + KeptName(NameOf(File), attempt);
    const auto wide = OsPath(kept);
    if (!wide) return "";
    // Another worker of the run may take a name at the same time: the link is made only
    // under a free one.
    if (::CreateHardLinkW(wide->c_str(), from->c_str(), nullptr)) return kept;
    if (const DWORD error = ::GetLastError();
        error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
      return "";
  }
  return "";
}

// Every name of the file that File names, below its volume's root ("\dir\name").
std::vector<std::wstring> LinkNames(const std::wstring& File) {
  std::vector<std::wstring> names;
  if (UnderWine()) return names;
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = static_cast<DWORD>(name.size());
  HANDLE find = ::FindFirstFileNameW(File.c_str(), 0, &length, name.data());
  if (find == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_MORE_DATA) {
    name.resize(length);
    find = ::FindFirstFileNameW(File.c_str(), 0, &length, name.data());
  }
  if (find == INVALID_HANDLE_VALUE) return names;
  for (;;) {
    names.emplace_back(name.c_str());
    length = static_cast<DWORD>(name.size());
    bool next = ::FindNextFileNameW(find, &length, name.data());
    if (!next && ::GetLastError() == ERROR_MORE_DATA) {
      name.resize(length);
      next = ::FindNextFileNameW(find, &length, name.data());
    }
    if (!next) break;
  }
  ::FindClose(find);
  return names;
}

// Hands File to the shell to put into its bin, without a question or a window.
void Recycle(const std::wstring& File) {
  std::wstring full(MAX_PATH, L'\0');
  const DWORD length =
      ::GetFullPathNameW(File.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return;  // the shell takes no longer path
  full.resize(length);
  full.push_back(L'\0');  // the list of files ends with an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = full.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  ::SHFileOperationW(&operation);
}

// Where the bin put the file that Link names: its new name, which Names (the file's names
// before) did not have, and the bin's record of it beside it ($R... and $I...).
std::optional<Trashed> FindInBin(const std::wstring& Link, const std::vector<std::wstring>& Names) {
  std::wstring root(MAX_PATH, L'\0');
  if (!::GetVolumePathNameW(Link.c_str(), root.data(), static_cast<DWORD>(root.size())))
    return std::nullopt;
  root.resize(std::wcslen(root.c_str()));
  if (!root.empty() && root.back() == L'\\') root.pop_back();
  for (const std::wstring& name : LinkNames(Link)) {
    if (std::find(Names.begin(), Names.end(), name) != Names.end()) continue;
    const std::wstring item = root + name;
    const auto path = Utf8(item);
    if (!path) continue;
    Trashed found{*path, ""};
    const std::size_t slash = item.find_last_of(L'\\') + 1;
    if (item.compare(slash, 2, L"$R") == 0) {
      std::wstring record = item;
      record[slash + 1] = L'I';
      if (::GetFileAttributesW(record.c_str()) != INVALID_FILE_ATTRIBUTES)
        found.InfoPath = Utf8(record).value_or("");
    }
    return found;
  }
  return std::nullopt;
}

// The trash directory Wine's shell uses: $XDG_DATA_HOME/Trash, or the home's
// .local/share/Trash.
std::wstring WineTrash() {
  std::wstring dataHome = EnvironmentVariable(L"WINE_HOST_XDG_DATA_HOME");
  if (dataHome.empty()) dataHome = EnvironmentVariable(L"XDG_DATA_HOME");
  std::wstring trash;
  if (!dataHome.empty() && dataHome[0] == L'/') {
    trash = L"\\\\?\\unix" + dataHome + L"/Trash";
  } else {
    const std::wstring home = EnvironmentVariable(L"WINEHOMEDIR");  // \??\Z:\home\name
    if (home.size() < 4) return L"";
    trash = L"\\\\?\\" + home.substr(4) + L"\\.local\\share\\Trash";
  }
  std::replace(trash.begin(), trash.end(), L'/', L'\\');
  return trash;
}

// Wine's shell makes only the last directory of its trash, once in a process, and deletes
// for good when it cannot: the trash is made whole before it is first used.
void MakeWineTrash() {
  const std::wstring trash = WineTrash();
  if (trash.empty()) return;
  for (const wchar_t* part : {L"\\files", L"\\info"})
    if (const auto dir = Utf8(trash + part)) MakeDirs(*dir);
}

// Where Wine's shell put File, which was the file State describes: a file of its name in
// the trash's files/, or of its name and "-" and a suffix, that is still that file.
std::optional<Trashed> FindInWineTrash(const std::string& File, const FileState& State) {
  const auto name = Wide(NameOf(File));
  const std::wstring trash = WineTrash();
  if (!name || trash.empty()) return std::nullopt;
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW((trash + L"\\files\\" + *name + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<Trashed> found;
  do {
    const std::wstring entryName = entry.cFileName;
    if (entryName != *name && entryName.compare(0, name->size() + 1, *name + L"-") != 0) continue;
    const auto path = Utf8(trash + L"\\files\\" + entryName);
    const auto record = Utf8(trash + L"\\info\\" + entryName + L".trashinfo");
    FileState now;
    // Wine numbers volumes by drive, not by file system: the trash seems on another.
    if (path && record && GetFileState(*path, now) && now.Index == State.Index &&
        now.Size == State.Size && now.ModifiedNs == State.ModifiedNs)
      found = Trashed{*path, *record};
  } while (!found && ::FindNextFileW(find, &entry));
  ::FindClose(find);
  return found;
}
}  // namespace

bool GetFileState(const std::string& Path, FileState& State) {
  const auto path = OsPath(Path);
  if (!path) return false;
  HANDLE file = ::CreateFileW(
      path->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::optional<FileState> state = FileStateOf(file);
  ::CloseHandle(file);
  if (!state) return false;
  State = *state;
  return true;
}

AppendFile::~AppendFile() {
  Close();
}

Outcome AppendFile::Create(const std::string& Path) {
  Close();
  const auto path = OsPath(Path);
  if (!path) return BadName();
  HANDLE file = ::CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastFailure();
  handle = file;
  return {};
}

Outcome AppendFile::Open(const std::string& Path) {
  Close();
  const auto path = OsPath(Path);
  if (!path) return BadName();
  HANDLE file = ::CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastFailure();
  handle = file;
  return {};
}

Outcome AppendFile::Append(std::string_view Data) {
  return WriteAll(handle, Data) ? Outcome{} : LastFailure();
}

Outcome AppendFile::Sync() {
  return ::FlushFileBuffers(handle) ? Outcome{} : LastFailure();
}

void AppendFile::Close() {
  if (handle) ::CloseHandle(handle);
  handle = nullptr;
}

bool AppendFile::IsOpen() const {
  return handle != nullptr;
}

Outcome MoveToTrash(const std::string& Path, const std::string& KeepDir, Trashed& Where) {
  const auto from = OsPath(Path);
  if (!from) return BadName();
  FileState state;
  if (!GetFileState(Path, state)) return LastFailure();
  if (InjectedCopyFaults().TrashRefused) return {"No Recycle Bin takes it"};

  // The shell deletes for good what its bin does not take (no bin on the volume, a file
  // too big for it) and does not say where it put what it took. A second link to the
  // file, made first, keeps the file whatever the shell does, and leads to it in the bin:
  // with the journal, or beside the file when the journal lies on another volume.
  std::string link = KeepDir.empty() ? "" : LinkInto(KeepDir, Path);
  if (link.empty()) link = LinkBeside(Path);
  if (link.empty()) return LastFailure();
  const std::wstring linkWide = *OsPath(link);
  const std::vector<std::wstring> names = LinkNames(linkWide);
  if (UnderWine()) MakeWineTrash();
  Recycle(*from);
  if (::GetFileAttributesW(from->c_str()) != INVALID_FILE_ATTRIBUTES) {
    ::DeleteFileW(linkWide.c_str());  // the bin did not take it
    return {"No Recycle Bin takes it"};
  }
  const std::optional<Trashed> recycled =
      UnderWine() ? FindInWineTrash(Path, state) : FindInBin(linkWide, names);
  if (recycled && ::DeleteFileW(linkWide.c_str())) {
    Where = *recycled;
    return {};
  }
  // Deleted, or in the bin where it cannot be found again: the link keeps the file, with
  // the journal when it can.
  if (!KeepDir.empty() && link.compare(0, KeepDir.size(), KeepDir) != 0 &&
      KeepFile(link, KeepDir, Where))
    return {};
  Where = {link, "", true};
  return {};
}

bool FindInTrash(const std::string& Path, const FileState& Was, const std::string& KeepDir,
                 Trashed& Where) {
  if (UnderWine()) {
    if (const std::optional<Trashed> found = FindInWineTrash(Path, Was)) {
      Where = *found;
      return true;
    }
  }
  // Kept with the journal, or by the link kept while the bin took it.
  if (KeepDir.empty()) return false;
  std::string kept = FindKept(KeepDir, FileNameOf(Path), Was);
  if (kept.empty()) return false;
  Where = {std::move(kept), ""};
  return true;
}

bool RemoveEmptyDirectory(const std::string& Dir) {
  const auto dir = OsPath(Dir);
  return dir && ::RemoveDirectoryW(dir->c_str());
}

Outcome RestoreFromTrash(const Trashed& Where, const std::string& Path) {
  const auto from = OsPath(Where.TrashedPath), to = OsPath(Path);
  if (!from || !to) return BadName();
  if (!::MoveFileExW(from->c_str(), to->c_str(), 0)) return LastFailure();
  if (!Where.InfoPath.empty())
    if (const auto info = OsPath(Where.InfoPath)) ::DeleteFileW(info->c_str());
  return {};
}

}  // namespace tessaloom::platform
