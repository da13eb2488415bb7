/*
 * Holds a grid of texts in one row-by-row array and turns it into an XML file and back. Saving
 * walks the cells, numbers the non-empty ones and builds the whole text before writing it. Loading
 * parses the file, checks its root and version, then puts texts into a grid that already has its
 * size: it neither resizes the grid nor empties cells the file does not mention. Two helpers at
 * the end add a row when the last one is filled and drop blank rows.
 */
#include "gridfile.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <pugixml.hpp>

#include "errors.h"
#include "inifile.h"
#include "platform/fs.h"

namespace tessaloom {

namespace {

// The only characters a value in this format escapes.
void AppendEscaped(std::string& Out, std::string_view Text) {
  for (const char c : Text) {
    switch (c) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      // A parser turns a raw tab or line break inside an attribute into a space, so these three go
      // out as character references to survive a reload.
      case '\t':
        Out += "&#x9;";
        break;
      case '\n':
        Out += "&#xA;";
        break;
      case '\r':
        Out += "&#xD;";
        break;
      default:
        Out += c;
    }
  }
}

void AppendAttribute(std::string& Out, std::string_view Name, std::string_view Value) {
  Out += ' ';
  Out += Name;
  Out += "=\"";
  AppendEscaped(Out, Value);
  Out += '"';
}

// A whole number of the file; Missing when absent or not a number.
int32_t WholeNumber(const pugi::xml_attribute& Attribute, int32_t Missing) {
  int32_t value = 0;
  return Attribute && TryStrToInt(Attribute.value(), value) ? value : Missing;
}

// Ignores ASCII case, since saving writes "True". The length test comes first because std::equal
// reads as many characters of "true" as Text has.
bool IsTrue(std::string_view Text) {
  return Text.size() == 4 && std::equal(Text.begin(), Text.end(), "true", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

// k of an element named "cell" followed by k in decimal (no sign, no leading zero), else 0.
int32_t CellNumber(std::string_view Name) {
  // "cell12" gives 12; "cell", "cell012" and "cell+1" give 0, which the loader's lower bound of 1
  // then drops.
  if (!Name.starts_with("cell")) return 0;
  const std::string_view digits = Name.substr(4);
  int32_t k = 0;
  if (digits.empty() || digits.front() == '0' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos || !TryStrToInt(digits, k))
    return 0;
  return k;
}

[[noreturn]] void Fail(const std::string& FileName, std::string_view Reason) {
  throw Exception("Unable to load \"" + FileName + "\": " + std::string(Reason));
}

}  // namespace

TGridCells::TGridCells(int ColCount, int RowCount) {
  SetColCount(ColCount);
  SetRowCount(RowCount);
}

int TGridCells::ColCount() const {
  return FColCount;
}
int TGridCells::RowCount() const {
  return FRowCount;
}

// A new width changes where each row starts, so the cells are copied to a new array: going from 2
// to 3 columns, column 1 of row 1 moves from index 3 to 4. Index still needs the old width during
// the copy, so FColCount changes last.
void TGridCells::SetColCount(int n) {
  n = std::max(n, 0);
  std::vector<std::string> cells(static_cast<std::size_t>(n) * FRowCount);
  for (int row = 0; row < FRowCount; ++row)
    for (int col = 0; col < std::min(n, FColCount); ++col)
      cells[static_cast<std::size_t>(row) * n + col] = std::move(FCells[Index(col, row)]);
  FCells = std::move(cells);
  FColCount = n;
}

void TGridCells::SetRowCount(int n) {
  FRowCount = std::max(n, 0);
  // Rows lie one after another, so resizing adds or cuts cells only at the end and the remaining
  // rows keep their places.
  FCells.resize(static_cast<std::size_t>(FColCount) * FRowCount);
}

// Outside the grid this gives a shared empty text. Otherwise the reference points into FCells, so
// don't hold it across a resize or a row deletion.
const std::string& TGridCells::Cell(int Col, int Row) const {
  static const std::string empty;
  return Contains(Col, Row) ? FCells[Index(Col, Row)] : empty;
}

void TGridCells::SetCell(int Col, int Row, std::string Text) {
  if (Contains(Col, Row)) FCells[Index(Col, Row)] = std::move(Text);
}

void TGridCells::DeleteRow(int Row) {
  if (Row < 0 || Row >= FRowCount) return;
  const auto first = FCells.begin() + static_cast<std::ptrdiff_t>(Index(0, Row));
  FCells.erase(first, first + FColCount);
  --FRowCount;
}

void TGridCells::Clean() {
  std::fill(FCells.begin(), FCells.end(), std::string());
}

bool TGridCells::Contains(int Col, int Row) const {
  return Col >= 0 && Col < FColCount && Row >= 0 && Row < FRowCount;
}

std::size_t TGridCells::Index(int Col, int Row) const {
  return static_cast<std::size_t>(Row) * FColCount + Col;
}

// Cells are numbered from 1, column by column: texts at column 0, row 1 and column 1, row 0 become
// cell1 and cell2. They are collected first because cellcount stands ahead of them in the file.
void TGridCells::SaveToFile(const std::string& FileName) const {
  std::string cells;
  int count = 0;
  for (int col = 0; col < FColCount; ++col) {
    for (int row = 0; row < FRowCount; ++row) {
      const std::string& text = Cell(col, row);
      if (text.empty()) continue;
      cells += "        <cell" + std::to_string(++count);
      AppendAttribute(cells, "column", std::to_string(col));
      AppendAttribute(cells, "row", std::to_string(row));
      AppendAttribute(cells, "text", text);
      cells += "/>\r\n";
    }
  }

  std::string xml =
      "<?xml version=\"1.0\"?>\r\n"
      "<CONFIG>\r\n"
      "  <grid version=\"3\">\r\n"
      "    <saveoptions content=\"True\" create=\"False\" position=\"False\"/>\r\n";
  if (count > 0) {
    xml += "    <content>\r\n      <cells cellcount=\"" + std::to_string(count) + "\">\r\n";
    xml += cells;
    xml += "      </cells>\r\n    </content>\r\n";
  }
  xml += "  </grid>\r\n</CONFIG>\r\n";
  platform::WriteFileAtomically(FileName, xml);
}

void TGridCells::LoadFromFile(const std::string& FileName) {
  std::string content;
  if (!platform::ReadWholeFile(FileName, content)) throw FileOpenError(FileName);

  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
  if (!parsed) Fail(FileName, parsed.description());
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != "CONFIG") Fail(FileName, "the root element is not CONFIG");
  const pugi::xml_node grid = root.child("grid");
  // A missing grid element also ends here, as pugixml returns an empty attribute for it.
  if (WholeNumber(grid.attribute("version"), -1) == -1) Fail(FileName, "no valid version");

  // Without saved content the grid stays as it was.
  if (!IsTrue(grid.child("saveoptions").attribute("content").value())) return;
  const pugi::xml_node cells = grid.child("content").child("cells");
  const int32_t count = WholeNumber(cells.attribute("cellcount"), 0);

  // Entries apply from the highest number down, so the lowest wins a shared cell. Walking
  // the elements that exist, rather than every number up to cellcount, keeps a huge
  // cellcount from stalling the load. Of two elements with one name, the first counts.
  std::map<int32_t, pugi::xml_node, std::greater<>> entries;
  for (const pugi::xml_node& cell : cells.children()) {
    const int32_t k = CellNumber(cell.name());
    if (k >= 1 && k <= count) entries.emplace(k, cell);
  }
  for (const auto& [k, cell] : entries) {
    const int32_t col = WholeNumber(cell.attribute("column"), -1);
    const int32_t row = WholeNumber(cell.attribute("row"), -1);
    // Entries outside the current grid are skipped, including those whose column or row is missing
    // and so reads as -1.
    if (Contains(col, row)) SetCell(col, row, cell.attribute("text").value());
  }
}

void StringGridAddRow(TGridCells& Grid, int Col, int Row) {
  if (Col == 0) return;
  // With 4 rows, text in row 3 makes a fifth, empty one.
  if (Row + 1 == Grid.RowCount() && !Grid.Cell(Col, Row).empty())
    Grid.SetRowCount(Grid.RowCount() + 1);
}

void StringGridRemoveEmpty(TGridCells& Grid) {
  const int rowCount = Grid.RowCount();
  // Going upwards, a deletion shifts only rows already checked. Row 0 is never examined, and the
  // row that was last at the start stays even when empty: of 5 rows with 2 and 4 empty, only row 2
  // goes.
  for (int row = rowCount - 1; row >= 1; --row) {
    bool empty = true;
    for (int col = 0; col < Grid.ColCount() && empty; ++col) empty = Grid.Cell(col, row).empty();
    if (empty && row < rowCount - 1) Grid.DeleteRow(row);
  }
}

}  // namespace tessaloom
