// The POSIX copy, move and flush of the platform layer.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/journalfs.h"
#include "testsupport.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;
using namespace test;

void SetModified(const std::string& Path, time_t Seconds) {
  const timeval times[2] = {{Seconds, 0}, {Seconds, 0}};
  ASSERT_EQ(::utimes(Path.c_str(), times), 0);
}

time_t Modified(const std::string& Path) {
  struct stat st {};
  EXPECT_EQ(::stat(Path.c_str(), &st), 0) << Path;
  return st.st_mtime;
}

TEST(CopyFileToTest, CopiesContentAndModifiedTimeWithinAndAcrossFileSystems) {
  TempDir source;
  TempDir same;
  std::vector<std::string> targetBases = {same.path};
  const std::string other = OtherFileSystemBase();
  std::unique_ptr<TempDir> otherDir;
  if (!other.empty()) {
    otherDir = std::make_unique<TempDir>(other);
    targetBases.push_back(otherDir->path);
  }
  const std::string contents[] = {"", "x", Pattern(3 * (1 << 20) + 17)};
  for (const std::string& base : targetBases) {
    for (const std::string& content : contents) {
      SCOPED_TRACE(base + " size " + std::to_string(content.size()));
      const std::string from = source / "photo.jpg";
      const std::string to = base + "/copy.jpg";
      WriteFile(from, content);
      ::chmod(from.c_str(), 0640);
      SetModified(from, 978307200);  // 2001-01-01

      FileState copied;
      FileState copy, atTarget;
      ASSERT_TRUE(CopyFileTo(from, to, &copied, {}, &copy));
      ASSERT_TRUE(GetFileState(to, atTarget));
      EXPECT_EQ(copy, atTarget);  // the state the journal records is the file's own
      EXPECT_EQ(ReadFile(to), content);
      EXPECT_EQ(ReadFile(from), content);
      EXPECT_EQ(Modified(to), 978307200);  // kept, as Windows' own copy keeps it
      EXPECT_EQ(copied.Size, content.size());
      EXPECT_EQ(fs::status(to).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      EXPECT_EQ(Names(base), std::set<std::string>{"copy.jpg"});
      // Over an existing file, through a temporary file of its own.
      SetModified(from, 978307200 + 86400);
      ASSERT_TRUE(CopyFileTo(from, to));
      EXPECT_EQ(Modified(to), 978307200 + 86400);
      fs::remove(to);
    }
  }
}

TEST(CopyFileToTest, ReplacesAnExistingTargetWholeKeepingItsPermissions) {
  TempDir dir;
  WriteFile(dir / "new", "short");
  WriteFile(dir / "old", std::string(10000, 'o'));
  ::chmod((dir / "old").c_str(), 0604);

  FileState copy, atTarget;
  ASSERT_TRUE(CopyFileTo(dir / "new", dir / "old", nullptr, {}, &copy));
  ASSERT_TRUE(GetFileState(dir / "old", atTarget));
  EXPECT_EQ(copy, atTarget);
  EXPECT_EQ(ReadFile(dir / "old"), "short");
  EXPECT_EQ(fs::status(dir / "old").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"new", "old"}));
}

TEST(CopyFileToTest, RefusesWithoutTouchingAnything) {
  TempDir dir;
  const std::string from = dir / "a.txt";
  WriteFile(from, "source");
  fs::create_hard_link(from, dir / "hardlink");
  fs::create_symlink("a.txt", dir / "symlink");
  fs::create_directory(dir / "subdir");
  WriteFile(dir / "plainfile", "plain");
  WriteFile(dir / "readonly", "readonly");
  ::chmod((dir / "readonly").c_str(), 0444);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"target is the source", from, from},
      {"target spelled differently", from, dir.path + "//./a.txt"},
      {"target is a hard link of the source", from, dir / "hardlink"},
      {"target is a link to the source", from, dir / "symlink"},
      {"target is a directory", from, dir / "subdir"},
      {"empty target name", from, dir / "subdir/"},
      {"target directory missing", from, dir / "missing/a.txt"},
      {"target directory is a file", from, dir / "plainfile/a.txt"},
      {"target without write bit", from, dir / "readonly"},
      {"target is a FIFO", from, dir / "fifo"},
      {"source missing", dir / "missing.txt", dir / "new.txt"},
      {"source is a directory", dir / "subdir", dir / "new.txt"},
      {"source is a FIFO", dir / "fifo", dir / "new.txt"},
  };
  const std::set<std::string> before = Names(dir.path);
  for (const Case& c : cases) {
    EXPECT_FALSE(CopyFileTo(c.from, c.to)) << c.what;
    EXPECT_EQ(ReadFile(from), "source") << c.what;
    EXPECT_EQ(ReadFile(dir / "readonly"), "readonly") << c.what;
    EXPECT_EQ(ReadFile(dir / "plainfile"), "plain") << c.what;
    EXPECT_EQ(Names(dir.path), before) << c.what;
    EXPECT_TRUE(fs::is_empty(dir / "subdir")) << c.what;
  }
}

TEST(CopyFileToTest, AFailedWriteLeavesNoPartialFileAndTheOldTargetIntact) {
  TempDir dir;
  const std::string content = Pattern(3 << 20);
  WriteFile(dir / "big", content);
  WriteFile(dir / "existing", "earlier copy");
  const std::set<std::string> before = Names(dir.path);
  {
    const FileSizeLimit diskFull(1 << 20);
    EXPECT_FALSE(CopyFileTo(dir / "big", dir / "existing"));
    EXPECT_FALSE(CopyFileTo(dir / "big", dir / "new"));
  }
  EXPECT_EQ(ReadFile(dir / "existing"), "earlier copy");
  EXPECT_EQ(ReadFile(dir / "big"), content);
  EXPECT_EQ(Names(dir.path), before);
}

