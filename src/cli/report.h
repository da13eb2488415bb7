// What the command line prints: the plan before a run, the outcome after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filelist.h"

namespace tessaloom::cli {

// What happens, or happened, to one entry.
enum class EntryStatus : unsigned char {
  New,
  Replaces,
  Unchanged,
  Collision,
  Refused,
  Done,
  Failed,
  NotDone
};

// One row per entry of the file list, in its order; the paths come from the list itself.
// Kept small: a million rows cost a byte each, and the texts only where an entry has one.
struct TReportRows {
  std::vector<EntryStatus> Status;
  std::unordered_map<std::size_t, std::string> Reasons;  // why it failed, or was refused
  // Which date a date placeholder took ("taken", "created", "modified"), and how a value
  // came about where the file lacked it; empty when no facts were read.
  std::vector<std::string_view> Dates;
  std::vector<const char*> Notes;

  explicit TReportRows(std::size_t Count) : Status(Count) {}
  std::size_t Count(EntryStatus Wanted) const;
};

// The rows as the run's own plan sees them: the entry's own source spelled alike
// (Unchanged), an existing file that the run replaces (Replaces), a target shared with
// another entry (Collision), a name the plan refuses (Refused, with its reason). When the
// plan refuses any entry, returns why. OutputDir ends in SEP.
std::optional<std::string> PlanReport(const TFileList& Files, const std::string& OutputDir,
                                      TReportRows& Rows);

// Source and target columns aligned, the source below InputDir, the target below the
// output directory; a mark after each target that is not plainly new. Printed as it is
// made.
void PrintTextReport(const TFileList& Files, const std::string& InputDir, const TReportRows& Rows);

// A JSON array of {"source", "target", "status"[, "reason"][, "date"][, "note"]} with whole
// paths; bytes that are not UTF-8 show as U+FFFD. OutputDir ends in SEP. Printed an element
// at a time.
void PrintJsonReport(const TFileList& Files, const std::string& OutputDir, const TReportRows& Rows);

}  // namespace tessaloom::cli
