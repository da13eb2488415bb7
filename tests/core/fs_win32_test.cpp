// The Windows side of the platform layer: files, copy, move and flush.
#ifdef _WIN32
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common.h"
#include "errors.h"
#include "platform/fs.h"
#include "platform/journalfs.h"
#include "testsupport.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;
using namespace test;

DWORD AttributesOf(const std::string& Path) {
  return ::GetFileAttributesW(PathOf(Path).c_str());
}

void SetAttributes(const std::string& Path, DWORD Attributes) {
  ASSERT_TRUE(::SetFileAttributesW(PathOf(Path).c_str(), Attributes)) << Path;
}

constexpr long long Year2001 = 978307200;  // seconds since 1970

FILETIME FileTimeOf(long long UnixSeconds) {
  const auto ticks =
      static_cast<unsigned long long>(UnixSeconds * 10'000'000 + 116444736000000000LL);
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void SetModified(const std::string& Path, long long UnixSeconds) {
  HANDLE file = ::CreateFileW(PathOf(Path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Path;
  const FILETIME time = FileTimeOf(UnixSeconds);
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &time));
  ::CloseHandle(file);
}

long long Modified(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(::GetFileAttributesExW(PathOf(Path).c_str(), GetFileExInfoStandard, &data)) << Path;
  const unsigned long long ticks =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  return static_cast<long long>(ticks - 116444736000000000ULL) / 10'000'000;
}

// Another program's handle on a file, sharing only what Share allows.
class OpenedElsewhere {
 public:
  OpenedElsewhere(const std::string& Path, DWORD Access, DWORD Share)
      : handle(::CreateFileW(PathOf(Path).c_str(), Access, Share, nullptr, OPEN_EXISTING, 0,
                             nullptr)) {}
  ~OpenedElsewhere() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  bool Valid() const { return handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle;
};

// A Windows tree: files in mixed case, hidden and system ones, and a hidden directory.
TEST(ReadDirectoryTest, ListsInNameOrderWithTheAttributes) {
  TempDir dir;
  for (const char* sub : {"aDir", "sub\\deep", "sub2", "Zed", "hid"})
    fs::create_directories(PathOf(dir / sub));
  for (const char* file : {"_x.txt", "IMG_2.jpg", "B.TXT", "a.txt", "IMG_10.jpg", "A.JPG",
                           ".dot.txt", "hidden.txt", "system.txt", "aDir\\f.txt", "sub\\b.txt",
                           "sub\\deep\\c.txt", "sub2\\d.txt", "Zed\\z.txt", "hid\\e.txt"})
    WriteFile(dir / file, "x");
  SetAttributes(dir / "hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(dir / "system.txt", FILE_ATTRIBUTE_SYSTEM);
  SetAttributes(dir / "hid", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);

  struct Seen {
    bool file, directory, hidden;
    bool operator==(const Seen&) const = default;
  };
  std::vector<std::pair<std::string, Seen>> seen;
  for (const DirEntry& entry : ReadDirectory(dir.path))
    seen.emplace_back(entry.Name, Seen{entry.IsFile, entry.IsDirectory, entry.Hidden});
  const std::vector<std::pair<std::string, Seen>> expected = {
      {".dot.txt", {true, false, false}},  {"A.JPG", {true, false, false}},
      {"a.txt", {true, false, false}},     {"aDir", {false, true, false}},
      {"B.TXT", {true, false, false}},     {"hid", {false, true, true}},
      {"hidden.txt", {true, false, true}}, {"IMG_10.jpg", {true, false, false}},
      {"IMG_2.jpg", {true, false, false}}, {"sub", {false, true, false}},
      {"sub2", {false, true, false}},      {"system.txt", {true, false, true}},
      {"Zed", {false, true, false}},       {"_x.txt", {true, false, false}},
  };
  EXPECT_EQ(seen, expected);

  // A directory's files first, then its subdirectories depth first.
  AFilenamesConstainer files;
  _ReadDir(dir.path, &files, "?.*", true);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const TFilenameContainer& file : files)
    listed.emplace_back(file.InputFileDir, file.InputFileName);
  const std::string r = dir.path;
  const std::vector<std::pair<std::string, std::string>> order = {
      {r, "A.JPG"},
      {r, "a.txt"},
      {r, "B.TXT"},
      {r + "\\aDir", "f.txt"},
      {r + "\\sub", "b.txt"},
      {r + "\\sub\\deep", "c.txt"},
      {r + "\\sub2", "d.txt"},
      {r + "\\Zed", "z.txt"},
  };
  EXPECT_EQ(listed, order);
  EXPECT_TRUE(ReadDirectory(dir / "missing").empty());
}

TEST(CopyFileToTest, CopiesContentAndModifiedTimeButNoAttributes) {
  TempDir source;
  TempDir same;
  std::vector<std::string> targetDirs = {same.path};
  std::unique_ptr<TempDir> otherDir;
  if (const std::string other = OtherFileSystemBase(); !other.empty()) {
    otherDir = std::make_unique<TempDir>(other);
    targetDirs.push_back(otherDir->path);
  }
  const std::string contents[] = {"", "x", Pattern(3 * (1 << 20) + 17)};
  for (const std::string& dir : targetDirs) {
    for (const std::string& content : contents) {
      SCOPED_TRACE(dir + " size " + std::to_string(content.size()));
      const std::string from = source / "photo.jpg";
      const std::string to = dir + "\\copy.jpg";
      WriteFile(from, content);
      SetModified(from, Year2001);
      SetAttributes(from, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

      FileState copied;
      ASSERT_TRUE(CopyFileTo(from, to, &copied));
      EXPECT_EQ(ReadFile(to), content);
      EXPECT_EQ(ReadFile(from), content);
      EXPECT_EQ(Modified(to), Year2001);
      EXPECT_EQ(copied.Size, content.size());
      EXPECT_EQ(copied.ModifiedNs, Year2001 * 1'000'000'000);
      EXPECT_EQ(AttributesOf(to) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
      EXPECT_EQ(Names(dir), std::set<std::string>{"copy.jpg"});
      SetAttributes(from, FILE_ATTRIBUTE_NORMAL);
      fs::remove(PathOf(to));
    }
  }
}

TEST(CopyFileToTest, ReplacesAnExistingTargetWholeKeepingItsHiddenAttribute) {
  TempDir dir;
  WriteFile(dir / "new", "short");
  WriteFile(dir / "old", std::string(10000, 'o'));
  SetAttributes(dir / "old", FILE_ATTRIBUTE_HIDDEN);

  ASSERT_TRUE(CopyFileTo(dir / "new", dir / "old"));
  EXPECT_EQ(ReadFile(dir / "old"), "short");
  EXPECT_EQ(AttributesOf(dir / "old") & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"new", "old"}));
}

TEST(CopyFileToTest, RefusesWithoutTouchingAnything) {
  TempDir dir;
  const std::string from = dir / "a.txt";
  WriteFile(from, "source");
  ASSERT_TRUE(::CreateHardLinkW(PathOf(dir / "hardlink").c_str(), PathOf(from).c_str(), nullptr));
  fs::create_directory(PathOf(dir / "subdir"));
  WriteFile(dir / "plainfile", "plain");
  WriteFile(dir / "readonly", "readonly");
  SetAttributes(dir / "readonly", FILE_ATTRIBUTE_READONLY);
  WriteFile(dir / "busy.txt", "busy");
  const OpenedElsewhere writer(dir / "busy.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer.Valid());

  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"target is the source", from, from},
      {"target spelled differently", from, dir.path + "/.\\\\A.TXT"},
      {"target is a hard link of the source", from, dir / "hardlink"},
      {"target is a directory", from, dir / "subdir"},
      {"empty target name", from, dir / "subdir\\"},
      {"target directory missing", from, dir / "missing\\a.txt"},
      {"target directory is a file", from, dir / "plainfile\\a.txt"},
      {"target is read-only", from, dir / "readonly"},
      {"target is a device", from, dir / "subdir\\NUL"},
      {"source missing", dir / "missing.txt", dir / "new.txt"},
      {"source is a directory", dir / "subdir", dir / "new.txt"},
      {"source is a device", dir / "NUL", dir / "new.txt"},
      {"source is being written", dir / "busy.txt", dir / "new.txt"},
  };
  const std::set<std::string> before = Names(dir.path);
  for (const Case& c : cases) {
    EXPECT_FALSE(CopyFileTo(c.from, c.to)) << c.what;
    EXPECT_EQ(ReadFile(from), "source") << c.what;
    EXPECT_EQ(ReadFile(dir / "readonly"), "readonly") << c.what;
    EXPECT_EQ(ReadFile(dir / "plainfile"), "plain") << c.what;
    EXPECT_EQ(Names(dir.path), before) << c.what;
    EXPECT_TRUE(fs::is_empty(PathOf(dir / "subdir"))) << c.what;
  }
}

TEST(MoveFileToTest, RenamesWithinAVolumeKeepingTimes) {
  TempDir dir;
  fs::create_directory(PathOf(dir / "out"));
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "b.txt", "b");
  WriteFile(dir / "out\\b.txt", "older b");
  SetModified(dir / "a.txt", Year2001);

  EXPECT_EQ(MoveFileTo(dir / "a.txt", dir / "out\\new.txt"), MoveResult::Moved);
  EXPECT_EQ(ReadFile(dir / "out\\new.txt"), "a");
  EXPECT_EQ(Modified(dir / "out\\new.txt"), Year2001);
  EXPECT_EQ(MoveFileTo(dir / "b.txt", dir / "out\\b.txt"), MoveResult::Moved);
  EXPECT_EQ(ReadFile(dir / "out\\b.txt"), "b");
  EXPECT_EQ(Names(dir.path), std::set<std::string>{"out"});
}

TEST(MoveFileToTest, AnswersWhenItCannotRename) {
  TempDir dir;
  const std::string from = dir / "a.txt";
  WriteFile(from, "source");
  ASSERT_TRUE(::CreateHardLinkW(PathOf(dir / "hardlink").c_str(), PathOf(from).c_str(), nullptr));
  WriteFile(dir / "readonly", "readonly");
  SetAttributes(dir / "readonly", FILE_ATTRIBUTE_READONLY);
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
      {"target directory missing", from, dir / "missing\\a.txt", MoveResult::CopyInstead},
      {"other volume", from, otherDir ? *otherDir / "a.txt" : "", MoveResult::CopyInstead},
  };
  const std::set<std::string> before = Names(dir.path);
  for (const Case& c : cases) {
    if (c.to.empty()) continue;  // no second volume here
    EXPECT_EQ(MoveFileTo(c.from, c.to), c.expected) << c.what;
    EXPECT_EQ(ReadFile(from), "source") << c.what;
    EXPECT_EQ(Names(dir.path), before) << c.what;
    if (otherDir) {
      EXPECT_TRUE(fs::is_empty(otherDir->path)) << c.what;
    }
  }

  {
    // A source that another program holds open without letting it be renamed.
    const OpenedElsewhere reader(from, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.Valid());
    EXPECT_EQ(MoveFileTo(from, dir / "new"), MoveResult::CopyInstead);
  }
  InjectedCopyFaults().RenameRefused = true;
  EXPECT_EQ(MoveFileTo(from, dir / "new"), MoveResult::CopyInstead);
  InjectedCopyFaults() = {};
  EXPECT_EQ(Names(dir.path), before);
}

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

  std::ofstream(PathOf(dir / "grown"), std::ios::app) << " and more";
  ASSERT_TRUE(CopyFileTo(dir / "kept.copy", dir / "replaced"));  // a new file of that name
  SetAttributes(dir / "readonly", FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(RemoveCopiedSource(dir / "same", same));
  EXPECT_FALSE(RemoveCopiedSource(dir / "grown", grown));
  EXPECT_FALSE(RemoveCopiedSource(dir / "replaced", replaced));
  EXPECT_FALSE(RemoveCopiedSource(dir / "readonly", readonly));
  EXPECT_FALSE(RemoveCopiedSource(dir / "same", same));  // already gone
  EXPECT_EQ(Names(dir.path),
            (std::set<std::string>{"kept", "kept.copy", "grown", "grown.copy", "replaced",
                                   "replaced.copy", "readonly", "readonly.copy", "same.copy"}));
}

