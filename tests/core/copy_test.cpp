// The copy, move and flush of the platform layer, on POSIX systems and on Windows: rows
// that both answer alike are shared, and each system adds the rows only it can set up or
// answers its own way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/journalfs.h"
#include "testsupport.h"

#ifdef _WIN32
#include "testsupport_win32.h"
#else
#include <sys/stat.h>
#include <sys/time.h>
#endif

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr long long Year2001 = 978307200;  // seconds since 1970

#ifdef _WIN32
// FILETIME counts steps of 100 nanoseconds from 1601, so seconds since 1970 are scaled by ten
// million and then shifted. Year2001 becomes 9783072000000000 + 116444736000000000 =
// 126227808000000000.
FILETIME FileTimeOf(long long UnixSeconds) {
  const auto ticks =
      static_cast<unsigned long long>(UnixSeconds * 10'000'000 + 116444736000000000LL);
  // The structure wants the low half first; the narrowing cast keeps just the lower 32 bits.
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void SetModified(const std::string& Path, long long UnixSeconds) {
  // The right to write attributes is enough to set times and, unlike write access to the data, is
  // also granted on a read-only file.
  HANDLE file = ::CreateFileW(PathOf(Path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  // A fatal check leaves only this helper, and the calling test goes on.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Path;
  const FILETIME time = FileTimeOf(UnixSeconds);
  // The null arguments leave the creation and access times unchanged.
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &time));
  ::CloseHandle(file);
}

// The inverse of FileTimeOf; the division drops fractions of a second. It returns a value, so it
// cannot use the fatal ASSERT checks, which need a void function.
long long Modified(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(::GetFileAttributesExW(PathOf(Path).c_str(), GetFileExInfoStandard, &data)) << Path;
  const unsigned long long ticks =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  return static_cast<long long>(ticks - 116444736000000000ULL) / 10'000'000;
}

void MakeReadOnly(const std::string& Path) {
  SetAttributes(Path, FILE_ATTRIBUTE_READONLY);
}
#else
void SetModified(const std::string& Path, time_t Seconds) {
  // The first entry is the access time, the second the modification time; utimes sets both.
  const timeval times[2] = {{Seconds, 0}, {Seconds, 0}};
  ASSERT_EQ(::utimes(Path.c_str(), times), 0);
}

time_t Modified(const std::string& Path) {
  struct stat st {};
  EXPECT_EQ(::stat(Path.c_str(), &st), 0) << Path;
  return st.st_mtime;
}

// No write bit for anyone.
void MakeReadOnly(const std::string& Path) {
  ::chmod(Path.c_str(), 0444);
}
#endif

// The source's mode (POSIX) is the copy's too; its read-only and hidden attributes
// (Windows) are not.
TEST(CopyFileToTest, CopiesContentAndModifiedTimeWithinAndAcrossFileSystems) {
  TempDir source;
  TempDir same;
  std::vector<std::string> targetBases = {same.path};
  const std::string other = OtherFileSystemBase();
  // Held by pointer because the second directory exists only when the machine offers another file
  // system.
  std::unique_ptr<TempDir> otherDir;
  if (!other.empty()) {
    otherDir = std::make_unique<TempDir>(other);
    targetBases.push_back(otherDir->path);
  }
  // An empty file, a single byte, and 3 MiB + 17 = 3145745 bytes, a size that is no multiple of a
  // usual buffer, so the last piece is a short one.
  const std::string contents[] = {"", "x", Pattern(3 * (1 << 20) + 17)};
  for (const std::string& base : targetBases) {
    for (const std::string& content : contents) {
      SCOPED_TRACE(base + " size " + std::to_string(content.size()));
      const std::string from = source / "photo.jpg";
      const std::string to = base + SEP + "copy.jpg";
      WriteFile(from, content);
      // Set after the content, since writing would move the time to now. A copy made today that
      // shows 2001 must have taken its time from the source.
      SetModified(from, Year2001);
#ifdef _WIN32
      SetAttributes(from, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
#else
      ::chmod(from.c_str(), 0640);
#endif

      FileState copied;
      FileState copy, atTarget;
      // The third argument receives the state of the source as it was copied, the last one the
      // state of the finished copy.
      ASSERT_TRUE(CopyFileTo(from, to, &copied, {}, &copy));
      ASSERT_TRUE(GetFileState(to, atTarget));
      EXPECT_EQ(copy, atTarget);  // the state the journal records is the file's own
      EXPECT_EQ(ReadFile(to), content);
      EXPECT_EQ(ReadFile(from), content);
      EXPECT_EQ(Modified(to), Year2001);  // kept, as Windows' own copy keeps it
      EXPECT_EQ(copied.Size, content.size());
      // Nanoseconds since 1970: 978307200 seconds become 978307200000000000, which fits 64 bits.
      EXPECT_EQ(copied.ModifiedNs, Year2001 * 1'000'000'000);
#ifdef _WIN32
      EXPECT_EQ(AttributesOf(to) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
      // The next round writes this file again, which the read-only attribute would prevent.
      SetAttributes(from, FILE_ATTRIBUTE_NORMAL);
#else
      // Mode 0640 spelled out, compared over all permission bits so that an extra one would show.
      EXPECT_EQ(fs::status(to).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
      // Just the copy may be there: a temporary file left behind would be listed too.
      EXPECT_EQ(Names(base), std::set<std::string>{"copy.jpg"});
      // Over an existing file, through a temporary file of its own.
      SetModified(from, Year2001 + 86400);
      // The source's time was moved on by a day, so the check below tells a real replacement from
      // an untouched older copy.
      ASSERT_TRUE(CopyFileTo(from, to));
      EXPECT_EQ(Modified(to), Year2001 + 86400);
      // The next size has to start without a target again, to go through the case of a new file.
      fs::remove(PathOf(to));
    }
  }
}

// Its permissions: its mode (POSIX), its hidden attribute (Windows).
TEST(CopyFileToTest, ReplacesAnExistingTargetWholeKeepingItsPermissions) {
  TempDir dir;
  WriteFile(dir / "new", "short");
  // Far longer than its replacement, so writing into the old file without cutting it would leave a
  // tail of "o".
  WriteFile(dir / "old", std::string(10000, 'o'));
#ifdef _WIN32
  SetAttributes(dir / "old", FILE_ATTRIBUTE_HIDDEN);
#else
  ::chmod((dir / "old").c_str(), 0604);
#endif

  FileState copy, atTarget;
  // The new content comes from the source while the permissions come from the file being replaced,
  // the opposite of a copy to a free name.
  ASSERT_TRUE(CopyFileTo(dir / "new", dir / "old", nullptr, {}, &copy));
  ASSERT_TRUE(GetFileState(dir / "old", atTarget));
  EXPECT_EQ(copy, atTarget);
  EXPECT_EQ(ReadFile(dir / "old"), "short");
#ifdef _WIN32
  EXPECT_EQ(AttributesOf(dir / "old") & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
#else
  // Mode 0604, which the old target had and a new file would hardly get by default.
  EXPECT_EQ(fs::status(dir / "old").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
#endif
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"new", "old"}));
}

TEST(CopyFileToTest, RefusesWithoutTouchingAnything) {
  TempDir dir;
  const std::string from = dir / "a.txt";
  WriteFile(from, "source");
  // A second name of the same file: opening it as a target and emptying it would destroy the
  // source, and comparing path texts would not reveal that.
  fs::create_hard_link(PathOf(from), PathOf(dir / "hardlink"));
  fs::create_directory(PathOf(dir / "subdir"));
  WriteFile(dir / "plainfile", "plain");
  WriteFile(dir / "readonly", "readonly");
  MakeReadOnly(dir / "readonly");
#ifdef _WIN32
  WriteFile(dir / "busy.txt", "busy");
  // This handle shares reading and writing, so a reader that tolerates writers could still open
  // the file. The copy must refuse it, as the content may change halfway.
  const OpenedElsewhere writer(dir / "busy.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer.Valid());
#else
  fs::create_symlink("a.txt", dir / "symlink");
  // Opening a FIFO for reading normally waits until a writer comes, so a copy that did not check
  // the file's type first could hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
#endif

  // The cases run one after another on the same files, which works because a refusal changes
  // nothing.
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"target is the source", from, from},
      {"target is a hard link of the source", from, dir / "hardlink"},
      {"target is a directory", from, dir / "subdir"},
      {"empty target name", from, dir / "subdir/"},
      {"target directory missing", from, dir / "missing/a.txt"},
      {"target directory is a file", from, dir / "plainfile/a.txt"},
      {"target is read-only", from, dir / "readonly"},
      {"source missing", dir / "missing.txt", dir / "new.txt"},
      {"source is a directory", dir / "subdir", dir / "new.txt"},
#ifdef _WIN32
      {"target spelled differently", from, dir.path + "/.\\\\A.TXT"},
      {"target is a device", from, dir / "subdir/NUL"},
      {"source is a device", dir / "NUL", dir / "new.txt"},
      {"source is being written", dir / "busy.txt", dir / "new.txt"},
#else
      {"target spelled differently", from, dir.path + "//./a.txt"},
      {"target is a link to the source", from, dir / "symlink"},
      {"target is a FIFO", from, dir / "fifo"},
      {"source is a FIFO", dir / "fifo", dir / "new.txt"},
#endif
  };
  // Taken after the setup; a temporary file or a wrongly created target would make the listing
  // differ.
  const std::set<std::string> before = Names(dir.path);
  for (const Case& c : cases) {
    EXPECT_FALSE(CopyFileTo(c.from, c.to)) << c.what;
    EXPECT_EQ(ReadFile(from), "source") << c.what;
    EXPECT_EQ(ReadFile(dir / "readonly"), "readonly") << c.what;
    EXPECT_EQ(ReadFile(dir / "plainfile"), "plain") << c.what;
    EXPECT_EQ(Names(dir.path), before) << c.what;
    // Looked at separately, because the listing above covers the top directory alone and a file
    // copied into subdir would escape it.
    EXPECT_TRUE(fs::is_empty(PathOf(dir / "subdir"))) << c.what;
  }
}

#ifndef _WIN32
TEST(CopyFileToTest, AFailedWriteLeavesNoPartialFileAndTheOldTargetIntact) {
  TempDir dir;
  const std::string content = Pattern(3 << 20);
  WriteFile(dir / "big", content);
  WriteFile(dir / "existing", "earlier copy");
  const std::set<std::string> before = Names(dir.path);
  {
    // Stands in for a full disk: files may grow to 1 MiB while the source has 3 MiB, so the write
    // fails partway. It lasts until the block ends, which keeps the checks below free of it.
    const FileSizeLimit diskFull(1 << 20);
    // With an old target the earlier copy must survive; with a new name, in the next line, nothing
    // may appear under it.
    EXPECT_FALSE(CopyFileTo(dir / "big", dir / "existing"));
    EXPECT_FALSE(CopyFileTo(dir / "big", dir / "new"));
  }
  EXPECT_EQ(ReadFile(dir / "existing"), "earlier copy");
  EXPECT_EQ(ReadFile(dir / "big"), content);
  // Compares names, so a partial temporary file would be found as well.
  EXPECT_EQ(Names(dir.path), before);
}
#endif

TEST(MoveFileToTest, RenamesWithinAFileSystemKeepingTimes) {
  TempDir dir;
  fs::create_directory(PathOf(dir / "out"));
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "b.txt", "b");
  WriteFile(dir / "out/b.txt", "older b");
  SetModified(dir / "a.txt", Year2001);

  // Moved means that the rename itself did the work; nothing remains for the caller to copy or
  // delete.
  EXPECT_EQ(MoveFileTo(dir / "a.txt", dir / "out/new.txt"), MoveResult::Moved);
  EXPECT_EQ(ReadFile(dir / "out/new.txt"), "a");
  EXPECT_EQ(Modified(dir / "out/new.txt"), Year2001);
  // An existing target is replaced, and the move still counts as a plain rename.
  EXPECT_EQ(MoveFileTo(dir / "b.txt", dir / "out/b.txt"), MoveResult::Moved);
  EXPECT_EQ(ReadFile(dir / "out/b.txt"), "b");
  // Both sources have left the top directory.
  EXPECT_EQ(Names(dir.path), std::set<std::string>{"out"});
}

// MoveFileTo has two ways to decline. CopyInstead sends the caller on to copying, for example when
// the target lies on another file system; Failed says that the move is not to be done, as with a
// target that is the source itself. Neither may change a file.
TEST(MoveFileToTest, AnswersWhenItCannotRename) {
  TempDir dir;
  const std::string from = dir / "a.txt";
  WriteFile(from, "source");
  fs::create_hard_link(PathOf(from), PathOf(dir / "hardlink"));
  WriteFile(dir / "readonly", "readonly");
  MakeReadOnly(dir / "readonly");
#ifndef _WIN32
  fs::create_symlink("a.txt", dir / "symlink");
#endif
  // Stays null without a second file system; the row for it then gets an empty target and is
  // skipped.
  std::unique_ptr<TempDir> otherDir;
  if (const std::string other = OtherFileSystemBase(); !other.empty())
    otherDir = std::make_unique<TempDir>(other);

  struct Case {
    const char* what;
    std::string from, to;
    MoveResult expected;
  } cases[] = {
      {"target is the source", from, from, MoveResult::Failed},
      {"target is a hard link of the source", from, dir / "hardlink", MoveResult::Failed},
      {"target is read-only", from, dir / "readonly", MoveResult::Failed},
      {"source missing", dir / "missing", dir / "new", MoveResult::Failed},
      {"target directory missing", from, dir / "missing/a.txt", MoveResult::CopyInstead},
      {"other file system", from, otherDir ? *otherDir / "a.txt" : "", MoveResult::CopyInstead},
#ifndef _WIN32
      {"source is a link: its file is copied", dir / "symlink", dir / "new",
       MoveResult::CopyInstead},
#endif
  };
  const std::set<std::string> before = Names(dir.path);
  for (const Case& c : cases) {
    if (c.to.empty()) continue;  // no second file system here
    EXPECT_EQ(MoveFileTo(c.from, c.to), c.expected) << c.what;
    EXPECT_EQ(ReadFile(from), "source") << c.what;
    EXPECT_EQ(Names(dir.path), before) << c.what;
    // Had the move copied by itself across file systems, its result would lie here.
    if (otherDir) {
      EXPECT_TRUE(fs::is_empty(PathOf(otherDir->path))) << c.what;
    }
  }

#ifdef _WIN32
  {
    // A source that another program holds open without letting it be renamed.
    const OpenedElsewhere reader(from, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.Valid());
    EXPECT_EQ(MoveFileTo(from, dir / "new"), MoveResult::CopyInstead);
  }
#endif
  // The switches are shared by the whole program, so they are put back right after the call. The
  // check between them is non-fatal, which makes sure that the reset is reached.
  InjectedCopyFaults().RenameRefused = true;
  EXPECT_EQ(MoveFileTo(from, dir / "new"), MoveResult::CopyInstead);
  InjectedCopyFaults() = {};
  EXPECT_EQ(Names(dir.path), before);
}

// CopyFileTo notes the state of each source, and RemoveCopiedSource deletes a file only while it
// still matches that note. Otherwise a change made after the copy would be lost with the source.
TEST(RemoveCopiedSourceTest, DeletesOnlyTheFileThatWasCopied) {
  TempDir dir;
  for (const char* name : {"kept", "grown", "replaced", "readonly", "same"})
    WriteFile(dir / name, "content");
  FileState kept, grown, replaced, readonly, same;
  ASSERT_TRUE(CopyFileTo(dir / "kept", dir / "kept.copy", &kept));
  ASSERT_TRUE(CopyFileTo(dir / "grown", dir / "grown.copy", &grown));
  ASSERT_TRUE(CopyFileTo(dir / "replaced", dir / "replaced.copy", &replaced));
  ASSERT_TRUE(CopyFileTo(dir / "readonly", dir / "readonly.copy", &readonly));
  ASSERT_TRUE(CopyFileTo(dir / "same", dir / "same.copy", &same));

  // Appending changes the size, so the copy no longer holds all of the file.
  std::ofstream(PathOf(dir / "grown"), std::ios::app) << " and more";
  // The file put here has the same content and length as the one it replaces, so size alone cannot
  // tell them apart.
  ASSERT_TRUE(CopyFileTo(dir / "kept.copy", dir / "replaced"));  // a new file of that name

  EXPECT_TRUE(RemoveCopiedSource(dir / "same", same));
  EXPECT_FALSE(RemoveCopiedSource(dir / "grown", grown));
  EXPECT_FALSE(RemoveCopiedSource(dir / "replaced", replaced));
#ifdef _WIN32
  // Windows deletes no read-only file.
  SetAttributes(dir / "readonly", FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(RemoveCopiedSource(dir / "readonly", readonly));
#endif
  // A missing file is reported as not removed, not as success.
  EXPECT_FALSE(RemoveCopiedSource(dir / "same", same));  // already gone
  // The two changed sources are still present, and "same" is the one name missing.
  EXPECT_EQ(Names(dir.path),
            (std::set<std::string>{"kept", "kept.copy", "grown", "grown.copy", "replaced",
                                   "replaced.copy", "readonly", "readonly.copy", "same.copy"}));
}

TEST(FlushFileSystemsTest, FlushesTheCopiesAndReportsFailure) {
  TempDir dir;
  WriteFile(dir / "a", "a");
  FileState copied;
  ASSERT_TRUE(CopyFileTo(dir / "a", dir / "a.copy", &copied));
  const std::string other = OtherFileSystemBase();
  // One directory in two spellings, plus another file system where there is one: naming a place
  // twice does no harm.
  EXPECT_TRUE(FlushFileSystems({dir.path, dir.path + SEP, other.empty() ? dir.path : other}));
  // Having nothing to flush counts as success.
  EXPECT_TRUE(FlushFileSystems({}));
  // One place that cannot be flushed fails the whole call, though the other one is fine.
  EXPECT_FALSE(FlushFileSystems({dir.path, dir / "missing"}));

#ifdef _WIN32
  // A copy that cannot be opened to flush it keeps its source from being deleted.
  ASSERT_TRUE(CopyFileTo(dir / "a", dir / "b.copy", &copied));
  {
    // Sharing nothing, this handle blocks any other opening of the copy. Only the directory is
    // passed to the flush, yet the held copy inside it must make the call fail.
    const OpenedElsewhere exclusive(dir / "b.copy", GENERIC_READ, 0);
    ASSERT_TRUE(exclusive.Valid());
    EXPECT_FALSE(FlushFileSystems({dir.path}));
  }
#endif
  // Fails a flush that succeeded above with the same directory, so the fault alone explains the
  // result. The reset afterwards keeps it from reaching other tests.
  InjectedCopyFaults().FlushFails = true;
  EXPECT_FALSE(FlushFileSystems({dir.path}));
  InjectedCopyFaults() = {};
}

}  // namespace
}  // namespace tessaloom::platform
