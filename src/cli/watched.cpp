/*
 * Runs a piece of rename work while showing its progress on stderr and letting Ctrl+C cancel it,
 * then turns the result into messages and an exit status. RunWatched puts its own cancel flag and
 * progress callback into the options before calling the work. Results go to stdout, while progress
 * and warnings go to stderr, so redirected output holds only the results.
 */
#include "watched.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "console.h"

namespace tessaloom::cli {

namespace {

// "12.3 MB"
std::string Bytes(unsigned long long Count) {
  const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
  double value = static_cast<double>(Count);
  std::size_t unit = 0;
  // Steps of 1000, not 1024: 12345678 is divided twice and shows as "12.3 MB", while 999 stays
  // "999 B". The bound stops at TB, however large the value.
  while (value >= 1000 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

// One line redrawn in place on the terminal.
class ProgressLine {
 public:
  explicit ProgressLine(const char* Unit) : unit(Unit) {}
  ~ProgressLine() {
    // Ends the redrawn line, so that what is printed after RunWatched returns starts on a fresh
    // one.
    if (drawn) std::fputc('\n', stderr);
  }
  void Draw(const TRenameProgress& P) {
    std::string line =
        "\r" + std::to_string(P.EntriesDone) + "/" + std::to_string(P.EntriesTotal) + " " + unit;
    if (P.BytesTotal > 0) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The average since the line was created, not the current speed; zero elapsed time gives 0
      // instead of a division by zero.
      const auto rate = seconds > 0 ? static_cast<unsigned long long>(P.BytesDone / seconds) : 0;
      line += ", " + Bytes(P.BytesDone) + " of " + Bytes(P.BytesTotal) + ", " + Bytes(rate) + "/s";
    }
    // The carriage return erases nothing, so these blanks cover the tail of a slightly longer
    // previous line.
    line += "   ";
    WriteText(stderr, line);
    std::fflush(stderr);
    drawn = true;
  }

 private:
  const char* unit;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool drawn = false;
};

}  // namespace

void Print(const std::string& Text) {
  WriteText(stdout, Text);
}

void Warn(const std::string& Text) {
  std::fflush(stdout);
  WriteText(stderr, "tessaloom-cli: " + Text + "\n");
}

std::string FileCount(std::size_t Count) {
  return std::to_string(Count) + (Count == 1 ? " file" : " files");
}

TWatchedResult RunWatched(const TRenameRun::TWork& Work, TRenameOptions Options, const char* Unit) {
  // Static: the signal handler keeps its address.
  static std::atomic<bool> cancel{false};
  CancelOnInterrupt(cancel);
  Options.Cancel = &cancel;
  std::size_t total = 0;
  ProgressLine line(Unit);
  const bool draw = StderrIsTerminal();
  // Set even without a terminal, because the total is learned only here; it stays 0 if the work
  // reports no progress. The callback refers to locals, so it must not be called after Work
  // returns.
  Options.Progress = [&](const TRenameProgress& P) {
    total = P.EntriesTotal;
    if (draw) line.Draw(P);
  };
  TRenameResult result = Work(Options);
  return {std::move(result), total};
}

int ExitStatus(const TRenameResult& Result) {
  // Cancellation outranks failures: a cancelled run with failed entries still returns
  // ExitCancelled.
  if (Result.Cancelled) return ExitCancelled;
  return Result.Failures.empty() ? ExitDone : ExitFailed;
}

std::string FailureReason(const TRenameFailure& Failure) {
  return Failure.TargetWritten ? "copied, but the source stays: " + Failure.Reason : Failure.Reason;
}

void WarnFailures(const TRenameResult& Result, bool Undoing) {
  for (const TRenameFailure& failure : Result.Failures) {
    if (Undoing)
      Warn("not undone: " + (failure.Target.empty() ? failure.Source : failure.Target) + " (from " +
           failure.Source + "): " + FailureReason(failure));
    else
      Warn("failed: " + failure.Source + (failure.Target.empty() ? "" : " -> " + failure.Target) +
           ": " + FailureReason(failure));
  }
  // Not a failure, but the user must know where to look for them.
  if (const std::string note = KeptFilesNote(Result.Kept); !note.empty()) Warn(note);
}

}  // namespace tessaloom::cli
