#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "errors.h"
#include "platform/fs.h"
#include "platform/posix_io.h"

namespace tessaloom::platform {

namespace {

std::string WithSeparator(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// Creates every missing directory of an absolute path, outermost first, private to the
// user as the XDG rules ask.
void CreateDirs(const std::string& path) {
  for (auto slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  ::mkdir(path.c_str(), 0700);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t n = ::write(Fd, Data.data(), Data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool DirectoryExists(const std::string& Path) {
  struct stat st {};
  return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& Path) {
  struct stat st {};
  return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& Path) {
  return ::mkdir(Path.c_str(), 0777) == 0;
}

bool RemoveFile(const std::string& Path) {
  return ::unlink(Path.c_str()) == 0;
}

bool GetFileIdentity(const std::string& Path, FileIdentity& Id) {
  struct stat st {};
  if (Path.empty() || ::stat(Path.c_str(), &st) != 0) return false;
  Id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  return true;
}

void WriteFileAtomically(const std::string& Path, std::string_view Content) {
  // Through a symbolic link, the file it points to is replaced and the link kept.
  std::string target = Path;
  struct stat link {};
  if (::lstat(Path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(Path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // No write bit means read-only for everyone, even for root, who could replace it.
  if (exists && (!S_ISREG(existing.st_mode) || (existing.st_mode & 0222) == 0))
    throw FileCreateError(Path);

  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(dir.size());
  if (name.empty()) throw FileCreateError(Path);
  // Short enough for the longest file name the directory allows.
  std::string tempPath = dir + "." + name.substr(0, 200) + ".XXXXXX";
  const int fd = ::mkstemp(tempPath.data());
  if (fd < 0) throw FileCreateError(Path);
  ::fchmod(fd, exists ? (existing.st_mode & 07777) : NewFileMode());

  const bool written = WriteAll(fd, Content) && ::fdatasync(fd) == 0;
  if (::close(fd) != 0 || !written) {
    ::unlink(tempPath.c_str());
    throw StreamWriteError();
  }
  if (::rename(tempPath.c_str(), target.c_str()) != 0) {
    ::unlink(tempPath.c_str());
    throw FileCreateError(Path);
  }
  // Makes the rename itself durable; the content is already on disk.
  if (const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

bool ReadWholeFile(const std::string& Path, std::string& Content) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw FileOpenError(Path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileOpenError(Path);
  }
  Content.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      throw FileOpenError(Path);
    }
    if (n == 0) break;
    Content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return WithSeparator(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return WithSeparator(pw->pw_dir);
  return "/";
}

// An INI file beside the program keeps it portable. A program installed with its desktop
// entry keeps per-user settings even where it could write its own directory (as root, every
// directory is writable, and the settings must not land in /usr/local/bin).
std::string SettingsDirectory(const std::string& ExeDir, const std::string& IniFileName) {
  const std::string exeDir = WithSeparator(ExeDir);
  const bool installed = FileExists(exeDir + "../share/applications/tessaloom.desktop");
  if (FileExists(exeDir + IniFileName) || (!installed && ::access(exeDir.c_str(), W_OK) == 0))
    return exeDir;

  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  const std::string base = xdg && *xdg == '/' ? WithSeparator(xdg) : HomeDirectory() + ".config/";
  const std::string dir = base + "tessaloom/";
  CreateDirs(dir.substr(0, dir.size() - 1));
  return dir;
}

}  // namespace tessaloom::platform
