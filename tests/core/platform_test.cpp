// What the program does differently on Windows and on POSIX systems: each row gives the
// value for both, and the test checks the one of the platform it runs on.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common.h"
#include "errors.h"
#include "platform/fs.h"
#include "platform/journalfs.h"
#include "rename.h"
#include "renameplan.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace test;

#ifdef _WIN32
constexpr bool OnWindows = true;
#else
constexpr bool OnWindows = false;
#endif

// The value of a row on this platform.
template <typename T>
T Here(T Windows, T Posix) {
  return OnWindows ? Windows : Posix;
}

enum Attribute : unsigned { None = 0, Hidden = 1, System = 2 };

// Windows attributes; POSIX has none, and a file that would carry one is a plain file.
void SetAttributes([[maybe_unused]] const std::string& Path, [[maybe_unused]] unsigned Which) {
#ifdef _WIN32
  DWORD attributes = 0;
  if (Which & Hidden) attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (Which & System) attributes |= FILE_ATTRIBUTE_SYSTEM;
  if (attributes) {
    ASSERT_TRUE(::SetFileAttributesW(PathOf(Path).c_str(), attributes)) << Path;
  }
#endif
}

// The read-only attribute on Windows, mode 0444 elsewhere.
void SetReadOnly(const std::string& Path) {
  fs::permissions(PathOf(Path),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void SetEnvironment(const char* Name, const std::string& Value) {
#ifdef _WIN32
  ::SetEnvironmentVariableW(PathOf(Name).c_str(), PathOf(Value).c_str());
#else
  ::setenv(Name, Value.c_str(), 1);
#endif
}

class PlatformTest : public TempDirTest {};

TEST_F(PlatformTest, Separators) {
  EXPECT_EQ(SEP, Here('\\', '/'));
  EXPECT_TRUE(platform::DirectoryExists(std::string(1, SEP))) << "the root";

  // A directory text that ends in the separator stays as it is in every entry.
  WriteFile(dir_ / "a.txt", "x");
  AFilenamesConstainer files;
  _ReadDir(dir_.path + SEP, &files, "*", false);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].InputFileDir, dir_.path + SEP);

  // "/" separates on both; "\" only on Windows.
  EXPECT_TRUE(platform::FileExists(dir_.path + "/a.txt"));
  EXPECT_EQ(platform::FileExists(dir_.path + "\\a.txt"), Here(true, false));

  // MakeDir splits only at SEP: with the other character it makes one directory level,
  // which fails on Windows, where "/" still separates and the parent is missing.
  struct Row {
    std::string made;
    std::string parent;  // relative to root
    bool parentOnWindows, parentOnPosix;
    bool madeOnWindows, madeOnPosix;
  };
  const Row rows[] = {
      {std::string("p") + SEP + "q" + SEP + "r", "p", true, true, true, true},
      {"s\\t", "s", true, false, true, true},
      {"u/v", "u", false, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.made);
    MakeDir(dir_.path + SEP + row.made);
    EXPECT_EQ(platform::DirectoryExists(dir_.path + SEP + row.parent),
              Here(row.parentOnWindows, row.parentOnPosix));
    EXPECT_EQ(platform::DirectoryExists(dir_.path + SEP + row.made),
              Here(row.madeOnWindows, row.madeOnPosix));
  }
}

TEST_F(PlatformTest, HiddenAndSystemEntriesAreNeitherListedNorSearched) {
  struct Row {
    std::string file;  // relative; its first part carries the attributes
    unsigned attributes;
    bool listedOnWindows, listedOnPosix;
  };
  const Row rows[] = {
      {"plain.txt", None, true, true},          {".dot.txt", None, true, false},
      {".dotdir/f.txt", None, true, false},     {"hidden.txt", Hidden, false, true},
      {"system.txt", System, false, true},      {"both.txt", Hidden | System, false, true},
      {"hiddendir/f.txt", Hidden, false, true}, {"systemdir/f.txt", System, false, true},
  };
  std::set<std::string> expected;
  for (const Row& row : rows) {
    WriteFile(dir_ / row.file, "x");
    SetAttributes(dir_ / row.file.substr(0, row.file.find('/')), row.attributes);
    if (Here(row.listedOnWindows, row.listedOnPosix)) expected.insert(dir_ / row.file);
  }

  AFilenamesConstainer files;
  _ReadDir(dir_.path, &files, "*", true);
  std::set<std::string> listed;
  for (const TFilenameContainer& file : files)
    listed.insert(file.InputFileDir + SEP + file.InputFileName);
  EXPECT_EQ(listed, expected);
}

