#include "gridfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "errors.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace test;

class GridFileTest : public TempDirTest {
 protected:
  const std::string path_ = dir_ / "filters.txt";
};

const std::string kOddText = "a\"b&c\td\ne\rf<g>h'i";

// The grid behind the golden file grid_filters.txt.
TGridCells GoldenGrid() {
  TGridCells grid(2, 5);
  grid.SetCell(0, 1, "IMG_");
  grid.SetCell(1, 1, "photo_");
  grid.SetCell(0, 2, ".JPG");
  grid.SetCell(0, 3, kOddText);
  grid.SetCell(1, 3, "Grüße ");
  return grid;
}

std::vector<std::string> CellsOf(const TGridCells& grid) {
  std::vector<std::string> cells;
  for (int row = 0; row < grid.RowCount(); ++row)
    for (int col = 0; col < grid.ColCount(); ++col) cells.push_back(grid.Cell(col, row));
  return cells;
}

// A file of this format holding the given cell elements.
std::string GridXml(const std::string& version, const std::string& content,
                    const std::string& cells) {
  return "<?xml version=\"1.0\"?>\n<CONFIG>\n<grid " + version + ">\n<saveoptions " + content +
         "/>\n<content>\n" + cells + "\n</content>\n</grid>\n</CONFIG>\n";
}

TEST_F(GridFileTest, SaveWritesTheLayoutByteForByte) {
  GoldenGrid().SaveToFile(path_);
  EXPECT_EQ(ReadFile(path_), ReadFile(TESSALOOM_TEST_DATA "/grid_filters.txt"));

  TGridCells empty(2, 3);
  empty.SaveToFile(path_);
  EXPECT_EQ(ReadFile(path_), ReadFile(TESSALOOM_TEST_DATA "/grid_empty.txt"));
}

TEST_F(GridFileTest, SaveNumbersTheEntriesAfreshColumnByColumn) {
  TGridCells big(3, 12);
  for (int row = 0; row < 12; ++row) big.SetCell(2, row, "x");
  big.SaveToFile(path_);

  TGridCells grid(2, 6);
  for (int row = 0; row < 5; ++row) grid.SetCell(row % 2, row, std::to_string(row));
  grid.SetCell(1, 5, "5");
  grid.SaveToFile(path_);
  const std::string xml = ReadFile(path_);
  EXPECT_NE(xml.find("<cells cellcount=\"6\">"), std::string::npos);
  EXPECT_NE(xml.find("<cell1 column=\"0\" row=\"0\" text=\"0\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<cell4 column=\"1\" row=\"1\" text=\"1\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<cell6 column=\"1\" row=\"5\" text=\"5\"/>"), std::string::npos);
  EXPECT_EQ(xml.find("<cell7"), std::string::npos);
}

TEST_F(GridFileTest, SaveAndLoadRoundTripEveryText) {
  const TGridCells saved = GoldenGrid();
  saved.SaveToFile(path_);
  TGridCells loaded(2, 5);
  loaded.LoadFromFile(path_);
  EXPECT_EQ(CellsOf(loaded), CellsOf(saved));
  EXPECT_EQ(loaded.Cell(0, 3), kOddText);
}

