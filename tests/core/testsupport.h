// Temporary directories and whole-file reads and writes for the engine tests. Paths are
// UTF-8 texts, as the engine takes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "common.h"
#include "platform/fs.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tessaloom::test {

namespace fs = std::filesystem;

// The path a UTF-8 text names, on Windows too.
inline fs::path PathOf(const std::string& Utf8) {
  return fs::path(std::u8string(Utf8.begin(), Utf8.end()));
}

// A path as UTF-8 text.
inline std::string Utf8Of(const fs::path& Path) {
  const std::u8string text = Path.u8string();
  return std::string(text.begin(), text.end());
}

// A new directory in Base, removed with everything in it when this goes.
class TempDir {
 public:
  explicit TempDir(const std::string& Base = Utf8Of(fs::temp_directory_path())) {
    static unsigned made = 0;
    std::random_device random;
    fs::path dir;
    do
      dir = PathOf(Base) /
            ("tessaloom-test-" + std::to_string(random()) + "-" + std::to_string(++made));
    while (!fs::create_directory(dir));
    path = Utf8Of(dir);
  }
  ~TempDir() {
    // Nothing here may throw. Windows deletes no read-only file; a link is left alone, as
    // it may lead out of this directory.
    std::error_code ignored;
    for (fs::recursive_directory_iterator entry(PathOf(path), ignored), end; entry != end;
         entry.increment(ignored)) {
      if (!entry->is_symlink(ignored))
        fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(PathOf(path), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Path of Name below this directory, each "/" in Name made the native separator.
  std::string operator/(std::string Name) const {
    std::replace(Name.begin(), Name.end(), '/', SEP);
    return path + SEP + Name;
  }

  std::string path;
};

// A test with a fresh directory of its own.
class TempDirTest : public ::testing::Test {
 protected:
  const TempDir dir_;
};

// Puts the desktop's trash (the home trash, $XDG_DATA_HOME/Trash) into Dir while it lives,
// on the test's own file system and never in the user's.
class TrashIn {
 public:
  explicit TrashIn(const std::string& Dir) {
#ifndef _WIN32
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome = old;
    ::setenv("XDG_DATA_HOME", Dir.c_str(), 1);
#else
    (void)Dir;
#endif
  }
  ~TrashIn() {
#ifndef _WIN32
    if (oldDataHome)
      ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
#endif
  }
  TrashIn(const TrashIn&) = delete;
  TrashIn& operator=(const TrashIn&) = delete;

 private:
  std::optional<std::string> oldDataHome;
};

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& Path) {
  std::ifstream in(PathOf(Path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes Content as the whole file, creating the missing directories above it.
inline void WriteFile(const std::string& Path, const std::string& Content) {
  std::error_code ignored;
  fs::create_directories(PathOf(Path).parent_path(), ignored);
  std::ofstream out(PathOf(Path), std::ios::binary);
  out << Content;
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << Path;
}

// Every name in Dir, hidden ones included: a failed save or copy must leave no temporary
// file behind.
inline std::set<std::string> Names(const std::string& Dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(PathOf(Dir)))
    names.insert(Utf8Of(entry.path().filename()));
  return names;
}

// Every file below Dir with its content, by path relative to Dir ("/" between parts).
inline std::map<std::string, std::string> Tree(const std::string& Dir) {
  std::map<std::string, std::string> files;
  std::error_code ignored;
  if (!fs::exists(PathOf(Dir), ignored)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(PathOf(Dir))) {
    if (!entry.is_directory())
      files[Utf8Of(fs::relative(entry.path(), PathOf(Dir)).generic_u8string())] =
          ReadFile(Utf8Of(entry.path()));
  }
  return files;
}

// Bytes that differ from block to block, so a short or shifted copy shows.
inline std::string Pattern(std::size_t Size) {
  std::string text(Size, '\0');
  unsigned state = 12345;
  for (char& c : text) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
  return text;
}

// A directory on another file system than the temporary directory, which a rename cannot
// reach; empty when the machine has none. Under Wine it is the Unix tmpfs.
inline std::string OtherFileSystemBase() {
#ifdef _WIN32
  const fs::path shm = "Z:\\dev\\shm";
  std::error_code ignored;
  return fs::is_directory(shm, ignored) ? Utf8Of(shm) : std::string();
#else
  struct stat tmp {
  }, shm{};
  if (::stat(fs::temp_directory_path().c_str(), &tmp) == 0 && ::stat("/dev/shm", &shm) == 0 &&
      S_ISDIR(shm.st_mode) && tmp.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return {};
#endif
}

// Where a move across file systems goes: a directory on another file system when the
// machine has one, else one beside the temporary directory with every rename refused,
// which takes the same copy-flush-delete way. Every fault injected while it lives is undone
// when it goes.
class OtherFileSystem {
 public:
  OtherFileSystem() {
    if (const std::string base = OtherFileSystemBase(); !base.empty()) {
      dir = std::make_unique<TempDir>(base);
      return;
    }
    dir = std::make_unique<TempDir>();
    platform::InjectedCopyFaults().RenameRefused = true;
  }
  ~OtherFileSystem() { platform::InjectedCopyFaults() = {}; }
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;

  std::unique_ptr<TempDir> dir;
};

#ifndef _WIN32
// Writes beyond Bytes fail (EFBIG) while this lives: a full disk for one process, root
// included.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t Bytes) : previousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    if (::getrlimit(RLIMIT_FSIZE, &previous) != 0) {
      ADD_FAILURE() << "getrlimit";
      return;
    }
    rlimit limit = previous;
    limit.rlim_cur = Bytes;
    limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!limited) ADD_FAILURE() << "setrlimit";
  }
  ~FileSizeLimit() {
    if (limited) ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*previousHandler)(int);
  rlimit previous{};
  bool limited = false;
};

// A file system mounted for a test on a directory of its own, unmounted when this goes.
// Mounting needs root: Reason() says why there is none.
class TestMount {
 public:
  // A tmpfs of Bytes bytes; read-only when ReadOnly.
  static TestMount Tmpfs(std::size_t Bytes, bool ReadOnly = false) {
    TestMount mount;
    if (mount.Check())
      mount.Mount("tmpfs", "tmpfs", ReadOnly ? MS_RDONLY : 0, "size=" + std::to_string(Bytes));
    return mount;
  }
  // Dir again, read-only: what is in it cannot be changed through this path.
  static TestMount ReadOnlyView(const std::string& Dir) {
    TestMount mount;
    if (mount.Check() && mount.Mount(Dir, "", MS_BIND, "") &&
        ::mount(nullptr, mount.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0)
      mount.reason = "read-only remount failed";
    return mount;
  }
  TestMount(TestMount&& Other) noexcept
      : path(std::move(Other.path)),
        dir(std::move(Other.dir)),
        reason(std::move(Other.reason)),
        mounted(std::exchange(Other.mounted, false)) {}
  TestMount& operator=(TestMount&&) = delete;
  ~TestMount() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }

  bool Mounted() const { return mounted; }
  const std::string& Reason() const { return reason; }
  std::string path;

 private:
  TestMount() = default;
  bool Check() {
    if (::geteuid() == 0) return true;
    reason = "mounting a file system needs root";
    return false;
  }
  bool Mount(const std::string& Source, const std::string& Type, unsigned long Flags,
             const std::string& Options) {
    dir = std::make_unique<TempDir>();
    path = dir->path + "/mnt";
    fs::create_directory(path);
    mounted = ::mount(Source.c_str(), path.c_str(), Type.empty() ? nullptr : Type.c_str(), Flags,
                      Options.empty() ? nullptr : Options.c_str()) == 0;
    if (!mounted) reason = "mount failed: " + std::generic_category().message(errno);
    return mounted;
  }
  std::unique_ptr<TempDir> dir;
  std::string reason;
  bool mounted = false;
};
#endif

}  // namespace tessaloom::test
