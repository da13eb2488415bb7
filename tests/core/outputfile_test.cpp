/*
 * Checks the text list that records new names, from the template to the bytes on disk.
 * BuildOutputLines makes one line per entry: the built-in name and date constants are filled
 * first, then the user's rows from a grid. QuotedNameLines and QuotedNameWarning point out names
 * that would break a quoted SQL value, and OutputFilePath and WriteOutputFile place and write the
 * list. Lines have to be built before the file is opened, so that a refused name leaves an earlier
 * list alone. The table in SqlCases serves two tests, one comparing text and one running the lines
 * in SQLite.
 */
#include "outputfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace test;

// SetCell takes the column first, then the row. Row 0 holds the titles, so the grid has one row
// more than the constants and constant i stands in row i + 1.
TGridCells ConstantsGrid(const std::vector<std::pair<std::string, std::string>>& Rows) {
  TGridCells grid(2, static_cast<int>(Rows.size()) + 1);
  grid.SetCell(0, 0, "%...% eg. %CUSTOM%");
  grid.SetCell(1, 0, "value");
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    grid.SetCell(0, static_cast<int>(i) + 1, Rows[i].first);
    grid.SetCell(1, static_cast<int>(i) + 1, Rows[i].second);
  }
  return grid;
}

// Everything from the last dot on is dropped, even when that dot comes first, so ".profile" gives
// an empty text. This differs from the letter-case styles, where ".profile" counts as a name
// without extension.
TEST(UpperNameWithoutExtTest, DropsTheLastExtensionAndUpperCasesAscii) {
  const struct {
    const char *name, *upper;
  } cases[] = {
      {"Holiday.2011.jpg", "HOLIDAY.2011"},
      {"README", "README"},
      {".profile", ""},
      {"name.", "NAME"},
      {"", ""},
      {"dir.d/name", "DIR.D/NAME"},  // a separator after the last dot: no extension
      {"dir.d\\name", "DIR.D\\NAME"},
      {"c.d:stream", "C.D:STREAM"},
      {"sub/photo.jpg", "SUB/PHOTO"},
      {"\xC3\xA9t\xC3\xA9 \xC3\x9F.txt", "\xC3\xA9T\xC3\xA9 \xC3\x9F"},  // accents stay
  };
  for (const auto& c : cases) EXPECT_EQ(UpperNameWithoutExt(c.name), c.upper) << c.name;
}

// The order of filling decides what is seen again. "%FILENAME%" is filled before "%DATE%", so a
// date constant inside a name is filled too, while "%FILENAME%" from a user row comes too late and
// stays. A replacement is not searched again by its own row: 300 times "x" with the row "x" to
// "xx" gives 600 and then stops.
TEST(BuildOutputLinesTest, BuiltInsFirstThenUserRowsTopToBottom) {
  const struct {
    const char* what;
    std::string name, lineTemplate;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
  } cases[] = {
      {"built-ins",
       "Holiday.2011.jpg",
       "%FN_UCASE%;%FILENAME%;%DATETIME%",
       {},
       "HOLIDAY.2011;Holiday.2011.jpg;20110307090503"},
      {"date beside date-time",
       "a",
       "%DATE%%DATETIME%%DATE%",
       {},
       "20110307"
       "20110307090503"
       "20110307"},
      {"a name holding a later built-in", "x%DATE%.jpg", "%FILENAME%", {}, "x20110307.jpg"},
      {"case-sensitive", "a.jpg", "%filename% %Date%", {}, "%filename% %Date%"},
      {"user row with an empty value is skipped", "a", "%CUSTOM%", {{"%CUSTOM%", ""}}, "%CUSTOM%"},
      {"user row with an empty name is skipped", "a", "x", {{"", "y"}}, "x"},
      {"a lower row sees an upper row's value",
       "a",
       "%A%",
       {{"%A%", "x%B%y"}, {"%B%", "1"}},
       "x1y"},
      {"an upper row never sees a lower row's value",
       "a",
       "%A%",
       {{"%B%", "1"}, {"%A%", "x%B%y"}},
       "x%B%y"},
      {"a built-in in a user value stays literal",
       "a.jpg",
       "%X%",
       {{"%X%", "%FILENAME%"}},
       "%FILENAME%"},
      {"plain text rows reach names and stamps",
       "a.jpg",
       "%FILENAME% %DATE%",
       {{".jpg", ".png"}, {"2011", "Y"}},
       "a.png Y0307"},
      {"the title row is not a constant", "a", "%...% eg. %CUSTOM%", {}, "%...% eg. %CUSTOM%"},
      {"no length limit",
       "n",
       std::string(300, 'x') + "%FILENAME%" + std::string(300, 'y'),
       {{"x", "xx"}},
       std::string(600, 'x') + "n" + std::string(300, 'y')},
  };
  for (const auto& c : cases) {
    // The name under test is the entry's third member, the new name. The old name "in" and the
    // directory must not appear in the line.
    const auto lines = BuildOutputLines({{"in", "/dir", c.name}}, c.lineTemplate, "20110307",
                                        "20110307090503", ConstantsGrid(c.rows));
    // ASSERT leaves the test here, since lines[0] below would be out of range for an empty list.
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0], c.line) << c.what;
  }
}

