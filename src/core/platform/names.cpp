// Name order and name rules shared by every platform.

#include <algorithm>

#include "ascii.h"
#include "platform/fs.h"

namespace tessaloom::platform {

namespace {

unsigned char FoldCase(char c) {
  return static_cast<unsigned char>(AsciiUpper(c));
}

// The length of Name as the file system counts it.
std::size_t NameLength(std::string_view Name) {
#ifdef _WIN32
  // UTF-16 units: one per character, two for one past U+FFFF (a 4-byte UTF-8 sequence).
  std::size_t units = 0;
  for (const char c : Name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
#else
  return Name.size();
#endif
}

bool RefusedByWindows(std::string_view Name) {
  if (Name.back() == ' ' || Name.back() == '.') return true;
  return std::any_of(Name.begin(), Name.end(), [](char C) {
    return static_cast<unsigned char>(C) < 0x20 ||
           std::string_view("<>:\"\\|?*").find(C) != std::string_view::npos;
  });
}

}  // namespace

NameFault CheckName(std::string_view Name, bool IgnoresCase) {
  constexpr std::size_t MaxNameLength = 255;
  if (NameLength(Name) > MaxNameLength) return NameFault::TooLong;
#ifdef _WIN32
  IgnoresCase = true;
#endif
  return IgnoresCase && RefusedByWindows(Name) ? NameFault::Characters : NameFault::None;
}

bool NameLess(std::string_view A, std::string_view B) {
  const std::size_t common = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char a = FoldCase(A[i]), b = FoldCase(B[i]);
    if (a != b) return a < b;
  }
  if (A.size() != B.size()) return A.size() < B.size();
  return A < B;  // same name but for case: the raw bytes decide
}

}  // namespace tessaloom::platform
