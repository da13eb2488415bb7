#include <windows.h>

#include <optional>
#include <string>

#include "platform/journalfs.h"
#include "platform/win32_io.h"

namespace tessaloom::platform {

namespace {

Outcome BadName() {
  return SystemFailure(ERROR_INVALID_NAME);
}

std::string NameOf(const std::string& Path) {
  return Path.substr(Path.find_last_of("\\/") + 1);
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

}  // namespace

bool GetFileState(const std::string& Path, FileState& State) {
  const auto path = OsPath(Path);
  if (!path) return false;
  HANDLE file = ::CreateFileW(
      path->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const auto join = [](DWORD High, DWORD Low) {
    return (static_cast<unsigned long long>(High) << 32) | Low;
  };
  constexpr long long TicksFrom1601To1970 = 116444736000000000LL;
  const long long ticks = static_cast<long long>(
      join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  State = {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
           join(info.nFileSizeHigh, info.nFileSizeLow), (ticks - TicksFrom1601To1970) * 100};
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
  while (!Data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(Data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, Data.data(), chunk, &written, nullptr) || written == 0)
      return LastFailure();
    Data.remove_prefix(written);
  }
  return {};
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

// The Recycle Bin gives no way back that a program can rely on (restoring goes through
// the shell's folder of deleted items, by display name): the replaced file is kept with
// the journal instead, on the same volume, where undo finds it.
Outcome MoveToTrash(const std::string& Path, const std::string& KeepDir, Trashed& Where) {
  const auto from = OsPath(Path);
  if (!from) return BadName();
  if (!MakeDirs(KeepDir)) return LastFailure();
  for (int attempt = 1; attempt < 10000; ++attempt) {
    std::string kept = KeepDir + "\\" + NameOf(Path);
    if (attempt > 1) kept += "." + std::to_string(attempt);
    const auto to = OsPath(kept);
    if (!to) return BadName();
    if (::MoveFileExW(from->c_str(), to->c_str(), 0)) {
      Where = {kept, ""};
      return {};
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return SystemFailure(error);
  }
  return {"No free name to keep the replaced file"};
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
