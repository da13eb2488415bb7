// Undo and recovery on real directories: a run's plan is written to its journal as a run
// writes it ahead of the work, carried out by recovery (FinishRun), and taken back.
#include "undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "errors.h"
#include "journal.h"
#include "platform/journalfs.h"
#include "testsupport.h"

namespace tessaloom {
namespace {

using namespace test;

struct PlannedOp {
  TJournalOpKind Kind;
  std::string From, To;  // below the test directory
};

class UndoTest : public TempDirTest {
 protected:
  void SetUp() override { fs::create_directories(PathOf(runs)); }

  std::string Path(const std::string& Name) const { return Name.empty() ? "" : dir_ / Name; }

  // Writes the journal of a run that is to do Ops, without any of them done.
  std::string Journal(const std::vector<PlannedOp>& Ops, bool Move = true,
                      const std::vector<std::string>& Extra = {}) {
    std::string path = NewJournalPath(runs);
    Write(path, Ops, Move, Extra);
    return path;
  }
  void Write(const std::string& path, const std::vector<PlannedOp>& Ops, bool Move,
             const std::vector<std::string>& Extra) {
    TJournalWriter writer = TJournalWriter::Create(path);
    writer.Add(JournalHeaderLine({JournalVersion, JournalTimeNow(), Move, dir_.path}));
    for (std::size_t i = 0; i < Ops.size(); ++i) {
      TJournalOp op{Ops[i].Kind, Path(Ops[i].From), Path(Ops[i].To), "", {}};
      // A file moved to a temporary name keeps its identity there.
      if (op.Kind != TJournalOpKind::MakeDir && !platform::GetFileState(op.From, op.Before)) {
        const auto earlier = std::find_if(Ops.begin(), Ops.begin() + i,
                                          [&](const PlannedOp& E) { return E.To == Ops[i].From; });
        ASSERT_NE(earlier, Ops.begin() + i) << op.From;
        platform::GetFileState(Path(earlier->From), op.Before);
      }
      writer.Add(JournalOpLine(i, op));
    }
    for (const std::string& line : Extra) writer.Add(line);
    writer.Flush();
  }

  TRenameResult Finish(const std::string& Journal) { return FinishRun(Journal, {}); }
  TRenameResult Undo(const std::string& Journal) { return UndoRun(Journal, {}); }

