#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <string_view>
#include <utility>

#include "ascii.h"
#include "platform/fs.h"

namespace tessaloom::platform {

namespace {

// Sets the entry's kind from the directory's own type information, asking the file system
// only for links and for file systems that give no type. False for anything the search
// never lists.
bool Classify(int DirFd, const dirent& Found, DirListing::Entry& Entry) {
  struct stat st {};
  switch (Found.d_type) {
    case DT_REG:
      Entry.IsFile = true;
      return true;
    case DT_DIR:
      Entry.IsDirectory = true;
      return true;
    case DT_UNKNOWN:
      if (::fstatat(DirFd, Found.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
      Entry.IsFile = S_ISREG(st.st_mode);
      Entry.IsDirectory = S_ISDIR(st.st_mode);
      if (!S_ISLNK(st.st_mode)) return Entry.IsFile || Entry.IsDirectory;
      break;
    case DT_LNK:
      break;
    default:
      return false;
  }
  // A link counts as the file it leads to; a link to a directory is never followed, so a
  // link pointing back up the tree cannot make the search go round forever.
  Entry.IsFile = ::fstatat(DirFd, Found.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
  return Entry.IsFile;
}

// The first 16 bytes of Name with ASCII letters as capitals, big-endian, zero-padded: two
// keys whose prefixes differ order as NameLess orders their names (a name that ends first
// has 0 where the other has a byte, and sorts first).
struct NamePrefix {
  std::uint64_t High = 0, Low = 0;
  auto operator<=>(const NamePrefix&) const = default;
};

NamePrefix PrefixOf(std::string_view Name) {
  NamePrefix prefix;
  for (std::size_t i = 0; i < 16; ++i) {
    const auto c = static_cast<unsigned char>(i < Name.size() ? AsciiUpper(Name[i]) : 0);
    std::uint64_t& half = i < 8 ? prefix.High : prefix.Low;
    half = half << 8 | c;
  }
  return prefix;
}

// NameLess order. Comparing precomputed prefixes first keeps the sort of a large directory
// to integer comparisons; only names that share their first 16 bytes go to NameLess.
void SortByName(DirListing& Listing) {
  struct Key {
    NamePrefix Prefix;
    DirListing::Entry Entry;
  };
  TLargeVector<Key> keys;
  keys.reserve(Listing.Entries.size());
  for (const DirListing::Entry& entry : Listing.Entries)
    keys.push_back({PrefixOf(Listing.Name(entry)), entry});
  std::sort(keys.begin(), keys.end(), [&](const Key& A, const Key& B) {
    if (A.Prefix != B.Prefix) return A.Prefix < B.Prefix;
    return NameLess(Listing.Name(A.Entry), Listing.Name(B.Entry));
  });
  for (std::size_t i = 0; i < keys.size(); ++i) Listing.Entries[i] = keys[i].Entry;
}

}  // namespace

DirListing ReadDirectory(const std::string& Dir) {
  DirListing listing;
  // Searched as Dir + "/" + "*": an empty Dir is the root, "a/" reads as "a//".
  DIR* dir = ::opendir((Dir + '/').c_str());
  if (dir == nullptr) return listing;
  const int fd = ::dirfd(dir);
  while (const dirent* found = ::readdir(dir)) {
    const char* name = found->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    DirListing::Entry entry;
    entry.Hidden = name[0] == '.';
    listing.Keep(name, Classify(fd, *found, entry) ? &entry : nullptr);
  }
  ::closedir(dir);
  SortByName(listing);
  return listing;
}

}  // namespace tessaloom::platform
