/*
 * Checks how a saved job is read from disk, written back, and turned into output names. The
 * settings tests fill a TempDir by hand or through SaveJob, then compare the parsed fields or the
 * exact bytes of the files. The naming tests work on lists in memory and call ApplyNames with a
 * rule that makes a chosen name fail, so they see both the exception and what the list holds
 * afterwards.
 */
#include "job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MX/MXCfgLog.h"
#include "errors.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

using namespace test;

// Counter as the prefix "%.5d_" writes it.
std::string FiveDigits(std::size_t Counter) {
  // Counter may have at most five digits: with six, 5 - digits.size() wraps round as an unsigned
  // value and the string constructor throws. 30 gives "00030", 19000 stays as it is.
  std::string digits = std::to_string(Counter);
  return std::string(5 - digits.size(), '0') + digits;
}

// The cell in row 3 lies outside the three rows (0 to 2) that filters_rowcount=3 allows, so
// reading must drop it and still keep the cells before and after it.
const char* const Filters =
    "<?xml version=\"1.0\"?>\r\n<CONFIG>\r\n  <grid version=\"3\">\r\n"
    "    <saveoptions content=\"True\" create=\"False\" position=\"False\"/>\r\n"
    "    <content>\r\n      <cells cellcount=\"3\">\r\n"
    "        <cell1 column=\"0\" row=\"1\" text=\"IMG_\"/>\r\n"
    "        <cell2 column=\"0\" row=\"3\" text=\"beyond the row count\"/>\r\n"
    "        <cell3 column=\"1\" row=\"1\" text=\"photo_\"/>\r\n"
    "      </cells>\r\n    </content>\r\n  </grid>\r\n</CONFIG>\r\n";

TEST(ReadSavedJobTest, ReadsTheWindowsSettingsAndTablesWritingNothing) {
  TempDir dir;
  const std::string ini =
      "[config]\r\nfile_mask=*.png\r\ninput=/photos\r\nmove_files=1\r\nlowercase=1\r\n"
      "replace_d=0\r\nshow_full_path=1\r\ncreate_file=1\r\noutput_filename=l_%DATE%\r\n"
      "output_file_line='%FILENAME%'\r\nfilters_rowcount=3\r\nconstants_rowcount=2000000\r\n"
      "insert_to_filename=%.3d_\r\nsearch_subdirs=1\r\n";
  WriteFile(dir / "tessaloom.ini", ini);
  WriteFile(dir / "filters.txt", Filters);
  WriteFile(dir / "constants.txt", "not a grid file");

  const TSavedJob job = ReadSavedJob(dir / "tessaloom.ini", dir.path + SEP, "/home/");
  EXPECT_EQ(job.FileMask, "*.png");
  EXPECT_EQ(job.InputDir, "/photos");
  EXPECT_EQ(job.OutputDir, "/home/");  // missing: the default
  EXPECT_EQ(job.OutputFileName, "l_%DATE%");
  EXPECT_EQ(job.OutputFileLine, "%FILENAME%");  // enclosing quotes go, as the store reads
  EXPECT_EQ(job.Prefix, "%.3d_");
  EXPECT_TRUE(job.MoveFiles && job.Lowercase && job.FullPath && job.CreateFile && job.SubDirs);
  EXPECT_FALSE(job.ReplaceD);
  // The count includes title row 0, so three rows mean two rules. The second is a pair of empty
  // strings, because the only other text in the file sat in row 3.
  ASSERT_EQ(job.Filters.RowCount(), 3);
  EXPECT_EQ(GridRules(job.Filters),
            (std::vector<std::array<std::string, 2>>{{"IMG_", "photo_"}, {"", ""}}));
  EXPECT_EQ(job.Constants.RowCount(), 2);  // an absurd count reads as missing
  // Text that is no grid raises no error; the table just has empty cells.
  EXPECT_EQ(job.Constants.Cell(0, 1), "");

  // The window's store writes missing entries back; this reader leaves the file alone.
  EXPECT_EQ(ReadFile(dir / "tessaloom.ini"), ini);
  EXPECT_EQ(Names(dir.path),
            (std::set<std::string>{"constants.txt", "filters.txt", "tessaloom.ini"}));
}

TEST(ReadSavedJobTest, NoFilesGiveTheWindowsDefaults) {
  TempDir dir;
  const TSavedJob job = ReadSavedJob(dir / "tessaloom.ini", dir.path + SEP, "/home/");
  EXPECT_EQ(job.FileMask, "*.jpg");
  // The third argument of ReadSavedJob is the default for the input directory as well as for the
  // output directory.
  EXPECT_EQ(job.InputDir, "/home/");
  EXPECT_EQ(job.Prefix, "");
  EXPECT_FALSE(job.MoveFiles || job.Lowercase || job.ReplaceD || job.FullPath || job.CreateFile ||
               job.SubDirs);
  EXPECT_EQ(job.Filters.RowCount(), 2);
  EXPECT_TRUE(Names(dir.path).empty());
}