TEST(FlushFileSystemsTest, FlushesTheCopiesAndReportsFailure) {
  TempDir dir;
  WriteFile(dir / "a", "a");
  FileState copied;
  ASSERT_TRUE(CopyFileTo(dir / "a", dir / "a.copy", &copied));
  EXPECT_TRUE(FlushFileSystems({dir.path, dir.path + "\\"}));
  EXPECT_TRUE(FlushFileSystems({}));
  EXPECT_FALSE(FlushFileSystems({dir.path, dir / "missing"}));

  // A copy that cannot be opened to flush it keeps its source from being deleted.
  ASSERT_TRUE(CopyFileTo(dir / "a", dir / "b.copy", &copied));
  {
    const OpenedElsewhere exclusive(dir / "b.copy", GENERIC_READ, 0);
    ASSERT_TRUE(exclusive.Valid());
    EXPECT_FALSE(FlushFileSystems({dir.path}));
  }
  InjectedCopyFaults().FlushFails = true;
  EXPECT_FALSE(FlushFileSystems({dir.path}));
  InjectedCopyFaults() = {};
}

TEST(WriteFileAtomicallyTest, ReplacesTheFileWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir / "tool.ini";
  WriteFileAtomically(path, "first");
  EXPECT_EQ(ReadFile(path), "first");
  SetAttributes(path, FILE_ATTRIBUTE_HIDDEN);
  WriteFileAtomically(path, "second\r\n");
  EXPECT_EQ(ReadFile(path), "second\r\n");
  EXPECT_EQ(AttributesOf(path) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_EQ(Names(dir.path), std::set<std::string>{"tool.ini"});

  fs::create_directory(PathOf(dir / "subdir"));
  EXPECT_THROW(WriteFileAtomically(dir / "subdir", "x"), EFCreateError);
  EXPECT_THROW(WriteFileAtomically(dir / "missing\\tool.ini", "x"), EFCreateError);
  {
    // Another program holds it open and lets nobody replace it.
    const OpenedElsewhere reader(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.Valid());
    EXPECT_THROW(WriteFileAtomically(path, "third"), EFCreateError);
  }
  EXPECT_EQ(ReadFile(path), "second\r\n");
  EXPECT_EQ(Names(dir.path), (std::set<std::string>{"subdir", "tool.ini"}));
}

TEST(ReadWholeFileTest, TellsMissingFromUnreadable) {
  TempDir dir;
  const std::string content = Pattern(100000);
  WriteFile(dir / "big", content);
  std::string read = "earlier";
  EXPECT_TRUE(ReadWholeFile(dir / "big", read));
  EXPECT_EQ(read, content);
  EXPECT_FALSE(ReadWholeFile(dir / "missing", read));

  fs::create_directory(PathOf(dir / "subdir"));
  EXPECT_THROW(ReadWholeFile(dir / "subdir", read), EFOpenError);
  const OpenedElsewhere exclusive(dir / "big", GENERIC_READ, 0);
  ASSERT_TRUE(exclusive.Valid());
  EXPECT_THROW(ReadWholeFile(dir / "big", read), EFOpenError);
}

// Under Wine the Recycle Bin is the freedesktop.org trash of the Linux home. These tests
// give it one of their own before the shell first looks for it, so that nothing of theirs
// reaches the user's; on Windows they use the bin and take back all they put in it.
class RecycleBinTest : public ::testing::Test {
 protected:
  static bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
  }

  // The directory holding Wine's trash (Trash\files, Trash\info) for this process, off
  // the drive of the files, as the home is; not made yet, as Wine's shell needs it.
  static std::string WineDataHome() {
    static const TempDir dir("Z:\\tmp");
    static const bool set = [] {
      using UnixName = char*(CDECL*)(const wchar_t*);
      const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
      char* name = unixName ? unixName(PathOf(dir.path).c_str()) : nullptr;
      if (!name) return false;
      const std::string value = std::string(name) + "/data";
      ::HeapFree(::GetProcessHeap(), 0, name);
      return _wputenv_s(L"XDG_DATA_HOME", PathOf(value).c_str()) == 0;
    }();
    EXPECT_TRUE(set);
    return dir / "data";
  }

  void SetUp() override {
    if (UnderWine()) WineDataHome();
  }

  // Moved is the file that was Before. Wine numbers volumes by drive letter: its trash,
  // off the files' drive, seems another volume.
  static void ExpectSameFile(FileState Moved, const FileState& Before) {
    if (UnderWine()) Moved.Device = Before.Device;
    EXPECT_EQ(Moved, Before);
  }

  std::set<std::string> InWineTrash(const char* Part) {
    return UnderWine() ? Names(WineDataHome() + "\\Trash\\" + Part) : std::set<std::string>{};
  }
};

