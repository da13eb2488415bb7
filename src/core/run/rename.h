#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// The plan guard of GoRename: throws Exception, naming the first colliding entries, when
// two entries share a target (spelled alike, alike under the letter-case rule of the
// target's directory, or through another path: links, ".."), or a target is an existing
// file another entry reaches by another path, or the source of an entry that stays. A
// target that is another entry's source is renaming in place, which the run orders.
// OutDir ends in SEP. An entry whose target is its own source, or names a directory,
// collides with nothing.
void CheckRenamePlan(const AFilenamesConstainer& Files, const std::string& OutDir);

// ---- a run with progress, cancel and the reason of every failure ------------------------

// How far a run has got. Bytes are the sources' sizes; a file moved by a rename counts
// whole at once, a copy as it is written.
struct TRenameProgress {
  std::size_t EntriesDone = 0, EntriesTotal = 0;  // done: reached the target, or failed
  unsigned long long BytesDone = 0, BytesTotal = 0;
  std::size_t Current = 0;  // index in the list of the entry last started
};

// An entry that did not reach its target, or a moved entry whose source could not be
// removed after its copy (TargetWritten: the target is complete, the source stays).
struct TRenameFailure {
  std::string Source, Target;
  std::string Reason;  // the system's text ("No space left on device"), or a short one of ours
  bool TargetWritten = false;
};

// An output file to write once a run's files are done ("Create file"): its path and lines.
struct TOutputFileJob {
  std::string Path;
  std::vector<std::string> Lines;
};

// What became of the output file that FinishRun wrote for the run it finished: written to
// Path with Lines lines, or not, for Failure ("Unable to create file ...").
struct TOutputFileOutcome {
  std::string Path, Failure;
  std::size_t Lines = 0;
};

// A file a run replaced that no trash took: kept at KeptAs, in the folder of kept files
// beside the run's journal (or, with the journal on another volume, beside its old place),
// where undo finds it.
struct TKeptFile {
  std::string Target, KeptAs;
};

struct TRenameResult : TRenameSummary {
  bool Cancelled = false;                // stopped on request before every entry was done
  std::size_t EntriesDone = 0;           // as in the last progress report
  std::vector<TRenameFailure> Failures;  // in list order
  std::vector<TKeptFile> Kept;           // in no particular order
  std::optional<TOutputFileOutcome> OutputFile;  // FinishRun, for a run that had one
};

// A line saying where the replaced files that no trash took are, for a run's summary:
// "2 replaced files were kept in "/home/a/.config/tessaloom/runs/x.kept": the trash did not
// take them"; empty when there are none.
std::string KeptFilesNote(const std::vector<TKeptFile>& Kept);

struct TRenameOptions {
  bool Move = false;
  // Called on the thread that called GoRename: once at the start, every 50 ms while the
  // run works (inside a large file's copy too) and once at the end with the final counts.
  // Keep it short: the run's workers do not wait for it, but the end of the run does.
  std::function<void(const TRenameProgress&)> Progress;
  // When it becomes true (from any thread, or a signal handler), the run stops: between two
  // files, or inside a large file's copy (its temporary file removed, the target as it
  // was). What was done stays done; a move across file systems flushes the copies made so
  // far before it removes their sources.
  const std::atomic<bool>* Cancel = nullptr;
  // Where the run keeps its journal, for undo and recovery (RunsDirectory of the settings
  // directory); empty: no journal.
  std::string RunsDir;
  // The output file the caller writes once the run has ended. With a journal it is kept
  // beside it, so that FinishRun writes it for a run that was interrupted.
  std::optional<TOutputFileJob> OutputFile;
};

// GoRename with progress, cancel and every failure with its reason; the failure of one
// entry never stops the others. Throws Exception before touching any file, as GoRename:
// when the plan refuses an entry, or the output directory cannot be made or written.
TRenameResult GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                       const TRenameOptions& Options);

// A run on a worker thread of its own, for a caller that must stay responsive (a window):
// poll Progress() and Finished(), ask it to stop with RequestCancel(), take Result().
// Ended (when given) is called on the run's thread once Finished() is true, so that the
// caller need not poll for the end.
class TRenameRun {
 public:
  using TEnded = std::function<void()>;
  // Options: Move and RunsDir; the run's own progress and cancel replace the others.
  TRenameRun(AFilenamesConstainer Files, std::string OutDirText, TRenameOptions Options,
             TEnded Ended = {});
  // Other work of the same shape (an undo, a recovery): Work is given the run's progress
  // and cancel in its options.
  using TWork = std::function<TRenameResult(const TRenameOptions&)>;
  explicit TRenameRun(TWork Work, TEnded Ended = {});
  ~TRenameRun();  // cancels a run still going and waits for its end
  TRenameRun(const TRenameRun&) = delete;
  TRenameRun& operator=(const TRenameRun&) = delete;

  TRenameProgress Progress() const;  // the latest report, from any thread
  void RequestCancel();
  bool Finished() const;
  // Waits for the end; throws the run's Exception when its plan was refused.
  TRenameResult Result();

 private:
  std::atomic<bool> cancel{false}, finished{false};
  mutable std::mutex mutex;
  TRenameProgress progress;
  TRenameResult result;
  std::exception_ptr error;
  std::jthread thread;  // last: it starts once everything above exists
};

}  // namespace tessaloom