TEST_F(PlatformTest, LetterCaseOfPaths) {
  WriteFile(dir_ / "dir/a.txt", "x");
  EXPECT_EQ(platform::FileExists(dir_ / "DIR/A.TXT"), Here(true, false));
  EXPECT_EQ(platform::DirectoryExists(dir_ / "Dir"), Here(true, false));

  // The plan guard reads paths as the file system does.
  const std::string dir = dir_ / "dir";
  struct Row {
    const char* what;
    AFilenamesConstainer files;
    bool collidesOnWindows, collidesOnPosix;
  };
  const Row rows[] = {
      {"targets that differ in case",
       {{"a.txt", dir, "X.txt"}, {"b.txt", dir, "x.TXT"}},
       true,
       false},
      {"a target that is another source but for case: renaming in place",
       {{"a.txt", dir, "B.TXT"}, {"b.txt", dir, "c.txt"}},
       false,
       false},
      {"a target that is its own source but for case", {{"a.txt", dir, "A.txt"}}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    bool collides = false;
    try {
      CheckRenamePlan(row.files, dir + SEP);
    } catch (const Exception&) {
      collides = true;
    }
    EXPECT_EQ(collides, Here(row.collidesOnWindows, row.collidesOnPosix));
  }
  // Where case is ignored, a.txt waits for b.txt to leave.
  const auto plan = MakeRenamePlan(rows[1].files, dir + SEP);
  EXPECT_EQ(plan[0].WaitsFor(), Here(std::size_t{1}, NoEntry));
}

TEST_F(PlatformTest, ANewNameThatChangesOnlyTheLetterCase) {
  struct Row {
    bool move;
    std::set<std::string> namesOnWindows, namesOnPosix;
    std::size_t copiedOnWindows, copiedOnPosix;
  };
  // A copy onto the source itself fails, as the same file is never both read and
  // written; a move renames it.
  const Row rows[] = {
      {false, {"a.txt"}, {"A.txt", "a.txt"}, 0, 1},
      {true, {"A.txt"}, {"A.txt"}, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.move ? "move" : "copy");
    WriteFile(dir_ / "dir/a.txt", "content");
    const TRenameSummary summary =
        GoRename({{"a.txt", dir_ / "dir", "A.txt"}}, dir_ / "dir", row.move);
    EXPECT_EQ(Names(dir_ / "dir"), Here(row.namesOnWindows, row.namesOnPosix));
    EXPECT_EQ(summary.Copied, Here(row.copiedOnWindows, row.copiedOnPosix));
    EXPECT_EQ(ReadFile(dir_ / "dir/A.txt"), "content");
    fs::remove_all(PathOf(dir_ / "dir"));
  }
}

TEST_F(PlatformTest, NamesAsADirectoryComparesThem) {
  // Each character's simple upper case, on both systems; what is not UTF-8 as ASCII.
  const std::pair<std::string, std::string> folds[] = {
      {"img_0001.Jpg", "IMG_0001.JPG"},
      {"\u00e4pfel \u00c4", "\u00c4PFEL \u00c4"},
      {"\u03c3 \u0436", "\u03a3 \u0416"},
      {"stra\u00dfe", "STRA\u00dfE"},
      {"bad\xff byte\xc3", "BAD\xff BYTE\xc3"},
  };
  for (const auto& [name, folded] : folds)
    EXPECT_EQ(platform::FoldLetterCase(name), folded) << name;

  EXPECT_EQ(platform::IgnoresLetterCase(dir_.path), Here(true, false));
  EXPECT_EQ(Names(dir_.path), std::set<std::string>{}) << "the probe was left behind";

  WriteFile(dir_ / "a/.hidden", "");
  WriteFile(dir_ / "a/file", "");
  fs::create_directory(PathOf(dir_ / "a/sub"));
  const auto listed = platform::ListNames(dir_ / "a");
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{".hidden", "file", "sub"}));
  EXPECT_TRUE(platform::ListNames(dir_ / "missing").empty());

  // Resolved as far as the directory exists, the rest part by part; no closing separator.
  const std::string base = platform::ResolvedDirectory(dir_.path);
  const std::string a = base + SEP + "a";
  EXPECT_EQ(platform::ResolvedDirectory(dir_ / "a/./sub/../x/y/"), a + SEP + "x" + SEP + "y");
  EXPECT_EQ(platform::ResolvedDirectory(dir_ / "a//b/../../a"), a);
  EXPECT_EQ(platform::ResolvedDirectory(dir_ / "missing/../a/"), a);
