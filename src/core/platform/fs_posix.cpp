#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ascii.h"
#include "errors.h"
#include "paths.h"
#include "platform/fs.h"
#include "platform/posix_io.h"
#include "platform/shared.h"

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

unsigned long long ProcessId() {
  return static_cast<unsigned long long>(::getpid());
}

Outcome SystemFailure(int Error) {
  return {std::generic_category().message(Error)};
}

bool WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t n = ::write(Fd, Data.data(), Data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

FileState StateOf(const struct stat& St) {
  return {static_cast<unsigned long long>(St.st_dev), static_cast<unsigned long long>(St.st_ino),
          static_cast<unsigned long long>(St.st_size),
          static_cast<long long>(St.st_mtim.tv_sec) * 1000000000LL + St.st_mtim.tv_nsec};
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

bool GetFileIdentity(const std::string& Path, FileIdentity& Id, bool* IsDirectory) {
  struct stat st {};
  if (Path.empty() || ::stat(Path.c_str(), &st) != 0) return false;
  Id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  if (IsDirectory) *IsDirectory = S_ISDIR(st.st_mode);
  return true;
}

KeepVolumeSerials::KeepVolumeSerials() = default;
KeepVolumeSerials::~KeepVolumeSerials() = default;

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

  const std::string dir = DirectoryOf(target);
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

namespace {

// Path opened to be read, and its size; -1 when it does not exist. Throws EFOpenError when
// it cannot be opened or is not a regular file.
int OpenToRead(const std::string& Path, off_t& Size) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return -1;
    throw FileOpenError(Path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileOpenError(Path);
  }
  Size = st.st_size;
  return fd;
}

// Appends up to Bytes bytes of the file from Offset on, fewer where it ends.
bool ReadAt(int Fd, off_t Offset, std::size_t Bytes, std::string& Content) {
  char buffer[65536];
  while (Bytes > 0) {
    const ssize_t n = ::pread(Fd, buffer, std::min(sizeof buffer, Bytes), Offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    Content.append(buffer, static_cast<std::size_t>(n));
    Offset += n;
    Bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadFileEnds(const std::string& Path, std::size_t Bytes, std::string& Head,
                  std::string& Tail) {
  off_t size = 0;
  const int fd = OpenToRead(Path, size);
  if (fd < 0) return false;
  const bool read = ReadEnds(
      static_cast<unsigned long long>(size), Bytes,
      [fd](unsigned long long Offset, std::size_t Count, std::string& Content) {
        return ReadAt(fd, static_cast<off_t>(Offset), Count, Content);
      },
      Head, Tail);
  ::close(fd);
  if (!read) throw FileOpenError(Path);
  return true;
}

bool ReadFileWithTimes(const std::string& Path, FileTimes& Times,
                       const std::function<void(const ReadPiece&)>& Read) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct statx st {};
  const bool regular = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) == 0 &&
                       S_ISREG(st.stx_mode);
  if (regular) {
    Times.Size = st.stx_size;
    Times.ModifiedNs = st.stx_mtime.tv_sec * 1'000'000'000LL + st.stx_mtime.tv_nsec;
    Times.BirthNs.reset();
    if (st.stx_mask & STATX_BTIME)
      Times.BirthNs = st.stx_btime.tv_sec * 1'000'000'000LL + st.stx_btime.tv_nsec;
    if (Read)
      Read([fd](unsigned long long Offset, std::size_t Bytes, std::string& Content) {
        return ReadAt(fd, static_cast<off_t>(Offset), Bytes, Content);
      });
  }
  ::close(fd);
  return regular;
}

std::tm LocalTime(long long UnixSeconds) {
  const auto seconds = static_cast<time_t>(UnixSeconds);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

// ---- names as a directory compares them ----------------------------------------------

namespace {

// Whether Other, another spelling of the name Found in the directory DirFd, leads to a
// file there while the directory does not hold that spelling itself.
bool FoundUnderOtherSpelling(int DirFd, const std::string& Found, const std::string& Other) {
  struct stat st {};
  return Other != Found && ::fstatat(DirFd, Other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool IgnoresLetterCase(const std::string& Dir) {
  const int dirFd = ::open(Dir.empty() ? "/" : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const std::string probe = NewCaseProbeName();
  bool ignores = false;
  if (const int fd = ::openat(dirFd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      fd >= 0) {
    ::close(fd);
    ignores = FoundUnderOtherSpelling(dirFd, probe, OtherSpelling(probe));
    ::unlinkat(dirFd, probe.c_str(), 0);
  } else if (DIR* dir = ::fdopendir(::dup(dirFd))) {
    // Nothing can be created here: ask an existing name whose other spelling is not there.
    std::vector<std::string> names;
    while (const dirent* found = ::readdir(dir)) names.emplace_back(found->d_name);
    ::closedir(dir);
    if (const std::string* name = NameWithoutOtherSpelling(names))
      ignores = FoundUnderOtherSpelling(dirFd, *name, OtherSpelling(*name));
  }
  ::close(dirFd);
  return ignores;
}

namespace {

// The character that starts Text as a code point, with its length; 0 when Text does not
// start with a valid UTF-8 character (overlong forms and surrogates included).
std::size_t DecodeUtf8(std::string_view Text, char32_t& C) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || length > Text.size()) return 0;
  C = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    C = C << 6 | (byte(i) & 0x3F);
  }
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (C < smallest[length] || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& Text, char32_t C) {
  if (C < 0x80) {
    Text += static_cast<char>(C);
    return;
  }
  const int length = C < 0x800 ? 2 : C < 0x10000 ? 3 : 4;
  Text += static_cast<char>((0xF00 >> length) | (C >> (6 * (length - 1))));
  for (int i = length - 2; i >= 0; --i) Text += static_cast<char>(0x80 | ((C >> (6 * i)) & 0x3F));
}

}  // namespace

// The C library's C.UTF-8 locale knows every character's simple upper case from the
// Unicode data: what the upcase tables of exFAT and NTFS hold (one character to one, "ß"
// stays), with no library of our own.
std::string MapLetterCase(std::string_view Text, bool Upper) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::string mapped;
  mapped.reserve(Text.size());
  while (!Text.empty()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(Text, c);
    if (length <= 1 || !utf8) {
      mapped += Upper ? AsciiUpper(Text.front()) : AsciiLower(Text.front());
      Text.remove_prefix(1);
      continue;
    }
    const auto wide = static_cast<wint_t>(c);
    AppendUtf8(mapped,
               static_cast<char32_t>(Upper ? ::towupper_l(wide, utf8) : ::towlower_l(wide, utf8)));
    Text.remove_prefix(length);
  }
  return mapped;
}

std::string FoldLetterCase(std::string_view Name) {
  return MapLetterCase(Name, true);
}

std::string ResolvedDirectory(const std::string& Dir) {
  // The longest existing ancestor is resolved by the system, the rest part by part.
  std::string rest;
  std::string existing = Dir.empty() ? "/" : Dir;
  char* resolved = nullptr;
  while (!(resolved = ::realpath(existing.c_str(), nullptr))) {
    const auto slash = existing.find_last_of('/');
    if (slash == std::string::npos) {
      rest = existing + (rest.empty() ? "" : "/" + rest);
      existing = ".";
      continue;
    }
    rest = existing.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
  std::string path = resolved;
  std::free(resolved);
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (part == "..") {
      path.erase(std::max<std::size_t>(path.find_last_of('/'), 1));
    } else if (!part.empty() && part != ".") {
      if (path.back() != '/') path += '/';
      path += part;
    }
    start = end + 1;
  }
  return path;
}

void ForEachName(const std::string& Dir, const std::function<void(std::string_view)>& Found) {
  DIR* dir = ::opendir(Dir.empty() ? "/" : Dir.c_str());
  if (dir == nullptr) return;
  while (const dirent* found = ::readdir(dir)) {
    const char* name = found->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    Found(name);
  }
  ::closedir(dir);
}

std::vector<std::string> ListNames(const std::string& Dir) {
  std::vector<std::string> names;
  ForEachName(Dir, [&](std::string_view Name) { names.emplace_back(Name); });
  return names;
}

// ---- where the program lives ----------------------------------------------------------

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
