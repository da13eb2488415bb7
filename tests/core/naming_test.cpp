// Naming beyond literal rules: patterns, letter-case styles, several masks, order and
// numbering.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "job.h"
#include "namerules.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

using Rules = std::vector<std::array<std::string, 2>>;

// Runs one entry through ApplyFilters. The default directory is also the value that "%(FileDir)%"
// takes in the tests that do not pass their own.
std::string Named(const std::string& Name, const TNameOptions& Options,
                  const std::string& Dir = "/photos", int32_t Counter = 1) {
  return ApplyFilters({Name, Dir, {}}, Counter, Options);
}

// In "IMG_0012.JPG" the greedy "0*" takes both leading zeros, so group 1 holds "12". The pattern
// "x*" matches the empty text at the four positions in "abc", which gives four dashes. In the
// numbered row the counter 7 fills "%.2d" while the percent sign inside group 1 comes out
// unchanged: "07_" + "50%" + "a" + ".txt".
TEST(PatternRulesTest, ReplaceEveryMatchWithItsGroups) {
  struct Case {
    const char* name;
    Rules rules;
    bool numbered;
    const char* out;
  } cases[] = {
      {"Smith, John.txt", {{"(\\w+), (\\w+)", "$2 $1"}}, false, "John Smith.txt"},
      {"IMG_0012.JPG", {{"^IMG_0*(\\d+)", "2019 Holiday $1"}}, false, "2019 Holiday 12.JPG"},
      {"a1b22c333", {{"\\d+", "#"}}, false, "a#b#c#"},  // every match, left to right
      {"abc", {{"x*", "-"}}, false, "-a-b-c-"},         // empty matches, as a global replace
      {"2019-05-01 x.jpg", {{"(?<y>\\d{4})-(?<m>\\d\\d)", "${m}.${y}"}}, false, "05.2019-01 x.jpg"},
      {"price.txt", {{"price", "$$5 ${0}"}}, false, "$5 price.txt"},
      {"ab.txt", {{"(a)(x)?b", "[$2]$1"}}, false, "[]a.txt"},  // a group that took no part
      {"Ärger.txt", {{"^\\w", "X"}}, false, "Xrger.txt"},      // \w knows letters beyond ASCII
      {"IMG.JPG", {{"img", "x"}}, false, "IMG.JPG"},           // case matters...
      {"IMG.JPG", {{"(?i)img", "x"}}, false, "x.JPG"},         // ...unless asked otherwise
      {"a.b", {{"", "x"}}, false, "a.b"},                      // an empty cell does nothing
      // Rules apply in row order, each to what the one before made.
      {"one.txt", {{"one", "two"}, {"two", "three"}}, false, "three.txt"},
      // With numbering the typed replacement is a template; a group's "%" is the file's.
      {"50%_a.txt", {{"(\\d+%)_(a)", "%.2d_$1$2"}}, true, "07_50%a.txt"},
      // The placeholders' values are matched literally, "." and all.
      {"a+b.txt", {{"%(Filename)%", "x"}}, false, "x"},
      {"in dir.txt", {{"%(FileDir)%", "x"}, {"^", "%(FileDir)%_"}}, false, "/photos_in dir.txt"},
  };
  for (const Case& c : cases) {
    TNameOptions options;
    options.Regex = true;
    options.ReplaceD = c.numbered;
    options.Rules = c.rules;
    // The first pass runs without CompileRules, so ApplyFilters has to cope with pattern rules
    // that nobody compiled beforehand.
    EXPECT_EQ(Named(c.name, options, "/photos", 7), c.out) << c.name;
    CompileRules(options);  // compiled once, the same names
    EXPECT_EQ(Named(c.name, options, "/photos", 7), c.out) << c.name << " (compiled)";
  }
}

