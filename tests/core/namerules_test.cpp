/*
 * Checks how a new file name is made from typed rules, a typed prefix and a counter. FormatCounter
 * is tested first on its own: which conversions it knows, how it pads, what it drops and how it
 * fails. ApplyFilters then runs over tables of single entries; lower-casing comes first, rules
 * follow in row order, the prefix goes in front, and with numbering on the typed text acts as a
 * counter template. The last two tests guard the border between typed text, whose percent signs
 * are live, and text taken from the file, whose percent signs must stay as they are.
 */
#include "namerules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors.h"

namespace tessaloom {
namespace {

// Precision works on the digits first and width pads the result: for "%6.3d" the counter 7 becomes
// "007" and then "   007". A dropped sequence repeats the text of the sequence before it, so
// "%3d%.t" writes "  7", drops "%.t" and writes "  7" again. With no earlier sequence, as in
// "%5.2q", nothing is written.
TEST(FormatCounterTest, Conversions) {
  struct Case {
    const char* tmpl;
    int32_t counter;
    const char* out;
  } cases[] = {
      {"IMG_%d", 7, "IMG_7"},
      {"IMG_%D", 7, "IMG_7"},
      {"%u", 42, "42"},
      {"%U", 42, "42"},
      {"%x", 255, "FF"},
      {"%X", 255, "FF"},
      {"%.4x", 255, "00FF"},
      {"%.3d_", 7, "007_"},
      {"%.3u", 7, "007"},
      {"%.2d", 1234, "1234"},  // precision never drops digits
      {"%.d", 7, "7"},
      {"%4d", 7, "   7"},
      {"%-4d|", 7, "7   |"},
      {"%6.3d", 7, "   007"},
      {"%-6.3x|", 10, "00A   |"},
      {"%1d", 1234, "1234"},
      {"%-d", 7, "7"},
      {"%03d", 7, "  7"},  // a leading 0 is part of the width, not a flag
      {"%0:d", 7, "7"},
      {"%:d", 7, "7"},
      {"%0:-4d|", 7, "7   |"},
      {"%d_%0:d", 7, "7_7"},  // an index names the counter again
      {"50%%", 7, "50%"},
      {"%%d", 7, "%d"},
      {"a%%%d", 7, "a%7"},
      {"50%", 7, "50"},  // a final "%" is removed
      {"a%%%", 7, "a%"},
      {"no number", 7, "no number"},
      {"", 7, ""},
      // A letter that is no conversion removes its sequence; the previous sequence's text
      // takes its place.
      {"100%.txt", 7, "100xt"},
      {"50%off", 7, "50ff"},
      {"%d%.txt", 7, "77xt"},
      {"%3d%.t", 7, "  7  7"},
      {"%%%q", 7, "%%"},
      {"%5.2q", 7, ""},
      {"%0:a", 7, ""},
      {"a%\xC3\xA9z", 7, "az"},  // a non-ASCII character goes whole
      // Negative counters: d keeps the sign, u and x show the 32 bits.
      {"%d", -7, "-7"},
      {"%.3d", -7, "-007"},
      {"%5d", -7, "   -7"},
      {"%u", -1, "4294967295"},
      {"%x", -1, "FFFFFFFF"},
      {"%d", INT32_MIN, "-2147483648"},
      {"%x", INT32_MIN, "80000000"},
      {"%d", 0, "0"},
  };
  for (const Case& c : cases) {
    // A failed EXPECT does not stop the loop, so one run reports each bad row, and the streamed
    // template tells which row it was.
    EXPECT_EQ(FormatCounter(c.tmpl, c.counter), c.out) << c.tmpl;
  }
}

// Typing a huge width or precision must not make every name gigabytes (or kilobytes)
// long. Padding up to 255 is kept whole; past it the name is still longer than 255 bytes,
// which the rename plan refuses, and its first 255 bytes are those of the whole padding.
TEST(FormatCounterTest, HugePaddingKeepsTheBytesANameKeeps) {
  // The longest padding that is still written whole. In "%255.254x" the precision gives 253 zeros
  // and the 7, which is 254 characters, and the width adds one space to reach 255.
  const struct {
    const char* tmpl;
    std::string out;
  } fitting[] = {
      {"%255d", std::string(254, ' ') + "7"},
      {"%.255d", std::string(254, '0') + "7"},
      {"%-255d", "7" + std::string(254, ' ')},
      {"%255.254x", " " + std::string(253, '0') + "7"},
  };
  for (const auto& c : fitting) {
    EXPECT_EQ(FormatCounter(c.tmpl, 7), c.out) << c.tmpl;
  }

  // Here the expected text is not the whole result but its first 255 bytes, as ShortStr leaves
  // them. For "a%-2000000000d" these are "a7" and 253 spaces; in "%999999999d_" the underscore
  // lies past the cut.
  const struct {
    const char* tmpl;
    std::string kept;
  } cases[] = {
      {"%256d", std::string(255, ' ')},
      {"%.256d", std::string(255, '0')},
      {"%.2000000000d", std::string(255, '0')},
      {"%2000000000d", std::string(255, ' ')},
      {"a%-2000000000d", "a7" + std::string(253, ' ')},
      {"%999999999d_", std::string(255, ' ')},
      {"%999999999.999999999d_", std::string(255, '0')},
  };
  for (const auto& c : cases) {
    const std::string name = FormatCounter(c.tmpl, 7);
    EXPECT_GT(name.size(), ShortStrMax) << c.tmpl;
    // The upper bound proves that the padding was capped and not built and cut afterwards. It
    // leaves some room above 255 for the literal text around a conversion.
    EXPECT_LE(name.size(), 300u) << c.tmpl;
    EXPECT_EQ(ShortStr(name), c.kept) << c.tmpl;
  }
}

// One counter feeds one conversion, so a second plain "%d" has no argument left. An index "0:"
// goes back to the counter, but that use spends it too, which is why "%0:d%d" fails while
// "%d_%0:d" in the table above works. Floating-point and string letters are refused because the
// argument is an integer.
TEST(FormatCounterTest, ErrorsNameTheTemplate) {
  const char* failing[] = {
      "IMG_%d_%d",  // the counter is used up
      "%x%u",
      "%0:d%d",
      "%s",
      "%S",
      "%e",
      "%f",
      "%g",
      "%n",
      "%m",
      "%p",
      "%E",
      "%5.2f",
      "%1:d",
      "%2:x",
      "%1:q",  // index other than 0
      "%3",
      "%-",
      "%.",
      "%.3",
      "%0:",  // the conversion runs to the end
      "%*d",
      "%.*d",           // "*" would take the counter as a number
      "%99999999999d",  // beyond 32 bits
  };
  for (const char* tmpl : failing) {
    // EXPECT_THROW could not look at the message, hence the try block. An exception of another
    // type leaves the loop and fails the test.
    try {
      FormatCounter(tmpl, 7);
      ADD_FAILURE() << tmpl << " did not fail";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(),
                "Format '" + std::string(tmpl) + "' invalid or incompatible with argument");
    }
  }
}

using Rules = std::vector<std::array<std::string, 2>>;

// Options from letters: F full path, L lowercase, N numbering.
TNameOptions Options(std::string_view flags, std::string prefix, Rules rules) {
  TNameOptions options;
  // The letters may stand in any order and other letters are ignored; an empty string turns all
  // three options off.
  options.FullPath = flags.find('F') != flags.npos;
  options.Lowercase = flags.find('L') != flags.npos;
  options.ReplaceD = flags.find('N') != flags.npos;
  options.Prefix = std::move(prefix);
  options.Rules = std::move(rules);
  return options;
}

// One entry {name, dir} given to ApplyFilters with Options(flags, prefix, rules).
struct FilterCase {
  // Printed when the row fails, as many rows share the same name and directory.
  const char* what;
  std::string name, dir;
  const char* flags;
  std::string prefix;
  // Each pair is {find what, rename to}, applied from first to last.
  Rules rules;
  int32_t counter;
  std::string out;
};

void ExpectNames(const std::vector<FilterCase>& cases) {
  for (const FilterCase& c : cases) {
    // The third member is the entry's new name. It starts empty because the result is taken from
    // the return value.
    EXPECT_EQ(ApplyFilters({c.name, c.dir, ""}, c.counter, Options(c.flags, c.prefix, c.rules)),
              c.out)
        << c.what;
  }
}

TEST(ApplyFiltersTest, Table) {
  // Lengths chosen around the 255-byte limit. The full path d200, separator and f200 keeps 200 + 1
  // + 54 = 255 bytes. A rule looking for 256 letters is cut to 255, so it matches once in 258
  // letters and leaves "aaa" behind its "b".
  const std::string a255(255, 'a'), d200(200, 'd'), f200(200, 'f'), y200(200, 'y');
  // Placeholders are filled in the rule's cells, not in the name. For the name "%(FileDir)%x" the
  // replacement "%(Filename)%" becomes "%(FileDir)%x" and then "Dx", while the same characters at
  // the start of the name stay untouched. They take the stored name, so with lower-casing a search
  // for "Photo.JPG" no longer matches "photo.jpg".
  ExpectNames({
      {"no rules: the name", "Photo.JPG", "/in", "", "", {}, 1, "Photo.JPG"},
      {"lowercase", "Photo.JPG", "/in", "L", "", {}, 1, "photo.jpg"},
      {"lowercase only ASCII",
       "\xC3\x89T\xC3\x89.TXT",
       "/in",
       "L",
       "",
       {},
       1,
       "\xC3\x89t\xC3\x89.txt"},
      {"prefix after lowercase and rules",
       "Photo.JPG",
       "/in",
       "L",
       "New_",
       {{"N", "x"}},
       1,
       "New_photo.jpg"},
      {"every occurrence", "a.b.txt", "/in", "", "", {{".", "_"}}, 1, "a_b_txt"},
      {"rules in order", "a", "/in", "", "", {{"a", "b"}, {"b", "c"}}, 1, "c"},
      {"case significant", "photo.jpg", "/in", "", "", {{"JPG", "png"}}, 1, "photo.jpg"},
      {"empty find what: no change", "Photo.JPG", "/in", "", "", {{"", "x"}}, 1, "Photo.JPG"},
      {"both cells empty: skipped",
       "Photo.JPG",
       "/in",
       "",
       "",
       {{"", ""}, {"JPG", "png"}},
       1,
       "Photo.png"},
      {"empty rename to deletes", "Photo.JPG", "/in", "", "", {{"Photo", ""}}, 1, ".JPG"},
      {"name placeholder",
       "Photo.JPG",
       "/in",
       "",
       "",
       {{"JPG", "%(Filename)%"}},
       1,
       "Photo.Photo.JPG"},
      {"placeholders keep the stored name",
       "Photo.JPG",
       "/in",
       "L",
       "",
       {{"%(Filename)%", "x"}},
       1,
       "photo.jpg"},
      {"directory placeholder",
       "Photo.JPG",
       "/in",
       "",
       "",
       {{"Photo", "%(FileDir)%-"}},
       1,
       "/in-.JPG"},
      // The found name brings a directory placeholder into the cell, which is then filled.
      {"name filled before directory",
       "%(FileDir)%x",
       "D",
       "",
       "",
       {{"x", "%(Filename)%"}},
       1,
       "%(FileDir)%Dx"},
      {"full path",
       "a.txt",
       "/in",
       "F",
       "p",
       {{"/in", "/out"}},
       1,
       std::string("p/out") + SEP + "a.txt"},
      {"full path keeps a trailing separator",
       "a.txt",
       "/in/",
       "F",
       "",
       {},
       1,
       std::string("/in/") + SEP + "a.txt"},
      {"full path cut to 255 bytes", f200, d200, "F", "", {}, 1, d200 + SEP + f200.substr(0, 54)},
      {"rule acts with its first 255 bytes",
       a255 + "aaa",
       "/in",
       "",
       "",
       {{a255 + "a", "b"}},
       1,
       "baaa"},
      {"result not limited", "xx", "/in", "", "", {{"x", y200}}, 1, y200 + y200},
      {"numbering of the prefix", "name", "/in", "N", "%.3d_", {}, 3, "003_name"},
      {"numbering off keeps %d", "a%d", "/in", "", "%d", {}, 3, "%da%d"},
      {"found name is no template", "IMG_%d.jpg", "/in", "N", "", {}, 12, "IMG_%d.jpg"},
      {"found %% stays", "50%%.txt", "/in", "N", "", {}, 1, "50%%.txt"},
      {"numbering from a rule", "a.jpg", "/in", "N", "", {{"a", "IMG_%4d"}}, 5, "IMG_   5.jpg"},
  });
}

// With numbering the typed text is a template, and only the typed text: every "%" of the
// file's own text (its name or path, a placeholder's value) comes out as it is.
TEST(ApplyFiltersTest, TextFromTheFileStaysLiteral) {
  // Both parts hold a percent sign, so a full path that was read as a template would show up as
  // changed or would fail.
  const std::string path = std::string("/in/50% off") + SEP + "a%d.txt";
  // Typed pieces that touch form one template: prefix "%." and replacement "3d" join to "%.3d" and
  // give "004". Found text between or after them ends a sequence, so the prefix "%%%d%" before
  // "d.jpg" gives "%2" and drops its last sign instead of using the found "d". In the match across
  // both kinds, "x%" and a typed "%d" hold "%%"; replacing it leaves "x%.2dd", which gives "x01d".
  ExpectNames({
      {"found %", "100% fun.jpg", "/in", "N", "", {}, 1, "100% fun.jpg"},
      {"found % with typed prefix", "100% fun.jpg", "/in", "N", "%.3d_", {}, 1, "001_100% fun.jpg"},
      {"found %d beside typed %d", "photo%d.jpg", "/in", "N", "x_%d_", {}, 1, "x_1_photo%d.jpg"},
      {"found %% with typed prefix", "50%%.txt", "/in", "N", "%d_", {}, 2, "2_50%%.txt"},
      {"found no-conversion letter", "100%.txt", "/in", "N", "%d-", {}, 3, "3-100%.txt"},
      {"found final %", "tax 20%", "/in", "N", "%d ", {}, 4, "4 tax 20%"},
      {"found % lower-cased", "Photo%D.JPG", "/in", "LN", "%.2d-", {}, 3, "03-photo%d.jpg"},
      {"full path", "a%d.txt", "/in/50% off", "FN", "", {}, 4, path},
      {"full path with typed prefix", "a%d.txt", "/in/50% off", "FN", "%d_", {}, 4, "4_" + path},
      {"full path lower-cased",
       "A%D.TXT",
       "/in/50% OFF",
       "FLN",
       "%d_",
       {},
       4,
       std::string("4_/in/50% off") + SEP + "a%d.txt"},
      {"name placeholder value",
       "a%d.jpg",
       "/in",
       "N",
       "",
       {{".jpg", "_%(Filename)%"}},
       7,
       "a%d_a%d.jpg"},
      {"name placeholder value beside typed %d",
       "a%d.jpg",
       "/in",
       "N",
       "",
       {{".jpg", "_%d_%(Filename)%"}},
       7,
       "a%d_7_a%d.jpg"},
      {"name placeholder value with typed prefix",
       "50%.jpg",
       "/in",
       "N",
       "%d_",
       {{"50", "%(Filename)%"}},
       7,
       "7_50%.jpg%.jpg"},
      {"directory placeholder value",
       "x.jpg",
       "/in/100%",
       "N",
       "",
       {{"x", "%(FileDir)%-"}},
       1,
       "/in/100%-.jpg"},
      {"directory placeholder value with typed prefix",
       "x.jpg",
       "/in/100%",
       "N",
       "%d_",
       {{"x", "%(FileDir)%-"}},
       1,
       "1_/in/100%-.jpg"},
      {"directory placeholder value beside typed %.2d",
       "x.jpg",
       "/p%d",
       "N",
       "",
       {{"x", "%(FileDir)%_%.2d"}},
       5,
       "/p%d_05.jpg"},
      {"directory placeholder filled into the name's value",
       "%(FileDir)%x",
       "D%d",
       "N",
       "%d_",
       {{"x", "%(Filename)%"}},
       6,
       "6_%(FileDir)%D%dx"},
      {"typed %d replaces part of a name with %",
       "50% off.jpg",
       "/in",
       "N",
       "",
       {{"off", "%.2d"}},
       3,
       "50% 03.jpg"},
      {"typed %d replaces part of a name with % (lower-cased)",
       "50% OFF.JPG",
       "/in",
       "LN",
       "",
       {{"off", "%.2d"}},
       3,
       "50% 03.jpg"},
      {"rule finds a found %", "100%.jpg", "/in", "N", "", {{"%", "pct"}}, 1, "100pct.jpg"},
      {"rule finds a found %, typed prefix",
       "100%.jpg",
       "/in",
       "N",
       "%d_",
       {{"%", "pct"}},
       1,
       "1_100pct.jpg"},
      {"typed %d replaces a found %", "a%b", "/in", "N", "", {{"%", "%d"}}, 9, "a9b"},
      {"typed %% replaces a found %", "a%b", "/in", "N", "", {{"%", "%%"}}, 9, "a%b"},
      {"match across found and typed text takes the typed text",
       "x%.jpg",
       "/in",
       "N",
       "",
       {{".jpg", "%d"}, {"%%", "%.2d"}},
       1,
       "x01d"},
      {"typed final % goes, found text after it stays",
       "off.jpg",
       "/in",
       "N",
       "50%",
       {},
       1,
       "50off.jpg"},
      {"typed %% before found %", "d.jpg", "/in", "N", "%%%d%", {}, 2, "%2d.jpg"},
      {"typed prefix goes on into a rule's typed text",
       "x.jpg",
       "/in",
       "N",
       "%.",
       {{"x", "3d"}},
       4,
       "004.jpg"},
      {"typed final % goes on into a rule's typed text",
       "x.jpg",
       "/in",
       "N",
       "%",
       {{"x", "d"}},
       4,
       "4.jpg"},
      {"typed character goes on into a rule's typed text",
       "x.jpg",
       "/in",
       "N",
       "%\xC3",
       {{"x", "\xA9"}},
       1,
       ".jpg"},
      {"typed character stops before found text",
       "\xA9.jpg",
       "/in",
       "N",
       "%\xC3",
       {},
       1,
       "\xA9.jpg"},
      {"numbering off: all as it is",
       "100% fun.jpg",
       "/in",
       "",
       "%d_",
       {{"fun", "%(FileDir)%"}},
       1,
       "%d_100% /in.jpg"},
  });
}

TEST(ApplyFiltersTest, BadNumberTemplateFailsOnlyWithNumbering) {
  // The name itself looks like a template. Its "%d" must neither use the counter nor fail, and
  // shows in the messages below as "%%d".
  const TFilenameContainer entry{"IMG_%d.jpg", "/in", ""};
  // The second row fails because prefix and rule each ask for the counter. In the last two, "%."
  // and "%3" are followed only by found text, so the typed conversion has no letter to end it.
  const struct {
    const char* prefix;
    Rules rules;
    const char* message;  // the template as typed: the name's own "%" doubled
  } failing[] = {
      {"%s_", {}, "Format '%s_IMG_%%d.jpg' invalid or incompatible with argument"},
      {"%d_", {{".jpg", "%d"}}, "Format '%d_IMG_%%d%d' invalid or incompatible with argument"},
      // Found text never completes a typed conversion.
      {"%.", {}, "Format '%.IMG_%%d.jpg' invalid or incompatible with argument"},
      {"", {{"IMG", "%3"}}, "Format '%3_%%d.jpg' invalid or incompatible with argument"},
  };
  for (const auto& c : failing) {
    try {
      ApplyFilters(entry, 1, Options("N", c.prefix, c.rules));
      ADD_FAILURE() << c.message << " did not fail";
    } catch (const EConvertError& e) {
      // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
      // addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
    // The same entry and rules must pass once numbering is off, as the typed text is then no
    // template and cannot be malformed.
    EXPECT_NO_THROW(ApplyFilters(entry, 1, Options("", c.prefix, c.rules))) << c.message;
  }
  EXPECT_EQ(ApplyFilters(entry, 1, Options("", "%s_", {})), "%s_IMG_%d.jpg");
}

}  // namespace
}  // namespace tessaloom
