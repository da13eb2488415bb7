/*
 * Holds a grid's texts in one row-major vector, as long as the column count times the row count,
 * and writes the filled cells out as XML. Outside access is bounds-checked: a cell off the grid
 * reads as empty and a write to it is dropped. The free helpers that add or remove rows work
 * through that public access alone.
 */
#include "gridfile.h"

#include <algorithm>
#include <cstdint>

#include "errors.h"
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
      // XML readers turn a raw tab or line break in an attribute into a space, so these three go
      // out as character references.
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

void TGridCells::SetColCount(int n) {
  n = std::max(n, 0);
  // A new width moves the start of every row but the first, so the cells go into a fresh vector.
  // Index still needs the old FColCount, which is why that changes last.
  std::vector<std::string> cells(static_cast<std::size_t>(n) * FRowCount);
  for (int row = 0; row < FRowCount; ++row)
    for (int col = 0; col < std::min(n, FColCount); ++col)
      cells[static_cast<std::size_t>(row) * n + col] = std::move(FCells[Index(col, row)]);
  FCells = std::move(cells);
  FColCount = n;
}

void TGridCells::SetRowCount(int n) {
  FRowCount = std::max(n, 0);
  // Rows lie one after another, so growing or cutting the end leaves the other cells in place.
  FCells.resize(static_cast<std::size_t>(FColCount) * FRowCount);
}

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

void TGridCells::SaveToFile(const std::string& FileName) const {
  // The cells are built first because their count goes into the element around them. Filled cells
  // are numbered from 1, column by column: texts at (0, 2) and (1, 0) become cell1 and cell2.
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

std::string GridFileStamp(const std::string& FileName) {
  std::string content;
  try {
    if (!platform::ReadWholeFile(FileName, content)) content.clear();
  } catch (const Exception&) {
    // Drops whatever a failed read may have left, so the result equals that of a missing file.
    content.clear();
  }
  return content;
}

void StringGridAddRow(TGridCells& Grid, int Col, int Row) {
  if (Col == 0) return;
  if (Row + 1 == Grid.RowCount() && !Grid.Cell(Col, Row).empty())
    Grid.SetRowCount(Grid.RowCount() + 1);
}

void StringGridRemoveEmpty(TGridCells& Grid) {
  const int rowCount = Grid.RowCount();
  // Bottom up, so a deletion shifts only rows already visited. rowCount keeps the count from
  // before the loop and so marks the original last row: of 5 rows with 2 and 4 empty, 4 stays and
  // 2 goes.
  for (int row = rowCount - 1; row >= 1; --row) {
    bool empty = true;
    for (int col = 0; col < Grid.ColCount() && empty; ++col) empty = Grid.Cell(col, row).empty();
    if (empty && row < rowCount - 1) Grid.DeleteRow(row);
  }
}

}  // namespace tessaloom
