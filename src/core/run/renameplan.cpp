#include "renameplan.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "errors.h"
#include "filelist.h"
#include "flatmap.h"
#include "parallel.h"
#include "platform/fs.h"
#include "renameorder.h"

namespace tessaloom {

namespace {

// How many refused entries the guard's message names.
constexpr std::size_t NamedRefusals = 10;

// Why the new name Name cannot lead to a file below the output directory, read part by
// part in one pass; IgnoresCase: the letter-case rule of the directory it leads to.
TRefusal CheckNewName(std::string_view Name, bool IgnoresCase) {
  std::size_t start = 0;
  for (std::size_t end = 0; end <= Name.size(); ++end) {
    if (end < Name.size() && !IsSeparator(Name[end])) continue;
    const std::string_view part = Name.substr(start, end - start);
    // A separator first makes an absolute name: the output directory is not its start.
    if (part == ".." || (part.empty() && start == 0 && end < Name.size()))
      return TRefusal::LeavesOutDir;
    if (part.empty() || part == ".") return TRefusal::EmptyName;
    switch (platform::CheckName(part, IgnoresCase)) {
      case platform::NameFault::TooLong:
        return TRefusal::NameTooLong;
      case platform::NameFault::Characters:
        return TRefusal::NameCharacters;
      case platform::NameFault::None:
        break;
    }
    start = end + 1;
  }
  return TRefusal::None;
}

// Where the last part of Path begins: behind its last separator.
std::size_t LastPartStart(std::string_view Path) {
  std::size_t start = Path.size();
  while (start > 0 && !IsSeparator(Path[start - 1])) --start;
  return start;
}

// An entry's position in a directory's table of names; a list holds fewer than 2^32.
using TIndex = std::uint32_t;
constexpr TIndex NoIndex = std::numeric_limits<TIndex>::max();

// A directory as the plan compares the names in it.
struct Directory {
  std::string Resolved;      // ResolvedDirectory
  bool IgnoresCase = false;  // names differing only in letter case are one file here
  std::size_t Targets = 0;   // targets that lie here
  bool HoldsTargets = false;
  // An entry whose directory, as the search read it, is this one: its names serve as the
  // names on disk. NoEntry: the directory is read for them, into NamesOnDisk (each name
  // followed by a NUL) until they are marked.
  std::size_t ReadWith = NoEntry;
  TLargeText NamesOnDisk;
  // What lies under the name of a target: the entry whose source it is, the entry whose
  // target it is (the first, when more share it), a file on disk. Only targets' names are
  // kept: a source or a file under another name concerns no entry.
  struct Name {
    TIndex Source = NoIndex, Target = NoIndex;
    bool OnDisk = false;
  };
  // Keys view the targets' names, or the texts below when they had to be folded.
  TFlatMap<std::string_view, Name, std::hash<std::string_view>> Names;
  std::deque<std::string> FoldedNames;

