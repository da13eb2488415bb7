#include "undo.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string_view>

#include "deletebatch.h"
#include "errors.h"
#include "journal.h"
#include "outputfile.h"
#include "platform/fs.h"
#include "platform/journalfs.h"
#include "renameorder.h"

namespace tessaloom {

namespace {

using platform::FileState;

constexpr auto ReportInterval = std::chrono::milliseconds(50);

bool SameFile(const FileState& A, const FileState& B) {
  return A.Device == B.Device && A.Index == B.Index;
}

std::optional<FileState> StateAt(const std::string& Path) {
  FileState state;
  if (!platform::GetFileState(Path, state)) return std::nullopt;
  return state;
}

// The journal at Path, read a mebibyte at a time; none when there is no file to read.
std::optional<TJournal> ReadJournalFile(const std::string& Path) {
  constexpr std::size_t PieceSize = 1 << 20;
  std::optional<TJournal> journal;
  platform::FileTimes times;
  platform::ReadFileWithTimes(Path, times, [&](const platform::ReadPiece& Read) {
    unsigned long long at = 0;
    bool more = true;
    journal = ParseJournal([&](std::string& Piece) {
      Piece.clear();
      if (!more || !Read(at, PieceSize, Piece)) return false;
      at += Piece.size();
      more = Piece.size() == PieceSize;
      return !Piece.empty();
    });
  });
  return journal;
}

TJournal ReadJournal(const std::string& Path) {
  std::optional<TJournal> read = ReadJournalFile(Path);
  if (!read) throw FileOpenError(Path);
  TJournal journal = std::move(*read);
  if (!journal.HasHeader) throw Exception("\"" + Path + "\" is not the journal of a run");
  if (journal.Header.Version > JournalVersion)
    throw Exception("\"" + Path + "\" was written by a newer version of this program");
  return journal;
}

// What an interrupted run did: which operations were done, with the state each left. A
// record lost to a crash (they are flushed in batches) is found again from the files
// themselves; Records are the records that what was found so lacks. Takes the journal's
// Done; trash operations found done get their place in Journal.
struct TFoundDone {
  std::vector<std::optional<FileState>> Done;
  std::vector<std::size_t> HalfMoved;  // moves copied whose sources were not deleted yet
  std::vector<std::string> Records;
};

TFoundDone FindDone(TJournal& Journal, const std::string& JournalPath) {
  const platform::KeepVolumeSerials keep;  // every operation's file is asked
  TFoundDone found;
  auto& done = found.Done;
  const TJournalOps& ops = Journal.Ops;
  const std::size_t count = ops.size();
  done = std::move(Journal.Done);
  done.resize(count);
  const auto unknown = [&](std::size_t I) { return !done[I] && !Journal.Failed(I); };
  if (!Journal.PlanComplete()) return found;
  // Most journals recorded every operation as done: nothing to look for.
  std::vector<std::size_t> toFind;
  for (std::size_t i = 0; i < count; ++i)
    if (unknown(i)) toFind.push_back(i);
  if (toFind.empty() && Journal.FailedReason.empty()) return found;
  using TPathKey = TJournalOps::TPathKey;
  // Operations of some kinds, in the order of a path of theirs, in their own order where it
  // is the same.
  const auto byPath = [&](auto KeyOf, auto Kinds) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i)
      if (Kinds(ops.Kind(i))) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t A, std::size_t B) { return KeyOf(A) < KeyOf(B); });
    return order;
  };
  const auto fromKey = [&](std::size_t I) { return ops.FromKey(I); };
  const auto toKey = [&](std::size_t I) { return ops.ToKey(I); };
  // The operations, in order, that take a file from or put one at Key.
  const auto withKey = [](const std::vector<std::size_t>& Order, const auto& KeyOf,
                          const TPathKey& Key) {
    const auto first = std::partition_point(Order.begin(), Order.end(),
                                            [&](std::size_t I) { return KeyOf(I) < Key; });
    return std::pair(first, std::partition_point(first, Order.end(),
                                                 [&](std::size_t I) { return KeyOf(I) == Key; }));
  };
  const auto placing = [](TJournalOpKind Kind) {
    return Kind == TJournalOpKind::Move || Kind == TJournalOpKind::Copy;
  };
  const std::vector<std::size_t> byFrom =
      byPath(fromKey, [](TJournalOpKind Kind) { return Kind != TJournalOpKind::MakeDir; });
  // Whether the file at operation I's target now is one this journal's run wrote: every
  // earlier operation that took a file away from there is done (a file the run replaced
  // went to the trash first, in an operation of its own).
  const auto vacated = [&](std::size_t I) {
    const auto [first, last] = withKey(byFrom, fromKey, ops.ToKey(I));
    return std::all_of(first, last, [&](std::size_t J) { return J >= I || done[J]; });
  };
  const std::vector<bool> recorded = [&] {
    std::vector<bool> known(count);
    for (std::size_t i = 0; i < count; ++i) known[i] = done[i].has_value();
    return known;
  }();
  for (const std::size_t i : toFind) {
    const TJournalOp op = ops[i];
    const auto atSource = op.Kind == TJournalOpKind::MakeDir ? std::nullopt : StateAt(op.From);
    const bool sourceThere = atSource && SameFile(*atSource, op.Before);
    const auto atTarget = op.To.empty() ? std::nullopt : StateAt(op.To);
    switch (op.Kind) {
      case TJournalOpKind::MakeDir:
        if (platform::DirectoryExists(op.To)) done[i] = FileState{};
        break;
      case TJournalOpKind::Trash:
        // Gone to the trash, where it went not recorded: looked for there by its identity
        // (To stays empty when it is not found).
        if (!sourceThere) {
          done[i] = FileState{};
          if (platform::Trashed where;
              platform::FindInTrash(op.From, op.Before, KeptFilesPath(JournalPath), where)) {
            done[i] = StateAt(where.TrashedPath).value_or(FileState{});
            found.Records.push_back(JournalDoneLine(i, *done[i], &where));
            Journal.Ops.Set(i, {op.Kind, op.From, where.TrashedPath, where.InfoPath, op.Before});
          }
        }
        break;
      case TJournalOpKind::Move:
        if (atTarget && SameFile(*atTarget, op.Before))
          done[i] = atTarget;  // renamed
        else if (!sourceThere && atTarget && vacated(i))
          done[i] = atTarget;  // copied, and the source deleted
        else if (sourceThere && atTarget && vacated(i))
          found.HalfMoved.push_back(i);  // copied, the source not deleted yet
        break;
      case TJournalOpKind::Copy:
        if (atTarget && vacated(i)) done[i] = atTarget;
        break;
    }
  }
  // A file that a later operation took on from a name was put there by an earlier one,
  // which was done too, though the file is no longer where it left it (a step aside): the
  // last operation before it that put a file at that name.
  const std::vector<std::size_t> byTo = byPath(toKey, placing);
  for (std::size_t i = count; i-- > 0;) {
    if (!done[i] || !placing(ops.Kind(i))) continue;
    auto [first, last] = withKey(byTo, toKey, ops.FromKey(i));
    last = std::partition_point(first, last, [&](std::size_t J) { return J < i; });
    if (first != last && !done[*std::prev(last)]) done[*std::prev(last)] = ops.Before(i);
  }
  // What was found done without its record gets one, so that the journal's counts agree
  // with the files. (A trashed file found again has its record above.)
  for (std::size_t i = 0; i < count; ++i)
    if (done[i] && !recorded[i] && ops.Kind(i) != TJournalOpKind::Trash)
      found.Records.push_back(JournalDoneLine(i, *done[i]));
  return found;
}

