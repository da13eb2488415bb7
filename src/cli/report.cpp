#include "report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/fs.h"

namespace tessaloom::cli {

namespace {

// Path below Dir as the user sees it: without Dir and its separator.
std::string Below(const std::string& Path, const std::string& Dir) {
  if (Dir.empty() || Path.compare(0, Dir.size(), Dir) != 0) return Path;
  std::size_t start = Dir.size();
  while (start < Path.size() && (Path[start] == SEP || Path[start] == '/')) ++start;
  return Path.substr(start);
}

// Characters, not bytes, so UTF-8 names line up.
std::size_t Width(const std::string& Text) {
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
  std::vector<TEntryReport> entries;
  entries.reserve(Files.size());
  std::unordered_map<std::string, std::size_t> targets;
  for (const TFilenameContainer& file : Files) {
    TEntryReport entry;
    entry.Source = file.InputFileDir + SEP + file.InputFileName;
    entry.Target = OutputDir + SEP + file.OutputFileName;
    entry.ShownSource = Below(entry.Source, InputDir);
    entry.ShownTarget = file.OutputFileName;
    ++targets[entry.Target];
    entries.push_back(std::move(entry));
  }

  // The sources' identities, read only once some target exists.
  std::optional<std::unordered_set<platform::FileIdentity, platform::FileIdentityHash>> sources;
  for (TEntryReport& entry : entries) {
    platform::FileIdentity target, source;
    if (targets[entry.Target] > 1) {
      entry.Status = EntryStatus::Collision;
    } else if (entry.Target == entry.Source) {
      entry.Status = EntryStatus::Unchanged;
    } else if (platform::GetFileIdentity(entry.Target, target)) {
      if (Move && !sources) {
        sources.emplace();
        for (const TEntryReport& other : entries)
          if (platform::GetFileIdentity(other.Source, source)) sources->insert(source);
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
    sourceWidth = std::max(sourceWidth, std::min(Width(entry.ShownSource), MaxAligned));
    targetWidth = std::max(targetWidth, std::min(Width(entry.ShownTarget), MaxAligned));
  }
  std::string text;
  for (const TEntryReport& entry : Entries) {
    text += entry.ShownSource;
    text.append(sourceWidth - std::min(sourceWidth, Width(entry.ShownSource)), ' ');
    text += "  ->  ";
    text += entry.ShownTarget;
    if (entry.Status != EntryStatus::New && entry.Status != EntryStatus::Done) {
      text.append(targetWidth - std::min(targetWidth, Width(entry.ShownTarget)), ' ');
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
