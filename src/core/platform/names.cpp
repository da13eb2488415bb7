// Name order and name rules shared by every platform.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "ascii.h"
#include "platform/fs.h"
#include "platform/shared.h"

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

// Every temporary file of the platform is named so: hidden, and known by its two ends.
constexpr std::string_view TemporaryPrefix = ".tessaloom-", TemporarySuffix = ".tmp";

std::string TemporaryName(std::string_view Middle) {
  std::string name(TemporaryPrefix);
  name += Middle;
  name += TemporarySuffix;
  return name;
}

}  // namespace

std::string NewTemporaryName() {
  static std::atomic<unsigned long long> sequence{
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (ProcessId() << 32)};
  // splitmix64: names that differ even when several processes start together.
  unsigned long long z = (sequence += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", z);
  return TemporaryName(hex);
}

std::string NewCaseProbeName() {
  static std::atomic<unsigned> probes{0};
  return TemporaryName("case-probe-" + std::to_string(ProcessId()) + "-" +
                       std::to_string(++probes));
}

bool IsTemporaryName(std::string_view Name) {
  return Name.starts_with(TemporaryPrefix) && Name.ends_with(TemporarySuffix);
}

std::string OtherSpelling(std::string Name) {
  for (char& c : Name) {
    if (AsciiUpper(c) != AsciiLower(c)) {
      c = c == AsciiUpper(c) ? AsciiLower(c) : AsciiUpper(c);
      break;
    }
  }
  return Name;
}

const std::string* NameWithoutOtherSpelling(const std::vector<std::string>& Names) {
  const std::unordered_set<std::string_view> listed(Names.begin(), Names.end());
  for (const std::string& name : Names) {
    const std::string other = OtherSpelling(name);
    if (other != name && !listed.contains(other)) return &name;
  }
  return nullptr;
}

std::string KeptName(std::string_view Name, int Attempt) {
  std::string name(Name);
  if (Attempt > 1) name += "." + std::to_string(Attempt);
  return name;
}

bool IsKeptName(std::string_view Entry, std::string_view Name) {
  if (!Entry.starts_with(Name)) return false;
  Entry.remove_prefix(Name.size());
  return Entry.empty() || (Entry.size() > 1 && Entry[0] == '.' &&
                           Entry.find_first_not_of("0123456789", 1) == std::string_view::npos);
}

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
