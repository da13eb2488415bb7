// The journal's lines: every record kind read back as written, paths byte for byte, and
// damaged journals read as far as they go.
#include "journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tessaloom {
namespace {

// The record functions return text without a line end, and this adds one to each. Tests that need
// a cut journal append a record outside this call, so that its newline is missing.
std::string Lines(std::initializer_list<std::string> Records) {
  std::string text;
  for (const std::string& record : Records) text += record + "\n";
  return text;
}

const TJournalHeader Header{JournalVersion, "2026-12-16T08:40:00Z", true, "/out/"};

TEST(JournalTest, EveryRecordComesBackAsWritten) {
  // Names are bytes: a newline, bytes that are not UTF-8, a name of 255 bytes, quotes,
  // a backslash and UTF-8.
  const std::string odd = std::string("/in/a\nb\xff\xfe.jpg");
  const std::string quoted = "/out/sub/\"d\" \\ \xc3\xa9.jpg";
  // 251 letters and the four of ".jpg" make 255 bytes.
  const std::string longName = "/in/" + std::string(251, 'x') + ".jpg";
  // The last number may be negative, and may exceed 2^53, beyond which a double no longer holds
  // every integer. A reader that went through floating point would change its final digits.
  const platform::FileState before{1, 2, 3, -4}, left{5, 6, 7, 1765874400123456789LL};
  TJournalHeader header = Header;
  // The byte c3 opens a two-byte UTF-8 sequence, but a slash follows, so this directory is not
  // valid UTF-8 either and the header must keep it byte for byte.
  header.OutDir = "/out\xc3/";
  const platform::Trashed trashed{"/home/u/.local/share/Trash/files/c.jpg",
                                  "/home/u/.local/share/Trash/info/c.jpg.trashinfo"};
  // Operations are numbered from 0 without gaps, and the later records refer to them by that
  // number. Here operation 1 clears /out/c.jpg out of the way before operation 2 moves a file
  // there, operation 3 fails, and the undo takes back operation 2 alone.
  const std::string text = Lines({
      JournalHeaderLine(header),
      JournalOpLine(0, {TJournalOpKind::MakeDir, "", "/out/sub", "", {}}),
      JournalOpLine(1, {TJournalOpKind::Trash, "/out/c.jpg", "", "", before}),
      JournalOpLine(2, {TJournalOpKind::Move, odd, "/out/c.jpg", "", before}),
      JournalOpLine(3, {TJournalOpKind::Copy, longName, quoted, "", before}),
      JournalDoneLine(0, {}),
      JournalDoneLine(1, left, &trashed),
      JournalDoneLine(2, left),
      JournalFailedLine(3, "No space left on device"),
      JournalEndLine(false, 1),
      JournalUndoLine("2026-12-16T08:41:00Z"),
      JournalUndoneLine(2),
      JournalUndoEndLine(false),
  });
  const TJournal journal = ParseJournal(text);
  EXPECT_TRUE(journal.Problems.empty()) << journal.Problems.front();
  ASSERT_TRUE(journal.HasHeader);
  EXPECT_EQ(journal.Header.Version, JournalVersion);
  EXPECT_EQ(journal.Header.Time, header.Time);
  EXPECT_TRUE(journal.Header.Move);
  EXPECT_EQ(journal.Header.OutDir, header.OutDir);
  ASSERT_EQ(journal.Ops.size(), 4u);
  EXPECT_EQ(journal.Ops[0].Kind, TJournalOpKind::MakeDir);
  EXPECT_EQ(journal.Ops[0].To, "/out/sub");
  EXPECT_EQ(journal.Ops[1].Kind, TJournalOpKind::Trash);
  // The operation line of a Trash has no destination, since it was written with an empty one. The
  // completion line supplies it, so To and TrashInfo are known only once the operation is done.
  EXPECT_EQ(journal.Ops[1].To, trashed.TrashedPath);
  EXPECT_EQ(journal.Ops[1].TrashInfo, trashed.InfoPath);
  EXPECT_EQ(journal.Ops[2].From, odd);
  EXPECT_EQ(journal.Ops[2].Before, before);
  EXPECT_EQ(journal.Ops[3].Kind, TJournalOpKind::Copy);
  EXPECT_EQ(journal.Ops[3].To, quoted);
  EXPECT_EQ(journal.Ops[3].From, longName);
  EXPECT_EQ(journal.Done[2], left);
  // A failed operation leaves its Done entry empty and has a reason under its number instead.
  EXPECT_FALSE(journal.Done[3].has_value());
  EXPECT_EQ(journal.FailedReason.at(3), "No space left on device");
  EXPECT_TRUE(journal.Closed);
  EXPECT_FALSE(journal.Cancelled);
  EXPECT_TRUE(journal.UndoStarted);
  EXPECT_TRUE(journal.UndoClosed);
  EXPECT_TRUE(journal.Undone[2]);
  EXPECT_FALSE(journal.Undone[1]);
  // The undo ended without being cancelled, so nothing is pending even though operations 0 and 1
  // were not undone.
  EXPECT_FALSE(journal.Interrupted());
}

TEST(JournalTest, DamagedJournalsAreReadAsFarAsTheyGo) {
  const std::string header = JournalHeaderLine(Header);
  const std::string move = JournalOpLine(0, {TJournalOpKind::Move, "/in/a", "/out/b", "", {}});
  const std::string done = JournalDoneLine(0, {1, 2, 3, 4});
  struct Case {
    const char* Name;
    std::string Text;
    bool HasHeader;
    // Done is the number of operations with a recorded completion, not the length of the Done
    // vector, which matches Ops in every case.
    std::size_t Ops, Done, Problems;
    bool Interrupted;
  };
  // A bad line costs one problem and reading goes on behind it. A record before the header is
  // refused, yet the same record after it is accepted as operation 0. An unsupported version still
  // counts as a header, but the operations after it are refused, hence two problems. The empty
  // line in the binary case adds none. Without a header a text is never Interrupted; with one it
  // is, until an end record closes it.
  const Case cases[] = {
      {"complete", Lines({header, move, done, JournalEndLine(false, 1)}), true, 1, 1, 0, false},
      {"cut mid-line by a crash", Lines({header, move}) + done.substr(0, 10), true, 1, 0, 1, true},
      {"cut after a whole line", Lines({header, move, done}), true, 1, 1, 0, true},
      {"a line of garbage", Lines({header, "{{nonsense", move, done}), true, 1, 1, 1, true},
      {"not a journal", "hello\nworld\n", false, 0, 0, 2, false},
      {"empty", "", false, 0, 0, 0, false},
      {"binary", std::string("\0\x01\xff\n\n", 5), false, 0, 0, 1, false},
      {"records before the header", Lines({move, header, move}), true, 1, 0, 1, true},
      {"a newer version",
       Lines({R"({"record":"run","version":99,"time":"x","mode":"move","outdir":"/"})", move}),
       true, 0, 0, 2, true},
      {"an unknown record kind", Lines({header, move, R"({"record":"later","n":0})"}), true, 1, 0,
       1, true},
      {"an operation out of order",
       Lines({header, JournalOpLine(5, {TJournalOpKind::Move, "/a", "/b", "", {}})}), true, 0, 0, 1,
       true},
      {"a completion of no operation", Lines({header, move, JournalDoneLine(9, {})}), true, 1, 0, 1,
       true},
      {"hand-edited fields",
       Lines(
           {header,
            R"({"record":"op","n":0,"do":"move","from":7,"to":"/b","dev":1,"ino":1,"size":1,"mtime":1})",
            R"({"record":"op","n":0,"do":"move","from":{"hex":"zz"},"to":"/b","dev":1,"ino":1,"size":1,"mtime":1})",
            R"({"record":"op","n":0,"do":"move","from":"/a","to":"/b","dev":-1,"ino":1,"size":1,"mtime":1})",
            R"({"record":"op","n":0,"do":"fly","from":"/a","to":"/b"})", "[1,2]", "null"}),
       true, 0, 0, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TJournal journal = ParseJournal(c.Text);
    EXPECT_EQ(journal.HasHeader, c.HasHeader);
    EXPECT_EQ(journal.Ops.size(), c.Ops);
    // The two vectors run in parallel: Done[n] belongs to Ops[n], whether or not that operation
    // completed.
    EXPECT_EQ(journal.Done.size(), journal.Ops.size());
    std::size_t doneCount = 0;
    for (const auto& left : journal.Done) doneCount += left.has_value();
    EXPECT_EQ(doneCount, c.Done);
    EXPECT_EQ(journal.Problems.size(), c.Problems);
    EXPECT_EQ(journal.Interrupted(), c.Interrupted);
    // The same text in pieces, as a large journal is read: its lines cut anywhere.
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
      std::size_t at = 0;
      // The callback hands over the next piece and returns true, or returns false once the text is
      // used up; for the empty text that is the first call. Pieces of one byte split every line
      // and every multi-byte character, so the parser has to carry partial lines over.
      const TJournal pieces = ParseJournal([&](std::string& Piece) {
        if (at >= c.Text.size()) return false;
        Piece = c.Text.substr(at, size);
        at += size;
        return true;
      });
      EXPECT_EQ(pieces.Ops.size(), journal.Ops.size()) << size;
      EXPECT_EQ(pieces.Done, journal.Done) << size;
      // The problems themselves are compared, not just their number, so what is reported may not
      // depend on where the pieces were cut.
      EXPECT_EQ(pieces.Problems, journal.Problems) << size;
      EXPECT_EQ(pieces.Interrupted(), journal.Interrupted()) << size;
    }
  }
}

// A path written as an object is its "hex" string decoded; other fields beside it, and
// values nested below it, are passed over; the last of two "hex" fields counts.
TEST(JournalTest, PathsInHexAreTakenFromTheirHexFieldAlone) {
  struct Case {
    const char* From;
    const char* Path;  // nullptr: the operation is refused
  };
  // 2f61 is "/a" and 2f62 is "/b". The third case nests a malformed hex string and a number under
  // the same key; both must be ignored, because only the outermost "hex" names the path.
  const Case cases[] = {
      {R"({"hex":"2f61"})", "/a"},
      {R"({"x":1,"hex":"2f61"})", "/a"},
      {R"({"hex":"2f61","x":{"hex":"zz"},"y":[{"hex":1}]})", "/a"},
      {R"({"hex":"2f61","hex":"2f62"})", "/b"},
      {R"({"x":{"hex":"2f61"}})", nullptr},
      {R"({"hex":12})", nullptr},
      {R"({"hex":{"hex":"2f61"}})", nullptr},
      {R"({"hex":["2f61"]})", nullptr},
      {R"(["2f61"])", nullptr},
      {R"({})", nullptr},
      {"2.5", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.From);
    // From goes into the record as raw JSON, which allows values that JournalOpLine would not
    // write. The remaining fields are valid, so a refusal can only come from From.
    const TJournal journal =
        ParseJournal(Lines({JournalHeaderLine(Header),
                            std::string(R"({"record":"op","n":0,"do":"move","from":)") + c.From +
                                R"(,"to":"/b","dev":1,"ino":1,"size":1,"mtime":1})"}));
    if (c.Path == nullptr) {
      EXPECT_TRUE(journal.Ops.empty());
      // The refused operation is reported once, however deeply its value was nested.
      EXPECT_EQ(journal.Problems.size(), 1u);
    } else {
      ASSERT_EQ(journal.Ops.size(), 1u);
      EXPECT_EQ(journal.Ops[0].From, c.Path);
      EXPECT_TRUE(journal.Problems.empty());
    }
  }
}

// A journal as this version writes it stays readable by later ones.
// Whether a journal is closed, from its first and last lines, agrees with reading it whole
// wherever it answers "closed".
TEST(JournalTest, AClosedJournalIsKnownByItsEnds) {
  const std::string header = JournalHeaderLine(Header, 1);
  const std::string op = JournalOpLine(0, {TJournalOpKind::Move, "/in/a", "/out/a", "", {}});
  const std::optional<bool> unknown;  // read it whole to know
  // undoable has three answers: true, false, or empty when the ends of the text do not settle it.
  // The second argument of JournalEndLine decides between the first two: 1 placed file gives true,
  // 0 gives false, and a record without the count gives empty. An end record lacking its newline
  // does not count as closed, since it may have been cut. A cancelled run is closed, but a
  // cancelled undo is not.
  const struct {
    const char* what;
    std::string text;
    bool closed;
    std::optional<bool> undoable;
  } cases[] = {
      {"a run that ended", Lines({header, op, JournalEndLine(false, 1)}), true, true},
      {"a cancelled run, ended", Lines({header, op, JournalEndLine(true, 1)}), true, true},
      {"a run that placed no file", Lines({header, op, JournalEndLine(false, 0)}), true, false},
      {"an end without the count of an earlier version",
       Lines({header, op, R"({"record":"end","cancelled":false})"}), true, unknown},
      {"a run cut short", Lines({header, op}), false, unknown},
      {"the end record cut short", Lines({header, op}) + JournalEndLine(false, 1), false, unknown},
      {"an undo begun after the end",
       Lines({header, op, JournalEndLine(false, 1), JournalUndoLine("t")}), false, unknown},
      {"an undo that ended",
       Lines({header, op, JournalEndLine(false, 1), JournalUndoLine("t"), JournalUndoneLine(0),
              JournalUndoEndLine(false)}),
       true, false},
      {"an undo cancelled",
       Lines(
           {header, op, JournalEndLine(false, 1), JournalUndoLine("t"), JournalUndoEndLine(true)}),
       false, unknown},
      {"an end line without a header", Lines({op, JournalEndLine(false, 1)}), false, unknown},
      {"not a journal", "end\n", false, unknown},
      {"empty", "", false, unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JournalClosedAtItsEnd(c.text), c.closed);
    EXPECT_EQ(JournalUndoableAtItsEnd(c.text), c.undoable);
    // Only this direction holds. An empty text answers "not closed" here, yet reading it whole
    // does not call it Interrupted.
    if (c.closed) {
      EXPECT_FALSE(ParseJournal(c.text).Interrupted());
    }
  }
}

// The text comes from a stored file, not from the functions that write records. A change made to
// writer and reader together would pass the round trip above but fail here if it made stored
// journals unreadable.
TEST(JournalTest, AJournalOfThisVersionIsRead) {
  // Binary mode keeps the bytes as stored; text mode would translate line ends on Windows.
  std::ifstream in(TESSALOOM_TEST_DATA "/journal_run.jsonl", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const TJournal journal = ParseJournal(text);
  EXPECT_TRUE(journal.Problems.empty());
  ASSERT_EQ(journal.Ops.size(), 4u);
  EXPECT_EQ(journal.Ops[3].From, "/in/\xff");
  EXPECT_EQ(journal.Ops[1].To, "/home/u/.local/share/Trash/files/b.jpg");
  EXPECT_EQ(journal.FailedReason.at(3), "No space left on device");
  EXPECT_TRUE(journal.Undone[2]);
  EXPECT_FALSE(journal.Interrupted());
}

// The two paths are made one right after the other and must still differ, so a time stamp too
// coarse to tell them apart would fail. Comparing them as plain strings has to give the order in
// which they were made.
TEST(JournalTest, NewJournalsSortByTime) {
  const std::string first = NewJournalPath("runs/"), second = NewJournalPath("runs/");
  EXPECT_TRUE(first.starts_with("runs/"));
  EXPECT_TRUE(first.ends_with(".jsonl"));
  EXPECT_LT(first, second);
}

}  // namespace
}  // namespace tessaloom
