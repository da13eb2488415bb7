#include "inifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "testsupport.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace test;

class IniFileTest : public TempDirTest {};

// The document a text parses into, as it would be saved.
std::string Saved(std::string_view text) {
  TIniFile ini("");
  ini.SetText(text);
  return ini.Text();
}

TEST_F(IniFileTest, HandEditedFileIsSavedInTheStoreLayout) {
  const std::string path = dir_ / "tool.ini";
  fs::copy_file(TESSALOOM_TEST_DATA "/ini_hand_edited.ini", path);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("FormMain", "Top", ""), "120");
  EXPECT_EQ(ini.ReadString("formmain", "left", ""), "80");

  ini.WriteString("config", "move_files", "0");

  EXPECT_EQ(ReadFile(path), ReadFile(TESSALOOM_TEST_DATA "/ini_hand_edited_saved.ini"));
  EXPECT_EQ(ini.ReadString("CONFIG", "Dup", ""), "first");
  EXPECT_EQ(ini.Text(), ReadFile(path));
}

TEST(IniParse, SavesTheLinesAsParsed) {
  struct Case {
    const char* name;
    std::string text;
    std::string saved;
  };
  const Case cases[] = {
      {"empty document", "", ""},
      {"lines above the first header are dropped", "a=1\nplain\n[s]\nk=v", "[s]\r\nk=v\r\n"},
      {"a comment opening the file keeps them", ";c\na=1\n;d\n[s]\n", ";c\r\na=1\r\n;d\r\n[s]\r\n"},
      {"comment inside a section stays in place", "[s]\n;note\nk=v", "[s]\r\n;note\r\nk=v\r\n"},
      {"blank lines become one between sections", "[a]\n\n\n\n[b]\n\n\n", "[a]\r\n\r\n[b]\r\n"},
      {"CR LF, LF and lone CR all end lines", "[a]\rk=1\r\nj=2\nl=3\r\r\n",
       "[a]\r\nk=1\r\nj=2\r\nl=3\r\n"},
      {"codes 0 to 32 trimmed around lines, keys and values", "\x01\t[a] \0\n k \t= v \x1f\n"s,
       "[a]\r\nk=v\r\n"},
      {"split at the first equals sign", "[a]\nk==v=w", "[a]\r\nk==v=w\r\n"},
      {"line without equals sign saved after one", "[a]\nplain text\n[b",
       "[a]\r\n=plain text\r\n=[b\r\n"},
      {"empty key and value", "[a]\n=\n = x", "[a]\r\n=\r\n=x\r\n"},
      {"empty section name", "[]\nk=v", "[]\r\nk=v\r\n"},
      {"section name not trimmed inside the brackets", "[ a ]\n[;b]\n[c=d]",
       "[ a ]\r\n\r\n[;b]\r\n\r\n[c=d]\r\n"},
      {"duplicates kept in place", "[s]\nk=1\nK=2\n[S]\nk=3",
       "[s]\r\nk=1\r\nK=2\r\n\r\n[S]\r\nk=3\r\n"},
      {"interior blanks and non-ASCII bytes kept", "[s]\nname=Grüße  an\talle",
       "[s]\r\nname=Grüße  an\talle\r\n"},
      {"truncated inside a header", "[config]\r\nfile_mask=*.jpg\r\n[FormM",
       "[config]\r\nfile_mask=*.jpg\r\n=[FormM\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Saved(c.text), c.saved);
    EXPECT_EQ(Saved(c.saved), c.saved);  // what is saved parses back into the same document
  }
}

TEST(IniParse, BinaryGarbageParsesIntoAStableDocument) {
  std::string garbage;
  uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    const char pick = static_cast<char>(state >> 24);
    garbage += (i % 7 == 0) ? "[]=;\r\n"[i % 6] : pick;
  }
  const std::string saved = Saved(garbage);
  EXPECT_EQ(Saved(saved), saved);
}

TEST(IniLookup, ReadStringFindsTheFirstMatchIgnoringAsciiCase) {
  struct Case {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"letter case of A-Z ignored", "[Config]\nFile_Mask=x", "CONFIG", "file_mask", "x"},
      {"other letters compared as bytes", "[s]\n\xC3\x84=x", "s", "\xC3\xA4", "D"},
      {"first section only", "[s]\nk=1\n[S]\nk=2\nj=3", "s", "j", "D"},
      {"first of duplicate keys", "[s]\nk=1\nK=2", "s", "k", "1"},
      {"missing section", "[s]\nk=1", "t", "k", "D"},
      {"empty value", "[s]\nk=", "s", "k", ""},
      {"double quotes stripped", "[s]\nk=\" a b \"", "s", "k", " a b "},
      {"apostrophes stripped", "[s]\nk='x'", "s", "k", "x"},
      {"one pair only", "[s]\nk=\"\"x\"\"", "s", "k", "\"x\""},
      {"quotes must match", "[s]\nk=\"x'", "s", "k", "\"x'"},
      {"a lone quote stays", "[s]\nk=\"", "s", "k", "\""},
      {"comment key never matches", "[s]\n;k", "s", ";k", "D"},
      {"empty key never matches", "[s]\nplain", "s", "", "D"},
      {"comment block never matches", ";c\nk=v", ";c", "k", "D"},
      {"empty section name never matches", "[]\nk=v", "", "k", "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIniFile ini("");
    ini.SetText(c.text);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "D"), c.expected);
  }
}

