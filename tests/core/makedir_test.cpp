/*
 * Checks three helpers: the search for a rightmost match, the creation of a directory with its
 * missing parents, and the digit stamp built from a std::tm. The directory tests call MakeDir
 * inside a TempDir and compare everything below it with an expected set, which reveals missing
 * entries and unwanted ones alike. The other two run through tables of inputs and results.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "common.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace test;

const std::string S(1, SEP);

// Every directory and file below Dir, relative, with "/" between the parts.
std::set<std::string> Tree(const std::string& Dir) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(Dir))
    entries.insert(fs::relative(entry.path(), Dir).generic_string());
  return entries;
}

TEST(LastTest, FindsTheRightmostOccurrence) {
  // Positions count from one, and 0 means not found. Matches may overlap: "aa" is found in "aaa"
  // at 2.
  const struct {
    const char *what, *where;
    int32_t position;
  } cases[] = {
      {"/", "C:/a/b/", 7}, {"/", "C:/a/b", 5}, {"/", "abc", 0}, {"abcd", "abc", 0},
      {"ab", "abab", 3},   {"aa", "aaa", 2},   {"a", "a", 1},   {"/", "", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Last(c.what, c.where), c.position) << c.what << " in " << c.where;
}

TEST(MakeDirTest, CreatesMissingAncestors) {
  for (const std::string& suffix : {std::string(), S, S + S}) {
    SCOPED_TRACE("suffix \"" + suffix + "\"");
    const TempDir dir;
    MakeDir(dir / ("a" + S + "b" + S + "c" + suffix));
    EXPECT_EQ(Tree(dir.path), (std::set<std::string>{"a", "a/b", "a/b/c"}));
  }
}

TEST(MakeDirTest, LeavesWhatExistsAndGivesUpSilently) {
  const TempDir dir;
  fs::create_directories(dir / ("a" + S + "b"));
  WriteFile(dir / "file", "content");

  MakeDir(dir.path);
  MakeDir(dir / "a");
  MakeDir(S);
  MakeDir(dir / ("file" + S + "sub" + S + "x"));  // a file where a directory should be
  MakeDir(dir / "file");
  EXPECT_EQ(Tree(dir.path), (std::set<std::string>{"a", "a/b", "file"}));
  // "content" has seven bytes; the size shows that the file was neither replaced nor emptied.
  EXPECT_EQ(fs::file_size(dir / "file"), 7u);
}

TEST(MakeDirTest, CreatesARelativePathBelowTheCurrentDirectory) {
  const TempDir dir;
  // The current directory belongs to the whole process, so it is put back before other tests run
  // and before the TempDir is removed.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path);
  MakeDir("out" + S);
  MakeDir("rel" + S + "x" + S + "y");
  MakeDir("plain");
  fs::current_path(previous);
  EXPECT_EQ(Tree(dir.path), (std::set<std::string>{"out", "plain", "rel", "rel/x", "rel/x/y"}));
}

TEST(GetDateTimeStringTest, DigitsOnlyWithZeroPadding) {
  const auto at = [](int Year, int Month, int Day, int Hour, int Minute, int Second) {
    std::tm d{};
    // std::tm counts years from 1900 and months from 0, so March 2011 is stored as 111 and 2, and
    // the year 987 as -913.
    d.tm_year = Year - 1900;
    d.tm_mon = Month - 1;
    d.tm_mday = Day;
    d.tm_hour = Hour;
    d.tm_min = Minute;
    d.tm_sec = Second;
    return d;
  };
  const struct {
    std::tm d;
    bool time;
    const char* stamp;
  } cases[] = {
      {at(2011, 3, 7, 9, 5, 3), false, "20110307"},
      {at(2011, 3, 7, 9, 5, 3), true, "20110307090503"},
      {at(2011, 12, 31, 0, 0, 0), true, "20111231000000"},
      {at(987, 1, 1, 12, 0, 0), false, "09870101"},
      {at(987, 1, 1, 12, 0, 0), true, "09870101120000"},
      {at(5, 10, 9, 23, 59, 59), true, "00051009235959"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDateTimeString(c.d, c.time), c.stamp) << c.stamp;
}

}  // namespace
}  // namespace tessaloom
