#include "renameplan.h"

#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "errors.h"
#include "flatmap.h"
#include "parallel.h"
#include "platform/fs.h"
#include "renameorder.h"

namespace tessaloom {

namespace {

// How many colliding entries the guard's message names.
constexpr std::size_t NamedCollisions = 10;

bool IsSeparator(char C) {
  return C == SEP || C == '/';
}

// Where the last part of Path begins: behind its last separator.
std::size_t LastPartStart(std::string_view Path) {
  std::size_t start = Path.size();
  while (start > 0 && !IsSeparator(Path[start - 1])) --start;
  return start;
}

// A directory as the plan compares the names in it.
struct Directory {
  std::string Resolved;      // ResolvedDirectory
  bool IgnoresCase = false;  // names differing only in letter case are one file here
  std::size_t Entries = 0;   // sources and targets that lie here
  bool HoldsTargets = false;
  // What lies here under each name key: one entry's source, one entry's target (the
  // first, when more share it), a file on disk (once the directory has been read).
  struct Name {
    std::size_t Source = NoEntry, Target = NoEntry;
    bool OnDisk = false;
  };
  // Keys view the callers' names, or the texts below when they had to be made.
  TFlatMap<std::string_view, Name, std::hash<std::string_view>> Names;
  std::vector<std::string> ListedNames;
  std::deque<std::string> FoldedNames;

  // Name as compared here: folded when the directory ignores letter case.
  std::string_view NameKey(std::string_view Name) {
    return IgnoresCase ? FoldedNames.emplace_back(platform::FoldLetterCase(Name)) : Name;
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
    dir = found;
    return *dir;
  }

  // The directory of sources spelled DirText: the target directory it is, possibly under
  // another letter case, or one that no target lies in, whose names are compared as spelled.
  Directory& OfSource(const std::string& DirText) {
    Directory*& dir = byText[DirText];
    if (dir) return *dir;
    const std::string resolved = platform::ResolvedDirectory(DirText);
    Directory*& found = byResolved[resolved];
    if (!found) {
      const auto folded = ignoringCase.find(platform::FoldLetterCase(resolved));
      found = folded != ignoringCase.end() ? folded->second : Add(resolved, false);
    }
    dir = found;
    return *dir;
  }

  // Makes room for the names of every directory's entries at once.
  void ReserveNames() {
    for (const auto& dir : directories) dir->Names.Reserve(dir->Entries);
  }

  // Reads the names of every directory that holds targets, once each. Touches nothing
  // but ListedNames, so it may run beside work on the names.
  void ListTargetDirectories() {
    for (const auto& dir : directories)
      if (dir->HoldsTargets) dir->ListedNames = platform::ListNames(dir->Resolved);
  }

