#include "report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "errors.h"
#include "renameplan.h"

namespace tessaloom::cli {

namespace {

// The directory of File below InputDir, its separators skipped: empty for a file of
// InputDir itself; the whole directory when it is not below InputDir.
std::string_view ShownDir(const TFilenameContainer& File, const std::string& InputDir) {
  std::string_view dir = File.InputFileDir;
  if (InputDir.empty() || !dir.starts_with(InputDir)) return dir;
  dir.remove_prefix(InputDir.size());
  while (!dir.empty() && (dir.front() == SEP || dir.front() == '/')) dir.remove_prefix(1);
  return dir;
}

// Characters, not bytes, so UTF-8 names line up.
std::size_t Width(std::string_view Text) {
  return static_cast<std::size_t>(std::count_if(Text.begin(), Text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::size_t SourceWidth(const TFilenameContainer& File, std::string_view Dir) {
  return (Dir.empty() ? 0 : Width(Dir) + 1) + Width(File.InputFileName);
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
    case EntryStatus::Refused:
      return "refused";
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

std::optional<std::string> PlanReport(const AFilenamesConstainer& Files,
                                      const std::string& OutputDir,
                                      std::vector<TEntryReport>& Entries) {
  Entries.assign(Files.size(), {});
  const std::vector<TPlannedEntry> plan = MakeRenamePlan(Files, OutputDir);
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const TRefusal refused = plan[i].Refused;
    if (IsCollision(refused)) {
      Entries[i].Status = EntryStatus::Collision;
    } else if (refused != TRefusal::None) {
      Entries[i].Status = EntryStatus::Refused;
      Entries[i].Reason = RefusalText(refused);
    } else if (plan[i].Kind == TPlannedKind::OwnSource) {
      Entries[i].Status = EntryStatus::Unchanged;
    } else if (plan[i].ReplacesExisting) {
      Entries[i].Status = EntryStatus::Replaces;
    }
  }
  try {
    ThrowIfRefused(Files, OutputDir, plan);
    return std::nullopt;
  } catch (const Exception& e) {
    return e.what();
  }
}

std::string TextReport(const AFilenamesConstainer& Files, const std::string& InputDir,
                       const std::vector<TEntryReport>& Entries) {
  // One very long path must not push every other row off the screen.
  constexpr std::size_t MaxAligned = 60;
  std::size_t sourceWidth = 0, targetWidth = 0, bytes = 0;
  for (const TFilenameContainer& file : Files) {
    sourceWidth =
        std::max(sourceWidth, std::min(SourceWidth(file, ShownDir(file, InputDir)), MaxAligned));
    targetWidth = std::max(targetWidth, std::min(Width(file.OutputFileName), MaxAligned));
    bytes += file.InputFileDir.size() + file.InputFileName.size() + file.OutputFileName.size();
  }
  // Built whole and written at once: a line at a time through a stream costs more than the
  // names themselves.
  std::string text;
  text.reserve(bytes + Files.size() * (sourceWidth + 16));
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const TFilenameContainer& file = Files[i];
    const TEntryReport& entry = Entries[i];
    const std::string_view dir = ShownDir(file, InputDir);
    if (!dir.empty()) {
      text += dir;
      text += SEP;
    }
    text += file.InputFileName;
    text.append(sourceWidth - std::min(sourceWidth, SourceWidth(file, dir)), ' ');
    text += "  ->  ";
    text += file.OutputFileName;
    if (entry.Status != EntryStatus::New && entry.Status != EntryStatus::Done) {
      text.append(targetWidth - std::min(targetWidth, Width(file.OutputFileName)), ' ');
      text += "  [";
      text += StatusName(entry.Status);
      if (!entry.Reason.empty()) text += ": " + entry.Reason;
      text += "]";
    }
    text += '\n';
  }
  return text;
}

std::string JsonReport(const AFilenamesConstainer& Files, const std::string& OutputDir,
                       const std::vector<TEntryReport>& Entries) {
  nlohmann::json array = nlohmann::json::array();
  for (std::size_t i = 0; i < Files.size(); ++i) {
    nlohmann::json item = {{"source", SourcePath(Files[i])},
                           {"target", TargetPath(OutputDir, Files[i])},
                           {"status", StatusName(Entries[i].Status)}};
    if (!Entries[i].Reason.empty()) item["reason"] = Entries[i].Reason;
    if (!Entries[i].Date.empty()) item["date"] = Entries[i].Date;
    if (!Entries[i].Note.empty()) item["note"] = Entries[i].Note;
    array.push_back(std::move(item));
  }
  return array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::size_t CountStatus(const std::vector<TEntryReport>& Entries, EntryStatus Status) {
  return static_cast<std::size_t>(std::count_if(
      Entries.begin(), Entries.end(), [&](const TEntryReport& e) { return e.Status == Status; }));
}

}  // namespace tessaloom::cli
