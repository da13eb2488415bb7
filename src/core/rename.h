#pragma once

#include <cstddef>
#include <string>

#include "common.h"

namespace tessaloom {

// Copied: entries now at their target. Deleted: sources gone from their place (a rename
// counts in both). Failed: entries that did not reach their target.
struct TRenameSummary {
  std::size_t Copied = 0, Failed = 0, Deleted = 0;
};

// Copies (or, with Move, moves) every entry into OutDirText + SEP under its OutputFileName.
// Throws Exception before touching any file when the plan would destroy data.
TRenameSummary GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                        bool Move);

}  // namespace tessaloom