#ifndef _WIN32
  fs::create_directory_symlink("a/sub", PathOf(dir_ / "link"));
  EXPECT_EQ(platform::ResolvedDirectory(dir_ / "link/.."), a);
#endif
}

TEST_F(PlatformTest, ACopyReportsAsItGoesAndStopsWhenAsked) {
  const std::size_t size = std::size_t{20} << 20;
  WriteFile(dir_ / "big", Pattern(size));
  std::vector<unsigned long long> reports;
  ASSERT_TRUE(
      platform::CopyFileTo(dir_ / "big", dir_ / "copy", nullptr, [&](unsigned long long Written) {
        reports.push_back(Written);
        return true;
      }));
  ASSERT_GE(reports.size(), 2u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), size);
  EXPECT_EQ(ReadFile(dir_ / "copy"), ReadFile(dir_ / "big"));

  // Stopped after its first piece: the existing target stays as it was, a new one is
  // never made, and no temporary file is left.
  for (const char* target : {"copy", "new"}) {
    int pieces = 0;
    const platform::Outcome stopped = platform::CopyFileTo(
        dir_ / "big", dir_ / target, nullptr, [&](unsigned long long) { return ++pieces < 1; });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(pieces, 1);
  }
  EXPECT_EQ(Names(dir_.path), (std::set<std::string>{"big", "copy"}));
  EXPECT_EQ(ReadFile(dir_ / "copy"), ReadFile(dir_ / "big"));
}

// What an interrupted run may leave behind is known by its name, and nothing else is.
TEST_F(PlatformTest, TemporaryNames) {
  const std::pair<const char*, bool> rows[] = {
      {".tessaloom-0123456789abcdef.tmp", true},      // a copy not yet in its place
      {".tessaloom-case-probe-4321-7.tmp", true},     // a letter-case probe
      {".tessaloom-swap-1", false},                   // a file the run gave a name for a while
      {"tessaloom-0123456789abcdef.tmp", false},      // not hidden
      {".tessaloom-0123456789abcdef.tmp.jpg", false}  // a name of the user's
  };
  for (const auto& [name, temporary] : rows)
    EXPECT_EQ(platform::IsTemporaryName(name), temporary) << name;

  // The names a copy really writes, seen while it writes them.
  WriteFile(dir_ / "src", Pattern(std::size_t{3} << 20));
  WriteFile(dir_ / "dst", "old");
  std::set<std::string> seen;
  platform::InjectedCopyFaults().ChunkCopied = [&] {
    for (const std::string& name : platform::ListNames(dir_.path))
      if (name != "src" && name != "dst") seen.insert(name);
  };
  const platform::Outcome copied = platform::CopyFileTo(dir_ / "src", dir_ / "dst");
  platform::InjectedCopyFaults() = {};
  ASSERT_TRUE(copied) << copied.Reason;
  ASSERT_FALSE(seen.empty());
  for (const std::string& name : seen) EXPECT_TRUE(platform::IsTemporaryName(name)) << name;
  EXPECT_EQ(Names(dir_.path), (std::set<std::string>{"dst", "src"}));
}

