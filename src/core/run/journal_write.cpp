// The journal's writer: records written field by field, and the journal file they are
// appended to.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <concepts>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "journal.h"

namespace tessaloom {

using nlohmann::json;

namespace {

// Writes one record as its fields come, with no json object in between: a run writes an
// op and a done record for every file, and building an object per record cost more than
// the file's own move.
class Record {
 public:
  explicit Record(std::string_view Kind) {
    text.reserve(160);
    text += "{\"record\":\"";
    text += Kind;
    text += '"';
  }

  Record& Number(std::string_view Key, std::integral auto Value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    return Field(Key).Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  Record& Flag(std::string_view Key, bool Value) {
    return Field(Key).Append(Value ? "true" : "false");
  }

  // Names are bytes: a path that is not UTF-8 is written as {"hex": "..."}, so that every
  // path comes back exactly as it went in.
  Record& Text(std::string_view Key, std::string_view Value) {
    Field(Key);
    // Printable ASCII needs no escaping; anything else goes through the json library.
    if (std::all_of(Value.begin(), Value.end(),
                    [](char C) { return C >= ' ' && C <= '~' && C != '"' && C != '\\'; })) {
      text += '"';
      text += Value;
      return Append("\"");
    }
    try {
      return Append(json(Value).dump());
    } catch (const json::type_error&) {
      static constexpr char Digits[] = "0123456789abcdef";
      text += "{\"hex\":\"";
      for (const unsigned char c : Value) {
        text += Digits[c >> 4];
        text += Digits[c & 15];
      }
      return Append("\"}");
    }
  }

  Record& State(const platform::FileState& State) {
    return Number("dev", State.Device)
        .Number("ino", State.Index)
        .Number("size", State.Size)
        .Number("mtime", State.ModifiedNs);
  }

  std::string Line() && {
    text += '}';
    return std::move(text);
  }

 private:
  Record& Field(std::string_view Key) {
    text += ",\"";
    text += Key;
    return Append("\":");
  }
  Record& Append(std::string_view Part) {
    text += Part;
    return *this;
  }

  std::string text;
};

}  // namespace

std::string JournalHeaderLine(const TJournalHeader& Header, std::optional<std::size_t> Operations) {
  Record record("run");
  record.Number("version", JournalVersion)
      .Text("time", Header.Time)
      .Text("mode", Header.Move ? "move" : "copy")
      .Text("outdir", Header.OutDir);
  if (Operations) record.Number("ops", *Operations);
  return std::move(record).Line();
}

std::string JournalOpLine(std::size_t N, const TJournalOp& Op) {
  Record record("op");
  record.Number("n", N).Text("do", JournalOpName(Op.Kind));
  if (Op.Kind != TJournalOpKind::MakeDir) record.Text("from", Op.From);
  if (Op.Kind != TJournalOpKind::Trash) record.Text("to", Op.To);
  if (Op.Kind != TJournalOpKind::MakeDir) record.State(Op.Before);
  return std::move(record).Line();
}

std::string JournalDoneLine(std::size_t N, const platform::FileState& Left,
                            const platform::Trashed* Trashed) {
  Record record("done");
  record.Number("n", N).State(Left);
  if (Trashed) {
    record.Text("to", Trashed->TrashedPath);
    if (!Trashed->InfoPath.empty()) record.Text("info", Trashed->InfoPath);
  }
  return std::move(record).Line();
}

std::string JournalFailedLine(std::size_t N, std::string_view Reason) {
  return std::move(Record("failed").Number("n", N).Text("reason", Reason)).Line();
}

std::string JournalEndLine(bool Cancelled) {
  return std::move(Record("end").Flag("cancelled", Cancelled)).Line();
}

std::string JournalUndoLine(std::string_view Time) {
  return std::move(Record("undo").Text("time", Time)).Line();
}

std::string JournalUndoneLine(std::size_t N) {
  return std::move(Record("undone").Number("n", N)).Line();
}

std::string JournalUndoEndLine(bool Cancelled) {
  return std::move(Record("undo-end").Flag("cancelled", Cancelled)).Line();
}

// ---- the file -----------------------------------------------------------------------------

TJournalWriter TJournalWriter::Create(const std::string& Path) {
  TJournalWriter writer(Path);
  writer.file = std::make_unique<platform::AppendFile>();
  if (!writer.file->Create(Path)) throw FileCreateError(Path);
  return writer;
}

TJournalWriter TJournalWriter::Continue(const std::string& Path) {
  TJournalWriter writer(Path);
  writer.file = std::make_unique<platform::AppendFile>();
  if (!writer.file->Open(Path)) throw FileOpenError(Path);
  return writer;
}

void TJournalWriter::Add(std::string Line) {
  pending += Line;
  pending += '\n';
}

void TJournalWriter::Flush() {
  if (pending.empty()) return;
  if (!file->Append(pending)) throw EWriteError("Stream write error");
  pending.clear();
}

void TJournalWriter::Sync() {
  Flush();
  if (!file->Sync()) throw EWriteError("Stream write error");
}

std::string JournalTimeNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm utc = platform::UtcTime(now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string NewJournalPath(const std::string& RunsDir) {
  const auto now = std::chrono::system_clock::now();
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() %
      1000000000;
  std::string time = JournalTimeNow();  // 2026-12-16T08:40:00Z
  std::string name;
  for (char c : time)
    if (c >= '0' && c <= '9') name += c;
  name.insert(8, "-");
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "-%09lld", static_cast<long long>(ns));
  return RunsDir + name + fraction + std::string(JournalExtension);
}

std::string KeptFilesPath(const std::string& JournalPath) {
  const bool hasExtension = JournalPath.ends_with(JournalExtension);
  return JournalPath.substr(0, JournalPath.size() - (hasExtension ? JournalExtension.size() : 0)) +
         ".kept";
}

platform::Outcome SendReplacedAway(const std::string& Path, const std::string& KeepDir,
                                   platform::Trashed& Where) {
  platform::Outcome trashed = platform::MoveToTrash(Path, KeepDir, Where);
  if (trashed || KeepDir.empty() || !platform::FileExists(Path)) return trashed;
  if (platform::KeepFile(Path, KeepDir, Where)) return {};
  return trashed;
}

}  // namespace tessaloom
