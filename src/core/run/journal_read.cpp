// The journal's reader: every complete record it understands, and why it passed over the
// rest.
#include <concepts>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "journal.h"
#include "paths.h"

namespace tessaloom {

using nlohmann::json;

namespace {

std::optional<TJournalOpKind> KindOf(std::string_view Name) {
  for (auto kind :
       {TJournalOpKind::Move, TJournalOpKind::Copy, TJournalOpKind::MakeDir, TJournalOpKind::Trash})
    if (Name == JournalOpName(kind)) return kind;
  return std::nullopt;
}

// One record's fields as the json library's parser hands them over, with no json object in
// between: records are flat but for paths written as {"hex": "..."}, and a tree with a
// node per field cost more than the rest of reading a journal. One FlatRecord reads line
// after line and keeps its memory.
class FlatRecord final : public nlohmann::json_sax<json> {
 public:
  struct Field {
    enum class Type { String, Hex, Unsigned, Signed, Boolean, Other };
    std::string Key;
    Type Kind = Type::Other;
    std::string Text;  // String, and Hex: the hex digits
    std::uint64_t Unsigned = 0;
    std::int64_t Signed = 0;
    bool Flag = false;

    bool IsString() const { return Kind == Type::String; }
    bool IsInteger() const { return Kind == Type::Unsigned || Kind == Type::Signed; }
    bool IsUnsigned() const { return Kind == Type::Unsigned; }
    bool IsBoolean() const { return Kind == Type::Boolean; }
    template <std::integral Number>
    Number Get() const {
      return Kind == Type::Unsigned ? static_cast<Number>(Unsigned) : static_cast<Number>(Signed);
    }
  };

  // False when Line is not JSON.
  bool Parse(std::string_view Line) {
    used = 0;
    depth = 0;
    isObject = inHexObject = false;
    return json::sax_parse(Line, this);
  }

  bool IsObject() const { return isObject; }

  // The field named Key, the last one when it comes more than once (as in a json object).
  const Field* Find(std::string_view Key) const {
    for (std::size_t i = used; i-- > 0;)
      if (fields[i].Key == Key) return &fields[i];
    return nullptr;
  }

