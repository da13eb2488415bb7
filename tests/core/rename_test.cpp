/*
 * Checks batch copying and moving of files by running GoRename on real files in temporary
 * directories and comparing counts and contents afterwards. Entries are built as directory, old
 * name and new name; the returned counts go to ExpectSummary, and Tree or Names shows what is on
 * disk. Refused runs surface as an Exception, so those tests catch it, look for parts of the
 * message and confirm that the disk is as before. Planning is also tested on its own through
 * MakeRenamePlan and CheckRenamePlan, partly with sources that do not exist. The last test feeds
 * the journal of a run to UndoRun and expects the sources back.
 */
#include "rename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "errors.h"
#include "platform/fs.h"
#include "renameplan.h"
#include "testsupport.h"
#include "undo.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The separator as a string, so it can be joined to paths. The planning functions are given an
// output directory that ends in it, while GoRename is given one without.
const std::string S(1, SEP);

// Takes the directory first, but the container holds the name first, hence the swapped order in
// the return. Lists written out as braces, as in RenamingInPlaceIsNoCollision, must follow the
// container's order instead.
TFilenameContainer Entry(const std::string& Dir, const std::string& Name,
                         const std::string& NewName) {
  return {Name, Dir, NewName};
}

// A field left out of Expected is expected to be 0.
void ExpectSummary(const TRenameSummary& Summary, const TRenameSummary& Expected) {
  // Only these three counts are compared. A mismatch is reported here and not at the calling line,
  // so callers that loop over cases set a SCOPED_TRACE to tell which one failed.
  EXPECT_EQ(Summary.Copied, Expected.Copied);
  EXPECT_EQ(Summary.Failed, Expected.Failed);
  EXPECT_EQ(Summary.Deleted, Expected.Deleted);
}

TEST(GoRenameTest, CopiesIntoANewNestedOutputDirectory) {
  TempDir tmp;
  WriteFile(tmp / "in/a.txt", "a");
  WriteFile(tmp / "in/sub/b.txt", "b");
  const AFilenamesConstainer files = {Entry(tmp / "in", "a.txt", "1.txt"),
                                      Entry(tmp / "in/sub", "b.txt", "2.txt")};

  // None of out, out/x and out/x/y exists yet, so the run has to make all three levels. The
  // sources come from two directories but land side by side, because only the new name decides the
  // place below the output directory.
  ExpectSummary(GoRename(files, tmp / "out/x/y", false), {.Copied = 2});
  EXPECT_EQ(Tree(tmp / "out/x/y"),
            (std::map<std::string, std::string>{{"1.txt", "a"}, {"2.txt", "b"}}));
  EXPECT_EQ(Tree(tmp / "in"),
            (std::map<std::string, std::string>{{"a.txt", "a"}, {"sub/b.txt", "b"}}));
}

TEST(GoRenameTest, MovesWithinAFileSystemByRenaming) {
  TempDir tmp;
  WriteFile(tmp / "in/a.txt", "a");
  WriteFile(tmp / "in/sub/b.txt", "b");
  // Sets the source's time back by 24 * 3650 hours, about ten years, so that the time of a fresh
  // write could not pass for it in the comparison after the move.
  const auto old = fs::last_write_time(tmp / "in/a.txt") - std::chrono::hours(24 * 3650);
  fs::last_write_time(tmp / "in/a.txt", old);
  const AFilenamesConstainer files = {Entry(tmp / "in", "a.txt", "1.txt"),
                                      Entry(tmp / "in/sub", "b.txt", "2.txt")};

  // A move by renaming counts in both fields: two files give Copied 2 and Deleted 2, the same as a
  // copy followed by a deletion.
  ExpectSummary(GoRename(files, tmp / "out/x", true), {.Copied = 2, .Deleted = 2});
  EXPECT_EQ(Tree(tmp / "out/x"),
            (std::map<std::string, std::string>{{"1.txt", "a"}, {"2.txt", "b"}}));
  EXPECT_EQ(fs::last_write_time(tmp / "out/x/1.txt"), old);
  // Tree lists files and not directories, so this says that no file is left, not that in/sub is
  // gone.
  EXPECT_TRUE(Tree(tmp / "in").empty());
}

