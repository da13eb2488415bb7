#pragma once

// Undo and recovery over the journals of runs. Each run keeps its journal in the runs
// directory of the settings directory; the newest 20 are kept.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rename.h"

namespace tessaloom {

// SettingsDir (ends in SEP) + "runs" + SEP.
std::string RunsDirectory(const std::string& SettingsDir);

// A journal as a list shows it.
struct TRunInfo {
  std::string JournalPath;
  std::string Time;  // UTC, "2026-12-16T08:40:00Z"
  bool Move = false;
  std::string OutDir;
  // Files the run copies or moves (directories made, replaced files sent to the trash and
  // steps aside not counted): all of them, and those done, failed and undone. Of an
  // interrupted run (FindInterruptedRun), Done counts what the files show as done too,
  // though its journal lost the record.
  std::size_t Operations = 0, Done = 0, Failed = 0, Undone = 0;
  bool Closed = false;                // the run reached its end (cancelled or not)
  bool Cancelled = false;             // its closing record says it was cancelled
  bool UndoStarted = false;           // an undo of it began
  bool UndoClosed = false;            // an undo of it reached its end
  bool Interrupted = false;           // the run, or its undo, stopped without its closing record
  std::vector<std::string> Problems;  // lines of the journal that could not be used
};

// Every journal in RunsDir, newest first; files that are not journals are left out.
std::vector<TRunInfo> ListRuns(const std::string& RunsDir);
// The newest run not yet undone: what "Undo" takes back.
std::optional<TRunInfo> LastRun(const std::string& RunsDir);
// Whether there is such a run: from the journals' closing records where they tell, so that
// a window can set its Undo button without reading a large journal whole.
bool AnyRunToUndo(const std::string& RunsDir);
// The newest run, or undo, that stopped without its closing record (a crash, a kill, a
// power cut): found at the next start, to be finished or undone.
std::optional<TRunInfo> FindInterruptedRun(const std::string& RunsDir);

// Takes back the run of JournalPath, newest operation first: a moved file goes back to
// its source, a copy is deleted, a replaced file comes back from the trash, a directory
// the run made is removed when empty. A file that is no longer the one the run left
// (identity, size, modification time) is left alone and reported as a failure. Options
// as for GoRename (Move is ignored); progress counts the files moved back or deleted. The undo is
// recorded in the same journal, so an interrupted undo is finished by calling this again. Throws
// Exception when the journal cannot be read, or was written by a newer version.
TRenameResult UndoRun(const std::string& JournalPath, const TRenameOptions& Options);

// On a worker thread, with the run's progress and cancel:
//   TRenameRun undo([path](const TRenameOptions& Options) { return UndoRun(path, Options); });

// Finishes an interrupted run: clears what it left (temporary copies, copies whose
// sources were not deleted yet, made again) and does the operations of its plan not done
// yet; an interrupted undo is finished instead. Every file ends at its source or complete
// at its target. Throws as UndoRun.
TRenameResult FinishRun(const std::string& JournalPath, const TRenameOptions& Options);

// Removes the journals past the newest Keep (20) in RunsDir (interrupted ones count too),
// but never an interrupted one.
void PruneRuns(const std::string& RunsDir, std::size_t Keep = 20);

}  // namespace tessaloom
