// Dates taken, cameras and sizes read from photos and videos, checked against exiftool's
// reading of the same fixtures; the fact placeholders in names.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filefacts.h"
#include "job.h"
#include "namerules.h"
#include "outputfile.h"
#include "platform/fs.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

std::string FixtureDir() {
  return TESSALOOM_MEDIA_FIXTURES;
}

std::string Stamped(const std::optional<TStamp>& Stamp) {
  // "none" cannot be mistaken for a date, so a missing stamp compares as plain text like any other
  // value.
  if (!Stamp) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", Stamp->Year, Stamp->Month,
                Stamp->Day, Stamp->Hour, Stamp->Minute, Stamp->Second);
  return text;
}

// What exiftool read from one fixture; "-" for a value the file lacks.
struct TReference {
  std::string Taken, Make, Model, Width, Height;
};

// The reference table is loaded anew before each test, and a test looks up or walks through its
// entries by file name. A failed assertion in SetUp keeps the test body from running on an
// incomplete table.
class MediaFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(test::PathOf(FixtureDir() + "/expected.txt"));
    ASSERT_TRUE(in) << "no expected.txt in " << FixtureDir();
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::stringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
      // The columns are name, date, maker, model, width and height. An empty last column would be
      // lost by getline and leave five fields, so a missing value has to be written as "-".
      ASSERT_EQ(fields.size(), 6u) << line;
      expected[fields[0]] = {fields[1], fields[2], fields[3], fields[4], fields[5]};
    }
  }

  TFileFacts Read(const std::string& Name) const {
    return ReadFileFacts(FixtureDir() + "/" + Name, true);
  }

  std::map<std::string, TReference> expected;
};

// Every fixture as exiftool reads it: date taken (a video's in local time), size, and the
// camera built from its maker and model.
TEST_F(MediaFactsTest, EveryFormatGivesWhatTheReferenceReads) {
  // Without a minimum, an empty table would let the loop below pass without reading one fixture.
  ASSERT_GE(expected.size(), 12u);
  for (const auto& [name, values] : expected) {
    SCOPED_TRACE(name);
    const TFileFacts facts = Read(name);
    ASSERT_TRUE(facts.Found);
    EXPECT_EQ(Stamped(facts.Media.Taken), values.Taken == "-" ? "none" : values.Taken);
    const auto size = [](const std::optional<uint32_t>& Value) {
      return Value ? std::to_string(*Value) : "-";
    };
    EXPECT_EQ(size(facts.Media.Width), values.Width);
    EXPECT_EQ(size(facts.Media.Height), values.Height);
    // Only the model is looked for here; how maker and model are joined is pinned down in the next
    // test.
    if (values.Model != "-") {
      EXPECT_NE(facts.Media.Camera.find(values.Model), std::string::npos);
    }
  }
}

// The maker is dropped only when the model already repeats it in full: "NIKON D750" does not
// contain "NIKON CORPORATION", so both stay. The slash and colon in slash.jpg are still there at
// this stage; they are replaced only when the value goes into a name.
TEST_F(MediaFactsTest, TheCameraIsMakerAndModelOnceEach) {
  const struct {
    const char* file;
    const char* camera;
  } cases[] = {
      {"photo.jpg", "Canon EOS 5D"},  // the model names the maker already
      {"digitized.jpg", "NIKON CORPORATION NIKON D750"},
      {"photo.png", "Apple iPhone 8"},
      {"photo.tif", "SONY ILCE-7M3"},
      {"slash.jpg", "ACME/Lab X:1|2"},
      {"plain.jpg", ""},
      {"clip.mp4", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.file).Media.Camera, c.camera) << c.file;
}

TEST_F(MediaFactsTest, DamagedAndTruncatedFilesGiveNoDateAndSaySo) {
  for (const char* name : {"damaged.jpg", "truncated.jpg", "truncated.mp4"}) {
    const TFileFacts facts = Read(name);
    EXPECT_TRUE(facts.Found) << name;
    EXPECT_FALSE(facts.Media.Taken) << name;
    EXPECT_TRUE(facts.Media.Damaged) << name;
  }
  // No date is not the same as damage: this file has no date taken either, but it is intact.
  EXPECT_FALSE(Read("plain.jpg").Media.Damaged);
}