TEST(GoRenameTest, MovesAcrossFileSystemsInBatches) {
  TempDir in;
  // A target on another file system cannot be reached by a plain rename, so the content has to be
  // copied and the source deleted afterwards.
  const OtherFileSystem out;
  AFilenamesConstainer files;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 300; ++i) {  // more than one batch
    const std::string name = "f" + std::to_string(i);
    // Each file holds its own name, so a mix-up between entries shows: f7.moved must contain "f7".
    WriteFile(in / name, name);
    files.push_back(Entry(in.path, name, name + ".moved"));
    expected[name + ".moved"] = name;
  }
  // What must remain in the source directory after the move: nothing, unless the link case below
  // adds the file it points to.
  std::map<std::string, std::string> left;
#ifndef _WIN32
  // A moved link is replaced by a copy of its file; the file itself stays.
  WriteFile(in / "kept/file", "linked");
  // The relative link target is resolved from the directory that holds the link, so it means
  // kept/file below the source directory.
  fs::create_symlink("kept/file", in / "link");
  files.push_back(Entry(in.path, "link", "link.moved"));
  expected["link.moved"] = "linked";
  left["kept/file"] = "linked";
#endif

  // The link counts like any other entry, so where it is added both counts are 301, otherwise 300.
  ExpectSummary(GoRename(files, out.dir->path, true),
                {.Copied = files.size(), .Deleted = files.size()});
  EXPECT_EQ(Tree(out.dir->path), expected);
  EXPECT_EQ(Tree(in.path), left);
}

TEST(GoRenameTest, AFailedFlushDeletesNoSource) {
  TempDir in;
  const OtherFileSystem out;
  WriteFile(in / "a.txt", "a");
  WriteFile(in / "b.txt", "b");
  const AFilenamesConstainer files = {Entry(in.path, "a.txt", "a.txt"),
                                      Entry(in.path, "b.txt", "b.txt")};
  // Has to be set before the run. The copies themselves still succeed; only the flush that
  // precedes deleting the sources fails.
  platform::InjectedCopyFaults().FlushFails = true;

  // Copied 2 with Failed and Deleted at 0: the copies stand, but without a successful flush their
  // sources must be kept.
  ExpectSummary(GoRename(files, out.dir->path, true), {.Copied = 2});
  EXPECT_EQ(Tree(in.path), Tree(out.dir->path));
  // Two empty trees would also be equal, so the size confirms that both files are really present
  // on both sides.
  EXPECT_EQ(Tree(in.path).size(), 2u);
}