// Works through the operations of one journal, forwards (finishing a run) or backwards
// (undoing it), recording each step in the journal.
class JournalWork {
 public:
  JournalWork(std::string Path, const TRenameOptions& Options)
      : path(std::move(Path)),
        journal(ReadJournal(path)),
        options(Options),
        writer(TJournalWriter::Continue(path)),
        deletes(std::nullopt, [this] { writer.Flush(); }) {
    if (journal.EndsMidLine) writer.Add("");  // ends the cut line
    resumingUndo = journal.UndoStarted;
    TFoundDone found = FindDone(journal, path);
    done = std::move(found.Done);
    halfMoved = std::move(found.HalfMoved);
    for (std::string& record : found.Records) writer.Add(std::move(record));
  }

  bool UndoInterrupted() const { return journal.UndoStarted && !journal.UndoClosed; }

  TRenameResult Undo() {
    writer.Add(JournalUndoLine(JournalTimeNow()));
    writer.Flush();
    ClearTemporaries();
    // Copies whose sources were never deleted: the sources are where undo puts them.
    for (std::size_t i : halfMoved) platform::RemoveFile(journal.Ops.To(i));
    // Newest first; a run has millions, so no list of them is made.
    const auto toUndo = [&](std::size_t I) { return done[I] && !journal.Undone[I]; };
    for (std::size_t i = 0; i < journal.Ops.size(); ++i)
      total += toUndo(i) && journal.Ops.PlacesAFile(i);
    Report();
    for (std::size_t i = journal.Ops.size(); i-- > 0;) {
      if (!toUndo(i)) continue;
      if (Cancelled()) break;
      UndoOne(i);
      entriesDone += journal.Ops.PlacesAFile(i);
      ReportNowAndThen();
    }
    deletes.Finish();
    platform::RemoveEmptyDirectory(KeptFilesPath(path));  // every kept file is back
    writer.Add(JournalUndoEndLine(Cancelled() && entriesDone < total));
    writer.Flush();
    return Result();
  }