// Every prefix of every fixture: a file cut anywhere is read without a crash or a hang,
// and never gives a date the whole file does not have.
TEST_F(MediaFactsTest, AFileCutAnywhereIsReadSafely) {
  for (const auto& [name, values] : expected) {
    std::string content;
    ASSERT_TRUE(platform::ReadWholeFile(FixtureDir() + "/" + name, content));
    const std::string whole = Stamped(Read(name).Media.Taken);
    // Both ends are included, from the empty file to the complete one.
    for (std::size_t size = 0; size <= content.size(); ++size) {
      const TMediaFacts facts = ReadMediaFacts(
          size,
          [&](unsigned long long Offset, std::size_t Bytes, std::string& Out) {
            // Beyond the cut the callback adds nothing but still returns true, so the reader meets
            // a short read and not a failed one. The test also keeps size - Offset from wrapping
            // round.
            if (Offset < size)
              Out.append(content, Offset, std::min<std::size_t>(Bytes, size - Offset));
            return true;
          },
          [](long long) { return TStamp{1970, 1, 1, 0, 0, 0}; });
      // The time converter passed above answers 1970 for every input, so the dates of clips cannot
      // match the whole file and are left out of the comparison.
      if (facts.Taken && name.find("clip") == std::string::npos) {
        ASSERT_EQ(Stamped(facts.Taken), whole) << name << " cut at " << size;
      }
    }
  }
}

TEST_F(MediaFactsTest, PlaceholdersFillNamesPrefixAndRules) {
  AFilenamesConstainer files{{"photo.jpg", FixtureDir(), {}},
                             {"plain.jpg", FixtureDir(), {}},
                             {"slash.jpg", FixtureDir(), {}},
                             {"clip.mp4", FixtureDir(), {}}};
  TFactsCache cache;
  // Asking for the date taken alone is enough: camera and size come from the same reading of the
  // media data. Entry n of the result belongs to files[n].
  const auto facts = cache.Read(files, FactsNeeded("%(Taken:YYYY)%"));
  TNameOptions options;
  options.Prefix = "%(Taken:YYYY/MM)%/%(Camera)% ";
  options.Rules = {{".jpg", "_%(Width)%x%(Height)%.jpg"}};
  // The index is worked out from the element's address, so this holds only while ApplyNames passes
  // references into files itself. A copy would give a meaningless index.
  options.Facts = [&](const TFilenameContainer& File) { return facts[&File - files.data()].get(); };
  ApplyNames(files, options);
  // The prefix gives "2019/07/Canon EOS 5D ", the stem is "photo", and the rule turns ".jpg" into
  // "_64x48.jpg".
  EXPECT_EQ(files[0].OutputFileName, "2019/07/Canon EOS 5D photo_64x48.jpg");
  // No date taken: the modified date stands in, and says so.
  TFactNote note = TFactNote::None;
  // The modified date depends on when the fixture was put on this disk, so the expected year and
  // month are taken from it and not written out.
  const std::string modified =
      FillFacts("%(Taken:YYYY-MM-DD)%", facts[1].get(), nullptr, nullptr, &note);
  EXPECT_EQ(note, TFactNote::TakenFromModified);
  // plain.jpg has no camera, so the space typed after that placeholder is what begins the file
  // name.
  EXPECT_EQ(files[1].OutputFileName,
            modified.substr(0, 4) + "/" + modified.substr(5, 2) + "/ plain_8x8.jpg");
  // A value from the file makes no directory; the typed format does.
  EXPECT_EQ(files[2].OutputFileName, std::string("2013/01/ACME_Lab ") +
                                         (SEP == '\\' ? "X_1_2" : "X:1|2") + " slash_8x8.jpg");
  // A clip's date is in local time and can differ between machines, so it too is compared with the
  // facts as read.
  EXPECT_EQ(files[3].OutputFileName.substr(0, 8),
            Stamped(facts[3]->Media.Taken).substr(0, 4) + "/" +
                Stamped(facts[3]->Media.Taken).substr(5, 2) + "/");
}

