#include "runjournal.h"

#include <utility>

#include "errors.h"
#include "undo.h"

namespace tessaloom {

// The directories to make (Missing), then each entry's operations in the order they are
// done (those in place first, in their order; the others touch nothing of theirs).
void TRunJournal::Begin(const std::string& RunsDir, bool Move, const TPlan& Plan,
                        const std::optional<TOutputFileJob>& Output) {
  MakeDir(RunsDir);
  runsDir = RunsDir;
  path = NewJournalPath(RunsDir);
  // Before the journal, which recovery looks for: a journal found always has it.
  if (Output) SaveOutputFileJob(path, *Output);
  // The header counts the operations: a journal cut short while they were written
  // belongs to a run that touched nothing. The plan is written before the first file
  // is touched, and reaches the disk with the run's data flushes: a run of renames
  // flushes nothing, and the file system commits its renames after the data written
  // before them.
  std::size_t count = Plan.Missing.size();
  for (const TOrderStep& step : Plan.InPlace)
    count +=
        step.Way == TOrderStep::TWay::ToTemp ? 1 : 1 + Plan.Entries[step.Entry].ReplacesExisting;
  for (const std::size_t i : Plan.Free) count += 1 + Plan.Entries[i].ReplacesExisting;
  writer.emplace(TJournalWriter::Create(path));
  writer->Add(JournalHeaderLine({JournalVersion, JournalTimeNow(), Move, Plan.OutDir}, count));
  // Each operation is written as it is made, and not kept: the plan of a large run is
  // megabytes.
  std::size_t next = 0;
  const auto add = [&](const TJournalOp& Op) {
    writer->Add(JournalOpLine(next, Op));
    if (next % 4096 == 4095) writer->Flush();
    return next++;
  };
  for (const std::string& dir : Plan.Missing)
    dirOps.push_back(add({TJournalOpKind::MakeDir, "", dir, "", {}}));
  const auto addEntry = [&](std::size_t I, TOrderStep::TWay Way) {
    std::string source = SourcePath(Plan.Files[I]), target = TargetPath(Plan.OutDir, Plan.Files[I]);
    const TJournalOpKind kind = Plan.Moves[I] ? TJournalOpKind::Move : TJournalOpKind::Copy;
    TEntryOps& entry = ops[I];
    if (Way == TOrderStep::TWay::ToTemp) {
      entry.ToSwap = add({kind, std::move(source), Plan.Swaps.at(I), "", Plan.Before[I]});
      return;
    }
    if (Plan.Entries[I].ReplacesExisting) {
      platform::FileState replaced;
      platform::GetFileState(target, replaced);
      entry.Trash = add({TJournalOpKind::Trash, target, "", "", replaced});
    }
    if (Way == TOrderStep::TWay::FromTemp) {
      // Renamed aside, the file keeps its identity, size and time.
      entry.Transfer = add({kind, Plan.Swaps.at(I), std::move(target), "", Plan.Before[I]});
    } else {
      entry.Transfer = add({kind, std::move(source), std::move(target), "", Plan.Before[I]});
    }
  };
  for (const TOrderStep& step : Plan.InPlace) addEntry(step.Entry, step.Way);
  for (const std::size_t i : Plan.Free) addEntry(i, TOrderStep::TWay::Direct);
  writer->Flush();
}

std::string TRunJournal::DoneRecord(std::size_t Op, const platform::FileState& Left,
                                    const platform::Trashed* Trashed) const {
  return writer ? JournalDoneLine(Op, Left, Trashed) : std::string();
}

std::string TRunJournal::FailedRecord(std::size_t Op, std::string_view Reason) const {
  return writer && Op != NoEntry ? JournalFailedLine(Op, Reason) : std::string();
}

void TRunJournal::Add(std::string Record) {
  if (!Record.empty()) writer->Add(std::move(Record));
}

bool TRunJournal::Flush() {
  return Write(false);
}

bool TRunJournal::Sync() {
  return Write(true);
}

bool TRunJournal::Write(bool ToDisk) {
  if (!writer) return true;
  if (!error.empty()) return false;
  try {
    ToDisk ? writer->Sync() : writer->Flush();
  } catch (const Exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

void TRunJournal::Close(bool Cancelled, std::size_t Placed) {
  writer->Add(JournalEndLine(Cancelled, Placed));
}

std::optional<TRenameFailure> TRunJournal::Failure() const {
  if (error.empty()) return std::nullopt;
  return TRenameFailure{
      path, "", "The run's journal could not be written (" + error + "), so the run was stopped"};
}

std::string TRunJournal::KeptFilesDirectory() const {
  return path.empty() ? std::string() : KeptFilesPath(path);
}

void TRunJournal::Prune() const {
  if (error.empty() && !path.empty()) PruneRuns(runsDir);
}

}  // namespace tessaloom
