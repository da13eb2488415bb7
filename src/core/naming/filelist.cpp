#include "filelist.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "paths.h"
#include "permute.h"
#include "platform/fs.h"
#include "text.h"

namespace tessaloom {

std::string TFileList::SourcePath(std::size_t I) const {
  std::string path = Dir(I);
  path += SEP;
  path += Name(I);
  return path;
}

TFilenameContainer TFileList::Container(std::size_t I) const {
  return {std::string(Name(I)), Dir(I), std::string(Output(I))};
}

AFilenamesConstainer TFileList::Containers() const {
  AFilenamesConstainer files;
  files.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) files.push_back(Container(i));
  return files;
}

void TFileList::ForEachNameRead(std::size_t I,
                                const std::function<void(std::string_view)>& Found) const {
  const TDir& dir = dirs[entries[I].Dir];
  platform::ForEachListedName(std::string_view(dir.Names).substr(0, dir.ReadSize), Found);
}

void TFileList::Search(const std::string& Input, std::string_view Mask, bool SubDirs) {
  // Input is searched as Input + SEP + Mask would be: an empty Input is the root
  // directory, and SEP is added even when Input ends with one.
  platform::DirListing listing = platform::ReadDirectory(Input);
  const auto dir = static_cast<std::uint32_t>(dirs.size());
  {
    TDir& read = dirs.emplace_back();
    read.Path = Input;
    read.Names = std::move(listing.Names);
    read.ReadSize = read.Names.size();
  }
  // Room for every entry, so a large directory does not move the list again and again;
  // growing at least twofold keeps a tree of many small directories linear.
  if (const std::size_t needed = entries.size() + listing.Entries.size();
      needed > entries.capacity())
    entries.reserve(std::max(needed, 2 * entries.capacity()));
  for (const platform::DirListing::Entry& found : listing.Entries) {
    TLargeText& names = dirs[dir].Names;
    const std::string_view name(names.data() + found.Start, found.Size);
    if (!found.IsFile || found.Hidden || !MatchesMask(name, Mask)) continue;
    TEntry entry{nullptr, 0, dir, found.Start, found.Size};
    if (name.size() > ShortStrMax) {
      // A name only Windows can hold; the list keeps it cut, behind the names read.
      const std::string cut = ShortStr(name);
      entry.NameStart = static_cast<std::uint32_t>(names.size());
      entry.NameSize = static_cast<std::uint16_t>(cut.size());
      names += cut;
      names += '\0';
    }
    entries.push_back(entry);
  }
  dirs[dir].Names.shrink_to_fit();
  if (!SubDirs) return;
  for (const platform::DirListing::Entry& found : listing.Entries) {
    if (!found.IsDirectory || found.Hidden) continue;
    // A copy: the search below adds directories, which may move this one's names.
    std::string sub = Input;
    sub += SEP;
    sub.append(dirs[dir].Names, found.Start, found.Size);
    Search(sub, Mask, SubDirs);
  }
}

void TFileList::Reorder(std::vector<std::size_t> Order) {
  Permute(entries, std::move(Order));
}

void TFileList::TakeNames(TNewNames Names) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name = i < Names.Names.size() ? Names.Names[i] : std::string_view();
    entries[i].Output = name.data();
    entries[i].OutputSize = static_cast<std::uint32_t>(name.size());
  }
  outputs = std::move(Names.Stores);
}

}  // namespace tessaloom
