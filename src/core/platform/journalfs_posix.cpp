/*
 * Moves replaced files into a freedesktop.org trash by rename, finds and restores them, and
 * appends to the journal through a plain descriptor. A move picks a trash on the file's own
 * device, reserves a name there by creating its info record, and then renames the file in. The
 * lookup picks the trash by the same function, from the device recorded earlier, so it searches
 * where the move would have put the file. Failures travel as errno turned into an Outcome, which
 * must be read before another system call overwrites it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "paths.h"
#include "platform/journalfs.h"
#include "platform/posix_io.h"
#include "platform/shared.h"

namespace tessaloom::platform {

namespace {

Outcome LastError() {
  return SystemFailure(errno);
}

// Drops the trailing slash except for the root: "/a/b" gives "/a", "/b" gives "/", and a bare "b"
// gives ".".
std::string ParentOf(const std::string& Path) {
  const std::string dir = DirectoryOf(Path);
  if (dir.empty()) return ".";
  return dir.size() == 1 ? dir : dir.substr(0, dir.size() - 1);
}

std::string NameOf(const std::string& Path) {
  return std::string(FileNameOf(Path));
}

// Creates missing parents first, each for the owner only. An existing link to a directory is
// accepted, since stat follows it.
bool MakePrivateDirs(const std::string& Path) {
  if (Path.empty() || Path == "/") return true;
  struct stat st {};
  if (::stat(Path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakePrivateDirs(ParentOf(Path))) return false;
  // EEXIST counts as success because another worker may make the directory after the stat above.
  return ::mkdir(Path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool DeviceOf(const std::string& Path, dev_t& Device) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return false;
  Device = st.st_dev;
  return true;
}

// The top directory of the file system that holds Dir (an absolute directory).
std::string TopDirectory(std::string Dir, dev_t Device) {
  // Climbs while the parent is on the same device: with a volume mounted at /mnt/usb,
  // "/mnt/usb/docs" stops at "/mnt/usb" because /mnt is on another device.
  while (Dir != "/") {
    const std::string parent = ParentOf(Dir);
    dev_t parentDevice{};
    if (!DeviceOf(parent, parentDevice) || parentDevice != Device) break;
    Dir = parent;
  }
  return Dir;
}

// The trash directory (holding files/ and info/) for a file on Device, or "" when there
// is none; TopDir receives the top directory for a trash that is not the home one.
std::string TrashFor(dev_t Device, const std::string& FileDir, std::string& TopDir) {
  std::string dataHome;
  // A relative XDG_DATA_HOME is ignored in favour of HOME; with neither usable, the home trash is
  // skipped.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    dataHome = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    dataHome = std::string(home) + "/.local/share";
  if (!dataHome.empty()) {
    const std::string trash = dataHome + "/Trash";
    dev_t homeDevice{};
    // The home trash serves files of its own file system only.
    if (MakePrivateDirs(dataHome) && DeviceOf(dataHome, homeDevice) && homeDevice == Device &&
        MakePrivateDirs(trash + "/files") && MakePrivateDirs(trash + "/info"))
      return trash;
  }
  // Set only once the home trash is ruled out: an empty TopDir later tells MoveIntoTrash to record
  // an absolute path.
  TopDir = TopDirectory(FileDir, Device);
  const std::string uid = std::to_string(::getuid());
  const std::string shared = (TopDir == "/" ? "" : TopDir) + "/.Trash";
  struct stat st {};
  // A shared trash counts only as a real directory with the sticky bit.
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string mine = shared + "/" + uid;
    dev_t device{};
    // The device is compared again because the directory may itself be a mount or lead elsewhere,
    // and rename cannot cross file systems.
    if (MakePrivateDirs(mine + "/files") && MakePrivateDirs(mine + "/info") &&
        DeviceOf(mine, device) && device == Device)
      return mine;
  }
  const std::string own = (TopDir == "/" ? "" : TopDir) + "/.Trash-" + uid;
  // lstat does not follow links, so a link under this name is refused even when it points to a
  // directory.
  if (::lstat(own.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return "";
  dev_t device{};
  if (MakePrivateDirs(own + "/files") && MakePrivateDirs(own + "/info") && DeviceOf(own, device) &&
      device == Device)
    return own;
  return "";
}

std::string PercentEncoded(const std::string& Path) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up index Digits correctly: a space becomes "%20", and the
  // UTF-8 bytes C3 A9 become "%C3%A9".
  for (unsigned char c : Path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += Digits[c >> 4];
      out += Digits[c & 15];
    }
  }
  return out;
}

// Local time without a zone, as the trash record expects.
std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Moves Path into Trash under a free name with its .trashinfo record.
Outcome MoveIntoTrash(const std::string& Path, const std::string& Trash, const std::string& TopDir,
                      Trashed& Where) {
  const std::string name = NameOf(Path);
  // The info file, created exclusively, reserves the name in files/.
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string unique = KeptName(name, attempt);
    const std::string info = Trash + "/info/" + unique + ".trashinfo";
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // The name is taken, perhaps by another worker a moment ago; the next attempt tries another.
      if (errno == EEXIST) continue;
      return LastError();
    }
    // Outside the home trash the path is relative to the top directory: with TopDir "/mnt/usb" (8
    // characters), "/mnt/usb/docs/a" is cut at 9 to "docs/a". For "/" only the leading slash goes.
    const std::string relative =
        TopDir.empty() ? Path : Path.substr(TopDir == "/" ? 1 : TopDir.size() + 1);
    const bool written = WriteAll(fd, "[Trash Info]\nPath=" + PercentEncoded(relative) +
                                          "\nDeletionDate=" + DeletionDate() + "\n");
    // Taken before close, which could change errno.
    const Outcome writeFailure = written ? Outcome{} : LastError();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      const Outcome failed = written ? LastError() : writeFailure;
      ::unlink(info.c_str());
      return failed;
    }
    const std::string file = Trash + "/files/" + unique;
    struct stat st {};
    // A file can sit here without a record. Rename would overwrite it, so the reservation is given
    // up and the next name tried.
    if (::lstat(file.c_str(), &st) == 0) {
      ::unlink(info.c_str());
      continue;
    }
    // The record exists before the file arrives; if the move fails it is removed again, and the
    // file stays at Path.
    if (::rename(Path.c_str(), file.c_str()) != 0) {
      const Outcome failed = LastError();
      ::unlink(info.c_str());
      return failed;
    }
    Where = {file, info};
    return {};
  }
  return {"No free name in the trash"};
}

}  // namespace

bool GetFileState(const std::string& Path, FileState& State) {
  struct stat st {};
  // Only directories are turned away; a link yields its own state, not its target's.
  if (::lstat(Path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  State = StateOf(st);
  return true;
}

AppendFile::~AppendFile() {
  Close();
}

Outcome AppendFile::Create(const std::string& Path) {
  Close();
  // O_EXCL refuses any existing name, even a dangling link. On failure fd is -1, so IsOpen stays
  // false.
  fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  return fd < 0 ? LastError() : Outcome{};
}

Outcome AppendFile::Open(const std::string& Path) {
  Close();
  fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  return fd < 0 ? LastError() : Outcome{};
}

Outcome AppendFile::Append(std::string_view Data) {
  return WriteAll(fd, Data) ? Outcome{} : LastError();
}

Outcome AppendFile::Sync() {
  // Flushes the data and the file size needed to read it back, but not times.
  return ::fdatasync(fd) == 0 ? Outcome{} : LastError();
}

void AppendFile::Close() {
  if (fd >= 0) ::close(fd);
  // Makes a second Close, such as the destructor's, do nothing.
  fd = -1;
}

bool AppendFile::IsOpen() const {
  return fd >= 0;
}

Outcome MoveToTrash(const std::string& Path, const std::string& /*KeepDir*/, Trashed& Where) {
  struct stat st {};
  if (::lstat(Path.c_str(), &st) != 0) return LastError();
  // Only the parent is resolved, not the last name, so a link is trashed itself rather than the
  // file it points to.
  std::string dir = ResolvedDirectory(ParentOf(Path));
  const std::string absolute = (dir == "/" ? "" : dir) + "/" + NameOf(Path);
  std::string topDir;
  const std::string trash = TrashFor(st.st_dev, dir, topDir);
  if (trash.empty() || InjectedCopyFaults().TrashRefused)
    return {"There is no usable trash on this file system"};
  return MoveIntoTrash(absolute, trash, topDir, Where);
}

