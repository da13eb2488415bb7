// Runs that rename in place, on real directories: a file's new name is another listed
// file's name (renumbering along a chain, swaps and rotations), in copy and move mode, and
// every such run undone from its journal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>

#include "rename.h"
#include "testsupport.h"
#include "undo.h"

namespace tessaloom {
namespace {

using namespace test;
using Files = std::map<std::string, std::string>;

struct Rename {
  std::string Dir, Name, NewName;  // Dir below the test directory; NewName below "d"
};

struct Case {
  const char* what;
  Files before;
  std::vector<Rename> renames;
};

const Case Cases[] = {
    {"renumbering down, listed in the order that would overwrite",
     {{"d/IMG_1", "one"}, {"d/IMG_2", "two"}, {"d/IMG_3", "three"}},
     {{"d", "IMG_1", "IMG_0"}, {"d", "IMG_2", "IMG_1"}, {"d", "IMG_3", "IMG_2"}}},
    {"renumbering up",
     {{"d/IMG_1", "one"}, {"d/IMG_2", "two"}, {"d/IMG_3", "three"}},
     {{"d", "IMG_1", "IMG_2"}, {"d", "IMG_2", "IMG_3"}, {"d", "IMG_3", "IMG_4"}}},
    {"a swap",
     {{"d/a", "A"}, {"d/b", "B"}, {"d/other", "O"}},
     {{"d", "a", "b"}, {"d", "b", "a"}, {"d", "other", "x"}}},
    {"a rotation of three beside a chain",
     {{"d/a", "A"}, {"d/b", "B"}, {"d/c", "C"}, {"d/p", "P"}, {"d/q", "Q"}},
     {{"d", "a", "b"}, {"d", "b", "c"}, {"d", "c", "a"}, {"d", "p", "q"}, {"d", "q", "r"}}},
    {"across subdirectories",
     {{"d/a", "A"}, {"d/sub/a", "sub A"}, {"d/sub/b", "sub B"}},
     {{"d", "a", "sub/a"}, {"d/sub", "a", "sub/b"}, {"d/sub", "b", "a"}}},
    {"a chain whose first new name is an unlisted file, which goes to the trash",
     {{"d/a", "A"}, {"d/b", "B"}, {"d/old", "unlisted"}},
     {{"d", "a", "b"}, {"d", "b", "old"}}},
#ifndef _WIN32
    // Here names that differ in letter case are different files (the letter-case tests
    // cover the file systems that ignore it).
    {"a swap by letter case",
     {{"d/a.jpg", "A"}, {"d/b.jpg", "B"}},
     {{"d", "a.jpg", "B.jpg"}, {"d", "b.jpg", "A.jpg"}}},
#endif
};

class InPlaceTest : public TempDirTest {
 protected:
  const TempDir data;  // the runs directory and the trash, out of the files' tree
  const std::string runs = data / "runs/";
  const TrashIn trash{data / "data"};
};

// What a run must leave: a copy keeps the sources, unless another file takes their name.
Files Expected(const Case& C, bool Move) {
  Files after = C.before;
  if (Move)
    for (const Rename& r : C.renames) after.erase(r.Dir + "/" + r.Name);
  for (const Rename& r : C.renames) after["d/" + r.NewName] = C.before.at(r.Dir + "/" + r.Name);
  return after;
}

TEST_F(InPlaceTest, RunsInPlaceAreDoneInOrderAndUndone) {
  for (const Case& c : Cases) {
    for (const bool move : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (move ? ", moved" : ", copied"));
      const TempDir tmp;
      for (const auto& [name, content] : c.before) WriteFile(tmp / name, content);
      AFilenamesConstainer files;
      for (const Rename& r : c.renames) files.push_back({r.Name, tmp / r.Dir, r.NewName});
      TRenameOptions options;
      options.Move = move;
      options.RunsDir = runs;
      const TRenameResult result = GoRename(files, tmp / "d", options);
      for (const auto& failure : result.Failures)
        ADD_FAILURE() << failure.Source << ": " << failure.Reason;
      EXPECT_EQ(result.Copied, c.renames.size());
      EXPECT_FALSE(result.Cancelled);
      EXPECT_EQ(Tree(tmp.path), Expected(c, move));  // no temporary name left

      const auto last = LastRun(runs);
      ASSERT_TRUE(last.has_value());
      const TRenameResult undone = UndoRun(last->JournalPath, {});
      for (const auto& failure : undone.Failures)
        ADD_FAILURE() << "undo: " << failure.Source << ": " << failure.Reason;
      EXPECT_EQ(Tree(tmp.path), c.before);
    }
  }
}

// A cycle is finished once begun: a cancel during a long rotation never leaves a file
// under its temporary name.
TEST_F(InPlaceTest, ACancelledRotationLeavesEveryFileWhole) {
  const TempDir tmp;
  constexpr int count = 500;
  Files before;
  AFilenamesConstainer files;
  for (int i = 0; i < count; ++i) {
    const std::string name = "f" + std::to_string(i);
    before["d/" + name] = "content " + std::to_string(i);
    files.push_back({name, tmp / "d", "f" + std::to_string((i + 1) % count)});
  }
  // Followed by a chain, which a cancel stops between two files.
  for (int i = 0; i < count; ++i) {
    const std::string name = "g" + std::to_string(i);
    before["d/" + name] = "chain " + std::to_string(i);
    files.push_back({name, tmp / "d", "g" + std::to_string(i + 1)});
  }
  for (const auto& [name, content] : before) WriteFile(tmp / name, content);
  std::atomic<bool> cancel{false};
  TRenameOptions options;
  options.Move = true;
  options.RunsDir = runs;
  options.Cancel = &cancel;
  options.Progress = [&](const TRenameProgress& Now) {
    if (Now.EntriesDone > 0) cancel = true;
  };
  const TRenameResult result = GoRename(files, tmp / "d", options);
  EXPECT_TRUE(result.Failures.empty());
  const Files after = Tree(tmp.path);
  // Each content exactly once, under a listed name.
  std::map<std::string, int> seen;
  for (const auto& [name, content] : after) {
    EXPECT_TRUE(name.starts_with("d/f") || name.starts_with("d/g")) << name;
    ++seen[content];
  }
  EXPECT_EQ(seen.size(), before.size());
  for (const auto& [content, times] : seen) EXPECT_EQ(times, 1) << content;

  const auto last = LastRun(runs);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(UndoRun(last->JournalPath, {}).Failures.empty());
  EXPECT_EQ(Tree(tmp.path), before);
}

}  // namespace
}  // namespace tessaloom