TEST(PatternRulesTest, BadPatternsSayWhichRuleAndWhatIsWrong) {
  struct Case {
    Rules rules;
    // Pieces that must each occur somewhere in the message; their order and the words between them
    // are left open. In the first row the rule "ok" is valid, so "rule 2" shows that rules are
    // counted from 1. The pattern "(\w+" has four characters, and character 5 is the place just
    // past its end.
    std::vector<const char*> message;
  } cases[] = {
      {{{"ok", ""}, {"(\\w+", "x"}},
       {"rule 2", "\"(\\w+\"", "missing closing parenthesis", "character 5"}},
      {{{"a", "$3"}}, {"rule 1", "$3", "names no group"}},
      {{{"(?<y>a)", "${year}"}}, {"rule 1", "${year}", "names no group"}},
      {{{"%(Filename)%[", "x"}}, {"rule 1", "\"%(Filename)%[\"", "missing terminating ]"}},
  };
  for (const Case& c : cases) {
    TNameOptions options;
    options.Regex = true;
    options.Rules = c.rules;
    try {
      CompileRules(options);
      // The faulty rule is the last one in each row, hence back().
      ADD_FAILURE() << "no error for " << c.rules.back()[0];
    } catch (const EPatternError& e) {
      for (const char* part : c.message)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what() << " / " << part;
    }
  }
}

TEST(PatternRulesTest, ANameThatIsNoUtf8PassesARuleWithAPlaceholderUnchanged) {
  TNameOptions options;
  options.Regex = true;
  // The byte E9 followed by "." is not valid UTF-8. The third rule shows that such a name is still
  // searched: its ".txt" becomes ".text" and the byte stays.
  options.Rules = {{"^%(FileDir)%", "x"}, {"%(Filename)%", "y"}, {"\\.txt$", ".text"}};
  // This must not throw. CompileRules sees only the options, so the values of the placeholders are
  // not known until an entry is renamed.
  CompileRules(options);
  // The file's own text cannot be a pattern, so those two rules cannot match; the others go on.
  EXPECT_EQ(Named("caf\xE9.txt", options), "caf\xE9.text");
}

TEST(PatternRulesTest, APatternThatBacktracksWithoutEndStopsAtTheLimit) {
  TNameOptions options;
  options.Regex = true;
  // The "b" after the 60 letters makes "$" fail, and the nested repeats can split the run in 2^59
  // ways. The pattern itself is valid, so CompileRules accepts it and the error comes only when a
  // name is matched.
  options.Rules = {{"(a+)+$", "x"}};
  CompileRules(options);
  EXPECT_THROW(Named(std::string(60, 'a') + "b", options), EPatternError);
}

TEST(PatternRulesTest, ApplyNamesReportsABadPatternOnceWithoutNamingAnEntry) {
  AFilenamesConstainer files = {{"a.jpg", "/in", ""}};
  TNameOptions options;
  options.Regex = true;
  options.Rules = {{"[", ""}};
  try {
    ApplyNames(files, options);
    ADD_FAILURE() << "no error";
  } catch (const EEntryTemplateError&) {
    ADD_FAILURE() << "a pattern error is no entry's";
  } catch (const EPatternError& e) {
    // With position 0, rfind can match only at the start, so the message has to open with the rule
    // and not with an entry's path.
    EXPECT_EQ(std::string(e.what()).rfind("rule 1", 0), 0u) << e.what();
  }
}

