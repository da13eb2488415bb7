// Reading the grid content file, with pugixml.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "common.h"
#include "errors.h"
#include "gridfile.h"
#include "inifile.h"
#include "platform/fs.h"

namespace tessaloom {

namespace {

// A whole number of the file; Missing when absent or not a number.
int32_t WholeNumber(const pugi::xml_attribute& Attribute, int32_t Missing) {
  int32_t value = 0;
  return Attribute && TryStrToInt(Attribute.value(), value) ? value : Missing;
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

  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
  if (!parsed) Fail(FileName, parsed.description());
  const pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) != "CONFIG") Fail(FileName, "the root element is not CONFIG");
  const pugi::xml_node grid = root.child("grid");
  if (WholeNumber(grid.attribute("version"), -1) == -1) Fail(FileName, "no valid version");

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
    if (Contains(col, row)) SetCell(col, row, cell.attribute("text").value());
  }
}

}  // namespace tessaloom