  TRenameResult Finish() {
    ClearTemporaries();
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; journal.PlanComplete() && i < journal.Ops.size(); ++i)
      if (!done[i] && !journal.Failed(i)) todo.push_back(i);
    total = Files(todo);
    // The files at their targets: those the run placed, and those placed now.
    std::size_t placed = 0;
    for (std::size_t i = 0; i < journal.Ops.size(); ++i)
      placed += done[i] && journal.Ops.PlacesAFile(i);
    Report();
    for (std::size_t i : todo) {
      if (Cancelled()) break;
      const std::size_t failedBefore = summary.Failed;
      DoOne(i);
      if (summary.Failed > failedBefore)
        PutBackReplaced(i);
      else
        placed += journal.Ops.PlacesAFile(i);
      entriesDone += journal.Ops.PlacesAFile(i);
      ReportNowAndThen();
    }
    deletes.Finish();
    platform::RemoveEmptyDirectory(KeptFilesPath(path));  // the trash took all
    const bool cancelled = Cancelled() && entriesDone < total;
    writer.Add(JournalEndLine(cancelled, placed));
    writer.Flush();
    TRenameResult result = Result();
    if (!cancelled) result.OutputFile = WriteOutputFileOfRun();
    return result;
  }

 private:
  bool Cancelled() const { return options.Cancel && options.Cancel->load(); }

  // Progress counts files: the operations that place one.
  std::size_t Files(const std::vector<std::size_t>& Ops) const {
    return std::count_if(Ops.begin(), Ops.end(),
                         [&](std::size_t I) { return journal.Ops.PlacesAFile(I); });
  }

  void Report() {
    if (options.Progress) options.Progress({entriesDone, total, 0, 0, current});
    lastReport = std::chrono::steady_clock::now();
  }
  void ReportNowAndThen() {
    if (std::chrono::steady_clock::now() - lastReport >= ReportInterval) {
      writer.Flush();
      Report();
    }
  }

  TRenameResult Result() {
    Report();
    TRenameResult result;
    static_cast<TRenameSummary&>(result) = summary;
    result.Cancelled = Cancelled() && entriesDone < total;
    result.EntriesDone = entriesDone;
    result.Failures = std::move(failures);
    result.Kept = std::move(kept);
    return result;
  }

  void Fail(std::size_t I, std::string Reason, bool TargetWritten = false) {
    if (!TargetWritten) ++summary.Failed;
    failures.push_back({journal.Ops.From(I), journal.Ops.To(I), std::move(Reason), TargetWritten});
  }

  // Copies of an interrupted run that never got their final name.
  void ClearTemporaries() {
    if (journal.Closed && (!journal.UndoStarted || journal.UndoClosed)) return;
    std::set<std::string_view> dirs;
    for (std::size_t i = 0; i < journal.Ops.size(); ++i)
      if (journal.Ops.Kind(i) != TJournalOpKind::Trash && !journal.Ops.ToKey(i).Name.empty())
        dirs.insert(journal.Ops.ToDir(i));
    for (const std::string_view dir : dirs)
      for (const std::string& name : platform::ListNames(dir.empty() ? "." : std::string(dir)))
        if (platform::IsTemporaryName(name)) platform::RemoveFile(std::string(dir) + name);
  }

  // What became of the file a move back copied from, once its batch was flushed.
  void CopiedFromDeleted(std::size_t I, bool Undoing, TDeleteBatch::TFate Fate,
                         const std::string& Reason) {
    switch (Fate) {
      case TDeleteBatch::TFate::NotFlushed:
        Fail(I,
             "The copy could not be flushed to disk (" + Reason +
                 "), so the file was kept in both places",
             true);
        return;
      case TDeleteBatch::TFate::NotDeleted:
        Fail(I, "The file could not be deleted after its copy: " + Reason, true);
        return;
      case TDeleteBatch::TFate::Deleted:
        ++summary.Deleted;
        if (Undoing) {
          writer.Add(JournalUndoneLine(I));
        } else {
          writer.Add(JournalDoneLine(I, StateAt(journal.Ops.To(I)).value_or(FileState{})));
        }
        return;
    }
  }

  // Moves the file From to To, which must be free: a rename, or a copy whose source is
  // deleted with its batch. True when finished now; false when it failed (reported) or
  // waits for its batch.
  bool MoveBack(std::size_t I, const std::string& From, const std::string& To, bool Undoing) {
    platform::FileIdentity fromId, toId;
    if (platform::FoldLetterCase(From) == platform::FoldLetterCase(To) &&
        platform::GetFileIdentity(From, fromId) && platform::GetFileIdentity(To, toId) &&
        fromId == toId) {
      // One file under two spellings: only the letter case of its name changes.
      if (const auto renamed = platform::ChangeLetterCase(From, To); !renamed) {
        Fail(I, renamed.Reason);
        return false;
      }
      ++summary.Copied;
      ++summary.Deleted;
      return true;
    }
    // Back to where the run found it: a rename that cannot replace anything. (A run that
    // is finished goes through the way below, which copies what a link points to.)
    std::string reason;
    switch (Undoing ? platform::RenameIfFree(From, To, &reason)
                    : platform::MoveResult::CopyInstead) {
      case platform::MoveResult::Moved:
        ++summary.Copied;
        ++summary.Deleted;
        return true;
      case platform::MoveResult::Failed:
        Fail(I, platform::FileExists(To) ? "Another file is now at \"" + To + "\"" : reason);
        return false;
      case platform::MoveResult::CopyInstead:
        break;
    }
    if (platform::FileExists(To)) {
      Fail(I, "Another file is now at \"" + To + "\"");
      return false;
    }
    switch (platform::MoveFileTo(From, To, &reason)) {
      case platform::MoveResult::Moved:
        ++summary.Copied;
        ++summary.Deleted;
        return true;
      case platform::MoveResult::Failed:
        Fail(I, std::move(reason));
        return false;
      case platform::MoveResult::CopyInstead:
        break;
    }
    platform::FileState copied;
    if (const auto outcome = platform::CopyFileTo(From, To, &copied); !outcome) {
      Fail(I, outcome.Reason);
      return false;
    }
    ++summary.Copied;
    // The file it came from is deleted once the copy is on disk, with the others of its
    // batch.
    deletes.Add(From, copied, DirectoryOf(To),
                [this, I, Undoing](TDeleteBatch::TFate Fate, const std::string& Reason) {
                  CopiedFromDeleted(I, Undoing, Fate, Reason);
                });
    return false;
  }

  void UndoOne(std::size_t I) {
    const TJournalOp op = journal.Ops[I];
    current = I;
    if (op.Kind == TJournalOpKind::MakeDir) {
      // A directory that holds anything now is left as it is; copies moved back from it
      // leave it with their batch.
      deletes.Finish();
      platform::RemoveEmptyDirectory(op.To);
      writer.Add(JournalUndoneLine(I));
      return;
    }
    if (op.Kind == TJournalOpKind::Trash && op.To.empty()) {
      Fail(I, "The replaced file is in the trash, but where was not recorded");
      return;
    }
    // Undone before a crash took the record: the file is back already.
    if (const auto atSource = resumingUndo ? StateAt(op.From) : std::nullopt;
        op.Kind != TJournalOpKind::Copy && atSource && SameFile(*atSource, *done[I])) {
      writer.Add(JournalUndoneLine(I));
      return;
    }
    const auto now = StateAt(op.To);
    if (op.Kind == TJournalOpKind::Copy && !now && journal.UndoStarted) {
      writer.Add(JournalUndoneLine(I));
      return;
    }
    if (!now || !(*now == *done[I])) {
      Fail(I, now ? "The file has changed since the run" : "The file is no longer there");
      return;
    }
    switch (op.Kind) {
      case TJournalOpKind::Move:
        if (MoveBack(I, op.To, op.From, true)) writer.Add(JournalUndoneLine(I));
        return;
      case TJournalOpKind::Copy:
        if (!platform::RemoveFile(op.To)) {
          Fail(I, "The copy could not be deleted");
          return;
        }
        ++summary.Deleted;
        writer.Add(JournalUndoneLine(I));
        return;
      case TJournalOpKind::Trash:
        // The file that replaced it may still wait, moved back, for its batch to leave.
        deletes.Finish();
        if (const auto restored = platform::RestoreFromTrash({op.To, op.TrashInfo}, op.From);
            !restored) {
          Fail(I, "The replaced file could not come back from the trash: " + restored.Reason);
          return;
        }
        ++summary.Copied;
        writer.Add(JournalUndoneLine(I));
        return;
      case TJournalOpKind::MakeDir:
        return;
    }
  }

  // The output file the run was to write once its files were done, as it would have.
  std::optional<TOutputFileOutcome> WriteOutputFileOfRun() const {
    const std::optional<TOutputFileJob> job = LoadOutputFileJob(path);
    if (!job) return std::nullopt;
    TOutputFileOutcome outcome{job->Path, "", job->Lines.size()};
    try {
      MakeDir(ShortStr(journal.Header.OutDir));
      WriteOutputFile(job->Path, job->Lines);
    } catch (const Exception& e) {
      outcome.Failure = e.what();
    }
    return outcome;
  }

  // Operation I failed: a file that the operation before it sent to the trash for it to
  // replace comes back to its place, and the journal takes that trash back.
  void PutBackReplaced(std::size_t I) {
    if (I == 0 || trashedHere != I - 1 || journal.Ops.ToKey(I) != journal.Ops.FromKey(I - 1))
      return;
    const TJournalOp trash = journal.Ops[I - 1];
    if (platform::RestoreFromTrash({trash.To, trash.TrashInfo}, trash.From)) {
      writer.Add(JournalFailedLine(I - 1, "Put back: its replacement failed"));
      std::erase_if(kept, [&](const TKeptFile& File) { return File.KeptAs == trash.To; });
    }
  }

  void DoOne(std::size_t I) {
    TJournalOp op = journal.Ops[I];
    current = I;
    if (std::find(halfMoved.begin(), halfMoved.end(), I) != halfMoved.end())
      platform::RemoveFile(op.To);  // an unflushed copy: made again below
    switch (op.Kind) {
      case TJournalOpKind::MakeDir:
        if (!platform::CreateDir(op.To) && !platform::DirectoryExists(op.To))
          return Fail(I, "The directory could not be created");
        writer.Add(JournalDoneLine(I, FileState{}));
        return;
      case TJournalOpKind::Trash: {
        platform::Trashed where;
        if (const auto trashed = SendReplacedAway(op.From, KeptFilesPath(path), where); !trashed)
          return Fail(I, "The file to replace could not be moved to the trash: " + trashed.Reason);
        if (where.Kept) kept.push_back({op.From, where.TrashedPath});
        op.To = where.TrashedPath;
        op.TrashInfo = where.InfoPath;
        journal.Ops.Set(I, op);
        trashedHere = I;
        writer.Add(JournalDoneLine(I, StateAt(op.To).value_or(FileState{}), &where));
        writer.Flush();
        return;
      }
      case TJournalOpKind::Move:
        if (MoveBack(I, op.From, op.To, false))
          writer.Add(JournalDoneLine(I, StateAt(op.To).value_or(FileState{})));
        return;
      case TJournalOpKind::Copy:
        if (platform::FileExists(op.To)) return Fail(I, "Another file is now at the target");
        if (const auto outcome = platform::CopyFileTo(op.From, op.To); !outcome)
          return Fail(I, outcome.Reason);
        ++summary.Copied;
        writer.Add(JournalDoneLine(I, StateAt(op.To).value_or(FileState{})));
        return;
    }
  }

  const std::string path;
  TJournal journal;
  const TRenameOptions& options;
  TJournalWriter writer;
  bool resumingUndo = false;          // an undo of this journal began before
  std::size_t trashedHere = NoEntry;  // the last operation that sent a file to the trash now
  std::vector<std::optional<FileState>> done;
  std::vector<std::size_t> halfMoved;
  // The files that moves back copied from: their batches end at a number of files alone.
  TDeleteBatch deletes;
  std::size_t entriesDone = 0, total = 0, current = 0;
  TRenameSummary summary;
  std::vector<TRenameFailure> failures;
  std::vector<TKeptFile> kept;  // files replaced now that no trash took
  std::chrono::steady_clock::time_point lastReport;
};

