#include "common.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaloom {
namespace {

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

TEST(ShortStrTest, CutsTo255BytesWithoutSplittingACharacter) {
  const std::string e = "\xC3\xA9";             // é, 2 bytes
  const std::string euro = "\xE2\x82\xAC";      // €, 3 bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // 𝄞, 4 bytes
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"empty", "", ""},
      {"255 bytes kept", Repeat('a', 255), Repeat('a', 255)},
      {"256 bytes cut", Repeat('a', 256), Repeat('a', 255)},
      {"2-byte character ending at byte 255 kept", Repeat('a', 253) + e + "z",
       Repeat('a', 253) + e},
      {"2-byte character straddling dropped", Repeat('a', 254) + e, Repeat('a', 254)},
      {"3-byte character straddling by one dropped", Repeat('a', 254) + euro, Repeat('a', 254)},
      {"3-byte character straddling by two dropped", Repeat('a', 253) + euro + "z",
       Repeat('a', 253)},
      {"4-byte character straddling dropped", Repeat('a', 252) + clef, Repeat('a', 252)},
      {"4-byte character ending at byte 255 kept", Repeat('a', 251) + clef + "z",
       Repeat('a', 251) + clef},
      {"stray continuation bytes cut plainly", Repeat('a', 250) + Repeat('\x80', 10),
       Repeat('a', 250) + Repeat('\x80', 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortStr(c.in), c.out) << c.what;
  }
}

TEST(ReplaceTest, ReplacesEveryMatchLeftToRight) {
  struct Case {
    const char *src, *from, *to, *out;
  } cases[] = {
      {"aaa", "aa", "b", "ba"},          // matches never overlap
      {"a.b.txt", ".", "_", "a_b_txt"},  // every occurrence
      {"abc", "b", "bb", "abbc"},        // inserted text is not searched again
      {"abab", "ab", "", ""},
      {"photo.jpg", "JPG", "png", "photo.jpg"},  // case significant
      {"abc", "", "x", "abc"},                   // empty pattern occurs nowhere
      {"", "a", "b", ""},
      {"abc", "abcd", "x", "abc"},
      {"%(Filename)%.bak", "%(Filename)%", "a.txt", "a.txt.bak"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Replace(c.src, c.from, c.to), c.out) << c.src << " " << c.from << "->" << c.to;
    EXPECT_EQ(ReplaceAll(c.src, c.from, c.to), c.out) << c.src << " " << c.from << "->" << c.to;
  }
}

TEST(ReplaceTest, CutsArgumentsAndResultTo255Bytes) {
  // The text is cut before searching: a match lying past byte 255 is not found.
  EXPECT_EQ(Replace(Repeat('a', 255) + "X", "X", "b"), Repeat('a', 255));
  // A pattern longer than 255 bytes acts with its first 255 bytes.
  EXPECT_EQ(Replace(Repeat('p', 255) + "!", Repeat('p', 300), "q"), "q");
  // The replacement is cut, and so is the result.
  EXPECT_EQ(Replace("<x>", "x", Repeat('r', 300)), "<" + Repeat('r', 254));
  EXPECT_EQ(Replace("xxx", "x", Repeat('r', 100)), Repeat('r', 255));
  // ReplaceAll is the same scan with no limit.
  EXPECT_EQ(ReplaceAll("xxx", "x", Repeat('r', 100)), Repeat('r', 300));
  EXPECT_EQ(ReplaceAll(Repeat('a', 300) + "X", "X", "b"), Repeat('a', 300) + "b");
}

TEST(MatchesMaskTest, WildcardsOnTheWholeNameWithoutCase) {
  struct Case {
    const char *name, *mask;
    bool matches;
  } cases[] = {
      {"photo.jpg", "*", true},
      {"photo.jpg", "*.jpg", true},
      {"PHOTO.JPG", "*.jpg", true},
      {"photo.jpg", "*.JPG", true},
      {"photo.jpeg", "*.jpg", false},  // whole name, not a prefix
      {"xphoto.jpg", "photo*", false},
      {"photo.jpg.bak", "*.jpg", false},
      {"a.jpg.jpg", "*.jpg", true},  // needs the star to give back what it took
      {"IMG_0001.jpg", "IMG_????.jpg", true},
      {"IMG_001.jpg", "IMG_????.jpg", false},
      {"IMG_00001.jpg", "IMG_????.jpg", false},
      {"abc", "a*b*c", true},
      {"aXbYc", "a*b*c", true},
      {"acb", "a*b*c", false},
      {"abcabc", "*bc*bc", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*pi*x", false},
      {"a", "a**", true},
      {"readme", "*.*", true},  // "*.*" lists every file, extension or not
      {"a.b", "*.*", true},
      {"readme", "readme.*", true},
      {"readme", "*.txt", false},
      {"readme", "*.", false},
      {"[a].txt", "[a].txt", true},  // no character classes
      {"b.txt", "[ab].txt", false},
      {"caf\xC3\xA9.txt", "caf?.txt", true},  // "?" is one UTF-8 character
      {"caf\xC3\xA9.txt", "caf??.txt", false},
      {"\xE2\x82\xAC", "?", true},
      {"\xC3\xA9", "\xC3\x89", false},  // only ASCII letters fold
      {"name", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " vs " << c.mask;
  }
}

}  // namespace
}  // namespace tessaloom
