/*
 * Tests the settings store, which keeps "section$key" names in an INI file, and two helpers for
 * splitting names and for finding the file's path. Reads are not passive: a getter that misses its
 * key stores the given default and saves it. The tests therefore compare the file's exact bytes
 * after the calls, and make the file read-only where a call must not write. Setters change memory
 * first and then save, so a failed save leaves memory ahead of the disk. A second store on the
 * same path is used to see what really reached the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "MX/MXCfgLog.h"
#include "MX/MXStr.h"
#include "errors.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace test;

// Gives each test a path in a temporary directory with no file there yet, so a test that needs
// earlier content writes it first.
class ConfigFileTest : public TempDirTest {
 protected:
  // A store writing to a read-only file throws: what follows this call must only read.
  void MakeReadOnly() const {
    // Takes away the write bits alone; the file can still be read, which the getters and later
    // comparisons need.
    fs::permissions(path_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }

  // The file's name is part of the expectations: entries given without a section land in a section
  // called [tool.ini].
  const std::string path_ = dir_ / "tool.ini";
};

// Building the store creates no file; the first getter does.
TEST_F(ConfigFileTest, FirstReadWritesTheDefaultAndLaterReadsLeaveTheFileAlone) {
  TConfigFile cfg(path_);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(cfg.GetAsStringDef("config$file_mask", "*.jpg"), "*.jpg");
  EXPECT_EQ(ReadFile(path_), "[config]\r\nfile_mask=*.jpg\r\n");

  MakeReadOnly();
  // Asks with another default, so the answer "*.jpg" can only be the stored value.
  EXPECT_EQ(cfg.GetAsStringDef("config$file_mask", "*.png"), "*.jpg");
  // A new store has nothing in memory and shows that the value is on disk.
  EXPECT_EQ(TConfigFile(path_).GetAsStringDef("config$file_mask", "*.png"), "*.jpg");
}

// Sections appear in order of first use with a blank line between them, and booleans are written
// as 0 or 1.
TEST_F(ConfigFileTest, GettersWriteEveryMissingDefaultInTheStoreLayout) {
  TConfigFile cfg(path_);
  EXPECT_EQ(cfg.GetAsIntegerDef("FormMain$Top", 120), 120);
  EXPECT_EQ(cfg.GetAsIntegerDef("FormMain$Left", -80), -80);
  EXPECT_FALSE(cfg.GetAsBoolDef("config$move_files", false));
  EXPECT_TRUE(cfg.GetAsBoolDef("config$lowercase", true));
  EXPECT_EQ(cfg.GetAsStringDef("config$output", ""), "");  // an empty default adds no line
  EXPECT_EQ(ReadFile(path_),
            "[FormMain]\r\nTop=120\r\nLeft=-80\r\n\r\n"
            "[config]\r\nmove_files=0\r\nlowercase=1\r\n");
}

// Text that is no integer gives the default, so 12a reads as 5. A dollar sign marks hexadecimal:
// $1F is 16 + 15 = 31. One pair of quotes is taken off. A boolean is read as a number, so "true"
// is false and 10 is true. An empty value gives the default for a boolean, but stays an empty text
// for a string.
TEST_F(ConfigFileTest, StoredTextsReadAsTheSpecifiedValues) {
  WriteFile(path_,
            "[config]\nint_bad=12a\nint_hex=$1F\nint_quoted=\"7\"\nbool_text=true\nbool_ten=10\n"
            "bool_empty=\nquoted='a b'\ndquoted=\"c\"\nsentinel=<empty>\nblank=\n");
  // Keys present in the file count as found even when their text is unusable, so no getter may
  // replace it with a default.
  const std::string before = ReadFile(path_);
  MakeReadOnly();
  TConfigFile cfg(path_);
  EXPECT_EQ(cfg.GetAsIntegerDef("config$int_bad", 5), 5);
  EXPECT_EQ(cfg.GetAsIntegerDef("config$int_hex", 5), 31);
  EXPECT_EQ(cfg.GetAsIntegerDef("config$int_quoted", 5), 7);
  EXPECT_FALSE(cfg.GetAsBoolDef("config$bool_text", true));
  EXPECT_TRUE(cfg.GetAsBoolDef("config$bool_ten", false));
  // Asked with both defaults, since either one alone could match a fixed answer.
  EXPECT_TRUE(cfg.GetAsBoolDef("config$bool_empty", true));
  EXPECT_FALSE(cfg.GetAsBoolDef("config$bool_empty", false));
  EXPECT_EQ(cfg.GetAsStringDef("config$quoted", "d"), "a b");
  EXPECT_EQ(cfg.GetAsStringDef("config$dquoted", "d"), "c");
  EXPECT_EQ(cfg.GetAsStringDef("config$sentinel", "d"), "<empty>");
  EXPECT_EQ(cfg.GetAsStringDef("config$blank", "d"), "");
  EXPECT_EQ(ReadFile(path_), before);
}

TEST_F(ConfigFileTest, SettersStoreTheirTextsAndReadBack) {
  TConfigFile cfg(path_);
  cfg.SetAsBool("config$create_file", true);
  cfg.SetAsBool("config$move_files", false);
  // The lowest 32-bit integer, written as a subtraction because 2147483648 by itself does not fit
  // an int.
  cfg.SetAsInteger("config$filters_rowcount", -2147483647 - 1);
  cfg.SetAsString("FormMain$Top", "120");
  cfg.SetAsString("config$input", "  /home/u/in  ");
  EXPECT_EQ(ReadFile(path_),
            "[config]\r\ncreate_file=1\r\nmove_files=0\r\nfilters_rowcount=-2147483648\r\n"
            "input=  /home/u/in  \r\n\r\n[FormMain]\r\nTop=120\r\n");
  EXPECT_EQ(cfg.GetAsIntegerDef("FormMain$Top", 0), 120);
  EXPECT_EQ(cfg.GetAsIntegerDef("config$filters_rowcount", 0), -2147483647 - 1);
  // The spaces around the value are kept in the file and trimmed on reading.
  EXPECT_EQ(cfg.GetAsStringDef("config$input", ""), "/home/u/in");
}

// The second setter finds the entry made by the first, and the spelling used first stays in the
// file.
TEST_F(ConfigFileTest, NamesDifferingInCaseAddressOneEntry) {
  TConfigFile cfg(path_);
  cfg.SetAsString("config$input", "a");
  cfg.SetAsString("CONFIG$Input", "b");
  EXPECT_EQ(cfg.GetAsStringDef("Config$INPUT", "d"), "b");
  EXPECT_EQ(ReadFile(path_), "[config]\r\ninput=b\r\n");
}

// Storing an empty text deletes the key but leaves its section header. The key then counts as
// missing, so the next getter writes its default again.
TEST_F(ConfigFileTest, EmptyValueRemovesTheKeyUntilTheNextGetterWritesItsDefault) {
  TConfigFile cfg(path_);
  cfg.SetAsString("config$input", "a");
  cfg.SetAsString("config$input", "");
  EXPECT_EQ(ReadFile(path_), "[config]\r\n");
  EXPECT_EQ(cfg.GetAsStringDef("config$input", "home"), "home");
  EXPECT_EQ(ReadFile(path_), "[config]\r\ninput=home\r\n");
}

// The first dollar sign splits the name, so "a$b$c" is key "b$c" in section "a". With no sign, or
// nothing before it, the file's own name serves as the section.
TEST_F(ConfigFileTest, NameSplitting) {
  TConfigFile cfg(path_);
  cfg.SetAsString("a$b$c", "1");
  cfg.SetAsString("top", "2");
  cfg.SetAsString("$left", "3");
  EXPECT_EQ(ReadFile(path_), "[a]\r\nb$c=1\r\n\r\n[tool.ini]\r\ntop=2\r\nleft=3\r\n");
  EXPECT_EQ(cfg.GetAsStringDef("$top", "d"), "2");
  EXPECT_EQ(cfg.GetAsStringDef("tool.ini$left", "d"), "3");
}

TEST_F(ConfigFileTest, EmptyKeyReadsTheDefaultStoresNothingAndStillSaves) {
  TConfigFile cfg(path_);
  const std::function<void()> calls[] = {
      [&] { EXPECT_EQ(cfg.GetAsStringDef("config$", "d"), "d"); },
      [&] { cfg.SetAsString("config$", "v"); },
      [&] { EXPECT_EQ(cfg.GetAsIntegerDef("config$", 9), 9); },
      [&] { EXPECT_TRUE(cfg.GetAsBoolDef("config$", true)); },
  };
  // The file is removed before each call, so its return proves that this very call saved.
  for (const auto& call : calls) {
    fs::remove(path_);
    call();
    EXPECT_TRUE(fs::exists(path_));  // saved,
    EXPECT_EQ(ReadFile(path_), "");  // yet nothing stored
  }
}

// The limit applies to reading and to storing.
TEST_F(ConfigFileTest, TextsAreCutTo255BytesWithoutSplittingACharacter) {
  const std::string stored(300, 'v');
  WriteFile(path_, "[config]\nlong=" + stored + "\n");
  TConfigFile cfg(path_);
  EXPECT_EQ(cfg.GetAsStringDef("config$long", ""), stored.substr(0, 255));

  // The two bytes of the umlaut would be bytes 255 and 256. Cutting at 255 would leave half a
  // character, so 254 bytes remain.
  const std::string umlauts = std::string(254, 'u') + "\xC3\xBC" + "tail";
  cfg.SetAsString("config$set", umlauts);
  EXPECT_EQ(cfg.GetAsStringDef("config$set", ""), std::string(254, 'u'));
}

// The break becomes a space; written as it is, the text after it would be read back as a key named
// DROP.
TEST_F(ConfigFileTest, ALineBreakInAValueNeverMakesASecondEntry) {
  TConfigFile cfg(path_);
  cfg.SetAsString("config$output_file_line", "INSERT INTO t;\nDROP=1");
  EXPECT_EQ(ReadFile(path_), "[config]\r\noutput_file_line=INSERT INTO t; DROP=1\r\n");
  EXPECT_EQ(TConfigFile(path_).GetAsStringDef("config$output_file_line", ""),
            "INSERT INTO t; DROP=1");
}

// Text before the first section is dropped, a comment keeps its place, and a run of blank lines
// shrinks to one.
TEST_F(ConfigFileTest, HandWrittenCommentsSurviveAndBlankLinesCollapse) {
  WriteFile(path_, "junk\n[FormMain]\n; my window\nTop=1\n\n\n\n[config]\nx=1\n");
  TConfigFile cfg(path_);
  cfg.SetAsInteger("FormMain$Top", 2);
  EXPECT_EQ(ReadFile(path_), "[FormMain]\r\n; my window\r\nTop=2\r\n\r\n[config]\r\nx=1\r\n");
}

// A refused save is reported by an exception, yet the new value stays readable in the same store.
TEST_F(ConfigFileTest, ReadOnlyFileRefusesEveryWriteWhileMemoryKeepsTheChange) {
  WriteFile(path_, "[config]\r\ninput=old\r\n");
  MakeReadOnly();
  TConfigFile cfg(path_);
  const std::string message = "Unable to create file \"" + path_ + "\"";

  try {
    cfg.SetAsString("config$input", "new");
    FAIL() << "a read-only settings file was written";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
  EXPECT_THROW(cfg.SetAsInteger("config$count", 1), EFCreateError);
  EXPECT_THROW(cfg.SetAsBool("config$flag", true), EFCreateError);
  // A getter can throw as well, because it has to save the missing default.
  EXPECT_THROW(cfg.GetAsStringDef("config$missing", "d"), EFCreateError);

  EXPECT_EQ(cfg.GetAsStringDef("config$input", "d"), "new");
  EXPECT_EQ(cfg.GetAsIntegerDef("config$count", 0), 1);
  EXPECT_TRUE(cfg.GetAsBoolDef("config$flag", false));
  EXPECT_EQ(ReadFile(path_), "[config]\r\ninput=old\r\n");
}

TEST_F(ConfigFileTest, UnreadableFileStopsTheStoreFromBeingBuilt) {
  fs::create_directory(path_);  // exists, but cannot be read as a file
  try {
    TConfigFile cfg(path_);
    FAIL() << "a store was built over an unreadable file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + path_ + "\"");
  }
}

// The s suffix keeps the length of the literal; without it the text would end at its leading zero
// byte. The line with "[config" has no closing bracket and other bytes in front, so it opens no
// section and the mask below it is not found.
TEST_F(ConfigFileTest, GarbageFileReadsAsDefaultsAndIsCleanedByTheFirstWrite) {
  WriteFile(path_, "\x00\xff\xfe[\x01\n=\n\r\r\x7f[config\nfile_mask=*.x\n"s);
  TConfigFile cfg(path_);
  EXPECT_EQ(cfg.GetAsStringDef("config$file_mask", "*.jpg"), "*.jpg");
  EXPECT_EQ(ReadFile(path_), "[config]\r\nfile_mask=*.jpg\r\n");
}

// Positions start at one, which leaves zero free to mean "not found": six letters precede the sign
// in the first case, hence 7.
TEST(StrFPos, FindsTheFirstOccurrenceCountingFromOne) {
  EXPECT_EQ(StrFPos("config$file_mask", '$'), 7);
  EXPECT_EQ(StrFPos("$a$", '$'), 1);
  EXPECT_EQ(StrFPos("abc", '$'), 0);
  EXPECT_EQ(StrFPos("", '$'), 0);
}

// Only the last extension is replaced, and a dot in a directory's name is not taken for one.
// Windows paths are lower-cased whole; elsewhere just the file's name is, as directories there may
// differ by case. Letters outside ASCII stay as they are.
TEST(IniFileNameFor, ReplacesTheExtensionAndLowerCasesTheName) {
  struct Case {
    std::string exe, ini;
  };
  // Longer than the 255 bytes at which the store cuts its texts.
  const std::string longDir = "/" + std::string(300, 'D');
  const Case cases[] = {
#ifdef _WIN32
      {"C:\\Programs\\Tool\\Tool.EXE", "c:\\programs\\tool\\tool.ini"},
      {"C:Tool.EXE", "c:tool.ini"},
      {"C:\\My.Dir\\Tool", "c:\\my.dir\\tool.ini"},
#else
      {"/opt/Tool/Tool.EXE", "/opt/Tool/tool.ini"},
      {"/usr/bin/tessaloom", "/usr/bin/tessaloom.ini"},
      {"/home/u/My.Dir/Tool", "/home/u/My.Dir/tool.ini"},
      {"/x/ÄBC", "/x/Äbc.ini"},
      // A longer path keeps its directory whole: a cut one would be another file.
      {longDir + "/Tool", longDir + "/tool.ini"},
#endif
      {"my.tool.exe", "my.tool.ini"},
      {"tessaloom", "tessaloom.ini"},
      {"trailing.", "trailing.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(IniFileNameFor(c.exe), c.ini);
  }
}

}  // namespace
}  // namespace tessaloom
