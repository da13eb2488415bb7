#pragma once

// The plan of a rename run: every entry's source and target as the file systems will read
// them, examined before any file is touched.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "renameorder.h"

namespace tessaloom {

class TFileList;
struct TNewNames;

enum class TPlannedKind : unsigned char {
  Transfer,    // a copy, or a move, of the source to another name
  OwnSource,   // the target is the source itself, spelled alike: nothing to do
  CaseChange,  // the target is the source under another letter case of its name
};

// Why the plan refuses an entry. A run touches no file while any entry is refused.
enum class TRefusal : unsigned char {
  None,
  SameTarget,      // another entry has the same target (as spelled, or under the letter-case
                   // rule of its directory, or through a link)
  ListedFile,      // the target is a file another entry lists, by another path, or the
                   // source of an entry that stays where it is
  Directory,       // a directory is at the target
  EmptyName,       // the new name (or a part of it) is empty, "." or ".."
  LeavesOutDir,    // the new name leads out of the output directory: "..", or absolute
  NameTooLong,     // a part of the new name is longer than a file system takes
  NameCharacters,  // the new name holds a character the target's file system refuses
};

// The reason a person reads for a refusal ("" for None).
const char* RefusalText(TRefusal Refusal);

// Whether Refusal is a collision: two entries, or an entry and a listed file, meet at
// one target (the other refusals are of the name itself).
constexpr bool IsCollision(TRefusal Refusal) {
  return Refusal == TRefusal::SameTarget || Refusal == TRefusal::ListedFile;
}

// The paths of an entry as a run uses them: source, and target below OutDir (ends in SEP).
std::string SourcePath(const TFilenameContainer& File);
std::string TargetPath(const std::string& OutDir, const TFilenameContainer& File);

struct TPlannedEntry {
  TPlannedKind Kind = TPlannedKind::Transfer;
  TRefusal Refused = TRefusal::None;
  // The target's directory held a file of that name (under its letter-case rule) that no
  // entry lists: the run replaces it.
  bool ReplacesExisting = false;
  // The entry whose source is this entry's target (renaming in place), or NoEntry: the
  // target is free only once that entry has left its source.
  std::size_t WaitsFor() const { return waitsFor == NoWait ? NoEntry : waitsFor; }
  void SetWaitsFor(std::size_t Entry) { waitsFor = static_cast<std::uint32_t>(Entry); }

 private:
  // In 32 bits, as a list holds fewer than 2^32 entries: a plan of a million entries takes
  // 8 MB, and a window holds two while it plans again.
  static constexpr std::uint32_t NoWait = UINT32_MAX;
  std::uint32_t waitsFor = NoWait;
};

// What each entry of Files does, in list order, with its target below OutDir (ends in SEP),
// and which entries it refuses and why. A separator in a new name ("/", and "\\" on
// Windows) makes a subdirectory of OutDir; no target lies outside it. Paths are compared
// after resolving their directories (links, "." and ".."), and names under the letter-case
// rule of their directory (found once per directory by a probe file), so two spellings of
// one file on a file system that ignores case are one file. Touches nothing but the probes.
std::vector<TPlannedEntry> MakeRenamePlan(const AFilenamesConstainer& Files,
                                          const std::string& OutDir);
// The same over the compact list, with its own new names or NewNames. The names on disk of
// a target directory that the search read are the names that read found, not read again.
std::vector<TPlannedEntry> MakeRenamePlan(const TFileList& Files, const std::string& OutDir,
                                          const TNewNames* NewNames = nullptr);

// How many entries of Plan are refused.
std::size_t RefusedCount(const std::vector<TPlannedEntry>& Plan);

// Throws Exception naming the first refused entries, each with its reason, when the plan
// refuses any.
void ThrowIfRefused(const AFilenamesConstainer& Files, const std::string& OutDir,
                    const std::vector<TPlannedEntry>& Plan);
void ThrowIfRefused(const TFileList& Files, const std::string& OutDir,
                    const std::vector<TPlannedEntry>& Plan);

}  // namespace tessaloom
