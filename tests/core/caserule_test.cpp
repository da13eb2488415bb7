// Runs on file systems that ignore letter case: a real exFAT volume mounted through FUSE
// (which gives each spelling of a name its own inode number), Windows (Wine), and, for
// contrast, the case-sensitive temporary directory of Linux.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "platform/fs.h"
#include "rename.h"
#include "testsupport.h"

#ifndef _WIN32
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace tessaloom {
namespace {

using namespace test;
using Files = std::map<std::string, std::string>;

// What one run must leave behind. A refused plan returns no summary, so its rows leave that member
// empty and it is not compared, while the tree is compared either way.
struct Outcome {
  bool refused;
  Files after;  // every file below the row's directory, spelled as on disk
  TRenameSummary summary;
};

// One plan with two expected results, since the same names can collide on one file system and be
// distinct on another. All paths are relative to the row's own fresh directory.
struct Row {
  const char* what;
  Files before;
  // The new name may itself hold a directory, as in "D/x.jpg", which is then taken below outDir.
  std::vector<std::array<std::string, 3>> plan;  // directory, name, new name
  std::string outDir;
  bool move;
  Outcome ignoringCase, caseSensitive;
};

// The rows using this set name "d" as the output directory too, so sources and targets meet in one
// directory and a new name can hit a file that is still waiting for its turn.
const Files AB = {{"d/a.jpg", "AAA"}, {"d/b.jpg", "BBB"}};
const Files SrcAB = {{"src/a", "A"}, {"src/b", "B"}};

const Row Rows[] = {
    {"a chain through another spelling: a.jpg to B.JPG, b.jpg to c.jpg, in place",
     AB,
     {{"d", "a.jpg", "B.JPG"}, {"d", "b.jpg", "c.jpg"}},
     "d",
     true,
     {false, {{"d/B.JPG", "AAA"}, {"d/c.jpg", "BBB"}}, {2, 0, 2}},
     {false, {{"d/B.JPG", "AAA"}, {"d/c.jpg", "BBB"}}, {2, 0, 2}}},
    {"the same chain, copied: b.jpg leaves by a move, as its name is taken",
     AB,
     {{"d", "a.jpg", "B.JPG"}, {"d", "b.jpg", "c.jpg"}},
     "d",
     false,
     {false, {{"d/a.jpg", "AAA"}, {"d/B.JPG", "AAA"}, {"d/c.jpg", "BBB"}}, {2, 0, 1}},
     {false,
      {{"d/a.jpg", "AAA"}, {"d/b.jpg", "BBB"}, {"d/B.JPG", "AAA"}, {"d/c.jpg", "BBB"}},
      {2, 0, 0}}},
    {"two targets differing only in case",
     SrcAB,
     {{"src", "a", "X.JPG"}, {"src", "b", "x.jpg"}},
     "out",
     true,
     {true, SrcAB, {}},
     {false, {{"out/X.JPG", "A"}, {"out/x.jpg", "B"}}, {2, 0, 2}}},
    {"two targets differing only in non-ASCII case",
     SrcAB,
     {{"src", "a", "\u00c4.jpg"}, {"src", "b", "\u00e4.jpg"}},
     "out",
     false,
     {true, SrcAB, {}},
     {false,
      {{"src/a", "A"}, {"src/b", "B"}, {"out/\u00c4.jpg", "A"}, {"out/\u00e4.jpg", "B"}},
      {2, 0, 0}}},
    {"one name in two spellings of one directory",
     {{"src/a", "A"}, {"src/b", "B"}, {"out/d/keep", ""}},
     {{"src", "a", "D/x.jpg"}, {"src", "b", "d/x.jpg"}},
     "out",
     false,
     {true, {{"src/a", "A"}, {"src/b", "B"}, {"out/d/keep", ""}}, {}},
     {false,
      {{"src/a", "A"},
       {"src/b", "B"},
       {"out/d/keep", ""},
       {"out/D/x.jpg", "A"},
       {"out/d/x.jpg", "B"}},
      {2, 0, 0}}},
    {"a name with a character that a file system ignoring letter case refuses",
     SrcAB,
     {{"src", "a", "a?.jpg"}, {"src", "b", "b.jpg"}},
     "out",
     false,
     {true, SrcAB, {}},
     {false, {{"src/a", "A"}, {"src/b", "B"}, {"out/a?.jpg", "A"}, {"out/b.jpg", "B"}}, {2, 0, 0}}},
    {"a swap by letter case: a.jpg to B.jpg, b.jpg to A.jpg",
     AB,
     {{"d", "a.jpg", "B.jpg"}, {"d", "b.jpg", "A.jpg"}},
     "d",
     true,
     {false, {{"d/B.jpg", "AAA"}, {"d/A.jpg", "BBB"}}, {2, 0, 2}},
     {false, {{"d/B.jpg", "AAA"}, {"d/A.jpg", "BBB"}}, {2, 0, 2}}},
    {"every name in capitals, in place: harmless once case is folded",
     AB,
     {{"d", "a.jpg", "A.JPG"}, {"d", "b.jpg", "B.JPG"}},
     "d",
     true,
     {false, {{"d/A.JPG", "AAA"}, {"d/B.JPG", "BBB"}}, {2, 0, 2}},
     {false, {{"d/A.JPG", "AAA"}, {"d/B.JPG", "BBB"}}, {2, 0, 2}}},
    {"every name in capitals, copied: a file cannot be copied onto itself",
     AB,
     {{"d", "a.jpg", "A.JPG"}, {"d", "b.jpg", "B.JPG"}},
     "d",
     false,
     {false, AB, {0, 2, 0}},
     {false,
      {{"d/a.jpg", "AAA"}, {"d/b.jpg", "BBB"}, {"d/A.JPG", "AAA"}, {"d/B.JPG", "BBB"}},
      {2, 0, 0}}},
};

// Each row in a fresh directory below Base, whose file system ignores letter case or not.
void RunRows(const std::string& Base, bool IgnoresCase) {
  // The rows run in one test, so the trace names the row that a failed check belongs to.
  for (const Row& row : Rows) {
    SCOPED_TRACE(row.what);
    // Built anew for each row, so files left by one plan cannot collide with the names of the
    // next.
    const TempDir dir(Base);
    for (const auto& [name, content] : row.before) WriteFile(dir / name, content);
    // Checked before the plan runs: if the platform layer judged the directory wrongly, the column
    // of expectations chosen below would not fit, and this failure tells why.
    EXPECT_EQ(platform::IgnoresLetterCase(dir.path), IgnoresCase);
    AFilenamesConstainer files;
    for (const auto& [subDir, name, newName] : row.plan)
      files.push_back({name, dir / subDir, newName});
    // The caller states the rule rather than asking IgnoresLetterCase for it, so a wrong answer
    // there cannot also pick the matching expectations.
    const Outcome& expected = IgnoresCase ? row.ignoringCase : row.caseSensitive;
    // Refusal arrives as an exception and single failed files as a count, so both ways out are
    // covered: the next check but one fails if a plan that had to be refused came through.
    try {
      const TRenameSummary summary = GoRename(files, dir / row.outDir, row.move);
      EXPECT_FALSE(expected.refused) << "not refused";
      EXPECT_EQ(summary.Copied, expected.summary.Copied);
      EXPECT_EQ(summary.Failed, expected.summary.Failed);
      EXPECT_EQ(summary.Deleted, expected.summary.Deleted);
    } catch (const Exception& e) {
      // An unexpected exception fails here with its own text instead of ending the whole run of
      // rows.
      EXPECT_TRUE(expected.refused) << e.what();
      EXPECT_NE(std::string(e.what()).find("Nothing was copied or moved."), std::string::npos)
          << e.what();
    }
    // Stands outside the try block so that it also holds after a refusal: the tree must then equal
    // the starting files, which backs the promise in the message.
    EXPECT_EQ(Tree(dir.path), expected.after);
  }
}

TEST(LetterCaseTest, TheTemporaryDirectory) {
#ifdef _WIN32
  // Same rows, other column: here X.JPG and x.jpg are one name, and the plan holding both must be
  // refused.
  RunRows(Utf8Of(fs::temp_directory_path()), true);
#else
  RunRows(Utf8Of(fs::temp_directory_path()), false);
#endif
}

#ifndef _WIN32
// The output of Command, or nullopt when it fails.
std::optional<std::string> Output(const std::string& Command) {
  // The error stream is joined to the output, so the message of a failing tool ends up in the
  // test's report.
  FILE* pipe = ::popen((Command + " 2>&1").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  // A non-zero status marks the test as failed at once; callers only have to stop.
  if (::pclose(pipe) != 0) {
    ADD_FAILURE() << Command << ":\n" << text;
    return std::nullopt;
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // The final newlines are gone by now, which matters for losetup: its answer is pasted into
  // further command lines.
  return text;
}

// A fresh exFAT file system in an image file, on a loop device, mounted through FUSE; all
// of it undone when this goes, also after a failed test.
class ExfatVolume {
 public:
  // Setup stops at the first step that fails. A missing precondition sets reason, which makes the
  // test skip; a failing command leaves reason empty and mounted false, which makes the test fail.
  ExfatVolume() {
    if (::geteuid() != 0) {
      reason = "mounting needs root";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason = "no /dev/fuse";
      return;
    }
    const std::string image = work.path + "/exfat.img";
    path = work.path + "/mnt";
    fs::create_directory(path);
    if (!Output("truncate -s 32M " + image) || !Output("mkfs.exfat " + image)) return;
    // Finds a free loop device, attaches the image and prints the device's name, all in one
    // command.
    const auto device = Output("losetup -f --show " + image);
    if (!device) return;
    // Stored before the mount is tried, so that a failed mount still gets its device detached.
    loopDevice = *device;
    mounted = Output("mount.exfat-fuse " + loopDevice + " " + path).has_value();
  }
  // Undoes the steps in reverse: a device cannot be let go while its file system is mounted. Steps
  // that were not reached are skipped.
  ~ExfatVolume() {
    if (mounted) Output("umount " + path);
    if (!loopDevice.empty()) Output("losetup -d " + loopDevice);
  }
  // A copy would unmount and detach the same device a second time.
  ExfatVolume(const ExfatVolume&) = delete;
  ExfatVolume& operator=(const ExfatVolume&) = delete;

  // Members are destroyed after the destructor's body, so the directory holding the image and the
  // mount point outlives the unmounting.
  const TempDir work;
  std::string path, reason, loopDevice;
  bool mounted = false;
};

TEST(LetterCaseTest, AnExfatVolumeThroughFuse) {
  const ExfatVolume volume;
  if (!volume.reason.empty()) GTEST_SKIP() << volume.reason;
  // With no reason given, an unmounted volume means that a command failed, and nothing below could
  // run on exFAT.
  ASSERT_TRUE(volume.mounted);
  // The reason name comparison is needed: every spelling its own inode number.
  WriteFile(volume.path + "/probe", "x");
  platform::FileIdentity lower, upper;
  ASSERT_TRUE(platform::GetFileIdentity(volume.path + "/probe", lower));
  // Finding the file under a spelling that was never written shows that the volume ignores case;
  // the differing identities show that comparing them cannot reveal it.
  ASSERT_TRUE(platform::GetFileIdentity(volume.path + "/PROBE", upper));
  EXPECT_NE(lower, upper);
  fs::remove(volume.path + "/probe");

  RunRows(volume.path, true);

  // Where no probe file can be made, an existing name tells the rule.
  WriteFile(volume.path + "/kept/Name.jpg", "x");
  // The view is of the subdirectory, whose one entry, Name.jpg, has letters that can be looked up
  // in another case.
  const TestMount readOnly = TestMount::ReadOnlyView(volume.path + "/kept");
  ASSERT_TRUE(readOnly.Mounted()) << readOnly.Reason();
  EXPECT_TRUE(platform::IgnoresLetterCase(readOnly.path));
  // The counter-check on the temporary directory: the same name in a read-only view must give the
  // opposite answer, so a fixed default would not pass both.
  const TempDir sensitive;
  WriteFile(sensitive / "Name.jpg", "x");
  const TestMount readOnlySensitive = TestMount::ReadOnlyView(sensitive.path);
  ASSERT_TRUE(readOnlySensitive.Mounted()) << readOnlySensitive.Reason();
  EXPECT_FALSE(platform::IgnoresLetterCase(readOnlySensitive.path));
}
#endif

}  // namespace
}  // namespace tessaloom