// The calendar fields of UTC, as the C library's gmtime gives them, and the journal's text.
TEST(PlatformTime, UtcTime) {
  const auto text = [](const std::tm& Time) {
    char written[32];
    std::strftime(written, sizeof written, "%Y-%m-%dT%H:%M:%SZ", &Time);
    return std::string(written);
  };
  const std::pair<std::time_t, const char*> rows[] = {
      {0, "1970-01-01T00:00:00Z"},          {-1, "1969-12-31T23:59:59Z"},
      {951868799, "2000-02-29T23:59:59Z"},  {1797410400, "2026-12-16T08:40:00Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
  };
  for (const auto& [time, expected] : rows) EXPECT_EQ(text(platform::UtcTime(time)), expected);

  for (std::time_t time = 0; time < 4102444800; time += 86400 * 29 + 3607) {
    const std::tm ours = platform::UtcTime(time), theirs = *std::gmtime(&time);
    ASSERT_EQ(text(ours), text(theirs)) << time;
    ASSERT_EQ(ours.tm_wday, theirs.tm_wday) << time;
    ASSERT_EQ(ours.tm_yday, theirs.tm_yday) << time;
    ASSERT_EQ(ours.tm_isdst, theirs.tm_isdst) << time;
  }
}

// A file kept under a free name (Name, Name.2, ...) is found again by that name and its
// identity; another file of the kind is not.
TEST_F(PlatformTest, KeptFilesAreFoundAgain) {
  const TrashIn trash(dir_ / "data");  // POSIX looks in the trash first: the test's own
  fs::create_directories(PathOf(dir_ / "d"));
  fs::create_directories(PathOf(dir_ / "kept"));
  const std::pair<const char*, bool> rows[] = {
      {"photo.jpg", true},      {"photo.jpg.2", true}, {"photo.jpg.12", true},
      {"photo.jpg.old", false}, {"photo.jpgs", false},
  };
  for (const auto& [name, kept] : rows) {
    SCOPED_TRACE(name);
    const std::string path = dir_ / ("kept/" + std::string(name));
    WriteFile(path, name);
    platform::FileState was;
    ASSERT_TRUE(platform::GetFileState(path, was));
    platform::Trashed where;
    EXPECT_EQ(platform::FindInTrash(dir_ / "d/photo.jpg", was, dir_ / "kept", where), kept);
    EXPECT_EQ(where.TrashedPath, kept ? path : "");
  }
}

// The two ends of a long file, or the whole of one no longer than both.
TEST_F(PlatformTest, TheEndsOfAFile) {
  const std::string content = Pattern(200000);
  WriteFile(dir_ / "big", content);
  std::string head, tail = "earlier";
  ASSERT_TRUE(platform::ReadFileEnds(dir_ / "big", 1000, head, tail));
  EXPECT_EQ(head, content.substr(0, 1000));
  EXPECT_EQ(tail, content.substr(content.size() - 1000));
  ASSERT_TRUE(platform::ReadFileEnds(dir_ / "big", content.size() / 2, head, tail));
  EXPECT_EQ(head, content);
  EXPECT_EQ(tail, "");
  EXPECT_FALSE(platform::ReadFileEnds(dir_ / "missing", 1000, head, tail));
}

TEST_F(PlatformTest, ReadOnlyFiles) {
  // Windows keeps a read-only file from being deleted; POSIX asks only the directory.
  WriteFile(dir_ / "gone.txt", "x");
  SetReadOnly(dir_ / "gone.txt");
  EXPECT_EQ(platform::RemoveFile(dir_ / "gone.txt"), Here(false, true));
  EXPECT_EQ(platform::FileExists(dir_ / "gone.txt"), Here(true, false));

  // A move that has to copy deletes the source afterwards, which a read-only source on
  // Windows refuses: it stays beside its copy.
  WriteFile(dir_ / "in/src.txt", "content");
  SetReadOnly(dir_ / "in/src.txt");
  platform::InjectedCopyFaults().RenameRefused = true;
  const TRenameSummary summary =
      GoRename({{"src.txt", dir_ / "in", "dst.txt"}}, dir_ / "out", true);
  platform::InjectedCopyFaults().RenameRefused = false;
  EXPECT_EQ(summary.Copied, 1u);
  EXPECT_EQ(summary.Deleted, Here(0u, 1u));
  EXPECT_EQ(platform::FileExists(dir_ / "in/src.txt"), Here(true, false));
  EXPECT_TRUE(platform::FileExists(dir_ / "out/dst.txt"));

  // Neither replaces a read-only file with a copy or a settings save.
  WriteFile(dir_ / "kept.txt", "old");
  SetReadOnly(dir_ / "kept.txt");
  EXPECT_FALSE(platform::CopyFileTo(dir_ / "out/dst.txt", dir_ / "kept.txt"));
  EXPECT_THROW(platform::WriteFileAtomically(dir_ / "kept.txt", "new"), EFCreateError);
  EXPECT_EQ(ReadFile(dir_ / "kept.txt"), "old");
}

TEST_F(PlatformTest, NamesAreUtf8AtTheInterface) {
  // Windows stores names as UTF-16, POSIX as bytes; both come back as the same UTF-8.
  const std::string name = "\xC3\x84pfel \xE2\x82\xAC \xF0\x9F\x8D\x8E.txt";  // "Äpfel € 🍎.txt"
  platform::WriteFileAtomically(dir_ / name, "fruit");
  AFilenamesConstainer files;
  _ReadDir(dir_.path, &files, "*.TXT", false);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].InputFileName, name);
  ASSERT_TRUE(platform::CopyFileTo(dir_ / name, dir_ / ("copy of " + name)));
  EXPECT_EQ(ReadFile(dir_ / ("copy of " + name)), "fruit");

  // Bytes that are not UTF-8 name a file on POSIX only; Windows never guesses a name.
  const std::string notUtf8 = dir_ / "\xFF\xFE.txt";
  bool written = true;
  try {
    platform::WriteFileAtomically(notUtf8, "x");
  } catch (const EFCreateError&) {
    written = false;
  }
  EXPECT_EQ(written, Here(false, true));
  EXPECT_EQ(platform::FileExists(notUtf8), Here(false, true));
}