  // A target's name as a key here: folded, and kept, when the directory ignores case.
  std::string_view KeptKey(std::string_view Name) {
    return IgnoresCase ? FoldedNames.emplace_back(platform::FoldLetterCase(Name)) : Name;
  }
  // The entry of another name, or nullptr; Folded holds a folded name for the look.
  Name* Find(std::string_view Wanted, std::string& Folded) {
    if (IgnoresCase) Wanted = Folded = platform::FoldLetterCase(Wanted);
    return Names.Find(Wanted);
  }
};

// The nearest directory at or above Resolved that exists: the one whose rule a new
// directory there will have.
std::string ExistingAncestor(std::string Resolved) {
  while (!platform::DirectoryExists(Resolved)) {
    const std::size_t start = LastPartStart(Resolved);
    // The root: "/", or "C:\\" on Windows.
    if (start <= 1 || (start == 3 && Resolved[1] == ':')) return Resolved.substr(0, start);
    Resolved.erase(start - 1);
  }
  return Resolved;
}

// The directories of a plan, each examined once however many entries it holds.
class Directories {
 public:
  // The directory of targets spelled DirText, its letter-case rule probed. Two spellings
  // of one directory that ignores case are one directory.
  Directory& OfTarget(const std::string& DirText) {
    Directory*& dir = byText[DirText];
    if (dir) return *dir;
    const std::string resolved = platform::ResolvedDirectory(DirText);
    Directory*& found = byResolved[resolved];
    if (!found) {
      const bool ignoresCase = platform::IgnoresLetterCase(ExistingAncestor(resolved));
      const std::string key = ignoresCase ? platform::FoldLetterCase(resolved) : resolved;
      if (const auto same = ignoringCase.find(key); ignoresCase && same != ignoringCase.end()) {
        found = same->second;
      } else {
        found = Add(resolved, ignoresCase);
        if (ignoresCase) ignoringCase.emplace(key, found);
      }
    }
    found->HoldsTargets = true;
    if (platform::FileIdentity id; platform::GetFileIdentity(resolved, id))
      targetIds.emplace(id, found);
    dir = found;
    return *dir;
  }

  // The directory of sources spelled DirText. Its names matter only where it is a target
  // directory (possibly spelled otherwise, or through a link), and its identity tells
  // that for less than resolving its path: any other is a directory of its own, compared
  // as spelled.
  Directory& OfSource(const std::string& DirText) {
    Directory*& dir = byText[DirText];
    if (dir) return *dir;
    if (platform::FileIdentity id; platform::GetFileIdentity(DirText, id))
      if (const auto target = targetIds.find(id); target != targetIds.end())
        return *(dir = target->second);
    return *(dir = Add(DirText, false));
  }

  // Makes room for the names of every directory's targets at once.
  void ReserveNames() {
    for (const auto& dir : directories)
      if (dir->HoldsTargets) dir->Names.Reserve(dir->Targets);
  }

  // Reads the names on disk of the targets' directories that the search did not read.
  void ReadNamesOnDisk() {
    for (const auto& dir : directories)
      if (dir->HoldsTargets && dir->ReadWith == NoEntry)
        platform::ForEachName(dir->Resolved, [&](std::string_view Name) {
          dir->NamesOnDisk.append(Name).push_back('\0');
        });
  }

  // Marks the names of the targets' directories that lie on disk: as read above, or as
  // the search's read of the same directory (NamesRead) found them.
  template <class TNamesRead>
  void MarkNamesOnDisk(TNamesRead NamesRead) {
    std::string folded;
    for (const auto& dir : directories) {
      if (!dir->HoldsTargets) continue;
      const auto mark = [&](std::string_view Name) {
        if (Directory::Name* found = dir->Find(Name, folded)) found->OnDisk = true;
      };
      if (dir->ReadWith != NoEntry) {
        NamesRead(dir->ReadWith, mark);
      } else {
        platform::ForEachListedName(dir->NamesOnDisk, mark);
        TLargeText().swap(dir->NamesOnDisk);
      }
    }
  }

 private:
  Directory* Add(const std::string& Resolved, bool IgnoresCase) {
    auto& dir = directories.emplace_back(std::make_unique<Directory>());
    dir->Resolved = Resolved;
    dir->IgnoresCase = IgnoresCase;
    return dir.get();
  }