TEST_F(RecycleBinTest, AReplacedFileGoesToTheBinAndComesBack) {
  TempDir dir;
  std::unique_ptr<TempDir> otherDir;
  if (const std::string other = OtherFileSystemBase(); !other.empty())
    otherDir = std::make_unique<TempDir>(other);
  struct Case {
    const char* name;
    std::string content, keepDir;
  };
  // The same name twice: both are in the bin together.
  std::vector<Case> cases = {{"photo.jpg", "first", dir / "run.kept"},
                             {"two words \xC3\xBC.txt", "second", dir / "run.kept"},
                             {"photo.jpg", Pattern(100000), dir / "run.kept"}};
  // Without a journal, or with one on another volume: the file is still recycled.
  cases.push_back({"no journal.txt", "fourth", ""});
  if (otherDir) cases.push_back({"other.txt", "fifth", *otherDir / "run.kept"});

  std::vector<Trashed> trashed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    WriteFile(path, c.content);
    FileState before;
    ASSERT_TRUE(GetFileState(path, before));
    Trashed where;
    const Outcome outcome = MoveToTrash(path, c.keepDir, where);
    ASSERT_TRUE(outcome) << outcome.Reason;
    EXPECT_FALSE(fs::exists(PathOf(path)));
    EXPECT_EQ(ReadFile(where.TrashedPath), c.content);
    FileState inBin;
    EXPECT_TRUE(GetFileState(where.TrashedPath, inBin));
    ExpectSameFile(inBin, before);
    EXPECT_TRUE(fs::exists(PathOf(where.InfoPath))) << where.InfoPath;
    // Nothing kept beside the journal or left beside the file.
    if (!c.keepDir.empty()) {
      EXPECT_FALSE(fs::exists(PathOf(c.keepDir)));
    }
    EXPECT_TRUE(Names(dir.path).empty());
    trashed.push_back(where);
  }
  if (UnderWine()) {
    EXPECT_EQ(InWineTrash("files").size(), cases.size());
    EXPECT_EQ(InWineTrash("info").size(), cases.size());
  }

  for (std::size_t i = cases.size(); i-- > 0;) {
    SCOPED_TRACE(cases[i].name);
    const std::string path = dir / cases[i].name;
    const Outcome outcome = RestoreFromTrash(trashed[i], path);
    ASSERT_TRUE(outcome) << outcome.Reason;
    EXPECT_EQ(ReadFile(path), cases[i].content);
    EXPECT_FALSE(fs::exists(PathOf(trashed[i].TrashedPath)));
    EXPECT_FALSE(fs::exists(PathOf(trashed[i].InfoPath)));
    fs::rename(PathOf(path), PathOf(dir / ("back " + std::to_string(i))));
  }
  EXPECT_TRUE(InWineTrash("files").empty());
  EXPECT_TRUE(InWineTrash("info").empty());
}

