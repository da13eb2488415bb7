#include "common.h"

#include <cstdio>

#include "platform/fs.h"

namespace tessaloom {

// ---- directory creation ---------------------------------------------------------------

int32_t Last(std::string_view What, std::string_view Where) {
  if (What.empty() || Where.size() < What.size()) return 0;
  for (std::size_t pos = Where.size() - What.size() + 1; pos >= 1; --pos) {
    if (Where.substr(pos - 1, What.size()) == What) return static_cast<int32_t>(pos);
  }
  return 0;
}

void MakeDir(const std::string& Dir) {
  if (platform::DirectoryExists(Dir)) return;
  const int32_t ind = Last(std::string_view(&SEP, 1), Dir);
  const std::string prevDir = ind > 1 ? Dir.substr(0, static_cast<std::size_t>(ind) - 1) : "";
  // An empty PrevDir ends the recursion; Dir itself is still created, so a relative path
  // lands below the current directory.
  if (!prevDir.empty() && !platform::DirectoryExists(prevDir)) MakeDir(prevDir);
  platform::CreateDir(Dir);
}

// ---- date stamps ----------------------------------------------------------------------

std::string GetDateTimeString(const std::tm& D, bool Time) {
  char text[64];
  int length = std::snprintf(text, sizeof text, "%4d%02d%02d", D.tm_year + 1900, D.tm_mon + 1,
                             D.tm_mday);
  if (Time) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                            "%02d%02d%02d", D.tm_hour, D.tm_min, D.tm_sec);
  }
  return Replace(std::string_view(text, static_cast<std::size_t>(length)), " ", "0");
}

}  // namespace tessaloom
