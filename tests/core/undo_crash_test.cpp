// A run killed at random moments, then recovered: a child process carries out a journal's
// plan of a few thousand moves (in place along one long cycle, or to another file system)
// and is killed with SIGKILL; the journal is then finished or undone, and every file's
// content must be found exactly once, at its source or at its target.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

#include "journal.h"
#include "platform/journalfs.h"
#include "renameorder.h"
#include "testsupport.h"
#include "undo.h"

namespace tessaloom {
namespace {

using namespace test;

constexpr int Files = 2000;
constexpr int Kills = 30;

struct Move {
  std::string From, To;
};

// Writes the journal of Moves in the order a run takes them, a cycle broken through a
// temporary name.
void WritePlan(const std::string& Journal, const std::vector<Move>& Moves) {
  std::map<std::string, std::size_t> bySource;
  for (std::size_t i = 0; i < Moves.size(); ++i) bySource[Moves[i].From] = i;
  std::vector<std::size_t> waitsFor(Moves.size(), NoEntry);
  for (std::size_t i = 0; i < Moves.size(); ++i)
    if (const auto it = bySource.find(Moves[i].To); it != bySource.end()) waitsFor[i] = it->second;
  TJournalWriter writer = TJournalWriter::Create(Journal);
  writer.Add(JournalHeaderLine({1, JournalTimeNow(), true, ""}));
  std::size_t n = 0;
  for (const TOrderStep& step : OrderInPlace(waitsFor)) {
    const Move& move = Moves[step.Entry];
    const std::string temp = move.From + ".tessaloom-swap";
    TJournalOp op{TJournalOpKind::Move, move.From, move.To, "", {}};
    if (step.Way == TOrderStep::TWay::ToTemp) op.To = temp;
    if (step.Way == TOrderStep::TWay::FromTemp) op.From = temp;
    EXPECT_TRUE(platform::GetFileState(move.From, op.Before));
    writer.Add(JournalOpLine(n++, op));
  }
  writer.Sync();
}

// Every content, by how many times it is found among the names of Dirs.
std::map<std::string, int> Contents(const std::vector<std::string>& Dirs) {
  std::map<std::string, int> found;
  for (const std::string& dir : Dirs)
    for (const auto& [name, content] : Tree(dir)) ++found[content];
  return found;
}

void KillAndRecover(const std::string& Source, const std::string& Target, const char* Mode) {
  std::mt19937 random(std::random_device{}());
  const TempDir runs;
  int finished = 0, undone = 0, interrupted = 0;
  for (int kill = 0; kill < Kills; ++kill) {
    SCOPED_TRACE(std::string(Mode) + ", kill " + std::to_string(kill));
    std::vector<Move> moves;
    for (int i = 0; i < Files; ++i) {
      const std::string name = "f" + std::to_string(i);
      WriteFile(Source + "/" + name, "content " + std::to_string(i) + Pattern(i % 7 * 1000));
      // In place: each file takes the next one's name, the last the first's.
      const std::string to = Source == Target ? "f" + std::to_string((i + 1) % Files) : name;
      moves.push_back({Source + "/" + name, Target + "/" + to});
    }
    const std::string journal = NewJournalPath(runs.path + "/");
    WritePlan(journal, moves);
    const std::map<std::string, int> before = Contents({Source});

    const pid_t child = ::fork();
    if (child == 0) {
      FinishRun(journal, {});
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    interrupted += FindInterruptedRun(runs.path + "/").has_value();
    const bool finish = kill % 2 == 0;
    const TRenameResult recovered = finish ? FinishRun(journal, {}) : UndoRun(journal, {});
    for (const auto& failure : recovered.Failures)
      ADD_FAILURE() << failure.Source << " -> " << failure.Target << ": " << failure.Reason;
    (finish ? finished : undone)++;

    const std::map<std::string, int> after =
        Contents(Source == Target ? std::vector{Source} : std::vector{Source, Target});
    ASSERT_EQ(after, before);  // each content once: nothing lost, nothing doubled
    // Finished: everything at its target; undone: everything back at its source.
    for (const Move& move : moves)
      ASSERT_TRUE(fs::exists(PathOf(finish ? move.To : move.From))) << move.From;
    EXPECT_FALSE(FindInterruptedRun(runs.path + "/").has_value());
    fs::remove_all(PathOf(Source));
    fs::create_directories(PathOf(Source));
    if (Target != Source) {
      fs::remove_all(PathOf(Target));
      fs::create_directories(PathOf(Target));
    }
  }
  EXPECT_EQ(finished + undone, Kills);
  // The kills must mostly land inside the run, not after its end.
  EXPECT_GE(interrupted, Kills / 2);
  std::printf("%s: %d kills, %d inside the run; %d finished, %d undone\n", Mode, Kills, interrupted,
              finished, undone);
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
