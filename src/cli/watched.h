// What the commands print, and their work (a run, an undo, a recovery) watched from the
// terminal: progress, Ctrl+C, failures and the exit status.
#pragma once

#include <cstddef>
#include <string>

#include "rename.h"

namespace tessaloom::cli {

// Exit statuses.
constexpr int ExitDone = 0, ExitFailed = 1, ExitBadInput = 2, ExitRefused = 3, ExitCancelled = 130;

void Print(const std::string& Text);

// Whole lines: what stdout holds is out first, so the two never mix on one terminal.
void Warn(const std::string& Text);

// "1 file", "2 files".
std::string FileCount(std::size_t Count);

struct TWatchedResult {
  TRenameResult Result;
  std::size_t Total = 0;  // the entries, or files, the work had to do
};

// Work (a run, an undo, a recovery) with its progress on a terminal, Ctrl+C as its cancel.
TWatchedResult RunWatched(const TRenameRun::TWork& Work, TRenameOptions Options, const char* Unit);

int ExitStatus(const TRenameResult& Result);

std::string FailureReason(const TRenameFailure& Failure);

// Every failure of a run with its reason; an undo names the file it could not take back.
// Then where the replaced files are that no trash took.
void WarnFailures(const TRenameResult& Result, bool Undoing);

}  // namespace tessaloom::cli