TEST(GoRenameTest, OutputDirectoryEqualToInput) {
  TempDir tmp;
  struct Case {
    const char* what;
    std::string newName;
    bool move;
    // The complete content of the directory afterwards. With an unchanged name the source is its
    // own target: the entry counts as failed, and even a move must not delete the file.
    std::map<std::string, std::string> after;
    TRenameSummary summary;
  } cases[] = {
      {"same name, copy: nothing changes", "a.txt", false, {{"a.txt", "a"}}, {.Failed = 1}},
      {"same name, move: nothing deleted", "a.txt", true, {{"a.txt", "a"}}, {.Failed = 1}},
      {"new name, copy", "b.txt", false, {{"a.txt", "a"}, {"b.txt", "a"}}, {.Copied = 1}},
      {"new name, move: renamed in place",
       "b.txt",
       true,
       {{"b.txt", "a"}},
       {.Copied = 1, .Deleted = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, since the in-place move takes a.txt away and the copy adds
    // b.txt.
    const TempDir dir;
    WriteFile(dir / "a.txt", "a");
    ExpectSummary(GoRename({Entry(dir.path, "a.txt", c.newName)}, dir.path, c.move), c.summary);
    EXPECT_EQ(Tree(dir.path), c.after);
  }
}

TEST(GoRenameTest, ReplacesAnExistingTarget) {
  TempDir tmp;
  WriteFile(tmp / "in/a.txt", "new");
  WriteFile(tmp / "in/b.txt", "new b");
  // Longer than its replacement on purpose: writing "new" over the start without cutting the rest
  // would leave "newer and longer".
  WriteFile(tmp / "out/a.txt", "older and longer");
  WriteFile(tmp / "out/b.txt", "older b");
  ExpectSummary(GoRename({Entry(tmp / "in", "a.txt", "a.txt")}, tmp / "out", false), {.Copied = 1});
  // Runs into the same output directory as the copy before it, so the final comparison also shows
  // that the second run left the first one's a.txt alone.
  ExpectSummary(GoRename({Entry(tmp / "in", "b.txt", "b.txt")}, tmp / "out", true),
                {.Copied = 1, .Deleted = 1});
  EXPECT_EQ(Tree(tmp / "out"),
            (std::map<std::string, std::string>{{"a.txt", "new"}, {"b.txt", "new b"}}));
}

// One message with the reason, before anything is touched, instead of a failure per file.
TEST(GoRenameTest, AnUnusableOutputDirectoryStopsTheRunBeforeAnything) {
  TempDir tmp;
  WriteFile(tmp / "in/a.txt", "a");
  WriteFile(tmp / "in/b.txt", "b");
  // An ordinary file in the place where a directory is needed. It must still hold this text after
  // all the attempts.
  WriteFile(tmp / "blocker", "not a directory");
  const AFilenamesConstainer files = {Entry(tmp / "in", "a.txt", "a.txt"),
                                      Entry(tmp / "in", "b.txt", "b.txt")};
  for (const bool move : {false, true}) {
    // "blocker" is a file, so neither it nor anything below it can be a directory.
    for (const std::string& outDir : {tmp / "blocker/out", tmp / "blocker"}) {
      try {
        GoRename(files, outDir, move);
        ADD_FAILURE() << outDir << " taken";
      } catch (const Exception& e) {
        // For blocker/out too, the message has to contain the path of the file that is in the way.
        EXPECT_NE(std::string(e.what()).find(tmp / "blocker"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Nothing was copied"), std::string::npos) << e.what();
      }
    }
  }
  // Checked once, after all four runs (copy and move, each into two directories); a change made by
  // any of them would still show here.
  EXPECT_EQ(Tree(tmp.path),
            (std::map<std::string, std::string>{
                {"blocker", "not a directory"}, {"in/a.txt", "a"}, {"in/b.txt", "b"}}));
}

TEST(GoRenameTest, AnEmptyListStillCreatesTheOutputDirectory) {
  TempDir tmp;
  // The output directory is made even though there is no entry to put into it, and all counts stay
  // 0.
  ExpectSummary(GoRename({}, tmp / "out/x", true), {});
  EXPECT_TRUE(fs::is_directory(tmp / "out/x"));
}

// "From → To" as the guard's message names an entry.
std::string Named(const std::string& Dir, const std::string& Name, const std::string& OutDir,
                  const std::string& NewName) {
  // With "/" as separator, Named("/in", "a.txt", "/out", "x.txt") gives "/in/a.txt → /out/x.txt".
  // The new name is kept as given, so a ".." in it appears unresolved.
  return Dir + S + Name + " \u2192 " + OutDir + S + NewName;
}

TEST(GoRenameTest, CollisionsStopTheRunBeforeAnythingIsTouched) {
  TempDir tmp;
  WriteFile(tmp / "in/a.txt", "a");
  WriteFile(tmp / "in/b.txt", "b");
  WriteFile(tmp / "in/sub/a.txt", "sub a");
  const std::string in = tmp / "in", sub = tmp / "in/sub", out = tmp / "out";
  struct Case {
    const char* what;
    AFilenamesConstainer files;
    std::string outDir;
    // The message must begin with this count. In the ".." case it is "1 file", although
    // sub/../x.txt leads to the same place as the other entry's x.txt: the entry is refused for
    // its "..", and a.txt is not drawn in.
    const char* count;
    std::vector<std::string> named;
  } cases[] = {
      {"two files with the same new name",
       {Entry(in, "a.txt", "x.txt"), Entry(in, "b.txt", "y.txt"), Entry(sub, "a.txt", "x.txt")},
       out,
       "2 files",
       {Named(in, "a.txt", out, "x.txt"), Named(sub, "a.txt", out, "x.txt")}},
      {"a new name through .., even one that stays in the output directory",
       {Entry(in, "a.txt", "x.txt"), Entry(in, "b.txt", "sub/../x.txt")},
       in,
       "1 file",
       {Named(in, "b.txt", in, "sub/../x.txt")}},
#ifdef _WIN32
      {"names differing only in case",
       {Entry(in, "a.txt", "x.txt"), Entry(in, "b.txt", "X.TXT")},
       out,
       "2 files",
       {Named(in, "a.txt", out, "x.txt"), Named(in, "b.txt", out, "X.TXT")}},
#endif
  };
  const auto before = Tree(tmp.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool move : {false, true}) {
      try {
        GoRename(c.files, c.outDir, move);
        ADD_FAILURE() << "no collision reported";
      } catch (const Exception& e) {
        const std::string message = e.what();
        // rfind with start position 0 can match only at the very beginning, so this tests for a
        // prefix.
        EXPECT_EQ(message.rfind(c.count, 0), 0u) << message;
        EXPECT_NE(message.find("Nothing was copied"), std::string::npos) << message;
        for (const std::string& line : c.named)
          EXPECT_NE(message.find("\n" + line), std::string::npos) << message << "\n-- " << line;
      }
      EXPECT_EQ(Tree(tmp.path), before);
      // Tree would not show an empty directory, so a check of its own is needed that the output
      // directory was not even created.
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// a.jpg → b.jpg and b.jpg → c.jpg into the input directory, reached by another path: the
// run must see that b.jpg there is the listed b.jpg, or the copy of a would replace b
// before b is copied or moved.
TEST(GoRenameTest, AChainIntoTheInputDirectoryBehindAnotherPathIsDoneInOrder) {
  struct Case {
    const char* what;
    std::string sourceDir, outDir;  // below the temporary directory
  } cases[] = {
      {"through ..", "in", "x/../in"},
      {"spelled with . and //", "in//", "in/."},
#ifndef _WIN32
      {"through a linked directory", "in", "link"},
#endif
  };
  for (const Case& c : cases) {
    for (const bool move : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (move ? ", move" : ", copy"));
      TempDir tmp;
      WriteFile(tmp / "in/a.jpg", "AAA");
      WriteFile(tmp / "in/b.jpg", "BBB");
      // The path x/../in resolves only if x exists.
      fs::create_directory(PathOf(tmp / "x"));
#ifndef _WIN32
      fs::create_directory_symlink("in", PathOf(tmp / "link"));
#endif
      const std::string in = tmp / c.sourceDir, out = tmp / c.outDir;
      // a.jpg is listed first, so working through the list in order would overwrite b.jpg. The run
      // has to take b.jpg to c.jpg first and then a.jpg to b.jpg.
      ExpectSummary(GoRename({Entry(in, "a.jpg", "b.jpg"), Entry(in, "b.jpg", "c.jpg")}, out, move),
                    {.Copied = 2, .Deleted = move ? 2u : 1u});
      // Copied, b.jpg still leaves its name by a move: the copy of a.jpg takes it.
      std::map<std::string, std::string> after{{"in/b.jpg", "AAA"}, {"in/c.jpg", "BBB"}};
      // A copy therefore ends with three files: a.jpg and b.jpg both hold "AAA", and c.jpg holds
      // "BBB". A move ends with the last two.
      if (!move) after["in/a.jpg"] = "AAA";
      EXPECT_EQ(Tree(tmp.path), after);
    }
  }
}

TEST(GoRenameTest, TheCollisionMessageNamesOnlyTheFirstFew) {
  TempDir tmp;
  AFilenamesConstainer files;
  // No files are written: the collision follows from the names in the list alone.
  for (int i = 0; i < 50; ++i) files.push_back(Entry(tmp.path, "f" + std::to_string(i), "same"));
  try {
    CheckRenamePlan(files, tmp / "out" + S);
    ADD_FAILURE() << "no collision reported";
  } catch (const Exception& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("50 files", 0), 0u) << message;
    // The message names ten entries, f0 to f9, and sums up the other 40 of the 50. The arrow is
    // part of the searched text so that a name matches only in full.
    EXPECT_NE(message.find(tmp / "f9 \u2192 "), std::string::npos) << message;
    EXPECT_EQ(message.find(tmp / "f10 \u2192 "), std::string::npos) << message;
    EXPECT_NE(message.find("and 40 more"), std::string::npos) << message;
  }
}

TEST(GoRenameTest, ThePlanTellsWhatEachEntryDoes) {
  TempDir tmp;
  WriteFile(tmp / "in/a.txt", "a");
  WriteFile(tmp / "in/b.txt", "b");
  WriteFile(tmp / "in/c.txt", "c");
  WriteFile(tmp / "in/old.txt", "not listed");
  const std::string in = tmp / "in";
  // The output directory is the input directory, which brings out the difference between a file
  // that is its own target, an existing file no entry lists (old.txt), a free name and an empty
  // name.
  const std::vector<TPlannedEntry> plan =
      MakeRenamePlan({Entry(in, "a.txt", "a.txt"), Entry(in, "b.txt", "old.txt"),
                      Entry(in, "c.txt", "new.txt"), Entry(in, "d.txt", "")},
                     in + S);
  // An assertion that ends the test, because the lines below index the plan up to 3.
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].Kind, TPlannedKind::OwnSource);
  EXPECT_EQ(plan[1].Kind, TPlannedKind::Transfer);
  EXPECT_TRUE(plan[1].ReplacesExisting);
  EXPECT_EQ(plan[2].Kind, TPlannedKind::Transfer);
  EXPECT_FALSE(plan[2].ReplacesExisting);
  EXPECT_EQ(plan[3].Refused, TRefusal::EmptyName);
  EXPECT_EQ(RefusedCount(plan), 1u);
  // Planning only looks: no name in the directory has been added or removed.
  EXPECT_EQ(Names(in), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "old.txt"}));
}