TEST(BuildOutputLinesTest, OneLinePerEntryInListOrder) {
  const AFilenamesConstainer files = {{"x", "/in", "b.txt"}, {"y", "/in", "a.txt"}};
  // The new names are out of alphabetical order, which shows that the list is not sorted. A grid
  // of one row has only titles and so no user constants.
  EXPECT_EQ(BuildOutputLines(files, "%FN_UCASE%", "", "", TGridCells(2, 1)),
            (std::vector<std::string>{"B", "A"}));
  EXPECT_TRUE(BuildOutputLines({}, "%FILENAME%", "", "", TGridCells(2, 1)).empty());
}

// The SQL forms of the name constants over names that break or change a statement. Empty
// expected text: the template cannot carry that name and the lines are refused.
const char* const SafeName = "INSERT INTO photos (name) VALUES (%FILENAME_SQL%);";
const char* const SafeUpper = "INSERT INTO photos (name) VALUES (%FN_UCASE_SQL%);";
// Here the quotes are typed in the template and the name goes in unchanged, so a quote in the name
// ends the value early. The SQL forms above bring their own quotes and double those in the name.
const char* const QuotedName = "INSERT INTO photos (name) VALUES ('%FILENAME%');";
const char* const NotSql = "%FILENAME% %FN_UCASE%";

