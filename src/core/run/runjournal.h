#pragma once

// The journal a run writes (its format in journal.h): the whole plan before the first file
// is touched, then a record for each operation done or failed, and the closing record.
// Internal to the engine.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "journal.h"
#include "rename.h"
#include "renameplan.h"

namespace tessaloom {

// Not thread-safe: the run adds records, flushes and closes under its own lock. Records
// are made without touching the journal, so the run makes them outside that lock.
class TRunJournal {
 public:
  // The operations of the journal that belong to one entry; NoEntry: none.
  struct TEntryOps {
    std::size_t Trash = NoEntry;     // the file at its target sent to the trash
    std::size_t Transfer = NoEntry;  // its move or copy to the target
    std::size_t ToSwap = NoEntry;    // its step aside, in a cycle
  };

  // The run's plan as the journal lists it: the run's own data, not a copy (the plan of a
  // large run is megabytes).
  struct TPlan {
    const AFilenamesConstainer& Files;
    const std::string& OutDir;  // ends in SEP
    const std::vector<TPlannedEntry>& Entries;
    const std::vector<std::string>& Missing;  // the directories to make, parents first
    const std::vector<TOrderStep>& InPlace;   // the entries renaming in place, in their order
    const std::vector<std::size_t>& Free;     // the others
    const std::vector<bool>& Moves;           // entry I is moved, else copied
    // The name an entry steps aside to, by entry: only the entries in a cycle have one.
    const std::unordered_map<std::size_t, std::string>& Swaps;
    const std::vector<platform::FileState>& Before;  // each source as it was
  };

  // A run of Entries entries, without a journal until Begin.
  explicit TRunJournal(std::size_t Entries) : ops(Entries) {}

  // Writes Plan to a new journal in RunsDir and to its file, and Output (when given) beside
  // it; throws Exception when it cannot. Move: the run's mode, as the header tells it.
  void Begin(const std::string& RunsDir, bool Move, const TPlan& Plan,
             const std::optional<TOutputFileJob>& Output);

  // Whether the run keeps a journal: it has begun.
  explicit operator bool() const { return writer.has_value(); }

  const TEntryOps& Ops(std::size_t Entry) const { return ops[Entry]; }
  // The operation that makes Plan.Missing[Dir]; NoEntry without a journal.
  std::size_t MakeDirOp(std::size_t Dir) const {
    return Dir < dirOps.size() ? dirOps[Dir] : NoEntry;
  }

  // A record of operation Op: done, leaving the file at its target as Left (Trashed: where
  // the trash put it), or failed for Reason. Empty without a journal, and a failure of
  // NoEntry too.
  std::string DoneRecord(std::size_t Op, const platform::FileState& Left,
                         const platform::Trashed* Trashed = nullptr) const;
  std::string FailedRecord(std::size_t Op, std::string_view Reason) const;
  void Add(std::string Record);  // an empty one adds nothing

  // The records added so far, to the file (Flush) or to the disk too (Sync). False once
  // the journal could not be written: what the run does from then on could not be undone,
  // so it stops.
  bool Flush();
  bool Sync();
  // The closing record, with a journal; Placed: the files the run put at their targets.
  void Close(bool Cancelled, std::size_t Placed);

  // The run's failure when its journal could not be written.
  std::optional<TRenameFailure> Failure() const;
  // Where the run keeps the files it replaces when their volume has no usable trash;
  // empty without a journal.
  std::string KeptFilesDirectory() const;
  // Once the run is closed, when its journal was written whole: the oldest journals of
  // the runs directory go (PruneRuns).
  void Prune() const;

 private:
  bool Write(bool ToDisk);

  std::vector<TEntryOps> ops;
  std::vector<std::size_t> dirOps;  // the operations that make the missing directories
  std::optional<TJournalWriter> writer;
  std::string runsDir, path, error;
};

}  // namespace tessaloom