TEST(GoRenameTest, HarmlessPlansPassTheGuard) {
  TempDir tmp;
  // Neither directory is created, so the guard must accept these lists without the sources being
  // on disk.
  const std::string in = tmp / "in", out = tmp / "out" + S;
  struct Case {
    const char* what;
    AFilenamesConstainer files;
    std::string outDir;
  } cases[] = {
      {"a target that is its own source", {Entry(in, "a", "a"), Entry(in, "b", "c")}, in + S},
      {"the same name from two directories into two places",
       {Entry(in, "a", "x/a"), Entry(in + S + "sub", "a", "y/a")},
       out},
      {"new names in subdirectories", {Entry(in, "a", "x/a"), Entry(in, "b", "x/y/a")}, out},
#ifndef _WIN32
      {"names differing in case", {Entry(in, "a", "x"), Entry(in, "b", "X")}, out},
#endif
  };
  for (const Case& c : cases) EXPECT_NO_THROW(CheckRenamePlan(c.files, c.outDir)) << c.what;
}

TEST(GoRenameTest, RenamingInPlaceIsNoCollision) {
  TempDir dir;
  const std::string d = dir.path;
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "x.jpg", "y.jpg", "other.txt"})
    WriteFile(d + SEP + name, name);
  // Only the files written above and the two in sub exist. Sources such as n.jpg or keep.jpg are
  // missing on disk, which does not make the plan refuse them.
  const AFilenamesConstainer files{
      {"1.jpg", d, "2.jpg"},        // a chain: 1 -> 2 -> 3 -> 4
      {"2.jpg", d, "3.jpg"},        //
      {"3.jpg", d, "4.jpg"},        //
      {"x.jpg", d, "y.jpg"},        // a swap
      {"y.jpg", d, "x.jpg"},        //
      {"keep.jpg", d, "keep.jpg"},  // its own source
      {"n.jpg", d, "other.txt"},    // an existing file outside the list
      // Targets in a subdirectory: an existing file, another entry's source, a collision.
      {"m.jpg", d, std::string("sub") + SEP + "old.jpg"},
      {"o.jpg", d, std::string("sub") + SEP + "w.jpg"},
      {"w.jpg", d + SEP + "sub", "w2.jpg"},
      {"p.jpg", d, std::string("sub") + SEP + "q.jpg"},
      {"q.jpg", d, std::string("sub") + SEP + "q.jpg"},
  };
  WriteFile(d + SEP + "sub" + SEP + "old.jpg", "old");
  WriteFile(d + SEP + "sub" + SEP + "w.jpg", "w");
  // Each entry's refusal, and whether it replaces an existing file.
  std::vector<std::pair<TRefusal, bool>> verdicts;
  for (const TPlannedEntry& entry : MakeRenamePlan(files, d + SEP))
    verdicts.emplace_back(entry.Refused, entry.ReplacesExisting);
  using enum TRefusal;
  // In list order. 2.jpg exists, yet taking its name replaces nothing, because 2.jpg is itself
  // listed and moves away; the same holds for sub/w.jpg. Only other.txt and sub/old.jpg are
  // replaced. The last two entries share sub/q.jpg, so both are refused, not just the later one.
  EXPECT_EQ(verdicts, (std::vector<std::pair<TRefusal, bool>>{{None, false},
                                                              {None, false},
                                                              {None, false},
                                                              {None, false},
                                                              {None, false},
                                                              {None, false},
                                                              {None, true},
                                                              {None, true},
                                                              {None, false},
                                                              {None, false},
                                                              {SameTarget, false},
                                                              {SameTarget, false}}));
}

