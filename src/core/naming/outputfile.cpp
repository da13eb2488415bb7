/*
 * Fills a line template once for each renamed entry and writes the resulting lines as one file.
 * BuildOutputLines cuts the template at its SQL constants, sends the stretches between them
 * through FillConstants, and inserts the quoted values whole. QuotedNameLines examines the same
 * list and template for names that would break hand-written quotes, and its result feeds
 * QuotedNameWarning. OutputFilePath composes a target path, and WriteOutputFile joins the lines
 * and explains a failed creation through UnreplacedPlaceholderHint. The functions share no state;
 * everything passes through arguments and results.
 */
#include "outputfile.h"

#include <algorithm>
#include <utility>

#include "ascii.h"
#include "errors.h"
#include "paths.h"
#include "platform/fs.h"
#include "text.h"

namespace tessaloom {

// Searching for separators together with the dot keeps a dot in a directory from counting as an
// extension: "a.b/c" becomes "A.B/C", while "x.tar.gz" becomes "X.TAR". A name whose only dot
// comes first, such as ".profile", gives "".
std::string UpperNameWithoutExt(std::string_view Name) {
  const auto last = Name.find_last_of(".\\/:");
  if (last != std::string_view::npos && Name[last] == '.') Name = Name.substr(0, last);
  std::string upper(Name);
  std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
  return upper;
}

namespace {

// Name with its line breaks and NULs written as \r, \n and \0, for a one-line message.
std::string Visible(std::string_view Name) {
  std::string text;
  for (const char c : Name) {
    if (c == '\0')
      text += "\\0";
    else if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n";
    else
      text += c;
  }
  return text;
}

// The first SQL constant in Text at or after From: its position and text, or npos, and
// which one. A fact placeholder's SQL form ("%(SQL:Camera)%") is one too.
struct SqlConstantAt {
  std::size_t Pos;
  // For a fact this is a view into the searched text, so that text must outlive the result.
  std::string_view Constant;
  bool Fact = false;
};
// The earliest of three searches wins. A missing constant has position npos, the largest value, so
// it loses each comparison without a test of its own.
SqlConstantAt FindSqlConstant(std::string_view Text, std::size_t From) {
  const std::size_t name = Text.find(CONST_OUT_FILENAME_SQL, From);
  const std::size_t upper = Text.find(CONST_OUT_FN_UCASE_SQL, From);
  const std::string factOpen = "%(" + std::string(CONST_FACT_SQL);
  const std::size_t fact = Text.find(factOpen, From);
  // An opened fact placeholder with no ")%" after it is no constant and stays in the text around
  // it.
  const std::size_t factEnd =
      fact == std::string_view::npos ? fact : Text.find(")%", fact + factOpen.size());
  if (factEnd != std::string_view::npos && fact < name && fact < upper)
    return {fact, Text.substr(fact, factEnd + 2 - fact), true};
  // With neither constant present both positions are npos, the second branch is taken, and its
  // npos ends the caller's loop.
  return name < upper ? SqlConstantAt{name, CONST_OUT_FILENAME_SQL}
                      : SqlConstantAt{upper, CONST_OUT_FN_UCASE_SQL};
}

// Every replacement of a line but the SQL literals, in their order.
std::string FillConstants(std::string_view Text, const std::string& Name, const std::string& Upper,
                          std::string_view DateStamp, std::string_view DateTimeStamp,
                          const TGridCells& Constants, const TFileFacts* Facts) {
  // Built-ins first: their values are open to the user rows, not the other way round.
  std::string line = ReplaceAll(FillFacts(Text, Facts, nullptr), CONST_OUT_FILENAME, Name);
  // Each pass rescans the whole line, so text put in earlier is open to later passes: a file named
  // "%DATE%.jpg" shows the date stamp here.
  line = ReplaceAll(line, CONST_OUT_FN_UCASE, Upper);
  line = ReplaceAll(line, CONST_OUT_DATE, DateStamp);
  line = ReplaceAll(line, CONST_OUT_DATETIME, DateTimeStamp);
  // Row 0 is never used as a replacement. A row also sees the values of the rows above it: with A
  // -> B, then B -> C, an A ends as C.
  for (int row = 1; row < Constants.RowCount(); ++row) {
    const std::string& name = Constants.Cell(0, row);
    const std::string& value = Constants.Cell(1, row);
    // A row without a value is skipped, so its name stays in the line instead of being deleted.
    if (!name.empty() && !value.empty()) line = ReplaceAll(line, name, value);
  }
  return line;
}

}  // namespace

std::string SqlStringLiteral(std::string_view Value) {
  // Only single quotes change. Line breaks and NULs pass through, which is why BuildOutputLines
  // rejects names holding them beforehand.
  return "'" + ReplaceAll(Value, "'", "''") + "'";
}

std::vector<std::string> BuildOutputLines(const AFilenamesConstainer& Files,
                                          std::string_view LineTemplate, std::string_view DateStamp,
                                          std::string_view DateTimeStamp,
                                          const TGridCells& Constants) {
  return BuildOutputLines(Files, LineTemplate, DateStamp, DateTimeStamp, Constants, nullptr);
}

// For the template "SET f=%FILENAME_SQL%;" and the name "O'Brien.jpg", the pieces are "SET f=",
// then 'O''Brien.jpg', then ";". Stretches are filled separately, so no replacement can match
// across a literal.
std::vector<std::string> BuildOutputLines(const AFilenamesConstainer& Files,
                                          std::string_view LineTemplate, std::string_view DateStamp,
                                          std::string_view DateTimeStamp,
                                          const TGridCells& Constants, const TFactsOf& Facts) {
  const bool sqlName = LineTemplate.find(CONST_OUT_FILENAME_SQL) != std::string_view::npos ||
                       LineTemplate.find(CONST_OUT_FN_UCASE_SQL) != std::string_view::npos;
  std::vector<std::string> lines;
  lines.reserve(Files.size());
  for (const TFilenameContainer& file : Files) {
    const std::string& name = file.OutputFileName;
    const std::string upper = UpperNameWithoutExt(name);
    // The explicit length 3 matters: the set starts with a NUL, and without the length it would be
    // read as empty. One such name ends the whole build, so no partial list is returned.
    if (sqlName && name.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
      throw Exception("The new name of \"" + Visible(file.InputFileDir + SEP + file.InputFileName) +
                      "\" holds a line break or NUL and cannot stand in an SQL line: \"" +
                      Visible(name) + "\"");
    }
    const TFileFacts* facts = Facts ? Facts(file) : nullptr;
    // The template is cut at each SQL constant; the parts between are filled as usual and
    // the literals put in whole, so a rule or constant can never open a literal's quotes.
    std::string line;
    std::size_t pos = 0;
    for (SqlConstantAt at = FindSqlConstant(LineTemplate, 0); at.Pos != std::string_view::npos;
         at = FindSqlConstant(LineTemplate, pos)) {
      line += FillConstants(LineTemplate.substr(pos, at.Pos - pos), name, upper, DateStamp,
                            DateTimeStamp, Constants, facts);
      if (at.Fact)
        line += FillFacts(at.Constant, facts, nullptr,
                          [](std::string Value) { return SqlStringLiteral(Value); });
      else
        line += SqlStringLiteral(at.Constant == CONST_OUT_FILENAME_SQL ? name : upper);
      // The search goes on in the template, not in the filled line, so a name that itself contains
      // "%FILENAME_SQL%" is not expanded again.
      pos = at.Pos + at.Constant.size();
    }
    // The rest after the last constant; a template without SQL constants is filled entirely here.
    line += FillConstants(LineTemplate.substr(pos), name, upper, DateStamp, DateTimeStamp,
                          Constants, facts);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<TQuotedNameLine> QuotedNameLines(const AFilenamesConstainer& Files,
                                             std::string_view LineTemplate) {
  // Looks at the unfilled template, and only for quotes that directly touch the constant.
  const auto quoted = [&](std::string_view Constant) {
    return LineTemplate.find("'" + std::string(Constant) + "'") != std::string_view::npos;
  };
  const bool name = quoted(CONST_OUT_FILENAME), upper = quoted(CONST_OUT_FN_UCASE);
  std::vector<TQuotedNameLine> lines;
  if (!name && !upper) return lines;
  // The line number is the index plus one because BuildOutputLines makes one line per entry in
  // list order, so both need the same list in the same order.
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const std::string& value = Files[i].OutputFileName;
    // The upper-cased form is tested separately because it loses the extension: "a.j'g" matters
    // for %FILENAME% but not for %FN_UCASE%.
    if ((name && value.find('\'') != std::string::npos) ||
        (upper && UpperNameWithoutExt(value).find('\'') != std::string::npos))
      lines.push_back({i + 1, value});
  }
  return lines;
}

std::string QuotedNameWarning(const std::vector<TQuotedNameLine>& Lines) {
  if (Lines.empty()) return {};
  constexpr std::size_t Shown = 10;
  std::string text = std::to_string(Lines.size()) +
                     (Lines.size() == 1 ? " line puts" : " lines put") +
                     " a name holding a single quote between the quotes of '%FILENAME%' or "
                     "'%FN_UCASE%', which breaks an SQL statement (%FILENAME_SQL% and "
                     "%FN_UCASE_SQL% quote the name safely):";
  for (std::size_t i = 0; i < Lines.size() && i < Shown; ++i)
    text += "\nline " + std::to_string(Lines[i].Line) + ": " + Visible(Lines[i].Name);
  // With 13 lines, ten are listed and this adds "... and 3 more".
  if (Lines.size() > Shown) text += "\n... and " + std::to_string(Lines.size() - Shown) + " more";
  return text;
}

// The stamps are filled into the name only; a "%DATE%" in the directory text stays as it is.
std::string OutputFilePath(std::string_view OutDirText, std::string_view NameTemplate,
                           std::string_view DateStamp, std::string_view DateTimeStamp) {
  const std::string name = ReplaceAll(ReplaceAll(NameTemplate, CONST_OUT_DATE, DateStamp),
                                      CONST_OUT_DATETIME, DateTimeStamp);
  // The literal "/" serves both systems; a directory ending in a separator takes none.
  const bool separated = !OutDirText.empty() && IsSeparator(OutDirText.back());
  return std::string(OutDirText) + (separated ? "" : "/") + name;
}

std::string UnreplacedPlaceholderHint(std::string_view Path) {
  // The first "%NAME%" in the file's name: no separator, no space, not too long to be one.
  const std::string_view name = FileNameOf(Path);
  // The next try starts at the following "%", even if it just served as a closing one. In "50% off
  // %DATUM%" the first pair encloses " off " and is rejected for its spaces, then "%DATUM%" is
  // found.
  for (std::size_t open = name.find('%'); open != std::string_view::npos;
       open = name.find('%', open + 1)) {
    const std::size_t close = name.find('%', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view inside = name.substr(open + 1, close - open - 1);
    if (inside.empty() || inside.size() > 32 || inside.find(' ') != std::string_view::npos)
      continue;
    std::string hint = " (its name holds \"" + std::string(name.substr(open, close - open + 1)) +
                       "\", which was not replaced: the name takes %DATE% and %DATETIME%";
    // The command interpreter of Windows replaces %DATE% itself, before the program sees it.
    if constexpr (SEP == '\\')
      hint += "; in cmd write %%DATE%% in a batch file and ^%DATE^% at the prompt";
    return hint + ")";
  }
  return "";
}

void WriteOutputFile(const std::string& Path, const std::vector<std::string>& Lines) {
  std::size_t size = 0;
  // The 2 is for the CR LF after each line, so the reserved size is exact and appending does not
  // reallocate.
  for (const std::string& line : Lines) size += line.size() + 2;
  std::string content;
  content.reserve(size);
  for (const std::string& line : Lines) content.append(line).append("\r\n");
  try {
    platform::WriteFileAtomically(Path, content);
  } catch (const EFCreateError& e) {
    const std::string hint = UnreplacedPlaceholderHint(Path);
    // Without a hint the original exception goes on unchanged; other exception types are not
    // caught here at all.
    if (hint.empty()) throw;
    throw EFCreateError(e.what() + hint);
  }
}

}  // namespace tessaloom
