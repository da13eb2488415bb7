// What the command line prints: the plan before a run, the outcome after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"

namespace tessaloom::cli {

// What happens, or happened, to one entry.
enum class EntryStatus { New, Replaces, Unchanged, Collision, Done, Failed, NotDone };

struct TEntryReport {
  std::string Source, Target;  // the paths the run uses
  // What the user sees: the parts below the input and the output directory.
  std::size_t ShownSourceFrom = 0, ShownTargetFrom = 0;
  std::string_view ShownSource() const { return std::string_view(Source).substr(ShownSourceFrom); }
  std::string_view ShownTarget() const { return std::string_view(Target).substr(ShownTargetFrom); }
  EntryStatus Status = EntryStatus::New;
  std::string Reason;  // why it failed
};

// One report row per entry, with the plan's status: a target shared with another entry
// (Collision), the entry's own source spelled alike (Unchanged), or an existing file that the run
// would replace (Replaces; a listed source that a move takes away first does not count).
std::vector<TEntryReport> PlanReport(const AFilenamesConstainer& Files, const std::string& InputDir,
                                     const std::string& OutputDir, bool Move);

// Source and target columns aligned, a mark after each target that is not plainly new.
std::string TextReport(const std::vector<TEntryReport>& Entries);

// A JSON array of {"source", "target", "status"[, "reason"]}; bytes that are not UTF-8
// show as U+FFFD.
std::string JsonReport(const std::vector<TEntryReport>& Entries);

std::size_t CountStatus(const std::vector<TEntryReport>& Entries, EntryStatus Status);

}  // namespace tessaloom::cli
