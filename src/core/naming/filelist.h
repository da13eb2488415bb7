#pragma once

// The file list as the preview keeps it, compact for a million entries: 24 bytes each
// beside the names. Each directory's path is kept once, with every name its read gave in
// one block; the new names lie in blocks of their own. TFilenameContainer, the declared
// form of an entry, is made from it where a caller wants one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "largeblocks.h"
#include "search.h"
#include "text.h"

namespace tessaloom {

// New names for the entries of a list, in its order, made apart from it.
struct TNewNames {
  TLargeVector<std::string_view> Names;  // texts of Stores
  std::vector<TTextStore> Stores;
};

class TFileList {
 public:
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }

  std::string_view Name(std::size_t I) const {
    const TEntry& entry = entries[I];
    return {dirs[entry.Dir].Names.data() + entry.NameStart, entry.NameSize};
  }
  // The directory of entry I, whole; entries share one index exactly when they share it.
  const std::string& Dir(std::size_t I) const { return dirs[entries[I].Dir].Path; }
  std::uint32_t DirIndex(std::size_t I) const { return entries[I].Dir; }
  // The new name, empty until one is given.
  std::string_view Output(std::size_t I) const {
    return {entries[I].Output, entries[I].OutputSize};
  }
  std::string SourcePath(std::size_t I) const;
  TFilenameContainer Container(std::size_t I) const;
  AFilenamesConstainer Containers() const;

  // Every name the directory of entry I held when the search read it, files or not,
  // listed or not, to each name's call of Found.
  void ForEachNameRead(std::size_t I, const std::function<void(std::string_view)>& Found) const;

  // Appends what _ReadDir appends, in the same order.
  void Search(const std::string& Input, std::string_view Mask, bool SubDirs);

  // Puts entry Order[I] at position I, for every I.
  void Reorder(std::vector<std::size_t> Order);

  // Gives every entry its new name, made for this list as it stands, in its order.
  void TakeNames(TNewNames Names);

 private:
  struct TDir {
    std::string Path;
    TLargeText Names;          // what platform::DirListing read, then any names cut short
    std::size_t ReadSize = 0;  // the bytes of Names the read gave
  };
  struct TEntry {
    const char* Output = nullptr;
    std::uint32_t OutputSize = 0, Dir = 0, NameStart = 0;
    std::uint16_t NameSize = 0;
  };

  std::vector<TDir> dirs;
  TLargeVector<TEntry> entries;
  std::vector<TTextStore> outputs;
};

}  // namespace tessaloom
