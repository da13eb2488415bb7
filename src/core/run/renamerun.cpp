#include "renamerun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "deletebatch.h"
#include "errors.h"
#include "platform/fs.h"
#include "platform/journalfs.h"
#include "runjournal.h"

namespace tessaloom {

namespace {

// A batch of sources to delete (TDeleteBatch) ends at this many bytes of copies too.
constexpr unsigned long long BatchBytes = 256ULL << 20;

// Files are copied by a few workers at once: small files cost mostly system calls that
// wait on the file system, which several can do side by side, even on one or two cores.
// More than four gain nothing.
constexpr std::size_t Workers = 4;

constexpr auto ReportInterval = std::chrono::milliseconds(50);

using platform::FileState;

// The directory that holds Dir, both without a final separator; empty above the root.
std::string ParentDirectory(const std::string& Dir) {
  const std::string parent = DirectoryOf(Dir);
  // Above a drive ("X:") there is nothing either.
  if (parent.empty() || !IsSeparator(parent.back())) return {};
  return parent.substr(0, parent.size() - 1);
}

// A name beside Path, free now, for a file that steps aside to break a cycle. Recovery
// clears a run's temporary copies by their names: this one is kept apart from them.
std::string SwapName(const std::string& Path, std::size_t& Counter) {
  const std::string dir = DirectoryOf(Path);
  std::string name;
  do name = dir + std::string(SwapNamePrefix) + std::to_string(Counter++);
  while (platform::FileExists(name) || platform::DirectoryExists(name));
  return name;
}

// One run: the plan, shared by the workers, and what they have done so far.
//
// Entries that rename in place (a target that is another entry's source) are done in
// the order OrderInPlace gives, by one worker, while the others take the rest, which
// touch no name of theirs. An entry whose source another entry's target is leaves it by
// a move even in a copy run: its content lands at its own target, and the name it leaves
// is taken by the other file at once.
class Run {
 public:
  Run(const AFilenamesConstainer& Files, std::string OutDir, std::vector<TPlannedEntry> Plan,
      const TRenameOptions& Options)
      : files(Files),
        outDir(std::move(OutDir)),
        plan(std::move(Plan)),
        options(Options),
        sizes(plan.size()),
        moves(plan.size(), Options.Move),
        journal(plan.size()),
        deletes(BatchBytes, [this] { SyncJournal(); }) {}

  TRenameResult Execute() {
    Prepare();
    const std::vector<std::string> dirs = MissingDirectories();
    if (!options.RunsDir.empty() && (!free.empty() || !inPlace.empty()))
      journal.Begin(options.RunsDir, options.Move,
                    {files, outDir, plan, dirs, inPlace, free, moves, swaps, before},
                    options.OutputFile);
    for (std::size_t d = 0; d < dirs.size(); ++d)
      if (platform::CreateDir(dirs[d]) || platform::DirectoryExists(dirs[d]))
        Record(journal.MakeDirOp(d), FileState{});
    std::vector<std::jthread> workers;
    Report();
    const std::size_t items = free.size() + !inPlace.empty();
    for (std::size_t i = 0; i < std::min(Workers, items); ++i) {
      const std::lock_guard lock(mutex);
      try {
        workers.emplace_back([this] { Work(); });
        ++running;
      } catch (const std::system_error&) {
        // No more threads to be had: the workers started do the whole list.
        if (workers.empty()) throw;
        break;
      }
    }
    {
      std::unique_lock lock(mutex);
      while (!workersDone.wait_for(lock, ReportInterval, [&] { return running == 0; })) {
        FlushJournal();
        lock.unlock();
        Report();
        lock.lock();
      }
    }
    workers.clear();
    FinishDeletes();
    // Made by the workers as they needed it, removed once none can: the trash took all.
    if (journal) platform::RemoveEmptyDirectory(journal.KeptFilesDirectory());
    if (error) std::rethrow_exception(error);
    for (const std::size_t i : refused) Fail(i, RefusedReason(i));

    const bool cancelled = Stopped() && entriesDone < plan.size();
    if (journal) {
      const std::lock_guard lock(mutex);
      journal.Close(cancelled, summary.Copied);
      FlushJournal();
    }
    journal.Prune();

    std::sort(failures.begin(), failures.end(),
              [](const auto& A, const auto& B) { return A.first < B.first; });
    TRenameResult done;
    static_cast<TRenameSummary&>(done) = summary;
    done.Cancelled = cancelled;
    done.EntriesDone = entriesDone;
    for (auto& [index, failure] : failures) done.Failures.push_back(std::move(failure));
    done.Kept = std::move(kept);
    if (auto failure = journal.Failure()) done.Failures.push_back(std::move(*failure));
    Report();
    return done;
  }

