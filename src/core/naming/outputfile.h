#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "filefacts.h"
#include "gridfile.h"

namespace tessaloom {

// Built-in constants of the output file.
inline constexpr std::string_view CONST_OUT_FILENAME = "%FILENAME%";
inline constexpr std::string_view CONST_OUT_FN_UCASE = "%FN_UCASE%";
inline constexpr std::string_view CONST_OUT_DATE = "%DATE%";
inline constexpr std::string_view CONST_OUT_DATETIME = "%DATETIME%";

// The two name constants again, each as a complete SQL string literal.
inline constexpr std::string_view CONST_OUT_FILENAME_SQL = "%FILENAME_SQL%";
inline constexpr std::string_view CONST_OUT_FN_UCASE_SQL = "%FN_UCASE_SQL%";

// Value between single quotes, every single quote inside doubled: O'Brien -> 'O''Brien'.
std::string SqlStringLiteral(std::string_view Value);

// The name without its last extension, ASCII letters upper-cased.
std::string UpperNameWithoutExt(std::string_view Name);
// One line per entry: built-in constants first, then the user rows top to bottom. The SQL
// literals of %FILENAME_SQL% and %FN_UCASE_SQL% are final: no later replacement reaches
// into them. Throws Exception, naming the file, when a template uses one of them and a new
// name holds a NUL, CR or LF, which no one-line statement can carry.
std::vector<std::string> BuildOutputLines(const AFilenamesConstainer& Files,
                                          std::string_view LineTemplate, std::string_view DateStamp,
                                          std::string_view DateTimeStamp,
                                          const TGridCells& Constants);
// The same with the fact placeholders filled from Facts: a plain one (%(Camera)%) before the
// built-in constants, as they are; one written %(SQL:Camera)% as a complete SQL string
// literal, final as the name's.
std::vector<std::string> BuildOutputLines(const AFilenamesConstainer& Files,
                                          std::string_view LineTemplate, std::string_view DateStamp,
                                          std::string_view DateTimeStamp,
                                          const TGridCells& Constants, const TFactsOf& Facts);
// A line whose plain name constant stands between single quotes ('%FILENAME%' or
// '%FN_UCASE%') while the name put there holds a single quote: the line's statement breaks.
struct TQuotedNameLine {
  std::size_t Line;  // 1-based line of the output file
  std::string Name;  // the entry's new name
};
// Every such line, in file order; empty when the template quotes no plain name constant.
std::vector<TQuotedNameLine> QuotedNameLines(const AFilenamesConstainer& Files,
                                             std::string_view LineTemplate);
// A short warning naming those lines and names, for the user to read before running the
// file's statements; "" when Lines is empty.
std::string QuotedNameWarning(const std::vector<TQuotedNameLine>& Lines);

// What to tell when the output file cannot be created and its name still holds a
// placeholder ("%DATUM%", or a %DATE% the shell replaced in part): the placeholder, and
// the names that are replaced (on Windows, how to write them in cmd); "" when it holds
// none.
std::string UnreplacedPlaceholderHint(std::string_view Path);

// Output directory text + "/" (none when the text ends in a separator) + the name template
// with "%DATE%", then "%DATETIME%" filled.
std::string OutputFilePath(std::string_view OutDirText, std::string_view NameTemplate,
                           std::string_view DateStamp, std::string_view DateTimeStamp);
// UTF-8, CR LF after every line; replaces an existing file whole. Throws EFCreateError,
// EWriteError. The message of EFCreateError, "Unable to create file "<Path>"", goes on
// with UnreplacedPlaceholderHint when there is one.
void WriteOutputFile(const std::string& Path, const std::vector<std::string>& Lines);

}  // namespace tessaloom