  const std::string runs = dir_ / "runs/";
  const TrashIn trash{dir_ / "data"};  // on the test directory's file system
};

std::map<std::string, std::string> Files(const std::string& Dir) {
  std::map<std::string, std::string> files;
  for (auto& [path, content] : Tree(Dir))
    if (!path.starts_with("runs/") && !path.starts_with("data/")) files[path] = content;
  return files;
}

std::string Reasons(const TRenameResult& Result) {
  std::string text;
  for (const auto& failure : Result.Failures) text += failure.Source + ": " + failure.Reason + "\n";
  return text;
}

TEST_F(UndoTest, RunsAreDoneAndTakenBack) {
  using K = TJournalOpKind;
  struct Case {
    const char* Name;
    std::map<std::string, std::string> Before;
    std::vector<PlannedOp> Ops;
    bool Move;
    std::map<std::string, std::string> After;
  };
  const Case cases[] = {
      {"move",
       {{"in/a", "A"}, {"in/b", "B"}},
       {{K::MakeDir, "", "out"}, {K::Move, "in/a", "out/1"}, {K::Move, "in/b", "out/2"}},
       true,
       {{"out/1", "A"}, {"out/2", "B"}}},
      {"copy into a new subdirectory",
       {{"in/a", "A"}},
       {{K::MakeDir, "", "out"}, {K::MakeDir, "", "out/sub"}, {K::Copy, "in/a", "out/sub/1"}},
       false,
       {{"in/a", "A"}, {"out/sub/1", "A"}}},
      {"replacing a file, which goes to the trash",
       {{"in/a", "A"}, {"out/1", "old"}},
       {{K::Trash, "out/1", ""}, {K::Move, "in/a", "out/1"}},
       true,
       {{"out/1", "A"}}},
      {"renumbering in place",
       {{"d/2", "two"}, {"d/3", "three"}},
       {{K::Move, "d/2", "d/1"}, {K::Move, "d/3", "d/2"}},
       true,
       {{"d/1", "two"}, {"d/2", "three"}}},
      {"a swap through a temporary name",
       {{"d/a", "A"}, {"d/b", "B"}},
       {{K::Move, "d/a", "d/.tessaloom-swap-1"},
        {K::Move, "d/b", "d/a"},
        {K::Move, "d/.tessaloom-swap-1", "d/b"}},
       true,
       {{"d/a", "B"}, {"d/b", "A"}}},
      {"a copy along a chain, the copied-over file to the trash",
       {{"d/a", "A"}, {"d/b", "B"}},
       {{K::Copy, "d/b", "d/c"}, {K::Trash, "d/b", ""}, {K::Copy, "d/a", "d/b"}},
       false,
       {{"d/a", "A"}, {"d/b", "A"}, {"d/c", "B"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& [name, content] : c.Before) WriteFile(dir_ / name, content);
    const std::string journal = Journal(c.Ops, c.Move);
    const TRenameResult done = Finish(journal);
    EXPECT_TRUE(done.Failures.empty()) << Reasons(done);
    EXPECT_EQ(Files(dir_.path), c.After);
    const auto last = LastRun(runs);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->JournalPath, journal);
    EXPECT_TRUE(AnyRunToUndo(runs));  // from the closing record the finish wrote
    EXPECT_FALSE(FindInterruptedRun(runs).has_value());

    const TRenameResult undone = Undo(journal);
    EXPECT_TRUE(undone.Failures.empty()) << Reasons(undone);
    // Progress counts files put back: not directories, trash or steps aside.
    EXPECT_EQ(undone.EntriesDone,
              std::count_if(c.Ops.begin(), c.Ops.end(), [](const PlannedOp& Op) {
                return (Op.Kind == K::Move || Op.Kind == K::Copy) &&
                       !Op.To.starts_with("d/.tessaloom-swap-");
              }));
    EXPECT_EQ(Files(dir_.path), c.Before);
    if (std::any_of(c.Ops.begin(), c.Ops.end(),
                    [](const PlannedOp& Op) { return Op.To == "out"; })) {
      EXPECT_FALSE(fs::exists(PathOf(dir_ / "out")));  // made by the run: removed
    }
    // Nothing of the run stays in the trash.
    EXPECT_TRUE(Tree(dir_ / "data").empty());
    EXPECT_FALSE(LastRun(runs).has_value());
    EXPECT_FALSE(AnyRunToUndo(runs));
    for (const char* made : {"in", "out", "d"}) fs::remove_all(PathOf(dir_ / made));
  }
}

#ifndef _WIN32
TEST_F(UndoTest, AReplacedFileGoesToTheFreedesktopTrash) {
  WriteFile(dir_ / "a", "A");
  WriteFile(dir_ / "b c%", "old");
  const std::string journal =
      Journal({{TJournalOpKind::Trash, "b c%", ""}, {TJournalOpKind::Move, "a", "b c%"}});
  Finish(journal);
  EXPECT_EQ(ReadFile(dir_ / "data/Trash/files/b c%"), "old");
  const std::string info = ReadFile(dir_ / "data/Trash/info/b c%.trashinfo");
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=")) << info;
  EXPECT_NE(info.find("/b%20c%25\nDeletionDate="), std::string::npos) << info;
  Undo(journal);
  EXPECT_EQ(ReadFile(dir_ / "b c%"), "old");
  EXPECT_EQ(ReadFile(dir_ / "a"), "A");
}
#endif

TEST_F(UndoTest, AFileChangedSinceTheRunIsLeftAlone) {
  WriteFile(dir_ / "a", "A");
  WriteFile(dir_ / "b", "B");
  const std::string journal =
      Journal({{TJournalOpKind::Move, "a", "x"}, {TJournalOpKind::Move, "b", "y"}});
  Finish(journal);
  WriteFile(dir_ / "y", "changed");
  const TRenameResult undone = Undo(journal);
  ASSERT_EQ(undone.Failures.size(), 1u);
  EXPECT_EQ(undone.Failures[0].Target, dir_ / "y");
  EXPECT_EQ(undone.Failures[0].Reason, "The file has changed since the run");
  EXPECT_EQ(undone.Failed, 1u);
  EXPECT_EQ(Files(dir_.path), (std::map<std::string, std::string>{{"a", "A"}, {"y", "changed"}}));
}

TEST_F(UndoTest, AnInterruptedRunIsFoundAndFinishedOrUndone) {
  // A run killed after two of its four moves, their records lost with it, and a copy that
  // never got its name. It was to write an output file at its end: finishing it writes
  // that, as the run would have.
  for (bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finish" : "undo");
    std::vector<PlannedOp> ops;
    std::map<std::string, std::string> before, after;
    for (int i = 1; i <= 4; ++i) {
      const std::string from = "in/" + std::to_string(i), to = "out/" + std::to_string(i + 1);
      WriteFile(dir_ / from, "file " + std::to_string(i));
      before[from] = after[to] = "file " + std::to_string(i);
      ops.push_back({TJournalOpKind::Move, from, to});
    }
    fs::create_directories(PathOf(dir_ / "out"));
    ops.insert(ops.begin(), {TJournalOpKind::MakeDir, "", "out"});
    const std::string journal = Journal(ops);
    SaveOutputFileJob(journal, {dir_ / "out/list.txt", {"line 1", "line 2"}});
    if (finish) after["out/list.txt"] = "line 1\r\nline 2\r\n";
    fs::rename(PathOf(dir_ / "in/1"), PathOf(dir_ / "out/2"));
    fs::rename(PathOf(dir_ / "in/2"), PathOf(dir_ / "out/3"));
    WriteFile(dir_ / "out/.tessaloom-0123456789abcdef.tmp", "half a copy");

    const auto interrupted = FindInterruptedRun(runs);
    ASSERT_TRUE(interrupted.has_value());
    EXPECT_EQ(interrupted->JournalPath, journal);
    EXPECT_EQ(interrupted->Operations, 4u);  // the files, not the directory
    EXPECT_EQ(interrupted->Done, 2u);        // as the files show, records or not
    EXPECT_EQ(ListRuns(runs).at(0).Done, 2u);
    EXPECT_FALSE(interrupted->Closed);

    const TRenameResult result = finish ? Finish(journal) : Undo(journal);
    EXPECT_TRUE(result.Failures.empty()) << Reasons(result);
    EXPECT_EQ(result.EntriesDone, 2u);
    EXPECT_EQ(Files(dir_.path), finish ? after : before);
    if (finish) {
      ASSERT_TRUE(result.OutputFile.has_value());
      EXPECT_EQ(result.OutputFile->Path, dir_ / "out/list.txt");
      EXPECT_EQ(result.OutputFile->Lines, 2u);
      EXPECT_EQ(result.OutputFile->Failure, "");
    } else {
      EXPECT_FALSE(result.OutputFile.has_value());
    }
    EXPECT_EQ(Names(dir_ / "in").count(".tessaloom-0123456789abcdef.tmp"), 0u);
    EXPECT_FALSE(FindInterruptedRun(runs).has_value());
    // The journal's counts agree with the files: the two moves whose records were lost
    // count as done, and an undo takes back as many as were done.
    const std::vector<TRunInfo> listed = ListRuns(runs);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Done, finish ? 4u : 2u);
    EXPECT_EQ(listed[0].Undone, finish ? 0u : 2u);
    // A finished run is recorded as a run that reached its end, not a cancelled one.
    EXPECT_EQ(listed[0].Closed, finish);
    EXPECT_FALSE(listed[0].Cancelled);
    if (finish) {
      fs::remove(PathOf(dir_ / "out/list.txt"));
      EXPECT_TRUE(Undo(journal).Failures.empty());
      EXPECT_EQ(ListRuns(runs)[0].Undone, 4u);
    }
    fs::remove(PathOf(journal));
    fs::remove(PathOf(OutputFileJobPath(journal)));
    fs::remove_all(PathOf(dir_ / "in"));
    fs::remove_all(PathOf(dir_ / "out"));
  }
}

TEST_F(UndoTest, AnOutputFileJobKeepsEveryByte) {
  const std::string journal = runs + "run.jsonl";
  const TOutputFileJob rows[] = {
      {dir_ / "list.sql", {"INSERT 'a';", "", "two  spaces ", "line\nbreak", "12 34\n5"}},
      {dir_ / "empty.txt", {}},
      {dir_ / "odd \xff name", {std::string("nul\0byte", 8)}},
  };
  for (const TOutputFileJob& job : rows) {
    SCOPED_TRACE(job.Path);
    SaveOutputFileJob(journal, job);
    const std::optional<TOutputFileJob> back = LoadOutputFileJob(journal);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Path, job.Path);
    EXPECT_EQ(back->Lines, job.Lines);
  }
  // Cut short, or not written by us: none.
  const std::string whole = ReadFile(OutputFileJobPath(journal));
  for (const std::string& damaged : {whole.substr(0, whole.size() - 1), std::string("x"),
                                     std::string("99 short\n"), std::string("")}) {
    WriteFile(OutputFileJobPath(journal), damaged);
    EXPECT_FALSE(LoadOutputFileJob(journal).has_value()) << damaged;
  }
}

TEST_F(UndoTest, AMoveToAnotherFileSystemIsTakenBack) {
  const std::string otherBase = OtherFileSystemBase();
  if (otherBase.empty()) GTEST_SKIP() << "no second file system";
  const TempDir other(otherBase);
  const std::string big = Pattern(3 << 20);
  WriteFile(dir_ / "a", big);
  WriteFile(dir_ / "b", "B");
  const std::string journal = Journal({});  // header only: the paths below are absolute
  {
    TJournalWriter writer = TJournalWriter::Continue(journal);
    for (const char* name : {"a", "b"}) {
      TJournalOp op{TJournalOpKind::Move, dir_ / name, other / name, "", {}};
      ASSERT_TRUE(platform::GetFileState(op.From, op.Before));
      writer.Add(JournalOpLine(name[0] - 'a', op));
    }
    writer.Flush();
  }
  const TRenameResult done = Finish(journal);
  EXPECT_TRUE(done.Failures.empty()) << Reasons(done);
  EXPECT_EQ(ReadFile(other / "a"), big);
  EXPECT_FALSE(fs::exists(PathOf(dir_ / "a")));
  const TRenameResult undone = Undo(journal);
  EXPECT_TRUE(undone.Failures.empty()) << Reasons(undone);
  EXPECT_EQ(ReadFile(dir_ / "a"), big);
  EXPECT_EQ(ReadFile(dir_ / "b"), "B");
  EXPECT_TRUE(Tree(other.path).empty());
}

TEST_F(UndoTest, UndoReportsProgressAndStopsOnCancel) {
  std::vector<PlannedOp> ops;
  for (int i = 0; i < 10; ++i) {
    WriteFile(dir_ / ("f" + std::to_string(i)), "x");
    ops.push_back({TJournalOpKind::Move, "f" + std::to_string(i), "g" + std::to_string(i)});
  }
  const std::string journal = Journal(ops);
  Finish(journal);
  std::atomic<bool> cancel{true};
  TRenameOptions options;
  options.Cancel = &cancel;
  std::vector<TRenameProgress> reports;
  options.Progress = [&](const TRenameProgress& Now) { reports.push_back(Now); };
  const TRenameResult stopped = UndoRun(journal, options);
  EXPECT_TRUE(stopped.Cancelled);
  EXPECT_EQ(stopped.EntriesDone, 0u);
  ASSERT_TRUE(FindInterruptedRun(runs).has_value());  // an undo begun and not ended

  cancel = false;
  reports.clear();
  const TRenameResult finished = FinishRun(journal, options);  // finishes the undo
  EXPECT_FALSE(finished.Cancelled);
  EXPECT_EQ(finished.EntriesDone, 10u);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().EntriesDone, 10u);
  EXPECT_EQ(reports.back().EntriesTotal, 10u);
  EXPECT_TRUE(fs::exists(PathOf(dir_ / "f9")));
  EXPECT_FALSE(FindInterruptedRun(runs).has_value());
}