 private:
  // Finds each source's size, and for an entry that is moved with a journal its state, in
  // one look at each file (then a link counts with its own size, which only the progress
  // sees). A copied file's state is not needed: undo and recovery know a copy by the file
  // it left. Opening each file costs a round trip to the server under Wine, where a size
  // does not. A few threads look at once: on a run of small files this costs a quarter of
  // the moves.
  void LookAtSources() {
    const std::size_t count = plan.size();
    const bool journaled = !options.RunsDir.empty();
    if (journaled) before.resize(count);
    constexpr std::size_t Slice = 512;
    std::atomic<std::size_t> next{0};
    const auto look = [&] {
      for (std::size_t start; (start = next.fetch_add(Slice)) < count;)
        for (std::size_t i = start; i < std::min(start + Slice, count); ++i) {
          const std::string source = SourcePath(files[i]);
          if (journaled && moves[i] && platform::GetFileState(source, before[i]))
            sizes[i] = before[i].Size;
          else
            sizes[i] = platform::FileSize(source);
        }
    };
    {
      std::vector<std::jthread> helpers;
      for (std::size_t h = 1; h < Workers && h * Slice < count; ++h) {
        try {
          helpers.emplace_back([&] {
            try {
              look();
            } catch (...) {
              const std::lock_guard lock(mutex);
              if (!error) error = std::current_exception();
            }
          });
        } catch (const std::system_error&) {
          break;  // this thread looks at the rest
        }
      }
      look();
    }
    if (error) std::rethrow_exception(error);
    for (const unsigned long long size : sizes) bytesTotal += size;
  }

  // Sorts the entries into those done in place, in order, and the rest.
  void Prepare() {
    const std::size_t count = plan.size();
    waited.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      if (plan[i].WaitsFor() != NoEntry) waited[plan[i].WaitsFor()] = true;
    // A file another entry's target waits for leaves its place by a move, even in a copy.
    for (std::size_t i = 0; i < count; ++i) moves[i] = moves[i] || waited[i];
    LookAtSources();
    std::vector<std::size_t> members;
    std::unordered_map<std::size_t, std::size_t> compact;  // an entry's place in members
    for (std::size_t i = 0; i < count; ++i) {
      const bool doable = plan[i].Kind == TPlannedKind::Transfer ||
                          (plan[i].Kind == TPlannedKind::CaseChange && options.Move);
      if (!doable) {
        refused.push_back(i);
      } else if (waited[i] || plan[i].WaitsFor() != NoEntry) {
        compact[i] = members.size();
        members.push_back(i);
      } else {
        free.push_back(i);
      }
    }
    std::vector<std::size_t> waitsFor(members.size(), NoEntry);
    for (std::size_t m = 0; m < members.size(); ++m)
      if (const auto other = compact.find(plan[members[m]].WaitsFor()); other != compact.end())
        waitsFor[m] = other->second;  // an entry the run cannot do is no member
    std::size_t swapCounter = 0;
    for (TOrderStep step : OrderInPlace(waitsFor)) {
      step.Entry = members[step.Entry];
      if (step.Way == TOrderStep::TWay::ToTemp)
        swaps[step.Entry] = SwapName(SourcePath(files[step.Entry]), swapCounter);
      inPlace.push_back(step);
    }
    entriesDone = refused.size();
  }

