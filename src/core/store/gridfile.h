#pragma once

#include <string>
#include <vector>

namespace tessaloom {

// The cells of a string grid; row 0 is the title row where the grid has one.
class TGridCells {
 public:
  TGridCells(int ColCount = 0, int RowCount = 0);
  int ColCount() const;
  int RowCount() const;
  void SetColCount(int n);
  void SetRowCount(int n);
  const std::string& Cell(int Col, int Row) const;  // "" outside the grid
  void SetCell(int Col, int Row, std::string Text);
  void DeleteRow(int Row);
  void Clean();
  void SaveToFile(const std::string& FileName) const;  // grid content XML; throws
  void LoadFromFile(const std::string& FileName);      // throws Exception on a bad file
  bool operator==(const TGridCells&) const = default;

 private:
  bool Contains(int Col, int Row) const;
  std::size_t Index(int Col, int Row) const;

  int FColCount = 0;
  int FRowCount = 0;
  std::vector<std::string> FCells;  // row-major
};

// What the grid file FileName holds now, to tell later whether it has changed since: its
// bytes, empty when there is no file or it cannot be read.
std::string GridFileStamp(const std::string& FileName);

// Col/Row: the current cell. Appends an empty row when the current cell is in the last
// row, outside column 0, and holds text.
void StringGridAddRow(TGridCells& Grid, int Col, int Row);
// Deletes empty rows except the title row and the last row.
void StringGridRemoveEmpty(TGridCells& Grid);

}  // namespace tessaloom
