// The run with progress, cancel and failures: GoRename with TRenameOptions, and TRenameRun.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "platform/fs.h"
#include "rename.h"
#include "testsupport.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessaloom {
namespace {

using namespace test;

// The arguments come as directory, name, new name, but the container holds the name first:
// Entry("/in", "a.jpg", "b.jpg") gives {"a.jpg", "/in", "b.jpg"}. All three are strings, so a
// swapped pair still compiles.
TFilenameContainer Entry(const std::string& Dir, const std::string& Name,
                         const std::string& NewName) {
  return {Name, Dir, NewName};
}

// Undoes the faults a test injects, whatever way it ends.
struct FaultsReset {
  // The faults are shared by the whole process, so one left set would also act on the tests that
  // run after this one. Assigning an empty value clears all of them at once, hooks included.
  ~FaultsReset() { platform::InjectedCopyFaults() = {}; }
};

// Files of assorted sizes in Dir, listed for a run that keeps their names; their sizes
// add up to Bytes.
AFilenamesConstainer MakeFiles(const TempDir& Dir, std::size_t Count, unsigned long long& Bytes) {
  AFilenamesConstainer files;
  Bytes = 0;
  for (std::size_t i = 0; i < Count; ++i) {
    const std::string name = "f" + std::to_string(i) + ".jpg";
    // Every seventh file, from f0.jpg on, is empty: it counts as an entry but adds no bytes. The
    // others get uneven sizes below 20000, such as 977 for f1.jpg and 21494 % 20000 = 1494 for
    // f22.jpg.
    const std::size_t size = i % 7 == 0 ? 0 : (i * 977) % 20000;
    WriteFile(Dir / name, Pattern(size));
    files.push_back(Entry(Dir.path, name, name));
    Bytes += size;
  }
  return files;
}

// Whether every one of Files lies whole at its source or at its target, and nothing else
// (no temporary file) is in the output directory.
void ExpectEachFileWholeOnce(const std::map<std::string, std::string>& Before,
                             const std::string& In, const std::string& Out, bool Move) {
  const auto in = Tree(In), out = Tree(Out);
  for (const auto& [name, content] : Before) {
    // Contents are compared, not just names, so a truncated file counts as absent. The count()
    // comes first because at() throws on a missing name.
    const bool atSource = in.count(name) && in.at(name) == content;
    const bool atTarget = out.count(name) && out.at(name) == content;
    EXPECT_TRUE(atSource || atTarget) << name;
    // After a move a file may lie in one place only; the next check asks of a copy that the source
    // is still there, whatever became of the target.
    EXPECT_TRUE(!Move || !(atSource && atTarget)) << name << " both moved and kept";
    EXPECT_TRUE(Move || atSource) << name;
  }
  // Targets are looked up by source name, so this works only for runs that keep the names, as
  // those from MakeFiles do.
  for (const auto& [name, content] : out)
    EXPECT_TRUE(Before.count(name)) << "left behind: " << name;
}

TEST(RunTest, ProgressCountsEveryEntryAndByte) {
  struct Case {
    const char* what;
    bool move, otherFileSystem;
  } cases[] = {
      {"copy", false, false},
      {"move by renaming", true, false},
      {"move across file systems", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultsReset reset;
    TempDir in;
    const std::unique_ptr<OtherFileSystem> other =
        c.otherFileSystem ? std::make_unique<OtherFileSystem>() : nullptr;
    TempDir local;
    // The local "out" is not created here, so the run has to make it; the directory on the other
    // file system exists already.
    const std::string out = other ? other->dir->path : local / "out";
    unsigned long long bytes = 0;
    const AFilenamesConstainer files = MakeFiles(in, 600, bytes);
    const auto before = Tree(in.path);

    std::vector<TRenameProgress> reports;
    TRenameOptions options;
    options.Move = c.move;
    const std::thread::id caller = std::this_thread::get_id();
    options.Progress = [&](const TRenameProgress& Now) {
      // Reports must come on the thread that called GoRename, which is also why the vector below
      // needs no lock.
      EXPECT_EQ(std::this_thread::get_id(), caller);
      reports.push_back(Now);
    };
    const TRenameResult result = GoRename(files, out, options);

    EXPECT_EQ(result.Copied, files.size());
    // A move counts one deletion for each source, also when it stays within one file system.
    EXPECT_EQ(result.Deleted, c.move ? files.size() : 0);
    EXPECT_EQ(result.Failed, 0u);
    EXPECT_TRUE(result.Failures.empty());
    EXPECT_FALSE(result.Cancelled);
    EXPECT_EQ(result.EntriesDone, files.size());
    // At least two reports: one before anything is done and one with everything done. This must
    // hold before front() and back() are read below.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front().EntriesDone, 0u);
    for (std::size_t i = 1; i < reports.size(); ++i) {
      EXPECT_GE(reports[i].EntriesDone, reports[i - 1].EntriesDone);
      EXPECT_GE(reports[i].BytesDone, reports[i - 1].BytesDone);
      EXPECT_LE(reports[i].BytesDone, reports[i].BytesTotal);
      // Current is an index into the list, so even the last report must stay below the number of
      // files.
      EXPECT_LT(reports[i].Current, files.size());
    }
    const TRenameProgress& last = reports.back();
    EXPECT_EQ(last.EntriesDone, files.size());
    EXPECT_EQ(last.EntriesTotal, files.size());
    EXPECT_EQ(last.BytesTotal, bytes);
    // The same total is expected in all three cases, so a move within one file system must count
    // the bytes of its files too.
    EXPECT_EQ(last.BytesDone, bytes);
    EXPECT_EQ(Tree(out), before);
    EXPECT_EQ(Tree(in.path).empty(), c.move);
  }
}

// Cancels the run once copies have written Pieces pieces (a small file is one piece).
struct CancelAfter {
  // The hook holds the address of this object, so it must stay where it is while copies run. With
  // 40 pieces, the 40th brings left to 0 and sets the flag; later pieces set it again, which
  // changes nothing.
  explicit CancelAfter(int Pieces) : left(Pieces) {
    platform::InjectedCopyFaults().ChunkCopied = [this] {
      if (--left <= 0) cancel = true;
    };
  }
  // Takes back just its own hook: a refused rename set by OtherFileSystem has to stay in force
  // until that object goes.
  ~CancelAfter() { platform::InjectedCopyFaults().ChunkCopied = nullptr; }
  std::atomic<int> left;
  std::atomic<bool> cancel{false};
};

TEST(RunTest, ACancelledRunLeavesEveryFileWholeInOnePlace) {
  struct Case {
    const char* what;
    // 40 pieces against 300 files leaves plenty of files not yet begun, so copies already under
    // way may still finish and the run nevertheless ends short of the whole list.
    int pieces;  // pieces written before the cancel; 0: cancelled before the start
    bool bigFirst, move, otherFileSystem;
  } cases[] = {
      {"copy, cancelled at the start", 0, false, false, false},
      {"copy, cancelled between files", 40, false, false, false},
      {"copy, cancelled inside a big file", 1, true, false, false},
      {"move, cancelled at the start", 0, false, true, true},
      {"move across file systems, cancelled between files", 40, false, true, true},
      {"move across file systems, cancelled inside a big file", 1, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultsReset reset;
    TempDir in;
    const std::unique_ptr<OtherFileSystem> other =
        c.otherFileSystem ? std::make_unique<OtherFileSystem>() : nullptr;
    TempDir local;
    const std::string out = other ? other->dir->path : local / "out";
    unsigned long long bytes = 0;
    AFilenamesConstainer files = MakeFiles(in, 300, bytes);
    if (c.bigFirst) {
      // Three pieces of the kernel's copy and more of a read-and-write one.
      WriteFile(in / "big.bin", Pattern(std::size_t{20} << 20));
      // Placed first so that the cancel after a single piece comes while this file is still being
      // copied.
      files.insert(files.begin(), Entry(in.path, "big.bin", "big.bin"));
    }
    const auto before = Tree(in.path);

    CancelAfter cancel(c.pieces);
    // Set by hand, since the hook fires only once a piece has been written and this case must stop
    // before that.
    if (c.pieces == 0) cancel.cancel = true;
    TRenameOptions options;
    options.Move = c.move;
    options.Cancel = &cancel.cancel;
    TRenameProgress last;
    options.Progress = [&](const TRenameProgress& Now) { last = Now; };
    const TRenameResult result = GoRename(files, out, options);

    EXPECT_TRUE(result.Cancelled);
    EXPECT_LT(result.EntriesDone, files.size());
    // What was done is either copied or failed; an entry stopped halfway counts as neither. As
    // Failures must be empty too, a cancel is not reported as a failure.
    EXPECT_EQ(result.EntriesDone, result.Copied + result.Failed);
    EXPECT_EQ(last.EntriesDone, result.EntriesDone);
    EXPECT_TRUE(result.Failures.empty());
    // A file counted as copied by a move must also have lost its source: the cancel may not fall
    // between the two and leave it in both places.
    EXPECT_EQ(result.Deleted, c.move ? result.Copied : 0);
    if (c.pieces == 0) {
      EXPECT_EQ(result.EntriesDone, 0u);
      EXPECT_EQ(Tree(in.path), before);
    }
    if (c.bigFirst) {
      EXPECT_EQ(Tree(out).count("big.bin"), 0u) << "the big file was not stopped";
    }
    ExpectEachFileWholeOnce(before, in.path, out, c.move);
    // Ties the count to the disk: a file written but not counted, or counted but not written,
    // shows here.
    EXPECT_EQ(Tree(out).size(), result.Copied);
  }
}

// The failure recorded for the entry whose source ends in Name.
const TRenameFailure* FailureOf(const TRenameResult& Result, const std::string& Name) {
  for (const TRenameFailure& failure : Result.Failures) {
    // The length is checked first, as the unsigned subtraction below would wrap around for a
    // source shorter than Name. The pointer returned leads into Result and is valid only as long
    // as that lives; it is null when nothing matches.
    if (failure.Source.size() >= Name.size() &&
        failure.Source.compare(failure.Source.size() - Name.size(), Name.size(), Name) == 0)
      return &failure;
  }
  return nullptr;
}

TEST(RunTest, EveryFailedEntryIsReportedWithItsReason) {
  TempDir tmp;
  WriteFile(tmp / "in/good.jpg", "good");
  WriteFile(tmp / "in/gone.jpg", "gone");
  WriteFile(tmp / "in/dir.jpg", "becomes a directory");
  const std::string in = tmp / "in";
  const AFilenamesConstainer files = {
      Entry(in, "good.jpg", "good.jpg"),
      Entry(in, "gone.jpg", "gone.jpg"),
      Entry(in, "dir.jpg", "dir.jpg"),
  };
  // What the list said no longer holds when the run comes.
  fs::remove(PathOf(tmp / "in/gone.jpg"));
  fs::remove(PathOf(tmp / "in/dir.jpg"));
  // The name still exists but is now a directory, so a mere check for existence would not catch
  // it.
  fs::create_directory(PathOf(tmp / "in/dir.jpg"));
#ifdef _WIN32
  // An empty text is found in any string, so on Windows the search below always passes and only
  // the check for a non-empty reason counts.
  const std::map<std::string, std::string> reasons = {{"gone.jpg", ""}, {"dir.jpg", ""}};
#else
  const std::map<std::string, std::string> reasons = {{"gone.jpg", "No such file or directory"},
                                                      {"dir.jpg", "Is a directory"}};
#endif
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    const TempDir out;
    TRenameOptions options;
    options.Move = move;
    const TRenameResult result = GoRename(files, out.path, options);
    EXPECT_EQ(result.Copied, 1u);
    EXPECT_EQ(result.Failed, 2u);
    EXPECT_EQ(result.EntriesDone, 3u);
    EXPECT_EQ(result.Failures.size(), 2u);
    for (const auto& [name, reason] : reasons) {
      const TRenameFailure* failure = FailureOf(result, name);
      ASSERT_NE(failure, nullptr) << name;
      EXPECT_FALSE(failure->TargetWritten);
      EXPECT_FALSE(failure->Reason.empty()) << name;
      EXPECT_NE(failure->Reason.find(reason), std::string::npos) << name << ": " << failure->Reason;
      // rfind from position 0 matches only at the start: the target must be given with its output
      // directory.
      EXPECT_EQ(failure->Target.rfind(out.path, 0), 0u) << failure->Target;
    }
    EXPECT_EQ(Tree(out.path), (std::map<std::string, std::string>{{"good.jpg", "good"}}));
    // The move took good.jpg out of the input; it goes back so that the list holds again.
    if (move) fs::rename(PathOf(out / "good.jpg"), PathOf(tmp / "in/good.jpg"));
  }
}

#ifndef _WIN32
TEST(RunTest, FailuresOfTheFileSystemAreReportedWithTheirReason) {
  struct Case {
    const char* what;
    // A function rather than a mount, so that each file system is mounted only when its case comes
    // up.
    std::function<TestMount()> mount;  // the output, or (source) the input's read-only view
    bool source, move;
    std::string reason;
    // In the order copied, failed, deleted. On the full disk {1, 1, 1} means: small.jpg copied and
    // its source deleted, large.jpg failed.
    TRenameSummary summary;
    bool stopsTheRun = false;  // one message before any file, nothing touched
  } cases[] = {
      {"a full disk",
       [] { return TestMount::Tmpfs(64 << 10); },
       false,
       false,
       "No space left on device",
       {1, 1, 0}},
      {"a full disk, move",
       [] { return TestMount::Tmpfs(64 << 10); },
       false,
       true,
       "No space left on device",
       {1, 1, 1}},
      {"a read-only file system",
       [] { return TestMount::Tmpfs(1 << 20, true); },
       false,
       false,
       "Read-only file system",
       {},
       true},
      {"a move whose source cannot be deleted",
       nullptr,
       true,
       true,
       "Read-only file system",
       {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    WriteFile(tmp / "in/small.jpg", "small");
    // 1048576 bytes cannot fit on the tmpfs of 65536, while the 5 bytes of small.jpg do.
    WriteFile(tmp / "in/large.jpg", Pattern(1 << 20));
    // Declared after tmp, so it is unmounted before the directory it may show is removed. It is
    // optional because a TestMount cannot be assigned, only built in place.
    std::optional<TestMount> mount;
    std::string in = tmp / "in", out = tmp / "out";
    if (c.source) {
      mount.emplace(TestMount::ReadOnlyView(in));
      in = mount->path;
    } else {
      mount.emplace(c.mount());
      out = mount->path;
    }
    if (!mount->Mounted()) GTEST_SKIP() << mount->Reason();
    TRenameOptions options;
    options.Move = c.move;
    const AFilenamesConstainer files = {Entry(in, "small.jpg", "small.jpg"),
                                        Entry(in, "large.jpg", "large.jpg")};
    if (c.stopsTheRun) {
      try {
        GoRename(files, out, options);
        ADD_FAILURE() << "not stopped";
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      }
      EXPECT_TRUE(Tree(out).empty());
      continue;
    }
    const TRenameResult result = GoRename(files, out, options);
    EXPECT_EQ(result.Copied, c.summary.Copied);
    EXPECT_EQ(result.Failed, c.summary.Failed);
    EXPECT_EQ(result.Deleted, c.summary.Deleted);
    // Without a failure the loop below would check nothing.
    ASSERT_FALSE(result.Failures.empty());
    for (const TRenameFailure& failure : result.Failures) {
      EXPECT_NE(failure.Reason.find(c.reason), std::string::npos) << failure.Reason;
      // When a source cannot be deleted, its target is already written: the entry appears among
      // the failures yet counts as copied, hence {2, 0, 0}.
      EXPECT_EQ(failure.TargetWritten, c.source);
    }
    if (!c.source) {
      // The full disk keeps the small file whole and no piece of the large one.
      const auto written = Tree(out);
      EXPECT_EQ(written.size(), c.summary.Copied);
      if (!written.empty()) {
        EXPECT_EQ(written.at("small.jpg"), "small");
      }
      // A move leaves behind what it could not copy: 2 - 1 = 1 file, the large one.
      EXPECT_EQ(Tree(tmp / "in").size(), c.move ? 2u - c.summary.Deleted : 2u);
    } else {
      EXPECT_EQ(Tree(out).size(), 2u);
      EXPECT_EQ(Tree(in).size(), 2u);
    }
  }
}

TEST(RunTest, ASourceThatBecameAFifoIsNeverOpened) {
  TempDir tmp;
  // Opening a FIFO for reading normally blocks until a writer comes, and there is none: a run that
  // opened it would hang here instead of failing.
  ASSERT_EQ(::mkfifo((tmp / "pipe.jpg").c_str(), 0644), 0);
  for (const bool move : {false, true}) {
    TRenameOptions options;
    options.Move = move;
    const TRenameResult result =
        GoRename({Entry(tmp.path, "pipe.jpg", "copy.jpg")}, tmp / "out", options);
    EXPECT_EQ(result.Failed, 1u);
    ASSERT_EQ(result.Failures.size(), 1u);
    EXPECT_NE(result.Failures[0].Reason.find("not a regular file"), std::string::npos)
        << result.Failures[0].Reason;
  }
}
#endif

TEST(RunTest, ARunOnAThreadOfItsOwn) {
  TempDir in, out;
  unsigned long long bytes = 0;
  const AFilenamesConstainer files = MakeFiles(in, 400, bytes);
  const auto before = Tree(in.path);

  TRenameRun run(files, out.path, {});
  // A run that never ends fails the assertion after the loop instead of being polled forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!run.Finished() && std::chrono::steady_clock::now() < deadline) {
    const TRenameProgress now = run.Progress();
    EXPECT_LE(now.EntriesDone, files.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(run.Finished());
  const TRenameResult result = run.Result();
  EXPECT_EQ(result.Copied, files.size());
  EXPECT_FALSE(result.Cancelled);
  // Progress must still be readable, and complete, after the result has been fetched.
  EXPECT_EQ(run.Progress().EntriesDone, files.size());
  EXPECT_EQ(run.Progress().BytesDone, bytes);
  EXPECT_EQ(Tree(out.path), before);

  // A refused plan reaches the caller as the Exception it is.
  TRenameRun refused(
      {Entry(in.path, "f1.jpg", "same"), Entry(in.path, "f2.jpg", "same")}, out.path,
      {.Move = true, .Progress = {}, .Cancel = nullptr, .RunsDir = {}, .OutputFile = {}});
  // Two entries share the target "same". The constructor stands outside the check, so the refusal
  // must surface from Result(). Move is set, so the sources compared next would show any file
  // taken before the refusal.
  EXPECT_THROW(refused.Result(), Exception);
  EXPECT_EQ(Tree(in.path), before);
}

TEST(RunTest, ARunOnAThreadStopsWhenCancelled) {
  FaultsReset reset;
  TempDir in, out;
  unsigned long long bytes = 0;
  const AFilenamesConstainer files = MakeFiles(in, 400, bytes);
  const auto before = Tree(in.path);
  std::atomic<TRenameRun*> running{nullptr};
  std::atomic<int> pieces{0};
  platform::InjectedCopyFaults().ChunkCopied = [&] {
    // Copying may start before running is set; pieces written until then are not counted.
    // Comparing with exactly 20 makes the request go out once.
    if (TRenameRun* run = running.load(); run && ++pieces == 20) run->RequestCancel();
  };
  {
    TRenameRun run(files, out.path, {});
    running = &run;
    // Called without polling Finished(), so Result() itself has to wait for the end of the run.
    const TRenameResult result = run.Result();
    // Cleared while run still exists, so that a later call of the hook finds null and not a
    // pointer to a destroyed object.
    running = nullptr;
    EXPECT_TRUE(result.Cancelled);
    EXPECT_LT(result.EntriesDone, files.size());
  }
  ExpectEachFileWholeOnce(before, in.path, out.path, false);
}

}  // namespace
}  // namespace tessaloom
