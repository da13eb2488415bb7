#pragma once

// How a path splits into its directory and its name: one rule for the whole program.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaloom {

// The separator of the system the build chose its platform layer for ('\\' on Windows,
// '/' elsewhere): src/core/CMakeLists.txt sets TESSALOOM_SEPARATOR beside that choice.
inline constexpr char SEP = static_cast<char>(TESSALOOM_SEPARATOR);

// What separates the parts of a path: SEP, and "/", which Windows takes as well.
inline constexpr std::string_view PathSeparators = SEP == '/' ? "/" : "\\/";

// Whether C is one of PathSeparators, tested without a search: it runs for every
// character of every name.
inline constexpr bool IsSeparator(char C) {
  return C == SEP || C == '/';
}

// Where the last part of Path starts: after its last separator or, on Windows, a drive's
// colon ("C:name"); 0 for a bare name.
std::size_t FileNameStart(std::string_view Path);

// "dir/sub/name" -> "name".
std::string_view FileNameOf(std::string_view Path);

// "dir/sub/name" -> "dir/sub/": Path up to its last part, the separator kept; "" for a
// bare name.
std::string DirectoryOf(std::string_view Path);

// Dir as the start of the paths inside it: "dir" and "dir/" -> "dir/" (SEP added only where
// Dir does not end in a separator already); "" -> SEP, the root.
std::string DirectoryPrefix(std::string_view Dir);

}  // namespace tessaloom
