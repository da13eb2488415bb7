#pragma once

// How each entry's target stands before a run, for a preview: cheap enough for every
// refresh of the names.

#include <string>
#include <vector>

#include "common.h"

namespace tessaloom {

enum class TTargetMark : unsigned char {
  None,
  Collision,  // another entry has the same target
  Replaces,   // the target exists and is no entry's source: the run replaces it
};

// One mark per entry of Files, targets below OutDir (not empty, ends in SEP). Targets are compared as
// spelled (the run's own check also catches spellings one file system takes for the
// same); a target that is another entry's source (renaming in place) is not marked. Each
// target directory is listed once; no file is examined one by one.
std::vector<TTargetMark> TargetMarks(const AFilenamesConstainer& Files, const std::string& OutDir);

}  // namespace tessaloom
