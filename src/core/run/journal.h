#pragma once

// The journal of a run: one file of JSON lines per run, written ahead of the work. A
// header, the whole plan (every operation, temporary names included), then a record for
// each operation done or failed, and a closing record. Undo appends its own records to
// the same file. The reader takes every complete record it understands and reports the
// rest, so a journal cut short by a crash, edited by hand or written by a newer version
// is still read as far as it can be. The writer is journal_write.cpp, the reader
// journal_read.cpp.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/journalfs.h"
#include "rename.h"
#include "text.h"

namespace tessaloom {

// The version of the journal's format this program writes; it reads no later one.
inline constexpr int JournalVersion = 1;

// A journal file's name ends so.
inline constexpr std::string_view JournalExtension = ".jsonl";

enum class TJournalOpKind : std::uint8_t {
  Move,     // From renamed (or copied, then deleted) to To
  Copy,     // From copied to To
  MakeDir,  // the directory To created
  Trash,    // the file From, which a later operation replaces, moved to the trash at To
};

// An operation kind as a journal names it, for its writer and its reader.
constexpr std::string_view JournalOpName(TJournalOpKind Kind) {
  switch (Kind) {
    case TJournalOpKind::Move:
      return "move";
    case TJournalOpKind::Copy:
      return "copy";
    case TJournalOpKind::MakeDir:
      return "mkdir";
    case TJournalOpKind::Trash:
      return "trash";
  }
  return "";
}

struct TJournalOp {
  TJournalOpKind Kind = TJournalOpKind::Move;
  std::string From, To;        // Trash: To (and TrashInfo) known once done
  std::string TrashInfo;       // Trash: the trash's record of the file, if any
  platform::FileState Before;  // the file at From when the plan was made
};

// The name a file steps aside to in a cycle of renames, before its number.
inline constexpr std::string_view SwapNamePrefix = ".tessaloom-swap-";

// Whether an operation puts a file at its target To: a move or a copy, not a step aside,
// a directory made or a replaced file sent to the trash. Counts of files are of these.
bool PlacesAFile(TJournalOpKind Kind, std::string_view To);
inline bool PlacesAFile(const TJournalOp& Op) {
  return PlacesAFile(Op.Kind, Op.To);
}

// The operations of a journal, of which a large run has millions: each directory kept once,
// the last parts of the paths in shared blocks, 64 bytes an operation beside them.
// Operations are given whole, by value.
class TJournalOps {
 public:
  // A path as it is kept: its directory's number and its last part. Two paths are the
  // same exactly when their keys are.
  struct TPathKey {
    std::uint32_t Dir = 0;
    std::string_view Name;
    auto operator<=>(const TPathKey&) const = default;
  };

  std::size_t size() const { return ops.size(); }
  bool empty() const { return ops.empty(); }
  void reserve(std::size_t Count);
  void push_back(const TJournalOp& Op);
  // Replaces operation I (a file sent to the trash learns its place once done).
  void Set(std::size_t I, const TJournalOp& Op);

  TJournalOp operator[](std::size_t I) const;
  TJournalOpKind Kind(std::size_t I) const { return ops[I].Kind; }
  std::string From(std::size_t I) const;
  std::string To(std::size_t I) const;
  const platform::FileState& Before(std::size_t I) const { return ops[I].Before; }
  TPathKey FromKey(std::size_t I) const { return {ops[I].FromDir, FromName(ops[I])}; }
  TPathKey ToKey(std::size_t I) const { return {ops[I].ToDir, ToName(ops[I])}; }
  std::string_view ToDir(std::size_t I) const { return dirs[ops[I].ToDir]; }
  bool PlacesAFile(std::size_t I) const;

 private:
  struct TOp {
    platform::FileState Before;
    const char* Names = nullptr;  // the last parts of From and To, one after the other
    std::uint32_t FromDir = 0, ToDir = 0, FromNameSize = 0, ToNameSize = 0;
    TJournalOpKind Kind = TJournalOpKind::Move;
  };
  static std::string_view FromName(const TOp& Op) { return {Op.Names, Op.FromNameSize}; }
  static std::string_view ToName(const TOp& Op) {
    return {Op.Names + Op.FromNameSize, Op.ToNameSize};
  }

  std::uint32_t DirNumber(std::string_view Dir);

