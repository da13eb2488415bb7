#include "common.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "platform/fs.h"

namespace tessaloom {

namespace {

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes in the UTF-8 character whose lead byte is Lead; 0 when Lead starts no sequence.
std::size_t Utf8SequenceLength(char Lead) {
  const auto c = static_cast<unsigned char>(Lead);
  if (c < 0x80) return 1;
  if (c >= 0xF0 && c <= 0xF7) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 0;
  if (c >= 0xC0) return 2;
  return 0;
}

// Index just past the character that starts at Pos: its byte and the continuation bytes
// that follow it.
std::size_t NextChar(std::string_view S, std::size_t Pos) {
  ++Pos;
  while (Pos < S.size() && IsUtf8Continuation(S[Pos])) ++Pos;
  return Pos;
}

// True when the rest of a mask matches the end of a name: nothing but "*", or a final ".*",
// which also stands for "no extension" ("*.*" and "readme.*" list "readme").
bool MaskMatchesEnd(std::string_view Rest) {
  const std::size_t stars = Rest.find_first_not_of('*');
  if (stars == std::string_view::npos) return true;
  Rest.remove_prefix(stars);
  return Rest.size() >= 2 && Rest[0] == '.' && Rest.find_first_not_of('*', 1) == Rest.npos;
}

}  // namespace

// ---- short strings and text replacement ------------------------------------------------

std::string ShortStr(std::string_view s) {
  if (s.size() <= ShortStrMax) return std::string(s);
  std::size_t cut = ShortStrMax;
  if (IsUtf8Continuation(s[cut])) {
    // Look back for the lead byte of the character that straddles the cut; a valid one
    // lies at most three bytes back. Anything else is not UTF-8 and is cut plainly.
    std::size_t lead = cut;
    while (lead > 0 && cut - lead < 3 && IsUtf8Continuation(s[lead - 1])) --lead;
    if (lead > 0 && lead - 1 + Utf8SequenceLength(s[lead - 1]) > cut) cut = lead - 1;
  }
  return std::string(s.substr(0, cut));
}

std::string ReplaceAll(std::string_view Src, std::string_view From, std::string_view To) {
  if (From.empty()) return std::string(Src);
  std::string result;
  result.reserve(Src.size());
  std::size_t pos = 0;
  for (std::size_t match = Src.find(From); match != Src.npos; match = Src.find(From, pos)) {
    result.append(Src, pos, match - pos).append(To);
    pos = match + From.size();
  }
  result.append(Src, pos);
  return result;
}

std::string Replace(std::string_view _Src, std::string_view _From, std::string_view _To) {
  return ShortStr(ReplaceAll(ShortStr(_Src), ShortStr(_From), ShortStr(_To)));
}

// ---- directory search ------------------------------------------------------------------

bool MatchesMask(std::string_view Name, std::string_view Mask) {
  // The usual mask, "*" then plain text ("*.jpg"), is a suffix test: the star can stop only
  // where the text starts, and text that starts with no continuation byte starts a
  // character. Same result as the general match, without its scan from every position.
  if (Mask.size() > 1 && Mask[0] == '*' && Mask.find_first_of("*?", 1) == Mask.npos &&
      !IsUtf8Continuation(Mask[1])) {
    const std::string_view text = Mask.substr(1);
    return Name.size() >= text.size() &&
           std::equal(text.begin(), text.end(),
                      Name.end() - static_cast<std::ptrdiff_t>(text.size()),
                      [](char M, char N) { return AsciiUpper(M) == AsciiUpper(N); });
  }
  // Greedy match that backtracks only to the last "*": the text between two stars
  // matches in one way only once its start is fixed. Positions move by whole characters
  // so that "?" always stands for one UTF-8 character.
  std::size_t name = 0, mask = 0;
  std::size_t afterStar = Mask.npos, starName = 0;
  for (;;) {
    if (name == Name.size() && MaskMatchesEnd(Mask.substr(mask))) return true;
    if (mask < Mask.size() && Mask[mask] == '*') {
      afterStar = ++mask;
      starName = name;
      continue;
    }
    if (name < Name.size() && mask < Mask.size()) {
      if (Mask[mask] == '?') {
        name = NextChar(Name, name);
        ++mask;
        continue;
      }
      if (AsciiUpper(Mask[mask]) == AsciiUpper(Name[name])) {
        ++name;
        ++mask;
        continue;
      }
    }
    if (afterStar == Mask.npos || starName == Name.size()) return false;
    starName = NextChar(Name, starName);
    name = starName;
    mask = afterStar;
  }
}

void _ReadDir(const std::string& Input, PFilenamesConstainer Container, const std::string& Mask,
              bool Search_SubDirs) {
  // Input is searched as Input + SEP + Mask would be: an empty Input is the root
  // directory, and SEP is added even when Input ends with one.
  std::vector<platform::DirEntry> entries = platform::ReadDirectory(Input);
  // Room for every entry, so a large directory does not move the list again and again;
  // growing at least twofold keeps a tree of many small directories linear.
  if (const std::size_t needed = Container->size() + entries.size(); needed > Container->capacity())
    Container->reserve(std::max(needed, 2 * Container->capacity()));
  for (platform::DirEntry& entry : entries) {
    if (!entry.IsFile || entry.Hidden || !MatchesMask(entry.Name, Mask)) continue;
    // Files are not looked at again below, so their names can be moved into the list.
    std::string name =
        entry.Name.size() <= ShortStrMax ? std::move(entry.Name) : ShortStr(entry.Name);
    Container->push_back(TFilenameContainer{std::move(name), Input, {}});
  }
  if (!Search_SubDirs) return;
  for (const platform::DirEntry& entry : entries) {
    if (entry.IsDirectory && !entry.Hidden) {
      _ReadDir(Input + SEP + entry.Name, Container, Mask, Search_SubDirs);
    }
  }
}

// ---- directory creation ---------------------------------------------------------------

int32_t Last(std::string_view What, std::string_view Where) {
  if (What.empty() || Where.size() < What.size()) return 0;
  for (std::size_t pos = Where.size() - What.size() + 1; pos >= 1; --pos) {
    if (Where.substr(pos - 1, What.size()) == What) return static_cast<int32_t>(pos);
  }
  return 0;
}

void MakeDir(const std::string& Dir) {
  if (platform::DirectoryExists(Dir)) return;
  const int32_t ind = Last(std::string_view(&SEP, 1), Dir);
  const std::string prevDir = ind > 1 ? Dir.substr(0, static_cast<std::size_t>(ind) - 1) : "";
  // An empty PrevDir ends the recursion; Dir itself is still created, so a relative path
  // lands below the current directory.
  if (!prevDir.empty() && !platform::DirectoryExists(prevDir)) MakeDir(prevDir);
  platform::CreateDir(Dir);
}

// ---- date stamps ----------------------------------------------------------------------

std::string GetDateTimeString(const std::tm& D, bool Time) {
  char text[96];  // room for six fields of any int value
  int length = std::snprintf(text, sizeof text, "%4lld%02d%02d", D.tm_year + 1900LL, D.tm_mon + 1,
                             D.tm_mday);
  if (Time) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                            "%02d%02d%02d", D.tm_hour, D.tm_min, D.tm_sec);
  }
  return Replace(std::string_view(text, static_cast<std::size_t>(length)), " ", "0");
}

bool DirectoryExists(const std::string& Dir) {
  return platform::DirectoryExists(Dir);
}

}  // namespace tessaloom
