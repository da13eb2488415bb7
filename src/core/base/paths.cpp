#include "paths.h"

namespace tessaloom {

std::size_t FileNameStart(std::string_view Path) {
  constexpr std::string_view ends = SEP == '/' ? "/" : "\\/:";
  const std::size_t separator = Path.find_last_of(ends);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string_view FileNameOf(std::string_view Path) {
  return Path.substr(FileNameStart(Path));
}

std::string DirectoryOf(std::string_view Path) {
  return std::string(Path.substr(0, FileNameStart(Path)));
}

}  // namespace tessaloom
