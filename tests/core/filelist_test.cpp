// The compact list the preview keeps must give every name, order and verdict that the
// declared list gives over the same files.
#include "filelist.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

#include "job.h"
#include "renameplan.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

struct Case {
  const char* what;
  const char* mask;
  bool subDirs;
  TListOrder order;
  std::vector<std::array<std::string, 2>> rules;
  std::string prefix;
  bool lowercase, restartPerFolder;
  bool verdicts;  // some entry is refused, replaces a file, or waits for another
};

// A tree with neighbours that the rules make collide, a name that lands on a file that is
// there (listed or not), a hidden file, and files in subdirectories.
class FileListTest : public test::TempDirTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    for (const char* file : {"IMG_2.jpg", "IMG_10.JPG", "img_2.txt", "b.jpg", "B.JPEG", "c.jpg",
                             "keep.png", "x-c.jpg", ".hidden.jpg", "sub/IMG_3.jpg", "sub/a.jpg",
                             "sub/deep/IMG_1.jpg", "other/d.jpg", "other/b.jpg"})
      test::WriteFile(dir_ / file, std::string(std::string(file).size(), 'x'));
  }
};

TEST_P(FileListTest, GivesTheDeclaredListsNamesOrderAndVerdicts) {
  const Case& c = GetParam();
  TNameOptions options;
  options.Rules = c.rules;
  options.Prefix = c.prefix;
  options.ReplaceD = true;
  options.Lowercase = c.lowercase;
  options.RestartPerFolder = c.restartPerFolder;

  AFilenamesConstainer declared;
  _ReadDir(dir_.path, &declared, c.mask, c.subDirs);
  SortEntries(declared, c.order);
  ApplyNames(declared, options);

  TFileList compact;
  compact.Search(dir_.path, c.mask, c.subDirs);
  SortEntries(compact, c.order);
  ApplyNames(compact, options);

  ASSERT_EQ(compact.size(), declared.size());
  ASSERT_FALSE(declared.empty());
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const TFilenameContainer made = compact.Container(i);
    EXPECT_EQ(made.InputFileDir, declared[i].InputFileDir) << i;
    EXPECT_EQ(made.InputFileName, declared[i].InputFileName) << i;
    EXPECT_EQ(made.OutputFileName, declared[i].OutputFileName) << i;
  }
  EXPECT_EQ(compact.Containers().size(), declared.size());

  // Into the input directory itself (its names on disk come from the search's read) and
  // into another one (read for the plan).
  std::size_t notPlain = 0;  // the fixture must give verdicts to compare
  for (const std::string& out : {dir_.path + SEP, dir_ / "other" + SEP}) {
    const std::vector<TPlannedEntry> want = MakeRenamePlan(declared, out);
    const std::vector<TPlannedEntry> got = MakeRenamePlan(compact, out);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      notPlain += want[i].Refused != TRefusal::None || want[i].ReplacesExisting ||
                  want[i].WaitsFor() != NoEntry;
      EXPECT_EQ(got[i].Kind, want[i].Kind) << out << " " << declared[i].InputFileName;
      EXPECT_EQ(got[i].Refused, want[i].Refused) << out << " " << declared[i].InputFileName;
      EXPECT_EQ(got[i].ReplacesExisting, want[i].ReplacesExisting)
          << out << " " << declared[i].InputFileName;
      EXPECT_EQ(got[i].WaitsFor(), want[i].WaitsFor()) << out << " " << declared[i].InputFileName;
    }
  }
  EXPECT_EQ(notPlain > 0, c.verdicts);
}

// Names for a list that a refresh replaces are stopped, not waited for: once stopped, no
// entry gets a name.
using TempDirFileListTest = test::TempDirTest;

TEST_F(TempDirFileListTest, StoppedNamingNamesNoMoreEntries) {
  for (const char* file : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteFile(dir_ / file, "");
  TFileList files;
  files.Search(dir_.path, "*", false);
  TNameOptions options;
  options.Prefix = "new_";
  std::atomic<bool> stop{false};
  const TNewNames named = MakeNewNames(files, options, nullptr, &stop);
  stop = true;
  const TNewNames stopped = MakeNewNames(files, options, nullptr, &stop);
  ASSERT_EQ(named.Names.size(), 3u);
  ASSERT_EQ(stopped.Names.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(named.Names[i], "new_" + std::string(files.Name(i)));
    EXPECT_TRUE(stopped.Names[i].empty()) << stopped.Names[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FileListTest,
    ::testing::Values(
        // Names kept: into the other directory, b.jpg meets the b.jpg listed there.
        Case{"as found", "*", true, TListOrder::Search, {}, "", false, false, true},
        // Lower case: IMG_10.JPG becomes img_10.jpg, into other/ b.jpg replaces a file.
        Case{"lower case, natural order",
             "*.jp*",
             false,
             TListOrder::Natural,
             {},
             "",
             true,
             false,
             true},
        // "b" and "c" both become "x": a collision; "x-c" takes the name of a hidden file,
        // which the list leaves out and the plan must find.
        Case{"collisions and a listed target",
             "*.jpg",
             false,
             TListOrder::Size,
             {{{"x-c", ".hidden"}}, {{"b", "x"}}, {{"c", "x"}}, {{"IMG_", "x-"}}},
             "",
             false,
             false,
             true},
        // Numbered in each folder: every name new.
        Case{"numbered per folder", "*", true, TListOrder::Natural, {}, "%d_", false, true, false}),
    [](const auto& Info) {
      std::string name = Info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace tessaloom