#ifndef _WIN32
// SQLite reads the lines: the SQL form of a value stores exactly that value, quotes and all.
TEST_F(MediaFactsTest, TheSqlFormStoresTheValueExactly) {
  AFilenamesConstainer files{{"quote.jpg", FixtureDir(), "a.jpg"},
                             {"photo.jpg", FixtureDir(), "b.jpg"}};
  std::vector<TFileFacts> facts{Read("quote.jpg"), Read("photo.jpg")};
  const auto lines = BuildOutputLines(
      files,
      "INSERT INTO photos VALUES (%FILENAME_SQL%, %(SQL:Camera)%, %(SQL:Taken:YYYY-MM-DD)%);", "",
      "", TGridCells(2, 1),
      [&](const TFilenameContainer& File) { return &facts[&File - files.data()]; });
  test::TempDir dir;
  std::string script =
      "import sqlite3\ndb = sqlite3.connect(':memory:')\n"
      "db.execute('CREATE TABLE photos (name, camera, taken)')\n";
  for (const std::string& line : lines) {
    // Each SQL line travels as hex digits, so its quotes and other special characters need no
    // escaping in the Python source.
    script += "db.execute(bytes.fromhex('";
    // The unsigned type matters: a negative char would shift to a negative index. "I", which is
    // 0x49, gives "4" and "9".
    for (const unsigned char c : line) {
      script += "0123456789abcdef"[c >> 4];
      script += "0123456789abcdef"[c & 15];
    }
    script += "').decode())\n";
  }
  script += "print(db.execute('SELECT * FROM photos').fetchall())\n";
  test::WriteFile(dir / "check.py", script);
  FILE* pipe = ::popen(("python3 '" + (dir / "check.py") + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // The exit status is checked first, so a line that SQLite rejects, or a missing python3, fails
  // here.
  ASSERT_EQ(::pclose(pipe), 0) << output;
  // The odd camera text comes back as one value and the table still holds both rows, so no part of
  // it ran as SQL. Python prints it in double quotes because it contains a single one.
  EXPECT_EQ(output,
            "[('a.jpg', \"O'Neil Cam'); DROP TABLE photos;--\", '2012-02-02'), "
            "('b.jpg', 'Canon EOS 5D', '2019-07-14')]\n");
}
#endif

TEST(FactPlaceholdersTest, FormatsFieldsAndLeavesOtherTextAlone) {
  TFileFacts facts;
  facts.Found = true;
  facts.MediaRead = true;
  facts.Media.Taken = TStamp{2019, 7, 4, 9, 3, 5};
  facts.Media.Width = 4000;
  // Only known facts are filled in. Other placeholders, an unclosed one and a lone percent sign
  // pass through unchanged, so that counters and later steps still find them.
  const struct {
    const char* text;
    const char* filled;
  } cases[] = {
      {"%(Taken:YYYY-MM-DD_hhmmss)%", "2019-07-04_090305"},
      {"%(Taken:YY.MM.DD)% %(Width)%px", "19.07.04 4000px"},
      {"%(Taken:DD/MM/YYYY)%", "04/07/2019"},
      {"%.3d_%(Taken:YYYY)%", "%.3d_2019"},  // a counter template beside it stays
      {"%(Filename)% %(Unknown)% 100%", "%(Filename)% %(Unknown)% 100%"},
      {"%(Taken:YYYY", "%(Taken:YYYY"},      // not closed
      {"%(SQL:Camera)%", "%(SQL:Camera)%"},  // the SQL form only where SQL is made
  };
  for (const auto& c : cases) EXPECT_EQ(FillFacts(c.text, &facts, nullptr), c.filled) << c.text;
  // The last argument turns a value into its SQL form, shown here by angle brackets. It applies to
  // the SQL: placeholder alone; the quoted text beside it stays as typed.
  EXPECT_EQ(FillFacts("'x' %(SQL:Taken:YYYY)%", &facts, nullptr,
                      [](std::string V) { return "<" + V + ">"; }),
            "'x' <2019>");
  // Not read yet: empty values, no note.
  TFactNote note = TFactNote::None;
  EXPECT_EQ(FillFacts("a%(Camera)%b", nullptr, nullptr, nullptr, &note), "ab");
  EXPECT_EQ(note, TFactNote::None);
  // The same empty result now carries a note, because the facts have been read and hold no camera.
  // With a null pointer above, it was too early to say so.
  EXPECT_EQ(FillFacts("a%(Camera)%b", &facts, nullptr, nullptr, &note), "ab");
  EXPECT_EQ(note, TFactNote::NoValue);
}

// The answer tells the caller how much to read: a modified date needs the file's dates but not its
// media data, while the camera and the date taken need the media data, in the SQL form too.
TEST(FactPlaceholdersTest, WhatTextsAskFor) {
  EXPECT_FALSE(FactsNeeded("%(Filename)% %d").Any());
  EXPECT_TRUE(FactsNeeded("%(Modified:YYYY)%").Dates);
  EXPECT_FALSE(FactsNeeded("%(Modified:YYYY)%").Media);
  EXPECT_TRUE(FactsNeeded("%(SQL:Camera)%").Media);
  EXPECT_TRUE(FactsNeeded("x%(Taken:YY)%").Media);
}

}  // namespace
}  // namespace tessaloom