TEST_F(UndoTest, UndoRunsOnAWorkerThread) {
  WriteFile(dir_ / "a", "A");
  const std::string journal = Journal({{TJournalOpKind::Move, "a", "b"}});
  Finish(journal);
  TRenameRun undo([&](const TRenameOptions& Options) { return UndoRun(journal, Options); });
  const TRenameResult result = undo.Result();
  EXPECT_TRUE(undo.Finished());
  EXPECT_EQ(result.EntriesDone, 1u);
  EXPECT_EQ(undo.Progress().EntriesDone, 1u);
  EXPECT_EQ(ReadFile(dir_ / "a"), "A");
  // A journal that cannot be read: the error comes with the result.
  TRenameRun bad([&](const TRenameOptions& Options) { return UndoRun(runs + "none", Options); });
  EXPECT_THROW(bad.Result(), Exception);
}

// A long journal is known closed, or not, by its first and last lines.
TEST_F(UndoTest, ALongJournalIsKnownInterruptedByItsEnd) {
  std::vector<PlannedOp> ops;
  for (int i = 0; i < 3000; ++i)
    ops.push_back({TJournalOpKind::MakeDir, "", "d" + std::to_string(i)});
  const std::string closed = Journal(ops, true, {JournalEndLine(false, 1)});
  ASSERT_GT(fs::file_size(PathOf(closed)), 200'000u);
  EXPECT_FALSE(FindInterruptedRun(runs).has_value());
  const std::string interrupted = Journal(ops);
  const auto found = FindInterruptedRun(runs);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->JournalPath, interrupted);
  EXPECT_EQ(found->Operations, 0u);  // directories only
}

