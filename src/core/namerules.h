#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"

namespace tessaloom {

struct TNameOptions {
  bool FullPath = false, Lowercase = false, ReplaceD = false;
  std::string Prefix;                             // "insert to filename"
  std::vector<std::array<std::string, 2>> Rules;  // data rows: {find what, rename to}
};

// The new name of one entry; Counter is its position in the list, from 1.
std::string ApplyFilters(const TFilenameContainer& Container, int32_t Counter,
                         const TNameOptions& Options);

// Fills Template's "%d"-style conversions with Counter; throws EConvertError.
std::string FormatCounter(std::string_view Template, int32_t Counter);

}  // namespace tessaloom
