// The grid content file's XML, read with pugixml.

#include <pugixml.hpp>

#include "platform/gridfile_xml.h"

namespace tessaloom {

bool ReadGridXml(std::string_view Text, TGridXml& Xml, std::string& Reason) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(Text.data(), Text.size());
  // A failed parse returns before anything is written to Xml.
  if (!parsed) {
    Reason = parsed.description();
    return false;
  }
  // A step missing from the path gives pugixml's null node, whose children are null too and whose
  // name and attribute values are empty strings, so the chain needs no checks.
  const pugi::xml_node root = document.document_element();
  const pugi::xml_node grid = root.child("grid");
  const pugi::xml_node cells = grid.child("content").child("cells");
  Xml.Root = root.name();
  Xml.Version = grid.attribute("version").value();
  Xml.Content = grid.child("saveoptions").attribute("content").value();
  Xml.CellCount = cells.attribute("cellcount").value();
  for (const pugi::xml_node& cell : cells.children()) {
    // Stray text or CDATA between the elements is a child node too, but no cell entry.
    if (cell.type() != pugi::node_element) continue;
    Xml.Cells.push_back({cell.name(), cell.attribute("column").value(),
                         cell.attribute("row").value(), cell.attribute("text").value()});
  }
  return true;
}

}  // namespace tessaloom
