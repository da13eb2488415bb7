#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>

#include "paths.h"
#include "platform/fs.h"
#include "platform/posix_io.h"
#include "platform/shared.h"

namespace tessaloom::platform {

namespace {

// Read/write copy when the kernel cannot copy between the two files itself.
constexpr std::size_t FallbackBufferSize = std::size_t{1} << 20;
// A file up to this size is copied before its target is examined (see CopyFileTo).
constexpr off_t SmallFileBytes = off_t{1} << 20;
// The kernel copies in pieces of this size, so a large copy can report and be stopped.
constexpr std::size_t KernelCopyChunk = std::size_t{8} << 20;

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

Outcome Why(const char* Text) {
  return {Text};
}

enum class Target { Missing, Replaceable, Refused };

// Whether To may receive a copy of Source: a missing file, or a regular file other than
// Source that has a write bit (none at all means read-only for everyone, root included).
// Existing receives the existing file's state; Refusal, why it is refused.
Target CheckTarget(const std::string& To, const struct stat& Source, struct stat& Existing,
                   Outcome& Refusal) {
  if (::stat(To.c_str(), &Existing) != 0) {
    if (errno == ENOENT) return Target::Missing;
    Refusal = SystemFailure(errno);
  } else if (S_ISDIR(Existing.st_mode)) {
    Refusal = SystemFailure(EISDIR);
  } else if (!S_ISREG(Existing.st_mode)) {
    Refusal = Why("The target exists and is not a regular file");
  } else if (SameFile(Existing, Source)) {
    Refusal = Why("The target is the source itself");
  } else if ((Existing.st_mode & 0222) == 0) {
    Refusal = Why("The target exists and is read-only");
  } else {
    return Target::Replaceable;
  }
  return Target::Refused;
}

// Creates a new, hidden file in Dir; its name goes to TempPath. -1 on failure, errno set.
int CreateTempFile(const std::string& Dir, mode_t Mode, std::string& TempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    TempPath = Dir + NewTemporaryName();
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

// Tells Progress how far the copy is; ECANCELED when it answers stop, else 0.
int Report(const CopyProgress& Progress, off_t Copied) {
  return ChunkWritten(Progress, static_cast<unsigned long long>(Copied)) ? 0 : ECANCELED;
}

// The copies below answer 0, or the errno of their failure.
int ReadWriteCopy(int In, int Out, off_t Size, const CopyProgress& Progress) {
  ::posix_fadvise(In, 0, 0, POSIX_FADV_SEQUENTIAL);
  thread_local const std::unique_ptr<char[]> buffer(new char[FallbackBufferSize]);
  for (off_t copied = 0; !Complete(copied, Size);) {
    const ssize_t n = ::read(In, buffer.get(), FallbackBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (!WriteAll(Out, {buffer.get(), static_cast<std::size_t>(n)})) return errno ? errno : EIO;
    copied += n;
    if (const int stopped = Report(Progress, copied)) return stopped;
  }
  return 0;
}

// Whether a reflink may work from files of Device: one file system that refused it refuses
// it for every file, and asking again costs a system call per file.
std::atomic<dev_t> noReflinkDevice{static_cast<dev_t>(-1)};

// Copies In's content, Size bytes when opened, to the empty file Out: a reflink where the
// file system shares blocks, else the kernel's copy, else read and write. In is on Device.
int CopyContentOnly(int In, dev_t Device, int Out, off_t Size, const CopyProgress& Progress) {
  if (Device != noReflinkDevice) {
    if (::ioctl(Out, FICLONE, In) == 0) return Report(Progress, Size);
    // Another file system (EXDEV) says nothing about this one's own files.
    if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL) noReflinkDevice = Device;
  }
  off_t copied = 0;
  while (!Complete(copied, Size)) {
    const ssize_t n = ::copy_file_range(In, nullptr, Out, nullptr, KernelCopyChunk, 0);
    if (n > 0) {
      copied += n;
      if (const int stopped = Report(Progress, copied)) return stopped;
      continue;
    }
    if (n == 0) return copied > 0 ? 0 : ReadWriteCopy(In, Out, Size, Progress);
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                             errno == EOPNOTSUPP || errno == EPERM;
    if (copied > 0 || !unsupported) return errno;
    return ReadWriteCopy(In, Out, Size, Progress);
  }
  return 0;
}

// CopyContentOnly, then the source's access and modified times on Out (as a copy on
// Windows keeps them: photo tools sort by them), and then Out's state into Written (when
// given): nothing writes Out after this, and a rename or a link keeps it.
int CopyContent(int In, const struct stat& Source, int Out, struct stat* Written,
                const CopyProgress& Progress) {
  int error = CopyContentOnly(In, Source.st_dev, Out, Source.st_size, Progress);
  const struct timespec times[2] = {Source.st_atim, Source.st_mtim};
  if (error == 0 && ::futimens(Out, times) != 0) error = errno;
  if (error != 0 || Written == nullptr) return error;
  return ::fstat(Out, Written) == 0 ? 0 : errno;
}

// Opens From for reading only when it is a regular file; never blocks on a FIFO. -1 on
// failure, with Failure saying why.
int OpenSource(const std::string& From, struct stat& St, Outcome& Failure) {
  if (::stat(From.c_str(), &St) != 0) {
    Failure = SystemFailure(errno);
    return -1;
  }
  if (!S_ISREG(St.st_mode)) {
    Failure = S_ISDIR(St.st_mode) ? SystemFailure(EISDIR) : Why("The source is not a regular file");
    return -1;
  }
  const int fd = ::open(From.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    Failure = SystemFailure(errno);
    return -1;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(opened, St)) {
    ::close(fd);
    Failure = Why("The source changed while it was opened");
    return -1;
  }
  St = opened;
  return fd;
}

// What a copy answers when its MakeRoom failed: not an errno.
constexpr int RoomRefused = -2;

// Copies In to a hidden temporary file beside To and renames it over To once complete,
// after Room (when given) has made room there. ExactMode: Mode is set as it stands, not
// lessened by the umask. 0, an errno, or RoomRefused with Refusal saying why.
int CopyThroughTempFile(int In, const struct stat& Source, const std::string& To, mode_t Mode,
                        bool ExactMode, struct stat* Written, const CopyProgress& Progress,
                        const MakeRoom& Room, Outcome& Refusal) {
  std::string tempPath;
  const int out = CreateTempFile(DirectoryOf(To), Mode, tempPath);
  if (out < 0) return errno;
  int error = ExactMode && ::fchmod(out, Mode) != 0
                  ? errno
                  : CopyContent(In, Source, out, Written, Progress);
  if (::close(out) != 0 && error == 0) error = errno;
  if (error == 0 && Room) {
    Refusal = Room();
    if (!Refusal) error = RoomRefused;
  }
  if (error == 0 && ::rename(tempPath.c_str(), To.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(tempPath.c_str());
  return error;
}

// Gives the unnamed file Fd the name To: straight from the descriptor where the process
// may (root), else through /proc. 0 or an errno.
int LinkUnnamedFile(int Fd, const std::string& To) {
  static std::atomic<bool> fromDescriptor{true};
  if (fromDescriptor && ::linkat(Fd, "", AT_FDCWD, To.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (fromDescriptor && errno != EPERM && errno != ENOENT) return errno;
  fromDescriptor = false;
  char fdPath[32];
  std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", Fd);
  return ::linkat(AT_FDCWD, fdPath, AT_FDCWD, To.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Where the file system or the kernel has no unnamed files.
constexpr int NoUnnamedFiles = -1;

// Copies In to an unnamed file in To's directory that gets the name To only once complete,
// so a failure or a crash leaves nothing; fails with EEXIST when To exists. 0, an errno, or
// NoUnnamedFiles.
int CopyToUnnamedFile(int In, const struct stat& Source, const std::string& To, mode_t Mode,
                      struct stat* Written, const CopyProgress& Progress) {
  // The unnamed file is linked through /proc, which a container may lack.
  static const bool procFdLinks = ::access("/proc/self/fd", X_OK) == 0;
  if (!procFdLinks) return NoUnnamedFiles;
  const std::string dir = DirectoryOf(To);
  const int out = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, Mode);
  if (out < 0)
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? NoUnnamedFiles : errno;
  int error = CopyContent(In, Source, out, Written, Progress);
  if (error == 0) error = LinkUnnamedFile(out, To);
  if (::close(out) != 0 && error == 0) error = errno;
  return error;
}

// Copies In to a file that To does not name yet: an unnamed file, else a temporary file.
// Fails when To has come into being meanwhile. 0 or an errno.
int CopyToNewFile(int In, const struct stat& Source, const std::string& To, mode_t Mode,
                  struct stat* Written, const CopyProgress& Progress) {
  const int error = CopyToUnnamedFile(In, Source, To, Mode, Written, Progress);
  Outcome unused;
  return error != NoUnnamedFiles
             ? error
             : CopyThroughTempFile(In, Source, To, Mode, false, Written, Progress, {}, unused);
}

}  // namespace

Outcome CopyFileTo(const std::string& From, const std::string& To, FileState* Source,
                   const CopyProgress& Progress, FileState* Copy, const MakeRoom& Room) {
  Outcome outcome;
  struct stat source {};
  const int in = OpenSource(From, source, outcome);
  if (in < 0) return outcome;

  // A new file gets the source's permissions, less the umask; a replaced one keeps its own.
  const mode_t mode = source.st_mode & 0777;
  // Most targets do not exist yet. A small file is copied before To is examined, which
  // costs as much as its copy: naming the copy fails when To exists, and only then is To
  // examined and the file copied again.
  struct stat copyState {};
  struct stat* const written = Copy ? &copyState : nullptr;
  int error = NoUnnamedFiles;
  if (source.st_size <= SmallFileBytes) {
    error = CopyToUnnamedFile(in, source, To, mode, written, Progress);
    if (error == EEXIST) error = ::lseek(in, 0, SEEK_SET) < 0 ? errno : NoUnnamedFiles;
  }
  if (error == NoUnnamedFiles) {
    struct stat existing {};
    const Target target = CheckTarget(To, source, existing, outcome);
    error = 0;
    if (target == Target::Missing)
      error = CopyToNewFile(in, source, To, mode, written, Progress);
    else if (target == Target::Replaceable)
      error = CopyThroughTempFile(in, source, To, existing.st_mode & 0777, true, written, Progress,
                                  Room, outcome);
  }
  ::close(in);
  if (error == RoomRefused) return outcome;
  if (error != 0) return SystemFailure(error);
  if (!outcome) return outcome;
  if (Copy) *Copy = StateOf(copyState);
  if (Source) *Source = StateOf(source);
  return {};
}

Outcome RemoveCopiedSource(const std::string& Path, const FileState& Source) {
  struct stat now {};
  if (::stat(Path.c_str(), &now) != 0) return SystemFailure(errno);
  if (StateOf(now) != Source) return Why("The source changed after it was copied, so it was kept");
  if (::unlink(Path.c_str()) != 0) return SystemFailure(errno);
  return {};
}

MoveResult MoveFileTo(const std::string& From, const std::string& To, std::string* Reason,
                      const MakeRoom& Room) {
  const auto failed = [&](Outcome Why) {
    if (Reason) *Reason = std::move(Why.Reason);
    return MoveResult::Failed;
  };
  struct stat source {};
  if (::lstat(From.c_str(), &source) != 0) return failed(SystemFailure(errno));
  // Renaming a link would move the link, which may then point nowhere; copy its file.
  if (S_ISLNK(source.st_mode)) return MoveResult::CopyInstead;
  if (S_ISDIR(source.st_mode)) return failed(SystemFailure(EISDIR));
  if (!S_ISREG(source.st_mode)) return failed(Why("The source is not a regular file"));

  // A new target needs no look at a file it would replace: this rename replaces nothing.
  // Any failure (an existing target, another file system) takes the way below.
  if (!InjectedCopyFaults().RenameRefused &&
      ::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
    return MoveResult::Moved;

  struct stat existing {};
  Outcome refusal;
  const Target target = CheckTarget(To, source, existing, refusal);
  if (target == Target::Refused) return failed(std::move(refusal));
  if (InjectedCopyFaults().RenameRefused) return MoveResult::CopyInstead;
  if (Room && target == Target::Replaceable) {
    // Room is made only where the rename can follow: on another file system the copy
    // makes it once its content is complete.
    struct stat dir {};
    const std::string dirPart = DirectoryOf(To);
    if (::stat(dirPart.empty() ? "." : dirPart.c_str(), &dir) != 0 || dir.st_dev != source.st_dev)
      return MoveResult::CopyInstead;
    if (Outcome made = Room(); !made) return failed(std::move(made));
  }
  // Another file system (EXDEV) or a refusal the copy may not meet (a source directory
  // without write access): the copy decides, and a source it cannot delete stays. The
  // caller has made sure that a file found at To is neither a listed source nor one this
  // run has placed, so replacing it is what the user asked for.
  return ::rename(From.c_str(), To.c_str()) == 0 ? MoveResult::Moved : MoveResult::CopyInstead;
}

MoveResult RenameIfFree(const std::string& From, const std::string& To, std::string* Reason) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
    return MoveResult::Moved;
  if (errno == EXDEV || errno == EINVAL || errno == ENOSYS) return MoveResult::CopyInstead;
  if (Reason) *Reason = SystemFailure(errno).Reason;
  return MoveResult::Failed;
}

Outcome ChangeLetterCase(const std::string& From, const std::string& To) {
  std::string tempPath;
  const int fd = CreateTempFile(DirectoryOf(To), 0600, tempPath);
  if (fd < 0) return SystemFailure(errno);
  ::close(fd);
  // The placeholder keeps the temporary name; the file takes it over, then its new name.
  if (::rename(From.c_str(), tempPath.c_str()) != 0) {
    const int error = errno;
    ::unlink(tempPath.c_str());
    return SystemFailure(error);
  }
  if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
    return {};
  int error = errno;
  // A file system without the no-replace rename (FUSE) gets a plain one, as long as no
  // file has taken the new name meanwhile.
  struct stat taken {};
  if (error == EINVAL && ::stat(To.c_str(), &taken) != 0 && errno == ENOENT) {
    if (::rename(tempPath.c_str(), To.c_str()) == 0) return {};
    error = errno;
  }
  ::rename(tempPath.c_str(), From.c_str());
  return SystemFailure(error);
}

Outcome CheckWritable(const std::string& Dir) {
  std::string probe;
  const int fd = CreateTempFile(Dir.empty() || Dir.back() != '/' ? Dir + '/' : Dir, 0600, probe);
  if (fd < 0) return SystemFailure(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

Outcome FlushFileSystems(const std::vector<std::string>& Dirs) {
  if (InjectedCopyFaults().FlushFails) return SystemFailure(EIO);
  std::unordered_set<dev_t> flushed;
  for (const std::string& dir : Dirs) {
    struct stat st {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return SystemFailure(errno);
    if (!flushed.insert(st.st_dev).second) continue;
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SystemFailure(errno);
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0) return SystemFailure(error);
  }
  return {};
}

unsigned long long FileSize(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
}

}  // namespace tessaloom::platform
