// What the command line prints: the plan before a run, the outcome after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common.h"

namespace tessaloom::cli {

// What happens, or happened, to one entry.
enum class EntryStatus { New, Replaces, Unchanged, Collision, Refused, Done, Failed, NotDone };

// One row per entry of the file list, in its order; the paths come from the list itself.
struct TEntryReport {
  EntryStatus Status = EntryStatus::New;
  std::string Reason;  // why it failed, or was refused
  // Which date a date placeholder took ("taken", "created", "modified"), and how a
  // value came about where the file lacked it.
  std::string Date, Note;
};

// The rows as the run's own plan sees them: the entry's own source spelled alike
// (Unchanged), an existing file that the run replaces (Replaces), a target shared with
// another entry (Collision), a name the plan refuses (Refused, with its reason). When the
// plan refuses any entry, returns why. OutputDir ends in SEP.
std::optional<std::string> PlanReport(const AFilenamesConstainer& Files,
                                      const std::string& OutputDir,
                                      std::vector<TEntryReport>& Entries);

// Source and target columns aligned, the source below InputDir, the target below the
// output directory; a mark after each target that is not plainly new.
std::string TextReport(const AFilenamesConstainer& Files, const std::string& InputDir,
                       const std::vector<TEntryReport>& Entries);

// A JSON array of {"source", "target", "status"[, "reason"][, "date"][, "note"]} with whole
// paths; bytes that
// are not UTF-8 show as U+FFFD. OutputDir ends in SEP.
std::string JsonReport(const AFilenamesConstainer& Files, const std::string& OutputDir,
                       const std::vector<TEntryReport>& Entries);

std::size_t CountStatus(const std::vector<TEntryReport>& Entries, EntryStatus Status);

}  // namespace tessaloom::cli