TEST_F(UndoTest, TheNewestJournalsAreKept) {
  const std::string interrupted = Journal({});
  std::vector<std::string> journals;
  for (int i = 0; i < 23; ++i) journals.push_back(Journal({}, true, {JournalEndLine(false, 1)}));
  const std::string newestInterrupted = Journal({});
  WriteFile(runs + "notes.txt", "not a journal");
  PruneRuns(runs);
  const std::vector<TRunInfo> kept = ListRuns(runs);
  ASSERT_EQ(kept.size(), 21u);
  EXPECT_EQ(kept[0].JournalPath, newestInterrupted);  // newest first
  EXPECT_EQ(kept[1].JournalPath, journals.back());
  EXPECT_EQ(kept[19].JournalPath, journals[4]);
  EXPECT_EQ(kept[20].JournalPath, interrupted);  // never removed
  EXPECT_TRUE(fs::exists(PathOf(runs + "notes.txt")));
  // A file that is not a journal is never removed either.
  WriteFile(runs + "0-not-a-journal.jsonl", "not a journal");
  PruneRuns(runs);
  EXPECT_TRUE(fs::exists(PathOf(runs + "0-not-a-journal.jsonl")));
}

TEST_F(UndoTest, AJournaledRunIsUndone) {
  const AFilenamesConstainer files{
      {"a", dir_ / "in", "1"}, {"b", dir_ / "in", "2"}, {"c", dir_ / "in", "3"}};
  for (bool move : {true, false}) {
    for (bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(move ? "move" : "copy") + (replacing ? ", replacing" : ""));
      // c is listed, but gone when the run comes.
      std::map<std::string, std::string> before{{"in/a", "A"}, {"in/b", "B"}};
      // Without a file to replace, the output directory is made by the run.
      if (replacing) before["new/out/2"] = "replaced";
      for (const auto& [name, content] : before) WriteFile(dir_ / name, content);
      TRenameOptions options;
      options.Move = move;
      options.RunsDir = runs;
      const TRenameResult run = GoRename(files, dir_ / "new/out", options);
      ASSERT_EQ(run.Failures.size(), 1u);  // the missing source
      EXPECT_EQ(run.Failures[0].Source, dir_ / "in/c");
      std::map<std::string, std::string> after{{"new/out/1", "A"}, {"new/out/2", "B"}};
      if (!move) after.insert({{"in/a", "A"}, {"in/b", "B"}});
      EXPECT_EQ(Files(dir_.path), after);

      const auto last = LastRun(runs);
      ASSERT_TRUE(last.has_value());
      const TRenameResult undone = UndoRun(last->JournalPath, {});
      EXPECT_TRUE(undone.Failures.empty()) << Reasons(undone);
      EXPECT_EQ(Files(dir_.path), before);
      EXPECT_EQ(fs::exists(PathOf(dir_ / "new")), replacing);
      fs::remove_all(PathOf(dir_ / "in"));
      fs::remove_all(PathOf(dir_ / "new"));
    }
  }
}

