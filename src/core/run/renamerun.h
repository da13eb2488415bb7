#pragma once

// The run of a plan: its entries copied or moved by a few workers, its journal written,
// the sources copied to another file system deleted in batches. GoRename (rename.cpp)
// checks the plan and the output directory first; TRenameRun (rename.h), defined beside
// the run, runs it on a thread of its own. Internal to the engine.

#include <string>
#include <vector>

#include "rename.h"
#include "renameplan.h"

namespace tessaloom {

// The output directory must take new files, or the directory its missing part is made
// in: checked before anything is touched. Throws Exception when it cannot. OutDir ends in
// SEP.
void CheckOutputDirectory(const std::string& OutDir);

// Runs Plan, which refuses no entry of Files (ThrowIfRefused), into OutDir (ends in SEP),
// which CheckOutputDirectory has accepted. Throws Exception before touching any file when
// its journal cannot be begun, and rethrows what escaped a worker.
TRenameResult RunPlan(const AFilenamesConstainer& Files, std::string OutDir,
                      std::vector<TPlannedEntry> Plan, const TRenameOptions& Options);

}  // namespace tessaloom
