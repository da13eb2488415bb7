// What the Windows tests of the platform layer share beside testsupport.h: file attributes
// and another program's handle on a file. A header of its own, as only these tests may
// see <windows.h> (its macros rename functions of the form).
#pragma once
#ifdef _WIN32
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "testsupport.h"

namespace tessaloom::test {

inline DWORD AttributesOf(const std::string& Path) {
  return ::GetFileAttributesW(PathOf(Path).c_str());
}

inline void SetAttributes(const std::string& Path, DWORD Attributes) {
  ASSERT_TRUE(::SetFileAttributesW(PathOf(Path).c_str(), Attributes)) << Path;
}

// Another program's handle on a file, sharing only what Share allows.
class OpenedElsewhere {
 public:
  OpenedElsewhere(const std::string& Path, DWORD Access, DWORD Share)
      : handle(::CreateFileW(PathOf(Path).c_str(), Access, Share, nullptr, OPEN_EXISTING, 0,
                             nullptr)) {}
  ~OpenedElsewhere() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  OpenedElsewhere(const OpenedElsewhere&) = delete;
  OpenedElsewhere& operator=(const OpenedElsewhere&) = delete;
  bool Valid() const { return handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle;
};

}  // namespace tessaloom::test
#endif
