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
    EXPECT_EQ(FormatCounter(c.tmpl, c.counter), c.out) << c.tmpl;
  }
}

// Typing a huge width or precision must not make every name gigabytes long; the bytes a
// new name keeps (its first 255) are the same as with the whole padding.
TEST(FormatCounterTest, HugePaddingKeepsTheBytesANameKeeps) {
  struct Case {
    const char* tmpl;
    std::string kept;
  } cases[] = {
      {"%.2000000000d", std::string(255, '0')},
      {"%2000000000d", std::string(255, ' ')},
      {"a%-2000000000d", "a7" + std::string(253, ' ')},
  };
  for (const Case& c : cases) {
    const std::string name = FormatCounter(c.tmpl, 7);
    EXPECT_LE(name.size(), 5000u) << c.tmpl;
    EXPECT_EQ(ShortStr(name), c.kept) << c.tmpl;
  }
}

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
  options.FullPath = flags.find('F') != flags.npos;
  options.Lowercase = flags.find('L') != flags.npos;
  options.ReplaceD = flags.find('N') != flags.npos;
  options.Prefix = std::move(prefix);
  options.Rules = std::move(rules);
  return options;
}

TEST(ApplyFiltersTest, Table) {
  const std::string a255(255, 'a'), d200(200, 'd'), f200(200, 'f'), y200(200, 'y');
  struct Case {
    const char* what;
    std::string name, dir;
    const char* flags;
    std::string prefix;
    Rules rules;
    int32_t counter;
    std::string out;
  } cases[] = {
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
      {"numbering in the found name", "IMG_%d.jpg", "/in", "N", "", {}, 12, "IMG_12.jpg"},
      {"numbering of %%", "50%%.txt", "/in", "N", "", {}, 1, "50%.txt"},
      {"numbering from a rule", "a.jpg", "/in", "N", "", {{"a", "IMG_%4d"}}, 5, "IMG_   5.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyFilters({c.name, c.dir, ""}, c.counter, Options(c.flags, c.prefix, c.rules)),
              c.out)
        << c.what;
  }
}

TEST(ApplyFiltersTest, BadNumberTemplateFailsOnlyWithNumbering) {
  const TFilenameContainer entry{"IMG_%d.jpg", "/in", ""};
  EXPECT_THROW(ApplyFilters(entry, 1, Options("N", "%d_", {})), EConvertError);
  EXPECT_EQ(ApplyFilters(entry, 1, Options("", "%d_", {})), "%d_IMG_%d.jpg");
}

}  // namespace
}  // namespace tessaloom
