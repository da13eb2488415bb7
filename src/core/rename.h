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
// Throws Exception before touching any file when the plan would destroy data. An entry
// whose target leads to a file this run has already put in place is left alone (Failed).
TRenameSummary GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                        bool Move);

// The plan guard of GoRename: throws Exception, naming the first colliding entries, when
// two entries share a target or a target is another entry's source: spelled alike, or an
// existing file reached by another path (links, "..", letter case). OutDir ends in SEP.
// An entry whose target is its own source, or names a directory, collides with nothing:
// its copy just fails.
void CheckRenamePlan(const AFilenamesConstainer& Files, const std::string& OutDir);

}  // namespace tessaloom
