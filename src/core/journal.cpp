/*
 * Turns a run of file operations into a journal of JSON records, one per line, and reads such a
 * journal back. The line functions build their text with Record, and TJournalWriter gathers the
 * lines and appends them to the file. In the other direction ParseJournal splits the text and
 * hands complete lines to Take, which fills one TJournal step by step. Order matters there: the
 * header comes first, then operations numbered from 0, then records that refer to them by number.
 * A line that cannot be used is noted in Problems and reading goes on.
 */
#include "journal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <concepts>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "common.h"
#include "errors.h"

namespace tessaloom {

using nlohmann::json;

namespace {

// Goes into new headers. Take accepts lower numbers and refuses higher ones, so raise it when an
// older reader would misunderstand the records.
constexpr int Version = 1;

const char* KindName(TJournalOpKind Kind) {
  switch (Kind) {
    case TJournalOpKind::Move:
      return "move";
    case TJournalOpKind::Copy:
      return "copy";
    case TJournalOpKind::MakeDir:
      return "mkdir";
    case TJournalOpKind::Trash:
      return "trash";
  }
  return "";
}

// Compares with KindName, so reading and writing share one spelling. A new kind needs a case there
// and a place in this list, or its records come back as unknown operations.
std::optional<TJournalOpKind> KindOf(std::string_view Name) {
  for (auto kind :
       {TJournalOpKind::Move, TJournalOpKind::Copy, TJournalOpKind::MakeDir, TJournalOpKind::Trash})
    if (Name == KindName(kind)) return kind;
  return std::nullopt;
}

// Writes one record as its fields come, with no json object in between: a run writes an
// op and a done record for every file, and building an object per record cost more than
// the file's own move.
class Record {
 public:
  // Kind goes in unescaped, as Field's Key does, so both must be free of quotes, backslashes and
  // control characters. The closing brace is left to Line.
  explicit Record(std::string_view Kind) {
    text.reserve(160);
    text += "{\"record\":\"";
    text += Kind;
    text += '"';
  }

  // A 64-bit value takes at most 20 characters with its sign, so 24 are enough. to_chars adds no
  // terminator; the length comes from the end pointer it returns.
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
    // dump throws on invalid UTF-8 before Append runs, so the hex form starts right after the key.
    // The two bytes 61 E9 are written as {"hex":"61e9"}.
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

