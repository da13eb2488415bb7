// The journal's writer: records written field by field, and the journal file they are
// appended to.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <concepts>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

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
  // The opening brace and the "record" field are written here, so every later field can begin with
  // a comma; Line adds the closing brace.
  explicit Record(std::string_view Kind) {
    text.reserve(160);
    text += "{\"record\":\"";
    text += Kind;
    text += '"';
  }

  // to_chars writes no terminator, so the length comes from its end pointer. 24 characters hold
  // any 64-bit value: the longest, such as -9223372036854775808, takes 20. A bool has to go
  // through Flag, since to_chars refuses that type.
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
      // dump throws on invalid UTF-8 before Append runs, so text still ends at the key's colon and
      // the hex form can follow it.
      return Append(json(Value).dump());
    } catch (const json::type_error&) {
      static constexpr char Digits[] = "0123456789abcdef";
      text += "{\"hex\":\"";
      // unsigned char keeps both digit indexes within 0 to 15 for bytes above 127: byte 0xE9 gives
      // "e", then "9".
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

  // Moves the text out, so it can be called only on an expiring record, which is spent afterwards.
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

// The kind decides the fields: MakeDir has only "to", Trash has "from" and the state before, and
// the other kinds carry all of these.
std::string JournalOpLine(std::size_t N, const TJournalOp& Op) {
  Record record("op");
  record.Number("n", N).Text("do", JournalOpName(Op.Kind));
  if (Op.Kind != TJournalOpKind::MakeDir) record.Text("from", Op.From);
  if (Op.Kind != TJournalOpKind::Trash) record.Text("to", Op.To);
  if (Op.Kind != TJournalOpKind::MakeDir) record.State(Op.Before);
  return std::move(record).Line();
}

// Trashed may be null, which leaves both paths out; an empty InfoPath leaves out just "info".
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
  // Number and Text return lvalue references, so std::move is needed to call Line; the temporary
  // Record lives until the full expression ends, after Line has taken its text.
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

// Only gathers the line in memory: nothing reaches the file until Flush or Sync, so several
// records can go out in one append.
void TJournalWriter::Add(std::string Line) {
  pending += Line;
  pending += '\n';
}

void TJournalWriter::Flush() {
  if (pending.empty()) return;
  if (!file->Append(pending)) throw EWriteError("Stream write error");
  // Cleared only after the append succeeded; when it fails, the exception leaves the lines
  // pending.
  pending.clear();
}

void TJournalWriter::Sync() {
  // The pending lines have to be appended first, or the file's sync would not cover them.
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

// RunsDir is joined without a separator, so it must already end in one.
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
  // Padded to nine digits so that the fraction has a fixed width: 5000000 ns becomes "-005000000".
  std::snprintf(fraction, sizeof fraction, "-%09lld", static_cast<long long>(ns));
  return RunsDir + name + fraction + std::string(JournalExtension);
}

namespace {

// The journal's path with its extension replaced by Extension.
std::string BesideJournal(const std::string& JournalPath, std::string_view Extension) {
  const bool hasExtension = JournalPath.ends_with(JournalExtension);
  return JournalPath.substr(0, JournalPath.size() - (hasExtension ? JournalExtension.size() : 0)) +
         std::string(Extension);
}

}  // namespace

std::string KeptFilesPath(const std::string& JournalPath) {
  return BesideJournal(JournalPath, ".kept");
}

std::string OutputFileJobPath(const std::string& JournalPath) {
  return BesideJournal(JournalPath, ".output");
}

// The path, then each line, as its length in bytes, a space, the bytes and a line end: a
// name may hold any byte.
void SaveOutputFileJob(const std::string& JournalPath, const TOutputFileJob& Job) {
  std::string text;
  const auto add = [&](const std::string& Item) {
    // "a.txt" is stored as "5 a.txt" and a line end. The count lets the reader take the bytes
    // without searching for an end mark, so an item may itself hold line ends.
    text += std::to_string(Item.size()) + ' ' + Item + '\n';
  };
  add(Job.Path);
  for (const std::string& line : Job.Lines) add(line);
  platform::WriteFileAtomically(OutputFileJobPath(JournalPath), text);
}

// A file that cannot be read, is empty or breaks the format at any item gives nullopt, never a job
// with part of its lines.
std::optional<TOutputFileJob> LoadOutputFileJob(const std::string& JournalPath) {
  std::string text;
  try {
    if (!platform::ReadWholeFile(OutputFileJobPath(JournalPath), text)) return std::nullopt;
  } catch (const Exception&) {
    return std::nullopt;
  }
  std::vector<std::string> items;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), size);
    if (error != std::errc() || end == text.data() + text.size() || *end != ' ')
      return std::nullopt;
    const std::size_t start = static_cast<std::size_t>(end - text.data()) + 1;
    // For "5 a.txt" and its line end, start is 2 and 6 bytes remain, so size 5 passes. The >=
    // leaves room for the line end, and subtracting start instead of adding it to size keeps a
    // huge count from overflowing.
    if (size >= text.size() - start || text[start + size] != '\n') return std::nullopt;
    items.push_back(text.substr(start, size));
    at = start + size + 1;
  }
  if (items.empty()) return std::nullopt;
  // The first item is the path, as SaveOutputFileJob wrote it; a job with no lines is valid.
  TOutputFileJob job{std::move(items.front()), {}};
  job.Lines.assign(std::make_move_iterator(items.begin() + 1),
                   std::make_move_iterator(items.end()));
  return job;
}

platform::Outcome SendReplacedAway(const std::string& Path, const std::string& KeepDir,
                                   platform::Trashed& Where) {
  platform::Outcome trashed = platform::MoveToTrash(Path, KeepDir, Where);
  // KeepFile is the fallback, tried only when the trash failed, a KeepDir was given and the file
  // is still at Path. If it fails too, the caller gets the trash's outcome, not the fallback's.
  if (trashed || KeepDir.empty() || !platform::FileExists(Path)) return trashed;
  if (platform::KeepFile(Path, KeepDir, Where)) return {};
  return trashed;
}

}  // namespace tessaloom
