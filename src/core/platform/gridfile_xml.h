// The XML reader behind TGridCells::LoadFromFile: pugixml, or on Windows the system's own
// XmlLite. Each hands over the same few parts of the document, so one loader reads them
// and both platforms load a file alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {

// What the loader reads of a grid content file. Each element is the first child of its
// name on the path from the root, each attribute the first of its name. A missing
// attribute reads as empty, which the loader takes as it takes any text that is no number.
struct TGridXml {
  struct Cell {
    std::string Name, Column, Row, Text;
  };
  std::string Root;         // name of the document element
  std::string Version;      // grid/@version
  std::string Content;      // grid/saveoptions/@content
  std::string CellCount;    // grid/content/cells/@cellcount
  std::vector<Cell> Cells;  // the elements inside grid/content/cells, in document order
};

// False, with the reason, when Text is not a well-formed XML document.
bool ReadGridXml(std::string_view Text, TGridXml& Xml, std::string& Reason);

}  // namespace tessaloom