  void MarkListedNames() {
    for (const auto& dir : directories)
      for (const std::string& name : dir->ListedNames) dir->Names[dir->NameKey(name)].OnDisk = true;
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
  // The directories that ignore letter case, by their resolved path folded.
  std::unordered_map<std::string, Directory*> ignoringCase;
};

[[noreturn]] void ThrowCollisions(const AFilenamesConstainer& Files, const std::string& OutDir,
                                  const std::vector<bool>& Collides, std::size_t Colliding) {
  std::string message = std::to_string(Colliding) +
                        " files collide: two would get the same target, or a target is "
                        "another listed file. Nothing was copied or moved.";
  std::size_t named = 0;
  for (std::size_t i = 0; i < Files.size() && named < NamedCollisions; ++i) {
    if (!Collides[i]) continue;
    message += "\n" + SourcePath(Files[i]) + " \u2192 " + TargetPath(OutDir, Files[i]);
    ++named;
  }
  if (Colliding > named) message += "\n\u2026 and " + std::to_string(Colliding - named) + " more.";
  throw Exception(message);
}

}  // namespace

std::string SourcePath(const TFilenameContainer& File) {
  return File.InputFileDir + SEP + File.InputFileName;
}

std::string TargetPath(const std::string& OutDir, const TFilenameContainer& File) {
  return OutDir + File.OutputFileName;
}

std::vector<TPlannedEntry> MakeRenamePlan(const AFilenamesConstainer& Files,
                                          const std::string& OutDir) {
  const std::size_t count = Files.size();
  std::vector<TPlannedEntry> plan(count);
  Directories dirs;
  // Targets first: a source directory is compared under the rule of the target directory
  // it turns out to be. Neighbouring entries mostly share their directories.
  std::vector<Directory*> targetDir(count);
  std::string lastDirText;
  for (std::size_t i = 0; i < count; ++i) {
    // The target's last part lies in OutputFileName: OutDir ends in a separator.
    const std::string& newName = Files[i].OutputFileName;
    const std::size_t nameStart = LastPartStart(newName);
    const std::string_view name = std::string_view(newName).substr(nameStart);
    if (name.empty() || name == "." || name == "..") {
      plan[i].Kind = TPlannedKind::Directory;
      continue;
    }
    const std::string_view dirPart = std::string_view(newName).substr(0, nameStart);
    const bool sameDir = i > 0 && targetDir[i - 1] &&
                         lastDirText.size() == OutDir.size() + dirPart.size() &&
                         std::string_view(lastDirText).substr(OutDir.size()) == dirPart;
    if (!sameDir) lastDirText = OutDir + std::string(dirPart);
    targetDir[i] = sameDir ? targetDir[i - 1] : &dirs.OfTarget(lastDirText);
  }
  std::vector<Directory*> sourceDir(count);
  for (std::size_t i = 0; i < count; ++i) {
    const bool sameDir = i > 0 && Files[i].InputFileDir == Files[i - 1].InputFileDir;
    sourceDir[i] = sameDir ? sourceDir[i - 1] : &dirs.OfSource(Files[i].InputFileDir);
    ++sourceDir[i]->Entries;
    if (targetDir[i]) ++targetDir[i]->Entries;
  }
  dirs.ReserveNames();
  RunBeside([&] { dirs.ListTargetDirectories(); },
            [&] {
              for (std::size_t i = 0; i < count; ++i) {
                Directory& dir = *sourceDir[i];
                std::size_t& source = dir.Names[dir.NameKey(Files[i].InputFileName)].Source;
                if (source == NoEntry) source = i;
              }
            });
  dirs.MarkListedNames();

  std::vector<bool> collides(count);
  std::size_t colliding = 0;
  const auto mark = [&](std::size_t Entry) {
    if (!collides[Entry]) ++colliding;
    collides[Entry] = true;
  };
  std::vector<std::size_t> existingTargets;
  for (std::size_t i = 0; i < count; ++i) {
    TPlannedEntry& entry = plan[i];
    if (entry.Kind == TPlannedKind::Directory) continue;
    Directory& dir = *targetDir[i];
    const std::string_view name =
        std::string_view(Files[i].OutputFileName).substr(LastPartStart(Files[i].OutputFileName));
    Directory::Name& found = dir.Names[dir.NameKey(name)];
    if (found.Source == NoEntry) {
      entry.ReplacesExisting = found.OnDisk;
      if (found.OnDisk) existingTargets.push_back(i);
    } else if (found.Source != i) {
      // Renaming in place: the target is free once that entry has left. An entry that
      // never leaves (its new name names a directory) keeps its file there.
      if (plan[found.Source].Kind == TPlannedKind::Directory) {
        mark(found.Source);
        mark(i);
      }
      entry.WaitsFor = found.Source;
    } else {
      entry.Kind = sourceDir[i]->Resolved == dir.Resolved && Files[i].InputFileName == name
                       ? TPlannedKind::OwnSource
                       : TPlannedKind::CaseChange;
    }
    if (found.Target == NoEntry) {
      found.Target = i;
    } else {
      mark(found.Target);
      mark(i);
    }
  }

  // Names miss other paths to one file: hard links, and links to files. An existing
  // target that is another entry's source collides too; the sources are examined only when
  // some target exists.
  std::vector<std::pair<platform::FileIdentity, std::size_t>> existingIds;
  for (const std::size_t i : existingTargets) {
    if (platform::FileIdentity id; platform::GetFileIdentity(TargetPath(OutDir, Files[i]), id))
      existingIds.emplace_back(id, i);
  }
  if (!existingIds.empty()) {
    std::unordered_map<platform::FileIdentity, std::size_t, platform::FileIdentityHash> sourceFile;
    sourceFile.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (platform::FileIdentity id; platform::GetFileIdentity(SourcePath(Files[i]), id))
        sourceFile.emplace(id, i);
    }
    for (const auto& [id, target] : existingIds) {
      if (const auto source = sourceFile.find(id);
          source != sourceFile.end() && source->second != target) {
        mark(source->second);
        mark(target);
      }
    }
  }
  if (colliding > 0) ThrowCollisions(Files, OutDir, collides, colliding);
  return plan;
}

}  // namespace tessaloom
