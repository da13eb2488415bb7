#include "report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "errors.h"
#include "renameplan.h"
#include "watched.h"

namespace tessaloom::cli {

namespace {

// The directory of entry I below InputDir, its separators skipped: empty for a file of
// InputDir itself; the whole directory when it is not below InputDir.
std::string_view ShownDir(const TFileList& Files, std::size_t I, const std::string& InputDir) {
  std::string_view dir = Files.Dir(I);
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

std::size_t SourceWidth(std::string_view Name, std::string_view Dir) {
  return (Dir.empty() ? 0 : Width(Dir) + 1) + Width(Name);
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

// Text printed in pieces of about a mebibyte, each ending with a whole line: a line at a
// time through a stream costs more than the names themselves, and the whole report at once
// as much memory as the list.
class TPieces {
 public:
  std::string Text;
  TPieces() { Text.reserve(Piece + 4096); }
  void LineDone() {
    if (Text.size() >= Piece) Flush();
  }
  void Flush() {
    if (!Text.empty()) Print(Text);
    Text.clear();
  }

 private:
  static constexpr std::size_t Piece = 1 << 20;
};

}  // namespace

std::size_t TReportRows::Count(EntryStatus Wanted) const {
  return static_cast<std::size_t>(std::count(Status.begin(), Status.end(), Wanted));
}

std::optional<std::string> PlanReport(const TFileList& Files, const std::string& OutputDir,
                                      TReportRows& Rows) {
  Rows = TReportRows(Files.size());
  const std::vector<TPlannedEntry> plan = MakeRenamePlan(Files, OutputDir);
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const TRefusal refused = plan[i].Refused;
    if (IsCollision(refused)) {
      Rows.Status[i] = EntryStatus::Collision;
    } else if (refused != TRefusal::None) {
      Rows.Status[i] = EntryStatus::Refused;
      Rows.Reasons[i] = RefusalText(refused);
    } else if (plan[i].Kind == TPlannedKind::OwnSource) {
      Rows.Status[i] = EntryStatus::Unchanged;
    } else if (plan[i].ReplacesExisting) {
      Rows.Status[i] = EntryStatus::Replaces;
    }
  }
  try {
    ThrowIfRefused(Files, OutputDir, plan);
    return std::nullopt;
  } catch (const Exception& e) {
    return e.what();
  }
}

void PrintTextReport(const TFileList& Files, const std::string& InputDir, const TReportRows& Rows) {
  // One very long path must not push every other row off the screen.
  constexpr std::size_t MaxAligned = 60;
  std::size_t sourceWidth = 0, targetWidth = 0;
  for (std::size_t i = 0; i < Files.size(); ++i) {
    sourceWidth =
        std::max(sourceWidth,
                 std::min(SourceWidth(Files.Name(i), ShownDir(Files, i, InputDir)), MaxAligned));
    targetWidth = std::max(targetWidth, std::min(Width(Files.Output(i)), MaxAligned));
  }
  TPieces out;
  std::string& text = out.Text;
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const std::string_view dir = ShownDir(Files, i, InputDir);
    const std::string_view name = Files.Name(i), target = Files.Output(i);
    if (!dir.empty()) {
      text += dir;
      text += SEP;
    }
    text += name;
    text.append(sourceWidth - std::min(sourceWidth, SourceWidth(name, dir)), ' ');
    text += "  ->  ";
    text += target;
    if (const EntryStatus status = Rows.Status[i];
        status != EntryStatus::New && status != EntryStatus::Done) {
      text.append(targetWidth - std::min(targetWidth, Width(target)), ' ');
      text += "  [";
      text += StatusName(status);
      if (const auto reason = Rows.Reasons.find(i); reason != Rows.Reasons.end())
        text += ": " + reason->second;
      text += "]";
    }
    text += '\n';
    out.LineDone();
  }
  out.Flush();
}

void PrintJsonReport(const TFileList& Files, const std::string& OutputDir,
                     const TReportRows& Rows) {
  if (Files.empty()) return Print("[]\n");
  // Each element as a dump of the whole array would write it (keys in order, two spaces a
  // level), written field by field: an object per entry would cost more than the names.
  const auto field = [](std::string& Out, std::string_view Key, std::string_view Text) {
    if (Out.back() != '{') Out += ',';
    Out += "\n    \"";
    Out += Key;
    Out += "\": ";
    // Most paths are printable ASCII with nothing to escape, and go as they are; the rest
    // as the library writes them.
    if (std::all_of(Text.begin(), Text.end(),
                    [](char C) { return C >= 0x20 && C < 0x7F && C != '"' && C != '\\'; })) {
      Out += '"';
      Out += Text;
      Out += '"';
    } else {
      Out += nlohmann::json(std::string(Text))
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  };
  TPieces out;
  out.Text += "[";
  for (std::size_t i = 0; i < Files.size(); ++i) {
    std::string& text = out.Text;
    text += i == 0 ? "\n  {" : ",\n  {";
    if (i < Rows.Dates.size() && !Rows.Dates[i].empty()) field(text, "date", Rows.Dates[i]);
    if (i < Rows.Notes.size() && *Rows.Notes[i]) field(text, "note", Rows.Notes[i]);
    if (const auto reason = Rows.Reasons.find(i); reason != Rows.Reasons.end())
      field(text, "reason", reason->second);
    field(text, "source", Files.SourcePath(i));
    field(text, "status", StatusName(Rows.Status[i]));
    field(text, "target", OutputDir + std::string(Files.Output(i)));
    text += "\n  }";
    out.LineDone();
  }
  out.Text += "\n]\n";
  out.Flush();
}

}  // namespace tessaloom::cli
