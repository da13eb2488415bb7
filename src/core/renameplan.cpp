#include "renameplan.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "errors.h"
#include "platform/fs.h"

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
  std::string Key;           // Resolved, folded when IgnoresCase
  bool HoldsTargets = false;
  std::unordered_set<std::string> Names;  // its names (folded when IgnoresCase), once read

  std::string NameKey(std::string_view Name) const {
    return IgnoresCase ? platform::FoldLetterCase(Name) : std::string(Name);
  }
  std::string PathKey(std::string_view Name) const { return Key + SEP + NameKey(Name); }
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
  // The directory of targets spelled DirText, its letter-case rule probed.
  Directory& OfTarget(const std::string& DirText) {
    Directory*& dir = byText[DirText];
    if (dir) return *dir;
    const std::string resolved = platform::ResolvedDirectory(DirText);
    auto& found = byResolved[resolved];
    if (!found) {
      found = std::make_unique<Directory>();
      found->Resolved = resolved;
      found->IgnoresCase = platform::IgnoresLetterCase(ExistingAncestor(resolved));
      found->Key = found->IgnoresCase ? platform::FoldLetterCase(resolved) : resolved;
      if (found->IgnoresCase) ignoringCase.emplace(found->Key, found.get());
    }
    found->HoldsTargets = true;
    dir = found.get();
    return *dir;
  }

  // The directory of sources spelled DirText: the target directory it is, possibly under
  // another letter case, or one that no target lies in, whose names are compared as spelled.
  const Directory& OfSource(const std::string& DirText) {
    Directory*& dir = byText[DirText];
    if (dir) return *dir;
    const std::string resolved = platform::ResolvedDirectory(DirText);
    if (const auto found = byResolved.find(resolved); found != byResolved.end()) {
      dir = found->second.get();
    } else if (const auto folded = ignoringCase.find(platform::FoldLetterCase(resolved));
               folded != ignoringCase.end()) {
      dir = folded->second;
    } else {
      auto& added = byResolved[resolved];
      added = std::make_unique<Directory>();
      added->Resolved = added->Key = resolved;
      dir = added.get();
    }
    return *dir;
  }

  // Reads the names of every directory that holds targets, once each.
  void ReadTargetDirectories() {
    for (auto& [resolved, dir] : byResolved) {
      if (!dir->HoldsTargets) continue;
      for (std::string& name : platform::ListNames(resolved))
        dir->Names.insert(dir->IgnoresCase ? platform::FoldLetterCase(name) : std::move(name));
    }
  }

 private:
  std::unordered_map<std::string, Directory*> byText;
  std::unordered_map<std::string, std::unique_ptr<Directory>> byResolved;
  std::unordered_map<std::string, Directory*> ignoringCase;  // by Key
};

[[noreturn]] void ThrowCollisions(const std::vector<TPlannedEntry>& Plan,
                                  const std::vector<bool>& Collides, std::size_t Colliding) {
  std::string message = std::to_string(Colliding) +
                        " files collide: two would get the same target, or a target is "
                        "another listed file. Nothing was copied or moved.";
  std::size_t named = 0;
  for (std::size_t i = 0; i < Plan.size() && named < NamedCollisions; ++i) {
    if (!Collides[i]) continue;
    message += "\n" + Plan[i].Source + " \u2192 " + Plan[i].Target;
    ++named;
  }
  if (Colliding > named) message += "\n\u2026 and " + std::to_string(Colliding - named) + " more.";
  throw Exception(message);
}

}  // namespace

std::vector<TPlannedEntry> MakeRenamePlan(const AFilenamesConstainer& Files,
                                          const std::string& OutDir) {
  const std::size_t count = Files.size();
  std::vector<TPlannedEntry> plan(count);
  Directories dirs;
  // Targets first: a source directory is compared under the rule of the target directory
  // it turns out to be.
  std::vector<Directory*> targetDir(count);
  for (std::size_t i = 0; i < count; ++i) {
    TPlannedEntry& entry = plan[i];
    entry.Source = Files[i].InputFileDir + SEP + Files[i].InputFileName;
    entry.Target = OutDir + Files[i].OutputFileName;
    const std::string_view name =
        std::string_view(entry.Target).substr(LastPartStart(entry.Target));
    if (name.empty() || name == "." || name == "..") {
      entry.Kind = TPlannedKind::Directory;
      continue;
    }
    targetDir[i] = &dirs.OfTarget(entry.Target.substr(0, entry.Target.size() - name.size()));
  }

  std::vector<std::string> sourceKeys(count);
  std::unordered_map<std::string_view, std::size_t> sourceEntry;
  sourceEntry.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    sourceKeys[i] = dirs.OfSource(Files[i].InputFileDir).PathKey(Files[i].InputFileName);
    sourceEntry.emplace(sourceKeys[i], i);
  }
  dirs.ReadTargetDirectories();

  std::vector<bool> collides(count);
  std::size_t colliding = 0;
  const auto mark = [&](std::size_t Entry) {
    if (!collides[Entry]) ++colliding;
    collides[Entry] = true;
  };
  std::unordered_map<std::string, std::size_t> targetEntry;
  targetEntry.reserve(count);
  std::vector<std::size_t> existingTargets;
  for (std::size_t i = 0; i < count; ++i) {
    TPlannedEntry& entry = plan[i];
    if (entry.Kind == TPlannedKind::Directory) continue;
    const Directory& dir = *targetDir[i];
    const std::string_view name =
        std::string_view(entry.Target).substr(LastPartStart(entry.Target));
    std::string nameKey = dir.NameKey(name);
    const bool exists = dir.Names.contains(nameKey);
    std::string key = dir.Key + SEP + std::move(nameKey);
    if (const auto source = sourceEntry.find(key); source == sourceEntry.end()) {
      entry.ReplacesExisting = exists;
      if (exists) existingTargets.push_back(i);
    } else if (source->second != i) {
      mark(source->second);
      mark(i);
    } else {
      const Directory& sourceDir = dirs.OfSource(Files[i].InputFileDir);
      entry.Kind = sourceDir.Resolved == dir.Resolved && Files[i].InputFileName == name
                       ? TPlannedKind::OwnSource
                       : TPlannedKind::CaseChange;
    }
    if (const auto [first, added] = targetEntry.emplace(std::move(key), i); !added) {
      mark(first->second);
      mark(i);
    }
  }

  // Names miss other paths to one file: hard links, and links to files. An existing
  // target that is another entry's source collides too; the sources are examined only when
  // some target exists.
  std::vector<std::pair<platform::FileIdentity, std::size_t>> existingIds;
  for (const std::size_t i : existingTargets) {
    if (platform::FileIdentity id; platform::GetFileIdentity(plan[i].Target, id))
      existingIds.emplace_back(id, i);
  }
  if (!existingIds.empty()) {
    std::unordered_map<platform::FileIdentity, std::size_t, platform::FileIdentityHash> sourceFile;
    sourceFile.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (platform::FileIdentity id; platform::GetFileIdentity(plan[i].Source, id))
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
  if (colliding > 0) ThrowCollisions(plan, collides, colliding);
  return plan;
}

}  // namespace tessaloom