  std::vector<std::unique_ptr<Directory>> directories;
  std::unordered_map<std::string, Directory*> byText, byResolved;
  std::unordered_map<platform::FileIdentity, Directory*, platform::FileIdentityHash> targetIds;
  // The directories that ignore letter case, by their resolved path folded.
  std::unordered_map<std::string, Directory*> ignoringCase;
};

}  // namespace

const char* RefusalText(TRefusal Refusal) {
  switch (Refusal) {
    case TRefusal::None:
      return "";
    case TRefusal::SameTarget:
      return "Another file gets the same name";
    case TRefusal::ListedFile:
      return "The target is another listed file, reached by another path";
    case TRefusal::Directory:
      return "A directory has this name";
    case TRefusal::EmptyName:
      return "The new name, or a part of it between separators, is empty, \".\" or \"..\"";
    case TRefusal::LeavesOutDir:
      return "The new name leads out of the output directory (\"..\", or an absolute path)";
    case TRefusal::NameTooLong:
      return "The new name is longer than 255 bytes: shorten the rules' texts or the number "
             "template's width";
    case TRefusal::NameCharacters:
      return "The new name holds a character this file system refuses (<>:\"\\|?*, a control "
             "character, or a space or a dot at its end)";
  }
  return "";
}

std::size_t RefusedCount(const std::vector<TPlannedEntry>& Plan) {
  return static_cast<std::size_t>(
      std::count_if(Plan.begin(), Plan.end(),
                    [](const TPlannedEntry& E) { return E.Refused != TRefusal::None; }));
}

std::string SourcePath(const TFilenameContainer& File) {
  return File.InputFileDir + SEP + File.InputFileName;
}

std::string TargetPath(const std::string& OutDir, const TFilenameContainer& File) {
  return OutDir + File.OutputFileName;
}

namespace {

// The declared list as the plan reads it; its directories are read again for their names.
struct TContainersView {
  const AFilenamesConstainer& Files;
  std::size_t size() const { return Files.size(); }
  const std::string& Dir(std::size_t I) const { return Files[I].InputFileDir; }
  std::string_view Name(std::size_t I) const { return Files[I].InputFileName; }
  std::string_view Output(std::size_t I) const { return Files[I].OutputFileName; }
  bool SameDir(std::size_t I, std::size_t J) const { return Dir(I) == Dir(J); }
  std::string SourcePath(std::size_t I) const { return tessaloom::SourcePath(Files[I]); }
  static constexpr bool KeepsNamesRead = false;
  void ForEachNameRead(std::size_t, const std::function<void(std::string_view)>&) const {}
};

// The compact list, whose search kept every name of the directories it read.
struct TListView {
  const TFileList& Files;
  const TNewNames* NewNames;  // the names to plan, when not the list's own
  std::size_t size() const { return Files.size(); }
  const std::string& Dir(std::size_t I) const { return Files.Dir(I); }
  std::string_view Name(std::size_t I) const { return Files.Name(I); }
  std::string_view Output(std::size_t I) const {
    return NewNames ? NewNames->Names[I] : Files.Output(I);
  }
  bool SameDir(std::size_t I, std::size_t J) const {
    return Files.DirIndex(I) == Files.DirIndex(J);
  }
  std::string SourcePath(std::size_t I) const { return Files.SourcePath(I); }
  static constexpr bool KeepsNamesRead = true;
  void ForEachNameRead(std::size_t I, const std::function<void(std::string_view)>& Found) const {
    Files.ForEachNameRead(I, Found);
  }
};

template <class TView>
std::vector<TPlannedEntry> Plan(const TView& Files, const std::string& OutDir) {
  const platform::KeepVolumeSerials keep;  // every existing target and source may be asked
  const std::size_t count = Files.size();
  std::vector<TPlannedEntry> plan(count);
  Directories dirs;
  // Targets first: a source directory is compared under the rule of the target directory
  // it turns out to be. Neighbouring entries mostly share their directories: the list of
  // runs of entries whose targets share one is short.
  struct TRun {
    std::size_t Start;
    Directory* Dir;
  };
  std::vector<TRun> targetRuns;
  // Each entry's place in its target directory's names; NoIndex for an entry refused
  // before its directory was looked at.
  std::vector<TIndex> targetAt(count, NoIndex);
  std::string lastDirText;
  for (std::size_t i = 0; i < count; ++i) {
    // The target's last part lies in the new name: OutDir ends in a separator. A name is
    // read before its directory is looked at, which may not lie outside OutDir.
    const std::string_view newName = Files.Output(i);
    if ((plan[i].Refused = CheckNewName(newName, false)) != TRefusal::None) continue;
    const std::string_view dirPart = newName.substr(0, LastPartStart(newName));
    const bool sameDir = !targetRuns.empty() &&
                         lastDirText.size() == OutDir.size() + dirPart.size() &&
                         std::string_view(lastDirText).substr(OutDir.size()) == dirPart;
    if (!sameDir) {
      lastDirText = OutDir + std::string(dirPart);
      Directory* dir = &dirs.OfTarget(lastDirText);
      if (targetRuns.empty() || targetRuns.back().Dir != dir) targetRuns.push_back({i, dir});
    }
    Directory& dir = *targetRuns.back().Dir;
    if (dir.IgnoresCase && (plan[i].Refused = CheckNewName(newName, true)) != TRefusal::None)
      continue;
    targetAt[i] = 0;  // a place comes below
    ++dir.Targets;
  }
  const auto targetName = [&](std::size_t I) {
    const std::string_view name = Files.Output(I);
    return name.substr(LastPartStart(name));
  };
  // Calls Each(I, Dir) for every entry with a target, in list order.
  const auto forEachTarget = [&](auto Each) {
    for (std::size_t run = 0; run < targetRuns.size(); ++run) {
      const std::size_t end = run + 1 < targetRuns.size() ? targetRuns[run + 1].Start : count;
      for (std::size_t i = targetRuns[run].Start; i < end; ++i)
        if (targetAt[i] != NoIndex) Each(i, *targetRuns[run].Dir);
    }
  };
  std::vector<Directory*> sourceDirs;  // one per run of entries in one directory
  for (std::size_t i = 0; i < count; ++i)
    if (i == 0 || !Files.SameDir(i, i - 1)) {
      Directory& dir = dirs.OfSource(Files.Dir(i));
      if (TView::KeepsNamesRead && dir.HoldsTargets && dir.ReadWith == NoEntry) dir.ReadWith = i;
      sourceDirs.push_back(&dir);
    }
  // The targets' names in their directories' tables, while the disk gives the names there.
  RunBeside([&] { dirs.ReadNamesOnDisk(); },
            [&] {
              dirs.ReserveNames();
              forEachTarget([&](std::size_t I, Directory& Dir) {
                targetAt[I] = Dir.Names.IndexOf(Dir.KeptKey(targetName(I)));
              });
            });

  // The sources that lie under a target's name, and the files on disk that do: the two
  // looks write different fields, so they may run at once.
  RunBeside(
      [&] {
        dirs.MarkNamesOnDisk(
            [&](std::size_t Entry, const auto& Mark) { Files.ForEachNameRead(Entry, Mark); });
      },
      [&] {
        std::string folded;
        std::size_t run = 0;
        for (std::size_t i = 0; i < count; ++i) {
          if (i > 0 && !Files.SameDir(i, i - 1)) ++run;
          Directory& dir = *sourceDirs[run];
          if (!dir.HoldsTargets) continue;  // no target looks here
          if (Directory::Name* found = dir.Find(Files.Name(i), folded);
              found && found->Source == NoIndex)
            found->Source = static_cast<TIndex>(i);
        }
      });

  const auto mark = [&](std::size_t Entry, TRefusal Why) {
    if (plan[Entry].Refused == TRefusal::None) plan[Entry].Refused = Why;
  };
  std::vector<std::size_t> existingTargets;
  forEachTarget([&](std::size_t I, Directory& Dir) {
    TPlannedEntry& entry = plan[I];
    Directory::Name& found = Dir.Names.At(targetAt[I]);
    if (found.Source == NoIndex) {
      entry.ReplacesExisting = found.OnDisk;
      if (found.OnDisk) existingTargets.push_back(I);
    } else if (found.Source != I) {
      // Renaming in place: the target is free once that entry has left. An entry that
      // cannot leave (refused) keeps its file there.
      if (targetAt[found.Source] == NoIndex) mark(I, TRefusal::ListedFile);
      entry.SetWaitsFor(found.Source);
    } else {
      // Its own source: the same directory, the name as it is or in another letter case.
      entry.Kind =
          Files.Name(I) == targetName(I) ? TPlannedKind::OwnSource : TPlannedKind::CaseChange;
    }
    if (found.Target == NoIndex) {
      found.Target = static_cast<TIndex>(I);
    } else {
      mark(found.Target, TRefusal::SameTarget);
      mark(I, TRefusal::SameTarget);
    }
  });

  // Names miss other paths to one file: hard links, and links to files. An existing
  // target that is another entry's source collides too; the sources are examined only when
  // some target exists. A directory there is no file to replace.
  std::vector<std::pair<platform::FileIdentity, std::size_t>> existingIds;
  for (const std::size_t i : existingTargets) {
    platform::FileIdentity id;
    bool directory = false;
    if (!platform::GetFileIdentity(OutDir + std::string(Files.Output(i)), id, &directory)) continue;
    if (directory) {
      plan[i].ReplacesExisting = false;
      mark(i, TRefusal::Directory);
    } else {
      existingIds.emplace_back(id, i);
    }
  }
  if (!existingIds.empty()) {
    std::unordered_map<platform::FileIdentity, std::size_t, platform::FileIdentityHash> sourceFile;
    sourceFile.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (platform::FileIdentity id; platform::GetFileIdentity(Files.SourcePath(i), id))
        sourceFile.emplace(id, i);
    }
    for (const auto& [id, target] : existingIds) {
      if (const auto source = sourceFile.find(id);
          source != sourceFile.end() && source->second != target) {
        mark(source->second, TRefusal::ListedFile);
        mark(target, TRefusal::ListedFile);
      }
    }
  }
  return plan;
}

template <class TView>
void ThrowRefused(const TView& Files, const std::string& OutDir,
                  const std::vector<TPlannedEntry>& Plan) {
  const std::size_t refused = RefusedCount(Plan);
  if (refused == 0) return;
  std::string message =
      refused == 1 ? "1 file collides or cannot take its new name. Nothing was copied or moved."
                   : std::to_string(refused) +
                         " files collide or cannot take their new names. Nothing was copied or "
                         "moved.";
  std::size_t named = 0;
  for (std::size_t i = 0; i < Files.size() && named < NamedRefusals; ++i) {
    if (Plan[i].Refused == TRefusal::None) continue;
    message += "\n" + Files.SourcePath(i) + " \u2192 " + OutDir + std::string(Files.Output(i)) +
               ": " + RefusalText(Plan[i].Refused);
    ++named;
  }
  if (refused > named) message += "\n\u2026 and " + std::to_string(refused - named) + " more.";
  throw Exception(message);
}

}  // namespace

std::vector<TPlannedEntry> MakeRenamePlan(const AFilenamesConstainer& Files,
                                          const std::string& OutDir) {
  return Plan(TContainersView{Files}, OutDir);
}

std::vector<TPlannedEntry> MakeRenamePlan(const TFileList& Files, const std::string& OutDir,
                                          const TNewNames* NewNames) {
  return Plan(TListView{Files, NewNames}, OutDir);
}

void ThrowIfRefused(const AFilenamesConstainer& Files, const std::string& OutDir,
                    const std::vector<TPlannedEntry>& Plan) {
  ThrowRefused(TContainersView{Files}, OutDir, Plan);
}

void ThrowIfRefused(const TFileList& Files, const std::string& OutDir,
                    const std::vector<TPlannedEntry>& Plan) {
  ThrowRefused(TListView{Files, nullptr}, OutDir, Plan);
}

}  // namespace tessaloom