// The extension begins at the last dot, so "Mixed.Case.Txt" has the name part "Mixed.Case". A dot
// in first place starts no extension: ".profile" takes the name's style. In title case a space,
// hyphen or underscore starts a new word but an apostrophe does not, as "Don't-Stop_Now" shows.
// Sentence case capitalises only the first character, so after "2019" the word "holiday" stays
// small.
TEST(CaseStylesTest, NameAndExtensionEachTheirOwn) {
  struct Case {
    const char* name;
    TNameCase nameCase;
    TExtensionCase extensionCase;
    const char* out;
  } cases[] = {
      {"IMG_0012.JPG", TNameCase::AsIs, TExtensionCase::Lower, "IMG_0012.jpg"},
      {"photo.jpeg", TNameCase::AsIs, TExtensionCase::Upper, "photo.JPEG"},
      {"my HOLIDAY in rome.JPG", TNameCase::Title, TExtensionCase::Lower, "My Holiday In Rome.jpg"},
      {"don't-stop_now.txt", TNameCase::Title, TExtensionCase::AsIs, "Don't-Stop_Now.txt"},
      {"2019 HOLIDAY.txt", TNameCase::Sentence, TExtensionCase::AsIs, "2019 holiday.txt"},
      {"a NEW day.TXT", TNameCase::Sentence, TExtensionCase::AsIs, "A new day.TXT"},
      {"Mixed.Case.Txt", TNameCase::Lower, TExtensionCase::AsIs, "mixed.case.Txt"},
      {"mixed.case.txt", TNameCase::Upper, TExtensionCase::Upper, "MIXED.CASE.TXT"},
      {".profile", TNameCase::Upper, TExtensionCase::Lower, ".PROFILE"},  // no extension
      {"README", TNameCase::Lower, TExtensionCase::Upper, "readme"},
      // Beyond ASCII, each character's simple mapping: ß has no one-letter capital, and
      // the capital dotted I lowers to a plain i.
      {"élan ÉTÉ.txt", TNameCase::Title, TExtensionCase::AsIs, "Élan Été.txt"},
      {"ΑΘΗΝΑ.txt", TNameCase::Lower, TExtensionCase::AsIs, "αθηνα.txt"},
      {"straße.txt", TNameCase::Upper, TExtensionCase::AsIs, "STRAßE.txt"},
      {"İSTANBUL.txt", TNameCase::Lower, TExtensionCase::AsIs, "istanbul.txt"},
  };
  for (const Case& c : cases) {
    TNameOptions options;
    options.NameCase = c.nameCase;
    options.ExtensionCase = c.extensionCase;
    EXPECT_EQ(Named(c.name, options), c.out) << c.name;
  }
}

// The rule makes "2019 holiday %.3d_12.JPG", the styles turn it into "2019 Holiday %.3d_12.jpg",
// the prefix is added with its small "t", and the counter 12 fills in "012".
TEST(CaseStylesTest, ComeAfterTheRulesAndBeforeThePrefixAndSpareTheTemplate) {
  TNameOptions options;
  options.Regex = true;
  options.Rules = {{"^IMG_0*(\\d+)", "2019 holiday %.3d_$1"}};
  options.NameCase = TNameCase::Title;
  options.ExtensionCase = TExtensionCase::Lower;
  options.Prefix = "the ";
  options.ReplaceD = true;
  EXPECT_EQ(Named("IMG_0012.JPG", options, "/in", 12), "the 2019 Holiday 012_12.jpg");

  // The user guide's example.
  options.Rules = {{"^IMG_0(\\d{3})", "2019 holiday $1"}};
  // The options are reused, so without this the old prefix would stand before the second name.
  // Numbering stays on but has nothing to fill.
  options.Prefix.clear();
  EXPECT_EQ(Named("IMG_0012.JPG", options), "2019 Holiday 012.jpg");
}

// Letter case is ignored, so "a.PNG" fits "*.png". An empty piece before or after a semicolon
// matches nothing; if it matched everything, "*.png;" would accept "a.jpg".
TEST(MaskTest, SeveralMasksSeparatedBySemicolons) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"a.jpg", "*.jpg;*.png", true},  {"a.PNG", "*.jpg;*.png", true},
      {"a.gif", "*.jpg;*.png", false}, {"a.heic", "*.jpg;*.png;*.heic", true},
      {"a.jpg", "*.png;", false},      {"a.jpg", ";*.jpg", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;

  test::TempDir dir;
  for (const char* name : {"a.jpg", "b.png", "c.gif"}) test::WriteFile(dir / name, "");
  AFilenamesConstainer files;
  // The mask names "*.jpg" twice, so a search that ran once per mask and joined the results would
  // list "a.jpg" two times.
  _ReadDir(dir.path, &files, "*.jpg;*.png;*.jpg", false);
  EXPECT_EQ(files.size(), 2u);  // each file once
}

