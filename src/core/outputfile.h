#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "gridfile.h"

namespace tessaloom {

// The name without its last extension, ASCII letters upper-cased.
std::string UpperNameWithoutExt(std::string_view Name);
// One line per entry: built-in constants first, then the user rows top to bottom.
std::vector<std::string> BuildOutputLines(const AFilenamesConstainer& Files,
                                          std::string_view LineTemplate, std::string_view DateStamp,
                                          std::string_view DateTimeStamp,
                                          const TGridCells& Constants);
// Output directory text + "/" + the name template with "%DATE%", then "%DATETIME%" filled.
std::string OutputFilePath(std::string_view OutDirText, std::string_view NameTemplate,
                           std::string_view DateStamp, std::string_view DateTimeStamp);
// UTF-8, CR LF after every line; replaces an existing file whole. Throws EFCreateError,
// EWriteError.
void WriteOutputFile(const std::string& Path, const std::vector<std::string>& Lines);

}  // namespace tessaloom