// Every refused entry comes back with its reason, no accepted one does, and a run of a
// refused plan touches nothing anywhere.
TEST(GoRenameTest, RefusedPlansSayWhyForEachEntryAndTouchNothing) {
  TempDir tmp;
  for (const std::string name : {"a", "b", "c"}) WriteFile(tmp / ("in/" + name), name);
  // The output directory lies one level further down so that escaping names would still land where
  // Tree looks: from o/out, both ../esc_a and x/../../esc_b lead into o. The directory named dir
  // is the obstacle for the case with a directory at the target.
  fs::create_directories(PathOf(tmp / "o/out/dir"));
  const std::string in = tmp / "in", out = tmp / "o/out";
  // Exactly at the limit: 255 bytes are accepted, and one byte more is refused, whether in the
  // last part or in a directory part.
  const std::string longest(255, 'n');
  using enum TRefusal;
  struct Case {
    const char* what;
    std::vector<std::string> newNames;  // for a, b and c, in that order
    // One refused entry is enough to stop the whole run, so entries marked None here are not
    // carried out either.
    std::vector<TRefusal> refused;
  } cases[] = {
      {"empty names", {"", ".", "x/."}, {EmptyName, EmptyName, EmptyName}},
      {"names built to escape",
       {"../esc_a", "x/../../esc_b", "/abs_c"},
       {LeavesOutDir, LeavesOutDir, LeavesOutDir}},
      {"empty parts", {"x//a", "x/", "ok"}, {EmptyName, EmptyName, None}},
      {"a name over 255 bytes, in any part",
       {longest + "x", longest + "x/b", longest},
       {NameTooLong, NameTooLong, None}},
      {"a directory at the target", {"dir", "dir/b", "c"}, {Directory, None, None}},
      {"two targets, one in a new subdirectory",
       {"s/t", "s/t", "t"},
       {SameTarget, SameTarget, None}},
#ifdef _WIN32
      {"characters Windows refuses",
       {"a?.jpg", "b.", "c:d"},
       {NameCharacters, NameCharacters, NameCharacters}},
#endif
  };
  const auto before = Tree(tmp.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AFilenamesConstainer files = {Entry(in, "a", c.newNames[0]),
                                        Entry(in, "b", c.newNames[1]),
                                        Entry(in, "c", c.newNames[2])};
    const std::vector<TPlannedEntry> plan = MakeRenamePlan(files, out + S);
    ASSERT_EQ(plan.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(plan[i].Refused, c.refused[i]) << i;
    for (const bool move : {false, true}) {
      try {
        GoRename(files, out, move);
        ADD_FAILURE() << "not refused";
      } catch (const Exception& e) {
        const std::string message = e.what();
        // Each reason that occurs in the plan must appear in the one message, even when several
        // kinds are mixed.
        for (const TRefusal refusal : c.refused) {
          if (refusal == None) continue;
          EXPECT_NE(message.find(RefusalText(refusal)), std::string::npos) << message;
        }
      }
      EXPECT_EQ(Tree(tmp.path), before);
      // Tree leaves out directories, so this catches a subdirectory such as x or s created before
      // the refusal.
      EXPECT_EQ(Names(out), std::set<std::string>{"dir"});
    }
  }
}

// A separator in a new name makes a subdirectory of the output directory; undo takes it
// away again once it is empty.
TEST(GoRenameTest, ASeparatorInANewNameMakesASubdirectory) {
  TempDir tmp;
  WriteFile(tmp / "in/dsc_1.jpg", "1");
  WriteFile(tmp / "in/dsc_2.jpg", "2");
  const AFilenamesConstainer files = {Entry(tmp / "in", "dsc_1.jpg", "dsc/1.jpg"),
                                      Entry(tmp / "in", "dsc_2.jpg", "dsc/y/2.jpg")};
  // The output directory exists before the run, so only dsc and dsc/y are made by it.
  fs::create_directories(PathOf(tmp / "out"));
  TRenameOptions options;
  options.Move = true;
  // The run's journal is kept here; LastRun finds it in this directory, and UndoRun reads it.
  options.RunsDir = tmp / "runs" + S;
  ExpectSummary(GoRename(files, tmp / "out", options), {.Copied = 2, .Deleted = 2});
  EXPECT_EQ(Tree(tmp / "out"),
            (std::map<std::string, std::string>{{"dsc/1.jpg", "1"}, {"dsc/y/2.jpg", "2"}}));
  const auto run = LastRun(options.RunsDir);
  ASSERT_TRUE(run);
  // Undoing is counted like a run: two files moved back give Copied 2 and Deleted 2.
  ExpectSummary(UndoRun(run->JournalPath, {}), {.Copied = 2, .Deleted = 2});
  EXPECT_EQ(Tree(tmp / "in"),
            (std::map<std::string, std::string>{{"dsc_1.jpg", "1"}, {"dsc_2.jpg", "2"}}));
  // Names shows directories as well, so an empty dsc left behind would fail here, where Tree would
  // miss it.
  EXPECT_EQ(Names(tmp / "out"), std::set<std::string>{});
}

}  // namespace
}  // namespace tessaloom
