/*
 * Turns the file list into the lines of a text output file and writes them out. Each entry fills
 * its own copy of the line template, and the output path is filled from the same two date stamps.
 * The functions share no state; the caller passes the finished lines and path on to the writer.
 */
#include "outputfile.h"

#include <algorithm>
#include <utility>

#include "platform/fs.h"

namespace tessaloom {

std::string UpperNameWithoutExt(std::string_view Name) {
  // Whichever separator comes last decides: "a.b.jpg" gives "A.B", but "a.b/c" stops at the slash
  // and keeps its dot. ".jpg" gives an empty name.
  const auto last = Name.find_last_of(".\\/:");
  if (last != std::string_view::npos && Name[last] == '.') Name = Name.substr(0, last);
  std::string upper(Name);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  return upper;
}

std::vector<std::string> BuildOutputLines(const AFilenamesConstainer& Files,
                                          std::string_view LineTemplate, std::string_view DateStamp,
                                          std::string_view DateTimeStamp,
                                          const TGridCells& Constants) {
  std::vector<std::string> lines;
  lines.reserve(Files.size());
  for (const TFilenameContainer& file : Files) {
    // Built-ins first: their values are open to the user rows, not the other way round.
    std::string line = ReplaceAll(LineTemplate, CONST_OUT_FILENAME, file.OutputFileName);
    line = ReplaceAll(line, CONST_OUT_FN_UCASE, UpperNameWithoutExt(file.OutputFileName));
    line = ReplaceAll(line, CONST_OUT_DATE, DateStamp);
    line = ReplaceAll(line, CONST_OUT_DATETIME, DateTimeStamp);
    // Row 0 is skipped. Each row works on the line the earlier rows left, so row order can change
    // the result.
    for (int row = 1; row < Constants.RowCount(); ++row) {
      const std::string& name = Constants.Cell(0, row);
      const std::string& value = Constants.Cell(1, row);
      // A row without a value leaves its name standing in the line.
      if (!name.empty() && !value.empty()) line = ReplaceAll(line, name, value);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string OutputFilePath(std::string_view OutDirText, std::string_view NameTemplate,
                           std::string_view DateStamp, std::string_view DateTimeStamp) {
  const std::string name = ReplaceAll(ReplaceAll(NameTemplate, CONST_OUT_DATE, DateStamp),
                                      CONST_OUT_DATETIME, DateTimeStamp);
  // An empty OutDirText gives a path in the root directory.
  return std::string(OutDirText) + "/" + name;
}

void WriteOutputFile(const std::string& Path, const std::vector<std::string>& Lines) {
  std::size_t size = 0;
  // The 2 counts the CR LF.
  for (const std::string& line : Lines) size += line.size() + 2;
  std::string content;
  content.reserve(size);
  for (const std::string& line : Lines) content.append(line).append("\r\n");
  platform::WriteFileAtomically(Path, content);
}

}  // namespace tessaloom