  std::vector<TOp> ops;
  std::vector<std::string_view> dirs;  // texts of names
  std::unordered_map<std::string_view, std::uint32_t> dirIndex;
  std::uint32_t lastDir = 0;  // a run's operations come directory after directory
  TTextStore names;
  std::unordered_map<std::size_t, std::string> trashInfo;  // by operation, where it has one
};

struct TJournalHeader {
  int Version = JournalVersion;
  std::string Time;  // UTC, "2026-12-16T08:40:00Z"
  bool Move = false;
  std::string OutDir;
};

struct TJournal {
  bool HasHeader = false;
  TJournalHeader Header;
  TJournalOps Ops;
  // Per operation: the state of the file it left at To (Move, Copy, Trash) once done.
  std::vector<std::optional<platform::FileState>> Done;
  // The operations that failed, with why. A failure after the operation was done takes it
  // back (a replaced file put back from the trash when its replacement failed).
  std::unordered_map<std::size_t, std::string> FailedReason;
  // How many operations the header announced: a journal with fewer was cut short while its
  // plan was written, before the run touched any file.
  std::optional<std::size_t> Planned;
  bool Closed = false, Cancelled = false;
  // Undo: started, each operation undone, finished.
  bool UndoStarted = false, UndoClosed = false;
  std::vector<bool> Undone;
  // The last line has no end (a crash while it was written): records appended after it
  // begin a new line.
  bool EndsMidLine = false;
  // Lines not used, each as "line N: why".
  std::vector<std::string> Problems;

  bool PlanComplete() const { return !Planned || Ops.size() == *Planned; }
  bool Failed(std::size_t I) const { return FailedReason.contains(I); }
  bool Interrupted() const { return HasHeader && (UndoStarted ? !UndoClosed : !Closed); }
};

// Reads a journal's text. Never throws: what cannot be used goes to Problems.
TJournal ParseJournal(std::string_view Text);
// The same, the text given a piece at a time: NextPiece puts the next piece in Piece, and
// answers false at the end. A large run's journal is hundreds of megabytes.
TJournal ParseJournal(const std::function<bool(std::string& Piece)>& NextPiece);

// Whether a journal's text begins with its header and ends with the record that closes
// its run, or the undo of it, read from those two lines alone: a journal of a large run
// is long, and most were closed. False means: read it whole to know.
bool JournalClosedAtItsEnd(std::string_view Text);
// Whether a journal's run has files that Undo can take back, from the same two lines: yes
// or no when the last record is the run's end with its count of files placed, or the end
// of a whole undo; nothing when the journal must be read whole to know.
std::optional<bool> JournalUndoableAtItsEnd(std::string_view Text);

// One line of each kind, without the newline (for the writer and for tests).
// Operations: how many operation records follow, when known.
std::string JournalHeaderLine(const TJournalHeader& Header,
                              std::optional<std::size_t> Operations = std::nullopt);
std::string JournalOpLine(std::size_t N, const TJournalOp& Op);
// Left: the state of the file the operation left at its target (Trash: in the trash).
std::string JournalDoneLine(std::size_t N, const platform::FileState& Left,
                            const platform::Trashed* Trashed = nullptr);
std::string JournalFailedLine(std::size_t N, std::string_view Reason);
// Placed: the files the run, as far as it went, put at their targets.
std::string JournalEndLine(bool Cancelled, std::size_t Placed);
std::string JournalUndoLine(std::string_view Time);
std::string JournalUndoneLine(std::size_t N);
std::string JournalUndoEndLine(bool Cancelled);

// Appends records to a journal file. Records are buffered and reach the file at Flush
// (and, on disk, at Sync): a run flushes them together with its data flushes.
class TJournalWriter {
 public:
  // Creates a new journal at Path; throws EFCreateError when it cannot.
  static TJournalWriter Create(const std::string& Path);
  // Continues an existing journal; throws EFOpenError when it cannot.
  static TJournalWriter Continue(const std::string& Path);

  void Add(std::string Line);  // one record, without its newline
  void Flush();                // to the file; throws EWriteError
  void Sync();                 // to the file and the disk; throws EWriteError

 private:
  explicit TJournalWriter(std::string Path) : path(std::move(Path)) {}
  std::string path, pending;
  std::unique_ptr<platform::AppendFile> file;
};

// The current time as journals write it.
std::string JournalTimeNow();

// A new journal's path in RunsDir (ends in SEP): names sort by the time they were made.
std::string NewJournalPath(const std::string& RunsDir);

// Where a run keeps the files it replaces when their volume has no usable trash: beside
// its journal.
std::string KeptFilesPath(const std::string& JournalPath);

// The output file of a run (TRenameOptions::OutputFile), kept beside its journal. Save
// throws EFCreateError; Load gives none when there is none, or it cannot be read whole.
void SaveOutputFileJob(const std::string& JournalPath, const TOutputFileJob& Job);
std::optional<TOutputFileJob> LoadOutputFileJob(const std::string& JournalPath);
// What travels with a journal: its output file's job and its folder of kept files.
std::string OutputFileJobPath(const std::string& JournalPath);

// Sends Path, a file a run replaces, to the trash; where no trash takes it (none on its
// volume, or the trash failed, as Wine's shell at times does), keeps it in KeepDir, the
// run's folder of kept files (KeptFilesPath), when there is one. Fails, the file still at
// Path, only when neither can take it: the trash's reason.
platform::Outcome SendReplacedAway(const std::string& Path, const std::string& KeepDir,
                                   platform::Trashed& Where);

}  // namespace tessaloom