// The same rows give the same bytes on every platform and from every window: a title row
// that a table holds (a grid that keeps its titles in row 0, a file that once held them)
// is not saved.
TEST(SaveJobTest, WritesTheDataRowsOfEachTableAndNeverTheTitleRow) {
  TempDir dir;
  TConfigFile config(dir / "tessaloom.ini");
  TSavedJob job = DefaultJob(dir.path + SEP);
  // Two columns by four rows, addressed as (column, row). Row 3 stays empty on purpose, to show
  // that the row count outlives it.
  job.Filters = TGridCells(2, 4);
  job.Filters.SetCell(0, 0, "find what");
  job.Filters.SetCell(1, 0, "rename to");
  job.Filters.SetCell(0, 1, "IMG_");
  job.Filters.SetCell(1, 1, "photo_");
  job.Filters.SetCell(0, 2, ".JPG");
  job.Constants = TGridCells(2, 2);
  job.Constants.SetCell(0, 0, "%...% eg. %CUSTOM%");
  SaveJob(config, job, dir.path + SEP);
  // Cells go out column by column, so both entries of column 0 precede the one of column 1. Empty
  // cells and titles are left out, which makes the cellcount 3.
  EXPECT_EQ(ReadFile(dir / "filters.txt"),
            "<?xml version=\"1.0\"?>\r\n<CONFIG>\r\n  <grid version=\"3\">\r\n"
            "    <saveoptions content=\"True\" create=\"False\" position=\"False\"/>\r\n"
            "    <content>\r\n      <cells cellcount=\"3\">\r\n"
            "        <cell1 column=\"0\" row=\"1\" text=\"IMG_\"/>\r\n"
            "        <cell2 column=\"0\" row=\"2\" text=\".JPG\"/>\r\n"
            "        <cell3 column=\"1\" row=\"1\" text=\"photo_\"/>\r\n"
            "      </cells>\r\n    </content>\r\n  </grid>\r\n</CONFIG>\r\n");
  // With nothing but a title in the table, the whole content element is missing.
  EXPECT_EQ(ReadFile(dir / "constants.txt"),
            "<?xml version=\"1.0\"?>\r\n<CONFIG>\r\n  <grid version=\"3\">\r\n"
            "    <saveoptions content=\"True\" create=\"False\" position=\"False\"/>\r\n"
            "  </grid>\r\n</CONFIG>\r\n");
  // The table file omits empty cells, so its highest row is 2; only this setting remembers that
  // the grid had 4 rows, the title row included.
  EXPECT_EQ(config.GetAsIntegerDef(CONST_INI_FILTERS_ROWCOUNT, 0), 4);
}

TEST(ApplyNamesTest, CountsFromOneInListOrderAndKeepsEarlierNamesOnAnError) {
  AFilenamesConstainer files = {{"a.jpg", "/in", ""}, {"b.jpg", "/in", ""}};
  TNameOptions options;
  options.ReplaceD = true;
  options.Prefix = "%.2d_";
  // The prefix already uses the counter, so the %d that the second rule puts into b.jpg is one
  // conversion too many and raises EConvertError.
  options.Rules = {{".jpg", std::string(300, 'x')}, {"b", "b%d"}};
  try {
    ApplyNames(files, options);
    ADD_FAILURE() << "no error for a second conversion";
  } catch (const EConvertError&) {
  }
  // A rule cell acts with its first 255 bytes; the name is never cut.
  EXPECT_EQ(files[0].OutputFileName, "01_a" + std::string(255, 'x'));
  EXPECT_EQ(files[1].OutputFileName, "");
  // The new name no longer matches the rule for "b", so the same options now succeed. The file
  // still counts as 2, from its place in the list.
  files[1].InputFileName = "c.jpg";
  ApplyNames(files, options);
  EXPECT_EQ(files[1].OutputFileName.substr(0, 5), "02_cx");
  EXPECT_EQ(UsableRowCount(-1), 2);
  EXPECT_EQ(UsableRowCount(MaxGridRows), MaxGridRows);
}

// A long list is named in parts at once; the error reported is still the first in list order.
TEST(ApplyNamesTest, ALongListReportsItsFirstBadNameInListOrder) {
  // badAt must be ascending and must not start at 0: the checks below take its first entry as the
  // first failure and look at the file before it.
  struct Case {
    std::vector<std::size_t> badAt;
    std::string reported;
  };
  const Case cases[] = {
      {{19'000}, "bad%d19000"},
      {{30, 19'000}, "bad%d30"},
      {{19'000, 19'500}, "bad%d19000"},
  };
  for (const Case& c : cases) {
    AFilenamesConstainer files(20'000, {"f.jpg", "/in", ""});
    // These names have no extension: at 30 the name is "bad30", the rule makes it "bad%d30", and
    // that text must appear in the error.
    for (const std::size_t at : c.badAt) files[at].InputFileName = "bad" + std::to_string(at);
    TNameOptions options;
    options.ReplaceD = true;
    options.Prefix = "%.5d_";
    options.Rules = {{"bad", "bad%d"}};  // a second conversion
    try {
      ApplyNames(files, options);
      ADD_FAILURE() << "no error for " << c.reported;
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reported), std::string::npos) << e.what();
    }
    // Index 18999 carries counter 19000 because counting starts at one, so the last good name is
    // "19000_f.jpg". The failing file itself keeps an empty name.
    EXPECT_EQ(files[c.badAt[0] - 1].OutputFileName, FiveDigits(c.badAt[0]) + "_f.jpg");
    EXPECT_EQ(files[c.badAt[0]].OutputFileName, "");
  }
}

}  // namespace
}  // namespace tessaloom
