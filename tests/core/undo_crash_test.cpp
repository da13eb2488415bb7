// A run killed at random moments, then recovered: a child process moves a few thousand
// files (in place along one long cycle, or to another file system) and is killed with
// SIGKILL; its journal is then finished or undone, and every file's
// content must be found exactly once, at its source or at its target.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>

#include "rename.h"
#include "testsupport.h"
#include "undo.h"

namespace tessaloom {
namespace {

using namespace test;

constexpr int Files = 2000;
constexpr int Kills = 30;

// Every content, by how many times it is found among the names of Dirs.
std::map<std::string, int> Contents(const std::vector<std::string>& Dirs) {
  std::map<std::string, int> found;
  for (const std::string& dir : Dirs)
    for (const auto& [name, content] : Tree(dir)) ++found[content];
  return found;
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

void KillAndRecover(const std::string& Source, const std::string& Target, const char* Mode) {
  std::mt19937 random(std::random_device{}());
  AFilenamesConstainer files;
  const auto makeFiles = [&] {
    files.clear();
    for (int i = 0; i < Files; ++i) {
      const std::string name = "f" + std::to_string(i);
      WriteFile(Source + "/" + name, "content " + std::to_string(i) + Pattern(i % 7 * 1000));
      // In place: each file takes the next one's name, the last the first's.
      const std::string to = Source == Target ? "f" + std::to_string((i + 1) % Files) : name;
      files.push_back({name, Source, to});
    }
  };
  const auto clear = [&] {
    for (const std::string& dir : {Source, Target}) {
      fs::remove_all(PathOf(dir));
      fs::create_directories(PathOf(dir));
    }
  };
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
    const std::map<std::string, int> before = Contents({Source});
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

    const std::map<std::string, int> after =
        Contents(Source == Target ? std::vector{Source} : std::vector{Source, Target});
    ASSERT_EQ(after, before);  // each content once: nothing lost, nothing doubled
    // Finished: everything at its target; undone: everything back at its source.
    for (const TFilenameContainer& file : files) {
      const std::string at =
          finish ? Target + "/" + file.OutputFileName : Source + "/" + file.InputFileName;
      ASSERT_TRUE(fs::exists(PathOf(at))) << at;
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

}  // namespace
}  // namespace tessaloom
#endif
