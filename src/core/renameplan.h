#pragma once

// The plan of a rename run: every entry's source and target as the file systems will read
// them, examined before any file is touched.

#include <cstddef>
#include <string>
#include <vector>

#include "common.h"
#include "renameorder.h"

namespace tessaloom {

enum class TPlannedKind {
  Transfer,    // a copy, or a move, of the source to another name
  OwnSource,   // the target is the source itself, spelled alike: nothing to do
  CaseChange,  // the target is the source under another letter case of its name
  Directory,   // the new name is empty, "." or "..": the target is a directory
};

// The paths of an entry as a run uses them: source, and target below OutDir (ends in SEP).
std::string SourcePath(const TFilenameContainer& File);
std::string TargetPath(const std::string& OutDir, const TFilenameContainer& File);

struct TPlannedEntry {
  TPlannedKind Kind = TPlannedKind::Transfer;
  // The target's directory held a file of that name (under its letter-case rule) that no
  // entry lists: the run replaces it.
  bool ReplacesExisting = false;
  // The entry whose source is this entry's target (renaming in place), or NoEntry: the
  // target is free only once that entry has left its source.
  std::size_t WaitsFor = NoEntry;
};

// What each entry of Files does, in list order, with its target below OutDir (ends in SEP).
// Paths are compared after resolving their directories (links, "." and ".."), and names
// under the letter-case rule of their directory (found once per directory by a probe
// file), so two spellings of one file on a file system that ignores case are one file.
// Throws Exception, naming the first colliding entries, when two entries share a target, or
// a target is an existing file that another entry reaches by another path (a link), or
// the source of an entry that stays where it is; touches nothing but the probes.
std::vector<TPlannedEntry> MakeRenamePlan(const AFilenamesConstainer& Files,
                                          const std::string& OutDir);

}  // namespace tessaloom