struct SqlCase {
  std::string name, lineTemplate, line;
  bool quoteWarning;  // QuotedNameLines names the line
};
// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The name with a NUL is given with its length 8, as a plain literal would end at the NUL. In
// "%FILENAME_SQL%%FN_UCASE%_SQL%" the second constant ends at its own percent sign, so "_SQL%" is
// left over as plain text.
const std::vector<SqlCase>& SqlCases() {
  static const std::vector<SqlCase> cases = {
      {"O'Brien.jpg", SafeName, "INSERT INTO photos (name) VALUES ('O''Brien.jpg');", false},
      {"O'Brien.jpg", SafeUpper, "INSERT INTO photos (name) VALUES ('O''BRIEN');", false},
      {"O'Brien.jpg", QuotedName, "INSERT INTO photos (name) VALUES ('O'Brien.jpg');", true},
      {"O'Brien.jpg", NotSql, "O'Brien.jpg O'BRIEN", false},
      {"a''b.jpg", SafeName, "INSERT INTO photos (name) VALUES ('a''''b.jpg');", false},
      {"a''b.jpg", SafeUpper, "INSERT INTO photos (name) VALUES ('A''''B');", false},
      {"a''b.jpg", QuotedName, "INSERT INTO photos (name) VALUES ('a''b.jpg');", true},
      {"a''b.jpg", NotSql, "a''b.jpg A''B", false},
      {"x'); DELETE FROM photos; --.jpg", SafeName,
       "INSERT INTO photos (name) VALUES ('x''); DELETE FROM photos; --.jpg');", false},
      {"x'); DELETE FROM photos; --.jpg", SafeUpper,
       "INSERT INTO photos (name) VALUES ('X''); DELETE FROM PHOTOS; --');", false},
      {"x'); DELETE FROM photos; --.jpg", QuotedName,
       "INSERT INTO photos (name) VALUES ('x'); DELETE FROM photos; --.jpg');", true},
      {"x'); DELETE FROM photos; --.jpg", NotSql,
       "x'); DELETE FROM photos; --.jpg X'); DELETE FROM PHOTOS; --", false},
      {"two\nlines.jpg", SafeName, "", false},
      {"two\nlines.jpg", SafeUpper, "", false},
      {"carriage\rreturn.jpg", SafeName, "", false},
      {std::string("nul\0.jpg", 8), SafeUpper, "", false},
      {"two\nlines.jpg", QuotedName, "INSERT INTO photos (name) VALUES ('two\nlines.jpg');", false},
      {"two\nlines.jpg", NotSql, "two\nlines.jpg TWO\nLINES", false},
      {"bad\xFF\xFE'.jpg", SafeName, "INSERT INTO photos (name) VALUES ('bad\xFF\xFE''.jpg');",
       false},
      {"bad\xFF\xFE'.jpg", SafeUpper, "INSERT INTO photos (name) VALUES ('BAD\xFF\xFE''');", false},
      {"bad\xFF\xFE'.jpg", QuotedName, "INSERT INTO photos (name) VALUES ('bad\xFF\xFE'.jpg');",
       true},
      {"bad\xFF\xFE'.jpg", NotSql, "bad\xFF\xFE'.jpg BAD\xFF\xFE'", false},
      {"holiday_001.jpg", SafeName, "INSERT INTO photos (name) VALUES ('holiday_001.jpg');", false},
      {"holiday_001.jpg", SafeUpper, "INSERT INTO photos (name) VALUES ('HOLIDAY_001');", false},
      {"holiday_001.jpg", QuotedName, "INSERT INTO photos (name) VALUES ('holiday_001.jpg');",
       false},
      {"holiday_001.jpg", NotSql, "holiday_001.jpg HOLIDAY_001", false},
      // Longer names first; a literal is final, whatever the name holds and the rows say.
      {"a%FILENAME%'%DATE%.jpg", "%FILENAME_SQL%|%FN_UCASE_SQL%|%FILENAME%|%FN_UCASE%",
       "'a%FILENAME%''%DATE%.jpg'|'A%FILENAME%''%DATE%'|"
       "a%FILENAME%'20110307.png|A%FILENAME%'20110307",
       false},
      {"it's.jpg", "%FILENAME_SQL%%FN_UCASE%_SQL%", "'it''s.jpg'IT'S_SQL%", false},
      {"O'Brien.jpg", "'%FN_UCASE%' %FILENAME%", "'O'BRIEN' O'Brien.jpg", true},
      {"O'Brien.jpg", "%FILENAME%", "O'Brien.jpg", false},
  };
  return cases;
}

TEST(BuildOutputLinesTest, SqlConstantsQuoteTheNameWholeAndRefuseLineBreaks) {
  // A row that would change the name in plain text, and one that would open a quote.
  const TGridCells constants = ConstantsGrid({{".jpg", ".png"}, {"''", "'"}});
  for (const SqlCase& c : SqlCases()) {
    // The case under test is the second entry, so its line number has to be 2. The first name is
    // harmless and must not be reported.
    const AFilenamesConstainer files = {{"source.jpg", "/in", "first.jpg"}, {"x", "/in", c.name}};
    const std::string what = "template " + c.lineTemplate + ", name " + c.name;
    if (c.line.empty()) {
      try {
        BuildOutputLines(files, c.lineTemplate, "20110307", "", constants);
        ADD_FAILURE() << "no error for " << what;
      } catch (const Exception& e) {
        const std::string message = e.what();
        // The message has to name the entry by its old path, "/in" and "x", not only by the new
        // name that was refused.
        EXPECT_NE(message.find(std::string("\"/in") + SEP + "x\""), std::string::npos) << message;
        // The view needs its length 3, because a literal that starts with NUL would otherwise
        // count as empty. The raw characters must not reach the message, which has to stay on one
        // line.
        EXPECT_EQ(message.find_first_of(std::string_view("\0\r\n", 3)), std::string::npos)
            << message;
      }
      continue;
    }
    // The rows reach only the text around the literals.
    const bool withRows = c.lineTemplate.find("%FILENAME%|") != std::string::npos;
    // Only the template that holds "%FILENAME%|" runs with the rows. In the others the row ".jpg"
    // to ".png" would change the expected text, for example to "O'Brien.png".
    const auto lines = BuildOutputLines(files, c.lineTemplate, "20110307", "",
                                        withRows ? constants : TGridCells(2, 1));
    ASSERT_EQ(lines.size(), 2u) << what;
    EXPECT_EQ(lines[1], c.line) << what;

    // The check works from the entries and the template, not from the finished lines, so it can be
    // called on its own.
    const auto quoted = QuotedNameLines(files, c.lineTemplate);
    if (c.quoteWarning) {
      ASSERT_EQ(quoted.size(), 1u) << what;
      EXPECT_EQ(quoted[0].Line, 2u);
      EXPECT_EQ(quoted[0].Name, c.name);
      EXPECT_NE(QuotedNameWarning(quoted).find("line 2: " + c.name), std::string::npos);
    } else {
      EXPECT_TRUE(quoted.empty()) << what;
      EXPECT_EQ(QuotedNameWarning(quoted), "");
    }
  }
}

