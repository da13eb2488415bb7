/*
 * Reads the journals kept in a runs directory and lets the user list them, take back the last run,
 * or settle one that was interrupted. The two commands that change files follow one path: find the
 * run, say what will happen, hand its journal path to UndoRun or FinishRun inside RunWatched, then
 * print failures, a summary line and return an exit status. Finding no run to work on is not an
 * error: it prints a message and returns ExitDone.
 */
#include "undocommands.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "undo.h"
#include "watched.h"

namespace tessaloom::cli {

namespace {

std::string Describe(const TRunInfo& Run) {
  return std::string(Run.Move ? "move" : "copy") + " of " + Run.Time + " into " + Run.OutDir;
}

// The order decides when several flags are set: an interrupted run shows as interrupted even if it
// was also cancelled.
const char* RunState(const TRunInfo& Run) {
  if (Run.Interrupted) return "interrupted";
  if (Run.UndoClosed) return "undone";
  if (Run.Cancelled) return "cancelled";
  return "done";
}

// The last line of an undo or a recovery: how many files went through.
void PrintOutcome(const TWatchedResult& Watched, const char* Done) {
  const TRenameResult& result = Watched.Result;
  // EntriesDone counts failed entries too, so they are subtracted: 10 done with 3 failed prints "7
  // of 10 files". The min keeps the unsigned difference from wrapping below zero.
  const std::size_t failed = result.Failures.size();
  std::string text = std::to_string(result.EntriesDone - std::min(failed, result.EntriesDone)) +
                     " of " + FileCount(Watched.Total) + " " + Done + ", " +
                     std::to_string(failed) + " failed";
  if (result.Cancelled)
    text += ", " + std::to_string(Watched.Total - result.EntriesDone) +
            " not done (cancelled; run it again to finish)";
  Print(text + "\n");
}

}  // namespace

int ListJournals(const std::string& RunsDir) {
  const std::vector<TRunInfo> runs = ListRuns(RunsDir);
  if (runs.empty()) {
    Print("No runs are kept in " + RunsDir + "\n");
    return ExitDone;
  }
  // The same lookup that UndoLast makes, so the starred row is the run that undo would pick.
  const std::optional<TRunInfo> last = LastRun(RunsDir);
  std::string text = "Runs kept in " + RunsDir + ", newest first:\n";
  char line[160];
  std::snprintf(line, sizeof line, "  %-20s  %-4s  %-11s  %10s  %6s  %6s  %6s  %s\n", "time (UTC)",
                "mode", "state", "files", "done", "failed", "undone", "output directory");
  text += line;
  for (const TRunInfo& run : runs) {
    const bool undoTakes = last && last->JournalPath == run.JournalPath;
    // Only the short columns go through the fixed buffer; the directory can be of any length and
    // is appended as a string below.
    std::snprintf(line, sizeof line, "%c %-20s  %-4s  %-11s  %10zu  %6zu  %6zu  %6zu  ",
                  undoTakes ? '*' : ' ', run.Time.c_str(), run.Move ? "move" : "copy",
                  RunState(run), run.Operations, run.Done, run.Failed, run.Undone);
    text += line + run.OutDir + "\n";
    if (!run.Problems.empty())
      text += "    " + std::to_string(run.Problems.size()) +
              " lines of its journal could not be read: " + run.Problems.front() + "\n";
  }
  if (last) text += "* the run that \"tessaloom-cli undo\" takes back\n";
  Print(text);
  return ExitDone;
}

int UndoLast(const std::string& RunsDir) {
  const std::optional<TRunInfo> run = LastRun(RunsDir);
  if (!run) {
    Print("Nothing to undo: no run kept in " + RunsDir + " is left to take back.\n");
    return ExitDone;
  }
  Print("Undoing the " + Describe(*run) + "\n");
  const std::string journal = run->JournalPath;
  const TWatchedResult undone =
      RunWatched([&](const TRenameOptions& O) { return UndoRun(journal, O); }, {}, "files");
  WarnFailures(undone.Result, true);
  PrintOutcome(undone, "taken back");
  return ExitStatus(undone.Result);
}

int Recover(const std::string& RunsDir, bool Undo) {
  const std::optional<TRunInfo> run = FindInterruptedRun(RunsDir);
  if (!run) {
    Print("Nothing to recover: no interrupted run in " + RunsDir + "\n");
    return ExitDone;
  }
  // A run whose undo had begun is never finished forward, whatever Undo says: its undo is carried
  // on instead.
  const bool undoing = Undo || run->UndoStarted;
  Print(std::string(run->UndoStarted ? "The undo of the " : "The ") + Describe(*run) +
        " was interrupted: " + (undoing ? "undoing it" : "finishing it") + "\n");
  const std::string journal = run->JournalPath;
  const TWatchedResult result = RunWatched(
      [&](const TRenameOptions& O) {
        return undoing ? UndoRun(journal, O) : FinishRun(journal, O);
      },
      {}, "files");
  WarnFailures(result.Result, undoing);
  PrintOutcome(result, undoing ? "taken back" : "done");
  // The output file the run was to write at its end, written now.
  if (const auto& output = result.Result.OutputFile) {
    if (output->Failure.empty()) {
      Print("wrote " + output->Path + "\n");
    } else {
      // An output file that could not be written fails the command even when every entry went
      // through.
      Warn(output->Failure);
      return ExitFailed;
    }
  }
  return ExitStatus(result.Result);
}

}  // namespace tessaloom::cli