TRunInfo InfoOf(const std::string& Path, TJournal& Journal) {
  // The records of an interrupted run lag behind its files (they are written in batches):
  // what is done is what the files show, as finishing it will find.
  if (Journal.Interrupted() && !Journal.UndoStarted) Journal.Done = FindDone(Journal, Path).Done;
  TRunInfo info;
  info.JournalPath = Path;
  info.Time = Journal.Header.Time;
  info.Move = Journal.Header.Move;
  info.OutDir = Journal.Header.OutDir;
  for (std::size_t i = 0; i < Journal.Ops.size(); ++i) {
    if (!Journal.Ops.PlacesAFile(i)) continue;
    ++info.Operations;
    info.Done += Journal.Done[i].has_value();
    info.Failed += Journal.Failed(i);
    info.Undone += Journal.Undone[i];
  }
  info.Closed = Journal.Closed;
  info.Cancelled = Journal.Cancelled;
  info.UndoStarted = Journal.UndoStarted;
  info.UndoClosed = Journal.UndoClosed;
  info.Interrupted = Journal.Interrupted();
  info.Problems = Journal.Problems;
  return info;
}

}  // namespace

std::string RunsDirectory(const std::string& SettingsDir) {
  return SettingsDir + "runs" + SEP;
}

namespace {

// The journals of RunsDir, newest first.
std::vector<std::string> JournalPaths(const std::string& RunsDir) {
  std::vector<std::string> names;
  for (std::string& name : platform::ListNames(RunsDir))
    if (name.ends_with(JournalExtension)) names.push_back(std::move(name));
  std::sort(names.rbegin(), names.rend());
  for (std::string& name : names) name = RunsDir + name;
  return names;
}

// The journal at Path as far as it can be read; empty when it cannot.
TJournal JournalAt(const std::string& Path) {
  return ReadJournalFile(Path).value_or(TJournal{});
}

// What a journal's first and last lines are read from: far more than a header or a
// closing record takes.
constexpr std::size_t JournalEndBytes = 64 * 1024;

// Whether Run has files that Undo takes back.
bool Undoable(const TRunInfo& Run) {
  return !Run.UndoClosed && Run.Done > 0;
}

// Whether the journal at Path reached its end, from its first and last lines alone: a
// journal of a large run is long, and most were closed. False means: read it whole to know.
bool JournalFileClosed(const std::string& Path) {
  std::string head, tail;
  try {
    if (!platform::ReadFileEnds(Path, JournalEndBytes, head, tail)) return false;
  } catch (const Exception&) {
    return false;
  }
  // Only the first and the last line count: what lies between them does not matter.
  return JournalClosedAtItsEnd(head + tail);
}

// The journal at Path as a list shows it; none when it is not a journal.
std::optional<TRunInfo> ReadRunInfo(const std::string& Path) {
  TJournal journal = JournalAt(Path);
  if (!journal.HasHeader) return std::nullopt;
  return InfoOf(Path, journal);
}

}  // namespace

