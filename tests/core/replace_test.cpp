// Runs that replace files no entry lists, on a small file system of their own: the older
// file leaves its place only once the new content is complete beside it, and a failed
// entry leaves its target exactly as it was.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rename.h"
#include "testsupport.h"
#include "undo.h"

namespace tessaloom {
namespace {

using namespace test;

constexpr std::size_t KiB = 1024;

// Size bytes that begin with Tag, so that files of one size differ.
std::string Content(const std::string& Tag, std::size_t Size) {
  std::string text = Pattern(Size);
  text.replace(0, Tag.size(), Tag);
  return text;
}

// What a failed check shows of a file's content: the tag it begins with, its size and a
// hash of the rest.
std::string Tag(const std::string& Content) {
  const std::size_t end = Content.find(".bin");
  return (end == std::string::npos ? "?" : Content.substr(0, end + 4)) + ", " +
         std::to_string(Content.size()) + " bytes, " +
         std::to_string(std::hash<std::string>{}(Content));
}

std::map<std::string, std::string> Tags(const std::map<std::string, std::string>& Files) {
  std::map<std::string, std::string> tags;
  for (const auto& [name, content] : Files) tags[name] = Tag(content);
  return tags;
}

// The bytes a new file on the file system of Dir can take.
unsigned long long FreeBytes(const std::string& Dir) {
  struct statvfs st {};
  if (::statvfs(Dir.c_str(), &st) != 0) return 0;
  return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

// Undoes the last run of Runs, which replaced files: every older file must come back and
// every new one leave, with nothing left in the trash.
void ExpectUndone(const std::string& Runs, const std::map<std::string, std::string>& In,
                  const std::map<std::string, std::string>& Out, const std::string& InDir,
                  const std::string& OutDir, const std::string& Trash) {
  const auto run = LastRun(Runs);
  ASSERT_TRUE(run.has_value());
  const TRenameResult undone = UndoRun(run->JournalPath, {});
  for (const TRenameFailure& failure : undone.Failures)
    ADD_FAILURE() << "undo: " << failure.Source << " -> " << failure.Target << ": "
                  << failure.Reason;
  EXPECT_EQ(Tags(Tree(OutDir)), Tags(Out));
  EXPECT_EQ(Tags(Tree(InDir)), Tags(In));
  EXPECT_TRUE(Tree(Trash + "/files").empty());
  EXPECT_TRUE(Tree(Trash + "/info").empty());
}

TEST(ReplaceTest, AReplacedFileLeavesOnlyForACompleteOne) {
  enum class Break { None, Trash, ReadOnlyTarget };
  struct Case {
    const char* what;
    bool move, sameFileSystem;
    std::size_t files, olderSize, newSize, mountSize;
    std::size_t free;  // the filler leaves this much free; 0: no filler
    Break fault;
    bool journal;
    std::size_t fewestDone, mostDone;
    const char* reason;  // in each failure's reason
    bool undo;           // then the run is undone
  } cases[] = {
      // Four copies go at once: with room for four in flight and their trash records,
      // the first to complete fits, and no fifth.
      {"copy into a nearly full file system", false, false, 8, 80 * KiB, 100 * KiB, 2048 * KiB,
       448 * KiB, Break::None, true, 1, 4, "No space left on device", true},
      {"move across file systems into a nearly full one", true, false, 8, 80 * KiB, 100 * KiB,
       2048 * KiB, 448 * KiB, Break::None, true, 1, 4, "No space left on device", true},
      // The new file fits with no page left over: the trash's record of the older one
      // finds no room.
      {"copy that leaves no room for the trash's record", false, false, 1, 80 * KiB, 100 * KiB,
       1024 * KiB, 100 * KiB, Break::None, true, 0, 0, "No space left on device", false},
      {"move on one file system", true, true, 3, 80 * KiB, 100 * KiB, 1024 * KiB, 0, Break::None,
       true, 3, 3, "", false},
      {"copy with no usable trash", false, false, 2, 8 * KiB, 10 * KiB, 1024 * KiB, 0, Break::Trash,
       false, 0, 0, "trash", false},
      {"move on one file system with no usable trash", true, true, 2, 8 * KiB, 10 * KiB, 1024 * KiB,
       0, Break::Trash, false, 0, 0, "trash", false},
      {"copy over a read-only file", false, false, 2, 8 * KiB, 10 * KiB, 1024 * KiB, 0,
       Break::ReadOnlyTarget, true, 0, 0, "read-only", false},
      {"move over a read-only file", true, true, 2, 8 * KiB, 10 * KiB, 1024 * KiB, 0,
       Break::ReadOnlyTarget, true, 0, 0, "read-only", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMount mount = TestMount::Tmpfs(c.mountSize);
    if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
    const TempDir local, runs, dataHome;
    const TrashIn home(dataHome.path);  // on another file system: the mount's own trash serves
    const std::string in = c.sameFileSystem ? mount.path + "/in" : local / "in";
    const std::string out = mount.path + "/out";
    const std::string trash = mount.path + "/.Trash-" + std::to_string(::getuid());
    fs::create_directories(PathOf(in));
    fs::create_directories(PathOf(out));

    AFilenamesConstainer files;
    std::vector<std::string> names, older, newer;
    for (std::size_t i = 0; i < c.files; ++i) {
      names.push_back("r" + std::to_string(i) + ".bin");
      older.push_back(Content("older " + names[i], c.olderSize));
      newer.push_back(Content("newer " + names[i], c.newSize));
      WriteFile(out + "/" + names[i], older[i]);
      WriteFile(in + "/" + names[i], newer[i]);
      files.push_back({names[i], in, names[i]});
      if (c.fault == Break::ReadOnlyTarget) {
        ASSERT_EQ(::chmod((out + "/" + names[i]).c_str(), 0444), 0);
      }
    }
    if (c.fault == Break::Trash) WriteFile(trash, "not a directory");
    if (c.free) {
      const unsigned long long available = FreeBytes(mount.path);
      ASSERT_GT(available, c.free);
      WriteFile(mount.path + "/filler", std::string(available - c.free, 'f'));
      ASSERT_EQ(FreeBytes(mount.path), c.free);
    }
    const auto inBefore = Tree(in), outBefore = Tree(out);

    TRenameOptions options;
    options.Move = c.move;
    if (c.journal) options.RunsDir = runs.path + "/";
    const TRenameResult result = GoRename(files, out, options);

    std::size_t done = 0;
    for (std::size_t i = 0; i < c.files; ++i) {
      SCOPED_TRACE(names[i]);
      const std::string target = out + "/" + names[i], source = in + "/" + names[i];
      const TRenameFailure* failure = nullptr;
      for (const TRenameFailure& f : result.Failures)
        if (f.Source == source) failure = &f;
      if (failure) {
        EXPECT_EQ(failure->Target, target);
        EXPECT_NE(failure->Reason.find(c.reason), std::string::npos) << failure->Reason;
        EXPECT_FALSE(failure->TargetWritten);
        EXPECT_EQ(Tag(ReadFile(target)), Tag(older[i]));
        EXPECT_EQ(Tag(ReadFile(source)), Tag(newer[i]));
        EXPECT_FALSE(fs::exists(PathOf(trash + "/files/" + names[i])));
      } else {
        ++done;
        EXPECT_EQ(Tag(ReadFile(target)), Tag(newer[i]));
        EXPECT_EQ(fs::exists(PathOf(source)), !c.move);
        EXPECT_EQ(Tag(ReadFile(trash + "/files/" + names[i])), Tag(older[i]));
        EXPECT_NE(ReadFile(trash + "/info/" + names[i] + ".trashinfo")
                      .find("\nPath=out/" + names[i] + "\n"),
                  std::string::npos);
      }
    }
    EXPECT_GE(done, c.fewestDone);
    EXPECT_LE(done, c.mostDone);
    // Nothing else: no temporary file, no second copy in the trash, no record without its
    // file.
    std::set<std::string> expected(names.begin(), names.end());
    EXPECT_EQ(Names(out), expected);
    EXPECT_EQ(Names(in).size(), c.move ? c.files - done : c.files);
    EXPECT_EQ(Tree(trash + "/files").size(), done);
    EXPECT_EQ(Tree(trash + "/info").size(), done);
    EXPECT_EQ(result.Copied, done);
    EXPECT_EQ(result.Failed, c.files - done);
    EXPECT_EQ(result.Deleted, c.move ? done : 0);
    EXPECT_EQ(result.Failures.size(), c.files - done);
    EXPECT_EQ(result.EntriesDone, c.files);
    EXPECT_FALSE(result.Cancelled);

    if (c.undo) ExpectUndone(runs.path + "/", inBefore, outBefore, in, out, trash);
  }
}

}  // namespace
}  // namespace tessaloom
#endif
