// Loading the grid content file from what the XML reader found in it (platform/gridfile_xml.h).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "ascii.h"
#include "errors.h"
#include "gridfile.h"
#include "inifile.h"
#include "platform/fs.h"
#include "platform/gridfile_xml.h"

namespace tessaloom {

namespace {

// A whole number of the file; Missing when absent or not a number.
int32_t WholeNumber(std::string_view Text, int32_t Missing) {
  int32_t value = 0;
  return TryStrToInt(Text, value) ? value : Missing;
}

bool IsTrue(std::string_view Text) {
  return Text.size() == 4 && std::equal(Text.begin(), Text.end(), "true",
                                        [](char a, char b) { return AsciiLower(a) == b; });
}

// k of an element named "cell" followed by k in decimal (no sign, no leading zero), else 0.
int32_t CellNumber(std::string_view Name) {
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

void TGridCells::LoadFromFile(const std::string& FileName) {
  std::string content;
  if (!platform::ReadWholeFile(FileName, content)) throw FileOpenError(FileName);

  TGridXml xml;
  std::string reason;
  if (!ReadGridXml(content, xml, reason)) Fail(FileName, reason);
  if (xml.Root != "CONFIG") Fail(FileName, "the root element is not CONFIG");
  if (WholeNumber(xml.Version, -1) == -1) Fail(FileName, "no valid version");

  if (!IsTrue(xml.Content)) return;
  const int32_t count = WholeNumber(xml.CellCount, 0);

  // Entries apply from the highest number down, so the lowest wins a shared cell. Walking
  // the elements that exist, rather than every number up to cellcount, keeps a huge
  // cellcount from stalling the load. Of two elements with one name, the first counts.
  std::map<int32_t, const TGridXml::Cell*, std::greater<>> entries;
  for (const TGridXml::Cell& cell : xml.Cells) {
    const int32_t k = CellNumber(cell.Name);
    if (k >= 1 && k <= count) entries.emplace(k, &cell);
  }
  for (const auto& [k, cell] : entries) {
    const int32_t col = WholeNumber(cell->Column, -1);
    const int32_t row = WholeNumber(cell->Row, -1);
    if (Contains(col, row)) SetCell(col, row, cell->Text);
  }
}

}  // namespace tessaloom
