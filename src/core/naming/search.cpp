#include "search.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "ascii.h"
#include "filefacts.h"
#include "filelist.h"
#include "paths.h"
#include "permute.h"
#include "platform/fs.h"
#include "platform/journalfs.h"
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
  if (const std::size_t semicolon = Mask.find(';'); semicolon != std::string_view::npos)
    return MatchesMask(Name, Mask.substr(0, semicolon)) ||
           MatchesMask(Name, Mask.substr(semicolon + 1));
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
  TFileList found;
  found.Search(Input, Mask, Search_SubDirs);
  Container->reserve(Container->size() + found.size());
  for (std::size_t i = 0; i < found.size(); ++i) Container->push_back(found.Container(i));
}

bool NaturalLess(std::string_view A, std::string_view B) {
  const auto digit = [](char C) { return C >= '0' && C <= '9'; };
  std::size_t a = 0, b = 0;
  while (a < A.size() && b < B.size()) {
    if (digit(A[a]) && digit(B[b])) {
      // Numbers compare by value: without leading zeros, the longer is the greater, and
      // of two as long the first differing digit decides.
      while (a < A.size() && A[a] == '0') ++a;
      while (b < B.size() && B[b] == '0') ++b;
      std::size_t aEnd = a, bEnd = b;
      while (aEnd < A.size() && digit(A[aEnd])) ++aEnd;
      while (bEnd < B.size() && digit(B[bEnd])) ++bEnd;
      if (aEnd - a != bEnd - b) return aEnd - a < bEnd - b;
      if (const int order = A.substr(a, aEnd - a).compare(B.substr(b, bEnd - b)); order != 0)
        return order < 0;
      a = aEnd;
      b = bEnd;
      continue;
    }
    const auto x = static_cast<unsigned char>(AsciiUpper(A[a]));
    const auto y = static_cast<unsigned char>(AsciiUpper(B[b]));
    if (x != y) return x < y;
    ++a;
    ++b;
  }
  return A.size() - a < B.size() - b;
}

namespace {

// The order of a list of Count entries, as positions in the list: NameOf(I) and PathOf(I)
// give entry I's name and path, Facts (when given) its facts.
template <class TNameOf, class TPathOf>
std::vector<std::size_t> ListOrder(std::size_t Count, TListOrder Order, TNameOf NameOf,
                                   TPathOf PathOf,
                                   const std::vector<std::shared_ptr<const TFileFacts>>* Facts) {
  std::vector<std::size_t> order(Count);
  for (std::size_t i = 0; i < Count; ++i) order[i] = i;
  // An index moves for less than an entry.
  const auto sortBy = [&](auto Less) { std::stable_sort(order.begin(), order.end(), Less); };
  switch (Order) {
    case TListOrder::Search:
      break;
    case TListOrder::Natural:
      sortBy([&](std::size_t X, std::size_t Y) { return NaturalLess(NameOf(X), NameOf(Y)); });
      break;
    case TListOrder::Modified:
    case TListOrder::Size: {
      // One look at each file; a file that went missing sorts first.
      std::vector<long long> keys(Count);
      for (std::size_t i = 0; i < Count; ++i) {
        platform::FileState state;
        platform::GetFileState(PathOf(i), state);
        keys[i] = Order == TListOrder::Size ? static_cast<long long>(state.Size) : state.ModifiedNs;
      }
      sortBy([&](std::size_t X, std::size_t Y) { return keys[X] < keys[Y]; });
      break;
    }
    case TListOrder::Taken: {
      std::vector<std::shared_ptr<const TFileFacts>> read;
      if (!Facts) read = TFactsCache().Read(Count, PathOf, {false, true});
      const auto& facts = Facts ? *Facts : read;
      std::vector<TStamp> keys(Count);
      for (std::size_t i = 0; i < Count; ++i)
        if (facts[i]) keys[i] = TakenOrModified(*facts[i]);
      sortBy([&](std::size_t X, std::size_t Y) { return keys[X] < keys[Y]; });
      break;
    }
  }
  return order;
}

}  // namespace

void SortEntries(AFilenamesConstainer& Files, TListOrder Order,
                 std::vector<std::shared_ptr<const TFileFacts>>* Facts) {
  if (Order == TListOrder::Search) return;
  std::vector<std::size_t> order = ListOrder(
      Files.size(), Order,
      [&](std::size_t I) -> const std::string& { return Files[I].InputFileName; },
      [&](std::size_t I) { return Files[I].InputFileDir + SEP + Files[I].InputFileName; }, Facts);
  if (Facts) Permute(*Facts, order);
  Permute(Files, std::move(order));
}

void SortEntries(TFileList& Files, TListOrder Order,
                 std::vector<std::shared_ptr<const TFileFacts>>* Facts) {
  if (Order == TListOrder::Search) return;
  std::vector<std::size_t> order = ListOrder(
      Files.size(), Order, [&](std::size_t I) { return Files.Name(I); },
      [&](std::size_t I) { return Files.SourcePath(I); }, Facts);
  if (Facts) Permute(*Facts, order);
  Files.Reorder(std::move(order));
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

std::string FolderToOpen(const std::string& Path) {
  if (platform::DirectoryExists(Path)) return platform::ResolvedDirectory(Path);
  const std::string parent = DirectoryOf(Path);
  return platform::ResolvedDirectory(parent.empty() ? "." : parent);
}

}  // namespace tessaloom
