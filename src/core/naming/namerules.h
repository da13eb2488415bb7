#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"

namespace tessaloom {

// Placeholders of a rule cell.
inline constexpr std::string_view CONST_FILTER_FILENAME = "%(Filename)%";
inline constexpr std::string_view CONST_FILTER_FILEDIR = "%(FileDir)%";

struct TNameOptions {
  bool FullPath = false, Lowercase = false, ReplaceD = false;
  std::string Prefix;                             // "insert to filename"
  std::vector<std::array<std::string, 2>> Rules;  // data rows: {find what, rename to}
};

// The new name of one entry; Counter is its position in the list, from 1. With ReplaceD the
// typed text (the prefix and the rules' own "rename to" text) is a FormatCounter template,
// while the file's own text (its name or full path, and the values the placeholders put
// into a "rename to" cell) comes out as it is, whatever "%" it holds.
std::string ApplyFilters(const TFilenameContainer& Container, int32_t Counter,
                         const TNameOptions& Options);

// Fills Template's "%d"-style conversions with Counter; throws EConvertError.
std::string FormatCounter(std::string_view Template, int32_t Counter);

}  // namespace tessaloom