  // Closes the object and moves the text out, which uses up the record. The setters return an
  // lvalue reference, so callers need std::move even on a temporary.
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

// Reverses Record::Text: takes a plain string or an object with "hex". "61e9" gives two bytes, the
// first 6 * 16 + 1 = 97. An odd length or a character outside 0-9 and a-f gives nullopt; capitals
// are refused too, as Text writes small letters.
std::optional<std::string> PathFrom(const json& Value) {
  if (Value.is_string()) return Value.get<std::string>();
  if (!Value.is_object() || !Value.contains("hex") || !Value["hex"].is_string())
    return std::nullopt;
  const auto& hex = Value["hex"].get_ref<const std::string&>();
  if (hex.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string path;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
  }
  return path;
}

// Reads the four numbers that Record::State writes. One missing or unfit number discards the whole
// state, so a caller gets no half-filled one.
std::optional<platform::FileState> StateFrom(const json& Record) {
  platform::FileState state;
  const auto number = [&](const char* Key, auto& Out) {
    using Number = std::remove_reference_t<decltype(Out)>;
    const auto it = Record.find(Key);
    if (it == Record.end() || !it->is_number_integer()) return false;
    // The parser stores a number without a minus sign as unsigned. A negative one would wrap to a
    // huge value in an unsigned field, so it is refused.
    if (std::is_unsigned_v<Number> && !it->is_number_unsigned()) return false;
    Out = it->get<Number>();
    return true;
  };
  if (!number("dev", state.Device) || !number("ino", state.Index) || !number("size", state.Size) ||
      !number("mtime", state.ModifiedNs))
    return std::nullopt;
  return state;
}

// Reads one record into Journal; returns why it was not used, or "".
std::string Take(const json& Record, TJournal& Journal) {
  if (!Record.is_object()) return "not a record";
  const auto kindIt = Record.find("record");
  if (kindIt == Record.end() || !kindIt->is_string()) return "no record kind";
  const std::string& kind = kindIt->get_ref<const std::string&>();
  if (kind == "run") {
    if (Journal.HasHeader) return "a second header";
    const auto version = Record.find("version");
    if (version == Record.end() || !version->is_number_integer()) return "header without version";
    Journal.Header.Version = version->get<int>();
    if (Journal.Header.Version > Version) {
      // The header counts as seen although it is refused, so the records after it are reported as
      // written by a newer version and not as coming before the header.
      Journal.HasHeader = true;
      return "written by a newer version (" + std::to_string(Journal.Header.Version) + ")";
    }
    const auto time = Record.find("time"), mode = Record.find("mode"),
               outDir = Record.find("outdir");
    // Returning here leaves HasHeader false, so the records that follow are refused until a
    // complete header comes.
    if (time == Record.end() || !time->is_string() || mode == Record.end() || !mode->is_string() ||
        outDir == Record.end())
      return "incomplete header";
    const auto dir = PathFrom(*outDir);
    if (!dir) return "incomplete header";
    Journal.Header.Time = time->get<std::string>();
    Journal.Header.Move = mode->get<std::string>() == "move";
    Journal.Header.OutDir = *dir;
    if (const auto ops = Record.find("ops"); ops != Record.end() && ops->is_number_unsigned())
      Journal.Planned = ops->get<std::size_t>();
    Journal.HasHeader = true;
    return "";
  }
  if (!Journal.HasHeader) return "a record before the header";
  if (Journal.Header.Version > Version) return "written by a newer version";
  const auto n = Record.find("n");
  const bool numbered = n != Record.end() && n->is_number_unsigned();
  const std::size_t index = numbered ? n->get<std::size_t>() : 0;
  if (kind == "op") {
    // The number must equal the count of operations taken so far, which makes n the index into
    // Ops. If operation 2 is refused, operation 3 meets a size of 2 and is refused as well, so
    // later records cannot attach to the wrong operation.
    if (!numbered || index != Journal.Ops.size()) return "an operation out of order";
    if (Journal.Closed || (!Journal.Done.empty() && Journal.Done.size() != index))
      return "an operation after the plan";
    const auto opKind = Record.find("do");
    if (opKind == Record.end() || !opKind->is_string()) return "an operation without kind";
    const auto parsedKind = KindOf(opKind->get_ref<const std::string&>());
    if (!parsedKind) return "an unknown operation";
    TJournalOp op;
    op.Kind = *parsedKind;
    const auto from = Record.find("from"), to = Record.find("to");
    std::optional<std::string> fromPath, toPath;
    if (from != Record.end()) fromPath = PathFrom(*from);
    if (to != Record.end()) toPath = PathFrom(*to);
    // A trash operation learns where the file went only when it is done.
    if ((!toPath && op.Kind != TJournalOpKind::Trash) ||
        (op.Kind != TJournalOpKind::MakeDir && !fromPath))
      return "an operation without its paths";
    if (op.Kind != TJournalOpKind::MakeDir) op.From = *fromPath;
    op.To = toPath.value_or("");
    if (const auto info = Record.find("info"); info != Record.end()) {
      const auto infoPath = PathFrom(*info);
      if (!infoPath) return "an operation with a bad trash record";
      op.TrashInfo = *infoPath;
    }
    // A MakeDir has no source file: JournalOpLine writes neither "from" nor a state for it, and
    // both stay at their defaults here.
    if (op.Kind != TJournalOpKind::MakeDir) {
      const auto before = StateFrom(Record);
      if (!before) return "an operation without the state of its file";
      op.Before = *before;
    }
    Journal.Ops.push_back(std::move(op));
    return "";
  }
  // Records about operations: the plan is complete once the first of them comes.
  Journal.Done.resize(Journal.Ops.size());
  // Done, FailedReason and Undone run parallel to Ops. They are grown before the code below writes
  // to them, because the index is checked against the size of Ops alone.
  Journal.FailedReason.resize(Journal.Ops.size());
  Journal.Undone.resize(Journal.Ops.size());
  if (kind == "done" || kind == "failed" || kind == "undone") {
    if (!numbered || index >= Journal.Ops.size()) return "a record of an unknown operation";
    if (kind == "done") {
      const auto left = StateFrom(Record);
      if (!left) return "a completion without the state of its file";
      Journal.Done[index] = *left;
      // The op record of a Trash has no "to", so its place is filled in from the done record. A
      // missing "info" leaves TrashInfo empty.
      if (Journal.Ops[index].Kind == TJournalOpKind::Trash) {
        const auto to = Record.find("to"), info = Record.find("info");
        const auto toPath = to == Record.end() ? std::nullopt : PathFrom(*to);
        const auto infoPath = info == Record.end() ? std::nullopt : PathFrom(*info);
        if (!toPath) return "a trashed file without its place";
        Journal.Ops[index].To = *toPath;
        Journal.Ops[index].TrashInfo = infoPath.value_or("");
      }
    } else if (kind == "failed") {
      const auto reason = Record.find("reason");
      const auto text = reason == Record.end() ? std::nullopt : PathFrom(*reason);
      // A missing, unreadable or empty reason becomes "failed", so an empty FailedReason entry
      // means that no failure was recorded for that operation.
      Journal.FailedReason[index] = text && !text->empty() ? *text : "failed";
    } else {
      if (!Journal.UndoStarted) return "an undone operation before the undo";
      Journal.Undone[index] = true;
    }
    return "";
  }
  // Used by both "end" and "undo-end"; a missing or non-boolean value counts as not cancelled.
  const auto cancelled = Record.find("cancelled");
  const bool wasCancelled =
      cancelled != Record.end() && cancelled->is_boolean() && cancelled->get<bool>();
  if (kind == "end") {
    Journal.Closed = true;
    Journal.Cancelled = wasCancelled;
    return "";
  }
  if (kind == "undo") {
    Journal.UndoStarted = true;
    // An undo may start again after an earlier one. The journal then counts as open until the next
    // "undo-end", while the Undone marks already read stay set.
    Journal.UndoClosed = false;
    return "";
  }
  if (kind == "undo-end") {
    if (!Journal.UndoStarted) return "the end of an undo that did not start";
    // A cancelled undo stays open, since some of its operations may still wait to be undone.
    Journal.UndoClosed = !wasCancelled;
    return "";
  }
  return "an unknown record kind";
}

}  // namespace

TJournal ParseJournal(std::string_view Text) {
  TJournal journal;
  std::size_t number = 0;
  while (!Text.empty()) {
    // Counted before blank lines are skipped, so the numbers in Problems match the lines of the
    // file.
    ++number;
    const std::size_t end = Text.find('\n');
    const std::string_view line = Text.substr(0, end);
    Text.remove_prefix(end == std::string_view::npos ? Text.size() : end + 1);
    if (line.empty()) continue;
    std::string why;
    // Add ends each line with a newline, so a last line without one was not written completely. It
    // is not parsed, even if it happens to be valid JSON.
    if (end == std::string_view::npos) {
      why = "cut short";
      journal.EndsMidLine = true;
    } else {
      // With exceptions turned off, a syntax error comes back as a discarded value, and one bad
      // line does not stop the reading.
      const json record = json::parse(line, nullptr, false);
      why = record.is_discarded() ? "not JSON" : Take(record, journal);
    }
    if (!why.empty()) journal.Problems.push_back("line " + std::to_string(number) + ": " + why);
  }
  // Take grows these only when a record about an operation arrives. A journal that stops after its
  // plan gets its full-length lists here, so callers can index them like Ops.
  journal.Done.resize(journal.Ops.size());
  journal.FailedReason.resize(journal.Ops.size());
  journal.Undone.resize(journal.Ops.size());
  return journal;
}

// Looks at the last path component of To, after either separator. A Move or Copy to a name
// starting with SwapNamePrefix does not count, nor does a MakeDir or Trash.
bool PlacesAFile(const TJournalOp& Op) {
  if (Op.Kind != TJournalOpKind::Move && Op.Kind != TJournalOpKind::Copy) return false;
  const std::size_t name = Op.To.find_last_of(std::string{SEP} + '/');
  return !std::string_view(Op.To)
              .substr(name == std::string::npos ? 0 : name + 1)
              .starts_with(SwapNamePrefix);
}

// Parses just the first and the last line, so the cost does not grow with the number of
// operations. It does not check the records in between.
bool JournalClosedAtItsEnd(std::string_view Text) {
  // The record kind of Line; a cancelled undo's end is no end of the undo.
  const auto record = [](std::string_view Line) {
    const json value = json::parse(Line, nullptr, false);
    const auto kind = value.is_object() ? value.find("record") : value.end();
    if (kind == value.end() || !kind->is_string()) return std::string();
    const auto cancelled = value.find("cancelled");
    const bool undoCancelled = *kind == "undo-end" && cancelled != value.end() &&
                               cancelled->is_boolean() && cancelled->get<bool>();
    return undoCancelled ? std::string() : kind->get<std::string>();
  };
  if (Text.size() < 2 || Text.back() != '\n') return false;
  // Starts the search before the final newline. For "a\nb\n" (size 4) it looks back from position
  // 2, finds the newline at 1 and takes the one byte "b" from position 2.
  const std::size_t lastStart = Text.find_last_of('\n', Text.size() - 2);
  const std::size_t from = lastStart == std::string_view::npos ? 0 : lastStart + 1;
  const std::string closing = record(Text.substr(from, Text.size() - 1 - from));
  return record(Text.substr(0, Text.find('\n'))) == "run" &&
         (closing == "end" || closing == "undo-end");
}

// "ops" is left out when the number of operations is not given; Take then leaves Planned as it
// was.
std::string JournalHeaderLine(const TJournalHeader& Header, std::optional<std::size_t> Operations) {
  Record record("run");
  record.Number("version", Version)
      .Text("time", Header.Time)
      .Text("mode", Header.Move ? "move" : "copy")
      .Text("outdir", Header.OutDir);
  if (Operations) record.Number("ops", *Operations);
  return std::move(record).Line();
}

// N must be the operation's index in the plan, counted from 0 without gaps, or Take refuses the
// line.
std::string JournalOpLine(std::size_t N, const TJournalOp& Op) {
  Record record("op");
  record.Number("n", N).Text("do", KindName(Op.Kind));
  if (Op.Kind != TJournalOpKind::MakeDir) record.Text("from", Op.From);
  if (Op.Kind != TJournalOpKind::Trash) record.Text("to", Op.To);
  if (Op.Kind != TJournalOpKind::MakeDir) record.State(Op.Before);
  return std::move(record).Line();
}

// A Trash operation needs Trashed, because Take refuses its completion without "to". For the other
// kinds Take ignores both paths, and null leaves them out.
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

// Reason is written like a path, so a system message that is not UTF-8 also survives the trip
// through PathFrom.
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

// ---- the writer ---------------------------------------------------------------------------

TJournalWriter TJournalWriter::Create(const std::string& Path) {
  // A failed Create throws before the writer is returned, so the caller gets a writer with its
  // file open. Continue keeps the same rule for a journal that exists already.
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

// Keeps the line in memory until Flush or Sync. Line must hold no newline of its own; Record
// ensures this, as Text sends control characters through dump, which escapes them.
void TJournalWriter::Add(std::string Line) {
  pending += Line;
  pending += '\n';
}

// Hands the gathered lines over in one append. They are cleared after it succeeds, so a throw
// leaves them pending.
void TJournalWriter::Flush() {
  if (pending.empty()) return;
  if (!file->Append(pending)) throw EWriteError("Stream write error");
  pending.clear();
}

// Flush has to come first: syncing the file does not reach lines still held in pending.
void TJournalWriter::Sync() {
  Flush();
  if (!file->Sync()) throw EWriteError("Stream write error");
}

std::string JournalTimeNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
#ifdef _WIN32
  // gmtime_s takes the result first, gmtime_r takes it second.
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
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
  // The 14 digits split after the date: 20261216084000 becomes 20261216-084000. With 5000000 ns
  // the fraction is "-005000000", padded to nine digits. RunsDir must end in its separator, since
  // the name is appended directly.
  name.insert(8, "-");
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "-%09lld", static_cast<long long>(ns));
  return RunsDir + name + fraction + ".jsonl";
}

// "a.jsonl" gives "a.kept"; a path with another ending keeps it, so "a.txt" gives "a.txt.kept".
std::string KeptFilesPath(const std::string& JournalPath) {
  constexpr std::string_view extension = ".jsonl";
  const bool hasExtension = JournalPath.ends_with(extension);
  return JournalPath.substr(0, JournalPath.size() - (hasExtension ? extension.size() : 0)) +
         ".kept";
}

}  // namespace tessaloom