  // The directories the run makes, parents first: the output directory and its missing
  // ancestors, then the missing subdirectories that new names holding a separator ask for.
  std::vector<std::string> MissingDirectories() const {
    std::vector<std::string> missing;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::string Dir) {  // Dir without its final separator
      const std::size_t first = missing.size();
      while (!Dir.empty() && seen.insert(Dir).second && !platform::DirectoryExists(Dir)) {
        missing.push_back(Dir);
        Dir = ParentDirectory(Dir);
      }
      std::reverse(missing.begin() + static_cast<std::ptrdiff_t>(first), missing.end());
    };
    add(outDir.substr(0, outDir.size() - 1));
    for (const TFilenameContainer& file : files) {
      if (file.OutputFileName.find_first_of(PathSeparators) == std::string::npos) continue;
      const std::string dir = DirectoryOf(TargetPath(outDir, file));
      add(dir.substr(0, dir.size() - 1));
    }
    return missing;
  }

  bool Stopped() const { return stop || (options.Cancel && options.Cancel->load()); }

  void Report() {
    if (!options.Progress) return;
    options.Progress(
        {entriesDone.load(), plan.size(), bytesDone.load(), bytesTotal, current.load()});
  }

  // Item 0 is the whole in-place order, when there is one; the others are free entries.
  void Work() {
    try {
      const std::size_t first = inPlace.empty() ? 0 : 1;
      for (std::size_t item; !Stopped() && (item = next++) < free.size() + first;) {
        if (item < first) {
          DoInPlace();
        } else {
          const std::size_t i = free[item - first];
          current = i;
          if (DoFree(i)) ++entriesDone;
        }
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!error) error = std::current_exception();
      stop = true;
    }
    const std::lock_guard lock(mutex);
    if (--running == 0) workersDone.notify_all();
  }

  const char* RefusedReason(std::size_t I) const {
    return plan[I].Kind == TPlannedKind::OwnSource
               ? "The target is the source itself"
               : "The target is the source itself: this file system ignores letter case";
  }

  // An entry that touches no other entry's name; false when a cancel stopped it halfway
  // (nothing changed).
  bool DoFree(std::size_t I) {
    const std::string source = SourcePath(files[I]), target = TargetPath(outDir, files[I]);
    if (plan[I].Kind == TPlannedKind::CaseChange) {
      if (platform::Outcome renamed = platform::ChangeLetterCase(source, target); !renamed)
        return Fail(I, std::move(renamed.Reason));
      Arrived(I, journal.Ops(I).Transfer, true, journal ? before[I] : FileState{});
      return true;
    }
    FileState left;
    const std::size_t op = journal.Ops(I).Transfer;
    const Moved moved =
        Transfer(I, source, target, op, true, false, plan[I].ReplacesExisting, left);
    if (moved == Moved::Stopped) return false;
    if (moved == Moved::Done) Arrived(I, op, moves[I], left);
    return true;
  }

  // The entries that rename in place, one after another. A cycle, once its first file
  // has stepped aside, is finished whatever comes (a cancel waits for its end), so no
  // file is left under its temporary name but where a rename failed.
  void DoInPlace() {
    std::vector<bool> gone(plan.size());  // the file has left its source
    std::size_t openCycles = 0;
    for (const TOrderStep& step : inPlace) {
      if (openCycles == 0 && Stopped()) return;
      const std::size_t i = step.Entry;
      current = i;
      const std::string source = SourcePath(files[i]), target = TargetPath(outDir, files[i]);
      const TRunJournal::TEntryOps& entry = journal.Ops(i);
      std::string& swap = swaps[i];
      FileState left;
      if (step.Way == TOrderStep::TWay::ToTemp) {
        if (Transfer(i, source, swap, entry.ToSwap, false, true, false, left) == Moved::Done) {
          Record(entry.ToSwap, left);
          gone[i] = true;
          ++openCycles;
        } else {
          swap.clear();  // it never stepped aside
        }
        continue;
      }
      const bool fromSwap = step.Way == TOrderStep::TWay::FromTemp;
      if (fromSwap && swap.empty()) {  // it failed to step aside, reported then
        RecordFailed(entry.Transfer, "The file could not step aside");
        ++entriesDone;
        continue;
      }
      if (fromSwap) --openCycles;
      const std::size_t waitsFor = plan[i].WaitsFor();
      if (waitsFor != NoEntry && !gone[waitsFor]) {
        const std::string reason = "Its target is \"" + SourcePath(files[waitsFor]) +
                                   "\", which could not be moved away first";
        Fail(i, fromSwap ? reason + "; the file waits under \"" + swap + "\"" : reason);
        RecordFailed(entry.Transfer, reason);
        ++entriesDone;
        continue;
      }
      const Moved moved = Transfer(i, fromSwap ? swap : source, target, entry.Transfer, !waited[i],
                                   openCycles > 0, plan[i].ReplacesExisting, left);
      if (moved == Moved::Stopped) return;
      if (moved == Moved::Done) {
        gone[i] = moves[i];
        Arrived(i, entry.Transfer, moves[i], left);
      }
      ++entriesDone;
    }
  }

