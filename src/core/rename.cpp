#include "rename.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "errors.h"
#include "platform/fs.h"

namespace tessaloom {

namespace {

// How many colliding entries the guard's message names.
constexpr std::size_t NamedCollisions = 10;

// Sources copied to another file system are deleted in batches, once their copies are on
// disk: one flush per batch instead of one per file.
constexpr std::size_t BatchFiles = 256;
constexpr unsigned long long BatchBytes = 256ULL << 20;

bool IsSeparator(char C) {
  return C == SEP || C == '/';
}

std::string SourcePath(const TFilenameContainer& File) {
  return File.InputFileDir + SEP + File.InputFileName;
}

std::string TargetPath(const std::string& OutDir, const TFilenameContainer& File) {
  return OutDir + File.OutputFileName;
}

// The path as the file system reads it: duplicate separators and "." segments dropped
// (Windows: either separator, ASCII letters without case).
std::string PathKey(std::string_view Path) {
  std::string key;
  key.reserve(Path.size());
  if (!Path.empty() && IsSeparator(Path.front())) key += SEP;
  std::size_t start = 0;
  while (start <= Path.size()) {
    std::size_t end = start;
    while (end < Path.size() && !IsSeparator(Path[end])) ++end;
    const std::string_view part = Path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != SEP) key += SEP;
      key += part;
    }
    start = end + 1;
  }
#ifdef _WIN32
  for (char& c : key) c = AsciiLower(c);
#endif
  return key;
}

// Where the last part of Path begins: behind its last separator.
std::size_t LastPartStart(std::string_view Path) {
  std::size_t start = Path.size();
  while (start > 0 && !IsSeparator(Path[start - 1])) --start;
  return start;
}

// A target whose last part is empty, "." or "..": a directory, which no copy replaces.
bool NamesDirectory(std::string_view Path) {
  const std::string_view name = Path.substr(LastPartStart(Path));
  return name.empty() || name == "." || name == "..";
}

// Whether the file at Path is found under another letter case of its name too.
bool IgnoresLetterCase(const std::string& Path) {
  std::string other = Path;
  for (std::size_t i = other.size(); i > LastPartStart(other); --i) {
    char& c = other[i - 1];
    if (AsciiUpper(c) == AsciiLower(c)) continue;
    c = c == AsciiUpper(c) ? AsciiLower(c) : AsciiUpper(c);
    platform::FileIdentity file, found;
    return platform::GetFileIdentity(Path, file) && platform::GetFileIdentity(other, found) &&
           file == found;
  }
  return false;
}

// Sources whose copies lie on another file system, waiting for those copies to reach the
// disk before they are deleted.
class PendingDeletes {
 public:
  explicit PendingDeletes(TRenameSummary& Summary) : summary(Summary) {}

  void Add(std::string Source, const std::string& Target, const platform::CopiedSource& Copied) {
    std::string dir = Target.substr(0, LastPartStart(Target));
    if (targetDirs.empty() || targetDirs.back() != dir) targetDirs.push_back(std::move(dir));
    sources.emplace_back(std::move(Source), Copied);
    bytes += Copied.Size;
    if (sources.size() >= BatchFiles || bytes >= BatchBytes) Finish();
  }

  // A batch whose flush failed deletes nothing: its sources stay beside their copies.
  void Finish() {
    if (!sources.empty() && platform::FlushFileSystems(targetDirs)) {
      for (const auto& [source, copied] : sources) {
        if (platform::RemoveCopiedSource(source, copied)) ++summary.Deleted;
      }
    }
    sources.clear();
    targetDirs.clear();
    bytes = 0;
  }

 private:
  TRenameSummary& summary;
  std::vector<std::pair<std::string, platform::CopiedSource>> sources;
  std::vector<std::string> targetDirs;
  unsigned long long bytes = 0;
};

}  // namespace

