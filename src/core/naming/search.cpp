#include "search.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "ascii.h"
#include "paths.h"
#include "platform/fs.h"
#include "text.h"

namespace tessaloom {

namespace {

// True when the rest of a mask matches the end of a name: nothing but "*", or a final ".*",
// which also stands for "no extension" ("*.*" and "readme.*" list "readme").
bool MaskMatchesEnd(std::string_view Rest) {
  const std::size_t stars = Rest.find_first_not_of('*');
  if (stars == std::string_view::npos) return true;
  Rest.remove_prefix(stars);
  return Rest.size() >= 2 && Rest[0] == '.' && Rest.find_first_not_of('*', 1) == Rest.npos;
}

}  // namespace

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

void MakeDir(const std::string& Dir) {
  if (platform::DirectoryExists(Dir)) return;
  const int32_t ind = Last(std::string_view(&SEP, 1), Dir);
  const std::string prevDir = ind > 1 ? Dir.substr(0, static_cast<std::size_t>(ind) - 1) : "";
  // An empty PrevDir ends the recursion; Dir itself is still created, so a relative path
  // lands below the current directory.
  if (!prevDir.empty() && !platform::DirectoryExists(prevDir)) MakeDir(prevDir);
  platform::CreateDir(Dir);
}

bool DirectoryExists(const std::string& Dir) {
  return platform::DirectoryExists(Dir);
}

}  // namespace tessaloom
