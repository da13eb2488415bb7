// Temporary directories and whole-file reads and writes for the engine tests. Paths are
// UTF-8 texts, as the engine takes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include "common.h"

#ifndef _WIN32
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
#endif

}  // namespace tessaloom::test