  enum class Moved { Done, Failed, Stopped, Later };

  // Moves (when the entry moves) or copies From to To. A move to another file system
  // copies, and deletes From once the copy is on disk: later, with its batch, when
  // MayWait, or now. Replaces: a file at To that no entry lists goes to the trash once the
  // new content is complete beside it, and comes back when the entry fails after that.
  // Done: To is complete (and a moved From gone), and with a journal Left holds the state
  // of the file at To. A failure is reported and recorded; Stopped: a cancel stopped a
  // copy, nothing changed (never when Finish).
  Moved Transfer(std::size_t I, const std::string& From, const std::string& To, std::size_t Op,
                 bool MayWait, bool Finish, bool Replaces, FileState& Left) {
    Replaced old;
    const platform::MakeRoom room =
        Replaces ? platform::MakeRoom([&] { return MakeRoom(I, To, old); }) : nullptr;
    const auto failed = [&](std::string Reason) {
      Reason += PutBack(I, To, old);
      Fail(I, Reason);
      RecordFailed(Op, Reason);
      return Moved::Failed;
    };
    // The entry has its target: a replaced file that no trash took is where it stays.
    const auto arrived = [&](Moved Outcome) {
      if (old.Trashed && old.Where.Kept) {
        const std::lock_guard lock(mutex);
        kept.push_back({To, old.Where.TrashedPath});
      }
      return Outcome;
    };
    if (moves[I]) {
      std::string reason;
      switch (platform::MoveFileTo(From, To, &reason, room)) {
        case platform::MoveResult::Moved:
          if (journal) Left = before[I];  // a rename leaves the file as it was
          return arrived(Moved::Done);
        case platform::MoveResult::Failed:
          return failed(std::move(reason));
        case platform::MoveResult::CopyInstead:
          break;
      }
    }
    platform::FileState copied;
    bool stopped = false;
    unsigned long long reported = 0;
    const platform::Outcome outcome = platform::CopyFileTo(
        From, To, moves[I] ? &copied : nullptr,
        [&](unsigned long long Written) {
          bytesDone += Written - reported;
          reported = Written;
          stopped = !Finish && Stopped();
          return !stopped;
        },
        journal ? &Left : nullptr, room);
    bytesDone -= reported;
    if (stopped && !outcome) {
      PutBack(I, To, old);
      return Moved::Stopped;
    }
    if (!outcome) return failed(outcome.Reason);
    if (!moves[I]) return arrived(Moved::Done);
    if (MayWait) {
      bytesDone += sizes[I];
      {
        const std::lock_guard lock(mutex);
        ++summary.Copied;
        AddDelete(I, copied, Op);
      }
      return arrived(Moved::Later);
    }
    platform::Outcome gone = platform::FlushFileSystems({DirectoryOf(To)});
    if (gone) gone = platform::RemoveCopiedSource(From, copied);
    if (gone) return arrived(Moved::Done);
    platform::RemoveFile(To);  // the file stays where it was, whole
    return failed("The file could not be moved: " + gone.Reason);
  }

  // The file at an entry's target that no entry lists, once it is in the trash.
  struct Replaced {
    bool Trashed = false;
    platform::Trashed Where;
  };

