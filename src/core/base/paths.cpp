#include "paths.h"

namespace tessaloom {

std::size_t FileNameStart(std::string_view Path) {
  // A loop, not find_last_of: that searches its set for every character, and this runs
  // for every name.
  for (std::size_t pos = Path.size(); pos > 0; --pos) {
    const char c = Path[pos - 1];
    if (IsSeparator(c) || (SEP != '/' && c == ':')) return pos;
  }
  return 0;
}

std::string_view FileNameOf(std::string_view Path) {
  return Path.substr(FileNameStart(Path));
}

std::string DirectoryOf(std::string_view Path) {
  return std::string(Path.substr(0, FileNameStart(Path)));
}

std::string DirectoryPrefix(std::string_view Dir) {
  std::string prefix(Dir);
  if (prefix.empty() || !IsSeparator(prefix.back())) prefix += SEP;
  return prefix;
}

}  // namespace tessaloom
