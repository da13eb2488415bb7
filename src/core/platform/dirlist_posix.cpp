#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/fs.h"

namespace tessaloom::platform {

namespace {

// Sets the entry's kind from the directory's own type information, asking the file system
// only for links and for file systems that give no type. False for anything the search
// never lists.
bool Classify(int DirFd, const dirent& Found, DirEntry& Entry) {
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

}  // namespace

std::vector<DirEntry> ReadDirectory(const std::string& Dir) {
  std::vector<DirEntry> entries;
  // Searched as Dir + "/" + "*": an empty Dir is the root, "a/" reads as "a//".
  DIR* dir = ::opendir((Dir + '/').c_str());
  if (dir == nullptr) return entries;
  const int fd = ::dirfd(dir);
  while (const dirent* found = ::readdir(dir)) {
    const char* name = found->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    DirEntry entry;
    if (!Classify(fd, *found, entry)) continue;
    entry.Name = name;
    entry.Hidden = name[0] == '.';
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return NameLess(a.Name, b.Name); });
  return entries;
}

}  // namespace tessaloom::platform