TEST(BuildOutputLinesTest, ARefusedNameWritesNoFile) {
  // The caller builds the lines before it touches the file.
  TempDir dir;
  const std::string path = dir / "list.sql";
  WriteFile(path, "earlier\r\n");
  try {
    // The argument is evaluated before WriteOutputFile starts, so the exception leaves the file
    // unopened.
    WriteOutputFile(path, BuildOutputLines({{"a\nb.jpg", "/in", "a\nb.jpg"}}, SafeName, "", "",
                                           TGridCells(2, 1)));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // The line break appears as the two characters "\n", both in the old path and in the new name.
    EXPECT_EQ(std::string(e.what()),
              std::string("The new name of \"/in") + SEP +
                  "a\\nb.jpg\" holds a line break or NUL and cannot stand in an SQL line: "
                  "\"a\\nb.jpg\"");
  }
  EXPECT_EQ(ReadFile(path), "earlier\r\n");
}

TEST(QuotedNameLinesTest, NamesEveryLineAndShortensALongList) {
  AFilenamesConstainer files;
  for (int i = 1; i <= 24; ++i)
    files.push_back({"x", "/in", (i % 2 == 0 ? "it's_" : "plain_") + std::to_string(i)});
  const auto lines = QuotedNameLines(files, "VALUES ('%FN_UCASE%')");
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.front().Line, 2u);
  EXPECT_EQ(lines.back().Line, 24u);
  const std::string warning = QuotedNameWarning(lines);
  EXPECT_EQ(warning.rfind("12 lines put a name holding a single quote", 0), 0u) << warning;
  // The warning lists ten lines, here 2 to 20 in steps of two, and counts the other two. It shows
  // the new name as it is, although the template uses the upper-case form.
  EXPECT_NE(warning.find("\nline 20: it's_20\n... and 2 more"), std::string::npos) << warning;
  // Only typed single quotes count: a bare constant and one in double quotes give no warning.
  EXPECT_TRUE(QuotedNameLines(files, "VALUES (%FILENAME%, \"%FN_UCASE%\")").empty());
}

#ifndef _WIN32
// SQLite itself reads every line: a safe line must be one INSERT that stores exactly the
// name, and the plain quoted form must fail that for a name with a quote, which shows the
// check can fail. Bytes pass as Latin-1 so invalid UTF-8 goes through unchanged.
TEST(BuildOutputLinesTest, SqliteStoresExactlyTheNameFromEverySafeLine) {
  TempDir dir;
  // Each record is the line and the wanted name in hex with a colon between. Hex keeps spaces,
  // line breaks and invalid bytes from upsetting split(). A fresh database in memory for each
  // record keeps one line's effects from the next.
  WriteFile(dir / "check.py", R"(import sqlite3, sys
for record in open(sys.argv[1]).read().split():
    line, want = (bytes.fromhex(part).decode('latin-1') for part in record.split(':'))
    db = sqlite3.connect(':memory:')
    db.execute('CREATE TABLE photos (name TEXT)')
    try:
        db.execute(line)
        stored = db.execute('SELECT name FROM photos').fetchall()
    except Exception:
        stored = None
    print('ok' if stored == [(want,)] else 'bad')
)");
  const auto hex = [](const std::string& Bytes) {
    std::string text;
    // The unsigned type keeps bytes above 7F positive; FF gives the index 15 twice, where a signed
    // value would index before the string.
    for (const unsigned char c : Bytes) {
      text += "0123456789abcdef"[c >> 4];
      text += "0123456789abcdef"[c & 15];
    }
    return text;
  };
  std::string records, expected;
  for (const SqlCase& c : SqlCases()) {
    const bool safe = c.lineTemplate == SafeName || c.lineTemplate == SafeUpper;
    // Refused names have no line to run, and the remaining templates are not INSERT statements.
    if (c.line.empty() || (!safe && c.lineTemplate != QuotedName)) continue;
    const std::string value = c.lineTemplate == SafeUpper ? UpperNameWithoutExt(c.name) : c.name;
    records += hex(c.line) + ":" + hex(value) + "\n";
    // The test before "?" is the whole "safe or no quote" condition. The plain form fails in
    // different ways: "O'Brien.jpg" is a syntax error, while "a''b.jpg" runs but stores "a'b.jpg".
    // A line break without a quote is stored correctly and counts as "ok".
    expected += safe || c.name.find('\'') == std::string::npos ? "ok\n" : "bad\n";
  }
  WriteFile(dir / "records", records);
  const std::string command = "python3 '" + (dir / "check.py") + "' '" + (dir / "records") + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // The output has been read to its end by now, so the script is not stopped while writing. A
  // status other than 0 also covers a shell that finds no python3, and the ASSERT reports that
  // before the outputs are compared.
  const int status = ::pclose(pipe);
  ASSERT_EQ(status, 0) << "python3 with its sqlite3 module is needed: " << command << "\n"
                       << output;
  EXPECT_EQ(output, expected);
}
#endif