TEST(MoveFileToTest, RenamesWithinAFileSystemKeepingTimes) {
  TempDir dir;
  fs::create_directory(dir / "out");
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "b.txt", "b");
  WriteFile(dir / "out/b.txt", "older b");
  SetModified(dir / "a.txt", 978307200);

  EXPECT_EQ(MoveFileTo(dir / "a.txt", dir / "out/new.txt"), MoveResult::Moved);
  EXPECT_EQ(ReadFile(dir / "out/new.txt"), "a");
  EXPECT_EQ(Modified(dir / "out/new.txt"), 978307200);
  EXPECT_EQ(MoveFileTo(dir / "b.txt", dir / "out/b.txt"), MoveResult::Moved);
  EXPECT_EQ(ReadFile(dir / "out/b.txt"), "b");
  EXPECT_EQ(Names(dir.path), std::set<std::string>{"out"});
}

TEST(MoveFileToTest, AnswersWhenItCannotRename) {
  TempDir dir;
  const std::string from = dir / "a.txt";
  WriteFile(from, "source");
  fs::create_hard_link(from, dir / "hardlink");
  fs::create_symlink("a.txt", dir / "symlink");
  WriteFile(dir / "readonly", "readonly");
  ::chmod((dir / "readonly").c_str(), 0444);
  const std::string other = OtherFileSystemBase();
  std::unique_ptr<TempDir> otherDir;
  if (!other.empty()) otherDir = std::make_unique<TempDir>(other);

  struct Case {
    const char* what;
    std::string from, to;
    MoveResult expected;
  } cases[] = {
      {"target is the source", from, from, MoveResult::Failed},
      {"target is a hard link of the source", from, dir / "hardlink", MoveResult::Failed},
      {"target without write bit", from, dir / "readonly", MoveResult::Failed},
      {"source missing", dir / "missing", dir / "new", MoveResult::Failed},
      {"source is a link: its file is copied", dir / "symlink", dir / "new",
       MoveResult::CopyInstead},
      {"target directory missing", from, dir / "missing/a.txt", MoveResult::CopyInstead},
      {"other file system", from, otherDir ? *otherDir / "a.txt" : "", MoveResult::CopyInstead},
  };
  const std::set<std::string> before = Names(dir.path);
  for (const Case& c : cases) {
    if (c.to.empty()) continue;  // no second file system here
    EXPECT_EQ(MoveFileTo(c.from, c.to), c.expected) << c.what;
    EXPECT_EQ(ReadFile(from), "source") << c.what;
    EXPECT_EQ(Names(dir.path), before) << c.what;
    if (otherDir) {
      EXPECT_TRUE(fs::is_empty(otherDir->path)) << c.what;
    }
  }

  InjectedCopyFaults().RenameRefused = true;
  EXPECT_EQ(MoveFileTo(from, dir / "new"), MoveResult::CopyInstead);
  InjectedCopyFaults() = {};
  EXPECT_EQ(Names(dir.path), before);
}

TEST(RemoveCopiedSourceTest, DeletesOnlyTheFileThatWasCopied) {
  TempDir dir;
  WriteFile(dir / "kept", "content");
  WriteFile(dir / "grown", "content");
  WriteFile(dir / "replaced", "content");
  WriteFile(dir / "same", "content");
  FileState kept, grown, replaced, same;
  ASSERT_TRUE(CopyFileTo(dir / "kept", dir / "kept.copy", &kept));
  ASSERT_TRUE(CopyFileTo(dir / "grown", dir / "grown.copy", &grown));
  ASSERT_TRUE(CopyFileTo(dir / "replaced", dir / "replaced.copy", &replaced));
  ASSERT_TRUE(CopyFileTo(dir / "same", dir / "same.copy", &same));

  std::ofstream(dir / "grown", std::ios::app) << " and more";
  ASSERT_TRUE(CopyFileTo(dir / "kept.copy", dir / "replaced"));  // a new file of that name

  EXPECT_TRUE(RemoveCopiedSource(dir / "same", same));
  EXPECT_FALSE(RemoveCopiedSource(dir / "grown", grown));
  EXPECT_FALSE(RemoveCopiedSource(dir / "replaced", replaced));
  EXPECT_FALSE(RemoveCopiedSource(dir / "same", same));  // already gone
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"kept", "kept.copy", "grown", "grown.copy",
                                                    "replaced", "replaced.copy", "same.copy"}));
}

TEST(FlushFileSystemsTest, ReportsFailure) {
  TempDir dir;
  const std::string other = OtherFileSystemBase();
  EXPECT_TRUE(FlushFileSystems({dir.path, dir.path + "/", other.empty() ? dir.path : other}));
  EXPECT_TRUE(FlushFileSystems({}));
  EXPECT_FALSE(FlushFileSystems({dir.path, dir / "missing"}));
  InjectedCopyFaults().FlushFails = true;
  EXPECT_FALSE(FlushFileSystems({dir.path}));
  InjectedCopyFaults() = {};
}

}  // namespace
}  // namespace tessaloom::platform
#endif
