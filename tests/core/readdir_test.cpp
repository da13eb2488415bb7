/*
 * Checks the recursive directory search and the name order it sorts by. On POSIX, SetUp builds a
 * tree for each ReadDirTest test; most tests then run _ReadDir through Search and compare the
 * complete result as directory and name pairs, so a wrong order fails as surely as a missing or
 * extra file. One test reads a single directory with ReadDirectory to see the entry flags. The
 * name comparison is tested on its own with plain strings, on Windows too.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common.h"
#include "platform/fs.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

// The tree needs what Windows lacks: names that differ only in case side by side, FIFOs
// and symbolic links made without privileges. fs_win32_test.cpp searches a Windows tree.
#ifndef _WIN32
namespace fs = std::filesystem;

using Listing = std::vector<std::pair<std::string, std::string>>;  // {InputFileDir, name}

// Fails the calling test if an entry already has an output name, since a search fills in only the
// input side. Callers must therefore pass only entries that a search added.
Listing ListOf(const AFilenamesConstainer& files) {
  Listing listing;
  for (const TFilenameContainer& file : files) {
    EXPECT_EQ(file.OutputFileName, "");
    listing.emplace_back(file.InputFileDir, file.InputFileName);
  }
  return listing;
}

Listing Search(const std::string& input, const std::string& mask, bool subDirs) {
  AFilenamesConstainer files;
  _ReadDir(input, &files, mask, subDirs);
  return ListOf(files);
}

// A real tree in a fresh temporary directory:
//   A.JPG a.jpg a.txt B.TXT IMG_10.jpg IMG_2.jpg link.txt(->a.txt) _x.txt
//   .hidden.txt pipe.txt(FIFO) broken.txt(->missing) loop(->.)
//   aDir/f.txt  dir.txt/g.txt  sub/b.txt  sub/deep/c.txt  sub2/d.txt  Zed/z.txt
//   .hid/e.txt  sub/up(->..)
class ReadDirTest : public test::TempDirTest {
 protected:
  // A fatal failure here keeps the test body from running, so no test sees a tree without its
  // FIFO.
  void SetUp() override {
    for (const char* dir : {"aDir", "dir.txt", "sub/deep", "sub2", "Zed", ".hid"})
      fs::create_directories(dir_ / dir);
    for (const char* file : {"A.JPG", "a.jpg", "a.txt", "B.TXT", "IMG_10.jpg", "IMG_2.jpg",
                             "_x.txt", ".hidden.txt", "aDir/f.txt", "dir.txt/g.txt", "sub/b.txt",
                             "sub/deep/c.txt", "sub2/d.txt", "Zed/z.txt", ".hid/e.txt"})
      test::WriteFile(dir_ / file, "x");
    // The FIFO and the broken link match "*.txt", so only their type can keep them out of a
    // listing.
    ASSERT_EQ(::mkfifo((dir_.path + "/pipe.txt").c_str(), 0600), 0);
    fs::create_symlink("a.txt", dir_.path + "/link.txt");
    fs::create_symlink("missing", dir_.path + "/broken.txt");
    // Following either directory link would enter the tree again and list files twice or without
    // end. The targets are relative to the directory that holds the link.
    fs::create_directory_symlink(".", dir_.path + "/loop");
    fs::create_directory_symlink("..", dir_.path + "/sub/up");
  }
};

// A directory's own files come first, then each subdirectory is finished before the next:
// sub/b.txt, sub/deep/c.txt, then sub2/d.txt. Hidden files and everything under hidden directories
// are absent, while a link to a file counts as a file.
TEST_F(ReadDirTest, ListsFilesBeforeSubdirectoriesInNameOrder) {
  const std::string r = dir_.path;
  const Listing expected = {
      {r, "A.JPG"},           {r, "a.jpg"},
      {r, "a.txt"},           {r, "B.TXT"},
      {r, "IMG_10.jpg"},      {r, "IMG_2.jpg"},
      {r, "link.txt"},        {r, "_x.txt"},
      {r + "/aDir", "f.txt"}, {r + "/dir.txt", "g.txt"},
      {r + "/sub", "b.txt"},  {r + "/sub/deep", "c.txt"},
      {r + "/sub2", "d.txt"}, {r + "/Zed", "z.txt"},
  };
  EXPECT_EQ(Search(r, "*", true), expected);
}

TEST_F(ReadDirTest, SubdirectoriesOff) {
  const std::string r = dir_.path;
  const Listing expected = {{r, "A.JPG"},      {r, "a.jpg"},     {r, "a.txt"},    {r, "B.TXT"},
                            {r, "IMG_10.jpg"}, {r, "IMG_2.jpg"}, {r, "link.txt"}, {r, "_x.txt"}};
  EXPECT_EQ(Search(r, "*", false), expected);
}

// The directory dir.txt matches "*.TXT" but is not listed itself, and aDir is searched although
// its name does not match.
TEST_F(ReadDirTest, MaskIsCaseInsensitiveAndAppliesToFilesOnly) {
  const std::string r = dir_.path;
  const Listing txt = {{r, "a.txt"},           {r, "B.TXT"},
                       {r, "link.txt"},        {r, "_x.txt"},
                       {r + "/aDir", "f.txt"}, {r + "/dir.txt", "g.txt"},
                       {r + "/sub", "b.txt"},  {r + "/sub/deep", "c.txt"},
                       {r + "/sub2", "d.txt"}, {r + "/Zed", "z.txt"}};
  EXPECT_EQ(Search(r, "*.TXT", true), txt);
  EXPECT_EQ(Search(r, "img_?*.JPG", false), (Listing{{r, "IMG_10.jpg"}, {r, "IMG_2.jpg"}}));
  EXPECT_EQ(Search(r, "nothing*", true), Listing{});
}

// With input "r/", top-level files keep "r/" as their directory, while those below get "r//aDir":
// the text is joined, not normalized.
TEST_F(ReadDirTest, TrailingSeparatorIsKeptAndAnotherAdded) {
  const std::string input = dir_.path + "/";
  const Listing listing = Search(input, "?.txt", true);
  const Listing expected = {{input, "a.txt"},           {input, "B.TXT"},
                            {input + "/aDir", "f.txt"}, {input + "/dir.txt", "g.txt"},
                            {input + "/sub", "b.txt"},  {input + "/sub/deep", "c.txt"},
                            {input + "/sub2", "d.txt"}, {input + "/Zed", "z.txt"}};
  EXPECT_EQ(listing, expected);
}

// The second search repeats a.txt, as duplicates are not removed. The first entry has an output
// name, so ListOf is given only the other two.
TEST_F(ReadDirTest, AppendsToTheListItIsGiven) {
  AFilenamesConstainer files{{"old", "/elsewhere", "new"}};
  _ReadDir(dir_.path, &files, "a.txt", false);
  _ReadDir(dir_.path, &files, "a.txt", false);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].OutputFileName, "new");
  EXPECT_EQ(ListOf({files[1], files[2]}), (Listing{{dir_.path, "a.txt"}, {dir_.path, "a.txt"}}));
}

TEST_F(ReadDirTest, MissingDirectoryOrFileAppendsNothing) {
  for (const std::string& input :
       {dir_.path + "/missing", dir_.path + "/a.txt", dir_.path + "/pipe.txt"}) {
    AFilenamesConstainer files{{"kept", "", ""}};
    _ReadDir(input, &files, "*", true);
    EXPECT_EQ(files.size(), 1u) << input;
  }
}

// Only sub and what lies below it drop out; sub2 and Zed, which come later in the order, are still
// searched.
TEST_F(ReadDirTest, UnreadableDirectoryIsSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ::chmod((dir_.path + "/sub").c_str(), 0);
  // The search must run while the mode is 0; the mode is restored before the check, so a failed
  // comparison cannot leave sub locked.
  const Listing listing = Search(dir_.path, "?.txt", true);
  ::chmod((dir_.path + "/sub").c_str(), 0755);
  const Listing expected = {{dir_.path, "a.txt"},           {dir_.path, "B.TXT"},
                            {dir_.path + "/aDir", "f.txt"}, {dir_.path + "/dir.txt", "g.txt"},
                            {dir_.path + "/sub2", "d.txt"}, {dir_.path + "/Zed", "z.txt"}};
  EXPECT_EQ(listing, expected);
}

// Five levels of 101 characters each add 505 to the path, while each single name stays at 100.
TEST_F(ReadDirTest, DeepPathsAreNotCut) {
  std::string dir = dir_.path;
  for (int level = 0; level < 5; ++level) dir += "/" + std::string(100, 'd');
  fs::create_directories(dir);
  test::WriteFile(dir + "/deep.txt", "x");
  EXPECT_EQ(Search(dir_.path, "deep.txt", true), (Listing{{dir, "deep.txt"}}));
}

TEST_F(ReadDirTest, EmptyInputSearchesTheRootDirectory) {
  // Run from inside the tree, so reading the current directory instead would show.
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path);
  Listing fromEmpty = Search("", "*", false);
  // The current directory belongs to the whole process, so it is put back before the second
  // search.
  fs::current_path(previous);
  Listing fromRoot = Search("/", "*", false);
  for (auto& [dir, name] : fromEmpty) EXPECT_EQ(dir, "") << name;
  // The two searches differ in the directory text, so it is cleared here and only the names and
  // their order are compared.
  for (auto& [dir, name] : fromRoot) dir.clear();
  EXPECT_EQ(fromEmpty, fromRoot);
}

// Unlike the search, this keeps hidden entries and flags them, and sorts files and directories
// together: aDir stands between a.txt and B.TXT.
TEST_F(ReadDirTest, ReadDirectoryDescribesEachEntry) {
  struct Seen {
    bool file, directory, hidden;
    bool operator==(const Seen&) const = default;
  };
  std::vector<std::pair<std::string, Seen>> seen;
  const platform::DirListing listing = platform::ReadDirectory(dir_.path);
  for (const platform::DirListing::Entry& entry : listing.Entries)
    seen.emplace_back(listing.Name(entry), Seen{entry.IsFile, entry.IsDirectory, entry.Hidden});
  const std::vector<std::pair<std::string, Seen>> expected = {
      {".hid", {false, true, true}},        {".hidden.txt", {true, false, true}},
      {"A.JPG", {true, false, false}},      {"a.jpg", {true, false, false}},
      {"a.txt", {true, false, false}},      {"aDir", {false, true, false}},
      {"B.TXT", {true, false, false}},      {"dir.txt", {false, true, false}},
      {"IMG_10.jpg", {true, false, false}}, {"IMG_2.jpg", {true, false, false}},
      {"link.txt", {true, false, false}},   {"sub", {false, true, false}},
      {"sub2", {false, true, false}},       {"Zed", {false, true, false}},
      {"_x.txt", {true, false, false}},
  };
  EXPECT_EQ(seen, expected);  // no FIFO, no broken link, no link to a directory
  // Yet every name is kept, listed or not: the names on disk, from the same read.
  std::vector<std::string> names;
  platform::ForEachListedName(listing.Names,
                              [&](std::string_view Name) { names.emplace_back(Name); });
  // Both lists are sorted the same way, so the check does not depend on the order in which either
  // call returns names.
  std::sort(names.begin(), names.end());
  std::vector<std::string> onDisk = platform::ListNames(dir_.path);
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(names, onDisk);
  // 15 described entries and 3 others make 18 names.
  EXPECT_EQ(names.size(), expected.size() + 3);  // pipe.txt, broken.txt and loop
}

#endif

// "a" against "B" compares as 65 < 66, and "_" (95) stays above "a" because that counts as 65.
// Byte 0xC3 is 195 and follows "z"; as a signed char it would be negative and come first. Equal
// names give false both ways, as a sort requires.
TEST(NameLessTest, NtfsOrder) {
  struct Case {
    const char *a, *b;
    bool less;
  } cases[] = {
      {"IMG_10.jpg", "IMG_2.jpg", true},  // ordinal, not natural
      {"IMG_2.jpg", "IMG_10.jpg", false},
      {"a.txt", "B.txt", true},  // letters compared as capitals
      {"Zed", "aDir", false},
      {"A.JPG", "a.jpg", true},  // equal but for case: raw bytes decide
      {"a.jpg", "A.JPG", false},
      {"a", "a", false},
      {"a", "ab", true},
      {"ab", "a", false},
      {"Z", "_", true},  // "_" lies above the capitals
      {"_", "a", false},
      {"z", "\xC3\xA9", true},  // bytes above ASCII compare unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::NameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

}  // namespace
}  // namespace tessaloom