// The list belongs to all entries together, so a name constant such as "%FILENAME%" stays in the
// path as typed. The two parts are joined with "/" even after a Windows directory, and a directory
// that already ends in one gets no second. Empty parts are not refused here: an empty directory
// gives "/list.sql".
TEST(OutputFilePathTest, FillsOnlyTheStampsIntoTheName) {
  const struct {
    const char *dir, *name, *path;
  } cases[] = {
      {"C:\\out", "list_%DATE%.sql", "C:\\out/list_20110307.sql"},
      {"/out", "list_%DATETIME%.sql", "/out/list_20110307090503.sql"},
      {"/out", "%DATE%_%DATETIME%", "/out/20110307_20110307090503"},
      {"/out", "list_%FILENAME%.txt", "/out/list_%FILENAME%.txt"},
      {"/out/", "a", "/out/a"},  // joined once
      {"", "list.sql", "/list.sql"},
      {"/out", "", "/out/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputFilePath(c.dir, c.name, "20110307", "20110307090503"), c.path) << c.name;
  }
}

TEST(WriteOutputFileTest, WritesCrLfAfterEveryLineAndReplacesTheFileWhole) {
  TempDir dir;
  const std::string path = dir / "list.sql";
  // The old content is longer than the new, so any part of it left behind would show in the
  // comparison.
  WriteFile(path, std::string(1000, 'o'));
  WriteOutputFile(path, {"first", "", "\xC3\xA9"});
  EXPECT_EQ(ReadFile(path), "first\r\n\r\n\xC3\xA9\r\n");
  // An empty list still leaves a file, with no bytes and no line end.
  WriteOutputFile(path, {});
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(WriteOutputFileTest, AFileThatCannotBeCreatedNamesThePathAsBuilt) {
  TempDir dir;
  WriteFile(dir / "blocker", "a file, not a directory");
  // Three ways to fail: the path is the directory itself, its directory does not exist, or a plain
  // file stands where a directory is needed.
  for (const std::string& path :
       {OutputFilePath(dir.path, "", "", ""), OutputFilePath(dir / "missing", "list.sql", "", ""),
        OutputFilePath(dir / "blocker", "list.sql", "", "")}) {
    try {
      WriteOutputFile(path, {"line"});
      ADD_FAILURE() << "no error for " << path;
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + path + "\"");
    }
  }
  EXPECT_EQ(ReadFile(dir / "blocker"), "a file, not a directory");
}

#ifndef _WIN32
TEST(WriteOutputFileTest, AFailedWriteLeavesTheEarlierFileIntact) {
  TempDir dir;
  const std::string path = dir / "list.sql";
  WriteFile(path, "earlier run\r\n");
  {
    // Writes beyond 4 KiB fail (EFBIG) for this process, as on a full disk.
    const FileSizeLimit diskFull(4096);
    try {
      // A line has 25 characters and its line end two, so the text comes to 27000 bytes and passes
      // the limit of 4096 well before its end.
      WriteOutputFile(path, std::vector<std::string>(1000, "a line of the output file"));
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Stream write error");
    }
  }
  EXPECT_EQ(ReadFile(path), "earlier run\r\n");
  // One directory entry means that the failed write left no partial or temporary file beside the
  // earlier list.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}
#endif

}  // namespace
}  // namespace tessaloom
