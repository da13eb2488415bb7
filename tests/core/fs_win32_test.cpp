// The Windows side of the platform layer: directory listing, whole-file writes and reads,
// and the Recycle Bin (its copy, move and flush are in copy_test.cpp).
#ifdef _WIN32
#include <gtest/gtest.h>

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
#include "rename.h"
#include "testsupport.h"
#include "testsupport_win32.h"
#include "undo.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;
using namespace test;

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
  const DirListing listing = ReadDirectory(dir.path);
  for (const DirListing::Entry& entry : listing.Entries)
    seen.emplace_back(listing.Name(entry), Seen{entry.IsFile, entry.IsDirectory, entry.Hidden});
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
  EXPECT_TRUE(ReadDirectory(dir / "missing").Entries.empty());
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

// A file's state as GetFileInformationByHandle gives it, as journals have always held it.
FileState SystemState(const std::string& Path) {
  HANDLE file = ::CreateFileW(PathOf(Path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info)) << Path;
  ::CloseHandle(file);
  const auto join = [](DWORD High, DWORD Low) { return (ULONGLONG{High} << 32) | Low; };
  const auto ticks = static_cast<long long>(
      join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  return {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
          join(info.nFileSizeHigh, info.nFileSizeLow), (ticks - 116444736000000000LL) * 100};
}

// Undo compares each file with the state its journal holds: the platform gives the state
// the system gives, whether volume serial numbers are kept or asked each time, for files
// side by side, in other directories, on another volume, and for a hard link.
TEST(FileStateTest, IsTheSystemsWithVolumeSerialsKeptOrNot) {
  TempDir dir;
  std::vector<std::string> paths = {dir / "a.txt", dir / "b.txt", dir / "sub\\c.txt"};
  for (const std::string& path : paths) WriteFile(path, path);
  paths.push_back(dir / "sub\\a-link.txt");
  fs::create_hard_link(PathOf(paths[0]), PathOf(paths.back()));
  std::unique_ptr<TempDir> other;
  if (const std::string base = OtherFileSystemBase(); !base.empty()) {
    other = std::make_unique<TempDir>(base);
    paths.push_back(*other / "d.txt");
    WriteFile(paths.back(), "d");
  }
  const auto expectSystems = [&](const char* When) {
    for (const std::string& path : paths) {
      const FileState expected = SystemState(path);
      FileState state;
      FileIdentity id;
      EXPECT_TRUE(GetFileState(path, state) && GetFileIdentity(path, id)) << When << path;
      EXPECT_EQ(state, expected) << When << path;
      EXPECT_EQ(id, (FileIdentity{expected.Device, expected.Index})) << When << path;
    }
  };
  expectSystems("asked: ");
  const KeepVolumeSerials keep;
  expectSystems("kept, first: ");
  expectSystems("kept, again: ");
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
    // Nothing kept beside the journal (the run removes its folder at its end) or left
    // beside the file.
    EXPECT_FALSE(where.Kept);
    if (!c.keepDir.empty()) {
      EXPECT_TRUE(Names(c.keepDir).empty());
    }
    std::set<std::string> left = Names(dir.path);
    left.erase("run.kept");
    EXPECT_TRUE(left.empty());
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
    EXPECT_TRUE(where.Kept);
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

// Runs that replace many files with all their workers, again and again: every entry
// succeeds, and every replaced file is found again, in the bin or kept with the journal,
// and comes back with undo. (Workers once removed the journal's folder of kept files while
// another still needed it: "Path not found".)
TEST_F(RecycleBinTest, RepeatedRunsReplacingManyFilesLoseNone) {
  constexpr int Files = 120, Runs = 3;
  TempDir dir;
  const std::string runs = dir / "runs\\";
  for (const bool move : {false, true}) {
    for (int round = 0; round < Runs; ++round) {
      SCOPED_TRACE(std::string(move ? "move" : "copy") + ", run " + std::to_string(round));
      AFilenamesConstainer files;
      for (int i = 0; i < Files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        WriteFile(dir / ("in\\" + name), "new " + name);
        WriteFile(dir / ("out\\" + name), "old " + name);
        files.push_back({name, dir / "in", name});
      }
      TRenameOptions options;
      options.Move = move;
      options.RunsDir = runs;
      const TRenameResult run = GoRename(files, dir / "out", options);
      for (const TRenameFailure& failure : run.Failures)
        ADD_FAILURE() << failure.Source << ": " << failure.Reason;
      EXPECT_EQ(run.Copied, static_cast<std::size_t>(Files));
      // Each older file once: in the bin, or where the result says it was kept.
      std::size_t found = run.Kept.size();
      for (const TKeptFile& kept : run.Kept)
        EXPECT_EQ(ReadFile(kept.KeptAs), "old " + std::string(FileNameOf(kept.Target)));
      if (UnderWine()) found += InWineTrash("files").size();
      EXPECT_EQ(found, static_cast<std::size_t>(Files));

      const auto last = LastRun(runs);
      ASSERT_TRUE(last.has_value());
      const TRenameResult undone = UndoRun(last->JournalPath, {});
      for (const TRenameFailure& failure : undone.Failures)
        ADD_FAILURE() << "undo: " << failure.Target << ": " << failure.Reason;
      for (int i = 0; i < Files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        EXPECT_EQ(ReadFile(dir / ("out\\" + name)), "old " + name);
      }
      EXPECT_TRUE(InWineTrash("files").empty());
      EXPECT_TRUE(InWineTrash("info").empty());
      for (const char* made : {"in", "out"}) fs::remove_all(PathOf(dir / made));
    }
  }
}

}  // namespace
}  // namespace tessaloom::platform
#endif