std::vector<TRunInfo> ListRuns(const std::string& RunsDir) {
  std::vector<TRunInfo> runs;
  for (const std::string& path : JournalPaths(RunsDir))
    if (auto run = ReadRunInfo(path)) runs.push_back(std::move(*run));
  return runs;
}

// Journals are read newest first, as far as needed: a journal of a large run is long.
std::optional<TRunInfo> LastRun(const std::string& RunsDir) {
  for (const std::string& path : JournalPaths(RunsDir))
    if (auto run = ReadRunInfo(path); run && Undoable(*run)) return run;
  return std::nullopt;
}

// A journal is read whole only when its ends do not tell.
bool AnyRunToUndo(const std::string& RunsDir) {
  for (const std::string& path : JournalPaths(RunsDir)) {
    std::string head, tail;
    try {
      if (platform::ReadFileEnds(path, JournalEndBytes, head, tail))
        if (const std::optional<bool> undoable = JournalUndoableAtItsEnd(head + tail)) {
          if (*undoable) return true;
          continue;
        }
    } catch (const Exception&) {
      // read whole below, as far as it can be
    }
    if (const auto run = ReadRunInfo(path); run && Undoable(*run)) return true;
  }
  return false;
}

// A journal is read whole only when its last line does not close it.
std::optional<TRunInfo> FindInterruptedRun(const std::string& RunsDir) {
  for (const std::string& path : JournalPaths(RunsDir)) {
    if (JournalFileClosed(path)) continue;
    if (TJournal journal = JournalAt(path); journal.Interrupted()) return InfoOf(path, journal);
  }
  return std::nullopt;
}

TRenameResult UndoRun(const std::string& JournalPath, const TRenameOptions& Options) {
  const platform::KeepVolumeSerials keep;  // every file is compared with its journaled state
  return JournalWork(JournalPath, Options).Undo();
}

TRenameResult FinishRun(const std::string& JournalPath, const TRenameOptions& Options) {
  const platform::KeepVolumeSerials keep;
  JournalWork work(JournalPath, Options);
  return work.UndoInterrupted() ? work.Undo() : work.Finish();
}

void PruneRuns(const std::string& RunsDir, std::size_t Keep) {
  // Only the journals past the newest Keep are read, to spare the interrupted ones.
  const std::vector<std::string> paths = JournalPaths(RunsDir);
  for (std::size_t i = Keep; i < paths.size(); ++i) {
    const bool closed = JournalFileClosed(paths[i]) || [&] {
      const TJournal journal = JournalAt(paths[i]);
      return journal.HasHeader && !journal.Interrupted();
    }();
    if (closed && platform::RemoveFile(paths[i])) platform::RemoveFile(OutputFileJobPath(paths[i]));
  }
}

}  // namespace tessaloom