TEST_F(IniFileTest, WriteStringChangesTheDocumentAndSavesIt) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  };
  const Case cases[] = {
      {"replace keeps the stored key", "[S]\nKey=1\nkey=2", "s", "KEY", "3",
       "[S]\r\nKey=3\r\nkey=2\r\n"},
      {"new key at the end of its section", "[a]\nx=1\n\n[b]\ny=2", "A", "z", "3",
       "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
      {"new section at the end", ";c\n[a]\nx=1", "b", "y", "2",
       ";c\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n"},
      {"empty value removes the entry, not the section", "[a]\nx=1", "a", "x", "", "[a]\r\n"},
      {"empty value for a missing entry adds nothing", "[a]\nx=1", "b", "x", "", "[a]\r\nx=1\r\n"},
      {"blanks around the value saved as given", "", "a", "x", "  v  ", "[a]\r\nx=  v  \r\n"},
      {"line breaks stored as spaces", "", "a", "x", "one\r\ntwo\nthree\r",
       "[a]\r\nx=one  two three \r\n"},
      {"empty section: unchanged, still saved", "[a]\nx=1", "", "x", "2", "[a]\r\nx=1\r\n"},
      {"empty key: unchanged, still saved", "[a]\nx=1", "a", "", "2", "[a]\r\nx=1\r\n"},
      {"comment key refused", "[a]", "a", ";x", "2", "[a]\r\n"},
      {"comment section refused", "", ";a", "x", "2", ""},
      {"key with equals sign refused", "[a]", "a", "x=y", "2", "[a]\r\n"},
      {"key opening a bracket refused", "[a]", "a", "[x", "2]", "[a]\r\n"},
      {"key with blanks around refused", "[a]", "a", " x", "2", "[a]\r\n"},
      {"name with a line break refused", "[a]", "a\nb", "x", "2", "[a]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / "case.ini";
    WriteFile(path, c.before);
    TIniFile ini(path);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ReadFile(path), c.after);
    EXPECT_EQ(ini.Text(), Saved(c.after));  // memory holds what reading the file gives
    fs::remove(path);
  }
}

TEST_F(IniFileTest, EveryWriteCreatesTheFileEvenWhenNothingChanges) {
  const std::string path = dir_ / "new.ini";
  TIniFile ini(path);
  ini.WriteString("", "k", "v");
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(ReadFile(path), "");
}

TEST(IniValues, TryStrToIntReadsTheNumberForms) {
  struct Case {
    const char* text;
    bool valid;
    int32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"120", true, 120},
      {"007", true, 7},
      {"+5", true, 5},
      {"-42", true, -42},
      {" \t 9", true, 9},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"X10", true, 16},
      {"0x7fffffff", true, 2147483647},
      {"0X10", true, 16},
      {"-$10", true, -16},
      {"&17", true, 15},
      {"%101", true, 5},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"12a", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"&8", false, 0},
      {"%2", false, 0},
      {"$G", false, 0},
      {"--1", false, 0},
      {"- 1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t value = -999;
    EXPECT_EQ(TryStrToInt(c.text, value), c.valid);
    if (c.valid) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(IniValues, ReadIntegerAndReadBoolFallBackToTheDefault) {
  TIniFile ini("");
  ini.SetText("[s]\nn='12'\nbad=12a\nt=1\nten=10\nf=0\nword=true\nyes=yes\nneg=-1\nempty=");
  EXPECT_EQ(ini.ReadInteger("s", "n", 5), 12);
  EXPECT_EQ(ini.ReadInteger("s", "bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("s", "missing", 5), 5);

  struct Case {
    const char* key;
    bool whenDefaultFalse, whenDefaultTrue;
  };
  const Case cases[] = {{"t", true, true},      {"ten", true, true},     {"f", false, false},
                        {"word", false, false}, {"yes", false, false},   {"neg", false, false},
                        {"empty", false, true}, {"missing", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadBool("s", c.key, false), c.whenDefaultFalse);
    EXPECT_EQ(ini.ReadBool("s", c.key, true), c.whenDefaultTrue);
  }
}

}  // namespace
}  // namespace tessaloom
