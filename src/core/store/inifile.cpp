/*
 * Keeps an INI document in memory as ordered sections of ordered entries and saves it whole.
 * SetText parses text into that list and Text renders it back. Typed reads and writes go through
 * ReadString and WriteString; a write ends in UpdateFile, which renders, parses its own output and
 * then replaces the file. Comment lines and lines without "=" sit in the same lists as named
 * entries, so the lookup helpers pass over them.
 */
#include "inifile.h"

#include <algorithm>

#include "ascii.h"
#include "platform/fs.h"

namespace tessaloom {

namespace {

bool IsBlank(char c) {
  // The cast keeps bytes from 128 up, as in UTF-8 text, from turning negative and counting as
  // blank where char is signed.
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsComment(std::string_view s) {
  return !s.empty() && s.front() == ';';
}

// Whether a name stored in the document answers a lookup for Name.
bool Matches(std::string_view Stored, std::string_view Name) {
  // Comment lines are stored as names and lines without "=" get an empty key; refusing such
  // lookups keeps both from being found.
  if (Name.empty() || IsComment(Name) || Stored.size() != Name.size()) return false;
  return std::equal(Stored.begin(), Stored.end(), Name.begin(),
                    [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

template <typename List, typename Member>
auto FindFirst(List& Items, std::string_view Name, Member NameOf) {
  return std::find_if(Items.begin(), Items.end(),
                      [&](const auto& Item) { return Matches(Item.*NameOf, Name); });
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Names that the saved file would give back differently are never stored.
bool CanStore(std::string_view Section, std::string_view Ident) {
  // The tests rule out lines that would parse otherwise: key "a=b" with value "c" would come back
  // as "a" with "b=c", and key "[a" with value "b]" as a header. Blanks around a section name may
  // stay, since the brackets shield them from Trim.
  return !Section.empty() && !IsComment(Section) && !HasLineBreak(Section) && !Ident.empty() &&
         !IsComment(Ident) && !HasLineBreak(Ident) && Ident.front() != '[' &&
         Ident.find('=') == std::string_view::npos && Trim(Ident) == Ident;
}

// A line break inside a value would cut it in two entries in the file; it is stored as a
// space instead, so a value always stays one entry.
std::string OneLine(std::string_view Value) {
  std::string line(Value);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base used, so the caller's digit >= base test rejects it.
  return 99;
}

}  // namespace

bool TryStrToInt(std::string_view Text, int32_t& Value) {
  std::size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  int base = 10;
  const std::string_view rest = Text.substr(i);
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    base = 16;
    i += 2;
  } else if (!rest.empty()) {
    switch (rest.front()) {
      case '$':
      case 'x':
      case 'X':
        base = 16;
        ++i;
        break;
      case '&':
        base = 8;
        ++i;
        break;
      case '%':
        base = 2;
        ++i;
        break;
    }
  }
  if (i == Text.size()) return false;
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not, and
  // "$FFFFFFFF" fails rather than wrapping to -1. Testing after each digit also keeps the 64-bit
  // magnitude from overflowing on long input.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < Text.size(); ++i) {
    const int digit = DigitValue(Text[i]);
    if (digit >= base) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  Value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
  std::string content;
  if (platform::ReadWholeFile(FFileName, content)) SetText(content);
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default) const {
  const auto section = FindFirst(FSections, Section, &TSection::Name);
  if (section == FSections.end()) return std::string(Default);
  const auto entry = FindFirst(section->Entries, Ident, &TEntry::Key);
  if (entry == section->Entries.end()) return std::string(Default);
  const std::string_view value = entry->Value;
  // Quotes let a value keep outer blanks, which SetText trims from a bare one. A lone quote
  // character is too short to be a pair and stays.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident,
                           std::string_view Value) {
  if (CanStore(Section, Ident)) {
    auto section = FindFirst(FSections, Section, &TSection::Name);
    if (!Value.empty()) {
      // Inserting may move the sections in memory, so the iterator is taken anew from insert.
      if (section == FSections.end())
        section = FSections.insert(FSections.end(), TSection{std::string(Section), false, {}});
      const auto entry = FindFirst(section->Entries, Ident, &TEntry::Key);
      if (entry != section->Entries.end())
        entry->Value = OneLine(Value);
      else
        section->Entries.push_back({std::string(Ident), OneLine(Value)});
    } else if (section != FSections.end()) {
      const auto entry = FindFirst(section->Entries, Ident, &TEntry::Key);
      if (entry != section->Entries.end()) section->Entries.erase(entry);
    }
  }
  UpdateFile();
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                              int32_t Default) const {
  int32_t value = 0;
  // The empty default fails to parse, so a missing entry and a malformed one both give Default.
  return TryStrToInt(ReadString(Section, Ident, ""), value) ? value : Default;
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  const std::string text = ReadString(Section, Ident, "");
  return text.empty() ? Default : text.front() == '1';
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  // False is stored as "0", since an empty value would remove the entry and bring back the
  // reader's default.
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::UpdateFile() {
  const std::string text = Text();
  // Parsed before writing, so memory holds exactly the saved lines even when the write fails.
  SetText(text);
  platform::WriteFileAtomically(FFileName, text);
}

void TIniFile::SetText(std::string_view Content) {
  // Content must not view the document's own strings, which are destroyed here.
  FSections.clear();
  while (!Content.empty()) {
    const std::size_t end = Content.find_first_of("\r\n");
    const std::string_view line = Trim(Content.substr(0, end));
    if (end == std::string_view::npos) {
      Content = {};
    } else {
      const bool crlf =
          Content[end] == '\r' && end + 1 < Content.size() && Content[end + 1] == '\n';
      Content.remove_prefix(end + (crlf ? 2 : 1));
    }

    if (line.empty()) continue;
    // The first comment line above any header becomes the name of a section marked LeadingComment,
    // and the comments after it become its entries: "; a", "; b", "[x]" give a section "; a"
    // holding "; b", then a section "x".
    if (FSections.empty() && IsComment(line)) {
      FSections.push_back({std::string(line), true, {}});
    } else if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      FSections.push_back({std::string(line.substr(1, line.size() - 2)), false, {}});
    } else if (FSections.empty()) {
      continue;
    } else if (IsComment(line)) {
      // Tested before the search for "=", so a comment such as "; a=b" stays whole.
      FSections.back().Entries.push_back({std::string(line), {}});
    } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      FSections.back().Entries.push_back(
          {std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1)))});
    } else {
      FSections.back().Entries.push_back({{}, std::string(line)});
    }
  }
}

std::string TIniFile::Text() const {
  std::string text;
  for (std::size_t i = 0; i < FSections.size(); ++i) {
    const TSection& section = FSections[i];
    text += section.LeadingComment ? section.Name : "[" + section.Name + "]";
    text += "\r\n";
    for (const TEntry& entry : section.Entries) {
      // An entry with an empty key comes out with "=" in front: the line "abc" is saved as "=abc",
      // which parses to the same entry.
      text += IsComment(entry.Key) ? entry.Key : entry.Key + "=" + entry.Value;
      text += "\r\n";
    }
    // Leading comments stay directly above the first header; other sections are set apart by a
    // blank line, with none after the last.
    if (i + 1 < FSections.size() && !section.LeadingComment) text += "\r\n";
  }
  return text;
}

}  // namespace tessaloom