bool FindInTrash(const std::string& Path, const FileState& Was, const std::string& KeepDir,
                 Trashed& Where) {
  const std::string dir = ResolvedDirectory(ParentOf(Path));
  const std::string name = NameOf(Path);
  std::string topDir;
  // The file is gone from Path, so its device comes from the recorded state.
  if (const std::string trash = TrashFor(static_cast<dev_t>(Was.Device), dir, topDir);
      !trash.empty()) {
    if (std::string file = FindKept(trash + "/files", name, Was); !file.empty()) {
      const std::string info = trash + "/info/" + NameOf(file) + ".trashinfo";
      // Without a record InfoPath stays empty, and restoring then has nothing to delete.
      Where = {std::move(file), ::access(info.c_str(), F_OK) == 0 ? info : ""};
      return true;
    }
  }
  if (KeepDir.empty()) return false;
  std::string kept = FindKept(KeepDir, name, Was);
  if (kept.empty()) return false;
  Where = {std::move(kept), ""};
  return true;
}

bool RemoveEmptyDirectory(const std::string& Dir) {
  return ::rmdir(Dir.c_str()) == 0;
}

Outcome RestoreFromTrash(const Trashed& Where, const std::string& Path) {
  struct stat st {};
  // Rename would silently replace an existing file, so any entry at Path, even a dangling link, is
  // refused first.
  if (::lstat(Path.c_str(), &st) == 0) return SystemFailure(EEXIST);
  if (::rename(Where.TrashedPath.c_str(), Path.c_str()) != 0) return LastError();
  // Removed only once the file is back, so a failed move leaves the trash entry whole.
  if (!Where.InfoPath.empty()) ::unlink(Where.InfoPath.c_str());
  return {};
}

}  // namespace tessaloom::platform
