// A run killed at random moments, then recovered: a child process moves a few thousand
// files (in place along one long cycle, or to another file system, or over older files
// that go to the trash) and is killed with SIGKILL; its journal is then finished or
// undone, and every file's content must be found exactly once, at its source or at its
// target, and every older file's in its place or in the trash.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "rename.h"
#include "testsupport.h"
#include "undo.h"

namespace tessaloom {
namespace {

using namespace test;

constexpr int Files = 2000;
constexpr int Kills = 30;

// Every content, by how many times it is found among the names of Dirs; named by its
// first line (each content's own) and a hash of the whole.
std::map<std::string, int> Contents(const std::vector<std::string>& Dirs) {
  std::map<std::string, int> found;
  for (const std::string& dir : Dirs)
    for (const auto& [name, content] : Tree(dir))
      ++found[content.substr(0, content.find('\n')) + " #" +
              std::to_string(std::hash<std::string>{}(content))];
  return found;
}

// The contents found a number of times other than Expected says.
std::string Differences(const std::map<std::string, int>& Found,
                        const std::map<std::string, int>& Expected) {
  std::map<std::string, int> all = Expected;
  for (const auto& [content, times] : Found) all.try_emplace(content, 0);
  std::string text;
  for (const auto& [content, expected] : all) {
    const auto it = Found.find(content);
    const int times = it == Found.end() ? 0 : it->second;
    if (times != expected)
      text += "\"" + content + "\" " + std::to_string(times) + " times, not " +
              std::to_string(expected) + "; ";
  }
  return text;
}

// The directories where a run of Runs keeps the replaced files it finds no trash for.
std::vector<std::string> KeptFiles(const std::string& Runs) {
  std::vector<std::string> kept;
  for (const std::string& name : Names(Runs))
    if (name.ends_with(".kept")) kept.push_back(Runs + "/" + name);
  return kept;
}

// Moves Files to Target in a child process that keeps its journal in Runs, and kills it
// KillAfter its run began (its first progress report), or lets it end. Returns how long
// the run went on after it began.
std::chrono::microseconds RunChild(const AFilenamesConstainer& Files, const std::string& Target,
                                   const std::string& Runs,
                                   std::optional<std::chrono::microseconds> KillAfter) {
  int began[2];
  EXPECT_EQ(::pipe(began), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(began[0]);
    TRenameOptions options;
    options.Move = true;
    options.RunsDir = Runs;
    options.Progress = [&, told = false](const TRenameProgress&) mutable {
      if (!told) told = ::write(began[1], "x", 1) == 1;
    };
    GoRename(Files, Target, options);
    ::_exit(0);
  }
  ::close(began[1]);
  char byte;
  const bool running = ::read(began[0], &byte, 1) == 1;
  ::close(began[0]);
  const auto start = std::chrono::steady_clock::now();
  if (KillAfter && running) {
    std::this_thread::sleep_for(*KillAfter);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// Trash, when given, is where the files the run replaces go (holding files/ and info/):
// then every target holds an older file already.
void KillAndRecover(const std::string& Source, const std::string& Target, const char* Mode,
                    const std::string& Trash = "") {
  std::mt19937 random(std::random_device{}());
  AFilenamesConstainer files;
  std::vector<std::string> contents, older;
  const auto makeFiles = [&] {
    files.clear();
    contents.clear();
    older.clear();
    for (int i = 0; i < Files; ++i) {
      const std::string name = "f" + std::to_string(i);
      contents.push_back("content " + std::to_string(i) + "\n" + Pattern(i % 7 * 1000));
      WriteFile(Source + "/" + name, contents.back());
      // In place: each file takes the next one's name, the last the first's.
      const std::string to = Source == Target ? "f" + std::to_string((i + 1) % Files) : name;
      files.push_back({name, Source, to});
      if (!Trash.empty()) {
        older.push_back("older " + std::to_string(i) + "\n" + Pattern(i % 5 * 1000));
        WriteFile(Target + "/" + to, older.back());
      }
    }
  };
  const auto clear = [&] {
    for (const std::string& dir : {Source, Target}) {
      fs::remove_all(PathOf(dir));
      fs::create_directories(PathOf(dir));
    }
    if (!Trash.empty()) fs::remove_all(PathOf(Trash));
  };
  const std::vector<std::string> dirs =
      Source == Target ? std::vector{Source} : std::vector{Source, Target};
  // How long a whole run takes here and now: the kills fall inside that time. The fastest
  // of three, as tests running beside this one may slow any single run down.
  std::chrono::microseconds runTime = std::chrono::microseconds::max();
  for (int calibration = 0; calibration < 3; ++calibration) {
    makeFiles();
    const TempDir runs;
    runTime = std::min(runTime, RunChild(files, Target, runs.path + "/", std::nullopt));
    clear();
  }

  int finished = 0, undone = 0, interrupted = 0;
  for (int kill = 0; kill < Kills; ++kill) {
    SCOPED_TRACE(std::string(Mode) + ", kill " + std::to_string(kill));
    const TempDir runs;
    makeFiles();
    const std::map<std::string, int> before = Contents(dirs);
    RunChild(files, Target, runs.path + "/",
             std::chrono::microseconds(random() % (runTime.count() + 1)));

    // Killed before its journal was made, the run has touched nothing; after its end,
    // recovery has nothing to do but undo.
    const auto run = FindInterruptedRun(runs.path + "/");
    interrupted += run.has_value();
    const auto last = run ? run : LastRun(runs.path + "/");
    const bool finish = kill % 2 == 0 && last;
    if (last) {
      const TRenameResult recovered =
          finish ? FinishRun(last->JournalPath, {}) : UndoRun(last->JournalPath, {});
      for (const auto& failure : recovered.Failures)
        ADD_FAILURE() << failure.Source << " -> " << failure.Target << ": " << failure.Reason;
    }
    (finish ? finished : undone)++;

    // Each content once: nothing lost, nothing doubled, no temporary copy.
    // A run killed before it replaced anything has made no trash.
    const bool trashMade = !Trash.empty() && fs::exists(PathOf(Trash + "/files"));
    std::vector<std::string> places = dirs;
    if (trashMade) places.push_back(Trash + "/files");
    for (const std::string& kept : KeptFiles(runs.path)) places.push_back(kept);
    const std::map<std::string, int> after = Contents(places);
    ASSERT_EQ(Differences(after, before), "");
    // Finished: everything at its target, the older files in the trash; undone: everything
    // back at its source, the older files in their places.
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string source = Source + "/" + files[i].InputFileName,
                        target = Target + "/" + files[i].OutputFileName;
      ASSERT_TRUE(ReadFile(finish ? target : source) == contents[i]) << (finish ? target : source);
      if (!Trash.empty() && !finish) {
        ASSERT_TRUE(ReadFile(target) == older[i]) << target;
      }
    }
    if (!Trash.empty()) {
      const std::set<std::string> trashed =
          trashMade ? Names(Trash + "/files") : std::set<std::string>();
      EXPECT_EQ(trashed.size(), finish ? files.size() : 0u);
      for (const std::string& name : trashed)
        EXPECT_TRUE(fs::exists(PathOf(Trash + "/info/" + name + ".trashinfo"))) << name;
    }
    EXPECT_FALSE(FindInterruptedRun(runs.path + "/").has_value());
    clear();
  }
  EXPECT_EQ(finished + undone, Kills);
  // The kills must mostly land inside the run, not after its end.
  EXPECT_GE(interrupted, Kills / 2);
  std::printf("%s: a run takes %lld us; %d kills, %d inside the run; %d finished, %d undone\n",
              Mode, static_cast<long long>(runTime.count()), Kills, interrupted, finished, undone);
}

class UndoCrashTest : public TempDirTest {};

TEST_F(UndoCrashTest, ARunKilledInPlaceIsRecovered) {
  fs::create_directories(PathOf(dir_ / "d"));
  KillAndRecover(dir_ / "d", dir_ / "d", "in place");
}

TEST_F(UndoCrashTest, AMoveToAnotherFileSystemKilledIsRecovered) {
  const std::string otherBase = OtherFileSystemBase();
  if (otherBase.empty()) GTEST_SKIP() << "no second file system";
  const TempDir other(otherBase);
  fs::create_directories(PathOf(dir_ / "d"));
  KillAndRecover(dir_ / "d", other.path, "across file systems");
}

TEST_F(UndoCrashTest, AMoveReplacingFilesKilledIsRecovered) {
  const TrashIn trash(dir_ / "data");  // on the test directory's file system
  KillAndRecover(dir_ / "d", dir_ / "out", "replacing", dir_ / "data/Trash");
}

TEST_F(UndoCrashTest, AMoveReplacingFilesOnAnotherFileSystemKilledIsRecovered) {
  // A file system of the test's own, whose trash is the test's too.
  const TestMount mount = TestMount::Tmpfs(std::size_t{256} << 20);
  if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
  const TrashIn trash(dir_ / "data");
  KillAndRecover(dir_ / "d", mount.path + "/out", "replacing across file systems",
                 mount.path + "/.Trash-" + std::to_string(::getuid()));
}

}  // namespace
}  // namespace tessaloom
#endif