TEST(ListOrderTest, NaturalOrder) {
  // Digit runs compare as numbers and letters without case. "IMG_2.jpg" and "img_02b.jpg" are
  // equal up to the number 2, and then "." comes before "b".
  const std::vector<std::string> sorted = {"img_1.jpg",   "IMG_2.jpg", "img_02b.jpg", "IMG_10.jpg",
                                           "img_10a.jpg", "x",         "X1",          "x01a"};
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(NaturalLess(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
    EXPECT_FALSE(NaturalLess(sorted[i + 1], sorted[i])) << sorted[i + 1] << " < " << sorted[i];
  }
  // Equal keys (letter case, leading zeros) keep the search order.
  AFilenamesConstainer files = {
      {"b10", "/1", ""}, {"B10", "/2", ""}, {"a", "/3", ""}, {"b010", "/4", ""}, {"b9", "/5", ""}};
  // "b10", "B10" and "b010" have equal keys, so the sort must be stable. The directories differ
  // only to tell these entries apart afterwards.
  SortEntries(files, TListOrder::Natural);
  std::vector<std::string> dirs;
  for (const auto& file : files) dirs.push_back(file.InputFileDir);
  EXPECT_EQ(dirs, (std::vector<std::string>{"/3", "/5", "/1", "/2", "/4"}));
}

TEST(ListOrderTest, BySizeAndByModifiedTime) {
  test::TempDir dir;
  test::WriteFile(dir / "big", std::string(300, 'x'));
  test::WriteFile(dir / "small", "x");
  test::WriteFile(dir / "middle", std::string(20, 'x'));
  AFilenamesConstainer files;
  _ReadDir(dir.path, &files, "*", false);
  SortEntries(files, TListOrder::Size);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].InputFileName, "small");
  EXPECT_EQ(files[2].InputFileName, "big");

  // The times are set by hand because files written one after another may carry the same stamp.
  // They give the reverse of the order by size, so a sort that did nothing would fail.
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(test::PathOf(dir / "small"), now - std::chrono::hours(1));
  std::filesystem::last_write_time(test::PathOf(dir / "big"), now - std::chrono::hours(3));
  std::filesystem::last_write_time(test::PathOf(dir / "middle"), now - std::chrono::hours(2));
  // The times changed after _ReadDir had made the list, so this order can come only from times
  // looked up while sorting.
  SortEntries(files, TListOrder::Modified);
  EXPECT_EQ(files[0].InputFileName, "big");
  EXPECT_EQ(files[1].InputFileName, "middle");
}

// The entry of "/two" stands between those of "/one". Without restart the counter is start + step
// * position, as in 10, 15, 20, 25. With restart each folder keeps its own count, so "d" gets 3
// and not 1.
TEST(NumberingTest, StartStepAndRestartInEachFolder) {
  struct Case {
    int32_t start, step;
    bool restart;
    std::vector<std::string> out;
  } cases[] = {
      {1, 1, false, {"1", "2", "3", "4"}},
      {10, 5, false, {"10", "15", "20", "25"}},
      {0, -1, false, {"0", "-1", "-2", "-3"}},
      {1, 1, true, {"1", "2", "1", "3"}},  // a folder's count goes on where it left off
  };
  for (const Case& c : cases) {
    AFilenamesConstainer files = {
        {"a", "/one", ""}, {"b", "/one", ""}, {"c", "/two", ""}, {"d", "/one", ""}};
    TNameOptions options;
    options.ReplaceD = true;
    // Replaces the whole name, so the output is the bare counter.
    options.Rules = {{"%(Filename)%", "%d"}};
    options.Start = c.start;
    options.Step = c.step;
    options.RestartPerFolder = c.restart;
    ApplyNames(files, options);
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.OutputFileName);
    EXPECT_EQ(names, c.out) << c.start << " " << c.step << " " << c.restart;
  }
}

}  // namespace
}  // namespace tessaloom