// A replaced file that no trash takes (none on its volume, or the trash fails, as Wine's
// shell at times does) is kept with the run's journal: the entry succeeds, the result says
// where the file went, and undo brings it back. Several runs replace many files each, with
// every worker sending files away at once.
TEST_F(UndoTest, AReplacedFileNoTrashTakesIsKeptWithTheJournal) {
  constexpr int Files = 300, Runs = 3;
  struct Case {
    const char* Name;
    bool TrashRefused, Move;
  };
  std::vector<Case> cases = {{"no trash, copying", true, false}, {"no trash, moving", true, true}};
#ifndef _WIN32
  // The test's own freedesktop.org trash takes them: nothing is kept.
  cases.push_back({"a trash, copying", false, false});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    platform::InjectedCopyFaults().TrashRefused = c.TrashRefused;
    for (int round = 0; round < Runs; ++round) {
      SCOPED_TRACE("run " + std::to_string(round));
      AFilenamesConstainer files;
      for (int i = 0; i < Files; ++i) {
        const std::string name = std::to_string(i) + ".txt";
        WriteFile(dir_ / ("in/" + name), "new " + name);
        WriteFile(dir_ / ("out/" + name), "old " + name);
        files.push_back({name, dir_ / "in", name});
      }
      TRenameOptions options;
      options.Move = c.Move;
      options.RunsDir = runs;
      const TRenameResult run = GoRename(files, dir_ / "out", options);
      EXPECT_TRUE(run.Failures.empty()) << Reasons(run);
      EXPECT_EQ(run.Copied, static_cast<std::size_t>(Files));
      const auto last = LastRun(runs);
      ASSERT_TRUE(last.has_value());
      const std::string keptDir = KeptFilesPath(last->JournalPath);
      ASSERT_EQ(run.Kept.size(), c.TrashRefused ? static_cast<std::size_t>(Files) : 0u);
      for (const TKeptFile& kept : run.Kept) {
        EXPECT_EQ(kept.KeptAs, keptDir + SEP + std::string(FileNameOf(kept.Target)));
        EXPECT_EQ(ReadFile(kept.KeptAs), "old " + std::string(FileNameOf(kept.Target)));
      }
      if (c.TrashRefused) {
        EXPECT_NE(KeptFilesNote(run.Kept).find(keptDir), std::string::npos)
            << KeptFilesNote(run.Kept);
      } else {
        EXPECT_EQ(Tree(dir_ / "data/Trash/files").size(), static_cast<std::size_t>(Files));
        EXPECT_FALSE(fs::exists(PathOf(keptDir)));  // made for nothing: gone
      }
      for (int i = 0; i < Files; ++i) {
        const std::string name = std::to_string(i) + ".txt";
        EXPECT_EQ(ReadFile(dir_ / ("out/" + name)), "new " + name);
      }

      const TRenameResult undone = UndoRun(last->JournalPath, {});
      EXPECT_TRUE(undone.Failures.empty()) << Reasons(undone);
      for (int i = 0; i < Files; ++i) {
        const std::string name = std::to_string(i) + ".txt";
        EXPECT_EQ(ReadFile(dir_ / ("out/" + name)), "old " + name);
      }
      EXPECT_FALSE(fs::exists(PathOf(keptDir)));  // every kept file is back
      EXPECT_TRUE(Tree(dir_ / "data/Trash/files").empty());
      for (const char* made : {"in", "out"}) fs::remove_all(PathOf(dir_ / made));
    }
  }
  platform::InjectedCopyFaults().TrashRefused = false;
}