TEST_F(GridFileTest, LoadAppliesTheEntriesItCanAndNeverResizes) {
  struct Case {
    const char* name;
    std::string xml;
    std::vector<std::string> cells;  // of a 2 x 3 grid whose cell (0,2) held "old"
  };
  const std::string v3 = "version=\"3\"";
  const std::string on = "content=\"True\"";
  const Case cases[] = {
      {"version 7 loads like 3",
       GridXml("version=\"7\"", on,
               "<cells cellcount=\"1\"><cell1 column=\"1\" row=\"1\" text=\"b\"/></cells>"),
       {"", "", "", "b", "old", ""}},
      {"content flag in any case",
       GridXml(v3, "content=\"tRUE\"",
               "<cells cellcount=\"1\"><cell1 column=\"0\" row=\"0\" text=\"t\"/></cells>"),
       {"t", "", "", "", "old", ""}},
      {"content false loads nothing",
       GridXml(v3, "content=\"false\"",
               "<cells cellcount=\"1\"><cell1 column=\"0\" row=\"0\" text=\"t\"/></cells>"),
       {"", "", "", "", "old", ""}},
      {"content missing loads nothing",
       GridXml(v3, "create=\"False\"",
               "<cells cellcount=\"1\"><cell1 column=\"0\" row=\"0\" text=\"t\"/></cells>"),
       {"", "", "", "", "old", ""}},
      {"entries outside the grid are dropped",
       GridXml(v3, on,
               "<cells cellcount=\"4\"><cell1 column=\"0\" row=\"5\" text=\"r\"/><cell2 "
               "column=\"2\" row=\"0\" text=\"c\"/>"
               "<cell3 column=\"-1\" row=\"0\" text=\"n\"/><cell4 column=\"1\" row=\"x\" "
               "text=\"x\"/></cells>"),
       {"", "", "", "", "old", ""}},
      {"the lower number wins a shared cell",
       GridXml(v3, on,
               "<cells cellcount=\"2\"><cell2 column=\"0\" row=\"1\" text=\"two\"/><cell1 "
               "column=\"0\" row=\"1\" text=\"one\"/></cells>"),
       {"", "", "one", "", "old", ""}},
      {"entries above cellcount are ignored",
       GridXml(v3, on,
               "<cells cellcount=\"1\"><cell1 column=\"0\" row=\"1\" text=\"a\"/><cell2 "
               "column=\"1\" row=\"1\" text=\"b\"/></cells>"),
       {"", "", "a", "", "old", ""}},
      {"missing cellcount loads nothing",
       GridXml(v3, on, "<cells><cell1 column=\"0\" row=\"1\" text=\"a\"/></cells>"),
       {"", "", "", "", "old", ""}},
      {"a huge cellcount is no stall",
       GridXml(v3, on,
               "<cells cellcount=\"2147483647\"><cell2147483647 column=\"1\" row=\"2\" "
               "text=\"z\"/></cells>"),
       {"", "", "", "", "old", "z"}},
      {"only the exact cell names count",
       GridXml(v3, on,
               "<cells cellcount=\"2\"><cell01 column=\"0\" row=\"0\" text=\"a\"/><cell0 "
               "column=\"0\" row=\"0\" text=\"a\"/>"
               "<Cell1 column=\"0\" row=\"0\" text=\"a\"/><cell2x column=\"0\" row=\"0\" "
               "text=\"a\"/></cells>"),
       {"", "", "", "", "old", ""}},
      {"attributes in any order, text missing empties the cell",
       GridXml(v3, on,
               "<cells cellcount=\"2\"><cell1 text=\"q\" row=\"1\" column=\"1\"/><cell2 row=\"2\" "
               "column=\"0\"/></cells>"),
       {"", "", "", "q", "", ""}},
      {"escapes and character references decoded",
       GridXml(v3, on,
               "<cells cellcount=\"1\"><cell1 column=\"0\" row=\"0\" "
               "text=\"&apos;&#65;&gt;&#xA;\"/></cells>"),
       {"'A>\n", "", "", "", "old", ""}},
      {"white space references kept, literal white space read as spaces",
       GridXml(
           v3, on,
           "<cells cellcount=\"2\"><cell1 column=\"0\" row=\"0\" "
           "text=\"&#9;&#x0d;&#10;\"/><cell2 column=\"1\" row=\"0\" text=\"a\tb\nc\"/></cells>"),
       {"\t\r\n", "a b c", "", "", "old", ""}},
      {"only the first grid, saveoptions, content and cells are read",
       "<?xml version=\"1.0\"?><CONFIG><grid version=\"3\"><saveoptions content=\"True\"/>"
       "<saveoptions content=\"False\"/><other><cells cellcount=\"1\"><cell1 column=\"0\" "
       "row=\"0\" text=\"x\"/></cells></other><content><other/><cells cellcount=\"2\">"
       "<cell1 column=\"0\" row=\"1\" text=\"a\"><cell2 column=\"1\" row=\"1\" text=\"x\"/>"
       "</cell1></cells><cells cellcount=\"1\"><cell1 column=\"1\" row=\"1\" text=\"x\"/>"
       "</cells></content><content><cells cellcount=\"1\"><cell1 column=\"1\" row=\"2\" "
       "text=\"x\"/></cells></content></grid><grid version=\"x\"/></CONFIG>",
       {"", "", "a", "", "old", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, c.xml);
    TGridCells grid(2, 3);
    grid.SetCell(0, 2, "old");
    grid.LoadFromFile(path_);
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(CellsOf(grid), c.cells);
  }
}

TEST_F(GridFileTest, LoadFailsOnABadFileAndLeavesTheGridAlone) {
  const std::string golden = ReadFile(TESSALOOM_TEST_DATA "/grid_filters.txt");
  const std::string cells =
      "<cells cellcount=\"1\"><cell1 column=\"0\" row=\"0\" text=\"t\"/></cells>";
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
  };
  const Case cases[] = {
      {"missing file", ""},
      {"garbage", "\x00\xff\x01<<&&\"\"\r\n\x7f"s},
      {"truncated", golden.substr(0, golden.size() / 2)},
      {"not XML at all", "[config]\r\nfile_mask=*.jpg\r\n"},
      {"another root", "<?xml version=\"1.0\"?><config><grid version=\"3\"/></config>"},
      {"no version", GridXml("", "content=\"True\"", cells)},
      {"version not a number", GridXml("version=\"three\"", "content=\"True\"", cells)},
      {"version -1", GridXml("version=\"-1\"", "content=\"True\"", cells)},
      {"no grid element", "<CONFIG><content/></CONFIG>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (!c.file.empty()) WriteFile(path_, c.file);
    TGridCells grid(2, 3);
    grid.SetCell(1, 1, "kept");
    EXPECT_THROW(grid.LoadFromFile(path_), Exception);
    EXPECT_EQ(CellsOf(grid), (std::vector<std::string>{"", "", "", "kept", "", ""}));
  }
}

TEST_F(GridFileTest, SaveFailureReachesTheCaller) {
  TGridCells grid(2, 2);
  grid.SetCell(1, 1, "x");
  EXPECT_THROW(grid.SaveToFile(dir_ / "missing/filters.txt"), EFCreateError);
}

TEST(GridCells, CellsOutsideTheGridReadEmptyAndIgnoreWrites) {
  TGridCells grid(2, 2);
  grid.SetCell(2, 0, "x");
  grid.SetCell(0, 2, "x");
  grid.SetCell(-1, 0, "x");
  EXPECT_EQ(CellsOf(grid), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(grid.Cell(5, 5), "");
  EXPECT_EQ(grid.Cell(-1, -1), "");
}

TEST(GridCells, ResizingKeepsCellsAndDeleteRowShiftsUp) {
  TGridCells grid(2, 3);
  grid.SetCell(0, 0, "a");
  grid.SetCell(1, 1, "b");
  grid.SetCell(1, 2, "c");
  grid.SetColCount(3);
  grid.SetRowCount(4);
  EXPECT_EQ(CellsOf(grid),
            (std::vector<std::string>{"a", "", "", "", "b", "", "", "c", "", "", "", ""}));
  grid.DeleteRow(1);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(CellsOf(grid), (std::vector<std::string>{"a", "", "", "", "c", "", "", "", ""}));
  grid.DeleteRow(7);
  EXPECT_EQ(grid.RowCount(), 3);
  grid.SetColCount(1);
  grid.SetRowCount(1);
  EXPECT_EQ(CellsOf(grid), (std::vector<std::string>{"a"}));
  grid.SetColCount(2);
  EXPECT_EQ(grid.Cell(1, 0), "");  // a cell cut away comes back empty
  grid.Clean();
  EXPECT_EQ(CellsOf(grid), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(grid.RowCount(), 1);
}

TEST(GridRows, AddRowOnlyForTextInTheLastRowOutsideColumnZero) {
  struct Case {
    const char* name;
    int col, row;
    const char* text;  // put into the current cell
    int rowCount;      // after the call, of a 2 x 3 grid
  };
  const Case cases[] = {
      {"value in the last row appends one", 1, 2, "x", 4},
      {"a single space counts as text", 1, 2, " ", 4},
      {"column 0 appends nothing", 0, 2, "x", 3},
      {"an empty cell appends nothing", 1, 2, "", 3},
      {"not the last row", 1, 1, "x", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGridCells grid(2, 3);
    grid.SetCell(c.col, c.row, c.text);
    StringGridAddRow(grid, c.col, c.row);
    EXPECT_EQ(grid.RowCount(), c.rowCount);
  }
}

TEST(GridRows, RemoveEmptyKeepsTheTitleRowTheLastRowAndAnyText) {
  struct Case {
    const char* name;
    std::vector<std::string> before, after;  // column 0 and 1 per row, rows in order
  };
  const Case cases[] = {
      {"empty rows anywhere go",
       {"", "", "a", "b", "", "", "", "", "c", "", "", ""},
       {"", "", "a", "b", "c", "", "", ""}},
      {"title row and last row stay", {"", "", "", "", "", ""}, {"", "", "", ""}},
      {"only data row of two rows stays", {"t", "t", "", ""}, {"t", "t", "", ""}},
      {"a space keeps its row", {"", "", " ", "", "", ""}, {"", "", " ", "", "", ""}},
      {"one filled cell keeps its row", {"", "", "", "b", "", ""}, {"", "", "", "b", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGridCells grid(2, static_cast<int>(c.before.size() / 2));
    for (std::size_t i = 0; i < c.before.size(); ++i)
      grid.SetCell(static_cast<int>(i % 2), static_cast<int>(i / 2), c.before[i]);
    StringGridRemoveEmpty(grid);
    EXPECT_EQ(CellsOf(grid), c.after);
  }
}

}  // namespace
}  // namespace tessaloom