TEST_F(RecycleBinTest, WhatTheBinDeletesIsKeptWithTheJournalOrBesideItself) {
  if (!UnderWine()) GTEST_SKIP() << "the bin takes every file here";
  // A name in the trash's files with no record of it: Wine's shell, failing to put the
  // file there, deletes it for good.
  const std::string taken = WineDataHome() + "\\Trash\\files\\taken.txt";
  fs::create_directories(PathOf(taken));
  for (const bool journal : {true, false}) {
    SCOPED_TRACE(journal ? "with a journal" : "without a journal");
    TempDir dir;
    const std::string path = dir / "taken.txt", keepDir = journal ? dir / "run.kept" : "";
    WriteFile(path, "replaced");
    FileState before;
    ASSERT_TRUE(GetFileState(path, before));
    Trashed where;
    const Outcome outcome = MoveToTrash(path, keepDir, where);
    ASSERT_TRUE(outcome) << outcome.Reason;
    if (journal) {
      EXPECT_EQ(where.TrashedPath, dir / "run.kept\\taken.txt");
    } else {
      EXPECT_TRUE(where.TrashedPath.starts_with(dir / ".tessaloom-")) << where.TrashedPath;
    }
    EXPECT_EQ(where.InfoPath, "");
    EXPECT_EQ(ReadFile(where.TrashedPath), "replaced");
    FileState kept;
    EXPECT_TRUE(GetFileState(where.TrashedPath, kept));
    EXPECT_EQ(kept, before);

    ASSERT_TRUE(RestoreFromTrash(where, path));
    EXPECT_EQ(ReadFile(path), "replaced");
    const std::set<std::string> left = journal ? std::set<std::string>{"run.kept", "taken.txt"}
                                               : std::set<std::string>{"taken.txt"};
    EXPECT_EQ(Names(dir.path), left);
    if (journal) {
      EXPECT_TRUE(Names(keepDir).empty());
    }
  }
  fs::remove(PathOf(taken));
  EXPECT_TRUE(InWineTrash("files").empty());
  EXPECT_TRUE(InWineTrash("info").empty());
}

}  // namespace
}  // namespace tessaloom::platform
#endif
