#include "report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/fs.h"

namespace tessaloom::cli {

namespace {

// Where the part of Path below Dir starts, its separators skipped; 0 when Path is not
// below Dir.
std::size_t ShownFrom(const std::string& Path, const std::string& Dir) {
  if (Dir.empty() || Path.compare(0, Dir.size(), Dir) != 0) return 0;
  std::size_t start = Dir.size();
  while (start < Path.size() && (Path[start] == SEP || Path[start] == '/')) ++start;
  return start;
}

bool LessIgnoringCase(std::string_view A, std::string_view B) {
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                      [](char X, char Y) { return AsciiLower(X) < AsciiLower(Y); });
}

// Characters, not bytes, so UTF-8 names line up.
std::size_t Width(std::string_view Text) {
  return static_cast<std::size_t>(std::count_if(Text.begin(), Text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

const char* StatusName(EntryStatus Status) {
  switch (Status) {
    case EntryStatus::New:
      return "new";
    case EntryStatus::Replaces:
      return "replaces";
    case EntryStatus::Unchanged:
      return "unchanged";
    case EntryStatus::Collision:
      return "collision";
    case EntryStatus::Done:
      return "done";
    case EntryStatus::Failed:
      return "failed";
    case EntryStatus::NotDone:
      return "not done";
  }
  return "";
}

}  // namespace

std::vector<TEntryReport> PlanReport(const AFilenamesConstainer& Files, const std::string& InputDir,
                                     const std::string& OutputDir, bool Move) {
  // Every target lies in OutputDir, so equal names are equal targets.
  std::vector<std::string_view> targets;
  targets.reserve(Files.size());
  for (const TFilenameContainer& file : Files) targets.push_back(file.OutputFileName);
  std::sort(targets.begin(), targets.end());

  // What the output directory holds, read once: asking for each target in turn costs a
  // system call per file. A name found there only when letter case is ignored may still be
  // the same file, which the file system itself answers.
  std::vector<std::string> present = platform::ListNames(OutputDir);
  std::sort(present.begin(), present.end(), LessIgnoringCase);
  const auto exists = [&](const std::string& Name, const std::string& Target) {
    if (Name.find_first_of("/\\") != std::string::npos) return platform::FileExists(Target);
    const auto [first, last] =
        std::equal_range(present.begin(), present.end(), Name, LessIgnoringCase);
    if (first == last) return false;
    return std::find(first, last, Name) != last || platform::FileExists(Target);
  };

  std::vector<TEntryReport> entries(Files.size());
  // The sources' identities, read only once some target exists.
  std::optional<std::unordered_set<platform::FileIdentity, platform::FileIdentityHash>> sources;
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const TFilenameContainer& file = Files[i];
    TEntryReport& entry = entries[i];
    entry.Source = file.InputFileDir + SEP + file.InputFileName;
    entry.Target = OutputDir + SEP + file.OutputFileName;
    entry.ShownSourceFrom = ShownFrom(entry.Source, InputDir);
    entry.ShownTargetFrom = entry.Target.size() - file.OutputFileName.size();
    const auto [first, last] =
        std::equal_range(targets.begin(), targets.end(), std::string_view(file.OutputFileName));
    platform::FileIdentity target;
    if (last - first > 1) {
      entry.Status = EntryStatus::Collision;
    } else if (entry.Target == entry.Source) {
      entry.Status = EntryStatus::Unchanged;
    } else if (exists(file.OutputFileName, entry.Target) &&
               platform::GetFileIdentity(entry.Target, target)) {
      if (Move && !sources) {
        sources.emplace();
        platform::FileIdentity source;
        for (const TFilenameContainer& other : Files)
          if (platform::GetFileIdentity(other.InputFileDir + SEP + other.InputFileName, source))
            sources->insert(source);
      }
      // A listed source that the run moves away first is not replaced.
      entry.Status = Move && sources->count(target) ? EntryStatus::New : EntryStatus::Replaces;
    }
  }
  return entries;
}

std::string TextReport(const std::vector<TEntryReport>& Entries) {
  // One very long path must not push every other row off the screen.
  constexpr std::size_t MaxAligned = 60;
  std::size_t sourceWidth = 0, targetWidth = 0;
  for (const TEntryReport& entry : Entries) {
    sourceWidth = std::max(sourceWidth, std::min(Width(entry.ShownSource()), MaxAligned));
    targetWidth = std::max(targetWidth, std::min(Width(entry.ShownTarget()), MaxAligned));
  }
  std::string text;
  for (const TEntryReport& entry : Entries) {
    text += entry.ShownSource();
    text.append(sourceWidth - std::min(sourceWidth, Width(entry.ShownSource())), ' ');
    text += "  ->  ";
    text += entry.ShownTarget();
    if (entry.Status != EntryStatus::New && entry.Status != EntryStatus::Done) {
      text.append(targetWidth - std::min(targetWidth, Width(entry.ShownTarget())), ' ');
      text += "  [";
      text += StatusName(entry.Status);
      if (!entry.Reason.empty()) text += ": " + entry.Reason;
      text += "]";
    }
    text += '\n';
  }
  return text;
}

std::string JsonReport(const std::vector<TEntryReport>& Entries) {
  nlohmann::json array = nlohmann::json::array();
  for (const TEntryReport& entry : Entries) {
    nlohmann::json item = {
        {"source", entry.Source}, {"target", entry.Target}, {"status", StatusName(entry.Status)}};
    if (!entry.Reason.empty()) item["reason"] = entry.Reason;
    array.push_back(std::move(item));
  }
  return array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::size_t CountStatus(const std::vector<TEntryReport>& Entries, EntryStatus Status) {
  return static_cast<std::size_t>(std::count_if(
      Entries.begin(), Entries.end(), [&](const TEntryReport& e) { return e.Status == Status; }));
}

}  // namespace tessaloom::cli
