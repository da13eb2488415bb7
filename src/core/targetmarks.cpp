#include "targetmarks.h"

#include <string_view>
#include <unordered_map>

#include "flatmap.h"
#include "platform/fs.h"

namespace tessaloom {

namespace {

// A path as the directory before its last separator, by number, and the name after it.
// The names view the entries' own strings: no path is put together per entry.
struct PathKey {
  std::size_t Dir;
  std::string_view Name;
  bool operator==(const PathKey&) const = default;
};

struct PathKeyHash {
  std::size_t operator()(const PathKey& Key) const noexcept {
    return std::hash<std::string_view>{}(Key.Name) ^ (Key.Dir * 0x9e3779b97f4a7c15ULL);
  }
};

// What the entries and the disk hold at one target path.
struct TargetUse {
  std::size_t Targets = 0;
  bool Source = false;  // an entry's source: renaming in place, not a replaced file
  bool OnDisk = false;  // a file is there now
};

// Numbers the directories, spelled Head + Tail. Neighbouring entries mostly share theirs,
// so most calls compare with the last one and make no string.
class DirectoryNumbers {
 public:
  std::size_t Of(std::string_view Head, std::string_view Tail) {
    if (last != nullptr && last->first.size() == Head.size() + Tail.size() &&
        last->first.starts_with(Head) && last->first.ends_with(Tail))
      return last->second;
    std::string text(Head);
    text += Tail;
    last = &*numbers.try_emplace(std::move(text), texts.size()).first;
    if (last->second == texts.size()) texts.push_back(&last->first);
    return last->second;
  }

  const std::string& Text(std::size_t Number) const { return *texts[Number]; }
  std::size_t Count() const { return texts.size(); }

 private:
  std::unordered_map<std::string, std::size_t> numbers;
  std::vector<const std::string*> texts;  // by number; map keys stay where they are
  const std::pair<const std::string, std::size_t>* last = nullptr;
};

}  // namespace

std::vector<TTargetMark> TargetMarks(const AFilenamesConstainer& Files, const std::string& OutDir) {
  // Paths split at their last separator as TargetPath spells them; OutDir ends in one.
  const std::string_view outHead = std::string_view(OutDir).substr(0, OutDir.size() - 1);
  DirectoryNumbers dirs;
  // Each entry's target, looked up once: with room for every entry's, the table's values
  // stay where they are.
  TFlatMap<PathKey, TargetUse, PathKeyHash> uses(Files.size());
  std::vector<std::pair<std::size_t, TargetUse*>> targets;
  targets.reserve(Files.size());
  for (const TFilenameContainer& file : Files) {
    const std::string_view name = file.OutputFileName;
    const std::size_t cut = name.rfind(SEP);
    const PathKey target = cut == std::string::npos ? PathKey{dirs.Of(outHead, {}), name}
                                                    : PathKey{dirs.Of(OutDir, name.substr(0, cut)),
                                                              name.substr(cut + 1)};
    TargetUse& use = uses[target];
    ++use.Targets;
    targets.emplace_back(target.Dir, &use);
  }
  // Only sources in a directory of targets can be one.
  const std::size_t targetDirs = dirs.Count();
  for (const TFilenameContainer& file : Files) {
    const std::size_t dir = dirs.Of(file.InputFileDir, {});
    if (dir >= targetDirs) continue;
    if (TargetUse* use = uses.Find({dir, file.InputFileName})) use->Source = true;
  }

  // Each directory that may hold a replaced file is read once.
  std::vector<bool> read;
  for (const auto& [dir, use] : targets) {
    if (use->Targets != 1 || use->Source) continue;
    if (read.size() <= dir) read.resize(dir + 1);
    if (read[dir]) continue;
    read[dir] = true;
    for (const platform::DirEntry& entry : platform::ReadDirectory(dirs.Text(dir)))
      if (entry.IsFile)
        if (TargetUse* use = uses.Find({dir, entry.Name})) use->OnDisk = true;
  }

  std::vector<TTargetMark> marks(Files.size(), TTargetMark::None);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TargetUse& use = *targets[i].second;
    if (use.Targets > 1)
      marks[i] = TTargetMark::Collision;
    else if (!use.Source && use.OnDisk)
      marks[i] = TTargetMark::Replaces;
  }
  return marks;
}

}  // namespace tessaloom