void CheckRenamePlan(const AFilenamesConstainer& Files, const std::string& OutDir) {
  const std::size_t count = Files.size();
  std::vector<std::string> sourceKeys(count), targetKeys(count);
  std::unordered_map<std::string_view, std::size_t> sourceEntry, targetEntry;
  sourceEntry.reserve(count);
  targetEntry.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    sourceKeys[i] = PathKey(SourcePath(Files[i]));
    sourceEntry.emplace(sourceKeys[i], i);
  }

  std::vector<bool> collides(count);
  std::size_t colliding = 0;
  const auto mark = [&](std::size_t Entry) {
    if (!collides[Entry]) ++colliding;
    collides[Entry] = true;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::string target = TargetPath(OutDir, Files[i]);
    if (NamesDirectory(target)) continue;
    targetKeys[i] = PathKey(target);
    if (const auto [first, added] = targetEntry.emplace(targetKeys[i], i); !added) {
      mark(first->second);
      mark(i);
    }
    if (const auto source = sourceEntry.find(targetKeys[i]);
        source != sourceEntry.end() && source->second != i) {
      mark(source->second);
      mark(i);
    }
  }

  // Spellings miss other paths to the same file: "..", links, letter case on a file system
  // that ignores it. An existing target that is another entry's source collides too; the
  // sources are examined only when some target exists.
  std::vector<std::pair<platform::FileIdentity, std::size_t>> existingTargets;
  for (std::size_t i = 0; i < count; ++i) {
    if (platform::FileIdentity id; platform::GetFileIdentity(TargetPath(OutDir, Files[i]), id))
      existingTargets.emplace_back(id, i);
  }
  if (!existingTargets.empty()) {
    std::unordered_map<platform::FileIdentity, std::size_t, platform::FileIdentityHash> sourceFile;
    sourceFile.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (platform::FileIdentity id; platform::GetFileIdentity(SourcePath(Files[i]), id))
        sourceFile.emplace(id, i);
    }
    for (const auto& [id, target] : existingTargets) {
      if (const auto source = sourceFile.find(id);
          source != sourceFile.end() && source->second != target) {
        mark(source->second);
        mark(target);
      }
    }
  }
  if (colliding == 0) return;

  std::string message = std::to_string(colliding) +
                        " files collide: two would get the same target, or a target is "
                        "another listed file. Nothing was copied or moved.";
  std::size_t named = 0;
  for (std::size_t i = 0; i < count && named < NamedCollisions; ++i) {
    if (!collides[i]) continue;
    message += "\n" + SourcePath(Files[i]) + " \u2192 " + TargetPath(OutDir, Files[i]);
    ++named;
  }
  if (colliding > named) message += "\n\u2026 and " + std::to_string(colliding - named) + " more.";
  throw Exception(message);
}

TRenameSummary GoRename(const AFilenamesConstainer& Files, const std::string& OutDirText,
                        bool Move) {
  const std::string outDir = OutDirText + SEP;
  CheckRenamePlan(Files, outDir);
  MakeDir(outDir);

  TRenameSummary summary;
  PendingDeletes pendingDeletes(summary);
  // The files this run has put in place. A later target that leads to one of them (through
  // "..", a link, or letter case on a file system that ignores it) is left alone. Two
  // spellings can only meet that way when a name has a directory part or the output
  // ignores case, so only then are the targets examined: it costs two stats a file.
  std::unordered_set<platform::FileIdentity, platform::FileIdentityHash> placed;
  bool examineTargets = std::any_of(Files.begin(), Files.end(), [](const TFilenameContainer& F) {
    return LastPartStart(F.OutputFileName) > 0;
  });
  bool caseProbed = false;
  const auto place = [&](const std::string& Target) {
    ++summary.Copied;
    if (!caseProbed) {
      caseProbed = true;
      examineTargets = examineTargets || IgnoresLetterCase(Target);
    }
    if (platform::FileIdentity id; examineTargets && platform::GetFileIdentity(Target, id))
      placed.insert(id);
  };
  for (const TFilenameContainer& file : Files) {
    const std::string from = SourcePath(file);
    const std::string to = TargetPath(outDir, file);
    if (platform::FileIdentity id;
        examineTargets && platform::GetFileIdentity(to, id) && placed.contains(id)) {
      ++summary.Failed;
      continue;
    }
    if (!Move) {
      if (platform::CopyFileTo(from, to))
        place(to);
      else
        ++summary.Failed;
      continue;
    }
    switch (platform::MoveFileTo(from, to)) {
      case platform::MoveResult::Moved:
        place(to);
        ++summary.Deleted;
        break;
      case platform::MoveResult::CopyInstead:
        if (platform::CopiedSource copied; platform::CopyFileTo(from, to, &copied)) {
          place(to);
          pendingDeletes.Add(from, to, copied);
        } else {
          ++summary.Failed;
        }
        break;
      case platform::MoveResult::Failed:
        ++summary.Failed;
        break;
    }
  }
  pendingDeletes.Finish();
  return summary;
}

}  // namespace tessaloom