  bool null() override {
    Add(Field::Type::Other);
    return true;
  }
  bool boolean(bool Flag) override {
    if (Field* field = Add(Field::Type::Boolean)) field->Flag = Flag;
    return true;
  }
  bool number_integer(number_integer_t Number) override {
    if (Field* field = Add(Field::Type::Signed)) field->Signed = Number;
    return true;
  }
  bool number_unsigned(number_unsigned_t Number) override {
    if (Field* field = Add(Field::Type::Unsigned)) field->Unsigned = Number;
    return true;
  }
  bool number_float(number_float_t, const string_t&) override {
    Add(Field::Type::Other);
    return true;
  }
  bool string(string_t& Text) override {
    if (AtHexDigits()) {
      Field& path = fields[used - 1];
      path.Kind = Field::Type::Hex;
      path.Text.swap(Text);
    } else if (Field* field = Add(Field::Type::String)) {
      field->Text.swap(Text);
    }
    return true;
  }
  bool binary(binary_t&) override {
    Add(Field::Type::Other);
    return true;
  }
  bool start_object(std::size_t) override {
    if (depth == 0) isObject = true;
    Add(Field::Type::Other);
    // A field whose value is an object: a path in hex, once its "hex" string comes.
    if (depth == 1) inHexObject = true;
    ++depth;
    return true;
  }
  bool key(string_t& Key) override {
    if (depth == 1) fieldKey.swap(Key);
    if (depth == 2) nestedKey.swap(Key);
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    Add(Field::Type::Other);
    if (depth == 1) inHexObject = false;
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // At the "hex" value of a field's object (inHexObject tells an object at depth 2 from
  // an array).
  bool AtHexDigits() const { return depth == 2 && inHexObject && nestedKey == "hex"; }

  // The field for a value at the record's first level; nullptr for a value deeper down,
  // which makes a path in hex invalid when it is its "hex" and no string.
  Field* Add(Field::Type Kind) {
    if (depth != 1) {
      if (AtHexDigits()) fields[used - 1].Kind = Field::Type::Other;
      return nullptr;
    }
    if (used == fields.size()) fields.emplace_back();
    Field& field = fields[used++];
    field.Key.swap(fieldKey);
    field.Kind = Kind;
    field.Text.clear();
    return &field;
  }

  std::vector<Field> fields;  // the first `used` are this record's
  std::size_t used = 0;
  int depth = 0;
  bool isObject = false, inHexObject = false;
  std::string fieldKey, nestedKey;
};

using Field = FlatRecord::Field;

std::optional<std::string> PathFrom(const Field& Value) {
  if (Value.IsString()) return Value.Text;
  if (Value.Kind != Field::Type::Hex) return std::nullopt;
  const std::string& hex = Value.Text;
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

std::optional<platform::FileState> StateFrom(const FlatRecord& Record) {
  platform::FileState state;
  const auto number = [&](const char* Key, auto& Out) {
    using Number = std::remove_reference_t<decltype(Out)>;
    const Field* field = Record.Find(Key);
    if (field == nullptr || !field->IsInteger()) return false;
    if (std::is_unsigned_v<Number> && !field->IsUnsigned()) return false;
    Out = field->Get<Number>();
    return true;
  };
  if (!number("dev", state.Device) || !number("ino", state.Index) || !number("size", state.Size) ||
      !number("mtime", state.ModifiedNs))
    return std::nullopt;
  return state;
}

// Reads one record into Journal; returns why it was not used, or "".
std::string Take(const FlatRecord& Record, TJournal& Journal) {
  if (!Record.IsObject()) return "not a record";
  const Field* kindField = Record.Find("record");
  if (kindField == nullptr || !kindField->IsString()) return "no record kind";
  const std::string& kind = kindField->Text;
  if (kind == "run") {
    if (Journal.HasHeader) return "a second header";
    const Field* version = Record.Find("version");
    if (version == nullptr || !version->IsInteger()) return "header without version";
    Journal.Header.Version = version->Get<int>();
    if (Journal.Header.Version > JournalVersion) {
      Journal.HasHeader = true;
      return "written by a newer version (" + std::to_string(Journal.Header.Version) + ")";
    }
    const Field *time = Record.Find("time"), *mode = Record.Find("mode"),
                *outDir = Record.Find("outdir");
    if (time == nullptr || !time->IsString() || mode == nullptr || !mode->IsString() ||
        outDir == nullptr)
      return "incomplete header";
    const auto dir = PathFrom(*outDir);
    if (!dir) return "incomplete header";
    Journal.Header.Time = time->Text;
    Journal.Header.Move = mode->Text == "move";
    Journal.Header.OutDir = *dir;
    if (const Field* ops = Record.Find("ops"); ops != nullptr && ops->IsUnsigned()) {
      Journal.Planned = ops->Get<std::size_t>();
      // Room for the plan at once, not twice its size along the way; a count no file
      // could hold (a damaged header) reserves nothing.
      if (*Journal.Planned <= (1u << 24)) Journal.Ops.reserve(*Journal.Planned);
    }
    Journal.HasHeader = true;
    return "";
  }
  if (!Journal.HasHeader) return "a record before the header";
  if (Journal.Header.Version > JournalVersion) return "written by a newer version";
  const Field* n = Record.Find("n");
  const bool numbered = n != nullptr && n->IsUnsigned();
  const std::size_t index = numbered ? n->Get<std::size_t>() : 0;
  if (kind == "op") {
    if (!numbered || index != Journal.Ops.size()) return "an operation out of order";
    if (Journal.Closed || (!Journal.Done.empty() && Journal.Done.size() != index))
      return "an operation after the plan";
    const Field* opKind = Record.Find("do");
    if (opKind == nullptr || !opKind->IsString()) return "an operation without kind";
    const auto parsedKind = KindOf(opKind->Text);
    if (!parsedKind) return "an unknown operation";
    TJournalOp op;
    op.Kind = *parsedKind;
    const Field *from = Record.Find("from"), *to = Record.Find("to");
    std::optional<std::string> fromPath, toPath;
    if (from != nullptr) fromPath = PathFrom(*from);
    if (to != nullptr) toPath = PathFrom(*to);
    // A trash operation learns where the file went only when it is done.
    if ((!toPath && op.Kind != TJournalOpKind::Trash) ||
        (op.Kind != TJournalOpKind::MakeDir && !fromPath))
      return "an operation without its paths";
    if (op.Kind != TJournalOpKind::MakeDir) op.From = *fromPath;
    op.To = toPath.value_or("");
    if (const Field* info = Record.Find("info"); info != nullptr) {
      const auto infoPath = PathFrom(*info);
      if (!infoPath) return "an operation with a bad trash record";
      op.TrashInfo = *infoPath;
    }
    if (op.Kind != TJournalOpKind::MakeDir) {
      const auto before = StateFrom(Record);
      if (!before) return "an operation without the state of its file";
      op.Before = *before;
    }
    Journal.Ops.push_back(op);
    return "";
  }
  // Records about operations: the plan is complete once the first of them comes.
  Journal.Done.resize(Journal.Ops.size());
  Journal.Undone.resize(Journal.Ops.size());
  if (kind == "done" || kind == "failed" || kind == "undone") {
    if (!numbered || index >= Journal.Ops.size()) return "a record of an unknown operation";
    if (kind == "done") {
      const auto left = StateFrom(Record);
      if (!left) return "a completion without the state of its file";
      Journal.Done[index] = *left;
      if (Journal.Ops.Kind(index) == TJournalOpKind::Trash) {
        const Field *to = Record.Find("to"), *info = Record.Find("info");
        const auto toPath = to == nullptr ? std::nullopt : PathFrom(*to);
        const auto infoPath = info == nullptr ? std::nullopt : PathFrom(*info);
        if (!toPath) return "a trashed file without its place";
        TJournalOp trashed = Journal.Ops[index];
        trashed.To = *toPath;
        trashed.TrashInfo = infoPath.value_or("");
        Journal.Ops.Set(index, trashed);
      }
    } else if (kind == "failed") {
      const Field* reason = Record.Find("reason");
      const auto text = reason == nullptr ? std::nullopt : PathFrom(*reason);
      Journal.FailedReason[index] = text && !text->empty() ? *text : "failed";
      // A replaced file that the run put back when its replacement failed: not done.
      Journal.Done[index].reset();
    } else {
      if (!Journal.UndoStarted) return "an undone operation before the undo";
      Journal.Undone[index] = true;
    }
    return "";
  }
  const Field* cancelled = Record.Find("cancelled");
  const bool wasCancelled = cancelled != nullptr && cancelled->IsBoolean() && cancelled->Flag;
  if (kind == "end") {
    Journal.Closed = true;
    Journal.Cancelled = wasCancelled;
    return "";
  }
  if (kind == "undo") {
    Journal.UndoStarted = true;
    Journal.UndoClosed = false;
    return "";
  }
  if (kind == "undo-end") {
    if (!Journal.UndoStarted) return "the end of an undo that did not start";
    Journal.UndoClosed = !wasCancelled;
    return "";
  }
  return "an unknown record kind";
}

}  // namespace

TJournal ParseJournal(const std::function<bool(std::string& Piece)>& NextPiece) {
  TJournal journal;
  FlatRecord record;
  std::size_t number = 0;
  const auto take = [&](std::string_view Line, bool Whole) {
    ++number;
    if (Line.empty()) return;
    std::string why;
    if (!Whole) {
      why = "cut short";
      journal.EndsMidLine = true;
    } else {
      why = !record.Parse(Line) ? "not JSON" : Take(record, journal);
    }
    if (!why.empty()) journal.Problems.push_back("line " + std::to_string(number) + ": " + why);
  };
  std::string piece, begun;  // begun: a line that the next piece goes on with
  while (NextPiece(piece)) {
    std::string_view text = piece;
    for (std::size_t end; !text.empty(); text.remove_prefix(end + 1)) {
      end = text.find('\n');
      if (end == std::string_view::npos) {
        begun.append(text);
        break;
      }
      if (begun.empty()) {
        take(text.substr(0, end), true);
      } else {
        begun.append(text.substr(0, end));
        take(begun, true);
        begun.clear();
      }
    }
  }
  if (!begun.empty()) take(begun, false);
  journal.Done.resize(journal.Ops.size());
  journal.Undone.resize(journal.Ops.size());
  return journal;
}

TJournal ParseJournal(std::string_view Text) {
  bool given = false;
  return ParseJournal([&](std::string& Piece) {
    if (std::exchange(given, true)) return false;
    Piece.assign(Text);
    return true;
  });
}

namespace {

// The first and the last line of a journal's text, parsed: both empty unless the text holds
// whole lines.
struct TJournalEnds {
  FlatRecord First, Last;
  bool Read = false;