  // Sends the file at Target to the trash, once: the new content is complete beside it.
  platform::Outcome MakeRoom(std::size_t I, const std::string& Target, Replaced& Old) {
    if (Old.Trashed) return {};
    if (!platform::FileExists(Target)) {
      RecordFailed(journal.Ops(I).Trash, "It was no longer there");
      return {};
    }
    if (const auto trashed = SendReplacedAway(Target, journal.KeptFilesDirectory(), Old.Where);
        !trashed) {
      std::string reason =
          "The file it replaces could not be moved to the trash: " + trashed.Reason;
      RecordFailed(journal.Ops(I).Trash, reason);
      return {std::move(reason)};
    }
    Old.Trashed = true;
    if (journal) {
      FileState state;
      platform::GetFileState(Old.Where.TrashedPath, state);
      const std::lock_guard lock(mutex);
      journal.Add(journal.DoneRecord(journal.Ops(I).Trash, state, &Old.Where));
      // Where it went is known only now: on disk before the file that replaces it is.
      FlushJournal();
    }
    return {};
  }

  // Brings a file sent to the trash back to Target once its replacement has failed; what
  // a failure's reason adds when it cannot.
  std::string PutBack(std::size_t I, const std::string& Target, Replaced& Old) {
    if (!Old.Trashed) return "";
    Old.Trashed = false;
    if (const auto back = platform::RestoreFromTrash(Old.Where, Target); !back)
      return "; the file it replaces stays in the trash as \"" + Old.Where.TrashedPath + "\" (" +
             back.Reason + ")";
    // A failure after the trash's record takes it back.
    RecordFailed(journal.Ops(I).Trash, "Put back: its replacement failed");
    return "";
  }

  // Entry I is complete at its target, where the file is as Left says.
  void Arrived(std::size_t I, std::size_t Op, bool Moved, const FileState& Left) {
    bytesDone += sizes[I];
    // The record is made outside the lock, which the workers share.
    std::string record = journal.DoneRecord(Op, Left);
    const std::lock_guard lock(mutex);
    journal.Add(std::move(record));
    ++summary.Copied;
    if (Moved) ++summary.Deleted;
  }

  void Record(std::size_t Op, const FileState& State) { AddRecord(journal.DoneRecord(Op, State)); }
  void RecordFailed(std::size_t Op, const std::string& Reason) {
    AddRecord(journal.FailedRecord(Op, Reason));
  }
  void AddRecord(std::string Record) {
    if (Record.empty()) return;
    const std::lock_guard lock(mutex);
    journal.Add(std::move(Record));
  }

  // Under the lock. A journal that cannot be written stops the run: what it does from
  // then on could not be undone.
  void FlushJournal() {
    if (!journal.Flush()) stop = true;
  }
  void SyncJournal() {
    if (!journal.Sync()) stop = true;
  }

  bool Fail(std::size_t I, std::string Reason, bool TargetWritten = false) {
    const std::lock_guard lock(mutex);
    AddFailure(I, std::move(Reason), TargetWritten);
    return true;
  }

  // Under the lock.
  void AddFailure(std::size_t I, std::string Reason, bool TargetWritten) {
    if (!TargetWritten) ++summary.Failed;
    failures.emplace_back(I, TRenameFailure{SourcePath(files[I]), TargetPath(outDir, files[I]),
                                            std::move(Reason), TargetWritten});
  }

  // A source whose copy lies on another file system waits for that copy to reach the disk
  // before it is deleted. Under the lock.
  void AddDelete(std::size_t I, const platform::FileState& Copied, std::size_t Op) {
    deletes.Add(SourcePath(files[I]), Copied, DirectoryOf(TargetPath(outDir, files[I])),
                [this, I, Op](TDeleteBatch::TFate Fate, const std::string& Reason) {
                  SourceDeleted(I, Op, Fate, Reason);
                });
  }

  // What became of a source of the batch. Under the lock.
  void SourceDeleted(std::size_t I, std::size_t Op, TDeleteBatch::TFate Fate,
                     const std::string& Reason) {
    switch (Fate) {
      case TDeleteBatch::TFate::NotFlushed:
        AddFailure(I,
                   "The copy could not be flushed to disk (" + Reason + "), so the source was kept",
                   true);
        return;
      case TDeleteBatch::TFate::NotDeleted:
        AddFailure(I, "The source could not be deleted: " + Reason, true);
        return;
      case TDeleteBatch::TFate::Deleted:
        ++summary.Deleted;
        if (journal) {
          FileState state;
          platform::GetFileState(TargetPath(outDir, files[I]), state);
          journal.Add(journal.DoneRecord(Op, state));
        }
        return;
    }
  }

  void FinishDeletes() {
    const std::lock_guard lock(mutex);
    deletes.Finish();
  }