TEST_F(PlatformTest, WhereTheProgramLives) {
  const std::string exe = platform::ExecutablePath();
  EXPECT_TRUE(platform::FileExists(exe)) << exe;
  const std::string name = exe.substr(exe.rfind(SEP) + 1);
  EXPECT_EQ(name, Here<std::string>("platform_test.exe", "platform_test"));

  const std::string home = platform::HomeDirectory();
  EXPECT_EQ(home.back(), SEP);
  EXPECT_TRUE(platform::DirectoryExists(home)) << home;

  SetEnvironment("APPDATA", dir_ / "appdata");
  SetEnvironment("XDG_CONFIG_HOME", dir_ / "xdg");
  fs::create_directory(PathOf(dir_ / "appdata"));
  // A writable executable directory holds the settings; a missing one cannot.
  EXPECT_EQ(platform::SettingsDirectory(dir_.path, "tool.ini"), dir_.path + SEP);
  EXPECT_EQ(platform::SettingsDirectory(dir_ / "missing", "tool.ini"),
            Here(dir_ / "appdata/tessaloom/", dir_ / "xdg/tessaloom/"));
  EXPECT_TRUE(platform::DirectoryExists(Here(dir_ / "appdata/tessaloom", dir_ / "xdg/tessaloom")));
#ifdef _WIN32
  // Installed (its uninstaller beside it): the settings live per user although the
  // directory is writable, unless an INI file is already there.
  WriteFile(dir_ / "uninstall.exe", "");
  EXPECT_EQ(platform::SettingsDirectory(dir_.path, "tool.ini"), dir_ / "appdata/tessaloom/");
  WriteFile(dir_ / "tool.ini", "");
  EXPECT_EQ(platform::SettingsDirectory(dir_.path, "tool.ini"), dir_.path + SEP);
#endif
}

}  // namespace
}  // namespace tessaloom