// Moved back across file systems, the files leave the directory the run made only once
// their copies are on disk: the directory goes after them.
TEST_F(UndoTest, AMoveToAnotherFileSystemIsUndoneWithTheDirectoryItMade) {
  const std::string otherBase = OtherFileSystemBase();
  if (otherBase.empty()) GTEST_SKIP() << "no second file system";
  const TempDir other(otherBase);
  AFilenamesConstainer files;
  for (const char* name : {"a", "b", "c"}) {
    WriteFile(dir_ / ("in/" + std::string(name)), name);
    files.push_back({name, dir_ / "in", std::string(name) + ".moved"});
  }
  const auto before = Files(dir_.path);
  TRenameOptions options;
  options.Move = true;
  options.RunsDir = runs;
  const TRenameResult run = GoRename(files, other / "made/here", options);
  ASSERT_TRUE(run.Failures.empty()) << Reasons(run);
  const TRenameResult undone = UndoRun(LastRun(runs)->JournalPath, {});
  EXPECT_TRUE(undone.Failures.empty()) << Reasons(undone);
  EXPECT_EQ(Files(dir_.path), before);
  EXPECT_FALSE(fs::exists(PathOf(other / "made")));
}

// A swap done whole before a crash took every record: the file that stepped aside has
// moved on, and undo must still know that it stepped aside.
TEST_F(UndoTest, ASwapWhoseRecordsWereLostIsUndone) {
  using K = TJournalOpKind;
  WriteFile(dir_ / "d/a", "A");
  WriteFile(dir_ / "d/b", "B");
  const std::string journal = Journal({{K::Move, "d/a", "d/.tessaloom-swap-0"},
                                       {K::Move, "d/b", "d/a"},
                                       {K::Move, "d/.tessaloom-swap-0", "d/b"}});
  fs::rename(PathOf(dir_ / "d/a"), PathOf(dir_ / "d/.tessaloom-swap-0"));
  fs::rename(PathOf(dir_ / "d/b"), PathOf(dir_ / "d/a"));
  fs::rename(PathOf(dir_ / "d/.tessaloom-swap-0"), PathOf(dir_ / "d/b"));
  const TRenameResult undone = Undo(journal);
  EXPECT_TRUE(undone.Failures.empty()) << Reasons(undone);
  EXPECT_EQ(Files(dir_.path), (std::map<std::string, std::string>{{"d/a", "A"}, {"d/b", "B"}}));
}

TEST_F(UndoTest, AJournalThatCannotBeUsedIsRefused) {
  WriteFile(runs + "bad.jsonl", "not a journal\n");
  EXPECT_THROW(Undo(runs + "bad.jsonl"), Exception);
  const std::string newer = R"({"record":"run","version":)" + std::to_string(JournalVersion + 1) +
                            R"(,"time":"x","mode":"move","outdir":"/"})";
  WriteFile(runs + "new.jsonl", newer + "\n");
  EXPECT_THROW(Undo(runs + "new.jsonl"), Exception);
  EXPECT_THROW(Undo(runs + "missing.jsonl"), Exception);
}

}  // namespace
}  // namespace tessaloom