  const AFilenamesConstainer& files;
  const std::string outDir;
  const std::vector<TPlannedEntry> plan;
  const TRenameOptions& options;
  std::vector<unsigned long long> sizes;
  std::vector<FileState> before;  // each source as it was, with a journal
  unsigned long long bytesTotal = 0;
  std::vector<bool> moves;           // entry I is moved (in a copy run too, when in place)
  // The name an entry steps aside to, by entry: only the entries in a cycle have one.
  std::unordered_map<std::size_t, std::string> swaps;
  std::vector<bool> waited;          // another entry's target is entry I's source
  std::vector<std::size_t> refused;  // entries the run cannot do, reported at the end
  std::vector<std::size_t> free;     // entries touching no other entry's name
  std::vector<TOrderStep> inPlace;   // the others, in the order they are done
  TRunJournal journal;

  std::atomic<std::size_t> next{0}, entriesDone{0}, current{0};
  std::atomic<unsigned long long> bytesDone{0};
  std::atomic<bool> stop{false};  // the journal failed, or a worker threw

  std::mutex mutex;  // guards everything below, and the journal
  std::condition_variable workersDone;
  std::size_t running = 0;
  TRenameSummary summary;
  std::vector<std::pair<std::size_t, TRenameFailure>> failures;  // by entry index
  std::vector<TKeptFile> kept;
  TDeleteBatch deletes;
  std::exception_ptr error;
};

}  // namespace

// One message with the system's reason stands for what would otherwise fail file by file.
void CheckOutputDirectory(const std::string& OutDir) {
  std::string dir = OutDir.substr(0, OutDir.size() - 1);
  while (!dir.empty() && !platform::DirectoryExists(dir)) {
    if (platform::FileExists(dir))
      throw Exception("The output directory cannot be made: \"" + dir +
                      "\" is a file. Nothing was copied or moved.");
    dir = ParentDirectory(dir);
  }
  if (const platform::Outcome writable = platform::CheckWritable(dir); !writable)
    throw Exception("The output directory cannot be written: \"" + (dir.empty() ? OutDir : dir) +
                    "\" (" + writable.Reason + "). Nothing was copied or moved.");
}

TRenameResult RunPlan(const AFilenamesConstainer& Files, std::string OutDir,
                      std::vector<TPlannedEntry> Plan, const TRenameOptions& Options) {
  const platform::KeepVolumeSerials keep;  // each copy's state goes to the journal
  return Run(Files, std::move(OutDir), std::move(Plan), Options).Execute();
}

// ---- a run on a thread of its own ---------------------------------------------------------

TRenameRun::TRenameRun(AFilenamesConstainer Files, std::string OutDirText, TRenameOptions Options,
                       TEnded Ended)
    : TRenameRun(
          [files = std::move(Files), outDir = std::move(OutDirText),
           runOptions = std::move(Options)](const TRenameOptions& Own) {
            TRenameOptions options = runOptions;
            options.Progress = Own.Progress;
            options.Cancel = Own.Cancel;
            return GoRename(files, outDir, options);
          },
          std::move(Ended)) {}

TRenameRun::TRenameRun(TWork Work, TEnded Ended)
    : thread([this, work = std::move(Work), ended = std::move(Ended)] {
        TRenameOptions options;
        options.Cancel = &cancel;
        options.Progress = [this](const TRenameProgress& Now) {
          const std::lock_guard lock(mutex);
          progress = Now;
        };
        try {
          TRenameResult done = work(options);
          const std::lock_guard lock(mutex);
          result = std::move(done);
        } catch (...) {
          const std::lock_guard lock(mutex);
          error = std::current_exception();
        }
        finished = true;
        if (ended) ended();
      }) {}

TRenameRun::~TRenameRun() {
  RequestCancel();
}

TRenameProgress TRenameRun::Progress() const {
  const std::lock_guard lock(mutex);
  return progress;
}

void TRenameRun::RequestCancel() {
  cancel = true;
}

bool TRenameRun::Finished() const {
  return finished;
}

TRenameResult TRenameRun::Result() {
  if (thread.joinable()) thread.join();
  if (error) std::rethrow_exception(error);
  return result;
}

}  // namespace tessaloom
