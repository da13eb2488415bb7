#pragma once

// Helpers shared by the Windows platform sources only: UTF-8 at the interface, UTF-16 at
// the OS, and the system's text for a failure.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace tessaloom::platform {

// Strict both ways: text that does not convert names no file, and converting it with
// replacement characters could name a different one.
std::optional<std::wstring> Wide(std::string_view Text);
std::optional<std::string> Utf8(std::wstring_view Text);

// A path the OS can be given: valid UTF-8, not empty.
std::optional<std::wstring> OsPath(std::string_view Path);

// The value of the environment variable Name; empty when it is not set.
std::wstring EnvironmentVariable(const wchar_t* Name);

// The failure whose error code is Error, with the system's text for it.
Outcome SystemFailure(DWORD Error);
Outcome LastFailure();  // of GetLastError()

// Writes all of Data to File; false on any failure, with the thread's last error set.
bool WriteAll(HANDLE File, std::string_view Data);

// The state of the open file File; none for a directory. Its volume's serial number is
// kept as KeepVolumeSerials says.
std::optional<FileState> FileStateOf(HANDLE File);

}  // namespace tessaloom::platform