  explicit TJournalEnds(std::string_view Text) {
    if (Text.size() < 2 || Text.back() != '\n') return;
    const std::size_t lastStart = Text.find_last_of('\n', Text.size() - 2);
    const std::size_t from = lastStart == std::string_view::npos ? 0 : lastStart + 1;
    Read = First.Parse(Text.substr(0, Text.find('\n'))) && First.IsObject() &&
           Last.Parse(Text.substr(from, Text.size() - 1 - from)) && Last.IsObject();
  }

  static std::string Kind(const FlatRecord& Line) {
    const Field* kind = Line.Find("record");
    return kind != nullptr && kind->IsString() ? kind->Text : std::string();
  }
  bool Cancelled() const {
    const Field* cancelled = Last.Find("cancelled");
    return cancelled != nullptr && cancelled->IsBoolean() && cancelled->Flag;
  }
  // The last record's kind, after the run's header; empty otherwise.
  std::string Closing() const { return Read && Kind(First) == "run" ? Kind(Last) : ""; }
};

}  // namespace

bool JournalClosedAtItsEnd(std::string_view Text) {
  const TJournalEnds ends(Text);
  const std::string closing = ends.Closing();
  // A cancelled undo's end is no end of the undo.
  return closing == "end" || (closing == "undo-end" && !ends.Cancelled());
}

std::optional<bool> JournalUndoableAtItsEnd(std::string_view Text) {
  const TJournalEnds ends(Text);
  const std::string closing = ends.Closing();
  if (closing == "undo-end" && !ends.Cancelled()) return false;
  if (closing != "end") return std::nullopt;
  const Field* placed = ends.Last.Find("placed");
  if (placed == nullptr || !placed->IsUnsigned()) return std::nullopt;  // an older journal
  return placed->Unsigned > 0;
}

}  // namespace tessaloom
