#include "targetmarks.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/fs.h"
#include "renameplan.h"

namespace tessaloom {

std::vector<TTargetMark> TargetMarks(const AFilenamesConstainer& Files, const std::string& OutDir) {
  std::vector<std::string> targets;
  targets.reserve(Files.size());
  std::unordered_map<std::string_view, std::size_t> uses;
  std::unordered_set<std::string> sources;
  for (const TFilenameContainer& file : Files) {
    targets.push_back(TargetPath(OutDir, file));
    sources.insert(SourcePath(file));
  }
  for (const std::string& target : targets) ++uses[target];

  // The files of each target directory, read once.
  std::unordered_map<std::string, std::unordered_set<std::string>> listed;
  const auto exists = [&](const std::string& Target) {
    const std::size_t cut = Target.rfind(SEP);
    const std::string dir = cut == std::string::npos ? "" : Target.substr(0, cut);
    auto [at, added] = listed.try_emplace(dir);
    if (added)
      for (const platform::DirEntry& entry : platform::ReadDirectory(dir))
        if (entry.IsFile) at->second.insert(entry.Name);
    return at->second.contains(Target.substr(cut == std::string::npos ? 0 : cut + 1));
  };

  std::vector<TTargetMark> marks(Files.size(), TTargetMark::None);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (uses[targets[i]] > 1)
      marks[i] = TTargetMark::Collision;
    else if (!sources.contains(targets[i]) && exists(targets[i]))
      marks[i] = TTargetMark::Replaces;
  }
  return marks;
}

}  // namespace tessaloom
