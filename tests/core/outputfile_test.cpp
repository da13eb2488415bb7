#include "outputfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace test;

TGridCells ConstantsGrid(const std::vector<std::pair<std::string, std::string>>& Rows) {
  TGridCells grid(2, static_cast<int>(Rows.size()) + 1);
  grid.SetCell(0, 0, "%...% eg. %CUSTOM%");
  grid.SetCell(1, 0, "value");
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    grid.SetCell(0, static_cast<int>(i) + 1, Rows[i].first);
    grid.SetCell(1, static_cast<int>(i) + 1, Rows[i].second);
  }
  return grid;
}

TEST(UpperNameWithoutExtTest, DropsTheLastExtensionAndUpperCasesAscii) {
  const struct {
    const char *name, *upper;
  } cases[] = {
      {"Holiday.2011.jpg", "HOLIDAY.2011"},
      {"README", "README"},
      {".profile", ""},
      {"name.", "NAME"},
      {"", ""},
      {"dir.d/name", "DIR.D/NAME"},  // a separator after the last dot: no extension
      {"dir.d\\name", "DIR.D\\NAME"},
      {"c.d:stream", "C.D:STREAM"},
      {"sub/photo.jpg", "SUB/PHOTO"},
      {"\xC3\xA9t\xC3\xA9 \xC3\x9F.txt", "\xC3\xA9T\xC3\xA9 \xC3\x9F"},  // accents stay
  };
  for (const auto& c : cases) EXPECT_EQ(UpperNameWithoutExt(c.name), c.upper) << c.name;
}

TEST(BuildOutputLinesTest, BuiltInsFirstThenUserRowsTopToBottom) {
  const struct {
    const char* what;
    std::string name, lineTemplate;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
  } cases[] = {
      {"built-ins",
       "Holiday.2011.jpg",
       "%FN_UCASE%;%FILENAME%;%DATETIME%",
       {},
       "HOLIDAY.2011;Holiday.2011.jpg;20110307090503"},
      {"date beside date-time",
       "a",
       "%DATE%%DATETIME%%DATE%",
       {},
       "20110307"
       "20110307090503"
       "20110307"},
      {"a name holding a later built-in", "x%DATE%.jpg", "%FILENAME%", {}, "x20110307.jpg"},
      {"case-sensitive", "a.jpg", "%filename% %Date%", {}, "%filename% %Date%"},
      {"user row with an empty value is skipped", "a", "%CUSTOM%", {{"%CUSTOM%", ""}}, "%CUSTOM%"},
      {"user row with an empty name is skipped", "a", "x", {{"", "y"}}, "x"},
      {"a lower row sees an upper row's value",
       "a",
       "%A%",
       {{"%A%", "x%B%y"}, {"%B%", "1"}},
       "x1y"},
      {"an upper row never sees a lower row's value",
       "a",
       "%A%",
       {{"%B%", "1"}, {"%A%", "x%B%y"}},
       "x%B%y"},
      {"a built-in in a user value stays literal",
       "a.jpg",
       "%X%",
       {{"%X%", "%FILENAME%"}},
       "%FILENAME%"},
      {"plain text rows reach names and stamps",
       "a.jpg",
       "%FILENAME% %DATE%",
       {{".jpg", ".png"}, {"2011", "Y"}},
       "a.png Y0307"},
      {"the title row is not a constant", "a", "%...% eg. %CUSTOM%", {}, "%...% eg. %CUSTOM%"},
      {"no length limit",
       "n",
       std::string(300, 'x') + "%FILENAME%" + std::string(300, 'y'),
       {{"x", "xx"}},
       std::string(600, 'x') + "n" + std::string(300, 'y')},
  };
  for (const auto& c : cases) {
    const auto lines = BuildOutputLines({{"in", "/dir", c.name}}, c.lineTemplate, "20110307",
                                        "20110307090503", ConstantsGrid(c.rows));
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0], c.line) << c.what;
  }
}

TEST(BuildOutputLinesTest, OneLinePerEntryInListOrder) {
  const AFilenamesConstainer files = {{"x", "/in", "b.txt"}, {"y", "/in", "a.txt"}};
  EXPECT_EQ(BuildOutputLines(files, "%FN_UCASE%", "", "", TGridCells(2, 1)),
            (std::vector<std::string>{"B", "A"}));
  EXPECT_TRUE(BuildOutputLines({}, "%FILENAME%", "", "", TGridCells(2, 1)).empty());
}

TEST(OutputFilePathTest, FillsOnlyTheStampsIntoTheName) {
  const struct {
    const char *dir, *name, *path;
  } cases[] = {
      {"C:\\out", "list_%DATE%.sql", "C:\\out/list_20110307.sql"},
      {"/out", "list_%DATETIME%.sql", "/out/list_20110307090503.sql"},
      {"/out", "%DATE%_%DATETIME%", "/out/20110307_20110307090503"},
      {"/out", "list_%FILENAME%.txt", "/out/list_%FILENAME%.txt"},
      {"/out/", "a", "/out//a"},
      {"", "list.sql", "/list.sql"},
      {"/out", "", "/out/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputFilePath(c.dir, c.name, "20110307", "20110307090503"), c.path) << c.name;
  }
}

TEST(WriteOutputFileTest, WritesCrLfAfterEveryLineAndReplacesTheFileWhole) {
  TempDir dir;
  const std::string path = dir / "list.sql";
  WriteFile(path, std::string(1000, 'o'));
  WriteOutputFile(path, {"first", "", "\xC3\xA9"});
  EXPECT_EQ(ReadFile(path), "first\r\n\r\n\xC3\xA9\r\n");
  WriteOutputFile(path, {});
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(WriteOutputFileTest, AFileThatCannotBeCreatedNamesThePathAsBuilt) {
  TempDir dir;
  WriteFile(dir / "blocker", "a file, not a directory");
  for (const std::string& path :
       {OutputFilePath(dir.path, "", "", ""), OutputFilePath(dir / "missing", "list.sql", "", ""),
        OutputFilePath(dir / "blocker", "list.sql", "", "")}) {
    try {
      WriteOutputFile(path, {"line"});
      ADD_FAILURE() << "no error for " << path;
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + path + "\"");
    }
  }
  EXPECT_EQ(ReadFile(dir / "blocker"), "a file, not a directory");
}

#ifndef _WIN32
TEST(WriteOutputFileTest, AFailedWriteLeavesTheEarlierFileIntact) {
  TempDir dir;
  const std::string path = dir / "list.sql";
  WriteFile(path, "earlier run\r\n");
  {
    // Writes beyond 4 KiB fail (EFBIG) for this process, as on a full disk.
    const FileSizeLimit diskFull(4096);
    try {
      WriteOutputFile(path, std::vector<std::string>(1000, "a line of the output file"));
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Stream write error");
    }
  }
  EXPECT_EQ(ReadFile(path), "earlier run\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}
#endif

}  // namespace
}  // namespace tessaloom
