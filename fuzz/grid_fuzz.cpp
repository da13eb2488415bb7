// Loads any bytes as a grid content file. A failed load must leave the grid alone; a
// successful one must survive a save and a second load unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "errors.h"
#include "gridfile.h"

using namespace tessaloom;

namespace {

std::string WorkDirectory() {
  std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  pattern += "/tessaloom-grid-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

bool SameCells(const TGridCells& A, const TGridCells& B) {
  for (int row = 0; row < A.RowCount(); ++row)
    for (int col = 0; col < A.ColCount(); ++col)
      if (A.Cell(col, row) != B.Cell(col, row)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::string dir = WorkDirectory();
  const std::string input = dir + "/input.txt";
  const std::string saved = dir + "/saved.txt";
  std::ofstream(input, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));

  TGridCells before(3, 6);
  before.SetCell(1, 1, "before");
  TGridCells grid = before;
  try {
    grid.LoadFromFile(input);
  } catch (const Exception&) {
    if (!SameCells(grid, before)) std::abort();
    return 0;
  }
  if (grid.ColCount() != 3 || grid.RowCount() != 6) std::abort();

  grid.SaveToFile(saved);
  TGridCells reloaded(3, 6);
  reloaded.LoadFromFile(saved);
  if (!SameCells(grid, reloaded)) std::abort();
  return 0;
}
