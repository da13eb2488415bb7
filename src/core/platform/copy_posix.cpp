#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/fs.h"
#include "platform/posix_io.h"

namespace tessaloom::platform {

namespace {

// Read/write copy when the kernel cannot copy between the two files itself.
constexpr std::size_t FallbackBufferSize = std::size_t{1} << 20;

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

long long ModifiedNs(const struct stat& St) {
  return static_cast<long long>(St.st_mtim.tv_sec) * 1'000'000'000 + St.st_mtim.tv_nsec;
}

// The directory part of Path with its separator ("" for a bare name).
std::string DirectoryPart(const std::string& Path) {
  const auto slash = Path.rfind('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

enum class Target { Missing, Replaceable, Refused };

// Whether To may receive a copy of Source: a missing file, or a regular file other than
// Source that has a write bit (none at all means read-only for everyone, root included).
// Existing receives the existing file's state.
Target CheckTarget(const std::string& To, const struct stat& Source, struct stat& Existing) {
  if (::stat(To.c_str(), &Existing) != 0)
    return errno == ENOENT ? Target::Missing : Target::Refused;
  if (!S_ISREG(Existing.st_mode) || SameFile(Existing, Source) || (Existing.st_mode & 0222) == 0)
    return Target::Refused;
  return Target::Replaceable;
}

// Creates a new, hidden file in Dir; its name goes to TempPath. -1 on failure.
int CreateTempFile(const std::string& Dir, mode_t Mode, std::string& TempPath) {
  static unsigned long long sequence =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<unsigned long long>(::getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // splitmix64: names that differ even when several processes start together.
    unsigned long long z = (sequence += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    char name[40];
    std::snprintf(name, sizeof name, ".tessaloom-%016llx.tmp", z);
    TempPath = Dir + name;
    const int fd = ::open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Whether Copied bytes complete a file of Size bytes (as it was when opened). A size of 0
// may also be a file whose size the kernel does not know: that one is copied to its end.
bool Complete(off_t Copied, off_t Size) {
  return Size > 0 && Copied >= Size;
}

bool ReadWriteCopy(int In, int Out, off_t Size) {
  ::posix_fadvise(In, 0, 0, POSIX_FADV_SEQUENTIAL);
  thread_local const std::unique_ptr<char[]> buffer(new char[FallbackBufferSize]);
  for (off_t copied = 0; !Complete(copied, Size);) {
    const ssize_t n = ::read(In, buffer.get(), FallbackBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(Out, {buffer.get(), static_cast<std::size_t>(n)})) return false;
    copied += n;
  }
  return true;
}

// Copies In's content, Size bytes when opened, to the empty file Out: a reflink where the
// file system shares blocks, else the kernel's copy, else read and write.
bool CopyContent(int In, int Out, off_t Size) {
  if (::ioctl(Out, FICLONE, In) == 0) return true;
  off_t copied = 0;
  while (!Complete(copied, Size)) {
    const ssize_t n = ::copy_file_range(In, nullptr, Out, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) {
      copied += n;
      continue;
    }
    if (n == 0) return copied > 0 || ReadWriteCopy(In, Out, Size);
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                             errno == EOPNOTSUPP || errno == EPERM;
    return copied == 0 && unsupported && ReadWriteCopy(In, Out, Size);
  }
  return true;
}

// Opens From for reading only when it is a regular file; never blocks on a FIFO.
int OpenSource(const std::string& From, struct stat& St) {
  if (::stat(From.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return -1;
  const int fd = ::open(From.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(opened, St)) {
    ::close(fd);
    return -1;
  }
  St = opened;
  return fd;
}

// Copies In to a hidden temporary file beside To and renames it over To once complete.
// ExactMode: Mode is set as it stands, not lessened by the umask.
bool CopyThroughTempFile(int In, off_t Size, const std::string& To, mode_t Mode, bool ExactMode) {
  std::string tempPath;
  const int out = CreateTempFile(DirectoryPart(To), Mode, tempPath);
  if (out < 0) return false;
  bool copied = (!ExactMode || ::fchmod(out, Mode) == 0) && CopyContent(In, out, Size);
  copied = ::close(out) == 0 && copied;
  if (copied && ::rename(tempPath.c_str(), To.c_str()) == 0) return true;
  ::unlink(tempPath.c_str());
  return false;
}

// Copies In to a file that To does not name yet: an unnamed file in To's directory that gets
// its name only once complete (so a failure or a crash leaves nothing), or else a temporary
// file. Fails when To has come into being meanwhile.
bool CopyToNewFile(int In, off_t Size, const std::string& To, mode_t Mode) {
  // The unnamed file is linked through /proc, which a container may lack.
  static const bool procFdLinks = ::access("/proc/self/fd", X_OK) == 0;
  if (procFdLinks) {
    const std::string dir = DirectoryPart(To);
    const int out = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, Mode);
    if (out >= 0) {
      char fdPath[32];
      std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", out);
      const bool copied = CopyContent(In, out, Size) &&
                          ::linkat(AT_FDCWD, fdPath, AT_FDCWD, To.c_str(), AT_SYMLINK_FOLLOW) == 0;
      return ::close(out) == 0 && copied;
    }
    // Only a file system or kernel without unnamed files takes the other way.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  return CopyThroughTempFile(In, Size, To, Mode, false);
}

}  // namespace

CopyFaults& InjectedCopyFaults() {
  static CopyFaults faults;
  return faults;
}

bool CopyFileTo(const std::string& From, const std::string& To, CopiedSource* Source) {
  struct stat source {};
  const int in = OpenSource(From, source);
  if (in < 0) return false;

  struct stat existing {};
  const Target target = CheckTarget(To, source, existing);
  // A new file gets the source's permissions, less the umask; a replaced one keeps its own.
  const bool copied =
      target == Target::Missing
          ? CopyToNewFile(in, source.st_size, To, source.st_mode & 0777)
          : target == Target::Replaceable &&
                CopyThroughTempFile(in, source.st_size, To, existing.st_mode & 0777, true);
  ::close(in);
  if (!copied) return false;
  if (Source) {
    *Source = {static_cast<unsigned long long>(source.st_dev),
               static_cast<unsigned long long>(source.st_ino),
               static_cast<unsigned long long>(source.st_size), ModifiedNs(source)};
  }
  return true;
}

bool RemoveCopiedSource(const std::string& Path, const CopiedSource& Source) {
  struct stat now {};
  if (::stat(Path.c_str(), &now) != 0) return false;
  if (static_cast<unsigned long long>(now.st_dev) != Source.Device ||
      static_cast<unsigned long long>(now.st_ino) != Source.Inode ||
      static_cast<unsigned long long>(now.st_size) != Source.Size ||
      ModifiedNs(now) != Source.ModifiedNs)
    return false;
  return ::unlink(Path.c_str()) == 0;
}

MoveResult MoveFileTo(const std::string& From, const std::string& To) {
  struct stat source {};
  if (::lstat(From.c_str(), &source) != 0) return MoveResult::Failed;
  // Renaming a link would move the link, which may then point nowhere; copy its file.
  if (S_ISLNK(source.st_mode)) return MoveResult::CopyInstead;
  if (!S_ISREG(source.st_mode)) return MoveResult::Failed;

  // A new target needs no look at a file it would replace: this rename replaces nothing.
  // Any failure (an existing target, another file system) takes the way below.
  if (!InjectedCopyFaults().RenameRefused &&
      ::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
    return MoveResult::Moved;

  struct stat existing {};
  if (CheckTarget(To, source, existing) == Target::Refused) return MoveResult::Failed;
  if (InjectedCopyFaults().RenameRefused) return MoveResult::CopyInstead;
  // Another file system (EXDEV) or a refusal the copy may not meet (a source directory
  // without write access): the copy decides, and a source it cannot delete stays.
  return ::rename(From.c_str(), To.c_str()) == 0 ? MoveResult::Moved : MoveResult::CopyInstead;
}

bool FlushFileSystems(const std::vector<std::string>& Dirs) {
  if (InjectedCopyFaults().FlushFails) return false;
  std::unordered_set<dev_t> flushed;
  for (const std::string& dir : Dirs) {
    struct stat st {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return false;
    if (!flushed.insert(st.st_dev).second) continue;
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    if (!synced) return false;
  }
  return true;
}

}  // namespace tessaloom::platform
